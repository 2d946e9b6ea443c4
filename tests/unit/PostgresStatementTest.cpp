// PostgresStatement and PostgresRecordset against a throwaway server.
#include <libpq-events.h>
#include <stdlib.h>

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "framework/descriptors/Descriptor.h"
#include "framework/descriptors/DescriptorRecord.h"
#include "framework/descriptors/ParameterRendering.h"
#include "framework/diagnostics/DiagnosticHeader.h"
#include "framework/diagnostics/DiagnosticRecord.h"
#include "framework/handles/Environment.h"
#include "framework/results/MemoryRecordset.h"
#include "harness/PostgresLinkTest.h"
#include "postgres/PostgresConnection.h"
#include "postgres/PostgresRecordset.h"
#include "postgres/PostgresStatement.h"

namespace tarnwell {
namespace {

using test::PostgresServer;

class PostgresStatementTest : public test::PostgresLinkTest {
 protected:
  void SetUp() override { ASSERT_EQ(connect(), SQL_SUCCESS); }
  void terminateSession() {
    superuser("select pg_terminate_backend(" + std::to_string(PQbackendPID(conn->getPgConn())) + ")");
  }
  std::unique_ptr<PostgresStatement> statement() { return std::make_unique<PostgresStatement>(conn.get()); }
};

TEST_F(PostgresStatementTest, FailingQueryPostsServerState) {
  auto s = statement();
  EXPECT_EQ(s->executeCommand("select * from no_such_table"), SQL_ERROR);
  const DiagnosticRecord* r = s->getDiagnosticHeader().getRecord(1);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->getSqlstate(), "42P01");
  EXPECT_EQ(r->getNative(), 0);
  EXPECT_NE(r->getMessageText().find("no_such_table"), std::string::npos);
  EXPECT_EQ(s->executeCommand("selec 1"), SQL_ERROR);
  EXPECT_EQ(state(*s), "42601");
  // Inside a transaction the statement savepoint goes ahead of the text, on a line of its own: the
  // line the server names is still counted from the client's first.
  ASSERT_EQ(conn->setAutocommit(SQL_AUTOCOMMIT_OFF), SQL_SUCCESS);
  for (const char* text : {"selec 1", "select 1,\n  2 +"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(s->executeCommand(text), SQL_ERROR);
    r = s->getDiagnosticHeader().getRecord(1);
    ASSERT_NE(r, nullptr);
    const std::string line = std::string(text).find('\n') == std::string::npos ? "LINE 1: selec 1" : "LINE 2:   2 +";
    EXPECT_NE(r->getMessageText().find(line), std::string::npos) << r->getMessageText();
  }
  EXPECT_EQ(conn->endTran(SQL_ROLLBACK), SQL_SUCCESS);
  ASSERT_EQ(conn->setAutocommit(SQL_AUTOCOMMIT_ON), SQL_SUCCESS);
}

TEST_F(PostgresStatementTest, DescribesRealColumnsAndPublishesCells) {
  auto s = statement();
  ASSERT_EQ(
      s->executeCommand(
          "drop table if exists typed_t;"
          " create table typed_t(a int2, b int4, c int8, d numeric(12,2), e varchar(20), f text, g bool,"
          " h bool, i date, j time, k timestamp, l timestamptz, m float4, n float8, o bytea, p uuid, q json);"
          " insert into typed_t values (7, 8, 9, 12.5, 'vc', 'tx', true, false, '2024-02-29', '10:11:12',"
          " '2024-01-02 03:04:05.123456', '2024-01-02 03:04:05+00', 1.5, 2.25, '\\x00ff',"
          " 'a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11', '{\"k\":1}'), (null, null, null, null, null, null, null, null,"
          " null, null, null, null, null, null, null, null, null)"),
      SQL_SUCCESS);
  // A scrollable cursor keeps the whole result, so that the moves below can go back.
  ASSERT_EQ(s->setStmtAttr(SQL_ATTR_CURSOR_TYPE, reinterpret_cast<SQLPOINTER>(SQL_CURSOR_STATIC), 0), SQL_SUCCESS);
  ASSERT_EQ(s->executeCommand("select * from typed_t order by a nulls last"), SQL_SUCCESS);
  struct Expect {
    SQLSMALLINT type;
    SQLULEN length;
    SQLSMALLINT precision;
    std::string_view value;  // a default (null) view: not compared
  } expected[] = {
      {SQL_SMALLINT, 6, 6, "7"},
      {SQL_INTEGER, 11, 11, "8"},
      {SQL_BIGINT, 30, 30, "9"},
      {SQL_DECIMAL, 12, 12, "12.50"},
      {SQL_VARCHAR, 20, 0, "vc"},
      {SQL_LONGVARCHAR, 2147483647, 0, "tx"},
      {SQL_VARCHAR, 5, 0, "1"},
      {SQL_VARCHAR, 5, 0, "0"},
      {SQL_TYPE_DATE, 10, 0, "2024-02-29"},
      {SQL_TYPE_TIME, 8, 0, "10:11:12"},
      {SQL_TYPE_TIMESTAMP, 19, 0, "2024-01-02 03:04:05.123456"},
      {SQL_TYPE_TIMESTAMP, 19, 0, {}},  // rendered in the session's time zone
      {SQL_DOUBLE, 13, 13, "1.5"},
      {SQL_DOUBLE, 22, 22, "2.25"},
      {SQL_LONGVARBINARY, 2147483647, 0, std::string_view("\x00\xff", 2)},  // the bytes, not the server's text
      {SQL_VARCHAR, 2147483647, 0, "a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11"},
      {SQL_VARCHAR, 2147483647, 0, "{\"k\":1}"},
  };
  Descriptor* ird = s->getImpRowDesc();
  ASSERT_EQ(ird->getCount(), 17);
  auto* rs = dynamic_cast<PostgresRecordset*>(s->getResultSet());
  ASSERT_NE(rs, nullptr);
  ASSERT_EQ(rs->moveNext(), SQL_SUCCESS);
  ASSERT_EQ(rs->loadCurrentRow(0, SQL_RD_ON), SQL_SUCCESS);
  for (SQLSMALLINT c = 1; c <= 17; ++c) {
    SCOPED_TRACE(c);
    DescriptorRecord* r = ird->getRecord(c);
    ASSERT_NE(r, nullptr);
    const Expect& e = expected[c - 1];
    EXPECT_EQ(r->getConciseType(), e.type);
    EXPECT_EQ(r->getLength(), e.length);
    EXPECT_EQ(r->getPrecision(), e.precision);
    const char* value = static_cast<const char* const*>(r->getDataPtr())[0];
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(r->getIndicatorPtr()[0], 0);
    if (e.value.data() != nullptr) {
      EXPECT_EQ(r->getOctetLengthPtr()[0], static_cast<SQLLEN>(e.value.size()));
      EXPECT_EQ(std::string_view(value, static_cast<std::size_t>(r->getOctetLengthPtr()[0])), e.value);
    }
  }
  ASSERT_EQ(rs->moveNext(), SQL_SUCCESS);
  ASSERT_EQ(rs->loadCurrentRow(0, SQL_RD_ON), SQL_SUCCESS);
  for (SQLSMALLINT c = 1; c <= 17; ++c) {
    DescriptorRecord* r = ird->getRecord(c);
    EXPECT_EQ(static_cast<const char* const*>(r->getDataPtr())[0], nullptr) << c;
    EXPECT_EQ(r->getIndicatorPtr()[0], SQL_NULL_DATA) << c;
    EXPECT_EQ(r->getOctetLengthPtr()[0], 0) << c;
  }
  EXPECT_EQ(rs->moveNext(), SQL_NO_DATA);
  EXPECT_EQ(rs->getCurrentRow(), 2);
  EXPECT_EQ(rs->movePrior(), SQL_SUCCESS);
  EXPECT_EQ(rs->moveRelative(-5), SQL_NO_DATA);
  EXPECT_EQ(rs->getCurrentRow(), -1);
  // Absolute moves count from 1, as SQLFetchScroll does; the position stays 0-based.
  EXPECT_EQ(rs->moveAbsolute(2), SQL_SUCCESS);
  EXPECT_EQ(rs->getCurrentRow(), 1);
  EXPECT_EQ(rs->moveAbsolute(3), SQL_NO_DATA);
  EXPECT_EQ(rs->getCurrentRow(), 2);
  EXPECT_EQ(rs->moveAbsolute(0), SQL_NO_DATA);
  EXPECT_EQ(rs->getCurrentRow(), -1);
  EXPECT_EQ(rs->moveRelative(SQLLEN(1) << 62), SQL_NO_DATA);
  EXPECT_EQ(rs->moveRelative(SQLLEN(1) << 62), SQL_NO_DATA);  // no overflow past the end
  EXPECT_EQ(rs->getCurrentRow(), 2);
  EXPECT_EQ(rs->moveLast(), SQL_SUCCESS);
  EXPECT_EQ(rs->getCurrentRow(), 1);
  ASSERT_EQ(s->executeCommand("drop table typed_t"), SQL_SUCCESS);
}

// A prepared statement run again keeps the IRD's description when its result has the same shape;
// a result of another shape, or a failed run, replaces it.
TEST_F(PostgresStatementTest, ARunAgainKeepsTheDescriptionOfAResultOfTheSameShape) {
  auto s = statement();
  const auto* text = reinterpret_cast<const SQLCHAR*>("select ?::int4 as a, ?::text as b");
  ASSERT_EQ(s->prepare(text, SQL_NTS), SQL_SUCCESS);
  SQLINTEGER a = 1;
  char b[8] = "x";
  SQLLEN bLength = SQL_NTS;
  ASSERT_EQ(s->bindParameter(1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &a, 0, nullptr), SQL_SUCCESS);
  ASSERT_EQ(s->bindParameter(2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 7, 0, b, sizeof b, &bLength), SQL_SUCCESS);
  Descriptor* ird = s->getImpRowDesc();
  for (const char* value : {"x", "yz"}) {
    SCOPED_TRACE(value);
    std::snprintf(b, sizeof b, "%s", value);
    ++a;
    ASSERT_EQ(s->execute(), SQL_SUCCESS) << state(*s);
    ASSERT_EQ(s->fetch(), SQL_SUCCESS);
    SQLINTEGER gotA = 0;
    char gotB[8] = {};
    ASSERT_EQ(s->getData(1, SQL_C_SLONG, &gotA, 0, nullptr), SQL_SUCCESS);
    ASSERT_EQ(s->getData(2, SQL_C_CHAR, gotB, sizeof gotB, nullptr), SQL_SUCCESS);
    EXPECT_EQ(gotA, a);
    EXPECT_STREQ(gotB, value);
    EXPECT_EQ(ird->getCount(), 2);
    EXPECT_EQ(ird->getRecord(2)->getConciseType(), SQL_LONGVARCHAR);
    ASSERT_EQ(s->closeCursor(), SQL_SUCCESS);
  }
  const std::uint64_t kept = ird->getChangeCount();
  ASSERT_EQ(s->execute(), SQL_SUCCESS);
  EXPECT_EQ(ird->getChangeCount(), kept);

  ASSERT_EQ(s->executeCommand("select 1 as a, 2 as b"), SQL_SUCCESS);
  EXPECT_EQ(ird->getRecord(2)->getConciseType(), SQL_INTEGER);
  EXPECT_EQ(s->executeCommand("select * from no_such_table"), SQL_ERROR);
  EXPECT_EQ(ird->getCount(), 0);
}

TEST_F(PostgresStatementTest, ShowStatusSslIsAnsweredLocally) {
  for (const char* text : {"SHOW STATUS SSL", "show status ssl;"}) {
    auto s = statement();
    ASSERT_EQ(s->executeCommand(text), SQL_SUCCESS) << text;
    EXPECT_EQ(s->getResult(), nullptr);
    auto* memory = dynamic_cast<MemoryRecordset*>(s->getResultSet());
    ASSERT_NE(memory, nullptr);
    ASSERT_EQ(memory->getRowCount(), 1);
    EXPECT_EQ(s->getImpRowDesc()->getCount(), 2);
    EXPECT_EQ(s->getImpRowDesc()->getRecord(1)->getName(), "Variable");
    const auto& row = memory->getRows()[0];
    EXPECT_EQ(row[1].text, "SSL Encrypted");
    EXPECT_EQ(row[2].text, "YES");
  }
  auto s = statement();
  EXPECT_EQ(s->executeCommand("SHOW STATUS SS"), SQL_ERROR);  // goes to the server, which refuses it
}

TEST_F(PostgresStatementTest, RowCountOfChangedRowsAndAutocommitOff) {
  auto s = statement();
  ASSERT_EQ(s->executeCommand("drop table if exists txn_t; create table txn_t(x int)"), SQL_SUCCESS);
  ASSERT_EQ(s->executeCommand("insert into txn_t values (1),(2),(3)"), SQL_SUCCESS);
  SQLLEN count = 0;
  ASSERT_EQ(s->rowCount(&count), SQL_SUCCESS);
  EXPECT_EQ(count, 3);
  ASSERT_EQ(s->executeCommand("update txn_t set x = x + 1 where x > 1"), SQL_SUCCESS);
  ASSERT_EQ(s->rowCount(&count), SQL_SUCCESS);
  EXPECT_EQ(count, 2);

  ASSERT_EQ(conn->setAutocommit(SQL_AUTOCOMMIT_OFF), SQL_SUCCESS);
  ASSERT_EQ(s->executeCommand("delete from txn_t"), SQL_SUCCESS);
  EXPECT_EQ(superuser("select count(*) from txn_t"), "3\n");  // not yet visible outside
  ASSERT_TRUE(SQL_SUCCEEDED(conn->endTran(SQL_ROLLBACK)));
  EXPECT_EQ(superuser("select count(*) from txn_t"), "3\n");
  ASSERT_EQ(s->executeCommand("insert into txn_t values (9)"), SQL_SUCCESS);
  ASSERT_TRUE(SQL_SUCCEEDED(conn->endTran(SQL_COMMIT)));
  EXPECT_EQ(superuser("select count(*) from txn_t"), "4\n");
  // Switching autocommit back on commits what is open.
  ASSERT_EQ(s->executeCommand("insert into txn_t values (10)"), SQL_SUCCESS);
  ASSERT_EQ(conn->setAutocommit(SQL_AUTOCOMMIT_ON), SQL_SUCCESS);
  EXPECT_EQ(superuser("select count(*) from txn_t"), "5\n");
  ASSERT_EQ(s->executeCommand("drop table txn_t"), SQL_SUCCESS);
}

// After a statement failed inside a transaction where no savepoint of the driver's could undo it (a
// text that handles the transaction's savepoints itself) the server ends any COMMIT with a rollback
// and says so only in the command tag: every way of committing must report that nothing was
// committed, and the connection must go on as after any other transaction end. A failed statement
// on its own undoes only itself, and the commit keeps the rest.
TEST_F(PostgresStatementTest, ACommitTheServerTurnedIntoARollbackFails) {
  struct Case {
    const char* name;
    const char* text;  // nullptr: SQLEndTran
  };
  constexpr Case cases[] = {
      {"SQLEndTran", nullptr}, {"COMMIT", "COMMIT"}, {"commit work", "commit work"}, {"end", "  end"}};
  auto s = statement();
  ASSERT_EQ(s->executeCommand("drop table if exists lost_commit_t; create table lost_commit_t(x int)"), SQL_SUCCESS);
  ASSERT_EQ(conn->setAutocommit(SQL_AUTOCOMMIT_OFF), SQL_SUCCESS);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(s->executeCommand("insert into lost_commit_t values (1)"), SQL_SUCCESS);
    // A client's text that takes the driver's savepoint away and then fails leaves nothing to go
    // back to: the transaction can only end, and its commit is a rollback.
    EXPECT_EQ(s->executeCommand("release savepoint vantrelo_statement; select 1/0"), SQL_ERROR);
    if (c.text == nullptr) {
      EXPECT_EQ(conn->endTran(SQL_COMMIT), SQL_ERROR);
      const DiagnosticRecord* r = conn->getDiagnosticHeader().getRecord(1);
      ASSERT_NE(r, nullptr);
      EXPECT_EQ(r->getSqlstate(), "25S03");
    } else {
      EXPECT_EQ(s->executeCommand(c.text), SQL_ERROR);
      EXPECT_EQ(state(*s), "25S03");
    }
    EXPECT_EQ(superuser("select count(*) from lost_commit_t"), "0\n");
    // The next transaction starts afresh and commits.
    ASSERT_EQ(s->executeCommand("insert into lost_commit_t values (2)"), SQL_SUCCESS);
    ASSERT_EQ(conn->endTran(SQL_COMMIT), SQL_SUCCESS);
    EXPECT_EQ(superuser("select count(*) from lost_commit_t"), "1\n");
    ASSERT_EQ(s->executeCommand("delete from lost_commit_t"), SQL_SUCCESS);
    ASSERT_EQ(conn->endTran(SQL_COMMIT), SQL_SUCCESS);
  }
  // A statement that fails on its own undoes only itself, a client's savepoint statement too.
  ASSERT_EQ(s->executeCommand("insert into lost_commit_t values (4)"), SQL_SUCCESS);
  EXPECT_EQ(s->executeCommand("select 1/0"), SQL_ERROR);
  EXPECT_EQ(s->executeCommand("release savepoint no_such_savepoint"), SQL_ERROR);
  EXPECT_EQ(s->executeCommand("rollback to savepoint no_such_savepoint"), SQL_ERROR);
  ASSERT_EQ(conn->endTran(SQL_COMMIT), SQL_SUCCESS);
  EXPECT_EQ(superuser("select count(*) from lost_commit_t"), "1\n");
  ASSERT_EQ(s->executeCommand("delete from lost_commit_t"), SQL_SUCCESS);
  ASSERT_EQ(conn->endTran(SQL_COMMIT), SQL_SUCCESS);
  // A rollback after a failure is what the client asked for: no error.
  ASSERT_EQ(s->executeCommand("insert into lost_commit_t values (3)"), SQL_SUCCESS);
  EXPECT_EQ(s->executeCommand("select 1/0"), SQL_ERROR);
  EXPECT_EQ(conn->endTran(SQL_ROLLBACK), SQL_SUCCESS);
  ASSERT_EQ(conn->setAutocommit(SQL_AUTOCOMMIT_ON), SQL_SUCCESS);
  ASSERT_EQ(s->executeCommand("drop table lost_commit_t"), SQL_SUCCESS);
}

TEST_F(PostgresStatementTest, RetryAfterDropOnlyOutsideTransactions) {
  auto s = statement();
  auto terminate = [&] {
    superuser("select pg_terminate_backend(" + std::to_string(PQbackendPID(conn->getPgConn())) + ")");
  };
  // The session ended while idle is found before the statement leaves, or, when the link answered a
  // moment before and is not looked at, by the server's last words in place of the answer: either
  // way the statement runs once, on a new session.
  for (const int64_t trustAnswerUSec : {int64_t{0}, int64_t{3'600'000'000}}) {
    SCOPED_TRACE(trustAnswerUSec);
    conn->session().setTrustAnswerUSec(trustAnswerUSec);
    ASSERT_EQ(s->executeCommand("select 40"), SQL_SUCCESS);
    terminate();
    ASSERT_EQ(s->executeCommand("select 41 + 1"), SQL_SUCCESS);
    EXPECT_STREQ(PQgetvalue(s->getResult(), 0, 0), "42");
  }
  conn->session().setTrustAnswerUSec(PostgresSession::kTrustAnswerUSec);

  ASSERT_EQ(conn->setAutocommit(SQL_AUTOCOMMIT_OFF), SQL_SUCCESS);
  ASSERT_EQ(s->executeCommand("select 1"), SQL_SUCCESS);  // opens the transaction
  terminate();
  EXPECT_EQ(s->executeCommand("select 2"), SQL_ERROR);  // the transaction is lost: no silent repeat
  EXPECT_FALSE(state(*s).empty());
}

// A COMMIT or ROLLBACK sent on a link that died unseen may or may not have happened: repeating it on a
// new session would report a success that says nothing. One that finds the link dead before it goes,
// with no transaction open, goes to a new session, which has nothing to end.
TEST_F(PostgresStatementTest, TransactionEndsAreNotRepeatedAfterADrop) {
  for (const char* text : {"COMMIT", "rollback", "  end"}) {
    SCOPED_TRACE(text);
    ASSERT_EQ(connect(), SQL_SUCCESS);
    auto s = statement();
    conn->session().setTrustAnswerUSec(3'600'000'000);
    ASSERT_EQ(s->executeCommand("select 1"), SQL_SUCCESS);
    terminateSession();
    EXPECT_EQ(s->executeCommand(text), SQL_ERROR);
    EXPECT_EQ(state(*s), "08S01");
    EXPECT_EQ(conn->getConnectionDead(), static_cast<SQLUINTEGER>(SQL_CD_TRUE));  // no reconnect was made
    conn->session().setTrustAnswerUSec(PostgresSession::kTrustAnswerUSec);
    s.reset();
    ASSERT_EQ(connect(), SQL_SUCCESS);
    s = statement();
    terminateSession();
    EXPECT_EQ(s->executeCommand(text), SQL_SUCCESS_WITH_INFO);
    EXPECT_EQ(state(*s), "25P01");  // no transaction in progress
    EXPECT_EQ(conn->getConnectionDead(), static_cast<SQLUINTEGER>(SQL_CD_FALSE));
  }
}

// The new session after a drop is set up as the first was: UTF-8 whatever libpq would pick on its
// own, and the initial SQL run again.
TEST_F(PostgresStatementTest, ReconnectRestoresEncodingAndInitialSql) {
  // libpq reads its default client encoding from the environment and keeps it for the reconnect.
  ::setenv("PGCLIENTENCODING", "LATIN1", 1);
  const SQLRETURN connected = connect("InitSql=set application_name = 'after_reset';");
  ::unsetenv("PGCLIENTENCODING");
  ASSERT_EQ(connected, SQL_SUCCESS);
  auto s = statement();
  const char* probe = "select current_setting('client_encoding'), current_setting('application_name')";
  ASSERT_EQ(s->executeCommand(probe), SQL_SUCCESS);
  EXPECT_STREQ(PQgetvalue(s->getResult(), 0, 0), "UTF8");
  const int pid = PQbackendPID(conn->getPgConn());
  terminateSession();
  ASSERT_EQ(s->executeCommand(probe), SQL_SUCCESS);
  EXPECT_NE(PQbackendPID(conn->getPgConn()), pid);
  EXPECT_STREQ(PQgetvalue(s->getResult(), 0, 0), "UTF8");
  EXPECT_STREQ(PQgetvalue(s->getResult(), 0, 1), "after_reset");
}

// The session's encoding is UTF8 from its start, whatever libpq would pick from the environment: the
// server's own resets return to it. One set where the driver could not see it (a function calling
// set_config) is set back before the next text, which is refused once with the reason.
TEST_F(PostgresStatementTest, TheSessionReturnsToUtf8) {
  ::setenv("PGCLIENTENCODING", "LATIN1", 1);
  const SQLRETURN connected = connect();
  ::unsetenv("PGCLIENTENCODING");
  ASSERT_EQ(connected, SQL_SUCCESS);
  auto s = statement();
  const char* probe = "select current_setting('client_encoding')";
  for (const char* reset : {"RESET ALL", "DISCARD ALL", "SET client_encoding TO DEFAULT", "RESET client_encoding"}) {
    SCOPED_TRACE(reset);
    ASSERT_EQ(s->executeCommand(reset), SQL_SUCCESS);
    ASSERT_EQ(s->executeCommand(probe), SQL_SUCCESS);
    EXPECT_STREQ(PQgetvalue(s->getResult(), 0, 0), "UTF8");
  }
  superuser(
      "CREATE OR REPLACE FUNCTION to_sjis() RETURNS text LANGUAGE sql AS "
      "$$SELECT set_config('client_encoding', 'SJIS', false)$$");
  ASSERT_EQ(s->executeCommand("select to_sjis()"), SQL_SUCCESS);
  EXPECT_EQ(s->executeCommand(probe), SQL_ERROR);
  EXPECT_EQ(state(*s), "HY000");
  const DiagnosticRecord* r = s->getDiagnosticHeader().getRecord(1);
  ASSERT_NE(r, nullptr);
  EXPECT_NE(r->getMessageText().find("SJIS"), std::string::npos) << r->getMessageText();
  ASSERT_EQ(s->executeCommand(probe), SQL_SUCCESS);
  EXPECT_STREQ(PQgetvalue(s->getResult(), 0, 0), "UTF8");
  // Inside the client's transaction as well; its rollback leaves the session as it was before.
  ASSERT_EQ(conn->setAutocommit(SQL_AUTOCOMMIT_OFF), SQL_SUCCESS);
  ASSERT_EQ(s->executeCommand("select to_sjis()"), SQL_SUCCESS);
  EXPECT_EQ(s->executeCommand("select 1/0"), SQL_ERROR);
  EXPECT_EQ(state(*s), "HY000");
  ASSERT_EQ(s->executeCommand(probe), SQL_SUCCESS);
  EXPECT_STREQ(PQgetvalue(s->getResult(), 0, 0), "UTF8");
  ASSERT_EQ(conn->endTran(SQL_ROLLBACK), SQL_SUCCESS);
  ASSERT_EQ(s->executeCommand(probe), SQL_SUCCESS);
  EXPECT_STREQ(PQgetvalue(s->getResult(), 0, 0), "UTF8");
  ASSERT_EQ(conn->endTran(SQL_ROLLBACK), SQL_SUCCESS);
}

// Counts the results of a connection that are still alive, through libpq's event hooks.
int countLiveResults(PGEventId event, void*, void* passThrough) {
  int& live = *static_cast<int*>(passThrough);
  if (event == PGEVT_RESULTCREATE || event == PGEVT_RESULTCOPY) ++live;
  if (event == PGEVT_RESULTDESTROY) --live;
  return 1;
}

TEST_F(PostgresStatementTest, EachResultReleasesThePreviousOne) {
  int live = 0;
  ASSERT_EQ(PQregisterEventProc(conn->getPgConn(), countLiveResults, "live results", &live), 1);
  {
    auto s = statement();
    for (int k = 0; k < 5; ++k) {
      ASSERT_EQ(s->executeCommand("select 1"), SQL_SUCCESS);
      EXPECT_EQ(live, 1) << k;
    }
    ASSERT_EQ(s->executeCommand("create temporary table released_t(x int)"), SQL_SUCCESS);
    EXPECT_EQ(live, 1);
    EXPECT_EQ(s->executeCommand("select * from no_such_table"), SQL_ERROR);
    EXPECT_LE(live, 1);
    ASSERT_EQ(s->executeCommand("SHOW STATUS SSL"), SQL_SUCCESS);  // answered without the server
    EXPECT_EQ(live, 0);
    ASSERT_EQ(s->executeCommand("select 2"), SQL_SUCCESS);
    EXPECT_EQ(live, 1);
    ASSERT_EQ(s->closeCursor(), SQL_SUCCESS);
    EXPECT_EQ(live, 0);
    ASSERT_EQ(s->executeCommand("select 3"), SQL_SUCCESS);
  }
  EXPECT_EQ(live, 0);
}

TEST_F(PostgresStatementTest, LiteralsAndParameterBindType) {
  auto s = statement();
  const std::string tricky = "O'Brien \\' or 1=1 --";
  auto literalOf = [&](ParameterKind kind, std::string text) {
    RenderedParameter value;
    value.outcome = RenderedParameter::Outcome::Value;
    value.kind = kind;
    value.text = std::move(text);
    std::string literal;
    EXPECT_EQ(s->appendLiteral(value, literal), SQL_SUCCESS);
    return literal;
  };
  // Every session reads the same values back, whether or not it reads backslash escapes in plain
  // literals.
  for (const char* setting : {"on", "off"}) {
    SCOPED_TRACE(setting);
    ASSERT_TRUE(
        SQL_SUCCEEDED(s->executeCommand((std::string("set standard_conforming_strings = ") + setting).c_str())));
    const std::string text = literalOf(ParameterKind::Text, tricky);
    ASSERT_TRUE(SQL_SUCCEEDED(s->executeCommand(("select " + text).c_str()))) << text;
    EXPECT_EQ(std::string(PQgetvalue(s->getResult(), 0, 0)), tricky);
    const std::string bytes = literalOf(ParameterKind::Binary, std::string("\0\xff'", 3));
    ASSERT_TRUE(SQL_SUCCEEDED(s->executeCommand(("select encode(" + bytes + ", 'hex')").c_str()))) << bytes;
    EXPECT_STREQ(PQgetvalue(s->getResult(), 0, 0), "00ff27");
  }

  // Both bindings are read row by row: row-wise (a row size) is taken like column-wise.
  EXPECT_EQ(s->setStmtAttr(SQL_ATTR_PARAM_BIND_TYPE, reinterpret_cast<SQLPOINTER>(32), 0), SQL_SUCCESS);
  EXPECT_EQ(s->getParamBindType(), 32);
  EXPECT_EQ(s->setStmtAttr(SQL_ATTR_PARAM_BIND_TYPE, reinterpret_cast<SQLPOINTER>(0), 0), SQL_SUCCESS);
}

TEST_F(PostgresStatementTest, NotConnectedIs08S01) {
  auto s = statement();
  ASSERT_EQ(conn->disconnect(), SQL_SUCCESS);
  EXPECT_EQ(s->executeCommand("select 1"), SQL_ERROR);
  EXPECT_EQ(state(*s), "08S01");
}

}  // namespace
}  // namespace tarnwell
