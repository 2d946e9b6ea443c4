#pragma once
// Classification of ODBC SQL and C type codes used across the statement and descriptor code.
#include "framework/Odbc.h"

namespace tarnwell {

constexpr bool isBinaryType(SQLSMALLINT t) noexcept {
    return t == SQL_BINARY || t == SQL_VARBINARY || t == SQL_LONGVARBINARY;
}

constexpr bool isTextType(SQLSMALLINT t) noexcept {
    switch (t) {
    case SQL_CHAR: case SQL_VARCHAR: case SQL_LONGVARCHAR:
    case SQL_WCHAR: case SQL_WVARCHAR: case SQL_WLONGVARCHAR:
        return true;
    default:
        return false;
    }
}

// ODBC 2 codes (9, 10, 11) count as date/time as well as the typed ODBC 3 codes.
constexpr bool isDateTimeType(SQLSMALLINT t) noexcept {
    return (t >= 9 && t <= 11) || (t >= SQL_TYPE_DATE && t <= SQL_TYPE_TIMESTAMP);
}

constexpr bool isTypedDateTimeType(SQLSMALLINT t) noexcept {
    return t >= SQL_TYPE_DATE && t <= SQL_TYPE_TIMESTAMP;
}

constexpr bool isIntervalType(SQLSMALLINT t) noexcept {
    return t >= 101 && t <= 113;  // SQL_INTERVAL_YEAR .. SQL_INTERVAL_MINUTE_TO_SECOND
}

// SQL_BIT is deliberately not numeric here.
constexpr bool isNumericType(SQLSMALLINT t) noexcept {
    return (t >= SQL_NUMERIC && t <= SQL_DOUBLE) || t == SQL_TINYINT || t == SQL_BIGINT;
}

constexpr bool isFixedSizeCType(SQLSMALLINT t) noexcept {
    switch (t) {
    case SQL_C_LONG: case SQL_C_SHORT: case SQL_C_FLOAT: case SQL_C_DOUBLE:
    case SQL_C_UTINYINT: case SQL_C_UBIGINT: case SQL_C_STINYINT: case SQL_C_SBIGINT:
    case SQL_C_ULONG: case SQL_C_USHORT: case SQL_C_SLONG: case SQL_C_SSHORT:
    case SQL_C_BIT: case SQL_C_TINYINT:
        return true;
    default:
        return false;
    }
}

// Interval types whose value has a seconds part (their decimal digits are the precision).
constexpr bool isIntervalWithSeconds(SQLSMALLINT t) noexcept {
    return t == SQL_INTERVAL_SECOND || t == SQL_INTERVAL_DAY_TO_SECOND ||
           t == SQL_INTERVAL_HOUR_TO_SECOND || t == SQL_INTERVAL_MINUTE_TO_SECOND;
}

} // namespace tarnwell
