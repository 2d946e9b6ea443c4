#include "repeater/ReadOnlyGuard.h"

#include <algorithm>
#include <iterator>

#include "framework/text/TextUtil.h"

namespace tarnwell {

namespace {

// Statements that change data or the schema, by their first word.
constexpr std::string_view kChangingStatements[] = {"insert", "update", "delete", "create",
                                                    "drop",   "merge",  "alter",  "truncate"};
// Statements that change rows from inside another one.
constexpr std::string_view kChangingSubstatements[] = {"insert", "update", "delete", "merge"};
// Statements that may set the session's (or the transaction's) read-only mode.
constexpr std::string_view kSessionStatements[] = {"set", "reset", "begin", "start", "discard"};
// Words by which such a statement lifts read-only mode.
constexpr std::string_view kReadOnlySettings[] = {"default_transaction_read_only", "transaction_read_only", "all"};

// Words that may follow a common table expression's closing parenthesis before the next one or the
// main statement.
constexpr std::string_view kCommonTableWords[] = {"as", "not", "materialized", "search", "cycle"};

template <std::size_t N>
[[nodiscard]] bool isOneOf(std::string_view word, const std::string_view (&words)[N]) noexcept {
  return std::any_of(std::begin(words), std::end(words), [&](std::string_view w) { return equalsNoCase(word, w); });
}

class Classifier {
 public:
  Classifier(std::string_view text, SqlTextRules rules) noexcept : scanner_(text, rules) {}

  [[nodiscard]] bool changesData() noexcept {
    SqlToken t;
    while (scanner_.next(t)) {
      if (!t.isSignificant()) continue;
      if (step(t)) return true;
    }
    return isOneOf(openingWord_, kChangingSubstatements);
  }

 private:
  // One significant token; true as soon as the text is known to change data.
  [[nodiscard]] bool step(const SqlToken& t) noexcept {
    // A word right after "(" opens a statement of its own unless a "(" follows: then it is a call.
    if (!openingWord_.empty()) {
      if (!t.isSymbol('(') && isOneOf(openingWord_, kChangingSubstatements)) return true;
      openingWord_ = {};
    }
    if (t.isSymbol(';')) {
      startStatement();
      return false;
    }
    if (t.isSymbol('(')) {
      ++depth_;
      afterOpen_ = true;
      afterClose_ = false;
      return false;
    }
    if (t.isSymbol(')')) {
      if (depth_ > 0) --depth_;
      afterOpen_ = false;
      afterClose_ = depth_ == 0;
      return false;
    }
    if (t.kind != SqlTokenKind::Word) {
      // A setting may be named in quotes too.
      if (sessionStatement_ && t.kind == SqlTokenKind::QuotedIdentifier && t.closed && t.prefix == 0 &&
          isOneOf(scanner_.textOf(t).substr(1, t.size() - 2), kReadOnlySettings))
        return true;
      atStart_ = false;
      afterOpen_ = afterClose_ = false;
      previousWord_ = {};
      return false;
    }
    const std::string_view word = scanner_.textOf(t);
    const bool wasAfterOpen = afterOpen_;
    const bool wasAfterClose = afterClose_;
    afterOpen_ = afterClose_ = false;
    if (atStart_) {
      atStart_ = false;
      if (isOneOf(word, kChangingStatements)) return true;
      withClause_ = equalsNoCase(word, "with");
      sessionStatement_ = isOneOf(word, kSessionStatements);
      previousWord_ = word;
      return false;
    }
    if (equalsNoCase(word, "set_config")) return true;
    if (sessionStatement_) {
      if (isOneOf(word, kReadOnlySettings) || (equalsNoCase(word, "write") && equalsNoCase(previousWord_, "read")))
        return true;
      previousWord_ = word;
    }
    if (wasAfterOpen) {
      openingWord_ = word;
    } else if (withClause_ && depth_ == 0 && wasAfterClose && !isOneOf(word, kCommonTableWords)) {
      // The main statement of WITH ... decides.
      withClause_ = false;
      if (isOneOf(word, kChangingSubstatements)) return true;
    }
    return false;
  }

  void startStatement() noexcept {
    atStart_ = true;
    withClause_ = sessionStatement_ = false;
    afterOpen_ = afterClose_ = false;
    depth_ = 0;
    previousWord_ = {};
  }

  SqlTextScanner scanner_;
  bool atStart_ = true;
  bool withClause_ = false;
  bool sessionStatement_ = false;
  bool afterOpen_ = false;
  bool afterClose_ = false;
  int depth_ = 0;
  std::string_view openingWord_;
  std::string_view previousWord_;
};

}  // namespace

bool changesData(std::string_view text, SqlTextRules rules) noexcept { return Classifier(text, rules).changesData(); }

}  // namespace tarnwell
