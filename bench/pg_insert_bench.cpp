// Rows inserted with arrays of parameters through the unixODBC Driver Manager, per data source, each
// run in a fresh child process on its own connection: SQLPrepare of one INSERT with eight markers,
// column-wise bound arrays (int4, int8, numeric(12,2), float8, varchar(40), text, date, timestamp),
// SQL_ATTR_PARAMSET_SIZE rows per SQLExecute until every row is in, with autocommit off and a commit
// after each array (--autocommit: on). Then the table is read back and every row compared with what
// was sent, so that a fast wrong answer cannot pass.
//
//   pg_insert_bench [--rows N] [--array N] [--runs N] [--autocommit] DSN[=label] [-u USER -p PWD] ...
//
// Prints rows/s and microseconds per row of the SQLExecute calls (the statement is prepared once).
// Links only libodbc: the driver is loaded by the Driver Manager, as a client application would.
#include <sql.h>
#include <sqlext.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "DriverManagerBench.h"

namespace {

using bench::check;
using bench::Source;

// Size of each text buffer in Row and also the byte stride between elements of the column-wise
// text arrays, so one row's text is copied by a single memcpy of this many bytes, terminator
// included.
constexpr SQLLEN kTextLength = 48;
const char* const kTable = "bench_insert";

struct Options {
  // Total rows inserted by one child run; the command-line parser in main rejects anything below
  // 1.
  long rows = 100000;
  // Rows per SQLExecute, which also sets the length of every bound array; the last array can be
  // shorter, so with 2500 rows and arrays of 1000 the calls carry 1000, 1000 and 500 rows.
  long array = 1000;
  bool autocommit = false;
};

// Runs one statement at once and reports a failure through check, with the SQL text as context;
// the caller gets false and decides whether to stop.
bool direct(SQLHSTMT stmt, const std::string& text) {
  return check(SQLExecDirect(stmt, reinterpret_cast<SQLCHAR*>(const_cast<char*>(text.c_str())), SQL_NTS),
               SQL_HANDLE_STMT, stmt, text.c_str());
}

// What row `id` holds: texts with quotes and backslashes, a date and a time that walk the calendar,
// a ratio, a big number and an amount with cents.
struct Row {
  SQLINTEGER id = 0;
  SQLBIGINT big = 0;
  char amount[kTextLength] = {};
  double ratio = 0;
  char name[kTextLength] = {};
  char note[kTextLength] = {};
  SQL_DATE_STRUCT born{};
  SQL_TIMESTAMP_STRUCT seen{};
};

Row rowValues(long id) {
  Row row;
  row.id = static_cast<SQLINTEGER>(id);
  // Multiplying by a factor above the 32-bit range makes most values need the full int8 column;
  // with ids up to the default 100000 the product stays far inside SQLBIGINT.
  row.big = static_cast<SQLBIGINT>(id) * 3000000019LL;
  // Always two digits after the point, matching the numeric scale of 2, so the text read back can
  // be compared byte for byte; for id 100 this gives "100.00".
  std::snprintf(row.amount, kTextLength, "%ld.%02ld", id % 100000, id % 100);
  // A whole number divided by 8 is exact in binary floating point, which lets verify compare the
  // float8 read back with != instead of a tolerance.
  row.ratio = static_cast<double>(id) / 8.0;
  std::snprintf(row.name, kTextLength, "name %ld", id);
  std::snprintf(row.note, kTextLength, "it's row %ld \\ %s", id, id % 7 == 0 ? "seventh" : "plain");
  row.born.year = static_cast<SQLSMALLINT>(1950 + id % 70);
  row.born.month = static_cast<SQLUSMALLINT>(1 + id % 12);
  // Days stay in 1..28 so every month, February included, gets a valid date.
  row.born.day = static_cast<SQLUSMALLINT>(1 + id % 28);
  row.seen.year = static_cast<SQLSMALLINT>(2000 + id % 25);
  row.seen.month = static_cast<SQLUSMALLINT>(1 + id % 12);
  row.seen.day = static_cast<SQLUSMALLINT>(1 + id % 28);
  row.seen.hour = static_cast<SQLUSMALLINT>(id % 24);
  row.seen.minute = static_cast<SQLUSMALLINT>(id % 60);
  // The modulus 59 keeps seconds in 0..58.
  row.seen.second = static_cast<SQLUSMALLINT>(id % 59);
  // The ODBC fraction counts nanoseconds, so this is a whole number of milliseconds, which fits
  // the scale of 3 given when parameter 8 is bound.
  row.seen.fraction = static_cast<SQLUINTEGER>(id % 1000) * 1000000U;
  return row;
}

bool operator==(const SQL_DATE_STRUCT& a, const SQL_DATE_STRUCT& b) {
  return a.year == b.year && a.month == b.month && a.day == b.day;
}
bool operator==(const SQL_TIMESTAMP_STRUCT& a, const SQL_TIMESTAMP_STRUCT& b) {
  return a.year == b.year && a.month == b.month && a.day == b.day && a.hour == b.hour && a.minute == b.minute &&
         a.second == b.second && a.fraction == b.fraction;
}

// Every row of the table against what was sent; the number of wrong rows, or -1 when reading failed.
long verify(SQLHSTMT stmt, long rows) {
  // Ordering by id lets the nth fetched row be checked against rowValues(n), because the inserts
  // used ids 1 through rows.
  if (!direct(stmt,
              std::string("SELECT id, big, amount, ratio, name, note, born, seen FROM ") + kTable + " ORDER BY id"))
    return -1;
  long wrong = 0;
  long seen = 0;
  for (;;) {
    const SQLRETURN rc = SQLFetch(stmt);
    if (rc == SQL_NO_DATA) break;
    if (!check(rc, SQL_HANDLE_STMT, stmt, "SQLFetch")) return -1;
    Row got;
    SQLLEN indicator = 0;
    (void)SQLGetData(stmt, 1, SQL_C_SLONG, &got.id, 0, &indicator);
    (void)SQLGetData(stmt, 2, SQL_C_SBIGINT, &got.big, 0, &indicator);
    (void)SQLGetData(stmt, 3, SQL_C_CHAR, got.amount, sizeof got.amount, &indicator);
    (void)SQLGetData(stmt, 4, SQL_C_DOUBLE, &got.ratio, 0, &indicator);
    (void)SQLGetData(stmt, 5, SQL_C_CHAR, got.name, sizeof got.name, &indicator);
    (void)SQLGetData(stmt, 6, SQL_C_CHAR, got.note, sizeof got.note, &indicator);
    (void)SQLGetData(stmt, 7, SQL_C_TYPE_DATE, &got.born, sizeof got.born, &indicator);
    (void)SQLGetData(stmt, 8, SQL_C_TYPE_TIMESTAMP, &got.seen, sizeof got.seen, &indicator);
    // Rows are matched by their position in the result, not by the id read back, so a missing row
    // also makes every row after it count as wrong.
    ++seen;
    const Row want = rowValues(seen);
    if (got.id != want.id || got.big != want.big || std::strcmp(got.amount, want.amount) != 0 ||
        got.ratio != want.ratio || std::strcmp(got.name, want.name) != 0 || std::strcmp(got.note, want.note) != 0 ||
        !(got.born == want.born) || !(got.seen == want.seen))
      ++wrong;
  }
  (void)SQLFreeStmt(stmt, SQL_CLOSE);
  // Adds the gap between the rows fetched and the rows expected, so a short or over-full table
  // fails even when all fetched rows match; 98 correct rows out of 100 gives 2.
  return wrong + (seen > rows ? seen - rows : rows - seen);
}

// Returns 2 when setup, execution or a parameter status fails, 1 when verification finds wrong or
// unreadable rows, and 0 when every row matches.
int runChild(const Source& source, const Options& options) {
  SQLHENV env = SQL_NULL_HENV;
  SQLHDBC dbc = SQL_NULL_HDBC;
  SQLHSTMT stmt = SQL_NULL_HSTMT;
  if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env))) return 2;
  (void)SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
  if (!check(SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc), SQL_HANDLE_ENV, env, "SQLAllocHandle(DBC)")) return 2;
  const auto* user = reinterpret_cast<const SQLCHAR*>(source.user.c_str());
  const auto* password = reinterpret_cast<const SQLCHAR*>(source.password.c_str());
  if (!check(SQLConnect(dbc, reinterpret_cast<SQLCHAR*>(const_cast<char*>(source.dsn.c_str())), SQL_NTS,
                        const_cast<SQLCHAR*>(user), SQL_NTS, const_cast<SQLCHAR*>(password), SQL_NTS),
             SQL_HANDLE_DBC, dbc, "SQLConnect"))
    return 2;
  if (!check(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt), SQL_HANDLE_DBC, dbc, "SQLAllocHandle(STMT)")) return 2;
  // The table is dropped and created before autocommit is switched off, so these two statements
  // run under the connection's default commit mode.
  if (!direct(stmt, std::string("DROP TABLE IF EXISTS ") + kTable) ||
      !direct(stmt, std::string("CREATE TABLE ") + kTable +
                        " (id int4, big int8, amount numeric(12,2), ratio float8, name varchar(40), note text,"
                        " born date, seen timestamp)"))
    return 2;
  if (!options.autocommit &&
      !check(SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0),
             SQL_HANDLE_DBC, dbc, "SQL_ATTR_AUTOCOMMIT"))
    return 2;

  // One slot per row of an array; the whole statement is bound to these vectors once, so they must
  // not be resized while the statement is executed.
  const auto n = static_cast<std::size_t>(options.array);
  std::vector<SQLINTEGER> ids(n);
  std::vector<SQLBIGINT> bigs(n);
  std::vector<char> amounts(n * kTextLength);
  std::vector<double> ratios(n);
  std::vector<char> names(n * kTextLength);
  std::vector<char> notes(n * kTextLength);
  std::vector<SQL_DATE_STRUCT> borns(n);
  std::vector<SQL_TIMESTAMP_STRUCT> seens(n);
  // SQL_NTS tells the driver to read each text up to its terminator, which the memcpy of
  // kTextLength bytes always carries along.
  std::vector<SQLLEN> amountLengths(n, SQL_NTS);
  std::vector<SQLLEN> nameLengths(n, SQL_NTS);
  std::vector<SQLLEN> noteLengths(n, SQL_NTS);
  // The driver writes one status per parameter row here and the count of rows done into processed;
  // both are checked after each SQLExecute.
  std::vector<SQLUSMALLINT> statuses(n);
  SQLULEN processed = 0;
  const std::string insert = std::string("INSERT INTO ") + kTable +
                             " (id, big, amount, ratio, name, note, born, seen) VALUES (?, ?, ?, ?, ?, ?, ?, ?)";
  // Calls run left to right and the || stops at the first failure, so no later parameter is bound
  // once an earlier step has failed.
  if (!check(SQLPrepare(stmt, reinterpret_cast<SQLCHAR*>(const_cast<char*>(insert.c_str())), SQL_NTS), SQL_HANDLE_STMT,
             stmt, "SQLPrepare") ||
      !check(SQLSetStmtAttr(stmt, SQL_ATTR_PARAM_BIND_TYPE, reinterpret_cast<SQLPOINTER>(SQL_PARAM_BIND_BY_COLUMN), 0),
             SQL_HANDLE_STMT, stmt, "SQL_ATTR_PARAM_BIND_TYPE") ||
      !check(SQLSetStmtAttr(stmt, SQL_ATTR_PARAM_STATUS_PTR, statuses.data(), 0), SQL_HANDLE_STMT, stmt,
             "SQL_ATTR_PARAM_STATUS_PTR") ||
      !check(SQLSetStmtAttr(stmt, SQL_ATTR_PARAMS_PROCESSED_PTR, &processed, 0), SQL_HANDLE_STMT, stmt,
             "SQL_ATTR_PARAMS_PROCESSED_PTR") ||
      !check(SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, ids.data(), 0, nullptr),
             SQL_HANDLE_STMT, stmt, "SQLBindParameter 1") ||
      !check(SQLBindParameter(stmt, 2, SQL_PARAM_INPUT, SQL_C_SBIGINT, SQL_BIGINT, 0, 0, bigs.data(), 0, nullptr),
             SQL_HANDLE_STMT, stmt, "SQLBindParameter 2") ||
      !check(SQLBindParameter(stmt, 3, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_DECIMAL, 12, 2, amounts.data(), kTextLength,
                              amountLengths.data()),
             SQL_HANDLE_STMT, stmt, "SQLBindParameter 3") ||
      !check(SQLBindParameter(stmt, 4, SQL_PARAM_INPUT, SQL_C_DOUBLE, SQL_DOUBLE, 15, 0, ratios.data(), 0, nullptr),
             SQL_HANDLE_STMT, stmt, "SQLBindParameter 4") ||
      !check(SQLBindParameter(stmt, 5, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 40, 0, names.data(), kTextLength,
                              nameLengths.data()),
             SQL_HANDLE_STMT, stmt, "SQLBindParameter 5") ||
      !check(SQLBindParameter(stmt, 6, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_LONGVARCHAR, kTextLength, 0, notes.data(),
                              kTextLength, noteLengths.data()),
             SQL_HANDLE_STMT, stmt, "SQLBindParameter 6") ||
      !check(
          SQLBindParameter(stmt, 7, SQL_PARAM_INPUT, SQL_C_TYPE_DATE, SQL_TYPE_DATE, 10, 0, borns.data(), 0, nullptr),
          SQL_HANDLE_STMT, stmt, "SQLBindParameter 7") ||
      !check(SQLBindParameter(stmt, 8, SQL_PARAM_INPUT, SQL_C_TYPE_TIMESTAMP, SQL_TYPE_TIMESTAMP, 23, 3, seens.data(),
                              0, nullptr),
             SQL_HANDLE_STMT, stmt, "SQLBindParameter 8"))
    return 2;

  double seconds = 0;
  long sent = 0;
  while (sent < options.rows) {
    // Takes a full array when enough rows remain, otherwise only what is left.
    const long batch = std::min<long>(options.array, options.rows - sent);
    for (long k = 0; k < batch; ++k) {
      const auto i = static_cast<std::size_t>(k);
      // Ids are numbered from 1, matching the position counter in verify.
      const Row row = rowValues(sent + k + 1);
      ids[i] = row.id;
      bigs[i] = row.big;
      std::memcpy(&amounts[i * kTextLength], row.amount, kTextLength);
      ratios[i] = row.ratio;
      std::memcpy(&names[i * kTextLength], row.name, kTextLength);
      std::memcpy(&notes[i * kTextLength], row.note, kTextLength);
      borns[i] = row.born;
      seens[i] = row.seen;
    }
    // Set on every pass because the last array can hold fewer rows than the bound length.
    if (!check(SQLSetStmtAttr(stmt, SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(batch), 0), SQL_HANDLE_STMT,
               stmt, "SQL_ATTR_PARAMSET_SIZE"))
      return 2;
    // The timed span covers SQLExecute and, with autocommit off, the commit, but not the filling
    // of the arrays.
    const auto start = std::chrono::steady_clock::now();
    const SQLRETURN rc = SQLExecute(stmt);
    const SQLRETURN committed = options.autocommit ? SQL_SUCCESS : SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!check(rc, SQL_HANDLE_STMT, stmt, "SQLExecute") || !check(committed, SQL_HANDLE_DBC, dbc, "SQLEndTran"))
      return 2;
    // A successful return alone is not trusted; the driver must also report that it handled every
    // row of the array.
    if (processed != static_cast<SQLULEN>(batch)) {
      std::fprintf(stderr, "processed %lu of %ld\n", static_cast<unsigned long>(processed), batch);
      return 2;
    }
    for (long k = 0; k < batch; ++k) {
      if (statuses[static_cast<std::size_t>(k)] != SQL_PARAM_SUCCESS) {
        std::fprintf(stderr, "row %ld status %d\n", sent + k + 1, statuses[static_cast<std::size_t>(k)]);
        return 2;
      }
    }
    sent += batch;
  }
  (void)SQLFreeStmt(stmt, SQL_RESET_PARAMS);
  (void)SQLSetStmtAttr(stmt, SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(1), 0);
  (void)SQLSetStmtAttr(stmt, SQL_ATTR_PARAM_STATUS_PTR, nullptr, 0);
  (void)SQLSetStmtAttr(stmt, SQL_ATTR_PARAMS_PROCESSED_PTR, nullptr, 0);
  const long wrong = verify(stmt, options.rows);
  // Rates are guarded against zero time and zero rows so the output never divides by zero.
  std::printf("%-26s %7ld rows, arrays of %5ld, autocommit %-3s: %9.0f rows/s  %7.2f us/row  %s\n",
              source.label.c_str(), sent, options.array, options.autocommit ? "on" : "off",
              seconds > 0 ? static_cast<double>(sent) / seconds : 0.0,
              sent > 0 ? seconds * 1e6 / static_cast<double>(sent) : 0.0,
              wrong == 0 ? "every row right" : (wrong < 0 ? "rows not read" : "ROWS WRONG"));
  // Flushed before the teardown so this line is written out even if a later call stops the child.
  std::fflush(stdout);
  (void)direct(stmt, std::string("DROP TABLE ") + kTable);
  (void)SQLFreeHandle(SQL_HANDLE_STMT, stmt);
  (void)SQLDisconnect(dbc);
  (void)SQLFreeHandle(SQL_HANDLE_DBC, dbc);
  (void)SQLFreeHandle(SQL_HANDLE_ENV, env);
  // A failed read in verify (-1) also makes the child return 1.
  return wrong == 0 ? 0 : 1;
}

