// The seams of the repeater over psqlODBC, each a case of a table run on the repeater (binding its
// parameters through, and writing them into the text with ParameterBinding=No) and on psqlODBC alone
// beside it, on the same throwaway server, through the unixODBC Driver Manager: every answer the
// client gets, and what landed, read as the superuser afterwards. psqlODBC's own answer is the
// reference for plain ODBC behaviour; where it differs from the driver's model of a transaction (a
// failed statement undoes only itself, a commit never answers success for work it did not keep, a
// row status says what became of its row), the table says what psqlODBC does beside it.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "harness/PostgresSourceTest.h"
#include "harness/PsqlOdbcSources.h"
#include "harness/RepeaterTrace.h"

namespace tarnwell::test {
namespace {

constexpr const char* kLatinDatabase = "tarnwell_latin_seams";
// The step a source leaves out.
constexpr const char* kSkip = "-";

struct Step {
  std::string action;  // a step of RepeaterSeamsTable.py
  std::string want;    // the repeater's answer
  // psqlODBC's answer beside it, where it differs ("" where it answers alike); the action it runs
  // instead where that differs (kSkip: none).
  std::string psqlodbc = {};
  std::string psqlodbcAction = {};
  // The answer with ParameterBinding=No, where it differs from the binding repeater's.
  std::string substituted = {};
  // The answers of other data sources, where they differ, by name.
  std::map<std::string, std::string> bySource = {};
};

struct Case {
  std::string name;
  bool autocommit;
  std::vector<Step> steps;
  std::string landed;                 // what the superuser reads after the repeater's run
  std::string landedByPsqlodbc = {};  // after psqlODBC's, where it differs
  std::string landedSubstituted = {};
};

// Where the cases run: psqlODBC alone, the repeater binding its parameters, the one writing them
// into the text, and others beside; an empty name leaves that source out.
struct Sources {
  std::string psqlodbc = "pgw";
  std::string binding = "rep_pgw";
  std::string substituted = "rep_subst";
  std::vector<std::string> others = {};
};

class RepeaterSeams : public PostgresSourceTest {
 protected:
  static void SetUpTestSuite() {
    superuser(
        "DROP TABLE IF EXISTS seam_ledger, seam_ids, seam_end;"
        "CREATE TABLE seam_ledger (k int PRIMARY KEY, v text);"
        "CREATE TABLE seam_ids (id serial PRIMARY KEY, v text);"
        // The row (3, 'sleep') holds its statement in the server until its session is ended.
        "CREATE OR REPLACE FUNCTION seam_sleep() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
        "IF NEW.k = 3 AND NEW.v = 'sleep' THEN PERFORM pg_sleep(60); END IF; RETURN NEW; END $$;"
        "CREATE TRIGGER seam_sleep BEFORE INSERT ON seam_ledger FOR EACH ROW EXECUTE FUNCTION seam_sleep();"
        // A row noted 'at commit' holds the commit of its transaction in the server likewise.
        "CREATE OR REPLACE FUNCTION seam_sleep_at_commit() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
        "IF NEW.v = 'at commit' THEN PERFORM pg_sleep(60); END IF; RETURN NULL; END $$;"
        "CREATE CONSTRAINT TRIGGER seam_sleep_at_commit AFTER INSERT ON seam_ledger DEFERRABLE INITIALLY DEFERRED "
        "FOR EACH ROW EXECUTE FUNCTION seam_sleep_at_commit();"
        // The session that inserts key 3 ends there, in the middle of its statement.
        "CREATE TABLE seam_end (k int PRIMARY KEY);"
        "CREATE OR REPLACE FUNCTION seam_end_session() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN"
        " IF NEW.k = 3 THEN PERFORM pg_terminate_backend(pg_backend_pid()); PERFORM pg_sleep(30); END IF;"
        " RETURN NEW; END $$;"
        "CREATE TRIGGER seam_end_session BEFORE INSERT ON seam_end FOR EACH ROW EXECUTE FUNCTION seam_end_session();" +
        ownedByRole({"seam_ledger", "seam_ids", "seam_end"}));
  }

  void SetUp() override {
    const PostgresServer& s = server();
    addPsqlOdbcSources(sandbox, s);
    sandbox.addDataSource("rep_subst", {{"DriverDSN", "pgw"}, {"ParameterBinding", "No"}});
    sandbox.setDriverSettings({{"TraceFile", sandbox.tracePath().string()}});
  }

  // One run of `steps` on `dataSource`; its answers, one line per step ("<step> <answer>").
  ChildResult run(const std::string& dataSource, bool autocommit, const std::vector<std::string>& steps,
                  const std::map<std::string, std::string>& extraEnv = {}) const {
    std::string input = "[";
    for (std::size_t i = 0; i < steps.size(); ++i) input += (i > 0 ? ", " : "") + jsonString(steps[i]);
    input += "]";
    auto env = sandbox.env();
    for (const auto& [name, value] : extraEnv) env[name] = value;
    const std::string script = std::string(TARNWELL_SOURCE_DIR) + "/tests/integration/RepeaterSeamsTable.py";
    return runChild(
        {"/usr/bin/python3", script, dataSource, server().user(), server().password(), autocommit ? "1" : "0"}, env,
        input, 600);
  }

  static std::string jsonString(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
      if (c == '\n') {
        out += "\\n";
        continue;
      }
      if (c == '"' || c == '\\') out += '\\';
      out += c;
    }
    return out + "\"";
  }

