// Parameter values written into the statement text: one literal per C and SQL type, hostile
// values that must stay values, markers inside values and quotes, bound arrays and data at
// execution.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "dialect/PostgresLiterals.h"
#include "framework/descriptors/ParameterRendering.h"
#include "framework/diagnostics/DiagnosticHeader.h"
#include "framework/diagnostics/DiagnosticRecord.h"
#include "harness/FetchTestSupport.h"

namespace tarnwell::test {
namespace {

// One row of the parameterized table: the C type, SQL type, bound bytes and length/indicator go to
// bindParameter, and `expected` is read as substituted text when it starts with "v=" and as the
// SQLSTATE of a refusal otherwise, which is how the test body tells the two apart.
struct LiteralCase {
  const char* name;
  SQLSMALLINT cType;
  SQLSMALLINT sqlType;
  std::vector<unsigned char> bytes;  // the bound value
  SQLLEN length;                     // the length/indicator variable
  const char* expected;              // the text after substitution of "v=?", or the SQLSTATE of a refusal
};

// Copies the string together with its terminating NUL, so a value bound with SQL_NTS has an end to
// find inside the buffer; text("42") yields three bytes, '4', '2' and 0.
std::vector<unsigned char> text(const char* value) {
  return std::vector<unsigned char>(value, value + std::strlen(value) + 1);
}
// Copies the object representation of any value into a byte vector of exactly sizeof(T) bytes, so
// the bound buffer holds the structure or number laid out as the C type expects.
template <class T>
std::vector<unsigned char> raw(const T& value) {
  std::vector<unsigned char> bytes(sizeof(T));
  std::memcpy(bytes.data(), &value, sizeof(T));
  return bytes;
}
// Only the year and the fraction vary; the date and clock stay 03-05 10:11:12, and the cases show
// the fraction counted in nanoseconds: 500000000 prints as ".500000000", while 1000000000 is a
// whole second and is refused with 22008.
SQL_TIMESTAMP_STRUCT timestamp(SQLSMALLINT year, SQLUINTEGER fraction) {
  return SQL_TIMESTAMP_STRUCT{year, 3, 5, 10, 11, 12, fraction};
}
// The magnitude's four bytes go into val in the host's byte order and the other bytes stay zero
// from value-initialization; with scale 2 and sign 0, numeric(12345, 2, 0) is expected to render
// as "(-123.45)".
SQL_NUMERIC_STRUCT numeric(std::uint32_t magnitude, SQLSCHAR scale, SQLCHAR sign) {
  SQL_NUMERIC_STRUCT value{};
  value.precision = 10;
  value.scale = scale;
  value.sign = sign;
  std::memcpy(value.val, &magnitude, sizeof magnitude);
  return value;
}
// An interval of `type` (SQL_IS_...), negative when `negative`, with day-to-second fields.
SQL_INTERVAL_STRUCT daySecond(SQLINTERVAL type, bool negative, SQLUINTEGER day, SQLUINTEGER hour, SQLUINTEGER minute,
                              SQLUINTEGER second, SQLUINTEGER fraction) {
  SQL_INTERVAL_STRUCT value{};
  value.interval_type = type;
  value.interval_sign = negative ? SQL_TRUE : SQL_FALSE;
  // The day_second fields take day, hour, minute, second and fraction in that order; the cases
  // read the fraction as six digits, so second 4 with fraction 250000 renders "4.25 seconds" and a
  // fraction of 1000000 is refused with 22015.
  value.intval.day_second = {day, hour, minute, second, fraction};
  return value;
}
// Builds a year-month interval the same way as daySecond, with the sign held apart from the
// unsigned fields.
SQL_INTERVAL_STRUCT yearMonth(SQLINTERVAL type, bool negative, SQLUINTEGER year, SQLUINTEGER month) {
  SQL_INTERVAL_STRUCT value{};
  value.interval_type = type;
  value.interval_sign = negative ? SQL_TRUE : SQL_FALSE;
  value.intval.year_month = {year, month};
  return value;
}
// One GUID shared by the binary, guid and integer cases, so a refusal or a rendering differs only
// by the C and SQL type pair.
const SQLGUID kGuid{0x12345678, 0x9abc, 0xdef0, {0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef}};

// ODBC's own literal forms (the statement base's dialect), one per pair of C and SQL type, and the
// pairs ODBC does not convert.
const LiteralCase kCases[] = {
    {"quote and backslash", SQL_C_CHAR, SQL_VARCHAR, text("O'Br\\ien"), SQL_NTS, "v='O''Br\\ien'"},
    {"quote that tries to close the literal", SQL_C_CHAR, SQL_VARCHAR, text("x' OR '1'='1"), SQL_NTS,
     "v='x'' OR ''1''=''1'"},
    {"text aimed at an integer", SQL_C_CHAR, SQL_INTEGER, text("1 OR 1=1"), SQL_NTS, "v='1 OR 1=1'"},
    {"number text for an integer", SQL_C_CHAR, SQL_INTEGER, text("42"), SQL_NTS, "v=42"},
    {"number text for a decimal", SQL_C_CHAR, SQL_DECIMAL, text("-1.5e3"), SQL_NTS, "v=(-1.5e3)"},
    {"text aimed at a bit", SQL_C_CHAR, SQL_BIT, text("1; drop table t"), SQL_NTS, "v='1; drop table t'"},
    {"text for a date column", SQL_C_CHAR, SQL_TYPE_DATE, text("2024-01-01') --"), SQL_NTS, "v='2024-01-01'') --'"},
    {"timestamp escape for a timestamp", SQL_C_CHAR, SQL_TYPE_TIMESTAMP, text(" { TS '2011-04-22 01:23:45' } "),
     SQL_NTS, "v={ts '2011-04-22 01:23:45' }"},
    {"date escape for a date", SQL_C_CHAR, SQL_TYPE_DATE, text("{d '2011-04-22'}"), SQL_NTS, "v={d '2011-04-22' }"},
    {"time escape for a time", SQL_C_CHAR, SQL_TYPE_TIME, text("{t '01:23:45'}"), SQL_NTS, "v={t '01:23:45' }"},
    {"escape that hides a quote", SQL_C_CHAR, SQL_TYPE_DATE, text("{d '2011'') --'}"), SQL_NTS, "v={d '2011'') --' }"},
    {"unfinished escape stays text", SQL_C_CHAR, SQL_TYPE_DATE, text("{d '2011-04-22'"), SQL_NTS,
     "v='{d ''2011-04-22'''"},
    {"escape for text stays text", SQL_C_CHAR, SQL_VARCHAR, text("{d '2011-04-22'}"), SQL_NTS,
     "v='{d ''2011-04-22''}'"},
    {"empty text by length 0", SQL_C_CHAR, SQL_VARCHAR, text("ignored"), 0, "v=''"},
    {"text by explicit length", SQL_C_CHAR, SQL_VARCHAR, text("abc"), 2, "v='ab'"},
    {"hexadecimal text for binary", SQL_C_CHAR, SQL_VARBINARY, text("666F6f0001"), SQL_NTS, "v=X'666f6f0001'"},
    {"empty text for binary", SQL_C_CHAR, SQL_LONGVARBINARY, text(""), SQL_NTS, "v=X''"},
    {"odd hexadecimal text", SQL_C_CHAR, SQL_BINARY, text("666"), SQL_NTS, "22018"},
    {"text that is no hexadecimal", SQL_C_CHAR, SQL_VARBINARY, text("\\x666f"), SQL_NTS, "22018"},
    {"wide hexadecimal text", SQL_C_WCHAR, SQL_VARBINARY, {'0', 0, 'a', 0, 0, 0}, SQL_NTS, "v=X'0a'"},
    {"binary with NUL bytes", SQL_C_BINARY, SQL_VARBINARY, {0x00, 0xab, 0xff}, 3, "v=X'00abff'"},
    {"binary into text", SQL_C_BINARY, SQL_VARCHAR, {'f', 'o', '\''}, 3, "v='fo'''"},
    {"binary with a NUL into text", SQL_C_BINARY, SQL_CHAR, {0x41, 0x00, 0x42}, 3, "22021"},
    {"binary aimed at a number", SQL_C_BINARY, SQL_INTEGER, {'4', '2'}, 2, "v='42'"},
    {"binary aimed at a uuid", SQL_C_BINARY, SQL_GUID, raw(kGuid), 16, "07006"},
    {"long", SQL_C_LONG, SQL_INTEGER, raw(SQLINTEGER{-7}), 0, "v=(-7)"},
    {"long as text", SQL_C_LONG, SQL_VARCHAR, raw(SQLINTEGER{-7}), 0, "v='-7'"},
    {"long for a bit", SQL_C_LONG, SQL_BIT, raw(SQLINTEGER{1}), 0, "v=1"},
    {"unsigned long", SQL_C_ULONG, SQL_BIGINT, raw(SQLUINTEGER{3000000000u}), 0, "v=3000000000"},
    {"unsigned big", SQL_C_UBIGINT, SQL_BIGINT, raw(SQLUBIGINT{9223372036854775808ull}), 0, "v=9223372036854775808"},
    {"long for days", SQL_C_SLONG, SQL_INTERVAL_DAY, raw(SQLINTEGER{-5}), 0, "v='-5 days'"},
    {"long for days to seconds", SQL_C_SLONG, SQL_INTERVAL_DAY_TO_SECOND, raw(SQLINTEGER{5}), 0, "07006"},
    {"long for a date", SQL_C_SLONG, SQL_TYPE_DATE, raw(SQLINTEGER{5}), 0, "07006"},
    {"long for binary", SQL_C_SLONG, SQL_VARBINARY, raw(SQLINTEGER{5}), 0, "07006"},
    {"double", SQL_C_DOUBLE, SQL_DOUBLE, raw(1.5), 0, "v=1.5"},
    {"double as its shortest digits", SQL_C_DOUBLE, SQL_DOUBLE, raw(0.1), 0, "v=0.1"},
    {"not a number", SQL_C_DOUBLE, SQL_DOUBLE, raw(std::nan("")), 0, "v='NaN'"},
    {"double for seconds", SQL_C_DOUBLE, SQL_INTERVAL_SECOND, raw(1.5), 0, "07006"},
    {"float", SQL_C_FLOAT, SQL_REAL, raw(0.1f), 0, "v=0.1"},
    {"numeric structure", SQL_C_NUMERIC, SQL_DECIMAL, raw(numeric(12345, 2, 0)), 0, "v=(-123.45)"},
    {"bit for a date", SQL_C_BIT, SQL_TYPE_DATE, {1}, 0, "07006"},
    {"date for a date", SQL_C_TYPE_DATE, SQL_TYPE_DATE, raw(SQL_DATE_STRUCT{2024, 3, 5}), 0, "v={d '2024-03-05' }"},
    {"date for text", SQL_C_TYPE_DATE, SQL_VARCHAR, raw(SQL_DATE_STRUCT{2024, 3, 5}), 0, "v='2024-03-05'"},
    {"date for a timestamp", SQL_C_TYPE_DATE, SQL_TYPE_TIMESTAMP, raw(SQL_DATE_STRUCT{2024, 3, 5}), 0,
     "v={ts '2024-03-05 00:00:00.000000000' }"},
    {"date for an integer", SQL_C_TYPE_DATE, SQL_INTEGER, raw(SQL_DATE_STRUCT{2024, 3, 5}), 0, "07006"},
    {"date for a time", SQL_C_TYPE_DATE, SQL_TYPE_TIME, raw(SQL_DATE_STRUCT{2024, 3, 5}), 0, "07006"},
    {"time for a date", SQL_C_TYPE_TIME, SQL_TYPE_DATE, raw(SQL_TIME_STRUCT{9, 8, 7}), 0, "07006"},
    {"timestamp without fraction", SQL_C_TYPE_TIMESTAMP, SQL_TYPE_TIMESTAMP, raw(timestamp(2024, 0)), 0,
     "v={ts '2024-03-05 10:11:12.000000000' }"},
    {"timestamp with half a second, as text", SQL_C_TYPE_TIMESTAMP, SQL_VARCHAR, raw(timestamp(2024, 500000000)), 0,
     "v='2024-03-05 10:11:12.500000000'"},
    {"timestamp with a fraction of more than a second", SQL_C_TYPE_TIMESTAMP, SQL_TYPE_TIMESTAMP,
     raw(timestamp(2024, 1000000000)), 0, "22008"},
    {"early year", SQL_C_TYPE_TIMESTAMP, SQL_TYPE_DATE, raw(timestamp(999, 0)), 0, "v={d '0999-03-05' }"},
    {"timestamp for a double", SQL_C_TYPE_TIMESTAMP, SQL_DOUBLE, raw(timestamp(2024, 0)), 0, "07006"},
    {"time for a time", SQL_C_TYPE_TIME, SQL_TYPE_TIME, raw(SQL_TIME_STRUCT{9, 8, 7}), 0, "v={t '09:08:07' }"},
    {"seconds", SQL_C_INTERVAL_SECOND, SQL_INTERVAL_SECOND, raw(daySecond(SQL_IS_SECOND, false, 0, 0, 0, 4, 250000)), 0,
     "v='4.25 seconds'"},
    {"days to seconds, negative", SQL_C_INTERVAL_DAY_TO_SECOND, SQL_INTERVAL_DAY_TO_SECOND,
     raw(daySecond(SQL_IS_DAY_TO_SECOND, true, 3, 4, 0, 6, 500000)), 0, "v='-3 days -4 hours 0 minutes -6.5 seconds'"},
    {"hours beyond a day lead", SQL_C_INTERVAL_HOUR_TO_MINUTE, SQL_VARCHAR,
     raw(daySecond(SQL_IS_HOUR_TO_MINUTE, false, 0, 100, 5, 0, 0)), 0, "v='100 hours 5 minutes'"},
    {"years to months", SQL_C_INTERVAL_YEAR_TO_MONTH, SQL_INTERVAL_YEAR_TO_MONTH,
     raw(yearMonth(SQL_IS_YEAR_TO_MONTH, false, 2, 3)), 0, "v='2 years 3 months'"},
    {"a single field as a number", SQL_C_INTERVAL_MINUTE, SQL_INTEGER,
     raw(daySecond(SQL_IS_MINUTE, true, 0, 0, 90, 0, 0)), 0, "v=(-90)"},
    {"several fields as a number", SQL_C_INTERVAL_DAY_TO_HOUR, SQL_INTEGER,
     raw(daySecond(SQL_IS_DAY_TO_HOUR, false, 1, 2, 0, 0, 0)), 0, "07006"},
    {"days for years", SQL_C_INTERVAL_DAY, SQL_INTERVAL_YEAR, raw(daySecond(SQL_IS_DAY, false, 1, 0, 0, 0, 0)), 0,
     "07006"},
    {"25 hours after days", SQL_C_INTERVAL_DAY_TO_HOUR, SQL_INTERVAL_DAY_TO_HOUR,
     raw(daySecond(SQL_IS_DAY_TO_HOUR, false, 1, 25, 0, 0, 0)), 0, "22015"},
    {"13 months after years", SQL_C_INTERVAL_YEAR_TO_MONTH, SQL_INTERVAL_YEAR_TO_MONTH,
     raw(yearMonth(SQL_IS_YEAR_TO_MONTH, false, 1, 13)), 0, "22015"},
    {"a fraction beyond the precision", SQL_C_INTERVAL_SECOND, SQL_INTERVAL_SECOND,
     raw(daySecond(SQL_IS_SECOND, false, 0, 0, 0, 1, 1000000)), 0, "22015"},
    {"null", SQL_C_CHAR, SQL_VARCHAR, text("unused"), SQL_NULL_DATA, "v=NULL"},
    {"null of a pair that does not convert", SQL_C_TYPE_DATE, SQL_INTEGER, raw(SQL_DATE_STRUCT{2024, 3, 5}),
     SQL_NULL_DATA, "v=NULL"},
    {"guid", SQL_C_GUID, SQL_GUID, raw(kGuid), 0, "v='12345678-9abc-def0-0123-456789abcdef'"},
    {"guid as text", SQL_C_GUID, SQL_VARCHAR, raw(SQLGUID{1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}}), 0,
     "v='00000001-0002-0003-0405-060708090a0b'"},
    {"guid for an integer", SQL_C_GUID, SQL_INTEGER, raw(kGuid), 0, "07006"},
    {"wide text, length in octets",
     SQL_C_WCHAR,
     SQL_WVARCHAR,
     {'I', 0, 't', 0, '\'', 0, 's', 0, '!', 0, 0, 0},
     8,
     "v='It''s'"},
    {"wide text to its terminator", SQL_C_WCHAR, SQL_WVARCHAR, {0xe9, 0, '?', 0, 0, 0}, SQL_NTS, "v='\xc3\xa9?'"},
    {"a C type ODBC does not know", 1234, SQL_VARCHAR, {1, 2, 3, 4}, 4, "07006"},
};

// Joins the parameterized test with MemoryFixture, whose `statement` and `state()` the test body
// uses to bind, substitute and read back the SQLSTATE.
class ParameterLiterals : public ::testing::TestWithParam<LiteralCase>, protected MemoryFixture {};

// Each row binds parameter 1 with column size 20 and no decimal digits, then substitutes into
// "v=?"; either the whole literal appears or the call fails with a diagnostic, never both.
TEST_P(ParameterLiterals, BecomeOneLiteralOrARefusal) {
  const LiteralCase& c = GetParam();
  // Both the bytes and the length are copied into locals because the binding keeps pointers to
  // them and reads them only when substituteParameters runs.
  std::vector<unsigned char> value = c.bytes;
  SQLLEN length = c.length;
  ASSERT_TRUE(SQL_SUCCEEDED(statement->bindParameter(1, SQL_PARAM_INPUT, c.cType, c.sqlType, 20, 0, value.data(),
                                                     static_cast<SQLLEN>(value.size()), &length)));
  std::string sqlText = "v=?";
  // The row index 0 picks the first element of the bound arrays, and '\\' is the character plain
  // literals treat as an escape; other tests vary both.
  const SQLRETURN rc = statement->substituteParameters(sqlText, statement->apd(), statement->ipd(), 0, '\\');
  // The "v=" prefix is the only thing that separates a success row from a refusal row, so no
  // SQLSTATE in the table may begin with it.
  if (std::strncmp(c.expected, "v=", 2) == 0) {
    EXPECT_EQ(rc, SQL_SUCCESS) << state();
    EXPECT_EQ(sqlText, c.expected);
    return;
  }
  // Never an empty or made-up value with success: the record says which parameter and why.
  EXPECT_EQ(rc, SQL_ERROR);
  EXPECT_EQ(state(), c.expected);
  const DiagnosticRecord* record = statement->getDiagnosticHeader().getRecord(1);
  ASSERT_NE(record, nullptr);
  EXPECT_NE(record->getMessageText().find("Parameter 1"), std::string::npos) << record->getMessageText();
}

// Test names are built from each row's description by turning every character that is not a letter
// or digit into '_', e.g. "quote and backslash" becomes "quote_and_backslash"; googletest rejects
// names that collide, so descriptions must stay distinct after this mapping.
INSTANTIATE_TEST_SUITE_P(Types, ParameterLiterals, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<LiteralCase>& info) {
                           std::string name;
                           for (const char* p = info.param.name; *p != '\0'; ++p) {
                             // The cast to unsigned char keeps isalnum away from negative char
                             // values, which the C library does not accept.
                             name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                           }
                           return name;
                         });

