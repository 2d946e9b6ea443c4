#pragma once
// Every string an ODBC function returns in a client buffer goes through this family, so that all
// of them follow one rule: the buffer length counts the terminator, a cut text is terminated
// inside the buffer and reported as cut, a buffer length of 0 only measures, and the length
// out-parameter always receives the full length of the text (as ODBC asks), not the part placed.
#include <string_view>

#include "framework/Odbc.h"

namespace tarnwell {

// Each returns true when the text was cut. `terminate` is the environment's SQL_ATTR_OUTPUT_NTS
// (or true). The 16-bit length forms clamp the reported length at 32767. A negative buffer
// length writes nothing and only measures.
bool copyOutString(void* out, SQLSMALLINT* lengthOut, std::string_view text, SQLINTEGER bufferLength,
                   bool terminate) noexcept;
bool copyOutStringInt(void* out, SQLINTEGER* lengthOut, std::string_view text, SQLINTEGER bufferLength,
                      bool terminate) noexcept;
bool copyOutCString(void* out, SQLSMALLINT* lengthOut, const char* text, SQLINTEGER bufferLength,
                    bool terminate) noexcept;
bool copyOutCStringInt(void* out, SQLINTEGER* lengthOut, const char* text, SQLINTEGER bufferLength,
                       bool terminate) noexcept;

}  // namespace tarnwell
