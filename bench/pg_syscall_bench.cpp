// System calls per statement of the everyday small statements, per data source, counted by strace:
//   select    SQLExecDirect of a one-row SELECT by key with the key written in, one SQLFetch, the two
//             cells read with SQLGetData, the cursor closed (libpq: PQexec of the same text)
//   prepared  the same SELECT prepared once with a parameter marker, then SQLExecute per key
//             (libpq: PQprepare once, PQexecPrepared)
//   insert    a two-column INSERT prepared once, SQLExecute with bound parameters in autocommit
//             (libpq: PQexecPrepared)
// Each source and road runs in a fresh child process under `strace -f`; the child marks the start and
// the end of its measured loop with a failing write the trace shows, after a warm-up, and the system
// calls of every thread between the marks are counted. Counts, not times: they hold on a busy machine.
//
//   pg_syscall_bench [--statements N] [--strace PATH] [--libpq CONNINFO] DSN[=label] [-u USER -p PWD] ...
//
// The first source is the one the others are compared with. Needs the tables bench_calls (id int4
// primary key, name text; ids 1..1000) and bench_calls_insert (id int4, name text).
#include <sql.h>
#include <sqlext.h>
#include <unistd.h>

#include <libpq-fe.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "DriverManagerBench.h"

namespace {

using bench::check;

constexpr int kWarmUp = 20;
constexpr int kKeys = 1000;
const char* const kRoads[] = {"select", "prepared", "insert"};
const char* const kBeginMark = "syscall-bench-begin";
const char* const kEndMark = "syscall-bench-end";

struct Source : bench::Source {
  std::string conninfo;  // set for libpq, which has no DSN
};

// A write the trace shows and nothing else makes: it fails on a descriptor that cannot be open.
void mark(const char* text) { [[maybe_unused]] const ssize_t n = write(-1, text, std::strlen(text)); }

int keyOf(int n) { return 1 + (n * 7919) % kKeys; }

std::string selectText(int n) { return "SELECT id, name FROM bench_calls WHERE id = " + std::to_string(keyOf(n)); }

// --- through the Driver Manager ------------------------------------------------------------------

struct OdbcRun {
  SQLHENV env = SQL_NULL_HENV;
  SQLHDBC dbc = SQL_NULL_HDBC;
  SQLHSTMT stmt = SQL_NULL_HSTMT;
  SQLINTEGER key = 0;
  char name[64] = {};
  SQLLEN nameLength = SQL_NTS;

  bool connect(const Source& source) {
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env))) return false;
    (void)SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    if (!check(SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc), SQL_HANDLE_ENV, env, "SQLAllocHandle(DBC)")) return false;
    const auto* user = reinterpret_cast<const SQLCHAR*>(source.user.c_str());
    const auto* password = reinterpret_cast<const SQLCHAR*>(source.password.c_str());
    return check(SQLConnect(dbc, reinterpret_cast<SQLCHAR*>(const_cast<char*>(source.dsn.c_str())), SQL_NTS,
                            const_cast<SQLCHAR*>(user), SQL_NTS, const_cast<SQLCHAR*>(password), SQL_NTS),
                 SQL_HANDLE_DBC, dbc, "SQLConnect") &&
           check(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt), SQL_HANDLE_DBC, dbc, "SQLAllocHandle(STMT)");
  }

  bool prepare(const std::string& road) {
    if (road == "select") return true;
    const char* text = road == "prepared" ? "SELECT id, name FROM bench_calls WHERE id = ?"
                                          : "INSERT INTO bench_calls_insert (id, name) VALUES (?, ?)";
    if (!check(SQLPrepare(stmt, reinterpret_cast<SQLCHAR*>(const_cast<char*>(text)), SQL_NTS), SQL_HANDLE_STMT, stmt,
               "SQLPrepare") ||
        !check(SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &key, 0, nullptr),
               SQL_HANDLE_STMT, stmt, "SQLBindParameter 1"))
      return false;
    if (road == "prepared") return true;
    return check(
        SQLBindParameter(stmt, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 40, 0, name, sizeof name, &nameLength),
        SQL_HANDLE_STMT, stmt, "SQLBindParameter 2");
  }

  // Statement `n` of the road, its row read and its cursor closed.
  bool once(const std::string& road, int n) {
    SQLRETURN rc;
    if (road == "select") {
      const std::string text = selectText(n);
      rc = SQLExecDirect(stmt, reinterpret_cast<SQLCHAR*>(const_cast<char*>(text.c_str())), SQL_NTS);
    } else {
      key = road == "prepared" ? keyOf(n) : n;
      std::snprintf(name, sizeof name, "name-%d", n);
      rc = SQLExecute(stmt);
    }
    if (!check(rc, SQL_HANDLE_STMT, stmt, road.c_str())) return false;
    if (road == "insert") return true;
    if (!check(SQLFetch(stmt), SQL_HANDLE_STMT, stmt, "SQLFetch")) return false;
    SQLINTEGER id = 0;
    char cell[64];
    SQLLEN indicator = 0;
    if (!check(SQLGetData(stmt, 1, SQL_C_SLONG, &id, 0, &indicator), SQL_HANDLE_STMT, stmt, "SQLGetData") ||
        !check(SQLGetData(stmt, 2, SQL_C_CHAR, cell, sizeof cell, &indicator), SQL_HANDLE_STMT, stmt, "SQLGetData"))
      return false;
    if (id != keyOf(n)) {
      std::fprintf(stderr, "row %d: id %d\n", n, static_cast<int>(id));
      return false;
    }
    return check(SQLFreeStmt(stmt, SQL_CLOSE), SQL_HANDLE_STMT, stmt, "SQLFreeStmt(SQL_CLOSE)");
  }

  ~OdbcRun() {
    if (stmt != SQL_NULL_HSTMT) (void)SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    if (dbc != SQL_NULL_HDBC) {
      (void)SQLDisconnect(dbc);
      (void)SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    }
    if (env != SQL_NULL_HENV) (void)SQLFreeHandle(SQL_HANDLE_ENV, env);
  }
};

