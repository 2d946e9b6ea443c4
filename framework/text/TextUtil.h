#pragma once
// Small text helpers shared by every subsystem: ODBC (pointer, length) arguments, ASCII-only case
// folding (keywords, keys and encoding names never depend on the locale), tokenizing, and the
// number and date texts of trace lines.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "framework/Odbc.h"

namespace tarnwell {

// Upper-cases a-z only.
[[nodiscard]] constexpr unsigned char asciiUpper(unsigned char c) noexcept {
  return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - ('a' - 'A')) : c;
}
// Lower-cases A-Z only.
[[nodiscard]] constexpr unsigned char asciiLower(unsigned char c) noexcept {
  return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + ('a' - 'A')) : c;
}
[[nodiscard]] constexpr bool equalNoCase(char a, char b) noexcept {
  return asciiUpper(static_cast<unsigned char>(a)) == asciiUpper(static_cast<unsigned char>(b));
}
// Whether `word` stands at text[pos], ASCII case ignored.
[[nodiscard]] constexpr bool equalNoCaseAt(std::string_view text, std::size_t pos, std::string_view word) noexcept {
  if (pos > text.size() || text.size() - pos < word.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i)
    if (!equalNoCase(text[pos + i], word[i])) return false;
  return true;
}
[[nodiscard]] bool equalsNoCase(std::string_view a, std::string_view b) noexcept;
[[nodiscard]] std::string toUpperAscii(std::string_view text);
[[nodiscard]] std::string toLowerAscii(std::string_view text);

// A null pointer gives an empty string; SQL_NTS or another negative length reads up to the NUL;
// a positive length reads at most that many bytes, stopping at a NUL among them.
[[nodiscard]] std::string makeString(const SQLCHAR* text, SQLLEN length);
[[nodiscard]] inline std::string makeString(const char* text, SQLLEN length) {
  return makeString(reinterpret_cast<const SQLCHAR*>(text), length);
}
// Whether a text given with its length holds a NUL that makeString would cut it at, losing what
// follows: another name than the client's. NULs that only end it (a length that counts the
// terminator) cut nothing.
[[nodiscard]] bool cutByNul(const SQLCHAR* text, SQLLEN length) noexcept;

// Null counts as empty. 1 when a is longer, -1 when shorter; for equal lengths 0 when equal
// ignoring ASCII case, else 1.
[[nodiscard]] int compareNoCase(const char* a, const char* b) noexcept;
// 0 when the first n bytes match ignoring ASCII case (a NUL in both ends the comparison as
// equal), else 1. Never reads past a NUL.
[[nodiscard]] int compareNoCaseN(const char* a, const char* b, std::size_t n) noexcept;
// 0 when `b` starts with `a` ignoring ASCII case (a prefix test over a's length), else 1.
[[nodiscard]] int compareStringNoCase(const std::string& a, const std::string& b) noexcept;
// 0 when a[start, start+count) equals the first count bytes of b ignoring ASCII case, else 1;
// ranges outside either string differ.
[[nodiscard]] int compareNoCaseAt(const std::string& a, std::size_t start, std::size_t count,
                                  const std::string& b) noexcept;

// First occurrence of pattern in text ignoring ASCII case; an empty pattern is found at the start.
[[nodiscard]] const char* findNoCase(const char* text, const char* pattern) noexcept;
// Where `word` first stands in `text`, ASCII case ignored; npos when nowhere (an empty word at 0).
// Texts every statement passes through are searched: the first byte is compared on its own first.
[[nodiscard]] std::size_t findNoCase(std::string_view text, std::string_view word) noexcept;
// An optional minus and at least one digit: what every integer type's input reads.
[[nodiscard]] bool isWholeNumberText(std::string_view text) noexcept;
// First occurrence of c among the first `limit` bytes (negative: no limit), stopping at the NUL;
// looking for NUL finds the terminator.
[[nodiscard]] const char* findCharWithin(const char* text, char c, std::ptrdiff_t limit) noexcept;

[[nodiscard]] bool isAsciiSpace(int c) noexcept;
[[nodiscard]] const char* skipSpaces(const char* text) noexcept;
[[nodiscard]] inline char* skipSpaces(char* text) noexcept {
  return const_cast<char*>(skipSpaces(static_cast<const char*>(text)));
}
// Removes every occurrence of c in place.
void removeChar(char* text, char c) noexcept;

// Re-entrant tokenizer that overwrites each delimiter ending a token with a NUL. Pass the text
// first, then null to continue at *cursor. Returns null when no token remains.
char* nextToken(char* text, const char* delimiters, char** cursor) noexcept;
// The non-empty runs between delimiters.
[[nodiscard]] std::vector<std::string> split(const std::string& text, const std::string& delimiters);

[[nodiscard]] std::string intToString(std::int32_t value);
// Trace texts (not SQL literals): fields in plain decimal without leading zeros.
[[nodiscard]] std::string dateToText(const SQL_DATE_STRUCT& date);
[[nodiscard]] std::string timeToText(const SQL_TIME_STRUCT& time);
[[nodiscard]] std::string timestampToText(const SQL_TIMESTAMP_STRUCT& timestamp);

}  // namespace tarnwell
