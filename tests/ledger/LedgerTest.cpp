// The ledger walk in every mode: seeded client steps through the Driver Manager (ledger_walk), each
// answer and what landed judged against a model of what MySQL keeps, on the PostgreSQL back end
// (ServerPrepare Yes and No, an initial SQL that sets a role) and the repeater over psqlODBC
// (ParameterBinding Yes and No), over a UTF8 and a LATIN1 database. A suite per back end and database
// (each with its own server), a case per commit mode that walks all five roads.
//
// A run walks a fixed set of seeds: TARNWELL_LEDGER_SEEDS seeds (default 3) of TARNWELL_LEDGER_STEPS
// steps (default 60) from TARNWELL_LEDGER_SEED (default 1). TARNWELL_LEDGER_SECONDS instead walks new
// seeds for that many seconds per case (scripts/ledger-walk.sh); TARNWELL_LEDGER_WITHOUT leaves kinds
// of step out; a mode stops after TARNWELL_LEDGER_FAILURES failing seeds (default 1). A failing seed
// prints its shortest failing step list and its replay line, whose --keep list TARNWELL_LEDGER_KEEP
// takes (with the seed, a filter of the case, TARNWELL_LEDGER_SEEDS=1 and TARNWELL_LEDGER_ROAD, the
// road's name). Beside those, a fixed run walks the seeds
// that once found a fault of the driver in its case (kFoundSeeds).
//
// The fault suites (LedgerFaults*, UTF8) walk with faults: the server ends the client's session now
// and then, while it is idle or a few milliseconds into a step, and restarts now and then. Their
// TARNWELL_LEDGER_SEEDS is 1 and TARNWELL_LEDGER_STEPS 40 unless set.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "harness/OdbcSandbox.h"
#include "harness/PostgresServer.h"

namespace tarnwell::test {
namespace {

constexpr const char* kInitRole = "ledger_role";

std::string setting(const char* name, const char* fallback) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? value : fallback;
}

std::string databaseName(const std::string& encoding) { return "ledger_" + encoding; }

// A seed that once found a fault of the driver, and the case whose five roads it walks again; steps as
// many as when it was found (a seed's list is the same for the same number of steps).
struct FoundSeed {
  const char* backEnd;
  const char* encoding;
  const char* commit;
  unsigned long long seed;
  int steps;
};

// clang-format off
constexpr FoundSeed kFoundSeeds[] = {
    // The arrays and prepared roads: a name the server had dropped ran after the text and took it along.
    {"pg-prepare", "utf8", "manual", 9100002, 60},
    // A catalog call with autocommit off opened a transaction: DISCARD ALL after it was refused.
    {"pg-prepare", "utf8", "manual", 9300002, 60},
    // LAST_INSERT_ID() of a session that drew nothing is no query of the transaction.
    {"pg-prepare", "utf8", "begin", 9300013, 60},
    // The repeater's own question began a transaction the client's START TRANSACTION READ ONLY found.
    {"rep-bind", "latin1", "begin", 9200030, 60},
    {"rep-bind", "utf8", "begin", 9300012, 60},
    // psqlODBC answered an array whose first rows were kept as failed.
    {"rep-bind", "utf8", "autocommit", 9300008, 60},
    // The front's SQLColumns query began a transaction with autocommit off.
    {"rep-bind", "utf8", "manual", 9500041, 60},
    // psqlODBC's 42P05 on a plan name of its own after a lost block.
    {"rep-bind", "utf8", "begin", 9500057, 60},
    // Values written in: the second failed row of an array had no record.
    {"rep-literal", "utf8", "autocommit", 10100003, 60},
    // Values written in: an array whose last row LATIN1 cannot hold still described a result (07005).
    {"rep-literal", "latin1", "autocommit", 10200002, 60},
    // After a lost block's ROLLBACK text the next transaction's first failure failed it (25P02 after).
    {"rep-literal", "utf8", "begin", 10400018, 60},
    // SET SESSION TRANSACTION in the client's block left the driver's savepoint in front of a later
    // SET TRANSACTION of the block's level (25001).
    {"pg-prepare", "utf8", "begin", 33426677, 60},
    // A SET TRANSACTION's next statement, whose value at execution was refused, did not use it up.
    {"rep-bind", "latin1", "autocommit", 33426694, 60},
    // SET TRANSACTION was set outside a transaction that was lost but not ended.
    {"rep-bind", "utf8", "autocommit", 33383958, 60},
    // A stream that failed after its first rows as the first statement of the next transaction.
    {"pg-literal", "utf8", "autocommit", 33516139, 60},
    // SELECT LAST_INSERT_ID() whose question failed at the top of a transaction counted as begun: the
    // next statement ran without the modes a SET TRANSACTION had left for it.
    {"pg-prepare", "utf8", "manual", 34990793, 60},
};
// clang-format on

class LedgerWalkTest : public ::testing::Test {
 protected:
  static PostgresServer& server() {
    PostgresServer& shared = PostgresServer::shared();
    shared.start();
    return shared;
  }

