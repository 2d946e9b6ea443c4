#pragma once
// The statements that drop every prepared statement of a PostgreSQL session: DEALLOCATE ALL,
// DEALLOCATE PREPARE ALL and DISCARD ALL. A driver that keeps prepared statements of its own on the
// session (psqlODBC names its plans _PLAN0x...) does not learn that they are gone: it later
// executes or deallocates them, fails, and psqlODBC retries that until its process's stack is spent.
// A statement counts in any letter case, behind comments, alone or among the statements of a longer
// text; ALL counts only as a plain word ("all" in quotes is a statement's name). The text is read
// with the SQL text scanner, so nothing inside a literal, dollar-quoted body or comment counts. What
// a DO block or a function runs cannot be seen here.
#include <string_view>

#include "framework/text/SqlTextScanner.h"

namespace tarnwell {

inline constexpr const char* kDriverPlansDropState = "HY000";
inline constexpr const char* kDriverPlansDropMessage =
    "The data source's driver keeps prepared statements of its own on the session, which DEALLOCATE ALL "
    "and DISCARD ALL would drop and so break the driver. Nothing of the text was sent: deallocate prepared "
    "statements by their names";

// Whether a statement of `text`, read in `rules`, drops every prepared statement of the session.
[[nodiscard]] bool dropsDriverPlans(std::string_view text, SqlTextRules rules) noexcept;

}  // namespace tarnwell
