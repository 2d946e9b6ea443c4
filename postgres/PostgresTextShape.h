#pragma once
// What a final text is, as far as the way it is sent depends on it, read once: whether it ends or
// controls the client's transaction, whether the server refuses it inside a transaction block, whether
// its rows may be read as they come, whether it resets the session the driver set up, and so on. Read
// with the SQL text scanner under the session's literal rules, so that words and semicolons inside
// literals and comments count for nothing, and so that the driver splits a text where the server does.
#include <cstdint>
#include <string>
#include <string_view>

#include "framework/text/SqlTextScanner.h"

namespace tarnwell {

struct TextShape {
  // How the text's first statement stands to the transaction.
  enum class Lead : std::uint8_t {
    Other,
    Begin,      // BEGIN, START TRANSACTION
    Commit,     // COMMIT, END (and COMMIT AND CHAIN): the server is asked to commit
    Rollback,   // ROLLBACK, ABORT (not ROLLBACK TO)
    Savepoint,  // SAVEPOINT, RELEASE, ROLLBACK TO: the client's own savepoints
    TwoPhase,   // PREPARE TRANSACTION, COMMIT PREPARED, ROLLBACK PREPARED
    // SET [SESSION | LOCAL] TRANSACTION ...: the characteristics of the transaction under way, which
    // the server takes only at its top and (for the isolation level) before its first query; and SET
    // SESSION CHARACTERISTICS AS TRANSACTION ..., those of the session's later transactions.
    Characteristics,
  };
  Lead lead = Lead::Other;
  // Statements that hold something (a lone semicolon or comment is none).
  std::uint32_t statements = 0;
  // A statement of the text, the first or a later one, begins, ends or marks a transaction: the
  // text is never preceded by a BEGIN of the driver's nor repeated after a lost link, and the
  // driver keeps no savepoint of its own across it.
  bool controlsTransaction = false;
  // One statement that PostgreSQL refuses inside a transaction block (VACUUM; CREATE and DROP
  // DATABASE or TABLESPACE; ALTER DATABASE ... SET TABLESPACE; ALTER SYSTEM; CREATE or DROP INDEX
  // CONCURRENTLY; REINDEX ... CONCURRENTLY, also among its options in parentheses, and REINDEX of a
  // schema, the system or the database; CLUSTER of every clustered table; ALTER TABLE ... DETACH
  // PARTITION ... CONCURRENTLY; DISCARD ALL; CREATE SUBSCRIPTION that makes a slot, DROP
  // SUBSCRIPTION, ALTER SUBSCRIPTION ... REFRESH): it runs outside the transaction the driver would
  // otherwise open for it.
  bool refusedInBlock = false;
  // One query that only reads: SELECT, VALUES, TABLE, SHOW, or WITH without a data-changing word.
  // Only such a text is read row by row: its execution reports success when its first row is
  // there, and a cancel request outside a transaction stops it without leaving anything half done
  // (save what functions it calls may do).
  bool loneReadingQuery = false;
  // One INSERT, UPDATE, DELETE, MERGE or query (SELECT, VALUES, TABLE, WITH): the statements that
  // may go with their values beside them, and whose rows of a parameter set may share a round trip.
  bool loneBatchable = false;
  // A statement drops every prepared statement of the session: DEALLOCATE [PREPARE] ALL, DISCARD ALL.
  bool dropsPrepared = false;
  // A statement returns settings of the session to their defaults (DISCARD ALL or TEMP, RESET ...,
  // SET ... TO DEFAULT, SET ROLE NONE in each of its spellings): what the initial SQL set up is set up
  // again after it.
  bool resetsSession = false;
  // ... and it is not the text's last statement, so that the statements after it would run on a
  // session without that set-up.
  bool resetBeforeOthers = false;
  // A statement copies rows to or from the client (COPY ... TO STDOUT, COPY ... FROM STDIN), which
  // ODBC has no place for.
  bool copiesWithClient = false;

  [[nodiscard]] bool isTransactionControl() const noexcept { return lead != Lead::Other; }
};

// Reads `text` once. `rules` are the session's: with standard_conforming_strings off a backslash
// in '...' escapes the next byte, and statements end elsewhere than they would with it on.
[[nodiscard]] TextShape readTextShape(std::string_view text, SqlTextRules rules = kPostgresTextRules) noexcept;

// The single questions, each read from the shape.
[[nodiscard]] bool isLoneReadingQuery(std::string_view text) noexcept;
[[nodiscard]] bool isLoneBatchableStatement(std::string_view text) noexcept;
[[nodiscard]] bool refusesTransactionBlock(std::string_view text) noexcept;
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
