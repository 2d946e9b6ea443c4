// What a client of the PostgreSQL back end can trust of its transaction in every mode next to the one
// it tried: each case runs through the unixODBC Driver Manager on every road it names (SQLExecDirect,
// SQLPrepare + SQLExecute, bound parameters, parameter arrays, data at execution), with autocommit
// off, on, or on after a BEGIN of the client's, on data sources that send values apart and that write
// them in as literals (ServerPrepare=No), over a UTF8 and a LATIN1 database; what landed is read as
// the superuser after each. The model is MySQL's: a failed statement undoes only itself and the
// transaction goes on, a deadlock ends the transaction, autocommit on commits each statement.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness/CaseLines.h"
#include "harness/PostgresSourceTest.h"

namespace tarnwell::test {
namespace {

// The data sources: values beside the text or written in (ServerPrepare=No), a UTF8 or a LATIN1
// database, and one whose initial SQL takes on a role.
enum Sources : unsigned { kPg = 1, kPgLiteral = 2, kLatin = 4, kLatinLiteral = 8, kRole = 16 };
constexpr unsigned kUtf8 = kPg | kPgLiteral;
constexpr unsigned kEverySource = kPg | kPgLiteral | kLatin | kLatinLiteral;
constexpr struct {
  Sources bit;
  const char* name;
  bool latin;
} kSources[] = {{kPg, "pg", false},
                {kPgLiteral, "pgliteral", false},
                {kLatin, "latin", true},
                {kLatinLiteral, "latinliteral", true},
                {kRole, "pgrole", false}};

// Autocommit on, off, or on with the client's own BEGIN first (and COMMIT for the case's last commit).
enum Commits : unsigned { kOn = 1, kOff = 2, kBegin = 4 };
constexpr struct {
  Commits bit;
  const char* name;
} kCommits[] = {{kOn, "on"}, {kOff, "off"}, {kBegin, "begin"}};

enum Roads : unsigned { kDirect = 1, kPrepared = 2, kBound = 4, kArrays = 8, kDae = 16 };
constexpr unsigned kEveryRoad = kDirect | kPrepared | kBound | kArrays | kDae;
constexpr const char* kRoadNames[] = {"direct", "prepared", "bound", "arrays", "dae"};

constexpr const char* kLedger = "SELECT coalesce(string_agg(k::text, ',' ORDER BY k), '') FROM ledger";

struct Case {
  const char* name;
  unsigned sources;
  unsigned commits;
  unsigned roads;
  std::vector<std::string> steps;  // TransactionSteps.py's steps
  std::string answers;             // each step's answer, joined with " | "
  std::string landed;              // what `check` reads as the superuser afterwards
  const char* check = kLedger;
};

constexpr const char* kReset =
    "TRUNCATE ledger, notes, seqt RESTART IDENTITY; UPDATE acct SET bal = 100; UPDATE counter SET n = 0";

class TransactionFaults : public PostgresSourceTest {
 protected:
  static constexpr const char* kLatinDatabase = "tarnwell_faults_latin";

  static void makeTables(const std::string& database) {
    const PostgresServer& s = server();
    (void)s.superuserPsql(
        "DROP TABLE IF EXISTS ledger, notes, seqt, acct, counter, big;"
        "CREATE TABLE ledger (k int PRIMARY KEY); CREATE TABLE notes (k int, note text);"
        "CREATE TABLE seqt (id serial PRIMARY KEY, v int); CREATE TABLE acct (id int PRIMARY KEY, bal int);"
        "INSERT INTO acct VALUES (1, 100), (2, 100); CREATE TABLE counter (n int); INSERT INTO counter VALUES (0);"
        "CREATE TABLE big AS SELECT g AS id FROM generate_series(1, 100000) g;" +
            ownedByRole({"ledger", "notes", "seqt", "acct", "counter", "big"}),
        database);
  }