  // The walk's role for the initial SQL and its two databases, each of which looks for deadlocks
  // 10 ms into a wait (the second connection's deadlock step waits that long, not a second).
  static void SetUpTestSuite() {
    PostgresServer& s = server();
    s.superuserPsql("DO $$ BEGIN IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = '" + std::string(kInitRole) +
                    "') THEN CREATE ROLE " + kInitRole + "; END IF; END $$; GRANT " + kInitRole + " TO " + s.user());
    for (const std::string encoding : {"utf8", "latin1"}) {
      // The cases of a suite share its server: the first one makes the databases.
      const std::string name = databaseName(encoding);
      if (!s.superuserPsql("SELECT 1 FROM pg_database WHERE datname = '" + name + "'").empty()) continue;
      s.superuserPsql("CREATE DATABASE " + name + " ENCODING '" + (encoding == "utf8" ? "UTF8" : "LATIN1") +
                      "' TEMPLATE template0 LC_COLLATE 'C' LC_CTYPE 'C' OWNER " + s.user());
      s.superuserPsql("ALTER DATABASE " + name + " SET deadlock_timeout = '10ms'");
    }
  }

  // The data sources of one back end and database: the PostgreSQL back end's with ServerPrepare
  // Yes or No, or a repeater's with ParameterBinding Yes or No over psqlODBC (its Unicode library
  // for UTF8; for LATIN1 its ANSI library with a LATIN1 session, and DatabaseEncoding=LATIN1).
  void SetUp() override {
    const PostgresServer& s = server();
    sandbox.addDriverSection("PostgreSQL Unicode", {{"Driver", "psqlodbcw.so"}});
    sandbox.addDriverSection("PostgreSQL ANSI", {{"Driver", "psqlodbca.so"}});
    for (const std::string encoding : {"utf8", "latin1"}) {
      for (const std::string prepare : {"Yes", "No"}) {
        IniSection keys = s.dataSourceKeys("disable");
        for (auto& [key, value] : keys)
          if (key == "DATABASE") value = databaseName(encoding);
        keys.emplace_back("ServerPrepare", prepare);
        keys.emplace_back("InitSql", "SET ROLE " + std::string(kInitRole) + "; SET ledger.init = 'yes'");
        sandbox.addDataSource("pg_" + encoding + "_prepare" + prepare, keys);
      }
      const std::string adapted = encoding == "utf8" ? "pgw_utf8" : "pga_latin1";
      sandbox.addDataSource(adapted, {{"Driver", encoding == "utf8" ? "PostgreSQL Unicode" : "PostgreSQL ANSI"},
                                      {"Servername", s.host()},
                                      {"Port", std::to_string(s.port())},
                                      {"Database", databaseName(encoding)},
                                      {"SSLmode", "disable"}});
      for (const std::string binding : {"Yes", "No"}) {
        IniSection keys = {{"DriverDSN", adapted}, {"ParameterBinding", binding}};
        if (encoding == "latin1") keys.emplace_back("DatabaseEncoding", "LATIN1");
        sandbox.addDataSource("rep_" + encoding + "_binding" + binding, keys);
      }
    }
  }

