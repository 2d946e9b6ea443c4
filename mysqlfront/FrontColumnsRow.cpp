#include "mysqlfront/FrontColumnsRow.h"

#include "mysqlfront/ColumnTypeCache.h"

namespace tarnwell {
namespace {

std::string textOf(const OptText& value) { return value ? *value : std::string("NULL"); }
template <typename T>
std::string numberOf(const std::optional<T>& value) {
  return std::to_string(value ? static_cast<long long>(*value) : -999LL);
}

}  // namespace

std::optional<SQLSMALLINT> FrontColumnsRow::cachedType() const {
  if (dataType == SQL_TIME || dataType == SQL_TIMESTAMP || dataType == SQL_TYPE_TIME ||
      dataType == SQL_TYPE_TIMESTAMP) {
    return dataType;
  }
  if (upperInLocale(typeName) == "CLOB") return SQL_LONGVARCHAR;
  return std::nullopt;
}

void FrontColumnsRow::applyPostgresCorrections(bool odbc3) {
  const std::string type = upperInLocale(typeName);
  if (type == "TIMETZ") {
    // Times with a zone arrive as text longer than a plain time.
    columnSize = 255;
    bufferLength = 255;
    dataType = odbc3 ? SQL_TYPE_TIME : SQL_TIME;
  } else if (type == "TIMESTAMPTZ") {
    columnSize = 21;
    bufferLength = 255;
    dataType = odbc3 ? SQL_TYPE_TIMESTAMP : SQL_TIMESTAMP;
  } else if (type == "TEXT") {
    // A MySQL client treats a long varchar as a large object; text columns are searched and
    // sorted like any varchar.
    dataType = SQL_VARCHAR;
  } else if (type == "VARBIT") {
    columnSize = columnSize.value_or(0) + 4;
    bufferLength = bufferLength.value_or(0) + 4;
  }
  // A type declared without a length (varchar, bpchar, bit) has no type modifier, and the size
  // computed from it comes out negative; such a column holds up to PostgreSQL's largest value.
  constexpr SQLINTEGER kUnboundedSize = 1073741824;
  if (columnSize && *columnSize < 0) columnSize = kUnboundedSize;
  if (bufferLength && *bufferLength < 0 && (type == "VARCHAR" || type == "BPCHAR")) bufferLength = kUnboundedSize;
}

std::string FrontColumnsRow::traceLine() const {
  std::string line = "// | ";
  const std::string values[] = {
      textOf(catalog),
      textOf(schema),
      tableName,
      columnName,
      std::to_string(dataType),
      typeName,
      numberOf(columnSize),
      numberOf(bufferLength),
      numberOf(decimalDigits),
      numberOf(radix),
      std::to_string(nullable),
      textOf(remarks),
      textOf(columnDefault),
      std::to_string(sqlDataType),
      numberOf(datetimeSubcode),
      numberOf(charOctetLength),
      std::to_string(ordinalPosition),
      textOf(isNullable),
  };
  for (std::size_t i = 0; i < std::size(values); ++i) {
    if (i > 0) line += " | ";
    line += values[i];
  }
  return line;
}

}  // namespace tarnwell
