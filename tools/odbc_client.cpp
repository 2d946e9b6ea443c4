// A scriptable ODBC client for tests and demos. It links the unixODBC Driver Manager and reads one
// command per argument (or per stdin line when given "-"):
//   env [2|3]            allocate an environment and set SQL_ATTR_ODBC_VERSION (default 3)
//   dbc                  allocate a connection
//   connect DSN [UID [PWD]]
//   driverconnect TEXT   SQLDriverConnect without prompting; prints the completed string
//   driverconnectw TEXT  the same through SQLDriverConnectW
//   driverconnectas MODE TEXT  SQLDriverConnect with completion MODE (a number) and a window handle
//   autocommit 0|1       SQLSetConnectAttr(SQL_ATTR_AUTOCOMMIT)
//   endtran commit|rollback  SQLEndTran on the connection
//   getinfo N            SQLGetInfo as text (string items) or number (tries both by width)
//   exec SQL             SQLExecDirect on a new statement, printing the rows tab-separated
//   prepexec SQL         the same through SQLPrepare and SQLExecute
//   getenvattr N         SQLGetEnvAttr as a 32-bit number
//   connectw DSN [UID [PWD]]  SQLConnectW
//   open SQL             SQLExecDirect on a kept statement with a static (scrollable) cursor
//   scroll ORIENTATION OFFSET  SQLFetchScroll on the kept statement; prints column 1 as "at <text>"
//   close                frees the kept statement
//   road direct|prepared SQL [|| PARAM]...   runs SQL on a new statement by SQLExecDirect or by
//                        SQLPrepare + SQLExecute, each PARAM bound first (s:text as SQL_VARCHAR,
//                        i:number as SQL_BIGINT, d:yyyy-mm-dd as SQL_TYPE_DATE, null), and prints
//                        every result in turn ("result N", its rows, or its row count) through
//                        SQLMoreResults
//   paramarray column|row direct|prepared N SQL   binds N rows of (id = 1..N, name = "name-<id>")
//                        to the two markers of SQL, column-wise or row-wise, runs it once by
//                        SQLExecDirect or SQLPrepare + SQLExecute and prints the processed count,
//                        each row whose status is not success, and how many rows each status has
//   columns SCHEMA TABLE SQLColumns (SCHEMA "-" for none), printing the column count and the rows
//   describe SQL         SQLExecDirect, then SQLDescribeCol and SQLColAttribute(SQL_DESC_CONCISE_TYPE) of
//                        each result column ("column N NAME TYPE CONCISE-TYPE")
//                        and the rows
//   disconnect | freedbc | freeenv
// Every call prints "<name> rc=<code>" and then each diagnostic record as "diag <state> <native> <text>".
#include <sql.h>
#include <sqlext.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The three handles persist across commands, so a script has to run env before dbc and dbc before
// connect or any statement command; the free commands reset them to null handles afterwards.
SQLHENV env = SQL_NULL_HENV;
SQLHDBC dbc = SQL_NULL_HDBC;
// Only open, scroll and close use this statement; it stays allocated between commands so that
// scroll can move the cursor that open created.
SQLHSTMT kept = SQL_NULL_HSTMT;

// Reads diagnostic records from 1 upward until SQLGetDiagRec stops succeeding, which happens past
// the last record. The state buffer holds five characters plus the terminator, and longer message
// text is cut to fit the 2048-byte buffer.
void printDiagnostics(SQLSMALLINT type, SQLHANDLE handle) {
  for (SQLSMALLINT i = 1;; ++i) {
    SQLCHAR state[6] = {0};
    SQLINTEGER native = 0;
    SQLCHAR text[2048] = {0};
    SQLSMALLINT len = 0;
    SQLRETURN rc = SQLGetDiagRec(type, handle, i, state, &native, text, sizeof text, &len);
    if (!SQL_SUCCEEDED(rc)) break;
    std::printf("diag %s %d %s\n", state, static_cast<int>(native), text);
  }
}

