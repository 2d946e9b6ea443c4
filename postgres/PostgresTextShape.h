#pragma once
// What a final text is, as far as the way it is sent depends on it: read row by row, or sent
// together with the other rows of a parameter set. Read with the SQL text scanner, so that words
// and semicolons inside literals and comments count for nothing.
#include <string_view>

namespace tarnwell {

// True for a text that is one query which only reads: SELECT, VALUES, TABLE, SHOW, or WITH without
// a data-changing word. Only such a text is read row by row: its execution reports success when
// its first row is there, and a cancel request outside a transaction stops it without leaving
// anything half done (save what functions it calls may do).
[[nodiscard]] bool isLoneReadingQuery(std::string_view text) noexcept;

// True for a text that is one INSERT, UPDATE, DELETE, MERGE or query (SELECT, VALUES, TABLE, WITH):
// the statements whose rows of a parameter set may share one round trip, each still running on its
// own.
[[nodiscard]] bool isLoneBatchableStatement(std::string_view text) noexcept;

}  // namespace tarnwell
