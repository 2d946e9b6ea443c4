// PostgresConnection against a throwaway server: settings from the connection string, the open, prompts,
// the version probe, the initial SQL and the transaction end.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "api/Dispatch.h"
#include "framework/diagnostics/DiagnosticHeader.h"
#include "framework/diagnostics/DiagnosticRecord.h"
#include "framework/handles/Environment.h"
#include "harness/PostgresLinkTest.h"
#include "harness/ScriptedPrompts.h"
#include "platform/PromptProvider.h"
#include "postgres/PostgresConnection.h"

namespace tarnwell {
namespace {

using test::PostgresServer;

class PostgresConnectionTest : public test::PostgresLinkTest {
 protected:
  void SetUp() override { conn = std::make_unique<PostgresConnection>(env.get()); }

  std::string base(const std::string& sslMode = "require") const { return server.odbcServerItems(sslMode); }
  std::string credentials() const { return server.odbcCredentials(); }

  SQLRETURN driverConnect(const std::string& text, SQLUSMALLINT completion = SQL_DRIVER_NOPROMPT,
                          void* window = nullptr) {
    completed.assign(1024, '\0');
    SQLSMALLINT length = 0;
    SQLRETURN rc = conn->driverConnect(window, reinterpret_cast<const SQLCHAR*>(text.c_str()), SQL_NTS,
                                       reinterpret_cast<SQLCHAR*>(completed.data()),
                                       static_cast<SQLSMALLINT>(completed.size()), &length, completion);
    completed.resize(length > 0 ? static_cast<size_t>(length) : 0);
    return rc;
  }
  const DiagnosticRecord* record() { return conn->getDiagnosticHeader().getRecord(1); }
  // SQLEndTran as a client's call reaches the connection: behind the one dispatch.
  SQLRETURN endTran(SQLSMALLINT completion) {
    return dispatch(conn.get(), [&](PostgresConnection& c) { return c.endTran(completion); });
  }

