#pragma once
// The whole diagnostics area of one handle, not only its header: the records (record 1 is element 0,
// the newest) and the header fields that SQLGetDiagField reads with record number 0.
#include <cstddef>
#include <string>
#include <vector>

#include "framework/diagnostics/DiagnosticOwner.h"
#include "framework/diagnostics/DiagnosticRecord.h"
#include "framework/Odbc.h"

namespace tarnwell {

// The fields of the header (SQL_DIAG_NUMBER, the row counts, the dynamic function, the return code)
// as opposed to those of a record.
[[nodiscard]] bool isDiagnosticHeaderField(SQLSMALLINT identifier) noexcept;

// The native code of HY000 "Connection lost": a statement run after its connection was closed.
inline constexpr SQLINTEGER kConnectionLostNative = 1000;

class DiagnosticHeader {
 public:
  // `owner` is the handle's environment; not owned. It may be null only where nothing traces
  // (the prefix then has empty names).
  explicit DiagnosticHeader(DiagnosticOwner* owner) noexcept : owner_(owner) {}

  // The new record becomes record 1; earlier ones move up by one. The framework's own records
  // use the defaults: native code 0, empty message (read as the standard text), column and row -1.
  // Throws std::bad_alloc when the record cannot be stored; earlier records are kept.
  void postDiagnostic(const char* sqlState, SQLINTEGER native = 0, const char* message = "",
                      SQLINTEGER columnNumber = -1, SQLLEN rowNumber = -1,
                      DiagnosticOrigin origin = DiagnosticOrigin::Driver);
  // The record becomes record 1, as postDiagnostic's.
  void postRecord(DiagnosticRecord record);
  // Copies of `other`'s records become this header's newest, in their order: a layer that takes
  // over another layer's failure keeps every record of it whole (texts, native codes, rows, origin).
  // The `skipNewest` newest of them are left out (a layer that words those itself).
  void postCopiesOf(const DiagnosticHeader& other, std::size_t skipNewest = 0);
  // The one way an operation fails: posts the record as postDiagnostic does and answers SQL_ERROR,
  // so `return diagnostics.fail("HY009");` ends the operation.
  [[nodiscard]] SQLRETURN fail(const char* sqlState, SQLINTEGER native = 0, const char* message = "",
                               SQLINTEGER columnNumber = -1, SQLLEN rowNumber = -1) {
    postDiagnostic(sqlState, native, message, columnNumber, rowNumber);
    return SQL_ERROR;
  }
  // The new record becomes the last one.
  void appendDiagnostic(const char* sqlState, SQLINTEGER native = 0, const char* message = "",
                        SQLINTEGER columnNumber = -1, SQLLEN rowNumber = -1);
  void appendRecord(DiagnosticRecord record);
  // Every call starts with one, so a header with nothing to clear answers from its count alone,
  // and the clearing itself stays out of line.
  void clear() noexcept {
    if (!records_.empty()) clearRecords();
  }
  [[nodiscard]] bool isEmpty() const noexcept { return records_.empty(); }
  [[nodiscard]] std::size_t getRecordCount() const noexcept { return records_.size(); }
  // Record `number` (1-based), or null when there is no such record.
  [[nodiscard]] const DiagnosticRecord* getRecord(SQLSMALLINT number) const noexcept;
  [[nodiscard]] DiagnosticRecord* getRecord(SQLSMALLINT number) noexcept;
  // Gives the `count` newest records that name no row the row `rowNumber`: what one row of a
  // parameter array posted.
  void setRowNumberOfNewest(std::size_t count, SQLLEN rowNumber) noexcept;
  // Puts the records in ODBC's order for a parameter array: by row number (those of an unknown row
  // first, then those of no row, then row 1, 2, ...), each row's records in the order they came.
  void orderByRow();

  // SQLGetDiagRec with "[vendor][component] " before the message. SQL_ERROR for a record number
  // below 1 or a negative buffer length (nothing written), SQL_NO_DATA past the last record.
  // A cut message is terminated inside the buffer and `textLength` gets the full length.
  [[nodiscard]] SQLRETURN getPrefixedDiagRec(const char* component, SQLSMALLINT recordNumber, SQLCHAR* sqlState,
                                             SQLINTEGER* native, SQLCHAR* message, SQLSMALLINT bufferLength,
                                             SQLSMALLINT* textLength) const;
  // getPrefixedDiagRec with the owner's product name as the component.
  [[nodiscard]] SQLRETURN getDiagRec(SQLSMALLINT recordNumber, SQLCHAR* sqlState, SQLINTEGER* native, SQLCHAR* message,
                                     SQLSMALLINT bufferLength, SQLSMALLINT* textLength) const;
  // SQLError: record 1 as getPrefixedDiagRec reads it with the same component (one record reads
  // alike whichever function reads it), and that record goes; the records after it stay for the
  // next SQLError. A text cut to the buffer (SQL_SUCCESS_WITH_INFO) is handed over in pieces: the
  // words that did not fit stay as record 1, with its SQLSTATE and native code, so that a caller that
  // reads until SQL_NO_DATA (the Driver Manager after a failed connect, with 512 bytes) gets all of
  // them and always comes to an end. A buffer too small for any of the words takes the record whole.
  [[nodiscard]] SQLRETURN takePrefixedForError(const char* component, SQLCHAR* sqlState, SQLINTEGER* native,
                                               SQLCHAR* message, SQLSMALLINT bufferLength, SQLSMALLINT* textLength);
  // takePrefixedForError with the owner's product name as the component, as getDiagRec reads.
  [[nodiscard]] SQLRETURN takeForError(SQLCHAR* sqlState, SQLINTEGER* native, SQLCHAR* message,
                                       SQLSMALLINT bufferLength, SQLSMALLINT* textLength);
  // SQLGetDiagField; messages come without prefix. Header fields answer for any record number
  // of 0 or more; record fields need a record number of 1 or more.
  [[nodiscard]] SQLRETURN getDiagField(SQLSMALLINT recordNumber, SQLSMALLINT identifier, SQLPOINTER info,
                                       SQLSMALLINT bufferLength, SQLSMALLINT* stringLength) const;

  [[nodiscard]] std::string getDynamicFunction() const;
  [[nodiscard]] SQLLEN getRowCount() const noexcept { return rowCount_; }
  void setCursorRowCount(SQLLEN count) noexcept { cursorRowCount_ = count; }
  void setDynamicFunctionCode(SQLINTEGER code) noexcept { dynamicFunctionCode_ = code; }
  void setRowCount(SQLLEN count) noexcept { rowCount_ = count; }

  // Replaces this header's records by copies of `other`'s; owner and header fields stay.
  void copyFrom(const DiagnosticHeader& other);

  [[nodiscard]] DiagnosticOwner* getOwner() const noexcept { return owner_; }

 private:
  [[gnu::noinline]] void clearRecords() noexcept;
  void traceRecord(const DiagnosticRecord& record) const;
  // "[vendor][component] ", what a client reads before each message.
  [[nodiscard]] std::string prefixText(const char* component) const;
  // The owner's product name, the component of getDiagRec and takeForError (the handles that
  // speak for no database: the environment, a connection before its back end is chosen).
  [[nodiscard]] const char* componentName() const noexcept;

  DiagnosticOwner* owner_;
  std::vector<DiagnosticRecord> records_;
  SQLLEN cursorRowCount_ = 0;
  SQLINTEGER dynamicFunctionCode_ = 0;
  SQLLEN rowCount_ = 0;
};

}  // namespace tarnwell
