#pragma once
// The words PostgreSQL reads as part of its own syntax. The identifier quoting leaves them bare:
// quoted, a keyword or a type name turns into an identifier and changes what the statement says.
// Lookups fold ASCII case only and never allocate.
#include <cstdint>
#include <string_view>

namespace tarnwell {

// What a word is, as bits: one lookup answers the three questions below at once.
inline constexpr std::uint8_t kSqlKeyword = 1;
inline constexpr std::uint8_t kSqlBuiltinType = 2;
inline constexpr std::uint8_t kSqlSessionValue = 4;
[[nodiscard]] std::uint8_t sqlWordKinds(std::string_view word) noexcept;

// Every keyword PostgreSQL 15 lists in pg_get_keywords(), whatever its category (reserved,
// reserved but usable as a function or type name, unreserved, usable as a column name).
[[nodiscard]] bool isPostgresKeyword(std::string_view word) noexcept;

// The names of PostgreSQL's built-in types a statement writes (int4, float8, bytea, jsonb, uuid,
// timestamptz, the range types, serial, ...), beyond those that are keywords already.
[[nodiscard]] bool isBuiltinTypeName(std::string_view word) noexcept;

// Words of the keyword list that MySQL reads as plain identifiers while PostgreSQL reads them as
// values of the session (user is current_user there): left bare, a column of that name would
// silently give the session's value instead of the column's.
[[nodiscard]] bool isSessionValueKeyword(std::string_view word) noexcept;

}  // namespace tarnwell
