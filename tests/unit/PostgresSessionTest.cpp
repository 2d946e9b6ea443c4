// The libpq session against a throwaway server: TLS or not, failures, traces, the reset after a drop.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "harness/OdbcSandbox.h"
#include "harness/PostgresServer.h"
#include "postgres/ConnectionInfoString.h"
#include "postgres/PostgresSession.h"

namespace tarnwell {
namespace {

using test::PostgresServer;

// Gathers every line a session writes to its trace sink. The sink's lambda keeps a pointer to this
// object, so the Collected must outlive every use of the sink it handed out.
struct Collected {
  std::vector<std::string> lines;
  TraceSink sink() {
    return [this](std::string_view l) { lines.emplace_back(l); };
  }
  // Ends every line with a newline, so a search can also pin a line's exact ending.
  std::string all() const {
    std::string s;
    for (const auto& l : lines) s += l + "\n";
    return s;
  }
};

// Each test runs against the one shared server, and SetUp calls start before every test.
class PostgresSessionTest : public ::testing::Test {
 protected:
  PostgresServer& server = PostgresServer::shared();
  void SetUp() override { server.start(); }
  // Builds the connection string for the shared server with the given sslmode. An empty database
  // name means the server's own database, and the remaining TLS settings are left false and empty.
  ConnectionInfoString info(const std::string& sslMode, const std::string& database = "") {
    return ConnectionInfoString(server.host(), static_cast<uint16_t>(server.port()),
                                database.empty() ? server.database() : database,
                                PostgresTlsSettings{sslMode, false, "", "", "", ""});
  }
};

// The TLS state is read back three ways, through sslInUse, the cipher and the protocol, which must
// agree. "DISABLED" does not switch TLS off, unlike "disable".
TEST_F(PostgresSessionTest, OpensWithAndWithoutTls) {
  struct Case {
    const char* mode;
    bool tls;
  } cases[] = {{"Require", true}, {"disable", false}, {"DISABLED", true /* libpq's default prefers TLS */}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    PostgresSession session;
    Collected trace;
    ASSERT_EQ(session.open(info(c.mode), server.user(), server.password(), trace.sink(), ""), SQL_SUCCESS)
        << session.lastError();
    EXPECT_EQ(PQstatus(session.conn()), CONNECTION_OK);
    EXPECT_EQ(session.sslInUse(), c.tls);
    EXPECT_EQ(!session.sslCipher().empty(), c.tls);
    EXPECT_EQ(!session.sslProtocol().empty(), c.tls);
    EXPECT_TRUE(session.standardConformingStrings());
    // connectLog records each polling step ending in CR LF, so a finished connect leaves Polling
    // OK in it.
    EXPECT_NE(session.connectLog().find("Polling OK\r\n"), std::string::npos);
    // The state trace goes to the same sink as the connect trace, so the checks below see both.
    session.traceSessionState(trace.sink());
    std::string t = trace.all();
    EXPECT_NE(t.find("// Successful connection"), std::string::npos);
    EXPECT_NE(t.find("// server version: 15"), std::string::npos);
    EXPECT_NE(t.find("// standard conforming strings: on"), std::string::npos);
    // The keepalive the connection string asks for, in digits rather than as the raw option byte.
    EXPECT_NE(t.find("// socket keepalive set to: 1  sts: 0\n"), std::string::npos) << t;
    // The trace shows the connection string with the password masked, and the real password
    // nowhere.
    EXPECT_NE(t.find("password='****'"), std::string::npos);
    EXPECT_EQ(t.find(server.password()), std::string::npos);
    session.close();
    EXPECT_EQ(session.conn(), nullptr);
  }
}

// Each bad login must end in SQL_ERROR with libpq's words in lastError, no connection kept, and
// Connection bad in the connect log. The trace marks an authentication error even in the
// missing-database row. The third password holds a quote and a backslash, and the failure reported
// is still the missing database.
TEST_F(PostgresSessionTest, FailuresCarryLibpqMessage) {
  struct Case {
    const char* user;
    const char* password;
    const char* database;
    const char* expected;
  } cases[] = {
      {"tarnwell", "wrong", "", "password authentication failed"},
      {"nosuchuser", "x", "", "password authentication failed"},
      {"tarnwell", "p'a\\ss", "nosuchdb", "does not exist"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.user);
    PostgresSession session;
    Collected trace;
    EXPECT_EQ(session.open(info("require", c.database), c.user, c.password, trace.sink(), ""), SQL_ERROR);
    EXPECT_NE(session.lastError().find(c.expected), std::string::npos) << session.lastError();
    EXPECT_EQ(session.conn(), nullptr);
    EXPECT_NE(session.connectLog().find("Connection bad\r\n"), std::string::npos);
    EXPECT_NE(trace.all().find("// Authentication error"), std::string::npos);
    EXPECT_EQ(trace.all().find(c.password), std::string::npos);
  }
}

// A loopback listener on a port the kernel picks, since addr's port stays 0 until getsockname
// fills it in. It accepts connections through its backlog but never answers, so the connect waits
// on a silent peer.
TEST_F(PostgresSessionTest, SilentServerTimesOut) {
  int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(listen(listener, 4), 0);
  ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len), 0);
  ConnectionInfoString silent("127.0.0.1", ntohs(addr.sin_port), "",
                              PostgresTlsSettings{"disable", false, "", "", "", ""});
  PostgresSession session;
  // 200000 microseconds is the 0.2 seconds quoted in the expected error.
  session.setSocketWaitUSec(200000);
  EXPECT_EQ(session.open(silent, "u", "p", nullptr, ""), SQL_ERROR);
  EXPECT_NE(
      session.connectLog().find("Timeout waiting for socket readable\r\nWaiting for a response from the server\r\n"),
      std::string::npos)
      << session.connectLog();
  // The timeout is reported in the same "connection to server at ... failed:" form as libpq's own
  // failures, with SQLSTATE 08001.
  EXPECT_EQ(session.lastError(),
            "connection to server at \"127.0.0.1\", port " + std::to_string(ntohs(addr.sin_port)) +
                " failed: no answer from the server within 0.2 seconds while starting the session");
  EXPECT_EQ(session.lastErrorState(), std::string("08001"));
  close(listener);
}

