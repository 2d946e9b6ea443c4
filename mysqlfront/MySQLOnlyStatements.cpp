#include "mysqlfront/MySQLOnlyStatements.h"

#include <algorithm>
#include <optional>

#include "framework/text/SqlTextScanner.h"
#include "framework/text/TextUtil.h"
#include "mysqlfront/TransactionCharacteristics.h"

namespace tarnwell {

namespace {

constexpr std::string_view kDescribe = "describe ";
constexpr std::string_view kLastInsertId = "LAST_INSERT_ID";
// What a whole select item is called after the value took the call's place: MySQL's own name.
constexpr std::string_view kLastInsertIdAlias = " AS \"LAST_INSERT_ID()\"";

// One token that is neither white space nor a comment, and the parentheses around it (a parenthesis
// itself counts to the level outside it).
struct Significant {
  SqlToken token;
  std::string_view text;
  int depth = 0;
};

// The significant tokens of one statement, without its ";".
struct StatementTokens {
  std::vector<Significant> tokens;
  [[nodiscard]] std::size_t begin() const noexcept { return tokens.front().token.begin; }
  [[nodiscard]] std::size_t end() const noexcept { return tokens.back().token.end; }

  [[nodiscard]] bool isWord(std::size_t i, std::string_view word) const noexcept {
    return i < tokens.size() && tokens[i].token.kind == SqlTokenKind::Word && equalsNoCase(tokens[i].text, word);
  }
  [[nodiscard]] bool isSymbol(std::size_t i, char c) const noexcept {
    return i < tokens.size() && tokens[i].token.isSymbol(c);
  }
  // A "," at the statement's own level from token `from` on: a SET of several assignments.
  [[nodiscard]] bool hasCommaFrom(std::size_t from) const noexcept {
    for (std::size_t i = from; i < tokens.size(); ++i)
      if (tokens[i].depth == 0 && tokens[i].token.isSymbol(',')) return true;
    return false;
  }
};

// The statements of a text that hold anything significant, in order.
std::vector<StatementTokens> readStatements(std::string_view text) {
  std::vector<StatementTokens> statements;
  StatementTokens current;
  int depth = 0;
  SqlTextScanner scanner(text, kMySQLTextRules);
  SqlToken t;
  while (scanner.next(t)) {
    if (!t.isSignificant()) continue;
    if (t.isSymbol(';')) {
      if (!current.tokens.empty()) statements.push_back(std::move(current));
      current = {};
      depth = 0;
      continue;
    }
    if (t.isSymbol(')') && depth > 0) --depth;
    current.tokens.push_back({t, scanner.textOf(t), depth});
    if (t.isSymbol('(')) ++depth;
  }
  if (!current.tokens.empty()) statements.push_back(std::move(current));
  return statements;
}

// What one statement is; `argument` gets SET SQL_MODE's value.
MySQLOnlyStatement classify(std::string_view text, const StatementTokens& s, std::string_view& argument) {
  const std::size_t n = s.tokens.size();
  if (s.isWord(0, "SET")) {
    if (s.isWord(1, "SQL_MODE") && s.isSymbol(2, '=') && !s.hasCommaFrom(3)) {
      if (n > 3) argument = text.substr(s.tokens[3].token.begin, s.end() - s.tokens[3].token.begin);
      return MySQLOnlyStatement::SetSqlMode;
    }
    const std::size_t transaction = s.isWord(1, "SESSION") || s.isWord(1, "GLOBAL") ? 2 : 1;
    if (s.isWord(transaction, "TRANSACTION") &&
        readTransactionCharacteristics(text.substr(s.begin(), s.end() - s.begin())).has_value())
      return MySQLOnlyStatement::SetTransaction;
    const bool names = (s.isWord(1, "NAMES") || s.isWord(1, "CHARSET")) && n > 2;
    const bool characterSet = s.isWord(1, "CHARACTER") && s.isWord(2, "SET") && n > 3;
    if ((names || characterSet) && !s.hasCommaFrom(2)) return MySQLOnlyStatement::SetNames;
    return MySQLOnlyStatement::None;
  }
  // FROM DUAL is MySQL's way of naming no table.
  const bool fromDual = n == 6 && s.isWord(4, "FROM") && s.isWord(5, "DUAL");
  if ((n == 4 || fromDual) && s.isWord(0, "SELECT") && s.isWord(1, kLastInsertId) && s.isSymbol(2, '(') &&
      s.isSymbol(3, ')'))
    return MySQLOnlyStatement::LastInsertId;
  if (n > 1 && s.isWord(0, "describe")) return MySQLOnlyStatement::Describe;
  return MySQLOnlyStatement::None;
}

[[nodiscard]] bool changesNothing(MySQLOnlyStatement statement) noexcept {
  return statement == MySQLOnlyStatement::SetSqlMode || statement == MySQLOnlyStatement::SetNames;
}

[[nodiscard]] bool isOneOfWords(std::string_view word, std::initializer_list<std::string_view> words) noexcept {
  return std::any_of(words.begin(), words.end(), [&](std::string_view w) { return equalsNoCase(word, w); });
}

// Statements whose expressions are worked out when they run, so that a value put in for a call is
// the one the call would give.
[[nodiscard]] bool runsItsExpressionsNow(const StatementTokens& s) noexcept {
  for (const Significant& t : s.tokens) {
    // Before the first word: an opening parenthesis, or the brace of an ODBC call escape.
    if (t.token.isSymbol('(') || t.token.isSymbol('{')) continue;
    return t.token.kind == SqlTokenKind::Word &&
           isOneOfWords(t.text, {"SELECT", "INSERT", "UPDATE", "DELETE", "REPLACE", "VALUES", "WITH", "CALL", "EXPLAIN",
                                 "TABLE"});
  }
  return false;
}

// Whether the call whose name is token `name` (its ")" is token name + 2) is an item of a select
// list on its own: after SELECT or a ",", before a "," or the end of the list, and in a list that
// SELECT opened at the call's own level.
[[nodiscard]] bool isWholeSelectItem(const StatementTokens& s, std::size_t name) noexcept {
  const int depth = s.tokens[name].depth;
  if (name == 0) return false;
  const std::size_t before = name - 1;
  const bool afterSelect = s.isWord(before, "SELECT") || ((s.isWord(before, "DISTINCT") || s.isWord(before, "ALL")) &&
                                                          s.isWord(before - 1, "SELECT"));
  if (!afterSelect && !s.isSymbol(before, ',')) return false;
  const std::size_t after = name + 3;
  if (after < s.tokens.size()) {
    const Significant& next = s.tokens[after];
    const bool endsItem = next.token.isSymbol(',') || next.token.isSymbol(')') ||
                          (next.token.kind == SqlTokenKind::Word &&
                           isOneOfWords(next.text, {"FROM", "WHERE", "GROUP", "HAVING", "ORDER", "LIMIT", "OFFSET",
                                                    "FETCH", "UNION", "INTERSECT", "EXCEPT", "INTO", "WINDOW", "FOR"}));
    if (!endsItem) return false;
  }
  for (std::size_t j = name; j-- > 0;) {
    const Significant& t = s.tokens[j];
    if (t.depth < depth) return false;
    if (t.depth > depth || t.token.kind != SqlTokenKind::Word) continue;
    if (equalsNoCase(t.text, "SELECT")) return true;
    if (isOneOfWords(t.text, {"FROM", "WHERE", "BY", "HAVING", "LIMIT", "OFFSET", "VALUES", "SET", "ON", "USING",
                              "RETURNING", "INTO", "UNION", "INTERSECT", "EXCEPT", "WINDOW"}))
      return false;
  }
  return false;
}

// Whether the text can hold a statement the front answers or skips itself: one that opens with
// SET, or one that names LAST_INSERT_ID. Most texts are neither, and are not read as statements.
[[nodiscard]] bool mayHoldMySQLOnlyStatement(std::string_view text) {
  if (findNoCase(text, kLastInsertId) != std::string_view::npos) return true;
  SqlTextScanner scanner(text, kMySQLTextRules);
  SqlToken t;
  while (scanner.next(t)) {
    if (!t.isSignificant() || t.isSymbol(';')) continue;
    return t.kind == SqlTokenKind::Word && equalsNoCase(scanner.textOf(t), "SET");
  }
  return false;
}

}  // namespace

MySQLOnlyReading readMySQLOnlyStatements(std::string_view text) {
  MySQLOnlyReading reading;
  // DESCRIBE opens the text and names its table with the rest.
  if (equalNoCaseAt(text, 0, kDescribe)) {
    reading.statement = MySQLOnlyStatement::Describe;
    return reading;
  }
  if (!mayHoldMySQLOnlyStatement(text)) return reading;
  const std::vector<StatementTokens> statements = readStatements(text);
  std::size_t k = 0;
  for (; k < statements.size(); ++k) {
    std::string_view argument;
    const MySQLOnlyStatement statement = classify(text, statements[k], argument);
    if (!changesNothing(statement)) break;
    if (k + 1 == statements.size()) {
      // Nothing after it: the text's answer is this statement's.
      reading.statement = statement;
      reading.argument = argument;
      if (k > 0) reading.restBegin = statements[k].begin();
      return reading;
    }
    reading.skipped.push_back(text.substr(statements[k].begin(), statements[k].end() - statements[k].begin()));
  }
  if (k == statements.size()) return reading;
  if (k > 0) reading.restBegin = statements[k].begin();
  if (k + 1 == statements.size()) {
    std::string_view argument;
    const MySQLOnlyStatement statement = classify(text, statements[k], argument);
    // A DESCRIBE that opens the text was read above, with its old reading.
    if (statement == MySQLOnlyStatement::LastInsertId || statement == MySQLOnlyStatement::SetTransaction ||
        (statement == MySQLOnlyStatement::Describe && k > 0))
      reading.statement = statement;
  }
  return reading;
}

bool holdsSetTransactionAmongOthers(std::string_view text) {
  // Most texts never name it: they are not read as statements for it.
  if (findNoCase(text, "TRANSACTION") == std::string_view::npos) return false;
  const std::vector<StatementTokens> statements = readStatements(text);
  if (statements.size() < 2) return false;
  return std::any_of(statements.begin(), statements.end(), [&](const StatementTokens& s) {
    std::string_view argument;
    return classify(text, s, argument) == MySQLOnlyStatement::SetTransaction;
  });
}

namespace {

// The parts of a dotted name, each quoted or bare; nothing when the text is no such name (a stray
// quote, an empty part, more than three parts).
std::optional<std::vector<std::string>> readDottedName(std::string_view name) {
  constexpr std::size_t kMostParts = 3;
  std::vector<std::string> parts;
  std::size_t i = 0;
  const auto skipBlanks = [&] {
    while (i < name.size() && name[i] == ' ') ++i;
  };
  for (;;) {
    skipBlanks();
    std::string part;
    if (i < name.size() && name[i] == '"') {
      // A doubled quote in it stands for one (`a"b` arrives as "a""b").
      for (++i;; ++i) {
        if (i == name.size()) return std::nullopt;
        if (name[i] != '"') {
          part += name[i];
        } else if (i + 1 < name.size() && name[i + 1] == '"') {
          part += '"';
          ++i;
        } else {
          ++i;
          break;
        }
      }
    } else {
      const std::size_t end = std::min(name.find('.', i), name.size());
      part = name.substr(i, end - i);
      while (!part.empty() && part.back() == ' ') part.pop_back();
      if (part.empty() || part.find('"') != std::string::npos) return std::nullopt;
      i = end;
    }
    parts.push_back(std::move(part));
    skipBlanks();
    if (i == name.size()) break;
    if (name[i] != '.' || parts.size() == kMostParts) return std::nullopt;
    ++i;
  }
  return parts;
}

}  // namespace

DescribedTable describedTable(std::string_view text) {
  // "describe " + name, the name in double quotes when the client wrote it in backticks. A bare
  // name is taken as it stands: cutting its first and last letters would describe another table.
  if (text.size() <= kDescribe.size()) return {};
  std::string_view name = text.substr(kDescribe.size());
  while (!name.empty() && (name.back() == ' ' || name.back() == ';')) name.remove_suffix(1);
  if (name.empty()) return {};
  if (const auto parts = readDottedName(name)) {
    DescribedTable described;
    described.table = parts->back();
    if (parts->size() > 1) described.schema = (*parts)[parts->size() - 2];
    return described;
  }
  // Anything else loses the quotes at its ends only.
  if (name.front() == '"') name.remove_prefix(1);
  if (!name.empty() && name.back() == '"') name.remove_suffix(1);
  return {{}, std::string(name)};
}

LastInsertIdCalls findLastInsertIdCalls(std::string_view text) {
  LastInsertIdCalls found;
  // Most texts never name it: they are not read as statements for it.
  if (findNoCase(text, kLastInsertId) == std::string_view::npos) return found;
  const std::vector<StatementTokens> statements = readStatements(text);
  for (std::size_t k = 0; k < statements.size(); ++k) {
    const StatementTokens& s = statements[k];
    for (std::size_t i = 0; i + 2 < s.tokens.size(); ++i) {
      if (!s.isWord(i, kLastInsertId) || !s.isSymbol(i + 1, '(') || !s.isSymbol(i + 2, ')')) continue;
      if (i > 0 && s.isSymbol(i - 1, '.')) continue;  // a function of a schema, not MySQL's
      if (k > 0) {
        found.refusal = LastInsertIdRefusal::LaterStatement;
        return found;
      }
      if (!runsItsExpressionsNow(s)) {
        found.refusal = LastInsertIdRefusal::KeptForLater;
        return found;
      }
      found.calls.push_back({s.tokens[i].token.begin, s.tokens[i + 2].token.end, isWholeSelectItem(s, i)});
    }
  }
  return found;
}

std::string substituteLastInsertId(std::string_view text, const std::vector<LastInsertIdCall>& calls,
                                   std::string_view value) {
  std::string out;
  out.reserve(text.size() + calls.size() * (value.size() + 40));
  std::size_t copied = 0;
  for (const LastInsertIdCall& call : calls) {
    out.append(text, copied, call.begin - copied);
    // Typed, so that the text's columns have one type whatever the value (prepared once, run often).
    out += "CAST(";
    out += value;
    out += " AS BIGINT)";
    if (call.wholeSelectItem) out += kLastInsertIdAlias;
    copied = call.end;
  }
  out.append(text, copied, std::string_view::npos);
  return out;
}

}  // namespace tarnwell
