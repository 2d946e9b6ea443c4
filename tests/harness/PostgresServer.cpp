#include "harness/PostgresServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

namespace tarnwell::test {

namespace fs = std::filesystem;

namespace {

constexpr const char* kServerOsUser = "postgres";  // the account the server runs as when we are root

bool runningAsRoot() { return geteuid() == 0; }

std::string runuserPath() { return access("/usr/sbin/runuser", X_OK) == 0 ? "/usr/sbin/runuser" : "/sbin/runuser"; }

int freeLoopbackPort() {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw std::runtime_error("socket failed: " + std::string(std::strerror(errno)));
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  socklen_t len = sizeof addr;
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    close(fd);
    throw std::runtime_error("could not find a free port: " + std::string(std::strerror(errno)));
  }
  close(fd);
  return ntohs(addr.sin_port);
}

fs::path findOnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string p = path ? path : "/usr/local/bin:/usr/bin:/bin";
  std::size_t start = 0;
  while (start <= p.size()) {
    std::size_t end = p.find(':', start);
    if (end == std::string::npos) end = p.size();
    fs::path candidate = fs::path(p.substr(start, end - start)) / name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return {};
}

void chownToServerUser(const fs::path& path) {
  if (!runningAsRoot()) return;
  const passwd* pw = getpwnam(kServerOsUser);
  if (!pw) throw std::runtime_error("no '" + std::string(kServerOsUser) + "' account to run the server as");
  if (chown(path.c_str(), pw->pw_uid, pw->pw_gid) != 0)
    throw std::runtime_error("chown " + path.string() + " failed: " + std::strerror(errno));
}

void writeText(const fs::path& path, const std::string& text, bool append) {
  std::ofstream out(path, append ? std::ios::app : std::ios::trunc);
  out << text;
  if (!out) throw std::runtime_error("could not write " + path.string());
}

// Single-quoted value for a shell script line; the paths are our own, but quote them all the same.
std::string shellQuote(const std::string& s) {
  std::string q = "'";
  for (char c : s) {
    if (c == '\'')
      q += "'\\''";
    else
      q += c;
  }
  return q + "'";
}

// Value of a libpq keyword=value pair.
std::string conninfoQuote(const std::string& s) {
  std::string q = "'";
  for (char c : s) {
    if (c == '\'' || c == '\\') q += '\\';
    q += c;
  }
  return q + "'";
}

std::string sqlLiteral(const std::string& s) {
  std::string q = "'";
  for (char c : s) {
    if (c == '\'') q += '\'';
    q += c;
  }
  return q + "'";
}

std::string describe(const ChildResult& r) { return "exit " + std::to_string(r.exitCode) + "\n" + r.out + r.err; }

}  // namespace

PostgresServer::~PostgresServer() { stop(); }

fs::path PostgresServer::binDir() {
  if (const char* env = std::getenv("TARNWELL_PG_BINDIR"); env && *env) return env;
  const fs::path v15 = "/usr/lib/postgresql/15/bin";
  if (fs::exists(v15 / "initdb")) return v15;
  const fs::path pgConfig = findOnPath("pg_config");
  if (!pgConfig.empty()) {
    ChildResult r = runChild({pgConfig.string(), "--bindir"}, {});
    std::string dir = r.out;
    while (!dir.empty() && (dir.back() == '\n' || dir.back() == '\r')) dir.pop_back();
    if (r.exitCode == 0 && fs::exists(fs::path(dir) / "initdb")) return dir;
  }
  throw std::runtime_error("PostgreSQL server programs not found (set TARNWELL_PG_BINDIR)");
}

ChildResult PostgresServer::runAsServerUser(const std::vector<std::string>& argv, int timeoutSeconds) const {
  if (!runningAsRoot()) return runChild(argv, {}, {}, timeoutSeconds);
  std::vector<std::string> wrapped = {runuserPath(), "-u", kServerOsUser, "--"};
  wrapped.insert(wrapped.end(), argv.begin(), argv.end());
  return runChild(wrapped, {}, {}, timeoutSeconds);
}

