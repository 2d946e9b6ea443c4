// Plain ODBC answers clients build on (the scenarios of ClientAnswers.py), through the unixODBC Driver
// Manager against the throwaway PostgreSQL. psqlODBC on the same server answers the questions it
// answers alike first; then the PostgreSQL back end and the repeater over psqlODBC give the same
// answers, and the back end those only it gives.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness/CaseLines.h"
#include "harness/PostgresSourceTest.h"

namespace tarnwell::test {
namespace {

class ClientAnswers : public PostgresSourceTest {
 protected:
  static void SetUpTestSuite() {
    superuser(
        "DROP TABLE IF EXISTS ca_text, ca_rows;"
        "CREATE TABLE ca_text (tx text, vc varchar(20));"
        "INSERT INTO ca_text VALUES ('one', 'two');"
        "CREATE TABLE ca_rows (k int);" +
        ownedByRole({"ca_text", "ca_rows"}));
  }

  void SetUp() override {
    sandbox.addDataSource("pgsrc", server().dataSourceKeys());
    sandbox.addDriverSection("PostgreSQL Unicode", {{"Driver", "psqlodbcw.so"}});
    sandbox.addDataSource("pgw", {{"Driver", "PostgreSQL Unicode"},
                                  {"Servername", server().host()},
                                  {"Port", std::to_string(server().port())},
                                  {"Database", server().database()},
                                  {"SSLmode", "require"}});
    sandbox.addDataSource("rep_pgw", {{"DriverDSN", "pgw"}});
  }

  ChildResult client(const std::string& dataSource, const std::string& scenario,
                     const std::vector<std::string>& arguments = {}) const {
    superuser("TRUNCATE ca_rows");
    std::vector<std::string> all{connectionString(dataSource), scenario};
    all.insert(all.end(), arguments.begin(), arguments.end());
    return runChild(integrationScript("ClientAnswers.py", all), sandbox.env());
  }

