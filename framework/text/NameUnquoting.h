#pragma once
// The last touch to a statement for PostgreSQL: double quotes that change nothing are dropped.
#include <string>
#include <string_view>

#include "framework/text/SqlTextScanner.h"

namespace tarnwell {

// `text` with every double-quoted name that PostgreSQL reads alike without its quotes written bare:
// lower-case ASCII letters, digits and underscores, beginning with a letter or underscore, no
// keyword or built-in type name, with nothing next to its quotes that would join it to a
// neighbour. PostgreSQL folds a bare name to lower case, so such a name stays the same name; the
// statement only gets shorter for every driver and server that reads it again. Literals, comments
// and the other names are copied as they are.
[[nodiscard]] std::string unquotePlainNames(std::string text, SqlTextRules rules);

}  // namespace tarnwell
