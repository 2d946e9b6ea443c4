#pragma once
// A throwaway PostgreSQL server for tests: its own cluster in a temp dir, a free loopback port, TLS with a
// self-signed certificate, trust for the superuser over the unix socket and scram-sha-256 over TCP, and a
// password role that owns a test database. When the test process dies without stopping it, a small
// watchdog process stops the server and removes its directory.
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "harness/OdbcSandbox.h"

namespace tarnwell::test {

class PostgresServer {
 public:
  PostgresServer() = default;
  ~PostgresServer();
  PostgresServer(const PostgresServer&) = delete;
  PostgresServer& operator=(const PostgresServer&) = delete;

  // Creates the cluster, starts the server and creates the role and database. Throws with the server
  // log on failure. Does nothing when already running.
  void start();
  // Stops the server (fast shutdown) and removes its directory. Safe to call more than once.
  void stop() noexcept;
  bool running() const { return running_; }

  // The server the test cases share, started on first use. Run as a whole, a test program starts one
  // and stops it at exit. Under ctest, where each case is a process of its own, $TARNWELL_SHARED_POSTGRES
  // names a folder where the cases of one suite find the server that the suite's first case started:
  // it runs on until stopSharedServers (the run's cleanup) or the end of the ctest that ran the cases.
  static PostgresServer& shared();
  static constexpr const char* kSharedFolderVariable = "TARNWELL_SHARED_POSTGRES";
  // Stops the servers the cases left in `folder` and removes it.
  static void stopSharedServers(const std::filesystem::path& folder);
  // Makes a cluster in `folder` (role and database included, server stopped) whose copies the suites'
  // servers start from: a copy starts in a fraction of the time a new cluster takes.
  static void prepareSharedCluster(const std::filesystem::path& folder);

  // Where the PostgreSQL programs are ($TARNWELL_PG_BINDIR, the version 15 directory, or pg_config --bindir).
  static std::filesystem::path binDir();

  int port() const { return port_; }
  const std::filesystem::path& socketDir() const { return socketDir_; }
  const std::filesystem::path& dataDir() const { return dataDir_; }
  std::string host() const { return "127.0.0.1"; }

  std::string superuser() const { return "postgres"; }
  // The password role and its database. The password holds a quote and a backslash on purpose.
  std::string user() const { return "tarnwell"; }
  std::string password() const { return "p'a\\ss"; }
  std::string database() const { return "tarnwell_test"; }
  // A libpq connection string for the password role over TCP (password included).
  std::string connectionString(const std::string& sslmode = "require") const;
  // The ";"-form items that point the driver at this server and its test database, each ended by ";".
  std::string odbcServerItems(const std::string& sslMode = "require") const;
  // "UID=...;PWD=...;" for the password role.
  std::string odbcCredentials() const;
  // The keys of a data source for this server (over TLS unless told otherwise); the credentials stay
  // with the connection string.
  IniSection dataSourceKeys(const std::string& sslMode = "require") const;

  // Runs SQL as the superuser over the unix socket (unaligned, tuples only) and returns psql's output;
  // throws with psql's error text when it fails.
  std::string superuserPsql(const std::string& sql, const std::string& database = "postgres") const;
  // Returns once another session has the server run a statement whose text holds `words`, so that
  // whatever is to meet that statement (a cancel, a terminated backend) meets it while it runs.
  void awaitRunning(const std::string& words) const;
  // Returns once the backend `pid` has gone: pg_terminate_backend only signals it.
  void awaitGone(int pid) const;
  // Runs psql with the given arguments and environment; the PG* variables of the test process are cleared
  // first so only `env` counts.
  ChildResult psql(const std::vector<std::string>& args, const std::map<std::string, std::string>& env = {}) const;

  std::string serverLog() const;
  // A shell command line that restarts the server (a fast shutdown, then a start on the same port),
  // waiting until it takes connections again: for a walk that restarts it under its clients.
  std::string restartCommand() const;

 private:
  ChildResult runAsServerUser(const std::vector<std::string>& argv, int timeoutSeconds = kChildHangSeconds) const;
  void startOnce();
  void prepareCluster();
  void startWatchdog();
  void startRunWatchdog(int runPid);
  void halt(const char* mode = "fast") noexcept;
  // Takes on the server that an earlier case of the suite left in `folder`, or starts one for the
  // later ones there.
  void shareThrough(const std::filesystem::path& folder);
  bool adopt(const std::filesystem::path& stateFile);
  void removeDirectory() noexcept;

  std::filesystem::path baseDir_;
  std::filesystem::path dataDir_;
  std::filesystem::path socketDir_;
  std::filesystem::path logPath_;
  int port_ = 0;
  bool running_ = false;
  bool outlivesProcess_ = false;   // a server the cases of a suite share under ctest: stop() leaves it
  std::filesystem::path cluster_;  // a prepared cluster to copy instead of making a new one
  int watchdogFd_ = -1;
  int watchdogPid_ = -1;
};

}  // namespace tarnwell::test
