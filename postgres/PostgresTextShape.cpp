#include "postgres/PostgresTextShape.h"

#include <initializer_list>

#include "framework/text/SqlTextScanner.h"

namespace tarnwell {

namespace {

[[nodiscard]] bool equalsWord(std::string_view word, std::string_view lower) noexcept {
  if (word.size() != lower.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i) {
    char c = word[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != lower[i]) return false;
  }
  return true;
}

[[nodiscard]] bool isOneOf(std::string_view word, std::initializer_list<std::string_view> words) noexcept {
  for (const std::string_view candidate : words)
    if (equalsWord(word, candidate)) return true;
  return false;
}

// What one statement of a text is made of, as far as any question about it goes: its first words
// outside parentheses (a parenthesised list counts as one entry "(" and its content is skipped),
// the options in parentheses that utility statements take, and a few words read anywhere.
struct StatementWords {
  static constexpr std::size_t kKept = 8;
  std::string_view words[kKept];
  std::size_t count = 0;  // words kept
  std::size_t total = 0;  // words read
  std::string_view last;  // the statement's last word or list
  // Options in parentheses, named and, where a value follows, switched off by it (`CONCURRENTLY
  // false`, `create_slot = off`).
  bool concurrentlyOption = false;
  bool createSlotOff = false;
  bool refreshOff = false;
  bool stdio = false;     // STDIN or STDOUT outside parentheses
  bool changing = false;  // INSERT, UPDATE, DELETE or MERGE at any depth

