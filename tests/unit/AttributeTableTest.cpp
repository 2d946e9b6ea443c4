// The tables of statement and connection attributes: every row the set and get functions follow can
// be followed (a row that takes a value has a store, one that is written has a reader), no attribute
// has two rows, and the trace reads an output no wider than the get function writes it.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <span>
#include <string>

#include "framework/handles/AttributeTable.h"

namespace tarnwell {
namespace {

template <class Owner>
void expectFollowable(std::span<const AttributeRow<Owner>> rows) {
  std::set<SQLINTEGER> seen;
  for (const AttributeRow<Owner>& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_TRUE(seen.insert(row.attribute).second) << "two rows";
    const bool takesValue = row.rule.input != AttributeInput::ReadOnly && row.rule.input != AttributeInput::Ignored;
    EXPECT_EQ(row.set != nullptr, takesValue);
    EXPECT_EQ(row.get != nullptr, row.width != AttributeWidth::None);
    EXPECT_EQ(row.rule.input == AttributeInput::Text, row.width == AttributeWidth::Text);
  }
}

TEST(AttributeTable, EveryRowCanBeFollowed) {
  expectFollowable(statementAttributes());
  expectFollowable(connectionAttributes());
}

TEST(AttributeTable, NamesAndOutputsComeFromTheRows) {
  EXPECT_EQ(statementAttributeName(SQL_ATTR_CURSOR_SCROLLABLE), "SQL_ATTR_CURSOR_SCROLLABLE");
  EXPECT_EQ(statementAttributeName(4321), "unknown (4321)");
  EXPECT_EQ(connectAttributeName(SQL_ATTR_CONNECTION_DEAD), "SQL_ATTR_CONNECTION_DEAD");
  const SQLUINTEGER dead = SQL_CD_TRUE;
  EXPECT_EQ(connectAttributeOutputText(SQL_ATTR_CONNECTION_DEAD, &dead), "SQL_CD_TRUE");

  // A 32-bit attribute is read as 32 bits: the bytes behind the client's variable do not count.
  struct {
    SQLUINTEGER value = SQL_CURSOR_STATIC;
    SQLUINTEGER after = 0xFFFFFFFF;
  } variable;
  EXPECT_EQ(statementAttributeOutputText(SQL_ATTR_CURSOR_TYPE, &variable.value), "SQL_CURSOR_STATIC");
  const SQLULEN rows = 0x100000005;
  EXPECT_EQ(statementAttributeOutputText(SQL_ATTR_ROW_ARRAY_SIZE, &rows), "5");
  EXPECT_EQ(statementAttributeOutputText(SQL_ATTR_ROW_ARRAY_SIZE, nullptr), "NULL");
}

}  // namespace
}  // namespace tarnwell
