// Rows per second and peak memory of a real PostgreSQL query read through the unixODBC Driver
// Manager, once per data source and access pattern, each run in a fresh child process so that its
// peak RSS (VmHWM) belongs to that one driver alone.
//
//   pg_fetch_bench [--query SQL] [--runs N] [--pattern getdata|bind|typed|both] [--libpq CONNINFO]
//                  DSN[=label] [-u USER -p PWD] ...
//
// Without -u/-p the DSN's own keys are used. Access patterns:
//   getdata  SQLFetch, then SQLGetData(SQL_C_CHAR) for every cell
//   bind     SQLBindCol column-wise arrays of SQL_C_CHAR, rowset size 100, SQLFetch per rowset
//   typed    SQLFetch, then SQLGetData of each cell in the C type of its column, as pyodbc reads
//            (numbers as integers and doubles, dates and timestamps as structures, the rest as text)
// "both" is getdata and bind.
// The time covers SQLExecDirect through the last fetch, also split into execute and fetch (the
// fetch part is where the driver's per-row and per-cell work shows); connecting is reported apart.
// "client CPU" is the CPU time the client process spent over the same span: what the driver (or
// libpq) costs, apart from the server's work and from whatever else the machine runs.
//
// --libpq adds the yardstick: libpq itself in single-row mode (PQsetSingleRowMode, PQgetvalue and
// PQgetlength for every cell), the fastest a client of libpq 15 reads a result in bounded memory.
// --libpq-cursor adds the other way to bounded memory: DECLARE ... NO SCROLL CURSOR in a transaction
// and FETCH 10000 at a time. Each runs once per pattern beside the drivers, so that every line of a
// run shares the machine's state.
//
// After the runs, the medians per source and pattern, and the ratios of rows/s (higher is better):
// every source against libpq's single-row mode, and the first source against each other one; with
// the spread of rows/s over the runs, and of the ratio to libpq taken within each run.
//
// The drivers are loaded by the Driver Manager, as a client application would load them; libpq is
// linked for the yardstick only.
#include <sql.h>
#include <sqlext.h>
#include <sys/resource.h>

#include <libpq-fe.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "DriverManagerBench.h"

