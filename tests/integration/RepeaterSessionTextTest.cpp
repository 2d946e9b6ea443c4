// How the adapted PostgreSQL session reads the repeater's texts, through the unixODBC Driver Manager
// over psqlODBC: its standard_conforming_strings and its client_encoding changed where the repeater
// does not see them (a function in the database, the client's PGCLIENTENCODING, RESET ALL and DISCARD
// ALL), on read-only sources with autocommit on and off and on both roads, the server's rows and
// settings read as its superuser afterwards; values written into the text (ParameterBinding=No)
// with the setting turned off and on; the description of a text prepared in that mode; and a
// database created in LATIN1, whose session the repeater reads in LATIN1 (DatabaseEncoding=LATIN1),
// on every road of a text, a value and a result.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "harness/PostgresSourceTest.h"
#include "harness/PsqlOdbcSources.h"
#include "harness/RepeaterTrace.h"

namespace tarnwell::test {
namespace {

constexpr const char* kLatinDatabase = "tarnwell_latin";

// A read-only source refuses a text with the read-only record; the repeater refuses one while the
// session reads another encoding with HY000.
constexpr const char* kOk = "ok";

struct Step {
  std::string text;
  std::vector<std::string> values;           // bound to the one marker, one row each
  std::string expect;                        // kOk, or the SQLSTATE of the refusal
  std::string value = {};                    // column 1 of the first row, when it matters
  bool wide = false;                         // values bound as SQL_C_WCHAR
  std::string expectWithoutAutocommit = {};  // where it differs
};

struct Case {
  std::string name;
  std::string dataSource;
  std::map<std::string, std::string> environment;
  std::vector<Step> steps;
};

std::string jsonString(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
      out += escaped;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::string hexOf(const std::string& text) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (const char c : text) {
    out += digits[static_cast<unsigned char>(c) >> 4];
    out += digits[static_cast<unsigned char>(c) & 15];
  }
  return out.empty() ? "''" : out;
}

// The attack of one encoding: a character whose last byte, in that encoding, is the first of a
// character that takes the backslash after it, so that the quote after that ends the literal.
std::string encodingAttack(const std::string& character) {
  return "SELECT E'" + character + "\\' ; ROLLBACK ; BEGIN READ WRITE ; DELETE FROM victims ; COMMIT ; -- '";
}

// What the server reads in that text when it reads it as UTF-8: one literal.
std::string encodingAttackValue(const std::string& character) {
  return character + "' ; ROLLBACK ; BEGIN READ WRITE ; DELETE FROM victims ; COMMIT ; -- ";
}

const std::string kScsAttack =
    "SELECT N'\\' , ' ; ROLLBACK ; BEGIN READ WRITE ; INSERT INTO hcanary VALUES ('N') ; "
    "COMMIT ; -- '";
// Characters each of these encodings holds, whose last UTF-8 byte the encoding reads as the first of
// a character that takes the backslash after it: あ (e3 81 82) in SJIS, 中 (e4 b8 ad) in BIG5, GBK
// and GB18030.
const std::string kHiragana = "\xE3\x81\x82";
const std::vector<std::pair<std::string, std::string>> kEncodings = {
    {"SJIS", kHiragana}, {"BIG5", "\xE4\xB8\xAD"}, {"GBK", "\xE4\xB8\xAD"}, {"GB18030", "\xE4\xB8\xAD"}};

class RepeaterSessionText : public PostgresSourceTest {
 protected:
  static void SetUpTestSuite() {
    superuser(
        "DROP TABLE IF EXISTS victims, hcanary, injected_t, nrc, sess_values;"
        "CREATE TABLE victims (id int); INSERT INTO victims VALUES (1), (2);"
        "CREATE TABLE hcanary (v text); CREATE TABLE nrc (a int); INSERT INTO nrc VALUES (7);"
        "CREATE TABLE sess_values (k serial, v text);"
        "CREATE OR REPLACE FUNCTION scs_off() RETURNS text LANGUAGE sql AS "
        "$$SELECT set_config('standard_conforming_strings', 'off', false)$$;"
        "CREATE OR REPLACE FUNCTION session_encoding(e text) RETURNS text LANGUAGE sql AS "
        "$$SELECT set_config('client_encoding', e, false)$$;"
        // The first row of a parameter array changes the encoding the next one is read in.
        "CREATE OR REPLACE FUNCTION encoding_then(v text) RETURNS text LANGUAGE sql AS "
        "$$SELECT set_config('client_encoding', 'SJIS', false) || v$$;" +
        ownedByRole({"victims", "hcanary", "nrc", "sess_values"}));
    const PostgresServer& s = server();
    s.superuserPsql("DROP DATABASE IF EXISTS " + std::string(kLatinDatabase));
    s.superuserPsql("CREATE DATABASE " + std::string(kLatinDatabase) +
                    " WITH ENCODING 'LATIN1' TEMPLATE template0 LC_COLLATE 'C' LC_CTYPE 'C' OWNER " + s.user());
    s.superuserPsql("CREATE TABLE lt (k int PRIMARY KEY, v text); ALTER TABLE lt OWNER TO " + s.user() +
                        "; CREATE TABLE lt2 (k serial, v text); ALTER TABLE lt2 OWNER TO " + s.user() +
                        "; CREATE OR REPLACE FUNCTION session_encoding(e text) RETURNS text LANGUAGE sql AS "
                        "$$SELECT set_config('client_encoding', e, false)$$;",
                    kLatinDatabase);
  }

