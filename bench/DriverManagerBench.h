#pragma once
// What the benchmarks through the unixODBC Driver Manager share: data sources named on the command
// line ("DSN[=label]", then -u USER and -p PWD), diagnostics printed when a call fails, and each
// measurement in a fresh child process of the benchmark itself.
#include <sql.h>
#include <sqlext.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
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

}  // namespace bench
