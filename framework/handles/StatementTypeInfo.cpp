// SQLGetTypeInfo: the base describes the result and asks the back end's addTypeInfo for the rows of
// each SQL type; a back end that knows its server's types answers for the types it has.
#include <algorithm>
#include <charconv>
#include <optional>
#include <string>
#include <vector>

#include "framework/handles/BuiltResult.h"
#include "framework/results/CatalogColumns.h"
#include "framework/results/MemoryRecordset.h"
#include "framework/handles/Statement.h"

namespace tarnwell {
namespace {

struct TypeSlot {
  SQLSMALLINT dataType;
  SQLSMALLINT alternateType;  // the ODBC 2 code of the same date or time type; 0 for none
};

// In slot order: SQL_ALL_TYPES asks the back end for the types in this order.
constexpr TypeSlot kTypeSlots[] = {
    {SQL_CHAR, 0},
    {SQL_VARCHAR, 0},
    {SQL_LONGVARCHAR, 0},
    {SQL_WCHAR, 0},
    {SQL_WVARCHAR, 0},
    {SQL_WLONGVARCHAR, 0},
    {SQL_DECIMAL, 0},
    {SQL_NUMERIC, 0},
    {SQL_SMALLINT, 0},
    {SQL_INTEGER, 0},
    {SQL_REAL, 0},
    {SQL_FLOAT, 0},
    {SQL_DOUBLE, 0},
    {SQL_BIT, 0},
    {SQL_TINYINT, 0},
    {SQL_BIGINT, 0},
    {SQL_BINARY, 0},
    {SQL_VARBINARY, 0},
    {SQL_LONGVARBINARY, 0},
    {SQL_TYPE_DATE, SQL_DATE},
    {SQL_TYPE_TIME, SQL_TIME},
    {SQL_TYPE_TIMESTAMP, SQL_TIMESTAMP},
    {SQL_INTERVAL_MONTH, 0},
    {SQL_INTERVAL_YEAR, 0},
    {SQL_INTERVAL_YEAR_TO_MONTH, 0},
    {SQL_INTERVAL_DAY, 0},
    {SQL_INTERVAL_HOUR, 0},
    {SQL_INTERVAL_MINUTE, 0},
    {SQL_INTERVAL_SECOND, 0},
    {SQL_INTERVAL_DAY_TO_HOUR, 0},
    {SQL_INTERVAL_DAY_TO_MINUTE, 0},
    {SQL_INTERVAL_DAY_TO_SECOND, 0},
    {SQL_INTERVAL_HOUR_TO_MINUTE, 0},
    {SQL_INTERVAL_HOUR_TO_SECOND, 0},
    {SQL_INTERVAL_MINUTE_TO_SECOND, 0},
    {SQL_GUID, 0},
};
static_assert(std::size(kTypeSlots) == 36);

const TypeSlot* slotFor(SQLSMALLINT dataType) noexcept {
  for (const TypeSlot& entry : kTypeSlots) {
    if (entry.dataType == dataType || (entry.alternateType != 0 && entry.alternateType == dataType)) return &entry;
  }
  return nullptr;
}

SQLSMALLINT dataTypeOf(const MemoryRecordset::Row& row) noexcept {
  if (row.size() <= kTypeInfoDataTypeColumn || !row[kTypeInfoDataTypeColumn].present) return 0;
  const std::string& text = row[kTypeInfoDataTypeColumn].text;
  SQLSMALLINT value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

// ODBC lists the rows of SQL_ALL_TYPES by DATA_TYPE, the rows of one type in the order the back
// end gave them (its closest mapping first). The slot order is not that order (the
// character types come first, interval month before interval year), so the rows are put in order
// and numbered again.
void orderByDataType(MemoryRecordset& rows) {
  std::vector<MemoryRecordset::Row> held = rows.getRows();
  std::stable_sort(held.begin(), held.end(), [](const MemoryRecordset::Row& a, const MemoryRecordset::Row& b) {
    return dataTypeOf(a) < dataTypeOf(b);
  });
  rows.clear();
  for (const MemoryRecordset::Row& row : held) {
    if (rows.addRow() != SQL_SUCCESS) return;
    for (std::size_t cell = 1; cell < row.size(); ++cell) {
      rows.setCellText(static_cast<SQLSMALLINT>(cell),
                       row[cell].present ? std::optional<std::string>(row[cell].text) : std::nullopt);
    }
  }
}

}  // namespace

SQLRETURN Statement::getTypeInfo(SQLSMALLINT dataType) {
  const TypeSlot* slot = slotFor(dataType);
  if (dataType != SQL_ALL_TYPES && slot == nullptr) {
    return diagnostics_.fail("HY004");
  }
  useStaticReadOnlyCursor();
  const SQLRETURN opened =
      openBuiltResult(*this, {state_, beforeFirst_, afterLast_, fetchedRowCount_, rowIndex_}, typeInfoColumns, 1);
  if (opened != SQL_SUCCESS) return opened;
  advancePending_ = -1;
  if (slot != nullptr) {
    addTypeInfo(slot->dataType);
  } else {
    for (const TypeSlot& each : kTypeSlots) addTypeInfo(each.dataType);
    if (MemoryRecordset* rows = builtResultOf(*this)) orderByDataType(*rows);
  }
  state_ = kStateHasResult;
  return SQL_SUCCESS;
}

}  // namespace tarnwell