  // Runs every case on each of `sources`, each from the tables `reset` leaves; the answers and what
  // landed as the table says. `landedQuery` is what the superuser reads.
  void runCases(
      const std::vector<Case>& cases, const std::string& landedQuery, const Sources& sources = Sources{},
      const std::function<void()>& reset =
          [] { superuser("TRUNCATE seam_ledger; TRUNCATE seam_ids RESTART IDENTITY"); },
      const std::map<std::string, std::string>& extraEnv = {}) {
    std::vector<std::string> all;
    for (const std::string& named : {sources.psqlodbc, sources.binding, sources.substituted})
      if (!named.empty()) all.push_back(named);
    all.insert(all.end(), sources.others.begin(), sources.others.end());
    for (const Case& c : cases) {
      for (const std::string& dataSource : all) {
        const bool psqlodbc = dataSource == sources.psqlodbc;
        const bool substituted = dataSource == sources.substituted;
        SCOPED_TRACE(c.name + " on " + dataSource);
        reset();
        std::vector<std::string> actions;
        std::vector<const Step*> ran;
        for (const Step& s : c.steps) {
          const std::string action = psqlodbc && !s.psqlodbcAction.empty() ? s.psqlodbcAction : s.action;
          if (action == kSkip) continue;
          actions.push_back(action);
          ran.push_back(&s);
        }
        (void)takeTrace(sandbox);
        const ChildResult r = run(dataSource, c.autocommit, actions, extraEnv);
        ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
        std::istringstream lines(r.out);
        std::size_t seen = 0;
        for (std::string line; std::getline(lines, line); ++seen) {
          ASSERT_LT(seen, ran.size()) << r.out;
          const Step& s = *ran[seen];
          std::string want = s.want;
          if (psqlodbc && !s.psqlodbc.empty()) want = s.psqlodbc;
          if (substituted && !s.substituted.empty()) want = s.substituted;
          if (const auto other = s.bySource.find(dataSource); other != s.bySource.end()) want = other->second;
          EXPECT_EQ(line, std::to_string(seen) + " " + want) << "step " << seen << ": " << actions[seen];
        }
        EXPECT_EQ(seen, ran.size()) << r.out << r.err;
        std::string landed = c.landed;
        if (psqlodbc && !c.landedByPsqlodbc.empty()) landed = c.landedByPsqlodbc;
        if (substituted && !c.landedSubstituted.empty()) landed = c.landedSubstituted;
        EXPECT_EQ(landedQuery.empty() ? std::string("-\n") : superuser(landedQuery), landed + "\n");
        if (dataSource == sources.binding || substituted) {
          EXPECT_TRUE(parameterModeIs(takeTrace(sandbox), !substituted));
        }
      }
    }
  }
};

const std::string kLedger = "SELECT coalesce(string_agg(k::text, ',' ORDER BY k), '-') FROM seam_ledger";

// The repeaters beside a data source of the PostgreSQL back end, which answers as the model has it.
// `keys` replace the server's keys of the same name.
void addPostgresBackEnd(OdbcSandbox& sandbox, const std::string& name, const IniSection& keys = {}) {
  IniSection all = PostgresServer::shared().dataSourceKeys();
  for (const auto& [key, value] : keys) {
    const auto same = std::find_if(all.begin(), all.end(), [&key](const auto& k) { return k.first == key; });
    if (same != all.end())
      same->second = value;
    else
      all.emplace_back(key, value);
  }
  sandbox.addDataSource(name, all);
}

std::string insert(int key) { return "exec INSERT INTO seam_ledger VALUES (" + std::to_string(key) + ", 'a')"; }

// A session that has drawn no identity yet, after an earlier failure (committed past, or the
// transaction's first statement): SELECT LAST_INSERT_ID() answers 0 and the transaction goes on;
// with an identity drawn, that one; inside the client's block with autocommit on, likewise.
TEST_F(RepeaterSeams, LastInsertIdLeavesTheTransactionWhole) {
  const std::vector<Case> cases = {
      {"a failure committed past",
       false,
       {{"exec SELECT 1/0", "-1 22012"},
        {"commit", "0"},
        {insert(1), "0"},
        {"exec SELECT LAST_INSERT_ID()", "0 =0", {}, kSkip},
        {insert(2), "0"},
        {"commit", "0"}},
       "1,2"},
      {"the transaction's first statement after a failed one",
       false,
       {{"exec SELECT 1/0", "-1 22012"},
        {"exec SELECT LAST_INSERT_ID()", "0 =0", {}, kSkip},
        {insert(3), "0"},
        {"exec SELECT LAST_INSERT_ID() + 1", "0 =1", {}, kSkip},
        {"commit", "0"}},
       "3"},
      {"an identity drawn",
       false,
       {{"exec SELECT 1/0", "-1 22012"},
        {"exec INSERT INTO seam_ids (v) VALUES ('x')", "0"},
        {"exec SELECT LAST_INSERT_ID()", "0 =1", "0 =1", "exec SELECT lastval()"},
        {insert(4), "0"},
        {"commit", "0"}},
       "4"},
      {"inside the client's block",
       true,
       {{"exec BEGIN", "0"},
        {insert(5), "0"},
        {"exec SELECT LAST_INSERT_ID()", "0 =0", {}, kSkip},
        {insert(6), "0"},
        {"exec COMMIT", "0"}},
       "5,6"},
  };
  runCases(cases, kLedger);

  // On a read-only source, whose transactions the driver holds: the question as the transaction's
  // first statement, after a savepoint, after a failure undone to it, and after the end, beside the
  // PostgreSQL back end's read-only source. The repeater left the held transaction failed (25P02 from
  // then on).
  sandbox.addDataSource("rep_ro", {{"DriverDSN", "pgw"}, {"ReadOnly", "Yes"}});
  sandbox.addDataSource("rep_ro_subst", {{"DriverDSN", "pgw"}, {"ReadOnly", "Yes"}, {"ParameterBinding", "No"}});
  addPostgresBackEnd(sandbox, "pg_ro", {{"ReadOnly", "Yes"}});
  const std::vector<Case> readOnly = {
      {"a read-only source, autocommit off",
       false,
       {{"exec SELECT LAST_INSERT_ID()", "0 =0", {}, kSkip},
        {"exec SELECT 1", "0 =1"},
        {"exec SAVEPOINT s", "0"},
        {"exec SELECT LAST_INSERT_ID()", "0 =0", {}, kSkip},
        {"exec SELECT 1/0", "-1 22012"},
        {"exec ROLLBACK TO SAVEPOINT s", "0"},
        {"exec SELECT LAST_INSERT_ID()", "0 =0", {}, kSkip},
        {"commit", "0"},
        {"exec SELECT LAST_INSERT_ID()", "0 =0", {}, kSkip},
        {"exec SELECT 2", "0 =2"}},
       "-"},
      {"a read-only source, autocommit on",
       true,
       {{"exec SELECT LAST_INSERT_ID()", "0 =0", {}, kSkip}, {"exec SELECT 1", "0 =1"}},
       "-"},
  };
  runCases(readOnly, kLedger, {"pgw", "rep_ro", "rep_ro_subst", {"pg_ro"}});
}

// A parameter array with a failing row as the transaction's first statement, with autocommit off:
// after SQLEndTran, after statements that only failed, after the client's SAVEPOINT (with a failing
// first row, and prepared behind two savepoints); and a single statement after such a SAVEPOINT.
// psqlODBC sets no savepoint of its own in front of a transaction's first statement of work, nor after
// savepoint commands, and rolls the whole transaction back when that statement fails: the array failed
// whole, and the client's savepoint went with the transaction. Every row that works is kept here, the
// failing one undoes only itself, and the client's savepoint stands, as on the PostgreSQL back end.
TEST_F(RepeaterSeams, ArraysOpeningATransactionFailOnlyTheirRows) {
  const std::string text = "INSERT INTO seam_ledger (k, v) VALUES (?, 'r')";
  const std::vector<Case> cases = {
      {"after SQLEndTran's commit",
       false,
       {{insert(10), "0"},
        {"commit", "0"},
        {"array direct 3 2 " + text, "1 S1,E2,S3 p3 23505", "-1 E1-3 p3 23505"},
        {"commit", "0"}},
       "1,3,10",
       "10"},
      {"after SQLEndTran's rollback, prepared",
       false,
       {{insert(10), "0"},
        {"rollback", "0"},
        {"array prep 3 2 " + text, "1 S1,E2,S3 p3 23505", "-1 E1-3 p3 23505"},
        {"commit", "0"}},
       "1,3",
       "-"},
      {"after statements that only failed",
       false,
       {{"exec SELECT 1/0", "-1 22012"},
        {"exec INSERT INTO seam_ledger VALUES (3, 'x'", "-1 42601"},
        {"array direct 3 2 " + text, "1 S1,E2,S3 p3 23505", "-1 E1-3 p3 23505"},
        {"commit", "0"}},
       "1,3",
       "-"},
      {"after the client's SAVEPOINT, the first row failing",
       false,
       {{insert(1), "0"},
        {"commit", "0"},
        {"exec SAVEPOINT a", "0"},
        {"array direct 3 - " + text, "1 E1,S2-3 p3 23505", "-1 E1-3 p3 23505"},
        {"exec ROLLBACK TO SAVEPOINT a", "0", "-1 3B001"},
        {insert(4), "0", "-1 25P02"},
        {"commit", "0"}},
       "1,4",
       "1"},
      {"after two savepoints, prepared",
       false,
       {{insert(1), "0"},
        {"commit", "0"},
        {"exec SAVEPOINT a", "0"},
        {"exec SAVEPOINT b", "0"},
        {"array prep 3 - " + text, "1 E1,S2-3 p3 23505", "-1 E1-3 p3 23505"},
        {"exec RELEASE SAVEPOINT b", "0", "-1 3B001"},
        {"commit", "0"}},
       "1,2,3",
       "1"},
      {"the client's block and savepoint with autocommit on",
       true,
       {{insert(1), "0"},
        {"exec BEGIN", "0"},
        {"exec SAVEPOINT a", "0"},
        {"array direct 3 - " + text, "1 E1,S2-3 p3 23505", "-1 E1-3 p3 23505"},
        {"exec RELEASE SAVEPOINT a", "0"},
        {"exec COMMIT", "0"}},
       "1,2,3",
       "1"},
      {"a single statement after the client's SAVEPOINT",
       false,
       {{insert(1), "0"},
        {"commit", "0"},
        {"exec SAVEPOINT a", "0"},
        {insert(1), "-1 23505"},
        {insert(2), "0"},
        {"exec ROLLBACK TO SAVEPOINT a", "0", "-1 3B001"},
        {insert(3), "0", "-1 25P02"},
        {"commit", "0"}},
       "1,3",
       "1"},
      {"a single statement after the client's SAVEPOINT, the last transaction committed by a text",
       false,
       {{insert(1), "0"},
        {"exec COMMIT", "0"},
        {"exec SAVEPOINT a", "0"},
        {insert(1), "-1 23505"},
        {insert(2), "0"},
        {"exec ROLLBACK TO SAVEPOINT a", "0", "-1 3B001"},
        {insert(3), "0", "-1 25P02"},
        {"commit", "0"}},
       "1,3",
       "1"},
  };
  runCases(cases, kLedger);
}

// A failed statement inside a transaction: what undoes only itself does so on every road; where
// psqlODBC rolls the whole transaction back (a text the server cannot parse, which takes psqlODBC's
// savepoint in the same message with it), the repeater says so with the failure, refuses what
// follows until the client ends the transaction, and answers its commit with 25S03, where psqlODBC
// alone goes on outside the transaction and answers success.
TEST_F(RepeaterSeams, FailedStatementsUndoOnlyThemselvesOrSaySo) {
  const std::string bad = "exec INSERT INTO seam_ledger VALUES (3, 'x'";
  const std::vector<Case> cases = {
      {"a text the server cannot parse",
       false,
       {{insert(1), "0"},
        {insert(2), "0"},
        {bad, "-1 42601 25S03", "-1 42601"},
        {insert(4), "-1 25P02", "0"},
        {"commit", "-1 25S03", "0"},
        {insert(5), "0"},
        {"commit", "0"}},
       "5",
       "4,5"},
      {"the same with the client's savepoint before",
       false,
       {{insert(1), "0"},
        {"exec SAVEPOINT a", "0"},
        {insert(2), "0"},
        {bad, "-1 42601 25S03", "-1 42601"},
        {"exec ROLLBACK TO SAVEPOINT a", "-1 25P02", "-1 3B001"},
        {"exec COMMIT", "-1 25S03", "0"}},
       "-"},
      {"a lost transaction ended by the client's rollback",
       false,
       {{insert(1), "0"},
        {bad, "-1 42601 25S03", "-1 42601"},
        {"exec ROLLBACK", "0"},
        {insert(6), "0"},
        {"commit", "0"}},
       "6"},
      // With ParameterBinding=No a prepared text runs by SQLExecDirect all the same.
      {"the same text prepared: psqlODBC's savepoint stands apart",
       false,
       {{insert(1), "0"},
        {insert(2), "0"},
        {"prep INSERT INTO seam_ledger VALUES (3, 'x'", "-1 42601", {}, {}, "-1 42601 25S03"},
        {insert(4), "0", {}, {}, "-1 25P02"},
        {"commit", "0", {}, {}, "-1 25S03"}},
       "1,2,4",
       {},
       "-"},
      {"a failure while running undoes only itself",
       false,
       {{insert(1), "0"}, {insert(1), "-1 23505"}, {"exec SELECT 1/0", "-1 22012"}, {insert(2), "0"}, {"commit", "0"}},
       "1,2"},
      {"the client's block with autocommit on",
       true,
       {{"exec BEGIN", "0"},
        {insert(1), "0"},
        {bad, "-1 42601 25S03", "-1 42601"},
        {insert(4), "-1 25P02", "0"},
        {"exec COMMIT", "-1 25S03", "1"},
        {insert(5), "0"}},
       "5",
       "4,5"},
      {"a failure while running in the client's block with autocommit on",
       true,
       {{"exec BEGIN", "0"},
        {insert(1), "0"},
        {insert(1), "-1 23505"},
        {"exec SAVEPOINT b", "0"},
        {insert(2), "0"},
        {"exec COMMIT", "0"},
        {insert(3), "0"}},
       "1,2,3"},
      {"autocommit on without a block: each statement its own",
       true,
       {{insert(1), "0"}, {bad, "-1 42601"}, {insert(2), "0"}},
       "1,2"},
      // psqlODBC loses count of the transaction after the client's ROLLBACK text (a prepared statement
      // after it keeps it so) and sets no savepoint in front of the next transaction's first
      // statement: its failure failed the transaction, and the next statement met 25P02. With nothing
      // of the client's in it, the repeater rolls it back and the failure undoes only itself.
      {"the first statement after a lost block's ROLLBACK, autocommit switched off",
       true,
       {{insert(1), "0"},
        {"exec BEGIN", "0"},
        {bad, "-1 42601 25S03", "-1 42601"},
        {"exec ROLLBACK", "1"},
        {"prep INSERT INTO seam_ledger VALUES (4, 'a')", "0"},
        {"autocommit 0", "0"},
        {"exec INSERT INTO seam_ledger VALUES (3, 'a'); INSERT INTO seam_ledger VALUES (1, 'a')", "-1 23505"},
        {insert(2), "0", "-1 25P02"},
        {"commit", "0"}},
       "1,2,4",
       "1,4"},
  };
  runCases(cases, kLedger);
}

// A client's RELEASE or ROLLBACK TO that names no savepoint undoes only itself, and the transaction
// goes on, as on the PostgreSQL back end (the repeater sets a savepoint in front of it, which
// psqlODBC does not): its commit (by SQLEndTran, a COMMIT text, or switching autocommit on) keeps
// the rest, where psqlODBC alone leaves the transaction failed and answers its commit with success
// for nothing. Where the transaction is failed all the same (such a command after another in one
// text), a commit rolls it back and answers 25S03; a rollback to a savepoint that stands mends it.
// With autocommit on, the client's own ROLLBACK and COMMIT reach the server after a failed ROLLBACK TO
// in its block (the repeater's reading of the session does not stand between).
TEST_F(RepeaterSeams, FailedSavepointWorkUndoesOnlyItself) {
  const std::vector<Case> cases = {
      {"RELEASE of no savepoint, then SQLEndTran",
       false,
       {{insert(1), "0"},
        {"exec SAVEPOINT x", "0"},
        {insert(2), "0"},
        {"exec RELEASE SAVEPOINT nope", "-1 3B001"},
        {insert(3), "0", "-1 25P02"},
        {"commit", "0"},
        {insert(4), "0"},
        {"commit", "0"}},
       "1,2,3,4",
       "4"},
      {"ROLLBACK TO the PostgreSQL back end's own name, then a COMMIT text",
       false,
       {{insert(1), "0"}, {"exec ROLLBACK TO SAVEPOINT vantrelo_statement", "-1 3B001"}, {"exec COMMIT", "0"}},
       "1",
       "-"},
      {"then autocommit switched on",
       false,
       {{insert(1), "0"}, {"prep ROLLBACK TO SAVEPOINT nope", "-1 3B001"}, {"autocommit 1", "0"}, {insert(2), "0"}},
       "1,2",
       "2"},
      {"after another statement in one text: the transaction failed, its commit rolled back",
       false,
       {{insert(1), "0"},
        {"exec SAVEPOINT a; RELEASE SAVEPOINT nope", "-1 3B001"},
        {insert(2), "-1 25P02"},
        {"commit", "-1 25S03", "0"},
        {"autocommit 1", "0"},
        {insert(3), "0"}},
       "3"},
      {"then autocommit switched on: 25S03, and autocommit stays off",
       false,
       {{insert(1), "0"},
        {"exec SAVEPOINT a; RELEASE SAVEPOINT nope", "-1 3B001"},
        {"autocommit 1", "-1 25S03", "0"},
        {insert(2), "0"},
        {"rollback", "0"}},
       "-",
       "2"},
      {"a rollback to a savepoint that stands mends it",
       false,
       {{insert(1), "0"},
        {"exec SAVEPOINT a", "0"},
        {insert(2), "0"},
        {"exec SAVEPOINT b; RELEASE SAVEPOINT nope", "-1 3B001"},
        {"exec ROLLBACK TO SAVEPOINT a", "0"},
        {insert(3), "0"},
        {"commit", "0"}},
       "1,3"},
      {"autocommit on: the client's ROLLBACK after a failed ROLLBACK TO",
       true,
       {{"exec BEGIN", "0"},
        {insert(1), "0"},
        {"exec ROLLBACK TO SAVEPOINT nope", "-1 3B001"},
        {"exec ROLLBACK", "0"},
        {insert(2), "0"}},
       "2"},
      {"autocommit on: the client's COMMIT after a failed ROLLBACK TO",
       true,
       {{"exec BEGIN", "0"},
        {insert(1), "0"},
        {"exec ROLLBACK TO SAVEPOINT nope", "-1 3B001"},
        {insert(2), "0", "-1 25P02"},
        {"exec COMMIT", "0"},
        {insert(3), "0"}},
       "1,2,3",
       "3"},
  };
  runCases(cases, kLedger);
}

// A parameter array with its values written in (ParameterBinding=No) on a statement handle that ran a
// catalog call: the repeater asked psqlODBC to describe the handle before its first row ran, and
// psqlODBC spun for ever describing a statement it had not run since the catalog call.
TEST_F(RepeaterSeams, AnArrayAfterACatalogCallOnItsHandleRuns) {
  const std::vector<Case> cases = {
      {"SQLStatistics, then an array on the same handle",
       true,
       {{"@s statistics seam_ledger", "0 rows=1"},
        {"@s array direct 3 INSERT INTO seam_ledger (k, v) VALUES (?, 'r')", "0 S1-3 p3"},
        {"@s statistics seam_ledger", "0 rows=1"},
        {"@s array prep 2 INSERT INTO seam_ledger (k, v) VALUES (? + 10, 'r')", "0 S1-2 p2"}},
       "1,2,3,11,12"},
  };
  runCases(cases, kLedger);
}

// SET TRANSACTION READ ONLY holds where it answers success. psqlODBC runs it behind a savepoint of its
// own once the transaction holds a statement (after a client's BEGIN too), and the server drops the
// setting with that savepoint: the repeater reads the setting back and refuses what did not take,
// where psqlODBC alone answers success for a transaction that stays read-write. A question of the
// repeater's own never begins the client's transaction either: after a failed ROLLBACK TO and a
// rollback, the client's START TRANSACTION READ ONLY begins it.
TEST_F(RepeaterSeams, ReadOnlyTakesOrIsRefused) {
  const std::vector<Case> cases = {
      {"READ ONLY as the transaction's first statement",
       false,
       {{"exec SET TRANSACTION READ ONLY", "0"},
        {insert(1), "-1 25006"},
        {"rollback", "0"},
        {insert(2), "0"},
        {"commit", "0"}},
       "2"},
      {"READ ONLY after a write: refused, and the transaction goes on read-write",
       false,
       {{insert(1), "0"},
        {"exec SET TRANSACTION READ ONLY", "-1 25001", "0"},
        {"exec SELECT current_setting('transaction_read_only')", "0 =off"},
        {insert(2), "0"},
        {"commit", "0"}},
       "1,2"},
      {"READ ONLY after the client's BEGIN",
       true,
       {{"exec BEGIN", "0"},
        {"prep set transaction isolation level read committed, /* and */ read only", "-1 25001", "0"},
        {insert(1), "0"},
        {"exec COMMIT", "0"}},
       "1"},
      {"START TRANSACTION READ ONLY after a failed ROLLBACK TO and a rollback",
       false,
       {{"exec SELECT 1", "0 =1"},
        {"exec ROLLBACK TO SAVEPOINT nope", "-1 3B001"},
        {"rollback", "0"},
        {"exec START TRANSACTION READ ONLY", "1"},
        {insert(1), "-1 25006"},
        {"rollback", "0"},
        {insert(2), "0"},
        {"commit", "0"}},
       "2"},
  };
  runCases(cases, kLedger);
}

// MySQL's transaction characteristics hold as MySQL says, in every commit mode and on both roads:
// SET SESSION TRANSACTION sets every later transaction (not the one in progress), whatever becomes of
// the transaction it ran in; SET TRANSACTION with autocommit on sets the next transaction only, the
// next statement or the client's block; SET GLOBAL TRANSACTION is refused. psqlODBC alone hands
// PostgreSQL its own reading: SESSION sets the transaction in progress only, and with autocommit on
// neither form sets anything (a warning).
TEST_F(RepeaterSeams, TransactionCharacteristicsLastAsMySQLSays) {
  const std::string level = "SELECT current_setting('transaction_isolation')";
  const std::vector<Case> cases = {
      {"the session's level, autocommit off",
       false,
       {{"exec SET SESSION TRANSACTION ISOLATION LEVEL REPEATABLE READ", "0"},
        {"exec " + level, "0 =repeatable read"},
        {"commit", "0"},
        {"prep " + level, "0 =repeatable read", "0 =read committed"},
        {"rollback", "0"},
        {"exec " + level, "0 =repeatable read", "0 =read committed"}},
       "-"},
      {"the session's level, autocommit on",
       true,
       {{"prep SET SESSION TRANSACTION ISOLATION LEVEL SERIALIZABLE", "0", "1"},
        {"exec " + level, "0 =serializable", "0 =read committed"},
        {"prep " + level, "0 =serializable", "0 =read committed"}},
       "-"},
      {"the session's level inside the client's block, for the later transactions",
       true,
       {{"exec BEGIN", "0"},
        {insert(1), "0"},
        {"exec SET SESSION TRANSACTION ISOLATION LEVEL REPEATABLE READ", "0", "-1 25001"},
        {"exec " + level, "0 =read committed"},
        {"exec ROLLBACK", "0"},
        {"exec " + level, "0 =repeatable read", "0 =read committed"}},
       "-"},
      {"the next transaction's level with autocommit on: the next statement",
       true,
       {{"exec SET TRANSACTION ISOLATION LEVEL SERIALIZABLE", "0", "1"},
        {"prep " + level, "0 =serializable", "0 =read committed"},
        {"exec " + level, "0 =read committed"}},
       "-"},
      {"the next transaction's level with autocommit on: the client's block",
       true,
       {{"prep SET TRANSACTION ISOLATION LEVEL SERIALIZABLE", "0", "1"},
        {"exec START TRANSACTION", "0"},
        {"exec " + level, "0 =serializable", "0 =read committed"},
        {insert(1), "0"},
        {"exec COMMIT", "0"},
        {"exec " + level, "0 =read committed"}},
       "1"},
      // PostgreSQL takes a transaction's level again before its first query, and only outside a
      // savepoint: psqlODBC alone runs the second behind its own (25001).
      {"the next transaction's level with autocommit off, set twice before its first statement",
       false,
       {{"exec SET TRANSACTION ISOLATION LEVEL SERIALIZABLE", "0"},
        {"exec SET TRANSACTION ISOLATION LEVEL REPEATABLE READ", "0", "-1 25001"},
        {"exec SET TRANSACTION READ ONLY", "0"},
        // psqlODBC's savepoint took READ ONLY with it too.
        {"exec " + level + " || ' ' || current_setting('transaction_read_only')", "0 =repeatable read on",
         "0 =serializable off"},
        {"commit", "0"},
        {"exec " + level, "0 =read committed"},
        {"commit", "0"}},
       "-"},
      {"SET GLOBAL TRANSACTION is refused",
       false,
       {{"exec SET GLOBAL TRANSACTION ISOLATION LEVEL SERIALIZABLE", "-1 42000", "-1 42601"},
        {"exec " + level, "0 =read committed"},
        {"commit", "0"}},
       "-"},
  };
  runCases(cases, kLedger);
}

// A deadlock or serialization failure rolls the whole transaction back at once, as MySQL's does,
// and is reported as 40001 with the server's message; the statements after it run in a new
// transaction. psqlODBC alone undoes only the statement and goes on.
TEST_F(RepeaterSeams, DeadlockRollsTheWholeTransactionBack) {
  const std::vector<Case> cases = {
      {"a deadlock",
       false,
       {{insert(1), "0"},
        {"exec DO $$BEGIN RAISE EXCEPTION 'deadlock' USING ERRCODE = '40P01'; END$$", "-1 40001", "-1 40P01"},
        {insert(2), "0"},
        {"commit", "0"}},
       "2",
       "1,2"},
      {"a serialization failure in the client's block",
       true,
       {{"exec BEGIN", "0"},
        {insert(1), "0"},
        {"exec DO $$BEGIN RAISE EXCEPTION 'conflict' USING ERRCODE = '40001'; END$$", "-1 40001"},
        {insert(2), "0"},
        // The block is gone: the server warns that there is no transaction to roll back.
        {"exec ROLLBACK", "1", "0"}},
       "2",
       "-"},
  };
  runCases(cases, kLedger);
}

// The client's own block with autocommit on holds on every road: prepared, as isql prepares every
// text, the block opened by BEGIN is the client's to commit or roll back, where psqlODBC alone takes a
// BEGIN it ran prepared for a transaction of its own and commits it after the next statement.
TEST_F(RepeaterSeams, TheClientsBlockHoldsOnEveryRoad) {
  const std::vector<Case> cases = {
      {"prepared, rolled back",
       true,
       {{"prep BEGIN", "0"},
        {"prep INSERT INTO seam_ledger VALUES (1, 'a')", "0"},
        {"prep INSERT INTO seam_ledger VALUES (2, 'a')", "0"},
        {"prep ROLLBACK", "0", "1"},
        {"prep INSERT INTO seam_ledger VALUES (3, 'a')", "0"}},
       "3",
       "1,2,3"},
      {"prepared, committed",
       true,
       {{"prep BEGIN", "0"}, {"prep INSERT INTO seam_ledger VALUES (1, 'a')", "0"}, {"prep COMMIT", "0", "1"}},
       "1"},
      {"by SQLExecDirect, rolled back",
       true,
       {{"exec BEGIN", "0"},
        {insert(1), "0"},
        {"prep INSERT INTO seam_ledger VALUES (2, 'a')", "0"},
        {"exec ROLLBACK", "0"}},
       "-"},
  };
  runCases(cases, kLedger);
}

// A parameter array of 1,000 rows inside a transaction whose row 500 fails (its key is row 1's),
// or rows 250 and 750 (a record each, naming its row), or whose first row fails (its key was inserted before, in the
// same transaction): every other row is kept and said to be, where psqlODBC alone reports rows of earlier batches as
// kept that its rollback took back, and keeps none of the good rows after a bad first one. With autocommit on too.
TEST_F(RepeaterSeams, EveryRowStatusSaysWhatTheCommitKeeps) {
  const std::string text = "INSERT INTO seam_ledger (k, v) VALUES (?, 'r')";
  const std::vector<Case> cases = {
      {"row 500 fails, by SQLExecDirect",
       false,
       {{"array direct 1000 500 " + text, "1 S1-499,E500,S501-1000 p1000 23505",
         "-1 S1-400,E401-500,U501-1000 p500 23505"},
        {"commit", "0"}},
       "999",
       "100"},
      {"row 500 fails, prepared",
       false,
       {{"array prep 1000 500 " + text, "1 S1-499,E500,S501-1000 p1000 23505",
         "-1 S1-400,E401-500,U501-1000 p500 23505"},
        {"commit", "0"}},
       "999",
       "100"},
      {"rows 250 and 750 fail: a record each",
       false,
       {{"array direct 1000 250,750 " + text, "1 S1-249,E250,S251-749,E750,S751-1000 p1000 23505 23505",
         "-1 S1-200,E201-300,U301-1000 p300 23505"},
        {"commit", "0"}},
       "998",
       "100"},
      {"rows 750 and 250 fail: their records come by row",
       false,
       {{"exec SELECT 1", "0 =1"},
        {"array-rows prep 1000 750,250 " + text, "1 S1-249,E250,S251-749,E750,S751-1000 p1000 23505 23505 rows=250,750",
         "-1 S1-200,E201-300,U301-1000 p300 23505 rows=-2"},
        {"commit", "0"}},
       "998",
       "0"},
      {"the first row fails",
       false,
       {{"exec INSERT INTO seam_ledger VALUES (1, 'before')", "0"},
        {"array direct 1000 - " + text, "1 E1,S2-1000 p1000 23505", "-1 E1-100,U101-1000 p100 23505"},
        {"commit", "0"}},
       "1000",
       "1"},
      // psqlODBC commits each batch on its own and answers SQL_ERROR though its first batches were
      // kept, the failing batch undone and the rest not run; the repeater runs the array in a
      // transaction of its own, and answers as ODBC says for an array some of whose rows ran.
      {"autocommit on",
       true,
       {{"array direct 1000 500 " + text, "1 S1-499,E500,S501-1000 p1000 23505",
         "-1 S1-400,E401-500,U501-1000 p500 23505"}},
       "999",
       "400"},
  };
  runCases(cases, "SELECT count(*) FROM seam_ledger");
}

// What SQLRowCount answers after a parameter array, and which row each record names
// (SQL_DIAG_ROW_NUMBER), in both commit modes, beside the PostgreSQL back end: the rows the whole
// array changed (psqlODBC counts its last row's), and every failed row's record naming its row, also
// past psqlODBC's first batch of 100 rows. psqlODBC answers an array with a failing row as failed,
// with one record of an unknown row (-2) for its batch. Before, the repeater answered 1 for a whole
// array, and after an array with failed rows SQLRowCount answered success without writing a count.
TEST_F(RepeaterSeams, ArraysCountTheirRowsAndNameEachRecordsRow) {
  addPostgresBackEnd(sandbox, "pgsrc");
  const std::string into = "INSERT INTO seam_ledger (k, v) VALUES ";
  std::vector<Case> cases;
  for (const bool autocommit : {true, false})
    cases.push_back(
        {autocommit ? "autocommit on" : "autocommit off",
         autocommit,
         {{"counted direct 4 - " + into + "(?, 'r')", "0 S1-4 p4 n4", "0 S1-4 p4 n1"},
          {"counted prep 4 3 " + into + "(? + 10, 'r')", "1 S1-2,E3,S4 p4 n3 23505@3", "-1 E1-4 p4 n-1 rc-1 23505@-2"},
          {"counted direct 4 2,4 " + into + "(? + 20, 'r')", "1 S1,E2,S3,E4 p4 n2 23505@2 23505@4",
           "-1 E1-4 p4 n-1 rc-1 23505@-2"},
          {"counted direct 250 120 " + into + "(? + 100, 'r')", "1 S1-119,E120,S121-250 p250 n249 23505@120",
           "-1 S1-100,E101-200,U201-250 p200 n-1 rc-1 23505@-2"},
          {"counted direct 3 - UPDATE seam_ledger SET v = 'u' WHERE k >= ? + 300", "0 S1-3 p3 n147", "0 S1-3 p3 n0"},
          {"counted prep 2 - DELETE FROM seam_ledger WHERE k = ? + 10", "0 S1-2 p2 n2", "0 S1-2 p2 n0"},
          {"commit", "0"}},
         "256",
         autocommit ? "104" : "4"});
  runCases(cases, "SELECT count(*) FROM seam_ledger", {"pgw", "rep_pgw", "rep_subst", {"pgsrc"}});
}

// A statement PostgreSQL refuses inside a transaction block (VACUUM, CREATE INDEX CONCURRENTLY, ...),
// in a transaction that holds work, on every road, beside the PostgreSQL back end: refused with 25001
// before it is sent, and the transaction goes on, where psqlODBC sends it and the server's refusal
// leaves the transaction failed (25P02 after it, the commit rolling it back). As the transaction's
// first statement, or with autocommit on outside a block, it runs.
TEST_F(RepeaterSeams, StatementsRefusedInABlockAreNotSentThere) {
  addPostgresBackEnd(sandbox, "pgsrc");
  const std::vector<Case> cases = {
      {"autocommit off",
       false,
       {{insert(1), "0"},
        {"exec VACUUM seam_ledger", "-1 25001"},
        {"prep /* nightly */ vacuum (analyze) seam_ledger", "-1 25001", "-1 25P02"},
        {"exec CREATE INDEX CONCURRENTLY seam_ledger_v ON seam_ledger (v)", "-1 25001", "-1 25P02"},
        {"exec SELECT 1", "0 =1", "-1 25P02"},
        {"commit", "0"},
        {"exec VACUUM seam_ledger", "0"},
        // psqlODBC ran it outside any transaction: the next may run too.
        {"exec VACUUM seam_ledger", "0"},
        {insert(2), "0"},
        {"commit", "0"}},
       "1,2",
       "2"},
      {"the client's block with autocommit on",
       true,
       {{"exec BEGIN", "0"},
        {insert(1), "0"},
        {"prep VACUUM seam_ledger", "-1 25001"},
        {"exec SELECT 1", "0 =1", "-1 25P02"},
        {"exec COMMIT", "0"},
        {"exec VACUUM seam_ledger", "0"}},
       "1",
       "-"},
  };
  runCases(cases, kLedger, {"pgw", "rep_pgw", "rep_subst", {"pgsrc"}});
}

// Every row of an array over a statement that returns rows runs, with its values bound and written
// into the text alike, and gives a result of its own, in row order (the repeater that writes the
// values into the text keeps each row's result on a statement of the driver's own).
TEST_F(RepeaterSeams, EveryRowOfAnArrayThatReturnsRowsRuns) {
  const std::vector<Case> cases = {
      {"INSERT ... RETURNING",
       true,
       {{"rows direct 1,2,3 INSERT INTO seam_ledger (k, v) VALUES (?, 'r') RETURNING k * 10", "0 S1-3 p3 10,20,30"}},
       "1,2,3"},
      {"a query, prepared", false, {{"rows prep 5,6,7 SELECT ? * 10", "0 S1-3 p3 50,60,70"}, {"commit", "0"}}, "-"},
      // psqlODBC joins an array's row statements in one message: a line comment ending the text
      // would take every row after the first with it, each status saying success.
      {"a text ending in a line comment",
       true,
       {{"rows direct 1,2,3 INSERT INTO seam_ledger (k, v) VALUES (?, 'r') -- the rows", "0 S1-3 p3 "},
        {"rows prep 4,5 INSERT INTO seam_ledger (k, v) VALUES (?, 'r') RETURNING k -- k", "0 S1-2 p2 4,5",
         "0 S1-2 p2 4"}},
       "1,2,3,4,5",
       "1,4"},
  };
  runCases(cases, kLedger);
}

// A parameter array whose text column comes at execution, in two pieces a row, each found by its
// token: psqlODBC alone names the first row's buffer as every row's token ("t<row>"), so the client
// sends the first row's value for every row, and all of them answer success. The binding repeater
// refuses such an array before anything runs, and the transaction goes on; the one writing values
// into the text runs every row with its own. Bound arrays of the same rows run through, a failing
// row undoing only itself, also where each row returns rows.
TEST_F(RepeaterSeams, ArraysOfValuesSentAtExecutionStoreEveryRowsOwn) {
  const std::string text = "insert into seam_ledger values (?, ?) RETURNING k|";
  const std::string good = "21:café;19:naïve über;9:€uro";
  const std::string bad = "21:café;21:naïve über;9:€uro";
  const std::string allGood = "9:€uro,19:naïve über,21:café";
  const std::vector<Case> cases = {
      {"data at execution, prepared, autocommit on",
       true,
       {{"texts dae prep " + text + good, "-1 U1-3 p0 HYC00", "0 S1-3 p3 t2 t3", {}, "0 S1-3 p3"}},
       "-",
       "9:café,19:café,21:café",
       allGood},
      {"data at execution, by SQLExecDirect, in a transaction that goes on",
       false,
       {{"exec INSERT INTO seam_ledger VALUES (1, 'before')", "0"},
        {"texts dae direct " + text + good, "-1 U1-3 p0 HYC00", "0 S1-3 p3 t2 t3", {}, "0 S1-3 p3"},
        {"exec INSERT INTO seam_ledger VALUES (2, 'after')", "0"},
        {"commit", "0"}},
       "1:before,2:after",
       "1:before,2:after,9:café,19:café,21:café",
       "1:before,2:after," + allGood},
      {"data at execution with a failing row, autocommit off",
       false,
       {{"texts dae prep " + text + bad, "-1 U1-3 p0 HYC00", "-1 E1-3 p3 23505 t2 t3", {}, "1 S1,E2,S3 p3 23505"},
        {"commit", "0"}},
       "-",
       {},
       "9:€uro,21:café"},
      {"data at execution with a failing row, autocommit on",
       true,
       {{"texts dae prep " + text + bad, "-1 U1-3 p0 HYC00", "-1 E1-3 p3 23505 t2 t3", {}, "1 S1,E2,S3 p3 23505"}},
       "-",
       {},
       "9:€uro,21:café"},
      {"bound, autocommit on", true, {{"texts bound prep " + text + good, "0 S1-3 p3"}}, allGood},
      {"bound with a failing row, autocommit off",
       false,
       {{"texts bound prep " + text + bad, "1 S1,E2,S3 p3 23505", "-1 E1-3 p3 23505"}, {"commit", "0"}},
       "9:€uro,21:café",
       "-"},
  };
  runCases(cases, "SELECT coalesce(string_agg(k || ':' || v, ',' ORDER BY k), '-') FROM seam_ledger");
}

// Questions a client asks of one statement, beside psqlODBC alone and the PostgreSQL back end: ODBC's
// {fn DAYOFWEEK(...)} on both roads, which the MySQL dialect's DAYOFWEEK() took for its own and made
// into no call psqlODBC could read, so that the repeater refused the text; SET NAMES, which MySQL
// clients send first and the driver answers itself, described as the statement of no columns it is
// (SQLNumResultCols asked psqlODBC about a statement it never ran, and the count of the handle's last
// query stood), as SET SQL_MODE is; and ODBC 2's SQLColAttributes with the column count, name and
// nullability, which psqlODBC's SQLColAttribute knows only by their ODBC 3 names.
TEST_F(RepeaterSeams, OneStatementsQuestionsAreAnswered) {
  sandbox.addDataSource("pg_back", server().dataSourceKeys());
  const std::string pg = "pg_back";
  const std::string columns = "SELECT 12::int4 AS k, 'ab'::varchar(7) AS v";
  const std::string none = "0 cols 0:0 count 0:-1 fetch 100";
  const std::vector<Case> cases = {
      {"ODBC's DAYOFWEEK",
       true,
       {{"exec SELECT {fn DAYOFWEEK({d '2020-01-01'})}", "0 =4"},
        {"prep SELECT {fn dayofweek( {d '2020-01-05'} )}", "0 =1"},
        // MySQL's DAYOFWEEK() inside another escape, and alone, is MySQL's (PostgreSQL has none).
        {"prep SELECT {fn ABS(DAYOFWEEK(DATE '2020-01-04'))}", "0 =7", "-1 42883"},
        {"exec SELECT DAYOFWEEK(DATE '2020-01-02')", "0 =5", "-1 42883"}},
       "-"},
      // psqlODBC alone sends them to PostgreSQL, which knows SET NAMES with its value quoted.
      {"SET NAMES and its neighbours",
       true,
       {{"shape fresh exec SET NAMES utf8", none, "-1 42601"},
        {"shape fresh prep SET NAMES 'utf8'", none, "0 cols 0:0 count 0:-7 fetch 100"},
        {"shape reused exec SET NAMES utf8", none, "-1 42601"},
        {"shape reused prep SET NAMES 'utf8'", none, "0 cols 0:0 count 0:-7 fetch 100"},
        {"shape reused exec set character set utf8", none, "-1 42601"},
        {"shape fresh exec SET SQL_MODE='ANSI_QUOTES'", none, "-1 42704"},
        {"shape reused exec SET SQL_MODE='ANSI_QUOTES'", none, "-1 42704"}},
       "-"},
      // psqlODBC's SQLColAttribute, ODBC 3's function, refuses ODBC 2's names; its SQLColAttributes
      // takes them.
      {"ODBC 2 column attributes",
       true,
       {{"colattrs 2 0,1,7,2 " + columns, "0=0:2 1=0:k 7=0:1 2=0:4"},
        {"colattrs 3 0,1,7,2 " + columns, "0=0:2 1=0:k 7=0:1 2=0:4", "0=-1 HY092 1=-1 HY092 7=-1 HY092 2=0:4"}},
       "-"},
      // The count is the result's: psqlODBC refuses it for a table's column it has described
      // (DBD::ODBC asks it so).
      {"the column count after SQLDescribeCol",
       true,
       {{"colattrs 3d 1001,0 SELECT k, v FROM seam_ledger", "1001=0:2 0=0:2", "1001=-1 HY092 0=-1 HY092"},
        {"colattrs 2d 0,1001 SELECT k, v FROM seam_ledger", "0=0:2 1001=0:2", "0=-1 HY092 1001=-1 HY092"}},
       "-"},
      // Every scalar function SQLGetInfo names runs as its escape ({fn SOUNDEX()} and {fn DATABASE()},
      // which psqlODBC writes as calls PostgreSQL does not have, are not named over PostgreSQL).
      {"the scalar functions SQLGetInfo names", true, {{"functions", "68 ", "63 ", {}, {}, {{pg, "70 "}}}}, "-"},
  };
  runCases(cases, kLedger, Sources{.others = {pg}});
}

// The server ends the session (pg_terminate_backend from another connection): the statement that
// meets the end answers 08S01 "Lost connection to MySQL: " and the server's reason (psqlODBC alone
// gives the server's 57P01), and every later call on the repeater answers the same, a statement's
// allocation, a commit and a rollback too (allocation answered HY000, "Can't create a statement
// before connection is made", where a connection pool looks for 08S01 to drop a dead connection).
// psqlODBC alone allocates the statement and answers 08S01 when it runs; the PostgreSQL back end
// connects again outside a transaction, and inside one answers 08S01 from the next statement to the
// end of the transaction.
TEST_F(RepeaterSeams, ALostSessionAnswersCommunicationLinkFailure) {
  sandbox.addDataSource("pg_back", server().dataSourceKeys());
  const std::string pg = "pg_back";
  const std::vector<Case> cases = {
      {"autocommit on",
       true,
       {{insert(1), "0"},
        {"@kept exec SELECT 5", "0 =5"},
        {"lose", "0"},
        {"says MySQL exec SELECT 1", "-1 08S01 +MySQL", "-1 57P01 -MySQL", {}, {}, {{pg, "0 =1 -MySQL"}}},
        // A text the repeater would only have written its values into is refused at SQLPrepare too.
        {"says MySQL @kept prep SELECT 6", "-1 08S01 +MySQL", "-1 08S01 -MySQL", {}, {}, {{pg, "0 =6 -MySQL"}}},
        {"says MySQL alloc SELECT 2", "-1 08S01 +MySQL", "0, -1 08S01 -MySQL", {}, {}, {{pg, "0, 0 =2 -MySQL"}}},
        {"exec SELECT 3", "alloc -1 08S01", "-1 08S01", {}, {}, {{pg, "0 =3"}}},
        {"says MySQL commit", "-1 08S01 +MySQL", "0 -MySQL", {}, {}, {{pg, "0 -MySQL"}}}},
       "1"},
      // LAST_INSERT_ID() that meets the end inside the client's transaction answered HY001 first:
      // the front could make no statement to go back to its savepoint on.
      {"autocommit off",
       false,
       {{insert(1), "0"},
        {"lose", "0"},
        {"says MySQL exec SELECT LAST_INSERT_ID()",
         "-1 08S01 +MySQL",
         "-1 57P01 -MySQL",
         "says MySQL exec SELECT lastval()",
         {},
         {{pg, "-1 08S01 -MySQL"}}},
        {"exec SELECT 1", "alloc -1 08S01", "-1 08S01", {}, {}, {{pg, "-1 08S01"}}},
        {"alloc SELECT 2", "-1 08S01", "0, -1 08S01", {}, {}, {{pg, "0, -1 08S01"}}},
        {"commit", "-1 08S01", "0"}},
       "-"},
  };
  runCases(cases, kLedger, Sources{.others = {pg}});
}

// The server ends the session while the client's work is under way or its transaction open, on the
// PostgreSQL back end (ServerPrepare Yes and No) beside psqlODBC alone: a row of a parameter array is
// SUCCESS only once the server committed it (the rows of a set sent together commit as one, at its
// end), and inside a transaction not at all; a transaction the link took is ended by the client's
// COMMIT (08S01, nothing committed) or ROLLBACK (success) as by SQLEndTran, texts or calls alike, and
// the next statement opens a new session, a BEGIN too.
TEST_F(RepeaterSeams, WorkTheLinkTookIsNeverAnsweredKept) {
  addPostgresBackEnd(sandbox, "pg_back");
  addPostgresBackEnd(sandbox, "pg_literal", {{"ServerPrepare", "No"}});
  // psqlODBC opens no session again: after the loss it answers 08S01 to everything, and its commit of
  // the transaction the link took answers success.
  const std::string lost = "-1 08S01";
  const std::string notCommitted = "-1 E1-4 p4 n-1 rc-1 08S01@-1";
  const std::string psqlodbcEnded = "-1 E1-4 p4 n-1 rc-1 57P01@-2";
  std::vector<Case> cases;
  for (const std::string road : {"exec", "prep"}) {
    const std::string array = "sleeping counted " + road + " 4 - insert into seam_ledger values (?, 'sleep')";
    cases.push_back({"an array by " + road + ", autocommit on",
                     true,
                     {{array, notCommitted, psqlodbcEnded}, {"exec SELECT 1", "0 =1", lost}},
                     "-"});
    cases.push_back({"an array by " + road + " in the client's block",
                     true,
                     {{"exec BEGIN", "0"},
                      {insert(7), "0"},
                      {array, notCommitted, psqlodbcEnded},
                      {"exec COMMIT", lost},
                      {"exec BEGIN", "0", lost},
                      {insert(8), "0", lost},
                      {"exec COMMIT", "0", lost}},
                     "8",
                     "-"});
    // The transaction the array began held nothing else: nothing is left to end.
    cases.push_back({"an array by " + road + " that begins the transaction",
                     false,
                     {{array, notCommitted, psqlodbcEnded}, {insert(8), "0", lost}, {"commit", "0"}},
                     "8",
                     "-"});
    cases.push_back({"an array by " + road + ", autocommit off",
                     false,
                     {{insert(7), "0"},
                      {array, notCommitted, psqlodbcEnded},
                      {"commit", lost, "0"},
                      {insert(8), "0", lost},
                      {"commit", "0"}},
                     "8",
                     "-"});
  }
  // A commit the link took (the session ended while the commit ran): whether it committed is not
  // known, and the transaction is over; the next statement opens a new session.
  const std::string atCommit = "exec INSERT INTO seam_ledger VALUES (5, 'at commit')";
  cases.push_back({"SQLEndTran's commit under way",
                   false,
                   {{atCommit, "0"}, {"sleeping commit", lost, "-1 57P01"}, {"exec SELECT 1", "0 =1", lost}},
                   "-"});
  cases.push_back({"the client's COMMIT under way",
                   true,
                   {{"exec BEGIN", "0"},
                    {atCommit, "0"},
                    {"sleeping exec COMMIT", lost, "-1 57P01"},
                    {"exec SELECT 1", "0 =1", lost}},
                   "-"});
  cases.push_back({"a retry loop's ROLLBACK after the link took the block",
                   true,
                   {{"exec BEGIN", "0"},
                    {insert(1), "0"},
                    {"lose", "0"},
                    {insert(2), lost, "-1 57P01"},
                    {"exec ROLLBACK", "0", lost},
                    {"exec BEGIN", "0", lost},
                    {insert(3), "0", lost},
                    {"exec COMMIT", "0", lost}},
                   "3",
                   "-"});
  cases.push_back({"the texts with autocommit off",
                   false,
                   {{insert(1), "0"},
                    {"lose", "0"},
                    {insert(2), lost, "-1 57P01"},
                    {"exec COMMIT", lost},
                    {"exec ROLLBACK", "1", lost},
                    {insert(3), "0", lost},
                    {"exec COMMIT", "0", lost}},
                   "3",
                   "-"});
  runCases(cases, kLedger, Sources{.binding = "", .substituted = "", .others = {"pg_back", "pg_literal"}});
}

// What a session the PostgreSQL back end opens again by itself carries (after the server ended the
// idle one): the transaction characteristics the client set for the session and those a SET
// TRANSACTION left for the next transaction, which the front keeps; not the identity the session
// drew last, which SELECT LAST_INSERT_ID() answers 0 for, as MySQL does after a reconnect. psqlODBC
// opens no session again.
TEST_F(RepeaterSeams, AReopenedSessionKeepsWhatTheClientSet) {
  addPostgresBackEnd(sandbox, "pg_back");
  const std::string level = "exec SELECT current_setting('transaction_isolation')";
  const std::string readOnly = "exec SELECT current_setting('transaction_read_only')";
  const std::vector<Case> cases = {
      {"autocommit on",
       true,
       {{"exec SET SESSION TRANSACTION ISOLATION LEVEL SERIALIZABLE", "0"},
        {"lose", "0"},
        {level, "0 =serializable"},
        {"exec SET TRANSACTION READ ONLY", "0"},
        {"lose quietly", "0"},
        {readOnly, "0 =on"},
        {readOnly, "0 =off"},
        {level, "0 =serializable"},
        {"exec INSERT INTO seam_ids (v) VALUES ('x')", "0"},
        {"exec SELECT LAST_INSERT_ID()", "0 =1"},
        {"lose", "0"},
        {"exec SELECT LAST_INSERT_ID()", "0 =0"}},
       "-"},
      // (Ended with autocommit on: the session's end would otherwise take a transaction with it.)
      {"autocommit off",
       false,
       {{"exec SET SESSION TRANSACTION ISOLATION LEVEL REPEATABLE READ", "0"},
        {"autocommit 1", "0"},
        {"lose", "0"},
        {"autocommit 0", "0"},
        {level, "0 =repeatable read"},
        {"commit", "0"}},
       "-"},
  };
  runCases(cases, kLedger, Sources{.psqlodbc = "", .binding = "", .substituted = "", .others = {"pg_back"}});
}

// The session ends in the middle of a parameter array, at its third row. psqlODBC runs the rows in
// one batch and keeps none; the repeater binding the rows through likewise (with autocommit on they
// run in a transaction of its own). With the values written into the text each row runs on its own:
// with autocommit on the two rows before the end are kept, the third fails, the fourth is not sent;
// inside a transaction nothing is kept, and no row says it was. The repeater asked psqlODBC nothing
// more once it had reported the link dead (it described a freed statement of psqlODBC's, and the
// client died in psqlODBC's SQLNumResultCols), and every later call answers 08S01.
TEST_F(RepeaterSeams, AnArrayWhoseSessionEndsMidwayKeepsWhatItSays) {
  const std::string kEnded = "SELECT coalesce(string_agg(k::text, ',' ORDER BY k), '-') FROM seam_end";
  const auto reset = [] { superuser("TRUNCATE seam_end"); };
  std::vector<Case> cases;
  for (const char* road : {"exec", "prep"}) {
    const std::string array = std::string("array ") + road + " 4 - INSERT INTO seam_end VALUES (?)";
    cases.push_back({std::string("autocommit on, ") + road,
                     true,
                     {{"says MySQL " + array,
                       "-1 E1-4 p4 08S01 08S01 +MySQL",
                       "-1 E1-4 p4 57P01 -MySQL",
                       {},
                       "1 S1-2,E3,U4 p4 08S01 08S01 +MySQL"},
                      {"exec SELECT 1", "alloc -1 08S01", "-1 08S01"},
                      {"alloc SELECT 2", "-1 08S01", "0, -1 08S01"},
                      {"says MySQL commit", "-1 08S01 +MySQL", "0 -MySQL"},
                      {"rollback", "-1 08S01", "0"}},
                     "-",
                     "-",
                     "1,2"});
    cases.push_back({std::string("autocommit off, ") + road,
                     false,
                     {{array, "-1 E1-4 p4 08S01", "-1 E1-4 p4 57P01", {}, "-1 U1-2,E3,U4 p4 08S01"},
                      {"exec SELECT 1", "alloc -1 08S01", "-1 08S01"},
                      {"commit", "-1 08S01", "0"}},
                     "-"});
  }
  runCases(cases, kEnded, Sources{}, reset);
}

// The refusal of an array whose values come at execution says what the client can do on the road it
// connected by: ParameterBinding=No is read by SQLConnect only, so a connection made by
// SQLDriverConnect (as pyodbc and DBD::ODBC connect) is told only to send the rows one at a time or
// bind them; there a data source with ParameterBinding=No binds all the same, and is refused alike.
TEST_F(RepeaterSeams, ARefusalAdvisesWhatTheConnectionsRoadAllows) {
  const std::string array = "says ParameterBinding texts dae prep insert into seam_ledger values (?, ?)|1:ab;2:cd";
  const Case byConnect = {"connected by SQLConnect",
                          true,
                          {{array,
                            "-1 U1-2 p0 HYC00 +ParameterBinding",
                            "0 S1-2 p2 t2 -ParameterBinding",
                            {},
                            "0 S1-2 p2 -ParameterBinding"}},
                          "-",
                          "1,2",
                          "1,2"};
  runCases({byConnect}, kLedger);
  const Case byDriverConnect = {"connected by SQLDriverConnect",
                                true,
                                {{array, "-1 U1-2 p0 HYC00 -ParameterBinding", "0 S1-2 p2 t2 -ParameterBinding"}},
                                "-",
                                "1,2"};
  runCases({byDriverConnect}, kLedger, Sources{.substituted = "", .others = {"rep_subst"}},
           [] { superuser("TRUNCATE seam_ledger"); }, {{"SEAMS_CONNECT", "driver"}});
}

// ODBC's enumerations of the catalogs and of the table types, with the null schema a client of a
// source without schemas passes (DBD::ODBC's table_info); psqlODBC, which has schemas, is asked with
// the empty one such a client passes it.
TEST_F(RepeaterSeams, CatalogAndTableTypeEnumerations) {
  const std::string database = server().database();
  const std::vector<Case> cases = {
      {"catalogs and table types",
       true,
       {{"tables %|null||null", "0 1 " + database + "|NULL|NULL|NULL", {}, "tables %|||null"},
        {"tables |null||%", "0 5 NULL|NULL|NULL|MATVIEW", {}, "tables |||%"},
        {"tables %|||null", "0 1 " + database + "|NULL|NULL|NULL"},
        {"tables |||%", "0 5 NULL|NULL|NULL|MATVIEW"}},
       "-"},
  };
  runCases(cases, kLedger);

  // As a client asks them: DBD::ODBC's table_info.
  const char* script = R"PL(
use strict; use warnings; use DBI;
my $dbh = DBI->connect('dbi:ODBC:' . $ARGV[0], undef, undef, {RaiseError => 1, PrintError => 0});
for my $args (['%', '', ''], ['', '', '', '%']) {
  my $rows = $dbh->table_info(@$args)->fetchall_arrayref;
  print scalar(@$rows), ' ', join('|', map { defined $_ ? $_ : 'NULL' } @{$rows->[0]}[0 .. 3]), "\n";
}
)PL";
  for (const char* source : {"pgw", "rep_pgw"}) {
    SCOPED_TRACE(source);
    const ChildResult r = sandbox.run({"/usr/bin/perl", "-e", script, connectionString(source)});
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_EQ(r.out, "1 " + database + "|NULL|NULL|NULL\n5 NULL|NULL|NULL|MATVIEW\n");
  }
}