  [[nodiscard]] bool any(std::string_view lower) const noexcept {
    for (std::size_t i = 0; i < count; ++i)
      if (equalsWord(words[i], lower)) return true;
    return false;
  }
  [[nodiscard]] bool at(std::size_t i, std::string_view lower) const noexcept {
    return i < count && equalsWord(words[i], lower);
  }
};

[[nodiscard]] bool switchesOff(std::string_view value) noexcept {
  return isOneOf(value, {"false", "off", "0", "'false'", "'off'", "'0'"});
}

// Reads the significant tokens of the statement that starts at the scanner's position up to its
// semicolon (or the text's end). False when the statement holds nothing; `more` says whether a
// semicolon ended it.
bool readStatementWords(SqlTextScanner& scanner, StatementWords& out, bool& more) noexcept {
  out = StatementWords{};
  more = false;
  SqlToken token;
  int depth = 0;
  bool any = false;
  std::string_view option;  // the option word inside parentheses whose value may follow
  while (scanner.next(token)) {
    if (!token.isSignificant()) continue;
    if (depth == 0 && token.isSymbol(';')) {
      if (!any) continue;  // a leading semicolon starts nothing
      more = true;
      break;
    }
    any = true;
    const bool word = token.kind == SqlTokenKind::Word;
    const std::string_view text = scanner.textOf(token);
    if (word && isOneOf(text, {"insert", "update", "delete", "merge"})) out.changing = true;
    std::string_view entry;
    if (token.isSymbol('(')) {
      if (depth++ == 0) entry = "(";
      option = {};
    } else if (token.isSymbol(')')) {
      if (depth > 0) --depth;
      option = {};
      continue;
    } else if (depth > 0) {
      if (token.isSymbol('=')) continue;
      if (!option.empty()) {
        const bool off = switchesOff(text);
        if (off && equalsWord(option, "concurrently")) out.concurrentlyOption = false;
        if (off && equalsWord(option, "create_slot")) out.createSlotOff = true;
        if (off && equalsWord(option, "refresh")) out.refreshOff = true;
        option = {};
        if (!word) continue;
      }
      if (word) {
        option = text;
        if (equalsWord(text, "concurrently")) out.concurrentlyOption = true;
      }
      continue;
    } else {
      // Literals and quoted names keep their quotes: no bare word can match them.
      entry = text;
      if (word && isOneOf(text, {"stdin", "stdout"})) out.stdio = true;
    }
    if (entry.empty()) continue;
    out.last = entry;
    ++out.total;
    if (out.count < StatementWords::kKept) out.words[out.count++] = entry;
  }
  return any;
}

[[nodiscard]] TextShape::Lead leadOf(const StatementWords& w) noexcept {
  using Lead = TextShape::Lead;
  if (w.at(0, "begin")) return Lead::Begin;
  if (w.at(0, "start")) return w.at(1, "transaction") ? Lead::Begin : Lead::Other;
  if (w.at(0, "savepoint") || w.at(0, "release")) return Lead::Savepoint;
  if (w.at(0, "set")) {
    // The session's characteristics, set inside a transaction, belong at its top as well: nothing of
    // them is a query of the transaction, and a SET TRANSACTION after them still takes.
    if (w.at(1, "session") && w.at(2, "characteristics") && w.at(3, "as") && w.at(4, "transaction"))
      return Lead::Characteristics;
    const std::size_t scope = w.at(1, "session") || w.at(1, "local") ? 2 : 1;
    return w.at(scope, "transaction") ? Lead::Characteristics : Lead::Other;
  }
  if (w.at(0, "commit") || w.at(0, "end")) return w.at(1, "prepared") ? Lead::TwoPhase : Lead::Commit;
  if (w.at(0, "prepare")) return w.at(1, "transaction") ? Lead::TwoPhase : Lead::Other;
  if (w.at(0, "rollback") || w.at(0, "abort")) {
    if (w.at(1, "prepared")) return Lead::TwoPhase;
    // ROLLBACK [WORK | TRANSACTION] TO [SAVEPOINT] name
    const std::size_t to = w.at(1, "work") || w.at(1, "transaction") ? 2 : 1;
    return w.at(to, "to") ? Lead::Savepoint : Lead::Rollback;
  }
  return Lead::Other;
}

[[nodiscard]] bool refusedInBlock(const StatementWords& w) noexcept {
  if (w.at(0, "vacuum")) return true;
  if (w.at(0, "discard")) return w.at(1, "all");
  if (w.at(0, "create")) {
    if (w.at(1, "database") || w.at(1, "tablespace")) return true;
    if (w.at(1, "subscription")) return !w.createSlotOff;
    const std::size_t index = w.at(1, "unique") ? 2 : 1;
    return w.at(index, "index") && w.at(index + 1, "concurrently");
  }
  if (w.at(0, "drop"))
    return w.at(1, "database") || w.at(1, "tablespace") || w.at(1, "subscription") ||
           (w.at(1, "index") && w.at(2, "concurrently"));
  if (w.at(0, "alter")) {
    if (w.at(1, "system")) return true;
    if (w.at(1, "database")) return w.at(3, "set") && w.at(4, "tablespace");
    if (w.at(1, "subscription"))
      return w.at(3, "refresh") ||
             ((w.at(3, "set") || w.at(3, "add") || w.at(3, "drop")) && w.at(4, "publication") && !w.refreshOff);
    return w.at(1, "table") && w.any("detach") && equalsWord(w.last, "concurrently");
  }
  if (w.at(0, "reindex")) {
    const std::size_t kind = w.at(1, "(") ? 2 : 1;
    return w.at(kind, "schema") || w.at(kind, "system") || w.at(kind, "database") || w.any("concurrently") ||
           (w.at(1, "(") && w.concurrentlyOption);
  }
  if (w.at(0, "cluster")) {
    // CLUSTER alone, with or without VERBOSE or its options, clusters every table: no name follows.
    for (std::size_t i = 1; i < w.count; ++i)
      if (!w.at(i, "verbose") && !w.at(i, "(")) return false;
    return w.total == w.count;
  }
  return false;
}

// A quoted name as the server folds it: "Role" is the setting role too, settings' names being read
// without regard to case.
[[nodiscard]] bool namesSetting(std::string_view entry, std::string_view lower) noexcept {
  if (entry.size() >= 2 && entry.front() == '"' && entry.back() == '"') entry = entry.substr(1, entry.size() - 2);
  return equalsWord(entry, lower);
}

// SET [SESSION | LOCAL] ROLE NONE, SET role = none, SET role TO 'none', SET ROLE "none", ...: the
// role goes back to the session's own. The server compares a quoted value exactly.
[[nodiscard]] bool setsRoleNone(const StatementWords& w) noexcept {
  std::size_t at = w.at(1, "session") || w.at(1, "local") ? 2 : 1;
  if (at >= w.count || !namesSetting(w.words[at], "role")) return false;
  ++at;
  if (w.at(at, "to") || (at < w.count && w.words[at] == "=")) ++at;
  if (at + 1 != w.total || at >= w.count) return false;
  const std::string_view value = w.words[at];
  return equalsWord(value, "none") || value == "'none'" || value == "\"none\"";
}

[[nodiscard]] bool resetsSettings(const StatementWords& w) noexcept {
  if (w.at(0, "discard")) return w.at(1, "all") || w.at(1, "temp") || w.at(1, "temporary");
  if (w.at(0, "reset")) return true;
  if (w.at(0, "set")) return equalsWord(w.last, "default") || setsRoleNone(w);
  return false;
}

[[nodiscard]] bool dropsEveryPrepared(const StatementWords& w) noexcept {
  if (w.at(0, "discard")) return w.at(1, "all");
  return w.at(0, "deallocate") && (w.at(1, "all") || (w.at(1, "prepare") && w.at(2, "all")));
}

// The statements whose shape their first word settles when they are a text's only one: the common
// queries and changes of data, read no further than that word.
[[nodiscard]] bool settledByFirstWord(std::string_view word) noexcept {
  return isOneOf(word, {"select", "insert", "update", "delete", "values", "table", "show", "merge", "call"});
}

void shapeLoneStatement(std::string_view first, TextShape& shape) noexcept {
  shape.loneReadingQuery = isOneOf(first, {"select", "values", "table", "show"});
  shape.loneBatchable = isOneOf(first, {"insert", "update", "delete", "merge", "select", "values", "table", "with"});
}

}  // namespace

TextShape readTextShape(std::string_view text, SqlTextRules rules) noexcept {
  TextShape shape;
  SqlTextScanner scanner(text, rules);
  // Most texts are one query or change of data without a semicolon: their first word says it all.
  if (text.find(';') == std::string_view::npos) {
    SqlToken token;
    while (scanner.next(token))
      if (token.isSignificant()) break;
    if (!token.isSignificant()) return shape;
    const std::string_view first = token.kind == SqlTokenKind::Word ? scanner.textOf(token) : std::string_view();
    if (settledByFirstWord(first)) {
      shape.statements = 1;
      shapeLoneStatement(first, shape);
      return shape;
    }
    scanner.seek(0);
  }
  StatementWords words;
  bool more = true;
  while (more) {
    if (!readStatementWords(scanner, words, more)) break;
    const bool firstStatement = ++shape.statements == 1;
    const TextShape::Lead lead = leadOf(words);
    if (firstStatement) {
      shape.lead = lead;
      if (words.count > 0) {
        shapeLoneStatement(words.words[0], shape);
        if (words.at(0, "with")) shape.loneReadingQuery = !words.changing;
      }
      shape.refusedInBlock = refusedInBlock(words);
    }
    if (lead != TextShape::Lead::Other) shape.controlsTransaction = true;
    if (dropsEveryPrepared(words)) shape.dropsPrepared = true;
    if (shape.resetsSession) shape.resetBeforeOthers = true;
    if (resetsSettings(words)) shape.resetsSession = true;
    if (words.at(0, "copy") && words.stdio) shape.copiesWithClient = true;
  }
  if (shape.statements != 1) {
    // Not one statement: the server runs a text of several as one transaction in any case.
    shape.loneReadingQuery = false;
    shape.loneBatchable = false;
    shape.refusedInBlock = false;
  }
  return shape;
}

bool isLoneReadingQuery(std::string_view text) noexcept { return readTextShape(text).loneReadingQuery; }

bool isLoneBatchableStatement(std::string_view text) noexcept { return readTextShape(text).loneBatchable; }

bool refusesTransactionBlock(std::string_view text) noexcept { return readTextShape(text).refusedInBlock; }

bool dropsPreparedStatements(std::string_view text) noexcept { return readTextShape(text).dropsPrepared; }

DescribableStatement firstStatementToDescribe(std::string_view text, SqlTextRules rules) {
  DescribableStatement statement;
  statement.text.reserve(text.size() + 8);
  SqlTextScanner scanner(text, rules);
  SqlToken token;
  bool significant = false;
  while (scanner.next(token)) {
    if (token.isSymbol(';')) {
      if (significant) break;
      continue;  // a leading semicolon starts nothing
    }
    if (token.kind == SqlTokenKind::Marker) {
      statement.text += '$';
      statement.text += std::to_string(++statement.parameters);
    } else {
      statement.text += scanner.textOf(token);
    }
    significant = significant || token.isSignificant();
  }
  if (!significant) statement = DescribableStatement{};
  return statement;
}

}  // namespace tarnwell
