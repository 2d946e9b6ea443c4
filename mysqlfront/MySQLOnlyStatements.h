#pragma once
// The statements only a MySQL server understands, as they stand in a client's text: SET SQL_MODE and
// SET NAMES (which change nothing here), DESCRIBE, and SELECT LAST_INSERT_ID() with the calls of
// LAST_INSERT_ID() inside other statements. The text is read with the SQL text scanner in MySQL's
// rules, so a word inside a literal, a quoted name or a comment is never taken for one of them, and a
// statement ends at a ";" outside them.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwell {

// SET NAMES and SET CHARACTER SET choose the encoding between a MySQL client and its server; the driver
// always speaks UTF-8 with its back end and the client's own encoding through ODBC, so they change nothing.
// SET [GLOBAL | SESSION] TRANSACTION is MySQL's own in what it means (TransactionCharacteristics.h):
// the front keeps it where the database means otherwise.
enum class MySQLOnlyStatement { None, SetSqlMode, Describe, LastInsertId, SetNames, SetTransaction };

// What a client text is, as far as the MySQL-only statements go.
struct MySQLOnlyReading {
  // The statement the front answers itself: the text holds it and nothing else but blanks, comments,
  // a final ";" and (before it) statements that change nothing. None when anything else runs.
  MySQLOnlyStatement statement = MySQLOnlyStatement::None;
  // SET SQL_MODE's value as written.
  std::string_view argument;
  // Where the part of the text begins that is answered or run (0 for the whole text): SET SQL_MODE
  // and SET NAMES statements before it are left out, the statements after them run as written.
  std::size_t restBegin = 0;
  // The statements left out, each as written, for the trace.
  std::vector<std::string_view> skipped;
};

// Any letter case, blanks and comments anywhere between the words. SET SQL_MODE and SET NAMES are
// statements of one assignment (a "," at their own level makes them something else, for the server
// to answer); "describe " keeps its old reading: it opens the text and the rest is the table.
[[nodiscard]] MySQLOnlyReading readMySQLOnlyStatements(std::string_view text);

// Whether a text of several statements holds a SET [GLOBAL | SESSION] TRANSACTION that the front
// would answer alone: run as written among others, the database would take it as its own (for the
// transaction in progress only, on PostgreSQL).
[[nodiscard]] bool holdsSetTransactionAmongOthers(std::string_view text);

// The table DESCRIBE names: MySQL's [database.]table, the database standing for a schema here; a
// catalog before them (catalog.schema.table), which the source has one of, is dropped.
struct DescribedTable {
  std::string schema;  // empty: none named
  std::string table;
};

// The table of "describe <name>": each part of the name in double quotes (a client's backticks
// arrive so), where a doubled quote stands for one, or bare, the parts joined by "." with blanks
// around it allowed. A text that is no such name is taken whole as the table's name, a quote at
// either end dropped; anything shorter gives an empty name.
[[nodiscard]] DescribedTable describedTable(std::string_view text);

// One call LAST_INSERT_ID() in a text that is more than SELECT LAST_INSERT_ID().
struct LastInsertIdCall {
  std::size_t begin = 0;  // the name
  std::size_t end = 0;    // after the ")"
  // The call is an item of a select list of its own (no alias, no operator): it is named as MySQL
  // names it.
  bool wholeSelectItem = false;
};

// Why the calls of a text cannot be given the value MySQL would give them.
enum class LastInsertIdRefusal {
  None,
  // A call in a statement after the first of the text: the identities the statements before it
  // generate are not known until the text has run.
  LaterStatement,
  // A call in a statement that keeps its expressions for later (CREATE VIEW, a default, a trigger):
  // MySQL calls the function each time, a value put in would stay the one of today.
  KeptForLater,
};

struct LastInsertIdCalls {
  std::vector<LastInsertIdCall> calls;
  LastInsertIdRefusal refusal = LastInsertIdRefusal::None;
};

// Every call LAST_INSERT_ID() (no argument; a qualified name is another function) outside literals,
// quoted names and comments, left to right.
[[nodiscard]] LastInsertIdCalls findLastInsertIdCalls(std::string_view text);

// The text with each call replaced by `value` (an integer's digits, sign allowed) as a BIGINT, and a
// whole select item named "LAST_INSERT_ID()" as MySQL names it.
[[nodiscard]] std::string substituteLastInsertId(std::string_view text, const std::vector<LastInsertIdCall>& calls,
                                                 std::string_view value);

}  // namespace tarnwell
