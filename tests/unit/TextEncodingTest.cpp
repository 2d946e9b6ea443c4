/*
 * Pins down the text conversions between UTF-8, UTF-16, SQLWCHAR and code pages through their edge
 * cases rather than ordinary text. utf8ToUtf16 always returns the unit count of the whole source,
 * writes only inside the given capacity, and adds a terminator only when a unit of room is left.
 * Malformed UTF-8 becomes U+FFFD replacements, and neither converter reads past the given length
 * or the first NUL. The wide-to-narrow helpers report lengths that fit their ODBC integer types.
 * convertToCodePage reports through its out-parameters whether the output was cut, how many
 * characters it wrote and how many the source held.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "framework/text/TextEncoding.h"

using namespace tarnwell;

namespace {

// Lets the round-trip test read as a plain UTF-8 to UTF-16 to UTF-8 chain.
std::u16string toU16(const std::string& s) { return utf8ToU16String(s); }

// The buffer is filled with '#' first, so any slot the conversion did not write stays visibly
// untouched.
TEST(Utf8ToUtf16, SurrogatePairAndTerminator) {
  const std::string text = "a\xF0\x9F\x98\x80";
  char16_t out[10];
  std::fill(std::begin(out), std::end(out), u'#');
  // A length of -1 reads up to the NUL. The result of 3 counts units only: 'a' plus the two
  // surrogate units of the four-byte sequence, without the terminator written at out[3].
  EXPECT_EQ(utf8ToUtf16(text.c_str(), -1, out, 10), 3u);
  EXPECT_EQ(out[0], 0x61);
  EXPECT_EQ(out[1], 0xD83D);
  EXPECT_EQ(out[2], 0xDE00);
  EXPECT_EQ(out[3], 0);
  EXPECT_EQ(out[4], u'#');
}

// Each call checks one rule of the capacity argument, and each expects the same count of 3.
TEST(Utf8ToUtf16, CapacityRules) {
  const std::string text = "abc";
  char16_t out[4] = {u'#', u'#', u'#', u'#'};
  // A null buffer only measures, whatever capacity is passed.
  EXPECT_EQ(utf8ToUtf16(text.c_str(), -1, nullptr, 10), 3u);
  // Capacity 0 also only measures, so out[0] keeps its '#'.
  EXPECT_EQ(utf8ToUtf16(text.c_str(), -1, out, 0), 3u);
  EXPECT_EQ(out[0], u'#');
  // Exactly the unit count: all units, no terminator.
  EXPECT_EQ(utf8ToUtf16(text.c_str(), -1, out, 3), 3u);
  EXPECT_EQ(std::u16string(out, 3), u"abc");
  EXPECT_EQ(out[3], u'#');
  // Cut: still counts the whole text and writes only inside the capacity.
  out[2] = u'#';
  // With capacity 2 only out[0] and out[1] may change; out[2] was reset to '#' so that a write
  // past the capacity would show.
  EXPECT_EQ(utf8ToUtf16(text.c_str(), -1, out, 2), 3u);
  EXPECT_EQ(out[2], u'#');
  // A surrogate pair split by the capacity leaves only its high unit.
  const std::string emoji = "\xF0\x9F\x98\x80";
  char16_t one[2] = {u'#', u'#'};
  // The four-byte sequence needs 2 units; with capacity 1 the count is still 2.
  EXPECT_EQ(utf8ToUtf16(emoji.c_str(), -1, one, 1), 2u);
  EXPECT_EQ(one[0], 0xD83D);
  EXPECT_EQ(one[1], u'#');
  // A null source converts nothing and gives 0.
  EXPECT_EQ(utf8ToUtf16(nullptr, -1, out, 4), 0u);
}

// The explicit length bounds the read, but an embedded NUL ends it sooner: 5 bytes given, 2 units
// made.
TEST(Utf8ToUtf16, StopsAtNulAndAtLength) {
  const char text[] = "ab\0cd";
  EXPECT_EQ(utf8ToUtf16(text, 5, nullptr, 0), 2u);
  // Length 1 stops after 'a', before the NUL is reached.
  EXPECT_EQ(utf8ToUtf16(text, 1, nullptr, 0), 1u);
}

// One malformed or edge-case input and the exact UTF-16 it must turn into.
struct MalformedCase {
  const char* name;
  std::string bytes;  // the whole source; no byte past it may be read
  std::u16string expected;
};

// A value-parameterized fixture, so each case runs and reports under its own name.
class MalformedUtf8 : public ::testing::TestWithParam<MalformedCase> {};

TEST_P(MalformedUtf8, ReplacesAndStaysInBounds) {
  const auto& c = GetParam();
  // A heap copy without a terminator lets the sanitizer / valgrind see any over-read.
  std::vector<char> exact(c.bytes.begin(), c.bytes.end());
  // Exactly one unit more than expected, room for the units plus a terminator and nothing beyond.
  std::vector<char16_t> out(c.expected.size() + 1);
  const std::size_t n = utf8ToUtf16(exact.data(), static_cast<std::ptrdiff_t>(exact.size()), out.data(), out.size());
  // ASSERT stops the case here, so the comparison below never reads units the call did not
  // produce.
  ASSERT_EQ(n, c.expected.size());
  EXPECT_EQ(std::u16string(out.data(), n), c.expected);

  // A limit of 100 units is above every case's output, so the measure must consume every byte of
  // the input.
  std::size_t units = 0, bytes = 0;
  measureUtf8ToUtf16(exact.data(), exact.size(), 100, &units, &bytes);
  EXPECT_EQ(units, c.expected.size());
  // A replacement consumes its bad bytes instead of stopping, so the consumed count equals the
  // whole input.
  EXPECT_EQ(bytes, exact.size());
}

// A truncated sequence whose bytes so far are valid gives one replacement for all of them; a byte
// that cannot start or continue a sequence gives one each. For example, ED A0 80 gives three,
// because A0 is out of range after ED. The last argument names each test after the case's name
// field.
INSTANTIATE_TEST_SUITE_P(Cases, MalformedUtf8,
                         ::testing::Values(MalformedCase{"TruncatedThreeByte", "a\xE2\x82", u"a\uFFFD"},
                                           MalformedCase{"TruncatedFourByte", "\xF0\x9F\x98", u"\uFFFD"},
                                           MalformedCase{"StrayContinuation",
                                                         "\x80"
                                                         "b",
                                                         u"\uFFFD"
                                                         "b"},
                                           MalformedCase{"BadLeadF8",
                                                         "\xF8"
                                                         "a",
                                                         u"\uFFFD"
                                                         "a"},
                                           MalformedCase{"Overlong", "\xC0\xAF", u"\uFFFD\uFFFD"},
                                           MalformedCase{"EncodedSurrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
                                           MalformedCase{"AboveMax", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
                                           MalformedCase{"LeadThenAscii",
                                                         "\xE2"
                                                         "ab",
                                                         u"\uFFFD"
                                                         "ab"},
                                           MalformedCase{"TwoByte", "\xC3\xA9", u"\u00E9"},
                                           MalformedCase{"ThreeByte", "\xE2\x82\xAC", u"\u20AC"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The NUL ends the text in the middle of a three-byte sequence. The lead alone becomes one
// replacement and the terminator follows at out[1]; the 'X' after the NUL is never converted.
TEST(Utf8ToUtf16, NulEndsATruncatedSequenceWithoutReadingPastIt) {
  const char text[] = {'\xE2', '\0', 'X', '\0'};
  char16_t out[4];
  EXPECT_EQ(utf8ToUtf16(text, -1, out, 4), 1u);
  EXPECT_EQ(out[0], 0xFFFD);
  EXPECT_EQ(out[1], 0);
}

// The counted form takes a byte length, so NUL bytes inside it are converted too. It stops before
// a character that does not fit, rather than splitting it.
TEST(Utf8ToUtf16Counted, WholeCharactersOnly) {
  const std::string text = std::string("a\xF0\x9F\x98\x80") + '\0' + "b";
  char16_t out[8];
  std::size_t units = 0, bytes = 0;
  utf8ToUtf16Counted(text.data(), text.size(), out, 2, &units, &bytes);
  // Capacity 2: 'a' takes one unit, and the pair needs two of the one left, so 1 unit from 1 byte.
  EXPECT_EQ(units, 1u);  // the pair does not fit in the one unit left
  EXPECT_EQ(bytes, 1u);
  utf8ToUtf16Counted(text.data(), text.size(), out, 8, &units, &bytes);
  // Units: 'a' 1, the pair 2, NUL 1, 'b' 1, so 5 in all.
  EXPECT_EQ(units, 5u);  // a NUL byte is converted like any character
  EXPECT_EQ(bytes, text.size());
  EXPECT_EQ(out[3], 0);
  EXPECT_EQ(out[4], u'b');
}

// Any surrogate without its partner becomes the three-byte UTF-8 form of U+FFFD, wherever it
// stands, and its neighbours are kept.
TEST(Utf16ToUtf8, UnpairedSurrogatesBecomeReplacement) {
  const std::string fffd = "\xEF\xBF\xBD";
  const std::u16string loneLow = {0xDC00};
  const std::u16string trailingHigh = {u'a', 0xD800};
  const std::u16string highThenAscii = {0xD800, u'b'};
  EXPECT_EQ(utf16ToString(loneLow), fffd);
  EXPECT_EQ(utf16ToString(trailingHigh), "a" + fffd);
  EXPECT_EQ(utf16ToString(highThenAscii), fffd + "b");
}

// Given a buffer, utf16ToUtf8 returns the bytes it wrote, unlike utf8ToUtf16, which always returns
// the full count. 'a' takes 1 byte, and the 3-byte character does not fit in the 2 left, so 1 is
// written and out[1] stays '#'.
TEST(Utf16ToUtf8, WritesOnlyWholeCharacters) {
  const std::u16string text = u"a\u20AC";
  char out[3] = {'#', '#', '#'};
  // A null buffer measures: 1 byte for 'a' plus 3 for the character.
  EXPECT_EQ(utf16ToUtf8(text.data(), text.size(), nullptr, 0), 4u);
  EXPECT_EQ(utf16ToUtf8(text.data(), text.size(), out, 3), 1u);
  EXPECT_EQ(out[1], '#');
}

// Valid texts, including the empty one and one over 5000 bytes, must come back byte for byte
// through UTF-16.
TEST(Utf16RoundTrip, Texts) {
  const std::string texts[] = {"",
                               "plain",
                               "Gr\xC3\xBC\xC3\x9F"
                               "e",
                               "\xE2\x82\xAC 5",
                               "\xF0\x9F\x98\x80\xF0\x90\x8D\x88",
                               std::string(5000, 'x') + "\xE4\xB8\xAD"};
  for (const auto& t : texts) EXPECT_EQ(utf16ToString(toU16(t)), t);
}

// A null input gives a null result, and -1 is written as the length for both the 16-bit and the
// 32-bit length forms.
TEST(WideToNarrow, ConvertsAndReportsLength) {
  SQLSMALLINT len = 0;
  EXPECT_EQ(wideToNarrow(nullptr, SQL_NTS, &len), nullptr);
  EXPECT_EQ(len, -1);
  SQLINTEGER ilen = 0;
  EXPECT_EQ(wideToNarrowInt(nullptr, 5, &ilen), nullptr);
  EXPECT_EQ(ilen, -1);

  // Five UTF-16 units: two-byte, one-byte, two-byte and four-byte characters in UTF-8, so 9 bytes
  // in all.
  const std::u16string text = u"\u00E9t\u00E9\U0001F600";
  auto narrow = wideToNarrow(reinterpret_cast<const SQLWCHAR*>(text.c_str()), SQL_NTS, &len);
  ASSERT_NE(narrow, nullptr);
  EXPECT_STREQ(narrow.get(), "\xC3\xA9t\xC3\xA9\xF0\x9F\x98\x80");
  EXPECT_EQ(len, 9);
  // A length of 2 units takes the first two characters, 2 + 1 = 3 bytes.
  narrow = wideToNarrowInt(reinterpret_cast<const SQLWCHAR*>(text.c_str()), 2, &ilen);
  EXPECT_STREQ(narrow.get(), "\xC3\xA9t");
  EXPECT_EQ(ilen, 3);
  // wideLength counts units up to the terminator; the surrogate pair counts as 2.
  EXPECT_EQ(wideLength(reinterpret_cast<const SQLWCHAR*>(text.c_str())), 5u);
}

// 40000 two-byte characters make 80000 bytes. The whole text is converted, but the SQLSMALLINT
// length is clamped to its maximum of 32767.
TEST(WideToNarrow, LongTextClampsSixteenBitLength) {
  const std::u16string text(40000, u'\u00E9');
  SQLSMALLINT len = 0;
  auto narrow = wideToNarrow(reinterpret_cast<const SQLWCHAR*>(text.c_str()), SQL_NTS, &len);
  EXPECT_EQ(std::strlen(narrow.get()), 80000u);
  EXPECT_EQ(len, 32767);
}

// In these cases a name is accepted when it is a leading part of "utf-8" or "latin-1" in either
// case. A longer or different name, and the empty one, fall back to ansiCodePage().
TEST(CodePageForEncoding, Names) {
  const struct {
    const char* name;
    CodePage expected;
  } cases[] = {
      {"utf-8", kCodePageUtf8},  {"UTF", kCodePageUtf8}, {"u", kCodePageUtf8},       {"latin-1", 1252},
      {"Latin", 1252},           {"", ansiCodePage()},   {"UTF-16", ansiCodePage()}, {"LATIN-15", ansiCodePage()},
      {"UTF-8X", ansiCodePage()}};
  for (const auto& c : cases) EXPECT_EQ(codePageForEncoding(c.name), c.expected) << c.name;
  // Here the ANSI code page is UTF-8, so the fallback cases also equal kCodePageUtf8.
  EXPECT_EQ(ansiCodePage(), kCodePageUtf8);
}

// The out-parameters are, in order, whether the output was cut, the characters written and the
// characters in the source. Each starts at -1 so that a value left unset would show.
TEST(ConvertToCodePage, Utf8ToLatin1) {
  char out[16];
  int cut = -1, chars = -1, count = -1;
  const std::string src =
      "Gr\xC3\xBC\xC3\x9F"
      "e \xE2\x82\xAC";  // "Grüße €"
  const std::size_t n =
      convertToCodePage(out, sizeof out, &cut, &chars, &count, 28591, src.c_str(), SQL_NTS, kCodePageUtf8);
  // Six characters map directly; the one with no ISO-8859-1 byte becomes '?', and still counts as
  // written, so chars is 7.
  EXPECT_EQ(std::string(out, n),
            "Gr\xFC\xDF"
            "e ?");  // no euro sign in ISO-8859-1
  EXPECT_EQ(cut, 0);
  EXPECT_EQ(chars, 7);
  EXPECT_EQ(count, 7);
  // The output is NUL-terminated right after the n bytes reported.
  EXPECT_EQ(out[n], '\0');

  // Code page 1252 has a byte for the character 28591 lacks, so the last byte is 0x80 instead of
  // '?'.
  const std::size_t n1252 =
      convertToCodePage(out, sizeof out, &cut, &chars, &count, 1252, src.c_str(), SQL_NTS, kCodePageUtf8);
  EXPECT_EQ(std::string(out, n1252),
            "Gr\xFC\xDF"
            "e \x80");
}

// Three characters of two bytes each need 6 bytes, and a 5-byte buffer leaves 4 after the
// terminator. Two whole characters fit, so n is 4, cut is 1, chars is 2 and count is 3; no half
// character is written.
TEST(ConvertToCodePage, CutAtCharacterBoundaryAndTerminated) {
  char out[5];
  int cut = 0, chars = 0, count = 0;
  const std::string src = "\xE4\xB8\xAD\xE6\x96\x87\xE5\xAD\x97";  // three CJK characters, two bytes each in GBK
  const std::size_t n =
      convertToCodePage(out, sizeof out, &cut, &chars, &count, 936, src.c_str(), SQL_NTS, kCodePageUtf8);
  EXPECT_EQ(n, 4u);
  EXPECT_EQ(out[4], '\0');
  EXPECT_EQ(cut, 1);
  EXPECT_EQ(chars, 2);
  EXPECT_EQ(count, 3);
}

// With the same page on both sides the bytes are copied. 3 bytes plus the terminator fill the
// 4-byte buffer, cut becomes 1 and count is still all 6 characters.
TEST(ConvertToCodePage, CopiesWhenNoConversionApplies) {
  char out[4];
  int cut = 0, chars = 0, count = 0;
  EXPECT_EQ(convertToCodePage(out, sizeof out, &cut, &chars, &count, kCodePageUtf8, "abcdef", SQL_NTS, kCodePageUtf8),
            3u);
  EXPECT_STREQ(out, "abc");
  EXPECT_EQ(cut, 1);
  EXPECT_EQ(count, 6);
  // A null output with size 0 returns the full converted size, 6.
  EXPECT_EQ(convertToCodePage(nullptr, 0, &cut, &chars, &count, 1252, "abcdef", SQL_NTS, kCodePageUtf8), 6u);
  // A null source produces nothing.
  EXPECT_EQ(convertToCodePage(out, sizeof out, &cut, &chars, &count, 1252, nullptr, SQL_NTS, kCodePageUtf8), 0u);
}

// The byte 0xFF cannot be read as UTF-8 and becomes '?'. That is a substitution, not a cut, so cut
// stays 0.
TEST(ConvertToCodePage, InvalidUtf8SourceGivesQuestionMark) {
  char out[8];
  int cut = 0, chars = 0, count = 0;
  const std::string src =
      "a\xFF"
      "b";
  const std::size_t n =
      convertToCodePage(out, sizeof out, &cut, &chars, &count, 1252, src.c_str(), SQL_NTS, kCodePageUtf8);
  EXPECT_EQ(std::string(out, n), "a?b");
  EXPECT_EQ(cut, 0);
}

}  // namespace
