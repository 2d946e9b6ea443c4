#pragma once
// The read-only guard of a read-only data source (ReadOnly=Yes), on either back end: which texts it
// keeps from the database, with a clear refusal before the database is asked. The guard reads each
// statement by its first word and lets through only the statements it knows; a statement it cannot
// read as one of them is refused, whatever it is. A text is refused when any statement in it
//   - begins, after comments, blanks, opening parentheses and the braces a driver strips or rewrites
//     (a "}" that closes nothing, "{", "{?=", "{oj", "{fn"), with anything but a word, or with a word
//     that is not one of SELECT, VALUES, TABLE, WITH, SHOW, EXPLAIN, PREPARE, EXECUTE, DEALLOCATE,
//     DECLARE, FETCH, MOVE, CLOSE, LISTEN, UNLISTEN, NOTIFY, LOAD, CHECKPOINT, SET, RESET, BEGIN,
//     START, DISCARD, SAVEPOINT, RELEASE, ROLLBACK, COMMIT, END and ABORT: INSERT, UPDATE, DELETE,
//     CREATE, DROP, MERGE, ALTER, TRUNCATE, COPY, GRANT, REVOKE, COMMENT, SECURITY LABEL, CALL, DO,
//     LOCK, VACUUM, ANALYZE, CLUSTER, REINDEX, REFRESH and the rest are refused that way;
//   - holds an ODBC call escape ({call ...}, {?= call ...}) anywhere;
//   - is WITH ... whose main statement is INSERT, UPDATE, DELETE or MERGE, or holds any INSERT,
//     UPDATE, DELETE or MERGE that opens a parenthesis (a data-changing common table expression,
//     DB2's FINAL TABLE (INSERT ...)), unless it is a function call; SELECT ... INTO, also inside
//     parentheses; the statement that PREPARE ... AS or EXPLAIN would run is read as a statement of
//     its own;
//   - is SET, RESET, BEGIN, START or DISCARD that names read-write mode, ALL, the read-only settings
//     or standard_conforming_strings (which would change where literals end for this guard);
//   - calls set_config, the large-object functions that write or reach the server's files, the
//     functions that run SQL held in a string (query_to_xml and its kin, ts_stat, ts_rewrite),
//     dblink's functions, or the functions whose work no rollback takes back: replication slots and
//     origins, WAL switches, restore points and backups, signals to other sessions, the configuration
//     reload, log rotation, statistics resets, session-level advisory locks, BRIN and GIN index
//     maintenance, and adminpack's file functions.
// Names count in every spelling the database reads: in any case, in double quotes (or backticks,
// which the front makes into double quotes), as U&"..." with its escapes and UESCAPE, qualified by
// a schema; a statement's first word counts only as a plain word (a quoted one is no statement the
// database knows). Where the driver holds the transaction (PostgreSQL), the statements that would end
// it are refused as well: COMMIT, END, ABORT, ROLLBACK (other than ROLLBACK TO a savepoint) and
// PREPARE TRANSACTION.
// The text is read with the one SQL text scanner, so nothing inside a literal, dollar-quoted body or
// comment counts. It is to be read as the database's server will receive it: where a driver between
// rewrites it on the way, the back end hands the guard the rewritten text as well.
#include <string_view>

#include "framework/text/SqlTextScanner.h"

namespace tarnwell {

// The refusal, the same on both back ends.
inline constexpr const char* kReadOnlyState = "42000";
inline constexpr int kReadOnlyNative = 100;
inline constexpr const char* kReadOnlyMessage = "Data modification not allowed. Data source is read-only.";

// Whether the guard refuses `text`, read in `rules`. `holdsTransactions`: the statements that end a
// transaction are refused too. `committed`: the text's transaction is committed (the initial SQL,
// whose settings are to hold), and a notification (NOTIFY, pg_notify), which the commit would send to
// every listener, is refused too.
[[nodiscard]] bool readOnlyGuardRefuses(std::string_view text, SqlTextRules rules, bool holdsTransactions = false,
                                        bool committed = false) noexcept;

}  // namespace tarnwell
