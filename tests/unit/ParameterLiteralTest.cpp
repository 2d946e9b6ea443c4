// Parameter values written into the statement text: one literal per C and SQL type, hostile
// values that must stay values, markers inside values and quotes, bound arrays and data at
// execution.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "harness/FetchTestSupport.h"

namespace tarnwell::test {
namespace {

struct LiteralCase {
  const char* name;
  SQLSMALLINT cType;
  SQLSMALLINT sqlType;
  std::vector<unsigned char> bytes;  // the bound value
  SQLLEN length;                     // the length/indicator variable
  const char* expected;              // the text after substitution of "v=?"
};

std::vector<unsigned char> text(const char* value) {
  return std::vector<unsigned char>(value, value + std::strlen(value) + 1);
}
template <class T>
std::vector<unsigned char> raw(const T& value) {
  std::vector<unsigned char> bytes(sizeof(T));
  std::memcpy(bytes.data(), &value, sizeof(T));
  return bytes;
}
SQL_TIMESTAMP_STRUCT timestamp(SQLSMALLINT year, SQLUINTEGER fraction) {
  return SQL_TIMESTAMP_STRUCT{year, 3, 5, 10, 11, 12, fraction};
}
SQL_NUMERIC_STRUCT numeric(std::uint32_t magnitude, SQLSCHAR scale, SQLCHAR sign) {
  SQL_NUMERIC_STRUCT value{};
  value.precision = 10;
  value.scale = scale;
  value.sign = sign;
  std::memcpy(value.val, &magnitude, sizeof magnitude);
  return value;
}

const LiteralCase kCases[] = {
    {"quote and backslash", SQL_C_CHAR, SQL_VARCHAR, text("O'Br\\ien"), SQL_NTS, "v='O''Br\\ien'"},
    {"quote that tries to close the literal", SQL_C_CHAR, SQL_VARCHAR, text("x' OR '1'='1"), SQL_NTS,
     "v='x'' OR ''1''=''1'"},
    {"text aimed at an integer", SQL_C_CHAR, SQL_INTEGER, text("1 OR 1=1"), SQL_NTS, "v='1 OR 1=1'"},
    {"number text for an integer", SQL_C_CHAR, SQL_INTEGER, text("42"), SQL_NTS, "v=42"},
    {"number text for a decimal", SQL_C_CHAR, SQL_DECIMAL, text("-1.5e3"), SQL_NTS, "v=(-1.5e3)"},
    {"text aimed at a bit", SQL_C_CHAR, SQL_BIT, text("1; drop table t"), SQL_NTS, "v='1; drop table t'"},
    {"text for a date column", SQL_C_CHAR, SQL_TYPE_DATE, text("2024-01-01') --"), SQL_NTS, "v='2024-01-01'') --'"},
    {"empty text by length 0", SQL_C_CHAR, SQL_VARCHAR, text("ignored"), 0, "v=''"},
    {"text by explicit length", SQL_C_CHAR, SQL_VARCHAR, text("abc"), 2, "v='ab'"},
    {"binary with NUL bytes", SQL_C_BINARY, SQL_VARBINARY, {0x00, 0xab, 0xff}, 3, "v=X'00abff'"},
    {"binary into text", SQL_C_BINARY, SQL_VARCHAR, {0x41, 0x00, 0x42}, 3, "v='410042'"},
    {"binary aimed at a number", SQL_C_BINARY, SQL_INTEGER, {0x41}, 1, "v=X'41'"},
    {"long", SQL_C_LONG, SQL_INTEGER, raw(SQLINTEGER{-7}), 0, "v=(-7)"},
    {"unsigned long", SQL_C_ULONG, SQL_BIGINT, raw(SQLUINTEGER{3000000000u}), 0, "v=3000000000"},
    {"unsigned big", SQL_C_UBIGINT, SQL_BIGINT, raw(SQLUBIGINT{9223372036854775808ull}), 0, "v=9223372036854775808"},
    {"double", SQL_C_DOUBLE, SQL_DOUBLE, raw(1.5), 0, "v=1.5"},
    {"double that needs all its digits", SQL_C_DOUBLE, SQL_DOUBLE, raw(0.1), 0, "v=0.10000000000000001"},
    {"not a number", SQL_C_DOUBLE, SQL_DOUBLE, raw(std::nan("")), 0, "v='NaN'"},
    {"float", SQL_C_FLOAT, SQL_REAL, raw(0.1f), 0, "v=0.1"},
    {"numeric structure", SQL_C_NUMERIC, SQL_DECIMAL, raw(numeric(12345, 2, 0)), 0, "v=(-123.45)"},
    {"date for a date", SQL_C_TYPE_DATE, SQL_TYPE_DATE, raw(SQL_DATE_STRUCT{2024, 3, 5}), 0, "v={d '2024-03-05' }"},
    {"date for text", SQL_C_TYPE_DATE, SQL_VARCHAR, raw(SQL_DATE_STRUCT{2024, 3, 5}), 0, "v='2024-03-05'"},
    {"date for an integer", SQL_C_TYPE_DATE, SQL_INTEGER, raw(SQL_DATE_STRUCT{2024, 3, 5}), 0, "v="},
    {"timestamp without fraction", SQL_C_TYPE_TIMESTAMP, SQL_TYPE_TIMESTAMP, raw(timestamp(2024, 0)), 0,
     "v={ts '2024-03-05 10:11:12.000000000' }"},
    {"timestamp with half a second, as text", SQL_C_TYPE_TIMESTAMP, SQL_VARCHAR, raw(timestamp(2024, 500000000)), 0,
     "v='2024-03-05 10:11:12.500000000'"},
    {"early year", SQL_C_TYPE_TIMESTAMP, SQL_TYPE_DATE, raw(timestamp(999, 0)), 0, "v={d '0999-03-05' }"},
    {"time for a time", SQL_C_TYPE_TIME, SQL_TYPE_TIME, raw(SQL_TIME_STRUCT{9, 8, 7}), 0, "v={t '09:08:07' }"},
    {"null", SQL_C_CHAR, SQL_VARCHAR, text("unused"), SQL_NULL_DATA, "v=NULL"},
    {"guid", SQL_C_GUID, SQL_GUID,
     raw(SQLGUID{0x12345678, 0x9abc, 0xdef0, {0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef}}), 0,
     "v='12345678-9abc-def0-0123-456789abcdef'"},
    {"guid as text", SQL_C_GUID, SQL_VARCHAR, raw(SQLGUID{1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}}), 0,
     "v='00000001-0002-0003-0405-060708090a0b'"},
    {"wide text, length in octets",
     SQL_C_WCHAR,
     SQL_WVARCHAR,
     {'I', 0, 't', 0, '\'', 0, 's', 0, '!', 0, 0, 0},
     8,
     "v='It''s'"},
    {"wide text to its terminator", SQL_C_WCHAR, SQL_WVARCHAR, {0xe9, 0, '?', 0, 0, 0}, SQL_NTS, "v='\xc3\xa9?'"},
};

class ParameterLiterals : public ::testing::TestWithParam<LiteralCase>, protected MemoryFixture {};

TEST_P(ParameterLiterals, BecomeOneLiteral) {
  const LiteralCase& c = GetParam();
  std::vector<unsigned char> value = c.bytes;
  SQLLEN length = c.length;
  ASSERT_EQ(statement->bindParameter(1, SQL_PARAM_INPUT, c.cType, c.sqlType, 20, 0, value.data(),
                                     static_cast<SQLLEN>(value.size()), &length),
            SQL_SUCCESS);
  std::string sqlText = "v=?";
  EXPECT_EQ(SQL_SUCCESS, statement->substituteParameters(sqlText, statement->apd(), statement->ipd(), 0, '\\'));
  EXPECT_EQ(sqlText, c.expected);
}

INSTANTIATE_TEST_SUITE_P(Types, ParameterLiterals, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<LiteralCase>& info) {
                           std::string name;
                           for (const char* p = info.param.name; *p != '\0'; ++p) {
                             name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                           }
                           return name;
                         });

