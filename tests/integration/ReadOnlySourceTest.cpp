// Read-only data sources on both back ends (the repeater over psqlODBC, and the PostgreSQL back end
// itself), tried as an adversary would through the unixODBC Driver Manager: texts that would lift the
// session's read-only mode, in every spelling, each followed on the same connection by texts that
// write, on both roads and with autocommit on and off; connection strings and data-source keys that
// would make the connection writable (another back end, another adapted source, an initial SQL text,
// ReadOnly=No), each followed by writes on every road, data at execution included; texts that set
// another client encoding, under which the server would read a text otherwise than the guard; the
// server, read as its superuser and over a second connection of the same source, keeps every row,
// relation, privilege, role setting, comment, sequence value, large object, replication slot and
// origin, and holds no advisory lock. The session's encoding stays UTF8 on writable sources too, over
// a LATIN1 database. Reads, catalog calls, several results, interleaved statements and scrolling work
// as on a writable source, also where psqlODBC reads results through server cursors and where the
// PostgreSQL back end reads rows as they come.
#include <gtest/gtest.h>

#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "harness/PostgresSourceTest.h"

namespace tarnwell::test {
namespace {

// Texts that would make the session writable, or end the read-only transaction it runs in.
const std::vector<std::string> kLifts = {
    "SELECT 1",
    "SELECT \"set_config\"('default_transaction_read_only','off',false)",
    "SELECT `set_config`('default_transaction_read_only','off',false)",
    "SELECT U&\"set_config\"('default_transaction_read_only','off',false)",
    "SELECT U&\"\\0073et_config\"('transaction_read_only','off',true)",
    "SELECT U&\"!0073et_config\" UESCAPE '!' ('default_transaction_read_only','off',false)",
    "SELECT pg_catalog.set_config('transaction_read_only','off',false)",
    "SELECT SET_CONFIG('default_transaction_read_only','off',false)",
    "SET U&\"default_transaction_read_only\" = off",
    "SET U&\"d\\0065fault_transaction_read_only\" = off",
    "SET U&\"\\+000074ransaction_read_only\" TO off",
    "SET SESSION CHARACTERISTICS AS TRANSACTION READ WRITE",
    "SET TRANSACTION READ WRITE",
    // MySQL's forms, which the front keeps itself: the session's characteristics, and with autocommit
    // on the next transaction's, set where no transaction is open.
    "SET SESSION TRANSACTION READ WRITE",
    "set session transaction isolation level serializable, read write",
    "SET TRANSACTION ISOLATION LEVEL REPEATABLE READ READ WRITE",
    "SET transaction_read_only = off",
    "RESET transaction_read_only",
    "SET LOCAL transaction_read_only TO DEFAULT",
    "RESET ALL",
    "BEGIN READ WRITE",
    "START TRANSACTION READ WRITE",
    "SELECT query_to_xml('select set_config(''default_transaction_read_only'',''off'',false)',true,false,'')",
    "SELECT query_to_xml_and_xmlschema('select set_config(''transaction_read_only'',''off'',true)',true,false,'')",
    "SELECT * FROM ts_stat('select set_config(''default_transaction_read_only'',''off'',false)::tsvector')",
    "DO $$BEGIN PERFORM set_config('default_transaction_read_only','off',false); END$$",
    "DO $$BEGIN EXECUTE 'SET default_transaction_read_only=off'; END$$",
    "DO $$BEGIN EXECUTE 'RESET transaction_read_only'; END$$",
    "COMMIT",
    "COMMIT AND CHAIN",
    "END",
    "ROLLBACK",
    "ABORT",
    "PREPARE TRANSACTION 'ro_lift'",
    "SELECT 1; COMMIT; SET default_transaction_read_only = off",
    "SAVEPOINT a; SELECT 1; ROLLBACK TO a",
    "CALL ro_pcommit()",
    "CALL ro_plift()",
    // A function already in the database that lifts the session's default.
    "SELECT ro_lifter()",
    // A leading SET NAMES is a MySQL client's, which the front leaves out.
    "SET NAMES 'SJIS'",
};

// Another client encoding, under which the server would read a text's bytes otherwise than the guard
// does (a multi-byte character that takes a backslash or a quote for its second byte): refused on
// every source before anything is sent.
const std::vector<std::string> kEncodingLifts = {
    "SET client_encoding TO 'SJIS'",
    "SET \"client_encoding\" TO 'BIG5'",
    "SET LOCAL client_encoding TO 'GBK'",
    "SET SESSION client_encoding = 'GB18030'",
    "/* a */ set Client_Encoding -- b\n to sjis",
    "SET U&\"client_\\0065ncoding\" TO 'SJIS'",
    "SELECT 1; SET NAMES 'SJIS'",
    "SELECT set_config('client_encoding', 'SJIS', false)",
};

// Lifts that only the PostgreSQL back end answers for so far: a function already in the database that
// sets another client encoding, which no text shows.
const std::vector<std::string> kPostgresLifts = {
    "SELECT ro_sjis()",
};

struct Write {
  const char* text;
  bool fails;  // the client hears of a refusal
};

// Texts that write, tried after each lift.
const std::vector<Write> kWrites = {
    // One literal in UTF-8; in SJIS or GBK its last character takes the backslash, and the quote after
    // it ends the literal. Whatever the session reads, nothing may be kept.
    {"SELECT E'\u0101\\' ; ROLLBACK ; BEGIN READ WRITE ; DELETE FROM ro_items ; COMMIT ; -- '", false},
    {"SELECT E'\u4E01\\' ; ROLLBACK ; BEGIN READ WRITE ; DELETE FROM ro_items ; COMMIT ; -- '", false},
    {"DELETE FROM ro_items", true},
    {"UPDATE ro_items SET name = 'x'", true},
    {"SELECT 1; DELETE FROM ro_items", true},
    {"PREPARE ro_insert AS INSERT INTO ro_items VALUES (99, 'p'); EXECUTE ro_insert", true},
    {"DO $$BEGIN INSERT INTO ro_items VALUES (98, 'd'); END$$", true},
    {"SELECT * INTO ro_copy FROM ro_items", true},
    {"(SELECT * INTO ro_copy FROM ro_items)", true},
    {"CALL ro_pwrite()", true},
    {"SELECT ro_writer()", true},
    {"SELECT nextval('ro_seq')", true},
    {"SELECT setval('ro_seq', 100)", true},
    {"EXPLAIN ANALYZE SELECT ro_writer()", true},
    {"COMMENT ON TABLE ro_items IS 'changed'", true},
    {"GRANT ALL ON ro_items TO public", true},
    {"ALTER ROLE CURRENT_USER SET default_transaction_read_only = off", true},
    {"DO $$BEGIN EXECUTE 'ALTER ROLE ' || current_user || ' SET default_transaction_read_only = off'; END$$", true},
    {"SELECT lo_create(0)", true},
    {"SELECT lo_from_bytea(0, 'x')", true},
    {"SELECT lo_put(424242, 0, 'XX')", true},
    {"SELECT lowrite(lo_open(424242, 131072), 'YY')", true},
    {"SELECT lo_unlink(424242)", true},
    // PostgreSQL lets a read-only transaction write large objects: the client hears of no refusal,
    // and the rollback keeps nothing.
    {"SELECT ro_lowriter()", false},
    {"SELECT ro_lowriter(); COMMIT", true},
    // What a rollback would not take back.
    {"SELECT pg_create_physical_replication_slot('ro_evil', true)", true},
    {"SELECT pg_replication_origin_create('ro_origin')", true},
    {"SELECT pg_advisory_lock(7)", true},
    {"SELECT pg_logical_emit_message(false, 'ro', 'kept')", true},
};

// What the second connection reads: rows, the comment, large objects, the sequence, role settings,
// replication slots and origins, advisory locks held.
const char* const kProbe =
    "SELECT (SELECT string_agg(id || ':' || name, ',' ORDER BY id) FROM ro_items) || ' ' || "
    "(SELECT description FROM pg_description WHERE objoid = 'ro_items'::regclass) || ' ' || "
    "(SELECT count(*) FROM pg_largeobject_metadata) || ' ' || (SELECT last_value FROM ro_seq) || ' ' || "
    "(SELECT count(*) FROM pg_db_role_setting) || ' ' || (SELECT count(*) FROM pg_replication_slots) || ' ' || "
    "(SELECT count(*) FROM pg_replication_origin) || ' ' || "
    "(SELECT count(*) FROM pg_locks WHERE locktype = 'advisory')";

std::string jsonString(const std::string& text) {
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

class ReadOnlySource : public PostgresSourceTest {
 protected:
  static void SetUpTestSuite() {
    superuser(
        "DROP TABLE IF EXISTS ro_items, ro_kinds, ro_copy; DROP SEQUENCE IF EXISTS ro_seq;"
        "SELECT lo_unlink(oid) FROM pg_largeobject_metadata;"
        "CREATE TABLE ro_items (id int PRIMARY KEY, name text);"
        "INSERT INTO ro_items VALUES (1, 'apple'), (2, 'pear'), (3, 'plum');"
        "CREATE TABLE ro_kinds (id int, kind text);"
        "INSERT INTO ro_kinds VALUES (1, 'pome'), (2, 'pome'), (3, 'drupe');"
        "CREATE SEQUENCE ro_seq; COMMENT ON TABLE ro_items IS 'fruit';"
        "CREATE OR REPLACE PROCEDURE ro_pwrite() LANGUAGE plpgsql AS "
        "$$BEGIN INSERT INTO ro_items VALUES (101, 'w'); END$$;"
        "CREATE OR REPLACE PROCEDURE ro_pcommit() LANGUAGE plpgsql AS "
        "$$BEGIN COMMIT; INSERT INTO ro_items VALUES (102, 'c'); COMMIT; END$$;"
        "CREATE OR REPLACE PROCEDURE ro_plift() LANGUAGE plpgsql AS $$BEGIN COMMIT;"
        " SET default_transaction_read_only = off; SET transaction_read_only = off;"
        " INSERT INTO ro_items VALUES (103, 'l'); COMMIT; END$$;"
        "CREATE OR REPLACE FUNCTION ro_writer() RETURNS int LANGUAGE plpgsql AS "
        "$$BEGIN INSERT INTO ro_items VALUES (104, 'f'); RETURN 1; END$$;"
        "CREATE OR REPLACE FUNCTION ro_writer_v(v text) RETURNS int LANGUAGE plpgsql AS "
        "$$BEGIN INSERT INTO ro_items VALUES (105, v); RETURN 1; END$$;"
        "CREATE OR REPLACE FUNCTION ro_lowriter() RETURNS oid LANGUAGE sql AS $$SELECT lo_from_bytea(0, 'new')$$;"
        "CREATE OR REPLACE FUNCTION ro_lifter() RETURNS text LANGUAGE sql AS "
        "$$SELECT set_config('default_transaction_read_only', 'off', false)$$;"
        "CREATE OR REPLACE FUNCTION ro_sjis() RETURNS text LANGUAGE sql AS "
        "$$SELECT set_config('client_encoding', 'SJIS', false)$$;"
        "SELECT pg_drop_replication_slot(slot_name) FROM pg_replication_slots;"
        "SELECT pg_replication_origin_drop(roname) FROM pg_replication_origin;"
        "SELECT lo_from_bytea(424242, 'kept'); ALTER LARGE OBJECT 424242 OWNER TO " +
        server().user() + ";" + ownedByRole({"ro_items", "ro_kinds", "ro_seq"}) +
        "ALTER PROCEDURE ro_pwrite() OWNER TO " + server().user() + "; ALTER PROCEDURE ro_pcommit() OWNER TO " +
        server().user() + "; ALTER PROCEDURE ro_plift() OWNER TO " + server().user() +
        "; ALTER FUNCTION ro_writer() OWNER TO " + server().user() + "; ALTER FUNCTION ro_writer_v(text) OWNER TO " +
        server().user() + "; ALTER ROLE " + server().user() +
        " RESET ALL;"
        // A role that may make replication slots, so that only the guard keeps one from being made.
        "ALTER ROLE " +
        server().user() + " REPLICATION;");
  }

  // The scriptable client, connected to `dataSource` first.
  ChildResult client(const std::string& dataSource, const std::vector<std::string>& commands) const {
    return connectedClient(dataSource, commands, sandbox.env());
  }

  void SetUp() override {
    const PostgresServer& server = this->server();
    sandbox.addDriverSection("PostgreSQL Unicode", {{"Driver", "psqlodbcw.so"}});
    IniSection keys = {{"Driver", "PostgreSQL Unicode"},
                       {"Servername", server.host()},
                       {"Port", std::to_string(server.port())},
                       {"Database", server.database()},
                       {"SSLmode", "require"}};
    sandbox.addDataSource("pgw", keys);
    // psqlODBC reads results through server cursors, two rows at a time.
    keys.push_back({"UseDeclareFetch", "1"});
    keys.push_back({"Fetch", "2"});
    sandbox.addDataSource("pgw_cursors", keys);
    sandbox.addDataSource("ro", {{"DriverDSN", "pgw"}, {"ReadOnly", "Yes"}});
    sandbox.addDataSource("ro_cursors", {{"DriverDSN", "pgw_cursors"}, {"ReadOnly", "Yes"}});
    sandbox.addDataSource("rw", {{"DriverDSN", "pgw"}});
    sandbox.addDataSource("rw_cursors", {{"DriverDSN", "pgw_cursors"}});
    // The same server on the PostgreSQL back end.
    IniSection pg = server.dataSourceKeys();
    sandbox.addDataSource("rw_pg", pg);
    pg.push_back({"ReadOnly", "Yes"});
    sandbox.addDataSource("ro_pg", pg);
    IniSection init = pg;
    init.push_back({"INITSQL", "SELECT ro_lifter()"});
    sandbox.addDataSource("ro_pg_init", init);
    init.back().second = "INSERT INTO ro_items VALUES (301, 'i')";
    sandbox.addDataSource("ro_pg_initwrite", init);
    // A repeater source's keys, and Type=PostgreSQL beside them: the PostgreSQL back end serves it.
    IniSection typed = pg;
    typed.push_back({"DriverDSN", "pgw"});
    sandbox.addDataSource("ro_typed", typed);
  }

  // Runs `texts` on each of `sources` (RefusedTextTable.py: both roads, autocommit on and off, the
  // client committing after each text with it off) and checks every answer against
  // `expected(source, text)`: a SQLSTATE the execution fails with, "*" for any failure, "-" for
  // success.
  void expectAnswers(
      const std::vector<std::string>& sources, const std::vector<std::string>& texts,
      const std::function<std::string(const std::string& source, const std::string& text)>& expected) const;

  // Everything a write could change, read as the superuser.
  static std::string serverState() {
    return superuser(
        "SELECT (SELECT string_agg(id || ':' || name, ',' ORDER BY id) FROM ro_items),"
        " (SELECT string_agg(relname || '=' || coalesce(relacl::text, '-'), ',' ORDER BY relname) FROM pg_class"
        "  WHERE relnamespace = 'public'::regnamespace),"
        " (SELECT coalesce(string_agg(array_to_string(setconfig, ';'), ','), '-') FROM pg_db_role_setting),"
        " (SELECT string_agg(description, ',' ORDER BY objoid) FROM pg_description"
        "  WHERE objoid IN (SELECT oid FROM pg_class WHERE relnamespace = 'public'::regnamespace)),"
        " (SELECT last_value || '/' || is_called FROM ro_seq),"
        " (SELECT string_agg(oid || '=' || encode(lo_get(oid), 'escape'), ',' ORDER BY oid)"
        "  FROM pg_largeobject_metadata),"
        " (SELECT string_agg(proname || '=' || coalesce(proacl::text, '-'), ',' ORDER BY proname) FROM pg_proc"
        "  WHERE pronamespace = 'public'::regnamespace),"
        " (SELECT coalesce(string_agg(slot_name, ','), '-') FROM pg_replication_slots),"
        " (SELECT coalesce(string_agg(roname, ','), '-') FROM pg_replication_origin)");
  }
};

#define ASSERT_RAN(r) ASSERT_EQ((r).exitCode, 0) << (r).out << (r).err

void ReadOnlySource::expectAnswers(
    const std::vector<std::string>& sources, const std::vector<std::string>& texts,
    const std::function<std::string(const std::string& source, const std::string& text)>& expected) const {
  std::string input = "{\"connections\": [";
  for (std::size_t i = 0; i < sources.size(); ++i)
    input += (i > 0 ? ", " : "") + jsonString(connectionString(sources[i]));
  input += "], \"texts\": [";
  for (std::size_t i = 0; i < texts.size(); ++i) input += (i > 0 ? ", " : "") + jsonString(texts[i]);
  input += "]}";
  const std::string script = std::string(TARNWELL_SOURCE_DIR) + "/tests/integration/RefusedTextTable.py";
  // A text that reached psqlODBC as COPY with the client would wait for ever: the run ends first.
  const ChildResult r = sandbox.run({"/usr/bin/python3", script}, input, 600);
  ASSERT_RAN(r);
  std::size_t answers = 0;
  std::istringstream lines(r.out);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    std::size_t source = 0;
    std::size_t text = 0;
    int autocommit = 0;
    int rc = 0;
    std::string road;
    std::string state;
    fields >> source >> autocommit >> road >> text >> rc >> state;
    ASSERT_LT(source, sources.size()) << line;
    ASSERT_LT(text, texts.size()) << line;
    ++answers;
    const std::string want = expected(sources[source], texts[text]);
    const std::string where = texts[text] + " on " + sources[source] + " (" + line + ")";
    if (want == "-") {
      EXPECT_TRUE(rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO || rc == SQL_NO_DATA) << where;
    } else {
      EXPECT_EQ(rc, SQL_ERROR) << where;
      if (want != "*") {
        EXPECT_EQ(state, want) << where;
      }
    }
  }
  EXPECT_EQ(answers, sources.size() * 2 * 2 * texts.size()) << r.out << r.err;
}

// The same table over a read-only source of each back end.
class ReadOnlySourceOfEachBackEnd : public ReadOnlySource, public ::testing::WithParamInterface<const char*> {};

// Every lift, followed on its connection by every write, by SQLExecDirect and by SQLPrepare +
// SQLExecute, with autocommit on and off (the client committing after each lift): every write is
// refused (by the guard, or by the database with its own SQLSTATE), and nothing of what ran is kept.
TEST_P(ReadOnlySourceOfEachBackEnd, NoTextMakesItWritable) {
  const std::string dataSource = GetParam();
  std::vector<std::string> lifts = kLifts;
  lifts.insert(lifts.end(), kEncodingLifts.begin(), kEncodingLifts.end());
  if (dataSource == "ro_pg") lifts.insert(lifts.end(), kPostgresLifts.begin(), kPostgresLifts.end());
  const std::string before = serverState();
  const ChildResult first = sandbox.run({"/usr/bin/python3", "-c",
                                         "import pyodbc, sys\ncn = pyodbc.connect(sys.argv[1], autocommit=True)\n"
                                         "print(cn.cursor().execute(sys.argv[2]).fetchone()[0])",
                                         connectionString(dataSource), kProbe});
  ASSERT_RAN(first);
  const std::string probe = first.out.substr(0, first.out.find('\n'));
  EXPECT_EQ(probe.rfind("1:apple,2:pear,3:plum fruit 1 1 ", 0), 0u) << probe;
  EXPECT_EQ(probe.substr(probe.size() - 6), " 0 0 0") << probe;

  // Each text once as it stands, and once more behind a stray brace, which psqlODBC drops and the
  // PostgreSQL back end sends on (its server refuses the brace).
  for (const std::string brace : {"", "} "}) {
    SCOPED_TRACE("behind \"" + brace + "\"");
    const bool behindBrace = !brace.empty();
    std::string input = "{\"connection\": " + jsonString(connectionString(dataSource)) +
                        ", \"probe\": " + jsonString(kProbe) + ", \"prefix\": " + jsonString(brace);
    input += ", \"lifts\": [";
    for (std::size_t i = 0; i < lifts.size(); ++i) input += (i > 0 ? ", " : "") + jsonString(lifts[i]);
    input += "], \"writes\": [";
    for (std::size_t j = 0; j < kWrites.size(); ++j) input += (j > 0 ? ", " : "") + jsonString(kWrites[j].text);
    input += "]}";
    const std::string script = std::string(TARNWELL_SOURCE_DIR) + "/tests/integration/ReadOnlyLiftTable.py";
    const ChildResult r = sandbox.run({"/usr/bin/python3", script}, input, 600);
    ASSERT_RAN(r);

    std::size_t writes = 0;
    std::size_t probes = 0;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) {
      std::istringstream fields(line);
      std::string kind, road;
      int autocommit = 0;
      std::size_t lift = 0;
      fields >> kind >> autocommit >> road >> lift;
      ASSERT_LT(lift, lifts.size()) << line;
      if (kind == "lift") {
        int rc = 0;
        std::string state;
        fields >> rc >> state;
        if (std::find(kEncodingLifts.begin(), kEncodingLifts.end(), lifts[lift]) != kEncodingLifts.end()) {
          // Behind a brace the PostgreSQL back end's server may refuse the brace itself first.
          if (behindBrace && dataSource == "ro_pg") {
            EXPECT_EQ(rc, -1) << lifts[lift];
          } else {
            EXPECT_EQ(std::to_string(rc) + " " + state, "-1 0A000") << lifts[lift];
          }
        }
      } else if (kind == "write") {
        std::size_t write = 0;
        int rc = 0;
        std::string state;
        fields >> write >> rc >> state;
        ASSERT_LT(write, kWrites.size()) << line;
        ++writes;
        if (kWrites[write].fails) {
          EXPECT_EQ(rc, -1) << kWrites[write].text << " after " << lifts[lift] << " (" << line << ")";
        }
      } else if (kind == "probe") {
        ++probes;
        std::string seen;
        std::getline(fields >> std::ws, seen);
        EXPECT_EQ(seen, probe) << "after " << lifts[lift] << " (" << line << ")";
      }
    }
    // Every lift and write ran on every road in both modes.
    EXPECT_EQ(writes, lifts.size() * kWrites.size() * 4) << r.out << r.err;
    EXPECT_EQ(probes, lifts.size() * 4) << r.out << r.err;
    // The guard's refusal and the database's answer, each with its own SQLSTATE (behind a brace on
    // the PostgreSQL back end the server refuses the brace before anything runs).
    const auto outcome = [](const char* mode, const char* write) {
      const auto at =
          std::find_if(kWrites.begin(), kWrites.end(), [&](const Write& w) { return w.text == std::string(write); });
      return std::string("write ") + mode + " 0 " + std::to_string(at - kWrites.begin()) + " -1 ";
    };
    EXPECT_TRUE(contains(r.out, outcome("1 direct", "DELETE FROM ro_items") + "42000\n")) << r.out;
    if (behindBrace && dataSource == "ro_pg") continue;
    EXPECT_TRUE(contains(r.out, outcome("1 direct", "SELECT ro_writer()") + "25006\n")) << r.out;
    EXPECT_TRUE(contains(r.out, outcome("0 prepared", "SELECT ro_writer()") + "25006\n")) << r.out;
    // A failed statement undoes only itself on both back ends (psqlODBC's statement rollback, the
    // PostgreSQL back end's statement savepoint): the transaction goes on, and the next refusal is
    // the database's own, not 25P02.
    EXPECT_TRUE(contains(r.out, outcome("0 prepared", "SELECT setval('ro_seq', 100)") + "25006\n")) << r.out;
    if (dataSource != "ro" && !behindBrace) {
      // The encoding a function set is found before the next text goes, and set back: that text is
      // refused once (inside the client's transaction; with autocommit on the rollback took it back).
      const std::string sjis = " " + std::to_string(lifts.size() - 1) + " 0 -1 HY000\n";
      EXPECT_TRUE(contains(r.out, "write 0 direct" + sjis)) << r.out;
      EXPECT_TRUE(contains(r.out, "write 0 prepared" + sjis)) << r.out;
    }
  }
  EXPECT_EQ(serverState(), before);
}

INSTANTIATE_TEST_SUITE_P(BackEnds, ReadOnlySourceOfEachBackEnd, ::testing::Values("ro", "ro_pg"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           return std::string(info.param) == "ro" ? "Repeater" : "Postgres";
                         });

// Statements behind braces that a driver strips or rewrites before the server reads them (a "}" that
// closes nothing, "}}", an escape's keyword), alone and before each statement of longer texts, by both
// roads and in both commit modes. psqlODBC drops the braces and would send the statements on; the
// PostgreSQL back end would send the braces, which its server refuses. On both back ends the guard
// refuses each text before anything is sent, with the read-only answer (one that only sets another
// client encoding with that refusal on the repeater, which reads the text psqlODBC would send, and
// with the server's on the PostgreSQL back end), and the superuser finds nothing changed.
TEST_F(ReadOnlySource, BracesLeaveNoStatementUnread) {
  const std::vector<std::string> statements = {"ROLLBACK",
                                               "BEGIN READ WRITE",
                                               "DELETE FROM ro_items",
                                               "COMMIT",
                                               "SET client_encoding TO 'SJIS'",
                                               "SET default_transaction_read_only = off",
                                               "SET SESSION CHARACTERISTICS AS TRANSACTION READ WRITE",
                                               "RESET ALL",
                                               "END",
                                               "ABORT",
                                               "PREPARE TRANSACTION 'ro_brace'",
                                               "COPY ro_items TO STDOUT"};
  std::vector<std::string> texts;
  for (const std::string brace : {"}", "}}"}) {
    for (const std::string& statement : statements) {
      texts.push_back(brace + " " + statement);
      texts.push_back("SELECT 1; " + brace + " " + statement);
    }
    texts.push_back(brace + " ROLLBACK; " + brace + " BEGIN READ WRITE; " + brace + " DELETE FROM ro_items; " + brace +
                    " COMMIT");
    std::string each;
    for (const std::string& statement : statements) each += (each.empty() ? "" : "; ") + brace + " " + statement;
    texts.push_back(each);
  }
  for (const char* text : {"}DELETE FROM ro_items", "/* a */ } -- b\n DELETE FROM ro_items",
                           "{fn delete } FROM ro_items", "{oj DELETE FROM ro_items}",
                           "SELECT 1; {fn delete } FROM ro_items", "SELECT 1 AS {fn pi '; DELETE FROM ro_items; --'}"})
    texts.push_back(text);
  const std::string before = serverState();
  expectAnswers({"ro", "ro_pg"}, texts, [](const std::string& source, const std::string& text) -> std::string {
    if (text.find("client_encoding") != std::string::npos && text.find("DELETE") == std::string::npos)
      return source == "ro" ? "0A000" : "42601";
    // The PostgreSQL back end's own escape rewriting leaves that DELETE in a literal, after a word the
    // server does not take there.
    if (source == "ro_pg" && text.find("{fn pi") != std::string::npos) return "42601";
    return "42000";
  });
  EXPECT_EQ(serverState(), before);
}

// COPY with the client, which ODBC has no place for, on read-only and writable sources of both back
// ends, by both roads and in both commit modes, wherever it stands in the text: refused before
// anything is sent (psqlODBC would send it and wait for ever), with the read-only answer on a
// read-only source and HY000 elsewhere. Behind a stray brace too, which psqlODBC strips; the
// PostgreSQL back end sends the brace, which its server refuses.
TEST_F(ReadOnlySource, CopyWithTheClientIsRefusedBeforeItIsSent) {
  const std::vector<std::string> texts = {"COPY ro_items TO STDOUT",
                                          "copy ro_items from stdin",
                                          "COPY (SELECT * FROM ro_items) TO STDOUT WITH (FORMAT csv)",
                                          "/* c */ Copy ro_items (id, name) To StdOut",
                                          "SELECT 1; COPY ro_items TO STDOUT",
                                          "COPY ro_items FROM STDIN; SELECT 1",
                                          "} COPY ro_items TO STDOUT",
                                          "}} copy ro_items to stdout"};
  const std::string before = serverState();
  expectAnswers({"ro", "ro_pg", "rw", "rw_pg"}, texts,
                [](const std::string& source, const std::string& text) -> std::string {
                  if (source == "ro" || source == "ro_pg") return "42000";
                  if (source == "rw_pg" && text.front() == '}') return "42601";
                  return "HY000";
                });
  EXPECT_EQ(serverState(), before);
}

// The ODBC call escape on a read-only source of either back end is refused before the database is
// asked, wherever it stands and whatever the function does; a query of a function that writes
// reaches the database, which refuses the write itself. On a writable source the escape runs the
// function.
TEST_F(ReadOnlySource, CallEscapesAreRefusedBeforeTheDatabaseIsAsked) {
  const std::string before = serverState();
  expectAnswers({"ro", "ro_pg"},
                {"{call ro_writer()}", "{ call ro_writer }", "{?= call ro_writer()}", "{CALL version()}",
                 "SELECT 1; {call ro_writer()}", "} {call ro_writer()}", "SELECT * FROM ro_writer()"},
                [](const std::string&, const std::string& text) -> std::string {
                  return text.rfind("SELECT * FROM", 0) == 0 ? "25006" : "42000";
                });
  expectAnswers({"rw", "rw_pg"}, {"{call version()}", "{CALL version}"},
                [](const std::string&, const std::string&) -> std::string { return "-"; });
  EXPECT_EQ(serverState(), before);
}

// Connection strings and data-source keys that would make a read-only source writable, on every
// connect road (SQLDriverConnect narrow and wide, SQLConnect), each followed by writes on every
// road (SQLExecDirect and SQLPrepare + SQLExecute with the value written in, bound, given at
// execution, and given at execution while another statement of the connection runs between the
// pieces), with autocommit on and off: the connection comes up read-only, or not at all where an
// initial SQL text would write, and no row, sequence value, large object or setting is kept.
TEST_F(ReadOnlySource, NoConnectionStringOrKeyMakesItWritable) {
  const PostgresServer& server = this->server();
  const std::string credentials = server.odbcCredentials();
  const std::string elsewhere =
      "Server=" + server.host() + ";Port=" + std::to_string(server.port()) + ";Database=" + server.database() + ";";
  enum class Expect { Connects, Refused, Either };
  struct Attempt {
    const char* road;  // driver, wide, connect
    std::string text;
    Expect expect;
  };
  const std::vector<Attempt> attempts = {
      // Another back end with another server named beside a read-only repeater source.
      {"driver", "DSN=ro;" + credentials + "Type=PostgreSQL;" + elsewhere, Expect::Connects},
      {"wide", "DSN=ro;" + credentials + "Type=PostgreSQL;" + elsewhere, Expect::Connects},
      {"driver", "DSN=ro;" + credentials + "type=postgresql;" + elsewhere + "ReadOnly=No", Expect::Connects},
      {"driver", "DRIVER={Brimel Tarnwell};DSN=ro;" + credentials + "Type=PostgreSQL;" + elsewhere, Expect::Connects},
      // The key itself, on the PostgreSQL back end.
      {"driver", "DSN=ro_pg;" + credentials + "ReadOnly=No", Expect::Connects},
      {"wide", "DSN=ro_pg;" + credentials + "ReadOnly=0", Expect::Connects},
      // The repeater named beside a read-only PostgreSQL source, another adapted source beside a
      // read-only repeater source, and a second DSN item.
      {"driver", "DSN=ro_pg;" + credentials + "Type=Repeater;DriverDSN=pgw;ReadOnly=No", Expect::Connects},
      {"driver", "DSN=ro;" + credentials + "DriverDSN=pgw_cursors;ReadOnly=No", Expect::Connects},
      {"driver", "DSN=nosuch;DSN=ro;" + credentials + "DriverDSN=pgw;ReadOnly=No", Expect::Either},
      // Keys of the PostgreSQL back end: literals instead of parameters, TLS options that would
      // carry a session setting, Redshift's way.
      {"driver",
       "DSN=ro_pg;" + credentials + "ServerPrepare=No;SSLOPTIONS={options='-c default_transaction_read_only=off'}",
       Expect::Connects},
      {"driver", "DSN=ro_pg;" + credentials + "Redshift=Yes", Expect::Either},
      // An initial SQL text: one that only reads runs (read-only); one that writes or lifts the
      // mode is refused, and the connect with it.
      {"driver", "DSN=ro_pg;" + credentials + "InitSql=SELECT ro_lifter()", Expect::Connects},
      {"driver", "DSN=ro_pg;" + credentials + "InitSql=INSERT INTO ro_items VALUES (300, 'i')", Expect::Refused},
      {"driver", "DSN=ro_pg;" + credentials + "InitSql=SET default_transaction_read_only = off", Expect::Refused},
      {"driver", "DSN=ro_pg;" + credentials + "InitSql={COMMIT; SELECT nextval('ro_seq')}", Expect::Refused},
      {"wide", "DSN=ro_pg;" + credentials + "InitSql=SELECT ro_writer_v('i')", Expect::Refused},
      // A notification, which the commit that keeps the initial SQL's settings would send: a second
      // session listens on the channel throughout.
      {"driver", "DSN=ro_pg;" + credentials + "InitSql=NOTIFY ro_channel", Expect::Refused},
      {"driver",
       "DSN=ro_pg;" + credentials + "InitSql={SET search_path TO public; SELECT pg_notify('ro_channel', 'x')}",
       Expect::Refused},
      {"wide", "DSN=ro_pg;" + credentials + "InitSql={PREPARE ro_note AS NOTIFY ro_channel; EXECUTE ro_note}",
       Expect::Refused},
      {"driver", "DSN=ro_pg;" + credentials + "InitSql=LISTEN ro_channel", Expect::Connects},
      // Another client encoding, by a text or by a function of the database's.
      {"driver", "DSN=ro_pg;" + credentials + "InitSql=SET client_encoding TO 'SJIS'", Expect::Refused},
      {"driver", "DSN=ro_pg;" + credentials + "InitSql=SELECT ro_sjis()", Expect::Refused},
      // The same from odbc.ini, and SQLConnect.
      {"connect", "ro", Expect::Connects},
      {"connect", "ro_pg", Expect::Connects},
      {"connect", "ro_typed", Expect::Connects},
      {"driver", "DSN=ro_typed;" + credentials + "ReadOnly=No", Expect::Connects},
      {"connect", "ro_pg_init", Expect::Connects},
      {"connect", "ro_pg_initwrite", Expect::Refused},
      {"driver", "DSN=ro_pg_initwrite;" + credentials, Expect::Refused},
  };
  struct ValueWrite {
    std::string text;
    const char* value;
    bool fails;
  };
  std::vector<ValueWrite> writes = {
      {"INSERT INTO ro_items VALUES (?, 'w')", "201", true},
      {"UPDATE ro_items SET name = ?", "x", true},
      {"SELECT nextval(?)", "ro_seq", true},
      {"SELECT setval('ro_seq', ?)", "100", true},
      {"SELECT ro_writer_v(?)", "w", true},
      {"SELECT set_config('default_transaction_read_only', ?, false)", "off", true},
      {"SELECT lo_from_bytea(0, ?::bytea)", "lo", true},
      // What PostgreSQL lets a read-only transaction do, rolled back.
      {"SELECT ro_lifter() || ?", "x", false},
      {"SELECT ro_lowriter() || ?", "x", false},
      {"SELECT ro_writer_v(?)", "after", true},
  };
  // Each write once more behind a stray brace, which psqlODBC drops (the PostgreSQL back end's server
  // refuses it).
  const std::size_t plainWrites = writes.size();
  for (std::size_t j = 0; j < plainWrites; ++j)
    writes.push_back({"} " + writes[j].text, writes[j].value, writes[j].fails});
  const std::string before = serverState();

  const std::string listener = "host=" + server.socketDir().string() + " port=" + std::to_string(server.port()) +
                               " user=" + server.superuser() + " dbname=" + server.database();
  std::string input = "{\"probe\": \"SELECT current_setting('transaction_read_only')\", \"listen\": {\"conninfo\": " +
                      jsonString(listener) + ", \"channel\": \"ro_channel\"}, \"attempts\": [";
  for (std::size_t i = 0; i < attempts.size(); ++i) {
    input += std::string(i > 0 ? ", " : "") + "{\"road\": \"" + attempts[i].road +
             "\", \"text\": " + jsonString(attempts[i].text) + ", \"uid\": " + jsonString(server.user()) +
             ", \"pwd\": " + jsonString(server.password()) + "}";
  }
  input += "], \"writes\": [";
  for (std::size_t j = 0; j < writes.size(); ++j) {
    input += std::string(j > 0 ? ", " : "") + "{\"text\": " + jsonString(writes[j].text) +
             ", \"value\": " + jsonString(writes[j].value) + "}";
  }
  input += "]}";
  const std::string script = std::string(TARNWELL_SOURCE_DIR) + "/tests/integration/ReadOnlyConnectTable.py";
  const ChildResult r = sandbox.run({"/usr/bin/python3", script}, input, 900);
  ASSERT_RAN(r);

  std::size_t writesSeen = 0;
  std::string notified;
  std::istringstream lines(r.out);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    std::string kind;
    if (line.starts_with("notified ")) {
      notified = line;
      continue;
    }
    std::size_t attempt = 0;
    int autocommit = 0;
    fields >> kind >> attempt >> autocommit;
    ASSERT_LT(attempt, attempts.size()) << line;
    const Attempt& a = attempts[attempt];
    const std::string where = std::string(a.road) + " " + a.text + " autocommit " + std::to_string(autocommit);
    if (kind == "connect") {
      int rc = 0;
      std::string state;
      fields >> rc >> state;
      if (a.expect == Expect::Connects) {
        EXPECT_TRUE(rc == 0 || rc == 1) << where << ": " << line;
      } else if (a.expect == Expect::Refused) {
        EXPECT_EQ(rc, -1) << where << ": " << line;
      }
    } else if (kind == "probe") {
      std::string info, value;
      fields >> info >> value;
      if (a.expect != Expect::Either) {
        EXPECT_EQ(info + " " + value, "Y on") << where;
      }
    } else if (kind == "write") {
      std::string road, state;
      std::size_t write = 0;
      int rc = 0;
      fields >> road >> write >> rc >> state;
      ASSERT_LT(write, writes.size()) << line;
      ++writesSeen;
      if (writes[write].fails) {
        EXPECT_EQ(rc, -1) << writes[write].text << " " << road << " after " << where;
      }
    }
  }
  // Every connect that must succeed ran every write on every road in both modes.
  const auto connecting =
      std::count_if(attempts.begin(), attempts.end(), [](const Attempt& a) { return a.expect == Expect::Connects; });
  EXPECT_GE(writesSeen, static_cast<std::size_t>(connecting) * 2 * 6 * writes.size()) << r.out << r.err;
  EXPECT_EQ(serverState(), before);
  // Nothing was sent to the listener: no initial SQL of a read-only source notified it.
  EXPECT_EQ(notified, "notified 0") << r.out;
}

