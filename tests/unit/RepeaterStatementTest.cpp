// ODBCRepeaterStatement in this process over the fake driver's variants: what reaches the adapted
// driver (the fake's log shows every text and every parameter's bytes as the driver would send
// them) and what the caller gets back. Like the connection tests, each case runs in a child process
// of this binary that sees only its own sandbox.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "framework/diagnostics/DiagnosticRecord.h"
#include "framework/handles/Environment.h"
#include "framework/text/TextEncoding.h"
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

constexpr const char* kChildSwitch = "TARNWELL_REPEATER_STATEMENT_CHILD";

// The log lines that start with `prefix`, in order.
std::vector<std::string> logLines(const std::string& prefix) {
  std::vector<std::string> lines;
  std::istringstream in(fakeDriverLog());
  for (std::string line; std::getline(in, line);)
    if (line.rfind(prefix, 0) == 0) lines.push_back(line);
  return lines;
}

std::string hex(const void* data, std::size_t length) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (std::size_t i = 0; i < length; ++i) {
    const auto b = static_cast<const unsigned char*>(data)[i];
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
  return out;
}

std::string hex(std::string_view text) { return hex(text.data(), text.size()); }

const SQLCHAR* sql(const char* text) { return reinterpret_cast<const SQLCHAR*>(text); }

std::string firstState(Statement& statement) {
  SQLCHAR state[6] = {};
  SQLINTEGER native = 0;
  SQLCHAR message[512] = {};
  SQLSMALLINT length = 0;
  if (!SQL_SUCCEEDED(statement.getDiagRec(1, state, &native, message, sizeof message, &length))) return "none";
  return std::string(reinterpret_cast<char*>(state)) + " " + std::to_string(native) + " " +
         reinterpret_cast<char*>(message);
}

// A connection to one of the sandbox's repeater data sources and a statement on it.
struct Session {
  explicit Session(const char* dataSource) : env(createEnvironment()), conn(env.get()) {
    const SQLRETURN rc = conn.connect(dataSource, "ann", "pw");
    EXPECT_EQ(rc, SQL_SUCCESS) << dataSource;
    statement = test::ownedAs<ODBCRepeaterStatement>(conn.createStatement());
    EXPECT_NE(statement, nullptr);
  }
  ~Session() {
    if (statement) static_cast<void>(statement->freeStmt(SQL_DROP));
  }
  ODBCRepeaterStatement& s() { return *statement; }

  std::unique_ptr<Environment> env;
  ODBCRepeaterConnection conn;
  std::unique_ptr<ODBCRepeaterStatement> statement;
};

// ---- cases in a child process ---------------------------------------------------------------------

// The client's own buffers reach the driver: each value as it stands at execution, NULL, SQL_NTS,
// explicit lengths with NUL bytes inside, fixed-size types without a length variable; then the same
// text prepared runs through SQLExecute.
void boundParametersReachTheDriverAsSet() {
  Session session("rep");
  ODBCRepeaterStatement& s = session.s();
  SQLINTEGER number = 0;
  char text[16] = "";
  char bytes[4] = {};
  SQLLEN bytesLength = 3;
  SQLLEN textLength = SQL_NTS;
  SQLLEN nullLength = SQL_NULL_DATA;
  SQLLEN zeroLength = 0;
  SQLBIGINT big = 0;
  char16_t wide[8] = {};
  SQLLEN wideLength = SQL_NTS;
  ASSERT_EQ(s.bindParameter(1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &number, 0, nullptr), SQL_SUCCESS);
  ASSERT_EQ(s.bindParameter(2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 15, 0, text, sizeof text, &textLength),
            SQL_SUCCESS);
  ASSERT_EQ(s.bindParameter(3, SQL_PARAM_INPUT, SQL_C_BINARY, SQL_VARBINARY, 3, 0, bytes, 3, &bytesLength),
            SQL_SUCCESS);
  ASSERT_EQ(s.bindParameter(4, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 15, 0, text, sizeof text, &nullLength),
            SQL_SUCCESS);
  ASSERT_EQ(s.bindParameter(5, SQL_PARAM_INPUT, SQL_C_SBIGINT, SQL_BIGINT, 0, 0, &big, 0, &zeroLength), SQL_SUCCESS);
  ASSERT_EQ(s.bindParameter(6, SQL_PARAM_INPUT, SQL_C_WCHAR, SQL_WVARCHAR, 7, 0, wide, sizeof wide, &wideLength),
            SQL_SUCCESS);
  // The values the driver must see are the ones set now, after binding.
  number = -42;
  std::strcpy(text, "it's");
  std::memcpy(bytes, "x\0y", 3);
  big = -9007199254740993LL;
  std::memcpy(wide, u"Zo\u00eb", 8);
  const char* insert = "INSERT INTO t VALUES (?, ?, ?, ?, ?, ?)";
  ASSERT_EQ(s.executeTranslated(insert), SQL_SUCCESS) << firstState(s);
  SQLLEN rows = 0;
  EXPECT_EQ(s.rowCount(&rows), SQL_SUCCESS);
  EXPECT_EQ(rows, 1);
  const std::vector<std::string> expected = {
      "param stmt=stmt1 n=1 ctype=-16 sqltype=4 size=0 indicator=none bytes=" + hex(&number, 4),
      "param stmt=stmt1 n=2 ctype=1 sqltype=12 size=15 indicator=-3 bytes=" + hex("it's"),
      "param stmt=stmt1 n=3 ctype=-2 sqltype=-3 size=3 indicator=3 bytes=780079",
      "param stmt=stmt1 n=4 ctype=1 sqltype=12 size=15 indicator=-1 bytes=null",
      "param stmt=stmt1 n=5 ctype=-25 sqltype=-5 size=0 indicator=0 bytes=" + hex(&big, 8),
      "param stmt=stmt1 n=6 ctype=-8 sqltype=-9 size=7 indicator=-3 bytes=" + hex(wide, 6),
  };
  EXPECT_EQ(logLines("param "), expected) << fakeDriverLog();
  EXPECT_EQ(logLines("SQLExecDirect "),
            std::vector<std::string>{"SQLExecDirect stmt=stmt1 sql=\"INSERT INTO t VALUES (?, ?, ?, ?, ?, ?)\" rc=0"});

  // Prepared: the driver prepares once and executes each time.
  ASSERT_EQ(s.prepare(sql(insert), SQL_NTS), SQL_SUCCESS);
  textLength = 2;  // an explicit length shorter than the text
  ASSERT_EQ(s.executeTranslated(insert), SQL_SUCCESS);
  ASSERT_EQ(s.execute(), SQL_SUCCESS);
  EXPECT_EQ(logLines("SQLPrepare ").size(), 1u) << fakeDriverLog();
  EXPECT_EQ(logLines("SQLExecute ").size(), 2u) << fakeDriverLog();
  EXPECT_EQ(logLines("param stmt=stmt1 n=2 ").back(),
            "param stmt=stmt1 n=2 ctype=1 sqltype=12 size=15 indicator=2 bytes=" + hex("it"));
}