// A double or float is written with the fewest digits that read back as the same value (what a
// server reading the text as a decimal should keep), laid out as %.17g lays it out: a whole number
// below 1e17 stays a whole number, the digits past the shortest are zeros, not the binary value's.
TEST(ParameterRendering, DoublesAndFloatsAreTheirShortestDigits) {
  // Each pair is a double and the exact text expected; 99999999999999984.0 stays a whole number
  // below 1e17 and prints "99999999999999980", while 1e17 itself switches to "1e+17", and 1e-5
  // keeps the two-digit exponent "1e-05".
  const struct {
    double value;
    const char* text;
  } doubles[] = {
      {0.1, "0.1"},
      {1.0 / 3, "0.3333333333333333"},
      {1700000000.123456, "1700000000.123456"},
      {1700000000.0, "1700000000"},
      {1e6, "1000000"},
      {1e16, "10000000000000000"},
      {99999999999999984.0, "99999999999999980"},
      {1e17, "1e+17"},
      {123456789012345680000.0, "1.2345678901234568e+20"},
      {1e300, "1e+300"},
      {-1e-300, "-1e-300"},
      {0.0001, "0.0001"},
      {-0.00012345, "-0.00012345"},
      {1e-5, "1e-05"},
      {5e-324, "5e-324"},
      {1.7976931348623157e308, "1.7976931348623157e+308"},
      {-0.0, "-0"},
      {2.5, "2.5"},
  };
  // renderParameterValue is called on a bare ParameterSource, without a statement, so only the C
  // type, the SQL type and the data pointer decide the text.
  for (const auto& c : doubles) {
    SCOPED_TRACE(c.text);
    ParameterSource source;
    source.cType = SQL_C_DOUBLE;
    source.sqlType = SQL_DOUBLE;
    source.data = &c.value;
    const RenderedParameter value = renderParameterValue(source);
    EXPECT_EQ(value.kind, ParameterKind::Number);
    EXPECT_EQ(value.text, c.text);
    // Reading the text back and comparing bytes with memcmp, not ==, proves an exact round trip
    // and keeps -0.0 apart from 0.0, which == would treat as equal.
    const double back = std::strtod(value.text.c_str(), nullptr);
    EXPECT_EQ(std::memcmp(&back, &c.value, sizeof back), 0);
  }
  // 16777217.0f cannot be held by a float and becomes 16777216, so that is the text expected;
  // 123456790528.0f prints its shortest digits "12345679" padded with zeros to "123456790000".
  const struct {
    float value;
    const char* text;
  } floats[] = {{0.1f, "0.1"},        {1e6f, "1000000"},      {16777217.0f, "16777216"},
                {3.4e38f, "3.4e+38"}, {-2.5e-7f, "-2.5e-07"}, {123456790528.0f, "123456790000"}};
  for (const auto& c : floats) {
    SCOPED_TRACE(c.text);
    ParameterSource source;
    source.cType = SQL_C_FLOAT;
    source.sqlType = SQL_REAL;
    source.data = &c.value;
    const RenderedParameter value = renderParameterValue(source);
    EXPECT_EQ(value.text, c.text);
    // A float's round trip is checked through strtof, so the shortest digits must parse back to
    // the same float, not merely to a nearby double.
    EXPECT_EQ(std::strtof(value.text.c_str(), nullptr), c.value);
  }
}

