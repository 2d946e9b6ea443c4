/*
 * Copies a text into a client buffer and reports its length, with the two jobs kept apart. Each
 * public form first writes the text's full length to the out-parameter, clamped to that
 * parameter's type, and then places as much of the text as fits. The four forms differ only in the
 * length type and in whether they take a view or a C string.
 */
#include "framework/text/OutputBuffer.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace tarnwell {
namespace {

// Places the text and returns whether it was cut; the caller reports the full length.
bool place(void* out, std::string_view text, SQLINTEGER bufferLength, bool terminate) noexcept {
  if (bufferLength <= 0) return false;  // a length query
  const auto capacity = static_cast<std::size_t>(bufferLength);
  // With a terminator, the text must leave one byte free. For bufferLength 5, "hello" is cut to
  // "hell" plus the terminator; without one, all 5 bytes fit and nothing is cut.
  const bool cut = terminate ? text.size() >= capacity : text.size() > capacity;
  const std::size_t n = !cut ? text.size() : (terminate ? capacity - 1 : capacity);
  if (out != nullptr) {
    auto* dst = static_cast<char*>(out);
    if (n != 0) std::memcpy(dst, text.data(), n);
    if (terminate) dst[n] = '\0';  // n < capacity whenever terminate is set
  }
  return cut;
}

template <typename LengthT>
void report(LengthT* lengthOut, std::size_t length) noexcept {
  if (lengthOut == nullptr) return;
  // A length past the type's maximum is reported as that maximum, e.g. 40000 becomes 32767 for
  // SQLSMALLINT.
  constexpr auto kMax = static_cast<std::size_t>(std::numeric_limits<LengthT>::max());
  *lengthOut = static_cast<LengthT>(std::min(length, kMax));
}

}  // namespace

bool copyOutString(void* out, SQLSMALLINT* lengthOut, std::string_view text, SQLINTEGER bufferLength,
                   bool terminate) noexcept {
  report(lengthOut, text.size());
  return place(out, text, bufferLength, terminate);
}

bool copyOutStringInt(void* out, SQLINTEGER* lengthOut, std::string_view text, SQLINTEGER bufferLength,
                      bool terminate) noexcept {
  report(lengthOut, text.size());
  return place(out, text, bufferLength, terminate);
}

bool copyOutCString(void* out, SQLSMALLINT* lengthOut, const char* text, SQLINTEGER bufferLength,
                    bool terminate) noexcept {
  // A null text counts as empty: it reports length 0, and at most a terminator is written.
  return copyOutString(out, lengthOut, text ? std::string_view(text) : std::string_view(), bufferLength, terminate);
}

bool copyOutCStringInt(void* out, SQLINTEGER* lengthOut, const char* text, SQLINTEGER bufferLength,
                       bool terminate) noexcept {
  return copyOutStringInt(out, lengthOut, text ? std::string_view(text) : std::string_view(), bufferLength, terminate);
}

}  // namespace tarnwell
