// Binding, describing, the fetch and position layers, SQLGetData and data at execution.
//
// Rows move in two steps: the position layer moves the result set's cursor and the recordset
// writes the current row into element 0 of the IRD's value arrays; the fetch layer then converts
// that row into the bound columns, one rowset position at a time. The per-row work is a walk over
// the ARD's records by index: nothing is allocated and nothing is traced unless tracing is on.
//
// Rowset bookkeeping: rowIndex_ counts the rowset positions filled by the last fetchRowset (one
// more than the rows delivered when the result ended inside the rowset) and the cursor stands on
// the rowset position rowIndex_. SQLGetData after SQLSetPos(SQL_POSITION) may move the cursor to
// another row of the rowset; restoreRowsetCursor puts it back before the next fetch moves it.
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

#include "framework/handles/Connection.h"
#include "framework/descriptors/Descriptor.h"
#include "framework/descriptors/DescriptorRecord.h"
#include "framework/text/OutputBuffer.h"
#include "framework/descriptors/ParameterBinding.h"
#include "framework/results/Recordset.h"
#include "framework/SqlTypes.h"
#include "framework/handles/Statement.h"
#include "framework/text/TextEncoding.h"
#include "framework/trace/TraceValueNames.h"
#include "framework/descriptors/ValueConversion.h"

namespace tarnwell {

namespace {

[[nodiscard]] SQLPOINTER integerValue(SQLLEN value) noexcept {
  return reinterpret_cast<SQLPOINTER>(static_cast<std::intptr_t>(value));
}

// Folds one descriptor step into the call's result: errors end the call, infos stick.
struct StepResult {
  SQLRETURN rc = SQL_SUCCESS;
  Descriptor* failed = nullptr;
  [[nodiscard]] bool add(SQLRETURN step, Descriptor* descriptor, bool infoCounts = true) noexcept {
    if (step == SQL_SUCCESS) return true;
    if (step == SQL_SUCCESS_WITH_INFO) {
      if (infoCounts) rc = SQL_SUCCESS_WITH_INFO;
      return true;
    }
    rc = step;
    failed = descriptor;
    return false;
  }
};

constexpr bool isCharacterOrBinaryCType(SQLSMALLINT cType) noexcept {
  return cType == SQL_C_CHAR || cType == SQL_C_WCHAR || cType == SQL_C_BINARY || cType == SQL_C_DEFAULT;
}

constexpr bool isDateTimeCType(SQLSMALLINT cType) noexcept {
  switch (cType) {
    case SQL_C_DATE:
    case SQL_C_TIME:
    case SQL_C_TIMESTAMP:
    case SQL_C_TYPE_DATE:
    case SQL_C_TYPE_TIME:
    case SQL_C_TYPE_TIMESTAMP: return true;
    default: return false;
  }
}

// The length/indicator variable of one parameter row: ODBC lets an application bind it as the
// indicator pointer, the octet-length pointer, or (SQLBindParameter) both.
std::string hexBytes(const unsigned char* bytes, SQLLEN count) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string text;
  for (SQLLEN i = 0; i < count && i < 10; ++i) {
    text += digits[bytes[i] >> 4];
    text += digits[bytes[i] & 0x0f];
    text += ' ';
  }
  return text;
}

}  // namespace

// ---- binding ------------------------------------------------------------------------------------

SQLRETURN Statement::bindCol(SQLUSMALLINT column, SQLSMALLINT cType, SQLPOINTER value, SQLLEN bufferLength,
                             SQLLEN* indicator) {
  diagnostics_.clear();
  if (column > static_cast<SQLUSMALLINT>(kMaxDescriptorCount)) {
    return diagnostics_.fail("07009");
  }
  if (bufferLength < 0) {
    return diagnostics_.fail("HY090");
  }
  Descriptor* ard = currentArd_;
  const auto number = static_cast<SQLSMALLINT>(column);
  StepResult result;
  bool ok = true;
  if (ard->getCount() < number) ok = result.add(ard->setCount(number), ard);
  // The data pointer goes last: setting any other field unbinds the record.
  ok = ok && result.add(ard->setDescField(number, SQL_DESC_CONCISE_TYPE, integerValue(cType), 0), ard);
  ok = ok && result.add(ard->setDescField(number, SQL_DESC_LENGTH, integerValue(bufferLength), 0), ard,
                        isCharacterOrBinaryCType(cType));
  ok = ok && result.add(ard->setDescField(number, SQL_DESC_INDICATOR_PTR, indicator, 0), ard);
  ok = ok && result.add(ard->setDescField(number, SQL_DESC_OCTET_LENGTH_PTR, indicator, 0), ard);
  ok = ok && result.add(ard->setDescField(number, SQL_DESC_DATA_PTR, value, 0), ard);
  if (result.rc != SQL_SUCCESS) diagnostics_.copyFrom(ard->getDiagnosticHeader());
  return result.rc;
}

