#pragma once
// The object behind an ODBC descriptor handle and behind the four descriptors of every statement:
// the header fields and the records 0 (bookmark) to count, the ODBC descriptor operations, the
// address arithmetic of bound arrays, and the conversion of a fetched row into bound columns.
//
// Records are always numbered 0..count without gaps, so they live in a vector indexed by record
// number: ordered like a map and reached in O(1) on the fetch path.
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "framework/descriptors/DescriptorContext.h"
#include "framework/descriptors/DescriptorRecord.h"
#include "framework/descriptors/DescriptorUser.h"
#include "framework/diagnostics/DiagnosticHeader.h"
#include "framework/Odbc.h"

namespace tarnwell {

// The highest count: count + 1 records must be numbered by a signed 16-bit value.
inline constexpr SQLSMALLINT kMaxDescriptorCount = 32766;

class Descriptor final : public DescriptorContext {
 public:
  // `connection` may be null only where nothing traces and no connection setting is asked.
  Descriptor(DescriptorConnection* connection, SQLINTEGER kind);
  ~Descriptor();
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;

  // Statements that use this application-allocated descriptor as their APD or ARD. When the
  // client frees the descriptor they fall back to their implicit ones (ODBC), so no statement
  // keeps a pointer to a freed descriptor.
  void attachStatement(DescriptorUser* statement);
  void detachStatement(DescriptorUser* statement) noexcept;
  // The start of every call on the handle but the ones that read the records.
  void clearDiagnostics() noexcept { diagnostics_.clear(); }

  // --- ODBC operations ----------------------------------------------------------------------
  [[nodiscard]] SQLRETURN getDiagRec(SQLSMALLINT recordNumber, SQLCHAR* sqlState, SQLINTEGER* nativeError,
                                     SQLCHAR* message, SQLSMALLINT bufferLength, SQLSMALLINT* textLength);
  [[nodiscard]] SQLRETURN getDiagField(SQLSMALLINT recordNumber, SQLSMALLINT identifier, SQLPOINTER info,
                                       SQLSMALLINT bufferLength, SQLSMALLINT* stringLength);
  [[nodiscard]] SQLRETURN setDescField(SQLSMALLINT recordNumber, SQLSMALLINT field, SQLPOINTER value,
                                       SQLINTEGER bufferLength);
  [[nodiscard]] SQLRETURN getDescField(SQLSMALLINT recordNumber, SQLSMALLINT field, SQLPOINTER value,
                                       SQLINTEGER bufferLength, SQLINTEGER* stringLength);
  [[nodiscard]] SQLRETURN setDescRec(SQLSMALLINT recordNumber, SQLSMALLINT type, SQLSMALLINT subType, SQLLEN length,
                                     SQLSMALLINT precision, SQLSMALLINT scale, SQLPOINTER data, SQLLEN* stringLength,
                                     SQLLEN* indicator);
  // The record stored under `recordNumber`, or null. Never changes the record set.
  [[nodiscard]] DescriptorRecord* getRecord(SQLSMALLINT recordNumber) const noexcept {
    return recordNumber >= 0 && static_cast<std::size_t>(recordNumber) < records_.size()
               ? records_[static_cast<std::size_t>(recordNumber)].get()
               : nullptr;
  }
  [[nodiscard]] SQLRETURN getDescRec(SQLSMALLINT recordNumber, SQLCHAR* name, SQLSMALLINT bufferLength,
                                     SQLSMALLINT* nameLength, SQLSMALLINT* type, SQLSMALLINT* subType, SQLLEN* length,
                                     SQLSMALLINT* precision, SQLSMALLINT* scale, SQLSMALLINT* nullable);
  // SQLCopyDesc, called on the target: copies the source's header fields (but the allocation
  // type) and records. An IRD cannot be a target ("HY016").
  [[nodiscard]] SQLRETURN copyDesc(Descriptor* source);

