#include "postgres/PostgresTextShape.h"

#include <initializer_list>

#include "framework/text/SqlTextScanner.h"
#include "framework/text/TextUtil.h"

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

// The first word of a text that is one statement (semicolons may follow it, nothing else), or an
// empty view. With `changing`, whether a data-changing word stands anywhere in it.
[[nodiscard]] std::string_view loneStatementWord(std::string_view text, bool* changing) noexcept {
  SqlTextScanner scanner(text, kPostgresTextRules);
  SqlToken token;
  bool found = false;
  while (scanner.next(token)) {
    if (token.isSignificant()) {
      found = true;
      break;
    }
  }
  if (!found || token.kind != SqlTokenKind::Word) return {};
  const std::string_view first = scanner.textOf(token);
  if (changing != nullptr) *changing = false;
  // Most texts hold no semicolon and are asked nothing more: no further reading.
  if (changing == nullptr && text.find(';') == std::string_view::npos) return first;
  bool ended = false;  // a semicolon stood outside every region
  while (scanner.next(token)) {
    if (!token.isSignificant()) continue;
    if (ended && !token.isSymbol(';')) return {};
    if (token.isSymbol(';')) {
      ended = true;
    } else if (changing != nullptr && token.kind == SqlTokenKind::Word &&
               isOneOf(scanner.textOf(token), {"insert", "update", "delete", "merge"})) {
      *changing = true;
    }
  }
  return first;
}

}  // namespace

bool isLoneReadingQuery(std::string_view text) noexcept {
  bool changing = false;
  // Only a WITH query needs its every word read.
  const std::string_view first = loneStatementWord(text, nullptr);
  if (first.empty()) return false;
  if (equalsWord(first, "with")) return !loneStatementWord(text, &changing).empty() && !changing;
  return isOneOf(first, {"select", "values", "table", "show"});
}

bool isLoneBatchableStatement(std::string_view text) noexcept {
  const std::string_view first = loneStatementWord(text, nullptr);
  return !first.empty() && isOneOf(first, {"insert", "update", "delete", "merge", "select", "values", "table", "with"});
}

namespace {

// The first words of one statement, lower case not required: a parenthesised list (options) counts
// as one entry "(" and its content is skipped.
struct StatementWords {
  static constexpr std::size_t kKept = 8;
  std::string_view words[kKept];
  std::size_t count = 0;  // words kept
  std::size_t total = 0;  // words read
  std::string_view last;  // the statement's last word or list
  bool any(std::string_view lower) const noexcept {
    for (std::size_t i = 0; i < count; ++i)
      if (equalsWord(words[i], lower)) return true;
    return false;
  }
  bool at(std::size_t i, std::string_view lower) const noexcept { return i < count && equalsWord(words[i], lower); }
};

// Reads the significant tokens of the statement that starts at the scanner's position up to its
// semicolon (or the text's end). False when the statement holds no word at all.
bool readStatementWords(SqlTextScanner& scanner, StatementWords& out, bool& more) noexcept {
  out = StatementWords{};
  more = false;
  SqlToken token;
  int depth = 0;
  bool any = false;
  while (scanner.next(token)) {
    if (!token.isSignificant()) continue;
    if (depth == 0 && token.isSymbol(';')) {
      if (!any) continue;  // a leading semicolon starts nothing
      more = true;
      break;
    }
    any = true;
    std::string_view word;
    if (token.isSymbol('(')) {
      if (depth++ == 0) word = "(";
    } else if (token.isSymbol(')')) {
      if (depth > 0) --depth;
      continue;
    } else if (depth == 0) {
      word = token.kind == SqlTokenKind::Word ? scanner.textOf(token) : std::string_view("?");
    }
    if (word.empty()) continue;
    out.last = word;
    ++out.total;
    if (out.count < StatementWords::kKept) out.words[out.count++] = word;
  }
  return any;
}

bool refusedInBlock(const StatementWords& w) noexcept {
  if (w.at(0, "vacuum")) return true;
  if (w.at(0, "discard")) return w.at(1, "all");
  if (w.at(0, "create")) {
    if (w.at(1, "database") || w.at(1, "tablespace")) return true;
    const std::size_t index = w.at(1, "unique") ? 2 : 1;
    return w.at(index, "index") && w.at(index + 1, "concurrently");
  }
  if (w.at(0, "drop"))
    return w.at(1, "database") || w.at(1, "tablespace") || (w.at(1, "index") && w.at(2, "concurrently"));
  if (w.at(0, "alter")) {
    if (w.at(1, "system")) return true;
    if (w.at(1, "database")) return w.at(3, "set") && w.at(4, "tablespace");
    return w.at(1, "table") && w.any("detach") && equalsWord(w.last, "concurrently");
  }
  if (w.at(0, "reindex")) {
    const std::size_t kind = w.at(1, "(") ? 2 : 1;
    return w.at(kind, "schema") || w.at(kind, "system") || w.at(kind, "database") || w.any("concurrently");
  }
  if (w.at(0, "cluster")) {
    // CLUSTER alone, with or without VERBOSE or its options, clusters every table: no name follows.
    for (std::size_t i = 1; i < w.count; ++i)
      if (!w.at(i, "verbose") && !w.at(i, "(")) return false;
    return w.total == w.count;
  }
  return false;
}

// A quick look before reading a text's tokens.
bool holds(std::string_view text, std::string_view word) noexcept {
  return findNoCase(text, word) != std::string_view::npos;
}

}  // namespace

bool refusesTransactionBlock(std::string_view text) noexcept {
  const std::string_view first = loneStatementWord(text, nullptr);
  if (first.empty() || !isOneOf(first, {"vacuum", "discard", "create", "drop", "alter", "reindex", "cluster"}))
    return false;
  SqlTextScanner scanner(text, kPostgresTextRules);
  StatementWords words;
  bool more = false;
  return readStatementWords(scanner, words, more) && refusedInBlock(words);
}

bool dropsPreparedStatements(std::string_view text) noexcept {
  // Every text the client sends is asked: a text of one statement (no semicolon at all) is settled
  // by its first word.
  if (text.find(';') == std::string_view::npos) {
    const std::string_view first = loneStatementWord(text, nullptr);
    if (!equalsWord(first, "deallocate") && !equalsWord(first, "discard")) return false;
  }
  if (!holds(text, "all") || (!holds(text, "deallocate") && !holds(text, "discard"))) return false;
  SqlTextScanner scanner(text, kPostgresTextRules);
  StatementWords words;
  for (bool more = true; more;) {
    if (!readStatementWords(scanner, words, more)) break;
    if (words.at(0, "discard") && words.at(1, "all")) return true;
    if (words.at(0, "deallocate") && (words.at(1, "all") || (words.at(1, "prepare") && words.at(2, "all"))))
      return true;
  }
  return false;
}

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
