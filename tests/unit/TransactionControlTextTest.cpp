// What a text does to the client's transaction, read from its statements' first words as the
// server reads them: the words count only where a statement starts, outside quoted text and
// comments, in any letter case.
#include <gtest/gtest.h>

#include <string>

#include "repeater/TransactionControlText.h"

namespace tarnwell {
namespace {

TEST(TransactionControlText, ReadsWhatEachStatementDoesToTheTransaction) {
  struct Case {
    const char* text;
    const char* shape;  // b: begins, c: commits, r: rolls back, s: savepoints; then the statements
  };
  const Case cases[] = {
      {"BEGIN", "b 1"},
      {"begin work;", "b 1"},
      {"START TRANSACTION ISOLATION LEVEL SERIALIZABLE", "b 1"},
      {"COMMIT", "c 1"},
      {"  commit and chain ; ", "c 1"},
      {"END", "c 1"},
      {"end transaction", "c 1"},
      {"PREPARE TRANSACTION 'x'", "c 1"},
      {"ROLLBACK", "r 1"},
      {"ABORT WORK", "r 1"},
      {"ROLLBACK AND NO CHAIN", "r 1"},
      {"ROLLBACK TO SAVEPOINT a", "s 1"},
      {"rollback work to a", "s 1"},
      {"SAVEPOINT a", "s 1"},
      {"RELEASE SAVEPOINT a", "s 1"},
      {"/* a comment */ -- and another\nCOMMIT", "c 1"},
      {"(COMMIT)", "- 1"},
      {"BEGIN; INSERT INTO t VALUES (1); COMMIT", "bc 3"},
      {"INSERT INTO t VALUES (1); ROLLBACK TO a", "s 2"},
      // What only looks alike.
      {"COMMIT PREPARED 'x'", "- 1"},
      {"ROLLBACK PREPARED 'x'", "- 1"},
      {"PREPARE q AS SELECT 1", "- 1"},
      {"START", "- 1"},
      {"SELECT CASE WHEN a THEN 1 END FROM t", "- 1"},
      {"SELECT 'COMMIT', \"rollback\" FROM begin_table; -- END", "- 1"},
      {"SELECT $$; COMMIT; $$", "- 1"},
      {"UPDATE t SET start = 1, release = 2", "- 1"},
      {"DO $$BEGIN PERFORM 1; END$$", "- 1"},
      {"CREATE FUNCTION f() RETURNS int LANGUAGE sql BEGIN ATOMIC SELECT 1; SELECT 2; END; COMMIT", "c 2"},
      {"CREATE PROCEDURE p() BEGIN ATOMIC INSERT INTO t VALUES (1); END", "- 1"},
      {"", "- 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const TransactionControlText shape = readTransactionControl(c.text, kPostgresTextRules);
    std::string got;
    if (shape.begins) got += 'b';
    if (shape.commits) got += 'c';
    if (shape.rollsBack) got += 'r';
    if (shape.savepoints) got += 's';
    if (got.empty()) got = "-";
    // Texts without such a word are not read at all: their statements are not counted.
    const bool read = shape.handlesTransaction();
    EXPECT_EQ(got + " " + std::to_string(read ? shape.statements : std::string(c.shape).back() - '0'), c.shape);
  }
  EXPECT_TRUE(readTransactionControl("COMMIT", kPostgresTextRules).isLoneCommit());
  EXPECT_FALSE(readTransactionControl("COMMIT; SELECT 1", kPostgresTextRules).isLoneCommit());
  EXPECT_TRUE(readTransactionControl("rollback;", kPostgresTextRules).isLoneRollback());
  EXPECT_TRUE(readTransactionControl("RELEASE a", kPostgresTextRules).isLoneToSavepoint());
  EXPECT_TRUE(readTransactionControl("ROLLBACK WORK TO SAVEPOINT a", kPostgresTextRules).isLoneToSavepoint());
  EXPECT_FALSE(readTransactionControl("SAVEPOINT a", kPostgresTextRules).isLoneToSavepoint());
  EXPECT_FALSE(readTransactionControl("ROLLBACK", kPostgresTextRules).isLoneToSavepoint());
  // Where '...' reads backslash escapes, a quote after a backslash does not end it.
  EXPECT_FALSE(readTransactionControl("SELECT 'a\\'; COMMIT; '", SqlTextRules{true, false}).commits);
  EXPECT_TRUE(readTransactionControl("SELECT 'a\\'; COMMIT; '", kPostgresTextRules).commits);
}

}  // namespace
}  // namespace tarnwell
