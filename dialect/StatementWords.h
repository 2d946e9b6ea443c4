#pragma once
// One statement of a SQL text as far as any question about its kind goes, read with the SQL text
// scanner in any letter case and behind comments: its first words outside parentheses (a
// parenthesised list counts as one entry "(" and its content is read only for the options that
// utility statements take), the options in parentheses, and a few words read anywhere. Both back ends
// read texts this way, so that they agree on what a statement is (which statements PostgreSQL
// refuses inside a transaction block, above all).
#include <cstddef>
#include <initializer_list>
#include <string_view>

#include "framework/text/SqlTextScanner.h"

namespace tarnwell {

// `word` in any letter case against `lower`, written in lower case.
[[nodiscard]] inline bool equalsWord(std::string_view word, std::string_view lower) noexcept {
  if (word.size() != lower.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i) {
    char c = word[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != lower[i]) return false;
  }
  return true;
}

[[nodiscard]] inline bool isOneOf(std::string_view word, std::initializer_list<std::string_view> lowers) noexcept {
  for (const std::string_view candidate : lowers)
    if (equalsWord(word, candidate)) return true;
  return false;
}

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

// Reads the significant tokens of the statement that starts at the scanner's position up to its
// semicolon (or the text's end). False when the statement holds nothing; `more` says whether a
// semicolon ended it.
[[nodiscard]] bool readStatementWords(SqlTextScanner& scanner, StatementWords& out, bool& more) noexcept;

// Whether the statement is one that PostgreSQL refuses inside a transaction block (VACUUM; CREATE and
// DROP DATABASE or TABLESPACE; ALTER DATABASE ... SET TABLESPACE; ALTER SYSTEM; CREATE or DROP INDEX
// CONCURRENTLY; REINDEX ... CONCURRENTLY, also among its options in parentheses, and REINDEX of a
// schema, the system or the database; CLUSTER of every clustered table; ALTER TABLE ... DETACH
// PARTITION ... CONCURRENTLY; DISCARD ALL; CREATE SUBSCRIPTION that makes a slot, DROP SUBSCRIPTION,
// ALTER SUBSCRIPTION ... REFRESH).
[[nodiscard]] bool refusedInTransactionBlock(const StatementWords& w) noexcept;

}  // namespace tarnwell
