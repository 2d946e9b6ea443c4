#include "postgres/PostgresEscapeRewriter.h"

#include <gtest/gtest.h>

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
      // ODBC escapes, any letter case.
      {"SELECT {d '2024-01-02'}", "SELECT DATE '2024-01-02'"},
      {"SELECT {ts '2024-01-02 10:11:12'}", "SELECT TIMESTAMP '2024-01-02 10:11:12'"},
      {"SELECT {TS '2024-01-02 10:11:12'}", "SELECT TIMESTAMP '2024-01-02 10:11:12'"},
      {"SELECT {t '10:11:12'}", "SELECT TIME '10:11:12'"},
      {"SELECT {fn UCASE(name)} FROM t", "SELECT UCASE(name) FROM t"},
      {"SELECT * FROM {oj a LEFT OUTER JOIN b ON a.k = b.k}", "SELECT * FROM a LEFT OUTER JOIN b ON a.k = b.k"},
      {"SELECT {fn YEAR({1/2/2024})}", "SELECT YEAR(DATE '2024-1-2')"},
      // Brace dates and times.
      {"x = {1/2/2024}", "x = DATE '2024-1-2'"},
      {"x = {1/2/95}", "x = DATE '1995-1-2'"},
      {"x = {1/2/05}", "x = DATE '2005-1-2'"},
      {"x = {10:11}", "x = TIME '10:11'"},
      {"x = {10:11:12.345}", "x = TIME '10:11:12'"},
      {"x = {1/2/2024 10:11:12}", "x = TIMESTAMP '2024-1-2 10:11:12'"},
      {"x = {2024-01-02 10:11}", "x = TIMESTAMP '2024-01-02 10:11'"},
      {"x = {12/31/99 23:59}", "x = TIMESTAMP '1999-12-31 23:59'"},
      {"x = {12/31/01 23:59:58}", "x = TIMESTAMP '2001-12-31 23:59:58'"},
      {"x = { 1/2/2024 }", "x = DATE '2024-1-2'"},
      {"x = {\t1/2/2024\r\n}", "x = DATE '2024-1-2'"},
      // Forms without an expression keep the opening brace.
      {"x = {2024-01-02}", "x = {2024-01-02"},
      {"x = {1/2/2024 10:11:12.5}", "x = {1/2/2024 10:11:12.5"},
      {"{call p(1)}", "{call p(1)"},
      // Quoted regions are data: nothing inside them changes.
      {"WHERE tag = '{a}'", "WHERE tag = '{a}'"},
      {"WHERE tag = '{1/2/2024}' AND d = {1/2/2024}", "WHERE tag = '{1/2/2024}' AND d = DATE '2024-1-2'"},
      {"WHERE tag = '{d x}' AND d = {d '2024-01-02'}", "WHERE tag = '{d x}' AND d = DATE '2024-01-02'"},
      {"WHERE \"{1/2/2024}\" = 1 AND x = '}'", "WHERE \"{1/2/2024}\" = 1 AND x = '}'"},
      {"WHERE a = 'it\\'s {1/2/2024}' AND b = {1/2/2024}", "WHERE a = 'it\\'s {1/2/2024}' AND b = DATE '2024-1-2'"},
      // A literal whose closing quote never comes keeps everything after it.
      {"WHERE a = '{1/2/2024}", "WHERE a = '{1/2/2024}"},
      // The token needs its blank.
      {"x = {ts'2024-01-02 10:11:12'}", "x = {ts'2024-01-02 10:11:12'"},
  };
  for (const auto& c : cases) EXPECT_EQ(rewritePostgresEscapes(c.input), c.expected) << c.input;
}

TEST(PostgresEscapeRewriter, LongTextsAreRewrittenInOnePass) {
  std::string input;
  std::string expected;
  for (int k = 0; k < 2000; ++k) {
    input += "{d '2024-01-02'}, '{1/2/2024}', {1/2/2024}, ";
    expected += "DATE '2024-01-02', '{1/2/2024}', DATE '2024-1-2', ";
  }
  EXPECT_EQ(rewritePostgresEscapes(input), expected);
}

}  // namespace
}  // namespace tarnwell
