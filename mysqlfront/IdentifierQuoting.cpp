#include "mysqlfront/IdentifierQuoting.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "framework/text/SqlKeywords.h"
#include "framework/text/SqlTextScanner.h"
#include "framework/text/TextUtil.h"
#include "mysqlfront/MySQLTextWriter.h"

namespace tarnwell {

namespace {

bool startsWithNoCase(std::string_view text, std::string_view prefix) noexcept {
  return text.size() >= prefix.size() && equalsNoCase(text.substr(0, prefix.size()), prefix);
}

// The driver's long-standing list of words left bare; a word that is the beginning of one of them
// counts as one (DESC, MIN, VALUE and the single letter A stay bare). Sorted: a word begins an entry
// exactly when it begins the first entry not less than it.
constexpr std::string_view kBareWordBeginnings[] = {
    "AND",     "AS",       "BETWEEN",    "BY",     "COUNT",  "CREATE", "CURRVAL",   "DAY",     "DAYOFWEEK", "DEFAULT",
    "DELETE",  "DESCRIBE", "DISTINCT",   "DOW",    "DROP",   "ESCAPE", "EXISTS",    "EXTRACT", "FOR",       "FROM",
    "GROUP",   "HAVING",   "HOUR",       "IN",     "INDEX",  "INSERT", "INTERSECT", "INTO",    "IS",        "JOIN",
    "KEY",     "LASTVAL",  "LAST_VALUE", "LEFT",   "LENGTH", "LIKE",   "LIMIT",     "MINUS",   "MINUTE",    "MONTH",
    "NEXTVAL", "NOT",      "NULL",       "ON",     "OR",     "ORDER",  "PRIMARY",   "SECOND",  "SELECT",    "SET",
    "TABLE",   "TRUNCATE", "UNION",      "UPDATE", "VALUES", "VIEW",   "WHERE",     "YEAR",
};
static_assert(std::is_sorted(std::begin(kBareWordBeginnings), std::end(kBareWordBeginnings)));

constexpr std::size_t kLongestBareWord = [] {
  std::size_t longest = 0;
  for (const std::string_view w : kBareWordBeginnings) longest = std::max(longest, w.size());
  return longest;
}();

bool beginsABareWord(std::string_view word) noexcept {
  if (word.empty() || word.size() > kLongestBareWord) return false;
  std::array<char, kLongestBareWord> folded{};
  for (std::size_t i = 0; i < word.size(); ++i) {
    const char c = word[i];
    folded[i] = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  }
  const std::string_view upper(folded.data(), word.size());
  const auto it = std::lower_bound(std::begin(kBareWordBeginnings), std::end(kBareWordBeginnings), upper);
  return it != std::end(kBareWordBeginnings) && it->starts_with(upper);
}

// The word that follows an opening brace in an ODBC escape clause.
constexpr std::string_view kEscapeWords[] = {"call", "d", "escape", "fn", "interval", "oj", "t", "ts"};

bool isEscapeWord(std::string_view word) noexcept {
  return std::any_of(std::begin(kEscapeWords), std::end(kEscapeWords),
                     [&](std::string_view kw) { return equalsNoCase(word, kw); });
}

// A name right before "(" is a call of a function, unless it follows one of these words: then it is a
// table with its column list (INSERT INTO t(a), CREATE TABLE t(a int), REFERENCES t(id)).
constexpr std::string_view kTableIntroducers[] = {"exists", "insert", "into", "references", "table", "view"};

bool introducesTable(std::string_view word) noexcept {
  return std::any_of(std::begin(kTableIntroducers), std::end(kTableIntroducers),
                     [&](std::string_view kw) { return equalsNoCase(word, kw); });
}

// One parenthesis of the text: where it closes, and its first AS and commas at its own level.
struct Parenthesis {
  std::size_t open = 0;
  std::size_t close = std::string_view::npos;
  std::size_t firstAs = std::string_view::npos;  // the AS word
  std::size_t firstComma = std::string_view::npos;
  std::size_t commas = 0;
};

class IdentifierQuoter {
 public:
  IdentifierQuoter(std::string_view text, char quote, SqlTextRules rules) noexcept
      : text_(text), quote_(quote), rules_(rules), scanner_(text, rules) {}