// A database in LATIN1 behind a repeater source that says so (DatabaseEncoding=LATIN1, over
// psqlODBC's ANSI library in a LATIN1 session), beside psqlODBC's ANSI library alone in that session:
// a column bound as SQL_C_DEFAULT comes to the client as UTF-8, as one bound as SQL_C_CHAR does; an
// empty value in a wide buffer of one byte gets the terminator's first byte and the cut (the ANSI
// library takes no wide data); and SET client_encoding TO 'LATIN1', which names the session's own
// encoding, runs, as does one to UTF8, which the repeater sets back, and the values read as written
// after both. SQLGetData in pieces of one and two bytes fills every piece, a character split where it
// does not fit whole (a piece cut short was read to its full size by a client that counts on it, and
// in pieces of one byte the loop never ended). Beside them the UTF-8 neighbours over psqlODBC's
// Unicode library in a UTF8 session: psqlODBC alone gives the same cut of a wide buffer of one byte,
// and a UTF-8 source refuses LATIN1.
TEST_F(RepeaterSeams, LatinSourceConvertsEveryRoad) {
  const PostgresServer& s = server();
  s.superuserPsql("DROP DATABASE IF EXISTS " + std::string(kLatinDatabase));
  s.superuserPsql("CREATE DATABASE " + std::string(kLatinDatabase) +
                  " WITH ENCODING 'LATIN1' TEMPLATE template0 LC_COLLATE 'C' LC_CTYPE 'C' OWNER " + s.user());
  s.superuserPsql("CREATE TABLE lt (k int PRIMARY KEY, v text); ALTER TABLE lt OWNER TO " + s.user() +
                      "; INSERT INTO lt VALUES (1, 'caf' || chr(233))",
                  kLatinDatabase);
  addPsqlOdbcLatinSources(sandbox, s, kLatinDatabase);
  sandbox.addDataSource("rep_latin", {{"DriverDSN", "pga_latin"}, {"DatabaseEncoding", "LATIN1"}});
  sandbox.addDataSource("rep_latin_subst",
                        {{"DriverDSN", "pga_latin"}, {"DatabaseEncoding", "LATIN1"}, {"ParameterBinding", "No"}});
  sandbox.addDataSource("rep_utf8", {{"DriverDSN", "pgw_latin"}});
  sandbox.addDataSource("rep_utf8_subst", {{"DriverDSN", "pgw_latin"}, {"ParameterBinding", "No"}});
  const std::string cafe = "caf\xC3\xA9";
  const std::vector<std::string> actions = {"default SELECT v FROM lt WHERE k = 1",
                                            "default SELECT '" + cafe + " ' || v FROM lt WHERE k = 1",
                                            "wide1 SELECT ''",
                                            "wide1 SELECT '" + cafe + "'",
                                            "exec SET client_encoding TO 'LATIN1'",
                                            "exec SELECT v || '!' FROM lt WHERE k = 1",
                                            "exec SET client_encoding TO 'UTF8'",
                                            "exec SELECT v || '?' FROM lt WHERE k = 1",
                                            "pieces 2 SELECT repeat('a' || chr(233), 2)",
                                            "pieces 3 SELECT repeat('a' || chr(233), 2)"};
  const auto steps = [&](std::vector<std::pair<std::string, std::string>> answers) {
    std::vector<Step> made;
    for (std::size_t k = 0; k < actions.size(); ++k) made.push_back({actions[k], answers[k].first, answers[k].second});
    return made;
  };
  const Case latin = {"a LATIN1 session", true,
                      steps({{"0 5 636166c3a9", "0 4 636166e9"},
                             {"0 11 636166c3a920636166c3a9", "0 10 636166c3a920636166e9"},
                             {"1 01004 0 00bb 100", "-1 07006 0 aabb -1"},
                             {"1 01004 8 00bb 1", "-1 07006 0 aabb -1"},
                             {"0", ""},
                             {"0 =" + cafe + "!", "0 =caf\xEF\xBF\xBD!"},
                             {"0", ""},
                             {"0 =" + cafe + "?", ""},
                             {"100 6 61c3a961c3a9", ""},
                             {"100 3 61c3a961c3a9", ""}}),
                      "-"};
  runCases({latin}, {}, {"pga_latin", "rep_latin", "rep_latin_subst"}, [] {}, {{"PGCLIENTENCODING", "LATIN1"}});
  // An array with a value LATIN1 cannot hold: that row alone is refused before the driver sees it, on
  // both roads, and the rows around it run and give their results, also where the last row is the
  // refused one; its record names it. Beside them the PostgreSQL back end on the same database. Bound
  // through, the repeater refused the whole array before: no row run, no status written, a record of
  // no row (and it still refuses an array of values sent at execution, HYC00).
  const std::string euro = "\xE2\x82\xAC";
  addPostgresBackEnd(sandbox, "pg_latin", {{"DATABASE", kLatinDatabase}});
  std::vector<Case> refusedRow = {
      {"an array with a value LATIN1 cannot hold",
       true,
       {{"returned bound direct INSERT INTO lt VALUES (?, ?) RETURNING k|2:a;3:" + euro + ";4:b",
         "1 S1,E2,S3 p3 22P05 r=2,4", "0 S1-3 p3 r=2,3,4"},
        {"returned dae prep INSERT INTO lt VALUES (?, ?) RETURNING k|5:a;6:" + euro,
         "-1 U1-2 p0 HYC00 r=f-1 HY010",
         "0 S1-2 p2 t2 r=5,6",
         {},
         "1 S1,E2 p2 22P05 r=5",
         {{"pg_latin", "1 S1,E2 p2 22P05 r=5"}}},
        {"named bound prep INSERT INTO lt VALUES (?, ?)|7:a;8:" + euro + ";9:" + euro, "1 S1,E2-3 p3 22P05@2 22P05@3",
         "0 S1-3 p3"},
        {"exec SELECT string_agg(k::text, ',' ORDER BY k) FROM lt WHERE k > 1",
         "0 =2,4,7",
         "0 =2,3,4,5,6,7,8,9",
         {},
         "0 =2,4,5,7",
         {{"pg_latin", "0 =2,4,5,7"}}}},
       "-"},
  };
  runCases(refusedRow, {}, {"pga_latin", "rep_latin", "rep_latin_subst", {"pg_latin"}},
           [&s] { s.superuserPsql("DELETE FROM lt WHERE k > 1", kLatinDatabase); }, {{"PGCLIENTENCODING", "LATIN1"}});
  const Case utf8 = {"a UTF8 session", true,
                     steps({{"0 5 636166c3a9", ""},
                            {"0 11 636166c3a920636166c3a9", ""},
                            {"1 01004 0 00bb 100", ""},
                            {"1 01004 8 00bb 1", ""},
                            {"-1 0A000", "0"},
                            {"0 =" + cafe + "!", "0 =caf\xEF\xBF\xBD!"},
                            {"0", ""},
                            {"0 =" + cafe + "?", ""},
                            {"100 6 61c3a961c3a9", ""},
                            {"100 3 61c3a961c3a9", ""}}),
                     "-"};
  runCases({utf8}, {}, {"pgw_latin", "rep_utf8", "rep_utf8_subst"}, [] {});
}

