// What psqlODBC sends its server for a text: the repeater's reading of psqlODBC's rewriting, case by
// case, and the same texts sent through psqlODBC itself, whose server tells what it received.
#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "harness/OdbcSandbox.h"
#include "harness/PostgresServer.h"
#include "harness/PsqlOdbcSources.h"
#include "repeater/PsqlOdbcSentText.h"

namespace tarnwell {
namespace {

using Outcome = PsqlOdbcText::Outcome;

struct Case {
  std::string text;
  std::optional<std::string> sent;  // none: psqlODBC refuses the text and sends nothing
};

std::string repeated(char c, std::size_t times) { return std::string(times, c); }

// Each text as the server receives it from psqlODBC (standard_conforming_strings on).
const std::vector<Case>& cases() {
  static const std::vector<Case> table = {
      // A "}" that closes nothing is dropped, or becomes ")" once an escape was put in parentheses.
      {"} SELECT 1", " SELECT 1"},
      {"}} SELECT 1", " SELECT 1"},
      {"SELECT 1 }", "SELECT 1 "},
      {"SELECT 1; } SELECT 2", "SELECT 1;  SELECT 2"},
      {"} ROLLBACK; } BEGIN READ WRITE; } SELECT 1; } COMMIT", " ROLLBACK;  BEGIN READ WRITE;  SELECT 1;  COMMIT"},
      {"} {oj select 1} x", " (select 1 x"},
      {"select 1 } {oj x}", "select 1  (x"},
      {"select } {oj 1} }", "select  (1 "},
      {"}}} select 1 {oj } }", " select 1 ( "},
      {"SELECT {oj 1 }}", "SELECT (1 ))"},
      {"SELECT 1 WHERE true {oj }", "SELECT 1 WHERE true ()"},
      {"SELECT 1 {oj", "SELECT 1 ("},
      // Braces, and the rest, inside literals, quoted names, dollar quotes and comments stay, as
      // psqlODBC finds them: an e'...' is no escaped literal to it, nor a $ inside a word a tag.
      {"SELECT '}', \"}\", $$}$$ -- }", "SELECT '}', \"}\", $$}$$ -- }"},
      {"SELECT 1 /* /* */ } */", "SELECT 1 /* /* */ } */"},
      {"SELECT 1 /*/ } */", "SELECT 1 /*/  */"},
      {"SELECT E'\\'}'", "SELECT E'\\'}'"},
      {"SELECT e'\\'}' ", "SELECT e'\\'' "},
      {"SELECT 1 AS xE'\\'}' }'", "SELECT 1 AS xE'\\'}' '"},
      {"SELECT 1 AS a$b$ }", "SELECT 1 AS a$b$ "},
      {"SELECT _$a$ } $a$", "SELECT _$a$ } $a$"},
      {"SELECT $1$ } $1$", "SELECT $1$ } $1$"},
      // Scalar functions: psqlODBC's own forms for those it knows, the others as written.
      {"SELECT {fn pi()}", "SELECT pi()"},
      {"SELECT { fn ucase('a')}", "SELECT upper('a')"},
      {"SELECT {FN   ucase  ('a')  }", "SELECT upper('a')"},
      {"SELECT {fn ucase('a')} x", "SELECT upper('a') x"},
      {"SELECT {fn ucase('a')}}", "SELECT upper('a')"},
      {"SELECT {fn ucase(')')}", "SELECT upper(')')"},
      {"SELECT {fn ucase( )}", "SELECT upper( )"},
      {"SELECT {fn ucase({fn lcase('A')})}", "SELECT upper(lower('A'))"},
      {"SELECT {fn ucase('a' /* ) */ )}", "SELECT upper('a' /* ) */ )"},
      {"SELECT {fn ucase('a' -- )\n)}", "SELECT upper('a' -- )\n)"},
      {"SELECT {fn ucase(}'a')}", "SELECT upper('a')"},
      {"SELECT {fn ucase('a') x}", "SELECT upper('a')"},
      {"SELECT {fn ucase('a') {fn pi()}}", "SELECT upper('a')"},
      {"SELECT {fn ucase('a')", "SELECT upper('a')"},
      {"SELECT {fn ucase('a') FROM (VALUES(1)) v", "SELECT upper('a') FROM (VALUES(1))"},
      {"SELECT {fn foo('a') x}", "SELECT foo('a') x"},
      {"SELECT {fn locate('a', 'ba')}", "SELECT strpos( 'ba',  'a')"},
      {"SELECT {fn locate(1,2,3) junk}", "SELECT strpos(substring(2 from 3), 1) + 3 - 1"},
      {"SELECT {fn locate(1) junk}", "SELECT locate(1) junk"},
      {"SELECT {fn space(2)}", "SELECT repeat(' ', 2)"},
      {"SELECT {fn dayname(now(), 'x')}", "SELECT to_char(now(), 'Day')"},
      {"SELECT {fn monthname(1) junk}", "SELECT  to_char(1, 'Month')"},
      {"SELECT {fn concat(1,2) junk}", "SELECT concat(1::text, 2::text)"},
      {"SELECT {fn insert(1,2,3,4) junk}", "SELECT substring(1 from 1 for 2 - 1) || 4 || substring(1 from 2 + 3)"},
      {"SELECT {fn rand() junk}", "SELECT random()"},
      {"SELECT {fn timestampadd(SQL_TSI_DAY,1,2) junk}", "SELECT (2+make_interval(days := 1))"},
      {"SELECT {fn timestampadd(1) junk}", "SELECT timestampadd(1) junk"},
      {"SELECT {fn left(1) junk}, {fn abs(1) junk}", "SELECT left(1) junk, abs(1) junk"},
      {"SELECT {fn convert(1, SQL_INTEGER) junk}", "SELECT '1'"},
      {"SELECT {fn convert('1', SQL_VARCHAR)}", "SELECT '1'"},
      {"SELECT {fn CONVERT(1 , SQL_INTEGER )}", "SELECT '1 '"},
      {"SELECT {fn convert(x, SQL_BIGINT)} FROM (VALUES (1)) v(x)", "SELECT (x)::int8 FROM (VALUES (1)) v(x)"},
      // Unknown functions keep the ")" a brace around them makes of their own "}".
      {"SELECT {oj 1 + {fn abs(-1)}}", "SELECT (1 + abs(-1)))"},
      {"SELECT {oj 1 + {fn ucase(1)}}", "SELECT (1 + upper(1))"},
      {"SELECT {fn abs({oj 1})}", "SELECT abs((1)))"},
      // A function without parentheses: the byte where its name's blanks end is stepped over.
      {"{fn pi}", "pi}"},
      {"SELECT {fn pi}+1", "SELECT pi}+1"},
      {"} {fn select} 1", " select}"},
      {"SELECT {fn pi }'x'", "SELECT pi'x'"},
      {"SELECT 1 AS {fn pi '; SELECT 2; --'}", "SELECT 1 AS pi; SELECT 2; --'}"},
      {"{fn delete } FROM t", "delete FROM t"},
      // @@identity, and the byte after it.
      {"SELECT @@IDENTITY", "SELECT NULL"},
      {"SELECT @@identityX", "SELECT NULL"},
      // Dates, times and the LIKE escape: up to 128 bytes as they stand.
      {"SELECT {d '2020-01-01'}", "SELECT '2020-01-01'::date"},
      {"SELECT {d '2020-01-01'}x", "SELECT '2020-01-01'::date x"},
      {"SELECT {d '2020-01-01'}'x'", "SELECT '2020-01-01'::date'x'"},
      {"SELECT {t '01:02:03'}, {ts '2020-01-01 01:02:03'}",
       "SELECT '01:02:03'::time, '2020-01-01 01:02:03'::timestamp"},
      {"SELECT {escape 'x'} 1", "SELECT escape 'x' 1"},
      {"SELECT 1 {ESCAPE '\\'}", "SELECT 1 ESCAPE '\\'"},
      {"SELECT {d '" + repeated('x', 125) + "'}x", "SELECT '" + repeated('x', 125) + "'::date x"},
      // Calls select from the function.
      {"{call version}", "SELECT * FROM version()"},
      {"{CALL version()}", "SELECT * FROM version()"},
      {" {call version}", " (SELECT * FROM version())"},
      {"{call version(1)}", "SELECT * FROM version(1)"},
      {"{call pg_catalog.version}", "SELECT * FROM pg_catalog.version"},
      // What psqlODBC refuses, sending nothing.
      {"{ SELECT 1 }", std::nullopt},
      {"{interval '1' day}", std::nullopt},
      {"SELECT {d 'abc'", std::nullopt},
      {"SELECT {fn ucase('a'}", std::nullopt},
      {"SELECT {fn lcase('A'}')}", std::nullopt},
      {"SELECT {fn insert(1) junk}", std::nullopt},
      {"SELECT {fn dayname( )}", std::nullopt},
      {"SELECT {fn convert(1)}", std::nullopt},
  };
  return table;
}

TEST(PsqlOdbcSentText, ReadsTextsAsPsqlOdbcRewritesThem) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.text);
    const PsqlOdbcText sent = psqlOdbcSentText(c.text, false);
    if (!c.sent) {
      EXPECT_EQ(sent.outcome, Outcome::Refused);
      continue;
    }
    EXPECT_EQ(sent.outcome, Outcome::Sent) << sent.why;
    EXPECT_EQ(sent.text, *c.sent);
  }
}