SQLRETURN Statement::bindParameter(SQLUSMALLINT parameter, SQLSMALLINT ioType, SQLSMALLINT cType, SQLSMALLINT sqlType,
                                   SQLULEN columnSize, SQLSMALLINT decimalDigits, SQLPOINTER value, SQLLEN bufferLength,
                                   SQLLEN* indicator) {
  diagnostics_.clear();
  if (parameter == 0 || parameter > static_cast<SQLUSMALLINT>(kMaxDescriptorCount)) {
    return diagnostics_.fail("07009");
  }
  if (bufferLength < 0) {
    return diagnostics_.fail("HY090");
  }
  Descriptor* apd = currentApd_;
  Descriptor* ipd = ipd_.get();
  const auto number = static_cast<SQLSMALLINT>(parameter);
  StepResult result;
  bool ok = true;
  if (apd->getCount() < number) ok = result.add(apd->setCount(number), apd);
  ok = ok && result.add(ipd->setDescField(number, SQL_DESC_PARAMETER_TYPE, integerValue(ioType), 0), ipd);
  ok = ok && result.add(apd->setDescField(number, SQL_DESC_CONCISE_TYPE, integerValue(cType), 0), apd);
  ok = ok && result.add(ipd->setDescField(number, SQL_DESC_CONCISE_TYPE, integerValue(sqlType), 0), ipd);
  if (ok) {
    const auto size = static_cast<SQLLEN>(columnSize);
    if (isNumericType(sqlType)) {
      ok = result.add(ipd->setDescField(number, SQL_DESC_PRECISION, integerValue(size), 0), ipd);
    } else if (isTextType(sqlType) || isBinaryType(sqlType) || isTypedDateTimeType(sqlType) ||
               isIntervalType(sqlType)) {
      ok = result.add(ipd->setDescField(number, SQL_DESC_LENGTH, integerValue(size), 0), ipd);
    }
  }
  if (ok) {
    if (sqlType == SQL_NUMERIC || sqlType == SQL_DECIMAL) {
      ok = result.add(ipd->setDescField(number, SQL_DESC_SCALE, integerValue(decimalDigits), 0), ipd);
    } else if (sqlType == SQL_TYPE_TIME || sqlType == SQL_TYPE_TIMESTAMP || sqlType == SQL_INTERVAL_SECOND ||
               sqlType == SQL_INTERVAL_DAY_TO_SECOND || sqlType == SQL_INTERVAL_HOUR_TO_SECOND ||
               sqlType == SQL_INTERVAL_MINUTE_TO_SECOND) {
      ok = result.add(ipd->setDescField(number, SQL_DESC_PRECISION, integerValue(decimalDigits), 0), ipd);
    }
  }
  ok = ok && result.add(apd->setDescField(number, SQL_DESC_OCTET_LENGTH, integerValue(bufferLength), 0), apd);
  // The variable is both length and indicator, as ODBC defines it; whether it says NULL, data at
  // execution or a length is read when the statement executes, not now.
  ok = ok && result.add(apd->setDescField(number, SQL_DESC_INDICATOR_PTR, indicator, 0), apd);
  ok = ok && result.add(apd->setDescField(number, SQL_DESC_OCTET_LENGTH_PTR, indicator, 0), apd);
  ok = ok && result.add(apd->setDescField(number, SQL_DESC_DATA_PTR, value, 0), apd);
  if (!ok) {
    diagnostics_.copyFrom(result.failed->getDiagnosticHeader());
  } else if (result.rc == SQL_SUCCESS_WITH_INFO) {
    diagnostics_.copyFrom(ipd->getDiagnosticHeader());
    diagnostics_.copyFrom(apd->getDiagnosticHeader());
  }
  return result.rc;
}

// ---- describing ---------------------------------------------------------------------------------

