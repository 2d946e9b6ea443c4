// Small statements sent with SQLExecDirect each time through the unixODBC Driver Manager, per data
// source, each run in a fresh child process on its own connection (autocommit on):
//   bound     the same text with one marker, the key bound once (the text is the same each time)
//   literal   the same text with the key written into it
//   varying   a new key written into the text at every call (no two texts alike)
// each a one-row SELECT by primary key whose row is read with SQLGetData, --calls times after
// 200 calls that are not counted; and ten kilobytes of everyday SQL (bench/EverydayText.h, its
// markers bound), a tenth as often:
//   long      the same text at every call
//   longnew   a new text at every call (which a driver that remembers its rewritten texts rewrites) With --runs the
//   data sources take turns (a new process each),
// and the summary gives, per case and data source, the median of the runs' microseconds per call
// (wall clock) and client CPU per call (the process's user + system time over the timed calls),
// and each source's ratio to the FIRST source named.
//
//   pg_execdirect_bench [--calls N] [--runs N] [--case NAME] DSN[=label] [-u USER -p PWD] ...
//
// --case runs only the case named (for a profiler's look at one of them).
// Needs the table bench_direct (id int primary key, name text, qty int, born date) with the keys
// 1..10000, and the long text's tables shop.orders and shop.customers on the role's search path
// (bench/run-execdirect-bench.sh makes them). Links only libodbc: the drivers are loaded
// by the Driver Manager, as a client application would load them.
#include <sql.h>
#include <sqlext.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "DriverManagerBench.h"
#include "EverydayText.h"