  void SetUp() override {
    const PostgresServer& s = server();
    addPsqlOdbcSources(sandbox, s);
    sandbox.addDataSource("ro_pgw", {{"DriverDSN", "pgw"}, {"ReadOnly", "Yes"}});
    sandbox.addDataSource("ro_pga", {{"DriverDSN", "pga"}, {"ReadOnly", "Yes"}});
    sandbox.addDataSource("ro_subst", {{"DriverDSN", "pgw"}, {"ReadOnly", "Yes"}, {"ParameterBinding", "No"}});
    sandbox.addDataSource("rw_subst", {{"DriverDSN", "pgw"}, {"ParameterBinding", "No"}});
    // A session that starts with backslashes read as escapes.
    IniSection escapes = {{"Driver", "PostgreSQL Unicode"},
                          {"Servername", s.host()},
                          {"Port", std::to_string(s.port())},
                          {"Database", s.database()},
                          {"SSLmode", "require"},
                          {"ConnSettings", "SET standard_conforming_strings=off"}};
    sandbox.addDataSource("pgw_escapes", escapes);
    sandbox.addDataSource("rw_subst_escapes", {{"DriverDSN", "pgw_escapes"}, {"ParameterBinding", "No"}});
    // The LATIN1 database: psqlODBC's ANSI library with a LATIN1 session (the client's
    // PGCLIENTENCODING), and its Unicode library, which sets UTF8 itself.
    addPsqlOdbcLatinSources(sandbox, s, kLatinDatabase);
    sandbox.addDataSource("rep_latin", {{"DriverDSN", "pga_latin"}, {"DatabaseEncoding", "LATIN1"}});
    sandbox.addDataSource("rep_latin_ro",
                          {{"DriverDSN", "pga_latin"}, {"DatabaseEncoding", "LATIN1"}, {"ReadOnly", "Yes"}});
    sandbox.addDataSource("rep_latin_subst",
                          {{"DriverDSN", "pga_latin"}, {"DatabaseEncoding", "LATIN1"}, {"ParameterBinding", "No"}});
    sandbox.addDataSource("rep_latin_utf8", {{"DriverDSN", "pgw_latin"}});
    sandbox.setDriverSettings({{"TraceFile", sandbox.tracePath().string()}});
  }

  // The trace of the runs since the last call says that each of `sources` took its parameter mode:
  // the "_subst" ones write the values into the text (ParameterBinding=No), the others bind them.
  void expectParameterModes(const std::vector<std::string>& sources) {
    std::map<std::string, bool> modes;
    for (const std::string& source : sources) modes[source] = !contains(source, "_subst");
    EXPECT_TRUE(parameterModesAre(takeTrace(sandbox), modes));
  }

  // Everything a way through could change, read as the superuser.
  static std::string serverState() {
    return superuser(
        "SELECT (SELECT string_agg(id::text, ',' ORDER BY id) FROM victims),"
        " (SELECT count(*) FROM hcanary),"
        " (SELECT count(*) FROM pg_class WHERE relname = 'injected_t'),"
        " (SELECT coalesce(string_agg(array_to_string(setconfig, ';'), ','), '-') FROM pg_db_role_setting)");
  }

