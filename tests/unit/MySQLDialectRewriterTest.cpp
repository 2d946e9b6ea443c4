#include "mysqlfront/MySQLDialectRewriter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/text/SqlTextScanner.h"
#include "harness/FrontTestSupport.h"
#include "mysqlfront/MySQLOnlyStatements.h"

namespace tarnwell {
namespace {

// A back end that keeps the texts that reach it.
class RecordingStatement : public test::ServerlessStatement {
 public:
  RecordingStatement(Connection* connection, std::vector<std::string>& texts)
      : ServerlessStatement(connection), texts_(texts) {}
  SQLRETURN runText(const std::string& text, SQLLEN) override {
    texts_.push_back(text);
    return SQL_SUCCESS;
  }

 private:
  std::vector<std::string>& texts_;
};

class RecordingConnection : public test::TestConnection {
 public:
  using TestConnection::TestConnection;
  std::unique_ptr<Statement> createStatement() override { return std::make_unique<RecordingStatement>(this, texts); }
  std::vector<std::string> texts;
};

// The client's MySQL text, through the whole of the front's rewriting, as the database behind it
// reads it: each literal a literal of the value MySQL reads, each comment whole, each minus sign
// MySQL reads as an operator one to the database too; or refused before anything is sent.
TEST(MySQLDialectRewriter, TheDatabaseReadsTheClientsTextAsMySQLDoes) {
  struct Case {
    const char* dbms;
    std::string input;
    std::string expected;           // the text the back end ran
    const char* refusal = nullptr;  // or the SQLSTATE of the refusal before anything was sent
  };
  const char* const db2 = "DB2/LINUXX8664";
  const Case cases[] = {
      // A literal after a prefix or right after a word is MySQL's as any other.
      {"PostgreSQL", "SELECT N'x\\'; DELETE FROM victims; --'", "SELECT 'x''; DELETE FROM victims; --'"},
      {"PostgreSQL", "SELECT n'a\\\\b'", "SELECT E'a\\\\b'"},
      {"PostgreSQL", "SELECT'x\\'; DELETE FROM victims; --'", "SELECT 'x''; DELETE FROM victims; --'"},
      {"PostgreSQL", "SELECT nick FROM people WHERE nick LIKE'x\\'; DELETE FROM victims; --'",
       "SELECT \"nick\" FROM \"people\" WHERE \"nick\" LIKE 'x''; DELETE FROM victims; --'"},
      {"PostgreSQL", "SELECT _utf8'x\\'; DELETE FROM victims; --'", "SELECT 'x''; DELETE FROM victims; --'"},
      // -- without a blank after it is two minus signs.
      {"PostgreSQL", "UPDATE accounts SET bal = 7 --5 WHERE id = 3",
       "UPDATE \"accounts\" SET \"bal\" = 7 - -5 WHERE \"id\" = 3"},
      {"PostgreSQL", "SELECT 5--1", "SELECT 5- -1"},
      // A MySQL comment ends at a line feed only.
      {"PostgreSQL", "SELECT 1 # a\r; UPDATE accounts SET bal = 0\n", "SELECT 1 -- a ; UPDATE accounts SET bal = 0\n"},
      {"PostgreSQL", "SELECT 1 -- a\r; UPDATE accounts SET bal = 0\n", "SELECT 1 -- a ; UPDATE accounts SET bal = 0\n"},
      // A literal MySQL never closes is refused, not closed early by the database.
      {"PostgreSQL", "SELECT 'x\\'; DELETE FROM victims; --", "", "42000"},
      // DB2 reads no backslash escapes at all.
      {db2, "SELECT N'x\\'; DELETE FROM victims; --'", "SELECT N'x''; DELETE FROM victims; --'"},
      {db2, "SELECT 'C:\\\\temp', 'it\\'s'", "SELECT 'C:\\temp', 'it''s'"},
      {db2, "UPDATE accounts SET bal = 7 --5 WHERE id = 3",
       "UPDATE \"accounts\" SET \"bal\" = 7 - -5 WHERE \"id\" = 3"},
  };
  for (const Case& c : cases) {
    test::FrontSession<test::FrontOver<RecordingConnection>> f(c.dbms);
    const SQLRETURN rc = f.exec(c.input);
    const std::vector<std::string>& texts = f.front->back->texts;
    if (c.refusal != nullptr) {
      EXPECT_EQ(rc, SQL_ERROR) << c.input;
      EXPECT_TRUE(texts.empty()) << c.input << " reached the back end as " << texts.front();
      SQLCHAR state[6] = {};
      SQLINTEGER native = 0;
      SQLSMALLINT length = 0;
      EXPECT_EQ(SQLGetDiagRec(SQL_HANDLE_STMT, f.handle(), 1, state, &native, nullptr, 0, &length), SQL_SUCCESS);
      EXPECT_STREQ(reinterpret_cast<const char*>(state), c.refusal) << c.input;
      continue;
    }
    EXPECT_EQ(rc, SQL_SUCCESS) << c.input;
    ASSERT_EQ(texts.size(), 1U) << c.input;
    EXPECT_EQ(texts.front(), c.expected) << c.input;
  }
}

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
  // In MySQL's notation still: the writer reads the literal by MySQL's rules after this.
  EXPECT_EQ(rewriteDb2Backslashes("WHERE a LIKE '%C:/\\temp%' AND b = 'C:/\\x' AND c LIKE '%/\\'/\\\\%'"),
            "WHERE a LIKE '%C:\\\\temp%' AND b = 'C:/\\x' AND c LIKE '%\\\\''\\\\\\\\%'");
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