  static void SetUpTestSuite() {
    const PostgresServer& s = server();
    (void)s.superuserPsql("DROP DATABASE IF EXISTS " + std::string(kLatinDatabase));
    (void)s.superuserPsql("CREATE DATABASE " + std::string(kLatinDatabase) + " OWNER " + s.user() +
                          " ENCODING 'LATIN1' TEMPLATE template0 LC_COLLATE 'C' LC_CTYPE 'C'");
    makeTables(s.database());
    makeTables(kLatinDatabase);
    (void)s.superuserPsql(
        "DO $$ BEGIN IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = 'faults_role') THEN CREATE ROLE "
        "faults_role; END IF; END $$; GRANT faults_role TO " +
        s.user());
    (void)s.superuserPsql("GRANT ALL ON ledger TO faults_role", s.database());
    // The server looks for a deadlock once, in the session that waits, when its deadlock_timeout has
    // passed. The deadlock case has the client's statement close the cycle and the second connection
    // wait an hour before it looks: the client is the victim whatever the machine's load.
    (void)s.superuserPsql("GRANT SET ON PARAMETER deadlock_timeout TO " + s.user());
    for (const std::string& database : {s.database(), std::string(kLatinDatabase)})
      (void)s.superuserPsql("ALTER DATABASE " + database + " SET deadlock_timeout = '10ms'");
  }

  void SetUp() override {
    const IniSection keys = server().dataSourceKeys("disable");
    for (const auto& source : kSources) {
      IniSection own = keys;
      if (source.latin) {
        for (auto& [key, value] : own)
          if (key == "DATABASE") value = kLatinDatabase;
      }
      if (std::string(source.name).find("literal") != std::string::npos) own.emplace_back("ServerPrepare", "No");
      if (source.bit == kRole) own.emplace_back("InitSql", "SET ROLE faults_role");
      sandbox.addDataSource(source.name, own);
    }
  }

