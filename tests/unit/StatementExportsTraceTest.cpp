// The statement exports called directly on a statement over rows in memory, traced: the lines
// each writes, with pointers and timestamps normalised. The trace switch is read when an
// environment is made, from an odbcinst.ini that unixODBC caches per process, so the calls run
// in a child process with its own sandbox.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "harness/ChildCases.h"
#include "harness/FetchTestSupport.h"
#include "harness/OdbcSandbox.h"
#include "harness/TraceNormaliser.h"

namespace tarnwell::test {
namespace {

void statementExportsTraceChild() {
  MemoryFixture fixture;
  MemoryStatement& statement = *fixture.statement;
  ASSERT_TRUE(statement.isTracing());
  statement.columns = {{"name", SQL_VARCHAR}};
  statement.rows = {{"abc"}};
  SQLHSTMT handle = &statement;

  SQLCHAR query[] = "select name from t";
  ASSERT_EQ(SQLExecDirect(handle, query, SQL_NTS), SQL_SUCCESS);
  char name[16] = {};
  SQLSMALLINT nameLength = 0;
  SQLSMALLINT type = 0;
  ASSERT_EQ(SQLDescribeCol(handle, 1, reinterpret_cast<SQLCHAR*>(name), sizeof name, &nameLength, &type, nullptr,
                           nullptr, nullptr),
            SQL_SUCCESS);
  char bound[8] = {};
  SQLLEN boundLength = 0;
  ASSERT_EQ(SQLBindCol(handle, 1, SQL_C_CHAR, bound, sizeof bound, &boundLength), SQL_SUCCESS);
  ASSERT_EQ(SQLFetchScroll(handle, SQL_FETCH_NEXT, 0), SQL_SUCCESS);
  SQLINTEGER number = 0;
  ASSERT_EQ(SQLGetData(handle, 1, SQL_C_LONG, nullptr, 0, nullptr), SQL_ERROR);
  (void)number;
  ASSERT_EQ(SQLFetch(handle), SQL_NO_DATA);
  std::u16string wide = u"select 1";
  ASSERT_EQ(SQLExecDirectW(handle, reinterpret_cast<SQLWCHAR*>(wide.data()), -4), SQL_SUCCESS);
  std::u16string cursor = u"C\u00e9";
  ASSERT_EQ(SQLSetCursorNameW(handle, reinterpret_cast<SQLWCHAR*>(cursor.data()), SQL_NTS), SQL_ERROR);
  SQLSMALLINT count = 0;
  ASSERT_EQ(SQLNumResultCols(handle, &count), SQL_SUCCESS);
}

// Registered only in the child, whose environment holds the switch.
constexpr ChildCase kStatementExportsTraceChild[] = {{"Run", statementExportsTraceChild}};
[[maybe_unused]] const bool kStatementExportsTraceChildRegistered = registerChildCases(
    "TARNWELL_STMT_TRACE_CHILD", "StatementExportsTraceChild", kStatementExportsTraceChild, __FILE__, __LINE__);

// Only the lines the exports write are kept: the statement's own comment lines are not ours here.
std::string normalise(const std::string& trace) {
  return normaliseTrace(trace, [](const std::string& line) {
    if (line.rfind("// ", 0) != 0) return true;
    for (const char* prefix :
         {"// ENTER: ", "// EXIT: ", "// rc: ", "// len: ", "// name: ", "// *", "// textLength", "// cols: "})
      if (line.rfind(prefix, 0) == 0) return true;
    return false;
  });
}

TEST(StatementExportsTrace, CallsWriteCSource) {
  OdbcSandbox sandbox;
  sandbox.setDriverSettings({{"TraceFile", sandbox.tracePath().string()}});
  auto environment = sandbox.env();
  environment["TARNWELL_STMT_TRACE_CHILD"] = "1";
  const ChildResult result = runChild(
      {"/proc/" + std::to_string(getpid()) + "/exe", "--gtest_filter=StatementExportsTraceChild.Run"}, environment);
  ASSERT_EQ(result.exitCode, 0) << result.out << result.err;

  const std::string expected = R"(// ENTER: T
rc = SQLExecDirect(stmtP1, (SQLCHAR *) "select name from t", SQL_NTS);
// EXIT: T  rc: SQL_SUCCESS
SQLCHAR nameP2[16];
SQLSMALLINT lenP3 = 0;
SQLSMALLINT typeP4 = 0;
rc = SQLDescribeCol(stmtP1, 1, nameP2, 16, &lenP3, &typeP4, NULL, NULL, NULL);
// name: "name"
// *len: 4
// *type: SQL_VARCHAR
// rc: SQL_SUCCESS
char valueP5[8];
SQLLEN lenP6 = 0;
rc = SQLBindCol(stmtP1, 1, SQL_C_CHAR, valueP5, 8, &lenP6);
// len: 0
// rc: SQL_SUCCESS
rc = SQLFetchScroll(stmtP1, SQL_FETCH_NEXT, 0);
// rc: SQL_SUCCESS
rc = SQLGetData(stmtP1, 1, SQL_C_LONG, NULL, 0, NULL);
// rc: SQL_ERROR
rc = SQLFetch(stmtP1);
// rc: SQL_NO_DATA
// textLengthW: -4
// textLengthChars: -3
// ENTER: T
rc = SQLExecDirectW(stmtP1, TEXT("select 1"), -4);
// EXIT: T  rc: SQL_SUCCESS
)"
                               "rc = SQLSetCursorNameW(stmtP1, \"C\xc3\xa9\", 3);\n"
                               R"(// rc: SQL_ERROR
SQLSMALLINT colsP7 = 0;
rc = SQLNumResultCols(stmtP1, &colsP7);
// cols: 1
// rc: SQL_SUCCESS
)";
  const std::string trace = sandbox.readTrace();
  EXPECT_EQ(normalise(trace), expected) << trace;
  // The conversion's addresses print as every other pointer of the trace does: no "0x".
  for (const char* label : {"value address: ", "// length address: ", "// indicator address: "}) {
    const std::size_t at = trace.find(label);
    ASSERT_NE(at, std::string::npos) << label;
    const std::string address = trace.substr(at + std::strlen(label), 16);
    EXPECT_EQ(address.find_first_not_of("0123456789ABCDEF"), std::string::npos) << label << address;
  }
}

}  // namespace
}  // namespace tarnwell::test
