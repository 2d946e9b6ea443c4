// Repeater data sources through the unixODBC Driver Manager: connecting over psqlODBC (found by its
// bare file name through odbcinst.ini) against the throwaway PostgreSQL, refusing databases and
// libraries it cannot serve, and the fake driver's variants, whose log shows what reached them.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "harness/OdbcSandbox.h"
#include "harness/PostgresServer.h"

namespace tarnwell::test {
namespace {

namespace fs = std::filesystem;

// Counts non-overlapping occurrences: each search resumes just past the previous match, so
// count("aaaa", "aa") is 2, not 3. The tests use it to prove that something happened exactly once,
// such as one failed login in the server log.
std::size_t count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

// The driver sections every case may name; the PostgreSQL and SQLite ones as Debian writes them.
void addDrivers(OdbcSandbox& sandbox) {
  // Points the driver-wide TraceFile setting into the sandbox, so the trace checks below and
  // everythingWritten both see what the driver traced.
  sandbox.setDriverSettings({{"TraceFile", sandbox.tracePath().string()}});
  // The psqlODBC libraries are named by bare file name with no directory, so loading them depends
  // on the library search path; the trace's "found as: /" line later shows the absolute path where
  // one was found.
  sandbox.addDriverSection("PostgreSQL Unicode", {{"Driver", "psqlodbcw.so"}});
  sandbox.addDriverSection("PostgreSQL ANSI", {{"Driver", "psqlodbca.so"}});
  sandbox.addDriverSection("SQLite3", {{"Driver", "libsqlite3odbc.so"}});
  // The fake driver's plain build; the two sections after it are its wide and ODBC 2 variants,
  // chosen by the suffix passed to fakeDriver.
  sandbox.addDriverSection("Fake", {{"Driver", fakeDriver("")}});
  // Driver names a path that does not exist and Driver64 names the real wide library, so a data
  // source on this section connects only if Driver64 is the key taken; the variants test below
  // expects it to connect.
  sandbox.addDriverSection("Fake Wide", {{"Driver64", fakeDriver("_wide")}, {"Driver", "/nonexistent/32bit.so"}});
  sandbox.addDriverSection("Fake ODBC 2", {{"Driver", fakeDriver("_odbc2")}});
}

// A psqlODBC data source on the test server, and a repeater data source over it.
void addPostgres(OdbcSandbox& sandbox, const PostgresServer& server, const std::string& name, const char* driver) {
  // The psqlODBC data source proper, with SSLmode=require, so every connection made here runs over
  // an encrypted session to the test server.
  sandbox.addDataSource(name, {{"Driver", driver},
                               {"Servername", server.host()},
                               {"Port", std::to_string(server.port())},
                               {"Database", server.database()},
                               {"SSLmode", "require"}});
  // The repeater data source holds nothing but DriverDSN: all it knows of the server comes from
  // the data source it names, so "pgw" gives "rep_pgw", which forwards to "pgw".
  sandbox.addDataSource("rep_" + name, {{"DriverDSN", name}});
}

// The scriptable client through the Driver Manager, with the fake driver's log in the sandbox.
ChildResult client(const OdbcSandbox& sandbox, const std::vector<std::string>& commands) {
  // The first argv element is the client binary. Each later element is one command, run in order,
  // and the client prints each command's word with its rc and then its diagnostics.
  std::vector<std::string> argv{std::string(TARNWELL_TOOLS_DIR) + "/odbc_client"};
  argv.insert(argv.end(), commands.begin(), commands.end());
  auto env = sandbox.env();
  // Every call writes to the same fake.log path, so the log grows across calls within one sandbox
  // unless a test removes it first, as the variants test does.
  env["FAKEDRIVER_LOG"] = (sandbox.dir() / "fake.log").string();
  return runChild(argv, env);
}

std::string fakeLog(const OdbcSandbox& sandbox) { return readFile(sandbox.dir() / "fake.log"); }

// Every file the driver wrote into the sandbox (trace, error logs), not the test's own configuration.
std::string everythingWritten(const OdbcSandbox& sandbox) {
  std::string all;
  // Walks the whole sandbox tree and concatenates every regular file except the three
  // configuration and log files. They are excluded by file name alone, at any depth. The tests
  // search the result for a password or a salt that must never reach disk.
  for (const auto& entry : fs::recursive_directory_iterator(sandbox.dir())) {
    const std::string name = entry.path().filename().string();
    if (entry.is_regular_file() && name != "odbc.ini" && name != "odbcinst.ini" && name != "fake.log")
      all += readFile(entry.path());
  }
  return all;
}

// A login role whose password holds the characters that end or open connection-string items.
constexpr const char* kBraceUser = "repeater_braces";
// In a connection string ';' ends an item, '{' opens a braced value and '}' closes it, so this
// password survives only when braced with its '}' doubled, as the first test's braced string
// writes it.
constexpr const char* kBracePassword = "pw;x}y{z=1";

void createBraceUser(const PostgresServer& server) {
  // The role is created only when pg_roles lacks it, so repeated runs against the shared server do
  // not fail on an existing role. The password is a literal here and must stay equal to
  // kBracePassword.
  server.superuserPsql(std::string("DO $$ BEGIN IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = '") + kBraceUser +
                       "') THEN CREATE ROLE " + kBraceUser + " LOGIN PASSWORD 'pw;x}y{z=1'; END IF; END $$");
}

TEST(RepeaterConnect, PsqlOdbcOnEveryConnectRoad) {
  PostgresServer& server = PostgresServer::shared();
  server.start();
  createBraceUser(server);
  OdbcSandbox sandbox;
  addDrivers(sandbox);
  addPostgres(sandbox, server, "pgw", "PostgreSQL Unicode");
  addPostgres(sandbox, server, "pga", "PostgreSQL ANSI");
  // SQLConnect takes the user and the password as separate arguments, so the client's connect
  // command gets them as plain words, with no braces or escaping.
  const std::string credentials = std::string(" ") + kBraceUser + " " + kBracePassword;
  // Inside braces "}}" stands for a single '}', so the driver reads PWD as pw;x}y{z=1, the role's
  // real password.
  const std::string braced = std::string(";UID=") + kBraceUser + ";PWD={pw;x}}y{z=1}";
  struct Case {
    std::string connect;
    const char* driverName;
  } cases[] = {
      {"connect rep_pgw" + credentials, "psqlodbcw.so"},      {"connectw rep_pgw" + credentials, "psqlodbcw.so"},
      {"driverconnect DSN=rep_pgw" + braced, "psqlodbcw.so"}, {"driverconnectw DSN=rep_pgw" + braced, "psqlodbcw.so"},
      {"connect rep_pga" + credentials, "psqlodbca.so"},      {"driverconnect DSN=rep_pga" + braced, "psqlodbca.so"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.connect);
    // Each case runs a whole session: environment, connection handle, one connect road, six info
    // items, then disconnect and free in reverse order.
    const ChildResult r =
        client(sandbox, {"env 3", "dbc", c.connect, "getinfo 17", "getinfo 18", "getinfo 566", "getinfo 567",
                         "getinfo 568", "getinfo 569", "disconnect", "freedbc", "freeenv"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // "connect rc=0" also matches inside a "driverconnect rc=0" line, and "connectw rc=0" inside
    // "driverconnectw rc=0", so this one check covers all four connect commands.
    EXPECT_TRUE(contains(r.out, "connect rc=0") || contains(r.out, "connectw rc=0")) << r.out;
    // The two standard items SQL_DBMS_NAME and SQL_DBMS_VER give the same name and version
    // whichever psqlODBC library is behind. len is the byte count the driver reported: 5 for the
    // name, 3 for "5.6".
    EXPECT_TRUE(contains(r.out, "info 17 text=MySQL len=5")) << r.out;
    EXPECT_TRUE(contains(r.out, "info 18 text=5.6 len=3")) << r.out;
    // After a wide connect the Driver Manager answers an ANSI SQLGetInfo through SQLGetInfoW, and
    // it converts only the texts of the standard items: the driver's own items come as UTF-16.
    if (c.connect.find("w ") == std::string::npos) {
      // Item 566 carries the adapted library's file name, the one the case names. Item 568 carries
      // the back end's own DBMS name. Items 567 and 569 are checked only by their leading version
      // digits.
      EXPECT_TRUE(contains(r.out, std::string("info 566 text=") + c.driverName)) << r.out;
      EXPECT_TRUE(contains(r.out, "info 567 text=13.")) << r.out;
      EXPECT_TRUE(contains(r.out, "info 568 text=PostgreSQL len=10")) << r.out;
      EXPECT_TRUE(contains(r.out, "info 569 text=15.")) << r.out;
    }
    EXPECT_TRUE(contains(r.out, "disconnect rc=0")) << r.out;
  }
  const std::string trace = sandbox.readTrace();
  // The trace first names the section, then the bare library it resolved to; the "found as: /"
  // line that follows proves the loader then found that library at an absolute path.
  EXPECT_TRUE(contains(trace, "// --> library path: PostgreSQL Unicode\n// --> driver library: psqlodbcw.so\n"))
      << trace;
  EXPECT_TRUE(contains(trace, "// --> found as: /")) << trace;
  EXPECT_TRUE(contains(trace, "// Connected - PostgreSQL version: 15.")) << trace;
  EXPECT_TRUE(contains(trace, "// system directory: /")) << trace;
  EXPECT_TRUE(contains(trace, "// PATH variable: ")) << trace;
  // The traced connection string keeps DSN and UID but masks the password as ****. The trailing
  // ';' is part of the expected text.
  EXPECT_TRUE(contains(trace, "// connection string: DSN=rep_pgw;UID=repeater_braces;PWD=****;")) << trace;
  // "pw;x}y" is a piece of the password itself, not of its braced form, so any file in the sandbox
  // that holds the real password fails this check.
  EXPECT_FALSE(contains(everythingWritten(sandbox), "pw;x}y")) << trace;
  EXPECT_FALSE(contains(everythingWritten(sandbox), "// salt")) << trace;

  // A generic client: pyodbc connects through SQLDriverConnectW.
  const std::string script =
      "import pyodbc, sys\n"
      "cn = pyodbc.connect('DSN=rep_pgw;UID=' + sys.argv[1] + ';PWD={' + sys.argv[2] + '}')\n"
      "print(cn.getinfo(pyodbc.SQL_DBMS_NAME), cn.getinfo(pyodbc.SQL_DBMS_VER))\n"
      "cn.close()\n";
  // Python gets the password with its '}' already doubled, because the script wraps it in braces
  // when it builds the connection string.
  const ChildResult py = sandbox.run({"/usr/bin/python3", "-c", script, kBraceUser, "pw;x}}y{z=1"});
  EXPECT_EQ(py.exitCode, 0) << py.out << py.err;
  // pyodbc's getinfo of the same two standard items must give the same name and version as the
  // client's getinfo 17 and 18 above.
  EXPECT_TRUE(contains(py.out, "MySQL 5.6")) << py.out << py.err;
}

TEST(RepeaterConnect, WrongPasswordIsOneLoginAttempt) {
  PostgresServer& server = PostgresServer::shared();
  server.start();
  server.superuserPsql(
      "DO $$ BEGIN IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = 'repeater_once') THEN "
      "CREATE ROLE repeater_once LOGIN PASSWORD 'right'; END IF; END $$");
  OdbcSandbox sandbox;
  addDrivers(sandbox);
  addPostgres(sandbox, server, "pgw", "PostgreSQL Unicode");
  const std::string failure = "password authentication failed for user \"repeater_once\"";
  // Every test on the shared server writes to the same server log, so the failures already in it
  // are counted first. Exactly one more after the connect proves the wrong password reached the
  // server only once.
  const std::size_t before = count(server.serverLog(), failure);
  const ChildResult r =
      client(sandbox, {"env 3", "dbc", "connect rep_pgw repeater_once Wr0ngSecret", "freedbc", "freeenv"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(contains(r.out, "connect rc=-1")) << r.out;
  // psqlODBC calls every failed login 08001: its words tell a refused one, which reads as MySQL's
  // driver says it, with psqlODBC's native code and text.
  EXPECT_TRUE(contains(r.out, "diag 28000 101 ")) << r.out;
  EXPECT_TRUE(contains(r.out, "Access denied for user 'repeater_once': ")) << r.out;
  EXPECT_TRUE(contains(r.out, failure)) << r.out;
  EXPECT_EQ(count(server.serverLog(), failure), before + 1);
  // The rejected password must not be written to the trace or to any other file in the sandbox.
  EXPECT_FALSE(contains(everythingWritten(sandbox), "Wr0ngSecret"));
}

TEST(RepeaterConnect, AcceptsOnlyDb2AndPostgres) {
  OdbcSandbox sandbox;
  addDrivers(sandbox);
  sandbox.addDataSource("sqlite", {{"Driver", "SQLite3"}, {"Database", (sandbox.dir() / "x.db").string()}});
  sandbox.addDataSource("rep_sqlite", {{"DriverDSN", "sqlite"}});
  struct Case {
    const char* dbmsName;
    bool accepted;
  } cases[] = {{"DB2/NT64", true},   {"db2 udb", true},  {"DB2/400", true},
               {"PostgreSQL", true}, {"Postgres", true}, {"Microsoft SQL Server", false},
               {"DB", false},        {"SQLite", false}};
  // All cases share one client process and one environment. Each case gets its own connection
  // handle, which is freed before the next case starts.
  std::vector<std::string> commands{"env 3"};
  int fake = 0;
  for (const Case& c : cases) {
    // The name is built before the SQLite check, but fake advances only for fake cases. So the
    // fake data sources are numbered 0 to 6 with no gap, and rep_N forwards to fake_N.
    const std::string name = std::string("rep_") + std::to_string(fake);
    // SQLite gets its own data source through the SQLite ODBC driver, which reports its own DBMS
    // name, so it needs no fake.
    if (std::string(c.dbmsName) == "SQLite") {
      commands.insert(commands.end(), {"dbc", "connect rep_sqlite", "disconnect", "freedbc"});
      continue;
    }
    // FakeDbmsName is the DBMS name the fake reports, and the repeater judges it. The cases show
    // "db2 udb" accepted in lower case, while a plain "DB" is refused.
    sandbox.addDataSource("fake_" + std::to_string(fake), {{"Driver", "Fake"}, {"FakeDbmsName", c.dbmsName}});
    sandbox.addDataSource(name, {{"DriverDSN", "fake_" + std::to_string(fake)}});
    commands.insert(commands.end(), {"dbc", "connect " + name + " ann pw", "disconnect", "freedbc"});
    ++fake;
  }
  commands.push_back("freeenv");
  const ChildResult r = client(sandbox, commands);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::string log = fakeLog(sandbox);
  // at moves forward through the output, so each case reads its own connection's answer, in the
  // order the commands were given.
  std::size_t at = 0;
  int dbc = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dbmsName);
    // The leading newline keeps this search off the "disconnect rc=" and "driverconnect rc="
    // lines; only a line that begins with "connect" matches.
    at = r.out.find("\nconnect rc=", at);
    ASSERT_NE(at, std::string::npos) << r.out;
    // The answer runs up to the next "disconnect rc=". A refused connection still gets its
    // disconnect command, so that line exists either way.
    const std::string answer = r.out.substr(at, r.out.find("disconnect rc=", at) - at);
    // Moving at one character past the newline makes the next search start after this connection's
    // line.
    ++at;
    if (c.accepted) {
      EXPECT_TRUE(contains(answer, "connect rc=0")) << answer;
    } else {
      EXPECT_TRUE(contains(answer, "connect rc=-1")) << answer;
      // A refusal is 08001 with native code 27998. The expected message ends with the name, a
      // period and two spaces, so the refusal of "DB" cannot pass by matching part of a longer
      // name.
      EXPECT_TRUE(contains(answer, "diag 08001 27998 ")) << answer;
      EXPECT_TRUE(contains(answer, std::string("Database not supported: ") + c.dbmsName + ".  ")) << answer;
    }
    // Only the fake writes to the log, so the SQLite case has no handles to check and does not
    // advance dbc.
    if (std::string(c.dbmsName) == "SQLite") continue;
    ++dbc;
    // Accepted or refused, the adapted connection ends before its handle and its environment are freed.
    const std::string handle = "dbc" + std::to_string(dbc);
    const std::size_t disconnect = log.find("SQLDisconnect dbc=" + handle + " rc=0");
    const std::size_t freed = log.find("SQLFreeHandle type=2 handle=" + handle + " rc=0");
    EXPECT_NE(disconnect, std::string::npos) << log;
    EXPECT_NE(freed, std::string::npos) << log;
    // Positions in the log prove the order: dbcK's disconnect is written before that same handle
    // is freed.
    EXPECT_LT(disconnect, freed) << log;
    EXPECT_TRUE(contains(log, "SQLFreeHandle type=1 handle=env" + std::to_string(dbc) + " rc=0")) << log;
  }
  // DB2 for i binds no parameters.
  EXPECT_TRUE(contains(sandbox.readTrace(), "// Native driver name: DB2/400\n// using bound parameters: 0\n"));
}

// The adapted driver's narrow texts of SQLGetInfo are in its characters: LATIN1 on a source that
// says so (DatabaseEncoding=LATIN1), which the client reads in UTF-8, as it reads the driver's
// results; as they are on a UTF-8 source.
TEST(RepeaterConnect, LatinDriversInformationTextsReachTheClientAsUtf8) {
  OdbcSandbox sandbox;
  addDrivers(sandbox);
  // The fake's two version texts end in a byte above 0x7F each, one byte per character as LATIN1
  // holds them. The UTF-8 source below carries the same texts as two-byte sequences.
  sandbox.addDataSource("fake_latin",
                        {{"Driver", "Fake"}, {"FakeDriverVer", "01.00 caf\xE9"}, {"FakeDbmsVer", "11.05 \xFF"}});
  sandbox.addDataSource(
      "fake_utf8", {{"Driver", "Fake"}, {"FakeDriverVer", "01.00 caf\xC3\xA9"}, {"FakeDbmsVer", "11.05 \xC3\xBF"}});
  // DatabaseEncoding is set on the repeater data source, not on the fake's, and rep_utf8 sets
  // none.
  sandbox.addDataSource("rep_latin", {{"DriverDSN", "fake_latin"}, {"DatabaseEncoding", "LATIN1"}});
  sandbox.addDataSource("rep_utf8", {{"DriverDSN", "fake_utf8"}});
  for (const char* source : {"rep_latin", "rep_utf8"}) {
    SCOPED_TRACE(source);
    const ChildResult r = client(sandbox, {"env 3", "dbc", std::string("connect ") + source + " ann pw", "getinfo 567",
                                           "getinfo 569", "disconnect", "freedbc", "freeenv"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Both sources must give the same UTF-8 bytes. "01.00 caf" is 9 bytes, plus 2 for the
    // converted last character, 11 in all; "11.05 " is 6 bytes, plus the two bytes C3 BF, 8 in
    // all.
    EXPECT_TRUE(contains(r.out, "info 567 text=01.00 caf\xC3\xA9 len=11")) << r.out;
    EXPECT_TRUE(contains(r.out, "info 569 text=11.05 \xC3\xBF len=8")) << r.out;
  }
}

TEST(RepeaterConnect, LoadFailuresSayWhy) {
  OdbcSandbox sandbox;
  addDrivers(sandbox);
  // A copy of this driver under another name is another library: a cycle through it is still caught.
  const fs::path copy = sandbox.dir() / "vantrelo-copy.so";
  // A file copy of the module under a new name in the sandbox; the Copy section below loads it as
  // a driver library of its own.
  fs::copy_file(TARNWELL_MODULE_PATH, copy);
  sandbox.addDriverSection("Copy", {{"Driver", copy.string()}});
  sandbox.addDriverSection("Not A Driver", {{"Driver", fakeDriver("_notdriver")}});
  sandbox.addDataSource("missing_lib", {{"Driver", "/nonexistent/libnothere.so"}});
  sandbox.addDataSource("not_driver", {{"Driver", "Not A Driver"}});
  sandbox.addDataSource("rep_missing_lib", {{"DriverDSN", "missing_lib"}});
  sandbox.addDataSource("rep_not_driver", {{"DriverDSN", "not_driver"}});
  // A repeater data source with no keys at all: neither DriverDSN nor Type.
  sandbox.addDataSource("rep_no_driver_dsn", {});
  sandbox.addDataSource("rep_no_such_dsn", {{"DriverDSN", "nowhere"}});
  // A data source that forwards to itself.
  sandbox.addDataSource("rep_self", {{"DriverDSN", "rep_self"}});
  // A two-step cycle: rep_cycle forwards to via_copy, whose driver is the copy and whose DriverDSN
  // leads back to rep_cycle.
  sandbox.addDataSource("rep_cycle", {{"DriverDSN", "via_copy"}});
  sandbox.addDataSource("via_copy", {{"Driver", "Copy"}, {"DriverDSN", "rep_cycle"}});
  // Type=Postgres with a server but no DriverDSN. The expected reason says a server needs
  // Type=PostgreSQL.
  sandbox.addDataSource("rep_type_typo", {{"Type", "Postgres"}, {"SERVER", "127.0.0.1"}});
  // A driver that cannot be loaded is IM003; a data source to forward to that is not named or not
  // found is IM002, as the Driver Manager says of a data source it cannot find. Never a warning.
  struct Case {
    const char* dsn;
    const char* state;
    const char* reason;
  } cases[] = {
      {"rep_missing_lib", "IM003", "Could not load driver: /nonexistent/libnothere.so: cannot open shared object file"},
      {"rep_not_driver", "IM003", "Could not load driver: not a valid ODBC driver"},
      {"rep_no_driver_dsn", "IM002",
       "The data source has no DriverDSN: a PostgreSQL server needs Type=PostgreSQL, another ODBC data source is "
       "named by DriverDSN"},
      {"rep_type_typo", "IM002",
       "The data source has Type=Postgres and no DriverDSN: a PostgreSQL server needs "
       "Type=PostgreSQL"},
      {"rep_no_such_dsn", "IM002", "Could not load driver: data source \"nowhere\" not found or without a Driver"},
      {"rep_self", "IM003", "Could not load driver: data source \"rep_self\" leads back to this driver"},
      // Refused where the cycle comes back: at the opening of rep_cycle's own adapted data source.
      {"rep_cycle", "IM003", "Could not load driver: data source \"via_copy\" leads back to this driver"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dsn);
    // Each case tries SQLConnect and then SQLDriverConnect on the same connection handle. Neither
    // may succeed, so the second attempt also starts on an unconnected handle.
    const ChildResult r =
        client(sandbox, {"env 3", "dbc", std::string("connect ") + c.dsn + " ann pw",
                         std::string("driverconnect DSN=") + c.dsn + ";UID=ann;PWD=pw", "freedbc", "freeenv"});
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    // The output splits at the driverconnect line: the part before it holds the connect answer,
    // the rest holds the driverconnect answer.
    const std::size_t split = r.out.find("driverconnect rc=");
    ASSERT_NE(split, std::string::npos) << r.out;
    for (const std::string& answer : {r.out.substr(0, split), r.out.substr(split)}) {
      // The single diagnostic must follow directly after the failing rc line, with native code 0.
      EXPECT_TRUE(contains(answer, "connect rc=-1\ndiag " + std::string(c.state) + " 0 ")) << answer;
      EXPECT_TRUE(contains(answer, c.reason)) << answer;
      // Counting "\ndiag " lines rules out a second record, such as a warning beside the error.
      EXPECT_EQ(count(answer, "\ndiag "), 1u) << answer;
    }
    // The environment must still free cleanly after both failures.
    EXPECT_TRUE(contains(r.out, "freeenv rc=0")) << r.out;
  }
}

TEST(RepeaterConnect, FakeDriverVariantsShowTheEntryPointsTaken) {
  OdbcSandbox sandbox;
  addDrivers(sandbox);
  sandbox.addDataSource("fake", {{"Driver", "Fake"}});
  sandbox.addDataSource("fake_wide", {{"Driver", "Fake Wide"}});
  sandbox.addDataSource("fake_odbc2", {{"Driver", "Fake ODBC 2"}});
  // In the log, type=1 and type=2 are the ODBC environment and connection handle types. attr=102
  // is the autocommit attribute that "autocommit 0" sets, and completion=1 is the rollback from
  // "endtran rollback". env=null shows the transaction was ended on the connection alone.
  struct Case {
    const char* adapted;
    std::vector<std::string> inOrder;
    std::vector<std::string> never;
  } cases[] = {
      {"fake",
       {"SQLAllocHandle type=1 input=null output=env1", "SQLAllocHandle type=2 input=env1 output=dbc1",
        "SQLDriverConnect dbc=dbc1 in=\"DSN=fake;UID=ann;PWD=pw;", "SQLGetInfo dbc=dbc1 type=17",
        "SQLSetConnectAttr dbc=dbc1 attr=102 value=0 rc=0", "SQLEndTran env=null dbc=dbc1 completion=1 rc=0",
        "SQLDisconnect dbc=dbc1 rc=0", "SQLFreeHandle type=2 handle=dbc1 rc=0",
        "SQLFreeHandle type=1 handle=env1 rc=0"},
       {"SQLAllocEnv", "SQLTransact", "SQLDriverConnectW", "SQLGetInfoW"}},
      {"fake_wide",
       {"SQLAllocHandle type=1 input=null output=env1", "SQLDriverConnectW dbc=dbc1 in=\"DSN=fake_wide;UID=ann;PWD=pw;",
        "SQLGetInfoW dbc=dbc1 type=17", "SQLSetConnectAttrW dbc=dbc1 attr=102 value=0 rc=0",
        "SQLEndTran env=null dbc=dbc1 completion=1 rc=0", "SQLDisconnect dbc=dbc1 rc=0"},
       {"SQLDriverConnect dbc", "SQLGetInfo dbc"}},
      {"fake_odbc2",
       {"SQLAllocEnv output=env1", "SQLAllocConnect env=env1 output=dbc1", "SQLDriverConnect dbc=dbc1",
        "SQLTransact env=null dbc=dbc1 completion=1 rc=0", "SQLDisconnect dbc=dbc1 rc=0",
        "SQLFreeConnect dbc=dbc1 rc=0", "SQLFreeEnv env=env1 rc=0"},
       {"SQLAllocHandle", "SQLEndTran", "SQLFreeHandle"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.adapted);
    // The log is cleared for each case, so the in-order search and the never list see only this
    // case's calls; each new client process names its handles from env1 and dbc1 again.
    fs::remove(sandbox.dir() / "fake.log");
    // Each case adds its repeater source to the same sandbox, after the sources of the earlier
    // cases.
    sandbox.addDataSource(std::string("rep_") + c.adapted, {{"DriverDSN", c.adapted}});
    const ChildResult r =
        client(sandbox, {"env 3", "dbc", std::string("connect rep_") + c.adapted + " ann pw", "getinfo 568",
                         "autocommit 0", "endtran rollback", "disconnect", "freedbc", "freeenv"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(contains(r.out, "connect rc=0")) << r.out;
    // Without FakeDbmsName the fake reports DB2/NT64 through item 568, as psqlODBC reported
    // PostgreSQL through it in the first test.
    EXPECT_TRUE(contains(r.out, "info 568 text=DB2/NT64")) << r.out;
    EXPECT_TRUE(contains(r.out, "endtran rc=0")) << r.out;
    const std::string log = fakeLog(sandbox);
    std::size_t at = 0;
    // Each expected line is searched for from the last match on, so the lines must appear in this
    // order. at stays put when a line is missing, so one absence does not hide the order of the
    // rest.
    for (const std::string& line : c.inOrder) {
      const std::size_t found = log.find(line, at);
      EXPECT_NE(found, std::string::npos) << line << "\n" << log;
      if (found != std::string::npos) at = found;
    }
    // Entry points each variant must never receive. The plain fake gets no wide or ODBC 2 calls,
    // the wide one no narrow connect or info calls, and the ODBC 2 one no ODBC 3 handle or
    // transaction calls.
    for (const std::string& line : c.never) EXPECT_FALSE(contains(log, line)) << line << "\n" << log;
  }
}

TEST(RepeaterConnect, AuthenticationFailureIsNotTriedAgain) {
  OdbcSandbox sandbox;
  addDrivers(sandbox);
  // The fake is given FakeAuthFailures=1. The count below of SQLDriverConnect calls in its log
  // shows whether the repeater tried again after the refused login.
  sandbox.addDataSource("fake", {{"Driver", "Fake"}, {"FakeAuthFailures", "1"}});
  sandbox.addDataSource("rep_fake", {{"DriverDSN", "fake"}});
  const ChildResult r = client(sandbox, {"env 3", "dbc", "connect rep_fake ann pw", "freedbc", "freeenv"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(contains(r.out, "connect rc=-1")) << r.out;
  // The fake's 28000 reaches the client as the refused login it is, with its native code and text.
  EXPECT_TRUE(contains(r.out, "diag 28000 -30082 ")) << r.out;
  EXPECT_TRUE(contains(r.out, "Access denied for user 'ann': Authentication failed for user \"ann\"")) << r.out;
  EXPECT_EQ(count(fakeLog(sandbox), "SQLDriverConnect "), 1u) << fakeLog(sandbox);
  const std::string trace = sandbox.readTrace();
  // The trace numbers attempts from 0: attempt 0 is made, fails, and is classed as an
  // authentication error. An attempt 1 must never appear.
  EXPECT_TRUE(
      contains(trace, "// Attempting connection: 0\n// Connection attempt failed: 0\n// Authentication error\n"))
      << trace;
  EXPECT_FALSE(contains(trace, "// Attempting connection: 1")) << trace;
}

TEST(RepeaterConnect, PromptsWithoutUserInterfaceConnectAsIfNotAsked) {
  OdbcSandbox sandbox;
  addDrivers(sandbox);
  sandbox.addDataSource("fake", {{"Driver", "Fake"}});
  // FakePassword makes the fake require a password, and the driverconnectas strings below give
  // none. So rep_locked ends with the fake's own authentication error.
  sandbox.addDataSource("fake_locked", {{"Driver", "Fake"}, {"FakePassword", "secret"}});
  sandbox.addDataSource("rep_fake", {{"DriverDSN", "fake"}});
  sandbox.addDataSource("rep_locked", {{"DriverDSN", "fake_locked"}});
  // COMPLETE, PROMPT and COMPLETE_REQUIRED, each with a window and no user: nothing can be shown, so
  // each connects with what it has; where that is not enough, the adapted driver's own error says so.
  std::vector<std::string> commands{"env 3"};
  // For each mode, rep_fake is connected and then disconnected, and rep_locked is tried on a fresh
  // handle that is only freed, since its connect fails.
  for (const char* mode : {"1", "2", "3"}) {
    commands.insert(commands.end(),
                    {"dbc", std::string("driverconnectas ") + mode + " DSN=rep_fake", "disconnect", "freedbc", "dbc",
                     std::string("driverconnectas ") + mode + " DSN=rep_locked", "freedbc"});
  }
  commands.push_back("freeenv");
  const ChildResult r = client(sandbox, commands);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // Three successes, one per mode, each completing the connection string to just DSN=rep_fake.
  EXPECT_EQ(count(r.out, "driverconnectas rc=0\ncompleted DSN=rep_fake\n"), 3u) << r.out;
  EXPECT_EQ(count(r.out, "driverconnectas rc=-1\ndiag 28000 -30082 "), 3u) << r.out;
  // rc=100 (SQL_NO_DATA) is what a cancelled dialog returns; no mode may end that way.
  EXPECT_FALSE(contains(r.out, "rc=100")) << r.out;
  const std::string trace = sandbox.readTrace();
  EXPECT_TRUE(contains(trace, "// setup dialog skipped: no user interface")) << trace;
  EXPECT_TRUE(contains(trace, "// login dialog skipped: no user interface")) << trace;
}

}  // namespace
}  // namespace tarnwell::test
