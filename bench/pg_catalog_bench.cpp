// Catalog answers through the unixODBC Driver Manager, per data source, each in a fresh child
// process on its own connection:
//   - for each --table: SQLColumns, SQLStatistics, SQLPrimaryKeys, SQLSpecialColumns (best row id)
//     and SQLTables, the last with the name as given (a pattern when it holds "_") and with its
//     wildcards escaped; every row read with SQLGetData;
//   - SQLTables of every table by the pattern '%', with the --catalog given (default "cat"): what a
//     client that names its database as the catalog asks for its table list;
//   - a small SELECT, timed before and after SQLColumns('%') has described every table, so that
//     whatever the driver keeps from that answer shows in the SELECT's cost: the same text each
//     time, and a text of its own each time (the SELECT with a comment that counts the calls);
//   - SQLColumns('%') itself, once.
//
//   pg_catalog_bench [--table NAME]... [--catalog NAME] [--select SQL] [--calls N] [--runs N] [--only FIGURE]
//                    DSN[=label] [-u USER -p PWD] ...
//
// Each figure is the median of --calls calls (after one call that is not counted), followed by
// the CPU time per call of the client process and of the server process of its connection (read
// from /proc, so the server must run on this machine; on a busy machine these are the steadier
// figures); with --runs the data sources take turns, each run in a new process. Every figure is a
// line of its own, "label | figure | value unit | rows", which bench/run-catalog-bench.sh sums up.
//
// --only FIGURE (columns, statistics, primaryKeys, specialColumns, tables, tablesEscaped, tablesAll,
// select, selectNew, selectAfter, selectNewAfter) measures that figure alone, for the first --table,
// with whatever it needs
// done before it uncounted. The counted calls are exactly those inside measuredCalls (for
// callgrind's --toggle-collect), and just before them the connection runs the marker statement
// kMarker, after which a server's statement log holds the statements of the counted calls only.
//
// Links only libodbc: the driver is loaded by the Driver Manager, as a client application would.
#include <sql.h>
#include <sqlext.h>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "DriverManagerBench.h"

namespace {

using bench::check;
using bench::median;
using bench::Source;

const char* const kDefaultTable = "cat_t1234";
const char* const kDefaultSelect = "SELECT id, name FROM cat_t1 WHERE id = 1";
const char* const kDefaultCatalog = "cat";
const char* const kMarker = "select 'pg_catalog_bench: counted calls follow'";

struct Options {
  std::vector<std::string> tables;
  std::string catalog = kDefaultCatalog;
  std::string select = kDefaultSelect;
  std::string only;  // one figure's key, or empty for all
  int calls = 200;
};

double microsecondsSince(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - since).count();
}

// Reads every cell of the open result as text and closes the cursor; rows read, or -1.
long readAll(SQLHSTMT stmt) {
  SQLSMALLINT columns = 0;
  if (!check(SQLNumResultCols(stmt, &columns), SQL_HANDLE_STMT, stmt, "SQLNumResultCols")) return -1;
  char cell[512];
  long rows = 0;
  for (;;) {
    SQLRETURN rc = SQLFetch(stmt);
    if (rc == SQL_NO_DATA) break;
    if (!check(rc, SQL_HANDLE_STMT, stmt, "SQLFetch")) return -1;
    for (SQLUSMALLINT c = 1; c <= static_cast<SQLUSMALLINT>(columns); ++c) {
      SQLLEN indicator = 0;
      rc = SQLGetData(stmt, c, SQL_C_CHAR, cell, sizeof cell, &indicator);
      if (!check(rc, SQL_HANDLE_STMT, stmt, "SQLGetData")) return -1;
    }
    ++rows;
  }
  (void)SQLFreeStmt(stmt, SQL_CLOSE);
  return rows;
}

enum class Call { Columns, Statistics, PrimaryKeys, SpecialColumns, Tables, TablesInCatalog, Select, SelectNew };

struct Figure {
  Call call;
  const char* name;
};
// What --only names: the figures above, then the others.
constexpr std::string_view kFigureKeys[] = {"columns",   "statistics",    "primaryKeys",   "specialColumns",
                                            "tables",    "tablesEscaped", "tablesAll",     "select",
                                            "selectNew", "selectAfter",   "selectNewAfter"};
constexpr Figure kTableFigures[] = {
    {Call::Columns, "columns"},         {Call::Statistics, "statistics"},
    {Call::PrimaryKeys, "primaryKeys"}, {Call::SpecialColumns, "specialColumns"},
    {Call::Tables, "tables"},
};

SQLCHAR* sqlText(const std::string& text) { return reinterpret_cast<SQLCHAR*>(const_cast<char*>(text.c_str())); }

// The name with the search-pattern characters escaped, so that it matches only itself.
std::string escaped(const std::string& name) {
  std::string out;
  for (const char c : name) {
    if (c == '_' || c == '%' || c == '\\') out += '\\';
    out += c;
  }
  return out;
}