// Where the session reads backslashes as escapes in every literal, so does psqlODBC.
TEST(PsqlOdbcSentText, FollowsTheSessionsReadingOfBackslashes) {
  EXPECT_EQ(psqlOdbcSentText("SELECT '\\'}' }", true).text, "SELECT '\\'}' ");
  EXPECT_EQ(psqlOdbcSentText("SELECT '\\'}' }", false).text, "SELECT '\\'' }");
  EXPECT_EQ(psqlOdbcSentText("SELECT 'a\\\\' }", true).text, "SELECT 'a\\\\' ");
}

// The markers psqlODBC reads in the text, and where those it fills stand in what it sends.
TEST(PsqlOdbcSentText, KnowsWhereItFillsMarkers) {
  struct MarkerCase {
    const char* text;
    std::vector<std::size_t> markers;
    const char* sent;
    std::vector<std::size_t> sentMarkers;
  } markerCases[] = {
      {"SELECT ?, '?', \"?\" -- ?", {7}, "SELECT ?, '?', \"?\" -- ?", {7}},
      {"} SELECT ? }", {9}, " SELECT ? ", {8}},
      {"{?= call f(?)}", {1, 11}, "SELECT f(?)", {9}},
      {"{call f(?, ?)}", {8, 11}, "SELECT * FROM f(?, ?)", {16, 19}},
      {"SELECT {fn locate(?, 'a?')}", {18}, "SELECT strpos( 'a?',  ?)", {22}},
      {"SELECT {fn insert(?, 1, 2, 'x')}",
       {18},
       "SELECT substring(? from 1 for  1 - 1) ||  'x' || substring(? from  1 +  2)",
       {17, 59}},
      {"SELECT {d ?}", {}, "SELECT ?::date", {}},
      // psqlODBC reads e'\' as a whole literal; the server reads on to the next quote.
      {"SELECT e'\\' ?; SELECT 1 --'", {12}, "SELECT e'\\' ?; SELECT 1 --'", {12}},
      {"SELECT {fn pi '?; SELECT ?}", {15, 25}, "SELECT pi?; SELECT ?", {9, 19}},
  };
  for (const MarkerCase& c : markerCases) {
    SCOPED_TRACE(c.text);
    const PsqlOdbcText sent = psqlOdbcSentText(c.text, false);
    EXPECT_EQ(sent.markers, c.markers);
    EXPECT_EQ(sent.text, c.sent);
    EXPECT_EQ(sent.sentMarkers, c.sentMarkers);
  }
}

