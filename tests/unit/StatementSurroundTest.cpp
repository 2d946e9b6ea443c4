// What a text is, read once, and what the driver sends around it on a PostgreSQL session: the
// transaction control it holds anywhere, COPY with the client, resets of the session, statements the
// server refuses inside a transaction block; and the BEGIN, statement savepoint or release that goes
// ahead of it, decided from the server's transaction state, never from the autocommit flag alone.
#include <gtest/gtest.h>

#include <string>

#include "postgres/PostgresTextShape.h"
#include "postgres/StatementSurround.h"

namespace tarnwell {
namespace {

using Lead = TextShape::Lead;

TEST(PostgresTextShape, EveryQuestionFromOneRead) {
  const struct {
    const char* text;
    Lead lead;
    unsigned statements;
    bool controls;
    bool reading;
    bool batchable;
    bool resets;
    bool resetBeforeOthers;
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
    const TextShape shape = readTextShape(c.text);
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
  EXPECT_EQ(readTextShape(text, SqlTextRules{false, false}).statements, 2U);
  EXPECT_EQ(readTextShape(text, SqlTextRules{true, false}).statements, 1U);
  EXPECT_TRUE(readTextShape(text, SqlTextRules{true, false}).loneReadingQuery);
}

TEST(StatementSurround, DecidedFromTheServersTransactionState) {
  using Refusal = StatementSurround::Plan::Refusal;
  constexpr const char* kNone = "";
  constexpr const char* kBegin = "BEGIN;SAVEPOINT vantrelo_statement;\n";
  constexpr const char* kSavepoint = "SAVEPOINT vantrelo_statement;\n";
  constexpr const char* kRenew = "RELEASE SAVEPOINT vantrelo_statement;SAVEPOINT vantrelo_statement;\n";
  constexpr const char* kRelease = "RELEASE SAVEPOINT vantrelo_statement;\n";
  constexpr const char* kRecover = "ROLLBACK TO SAVEPOINT vantrelo_statement;\n";
  const struct {
    const char* text;
    PGTransactionStatusType status;
    bool manualCommit;
    bool driverTransaction;
    bool standing;  // the statement savepoint stands from the text before
    const char* preamble;
    Refusal refusal;
    bool savepoint;
    bool begins;
    bool clientTransaction;
  } cases[] = {
      // Autocommit on, no transaction: the text alone.
      {"SELECT 1", PQTRANS_IDLE, false, false, false, kNone, Refusal::None, false, false, false},
      // Autocommit off: the BEGIN rides with the first text, which runs behind the savepoint.
      {"SELECT 1", PQTRANS_IDLE, true, false, false, kBegin, Refusal::None, true, true, true},
      {"SELECT 1", PQTRANS_UNKNOWN, true, false, false, kBegin, Refusal::None, true, true, true},
      // A client's own BEGIN with autocommit on: its transaction is kept whole all the same.
      {"SELECT LASTVAL()", PQTRANS_INTRANS, false, false, false, kSavepoint, Refusal::None, true, false, true},
      {"INSERT INTO t VALUES (1)", PQTRANS_INTRANS, true, false, true, kRenew, Refusal::None, true, false, true},
      // A failure the driver could not undo at once is undone before anything else.
      {"SELECT 1", PQTRANS_INERROR, true, false, true, kRecover, Refusal::None, true, false, true},
      {"SELECT 1", PQTRANS_INERROR, true, false, false, kNone, Refusal::None, false, false, true},
      // A read-only source's own transaction with autocommit on ends after the text.
      {"SELECT 1", PQTRANS_INTRANS, false, true, false, kNone, Refusal::None, false, false, false},
      // The client's transaction control: no savepoint of the driver's spans it.
      {"COMMIT", PQTRANS_INTRANS, true, false, true, kNone, Refusal::None, false, false, true},
      {"ROLLBACK", PQTRANS_INERROR, true, false, true, kNone, Refusal::None, false, false, true},
      {"SAVEPOINT a", PQTRANS_INTRANS, true, false, true, kRelease, Refusal::None, false, false, true},
      {"ROLLBACK TO a", PQTRANS_INERROR, true, false, true,
       "ROLLBACK TO SAVEPOINT vantrelo_statement;RELEASE SAVEPOINT vantrelo_statement;\n", Refusal::None, false, false,
       true},
      {"BEGIN", PQTRANS_IDLE, true, false, false, kNone, Refusal::None, false, false, false},
      {"INSERT INTO t VALUES (1); COMMIT", PQTRANS_IDLE, true, false, false, "BEGIN;\n", Refusal::None, false, true,
       true},
      // Outside any block, or refused when the client's transaction holds work.
      {"VACUUM t", PQTRANS_IDLE, true, false, false, kNone, Refusal::None, false, false, false},
      {"REINDEX (CONCURRENTLY) INDEX x", PQTRANS_INTRANS, true, false, true, kNone, Refusal::InsideTransaction, false,
       false, false},
      // Refused before anything is sent.
      {"COPY (SELECT 1) TO STDOUT; INSERT INTO plain VALUES (55)", PQTRANS_IDLE, false, false, false, kNone,
       Refusal::CopyWithClient, false, false, false},
      {"RESET ALL; INSERT INTO plain VALUES (1)", PQTRANS_IDLE, false, false, false, kNone, Refusal::ResetBeforeOthers,
       false, false, false},
  };
  for (const auto& c : cases) {
    StatementSurround surround;
    if (c.standing) surround.standAgain();
    const StatementSurround::Plan plan =
        surround.plan(readTextShape(c.text), c.status, c.manualCommit, c.driverTransaction);
    const std::string label = std::string(c.text) + " in state " + std::to_string(c.status);
    EXPECT_EQ(plan.preamble.count > 0 ? std::string(plan.preamble.joined) : std::string(), c.preamble) << label;
    EXPECT_EQ(plan.refusal, c.refusal) << label;
    EXPECT_EQ(plan.savepoint, c.savepoint) << label;
    EXPECT_EQ(plan.begins, c.begins) << label;
    EXPECT_EQ(plan.clientTransaction, c.clientTransaction) << label;
    surround.sent(plan);
    EXPECT_EQ(surround.standing(), c.savepoint) << label;
  }
}

// The savepoint that stood for an earlier transaction is not taken for one of a later transaction.
TEST(StatementSurround, ForgetsItsSavepointWhenTheTransactionEnds) {
  StatementSurround surround;
  surround.standAgain();
  const StatementSurround::Plan plan = surround.plan(readTextShape("SELECT 1"), PQTRANS_IDLE, true, false);
  EXPECT_EQ(std::string(plan.preamble.joined), "BEGIN;SAVEPOINT vantrelo_statement;\n");
}

}  // namespace
}  // namespace tarnwell