SQLRETURN Statement::describeCol(SQLUSMALLINT column, SQLCHAR* name, SQLSMALLINT bufferLength, SQLSMALLINT* nameLength,
                                 SQLSMALLINT* dataType, SQLULEN* columnSize, SQLSMALLINT* decimalDigits,
                                 SQLSMALLINT* nullable) {
  diagnostics_.clear();
  const DescriptorRecord* record = column <= static_cast<SQLUSMALLINT>(ird_->getCount())
                                       ? ird_->getRecord(static_cast<SQLSMALLINT>(column))
                                       : nullptr;
  if (record == nullptr) {
    return diagnostics_.fail("07009");
  }
  (void)copyOutString(name, nameLength, record->getName(), bufferLength, true);
  if (dataType != nullptr) {
    SQLSMALLINT type = record->getConciseType();
    if (connection_->usesUnicodeTextTypes()) {
      if (type == SQL_CHAR)
        type = SQL_WCHAR;
      else if (type == SQL_VARCHAR)
        type = SQL_WVARCHAR;
      else if (type == SQL_LONGVARCHAR)
        type = SQL_WLONGVARCHAR;
    }
    *dataType = type;
  }
  SQLULEN size = 0;
  SQLSMALLINT digits = 0;
  (void)record->getColumnSizeAndDecimalDigits(&size, &digits);
  if (columnSize != nullptr) *columnSize = size;
  if (decimalDigits != nullptr) *decimalDigits = digits;
  if (nullable != nullptr) *nullable = record->getNullable();
  return SQL_SUCCESS;
}

SQLRETURN Statement::describeParameter(SQLUSMALLINT parameter, SQLSMALLINT* dataType, SQLULEN* parameterSize,
                                       SQLSMALLINT* decimalDigits, SQLSMALLINT* nullable) {
  diagnostics_.clear();
  const DescriptorRecord* record = parameter <= static_cast<SQLUSMALLINT>(ipd_->getCount())
                                       ? ipd_->getRecord(static_cast<SQLSMALLINT>(parameter))
                                       : nullptr;
  if (record == nullptr) {
    return diagnostics_.fail("07009");
  }
  if (dataType != nullptr) *dataType = record->getConciseType();
  SQLULEN size = 0;
  SQLSMALLINT digits = 0;
  (void)record->getColumnSizeAndDecimalDigits(&size, &digits);
  if (parameterSize != nullptr) *parameterSize = size;
  if (decimalDigits != nullptr) *decimalDigits = digits;
  if (nullable != nullptr) *nullable = record->getNullable();
  return SQL_SUCCESS;
}

SQLRETURN Statement::colAttribute(SQLUSMALLINT column, SQLUSMALLINT field, SQLPOINTER characterAttribute,
                                  SQLSMALLINT bufferLength, SQLSMALLINT* stringLength, SQLLEN* numericAttribute) {
  diagnostics_.clear();
  const DescriptorRecord* record = column <= static_cast<SQLUSMALLINT>(ird_->getCount())
                                       ? ird_->getRecord(static_cast<SQLSMALLINT>(column))
                                       : nullptr;
  if (record == nullptr) {
    return diagnostics_.fail("07009");
  }
  auto number = [&](SQLLEN value) {
    if (numericAttribute != nullptr) *numericAttribute = value;
  };
  bool cut = false;
  auto text = [&](const std::string& value) {
    cut = copyOutString(characterAttribute, stringLength, value, bufferLength, true) && characterAttribute != nullptr;
  };
  switch (field) {
    case SQL_COLUMN_COUNT:
    case SQL_DESC_COUNT: number(ird_->getCount()); break;
    case SQL_COLUMN_NAME:
    case SQL_DESC_NAME: text(record->getName()); break;
    case SQL_DESC_CONCISE_TYPE: number(record->getConciseType()); break;
    case SQL_COLUMN_LENGTH:
    case SQL_DESC_LENGTH: number(static_cast<SQLLEN>(record->getLength())); break;
    case SQL_COLUMN_PRECISION:
      number(isNumericType(record->getType()) ? record->getPrecision() : static_cast<SQLLEN>(record->getLength()));
      break;
    case SQL_COLUMN_SCALE:
    case SQL_DESC_SCALE: number(record->getScale()); break;
    case SQL_DESC_DISPLAY_SIZE: number(record->getDisplaySize()); break;
    case SQL_COLUMN_NULLABLE:
    case SQL_DESC_NULLABLE: number(record->getNullable()); break;
    case SQL_DESC_UNSIGNED: number(record->getUnsigned()); break;
    case SQL_DESC_FIXED_PREC_SCALE: number(record->getFixedPrecScale()); break;
    case SQL_DESC_UPDATABLE: number(record->getUpdatable()); break;
    case SQL_DESC_AUTO_UNIQUE_VALUE: number(record->getAutoUniqueValue()); break;
    case SQL_DESC_CASE_SENSITIVE: number(record->getCaseSensitive()); break;
    case SQL_DESC_SEARCHABLE: number(record->getSearchable()); break;
    case SQL_DESC_TYPE_NAME: text(record->getTypeName()); break;
    case SQL_DESC_TABLE_NAME: text(record->getTableName()); break;
    case SQL_DESC_SCHEMA_NAME: text(record->getSchemaName()); break;
    case SQL_DESC_CATALOG_NAME: text(record->getCatalogName()); break;
    case SQL_DESC_LABEL: text(record->getLabel()); break;
    case SQL_DESC_BASE_COLUMN_NAME: text(record->getBaseColumnName()); break;
    case SQL_DESC_BASE_TABLE_NAME: text(record->getBaseTableName()); break;
    case SQL_DESC_LITERAL_PREFIX: text(record->getLiteralPrefix()); break;
    case SQL_DESC_LITERAL_SUFFIX: text(record->getLiteralSuffix()); break;
    case SQL_DESC_LOCAL_TYPE_NAME: text(record->getLocalTypeName()); break;
    case SQL_DESC_NUM_PREC_RADIX: number(record->getNumPrecRadix()); break;
    case SQL_DESC_TYPE: number(record->getType()); break;
    case SQL_DESC_PRECISION: number(record->getPrecision()); break;
    case SQL_DESC_UNNAMED: number(record->getUnnamed()); break;
    case SQL_DESC_OCTET_LENGTH: number(record->getOctetLength()); break;
    default: break;
  }
  if (cut) {
    // Reported like every other cut text: terminated inside the buffer, and said so.
    diagnostics_.postDiagnostic("01004");
    return SQL_SUCCESS_WITH_INFO;
  }
  return SQL_SUCCESS;
}

