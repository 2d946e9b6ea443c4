// Results and cursors through the unixODBC Driver Manager against a throwaway PostgreSQL: the result
// described before it runs, bookmarks, SQL_ATTR_ROW_NUMBER, SQLSetPos and SQLBulkOperations, the
// cursor attributes, the current catalog and several results of one text. Each question is asked of
// the driver and, where plain ODBC decides the answer, of psqlODBC on the same server: the expected
// answer has to be psqlODBC's as well. The face over a repeater data source on psqlODBC answers too.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "harness/PostgresSourceTest.h"

namespace tarnwell::test {
namespace {

struct ProbeCase {
  const char* name;
  std::string question;
  std::string argument;
  std::string answer;  // the driver's answer
  // Whether psqlODBC must give the same answer; false where the MySQL face answers for itself.
  bool reference = true;
  // Lines (by their first word) on which psqlODBC answers otherwise, left out of the comparison.
  std::vector<std::string> referenceDiffers = {};
  // Whether the face over a repeater data source on psqlODBC must answer the same (but for the
  // lines psqlODBC answers otherwise); false where the cursor is psqlODBC's to negotiate.
  bool repeater = true;
};

// `text` without the lines that begin with one of `words`.
std::string withoutLines(const std::string& text, const std::vector<std::string>& words) {
  std::istringstream in(text);
  std::string kept;
  for (std::string line; std::getline(in, line);) {
    bool skipped = false;
    for (const std::string& word : words) skipped = skipped || line.rfind(word + " ", 0) == 0;
    if (!skipped) kept += line + "\n";
  }
  return kept;
}

class ResultsAndCursors : public PostgresSourceTest {
 protected:
  static void SetUpTestSuite() {
    superuser(
        "DROP TABLE IF EXISTS rc_items, rc_changes;"
        "CREATE TABLE rc_items (id int PRIMARY KEY, name varchar(20), note text, at time, born date,"
        " seen timestamp, price numeric(10,2));"
        "INSERT INTO rc_items VALUES (1, 'apple', 'crisp', '08:30:00', '1990-05-06', '2024-01-02 10:11:12', 1.50),"
        " (2, 'pear', NULL, NULL, NULL, NULL, NULL);"
        "CREATE TABLE rc_changes (id int, name varchar(20));" +
        ownedByRole({"rc_items", "rc_changes"}));
  }

  void SetUp() override {
    const PostgresServer& server = this->server();
    sandbox.addDataSource("pgsrc", server.dataSourceKeys());
    sandbox.addDriverSection("PostgreSQL Unicode", {{"Driver", "psqlodbcw.so"}});
    sandbox.addDataSource("refsrc", {{"Driver", "PostgreSQL Unicode"},
                                     {"Servername", server.host()},
                                     {"Port", std::to_string(server.port())},
                                     {"Database", server.database()},
                                     {"SSLmode", "require"}});
    sandbox.addDataSource("repsrc", {{"DriverDSN", "refsrc"}});
    sandbox.addDataSource("repsrc_ro", {{"DriverDSN", "refsrc"}, {"ReadOnly", "Yes"}});
  }

