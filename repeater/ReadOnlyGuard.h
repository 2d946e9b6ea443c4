#pragma once
// The read-only guard of a repeater data source (ReadOnly=Yes): which texts it keeps from the
// adapted driver. A text is refused when any statement in it changes data or the schema, or lifts
// the session's read-only mode:
//   - a statement that begins, after comments, blanks and opening parentheses, with INSERT,
//     UPDATE, DELETE, CREATE, DROP, MERGE, ALTER or TRUNCATE;
//   - WITH ... whose main statement is INSERT, UPDATE, DELETE or MERGE, and any INSERT, UPDATE,
//     DELETE or MERGE that opens a parenthesis (a data-changing common table expression, DB2's
//     FINAL TABLE (INSERT ...)), unless it is a function call;
//   - SET, RESET, BEGIN, START or DISCARD that names read-write mode, the read-only settings, or
//     ALL, and any call of set_config (the adapted PostgreSQL session is made read-only at connect,
//     and these would take that back).
// The text is read with the one SQL text scanner, so nothing inside a literal, quoted name or
// comment counts.
#include <string_view>

#include "framework/text/SqlTextScanner.h"

namespace tarnwell {

[[nodiscard]] bool changesData(std::string_view text, SqlTextRules rules) noexcept;

}  // namespace tarnwell