  std::string run();

 private:
  struct Action {
    std::size_t at;        // where the replaced stretch begins
    std::size_t resumeAt;  // where copying goes on
    std::string text;
  };
  struct Brace {
    bool function;  // {fn ...}
  };

  void putWord(const SqlToken& t);
  void putOpeningBrace(const SqlToken& t);
  // After an "escape" word: MySQL reads '\' as an open literal, while an ODBC escape clause means one
  // backslash; the clause is written in MySQL's form so that every later step reads one literal.
  void putLikeEscapeLiteral(const SqlToken& word);
  void planCast(const SqlToken& word);
  bool planConvert(const SqlToken& word);
  [[nodiscard]] const Parenthesis* parenthesisAfter(const SqlToken& word);
  [[nodiscard]] std::optional<std::string> mysqlCastTarget(std::size_t begin, std::size_t end) const;
  void noteSignificant(const SqlToken& t);

  std::string_view text_;
  char quote_;
  SqlTextRules rules_;
  SqlTextScanner scanner_;
  std::string out_;

  // The significant token before, and the one before the dotted name the current word belongs to.
  SqlToken previous_{};
  SqlToken beforeName_{};
  bool hasPrevious_ = false;

  std::size_t escapeWordAt_ = std::string_view::npos;
  std::vector<Brace> braces_;
  std::size_t functionEscapes_ = 0;