namespace {

constexpr SQLULEN kRowsetSize = 100;
constexpr SQLLEN kCellBuffer = 128;
const char* const kDefaultQuery = "SELECT i4, i8, num, vc, tx, d, ts, f8 FROM bench_rows";

using bench::check;

struct Source : bench::Source {
  std::string conninfo;  // set for the libpq yardsticks, which have no DSN
  bool cursor = false;   // the yardstick reads through a server-side cursor
};

// Where a child appends its figures for the summary ("--report FILE"; empty: nowhere), filed under
// the pattern it was run for (the yardsticks read alike for every pattern).
std::string reportFile;
std::string reportPattern;
int reportRun = 0;  // which of the runs ("--run N"), so that each run's ratios come from its own turn

double secondsSince(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// CPU seconds this process has used: on a machine busy with other work the wall clock measures the
// others too, the client's own CPU time stays with what the client did.
double cpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// Peak resident set of this process in KiB.
long peakRssKiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// Reads every cell with SQLGetData; returns rows read or -1. `bytes` sums the cell lengths so
// the work cannot be skipped.
long readWithGetData(SQLHSTMT stmt, SQLSMALLINT columns, long long& bytes) {
  char cell[kCellBuffer];
  long rows = 0;
  for (;;) {
    SQLRETURN rc = SQLFetch(stmt);
    if (rc == SQL_NO_DATA) break;
    if (!check(rc, SQL_HANDLE_STMT, stmt, "SQLFetch")) return -1;
    for (SQLUSMALLINT c = 1; c <= static_cast<SQLUSMALLINT>(columns); ++c) {
      SQLLEN indicator = 0;
      rc = SQLGetData(stmt, c, SQL_C_CHAR, cell, sizeof cell, &indicator);
      if (!check(rc, SQL_HANDLE_STMT, stmt, "SQLGetData")) return -1;
      if (indicator > 0) bytes += indicator;
    }
    ++rows;
  }
  return rows;
}

// Reads every cell with SQLGetData in the C type its column's SQL type calls for; returns rows read
// or -1. `bytes` sums the sizes of what was read.
long readTyped(SQLHSTMT stmt, SQLSMALLINT columns, long long& bytes) {
  std::vector<SQLSMALLINT> cTypes;
  for (SQLUSMALLINT c = 1; c <= static_cast<SQLUSMALLINT>(columns); ++c) {
    SQLSMALLINT type = 0;
    if (!check(SQLDescribeCol(stmt, c, nullptr, 0, nullptr, &type, nullptr, nullptr, nullptr), SQL_HANDLE_STMT, stmt,
               "SQLDescribeCol"))
      return -1;
    switch (type) {
      case SQL_INTEGER:
      case SQL_SMALLINT: cTypes.push_back(SQL_C_SLONG); break;
      case SQL_BIGINT: cTypes.push_back(SQL_C_SBIGINT); break;
      case SQL_REAL:
      case SQL_FLOAT:
      case SQL_DOUBLE: cTypes.push_back(SQL_C_DOUBLE); break;
      case SQL_TYPE_DATE: cTypes.push_back(SQL_C_TYPE_DATE); break;
      case SQL_TYPE_TIMESTAMP: cTypes.push_back(SQL_C_TYPE_TIMESTAMP); break;
      default: cTypes.push_back(SQL_C_CHAR); break;
    }
  }
  char cell[kCellBuffer];
  long rows = 0;
  for (;;) {
    SQLRETURN rc = SQLFetch(stmt);
    if (rc == SQL_NO_DATA) break;
    if (!check(rc, SQL_HANDLE_STMT, stmt, "SQLFetch")) return -1;
    for (SQLUSMALLINT c = 1; c <= static_cast<SQLUSMALLINT>(columns); ++c) {
      SQLLEN indicator = 0;
      rc = SQLGetData(stmt, c, cTypes[c - 1], cell, sizeof cell, &indicator);
      if (!check(rc, SQL_HANDLE_STMT, stmt, "SQLGetData")) return -1;
      if (indicator > 0) bytes += indicator;
    }
    ++rows;
  }
  return rows;
}

// Reads the result through bound column arrays, kRowsetSize rows per SQLFetch.
long readWithBoundArrays(SQLHSTMT stmt, SQLSMALLINT columns, long long& bytes) {
  const auto n = static_cast<std::size_t>(columns);
  std::vector<char> data(n * kRowsetSize * kCellBuffer);
  std::vector<SQLLEN> indicators(n * kRowsetSize);
  SQLULEN fetched = 0;
  if (!check(SQLSetStmtAttr(stmt, SQL_ATTR_ROW_BIND_TYPE, reinterpret_cast<SQLPOINTER>(SQL_BIND_BY_COLUMN), 0),
             SQL_HANDLE_STMT, stmt, "SQL_ATTR_ROW_BIND_TYPE") ||
      !check(SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(kRowsetSize), 0),
             SQL_HANDLE_STMT, stmt, "SQL_ATTR_ROW_ARRAY_SIZE") ||
      !check(SQLSetStmtAttr(stmt, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0), SQL_HANDLE_STMT, stmt,
             "SQL_ATTR_ROWS_FETCHED_PTR")) {
    return -1;
  }
  for (std::size_t c = 0; c < n; ++c) {
    if (!check(SQLBindCol(stmt, static_cast<SQLUSMALLINT>(c + 1), SQL_C_CHAR, &data[c * kRowsetSize * kCellBuffer],
                          kCellBuffer, &indicators[c * kRowsetSize]),
               SQL_HANDLE_STMT, stmt, "SQLBindCol")) {
      return -1;
    }
  }
  long rows = 0;
  for (;;) {
    SQLRETURN rc = SQLFetch(stmt);
    if (rc == SQL_NO_DATA) break;
    if (!check(rc, SQL_HANDLE_STMT, stmt, "SQLFetch")) return -1;
    for (std::size_t c = 0; c < n; ++c) {
      for (SQLULEN r = 0; r < fetched; ++r) {
        const SQLLEN indicator = indicators[c * kRowsetSize + r];
        if (indicator > 0) bytes += indicator;
      }
    }
    rows += static_cast<long>(fetched);
  }
  return rows;
}

void printResult(const Source& source, const std::string& pattern, long rows, int columns, double executeSeconds,
                 double totalSeconds, double clientCpuSeconds, double connectSeconds, long long bytes) {
  const long peak = peakRssKiB();
  const double fetchSeconds = totalSeconds - executeSeconds;
  std::printf(
      "%-26s %-7s %8ld rows x %d: %9.0f rows/s (%6.3f s = exec %6.3f + fetch %6.3f; fetch alone %9.0f rows/s)"
      "  client CPU %6.3f s (%9.0f rows/s)  peak RSS %6.1f MiB  [connect %5.3f s, %lld bytes]\n",
      source.label.c_str(), pattern.c_str(), rows, columns,
      totalSeconds > 0 ? static_cast<double>(rows) / totalSeconds : 0.0, totalSeconds, executeSeconds, fetchSeconds,
      fetchSeconds > 0 ? static_cast<double>(rows) / fetchSeconds : 0.0, clientCpuSeconds,
      clientCpuSeconds > 0 ? static_cast<double>(rows) / clientCpuSeconds : 0.0, static_cast<double>(peak) / 1024.0,
      connectSeconds, bytes);
  std::fflush(stdout);
  if (!reportFile.empty() && totalSeconds > 0 && clientCpuSeconds > 0) {
    std::ofstream report(reportFile, std::ios::app);
    // The label may hold blanks: it goes last.
    report << reportPattern << ' ' << reportRun << ' ' << static_cast<double>(rows) / totalSeconds << ' '
           << static_cast<double>(rows) / clientCpuSeconds << ' ' << source.label << '\n';
  }
}

// The medians of the children's figures, and the ratios of rows/s; each with its spread over the
// runs (lowest to highest), a ratio's taken run by run between the sources of the same turn.
void printSummary(const std::string& file, const std::vector<Source>& sources, const std::vector<std::string>& patterns,
                  int runs) {
  struct Figures {
    std::map<int, double> wall, cpu;  // by run
  };
  std::map<std::pair<std::string, std::string>, Figures> figures;  // (pattern, label)
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    std::string pattern, label;
    int run = 0;
    double wall = 0, cpu = 0;
    if (!(fields >> pattern >> run >> wall >> cpu)) continue;
    std::getline(fields >> std::ws, label);
    Figures& f = figures[{pattern, label}];
    f.wall[run] = wall;
    f.cpu[run] = cpu;
  }
  auto median = [](std::vector<double> v) {
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    const std::size_t mid = v.size() / 2;
    return v.size() % 2 ? v[mid] : (v[mid - 1] + v[mid]) / 2;
  };
  auto values = [](const std::map<int, double>& byRun) {
    std::vector<double> v;
    for (const auto& [run, value] : byRun) v.push_back(value);
    return v;
  };
  // The ratio of `top` to `bottom` in each run both have.
  auto ratios = [](const std::map<int, double>& top, const std::map<int, double>& bottom) {
    std::vector<double> v;
    for (const auto& [run, value] : top)
      if (const auto it = bottom.find(run); it != bottom.end() && it->second > 0) v.push_back(value / it->second);
    return v;
  };
  auto spread = [](const std::vector<double>& v, const char* format) {
    if (v.size() < 2) return std::string();
    const auto [low, high] = std::minmax_element(v.begin(), v.end());
    char text[64];
    std::snprintf(text, sizeof text, format, *low, *high);
    return std::string(text);
  };
  auto find = [&](const std::string& pattern, const Source& source) -> const Figures* {
    const auto it = figures.find({pattern, source.label});
    return it != figures.end() ? &it->second : nullptr;
  };
  std::printf("== medians of %d run%s: rows/s over the whole read, and per second of the client's CPU\n", runs,
              runs == 1 ? "" : "s");
  for (const std::string& pattern : patterns) {
    const Source* yardstick = nullptr;
    for (const Source& source : sources)
      if (!source.conninfo.empty() && !source.cursor) yardstick = &source;
    const Figures* base = yardstick != nullptr ? find(pattern, *yardstick) : nullptr;
    const Figures* first = find(pattern, sources.front());
    for (const Source& source : sources) {
      const Figures* f = find(pattern, source);
      if (f == nullptr) continue;
      const std::vector<double> wall = values(f->wall);
      std::printf("%-7s %-26s %9.0f rows/s%s  CPU %9.0f rows/s", pattern.c_str(), source.label.c_str(), median(wall),
                  spread(wall, " (%.0f to %.0f)").c_str(), median(values(f->cpu)));
      if (base != nullptr && f != base) {
        const std::vector<double> runRatios = ratios(f->wall, base->wall);
        std::printf("  ratio to libpq single-row: %.2f%s (CPU %.2f)", median(wall) / median(values(base->wall)),
                    spread(runRatios, ", runs %.2f to %.2f").c_str(),
                    median(values(f->cpu)) / median(values(base->cpu)));
      }
      if (first != nullptr && f != first && f != base)
        std::printf("  %s / this: %.2f (CPU %.2f)", sources.front().label.c_str(),
                    median(values(first->wall)) / median(wall), median(values(first->cpu)) / median(values(f->cpu)));
      std::printf("\n");
    }
  }
}

