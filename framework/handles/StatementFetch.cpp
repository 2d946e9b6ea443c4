// The fetch and position layers and SQLGetData.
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

// ---- fetching -----------------------------------------------------------------------------------

SQLRETURN Statement::fetch() { return fetchScroll(SQL_FETCH_NEXT, 0); }

SQLRETURN Statement::fetchScroll(SQLSMALLINT orientation, SQLLEN offset) {
  if (resultSet_ == nullptr) {
    return diagnostics_.fail("24000");
  }
  const bool known = orientation == SQL_FETCH_NEXT || orientation == SQL_FETCH_FIRST || orientation == SQL_FETCH_LAST ||
                     orientation == SQL_FETCH_PRIOR || orientation == SQL_FETCH_ABSOLUTE ||
                     orientation == SQL_FETCH_RELATIVE || orientation == SQL_FETCH_BOOKMARK;
  if (!known || (orientation != SQL_FETCH_NEXT && cursorScrollable_ == SQL_NONSCROLLABLE)) {
    return diagnostics_.fail("HY106");
  }
  if (useBookmarks_ == SQL_UB_OFF) {
    // A bound bookmark column would be left as it was: there are no bookmarks to put in it.
    const DescriptorRecord* bookmarkColumn = currentArd_->getRecord(0);
    if (bookmarkColumn != nullptr && bookmarkColumn->getDataPtr() != nullptr) {
      return diagnostics_.fail("07009", 0, "Column 0 is bound but bookmarks are off");
    }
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
  if (useBookmarks_ == SQL_UB_OFF) {
    return diagnostics_.fail("HY106");
  }
  if (fetchBookmarkPtr_ == nullptr) {
    return diagnostics_.fail("HY111");
  }
  // A bookmark is the row's number in four bytes, whichever width the client keeps it in: the
  // pointer may point at no more than that.
  std::uint32_t bookmark = 0;
  std::memcpy(&bookmark, fetchBookmarkPtr_, sizeof bookmark);
  if (isTracing()) trace("// bookmark start: " + std::to_string(bookmark) + "  offset: " + std::to_string(offset));
  if (bookmark == 0) {
    return diagnostics_.fail("HY111");
  }
  // A bookmark counts from the start: a target before the first row is before the start, not a
  // position counted from the end as a negative absolute offset is.
  SQLLEN target = 0;
  if (__builtin_add_overflow(static_cast<SQLLEN>(bookmark), offset, &target))
    target = offset < 0 ? 0 : std::numeric_limits<SQLLEN>::max();
  if (target < 1) {
    (void)resultSet_->moveAbsolute(0);
    rowIndex_ = -1;
    advancePending_ = 0;
    return fetchRowsetAt(SQL_NO_DATA, true);
  }
  return fetchRowsetAt(positionAbsolute(target), false);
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

SQLUSMALLINT Statement::deliverRow(SQLLEN rowIndex, SQLRETURN loaded) {
  // A row its result set could not publish is one failed row of the rowset, not the end of it.
  SQLSMALLINT cut = 0;
  SQLRETURN converted = loaded == SQL_ERROR
                            ? SQL_ERROR
                            : currentArd_->convertBoundRow(static_cast<SQLULEN>(rowIndex), 0, &diagnostics_, &cut);
  if (useBookmarks_ != SQL_UB_OFF) {
    // The bookmark is delivered whatever SQL_ATTR_RETRIEVE_DATA says: finding a row's bookmark
    // without reading the row is what retrieving nothing is for.
    if (const DescriptorRecord* bound = currentArd_->getRecord(0); bound != nullptr && bound->getDataPtr() != nullptr) {
      const SQLSMALLINT cType = bookmarkCType(bound->getConciseType());
      const SQLRETURN bookmarked =
          writeBookmark(rowNumberAt(rowIndex + 1), cType,
                        currentArd_->boundElement(*bound, cType, static_cast<SQLULEN>(rowIndex)), rowIndex + 1);
      converted = !succeeded(converted) ? converted : (succeeded(bookmarked) ? converted : bookmarked);
    }
  }
  if (succeeded(converted) && cut != 0) {
    diagnostics_.postDiagnostic("01004", 0, "", cut, rowIndex + 1);
    return SQL_ROW_SUCCESS_WITH_INFO;
  }
  if (converted == SQL_SUCCESS_WITH_INFO) return SQL_ROW_SUCCESS_WITH_INFO;
  return succeeded(converted) ? SQL_ROW_SUCCESS : SQL_ROW_ERROR;
}

SQLRETURN Statement::fetchRowset() {
  SQLUSMALLINT* statuses = ird_->getArrayStatusPtr();
  rowIndex_ = 0;
  selectedRowsetRow_ = 0;
  rowsetFirstRowNumber_ = 0;
  SQLRETURN rc = SQL_SUCCESS;
  SQLLEN rowsWithInfo = 0;
  SQLLEN rowsWithError = 0;
  // Only SQLGetData reads by parts, after the rowset is fetched: bound columns are converted whole.
  ird_->resetNextByte();
  currentArd_->readBoundColumns(*ird_, static_cast<SQLINTEGER>(retrieveData_));
  while (rowIndex_ < static_cast<SQLLEN>(currentArd_->getArraySize())) {
    rc = fetchRow();
    if (rc == SQL_NO_DATA) break;
    // The rows of a rowset follow one another: the first one's number tells every other's.
    if (rowIndex_ == 0) rowsetFirstRowNumber_ = resultSet_->rowNumber();
    heldRowsetRow_ = rowIndex_ + 1;
    const SQLUSMALLINT status = deliverRow(rowIndex_, rc);
    if (status == SQL_ROW_SUCCESS_WITH_INFO) ++rowsWithInfo;
    if (status == SQL_ROW_ERROR) ++rowsWithError;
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

// ---- bookmarks and refreshing ------------------------------------------------------------------

SQLRETURN Statement::writeBookmark(SQLLEN rowNumber, SQLSMALLINT cType, const AppBuffer& target, SQLLEN row) {
  cType = bookmarkCType(cType);
  if (cType != SQL_C_VARBOOKMARK && cType != SQL_C_ULONG && cType != SQL_C_UBIGINT) {
    return diagnostics_.fail("07006", 0, "A bookmark is read as SQL_C_BOOKMARK or SQL_C_VARBOOKMARK", 0, row);
  }
  if (rowNumber <= 0 || rowNumber > static_cast<SQLLEN>(UINT32_MAX)) {
    // Only a result beyond four billion rows has rows without a bookmark.
    return diagnostics_.fail("HY000", 0, "The row has no bookmark", 0, row);
  }
  const auto bookmark = static_cast<std::uint32_t>(rowNumber);
  const auto report = [&](SQLLEN length) {
    if (target.lengthOut != nullptr) *target.lengthOut = length;
    if (target.indicatorOut != nullptr && target.indicatorOut != target.lengthOut) *target.indicatorOut = length;
  };
  if (target.data == nullptr) return diagnostics_.fail("HY009", 0, "", 0, row);
  if (cType == SQL_C_UBIGINT) {
    const auto wide = static_cast<std::uint64_t>(bookmark);
    std::memcpy(target.data, &wide, sizeof wide);
    report(sizeof wide);
    return SQL_SUCCESS;
  }
  if (cType == SQL_C_ULONG) {
    std::memcpy(target.data, &bookmark, sizeof bookmark);
    report(sizeof bookmark);
    return SQL_SUCCESS;
  }
  const auto room = static_cast<std::size_t>(std::max<SQLLEN>(target.length, 0));
  std::memcpy(target.data, &bookmark, std::min(room, sizeof bookmark));
  report(sizeof bookmark);
  if (room < sizeof bookmark) {
    diagnostics_.postDiagnostic("01004", 0, "", 0, row);
    return SQL_SUCCESS_WITH_INFO;
  }
  return SQL_SUCCESS;
}

SQLRETURN Statement::refreshRowset(SQLSETPOSIROW row) {
  if (resultSet_ == nullptr || rowIndex_ <= 0 || beforeFirst_ || afterLast_) {
    return diagnostics_.fail("24000");
  }
  if (row > static_cast<SQLSETPOSIROW>(rowsetRowsDelivered_)) {
    return diagnostics_.fail("HY107");
  }
  const SQLLEN first = row == 0 ? 1 : static_cast<SQLLEN>(row);
  const SQLLEN last = row == 0 ? rowsetRowsDelivered_ : static_cast<SQLLEN>(row);
  SQLUSMALLINT* statuses = ird_->getArrayStatusPtr();
  SQLLEN rowsWithError = 0;
  bool withInfo = false;
  currentArd_->readBoundColumns(*ird_, static_cast<SQLINTEGER>(retrieveData_));
  for (SQLLEN position = first; position <= last; ++position) {
    // The cursor goes to the row and stays there: the next fetch puts it back (restoreRowsetCursor).
    if (!succeeded(resultSet_->moveRelative(position - cursorRowsetRow_))) {
      return diagnostics_.fail("HY109");
    }
    cursorRowsetRow_ = position;
    heldRowsetRow_ = position;
    ird_->resetNextByte();
    const SQLRETURN loaded = resultSet_->loadCurrentRow(0, retrieveData_) == SQL_ERROR ? SQL_ERROR : SQL_SUCCESS;
    const SQLUSMALLINT status = deliverRow(position - 1, loaded);
    if (status == SQL_ROW_ERROR) ++rowsWithError;
    if (status == SQL_ROW_SUCCESS_WITH_INFO) withInfo = true;
    if (statuses != nullptr) statuses[position - 1] = status;
  }
  // The row SQLGetData reads next is the one refreshed (or, after every row, the one chosen before).
  if (row != 0) selectedRowsetRow_ = static_cast<SQLLEN>(row);
  if (rowsWithError > 0) {
    if (first == last) return SQL_ERROR;
    diagnostics_.postDiagnostic("01S01");
    return SQL_SUCCESS_WITH_INFO;
  }
  return withInfo ? SQL_SUCCESS_WITH_INFO : SQL_SUCCESS;
}

// ---- SQLGetData ---------------------------------------------------------------------------------

SQLRETURN Statement::getData(SQLUSMALLINT column, SQLSMALLINT cType, SQLPOINTER buffer, SQLLEN bufferLength,
                             SQLLEN* lengthOrIndicator) {
  // Most reads are a text column's first read into a character buffer on the row the cursor stands
  // on, by a client that does not trace: such a value goes out as it came in, whole or as NULL, and
  // needs none of the questions below. Anything else (a piece, a cut, a conversion, an error) takes
  // the general road, which answers these the same way.
  if (cType == SQL_C_CHAR && column != 0 && buffer != nullptr && bufferLength > 0 && !beforeFirst_ && !afterLast_ &&
      resultSet_ != nullptr && (selectedRowsetRow_ == 0 || selectedRowsetRow_ == cursorRowsetRow_) &&
      ird_->copiesCharactersAsIs()) {
    if (DescriptorRecord* record = ird_->getRecord(static_cast<SQLSMALLINT>(column));
        record != nullptr && record->getNextByte() == 0 && !isBinaryType(record->getType())) {
      // The record's arrays read here directly rather than through textAt: a value without its
      // length (one to count with strlen) goes the general road, so that this one calls nothing
      // but the copy at its very end and needs no frame of its own.
      const SQLLEN* indicators = record->getIndicatorPtr();
      const SQLLEN indicator = indicators != nullptr ? indicators[0] : 0;
      if (indicator == SQL_NULL_DATA) {
        if (lengthOrIndicator != nullptr) {
          *static_cast<char*>(buffer) = '\0';
          *lengthOrIndicator = SQL_NULL_DATA;
          return SQL_SUCCESS;
        }
      } else if (const auto* values = static_cast<const char* const*>(record->getDataPtr()); values != nullptr) {
        const SQLLEN* lengths = record->getOctetLengthPtr();
        const char* text = values[0];
        const SQLLEN length = lengths != nullptr ? lengths[0] : -1;
        if (indicator == 0 && text != nullptr && length >= 0 && length < bufferLength) {
          static_cast<char*>(buffer)[length] = '\0';
          // Read to its end, an empty value too: the next call on the column answers SQL_NO_DATA.
          record->setNextByte(length > 0 ? static_cast<SQLULEN>(length) : 1);
          if (lengthOrIndicator != nullptr) *lengthOrIndicator = length;
          std::memcpy(buffer, text, static_cast<std::size_t>(length));
          return SQL_SUCCESS;
        }
      }
    }
  }
  return getDataConverted(column, cType, buffer, bufferLength, lengthOrIndicator);
}

SQLRETURN Statement::getDataConverted(SQLUSMALLINT column, SQLSMALLINT cType, SQLPOINTER buffer, SQLLEN bufferLength,
                                      SQLLEN* lengthOrIndicator) {
  const bool known =
      column <= static_cast<SQLUSMALLINT>(ird_->getCount()) && (column != 0 || useBookmarks_ != SQL_UB_OFF);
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
  // A character or binary buffer takes any value: only the other targets are checked (SQL_C_CHAR,
  // the usual target, without a look at the type table).
  if (column != 0 && cType != SQL_C_CHAR && !isCharacterOrBinaryCType(cType) &&
      checkConversion(cType, record) != SQL_SUCCESS) {
    return diagnostics_.fail("22018");
  }
  if (selectedRowsetRow_ > 0 && selectedRowsetRow_ != cursorRowsetRow_) {
    // SQLSetPos chose another row of the rowset: read that one.
    if (!succeeded(resultSet_->moveRelative(selectedRowsetRow_ - cursorRowsetRow_))) {
      return diagnostics_.fail("HY109");
    }
    cursorRowsetRow_ = selectedRowsetRow_;
    heldRowsetRow_ = selectedRowsetRow_;
    const SQLRETURN loaded = resultSet_->loadCurrentRow(0, retrieveData_);
    ird_->resetNextByte();
    if (loaded == SQL_ERROR) return SQL_ERROR;
  }
  if (column == 0) {
    return writeBookmark(rowNumberAt(heldRowsetRow_), cType,
                         AppBuffer{buffer, bufferLength, lengthOrIndicator, nullptr}, -1);
  }

  // Only a value read before can have been read to its end (an empty one is marked so: see below).
  SQLULEN nextByte = record->getNextByte();
  if (const SQLLEN* octetLengths = record->getOctetLengthPtr(); nextByte != 0 && octetLengths != nullptr &&
                                                                octetLengths[0] >= 0 &&
                                                                nextByte >= static_cast<SQLULEN>(octetLengths[0])) {
    if (isTracing()) trace("// next byte > impOctetLength (len: 0)");
    if (lengthOrIndicator != nullptr) *lengthOrIndicator = 0;
    return SQL_NO_DATA;
  }
  SQLLEN octetLength = 0;
  SQLLEN indicator = 0;
  const SQLSMALLINT resolved = cType == SQL_C_DEFAULT ? record->getDefaultCType(record->getType()) : cType;
  const ConversionSettings& settings = ird_->conversionSettings();
  const AppBuffer target{buffer, bufferLength, &octetLength, &indicator};
  const char* bytes = nullptr;
  std::size_t length = 0;
  const ConversionOutcome outcome =
      record->takesAsText(resolved, settings) && record->textAt(0, bytes, length, indicator)
          ? copyText(bytes, length, target, nextByte)
          : record->convertImpToAppValue(0, resolved, target, nextByte, settings);
  if (outcome.sqlState != nullptr) diagnostics_.postDiagnostic(outcome.sqlState);
  const SQLRETURN rc = outcome.rc;
  if (!succeeded(rc)) return rc;
  const bool text = resolved == SQL_C_CHAR || resolved == SQL_C_WCHAR;
  const bool binary = resolved == SQL_C_BINARY;
  // An empty value delivered whole is read to its end as a longer one is: the next call answers
  // SQL_NO_DATA, so that a client reading pieces until then comes to an end.
  if ((text || binary) && nextByte == 0 && !outcome.truncated && indicator != SQL_NULL_DATA) nextByte = 1;
  record->setNextByte(nextByte);

  if (lengthOrIndicator != nullptr) {
    *lengthOrIndicator = (indicator == SQL_NO_TOTAL || indicator == SQL_NULL_DATA) ? indicator : octetLength;
  } else if (indicator == SQL_NULL_DATA) {
    return diagnostics_.fail("22002");
  }
  const bool tracing = isTracing();
  if (tracing) {
    trace(std::string("// isTextType 2: ") + (text ? "1" : "0") + "  isBinaryType: " + (binary ? "1" : "0"));
  }
  if ((text || binary) && indicator != SQL_NULL_DATA) {
    if (tracing) {
      trace("// octetLength: " + std::to_string(octetLength) + "  bufferLength: " + std::to_string(bufferLength));
    }
    // Also with a buffer of no bytes: something is left that the client did not get.
    if (outcome.truncated) {
      diagnostics_.postDiagnostic("01004");
      return SQL_SUCCESS_WITH_INFO;
    }
  }
  return rc;
}

}  // namespace tarnwell