// A time for a timestamp takes the day it is sent on, as ODBC's conversion rules say.
TEST(ParameterRendering, ATimeForATimestampTakesToday) {
  // A time bound as a timestamp; only the date part must come from the clock.
  const SQL_TIME_STRUCT time{9, 8, 7};
  ParameterSource source;
  source.cType = SQL_C_TYPE_TIME;
  source.sqlType = SQL_TYPE_TIMESTAMP;
  source.data = &time;
  // Formats the local date as YYYY-MM-DD; sixteen bytes hold those ten characters and the NUL.
  auto today = [] {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    char buffer[16];
    std::strftime(buffer, sizeof buffer, "%Y-%m-%d", &tm);
    return std::string(buffer);
  };
  // The date is sampled before and after rendering so a run that crosses midnight still matches
  // one of the two.
  const std::string before = today();
  const RenderedParameter value = renderParameterValue(source);
  const std::string after = today();
  EXPECT_EQ(value.kind, ParameterKind::Timestamp);
  EXPECT_TRUE(value.text == before + " 09:08:07.000000000" || value.text == after + " 09:08:07.000000000")
      << value.text;
}

// Only a value or a NULL has a literal. A writer that met a refused value, or one still to come at
// execution, answers so and writes nothing: the statement must never go out with NULL in its place.
SQLRETURN postgresStandard(const RenderedParameter& value, std::string& out, DiagnosticHeader& diagnostics) {
  // Fixes the second argument to true so appendPostgresLiteral fits the same Writer signature as
  // appendOdbcLiteral.
  return appendPostgresLiteral(value, true, out, diagnostics);
}
// The same writer with the flag false, listed in the table as the backslash-escape form.
SQLRETURN postgresEscapes(const RenderedParameter& value, std::string& out, DiagnosticHeader& diagnostics) {
  return appendPostgresLiteral(value, false, out, diagnostics);
}