// Parameter arrays go to the driver whole, column-wise and row-wise, with an offset.
void parameterArraysRunInTheDriver() {
  Session session("rep");
  ODBCRepeaterStatement& s = session.s();
  SQLINTEGER ids[3] = {7, 8, 9};
  char names[3][8] = {"a", "bb", "ccc"};
  SQLLEN nameLengths[3] = {SQL_NTS, 2, SQL_NULL_DATA};
  SQLUSMALLINT status[3] = {};
  SQLULEN processed = 0;
  ASSERT_EQ(s.setStmtAttr(SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(3), 0), SQL_SUCCESS);
  ASSERT_EQ(s.setStmtAttr(SQL_ATTR_PARAM_STATUS_PTR, status, 0), SQL_SUCCESS);
  ASSERT_EQ(s.setStmtAttr(SQL_ATTR_PARAMS_PROCESSED_PTR, &processed, 0), SQL_SUCCESS);
  ASSERT_EQ(s.bindParameter(1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, ids, 0, nullptr), SQL_SUCCESS);
  ASSERT_EQ(s.bindParameter(2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 7, 0, names, 8, nameLengths), SQL_SUCCESS);
  ASSERT_EQ(s.executeTranslated("INSERT INTO t VALUES (?, ?)"), SQL_SUCCESS);
  SQLLEN rows = 0;
  EXPECT_EQ(s.rowCount(&rows), SQL_SUCCESS);
  EXPECT_EQ(rows, 3);
  std::vector<std::string> lines = logLines("param ");
  ASSERT_EQ(lines.size(), 6u) << fakeDriverLog();
  EXPECT_EQ(lines[1], "param stmt=stmt1 row=0 n=2 ctype=1 sqltype=12 size=7 indicator=-3 bytes=61");
  EXPECT_EQ(lines[3], "param stmt=stmt1 row=1 n=2 ctype=1 sqltype=12 size=7 indicator=2 bytes=6262");
  EXPECT_EQ(lines[4], "param stmt=stmt1 row=2 n=1 ctype=-16 sqltype=4 size=0 indicator=none bytes=09000000");
  EXPECT_EQ(lines[5], "param stmt=stmt1 row=2 n=2 ctype=1 sqltype=12 size=7 indicator=-1 bytes=null");
  // The statement's own view of the array, for getStmtAttr.
  SQLULEN size = 0;
  EXPECT_EQ(s.getStmtAttr(SQL_ATTR_PARAMSET_SIZE, &size, 0, nullptr), SQL_SUCCESS);
  EXPECT_EQ(size, 3u);

  struct Row {
    SQLINTEGER id;
    SQLLEN idLength;
    char name[6];
    SQLLEN nameLength;
  } rowsWise[2] = {{1, 0, "one", SQL_NTS}, {2, 0, "two", SQL_NTS}};
  SQLLEN offset = 0;
  ASSERT_EQ(s.freeStmt(SQL_RESET_PARAMS), SQL_SUCCESS);
  ASSERT_EQ(s.setStmtAttr(SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(2), 0), SQL_SUCCESS);
  ASSERT_EQ(s.setStmtAttr(SQL_ATTR_PARAM_BIND_TYPE, reinterpret_cast<SQLPOINTER>(sizeof(Row)), 0), SQL_SUCCESS);
  ASSERT_EQ(s.setStmtAttr(SQL_ATTR_PARAM_BIND_OFFSET_PTR, &offset, 0), SQL_SUCCESS);
  ASSERT_EQ(
      s.bindParameter(1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &rowsWise[0].id, 0, &rowsWise[0].idLength),
      SQL_SUCCESS);
  ASSERT_EQ(
      s.bindParameter(2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 5, 0, rowsWise[0].name, 6, &rowsWise[0].nameLength),
      SQL_SUCCESS);
  ASSERT_EQ(s.executeTranslated("INSERT INTO t VALUES (?, ?)"), SQL_SUCCESS);
  lines = logLines("param ");
  ASSERT_EQ(lines.size(), 10u) << fakeDriverLog();
  EXPECT_EQ(lines[9], "param stmt=stmt1 row=1 n=2 ctype=1 sqltype=12 size=5 indicator=-3 bytes=" + hex("two"));
}