// Diagnostics are printed only for results other than SQL_SUCCESS and SQL_NO_DATA, such as
// SQL_SUCCESS_WITH_INFO and SQL_ERROR. A null handle skips them, which close relies on because its
// handle has already been freed. Flushing puts each line out before the next ODBC call runs.
void report(const char* name, SQLRETURN rc, SQLSMALLINT type, SQLHANDLE handle) {
  std::printf("%s rc=%d\n", name, static_cast<int>(rc));
  if (rc != SQL_SUCCESS && rc != SQL_NO_DATA && handle != nullptr) printDiagnostics(type, handle);
  std::fflush(stdout);
}

// Returns the text after the first `words` words, splitting on single spaces so that spaces inside
// the remainder are kept. For example, "road direct SELECT 1" with words 2 gives "SELECT 1". Two
// adjacent spaces count as an empty word, and a line with too few words gives an empty string.
std::string rest(const std::string& line, size_t words) {
  size_t pos = 0;
  for (size_t i = 0; i < words; ++i) {
    pos = line.find(' ', pos);
    if (pos == std::string::npos) return {};
    // Steps past the space so that the next search, or the returned remainder, starts at the
    // following word.
    ++pos;
  }
  return line.substr(pos);
}

// Every column is read as SQL_C_CHAR into a 4096-byte buffer. A longer value comes back as
// SQL_SUCCESS_WITH_INFO, which still counts as success, so the row shows the truncated text rather
// than "<error>".
void printRows(SQLHSTMT stmt, SQLSMALLINT cols) {
  SQLRETURN rc;
  while (SQL_SUCCEEDED(rc = SQLFetch(stmt))) {
    std::string row;
    for (SQLSMALLINT c = 1; c <= cols; ++c) {
      char buf[4096];
      SQLLEN ind = 0;
      SQLRETURN g = SQLGetData(stmt, c, SQL_C_CHAR, buf, sizeof buf, &ind);
      if (c > 1) row += '\t';
      if (!SQL_SUCCEEDED(g))
        row += "<error>";
      else if (ind == SQL_NULL_DATA)
        row += "NULL";
      else
        row += buf;
    }
    std::printf("row %s\n", row.c_str());
  }
  // SQL_NO_DATA is the normal end of the rows, so only an error or another early stop is reported.
  if (rc != SQL_NO_DATA) report("fetch", rc, SQL_HANDLE_STMT, stmt);
}

// Uses a fresh statement on every call and frees it at the end. On the prepared path a failed
// SQLPrepare skips SQLExecute, so the "exec" line then repeats the prepare result.
void execute(const std::string& sql, bool prepared) {
  SQLHSTMT stmt = SQL_NULL_HSTMT;
  SQLRETURN rc = SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
  report("allocstmt", rc, SQL_HANDLE_DBC, dbc);
  if (!SQL_SUCCEEDED(rc)) return;
  if (prepared) {
    rc = SQLPrepare(stmt, (SQLCHAR*)sql.c_str(), SQL_NTS);
    report("prepare", rc, SQL_HANDLE_STMT, stmt);
    if (SQL_SUCCEEDED(rc)) rc = SQLExecute(stmt);
  } else {
    rc = SQLExecDirect(stmt, (SQLCHAR*)sql.c_str(), SQL_NTS);
  }
  report("exec", rc, SQL_HANDLE_STMT, stmt);
  if (SQL_SUCCEEDED(rc)) {
    SQLSMALLINT cols = 0;
    SQLNumResultCols(stmt, &cols);
    // A statement with no result columns, such as an INSERT, prints its affected-row count
    // instead. The count stays -1 if SQLRowCount fails.
    if (cols == 0) {
      SQLLEN count = -1;
      SQLRowCount(stmt, &count);
      std::printf("rowcount %ld\n", static_cast<long>(count));
    }
    if (cols > 0) printRows(stmt, cols);
  }
  SQLFreeHandle(SQL_HANDLE_STMT, stmt);
  std::fflush(stdout);
}

