// Which markers stand alone as the value a column is given: only those may take a form that the
// column's own type reads, every other marker keeps the type it was bound as.
#include "framework/text/MarkerPlaces.h"

#include <gtest/gtest.h>

#include <string>

namespace tarnwell {
namespace {

// One letter per marker: A assigned, C a plain constant's place, E anywhere else.
std::string placesOf(std::string_view text, SqlTextRules rules) {
  std::string out;
  for (const MarkerPlace place : findMarkerPlaces(text, rules))
    out += place == MarkerPlace::Assigned ? 'A' : (place == MarkerPlace::Constant ? 'C' : 'E');
  return out;
}

// The statements whose grammar takes only a plain constant where a value stands: their markers
// only, also behind another statement, never a query's or a change of data's.
TEST(MarkerPlaces, UtilityStatementsTakePlainConstants) {
  const struct {
    const char* text;
    const char* places;
  } cases[] = {
      {"SET statement_timeout = ?", "C"},
      {"set search_path to ?, ?", "CC"},
      {"ALTER SEQUENCE sq RESTART WITH ?", "C"},
      {"CREATE TEMP SEQUENCE s START WITH ? INCREMENT BY ?", "CC"},
      {"FETCH FORWARD ? FROM c; MOVE ? IN c", "CC"},
      {"SET a = ?; INSERT INTO t VALUES (?); UPDATE t SET b = ?", "CAA"},
      {"SELECT 1 FETCH FIRST ? ROWS ONLY", "E"},
      {"CREATE TABLE t AS SELECT ?", "E"},
  };
  for (const auto& c : cases) EXPECT_EQ(placesOf(c.text, kPostgresTextRules), c.places) << c.text;
}

TEST(MarkerPlaces, OnlyAValueAloneIsAssigned) {
  const struct {
    const char* text;
    const char* places;
  } cases[] = {
      {"INSERT INTO t VALUES (?, ?)", "AA"},
      {"insert into t (a, b) values (?, ?), (?,?)", "AAAA"},
      {"InSeRt InTo \"T\" (\"a\", b) VaLuEs ( ? /* ? */ , -- ?\n ? ) RETURNING id, ?", "AAE"},
      {"INSERT INTO t VALUES (DEFAULT, ?, 'x?', $$?$$)", "A"},
      // Inside an expression the value keeps its own type.
      {"INSERT INTO t VALUES (? + 1, f(?), ?::numeric, -?, (?), ?)", "EEEEEA"},
      {"INSERT INTO t VALUES (?, (SELECT max(a) FROM u WHERE b = ?))", "AE"},
      {"UPDATE t SET a = ?, b = ? WHERE id = ?", "AAE"},
      {"update T set A=?,B=?where C=?", "AAE"},
      {"UPDATE t SET a = a + ?, b = ? FROM u WHERE u.x = ? RETURNING ?", "EAEE"},
      {"UPDATE t SET (a, b) = (?, ?), c = (?) WHERE d = ?", "AAEE"},
      {"UPDATE t SET a = CASE WHEN ? THEN 1 ELSE 2 END, b = ? WHERE c = ?", "EAE"},
      {"UPDATE t SET a = (SELECT ?), b[1] = ?, c.f = ?", "EAA"},
      {"INSERT INTO t (a) VALUES (?) ON CONFLICT (a) DO UPDATE SET b = ? WHERE t.c = ? RETURNING ?", "AAEE"},
      {"MERGE INTO t USING s ON t.id = s.id AND s.k = ? WHEN MATCHED AND t.x > ? THEN UPDATE SET a = ? "
       "WHEN NOT MATCHED THEN INSERT (a, b) VALUES (?, ?)",
       "EEAAA"},
      {"WITH w AS (UPDATE t SET a = ? RETURNING a) INSERT INTO u SELECT a + ? FROM w", "AE"},
      {"WITH w AS (SELECT ? AS x) INSERT INTO u VALUES (?)", "EA"},
      // No column is given a value here.
      {"SELECT ?, ? FROM t WHERE a = ?", "EEE"},
      {"VALUES (?, ?)", "EE"},
      {"INSERT INTO t SELECT ? FROM u", "E"},
      {"INSERT INTO t SELECT * FROM (VALUES (?)) v", "E"},
      {"INSERT INTO t SELECT 1 UNION ALL VALUES (?)", "E"},
      {"INSERT INTO t DEFAULT VALUES RETURNING ?", "E"},
      {"SELECT a FROM t WHERE b = ? FOR UPDATE", "E"},
      {"SELECT insert(a, 1, 1, ?) FROM t", "E"},
      // Utility statements take plain constants (UtilityStatementsTakePlainConstants).
      {"SET x = ?", "C"},
      {"ALTER TABLE t ALTER a SET DEFAULT ?", "C"},
      {"DELETE FROM t WHERE a = ?", "E"},
      // Statements after a semicolon start afresh.
      {"SELECT a FROM t WHERE b = ? FOR NO KEY UPDATE; UPDATE t SET a = ?; SELECT ?", "EAE"},
      {"UPDATE t SET a = ?; VALUES (?)", "AE"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(placesOf(c.text, kPostgresTextRules), c.places);
    EXPECT_EQ(findMarkerPlaces(c.text, kPostgresTextRules).size(),
              findParameterMarkers(c.text, kPostgresTextRules).size());
  }
}

// The text a client writes to the MySQL face: backticks and # comments are regions there.
TEST(MarkerPlaces, ReadsTheRegionsOfTheRulesItIsGiven) {
  EXPECT_EQ(placesOf("INSERT INTO `values` (`set`) VALUES (?, ?) # ?\n", kMySQLTextRules), "AA");
  EXPECT_EQ(placesOf("UPDATE `t` SET `a` = '\\'?', `b` = ?", kMySQLTextRules), "A");
  EXPECT_EQ(placesOf("UPDATE t SET a = E'\\'?', b = ?", kPostgresTextRules), "A");
}

}  // namespace
}  // namespace tarnwell