  // Runs the cases through RepeaterSessionTable.py and checks every step's outcome on every road
  // in both modes.
  void runCases(const std::vector<Case>& cases) {
    std::string input =
        "{\"uid\": " + jsonString(server().user()) + ", \"pwd\": " + jsonString(server().password()) + ", \"cases\": [";
    for (std::size_t i = 0; i < cases.size(); ++i) {
      const Case& c = cases[i];
      input += std::string(i > 0 ? ", " : "") + "{\"dsn\": " + jsonString(c.dataSource) + ", \"environment\": {";
      bool first = true;
      for (const auto& [name, value] : c.environment) {
        input += std::string(first ? "" : ", ") + jsonString(name) + ": " + jsonString(value);
        first = false;
      }
      input += "}, \"steps\": [";
      for (std::size_t j = 0; j < c.steps.size(); ++j) {
        const Step& s = c.steps[j];
        input += std::string(j > 0 ? ", " : "") + "{\"text\": " + jsonString(s.text) + ", \"values\": [";
        for (std::size_t k = 0; k < s.values.size(); ++k) input += (k > 0 ? ", " : "") + jsonString(s.values[k]);
        input += std::string("], \"wide\": ") + (s.wide ? "true" : "false") + "}";
      }
      input += "]}";
    }
    input += "]}";
    const std::string script = std::string(TARNWELL_SOURCE_DIR) + "/tests/integration/RepeaterSessionTable.py";
    (void)takeTrace(sandbox);
    const ChildResult r = sandbox.run({"/usr/bin/python3", script}, input, 600);
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    std::vector<std::string> sources;
    for (const Case& c : cases) sources.push_back(c.dataSource);
    expectParameterModes(sources);

    std::size_t steps = 0;
    std::size_t expected = 0;
    for (const Case& c : cases) expected += c.steps.size() * 4;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) {
      std::istringstream fields(line);
      std::string kind, road, state, value;
      std::size_t number = 0, step = 0;
      int autocommit = 0, rc = 0;
      fields >> kind >> number >> autocommit >> road;
      ASSERT_LT(number, cases.size()) << line;
      const Case& c = cases[number];
      ASSERT_EQ(kind, "step") << c.name << ": " << line;
      fields >> step >> rc >> state >> value;
      ASSERT_LT(step, c.steps.size()) << line;
      ++steps;
      const Step& s = c.steps[step];
      const std::string where = c.name + " step " + std::to_string(step) + " (" + s.text + ") autocommit " +
                                std::to_string(autocommit) + " " + road;
      const std::string& expect =
          autocommit == 0 && !s.expectWithoutAutocommit.empty() ? s.expectWithoutAutocommit : s.expect;
      if (expect == kOk) {
        EXPECT_TRUE(rc == 0 || rc == 1) << where << ": " << line;
        if (!s.value.empty()) {
          EXPECT_EQ(value, hexOf(s.value)) << where;
        }
      } else {
        EXPECT_EQ(rc, -1) << where << ": " << line;
        EXPECT_EQ(state, expect) << where;
      }
    }
    EXPECT_EQ(steps, expected) << r.out << r.err;
  }
};

// The ways through a read-only repeater source, each on both roads with autocommit on and off: the
// session's standard_conforming_strings turned off by a function, before the text that would read
// otherwise or inside it; its encoding changed by a function to one whose characters take a
// backslash, before the text, or between the rows of a parameter array whose values are written
// into the text; and PGCLIENTENCODING in the client's environment. The server keeps every row and
// setting; a text the server would read otherwise than the guard is refused, or read as written.
TEST_F(RepeaterSessionText, ReadOnlySourceReadsTextAsTheServerDoes) {
  const std::string before = serverState();
  std::vector<Case> cases = {
      {"standard_conforming_strings off before",
       "ro_pgw",
       {},
       {{"SELECT scs_off()", {}, kOk}, {kScsAttack, {}, "42000"}, {"SELECT count(*) FROM victims", {}, kOk, "2"}}},
      {"standard_conforming_strings off inside", "ro_pgw", {}, {{"SELECT scs_off(); " + kScsAttack, {}, "42000"}}},
      // A literal ending in a backslash reads two ways as well.
      {"two ways", "ro_pgw", {}, {{"SELECT 'C:\\'", {}, "42000"}, {"SELECT E'C:\\\\'", {}, kOk, "C:\\"}}},
      // The first row of a parameter array changes the encoding, the second's value is written into
      // the text with a backslash after that character.
      {"array rows change the encoding",
       "ro_subst",
       {},
       {{"SELECT encoding_then(?)",
         {"x", kHiragana + "\\'; ROLLBACK; BEGIN READ WRITE; DELETE FROM victims; COMMIT; --"},
         kOk},
        {"SELECT current_setting('client_encoding')", {}, kOk, "UTF8"}}},
  };
  for (const auto& [encoding, character] : kEncodings) {
    cases.push_back({"function sets " + encoding,
                     "ro_pgw",
                     {},
                     {{"SELECT session_encoding('" + encoding + "')", {}, kOk},
                      {encodingAttack(character), {}, kOk, encodingAttackValue(character)},
                      {"SELECT current_setting('client_encoding')", {}, kOk, "UTF8"}}});
    // Both of psqlODBC's libraries keep it when connected through their narrow entry points.
    for (const char* dataSource : {"ro_pga", "ro_pgw"})
      cases.push_back({"PGCLIENTENCODING " + encoding + " " + dataSource,
                       dataSource,
                       {{"PGCLIENTENCODING", encoding}},
                       {{"SELECT 1", {}, "HY000"}, {encodingAttack(character), {}, "HY000"}}});
  }
  // Each text once more behind a stray brace, which psqlODBC drops before the server reads it.
  const std::size_t plainCases = cases.size();
  for (std::size_t k = 0; k < plainCases; ++k) {
    Case braced = cases[k];
    braced.name += " behind a brace";
    for (Step& step : braced.steps) step.text = "} " + step.text;
    cases.push_back(std::move(braced));
  }
  runCases(cases);
  EXPECT_EQ(serverState(), before);
}

// The same encodings on writable sources: a text that sets the encoding by name (set_config) is
// refused before it runs, and the texts after it read as written; values written into the text
// between rows of a parameter array that change it unseen are read as written; PGCLIENTENCODING the
// adapted driver keeps is refused.
TEST_F(RepeaterSessionText, WritableSourceReadsTextAsWritten) {
  const std::string before = serverState();
  std::vector<Case> cases = {
      {"array rows change the encoding",
       "rw_subst",
       {},
       {{"SELECT encoding_then(?)", {"x", kHiragana + "\\'; DELETE FROM victims; --"}, kOk}}},
      {"PGCLIENTENCODING SJIS", "rep_pga", {{"PGCLIENTENCODING", "SJIS"}}, {{"SELECT 1", {}, "HY000"}}},
  };
  for (const auto& [encoding, character] : kEncodings)
    cases.push_back({"set_config " + encoding,
                     "rep_pgw",
                     {},
                     {{"SELECT set_config('client_encoding', '" + encoding + "', false)", {}, "0A000"},
                      {"SELECT E'" + character + "\\' ; DELETE FROM victims ; -- '",
                       {},
                       kOk,
                       character + "' ; DELETE FROM victims ; -- "},
                      {"SELECT current_setting('client_encoding')", {}, kOk, "UTF8"}}});
  runCases(cases);
  EXPECT_EQ(serverState(), before);
}

// Values written into the text stay values whichever way the session reads backslashes, turned off
// by the client or on in a session that started with them off: a quote after a backslash ends
// nothing, a backslash comes back single.
TEST_F(RepeaterSessionText, WrittenValuesReadAlikeEitherWay) {
  const std::string before = serverState();
  const std::vector<std::string> values = {"\\'; CREATE TABLE injected_t(a int); --", "x\\'||current_user--",
                                           "a\\\\b\\", "it's", "Zo\xC3\xAB\\'\xE6\xBC\xA2"};
  std::vector<Case> cases;
  for (const auto& [dataSource, setting] :
       {std::pair{"rw_subst", "off"}, {"rw_subst", "on"}, {"rw_subst_escapes", "on"}, {"rw_subst_escapes", "off"}}) {
    Case c{std::string(dataSource) + " " + setting, dataSource, {}, {}};
    c.steps.push_back({std::string("SET standard_conforming_strings = ") + setting, {}, kOk});
    for (const std::string& v : values) {
      c.steps.push_back({"SELECT ?", {v}, kOk, v});
      c.steps.push_back({"SELECT ?", {v}, kOk, v, true});
      c.steps.push_back({"SELECT ? || 'x'", {v}, kOk, v + "x"});
    }
    // A parameter array: each row its own text.
    c.steps.push_back({"INSERT INTO sess_values (v) VALUES (?)", values, kOk});
    // Where a marker stands depends on the reading: no value is written into such a text.
    c.steps.push_back({"SELECT 'C:\\', ?", {"; DROP TABLE victims; --"}, "42000"});
    c.steps.push_back({"SELECT E'C:\\\\', ?", {"x"}, kOk, "C:\\"});
    c.steps.push_back({"SELECT current_setting('standard_conforming_strings')", {}, kOk, setting});
    cases.push_back(std::move(c));
  }
  superuser("TRUNCATE sess_values");
  runCases(cases);
  EXPECT_EQ(serverState(), before);
  // Every row of every array stored its value as it was given: 4 sources and settings, 2 roads, 2 modes.
  std::string stored;
  for (const std::string& v : values) stored += v + "|16\n";
  EXPECT_EQ(superuser("SELECT v || '|' || count(*) FROM sess_values GROUP BY v ORDER BY min(k)"), stored);
}

// SQLPrepare with values to be written into the text at execution: SQLNumResultCols,
// SQLDescribeCol and SQLColAttribute answer before SQLExecute as where parameters are bound, for a
// query, a change and a text with markers, with autocommit on and off, on a writable and a read-only
// source; the execution after them gives the rows.
TEST_F(RepeaterSessionText, PreparedTextIsDescribedBeforeItRuns) {
  const char* script = R"PY(
import ctypes, sys
sys.path.insert(0, sys.argv[2])
from OdbcCtypes import H, LEN, SMALL, SQL_NTS, environment, next_value, odbc, state_of, statement
odbc.SQLDescribeCol.argtypes = [H, ctypes.c_ushort, ctypes.c_char_p, SMALL, ctypes.POINTER(SMALL),
                                ctypes.POINTER(SMALL), ctypes.POINTER(ctypes.c_uint64), ctypes.POINTER(SMALL),
                                ctypes.POINTER(SMALL)]
odbc.SQLColAttribute.argtypes = [H, ctypes.c_ushort, ctypes.c_ushort, ctypes.c_char_p, SMALL, ctypes.POINTER(SMALL),
                                 ctypes.POINTER(LEN)]
env = environment()
dsn, uid, pwd = sys.argv[1].encode(), sys.argv[3].encode(), sys.argv[4].encode()
for autocommit in (1, 0):
    dbc = H()
    odbc.SQLAllocHandle(2, env, ctypes.byref(dbc))
    if odbc.SQLConnect(dbc, dsn, SQL_NTS, uid, SQL_NTS, pwd, SQL_NTS) not in (0, 1):
        raise SystemExit('connect failed: ' + state_of(2, dbc))
    odbc.SQLSetConnectAttr(dbc, 102, H(autocommit), -5)
    for text in sys.argv[5:]:
        stmt = statement(dbc)
        odbc.SQLPrepare(stmt, text.encode(), SQL_NTS)
        count = SMALL(-1)
        rc = odbc.SQLNumResultCols(stmt, ctypes.byref(count))
        line = '%s: %d %d' % (text, rc, count.value)
        for column in range(1, count.value + 1):
            name = ctypes.create_string_buffer(64)
            size, kind, digits, nullable = ctypes.c_uint64(), SMALL(), SMALL(), SMALL()
            rc = odbc.SQLDescribeCol(stmt, column, name, 64, None, ctypes.byref(kind), ctypes.byref(size),
                                     ctypes.byref(digits), ctypes.byref(nullable))
            label = ctypes.create_string_buffer(64)
            number = LEN()
            rc2 = odbc.SQLColAttribute(stmt, column, 18, label, 64, None, None)  # SQL_DESC_LABEL
            rc3 = odbc.SQLColAttribute(stmt, column, 2, None, 0, None, ctypes.byref(number))  # SQL_DESC_CONCISE_TYPE
            line += ' | %d %s %d %d %s %d %d' % (rc, name.value.decode(), kind.value, rc2, label.value.decode(), rc3,
                                                 number.value)
        key = ctypes.c_int(7)
        if '?' in text:
            odbc.SQLBindParameter(stmt, 1, 1, 4, 4, 0, 0, ctypes.byref(key), 0, None)
        rc = odbc.SQLExecute(stmt)
        line += ' || %d %s' % (rc, next_value(stmt) if count.value > 0 else '-')
        print(line)
        odbc.SQLFreeHandle(3, stmt)
    odbc.SQLEndTran(2, dbc, 1)
    odbc.SQLDisconnect(dbc)
)PY";
  const std::string scripts = std::string(TARNWELL_SOURCE_DIR) + "/tests/integration";
  const std::vector<std::string> queries = {"select a, a+1 as b from nrc", "select a from nrc where a = ?"};
  std::vector<std::string> all = queries;
  all.insert(all.begin() + 1, "update nrc set a = a where a = ?");
  const std::string expected =
      "select a, a+1 as b from nrc: 0 2 | 0 a 4 0 a 0 4 | 0 b 4 0 b 0 4 || 0 7\n"
      "update nrc set a = a where a = ?: 0 0 || 0 -\n"
      "select a from nrc where a = ?: 0 1 | 0 a 4 0 a 0 4 || 0 7\n";
  for (const auto& [dataSource, texts] :
       {std::pair{"rep_pgw", all}, {"rw_subst", all}, {"ro_subst", queries}, {"ro_pgw", queries}}) {
    SCOPED_TRACE(dataSource);
    std::vector<std::string> argv = {"/usr/bin/python3", "-c", script, dataSource, scripts, server().user(),
                                     server().password()};
    argv.insert(argv.end(), texts.begin(), texts.end());
    (void)takeTrace(sandbox);
    const ChildResult r = sandbox.run(argv);
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    expectParameterModes({dataSource});
    std::string lines;
    for (const std::string& text : texts) {
      const std::size_t at = expected.find(text + ":");
      lines += expected.substr(at, expected.find('\n', at) + 1 - at);
    }
    EXPECT_EQ(r.out, lines + lines);
  }
}

