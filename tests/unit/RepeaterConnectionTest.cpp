// ODBCRepeaterConnection in this process over the fake driver's variants and psqlODBC: which entry
// points a library lends, the text and transaction calls it falls back to, and what a connect
// leaves. Cases that read data sources run in a child process of this binary that sees only its own
// sandbox (unixODBC keeps what it read for the life of a process); the parent writes the sandbox,
// starts the child with a filter naming the case, and looks at what the case left behind.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "framework/diagnostics/DiagnosticRecord.h"
#include "framework/handles/Environment.h"
#include "harness/ChildCases.h"
#include "harness/OdbcSandbox.h"
#include "harness/PostgresServer.h"
#include "harness/ScriptedPrompts.h"
#include "repeater/ODBCRepeaterConnection.h"

namespace tarnwell {
namespace {

using test::ChildCase;
using test::childCaseName;
using test::contains;
using test::fakeDriver;
using test::fakeDriverLog;
using test::IniSection;
using test::OdbcSandbox;
using test::PostgresServer;
using test::registerChildCases;
using test::runChildCase;

// The same name goes to registerChildCases and to runChildCase, so the parent and the child it
// starts agree on how a case is selected.
constexpr const char* kChildSwitch = "TARNWELL_REPEATER_CHILD";

// Finds name in kAdaptedDriverEntries and reads that entry's pointer from f through its getter. An
// unknown name records a failure as well as returning nullptr, so a misspelt name in an "absent"
// list cannot pass silently.
const void* entry(const AdaptedDriverFunctions& f, const char* name) {
  for (const AdaptedDriverEntry& e : kAdaptedDriverEntries)
    if (std::strcmp(e.name, name) == 0) return e.get(f);
  ADD_FAILURE() << "no entry " << name;
  return nullptr;
}

// ---- in this process: loading needs no configuration ------------------------------------------

TEST(RepeaterLibrary, BindsOnlyWhatTheLibraryItselfDefines) {
  struct Case {
    const char* variant;
    std::vector<const char*> bound;
    std::vector<const char*> absent;
  } cases[] = {
      {"",
       {"SQLConnect", "SQLConnectW", "SQLGetInfo", "SQLGetInfoW", "SQLAllocHandle", "SQLAllocEnv", "SQLCancel"},
       {"SQLGetTypeInfo", "SQLBulkOperations"}},
      {"_ansi",
       {"SQLConnect", "SQLDriverConnect", "SQLGetInfo", "SQLEndTran"},
       {"SQLConnectW", "SQLGetInfoW", "SQLAllocEnv", "SQLTransact"}},
      {"_wide",
       {"SQLConnectW", "SQLDriverConnectW", "SQLGetInfoW", "SQLGetDiagRecW"},
       {"SQLConnect", "SQLDriverConnect", "SQLGetInfo", "SQLGetDiagRec"}},
      {"_odbc2",
       {"SQLAllocEnv", "SQLAllocConnect", "SQLTransact", "SQLFreeConnect", "SQLError"},
       {"SQLAllocHandle", "SQLFreeHandle", "SQLEndTran"}},
      // Links the Driver Manager, which defines SQLCancel and SQLAllocEnv: those stay absent.
      {"_dm",
       {"SQLConnect", "SQLExecDirect", "SQLAllocHandle"},
       {"SQLCancel", "SQLAllocEnv", "SQLTransact", "SQLGetInfoW"}},
  };
  // A fresh environment and connection for each variant, so no binding from an earlier variant is
  // left in functions().
  for (const Case& c : cases) {
    SCOPED_TRACE(fakeDriver(c.variant));
    std::unique_ptr<Environment> env(createEnvironment());
    ODBCRepeaterConnection conn(env.get());
    std::string reason;
    // A successful load leaves the reason empty.
    ASSERT_TRUE(conn.loadDriverLibrary(fakeDriver(c.variant), reason)) << reason;
    EXPECT_EQ(reason, "");
    for (const char* name : c.bound) EXPECT_NE(entry(conn.functions(), name), nullptr) << name;
    for (const char* name : c.absent) EXPECT_EQ(entry(conn.functions(), name), nullptr) << name;
  }
}

TEST(RepeaterLibrary, RefusesLibrariesThatAreNoDriver) {
  std::unique_ptr<Environment> env(createEnvironment());
  ODBCRepeaterConnection conn(env.get());
  std::string reason;
  EXPECT_FALSE(conn.loadDriverLibrary(fakeDriver("_notdriver"), reason));
  EXPECT_EQ(reason, "not a valid ODBC driver");
  // It exports SQLDriverConnect and SQLGetInfo, but nothing beyond the deciding entries is bound.
  EXPECT_NE(conn.functions().SQLDriverConnect, nullptr);
  EXPECT_EQ(conn.functions().SQLGetInfo, nullptr);
  // A second try loads it again and says the same.
  reason.clear();
  // Loading the same library again on the same connection fails the same way.
  EXPECT_FALSE(conn.loadDriverLibrary(fakeDriver("_notdriver"), reason));
  EXPECT_EQ(reason, "not a valid ODBC driver");

  reason.clear();
  // A missing absolute path fails with a reason that names the file.
  EXPECT_FALSE(conn.loadDriverLibrary("/nonexistent/libnothere.so", reason));
  EXPECT_TRUE(contains(reason, "libnothere.so")) << reason;
  reason.clear();
  // A bare name that cannot be found fails with the loader's "cannot open shared object file"
  // message, prefixed by the name.
  EXPECT_FALSE(conn.loadDriverLibrary("libnothere.so", reason));
  EXPECT_TRUE(contains(reason, "libnothere.so: cannot open shared object file")) << reason;
}

TEST(RepeaterLibrary, BareNamesAreFoundInUnixOdbcsDriverDirectory) {
  std::unique_ptr<Environment> env(createEnvironment());
  ODBCRepeaterConnection conn(env.get());
  std::string reason;
  ASSERT_TRUE(conn.loadDriverLibrary("psqlodbcw.so", reason)) << reason;
  EXPECT_NE(conn.functions().SQLDriverConnectW, nullptr);
  EXPECT_EQ(conn.functions().SQLAllocEnv, nullptr);  // psqlODBC has only the ODBC 3 allocation
}

// Before any connect, the DBMS name is the repeater's own, the version is empty, and a transaction
// end fails with 08S01 in the diagnostics. Setting autocommit and disconnecting still succeed; the
// ODBC 2 case shows a stored autocommit setting reaching the driver after connect.
TEST(RepeaterLibrary, NothingIsAskedBeforeConnect) {
  std::unique_ptr<Environment> env(createEnvironment());
  ODBCRepeaterConnection conn(env.get());
  EXPECT_STREQ(conn.getNativeDbmsName(), "Brimel Tarnwell");
  EXPECT_EQ(conn.getDbmsVer(), "");
  EXPECT_EQ(conn.endTran(SQL_COMMIT), SQL_ERROR);
  ASSERT_NE(conn.getDiagnosticHeader().getRecord(1), nullptr);
  EXPECT_EQ(conn.getDiagnosticHeader().getRecord(1)->getSqlstate(), "08S01");
  EXPECT_EQ(conn.setAutocommit(SQL_AUTOCOMMIT_OFF), SQL_SUCCESS);
  EXPECT_EQ(conn.disconnect(), SQL_SUCCESS);
}

// ---- cases in a child process ---------------------------------------------------------------------

// Over the wide-only fake: texts arrive in UTF-8, measured in bytes and cut on a character.
void wideInformationArrivesAsUtf8() {
  std::unique_ptr<Environment> env(createEnvironment());
  ODBCRepeaterConnection conn(env.get());
  ASSERT_EQ(conn.connect("rep_wide", "ann", "pw"), SQL_SUCCESS);
  const std::string name = "DB2/\xC3\x9Cn\xC3\xAF";  // "DB2/Üní"
  EXPECT_EQ(conn.getNativeDbmsName(), name);
  EXPECT_EQ(conn.getDriverName(), "fakedriver");

  // Filling with 'x' shows whether a terminator was written.
  char buffer[64];
  SQLSMALLINT length = 0;
  std::memset(buffer, 'x', sizeof buffer);
  EXPECT_EQ(conn.SQLGetInfo_U(conn.getDriverConnectionHandle(), SQL_DBMS_NAME, buffer, sizeof buffer, &length),
            SQL_SUCCESS);
  EXPECT_EQ(std::string(buffer), name);
  // The length is counted in UTF-8 bytes, 9 for this name, not in characters.
  EXPECT_EQ(length, static_cast<SQLSMALLINT>(name.size()));

  // Five bytes would split the Ü: four go, with the terminator.
  std::memset(buffer, 'x', sizeof buffer);
  // A 6-byte buffer leaves 5 for text; the fourth and fifth bytes would be the Ü, so only "DB2/"
  // fits, and the full 9-byte length is still reported, with 01004.
  EXPECT_EQ(conn.SQLGetInfo_U(conn.getDriverConnectionHandle(), SQL_DBMS_NAME, buffer, 6, &length),
            SQL_SUCCESS_WITH_INFO);
  EXPECT_STREQ(buffer, "DB2/");
  EXPECT_EQ(length, static_cast<SQLSMALLINT>(name.size()));
  ASSERT_NE(conn.getDiagnosticHeader().getRecord(1), nullptr);
  EXPECT_EQ(conn.getDiagnosticHeader().getRecord(1)->getSqlstate(), "01004");

  // With no buffer only the length is asked for, so there is no truncation warning.
  EXPECT_EQ(conn.SQLGetInfo_U(conn.getDriverConnectionHandle(), SQL_DBMS_NAME, nullptr, 0, &length), SQL_SUCCESS);
  EXPECT_EQ(length, static_cast<SQLSMALLINT>(name.size()));

  SQLUSMALLINT number = 0;
  EXPECT_EQ(
      conn.SQLGetInfo_U(conn.getDriverConnectionHandle(), SQL_MAX_COLUMN_NAME_LEN, &number, sizeof number, &length),
      SQL_SUCCESS);
  EXPECT_EQ(number, 128);
  // A numeric answer reports the 2 bytes of its SQLUSMALLINT.
  EXPECT_EQ(length, 2);
  EXPECT_TRUE(contains(fakeDriverLog(), "SQLDriverConnectW dbc=dbc1")) << fakeDriverLog();
  // The trailing space excludes SQLGetInfoW lines, so this checks that the narrow entry was never
  // called.
  EXPECT_FALSE(contains(fakeDriverLog(), "SQLGetInfo ")) << fakeDriverLog();
}

// Over the ODBC 2 fake: handles from SQLAllocEnv/SQLAllocConnect, transactions through SQLTransact.
void odbc2DriverTakesTheOldCalls() {
  std::unique_ptr<Environment> env(createEnvironment());
  {
    ODBCRepeaterConnection conn(env.get());
    ASSERT_EQ(conn.setAutocommit(SQL_AUTOCOMMIT_OFF), SQL_SUCCESS);
    ASSERT_EQ(conn.connect("rep_odbc2", "ann", "pw"), SQL_SUCCESS);
    EXPECT_EQ(conn.endTran(SQL_ROLLBACK), SQL_SUCCESS);
    EXPECT_EQ(conn.endTran(SQL_COMMIT), SQL_SUCCESS);
    conn.setConnected(false);
    EXPECT_FALSE(conn.isConnected());
    conn.setConnected(false);
  }
  const std::string log = fakeDriverLog();
  // Attribute 102 is SQL_ATTR_AUTOCOMMIT and completions 1 and 0 are SQL_ROLLBACK and SQL_COMMIT;
  // SQLTransact gets only the connection handle. The adapted DSN is odbc2, the DriverDSN of
  // rep_odbc2.
  const char* expected[] = {
      "SQLAllocEnv output=env1 rc=0",
      "SQLAllocConnect env=env1 output=dbc1 rc=0",
      "SQLDriverConnect dbc=dbc1 in=\"DSN=odbc2;UID=ann;PWD=pw;AllowUnsupportedChar=1;UnicodeSQL=1;\"",
      "SQLSetConnectAttr dbc=dbc1 attr=102 value=0 rc=0",
      "SQLTransact env=null dbc=dbc1 completion=1 rc=0",
      "SQLTransact env=null dbc=dbc1 completion=0 rc=0",
      "SQLDisconnect dbc=dbc1 rc=0",
      "SQLFreeConnect dbc=dbc1 rc=0",
      "SQLFreeEnv env=env1 rc=0",
  };
  // Each search starts where the previous line was found, so the lines must appear in this order;
  // a missing line does not move the start.
  std::size_t at = 0;
  for (const char* line : expected) {
    const std::size_t found = log.find(line, at);
    EXPECT_NE(found, std::string::npos) << line << "\n" << log;
    if (found != std::string::npos) at = found;
  }
  EXPECT_EQ(log.find("SQLDisconnect"), log.rfind("SQLDisconnect")) << log;
}

// A data source that says ReadOnly=Yes stays read-only whatever the connection string says.
void readOnlyDataSourceWins() {
  std::unique_ptr<Environment> env(createEnvironment());
  for (const char* text : {"DSN=rep_readonly;ReadOnly=No;UID=ann;PWD=pw", "DSN=rep_readonly;UID=ann;PWD=pw"}) {
    SCOPED_TRACE(text);
    // A new connection for each string, so the access mode of one cannot carry into the next.
    ODBCRepeaterConnection conn(env.get());
    ASSERT_EQ(conn.driverConnect(nullptr, reinterpret_cast<const SQLCHAR*>(text), SQL_NTS, nullptr, 0, nullptr,
                                 SQL_DRIVER_NOPROMPT),
              SQL_SUCCESS);
    EXPECT_EQ(conn.getAccessMode(), static_cast<SQLUINTEGER>(SQL_MODE_READ_ONLY));
  }
  // Against a data source without ReadOnly, the string's ReadOnly=No leaves the connection
  // read-write.
  ODBCRepeaterConnection writable(env.get());
  const char* text = "DSN=rep_odbc2;ReadOnly=No;UID=ann;PWD=pw";
  ASSERT_EQ(writable.driverConnect(nullptr, reinterpret_cast<const SQLCHAR*>(text), SQL_NTS, nullptr, 0, nullptr,
                                   SQL_DRIVER_NOPROMPT),
            SQL_SUCCESS);
  EXPECT_EQ(writable.getAccessMode(), static_cast<SQLUINTEGER>(SQL_MODE_READ_WRITE));
}

SQLRETURN driverConnect(ODBCRepeaterConnection& conn, const std::string& text, SQLUSMALLINT completion,
                        std::string* completed = nullptr, void* window = nullptr) {
  // The zeroed output buffer keeps completed a proper C string even when the driver writes nothing
  // back.
  SQLCHAR out[512] = {};
  SQLSMALLINT length = 0;
  const SQLRETURN rc = conn.driverConnect(window, reinterpret_cast<const SQLCHAR*>(text.c_str()), SQL_NTS, out,
                                          sizeof out, &length, completion);
  if (completed != nullptr) *completed = reinterpret_cast<const char*>(out);
  return rc;
}

// WideAPI and UnicodeTextTypes take effect on the driver-connect road as on SQLConnect's.
void driverConnectAppliesTextSettings() {
  std::unique_ptr<Environment> env(createEnvironment());
  ODBCRepeaterConnection plain(env.get());
  ASSERT_EQ(driverConnect(plain, "DSN=rep_odbc2;UID=ann;PWD=pw;MultiByteEncoding=UTF-8", SQL_DRIVER_NOPROMPT),
            SQL_SUCCESS);
  EXPECT_FALSE(plain.isWideApi());
  EXPECT_FALSE(plain.usesUnicodeTextTypes());
  ODBCRepeaterConnection wide(env.get());
  ASSERT_EQ(driverConnect(wide, "DSN=rep_odbc2;UID=ann;PWD=pw;WideAPI=Yes;UnicodeTextTypes=yes", SQL_DRIVER_NOPROMPT),
            SQL_SUCCESS);
  EXPECT_TRUE(wide.isWideApi());
  EXPECT_TRUE(wide.usesUnicodeTextTypes());
}

// A provider that can ask: its answers change the connect, and only a cancel gives SQL_NO_DATA.
void promptsGoThroughTheProvider() {
  std::unique_ptr<Environment> env(createEnvironment());
  int someWindow = 0;
  // The prompt counters are never reset, so later blocks see totals that include earlier calls.
  ScriptedPrompts prompts;
  prompts.loginAnswer = PromptAnswer::Ok;
  prompts.loginUser = "bob";
  // A ';' in the password checks that the login answer is braced both in the completed string and
  // in the string given to the driver.
  prompts.loginPassword = "p;w";
  {
    ODBCRepeaterConnection conn(env.get());
    conn.setPromptProvider(&prompts);
    std::string completed;
    // COMPLETE with an adapted data source named: no wizard, but the login prompt.
    ASSERT_EQ(driverConnect(conn, "DSN=rep_odbc2", SQL_DRIVER_COMPLETE, &completed, &someWindow), SQL_SUCCESS);
    EXPECT_EQ(prompts.setupCalls, 0);
    EXPECT_EQ(prompts.loginCalls, 1);
    EXPECT_EQ(completed, "DSN=rep_odbc2;PWD={p;w};UID=bob;");
    EXPECT_TRUE(contains(fakeDriverLog(), "in=\"DSN=odbc2;UID=bob;PWD={p;w};")) << fakeDriverLog();
  }
  {
    // PROMPT with a window: the wizard; confirmed without a DSN, the string names the driver and the
    // adapted data source comes from what the wizard returned.
    prompts.setupAnswer = PromptAnswer::Ok;
    prompts.setupAttributes = "DriverDSN=odbc2;UID=carl;PWD=x;";
    ODBCRepeaterConnection conn(env.get());
    conn.setPromptProvider(&prompts);
    std::string completed;
    ASSERT_EQ(driverConnect(conn, "DriverDSN=nowhere", SQL_DRIVER_PROMPT, &completed, &someWindow), SQL_SUCCESS);
    EXPECT_EQ(prompts.setupCalls, 1);
    EXPECT_EQ(completed.rfind("DRIVER={Brimel Tarnwell};DriverDSN=odbc2;", 0), 0u) << completed;
    // Still 1 from the first block: the wizard's UID meant no login prompt here.
    EXPECT_EQ(prompts.loginCalls, 1);  // the wizard gave a user
    EXPECT_TRUE(conn.isConnected());
  }
  // Once the wizard is cancelled, and once the wizard confirms a data source without a user and
  // the login prompt is cancelled. Both must give SQL_NO_DATA with no diagnostics and nothing
  // logged by the fake.
  for (const bool cancelWizard : {true, false}) {
    SCOPED_TRACE(cancelWizard ? "wizard cancelled" : "login cancelled");
    prompts.setupAnswer = cancelWizard ? PromptAnswer::Cancelled : PromptAnswer::Ok;
    prompts.setupAttributes = "DriverDSN=odbc2;";
    prompts.loginAnswer = PromptAnswer::Cancelled;
    const std::string logBefore = fakeDriverLog();
    ODBCRepeaterConnection conn(env.get());
    conn.setPromptProvider(&prompts);
    EXPECT_EQ(driverConnect(conn, "DriverDSN=odbc2", SQL_DRIVER_PROMPT, nullptr, &someWindow), SQL_NO_DATA);
    EXPECT_TRUE(conn.getDiagnosticHeader().isEmpty());
    EXPECT_FALSE(conn.isConnected());
    EXPECT_EQ(fakeDriverLog(), logBefore);  // nothing reached the adapted driver
  }
}

// Runs one statement on the adapted connection itself, as the repeater's statements will.
void runOnAdaptedConnection(ODBCRepeaterConnection& conn, const char* sql) {
  // Calls the adapted driver's entries directly on its connection handle, bypassing repeater
  // statements; a failed ASSERT returns from this helper only.
  const AdaptedDriverFunctions& f = conn.functions();
  SQLHSTMT stmt = SQL_NULL_HSTMT;
  ASSERT_EQ(f.SQLAllocHandle(SQL_HANDLE_STMT, conn.getDriverConnectionHandle(), &stmt), SQL_SUCCESS);
  EXPECT_TRUE(SQL_SUCCEEDED(f.SQLExecDirect(stmt, reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql)), SQL_NTS))) << sql;
  EXPECT_EQ(f.SQLFreeHandle(SQL_HANDLE_STMT, stmt), SQL_SUCCESS);
}

