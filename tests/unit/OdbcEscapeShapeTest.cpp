// Which texts the repeater keeps from an adapted driver for the shape of their ODBC escapes.
#include <gtest/gtest.h>

#include <string>

#include "repeater/OdbcEscapeShape.h"

namespace tarnwell {
namespace {

std::string repeated(const std::string& piece, std::size_t times) {
  std::string out;
  for (std::size_t k = 0; k < times; ++k) out += piece;
  return out;
}

TEST(OdbcEscapeShape, PassesWhatClientsWriteAndRefusesWhatDriversCannotParse) {
  struct Case {
    std::string text;
    bool refused;
  };
  const Case cases[] = {
      {"SELECT 1", false},
      {"SELECT {fn UCASE(name)}, {fn LENGTH( name ) } FROM t", false},
      {"SELECT {fn CONCAT({fn LCASE(a)}, {fn CONVERT(b, SQL_VARCHAR)})}", false},
      {"SELECT {fn CURDATE()}, {fn pi}, {FN now()}", false},
      {"SELECT {fn INSERT(a, 1, 2, f(x, y, z))}", false},
      {"SELECT * FROM {oj a LEFT OUTER JOIN b ON a.k = b.k} WHERE d > {ts '2020-01-01 00:00:00'}", false},
      {"{call p(?, ?)}", false},
      {"{?= call f(?)}", false},
      // Braces in literals, quoted names and comments are data.
      {"SELECT '{fn ucase(', \"{oj\" FROM t -- {fn\n", false},
      {"SELECT $$ {fn $$ /* { */", false},
      // A brace that closes nothing is the database's to refuse.
      {"SELECT 1 }", false},
      {"SELECT {fn ucase(1 FROM t", true},
      {"SELECT {fn ucase(1)", true},
      {"SELECT {oj a LEFT JOIN b ON x", true},
      {"SELECT {fn ucase(a}", true},
      {"SELECT {fn ucase(1)(2)}", true},
      {"SELECT {fn ucase(1) + 1}", true},
      {"SELECT {fn (1)}", true},
      {"SELECT {fn 'a'}", true},
      {"SELECT {fn f(" + repeated("1,", 14) + "1)}", false},
      {"SELECT {fn f(" + repeated("1,", 15) + "1)}", true},
      {"SELECT " + repeated("{fn ucase(", 64) + "'a'" + repeated(")}", 64), false},
      {"SELECT " + repeated("{fn ucase(", 65) + "'a'" + repeated(")}", 65), true},
      {"SELECT " + repeated("{oj ", 20000) + repeated("}", 20000), true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(!escapeShapeFault(c.text, kPostgresTextRules).empty(), c.refused) << c.text.substr(0, 120);
  }
  // Where the database reads backslashes in literals, \' does not end one.
  EXPECT_TRUE(escapeShapeFault("SELECT '\\' {fn ucase(1'", SqlTextRules{true, false}).empty());
  EXPECT_FALSE(escapeShapeFault("SELECT '\\' {fn ucase(1'", kPostgresTextRules).empty());
}

// psqlODBC's own parser reads some texts otherwise than PostgreSQL: what it would take for code
// is checked as it reads it.
TEST(OdbcEscapeShape, ReadsTextsAsPsqlOdbcReadsThem) {
  struct Case {
    std::string text;
    bool backslashEscapes;
    bool refused;
  };
  const std::string many = "{fn f(1" + repeated(",1", 20) + ")}";
  const Case cases[] = {
      {"SELECT {fn ucase(a)}, {fn locate('b', 'abc')}, {d '2020-01-01'}, {ts '2020-01-01 00:00:00'}", false, false},
      {"SELECT {fn f(1" + repeated(",1", 14) + ")}", false, false},
      {"SELECT " + many, false, true},
      // Every parenthesised group after the call counts as one more argument.
      {"SELECT {fn ucase(1)" + repeated("(1)", 20) + "}", false, true},
      // Commas in literals, quoted names, dollar strings and comments are not arguments.
      {"SELECT {fn ucase('" + repeated(",", 20) + "')}, {fn ucase(\"" + repeated(",", 20) + "\")}", false, false},
      {"SELECT {fn ucase($q$" + repeated(",", 20) + "$q$ /*" + repeated(",", 20) + "*/)}", false, false},
      // Its /*/ opens and closes a comment at once, where PostgreSQL reads a comment to the end.
      {"SELECT 1 */*/ " + many, false, true},
      // A quote right after an E opens a backslash literal there, also inside a longer word.
      {"SELECT xE'\\'' " + many + " '", false, true},
      {"SELECT xe'\\'' " + many + " '", false, false},
      // On a session without standard_conforming_strings every literal reads backslashes.
      {"SELECT '\\'' " + many + " '", true, true},
      {"SELECT '\\'' " + many + " '", false, false},
      // Its {d ...} ends at the brace, where the many arguments are a literal's; a body of 128 bytes
      // or more it copies past the end of its buffer.
      {"SELECT {d '" + repeated("x", 100) + "'} || '" + many + "'", false, false},
      {"SELECT {d '" + repeated("x", 125) + "'}, {t '" + repeated("y", 125) + "'}", false, false},
      {"SELECT {d '" + repeated("x", 126) + "'}", false, true},
      {"SELECT {escape '" + repeated("x", 140) + "'}", false, true},
      {"SELECT '{ts " + repeated("x", 140) + "}'", false, false},
      {"SELECT " + repeated("{fn ucase(", 65) + "'a'" + repeated(")}", 65), false, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(!psqlOdbcEscapeFault(c.text, c.backslashEscapes).empty(), c.refused) << c.text.substr(0, 160);
  }
}

}  // namespace
}  // namespace tarnwell
