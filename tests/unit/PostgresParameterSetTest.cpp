// Parameter sets against a real server, where the rows of a set share one round trip: every row
// still runs with its own values and on its own, the status array and the processed count tell each
// row's outcome, a failing row is found and the others take effect, and a lost link or SQLCancel
// leaves nothing repeated.
#include <libpq-fe.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "framework/diagnostics/DiagnosticHeader.h"
#include "framework/diagnostics/DiagnosticRecord.h"
#include "framework/handles/Environment.h"
#include "harness/PostgresLinkTest.h"
#include "postgres/PostgresConnection.h"
#include "postgres/PostgresStatement.h"
#include "postgres/PostgresTextShape.h"

namespace tarnwell {
namespace {

using test::PostgresServer;

TEST(LoneBatchableStatement, TellsWhichTextsMaySendTheirRowsTogether) {
  const struct {
    const char* text;
    bool batchable;
  } cases[] = {
      {"insert into t values (?, ?)", true},
      {"INSERT INTO t VALUES (1); ", true},
      {"update t set a = ? where b = ? -- last", true},
      {"delete from t where a = ?", true},
      {"with x as (select ?) insert into t select * from x", true},
      {"select ?", true},
      {"insert into t values (1); insert into t values (2)", false},
      {"call p(?)", false},
      {"vacuum t", false},
      {"create table t (a int)", false},
      {"/* unfinished comment", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(isLoneBatchableStatement(c.text), c.batchable) << c.text;
}

class PostgresParameterSet : public test::PostgresLinkTest {
 protected:
  static constexpr SQLULEN kRows = 6;
  std::unique_ptr<PostgresStatement> s;
  SQLINTEGER ids[kRows] = {};
  char names[kRows][16] = {};
  SQLLEN nameLengths[kRows] = {};
  SQLUSMALLINT operations[kRows] = {};
  SQLUSMALLINT status[kRows] = {};
  SQLULEN processed = 0;

  void SetUp() override {
    ASSERT_EQ(env->setOdbcVersion(SQL_OV_ODBC3), SQL_SUCCESS);
    ASSERT_EQ(connect(), SQL_SUCCESS);
    superuser(
        "drop table if exists set_t; create table set_t (id int primary key, name text);"
        "alter table set_t owner to " +
        server.user());
    s = std::make_unique<PostgresStatement>(conn.get());
    for (SQLULEN r = 0; r < kRows; ++r) {
      ids[r] = static_cast<SQLINTEGER>(r + 1);
      std::snprintf(names[r], sizeof names[r], "it's %d", static_cast<int>(r + 1));
      nameLengths[r] = SQL_NTS;
      status[r] = 99;
    }
    ASSERT_EQ(s->setStmtAttr(SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(kRows), 0), SQL_SUCCESS);
    ASSERT_EQ(s->setStmtAttr(SQL_ATTR_PARAMS_PROCESSED_PTR, &processed, 0), SQL_SUCCESS);
    ASSERT_EQ(s->setStmtAttr(SQL_ATTR_PARAM_STATUS_PTR, status, 0), SQL_SUCCESS);
    ASSERT_EQ(s->bindParameter(1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, ids, 0, nullptr), SQL_SUCCESS);
    ASSERT_EQ(s->bindParameter(2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 15, 0, names, sizeof names[0], nameLengths),
              SQL_SUCCESS);
  }
  void TearDown() override {
    s.reset();
    superuser("drop table if exists set_t");
  }

  // As a client runs a text: through the export, so the records are this execution's alone.
  SQLRETURN run(const std::string& sql) {
    return SQLExecDirect(static_cast<Statement*>(s.get()), reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql.c_str())),
                         SQL_NTS);
  }
  std::string table() { return superuser("select id, name from set_t order by id"); }
  std::string states() {
    std::string out;
    for (SQLSMALLINT n = 1; const DiagnosticRecord* r = s->getDiagnosticHeader().getRecord(n); ++n)
      out += r->getSqlstate() + " ";
    return out;
  }
  // The row each record names (SQL_DIAG_ROW_NUMBER).
  std::string rows() {
    std::string out;
    for (SQLSMALLINT n = 1; const DiagnosticRecord* r = s->getDiagnosticHeader().getRecord(n); ++n)
      out += std::to_string(r->getRowNumber()) + " ";
    return out;
  }
  std::vector<int> statuses() { return std::vector<int>(status, status + kRows); }
  SQLLEN rowCount() {
    SQLLEN count = -2;
    EXPECT_EQ(s->rowCount(&count), SQL_SUCCESS);
    return count;
  }
};

constexpr int kOk = SQL_PARAM_SUCCESS;
constexpr int kError = SQL_PARAM_ERROR;
constexpr int kUnused = SQL_PARAM_UNUSED;

TEST_F(PostgresParameterSet, EveryRowRunsWithItsOwnValues) {
  ASSERT_EQ(run("insert into set_t values (?, ?)"), SQL_SUCCESS) << states();
  EXPECT_EQ(processed, kRows);
  EXPECT_EQ(statuses(), (std::vector<int>{kOk, kOk, kOk, kOk, kOk, kOk}));
  EXPECT_EQ(rowCount(), 6);
  EXPECT_EQ(table(), "1|it's 1\n2|it's 2\n3|it's 3\n4|it's 4\n5|it's 5\n6|it's 6\n");
  // Each row reports what it changed; the set reports the sum.
  ASSERT_EQ(run("update set_t set name = name || '!' where id <= ?"), SQL_SUCCESS) << states();
  EXPECT_EQ(rowCount(), 1 + 2 + 3 + 4 + 5 + 6);
}

// One failing row is found by its status and its record; the other rows take effect, with
// autocommit on and inside a transaction alike, as when the rows run one by one: a failed row undoes
// only itself, and the rows stand until the client ends the transaction.
TEST_F(PostgresParameterSet, AFailingRowIsFoundAndTheOthersTakeEffect) {
  superuser("insert into set_t values (4, 'there before')");
  ASSERT_EQ(run("insert into set_t values (?, ?)"), SQL_SUCCESS_WITH_INFO);
  EXPECT_EQ(processed, kRows);
  EXPECT_EQ(statuses(), (std::vector<int>{kOk, kOk, kOk, kError, kOk, kOk}));
  EXPECT_EQ(states(), "23505 ");
  EXPECT_EQ(rows(), "4 ");
  EXPECT_EQ(rowCount(), 5);
  EXPECT_EQ(table(), "1|it's 1\n2|it's 2\n3|it's 3\n4|there before\n5|it's 5\n6|it's 6\n");

  superuser("delete from set_t where id <> 4");
  ASSERT_EQ(conn->setAutocommit(SQL_AUTOCOMMIT_OFF), SQL_SUCCESS);
  ASSERT_EQ(run("insert into set_t values (?, ?)"), SQL_SUCCESS_WITH_INFO);
  EXPECT_EQ(statuses(), (std::vector<int>{kOk, kOk, kOk, kError, kOk, kOk}));
  EXPECT_EQ(states(), "23505 ");
  EXPECT_EQ(rows(), "4 ");
  ASSERT_TRUE(SQL_SUCCEEDED(conn->endTran(SQL_ROLLBACK)));
  EXPECT_EQ(table(), "4|there before\n");
  // Rows that all run commit with the transaction, as one by one.
  superuser("delete from set_t");
  ASSERT_EQ(run("insert into set_t values (?, ?)"), SQL_SUCCESS);
  EXPECT_EQ(table(), "");
  ASSERT_TRUE(SQL_SUCCEEDED(conn->endTran(SQL_COMMIT)));
  EXPECT_EQ(superuser("select count(*) from set_t"), "6\n");
  ASSERT_EQ(conn->setAutocommit(SQL_AUTOCOMMIT_ON), SQL_SUCCESS);
}

// A row whose value cannot become a literal, and an ignored row, never reach the server; the rows
// around them do.
TEST_F(PostgresParameterSet, RowsThatCannotRunOrAreIgnoredLeaveTheOthersAlone) {
  std::memcpy(names[1], "a\0b", 4);
  nameLengths[1] = 3;
  operations[4] = SQL_PARAM_IGNORE;
  ASSERT_EQ(s->setStmtAttr(SQL_ATTR_PARAM_OPERATION_PTR, operations, 0), SQL_SUCCESS);
  ASSERT_EQ(run("insert into set_t values (?, ?)"), SQL_SUCCESS_WITH_INFO);
  EXPECT_EQ(statuses(), (std::vector<int>{kOk, kError, kOk, kOk, kUnused, kOk}));
  EXPECT_EQ(states(), "22021 ");
  EXPECT_EQ(rows(), "2 ");
  EXPECT_EQ(table(), "1|it's 1\n3|it's 3\n4|it's 4\n6|it's 6\n");
}

// A query over the set gives every row's result, in row order, through SQLMoreResults; so does an
// INSERT ... RETURNING whose rows run one by one after one failed.
TEST_F(PostgresParameterSet, AQueryGivesEveryRowsResult) {
  struct Case {
    const char* text;
    std::vector<int> rows;  // the rows whose results come back
  };
  superuser("insert into set_t values (3, 'taken')");
  for (const Case& c : {Case{"select ? * 10, ?", {1, 2, 3, 4, 5, 6}},
                        Case{"insert into set_t values (?, ?) returning id * 10, name", {1, 2, 4, 5, 6}}}) {
    SCOPED_TRACE(c.text);
    (void)run(c.text);
    std::vector<int> seen;
    SQLRETURN more = SQL_SUCCESS;
    for (; more == SQL_SUCCESS; more = s->moreResults()) {
      ASSERT_EQ(s->fetch(), SQL_SUCCESS);
      SQLINTEGER value = 0;
      char name[16] = {};
      ASSERT_EQ(s->getData(1, SQL_C_SLONG, &value, 0, nullptr), SQL_SUCCESS);
      ASSERT_EQ(s->getData(2, SQL_C_CHAR, name, sizeof name, nullptr), SQL_SUCCESS);
      EXPECT_EQ(std::string(name), "it's " + std::to_string(value / 10));
      seen.push_back(value / 10);
      EXPECT_EQ(s->fetch(), SQL_NO_DATA);
    }
    EXPECT_EQ(more, SQL_NO_DATA);
    EXPECT_EQ(seen, c.rows);
  }
  EXPECT_EQ(statuses(), (std::vector<int>{kOk, kOk, kError, kOk, kOk, kOk}));
}

// The link lost while the rows run: every row says so, and none is run a second time.
TEST_F(PostgresParameterSet, ALostLinkRunsNothingTwice) {
  std::thread terminator([&] {
    server.awaitRunning("from pg_sleep(");
    superuser(
        "select pg_terminate_backend(pid) from pg_stat_activity where query like '%from pg_sleep(%' and pid <> "
        "pg_backend_pid()");
  });
  EXPECT_EQ(run("insert into set_t select ?, ? from pg_sleep(case when random() >= 0 then 30 end)"), SQL_ERROR);
  terminator.join();
  EXPECT_EQ(statuses(), (std::vector<int>{kError, kError, kError, kError, kError, kError}));
  EXPECT_EQ(states().substr(0, 5), "08S01");
  EXPECT_EQ(table(), "");
  // The next statement opens a new session.
  ASSERT_EQ(run("insert into set_t values (?, ?)"), SQL_SUCCESS) << states();
  EXPECT_EQ(superuser("select count(*) from set_t"), "6\n");
}

// SQLCancel from another thread, while the server runs the set, stops it: no row takes effect, and
// the statement goes on.
TEST_F(PostgresParameterSet, CancelStopsTheSet) {
  std::thread canceller([&] {
    server.awaitRunning("from pg_sleep(");
    EXPECT_EQ(s->cancel(), SQL_SUCCESS);
  });
  EXPECT_EQ(run("insert into set_t select ?, ? from pg_sleep(case when random() >= 0 then 30 end)"), SQL_ERROR);
  canceller.join();
  EXPECT_EQ(statuses(), (std::vector<int>{kError, kError, kError, kError, kError, kError}));
  EXPECT_EQ(states().substr(0, 5), "HY008");
  EXPECT_EQ(table(), "");
  ASSERT_EQ(run("insert into set_t values (?, ?)"), SQL_SUCCESS) << states();
}

}  // namespace
}  // namespace tarnwell
