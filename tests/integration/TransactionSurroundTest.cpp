// The session and the transaction as a client of the PostgreSQL back end leaves them, through the
// unixODBC Driver Manager, with autocommit on and off, an explicit BEGIN, and on every road
// (SQLExecDirect, SQLPrepare + SQLExecute, bound parameters): a failed statement undoes only its own
// work and the transaction goes on, as MySQL's do; SELECT LAST_INSERT_ID() answers as a transaction's
// first statement and never costs the client its transaction; the initial SQL's set-up outlives
// RESET ALL and DISCARD ALL; statements PostgreSQL refuses inside a transaction block are told in
// every spelling; COPY with the client anywhere in a text is refused before anything of it runs.
// What landed is read as the superuser afterwards.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness/CaseLines.h"
#include "harness/PostgresSourceTest.h"

namespace tarnwell::test {
namespace {

enum Roads : unsigned { kDirect = 1, kPrepared = 2, kBound = 4, kEveryRoad = 7 };

struct Case {
  const char* name;
  const char* source;  // pg, pginit (InitSql sets search_path to s2), ro (ReadOnly=Yes)
  bool autocommit;
  unsigned roads;
  std::vector<std::string> steps;
  std::string answers;  // each step's answer, joined with " | " (TransactionSteps.py)
  std::string landed;   // what the superuser reads afterwards (kLanded)
};

// The rows of every table the cases write.
constexpr const char* kLanded =
    "SELECT 'plain=' || coalesce((SELECT string_agg(v::text, ',' ORDER BY v) FROM public.plain), '') || "
    "' s2=' || coalesce((SELECT string_agg(v::text, ',' ORDER BY v) FROM s2.plain), '') || "
    "' uniq=' || coalesce((SELECT string_agg(k::text, ',' ORDER BY k) FROM uniq), '') || "
    "' child=' || coalesce((SELECT string_agg(parent || ':' || v, ',' ORDER BY v) FROM child), '')";

class TransactionSurround : public PostgresSourceTest {
 protected:
  static void SetUpTestSuite() {
    const std::string role = server().user();
    superuser(
        "DROP TABLE IF EXISTS public.plain, s2.plain, uniq, seqt, child; DROP SCHEMA IF EXISTS s2;"
        "CREATE SCHEMA s2 AUTHORIZATION " +
        role +
        ";"
        "CREATE TABLE public.plain (v int); CREATE INDEX plain_idx ON public.plain (v);"
        "CREATE TABLE s2.plain (v int);"
        "CREATE TABLE uniq (k int PRIMARY KEY);"
        "CREATE TABLE seqt (id serial PRIMARY KEY, v int);"
        "CREATE TABLE child (parent int, v int);" +
        ownedByRole({"public.plain", "s2.plain", "uniq", "seqt", "child"}));
  }

  void SetUp() override {
    IniSection keys = server().dataSourceKeys("disable");
    sandbox.addDataSource("pg", keys);
    IniSection init = keys;
    init.emplace_back("InitSql", "SET search_path = s2, public");
    sandbox.addDataSource("pginit", init);
    IniSection readOnly = keys;
    readOnly.emplace_back("ReadOnly", "Yes");
    sandbox.addDataSource("ro", readOnly);
  }

