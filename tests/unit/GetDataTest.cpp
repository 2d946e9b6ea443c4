// SQLGetData on one fetched row: pieces of long values, NULL and empty values, refused
// conversions and the errors of column numbers and cursor position.
#include <gtest/gtest.h>

#include <cstring>

#include "harness/FetchTestSupport.h"

namespace tarnwell::test {
namespace {

class GetData : public ::testing::Test, protected MemoryFixture {
 protected:
  void SetUp() override {
    statement->columns = {{"text", SQL_VARCHAR},
                          {"nothing", SQL_VARCHAR},
                          {"empty", SQL_VARCHAR},
                          {"number", SQL_INTEGER},
                          {"day", SQL_TYPE_DATE}};
    statement->rows = {{"abcdefghijklmnopqrstuvwxy", std::nullopt, "", "42", "2024-03-05"},
                       {"second row", "x", "", "7", "2024-03-06"}};
    ASSERT_EQ(statement->run(), SQL_SUCCESS);
  }
};

TEST_F(GetData, LongTextComesInPiecesThenNoData) {
  ASSERT_EQ(statement->fetch(), SQL_SUCCESS);
  struct Piece {
    SQLRETURN rc;
    const char* text;
    SQLLEN length;
  };
  const Piece pieces[] = {{SQL_SUCCESS_WITH_INFO, "abcdefghi", 25},
                          {SQL_SUCCESS_WITH_INFO, "jklmnopqr", 16},
                          {SQL_SUCCESS, "stuvwxy", 7},
                          {SQL_NO_DATA, "", 0}};
  for (const Piece& piece : pieces) {
    SCOPED_TRACE(piece.text);
    char buffer[10] = {};
    SQLLEN length = -99;
    EXPECT_EQ(statement->getData(1, SQL_C_CHAR, buffer, sizeof buffer, &length), piece.rc);
    EXPECT_EQ(length, piece.length);
    if (piece.rc != SQL_NO_DATA) {
      EXPECT_STREQ(buffer, piece.text);
    }
    if (piece.rc == SQL_SUCCESS_WITH_INFO) {
      EXPECT_EQ(state(), "01004");
    }
  }
  // The next row starts each column from its first byte again.
  ASSERT_EQ(statement->fetch(), SQL_SUCCESS);
  char buffer[32] = {};
  EXPECT_EQ(statement->getData(1, SQL_C_CHAR, buffer, sizeof buffer, nullptr), SQL_SUCCESS);
  EXPECT_STREQ(buffer, "second row");
}

TEST_F(GetData, NullAndEmptyValues) {
  ASSERT_EQ(statement->fetch(), SQL_SUCCESS);
  char buffer[8] = "junk";
  SQLLEN indicator = 0;
  for (int call = 0; call < 2; ++call) {  // never reported as fully read
    EXPECT_EQ(statement->getData(2, SQL_C_CHAR, buffer, sizeof buffer, &indicator), SQL_SUCCESS);
    EXPECT_EQ(indicator, SQL_NULL_DATA);
  }
  EXPECT_EQ(statement->getData(2, SQL_C_CHAR, buffer, sizeof buffer, nullptr), SQL_ERROR);
  EXPECT_EQ(state(), "22002");
  // An empty value is read once, as a longer one is: a client reading until SQL_NO_DATA ends.
  EXPECT_EQ(statement->getData(3, SQL_C_CHAR, buffer, sizeof buffer, &indicator), SQL_SUCCESS);
  EXPECT_EQ(indicator, 0);
  EXPECT_STREQ(buffer, "");
  EXPECT_EQ(statement->getData(3, SQL_C_CHAR, buffer, sizeof buffer, &indicator), SQL_NO_DATA);
}

// A character buffer without room for its terminator takes nothing, not even an empty value, and
// says so; the value is still all there for a call with room.
TEST_F(GetData, BufferWithoutRoomForTheTerminatorIsTruncation) {
  struct Case {
    SQLUSMALLINT column;
    SQLSMALLINT cType;
    SQLLEN bufferLength;
    SQLLEN length;  // what the call reports as left
  };
  const Case cases[] = {
      {3, SQL_C_CHAR, 0, 0},  {3, SQL_C_WCHAR, 1, 0},  {3, SQL_C_WCHAR, 0, 0},
      {1, SQL_C_CHAR, 0, 25}, {1, SQL_C_WCHAR, 1, 50},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.column) + " as " + std::to_string(c.cType) + " into " +
                 std::to_string(c.bufferLength));
    ASSERT_EQ(statement->run(), SQL_SUCCESS);
    ASSERT_EQ(statement->fetch(), SQL_SUCCESS);
    alignas(2) unsigned char buffer[64];
    std::memset(buffer, 0xEE, sizeof buffer);
    SQLLEN length = -99;
    EXPECT_EQ(statement->getData(c.column, c.cType, buffer, c.bufferLength, &length), SQL_SUCCESS_WITH_INFO);
    EXPECT_EQ(state(), "01004");
    EXPECT_EQ(length, c.length);
    EXPECT_EQ(buffer[c.bufferLength], 0xEE) << "written beyond the buffer";
    // Asked again with room, the whole value comes, then the end.
    length = -99;
    EXPECT_EQ(statement->getData(c.column, c.cType, buffer, sizeof buffer, &length), SQL_SUCCESS);
    EXPECT_EQ(length, c.length);
    EXPECT_EQ(statement->getData(c.column, c.cType, buffer, sizeof buffer, &length), SQL_NO_DATA);
  }
}

