// The MySQL front over the PostgreSQL back end, end to end: a client loads the module through the
// unixODBC Driver Manager in a child process and talks MySQL to a throwaway PostgreSQL server.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "harness/CaseLines.h"
#include "harness/PostgresSourceTest.h"

namespace tarnwell::test {
namespace {

class MySQLFrontEndToEnd : public PostgresSourceTest {
 protected:
  static void SetUpTestSuite() {
    superuser(
        "DROP TABLE IF EXISTS customers;"
        "CREATE TABLE customers (id integer PRIMARY KEY, name varchar(40), born date, seen timestamp);" +
        ownedByRole({"customers"}));
  }

  void SetUp() override {
    superuser(
        "DELETE FROM customers;"
        "INSERT INTO customers VALUES (1, 'abacus', '2024-01-02', '2024-01-02 10:11:12'),"
        " (2, 'ABBEY', '1995-01-02', NULL), (3, 'zebra', NULL, NULL), (4, 'crab', '2005-01-02', NULL);");
    sandbox.addDataSource("pgsrc", server().dataSourceKeys());
  }

  // The data source with the password role and the given password.
  static std::string connectionString(const std::string& password) {
    return "DSN=pgsrc;UID=" + server().user() + ";PWD=" + password + ";";
  }

  // Runs a scenario of MySQLFrontEndToEnd.py with the password role's connection string.
  ChildResult python(const std::string& scenario, const std::vector<std::string>& extraArguments = {},
                     const std::string& password = server().password()) {
    std::vector<std::string> arguments{connectionString(password), scenario};
    arguments.insert(arguments.end(), extraArguments.begin(), extraArguments.end());
    return sandbox.run(integrationScript("MySQLFrontEndToEnd.py", arguments));
  }
};

#define ASSERT_CLIENT_RAN(r) ASSERT_EQ((r).exitCode, 0) << (r).out << (r).err

TEST_F(MySQLFrontEndToEnd, InformationAnswersAreMySQL) {
  const ChildResult r = sandbox.client(
      {"env 3", "dbc", "driverconnect " + connectionString(PostgresServer::shared().password()), "getinfo 17",
       "getinfo 18", "getinfo 29", "getinfo 89", "getinfo 568", "disconnect", "freedbc", "freeenv"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(contains(r.out, "driverconnect rc=0")) << r.out;
  EXPECT_TRUE(contains(r.out, "MySQL")) << r.out;
  EXPECT_TRUE(contains(r.out, "5.6")) << r.out;
  EXPECT_TRUE(contains(r.out, "`")) << r.out;
  EXPECT_TRUE(contains(r.out, "ACCESSIBLE,ANALYZE,ASENSITIVE")) << r.out;
  EXPECT_TRUE(contains(r.out, "PostgreSQL")) << r.out;
}

TEST_F(MySQLFrontEndToEnd, BacktickedSelectWithLikeFindsTheRightRows) {
  const ChildResult r = python("backticks");
  ASSERT_CLIENT_RAN(r);
  expectCases(r, {
                     // MySQL's LIKE ignores case, so ABBEY matches as well.
                     {"rows", {{"rows", "[(1, 'abacus'), (2, 'ABBEY')]"}}},
                     {"quoted", {{"rows", "[('zebra',)]"}}},
                 });
}

// Sort directions, CASE expressions, casts and joins keep their SQL meaning through the front's
// identifier quoting.
TEST_F(MySQLFrontEndToEnd, SyntaxWordsSurviveTheQuoting) {
  const ChildResult r = python("syntax_words");
  ASSERT_CLIENT_RAN(r);
  expectCases(r, {
                     {"desc", {{"ids", "[4, 3, 2, 1]"}}},
                     {"asc", {{"ids", "[2, 1, 4, 3]"}}},
                     {"case", {{"rows", "[('small', '2'), ('big', '3')]"}}},
                     {"aggregates", {{"row", "(4, 4, 1)"}}},
                     // A bare table name, as typed, describes that table.
                     {"described", {{"names", "['id', 'name', 'born', 'seen']"}}},
                 });
}

TEST_F(MySQLFrontEndToEnd, ParameterisedChangesTouchExactlyTheIntendedRows) {
  const ChildResult r = python("parameterised_changes");
  ASSERT_CLIENT_RAN(r);
  expectCases(r, {
                     {"insert", {{"rowcount", "1"}}},
                     {"update", {{"rowcount", "2"}}},
                     {"delete", {{"rowcount", "1"}}},
                     {"rows", {{"rows", "[(1, 'abacus'), (2, 'changed'), (3, 'changed'), (4, 'crab')]"}}},
                 });
}

TEST_F(MySQLFrontEndToEnd, EscapesAndBraceDatesReachTheServerAsLiterals) {
  const ChildResult r = python("escapes");
  ASSERT_CLIENT_RAN(r);
  expectCases(r, {
                     {"d", {{"ids", "[1]"}}},
                     {"ts", {{"ids", "[1]"}}},
                     {"fn", {{"ids", "[4]"}}},
                     {"brace", {{"ids", "[2, 4]"}}},
                     {"zero", {{"ids", "[3]"}}},
                     {"quoted", {{"ids", "[1]"}}},
                     {"prepared", {{"ids", "[1]"}}},
                 });
}

TEST_F(MySQLFrontEndToEnd, IsqlExecutesDirectly) {
  PostgresServer& server = PostgresServer::shared();
  const ChildResult r = sandbox.run({"/usr/bin/isql", "-v", "-e", "-b", "pgsrc", server.user(), server.password()},
                                    "SELECT `name` FROM `customers` WHERE `id` = 4\n"
                                    "UPDATE `customers` SET `name` = 'crab2' WHERE `id` = 4\n"
                                    "SELECT `name` FROM `customers` WHERE `name` LIKE 'CRAB%'\n");
  EXPECT_TRUE(contains(r.out, "crab")) << r.out << r.err;
  EXPECT_TRUE(contains(r.out, "SQLRowCount returns 1")) << r.out << r.err;
  EXPECT_TRUE(contains(r.out, "crab2")) << r.out << r.err;
  EXPECT_FALSE(contains(r.out + r.err, "[ISQL]ERROR")) << r.out << r.err;
}

TEST_F(MySQLFrontEndToEnd, WrongPasswordReadsAccessDenied) {
  const ChildResult r = python("connect", {}, "wrong");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // A refused login, as MySQL's own driver words it, with the server's reason after it.
  expectCases(r, {{"connect",
                   {{"outcome", "error"},
                    {"state", "28000"},
                    {"message", Expected::holding("Access denied for user '")},
                    {"message", Expected::holding("password authentication failed")},
                    {"message", Expected::lacking("Lost connection")}}}});
}

// The server ends the session and refuses the role from then on, so the back end's one reconnect
// fails too: the client sees the lost link, and the connection stays dead without trying again.
TEST_F(MySQLFrontEndToEnd, TerminatedBackendIsLostAndStaysLost) {
  const std::filesystem::path pidFile = sandbox.dir() / "backend.pid";
  const std::filesystem::path goFile = sandbox.dir() / "go";
  PostgresServer& server = PostgresServer::shared();
  std::thread killer([&] {
    for (int k = 0; k < 600 && !std::filesystem::exists(pidFile); ++k)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const std::string pid = readFile(pidFile);
    if (!pid.empty()) {
      server.superuserPsql("ALTER ROLE " + server.user() + " NOLOGIN");
      server.superuserPsql("SELECT pg_terminate_backend(" + pid + ")");
    }
    std::ofstream(goFile) << "go";
  });
  const ChildResult r = python("after_terminate", {pidFile.string(), goFile.string()});
  if (!std::filesystem::exists(pidFile)) std::ofstream(pidFile) << "";
  killer.join();
  server.superuserPsql("ALTER ROLE " + server.user() + " LOGIN");
  ASSERT_CLIENT_RAN(r);
  expectCases(r, {{"first", {{"outcome", "error"}, {"state", "08S01"}}},
                  {"second", {{"outcome", "error"}, {"state", "08S01"}}}});
}

}  // namespace
}  // namespace tarnwell::test
