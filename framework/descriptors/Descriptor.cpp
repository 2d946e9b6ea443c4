/*
 * Implements the ODBC descriptor operations over a vector of records indexed by record number.
 * Record 0 is the bookmark record, and the count is the vector's size minus one. Header fields
 * pass through a rule table that can refuse a set or a get for each descriptor kind. Record fields
 * go to the DescriptorRecord at that index, and setDescField grows the vector first. setCount and
 * added records raise a change counter, so that an ARD, which caches each bound column's
 * addresses, strides and C type against an IRD, can notice that the IRD's records changed and read
 * them again before convertBoundRow converts a row.
 */
#include "framework/descriptors/Descriptor.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <new>
#include <string>

#include "framework/descriptors/DescriptorHeaderFields.h"
#include "framework/SqlTypes.h"
#include "framework/text/OutputBuffer.h"
#include "framework/trace/TraceStream.h"

namespace tarnwell {

namespace {

using HeaderWidth = DescriptorHeaderWidth;
using HeaderRule = DescriptorHeaderRule;

// Answers null when `field` is not a header field; the callers then treat it as a record field.
constexpr const HeaderRule* findHeaderRule(SQLSMALLINT field) noexcept { return findDescriptorHeaderRule(field); }

// Bit `kind` of `mask` set means the operation is refused for that kind: mask 4 with kind 2 gives
// (4 >> 2) & 1 = 1, refused. Any kind outside 0..4 is refused whatever the mask.
constexpr bool refused(std::uint8_t mask, SQLINTEGER kind) noexcept {
  return kind >= 0 && kind <= 4 ? ((mask >> kind) & 1u) != 0 : true;
}

// Size of one element of a column-wise bound array of C type `cType`: a fixed-size value's own size,
// else the buffer length given with the binding.
constexpr SQLLEN elementSize(SQLSMALLINT cType, SQLLEN bufferLength) noexcept {
  const unsigned char size = cTypeTraits(cType).size;
  if (size != 0) return size;
  // A nonzero traits size marks a fixed-size type. An unknown family steps by one byte, and
  // variable-length types step by the binding's buffer length: with a buffer length of 21, row 3
  // starts at base + 63.
  return cTypeTraits(cType).family == ValueFamily::Unknown ? 1 : bufferLength;
}

// Ranks SQL_ERROR above SQL_SUCCESS_WITH_INFO above success; any other code, SQL_NO_DATA for one,
// counts as SQL_SUCCESS here.
constexpr SQLRETURN worse(SQLRETURN a, SQLRETURN b) noexcept {
  if (a == SQL_ERROR || b == SQL_ERROR) return SQL_ERROR;
  if (a == SQL_SUCCESS_WITH_INFO || b == SQL_SUCCESS_WITH_INFO) return SQL_SUCCESS_WITH_INFO;
  return SQL_SUCCESS;
}

}  // namespace

// Only kDescriptorAllocated reports SQL_DESC_ALLOC_USER; every other kind reports
// SQL_DESC_ALLOC_AUTO, and copyDesc never changes it.
Descriptor::Descriptor(DescriptorConnection* connection, SQLINTEGER kind)
    : DescriptorContext(connection, kind),
      allocType_(kind == kDescriptorAllocated ? SQL_DESC_ALLOC_USER : SQL_DESC_ALLOC_AUTO) {
  (void)setCount(0);
  // Takes the connection's code pages and trace stream once, at construction, into the settings
  // that conversions against this descriptor's records read.
  readConversionSettings();
}

Descriptor::~Descriptor() {
  // Statements may still name us as their APD/ARD; they revert to their implicit descriptors.
  const std::vector<DescriptorUser*> users = std::move(users_);
  // users_ was emptied by the move, so a releaseAppDescriptor that calls back into detachStatement
  // erases from the empty member rather than from the vector being walked.
  for (DescriptorUser* user : users) {
    user->releaseAppDescriptor(this);
  }
}

// ---- diagnostics ----------------------------------------------------------------------------------

SQLRETURN Descriptor::getDiagRec(SQLSMALLINT recordNumber, SQLCHAR* sqlState, SQLINTEGER* nativeError, SQLCHAR* message,
                                 SQLSMALLINT bufferLength, SQLSMALLINT* textLength) {
  // A null connection and a null name both give an empty component prefix.
  const char* component = connection_ ? connection_->getNativeDbmsName() : "";
  return diagnostics_.getPrefixedDiagRec(component ? component : "", recordNumber, sqlState, nativeError, message,
                                         bufferLength, textLength);
}

SQLRETURN Descriptor::getDiagField(SQLSMALLINT recordNumber, SQLSMALLINT identifier, SQLPOINTER info,
                                   SQLSMALLINT bufferLength, SQLSMALLINT* stringLength) {
  // Any record answers the names; a record number below 1 is refused below like every record field.
  if (recordNumber > 0 && (identifier == SQL_DIAG_CONNECTION_NAME || identifier == SQL_DIAG_SERVER_NAME)) {
    // The data source name is answered for any positive record number, whether or not such a
    // diagnostic record exists. Without a connection the text is null-terminated.
    const char* name = connection_ ? connection_->getDataSourceName() : "";
    const bool terminate = connection_ ? connection_->getOutputNts() : true;
    (void)copyOutCString(info, stringLength, name ? name : "", bufferLength, terminate);
    // Whatever copyOutCString reports, truncation included, is dropped: the call answers
    // SQL_SUCCESS.
    return SQL_SUCCESS;
  }
  return diagnostics_.getDiagField(recordNumber, identifier, info, bufferLength, stringLength);
}

// ---- fields -----------------------------------------------------------------------------------

SQLRETURN Descriptor::setHeaderField(SQLSMALLINT field, SQLPOINTER value) {
  // Integer-valued header fields arrive packed into the pointer argument, as SQLSetDescField
  // passes them, and are read back from its bits.
  const auto v = reinterpret_cast<std::intptr_t>(value);
  switch (field) {
    case SQL_DESC_ARRAY_SIZE: return setArraySize(static_cast<SQLULEN>(v));
    case SQL_DESC_ARRAY_STATUS_PTR: return setArrayStatusPtr(static_cast<SQLUSMALLINT*>(value));
    case SQL_DESC_BIND_OFFSET_PTR: return setBindOffsetPtr(static_cast<SQLLEN*>(value));
    case SQL_DESC_BIND_TYPE: return setBindType(static_cast<SQLINTEGER>(v));
    case SQL_DESC_ROWS_PROCESSED_PTR: return setRowsProcessedPtr(static_cast<SQLULEN*>(value));
    // Shrinking destroys the records above the new count together with their bindings.
    case SQL_DESC_COUNT: return setCount(static_cast<SQLSMALLINT>(v));
    // SQL_DESC_ALLOC_TYPE lands here as well: it can be read but not set.
    default: return diagnostics_.fail("HY091");
  }
}

SQLRETURN Descriptor::getHeaderField(SQLSMALLINT field, SQLPOINTER value) {
  // A null destination is accepted; nothing is written.
  if (value == nullptr) return SQL_SUCCESS;
  // Writes the member's own width, so the caller's buffer must hold it: SQL_DESC_ARRAY_SIZE writes
  // sizeof(SQLULEN) bytes.
  auto put = [value](const auto v) { std::memcpy(value, &v, sizeof v); };
  switch (field) {
    case SQL_DESC_ARRAY_SIZE: put(arraySize_); break;
    case SQL_DESC_ARRAY_STATUS_PTR: put(arrayStatusPtr_); break;
    case SQL_DESC_BIND_OFFSET_PTR: put(bindOffsetPtr_); break;
    case SQL_DESC_BIND_TYPE: put(bindType_); break;
    case SQL_DESC_ROWS_PROCESSED_PTR: put(rowsProcessedPtr_); break;
    case SQL_DESC_COUNT: put(getCount()); break;
    case SQL_DESC_ALLOC_TYPE: put(allocType_); break;
    default: return diagnostics_.fail("HY091");
  }
  return SQL_SUCCESS;
}

SQLRETURN Descriptor::setDescField(SQLSMALLINT recordNumber, SQLSMALLINT field, SQLPOINTER value,
                                   SQLINTEGER bufferLength) {
  if (const HeaderRule* rule = findHeaderRule(field)) {
    // Header fields do not depend on the record number, so it does not grow the descriptor.
    if (refused(rule->setRefused, kind_)) return diagnostics_.fail("HY091");
    return setHeaderField(field, value);
  }
  // Record numbers 0..32766 are accepted. One above the count grows the descriptor: setting a
  // field of record 5 on a count of 2 adds records 3 to 5, all blank VARCHAR records.
  if (recordNumber < 0 || recordNumber > kMaxDescriptorCount) return diagnostics_.fail("07009");
  if (recordNumber > getCount()) {
    // An IRD describes a result: records without value arrays must not appear behind a call
    // that no IRD record field may make anyway.
    if (kind_ == kDescriptorIrd) return diagnostics_.fail("07009");
    const SQLRETURN rc = setCount(recordNumber);
    if (rc != SQL_SUCCESS) return rc;
  }
  // Either the record already existed or setCount just created it.
  return records_[static_cast<std::size_t>(recordNumber)]->setDescField(field, value, bufferLength);
}

SQLRETURN Descriptor::getDescField(SQLSMALLINT recordNumber, SQLSMALLINT field, SQLPOINTER value,
                                   SQLINTEGER bufferLength, SQLINTEGER* stringLength) {
  // Unlike setDescField, a number above the count is refused even for header fields, and a read
  // never grows the descriptor.
  if (recordNumber < 0 || recordNumber > getCount()) return diagnostics_.fail("07009");
  if (const HeaderRule* rule = findHeaderRule(field)) {
    if (refused(rule->getRefused, kind_)) return diagnostics_.fail("HY091");
    return getHeaderField(field, value);
  }
  return records_[static_cast<std::size_t>(recordNumber)]->getDescField(field, value, bufferLength, stringLength);
}

SQLRETURN Descriptor::setDescRec(SQLSMALLINT recordNumber, SQLSMALLINT type, SQLSMALLINT subType, SQLLEN length,
                                 SQLSMALLINT precision, SQLSMALLINT scale, SQLPOINTER data, SQLLEN* stringLength,
                                 SQLLEN* indicator) {
  // Only existing records 0..count can be set this way; nothing grows.
  DescriptorRecord* record = getRecord(recordNumber);
  if (record == nullptr) return diagnostics_.fail("07009");
  return record->setDescRec(type, subType, length, precision, scale, data, stringLength, indicator);
}

SQLRETURN Descriptor::getDescRec(SQLSMALLINT recordNumber, SQLCHAR* name, SQLSMALLINT bufferLength,
                                 SQLSMALLINT* nameLength, SQLSMALLINT* type, SQLSMALLINT* subType, SQLLEN* length,
                                 SQLSMALLINT* precision, SQLSMALLINT* scale, SQLSMALLINT* nullable) {
  DescriptorRecord* record = getRecord(recordNumber);
  if (record == nullptr) return diagnostics_.fail("07009");
  return record->getDescRec(name, bufferLength, nameLength, type, subType, length, precision, scale, nullable);
}

SQLRETURN Descriptor::copyDesc(Descriptor* source) {
  if (source == nullptr) return diagnostics_.fail("HY009");
  // Tested before the self-copy check, so copying an IRD onto itself still fails.
  if (kind_ == kDescriptorIrd) return diagnostics_.fail("HY016");
  if (source == this) return SQL_SUCCESS;
  try {
    // Build the copy apart, so that a failed allocation leaves the target as it was.
    std::vector<std::unique_ptr<DescriptorRecord>> copies;
    copies.reserve(source->records_.size());
    // Bound pointers are the application's in application descriptors but the driver's own
    // buffers in implementation descriptors, which free them: they cross only between the former.
    const bool copyPointers = !isImplementation() && !source->isImplementation();
    for (const auto& r : source->records_) {
      auto copy =
          std::make_unique<DescriptorRecord>(this, std::string(), SQL_VARCHAR, std::string(), SQL_NULLABLE_UNKNOWN, 0);
      copy->copyFieldsFrom(*r, copyPointers);
      copies.push_back(std::move(copy));
    }
    traceLine("// changing size from " + std::to_string(records_.size()) + " to " + std::to_string(copies.size()));
    // The swap cannot throw, so the target changes as a whole from here on; the old records are
    // destroyed with `copies` when the block ends.
    records_.swap(copies);
    // The allocation type stays the target's own.
    arraySize_ = source->arraySize_;
    arrayStatusPtr_ = source->arrayStatusPtr_;
    bindOffsetPtr_ = source->bindOffsetPtr_;
    bindType_ = source->bindType_;
    rowsProcessedPtr_ = source->rowsProcessedPtr_;
  } catch (const std::exception& e) {
    traceLine(std::string("// Exception: ") + e.what());
    return diagnostics_.fail("HY001");
  }
  return SQL_SUCCESS;
}

// ---- records ------------------------------------------------------------------------------------

DescriptorRecord* Descriptor::addRecordWithTypeName(std::string name, SQLSMALLINT conciseType, std::string typeName,
                                                    SQLSMALLINT nullable, SQLSMALLINT isUnsigned) {
  // With 32767 records (count 32766) the next add answers null, so the count never exceeds
  // kMaxDescriptorCount.
  if (records_.size() > static_cast<std::size_t>(kMaxDescriptorCount)) return nullptr;
  records_.push_back(std::make_unique<DescriptorRecord>(this, std::move(name), conciseType, std::move(typeName),
                                                        nullable, isUnsigned));
  // A new record changes the record set, so an ARD that read its bound columns against this IRD
  // sees a different change count and reads them again.
  ++changes_;
  DescriptorRecord* record = records_.back().get();
  // The type's own size until the describer gives another.
  record->describeSize(record->getLength(), record->getPrecision());
  return record;
}

DescriptorRecord* Descriptor::addRecord(std::string name, SQLSMALLINT conciseType, SQLSMALLINT nullable,
                                        SQLSMALLINT isUnsigned) {
  // Same as addRecordWithTypeName with an empty type name.
  return addRecordWithTypeName(std::move(name), conciseType, std::string(), nullable, isUnsigned);
}

SQLRETURN Descriptor::setCount(SQLSMALLINT count) {
  if (count < 0 || count > kMaxDescriptorCount) return diagnostics_.fail("07009");
  const std::size_t current = records_.size();
  // Records 0 to count make count + 1 entries: count 0 keeps only the bookmark record.
  const std::size_t target = static_cast<std::size_t>(count) + 1;
  // Counted even when the size stays the same, so any setCount makes cached bound columns read
  // again.
  ++changes_;
  if (tracing_) traceLine("// changing size from " + std::to_string(current) + " to " + std::to_string(target));
  if (target > current) {
    try {
      // If the reservation fails the records stay as they were. If a later allocation fails, the
      // records already appended remain and the count grows only that far.
      records_.reserve(target);
      for (std::size_t n = current; n < target; ++n)
        records_.push_back(std::make_unique<DescriptorRecord>(this, std::string(), SQL_VARCHAR, std::string(),
                                                              SQL_NULLABLE_UNKNOWN, 0));
    } catch (const std::exception& e) {
      traceLine(std::string("// Exception: ") + e.what());
      return diagnostics_.fail("HY001");
    }
  } else {
    // Destroys the records above the target; an equal size changes nothing.
    records_.resize(target);
  }
  return SQL_SUCCESS;
}

SQLRETURN Descriptor::setRecordDataPtr(SQLSMALLINT recordNumber, SQLPOINTER p) noexcept {
  DescriptorRecord* r = getRecord(recordNumber);
  // A number outside 0..count answers SQL_ERROR without posting a diagnostic; the same holds for
  // the two setters below.
  return r ? r->setDataPtr(p) : SQL_ERROR;
}

SQLRETURN Descriptor::setRecordIndicatorPtr(SQLSMALLINT recordNumber, SQLLEN* p) noexcept {
  DescriptorRecord* r = getRecord(recordNumber);
  return r ? r->setIndicatorPtr(p) : SQL_ERROR;
}

SQLRETURN Descriptor::setRecordOctetLengthPtr(SQLSMALLINT recordNumber, SQLLEN* p) noexcept {
  DescriptorRecord* r = getRecord(recordNumber);
  return r ? r->setOctetLengthPtr(p) : SQL_ERROR;
}

// ---- binding and conversion -----------------------------------------------------------------------

SQLPOINTER Descriptor::elementAddress(SQLPOINTER base, SQLSMALLINT cType, SQLULEN row,
                                      SQLLEN bufferLength) const noexcept {
  // Row-wise, the bind type is the row's size in bytes for every column: bind type 48 puts row 2
  // at base + 96. Column-wise, each column steps by its own element size.
  const SQLLEN stride =
      bindType_ != SQL_BIND_BY_COLUMN ? static_cast<SQLLEN>(bindType_) : elementSize(cType, bufferLength);
  return static_cast<char*>(base) + static_cast<SQLLEN>(row) * stride;
}

AppBuffer Descriptor::boundElement(const DescriptorRecord& bound, SQLSMALLINT cType, SQLULEN row) const noexcept {
  // Length and indicator variables step by the row size, or column-wise by one SQLLEN.
  const SQLLEN stride = bindType_ != SQL_BIND_BY_COLUMN ? static_cast<SQLLEN>(bindType_) : SQLLEN(sizeof(SQLLEN));
  // The offset is read at each call and shifts the data, length and indicator addresses alike.
  const SQLLEN offset = bindOffsetPtr_ ? *bindOffsetPtr_ : 0;
  // Offset 16, row 2, column-wise, with an 8-byte SQLLEN: the length and indicator move 16 + 2 * 8
  // = 32 bytes.
  const SQLLEN lengthStep = offset + static_cast<SQLLEN>(row) * stride;
  auto shifted = [lengthStep](SQLLEN* p) {
    return p ? reinterpret_cast<SQLLEN*>(reinterpret_cast<char*>(p) + lengthStep) : nullptr;
  };
  const auto bufferLength = static_cast<SQLLEN>(bound.getLength());
  // The offset is added to the base first, then elementAddress adds row times stride.
  return AppBuffer{elementAddress(static_cast<char*>(bound.getDataPtr()) + offset, cType, row, bufferLength),
                   bufferLength, shifted(bound.getOctetLengthPtr()), shifted(bound.getIndicatorPtr())};
}

SQLRETURN Descriptor::convertImpColumns(SQLULEN row, Descriptor* ird, SQLULEN impRow, SQLINTEGER retrieveData,
                                        DiagnosticHeader* diagnostics, SQLSMALLINT* cutColumn) {
  // Without an IRD nothing is converted and no column is reported cut.
  if (ird == nullptr) {
    if (cutColumn != nullptr) *cutColumn = 0;
    return SQL_SUCCESS;
  }
  // Reads the bound columns again on every call. A fetch of many rows uses readBoundColumns once
  // and convertBoundRow for each row.
  readBoundColumns(*ird, retrieveData);
  return convertBoundRow(row, impRow, diagnostics, cutColumn);
}

void Descriptor::readEveryBoundColumn(const Descriptor& ird, SQLINTEGER retrieveData) {
  // clear keeps the capacity, so reading the columns again reuses the same storage.
  boundColumns_.clear();
  boundIrd_ = &ird;
  // Remembered so that convertEveryBoundColumn can tell when the IRD's records were replaced.
  boundIrdChanges_ = ird.getChangeCount();
  boundRetrieveData_ = retrieveData;
  // The settings are the IRD's, the descriptor that holds the values, not this ARD's.
  boundSettings_ = &ird.conversionSettings();
  boundLengthStride_ = bindType_ != SQL_BIND_BY_COLUMN ? static_cast<SQLLEN>(bindType_) : SQLLEN(sizeof(SQLLEN));
  // Column 0 is the bookmark, which the statement writes itself; nothing else without retrieval.
  if (retrieveData != SQL_RD_ON) return;
  // Read once and built into every cached address, so a bind offset changed before the next read
  // is not seen.
  const SQLLEN offset = bindOffsetPtr_ ? *bindOffsetPtr_ : 0;
  auto shifted = [offset](SQLLEN* p) {
    return p ? reinterpret_cast<SQLLEN*>(reinterpret_cast<char*>(p) + offset) : nullptr;
  };
  // Starts at 1: the bookmark column is left to the statement.
  for (std::size_t number = 1; number < records_.size(); ++number) {
    const DescriptorRecord& bound = *records_[number];
    // A record without a data pointer is skipped whole: its length and indicator variables receive
    // nothing.
    if (bound.getDataPtr() == nullptr) continue;
    // More columns bound than the result has: nothing to convert into them.
    const DescriptorRecord* imp = ird.getRecord(static_cast<SQLSMALLINT>(number));
    if (imp == nullptr) continue;
    SQLSMALLINT cType = bound.getConciseType();
    // SQL_C_DEFAULT resolves from the IRD record's SQL type.
    if (cType == SQL_C_DEFAULT) cType = imp->getDefaultCType(imp->getType());
    const auto bufferLength = static_cast<SQLLEN>(bound.getLength());
    const SQLLEN dataStride =
        bindType_ != SQL_BIND_BY_COLUMN ? static_cast<SQLLEN>(bindType_) : elementSize(cType, bufferLength);
    // takesAsText is decided once per read, not once per row.
    boundColumns_.push_back(BoundColumn{imp, static_cast<char*>(bound.getDataPtr()) + offset, dataStride, bufferLength,
                                        shifted(bound.getOctetLengthPtr()), shifted(bound.getIndicatorPtr()),
                                        static_cast<SQLSMALLINT>(number), cType,
                                        imp->takesAsText(cType, *boundSettings_)});
  }
}

SQLRETURN Descriptor::convertEveryBoundColumn(SQLULEN row, SQLULEN impRow, DiagnosticHeader* diagnostics,
                                              SQLSMALLINT* cutColumn) {
  if (cutColumn != nullptr) *cutColumn = 0;
  // A result may describe its columns only as its first rows come (a server-side cursor), or
  // describe them anew: the records read before would be missing or gone.
  if (boundIrd_->getChangeCount() != boundIrdChanges_) readEveryBoundColumn(*boundIrd_, boundRetrieveData_);
  const ConversionSettings& settings = *boundSettings_;
  // The bind offset is already inside the cached pointers, so only the row step is added here.
  const SQLLEN lengthStep = static_cast<SQLLEN>(row) * boundLengthStride_;
  auto shifted = [lengthStep](SQLLEN* p) {
    return p ? reinterpret_cast<SQLLEN*>(reinterpret_cast<char*>(p) + lengthStep) : nullptr;
  };
  SQLRETURN result = SQL_SUCCESS;
  for (const BoundColumn& column : boundColumns_) {
    // Row 3 with a data stride of 4 lands at data + 12.
    const AppBuffer target{column.data + static_cast<SQLLEN>(row) * column.dataStride, column.bufferLength,
                           shifted(column.octetLength), shifted(column.indicator)};
    SQLULEN nextByte = 0;  // bound columns always receive a value from its first byte
    const char* text = nullptr;
    std::size_t length = 0;
    SQLLEN indicator = 0;
    ConversionOutcome outcome;
    // The byte copy applies only when textAt yields text for this row; otherwise the value goes
    // through the general conversion.
    if (column.asText && column.imp->textAt(impRow, text, length, indicator)) {
      // The indicator is written before the copy, which fills the data and length targets.
      if (target.indicatorOut) *target.indicatorOut = indicator;
      outcome = copyText(text, length, target, nextByte);
    } else {
      if (settings.trace) settings.trace->writeLine("// ---> converting imp column: " + std::to_string(column.number));
      outcome = column.imp->convertImpToAppValue(impRow, column.cType, target, nextByte, settings);
    }
    // A clean outcome adds nothing to the diagnostics or the result.
    if (outcome.sqlState == nullptr && outcome.rc == SQL_SUCCESS && !outcome.truncated) continue;
    if (outcome.sqlState)
      (diagnostics ? *diagnostics : diagnostics_)
          .postDiagnostic(outcome.sqlState, 0, "", column.number, static_cast<SQLLEN>(row + 1));
    // Only the first truncated column is kept; later truncations leave it as set.
    if (outcome.truncated && column.number != 0 && cutColumn != nullptr && *cutColumn == 0) *cutColumn = column.number;
    // A truncation that answers SQL_SUCCESS with no state leaves the result unchanged here.
    result = worse(result, outcome.rc);
  }
  return result;
}

void Descriptor::freeImpBuffers() noexcept {
  // Application descriptors hold the application's own buffers, so only implementation descriptors
  // free anything.
  if (!isImplementation()) return;
  for (auto& r : records_) r->freeOwnedBuffers();
}

SQLRETURN Descriptor::clear() {
  // Record 0 outlives the count change, so its buffers would otherwise be overwritten, unfreed,
  // by the next result.
  if (isImplementation() && !records_.empty()) records_.front()->freeOwnedBuffers();
  // Destroys every record above the bookmark record.
  return setCount(0);
}

void Descriptor::resetNextByte() noexcept {
  // Every record's next-byte position goes back to 0, the position bound columns also start from.
  for (auto& r : records_) r->setNextByte(0);
}

}  // namespace tarnwell

namespace tarnwell {

void Descriptor::attachStatement(DescriptorUser* statement) {
  // A statement already attached is not added twice.
  if (std::find(users_.begin(), users_.end(), statement) == users_.end()) {
    users_.push_back(statement);
  }
}

void Descriptor::detachStatement(DescriptorUser* statement) noexcept {
  // Removes every occurrence; a statement that is not attached changes nothing.
  users_.erase(std::remove(users_.begin(), users_.end(), statement), users_.end());
}

}  // namespace tarnwell
