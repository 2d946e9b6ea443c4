// The MySQL front over the PostgreSQL back end, end to end: a client loads the module through the
// unixODBC Driver Manager in a child process and talks MySQL to a throwaway PostgreSQL server.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "harness/CaseLines.h"
#include "harness/PostgresSourceTest.h"
#include "harness/PsqlOdbcSources.h"

namespace tarnwell::test {
namespace {

class MySQLFrontEndToEnd : public PostgresSourceTest {
 protected:
  static void SetUpTestSuite() {
    superuser(
        "DROP TABLE IF EXISTS customers, pm, pm_child, pm_plain;"
        "CREATE TABLE customers (id integer PRIMARY KEY, name varchar(40), born date, seen timestamp);"
        "CREATE TABLE pm (id serial PRIMARY KEY, v text);"
        "CREATE TABLE pm_child (id serial PRIMARY KEY, parent integer);"
        "CREATE TABLE pm_plain (v text);" +
        ownedByRole({"customers", "pm", "pm_child", "pm_plain"}));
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

// What the scriptable client printed of results and failures: result, row and row-count lines, the
// calls that failed and the SQLSTATE of each record.
std::string answerOf(const std::string& out) {
  std::istringstream in(out);
  std::string kept;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("result ", 0) == 0 || line.rfind("row ", 0) == 0 || line.rfind("rowcount ", 0) == 0 ||
        line.find(" rc=-1") != std::string::npos)
      kept += line + "\n";
    else if (line.rfind("diag ", 0) == 0)
      kept += line.substr(0, 10) + "\n";
  }
  return kept;
}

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

// SET SQL_MODE and SELECT LAST_INSERT_ID() are the front's only as whole statements; whatever a text
// holds besides them runs, and LAST_INSERT_ID() inside a statement has the value the bare call has:
// the identity generated last before that statement (the parent's in the classic child INSERT), 0 in
// a session that has generated none, also inside a transaction, which goes on unharmed. On both back
// ends, by SQLExecDirect and by SQLPrepare + SQLExecute.
TEST_F(MySQLFrontEndToEnd, MySQLOnlyStatementsLeaveNoWorkUndone) {
  addPsqlOdbcSources(sandbox, server());
  struct Case {
    const char* name;
    std::vector<std::string> commands;  // "{road}" is "road direct" or "road prepared"
    std::string answer;                 // answerOf the client's output
    std::string preparedAnswer;         // where SQLPrepare answers otherwise (empty: the same)
    const char* check;                  // SQL afterwards, as the superuser
    const char* checked;                // its output
  };
  const std::string insertA = "road direct INSERT INTO pm (v) VALUES ('a')";
  const std::string inserted = "result 1\nrowcount 1\n";
  const Case cases[] = {
      {"the statements after SET SQL_MODE run",
       {"{road} SET SQL_MODE='ANSI_QUOTES'; INSERT INTO `pm` (`v`) VALUES ('x')"},
       inserted,
       "",
       "SELECT string_agg(v, ',' ORDER BY id) FROM pm",
       "x\n"},
      {"SET NAMES alone and SET SESSION TRANSACTION: answered by the front as the server answers a SET",
       {"{road} SET NAMES utf8", "{road} SET SESSION TRANSACTION ISOLATION LEVEL READ COMMITTED"},
       "result 1\nrowcount -1\nresult 1\nrowcount -1\n",
       "",
       "SELECT count(*) FROM pm",
       "0\n"},
      {"any case, comments, SET NAMES",
       {"{road} /* mode */ set sql_mode = '' ;\nSET NAMES utf8; INSERT INTO pm (v) VALUES ('x'), ('y') -- two"},
       "result 1\nrowcount 2\n",
       "",
       "SELECT string_agg(v, ',' ORDER BY id) FROM pm",
       "x,y\n"},
      {"in an expression",
       {insertA, insertA, "{road} SELECT LAST_INSERT_ID() + 1"},
       inserted + inserted + "result 1\nrow 43\n",
       "",
       "SELECT count(*) FROM pm",
       "2\n"},
      {"beside another column, one row for each row of the table",
       {insertA, insertA, "{road} SELECT LAST_INSERT_ID(), 'x' FROM pm"},
       inserted + inserted + "result 1\nrow 42\tx\nrow 42\tx\n",
       "",
       "SELECT count(*) FROM pm",
       "2\n"},
      {"the statement after it runs",
       {insertA, "{road} SELECT LAST_INSERT_ID(); INSERT INTO pm (v) VALUES ('y')"},
       inserted + "result 1\nrow 41\nresult 2\nrowcount 1\n",
       "",
       "SELECT string_agg(v, ',' ORDER BY id) FROM pm",
       "a,y\n"},
      {"the parent's identity in the child's row",
       {insertA, "{road} INSERT INTO pm_child (parent) VALUES (LAST_INSERT_ID())"},
       inserted + inserted,
       "",
       "SELECT id, parent FROM pm_child",
       "101|41\n"},
      {"after another statement of the text: refused before anything runs",
       {"{road} INSERT INTO pm (v) VALUES ('z'); SELECT LAST_INSERT_ID()"},
       "exec rc=-1\ndiag HY000\n",
       "prepare rc=-1\ndiag HY000\nexec rc=-1\ndiag HY000\n",
       "SELECT count(*) FROM pm",
       "0\n"},
      {"a session that has generated nothing: 0",
       {"{road} SELECT LAST_INSERT_ID()", "{road} SELECT LAST_INSERT_ID() + 1"},
       "result 1\nrow 0\nresult 1\nrow 1\n",
       "",
       "SELECT count(*) FROM pm",
       "0\n"},
      {"manual commit: the transaction goes on after the answer 0",
       {"autocommit 0", "road direct INSERT INTO pm_plain (v) VALUES ('kept')", "{road} SELECT LAST_INSERT_ID()",
        "{road} SELECT LAST_INSERT_ID() * 10", "road direct INSERT INTO pm_plain (v) VALUES ('also')", insertA,
        "{road} SELECT LAST_INSERT_ID()", "endtran commit"},
       inserted + "result 1\nrow 0\nresult 1\nrow 0\n" + inserted + inserted + "result 1\nrow 41\n",
       "",
       "SELECT string_agg(v, ',' ORDER BY v) FROM pm_plain UNION ALL SELECT string_agg(v, ',') FROM pm",
       "also,kept\na\n"},
  };
  for (const char* source : {"pgsrc", "rep_pgw"}) {
    for (const char* road : {"direct", "prepared"}) {
      for (const Case& c : cases) {
        SCOPED_TRACE(std::string(source) + " " + road + ": " + c.name);
        superuser(
            "TRUNCATE pm, pm_child, pm_plain RESTART IDENTITY;"
            "SELECT setval('pm_id_seq', 40), setval('pm_child_id_seq', 100);");
        std::vector<std::string> commands;
        for (std::string command : c.commands) {
          if (command.rfind("{road}", 0) == 0) command.replace(0, 6, std::string("road ") + road);
          commands.push_back(command);
        }
        const ChildResult r = connectedClient(source, commands, sandbox.env());
        ASSERT_CLIENT_RAN(r);
        const std::string& answer =
            std::string(road) == "prepared" && !c.preparedAnswer.empty() ? c.preparedAnswer : c.answer;
        EXPECT_EQ(answerOf(r.out), answer) << r.out;
        EXPECT_EQ(superuser(c.check), c.checked);
      }
    }
  }
}

// The value of LAST_INSERT_ID() inside a query is named as the client named it, and as MySQL names
// the call when it stands alone.
TEST_F(MySQLFrontEndToEnd, LastInsertIdColumnsAreNamedAsInMySQL) {
  addPsqlOdbcSources(sandbox, server());
  for (const char* source : {"pgsrc", "rep_pgw"}) {
    SCOPED_TRACE(source);
    const ChildResult r = connectedClient(
        source, {"describe SELECT LAST_INSERT_ID() AS new_id", "describe SELECT LAST_INSERT_ID(), 'x' AS x"},
        sandbox.env());
    ASSERT_CLIENT_RAN(r);
    EXPECT_TRUE(contains(r.out, "column 1 new_id ")) << r.out;
    EXPECT_TRUE(contains(r.out, "column 1 LAST_INSERT_ID() ")) << r.out;
    EXPECT_TRUE(contains(r.out, "column 2 x ")) << r.out;
  }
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
  // The client names its backend in the pid file; a client that ended before it did gets an empty
  // one from this thread, so that the killer's wait ends either way.
  std::thread killer([&] {
    while (!std::filesystem::exists(pidFile)) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const std::string pid = readFile(pidFile);
    if (!pid.empty()) {
      server.superuserPsql("ALTER ROLE " + server.user() + " NOLOGIN");
      server.superuserPsql("SELECT pg_terminate_backend(" + pid + ")");
      server.awaitGone(std::stoi(pid));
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
