// The fetch and position layers over a result in memory: every orientation with a bound rowset,
// the bookkeeping arrays, and the rowset row that SQLSetPos selects for SQLGetData.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "harness/FetchTestSupport.h"

namespace tarnwell::test {

namespace {

struct Step {
  SQLSMALLINT orientation;
  SQLLEN offset;
  SQLRETURN rc;
  SQLINTEGER firstRow;  // first row of the rowset after the step (when it succeeds)
  SQLULEN rows;         // rows delivered
};

struct Scenario {
  const char* name;
  SQLULEN rowsetSize;
  std::vector<Step> steps;
};

const std::vector<Scenario>& scenarios() {
  static const std::vector<Scenario> table = {
      {"next to the end",
       10,
       {{SQL_FETCH_NEXT, 0, SQL_SUCCESS, 1, 10},
        {SQL_FETCH_NEXT, 0, SQL_SUCCESS, 11, 10},
        {SQL_FETCH_NEXT, 0, SQL_SUCCESS, 21, 5},
        {SQL_FETCH_NEXT, 0, SQL_NO_DATA, 0, 0}}},
      {"first and last",
       10,
       {{SQL_FETCH_FIRST, 0, SQL_SUCCESS, 1, 10},
        {SQL_FETCH_LAST, 0, SQL_SUCCESS, 16, 10},
        {SQL_FETCH_NEXT, 0, SQL_NO_DATA, 0, 0}}},
      {"last after next", 10, {{SQL_FETCH_NEXT, 0, SQL_SUCCESS, 1, 10}, {SQL_FETCH_LAST, 0, SQL_SUCCESS, 16, 10}}},
      {"prior after the second rowset",
       10,
       {{SQL_FETCH_NEXT, 0, SQL_SUCCESS, 1, 10},
        {SQL_FETCH_NEXT, 0, SQL_SUCCESS, 11, 10},
        {SQL_FETCH_PRIOR, 0, SQL_SUCCESS, 1, 10}}},
      {"prior that would start before the first row",
       10,
       {{SQL_FETCH_ABSOLUTE, 6, SQL_SUCCESS, 6, 10}, {SQL_FETCH_PRIOR, 0, SQL_SUCCESS, 1, 10}}},
      {"relative from the second rowset",
       10,
       {{SQL_FETCH_NEXT, 0, SQL_SUCCESS, 1, 10},
        {SQL_FETCH_NEXT, 0, SQL_SUCCESS, 11, 10},
        {SQL_FETCH_RELATIVE, 3, SQL_SUCCESS, 14, 10}}},
      {"absolute past the end, then prior",
       10,
       {{SQL_FETCH_ABSOLUTE, 30, SQL_NO_DATA, 0, 0}, {SQL_FETCH_PRIOR, 0, SQL_SUCCESS, 16, 10}}},
      {"absolute inside", 10, {{SQL_FETCH_ABSOLUTE, 3, SQL_SUCCESS, 3, 10}, {SQL_FETCH_NEXT, 0, SQL_SUCCESS, 13, 10}}},
      // Negative absolute offsets count from the end, as ODBC defines them.
      {"absolute from the end",
       10,
       {{SQL_FETCH_ABSOLUTE, -1, SQL_SUCCESS, 25, 1},
        {SQL_FETCH_ABSOLUTE, -10, SQL_SUCCESS, 16, 10},
        {SQL_FETCH_ABSOLUTE, -25, SQL_SUCCESS, 1, 10}}},
      {"absolute from the end past the start",
       10,
       {{SQL_FETCH_ABSOLUTE, -30, SQL_NO_DATA, 0, 0}, {SQL_FETCH_NEXT, 0, SQL_SUCCESS, 1, 10}}},
      {"one-row rowset: absolute from the end",
       1,
       {{SQL_FETCH_ABSOLUTE, -3, SQL_SUCCESS, 23, 1}, {SQL_FETCH_ABSOLUTE, -26, SQL_NO_DATA, 0, 0}}},
      {"one-row rowset: prior before the first row",
       1,
       {{SQL_FETCH_NEXT, 0, SQL_SUCCESS, 1, 1},
        {SQL_FETCH_PRIOR, 0, SQL_NO_DATA, 0, 0},
        {SQL_FETCH_NEXT, 0, SQL_SUCCESS, 1, 1}}},
      {"one-row rowset: last and prior",
       1,
       {{SQL_FETCH_LAST, 0, SQL_SUCCESS, 25, 1}, {SQL_FETCH_PRIOR, 0, SQL_SUCCESS, 24, 1}}},
  };
  return table;
}

}  // namespace

void runScrollTable(const std::function<Statement*()>& makeStatementOverNumbers) {
  for (const Scenario& scenario : scenarios()) {
    SCOPED_TRACE(scenario.name);
    std::unique_ptr<Statement> statement(makeStatementOverNumbers());
    ASSERT_NE(statement, nullptr);
    SQLINTEGER ids[10] = {};
    SQLLEN indicators[10] = {};
    SQLUSMALLINT statuses[10] = {};
    SQLULEN fetched = 0;
    ASSERT_EQ(statement->bindCol(1, SQL_C_LONG, ids, 0, indicators), SQL_SUCCESS);
    ASSERT_EQ(statement->setStmtAttr(SQL_ATTR_ROW_ARRAY_SIZE,
                                     reinterpret_cast<SQLPOINTER>(static_cast<std::uintptr_t>(scenario.rowsetSize)), 0),
              SQL_SUCCESS);
    ASSERT_EQ(statement->setStmtAttr(SQL_ATTR_ROW_STATUS_PTR, statuses, 0), SQL_SUCCESS);
    ASSERT_EQ(statement->setStmtAttr(SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0), SQL_SUCCESS);
    for (std::size_t i = 0; i < scenario.steps.size(); ++i) {
      const Step& step = scenario.steps[i];
      SCOPED_TRACE("step " + std::to_string(i + 1));
      SQLUSMALLINT statusesBefore[10];
      std::memcpy(statusesBefore, statuses, sizeof statuses);
      const SQLULEN fetchedBefore = fetched;
      ASSERT_EQ(statement->fetchScroll(step.orientation, step.offset), step.rc);
      if (step.rc == SQL_NO_DATA) {
        // The move already failed: the arrays keep what the last rowset left, and there is no
        // current row.
        EXPECT_EQ(fetched, fetchedBefore);
        EXPECT_EQ(std::memcmp(statuses, statusesBefore, sizeof statuses), 0);
        SQLULEN rowNumber = 99;
        ASSERT_EQ(statement->getStmtAttr(SQL_ATTR_ROW_NUMBER, &rowNumber, 0, nullptr), SQL_SUCCESS);
        EXPECT_EQ(rowNumber, 0u);
        continue;
      }
      EXPECT_EQ(fetched, step.rows);
      // The current row is the rowset's first.
      SQLULEN rowNumber = 0;
      ASSERT_EQ(statement->getStmtAttr(SQL_ATTR_ROW_NUMBER, &rowNumber, 0, nullptr), SQL_SUCCESS);
      EXPECT_EQ(rowNumber, static_cast<SQLULEN>(step.firstRow));
      for (SQLULEN r = 0; r < scenario.rowsetSize; ++r) {
        if (r < step.rows) {
          EXPECT_EQ(ids[r], step.firstRow + static_cast<SQLINTEGER>(r)) << "rowset row " << r;
          EXPECT_EQ(statuses[r], SQL_ROW_SUCCESS) << "rowset row " << r;
        } else {
          EXPECT_EQ(statuses[r], SQL_ROW_NOROW) << "rowset row " << r;
        }
      }
    }
  }
}

namespace {

class FetchScroll : public ::testing::Test, protected MemoryFixture {};

TEST_F(FetchScroll, EveryOrientationOverMemoryRows) {
  std::vector<std::unique_ptr<TestConnection>> keep;
  runScrollTable([this]() -> Statement* {
    auto* statement = new MemoryStatement(connection.get());
    fillNumbers(*statement, 25);
    if (statement->run() != SQL_SUCCESS) {
      delete statement;
      return nullptr;
    }
    return statement;
  });
}

TEST_F(FetchScroll, RefusalsOfTheCursor) {
  // Nothing executed yet.
  EXPECT_EQ(statement->fetch(), SQL_ERROR);
  EXPECT_EQ(state(), "24000");

  fillNumbers(*statement, 3);
  statement->scrollable = false;
  ASSERT_EQ(statement->run(), SQL_SUCCESS);
  EXPECT_EQ(statement->fetchScroll(SQL_FETCH_FIRST, 0), SQL_ERROR);
  EXPECT_EQ(state(), "HY106");
  // An orientation ODBC does not define is refused whatever the cursor.
  statement->scrollable = true;
  ASSERT_EQ(statement->run(), SQL_SUCCESS);
  EXPECT_EQ(statement->fetchScroll(9, 0), SQL_ERROR);
  EXPECT_EQ(state(), "HY106");
  EXPECT_EQ(statement->fetchScroll(SQL_FETCH_BOOKMARK, 0), SQL_ERROR);
  EXPECT_EQ(state(), "HY106");  // bookmarks are off
  EXPECT_EQ(statement->fetchScroll(SQL_FETCH_NEXT, 0), SQL_SUCCESS);
  EXPECT_EQ(statement->getState(), kStateFetched);
}

// A bookmark counts from the first row; a target before it is before the start, never a position
// counted from the end the way a negative absolute offset is.
TEST_F(FetchScroll, BookmarksCountFromTheStart) {
  fillNumbers(*statement, 25);
  ASSERT_EQ(statement->setStmtAttr(SQL_ATTR_USE_BOOKMARKS, reinterpret_cast<SQLPOINTER>(SQL_UB_VARIABLE), 0),
            SQL_SUCCESS);
  ASSERT_EQ(statement->run(), SQL_SUCCESS);
  SQLINTEGER id = 0;
  ASSERT_EQ(statement->bindCol(1, SQL_C_LONG, &id, 0, nullptr), SQL_SUCCESS);
  SQLLEN bookmark = 5;
  ASSERT_EQ(statement->setStmtAttr(SQL_ATTR_FETCH_BOOKMARK_PTR, &bookmark, 0), SQL_SUCCESS);
  ASSERT_EQ(statement->fetchScroll(SQL_FETCH_BOOKMARK, 2), SQL_SUCCESS);
  EXPECT_EQ(id, 7);
  bookmark = 2;
  EXPECT_EQ(statement->fetchScroll(SQL_FETCH_BOOKMARK, -5), SQL_NO_DATA);
  ASSERT_EQ(statement->fetchScroll(SQL_FETCH_NEXT, 0), SQL_SUCCESS);
  EXPECT_EQ(id, 1);
}

// A bookmark is the row's number in four bytes: bound, each row of the rowset gets its own; read
// with SQLGetData, the row SQLSetPos chose; and it brings SQL_FETCH_BOOKMARK back to that row.
TEST_F(FetchScroll, BookmarksNumberTheRowsOfEveryRowset) {
  fillNumbers(*statement, 25);
  ASSERT_EQ(statement->setStmtAttr(SQL_ATTR_CURSOR_TYPE, reinterpret_cast<SQLPOINTER>(SQL_CURSOR_STATIC), 0),
            SQL_SUCCESS);
  ASSERT_EQ(statement->setStmtAttr(SQL_ATTR_USE_BOOKMARKS, reinterpret_cast<SQLPOINTER>(SQL_UB_VARIABLE), 0),
            SQL_SUCCESS);
  ASSERT_EQ(statement->run(), SQL_SUCCESS);
  std::uint32_t bookmarks[4] = {};
  SQLLEN bookmarkLengths[4] = {};
  SQLINTEGER ids[4] = {};
  ASSERT_EQ(statement->bindCol(0, SQL_C_VARBOOKMARK, bookmarks, sizeof bookmarks[0], bookmarkLengths), SQL_SUCCESS);
  ASSERT_EQ(statement->bindCol(1, SQL_C_LONG, ids, 0, nullptr), SQL_SUCCESS);
  ASSERT_EQ(statement->setStmtAttr(SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(4), 0), SQL_SUCCESS);
  ASSERT_EQ(statement->fetchScroll(SQL_FETCH_ABSOLUTE, 10), SQL_SUCCESS);
  for (int r = 0; r < 4; ++r) {
    EXPECT_EQ(bookmarks[r], static_cast<std::uint32_t>(ids[r])) << r;
    EXPECT_EQ(bookmarkLengths[r], 4) << r;
  }
  EXPECT_EQ(ids[0], 10);

  std::uint32_t chosen = bookmarks[2];  // row 12
  ASSERT_EQ(statement->setStmtAttr(SQL_ATTR_FETCH_BOOKMARK_PTR, &chosen, 0), SQL_SUCCESS);
  ASSERT_EQ(statement->fetchScroll(SQL_FETCH_BOOKMARK, 1), SQL_SUCCESS);
  EXPECT_EQ(ids[0], 13);
  EXPECT_EQ(bookmarks[0], 13u);
  ASSERT_EQ(statement->setPos(2, SQL_POSITION, SQL_LOCK_NO_CHANGE), SQL_SUCCESS);
  SQLUBIGINT wide = ~SQLUBIGINT{0};
  SQLLEN length = 0;
  ASSERT_EQ(statement->getData(0, SQL_C_UBIGINT, &wide, 0, &length), SQL_SUCCESS);
  EXPECT_EQ(wide, 14u);
  EXPECT_EQ(length, 8);
  SQLUINTEGER narrow = 0;
  ASSERT_EQ(statement->getData(0, SQL_C_ULONG, &narrow, 0, nullptr), SQL_SUCCESS);
  EXPECT_EQ(narrow, 14u);

  // A buffer too short for the bookmark gets what fits and is told so; a text is no bookmark.
  unsigned char cut[2] = {};
  ASSERT_EQ(statement->getData(0, SQL_C_VARBOOKMARK, cut, sizeof cut, &length), SQL_SUCCESS_WITH_INFO);
  EXPECT_EQ(state(), "01004");
  EXPECT_EQ(length, 4);
  char text[8] = {};
  EXPECT_EQ(statement->getData(0, SQL_C_CHAR, text, sizeof text, &length), SQL_ERROR);
  EXPECT_EQ(state(), "07006");

  // No bookmark is row 0: such a value names no row.
  chosen = 0;
  EXPECT_EQ(statement->fetchScroll(SQL_FETCH_BOOKMARK, 0), SQL_ERROR);
  EXPECT_EQ(state(), "HY111");
}

TEST_F(FetchScroll, BookmarkColumnNeedsBookmarks) {
  fillNumbers(*statement, 3);
  ASSERT_EQ(statement->run(), SQL_SUCCESS);
  std::uint32_t bookmark = 0;
  ASSERT_EQ(statement->bindCol(0, SQL_C_VARBOOKMARK, &bookmark, sizeof bookmark, nullptr), SQL_SUCCESS);
  EXPECT_EQ(statement->fetch(), SQL_ERROR);
  EXPECT_EQ(state(), "07009");
  EXPECT_EQ(statement->describeCol(0, nullptr, 0, nullptr, nullptr, nullptr, nullptr, nullptr), SQL_ERROR);
  EXPECT_EQ(state(), "07009");
}

TEST_F(FetchScroll, ExtendedFetchUsesItsOwnArraysOnlyForTheCall) {
  fillNumbers(*statement, 25);
  ASSERT_EQ(statement->run(), SQL_SUCCESS);
  SQLINTEGER ids[4] = {};
  SQLUSMALLINT ownStatuses[4] = {9, 9, 9, 9};
  SQLULEN ownFetched = 99;
  ASSERT_EQ(statement->bindCol(1, SQL_C_LONG, ids, 0, nullptr), SQL_SUCCESS);
  ASSERT_EQ(statement->setStmtAttr(SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(4), 0), SQL_SUCCESS);
  ASSERT_EQ(statement->setStmtAttr(SQL_ATTR_ROW_STATUS_PTR, ownStatuses, 0), SQL_SUCCESS);
  ASSERT_EQ(statement->setStmtAttr(SQL_ATTR_ROWS_FETCHED_PTR, &ownFetched, 0), SQL_SUCCESS);

  SQLULEN count = 0;
  SQLUSMALLINT statuses[4] = {};
  ASSERT_EQ(statement->extendedFetch(SQL_FETCH_ABSOLUTE, 3, &count, statuses), SQL_SUCCESS);
  EXPECT_EQ(count, 4u);
  EXPECT_EQ(ids[0], 3);
  EXPECT_EQ(ids[3], 6);
  EXPECT_EQ(statuses[3], SQL_ROW_SUCCESS);
  EXPECT_EQ(ownFetched, 99u);
  EXPECT_EQ(ownStatuses[0], 9);
  SQLPOINTER value = nullptr;
  ASSERT_EQ(statement->getStmtAttr(SQL_ATTR_ROWS_FETCHED_PTR, &value, SQL_IS_POINTER, nullptr), SQL_SUCCESS);
  EXPECT_EQ(value, &ownFetched);
}

TEST_F(FetchScroll, CutBoundTextMarksTheRow) {
  statement->columns = {{"name", SQL_VARCHAR}};
  statement->rows = {{"short"}, {"a good deal longer"}};
  ASSERT_EQ(statement->run(), SQL_SUCCESS);
  char names[2][8] = {};
  SQLLEN lengths[2] = {};
  SQLUSMALLINT statuses[2] = {};
  ASSERT_EQ(statement->bindCol(1, SQL_C_CHAR, names, sizeof names[0], lengths), SQL_SUCCESS);
  ASSERT_EQ(statement->setStmtAttr(SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(2), 0), SQL_SUCCESS);
  ASSERT_EQ(statement->setStmtAttr(SQL_ATTR_ROW_STATUS_PTR, statuses, 0), SQL_SUCCESS);

  ASSERT_EQ(statement->fetch(), SQL_SUCCESS_WITH_INFO);
  EXPECT_EQ(state(), "01004");
  EXPECT_STREQ(names[0], "short");
  EXPECT_STREQ(names[1], "a good ");
  EXPECT_EQ(lengths[1], 18);
  EXPECT_EQ(statuses[0], SQL_ROW_SUCCESS);
  EXPECT_EQ(statuses[1], SQL_ROW_SUCCESS_WITH_INFO);
}

// A client that read its first row by SQLGetData alone may bind columns before the next fetch, and
// unbind them before the one after: each fetch sees the bindings of its own moment, and SQLGetData
// reads the columns left unbound on every row.
TEST_F(FetchScroll, BindingsChangedBetweenFetchesOfOneResult) {
  statement->columns = {{"name", SQL_VARCHAR}, {"number", SQL_INTEGER}};
  statement->rows = {{"first", "1"}, {"second", "2"}, {"third", "3"}};
  ASSERT_EQ(statement->run(), SQL_SUCCESS);
  auto readName = [&] {
    char buffer[16] = {};
    SQLLEN length = -99;
    EXPECT_EQ(statement->getData(1, SQL_C_CHAR, buffer, sizeof buffer, &length), SQL_SUCCESS);
    EXPECT_EQ(length, static_cast<SQLLEN>(std::strlen(buffer)));
    return std::string(buffer);
  };
  SQLINTEGER number = -1;
  SQLLEN indicator = -99;

  ASSERT_EQ(statement->fetch(), SQL_SUCCESS);
  EXPECT_EQ(readName(), "first");
  ASSERT_EQ(statement->bindCol(2, SQL_C_LONG, &number, 0, &indicator), SQL_SUCCESS);
  ASSERT_EQ(statement->fetch(), SQL_SUCCESS);
  EXPECT_EQ(number, 2);
  EXPECT_EQ(indicator, static_cast<SQLLEN>(sizeof number));
  EXPECT_EQ(readName(), "second");
  ASSERT_EQ(statement->freeStmt(SQL_UNBIND), SQL_SUCCESS);
  number = -1;
  indicator = -99;
  ASSERT_EQ(statement->fetch(), SQL_SUCCESS);
  EXPECT_EQ(number, -1) << "written through an unbound column";
  EXPECT_EQ(indicator, -99);
  EXPECT_EQ(readName(), "third");
  EXPECT_EQ(statement->fetch(), SQL_NO_DATA);
}

// Whether a value was cut is judged by what the client's buffer received: UTF-16 units for wide
// buffers (an odd byte length holds one unit less), the converted bytes when the client reads
// another code page, and the C type SQL_C_DEFAULT stands for. A fetch into a bound buffer and
// SQLGetData into the same buffer agree.
TEST_F(FetchScroll, CutIsJudgedByWhatTheBufferReceived) {
  struct Case {
    const char* name;
    SQLSMALLINT cType;
    SQLLEN bufferLength;
    const char* value;
    CodePage receive;
    bool cut;
  };
  const Case cases[] = {
      {"char fits with its terminator", SQL_C_CHAR, 4, "abc", kCodePageUtf8, false},
      {"char without room for the terminator", SQL_C_CHAR, 3, "abc", kCodePageUtf8, true},
      {"default type is char", SQL_C_DEFAULT, 3, "abc", kCodePageUtf8, true},
      {"default type that fits", SQL_C_DEFAULT, 4, "abc", kCodePageUtf8, false},
      {"wide fits", SQL_C_WCHAR, 8, "abc", kCodePageUtf8, false},
      {"wide, odd length one byte short", SQL_C_WCHAR, 7, "abc", kCodePageUtf8, true},
      {"wide without room for the terminator", SQL_C_WCHAR, 6, "abc", kCodePageUtf8, true},
      {"wide counts units, not UTF-8 bytes", SQL_C_WCHAR, 4, "\xC3\xA9", kCodePageUtf8, false},
      {"converted text counts its converted bytes", SQL_C_CHAR, 2, "\xC3\xA9", kCodePageLatin1, false},
      {"converted text that is cut", SQL_C_CHAR, 2, "\xC3\xA9\xC3\xA9", kCodePageLatin1, true},
      {"binary needs no terminator", SQL_C_BINARY, 3, "abc", kCodePageUtf8, false},
      {"binary cut", SQL_C_BINARY, 2, "abc", kCodePageUtf8, true},
      {"binary into no bytes", SQL_C_BINARY, 0, "abc", kCodePageUtf8, true},
      // An empty text still needs its terminator: a buffer without room for it got nothing.
      {"empty char without room for the terminator", SQL_C_CHAR, 0, "", kCodePageUtf8, true},
      {"empty char with room for the terminator", SQL_C_CHAR, 1, "", kCodePageUtf8, false},
      {"empty text, default type", SQL_C_DEFAULT, 0, "", kCodePageUtf8, true},
      {"empty wide in one byte", SQL_C_WCHAR, 1, "", kCodePageUtf8, true},
      {"empty wide with room for the terminator", SQL_C_WCHAR, 2, "", kCodePageUtf8, false},
      {"empty converted text without room", SQL_C_CHAR, 0, "", kCodePageLatin1, true},
      {"empty binary needs no room", SQL_C_BINARY, 0, "", kCodePageUtf8, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryFixture f;
    f.connection->setReceiveCodePage(c.receive);
    f.statement->columns = {{"v", SQL_VARCHAR}};
    f.statement->rows = {{c.value}, {c.value}};
    ASSERT_EQ(f.statement->run(), SQL_SUCCESS);
    alignas(SQLWCHAR) char buffer[16];
    SQLLEN length = 0;
    ASSERT_EQ(f.statement->bindCol(1, c.cType, buffer, c.bufferLength, &length), SQL_SUCCESS);
    EXPECT_EQ(f.statement->fetch(), c.cut ? SQL_SUCCESS_WITH_INFO : SQL_SUCCESS);
    if (c.cut) {
      EXPECT_EQ(f.state(), "01004");
    }

    ASSERT_EQ(f.statement->freeStmt(SQL_UNBIND), SQL_SUCCESS);
    ASSERT_EQ(f.statement->fetch(), SQL_SUCCESS);
    EXPECT_EQ(f.statement->getData(1, c.cType, buffer, c.bufferLength, &length),
              c.cut ? SQL_SUCCESS_WITH_INFO : SQL_SUCCESS);
    if (c.cut) {
      EXPECT_EQ(f.state(), "01004");
    }
  }
}

// A NULL value has nowhere to go without an indicator: that row fails with "22002", the others
// are delivered.
TEST_F(FetchScroll, NullIntoAColumnBoundWithoutIndicatorFailsTheRow) {
  statement->columns = {{"name", SQL_VARCHAR}};
  statement->rows = {{"a"}, {std::nullopt}};
  ASSERT_EQ(statement->run(), SQL_SUCCESS);
  char names[2][8] = {};
  SQLUSMALLINT statuses[2] = {};
  ASSERT_EQ(statement->bindCol(1, SQL_C_CHAR, names, sizeof names[0], nullptr), SQL_SUCCESS);
  ASSERT_EQ(statement->setStmtAttr(SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(2), 0), SQL_SUCCESS);
  ASSERT_EQ(statement->setStmtAttr(SQL_ATTR_ROW_STATUS_PTR, statuses, 0), SQL_SUCCESS);
  EXPECT_EQ(statement->fetch(), SQL_SUCCESS_WITH_INFO);
  const DiagnosticHeader& diagnostics = statement->getDiagnosticHeader();
  std::vector<std::string> states;
  for (SQLSMALLINT i = 1; i <= static_cast<SQLSMALLINT>(diagnostics.getRecordCount()); ++i)
    states.push_back(diagnostics.getRecord(i)->getSqlstate());
  EXPECT_NE(std::find(states.begin(), states.end(), "22002"), states.end());
  EXPECT_STREQ(names[0], "a");
  EXPECT_EQ(statuses[0], SQL_ROW_SUCCESS);
  EXPECT_EQ(statuses[1], SQL_ROW_ERROR);
}

TEST_F(FetchScroll, GetDataReadsTheRowThatSetPosSelected) {
  fillNumbers(*statement, 25);
  ASSERT_EQ(statement->setStmtAttr(SQL_ATTR_CURSOR_TYPE, reinterpret_cast<SQLPOINTER>(SQL_CURSOR_STATIC), 0),
            SQL_SUCCESS);
  ASSERT_EQ(statement->run(), SQL_SUCCESS);
  // Before anything is fetched there is no row to choose.
  EXPECT_EQ(statement->setPos(1, SQL_POSITION, SQL_LOCK_NO_CHANGE), SQL_ERROR);
  EXPECT_EQ(state(), "24000");
  ASSERT_EQ(statement->setStmtAttr(SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(10), 0), SQL_SUCCESS);
  ASSERT_EQ(statement->fetchScroll(SQL_FETCH_NEXT, 0), SQL_SUCCESS);
  ASSERT_EQ(statement->fetchScroll(SQL_FETCH_NEXT, 0), SQL_SUCCESS);  // rows 11-20

  auto readId = [&]() {
    SQLINTEGER id = 0;
    EXPECT_EQ(statement->getData(1, SQL_C_LONG, &id, 0, nullptr), SQL_SUCCESS);
    return id;
  };
  auto position = [&](SQLSETPOSIROW row) { return statement->setPos(row, SQL_POSITION, SQL_LOCK_NO_CHANGE); };
  auto rowNumber = [&]() {
    SQLULEN number = 0;
    EXPECT_EQ(statement->getStmtAttr(SQL_ATTR_ROW_NUMBER, &number, 0, nullptr), SQL_SUCCESS);
    return number;
  };
  EXPECT_EQ(readId(), 20);  // without SQLSetPos: the rowset's last row
  EXPECT_EQ(rowNumber(), 11u);
  ASSERT_EQ(position(3), SQL_SUCCESS);
  EXPECT_EQ(readId(), 13);
  EXPECT_EQ(rowNumber(), 13u);
  ASSERT_EQ(position(10), SQL_SUCCESS);
  EXPECT_EQ(readId(), 20);
  ASSERT_EQ(position(1), SQL_SUCCESS);
  EXPECT_EQ(readId(), 11);
  EXPECT_EQ(position(11), SQL_ERROR);
  EXPECT_EQ(state(), "HY107");

  // The next fetch continues after the rowset, not after the row SQLGetData read; RELATIVE counts
  // from the rowset, not from the row chosen.
  ASSERT_EQ(statement->fetchScroll(SQL_FETCH_NEXT, 0), SQL_SUCCESS);
  EXPECT_EQ(readId(), 25);
  ASSERT_EQ(position(2), SQL_SUCCESS);
  EXPECT_EQ(readId(), 22);
  // The last rowset ended with the result: a further NEXT finds nothing, PRIOR goes back.
  EXPECT_EQ(statement->fetchScroll(SQL_FETCH_NEXT, 0), SQL_NO_DATA);
  ASSERT_EQ(statement->fetchScroll(SQL_FETCH_PRIOR, 0), SQL_SUCCESS);
  ASSERT_EQ(position(1), SQL_SUCCESS);
  EXPECT_EQ(readId(), 16);
  ASSERT_EQ(position(4), SQL_SUCCESS);
  ASSERT_EQ(statement->fetchScroll(SQL_FETCH_RELATIVE, 1), SQL_SUCCESS);
  EXPECT_EQ(rowNumber(), 17u);
}

// SQLSetPos(SQL_REFRESH) reads rows of the rowset into the bound columns again where the rowset
// stands: the row asked for (what the client wrote over it goes), or every row with 0.
TEST_F(FetchScroll, RefreshRereadsRowsOfTheRowsetInPlace) {
  fillNumbers(*statement, 25);
  ASSERT_EQ(statement->setStmtAttr(SQL_ATTR_CURSOR_TYPE, reinterpret_cast<SQLPOINTER>(SQL_CURSOR_STATIC), 0),
            SQL_SUCCESS);
  ASSERT_EQ(statement->run(), SQL_SUCCESS);
  auto refresh = [&](SQLSETPOSIROW row) { return statement->setPos(row, SQL_REFRESH, SQL_LOCK_NO_CHANGE); };
  EXPECT_EQ(refresh(1), SQL_ERROR);
  EXPECT_EQ(state(), "24000");
  SQLINTEGER ids[10] = {};
  SQLUSMALLINT statuses[10] = {};
  ASSERT_EQ(statement->bindCol(1, SQL_C_LONG, ids, 0, nullptr), SQL_SUCCESS);
  ASSERT_EQ(statement->setStmtAttr(SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(10), 0), SQL_SUCCESS);
  ASSERT_EQ(statement->setStmtAttr(SQL_ATTR_ROW_STATUS_PTR, statuses, 0), SQL_SUCCESS);
  ASSERT_EQ(statement->fetchScroll(SQL_FETCH_ABSOLUTE, 11), SQL_SUCCESS);
  ids[2] = 999;
  ids[5] = 777;
  statuses[2] = 99;
  ASSERT_EQ(refresh(3), SQL_SUCCESS);
  EXPECT_EQ(ids[2], 13);
  EXPECT_EQ(ids[5], 777);
  EXPECT_EQ(statuses[2], SQL_ROW_SUCCESS);
  SQLINTEGER id = 0;
  ASSERT_EQ(statement->getData(1, SQL_C_LONG, &id, 0, nullptr), SQL_SUCCESS);
  EXPECT_EQ(id, 13);
  ASSERT_EQ(refresh(0), SQL_SUCCESS);
  EXPECT_EQ(ids[5], 16);
  EXPECT_EQ(refresh(11), SQL_ERROR);
  EXPECT_EQ(state(), "HY107");
  ASSERT_EQ(statement->fetchScroll(SQL_FETCH_NEXT, 0), SQL_SUCCESS);
  EXPECT_EQ(ids[0], 21);
  EXPECT_EQ(statuses[4], SQL_ROW_SUCCESS);
  EXPECT_EQ(statuses[5], SQL_ROW_NOROW);
}

}  // namespace
}  // namespace tarnwell::test