  // Walks the five roads of one commit mode on the data source of `backEnd` and `encoding`, with
  // faults when asked.
  void walk(const std::string& backEnd, const std::string& encoding, const std::string& commit, bool faults = false) {
    const PostgresServer& s = server();
    const bool repeater = backEnd.rfind("rep-", 0) == 0;
    const std::string dsn = repeater ? "rep_" + encoding + "_binding" + (backEnd == "rep-bind" ? "Yes" : "No")
                                     : "pg_" + encoding + "_prepare" + (backEnd == "pg-prepare" ? "Yes" : "No");
    auto env = sandbox.env();
    // psqlODBC's ANSI library takes the session's encoding from its libpq.
    if (repeater && encoding == "latin1") env["PGCLIENTENCODING"] = "LATIN1";
    const std::string seconds = setting("TARNWELL_LEDGER_SECONDS", "");
    const int limit = seconds.empty() ? 600 : std::atoi(seconds.c_str()) + 600;
    // The five roads from `seed` on: `count` seeds of `steps` each, or new seeds for `seconds`.
    auto walkFrom = [&](const std::string& seed, const std::string& steps, const std::string& count) {
      std::vector<std::string> argv{TARNWELL_LEDGER_WALK,
                                    "--dsn",
                                    dsn,
                                    "--user",
                                    s.user(),
                                    "--password",
                                    s.password(),
                                    "--server",
                                    "host=" + s.socketDir().string() + " port=" + std::to_string(s.port()) + " user=" +
                                        s.superuser() + " dbname=" + databaseName(encoding) + " client_encoding=UTF8",
                                    "--seed",
                                    seed,
                                    "--steps",
                                    steps};
      if (!repeater) argv.insert(argv.end(), {"--init-role", kInitRole});
      if (faults) argv.insert(argv.end(), {"--faults", "--restart", s.restartCommand()});
      // TARNWELL_LEDGER_ROAD walks one road alone (a replay's).
      const std::string only = setting("TARNWELL_LEDGER_ROAD", "");
      for (const char* road : {"direct", "prepared", "bound", "arrays", "dae"})
        if (only.empty() || only == road)
          argv.insert(argv.end(), {"--mode", backEnd + "/" + encoding + "/" + commit + "/" + road});
      if (count.empty()) {
        argv.insert(argv.end(), {"--seconds", seconds});
      } else {
        argv.insert(argv.end(), {"--seeds", count});
      }
      if (const std::string without = setting("TARNWELL_LEDGER_WITHOUT", ""); !without.empty())
        argv.insert(argv.end(), {"--without", without});
      argv.insert(argv.end(), {"--failures", setting("TARNWELL_LEDGER_FAILURES", "1")});
      // A failing seed's replay: only the steps its list names, each told with its answer.
      if (const std::string keep = setting("TARNWELL_LEDGER_KEEP", ""); !keep.empty())
        argv.insert(argv.end(), {"--keep", keep, "--verbose"});
      const ChildResult r = runChild(argv, env, {}, limit);
      // What ran is told whether it passed or not: the script adds up the steps.
      std::fputs(r.out.c_str(), stdout);
      std::fflush(stdout);
      EXPECT_EQ(r.exitCode, 0) << "seeds from " << seed << ":\n" << r.out << r.err;
      if (r.exitCode != 0 && r.exitCode != 1) {
        // The walk died (or hung): the same seeds again, each step told before it runs, show where.
        argv.push_back("--trace");
        const ChildResult again = runChild(argv, env, {}, limit);
        const std::size_t tail = again.err.size() > 6000 ? again.err.size() - 6000 : 0;
        ADD_FAILURE() << "the walk ended with " << r.exitCode << "; run again, it ended with " << again.exitCode
                      << " after these steps:\n"
                      << again.err.substr(tail);
      }
    };
    if (!seconds.empty()) {
      walkFrom(setting("TARNWELL_LEDGER_SEED", "1"), setting("TARNWELL_LEDGER_STEPS", faults ? "40" : "60"), "");
      return;
    }
    walkFrom(setting("TARNWELL_LEDGER_SEED", "1"), setting("TARNWELL_LEDGER_STEPS", faults ? "40" : "60"),
             setting("TARNWELL_LEDGER_SEEDS", faults ? "1" : "3"));
    if (faults) return;
    for (const FoundSeed& found : kFoundSeeds)
      if (backEnd == found.backEnd && encoding == found.encoding && commit == found.commit)
        walkFrom(std::to_string(found.seed), std::to_string(found.steps), "1");
  }

  OdbcSandbox sandbox;
};

// clang-format off
#define LEDGER_SUITE(Suite, backEnd, encoding)                                   \
  class Suite : public LedgerWalkTest {};                                        \
  TEST_F(Suite, AutocommitOn) { walk(backEnd, encoding, "autocommit"); }         \
  TEST_F(Suite, AutocommitOff) { walk(backEnd, encoding, "manual"); }            \
  TEST_F(Suite, ClientBegin) { walk(backEnd, encoding, "begin"); }
// clang-format on

LEDGER_SUITE(LedgerPostgresPreparedUtf8, "pg-prepare", "utf8")
LEDGER_SUITE(LedgerPostgresPreparedLatin1, "pg-prepare", "latin1")
LEDGER_SUITE(LedgerPostgresLiteralUtf8, "pg-literal", "utf8")
LEDGER_SUITE(LedgerPostgresLiteralLatin1, "pg-literal", "latin1")
LEDGER_SUITE(LedgerRepeaterBoundUtf8, "rep-bind", "utf8")
LEDGER_SUITE(LedgerRepeaterBoundLatin1, "rep-bind", "latin1")
LEDGER_SUITE(LedgerRepeaterLiteralUtf8, "rep-literal", "utf8")
LEDGER_SUITE(LedgerRepeaterLiteralLatin1, "rep-literal", "latin1")

// clang-format off
#define LEDGER_FAULT_SUITE(Suite, backEnd)                                          \
  class Suite : public LedgerWalkTest {};                                           \
  TEST_F(Suite, AutocommitOn) { walk(backEnd, "utf8", "autocommit", true); }        \
  TEST_F(Suite, AutocommitOff) { walk(backEnd, "utf8", "manual", true); }           \
  TEST_F(Suite, ClientBegin) { walk(backEnd, "utf8", "begin", true); }
// clang-format on

LEDGER_FAULT_SUITE(LedgerFaultsPostgresPrepared, "pg-prepare")
LEDGER_FAULT_SUITE(LedgerFaultsPostgresLiteral, "pg-literal")
LEDGER_FAULT_SUITE(LedgerFaultsRepeaterBound, "rep-bind")
LEDGER_FAULT_SUITE(LedgerFaultsRepeaterLiteral, "rep-literal")

}  // namespace
}  // namespace tarnwell::test