// One bound value of the road command; the buffers live until the statement is freed.
struct RoadParameter {
  // The defaults describe a text value with SQL_NTS. The null case keeps these types and changes
  // only the indicator.
  SQLSMALLINT cType = SQL_C_CHAR;
  SQLSMALLINT sqlType = SQL_VARCHAR;
  std::string text;
  SQLBIGINT number = 0;
  SQL_DATE_STRUCT date{};
  SQLLEN indicator = SQL_NTS;
};

// Splits the spec on " || " with its surrounding spaces. For example, "SELECT ? || i:5 || null"
// gives the SQL "SELECT ?" and two parameters. The vector of parameters is sized once and never
// resized, so the addresses passed to SQLBindParameter stay valid until execution reads them.
void road(const std::string& mode, const std::string& spec) {
  std::vector<std::string> parts;
  for (size_t start = 0;;) {
    const size_t bar = spec.find(" || ", start);
    parts.push_back(spec.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
    if (bar == std::string::npos) break;
    // Skips the four-character separator.
    start = bar + 4;
  }
  const std::string sql = parts[0];
  std::vector<RoadParameter> params(parts.size() - 1);
  SQLHSTMT stmt = SQL_NULL_HSTMT;
  SQLRETURN rc = SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
  report("allocstmt", rc, SQL_HANDLE_DBC, dbc);
  if (!SQL_SUCCEEDED(rc)) return;
  for (size_t k = 0; k < params.size(); ++k) {
    RoadParameter& p = params[k];
    const std::string& given = parts[k + 1];
    void* value = nullptr;
    SQLLEN bufferLength = 0;
    // With SQL_NULL_DATA the driver does not read the value, so any valid address will do.
    if (given == "null") {
      p.indicator = SQL_NULL_DATA;
      value = &p.number;
    } else if (given.rfind("i:", 0) == 0) {
      p.cType = SQL_C_SBIGINT;
      p.sqlType = SQL_BIGINT;
      p.number = std::strtoll(given.c_str() + 2, nullptr, 10);
      // A fixed-size C type takes its length from the type, so the indicator only has to be
      // neither SQL_NULL_DATA nor SQL_NTS.
      p.indicator = 0;
      value = &p.number;
    } else if (given.rfind("d:", 0) == 0) {
      p.cType = SQL_C_TYPE_DATE;
      p.sqlType = SQL_TYPE_DATE;
      int y = 0, m = 0, d = 0;
      // Any field that sscanf cannot read stays 0, so "d:2020" gives month 0 and day 0.
      std::sscanf(given.c_str() + 2, "%d-%d-%d", &y, &m, &d);
      p.date = SQL_DATE_STRUCT{static_cast<SQLSMALLINT>(y), static_cast<SQLUSMALLINT>(m), static_cast<SQLUSMALLINT>(d)};
      p.indicator = 0;
      value = &p.date;
    } else {
      // Anything that is not "null", "i:" or "d:" is text. The "s:" prefix is optional and is
      // stripped only when present.
      p.text = given.rfind("s:", 0) == 0 ? given.substr(2) : given;
      value = p.text.data();
      // The buffer length counts the terminator, and the indicator keeps SQL_NTS, so the driver
      // measures the text itself.
      bufferLength = static_cast<SQLLEN>(p.text.size() + 1);
    }
    // The column size is the text length, or 20 for non-text values and for empty text. For
    // example, "s:abc" gives 3 and "i:5" gives 20. A failed bind is reported, but binding and
    // execution still go on.
    rc = SQLBindParameter(stmt, static_cast<SQLUSMALLINT>(k + 1), SQL_PARAM_INPUT, p.cType, p.sqlType,
                          p.text.size() > 0 ? p.text.size() : 20, 0, value, bufferLength, &p.indicator);
    report("bind", rc, SQL_HANDLE_STMT, stmt);
  }
  if (mode == "prepared") {
    rc = SQLPrepare(stmt, (SQLCHAR*)sql.c_str(), SQL_NTS);
    report("prepare", rc, SQL_HANDLE_STMT, stmt);
    if (SQL_SUCCEEDED(rc)) rc = SQLExecute(stmt);
  } else {
    rc = SQLExecDirect(stmt, (SQLCHAR*)sql.c_str(), SQL_NTS);
  }
  report("exec", rc, SQL_HANDLE_STMT, stmt);
  // Each pass prints one result, numbered from 1. SQLMoreResults returns SQL_NO_DATA after the
  // last result, and that value does not count as success, so the loop ends there; an error ends
  // it too, after being reported.
  for (int result = 1; SQL_SUCCEEDED(rc); ++result) {
    std::printf("result %d\n", result);
    SQLSMALLINT cols = 0;
    SQLNumResultCols(stmt, &cols);
    if (cols == 0) {
      SQLLEN count = -1;
      SQLRowCount(stmt, &count);
      std::printf("rowcount %ld\n", static_cast<long>(count));
    } else {
      printRows(stmt, cols);
    }
    rc = SQLMoreResults(stmt);
    if (rc != SQL_NO_DATA) report("moreresults", rc, SQL_HANDLE_STMT, stmt);
  }
  SQLFreeHandle(SQL_HANDLE_STMT, stmt);
  std::fflush(stdout);
}

// Fills both a row-wise array and column-wise arrays with the same data, then binds only the one
// that binding selects. For example, with N = 3 the ids are 1, 2 and 3 and the names are "name-1"
// to "name-3".
void parameterArray(const std::string& binding, const std::string& mode, size_t rows, const std::string& sql) {
  SQLHSTMT stmt = SQL_NULL_HSTMT;
  SQLRETURN rc = SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
  report("allocstmt", rc, SQL_HANDLE_DBC, dbc);
  if (!SQL_SUCCEEDED(rc)) return;
  // In row-wise binding, SQL_ATTR_PARAM_BIND_TYPE set to sizeof(Row) is the stride: the driver
  // finds row r's id at the first row's id address plus r times sizeof(Row), and the same applies
  // to each indicator.
  struct Row {
    SQLINTEGER id;
    SQLLEN idIndicator;
    char name[32];
    SQLLEN nameIndicator;
  };
  std::vector<Row> rowWise(rows);
  std::vector<SQLINTEGER> ids(rows);
  std::vector<SQLLEN> idIndicators(rows, 0);
  // In column-wise binding, the names sit back to back in 32-byte slots, and the buffer length of
  // 32 passed to SQLBindParameter serves as the stride between them.
  std::vector<char> names(rows * 32, '\0');
  std::vector<SQLLEN> nameIndicators(rows, SQL_NTS);
  for (size_t r = 0; r < rows; ++r) {
    const int id = static_cast<int>(r + 1);
    rowWise[r] = Row{id, 0, {}, SQL_NTS};
    std::snprintf(rowWise[r].name, sizeof rowWise[r].name, "name-%d", id);
    ids[r] = id;
    std::snprintf(&names[r * 32], 32, "name-%d", id);
  }
  // 999 is not an ODBC parameter status, so any row the driver never sets shows up as 999 in the
  // counts.
  std::vector<SQLUSMALLINT> status(rows, 999);
  SQLULEN processed = 0;
  // These attributes are set before binding and execution, and their results are not checked. The
  // row count is passed as a pointer-sized value.
  SQLSetStmtAttr(stmt, SQL_ATTR_PARAMSET_SIZE, (SQLPOINTER)rows, 0);
  SQLSetStmtAttr(stmt, SQL_ATTR_PARAM_STATUS_PTR, status.data(), 0);
  SQLSetStmtAttr(stmt, SQL_ATTR_PARAMS_PROCESSED_PTR, &processed, 0);
  if (binding == "row") {
    // Column-wise binding is the ODBC default, so only the row-wise path sets a bind type.
    rc = SQLSetStmtAttr(stmt, SQL_ATTR_PARAM_BIND_TYPE, (SQLPOINTER)sizeof(Row), 0);
    report("bindtype", rc, SQL_HANDLE_STMT, stmt);
    SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &rowWise[0].id, 0,
                     &rowWise[0].idIndicator);
    // A column size of 31 leaves room in each 32-byte name buffer for the terminator.
    SQLBindParameter(stmt, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 31, 0, rowWise[0].name, 32,
                     &rowWise[0].nameIndicator);
  } else {
    SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, ids.data(), 0, idIndicators.data());
    SQLBindParameter(stmt, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 31, 0, names.data(), 32, nameIndicators.data());
  }
  if (mode == "prepared") {
    rc = SQLPrepare(stmt, (SQLCHAR*)sql.c_str(), SQL_NTS);
    report("prepare", rc, SQL_HANDLE_STMT, stmt);
    if (SQL_SUCCEEDED(rc)) rc = SQLExecute(stmt);
  } else {
    rc = SQLExecDirect(stmt, (SQLCHAR*)sql.c_str(), SQL_NTS);
  }
  report("exec", rc, SQL_HANDLE_STMT, stmt);
  // The processed count is printed even when execution failed. It stays 0 if the driver never
  // writes it.
  std::printf("processed %lu\n", static_cast<unsigned long>(processed));
  // std::map keeps the status values in ascending order, so the statuscount lines come out sorted.
  std::map<int, size_t> counts;
  for (size_t r = 0; r < rows; ++r) {
    ++counts[status[r]];
    if (status[r] != SQL_PARAM_SUCCESS) std::printf("status row %zu = %d\n", r + 1, static_cast<int>(status[r]));
  }
  for (const auto& [value, count] : counts) std::printf("statuscount %d %zu\n", value, count);
  SQLLEN count = -1;
  SQLRowCount(stmt, &count);
  std::printf("rowcount %ld\n", static_cast<long>(count));
  SQLFreeHandle(SQL_HANDLE_STMT, stmt);
  std::fflush(stdout);
}

