// Rows held in memory as optional texts, read through the owner's IRD.
#include "framework/results/MemoryRecordset.h"

#include <algorithm>
#include <charconv>
#include <system_error>

#include "framework/descriptors/Descriptor.h"
#include "framework/descriptors/DescriptorRecord.h"

namespace tarnwell {

namespace {

template <typename T, typename... Format>
std::string numberText(T value, Format... format) {
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, format...);
  return std::string(buffer, result.ec == std::errc() ? result.ptr : buffer);
}

}  // namespace

void MemoryRecordset::clear() {
  rows_.clear();
  currentRow_ = 0;
}

SQLRETURN MemoryRecordset::moveNext() {
  const SQLLEN count = getRowCount();
  if (currentRow_ > count) return SQL_NO_DATA;
  ++currentRow_;
  return currentRow_ > count ? SQL_NO_DATA : SQL_SUCCESS;
}

SQLRETURN MemoryRecordset::moveRelative(SQLLEN n) {
  const SQLLEN count = getRowCount();
  // Saturating: the target is only compared with the bounds, never used past them.
  SQLLEN target;
  if (__builtin_add_overflow(currentRow_, n, &target)) target = n < 0 ? 0 : count + 1;
  if (target < 1) {
    currentRow_ = 0;
    return SQL_NO_DATA;
  }
  if (target > count) {
    currentRow_ = count;
    return SQL_NO_DATA;
  }
  currentRow_ = target;
  return SQL_SUCCESS;
}

SQLRETURN MemoryRecordset::moveAbsolute(SQLLEN n) {
  const SQLLEN count = getRowCount();
  if (n < 1) {
    currentRow_ = 0;
    return SQL_NO_DATA;
  }
  if (n > count) {
    currentRow_ = count;
    return SQL_NO_DATA;
  }
  currentRow_ = n;
  return SQL_SUCCESS;
}

SQLRETURN MemoryRecordset::moveFirst() {
  currentRow_ = 1;
  return rows_.empty() ? SQL_NO_DATA : SQL_SUCCESS;
}

SQLRETURN MemoryRecordset::moveLast() {
  currentRow_ = getRowCount();
  return rows_.empty() ? SQL_NO_DATA : SQL_SUCCESS;
}

SQLRETURN MemoryRecordset::loadCurrentRow(SQLLEN rowsetIndex, SQLUINTEGER retrieveData) {
  // Before the first or after the last row there is nothing to expose. SQL_RD_OFF keeps the row out
  // of bound buffers only: SQLGetData still reads the row the cursor stands on.
  (void)retrieveData;
  if (currentRow_ < 1 || currentRow_ > getRowCount() || rowsetIndex < 0) {
    return SQL_SUCCESS;
  }
  const Row& row = rows_[static_cast<std::size_t>(currentRow_ - 1)];
  Descriptor* ird = owner_->getImpRowDesc();
  const SQLSMALLINT count = ird->getCount();
  for (SQLSMALLINT j = 0; j <= count; ++j) {
    DescriptorRecord* record = ird->getRecord(j);
    if (record == nullptr) continue;
    auto* data = static_cast<SQLPOINTER*>(record->getDataPtr());
    SQLLEN* indicator = record->getIndicatorPtr();
    SQLLEN* length = record->getOctetLengthPtr();
    // A column described after the rows were built has no cell: it reads as NULL.
    const Cell* cell = static_cast<std::size_t>(j) < row.size() ? &row[static_cast<std::size_t>(j)] : nullptr;
    if (cell != nullptr && cell->present) {
      if (data != nullptr) data[rowsetIndex] = const_cast<char*>(cell->text.c_str());
      if (indicator != nullptr) indicator[rowsetIndex] = 0;
      if (length != nullptr) length[rowsetIndex] = static_cast<SQLLEN>(cell->text.size());
    } else {
      if (data != nullptr) data[rowsetIndex] = nullptr;
      if (indicator != nullptr) indicator[rowsetIndex] = SQL_NULL_DATA;
      if (length != nullptr) length[rowsetIndex] = 0;
    }
  }
  return SQL_SUCCESS;
}

SQLRETURN MemoryRecordset::addRow() {
  const SQLSMALLINT columns = owner_->getImpRowDesc()->getCount();
  Row row(static_cast<std::size_t>(columns) + 1);
  row[0].present = true;
  row[0].text = numberText(static_cast<unsigned long>(rows_.size() + 1));
  rows_.push_back(std::move(row));
  return SQL_SUCCESS;
}

SQLRETURN MemoryRecordset::appendRow(std::span<const CatalogCell> cells) {
  if (const SQLRETURN added = addRow(); added != SQL_SUCCESS) return added;
  Row& row = rows_.back();
  const std::size_t count = std::min(cells.size(), row.size() - 1);
  for (std::size_t index = 0; index < count; ++index) {
    const CatalogCell& value = cells[index];
    Cell& cell = row[index + 1];
    switch (value.kind()) {
      case CatalogCell::Kind::Null: break;
      case CatalogCell::Kind::Text:
        cell.present = true;
        cell.text.assign(value.text());
        break;
      case CatalogCell::Kind::Number: {
        char buffer[16];
        const auto written = std::to_chars(buffer, buffer + sizeof buffer, value.number());
        cell.present = true;
        cell.text.assign(buffer, written.ptr);
        break;
      }
    }
  }
  return SQL_SUCCESS;
}

void MemoryRecordset::setCellText(SQLSMALLINT column, const std::optional<std::string>& value) {
  if (rows_.empty() || column < 0 || static_cast<std::size_t>(column) >= rows_.back().size()) return;
  Cell& cell = rows_.back()[static_cast<std::size_t>(column)];
  if (value) {
    cell.present = true;
    cell.text = *value;
  } else {
    cell.present = false;
    cell.text.clear();
  }
}

void MemoryRecordset::setCellChar(SQLSMALLINT column, std::optional<char> value) {
  setCellText(column, value ? std::optional<std::string>(std::string(1, *value)) : std::nullopt);
}

void MemoryRecordset::setCellDouble(SQLSMALLINT column, std::optional<double> value) {
  // What a default-formatted output stream prints (6 significant digits, general notation),
  // without depending on the host process's locale.
  setCellText(column,
              value ? std::optional<std::string>(numberText(*value, std::chars_format::general, 6)) : std::nullopt);
}

void MemoryRecordset::setCellShort(SQLSMALLINT column, std::optional<SQLSMALLINT> value) {
  setCellText(column, value ? std::optional<std::string>(numberText(*value)) : std::nullopt);
}

void MemoryRecordset::setCellInt(SQLSMALLINT column, std::optional<SQLINTEGER> value) {
  setCellText(column, value ? std::optional<std::string>(numberText(*value)) : std::nullopt);
}

}  // namespace tarnwell