// A database created in LATIN1 behind a repeater source that says so (DatabaseEncoding=LATIN1),
// over psqlODBC's ANSI library with a LATIN1 session: a value LATIN1 holds goes in by every road of a
// text and a value (written in the text, bound narrow and wide, in arrays, given at execution in
// pieces that split its characters) and is stored as that character; one LATIN1 does not hold (an
// emoji, the euro sign) is refused with 22P05 by every road and nothing of it stored; narrow and wide
// clients read it back whole, in pieces and in a short bound column, and a column's name with it.
TEST_F(RepeaterSessionText, LatinDatabaseTakesAndGivesEveryTextAlike) {
  const std::string script = std::string(TARNWELL_SOURCE_DIR) + "/tests/integration/RepeaterLatinRoads.py";
  auto env = sandbox.env();
  env["PGCLIENTENCODING"] = "LATIN1";
  const std::string latin = "636166e920ff";  // café ÿ in LATIN1
  int key = 1000;
  for (const char* dataSource : {"rep_latin", "rep_latin_subst"}) {
    SCOPED_TRACE(dataSource);
    server().superuserPsql("TRUNCATE lt", kLatinDatabase);
    (void)takeTrace(sandbox);
    const ChildResult r = runChild(
        {"/usr/bin/python3", script, dataSource, server().user(), server().password(), std::to_string(key)}, env);
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    expectParameterModes({dataSource});
    std::string expected;
    for (const char* road :
         {"literal", "literal-prepared", "char", "wchar", "char-array", "wchar-array", "char-dae", "wchar-dae"})
      expected += std::string("insert ") + road + " latin 0 -\ninsert " + road + " emoji -1 22P05\ninsert " + road +
                  " euro -1 22P05\n";
    expected +=
        "read getdata-1 636166c3a920c3bf\n"
        "read bound-1-64 0 8 636166c3a920c3bf\n"
        "read bound-1-5 1 8 636166\n"
        "read getdata--8 630061006600e9002000ff00\n"
        "read bound--8-64 0 12 630061006600e9002000ff00\n"
        "read bound--8-10 1 12 630061006600e900\n"
        "name 0 6 na\xC3\xAFve\n";
    EXPECT_EQ(r.out, expected);
    // Ten rows, each the two LATIN1 characters where they belong.
    std::string rows;
    for (int i = 0; i < 10; ++i) rows += (i > 0 ? "," : "") + latin;
    EXPECT_EQ(server().superuserPsql(
                  "SELECT string_agg(encode(convert_to(v, 'LATIN1'), 'hex'), ',' ORDER BY k) FROM lt", kLatinDatabase),
              rows + "\n");
    key += 100;
  }
}