// Every writer in the table is driven with the same refused value and the same value still to
// come, so each must keep the same contract: no text on refusal or need-data, and "NULL" only for
// a plain absent value.
TEST(ParameterRendering, EveryLiteralWriterRefusesWhatHasNoLiteral) {
  using Writer = SQLRETURN (*)(const RenderedParameter&, std::string&, DiagnosticHeader&);
  const std::pair<const char*, Writer> writers[] = {
      {"odbc", appendOdbcLiteral}, {"postgres", postgresStandard}, {"postgres, backslash escapes", postgresEscapes}};
  // A refused value carries its SQLSTATE and message; the writer is expected to copy both
  // unchanged into one diagnostic record.
  RenderedParameter refused;
  refused.outcome = RenderedParameter::Outcome::Refused;
  refused.sqlState = "22021";
  refused.message = "Parameter 2: the text holds a NUL character";
  RenderedParameter toCome;
  toCome.outcome = RenderedParameter::Outcome::NeedsData;
  for (const auto& [name, write] : writers) {
    SCOPED_TRACE(name);
    DiagnosticHeader diagnostics(nullptr);
    std::string out = "v=";
    EXPECT_EQ(write(refused, out, diagnostics), SQL_ERROR);
    // The output keeps only what it held before, so a caller never sends a statement with a gap
    // where the value should stand.
    EXPECT_EQ(out, "v=");
    ASSERT_EQ(diagnostics.getRecordCount(), 1u);
    EXPECT_EQ(diagnostics.getRecord(1)->getSqlstate(), "22021");
    EXPECT_EQ(diagnostics.getRecord(1)->getMessageText(), refused.message);

    // A fresh header shows that asking for data at execution adds no diagnostic record, unlike a
    // refusal.
    DiagnosticHeader quiet(nullptr);
    EXPECT_EQ(write(toCome, out, quiet), SQL_NEED_DATA);
    EXPECT_EQ(out, "v=");
    EXPECT_TRUE(quiet.isEmpty());

    // A default RenderedParameter is the NULL case and the only outcome here that appends text.
    EXPECT_EQ(write(RenderedParameter{}, out, quiet), SQL_SUCCESS);
    EXPECT_EQ(out, "v=NULL");
  }
}

