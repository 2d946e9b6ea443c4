/*
 * Tests the column-type cache, which stores schema, table and column triples with an SQL type
 * code. It hands back the records of one table, chosen by time and long-text kinds, clears them by
 * table and schema or all at once, and writes a trace line for each change and lookup. TracedCache
 * points the cache's trace callback at a vector so each test can compare the lines. The schema map
 * matches table names exactly. Table lookups and clears ignore case, and an empty or "%" schema
 * matches every schema. Records come back in the order they were added.
 */
#include "mysqlfront/ColumnTypeCache.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarnwell {
namespace {

// The trace callback captures this, so the lines vector it fills belongs to the object the cache
// was built inside.
struct TracedCache {
  std::vector<std::string> lines;
  ColumnTypeCache cache{[this](std::string_view line) { lines.emplace_back(line); }};

  // Flattens each returned record into "schema.table.column" using the record's stored spelling,
  // so expectations show which case was kept. With time and clob both defaulting to true, both
  // kinds are selected.
  std::vector<std::string> columns(const std::string& schema, const std::string& table, bool time = true,
                                   bool clob = true) {
    std::vector<std::string> names;
    for (const auto* record : cache.getColumnsForTable(schema, table, time, clob)) {
      names.push_back(record->schema + "." + record->table + "." + record->column);
    }
    return names;
  }
};

TEST(ColumnTypeCache, SchemaMapIsExactWhileListMatchingIgnoresCase) {
  TracedCache t;
  t.cache.setTableSchema("orders", "sales");
  EXPECT_EQ(t.cache.getTableSchema("orders"), "sales");
  // getTableSchema compares the table name exactly: "Orders" finds nothing and yields an empty
  // string. A second setTableSchema for "orders" replaces the first.
  EXPECT_EQ(t.cache.getTableSchema("Orders"), "");
  t.cache.setTableSchema("orders", "archive");
  EXPECT_EQ(t.cache.getTableSchema("orders"), "archive");

  t.cache.addColumnType("sales", "orders", "placed", SQL_TYPE_TIMESTAMP);
  t.cache.addColumnType("other", "orders", "placed", SQL_TYPE_TIMESTAMP);
  // Clearing folds case, so "SALES"/"ORDERS" removes sales.orders.placed but keeps the record
  // whose schema is "other".
  t.cache.clearColumnTypes("SALES", "ORDERS");
  EXPECT_EQ(t.columns("%", "orders"), (std::vector<std::string>{"other.orders.placed"}));
  // Clearing never touches the schema map.
  EXPECT_EQ(t.cache.getTableSchema("orders"), "archive");
}

TEST(ColumnTypeCache, ClearByTableAndSchema) {
  struct Case {
    const char* schema;
    const char* table;
    std::vector<std::string> left;
  };
  // Each case starts from a.t.c2, b.t.c3 and a.u.c1 and lists what remains, read table t first and
  // then table u. A schema of "%" or "" clears that table in every schema, while "a"/"t" removes
  // only a.t.c2.
  const Case cases[] = {
      {"%", "t", {"a.u.c1"}},
      {"", "T", {"a.u.c1"}},
      {"a", "t", {"b.t.c3", "a.u.c1"}},
      // A table argument is a name, never a pattern.
      {"%", "%", {"a.t.c2", "b.t.c3", "a.u.c1"}},
      {"%", "_", {"a.t.c2", "b.t.c3", "a.u.c1"}},
  };
  for (const auto& c : cases) {
    // A fresh cache for each case, so one case's clear cannot change what the next one sees.
    TracedCache t;
    t.cache.addColumnType("a", "t", "c2", SQL_TYPE_TIME);
    t.cache.addColumnType("b", "t", "c3", SQL_TIME);
    t.cache.addColumnType("a", "u", "c1", SQL_TIMESTAMP);
    t.cache.clearColumnTypes(c.schema, c.table);
    std::vector<std::string> left;
    for (const char* table : {"t", "u"}) {
      for (auto& name : t.columns("%", table)) left.push_back(name);
    }
    EXPECT_EQ(left, c.left) << c.schema << "." << c.table;
  }
}

TEST(ColumnTypeCache, SelectsKindsInListOrderAndKeepsDuplicates) {
  TracedCache t;
  // Neither flag selects SQL_DATE or SQL_TYPE_DATE. The time flag picks SQL_TYPE_TIME and
  // SQL_TIMESTAMP, and the clob flag picks SQL_LONGVARCHAR. Both identical ts additions are kept
  // as separate records.
  t.cache.addColumnType("s", "t", "d9", SQL_DATE);
  t.cache.addColumnType("s", "t", "d91", SQL_TYPE_DATE);
  t.cache.addColumnType("s", "t", "tm", SQL_TYPE_TIME);
  t.cache.addColumnType("s", "t", "lob", SQL_LONGVARCHAR);
  t.cache.addColumnType("s", "t", "ts", SQL_TIMESTAMP);
  t.cache.addColumnType("s", "t", "ts", SQL_TIMESTAMP);

  EXPECT_EQ(t.columns("s", "t", true, false), (std::vector<std::string>{"s.t.tm", "s.t.ts", "s.t.ts"}));
  EXPECT_EQ(t.columns("S", "T", false, true), (std::vector<std::string>{"s.t.lob"}));
  // With both flags set, the kinds are mixed in insertion order (tm, lob, ts, ts) rather than
  // grouped by kind.
  EXPECT_EQ(t.columns("", "t", true, true), (std::vector<std::string>{"s.t.tm", "s.t.lob", "s.t.ts", "s.t.ts"}));
  EXPECT_EQ(t.columns("x", "t"), std::vector<std::string>{});

  // Even a lookup that selects nothing writes its trace line, with the flags printed as 0 and 1.
  t.lines.clear();
  EXPECT_TRUE(t.columns("s", "t", false, false).empty());
  EXPECT_EQ(t.lines, (std::vector<std::string>{"// get columns for table: s.t include time: 0 include clob: 0"}));
}

TEST(ColumnTypeCache, TracesEveryChange) {
  TracedCache t;
  t.cache.addColumnType("s", "t", "c", SQL_TYPE_TIME);
  t.cache.addColumnType("s", "u", "d", SQL_LONGVARCHAR);
  (void)t.cache.getColumnsForTable("s", "t", true, false);
  t.cache.clearColumnTypes("s", "t");
  t.cache.clearTimeColumns();
  EXPECT_EQ(t.cache.size(), 0u);
  // Additions print the numeric type code (SQL_TYPE_TIME is 92, SQL_LONGVARCHAR is -1). A lookup
  // lists each match after "-->", and each clear lists every record it deletes. The trace shows
  // clearTimeColumns also removing the SQL_LONGVARCHAR record s.u.d, which is why size() is 0.
  const std::vector<std::string> expected = {
      "// add column type: s.t.c: 92",
      "// add column type: s.u.d: -1",
      "// get columns for table: s.t include time: 1 include clob: 0",
      "// --> s.t.c: 92",
      "// clear column types for table: s.t",
      "// --> delete:  s.t.c: 92",
      "// clear all time columns",
      "// --> delete:  s.u.d: -1",
  };
  EXPECT_EQ(t.lines, expected);
}

// The owner's switch is asked at each change and lookup: off, the cache works the same and writes
// nothing; on again, it writes again.
TEST(ColumnTypeCache, TracesOnlyWhileTheOwnerTraces) {
  std::vector<std::string> lines;
  bool tracing = false;
  // The second argument is asked before each trace. Because it captures tracing by reference,
  // flipping the flag takes effect on the very next call.
  ColumnTypeCache cache{[&](std::string_view line) { lines.emplace_back(line); }, [&] { return tracing; }};
  cache.addColumnType("s", "t", "c", SQL_TYPE_TIME);
  cache.addColumnType("s", "t", "d", SQL_TYPE_TIMESTAMP);
  EXPECT_EQ(cache.getColumnsForTable("s", "t", true, false).size(), 2u);
  cache.clearColumnTypes("s", "t");
  cache.addColumnType("s", "u", "e", SQL_TYPE_TIME);
  EXPECT_TRUE(lines.empty());
  tracing = true;
  cache.clearTimeColumns();
  EXPECT_EQ(lines, (std::vector<std::string>{"// clear all time columns", "// --> delete:  s.u.e: 92"}));
}

// Records are found by table, but clearing everything still goes through them in the order they
// came, whatever their tables.
TEST(ColumnTypeCache, TablesInterleavedKeepTheirOrder) {
  TracedCache t;
  t.cache.addColumnType("s", "t", "a", SQL_TYPE_TIME);
  t.cache.addColumnType("s", "U", "b", SQL_TYPE_TIME);
  t.cache.addColumnType("s", "T", "c", SQL_TYPE_TIME);
  t.cache.addColumnType("r", "u", "d", SQL_TYPE_TIME);
  t.cache.addColumnType("s", "Straße", "e", SQL_TYPE_TIME);
  t.cache.addColumnType("s", "t", "f", SQL_TYPE_TIME);
  // Lookup of "t" also finds s.T.c, in insertion order between s.t.a and s.t.f. "STRAßE" matches
  // "Straße" because only the ASCII letters differ in case, and "tt" matches nothing.
  EXPECT_EQ(t.columns("", "t"), (std::vector<std::string>{"s.t.a", "s.T.c", "s.t.f"}));
  EXPECT_EQ(t.columns("S", "u"), (std::vector<std::string>{"s.U.b"}));
  EXPECT_EQ(t.columns("s", "STRAßE"), (std::vector<std::string>{"s.Straße.e"}));
  EXPECT_EQ(t.columns("s", "tt"), std::vector<std::string>{});

  // This removes s.t.a, s.T.c and s.t.f. The s.t.g added afterwards is then the only record for t.
  t.cache.clearColumnTypes("S", "T");
  t.cache.addColumnType("s", "t", "g", SQL_TYPE_TIME);
  EXPECT_EQ(t.columns("%", "t"), (std::vector<std::string>{"s.t.g"}));
  t.lines.clear();
  t.cache.clearTimeColumns();
  const std::vector<std::string> expected = {
      "// clear all time columns",      "// --> delete:  s.U.b: 92", "// --> delete:  r.u.d: 92",
      "// --> delete:  s.Straße.e: 92", "// --> delete:  s.t.g: 92",
  };
  // The survivors are deleted in the order they were added, across tables: s.U.b, r.u.d,
  // s.Straße.e and then the later s.t.g.
  EXPECT_EQ(t.lines, expected);
  EXPECT_EQ(t.columns("%", "u"), std::vector<std::string>{});
}

TEST(ColumnTypeCache, HandedOutRecordsSurviveLaterAdditions) {
  ColumnTypeCache cache;
  cache.addColumnType("s", "t", "first", SQL_TYPE_TIME);
  // The pointers handed out here must stay valid through 100 further additions to the same table;
  // before[0] is read after those additions.
  const auto before = cache.getColumnsForTable("s", "t", true, false);
  for (int i = 0; i < 100; ++i) cache.addColumnType("s", "t", "c" + std::to_string(i), SQL_TYPE_TIME);
  ASSERT_EQ(before.size(), 1u);
  EXPECT_EQ(before[0]->column, "first");
}

}  // namespace
}  // namespace tarnwell