  // The scenario on psqlODBC, the back end and the repeater over psqlODBC: each answers `same`; the
  // back end also `ours`.
  void expectAlike(const std::string& scenario, const std::vector<ExpectedCase>& same,
                   const std::vector<ExpectedCase>& ours) const {
    std::vector<ExpectedCase> all = same;
    all.insert(all.end(), ours.begin(), ours.end());
    for (const char* dataSource : {"pgw", "pgsrc", "rep_pgw"}) {
      SCOPED_TRACE(dataSource);
      const ChildResult r = client(dataSource, scenario);
      ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
      expectCases(r, std::string(dataSource) == "pgsrc" ? all : same);
    }
  }
};

// Clients size their buffers by SQL_DESC_OCTET_LENGTH: a character column has room for four bytes a
// character (UTF-8 narrow, UTF-16 wide), the narrow and the wide function alike; the other types the
// bytes of their C structure.
TEST_F(ClientAnswers, OctetLengthIsTheRoomAValueTakes) {
  expectAlike("octet_lengths",
              {
                  {"result.v5", {{"octet", "20"}, {"wide", "20"}, {"room", "enough"}}},
                  {"result.c3", {{"octet", "12"}, {"wide", "12"}, {"room", "enough"}}},
                  {"result.vc", {{"octet", "80"}, {"wide", "80"}, {"room", "enough"}}},
                  {"result.tx", {{"room", "enough"}}},
              },
              {
                  {"result.tx", {{"octet", "2147483647"}, {"wide", "2147483647"}}},
                  {"fixed.i4", {{"octet", "4"}, {"wide", "4"}}},
                  {"fixed.i2", {{"octet", "2"}}},
                  {"fixed.i8", {{"octet", "8"}}},
                  {"fixed.f8", {{"octet", "8"}}},
                  {"fixed.n", {{"octet", "12"}}},
                  {"fixed.d", {{"octet", "6"}}},
                  {"fixed.ts", {{"octet", "16"}}},
                  {"fixed.b", {{"octet", "2147483647"}}},
                  {"catalog.TABLE_NAME", {{"room", "enough"}}},
                  {"catalog.TABLE_TYPE", {{"room", "enough"}}},
                  {"columns.vc", {{"size", "20"}, {"octet", "80"}}},
                  {"columns.tx", {{"size", "1073741824"}, {"octet", "2147483647"}}},
              });
}

// A text's terminator takes room too: a buffer without it got nothing, and is told so (01004), with
// SQLGetData and bound columns, narrow and wide; nothing is written past the buffer. The value is all
// there for the next call with room, and an empty value read whole is at its end as any other.
TEST_F(ClientAnswers, ABufferWithoutRoomForTheTerminatorIsTruncation) {
  expectAlike("terminators",
              {
                  {"getdata.wide_one_byte_empty", {{"first", "1 01004 0"}}},
                  {"getdata.wide_one_byte_x", {{"first", "1 01004 2"}, {"then", "1 01004 2"}}},
                  {"getdata.wide_no_bytes_empty", {{"first", "1 01004 0"}}},
                  {"getdata.char_no_bytes_empty", {{"first", "1 01004 0"}, {"then", "1 01004 0 | 0 - 0 | 100"}}},
                  {"getdata.char_no_bytes_x", {{"first", "1 01004 1"}, {"then", "0 - 1 | 100"}}},
                  {"getdata.char_empty_twice", {{"first", "0 - 0"}, {"then", "100"}}},
                  {"getdata.wide_empty_twice", {{"first", "0 - 0"}, {"then", "100"}}},
                  {"getdata.binary_no_bytes_x", {{"first", "1 01004 1"}, {"then", "0 - 1 | 100"}}},
                  {"bound.wide_one_byte_empty", {{"fetch", "1 01004 0"}}},
                  {"bound.char_no_bytes_empty", {{"fetch", "1 01004 0"}}},
                  {"bound.char_no_bytes_x", {{"fetch", "1 01004 1"}}},
                  {"bound.char_room_empty", {{"fetch", "0 - 0"}}},
              },
              {
                  // psqlODBC takes the empty value for read after the first call; here it comes whole.
                  {"getdata.wide_one_byte_then_room", {{"first", "1 01004 0"}, {"then", "0 - 0 | 100"}}},
                  // A binary value needs no terminator: an empty one fits a buffer of no bytes.
                  {"getdata.binary_no_bytes_empty", {{"first", "0 - 0"}, {"then", "100"}}},
              });
}

ExpectedCase got(const char* name, const char* value) { return {name, {{"got", value}}}; }

// A value read whole goes out as it came: its length, nothing more to read after it (SQL_NO_DATA), a
// NULL told by its indicator as often as it is asked, no record left from the call before. Around it
// the reads that are not whole: a cut one (01004) read on after another column, a wide one, a NULL
// without an indicator.
TEST_F(ClientAnswers, WholeValuesGoOutAsTheyCame) {
  expectAlike("whole_values",
              {
                  {"first.fetch", {{"rc", "0"}}},         got("first.whole", "0 - 7 abcdefg"),
                  got("first.whole_again", "100 -"),      got("first.null", "0 - -1 "),
                  got("first.null_again", "0 - -1 "),     got("first.empty", "0 - 0 "),
                  got("first.empty_again", "100 -"),      {"second.fetch", {{"rc", "0"}}},
                  got("second.cut", "1 01004 2 x"),       got("second.after_cut", "0 - 1 z"),
                  got("second.rest_again", "100 -"),      got("second.wide", "0 - 2 q"),
                  got("second.char_after_wide", "100 -"), {"third.fetch", {{"rc", "0"}}},
                  got("third.exact", "0 - 4 last"),       got("third.one_short", "1 01004 1 "),
                  got("third.room", "0 - 1 x"),           got("third.wide_null", "0 - -1 "),
                  {"end.fetch", {{"rc", "100"}}},
              },
              {
                  // psqlODBC answers HY000, and reads a cut value from its start again after another
                  // column was read.
                  got("first.null_without_indicator", "-1 22002 -99 "),
                  got("second.rest", "0 - 1 y"),
              });
}

ExpectedCase outcome(const char* name, const char* value) { return {name, {{"outcome", value}}}; }

// With autocommit off, what PostgreSQL refuses inside a transaction block runs without the one the
// driver would open, on every road and however it is written; the statements after it are in a
// transaction again. Where the client's transaction holds work already, it is refused before it is
// sent (psqlODBC sends it, and the refusal ends the transaction with the work in it).
TEST_F(ClientAnswers, StatementsRefusedInATransactionBlockRunOutsideOne) {
  expectAlike("outside_block",
              {
                  outcome("direct.vacuum", "0 -"),
                  outcome("prepared.vacuum", "0 -"),
                  {"after.rolled_back", {{"rows", "0"}}},
                  {"held.vacuum", {{"outcome", "-1 25001"}}},
                  {"held.rolled_back", {{"rows", "0"}}},
              },
              {
                  outcome("direct.vacuum_lower_behind_comments", "0 -"),
                  outcome("prepared.vacuum_lower_behind_comments", "0 -"),
                  outcome("direct.index_concurrently", "0 - | 0 - | 0 -"),
                  outcome("prepared.index_concurrently", "0 - | 0 - | 0 -"),
                  outcome("direct.cluster_all", "0 -"),
                  outcome("prepared.cluster_all", "0 -"),
                  outcome("direct.discard_all", "0 -"),
                  outcome("prepared.discard_all", "0 -"),
                  {"held.vacuum", {{"then", "1"}}},
              });
}

// SQL_ROWSET_SIZE, set with SQLSetStmtAttr or SQLSetStmtOption, reads back as it was set.
TEST_F(ClientAnswers, TheOdbc2RowsetSizeReadsBack) {
  expectAlike("rowset_size",
              {
                  {"rowset.attr", {{"set", "0"}, {"get", "0"}, {"value", "5"}}},
                  {"rowset.option", {{"get", "0"}, {"value", "7"}}},
              },
              {});
}

// A client's PREPARE of a name like the driver's takes its own statement; the client's DEALLOCATE
// ALL, by its own text or inside a function, leaves the driver's prepared statements running, with
// autocommit on and off.
TEST_F(ClientAnswers, TheClientsPreparedStatementsAndTheDriversKeepApart) {
  for (const char* autocommit : {"on", "off"}) {
    SCOPED_TRACE(autocommit);
    const ChildResult r = client("pgsrc", "client_prepares", {autocommit});
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    expectCases(r, {
                       {"names.client_prepare", {{"outcome", "0 -"}, {"executed", "7"}, {"deallocated", "0 -"}}},
                       {"names.driver_after", {{"outcomes", "0 - | 0 - | 0 -"}}},
                       {"dropped.deallocate_all", {{"drop", "0 -"}, {"execute", "0 -"}, {"then", "1"}}},
                       {"dropped.function", {{"drop", "0 -"}, {"execute", "0 -"}, {"then", "1"}}},
                   });
  }
}

// Inside the client's transaction, with autocommit off and in the client's own BEGIN, the driver
// deallocates the statements it freed without ever failing the transaction or a statement of it:
// after the client's DEALLOCATE ALL, after one inside a function that the driver cannot see, and
// after the client deallocated one of the driver's statements by its name (the connection's first),
// which the driver's batch then meets gone.
TEST_F(ClientAnswers, FreeingTheDriversStatementsNeverFailsTheClientsTransaction) {
  for (const char* mode : {"off", "begin"}) {
    for (const char* drop :
         {"DEALLOCATE ALL", "DO $$ BEGIN EXECUTE 'DEALLOCATE ALL'; END $$", "DEALLOCATE \"Vantrelo_1\""}) {
      SCOPED_TRACE(std::string(mode) + ": " + drop);
      const ChildResult r = client("pgsrc", "freed_in_transaction", {drop, mode});
      ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
      expectCases(r, {{"freed",
                       {{"drop", "0 -"},
                        {"statements", "all ran"},
                        {"after", "0 -"},
                        {"commit", "0"},
                        {"deallocated", "yes"},
                        {"rows", "1"}}}});
    }
  }
}

}  // namespace
}  // namespace tarnwell::test