// Fixture for tests that bind through the statement and then substitute or run whole statements.
class Substitution : public ::testing::Test, protected MemoryFixture {};

// The marker in the first value ("a?b") and the one inside the quoted literal '?' must not take a
// value; only the two bare markers do.
TEST_F(Substitution, MarkersAreFoundBeforeValuesGoIn) {
  char first[] = "a?b";
  SQLINTEGER second = 7;
  SQLLEN nts = SQL_NTS;
  ASSERT_EQ(statement->bindParameter(1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 10, 0, first, 0, &nts), SQL_SUCCESS);
  ASSERT_EQ(statement->bindParameter(2, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 0, 0, &second, 0, nullptr),
            SQL_SUCCESS);
  std::string sqlText = "select ?, '?', ? from t";
  EXPECT_EQ(SQL_SUCCESS, statement->substituteParameters(sqlText, statement->apd(), statement->ipd(), 0, '\\'));
  EXPECT_EQ(sqlText, "select 'a?b', '?', 7 from t");

  // A bare "?" as a value cannot take the next parameter's place either.
  char mark[] = "?";
  // Rebinding parameter 1 replaces its earlier binding while parameter 2 still holds 7; text "?"
  // aimed at an integer is not a number, so it is quoted and cannot be read as a second marker.
  ASSERT_EQ(statement->bindParameter(1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_INTEGER, 10, 0, mark, 0, &nts), SQL_SUCCESS);
  sqlText = "select ? + ?";
  EXPECT_EQ(SQL_SUCCESS, statement->substituteParameters(sqlText, statement->apd(), statement->ipd(), 0, '\\'));
  EXPECT_EQ(sqlText, "select '?' + 7");
}