// Data at execution: the driver asks for the client's own token, and gets every piece.
void dataAtExecutionGoesThrough() {
  for (const char* dataSource : {"rep", "rep_ansi"}) {
    SCOPED_TRACE(dataSource);
    Session session(dataSource);
    ODBCRepeaterStatement& s = session.s();
    const std::size_t before = logLines("param ").size();
    char narrowToken[4] = {};
    char16_t wideToken[4] = {};
    SQLLEN atExecution = SQL_LEN_DATA_AT_EXEC(0);
    SQLLEN wideAtExecution = SQL_DATA_AT_EXEC;
    ASSERT_EQ(s.bindParameter(1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_LONGVARCHAR, 100, 0, narrowToken, 0, &atExecution),
              SQL_SUCCESS);
    ASSERT_EQ(
        s.bindParameter(2, SQL_PARAM_INPUT, SQL_C_WCHAR, SQL_WLONGVARCHAR, 100, 0, wideToken, 0, &wideAtExecution),
        SQL_SUCCESS);
    ASSERT_EQ(s.executeTranslated("INSERT INTO t VALUES (?, ?)"), SQL_NEED_DATA);
    SQLPOINTER token = nullptr;
    ASSERT_EQ(s.paramData(&token), SQL_NEED_DATA);
    EXPECT_EQ(token, narrowToken);
    ASSERT_EQ(s.putData(const_cast<char*>("ab"), 2), SQL_SUCCESS);
    ASSERT_EQ(s.putData(const_cast<char*>("cd"), SQL_NTS), SQL_SUCCESS);
    ASSERT_EQ(s.paramData(&token), SQL_NEED_DATA);
    EXPECT_EQ(token, wideToken);
    // "é😀" in UTF-16, the surrogate pair split between two pieces.
    const char16_t value[] = u"\u00e9\U0001F600";
    ASSERT_EQ(s.putData(const_cast<char16_t*>(value), 4), SQL_SUCCESS);
    ASSERT_EQ(s.putData(const_cast<char16_t*>(value + 2), 2), SQL_SUCCESS);
    ASSERT_EQ(s.paramData(&token), SQL_SUCCESS) << firstState(s);
    const std::vector<std::string> lines = logLines("param ");
    ASSERT_EQ(lines.size(), before + 2) << fakeDriverLog();
    EXPECT_TRUE(contains(lines[before], "bytes=61626364")) << lines[before];
    // A wide driver gets the UTF-16 bytes as they came; an ANSI driver their UTF-8.
    const std::string wideBytes = std::string(dataSource) == "rep" ? hex(value, 6) : hex("\xC3\xA9\xF0\x9F\x98\x80");
    EXPECT_TRUE(contains(lines[before + 1], "bytes=" + wideBytes)) << lines[before + 1];
  }
}

