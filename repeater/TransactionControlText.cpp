#include "repeater/TransactionControlText.h"

#include "framework/text/TextUtil.h"

namespace tarnwell {

namespace {

[[nodiscard]] constexpr bool isLetter(char c) noexcept { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The words that start a statement of transaction control, in any letter case.
[[nodiscard]] bool isControlWord(std::string_view word) noexcept {
  switch (word.size()) {
    case 3: return equalsNoCase(word, "end");
    // SET TRANSACTION ... READ ONLY: told by its last word, which few other texts hold; any SET
    // TRANSACTION by its second.
    case 4: return equalsNoCase(word, "only");
    case 5: return equalsNoCase(word, "begin") || equalsNoCase(word, "start") || equalsNoCase(word, "abort");
    case 6: return equalsNoCase(word, "commit");
    case 7: return equalsNoCase(word, "prepare") || equalsNoCase(word, "release");
    case 8: return equalsNoCase(word, "rollback");
    case 9: return equalsNoCase(word, "savepoint");
    case 11: return equalsNoCase(word, "transaction");
    default: return false;
  }
}

// Whether any word of `text` (in a literal or a comment too) is one of them.
[[nodiscard]] bool namesControlWord(std::string_view text) noexcept {
  std::size_t i = 0;
  const std::size_t n = text.size();
  while (i < n) {
    if (!isLetter(text[i])) {
      ++i;
      continue;
    }
    const std::size_t start = i;
    while (i < n && isSqlWordByte(text[i])) ++i;
    // A word that follows a word byte of another kind (a digit, $) is part of that word.
    if ((start == 0 || !isSqlWordByte(text[start - 1])) && isControlWord(text.substr(start, i - start))) return true;
  }
  return false;
}

// A statement whose first word needs the next one (or the rest of the statement) to be told.
enum class Waiting : unsigned char { Nothing, Start, Commit, Prepare, Rollback, Set };

class ControlReader {
 public:
  ControlReader(std::string_view text, SqlTextRules rules) noexcept : scanner_(text, rules) {}

  [[nodiscard]] TransactionControlText read() noexcept {
    SqlToken t;
    while (scanner_.next(t)) {
      if (!t.isSignificant()) continue;
      if (t.isSymbol(';')) {
        endStatement();
        continue;
      }
      const std::string_view word = t.kind == SqlTokenKind::Word ? scanner_.textOf(t) : std::string_view();
      if (atStart_) {
        atStart_ = false;
        firstWord(word);
      } else {
        laterWord(word);
      }
    }
    endStatement();
    return shape_;
  }

 private:
  void firstWord(std::string_view word) noexcept {
    // Inside a function body written BEGIN ATOMIC ... END, statements end with ; and END ends it.
    if (atomicBodies_ > 0) {
      inBody_ = true;
      if (equalsNoCase(word, "end")) --atomicBodies_;
      return;
    }
    inBody_ = false;
    ++shape_.statements;
    if (equalsNoCase(word, "begin")) {
      shape_.begins = true;
    } else if (equalsNoCase(word, "start")) {
      waiting_ = Waiting::Start;
    } else if (equalsNoCase(word, "commit")) {
      waiting_ = Waiting::Commit;
    } else if (equalsNoCase(word, "end")) {
      shape_.commits = true;
    } else if (equalsNoCase(word, "prepare")) {
      waiting_ = Waiting::Prepare;
    } else if (equalsNoCase(word, "rollback")) {
      waiting_ = Waiting::Rollback;
    } else if (equalsNoCase(word, "abort")) {
      shape_.rollsBack = true;
    } else if (equalsNoCase(word, "savepoint")) {
      shape_.savepoints = true;
    } else if (equalsNoCase(word, "release")) {
      shape_.savepoints = true;
      shape_.toSavepoint = true;
    } else if (equalsNoCase(word, "set")) {
      waiting_ = Waiting::Set;
    }
    previousBegin_ = false;
    previousRead_ = false;
  }

  void laterWord(std::string_view word) noexcept {
    switch (waiting_) {
      case Waiting::Start:
        shape_.begins = shape_.begins || equalsNoCase(word, "transaction");
        waiting_ = Waiting::Nothing;
        break;
      case Waiting::Commit:
        // COMMIT PREPARED ends a transaction prepared earlier, not the session's.
        if (!equalsNoCase(word, "prepared")) shape_.commits = true;
        waiting_ = Waiting::Nothing;
        break;
      case Waiting::Prepare:
        shape_.commits = shape_.commits || equalsNoCase(word, "transaction");
        waiting_ = Waiting::Nothing;
        break;
      case Waiting::Rollback:
        // ROLLBACK [WORK | TRANSACTION] TO [SAVEPOINT] name, ROLLBACK PREPARED 'id', or the
        // transaction's end (AND [NO] CHAIN too), told at the statement's end.
        if (equalsNoCase(word, "to")) {
          shape_.savepoints = true;
          shape_.toSavepoint = true;
          waiting_ = Waiting::Nothing;
        } else if (equalsNoCase(word, "prepared")) {
          waiting_ = Waiting::Nothing;
        }
        break;
      case Waiting::Set:
        setTransaction_ = equalsNoCase(word, "transaction");
        shape_.setsCharacteristics = shape_.setsCharacteristics || setTransaction_;
        waiting_ = Waiting::Nothing;
        break;
      case Waiting::Nothing:
        if (setTransaction_ && previousRead_ && equalsNoCase(word, "only")) shape_.setsReadOnly = true;
        break;
    }
    previousRead_ = equalsNoCase(word, "read");
    // A function body (CREATE FUNCTION ... BEGIN ATOMIC) holds statements of its own.
    if (!inBody_ && previousBegin_ && equalsNoCase(word, "atomic")) ++atomicBodies_;
    previousBegin_ = equalsNoCase(word, "begin");
  }

  void endStatement() noexcept {
    if (waiting_ == Waiting::Commit) shape_.commits = true;
    if (waiting_ == Waiting::Rollback) shape_.rollsBack = true;
    waiting_ = Waiting::Nothing;
    atStart_ = true;
    previousBegin_ = false;
    setTransaction_ = false;
  }

  SqlTextScanner scanner_;
  TransactionControlText shape_;
  Waiting waiting_ = Waiting::Nothing;
  bool atStart_ = true;
  bool previousBegin_ = false;
  bool setTransaction_ = false;  // in a SET TRANSACTION statement
  bool previousRead_ = false;
  bool inBody_ = false;
  int atomicBodies_ = 0;
};

}  // namespace

TransactionControlText readTransactionControl(std::string_view text, SqlTextRules rules) noexcept {
  if (!namesControlWord(text)) return {};
  return ControlReader(text, rules).read();
}

}  // namespace tarnwell