// A hostile value stays one value whatever kind of region stands around the markers: only markers
// outside every literal, identifier and comment take a value, and a value never joins what stands
// next to it.
TEST_F(Substitution, HostileValuesStayValuesBesideEveryKindOfRegion) {
  // The value holds a quote, a statement separator and a comment start; its literal doubles the
  // quote, as `value` below shows.
  char hostile[] = "'; DELETE FROM t; --";
  SQLINTEGER negative = -5;
  SQLLEN nts = SQL_NTS;
  ASSERT_EQ(statement->bindParameter(1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 30, 0, hostile, 0, &nts),
            SQL_SUCCESS);
  ASSERT_EQ(statement->bindParameter(2, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 0, 0, &negative, 0, nullptr),
            SQL_SUCCESS);
  const std::string value = "'''; DELETE FROM t; --'";
  struct Case {
    const char* text;
    char escape;  // '\\' where plain literals read backslash escapes
    std::string expected;
  };
  // With escape '\0' a backslash inside a plain literal is an ordinary character, and with '\\'
  // the sequence \' stays inside the literal, so the '?' after it is never a marker; E'...' is
  // read with backslash escapes either way.
  const Case cases[] = {
      {"SELECT E'it\\'s ?', ?, 0-?", '\0', "SELECT E'it\\'s ?', " + value + ", 0-(-5)"},
      {"SELECT 'it\\'s ?', ?, ?", '\\', "SELECT 'it\\'s ?', " + value + ", (-5)"},
      {"SELECT 'it''s ?', ?, ?", '\0', "SELECT 'it''s ?', " + value + ", (-5)"},
      {"SELECT \"?\", `?`, ?, ?", '\0', "SELECT \"?\", `?`, " + value + ", (-5)"},
      {"SELECT $$ ? $$, $q$ ?' $q$, ?, ?", '\0', "SELECT $$ ? $$, $q$ ?' $q$, " + value + ", (-5)"},
      {"SELECT ? -- ?\n, /* ? /* ? */ ? */ ?", '\0', "SELECT " + value + " -- ?\n, /* ? /* ? */ ? */ (-5)"},
      // Beside a name, a quote or another value a blank keeps the value apart.
      {"SELECT E?, N?", '\0', "SELECT E " + value + ", N (-5)"},
      {"SELECT ??", '\0', "SELECT " + value + " (-5)"},
      {"SELECT ?'x'", '\0', "SELECT " + value + " 'x'"},
  };
  for (const auto& c : cases) {
    std::string sqlText = c.text;
    // EXPECT_FALSE works here because SQL_SUCCESS is zero; any other return counts as a failure.
    EXPECT_FALSE(statement->substituteParameters(sqlText, statement->apd(), statement->ipd(), 0, c.escape));
    EXPECT_EQ(sqlText, c.expected) << c.text;
  }
}

// The indicator is read when the statement runs, not when it is bound, so the same binding gives
// NULL first and 5 after it is reset; `finalized` records the text of each run in order.
TEST_F(Substitution, TheIndicatorCountsWhenTheStatementRuns) {
  SQLINTEGER value = 5;
  SQLLEN indicator = 0;
  ASSERT_EQ(statement->bindParameter(1, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 0, 0, &value, 0, &indicator),
            SQL_SUCCESS);
  indicator = SQL_NULL_DATA;  // set after binding, as applications do
  ASSERT_EQ(statement->run("update t set a = ?"), SQL_SUCCESS);
  indicator = 0;
  ASSERT_EQ(statement->run("update t set a = ?"), SQL_SUCCESS);
  ASSERT_EQ(statement->finalized.size(), 2u);
  EXPECT_EQ(statement->finalized[0], "update t set a = NULL");
  EXPECT_EQ(statement->finalized[1], "update t set a = 5");
}

