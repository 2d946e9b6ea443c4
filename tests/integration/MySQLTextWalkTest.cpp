// A client's MySQL text reaches the server read exactly as MySQL reads it. MySQLTextWalk.py builds
// texts from a seed out of pieces whose MySQL reading it knows (string literals with every prefix and
// neighbour, every escape MySQL reads, literals MySQL joins, hexadecimal and bit literals, comments of
// every kind with carriage returns and other comments' marks inside, minus signs, parameter markers)
// and runs each as SELECTs of those pieces: the values, statements and columns come back as MySQL
// reads them, or the driver refuses the text before anything of it runs. On the PostgreSQL back end
// (ServerPrepare Yes and No) and the repeater over psqlODBC (ParameterBinding Yes and No), each for a
// role whose sessions read backslashes in literals as written and one whose sessions read them as
// escapes, over both roads and both commit modes. TARNWELL_TEXT_WALK_TEXTS sets the texts per data
// source and TARNWELL_TEXT_WALK_SEED the seed (scripts/mysql-text-walk.sh walks long).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "harness/CaseLines.h"
#include "harness/PostgresSourceTest.h"

namespace tarnwell::test {
namespace {

constexpr const char* kEscapesRole = "mtw_escapes";
constexpr const char* kRolePassword = "mtw";

std::string fromEnvironment(const char* name, const char* fallback) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? value : fallback;
}

enum class Back : std::uint8_t { Postgres, PostgresLiterals, Repeater, RepeaterLiterals };

class MySQLTextWalk : public PostgresSourceTest, public ::testing::WithParamInterface<Back> {
 protected:
  static void SetUpTestSuite() {
    const PostgresServer& s = server();
    s.superuserPsql(std::string("DROP ROLE IF EXISTS ") + kEscapesRole + "; CREATE ROLE " + kEscapesRole +
                    " LOGIN PASSWORD '" + kRolePassword + "' IN ROLE " + s.user() + "; ALTER ROLE " + kEscapesRole +
                    " SET standard_conforming_strings = off;");
    // A refused text must leave it where it was; called once, so that each call moves last_value.
    superuser("DROP SEQUENCE IF EXISTS mtw_ran; CREATE SEQUENCE mtw_ran; SELECT setval('mtw_ran', 1, true);" +
              ownedByRole({"mtw_ran"}));
  }

  void SetUp() override {
    const PostgresServer& s = server();
    sandbox.addDriverSection("PostgreSQL Unicode", {{"Driver", "psqlodbcw.so"}});
    sandbox.addDataSource("psql", {{"Driver", "PostgreSQL Unicode"},
                                   {"Servername", s.host()},
                                   {"Port", std::to_string(s.port())},
                                   {"Database", s.database()},
                                   {"SSLmode", "require"}});
    IniSection postgres = s.dataSourceKeys();
    sandbox.addDataSource("pg", postgres);
    postgres.emplace_back("ServerPrepare", "No");
    sandbox.addDataSource("pgnp", postgres);
    sandbox.addDataSource("rep", {{"DriverDSN", "psql"}});
    sandbox.addDataSource("repnb", {{"DriverDSN", "psql"}, {"ParameterBinding", "No"}});
  }

  static const char* sourceOf(Back back) {
    switch (back) {
      case Back::Postgres: return "pg";
      case Back::PostgresLiterals: return "pgnp";
      case Back::Repeater: return "rep";
      case Back::RepeaterLiterals: return "repnb";
    }
    return "";
  }
};

TEST_P(MySQLTextWalk, EveryTextReadsAsMySQLReadsItOrIsRefused) {
  const std::string source = sourceOf(GetParam());
  const std::string texts = fromEnvironment("TARNWELL_TEXT_WALK_TEXTS", "150");
  const std::string seed = fromEnvironment("TARNWELL_TEXT_WALK_SEED", "20261215");
  const std::string escapes = std::string("UID=") + kEscapesRole + ";PWD=" + kRolePassword + ";";
  const std::string input = "{\"sources\": [{\"name\": \"" + source +
                            "\", \"connection\": " + jsonString("DSN=" + source + ";" + server().odbcCredentials()) +
                            "}, {\"name\": \"" + source +
                            " escapes\", \"connection\": " + jsonString("DSN=" + source + ";" + escapes) +
                            "}], \"seed\": " + jsonString(seed) + ", \"texts\": " + texts + ", \"failures\": 5}";
  SCOPED_TRACE("seed " + seed);
  const ChildResult r = sandbox.run(integrationScript("MySQLTextWalk.py", {}), input, 1800);
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  // What the walk met, for a long walk's log: the texts, the refusals, the markers bound.
  std::fputs(r.out.c_str(), stdout);
  expectCases(r, {{"walk " + source, {{"texts", texts}, {"failed", "0"}}},
                  {"walk " + source + " escapes", {{"texts", texts}, {"failed", "0"}}}});
}

// One suite per mode, each with a server of its own, side by side.
constexpr auto kModeName = [](const auto&) { return std::string("Mode"); };
INSTANTIATE_TEST_SUITE_P(PostgreSQLServerPrepare, MySQLTextWalk, ::testing::Values(Back::Postgres), kModeName);
INSTANTIATE_TEST_SUITE_P(PostgreSQLValuesWrittenIn, MySQLTextWalk, ::testing::Values(Back::PostgresLiterals),
                         kModeName);
INSTANTIATE_TEST_SUITE_P(RepeaterParameterBinding, MySQLTextWalk, ::testing::Values(Back::Repeater), kModeName);
INSTANTIATE_TEST_SUITE_P(RepeaterValuesWrittenIn, MySQLTextWalk, ::testing::Values(Back::RepeaterLiterals), kModeName);

}  // namespace
}  // namespace tarnwell::test
