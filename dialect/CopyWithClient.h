#pragma once
// COPY with the client (COPY ... TO STDOUT, COPY ... FROM STDIN), which a PostgreSQL server answers
// by streaming rows to or from the client outside every result: ODBC has no place for them, and a
// driver that sends such a text waits for a result that never comes. A statement counts when its
// first word is COPY and STDIN or STDOUT stands in it outside parentheses, in any letter case,
// behind comments; the text is read with the SQL text scanner, so nothing inside a literal or a
// comment counts.
#include <string_view>

#include "framework/text/SqlTextScanner.h"

namespace tarnwell {

inline constexpr const char* kCopyWithClientState = "HY000";
inline constexpr const char* kCopyWithClientMessage =
    "COPY with the client (FROM STDIN, TO STDOUT) is not supported by this driver. Nothing of the text was sent";

// Whether a statement of `text`, read in `rules`, copies rows to or from the client.
[[nodiscard]] bool copiesWithClient(std::string_view text, SqlTextRules rules) noexcept;

}  // namespace tarnwell