// `argument` is the table (for TablesInCatalog the catalog) or the SELECT's text.
SQLRETURN startCall(SQLHSTMT stmt, Call call, const std::string& argument) {
  SQLCHAR* name = sqlText(argument);
  switch (call) {
    case Call::Columns: return SQLColumns(stmt, nullptr, 0, nullptr, 0, name, SQL_NTS, nullptr, 0);
    case Call::Statistics: return SQLStatistics(stmt, nullptr, 0, nullptr, 0, name, SQL_NTS, SQL_INDEX_ALL, 0);
    case Call::PrimaryKeys: return SQLPrimaryKeys(stmt, nullptr, 0, nullptr, 0, name, SQL_NTS);
    case Call::SpecialColumns:
      return SQLSpecialColumns(stmt, SQL_BEST_ROWID, nullptr, 0, nullptr, 0, name, SQL_NTS, SQL_SCOPE_SESSION,
                               SQL_NULLABLE);
    case Call::Tables: return SQLTables(stmt, nullptr, 0, nullptr, 0, name, SQL_NTS, nullptr, 0);
    case Call::TablesInCatalog: return SQLTables(stmt, name, SQL_NTS, nullptr, 0, sqlText("%"), SQL_NTS, nullptr, 0);
    case Call::Select: return SQLExecDirect(stmt, name, SQL_NTS);
    case Call::SelectNew: {
      // The same statement in a text of its own each time, as a client that writes its values into
      // the text sends it: nothing a driver remembers of a text helps.
      static long count = 0;
      std::string text = argument + " /* " + std::to_string(++count) + " */";
      return SQLExecDirect(stmt, sqlText(text), SQL_NTS);
    }
  }
  return SQL_ERROR;
}

// One timed call of `call` with `argument` (a table, or the SELECT's text).
double timedCall(SQLHSTMT stmt, Call call, const std::string& argument, long& rows) {
  const auto start = std::chrono::steady_clock::now();
  if (!check(startCall(stmt, call, argument), SQL_HANDLE_STMT, stmt, "the catalog call")) {
    rows = -1;
    return 0;
  }
  rows = readAll(stmt);
  return microsecondsSince(start);
}

// CPU time so far, in microseconds, of this process and of the server process of the connection
// (the time it ran, from its schedstat; negative when that cannot be read).
struct CpuClock {
  double client = 0;
  double server = -1;
};

CpuClock cpuNow(long serverPid) {
  CpuClock now;
  timespec self{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &self);
  now.client = static_cast<double>(self.tv_sec) * 1e6 + static_cast<double>(self.tv_nsec) / 1e3;
  std::ifstream schedstat("/proc/" + std::to_string(serverPid) + "/schedstat");
  double nanoseconds = 0;
  if (serverPid > 0 && schedstat >> nanoseconds) now.server = nanoseconds / 1e3;
  return now;
}

struct Measured {
  double micros = 0;  // median wall-clock time of a call
  CpuClock cpu;       // mean CPU time of a call
  long rows = 0;
};

// The counted calls, and nothing else: callgrind's --toggle-collect names this function.
[[gnu::noinline]] bool measuredCalls(SQLHSTMT stmt, Call call, const std::string& argument, int calls,
                                     std::vector<double>& times, long& rows) {
  for (int i = 0; i < calls; ++i) {
    times.push_back(timedCall(stmt, call, argument, rows));
    if (rows < 0) return false;
  }
  return true;
}

// The median of `calls` calls after one that is not counted, and their CPU time; false when a
// call failed. With `mark`, the marker statement runs between the uncounted call and the others.
bool medianOf(SQLHSTMT stmt, Call call, const std::string& argument, int calls, long serverPid, Measured& out,
              bool mark = false) {
  std::vector<double> times;
  timedCall(stmt, call, argument, out.rows);
  if (out.rows < 0) return false;
  if (mark) {
    long markerRows = 0;
    timedCall(stmt, Call::Select, kMarker, markerRows);
    if (markerRows < 0) return false;
  }
  const CpuClock start = cpuNow(serverPid);
  if (!measuredCalls(stmt, call, argument, calls, times, out.rows)) return false;
  const CpuClock end = cpuNow(serverPid);
  out.micros = median(times);
  out.cpu.client = (end.client - start.client) / calls;
  out.cpu.server = start.server < 0 || end.server < 0 ? -1 : (end.server - start.server) / calls;
  return true;
}

// The process id of the connection's server process; 0 when it cannot be asked.
long serverProcess(SQLHSTMT stmt) {
  char pid[32] = "";
  SQLLEN indicator = 0;
  const bool read = SQL_SUCCEEDED(SQLExecDirect(stmt, sqlText("select pg_backend_pid()"), SQL_NTS)) &&
                    SQL_SUCCEEDED(SQLFetch(stmt)) &&
                    SQL_SUCCEEDED(SQLGetData(stmt, 1, SQL_C_CHAR, pid, sizeof pid, &indicator));
  (void)SQLFreeStmt(stmt, SQL_CLOSE);
  return read ? std::atol(pid) : 0;
}

void printFigure(const Source& source, const std::string& figure, double value, const char* unit, long rows) {
  std::printf("%-16s | %-46s | %9.0f %s | %ld rows\n", source.label.c_str(), figure.c_str(), value, unit, rows);
}