// The network trace opens only after authentication, so the SCRAM exchange and the password never
// reach the file, while later traffic such as the query text does. The inner block ends the
// session before the file is read. The file must not be readable by others.
TEST_F(PostgresSessionTest, NetworkTraceStartsAfterAuthenticationAndClosesWithSession) {
  auto dir = test::makeTempDir("pgnet");
  std::string file = (dir / "trace_postgres.log").string();
  {
    PostgresSession session;
    Collected trace;
    ASSERT_EQ(session.open(info("disable"), server.user(), server.password(), trace.sink(), file), SQL_SUCCESS);
    EXPECT_TRUE(session.networkTraceOpen());
    EXPECT_NE(trace.all().find("// Network trace enabled: " + file), std::string::npos);
    // One round trip after the connect, so the file has a query to show.
    PQclear(PQexec(session.conn(), "select 42"));
    session.close();
    EXPECT_FALSE(session.networkTraceOpen());
  }
  std::string text = test::readFile(file);
  EXPECT_NE(text.find("select 42"), std::string::npos);
  EXPECT_EQ(text.find("SCRAM"), std::string::npos);
  EXPECT_EQ(text.find(server.password()), std::string::npos);
  EXPECT_EQ(std::filesystem::status(file).permissions() & std::filesystem::perms::others_read,
            std::filesystem::perms::none);
  std::filesystem::remove_all(dir);
}

// Ends the session's backend from a superuser connection. The next query then fails and libpq
// marks the connection bad, the state reset must recover from.
TEST_F(PostgresSessionTest, ResetAfterBackendTerminated) {
  PostgresSession session;
  ASSERT_EQ(session.open(info("require"), server.user(), server.password(), nullptr, ""), SQL_SUCCESS);
  int pid = PQbackendPID(session.conn());
  server.superuserPsql("select pg_terminate_backend(" + std::to_string(pid) + ")");
  PGresult* r = PQexec(session.conn(), "select 1");
  EXPECT_NE(PQresultStatus(r), PGRES_TUPLES_OK);
  PQclear(r);
  EXPECT_EQ(PQstatus(session.conn()), CONNECTION_BAD);
  Collected trace;
  // reset reconnects to a new backend and tells the sink. The fresh connection has its client
  // encoding at UTF8 and answers queries as before.
  ASSERT_EQ(session.reset(trace.sink()), SQL_SUCCESS);
  EXPECT_NE(trace.all().find("// Successful re-connection"), std::string::npos);
  EXPECT_NE(PQbackendPID(session.conn()), pid);
  EXPECT_STREQ(PQparameterStatus(session.conn(), "client_encoding"), "UTF8");
  r = PQexec(session.conn(), "select 1");
  EXPECT_EQ(PQresultStatus(r), PGRES_TUPLES_OK);
  PQclear(r);
}

