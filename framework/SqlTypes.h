#pragma once
// Classification of ODBC codes used across the statement, descriptor and trace code: SQL and C
// types, and the descriptor fields (which SQLColAttribute reads by the same identifiers).
#include "framework/Odbc.h"

namespace tarnwell {

constexpr bool isBinaryType(SQLSMALLINT t) noexcept {
  return t == SQL_BINARY || t == SQL_VARBINARY || t == SQL_LONGVARBINARY;
}

constexpr bool isTextType(SQLSMALLINT t) noexcept {
  switch (t) {
    case SQL_CHAR:
    case SQL_VARCHAR:
    case SQL_LONGVARCHAR:
    case SQL_WCHAR:
    case SQL_WVARCHAR:
    case SQL_WLONGVARCHAR: return true;
    default: return false;
  }
}

// The ODBC 2 codes count as date/time as well as the typed ODBC 3 codes.
constexpr bool isDateTimeType(SQLSMALLINT t) noexcept {
  return (t >= SQL_DATE && t <= SQL_TIMESTAMP) || (t >= SQL_TYPE_DATE && t <= SQL_TYPE_TIMESTAMP);
}

constexpr bool isTypedDateTimeType(SQLSMALLINT t) noexcept { return t >= SQL_TYPE_DATE && t <= SQL_TYPE_TIMESTAMP; }

constexpr bool isIntervalType(SQLSMALLINT t) noexcept {
  return t >= SQL_INTERVAL_YEAR && t <= SQL_INTERVAL_MINUTE_TO_SECOND;
}

// The verbose type (SQL_DESC_TYPE) of a concise type: SQL_DATETIME for a date or time, SQL_INTERVAL
// for an interval, the type itself otherwise.
constexpr SQLSMALLINT verboseTypeOf(SQLSMALLINT concise) noexcept {
  if (isDateTimeType(concise)) return SQL_DATETIME;
  if (isIntervalType(concise)) return SQL_INTERVAL;
  return concise;
}

// SQL_BIT is deliberately not numeric here.
constexpr bool isNumericType(SQLSMALLINT t) noexcept {
  return (t >= SQL_NUMERIC && t <= SQL_DOUBLE) || t == SQL_TINYINT || t == SQL_BIGINT;
}

// What a value of a C or SQL type is. For a C type also how many bytes a value of a fixed-size
// type takes (0 for the character and binary types, whose length the application gives). The one
// table of C types: the conversions in both directions and the addressing of bound arrays read it.
enum class ValueFamily : unsigned char {
  Unknown,
  Character,      // SQL_C_CHAR; every character SQL type
  WideCharacter,  // SQL_C_WCHAR
  Binary,
  ExactNumber,  // the integer types and SQL_C_NUMERIC
  ApproximateNumber,
  Bit,
  Date,
  Time,
  Timestamp,
  YearMonthInterval,
  DayTimeInterval,
  Guid,
};

struct CTypeTraits {
  ValueFamily family = ValueFamily::Unknown;
  unsigned char size = 0;
};

constexpr CTypeTraits cTypeTraits(SQLSMALLINT cType) noexcept {
  switch (cType) {
    case SQL_C_CHAR: return {ValueFamily::Character, 0};
    case SQL_C_WCHAR: return {ValueFamily::WideCharacter, 0};
    case SQL_C_BINARY: return {ValueFamily::Binary, 0};
    case SQL_C_TINYINT:
    case SQL_C_STINYINT:
    case SQL_C_UTINYINT: return {ValueFamily::ExactNumber, 1};
    case SQL_C_SHORT:
    case SQL_C_SSHORT:
    case SQL_C_USHORT: return {ValueFamily::ExactNumber, 2};
    case SQL_C_LONG:
    case SQL_C_SLONG:
    case SQL_C_ULONG: return {ValueFamily::ExactNumber, 4};
    case SQL_C_SBIGINT:
    case SQL_C_UBIGINT: return {ValueFamily::ExactNumber, 8};
    case SQL_C_NUMERIC: return {ValueFamily::ExactNumber, sizeof(SQL_NUMERIC_STRUCT)};
    case SQL_C_FLOAT: return {ValueFamily::ApproximateNumber, 4};
    case SQL_C_DOUBLE: return {ValueFamily::ApproximateNumber, 8};
    case SQL_C_BIT: return {ValueFamily::Bit, 1};
    case SQL_C_DATE:
    case SQL_C_TYPE_DATE: return {ValueFamily::Date, sizeof(SQL_DATE_STRUCT)};
    case SQL_C_TIME:
    case SQL_C_TYPE_TIME: return {ValueFamily::Time, sizeof(SQL_TIME_STRUCT)};
    case SQL_C_TIMESTAMP:
    case SQL_C_TYPE_TIMESTAMP: return {ValueFamily::Timestamp, sizeof(SQL_TIMESTAMP_STRUCT)};
    case SQL_C_INTERVAL_YEAR:
    case SQL_C_INTERVAL_MONTH:
    case SQL_C_INTERVAL_YEAR_TO_MONTH: return {ValueFamily::YearMonthInterval, sizeof(SQL_INTERVAL_STRUCT)};
    case SQL_C_INTERVAL_DAY:
    case SQL_C_INTERVAL_HOUR:
    case SQL_C_INTERVAL_MINUTE:
    case SQL_C_INTERVAL_SECOND:
    case SQL_C_INTERVAL_DAY_TO_HOUR:
    case SQL_C_INTERVAL_DAY_TO_MINUTE:
    case SQL_C_INTERVAL_DAY_TO_SECOND:
    case SQL_C_INTERVAL_HOUR_TO_MINUTE:
    case SQL_C_INTERVAL_HOUR_TO_SECOND:
    case SQL_C_INTERVAL_MINUTE_TO_SECOND: return {ValueFamily::DayTimeInterval, sizeof(SQL_INTERVAL_STRUCT)};
    case SQL_C_GUID: return {ValueFamily::Guid, sizeof(SQLGUID)};
    default: return {};
  }
}

// SQL_C_DEFAULT counts here: its value is read as the SQL type's own characters or bytes.
constexpr bool isCharacterOrBinaryCType(SQLSMALLINT cType) noexcept {
  const ValueFamily f = cTypeTraits(cType).family;
  return f == ValueFamily::Character || f == ValueFamily::WideCharacter || f == ValueFamily::Binary ||
         cType == SQL_C_DEFAULT;
}

// The C types of plain numbers and bits (not the numeric structure).
constexpr bool isFixedSizeCType(SQLSMALLINT cType) noexcept {
  const ValueFamily f = cTypeTraits(cType).family;
  return (f == ValueFamily::ExactNumber && cType != SQL_C_NUMERIC) || f == ValueFamily::ApproximateNumber ||
         f == ValueFamily::Bit;
}

constexpr bool isDateTimeCType(SQLSMALLINT cType) noexcept {
  const ValueFamily f = cTypeTraits(cType).family;
  return f == ValueFamily::Date || f == ValueFamily::Time || f == ValueFamily::Timestamp;
}

// The family of an SQL type's values; a type this driver does not know counts as characters, which
// the server reads as the context asks.
constexpr ValueFamily sqlTypeFamily(SQLSMALLINT sqlType) noexcept {
  switch (sqlType) {
    case SQL_NUMERIC:
    case SQL_DECIMAL:
    case SQL_INTEGER:
    case SQL_SMALLINT:
    case SQL_TINYINT:
    case SQL_BIGINT: return ValueFamily::ExactNumber;
    case SQL_FLOAT:
    case SQL_REAL:
    case SQL_DOUBLE: return ValueFamily::ApproximateNumber;
    case SQL_BIT: return ValueFamily::Bit;
    case SQL_BINARY:
    case SQL_VARBINARY:
    case SQL_LONGVARBINARY: return ValueFamily::Binary;
    case SQL_DATE:
    case SQL_TYPE_DATE: return ValueFamily::Date;
    case SQL_TIME:
    case SQL_TYPE_TIME: return ValueFamily::Time;
    case SQL_TIMESTAMP:
    case SQL_TYPE_TIMESTAMP: return ValueFamily::Timestamp;
    case SQL_GUID: return ValueFamily::Guid;
    default:
      if (isIntervalType(sqlType))
        return sqlType <= SQL_INTERVAL_MONTH || sqlType == SQL_INTERVAL_YEAR_TO_MONTH ? ValueFamily::YearMonthInterval
                                                                                      : ValueFamily::DayTimeInterval;
      return ValueFamily::Character;
  }
}

// ODBC's conversions of a parameter's C value to its SQL type ("Converting Data from C to SQL Data
// Types"): for each family of C values, the families of SQL types it may be sent as. Beside them, a
// single-field interval and an exact number convert into each other.
struct CToSqlConversion {
  ValueFamily from;
  unsigned to;  // a bit for each ValueFamily
};

constexpr unsigned familyBit(ValueFamily f) noexcept { return 1u << static_cast<unsigned>(f); }

inline constexpr unsigned kNumberFamilies =
    familyBit(ValueFamily::ExactNumber) | familyBit(ValueFamily::ApproximateNumber) | familyBit(ValueFamily::Bit);
inline constexpr unsigned kEveryFamily = ~0u;

inline constexpr CToSqlConversion kCToSqlConversions[] = {
    {ValueFamily::Character, kEveryFamily},
    {ValueFamily::WideCharacter, kEveryFamily},
    {ValueFamily::Binary, familyBit(ValueFamily::Character) | familyBit(ValueFamily::Binary) | kNumberFamilies |
                              familyBit(ValueFamily::Date) | familyBit(ValueFamily::Time) |
                              familyBit(ValueFamily::Timestamp)},
    {ValueFamily::ExactNumber, familyBit(ValueFamily::Character) | kNumberFamilies},
    {ValueFamily::ApproximateNumber, familyBit(ValueFamily::Character) | kNumberFamilies},
    {ValueFamily::Bit, familyBit(ValueFamily::Character) | kNumberFamilies},
    {ValueFamily::Date,
     familyBit(ValueFamily::Character) | familyBit(ValueFamily::Date) | familyBit(ValueFamily::Timestamp)},
    {ValueFamily::Time,
     familyBit(ValueFamily::Character) | familyBit(ValueFamily::Time) | familyBit(ValueFamily::Timestamp)},
    {ValueFamily::Timestamp, familyBit(ValueFamily::Character) | familyBit(ValueFamily::Date) |
                                 familyBit(ValueFamily::Time) | familyBit(ValueFamily::Timestamp)},
    {ValueFamily::YearMonthInterval, familyBit(ValueFamily::Character) | familyBit(ValueFamily::YearMonthInterval)},
    {ValueFamily::DayTimeInterval, familyBit(ValueFamily::Character) | familyBit(ValueFamily::DayTimeInterval)},
    {ValueFamily::Guid, familyBit(ValueFamily::Character) | familyBit(ValueFamily::Guid)},
};

constexpr bool isSingleFieldInterval(SQLSMALLINT t) noexcept {
  return t >= SQL_INTERVAL_YEAR && t <= SQL_INTERVAL_SECOND;
}

// Whether ODBC has no conversion of a value of C type `cType` into SQL type `sqlType` (SQL_C_DEFAULT
// resolved before): such a parameter is refused (07006) before anything reads its value, whichever
// road it would take. A C or SQL type outside ODBC's own is left to whoever knows it.
constexpr bool isRefusedConversion(SQLSMALLINT cType, SQLSMALLINT sqlType) noexcept {
  const ValueFamily from = cTypeTraits(cType).family;
  const ValueFamily to = sqlTypeFamily(sqlType);
  if (from == ValueFamily::Unknown || (to == ValueFamily::Character && !isTextType(sqlType))) return false;
  // The C interval types share the single-field SQL types' codes.
  if (from == ValueFamily::ExactNumber && isSingleFieldInterval(sqlType)) return false;
  if (to == ValueFamily::ExactNumber && isSingleFieldInterval(cType)) return false;
  for (const CToSqlConversion& row : kCToSqlConversions)
    if (row.from == from) return (row.to & familyBit(to)) == 0;
  return false;
}

// The most bytes one character of a text takes in a client's buffer: four in UTF-8, and four in
// UTF-16 as well (a character beyond the BMP is two units), so narrow and wide clients alike.
inline constexpr SQLLEN kMaxBytesPerCharacter = 4;

// SQL_DESC_OCTET_LENGTH of a result column of concise type `sqlType`, size `length` (characters or
// bytes) and precision `precision`: the most bytes a value takes when read in its default C type,
// the terminator not counted. Text counts kMaxBytesPerCharacter a character, up to the 2^31 - 1 that
// stands for a column without a bound; binary its length; a decimal number its digits with sign and
// point (0, as its size, when the column sets no precision); the other types their C structure.
constexpr SQLLEN resultOctetLength(SQLSMALLINT sqlType, SQLULEN length, SQLSMALLINT precision) noexcept {
  constexpr SQLULEN kUnbounded = 0x7FFFFFFF;
  if (isTextType(sqlType))
    return static_cast<SQLLEN>(length >= kUnbounded / kMaxBytesPerCharacter ? kUnbounded
                                                                            : length * kMaxBytesPerCharacter);
  switch (sqlTypeFamily(sqlType)) {
    case ValueFamily::Binary: return static_cast<SQLLEN>(length < kUnbounded ? length : kUnbounded);
    case ValueFamily::ExactNumber:
      if (sqlType == SQL_DECIMAL || sqlType == SQL_NUMERIC) return precision > 0 ? precision + 2 : 0;
      return sqlType == SQL_TINYINT ? 1 : sqlType == SQL_SMALLINT ? 2 : sqlType == SQL_INTEGER ? 4 : 8;
    case ValueFamily::ApproximateNumber: return sqlType == SQL_REAL ? 4 : 8;
    case ValueFamily::Bit: return 1;
    case ValueFamily::Date: return sizeof(SQL_DATE_STRUCT);
    case ValueFamily::Time: return sizeof(SQL_TIME_STRUCT);
    case ValueFamily::Timestamp: return sizeof(SQL_TIMESTAMP_STRUCT);
    case ValueFamily::YearMonthInterval:
    case ValueFamily::DayTimeInterval: return sizeof(SQL_INTERVAL_STRUCT);
    case ValueFamily::Guid: return sizeof(SQLGUID);
    default: return 0;
  }
}

// Interval types whose value has a seconds part (their decimal digits are the precision).
constexpr bool isIntervalWithSeconds(SQLSMALLINT t) noexcept {
  return t == SQL_INTERVAL_SECOND || t == SQL_INTERVAL_DAY_TO_SECOND || t == SQL_INTERVAL_HOUR_TO_SECOND ||
         t == SQL_INTERVAL_MINUTE_TO_SECOND;
}

// Descriptor fields and column attributes whose value is a text (SQL_COLUMN_NAME is the ODBC 2
// spelling of the name).
constexpr bool isDescriptorTextField(SQLSMALLINT field) noexcept {
  switch (field) {
    case SQL_COLUMN_NAME:
    case SQL_DESC_TYPE_NAME:
    case SQL_DESC_TABLE_NAME:
    case SQL_DESC_SCHEMA_NAME:
    case SQL_DESC_CATALOG_NAME:
    case SQL_DESC_LABEL:
    case SQL_DESC_BASE_COLUMN_NAME:
    case SQL_DESC_BASE_TABLE_NAME:
    case SQL_DESC_LITERAL_PREFIX:
    case SQL_DESC_LITERAL_SUFFIX:
    case SQL_DESC_LOCAL_TYPE_NAME:
    case SQL_DESC_NAME: return true;
    default: return false;
  }
}

// Descriptor fields whose value is a pointer into the client's memory.
constexpr bool isDescriptorPointerField(SQLSMALLINT field) noexcept {
  switch (field) {
    case SQL_DESC_ARRAY_STATUS_PTR:
    case SQL_DESC_BIND_OFFSET_PTR:
    case SQL_DESC_ROWS_PROCESSED_PTR:
    case SQL_DESC_OCTET_LENGTH_PTR:
    case SQL_DESC_INDICATOR_PTR:
    case SQL_DESC_DATA_PTR: return true;
    default: return false;
  }
}

}  // namespace tarnwell
