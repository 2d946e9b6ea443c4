// What the conversions of a column value into an application buffer share: the outcomes, the
// value's bytes, and where a piecewise read stands in them. The character and binary targets and
// the date and time targets have files of their own; ValueConversion.cpp holds the numbers and the
// choice of target.
#pragma once

#include <cstring>
#include <string_view>

#include "framework/descriptors/ValueConversion.h"
#include "framework/trace/TraceStream.h"

namespace tarnwell::conversion {

inline constexpr const char* kOutOfRange = "22003";
inline constexpr const char* kNotANumber = "22018";
inline constexpr const char* kFractionDropped = "01S07";
inline constexpr const char* kUnsupportedTarget = "07006";
inline constexpr const char* kBadBufferLength = "HY090";

constexpr ConversionOutcome success() noexcept { return {SQL_SUCCESS, false, nullptr}; }
constexpr ConversionOutcome failure(const char* state) noexcept { return {SQL_ERROR, false, state}; }
constexpr ConversionOutcome warning(const char* state) noexcept { return {SQL_SUCCESS_WITH_INFO, false, state}; }
constexpr ConversionOutcome cutOutcome(bool cut) noexcept { return {SQL_SUCCESS, cut, nullptr}; }

constexpr bool isAsciiBlank(char c) noexcept {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}
constexpr bool isDigit(char c) noexcept { return c >= '0' && c <= '9'; }

struct TextSpan {
  const char* begin;
  const char* end;
  [[nodiscard]] std::size_t size() const noexcept { return static_cast<std::size_t>(end - begin); }
  [[nodiscard]] std::string_view view() const noexcept { return {begin, size()}; }
};

inline TextSpan trimmed(TextSpan s) noexcept {
  while (s.begin < s.end && isAsciiBlank(*s.begin)) ++s.begin;
  while (s.end > s.begin && isAsciiBlank(s.end[-1])) --s.end;
  return s;
}

inline bool equalsNoCase(TextSpan s, std::string_view word) noexcept {
  if (s.size() != word.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i) {
    char c = s.begin[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != word[i]) return false;
  }
  return true;
}

// The value's bytes and total length T (the octet length, or the length up to the NUL).
inline TextSpan valueBytes(const ImpValue& value) noexcept {
  if (value.text == nullptr) return {"", ""};
  if (value.octetLength >= 0) return {value.text, value.text + value.octetLength};
  return {value.text, value.text + std::strlen(value.text)};
}

// Where a piecewise read stands in the value: its bytes, the byte the read resumes at (no further
// than the end) and the bytes left from there.
struct PieceStart {
  TextSpan all;
  std::size_t total;
  std::size_t start;
  std::size_t remaining;
};
inline PieceStart pieceStart(const ImpValue& value, SQLULEN nextByte) noexcept {
  const TextSpan all = valueBytes(value);
  const std::size_t total = all.size();
  const std::size_t start = nextByte < total ? static_cast<std::size_t>(nextByte) : total;
  return {all, total, start, total - start};
}

inline void traceLine(const ConversionSettings& s, std::string_view line) {
  if (s.trace) s.trace->writeLine(line);
}

// ---- character and binary targets (CharacterConversion.cpp) ----------------------------------

ConversionOutcome toChar(const ImpValue& value, const AppBuffer& b, SQLULEN& nextByte, SQLLEN& length,
                         const ConversionSettings& s);
ConversionOutcome toWideChar(const ImpValue& value, const AppBuffer& b, SQLULEN& nextByte, SQLLEN& length,
                             const ConversionSettings& s);
ConversionOutcome toBinary(const ImpValue& value, const AppBuffer& b, SQLULEN& nextByte, SQLLEN& length,
                           const ConversionSettings& s);
// `Unit` is char for SQL_C_CHAR and char16_t for SQL_C_WCHAR.
template <typename Unit>
ConversionOutcome toHexText(const ImpValue& value, const AppBuffer& b, SQLULEN& nextByte, SQLLEN& length,
                            const ConversionSettings& s);

// ---- date and time targets (DateTimeConversion.cpp) ------------------------------------------

ConversionOutcome storeDateTime(TextSpan text, SQLSMALLINT sqlType, SQLSMALLINT cType, const AppBuffer& b,
                                SQLLEN& length, const ConversionSettings& s);

}  // namespace tarnwell::conversion
