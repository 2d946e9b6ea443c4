// MemoryRecordset: moves over a 25-row result, row building and loading rows into the IRD arrays.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <string>

#include "framework/descriptors/Descriptor.h"
#include "framework/descriptors/DescriptorRecord.h"
#include "framework/results/MemoryRecordset.h"
#include "harness/StatementTestSupport.h"

namespace tarnwell::test {
namespace {

// Gives IRD record `number` value, indicator and length arrays of `size` elements, owned by the record.
void giveArrays(Descriptor* ird, SQLSMALLINT number, std::size_t size) {
  (void)ird->setRecordDataPtr(number, std::calloc(size, sizeof(SQLPOINTER)));
  (void)ird->setRecordIndicatorPtr(number, static_cast<SQLLEN*>(std::calloc(size, sizeof(SQLLEN))));
  (void)ird->setRecordOctetLengthPtr(number, static_cast<SQLLEN*>(std::calloc(size, sizeof(SQLLEN))));
}

// One element of an IRD record's value, indicator and octet length arrays, read back after a load.
struct Slot {
  const char* text;  // null when the data pointer is null
  SQLLEN indicator;
  SQLLEN length;
};

// Reads element `index` of record `number`'s three arrays. The data array holds pointers
// (giveArrays sizes it in SQLPOINTERs), so the element is a pointer that is then read as text. The
// record must have all three arrays, or this reads through a null pointer.
Slot slot(Descriptor* ird, SQLSMALLINT number, std::size_t index = 0) {
  DescriptorRecord* record = ird->getRecord(number);
  return {static_cast<const char*>(static_cast<SQLPOINTER*>(record->getDataPtr())[index]),
          record->getIndicatorPtr()[index], record->getOctetLengthPtr()[index]};
}

// Base classes are built before members, so StatementFixture's `statement` already exists when
// `rows` is constructed from it.
class MemoryRecordsetTest : public ::testing::Test, public StatementFixture {
 protected:
  MemoryRecordsetTest() : rows(statement.get()) {}

  // A result of `count` rows whose column 1 holds "r<n>".
  void fill(int count) {
    // The column is described before any row is added: a row only has cells for the IRD records
    // that exist when it is added, and ColumnDescribedAfterTheRowsReadsAsNull shows later columns
    // read as null.
    Descriptor* ird = statement->getImpRowDesc();
    (void)ird->addRecord("name", SQL_VARCHAR, SQL_NULLABLE, SQL_TRUE);
    // Rows are numbered from 1, so with 25 rows column 1 runs from "r1" to "r25".
    for (int i = 1; i <= count; ++i) {
      ASSERT_EQ(rows.addRow(), SQL_SUCCESS);
      rows.setCellText(1, "r" + std::to_string(i));
    }
  }

  // Puts the cursor at `position` as the move table counts it: 0 is where a fresh recordset
  // starts, and any position past the row count becomes the after-last position. moveLast then
  // moveNext reaches it, which NextFromLast puts at 26 for 25 rows.
  void moveTo(SQLLEN position) {
    if (position == 0) return;
    if (position > rows.getRowCount()) {
      (void)rows.moveLast();
      (void)rows.moveNext();
      return;
    }
    ASSERT_EQ(rows.moveAbsolute(position), SQL_SUCCESS);
  }

