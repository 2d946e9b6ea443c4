// The PostgreSQL back end as a client meets it through the unixODBC Driver Manager: typed values,
// transactions with autocommit off, the server's SQLSTATEs, the local SSL status answer, the protocol
// trace, the one repeat of a statement after the server dropped an idle session, COPY with the client
// refused without losing the link's step, and rows that come off the link as the client fetches them
// while other cursors of the connection work.
#include <gtest/gtest.h>
#include <sql.h>
#include <sqlext.h>

#include <filesystem>
#include <string>
#include <vector>

#include "harness/CaseLines.h"
#include "harness/PostgresSourceTest.h"

namespace tarnwell::test {
namespace {

class PostgresBackEnd : public PostgresSourceTest {
 protected:
  static void SetUpTestSuite() {
    superuser(
        "DROP TABLE IF EXISTS ledger;"
        "CREATE TABLE ledger (id integer PRIMARY KEY, note varchar(40));" +
        ownedByRole({"ledger"}));
  }

  void SetUp() override {
    superuser("DELETE FROM ledger");
    addSource("pgsrc", "require");
  }

  void addSource(const std::string& name, const std::string& sslmode) {
    sandbox.addDataSource(name, server().dataSourceKeys(sslmode));
  }

  // Runs a scenario of PostgresBackEnd.py on a pyodbc connection with the given autocommit.
  ChildResult python(const std::string& scenario, bool autocommit = true, std::vector<std::string> arguments = {}) {
    arguments.insert(arguments.begin(), {connectionString(), scenario, autocommit ? "1" : "0"});
    return sandbox.run(integrationScript("PostgresBackEnd.py", arguments));
  }
};

// What `attempt` reports of a statement that ran: its rows, or its row count.
ExpectedCase ran(std::string name, std::string result) {
  return {std::move(name), {{"outcome", "ok"}, {"result", std::move(result)}}};
}

// What `attempt` reports of a statement that failed with `state`.
ExpectedCase failed(std::string name, std::string state) {
  return {std::move(name), {{"outcome", "error"}, {"state", std::move(state)}}};
}

TEST_F(PostgresBackEnd, TypedValuesReachPyodbc) {
  superuser(
      "DROP TABLE IF EXISTS typed;"
      "CREATE TABLE typed (n int, a int2, b int8, c numeric(12,2), d date, e time, f timestamp, g float8, h bool,"
      " i varchar(20), j text, k bytea, l uuid);"
      "INSERT INTO typed VALUES (1, 7, 9000000000, 12.5, '2024-02-29', '10:11:12', '2024-01-02 03:04:05.123456',"
      " -2.25, true, 'vc', 'tx', '\\x00ff', 'a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11'),"
      " (2, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL);"
      "ALTER TABLE typed OWNER TO " +
      PostgresServer::shared().user() + ";");
  const ChildResult r = python("typed");
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  expectCases(r,
              {
                  {"row 1",
                   {{"values",
                     "(7, 9000000000, Decimal('12.50'), datetime.date(2024, 2, 29), '10:11:12', "
                     "datetime.datetime(2024, 1, 2, 3, 4, 5, 123456), -2.25, '1', 'vc', 'tx', "
                     "b'\\x00\\xff', 'a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11')"}}},
                  {"row 2", {{"values", "(None, None, None, None, None, None, None, None, None, None, None, None)"}}},
                  // Times and long texts are shown to a MySQL client as plain character data.
                  {"types",
                   {{"names",
                     "['int', 'int', 'Decimal', 'date', 'str', 'datetime', 'float', 'str', 'str', 'str', "
                     "'bytearray', 'str']"}}},
              });
}

// Bytes written through a binary parameter read back as the same bytes, whichever text form the
// server sends bytea in; pyodbc reads long binary columns with SQLGetData in pieces.
TEST_F(PostgresBackEnd, ByteaRoundTripsThroughPyodbc) {
  superuser(
      "DROP TABLE IF EXISTS bytea_trip;"
      "CREATE TABLE bytea_trip (id int, v bytea);"
      "ALTER TABLE bytea_trip OWNER TO " +
      PostgresServer::shared().user() + ";");
  const ChildResult r = python("bytea");
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  expectCases(r, {{"hex", {{"read", "same"}, {"type", "bytearray"}}}, {"escape", {{"read", "same"}}}});
}

TEST_F(PostgresBackEnd, CommitAndRollbackWithAutocommitOff) {
  const ChildResult r = python("transactions", false);
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  expectCases(r, {ran("after rollback", "[(0, )]"), ran("after commit", "[(2, 'kept')]")});
  // Closing without a commit leaves nothing behind; what was committed stays.
  EXPECT_EQ(superuser("SELECT id FROM ledger ORDER BY id"), "2\n");
}

TEST_F(PostgresBackEnd, ServerStateOfAFailingQueryReachesTheClient) {
  const ChildResult r = python("failures");
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  ExpectedCase missing = failed("missing", "42P01");
  missing.fields.push_back({"message", Expected::holding("no_such_table")});
  expectCases(r, {missing, failed("syntax", "42601"), failed("duplicate", "23505"), ran("after", "[(42, )]")});
}

// COPY with the client is refused by either road, and the link stays in step for the next
// statement: the rows of a COPY TO STDOUT, which often arrive in the same packets as its start, are
// read and dropped rather than waited for on the socket (where the wait never ended).
TEST_F(PostgresBackEnd, CopyWithTheClientIsRefusedAndTheNextStatementRuns) {
  superuser("INSERT INTO ledger VALUES (1, 'one'), (2, 'two')");
  static constexpr const char* kCopies[] = {
      "COPY ledger TO STDOUT",
      "copy ledger (id) to stdout with (format csv, header)",
      "COPY (SELECT g FROM generate_series(1, 200000) AS g) TO STDOUT",
      "COPY ledger FROM STDIN",
  };
  std::vector<std::string> commands{"env 3", "dbc", "driverconnect " + connectionString()};
  for (const char* road : {"exec", "prepexec"}) {
    for (const char* copy : kCopies) {
      commands.push_back(std::string(road) + " " + copy);
      commands.push_back("exec SELECT 40 + 2");
    }
  }
  commands.insert(commands.end(), {"disconnect", "freedbc", "freeenv"});
  const ChildResult r = sandbox.client(commands);
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  auto count = [&](const std::string& text) {
    std::size_t n = 0;
    for (std::size_t at = r.out.find(text); at != std::string::npos; at = r.out.find(text, at + 1)) ++n;
    return n;
  };
  const std::size_t copies = 2 * std::size(kCopies);
  EXPECT_EQ(count("diag HY000 0 [Brimel][PostgreSQL] COPY with the client (FROM STDIN, TO STDOUT) is not supported"),
            copies)
      << r.out;
  EXPECT_EQ(count("row 42\n"), copies) << r.out;
  EXPECT_EQ(superuser("SELECT count(*) FROM ledger"), "2\n");
}

TEST_F(PostgresBackEnd, ShowStatusSslAnswersFromTheConnection) {
  addSource("plainsrc", "disable");
  for (const auto& [dsn, expected] : {std::pair<std::string, std::string>{"pgsrc", "YES"}, {"plainsrc", "NO"}}) {
    SCOPED_TRACE(dsn);
    const ChildResult r = sandbox.client(
        {"env 3", "dbc", "driverconnect " + connectionString(dsn), "exec SHOW STATUS SSL", "exec show status ssl;",
         "exec SELECT ssl FROM pg_stat_ssl WHERE pid = pg_backend_pid()", "disconnect", "freedbc", "freeenv"});
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    ASSERT_TRUE(contains(r.out, "driverconnect rc=0")) << r.out;
    size_t first = r.out.find("row SSL Encrypted\t" + expected);
    ASSERT_NE(first, std::string::npos) << r.out;
    EXPECT_NE(r.out.find("row SSL Encrypted\t" + expected, first + 1), std::string::npos) << r.out;
    // The server agrees.
    EXPECT_TRUE(contains(r.out, expected == "YES" ? "row 1" : "row 0")) << r.out;
  }
  // Plain isql prepares the text before it executes it.
  const PostgresServer& server = PostgresServer::shared();
  const ChildResult r =
      sandbox.run({"/usr/bin/isql", "-v", "-b", "pgsrc", server.user(), server.password()}, "SHOW STATUS SSL\n");
  EXPECT_TRUE(contains(r.out, "SSL Encrypted")) << r.out << r.err;
  EXPECT_TRUE(contains(r.out, "YES")) << r.out << r.err;
  EXPECT_FALSE(contains(r.out + r.err, "ERROR")) << r.out << r.err;
}

TEST_F(PostgresBackEnd, NetworkTraceBesideTheCallTraceHoldsNoPassword) {
  const std::filesystem::path trace = sandbox.dir() / "calls.log";
  const std::filesystem::path network = sandbox.dir() / "calls_postgres.log";
  sandbox.setDriverSettings({{"TraceFile", trace.string()}, {"TraceLevel", "NETWORK"}});
  const ChildResult r = python("query", true, {"SELECT 'traced-marker'"});
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  expectCases(r, {ran("query", "[('traced-marker', )]")});
  ASSERT_TRUE(std::filesystem::exists(trace));
  ASSERT_TRUE(std::filesystem::exists(network)) << readFile(trace);
  const std::string protocol = readFile(network);
  EXPECT_TRUE(contains(protocol, "traced-marker")) << protocol;
  EXPECT_EQ(std::filesystem::status(network).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  const std::string password = PostgresServer::shared().password();
  for (const auto& [name, text] : {std::pair{"protocol", protocol}, std::pair{"calls", readFile(trace)}}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(contains(text, password));
    EXPECT_FALSE(contains(text, "p\\'a\\\\ss")) << "nor its form inside a libpq connection string";
    EXPECT_FALSE(contains(text, "SCRAM")) << "the login exchange is not traced";
  }
}

TEST_F(PostgresBackEnd, NetworkTraceNeedsTheNetworkLevel) {
  const std::filesystem::path trace = sandbox.dir() / "calls.log";
  sandbox.setDriverSettings({{"TraceFile", trace.string()}});
  const ChildResult r = python("query", true, {"SELECT 1"});
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_TRUE(std::filesystem::exists(trace));
  EXPECT_FALSE(std::filesystem::exists(sandbox.dir() / "calls_postgres.log"));
}

TEST_F(PostgresBackEnd, IdleSessionEndedByTheServerIsReopenedForTheNextStatement) {
  const ChildResult r = python("idle_session_ended");
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  expectCases(r, {ran("next", "[(42, )]"), {"new session", {{"differs", "True"}}}, ran("insert", "1")});
  EXPECT_EQ(superuser("SELECT id FROM ledger"), "5\n");
}

TEST_F(PostgresBackEnd, SessionEndedInsideATransactionIsNotRepeated) {
  const ChildResult r = python("session_ended_in_transaction", false);
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  expectCases(r, {ran("first", "1"), failed("second", "08S01")});
  // Neither the lost work nor the statement after it reached the table.
  EXPECT_EQ(superuser("SELECT count(*) FROM ledger"), "0\n");
}

// The backend ends while a transaction is open: the commit says that the link was lost and that
// nothing was committed, with a message, and the next statement runs on a new session.
TEST_F(PostgresBackEnd, CommitAfterTheBackendEndedInsideATransactionSaysWhy) {
  const ChildResult r = python("commit_after_session_ended", false);
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  ExpectedCase commit = failed("commit", "08S01");
  commit.fields.push_back({"message", Expected::holding("nothing was committed")});
  expectCases(r, {ran("first", "1"), commit, ran("after", "[(0, )]")});
  EXPECT_EQ(superuser("SELECT count(*) FROM ledger"), "0\n");
}

// What the TLS and port settings ask for is what the connection gets, or the connect is refused
// with the reason: SSLVERIFY=YES always verifies the certificate chain and the host name, whatever
// SSLMODE says, and is refused together with a mode that switches TLS off; a port that would wrap
// or be cut short is no port.
TEST_F(PostgresBackEnd, TlsAndPortSettingsAreKeptOrRefused) {
  const PostgresServer& server = PostgresServer::shared();
  const std::string caFile = (server.dataDir() / "server.crt").string();
  const std::string port = std::to_string(server.port());
  struct Case {
    std::string label;
    std::string items;    // host, port and TLS items
    std::string refusal;  // "" for a connection that reads SELECT 1, or the SQLSTATE of the refusal
    std::string reason;   // a piece of the refusal's message
  } cases[] = {
      {"plain-require", "SERVER=127.0.0.1;Port=" + port + ";SSLMODE=require;", "", ""},
      {"verify-with-ca", "SERVER=localhost;Port=" + port + ";SSLVERIFY=YES;SSLCA=" + caFile + ";", "", ""},
      {"verify-without-ca", "SERVER=127.0.0.1;Port=" + port + ";SSLVERIFY=YES;", "08001", "root certificate"},
      {"verify-wrong-host", "SERVER=127.0.0.1;Port=" + port + ";SSLVERIFY=YES;SSLCA=" + caFile + ";", "08001",
       "does not match host name"},
      {"verify-require", "SERVER=127.0.0.1;Port=" + port + ";SSLMODE=require;SSLVERIFY=YES;", "08001",
       "root certificate"},
      {"verify-disable", "SERVER=127.0.0.1;Port=" + port + ";SSLMODE=disable;SSLVERIFY=YES;", "08001", "SSLVERIFY=YES"},
      {"port-blanks", "SERVER=127.0.0.1;Port= " + port + " ;SSLMODE=require;", "", ""},
      {"port-wraps", "SERVER=127.0.0.1;Port=" + std::to_string(server.port() + 65536) + ";", "08001", "Port must be"},
      {"port-cut", "SERVER=127.0.0.1;Port={" + port + " host=x};", "08001", "Port must be"},
  };
  std::vector<std::string> arguments;
  std::vector<ExpectedCase> expected;
  for (const Case& c : cases) {
    arguments.push_back(c.label);
    arguments.push_back("Driver={Brimel Tarnwell};Type=PostgreSQL;DATABASE=" + server.database() + ";" + c.items +
                        server.odbcCredentials());
    if (c.refusal.empty()) {
      expected.push_back({c.label, {{"outcome", "ok"}, {"value", "1"}}});
    } else {
      expected.push_back(
          {c.label, {{"outcome", "error"}, {"state", c.refusal}, {"message", Expected::holding(c.reason)}}});
    }
  }
  arguments.insert(arguments.begin(), {"", "connects", "1"});
  const ChildResult r = sandbox.run(integrationScript("PostgresBackEnd.py", arguments));
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  expectCases(r, expected);
}

// A scrollable cursor through the front: each orientation lands on the row the client asked for.
// Several cursors of one connection take turns in the middle of each other's results, with autocommit
// on and off: every cursor gets all its rows, in order. Closing or cancelling a cursor part way
// leaves the connection at work and a transaction whole, and a query that fails after its first
// rows says so at the fetch that meets the failure.
TEST_F(PostgresBackEnd, CursorsOfOneConnectionTakeTurnsInTheMiddleOfTheirRows) {
  for (const bool autocommit : {true, false}) {
    SCOPED_TRACE(autocommit ? "autocommit" : "autocommit off");
    superuser("DELETE FROM ledger");
    const ChildResult r = python("cursors_take_turns", autocommit);
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    expectCases(r, {
                       {"count", {{"rows", "1"}}},
                       {"a", {{"all_in_order", "True"}}},
                       {"b", {{"all_in_order", "True"}}},
                       // The Driver Manager takes SQLCancel outside a running call for closing the cursor.
                       {"after cancel", {{"outcome", "error"}, {"state", "HY010"}}},
                       {"then", {{"rows", "2"}}},
                       {"failing query", {{"rows", "1499"}, {"state", "22012"}, {"division_by_zero", "True"}}},
                       {"last", {{"value", "3"}}},
                   });
    EXPECT_EQ(superuser("SELECT id FROM ledger ORDER BY id"), "1\n2\n");
  }
}

TEST_F(PostgresBackEnd, ScrollingThroughTheDriverManager) {
  const ChildResult r = sandbox.client(
      {"env 3", "dbc", "driverconnect " + connectionString(),
       "open SELECT g FROM generate_series(1, 25) AS g ORDER BY g",
       "scroll " + std::to_string(SQL_FETCH_ABSOLUTE) + " 6", "scroll " + std::to_string(SQL_FETCH_NEXT) + " 0",
       "scroll " + std::to_string(SQL_FETCH_PRIOR) + " 0", "scroll " + std::to_string(SQL_FETCH_RELATIVE) + " 10",
       "scroll " + std::to_string(SQL_FETCH_LAST) + " 0", "scroll " + std::to_string(SQL_FETCH_FIRST) + " 0",
       "scroll " + std::to_string(SQL_FETCH_ABSOLUTE) + " 26", "scroll " + std::to_string(SQL_FETCH_PRIOR) + " 0",
       "close", "disconnect", "freedbc", "freeenv"});
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  std::string positions;
  for (size_t at = r.out.find("\nat "); at != std::string::npos; at = r.out.find("\nat ", at + 1))
    positions += r.out.substr(at + 4, r.out.find('\n', at + 1) - at - 4) + " ";
  EXPECT_EQ(positions, "6 7 6 16 25 1 25 ") << r.out;
  EXPECT_TRUE(contains(r.out, "scroll rc=100")) << r.out;
}

}  // namespace
}  // namespace tarnwell::test
