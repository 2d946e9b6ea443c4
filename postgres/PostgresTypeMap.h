#pragma once
// How a PostgreSQL result column is described to ODBC, decided once per column of a result.
#include <cstdint>
#include <optional>

#include "framework/Odbc.h"

namespace tarnwell {

struct PostgresColumnType {
  SQLSMALLINT sqlType = SQL_VARCHAR;
  const char* typeName = "VARCHAR";
  SQLINTEGER columnSize = 0;
  std::optional<SQLSMALLINT> precision;
  std::optional<SQLSMALLINT> radix;
  SQLSMALLINT scale = 0;   // digits after the point of a numeric(p,s) column
  bool isUnsigned = true;  // SQL_DESC_UNSIGNED: false for the signed number types
};

struct PostgresTypeContext {
  bool odbc3 = true;              // the application asked for ODBC 3 behaviour (SQL_TYPE_* date codes)
  bool excelHost = false;         // Excel cannot take SQL_TYPE_TIME columns, it gets text
  bool unicodeTextTypes = false;  // report character columns with the wide SQL types
};

// True when the host application's name begins with "Excel" (exact case).
bool isExcelHost(const char* applicationName);

PostgresColumnType mapPostgresType(uint32_t oid, int32_t typmod, const PostgresTypeContext& context);

}  // namespace tarnwell