  // --- record creation (describing result columns) -------------------------------------------
  [[nodiscard]] DescriptorRecord* addRecordWithTypeName(std::string name, SQLSMALLINT conciseType, std::string typeName,
                                                        SQLSMALLINT nullable, SQLSMALLINT isUnsigned);
  [[nodiscard]] DescriptorRecord* addRecord(std::string name, SQLSMALLINT conciseType, SQLSMALLINT nullable,
                                            SQLSMALLINT isUnsigned);

  // --- header setters: callers have checked the values --------------------------------------
  [[nodiscard]] SQLRETURN setArraySize(SQLULEN size) noexcept {
    arraySize_ = size;
    return SQL_SUCCESS;
  }
  [[nodiscard]] SQLRETURN setArrayStatusPtr(SQLUSMALLINT* p) noexcept {
    arrayStatusPtr_ = p;
    return SQL_SUCCESS;
  }
  [[nodiscard]] SQLRETURN setBindOffsetPtr(SQLLEN* p) noexcept {
    bindOffsetPtr_ = p;
    return SQL_SUCCESS;
  }
  [[nodiscard]] SQLRETURN setBindType(SQLINTEGER t) noexcept {
    bindType_ = t;
    return SQL_SUCCESS;
  }
  // Grows or shrinks the records to 0..count. "07009" for a count below 0 or above 32766.
  [[nodiscard]] SQLRETURN setCount(SQLSMALLINT count);
  // Grows with every change of the record set (count, added records): whoever built the records
  // can tell that no one has replaced them since.
  [[nodiscard]] std::uint64_t getChangeCount() const noexcept { return changes_; }
  [[nodiscard]] SQLRETURN setRowsProcessedPtr(SQLULEN* p) noexcept {
    rowsProcessedPtr_ = p;
    return SQL_SUCCESS;
  }

  // --- header getters -----------------------------------------------------------------------
  [[nodiscard]] SQLSMALLINT getAllocType() const noexcept { return allocType_; }
  [[nodiscard]] SQLULEN getArraySize() const noexcept { return arraySize_; }
  [[nodiscard]] SQLUSMALLINT* getArrayStatusPtr() const noexcept { return arrayStatusPtr_; }
  [[nodiscard]] SQLLEN* getBindOffsetPtr() const noexcept { return bindOffsetPtr_; }
  [[nodiscard]] SQLINTEGER getBindType() const noexcept { return bindType_; }
  [[nodiscard]] SQLSMALLINT getCount() const noexcept {
    return records_.empty() ? SQLSMALLINT{0} : static_cast<SQLSMALLINT>(records_.size() - 1);
  }
  [[nodiscard]] SQLULEN* getRowsProcessedPtr() const noexcept { return rowsProcessedPtr_; }

  // --- binding and conversion ---------------------------------------------------------------
  // Address of row `row`'s element of an array bound at `base`.
  [[nodiscard]] SQLPOINTER elementAddress(SQLPOINTER base, SQLSMALLINT cType, SQLULEN row,
                                          SQLLEN bufferLength) const noexcept;
  // Where rowset position `row` of `bound` (a record of this descriptor) lives: its element of
  // the data array and its length and indicator variables, with the bind type and the bind offset
  // applied. `cType` is the record's C type, resolved.
  [[nodiscard]] AppBuffer boundElement(const DescriptorRecord& bound, SQLSMALLINT cType, SQLULEN row) const noexcept;
  // Called on an ARD: converts the bound columns (1..n; the bookmark column is the statement's,
  // which knows each row's number) of one fetched row from `ird`'s value row
  // `impRow` into rowset position `row`. Answers the worst outcome among the columns
  // (SQL_SUCCESS_WITH_INFO or SQL_ERROR, each posted on `diagnostics` or this descriptor's),
  // so that the fetch can mark the row.
  // `cutColumn`, when given, receives the first column (from 1) whose value did not fit its
  // buffer whole, or 0.
  [[nodiscard]] SQLRETURN convertImpColumns(SQLULEN row, Descriptor* ird, SQLULEN impRow, SQLINTEGER retrieveData,
                                            DiagnosticHeader* diagnostics = nullptr, SQLSMALLINT* cutColumn = nullptr);
  // convertImpColumns in two steps, for the rows of one fetch: the bound columns are read once
  // (where each value goes, its C type, whether it is a plain copy), then each row is converted
  // by a walk over them alone. Nothing in between may change this descriptor; records added to or
  // taken from `ird` in between are seen, and the columns read again. A client that reads by
  // SQLGetData alone binds no column at all: each fetch then costs two tests here.
  void readBoundColumns(const Descriptor& ird, SQLINTEGER retrieveData) {
    if (records_.size() > 1) {
      readEveryBoundColumn(ird, retrieveData);
    } else {
      boundColumns_.clear();
      boundIrd_ = nullptr;
    }
  }
  [[nodiscard]] SQLRETURN convertBoundRow(SQLULEN row, SQLULEN impRow, DiagnosticHeader* diagnostics = nullptr,
                                          SQLSMALLINT* cutColumn = nullptr) {
    if (boundIrd_ != nullptr) return convertEveryBoundColumn(row, impRow, diagnostics, cutColumn);
    if (cutColumn != nullptr) *cutColumn = 0;
    return SQL_SUCCESS;
  }
  void freeImpBuffers() noexcept;
  void resetNextByte() noexcept;