// Escapes nested deeper than the repeater follows, and dates psqlODBC copies past the end of its
// buffer, cannot be told; texts without anything psqlODBC rewrites are sent as they are.
TEST(PsqlOdbcSentText, TellsWhatItCannotRead) {
  std::string deep = "SELECT ";
  for (int k = 0; k < 70; ++k) deep += "{fn abs(";
  deep += "1";
  for (int k = 0; k < 70; ++k) deep += ")}";
  EXPECT_EQ(psqlOdbcSentText(deep, false).outcome, Outcome::Unknown);
  // psqlODBC writes past its buffer for a date of 128 bytes or more.
  EXPECT_EQ(psqlOdbcSentText("SELECT {d '" + repeated('x', 126) + "'}", false).outcome, Outcome::Unknown);
  EXPECT_EQ(psqlOdbcSentText("SELECT {escape '" + repeated('x', 200), false).outcome, Outcome::Unknown);
  // An escape without a keyword takes whatever psqlODBC's buffer for one held before.
  EXPECT_EQ(psqlOdbcSentText("SELECT {oj 1} {  ", false).outcome, Outcome::Unknown);
  EXPECT_TRUE(psqlOdbcSendsUnchanged("SELECT a FROM t WHERE b = 'x' -- c"));
  EXPECT_FALSE(psqlOdbcSendsUnchanged("SELECT 1 }"));
  const PsqlOdbcText plain = psqlOdbcSentText(std::string("SELECT 1\0 }", 11), false);
  EXPECT_EQ(plain.text, "SELECT 1");
}

