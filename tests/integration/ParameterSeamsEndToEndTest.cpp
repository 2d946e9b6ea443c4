// Parameters at the seams, through the unixODBC Driver Manager against the throwaway PostgreSQL
// with psqlODBC on the same server as the reference: the table of ParameterSeamsTable.py (input,
// input/output and output parameters by SQLExecDirect and SQLPrepare + SQLExecute, each output-only
// one with its length left at 100000 before a page that cannot be read; markers of a statement the
// face skips; numbers where only a plain constant may stand; doubles into text; an attribute no
// driver knows; a text prepared again after its table changed, which must be parsed anew) on the
// PostgreSQL back end with and without ServerPrepare and on a repeater over psqlODBC, then what
// landed, read as the superuser.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness/PostgresSourceTest.h"
#include "harness/RepeaterTrace.h"

namespace tarnwell::test {
namespace {

class ParameterSeamsEndToEnd : public PostgresSourceTest {
 protected:
  static void SetUpTestSuite() {
    superuser(
        "DROP TABLE IF EXISTS po, tx, pd; DROP SEQUENCE IF EXISTS sq;"
        "CREATE TABLE po (k int, n int, s text);"
        "CREATE TABLE tx (k int, s text);"
        "CREATE TABLE pd (k int, v varchar(10), t text, n numeric, b bigint);"
        "CREATE SEQUENCE sq;"
        "CREATE OR REPLACE PROCEDURE inout_p(INOUT x int) LANGUAGE plpgsql AS $$ BEGIN x := x * 2 + 1; END $$;"
        "CREATE OR REPLACE PROCEDURE out_p(a int, OUT b int, OUT c text) LANGUAGE plpgsql"
        "  AS $$ BEGIN b := a + 1; c := 'x' || a; END $$;"
        "CREATE OR REPLACE PROCEDURE ins_p(k int, INOUT n int) LANGUAGE plpgsql"
        "  AS $$ BEGIN INSERT INTO po (k, n) VALUES (k, n); n := n + 1; END $$;"
        "CREATE OR REPLACE PROCEDURE noout_p(a int) LANGUAGE plpgsql AS $$ BEGIN END $$;"
        "CREATE OR REPLACE FUNCTION times_ten(a int) RETURNS int LANGUAGE sql AS 'SELECT a * 10';" +
        ownedByRole({"po", "tx", "pd", "sq"}));
  }

  void SetUp() override {
    const PostgresServer& server = this->server();
    sandbox.addDriverSection("PostgreSQL Unicode", {{"Driver", "psqlodbcw.so"}});
    const IniSection psqlodbc = {{"Driver", "PostgreSQL Unicode"},
                                 {"Servername", server.host()},
                                 {"Port", std::to_string(server.port())},
                                 {"Database", server.database()},
                                 {"SSLmode", "require"}};
    sandbox.addDataSource("pgw", psqlodbc);
    sandbox.addDataSource("rep_bound", {{"DriverDSN", "pgw"}, {"ParameterBinding", "Yes"}});
    sandbox.addDataSource("rep_subst", {{"DriverDSN", "pgw"}, {"ParameterBinding", "No"}});
    sandbox.addDataSource("pgsrc", server.dataSourceKeys());
    IniSection literal = server.dataSourceKeys();
    literal.push_back({"ServerPrepare", "NO"});
    sandbox.addDataSource("pgsrc_literal", literal);
    sandbox.setDriverSettings({{"TraceFile", sandbox.tracePath().string()}});
  }

  ChildResult table(const std::string& dataSource, const std::string& role) const {
    superuser("TRUNCATE po, tx, pd; ALTER SEQUENCE sq RESTART WITH 1");
    const std::string script = std::string(TARNWELL_SOURCE_DIR) + "/tests/integration/ParameterSeamsTable.py";
    std::vector<std::string> argv{"/usr/bin/python3", script, connectionString(dataSource), role};
    if (dataSource.starts_with("rep_"))
      argv = {"/usr/bin/python3", script, dataSource, role, server().user(), server().password()};
    return runChild(argv, sandbox.env());
  }
};

#define ASSERT_RAN(r) ASSERT_EQ((r).exitCode, 0) << (r).out << (r).err

TEST_F(ParameterSeamsEndToEnd, TheTableAgainstPsqlOdbcAndOnEveryRoad) {
  struct Run {
    const char* dataSource;
    const char* role;
  };
  // psqlODBC first: where it answers, its answer is the one the case expects.
  for (const Run run : {Run{"pgw", "reference"}, Run{"pgsrc", "ours"}, Run{"pgsrc_literal", "ours"},
                        Run{"rep_bound", "bound"}, Run{"rep_subst", "repeater"}}) {
    SCOPED_TRACE(run.dataSource);
    (void)takeTrace(sandbox);
    const ChildResult r = table(run.dataSource, run.role);
    ASSERT_RAN(r);
    EXPECT_FALSE(contains(r.out, "FAIL")) << r.out;
    EXPECT_TRUE(contains(r.out, "\ndone\n")) << r.out;
    const std::string role = run.role;
    if (role == "repeater" || role == "bound") {
      EXPECT_TRUE(parameterModesAre(takeTrace(sandbox), {{run.dataSource, role == "bound"}}));
    }
    if (role == "reference") continue;
    // The procedure's own INSERT ran once on each road; nothing with a refused output did.
    EXPECT_EQ(superuser("SELECT string_agg(k || ':' || n, ',' ORDER BY k) FROM po"),
              role == "repeater" ? "\n" : "2:5,2:5\n");
    if (role == "bound") continue;
    EXPECT_EQ(superuser("SELECT last_value FROM sq"), "3000000000\n");
    if (role != "ours") continue;
    // The skipped SET's value never reached the INSERT.
    EXPECT_EQ(superuser("SELECT count(*) FROM tx"), "0\n");
    EXPECT_EQ(superuser("SELECT DISTINCT k || ' ' || coalesce(v, '-') || ' ' || coalesce(t, '-') || ' ' ||"
                        " coalesce(n::text, '-') || ' ' || coalesce(b::text, '-') FROM pd ORDER BY 1"),
              "1 1e+20 - - -\n2 - 1e+300 - -\n3 - - 100000000000000000000 -\n4 - 0.1 0.1 -\n"
              "5 - 1e-07 - 1000000000000000000\n");
  }
}

}  // namespace
}  // namespace tarnwell::test
