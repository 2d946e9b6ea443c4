#pragma once
// Character data that the repeater converts itself between the client and the adapted driver, the
// way a Driver Manager does in front of an ANSI driver:
//   - wide (SQL_C_WCHAR) data for a driver without wide entry points (psqlodbca, SQLite ODBC), which
//     refuses SQL_C_WCHAR;
//   - every text, narrow (SQL_C_CHAR, UTF-8 on the client's side) and wide alike, where the driver's
//     characters are not UTF-8 (the data source's DatabaseEncoding is LATIN1).
// The driver is asked for SQL_C_CHAR in buffers of the repeater's own, and the text is converted
// between the driver's code page and the client's form (UTF-16 or UTF-8) on the way in and out. On
// the way in nothing is replaced: a character the driver's encoding cannot hold is refused.
//
// Bound arrays keep the client's layout: the driver computes row r's address of our buffers with
// the same binding type and offset as it would for the client's, so our buffers are laid out with
// the client's row-wise stride, or column-wise with our own element length, and are handed to the
// driver less the offset that it adds.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/Odbc.h"
#include "framework/text/TextEncoding.h"

namespace tarnwell {

// How the client holds its text: SQL_C_WCHAR or SQL_C_CHAR.
enum class ClientText : std::uint8_t { Utf16, Utf8 };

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

// Why a client's text cannot go to the driver as it is: the record's SQLSTATE and message.
struct TextFault {
  std::string state;
  std::string message;
};

// The longest run of whole UTF-8 characters at the start of `text`: a character whose bytes have
// not all arrived yet is left for later.
[[nodiscard]] std::size_t completeUtf8Prefix(std::string_view text) noexcept;

// Puts UTF-8 text into a client's buffer of `bufferLength` bytes, cut on a whole character and
// terminated inside it; `lengthOut` receives the whole text's length in bytes. True when cut.
bool placeUtf8(void* out, SQLSMALLINT* lengthOut, std::string_view text, SQLSMALLINT bufferLength) noexcept;

// Text in the driver's code page. The repeater's LATIN1 is ISO 8859-1, as PostgreSQL's LATIN1 and
// DB2's code page 819 are: every byte is the character of that number.
[[nodiscard]] std::string driverTextToUtf8(std::string_view text, CodePage driverCodePage);
// UTF-8 text in the driver's code page, every character or none: false, with `fault` set, for a
// character the code page has no byte for (22P05) or bytes that are no UTF-8 (22021), worded as
// PostgreSQL words them.
[[nodiscard]] bool utf8ToDriverText(std::string_view text, CodePage driverCodePage, std::string& out, TextFault& fault);

// A client's text column, bound on the driver as SQL_C_CHAR into buffers of ours.
class ColumnShadow {
 public:
  ColumnShadow(ClientText form, SQLPOINTER clientValue, SQLLEN clientLength, SQLLEN* clientIndicator) noexcept
      : form_(form), clientValue_(clientValue), clientLength_(clientLength), clientIndicator_(clientIndicator) {}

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
  ClientText form_;
  SQLPOINTER clientValue_;
  SQLLEN clientLength_;
  SQLLEN* clientIndicator_;
  BoundArrayLayout layout_{0, SQL_BIND_BY_COLUMN, 0};
  SQLLEN driverLength_ = 0;
  std::vector<char> values_;
  std::vector<char> indicators_;
};

// A client's value that the repeater writes as text itself, as the road that writes values into the
// text writes it: one of a C type the driver would send as another value (psqlODBC writes a real with
// seven digits, and a timestamp bound as characters without its fraction).
struct WrittenValue {
  SQLUSMALLINT number;  // the parameter's, for a refusal's message
  SQLSMALLINT cType;    // a fixed-size C type
  SQLSMALLINT sqlType;
};

// A client's text parameter, bound on the driver as SQL_C_CHAR into buffers of ours, which are
// filled from the client's values at each execution.
class ParameterShadow {
 public:
  ParameterShadow(ClientText form, SQLSMALLINT ioType, SQLPOINTER clientValue, SQLLEN clientLength,
                  SQLLEN* clientIndicator) noexcept
      : form_(form),
        ioType_(ioType),
        clientValue_(clientValue),
        clientLength_(clientLength),
        clientIndicator_(clientIndicator) {}
  // An input value the repeater writes as text (WrittenValue).
  ParameterShadow(WrittenValue written, SQLPOINTER clientValue, SQLLEN clientLength, SQLLEN* clientIndicator) noexcept
      : ParameterShadow(ClientText::Utf8, SQL_PARAM_INPUT, clientValue, clientLength, clientIndicator) {
    written_ = written;
    writes_ = true;
  }

