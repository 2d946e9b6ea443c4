#include "mysqlfront/MySQLEmulationText.h"

#include <algorithm>

#include "framework/TextUtil.h"
#include "mysqlfront/ColumnTypeCache.h"

namespace tarnwell {

std::string db2LuwIdentityQuery(std::string_view escapedTable) {
  return "SELECT COLNAME FROM SYSCAT.COLUMNS WHERE IDENTITY='Y' AND TABNAME='" + std::string(escapedTable) + "'";
}

std::string db2ForIIdentityQuery(std::string_view escapedTable) {
  return "SELECT COLUMN_NAME FROM QSYS2.SYSCOLUMNS WHERE IDENTITY_GENERATION IS NOT NULL AND TABLE_NAME = '" +
         std::string(escapedTable) + "'";
}

std::string postgresIdentityQuery(std::string_view escapedTable) {
  return "SELECT a.attname, a.attidentity FROM pg_class c JOIN pg_attribute a ON a.attrelid = c.oid JOIN pg_type t "
         "ON a.atttypid = t.oid LEFT JOIN pg_catalog.pg_constraint r ON c.oid = r.conrelid AND r.conname = "
         "a.attname WHERE c.relname = '" +
         std::string(escapedTable) + "' AND a.attnum > 0";
}

std::string unquoteDefault(const std::string& columnDefault) {
  if (columnDefault.empty() || columnDefault[0] != '\'') return columnDefault;
  const std::size_t close = columnDefault.find('\'', 1);
  return columnDefault.substr(1, close == std::string::npos ? std::string::npos : close - 1);
}

bool isSequenceDefault(const std::string& columnDefault) {
  return columnDefault.size() > 7 && columnDefault.find("nextval(") != std::string::npos;
}

std::string describeExtra(const std::string& column, const std::string& columnDefault,
                          const std::vector<std::string>& identityColumns, bool postgres) {
  if (std::find(identityColumns.begin(), identityColumns.end(), column) != identityColumns.end()) {
    return std::string(kAutoIncrement);
  }
  if (postgres && upperInLocale(columnDefault).starts_with("NEXTVAL(")) return std::string(kAutoIncrement);
  return {};
}

}  // namespace tarnwell
