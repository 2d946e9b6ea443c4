#include "postgres/PostgresTextShape.h"

#include "dialect/StatementWords.h"
#include "framework/text/SqlTextScanner.h"

namespace tarnwell {

namespace {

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
      shape.refusedInBlock = refusedInTransactionBlock(words);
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
