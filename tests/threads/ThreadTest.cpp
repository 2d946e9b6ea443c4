// Eight threads execute on connections of their own, each beside a reader thread that reads long
// results row by row on the same connection, while another thread ends the environment's
// transactions, for TARNWELL_THREAD_SECONDS seconds (5 without it): through the Driver Manager, which
// hands SQLEndTran on the environment to each connection on the ending thread, and straight against
// the driver's exports, whose environment walks its own connection list while a further thread opens
// and closes connections. Every row must read back right, nothing may hang, and in the
// ThreadSanitizer build nothing may be reported.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <sstream>
#include <string>

#include "harness/OdbcSandbox.h"
#include "harness/PostgresServer.h"
#include "harness/ThreadWork.h"

namespace tarnwell::test {
namespace {

constexpr int kThreads = 8;

int seconds() {
  const char* value = std::getenv("TARNWELL_THREAD_SECONDS");
  return value != nullptr && std::atoi(value) > 0 ? std::atoi(value) : 5;
}

class Threads : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { PostgresServer::shared().start(); }

  void SetUp() override {
    PostgresServer& server = PostgresServer::shared();
    server.superuserPsql(
        "DROP TABLE IF EXISTS thr;"
        "CREATE TABLE thr (t integer, k integer, v text, PRIMARY KEY (t, k));"
        "ALTER TABLE thr OWNER TO " +
            server.user() + ";",
        server.database());
  }

  // Every worker reported its rows right, the table holds exactly them, nothing else went wrong.
  static void check(const std::string& out) {
    EXPECT_FALSE(contains(out, "problem")) << out;
    ASSERT_TRUE(contains(out, "done")) << out;
    EXPECT_TRUE(contains(out, "endtran calls=")) << out;
    EXPECT_TRUE(contains(out, " errors=0")) << out;
    std::map<int, long> reported;
    std::map<int, long> readers;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
      int t = -1;
      long rows = -1;
      if (std::sscanf(line.c_str(), "thread %d ok rows=%ld", &t, &rows) == 2) reported[t] = rows;
      if (std::sscanf(line.c_str(), "reader %d ok results=%ld", &t, &rows) == 2) readers[t] = rows;
    }
    ASSERT_EQ(reported.size(), static_cast<size_t>(kThreads)) << out;
    ASSERT_EQ(readers.size(), static_cast<size_t>(kThreads)) << out;
    for (const auto& [t, results] : readers) EXPECT_GT(results, 0) << t;
    // What the run did, for whoever runs it long.
    std::string summary = "rows per thread:";
    for (const auto& [t, rows] : reported) summary += " " + std::to_string(rows);
    const std::size_t calls = out.find("endtran calls=");
    std::printf("%s; %s\n", summary.c_str(), out.substr(calls, out.find('\n', calls) - calls).c_str());
    const PostgresServer& server = PostgresServer::shared();
    for (const auto& [t, rows] : reported) {
      EXPECT_GT(rows, 0) << t;
      EXPECT_EQ(server.superuserPsql("SELECT count(*) FROM thr WHERE t = " + std::to_string(t) +
                                         " AND v = 'thread ' || t || ' row ' || k || ' ' ||"
                                         " CASE WHEN k % 3 <> 0 THEN 'x''y' ELSE 'plain' END",
                                     server.database()),
                std::to_string(rows) + "\n")
          << t;
    }
    EXPECT_EQ(
        server.superuserPsql("SELECT count(*) FROM thr WHERE t >= " + std::to_string(kThreads), server.database()),
        "0\n");
  }

  OdbcSandbox sandbox;
};

TEST_F(Threads, ThroughTheDriverManager) {
  const PostgresServer& server = PostgresServer::shared();
  sandbox.addDataSource("pgsrc", server.dataSourceKeys());
  const ChildResult r = sandbox.run({TARNWELL_THREAD_CLIENT_PATH, "DSN=pgsrc;" + server.odbcCredentials(),
                                     std::to_string(seconds()), std::to_string(kThreads)},
                                    {}, seconds() + 120);
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_FALSE(contains(r.err, "Sanitizer")) << r.err;
  check(r.out);
}

TEST_F(Threads, StraightAgainstTheDriver) {
  const PostgresServer& server = PostgresServer::shared();
  // The driver reads its own settings through the installer: give it a configuration of its own.
  // Only the installer's variables: the rest of the sandbox's environment is meant for child clients.
  const auto env = sandbox.env();
  ::setenv("ODBCSYSINI", env.at("ODBCSYSINI").c_str(), 1);
  ::setenv("ODBCINI", env.at("ODBCINI").c_str(), 1);
  ::unsetenv("ODBCSEARCH");
  std::mutex lock;
  std::string out;
  runThreads("Type=PostgreSQL;" + server.odbcServerItems("disable") + server.odbcCredentials(), seconds(), kThreads,
             true, [&](const std::string& line) {
               const std::lock_guard guard(lock);
               out += line + "\n";
             });
  check(out);
  EXPECT_TRUE(contains(out, "churn opened=")) << out;
}

}  // namespace
}  // namespace tarnwell::test
