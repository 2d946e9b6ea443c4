#pragma once
// The characteristics of a transaction (its isolation level and access mode) and MySQL's statement
// that sets them: SET [GLOBAL | SESSION] TRANSACTION characteristic [, characteristic] ...
//   - without a keyword, for the session's next transaction only, and refused inside one in progress;
//   - SESSION, for every later transaction of the session (not the one in progress);
//   - GLOBAL, for every session of the server opened later.
#include <cstdint>
#include <optional>
#include <string_view>

namespace tarnwell {

enum class IsolationLevel : std::uint8_t { Unset, ReadUncommitted, ReadCommitted, RepeatableRead, Serializable };
enum class AccessMode : std::uint8_t { Unset, ReadOnly, ReadWrite };

struct TransactionModes {
  IsolationLevel isolation = IsolationLevel::Unset;
  AccessMode access = AccessMode::Unset;

  [[nodiscard]] bool empty() const noexcept {
    return isolation == IsolationLevel::Unset && access == AccessMode::Unset;
  }
  // Each mode `other` sets takes its value here.
  void setFrom(const TransactionModes& other) noexcept {
    if (other.isolation != IsolationLevel::Unset) isolation = other.isolation;
    if (other.access != AccessMode::Unset) access = other.access;
  }
  // Only the modes this one sets already take `other`'s value, where `other` sets them.
  void updateFrom(const TransactionModes& other) noexcept {
    if (isolation != IsolationLevel::Unset && other.isolation != IsolationLevel::Unset) isolation = other.isolation;
    if (access != AccessMode::Unset && other.access != AccessMode::Unset) access = other.access;
  }
  // The modes `other` sets that this one does not.
  [[nodiscard]] TransactionModes missingOf(const TransactionModes& other) const noexcept {
    TransactionModes missing;
    if (isolation == IsolationLevel::Unset) missing.isolation = other.isolation;
    if (access == AccessMode::Unset) missing.access = other.access;
    return missing;
  }
  [[nodiscard]] bool operator==(const TransactionModes&) const noexcept = default;
};

enum class CharacteristicsScope : std::uint8_t { Next, Session, Global };

struct TransactionCharacteristics {
  CharacteristicsScope scope = CharacteristicsScope::Next;
  TransactionModes modes;
};

// The statement when `text` is one and nothing else (comments, blanks and a final ";" around it),
// read in MySQL's rules, its words in any case: at least one characteristic, each named once,
// separated by commas (or blanks, as PostgreSQL reads them). Nothing for any other text, which the
// database answers as it reads it.
[[nodiscard]] std::optional<TransactionCharacteristics> readTransactionCharacteristics(std::string_view text);

}  // namespace tarnwell