SQLRETURN Statement::checkConversion(SQLSMALLINT cType, DescriptorRecord* record) {
  if (record == nullptr) return SQL_SUCCESS;
  const SQLSMALLINT type = record->getType();
  if (isNumericType(type)) return isDateTimeCType(cType) ? SQL_ERROR : SQL_SUCCESS;
  if (isTextType(type) || isBinaryType(type)) return SQL_SUCCESS;
  // SQL_DESC_TYPE of a datetime column is SQL_DATETIME; its concise type tells which one.
  if (isDateTimeType(type) || isDateTimeType(record->getConciseType())) {
    return isFixedSizeCType(cType) ? SQL_ERROR : SQL_SUCCESS;
  }
  return SQL_SUCCESS;
}

// ---- fetching -----------------------------------------------------------------------------------

SQLRETURN Statement::fetch() { return fetchScroll(SQL_FETCH_NEXT, 0); }

SQLRETURN Statement::fetchScroll(SQLSMALLINT orientation, SQLLEN offset) {
  diagnostics_.clear();
  if (resultSet_ == nullptr) {
    return diagnostics_.fail("24000");
  }
  const bool known = orientation == SQL_FETCH_NEXT || orientation == SQL_FETCH_FIRST || orientation == SQL_FETCH_LAST ||
                     orientation == SQL_FETCH_PRIOR || orientation == SQL_FETCH_ABSOLUTE ||
                     orientation == SQL_FETCH_RELATIVE || orientation == SQL_FETCH_BOOKMARK;
  if (!known || (orientation != SQL_FETCH_NEXT && cursorScrollable_ == SQL_NONSCROLLABLE)) {
    return diagnostics_.fail("HY106");
  }
  restoreRowsetCursor();
  SQLRETURN rc = SQL_SUCCESS;
  switch (orientation) {
    case SQL_FETCH_NEXT: rc = fetchNext(); break;
    case SQL_FETCH_FIRST: rc = fetchFirst(); break;
    case SQL_FETCH_LAST: rc = fetchLast(); break;
    case SQL_FETCH_PRIOR: rc = fetchPrior(); break;
    case SQL_FETCH_ABSOLUTE: rc = fetchAbsolute(offset); break;
    case SQL_FETCH_RELATIVE: rc = fetchRelative(offset); break;
    default: rc = fetchBookmark(offset); break;
  }
  if (succeeded(rc)) state_ = kStateFetched;
  return rc;
}

SQLRETURN Statement::extendedFetch(SQLUSMALLINT orientation, SQLLEN row, SQLULEN* rowCount, SQLUSMALLINT* rowStatus) {
  diagnostics_.clear();
  SQLULEN* savedRowsFetched = ird_->getRowsProcessedPtr();
  SQLUSMALLINT* savedStatus = ird_->getArrayStatusPtr();
  (void)ird_->setRowsProcessedPtr(rowCount);
  (void)ird_->setArrayStatusPtr(rowStatus);
  SQLRETURN rc = SQL_SUCCESS;
  if (orientation == SQL_FETCH_BOOKMARK) {
    // The row argument is the bookmark itself.
    SQLPOINTER savedBookmark = fetchBookmarkPtr_;
    fetchBookmarkPtr_ = &row;
    rc = fetchScroll(SQL_FETCH_BOOKMARK, 0);
    fetchBookmarkPtr_ = savedBookmark;
  } else {
    rc = fetchScroll(static_cast<SQLSMALLINT>(orientation), row);
  }
  (void)ird_->setRowsProcessedPtr(savedRowsFetched);
  (void)ird_->setArrayStatusPtr(savedStatus);
  return rc;
}