// Row-wise binding with a bind type of sizeof(Row) places row r at the bound address plus r times
// sizeof(Row), and the bind offset adds one more row, so row 0 reads rows[1] and row 1 reads
// rows[2].
TEST_F(Substitution, RowWiseArraysWithABindOffset) {
  struct Row {
    SQLINTEGER number;
    SQLLEN numberLength;
    char name[8];
    SQLLEN nameLength;
  };
  Row rows[3] = {{1, 0, "one", SQL_NTS}, {2, 0, "two", SQL_NULL_DATA}, {3, 0, "three", 2}};
  // The offset is read through the pointer at substitution time, so changing it later moves every
  // bound address.
  SQLLEN offset = sizeof(Row);  // the application moved its array by one row
  ASSERT_EQ(statement->setStmtAttr(SQL_ATTR_PARAM_BIND_TYPE, reinterpret_cast<SQLPOINTER>(sizeof(Row)), 0),
            SQL_SUCCESS);
  ASSERT_EQ(statement->setStmtAttr(SQL_ATTR_PARAM_BIND_OFFSET_PTR, &offset, 0), SQL_SUCCESS);
  ASSERT_EQ(statement->bindParameter(1, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 0, 0, &rows[0].number, 0,
                                     &rows[0].numberLength),
            SQL_SUCCESS);
  ASSERT_EQ(
      statement->bindParameter(2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 8, 0, rows[0].name, 8, &rows[0].nameLength),
      SQL_SUCCESS);
  // rows[1] has a name length of SQL_NULL_DATA, giving NULL; rows[2] has length 2, so "three" is
  // cut to 'th'.
  const char* expected[] = {"(2, NULL)", "(3, 'th')"};
  for (SQLLEN r = 0; r < 2; ++r) {
    std::string sqlText = "(?, ?)";
    EXPECT_EQ(SQL_SUCCESS, statement->substituteParameters(sqlText, statement->apd(), statement->ipd(), r, '\\'));
    EXPECT_EQ(sqlText, expected[r]);
  }
}

// Column-wise arrays of structures step by the structure's size, whatever the buffer length says.
TEST_F(Substitution, ColumnWiseArraysOfStructures) {
  // Each array is bound with a buffer length of 1, yet row 1 must still come from the second
  // element, which shows the stride is the structure's size.
  const SQLGUID guids[2] = {{1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}}, {0xffffffff, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0x2a}}};
  SQL_NUMERIC_STRUCT numbers[2] = {};
  numbers[0].sign = 1;
  numbers[0].val[0] = 7;
  numbers[1].sign = 0;
  // numbers[1] holds 25 with scale 1 and sign 0, so it renders as (-2.5); numbers[0] holds 7 with
  // sign 1 and scale 0.
  numbers[1].scale = 1;
  numbers[1].val[0] = 25;
  SQL_INTERVAL_STRUCT seconds[2] = {};
  seconds[0].intval.day_second.second = 1;
  seconds[1].intval.day_second.second = 2;
  ASSERT_TRUE(SQL_SUCCEEDED(statement->bindParameter(1, SQL_PARAM_INPUT, SQL_C_GUID, SQL_GUID, 0, 0,
                                                     const_cast<SQLGUID*>(guids), 1, nullptr)));
  ASSERT_TRUE(SQL_SUCCEEDED(
      statement->bindParameter(2, SQL_PARAM_INPUT, SQL_C_NUMERIC, SQL_NUMERIC, 10, 1, numbers, 1, nullptr)));
  ASSERT_TRUE(SQL_SUCCEEDED(statement->bindParameter(3, SQL_PARAM_INPUT, SQL_C_INTERVAL_SECOND, SQL_INTERVAL_SECOND, 0,
                                                     0, seconds, 1, nullptr)));
  const char* expected[] = {"('00000001-0002-0003-0405-060708090a0b', 7, '1 seconds')",
                            "('ffffffff-0000-0000-0000-00000000002a', (-2.5), '2 seconds')"};
  for (SQLLEN r = 0; r < 2; ++r) {
    std::string sqlText = "(?, ?, ?)";
    EXPECT_EQ(SQL_SUCCESS, statement->substituteParameters(sqlText, statement->apd(), statement->ipd(), r, '\\'));
    EXPECT_EQ(sqlText, expected[r]);
  }
}

