#pragma once
// Turns the ODBC escapes and brace-enclosed date and time values that clients write into text a
// PostgreSQL server accepts. Pure: the same input and rules always give the same output.
#include <cstdint>
#include <string>
#include <string_view>

#include "framework/text/SqlTextScanner.h"

namespace tarnwell {

// Surplus catalog qualifiers dropped; {ts ...}, {d ...}, {t ...} become typed literals; {fn ...} becomes
// the PostgreSQL form of the scalar function; {oj ...}, {escape ...} and {interval ...} lose their
// braces; {call p(...)} selects from the function; escapes nest. {m/d/yyyy}, {m/d/yy}, {yyyy-m-d},
// {h:m[:s]}, {m/d/yyyy h:m[:s]} and {yyyy-m-d h:m[:s]} become DATE, TIME and TIMESTAMP literals.
// Braces that hold nothing of these stay as written. Quoted regions and comments are data and stay.
// With CallEscapes::Kept, {call ...} stays as written too: a read-only data source refuses a call of
// a procedure, which its guard knows only by the escape.
enum class CallEscapes : std::uint8_t { Selected, Kept };
[[nodiscard]] std::string rewritePostgresEscapes(std::string_view text, SqlTextRules rules = kPostgresTextRules,
                                                 CallEscapes calls = CallEscapes::Selected);

}  // namespace tarnwell