void printMeasured(const Source& source, const std::string& figure, const Measured& measured) {
  printFigure(source, figure, measured.micros, "us", measured.rows);
  printFigure(source, figure + " client cpu", measured.cpu.client, "us", measured.rows);
  if (measured.cpu.server >= 0) printFigure(source, figure + " server cpu", measured.cpu.server, "us", measured.rows);
}

int runChild(const Source& source, const Options& options) {
  SQLHENV env = SQL_NULL_HENV;
  SQLHDBC dbc = SQL_NULL_HDBC;
  SQLHSTMT stmt = SQL_NULL_HSTMT;
  if (!bench::connectSource(source, env, dbc)) return 2;
  if (!check(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt), SQL_HANDLE_DBC, dbc, "SQLAllocHandle(STMT)")) return 2;

  const long serverPid = serverProcess(stmt);
  const bool every = options.only.empty();
  const auto wanted = [&](std::string_view key) { return every || options.only == key; };
  Measured measured;
  const auto measure = [&](Call call, const std::string& argument, const std::string& figure) {
    if (!medianOf(stmt, call, argument, options.calls, serverPid, measured, !every)) return false;
    printMeasured(source, figure, measured);
    return true;
  };
  for (const std::string& table : options.tables) {
    for (const Figure& figure : kTableFigures) {
      if (wanted(figure.name) && !measure(figure.call, table, std::string(figure.name) + "(" + table + ")")) return 2;
    }
    const std::string plain = escaped(table);
    if (plain != table && wanted("tablesEscaped") && !measure(Call::Tables, plain, "tables(" + plain + ")")) return 2;
    if (!every) break;  // one figure: of the first table
  }
  if (wanted("tablesAll") && !measure(Call::TablesInCatalog, options.catalog, "tables(" + options.catalog + ", '%')"))
    return 2;
  if (wanted("select") && !measure(Call::Select, options.select, "select")) return 2;
  if (wanted("selectNew") && !measure(Call::SelectNew, options.select, "select new text")) return 2;
  if (wanted("selectAfter") || wanted("selectNewAfter")) {
    long rows = 0;
    const double whole = timedCall(stmt, Call::Columns, "%", rows);
    if (rows < 0) return 2;
    if (wanted("selectAfter") && !measure(Call::Select, options.select, "select after columns('%')")) return 2;
    if (wanted("selectNewAfter") && !measure(Call::SelectNew, options.select, "select new text after columns('%')"))
      return 2;
    if (every) printFigure(source, "columns('%')", whole / 1000, "ms", rows);
  }
  std::fflush(stdout);

  (void)SQLFreeHandle(SQL_HANDLE_STMT, stmt);
  bench::disconnectSource(env, dbc);
  return 0;
}

[[noreturn]] void usage() {
  std::fprintf(stderr,
               "usage: pg_catalog_bench [--table NAME]... [--catalog NAME] [--select SQL] [--calls N] [--runs N]\n"
               "                        [--only FIGURE] DSN[=label] [-u USER -p PASSWORD] ...\n");
  std::exit(2);
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  const bench::CommonArguments arguments =
      bench::readArguments(argc, argv, usage, [&](const std::string& arg, const auto& next) {
        if (arg == "--table") {
          options.tables.push_back(next());
        } else if (arg == "--select") {
          options.select = next();
        } else if (arg == "--catalog") {
          options.catalog = next();
        } else if (arg == "--only") {
          options.only = next();
          if (std::ranges::find(kFigureKeys, options.only) == std::end(kFigureKeys)) usage();
        } else if (arg == "--calls") {
          options.calls = std::max(1, std::atoi(next().c_str()));
        } else {
          return false;
        }
        return true;
      });
  const std::vector<Source>& sources = arguments.sources;
  if (sources.empty()) usage();
  if (options.tables.empty()) options.tables.emplace_back(kDefaultTable);

  if (arguments.child) return runChild(sources.front(), options);

  const std::string self = bench::selfPath(argv[0]);
  const std::string calls = std::to_string(options.calls);
  int failures = 0;
  // Sources take turns in the balanced order, so that drift in the machine and a source's place hit all alike.
  const std::vector<std::vector<std::size_t>> orders = bench::balancedOrders(sources.size());
  for (int run = 0; run < arguments.runs; ++run) {
    for (const std::size_t s : orders[static_cast<std::size_t>(run) % orders.size()]) {
      const Source& source = sources[s];
      std::vector<std::string> args = {"--child",      "--calls",   calls,          "--select",
                                       options.select, "--catalog", options.catalog};
      if (!options.only.empty()) args.insert(args.end(), {"--only", options.only});
      for (const std::string& table : options.tables) args.insert(args.end(), {"--table", table});
      args.push_back(source.dsn + "=" + source.label);
      bench::appendCredentials(args, source);
      const int rc = bench::runChildProcess(self, args, source.label);
      if (rc == 2) return 2;
      failures += rc;
    }
  }
  return failures == 0 ? 0 : 1;
}
