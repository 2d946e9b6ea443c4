// What a text is, read once: the transaction control it holds anywhere, COPY with the client, resets of
// the session, statements the server refuses inside a transaction block.
#include <gtest/gtest.h>

#include <string>

#include "postgres/PostgresTextShape.h"

namespace tarnwell {
namespace {

using Lead = TextShape::Lead;

// Each row pairs a text with every field one readTextShape call is expected to yield, so a change
// to any one reading shows up against every other. For example, "SELECT 'COMMIT'; -- ROLLBACK"
// stays a single non-controlling statement because keywords inside literals and comments are not
// read.
TEST(PostgresTextShape, EveryQuestionFromOneRead) {
  const struct {
    const char* text;
    Lead lead;
    // A trailing semicolon adds no statement ("select 1;" counts 1), and a text holding only a
    // comment counts 0.
    unsigned statements;
    // Set when any statement controls the transaction, not only the lead one: "INSERT ...; COMMIT"
    // keeps lead Other yet expects true.
    bool controls;
    // Only a single plain read qualifies: a WITH holding a DELETE is batchable but not reading,
    // and two SELECTs are neither.
    bool reading;
    bool batchable;
    // RESET, DISCARD ALL and SET ... TO DEFAULT or ROLE NONE count; DISCARD PLANS and SET to a
    // value do not.
    bool resets;
    // True only when a reset comes before another statement: "RESET ALL; INSERT ..." expects true,
    // the reverse order false.
    bool resetBeforeOthers;
    // Only COPY with STDIN or STDOUT as its endpoint counts, wherever it stands in the text; a
    // file target, a column named stdout, or COPY inside a literal expect false.
    bool copies;
  } cases[] = {
      {"SELECT 1", Lead::Other, 1, false, true, true, false, false, false},
      {"select 1;", Lead::Other, 1, false, true, true, false, false, false},
      {"insert into t values (1)", Lead::Other, 1, false, false, true, false, false, false},
      {"WITH x AS (DELETE FROM t RETURNING *) SELECT * FROM x", Lead::Other, 1, false, false, true, false, false,
       false},
      {"SELECT 1; SELECT 2", Lead::Other, 2, false, false, false, false, false, false},
      {"-- only a comment", Lead::Other, 0, false, false, false, false, false, false},
      {"BEGIN", Lead::Begin, 1, true, false, false, false, false, false},
      {"start transaction read only", Lead::Begin, 1, true, false, false, false, false, false},
      {"COMMIT AND CHAIN", Lead::Commit, 1, true, false, false, false, false, false},
      {"end work", Lead::Commit, 1, true, false, false, false, false, false},
      {"ROLLBACK", Lead::Rollback, 1, true, false, false, false, false, false},
      {"abort;", Lead::Rollback, 1, true, false, false, false, false, false},
      {"ROLLBACK TO SAVEPOINT a", Lead::Savepoint, 1, true, false, false, false, false, false},
      {"rollback\nto a", Lead::Savepoint, 1, true, false, false, false, false, false},
      {"ROLLBACK WORK TO a", Lead::Savepoint, 1, true, false, false, false, false, false},
      {"SAVEPOINT a", Lead::Savepoint, 1, true, false, false, false, false, false},
      {"release a", Lead::Savepoint, 1, true, false, false, false, false, false},
      {"PREPARE TRANSACTION 'x'", Lead::TwoPhase, 1, true, false, false, false, false, false},
      {"SET TRANSACTION ISOLATION LEVEL SERIALIZABLE", Lead::Characteristics, 1, true, false, false, false, false,
       false},
      {"set session characteristics as transaction read only", Lead::Characteristics, 1, true, false, false, false,
       false, false},
      {"SET SESSION characteristic AS TRANSACTION READ ONLY", Lead::Other, 1, false, false, false, false, false, false},
      {"COMMIT PREPARED 'x'", Lead::TwoPhase, 1, true, false, false, false, false, false},
      {"PREPARE p AS SELECT 1", Lead::Other, 1, false, false, false, false, false, false},
      {"INSERT INTO t VALUES (1); COMMIT", Lead::Other, 2, true, false, false, false, false, false},
      {"SELECT 'COMMIT'; -- ROLLBACK", Lead::Other, 1, false, true, true, false, false, false},
      {"COPY (SELECT 1) TO STDOUT; INSERT INTO plain VALUES (55)", Lead::Other, 2, false, false, false, false, false,
       true},
      {"copy t from stdin", Lead::Other, 1, false, false, false, false, false, true},
      {"SELECT 1; Copy t (a) TO stdout WITH (FORMAT csv)", Lead::Other, 2, false, false, false, false, false, true},
      {"COPY t TO '/tmp/x'", Lead::Other, 1, false, false, false, false, false, false},
      {"COPY (SELECT stdout FROM t) TO '/tmp/x'", Lead::Other, 1, false, false, false, false, false, false},
      {"SELECT 'COPY t TO STDOUT'", Lead::Other, 1, false, true, true, false, false, false},
      {"RESET ALL", Lead::Other, 1, false, false, false, true, false, false},
      {"reset search_path;", Lead::Other, 1, false, false, false, true, false, false},
      {"DISCARD ALL", Lead::Other, 1, false, false, false, true, false, false},
      {"DISCARD PLANS", Lead::Other, 1, false, false, false, false, false, false},
      {"SET search_path TO DEFAULT", Lead::Other, 1, false, false, false, true, false, false},
      {"SET SESSION AUTHORIZATION DEFAULT", Lead::Other, 1, false, false, false, true, false, false},
      {"SET ROLE NONE", Lead::Other, 1, false, false, false, true, false, false},
      {"SET search_path = s2, public", Lead::Other, 1, false, false, false, false, false, false},
      {"RESET ALL; INSERT INTO plain VALUES (1)", Lead::Other, 2, false, false, false, true, true, false},
      {"INSERT INTO plain VALUES (1); RESET ALL", Lead::Other, 2, false, false, false, true, false, false},
  };
  for (const auto& c : cases) {
    // The one-argument call applies whatever default literal rules readTextShape has; the test
    // below passes explicit SqlTextRules instead.
    const TextShape shape = readTextShape(c.text);
    // Streaming the text into each expectation names the failing row, since the loop itself gives
    // no case index.
    EXPECT_EQ(shape.lead, c.lead) << c.text;
    EXPECT_EQ(shape.statements, c.statements) << c.text;
    EXPECT_EQ(shape.controlsTransaction, c.controls) << c.text;
    EXPECT_EQ(shape.loneReadingQuery, c.reading) << c.text;
    EXPECT_EQ(shape.loneBatchable, c.batchable) << c.text;
    EXPECT_EQ(shape.resetsSession, c.resets) << c.text;
    EXPECT_EQ(shape.resetBeforeOthers, c.resetBeforeOthers) << c.text;
    EXPECT_EQ(shape.copiesWithClient, c.copies) << c.text;
  }
}

// With standard_conforming_strings off a backslash escapes the quote after it: the text is read as
// the server will read it, or the driver would split it elsewhere than the server does.
TEST(PostgresTextShape, StatementsEndWhereTheSessionsLiteralRulesEndThem) {
  const std::string text = "SELECT 'a\\'; DELETE FROM t; --'";
  // With these rules 'a\' is a closed literal, so "DELETE FROM t" becomes the second statement,
  // and "--'" is a trailing comment that adds none.
  EXPECT_EQ(readTextShape(text, SqlTextRules{false, false}).statements, 2U);
  // Here the backslash escapes the quote, so the literal runs on to the final quote and swallows
  // the DELETE, leaving one SELECT.
  EXPECT_EQ(readTextShape(text, SqlTextRules{true, false}).statements, 1U);
  // Read this way the text is a lone SELECT, so it counts as a reading query even though it shows
  // the word DELETE.
  EXPECT_TRUE(readTextShape(text, SqlTextRules{true, false}).loneReadingQuery);
}

}  // namespace
}  // namespace tarnwell
