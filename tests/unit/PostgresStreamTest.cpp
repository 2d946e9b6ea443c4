// Rows that come off the link as the client fetches them: which executions read row by row, other
// work on the same connection in the middle of a result, closing and cancelling part way, and a
// result that fails or loses its link after its first rows.
#include <libpq-fe.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "framework/diagnostics/DiagnosticHeader.h"
#include "framework/diagnostics/DiagnosticRecord.h"
#include "framework/handles/Environment.h"
#include "harness/PostgresLinkTest.h"
#include "postgres/PostgresConnection.h"
#include "postgres/PostgresResultStream.h"
#include "postgres/PostgresStatement.h"
#include "postgres/PostgresTextShape.h"

namespace tarnwell {
namespace {

using test::PostgresServer;

TEST(LoneReadingQuery, TellsAQueryThatOnlyReadsFromEverythingElse) {
  const struct {
    const char* text;
    bool reading;
  } cases[] = {
      {"select 1", true},
      {"  SELECT * FROM t WHERE note = 'a;b'", true},
      {"/* hint */ select 1;", true},
      {"select 1;  ; -- done", true},
      {"-- first\nVALUES (1), (2)", true},
      {"table t", true},
      {"show search_path", true},
      {"with x as (select 1) select * from x", true},
      {"with x as (select 'delete' as word) select * from x", true},
      {"with d as (delete from t returning *) select * from d", false},
      {"WITH u AS (UPDATE t SET a = 1 RETURNING a) SELECT a FROM u", false},
      {"select 1; select 2", false},
      {"select 1; delete from t", false},
      {"insert into t select 1 returning *", false},
      {"update t set a = 1 returning a", false},
      {"explain analyze select 1", false},
      {"selectx 1", false},
      {"", false},
      {"-- nothing but a comment", false},
      {"(select 1)", false},
  };
  for (const auto& c : cases) EXPECT_EQ(isLoneReadingQuery(c.text), c.reading) << c.text;
}

class PostgresStream : public test::PostgresLinkTest {
 protected:
  void SetUp() override {
    ASSERT_EQ(env->setOdbcVersion(SQL_OV_ODBC3), SQL_SUCCESS);
    ASSERT_EQ(connect(), SQL_SUCCESS);
  }

