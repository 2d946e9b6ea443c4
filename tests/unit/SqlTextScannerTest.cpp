#include "framework/text/SqlTextScanner.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/text/SqlKeywords.h"
#include "framework/text/SqlTextRewriter.h"
#include "mysqlfront/CatalogQualifiers.h"
#include "mysqlfront/IdentifierQuoting.h"

namespace tarnwell {
namespace {

using K = SqlTokenKind;

std::string kindName(SqlTokenKind kind) {
  switch (kind) {
    case K::Space: return "space";
    case K::Word: return "word";
    case K::Number: return "number";
    case K::Marker: return "marker";
    case K::Symbol: return "symbol";
    case K::String: return "string";
    case K::QuotedIdentifier: return "ident";
    case K::BacktickIdentifier: return "backtick";
    case K::DollarString: return "dollar";
    case K::LineComment: return "line";
    case K::HashComment: return "hash";
    case K::BlockComment: return "block";
  }
  return "?";
}

// The text's significant tokens and comments as "kind:text" separated by blanks, an open region
// marked with "!".
std::string tokensOf(std::string_view text, SqlTextRules rules) {
  std::string out;
  SqlTextScanner scanner(text, rules);
  SqlToken t;
  while (scanner.next(t)) {
    if (t.kind == K::Space) continue;
    if (!out.empty()) out += ' ';
    out += kindName(t.kind) + ":" + std::string(scanner.textOf(t));
    if (!t.closed) out += '!';
  }
  return out;
}

TEST(SqlTextScanner, ReadsEveryKindOfRegion) {
  struct Case {
    const char* text;
    const char* mysql;     // under MySQL's rules
    const char* postgres;  // under PostgreSQL's (standard_conforming_strings on)
  };
  const Case cases[] = {
      {"a.b = ? -- c ?", "word:a symbol:. word:b symbol:= marker:? line:-- c ?",
       "word:a symbol:. word:b symbol:= marker:? line:-- c ?"},
      // PostgreSQL ends the second literal at \' and reads b'... as a bit string.
      {"'it''s' 'a\\'b'", "string:'it''s' string:'a\\'b'", "string:'it''s' string:'a\\' string:b'!"},
      {"E'it\\'s ?', ?", "string:E'it\\'s ?' symbol:, marker:?", "string:E'it\\'s ?' symbol:, marker:?"},
      {"e'\\\\' x", "string:e'\\\\' word:x", "string:e'\\\\' word:x"},
      {"N'x' X'1f' b'01' U&'d\\0061' U&\"i\"", "string:N'x' string:X'1f' string:b'01' string:U&'d\\0061' ident:U&\"i\"",
       "string:N'x' string:X'1f' string:b'01' string:U&'d\\0061' ident:U&\"i\""},
      {"\"a\"\"b\" `c``d`", "ident:\"a\"\"b\" backtick:`c``d`", "ident:\"a\"\"b\" backtick:`c``d`"},
      {"$$a'?$$ $tag$ $$ ? $tag$ $1", "dollar:$$a'?$$ dollar:$tag$ $$ ? $tag$ symbol:$ number:1",
       "dollar:$$a'?$$ dollar:$tag$ $$ ? $tag$ symbol:$ number:1"},
      {"$x$ never", "dollar:$x$ never!", "dollar:$x$ never!"},
      // MySQL's comments do not nest (but one level in a later version's, which MySQL skips whole).
      {"/* a /* b */ c */ d", "block:/* a /* b */ word:c symbol:* symbol:/ word:d", "block:/* a /* b */ c */ word:d"},
      {"/*!99999 a /* b */ c */ d", "block:/*!99999 a /* b */ c */ word:d", "block:/*!99999 a /* b */ c */ word:d"},
      {"/*!50000 a /* b */ c */", "block:/*!50000 a /* b */ word:c symbol:* symbol:/", "block:/*!50000 a /* b */ c */"},
      // MySQL's -- needs white space or a control character after it; its comments end at a line feed.
      {"5--1 -- a\r b\n--\x01"
       "c\n--",
       "number:5 symbol:- symbol:- number:1 line:-- a\r b line:--\x01"
       "c line:--",
       "number:5 line:--1 -- a word:b line:--\x01"
       "c line:--"},
      {"/* open", "block:/* open!", "block:/* open!"},
      {"# c ?\n1#2", "hash:# c ? number:1 hash:#2", "symbol:# word:c marker:? number:1 symbol:# number:2"},
      {"1.5e-3 .5 t.5 1e 2nd 0x1F", "number:1.5e-3 number:.5 word:t symbol:. number:5 word:1e word:2nd word:0x1F",
       "number:1.5e-3 number:.5 word:t symbol:. number:5 word:1e word:2nd word:0x1F"},
      {"x::text||'a'", "word:x symbol:: symbol:: word:text symbol:| symbol:| string:'a'",
       "word:x symbol:: symbol:: word:text symbol:| symbol:| string:'a'"},
      {"gr\xc3\xb6\xc3\x9f"
       "e_1$",
       "word:gr\xc3\xb6\xc3\x9f"
       "e_1$",
       "word:gr\xc3\xb6\xc3\x9f"
       "e_1$"},
      {"'open \\", "string:'open \\!", "string:'open \\!"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(tokensOf(c.text, kMySQLTextRules), c.mysql) << c.text;
    EXPECT_EQ(tokensOf(c.text, kPostgresTextRules), c.postgres) << c.text;
  }
}

// A marker is a "?" that stands where a value can stand; in every other place a value put in for it
// would land inside a literal, an identifier or a comment that the server reads differently.
TEST(SqlTextScanner, FindsMarkersOnlyWhereAValueCanStand) {
  struct Case {
    const char* text;
    std::vector<std::size_t> mysql;
    std::vector<std::size_t> postgres;
  };
  const Case cases[] = {
      {"", {}, {}},
      {"select ?, ?", {7, 10}, {7, 10}},
      {"a = ??", {4, 5}, {4, 5}},
      {"x?y", {1}, {1}},
      {"x = '?'", {}, {}},
      {"x = \"?\" and `?` = ?", {18}, {18}},
      {"x = 'it''s ?' and y = ?", {22}, {22}},
      // MySQL reads \' inside the literal; PostgreSQL (standard strings) ends the literal there.
      {"x = 'it\\'s ?', ?", {15}, {11}},
      {"x = 'a\\\\' and y = ?", {18}, {18}},
      // E'' reads backslash escapes under every rule: the value goes after the literal, not into it.
      {"SELECT E'it\\'s ?', ?", {19}, {19}},
      {"SELECT E'\\\\', ?", {14}, {14}},
      {"SELECT $$ ? $$, ?", {16}, {16}},
      {"SELECT $q$ '?' $$ ? $q$, ?", {25}, {25}},
      {"SELECT $q$ never closed ?", {}, {}},
      {"SELECT ? -- ? '\n, ?", {7, 18}, {7, 18}},
      {"SELECT ? /* ? ' */, ?", {7, 20}, {7, 20}},
      {"SELECT /* /* ? */ ? */ ?", {18, 23}, {23}},
      {"SELECT ? -- ?\r?\n?", {7, 16}, {7, 14, 16}},
      // Under PostgreSQL's rules # is an operator and the quote after it opens a literal.
      {"SELECT ? # ? '\n, ?", {7, 17}, {7, 11}},
      {"SELECT '; DELETE FROM t; --' || ?", {32}, {32}},
      {"SELECT U&'?' , N'?', X'3F', ?", {28}, {28}},
      {"SELECT $1, ?", {11}, {11}},
      {"x = 'never closed ?", {}, {}},
      {"\xc3\xa4 = ?", {5}, {5}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(findParameterMarkers(c.text, kMySQLTextRules), c.mysql) << c.text;
    EXPECT_EQ(findParameterMarkers(c.text, kPostgresTextRules), c.postgres) << c.text;
    EXPECT_EQ(countParameterMarkers(c.text, "?", kMySQLTextRules), static_cast<std::int32_t>(c.mysql.size())) << c.text;
  }
  EXPECT_EQ(countParameterMarkers("a = ?", ""), 0);
  EXPECT_EQ(countParameterMarkers("a = :p and b = ':p' and :p -- :p", ":p"), 2);
}

TEST(SqlTextScanner, FindKeywordSkipsRegionsAndComments) {
  struct Case {
    const char* text;
    std::ptrdiff_t at;  // -1: the terminating NUL
  };
  const Case cases[] = {
      {"select 'from' from t", 14},
      {"select \"from\" from t", 14},
      {"select `from`, /* from */ -- from\n from t", 35},
      {"SELECT x FROM t", 9},
      {"select fromage", 7},
      {"select x", -1},
      {"select 'from", -1},
      {"select 'a\\'from' from t", 17},
      {"select 'a\\\\' from t", 13},
      {"", -1},
  };
  for (const auto& c : cases) {
    const char* r = findKeyword(c.text, "from");
    ASSERT_NE(r, nullptr);
    const std::ptrdiff_t expected =
        c.at < 0 ? static_cast<std::ptrdiff_t>(std::char_traits<char>::length(c.text)) : c.at;
    EXPECT_EQ(r - c.text, expected) << c.text;
  }
  const char* t = "abc";
  EXPECT_EQ(findKeyword(t, ""), t);
}

TEST(SqlTextScanner, StartsWithKeywordNeedsAWholeLeadingWord) {
  struct Case {
    const char* text;
    std::ptrdiff_t at;  // -1: null
  };
  const Case cases[] = {
      {"  SELECT x", 2},  {"select", 0}, {"select\tx", 0}, {"\n select *", 2}, {"selectx", -1},
      {"(select x)", -1}, {"   ", -1},   {"", -1},         {"sel", -1},
  };
  for (const auto& c : cases) {
    const char* r = startsWithKeyword(c.text, "select");
    if (c.at < 0)
      EXPECT_EQ(r, nullptr) << c.text;
    else
      EXPECT_EQ(r, c.text + c.at) << c.text;
  }
  EXPECT_EQ(startsWithKeyword("select", ""), nullptr);
  EXPECT_EQ(startsWithKeyword(nullptr, "select"), nullptr);
}

TEST(SqlTextScanner, NumberPatternMatchesWholeWords) {
  for (const char* yes : {"5", "-5", "+1.5", ".5", "1.", "1e10", "1.5E-3", "-", "+", "e5", ""})
    EXPECT_TRUE(matchesNumberPattern(yes)) << yes;
  for (const char* no : {"1e", "1.2.3", "abc", "5x", "--1", "e", "1e+", "0x10"})
    EXPECT_FALSE(matchesNumberPattern(no)) << no;
}

TEST(SqlTextScanner, KeywordTablesFoldCaseOnly) {
  for (const char* word : {"select", "SELECT", "Begin", "transaction", "names", "xmltable", "zone", "abort"})
    EXPECT_TRUE(isPostgresKeyword(word)) << word;
  for (const char* word : {"", "selec", "selects", "customers", "s\xc3\xa9lect", "xmltablexmltablexmltable"})
    EXPECT_FALSE(isPostgresKeyword(word)) << word;
  for (const char* word : {"int4", "INT8", "float8", "bytea", "uuid", "jsonb", "timestamptz", "serial", "Text"})
    EXPECT_TRUE(isBuiltinTypeName(word)) << word;
  EXPECT_FALSE(isBuiltinTypeName("customer"));
  EXPECT_TRUE(isSessionValueKeyword("USER"));
  EXPECT_FALSE(isSessionValueKeyword("current_user"));
}

struct QuoteCase {
  const char* in;
  const char* out;
};

// The front's quoting: bare names get double quotes so that their letter case holds; whatever
// PostgreSQL reads as syntax stays as written.
TEST(SqlTextScanner, QuotesOnlyIdentifierLikeWords) {
  const QuoteCase cases[] = {
      {"", ""},
      {"select name, count(*) from people where age > 5 and nick = 'it''s'",
       "select name, count(*) from \"people\" where \"age\" > 5 and \"nick\" = 'it''s'"},
      // Operators, with or without blanks, are copied.
      {"WHERE id!=5", "WHERE \"id\"!=5"},
      {"SELECT 1+1, id*2, -id, id % 2, id ^ 1, price-qty",
       "SELECT 1+1, \"id\"*2, -\"id\", \"id\" % 2, \"id\" ^ 1, \"price\"-\"qty\""},
      {"SELECT 'a' || 'b', id::text, id<>2, id>=1", "SELECT 'a' || 'b', \"id\"::text, \"id\"<>2, \"id\">=1"},
      {"where x = -5", "where \"x\" = -5"},
      // Comments pass as they are (the writer makes MySQL's # a --).
      {"SELECT /* c */ 1 -- d e\n, 2 # f g\n", "SELECT /* c */ 1 -- d e\n, 2 # f g\n"},
      // MySQL's hexadecimal and bit numbers and character set introducers are no names.
      {"select 0x1F, 0b101, 0X1F, _utf8'a', _UTF8MB4 'b', _nick",
       "select 0x1F, 0b101, \"0X1F\", _utf8'a', _UTF8MB4 'b', \"_nick\""},
      // Keywords and built-in type names in any case.
      {"SELECT CAST(x AS bigint), CAST(qty AS INTEGER), CAST(z AS Text), DATE '2020-01-01'",
       "SELECT CAST(\"x\" AS bigint), CAST(\"qty\" AS INTEGER), CAST(\"z\" AS Text), DATE '2020-01-01'"},
      {"select cast(v as double precision), c::int4, d::Float8, e::UUID, Nick::Jsonb",
       "select cast(v as double precision), c::int4, d::Float8, e::UUID, \"Nick\"::Jsonb"},
      {"CREATE OR REPLACE VIEW v AS SELECT 1", "CREATE OR REPLACE VIEW v AS SELECT 1"},
      {"START TRANSACTION", "START TRANSACTION"},
      {"begin; commit; ROLLBACK", "begin; commit; ROLLBACK"},
      // MySQL cast targets in PostgreSQL's words.
      {"SELECT CAST(id AS char), CAST(id AS CHAR(3)), CAST(id AS char character set utf8)",
       "SELECT CAST(\"id\" AS varchar), CAST(\"id\" AS varchar(3)), CAST(\"id\" AS varchar)"},
      {"SELECT CAST(x AS SIGNED), cast(x as signed integer), CAST(x AS UNSIGNED INT)",
       "SELECT CAST(\"x\" AS bigint), cast(\"x\" as bigint), CAST(\"x\" AS numeric(20))"},
      {"SELECT CAST(d AS DATETIME), CAST(d AS datetime(6)), CAST(b AS BINARY), CAST(f AS DOUBLE)",
       "SELECT CAST(d AS timestamp), CAST(d AS timestamp(6)), CAST(b AS bytea), CAST(f AS double precision)"},
      {"SELECT CONVERT(id, CHAR), CONVERT(id, SIGNED), CONVERT(CONVERT(id, CHAR(2)), UNSIGNED)",
       "SELECT CAST(\"id\" AS varchar), CAST(\"id\" AS bigint), CAST(CAST(\"id\" AS varchar(2)) AS numeric(20))"},
      {"SELECT CAST( CAST(x AS char) AS signed )", "SELECT CAST( CAST(\"x\" AS varchar) AS bigint)"},
      // Targets PostgreSQL reads as MySQL means them, and other CONVERTs, stay.
      {"SELECT CAST(x AS decimal(10,2)), CONVERT(x USING utf8), convert(b, 'LATIN1', 'UTF8')",
       "SELECT CAST(\"x\" AS decimal(10,2)), CONVERT(\"x\" USING \"utf8\"), convert(b, 'LATIN1', 'UTF8')"},
      // Function names stay bare so the server folds their case; a table before its column list does not.
      {"select MAX(price), Sum (qty) from sales", "select MAX(\"price\"), \"Sum\" (\"qty\") from \"sales\""},
      {"insert into People(name) values ('x')", "insert into \"People\"(name) values ('x')"},
      {"insert into s.People(x) values (1)", "insert into s.\"People\"(\"x\") values (1)"},
      {"create table Foo(x int)", "create table \"Foo\"(\"x\" int)"},
      {"create table if not exists Foo(x int) references Bar(id)",
       "create table if not exists \"Foo\"(\"x\" int) references \"Bar\"(\"id\")"},
      // Only whole words: a column that merely starts like a keyword is still quoted.
      {"select ascending, ends from t", "select \"ascending\", \"ends\" from t"},
      {"ORDER BY x DESC", "ORDER BY \"x\" DESC"},
      {"ORDER BY x ASC", "ORDER BY \"x\" ASC"},
      {"select case when a = 1 then 'x' else 'y' end from t", "select case when a = 1 then 'x' else 'y' end from t"},
      {"select e5 from t", "select e5 from t"},
      {"select x from e5", "select \"x\" from \"e5\""},
      // A column named user is a column, not the session's user.
      {"select user, user() from accounts", "select \"user\", user() from \"accounts\""},
      // ODBC escapes: their words stay bare, names inside them are quoted, ODBC's constants are not.
      {"where due = {d '2020-01-01'} and t = {ts '2020-01-01 10:00:00'}",
       "where \"due\" = {d '2020-01-01'} and t = {ts '2020-01-01 10:00:00'}"},
      {"SELECT {fn UCASE(nick)}, {fn YEAR({d '2020-05-06'})}, {fn CONVERT(id, SQL_INTEGER)}",
       "SELECT {fn UCASE(\"nick\")}, {fn YEAR({d '2020-05-06'})}, {fn CONVERT(\"id\", SQL_INTEGER)}"},
      {"SELECT {fn TIMESTAMPADD(SQL_TSI_DAY, 1, born)} FROM {oj a LEFT OUTER JOIN b ON a.k = b.k}",
       "SELECT {fn TIMESTAMPADD(SQL_TSI_DAY, 1, \"born\")} FROM {oj a LEFT OUTER JOIN b ON a.k = b.k}"},
      {"{call proc(?, 'x')}", "{call proc(?, 'x')}"},
      {"x = {1/2/2024} and y = {10:11}", "\"x\" = {1/2/2024} and y = {10:11}"},
      {"select 'tbl'::regclass", "select 'tbl'::regclass"},
      {"select t.col from t", "select t.\"col\" from t"},
      {"select \"we\"\"ird\" from t", "select \"we\"\"ird\" from t"},
      {"select 'never closed", "select 'never closed"},
      {"select 1 ; select 2", "select 1 ; select 2"},
      {"select N'x', E'y', $$z$$, x$1", "select N'x', E'y', $$z$$, \"x$1\""},
      {"select gr\xc3\xb6\xc3\x9f"
       "e from t",
       "select \"gr\xc3\xb6\xc3\x9f"
       "e\" from t"},
      // A region's closing character is not taken as an identifier byte.
      {"where x = ''", "where \"x\" = ''"},
      {"where x = ''''", "where \"x\" = ''''"},
      {"where x='a'", "where \"x\"='a'"},
  };
  for (const auto& c : cases) EXPECT_EQ(quoteIdentifiers(c.in, '"', kMySQLTextRules), c.out) << c.in;
}

TEST(SqlTextScanner, QuotingReadsLiteralsByTheGivenRules) {
  const QuoteCase mysql[] = {
      {"select 'it\\'s', nick", "select 'it\\'s', \"nick\""},
      // An escaped backslash is one character: the literal ends at the quote after it.
      {"select 'a\\\\', nick", "select 'a\\\\', \"nick\""},
      {"select 'a\\\\', 'b c'", "select 'a\\\\', 'b c'"},
      {"select \\", "select \\"},
      {"select `my col` from t", "select `my col` from t"},
      // ODBC's LIKE escape clause means one backslash; written the MySQL way it reads as one literal.
      {"where a like 'x\\_%' {escape '\\'} and b = nick", "where a like 'x\\_%' {escape '\\\\'} and b = \"nick\""},
  };
  for (const auto& c : mysql) EXPECT_EQ(quoteIdentifiers(c.in, '"', kMySQLTextRules), c.out) << c.in;
  // Without backslash escapes the quote after a backslash closes, and # is an operator.
  EXPECT_EQ(quoteIdentifiers("select 'a\\', nick # 1", '"', kPostgresTextRules), "select 'a\\', \"nick\" # 1");
}

TEST(SqlTextScanner, ReplaceUnquotedLeavesRegionsAlone) {
  struct Case {
    const char* in;
    const char* token;
    const char* replacement;
    const char* closing;
    const char* closingReplacement;
    const char* out;
  };
  const Case cases[] = {
      {"select {d '2020-01-01'}, '{d x', {D '2021-02-03'}", "{d ", "DATE ", "", "",
       "select DATE '2020-01-01'}, '{d x', DATE '2021-02-03'}"},
      {"x = 'it\\'s {d ' and {d '1'", "{d ", "DATE ", "", "", "x = 'it\\'s {d ' and DATE '1'"},
      {"x = E'{d ' /* {d */ -- {d \n $$ {d $$ \"{d \" {d '1'", "{d ", "DATE ", "", "",
       "x = E'{d ' /* {d */ -- {d \n $$ {d $$ \"{d \" DATE '1'"},
      {"select EXTRACT(SECOND FROM t) from x", "EXTRACT(SECOND ", "TRUNC(EXTRACT( SECOND ", ")", "))",
       "select TRUNC(EXTRACT( SECOND FROM t)) from x"},
      {"EXTRACT(SECOND a), extract(second b)", "EXTRACT(SECOND ", "TRUNC(EXTRACT( SECOND ", ")", "))",
       "TRUNC(EXTRACT( SECOND a)), TRUNC(EXTRACT( SECOND b))"},
      // A closing token inside a literal is not the one that closes the call.
      {"EXTRACT(SECOND FROM ')' || t)", "EXTRACT(SECOND ", "TRUNC(EXTRACT( SECOND ", ")", "))",
       "TRUNC(EXTRACT( SECOND FROM ')' || t))"},
      // A match may begin on the quote that closes an identifier.
      {"where \"name\" LIKE 'a%' and 'x\" LIKE ' = 1", "\" LIKE '", "\"::varchar ILIKE '", "", "",
       "where \"name\"::varchar ILIKE 'a%' and 'x\" LIKE ' = 1"},
      // Replacements that contain their own token, and closing replacements that bring back the token.
      {"a x b x", "x", "xx", "", "", "a xx b xx"},
      {"ac", "a", "b", "c", "ac", "bac"},
      {"x y", "x", "", "", "", " y"},
      {"no match here", "zz", "yy", "", "", "no match here"},
      {"keep", "", "boom", "", "", "keep"},
      {"", "x", "y", "", "", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(replaceUnquoted(c.in, c.token, c.replacement, c.closing, c.closingReplacement), c.out) << c.in;
}

TEST(SqlTextScanner, ReplaceFirstUnquoted) {
  std::string text = "select EXTRACT(SECOND x";
  EXPECT_TRUE(replaceFirstUnquoted(text, "EXTRACT(SECOND ", "TRUNC(EXTRACT( SECOND ", ")", "))"));
  EXPECT_EQ(text, "select TRUNC(EXTRACT( SECOND x");

  text = "where \"name\" LIKE 'a%'";
  EXPECT_TRUE(replaceFirstUnquoted(text, "\" LIKE ", "\"::text LIKE ", "", ""));
  EXPECT_EQ(text, "where \"name\"::text LIKE 'a%'");

  text = "x = 'a\\' or ?";
  EXPECT_FALSE(replaceFirstUnquoted(text, "?", "1", "", "", kMySQLTextRules));
  EXPECT_EQ(text, "x = 'a\\' or ?");
  EXPECT_TRUE(replaceFirstUnquoted(text, "?", "1", "", "", kPostgresTextRules));
  EXPECT_EQ(text, "x = 'a\\' or 1");

  text = "abc";
  EXPECT_FALSE(replaceFirstUnquoted(text, "", "x", "", ""));
  EXPECT_EQ(text, "abc");
}

TEST(SqlTextScanner, StripsSurplusCatalogQualifiers) {
  const QuoteCase cases[] = {
      {"", ""},
      {"SELECT a.b.c.d FROM x.y.z WHERE p.q.r = 1", "SELECT b.c.d FROM y.z WHERE p.q.r = 1"},
      {"UPDATE x.y.z SET a = 1", "UPDATE y.z SET a = 1"},
      {"INSERT INTO x.y.z (a) VALUES (1.5)", "INSERT INTO y.z (a) VALUES (1.5)"},
      {"DELETE FROM c.s.t WHERE id=1", "DELETE FROM s.t WHERE id=1"},
      {"SELECT * FROM a.b.c, d.e.f.g", "SELECT * FROM b.c, e.f.g"},
      {"SELECT * FROM a.b.c JOIN d.e.f ON x", "SELECT * FROM b.c JOIN d.e.f ON x"},
      {"SELECT c.s.t.* FROM t", "SELECT s.t.* FROM t"},
      {"SELECT 'a.b.c.d' FROM t", "SELECT 'a.b.c.d' FROM t"},
      {"SELECT x FROM", "SELECT x FROM"},
      {"SELECT * FROM \"c\".\"s\".\"t\"", "SELECT * FROM \"s\".\"t\""},
      {"SELECT * FROM \"c.x\".\"s\"", "SELECT * FROM \"c.x\".\"s\""},
      // A quoted part in the middle of a name hides its dots whatever quote came before.
      {"SELECT * FROM s.\"t.u\".v", "SELECT * FROM \"t.u\".v"},
      {"SELECT * FROM a\\.b.c", "SELECT * FROM a\\.b.c"},
      {"SELECT 'a\\\\' FROM x.y.z", "SELECT 'a\\\\' FROM y.z"},
      {"SELECT 'it\\'s.a.b.c' FROM t", "SELECT 'it\\'s.a.b.c' FROM t"},
      {"SELECT 'never.closed.a.b", "SELECT 'never.closed.a.b"},
      {"SELECT /* a.b.c.d */ 1 -- e.f.g.h\n FROM x.y.z", "SELECT /* a.b.c.d */ 1 -- e.f.g.h\n FROM y.z"},
      {"\\", "\\"},
      {"SELECT * FROM `c`.`s`.`t`", "SELECT * FROM `s`.`t`"},
      {"SELECT `a.b.c.d` FROM t", "SELECT `a.b.c.d` FROM t"},
      {"SELECT \xc3\xa4.b.c.d FROM t", "SELECT b.c.d FROM t"},
      {"SELECT a.b. FROM t", "SELECT a.b. FROM t"},
  };
  for (const auto& c : cases) EXPECT_EQ(stripCatalogQualifiers(c.in, 2, kMySQLTextRules), c.out) << c.in;
  // With one part allowed, a number keeps its integer part.
  EXPECT_EQ(stripCatalogQualifiers("SELECT 1.5, a.b", 0, kMySQLTextRules), "SELECT 1.5, b");
}

}  // namespace
}  // namespace tarnwell