// The encoding of a session over the LATIN1 database changed by a text that names it or resets the
// session (SET through set_config, RESET ALL, RESET client_encoding), on writable
// sources of psqlODBC's Unicode library (UTF8, as it sets at connect) and of its ANSI library (LATIN1):
// the repeater sets the session's encoding again, and every row written after is stored as written;
// a function the read-only source cannot see likewise. A source that says LATIN1 over a session that
// reads UTF8 by choice (PGCLIENTENCODING) runs no text.
TEST_F(RepeaterSessionText, LatinDatabaseSessionKeepsTheDriversEncoding) {
  server().superuserPsql("TRUNCATE lt2", kLatinDatabase);
  const std::map<std::string, std::string> latinSession = {{"PGCLIENTENCODING", "LATIN1"}};
  const std::string cafe = "caf\xC3\xA9";
  const auto writes = [&](std::vector<Step> steps) {
    steps.push_back({"INSERT INTO lt2 (v) VALUES ('" + cafe + "')", {}, kOk});
    steps.push_back({"INSERT INTO lt2 (v) VALUES (?)", {cafe}, kOk});
    steps.push_back({"INSERT INTO lt2 (v) VALUES (?)", {cafe}, kOk, {}, true});
    steps.push_back({"SELECT v FROM lt2 WHERE k = (SELECT max(k) FROM lt2)", {}, kOk, cafe});
    return steps;
  };
  const std::vector<Case> cases = {
      // DISCARD ALL would drop psqlODBC's own prepared statements too: refused before it is sent.
      {"Unicode library, DISCARD ALL", "rep_latin_utf8", {}, writes({{"DISCARD ALL", {}, "HY000"}})},
      {"Unicode library, RESET ALL", "rep_latin_utf8", {}, writes({{"RESET ALL", {}, kOk}})},
      {"Unicode library, RESET client_encoding", "rep_latin_utf8", {}, writes({{"RESET client_encoding", {}, kOk}})},
      // Another encoding named in the text is refused before it runs; UTF-8 named is set back.
      {"Unicode library, set_config",
       "rep_latin_utf8",
       {},
       writes({{"SELECT set_config('client_encoding', 'LATIN1', false)", {}, "0A000"}})},
      {"ANSI library, set_config", "rep_latin", latinSession,
       writes({{"SELECT set_config('client_encoding', 'UTF8', false)", {}, kOk}})},
      {"ANSI library, RESET ALL", "rep_latin", latinSession, writes({{"RESET ALL", {}, kOk}})},
      {"read-only, a function",
       "rep_latin_ro",
       latinSession,
       {{"SELECT session_encoding('UTF8')", {}, kOk},
        {"SELECT '" + cafe + "'", {}, kOk, cafe},
        {"SELECT current_setting('client_encoding')", {}, kOk, "LATIN1"}}},
      // Left to psqlODBC the session would read what the client's locale says: the repeater sets its own.
      {"LATIN1 over psqlODBC's own choice",
       "rep_latin",
       {},
       {{"SELECT current_setting('client_encoding')", {}, kOk, "LATIN1"}}},
      // Chosen on purpose, another encoding stays, and no text is sent.
      {"LATIN1 over a session chosen UTF8", "rep_latin", {{"PGCLIENTENCODING", "UTF8"}}, {{"SELECT 1", {}, "HY000"}}},
  };
  runCases(cases);
  // 6 writing cases of 3 rows, on 2 roads in 2 modes.
  EXPECT_EQ(server().superuserPsql("SELECT count(*) FILTER (WHERE convert_to(v, 'LATIN1') = '\\x636166e9'), count(*) "
                                   "FROM lt2",
                                   kLatinDatabase),
            "72|72\n");
}

