// The module as a client sees it: loaded by the unixODBC Driver Manager in a child process that
// reads a throwaway configuration.
#include <gtest/gtest.h>

#include <string>

#include "harness/OdbcSandbox.h"

namespace tarnwell::test {
namespace {

// Allocating an environment through the client runs SQLAllocHandle and then SQLSetEnvAttr with
// attribute 200 (SQL_ATTR_ODBC_VERSION) set to 3. Reading attribute 200 back must give 3. A
// connection handle must still allocate and free with no data source and no connect.
TEST(DriverManager, EnvironmentAttributesRoundTrip) {
  OdbcSandbox sandbox;
  const ChildResult result = sandbox.client({"env 3", "getenvattr 200", "dbc", "freedbc", "freeenv"});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  EXPECT_TRUE(contains(result.out, "allocenv rc=0")) << result.out;
  EXPECT_TRUE(contains(result.out, "setenvattr rc=0")) << result.out;
  EXPECT_TRUE(contains(result.out, "envattr 200 3")) << result.out;
  EXPECT_TRUE(contains(result.out, "allocdbc rc=0")) << result.out;
  EXPECT_TRUE(contains(result.out, "freeenv rc=0")) << result.out;
}

// The Driver Manager loads the driver at connect time and answers environment calls itself until
// then, so the traced sequence starts with the connect.
TEST(DriverManager, TraceFileReceivesCallsAsCSource) {
  OdbcSandbox sandbox;
  // The TraceFile key in the driver's settings turns the Driver Manager's trace on and names the
  // file it writes to.
  sandbox.setDriverSettings({{"TraceFile", sandbox.tracePath().string()}});
  // A data source with no keys at all: its connect fails, as the silent case below shows with
  // rc=-1, but the connect is still traced.
  sandbox.addDataSource("plainsource", {});
  const ChildResult result = sandbox.client({"env 3", "dbc", "connect plainsource", "freedbc", "freeenv"});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  const std::string trace = sandbox.readTrace();
  EXPECT_TRUE(contains(trace, "// ENTER: ")) << trace;
  EXPECT_TRUE(contains(trace, "SQLRETURN rc = SQL_SUCCESS;")) << trace;
  // Each traced call reads as a line of C that assigns to rc, with the handles named env and dbc.
  EXPECT_TRUE(contains(trace, "rc = SQLAllocHandle(SQL_HANDLE_ENV, NULL, &env")) << trace;
  EXPECT_TRUE(contains(trace, "rc = SQLSetEnvAttr(env")) << trace;
  EXPECT_TRUE(contains(trace, "SQL_ATTR_ODBC_VERSION, (SQLPOINTER) SQL_OV_ODBC3, 0);")) << trace;
  EXPECT_TRUE(contains(trace, "rc = SQLGetEnvAttr(env")) << trace;
  EXPECT_TRUE(contains(trace, "rc = SQLConnect(dbc")) << trace;
  EXPECT_TRUE(contains(trace, "rc = SQLAllocHandle(SQL_HANDLE_DBC, env")) << trace;
  EXPECT_TRUE(contains(trace, "rc = SQLFreeHandle(SQL_HANDLE_DBC, dbc")) << trace;
  EXPECT_TRUE(contains(trace, "rc = SQLFreeHandle(SQL_HANDLE_ENV, env")) << trace;
  EXPECT_TRUE(contains(trace, "// rc: SQL_SUCCESS")) << trace;
  EXPECT_TRUE(result.err.find("// ENTER: ") == std::string::npos) << "a file trace stays out of stderr";
}

// One sandbox traces to standard error through the TraceFile value "stderr". A second sets no
// TraceFile at all and must write no trace anywhere, neither on stderr nor at tracePath().
TEST(DriverManager, TraceToStandardErrorAndNowhere) {
  OdbcSandbox toStderr;
  toStderr.setDriverSettings({{"TraceFile", "stderr"}});
  toStderr.addDataSource("plainsource", {});
  const ChildResult traced = toStderr.client({"env 3", "dbc", "connect plainsource", "freedbc", "freeenv"});
  ASSERT_EQ(traced.exitCode, 0);
  EXPECT_TRUE(contains(traced.err, "// ENTER: ")) << traced.err;
  EXPECT_TRUE(contains(traced.err, "rc = SQLAllocHandle(SQL_HANDLE_ENV, NULL, &env")) << traced.err;

  OdbcSandbox silent;
  silent.addDataSource("plainsource", {});
  const ChildResult quiet = silent.client({"env 3", "dbc", "connect plainsource", "freedbc", "freeenv"});
  EXPECT_TRUE(contains(quiet.out, "connect rc=-1")) << quiet.out;
  ASSERT_EQ(quiet.exitCode, 0);
  EXPECT_FALSE(contains(quiet.err, "// ENTER: ")) << quiet.err;
  // tracePath() is only where a trace would go; without a TraceFile key no file may appear there.
  EXPECT_FALSE(std::filesystem::exists(silent.tracePath()));
}

// A failed connect must say why, with the driver's prefix: PostgreSQL with libpq's reason (nothing
// listens on port 1), the repeater because the data source names no adapted data source.
TEST(DriverManager, ConnectsFailWithAClearDiagnostic) {
  // unixODBC reads a failed connect's records with SQLError; they read as SQLGetDiagRec reads them,
  // under the database's name, or the driver's own where the database is not known yet.
  struct Case {
    const char* name;
    IniSection keys;
    // Text that must appear in the output: the SQLSTATE after "diag " and, for the repeater case,
    // also its native code 0.
    const char* state;
    // What unixODBC and the driver put before the message itself.
    const char* prefix;
    const char* message;
  };
  // pgsource reaches libpq, which finds nothing listening on port 1 of 127.0.0.1. plainsource has
  // no keys, so it has neither a Type nor a DriverDSN and fails with IM002 before any server is
  // tried.
  const Case cases[] = {
      {"pgsource",
       {{"Type", "PostgreSQL"}, {"SERVER", "127.0.0.1"}, {"Port", "1"}},
       "diag 08001 ",
       "[unixODBC][Brimel][PostgreSQL] ",
       "Can't connect to MySQL server: connection to server at \"127.0.0.1\", port 1 failed: Connection refused"},
      {"plainsource",
       {},
       "diag IM002 0 ",
       "[unixODBC][Brimel][Brimel Tarnwell] ",
       "The data source has no DriverDSN: a PostgreSQL server needs Type=PostgreSQL"},
  };
  for (const Case& c : cases) {
    // A fresh sandbox for each case, so the trace read below holds only this case's calls.
    OdbcSandbox sandbox;
    sandbox.setDriverSettings({{"TraceFile", sandbox.tracePath().string()}});
    sandbox.addDataSource(c.name, c.keys);
    const ChildResult result =
        sandbox.client({"env 3", "dbc", std::string("connect ") + c.name + " someone secret", "freedbc", "freeenv"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_TRUE(contains(result.out, "connect rc=-1")) << result.out;
    EXPECT_TRUE(contains(result.out, c.state)) << result.out;
    EXPECT_TRUE(contains(result.out, c.prefix + std::string(c.message))) << result.out;
    const std::string trace = sandbox.readTrace();
    // The password "secret" given to SQLConnect may appear in the trace only as "***".
    EXPECT_TRUE(contains(trace, "(SQLCHAR *) \"***\"")) << trace;
    EXPECT_FALSE(contains(trace, "secret")) << trace;
    EXPECT_TRUE(contains(trace, "// EXIT: ")) << trace;
    // The failed connect's EXIT record shows SQL_ERROR, the same failure as the rc=-1 the client
    // printed.
    EXPECT_TRUE(contains(trace, "  rc: SQL_ERROR")) << trace;
  }
}

// The Type key picks the back end without regard to case: "postgresql" is traced as POSTGRESQL,
// while "MySQL" is not a known type and identification goes on. All three connects run on one
// connection handle in a single client.
TEST(DriverManager, IdentificationChoosesTheBackEndByType) {
  OdbcSandbox sandbox;
  sandbox.setDriverSettings({{"TraceFile", sandbox.tracePath().string()}});
  sandbox.addDataSource("pgsource", {{"Type", "postgresql"}, {"SERVER", "127.0.0.1"}, {"Port", "1"}});
  sandbox.addDataSource("mysqlsource", {{"Type", "MySQL"}});
  // PWD comes before UID, and its braced value holds a semicolon. The trace must therefore mask
  // the whole braced value, not only the part up to the inner ';'.
  const ChildResult result = sandbox.client({"env 3", "dbc", "connect pgsource", "connect mysqlsource",
                                             "driverconnect DSN=pgsource;PWD={a;b};UID=x", "freedbc", "freeenv"});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  const std::string trace = sandbox.readTrace();
  EXPECT_TRUE(contains(trace, "// identify driver: dsn: pgsource")) << trace;
  EXPECT_TRUE(contains(trace, " type: POSTGRESQL")) << trace;
  EXPECT_TRUE(contains(trace, "type: MYSQL\n// unknown type, checking further")) << trace;
  EXPECT_TRUE(contains(trace, "// identify driver: dsn value: pgsource type: postgresql")) << trace;
  EXPECT_TRUE(contains(trace, "PWD=****;")) << trace;
  EXPECT_FALSE(contains(trace, "{a;b}")) << trace;
  EXPECT_FALSE(contains(trace, "a;b")) << trace;
  // The driver connect of a PostgreSQL source reaches libpq, which finds nothing on port 1.
  EXPECT_TRUE(contains(trace, "// Attempting parms: host='127.0.0.1' port='1'")) << trace;
  EXPECT_TRUE(contains(result.out, "Connection refused")) << result.out;
}

// pyodbc goes through the wide connect. The failure must still carry SQLSTATE 08001, the back
// end's prefix and libpq's reason.
TEST(DriverManager, WideConnectThroughPyodbc) {
  OdbcSandbox sandbox;
  sandbox.addDataSource("pgsource", {{"Type", "PostgreSQL"}, {"SERVER", "127.0.0.1"}, {"Port", "1"}});
  const std::string script =
      "import pyodbc\n"
      "try:\n"
      "    pyodbc.connect('DSN=pgsource;UID=u;PWD=p')\n"
      "    print('connected')\n"
      "except pyodbc.Error as e:\n"
      "    print('error', e.args[0], e.args[1])\n";
  // The script catches the error and prints it, so exit code 0 only means Python ran, not that the
  // connect worked.
  const ChildResult result = sandbox.run({"/usr/bin/python3", "-c", script});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  EXPECT_TRUE(contains(result.out, "error 08001")) << result.out;
  EXPECT_TRUE(contains(result.out, "[Brimel][PostgreSQL] Can't connect to MySQL server: ")) << result.out;
  EXPECT_TRUE(contains(result.out, "Connection refused")) << result.out;
}

// isql gets "quit" on standard input, so it would end even if the connect worked. The failed
// connect must leave a non-zero exit code.
TEST(DriverManager, IsqlConnectReportsTheFailure) {
  OdbcSandbox sandbox;
  sandbox.addDataSource("plainsource", {});
  const ChildResult result = sandbox.run({"/usr/bin/isql", "-v", "plainsource", "user", "pw"}, "quit\n");
  EXPECT_NE(result.exitCode, 0);
  const std::string all = result.out + result.err;
  EXPECT_TRUE(contains(all, "[Brimel][Brimel Tarnwell]")) << all;
  EXPECT_TRUE(contains(all, "The data source has no DriverDSN")) << all;
}

}  // namespace
}  // namespace tarnwell::test