  // Buffers for the binding itself: the client's values are read only when the statement executes
  // (they, and even their addresses through a bind offset, may not be set before).
  void reserve();
  // Converts the client's values of every row into our buffers, laid out for `layout`. False, with
  // `fault` set, when a value cannot be written in the driver's characters or a row-wise stride has
  // no room for a converted value (nothing may be cut on the way in). Given `rowFaults` (one a row),
  // a value the driver's characters cannot hold fails its row only: its fault goes there (unless
  // the row has one already) and the row's value stays empty, for a row that is not to run.
  [[nodiscard]] bool fill(const BoundArrayLayout& layout, CodePage driverCodePage, TextFault& fault,
                          std::vector<TextFault>* rowFaults = nullptr);
  [[nodiscard]] SQLPOINTER driverValue() const noexcept;
  [[nodiscard]] SQLLEN driverLength() const noexcept { return driverLength_; }
  [[nodiscard]] SQLLEN* driverIndicator() const noexcept;
  // The client's element behind a data-at-execution token the driver gave for our buffers, or
  // null when the token is not one of ours.
  [[nodiscard]] SQLPOINTER clientToken(SQLPOINTER driverToken) const noexcept;
  // After the execution: output values back into the client's buffers. True when one was cut.
  [[nodiscard]] bool deliverOutput(CodePage driverCodePage) const;
  [[nodiscard]] ClientText form() const noexcept { return form_; }
  // The value written as text, when it is one (else null).
  [[nodiscard]] const WrittenValue* written() const noexcept { return writes_ ? &written_ : nullptr; }

 private:
  // The text of the client's value at `value` (`given` its length variable's value), or false with
  // `fault` set.
  [[nodiscard]] bool textOf(const char* value, SQLLEN given, std::string& text, TextFault& fault) const;

  ClientText form_;
  WrittenValue written_{};
  bool writes_ = false;
  SQLSMALLINT ioType_;
  SQLPOINTER clientValue_;
  SQLLEN clientLength_;
  SQLLEN* clientIndicator_;
  BoundArrayLayout layout_;
  SQLLEN driverLength_ = 0;
  std::vector<char> values_;
  std::vector<char> indicators_;
};

// SQLPutData pieces of a client's text turned into the driver's characters; a character split
// between two pieces (a surrogate pair, a unit, the bytes of a UTF-8 character) waits for the next.
class PutDataConverter {
 public:
  void reset(ClientText form) noexcept {
    form_ = form;
    written_ = nullptr;
    pending_.clear();
  }
  // For a value the repeater writes as text: its one piece (a fixed-size value comes whole).
  void reset(const WrittenValue& written) noexcept {
    reset(ClientText::Utf8);
    written_ = &written;
    pieces_ = 0;
  }
  // The driver's bytes for one piece of `bytes` bytes (SQL_NTS: up to the terminator); false with
  // `fault` set when a character cannot be written in them.
  [[nodiscard]] bool piece(const void* data, SQLLEN bytes, CodePage driverCodePage, std::string& out, TextFault& fault);
  // Whatever is left when the value ends (an unpaired surrogate reads as U+FFFD, the bytes of a
  // UTF-8 character cut short are refused).
  [[nodiscard]] bool finish(CodePage driverCodePage, std::string& out, TextFault& fault);

 private:
  ClientText form_ = ClientText::Utf16;
  const WrittenValue* written_ = nullptr;
  unsigned pieces_ = 0;
  std::string pending_;  // raw bytes of an incomplete unit or character
};

// The text of a WrittenValue's C value at `data` (`length` its length/indicator value), as the road
// that writes values into the text writes it; false with `fault` set for a value it refuses.
[[nodiscard]] bool writtenText(const WrittenValue& written, const void* data, SQLLEN length, std::string& text,
                               TextFault& fault);

// SQLGetData into the client's text form from a driver that gives SQL_C_CHAR in its own code page:
// the column's text is read in chunks and handed out in pieces of the client's size. Every piece
// but the last fills the client's buffer to its terminator, as clients count on, so a UTF-16
// surrogate pair, or the bytes of a UTF-8 character, may be split between two pieces.
class GetDataReader {
 public:
  // Reads the driver's SQL_C_CHAR piece of the current column.
  using DriverRead = std::function<SQLRETURN(SQLPOINTER buffer, SQLLEN length, SQLLEN* indicator)>;

  // A new row or result: nothing of an earlier column is pending.
  void reset() noexcept;
  // One SQLGetData. `cut` is set when the client's piece does not hold the rest.
  [[nodiscard]] SQLRETURN read(ClientText form, SQLUSMALLINT column, const DriverRead& driverRead, SQLPOINTER buffer,
                               SQLLEN bufferLength, SQLLEN* indicator, CodePage driverCodePage, bool& cut);

 private:
  // The client's piece of the first `ready` bytes of pending_ into its buffer of `capacity` units,
  // and the length left from it on into `indicator`; answers the bytes of pending_ it took.
  [[nodiscard]] std::size_t placeUtf16(SQLPOINTER buffer, std::size_t capacity, std::size_t ready, SQLLEN* indicator);
  [[nodiscard]] std::size_t placeNarrow(SQLPOINTER buffer, std::size_t capacity, std::size_t ready, SQLLEN* indicator);

  SQLUSMALLINT column_ = 0;
  ClientText form_ = ClientText::Utf16;
  bool started_ = false;         // a piece of this column went to the client
  bool driverGaveData_ = false;  // the driver gave this column's value (or a piece of it)
  bool driverDone_ = false;      // the driver has no more of this column
  std::string pending_;          // UTF-8 read from the driver and not yet handed out
  char16_t pendingUnit_ = 0;     // the second half of a surrogate pair the last piece split
};

}  // namespace tarnwell