// A session whose backend was ended while idle is found dead before anything is sent, from the
// server's last words alone; a healthy idle session is not disturbed by the look.
TEST_F(PostgresSessionTest, LooksAliveReadsTheServersLastWords) {
  PostgresSession session;
  ASSERT_EQ(session.open(info("disable"), server.user(), server.password(), nullptr, ""), SQL_SUCCESS);
  EXPECT_TRUE(session.looksAlive());
  EXPECT_TRUE(session.looksAlive());
  const int pid = PQbackendPID(session.conn());
  server.superuserPsql("select pg_terminate_backend(" + std::to_string(pid) + ")");
  // The backend's last words come when it has run again after the signal, however long that takes.
  while (session.looksAlive()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // 57P01 is the server's code for a backend ended by an administrator; the session keeps it as
  // endedByServer.
  EXPECT_EQ(session.endedByServer(), "57P01");
  Exchange x = session.exchange("select 1", RequestLimits{});
  EXPECT_FALSE(x.sent);  // a dead session sends nothing
  // reset accepts a null sink and brings the session back to a live backend.
  ASSERT_EQ(session.reset(nullptr), SQL_SUCCESS);
  EXPECT_TRUE(session.looksAlive());
}

// SQLCancel from another thread, while the server runs the request, and a time limit each end a
// long request (which would otherwise end in success) through the server's own cancel; the session
// takes the next request at once.
TEST_F(PostgresSessionTest, ExchangeEndsOnCancelOrTimeLimit) {
  // The address of owner identifies the request. interrupt ends a request only when given the
  // address the request was started with, and it answers whether it ended one.
  PostgresSession session;
  ASSERT_EQ(session.open(info("require"), server.user(), server.password(), nullptr, ""), SQL_SUCCESS);
  int owner = 0;
  struct Case {
    const char* name;
    bool cancel;
    Exchange::Interrupt expected;
  } cases[] = {{"cancel", true, Exchange::Interrupt::Canceled}, {"time limit", false, Exchange::Interrupt::TimedOut}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cancel case passes -1 and relies on the other thread. The other case uses
    // RequestLimits::within(1, ...), which the 20-second sleep outlives.
    RequestLimits limits = c.cancel ? RequestLimits{-1, &owner} : RequestLimits::within(1, &owner);
    std::thread canceller;
    if (c.cancel) {
      canceller = std::thread([&] {
        // awaitRunning holds the cancel back until the server is running the sleep, so the
        // interrupt reaches a request already in progress.
        server.awaitRunning("select pg_sleep(20)");
        // A request of somebody else is left alone.
        int other = 0;
        EXPECT_FALSE(session.interrupt(&other));
        EXPECT_TRUE(session.interrupt(&owner));
      });
    }
    Exchange x = session.exchange("select pg_sleep(20)", limits);
    if (canceller.joinable()) canceller.join();
    // Both roads end in the server's query-canceled code 57014, with the link kept and the request
    // not abandoned, and the very next exchange returns its row.
    EXPECT_EQ(x.interrupt, c.expected);
    EXPECT_FALSE(x.abandoned);
    EXPECT_FALSE(x.linkLost);
    ASSERT_EQ(x.results.size(), 1u);
    EXPECT_STREQ(PQresultErrorField(x.results[0], PG_DIAG_SQLSTATE), "57014");
    Exchange next = session.exchange("select 42", RequestLimits{});
    ASSERT_EQ(next.results.size(), 1u);
    EXPECT_STREQ(PQgetvalue(next.results[0], 0, 0), "42");
  }
  // Nothing runs: nobody's request is ended.
  EXPECT_FALSE(session.interrupt(&owner));
}

}  // namespace
}  // namespace tarnwell
