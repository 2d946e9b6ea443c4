#pragma once
// The texts behind the front's answers to DESCRIBE and SELECT LAST_INSERT_ID(): the queries it
// sends for them and the cells it makes from what comes back.
#include <string>
#include <string_view>
#include <vector>

namespace tarnwell {

inline constexpr std::string_view kDescribeColumnNames[] = {"Field", "Type", "Null", "Key", "Default", "Extra"};
inline constexpr std::string_view kLastInsertIdColumnName = "LAST_INSERT_ID()";
inline constexpr std::string_view kAutoIncrement = "auto_increment";

inline constexpr const char* kDb2LastInsertIdQuery = "SELECT IDENTITY_VAL_LOCAL() AS VAL FROM SYSIBM.SYSDUMMY1";
inline constexpr const char* kPostgresLastInsertIdQuery = "SELECT LASTVAL()";

// Queries for a table's identity columns; `escapedTable` is already escaped for a string literal
// of the back end.
[[nodiscard]] std::string db2LuwIdentityQuery(std::string_view escapedTable);
[[nodiscard]] std::string db2ForIIdentityQuery(std::string_view escapedTable);
[[nodiscard]] std::string postgresIdentityQuery(std::string_view escapedTable);

// A default as MySQL shows it: a value that begins with a single quote loses it and everything
// from the next single quote on ('abc'::character varying gives abc).
[[nodiscard]] std::string unquoteDefault(const std::string& columnDefault);

// Whether a PostgreSQL column with this (unquoted) default draws from a sequence.
[[nodiscard]] bool isSequenceDefault(const std::string& columnDefault);

// The Extra cell: "auto_increment" for a listed identity column (names compared exactly) and, on
// PostgreSQL, for a column whose default draws from a sequence.
[[nodiscard]] std::string describeExtra(const std::string& column, const std::string& columnDefault,
                                        const std::vector<std::string>& identityColumns, bool postgres);

}  // namespace tarnwell