// An ANSI-only driver never sees SQL_C_WCHAR: parameters go as UTF-8 text, wide columns and
// SQLGetData come back converted, whole characters only, in the client's pieces.
void ansiDriverGetsNarrowText() {
  Session session("rep_ansi");
  ODBCRepeaterStatement& s = session.s();
  char16_t values[2][12] = {u"Zo\u00eb \u6f22\u5b57", u"\U0001F600 x"};
  SQLLEN lengths[2] = {SQL_NTS, 6};
  ASSERT_EQ(s.setStmtAttr(SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(2), 0), SQL_SUCCESS);
  ASSERT_EQ(s.bindParameter(1, SQL_PARAM_INPUT, SQL_C_WCHAR, SQL_WVARCHAR, 11, 0, values, sizeof values[0], lengths),
            SQL_SUCCESS);
  ASSERT_EQ(s.executeTranslated("INSERT INTO t VALUES (?)"), SQL_SUCCESS) << firstState(s);
  const std::vector<std::string> lines = logLines("param ");
  ASSERT_EQ(lines.size(), 2u) << fakeDriverLog();
  EXPECT_EQ(lines[0], "param stmt=stmt1 row=0 n=1 ctype=1 sqltype=12 size=11 indicator=11 bytes=" +
                          hex("Zo\xC3\xAB \xE6\xBC\xA2\xE5\xAD\x97"));
  EXPECT_EQ(lines[1],
            "param stmt=stmt1 row=1 n=1 ctype=1 sqltype=12 size=11 indicator=5 bytes=" + hex("\xF0\x9F\x98\x80 "));

  ASSERT_EQ(s.freeStmt(SQL_RESET_PARAMS), SQL_SUCCESS);
  ASSERT_EQ(s.setStmtAttr(SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(1), 0), SQL_SUCCESS);
  const std::u16string expected = utf8ToU16String(
      "Zo\xC3\xAB \xE6\xBC\xA2\xE5\xAD\x97 \xF0\x9F\x98\x80 caf\xC3\xA9 "
      "\xE6\xBC\xA2\xE5\xAD\x97\xE6\xBC\xA2\xE5\xAD\x97 end");
  // SQLGetData in pieces of four units: never half a surrogate pair, and the whole text in the end.
  ASSERT_EQ(s.executeTranslated("SELECT WIDE FROM t"), SQL_SUCCESS);
  ASSERT_EQ(s.fetch(), SQL_SUCCESS);
  std::u16string got;
  SQLRETURN rc = SQL_SUCCESS_WITH_INFO;
  int pieces = 0;
  while (rc == SQL_SUCCESS_WITH_INFO && pieces < 50) {
    char16_t piece[5] = {};
    SQLLEN length = 0;
    rc = s.getData(1, SQL_C_WCHAR, piece, sizeof piece, &length);
    ASSERT_TRUE(SQL_SUCCEEDED(rc)) << firstState(s);
    if (rc == SQL_SUCCESS_WITH_INFO) {
      EXPECT_EQ(firstState(s).substr(0, 5), "01004");
    }
    got += piece;
    ++pieces;
  }
  EXPECT_EQ(got, expected);
  EXPECT_EQ(s.getData(1, SQL_C_WCHAR, nullptr, 0, nullptr), SQL_NO_DATA);

  // A bound wide column, once whole and once in a buffer too small for it.
  for (const SQLLEN capacity : {SQLLEN{128}, SQLLEN{10}}) {
    SCOPED_TRACE(capacity);
    char16_t column[64] = {};
    SQLLEN length = 0;
    ASSERT_EQ(s.freeStmt(SQL_CLOSE), SQL_SUCCESS);
    ASSERT_EQ(s.bindCol(1, SQL_C_WCHAR, column, capacity, &length), SQL_SUCCESS) << firstState(s);
    ASSERT_EQ(s.executeTranslated("SELECT WIDE FROM t"), SQL_SUCCESS);
    const SQLRETURN fetched = s.fetch();
    const std::size_t units = static_cast<std::size_t>(capacity) / 2 - 1;
    if (capacity == 128) {
      EXPECT_EQ(fetched, SQL_SUCCESS);
      EXPECT_EQ(std::u16string(column), expected);
      EXPECT_EQ(length, static_cast<SQLLEN>(expected.size() * 2));
    } else {
      EXPECT_EQ(fetched, SQL_SUCCESS_WITH_INFO);
      EXPECT_EQ(firstState(s).substr(0, 5), "01004");
      EXPECT_EQ(std::u16string(column), expected.substr(0, units));
    }
    EXPECT_EQ(s.freeStmt(SQL_UNBIND), SQL_SUCCESS);
  }
  EXPECT_TRUE(logLines("INVALID").empty()) << fakeDriverLog();
  EXPECT_FALSE(contains(fakeDriverLog(), "ctype=-8")) << fakeDriverLog();
}

// Without parameter binding the values are written into the text as literals, on every road.
void substitutedParametersAreLiterals() {
  for (const char* dataSource : {"rep_subst", "rep_400"}) {
    SCOPED_TRACE(dataSource);
    Session session(dataSource);
    ASSERT_FALSE(session.conn.usesParameterBinding());
    ODBCRepeaterStatement& s = session.s();
    char name[16] = "O'Hara";
    SQLLEN nameLength = SQL_NTS;
    SQLINTEGER number = -5;
    ASSERT_EQ(s.bindParameter(1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 15, 0, name, sizeof name, &nameLength),
              SQL_SUCCESS);
    ASSERT_EQ(s.bindParameter(2, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &number, 0, nullptr), SQL_SUCCESS);
    const std::size_t before = logLines("SQLExecDirect ").size();
    ASSERT_EQ(s.executeTranslated("SELECT a FROM t WHERE b = ? AND c = 1-?"), SQL_SUCCESS) << firstState(s);
    ASSERT_EQ(s.prepare(sql("SELECT a FROM t WHERE b = ? AND c = 1-?"), SQL_NTS), SQL_SUCCESS);
    std::strcpy(name, "x\\y");
    ASSERT_EQ(s.execute(), SQL_SUCCESS) << firstState(s);
    const std::vector<std::string> lines = logLines("SQLExecDirect ");
    ASSERT_EQ(lines.size(), before + 2) << fakeDriverLog();
    EXPECT_TRUE(contains(lines[before], "sql=\"SELECT a FROM t WHERE b = 'O''Hara' AND c = 1-(-5)\"")) << lines[before];
    // DB2 reads no backslash escapes: the backslash stays one character.
    EXPECT_TRUE(contains(lines[before + 1], "sql=\"SELECT a FROM t WHERE b = 'x\\\\y' AND c = 1-(-5)\""))
        << lines[before + 1];
    EXPECT_TRUE(logLines("param ").empty());
    EXPECT_TRUE(logLines("SQLBindParameter").empty());
  }
}

