#pragma once
// What the benchmarks through the unixODBC Driver Manager share: data sources named on the command
// line ("DSN[=label]", then -u USER and -p PWD), diagnostics printed when a call fails, and each
// measurement in a fresh child process of the benchmark itself.
#include <sql.h>
#include <sqlext.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace bench {

struct Source {
  std::string dsn;
  std::string label;
  std::string user;
  std::string password;
};

// A source from its argument "DSN[=label]"; the label defaults to the data source's name.
inline Source sourceFromArgument(const std::string& arg) {
  Source source;
  const auto eq = arg.find('=');
  source.dsn = arg.substr(0, eq);
  source.label = eq == std::string::npos ? source.dsn : arg.substr(eq + 1);
  return source;
}

// The arguments after the source's own that give a child its credentials.
inline void appendCredentials(std::vector<std::string>& args, const Source& source) {
  if (!source.user.empty()) args.insert(args.end(), {"-u", source.user});
  if (!source.password.empty()) args.insert(args.end(), {"-p", source.password});
}

inline void printDiagnostics(SQLSMALLINT type, SQLHANDLE handle) {
  SQLCHAR state[6] = {};
  SQLCHAR message[1024] = {};
  SQLINTEGER native = 0;
  SQLSMALLINT length = 0;
  for (SQLSMALLINT i = 1;
       SQLGetDiagRec(type, handle, i, state, &native, message, sizeof message, &length) == SQL_SUCCESS; ++i) {
    std::fprintf(stderr, "  [%s] %s\n", state, message);
  }
}

// Whether the call succeeded; when not, says which call failed and prints the handle's diagnostics.
inline bool check(SQLRETURN rc, SQLSMALLINT type, SQLHANDLE handle, const char* what) {
  if (SQL_SUCCEEDED(rc)) return true;
  std::fprintf(stderr, "%s failed (%d)\n", what, static_cast<int>(rc));
  printDiagnostics(type, handle);
  return false;
}

// The program's own path (readlink, not the /proc link itself, so that tools like valgrind that
// follow exec see the real program).
inline std::string selfPath(const char* argv0) {
  char self[4096] = {};
  if (readlink("/proc/self/exe", self, sizeof self - 1) <= 0) std::snprintf(self, sizeof self, "%s", argv0);
  return self;
}

// Runs the program at `self` with `args` in a child process and waits for it. 2 when no child could
// be made, 1 (after saying so under `label`) when it failed, 0 when it succeeded.
inline int runChildProcess(const std::string& self, const std::vector<std::string>& args, const std::string& label) {
  std::fflush(stdout);
  const pid_t pid = fork();
  if (pid < 0) {
    std::perror("fork");
    return 2;
  }
  if (pid == 0) {
    std::vector<const char*> argv = {self.c_str()};
    for (const std::string& arg : args) argv.push_back(arg.c_str());
    argv.push_back(nullptr);
    execv(self.c_str(), const_cast<char* const*>(argv.data()));
    std::perror("execv");
    _exit(127);
  }
  int status = 0;
  (void)waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "%s: child failed (status %d)\n", label.c_str(), status);
    return 1;
  }
  return 0;
}

// Reads one argument that names sources: "DSN[=label]", or "-u USER" and "-p PASSWORD" for the last
// source named (`next` gives the option's value). False for any other argument.
template <typename Next>
bool readSourceArgument(const std::string& arg, Next&& next, std::vector<Source>& sources) {
  if ((arg == "-u" || arg == "-p") && !sources.empty()) {
    (arg == "-u" ? sources.back().user : sources.back().password) = next();
    return true;
  }
  if (arg.empty() || arg[0] == '-') return false;
  sources.push_back(sourceFromArgument(arg));
  return true;
}