// Passes null for the catalog and the column name, so every column of the matching table is
// listed. A schema of "-" passes null with length 0, and the table name goes in as a search
// pattern.
void columns(const std::string& schema, const std::string& table) {
  SQLHSTMT stmt = SQL_NULL_HSTMT;
  SQLRETURN rc = SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
  report("allocstmt", rc, SQL_HANDLE_DBC, dbc);
  if (!SQL_SUCCEEDED(rc)) return;
  rc = SQLColumns(stmt, nullptr, 0, schema == "-" ? nullptr : (SQLCHAR*)schema.c_str(), schema == "-" ? 0 : SQL_NTS,
                  (SQLCHAR*)table.c_str(), SQL_NTS, nullptr, 0);
  report("columns", rc, SQL_HANDLE_STMT, stmt);
  if (SQL_SUCCEEDED(rc)) {
    SQLSMALLINT cols = 0;
    SQLNumResultCols(stmt, &cols);
    std::printf("resultcolumns %d\n", static_cast<int>(cols));
    printRows(stmt, cols);
  }
  SQLFreeHandle(SQL_HANDLE_STMT, stmt);
  std::fflush(stdout);
}

// Describes each column before fetching any rows. If either SQLDescribeCol or SQLColAttribute
// fails for a column, that column's result is reported in place of its line.
void describe(const std::string& sql) {
  SQLHSTMT stmt = SQL_NULL_HSTMT;
  SQLRETURN rc = SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
  report("allocstmt", rc, SQL_HANDLE_DBC, dbc);
  if (!SQL_SUCCEEDED(rc)) return;
  rc = SQLExecDirect(stmt, (SQLCHAR*)sql.c_str(), SQL_NTS);
  report("exec", rc, SQL_HANDLE_STMT, stmt);
  if (SQL_SUCCEEDED(rc)) {
    SQLSMALLINT cols = 0;
    SQLNumResultCols(stmt, &cols);
    for (SQLSMALLINT c = 1; c <= cols; ++c) {
      SQLCHAR name[256] = {0};
      SQLSMALLINT nameLength = 0;
      SQLSMALLINT type = 0;
      SQLULEN size = 0;
      SQLSMALLINT digits = 0;
      SQLSMALLINT nullable = 0;
      rc = SQLDescribeCol(stmt, static_cast<SQLUSMALLINT>(c), name, sizeof name, &nameLength, &type, &size, &digits,
                          &nullable);
      SQLLEN concise = 0;
      if (SQL_SUCCEEDED(rc))
        rc = SQLColAttribute(stmt, static_cast<SQLUSMALLINT>(c), SQL_DESC_CONCISE_TYPE, nullptr, 0, nullptr, &concise);
      if (!SQL_SUCCEEDED(rc))
        report("describecol", rc, SQL_HANDLE_STMT, stmt);
      else
        std::printf("column %d %s %d %ld\n", static_cast<int>(c), name, static_cast<int>(type),
                    static_cast<long>(concise));
    }
    printRows(stmt, cols);
  }
  SQLFreeHandle(SQL_HANDLE_STMT, stmt);
  std::fflush(stdout);
}

