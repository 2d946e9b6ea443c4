/*
 * Checks the shared PostgreSQL server the integration tests run on: the superuser runs SQL through
 * its local socket, while the password role logs in over TCP, with TLS or without. Each test
 * starts psql as a child through the server object and checks its exit code and output. tcpPsql
 * passes the login's password and TLS mode in the child's environment.
 */
#include "harness/PostgresServer.h"

#include <gtest/gtest.h>

#include <string>

namespace tarnwell::test {
namespace {

class PostgresServerTest : public ::testing::Test {
 protected:
  static PostgresServer& server() { return PostgresServer::shared(); }

  // psql as the password role over TCP; the password travels only through the environment.
  static ChildResult tcpPsql(const std::string& password, const std::string& sslmode, const std::string& sql) {
    const PostgresServer& s = server();
    return s.psql(
        {"-A", "-t", "-h", s.host(), "-p", std::to_string(s.port()), "-U", s.user(), "-d", s.database(), "-c", sql},
        {{"PGPASSWORD", password}, {"PGSSLMODE", sslmode}});
  }
};

TEST_F(PostgresServerTest, SuperuserRunsSqlOverTheSocket) {
  // superuserPsql returns psql's output with its trailing newline, so each expected value ends in
  // "\n".
  EXPECT_EQ(server().superuserPsql("SELECT 40 + 2"), "42\n");
  EXPECT_EQ(server().superuserPsql("SELECT datdba::regrole FROM pg_database WHERE datname = 'tarnwell_test'"),
            "tarnwell\n");
  // An SQL error on the superuser's road surfaces as a std::runtime_error, not as a result.
  EXPECT_THROW(server().superuserPsql("SELECT * FROM no_such_table"), std::runtime_error);
}

TEST_F(PostgresServerTest, PasswordRoleLogsInOverTls) {
  const ChildResult r = tcpPsql(server().password(), "require",
                                "SELECT current_user, current_database(), ssl FROM pg_stat_ssl "
                                "WHERE pid = pg_backend_pid()");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // With -A and -t psql joins columns with "|" and prints no header or row count.
  EXPECT_EQ(r.out, "tarnwell|tarnwell_test|t\n");
}

TEST_F(PostgresServerTest, PlainTcpStillNeedsThePassword) {
  const ChildResult r =
      tcpPsql(server().password(), "disable", "SELECT ssl FROM pg_stat_ssl WHERE pid = pg_backend_pid()");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // With sslmode disable, pg_stat_ssl reports f, so this login succeeded without TLS.
  EXPECT_EQ(r.out, "f\n");
}

TEST_F(PostgresServerTest, WrongOrMissingPasswordIsRefused) {
  // Two wrong passwords with quotes and a backslash, then an empty one, each under both TLS modes:
  // six refusals, none with output.
  for (const std::string& password : {std::string("p'a\\sS"), std::string("p'ass"), std::string()}) {
    for (const char* sslmode : {"require", "disable"}) {
      const ChildResult r = tcpPsql(password, sslmode, "SELECT 1");
      EXPECT_NE(r.exitCode, 0) << password << " " << sslmode;
      EXPECT_EQ(r.out, "") << password << " " << sslmode;
    }
  }
  // The superuser has no password, so TCP does not let it in either.
  const PostgresServer& s = server();
  const ChildResult r = s.psql({"-h", s.host(), "-p", std::to_string(s.port()), "-U", s.superuser(), "-c", "SELECT 1"},
                               {{"PGPASSWORD", "anything"}});
  EXPECT_NE(r.exitCode, 0);
}

TEST_F(PostgresServerTest, ConnectionStringCarriesTheQuotedPassword) {
  // No environment is passed here, so the login takes its credentials from the connection string
  // alone.
  const ChildResult r = server().psql({"-A", "-t", "-c", "SELECT current_user", server().connectionString()});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "tarnwell\n");
}

}  // namespace
}  // namespace tarnwell::test
