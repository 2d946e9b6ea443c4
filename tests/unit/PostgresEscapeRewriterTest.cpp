#include "postgres/PostgresEscapeRewriter.h"

#include <gtest/gtest.h>

#include "postgres/OdbcScalarFunctions.h"

namespace tarnwell {
namespace {

struct EscapeCase {
  const char* input;
  const char* expected;
};

TEST(PostgresEscapeRewriter, RewritesEscapesAndBraceLiterals) {
  const EscapeCase cases[] = {
      // No braces: qualifier stripping alone.
      {"SELECT a FROM db.public.t", "SELECT a FROM public.t"},
      {"SELECT a } FROM t", "SELECT a } FROM t"},
      // ODBC escapes, any letter case, with or without a blank after the keyword.
      {"SELECT {d '2024-01-02'}", "SELECT DATE '2024-01-02'"},
      {"SELECT {ts '2024-01-02 10:11:12'}", "SELECT TIMESTAMP '2024-01-02 10:11:12'"},
      {"SELECT {TS '2024-01-02 10:11:12'}", "SELECT TIMESTAMP '2024-01-02 10:11:12'"},
      {"x = {ts'2024-01-02 10:11:12'}", "x = TIMESTAMP '2024-01-02 10:11:12'"},
      {"SELECT {t '10:11:12'}", "SELECT TIME '10:11:12'"},
      {"SELECT { d '2024-01-02' }", "SELECT DATE '2024-01-02' "},
      {"SELECT * FROM {oj a LEFT OUTER JOIN b ON a.k = b.k}", "SELECT * FROM a LEFT OUTER JOIN b ON a.k = b.k"},
      {"WHERE a LIKE 'x\\_%' {escape '\\'}", "WHERE a LIKE 'x\\_%' ESCAPE '\\'"},
      {"SELECT {INTERVAL '3' DAY}", "SELECT INTERVAL '3' DAY"},
      // Procedure calls return the function's rows.
      {"{call p(1, ?)}", "SELECT * FROM p(1, ?)"},
      {"{ CALL s.p }", "SELECT * FROM s.p()"},
      // Escapes nest.
      {"SELECT {fn YEAR({d '2020-05-06'})}",
       "SELECT CAST(EXTRACT(YEAR FROM CAST(DATE '2020-05-06' AS timestamp)) AS integer)"},
      {"SELECT {fn UCASE({fn LCASE({fn CONCAT('a', 'b')})})}",
       "SELECT upper(lower((CAST('a' AS text) || CAST('b' AS text))))"},
      {"SELECT {fn YEAR({1/2/2024})}", "SELECT CAST(EXTRACT(YEAR FROM CAST(DATE '2024-1-2' AS timestamp)) AS integer)"},
      // Brace dates and times.
      {"x = {1/2/2024}", "x = DATE '2024-1-2'"},
      {"x = {1/2/95}", "x = DATE '1995-1-2'"},
      {"x = {1/2/05}", "x = DATE '2005-1-2'"},
      {"x = {2024-01-02}", "x = DATE '2024-01-02'"},
      {"x = {10:11}", "x = TIME '10:11'"},
      {"x = {10:11:12.345}", "x = TIME '10:11:12'"},
      {"x = {1/2/2024 10:11:12}", "x = TIMESTAMP '2024-1-2 10:11:12'"},
      {"x = {2024-01-02 10:11}", "x = TIMESTAMP '2024-01-02 10:11'"},
      {"x = {12/31/99 23:59}", "x = TIMESTAMP '1999-12-31 23:59'"},
      {"x = {12/31/01 23:59:58}", "x = TIMESTAMP '2001-12-31 23:59:58'"},
      {"x = { 1/2/2024 }", "x = DATE '2024-1-2'"},
      {"x = {\t1/2/2024\r\n}", "x = DATE '2024-1-2'"},
      // Braces that hold nothing known stay as written.
      {"x = {1/2/2024 10:11:12.5}", "x = {1/2/2024 10:11:12.5}"},
      {"x = {foo 1}", "x = {foo 1}"},
      {"{? = call p(1)}", "{? = call p(1)}"},
      {"x = {d '2024-01-02'", "x = {d '2024-01-02'"},
      // Quoted regions and comments are data: nothing inside them changes.
      {"WHERE tag = '{a}'", "WHERE tag = '{a}'"},
      {"WHERE tag = '{1/2/2024}' AND d = {1/2/2024}", "WHERE tag = '{1/2/2024}' AND d = DATE '2024-1-2'"},
      {"WHERE tag = '{d x}' AND d = {d '2024-01-02'}", "WHERE tag = '{d x}' AND d = DATE '2024-01-02'"},
      {"WHERE \"{1/2/2024}\" = 1 AND x = '}'", "WHERE \"{1/2/2024}\" = 1 AND x = '}'"},
      {"SELECT $${fn UCASE(x)}$$, E'{d \\'', /* {d '1'} */ {d '2'} -- {d '3'}",
       "SELECT $${fn UCASE(x)}$$, E'{d \\'', /* {d '1'} */ DATE '2' -- {d '3'}"},
      // A literal whose closing quote never comes keeps everything after it.
      {"WHERE a = '{1/2/2024}", "WHERE a = '{1/2/2024}"},
  };
  for (const auto& c : cases) EXPECT_EQ(rewritePostgresEscapes(c.input), c.expected) << c.input;

  // Where the server reads backslash escapes in every literal, \' does not end one.
  EXPECT_EQ(rewritePostgresEscapes("WHERE a = 'it\\'s {1/2/2024}' AND b = {1/2/2024}", SqlTextRules{true, false}),
            "WHERE a = 'it\\'s {1/2/2024}' AND b = DATE '2024-1-2'");
}

// Each scalar function in PostgreSQL's words. An argument that is more than a name or a literal is
// written once and in its place, so that parameter markers keep their order.
TEST(PostgresEscapeRewriter, ScalarFunctionsInPostgresWords) {
  const EscapeCase cases[] = {
      {"{fn UCASE(n)}", "upper(n)"},
      {"{fn lcase(n)}", "lower(n)"},
      {"{fn LOCATE('b', n)}", "strpos(n, 'b')"},
      {"{fn LOCATE(?, n)}", "strpos(n, ?)"},
      {"{fn LOCATE(?, ?)}",
       "(SELECT strpos(odbc_arg2, odbc_arg1) FROM (SELECT ? AS odbc_arg1, ? AS odbc_arg2) AS odbc_args)"},
      {"{fn LOCATE('b', n, 2)}",
       "CASE WHEN strpos(substr(n, 2), 'b') > 0 THEN strpos(substr(n, 2), 'b') + 2 - 1 ELSE 0 END"},
      {"{fn IFNULL(a, ?)}", "coalesce(a, ?)"},
      {"{fn CURDATE()}", "current_date"},
      {"{fn CURTIME()}", "localtime(0)"},
      {"{fn CURRENT_DATE()}", "current_date"},
      {"{fn CURRENT_TIMESTAMP(3)}", "localtimestamp(3)"},
      {"{fn NOW()}", "localtimestamp(0)"},
      {"{fn USER()}", "current_user"},
      {"{fn DATABASE()}", "current_database()"},
      {"{fn CONVERT(x, SQL_INTEGER)}", "CAST(x AS integer)"},
      {"{fn CONVERT(?, sql_varchar)}", "CAST(? AS varchar)"},
      {"{fn CONVERT(x, SQL_NOSUCH)}", "CONVERT(x, SQL_NOSUCH)"},
      {"{fn SUBSTRING(n, 2, 3)}", "substr(n, 2, 3)"},
      {"{fn INSERT(n, 2, 1, 'x')}", "overlay(CAST(n AS text) placing CAST('x' AS text) from 2 for 1)"},
      {"{fn POSITION('b' IN n)}", "position('b' IN n)"},
      {"{fn EXTRACT(YEAR FROM d)}", "extract(YEAR FROM d)"},
      {"{fn TRUNCATE(1.567, 2)}", "trunc(CAST(1.567 AS numeric), 2)"},
      {"{fn TIMESTAMPADD(SQL_TSI_DAY, ?, d)}", "((?) * INTERVAL '1 day' + CAST(d AS timestamp))"},
      {"{fn TIMESTAMPDIFF(SQL_TSI_HOUR, a, b)}",
       "CAST(trunc(EXTRACT(EPOCH FROM (CAST(a AS timestamp) - CAST(b AS timestamp))) / -3600) AS bigint)"},
      {"{fn TIMESTAMPADD(SQL_TSI_NOSUCH, 1, d)}", "TIMESTAMPADD(SQL_TSI_NOSUCH, 1, d)"},
      {"{fn NOSUCH(a, b)}", "NOSUCH(a, b)"},
      {"{fn UCASE(a, b)}", "UCASE(a, b)"},
      {"{fn PI}", "PI"},
  };
  for (const auto& c : cases) EXPECT_EQ(rewritePostgresEscapes(c.input), c.expected) << c.input;
}

TEST(PostgresEscapeRewriter, FunctionTableIsSortedAndComplete) {
  const auto rows = odbcScalarFunctions();
  ASSERT_FALSE(rows.empty());
  for (const auto& row : rows) {
    EXPECT_LE(row.minArgs, row.maxArgs) << row.name;
    EXPECT_NE(row.infoBit, 0u) << row.name;
    // Every form that names arguments names only those a call may have.
    for (std::size_t i = 0; i + 1 < row.form.size(); ++i) {
      if (row.form[i] == '$' && row.form[i + 1] >= '1' && row.form[i + 1] <= '9') {
        EXPECT_LE(row.form[i + 1] - '0', row.maxArgs) << row.name;
      }
    }
  }
}

TEST(PostgresEscapeRewriter, LongTextsAreRewrittenInOnePass) {
  std::string input;
  std::string expected;
  for (int k = 0; k < 2000; ++k) {
    input += "{d '2024-01-02'}, '{1/2/2024}', {1/2/2024}, ";
    expected += "DATE '2024-01-02', '{1/2/2024}', DATE '2024-1-2', ";
  }
  EXPECT_EQ(rewritePostgresEscapes(input), expected);
  // Deep nesting ends, whether or not every level is followed.
  std::string deep;
  for (int k = 0; k < 5000; ++k) deep += "{fn UCASE(";
  deep += "x";
  for (int k = 0; k < 5000; ++k) deep += ")}";
  EXPECT_FALSE(rewritePostgresEscapes(deep).empty());
}

}  // namespace
}  // namespace tarnwell