namespace {

using bench::check;
using bench::Source;

constexpr int kKeys = 10000;
constexpr int kWarmup = 200;
const char* const kCases[] = {"bound", "literal", "varying", "long", "longnew"};
const char* const kSelect = "SELECT id, name, qty, born FROM bench_direct WHERE id = ";

double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t mid = values.size() / 2;
  return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

double cpuSeconds() {
  rusage usage{};
  (void)getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// One call: the statement run and its one row read; false after saying what failed.
bool runOnce(SQLHSTMT stmt, const std::string& text) {
  SQLRETURN rc = SQLExecDirect(stmt, reinterpret_cast<SQLCHAR*>(const_cast<char*>(text.c_str())), SQL_NTS);
  if (!check(rc, SQL_HANDLE_STMT, stmt, text.c_str())) return false;
  rc = SQLFetch(stmt);
  if (!check(rc, SQL_HANDLE_STMT, stmt, "SQLFetch")) return false;
  char cell[64];
  SQLLEN indicator = 0;
  for (SQLUSMALLINT c = 1; c <= 4; ++c)
    if (!check(SQLGetData(stmt, c, SQL_C_CHAR, cell, sizeof cell, &indicator), SQL_HANDLE_STMT, stmt, "SQLGetData"))
      return false;
  return check(SQLFreeStmt(stmt, SQL_CLOSE), SQL_HANDLE_STMT, stmt, "SQLFreeStmt");
}

// One call of a long text: run, its rows read to the end (there are none), closed.
bool runLongOnce(SQLHSTMT stmt, const std::string& text) {
  SQLRETURN rc = SQLExecDirect(stmt, reinterpret_cast<SQLCHAR*>(const_cast<char*>(text.c_str())), SQL_NTS);
  if (!check(rc, SQL_HANDLE_STMT, stmt, "SQLExecDirect of the long text")) return false;
  while ((rc = SQLFetch(stmt)) == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO) {}
  if (rc != SQL_NO_DATA && !check(rc, SQL_HANDLE_STMT, stmt, "SQLFetch")) return false;
  return check(SQLFreeStmt(stmt, SQL_CLOSE), SQL_HANDLE_STMT, stmt, "SQLFreeStmt");
}

// The texts of a long case, made before its calls are counted.
std::vector<std::string> longTexts(const std::string& name, int calls) {
  std::vector<std::string> texts;
  for (int n = 0; n < (name == "longnew" ? calls / 10 + kWarmup / 10 : 1); ++n)
    texts.push_back(bench::everydayText(false, name == "longnew" ? std::to_string(n) : ""));
  return texts;
}

// A long case, a tenth as many calls as the others (its own name, so that a profiler that counts
// *runCase* counts it without the making of its texts).
[[gnu::noinline]] bool runCaseLong(SQLHSTMT stmt, const std::string& name, int calls,
                                   const std::vector<std::string>& texts) {
  calls = std::max(1, calls / 10);
  const int warmup = kWarmup / 10;
  SQLINTEGER value = 7;
  const auto markers = static_cast<SQLUSMALLINT>(std::count(texts[0].begin(), texts[0].end(), '?'));
  for (SQLUSMALLINT k = 1; k <= markers; ++k)
    if (!check(SQLBindParameter(stmt, k, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &value, 0, nullptr),
               SQL_HANDLE_STMT, stmt, "SQLBindParameter"))
      return false;
  double startWall = 0;
  double startCpu = 0;
  for (int n = 0; n < calls + warmup; ++n) {
    if (n == warmup) {
      startWall = std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
      startCpu = cpuSeconds();
    }
    if (!runLongOnce(stmt, texts[texts.size() == 1 ? 0 : static_cast<std::size_t>(n)])) return false;
  }
  const double wall =
      std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count() - startWall;
  const double cpu = cpuSeconds() - startCpu;
  (void)SQLFreeStmt(stmt, SQL_RESET_PARAMS);
  std::printf("%s %.2f %.2f\n", name.c_str(), wall * 1e6 / calls, cpu * 1e6 / calls);
  return true;
}

// Runs one case and prints "case wall-us cpu-us" per call; false when a call failed.
[[gnu::noinline]] bool runCase(SQLHSTMT stmt, const std::string& name, int calls) {
  SQLINTEGER key = 4711;
  const bool bound = name == "bound";
  if (bound && !check(SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &key, 0, nullptr),
                      SQL_HANDLE_STMT, stmt, "SQLBindParameter"))
    return false;
  const std::string fixed = std::string(kSelect) + (bound ? "?" : "4711");
  std::vector<std::string> texts;
  if (name == "varying") {
    texts.reserve(static_cast<std::size_t>(calls + kWarmup));
    for (int n = 0; n < calls + kWarmup; ++n) texts.push_back(kSelect + std::to_string(1 + (n * 7919) % kKeys));
  }
  double startWall = 0;
  double startCpu = 0;
  for (int n = 0; n < calls + kWarmup; ++n) {
    if (n == kWarmup) {
      startWall = std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
      startCpu = cpuSeconds();
    }
    if (!runOnce(stmt, texts.empty() ? fixed : texts[static_cast<std::size_t>(n)])) return false;
  }
  const double wall =
      std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count() - startWall;
  const double cpu = cpuSeconds() - startCpu;
  if (bound) (void)SQLFreeStmt(stmt, SQL_RESET_PARAMS);
  std::printf("%s %.2f %.2f\n", name.c_str(), wall * 1e6 / calls, cpu * 1e6 / calls);
  return true;
}

int runChild(const Source& source, int calls, const std::string& only) {
  SQLHENV env = SQL_NULL_HENV;
  SQLHDBC dbc = SQL_NULL_HDBC;
  SQLHSTMT stmt = SQL_NULL_HSTMT;
  if (!bench::connectSource(source, env, dbc)) return 2;
  if (!check(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt), SQL_HANDLE_DBC, dbc, "SQLAllocHandle(STMT)")) return 2;
  for (const char* name : kCases) {
    if (!only.empty() && only != name) continue;
    const std::string_view n = name;
    if (!(n.starts_with("long") ? runCaseLong(stmt, name, calls, longTexts(name, calls)) : runCase(stmt, name, calls)))
      return 2;
  }
  std::fflush(stdout);
  (void)SQLFreeHandle(SQL_HANDLE_STMT, stmt);
  bench::disconnectSource(env, dbc);
  return 0;
}

