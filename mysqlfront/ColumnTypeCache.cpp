/*
 * Holds column-type records in a list in the order they were added, with an index from the
 * upper-cased table name to iterators into that list and a separate case-sensitive map from table
 * to schema. Adding a record appends it to the list and indexes it. Clearing one table walks only
 * that table's iterators and erases their list nodes, and list iterators to other nodes stay valid
 * through this. Every change of content calls changed(), and each trace line is built only after
 * tracing() answers yes.
 */
#include "mysqlfront/ColumnTypeCache.h"

#include <algorithm>
#include <locale>

namespace tarnwell {
namespace {

// A byte of 0x80 or above sends the whole text through the locale instead of the ASCII fold.
[[nodiscard]] constexpr bool isAscii(char c) noexcept { return static_cast<unsigned char>(c) < 0x80; }
[[nodiscard]] bool isAsciiText(std::string_view text) noexcept {
  return std::all_of(text.begin(), text.end(), isAscii);
}
[[nodiscard]] constexpr char asciiUpper(char c) noexcept { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }

bool isTimeType(SQLSMALLINT type) noexcept {
  return type == SQL_TIME || type == SQL_TIMESTAMP || type == SQL_TYPE_TIME || type == SQL_TYPE_TIMESTAMP;
}

// An empty or "%" schema matches every record; otherwise "Sales" matches a record schema "SALES".
bool schemaMatches(const std::string& recordSchema, const std::string& schema) {
  return schema.empty() || schema == "%" || equalsInLocaleNoCase(recordSchema, schema);
}

}  // namespace

std::string upperInLocale(std::string_view text) {
  std::string upper(text);
  if (isAsciiText(upper)) {
    for (char& c : upper) c = asciiUpper(c);
  } else {
    // A default-constructed locale is a copy of the global one; each byte is folded on its own.
    const std::locale locale;
    for (char& c : upper) c = std::toupper(c, locale);
  }
  return upper;
}

bool equalsInLocaleNoCase(std::string_view a, std::string_view b) {
  // Both folds keep the length, so texts of different sizes can never compare equal.
  if (a.size() != b.size()) return false;
  if (!isAsciiText(a) || !isAsciiText(b)) return upperInLocale(a) == upperInLocale(b);
  return std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return asciiUpper(x) == asciiUpper(y); });
}

std::string describeColumnTypeRecord(const ColumnTypeRecord& record) {
  return record.schema + "." + record.table + "." + record.column + ": " + std::to_string(record.type);
}

void ColumnTypeCache::trace(const std::string& line) const {
  if (trace_) trace_(line);
}

void ColumnTypeCache::setTableSchema(const std::string& table, const std::string& schema) {
  tableSchemas_[table] = schema;
  changed();
}

std::string ColumnTypeCache::getTableSchema(const std::string& table) const {
  const auto found = tableSchemas_.find(table);
  return found == tableSchemas_.end() ? std::string() : found->second;
}

void ColumnTypeCache::clearTimeColumns() {
  const bool traced = tracing();
  if (traced) trace("// clear all time columns");
  // The version moves even when nothing is held; the index is dropped before the list nodes its
  // iterators point to.
  changed();
  byTable_.clear();
  while (!records_.empty()) {
    if (traced) trace("// --> delete:  " + describeColumnTypeRecord(records_.front()));
    records_.pop_front();
  }
}

void ColumnTypeCache::clear() {
  // An empty cache returns at once, so its version stays the same.
  if (records_.empty() && tableSchemas_.empty()) return;
  clearTimeColumns();
  tableSchemas_.clear();
  changed();
}

void ColumnTypeCache::clearColumnTypes(const std::string& schema, const std::string& table) {
  const bool traced = tracing();
  if (traced) trace("// clear column types for table: " + schema + "." + table);
  // The index key is upper-cased, so "orders" finds records added as "ORDERS".
  const auto found = byTable_.find(upperInLocale(table));
  if (found == byTable_.end()) return;
  changed();
  TableRecords& kept = found->second;
  // Kept records close up in place, in their order.
  auto end = kept.begin();
  for (const Records::iterator record : kept) {
    if (schemaMatches(record->schema, schema)) {
      if (traced) trace("// --> delete:  " + describeColumnTypeRecord(*record));
      records_.erase(record);
    } else {
      *end++ = record;
    }
  }
  kept.erase(end, kept.end());
  // An empty entry is removed, so a later lookup for the table fails at the find.
  if (kept.empty()) byTable_.erase(found);
}

void ColumnTypeCache::addColumnType(const std::string& schema, const std::string& table, const std::string& column,
                                    SQLSMALLINT type) {
  ColumnTypeRecord record{schema, table, column, type};
  if (tracing()) trace("// add column type: " + describeColumnTypeRecord(record));
  records_.push_back(std::move(record));
  // std::prev(end) is the node just pushed; later pushes and erasures of other nodes leave this
  // iterator valid.
  byTable_[upperInLocale(table)].push_back(std::prev(records_.end()));
  changed();
}

std::vector<const ColumnTypeRecord*> ColumnTypeCache::getColumnsForTable(const std::string& schema,
                                                                         const std::string& table, bool includeTime,
                                                                         bool includeClob) const {
  const bool traced = tracing();
  if (traced) {
    trace("// get columns for table: " + schema + "." + table + " include time: " + (includeTime ? "1" : "0") +
          " include clob: " + (includeClob ? "1" : "0"));
  }
  std::vector<const ColumnTypeRecord*> selected;
  // With neither kind asked for, no lookup is made, but the trace line above is still written.
  if (!includeTime && !includeClob) return selected;
  const auto found = byTable_.find(upperInLocale(table));
  if (found == byTable_.end()) return selected;
  for (const Records::iterator record : found->second) {
    if (!schemaMatches(record->schema, schema)) continue;
    const bool wanted = (includeTime && isTimeType(record->type)) || (includeClob && record->type == SQL_LONGVARCHAR);
    if (!wanted) continue;
    if (traced) trace("// --> " + describeColumnTypeRecord(*record));
    // The pointer is to the record inside its list node.
    selected.push_back(&*record);
  }
  return selected;
}

}  // namespace tarnwell