  std::unique_ptr<PostgresStatement> statement() { return std::make_unique<PostgresStatement>(conn.get()); }
  static SQLRETURN exec(Statement& s, const std::string& sql) {
    return s.execDirect(reinterpret_cast<const SQLCHAR*>(sql.c_str()), SQL_NTS);
  }
  std::unique_ptr<PostgresStatement> run(const std::string& sql) {
    auto s = statement();
    EXPECT_EQ(exec(*s, sql), SQL_SUCCESS) << sql << " " << state(*s);
    return s;
  }
  static bool streams(PostgresStatement& s) {
    return s.getResult() != nullptr && PQresultStatus(s.getResult()) == PGRES_SINGLE_TUPLE;
  }
  // The next row's first column as a number; -1 after the last row, -2 on a failure.
  static long long next(Statement& s) {
    const SQLRETURN rc = s.fetch();
    if (rc == SQL_NO_DATA) return -1;
    if (!SQL_SUCCEEDED(rc)) return -2;
    SQLBIGINT value = 0;
    SQLLEN indicator = 0;
    if (!SQL_SUCCEEDED(s.getData(1, SQL_C_SBIGINT, &value, 0, &indicator))) return -2;
    return value;
  }
  // Reads the rest of the rows; each must be one more than the one before.
  static long long readOn(Statement& s, long long last) {
    for (long long value = next(s); value >= 0; value = next(s)) {
      EXPECT_EQ(value, last + 1);
      if (value != last + 1) return -2;
      last = value;
    }
    return last;
  }
};

// A query that only reads, on the default cursor, comes row by row; scrollable, updatable and
// bookmarked cursors, and texts that change data or hold several statements, keep the whole result.
// Either way every row arrives.
TEST_F(PostgresStream, OnlyQueriesOnAForwardOnlyReadOnlyCursorComeRowByRow) {
  superuser(
      "drop table if exists stream_t; create table stream_t(g int); insert into stream_t "
      "select generate_series(1, 2000); alter table stream_t owner to " +
      server.user());
  const struct {
    const char* label;
    SQLINTEGER attribute;
    SQLULEN value;
    const char* text;
    bool byRow;
  } cases[] = {
      {"default cursor", 0, 0, "select g from stream_t order by g", true},
      {"values", 0, 0, "values (1), (2), (3)", true},
      {"static cursor", SQL_ATTR_CURSOR_TYPE, SQL_CURSOR_STATIC, "select g from stream_t order by g", false},
      {"scrollable", SQL_ATTR_CURSOR_SCROLLABLE, SQL_SCROLLABLE, "select g from stream_t order by g", false},
      {"bookmarks", SQL_ATTR_USE_BOOKMARKS, SQL_UB_VARIABLE, "select g from stream_t order by g", false},
      {"returning", 0, 0, "update stream_t set g = g where g <= 2000 returning g", false},
      {"two statements", 0, 0, "select g from stream_t order by g; select 1", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    auto s = statement();
    if (c.attribute != 0) {
      ASSERT_TRUE(SQL_SUCCEEDED(s->setStmtAttr(c.attribute, reinterpret_cast<SQLPOINTER>(c.value), 0)));
    }
    ASSERT_EQ(exec(*s, c.text), SQL_SUCCESS) << state(*s);
    EXPECT_EQ(streams(*s), c.byRow);
    const long long rows = std::string(c.label) == "values" ? 3 : 2000;
    if (std::string(c.label) == "returning") {
      // Updated rows come in no particular order.
      long long count = 0;
      while (next(*s) > 0) ++count;
      EXPECT_EQ(count, rows);
    } else {
      EXPECT_EQ(readOn(*s, 0), rows);
    }
  }
  superuser("drop table stream_t");
}

// Statements take turns on one connection in the middle of each other's results: whoever needs the
// link has the others' rows read into their own memory first, and every statement gives all its
// rows, in order, whatever came between.
TEST_F(PostgresStream, InterleavedStatementsEachGiveAllTheirRows) {
  auto a = run("select g from generate_series(1, 20000) as g");
  auto b = run("select g from generate_series(1, 7000) as g");
  ASSERT_TRUE(streams(*a));
  ASSERT_TRUE(streams(*b));  // a's rows went into a's memory when b ran
  EXPECT_EQ(readOn(*a, 0), 20000);
  EXPECT_EQ(next(*b), 1);

  auto c = run("select g from generate_series(1, 3000) as g");
  EXPECT_EQ(next(*c), 1);
  EXPECT_EQ(next(*c), 2);
  // The connection's own work takes the link as well.
  ASSERT_TRUE(SQL_SUCCEEDED(conn->endTran(SQL_COMMIT)));
  auto d = run("select count(*) from generate_series(1, 42)");
  EXPECT_EQ(next(*d), 42);
  EXPECT_EQ(readOn(*b, 1), 7000);
  EXPECT_EQ(readOn(*c, 2), 3000);

  // The same statement run again drops what is left of its earlier result.
  EXPECT_EQ(next(*a), -1);
  ASSERT_EQ(exec(*a, "select g from generate_series(1, 5000) as g"), SQL_SUCCESS);
  EXPECT_EQ(next(*a), 1);
  ASSERT_EQ(exec(*a, "select g + 100 from generate_series(1, 5) as g"), SQL_SUCCESS);
  EXPECT_EQ(readOn(*a, 100), 105);
}

// Giving a result up part way, by closing, by running something else on the statement or by
// SQLCancel, leaves the connection at work. Inside a transaction the transaction stays whole: what
// it did before commits.
TEST_F(PostgresStream, ClosingOrCancellingPartWayLeavesTheConnectionUsable) {
  superuser("drop table if exists stop_t; create table stop_t(x int); alter table stop_t owner to " + server.user());
  enum class Stop { FreeStmtClose, CloseCursor, Cancel, Drop };
  const struct {
    const char* label;
    Stop stop;
  } stops[] = {{"SQLFreeStmt(SQL_CLOSE)", Stop::FreeStmtClose},
               {"SQLCloseCursor", Stop::CloseCursor},
               {"SQLCancel", Stop::Cancel},
               {"SQLFreeHandle", Stop::Drop}};
  int inserted = 0;
  for (const SQLUINTEGER autocommit : {SQL_AUTOCOMMIT_ON, SQL_AUTOCOMMIT_OFF}) {
    ASSERT_EQ(conn->setAutocommit(autocommit), SQL_SUCCESS);
    for (const auto& c : stops) {
      SCOPED_TRACE(std::string(c.label) + (autocommit == SQL_AUTOCOMMIT_ON ? " autocommit" : " in a transaction"));
      auto work = run("insert into stop_t values (" + std::to_string(++inserted) + ")");
      auto s = run("select g from generate_series(1, 1000000) as g");
      ASSERT_TRUE(streams(*s));
      EXPECT_EQ(next(*s), 1);
      EXPECT_EQ(next(*s), 2);
      switch (c.stop) {
        case Stop::FreeStmtClose:
          ASSERT_EQ(s->freeStmt(SQL_CLOSE), SQL_SUCCESS);
          EXPECT_EQ(s->fetch(), SQL_ERROR);
          EXPECT_EQ(state(*s), "24000");
          break;
        case Stop::CloseCursor: ASSERT_EQ(s->closeCursor(), SQL_SUCCESS); break;
        case Stop::Cancel:
          ASSERT_EQ(s->cancel(), SQL_SUCCESS);
          EXPECT_EQ(next(*s), -2);
          EXPECT_EQ(state(*s), "HY008");
          break;
        case Stop::Drop: s.reset(); break;
      }
      auto after = run("select count(*) from stop_t");
      EXPECT_EQ(next(*after), inserted);
      if (s) {
        ASSERT_EQ(exec(*s, "select g from generate_series(1, 3) as g"), SQL_SUCCESS);
        EXPECT_EQ(readOn(*s, 0), 3);
      }
      ASSERT_TRUE(SQL_SUCCEEDED(conn->endTran(SQL_COMMIT)));
      EXPECT_EQ(superuser("select count(*) from stop_t"), std::to_string(inserted) + "\n");
    }
  }
  ASSERT_EQ(conn->setAutocommit(SQL_AUTOCOMMIT_ON), SQL_SUCCESS);
  superuser("drop table stop_t");
}

// Rows of `count` that come at once but for the last, which the server holds back for a minute. The
// server sends what fills its buffer: wide rows make every row but the last two reach the client.
std::string slowLastRow(int count) {
  return "select g, repeat('x', 20000) from generate_series(1, " + std::to_string(count) + ") as g where g < " +
         std::to_string(count) + " or pg_sleep(60) is not null";
}

// SQLCancel from another thread ends a fetch that waits for the server's next row; the statement
// and the connection then go on.
TEST_F(PostgresStream, CancelFromAnotherThreadEndsAFetchThatWaits) {
  auto s = run(slowLastRow(4));
  ASSERT_TRUE(streams(*s));
  EXPECT_EQ(next(*s), 1);
  EXPECT_EQ(next(*s), 2);
  // SQLCancel asks the connection to end the statement's running request, which the fetch starts
  // when it begins to wait; asked before that, there is nothing to end, and SQLCancel cannot tell.
  // The request is asked for until it meets the wait.
  std::thread canceller([&] {
    while (!conn->interrupt(s.get())) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  });
  EXPECT_EQ(next(*s), -2);
  canceller.join();
  EXPECT_EQ(state(*s), "HY008");
  ASSERT_EQ(exec(*s, "select 7"), SQL_SUCCESS);
  EXPECT_EQ(next(*s), 7);
}

// The query timeout bounds each wait for a row, not the reading of the whole result: a client that
// takes its time between fetches is not cut off.
TEST_F(PostgresStream, TheQueryTimeoutBoundsEachWaitForARow) {
  auto s = statement();
  ASSERT_EQ(s->setStmtAttr(SQL_ATTR_QUERY_TIMEOUT, reinterpret_cast<SQLPOINTER>(1), 0), SQL_SUCCESS);
  ASSERT_EQ(exec(*s, slowLastRow(6)), SQL_SUCCESS);
  EXPECT_EQ(next(*s), 1);
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  EXPECT_EQ(readOn(*s, 1), 4);
  EXPECT_EQ(state(*s), "HYT00");
  ASSERT_EQ(exec(*s, "select 8"), SQL_SUCCESS);
  EXPECT_EQ(next(*s), 8);
}

// A query that fails after its first rows: the rows before the failure arrive, the fetch that
// reaches it reports the server's SQLSTATE, in a single-row fetch and in a bound rowset alike.
TEST_F(PostgresStream, AFailureAmongTheRowsReachesTheFetchThatMeetsIt) {
  const char* text = "select 10 / (1500 - g) from generate_series(1, 3000) as g";
  auto s = run(text);
  ASSERT_TRUE(streams(*s));
  long long rows = 0;
  SQLRETURN rc;
  while ((rc = s->fetch()) == SQL_SUCCESS) ++rows;
  EXPECT_EQ(rc, SQL_ERROR);
  EXPECT_EQ(state(*s), "22012");
  EXPECT_EQ(rows, 1499);
  EXPECT_EQ(s->fetch(), SQL_NO_DATA);

  ASSERT_EQ(exec(*s, text), SQL_SUCCESS);
  SQLINTEGER values[1000] = {};
  SQLLEN indicators[1000] = {};
  SQLUSMALLINT statuses[1000] = {};
  SQLULEN fetched = 0;
  ASSERT_EQ(s->setStmtAttr(SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(1000), 0), SQL_SUCCESS);
  ASSERT_EQ(s->setStmtAttr(SQL_ATTR_ROW_STATUS_PTR, statuses, 0), SQL_SUCCESS);
  ASSERT_EQ(s->setStmtAttr(SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0), SQL_SUCCESS);
  ASSERT_EQ(s->bindCol(1, SQL_C_SLONG, values, sizeof values[0], indicators), SQL_SUCCESS);
  ASSERT_EQ(s->fetch(), SQL_SUCCESS);
  EXPECT_EQ(fetched, 1000u);
  EXPECT_EQ(s->fetch(), SQL_SUCCESS_WITH_INFO);
  EXPECT_EQ(fetched, 500u);  // rows 1001 to 1499 and the failed one
  EXPECT_EQ(statuses[498], SQL_ROW_SUCCESS);
  EXPECT_EQ(statuses[499], SQL_ROW_ERROR);
  EXPECT_EQ(statuses[500], SQL_ROW_NOROW);
  bool serverState = false;
  for (SQLSMALLINT n = 1; const DiagnosticRecord* r = s->getDiagnosticHeader().getRecord(n); ++n)
    serverState = serverState || r->getSqlstate() == "22012";
  EXPECT_TRUE(serverState);
  EXPECT_EQ(s->fetch(), SQL_NO_DATA);
}

// The link lost while rows are read: the fetch that finds it says so. Outside a transaction the
// next statement opens a new session; inside one, the transaction is reported lost until the
// client ends it.
TEST_F(PostgresStream, ALostLinkAmongTheRowsIsReported) {
  for (const SQLUINTEGER autocommit : {SQL_AUTOCOMMIT_ON, SQL_AUTOCOMMIT_OFF}) {
    SCOPED_TRACE(autocommit == SQL_AUTOCOMMIT_ON ? "autocommit" : "in a transaction");
    ASSERT_EQ(conn->setAutocommit(autocommit), SQL_SUCCESS);
    auto s = run("select g from generate_series(1, 20000000) as g");
    ASSERT_TRUE(streams(*s));
    EXPECT_EQ(next(*s), 1);
    superuser("select pg_terminate_backend(" + std::to_string(PQbackendPID(conn->getPgConn())) + ")");
    // The rows already on their way come first.
    long long value = 1;
    SQLRETURN rc;
    while ((rc = s->fetch()) == SQL_SUCCESS) ++value;
    EXPECT_EQ(rc, SQL_ERROR);
    EXPECT_EQ(state(*s), "08S01");
    auto after = statement();
    if (autocommit == SQL_AUTOCOMMIT_ON) {
      ASSERT_EQ(exec(*after, "select 5"), SQL_SUCCESS);
      EXPECT_EQ(next(*after), 5);
    } else {
      EXPECT_EQ(exec(*after, "select 5"), SQL_ERROR);
      EXPECT_EQ(state(*after), "08S01");
      EXPECT_TRUE(SQL_SUCCEEDED(conn->endTran(SQL_ROLLBACK)));
      ASSERT_EQ(exec(*after, "select 6"), SQL_SUCCESS);
      EXPECT_EQ(next(*after), 6);
      ASSERT_TRUE(SQL_SUCCEEDED(conn->endTran(SQL_COMMIT)));
    }
  }
  ASSERT_EQ(conn->setAutocommit(SQL_AUTOCOMMIT_ON), SQL_SUCCESS);
}

}  // namespace
}  // namespace tarnwell
