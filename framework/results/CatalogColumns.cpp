/*
 * Picks the column table of each catalog result and turns it into the IRD descriptions an
 * application sees. An application that declared ODBC 2 gets the ODBC 2 names and none of the
 * columns ODBC 3 added.
 */
#include "framework/results/CatalogColumns.h"

namespace tarnwell {

// A value outside the enumeration falls through to an empty span, which describes no columns.
std::span<const ResultColumn> catalogColumns(CatalogResult result) noexcept {
  switch (result) {
    case CatalogResult::ColumnPrivileges: return catalog_columns::columnPrivileges;
    case CatalogResult::Columns: return catalog_columns::columns;
    case CatalogResult::ForeignKeys: return catalog_columns::foreignKeys;
    case CatalogResult::PrimaryKeys: return catalog_columns::primaryKeys;
    case CatalogResult::ProcedureColumns: return catalog_columns::procedureColumns;
    case CatalogResult::Procedures: return catalog_columns::procedures;
    case CatalogResult::SpecialColumns: return catalog_columns::specialColumns;
    case CatalogResult::Statistics: return catalog_columns::statistics;
    case CatalogResult::TablePrivileges: return catalog_columns::tablePrivileges;
    case CatalogResult::Tables: return catalog_columns::tables;
  }
  return {};
}

std::vector<ColumnDescription> describeCatalogResult(CatalogResult result, SQLINTEGER odbcVersion) {
  const bool odbc2 = isOdbc2Application(odbcVersion);
  std::vector<ColumnDescription> described;
  for (const ResultColumn& column : catalogColumns(result)) {
    if (odbc2 && column.odbc3Only) continue;
    // For ODBC 2, COLUMN_SIZE becomes PRECISION; TABLE_NAME has no ODBC 2 name and keeps its own.
    const std::string_view name = odbc2 && !column.odbc2Name.empty() ? column.odbc2Name : column.name;
    // Numeric columns such as DATA_TYPE hold negative codes (-1 for SQL_LONGVARCHAR), so they
    // must be described as signed or clients refuse the value as out of range.
    const SQLSMALLINT isUnsigned = column.type == SQL_VARCHAR ? SQL_TRUE : SQL_FALSE;
    // Descriptions keep the table's order with skipped columns closing up: the Columns result's 18
    // entries give 12 for ODBC 2.
    described.push_back({name, column.type, column.nullable, isUnsigned});
  }
  return described;
}

}  // namespace tarnwell
