#pragma once
// Wide (SQL_C_WCHAR) data for an adapted driver that has only ANSI entry points. Such a driver
// (psqlodbca, SQLite ODBC) refuses SQL_C_WCHAR, so the repeater does what a Driver Manager does in
// front of an ANSI driver: it asks for SQL_C_CHAR in buffers of its own and converts between the
// driver's character data and the client's UTF-16 buffers. The driver's characters are in the
// connection's database code page (UTF-8 unless the data source says otherwise).
//
// Bound arrays keep the client's layout: the driver computes row r's address of our buffers with
// the same binding type and offset as it would for the client's, so our buffers are laid out with
// the client's row-wise stride, or column-wise with our own element length, and are handed to the
// driver less the offset that it adds.
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/Odbc.h"
#include "framework/text/TextEncoding.h"

namespace tarnwell {

// How the client's array of one binding is laid out at this moment.
struct BoundArrayLayout {
  SQLULEN rows = 1;
  SQLINTEGER bindType = SQL_BIND_BY_COLUMN;  // else the row-wise stride in bytes
  SQLLEN offset = 0;                         // the value behind the bind offset pointer

  [[nodiscard]] bool operator==(const BoundArrayLayout&) const = default;
  // Row `row`'s element of an array bound at `base` whose column-wise elements are `elementLength`
  // bytes long; null for a null base.
  [[nodiscard]] char* element(void* base, SQLLEN elementLength, SQLULEN row) const noexcept;
  [[nodiscard]] SQLLEN* indicator(SQLLEN* base, SQLULEN row) const noexcept;
};

// The longest run of whole UTF-8 characters at the start of `text`: a character whose bytes have
// not all arrived yet is left for later.
[[nodiscard]] std::size_t completeUtf8Prefix(std::string_view text) noexcept;

// Puts UTF-8 text into a client's buffer of `bufferLength` bytes, cut on a whole character and
// terminated inside it; `lengthOut` receives the whole text's length in bytes. True when cut.
bool placeUtf8(void* out, SQLSMALLINT* lengthOut, std::string_view text, SQLSMALLINT bufferLength) noexcept;

// Text between the driver's code page and UTF-8.
[[nodiscard]] std::string driverTextToUtf8(std::string_view text, CodePage driverCodePage);
[[nodiscard]] std::string utf8ToDriverText(std::string_view text, CodePage driverCodePage);

// A client's SQL_C_WCHAR column, bound on the driver as SQL_C_CHAR into buffers of ours.
class WideColumnShadow {
 public:
  WideColumnShadow(SQLPOINTER clientValue, SQLLEN clientLength, SQLLEN* clientIndicator) noexcept
      : clientValue_(clientValue), clientLength_(clientLength), clientIndicator_(clientIndicator) {}

  // Lays our buffers out for the client's layout; true when their addresses changed and the
  // driver's binding has to be made again.
  [[nodiscard]] bool arrange(const BoundArrayLayout& layout);
  // What the driver is bound to, less the offset it adds.
  [[nodiscard]] SQLPOINTER driverValue() const noexcept;
  [[nodiscard]] SQLLEN driverLength() const noexcept { return driverLength_; }
  [[nodiscard]] SQLLEN* driverIndicator() const noexcept;
  // Before a fetch: marks every row of the rowset as not written.
  void clearRows() noexcept;
  // After a fetch: converts each row the driver wrote into the client's element. True when a value
  // did not fit the client's buffer whole.
  [[nodiscard]] bool deliver(CodePage driverCodePage) const;

 private:
  SQLPOINTER clientValue_;
  SQLLEN clientLength_;
  SQLLEN* clientIndicator_;
  BoundArrayLayout layout_{0, SQL_BIND_BY_COLUMN, 0};
  SQLLEN driverLength_ = 0;
  std::vector<char> values_;
  std::vector<char> indicators_;
};

// A client's SQL_C_WCHAR parameter, bound on the driver as SQL_C_CHAR into buffers of ours, which
// are filled from the client's values at each execution.
class WideParameterShadow {
 public:
  WideParameterShadow(SQLSMALLINT ioType, SQLPOINTER clientValue, SQLLEN clientLength, SQLLEN* clientIndicator) noexcept
      : ioType_(ioType), clientValue_(clientValue), clientLength_(clientLength), clientIndicator_(clientIndicator) {}

  // Buffers for the binding itself: the client's values are read only when the statement executes
  // (they, and even their addresses through a bind offset, may not be set before).
  void reserve();
  // Converts the client's values of every row into our buffers, laid out for `layout`. False when a
  // row-wise stride has no room for a converted value (nothing may be cut on the way in).
  [[nodiscard]] bool fill(const BoundArrayLayout& layout, CodePage driverCodePage);
  [[nodiscard]] SQLPOINTER driverValue() const noexcept;
  [[nodiscard]] SQLLEN driverLength() const noexcept { return driverLength_; }
  [[nodiscard]] SQLLEN* driverIndicator() const noexcept;
  // The client's element behind a data-at-execution token the driver gave for our buffers, or
  // null when the token is not one of ours.
  [[nodiscard]] SQLPOINTER clientToken(SQLPOINTER driverToken) const noexcept;
  // After the execution: output values back into the client's buffers. True when one was cut.
  [[nodiscard]] bool deliverOutput(CodePage driverCodePage) const;

 private:
  SQLSMALLINT ioType_;
  SQLPOINTER clientValue_;
  SQLLEN clientLength_;
  SQLLEN* clientIndicator_;
  BoundArrayLayout layout_;
  SQLLEN driverLength_ = 0;
  std::vector<char> values_;
  std::vector<char> indicators_;
};

// SQLPutData pieces of a client's UTF-16 value turned into the driver's characters; a surrogate
// pair or a unit split between two pieces waits for the next one.
class WidePutDataConverter {
 public:
  void reset() noexcept { pending_.clear(); }
  // The driver's bytes for one piece of `bytes` bytes (SQL_NTS: up to the zero unit).
  [[nodiscard]] std::string piece(const void* data, SQLLEN bytes, CodePage driverCodePage);
  // Whatever is left when the value ends (an unpaired surrogate reads as U+FFFD).
  [[nodiscard]] std::string finish(CodePage driverCodePage);

 private:
  std::string pending_;  // raw bytes of an incomplete unit or character
};

// SQLGetData into SQL_C_WCHAR from a driver that can only give SQL_C_CHAR: the column's text is
// read in chunks and handed out in pieces of the client's size. Every piece but the last fills the
// client's buffer to its terminator, as clients count on, so a surrogate pair may be split between
// two pieces.
class WideGetDataReader {
 public:
  // Reads the driver's SQL_C_CHAR piece of the current column.
  using DriverRead = std::function<SQLRETURN(SQLPOINTER buffer, SQLLEN length, SQLLEN* indicator)>;

  // A new row or result: nothing of an earlier column is pending.
  void reset() noexcept;
  // One SQLGetData(SQL_C_WCHAR). `cut` is set when the client's piece does not hold the rest.
  [[nodiscard]] SQLRETURN read(SQLUSMALLINT column, const DriverRead& driverRead, SQLPOINTER buffer,
                               SQLLEN bufferLength, SQLLEN* indicator, CodePage driverCodePage, bool& cut);

 private:
  SQLUSMALLINT column_ = 0;
  bool started_ = false;      // a piece of this column went to the client
  bool driverDone_ = false;   // the driver has no more of this column
  std::string pending_;       // UTF-8 read from the driver and not yet handed out
  char16_t pendingUnit_ = 0;  // the second half of a surrogate pair the last piece split
};

}  // namespace tarnwell
