// SQLGetTypeInfo: the base describes the result and asks one hook per SQL type for rows; a back
// end that knows its server's types overrides the hooks of the types it has.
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

using TypeHook = void (Statement::*)();

struct TypeHookEntry {
  TypeHook hook;
  SQLSMALLINT dataType;
  SQLSMALLINT alternateType;  // the ODBC 2 code of the same date or time type; 0 for none
};

// In slot order: SQL_ALL_TYPES asks the hooks in this order.
constexpr TypeHookEntry kTypeHooks[] = {
    {&Statement::addCharTypeInfo, SQL_CHAR, 0},
    {&Statement::addVarcharTypeInfo, SQL_VARCHAR, 0},
    {&Statement::addLongVarcharTypeInfo, SQL_LONGVARCHAR, 0},
    {&Statement::addWCharTypeInfo, SQL_WCHAR, 0},
    {&Statement::addWVarcharTypeInfo, SQL_WVARCHAR, 0},
    {&Statement::addWLongVarcharTypeInfo, SQL_WLONGVARCHAR, 0},
    {&Statement::addDecimalTypeInfo, SQL_DECIMAL, 0},
    {&Statement::addNumericTypeInfo, SQL_NUMERIC, 0},
    {&Statement::addSmallIntTypeInfo, SQL_SMALLINT, 0},
    {&Statement::addIntegerTypeInfo, SQL_INTEGER, 0},
    {&Statement::addRealTypeInfo, SQL_REAL, 0},
    {&Statement::addFloatTypeInfo, SQL_FLOAT, 0},
    {&Statement::addDoubleTypeInfo, SQL_DOUBLE, 0},
    {&Statement::addBitTypeInfo, SQL_BIT, 0},
    {&Statement::addTinyIntTypeInfo, SQL_TINYINT, 0},
    {&Statement::addBigIntTypeInfo, SQL_BIGINT, 0},
    {&Statement::addBinaryTypeInfo, SQL_BINARY, 0},
    {&Statement::addVarBinaryTypeInfo, SQL_VARBINARY, 0},
    {&Statement::addLongVarBinaryTypeInfo, SQL_LONGVARBINARY, 0},
    {&Statement::addDateTypeInfo, SQL_TYPE_DATE, SQL_DATE},
    {&Statement::addTimeTypeInfo, SQL_TYPE_TIME, SQL_TIME},
    {&Statement::addTimestampTypeInfo, SQL_TYPE_TIMESTAMP, SQL_TIMESTAMP},
    {&Statement::addIntervalMonthTypeInfo, SQL_INTERVAL_MONTH, 0},
    {&Statement::addIntervalYearTypeInfo, SQL_INTERVAL_YEAR, 0},
    {&Statement::addIntervalYearToMonthTypeInfo, SQL_INTERVAL_YEAR_TO_MONTH, 0},
    {&Statement::addIntervalDayTypeInfo, SQL_INTERVAL_DAY, 0},
    {&Statement::addIntervalHourTypeInfo, SQL_INTERVAL_HOUR, 0},
    {&Statement::addIntervalMinuteTypeInfo, SQL_INTERVAL_MINUTE, 0},
    {&Statement::addIntervalSecondTypeInfo, SQL_INTERVAL_SECOND, 0},
    {&Statement::addIntervalDayToHourTypeInfo, SQL_INTERVAL_DAY_TO_HOUR, 0},
    {&Statement::addIntervalDayToMinuteTypeInfo, SQL_INTERVAL_DAY_TO_MINUTE, 0},
    {&Statement::addIntervalDayToSecondTypeInfo, SQL_INTERVAL_DAY_TO_SECOND, 0},
    {&Statement::addIntervalHourToMinuteTypeInfo, SQL_INTERVAL_HOUR_TO_MINUTE, 0},
    {&Statement::addIntervalHourToSecondTypeInfo, SQL_INTERVAL_HOUR_TO_SECOND, 0},
    {&Statement::addIntervalMinuteToSecondTypeInfo, SQL_INTERVAL_MINUTE_TO_SECOND, 0},
    {&Statement::addGuidTypeInfo, SQL_GUID, 0},
};
static_assert(std::size(kTypeHooks) == 36);

const TypeHookEntry* hookFor(SQLSMALLINT dataType) noexcept {
  for (const TypeHookEntry& entry : kTypeHooks) {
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
// end gave them (its closest mapping first). The hooks' slot order is not that order (the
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
  const TypeHookEntry* hook = hookFor(dataType);
  if (dataType != SQL_ALL_TYPES && hook == nullptr) {
    return diagnostics_.fail("HY004");
  }
  useStaticReadOnlyCursor();
  const SQLRETURN opened =
      openBuiltResult(*this, {state_, beforeFirst_, afterLast_, fetchedRowCount_, rowIndex_}, typeInfoColumns, 1);
  if (opened != SQL_SUCCESS) return opened;
  advancePending_ = -1;
  if (hook != nullptr) {
    (this->*(hook->hook))();
  } else {
    addAllTypeInfo();
    if (MemoryRecordset* rows = builtResultOf(*this)) orderByDataType(*rows);
  }
  state_ = kStateHasResult;
  return SQL_SUCCESS;
}

void Statement::addAllTypeInfo() {
  for (const TypeHookEntry& entry : kTypeHooks) (this->*(entry.hook))();
}

}  // namespace tarnwell
