// Eight threads execute on connections of their own, each beside a reader thread that reads long
// results row by row on the same connection, while another thread ends the environment's
// transactions, for TARNWELL_THREAD_SECONDS seconds (5 without it): through the Driver Manager, which
// hands SQLEndTran on the environment to each connection on the ending thread, and straight against
// the driver's exports, whose environment walks its own connection list while a further thread opens
// and closes connections. Beside them, SQLCancel's part in a session meets one statement's requests
// at random moments. Every row must read back right, nothing may hang, and in the ThreadSanitizer
// build nothing may be reported.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <thread>

#include "harness/OdbcSandbox.h"
#include "harness/PostgresServer.h"
#include "harness/PsqlOdbcSources.h"
#include "harness/ThreadWork.h"
#include "postgres/ConnectionInfoString.h"
#include "postgres/PostgresSession.h"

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
                                    {}, seconds() + kChildHangSeconds);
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

// Handles that end together, in a table: the environment's transactions are ended again and again
// while the workers disconnect and free their connections and one more thread opens connections,
// runs a statement on each and closes it, on both back ends, through the Driver Manager (whose walk
// of the environment calls SQLEndTran on each connection whatever another thread is doing with it)
// and straight against the driver (whose environment walks its own list of connections). Through
// the Driver Manager the walk reached the front of a connection being freed (SIGSEGV), or one being
// closed, whose end then failed the environment's commit (25S01) though it held nothing to commit.
struct EndingCase {
  const char* name;
  bool repeater;
  bool throughDriverManager;
};

constexpr EndingCase kEndingCases[] = {
    {"PostgresThroughTheDriverManager", false, true},
    {"RepeaterThroughTheDriverManager", true, true},
    {"PostgresStraightAgainstTheDriver", false, false},
    {"RepeaterStraightAgainstTheDriver", true, false},
};

class HandlesEndTogether : public Threads, public ::testing::WithParamInterface<EndingCase> {};

TEST_P(HandlesEndTogether, EveryRowStandsAndNothingFails) {
  const EndingCase& c = GetParam();
  // The walks meet closing connections within seconds; four cases of the whole time would double
  // the run of the thread tests.
  const int runSeconds = std::max(2, seconds() / 2);
  const PostgresServer& server = PostgresServer::shared();
  sandbox.addDataSource("pgsrc", server.dataSourceKeys());
  addPsqlOdbcSources(sandbox, server);
  std::string connection;
  if (c.repeater)
    connection = "DSN=rep_pgw;" + server.odbcCredentials();
  else if (c.throughDriverManager)
    connection = "DSN=pgsrc;" + server.odbcCredentials();
  else
    connection = "Type=PostgreSQL;" + server.odbcServerItems("disable") + server.odbcCredentials();
  std::string out;
  if (c.throughDriverManager) {
    const ChildResult r = sandbox.run(
        {TARNWELL_THREAD_CLIENT_PATH, connection, std::to_string(runSeconds), std::to_string(kThreads), "together"}, {},
        runSeconds + kChildHangSeconds);
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_FALSE(contains(r.err, "Sanitizer")) << r.err;
    out = r.out;
  } else {
    // The driver reads the data sources through the installer, as in StraightAgainstTheDriver.
    const auto env = sandbox.env();
    ::setenv("ODBCSYSINI", env.at("ODBCSYSINI").c_str(), 1);
    ::setenv("ODBCINI", env.at("ODBCINI").c_str(), 1);
    ::unsetenv("ODBCSEARCH");
    std::mutex lock;
    runThreads(
        connection, runSeconds, kThreads, true,
        [&](const std::string& line) {
          const std::lock_guard guard(lock);
          out += line + "\n";
        },
        Ending::Together);
  }
  check(out);
  EXPECT_TRUE(contains(out, "churn opened=")) << out;
  EXPECT_FALSE(contains(out, "churn opened=0\n")) << out;
}

INSTANTIATE_TEST_SUITE_P(Cases, HandlesEndTogether, ::testing::ValuesIn(kEndingCases),
                         [](const ::testing::TestParamInfo<EndingCase>& info) { return info.param.name; });

// SQLCancel's part in the session, from another thread at any moment while one statement runs short
// texts again and again: each text either runs whole or ends canceled (the server's 57014), and once
// the canceller has stopped nothing is left over to end a later text. The texts come and go faster
// than a statement's calls, so that cancels meet the start and the end of requests, and the moment
// between a request's start and the text leaving.
TEST_F(Threads, CancelEndsOnlyTheRequestItMeets) {
  const PostgresServer& server = PostgresServer::shared();
  PostgresSession session;
  const ConnectionInfoString info(server.host(), static_cast<uint16_t>(server.port()), server.database(),
                                  PostgresTlsSettings{"disable", false, "", "", "", ""});
  ASSERT_EQ(session.open(info, server.user(), server.password(), nullptr, ""), SQL_SUCCESS) << session.lastError();
  const int statement = 0;  // whose requests SQLCancel names
  const RequestLimits limits{-1, &statement};
  // One text that ends at once and one that a cancel meets while the server works (the server takes
  // a cancel request in milliseconds, or more on a busy machine).
  const char* const texts[] = {"SELECT 7", "SELECT 7 FROM pg_sleep(0.5)"};
  // The text's value, "canceled", or what else came back. A cancel that comes as the answer does
  // is too late to end the text: the answer stands.
  auto run = [&](int n) -> std::string {
    Exchange x = session.exchange(texts[n % 4 == 3 ? 1 : 0], limits);
    const PGresult* result = x.results.size() == 1 ? x.results.front() : nullptr;
    const char* state = result != nullptr ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    const bool canceled = x.interrupt == Exchange::Interrupt::Canceled;
    if (x.abandoned || x.linkLost || result == nullptr || (x.interrupt != Exchange::Interrupt::None && !canceled))
      return "failed: " + x.linkError;
    if (PQresultStatus(result) == PGRES_TUPLES_OK) return PQgetvalue(result, 0, 0);
    if (canceled && state != nullptr && std::string(state) == "57014") return "canceled";
    return std::string("failed: ") + PQresultErrorMessage(result);
  };
  std::atomic<bool> stop = false;
  std::atomic<long> met = 0;
  std::thread canceller([&] {
    std::minstd_rand random(7);
    while (!stop) {
      if (session.interrupt(&statement)) ++met;
      std::this_thread::sleep_for(std::chrono::microseconds(random() % 2000));
    }
  });
  long ran = 0;
  long canceled = 0;
  std::string problems;
  // For the time given, and past it until a text has run whole and one has been canceled: how many of
  // each the random moments bring is the machine's, that both come is not.
  const auto end = Clock::now() + std::chrono::seconds(seconds());
  for (int n = 0; (Clock::now() < end || ran == 0 || canceled == 0) && problems.size() < 2000; ++n) {
    const std::string answer = run(n);
    if (answer == "7")
      ++ran;
    else if (answer == "canceled")
      ++canceled;
    else
      problems += "text " + std::to_string(n) + ": " + answer + "\n";
  }
  stop = true;
  canceller.join();
  for (int n = 0; n < 20; ++n) EXPECT_EQ(run(0), "7") << "after the canceller stopped, text " << n;
  EXPECT_EQ(problems, "");
  EXPECT_GT(ran, 0);
  EXPECT_GT(canceled, 0);
  std::printf("texts run whole: %ld, canceled: %ld; cancels that met a request: %ld\n", ran, canceled, met.load());
}

}  // namespace
}  // namespace tarnwell::test