// psqlODBC keeps its plans of prepared statements (_PLAN0x...) on the session and never learns that a
// client's DEALLOCATE ALL or DISCARD ALL dropped them: it fails on them ever after, and deallocating
// one when its statement runs another text, it retries until its stack is spent. The repeater keeps
// those statements from it with a clear refusal, on both roads, in both commit modes, and what was
// prepared before runs on; psqlODBC alone runs the same steps without them. A client's own prepared
// statements are dropped by name as ever, "all" in quotes among them.
TEST_F(RepeaterSeams, StatementsThatDropTheDriversPlansAreRefused) {
  const std::string refused = "-1 HY000";
  std::vector<Case> cases = {
      {"the walk that crashed psqlODBC",
       true,
       {{"@1 exec Rollback Work", "1"},
        {"@2 prep SELECT g, 'n' || g FROM generate_series(1, 3) g ORDER BY g", "0 =1"},
        {"@1 exec deallocate all", refused, {}, kSkip},
        {"autocommit 0", "0"},
        {"@2 exec SELECT current_setting('transaction_isolation'), 1", "0 =read committed"},
        {"@2 prep SELECT g FROM generate_series(4, 6) g", "0 =4"},
        {"@1 exec SELECT 2", "0 =2"},
        {"commit", "0"}},
       "-"},
  };
  const std::vector<std::string> spellings = {"DEALLOCATE ALL", "deallocate prepare all",
                                              "/* every one */ Discard -- of them\n All;", "SELECT 1; DEALLOCATE ALL",
                                              "DISCARD ALL; SELECT 1"};
  for (const bool autocommit : {true, false})
    for (const std::string road : {"exec", "prep"})
      for (const std::string& spelling : spellings)
        cases.push_back({road + " " + spelling + (autocommit ? " (autocommit)" : " (manual commit)"),
                         autocommit,
                         {{"@2 prep SELECT 7", "0 =7"},
                          {"@1 " + road + " " + spelling, refused, {}, kSkip},
                          {"@2 again", "0 =7"},
                          {"exec SELECT 8", "0 =8"},
                          {insert(1), "0"},
                          {"commit", "0"}},
                         "1"});
  // A ROLLBACK with no transaction open (autocommit on) left psqlODBC taking its transaction for
  // failed from then on, so that it kept the prepared statement of a handle that prepares another
  // text on the server, and met its own plan name again (42P05) ever after.
  cases.push_back({"a rollback of no transaction, then a handle that prepares text after text",
                   true,
                   {{"exec ROLLBACK", "1"},
                    {"@1 prep SELECT 1", "0 =1"},
                    {"@1 prep SELECT 2", "0 =2", "-1 42P05"},
                    {"@1 prep SELECT 3", "0 =3", "-1 42P05"},
                    {"exec ABORT", "1"},
                    {"@2 prep SELECT 4", "0 =4"},
                    {"@2 prep SELECT 5", "0 =5", "-1 42P05"},
                    {insert(1), "0"}},
                   "1"});
  cases.push_back({"the client's own prepared statements, by name",
                   false,
                   {{"@2 prep SELECT 7", "0 =7"},
                    {"exec PREPARE mine AS SELECT 5", "0"},
                    {"exec PREPARE \"all\" AS SELECT 6", "0"},
                    {"exec EXECUTE \"all\"", "0 =6"},
                    {"exec DEALLOCATE mine", "0"},
                    {"exec DEALLOCATE PREPARE \"all\"", "0"},
                    {"exec EXECUTE mine", "-1 26000"},
                    {"rollback", "0"},
                    {"@2 again", "0 =7"}},
                   "-"});
  runCases(cases, kLedger);
}

}  // namespace
}  // namespace tarnwell::test
