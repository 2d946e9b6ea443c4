#pragma once
// Turning one value of a result, held as text, into the C type an application asked for.
//
// The descriptor record supplies the value and its connection's text settings; everything here
// works on plain arguments so that the per-cell path needs no allocation and no virtual calls.
#include "framework/Odbc.h"

#include <cstdint>
#include <cstring>

#include "framework/SqlTypes.h"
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

  // Whether a text reaches a character buffer byte for byte: no code page lies between the two.
  [[nodiscard]] constexpr bool textAsIs() const noexcept {
    return databaseCodePage == receiveCodePage || !isUtf8CodePage(databaseCodePage) || isUtf8CodePage(receiveCodePage);
  }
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

// convertValue for every value but the common one it takes inline.
[[nodiscard]] ConversionOutcome convertAnyValue(const ImpValue& value, SQLSMALLINT sqlType, SQLSMALLINT conciseType,
                                                SQLSMALLINT cType, const AppBuffer& target, SQLULEN& nextByte,
                                                const ConversionSettings& settings);

// Whether convertValue takes `value` into `cType` by copyText: a text, not NULL, into a character
// buffer byte for byte, nothing traced.
[[nodiscard]] constexpr bool copiesText(bool isNull, SQLSMALLINT sqlType, SQLSMALLINT cType,
                                        const ConversionSettings& settings) noexcept {
  return cType == SQL_C_CHAR && !isNull && settings.trace == nullptr && !isBinaryType(sqlType) && settings.textAsIs();
}

// The `total` bytes of a text from `nextByte` on into a character buffer, as much as fits before
// the terminator; the rest is left for the next piece. A buffer without room for the terminator
// takes no piece, not even an empty one.
[[nodiscard]] inline ConversionOutcome copyText(const char* text, std::size_t total, const AppBuffer& target,
                                                SQLULEN& nextByte) noexcept {
  const std::size_t start = nextByte < total ? static_cast<std::size_t>(nextByte) : total;
  const std::size_t remaining = total - start;
  char* out = static_cast<char*>(target.data);
  const bool terminated = target.length > 0 && out;
  const std::size_t room = terminated ? static_cast<std::size_t>(target.length) - 1 : 0;
  const std::size_t n = remaining < room ? remaining : room;
  if (terminated) {
    std::memcpy(out, text + start, n);
    out[n] = '\0';
  }
  nextByte = start + n;
  if (target.lengthOut) *target.lengthOut = static_cast<SQLLEN>(remaining);
  return {SQL_SUCCESS, n < remaining || !terminated, nullptr};
}

// Converts `value` (of SQL type `sqlType`, concise type `conciseType`) into `cType`.
// `cType` must already be resolved (no SQL_C_DEFAULT). `nextByte` is the piecewise read position of
// the character and binary targets; the others leave it alone.
[[nodiscard]] inline ConversionOutcome convertValue(const ImpValue& value, SQLSMALLINT sqlType, SQLSMALLINT conciseType,
                                                    SQLSMALLINT cType, const AppBuffer& target, SQLULEN& nextByte,
                                                    const ConversionSettings& settings) {
  // The common road inline, for the per-cell paths.
  if (!copiesText(value.isNull(), sqlType, cType, settings))
    return convertAnyValue(value, sqlType, conciseType, cType, target, nextByte, settings);
  if (value.hasIndicator && target.indicatorOut) *target.indicatorOut = value.indicator;
  if (value.text == nullptr) return copyText("", 0, target, nextByte);
  return copyText(value.text,
                  value.octetLength >= 0 ? static_cast<std::size_t>(value.octetLength) : std::strlen(value.text),
                  target, nextByte);
}

// True for the C types convertValue writes; any other target is answered with "07006".
[[nodiscard]] bool isConvertibleCType(SQLSMALLINT cType) noexcept;

}  // namespace tarnwell
