// A value sent beside the text must be typed as the server types its literal, and its marker must
// read as a parameter wherever the marker stood.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/descriptors/ParameterRendering.h"
#include "framework/diagnostics/DiagnosticHeader.h"
#include "postgres/PostgresParameterValue.h"

namespace tarnwell {
namespace {

TEST(PostgresParameterValue, NumbersTakeTheTypeOfTheirLiteral) {
  constexpr unsigned kInt4 = 23, kInt8 = 20, kNumeric = 1700;
  const struct {
    const char* number;
    unsigned type;
  } cases[] = {
      {"0", kInt4},
      {"2147483647", kInt4},
      {"-2147483648", kInt4},  // the server folds the sign into the constant
      {"2147483648", kInt8},
      {"-2147483649", kInt8},
      {"9223372036854775807", kInt8},
      {"-9223372036854775808", kInt8},
      {"9223372036854775808", kNumeric},
      {"123456789012345678901234567890", kNumeric},
      {"007", kInt4},
      {"1.5", kNumeric},
      {"-.5", kNumeric},
      {"5.", kNumeric},
      {"1e300", kNumeric},
      {"-1.5E-7", kNumeric},
      {"", 0},
      {"-", 0},
      {".", 0},
      {"1e", 0},
      {"nan", 0},
      {"1 ", 0},
      {"+1", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(numberLiteralType(c.number), c.type) << c.number;
}

// A number takes the type of the SQL type it was bound as, written the same way whatever its value
// looks like, so that 1, 1.25 and 1.0 for one SQL_DOUBLE parameter keep one parsed statement; its
// literal has that same type, so that both roads answer alike (a value too large for its type
// fails on both). A double or real that a column is given whole is numeric, so that the column's
// own type takes all its digits; every other number stays as it is there too.
TEST(PostgresParameterValue, NumbersTakeTheTypeTheyWereBoundAs) {
  constexpr unsigned kInt2 = 21, kInt4 = 23, kInt8 = 20, kFloat4 = 700, kFloat8 = 701, kNumeric = 1700;
  constexpr MarkerPlace kAssigned = MarkerPlace::Assigned;
  constexpr MarkerPlace kConstant = MarkerPlace::Constant;
  const struct {
    SQLSMALLINT sqlType;
    const char* number;
    unsigned type;
    const char* literal;
    MarkerPlace place = MarkerPlace::Expression;
  } cases[] = {
      {SQL_DOUBLE, "1", kFloat8, "CAST('1' AS float8)"},
      {SQL_DOUBLE, "1.25", kFloat8, "CAST('1.25' AS float8)"},
      {SQL_DOUBLE, "-1.0000000000000001e+300", kFloat8, "CAST('-1.0000000000000001e+300' AS float8)"},
      {SQL_FLOAT, "0.10000000000000001", kFloat8, "CAST('0.10000000000000001' AS float8)"},
      {SQL_REAL, "0.1", kFloat4, "CAST('0.1' AS float4)"},
      {SQL_INTEGER, "7", kInt4, "7"},
      {SQL_INTEGER, "-2147483648", kInt4, "(-2147483648)"},
      // Too large for its type: the server refuses it on either road.
      {SQL_INTEGER, "5000000000", kInt4, "CAST('5000000000' AS int4)"},
      // A fraction cannot be an integer's input: the literal's numeric, which the server rounds.
      {SQL_INTEGER, "1.5", kNumeric, "1.5"},
      {SQL_INTEGER, "-1e3", kNumeric, "(-1e3)"},
      {SQL_SMALLINT, "-7", kInt2, "CAST('-7' AS int2)"},
      {SQL_TINYINT, "127", kInt2, "CAST('127' AS int2)"},
      {SQL_BIGINT, "103", kInt8, "CAST('103' AS int8)"},
      {SQL_BIGINT, "-9223372036854775808", kInt8, "CAST('-9223372036854775808' AS int8)"},
      {SQL_BIGINT, "9223372036854775808", kInt8, "CAST('9223372036854775808' AS int8)"},
      {SQL_NUMERIC, "5", kNumeric, "CAST('5' AS numeric)"},
      {SQL_DECIMAL, "-123.45", kNumeric, "CAST('-123.45' AS numeric)"},
      {SQL_NUMERIC, "123456789012345678901234567890", kNumeric, "CAST('123456789012345678901234567890' AS numeric)"},
      // Another SQL type keeps the bare literal's type.
      {SQL_VARCHAR, "5000000000", kInt8, "5000000000"},
      // Assigned to a column.
      {SQL_DOUBLE, "1700000000.123456", kNumeric, "CAST('1700000000.123456' AS numeric)", kAssigned},
      // One with an exponent goes quoted and untyped, for the column's own input: a text column
      // gets it as it is, a numeric column every digit; a whole one an int8 holds stays numeric.
      {SQL_FLOAT, "-1e-300", 0, "'-1e-300'", kAssigned},
      {SQL_DOUBLE, "1e+20", 0, "'1e+20'", kAssigned},
      {SQL_DOUBLE, "1e+18", kNumeric, "CAST('1e+18' AS numeric)", kAssigned},
      {SQL_REAL, "0.33333334", kNumeric, "CAST('0.33333334' AS numeric)", kAssigned},
      // A negative zero too: a numeric has no sign for it, the float column's own input keeps it.
      // Elsewhere the cast to its float type keeps it already; a plain zero and a negative number
      // are numbers like any other.
      {SQL_DOUBLE, "-0", 0, "'-0'", kAssigned},
      {SQL_FLOAT, "-0", 0, "'-0'", kAssigned},
      {SQL_REAL, "-0", 0, "'-0'", kAssigned},
      {SQL_DOUBLE, "-0.0", 0, "'-0.0'", kAssigned},
      {SQL_DOUBLE, "-0e+00", 0, "'-0e+00'", kAssigned},
      {SQL_DOUBLE, "-0", kFloat8, "CAST('-0' AS float8)"},
      {SQL_REAL, "-0", kFloat4, "CAST('-0' AS float4)"},
      {SQL_DOUBLE, "0", kNumeric, "CAST('0' AS numeric)", kAssigned},
      {SQL_DOUBLE, "-0.5", kNumeric, "CAST('-0.5' AS numeric)", kAssigned},
      {SQL_DOUBLE, "-10", kNumeric, "CAST('-10' AS numeric)", kAssigned},
      {SQL_NUMERIC, "-0", kNumeric, "CAST('-0' AS numeric)", kAssigned},
      {SQL_INTEGER, "-0", kInt4, "(-0)", kAssigned},
      {SQL_INTEGER, "7", kInt4, "7", kAssigned},
      {SQL_BIGINT, "103", kInt8, "CAST('103' AS int8)", kAssigned},
      {SQL_DECIMAL, "-123.45", kNumeric, "CAST('-123.45' AS numeric)", kAssigned},
      {SQL_VARCHAR, "1.5", kNumeric, "1.5", kAssigned},
      // Where only a plain constant may stand: the bare number with its sign, whatever its type.
      {SQL_BIGINT, "3000000000", kInt8, "3000000000", kConstant},
      {SQL_SMALLINT, "300", kInt4, "300", kConstant},
      {SQL_DOUBLE, "-2.5", kNumeric, " -2.5", kConstant},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.sqlType) + " " + c.number);
    RenderedParameter value;
    value.outcome = RenderedParameter::Outcome::Value;
    value.kind = ParameterKind::Number;
    value.sqlType = c.sqlType;
    value.place = c.place;
    value.text = c.number;
    PostgresParameterValue sent;
    ASSERT_TRUE(toPostgresParameter(value, sent));
    EXPECT_EQ(sent.type, c.type);
    EXPECT_EQ(sent.form.literalType, c.type);
    EXPECT_EQ(sent.text, c.number);
    std::string literal;
    DiagnosticHeader diagnostics(nullptr);
    ASSERT_EQ(appendPostgresLiteral(value, true, literal, diagnostics), SQL_SUCCESS);
    EXPECT_EQ(literal, c.literal);
    // The marker casts where the literal does, which names the column of SELECT ? alike.
    const std::string numbered = withNumberedMarkers("SELECT ?", {7}, {sent.form});
    EXPECT_EQ(numbered, sent.form.cast ? "SELECT CAST($1" + literal.substr(literal.rfind(" AS ")) : "SELECT $1");
  }
}

TEST(PostgresParameterValue, MarkersBecomeNumberedParameters) {
  const struct {
    const char* text;
    std::vector<std::size_t> markers;
    std::vector<MarkerForm> forms;
    const char* numbered;
  } cases[] = {
      {"SELECT ?", {7}, {{23, false}}, "SELECT $1"},
      {"select ?+?", {7, 9}, {{}, {}}, "select $1+$2"},
      // A marker that touches a word must not join it: a$1 is a name, $1x trailing junk.
      {"SELECT a?b", {8}, {{}}, "SELECT a $1 b"},
      {"SELECT ?, ?", {7, 10}, {{17, false}, {1186, false}}, "SELECT decode($1, 'hex'), CAST($2 AS interval)"},
      {"SELECT -?*?", {8, 10}, {{701, true}, {20, true}}, "SELECT -CAST($1 AS float8)*CAST($2 AS int8)"},
  };
  for (const auto& c : cases) EXPECT_EQ(withNumberedMarkers(c.text, c.markers, c.forms), c.numbered) << c.text;
}

}  // namespace
}  // namespace tarnwell
