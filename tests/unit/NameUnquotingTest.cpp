// The quotes dropped before a statement goes to PostgreSQL: only around names that PostgreSQL reads
// as the same name bare, never inside literals or comments, never where the name would run into
// its neighbour.
#include <gtest/gtest.h>

#include "framework/text/NameUnquoting.h"

namespace tarnwell {
namespace {

struct UnquoteCase {
  const char* in;
  const char* out;
};

TEST(NameUnquoting, DropsOnlyQuotesThatChangeNothing) {
  const UnquoteCase cases[] = {
      {R"(SELECT "id", name, "qty" FROM "bench_direct" WHERE "id" = ?)",
       "SELECT id, name, qty FROM bench_direct WHERE id = ?"},
      {R"(SELECT "s"."t"."c2", "_x" FROM "s"."t")", "SELECT s.t.c2, _x FROM s.t"},
      {R"(SELECT CAST("a" AS int4)::"int4" AS "b")", "SELECT CAST(a AS int4)::\"int4\" AS b"},
      // Letter case, other bytes, keywords, type names and session values keep their quotes.
      {R"(SELECT "Id", "ID", "my col", "a-b", "a$b", "1a", "", "gr)"
       "\xc3\xb6\xc3\x9f"
       R"(e")",
       R"(SELECT "Id", "ID", "my col", "a-b", "a$b", "1a", "", "gr)"
       "\xc3\xb6\xc3\x9f"
       R"(e")"},
      {R"(SELECT "user", "select", "order", "name", "text", "int4", "current_date" FROM "table")",
       R"(SELECT "user", "select", "order", "name", "text", "int4", "current_date" FROM "table")"},
      // A doubled quote inside the name, a Unicode escape, and an unclosed name stay.
      {R"(SELECT "a""b", U&"d\0061t", "open)", R"(SELECT "a""b", U&"d\0061t", "open)"},
      // Literals, dollar strings and comments are data: their quotes stay.
      {R"(SELECT 'x "a" y', E'\' "b"', $$ "c" $$, "d" -- "e")", R"(SELECT 'x "a" y', E'\' "b"', $$ "c" $$, d -- "e")"},
      {R"(SELECT /* "a" */ "b")", R"(SELECT /* "a" */ b)"},
      // MySQL's reading of a backslash in a literal: the literal runs on to the last quote.
      {R"(SELECT 'it\'s "a"')", R"(SELECT 'it\'s "a"')"},
      // A name that would run into a neighbouring word, number or quote keeps its quotes.
      {R"(SELECT 1"a", "a"b, "a"'x', x"a", "a""b")", R"(SELECT 1"a", "a"b, "a"'x', x"a", "a""b")"},
      {R"(SELECT "a"+"b","c")", "SELECT a+b,c"},
      {"", ""},
      {"SELECT 1", "SELECT 1"},
  };
  for (const UnquoteCase& c : cases) EXPECT_EQ(unquotePlainNames(c.in, kMySQLTextRules), c.out) << c.in;
  // Where a backslash escapes nothing, the literal ends at the quote after it, as the server reads it.
  EXPECT_EQ(unquotePlainNames(R"(SELECT 'a\' "b")", kPostgresTextRules), R"(SELECT 'a\' b)");
}

}  // namespace
}  // namespace tarnwell