// Over psqlODBC: with autocommit off, the transaction end really commits or rolls back.
void transactionsEndForReal() {
  std::unique_ptr<Environment> env(createEnvironment());
  ODBCRepeaterConnection conn(env.get());
  const PostgresServer server;
  ASSERT_EQ(conn.setAutocommit(SQL_AUTOCOMMIT_OFF), SQL_SUCCESS);
  ASSERT_EQ(conn.connect("rep_pg", server.user(), server.password()), SQL_SUCCESS)
      << conn.getDiagnosticHeader().getRecord(1)->getMessageText();
  runOnAdaptedConnection(conn, "INSERT INTO repeater_tx VALUES (1)");
  EXPECT_EQ(conn.endTran(SQL_ROLLBACK), SQL_SUCCESS);
  runOnAdaptedConnection(conn, "INSERT INTO repeater_tx VALUES (2)");
  EXPECT_EQ(conn.endTran(SQL_COMMIT), SQL_SUCCESS);
  runOnAdaptedConnection(conn, "INSERT INTO repeater_tx VALUES (3)");
  // With rows 1 and 3 rolled back, 2 committed and 4 committed by autocommit, the parent expects
  // the table to read "2,4".
  EXPECT_EQ(conn.endTran(SQL_ROLLBACK), SQL_SUCCESS);
  // Back to autocommit: each statement commits alone.
  EXPECT_EQ(conn.setAutocommit(SQL_AUTOCOMMIT_ON), SQL_SUCCESS);
  runOnAdaptedConnection(conn, "INSERT INTO repeater_tx VALUES (4)");
  EXPECT_EQ(conn.disconnect(), SQL_SUCCESS);
}