// Every fetch orientation ends the same way: the rowset is read when the move found a row, and a
// move off the result leaves the cursor before the first or after the last row.
SQLRETURN Statement::fetchRowsetAt(SQLRETURN positioned, bool offTheStart) {
  const SQLRETURN rc = succeeded(positioned) ? fetchRowset() : positioned;
  if (rc == SQL_NO_DATA) {
    (offTheStart ? beforeFirst_ : afterLast_) = true;
  } else if (positioned == SQL_ERROR) {
    // The move itself failed (the result failed on the way): there is no row to read.
    beforeFirst_ = false;
    afterLast_ = true;
  } else {
    beforeFirst_ = afterLast_ = false;
  }
  return rc;
}

SQLRETURN Statement::fetchNext() { return fetchRowsetAt(positionNext(), false); }

SQLRETURN Statement::fetchPrior() { return fetchRowsetAt(positionPrior(), true); }

SQLRETURN Statement::fetchFirst() { return fetchRowsetAt(positionFirst(), true); }

SQLRETURN Statement::fetchLast() { return fetchRowsetAt(positionLast(), false); }

SQLRETURN Statement::fetchRelative(SQLLEN offset) { return fetchRowsetAt(positionRelative(offset), offset < 0); }

SQLRETURN Statement::fetchAbsolute(SQLLEN offset) { return fetchRowsetAt(positionAbsolute(offset), false); }

SQLRETURN Statement::fetchBookmark(SQLLEN offset) {
  if (useBookmarks_ == SQL_UB_OFF || fetchBookmarkPtr_ == nullptr) {
    return diagnostics_.fail("HY111");
  }
  SQLLEN bookmark = 0;
  std::memcpy(&bookmark, fetchBookmarkPtr_, sizeof bookmark);
  if (isTracing()) trace("// bookmark start: " + std::to_string(bookmark) + "  offset: " + std::to_string(offset));
  if (bookmark + offset == -1) {
    if (isTracing()) trace("// fetching last row");
    return fetchLast();
  }
  // A bookmark counts from the start: a target before the first row is before the start, not a
  // position counted from the end as a negative absolute offset is.
  const SQLLEN target = bookmark + offset;
  return fetchRowsetAt(positionAbsolute(target < 0 ? 0 : target), false);
}

// ---- position layer -----------------------------------------------------------------------------

SQLRETURN Statement::positionNext() {
  const SQLRETURN rc = resultSet_->moveNext();
  advancePending_ = 0;
  return rc;
}

SQLRETURN Statement::positionFirst() {
  const SQLRETURN rc = resultSet_->moveFirst();
  advancePending_ = 0;
  return rc;
}

SQLRETURN Statement::positionAbsolute(SQLLEN n) {
  SQLRETURN rc = SQL_SUCCESS;
  if (n >= 0) {
    rc = resultSet_->moveAbsolute(n);
  } else {
    // ODBC counts a negative offset from the end: -1 starts the rowset on the last row. An offset
    // reaching before the first row still yields the first rowset while it is no larger than the
    // rowset; beyond that the cursor goes before the start.
    rc = resultSet_->moveLast();
    if (succeeded(rc)) {
      rc = n == std::numeric_limits<SQLLEN>::min() ? SQL_NO_DATA : resultSet_->moveRelative(n + 1);
    }
    if (rc == SQL_NO_DATA) {
      const auto rowsetSize = static_cast<SQLLEN>(currentArd_->getArraySize());
      if (n != std::numeric_limits<SQLLEN>::min() && -n <= rowsetSize) {
        rc = resultSet_->moveFirst();
      } else {
        (void)resultSet_->moveAbsolute(0);
        rowIndex_ = -1;
      }
    }
  }
  advancePending_ = 0;
  return rc;
}

SQLRETURN Statement::positionLast() {
  SQLRETURN rc = resultSet_->moveLast();
  const auto rowsetSize = static_cast<SQLLEN>(currentArd_->getArraySize());
  if (rowsetSize > 1) {
    // The last rowset ends on the last row.
    rc = resultSet_->moveRelative(1 - rowsetSize);
    if (rc == SQL_NO_DATA) rowIndex_ = -1;
  }
  advancePending_ = 0;
  return rc;
}