// A read-only data source: refused texts never reach the driver; the adapted connection itself is
// made read-only.
void readOnlyRefusesChanges() {
  Session session("rep_readonly");
  ODBCRepeaterStatement& s = session.s();
  EXPECT_TRUE(contains(fakeDriverLog(), "SQLSetConnectAttr dbc=dbc1 attr=101 value=1 rc=0")) << fakeDriverLog();
  EXPECT_EQ(session.conn.setAccessMode(SQL_MODE_READ_WRITE), SQL_SUCCESS);
  EXPECT_EQ(session.conn.getAccessMode(), static_cast<SQLUINTEGER>(SQL_MODE_READ_ONLY));
  for (const char* text : {"  INSERT INTO t VALUES (1)", "/* x */ (DELETE FROM t)", "SELECT 1; drop table t"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(s.executeTranslated(text), SQL_ERROR);
    EXPECT_EQ(firstState(s), "42000 100 [Brimel][DB2/NT64] Data modification not allowed. Data source is read-only.");
    EXPECT_EQ(s.prepare(sql(text), SQL_NTS), SQL_ERROR);
    EXPECT_EQ(s.runText(text, 0), SQL_ERROR);
  }
  EXPECT_FALSE(contains(fakeDriverLog(), "SQLExecDirect")) << fakeDriverLog();
  EXPECT_FALSE(contains(fakeDriverLog(), "SQLPrepare")) << fakeDriverLog();
  EXPECT_EQ(s.executeTranslated("SELECT 1 FROM t"), SQL_SUCCESS);
  EXPECT_TRUE(contains(fakeDriverLog(), "SQLExecDirect stmt=stmt1 sql=\"SELECT 1 FROM t\" rc=0")) << fakeDriverLog();
}

// The driver's SQLDisconnect frees its statements: ours free theirs first and answer 08S01 after.
void disconnectDetachesStatements() {
  Session session("rep");
  ODBCRepeaterStatement& s = session.s();
  std::unique_ptr<Statement> other(session.conn.createStatement());
  ASSERT_NE(other, nullptr);
  ASSERT_EQ(s.executeTranslated("SELECT 1 FROM t"), SQL_SUCCESS);
  ASSERT_EQ(session.conn.disconnect(), SQL_SUCCESS);
  EXPECT_TRUE(s.isDetached());
  EXPECT_EQ(s.executeTranslated("SELECT 1 FROM t"), SQL_ERROR);
  EXPECT_EQ(firstState(s).substr(0, 5), "08S01");
  EXPECT_EQ(s.fetch(), SQL_ERROR);
  EXPECT_EQ(firstState(s).substr(0, 5), "08S01");
  EXPECT_EQ(s.freeStmt(SQL_CLOSE), SQL_SUCCESS);
  EXPECT_EQ(other->freeStmt(SQL_DROP), SQL_SUCCESS);
  other.reset();
  const std::string log = fakeDriverLog();
  const std::size_t disconnect = log.find("SQLDisconnect dbc=dbc1");
  ASSERT_NE(disconnect, std::string::npos) << log;
  EXPECT_LT(log.find("SQLFreeHandle type=3 handle=stmt1 rc=0"), disconnect) << log;
  EXPECT_LT(log.find("SQLFreeHandle type=3 handle=stmt2 rc=0"), disconnect) << log;
  EXPECT_EQ(log.find("SQLFreeHandle type=3", disconnect), std::string::npos) << log;
  EXPECT_TRUE(logLines("INVALID").empty()) << log;
}

// A link the driver reports dead ends the connection: later calls answer 08S01 without the driver,
// and every handle is freed once.
void deadLinkEndsTheConnection() {
  Session session("rep");
  ODBCRepeaterStatement& s = session.s();
  std::unique_ptr<Statement> open(session.conn.createStatement());
  ASSERT_EQ(open->executeTranslated("SELECT 1 FROM t"), SQL_SUCCESS);
  EXPECT_EQ(s.executeTranslated("SELECT * FROM t WHERE 'BREAK THE LINK' = ''"), SQL_ERROR);
  EXPECT_EQ(firstState(s).substr(0, 9), "08S01 -30");
  EXPECT_FALSE(session.conn.isConnected());
  const std::size_t executions = logLines("SQLExecDirect ").size();
  EXPECT_EQ(s.executeTranslated("SELECT 1 FROM t"), SQL_ERROR);
  EXPECT_EQ(firstState(s).substr(0, 5), "08S01");
  EXPECT_EQ(open->fetch(), SQL_ERROR);
  EXPECT_EQ(firstState(*open).substr(0, 5), "08S01");
  EXPECT_EQ(logLines("SQLExecDirect ").size(), executions);
  EXPECT_EQ(open->freeStmt(SQL_DROP), SQL_SUCCESS);
  open.reset();
  EXPECT_TRUE(contains(fakeDriverLog(), "SQLDisconnect dbc=dbc1 rc=0")) << fakeDriverLog();
  EXPECT_TRUE(logLines("INVALID").empty()) << fakeDriverLog();
}

// Statement allocation: the old entry point where the new one is missing; the driver's reason when
// it refuses.
void statementAllocation() {
  {
    Session session("rep_odbc2");
    EXPECT_TRUE(contains(fakeDriverLog(), "SQLAllocStmt dbc=dbc1 output=stmt1 rc=0")) << fakeDriverLog();
    ASSERT_EQ(session.s().executeTranslated("SELECT 1 FROM t"), SQL_SUCCESS);
  }
  EXPECT_TRUE(contains(fakeDriverLog(), "SQLFreeStmt stmt=stmt1 option=1 rc=0")) << fakeDriverLog();
  std::unique_ptr<Environment> env(createEnvironment());
  ODBCRepeaterConnection conn(env.get());
  ASSERT_EQ(conn.connect("rep_allocfail", "ann", "pw"), SQL_SUCCESS);
  EXPECT_EQ(conn.createStatement(), nullptr);
  ASSERT_NE(conn.getDiagnosticHeader().getRecord(1), nullptr);
  EXPECT_EQ(conn.getDiagnosticHeader().getRecord(1)->getSqlstate(), "HY014");
  EXPECT_EQ(conn.getDiagnosticHeader().getRecord(1)->getNative(), -1222);
}

// A driver without SQLExecute: prepared texts answer "Driver configuration error".
void missingExecuteIsConfigurationError() {
  Session session("rep_noexec");
  ODBCRepeaterStatement& s = session.s();
  ASSERT_EQ(s.prepare(sql("SELECT 1 FROM t"), SQL_NTS), SQL_SUCCESS);
  EXPECT_EQ(s.execute(), SQL_ERROR);
  EXPECT_EQ(firstState(s), "HY000 100 [Brimel][DB2/NT64] Driver configuration error");
}

// SQLTables: no type means every type (NULL), never none ("").
void tablesAskForEveryTypeWhenNoneIsGiven() {
  Session session("rep");
  ODBCRepeaterStatement& s = session.s();
  ASSERT_EQ(s.tables(nullptr, 0, sql("SYSCAT"), SQL_NTS, sql("COLUMNS"), SQL_NTS, sql(""), SQL_NTS), SQL_SUCCESS);
  ASSERT_EQ(s.tables(nullptr, 0, nullptr, 0, sql("T"), SQL_NTS, nullptr, 0), SQL_SUCCESS);
  ASSERT_EQ(s.tables(nullptr, 0, nullptr, 0, sql("T"), SQL_NTS, sql("TABLEXX"), 5), SQL_SUCCESS);
  const std::vector<std::string> lines = logLines("SQLTables ");
  ASSERT_EQ(lines.size(), 3u) << fakeDriverLog();
  EXPECT_TRUE(contains(lines[0], "types=null")) << lines[0];
  EXPECT_TRUE(contains(lines[1], "types=null")) << lines[1];
  EXPECT_TRUE(contains(lines[2], "types=\"TABLE\"")) << lines[2];
}

// A driver with only wide entry points: names and texts arrive in UTF-8 with byte lengths; catalog
// names are read within their given lengths and reach the driver whole however long.
void wideOnlyDriverAnswersInUtf8() {
  Session session("rep_wide");
  ODBCRepeaterStatement& s = session.s();
  ASSERT_EQ(s.executeTranslated("SELECT WIDE FROM t"), SQL_SUCCESS);
  const std::string name = "W\xC3\x9Crt \xE5\x90\x8D";  // 9 bytes, 6 characters
  SQLCHAR buffer[64] = {};
  SQLSMALLINT length = 0;
  SQLSMALLINT type = 0;
  ASSERT_EQ(s.describeCol(1, buffer, sizeof buffer, &length, &type, nullptr, nullptr, nullptr), SQL_SUCCESS);
  EXPECT_EQ(reinterpret_cast<char*>(buffer), name);
  EXPECT_EQ(length, 9);
  EXPECT_EQ(type, SQL_VARCHAR);
  std::memset(buffer, 'x', sizeof buffer);
  ASSERT_EQ(s.colAttribute(1, SQL_DESC_NAME, buffer, sizeof buffer, &length, nullptr), SQL_SUCCESS);
  EXPECT_EQ(reinterpret_cast<char*>(buffer), name);
  EXPECT_EQ(length, 9);
  // Cut on a whole character, the full length still told.
  std::memset(buffer, 'x', sizeof buffer);
  ASSERT_EQ(s.colAttribute(1, SQL_DESC_NAME, buffer, 3, &length, nullptr), SQL_SUCCESS_WITH_INFO);
  EXPECT_STREQ(reinterpret_cast<char*>(buffer), "W");
  EXPECT_EQ(length, 9);
  ASSERT_EQ(s.describeCol(1, nullptr, 0, &length, nullptr, nullptr, nullptr, nullptr), SQL_SUCCESS);
  EXPECT_EQ(length, 9);

  // The text went through SQLExecDirectW; its trace line is a comment like every other.
  const std::string trace = test::readFile(std::getenv("TARNWELL_TRACE_FILE"));
  EXPECT_TRUE(contains(trace, "\n// 53 00 45 00 4c 00 45 00 43 00 54 00 20 00 57 00 ")) << trace;

  const std::string longName(300, 'N');
  ASSERT_EQ(s.primaryKeys(nullptr, 0, sql("SCHEMAXX"), 6, sql(longName.c_str()), SQL_NTS), SQL_SUCCESS);
  const std::vector<std::string> lines = logLines("SQLPrimaryKeysW ");
  ASSERT_EQ(lines.size(), 1u) << fakeDriverLog();
  EXPECT_TRUE(contains(lines[0], "schema=\"SCHEMA\" table=\"" + longName + "\"")) << lines[0];
}

// SQLDescribeParam: long text is offered as wide text; nothing changes where the driver failed.
// The adapted driver counts a text's bytes in its own code page; the client reads UTF-8, or UTF-16
// through the wide functions: a character column's octet length leaves room for four bytes a
// character, over either entry point of the driver. Other columns keep the driver's answer.
void octetLengthLeavesRoomForTheClientsEncoding() {
  for (const char* dataSource : {"rep", "rep_wide"}) {
    SCOPED_TRACE(dataSource);
    Session session(dataSource);
    ODBCRepeaterStatement& s = session.s();
    ASSERT_EQ(s.executeTranslated("SELECT WIDE FROM t"), SQL_SUCCESS);
    SQLLEN octets = -1;
    ASSERT_EQ(s.colAttribute(1, SQL_DESC_OCTET_LENGTH, nullptr, 0, nullptr, &octets), SQL_SUCCESS);
    EXPECT_EQ(octets, 4 * 31);
    ASSERT_EQ(s.freeStmt(SQL_CLOSE), SQL_SUCCESS);
    ASSERT_EQ(s.executeTranslated("SELECT 1"), SQL_SUCCESS);
    ASSERT_EQ(s.colAttribute(1, SQL_DESC_OCTET_LENGTH, nullptr, 0, nullptr, &octets), SQL_SUCCESS);
    EXPECT_EQ(octets, 31);
  }
}

void describeParameterChangesOnlyAnswers() {
  Session session("rep");
  ODBCRepeaterStatement& s = session.s();
  ASSERT_EQ(s.prepare(sql("SELECT a FROM t WHERE b = ?"), SQL_NTS), SQL_SUCCESS);
  SQLSMALLINT count = 0;
  EXPECT_EQ(s.numParams(&count), SQL_SUCCESS);
  EXPECT_EQ(count, 1);
  SQLSMALLINT type = 0;
  EXPECT_EQ(s.describeParameter(1, &type, nullptr, nullptr, nullptr), SQL_SUCCESS);
  EXPECT_EQ(type, SQL_WLONGVARCHAR);
  type = SQL_LONGVARCHAR;
  EXPECT_EQ(s.describeParameter(2, &type, nullptr, nullptr, nullptr), SQL_ERROR);
  EXPECT_EQ(type, SQL_LONGVARCHAR);
}

// The trace: bound columns never past their buffers, every line a comment.
void traceShowsWhatTheBuffersHold() {
  Session session("rep");
  ODBCRepeaterStatement& s = session.s();
  char column[4] = {};
  SQLLEN length = 0;
  ASSERT_EQ(s.bindCol(1, SQL_C_CHAR, column, sizeof column, &length), SQL_SUCCESS);
  ASSERT_EQ(s.executeTranslated("SELECT WIDE FROM t"), SQL_SUCCESS);
  ASSERT_EQ(s.fetch(), SQL_SUCCESS_WITH_INFO);
  ASSERT_EQ(s.columns(nullptr, 0, nullptr, 0, sql("T"), SQL_NTS, nullptr, 0), SQL_SUCCESS);
  const std::string trace = test::readFile(std::getenv("TARNWELL_TRACE_FILE"));
  // 39 bytes of text, 4 of buffer: the trace shows what the buffer holds.
  EXPECT_TRUE(contains(trace, "// repeater fetch column (39): 1: 5a 6f c3 00 \n")) << trace;
  EXPECT_TRUE(contains(trace, "// repeater columns: NULL, 0, NULL, 0, \"T\", SQL_NTS, NULL, 0\n")) << trace;
}

// A client that binds relative addresses and sets a bind offset (as pyodbc's fast_executemany does
// for parameters), in a row-wise structure whose length variables are not aligned: the trace reads
// each where the layout puts it.
void traceFollowsTheRowLayout() {
  Session session("rep");
  ODBCRepeaterStatement& s = session.s();
  alignas(8) unsigned char block[64] = {};
  constexpr std::size_t kValueAt = 1;
  constexpr std::size_t kLengthAt = 9;  // not a multiple of eight
  SQLLEN offset = static_cast<SQLLEN>(reinterpret_cast<std::uintptr_t>(block));
  ASSERT_EQ(s.setStmtAttr(SQL_ATTR_ROW_BIND_TYPE, reinterpret_cast<SQLPOINTER>(sizeof block), 0), SQL_SUCCESS);
  ASSERT_EQ(s.setStmtAttr(SQL_ATTR_ROW_BIND_OFFSET_PTR, &offset, 0), SQL_SUCCESS);
  ASSERT_EQ(s.bindCol(1, SQL_C_CHAR, reinterpret_cast<SQLPOINTER>(kValueAt), 8, reinterpret_cast<SQLLEN*>(kLengthAt)),
            SQL_SUCCESS);
  ASSERT_EQ(s.executeTranslated("SELECT 1 FROM t"), SQL_SUCCESS);
  ASSERT_EQ(s.fetch(), SQL_SUCCESS) << firstState(s);
  SQLLEN length = 0;
  std::memcpy(&length, block + kLengthAt, sizeof length);
  EXPECT_EQ(length, 1);
  EXPECT_EQ(block[kValueAt], '1');

  ASSERT_EQ(s.freeStmt(SQL_CLOSE), SQL_SUCCESS);
  ASSERT_EQ(s.freeStmt(SQL_UNBIND), SQL_SUCCESS);
  ASSERT_EQ(s.setStmtAttr(SQL_ATTR_PARAM_BIND_TYPE, reinterpret_cast<SQLPOINTER>(sizeof block), 0), SQL_SUCCESS);
  ASSERT_EQ(s.setStmtAttr(SQL_ATTR_PARAM_BIND_OFFSET_PTR, &offset, 0), SQL_SUCCESS);
  std::memcpy(block + kValueAt, "ab", 3);
  const SQLLEN nts = SQL_NTS;
  std::memcpy(block + kLengthAt, &nts, sizeof nts);
  ASSERT_EQ(s.bindParameter(1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 7, 0, reinterpret_cast<SQLPOINTER>(kValueAt),
                            8, reinterpret_cast<SQLLEN*>(kLengthAt)),
            SQL_SUCCESS);
  ASSERT_EQ(s.executeTranslated("SELECT 1 FROM t WHERE a = ?"), SQL_SUCCESS) << firstState(s);
  EXPECT_EQ(logLines("param ").back(), "param stmt=stmt1 n=1 ctype=1 sqltype=12 size=7 indicator=-3 bytes=6162");
  const std::string trace = test::readFile(std::getenv("TARNWELL_TRACE_FILE"));
  EXPECT_TRUE(contains(trace, "// repeater fetch column (1): 1: 31 \n")) << trace;
  EXPECT_TRUE(contains(trace, "// parm (-3): 1: 61 62 \n")) << trace;
}

constexpr ChildCase kChildCases[] = {
    {"BoundParametersReachTheDriverAsSet", boundParametersReachTheDriverAsSet},
    {"ParameterArraysRunInTheDriver", parameterArraysRunInTheDriver},
    {"DataAtExecutionGoesThrough", dataAtExecutionGoesThrough},
    {"AnsiDriverGetsNarrowText", ansiDriverGetsNarrowText},
    {"SubstitutedParametersAreLiterals", substitutedParametersAreLiterals},
    {"ReadOnlyRefusesChanges", readOnlyRefusesChanges},
    {"DisconnectDetachesStatements", disconnectDetachesStatements},
    {"DeadLinkEndsTheConnection", deadLinkEndsTheConnection},
    {"StatementAllocation", statementAllocation},
    {"MissingExecuteIsConfigurationError", missingExecuteIsConfigurationError},
    {"TablesAskForEveryTypeWhenNoneIsGiven", tablesAskForEveryTypeWhenNoneIsGiven},
    {"WideOnlyDriverAnswersInUtf8", wideOnlyDriverAnswersInUtf8},
    {"OctetLengthLeavesRoomForTheClientsEncoding", octetLengthLeavesRoomForTheClientsEncoding},
    {"DescribeParameterChangesOnlyAnswers", describeParameterChangesOnlyAnswers},
    {"TraceShowsWhatTheBuffersHold", traceShowsWhatTheBuffersHold},
    {"TraceFollowsTheRowLayout", traceFollowsTheRowLayout},
};

[[maybe_unused]] const bool kChildCasesRegistered =
    registerChildCases(kChildSwitch, "RepeaterStatementChild", kChildCases, __FILE__, __LINE__);

// ---- the parent side ----------------------------------------------------------------------------

class RepeaterStatement : public ::testing::TestWithParam<ChildCase> {};

TEST_P(RepeaterStatement, RunsInOwnProcess) {
  OdbcSandbox sandbox;
  sandbox.setDriverSettings({{"TraceFile", sandbox.tracePath().string()}});
  sandbox.addDriverSection("Fake", {{"Driver", fakeDriver("")}});
  sandbox.addDriverSection("Fake ANSI", {{"Driver", fakeDriver("_ansi")}});
  sandbox.addDriverSection("Fake Wide", {{"Driver", fakeDriver("_wide")}});
  sandbox.addDriverSection("Fake ODBC 2", {{"Driver", fakeDriver("_odbc2")}});
  sandbox.addDriverSection("Fake No Execute", {{"Driver", fakeDriver("_noexec")}});
  sandbox.addDataSource("fake", {{"Driver", "Fake"}});
  sandbox.addDataSource("fake400", {{"Driver", "Fake"}, {"FakeDbmsName", "DB2/400"}});
  sandbox.addDataSource("fake_allocfail", {{"Driver", "Fake"}, {"FakeAllocStmtState", "HY014"}});
  sandbox.addDataSource("ansi", {{"Driver", "Fake ANSI"}});
  sandbox.addDataSource("wide", {{"Driver", "Fake Wide"}});
  sandbox.addDataSource("odbc2", {{"Driver", "Fake ODBC 2"}});
  sandbox.addDataSource("noexec", {{"Driver", "Fake No Execute"}});
  sandbox.addDataSource("rep", {{"DriverDSN", "fake"}});
  sandbox.addDataSource("rep_ansi", {{"DriverDSN", "ansi"}});
  sandbox.addDataSource("rep_wide", {{"DriverDSN", "wide"}});
  sandbox.addDataSource("rep_odbc2", {{"DriverDSN", "odbc2"}});
  sandbox.addDataSource("rep_noexec", {{"DriverDSN", "noexec"}});
  sandbox.addDataSource("rep_subst", {{"DriverDSN", "fake"}, {"ParameterBinding", "No"}});
  sandbox.addDataSource("rep_400", {{"DriverDSN", "fake400"}});
  sandbox.addDataSource("rep_readonly", {{"DriverDSN", "fake"}, {"ReadOnly", "Yes"}});
  sandbox.addDataSource("rep_allocfail", {{"DriverDSN", "fake_allocfail"}});
  auto env = sandbox.env();
  env["FAKEDRIVER_LOG"] = (sandbox.dir() / "fake.log").string();
  env["TARNWELL_TRACE_FILE"] = sandbox.tracePath().string();
  const auto result = runChildCase(kChildSwitch, "RepeaterStatementChild", GetParam().name, env);
  EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
  EXPECT_NE(result.out.find("[  PASSED  ] 1 test"), std::string::npos) << result.out;
}

INSTANTIATE_TEST_SUITE_P(Child, RepeaterStatement, ::testing::ValuesIn(kChildCases), childCaseName);

}  // namespace
}  // namespace tarnwell
