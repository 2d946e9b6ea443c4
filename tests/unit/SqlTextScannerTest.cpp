#include "framework/SqlTextScanner.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarnwell {
namespace {

struct MarkerCase {
  const char* text;
  std::int32_t count;
};

TEST(SqlTextScanner, CountsMarkersOutsideQuotedRegions) {
  const MarkerCase cases[] = {
      {"", 0},
      {"select ?, ?", 2},
      {"a = ??", 2},
      {"x = '?'", 0},
      {"x = \"?\"", 0},
      {"x = `?`", 0},
      {"x = 'it\\'s ?'", 0},
      {"x = 'it''s' and y = ?", 1},
      // An escaped backslash ends the escape, so the quote after it closes the literal.
      {"x = 'a\\\\' and y = ?", 1},
      // Backslashes never hide double quotes or backticks.
      {"\"a\\\" = ?", 1},
      {"`a'b` = ?", 1},
      {"x = 'never closed ?", 0},
      {"?'?'?", 2},
      {"'''", 0},
      {"\xc3\xa4 = ?", 1},
  };
  for (const auto& c : cases) EXPECT_EQ(countParameterMarkers(c.text, "?"), c.count) << c.text;
  EXPECT_EQ(countParameterMarkers("a = ?", ""), 0);
  EXPECT_EQ(countParameterMarkers("a = :p and b = ':p' and :p", ":p"), 2);
}

TEST(SqlTextScanner, MarkerOffsetsAreWhereReplacementSubstitutes) {
  EXPECT_EQ(findParameterMarkers("a = ? and b = '?' and c = ?"), (std::vector<std::size_t>{4, 26}));
  EXPECT_TRUE(findParameterMarkers("", "?").empty());

  // Substituting at the precomputed offsets must give exactly what one replaceFirstUnquoted per
  // parameter gives, for both escape settings the driver uses.
  const char* texts[] = {
      "select ?, '?', \"?\", `?`, ?",
      "x = 'it\\'s ?' and y = ?",
      "x = 'a\\\\' and y = ? and z = '?'",
      "a = ?? or b = '''?'",
      "'never closed ?",
      "\"a\\\" = ? and `b\\` = ?",
  };
  for (char escape : {'\\', '\0'}) {
    for (const char* text : texts) {
      const auto offsets = findParameterMarkers(text, "?", escape);
      std::string bySpans(text);
      for (auto it = offsets.rbegin(); it != offsets.rend(); ++it) bySpans.replace(*it, 1, "'v'");
      std::string byReplace(text);
      std::size_t replaced = 0;
      while (replaced < offsets.size() && replaceFirstUnquoted(byReplace, "?", "'v'", "", "", escape)) ++replaced;
      EXPECT_EQ(replaced, offsets.size()) << text;
      EXPECT_EQ(bySpans, byReplace) << text << " escape " << int(escape);
      std::string rest = byReplace;
      EXPECT_FALSE(replaceFirstUnquoted(rest, "?", "'v'", "", "", escape)) << text;
    }
  }
}

TEST(SqlTextScanner, FindKeywordHonoursTheChosenQuotes) {
  struct Case {
    const char* text;
    bool single;
    bool dbl;
    std::ptrdiff_t at;  // -1: the terminating NUL
  };
  const Case cases[] = {
      {"select 'from' from t", true, true, 14},
      {"select 'from' from t", false, true, 8},
      {"select \"from\" from t", true, true, 14},
      {"select \"from\" from t", true, false, 8},
      {"SELECT x FROM t", true, true, 9},
      {"select fromage", true, true, 7},
      {"select x", true, true, -1},
      {"select 'from", true, true, -1},
      {"select 'a\\'from' from t", true, true, 17},
      {"select 'a\\\\' from t", true, true, 13},
      {"", true, true, -1},
  };
  for (const auto& c : cases) {
    const char* r = findKeyword(c.text, "from", c.single, c.dbl);
    ASSERT_NE(r, nullptr);
    const std::ptrdiff_t expected = c.at < 0 ? static_cast<std::ptrdiff_t>(std::char_traits<char>::length(c.text)) : c.at;
    EXPECT_EQ(r - c.text, expected) << c.text;
  }
  const char* t = "abc";
  EXPECT_EQ(findKeyword(t, "", true, true), t);
}

TEST(SqlTextScanner, StartsWithKeywordNeedsAWholeLeadingWord) {
  struct Case {
    const char* text;
    std::ptrdiff_t at;  // -1: null
  };
  const Case cases[] = {
      {"  SELECT x", 2}, {"select", 0}, {"select\tx", 0}, {"\n select *", 2}, {"selectx", -1},
      {"(select x)", -1}, {"   ", -1},   {"", -1},         {"sel", -1},
  };
  for (const auto& c : cases) {
    const char* r = startsWithKeyword(c.text, "select");
    if (c.at < 0) EXPECT_EQ(r, nullptr) << c.text;
    else EXPECT_EQ(r, c.text + c.at) << c.text;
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

struct QuoteCase {
  const char* in;
  const char* out;
};

TEST(SqlTextScanner, QuotesIdentifiersForTheFinalRewrite) {
  // The front's final rewriting: double quote, no escape character, doubled single quotes.
  const QuoteCase cases[] = {
      {"", ""},
      {"select name, count(*) from people where age > 5 and nick = 'it''s'",
       "select \"name\", count(*) from \"people\" where \"age\" > 5 and \"nick\" = 'it''s'"},
      {"select price - qty from t", "select \"price\" - \"qty\" from t"},
      {"where x = -5", "where \"x\" = -5"},
      {"select e5 from t", "select e5 from t"},
      {"select x from e5", "select \"x\" from \"e5\""},
      {"ORDER BY x DESC", "ORDER BY \"x\" DESC"},
      // SQL syntax words stay bare: quoted they would be identifiers and break the statement.
      {"ORDER BY x ASC", "ORDER BY \"x\" ASC"},
      {"select case when a = 1 then 'x' else 'y' end from t",
       "select case when a = 1 then 'x' else 'y' end from t"},
      {"select cast(v as int) from t inner join u using (id) offset 5",
       "select cast(v as int) from t inner join u using (\"id\") offset 5"},
      {"create temporary table t2 (x int)", "create temporary table \"t2\" (\"x\" int)"},
      // Function names stay bare so the server folds their case; a table before its column list does not.
      {"select MAX(price), Sum (qty) from sales", "select MAX(\"price\"), \"Sum\" (\"qty\") from \"sales\""},
      {"insert into People(name) values ('x')", "insert into \"People\"(\"name\") values ('x')"},
      {"create table Foo(x int)", "create table \"Foo\"(\"x\" int)"},
      // Only whole words: a column that merely starts like one is still quoted.
      {"select ascending, ends from t", "select \"ascending\", \"ends\" from t"},
      {"where due = {d '2020-01-01'}", "where \"due\" = {d '2020-01-01'}"},
      {"select 'tbl'::regclass", "select 'tbl'::regclass"},
      {"select t.col from t", "select t.\"col\" from t"},
      {"select \"we\"\"ird\" from t", "select \"we\"\"ird\" from t"},
      {"select 'never closed", "select 'never closed"},
      {"select 1 ; select 2", "select 1 ; select 2"},
      {"select N'x'", "select N'x'"},
      {"select gr\xc3\xb6\xc3\x9f" "e from t", "select \"gr\xc3\xb6\xc3\x9f" "e\" from t"},
      // A region's closing character is not taken as an identifier byte.
      {"where x = ''", "where \"x\" = ''"},
      {"where x = ''''", "where \"x\" = ''''"},
      {"where x='a'", "where \"x\"='a'"},
  };
  for (const auto& c : cases) EXPECT_EQ(quoteIdentifiers(c.in, '"', false, '\0', true), c.out) << c.in;
}

TEST(SqlTextScanner, QuotesIdentifiersWithBackslashEscapes) {
  const QuoteCase cases[] = {
      {"select 'it\\'s', name", "select 'it\\'s', \"name\""},
      // An escaped backslash is one character: the literal ends at the quote after it.
      {"select 'a\\\\', name", "select 'a\\\\', \"name\""},
      {"select 'a\\\\', 'b c'", "select 'a\\\\', 'b c'"},
      {"select \\", "select \\"},
  };
  for (const auto& c : cases) EXPECT_EQ(quoteIdentifiers(c.in, '"', false, '\\', true), c.out) << c.in;
  // Without an escape character the backslash is ordinary and the quote after it closes.
  EXPECT_EQ(quoteIdentifiers("select 'a\\', name", '"', false, '\0', true), "select 'a\\', \"name\"");
  EXPECT_EQ(quoteIdentifiers("select `my col` from t", '"', true, '\0', true), "select `my col` from t");
  EXPECT_EQ(quoteIdentifiers("select `my col` from t", '"', false, '\0', true), "select \"`my\" \"col`\" from t");
}

TEST(SqlTextScanner, ReplaceUnquotedLeavesLiteralsAlone) {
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
      {"select EXTRACT(SECOND FROM t) from x", "EXTRACT(SECOND ", "TRUNC(EXTRACT( SECOND ", ")", "))",
       "select TRUNC(EXTRACT( SECOND FROM t)) from x"},
      {"EXTRACT(SECOND a), extract(second b)", "EXTRACT(SECOND ", "TRUNC(EXTRACT( SECOND ", ")", "))",
       "TRUNC(EXTRACT( SECOND a)), TRUNC(EXTRACT( SECOND b))"},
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
  EXPECT_TRUE(replaceFirstUnquoted(text, "EXTRACT(SECOND ", "TRUNC(EXTRACT( SECOND ", ")", "))", '\\'));
  EXPECT_EQ(text, "select TRUNC(EXTRACT( SECOND x");

  text = "where \"name\" LIKE 'a%'";
  EXPECT_TRUE(replaceFirstUnquoted(text, "\" LIKE ", "\"::text LIKE ", "", "", '\\'));
  EXPECT_EQ(text, "where \"name\"::text LIKE 'a%'");

  text = "x = 'a\\' or ?";
  EXPECT_FALSE(replaceFirstUnquoted(text, "?", "1", "", "", '\\'));
  EXPECT_EQ(text, "x = 'a\\' or ?");
  EXPECT_TRUE(replaceFirstUnquoted(text, "?", "1", "", "", '\0'));
  EXPECT_EQ(text, "x = 'a\\' or 1");

  text = "abc";
  EXPECT_FALSE(replaceFirstUnquoted(text, "", "x", "", "", '\\'));
  EXPECT_EQ(text, "abc");
}

TEST(SqlTextScanner, StripsSurplusCatalogQualifiers) {
  struct Case {
    const char* in;
    bool backticks;
    const char* out;
  };
  const Case cases[] = {
      {"", false, ""},
      {"SELECT a.b.c.d FROM x.y.z WHERE p.q.r = 1", false, "SELECT b.c.d FROM y.z WHERE p.q.r = 1"},
      {"UPDATE x.y.z SET a = 1", false, "UPDATE y.z SET a = 1"},
      {"INSERT INTO x.y.z (a) VALUES (1.5)", false, "INSERT INTO y.z (a) VALUES (1.5)"},
      {"DELETE FROM c.s.t WHERE id=1", false, "DELETE FROM s.t WHERE id=1"},
      {"SELECT * FROM a.b.c, d.e.f.g", false, "SELECT * FROM b.c, e.f.g"},
      {"SELECT * FROM a.b.c JOIN d.e.f ON x", false, "SELECT * FROM b.c JOIN d.e.f ON x"},
      {"SELECT 'a.b.c.d' FROM t", false, "SELECT 'a.b.c.d' FROM t"},
      {"SELECT x FROM", false, "SELECT x FROM"},
      {"SELECT * FROM \"c\".\"s\".\"t\"", false, "SELECT * FROM \"s\".\"t\""},
      {"SELECT * FROM \"c.x\".\"s\"", false, "SELECT * FROM \"c.x\".\"s\""},
      // A quoted part in the middle of a name hides its dots whatever quote came before.
      {"SELECT * FROM s.\"t.u\".v", false, "SELECT * FROM \"t.u\".v"},
      {"SELECT * FROM a\\.b.c", false, "SELECT * FROM a\\.b.c"},
      {"SELECT 'a\\\\' FROM x.y.z", false, "SELECT 'a\\\\' FROM y.z"},
      {"SELECT 'it\\'s.a.b.c' FROM t", false, "SELECT 'it\\'s.a.b.c' FROM t"},
      {"SELECT 'never.closed.a.b", false, "SELECT 'never.closed.a.b"},
      {"\\", false, "\\"},
      {"SELECT * FROM `c`.`s`.`t`", true, "SELECT * FROM `s`.`t`"},
      {"SELECT `a.b.c.d` FROM t", true, "SELECT `a.b.c.d` FROM t"},
      {"SELECT `a.b.c.d` FROM t", false, "SELECT b.c.d` FROM t"},
      {"SELECT \xc3\xa4.b.c.d FROM t", false, "SELECT b.c.d FROM t"},
  };
  for (const auto& c : cases) EXPECT_EQ(stripCatalogQualifiers(c.in, 2, c.backticks, '\\'), c.out) << c.in;
  // With one part allowed, a number keeps its integer part.
  EXPECT_EQ(stripCatalogQualifiers("SELECT 1.5, a.b", 0, false, '\\'), "SELECT 1.5, b");
}

}  // namespace
}  // namespace tarnwell