  bool parenthesesBuilt_ = false;
  std::vector<Parenthesis> parentheses_;
  std::vector<Action> actions_;  // innermost last
};

std::string IdentifierQuoter::run() {
  out_.reserve(text_.size() + text_.size() / 4 + 8);
  SqlToken t;
  while (scanner_.next(t)) {
    if (!actions_.empty() && t.begin == actions_.back().at) {
      out_ += actions_.back().text;
      scanner_.seek(actions_.back().resumeAt);
      actions_.pop_back();
      continue;
    }
    switch (t.kind) {
      case SqlTokenKind::Word: putWord(t); break;
      case SqlTokenKind::Symbol:
        if (t.symbol == '{') {
          putOpeningBrace(t);
        } else {
          if (t.symbol == '}' && !braces_.empty()) {
            if (braces_.back().function) --functionEscapes_;
            braces_.pop_back();
          }
          out_ += t.symbol;
        }
        break;
      default: out_.append(text_, t.begin, t.size()); break;
    }
    noteSignificant(t);
  }
  return std::move(out_);
}

void IdentifierQuoter::noteSignificant(const SqlToken& t) {
  if (!t.isSignificant()) return;
  const bool name = t.kind == SqlTokenKind::Word || t.kind == SqlTokenKind::QuotedIdentifier ||
                    t.kind == SqlTokenKind::BacktickIdentifier;
  if (name && !(hasPrevious_ && previous_.isSymbol('.'))) beforeName_ = hasPrevious_ ? previous_ : SqlToken{};
  previous_ = t;
  hasPrevious_ = true;
}

void IdentifierQuoter::putOpeningBrace(const SqlToken& t) {
  out_ += '{';
  SqlTextScanner ahead(text_, rules_);
  ahead.seek(t.end);
  SqlToken next;
  while (ahead.next(next) && !next.isSignificant()) {}
  const bool escapeWord = next.kind == SqlTokenKind::Word && isEscapeWord(ahead.textOf(next));
  if (escapeWord) escapeWordAt_ = next.begin;
  const bool function = escapeWord && equalsNoCase(ahead.textOf(next), "fn");
  braces_.push_back({function});
  if (function) ++functionEscapes_;
}

void IdentifierQuoter::putWord(const SqlToken& t) {
  const std::string_view word = scanner_.textOf(t);
  const char following = t.end < text_.size() ? text_[t.end] : '\0';
  // The token before the dotted name this word ends (INTO in INSERT INTO s.t(a)).
  const SqlToken& before = hasPrevious_ && previous_.isSymbol('.') ? beforeName_ : previous_;
  bool bare = false;
  const std::uint8_t kinds = sqlWordKinds(word);
  if (t.begin == escapeWordAt_) {
    bare = true;
  } else if (functionEscapes_ > 0 && startsWithNoCase(word, "SQL_")) {
    // ODBC's conversion targets and interval names inside {fn CONVERT(...)} and the like.
    bare = true;
  } else if ((kinds & kSqlSessionValue) != 0 && following != '(') {
    bare = false;
  } else if ((kinds & (kSqlKeyword | kSqlBuiltinType)) != 0) {
    bare = true;
    if (equalsNoCase(word, "cast")) planCast(t);
  } else if (following == '(' && !(before.kind == SqlTokenKind::Word && introducesTable(scanner_.textOf(before)))) {
    // Quoted, a function would be found only when spelled in exactly this case: MAX(x) would fail.
    bare = true;
  } else if (beginsABareWord(word)) {
    bare = true;
  } else if ((word[0] == 'e' || word[0] == 'E') && t.end < text_.size() && matchesNumberPattern(word)) {
    bare = true;
  } else if (rules_.mysqlReading &&
             (isMySQLHexOrBitNumber(word) || (word[0] == '_' && isMySQLCharacterSet(word.substr(1))))) {
    // MySQL's 0x1F and 0b101, and _utf8 and the like, which introduce a literal and never name
    // anything: the writer writes them.
    bare = true;
  }
  if (equalsNoCase(word, "convert") && planConvert(t)) {
    out_ += "CAST";
    return;
  }
  if (bare) {
    out_.append(word);
    if (t.begin == escapeWordAt_ && rules_.backslashEscapes && equalsNoCase(word, "escape")) putLikeEscapeLiteral(t);
    return;
  }
  out_ += quote_;
  out_.append(word);
  out_ += quote_;
}

void IdentifierQuoter::putLikeEscapeLiteral(const SqlToken& word) {
  std::size_t i = word.end;
  while (i < text_.size() && isSqlSpace(text_[i])) ++i;
  if (text_.substr(i, 3) != "'\\'") return;
  std::size_t j = i + 3;
  while (j < text_.size() && isSqlSpace(text_[j])) ++j;
  if (j >= text_.size() || text_[j] != '}') return;
  out_.append(text_, word.end, i - word.end);
  out_ += "'\\\\'";
  scanner_.seek(i + 3);
}

const Parenthesis* IdentifierQuoter::parenthesisAfter(const SqlToken& word) {
  std::size_t open = word.end;
  while (open < text_.size() && isSqlSpace(text_[open])) ++open;
  if (open >= text_.size() || text_[open] != '(') return nullptr;
  if (!parenthesesBuilt_) {
    // Built once, and only for a text that casts: where each parenthesis closes, and its first AS
    // and its commas at its own level.
    parenthesesBuilt_ = true;
    std::vector<std::size_t> openNow;
    SqlTextScanner all(text_, rules_);
    SqlToken t;
    while (all.next(t)) {
      if (t.isSymbol('(')) {
        openNow.push_back(parentheses_.size());
        parentheses_.push_back({t.begin});
      } else if (t.isSymbol(')')) {
        if (openNow.empty()) continue;
        parentheses_[openNow.back()].close = t.begin;
        openNow.pop_back();
      } else if (!openNow.empty() && t.isSymbol(',')) {
        Parenthesis& p = parentheses_[openNow.back()];
        if (p.commas++ == 0) p.firstComma = t.begin;
      } else if (!openNow.empty() && t.kind == SqlTokenKind::Word && equalsNoCase(all.textOf(t), "as")) {
        Parenthesis& p = parentheses_[openNow.back()];
        if (p.firstAs == std::string_view::npos) p.firstAs = t.begin;
      }
    }
  }
  const auto it = std::lower_bound(parentheses_.begin(), parentheses_.end(), open,
                                   [](const Parenthesis& p, std::size_t at) { return p.open < at; });
  if (it == parentheses_.end() || it->open != open || it->close == std::string_view::npos) return nullptr;
  return &*it;
}

void IdentifierQuoter::planCast(const SqlToken& word) {
  const Parenthesis* p = parenthesisAfter(word);
  if (p == nullptr || p->firstAs == std::string_view::npos) return;
  const std::size_t typeBegin = p->firstAs + 2;
  if (const auto target = mysqlCastTarget(typeBegin, p->close))
    actions_.push_back({p->firstAs, p->close, std::string(text_.substr(p->firstAs, 2)) + " " + *target});
}

bool IdentifierQuoter::planConvert(const SqlToken& word) {
  const Parenthesis* p = parenthesisAfter(word);
  if (p == nullptr || p->commas != 1) return false;
  const auto target = mysqlCastTarget(p->firstComma + 1, p->close);
  if (!target) return false;
  actions_.push_back({p->firstComma, p->close, " AS " + *target});
  return true;
}

// MySQL's cast targets that PostgreSQL lacks or reads otherwise, in PostgreSQL's words; nothing for
// every other text (the target then stays as written).
std::optional<std::string> IdentifierQuoter::mysqlCastTarget(std::size_t begin, std::size_t end) const {
  std::vector<std::string_view> words;  // words and numbers, lower case compared
  std::string_view length;              // the (n) after the type name
  SqlTextScanner scanner(text_, rules_);
  scanner.seek(begin);
  SqlToken t;
  int state = 0;  // 0 words, 1 after "(", 2 after the length, 3 after ")"
  while (scanner.position() < end && scanner.next(t)) {
    if (!t.isSignificant()) continue;
    if (words.size() > 6) return std::nullopt;
    if (t.kind == SqlTokenKind::Word && (state == 0 || state == 3)) {
      words.push_back(scanner.textOf(t));
    } else if (t.isSymbol('(') && state == 0 && words.size() == 1) {
      state = 1;
    } else if (t.kind == SqlTokenKind::Number && state == 1) {
      length = scanner.textOf(t);
      state = 2;
    } else if (t.isSymbol(')') && state == 2) {
      state = 3;
    } else {
      return std::nullopt;
    }
  }
  if (words.empty() || state == 1 || state == 2) return std::nullopt;
  const std::string_view type = words[0];
  const std::string sized = length.empty() ? std::string() : "(" + std::string(length) + ")";
  auto only = [&](std::size_t count) { return words.size() == count; };
  auto isInteger = [&](std::size_t i) {
    return words.size() == i ||
           (words.size() == i + 1 && (equalsNoCase(words[i], "integer") || equalsNoCase(words[i], "int")));
  };
  if (equalsNoCase(type, "char") || equalsNoCase(type, "character") || equalsNoCase(type, "nchar")) {
    // A character set named after the type changes nothing in PostgreSQL: the session's encoding holds.
    const bool charsetTail =
        only(1) || (words.size() >= 3 && (equalsNoCase(words[1], "charset") ||
                                          (equalsNoCase(words[1], "character") && equalsNoCase(words[2], "set"))));
    if (!charsetTail) return std::nullopt;
    return "varchar" + sized;
  }
  if (!length.empty() && !equalsNoCase(type, "datetime") && !equalsNoCase(type, "binary")) return std::nullopt;
  if (equalsNoCase(type, "signed") && isInteger(1)) return std::string("bigint");
  if (equalsNoCase(type, "unsigned") && isInteger(1)) return std::string("numeric(20)");
  if (equalsNoCase(type, "datetime") && only(1)) return "timestamp" + sized;
  if (equalsNoCase(type, "binary") && only(1)) return std::string("bytea");
  if (equalsNoCase(type, "double") && only(1)) return std::string("double precision");
  return std::nullopt;
}

}  // namespace

std::string quoteIdentifiers(std::string_view text, char quote, SqlTextRules rules) {
  return IdentifierQuoter(text, quote, rules).run();
}

}  // namespace tarnwell
