#include "mysqlfront/MySQLDialectRewriter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/text/SqlTextScanner.h"
#include "mysqlfront/MySQLOnlyStatements.h"

namespace tarnwell {
namespace {

TEST(MySQLDialectRewriter, ReplaceInRegions) {
  struct Case {
    const char* text;
    const char* opening;
    const char* closing;
    const char* search;
    const char* replacement;
    const char* expected;
  };
  const Case cases[] = {
      {"x LIKE '%a/\\b%'", "'%", "%'", "/\\", "\\", "x LIKE '%a\\b%'"},
      {"x = 'a/\\b'", "'%", "%'", "/\\", "\\", "x = 'a/\\b'"},
      {"{t '10:11:12.999'}", "{t '", "'}", ".999", "", "{t '10:11:12'}"},
      {"'10:11:12.999' {t '1.999'}", "{t '", "'}", ".999", "", "'10:11:12.999' {t '1'}"},
      // A closing marker right after a replacement still ends the region.
      {"{t 'a.999'} '.999'", "{t '", "'}", ".999", "", "{t 'a'} '.999'"},
      {"'%a/\\%' AND b = '/\\'", "'%", "%'", "/\\", "\\", "'%a\\%' AND b = '/\\'"},
      {"{t '.999", "{t '", "'}", ".999", "", "{t '"},
      {"", "{t '", "'}", ".999", "", ""},
      // Only a literal that begins with the marker opens a region; comments and other literals do not.
      {"x LIKE '%a/\\b%' -- '%c/\\d%'", "'%", "%'", "/\\", "\\", "x LIKE '%a\\b%' -- '%c/\\d%'"},
      {"x = 'a'%5 + '/\\'", "'%", "%'", "/\\", "\\", "x = 'a'%5 + '/\\'"},
      {"/* {t '1.999'} */ {t '2.999'}", "{t '", "'}", ".999", "", "/* {t '1.999'} */ {t '2'}"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(replaceInRegions(c.text, c.opening, c.closing, c.search, c.replacement), c.expected) << c.text;
}

TEST(MySQLDialectRewriter, PostgresFunctionsAndCaseInsensitiveLike) {
  struct Case {
    const char* text;
    const char* expected;
  };
  const Case cases[] = {
      {"SELECT DAYOFWEEK(\"d\") FROM \"t\"", "SELECT 1+EXTRACT(DOW FROM \"d\") FROM \"t\""},
      {"SELECT dayofweek(\"d\")", "SELECT 1+EXTRACT(DOW FROM \"d\")"},
      // ODBC's function of the same name stays the escape's, whoever reads the escapes next; MySQL's
      // inside another escape's arguments is MySQL's.
      {"SELECT {fn DAYOFWEEK({d '2020-01-01'})}", "SELECT {fn DAYOFWEEK({d '2020-01-01'})}"},
      {"SELECT { FN /* day */ dayofweek(\"d\")}", "SELECT { FN /* day */ dayofweek(\"d\")}"},
      {"SELECT {fn ABS(DAYOFWEEK(\"d\"))}", "SELECT {fn ABS(1+EXTRACT(DOW FROM \"d\"))}"},
      {"SELECT MY_DAYOFWEEK(\"d\")", "SELECT MY_DAYOFWEEK(\"d\")"},
      {"SELECT EXTRACT(SECOND FROM \"t\") FROM \"x\"", "SELECT TRUNC(EXTRACT( SECOND FROM \"t\")) FROM \"x\""},
      {"WHERE \"name\" LIKE 'ab%'", "WHERE \"name\"::varchar ILIKE 'ab%'"},
      {"WHERE \"name\" LIKE ?", "WHERE \"name\" LIKE ?"},
      {"WHERE \"a\" = 'DAYOFWEEK(x)'", "WHERE \"a\" = 'DAYOFWEEK(x)'"},
      {"WHERE \"a\" = '\" LIKE ''x'''", "WHERE \"a\" = '\" LIKE ''x'''"},
  };
  for (const auto& c : cases) EXPECT_EQ(rewriteForPostgres(c.text), c.expected) << c.text;
}

// PostgreSQL reads backslashes in plain literals as themselves; MySQL reads them as escapes.
TEST(MySQLDialectRewriter, BackslashLiteralsMeanWhatMySQLReadsInThem) {
  struct Case {
    const char* text;
    const char* expected;
  };
  const Case cases[] = {
      {"SELECT 'plain'", "SELECT 'plain'"},
      {"SELECT 'a\\\\b'", "SELECT E'a\\\\b'"},
      {"SELECT 'it\\'s', 'x'", "SELECT E'it''s', 'x'"},
      {"SELECT 'it''s \\\\'", "SELECT E'it''s \\\\'"},
      {"SELECT 'l\\n\\t\\r\\b\\Z'", "SELECT E'l\\n\\t\\r\\b\\x1A'"},
      {"SELECT '\\\"q\\\"'", "SELECT E'\"q\"'"},
      {"WHERE \"n\" LIKE 'a\\%b\\_'", "WHERE \"n\"::varchar ILIKE E'a\\\\%b\\\\_'"},
      {"SELECT '\\y\\\xC3\xA9'", "SELECT E'y\xC3\xA9'"},
      {"SELECT \"c\\\" FROM \"t\" WHERE 'x' = 'y'", "SELECT \"c\\\" FROM \"t\" WHERE 'x' = 'y'"},
      {"SELECT N'a\\\\b', E'c\\\\d'", "SELECT N'a\\\\b', E'c\\\\d'"},
      {"SELECT 'open \\", "SELECT 'open \\"},
      {"VALUES (?, 'a\\\\b', ?)", "VALUES (?, E'a\\\\b', ?)"},
  };
  for (const auto& c : cases) EXPECT_EQ(rewriteForPostgres(c.text), c.expected) << c.text;
}

TEST(MySQLDialectRewriter, ZeroDatesBecomeNullTestsInComparisons) {
  struct Case {
    const char* text;
    const char* expected;
  };
  const Case cases[] = {
      {"WHERE \"d\"='0000-00-00'", "WHERE \"d\" IS NULL"},
      {"WHERE \"d\"='0000-00-00 00:00:00'", "WHERE \"d\" IS NULL"},
      {"WHERE d='0000-00-00' OR e='0000-00-00'", "WHERE d IS NULL OR e IS NULL"},
      {"WHERE \"d\" IN ({ts ''})", "WHERE \"d\"  IS NULL"},
      {"WHERE \"d\" in ({d ''}) AND \"t\" IN ({t ''})", "WHERE \"d\"  IS NULL AND \"t\"  IS NULL"},
      // Blanks, comments, either side, inequality, fractions and ODBC escapes.
      {"WHERE ts = '0000-00-00 00:00:00'", "WHERE ts IS NULL"},
      {"WHERE ts\t=\n'0000-00-00'", "WHERE ts IS NULL"},
      {"WHERE ts /* zero */ = /* date */ '0000-00-00'", "WHERE ts /* zero */ IS NULL"},
      {"WHERE ts<>'0000-00-00 00:00:00'", "WHERE ts IS NOT NULL"},
      {"WHERE ts != '0000-00-00'", "WHERE ts IS NOT NULL"},
      {"WHERE d!='0000-00-00'", "WHERE d IS NOT NULL"},
      {"WHERE ts = '0000-00-00 00:00:00.000'", "WHERE ts IS NULL"},
      {"WHERE ts = {ts '0000-00-00 00:00:00'} AND d <> {d '0000-00-00'}", "WHERE ts IS NULL AND d IS NOT NULL"},
      {"WHERE '0000-00-00 00:00:00'=ts", "WHERE ts IS NULL"},
      {"WHERE '0000-00-00' <> \"t\".\"ts\" AND x = 1", "WHERE \"t\".\"ts\" IS NOT NULL AND x = 1"},
      {"where ('0000-00-00' = ts)", "where (ts IS NULL)"},
      {"WHERE'0000-00-00'=ts", "WHERE ts IS NULL"},
      {"WHERE ts='0000-00-00'AND x=1", "WHERE ts IS NULL AND x=1"},
      // Ordering comparisons, other values, other forms, calls and quoted texts stay.
      {"WHERE d>='0000-00-00' AND e<='0000-00-00'", "WHERE d>='0000-00-00' AND e<='0000-00-00'"},
      {"WHERE d <=> '0000-00-00'", "WHERE d <=> '0000-00-00'"},
      {"WHERE d = '0000-00-00 12:00:00'", "WHERE d = '0000-00-00 12:00:00'"},
      {"WHERE d = N'0000-00-00'", "WHERE d = N'0000-00-00'"},
      {"WHERE d = _utf8'0000-00-00'", "WHERE d = _utf8'0000-00-00'"},
      {"WHERE '0000-00-00' = f(d)", "WHERE '0000-00-00' = f(d)"},
      {"WHERE '0000-00-00' = d + 1", "WHERE '0000-00-00' = d + 1"},
      {"WHERE x = 'd=''0000-00-00'''", "WHERE x = 'd=''0000-00-00'''"},
      {"WHERE \"d='0000-00-00'\" = 1", "WHERE \"d='0000-00-00'\" = 1"},
      {"WHERE JOIN ({d ''})", "WHERE JOIN ({d ''})"},
      // Assignments keep the value; the comparison after WHERE is rewritten.
      {"UPDATE \"t\" SET \"d\"='0000-00-00' WHERE \"e\"='0000-00-00'",
       "UPDATE \"t\" SET \"d\"='0000-00-00' WHERE \"e\" IS NULL"},
      {"UPDATE t SET d = '0000-00-00' WHERE e <> '0000-00-00'", "UPDATE t SET d = '0000-00-00' WHERE e IS NOT NULL"},
      {"UPDATE t SET a=(SELECT b FROM u WHERE c='0000-00-00'), d='0000-00-00'",
       "UPDATE t SET a=(SELECT b FROM u WHERE c IS NULL), d='0000-00-00'"},
      {"INSERT INTO t (a) VALUES ('0000-00-00')", "INSERT INTO t (a) VALUES ('0000-00-00')"},
      {"='0000-00-00'", " IS NULL"},
      {"'0000-00-00'=", "'0000-00-00'="},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(rewriteZeroDates(c.text), c.expected) << c.text;
}

TEST(MySQLDialectRewriter, LikePatternsBecomeParametersAfterTheClientsOwn) {
  struct Case {
    const char* text;
    const char* expected;
    std::vector<std::string> patterns;
    std::size_t clientParameters;
  };
  const Case cases[] = {
      {"WHERE a LIKE '%x%' AND b LIKE '%y z%'", "WHERE a LIKE ? AND b LIKE ?", {"%x%", "%y z%"}, 0},
      {"WHERE a LIKE '%'", "WHERE a LIKE ?", {"%"}, 0},
      {"WHERE a LIKE '%it''s%'", "WHERE a LIKE ?", {"%it's%"}, 0},
      {"WHERE a LIKE '%a\\%'", "WHERE a LIKE ?", {"%a\\%"}, 0},
      // Only patterns that begin and end with a percent sign, and only complete literals.
      {"WHERE a LIKE '%x' AND b LIKE 'y%'", "WHERE a LIKE '%x' AND b LIKE 'y%'", {}, 0},
      {"WHERE a LIKE '%x AND b = '%'", "WHERE a LIKE '%x AND b = '%'", {}, 0},
      {"WHERE a LIKE '%never closed", "WHERE a LIKE '%never closed", {}, 0},
      {"WHERE a like '%x%'", "WHERE a like '%x%'", {}, 0},
      // Inside a quoted region the words are data.
      {"WHERE a = ' LIKE ''%x%''' AND b LIKE '%y%'", "WHERE a = ' LIKE ''%x%''' AND b LIKE ?", {"%y%"}, 0},
      // The client's own markers keep their numbers: only patterns after the last of them move.
      {"WHERE a = ? AND b LIKE '%x%'", "WHERE a = ? AND b LIKE ?", {"%x%"}, 1},
      {"WHERE b LIKE '%x%' AND a = ?", "WHERE b LIKE '%x%' AND a = ?", {}, 1},
      {"WHERE b LIKE '%x%' AND a = ? AND c LIKE '%y%'", "WHERE b LIKE '%x%' AND a = ? AND c LIKE ?", {"%y%"}, 1},
  };
  for (const auto& c : cases) {
    const LikePatternRewrite r = extractLikePatterns(c.text);
    EXPECT_EQ(r.text, c.expected) << c.text;
    EXPECT_EQ(r.patterns, c.patterns) << c.text;
    EXPECT_EQ(r.clientParameterCount, c.clientParameters) << c.text;
    // Every marker in the result is either the client's or one pattern's.
    EXPECT_EQ(findParameterMarkers(r.text, kMySQLTextRules).size(), c.clientParameters + c.patterns.size()) << c.text;
    // An execution over a parameter array gets the patterns back as the literals they were.
    EXPECT_EQ(restoreLikePatterns(r.text, r.clientParameterCount + 1, r.patterns), c.text) << c.text;
  }
  // A marker inside a literal is no marker; patterns beyond the text's markers are dropped.
  EXPECT_EQ(restoreLikePatterns("WHERE a = '?' AND b LIKE ? AND c = ?", 1, {"%x%"}),
            "WHERE a = '?' AND b LIKE '%x%' AND c = ?");
  EXPECT_EQ(restoreLikePatterns("WHERE a = ? AND b LIKE ?", 2, {"%x%", "%y%"}), "WHERE a = ? AND b LIKE '%x%'");
}

TEST(MySQLDialectRewriter, Db2RewritesStayInsideTheirLiterals) {
  EXPECT_EQ(rewriteDb2Backslashes("WHERE a LIKE '%C:/\\temp%' AND b = 'C:/\\x'"),
            "WHERE a LIKE '%C:\\temp%' AND b = 'C:/\\x'");
  EXPECT_EQ(rewriteDb2TimeFractions("WHERE t = {t '23:59:59.999'} AND u = 1.999"),
            "WHERE t = {t '23:59:59'} AND u = 1.999");
}

TEST(MySQLDialectRewriter, HostileTextsDoNotBreakTheScanners) {
  const std::string hostile[] = {
      "'",
      "\"",
      "\\",
      "'\\",
      "{",
      "}",
      "describe \"",
      "=",
      "='",
      "='0000-00-0",
      " LIKE '%",
      " LIKE '%'",
      "IN ({ts '",
      "\xff\xfe=",
      "-- '\n= 1",
      "/* ' */ LIKE '%a%'",
      "\"a\"\"b\" LIKE 'c%'",
  };
  for (const auto& text : hostile) {
    (void)rewriteZeroDates(text);
    (void)rewriteForPostgres(text);
    (void)extractLikePatterns(text);
    (void)replaceInRegions(text, "'%", "%'", "/\\", "\\");
    (void)describedTable(text);
  }
  const std::string longText(100000, '\'');
  EXPECT_EQ(rewriteZeroDates(longText), longText);
  EXPECT_EQ(extractLikePatterns(longText).text, longText);
}

}  // namespace
}  // namespace tarnwell