// The yardstick: libpq's single-row mode, every cell's value and length read. "exec" is the wait for
// the first row.
int runLibpqChild(const Source& source, const std::string& query) {
  const auto connectStart = std::chrono::steady_clock::now();
  PGconn* conn = PQconnectdb(source.conninfo.c_str());
  if (PQstatus(conn) != CONNECTION_OK) {
    std::fprintf(stderr, "libpq connect failed: %s", PQerrorMessage(conn));
    PQfinish(conn);
    return 2;
  }
  const double connectSeconds = secondsSince(connectStart);
  const auto start = std::chrono::steady_clock::now();
  const double cpuStart = cpuSeconds();
  if (PQsendQuery(conn, query.c_str()) == 0 || PQsetSingleRowMode(conn) == 0) {
    std::fprintf(stderr, "libpq send failed: %s", PQerrorMessage(conn));
    PQfinish(conn);
    return 2;
  }
  double executeSeconds = -1;
  long rows = 0;
  int columns = 0;
  long long bytes = 0;
  bool failed = false;
  while (PGresult* result = PQgetResult(conn)) {
    const ExecStatusType status = PQresultStatus(result);
    if (executeSeconds < 0) executeSeconds = secondsSince(start);
    if (status == PGRES_SINGLE_TUPLE) {
      columns = PQnfields(result);
      for (int c = 0; c < columns; ++c) {
        if (PQgetisnull(result, 0, c)) continue;
        const char* value = PQgetvalue(result, 0, c);
        const int length = PQgetlength(result, 0, c);
        if (length > 0 && value[0] != '\0') bytes += length;
      }
      ++rows;
    } else if (status != PGRES_TUPLES_OK) {
      std::fprintf(stderr, "libpq query failed: %s", PQresultErrorMessage(result));
      failed = true;
    }
    PQclear(result);
  }
  const double totalSeconds = secondsSince(start);
  const double clientCpuSeconds = cpuSeconds() - cpuStart;
  PQfinish(conn);
  if (failed) return 2;
  printResult(source, "single", rows, columns, executeSeconds < 0 ? 0 : executeSeconds, totalSeconds, clientCpuSeconds,
              connectSeconds, bytes);
  return 0;
}