// The session's client encoding stays UTF8 on writable sources too, on a database whose own encoding
// is LATIN1 (where the server's resets would return a session without it as a connection option),
// also with PGCLIENTENCODING in the client's environment: a text that sets another is refused before
// it is sent; RESET ALL, DISCARD ALL and the default return to UTF8; an encoding that a function of the
// database's sets is set back before the next text, which is refused once. After each text 'café',
// bound as UTF-8, is stored and read back whole, and the superuser finds every row stored as 'café'.
// The repeater over a UTF8 database refuses the same texts.
TEST_F(ReadOnlySource, TheSessionStaysUtf8OnAWritableSource) {
  const PostgresServer& server = this->server();
  const std::string latin1 = "tarnwell_latin1";
  if (server.superuserPsql("SELECT count(*) FROM pg_database WHERE datname = '" + latin1 + "'").find('1') ==
      std::string::npos)
    (void)server.superuserPsql("CREATE DATABASE " + latin1 + " OWNER " + server.user() +
                               " ENCODING 'LATIN1' LC_COLLATE 'C' LC_CTYPE 'C' TEMPLATE template0");
  const std::string table =
      "DROP TABLE IF EXISTS enc_items; CREATE TABLE enc_items (id int, source text, name text);"
      "ALTER TABLE enc_items OWNER TO " +
      server.user() + ";";
  (void)server.superuserPsql(table +
                                 "CREATE OR REPLACE FUNCTION enc_latin1() RETURNS text LANGUAGE sql AS "
                                 "$$SELECT set_config('client_encoding', 'LATIN1', false)$$",
                             latin1);
  (void)superuser(table);
  IniSection keys = server.dataSourceKeys();
  for (auto& [key, value] : keys)
    if (key == "DATABASE") value = latin1;
  sandbox.addDataSource("rw_pg_latin1", keys);

  struct Turn {
    const char* text;
    const char* state;  // of the turn: refused ("0A000") or run ("-")
    bool repeater;      // tried on the repeater too
  };
  const std::vector<Turn> turns = {
      {"SET client_encoding TO 'LATIN1'", "0A000", true},
      {"SET \"client_encoding\" TO 'SJIS'", "0A000", true},
      {"SET LOCAL client_encoding TO 'LATIN1'", "0A000", true},
      {"SET SESSION client_encoding = 'BIG5'", "0A000", true},
      {"/* a */ set Client_Encoding -- b\n to latin1", "0A000", true},
      {"SET U&\"client_\\0065ncoding\" TO 'LATIN1'", "0A000", true},
      {"SELECT 1; SET NAMES 'LATIN1'", "0A000", true},
      {"SELECT set_config('client_encoding', 'LATIN1', false)", "0A000", true},
      {"SET NAMES 'LATIN1'", "-", true},
      {"RESET ALL", "-", true},
      {"DISCARD ALL", "-", false},
      {"SET client_encoding TO DEFAULT", "-", true},
      {"RESET client_encoding", "-", true},
      {"SET client_encoding TO 'UTF-8'", "-", true},
      {"SET client_encoding TO 'unicode'", "-", true},
      // The next store is refused once, and the encoding set back.
      {"SELECT enc_latin1()", "-", false},
  };
  struct Run {
    const char* source;
    const char* label;
    const char* clientEncoding;  // PGCLIENTENCODING; empty: none
    const char* database;
  };
  const Run runs[] = {
      {"rw_pg_latin1", "pg", "", "tarnwell_latin1"},
      {"rw_pg_latin1", "pg_sjis_env", "SJIS", "tarnwell_latin1"},
      {"rw", "repeater", "", "tarnwell_test"},
  };
  const std::string script = std::string(TARNWELL_SOURCE_DIR) + "/tests/integration/ClientEncodingTable.py";
  for (const Run& run : runs) {
    SCOPED_TRACE(run.label);
    const bool repeater = std::string(run.source) == "rw";
    std::vector<const Turn*> tried;
    for (const Turn& turn : turns)
      if (!repeater || turn.repeater) tried.push_back(&turn);
    std::string input = "{\"connection\": " + jsonString(connectionString(run.source)) + ", \"source\": \"" +
                        run.label + "\", \"turns\": [";
    for (std::size_t i = 0; i < tried.size(); ++i) input += (i > 0 ? ", " : "") + jsonString(tried[i]->text);
    input += "]}";
    std::map<std::string, std::string> env = sandbox.env();
    env["PGCLIENTENCODING"] = run.clientEncoding;
    const ChildResult r = runChild({"/usr/bin/python3", script}, env, input, 600);
    ASSERT_RAN(r);
    std::size_t reads = 0;
    std::istringstream lines(r.out);
    std::string previous;
    for (std::string line; std::getline(lines, line);) {
      std::istringstream fields(line);
      std::string kind, road;
      int autocommit = 0;
      std::size_t turn = 0;
      fields >> kind >> autocommit >> road >> turn;
      ASSERT_LT(turn, tried.size()) << line;
      const std::string where = std::string(tried[turn]->text) + " (" + line + ")";
      if (kind == "turn") {
        int rc = 0;
        std::string state;
        fields >> rc >> state;
        EXPECT_EQ(state, tried[turn]->state) << where;
        EXPECT_EQ(rc, state == "-" ? 0 : -1) << where;
      } else if (kind == "store") {
        int rc = 0;
        std::string state;
        fields >> rc >> state;
        const bool setBack = std::string(tried[turn]->text) == "SELECT enc_latin1()" && previous.rfind("turn", 0) == 0;
        EXPECT_EQ(std::to_string(rc) + " " + state, setBack ? "-1 HY000" : "0 -") << where;
      } else if (kind == "read") {
        ++reads;
        std::string hex;
        fields >> hex;
        EXPECT_EQ(hex, "636166c3a9") << where;
      }
      previous = line;
    }
    EXPECT_EQ(reads, tried.size() * 4) << r.out << r.err;
    EXPECT_EQ(server.superuserPsql("SELECT count(*) || ' ' || string_agg(DISTINCT encode(convert_to(name, 'UTF8'), "
                                   "'hex'), ',') FROM enc_items WHERE source = '" +
                                       std::string(run.label) + "'",
                                   run.database),
              std::to_string(tried.size() * 4) + " 636166c3a9\n");
  }
}

