// The transaction of a PostgreSQL session as its one owner keeps it, on the shared throwaway server:
// the state each kind of text leaves, what goes around the next text in each state, and what a
// failure leaves once it was undone.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness/PostgresLinkTest.h"
#include "postgres/PostgresStatement.h"
#include "postgres/PostgresTextShape.h"
#include "postgres/SessionTransaction.h"

namespace tarnwell::test {
namespace {

using State = SessionTransaction::State;

constexpr const char* kNothing = "";
constexpr const char* kBegin = "BEGIN;\n";
constexpr const char* kSet = "\n;SAVEPOINT vantrelo_statement";
constexpr const char* kRenew = "\n;RELEASE SAVEPOINT vantrelo_statement;SAVEPOINT vantrelo_statement";

class SessionTransactionTest : public PostgresLinkTest {
 protected:
  static void SetUpTestSuite() {
    (void)PostgresServer::shared().superuserPsql(
        "DROP TABLE IF EXISTS owner_t; CREATE TABLE owner_t (k int PRIMARY KEY); ALTER TABLE owner_t OWNER TO " +
            PostgresServer::shared().user(),
        PostgresServer::shared().database());
  }

  void SetUp() override {
    ASSERT_TRUE(SQL_SUCCEEDED(connect("SSLMODE=disable;")));
    (void)superuser("TRUNCATE owner_t");
  }

