// The transactions a read-only repeater source holds on PostgreSQL, as the adapted driver sees them,
// over the fake driver's variants (the full one, the ODBC 2 one with SQLTransact only, the wide-only
// one) claiming to be PostgreSQL, and the same source over DB2, where the repeater leaves them alone.
// Each case runs in a child process of this binary that sees only its own sandbox.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "framework/handles/Environment.h"
#include "harness/ChildCases.h"
#include "harness/ConnectionTestSupport.h"
#include "harness/OdbcSandbox.h"
#include "repeater/ODBCRepeaterConnection.h"
#include "repeater/ODBCRepeaterStatement.h"

namespace tarnwell {
namespace {

using test::ChildCase;
using test::childCaseName;
using test::contains;
using test::fakeDriver;
using test::fakeDriverLog;
using test::OdbcSandbox;
using test::registerChildCases;
using test::runChildCase;

constexpr const char* kChildSwitch = "TARNWELL_READ_ONLY_TRANSACTION_CHILD";
// The text that makes the transaction read-only, and reads how the session reads text in it.
constexpr const char* kMakeReadOnly =
    "sql=\"SET TRANSACTION READ ONLY; SELECT pg_catalog.current_setting('client_encoding'), "
    "pg_catalog.current_setting('standard_conforming_strings')\"";

// What the fake driver logged since `mark` (a length of its log).
std::string logSince(std::size_t mark) { return fakeDriverLog().substr(mark); }

std::size_t count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

struct Source {
  const char* dataSource;
  const char* endCall;  // the adapted driver's entry point that ends a transaction
};

// Every text runs after the transaction was made read-only, each transaction ends as a rollback
// whatever the client asks, and with autocommit on a result that may be on a server cursor keeps
// its transaction until it is closed.
void postgresTransactionsAreHeld() {
  for (const Source& source : {Source{"rep_pg", "SQLEndTran "}, Source{"rep_pg_odbc2", "SQLTransact "},
                               Source{"rep_pg_wide", "SQLEndTran "}}) {
    SCOPED_TRACE(source.dataSource);
    const std::size_t start = fakeDriverLog().size();
    std::unique_ptr<Environment> env(createEnvironment());
    ODBCRepeaterConnection conn(env.get());
    ASSERT_EQ(conn.connect(source.dataSource, "ann", "pw"), SQL_SUCCESS);
    std::string log = logSince(start);
    EXPECT_TRUE(contains(log, "SET SESSION CHARACTERISTICS AS TRANSACTION READ ONLY")) << log;
    EXPECT_TRUE(contains(log, "attr=102 value=0")) << log;
    std::unique_ptr<Statement> s(conn.createStatement());
    ASSERT_NE(s, nullptr);

    // Autocommit on: a result is held until it is closed; a statement without one ends at once.
    std::size_t mark = fakeDriverLog().size();
    ASSERT_EQ(s->executeTranslated("SELECT 1 FROM t"), SQL_SUCCESS);
    log = logSince(mark);
    EXPECT_LT(log.find(kMakeReadOnly), log.find("sql=\"SELECT 1 FROM t\"")) << log;
    EXPECT_FALSE(contains(log, source.endCall)) << log;
    ASSERT_EQ(s->freeStmt(SQL_CLOSE), SQL_SUCCESS);
    EXPECT_TRUE(contains(logSince(mark), "completion=1 rc=0")) << logSince(mark);
    mark = fakeDriverLog().size();
    ASSERT_EQ(s->executeTranslated("SET search_path = x"), SQL_SUCCESS);
    log = logSince(mark);
    EXPECT_LT(log.find("sql=\"SET search_path = x\""), log.find(std::string(source.endCall))) << log;
    EXPECT_TRUE(contains(log, "completion=1 rc=0")) << log;

    // Autocommit off: the adapted driver keeps its own mode; one transaction, made read-only once,
    // until the client's commit, which rolls back.
    mark = fakeDriverLog().size();
    ASSERT_EQ(conn.setAutocommit(SQL_AUTOCOMMIT_OFF), SQL_SUCCESS);
    ASSERT_EQ(s->executeTranslated("SET search_path = x"), SQL_SUCCESS);
    ASSERT_EQ(s->executeTranslated("SET search_path = y"), SQL_SUCCESS);
    log = logSince(mark);
    EXPECT_FALSE(contains(log, "attr=102")) << log;
    EXPECT_EQ(count(log, kMakeReadOnly), 1u) << log;
    EXPECT_FALSE(contains(log, source.endCall)) << log;
    ASSERT_EQ(conn.endTran(SQL_COMMIT), SQL_SUCCESS);
    EXPECT_TRUE(contains(logSince(mark), std::string(source.endCall))) << logSince(mark);
    EXPECT_TRUE(contains(logSince(mark), "completion=1 rc=0")) << logSince(mark);

    // Switching autocommit on ends the open transaction.
    ASSERT_EQ(s->executeTranslated("SET search_path = z"), SQL_SUCCESS);
    mark = fakeDriverLog().size();
    ASSERT_EQ(conn.setAutocommit(SQL_AUTOCOMMIT_ON), SQL_SUCCESS);
    EXPECT_TRUE(contains(logSince(mark), "completion=1 rc=0")) << logSince(mark);
    ASSERT_EQ(s->freeStmt(SQL_DROP), SQL_SUCCESS);
  }
}

// A statement that waits for data at execution runs inside a read-only transaction, also when
// another statement of the connection ended the one its execution began (with autocommit on, each
// statement ends its own): its pieces and its last SQLParamData come after the text that makes the
// new transaction read-only, with no end in between.
void dataAtExecutionRunsReadOnly() {
  std::unique_ptr<Environment> env(createEnvironment());
  ODBCRepeaterConnection conn(env.get());
  ASSERT_EQ(conn.connect("rep_pg", "ann", "pw"), SQL_SUCCESS);
  std::unique_ptr<Statement> waiting(conn.createStatement());
  std::unique_ptr<Statement> other(conn.createStatement());
  ASSERT_NE(waiting, nullptr);
  ASSERT_NE(other, nullptr);
  const char* text = "SELECT setval('s', ?)";
  ASSERT_EQ(waiting->prepare(reinterpret_cast<const SQLCHAR*>(text), SQL_NTS), SQL_SUCCESS);
  SQLLEN indicator = SQL_DATA_AT_EXEC;
  char token[8] = {};
  ASSERT_EQ(waiting->bindParameter(1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_INTEGER, 10, 0, token, 0, &indicator),
            SQL_SUCCESS);
  ASSERT_EQ(waiting->execute(), SQL_NEED_DATA);

  for (const bool beforeFirstPiece : {true, false}) {
    SCOPED_TRACE(beforeFirstPiece ? "ended before the first piece" : "ended before the last SQLParamData");
    SQLPOINTER asked = nullptr;
    if (!beforeFirstPiece) {
      ASSERT_EQ(waiting->execute(), SQL_NEED_DATA);
      ASSERT_EQ(waiting->paramData(&asked), SQL_NEED_DATA);
      ASSERT_EQ(waiting->putData(const_cast<char*>("4"), 1), SQL_SUCCESS);
    }
    // Another statement runs and ends the transaction.
    std::size_t mark = fakeDriverLog().size();
    ASSERT_EQ(other->executeTranslated("SET search_path = x"), SQL_SUCCESS);
    ASSERT_TRUE(contains(logSince(mark), "completion=1 rc=0")) << logSince(mark);

    mark = fakeDriverLog().size();
    if (beforeFirstPiece) {
      ASSERT_EQ(waiting->paramData(&asked), SQL_NEED_DATA);
      ASSERT_EQ(waiting->putData(const_cast<char*>("4"), 1), SQL_SUCCESS);
    } else {
      ASSERT_EQ(waiting->putData(const_cast<char*>("2"), 1), SQL_SUCCESS);
    }
    const std::string before = logSince(mark);
    ASSERT_EQ(waiting->paramData(&asked), SQL_SUCCESS);
    const std::string log = logSince(mark);
    const std::size_t madeReadOnly = log.find(kMakeReadOnly);
    const std::size_t run = log.rfind("SQLParamData");
    ASSERT_NE(madeReadOnly, std::string::npos) << log;
    EXPECT_EQ(count(log, kMakeReadOnly), 1u) << log;
    EXPECT_LT(madeReadOnly, log.find("SQLPutData")) << log;
    EXPECT_FALSE(contains(before, "completion=")) << log;
    // Then, autocommit on, it ends with the execution.
    EXPECT_NE(log.find("completion=1 rc=0", run), std::string::npos) << log;
  }
  ASSERT_EQ(other->freeStmt(SQL_DROP), SQL_SUCCESS);
  ASSERT_EQ(waiting->freeStmt(SQL_DROP), SQL_SUCCESS);
}

// Over DB2 the read-only source is the access mode and the guard: the adapted driver's transactions
// are its own, and a commit is a commit.
void db2TransactionsAreTheDrivers() {
  std::unique_ptr<Environment> env(createEnvironment());
  ODBCRepeaterConnection conn(env.get());
  ASSERT_EQ(conn.connect("rep_db2", "ann", "pw"), SQL_SUCCESS);
  std::unique_ptr<Statement> s(conn.createStatement());
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(conn.setAutocommit(SQL_AUTOCOMMIT_OFF), SQL_SUCCESS);
  ASSERT_EQ(s->executeTranslated("SELECT 1 FROM t"), SQL_SUCCESS);
  ASSERT_EQ(conn.endTran(SQL_COMMIT), SQL_SUCCESS);
  const std::string log = fakeDriverLog();
  EXPECT_TRUE(contains(log, "attr=101 value=1")) << log;  // SQL_ATTR_ACCESS_MODE read-only
  EXPECT_TRUE(contains(log, "attr=102 value=0")) << log;
  EXPECT_FALSE(contains(log, kMakeReadOnly)) << log;
  EXPECT_TRUE(contains(log, "completion=0 rc=0")) << log;
  ASSERT_EQ(s->freeStmt(SQL_DROP), SQL_SUCCESS);
}

const ChildCase kChildCases[] = {
    {"PostgresTransactionsAreHeld", postgresTransactionsAreHeld},
    {"Db2TransactionsAreTheDrivers", db2TransactionsAreTheDrivers},
    {"DataAtExecutionRunsReadOnly", dataAtExecutionRunsReadOnly},
};

[[maybe_unused]] const bool kChildCasesRegistered =
    registerChildCases(kChildSwitch, "ReadOnlyTransactionChild", kChildCases, __FILE__, __LINE__);

class ReadOnlyTransaction : public ::testing::TestWithParam<ChildCase> {};

TEST_P(ReadOnlyTransaction, RunsInOwnProcess) {
  OdbcSandbox sandbox;
  sandbox.addDriverSection("Fake", {{"Driver", fakeDriver("")}});
  sandbox.addDriverSection("Fake Wide", {{"Driver", fakeDriver("_wide")}});
  sandbox.addDriverSection("Fake ODBC 2", {{"Driver", fakeDriver("_odbc2")}});
  sandbox.addDataSource("pg", {{"Driver", "Fake"}, {"FakeDbmsName", "PostgreSQL"}});
  sandbox.addDataSource("pg_wide", {{"Driver", "Fake Wide"}, {"FakeDbmsName", "PostgreSQL"}});
  sandbox.addDataSource("pg_odbc2", {{"Driver", "Fake ODBC 2"}, {"FakeDbmsName", "PostgreSQL"}});
  sandbox.addDataSource("db2", {{"Driver", "Fake"}});
  for (const char* name : {"pg", "pg_wide", "pg_odbc2", "db2"})
    sandbox.addDataSource(std::string("rep_") + name, {{"DriverDSN", name}, {"ReadOnly", "Yes"}});
  auto env = sandbox.env();
  env["FAKEDRIVER_LOG"] = (sandbox.dir() / "fake.log").string();
  const auto result = runChildCase(kChildSwitch, "ReadOnlyTransactionChild", GetParam().name, env);
  EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
  EXPECT_NE(result.out.find("[  PASSED  ] 1 test"), std::string::npos) << result.out;
}

INSTANTIATE_TEST_SUITE_P(Child, ReadOnlyTransaction, ::testing::ValuesIn(kChildCases), childCaseName);

}  // namespace
}  // namespace tarnwell