// The other yardstick: a server-side cursor read 10,000 rows per FETCH, every cell's value and length.
int runLibpqCursorChild(const Source& source, const std::string& query) {
  constexpr int kBatch = 10000;
  const auto connectStart = std::chrono::steady_clock::now();
  PGconn* conn = PQconnectdb(source.conninfo.c_str());
  if (PQstatus(conn) != CONNECTION_OK) {
    std::fprintf(stderr, "libpq connect failed: %s", PQerrorMessage(conn));
    PQfinish(conn);
    return 2;
  }
  const double connectSeconds = secondsSince(connectStart);
  auto run = [conn](const std::string& text) {
    PGresult* result = PQexec(conn, text.c_str());
    if (PQresultStatus(result) != PGRES_COMMAND_OK && PQresultStatus(result) != PGRES_TUPLES_OK) {
      std::fprintf(stderr, "libpq %s failed: %s", text.c_str(), PQresultErrorMessage(result));
      PQclear(result);
      return static_cast<PGresult*>(nullptr);
    }
    return result;
  };
  const auto start = std::chrono::steady_clock::now();
  const double cpuStart = cpuSeconds();
  double executeSeconds = -1;
  long rows = 0;
  int columns = 0;
  long long bytes = 0;
  PGresult* opened = run("BEGIN");
  PQclear(opened);
  opened = run("DECLARE bench_cursor NO SCROLL CURSOR FOR " + query);
  if (opened == nullptr) {
    PQfinish(conn);
    return 2;
  }
  PQclear(opened);
  const std::string fetch = "FETCH " + std::to_string(kBatch) + " FROM bench_cursor";
  for (;;) {
    PGresult* batch = run(fetch);
    if (batch == nullptr) {
      PQfinish(conn);
      return 2;
    }
    if (executeSeconds < 0) executeSeconds = secondsSince(start);
    const int n = PQntuples(batch);
    columns = PQnfields(batch);
    for (int r = 0; r < n; ++r) {
      for (int c = 0; c < columns; ++c) {
        if (PQgetisnull(batch, r, c)) continue;
        const char* value = PQgetvalue(batch, r, c);
        const int length = PQgetlength(batch, r, c);
        if (length > 0 && value[0] != '\0') bytes += length;
      }
    }
    rows += n;
    PQclear(batch);
    if (n < kBatch) break;
  }
  PQclear(run("COMMIT"));
  const double totalSeconds = secondsSince(start);
  const double clientCpuSeconds = cpuSeconds() - cpuStart;
  PQfinish(conn);
  printResult(source, "cursor", rows, columns, executeSeconds, totalSeconds, clientCpuSeconds, connectSeconds, bytes);
  return 0;
}

