/*
 * Recognises MySQL's SET [GLOBAL | SESSION] TRANSACTION statement in a text. wordsOf reduces the
 * text to its words and separators, or to nothing when it holds anything else. A Reader then walks
 * those words once, front to back: take consumes a word only when it matches, in any case, and
 * characteristic fills one mode per call. readTransactionCharacteristics chains these steps and
 * returns nothing for any text outside that grammar.
 */
#include "mysqlfront/TransactionCharacteristics.h"

#include <vector>

#include "framework/text/SqlTextScanner.h"
#include "framework/text/TextUtil.h"

namespace tarnwell {

namespace {

// The words of the statement, and a lone "," or ";" as a word of its own; nothing when the text
// holds anything else (a literal, a quoted name, a comment left open, another symbol).
std::optional<std::vector<std::string_view>> wordsOf(std::string_view text) {
  std::vector<std::string_view> words;
  SqlTextScanner scanner(text, kMySQLTextRules);
  SqlToken t;
  while (scanner.next(t)) {
    // A token left open makes the whole text unreadable, not a partial match.
    if (!t.closed) return std::nullopt;
    if (!t.isSignificant()) continue;
    if (t.kind != SqlTokenKind::Word && !t.isSymbol(',') && !t.isSymbol(';')) return std::nullopt;
    words.push_back(scanner.textOf(t));
  }
  while (!words.empty() && words.back() == ";") words.pop_back();
  return words;
}

struct LevelWords {
  std::string_view first;
  std::string_view second;  // empty for a level of one word
  IsolationLevel level;
};

// Two entries begin with READ, so characteristic resets its position after each entry that misses.
constexpr LevelWords kLevels[] = {
    {"SERIALIZABLE", {}, IsolationLevel::Serializable},
    {"REPEATABLE", "READ", IsolationLevel::RepeatableRead},
    {"READ", "COMMITTED", IsolationLevel::ReadCommitted},
    {"READ", "UNCOMMITTED", IsolationLevel::ReadUncommitted},
};

class Reader {
 public:
  explicit Reader(const std::vector<std::string_view>& words) noexcept : words_(words) {}

  [[nodiscard]] bool is(std::string_view word) const noexcept {
    return at_ < words_.size() && equalsNoCase(words_[at_], word);
  }
  [[nodiscard]] bool take(std::string_view word) noexcept {
    if (!is(word)) return false;
    ++at_;
    return true;
  }
  [[nodiscard]] bool done() const noexcept { return at_ == words_.size(); }

  // One characteristic into `modes`; false when the words are none, or name a mode set already.
  [[nodiscard]] bool characteristic(TransactionModes& modes) noexcept {
    if (take("ISOLATION")) {
      // Naming the isolation level a second time fails the whole statement, which then goes to the
      // database as written.
      if (!take("LEVEL") || modes.isolation != IsolationLevel::Unset) return false;
      for (const LevelWords& level : kLevels) {
        const std::size_t start = at_;
        if (take(level.first) && (level.second.empty() || take(level.second))) {
          modes.isolation = level.level;
          return true;
        }
        // For READ UNCOMMITTED, the READ COMMITTED entry takes READ and misses COMMITTED; this
        // reset lets the next entry take READ again.
        at_ = start;
      }
      return false;
    }
    if (!take("READ") || modes.access != AccessMode::Unset) return false;
    if (take("ONLY")) {
      modes.access = AccessMode::ReadOnly;
      return true;
    }
    if (take("WRITE")) {
      modes.access = AccessMode::ReadWrite;
      return true;
    }
    return false;
  }

 private:
  // Refers to the caller's vector, which must outlive the Reader.
  const std::vector<std::string_view>& words_;
  std::size_t at_ = 0;
};

}  // namespace

std::optional<TransactionCharacteristics> readTransactionCharacteristics(std::string_view text) {
  const std::optional<std::vector<std::string_view>> words = wordsOf(text);
  if (!words) return std::nullopt;
  Reader r(*words);
  TransactionCharacteristics read;
  if (!r.take("SET")) return std::nullopt;
  if (r.take("SESSION")) {
    read.scope = CharacteristicsScope::Session;
  } else if (r.take("GLOBAL")) {
    read.scope = CharacteristicsScope::Global;
  }
  // At least one characteristic must follow TRANSACTION.
  if (!r.take("TRANSACTION") || !r.characteristic(read.modes)) return std::nullopt;
  while (!r.done()) {
    (void)r.take(",");
    if (!r.characteristic(read.modes)) return std::nullopt;
  }
  return read;
}

}  // namespace tarnwell
