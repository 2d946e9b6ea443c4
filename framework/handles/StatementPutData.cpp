// SQLPutData: the pieces of a parameter value sent at execution time.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "framework/handles/Connection.h"
#include "framework/descriptors/Descriptor.h"
#include "framework/descriptors/DescriptorRecord.h"
#include "framework/descriptors/ParameterBinding.h"
#include "framework/SqlTypes.h"
#include "framework/handles/Statement.h"
#include "framework/trace/TraceValueNames.h"

namespace tarnwell {

namespace {

// The length/indicator variable of one parameter row: ODBC lets an application bind it as the
// indicator pointer, the octet-length pointer, or (SQLBindParameter) both.
std::string hexBytes(const unsigned char* bytes, SQLLEN count) {
  // Writes at most the first 10 bytes, each as two lowercase hex digits and a space, so bytes
  // {0xAB, 0x01} give "ab 01 "; the callers label the line truncated when there were more.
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

// ---- data at execution --------------------------------------------------------------------------

SQLRETURN Statement::putData(SQLPOINTER data, SQLLEN lengthOrIndicator) {
  // A zero parameter number means no parameter is waiting for data.
  if (currentParameter_ == 0) {
    // No SQLParamData asked for data: the bytes would go nowhere.
    return diagnostics_.fail("HY010");
  }
  DescriptorRecord* record = ipd_->getRecord(currentParameter_);
  if (record == nullptr) {
    return diagnostics_.fail("HY010");
  }
  // Non-negative lengths pass, as do SQL_NULL_DATA and the nul-terminated marker; any other
  // negative value is refused.
  if (lengthOrIndicator < 0 && lengthOrIndicator != SQL_NULL_DATA && !isNulTerminatedLength(lengthOrIndicator)) {
    return diagnostics_.fail("HY090");
  }
  auto* held = static_cast<unsigned char*>(record->getDataPtr());
  SQLLEN* heldLength = record->getIndicatorPtr();
  // With no indicator on the record, one is allocated and handed to the record; it holds the
  // length gathered so far across calls.
  if (heldLength == nullptr) {
    heldLength = static_cast<SQLLEN*>(std::malloc(sizeof(SQLLEN)));
    if (heldLength == nullptr) {
      return diagnostics_.fail("HY001");
    }
    *heldLength = 0;
    (void)record->setIndicatorPtr(heldLength);
  }
  // The length before this piece, read before anything changes it.
  const SQLLEN old = *heldLength;
  if (isTracing()) {
    trace("// putData: data: " + pointerText(data) + " dataArray: " + pointerText(held) +
          " len or ind: " + std::to_string(lengthOrIndicator));
  }
  // A null pointer changes nothing, even when the indicator is SQL_NULL_DATA.
  if (data == nullptr) return SQL_SUCCESS;
  SQLLEN length = lengthOrIndicator;
  if (isNulTerminatedLength(length)) length = static_cast<SQLLEN>(std::strlen(static_cast<const char*>(data)));

  // First piece: a NULL value stores no buffer and marks the indicator SQL_NULL_DATA. Otherwise at
  // least one byte is allocated, so an empty first piece still leaves a buffer and the next call
  // appends to it.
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
  // Once data is held, a later SQL_NULL_DATA piece is ignored.
  if (lengthOrIndicator == SQL_NULL_DATA) return SQL_SUCCESS;
  // A negative old length, such as SQL_NULL_DATA, counts as no bytes.
  const SQLLEN previous = old > 0 ? old : 0;
  if (isTracing()) trace("// putData: old len: " + std::to_string(previous) + " new len: " + std::to_string(length));
  // Checked before previous + length is formed, so the sum cannot overflow SQLLEN.
  if (length > std::numeric_limits<SQLLEN>::max() - previous) {
    return diagnostics_.fail("HY001");
  }
  // Held here until the record takes it: the trace lines below may throw.
  std::unique_ptr<unsigned char, decltype(&std::free)> bytes(
      static_cast<unsigned char*>(std::malloc(static_cast<std::size_t>(previous + length) + 1)), &std::free);
  if (bytes == nullptr) {
    return diagnostics_.fail("HY001");
  }
  // Old bytes first, then the new piece: with 5 bytes held and a 3-byte piece, 9 bytes are
  // allocated and the indicator becomes 8.
  if (previous > 0) std::memcpy(bytes.get(), held, static_cast<std::size_t>(previous));
  if (length > 0) std::memcpy(bytes.get() + previous, data, static_cast<std::size_t>(length));
  if (isTracing()) {
    trace(std::string(previous > 10 ? "// previous data (truncated): " : "// previous data: ") +
          hexBytes(held, previous));
    trace(std::string(length > 10 ? "// appended data (truncated): " : "// appended data: ") +
          hexBytes(static_cast<const unsigned char*>(data), length));
  }
  *heldLength = previous + length;
  (void)record->setDataPtr(bytes.release());
  // The old buffer is freed only after the record holds the new one.
  std::free(held);
  return SQL_SUCCESS;
}

}  // namespace tarnwell