  void runCases(const std::vector<Case>& cases) {
    static constexpr const char* kRoadNames[] = {"direct", "prepared", "bound"};
    for (const Case& c : cases) {
      for (unsigned road = 0; road < 3; ++road) {
        if ((c.roads & (1U << road)) == 0) continue;
        const std::string name =
            std::string(c.name) + " autocommit " + (c.autocommit ? "on" : "off") + " " + kRoadNames[road];
        SCOPED_TRACE(name);
        superuser("TRUNCATE public.plain, s2.plain, uniq, seqt, child RESTART IDENTITY");
        std::string input = "{\"cases\": [{\"name\": " + jsonString(name) +
                            ", \"connection\": " + jsonString(connectionString(c.source)) +
                            ", \"autocommit\": " + (c.autocommit ? "true" : "false") +
                            ", \"road\": " + jsonString(kRoadNames[road]) + ", \"steps\": [";
        for (std::size_t k = 0; k < c.steps.size(); ++k) input += (k > 0 ? ", " : "") + jsonString(c.steps[k]);
        input += "]}]}";
        const ChildResult r = sandbox.run(integrationScript("TransactionSteps.py", {}), input);
        expectCases(r, {{name, {{"answers", c.answers}}}});
        EXPECT_EQ(superuser(kLanded), c.landed + "\n");
      }
    }
  }
};

TEST_F(TransactionSurround, AFailedStatementUndoesOnlyItself) {
  runCases({
      {"duplicate key",
       "pg",
       false,
       kEveryRoad,
       {"INSERT INTO uniq VALUES (#1)", "INSERT INTO uniq VALUES (#1)", "INSERT INTO uniq VALUES (#2)", "commit"},
       "ok | 23505 | ok | ok",
       "plain= s2= uniq=1,2 child="},
      // The same inside a client's own BEGIN with autocommit on.
      {"explicit begin",
       "pg",
       true,
       kEveryRoad,
       {"BEGIN", "INSERT INTO uniq VALUES (#1)", "INSERT INTO uniq VALUES (#1)", "INSERT INTO uniq VALUES (#2)",
        "COMMIT"},
       "ok | ok | 23505 | ok | ok",
       "plain= s2= uniq=1,2 child="},
      // The first statement of a transaction fails: the transaction goes on all the same.
      {"first fails",
       "pg",
       false,
       kEveryRoad,
       {"SELECT 1/(#0)", "INSERT INTO uniq VALUES (#3)", "commit"},
       "22012 | ok | ok",
       "plain= s2= uniq=3 child="},
      // A text of several statements is one unit: it fails whole and is undone whole, the transaction
      // goes on.
      {"several statements",
       "pg",
       false,
       kDirect | kPrepared,
       {"INSERT INTO uniq VALUES (3)", "INSERT INTO uniq VALUES (4); INSERT INTO uniq VALUES (3)",
        "INSERT INTO uniq VALUES (5)", "commit"},
       "ok | 23505 | ok | ok",
       "plain= s2= uniq=3,5 child="},
      {"several statements outside a transaction",
       "pg",
       true,
       kDirect | kPrepared,
       {"INSERT INTO uniq VALUES (4); INSERT INTO uniq VALUES (4)", "INSERT INTO uniq VALUES (5)"},
       "23505 | ok",
       "plain= s2= uniq=5 child="},
      // A query that fails after its first rows were read: the rows came, the failure with the
      // fetch, and the transaction goes on without the query's work.
      {"fails while its rows are read",
       "pg",
       false,
       kDirect | kBound,
       {"INSERT INTO uniq VALUES (#7)", "SELECT 10/(g-3) FROM generate_series(1, 5000) g",
        "INSERT INTO uniq VALUES (#8)", "commit"},
       "ok | fetched -5,-10 then 22012 | ok | ok",
       "plain= s2= uniq=7,8 child="},
      // The client's own savepoints keep working beside the driver's.
      {"client savepoints",
       "pg",
       false,
       kDirect | kBound,
       {"INSERT INTO uniq VALUES (#1)", "SAVEPOINT a", "INSERT INTO uniq VALUES (#2)", "INSERT INTO uniq VALUES (#2)",
        "ROLLBACK TO SAVEPOINT a", "INSERT INTO uniq VALUES (#3)", "RELEASE SAVEPOINT a", "commit"},
       "ok | ok | ok | 23505 | ok | ok | ok | ok",
       "plain= s2= uniq=1,3 child="},
      // The driver's own statements dropped where it cannot see (inside a function): the next
      // statement goes again, and the transaction keeps everything.
      {"driver's statements dropped unseen",
       "pg",
       false,
       kBound,
       {"INSERT INTO uniq VALUES (#1)", "INSERT INTO uniq VALUES (#2)", "DO $$ BEGIN EXECUTE 'DEALLOCATE ALL'; END $$",
        "INSERT INTO uniq VALUES (#3)", "INSERT INTO uniq VALUES (#4)", "commit"},
       "ok | ok | ok | ok | ok | ok",
       "plain= s2= uniq=1,2,3,4 child="},
      // A text of comments alone is an empty query: it succeeds and does nothing, also as a
      // transaction's first statement and between the driver's savepoint statements.
      {"comments alone",
       "pg",
       false,
       kDirect | kPrepared,
       {"-- nothing but a comment", "INSERT INTO uniq VALUES (1)", "/* again */  ", "INSERT INTO uniq VALUES (2)",
        "commit"},
       "ok | ok | ok | ok | ok",
       "plain= s2= uniq=1,2 child="},
      {"comments alone in a client's BEGIN",
       "pg",
       true,
       kDirect | kPrepared,
       {"BEGIN", "-- nothing", "INSERT INTO uniq VALUES (1)", "/* nothing */", "COMMIT"},
       "ok | ok | ok | ok | ok",
       "plain= s2= uniq=1 child="},
      {"comments alone, autocommit on",
       "pg",
       true,
       kDirect | kPrepared,
       {"-- nothing", "INSERT INTO uniq VALUES (1)"},
       "ok | ok",
       "plain= s2= uniq=1 child="},
      // A rollback still takes everything.
      {"rollback",
       "pg",
       false,
       kDirect | kBound,
       {"INSERT INTO uniq VALUES (#1)", "INSERT INTO uniq VALUES (#1)", "rollback", "INSERT INTO uniq VALUES (#2)",
        "commit"},
       "ok | 23505 | ok | ok | ok",
       "plain= s2= uniq=2 child="},
      // A read-only source's transaction survives a failure too.
      {"read-only source",
       "ro",
       false,
       kDirect | kBound,
       {"SELECT 1/(#0)", "SELECT count(*) FROM uniq", "commit"},
       "22012 | ok 0 | ok",
       "plain= s2= uniq= child="},
  });
}

// What the driver does of its own inside the client's transaction (describing a prepared text before
// it runs, parsing a statement that runs again under a name of its own) never costs the transaction
// anything when it fails: the earlier work stays, a later failure still undoes only itself, a
// transaction begun by the client keeps what its BEGIN set.
TEST_F(TransactionSurround, TheDriversOwnStepsNeverCostTheTransaction) {
  const std::vector<std::string> describeRefused = {"INSERT INTO uniq VALUES (#1)",
                                                    "describe: SELECT nosuch FROM uniq WHERE k = #1",
                                                    "INSERT INTO uniq VALUES (#1)", "INSERT INTO uniq VALUES (#2)"};
  // The kept INSERT is parsed under a name at its second run, which the renamed column makes fail.
  const std::vector<std::string> parseRefused = {"INSERT INTO uniq VALUES (#1)",
                                                 "keep: INSERT INTO plain (v) VALUES (#5)",
                                                 "ALTER TABLE plain RENAME COLUMN v TO w",
                                                 "again",
                                                 "ALTER TABLE plain RENAME COLUMN w TO v",
                                                 "again",
                                                 "INSERT INTO uniq VALUES (#1)"};
  auto between = [](const char* first, std::vector<std::string> steps, const char* last) {
    if (first != nullptr) steps.insert(steps.begin(), first);
    steps.emplace_back(last);
    return steps;
  };
  runCases({
      {"describe refused", "pg", false, kEveryRoad, between(nullptr, describeRefused, "commit"),
       "ok | 42703 | 23505 | ok | ok", "plain= s2= uniq=1,2 child="},
      {"describe refused in a client's BEGIN", "pg", true, kEveryRoad, between("BEGIN", describeRefused, "COMMIT"),
       "ok | ok | 42703 | 23505 | ok | ok", "plain= s2= uniq=1,2 child="},
      // Before any work of the client's: the transaction is still the one its BEGIN opened.
      {"describe refused first in a client's BEGIN",
       "pg",
       true,
       kEveryRoad,
       {"BEGIN ISOLATION LEVEL REPEATABLE READ", "describe: selec #1", "INSERT INTO uniq VALUES (#1)",
        "SELECT current_setting('transaction_isolation')", "COMMIT"},
       "ok | 42601 | ok | ok repeatable read | ok",
       "plain= s2= uniq=1 child="},
      {"describe refused on a read-only source",
       "ro",
       false,
       kDirect | kBound,
       {"SELECT count(*) FROM uniq WHERE k > #0", "describe: SELECT nosuch FROM uniq", "SELECT count(*) FROM uniq",
        "commit"},
       "ok 0 | 42703 | ok 0 | ok",
       "plain= s2= uniq= child="},
      {"parse refused", "pg", false, kEveryRoad, between(nullptr, parseRefused, "commit"),
       "ok | ok | ok | 42703 | ok | ok | 23505 | ok", "plain=5,5 s2= uniq=1 child="},
      {"parse refused in a client's BEGIN", "pg", true, kEveryRoad, between("BEGIN", parseRefused, "COMMIT"),
       "ok | ok | ok | ok | 42703 | ok | ok | 23505 | ok", "plain=5,5 s2= uniq=1 child="},
  });
}

TEST_F(TransactionSurround, LastInsertIdInEveryCommitMode) {
  runCases({
      {"first statement of a transaction",
       "pg",
       false,
       kEveryRoad,
       {"SELECT LAST_INSERT_ID()", "INSERT INTO plain VALUES (#1)", "commit"},
       "ok 0 | ok | ok",
       "plain=1 s2= uniq= child="},
      {"after a committed insert",
       "pg",
       false,
       kEveryRoad,
       {"INSERT INTO seqt (v) VALUES (#1)", "commit", "SELECT LAST_INSERT_ID()",
        "INSERT INTO child VALUES (LAST_INSERT_ID(), #77)", "commit"},
       "ok | ok | ok 1 | ok | ok",
       "plain= s2= uniq= child=1:77"},
      {"in a fresh transaction, nothing drawn",
       "pg",
       false,
       kDirect,
       {"INSERT INTO child VALUES (LAST_INSERT_ID(), 77)", "commit"},
       "ok | ok",
       "plain= s2= uniq= child=0:77"},
      {"inside a client's BEGIN",
       "pg",
       true,
       kEveryRoad,
       {"BEGIN", "INSERT INTO plain VALUES (#42)", "SELECT LAST_INSERT_ID()", "INSERT INTO plain VALUES (#43)",
        "COMMIT"},
       "ok | ok | ok 0 | ok | ok",
       "plain=42,43 s2= uniq= child="},
      {"autocommit on",
       "pg",
       true,
       kDirect,
       {"SELECT LAST_INSERT_ID()", "INSERT INTO seqt (v) VALUES (5)", "SELECT LAST_INSERT_ID()"},
       "ok 0 | ok | ok 1",
       "plain= s2= uniq= child="},
  });
}

TEST_F(TransactionSurround, TheInitialSqlOutlivesAReset) {
  runCases({
      {"discard all",
       "pginit",
       true,
       kDirect,
       {"DISCARD ALL", "INSERT INTO plain VALUES (1)"},
       "ok | ok",
       "plain= s2=1 uniq= child="},
      {"discard all",
       "pginit",
       false,
       kDirect,
       {"DISCARD ALL", "INSERT INTO plain VALUES (1)", "commit"},
       "ok | ok | ok",
       "plain= s2=1 uniq= child="},
      {"reset all",
       "pginit",
       true,
       kDirect | kPrepared,
       {"RESET ALL", "INSERT INTO plain VALUES (2)"},
       "ok | ok",
       "plain= s2=2 uniq= child="},
      {"reset all",
       "pginit",
       false,
       kDirect,
       {"RESET ALL", "INSERT INTO plain VALUES (2)", "commit"},
       "ok | ok | ok",
       "plain= s2=2 uniq= child="},
      {"reset one",
       "pginit",
       true,
       kDirect,
       {"RESET search_path", "INSERT INTO plain VALUES (3)"},
       "ok | ok",
       "plain= s2=3 uniq= child="},
      {"set to default",
       "pginit",
       true,
       kDirect,
       {"set search_path to default", "INSERT INTO plain VALUES (4)"},
       "ok | ok",
       "plain= s2=4 uniq= child="},
      // Statements after the reset in the same text would run without the set-up: refused whole.
      {"reset before others",
       "pginit",
       true,
       kDirect,
       {"RESET ALL; INSERT INTO plain VALUES (5)"},
       "0A000",
       "plain= s2= uniq= child="},
      // Without an initial SQL a reset is only a reset.
      {"no initial sql",
       "pg",
       true,
       kDirect,
       {"RESET ALL", "INSERT INTO plain VALUES (6)"},
       "ok | ok",
       "plain=6 s2= uniq= child="},
  });
}

TEST_F(TransactionSurround, StatementsRefusedInABlockInEverySpelling) {
  runCases({
      {"alone",
       "pg",
       false,
       kDirect | kPrepared,
       {"REINDEX (CONCURRENTLY) INDEX plain_idx", "REINDEX (VERBOSE, CONCURRENTLY) TABLE plain",
        "INSERT INTO plain VALUES (1)", "commit"},
       "ok | ok | ok | ok",
       "plain=1 s2= uniq= child="},
      // Inside a transaction that holds work: refused before it is sent, the transaction as it was.
      {"after work",
       "pg",
       false,
       kDirect,
       {"INSERT INTO plain VALUES (5)", "REINDEX (CONCURRENTLY) INDEX plain_idx", "INSERT INTO plain VALUES (6)",
        "commit"},
       "ok | 25001 | ok | ok",
       "plain=5,6 s2= uniq= child="},
  });
}

TEST_F(TransactionSurround, CopyWithTheClientAnywhereIsRefusedBeforeItRuns) {
  runCases({
      {"before an insert",
       "pg",
       true,
       kDirect | kPrepared,
       {"COPY (SELECT 1) TO STDOUT; INSERT INTO plain VALUES (55)", "SELECT 1"},
       "HY000 | ok 1",
       "plain= s2= uniq= child="},
      {"after an insert",
       "pg",
       true,
       kDirect,
       {"INSERT INTO plain VALUES (56); copy plain from stdin", "SELECT 2"},
       "HY000 | ok 2",
       "plain= s2= uniq= child="},
      {"in a transaction",
       "pg",
       false,
       kDirect,
       {"INSERT INTO plain VALUES (1)", "COPY plain TO STDOUT", "INSERT INTO plain VALUES (2)", "commit"},
       "ok | HY000 | ok | ok",
       "plain=1,2 s2= uniq= child="},
  });
}

}  // namespace
}  // namespace tarnwell::test