// Values that fit their buffer go out whole, one byte short they are cut; NULL and empty values
// beside them. Each through the export, so that the next call also shows the records of the first
// are gone, and with the next call's answer on the same column.
TEST_F(GetData, WholeValuesAndTheBufferEdge) {
  struct Case {
    SQLUSMALLINT column;
    SQLLEN bufferLength;
    SQLRETURN rc;
    const char* state;
    SQLLEN length;
    const char* text;
    SQLRETURN next;  // the next call on the column, with room
  };
  const Case cases[] = {
      {1, 26, SQL_SUCCESS, "", 25, "abcdefghijklmnopqrstuvwxy", SQL_NO_DATA},
      {1, 25, SQL_SUCCESS_WITH_INFO, "01004", 25, "abcdefghijklmnopqrstuvwx", SQL_SUCCESS},
      {4, 3, SQL_SUCCESS, "", 2, "42", SQL_NO_DATA},
      {4, 2, SQL_SUCCESS_WITH_INFO, "01004", 2, "4", SQL_SUCCESS},
      {3, 1, SQL_SUCCESS, "", 0, "", SQL_NO_DATA},
      {2, 1, SQL_SUCCESS, "", SQL_NULL_DATA, "", SQL_SUCCESS},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.column) + " into " + std::to_string(c.bufferLength));
    ASSERT_EQ(statement->run(), SQL_SUCCESS);
    ASSERT_EQ(statement->fetch(), SQL_SUCCESS);
    char buffer[64];
    std::memset(buffer, 0x7F, sizeof buffer);
    SQLLEN length = -99;
    EXPECT_EQ(SQLGetData(handle(), c.column, SQL_C_CHAR, buffer, c.bufferLength, &length), c.rc);
    EXPECT_EQ(state(), c.state);
    EXPECT_EQ(length, c.length);
    EXPECT_STREQ(buffer, c.text);
    EXPECT_EQ(buffer[c.bufferLength], 0x7F) << "written beyond the buffer";
    EXPECT_EQ(SQLGetData(handle(), c.column, SQL_C_CHAR, buffer, sizeof buffer, &length), c.next);
    EXPECT_EQ(state(), "");
  }
}

