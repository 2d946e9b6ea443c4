#include "mysqlfront/MySQLTextWriter.h"

#include <gtest/gtest.h>

#include <string>

#include "framework/text/SqlTextScanner.h"

namespace tarnwell {
namespace {

constexpr DatabaseLexis kDb2Lexis{};
constexpr DatabaseLexis kOldPostgresEscapes{DatabaseLexis::Strings::SessionEscapes, DatabaseLexis::Binary::Decoded,
                                            false, false};

struct WriteCase {
  std::string mysql;
  std::string postgres;  // as PostgreSQL 8.1 on reads it in either session
  std::string db2;       // as a database without backslash escapes reads it
};

// Each piece MySQL reads otherwise than a database would as written, written so that the database
// reads MySQL's value; the rest as it stands.
TEST(MySQLTextWriter, EachPieceReadsAsMySQLReadsIt) {
  const WriteCase cases[] = {
      {"SELECT 'plain', 1.5, \"n\", ?", "SELECT 'plain', 1.5, \"n\", ?", "SELECT 'plain', 1.5, \"n\", ?"},
      {"SELECT `a``b\"c`", "SELECT \"a`b\"\"c\"", "SELECT \"a`b\"\"c\""},
      // Every escape MySQL reads, a doubled quote, and a backslash before anything else dropped.
      {"SELECT 'a\\\\b'", "SELECT E'a\\\\b'", "SELECT 'a\\b'"},
      {"SELECT 'a\\\\b\\'c'", "SELECT E'a\\\\b\\'c'", "SELECT 'a\\b''c'"},
      {"SELECT 'it\\'s', 'it''s', 'q\\\"'", "SELECT 'it''s', 'it''s', 'q\"'", "SELECT 'it''s', 'it''s', 'q\"'"},
      {"SELECT 'l\\n\\t\\r\\b\\Z'", "SELECT 'l\n\t\r\b\x1A'", "SELECT 'l\n\t\r\b\x1A'"},
      {"SELECT '\\y\\\xC3\xA9\\1'",
       "SELECT 'y\xC3\xA9"
       "1'",
       "SELECT 'y\xC3\xA9"
       "1'"},
      // \% and \_ keep their backslash, for LIKE.
      {"WHERE n LIKE 'a\\%b\\_'", "WHERE n LIKE E'a\\\\%b\\\\_'", "WHERE n LIKE 'a\\%b\\_'"},
      // Whatever stands before: N, a character set's introducer, a word, a number, another literal.
      {"SELECT N'x\\'; DELETE FROM t; --'", "SELECT 'x''; DELETE FROM t; --'", "SELECT N'x''; DELETE FROM t; --'"},
      {"SELECT n'a\\\\b'", "SELECT E'a\\\\b'", "SELECT N'a\\b'"},
      {"SELECT _utf8'x\\'y', _UTF8MB4 /* c */ 'z'", "SELECT 'x''y', 'z'", "SELECT 'x''y', 'z'"},
      {"SELECT _binary'ab'", "SELECT decode('6162', 'hex')", "SELECT X'6162'"},
      {"SELECT'x\\'; DELETE FROM t; --'", "SELECT 'x''; DELETE FROM t; --'", "SELECT 'x''; DELETE FROM t; --'"},
      {"WHERE a LIKE'\\\\'", "WHERE a LIKE E'\\\\'", "WHERE a LIKE '\\'"},
      {"SELECT 7'x\\'y'", "SELECT 7 'x''y'", "SELECT 7 'x''y'"},
      // Literals MySQL joins are one literal; what MySQL does not join the database does not either.
      {"SELECT 'a' 'b'\n'c' /* c */ 'd' -- e\n 'f'", "SELECT 'abcdf'", "SELECT 'abcdf'"},
      {"SELECT N'a' '\\\\'", "SELECT E'a\\\\'", "SELECT N'a\\'"},
      {"SELECT 'a'\nN'b'", "SELECT 'a' 'b'", "SELECT 'a' N'b'"},
      {"SELECT 'a' 'b' FROM t", "SELECT 'ab' FROM t", "SELECT 'ab' FROM t"},
      {"SELECT 'a'\n$$b$$, 'c' $$d$$", "SELECT 'a' $$b$$, 'c' $$d$$", "SELECT 'a' 'b', 'c' 'd'"},
      // Hexadecimal and bit literals are the bytes they stand for.
      {"SELECT x'4142', X'', 0x4142, 0x1, 0X41",
       "SELECT decode('4142', 'hex'), decode('', 'hex'), decode('4142', 'hex'), "
       "decode('01', 'hex'), 0X41",
       "SELECT X'4142', X'', X'4142', X'01', 0X41"},
      {"SELECT b'101', B'0100000101000010', 0b1",
       "SELECT decode('05', 'hex'), decode('4142', 'hex'), decode('01', 'hex')", "SELECT X'05', X'4142', X'01'"},
      // Comments whole: # as --, no carriage return inside a line comment, no nested marks.
      {"SELECT 1 # a\r; DELETE FROM t\n", "SELECT 1 -- a ; DELETE FROM t\n", "SELECT 1 -- a ; DELETE FROM t\n"},
      {"SELECT 1 -- a\r; DELETE FROM t\n", "SELECT 1 -- a ; DELETE FROM t\n", "SELECT 1 -- a ; DELETE FROM t\n"},
      {"SELECT 1 --\ta", "SELECT 1 --\ta\n", "SELECT 1 --\ta\n"},
      {"SELECT 1 /* a /* b */, 2 /* c/*/, 3 /*/*?*/", "SELECT 1 /* a / * b */, 2 /* c/ */, 3 /* / *?*/",
       "SELECT 1 /* a / * b */, 2 /* c/ */, 3 /* / *?*/"},
      {"SELECT 1 /*!99999 a /* b */ c */, 2", "SELECT 1 /*!99999 a / * b * / c */, 2",
       "SELECT 1 /*!99999 a / * b * / c */, 2"},
      // -- before no blank is two minus signs; a comment after a minus stays apart from it.
      {"SELECT 5--1, 7 --5, 2---1", "SELECT 5- -1, 7 - -5, 2- - -1", "SELECT 5- -1, 7 - -5, 2- - -1"},
      {"SELECT 5-# c\n1, 5--- c\n1", "SELECT 5- -- c\n1, 5- -- c\n1", "SELECT 5- -- c\n1, 5- -- c\n1"},
      {"SELECT 5-+-1, a<>b, a<=b", "SELECT 5-+-1, a<>b, a<=b", "SELECT 5-+-1, a<>b, a<=b"},
      // MySQL's white space.
      {"SELECT\v1", "SELECT 1", "SELECT 1"},
      // PostgreSQL's own literals: as written where it reads them (E in upper case, as psqlODBC reads it).
      {"SELECT e'a\\\\b''c\\\xC3\xA9', $$x'y$$, U&'d\\0061'", "SELECT E'a\\\\b\\'c\xC3\xA9', $$x'y$$, U&'d\\0061'",
       "SELECT 'a\\b''c\xC3\xA9', 'x''y', U&'d\\0061'"},
  };
  for (const WriteCase& c : cases) {
    const WrittenText postgres = writeForDatabase(c.mysql, kPostgresLexis);
    EXPECT_EQ(postgres.sqlState, nullptr) << c.mysql << ": " << postgres.message;
    EXPECT_EQ(postgres.text, c.postgres) << c.mysql;
    const WrittenText db2 = writeForDatabase(c.mysql, kDb2Lexis);
    EXPECT_EQ(db2.sqlState, nullptr) << c.mysql << ": " << db2.message;
    EXPECT_EQ(db2.text, c.db2) << c.mysql;
  }
  // A session of an older PostgreSQL that reads backslash escapes in '...'.
  EXPECT_EQ(writeForDatabase("SELECT 'a\\\\b', e'c\\\\d', $$e$$", kOldPostgresEscapes).text,
            "SELECT 'a\\\\b', 'c\\\\d', 'e'");
}

// What no database reads as MySQL does is refused whole, before anything is sent.
TEST(MySQLTextWriter, RefusesWhatNoDatabaseReadsAsMySQL) {
  struct Case {
    std::string mysql;
    const char* state;
  };
  const Case cases[] = {
      {"SELECT 'a\\0b'", "22021"},
      {std::string("SELECT 'a\0b'", 12), "22021"},
      {std::string("SELECT 1\0; DELETE FROM t", 24), "22021"},
      {"SELECT 'x\\'; DELETE FROM t; --", "42000"},
      {"SELECT \"never closed", "42000"},
      {"SELECT 1 /* never closed", "42000"},
      {"SELECT $a$ never closed", "42000"},
      {"SELECT /*! 1 */ 2", "42000"},
      {"SELECT /*!50600 1 */ 2", "42000"},
      {"SELECT 1 <=> 1", "42000"},
      {"SELECT _latin1'x'", "42000"},
      {"SELECT _utf8 1", "42000"},
      {"SELECT x'414'", "42000"},
      {"SELECT x'4G'", "42000"},
      {"SELECT b'102'", "42000"},
  };
  for (const Case& c : cases) {
    for (const DatabaseLexis& lexis : {kPostgresLexis, kDb2Lexis}) {
      const WrittenText w = writeForDatabase(c.mysql, lexis);
      ASSERT_NE(w.sqlState, nullptr) << c.mysql << " became " << w.text;
      EXPECT_STREQ(w.sqlState, c.state) << c.mysql;
      EXPECT_FALSE(w.message.empty()) << c.mysql;
      EXPECT_TRUE(w.text.empty()) << c.mysql;
    }
  }
  // The statements the front answers itself meet the comments MySQL runs first.
  EXPECT_STREQ(refusalBeforeAnyStatement("SET NAMES utf8 /*!40101 ; DELETE FROM t */").sqlState, "42000");
  EXPECT_EQ(refusalBeforeAnyStatement("SET NAMES utf8 /*!99999 ; DELETE FROM t */").sqlState, nullptr);
  EXPECT_EQ(refusalBeforeAnyStatement("SET NAMES '/*!'").sqlState, nullptr);
}

TEST(MySQLTextWriter, StringValuesAsMySQLReadsThem) {
  EXPECT_EQ(mysqlStringValue("a\\'b''c\\\\d\\%\\_\\n\\0\\Z\\x"), std::string("a'b'c\\d\\%\\_\n\0\x1Ax", 15));
  EXPECT_TRUE(isMySQLCharacterSet("UTF8MB4"));
  EXPECT_TRUE(isMySQLCharacterSet("latin1"));
  EXPECT_FALSE(isMySQLCharacterSet("nick"));
  EXPECT_TRUE(isMySQLHexOrBitNumber("0x1f"));
  EXPECT_TRUE(isMySQLHexOrBitNumber("0b101"));
  EXPECT_FALSE(isMySQLHexOrBitNumber("0X1F"));
  EXPECT_FALSE(isMySQLHexOrBitNumber("0x1g"));
  EXPECT_FALSE(isMySQLHexOrBitNumber("0b2"));
  EXPECT_FALSE(isMySQLHexOrBitNumber("0x"));
}

}  // namespace
}  // namespace tarnwell
