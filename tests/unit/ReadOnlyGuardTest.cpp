// The read-only guard's reading of texts, without a driver.
#include <gtest/gtest.h>

#include "dialect/ReadOnlyGuard.h"

namespace tarnwell {
namespace {

// Each refused text hides a change behind something a first-word check would miss: leading
// whitespace or comments, parentheses, a WITH clause, a data-changing WITH member, FINAL TABLE, a
// second statement, a write inside EXPLAIN ANALYZE or PREPARE, or SELECT INTO. Each passing text
// puts a telling word where it changes nothing: in a literal, a quoted identifier, a comment, a
// column name, a call such as INSERT('abc', ...), or FOR UPDATE.
TEST(RepeaterReadOnlyGuard, RefusesEveryFormThatChangesData) {
  // One row of the table: a statement text and whether the guard is expected to refuse it.
  struct Case {
    // Whole client text; it may hold several statements split by semicolons.
    const char* text;
    // Expected result of readOnlyGuardRefuses for this text.
    bool refused;
  } cases[] = {
      {"  INSERT INTO t VALUES (1)", true},
      {"drop\ttable t", true},
      {"Update t SET a = 1", true},
      {"delete from t", true},
      {"CREATE TABLE x (a int)", true},
      {"merge into t using s on (t.a = s.a) when matched then delete", true},
      {"ALTER TABLE t ADD b int", true},
      {"truncate t", true},
      {"/* why */ -- and how\n  insert into t values (1)", true},
      {"((INSERT INTO t VALUES (1)))", true},
      {"WITH x AS (SELECT 1) INSERT INTO t SELECT * FROM x", true},
      {"with x (a) as (select 1), y as (select 2) delete from t where a in (select a from x)", true},
      {"WITH gone AS (DELETE FROM t RETURNING *) SELECT count(*) FROM gone", true},
      {"SELECT * FROM FINAL TABLE (INSERT INTO t (a) VALUES (1))", true},
      {"SELECT 1; DELETE FROM t", true},
      {"SET SESSION CHARACTERISTICS AS TRANSACTION READ WRITE", true},
      {"set default_transaction_read_only = off", true},
      {"SET \"transaction_read_only\" TO off", true},
      {"BEGIN READ WRITE", true},
      {"RESET ALL", true},
      {"SELECT set_config('default_transaction_read_only', 'off', false)", true},
      {"COPY t FROM STDIN", true},
      {"GRANT ALL ON t TO public", true},
      {"revoke select on t from app", true},
      {"COMMENT ON TABLE t IS 'x'", true},
      {"CALL p()", true},
      {"{call p(?)}", true},
      {"{?= CALL f(?)}", true},
      {"DO $$BEGIN NULL; END$$", true},
      {"LOCK TABLE t IN ACCESS EXCLUSIVE MODE", true},
      {"ANALYZE t", true},
      {"REFRESH MATERIALIZED VIEW v", true},
      {"SECURITY LABEL ON TABLE t IS 'x'", true},
      {"SELECT * INTO t2 FROM t", true},
      {"WITH x AS (SELECT 1 AS a) SELECT a INTO t2 FROM x", true},
      {"(SELECT * INTO t2 FROM t)", true},
      {"((select a into t2 from t) union (select b from u))", true},
      {"PREPARE p (int) AS DELETE FROM t WHERE a = $1", true},
      {"prepare p as with x as (select 1) insert into t select * from x", true},
      {"EXPLAIN ANALYZE DELETE FROM t", true},
      {"EXPLAIN (ANALYZE, FORMAT JSON) UPDATE t SET a = 1", true},
      {"SET standard_conforming_strings = off", true},
      {"DISCARD ALL", true},
      {"select * from t", false},
      {"SELECT inserted FROM t", false},
      {"SELECT 'insert into t values (1)' AS a", false},
      {"SELECT \"delete\" FROM t", false},
      {"-- delete from t\nSELECT 1", false},
      {"WITH x AS (SELECT 1) SELECT * FROM x FOR UPDATE", false},
      {"SELECT INSERT('abc', 1, 1, 'x') FROM t", false},
      {"SELECT upper(INSERT('abc', 1, 1, 'x')) FROM t", false},
      {"SELECT update_count, (deleted) FROM t", false},
      {"SET search_path = x", false},
      {"BEGIN", false},
      {"PREPARE p (int) AS SELECT * FROM t WHERE a = $1", false},
      {"EXECUTE p(1)", false},
      {"EXPLAIN (ANALYZE, FORMAT JSON) SELECT * FROM t", false},
      {"SELECT a FROM t WHERE a IN (SELECT b FROM u)", false},
      {"DECLARE c CURSOR FOR SELECT * FROM t; FETCH 2 FROM c", false},
      {"SELECT lo_get(16395), loread(lo_open(16395, 262144), 10)", false},
      {"SELECT table_to_xml('t', true, false, '')", false},
      {"SELECT 1 AS set_config", false},
      {"SELECT 'select set_config(1)', $$lo_create(0)$$", false},
      {"SELECT pg_advisory_xact_lock(1), pg_advisory_unlock_all(), pg_stat_clear_snapshot()", false},
      {"SELECT * FROM pg_replication_slots", false},
      {"SELECT pg_replication_origin_progress('o', false), pg_switch_wal", false},
      {"", false},
  };
  // Every row runs even after a failure, since EXPECT_EQ does not stop the test.
  for (const Case& c : cases) {
    // Puts the failing text in the failure message, so a row can be found among dozens in one
    // test.
    SCOPED_TRACE(c.text);
    // The two-argument form is used here, so "BEGIN" and "EXECUTE p(1)" are expected to pass.
    EXPECT_EQ(readOnlyGuardRefuses(c.text, kPostgresTextRules), c.refused);
  }
  // A quote that a backslash escapes does not end the literal where backslashes are escapes.
  EXPECT_FALSE(readOnlyGuardRefuses("SELECT 'a\\'; delete from t'", SqlTextRules{true, false}));
  // Under kPostgresTextRules a backslash is an ordinary character, so the literal is just 'a\'.
  // "delete from t" then stands as a second statement and is refused, while "--'" makes the stray
  // closing quote a line comment. Under the escaping rules above, the same bytes make up one
  // literal that runs to the last quote.
  EXPECT_TRUE(readOnlyGuardRefuses("SELECT 'a\\'; delete from t; --'", kPostgresTextRules));
}

// The guard lets through only the statements it knows, read by their first word after what a driver
// strips or rewrites before the server reads it (a "}" that closes nothing, "{", "{?=", "{oj", "{fn"):
// whatever it cannot read as one of them is refused, and each statement of a text is read so.
TEST(RepeaterReadOnlyGuard, RefusesWhatItCannotRead) {
  // One row: a text and whether the guard refuses it when the third argument is true.
  struct Case {
    // May start with the brace forms a driver strips or rewrites before the server sees the text.
    const char* text;
    // Expected result with the third argument true.
    bool refused;
  } cases[] = {
      {"} DELETE FROM t", true},
      {"}} DELETE FROM t", true},
      {"} ROLLBACK; } BEGIN READ WRITE; } DELETE FROM victims; } COMMIT", true},
      {"SELECT 1; } DELETE FROM t", true},
      {"SELECT 1; }} UPDATE t SET a = 1", true},
      {"} SET default_transaction_read_only = off", true},
      {"} SET SESSION CHARACTERISTICS AS TRANSACTION READ WRITE", true},
      {"}RESET ALL", true},
      {"} COPY t TO STDOUT", true},
      {"/* c */ } -- d\n } INSERT INTO t VALUES (1)", true},
      {"( } DELETE FROM t)", true},
      {"{fn delete } FROM t", true},
      {"{oj DELETE FROM t}", true},
      {"{ ? = call f(?)}", true},
      {"SELECT {call f()}", true},
      {"SELECT 1 FROM t WHERE a = {?=CALL f}", true},
      {"{fn ucase('a')}", true},
      {"{d '2024-01-02'}", true},
      {"inserted", true},
      {"REPLACE INTO t VALUES (1)", true},
      {"USE other", true},
      {"EXEC p", true},
      {"'select'", true},
      {"42", true},
      {"\"select\" 1", true},
      {"U&\"select\" 1", true},
      {"? = 1", true},
      {"= 1", true},
      {"SELECT 1; nonsense", true},
      {"EXPLAIN nonsense", true},
      {"PREPARE p AS nonsense", true},
      {"SELECT {fn set_config('default_transaction_read_only', 'off', false)}", true},
      {"} SELECT 1", false},
      {"}} SELECT 1; } VALUES (1)", false},
      {"SELECT 1 }", false},
      {"{oj SELECT 1}", false},
      {"SELECT * FROM {oj a LEFT OUTER JOIN b ON a.x = b.y}", false},
      {"SELECT {fn ucase('a')}, {d '2024-01-02'}, {ts '2024-01-02 03:04:05'} FROM t", false},
      {"SELECT '}' , $$ } DELETE FROM t $$ -- }", false},
      {"}", false},
      {"; ;", false},
      {"/* nothing */", false},
  };
  // Each row is checked on its own, under its own trace.
  for (const Case& c : cases) {
    // Names the text in any failure.
    SCOPED_TRACE(c.text);
    // With the third argument true the first word decides. "{oj SELECT 1}" passes because SELECT
    // follows "{oj". "{fn ucase('a')}" is refused because after "{fn" the first word is "ucase",
    // which is not a known statement. "}", "; ;" and a comment alone hold no statement and pass.
    EXPECT_EQ(readOnlyGuardRefuses(c.text, kPostgresTextRules, true), c.refused);
  }
}

// Every statement a read-only source let through before it refused what it cannot read still passes,
// in any letter case and behind comments; where the driver does not hold the transaction, the
// statements that end one pass as well.
TEST(RepeaterReadOnlyGuard, KeepsLettingThroughWhatReadsAndNothingMore) {
  // Each of these forms is expected to pass with the third argument true, including transaction
  // starts, savepoints, cursors and a read-only EXPLAIN ANALYZE.
  for (const char* text : {"SELECT 1",
                           "select * from t",
                           "VALUES (1), (2)",
                           "TABLE t",
                           "SHOW search_path",
                           "EXPLAIN SELECT * FROM t",
                           "explain (format json) select 1",
                           "EXPLAIN ANALYZE SELECT 1",
                           "WITH x AS (SELECT 1) SELECT * FROM x",
                           "(SELECT 1) UNION (SELECT 2)",
                           "BEGIN",
                           "BEGIN ISOLATION LEVEL SERIALIZABLE, READ ONLY",
                           "START TRANSACTION READ ONLY",
                           "SAVEPOINT a",
                           "RELEASE SAVEPOINT a",
                           "ROLLBACK TO SAVEPOINT a",
                           "SET search_path = public",
                           "SET TIME ZONE 'UTC'",
                           "RESET search_path",
                           "DISCARD PLANS",
                           "PREPARE p (int) AS SELECT $1",
                           "EXECUTE p (1)",
                           "DEALLOCATE p",
                           "DECLARE c CURSOR FOR SELECT 1",
                           "FETCH 2 FROM c",
                           "MOVE NEXT IN c",
                           "CLOSE c",
                           "LISTEN ch",
                           "UNLISTEN *",
                           "NOTIFY ch, 'x'",
                           "LOAD 'plpgsql'",
                           "CHECKPOINT",
                           "/* a */ -- b\n select 1"}) {
    // Names the text in any failure.
    SCOPED_TRACE(text);
    // The third argument true is the strictest form in this test, so each of these must pass even
    // there.
    EXPECT_FALSE(readOnlyGuardRefuses(text, kPostgresTextRules, true));
  }
  // The only statements whose result depends on the third argument: with it false they pass, with
  // it true they are refused.
  for (const char* text : {"COMMIT", "END", "ABORT", "ROLLBACK"}) {
    // Names the text in any failure.
    SCOPED_TRACE(text);
    // The transaction is not held, so ending it is allowed.
    EXPECT_FALSE(readOnlyGuardRefuses(text, kPostgresTextRules, false));
    // The transaction is held, so ending it is refused.
    EXPECT_TRUE(readOnlyGuardRefuses(text, kPostgresTextRules, true));
  }
}

// set_config and the settings that lift read-only mode, in every spelling PostgreSQL reads as the
// same name.
TEST(RepeaterReadOnlyGuard, ReadsNamesInEverySpelling) {
  // One row: a text naming set_config or a read-only setting in some spelling, and the expected
  // result.
  struct Case {
    // Names may be quoted, in any case, schema-qualified, split by comments, or spelled with U&
    // escapes and a UESCAPE character.
    const char* text;
    // Expected result with two arguments.
    bool refused;
  } cases[] = {
      {"SELECT \"set_config\"('default_transaction_read_only','off',false)", true},
      {"SELECT `set_config`('default_transaction_read_only','off',false)", true},
      {"SELECT SET_CONFIG('default_transaction_read_only','off',false)", true},
      {"SELECT pg_catalog.set_config('transaction_read_only','off',true)", true},
      {"SELECT \"pg_catalog\" . \"set_config\" /* c */ ('transaction_read_only','off',true)", true},
      {"SELECT U&\"set_config\"('default_transaction_read_only','off',false)", true},
      {"SELECT U&\"\\0073et_config\"('default_transaction_read_only','off',false)", true},
      {"SELECT u&\"set\\+00005Fconfig\"('default_transaction_read_only','off',false)", true},
      {"SELECT U&\"!0073et_config\" UESCAPE '!' ('default_transaction_read_only','off',false)", true},
      {"SELECT U&\"set!!config\" UESCAPE '!' (1)", false},
      {"SET U&\"default_transaction_read_only\" = off", true},
      {"SET U&\"d\\0065fault_transaction_read_only\" TO off", true},
      {"set U&\"\\0064efault_transaction_read_only\" to off", true},
      {"SET U&\"*0074ransaction_read_only\" UESCAPE '*' TO DEFAULT", true},
      {"SET \"DEFAULT_TRANSACTION_READ_ONLY\" = off", true},
      {"set session default_transaction_read_only to off", true},
      {"SET LOCAL transaction_read_only TO DEFAULT", true},
      {"RESET transaction_read_only", true},
      {"reset \"Default_Transaction_Read_Only\"", true},
      {"SET TRANSACTION READ /* */ WRITE", true},
      {"START TRANSACTION ISOLATION LEVEL SERIALIZABLE, READ WRITE", true},
      {"SET TRANSACTION READ ONLY", false},
      {"SET SESSION CHARACTERISTICS AS TRANSACTION ISOLATION LEVEL READ COMMITTED", false},
      {"SET U&\"search_path\" = x", false},
      {"SELECT U&\"\\006\"(1)", false},
  };
  // Each spelling is checked on its own.
  for (const Case& c : cases) {
    // Names the text in any failure.
    SCOPED_TRACE(c.text);
    // "SELECT U&\"set!!config\" UESCAPE '!' (1)" passes because a doubled escape character stands
    // for itself, which gives set!config and not set_config.
    EXPECT_EQ(readOnlyGuardRefuses(c.text, kPostgresTextRules), c.refused);
  }
}

// The large-object functions that write or reach the server's files, and the functions that run SQL
// held in a string, are refused wherever they are called.
TEST(RepeaterReadOnlyGuard, RefusesFunctionsThatWriteOrRunHiddenSql) {
  // Calls are found wherever they stand, also as an argument of lo_open or inside a subquery. The
  // query_to_xml family, ts_stat, ts_rewrite and dblink are refused even when their SQL string
  // only reads ('select 1'), so the function name decides. table_to_xml, which takes a table name,
  // passes in the first test.
  for (const char* text :
       {"SELECT lo_create(0)", "SELECT lo_creat(-1)", "SELECT lo_import('/etc/hostname')",
        "SELECT lo_export(16395, '/tmp/x')", "SELECT lo_from_bytea(0, 'x')", "SELECT lo_put(16395, 0, 'x')",
        "SELECT lo_unlink(16395)", "SELECT lowrite(lo_open(16395, 131072), 'x')",
        "SELECT lo_truncate(lo_open(16395, 131072), 0)", "SELECT lo_truncate64(0, 0)",
        "SELECT * FROM t WHERE a = (SELECT lo_create(0))",
        "SELECT query_to_xml('select set_config(''default_transaction_read_only'',''off'',false)',true,false,'')",
        "SELECT query_to_xmlschema('select 1', true, false, '')",
        "SELECT query_to_xml_and_xmlschema('select 1', true, false, '')",
        "SELECT * FROM ts_stat('select set_config(''standard_conforming_strings'',''off'',false)::tsvector')",
        "SELECT ts_rewrite('a'::tsquery, 'select 1')", "SELECT dblink_exec('dbname=x', 'delete from t')",
        "SELECT * FROM dblink('dbname=x', 'select 1') AS r(a int)"}) {
    // Names the text in any failure.
    SCOPED_TRACE(text);
    // Each is refused with two arguments, whatever the transaction state.
    EXPECT_TRUE(readOnlyGuardRefuses(text, kPostgresTextRules));
  }
}

// What these functions change stays whatever becomes of the transaction that called them.
TEST(RepeaterReadOnlyGuard, RefusesFunctionsWhoseWorkOutlivesTheTransaction) {
  // Session-level advisory locks (pg_advisory_lock, pg_try_advisory_lock_shared) are refused,
  // while pg_advisory_xact_lock passes in the first test, since it ends with the transaction. Only
  // a call counts: a bare pg_switch_wal as a column passes there, while pg_switch_wal() and its U&
  // spelling are refused here.
  for (const char* text : {"SELECT pg_create_physical_replication_slot('evil', true)",
                           "SELECT * FROM pg_create_logical_replication_slot('evil', 'test_decoding')",
                           "SELECT pg_drop_replication_slot('s')",
                           "SELECT pg_copy_physical_replication_slot('a', 'b')",
                           "SELECT pg_replication_slot_advance('s', pg_current_wal_lsn())",
                           "SELECT * FROM pg_logical_slot_get_changes('s', NULL, NULL)",
                           "SELECT pg_replication_origin_create('o')",
                           "SELECT pg_replication_origin_advance('o', '0/1')",
                           "SELECT pg_replication_origin_session_setup('o')",
                           "SELECT pg_logical_emit_message(false, 'p', 'c')",
                           "SELECT pg_switch_wal()",
                           "SELECT pg_create_restore_point('r')",
                           "SELECT pg_backup_start('b')",
                           "SELECT pg_start_backup('b')",
                           "SELECT pg_terminate_backend(42)",
                           "SELECT PG_CANCEL_BACKEND(42)",
                           "SELECT pg_catalog.pg_reload_conf()",
                           "SELECT pg_rotate_logfile()",
                           "SELECT pg_stat_reset()",
                           "SELECT pg_stat_reset_shared('bgwriter')",
                           "SELECT pg_stat_reset_single_table_counters('t'::regclass)",
                           "SELECT pg_stat_statements_reset()",
                           "SELECT pg_advisory_lock(1)",
                           "SELECT pg_try_advisory_lock_shared(1, 2)",
                           "SELECT brin_summarize_new_values('i'::regclass)",
                           "SELECT gin_clean_pending_list('i'::regclass)",
                           "SELECT pg_file_write('f', 'x', false)",
                           "SELECT U&\"pg_\\0073witch_wal\"()",
                           "SELECT 1 FROM t WHERE pg_advisory_lock(a) IS NULL"}) {
    // Names the text in any failure.
    SCOPED_TRACE(text);
    // Each must be refused with two arguments.
    EXPECT_TRUE(readOnlyGuardRefuses(text, kPostgresTextRules));
  }
}

// Where the repeater holds the transaction, no statement may end it; elsewhere they pass. Statements
// inside a transaction that keep it open pass everywhere.
TEST(RepeaterReadOnlyGuard, RefusesEndingTheTransactionWhereItIsHeld) {
  // One row: a text and whether it is refused when the transaction is held.
  struct Case {
    // May end a transaction directly, through a prepared transaction, or as a later statement of
    // the text.
    const char* text;
    // Expected result with the third argument true; with it false each row passes.
    bool refusedWhereHeld;
  } cases[] = {
      {"COMMIT", true},
      {"commit and chain", true},
      {"END", true},
      {"end transaction", true},
      {"ABORT", true},
      {"ROLLBACK", true},
      {"rollback work", true},
      {"ROLLBACK AND CHAIN", true},
      {"ROLLBACK PREPARED 'x'", true},
      {"COMMIT PREPARED 'x'", true},
      {"PREPARE TRANSACTION 'x'", true},
      {"SELECT 1; COMMIT; SELECT 2", true},
      {"SELECT 1; ROLLBACK", true},
      {"SELECT 1 AS a$$; COMMIT; SELECT 2 AS b$$", true},
      {"SELECT 1 /* a /* nested */ comment */; COMMIT", true},
      {"ROLLBACK TO SAVEPOINT a", false},
      {"rollback work to a", false},
      {"SAVEPOINT a; RELEASE SAVEPOINT a", false},
      {"BEGIN; START TRANSACTION READ ONLY", false},
      {"SELECT $$; COMMIT; $$", false},
      {"/* a /* nested */ COMMIT; */ SELECT 1", false},
      {"SELECT 'x'; -- COMMIT", false},
  };
  // Each row is checked in both transaction states.
  for (const Case& c : cases) {
    // Names the text in any failure.
    SCOPED_TRACE(c.text);
    EXPECT_EQ(readOnlyGuardRefuses(c.text, kPostgresTextRules, true), c.refusedWhereHeld);
    // With the third argument false no row is refused, not even PREPARE TRANSACTION.
    EXPECT_FALSE(readOnlyGuardRefuses(c.text, kPostgresTextRules, false));
  }
}

// The initial SQL's transaction is committed, which would send its notifications to every listener:
// there a notification is refused in every spelling; in a client's text, whose transaction is rolled
// back, it passes.
TEST(RepeaterReadOnlyGuard, RefusesNotificationsWhereTheTransactionIsCommitted) {
  // One row: a text and whether it is refused when the fourth argument is true.
  struct Case {
    // A notification may be sent by NOTIFY, by pg_notify in any spelling, or from the body of
    // PREPARE.
    const char* text;
    // Expected result with the third and fourth arguments true.
    bool refusedWhereCommitted;
  } cases[] = {
      {"NOTIFY ch", true},
      {"notify ch, 'payload'", true},
      {"SET search_path TO public; NOTIFY ch", true},
      {"SELECT pg_notify('ch', 'x')", true},
      {"SELECT PG_CATALOG.\"pg_notify\" /* c */ ('ch', 'x')", true},
      {"SELECT U&\"pg\\005Fnotify\"('ch', 'x')", true},
      {"PREPARE p AS NOTIFY ch", true},
      {"LISTEN ch", false},
      {"UNLISTEN *", false},
      {"SELECT 'NOTIFY ch' AS words", false},
      {"/* pg_notify('ch', 'x') */ SELECT 1", false},
      {"SELECT pg_notify_queue_usage()", false},
  };
  // Each row is checked with and without the fourth argument.
  for (const Case& c : cases) {
    // Names the text in any failure.
    SCOPED_TRACE(c.text);
    // pg_notify_queue_usage passes, since only the exact name pg_notify sends. LISTEN and UNLISTEN
    // pass, since they send nothing.
    EXPECT_EQ(readOnlyGuardRefuses(c.text, kPostgresTextRules, true, true), c.refusedWhereCommitted);
    // Without the fourth argument every row passes, NOTIFY included, as in the list of forms that
    // keep passing.
    EXPECT_FALSE(readOnlyGuardRefuses(c.text, kPostgresTextRules, true));
  }
}

}  // namespace
}  // namespace tarnwell
