#pragma once
// The column sets of the result sets the driver builds itself: the ten catalog functions and
// SQLGetTypeInfo. The tables are the ODBC 3 definitions; an application that declared ODBC 2
// behaviour sees the ODBC 2 names and not the columns ODBC 3 added.
#include <span>
#include <string_view>
#include <vector>

#include "framework/Odbc.h"

namespace tarnwell {

struct ResultColumn {
  std::string_view name;       // ODBC 3 name
  std::string_view odbc2Name;  // empty: the same in ODBC 2
  SQLSMALLINT type;
  SQLSMALLINT nullable;
  bool odbc3Only = false;
};

// One column as it goes into the IRD.
struct ColumnDescription {
  std::string_view name;
  SQLSMALLINT type;
  SQLSMALLINT nullable;
  SQLSMALLINT isUnsigned;
};

enum class CatalogResult {
  ColumnPrivileges,
  Columns,
  ForeignKeys,
  PrimaryKeys,
  ProcedureColumns,
  Procedures,
  SpecialColumns,
  Statistics,
  TablePrivileges,
  Tables,
};

namespace catalog_columns {

inline constexpr SQLSMALLINT V = SQL_VARCHAR;
inline constexpr SQLSMALLINT S = SQL_SMALLINT;
inline constexpr SQLSMALLINT I = SQL_INTEGER;
inline constexpr SQLSMALLINT Y = SQL_NULLABLE;
inline constexpr SQLSMALLINT N = SQL_NO_NULLS;

inline constexpr ResultColumn columnPrivileges[] = {
    {"TABLE_CAT", "TABLE_QUALIFIER", V, Y},
    {"TABLE_SCHEM", "TABLE_OWNER", V, Y},
    {"TABLE_NAME", "", V, N},
    {"COLUMN_NAME", "", V, N},
    {"GRANTOR", "", V, Y},
    {"GRANTEE", "", V, N},
    {"PRIVILEGE", "", V, N},
    {"IS_GRANTABLE", "", V, Y},
};

inline constexpr ResultColumn columns[] = {
    {"TABLE_CAT", "TABLE_QUALIFIER", V, Y},
    {"TABLE_SCHEM", "TABLE_OWNER", V, Y},
    {"TABLE_NAME", "", V, N},
    {"COLUMN_NAME", "", V, N},
    {"DATA_TYPE", "", S, N},
    {"TYPE_NAME", "", V, N},
    {"COLUMN_SIZE", "PRECISION", I, Y},
    {"BUFFER_LENGTH", "LENGTH", I, Y},
    {"DECIMAL_DIGITS", "SCALE", S, Y},
    {"NUM_PREC_RADIX", "RADIX", S, Y},
    {"NULLABLE", "", S, Y},
    {"REMARKS", "", V, Y},
    {"COLUMN_DEF", "", V, Y, true},
    {"SQL_DATA_TYPE", "", S, N, true},
    {"SQL_DATETIME_SUB", "", S, Y, true},
    {"CHAR_OCTET_LENGTH", "", I, Y, true},
    {"ORDINAL_POSITION", "", I, N, true},
    {"IS_NULLABLE", "", V, Y, true},
};

inline constexpr ResultColumn foreignKeys[] = {
    {"PKTABLE_CAT", "PKTABLE_QUALIFIER", V, Y},
    {"PKTABLE_SCHEM", "PKTABLE_OWNER", V, Y},
    {"PKTABLE_NAME", "", V, N},
    {"PKCOLUMN_NAME", "", V, N},
    {"FKTABLE_CAT", "FKTABLE_QUALIFIER", V, Y},
    {"FKTABLE_SCHEM", "FKTABLE_OWNER", V, Y},
    {"FKTABLE_NAME", "", V, N},
    {"FKCOLUMN_NAME", "", V, N},
    {"KEY_SEQ", "", S, N},
    {"UPDATE_RULE", "", S, Y},
    {"DELETE_RULE", "", S, Y},
    {"FK_NAME", "", V, Y},
    {"PK_NAME", "", V, Y},
    {"DEFERRABILITY", "", S, Y, true},
};

inline constexpr ResultColumn primaryKeys[] = {
    {"TABLE_CAT", "TABLE_QUALIFIER", V, Y},
    {"TABLE_SCHEM", "TABLE_OWNER", V, Y},
    {"TABLE_NAME", "", V, N},
    {"COLUMN_NAME", "", V, N},
    {"KEY_SEQ", "", S, N},
    {"PK_NAME", "", V, Y},
};

inline constexpr ResultColumn procedureColumns[] = {
    {"PROCEDURE_CAT", "PROCEDURE_QUALIFIER", V, Y},
    {"PROCEDURE_SCHEM", "PROCEDURE_OWNER", V, Y},
    {"PROCEDURE_NAME", "", V, N},
    {"COLUMN_NAME", "", V, N},
    {"COLUMN_TYPE", "", S, N},
    {"DATA_TYPE", "", S, N},
    {"TYPE_NAME", "", V, N},
    {"COLUMN_SIZE", "PRECISION", I, Y},
    {"BUFFER_LENGTH", "LENGTH", I, Y},
    {"DECIMAL_DIGITS", "SCALE", S, Y},
    {"NUM_PREC_RADIX", "RADIX", S, Y},
    {"NULLABLE", "", S, N},
    {"REMARKS", "", V, Y},
    {"COLUMN_DEF", "", V, Y, true},
    {"SQL_DATA_TYPE", "", S, N, true},
    {"SQL_DATETIME_SUB", "", S, Y, true},
    {"CHAR_OCTET_LENGTH", "", I, Y, true},
    {"ORDINAL_POSITION", "", I, N, true},
    {"IS_NULLABLE", "", V, Y, true},
};

inline constexpr ResultColumn procedures[] = {
    {"PROCEDURE_CAT", "PROCEDURE_QUALIFIER", V, Y},
    {"PROCEDURE_SCHEM", "PROCEDURE_OWNER", V, Y},
    {"PROCEDURE_NAME", "", V, N},
    {"NUM_INPUT_PARAMS", "", S, Y},
    {"NUM_OUTPUT_PARAMS", "", S, Y},
    {"NUM_RESULT_SETS", "", S, Y},
    {"REMARKS", "", V, Y},
    {"PROCEDURE_TYPE", "", S, Y},
};

inline constexpr ResultColumn specialColumns[] = {
    {"SCOPE", "", S, Y},
    {"COLUMN_NAME", "", V, N},
    {"DATA_TYPE", "", S, N},
    {"TYPE_NAME", "", V, N},
    {"COLUMN_SIZE", "PRECISION", I, Y},
    {"BUFFER_LENGTH", "LENGTH", I, Y},
    {"DECIMAL_DIGITS", "SCALE", S, Y},
    {"PSEUDO_COLUMN", "", S, Y},
};

inline constexpr ResultColumn statistics[] = {
    {"TABLE_CAT", "TABLE_QUALIFIER", V, Y},
    {"TABLE_SCHEM", "TABLE_OWNER", V, Y},
    {"TABLE_NAME", "", V, N},
    {"NON_UNIQUE", "", S, Y},
    {"INDEX_QUALIFIER", "", V, Y},
    {"INDEX_NAME", "", V, Y},
    {"TYPE", "", S, N},
    {"ORDINAL_POSITION", "SEQ_IN_INDEX", S, Y},
    {"COLUMN_NAME", "", V, Y},
    {"ASC_OR_DESC", "COLLATION", V, Y},
    {"CARDINALITY", "", I, Y},
    {"PAGES", "", I, Y},
    {"FILTER_CONDITION", "", V, Y},
};

inline constexpr ResultColumn tablePrivileges[] = {
    {"TABLE_CAT", "TABLE_QUALIFIER", V, Y},
    {"TABLE_SCHEM", "TABLE_OWNER", V, Y},
    {"TABLE_NAME", "", V, N},
    {"GRANTOR", "", V, Y},
    {"GRANTEE", "", V, N},
    {"PRIVILEGE", "", V, N},
    {"IS_GRANTABLE", "", V, Y},
};

// TABLE_NAME is nullable here: a table-type or catalog enumeration has no table name.
inline constexpr ResultColumn tables[] = {
    {"TABLE_CAT", "TABLE_QUALIFIER", V, Y},
    {"TABLE_SCHEM", "TABLE_OWNER", V, Y},
    {"TABLE_NAME", "", V, Y},
    {"TABLE_TYPE", "", V, Y},
    {"REMARKS", "", V, Y},
};

}  // namespace catalog_columns

// The full (ODBC 3) column table of a catalog result.
[[nodiscard]] std::span<const ResultColumn> catalogColumns(CatalogResult result) noexcept;

// ODBC 2 names and no ODBC 3 columns only for an application that declared ODBC 2; ODBC 3.80
// and anything later are ODBC 3 applications.
[[nodiscard]] constexpr bool isOdbc2Application(SQLINTEGER odbcVersion) noexcept { return odbcVersion == SQL_OV_ODBC2; }

// The IRD columns of a catalog result for an application of `odbcVersion`. Every catalog
// column is described as unsigned, the numeric ones included.
[[nodiscard]] std::vector<ColumnDescription> describeCatalogResult(CatalogResult result, SQLINTEGER odbcVersion);

// The 19 columns of SQLGetTypeInfo, the same for every ODBC version.
inline constexpr ColumnDescription typeInfoColumns[] = {
    {"TYPE_NAME", SQL_VARCHAR, SQL_NO_NULLS, SQL_TRUE},
    {"DATA_TYPE", SQL_SMALLINT, SQL_NO_NULLS, SQL_FALSE},
    {"COLUMN_SIZE", SQL_INTEGER, SQL_NULLABLE, SQL_FALSE},
    {"LITERAL_PREFIX", SQL_VARCHAR, SQL_NULLABLE, SQL_TRUE},
    {"LITERAL_SUFFIX", SQL_VARCHAR, SQL_NULLABLE, SQL_TRUE},
    {"CREATE_PARAMS", SQL_VARCHAR, SQL_NULLABLE, SQL_TRUE},
    {"NULLABLE", SQL_SMALLINT, SQL_NO_NULLS, SQL_FALSE},
    {"CASE_SENSITIVE", SQL_SMALLINT, SQL_NO_NULLS, SQL_FALSE},
    {"SEARCHABLE", SQL_SMALLINT, SQL_NO_NULLS, SQL_FALSE},
    {"UNSIGNED_ATTRIBUTE", SQL_SMALLINT, SQL_NULLABLE, SQL_FALSE},
    {"FIXED_PREC_SCALE", SQL_SMALLINT, SQL_NO_NULLS, SQL_FALSE},
    {"AUTO_UNIQUE_VALUE", SQL_SMALLINT, SQL_NULLABLE, SQL_FALSE},
    {"LOCAL_TYPE_NAME", SQL_VARCHAR, SQL_NULLABLE, SQL_TRUE},
    {"MINIMUM_SCALE", SQL_SMALLINT, SQL_NULLABLE, SQL_FALSE},
    {"MAXIMUM_SCALE", SQL_SMALLINT, SQL_NULLABLE, SQL_FALSE},
    {"SQL_DATA_TYPE", SQL_SMALLINT, SQL_NO_NULLS, SQL_FALSE},
    {"SQL_DATETIME_SUB", SQL_SMALLINT, SQL_NULLABLE, SQL_FALSE},
    {"NUM_PREC_RADIX", SQL_INTEGER, SQL_NULLABLE, SQL_FALSE},
    {"INTERVAL_PRECISION", SQL_SMALLINT, SQL_NULLABLE, SQL_FALSE},
};

// Column 2 of the type-information result: the rows of SQL_ALL_TYPES are ordered by it.
inline constexpr SQLSMALLINT kTypeInfoDataTypeColumn = 2;

}  // namespace tarnwell
