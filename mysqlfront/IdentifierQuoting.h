#pragma once
// The bare names of a client's statement quoted so that PostgreSQL keeps their letter case.
#include <string>
#include <string_view>

#include "framework/text/SqlTextScanner.h"

namespace tarnwell {

// Wraps every identifier-like word in `quote` unless PostgreSQL would read it as syntax: keywords,
// built-in type names, names of called functions, the words of ODBC escapes and numbers stay bare;
// operators, literals, parameter markers, quoted identifiers and comments are copied. Under MySQL's
// rules its hexadecimal and bit numbers and character set introducers stay bare too, and MySQL cast
// targets that PostgreSQL lacks or reads otherwise are translated in CAST(x AS t) and CONVERT(x, t).
[[nodiscard]] std::string quoteIdentifiers(std::string_view text, char quote, SqlTextRules rules);

}  // namespace tarnwell
