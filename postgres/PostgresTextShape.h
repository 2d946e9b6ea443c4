#pragma once
// What a final text is, as far as the way it is sent depends on it: read row by row, or sent
// together with the other rows of a parameter set. Read with the SQL text scanner, so that words
// and semicolons inside literals and comments count for nothing.
#include <string>
#include <string_view>

#include "framework/text/SqlTextScanner.h"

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

// True for a text that is one statement PostgreSQL refuses inside a transaction block, whatever its
// tables (VACUUM; CREATE and DROP DATABASE or TABLESPACE; ALTER DATABASE ... SET TABLESPACE; ALTER
// SYSTEM; CREATE or DROP INDEX CONCURRENTLY; REINDEX ... CONCURRENTLY and REINDEX of a schema, the
// system or the database; CLUSTER of every clustered table; ALTER TABLE ... DETACH PARTITION ...
// CONCURRENTLY; DISCARD ALL), in any letter case, behind any comments. With autocommit off it runs
// outside the transaction the driver would otherwise open for it.
[[nodiscard]] bool refusesTransactionBlock(std::string_view text) noexcept;

// True for a text any of whose statements drops every prepared statement of the session: DEALLOCATE
// [PREPARE] ALL or DISCARD ALL.
[[nodiscard]] bool dropsPreparedStatements(std::string_view text) noexcept;

// The first statement of a final text as the server is asked to describe it before it runs: its
// parameter markers numbered the server's way ($1, $2, ...) and counted; what follows its first
// semicolon is left out (a text of several statements is described by its first result). An empty
// text when the text holds no statement.
struct DescribableStatement {
  std::string text;
  int parameters = 0;
};
[[nodiscard]] DescribableStatement firstStatementToDescribe(std::string_view text, SqlTextRules rules);

}  // namespace tarnwell
