#pragma once
// A catalog call's search pattern as psqlODBC must be handed it to read what the client meant.
//
// ODBC's escape "\" (SQL_SEARCH_PATTERN_ESCAPE) makes the "_", "%" or "\" after it that character
// itself; the driver drops it before any other character (as the front reads a pattern,
// unescapeCatalogPattern). psqlODBC reads it otherwise: a "\" before "_" or "%" escapes them, every
// other "\" is a backslash of the name, so "a\\b" finds "a\\b" and never "a\b"; and a "\" before a
// byte beyond ASCII loses its effect on the character after it. The pattern is written over in
// psqlODBC's reading: a backslash of the name stands alone, where the character after it leaves it
// one. Where nothing can (before a wildcard, or a character beyond ASCII), it becomes "_", which
// matches the backslash among others.
#include <string>
#include <string_view>

namespace tarnwell {

[[nodiscard]] std::string psqlOdbcSearchPattern(std::string_view pattern);

}  // namespace tarnwell