// One measured run in this (child) process; prints one result line. Returns the exit status.
int runChild(const Source& source, const std::string& pattern, const std::string& query) {
  SQLHENV env = SQL_NULL_HENV;
  SQLHDBC dbc = SQL_NULL_HDBC;
  SQLHSTMT stmt = SQL_NULL_HSTMT;
  if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env))) return 2;
  (void)SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
  if (!check(SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc), SQL_HANDLE_ENV, env, "SQLAllocHandle(DBC)")) return 2;

  const auto connectStart = std::chrono::steady_clock::now();
  const auto* user = reinterpret_cast<const SQLCHAR*>(source.user.c_str());
  const auto* password = reinterpret_cast<const SQLCHAR*>(source.password.c_str());
  SQLRETURN rc = SQLConnect(dbc, reinterpret_cast<SQLCHAR*>(const_cast<char*>(source.dsn.c_str())), SQL_NTS,
                            const_cast<SQLCHAR*>(user), SQL_NTS, const_cast<SQLCHAR*>(password), SQL_NTS);
  if (!check(rc, SQL_HANDLE_DBC, dbc, "SQLConnect")) return 2;
  const double connectSeconds = secondsSince(connectStart);
  if (!check(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt), SQL_HANDLE_DBC, dbc, "SQLAllocHandle(STMT)")) return 2;

  const auto start = std::chrono::steady_clock::now();
  const double cpuStart = cpuSeconds();
  rc = SQLExecDirect(stmt, reinterpret_cast<SQLCHAR*>(const_cast<char*>(query.c_str())), SQL_NTS);
  if (!check(rc, SQL_HANDLE_STMT, stmt, "SQLExecDirect")) return 2;
  const double executeSeconds = secondsSince(start);
  SQLSMALLINT columns = 0;
  if (!check(SQLNumResultCols(stmt, &columns), SQL_HANDLE_STMT, stmt, "SQLNumResultCols")) return 2;

  long long bytes = 0;
  const long rows = pattern == "bind"    ? readWithBoundArrays(stmt, columns, bytes)
                    : pattern == "typed" ? readTyped(stmt, columns, bytes)
                                         : readWithGetData(stmt, columns, bytes);
  if (rows < 0) return 2;
  const double totalSeconds = secondsSince(start);
  const double clientCpuSeconds = cpuSeconds() - cpuStart;
  printResult(source, pattern, rows, static_cast<int>(columns), executeSeconds, totalSeconds, clientCpuSeconds,
              connectSeconds, bytes);

  (void)SQLFreeHandle(SQL_HANDLE_STMT, stmt);
  (void)SQLDisconnect(dbc);
  (void)SQLFreeHandle(SQL_HANDLE_DBC, dbc);
  (void)SQLFreeHandle(SQL_HANDLE_ENV, env);
  return 0;
}