  // Runs each text on a statement of the connection; each one's return code.
  std::vector<SQLRETURN> run(const std::vector<std::string>& texts) {
    std::vector<SQLRETURN> codes;
    auto statement = conn->createStatement();
    for (const std::string& text : texts) codes.push_back(statement->executeCommand(text.c_str()));
    return codes;
  }
};

// Each state a client's texts reach, and what then goes around the next text of each kind.
TEST_F(SessionTransactionTest, WhatGoesAroundTheNextTextInEachState) {
  const struct {
    const char* name;
    bool autocommit;
    std::vector<std::string> before;
    State state;
    const char* text;  // the next text
    const char* ahead;
    const char* tail;
    State onSuccess;
  } cases[] = {
      // Autocommit on: nothing of the driver's goes with a text.
      {"autocommit on", true, {}, State::Idle, "INSERT INTO owner_t VALUES (1)", kNothing, kNothing, State::Idle},
      // Autocommit off: the BEGIN goes with the first text, and its tail sets the savepoint for the next.
      {"first text", false, {}, State::Idle, "INSERT INTO owner_t VALUES (1)", kBegin, kSet, State::Guarded},
      {"later text", false, {"SELECT 1"}, State::Guarded, "SELECT 2", kNothing, kRenew, State::Guarded},
      // SET TRANSACTION as the first statement runs at the top of the transaction, which stays fresh.
      {"characteristics first", false, {}, State::Idle, "SET TRANSACTION READ ONLY", kBegin, kNothing, State::Fresh},
      {"after characteristics",
       false,
       {"SET TRANSACTION ISOLATION LEVEL SERIALIZABLE"},
       State::Fresh,
       "SELECT 1",
       kNothing,
       kSet,
       State::Guarded},
      // A client's own BEGIN opens a fresh transaction; its first text sets the savepoint.
      {"client's BEGIN", true, {"BEGIN"}, State::Fresh, "SELECT 1", kNothing, kSet, State::Guarded},
      // The client's savepoints: the driver's next one stands above them.
      {"client's SAVEPOINT first", false, {}, State::Idle, "SAVEPOINT a", kBegin, kSet, State::Guarded},
      {"client's ROLLBACK TO",
       false,
       {"SAVEPOINT a", "SELECT 1"},
       State::Guarded,
       "ROLLBACK TO a",
       kNothing,
       kSet,
       State::Guarded},
      // The end of the transaction takes nothing with it.
      {"commit text", false, {"SELECT 1"}, State::Guarded, "COMMIT", kNothing, kNothing, State::Idle},
      // Transaction control among other statements leaves the savepoint in doubt.
      {"mixed control", true, {"BEGIN; SELECT 1"}, State::Unguarded, "COMMIT", kNothing, kNothing, State::Idle},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(SQL_SUCCEEDED(connect("SSLMODE=disable;")));
    ASSERT_EQ(conn->setAutocommit(c.autocommit ? SQL_AUTOCOMMIT_ON : SQL_AUTOCOMMIT_OFF), SQL_SUCCESS);
    for (const SQLRETURN rc : run(c.before)) EXPECT_TRUE(SQL_SUCCEEDED(rc));
    SessionTransaction& transaction = conn->transaction();
    EXPECT_EQ(transaction.state(), c.state);
    const SessionTransaction::Plan plan =
        transaction.plan(readTextShape(c.text), c.text, !c.autocommit, /*driverTransaction=*/false);
    EXPECT_EQ(std::string(plan.surround.aheadJoined), c.ahead);
    EXPECT_EQ(std::string(plan.surround.tailJoined), c.tail);
    EXPECT_EQ(plan.onSuccess, c.onSuccess);
  }
}

// A failure leaves the transaction as the text found it: back to the savepoint, or a fresh
// transaction begun again with what began it; a deadlock's rollback leaves nothing open.
TEST_F(SessionTransactionTest, AFailureLeavesTheTransactionAsTheTextFoundIt) {
  const struct {
    const char* name;
    bool autocommit;
    std::vector<std::string> texts;
    State state;
    const char* isolation;  // what the transaction reads of its isolation level afterwards
  } cases[] = {
      {"after work", false, {"INSERT INTO owner_t VALUES (1)", "selec"}, State::Guarded, "read committed"},
      {"first text", false, {"selec"}, State::Idle, "read committed"},
      {"first text that runs", false, {"SELECT 1/0"}, State::Idle, "read committed"},
      {"in a fresh transaction",
       false,
       {"SET TRANSACTION ISOLATION LEVEL SERIALIZABLE", "SELECT 1/0"},
       State::Fresh,
       "serializable"},
      {"the client's BEGIN", true, {"BEGIN ISOLATION LEVEL REPEATABLE READ", "selec"}, State::Fresh, "repeatable read"},
      {"an unknown savepoint", false, {"SELECT 1", "RELEASE SAVEPOINT nosuch"}, State::Guarded, "read committed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(SQL_SUCCEEDED(connect("SSLMODE=disable;")));
    ASSERT_EQ(conn->setAutocommit(c.autocommit ? SQL_AUTOCOMMIT_ON : SQL_AUTOCOMMIT_OFF), SQL_SUCCESS);
    const std::vector<SQLRETURN> codes = run(c.texts);
    EXPECT_EQ(codes.back(), SQL_ERROR);
    EXPECT_EQ(conn->transaction().state(), c.state);
    auto statement = conn->createStatement();
    ASSERT_TRUE(SQL_SUCCEEDED(statement->executeCommand("SELECT current_setting('transaction_isolation')")));
    ASSERT_TRUE(SQL_SUCCEEDED(statement->fetch()));
    char value[64] = {};
    SQLLEN length = 0;
    ASSERT_TRUE(SQL_SUCCEEDED(statement->getData(1, SQL_C_CHAR, value, sizeof value, &length)));
    EXPECT_STREQ(value, c.isolation);
    ASSERT_TRUE(SQL_SUCCEEDED(statement->closeCursor()));
    EXPECT_TRUE(SQL_SUCCEEDED(conn->endTran(SQL_COMMIT)));
  }
  // What was kept of the first case.
  EXPECT_EQ(superuser("SELECT string_agg(k::text, ',') FROM owner_t"), "1\n");
}

// A step of the driver's own (here a parse under a name) inside the client's transaction, in each
// state it can meet: its failure leaves the transaction and the driver's view of it as they were, so
// that the next failing text still undoes only itself; a statement it parsed outlives the savepoint it
// ran behind. A transaction failed already answers the step with its own refusal, and stays failed.
TEST_F(SessionTransactionTest, AStepOfTheDriversOwnLeavesTheTransactionAsItFoundIt) {
  const struct {
    const char* name;
    bool autocommit;
    std::vector<std::string> before;
    State state;
    const char* refusal;  // the SQLSTATE the failing step answers
  } cases[] = {
      {"no transaction", true, {}, State::Idle, "42601"},
      {"after work", false, {"INSERT INTO owner_t VALUES (1)"}, State::Guarded, "42601"},
      {"the client's BEGIN", true, {"BEGIN ISOLATION LEVEL REPEATABLE READ"}, State::Fresh, "42601"},
      {"mixed control", true, {"BEGIN; INSERT INTO owner_t VALUES (2)"}, State::Unguarded, "42601"},
      {"failed with nothing to go back to",
       false,
       {"INSERT INTO owner_t VALUES (3)", "RELEASE SAVEPOINT vantrelo_statement; SELECT 1/0"},
       State::Broken,
       "25P02"},
  };
  const RequestLimits limits = RequestLimits::within(0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(SQL_SUCCEEDED(connect("SSLMODE=disable;")));
    ASSERT_EQ(conn->setAutocommit(c.autocommit ? SQL_AUTOCOMMIT_ON : SQL_AUTOCOMMIT_OFF), SQL_SUCCESS);
    (void)run(c.before);
    SessionTransaction& transaction = conn->transaction();
    ASSERT_EQ(transaction.state(), c.state);
    const PGTransactionStatusType status = conn->lastTransactionStatus();
    auto parse = [&](const char* name, const char* text) {
      return transaction.ownStep([&](PGconn* link) { return PQsendPrepare(link, name, text, 0, nullptr) != 0; },
                                 limits);
    };
    Exchange refused = parse("step_refused", "selec");
    PgResultPtr answer = refused.takeAnswer();
    ASSERT_NE(answer, nullptr);
    EXPECT_STREQ(PQresultErrorField(answer.get(), PG_DIAG_SQLSTATE), c.refusal);
    EXPECT_EQ(transaction.state(), c.state);
    EXPECT_EQ(conn->lastTransactionStatus(), status);
    if (c.state == State::Broken) continue;
    Exchange parsed = parse("step_parsed", "SELECT 41 + 1");
    answer = parsed.takeAnswer();
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(PQresultStatus(answer.get()), PGRES_COMMAND_OK);
    EXPECT_EQ(transaction.state(), c.state);
    const std::vector<SQLRETURN> codes = run({"INSERT INTO owner_t VALUES (1/0)", "EXECUTE step_parsed"});
    EXPECT_EQ(codes[0], SQL_ERROR);
    EXPECT_TRUE(SQL_SUCCEEDED(codes[1]));
    EXPECT_EQ(conn->lastTransactionStatus(), status);
    EXPECT_TRUE(SQL_SUCCEEDED(conn->endTran(SQL_COMMIT)));
  }
  // The work before the steps stays.
  EXPECT_EQ(superuser("SELECT string_agg(k::text, ',' ORDER BY k) FROM owner_t"), "1,2\n");
}

}  // namespace
}  // namespace tarnwell::test