SQLRETURN Statement::positionRelative(SQLLEN n) {
  // Counted from the first row of the current rowset; the cursor stands on its last position.
  // After the end there is no rowset to count from: the move starts one past the last row.
  if (rowIndex_ != -1 && !afterLast_) n = n + 1 - rowIndex_;
  if (afterLast_ && n < 0) {
    (void)resultSet_->moveLast();
    n = n + 1;
  }
  const SQLRETURN rc = resultSet_->moveRelative(n);
  if (n < 0 && rc == SQL_NO_DATA) rowIndex_ = -1;
  advancePending_ = 0;
  return rc;
}

SQLRETURN Statement::positionPrior() {
  const auto rowsetSize = static_cast<SQLLEN>(currentArd_->getArraySize());
  if (rowsetSize <= 1) {
    const SQLRETURN rc = resultSet_->movePrior();
    advancePending_ = 0;
    if (rc == SQL_NO_DATA) rowIndex_ = -1;
    return rc;
  }
  const SQLRETURN rc = positionRelative(-rowsetSize);
  // A prior rowset that would begin before the first row is the first rowset.
  if (rc == SQL_NO_DATA) return positionFirst();
  return rc;
}

// ---- fetch layer --------------------------------------------------------------------------------

SQLRETURN Statement::fetchRowset() {
  SQLUSMALLINT* statuses = ird_->getArrayStatusPtr();
  rowIndex_ = 0;
  selectedRowsetRow_ = 0;
  SQLRETURN rc = SQL_SUCCESS;
  SQLLEN rowsWithInfo = 0;
  SQLLEN rowsWithError = 0;
  while (rowIndex_ < static_cast<SQLLEN>(currentArd_->getArraySize())) {
    ird_->resetNextByte();
    rc = fetchRow();
    if (rc == SQL_NO_DATA) break;
    // A row its result set could not publish is one failed row of the rowset, not the end of it.
    SQLSMALLINT cut = 0;
    const SQLRETURN converted =
        rc == SQL_ERROR ? SQL_ERROR
                        : currentArd_->convertImpColumns(static_cast<SQLULEN>(rowIndex_), ird_.get(), 0,
                                                         static_cast<SQLINTEGER>(retrieveData_), &diagnostics_, &cut);
    SQLUSMALLINT status = SQL_ROW_SUCCESS;
    if (succeeded(converted) && cut != 0) {
      diagnostics_.postDiagnostic("01004", 0, "", cut, rowIndex_ + 1);
      status = SQL_ROW_SUCCESS_WITH_INFO;
      ++rowsWithInfo;
    } else if (converted == SQL_SUCCESS_WITH_INFO) {
      status = SQL_ROW_SUCCESS_WITH_INFO;
      ++rowsWithInfo;
    } else if (!succeeded(converted)) {
      status = SQL_ROW_ERROR;
      ++rowsWithError;
    }
    if (statuses != nullptr) statuses[rowIndex_] = status;
    ++fetchedRowCount_;
    ++rowIndex_;
    ++advancePending_;
  }
  const SQLLEN delivered = rowIndex_;
  rowsetRowsDelivered_ = delivered;
  if (SQLULEN* rowsFetched = ird_->getRowsProcessedPtr(); rowsFetched != nullptr) {
    *rowsFetched = static_cast<SQLULEN>(rowIndex_);
  }
  SQLRETURN result = SQL_SUCCESS;
  if (rc == SQL_NO_DATA) {
    ++rowIndex_;
    if (delivered == 0) result = SQL_NO_DATA;
  }
  cursorRowsetRow_ = rowIndex_;
  if (statuses != nullptr) {
    const auto rowsetSize = static_cast<SQLLEN>(currentArd_->getArraySize());
    for (SQLLEN k = delivered; k < rowsetSize; ++k) statuses[k] = SQL_ROW_NOROW;
  }
  if (result == SQL_SUCCESS && rowsWithError > 0) {
    // Every row failed in a one-row fetch: the fetch failed. Otherwise the rowset is usable.
    if (rowsWithError == delivered && delivered == 1) return SQL_ERROR;
    diagnostics_.postDiagnostic("01S01");
    return SQL_SUCCESS_WITH_INFO;
  }
  if (result == SQL_SUCCESS && rowsWithInfo > 0) return SQL_SUCCESS_WITH_INFO;
  return result;
}