void PostgresServer::start() {
  if (running_) return;
  // The port is free when we look but may be taken before the server binds it: try a few.
  std::string lastError;
  for (int attempt = 0; attempt < 3; ++attempt) {
    try {
      startOnce();
      return;
    } catch (const std::exception& e) {
      lastError = e.what();
      halt();
    }
  }
  throw std::runtime_error(lastError);
}

void PostgresServer::startOnce() {
  // Started for the cases of a suite under ctest: it must outlive this process; a watchdog on the
  // ctest that runs the cases (our parent) stops it when the run ends without the cleanup.
  const bool forRun = outlivesProcess_;
  const fs::path bin = binDir();
  // Under /tmp (not $TMPDIR) so that the server account can reach it whatever the sandbox's TMPDIR is.
  std::string templ = "/tmp/tarnwell-pg-XXXXXX";
  if (!mkdtemp(templ.data())) throw std::runtime_error("mkdtemp failed: " + std::string(std::strerror(errno)));
  baseDir_ = templ;
  dataDir_ = baseDir_ / "data";
  socketDir_ = baseDir_ / "sock";
  logPath_ = baseDir_ / "server.log";
  chmod(baseDir_.c_str(), 0700);
  chownToServerUser(baseDir_);
  fs::create_directory(socketDir_);
  chmod(socketDir_.c_str(), 0700);
  chownToServerUser(socketDir_);

  ChildResult r;
  if (!cluster_.empty()) {
    // A copy of the run's prepared cluster (owners and modes kept): its role and database are there.
    r = runChild({"/bin/cp", "-a", cluster_.string(), dataDir_.string()}, {});
    if (r.exitCode != 0) throw std::runtime_error("could not copy the prepared cluster: " + describe(r));
  } else {
    prepareCluster();
  }

  port_ = freeLoopbackPort();
  const std::string options =
      "-p " + std::to_string(port_) + " -k " + socketDir_.string() + " -c listen_addresses=127.0.0.1";
  r = runAsServerUser({(bin / "pg_ctl").string(), "-D", dataDir_.string(), "-l", logPath_.string(), "-w", "-t", "60",
                       "-o", options, "start"});
  if (r.exitCode != 0) throw std::runtime_error("pg_ctl start failed: " + describe(r) + "\n" + serverLog());
  running_ = true;
  if (forRun)
    startRunWatchdog(getppid());
  else
    startWatchdog();

  r = runChild({(bin / "pg_isready").string(), "-h", socketDir_.string(), "-p", std::to_string(port_), "-t", "30"}, {});
  if (r.exitCode != 0) throw std::runtime_error("server not ready: " + describe(r) + "\n" + serverLog());

  if (cluster_.empty()) {
    superuserPsql("CREATE ROLE " + user() + " LOGIN PASSWORD " + sqlLiteral(password()));
    superuserPsql("CREATE DATABASE " + database() + " OWNER " + user());
  }
}

void PostgresServer::prepareCluster() {
  const fs::path bin = binDir();
  ChildResult r = runAsServerUser({(bin / "initdb").string(), "-D", dataDir_.string(), "-U", superuser(), "-E", "UTF8",
                                   "--locale=C", "--no-sync", "--no-instructions", "-A", "trust"});
  if (r.exitCode != 0) throw std::runtime_error("initdb failed: " + describe(r));

  r = runAsServerUser({"/usr/bin/openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj",
                       "/CN=localhost", "-keyout", (dataDir_ / "server.key").string(), "-out",
                       (dataDir_ / "server.crt").string()});
  if (r.exitCode != 0) throw std::runtime_error("openssl could not make the server certificate: " + describe(r));
  if (chmod((dataDir_ / "server.key").c_str(), 0600) != 0)
    throw std::runtime_error("chmod server.key failed: " + std::string(std::strerror(errno)));

  // The superuser gets in by trust over the socket only; every TCP login needs a scram-sha-256 password.
  writeText(dataDir_ / "pg_hba.conf",
            "local   all  " + superuser() +
                "  trust\n"
                "local   all  all       scram-sha-256\n"
                "hostssl all  all       127.0.0.1/32  scram-sha-256\n"
                "host    all  all       127.0.0.1/32  scram-sha-256\n",
            false);
  // Durability is of no use to a throwaway cluster; turning it off makes start and DDL fast.
  writeText(dataDir_ / "postgresql.conf",
            "\nssl = on\n"
            "ssl_cert_file = 'server.crt'\n"
            "ssl_key_file = 'server.key'\n"
            "password_encryption = 'scram-sha-256'\n"
            "fsync = off\n"
            "synchronous_commit = off\n"
            "full_page_writes = off\n"
            "max_connections = 60\n"
            "log_min_messages = warning\n",
            true);
}