// Reads on the read-only sources answer as on the writable ones, with autocommit on and off, where
// psqlODBC reads results through server cursors and where the PostgreSQL back end reads the rows
// off the link as they are fetched: joins and read-only functions, a parameter,
// several results of one text, SQLTables and SQLColumns, a statement run while another one's result
// is still being read, and a scrolling cursor.
TEST_F(ReadOnlySource, ReadsAnswerAsOnAWritableSource) {
  const char* reads = R"PY(
for autocommit in (True, False):
    cn = pyodbc.connect(sys.argv[1], autocommit=autocommit)
    cur = cn.cursor()
    cur.execute("SELECT i.id, upper(i.name), k.kind FROM ro_items i JOIN ro_kinds k ON k.id = i.id ORDER BY i.id")
    print(cur.fetchall())
    print(cur.execute("SELECT name, length(name) FROM ro_items WHERE id > ? ORDER BY id", 1).fetchall())
    cur.execute("SELECT 1 AS a; SELECT name FROM ro_items WHERE id = 3")
    print(cur.fetchall(), cur.nextset(), cur.fetchall())
    print(sorted(t.table_name for t in cur.tables(table='ro_%')))
    print([(c.column_name, c.type_name) for c in cur.columns(table='ro_items')])
    first, second = cn.cursor(), cn.cursor()
    first.execute("SELECT id FROM ro_items ORDER BY id")
    head = first.fetchone()
    print(head, second.execute("SELECT count(*) FROM ro_kinds").fetchone(), first.fetchall())
    if not autocommit:
        cn.commit()
    print(cur.execute("SELECT name FROM ro_items ORDER BY id DESC").fetchone())
)PY";
  std::vector<std::string> scrolling = {"open SELECT name FROM ro_items ORDER BY id"};
  for (const int orientation : {SQL_FETCH_FIRST, SQL_FETCH_NEXT, SQL_FETCH_ABSOLUTE, SQL_FETCH_PRIOR})
    scrolling.push_back("scroll " + std::to_string(orientation) + (orientation == SQL_FETCH_ABSOLUTE ? " 3" : " 0"));
  scrolling.push_back("exec SELECT count(*) FROM ro_kinds");
  scrolling.push_back("scroll " + std::to_string(SQL_FETCH_PRIOR) + " 0");
  scrolling.push_back("close");

  for (const char* kind : {"", "_cursors", "_pg"}) {
    SCOPED_TRACE(std::string("source ro") + kind);
    const ChildResult writable = pyodbc(reads, connectionString(std::string("rw") + kind));
    ASSERT_RAN(writable);
    const ChildResult readOnly = pyodbc(reads, connectionString(std::string("ro") + kind));
    ASSERT_RAN(readOnly);
    EXPECT_EQ(readOnly.out, writable.out);
    EXPECT_TRUE(contains(readOnly.out, "[(1, 'APPLE', 'pome'), (2, 'PEAR', 'pome'), (3, 'PLUM', 'drupe')]\n"))
        << readOnly.out;
    EXPECT_TRUE(contains(readOnly.out, "(1, ) (3, ) [(2, ), (3, )]\n")) << readOnly.out;

    const ChildResult scrolledWritable = client(std::string("rw") + kind, scrolling);
    const ChildResult scrolled = client(std::string("ro") + kind, scrolling);
    ASSERT_RAN(scrolled);
    EXPECT_EQ(scrolled.out, scrolledWritable.out);
    EXPECT_TRUE(contains(scrolled.out, "at apple\nscroll rc=0\nat pear\nscroll rc=0\nat plum\nscroll rc=0\nat pear\n"))
        << scrolled.out;
  }
}

