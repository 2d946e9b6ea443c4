// Which texts drop every prepared statement of a PostgreSQL session, the driver's own among them.
#include <gtest/gtest.h>

#include "dialect/DriverPlansDrop.h"

namespace tarnwell {
namespace {

TEST(DriverPlansDrop, FindsTheStatementsThatDropEveryPreparedStatement) {
  struct Case {
    const char* text;
    bool drops;
  } cases[] = {
      {"DEALLOCATE ALL", true},
      {"deallocate all", true},
      {"Deallocate Prepare All;", true},
      {"  DEALLOCATE\n\tPREPARE   ALL  ", true},
      {"DISCARD ALL", true},
      {"discard all ;", true},
      {"/* drop them */ DEALLOCATE -- every one\n ALL", true},
      {"DEALLOCATE /* x */ ALL /* y */", true},
      {"SELECT 1; DEALLOCATE ALL", true},
      {"DEALLOCATE ALL; SELECT 1", true},
      {"SET search_path TO public;discard ALL;SELECT 2", true},
      // Prepared statements of the client's own, by name, and everything else.
      {"DEALLOCATE p1", false},
      {"DEALLOCATE PREPARE p1", false},
      {"DEALLOCATE \"all\"", false},
      {"DEALLOCATE PREPARE \"ALL\"", false},
      {"DEALLOCATE allowed", false},
      {"DEALLOCATE ALL p", false},
      {"DISCARD PLANS", false},
      {"DISCARD TEMP", false},
      {"DISCARD SEQUENCES", false},
      {"SELECT 'DEALLOCATE ALL'", false},
      {"SELECT $$DISCARD ALL$$", false},
      {"-- DEALLOCATE ALL\nSELECT 1", false},
      {"/* DISCARD ALL */ SELECT 1", false},
      {"SELECT 1 UNION ALL SELECT 2", false},
      {"SELECT deallocate FROM t WHERE x = ALL (SELECT 1)", false},
      {"DO $$BEGIN DEALLOCATE ALL; END$$", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(dropsDriverPlans(c.text, kPostgresTextRules), c.drops) << c.text;
}

TEST(DriverPlansDrop, ReadsLiteralsAsTheSessionDoes) {
  // Where backslashes are escapes the literal ends later and holds the statement; where they are not
  // the statement is real.
  constexpr const char* text = R"(SELECT 'a\'; DEALLOCATE ALL; --')";
  EXPECT_TRUE(dropsDriverPlans(text, kPostgresTextRules));
  EXPECT_FALSE(dropsDriverPlans(text, SqlTextRules{true, false}));
}

}  // namespace
}  // namespace tarnwell