[[noreturn]] void usage() {
  std::fprintf(stderr,
               "usage: pg_fetch_bench [--query SQL] [--runs N] [--pattern getdata|bind|typed|both]\n"
               "                      [--libpq CONNINFO]\n"
               "                      [--libpq-cursor CONNINFO]\n"
               "                      DSN[=label] [-u USER -p PASSWORD] ...\n");
  std::exit(2);
}

}  // namespace

int main(int argc, char** argv) {
  std::string query = kDefaultQuery;
  std::string patternChoice = "both";
  int runs = 1;
  std::vector<Source> sources;
  bool child = false;

  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto next = [&]() -> std::string {
      if (i + 1 >= argc) usage();
      return argv[++i];
    };
    if (arg == "--query") {
      query = next();
    } else if (arg == "--runs") {
      runs = std::atoi(next().c_str());
    } else if (arg == "--pattern") {
      patternChoice = next();
    } else if (arg == "--child") {
      child = true;
    } else if (arg == "--report") {
      reportFile = next();
    } else if (arg == "--run") {
      reportRun = std::atoi(next().c_str());
    } else if (arg == "--libpq" || arg == "--libpq-cursor") {
      Source source;
      source.conninfo = next();
      source.cursor = arg == "--libpq-cursor";
      source.label = source.cursor ? "libpq FETCH 10000" : "libpq single-row mode";
      sources.push_back(source);
    } else if (arg == "-u" && !sources.empty()) {
      sources.back().user = next();
    } else if (arg == "-p" && !sources.empty()) {
      sources.back().password = next();
    } else if (!arg.empty() && arg[0] == '-') {
      usage();
    } else {
      sources.push_back({bench::sourceFromArgument(arg), {}, false});
    }
  }
  if (sources.empty()) usage();

  // A child measures exactly one source with one pattern.
  if (child) {
    reportPattern = patternChoice;
    const Source& source = sources.front();
    if (source.conninfo.empty()) return runChild(source, patternChoice, query);
    return source.cursor ? runLibpqCursorChild(source, query) : runLibpqChild(source, query);
  }

  std::vector<std::string> patterns;
  if (patternChoice == "both" || patternChoice == "getdata") patterns.emplace_back("getdata");
  if (patternChoice == "both" || patternChoice == "bind") patterns.emplace_back("bind");
  if (patternChoice == "typed") patterns.emplace_back("typed");
  if (patterns.empty()) usage();

  const std::string self = bench::selfPath(argv[0]);
  char reportPath[] = "/tmp/pg-fetch-bench-XXXXXX";
  const int reportFd = mkstemp(reportPath);
  if (reportFd < 0) {
    std::perror("mkstemp");
    return 2;
  }
  close(reportFd);

  int failures = 0;
  for (const std::string& pattern : patterns) {
    // Sources take turns, each run starting one further along, so that drift in the machine and the
    // place in the order (a cache the one before warmed, a server still writing) hit all alike.
    for (int run = 0; run < runs; ++run) {
      for (std::size_t turn = 0; turn < sources.size(); ++turn) {
        const Source& source = sources[(turn + static_cast<std::size_t>(run)) % sources.size()];
        std::vector<std::string> args = {"--child",   "--report", reportPath, "--run", std::to_string(run),
                                         "--pattern", pattern,    "--query",  query};
        if (source.conninfo.empty()) {
          args.push_back(source.dsn + "=" + source.label);
        } else {
          args.insert(args.end(), {source.cursor ? "--libpq-cursor" : "--libpq", source.conninfo});
        }
        bench::appendCredentials(args, source);
        const int rc = bench::runChildProcess(self, args, source.label + " " + pattern);
        if (rc == 2) {
          std::remove(reportPath);
          return 2;
        }
        failures += rc;
      }
    }
  }
  printSummary(reportPath, sources, patterns, runs);
  std::remove(reportPath);
  return failures == 0 ? 0 : 1;
}