int runOdbcChild(const Source& source, const std::string& road, int statements) {
  OdbcRun run;
  if (!run.connect(source) || !run.prepare(road)) return 2;
  for (int n = 0; n < kWarmUp; ++n)
    if (!run.once(road, n)) return 2;
  mark(kBeginMark);
  for (int n = kWarmUp; n < kWarmUp + statements; ++n)
    if (!run.once(road, n)) return 2;
  mark(kEndMark);
  return 0;
}

// --- libpq alone ---------------------------------------------------------------------------------

bool libpqOnce(PGconn* conn, const std::string& road, int n) {
  PGresult* result;
  if (road == "select") {
    result = PQexec(conn, selectText(n).c_str());
  } else {
    const std::string key = std::to_string(road == "prepared" ? keyOf(n) : n);
    const std::string name = "name-" + std::to_string(n);
    const char* values[] = {key.c_str(), name.c_str()};
    result = PQexecPrepared(conn, road.c_str(), road == "prepared" ? 1 : 2, values, nullptr, nullptr, 0);
  }
  const ExecStatusType status = PQresultStatus(result);
  const bool good = road == "insert" ? status == PGRES_COMMAND_OK
                                     : status == PGRES_TUPLES_OK && PQntuples(result) == 1 &&
                                           std::atoi(PQgetvalue(result, 0, 0)) == keyOf(n);
  if (!good) std::fprintf(stderr, "libpq %s: %s", road.c_str(), PQresultErrorMessage(result));
  PQclear(result);
  return good;
}

int runLibpqChild(const Source& source, const std::string& road, int statements) {
  PGconn* conn = PQconnectdb(source.conninfo.c_str());
  if (PQstatus(conn) != CONNECTION_OK) {
    std::fprintf(stderr, "libpq connect failed: %s", PQerrorMessage(conn));
    PQfinish(conn);
    return 2;
  }
  bool good = true;
  if (road != "select") {
    const char* text = road == "prepared" ? "SELECT id, name FROM bench_calls WHERE id = $1"
                                          : "INSERT INTO bench_calls_insert (id, name) VALUES ($1, $2)";
    PGresult* prepared = PQprepare(conn, road.c_str(), text, 0, nullptr);
    good = PQresultStatus(prepared) == PGRES_COMMAND_OK;
    PQclear(prepared);
  }
  for (int n = 0; good && n < kWarmUp; ++n) good = libpqOnce(conn, road, n);
  mark(kBeginMark);
  for (int n = kWarmUp; good && n < kWarmUp + statements; ++n) good = libpqOnce(conn, road, n);
  mark(kEndMark);
  PQfinish(conn);
  return good ? 0 : 2;
}

// --- the parent: each child under strace, its trace counted --------------------------------------

struct Count {
  long total = -1;  // -1: no marks found
  std::map<std::string, long> byName;
};

