/*
 * Tests convertValue, which turns a column value held as text or bytes into an application buffer
 * of a chosen ODBC C type, and reports a return code, an SQLSTATE, a length and an indicator. Each
 * call goes through convert, which wraps the buffer in an AppBuffer whose length and indicator
 * start at -999. Most buffers are prefilled with 0xAB, so any stray or missing write shows up.
 * Parameterized tables cover numbers, hex text from binary columns, and dates. Other tests read
 * one value in pieces, passing the same nextByte from call to call, and a final test checks the
 * trace lines written through ConversionSettings.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "framework/Odbc.h"
#include "framework/trace/TraceStream.h"
#include "framework/descriptors/ValueConversion.h"

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>

namespace tarnwell {
namespace {

// Builds a non-NULL value whose length is strlen of the text, so the terminator is not counted. An
// empty string gives length 0, which the empty-text error cases rely on.
ImpValue textValue(const char* text) { return ImpValue{text, static_cast<SQLLEN>(std::strlen(text)), true, 0}; }

// Holds one call's results; length and indicator start at -999 so a field convertValue did not
// touch still reads -999 afterwards.
struct Converted {
  ConversionOutcome outcome;
  SQLLEN length = -999;
  SQLLEN indicator = -999;
};

// Converts into `buffer`, which is filled with 0xAB first so that stray writes show.
Converted convert(const ImpValue& v, SQLSMALLINT sqlType, SQLSMALLINT cType, void* buffer, SQLLEN bufferLength,
                  SQLULEN& nextByte, ConversionSettings settings = {}) {
  Converted c;
  // Length and indicator point at separate fields, so a test can tell which one the converter set;
  // the NULL test expects only the indicator.
  AppBuffer target{buffer, bufferLength, &c.length, &c.indicator};
  // The column type is passed for both type arguments of convertValue; nextByte is passed by
  // reference, so piecewise reads see it move between calls.
  c.outcome = convertValue(v, sqlType, sqlType, cType, target, nextByte, settings);
  return c;
}

// A null sqlState becomes "", matching the tables, where "" means no state was expected.
std::string stateOf(const ConversionOutcome& o) { return o.sqlState ? o.sqlState : ""; }

// ---- numbers ---------------------------------------------------------------------------------

struct NumberCase {
  SQLSMALLINT sqlType;
  const char* text;
  SQLSMALLINT cType;
  SQLRETURN rc;
  const char* state;  // "" for none
  long double value;  // expected value when rc is not SQL_ERROR
};

// Gives the bytes a C type occupies, and any byte from this offset on must still be 0xAB. The
// default of 1 covers the tiny-integer and bit types. For example, SQL_C_SHORT gives 2, so bytes 2
// to 15 of the test buffer must stay untouched.
std::size_t widthOf(SQLSMALLINT cType) {
  switch (cType) {
    case SQL_C_LONG:
    case SQL_C_SLONG:
    case SQL_C_ULONG:
    case SQL_C_FLOAT: return 4;
    case SQL_C_SHORT:
    case SQL_C_SSHORT:
    case SQL_C_USHORT: return 2;
    case SQL_C_DOUBLE:
    case SQL_C_SBIGINT:
    case SQL_C_UBIGINT: return 8;
    default: return 1;
  }
}

// Reads the written value back through memcpy, which avoids alignment problems in the unsigned
// char buffer. The result is widened to long double so one expected field serves every C type. An
// unknown type falls through to 0.
long double readBack(SQLSMALLINT cType, const unsigned char* p) {
  switch (cType) {
    case SQL_C_LONG:
    case SQL_C_SLONG: {
      std::int32_t v;
      std::memcpy(&v, p, 4);
      return v;
    }
    case SQL_C_ULONG: {
      std::uint32_t v;
      std::memcpy(&v, p, 4);
      return v;
    }
    case SQL_C_SHORT:
    case SQL_C_SSHORT: {
      std::int16_t v;
      std::memcpy(&v, p, 2);
      return v;
    }
    case SQL_C_USHORT: {
      std::uint16_t v;
      std::memcpy(&v, p, 2);
      return v;
    }
    case SQL_C_TINYINT:
    // The cast restores the sign, so a stored byte of 0x80 reads back as -128 for the signed tiny
    // types.
    case SQL_C_STINYINT: return static_cast<std::int8_t>(p[0]);
    case SQL_C_UTINYINT:
    case SQL_C_BIT: return p[0];
    case SQL_C_SBIGINT: {
      std::int64_t v;
      std::memcpy(&v, p, 8);
      return v;
    }
    case SQL_C_UBIGINT: {
      std::uint64_t v;
      std::memcpy(&v, p, 8);
      return v;
    }
    case SQL_C_FLOAT: {
      float v;
      std::memcpy(&v, p, 4);
      return v;
    }
    case SQL_C_DOUBLE: {
      double v;
      std::memcpy(&v, p, 8);
      return v;
    }
  }
  return 0;
}

// Empty fixture that lets TEST_P run once for each NumberCase row.
class NumberConversion : public ::testing::TestWithParam<NumberCase> {};

TEST_P(NumberConversion, WritesExactlyTheTargetWidth) {
  const NumberCase& c = GetParam();
  // The 16-byte buffer is wider than any numeric target, so writes beyond the type's width can be
  // detected.
  unsigned char buffer[16];
  std::memset(buffer, 0xAB, sizeof buffer);
  SQLULEN next = 0;
  // A buffer length larger than the type must not widen what is written.
  Converted r = convert(textValue(c.text), c.sqlType, c.cType, buffer, 8, next);
  EXPECT_EQ(r.outcome.rc, c.rc) << c.text;
  EXPECT_EQ(stateOf(r.outcome), c.state) << c.text;
  const std::size_t width = widthOf(c.cType);
  // On success, the stored value and a length equal to the type's width are checked. On error, the
  // first byte and the length must still hold their sentinels.
  if (c.rc != SQL_ERROR) {
    EXPECT_EQ(readBack(c.cType, buffer), c.value) << c.text;
    EXPECT_EQ(r.length, static_cast<SQLLEN>(width));
  } else {
    EXPECT_EQ(buffer[0], 0xAB) << "nothing written on error: " << c.text;
    EXPECT_EQ(r.length, -999);
  }
  // The check starts at the type's width, not at the stated buffer length of 8. For a 4-byte
  // target, bytes 4 to 7 lie inside the buffer the caller allowed yet must stay 0xAB.
  for (std::size_t i = width; i < sizeof buffer; ++i) ASSERT_EQ(buffer[i], 0xAB) << c.text << " byte " << i;
  // Numeric conversions are whole-value, so nextByte must stay 0; only character and binary
  // targets move it.
  EXPECT_EQ(next, 0u) << "numeric targets leave the read position alone";
}

// Each row gives the column type, text, C type, expected return code, state and value. Fractions
// are cut toward zero with 01S07: "12.50" gives 12 and "-0.5" gives 0. Comma grouping is accepted
// ("1,234" is 1234). Out-of-range values fail with 22003 instead of wrapping. Words such as "True"
// count as numbers only for SQL_BIT columns; from a VARCHAR column they fail with 22018.
INSTANTIATE_TEST_SUITE_P(
    Matrix, NumberConversion,
    ::testing::Values(
        // SQL_C_LONG from integer, decimal, float and character columns
        NumberCase{SQL_INTEGER, "42", SQL_C_LONG, SQL_SUCCESS, "", 42},
        NumberCase{SQL_INTEGER, "-2147483648", SQL_C_SLONG, SQL_SUCCESS, "", -2147483648.0L},
        NumberCase{SQL_BIGINT, "2147483648", SQL_C_LONG, SQL_ERROR, "22003", 0},
        NumberCase{SQL_VARCHAR, "1,234", SQL_C_LONG, SQL_SUCCESS, "", 1234},
        NumberCase{SQL_VARCHAR, "  17  ", SQL_C_LONG, SQL_SUCCESS, "", 17},
        NumberCase{SQL_VARCHAR, "+8", SQL_C_LONG, SQL_SUCCESS, "", 8},
        NumberCase{SQL_VARCHAR, "12abc", SQL_C_LONG, SQL_ERROR, "22018", 0},
        NumberCase{SQL_VARCHAR, "", SQL_C_LONG, SQL_ERROR, "22018", 0},
        NumberCase{SQL_VARCHAR, "-", SQL_C_LONG, SQL_ERROR, "22018", 0},
        NumberCase{SQL_DECIMAL, "12.50", SQL_C_LONG, SQL_SUCCESS_WITH_INFO, "01S07", 12},
        NumberCase{SQL_DECIMAL, "-0.5", SQL_C_LONG, SQL_SUCCESS_WITH_INFO, "01S07", 0},
        NumberCase{SQL_DECIMAL, "7.000", SQL_C_LONG, SQL_SUCCESS, "", 7},
        NumberCase{SQL_DOUBLE, "1.5e3", SQL_C_LONG, SQL_SUCCESS, "", 1500},
        NumberCase{SQL_DOUBLE, "1e10", SQL_C_LONG, SQL_ERROR, "22003", 0},
        NumberCase{SQL_INTEGER, "99999999999999999999999", SQL_C_LONG, SQL_ERROR, "22003", 0},
        NumberCase{SQL_BIT, "True", SQL_C_LONG, SQL_SUCCESS, "", 1},
        NumberCase{SQL_BIT, "false", SQL_C_LONG, SQL_SUCCESS, "", 0},
        NumberCase{SQL_VARCHAR, "true", SQL_C_LONG, SQL_ERROR, "22018", 0},
        NumberCase{SQL_INTEGER, "4294967295", SQL_C_ULONG, SQL_SUCCESS, "", 4294967295.0L},
        NumberCase{SQL_INTEGER, "-1", SQL_C_ULONG, SQL_ERROR, "22003", 0},
        // 16-bit: no wrap
        NumberCase{SQL_INTEGER, "70000", SQL_C_SHORT, SQL_ERROR, "22003", 0},
        NumberCase{SQL_INTEGER, "-32768", SQL_C_SSHORT, SQL_SUCCESS, "", -32768},
        NumberCase{SQL_SMALLINT, "65535", SQL_C_USHORT, SQL_SUCCESS, "", 65535},
        NumberCase{SQL_SMALLINT, "65536", SQL_C_USHORT, SQL_ERROR, "22003", 0},
        // 8-bit
        NumberCase{SQL_TINYINT, "-128", SQL_C_TINYINT, SQL_SUCCESS, "", -128},
        NumberCase{SQL_TINYINT, "128", SQL_C_STINYINT, SQL_ERROR, "22003", 0},
        NumberCase{SQL_TINYINT, "255", SQL_C_UTINYINT, SQL_SUCCESS, "", 255},
        NumberCase{SQL_TINYINT, "256", SQL_C_UTINYINT, SQL_ERROR, "22003", 0},
        // 64-bit, signed and unsigned over their whole range
        NumberCase{SQL_BIGINT, "-9223372036854775808", SQL_C_SBIGINT, SQL_SUCCESS, "", -9223372036854775807.0L - 1},
        NumberCase{SQL_BIGINT, "9223372036854775808", SQL_C_SBIGINT, SQL_ERROR, "22003", 0},
        NumberCase{SQL_BIGINT, "18446744073709551615", SQL_C_UBIGINT, SQL_SUCCESS, "", 18446744073709551615.0L},
        NumberCase{SQL_BIGINT, "18446744073709551616", SQL_C_UBIGINT, SQL_ERROR, "22003", 0},
        NumberCase{SQL_VARCHAR, "1,000,000,000,000", SQL_C_SBIGINT, SQL_SUCCESS, "", 1e12L},
        // twenty digits and more: leading zeros do not count, the twentieth digit is checked
        NumberCase{SQL_VARCHAR, "000000000000000000000042", SQL_C_LONG, SQL_SUCCESS, "", 42},
        NumberCase{SQL_VARCHAR, "-0009223372036854775808", SQL_C_SBIGINT, SQL_SUCCESS, "", -9223372036854775807.0L - 1},
        NumberCase{SQL_NUMERIC, "10000000000000000000", SQL_C_UBIGINT, SQL_SUCCESS, "", 1e19L},
        NumberCase{SQL_NUMERIC, "99999999999999999999", SQL_C_UBIGINT, SQL_ERROR, "22003", 0},
        // floating point, parsed without regard to the process locale
        NumberCase{SQL_DOUBLE, "2.5", SQL_C_DOUBLE, SQL_SUCCESS, "", 2.5},
        NumberCase{SQL_NUMERIC, "-1,234.25", SQL_C_DOUBLE, SQL_SUCCESS, "", -1234.25},
        NumberCase{SQL_DOUBLE, "1e999", SQL_C_DOUBLE, SQL_ERROR, "22003", 0},
        NumberCase{SQL_DOUBLE, "1e-999", SQL_C_DOUBLE, SQL_SUCCESS, "", 0},
        NumberCase{SQL_DOUBLE, "2,5x", SQL_C_DOUBLE, SQL_ERROR, "22018", 0},
        NumberCase{SQL_REAL, "0.5", SQL_C_FLOAT, SQL_SUCCESS, "", 0.5},
        NumberCase{SQL_DOUBLE, "1e300", SQL_C_FLOAT, SQL_ERROR, "22003", 0},
        NumberCase{SQL_INTEGER, "17", SQL_C_FLOAT, SQL_SUCCESS, "", 17},
        // bit: any number other than zero is true
        NumberCase{SQL_VARCHAR, "1,234", SQL_C_BIT, SQL_SUCCESS, "", 1},
        NumberCase{SQL_BIT, "0", SQL_C_BIT, SQL_SUCCESS, "", 0},
        NumberCase{SQL_BIT, "TRUE", SQL_C_BIT, SQL_SUCCESS, "", 1},
        NumberCase{SQL_VARCHAR, "yes", SQL_C_BIT, SQL_ERROR, "22018", 0},
        // date text is not a number
        NumberCase{SQL_TYPE_DATE, "2024-03-05", SQL_C_LONG, SQL_ERROR, "22018", 0}));

// Switches LC_NUMERIC to a locale that uses a comma as decimal separator, and skips if that locale
// is not installed. The parse of "1.5" must still give 1.5.
TEST(NumberConversion, ParsesTheSameUnderACommaDecimalLocale) {
  const char* old = std::setlocale(LC_NUMERIC, nullptr);
  // The name is copied into a std::string because the pointer setlocale returns may be overwritten
  // by the next setlocale call.
  std::string saved = old ? old : "C";
  if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) GTEST_SKIP() << "no German locale installed";
  double d = 0;
  SQLULEN next = 0;
  Converted r = convert(textValue("1.5"), SQL_DOUBLE, SQL_C_DOUBLE, &d, 8, next);
  // The locale is restored before the expectations run, so a failing check cannot leave later
  // tests under the German locale.
  std::setlocale(LC_NUMERIC, saved.c_str());
  EXPECT_EQ(r.outcome.rc, SQL_SUCCESS);
  EXPECT_EQ(d, 1.5);
}

// ---- NULL and unsupported targets -----------------------------------------------------------

TEST(NullValue, SetsIndicatorWritesEmptyTextLeavesLength) {
  // A NULL value has a null pointer, length 0, and SQL_NULL_DATA in its last field.
  ImpValue v{nullptr, 0, true, SQL_NULL_DATA};
  char buffer[8] = "xxxxxxx";
  SQLULEN next = 0;
  // For a character target, the indicator gets SQL_NULL_DATA, the length stays -999, and only a
  // terminator is written into the first byte.
  Converted r = convert(v, SQL_VARCHAR, SQL_C_CHAR, buffer, sizeof buffer, next);
  EXPECT_EQ(r.outcome.rc, SQL_SUCCESS);
  EXPECT_EQ(r.indicator, SQL_NULL_DATA);
  EXPECT_EQ(r.length, -999);
  EXPECT_EQ(buffer[0], '\0');

  // A wide target gets a single zero unit in the same way.
  char16_t wide[4] = {u'x', u'x', u'x', u'x'};
  r = convert(v, SQL_VARCHAR, SQL_C_WCHAR, wide, sizeof wide, next);
  EXPECT_EQ(wide[0], u'\0');
  std::int32_t n = 5;
  // A numeric target is left as it was: n keeps 5, and only the indicator reports NULL.
  r = convert(v, SQL_INTEGER, SQL_C_LONG, &n, 4, next);
  EXPECT_EQ(r.indicator, SQL_NULL_DATA);
  EXPECT_EQ(n, 5);
}

TEST(UnsupportedTarget, IsAnErrorAndWritesNothing) {
  // Covers C types the converter refuses, including the arbitrary code 1234. Each must return
  // SQL_ERROR with 07006 and leave both buffer and length untouched.
  for (SQLSMALLINT cType : {SQLSMALLINT(SQL_C_NUMERIC), SQLSMALLINT(SQL_C_GUID), SQLSMALLINT(SQL_C_INTERVAL_DAY),
                            SQLSMALLINT(SQL_C_INTERVAL_HOUR_TO_SECOND), SQLSMALLINT(1234)}) {
    unsigned char buffer[32];
    std::memset(buffer, 0xAB, sizeof buffer);
    SQLULEN next = 0;
    Converted r = convert(textValue("12"), SQL_VARCHAR, cType, buffer, sizeof buffer, next);
    EXPECT_EQ(r.outcome.rc, SQL_ERROR) << cType;
    EXPECT_EQ(stateOf(r.outcome), "07006") << cType;
    EXPECT_EQ(buffer[0], 0xAB);
    EXPECT_EQ(r.length, -999);
  }
}

// ---- character, wide and binary in pieces ----------------------------------------------------

struct Piece {
  // text is the buffer read up to its terminator after one call; length is what that call
  // reported.
  std::string text;
  SQLLEN length;
};

// Converts the same value over and over, carrying nextByte between calls, and collects one Piece
// per call. The buffer has four spare '#' bytes, and the byte at bufferLength must stay '#' to
// show the terminator fell inside the buffer. The guard of 100 stops a converter that never
// advances. Every call, even a truncating one, is expected to return SQL_SUCCESS.
std::vector<Piece> readCharPieces(const char* value, SQLLEN bufferLength, ConversionSettings settings = {},
                                  SQLSMALLINT sqlType = SQL_VARCHAR) {
  std::vector<Piece> pieces;
  SQLULEN next = 0;
  const std::size_t total = std::strlen(value);
  std::vector<char> buffer(static_cast<std::size_t>(bufferLength) + 4, '#');
  for (int guard = 0; guard < 100; ++guard) {
    Converted r = convert(textValue(value), sqlType, SQL_C_CHAR, buffer.data(), bufferLength, next, settings);
    EXPECT_EQ(r.outcome.rc, SQL_SUCCESS);
    EXPECT_EQ(buffer[static_cast<std::size_t>(bufferLength)], '#') << "wrote past the buffer";
    pieces.push_back({buffer.data(), r.length});
    // total is the source byte count, so the loop ends once nextByte has consumed the source text,
    // even when the output is in another code page.
    if (next >= total) break;
  }
  return pieces;
}

TEST(CharConversion, ReturnsPiecesWithRemainingLength) {
  // With a buffer of 4, each piece holds 3 characters plus a terminator. Each length counts what
  // remains from that piece's start: 10, 7, 4, 1.
  auto pieces = readCharPieces("abcdefghij", 4);
  ASSERT_EQ(pieces.size(), 4u);
  const std::vector<Piece> expected{{"abc", 10}, {"def", 7}, {"ghi", 4}, {"j", 1}};
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(pieces[i].text, expected[i].text);
    EXPECT_EQ(pieces[i].length, expected[i].length);
  }
}

// With buffer length 0, only the full length (6) is reported: nextByte stays 0 and the buffer
// keeps "xyz".
TEST(CharConversion, BufferLengthZeroMeasuresOnly) {
  char buffer[4] = "xyz";
  SQLULEN next = 0;
  Converted r = convert(textValue("abcdef"), SQL_VARCHAR, SQL_C_CHAR, buffer, 0, next);
  EXPECT_EQ(r.length, 6);
  EXPECT_EQ(next, 0u);
  EXPECT_STREQ(buffer, "xyz");
}

// The target code page is Latin-1 and the source UTF-8, so source and output byte counts differ. A
// buffer of 3 holds two output bytes plus a terminator. The first piece reports 4 output bytes in
// all and the second reports 2, and nothing is cut inside a multibyte source character.
TEST(CharConversion, ConvertsToAnotherCodePageInWholeCharacters) {
  ConversionSettings latin1{kCodePageUtf8, kCodePageLatin1, nullptr};
  // "h\u00e9\u00e9!" is 6 bytes of UTF-8 and 4 bytes in Windows-1252.
  auto pieces = readCharPieces("h\xC3\xA9\xC3\xA9!", 3, latin1);
  ASSERT_EQ(pieces.size(), 2u);
  EXPECT_EQ(pieces[0].text, "h\xE9");
  EXPECT_EQ(pieces[0].length, 4);
  EXPECT_EQ(pieces[1].text, "\xE9!");
  EXPECT_EQ(pieces[1].length, 2);
}

TEST(CharConversion, UnrepresentableCharacterBecomesQuestionMark) {
  // A character the target page can map becomes one byte, and one it cannot becomes '?'. The
  // length of 4 counts output bytes, not the 10 source bytes.
  ConversionSettings latin1{kCodePageUtf8, kCodePageLatin1, nullptr};
  auto pieces = readCharPieces("a\xE2\x82\xAC\xE6\x97\xA5z", 10, latin1);  // a, euro sign, CJK, z
  ASSERT_EQ(pieces.size(), 1u);
  EXPECT_EQ(pieces[0].text, "a\x80?z");
  EXPECT_EQ(pieces[0].length, 4);
}

TEST(CharConversion, UnicodeTextTypesDoNotInflateTheLength) {
  // The client receives UTF-8 bytes; their count is the length, whatever the column is described as.
  auto pieces = readCharPieces("abcdefghij", 4, {}, SQL_WVARCHAR);
  ASSERT_EQ(pieces.size(), 4u);
  EXPECT_EQ(pieces[0].length, 10);
  EXPECT_EQ(pieces[3].length, 1);
}

TEST(WideConversion, CutsAtWholeCharactersAndReportsRemainingBytes) {
  // Six UTF-8 bytes make four UTF-16 units.
  const char* text = "h\xC3\xA9\xC3\xA9!";
  char16_t buffer[6];
  std::fill(std::begin(buffer), std::end(buffer), u'#');
  SQLULEN next = 0;
  // A buffer length of 8 bytes is four units: three characters and a terminator, so buffer[4] must
  // keep '#'. The length of 8 is the four remaining units times 2 bytes. nextByte becomes 5, a
  // source byte offset: 1 + 2 + 2 bytes consumed.
  Converted r = convert(textValue(text), SQL_VARCHAR, SQL_C_WCHAR, buffer, 8, next);
  EXPECT_EQ(r.outcome.rc, SQL_SUCCESS);
  EXPECT_EQ(buffer[0], u'h');
  EXPECT_EQ(buffer[1], u'\u00e9');
  EXPECT_EQ(buffer[2], u'\u00e9');
  EXPECT_EQ(buffer[3], u'\0');
  EXPECT_EQ(buffer[4], u'#');
  EXPECT_EQ(r.length, 8);
  EXPECT_EQ(next, 5u);
  // The second call resumes at source byte 5, writes the last character, reports 2 bytes, and
  // moves nextByte to the end (6).
  r = convert(textValue(text), SQL_VARCHAR, SQL_C_WCHAR, buffer, 8, next);
  EXPECT_EQ(buffer[0], u'!');
  EXPECT_EQ(buffer[1], u'\0');
  EXPECT_EQ(r.length, 2);
  EXPECT_EQ(next, 6u);
}

// The text is two characters, 4 bytes of UTF-16. Buffer lengths 0 and 1 hold no whole unit, so
// nothing is written; 2 and 3 hold only the terminator. The length is always 4 and nextByte stays
// 0.
TEST(WideConversion, TooSmallBufferReportsFullLengthAndWritesInside) {
  struct Case {
    SQLLEN bufferLength;
    bool terminatorWritten;
  };
  for (Case c : {Case{0, false}, Case{1, false}, Case{2, true}, Case{3, true}}) {
    char16_t buffer[4] = {u'#', u'#', u'#', u'#'};
    SQLULEN next = 0;
    Converted r = convert(textValue("h\xC3\xA9"), SQL_VARCHAR, SQL_C_WCHAR, buffer, c.bufferLength, next);
    EXPECT_EQ(r.outcome.rc, SQL_SUCCESS);
    EXPECT_EQ(r.length, 4) << c.bufferLength;
    EXPECT_EQ(next, 0u);
    EXPECT_EQ(buffer[0], c.terminatorWritten ? u'\0' : u'#') << c.bufferLength;
    EXPECT_EQ(buffer[1], u'#');
  }
}

// Read piece by piece into buffers of every small size, a text with characters outside the BMP
// comes back whole: every piece with room for one unit moves on (a pair may be split between two
// pieces), and each piece reports the units still to come from its start.
TEST(WideConversion, EveryPieceAdvancesThroughSurrogatePairs) {
  // Texts that mix surrogate pairs with one-, two- and three-byte characters. The last one ends in
  // the middle of a sequence.
  const std::string texts[] = {
      "\xF0\x9F\x98\x80",  // one pair alone
      "a\xF0\x9F\x98\x80"
      "b\xF0\x90\x8D\x88\xF0\x9F\x98\x80",     // pairs between and after others
      "\xC3\xA9\xF0\x9F\x98\x80\xE2\x82\xAC",  // two- and three-byte neighbours
      "x\xF0\x9F\x98",                         // a cut sequence at the end reads as U+FFFD
  };
  for (const std::string& text : texts) {
    // The expected whole text comes from utf8ToU16String, so the cut ending is compared against
    // that function's own reading of it.
    const std::u16string whole = utf8ToU16String(text);
    // Each buffer holds units + 1 char16_t and is passed as (units + 1) * 2 bytes: exactly `units`
    // characters plus a terminator. With units = 1, a surrogate pair has to be split across two
    // pieces.
    for (SQLLEN units = 1; units <= 4; ++units) {
      SCOPED_TRACE("text of " + std::to_string(text.size()) + " bytes, " + std::to_string(units) + " units");
      std::u16string got;
      SQLULEN next = 0;
      int calls = 0;
      // The limit of 50 calls ends a loop in which nextByte stops moving.
      while (next < text.size() && ++calls < 50) {
        std::vector<char16_t> buffer(static_cast<std::size_t>(units) + 1, u'#');
        const Converted r =
            convert(textValue(text.c_str()), SQL_VARCHAR, SQL_C_WCHAR, buffer.data(), (units + 1) * 2, next);
        ASSERT_NE(r.outcome.rc, SQL_ERROR);
        // The length counts UTF-16 bytes still to come from this piece's start. For a single pair
        // read one unit at a time, the first piece reports 4 and the second 2.
        EXPECT_EQ(r.length, static_cast<SQLLEN>(2 * (whole.size() - got.size())));
        const std::u16string piece(buffer.data());
        ASSERT_FALSE(piece.empty()) << "a piece with room for a unit brought nothing";
        // Each piece fills its buffer unless fewer units remain; reading three units with units =
        // 2 gives pieces of 2 and 1.
        EXPECT_EQ(piece.size(), std::min<std::size_t>(static_cast<std::size_t>(units), whole.size() - got.size()));
        got += piece;
        // truncated must be set exactly when source bytes remain after the call.
        EXPECT_EQ(r.outcome.truncated, next < text.size());
      }
      EXPECT_EQ(got, whole);
    }
  }
}

TEST(BinaryConversion, ReturnsPiecesWithoutTerminator) {
  // The zero byte in the middle shows that binary pieces are counted by length, not ended at a
  // terminator.
  const char bytes[] = {'\x01', '\x00', '\x02', '\x03', '\x04'};
  ImpValue v{bytes, 5, true, 0};
  unsigned char buffer[3];
  SQLULEN next = 0;
  std::vector<SQLLEN> lengths;
  std::vector<unsigned char> all;
  while (next < 5) {
    std::memset(buffer, 0xAB, sizeof buffer);
    // With buffer length 2, pieces hold 2, 2 and 1 bytes, and buffer[2] must never be written. The
    // reported lengths count bytes remaining from each start: 5, 3, 1.
    Converted r = convert(v, SQL_VARBINARY, SQL_C_BINARY, buffer, 2, next);
    lengths.push_back(r.length);
    EXPECT_EQ(buffer[2], 0xAB);
    // A reported length above the buffer length means a cut piece, so only min(length, 2) bytes
    // are valid.
    const std::size_t got = static_cast<std::size_t>(std::min<SQLLEN>(r.length, 2));
    all.insert(all.end(), buffer, buffer + got);
  }
  EXPECT_EQ(lengths, (std::vector<SQLLEN>{5, 3, 1}));
  EXPECT_EQ(all, (std::vector<unsigned char>{1, 0, 2, 3, 4}));
}

// A binary value read as characters: two hex digits per byte, cut between whole bytes, and the
// length still to come counted in those digits (in bytes of UTF-16 for the wide type).
struct HexCase {
  SQLSMALLINT sqlType;
  SQLSMALLINT cType;
  SQLLEN bufferLength;
  // The expected text of each call's piece, with wide output narrowed to one char per unit.
  std::vector<std::string> pieces;
  // The length each call reported: hex digits still to come, or UTF-16 bytes for SQL_C_WCHAR.
  std::vector<SQLLEN> lengths;
};

class HexConversion : public ::testing::TestWithParam<HexCase> {};

TEST_P(HexConversion, ReadsWholeBytesPieceByPiece) {
  const HexCase& c = GetParam();
  const char bytes[] = {'\x01', '\xAB', '\xFF'};
  const ImpValue v{bytes, 3, true, 0};
  const bool wide = c.cType == SQL_C_WCHAR;
  SQLULEN next = 0;
  std::vector<std::string> pieces;
  std::vector<SQLLEN> lengths;
  // Reads until all 3 source bytes are consumed, with a guard of 10 calls.
  for (int guard = 0; guard < 10 && next < 3; ++guard) {
    // Two spare sentinel bytes; the byte at bufferLength must stay 0xAB.
    std::vector<unsigned char> buffer(static_cast<std::size_t>(c.bufferLength) + 2, 0xAB);
    Converted r = convert(v, c.sqlType, c.cType, buffer.data(), c.bufferLength, next);
    ASSERT_EQ(r.outcome.rc, SQL_SUCCESS);
    EXPECT_EQ(buffer[static_cast<std::size_t>(c.bufferLength)], 0xAB) << "wrote past the buffer";
    std::string text;
    if (wide) {
      // Each UTF-16 unit is read as a low byte followed by a zero high byte, the layout of a
      // little-endian char16_t, until a zero unit is found.
      for (std::size_t k = 0; buffer[2 * k] != 0 || buffer[2 * k + 1] != 0; ++k) {
        EXPECT_EQ(buffer[2 * k + 1], 0);
        text += static_cast<char>(buffer[2 * k]);
      }
    } else {
      text = reinterpret_cast<const char*>(buffer.data());
    }
    pieces.push_back(text);
    lengths.push_back(r.length);
  }
  EXPECT_EQ(pieces, c.pieces);
  EXPECT_EQ(lengths, c.lengths);
}

// With SQL_C_CHAR and buffer 6, five characters fit, but bytes are not split, so the first piece
// is "01AB" and lengths go 6 then 2. With SQL_C_WCHAR and buffer 9, there are four units, three
// usable characters, and so one byte per piece, with lengths 12, 8, 4.
INSTANTIATE_TEST_SUITE_P(BinaryTypes, HexConversion,
                         ::testing::Values(HexCase{SQL_VARBINARY, SQL_C_CHAR, 7, {"01ABFF"}, {6}},
                                           HexCase{SQL_LONGVARBINARY, SQL_C_CHAR, 6, {"01AB", "FF"}, {6, 2}},
                                           HexCase{SQL_BINARY, SQL_C_CHAR, 4, {"01", "AB", "FF"}, {6, 4, 2}},
                                           HexCase{SQL_VARBINARY, SQL_C_WCHAR, 14, {"01ABFF"}, {12}},
                                           HexCase{SQL_VARBINARY, SQL_C_WCHAR, 12, {"01AB", "FF"}, {12, 4}},
                                           HexCase{SQL_LONGVARBINARY, SQL_C_WCHAR, 9, {"01", "AB", "FF"}, {12, 8, 4}}));

TEST(HexConversion, NoRoomForAByteMovesNothing) {
  const char bytes[] = {'\x01', '\xAB'};
  // Below three characters, there is no room for two digits and a terminator.
  const struct {
    SQLSMALLINT cType;
    std::vector<SQLLEN> bufferLengths;
  } cases[] = {{SQL_C_CHAR, {0, 1, 2}}, {SQL_C_WCHAR, {0, 1, 2, 4, 5}}};
  for (const auto& [cType, bufferLengths] : cases) {
    for (SQLLEN bufferLength : bufferLengths) {
      SCOPED_TRACE(std::to_string(cType) + " into " + std::to_string(bufferLength));
      unsigned char buffer[8];
      std::memset(buffer, 0xAB, sizeof buffer);
      SQLULEN next = 0;
      Converted r = convert(ImpValue{bytes, 2, true, 0}, SQL_VARBINARY, cType, buffer, bufferLength, next);
      EXPECT_EQ(r.outcome.rc, SQL_SUCCESS);
      // The full length is still reported: 4 hex digits, or 8 UTF-16 bytes.
      EXPECT_EQ(r.length, cType == SQL_C_CHAR ? 4 : 8);
      EXPECT_EQ(next, 0u);
      // The first digit of 0x01 would be '0', so anything else means no digit was written.
      EXPECT_NE(buffer[0], '0');
    }
  }
}

// ---- dates and times -------------------------------------------------------------------------

struct DateCase {
  SQLSMALLINT sqlType;
  const char* text;
  SQLSMALLINT cType;
  SQLRETURN rc;
  const char* state;
  // Fields that the target struct lacks are ignored; a year of 0 marks a time-only source.
  SQL_TIMESTAMP_STRUCT expected;  // only the fields the target has are compared
};

class DateConversion : public ::testing::TestWithParam<DateCase> {};

TEST_P(DateConversion, ParsesOrRefuses) {
  const DateCase& c = GetParam();
  // The buffer of 24 bytes is larger than every date struct, so writes beyond the struct size
  // show.
  unsigned char buffer[24];
  std::memset(buffer, 0xAB, sizeof buffer);
  SQLULEN next = 0;
  Converted r = convert(textValue(c.text), c.sqlType, c.cType, buffer, sizeof buffer, next);
  EXPECT_EQ(r.outcome.rc, c.rc) << c.text;
  EXPECT_EQ(stateOf(r.outcome), c.state) << c.text;
  if (c.rc == SQL_ERROR) {
    EXPECT_EQ(buffer[0], 0xAB);
    return;
  }
  const SQL_TIMESTAMP_STRUCT& e = c.expected;
  // The date struct takes 6 bytes, and byte 6 must stay 0xAB.
  if (c.cType == SQL_C_TYPE_DATE || c.cType == SQL_C_DATE) {
    SQL_DATE_STRUCT d;
    std::memcpy(&d, buffer, sizeof d);
    EXPECT_EQ(r.length, 6);
    EXPECT_EQ(buffer[6], 0xAB);
    EXPECT_EQ(d.year, e.year);
    EXPECT_EQ(d.month, e.month);
    EXPECT_EQ(d.day, e.day);
  } else if (c.cType == SQL_C_TYPE_TIME || c.cType == SQL_C_TIME) {
    SQL_TIME_STRUCT t;
    std::memcpy(&t, buffer, sizeof t);
    EXPECT_EQ(r.length, 6);
    EXPECT_EQ(t.hour, e.hour);
    EXPECT_EQ(t.minute, e.minute);
    EXPECT_EQ(t.second, e.second);
  } else {
    SQL_TIMESTAMP_STRUCT ts;
    std::memcpy(&ts, buffer, sizeof ts);
    // The timestamp struct takes 16 bytes, and byte 16 must stay 0xAB.
    EXPECT_EQ(r.length, 16);
    EXPECT_EQ(buffer[16], 0xAB);
    // A time-only source has no date to compare, so the test only checks that a real date (nonzero
    // month) was filled in.
    if (e.year != 0) {
      EXPECT_EQ(ts.year, e.year);
      EXPECT_EQ(ts.month, e.month);
      EXPECT_EQ(ts.day, e.day);
    } else {
      EXPECT_NE(ts.month, 0) << "a time alone takes today's date";
    }
    EXPECT_EQ(ts.hour, e.hour);
    EXPECT_EQ(ts.minute, e.minute);
    EXPECT_EQ(ts.second, e.second);
    EXPECT_EQ(ts.fraction, e.fraction);
  }
}

// Builds an expected timestamp; the fraction is in nanoseconds, so ".25" becomes 250000000.
constexpr SQL_TIMESTAMP_STRUCT ts(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, unsigned f = 0) {
  return SQL_TIMESTAMP_STRUCT{static_cast<SQLSMALLINT>(y),
                              static_cast<SQLUSMALLINT>(mo),
                              static_cast<SQLUSMALLINT>(d),
                              static_cast<SQLUSMALLINT>(h),
                              static_cast<SQLUSMALLINT>(mi),
                              static_cast<SQLUSMALLINT>(s),
                              f};
}

// Ten fraction digits keep nine: ".1234567891" gives 123456789 with 01S07, but ".9999999990" loses
// only a zero and succeeds. Dropping a nonzero time or fraction gives 01S07. A date column read as
// a time, or a numeric column read as a date, is refused with 07006. Impossible dates and times
// such as 2024-02-30, 24:00:00 and 2023-02-29 fail with 22018.
INSTANTIATE_TEST_SUITE_P(
    Matrix, DateConversion,
    ::testing::Values(
        DateCase{SQL_TYPE_TIMESTAMP, "2024-03-05 14:07:09.25", SQL_C_TYPE_TIMESTAMP, SQL_SUCCESS, "",
                 ts(2024, 3, 5, 14, 7, 9, 250000000)},
        DateCase{SQL_TYPE_TIMESTAMP, "2024-03-05 14:07:09.5", SQL_C_TIMESTAMP, SQL_SUCCESS, "",
                 ts(2024, 3, 5, 14, 7, 9, 500000000)},
        // a zone suffix is not part of the fraction
        DateCase{SQL_TYPE_TIMESTAMP, "2024-03-05 14:07:09.25+01", SQL_C_TYPE_TIMESTAMP, SQL_SUCCESS, "",
                 ts(2024, 3, 5, 14, 7, 9, 250000000)},
        DateCase{SQL_TYPE_TIMESTAMP, "2024-03-05 14:07:09-05:30", SQL_C_TYPE_TIMESTAMP, SQL_SUCCESS, "",
                 ts(2024, 3, 5, 14, 7, 9, 0)},
        // more than nine fraction digits are cut, never negated
        DateCase{SQL_TYPE_TIMESTAMP, "2024-03-05 14:07:09.1234567891", SQL_C_TYPE_TIMESTAMP, SQL_SUCCESS_WITH_INFO,
                 "01S07", ts(2024, 3, 5, 14, 7, 9, 123456789)},
        DateCase{SQL_TYPE_TIMESTAMP, "2024-03-05 14:07:09.9999999990", SQL_C_TYPE_TIMESTAMP, SQL_SUCCESS, "",
                 ts(2024, 3, 5, 14, 7, 9, 999999999)},
        DateCase{SQL_TYPE_TIMESTAMP, "2024-03-05 00:00:00", SQL_C_TYPE_DATE, SQL_SUCCESS, "", ts(2024, 3, 5)},
        DateCase{SQL_TYPE_TIMESTAMP, "2024-03-05 14:07:09.25", SQL_C_TYPE_DATE, SQL_SUCCESS_WITH_INFO, "01S07",
                 ts(2024, 3, 5)},
        DateCase{SQL_TYPE_TIMESTAMP, "2024-03-05 14:07:09", SQL_C_TYPE_TIME, SQL_SUCCESS, "", ts(0, 0, 0, 14, 7, 9)},
        DateCase{SQL_TYPE_DATE, "2024-03-05", SQL_C_TYPE_DATE, SQL_SUCCESS, "", ts(2024, 3, 5)},
        DateCase{SQL_TYPE_DATE, "2024-03-05", SQL_C_TYPE_TIMESTAMP, SQL_SUCCESS, "", ts(2024, 3, 5)},
        DateCase{SQL_TYPE_DATE, "2024-03-05", SQL_C_TYPE_TIME, SQL_ERROR, "07006", {}},
        DateCase{SQL_TYPE_TIME, "14:07:09", SQL_C_TYPE_TIME, SQL_SUCCESS, "", ts(0, 0, 0, 14, 7, 9)},
        DateCase{SQL_TYPE_TIME, "14:07:09.5", SQL_C_TIME, SQL_SUCCESS_WITH_INFO, "01S07", ts(0, 0, 0, 14, 7, 9)},
        DateCase{SQL_TYPE_TIME, "14:07:09", SQL_C_TYPE_DATE, SQL_ERROR, "07006", {}},
        DateCase{SQL_TYPE_TIME, "14:07:09", SQL_C_TYPE_TIMESTAMP, SQL_SUCCESS, "", ts(0, 0, 0, 14, 7, 9)},
        // the server's own form, read at fixed places, and texts near it that are not
        DateCase{SQL_TYPE_TIMESTAMP, "0999-01-01 00:00:00.000001", SQL_C_TYPE_TIMESTAMP, SQL_SUCCESS, "",
                 ts(999, 1, 1, 0, 0, 0, 1000)},
        DateCase{SQL_TYPE_TIMESTAMP, "2024-02-29 23:59:59.123456789", SQL_C_TYPE_TIMESTAMP, SQL_SUCCESS, "",
                 ts(2024, 2, 29, 23, 59, 59, 123456789)},
        DateCase{SQL_TYPE_TIMESTAMP, "2024-02-30 00:00:00", SQL_C_TYPE_TIMESTAMP, SQL_ERROR, "22018", {}},
        DateCase{SQL_TYPE_TIMESTAMP, "2024-01-02 24:00:00", SQL_C_TYPE_TIMESTAMP, SQL_ERROR, "22018", {}},
        DateCase{SQL_TYPE_TIMESTAMP, "2024-01-02 12:60:00", SQL_C_TYPE_TIMESTAMP, SQL_ERROR, "22018", {}},
        DateCase{SQL_TYPE_TIMESTAMP, "2024-01-02 03:04:0x", SQL_C_TYPE_TIMESTAMP, SQL_ERROR, "22018", {}},
        DateCase{SQL_TYPE_DATE, "2024-00-10", SQL_C_TYPE_DATE, SQL_ERROR, "22018", {}},
        DateCase{SQL_VARCHAR, "2024-1-02", SQL_C_TYPE_DATE, SQL_SUCCESS, "", ts(2024, 1, 2)},
        DateCase{SQL_VARCHAR, "2024-01-02 3:04:05", SQL_C_TYPE_TIMESTAMP, SQL_SUCCESS, "", ts(2024, 1, 2, 3, 4, 5)},
        // character columns are parsed, or refused: never a zero date
        DateCase{SQL_VARCHAR, " 2024-02-29 ", SQL_C_TYPE_DATE, SQL_SUCCESS, "", ts(2024, 2, 29)},
        DateCase{SQL_VARCHAR, "2023-02-29", SQL_C_TYPE_DATE, SQL_ERROR, "22018", {}},
        DateCase{SQL_VARCHAR, "2024-13-01", SQL_C_TYPE_DATE, SQL_ERROR, "22018", {}},
        DateCase{SQL_VARCHAR, "hello", SQL_C_TYPE_DATE, SQL_ERROR, "22018", {}},
        DateCase{SQL_VARCHAR, "", SQL_C_TYPE_TIMESTAMP, SQL_ERROR, "22018", {}},
        DateCase{SQL_VARCHAR, "infinity", SQL_C_TYPE_TIMESTAMP, SQL_ERROR, "22018", {}},
        DateCase{SQL_VARCHAR, "2024-03-05T01:02:03", SQL_C_TYPE_TIMESTAMP, SQL_SUCCESS, "", ts(2024, 3, 5, 1, 2, 3)},
        DateCase{SQL_VARCHAR, "25:00:00", SQL_C_TYPE_TIME, SQL_ERROR, "22018", {}},
        DateCase{SQL_VARCHAR, "12:00:00 junk", SQL_C_TYPE_TIME, SQL_ERROR, "22018", {}},
        DateCase{SQL_WVARCHAR, "2024-03-05", SQL_C_TYPE_TIME, SQL_ERROR, "22018", {}},
        // numeric columns have no date
        DateCase{SQL_INTEGER, "20240305", SQL_C_TYPE_DATE, SQL_ERROR, "07006", {}}));

TEST(DateConversion, PositiveBufferLengthBelowStructureIsRefused) {
  unsigned char buffer[16];
  std::memset(buffer, 0xAB, sizeof buffer);
  SQLULEN next = 0;
  // A positive buffer length of 8 is below the 16-byte struct, so the call fails with HY090 and
  // writes nothing.
  Converted r = convert(textValue("2024-03-05 14:07:09"), SQL_TYPE_TIMESTAMP, SQL_C_TYPE_TIMESTAMP, buffer, 8, next);
  EXPECT_EQ(r.outcome.rc, SQL_ERROR);
  EXPECT_EQ(stateOf(r.outcome), "HY090");
  EXPECT_EQ(buffer[0], 0xAB);
  // A fixed-size target with buffer length 0 is written: the length is ignored, as ODBC has it.
  r = convert(textValue("2024-03-05 14:07:09"), SQL_TYPE_TIMESTAMP, SQL_C_TYPE_TIMESTAMP, buffer, 0, next);
  EXPECT_EQ(r.outcome.rc, SQL_SUCCESS);
  EXPECT_EQ(r.length, 16);
}

}  // namespace
}  // namespace tarnwell

namespace tarnwell {
namespace {

TEST(ConversionTrace, CharPiecesAndNumbersAreTraced) {
  // mkstemp replaces the X's with a unique name and creates the file. The descriptor is closed so
  // that TraceStream can open the file by path.
  char path[] = "/tmp/conversion-trace-XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  close(fd);
  std::string lines;
  {
    // The stream lives in this block, so it is gone before the file is read back.
    TraceStream stream;
    ASSERT_TRUE(stream.openFile(path));
    ConversionSettings traced{kCodePageUtf8, kCodePageUtf8, &stream};
    char buffer[4];
    SQLULEN next = 0;
    (void)convert(textValue("abcdefghij"), SQL_VARCHAR, SQL_C_CHAR, buffer, sizeof buffer, next, traced);
    std::int16_t s = 0;
    // nextByte was moved to 3 by the character read and is reset before the next calls.
    next = 0;
    (void)convert(textValue("1,234"), SQL_INTEGER, SQL_C_SHORT, &s, 2, next, traced);
    (void)convert(textValue("x"), SQL_VARCHAR, SQL_C_GUID, buffer, sizeof buffer, next, traced);
  }
  std::ifstream in(path);
  lines.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  // The temporary file is removed before the checks, so a failing expectation does not leave it
  // behind.
  std::remove(path);
  // Each expected line must appear somewhere in the trace, covering the character piece, the
  // grouped number and the refused conversion. The whole trace is printed on failure.
  for (const char* expected : {"// calculated len: 3\n", "// ---> |abcdefghij| to SQL_C_CHAR: |abc|\n",
                               "// bytesRemaining: 10  nextByte: 3 impOctetLength: 10\n", "// length value: 10\n",
                               "// ---> 1234 to SQL_C_SHORT: 1234\n", "// length value: 2\n",
                               "// ---> no conversion from SQL_VARCHAR to SQL_C_GUID\n"})
    EXPECT_NE(lines.find(expected), std::string::npos) << expected << "\n---\n" << lines;
}

}  // namespace
}  // namespace tarnwell