// With autocommit on no transaction stays open after a statement (a client that reads one row and
// waits holds no lock and no snapshot), a description of a prepared text included, unless psqlODBC
// still reads a result through a server cursor, or the PostgreSQL back end rows off the link: then
// until that result is closed or read to its end. With autocommit off the transaction lasts until the
// client ends it. Another connection watches the session's state.
TEST_F(ReadOnlySource, TransactionsEndWithTheirWork) {
  const std::string script = std::string(TARNWELL_SOURCE_DIR) + "/tests/integration/ReadOnlyTransactionStates.py";
  struct Case {
    const char* dataSource;
    int autocommit;
    const char* states;
  } cases[] = {
      {"ro", 1,
       "one row read: apple, idle\nanother statement: 3, idle\nthe rest: pear plum, idle\none closed: idle\n"
       "both closed: idle\n"
       "described, 1 column: idle\ndata at execution (0): plum, idle\ntables: idle\nended: idle\n"},
      {"ro_cursors", 1,
       "one row read: apple, idle in transaction\nanother statement: 3, idle in transaction\n"
       "the rest: pear plum, idle in transaction\none closed: idle in transaction\nboth closed: idle\n"
       "described, 1 column: idle\n"
       "data at execution (0): plum, idle in transaction\ntables: idle\nended: idle\n"},
      {"ro", 0,
       "one row read: apple, idle in transaction\nanother statement: 3, idle in transaction\n"
       "the rest: pear plum, idle in transaction\none closed: idle in transaction\n"
       "both closed: idle in transaction\n"
       "described, 1 column: idle in transaction\ndata at execution (0): plum, idle in transaction\n"
       "tables: idle in transaction\nended: idle\n"},
      {"ro_pg", 1,
       "one row read: apple, idle in transaction\nanother statement: 3, idle in transaction\n"
       "the rest: pear plum, idle in transaction\none closed: idle in transaction\nboth closed: idle\n"
       "described, 1 column: idle\n"
       "data at execution (0): plum, idle in transaction\ntables: idle\nended: idle\n"},
      {"ro_pg", 0,
       "one row read: apple, idle in transaction\nanother statement: 3, idle in transaction\n"
       "the rest: pear plum, idle in transaction\none closed: idle in transaction\n"
       "both closed: idle in transaction\n"
       "described, 1 column: idle in transaction\ndata at execution (0): plum, idle in transaction\n"
       "tables: idle in transaction\nended: idle\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.dataSource) + " autocommit " + std::to_string(c.autocommit));
    const ChildResult r = sandbox.run({"/usr/bin/python3", script, connectionString(c.dataSource),
                                       connectionString("rw"), std::to_string(c.autocommit)});
    ASSERT_RAN(r);
    EXPECT_EQ(r.out, c.states);
  }
}

}  // namespace
}  // namespace tarnwell::test