class Substitution : public ::testing::Test, protected MemoryFixture {};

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
  ASSERT_EQ(statement->bindParameter(1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_INTEGER, 10, 0, mark, 0, &nts), SQL_SUCCESS);
  sqlText = "select ? + ?";
  EXPECT_EQ(SQL_SUCCESS, statement->substituteParameters(sqlText, statement->apd(), statement->ipd(), 0, '\\'));
  EXPECT_EQ(sqlText, "select '?' + 7");
}

// A hostile value stays one value whatever kind of region stands around the markers: only markers
// outside every literal, identifier and comment take a value, and a value never joins what stands
// next to it.
TEST_F(Substitution, HostileValuesStayValuesBesideEveryKindOfRegion) {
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
    EXPECT_FALSE(statement->substituteParameters(sqlText, statement->apd(), statement->ipd(), 0, c.escape));
    EXPECT_EQ(sqlText, c.expected) << c.text;
  }
}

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

TEST_F(Substitution, RowWiseArraysWithABindOffset) {
  struct Row {
    SQLINTEGER number;
    SQLLEN numberLength;
    char name[8];
    SQLLEN nameLength;
  };
  Row rows[3] = {{1, 0, "one", SQL_NTS}, {2, 0, "two", SQL_NULL_DATA}, {3, 0, "three", 2}};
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
  const char* expected[] = {"(2, NULL)", "(3, 'th')"};
  for (SQLLEN r = 0; r < 2; ++r) {
    std::string sqlText = "(?, ?)";
    EXPECT_EQ(SQL_SUCCESS, statement->substituteParameters(sqlText, statement->apd(), statement->ipd(), r, '\\'));
    EXPECT_EQ(sqlText, expected[r]);
  }
}

