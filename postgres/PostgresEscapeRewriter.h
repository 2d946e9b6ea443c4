#pragma once
// Turns the ODBC escapes and brace-enclosed date and time values that clients write into text a
// PostgreSQL server accepts. Pure: the same input always gives the same output.
#include <string>
#include <string_view>

namespace tarnwell {

// Surplus catalog qualifiers dropped; {ts ...}, {d ...}, {t ...} become typed literals; {fn ...} and
// {oj ...} lose their markers; {m/d/yyyy}, {m/d/yy}, {h:m[:s]}, {m/d/yyyy h:m[:s]} and
// {yyyy-m-d h:m[:s]} become DATE, TIME and TIMESTAMP literals; the closing braces left are dropped.
// Quoted regions are data and stay as written.
[[nodiscard]] std::string rewritePostgresEscapes(std::string_view text);

}  // namespace tarnwell
