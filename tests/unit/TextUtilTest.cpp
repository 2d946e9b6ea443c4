/*
 * Unit tests for the ODBC text helpers: bounded string building, ASCII-only case-insensitive
 * compares and searches, space skipping, tokenizing and splitting that drop empty items, and
 * number and date texts without zero padding.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "framework/text/TextUtil.h"

using namespace tarnwell;

namespace {

TEST(MakeString, Lengths) {
  const char abNul[] = {'a', 'b', '\0', 'z'};
  const auto* abc = reinterpret_cast<const SQLCHAR*>("abc");
  // Three bytes are allowed, but copying stops at the embedded NUL; -1 and SQL_NTS both read to
  // the terminator, and a null source gives "" for any length.
  EXPECT_EQ(makeString(reinterpret_cast<const SQLCHAR*>(abNul), 3), "ab");
  EXPECT_EQ(makeString(abc, -1), "abc");
  EXPECT_EQ(makeString(abc, SQL_NTS), "abc");
  EXPECT_EQ(makeString(abc, 0), "");
  EXPECT_EQ(makeString(abc, 2), "ab");
  EXPECT_EQ(makeString(static_cast<const SQLCHAR*>(nullptr), 5), "");
}

TEST(CompareNoCase, Cases) {
  EXPECT_EQ(compareNoCase("ABC", "abc"), 0);
  EXPECT_EQ(compareNoCase("abc", "ab"), 1);
  EXPECT_EQ(compareNoCase("ab", "abc"), -1);
  EXPECT_EQ(compareNoCase("abd", "abc"), 1);
  EXPECT_EQ(compareNoCase(nullptr, ""), 0);
  // Only a-z fold: '[' (0x5B) and '{' (0x7B) differ by 0x20 but are not letters.
  EXPECT_EQ(compareNoCase("[", "{"), 1);
  // Bytes above 0x7F are left unfolded, so the second bytes 0xA9 and 0x89 decide the result.
  EXPECT_EQ(compareNoCase("\xC3\xA9", "\xC3\x89"), 1);

  EXPECT_EQ(compareNoCaseN("DSN=x", "dsn", 3), 0);
  EXPECT_EQ(compareNoCaseN("DS", "dsn", 3), 1);  // the shorter text differs at its NUL
  EXPECT_EQ(compareNoCaseN("ab", "AB", 10), 0);

  // Only the first text's length is compared, which makes this a prefix test: "sel" matches the
  // start of "SELECT", but not the reverse.
  EXPECT_EQ(compareStringNoCase("sel", "SELECT"), 0);
  EXPECT_NE(compareStringNoCase("SELECT", "sel"), 0);
  // Compares 6 bytes of the first text, starting at offset 2, with the start of the other text.
  EXPECT_EQ(compareNoCaseAt("xxSELECT", 2, 6, "select *"), 0);
  EXPECT_NE(compareNoCaseAt("xxSEL", 2, 6, "select"), 0);  // out of range: differs, no over-read
}

TEST(FindHelpers, Cases) {
  const char* text = "select * FROM t";
  EXPECT_EQ(findNoCase(text, "from"), text + 9);
  EXPECT_EQ(findNoCase(text, ""), text);
  EXPECT_EQ(findNoCase(text, "where"), nullptr);
  // After "aa" fails at the third byte, the search restarts one byte later and finds "aab" at
  // offset 1.
  EXPECT_STREQ(findNoCase("aaab", "AAB"), "aab");

  const char abc[] = "abc;";
  // The limit counts bytes, so 3 stops before the ';' at index 3; -1 means no limit, and a NUL
  // target returns the terminator itself.
  EXPECT_EQ(findCharWithin(abc, ';', 3), nullptr);
  EXPECT_EQ(findCharWithin(abc, ';', 4), abc + 3);
  EXPECT_EQ(findCharWithin(abc, ';', -1), abc + 3);
  EXPECT_EQ(findCharWithin(abc, '\0', -1), abc + 4);
  EXPECT_EQ(findCharWithin("ab", ';', 100), nullptr);  // stops at the NUL
}

TEST(Spaces, AsciiOnly) {
  EXPECT_TRUE(isAsciiSpace(' '));
  EXPECT_TRUE(isAsciiSpace('\t'));
  EXPECT_FALSE(isAsciiSpace(0xA0));
  EXPECT_FALSE(isAsciiSpace(-1));
  EXPECT_STREQ(skipSpaces(" \t\nabc"), "abc");
  EXPECT_STREQ(skipSpaces("\xA0x"), "\xA0x");
  char text[] = "a-b--c-";
  removeChar(text, '-');
  EXPECT_STREQ(text, "abc");
}

TEST(NextToken, SkipsEmptyItems) {
  char text[] = ";;a;;b;";
  char* cursor = nullptr;
  // As with strtok_r, the cursor carries the position between calls; leading and repeated
  // delimiters are skipped, and once the text is used up each later call keeps returning null.
  char* tok = nextToken(text, ";", &cursor);
  ASSERT_NE(tok, nullptr);
  EXPECT_STREQ(tok, "a");
  tok = nextToken(nullptr, ";", &cursor);
  ASSERT_NE(tok, nullptr);
  EXPECT_STREQ(tok, "b");
  EXPECT_EQ(nextToken(nullptr, ";", &cursor), nullptr);
  EXPECT_EQ(nextToken(nullptr, ";", &cursor), nullptr);

  char last[] = "x;y";
  EXPECT_STREQ(nextToken(last, ";", &cursor), "x");
  EXPECT_STREQ(nextToken(nullptr, ";", &cursor), "y");
  EXPECT_EQ(cursor, nullptr);
}

TEST(Split, Cases) {
  const struct {
    std::string text;
    std::vector<std::string> items;
  } cases[] = {{",,a,,b,", {"a", "b"}}, {"", {}}, {",,,", {}}, {"one", {"one"}}, {"a, b", {"a", " b"}}};
  for (const auto& c : cases) EXPECT_EQ(split(c.text, ","), c.items) << c.text;
  EXPECT_EQ(split("TABLE, VIEW", ", "), (std::vector<std::string>{"TABLE", "VIEW"}));
}

TEST(NumberAndDateTexts, NoLeadingZeros) {
  // INT_MIN is written as -2147483647 - 1 because the literal 2147483648 does not fit in int.
  EXPECT_EQ(intToString(-2147483647 - 1), "-2147483648");
  EXPECT_EQ(intToString(0), "0");
  EXPECT_EQ(dateToText(SQL_DATE_STRUCT{2024, 3, 5}), "2024-3-5");
  EXPECT_EQ(dateToText(SQL_DATE_STRUCT{-1, 1, 1}), "-1-1-1");
  EXPECT_EQ(timeToText(SQL_TIME_STRUCT{7, 0, 9}), "7:0:9");
  EXPECT_EQ(timestampToText(SQL_TIMESTAMP_STRUCT{2024, 3, 5, 7, 8, 9, 4000000000u}), "2024-3-5 7:8:9.4000000000");
}

}  // namespace