// An ODBC 3 environment and a connection to `source`; false, after saying why, when either failed.
inline bool connectSource(const Source& source, SQLHENV& env, SQLHDBC& dbc) {
  if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env))) return false;
  (void)SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
  if (!check(SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc), SQL_HANDLE_ENV, env, "SQLAllocHandle(DBC)")) return false;
  const auto text = [](const std::string& s) { return reinterpret_cast<SQLCHAR*>(const_cast<char*>(s.c_str())); };
  return check(SQLConnect(dbc, text(source.dsn), SQL_NTS, text(source.user), SQL_NTS, text(source.password), SQL_NTS),
               SQL_HANDLE_DBC, dbc, "SQLConnect");
}

inline void disconnectSource(SQLHENV env, SQLHDBC dbc) {
  (void)SQLDisconnect(dbc);
  (void)SQLFreeHandle(SQL_HANDLE_DBC, dbc);
  (void)SQLFreeHandle(SQL_HANDLE_ENV, env);
}

// The order of the sources in each run of a cycle, a balanced Latin square: row r starts at source r
// and then steps up and down around it (r, r+1, r-1, r+2, ...); with an odd number of sources every
// row comes again backwards. Over a cycle each source runs in each place equally often and right
// after each other source equally often (for three sources: 012 120 201, then 210 021 102).
inline std::vector<std::vector<std::size_t>> balancedOrders(std::size_t count) {
  if (count == 0) return {{}};  // one run of nothing, so that a run can always take its row
  std::vector<std::vector<std::size_t>> rows(count);
  for (std::size_t r = 0; r < count; ++r) {
    for (std::size_t k = 0; k < count; ++k) {
      const std::size_t step = k % 2 ? (k + 1) / 2 : count - k / 2;
      rows[r].push_back((r + step) % count);
    }
  }
  if (count % 2) {
    for (std::size_t r = 0; r < count; ++r) rows.emplace_back(rows[r].rbegin(), rows[r].rend());
  }
  return rows;
}

// Runs the program at `self` for every source, `runs` times in the balanced order (so that drift in
// the machine and a source's place hit all alike), each in a child process given `childArgs`, then the
// source's own arguments. 2 when no child could be made, 1 when one failed, 0 when all succeeded.
inline int runEverySource(const std::string& self, const std::vector<Source>& sources, int runs,
                          const std::vector<std::string>& childArgs) {
  const std::vector<std::vector<std::size_t>> orders = balancedOrders(sources.size());
  int failures = 0;
  for (int run = 0; run < runs; ++run) {
    for (const std::size_t s : orders[static_cast<std::size_t>(run) % orders.size()]) {
      const Source& source = sources[s];
      std::vector<std::string> args = childArgs;
      args.push_back(source.dsn + "=" + source.label);
      appendCredentials(args, source);
      const int rc = runChildProcess(self, args, source.label);
      if (rc == 2) return 2;
      failures += rc;
    }
  }
  return failures == 0 ? 0 : 1;
}

// The middle of `values` (the mean of the two middle ones for an even count); 0 for none.
inline double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t mid = values.size() / 2;
  return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

// What every benchmark's command line holds besides its own options.
struct CommonArguments {
  std::vector<Source> sources;
  int runs = 1;
  bool child = false;  // one measurement, in the child process the parent started
};

// Reads a command line: each argument first offered to `option(arg, next)`, which takes the
// program's own options (reading a value with next()) and says whether it took the argument; then
// --runs N, --child and the sources ("DSN[=label]", -u USER, -p PWD). Anything else, or an option
// without its value, ends in `usage`, which does not return.
template <typename Option>
CommonArguments readArguments(int argc, char** argv, void (*usage)(), Option&& option) {
  CommonArguments common;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const auto next = [&]() -> std::string {
      if (i + 1 >= argc) usage();
      return argv[++i];
    };
    if (option(arg, next)) continue;
    if (arg == "--runs") {
      common.runs = std::max(1, std::atoi(next().c_str()));
    } else if (arg == "--child") {
      common.child = true;
    } else if (!readSourceArgument(arg, next, common.sources)) {
      usage();
    }
  }
  return common;
}

}  // namespace bench
