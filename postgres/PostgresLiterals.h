#pragma once
// Parameter values written into PostgreSQL statement text.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "framework/Odbc.h"

namespace tarnwell {

// Bare texts (no quotes); empty when the target SQL type cannot take the value.
std::string formatDateLiteral(const SQL_DATE_STRUCT& date, SQLSMALLINT targetType);
// A time bound to a timestamp parameter takes today's date, as ODBC's conversion rules say;
// `today` overrides the clock.
std::string formatTimeLiteral(const SQL_TIME_STRUCT& time, SQLSMALLINT targetType,
                              std::optional<SQL_DATE_STRUCT> today = std::nullopt);
std::string formatTimestampLiteral(const SQL_TIMESTAMP_STRUCT& ts, SQLSMALLINT targetType);

// The text of a quoted string literal: single quotes doubled, and backslashes doubled as well when the
// session reads backslashes as escapes (standard_conforming_strings off). A NUL ends the value.
std::string escapeStringLiteral(std::string_view text, bool standardConformingStrings);

// Puts the quotes around a literal whose SQL type needs them.
void quoteLiteral(std::string& literal, SQLSMALLINT targetType);

// The bytea escape form of binary data.
std::string escapeBytea(const unsigned char* bytes, size_t length);

bool isCharacterSqlType(SQLSMALLINT type);
bool isBinarySqlType(SQLSMALLINT type);

}  // namespace tarnwell
