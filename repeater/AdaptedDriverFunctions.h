/*
 * Gives the driver one typed table of the adapted library's ODBC entry points, built from a single
 * list of (member, signature) pairs. The same list expands twice: once into the struct's pointer
 * members, and once into an array of named, untyped setters and getters. Loading code walks that
 * array to bind entries by name with dlsym. It also uses the array to tell the connection entries
 * from the rest, so it never needs to spell out each member's type. Adding a pair to the list adds
 * both the member and its array entry; the count check below must then be raised to match.
 */
#pragma once
// The adapted driver's entry points that a repeater connection and its statements call: one
// nullable pointer per ODBC function, with that function's signature. An entry is bound only to a
// function the loaded library defines itself; everything else stays null, so a missing entry point
// is seen as missing and never reaches a function of another library under the same name.
#include <cstddef>

#include "framework/Odbc.h"

namespace tarnwell {

// (member name, function whose signature it has). Declaration order, group by group: catalog
// ANSI and wide, connection, cursor, diagnostics, execution, handles, information, attributes and
// options, descriptors, wide attributes and descriptors, parameters and preparation, results,
// transactions.
// clang-format off
#define TARNWELL_ADAPTED_DRIVER_ENTRIES(X)       \
  X(SQLColumnPrivileges, SQLColumnPrivileges)    \
  X(SQLColumns, SQLColumns)                      \
  X(SQLForeignKeys, SQLForeignKeys)              \
  X(SQLPrimaryKeys, SQLPrimaryKeys)              \
  X(SQLProcedureColumns, SQLProcedureColumns)    \
  X(SQLProcedures, SQLProcedures)                \
  X(SQLSpecialColumns, SQLSpecialColumns)        \
  X(SQLStatistics, SQLStatistics)                \
  X(SQLTablePrivileges, SQLTablePrivileges)      \
  X(SQLTables, SQLTables)                        \
  X(SQLColumnPrivilegesW, SQLColumnPrivilegesW)  \
  X(SQLColumnsW, SQLColumnsW)                    \
  X(SQLForeignKeysW, SQLForeignKeysW)            \
  X(SQLPrimaryKeysW, SQLPrimaryKeysW)            \
  X(SQLProcedureColumnsW, SQLProcedureColumnsW)  \
  X(SQLProceduresW, SQLProceduresW)              \
  X(SQLSpecialColumnsW, SQLSpecialColumnsW)      \
  X(SQLStatisticsW, SQLStatisticsW)              \
  X(SQLTablePrivilegesW, SQLTablePrivilegesW)    \
  X(SQLTablesW, SQLTablesW)                      \
  X(SQLConnect, SQLConnect)                      \
  X(SQLDisconnect, SQLDisconnect)                \
  X(SQLDriverConnect, SQLDriverConnect)          \
  X(SQLConnectW, SQLConnectW)                    \
  X(SQLDriverConnectW, SQLDriverConnectW)        \
  X(SQLBulkOperations, SQLBulkOperations)        \
  X(SQLCloseCursor, SQLCloseCursor)              \
  X(SQLGetCursorName, SQLGetCursorName)          \
  X(SQLSetCursorName, SQLSetCursorName)          \
  X(SQLSetPos, SQLSetPos)                        \
  X(SQLGetCursorNameW, SQLGetCursorNameW)        \
  X(SQLSetCursorNameW, SQLSetCursorNameW)        \
  X(SQLError, SQLError)                          \
  X(SQLGetDiagField, SQLGetDiagField)            \
  X(SQLGetDiagRec, SQLGetDiagRec)                \
  X(SQLGetDiagFieldW, SQLGetDiagFieldW)          \
  X(SQLGetDiagRecW, SQLGetDiagRecW)              \
  X(SQLCancel, SQLCancel)                        \
  X(SQLExecDirect, SQLExecDirect)                \
  X(SQLExecute, SQLExecute)                      \
  X(SQLParamData, SQLParamData)                  \
  X(SQLPutData, SQLPutData)                      \
  X(SQLExecDirectW, SQLExecDirectW)              \
  X(SQLAllocConnect, SQLAllocConnect)            \
  X(SQLAllocEnv, SQLAllocEnv)                    \
  X(SQLAllocStmt, SQLAllocStmt)                  \
  X(SQLAllocHandle, SQLAllocHandle)              \
  X(SQLFreeConnect, SQLFreeConnect)              \
  X(SQLFreeEnv, SQLFreeEnv)                      \
  X(SQLFreeStmt, SQLFreeStmt)                    \
  X(SQLFreeHandle, SQLFreeHandle)                \
  X(SQLGetFunctions, SQLGetFunctions)            \
  X(SQLGetInfo, SQLGetInfo)                      \
  X(SQLGetTypeInfo, SQLGetTypeInfo)              \
  X(SQLGetInfoW, SQLGetInfoW)                    \
  X(SQLGetTypeInfoW, SQLGetTypeInfoW)            \
  X(SQLSetConnectAttr, SQLSetConnectAttr)        \
  X(SQLGetConnectAttr, SQLGetConnectAttr)        \
  X(SQLGetConnectOption, SQLGetConnectOption)    \
  X(SQLGetEnvAttr, SQLGetEnvAttr)                \
  X(SQLGetStmtAttr, SQLGetStmtAttr)              \
  X(SQLGetStmtOption, SQLGetStmtOption)          \
  X(SQLSetConnectOption, SQLSetConnectOption)    \
  X(SQLSetEnvAttr, SQLSetEnvAttr)                \
  X(SQLSetStmtAttr, SQLSetStmtAttr)              \
  X(SQLSetStmtOption, SQLSetStmtOption)          \
  X(SQLGetDescField, SQLGetDescField)            \
  X(SQLSetDescField, SQLSetDescField)            \
  X(SQLGetDescRec, SQLGetDescRec)                \
  X(SQLSetDescRec, SQLSetDescRec)                \
  X(SQLSetConnectAttrW, SQLSetConnectAttrW)      \
  X(SQLGetConnectAttrW, SQLGetConnectAttrW)      \
  X(SQLGetStmtAttrW, SQLGetStmtAttrW)            \
  X(SQLSetConnectOptionW, SQLSetConnectOptionW)  \
  X(SQLSetStmtAttrW, SQLSetStmtAttrW)            \
  X(SQLGetDescFieldW, SQLGetDescFieldW)          \
  X(SQLGetDescRecW, SQLGetDescRecW)              \
  X(SQLSetDescRecW, SQLSetDescRec)               \
  X(SQLBindParameter, SQLBindParameter)          \
  X(SQLNativeSql, SQLNativeSql)                  \
  X(SQLPrepare, SQLPrepare)                      \
  X(SQLParamOptions, SQLParamOptions)            \
  X(SQLDescribeParam, SQLDescribeParam)          \
  X(SQLNumParams, SQLNumParams)                  \
  X(SQLNativeSqlW, SQLNativeSqlW)                \
  X(SQLPrepareW, SQLPrepareW)                    \
  X(SQLBindCol, SQLBindCol)                      \
  X(SQLColAttribute, SQLColAttribute)            \
  X(SQLColAttributes, SQLColAttributes)          \
  X(SQLDescribeCol, SQLDescribeCol)              \
  X(SQLFetch, SQLFetch)                          \
  X(SQLMoreResults, SQLMoreResults)              \
  X(SQLExtendedFetch, SQLExtendedFetch)          \
  X(SQLFetchScroll, SQLFetchScroll)              \
  X(SQLGetData, SQLGetData)                      \
  X(SQLNumResultCols, SQLNumResultCols)          \
  X(SQLRowCount, SQLRowCount)                    \
  X(SQLColAttributeW, SQLColAttributeW)          \
  X(SQLColAttributesW, SQLColAttributesW)        \
  X(SQLDescribeColW, SQLDescribeColW)            \
  X(SQLEndTran, SQLEndTran)                      \
  X(SQLTransact, SQLTransact)
// clang-format on

struct AdaptedDriverFunctions {
// Each member takes the type of a pointer to the global function that its second argument names,
// so the ODBC header must declare that function at namespace scope. The member starts null, and
// stays null until a bind step finds the name defined in the loaded library. The #undef right
// after keeps the helper macro from leaking into files that include this header.
#define TARNWELL_ADAPTED_DRIVER_MEMBER(member, signature) decltype(&::signature) member = nullptr;
  // The members are laid out in the list's order, group by group.
  TARNWELL_ADAPTED_DRIVER_ENTRIES(TARNWELL_ADAPTED_DRIVER_MEMBER)
#undef TARNWELL_ADAPTED_DRIVER_MEMBER
};

// One entry of the table: its ODBC name and how to read and write it untyped.
struct AdaptedDriverEntry {
  // This is the member name stringized by #member, not the signature argument. It is the name
  // looked up with dlsym and compared with strcmp against kAdaptedDriverConnectEntries, so it must
  // match the exported ODBC symbol exactly.
  const char* name;
  // This stores an untyped address into the member by casting it to that member's own pointer
  // type. A null address leaves the member null. Casting an object pointer to a function pointer
  // is only conditionally supported in C++, and POSIX code that uses dlsym relies on it.
  void (*set)(AdaptedDriverFunctions& functions, void* address);
  // This returns the member as an untyped pointer, null while it is unbound. Callers can then test
  // or compare any entry without knowing its signature.
  const void* (*get)(const AdaptedDriverFunctions& functions);
};

// Both lambdas capture nothing, so they convert to plain function pointers and can sit in a
// constexpr array. The trailing comma lets the list expand straight into a brace initializer.
#define TARNWELL_ADAPTED_DRIVER_ENTRY(member, signature)                                                             \
  AdaptedDriverEntry{#member,                                                                                        \
                     [](AdaptedDriverFunctions& f, void* a) { f.member = reinterpret_cast<decltype(f.member)>(a); }, \
                     [](const AdaptedDriverFunctions& f) { return reinterpret_cast<const void*>(f.member); }},
// The array keeps the list's order. bindEntries walks all of it twice: first for the connection
// entries only, then for every other entry.
inline constexpr AdaptedDriverEntry kAdaptedDriverEntries[] = {
    TARNWELL_ADAPTED_DRIVER_ENTRIES(TARNWELL_ADAPTED_DRIVER_ENTRY)};
#undef TARNWELL_ADAPTED_DRIVER_ENTRY

// This is the number of expanded entries, taken from the array itself rather than counted by hand.
inline constexpr std::size_t kAdaptedDriverEntryCount = std::size(kAdaptedDriverEntries);
// This pins the list's length, so any added or dropped pair fails to compile until this number is
// changed with it.
static_assert(kAdaptedDriverEntryCount == 102);

// The entries that decide whether a library counts as a driver; bound before all the others.
inline constexpr const char* kAdaptedDriverConnectEntries[] = {"SQLConnect", "SQLDisconnect", "SQLDriverConnect",
                                                               "SQLConnectW", "SQLDriverConnectW"};

}  // namespace tarnwell