void PostgresServer::startWatchdog() {
  // The watchdog reads a pipe whose only write end is ours: on "done" we stopped the server ourselves; at
  // EOF without it the test process died, so the watchdog stops the server and removes the directory.
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return;  // best effort: stop() still runs on a normal exit
  std::string stopCmd =
      shellQuote((binDir() / "pg_ctl").string()) + " -D " + shellQuote(dataDir_.string()) + " -m immediate stop";
  if (runningAsRoot()) stopCmd = runuserPath() + " -u " + std::string(kServerOsUser) + " -- " + stopCmd;
  const std::string script = "if read x && [ \"$x\" = done ]; then exit 0; fi; " + stopCmd +
                             " >/dev/null 2>&1; rm -rf " + shellQuote(baseDir_.string());
  pid_t pid = fork();
  if (pid < 0) {
    close(fds[0]);
    close(fds[1]);
    return;
  }
  if (pid == 0) {
    setsid();  // a Ctrl-C meant for the tests must not take the watchdog with it
    dup2(fds[0], 0);
    int devnull = open("/dev/null", O_WRONLY);
    if (devnull >= 0) {
      dup2(devnull, 1);
      dup2(devnull, 2);
    }
    execl("/bin/sh", "sh", "-c", script.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[0]);
  watchdogFd_ = fds[1];
  watchdogPid_ = pid;
}

void PostgresServer::startRunWatchdog(int runPid) {
  std::string stopCmd =
      shellQuote((binDir() / "pg_ctl").string()) + " -D " + shellQuote(dataDir_.string()) + " -m immediate stop";
  if (runningAsRoot()) stopCmd = runuserPath() + " -u " + std::string(kServerOsUser) + " -- " + stopCmd;
  const std::string script = "while kill -0 " + std::to_string(runPid) + " 2>/dev/null; do sleep 1; done; " + stopCmd +
                             " >/dev/null 2>&1; rm -rf " + shellQuote(baseDir_.string());
  pid_t pid = fork();
  if (pid < 0) return;  // best effort: the run's cleanup still stops it
  if (pid == 0) {
    setsid();
    // A grandchild, so that no process of the case is left waiting for it.
    if (fork() != 0) _exit(0);
    int devnull = open("/dev/null", O_RDWR);
    if (devnull >= 0) {
      dup2(devnull, 0);
      dup2(devnull, 1);
      dup2(devnull, 2);
    }
    execl("/bin/sh", "sh", "-c", script.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
}

void PostgresServer::stop() noexcept {
  if (!outlivesProcess_) halt();
}

void PostgresServer::halt(const char* mode) noexcept {
  try {
    if (running_) {
      running_ = false;
      runAsServerUser({(binDir() / "pg_ctl").string(), "-D", dataDir_.string(), "-m", mode, "-w", "-t", "60", "stop"});
    }
  } catch (...) {}
  if (watchdogFd_ >= 0) {
    [[maybe_unused]] ssize_t w = write(watchdogFd_, "done\n", 5);
    close(watchdogFd_);
    watchdogFd_ = -1;
  }
  if (watchdogPid_ > 0) {
    int status = 0;
    while (waitpid(watchdogPid_, &status, 0) < 0 && errno == EINTR) {}
    watchdogPid_ = -1;
  }
  removeDirectory();
}

void PostgresServer::removeDirectory() noexcept {
  if (baseDir_.empty()) return;
  std::error_code ec;
  fs::remove_all(baseDir_, ec);
  baseDir_.clear();
}

namespace {

// The file in a suite's folder that names its server: the base directory and the port, a line each.
constexpr const char* kStateFile = "server";
// The file in the run's folder that names the run's prepared cluster (a data directory).
constexpr const char* kClusterFile = "cluster";

// Where the cases of the running test's suite keep their server; the suite name made fit for a path.
fs::path suiteFolder(const fs::path& folder) {
  const ::testing::TestSuite* suite = ::testing::UnitTest::GetInstance()->current_test_suite();
  std::string name = suite != nullptr ? suite->name() : "none";
  for (char& c : name) {
    if (c == '/' || c == '.' || c == ' ') c = '_';
  }
  return folder / (fs::path(program_invocation_short_name).string() + "-" + name);
}

}  // namespace

bool PostgresServer::adopt(const fs::path& stateFile) {
  std::ifstream in(stateFile);
  std::string base;
  int port = 0;
  if (!std::getline(in, base) || !(in >> port) || base.empty()) return false;
  if (!fs::exists(fs::path(base) / "data" / "postmaster.pid")) return false;
  baseDir_ = base;
  dataDir_ = baseDir_ / "data";
  socketDir_ = baseDir_ / "sock";
  logPath_ = baseDir_ / "server.log";
  port_ = port;
  running_ = true;
  return true;
}

void PostgresServer::shareThrough(const fs::path& folder) {
  const fs::path mine = suiteFolder(folder);
  fs::create_directories(mine);
  // Cases of one suite run one after the other, but hold the folder while looking all the same.
  const int lock = open((mine / "lock").c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0600);
  if (lock < 0) throw std::runtime_error("cannot open " + (mine / "lock").string() + ": " + std::strerror(errno));
  while (flock(lock, LOCK_EX) != 0 && errno == EINTR) {}
  try {
    outlivesProcess_ = true;
    if (!adopt(mine / kStateFile)) {
      std::ifstream named(folder / kClusterFile);
      std::string cluster;
      if (std::getline(named, cluster) && fs::exists(fs::path(cluster) / "PG_VERSION")) cluster_ = cluster;
      start();
      writeText(mine / kStateFile, baseDir_.string() + "\n" + std::to_string(port_) + "\n", false);
    }
  } catch (...) {
    close(lock);
    throw;
  }
  close(lock);
}

void PostgresServer::stopSharedServers(const fs::path& folder) {
  std::error_code ec;
  // Nothing of theirs is kept: all are told to go down at once (SIGQUIT, what pg_ctl's immediate stop
  // sends, straight to each postmaster: no pg_ctl and runuser per server), then waited for together.
  std::vector<std::unique_ptr<PostgresServer>> servers;
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    auto server = std::make_unique<PostgresServer>();
    if (!server->adopt(entry.path() / kStateFile)) continue;
    std::ifstream pidFile(server->dataDir_ / "postmaster.pid");
    long pid = 0;
    if (pidFile >> pid && pid > 1) kill(static_cast<pid_t>(pid), SIGQUIT);
    servers.push_back(std::move(server));
  }
  // A server is down when its postmaster has removed its pid file; one that outstays the deadline is
  // stopped again through pg_ctl, and waited for, on its own.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  auto up = [](const std::unique_ptr<PostgresServer>& server) {
    return fs::exists(server->dataDir_ / "postmaster.pid");
  };
  while (std::any_of(servers.begin(), servers.end(), up) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  for (auto& server : servers) {
    if (!up(server)) server->running_ = false;
    server->halt("immediate");
  }
  std::ifstream named(folder / kClusterFile);
  if (std::string cluster; std::getline(named, cluster) && !cluster.empty())
    fs::remove_all(fs::path(cluster).parent_path(), ec);
  fs::remove_all(folder, ec);
}

void PostgresServer::prepareSharedCluster(const fs::path& folder) {
  PostgresServer server;
  server.start();
  // A clean shutdown: the copies start without recovery.
  const ChildResult r = server.runAsServerUser(
      {(binDir() / "pg_ctl").string(), "-D", server.dataDir_.string(), "-m", "fast", "-w", "-t", "60", "stop"});
  if (r.exitCode != 0) throw std::runtime_error("pg_ctl stop failed: " + describe(r));
  server.running_ = false;
  std::error_code ec;
  fs::remove(server.dataDir_ / "postmaster.opts", ec);
  fs::create_directories(folder);
  writeText(folder / kClusterFile, server.dataDir_.string() + "\n", false);
  // The directory stays for the run; its watchdog is told all is well.
  server.baseDir_.clear();
  server.halt();
}

PostgresServer& PostgresServer::shared() {
  static PostgresServer server;
  static std::once_flag once;
  static std::string failure;
  std::call_once(once, [] {
    try {
      if (const char* folder = std::getenv(kSharedFolderVariable); folder != nullptr && *folder != '\0')
        server.shareThrough(folder);
      else
        server.start();
    } catch (const std::exception& e) {
      failure = e.what();
    }
  });
  if (!failure.empty()) throw std::runtime_error("shared PostgreSQL server did not start: " + failure);
  return server;
}

std::string PostgresServer::connectionString(const std::string& sslmode) const {
  return "host=" + host() + " port=" + std::to_string(port_) + " dbname=" + conninfoQuote(database()) +
         " user=" + conninfoQuote(user()) + " password=" + conninfoQuote(password()) + " sslmode=" + sslmode;
}

std::string PostgresServer::odbcServerItems(const std::string& sslMode) const {
  return "SERVER=" + host() + ";Port=" + std::to_string(port_) + ";DATABASE=" + database() + ";SSLMODE=" + sslMode +
         ";";
}

std::string PostgresServer::odbcCredentials() const { return "UID=" + user() + ";PWD=" + password() + ";"; }

IniSection PostgresServer::dataSourceKeys(const std::string& sslMode) const {
  return {{"Type", "PostgreSQL"},
          {"SERVER", host()},
          {"Port", std::to_string(port_)},
          {"DATABASE", database()},
          {"SSLMODE", sslMode}};
}

ChildResult PostgresServer::psql(const std::vector<std::string>& args,
                                 const std::map<std::string, std::string>& env) const {
  std::map<std::string, std::string> merged;
  for (const char* name : {"PGHOST", "PGHOSTADDR", "PGPORT", "PGUSER", "PGDATABASE", "PGPASSWORD", "PGPASSFILE",
                           "PGSERVICE", "PGSERVICEFILE", "PGSSLMODE", "PGOPTIONS", "PGCONNECT_TIMEOUT"})
    merged[name] = "";
  // No ~/.pgpass of the tester's may answer for us.
  merged["PGPASSFILE"] = "/dev/null";
  for (const auto& [k, v] : env) merged[k] = v;
  std::vector<std::string> argv = {(binDir() / "psql").string(), "-X", "-q", "-v", "ON_ERROR_STOP=1", "--no-password"};
  argv.insert(argv.end(), args.begin(), args.end());
  return runChild(argv, merged);
}

std::string PostgresServer::superuserPsql(const std::string& sql, const std::string& db) const {
  ChildResult r = psql(
      {"-A", "-t", "-h", socketDir_.string(), "-p", std::to_string(port_), "-U", superuser(), "-d", db, "-c", sql});
  if (r.exitCode != 0) throw std::runtime_error("psql failed (" + sql + "): " + describe(r));
  return r.out;
}

// The server's own list of its sessions, asked again until it says so; each question is a statement
// of its own, so that it sees the list as it is then.
void PostgresServer::awaitRunning(const std::string& words) const {
  const std::string sql =
      "SELECT count(*) FROM pg_stat_activity WHERE state = 'active' AND pid <> pg_backend_pid() AND position($w$" +
      words + "$w$ IN query) > 0";
  while (superuserPsql(sql) == "0\n") std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

void PostgresServer::awaitGone(int pid) const {
  const std::string sql = "SELECT count(*) FROM pg_stat_activity WHERE pid = " + std::to_string(pid);
  while (superuserPsql(sql) != "0\n") std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

std::string PostgresServer::restartCommand() const {
  // pg_ctl starts it again with the options it was started with (postmaster.opts).
  std::string command = shellQuote((binDir() / "pg_ctl").string()) + " -D " + shellQuote(dataDir_.string()) + " -l " +
                        shellQuote(logPath_.string()) + " -m fast -w -t 60 restart >/dev/null";
  if (runningAsRoot()) command = runuserPath() + " -u " + std::string(kServerOsUser) + " -- " + command;
  return command;
}

std::string PostgresServer::serverLog() const {
  if (logPath_.empty()) return {};
  return "--- server log ---\n" + readFile(logPath_);
}

}  // namespace tarnwell::test