SQLRETURN Statement::fetchRow() {
  if (advancePending_ != 0) {
    advancePending_ = 0;
    const SQLRETURN moved = resultSet_->moveNext();
    // A result that fails on the way (rows read as they come) fails this row of the rowset; the
    // rows before it stand.
    if (moved == SQL_ERROR) return SQL_ERROR;
    if (!succeeded(moved)) return SQL_NO_DATA;
  }
  return resultSet_->loadCurrentRow(0, retrieveData_) == SQL_ERROR ? SQL_ERROR : SQL_SUCCESS;
}

SQLRETURN Statement::positionInRowset(SQLSETPOSIROW row) {
  if (resultSet_ == nullptr || rowIndex_ <= 0 || beforeFirst_ || afterLast_) {
    return diagnostics_.fail("24000");
  }
  if (row == 0 || row > static_cast<SQLSETPOSIROW>(rowsetRowsDelivered_)) {
    return diagnostics_.fail("HY107");
  }
  selectedRowsetRow_ = static_cast<SQLLEN>(row);
  return SQL_SUCCESS;
}

void Statement::restoreRowsetCursor() {
  if (resultSet_ == nullptr || cursorRowsetRow_ == rowIndex_ || rowIndex_ <= 0) {
    cursorRowsetRow_ = rowIndex_;
    return;
  }
  if (rowsetRowsDelivered_ < rowIndex_) {
    // The rowset ended with the result: the cursor belongs after the last row.
    if (cursorRowsetRow_ != rowsetRowsDelivered_)
      (void)resultSet_->moveRelative(rowsetRowsDelivered_ - cursorRowsetRow_);
    (void)resultSet_->moveNext();
  } else {
    (void)resultSet_->moveRelative(rowIndex_ - cursorRowsetRow_);
  }
  cursorRowsetRow_ = rowIndex_;
}

// ---- SQLGetData ---------------------------------------------------------------------------------

SQLRETURN Statement::getData(SQLUSMALLINT column, SQLSMALLINT cType, SQLPOINTER buffer, SQLLEN bufferLength,
                             SQLLEN* lengthOrIndicator) {
  diagnostics_.clear();
  const bool known = column <= static_cast<SQLUSMALLINT>(ird_->getCount()) && (column != 0 || useBookmarks_ != 0);
  DescriptorRecord* record = known ? ird_->getRecord(static_cast<SQLSMALLINT>(column)) : nullptr;
  if (record == nullptr) {
    return diagnostics_.fail("07009");
  }
  if (beforeFirst_ || afterLast_ || resultSet_ == nullptr) {
    return diagnostics_.fail("24000");
  }
  if (buffer == nullptr) {
    return diagnostics_.fail("HY009");
  }
  if (bufferLength < 0) {
    return diagnostics_.fail("HY090");
  }
  // A character or binary buffer takes any value: only the other targets are checked.
  if (!isCharacterOrBinaryCType(cType) && checkConversion(cType, record) != SQL_SUCCESS) {
    return diagnostics_.fail("22018");
  }
  if (selectedRowsetRow_ > 0 && selectedRowsetRow_ != cursorRowsetRow_) {
    // SQLSetPos chose another row of the rowset: read that one.
    if (!succeeded(resultSet_->moveRelative(selectedRowsetRow_ - cursorRowsetRow_))) {
      return diagnostics_.fail("HY109");
    }
    cursorRowsetRow_ = selectedRowsetRow_;
    const SQLRETURN loaded = resultSet_->loadCurrentRow(0, retrieveData_);
    ird_->resetNextByte();
    if (loaded == SQL_ERROR) return SQL_ERROR;
  }

  SQLULEN nextByte = record->getNextByte();
  if (const SQLLEN* octetLengths = record->getOctetLengthPtr();
      octetLengths != nullptr && octetLengths[0] > 0 && nextByte >= static_cast<SQLULEN>(octetLengths[0])) {
    if (isTracing()) trace("// next byte > impOctetLength (len: 0)");
    if (lengthOrIndicator != nullptr) *lengthOrIndicator = 0;
    return SQL_NO_DATA;
  }
  SQLLEN octetLength = 0;
  SQLLEN indicator = 0;
  const SQLSMALLINT resolved = cType == SQL_C_DEFAULT ? record->getDefaultCType(record->getType()) : cType;
  const ConversionOutcome outcome = record->convertImpToAppValue(
      0, resolved, AppBuffer{buffer, bufferLength, &octetLength, &indicator}, nextByte, ird_->conversionSettings());
  if (outcome.sqlState != nullptr) diagnostics_.postDiagnostic(outcome.sqlState);
  const SQLRETURN rc = outcome.rc;
  if (!succeeded(rc)) return rc;
  record->setNextByte(nextByte);

  if (lengthOrIndicator != nullptr) {
    *lengthOrIndicator = (indicator == SQL_NO_TOTAL || indicator == SQL_NULL_DATA) ? indicator : octetLength;
  } else if (indicator == SQL_NULL_DATA) {
    return diagnostics_.fail("22002");
  }
  const bool text = resolved == SQL_C_CHAR || resolved == SQL_C_WCHAR;
  const bool binary = resolved == SQL_C_BINARY;
  const bool tracing = isTracing();
  if (tracing) {
    trace(std::string("// isTextType 2: ") + (text ? "1" : "0") + "  isBinaryType: " + (binary ? "1" : "0"));
  }
  if ((text || binary) && indicator != SQL_NULL_DATA) {
    if (tracing) {
      trace("// octetLength: " + std::to_string(octetLength) + "  bufferLength: " + std::to_string(bufferLength));
    }
    if (bufferLength > 0 && outcome.truncated) {
      diagnostics_.postDiagnostic("01004");
      return SQL_SUCCESS_WITH_INFO;
    }
  }
  return rc;
}