  std::string completed;
};

TEST_F(PostgresConnectionTest, ConnectsWithAndWithoutTls) {
  struct Case {
    const char* mode;
    bool tls;
  } cases[] = {{"Require", true}, {"disable", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    conn = std::make_unique<PostgresConnection>(env.get());
    const std::string text = base(c.mode) + credentials();
    ASSERT_EQ(driverConnect(text), SQL_SUCCESS) << (record() ? record()->getMessageText() : "");
    EXPECT_TRUE(conn->isConnected());
    EXPECT_EQ(conn->isSslInUse(), c.tls);
    EXPECT_EQ(!conn->getSslCipher().empty(), c.tls);
    EXPECT_EQ(completed, text);
    EXPECT_GE(conn->getServerVersion(), 150000);
    EXPECT_EQ(conn->getVersionMajor(), conn->getServerVersion() / 10000);
    EXPECT_STREQ(PQparameterStatus(conn->getPgConn(), "client_encoding"), "UTF8");
    EXPECT_NE(conn->getConnectLog().find("Polling OK\r\n"), std::string::npos);
    EXPECT_EQ(conn->disconnect(), SQL_SUCCESS);
    EXPECT_FALSE(conn->isConnected());
    EXPECT_EQ(conn->getPgConn(), nullptr);
    EXPECT_EQ(conn->disconnect(), SQL_SUCCESS);
  }
}

// A failed open says what happened: a refused login (28000), or a connection that could not be made
// (08001); libpq's words, without the SQLSTATE its verbose form puts in, and native code 1.
TEST_F(PostgresConnectionTest, FailedOpensSayWhatHappened) {
  struct Case {
    std::string text;
    const char* state;
    const char* message;
  } cases[] = {
      {base() + "UID=" + server.user() + ";PWD=wrong;", "28000", "FATAL:  password authentication failed for user"},
      {base() + "UID=nobody;PWD=x;", "28000", "password authentication failed"},
      {base() + "UID=" + server.user() + ";", "28000", "no password supplied"},
      {base(), "28000", "No user ID supplied"},
      {"SERVER=127.0.0.1;Port=" + std::to_string(server.port()) + ";DATABASE=no_such_db;SSLMODE=require;" +
           credentials(),
       "08001", "FATAL:  database \"no_such_db\" does not exist"},
      {"SERVER=127.0.0.1;Port=1;UID=u;PWD=p;SSLMODE=disable;", "08001", "127.0.0.1"},
      {"SERVER=no-such-host.invalid;UID=u;PWD=p;", "08001", "no-such-host.invalid"},
      {base("bogus") + credentials(), "08001", "sslmode"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    conn = std::make_unique<PostgresConnection>(env.get());
    EXPECT_EQ(driverConnect(c.text), SQL_ERROR);
    ASSERT_NE(record(), nullptr);
    EXPECT_EQ(record()->getSqlstate(), c.state);
    EXPECT_EQ(record()->getNative(), 1);
    const std::string& message = record()->getMessageText();
    EXPECT_NE(message.find(c.message), std::string::npos) << message;
    EXPECT_EQ(message.find("LOCATION"), std::string::npos) << message;
    EXPECT_EQ(message.find("28P01"), std::string::npos) << message;
    EXPECT_FALSE(message.ends_with("\n")) << message;
    EXPECT_FALSE(conn->isConnected());
    EXPECT_EQ(conn->getPgConn(), nullptr);
  }
}

// A server that takes the connection and never says a word: the open fails after the socket wait, and the
// message says why, after libpq's "connection to server at ... failed:" that has nothing to add.
TEST_F(PostgresConnectionTest, ASilentServerIsNamedAsSuch) {
  const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(listener, 8), 0);
  ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
  const std::string port = std::to_string(ntohs(address.sin_port));
  const struct {
    const char* mode;
    const char* step;
  } cases[] = {
      {"require", "while starting TLS"},
      {"prefer", "while starting TLS"},
      {"disable", "while starting the session"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    conn = std::make_unique<PostgresConnection>(env.get());
    conn->setSocketWaitUSec(300'000);
    EXPECT_EQ(driverConnect("SERVER=127.0.0.1;Port=" + port + ";SSLMODE=" + c.mode + ";UID=u;PWD=p;"), SQL_ERROR);
    ASSERT_NE(record(), nullptr);
    EXPECT_EQ(record()->getSqlstate(), "08001");
    EXPECT_EQ(record()->getMessageText(), "connection to server at \"127.0.0.1\", port " + port +
                                              " failed: no answer from the server within 0.3 seconds " + c.step);
    EXPECT_NE(conn->getConnectLog().find("Timeout waiting for socket readable\r\n"), std::string::npos);
  }
  ::close(listener);
}

TEST_F(PostgresConnectionTest, HostileServerNameDoesNotInjectKeywords) {
  // Were the value pasted in bare, "sslmode=disable" would turn TLS off.
  EXPECT_EQ(driverConnect("SERVER=127.0.0.1' sslmode='disable;Port=" + std::to_string(server.port()) +
                          ";SSLMODE=require;" + credentials()),
            SQL_ERROR);
  ASSERT_NE(record(), nullptr);
  EXPECT_EQ(record()->getSqlstate(), "08001");
}

TEST_F(PostgresConnectionTest, PromptsGoThroughTheProvider) {
  // The default provider has no UI: the prompt is skipped and the connect goes on as without
  // prompting, so what is missing fails with the back end's own record, and what is there connects.
  EXPECT_EQ(driverConnect(base(), SQL_DRIVER_COMPLETE, reinterpret_cast<void*>(0x10)), SQL_ERROR);
  ASSERT_NE(record(), nullptr);
  EXPECT_EQ(record()->getMessageText(), "No user ID supplied");
  EXPECT_FALSE(conn->isConnected());
  EXPECT_EQ(completed, base());
  for (const SQLUSMALLINT completion : {SQL_DRIVER_COMPLETE, SQL_DRIVER_PROMPT, SQL_DRIVER_COMPLETE_REQUIRED}) {
    conn = std::make_unique<PostgresConnection>(env.get());
    EXPECT_EQ(driverConnect(base() + credentials(), completion, reinterpret_cast<void*>(0x10)), SQL_SUCCESS);
    EXPECT_TRUE(conn->isConnected());
  }
  conn = std::make_unique<PostgresConnection>(env.get());

  ScriptedPrompts prompts;
  prompts.loginAnswer = PromptAnswer::Ok;
  prompts.loginUser = server.user();
  prompts.loginPassword = server.password();
  conn->setPromptProvider(&prompts);
  // COMPLETE with a server: no setup dialog even with a window, but the login dialog.
  ASSERT_EQ(driverConnect(base(), SQL_DRIVER_COMPLETE, reinterpret_cast<void*>(0x10)), SQL_SUCCESS);
  EXPECT_EQ(prompts.setupCalls, 0);
  EXPECT_EQ(prompts.loginCalls, 1);
  EXPECT_EQ(completed, base() + ";UID=" + server.user() + ";PWD=" + server.password());
  ASSERT_EQ(conn->disconnect(), SQL_SUCCESS);

  // PROMPT with a window: the setup dialog; OK without a DSN makes the string begin with DRIVER=.
  prompts.setupAnswer = PromptAnswer::Ok;
  prompts.setupAttributes = base() + "Port=1;" + credentials();
  ASSERT_EQ(
      driverConnect("Port=" + std::to_string(server.port()) + ";", SQL_DRIVER_PROMPT, reinterpret_cast<void*>(0x10)),
      SQL_SUCCESS);
  EXPECT_EQ(prompts.setupCalls, 1);
  EXPECT_EQ(completed.rfind("DRIVER={Brimel Tarnwell};SERVER=", 0), 0u);
  // The port changed in the dialog is not taken for this connection; the user from the string is.
  EXPECT_EQ(conn->getServerPort(), server.port());
  EXPECT_EQ(prompts.loginCalls, 1);

  prompts.setupAnswer = PromptAnswer::Cancelled;
  conn = std::make_unique<PostgresConnection>(env.get());
  conn->setPromptProvider(&prompts);
  EXPECT_EQ(driverConnect(base() + credentials(), SQL_DRIVER_PROMPT, reinterpret_cast<void*>(0x10)), SQL_NO_DATA);
  EXPECT_FALSE(conn->isConnected());
}

TEST_F(PostgresConnectionTest, InitialSqlFailureClosesAndWarningKeepsOpen) {
  ASSERT_EQ(driverConnect(base() + credentials() + "InitSql=select * from no_such_table;"), SQL_ERROR);
  ASSERT_NE(record(), nullptr);
  EXPECT_EQ(record()->getSqlstate(), "42P01");
  EXPECT_EQ(record()->getNative(), 0);
  EXPECT_NE(record()->getMessageText().find("no_such_table"), std::string::npos);
  EXPECT_FALSE(conn->isConnected());
  EXPECT_EQ(conn->getPgConn(), nullptr);

  conn = std::make_unique<PostgresConnection>(env.get());
  ASSERT_EQ(driverConnect(base() + credentials() + "InitSql={DO $$BEGIN RAISE WARNING 'careful'; END$$};"),
            SQL_SUCCESS_WITH_INFO);
  EXPECT_TRUE(conn->isConnected());
  ASSERT_NE(record(), nullptr);
  EXPECT_EQ(record()->getSqlstate(), "01000");
  EXPECT_EQ(record()->getMessageText(), "careful");

  // The initial SQL's session settings hold on the opened connection.
  conn = std::make_unique<PostgresConnection>(env.get());
  ASSERT_EQ(driverConnect(base() + credentials() + "InitSql=set application_name = 'probe_app';"), SQL_SUCCESS);
  EXPECT_STREQ(PQparameterStatus(conn->getPgConn(), "application_name"), "probe_app");
}

TEST_F(PostgresConnectionTest, EndTranCommitsRollsBackAndRefusesWhenClosed) {
  EXPECT_EQ(conn->endTran(SQL_COMMIT), SQL_ERROR);
  ASSERT_NE(record(), nullptr);
  EXPECT_EQ(record()->getSqlstate(), "08S01");
  EXPECT_EQ(record()->getNative(), 0);
  EXPECT_EQ(record()->getMessageText(), "");

  ASSERT_EQ(driverConnect(base() + credentials()), SQL_SUCCESS);
  PGconn* pg = conn->getPgConn();
  PQclear(PQexec(pg, "create table if not exists endtran_t(x int); truncate endtran_t"));
  PQclear(PQexec(pg, "begin; insert into endtran_t values (1)"));
  EXPECT_TRUE(SQL_SUCCEEDED(endTran(SQL_ROLLBACK)));
  EXPECT_EQ(conn->getDiagnosticHeader().getRecord(1), nullptr);
  PQclear(PQexec(pg, "begin; insert into endtran_t values (2)"));
  EXPECT_TRUE(SQL_SUCCEEDED(conn->endTran(7)));  // anything but ROLLBACK commits
  EXPECT_EQ(superuser("select coalesce(string_agg(x::text, ','), '') from endtran_t"), "2\n");
  PQclear(PQexec(pg, "drop table endtran_t"));
}

}  // namespace
}  // namespace tarnwell