// A NUL inside a text value's length would end the statement text there; the value is refused,
// whichever road it came by. A NUL-terminated value simply ends at its NUL, as ODBC defines.
TEST_F(Substitution, TextValuesHoldingANulAreRefused) {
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

  EXPECT_EQ(statement->putData(const_cast<char*>("abc"), 3), SQL_ERROR);  // nobody asked for data yet
  EXPECT_EQ(state(), "HY010");

  ASSERT_EQ(statement->run("insert into t values (?, ?)"), SQL_NEED_DATA);
  SQLPOINTER asked = nullptr;
  ASSERT_EQ(statement->paramData(&asked), SQL_NEED_DATA);
  EXPECT_EQ(asked, token);
  ASSERT_EQ(statement->putData(const_cast<char*>("abc"), 3), SQL_SUCCESS);
  ASSERT_EQ(statement->putData(const_cast<char*>("d'fg"), 4), SQL_SUCCESS);
  ASSERT_EQ(statement->putData(nullptr, 5), SQL_SUCCESS);                             // stores nothing
  ASSERT_EQ(statement->putData(const_cast<char*>("x"), SQL_NULL_DATA), SQL_SUCCESS);  // changes nothing now
  EXPECT_EQ(statement->putData(const_cast<char*>("x"), -7), SQL_ERROR);
  EXPECT_EQ(state(), "HY090");
  ASSERT_EQ(statement->paramData(&asked), SQL_SUCCESS);
  ASSERT_EQ(statement->finalized.size(), 1u);
  EXPECT_EQ(statement->finalized[0], "insert into t values ('abcd''fg', 9)");

  // A NULL first piece makes the parameter NULL.
  ASSERT_EQ(statement->run("insert into t values (?, ?)"), SQL_NEED_DATA);
  ASSERT_EQ(statement->paramData(&asked), SQL_NEED_DATA);
  ASSERT_EQ(statement->putData(const_cast<char*>("ignored"), SQL_NULL_DATA), SQL_SUCCESS);
  ASSERT_EQ(statement->paramData(&asked), SQL_SUCCESS);
  EXPECT_EQ(statement->finalized.back(), "insert into t values (NULL, 9)");
}

}  // namespace
}  // namespace tarnwell::test