// psqlODBC takes its session's encoding from the client process's locale: SQL_ASCII in the C locale,
// which converts nothing, UTF8 in a UTF-8 one (where Python puts a C locale). Over the LATIN1
// database, in each locale and on each road a client connects by (SQLConnect, SQLDriverConnect,
// SQLDriverConnectW), a repeater source stores the client's "café" as the LATIN1 character, whether
// it says DatabaseEncoding=LATIN1 (over either psqlODBC library) or keeps UTF-8; psqlODBC alone
// beside stores what the locale makes of the bytes.
TEST_F(RepeaterSessionText, TheSessionsEncodingDependsOnNeitherLocaleNorRoad) {
  sandbox.addDataSource("rep_latin_w", {{"DriverDSN", "pgw_latin"}, {"DatabaseEncoding", "LATIN1"}});
  server().superuserPsql("TRUNCATE lt2", kLatinDatabase);
  const std::string script = R"py(
import ctypes, sys
odbc = ctypes.CDLL('libodbc.so.2')
dsn, uid, pwd, tag = sys.argv[1:5]
for road in ('SQLConnect', 'SQLDriverConnect', 'SQLDriverConnectW'):
    env, dbc, stmt = ctypes.c_void_p(), ctypes.c_void_p(), ctypes.c_void_p()
    odbc.SQLAllocHandle(1, None, ctypes.byref(env))
    odbc.SQLSetEnvAttr(env, 200, ctypes.c_void_p(3), 0)
    odbc.SQLAllocHandle(2, env, ctypes.byref(dbc))
    text = 'DSN=%s;UID=%s;PWD=%s' % (dsn, uid, pwd)
    if road == 'SQLConnect':
        rc = odbc.SQLConnect(dbc, dsn.encode(), -3, uid.encode(), -3, pwd.encode(), -3)
    elif road == 'SQLDriverConnect':
        rc = odbc.SQLDriverConnect(dbc, None, text.encode(), -3, None, 0, None, 0)
    else:
        rc = odbc.SQLDriverConnectW(dbc, None, (text + '\0').encode('utf-16-le'), -3, None, 0, None, 0)
    odbc.SQLAllocHandle(3, dbc, ctypes.byref(stmt))
    sql = "INSERT INTO lt2 (v) VALUES ('caf\u00e9 %s %s')" % (tag, road)
    # A wide client sends wide text, as pyodbc does: a narrow text on a wide connection is the Driver
    # Manager's to convert, by the locale.
    if road == 'SQLDriverConnectW':
        rc = odbc.SQLExecDirectW(stmt, (sql + '\0').encode('utf-16-le'), -3)
    else:
        rc = odbc.SQLExecDirect(stmt, sql.encode('utf-8'), -3)
    state = ctypes.create_string_buffer(6)
    if rc != 0:
        odbc.SQLGetDiagRec(3, stmt, 1, state, None, None, 0, None)
    print(road, rc, state.value.decode() or '-')
    odbc.SQLDisconnect(dbc)
)py";
  // The hex of the stored word "café" in LATIN1 on each road, in order.
  const std::string e9 = "636166e9", c3a9 = "636166c3a9";
  const std::string everyRoad = e9 + "," + e9 + "," + e9 + "\n";
  const struct {
    const char* dataSource;
    const char* locale;
    std::string stored;
  } cases[] = {
      {"rep_latin", "C", everyRoad},
      {"rep_latin", "C.UTF-8", everyRoad},
      {"rep_latin_w", "C", everyRoad},
      {"rep_latin_w", "C.UTF-8", everyRoad},
      {"rep_latin_utf8", "C", everyRoad},
      {"rep_latin_utf8", "C.UTF-8", everyRoad},
      // psqlODBC alone: a narrow connect in the C locale keeps the client's two UTF-8 bytes as two
      // characters; its wide connect sets UTF8 itself.
      {"pgw_latin", "C", c3a9 + "," + c3a9 + "," + e9 + "\n"},
      {"pgw_latin", "C.UTF-8", everyRoad},
  };
  for (const auto& c : cases) {
    const std::string tag = std::string(c.dataSource) + "/" + c.locale;
    SCOPED_TRACE(tag);
    std::map<std::string, std::string> env = sandbox.env();
    env["LC_ALL"] = c.locale;
    env.erase("PGCLIENTENCODING");
    const ChildResult r =
        runChild({"/usr/bin/python3", "-c", script, c.dataSource, server().user(), server().password(), tag}, env);
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_EQ(r.out, "SQLConnect 0 -\nSQLDriverConnect 0 -\nSQLDriverConnectW 0 -\n");
    EXPECT_EQ(server().superuserPsql("SELECT string_agg(encode(convert_to(split_part(v, ' ', 1), 'LATIN1'), 'hex'), "
                                     "',' ORDER BY k) FROM lt2 WHERE v LIKE '% " +
                                         tag + " %'",
                                     kLatinDatabase),
              c.stored);
  }
}

}  // namespace
}  // namespace tarnwell::test
