/*
 * Reads the adapted driver's diagnostic records through whichever entry point it exports and turns
 * each into one of this driver's records. adaptedDiagnosticsRoad picks the road in a fixed order:
 * SQLGetDiagRec first, then SQLGetDiagRecW, then SQLError. postAdaptedRecords asks for records one
 * after another from the first until a read fails. Each message comes out as UTF-8, and a
 * statement's record also carries its row and column. reportsLostLink stands apart and only
 * matches an SQLSTATE against a fixed list.
 */
#include "repeater/AdaptedDiagnostics.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>
#include <string>

#include "framework/text/TextEncoding.h"
#include "repeater/DriverTextShadows.h"

namespace tarnwell {

namespace {

// Each record is asked once, with all the room a length can name. A second asking with more room
// would not do: psqlODBC cuts a long text into pieces the size of the first buffer it was asked
// with and hands the pieces out as the records after it.
constexpr SQLSMALLINT kLongestBuffer = 32767;

// Matched exactly by reportsLostLink: a state in lower case, or with anything after its five
// characters, does not count.
constexpr std::string_view kLostLinkStates[] = {"08S01", "08003", "08006", "57P01", "57P02", "57P03"};

// When a read fails, only rc is set; the caller looks at nothing else before it stops.
struct AdaptedText {
  SQLRETURN rc = SQL_NO_DATA;
  std::string sqlState;
  SQLINTEGER native = 0;
  std::string message;
};

AdaptedText readNarrow(const AdaptedDriverFunctions& f, SQLSMALLINT handleType, SQLHANDLE handle, SQLSMALLINT number) {
  AdaptedText out;
  // Five SQLSTATE characters and a terminator; strnlen caps the state at five, so a driver that
  // writes no terminator still yields at most five characters.
  std::array<SQLCHAR, 6> state{};
  std::string message(kLongestBuffer, '\0');
  SQLSMALLINT length = 0;
  out.rc = f.SQLGetDiagRec(handleType, handle, number, state.data(), &out.native,
                           reinterpret_cast<SQLCHAR*>(message.data()), kLongestBuffer, &length);
  if (!succeeded(out.rc)) return out;
  out.sqlState.assign(reinterpret_cast<const char*>(state.data()),
                      strnlen(reinterpret_cast<const char*>(state.data()), 5));
  // The length is taken from the buffer, not from `length`, so the copy stops at the first NUL and
  // never reaches past the buffer.
  out.message.assign(message.data(), strnlen(message.data(), message.size()));
  return out;
}

AdaptedText readWide(const AdaptedDriverFunctions& f, SQLSMALLINT handleType, SQLHANDLE handle, SQLSMALLINT number) {
  AdaptedText out;
  std::array<SQLWCHAR, 6> state{};
  std::u16string message(kLongestBuffer, u'\0');
  SQLSMALLINT units = 0;
  out.rc = f.SQLGetDiagRecW(handleType, handle, number, state.data(), &out.native,
                            reinterpret_cast<SQLWCHAR*>(message.data()), kLongestBuffer, &units);
  if (!succeeded(out.rc)) return out;
  out.sqlState = utf16ToString(reinterpret_cast<const char16_t*>(state.data()),
                               std::min<std::size_t>(5, wideLength(state.data())));
  // Capped at the buffer's size as well, in UTF-16 code units, before conversion to UTF-8.
  out.message = utf16ToString(message.data(), std::min(message.size(), wideLength(message.data())));
  return out;
}

// Takes no record number: each call hands out the next record, so the caller's loop walks them in
// turn. The handle goes into the connection or statement slot that matches handleType, and the
// other slots are null.
AdaptedText readOdbc2(const AdaptedDriverFunctions& f, SQLSMALLINT handleType, SQLHANDLE handle) {
  AdaptedText out;
  std::array<SQLCHAR, 6> state{};
  std::string message(kLongestBuffer, '\0');
  SQLSMALLINT length = 0;
  out.rc = f.SQLError(SQL_NULL_HENV, handleType == SQL_HANDLE_DBC ? handle : SQL_NULL_HDBC,
                      handleType == SQL_HANDLE_STMT ? handle : SQL_NULL_HSTMT, state.data(), &out.native,
                      reinterpret_cast<SQLCHAR*>(message.data()), kLongestBuffer, &length);
  if (!succeeded(out.rc)) return out;
  out.sqlState.assign(reinterpret_cast<const char*>(state.data()),
                      strnlen(reinterpret_cast<const char*>(state.data()), 5));
  out.message.assign(message.data(), strnlen(message.data(), message.size()));
  return out;
}

// The row and column a statement's record names; the numeric fields read the same through either
// form of SQLGetDiagField.
template <typename T>
T numericField(const AdaptedDriverFunctions& f, SQLSMALLINT handleType, SQLHANDLE handle, SQLSMALLINT number,
               SQLSMALLINT identifier) {
  // -1 stands for "not known". It is returned for a handle that is not a statement, when neither
  // SQLGetDiagField entry point exists, or when the read fails.
  T value = -1;
  if (handleType != SQL_HANDLE_STMT) return -1;
  SQLRETURN rc = SQL_ERROR;
  if (f.SQLGetDiagField != nullptr)
    rc = f.SQLGetDiagField(handleType, handle, number, identifier, &value, 0, nullptr);
  else if (f.SQLGetDiagFieldW != nullptr)
    rc = f.SQLGetDiagFieldW(handleType, handle, number, identifier, &value, 0, nullptr);
  return succeeded(rc) ? value : -1;
}

}  // namespace

bool reportsLostLink(std::string_view sqlState) noexcept {
  return std::find(std::begin(kLostLinkStates), std::end(kLostLinkStates), sqlState) != std::end(kLostLinkStates);
}

AdaptedDiagnosticsRoad adaptedDiagnosticsRoad(const AdaptedDriverFunctions& f) noexcept {
  if (f.SQLGetDiagRec != nullptr) return AdaptedDiagnosticsRoad::Narrow;
  if (f.SQLGetDiagRecW != nullptr) return AdaptedDiagnosticsRoad::Wide;
  if (f.SQLError != nullptr) return AdaptedDiagnosticsRoad::Odbc2;
  return AdaptedDiagnosticsRoad::None;
}

void postAdaptedRecords(const AdaptedDriverFunctions& f, SQLSMALLINT handleType, SQLHANDLE handle,
                        DiagnosticHeader& into, CodePage driverCodePage) {
  if (handle == nullptr) return;
  const AdaptedDiagnosticsRoad road = adaptedDiagnosticsRoad(f);
  if (road == AdaptedDiagnosticsRoad::None) return;
  const bool byRecord = road != AdaptedDiagnosticsRoad::Odbc2;
  // Records are gathered here first and handed to `into` in one call once the loop ends.
  DiagnosticHeader read(nullptr);
  // The bound keeps the SQLSMALLINT counter from overflowing. The loop normally ends much sooner,
  // at the first failed read (usually SQL_NO_DATA after the last record).
  for (SQLSMALLINT number = 1; number < kLongestBuffer; ++number) {
    AdaptedText text = road == AdaptedDiagnosticsRoad::Narrow ? readNarrow(f, handleType, handle, number)
                       : road == AdaptedDiagnosticsRoad::Wide ? readWide(f, handleType, handle, number)
                                                              : readOdbc2(f, handleType, handle);
    if (!succeeded(text.rc)) break;
    // A message may quote the data it is about.
    if (road != AdaptedDiagnosticsRoad::Wide) text.message = driverTextToUtf8(text.message, driverCodePage);
    SQLLEN row = -1;
    SQLINTEGER column = -1;
    // SQLError gives no record number, so the ODBC 2 road cannot ask for row or column and leaves
    // both at -1.
    if (byRecord) {
      row = numericField<SQLLEN>(f, handleType, handle, number, SQL_DIAG_ROW_NUMBER);
      column = numericField<SQLINTEGER>(f, handleType, handle, number, SQL_DIAG_COLUMN_NUMBER);
    }
    read.appendRecord(DiagnosticRecord(text.sqlState.c_str(), text.native, text.message.c_str(), column, row,
                                       DiagnosticOrigin::AdaptedDriver));
  }
  into.postCopiesOf(read);
}

}  // namespace tarnwell