// A NUL inside a text value's length would end the statement text there; the value is refused,
// whichever road it came by. A NUL-terminated value simply ends at its NUL, as ODBC defines.
TEST_F(Substitution, TextValuesHoldingANulAreRefused) {
  // A NUL within an explicit length is refused with 22021 even when it is the last byte, as "ab"
  // followed by NUL with length 3 shows; with SQL_NTS the value simply ends at its first NUL.
  struct Case {
    const char* name;
    SQLSMALLINT cType;
    std::vector<unsigned char> bytes;
    SQLLEN length;
    const char* expected;  // nullptr: refused
  } cases[] = {
      {"narrow, length past the NUL", SQL_C_CHAR, {'a', 'b', 0, 'c', 'd'}, 5, nullptr},
      {"narrow, NUL last", SQL_C_CHAR, {'a', 'b', 0}, 3, nullptr},
      {"wide, length past the NUL", SQL_C_WCHAR, {'a', 0, 0, 0, 'c', 0}, 6, nullptr},
      {"narrow, terminated", SQL_C_CHAR, {'a', 'b', 0, 'c', 'd', 0}, SQL_NTS, "v='ab'"},
      {"wide, terminated", SQL_C_WCHAR, {'a', 0, 0, 0, 'c', 0, 0, 0}, SQL_NTS, "v='a'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<unsigned char> value = c.bytes;
    SQLLEN length = c.length;
    ASSERT_EQ(statement->bindParameter(1, SQL_PARAM_INPUT, c.cType, SQL_VARCHAR, 20, 0, value.data(),
                                       static_cast<SQLLEN>(value.size()), &length),
              SQL_SUCCESS);
    // Clearing diagnostics first makes record 1 belong to this case rather than to an earlier
    // refusal.
    statement->getDiagnosticHeader().clear();
    std::string sqlText = "v=?";
    const SQLRETURN rc = statement->substituteParameters(sqlText, statement->apd(), statement->ipd(), 0, '\\');
    if (c.expected != nullptr) {
      EXPECT_EQ(rc, SQL_SUCCESS);
      EXPECT_EQ(sqlText, c.expected);
      continue;
    }
    EXPECT_EQ(rc, SQL_ERROR);
    EXPECT_EQ(state(), "22021");
    const DiagnosticRecord* record = statement->getDiagnosticHeader().getRecord(1);
    ASSERT_NE(record, nullptr);
    EXPECT_NE(record->getMessageText().find("Parameter 1"), std::string::npos) << record->getMessageText();
  }
}

// Parameter 1 is bound with SQL_DATA_AT_EXEC, so substitution stops with SQL_NEED_DATA and leaves
// the text as it was.
TEST_F(Substitution, DataAtExecutionArrivesInPieces) {
  char token[] = "token";
  SQLLEN indicator = SQL_DATA_AT_EXEC;
  SQLINTEGER other = 9;
  ASSERT_EQ(statement->bindParameter(1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 20, 0, token, 0, &indicator),
            SQL_SUCCESS);
  ASSERT_EQ(statement->bindParameter(2, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 0, 0, &other, 0, nullptr),
            SQL_SUCCESS);
  std::string pending = "values (?, ?)";
  EXPECT_EQ(SQL_NEED_DATA, statement->substituteParameters(pending, statement->apd(), statement->ipd(), 0, '\\'));
  EXPECT_EQ(pending, "values (?, ?)");

  // putData before paramData has asked for a parameter is out of sequence and fails with HY010.
  EXPECT_EQ(statement->putData(const_cast<char*>("abc"), 3), SQL_ERROR);  // nobody asked for data yet
  EXPECT_EQ(state(), "HY010");

  ASSERT_EQ(statement->run("insert into t values (?, ?)"), SQL_NEED_DATA);
  SQLPOINTER asked = nullptr;
  // paramData answers with the pointer bound for the parameter it needs, here `token`, so the
  // application can tell which value to send.
  ASSERT_EQ(statement->paramData(&asked), SQL_NEED_DATA);
  EXPECT_EQ(asked, token);
  // Pieces are appended in order: "abc" then "d'fg" give "abcd'fg", whose quote is doubled in the
  // final text.
  ASSERT_EQ(statement->putData(const_cast<char*>("abc"), 3), SQL_SUCCESS);
  ASSERT_EQ(statement->putData(const_cast<char*>("d'fg"), 4), SQL_SUCCESS);
  // A null pointer stores nothing, SQL_NULL_DATA after data has arrived changes nothing, and any
  // other negative length fails with HY090.
  ASSERT_EQ(statement->putData(nullptr, 5), SQL_SUCCESS);                             // stores nothing
  ASSERT_EQ(statement->putData(const_cast<char*>("x"), SQL_NULL_DATA), SQL_SUCCESS);  // changes nothing now
  EXPECT_EQ(statement->putData(const_cast<char*>("x"), -7), SQL_ERROR);
  EXPECT_EQ(state(), "HY090");
  // The second paramData finds no parameter still waiting, runs the statement and records its text
  // in `finalized`.
  ASSERT_EQ(statement->paramData(&asked), SQL_SUCCESS);
  ASSERT_EQ(statement->finalized.size(), 1u);
  EXPECT_EQ(statement->finalized[0], "insert into t values ('abcd''fg', 9)");

  // A NULL first piece makes the parameter NULL.
  ASSERT_EQ(statement->run("insert into t values (?, ?)"), SQL_NEED_DATA);
  // When the first piece is SQL_NULL_DATA the parameter becomes NULL, while parameter 2 keeps its
  // bound value 9.
  ASSERT_EQ(statement->paramData(&asked), SQL_NEED_DATA);
  ASSERT_EQ(statement->putData(const_cast<char*>("ignored"), SQL_NULL_DATA), SQL_SUCCESS);
  ASSERT_EQ(statement->paramData(&asked), SQL_SUCCESS);
  EXPECT_EQ(statement->finalized.back(), "insert into t values (NULL, 9)");
}

}  // namespace
}  // namespace tarnwell::test