// The system calls between the marks of a `strace -f -o` file. A call another thread interrupts is
// written as "<unfinished ...>" and later "<... name resumed>": it counts once, at its start.
Count countBetweenMarks(const std::string& path) {
  std::ifstream in(path);
  Count count;
  bool inside = false;
  for (std::string line; std::getline(in, line);) {
    std::size_t at = line.find_first_not_of("0123456789");  // past the thread's id
    if (at == std::string::npos) continue;
    at = line.find_first_not_of(' ', at);
    if (at == std::string::npos) continue;
    const std::string_view call = std::string_view(line).substr(at);
    if (call.find(kBeginMark) != std::string_view::npos) {
      inside = true;
      count.total = 0;
      continue;
    }
    if (call.find(kEndMark) != std::string_view::npos) break;
    if (!inside || call.rfind("<...", 0) == 0 || call.rfind("+++", 0) == 0 || call.rfind("---", 0) == 0) continue;
    const std::size_t paren = call.find('(');
    if (paren == std::string_view::npos) continue;
    ++count.total;
    ++count.byName[std::string(call.substr(0, paren))];
  }
  return count;
}

[[noreturn]] void usage() {
  std::fprintf(stderr,
               "usage: pg_syscall_bench [--statements N] [--strace PATH] [--libpq CONNINFO]\n"
               "                        DSN[=label] [-u USER -p PASSWORD] ...\n");
  std::exit(2);
}

}  // namespace

int main(int argc, char** argv) {
  int statements = 1000;
  std::string strace = "/usr/bin/strace";
  std::string road;
  std::vector<Source> sources;
  bool child = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto next = [&]() -> std::string {
      if (i + 1 >= argc) usage();
      return argv[++i];
    };
    if (arg == "--statements") {
      statements = std::atoi(next().c_str());
    } else if (arg == "--strace") {
      strace = next();
    } else if (arg == "--child") {
      child = true;
      road = next();
    } else if (arg == "--libpq") {
      Source source;
      source.conninfo = next();
      source.dsn = source.label = "libpq";
      sources.push_back(source);
    } else if (arg == "-u" && !sources.empty()) {
      sources.back().user = next();
    } else if (arg == "-p" && !sources.empty()) {
      sources.back().password = next();
    } else if (!arg.empty() && arg[0] == '-') {
      usage();
    } else {
      sources.push_back({bench::sourceFromArgument(arg), {}});
    }
  }
  if (sources.empty() || statements < 1) usage();
  if (child) {
    const Source& source = sources.front();
    return source.conninfo.empty() ? runOdbcChild(source, road, statements) : runLibpqChild(source, road, statements);
  }

  const std::string self = bench::selfPath(argv[0]);
  char traceDir[] = "/tmp/syscall-bench-XXXXXX";
  if (mkdtemp(traceDir) == nullptr) {
    std::perror("mkdtemp");
    return 2;
  }
  std::printf("== system calls per statement, %d statements after %d to warm up, all threads (strace -f)\n", statements,
              kWarmUp);
  int failures = 0;
  for (const char* road : kRoads) {
    std::vector<double> perStatement;
    for (const Source& source : sources) {
      const std::string trace = std::string(traceDir) + "/" + road + "-" + std::to_string(perStatement.size());
      std::vector<std::string> args = {
          "-f", "-qq", "-o", trace, self, "--child", road, "--statements", std::to_string(statements)};
      if (source.conninfo.empty()) {
        args.push_back(source.dsn + "=" + source.label);
        bench::appendCredentials(args, source);
      } else {
        args.insert(args.end(), {"--libpq", source.conninfo});
      }
      const int rc = bench::runChildProcess(strace, args, source.label + " " + road);
      const Count count = rc == 0 ? countBetweenMarks(trace) : Count{};
      std::remove(trace.c_str());
      if (count.total < 0) {
        ++failures;
        perStatement.push_back(-1);
        continue;
      }
      const double each = static_cast<double>(count.total) / statements;
      perStatement.push_back(each);
      std::ostringstream names;
      for (const auto& [name, calls] : count.byName) {
        char part[64];
        std::snprintf(part, sizeof part, "%s%s %.2f", names.tellp() > 0 ? ", " : "", name.c_str(),
                      static_cast<double>(calls) / statements);
        names << part;
      }
      std::printf("%-26s %-9s %6.2f per statement  (%s)\n", source.label.c_str(), road, each, names.str().c_str());
    }
    for (std::size_t k = 1; k < sources.size(); ++k) {
      if (perStatement[0] > 0 && perStatement[k] > 0)
        std::printf("ratio %-9s %s / %s: %.2f\n", road, sources[0].label.c_str(), sources[k].label.c_str(),
                    perStatement[0] / perStatement[k]);
    }
    std::fflush(stdout);
  }
  rmdir(traceDir);
  return failures == 0 ? 0 : 1;
}