// The command word is read from a stream. Short arguments are read with operator>>, while free
// text such as SQL or connection strings comes from rest so that its spaces survive. Blank lines
// and lines starting with '#' are ignored.
void run(const std::string& line) {
  std::istringstream in(line);
  std::string cmd;
  in >> cmd;
  if (cmd == "env") {
    std::string v;
    in >> v;
    report("allocenv", SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env), SQL_HANDLE_ENV, env);
    // Any argument other than "2", including a missing one, selects ODBC 3.
    SQLINTEGER version = v == "2" ? SQL_OV_ODBC2 : SQL_OV_ODBC3;
    report("setenvattr", SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, (SQLPOINTER)(intptr_t)version, 0), SQL_HANDLE_ENV,
           env);
  } else if (cmd == "getenvattr") {
    int attribute = 0;
    in >> attribute;
    SQLINTEGER value = -1;
    // The value is read into a 32-bit integer, and it is printed only on success.
    SQLRETURN rc = SQLGetEnvAttr(env, attribute, &value, 0, nullptr);
    report("getenvattr", rc, SQL_HANDLE_ENV, env);
    if (SQL_SUCCEEDED(rc)) std::printf("envattr %d %d\n", attribute, static_cast<int>(value));
  } else if (cmd == "connectw") {
    std::string dsn, uid, pwd;
    in >> dsn >> uid >> pwd;
    // Copies each byte into one SQLWCHAR, so only ASCII text converts correctly. A missing UID or
    // PWD becomes an empty string, not a null pointer.
    auto widen = [](const std::string& text) {
      std::vector<SQLWCHAR> wide(text.begin(), text.end());
      wide.push_back(0);
      return wide;
    };
    auto wdsn = widen(dsn), wuid = widen(uid), wpwd = widen(pwd);
    report("connectw", SQLConnectW(dbc, wdsn.data(), SQL_NTS, wuid.data(), SQL_NTS, wpwd.data(), SQL_NTS),
           SQL_HANDLE_DBC, dbc);
  } else if (cmd == "dbc") {
    report("allocdbc", SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc), SQL_HANDLE_ENV, env);
  } else if (cmd == "connect") {
    // A missing UID or PWD is passed as an empty string.
    std::string dsn, uid, pwd;
    in >> dsn >> uid >> pwd;
    report(
        "connect",
        SQLConnect(dbc, (SQLCHAR*)dsn.c_str(), SQL_NTS, (SQLCHAR*)uid.c_str(), SQL_NTS, (SQLCHAR*)pwd.c_str(), SQL_NTS),
        SQL_HANDLE_DBC, dbc);
  } else if (cmd == "driverconnect") {
    std::string text = rest(line, 1);
    SQLCHAR out[4096] = {0};
    SQLSMALLINT outLen = 0;
    SQLRETURN rc =
        SQLDriverConnect(dbc, nullptr, (SQLCHAR*)text.c_str(), SQL_NTS, out, sizeof out, &outLen, SQL_DRIVER_NOPROMPT);
    report("driverconnect", rc, SQL_HANDLE_DBC, dbc);
    if (SQL_SUCCEEDED(rc)) std::printf("completed %s\n", out);
  } else if (cmd == "driverconnectw") {
    const std::string text = rest(line, 1);
    std::vector<SQLWCHAR> in(text.begin(), text.end());
    in.push_back(0);
    SQLWCHAR out[4096] = {0};
    SQLSMALLINT outLen = 0;
    // For the wide call the buffer length counts characters, so 4096 matches the array size.
    SQLRETURN rc = SQLDriverConnectW(dbc, nullptr, in.data(), SQL_NTS, out, 4096, &outLen, SQL_DRIVER_NOPROMPT);
    report("driverconnectw", rc, SQL_HANDLE_DBC, dbc);
    if (SQL_SUCCEEDED(rc)) {
      std::string completed;
      // Stops at outLen or at a terminator, whichever comes first. Characters outside ASCII are
      // printed as '?'.
      for (SQLSMALLINT i = 0; i < outLen && out[i] != 0; ++i)
        completed += static_cast<char>(out[i] < 128 ? out[i] : '?');
      std::printf("completed %s\n", completed.c_str());
    }
  } else if (cmd == "driverconnectas") {
    int mode = 0;
    in >> mode;
    const std::string text = rest(line, 2);
    SQLCHAR out[4096] = {0};
    SQLSMALLINT outLen = 0;
    // Some window for the modes that may prompt; the driver must not need one to go on.
    static int window = 0;
    // The address only has to be a non-null window handle. It is static so that it stays valid
    // across calls.
    SQLRETURN rc = SQLDriverConnect(dbc, reinterpret_cast<SQLHWND>(&window), (SQLCHAR*)text.c_str(), SQL_NTS, out,
                                    sizeof out, &outLen, static_cast<SQLUSMALLINT>(mode));
    report("driverconnectas", rc, SQL_HANDLE_DBC, dbc);
    if (SQL_SUCCEEDED(rc)) std::printf("completed %s\n", out);
  } else if (cmd == "autocommit") {
    int value = 1;
    in >> value;
    // Integer connection attributes travel in the pointer argument itself, so the value is cast to
    // a pointer-sized integer.
    report("autocommit",
           SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(static_cast<intptr_t>(value)), 0),
           SQL_HANDLE_DBC, dbc);
  } else if (cmd == "endtran") {
    std::string what;
    in >> what;
    // Any word other than "rollback" commits.
    report("endtran", SQLEndTran(SQL_HANDLE_DBC, dbc, what == "rollback" ? SQL_ROLLBACK : SQL_COMMIT), SQL_HANDLE_DBC,
           dbc);
  } else if (cmd == "getinfo") {
    int item = 0;
    in >> item;
    char buf[4096] = {0};
    SQLSMALLINT len = 0;
    // One buffer serves both readings: text prints buf as a string, and u32 prints its first four
    // bytes. Because buf starts zeroed, a 16-bit item leaves the upper bytes 0, so on a
    // little-endian host u32 equals the item's value.
    SQLRETURN rc = SQLGetInfo(dbc, static_cast<SQLUSMALLINT>(item), buf, sizeof buf, &len);
    report("getinfo", rc, SQL_HANDLE_DBC, dbc);
    if (SQL_SUCCEEDED(rc)) {
      SQLUINTEGER n = 0;
      std::memcpy(&n, buf, sizeof n);
      std::printf("info %d text=%s len=%d u32=%u\n", item, buf, static_cast<int>(len), static_cast<unsigned>(n));
    }
  } else if (cmd == "exec") {
    execute(rest(line, 1), false);
  } else if (cmd == "prepexec") {
    execute(rest(line, 1), true);
  } else if (cmd == "road") {
    std::string mode;
    in >> mode;
    // Skips "road" and the mode, so the spec is everything after them.
    road(mode, rest(line, 2));
  } else if (cmd == "columns") {
    std::string schema, table;
    in >> schema >> table;
    columns(schema, table);
  } else if (cmd == "describe") {
    describe(rest(line, 1));
  } else if (cmd == "paramarray") {
    std::string binding, mode;
    size_t rows = 0;
    in >> binding >> mode >> rows;
    // Skips the command and its three arguments, so the SQL keeps its spaces.
    parameterArray(binding, mode, rows, rest(line, 4));
  } else if (cmd == "open") {
    report("allocstmt", SQLAllocHandle(SQL_HANDLE_STMT, dbc, &kept), SQL_HANDLE_DBC, dbc);
    // The cursor type has to be set before SQLExecDirect, since a cursor's type is fixed when the
    // statement executes.
    report("setstmtattr", SQLSetStmtAttr(kept, SQL_ATTR_CURSOR_TYPE, (SQLPOINTER)SQL_CURSOR_STATIC, 0), SQL_HANDLE_STMT,
           kept);
    const std::string sql = rest(line, 1);
    report("exec", SQLExecDirect(kept, (SQLCHAR*)sql.c_str(), SQL_NTS), SQL_HANDLE_STMT, kept);
  } else if (cmd == "scroll") {
    int orientation = 0;
    long offset = 0;
    in >> orientation >> offset;
    // The orientation is passed as a raw number, and the offset is converted to the row offset
    // type.
    SQLRETURN rc = SQLFetchScroll(kept, static_cast<SQLSMALLINT>(orientation), offset);
    report("scroll", rc, SQL_HANDLE_STMT, kept);
    if (SQL_SUCCEEDED(rc)) {
      char buf[256] = {0};
      SQLLEN ind = 0;
      // Reads only column 1 of the current row, into a 256-byte buffer.
      SQLRETURN g = SQLGetData(kept, 1, SQL_C_CHAR, buf, sizeof buf, &ind);
      std::printf("at %s\n", !SQL_SUCCEEDED(g) ? "<error>" : ind == SQL_NULL_DATA ? "NULL" : buf);
    }
  } else if (cmd == "close") {
    // The handle has just been freed, so report gets null and does not read diagnostics from it.
    report("freestmt", SQLFreeHandle(SQL_HANDLE_STMT, kept), SQL_HANDLE_STMT, nullptr);
    kept = SQL_NULL_HSTMT;
  } else if (cmd == "disconnect") {
    report("disconnect", SQLDisconnect(dbc), SQL_HANDLE_DBC, dbc);
  } else if (cmd == "freedbc") {
    report("freedbc", SQLFreeHandle(SQL_HANDLE_DBC, dbc), SQL_HANDLE_DBC, dbc);
    dbc = SQL_NULL_HDBC;
  } else if (cmd == "freeenv") {
    report("freeenv", SQLFreeHandle(SQL_HANDLE_ENV, env), SQL_HANDLE_ENV, env);
    env = SQL_NULL_HENV;
  } else if (!cmd.empty() && cmd[0] != '#') {
    std::printf("unknown command %s\n", cmd.c_str());
  }
}

}  // namespace

// Collects every command before running any. A "-" argument reads all of stdin at its position, so
// stdin lines can sit between command-line arguments. The exit status is always 0, and results
// show only in the printed output.
int main(int argc, char** argv) {
  std::vector<std::string> lines;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "-") == 0) {
      std::string l;
      while (std::getline(std::cin, l)) lines.push_back(l);
    } else {
      lines.emplace_back(argv[i]);
    }
  }
  for (const auto& l : lines) run(l);
  return 0;
}