  MemoryRecordset rows;
};

// Picks which recordset method the parameterized test calls.
enum class Move { Next, Prior, First, Last, Absolute, Relative };

struct MoveCase {
  const char* name;
  SQLLEN start;  // 0 before the first row, 26 after the last
  Move move;
  // Read only for Absolute and Relative moves.
  SQLLEN argument;
  SQLRETURN rc;
  SQLLEN position;
};

class MemoryRecordsetMoves : public MemoryRecordsetTest, public ::testing::WithParamInterface<MoveCase> {};

// Each case builds a fresh 25-row result, reaches its start position, makes one move, then checks
// the return code and where the cursor ended.
TEST_P(MemoryRecordsetMoves, MoveOverTwentyFiveRows) {
  const MoveCase& c = GetParam();
  fill(25);
  moveTo(c.start);
  ASSERT_EQ(rows.getCurrentRow(), c.start);
  // Starts as SQL_ERROR so a Move value with no branch below fails the return code check.
  SQLRETURN rc = SQL_ERROR;
  switch (c.move) {
    case Move::Next: rc = rows.moveNext(); break;
    case Move::Prior: rc = rows.movePrior(); break;
    case Move::First: rc = rows.moveFirst(); break;
    case Move::Last: rc = rows.moveLast(); break;
    case Move::Absolute: rc = rows.moveAbsolute(c.argument); break;
    case Move::Relative: rc = rows.moveRelative(c.argument); break;
  }
  EXPECT_EQ(rc, c.rc);
  EXPECT_EQ(rows.getCurrentRow(), c.position);
}

// Forward moves differ at the end: moveNext from row 25 goes to 26, while Absolute and Relative
// moves past the end stop at 25. Backward moves past the start stop at 0. A negative absolute row
// is not counted from the end. Relative 1 - 10 from 25 is 25 - 9 = 16, the start of the last
// rowset. Relative LLONG_MAX from 10 ends at 25 without wrapping around.
const MoveCase kMoves[] = {
    {"NextFromBeforeFirst", 0, Move::Next, 0, SQL_SUCCESS, 1},
    {"NextInside", 10, Move::Next, 0, SQL_SUCCESS, 11},
    {"NextFromLast", 25, Move::Next, 0, SQL_NO_DATA, 26},
    {"NextFromAfterLast", 26, Move::Next, 0, SQL_NO_DATA, 26},
    {"PriorInside", 11, Move::Prior, 0, SQL_SUCCESS, 10},
    {"PriorFromFirst", 1, Move::Prior, 0, SQL_NO_DATA, 0},
    {"PriorFromBeforeFirst", 0, Move::Prior, 0, SQL_NO_DATA, 0},
    {"PriorFromAfterLast", 26, Move::Prior, 0, SQL_SUCCESS, 25},
    {"First", 17, Move::First, 0, SQL_SUCCESS, 1},
    {"FirstFromAfterLast", 26, Move::First, 0, SQL_SUCCESS, 1},
    {"Last", 3, Move::Last, 0, SQL_SUCCESS, 25},
    {"LastFromBeforeFirst", 0, Move::Last, 0, SQL_SUCCESS, 25},
    {"AbsoluteInside", 0, Move::Absolute, 10, SQL_SUCCESS, 10},
    {"AbsoluteLastRow", 4, Move::Absolute, 25, SQL_SUCCESS, 25},
    {"AbsoluteOnePastEnd", 4, Move::Absolute, 26, SQL_NO_DATA, 25},
    {"AbsoluteFarPastEnd", 4, Move::Absolute, 30, SQL_NO_DATA, 25},
    {"AbsoluteZero", 4, Move::Absolute, 0, SQL_NO_DATA, 0},
    {"AbsoluteNegativeDoesNotCountFromEnd", 4, Move::Absolute, -1, SQL_NO_DATA, 0},
    {"AbsoluteMinimum", 4, Move::Absolute, LLONG_MIN, SQL_NO_DATA, 0},
    {"RelativeRowsetForward", 1, Move::Relative, 10, SQL_SUCCESS, 11},
    {"RelativeRowsetForwardToLast", 15, Move::Relative, 10, SQL_SUCCESS, 25},
    {"RelativeForwardPastEnd", 20, Move::Relative, 10, SQL_NO_DATA, 25},
    {"RelativeOnePastLast", 25, Move::Relative, 1, SQL_NO_DATA, 25},
    {"RelativeRowsetBack", 20, Move::Relative, -10, SQL_SUCCESS, 10},
    {"RelativeBackPastStart", 5, Move::Relative, -10, SQL_NO_DATA, 0},
    {"RelativeBackToFirst", 11, Move::Relative, -10, SQL_SUCCESS, 1},
    {"RelativeZero", 7, Move::Relative, 0, SQL_SUCCESS, 7},
    {"RelativeZeroBeforeFirst", 0, Move::Relative, 0, SQL_NO_DATA, 0},
    {"RelativeBackFromAfterLast", 26, Move::Relative, -1, SQL_SUCCESS, 25},
    {"RelativeLastRowsetStart", 25, Move::Relative, 1 - 10, SQL_SUCCESS, 16},
    {"RelativeFromBeforeFirst", 0, Move::Relative, 3, SQL_SUCCESS, 3},
    {"RelativeHugeForward", 10, Move::Relative, LLONG_MAX, SQL_NO_DATA, 25},
    {"RelativeHugeBack", 10, Move::Relative, LLONG_MIN, SQL_NO_DATA, 0},
};

// Each case's name becomes the test name, so each row of the table is reported as its own test.
INSTANTIATE_TEST_SUITE_P(Table, MemoryRecordsetMoves, ::testing::ValuesIn(kMoves),
                         [](const auto& info) { return std::string(info.param.name); });

// With 25 rows the walk gives 1 to 10 and 11 to 20. The last rowset gets 21 to 25, after which
// moveNext returns SQL_NO_DATA and leaves the cursor at 26. That stops the inner loop at five
// rows, and the position check then ends the outer loop.
TEST_F(MemoryRecordsetTest, RowsetsOfTenWalkTheResultAndEndInNoData) {
  // What a forward fetch with rowset size 10 does: position on the next row, then move on for
  // the rest of the rowset until the rows run out.
  fill(25);
  std::vector<std::vector<SQLLEN>> rowsets;
  while (rows.moveNext() == SQL_SUCCESS) {
    std::vector<SQLLEN> rowset{rows.getCurrentRow()};
    while (rowset.size() < 10 && rows.moveNext() == SQL_SUCCESS) rowset.push_back(rows.getCurrentRow());
    rowsets.push_back(rowset);
    // Stops once the cursor is past the last row, instead of relying on the outer moveNext to fail
    // from there.
    if (rows.getCurrentRow() > rows.getRowCount()) break;
  }
  ASSERT_EQ(rowsets.size(), 3u);
  EXPECT_EQ(rowsets[0].front(), 1);
  EXPECT_EQ(rowsets[0].back(), 10);
  EXPECT_EQ(rowsets[1].front(), 11);
  EXPECT_EQ(rowsets[2].front(), 21);
  EXPECT_EQ(rowsets[2].back(), 25);
  EXPECT_EQ(rowsets[2].size(), 5u);
  EXPECT_EQ(rows.moveNext(), SQL_NO_DATA);
}

// With no rows, moveNext still moves from 0 to 1, the after-last position of an empty result, even
// though it returns SQL_NO_DATA.
TEST_F(MemoryRecordsetTest, EmptySetHasNoRowsToMoveTo) {
  EXPECT_EQ(rows.moveFirst(), SQL_NO_DATA);
  EXPECT_EQ(rows.moveLast(), SQL_NO_DATA);
  EXPECT_EQ(rows.getCurrentRow(), 0);
  EXPECT_EQ(rows.moveNext(), SQL_NO_DATA);
  EXPECT_EQ(rows.getCurrentRow(), 1);
  EXPECT_EQ(rows.moveAbsolute(1), SQL_NO_DATA);
  EXPECT_EQ(rows.moveRelative(1), SQL_NO_DATA);
}

// clear resets both the row count and the cursor, so the next moveNext starts from before the
// first row again.
TEST_F(MemoryRecordsetTest, ClearDropsRowsAndRewinds) {
  fill(3);
  ASSERT_EQ(rows.moveLast(), SQL_SUCCESS);
  rows.clear();
  EXPECT_EQ(rows.getRowCount(), 0);
  EXPECT_EQ(rows.getCurrentRow(), 0);
}

// Record 0 is given arrays too. loadCurrentRow writes the 1-based row number there as text, so the
// first row reads "1" with length 1.
TEST_F(MemoryRecordsetTest, LoadCurrentRowWritesValuesIndicatorsAndLengths) {
  Descriptor* ird = statement->getImpRowDesc();
  (void)ird->addRecord("name", SQL_VARCHAR, SQL_NULLABLE, SQL_TRUE);
  (void)ird->addRecord("size", SQL_INTEGER, SQL_NULLABLE, SQL_FALSE);
  // Covers records 0 through 2, the bookmark record and both described columns, each with one
  // element.
  for (SQLSMALLINT j = 0; j <= 2; ++j) giveArrays(ird, j, 1);

  ASSERT_EQ(rows.addRow(), SQL_SUCCESS);
  rows.setCellText(1, "alpha");
  rows.setCellInt(2, 42);
  ASSERT_EQ(rows.addRow(), SQL_SUCCESS);
  // An empty but present text has indicator 0 and length 0, unlike a null value.
  rows.setCellText(1, std::string());  // present but empty
  rows.setCellInt(2, std::nullopt);
  // This third row gets no cells set, so its column 1 reads as null.
  ASSERT_EQ(rows.addRow(), SQL_SUCCESS);

  ASSERT_EQ(rows.moveFirst(), SQL_SUCCESS);
  ASSERT_EQ(rows.loadCurrentRow(0, SQL_RD_ON), SQL_SUCCESS);
  Slot bookmark = slot(ird, 0);
  EXPECT_STREQ(bookmark.text, "1");
  EXPECT_EQ(bookmark.indicator, 0);
  EXPECT_EQ(bookmark.length, 1);
  Slot name = slot(ird, 1);
  EXPECT_STREQ(name.text, "alpha");
  EXPECT_EQ(name.indicator, 0);
  EXPECT_EQ(name.length, 5);
  EXPECT_STREQ(slot(ird, 2).text, "42");  // values are texts whatever the SQL type

  ASSERT_EQ(rows.moveNext(), SQL_SUCCESS);
  ASSERT_EQ(rows.loadCurrentRow(0, SQL_RD_ON), SQL_SUCCESS);
  EXPECT_STREQ(slot(ird, 1).text, "");
  EXPECT_EQ(slot(ird, 1).indicator, 0);
  EXPECT_EQ(slot(ird, 1).length, 0);
  Slot null = slot(ird, 2);
  EXPECT_EQ(null.text, nullptr);
  EXPECT_EQ(null.indicator, SQL_NULL_DATA);
  EXPECT_EQ(null.length, 0);

  ASSERT_EQ(rows.moveNext(), SQL_SUCCESS);
  ASSERT_EQ(rows.loadCurrentRow(0, SQL_RD_ON), SQL_SUCCESS);
  EXPECT_STREQ(slot(ird, 0).text, "3");
  EXPECT_EQ(slot(ird, 1).indicator, SQL_NULL_DATA);  // never set
}

TEST_F(MemoryRecordsetTest, LoadCurrentRowLeavesArraysAloneWithoutARow) {
  Descriptor* ird = statement->getImpRowDesc();
  (void)ird->addRecord("name", SQL_VARCHAR, SQL_NULLABLE, SQL_TRUE);
  giveArrays(ird, 1, 1);
  ASSERT_EQ(rows.addRow(), SQL_SUCCESS);
  rows.setCellText(1, "alpha");
  // Plants 77 as a marker, so the test can tell whether a later load wrote to the arrays at all.
  ird->getRecord(1)->getIndicatorPtr()[0] = 77;

  // With the cursor before the first row the load still succeeds but writes nothing.
  ASSERT_EQ(rows.loadCurrentRow(0, SQL_RD_ON), SQL_SUCCESS);  // before the first row
  EXPECT_EQ(slot(ird, 1).indicator, 77);
  ASSERT_EQ(rows.moveFirst(), SQL_SUCCESS);
  // Without retrieval the row still reaches the IRD, which SQLGetData reads.
  ASSERT_EQ(rows.loadCurrentRow(0, SQL_RD_OFF), SQL_SUCCESS);
  EXPECT_STREQ(slot(ird, 1).text, "alpha");
  ird->getRecord(1)->getIndicatorPtr()[0] = 77;
  // The cursor is now after the last row, a second place where loading must leave the marker in
  // place.
  ASSERT_EQ(rows.moveNext(), SQL_NO_DATA);  // after the last row
  ASSERT_EQ(rows.loadCurrentRow(0, SQL_RD_ON), SQL_SUCCESS);
  EXPECT_EQ(slot(ird, 1).indicator, 77);
}

// Column 2 has no arrays and is skipped. Only element 2 of column 1's arrays is written. Element 0
// stays as calloc left it, a null pointer.
TEST_F(MemoryRecordsetTest, LoadCurrentRowWritesTheRequestedElementAndSkipsMissingArrays) {
  Descriptor* ird = statement->getImpRowDesc();
  (void)ird->addRecord("a", SQL_VARCHAR, SQL_NULLABLE, SQL_TRUE);
  (void)ird->addRecord("b", SQL_VARCHAR, SQL_NULLABLE, SQL_TRUE);  // no arrays at all
  giveArrays(ird, 1, 3);
  ASSERT_EQ(rows.addRow(), SQL_SUCCESS);
  rows.setCellText(1, "x");
  rows.setCellText(2, "y");
  ASSERT_EQ(rows.moveFirst(), SQL_SUCCESS);
  ASSERT_EQ(rows.loadCurrentRow(2, SQL_RD_ON), SQL_SUCCESS);
  EXPECT_STREQ(slot(ird, 1, 2).text, "x");
  EXPECT_EQ(slot(ird, 1, 0).text, nullptr);
}

TEST_F(MemoryRecordsetTest, ColumnDescribedAfterTheRowsReadsAsNull) {
  Descriptor* ird = statement->getImpRowDesc();
  (void)ird->addRecord("a", SQL_VARCHAR, SQL_NULLABLE, SQL_TRUE);
  ASSERT_EQ(rows.addRow(), SQL_SUCCESS);
  rows.setCellText(1, "x");
  // The row was added with only one column described, so it has no cell 2 and this write is
  // dropped.
  rows.setCellText(2, "ignored: no such cell");
  (void)ird->addRecord("late", SQL_VARCHAR, SQL_NULLABLE, SQL_TRUE);
  giveArrays(ird, 2, 1);
  ASSERT_EQ(rows.moveFirst(), SQL_SUCCESS);
  ASSERT_EQ(rows.loadCurrentRow(0, SQL_RD_ON), SQL_SUCCESS);
  // The column described after the row was built has no cell in that row, so the load reports null
  // for it.
  EXPECT_EQ(slot(ird, 2).indicator, SQL_NULL_DATA);
}

TEST_F(MemoryRecordsetTest, CellSettersFormatTheirValues) {
  Descriptor* ird = statement->getImpRowDesc();
  for (int i = 0; i < 4; ++i) (void)ird->addRecord("c", SQL_VARCHAR, SQL_NULLABLE, SQL_TRUE);
  ASSERT_EQ(rows.addRow(), SQL_SUCCESS);
  // Indexes the last row by column number directly. The row has one cell more than the four
  // described columns, as the size check below shows.
  const auto cell = [&](SQLSMALLINT column) { return rows.getRows().back()[static_cast<std::size_t>(column)]; };

  struct DoubleCase {
    double value;
    const char* text;
  };
  // Doubles keep six significant digits and switch to exponent form for large and small
  // magnitudes, for example 1234567 becomes "1.23457e+06" and -0.00001 becomes "-1e-05". Whole
  // values drop the fraction: 100.0 becomes "100".
  for (const DoubleCase& c : {DoubleCase{0.1, "0.1"}, DoubleCase{2.5, "2.5"}, DoubleCase{1234567.0, "1.23457e+06"},
                              DoubleCase{100.0, "100"}, DoubleCase{-0.00001, "-1e-05"}}) {
    rows.setCellDouble(1, c.value);
    EXPECT_EQ(cell(1).text, c.text);
  }
  // The smallest value of each integer width is written in full, with its sign.
  rows.setCellShort(2, SQLSMALLINT{-32768});
  EXPECT_EQ(cell(2).text, "-32768");
  rows.setCellInt(3, INT32_MIN);
  EXPECT_EQ(cell(3).text, "-2147483648");
  rows.setCellChar(4, 'Y');
  EXPECT_EQ(cell(4).text, "Y");
  EXPECT_TRUE(cell(4).present);

  // Passing nullopt to any setter clears the cell's presence and empties its text, whatever it
  // held before.
  rows.setCellDouble(1, std::nullopt);
  rows.setCellShort(2, std::nullopt);
  rows.setCellInt(3, std::nullopt);
  rows.setCellChar(4, std::nullopt);
  for (SQLSMALLINT column = 1; column <= 4; ++column) {
    EXPECT_FALSE(cell(column).present);
    EXPECT_EQ(cell(column).text, "");
  }
  // Out-of-range columns are ignored rather than written past the row.
  rows.setCellText(-1, "x");
  rows.setCellText(5, "x");
  EXPECT_EQ(rows.getRows().back().size(), 5u);
}

// With no row added there is no row to write into, and the setter does not add one.
TEST_F(MemoryRecordsetTest, SettersWithoutARowDoNothing) {
  rows.setCellText(1, "x");
  EXPECT_EQ(rows.getRowCount(), 0);
}

}  // namespace
}  // namespace tarnwell::test