// Runs one child with its output on a pipe; adds its figures to `wall` and `cpu` by case.
int runMeasuredChild(const std::string& self, const std::vector<std::string>& args, const Source& source,
                     std::map<std::string, std::vector<double>>& wall,
                     std::map<std::string, std::vector<double>>& cpu) {
  std::string command = "'" + self + "'";
  for (const std::string& arg : args) command += " '" + arg + "'";
  std::FILE* child = popen(command.c_str(), "r");
  if (child == nullptr) return 2;
  char line[256];
  while (std::fgets(line, sizeof line, child) != nullptr) {
    char name[32] = {};
    double w = 0;
    double c = 0;
    if (std::sscanf(line, "%31s %lf %lf", name, &w, &c) == 3) {
      wall[name].push_back(w);
      cpu[name].push_back(c);
    }
  }
  const int status = pclose(child);
  if (status != 0) {
    std::fprintf(stderr, "%s: child failed (status %d)\n", source.label.c_str(), status);
    return 1;
  }
  return 0;
}

[[noreturn]] void usage() {
  std::fprintf(stderr,
               "usage: pg_execdirect_bench [--calls N] [--runs N] [--case bound|literal|varying|long|longnew]\n"
               "                           DSN[=label] [-u USER -p PASSWORD] ...\n");
  std::exit(2);
}

}  // namespace

int main(int argc, char** argv) {
  int calls = 5000;
  int runs = 5;
  std::string only;
  std::vector<Source> sources;
  bool child = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto next = [&]() -> std::string {
      if (i + 1 >= argc) usage();
      return argv[++i];
    };
    if (arg == "--calls") {
      calls = std::max(1, std::atoi(next().c_str()));
    } else if (arg == "--runs") {
      runs = std::max(1, std::atoi(next().c_str()));
    } else if (arg == "--case") {
      only = next();
    } else if (arg == "--child") {
      child = true;
    } else if (!bench::readSourceArgument(arg, next, sources)) {
      usage();
    }
  }
  if (sources.empty()) usage();
  if (child) return runChild(sources.front(), calls, only);

  const std::string self = bench::selfPath(argv[0]);
  // Per source, per case: the runs' figures.
  std::vector<std::map<std::string, std::vector<double>>> wall(sources.size());
  std::vector<std::map<std::string, std::vector<double>>> cpu(sources.size());
  int failures = 0;
  // Sources take turns in the balanced order, so that drift in the machine and a source's place hit all alike.
  const std::vector<std::vector<std::size_t>> orders = bench::balancedOrders(sources.size());
  for (int run = 0; run < runs; ++run) {
    for (const std::size_t s : orders[static_cast<std::size_t>(run) % orders.size()]) {
      const Source& source = sources[s];
      std::vector<std::string> args = {"--child", "--calls", std::to_string(calls)};
      if (!only.empty()) args.insert(args.end(), {"--case", only});
      args.push_back(source.dsn + "=" + source.label);
      bench::appendCredentials(args, source);
      const int rc = runMeasuredChild(self, args, source, wall[s], cpu[s]);
      if (rc == 2) return 2;
      failures += rc;
    }
  }
  std::printf("%d runs x %d calls; medians of the runs, microseconds per call; ratios to %s\n", runs, calls,
              sources.front().label.c_str());
  std::printf("%-8s | %-24s | %9s | %9s | %7s | %7s\n", "case", "source", "wall us", "cpu us", "wall x", "cpu x");
  for (const char* name : kCases) {
    if (!only.empty() && only != name) continue;
    const double baseWall = median(wall[0][name]);
    const double baseCpu = median(cpu[0][name]);
    for (std::size_t s = 0; s < sources.size(); ++s) {
      const double w = median(wall[s][name]);
      const double c = median(cpu[s][name]);
      std::printf("%-8s | %-24s | %9.1f | %9.1f | %7.2f | %7.2f\n", name, sources[s].label.c_str(), w, c,
                  baseWall > 0 ? w / baseWall : 0, baseCpu > 0 ? c / baseCpu : 0);
    }
  }
  return failures == 0 ? 0 : 1;
}