// The same texts through psqlODBC itself: after each, a second connection reads from the server what
// the first one last sent (nothing, where psqlODBC refused the text).
TEST(PsqlOdbcSentText, MatchesWhatPsqlOdbcSends) {
  test::PostgresServer& server = test::PostgresServer::shared();
  server.start();
  test::OdbcSandbox sandbox;
  test::addPsqlOdbcSources(sandbox, server);
  const char* script = R"PY(
import json, sys, pyodbc
texts = json.load(sys.stdin)
sender = pyodbc.connect(sys.argv[1], autocommit=True)
watcher = pyodbc.connect(sys.argv[1], autocommit=True)
pid = sender.cursor().execute('SELECT pg_backend_pid()').fetchone()[0]
for text in texts:
    sender.cursor().execute("SELECT 'before'").fetchall()
    try:
        sender.cursor().execute(text)
    except pyodbc.Error:
        pass
    query = watcher.cursor().execute('SELECT query FROM pg_stat_activity WHERE pid = ?', pid).fetchone()[0]
    print('-' if query == "SELECT 'before'" else query.encode('utf-8').hex())
)PY";
  std::string input = "[";
  for (const Case& c : cases()) {
    if (input.size() > 1) input += ", ";
    input += '"';
    for (const char ch : c.text) {
      if (ch == '"' || ch == '\\') input += '\\';
      if (ch == '\n') {
        input += "\\n";
        continue;
      }
      input += ch;
    }
    input += '"';
  }
  input += "]";
  const test::ChildResult r =
      sandbox.run({"/usr/bin/python3", "-c", script, "DSN=pgw;" + server.odbcCredentials()}, input, 300);
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  std::istringstream lines(r.out);
  std::size_t k = 0;
  for (std::string line; std::getline(lines, line); ++k) {
    ASSERT_LT(k, cases().size()) << line;
    const Case& c = cases()[k];
    std::string received;
    if (line != "-")
      for (std::size_t i = 0; i + 1 < line.size(); i += 2)
        received += static_cast<char>(std::stoi(line.substr(i, 2), nullptr, 16));
    EXPECT_EQ(line == "-" ? "(nothing)" : received, c.sent.value_or("(nothing)")) << c.text;
  }
  EXPECT_EQ(k, cases().size()) << r.out << r.err;
}

}  // namespace
}  // namespace tarnwell
