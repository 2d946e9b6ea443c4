#pragma once
// Turning one value of a result, held as text, into the C type an application asked for.
//
// The descriptor record supplies the value and its connection's text settings; everything here
// works on plain arguments so that the per-cell path needs no allocation and no virtual calls.
#include "framework/Odbc.h"

#include <cstdint>

#include "framework/text/TextEncoding.h"

namespace tarnwell {

class TraceStream;

// One value as an implementation row descriptor holds it.
struct ImpValue {
  const char* text = nullptr;  // null counts as an empty value
  SQLLEN octetLength = -1;     // below 0: no length known, the text runs to its NUL
  bool hasIndicator = false;
  SQLLEN indicator = 0;  // SQL_NULL_DATA for a NULL value

  [[nodiscard]] bool isNull() const noexcept { return hasIndicator && indicator == SQL_NULL_DATA; }
};

// What the conversion needs to know of the connection, read once per call (or per row).
struct ConversionSettings {
  CodePage databaseCodePage = kCodePageUtf8;
  CodePage receiveCodePage = kCodePageUtf8;
  TraceStream* trace = nullptr;  // null when the environment does not trace
};

// What the caller has to report. sqlState is null when nothing is to be posted. Sixteen bytes, so
// that it comes back in registers on the per-cell path.
struct ConversionOutcome {
  SQLRETURN rc = SQL_SUCCESS;
  // A character or binary value did not fit the buffer whole; more of it is left to read. The
  // caller decides what that means ("01004" on a fetch or a SQLGetData with a buffer).
  bool truncated = false;
  const char* sqlState = nullptr;
};
static_assert(sizeof(ConversionOutcome) <= 16);

// Application buffer and its out-parameters for one value.
struct AppBuffer {
  void* data = nullptr;
  SQLLEN length = 0;  // the application's buffer length in bytes
  SQLLEN* lengthOut = nullptr;
  SQLLEN* indicatorOut = nullptr;
};

// Converts `value` (of SQL type `sqlType`, concise type `conciseType`) into `cType`.
// `cType` must already be resolved (no SQL_C_DEFAULT). `nextByte` is the piecewise read position of
// the character and binary targets; the others leave it alone.
[[nodiscard]] ConversionOutcome convertValue(const ImpValue& value, SQLSMALLINT sqlType, SQLSMALLINT conciseType,
                                             SQLSMALLINT cType, const AppBuffer& target, SQLULEN& nextByte,
                                             const ConversionSettings& settings);

// True for the C types convertValue writes; any other target is answered with "07006".
[[nodiscard]] bool isConvertibleCType(SQLSMALLINT cType) noexcept;

}  // namespace tarnwell
