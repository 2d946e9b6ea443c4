#pragma once
// Texts that the call trace writes for ODBC arguments and results: enumerations by their macro
// names, bit masks as names joined by " | ", lengths by their special names. Each formatter
// returns a new string and writes nothing itself.
#include <cstddef>
#include <cstdint>
#include <string>

#include "framework/Odbc.h"
#include "framework/trace/TraceValueName.h"

namespace tarnwell {

// Scalar texts.
[[nodiscard]] std::string lengthText(std::int32_t length);
[[nodiscard]] std::string attributeLengthText(std::int32_t length);
[[nodiscard]] std::string lengthIndicatorText(const SQLLEN* indicator);
// The same for a pointer handed over by SQLBindParameter or SQLBindCol, which need not point at
// anything yet: with a bind offset set later, it is relative. Memory that cannot be read gives
// "unreadable" instead of a fault.
[[nodiscard]] std::string boundLengthIndicatorText(const SQLLEN* indicator);
// 16 upper-case hexadecimal digits without a prefix: how the call trace shows every address.
[[nodiscard]] std::string addressText(std::uintptr_t value);
[[nodiscard]] std::string addressText(const void* pointer);
// The same with "0x" in front, for attribute values that are pointers.
[[nodiscard]] std::string pointerText(std::uintptr_t value);
[[nodiscard]] std::string pointerText(const void* pointer);
// Bytes as lower-case hexadecimal pairs, each followed by a blank: how a trace line dumps a buffer.
[[nodiscard]] std::string byteDumpText(const unsigned char* bytes, std::size_t count);
[[nodiscard]] std::string quotedText(const char* text);
[[nodiscard]] std::string quotedWideText(const SQLWCHAR* text);
[[nodiscard]] std::string intPointerText(const void* pointer);
[[nodiscard]] std::string smallIntPointerText(const SQLSMALLINT* pointer);

// Name formatters; the parameter width is the width the value is narrowed to before lookup.
[[nodiscard]] std::string handleTypeName(SQLSMALLINT handleType);
[[nodiscard]] std::string returnCodeName(SQLSMALLINT returnCode);
[[nodiscard]] std::string cTypeName(SQLSMALLINT cType);
[[nodiscard]] std::string sqlTypeName(SQLSMALLINT sqlType);
[[nodiscard]] std::string sqlTypeOrAllName(SQLSMALLINT sqlType);
[[nodiscard]] std::string completionTypeName(SQLSMALLINT completionType);
[[nodiscard]] std::string driverCompletionName(SQLUSMALLINT driverCompletion);
[[nodiscard]] std::string envAttributeName(SQLINTEGER attribute);
[[nodiscard]] std::string descriptorFieldName(SQLSMALLINT field);
[[nodiscard]] std::string diagIdentifierName(SQLSMALLINT identifier);
[[nodiscard]] std::string fetchOrientationName(SQLSMALLINT orientation);
[[nodiscard]] std::string freeStmtOptionName(SQLUSMALLINT option);
[[nodiscard]] std::string bulkOperationName(SQLSMALLINT operation);
[[nodiscard]] std::string lockTypeName(SQLSMALLINT lockType);
[[nodiscard]] std::string setPosOperationName(SQLSMALLINT operation);
[[nodiscard]] std::string nullableName(SQLSMALLINT nullable);
[[nodiscard]] std::string parameterTypeName(SQLSMALLINT parameterType);
[[nodiscard]] std::string identifierTypeName(SQLSMALLINT identifierType);
[[nodiscard]] std::string scopeName(SQLSMALLINT scope);
[[nodiscard]] std::string accuracyName(SQLSMALLINT accuracy);
[[nodiscard]] std::string indexUniquenessName(SQLSMALLINT uniqueness);

// Value names that attributes, fields and information values share: SQL_TRUE/SQL_FALSE, and the
// isolation levels as flags.
inline constexpr TraceValueName kTraceTrueFalse[] = {{SQL_TRUE, "SQL_TRUE"}, {SQL_FALSE, "SQL_FALSE"}};
inline constexpr TraceValueName kTraceTxnIsolation[] = {
    {SQL_TXN_READ_UNCOMMITTED, "SQL_TXN_READ_UNCOMMITTED"},
    {SQL_TXN_READ_COMMITTED, "SQL_TXN_READ_COMMITTED"},
    {SQL_TXN_REPEATABLE_READ, "SQL_TXN_REPEATABLE_READ"},
    {SQL_TXN_SERIALIZABLE, "SQL_TXN_SERIALIZABLE"},
};
[[nodiscard]] TraceNameTable txnIsolationNames();

// Quoted and unquoted texts of a value handed over as a pointer; a null pointer shows as NULL.
[[nodiscard]] std::string plainText(const void* text);
// A UTF-16 text as the trace shows it: converted to UTF-8, unquoted.
[[nodiscard]] std::string plainWideText(const void* text);

// Value formatters. The "value" forms take the value as the set functions pass it; the
// "output" forms take the client's output pointer after a get function. A null text or
// output pointer shows as NULL.
[[nodiscard]] std::string envAttributeValueText(SQLINTEGER attribute, SQLPOINTER value);
[[nodiscard]] std::string envAttributeOutputText(SQLINTEGER attribute, const void* output);
[[nodiscard]] std::string descriptorFieldValueText(SQLSMALLINT field, SQLPOINTER value);
[[nodiscard]] std::string descriptorFieldOutputText(SQLSMALLINT field, const void* output);
[[nodiscard]] std::string descriptorFieldValueTextW(SQLSMALLINT field, SQLPOINTER value);
[[nodiscard]] std::string descriptorFieldOutputTextW(SQLSMALLINT field, const void* output);
[[nodiscard]] std::string diagInfoText(SQLSMALLINT identifier, const void* info);

}  // namespace tarnwell