  // The probe's answer to one question on `dataSource`, with rc_changes as it starts every question.
  std::string ask(const std::string& dataSource, const ProbeCase& c) const {
    superuser("TRUNCATE rc_changes; INSERT INTO rc_changes SELECT g, 'n' || g FROM generate_series(1, 4) g;");
    const ChildResult r =
        sandbox.run({TARNWELL_RESULT_PROBE, dataSource, server().user(), server().password(), c.question, c.argument});
    EXPECT_EQ(r.exitCode, 0) << dataSource << "\n" << r.out << r.err;
    return r.out;
  }
};

TEST_F(ResultsAndCursors, AnswersAsPlainOdbcDescribesThem) {
  const std::string itemsSelect = "SELECT name, note, at, born, seen, price FROM rc_items ORDER BY id";
  const std::string series = "SELECT n FROM generate_series(1, 20) n ORDER BY n";
  const ProbeCase cases[] = {
      {"the current catalog right after SQLConnectW", "catalog", "", "catalog rc=0 " + server().database() + "\n"},

      // Described after SQLPrepare exactly as after SQLExecute; SQLDescribeCol and SQLColAttribute
      // agree on every type.
      {"describe before execute: markers in the select list and the condition", "describe",
       "SELECT id, name, ? AS p FROM rc_items WHERE id = ?",
       "prepare rc=0\nbefore columns=3\ncolumn 1 id: types agree\ncolumn 2 name: types agree\n"
       "column 3 p: types agree\nexecute rc=0\nafter columns=3\ncolumn 1 id: as before\n"
       "column 2 name: as before\ncolumn 3 p: as before\n"},
      {"describe before execute: text, time, date, timestamp and numeric columns", "describe", itemsSelect,
       "prepare rc=0\nbefore columns=6\ncolumn 1 name: types agree\ncolumn 2 note: types agree\n"
       "column 3 at: types agree\ncolumn 4 born: types agree\ncolumn 5 seen: types agree\n"
       "column 6 price: types agree\nexecute rc=0\nafter columns=6\ncolumn 1 name: as before\n"
       "column 2 note: as before\ncolumn 3 at: as before\ncolumn 4 born: as before\ncolumn 5 seen: as before\n"
       "column 6 price: as before\n"},
      {"describe before execute: a marker the server cannot type from its place", "describe", "SELECT ?",
       "prepare rc=0\nbefore columns=1\ncolumn 1 ?column?: types agree\nexecute rc=0\nafter columns=1\n"
       "column 1 ?column?: as before\n"},
      {"describe before execute: two statements are described by the first result", "describe",
       "SELECT 1 AS a, 2 AS b; SELECT 3 AS c",
       "prepare rc=0\nbefore columns=2\ncolumn 1 a: types agree\ncolumn 2 b: types agree\nexecute rc=0\n"
       "after columns=2\ncolumn 1 a: as before\ncolumn 2 b: as before\n"},
      {"describe before execute: a statement without rows", "describe",
       "INSERT INTO rc_changes (id, name) VALUES (?, ?)",
       "prepare rc=0\nbefore columns=0\nexecute rc=0\nafter columns=0\n"},
      // The server's own reason, before the text runs; psqlODBC says nothing of a result after the
      // failed execution.
      {"describe before execute: a text the server refuses",
       "describe",
       "SELEC name FROM rc_items",
       "prepare rc=0\nbefore rc=-1 state=42601\nexecute rc=-1 state=42601\nafter columns=0\n",
       true,
       {"after"}},
      {"describing a refused text inside a transaction leaves the transaction whole", "in-transaction", "rc_changes",
       "autocommit off rc=0\ninsert rc=0\ndescribe select no_such_column from rc_changes: rc=-1 state=42703 "
       "columns=0\ndescribe select id from rc_changes: rc=0 columns=1\ncommit rc=0\n"
       "table: 1=n1 2=n2 3=n3 4=n4 7=kept\n"},
      // The face answers these itself: their columns are known before they run.
      {"describe before execute: DESCRIBE", "describe", "describe rc_items",
       "prepare rc=0\nbefore columns=6\ncolumn 1 Field: types agree\ncolumn 2 Type: types agree\n"
       "column 3 Null: types agree\ncolumn 4 Key: types agree\ncolumn 5 Default: types agree\n"
       "column 6 Extra: types agree\nexecute rc=0\nafter columns=6\ncolumn 1 Field: as before\n"
       "column 2 Type: as before\ncolumn 3 Null: as before\ncolumn 4 Key: as before\n"
       "column 5 Default: as before\ncolumn 6 Extra: as before\n",
       false},
      // A session that has generated no identity yet: MySQL's 0.
      {"describe before execute: SELECT LAST_INSERT_ID()", "describe", "SELECT LAST_INSERT_ID()",
       "prepare rc=0\nbefore columns=1\ncolumn 1 LAST_INSERT_ID(): types agree\nexecute rc=0\n"
       "after columns=1\ncolumn 1 LAST_INSERT_ID(): as before\n",
       false},
      {"describe before execute: SET SQL_MODE", "describe", "SET SQL_MODE='ANSI_QUOTES'",
       "prepare rc=0\nbefore columns=0\nexecute rc=0\nafter columns=0\n", false},

      // A bookmark is the row's number: fetching by it lands on that row plus the offset.
      {"bookmarks", "bookmarks", series,
       "execute rc=0\nnext rc=0 row=1\nfirst row bookmark rc=0 length=4 value=1\nrelative 9 rc=0 row=10\n"
       "tenth row bookmark rc=0 length=4 value=10\nfetch bookmark pointer rc=0\n"
       "bookmark 1+10: rc=0 row=11 rownumber=11\nbookmark 1+0: rc=0 row=1 rownumber=1\n"
       "fetch bookmark pointer again rc=0\nbookmark 10-3: rc=0 row=7 rownumber=7\nbookmark 10-20: rc=100\n"
       "bookmark 10+0: rc=0 row=10 rownumber=10\nbind rc=0\nrowset rc=0 rownumber=5: 5/5/4 6/6/4 7/7/4\n"
       "without bookmarks: column 0 rc=-1 state=07009\n"},
      {"the number of the current row", "rownumber", series,
       "forward-only execute rc=0 rownumber rc=-1 state=24000\nfetch rc=0 row=1 rownumber=1\n"
       "fetch rc=0 row=2 rownumber=2\nfetch rc=0 row=3 rownumber=3\nstatic execute rc=0\n"
       "absolute 7 rc=0 row=7 rownumber=7\nrelative 2 rc=0 row=9 rownumber=9\nprior rc=0 row=8 rownumber=8\n"
       "last rc=0 row=20 rownumber=20\nfirst rc=0 row=1 rownumber=1\n"
       "absolute past the end rc=100 rownumber rc=-1 state=24000\n"},

      // Rows added beside an open cursor, which goes on where it stood. SQL_REFRESH reads row 1 of
      // the rowset (the second row) again; psqlODBC (and the repeater over it) reads the row after it.
      {"SQLSetPos and SQLBulkOperations add rows; position and refresh",
       "setpos",
       "rc_changes",
       "concurrency lock rc=1 state=01S02\nexecute rc=0\nsecond row rc=0 2 n2\nrefresh rc=0 2 n2 rownumber=2\n"
       "position rc=0 rownumber=2\nsetpos add rc=0\nbulk add rc=0\nnext rc=0 3 n3\n"
       "table: 1=n1 2=n2 3=n3 4=n4 100=added 101=bulk\n",
       true,
       {"refresh"}},
      // The face offers no positioned update or delete, not even where psqlODBC holds the rows.
      {"SQLSetPos does not update or delete", "setpos-update", "rc_changes",
       "concurrency lock rc=1 state=01S02\nexecute rc=0\nupdate rc=-1 state=HYC00\ndelete rc=-1 state=HYC00\n"
       "bulk delete rc=-1 state=HYC00\ntable: 1=n1 2=n2 3=n3 4=n4\n",
       false},
      // Keyset and dynamic cursors are static ones; an updatable concurrency is SQL_CONCUR_VALUES.
      // Over the repeater psqlODBC negotiates its own cursor.
      {"cursor types and concurrencies as the face offers them",
       "cursor-attributes",
       "",
       "forward-only read-only: type rc=0, concurrency rc=0 -> type 0 concurrency 1\n"
       "forward-only lock: type rc=0, concurrency rc=1 01S02 -> type 3 concurrency 4\n"
       "forward-only rowver: type rc=0, concurrency rc=1 01S02 -> type 3 concurrency 4\n"
       "forward-only values: type rc=0, concurrency rc=0 -> type 3 concurrency 4\n"
       "keyset read-only: type rc=1 01S02, concurrency rc=0 -> type 3 concurrency 1\n"
       "keyset lock: type rc=1 01S02, concurrency rc=1 01S02 -> type 3 concurrency 4\n"
       "keyset rowver: type rc=1 01S02, concurrency rc=1 01S02 -> type 3 concurrency 4\n"
       "keyset values: type rc=1 01S02, concurrency rc=0 -> type 3 concurrency 4\n"
       "dynamic read-only: type rc=1 01S02, concurrency rc=0 -> type 3 concurrency 1\n"
       "dynamic lock: type rc=1 01S02, concurrency rc=1 01S02 -> type 3 concurrency 4\n"
       "dynamic rowver: type rc=1 01S02, concurrency rc=1 01S02 -> type 3 concurrency 4\n"
       "dynamic values: type rc=1 01S02, concurrency rc=0 -> type 3 concurrency 4\n"
       "static read-only: type rc=0, concurrency rc=0 -> type 3 concurrency 1\n"
       "static lock: type rc=0, concurrency rc=1 01S02 -> type 3 concurrency 4\n"
       "static rowver: type rc=0, concurrency rc=1 01S02 -> type 3 concurrency 4\n"
       "static values: type rc=0, concurrency rc=0 -> type 3 concurrency 4\n",
       false,
       {},
       false},
      {"every error and warning of the cursor attributes says why", "explained", "", "every answer explained\n"},

      // A change of data that returns rows counts the rows it changed, as it does without RETURNING.
      // rc_changes starts with ids 1 to 4; each text runs directly, then prepared.
      {"SQLRowCount of INSERT ... RETURNING", "changed",
       "INSERT INTO rc_changes (id, name) VALUES (5, 'e'), (6, 'f') RETURNING id",
       "direct rc=0 count=2 | 5 | 6\nprepared rc=0 count=2 | 5 | 6\n"},
      {"SQLRowCount of UPDATE ... RETURNING, lower-case, with a comment", "changed",
       "update rc_changes set name = upper(name) where id <= 3 /* three */ returning id, name",
       "direct rc=0 count=3 | 1 N1 | 2 N2 | 3 N3\nprepared rc=0 count=3 | 1 N1 | 2 N2 | 3 N3\n"},
      // A change that touched no rows succeeds here as a DELETE without RETURNING does; psqlODBC (and
      // the repeater over it) answers SQL_NO_DATA.
      {"SQLRowCount of DELETE ... RETURNING: one row, then none left",
       "changed",
       "DELETE FROM rc_changes WHERE id = 4 RETURNING name",
       "direct rc=0 count=1 | n4\nprepared rc=0 count=0\n",
       true,
       {"prepared"}},

      // Each result described by its own columns, on both roads.
      {"several results: fewer columns, then more", "results", "SELECT 3 AS c; SELECT 1 AS a, 2 AS b",
       "direct rc=0\nresult 1 columns=1: c | 3\nresult 2 columns=2: a b | 1 2\n"
       "prepared rc=0\nresult 1 columns=1: c | 3\nresult 2 columns=2: a b | 1 2\n"},
      {"several results: more columns, then fewer", "results",
       "SELECT name, id FROM rc_items ORDER BY id; SELECT id FROM rc_items WHERE id = 2",
       "direct rc=0\nresult 1 columns=2: name id | apple 1 | pear 2\nresult 2 columns=1: id | 2\n"
       "prepared rc=0\nresult 1 columns=2: name id | apple 1 | pear 2\nresult 2 columns=1: id | 2\n"},
  };
  for (const ProbeCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ask("pgsrc", c), c.answer);
    if (c.reference) {
      EXPECT_EQ(withoutLines(ask("refsrc", c), c.referenceDiffers), withoutLines(c.answer, c.referenceDiffers))
          << "psqlODBC";
    }
    if (c.repeater) {
      EXPECT_EQ(withoutLines(ask("repsrc", c), c.referenceDiffers), withoutLines(c.answer, c.referenceDiffers))
          << "through the repeater";
    }
  }
}

// A read-only data source adds no rows through the cursor either: the repeater refuses before
// psqlODBC, which would add them.
TEST_F(ResultsAndCursors, ReadOnlySourceAddsNoRowsThroughTheCursor) {
  const ProbeCase c{"read-only", "setpos", "rc_changes", ""};
  EXPECT_EQ(withoutLines(ask("repsrc_ro", c), {"refresh"}),
            "concurrency lock rc=1 state=01S02\nexecute rc=0\nsecond row rc=0 2 n2\nposition rc=0 rownumber=2\n"
            "setpos add rc=-1 state=42000\nbulk add rc=-1 state=42000\nnext rc=0 3 n3\n"
            "table: 1=n1 2=n2 3=n3 4=n4\n");
}

}  // namespace
}  // namespace tarnwell::test