[[noreturn]] void usage() {
  std::fprintf(
      stderr,
      "usage: pg_insert_bench [--rows N] [--array N] [--runs N] [--autocommit] DSN[=label] [-u USER -p PASSWORD] "
      "...\n");
  std::exit(2);
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  const bench::CommonArguments arguments =
      bench::readArguments(argc, argv, usage, [&](const std::string& arg, const auto& next) {
        // Returns true for the options this benchmark adds and false for any other argument, which
        // this lambda does not handle.
        if (arg == "--rows") {
          // atol gives 0 for text that is not a number, and the check just below rejects 0.
          options.rows = std::atol(next().c_str());
        } else if (arg == "--array") {
          options.array = std::atol(next().c_str());
        } else if (arg == "--autocommit") {
          options.autocommit = true;
        } else {
          return false;
        }
        return true;
      });
  const std::vector<Source>& sources = arguments.sources;
  if (sources.empty() || options.rows < 1 || options.array < 1) usage();
  // In a child only the first source is used; the parent passes exactly one source to each child.
  if (arguments.child) return runChild(sources.front(), options);

  const std::string self = bench::selfPath(argv[0]);
  int failures = 0;
  for (int run = 0; run < arguments.runs; ++run) {  // sources take turns, so drift in the machine hits all alike
    for (const Source& source : sources) {
      // Rebuilds the command line for a single source so each run gets a fresh process and its own
      // connection, with the same row and array settings.
      std::vector<std::string> args = {"--child", "--rows", std::to_string(options.rows), "--array",
                                       std::to_string(options.array)};
      if (options.autocommit) args.push_back("--autocommit");
      args.push_back(source.dsn + "=" + source.label);
      bench::appendCredentials(args, source);
      const int rc = bench::runChildProcess(self, args, source.label);
      // A setup or execution failure in any child stops the whole benchmark; wrong rows (1) are
      // counted instead and reported in the exit code.
      if (rc == 2) return 2;
      failures += rc;
    }
  }
  return failures == 0 ? 0 : 1;
}
