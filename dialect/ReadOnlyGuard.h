#pragma once
// The read-only guard of a read-only data source (ReadOnly=Yes), on either back end: which texts it
// keeps from the database, with a clear refusal before the database is asked. A text is refused when any
// statement in it changes data, the schema or privileges, or lifts the session's read-only mode:
//   - a statement that begins, after comments, blanks and opening parentheses or braces, with
//     INSERT, UPDATE, DELETE, CREATE, DROP, MERGE, ALTER, TRUNCATE, COPY, GRANT, REVOKE, COMMENT,
//     SECURITY LABEL, LABEL, RENAME, CALL (and the {call} escape), DO, LOCK, VACUUM, ANALYZE,
//     CLUSTER, REINDEX, REFRESH, REASSIGN or IMPORT;
//   - WITH ... whose main statement is INSERT, UPDATE, DELETE or MERGE, and any INSERT, UPDATE,
//     DELETE or MERGE that opens a parenthesis (a data-changing common table expression, DB2's
//     FINAL TABLE (INSERT ...)), unless it is a function call; SELECT ... INTO, also inside
//     parentheses; the statement that PREPARE ... AS or EXPLAIN would run, read as a statement of its
//     own;
//   - SET, RESET, BEGIN, START or DISCARD that names read-write mode, ALL, the read-only settings
//     or standard_conforming_strings (which would change where literals end for this guard);
//   - a call of set_config, of the large-object functions that write or reach the server's files,
//     of the functions that run SQL held in a string (query_to_xml and its kin, ts_stat,
//     ts_rewrite), of dblink's functions, and of the functions whose work no rollback takes back:
//     replication slots and origins, WAL switches, restore points and backups, signals to other
//     sessions, the configuration reload, log rotation, statistics resets, session-level advisory
//     locks, BRIN and GIN index maintenance, and adminpack's file functions.
// Names count in every spelling the database reads: in any case, in double quotes (or backticks,
// which the front makes into double quotes), as U&"..." with its escapes and UESCAPE, qualified by
// a schema. Where the driver holds the transaction (PostgreSQL), the statements that would end it
// are refused as well: COMMIT, END, ABORT, ROLLBACK (other than ROLLBACK TO a savepoint) and
// PREPARE TRANSACTION.
// The text is read with the one SQL text scanner, so nothing inside a literal, dollar-quoted body or
// comment counts.
#include <string_view>

#include "framework/text/SqlTextScanner.h"

namespace tarnwell {

// The refusal, the same on both back ends.
inline constexpr const char* kReadOnlyState = "42000";
inline constexpr int kReadOnlyNative = 100;
inline constexpr const char* kReadOnlyMessage = "Data modification not allowed. Data source is read-only.";

// `holdsTransactions`: the statements that end a transaction are refused too.
[[nodiscard]] bool changesData(std::string_view text, SqlTextRules rules, bool holdsTransactions = false) noexcept;

}  // namespace tarnwell
