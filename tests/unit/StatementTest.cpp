// Statement states, execution, closing, cursor names and statement diagnostics.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "framework/descriptors/Descriptor.h"
#include "framework/results/Recordset.h"
#include "harness/StatementTestSupport.h"

namespace tarnwell::test {
namespace {

// gtest builds a new StatementFixture for every test, so each test below starts with its own
// statement, connection and environment and nothing carries over between tests.
class StatementTest : public ::testing::Test, public StatementFixture {};

TEST_F(StatementTest, NewStatementHasNoColumnsNoRowCountAndStateZero) {
  // Both outputs start at 99 so the asserts prove the calls wrote them: a new statement reports 0
  // columns and a row count of -1, meaning no count is known.
  SQLSMALLINT columns = 99;
  SQLLEN rows = 99;
  EXPECT_EQ(statement->numResultCols(&columns), SQL_SUCCESS);
  EXPECT_EQ(statement->rowCount(&rows), SQL_SUCCESS);
  EXPECT_EQ(columns, 0);
  EXPECT_EQ(rows, -1);
  EXPECT_EQ(statement->getState(), kStateAllocated);
  EXPECT_EQ(statement->getResultSet(), nullptr);
  // Null output pointers are accepted and still return SQL_SUCCESS, so a caller may ask for the
  // return code alone.
  EXPECT_EQ(statement->numResultCols(nullptr), SQL_SUCCESS);
  EXPECT_EQ(statement->rowCount(nullptr), SQL_SUCCESS);
}

TEST_F(StatementTest, PrepareCountsMarkersOutsideQuotesAndEntersStateOne) {
  // The third ? sits inside a quoted literal and is not counted, so numParams reports 2; prepare
  // only reads the text and runs nothing, which is why executed stays empty.
  ASSERT_EQ(statement->prepare(sql("select * from t where a = ? and b = ? and c = '?'"), SQL_NTS), SQL_SUCCESS);
  EXPECT_EQ(statement->getState(), kStatePrepared);
  SQLSMALLINT params = 0;
  EXPECT_EQ(statement->numParams(&params), SQL_SUCCESS);
  EXPECT_EQ(params, 2);
  EXPECT_TRUE(statement->executed.empty());
}

TEST_F(StatementTest, PrepareHonoursAnExplicitLength) {
  // A length of 8 cuts the text to its first eight characters, "select ?", so the second marker
  // and the trailing word are never seen and the descriptor counts one parameter.
  ASSERT_EQ(statement->prepare(sql("select ? , ? garbage"), 8), SQL_SUCCESS);
  EXPECT_EQ(statement->getPreparedText(), "select ?");
  EXPECT_EQ(statement->getImpParamDesc()->getCount(), 1);
}

TEST_F(StatementTest, PrepareRefusesMoreMarkersThanADescriptorCanCount) {
  // 40000 markers cannot be reported through numParams' SQLSMALLINT count, whose largest value is
  // 32767; prepare fails with HY000 and the statement stays in the allocated state instead of
  // becoming prepared.
  const std::string text = "select " + std::string(40000, '?');
  EXPECT_EQ(statement->prepare(sql(text.c_str()), SQL_NTS), SQL_ERROR);
  EXPECT_EQ(firstState(), "HY000");
  EXPECT_EQ(statement->getState(), kStateAllocated);
}

// Each row: how execution ends, and the state the statement is in afterwards.
struct ExecutionCase {
  // Used by the naming lambda of the instantiation, so each parameterised run is reported under
  // this name.
  const char* name;
  Outcome outcome;
  SQLRETURN rc;
  // Expected state after execDirect on a fresh statement; for NeedData and Error this stays
  // allocated.
  std::int32_t stateAfterExecDirect;
  // Expected state after execute on a statement that was prepared first; for NeedData and Error
  // this stays prepared, the state it had before.
  std::int32_t stateAfterExecute;
};

// Each parameter runs both execution paths, execDirect on the fixture's statement and execute on a
// second one.
class ExecutionStates : public ::testing::TestWithParam<ExecutionCase>, public StatementFixture {};

TEST_P(ExecutionStates, ExecDirectAndExecuteSetTheStateByOutcome) {
  const ExecutionCase& c = GetParam();
  // The outcome on the test statement decides how its next execution ends, and so which return
  // code and state follow.
  statement->outcome = c.outcome;
  EXPECT_EQ(statement->execDirect(sql("select 1"), SQL_NTS), c.rc);
  EXPECT_EQ(statement->getState(), c.stateAfterExecDirect);

  // A second fixture gives an independent statement, so the execute path starts from its own
  // prepared state and not from whatever execDirect left behind.
  StatementFixture other;
  ASSERT_EQ(other.statement->prepare(sql("select 1"), SQL_NTS), SQL_SUCCESS);
  other.statement->outcome = c.outcome;
  EXPECT_EQ(other.statement->execute(), c.rc);
  EXPECT_EQ(other.statement->getState(), c.stateAfterExecute);
  // execute runs the prepared text exactly once, even when it ends in SQL_NEED_DATA or SQL_ERROR.
  ASSERT_EQ(other.statement->executed.size(), 1u);
  EXPECT_EQ(other.statement->executed[0], "select 1");
}

// The lambda turns ExecutionCase::name into the suffix of each instance, so a failure names its
// case, for example NeedData.
INSTANTIATE_TEST_SUITE_P(
    Outcomes, ExecutionStates,
    ::testing::Values(ExecutionCase{"NoResult", Outcome::NoResult, SQL_SUCCESS, kStateExecuted, kStateExecuted},
                      ExecutionCase{"Result", Outcome::Result, SQL_SUCCESS, kStateHasResult, kStateHasResult},
                      // An unfinished or failed execution leaves the state as it was.
                      ExecutionCase{"NeedData", Outcome::NeedData, SQL_NEED_DATA, kStateAllocated, kStatePrepared},
                      ExecutionCase{"Error", Outcome::Error, SQL_ERROR, kStateAllocated, kStatePrepared}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(StatementTest, CloseReturnsToStateZeroAndEmptiesTheResult) {
  statement->outcome = Outcome::Result;
  ASSERT_EQ(statement->execDirect(sql("select 1"), SQL_NTS), SQL_SUCCESS);
  // The result set here is a MemoryRecordset; one added row lets the test see closeCursor empty
  // it.
  auto* rows = static_cast<MemoryRecordset*>(statement->getResultSet());
  ASSERT_NE(rows, nullptr);
  ASSERT_EQ(rows->addRow(), SQL_SUCCESS);

  // closeCursor returns the statement to the allocated state and keeps the very same recordset
  // object, only with its rows removed.
  EXPECT_EQ(statement->closeCursor(), SQL_SUCCESS);
  EXPECT_EQ(statement->getState(), kStateAllocated);
  EXPECT_EQ(statement->getResultSet(), rows);  // cleared, not deleted
  EXPECT_EQ(rows->getRowCount(), 0);

  statement->outcome = Outcome::Result;
  ASSERT_EQ(statement->execDirect(sql("select 1"), SQL_NTS), SQL_SUCCESS);
  // freeStmt(SQL_CLOSE) is the second way back to the allocated state from a result.
  EXPECT_EQ(statement->freeStmt(SQL_CLOSE), SQL_SUCCESS);
  EXPECT_EQ(statement->getState(), kStateAllocated);
}

TEST_F(StatementTest, AnExecutionWithoutRowsDoesNotKeepTheEarlierResult) {
  statement->outcome = Outcome::Result;
  ASSERT_EQ(statement->execDirect(sql("select 1"), SQL_NTS), SQL_SUCCESS);
  statement->outcome = Outcome::NoResult;
  // A later execution without rows drops the earlier recordset: getResultSet turns null and the
  // state is executed, not has-result.
  ASSERT_EQ(statement->execDirect(sql("delete from t"), SQL_NTS), SQL_SUCCESS);
  EXPECT_EQ(statement->getResultSet(), nullptr);
  EXPECT_EQ(statement->getState(), kStateExecuted);

  statement->outcome = Outcome::Result;
  ASSERT_EQ(statement->execDirect(sql("select 1"), SQL_NTS), SQL_SUCCESS);
  // Preparing a new text also drops the result that the last execution left.
  ASSERT_EQ(statement->prepare(sql("delete from t"), SQL_NTS), SQL_SUCCESS);
  EXPECT_EQ(statement->getResultSet(), nullptr);
}

TEST_F(StatementTest, FreeStmtOptions) {
  ASSERT_EQ(statement->prepare(sql("select ?"), SQL_NTS), SQL_SUCCESS);
  // Resetting parameters empties the implementation parameter descriptor that prepare filled with
  // one record for "select ?".
  EXPECT_EQ(statement->freeStmt(SQL_RESET_PARAMS), SQL_SUCCESS);
  EXPECT_EQ(statement->getImpParamDesc()->getCount(), 0);
  EXPECT_EQ(statement->freeStmt(SQL_UNBIND), SQL_SUCCESS);

  // ODBC's freeStmt options run from SQL_CLOSE (0) to SQL_RESET_PARAMS (3); 4 is outside them and
  // is refused with HY092.
  EXPECT_EQ(statement->freeStmt(4), SQL_ERROR);
  EXPECT_EQ(firstState(), "HY092");

  ASSERT_EQ(statement->prepare(sql("select ?"), SQL_NTS), SQL_SUCCESS);
  // SQL_DROP clears the prepared text and parameters and returns to the allocated state, while the
  // object stays usable for the getters that follow.
  EXPECT_EQ(statement->freeStmt(SQL_DROP), SQL_SUCCESS);
  EXPECT_EQ(statement->getPreparedText(), "");
  EXPECT_EQ(statement->getImpParamDesc()->getCount(), 0);
  EXPECT_EQ(statement->getState(), kStateAllocated);
}

TEST_F(StatementTest, MoreResultsAndCancel) {
  statement->outcome = Outcome::Result;
  ASSERT_EQ(statement->execDirect(sql("select 1"), SQL_NTS), SQL_SUCCESS);
  // With a single result there is no further set, so moreResults answers SQL_NO_DATA; cancel with
  // nothing running succeeds and leaves the state alone.
  EXPECT_EQ(statement->moreResults(), SQL_NO_DATA);
  EXPECT_EQ(statement->cancel(), SQL_SUCCESS);
  EXPECT_EQ(statement->getState(), kStateHasResult);
}

TEST_F(StatementTest, CloseCursorWithoutResultDependsOnVersionAndConnection) {
  // With no result, closeCursor fails with 24000 by default; it succeeds when the connection sets
  // closeWithoutCursor, or under ODBC 2 behaviour even with that flag off.
  EXPECT_EQ(statement->closeCursor(), SQL_ERROR);
  EXPECT_EQ(firstState(), "24000");

  connection->closeWithoutCursor = true;
  EXPECT_EQ(statement->closeCursor(), SQL_SUCCESS);

  connection->closeWithoutCursor = false;
  ASSERT_EQ(environment->setOdbcVersion(SQL_OV_ODBC2), SQL_SUCCESS);
  EXPECT_EQ(statement->closeCursor(), SQL_SUCCESS);
}

TEST_F(StatementTest, ExecuteCommandRunsTheHookWithoutChangingState) {
  ASSERT_EQ(statement->prepare(sql("select 1"), SQL_NTS), SQL_SUCCESS);
  EXPECT_EQ(statement->executeCommand("set x = 1"), SQL_SUCCESS);
  EXPECT_EQ(statement->getState(), kStatePrepared);
  ASSERT_EQ(statement->executed.size(), 1u);
  EXPECT_EQ(statement->executed[0], "set x = 1");
}

TEST_F(StatementTest, SetRowCountMirrorsIntoRowsFetchedPointer) {
  SQLULEN fetched = 0;
  // The address travels as an SQLULEN value, as ODBC pointer attributes do; setRowCount(7) then
  // shows in both rowCount and the pointed-to counter.
  ASSERT_EQ(setAttr(SQL_ATTR_ROWS_FETCHED_PTR, reinterpret_cast<SQLULEN>(&fetched)), SQL_SUCCESS);
  statement->setRowCount(7);
  SQLLEN rows = 0;
  ASSERT_EQ(statement->rowCount(&rows), SQL_SUCCESS);
  EXPECT_EQ(rows, 7);
  EXPECT_EQ(fetched, 7u);
}

// ---- cursor names ---------------------------------------------------------------------------

std::string cursorName(Statement& s) {
  char buffer[64] = {};
  SQLSMALLINT length = 0;
  // The reported length must equal strlen of the buffer, so it counts characters without the
  // terminator.
  EXPECT_EQ(s.getCursorName(reinterpret_cast<SQLCHAR*>(buffer), sizeof buffer, &length), SQL_SUCCESS);
  EXPECT_EQ(length, static_cast<SQLSMALLINT>(std::strlen(buffer)));
  return buffer;
}

TEST_F(StatementTest, GeneratedCursorNameIsStableUntilCloseThenCountsUp) {
  const std::string first = cursorName(*statement);
  ASSERT_EQ(first.rfind("SQL_CUR", 0), 0u);
  // Index 7 is just past the "SQL_CUR" prefix; the rest must be digits, for example SQL_CUR5,
  // which becomes SQL_CUR6 after SQL_CLOSE.
  const std::string digits = first.substr(7);
  ASSERT_FALSE(digits.empty());
  EXPECT_EQ(digits.find_first_not_of("0123456789"), std::string::npos);
  EXPECT_EQ(cursorName(*statement), first);

  ASSERT_EQ(statement->freeStmt(SQL_CLOSE), SQL_SUCCESS);
  const std::string second = cursorName(*statement);
  EXPECT_EQ(std::stoll(second.substr(7)), std::stoll(digits) + 1);
}

TEST_F(StatementTest, GetCursorNameTruncatesWithInfoAndNoRecord) {
  char buffer[5] = {};
  SQLSMALLINT length = 0;
  // A buffer of 5 holds four characters and the terminator, so "SQL_" is returned with
  // SQL_SUCCESS_WITH_INFO and the full length, yet no diagnostic record is added.
  EXPECT_EQ(statement->getCursorName(reinterpret_cast<SQLCHAR*>(buffer), sizeof buffer, &length),
            SQL_SUCCESS_WITH_INFO);
  EXPECT_STREQ(buffer, "SQL_");
  EXPECT_GT(length, 4);
  EXPECT_TRUE(statement->getDiagnosticHeader().isEmpty());
}

TEST_F(StatementTest, SetCursorNameIsRefusedAfterExecutionUntilClosed) {
  ASSERT_EQ(statement->execDirect(sql("update t set a = 1"), SQL_NTS), SQL_SUCCESS);
  // After execDirect the statement is executed, and naming the cursor then fails with 24000.
  EXPECT_EQ(statement->setCursorName(sql("c1"), SQL_NTS), SQL_ERROR);
  EXPECT_EQ(firstState(), "24000");

  // Without a result set SQLCloseCursor leaves the state alone; SQLFreeStmt(SQL_CLOSE) resets it.
  connection->closeWithoutCursor = true;
  ASSERT_EQ(statement->closeCursor(), SQL_SUCCESS);
  EXPECT_EQ(statement->setCursorName(sql("c1"), SQL_NTS), SQL_ERROR);
  ASSERT_EQ(statement->freeStmt(SQL_CLOSE), SQL_SUCCESS);
  // SQL_CLOSE puts the state back to allocated, after which the name is accepted and read back.
  EXPECT_EQ(statement->setCursorName(sql("c1"), SQL_NTS), SQL_SUCCESS);
  EXPECT_EQ(cursorName(*statement), "c1");

  // Prepared is still before execution.
  ASSERT_EQ(statement->prepare(sql("select 1"), SQL_NTS), SQL_SUCCESS);
  EXPECT_EQ(statement->setCursorName(sql("c2"), SQL_NTS), SQL_SUCCESS);
}

TEST_F(StatementTest, SetCursorNameRefusesNamesThatAreNotIdentifiers) {
  // A limit of 0 means no length limit; keep_me is set first so the end of the loop can show that
  // no refused name replaced it.
  connection->maxCursorNameLen = 0;
  ASSERT_EQ(statement->setCursorName(sql("keep_me"), SQL_NTS), SQL_SUCCESS);
  const char* hostile[] = {
      "",     " ",   "a b",          "c; drop table t", "x' or '1'='1", "c\"d", "c`d",
      "1abc", "a-b", "cur--comment", "a/*b*/",          "na\xc3\xafve", "c\n",  "{fn x}",
  };
  for (const char* name : hostile) {
    SCOPED_TRACE(name);
    EXPECT_EQ(statement->setCursorName(sql(name), SQL_NTS), SQL_ERROR);
    EXPECT_EQ(firstState(), "34000");
  }
  EXPECT_EQ(cursorName(*statement), "keep_me");
  // Accepted names begin with a letter or underscore and go on with letters, digits and
  // underscores; SQL_CUR1 passes although it looks like a generated name.
  for (const char* name : {"c", "_c", "Cursor_42", "SQL_CUR1"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(statement->setCursorName(sql(name), SQL_NTS), SQL_SUCCESS);
  }
}

TEST_F(StatementTest, SetCursorNameLengthLimit) {
  // With a limit of 8, eight characters pass and nine fail with 34000, and the stored name stays
  // the last accepted one.
  connection->maxCursorNameLen = 8;
  EXPECT_EQ(statement->setCursorName(sql("abcdefgh"), SQL_NTS), SQL_SUCCESS);
  EXPECT_EQ(statement->setCursorName(sql("abcdefghi"), SQL_NTS), SQL_ERROR);
  EXPECT_EQ(firstState(), "34000");
  EXPECT_EQ(cursorName(*statement), "abcdefgh");
  // An explicit length cuts the text before the check.
  EXPECT_EQ(statement->setCursorName(sql("abcdefghi"), 3), SQL_SUCCESS);
  EXPECT_EQ(cursorName(*statement), "abc");

  connection->maxCursorNameLen = 0;
  const std::string longName(200, 'x');
  EXPECT_EQ(statement->setCursorName(sql(longName.c_str()), SQL_NTS), SQL_SUCCESS);
}

TEST_F(StatementTest, DeclaredCursorWrapsSelectsOnlyWhenTheConnectionAllowsIt) {
  ASSERT_EQ(statement->setCursorName(sql("c1"), SQL_NTS), SQL_SUCCESS);
  ASSERT_EQ(statement->execDirect(sql("select 1"), SQL_NTS), SQL_SUCCESS);
  // The default test connection refuses declared cursors, so the text runs exactly as given.
  EXPECT_EQ(statement->executed.back(), "select 1");  // every connection here refuses
  EXPECT_FALSE(statement->isCursorDeclared());

  std::string text = "  SELECT a from t";
  connection->declaresCursors = true;
  // For a text that starts, after spaces, with SELECT in any case, declareCursor puts "declare c1
  // cursor for " in front and keeps the rest, leading spaces included; other texts stay unchanged
  // and clear the flag.
  ASSERT_EQ(statement->declareCursor(text), SQL_SUCCESS);
  EXPECT_EQ(text, "declare c1 cursor for   SELECT a from t");
  EXPECT_TRUE(statement->isCursorDeclared());

  std::string update = "update t set a = 1";
  ASSERT_EQ(statement->declareCursor(update), SQL_SUCCESS);
  EXPECT_EQ(update, "update t set a = 1");
  EXPECT_FALSE(statement->isCursorDeclared());
}

TEST_F(StatementTest, DeclaredCursorIsReadThroughASecondStatement) {
  connection->declaresCursors = true;
  ASSERT_EQ(statement->setCursorName(sql("c1"), SQL_NTS), SQL_SUCCESS);
  ASSERT_EQ(statement->execDirect(sql("select a from t"), SQL_NTS), SQL_SUCCESS);
  // With declaring allowed, execDirect sends the declare form and the rows are read through a
  // second statement that the connection creates.
  EXPECT_EQ(statement->executed.back(), "declare c1 cursor for select a from t");
  EXPECT_EQ(statement->getState(), kStateHasResult);
  ASSERT_NE(statement->getResultSet(), nullptr);
  ASSERT_EQ(connection->created.size(), 1u);
  auto* fetcher = static_cast<TestStatement*>(connection->created[0]);
  // The second statement opens the cursor, fetches one row, closes and opens it again; the row
  // count stays -1 because the cursor's size is not known.
  const std::vector<std::string> opened{"open c1", "fetch next from c1", "close c1", "open c1"};
  EXPECT_EQ(fetcher->finalized, opened);
  SQLLEN rows = 0;
  ASSERT_EQ(statement->rowCount(&rows), SQL_SUCCESS);
  EXPECT_EQ(rows, -1);

  (void)statement->getResultSet()->moveAbsolute(-3);
  (void)statement->getResultSet()->moveRelative(2);
  // moveAbsolute(-3) and moveRelative(2) become fetch commands, recorded right after the four
  // opening ones.
  EXPECT_EQ(fetcher->finalized.at(4), "fetch absolute -3 from c1");
  EXPECT_EQ(fetcher->finalized.at(5), "fetch relative 2 from c1");

  // closeCursor sends "close c1" through the statement that declared the cursor, and a later
  // SQL_CLOSE does not send it a second time.
  ASSERT_EQ(statement->closeCursor(), SQL_SUCCESS);
  ASSERT_EQ(statement->finalized.size(), 1u);
  EXPECT_EQ(statement->finalized[0], "close c1");
  ASSERT_EQ(statement->freeStmt(SQL_CLOSE), SQL_SUCCESS);
  EXPECT_EQ(statement->finalized.size(), 1u);  // closed once only
}

// ---- diagnostics ----------------------------------------------------------------------------

TEST_F(StatementTest, ErrorReturnsTheNewestRecordOnceThenNoData) {
  // 9 is no freeStmt option, which leaves one HY092 record; error returns it with native code 0,
  // and the second call finds nothing left, so the record is consumed.
  EXPECT_EQ(statement->freeStmt(9), SQL_ERROR);
  char state[6] = {};
  SQLINTEGER native = -1;
  char message[256] = {};
  SQLSMALLINT length = 0;
  ASSERT_EQ(statement->error(reinterpret_cast<SQLCHAR*>(state), &native, reinterpret_cast<SQLCHAR*>(message),
                             sizeof message, &length),
            SQL_SUCCESS);
  EXPECT_STREQ(state, "HY092");
  EXPECT_EQ(native, 0);
  EXPECT_EQ(statement->error(reinterpret_cast<SQLCHAR*>(state), &native, reinterpret_cast<SQLCHAR*>(message),
                             sizeof message, &length),
            SQL_NO_DATA);
}

TEST_F(StatementTest, DiagFieldServerAndConnectionNameAreTheDataSourceName) {
  connection->setDataSourceName("mydsn");
  for (SQLSMALLINT identifier : {SQL_DIAG_SERVER_NAME, SQL_DIAG_CONNECTION_NAME}) {
    char buffer[32] = {};
    SQLSMALLINT length = 0;
    EXPECT_EQ(statement->getDiagField(1, identifier, buffer, sizeof buffer, &length), SQL_SUCCESS);
    EXPECT_STREQ(buffer, "mydsn");
    // Both fields give the data source name, five characters for "mydsn".
    EXPECT_EQ(length, 5);
  }
}

// The names are record fields: record 0 or below is a caller error on every handle kind, and
// nothing is written.
TEST_F(StatementTest, DiagFieldNamesRefuseRecordNumbersBelowOne) {
  connection->setDataSourceName("mydsn");
  using Read = std::function<SQLRETURN(SQLSMALLINT, SQLSMALLINT, SQLPOINTER, SQLSMALLINT, SQLSMALLINT*)>;
  // One std::function type lets the loop call all four handle kinds; each generic lambda forwards
  // the five arguments unchanged.
  const std::pair<const char*, Read> handles[] = {
      {"environment", [&](auto... a) { return environment->getDiagField(a...); }},
      {"connection", [&](auto... a) { return connection->getDiagField(a...); }},
      {"statement", [&](auto... a) { return statement->getDiagField(a...); }},
      {"descriptor", [&](auto... a) { return statement->getAppRowDesc()->getDiagField(a...); }},
  };
  for (const auto& [kind, read] : handles) {
    for (SQLSMALLINT identifier : {SQL_DIAG_SERVER_NAME, SQL_DIAG_CONNECTION_NAME}) {
      for (SQLSMALLINT number : {SQLSMALLINT{0}, SQLSMALLINT{-1}}) {
        SCOPED_TRACE(std::string(kind) + " record " + std::to_string(number));
        // The buffer is pre-filled with "keep" and the length set to -99 so the asserts prove
        // nothing was written when the call fails.
        char buffer[8] = "keep";
        SQLSMALLINT length = -99;
        EXPECT_EQ(read(number, identifier, buffer, sizeof buffer, &length), SQL_ERROR);
        EXPECT_STREQ(buffer, "keep");
        EXPECT_EQ(length, -99);
      }
    }
  }
}

}  // namespace
}  // namespace tarnwell::test
