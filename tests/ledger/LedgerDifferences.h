#pragma once
// Where a mode's answer is psqlODBC's own (the repeater hands the statement to it) and psqlODBC does
// not answer as the model: a named table of those differences, mode and step kind to what comes back
// instead. The walk expects what the table says there, so that the mode still runs and the difference
// stays in sight; each one met is counted and reported.
#include <string_view>
#include <vector>

#include "ledger/LedgerMode.h"

namespace tarnwell::test::ledger {

enum class Difference {
  // An array of INSERT ... RETURNING with a failing row, which the repeater runs again row by row
  // (inside the client's transaction, or one of its own with autocommit on): the rows that went in
  // are kept and said to be, but their RETURNING rows do not all come back (none, or the last row's).
  // The walk does not count them there.
  kArrayRunApartReturnsNoRows,
  // A parameter array whose values come at execution, bound through to psqlODBC (which names the
  // first row's buffer as every row's token): refused with HYC00 before anything runs.
  kArrayAtExecutionRefused,
  // The client's DEALLOCATE ALL, DEALLOCATE PREPARE ALL or DISCARD ALL would drop the statements
  // psqlODBC prepared on the server: the repeater refuses such a text (HY000) before anything of it is
  // sent (a text that only names them in a literal or a comment runs).
  kClientDeallocationRefused,
  // A DO block that runs EXECUTE 'DEALLOCATE ALL' drops psqlODBC's statements where the repeater cannot
  // see it; psqlODBC then fails to deallocate one of them again and again until the client process dies
  // of it. The walk leaves such a block out there.
  kDeallocationInsideABlockLeftOut,
  // A text the server cannot parse, inside a transaction, sent in one message with psqlODBC's savepoint
  // (with ParameterBinding=No every text; with it Yes a text by SQLExecDirect without bound values):
  // the savepoint falls with it and psqlODBC rolls the whole transaction back. The repeater makes the
  // loss visible: a second record 25S03, every later text refused with 25P02 until the client ends the
  // transaction, a commit answers 25S03 and a rollback ends it.
  kSyntaxErrorLosesTheTransaction,
  // The client's COMMIT or ROLLBACK text with autocommit off, or with no block open: psqlODBC loses
  // count of the transaction after it (no savepoint of its own goes before a later statement, whose
  // failure takes the transaction, told with 25S03 or the server's 25P02). The walk ends such a
  // transaction with SQLEndTran there, and sends the texts only to end a client's block.
  kEndTextOnlyForABlock,
  // A transaction-control text (BEGIN, START TRANSACTION, COMMIT, ROLLBACK, SET TRANSACTION, a client
  // savepoint) through SQLPrepare + SQLExecute: psqlODBC prepares it on the server and loses count of
  // the transaction (its own COMMIT after the next statement, 42P05 at the next prepare, "internal
  // SAVEPOINT failed"). The walk runs these texts with SQLExecDirect there.
  kTransactionControlRunsDirect,
  // SET TRANSACTION once psqlODBC's own savepoint goes before it (after a client's BEGIN, or after any
  // statement of the transaction but SET TRANSACTION, after which the repeater begins the transaction
  // anew): PostgreSQL answers as inside a subtransaction, so another isolation
  // level than the transaction's is refused (25001) and nothing of the text takes, and so is READ WRITE
  // in a READ ONLY transaction, even before the transaction's first query.
  kSetTransactionAfterBeginInASavepoint,
  // SET TRANSACTION READ ONLY behind psqlODBC's savepoint (after a client's BEGIN, or once a statement
  // of the transaction succeeded): PostgreSQL drops the access mode when psqlODBC releases its
  // savepoint, so the repeater reads it back and refuses the text (25001); the transaction stays as it was.
  kReadOnlyBehindASavepointRefused,
  // Autocommit switched off inside a client's BEGIN: psqlODBC commits that transaction.
  kAutocommitOffCommitsTheClientsTransaction,
};

struct DifferenceRow {
  Difference what;
  bool (*applies)(const Mode& mode);
  std::string_view step;     // the kind of step it concerns
  std::string_view instead;  // what comes back instead of the model's answer
};

extern const std::vector<DifferenceRow> kDifferences;

class Differences {
 public:
  explicit Differences(const Mode& mode);
  bool has(Difference what) const;
  static const DifferenceRow* row(Difference what);

 private:
  std::vector<Difference> active_;
};

}  // namespace tarnwell::test::ledger
