#include "mysqlfront/ColumnTypeCache.h"

#include <locale>

namespace tarnwell {

std::string upperInLocale(const std::string& text) {
  const std::locale locale;
  std::string upper = text;
  for (char& c : upper) c = std::toupper(c, locale);
  return upper;
}

bool equalsInLocaleNoCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() && upperInLocale(a) == upperInLocale(b);
}

namespace {

bool isTimeType(SQLSMALLINT type) noexcept {
  return type == SQL_TIME || type == SQL_TIMESTAMP || type == SQL_TYPE_TIME || type == SQL_TYPE_TIMESTAMP;
}

}  // namespace

std::string describeColumnTypeRecord(const ColumnTypeRecord& record) {
  return record.schema + "." + record.table + "." + record.column + ": " + std::to_string(record.type);
}

void ColumnTypeCache::trace(const std::string& line) const {
  if (trace_) trace_(line);
}

bool ColumnTypeCache::matches(const ColumnTypeRecord& record, const std::string& schema,
                              const std::string& table) const {
  if (!equalsInLocaleNoCase(record.table, table)) return false;
  return schema.empty() || schema == "%" || equalsInLocaleNoCase(record.schema, schema);
}

void ColumnTypeCache::setTableSchema(const std::string& table, const std::string& schema) {
  tableSchemas_[table] = schema;
}

std::string ColumnTypeCache::getTableSchema(const std::string& table) const {
  const auto found = tableSchemas_.find(table);
  return found == tableSchemas_.end() ? std::string() : found->second;
}

void ColumnTypeCache::clearTimeColumns() {
  trace("// clear all time columns");
  while (!records_.empty()) {
    trace("// --> delete:  " + describeColumnTypeRecord(records_.front()));
    records_.pop_front();
  }
}

void ColumnTypeCache::clear() {
  if (records_.empty() && tableSchemas_.empty()) return;
  clearTimeColumns();
  tableSchemas_.clear();
}

void ColumnTypeCache::clearColumnTypes(const std::string& schema, const std::string& table) {
  trace("// clear column types for table: " + schema + "." + table);
  for (auto it = records_.begin(); it != records_.end();) {
    if (matches(*it, schema, table)) {
      trace("// --> delete:  " + describeColumnTypeRecord(*it));
      it = records_.erase(it);
    } else {
      ++it;
    }
  }
}

void ColumnTypeCache::addColumnType(const std::string& schema, const std::string& table, const std::string& column,
                                    SQLSMALLINT type) {
  ColumnTypeRecord record{schema, table, column, type};
  trace("// add column type: " + describeColumnTypeRecord(record));
  records_.push_back(std::move(record));
}

std::vector<const ColumnTypeRecord*> ColumnTypeCache::getColumnsForTable(const std::string& schema,
                                                                         const std::string& table, bool includeTime,
                                                                         bool includeClob) const {
  trace("// get columns for table: " + schema + "." + table + " include time: " + (includeTime ? "1" : "0") +
        " include clob: " + (includeClob ? "1" : "0"));
  std::vector<const ColumnTypeRecord*> selected;
  for (const auto& record : records_) {
    if (!matches(record, schema, table)) continue;
    const bool wanted = (includeTime && isTimeType(record.type)) || (includeClob && record.type == SQL_LONGVARCHAR);
    if (!wanted) continue;
    trace("// --> " + describeColumnTypeRecord(record));
    selected.push_back(&record);
  }
  return selected;
}

}  // namespace tarnwell