constexpr ChildCase kChildCases[] = {
    {"WideInformationArrivesAsUtf8", wideInformationArrivesAsUtf8},
    {"Odbc2DriverTakesTheOldCalls", odbc2DriverTakesTheOldCalls},
    {"ReadOnlyDataSourceWins", readOnlyDataSourceWins},
    {"DriverConnectAppliesTextSettings", driverConnectAppliesTextSettings},
    {"PromptsGoThroughTheProvider", promptsGoThroughTheProvider},
    {"TransactionsEndForReal", transactionsEndForReal},
};

// Registration runs during static initialisation; the variable exists only to hold that call.
[[maybe_unused]] const bool kChildCasesRegistered =
    registerChildCases(kChildSwitch, "RepeaterChild", kChildCases, __FILE__, __LINE__);

// ---- the parent side ----------------------------------------------------------------------------

class RepeaterConnection : public ::testing::TestWithParam<ChildCase> {};

TEST_P(RepeaterConnection, RunsInOwnProcess) {
  // Only this case needs a PostgreSQL server; the others run without one.
  const bool needsServer = std::strcmp(GetParam().name, "TransactionsEndForReal") == 0;
  OdbcSandbox sandbox;
  sandbox.addDriverSection("Fake Wide", {{"Driver", fakeDriver("_wide")}});
  sandbox.addDriverSection("Fake ODBC 2", {{"Driver", fakeDriver("_odbc2")}});
  sandbox.addDriverSection("PostgreSQL Unicode", {{"Driver", "psqlodbcw.so"}});
  // The fake reports this name, the same bytes the wide case expects.
  sandbox.addDataSource("wide", {{"Driver", "Fake Wide"}, {"FakeDbmsName", "DB2/\xC3\x9Cn\xC3\xAF"}});
  sandbox.addDataSource("odbc2", {{"Driver", "Fake ODBC 2"}});
  // Each rep_ data source is a repeater entry whose DriverDSN names the adapted data source above.
  sandbox.addDataSource("rep_wide", {{"DriverDSN", "wide"}});
  sandbox.addDataSource("rep_odbc2", {{"DriverDSN", "odbc2"}});
  sandbox.addDataSource("rep_readonly", {{"DriverDSN", "odbc2"}, {"ReadOnly", "Yes"}});
  PostgresServer* server = nullptr;
  if (needsServer) {
    server = &PostgresServer::shared();
    server->start();
    // The table is dropped and recreated on every run so rows from earlier runs cannot change the
    // "2,4" check, and it is given to the test user so the child can insert.
    server->superuserPsql(
        "DROP TABLE IF EXISTS repeater_tx; CREATE TABLE repeater_tx (id int); "
        "ALTER TABLE repeater_tx OWNER TO " +
            server->user(),
        server->database());
    sandbox.addDataSource("pg", {{"Driver", "PostgreSQL Unicode"},
                                 {"Servername", server->host()},
                                 {"Port", std::to_string(server->port())},
                                 {"Database", server->database()},
                                 {"SSLmode", "require"}});
    sandbox.addDataSource("rep_pg", {{"DriverDSN", "pg"}});
  }
  auto env = sandbox.env();
  // Places the fake driver's log inside this sandbox's directory.
  env["FAKEDRIVER_LOG"] = (sandbox.dir() / "fake.log").string();
  const auto result = runChildCase(kChildSwitch, "RepeaterChild", GetParam().name, env);
  EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
  // Exit code 0 alone would also follow from a filter that matched no case; the "1 test" summary
  // shows that exactly one case ran and passed.
  EXPECT_NE(result.out.find("[  PASSED  ] 1 test"), std::string::npos) << result.out;
  if (server != nullptr) {
    // The child has exited, so this reads what its transactions left committed.
    EXPECT_EQ(
        server->superuserPsql("SELECT string_agg(id::text, ',' ORDER BY id) FROM repeater_tx", server->database()),
        "2,4\n");
  }
}

// childCaseName names each instance after its table entry.
INSTANTIATE_TEST_SUITE_P(Child, RepeaterConnection, ::testing::ValuesIn(kChildCases), childCaseName);

}  // namespace
}  // namespace tarnwell
