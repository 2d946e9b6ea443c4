/*
 * Builds a throwaway ODBC configuration in a fresh temp directory and runs child processes against
 * it. runChild forks and execs argv with a merged environment, writes `input` to the child's
 * stdin, and collects stdout and stderr through poll until both pipes close or the deadline
 * passes. OdbcSandbox keeps driver and data-source sections in memory; write renders them into
 * odbcinst.ini, odbc.ini and user-odbc.ini. env calls write every time before returning the
 * variables that point a child at those files, so run and client see the sections as they are at
 * that call.
 */
#include "harness/OdbcSandbox.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace tarnwell::test {

namespace fs = std::filesystem;

fs::path makeTempDir(const std::string& prefix) {
  const char* base = std::getenv("TMPDIR");
  // mkdtemp replaces the trailing six X's; an empty TMPDIR falls back to /tmp just as an unset one
  // does.
  std::string templ = std::string(base && *base ? base : "/tmp") + "/" + prefix + "XXXXXX";
  // mkdtemp writes into its argument, so it gets a mutable NUL-terminated copy.
  std::vector<char> buf(templ.begin(), templ.end());
  buf.push_back('\0');
  if (!mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed: " + std::string(std::strerror(errno)));
  return fs::path(buf.data());
}

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

ChildResult runChild(const std::vector<std::string>& argv, const std::map<std::string, std::string>& extraEnv,
                     const std::string& input, int timeoutSeconds) {
  int outPipe[2], errPipe[2], inPipe[2];
  if (pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(errPipe, O_CLOEXEC) != 0 || pipe2(inPipe, O_CLOEXEC) != 0)
    throw std::runtime_error("pipe failed");

  // Build the child's environment before fork: only async-signal-safe calls after it.
  std::map<std::string, std::string> merged;
  // Entries without '=' are dropped.
  for (char** e = environ; *e; ++e) {
    std::string kv(*e);
    auto eq = kv.find('=');
    if (eq != std::string::npos) merged[kv.substr(0, eq)] = kv.substr(eq + 1);
  }
  // An empty value unsets the name: env()'s ODBCSEARCH "" removes any inherited ODBCSEARCH rather
  // than setting it empty.
  for (const auto& [k, v] : extraEnv) {
    if (v.empty())
      merged.erase(k);
    else
      merged[k] = v;
  }
  // envp and argvp point into envStrings and args, so these must live until execve; all of it is
  // built before fork.
  std::vector<std::string> envStrings;
  for (const auto& [k, v] : merged) envStrings.push_back(k + "=" + v);
  std::vector<char*> envp;
  for (auto& s : envStrings) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::vector<std::string> args = argv;
  std::vector<char*> argvp;
  for (auto& s : args) argvp.push_back(s.data());
  argvp.push_back(nullptr);

  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  // The pipes carry O_CLOEXEC, but dup2's copies on 0, 1 and 2 do not, so only those survive exec.
  // execve does not search PATH, so argv[0] must be a path; 127 reports a failed exec.
  if (pid == 0) {
    dup2(inPipe[0], 0);
    dup2(outPipe[1], 1);
    dup2(errPipe[1], 2);
    execve(argvp[0], argvp.data(), envp.data());
    _exit(127);
  }
  // The parent drops the child's ends so that reads see EOF once the child and its descendants
  // close theirs.
  close(outPipe[1]);
  close(errPipe[1]);
  close(inPipe[0]);
  if (!input.empty()) {
    // Inputs are small; a failed write just ends the child's input early.
    [[maybe_unused]] ssize_t w = write(inPipe[1], input.data(), input.size());
  }
  // Closing the write end gives the child EOF on stdin, with or without input.
  close(inPipe[1]);

  ChildResult result;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
  pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
  int open = 2;
  bool killed = false;
  while (open > 0) {
    // The remaining milliseconds are recomputed each round, so all waiting together stays within
    // timeoutSeconds.
    int left = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count());
    if (left <= 0) {
      kill(pid, SIGKILL);
      killed = true;
      break;
    }
    int n = poll(fds, 2, left);
    if (n < 0 && errno == EINTR) continue;
    for (int i = 0; i < 2; ++i) {
      // POLLHUP and POLLERR also lead to a read, which returns 0 or fails and retires the fd; a
      // retired fd is -1, which poll ignores.
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      char buf[8192];
      ssize_t r = read(fds[i].fd, buf, sizeof buf);
      if (r > 0) {
        (i == 0 ? result.out : result.err).append(buf, static_cast<size_t>(r));
      } else if (r == 0 || errno != EINTR) {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      }
    }
  }
  // Only after a kill can a pipe still be open here.
  for (auto& f : fds)
    if (f.fd >= 0) close(f.fd);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
  // Killed gives -9, a normal exit its status, a signal 128 plus its number: SIGSEGV (11) gives
  // 139.
  if (killed)
    result.exitCode = -9;
  else if (WIFEXITED(status))
    result.exitCode = WEXITSTATUS(status);
  else
    result.exitCode = 128 + WTERMSIG(status);
  return result;
}