  // Forgets every record but the bookmark record; an implementation descriptor also frees the
  // bookmark record's buffers, which belonged to the result being forgotten.
  [[nodiscard]] SQLRETURN clear();

  // The caller guarantees that the record exists; a missing one is ignored.
  [[nodiscard]] SQLRETURN setRecordDataPtr(SQLSMALLINT recordNumber, SQLPOINTER p) noexcept;
  [[nodiscard]] SQLRETURN setRecordIndicatorPtr(SQLSMALLINT recordNumber, SQLLEN* p) noexcept;
  [[nodiscard]] SQLRETURN setRecordOctetLengthPtr(SQLSMALLINT recordNumber, SQLLEN* p) noexcept;

 private:
  std::vector<DescriptorUser*> users_;
  [[nodiscard]] SQLRETURN setHeaderField(SQLSMALLINT field, SQLPOINTER value);
  [[nodiscard]] SQLRETURN getHeaderField(SQLSMALLINT field, SQLPOINTER value);
  // readBoundColumns and convertBoundRow where columns may be bound.
  void readEveryBoundColumn(const Descriptor& ird, SQLINTEGER retrieveData);
  [[nodiscard]] SQLRETURN convertEveryBoundColumn(SQLULEN row, SQLULEN impRow, DiagnosticHeader* diagnostics,
                                                  SQLSMALLINT* cutColumn);

  // One bound column as readBoundColumns found it: its value in the IRD, and the first elements of
  // its buffers (the bind offset applied).
  struct BoundColumn {
    const DescriptorRecord* imp;
    char* data;
    SQLLEN dataStride;
    SQLLEN bufferLength;
    SQLLEN* octetLength;
    SQLLEN* indicator;
    SQLSMALLINT number;
    SQLSMALLINT cType;  // resolved
    bool asText;        // a value not NULL is copied byte for byte (DescriptorRecord::takesAsText)
  };

  std::uint64_t changes_ = 0;
  std::vector<std::unique_ptr<DescriptorRecord>> records_;
  std::vector<BoundColumn> boundColumns_;  // kept between fetches: read again, never reallocated
  SQLLEN boundLengthStride_ = sizeof(SQLLEN);
  const ConversionSettings* boundSettings_ = nullptr;
  const Descriptor* boundIrd_ = nullptr;
  std::uint64_t boundIrdChanges_ = 0;  // its change count when the bound columns were read
  SQLINTEGER boundRetrieveData_ = SQL_RD_ON;
  SQLSMALLINT allocType_;
  SQLULEN arraySize_ = 1;
  SQLUSMALLINT* arrayStatusPtr_ = nullptr;
  SQLLEN* bindOffsetPtr_ = nullptr;
  SQLINTEGER bindType_ = SQL_BIND_BY_COLUMN;
  SQLULEN* rowsProcessedPtr_ = nullptr;
};

}  // namespace tarnwell