  // Each case in every mode it names; one child per case and database, which reads what landed after
  // each run.
  void runCases(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
      for (const bool latin : {false, true}) {
        std::vector<ExpectedCase> expected;
        std::string input;
        for (const auto& source : kSources) {
          if ((c.sources & source.bit) == 0 || source.latin != latin) continue;
          for (const auto& commit : kCommits) {
            if ((c.commits & commit.bit) == 0) continue;
            for (unsigned road = 0; road < 5; ++road) {
              if ((c.roads & (1U << road)) == 0) continue;
              const std::string name =
                  std::string(c.name) + " / " + source.name + " / autocommit " + commit.name + " / " + kRoadNames[road];
              std::vector<std::string> steps = c.steps;
              std::string answers = c.answers;
              if (commit.bit == kBegin) {
                steps.insert(steps.begin(), "BEGIN");
                if (steps.back() == "commit") steps.back() = "COMMIT";
                answers = "ok | " + answers;
              }
              input += std::string(input.empty() ? "" : ", ") + "{\"name\": " + jsonString(name) +
                       ", \"connection\": " + jsonString(connectionString(source.name)) +
                       ", \"autocommit\": " + (commit.bit == kOff ? "false" : "true") +
                       ", \"road\": " + jsonString(kRoadNames[road]) + ", \"reset\": " + jsonString(kReset) +
                       ", \"landed\": " + jsonString(c.check) + ", \"steps\": [";
              for (std::size_t k = 0; k < steps.size(); ++k) input += (k > 0 ? ", " : "") + jsonString(steps[k]);
              input += "]}";
              expected.push_back({name, {{"answers", answers}, {"landed", c.landed}}});
            }
          }
        }
        if (expected.empty()) continue;
        const PostgresServer& s = server();
        const std::string superuser = "host=" + s.socketDir().string() + " port=" + std::to_string(s.port()) +
                                      " user=" + s.superuser() +
                                      " dbname=" + (latin ? std::string(kLatinDatabase) : s.database());
        SCOPED_TRACE(c.name);
        const ChildResult r = sandbox.run(integrationScript("TransactionSteps.py", {}),
                                          "{\"superuser\": " + jsonString(superuser) + ", \"cases\": [" + input + "]}");
        expectCases(r, expected);
      }
    }
  }
};

// Suites of their own, each with a server of its own, so that they run side by side.
class UnreadTexts : public TransactionFaults {};
class ClientSavepoints : public TransactionFaults {};
class TransactionCharacteristics : public TransactionFaults {};
class Deadlocks : public TransactionFaults {};
class ParameterArrays : public TransactionFaults {};
class StreamsAndResets : public TransactionFaults {};

// A text the server refuses before it runs any of it (it cannot parse it, or cannot hold one of its
// characters) undoes only itself: the driver's savepoint stood before the server read it.
TEST_F(UnreadTexts, ATextTheServerCannotReadUndoesOnlyItself) {
  runCases({
      {"does not parse",
       kEverySource,
       kOff | kBegin,
       kEveryRoad,
       {"INSERT INTO ledger VALUES (#1)", "SELEC 1", "INSERT INTO ledger VALUES (#2)", "commit"},
       "ok | 42601 | ok | ok",
       "1,2"},
      {"MySQL's ON DUPLICATE KEY UPDATE",
       kEverySource,
       kOff | kBegin,
       kDirect | kBound,
       {"INSERT INTO ledger VALUES (#1)", "INSERT INTO ledger VALUES (#1) ON DUPLICATE KEY UPDATE k = 1",
        "INSERT INTO ledger VALUES (#2)", "commit"},
       "ok | 42601 | ok | ok",
       "1,2"},
      {"a statement cut short, its values written in",
       kPgLiteral | kLatinLiteral,
       kOff | kBegin,
       kBound | kArrays | kDae,
       {"INSERT INTO ledger VALUES (#1)", "INSERT INTO ledger VALUES (#2", "INSERT INTO ledger VALUES (#3)", "commit"},
       "ok | 42601 | ok | ok",
       "1,3"},
      {"a character LATIN1 cannot hold",
       kLatin | kLatinLiteral,
       kOff | kBegin,
       kEveryRoad,
       {"INSERT INTO ledger VALUES (#1)", "INSERT INTO notes VALUES (#2, '\xC5\x91')", "INSERT INTO ledger VALUES (#3)",
        "commit"},
       "ok | 22P05 | ok | ok",
       "1,3 notes=",
       "SELECT coalesce(string_agg(k::text, ',' ORDER BY k), '') || ' notes=' || (SELECT coalesce(string_agg(k::text, "
       "','), '') FROM notes) FROM ledger"},
      {"the same character in UTF8",
       kUtf8,
       kOff | kBegin,
       kDirect | kBound,
       {"INSERT INTO ledger VALUES (#1)", "INSERT INTO notes VALUES (#2, '\xC5\x91')", "INSERT INTO ledger VALUES (#3)",
        "commit"},
       "ok | ok | ok | ok",
       "1,3 notes=2",
       "SELECT coalesce(string_agg(k::text, ',' ORDER BY k), '') || ' notes=' || (SELECT coalesce(string_agg(k::text, "
       "','), '') FROM notes) FROM ledger"},
      {"a statement that fails as it runs",
       kEverySource,
       kOff | kBegin,
       kEveryRoad,
       {"INSERT INTO ledger VALUES (#1)", "INSERT INTO ledger VALUES (#1)", "INSERT INTO ledger VALUES (#2)", "commit"},
       "ok | 23505 | ok | ok",
       "1,2"},
  });
}

// The client's own savepoints: one as the transaction's first statement opens the transaction, and
// one that fails (an unknown name) undoes only itself.
TEST_F(ClientSavepoints, TheClientsSavepointsInEveryMode) {
  runCases({
      {"a savepoint first",
       kEverySource,
       kOff | kBegin,
       kDirect | kPrepared | kBound,
       {"SAVEPOINT a", "INSERT INTO ledger VALUES (#1)", "ROLLBACK TO SAVEPOINT a", "INSERT INTO ledger VALUES (#2)",
        "RELEASE SAVEPOINT a", "commit"},
       "ok | ok | ok | ok | ok | ok",
       "2"},
      {"a savepoint first after a commit",
       kUtf8,
       kOff,
       kDirect | kBound,
       {"INSERT INTO ledger VALUES (#1)", "commit", "SAVEPOINT a", "INSERT INTO ledger VALUES (#2)",
        "ROLLBACK TO SAVEPOINT a", "INSERT INTO ledger VALUES (#3)", "commit"},
       "ok | ok | ok | ok | ok | ok | ok",
       "1,3"},
      {"savepoint statements that fail",
       kEverySource,
       kOff | kBegin,
       kDirect | kPrepared | kBound,
       {"INSERT INTO ledger VALUES (#1)", "ROLLBACK TO SAVEPOINT nosuch", "RELEASE SAVEPOINT nosuch",
        "INSERT INTO ledger VALUES (#2)", "commit"},
       "ok | 3B001 | 3B001 | ok | ok",
       "1,2"},
      {"the driver's savepoint named by the client",
       kUtf8,
       kOff | kBegin,
       kDirect | kBound,
       {"INSERT INTO ledger VALUES (#1)", "ROLLBACK TO SAVEPOINT vantrelo_statement",
        "RELEASE SAVEPOINT vantrelo_statement", "INSERT INTO ledger VALUES (#2)", "commit"},
       "ok | ok | ok | ok | ok",
       "1,2"},
      {"a failing savepoint statement as the first",
       kUtf8,
       kOff,
       kDirect | kBound,
       {"RELEASE SAVEPOINT nosuch", "INSERT INTO ledger VALUES (#1)", "commit"},
       "3B001 | ok | ok",
       "1"},
  });
}

constexpr const char* kLevel = "SELECT current_setting('transaction_isolation')";
constexpr const char* kLevelAndMode =
    "SELECT current_setting('transaction_isolation') || ' ' || current_setting('transaction_read_only')";

// SET TRANSACTION runs where the server applies it: at the top of the transaction, before its first
// query; later, the server's refusal is the answer, and the transaction goes on.
TEST_F(TransactionCharacteristics, TakeWhereTheServerAppliesThem) {
  runCases({
      {"isolation level first",
       kEverySource,
       kOff | kBegin,
       kDirect | kPrepared,
       {"SET TRANSACTION ISOLATION LEVEL SERIALIZABLE", "SELECT current_setting('transaction_isolation')",
        "INSERT INTO ledger VALUES (1)", "commit"},
       "ok | ok serializable | ok | ok",
       "1"},
      {"MySQL's session isolation level first",
       kUtf8,
       kOff,
       kDirect,
       {"SET SESSION TRANSACTION ISOLATION LEVEL REPEATABLE READ", "SELECT current_setting('transaction_isolation')",
        "commit"},
       "ok | ok repeatable read | ok",
       ""},
      {"read only first",
       kEverySource,
       kOff | kBegin,
       kDirect | kPrepared,
       {"SET TRANSACTION READ ONLY", "INSERT INTO ledger VALUES (1)", "SELECT current_setting('transaction_read_only')",
        "commit"},
       "ok | 25006 | ok on | ok",
       ""},
      {"read only after a write",
       kUtf8,
       kOff | kBegin,
       kDirect | kPrepared,
       {"INSERT INTO ledger VALUES (1)", "SET TRANSACTION READ ONLY", "INSERT INTO ledger VALUES (2)",
        "SELECT current_setting('transaction_read_only')", "commit"},
       "ok | ok | 25006 | ok on | ok",
       "1"},
      {"isolation level after catalog calls",
       kEverySource,
       kOff,
       kDirect | kPrepared,
       {"tables: ledger", "columns: ledger", "SET TRANSACTION ISOLATION LEVEL SERIALIZABLE",
        "SELECT current_setting('transaction_isolation')", "INSERT INTO ledger VALUES (1)", "commit"},
       "ok 1 | ok 1 | ok | ok serializable | ok | ok",
       "1"},
      {"a catalog call inside the transaction is its query",
       kUtf8,
       kOff | kBegin,
       kDirect,
       {"INSERT INTO ledger VALUES (1)", "tables: ledger", "SET TRANSACTION ISOLATION LEVEL SERIALIZABLE", "rollback"},
       "ok | ok 1 | 25001 | ok",
       ""},
      {"isolation level after a query",
       kUtf8,
       kOff | kBegin,
       kDirect | kPrepared,
       {"INSERT INTO ledger VALUES (1)", "SET TRANSACTION ISOLATION LEVEL SERIALIZABLE",
        "INSERT INTO ledger VALUES (2)", "commit"},
       "ok | 25001 | ok | ok",
       "1,2"},
  });
}

// As MySQL keeps them: SET SESSION TRANSACTION sets every later transaction of the session (not the
// one in progress), whatever becomes of the transaction it ran in; SET TRANSACTION with autocommit on
// sets the next transaction only (the next statement, or the client's block, whose own mode wins);
// SET GLOBAL TRANSACTION, which would set the server's other sessions, is refused.
TEST_F(TransactionCharacteristics, LastAsMySQLSays) {
  runCases({
      {"the session's level, for every later transaction",
       kEverySource,
       kOn | kOff,
       kDirect | kPrepared,
       {"SET SESSION TRANSACTION ISOLATION LEVEL REPEATABLE READ", kLevel, "commit", kLevel, "rollback", kLevel},
       "ok | ok repeatable read | ok | ok repeatable read | ok | ok repeatable read",
       ""},
      {"the session's level outlives a rollback of what followed it",
       kUtf8,
       kOff,
       kDirect | kPrepared,
       {"SET SESSION TRANSACTION ISOLATION LEVEL SERIALIZABLE", "INSERT INTO ledger VALUES (1)", "rollback", kLevel},
       "ok | ok | ok | ok serializable",
       ""},
      {"the session's level inside a transaction, for the later ones",
       kEverySource,
       kOff | kBegin,
       kDirect | kPrepared,
       {"INSERT INTO ledger VALUES (1)", "SET SESSION TRANSACTION ISOLATION LEVEL REPEATABLE READ", kLevel, "rollback",
        kLevel},
       "ok | ok | ok read committed | ok | ok repeatable read",
       ""},
      {"the next transaction's level with autocommit on: the next statement",
       kEverySource,
       kOn,
       kDirect | kPrepared,
       {"SET TRANSACTION ISOLATION LEVEL SERIALIZABLE", kLevel, kLevel,
        "set transaction isolation level repeatable read", "SELEC 1", kLevel},
       "ok | ok serializable | ok read committed | ok | 42601 | ok read committed",
       ""},
      {"the next transaction's level with autocommit on: a statement that asks LAST_INSERT_ID() first",
       kEverySource,
       kOn,
       kDirect | kPrepared,
       {"SET TRANSACTION ISOLATION LEVEL SERIALIZABLE",
        "SELECT current_setting('transaction_isolation') || LAST_INSERT_ID()", kLevel},
       "ok | ok serializable0 | ok read committed",
       ""},
      {"the next statement's access mode",
       kEverySource,
       kOn,
       kDirect | kPrepared | kBound,
       {"SET TRANSACTION READ ONLY", "INSERT INTO ledger VALUES (#1)", "INSERT INTO ledger VALUES (#2)"},
       "ok | 25006 | ok",
       "2"},
      {"the next transaction's level with autocommit on: the client's block",
       kEverySource,
       kOn,
       kDirect | kPrepared,
       {"SET TRANSACTION ISOLATION LEVEL SERIALIZABLE", "START TRANSACTION", kLevel, "INSERT INTO ledger VALUES (1)",
        "COMMIT", kLevel},
       "ok | ok | ok serializable | ok | ok | ok read committed",
       "1"},
      {"the client's block keeps its own access mode",
       kUtf8,
       kOn,
       kDirect | kPrepared,
       {"SET TRANSACTION READ WRITE, ISOLATION LEVEL REPEATABLE READ", "START TRANSACTION READ ONLY", kLevelAndMode,
        "COMMIT", kLevelAndMode},
       "ok | ok | ok repeatable read on | ok | ok read committed off",
       ""},
      {"among other statements of one text: refused, nothing of the text runs",
       kEverySource,
       kOn | kOff | kBegin,
       kDirect | kPrepared,
       {"SET SESSION TRANSACTION ISOLATION LEVEL SERIALIZABLE; INSERT INTO ledger VALUES (1)", kLevel,
        "INSERT INTO ledger VALUES (2); SET TRANSACTION READ ONLY", "commit"},
       "HY000 | ok read committed | HY000 | ok",
       ""},
      {"the server's other sessions are not the driver's to set",
       kEverySource,
       kOn | kOff | kBegin,
       kDirect | kPrepared,
       {"SET GLOBAL TRANSACTION ISOLATION LEVEL SERIALIZABLE", kLevel, "commit"},
       "42000 | ok read committed | ok",
       ""},
  });
}

// A deadlock ends the whole transaction of its victim, as MySQL's do: its locks go at once, the other
// session goes on, and the client hears 40001 ("the transaction was rolled back").
TEST_F(Deadlocks, ADeadlockRollsTheWholeTransactionBack) {
  runCases({
      {"deadlock",
       kEverySource,
       kOff | kBegin,
       kDirect | kBound,
       {"INSERT INTO ledger VALUES (#1)", "UPDATE acct SET bal = bal - #9 WHERE id = 1",
        "other: SET deadlock_timeout = '1h'", "other: UPDATE acct SET bal = bal - 5 WHERE id = 2",
        "other later: UPDATE acct SET bal = bal + 5 WHERE id = 1", "await lock",
        "UPDATE acct SET bal = bal + #9 WHERE id = 2", "other wait", "other commit", "INSERT INTO ledger VALUES (#2)",
        "commit"},
       "ok | ok | ok | ok | ok | ok | 40001 | ok | ok | ok | ok",
       "2 acct=1:105,2:95",
       "SELECT coalesce(string_agg(k::text, ',' ORDER BY k), '') || ' acct=' || (SELECT string_agg(id || ':' || bal, "
       "',' ORDER BY id) FROM acct) FROM ledger"},
  });
}

// Every row of a parameter set runs once, and its status and record say what became of it.
TEST_F(ParameterArrays, RunEveryRowOnceAndSayWhatBecameOfIt) {
  runCases({
      {"rows that return rows, after a streamed query",
       kEverySource,
       kOn | kOff,
       kDirect | kPrepared | kDae,
       {"SELECT 1", "rows 1,2,3: INSERT INTO seqt (v) VALUES (?) RETURNING id", "commit"},
       "ok 1 | ok SSS rows= | ok",
       "3",
       "SELECT count(*) FROM seqt"},
      {"an update that returns rows",
       kEverySource,
       kOn | kOff,
       kDirect | kPrepared,
       {"SELECT 1", "rows 1,2,3: UPDATE counter SET n = n + ? RETURNING n", "commit"},
       "ok 1 | ok SSS rows= | ok",
       "6",
       "SELECT n FROM counter"},
      {"rows that fail among rows that do not",
       kEverySource,
       kOn | kOff | kBegin,
       kDirect | kPrepared | kDae,
       {"other: INSERT INTO ledger VALUES (1)", "other: INSERT INTO ledger VALUES (5)", "other commit",
        "rows 1,2,3,4,5,6: INSERT INTO ledger VALUES (?)", "commit"},
       "ok | ok | ok | ok ESSSES rows=1,5 | ok",
       "1,2,3,4,5,6"},
  });
}

// A streamed query begun with autocommit off, then autocommit switched on: the transaction it began
// is committed then, and what another statement writes afterwards is kept.
TEST_F(StreamsAndResets, SwitchingAutocommitOnCommitsWhatAStreamBegan) {
  runCases({
      {"stream, autocommit on, write",
       kEverySource,
       kOff,
       kDirect | kBound,
       {"open: SELECT id FROM big WHERE id <= 100000", "fetch 3", "autocommit on", "INSERT INTO ledger VALUES (#7)",
        "fetch rest"},
       "ok | ok 1,2,3 | ok | ok | ok 99997 rows",
       "7"},
      {"stream, write, autocommit on",
       kUtf8,
       kOff,
       kDirect | kBound,
       {"open: SELECT id FROM big WHERE id <= 100000", "fetch 3", "INSERT INTO ledger VALUES (#8)", "autocommit on",
        "fetch rest"},
       "ok | ok 1,2,3 | ok | ok | ok 99997 rows",
       "8"},
  });
}

// What a function does where the driver cannot see it (a DEALLOCATE ALL inside it) costs the client
// nothing, and a reset the server did not run is no reset.
TEST_F(StreamsAndResets, WhatTheDriverCannotSeeCostsNothing) {
  runCases({
      {"DEALLOCATE ALL inside a function",
       kEverySource,
       kOff | kBegin,
       kDirect | kPrepared | kBound | kDae,
       {"INSERT INTO ledger VALUES (#1)", "INSERT INTO ledger VALUES (#2)",
        "DO $$ BEGIN INSERT INTO ledger VALUES (9); EXECUTE 'DEALLOCATE ALL'; END $$", "INSERT INTO ledger VALUES (#3)",
        "commit"},
       "ok | ok | ok | ok | ok",
       "1,2,3,9"},
      {"a reset named, not run",
       kUtf8,
       kOff,
       kDirect | kPrepared | kBound,
       {"SELECT 1; DISCARD ALL", "DEALLOCATE ALL; SELEC 1", "INSERT INTO ledger VALUES (#1)",
        "SELECT k FROM ledger WHERE k = #1", "INSERT INTO ledger VALUES (#2)", "commit"},
       "25001 | 42601 | ok | ok 1 | ok | ok",
       "1,2"},
  });
}

// The initial SQL's role comes back after every spelling of a reset to none, and a reset followed by
// other statements is refused before any of it runs.
TEST_F(ClientSavepoints, EverySpellingOfARoleResetSetsTheSessionUpAgain) {
  std::vector<Case> cases;
  for (const char* spelling : {"SET ROLE NONE", "SET ROLE 'none'", "SET ROLE \"none\"", "SET role = none",
                               "SET role TO 'none'", "SET SESSION ROLE NONE", "set Role none", "RESET ROLE"}) {
    cases.push_back({spelling,
                     kRole,
                     kOn | kOff,
                     kDirect | kPrepared,
                     {spelling, "SELECT current_user", std::string(spelling) + "; SELECT current_user", "commit"},
                     "ok | ok faults_role | 0A000 | ok",
                     ""});
  }
  runCases(cases);
}

}  // namespace
}  // namespace tarnwell::test