OdbcSandbox::OdbcSandbox() : dir_(makeTempDir("tarnwell-odbc-")) {}

// Setting TARNWELL_KEEP_TEMP keeps the directory for inspection; removal errors are ignored.
OdbcSandbox::~OdbcSandbox() {
  if (!std::getenv("TARNWELL_KEEP_TEMP")) {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
}

void OdbcSandbox::addDataSource(const std::string& name, IniSection keys) {
  systemSources_.emplace_back(name, std::move(keys));
}

void OdbcSandbox::addUserDataSource(const std::string& name, IniSection keys) {
  userSources_.emplace_back(name, std::move(keys));
}

namespace {
void writeSection(std::ostream& out, const std::string& name, const IniSection& keys, bool addDriver) {
  out << "[" << name << "]\n";
  bool hasDriver = false;
  for (const auto& [k, v] : keys) {
    // The check ignores case: a data source with "driver = x" gets no default Driver line.
    if (strcasecmp(k.c_str(), "Driver") == 0) hasDriver = true;
    out << k << " = " << v << "\n";
  }
  if (addDriver && !hasDriver) out << "Driver = Brimel Tarnwell\n";
  out << "\n";
}
}  // namespace

// Each file is truncated and rewritten on every call; each scope closes its stream before the next
// file is written.
void OdbcSandbox::write() const {
  {
    std::ofstream inst(dir_ / "odbcinst.ini", std::ios::trunc);
    inst << "[ODBC]\nTrace = No\n\n";
    // Description and Driver come first, then driverSettings_; a Driver among the settings would
    // make a second line.
    IniSection own = {{"Description", "Brimel Tarnwell test build"}, {"Driver", TARNWELL_MODULE_PATH}};
    own.insert(own.end(), driverSettings_.begin(), driverSettings_.end());
    if (driverRegistered_) writeSection(inst, "Brimel Tarnwell", own, false);
    // otherDrivers_ is a map, so these sections follow in name order.
    for (const auto& [name, keys] : otherDrivers_) writeSection(inst, name, keys, false);
  }
  {
    std::ofstream sys(dir_ / "odbc.ini", std::ios::trunc);
    for (const auto& [name, keys] : systemSources_) writeSection(sys, name, keys, true);
  }
  {
    std::ofstream user(dir_ / "user-odbc.ini", std::ios::trunc);
    for (const auto& [name, keys] : userSources_) writeSection(user, name, keys, true);
  }
}

std::map<std::string, std::string> OdbcSandbox::env() const {
  write();
  // The empty values make runChild remove ODBCSEARCH and XDG_STATE_HOME from the child's
  // environment.
  std::map<std::string, std::string> env{{"ODBCSYSINI", dir_.string()},
                                         {"ODBCINI", (dir_ / "user-odbc.ini").string()},
                                         {"ODBCSEARCH", ""},
                                         {"HOME", dir_.string()},
                                         // The state folder is the sandbox's, under its HOME.
                                         {"XDG_STATE_HOME", ""},
                                         {"TMPDIR", dir_.string()}};
  addClientPreload(env);
  return env;
}

void addClientPreload(std::map<std::string, std::string>& env) {
  // In a sanitizer build the driver is instrumented and the client (python3, isql) is not: the
  // sanitizer's runtime must be loaded first, and the client's own leaks are none of ours. The
  // PostgreSQL programs never get this: they are started from the test process's environment.
  if (const char* preload = std::getenv("TARNWELL_CLIENT_PRELOAD"); preload != nullptr && *preload != '\0')
    env["LD_PRELOAD"] = preload;
  if (const char* options = std::getenv("TARNWELL_CLIENT_ASAN_OPTIONS"); options != nullptr && *options != '\0')
    env["ASAN_OPTIONS"] = options;
}

ChildResult OdbcSandbox::run(const std::vector<std::string>& argv, const std::string& input, int timeoutSeconds) const {
  return runChild(argv, env(), input, timeoutSeconds);
}

ChildResult OdbcSandbox::client(const std::vector<std::string>& commands) const {
  // Each command is one argument of odbc_client, run with no input and the hang timeout.
  std::vector<std::string> argv{std::string(TARNWELL_TOOLS_DIR) + "/odbc_client"};
  argv.insert(argv.end(), commands.begin(), commands.end());
  return run(argv);
}

std::string OdbcSandbox::readTrace() const { return readFile(tracePath()); }

}  // namespace tarnwell::test