// Without SQLSetPos SQLGetData reads the rowset's last row; with it, the row it chose, each from
// its first byte.
TEST_F(GetData, TextOfTheRowSetPosChose) {
  ASSERT_EQ(statement->freeStmt(SQL_CLOSE), SQL_SUCCESS);
  ASSERT_EQ(statement->setStmtAttr(SQL_ATTR_CURSOR_TYPE, reinterpret_cast<SQLPOINTER>(SQL_CURSOR_STATIC), 0),
            SQL_SUCCESS);
  ASSERT_EQ(statement->setStmtAttr(SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(2), 0), SQL_SUCCESS);
  ASSERT_EQ(statement->run(), SQL_SUCCESS);
  ASSERT_EQ(statement->fetch(), SQL_SUCCESS);
  char buffer[32] = {};
  SQLLEN length = 0;
  EXPECT_EQ(statement->getData(1, SQL_C_CHAR, buffer, sizeof buffer, &length), SQL_SUCCESS);
  EXPECT_STREQ(buffer, "second row");
  ASSERT_EQ(statement->setPos(1, SQL_POSITION, SQL_LOCK_NO_CHANGE), SQL_SUCCESS);
  EXPECT_EQ(statement->getData(1, SQL_C_CHAR, buffer, sizeof buffer, &length), SQL_SUCCESS);
  EXPECT_STREQ(buffer, "abcdefghijklmnopqrstuvwxy");
  EXPECT_EQ(length, 25);
  EXPECT_EQ(statement->getData(1, SQL_C_CHAR, buffer, sizeof buffer, &length), SQL_NO_DATA);
  EXPECT_EQ(statement->getData(2, SQL_C_CHAR, buffer, sizeof buffer, &length), SQL_SUCCESS);
  EXPECT_EQ(length, SQL_NULL_DATA);
  ASSERT_EQ(statement->setPos(2, SQL_POSITION, SQL_LOCK_NO_CHANGE), SQL_SUCCESS);
  EXPECT_EQ(statement->getData(2, SQL_C_CHAR, buffer, sizeof buffer, &length), SQL_SUCCESS);
  EXPECT_STREQ(buffer, "x");
  EXPECT_EQ(statement->getData(1, SQL_C_CHAR, buffer, sizeof buffer, &length), SQL_SUCCESS);
  EXPECT_STREQ(buffer, "second row");
}

TEST_F(GetData, ConversionsAndNumbers) {
  ASSERT_EQ(statement->fetch(), SQL_SUCCESS);
  struct Case {
    SQLUSMALLINT column;
    SQLSMALLINT cType;
    SQLRETURN rc;
    const char* state;
  };
  const Case cases[] = {
      {4, SQL_C_TYPE_DATE, SQL_ERROR, "22018"},  // a date from an integer column
      {5, SQL_C_LONG, SQL_ERROR, "22018"},       // a number from a date column
      {5, SQL_C_TYPE_DATE, SQL_SUCCESS, ""},
      {5, SQL_C_CHAR, SQL_SUCCESS, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.column) + " as " + std::to_string(c.cType));
    alignas(8) char buffer[32] = {};
    SQLLEN length = 0;
    // Through the export: a refusal of one call is gone at the next.
    EXPECT_EQ(SQLGetData(handle(), c.column, c.cType, buffer, sizeof buffer, &length), c.rc);
    EXPECT_EQ(state(), c.state);
  }
  SQLINTEGER number = 0;
  EXPECT_EQ(statement->getData(4, SQL_C_LONG, &number, 0, nullptr), SQL_SUCCESS);
  EXPECT_EQ(number, 42);
  // Fixed-size values can be read again.
  number = 0;
  EXPECT_EQ(statement->getData(4, SQL_C_LONG, &number, 0, nullptr), SQL_SUCCESS);
  EXPECT_EQ(number, 42);
  // Text is read once: afterwards the column has nothing more to give on this row.
  char text[8] = {};
  EXPECT_EQ(statement->getData(4, SQL_C_CHAR, text, sizeof text, nullptr), SQL_SUCCESS);
  EXPECT_STREQ(text, "42");
  EXPECT_EQ(statement->getData(4, SQL_C_CHAR, text, sizeof text, nullptr), SQL_NO_DATA);
}