// ---- data at execution --------------------------------------------------------------------------

SQLRETURN Statement::putData(SQLPOINTER data, SQLLEN lengthOrIndicator) {
  diagnostics_.clear();
  if (currentParameter_ == 0) {
    // No SQLParamData asked for data: the bytes would go nowhere.
    return diagnostics_.fail("HY010");
  }
  DescriptorRecord* record = ipd_->getRecord(currentParameter_);
  if (record == nullptr) {
    return diagnostics_.fail("HY010");
  }
  if (lengthOrIndicator < 0 && lengthOrIndicator != SQL_NULL_DATA && !isNulTerminatedLength(lengthOrIndicator)) {
    return diagnostics_.fail("HY090");
  }
  auto* held = static_cast<unsigned char*>(record->getDataPtr());
  SQLLEN* heldLength = record->getIndicatorPtr();
  if (heldLength == nullptr) {
    heldLength = static_cast<SQLLEN*>(std::malloc(sizeof(SQLLEN)));
    if (heldLength == nullptr) {
      return diagnostics_.fail("HY001");
    }
    *heldLength = 0;
    (void)record->setIndicatorPtr(heldLength);
  }
  const SQLLEN old = *heldLength;
  if (isTracing()) {
    trace("// putData: data: " + pointerText(data) + " dataArray: " + pointerText(held) +
          " len or ind: " + std::to_string(lengthOrIndicator));
  }
  if (data == nullptr) return SQL_SUCCESS;
  SQLLEN length = lengthOrIndicator;
  if (isNulTerminatedLength(length)) length = static_cast<SQLLEN>(std::strlen(static_cast<const char*>(data)));

  if (held == nullptr) {
    if (lengthOrIndicator == SQL_NULL_DATA) {
      (void)record->setDataPtr(nullptr);
      *heldLength = SQL_NULL_DATA;
      return SQL_SUCCESS;
    }
    auto* bytes = static_cast<unsigned char*>(std::malloc(length > 0 ? static_cast<std::size_t>(length) : 1));
    if (bytes == nullptr) {
      return diagnostics_.fail("HY001");
    }
    if (length > 0) std::memcpy(bytes, data, static_cast<std::size_t>(length));
    (void)record->setDataPtr(bytes);
    *heldLength = length;
    return SQL_SUCCESS;
  }
  if (lengthOrIndicator == SQL_NULL_DATA) return SQL_SUCCESS;
  const SQLLEN previous = old > 0 ? old : 0;
  if (isTracing()) trace("// putData: old len: " + std::to_string(previous) + " new len: " + std::to_string(length));
  if (length > std::numeric_limits<SQLLEN>::max() - previous) {
    return diagnostics_.fail("HY001");
  }
  auto* bytes = static_cast<unsigned char*>(std::malloc(static_cast<std::size_t>(previous + length) + 1));
  if (bytes == nullptr) {
    return diagnostics_.fail("HY001");
  }
  if (previous > 0) std::memcpy(bytes, held, static_cast<std::size_t>(previous));
  if (length > 0) std::memcpy(bytes + previous, data, static_cast<std::size_t>(length));
  if (isTracing()) {
    trace(std::string(previous > 10 ? "// previous data (truncated): " : "// previous data: ") +
          hexBytes(held, previous));
    trace(std::string(length > 10 ? "// appended data (truncated): " : "// appended data: ") +
          hexBytes(static_cast<const unsigned char*>(data), length));
  }
  *heldLength = previous + length;
  (void)record->setDataPtr(bytes);
  std::free(held);
  return SQL_SUCCESS;
}

}  // namespace tarnwell