TEST_F(GetData, PositionAndColumnErrors) {
  char buffer[8] = {};
  EXPECT_EQ(statement->getData(1, SQL_C_CHAR, buffer, sizeof buffer, nullptr), SQL_ERROR);
  EXPECT_EQ(state(), "24000");  // before the first fetch
  ASSERT_EQ(statement->fetch(), SQL_SUCCESS);
  EXPECT_EQ(statement->getData(6, SQL_C_CHAR, buffer, sizeof buffer, nullptr), SQL_ERROR);
  EXPECT_EQ(state(), "07009");
  EXPECT_EQ(statement->getData(0, SQL_C_CHAR, buffer, sizeof buffer, nullptr), SQL_ERROR);
  EXPECT_EQ(state(), "07009");  // the bookmark column needs bookmarks
  EXPECT_EQ(statement->getData(1, SQL_C_CHAR, nullptr, 8, nullptr), SQL_ERROR);
  EXPECT_EQ(state(), "HY009");
  EXPECT_EQ(statement->getData(1, SQL_C_CHAR, buffer, -1, nullptr), SQL_ERROR);
  EXPECT_EQ(state(), "HY090");
  ASSERT_EQ(statement->fetch(), SQL_SUCCESS);
  EXPECT_EQ(statement->fetch(), SQL_NO_DATA);
  EXPECT_EQ(statement->getData(1, SQL_C_CHAR, buffer, sizeof buffer, nullptr), SQL_ERROR);
  EXPECT_EQ(state(), "24000");  // after the last row
}

// SQLDescribeCol and SQLColAttribute give one type for a column: wide on a connection with Unicode
// text types, and SQL_DESC_TYPE its verbose form.
TEST_F(GetData, DescribeAndColumnAttributesReportOneType) {
  SQLSMALLINT type = 0;
  char name[8] = {};
  SQLSMALLINT nameLength = 0;
  ASSERT_EQ(statement->describeCol(1, reinterpret_cast<SQLCHAR*>(name), sizeof name, &nameLength, &type, nullptr,
                                   nullptr, nullptr),
            SQL_SUCCESS);
  EXPECT_STREQ(name, "text");
  EXPECT_EQ(type, SQL_VARCHAR);
  connection->setUnicodeTextTypes(true);
  ASSERT_EQ(statement->describeCol(1, nullptr, 0, nullptr, &type, nullptr, nullptr, nullptr), SQL_SUCCESS);
  EXPECT_EQ(type, SQL_WVARCHAR);
  SQLLEN concise = 0;
  ASSERT_EQ(statement->colAttribute(1, SQL_DESC_CONCISE_TYPE, nullptr, 0, nullptr, &concise), SQL_SUCCESS);
  EXPECT_EQ(concise, SQL_WVARCHAR);
  SQLLEN verbose = 0;
  ASSERT_EQ(statement->colAttribute(1, SQL_DESC_TYPE, nullptr, 0, nullptr, &verbose), SQL_SUCCESS);
  EXPECT_EQ(verbose, SQL_WVARCHAR);
  EXPECT_EQ(statement->describeCol(6, nullptr, 0, nullptr, &type, nullptr, nullptr, nullptr), SQL_ERROR);
  EXPECT_EQ(state(), "07009");
  EXPECT_EQ(statement->colAttribute(6, SQL_DESC_NAME, nullptr, 0, nullptr, nullptr), SQL_ERROR);
  SQLLEN count = 0;
  // The count is the result's: the column number is not looked at.
  ASSERT_EQ(statement->colAttribute(0, SQL_DESC_COUNT, nullptr, 0, nullptr, &count), SQL_SUCCESS);
  EXPECT_EQ(count, 5);
}

}  // namespace
}  // namespace tarnwell::test
