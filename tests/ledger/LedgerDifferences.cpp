#include "ledger/LedgerDifferences.h"

#include <algorithm>

namespace tarnwell::test::ledger {

namespace {

bool repeater(const Mode& mode) { return mode.repeater(); }
bool boundThrough(const Mode& mode) { return mode.backEnd == BackEnd::RepeaterBound; }

}  // namespace

const std::vector<DifferenceRow> kDifferences = {
    {Difference::kArrayFailsWhole, boundThrough, "insert",
     "autocommit on, no block: psqlODBC's batches each commit: the failing row's batch fails whole, the rows "
     "before it kept, those after it not run"},
    {Difference::kLatin1ArrayRefusedWhole, boundThrough, "insert",
     "LATIN1: an array with a value LATIN1 does not hold is refused whole (22P05), no row processed, statuses "
     "unset"},
    {Difference::kArrayOpeningLeftOut, boundThrough, "insert",
     "not walked: a failing array opening a transaction fails whole and leaves it failed or gone, unsaid"},
    {Difference::kArrayRunApartReturnsNoRows, boundThrough, "insert",
     "in a transaction, an array of INSERT ... RETURNING with a failing row: not every kept row's id comes back"},
    {Difference::kArrayAtExecutionRefused, boundThrough, "insert",
     "an array with values at execution is refused (HYC00) before anything runs; nothing is kept"},
    {Difference::kClientDeallocationRefused, repeater, "deallocate/discard/bad-text",
     "a text of DEALLOCATE ALL or DISCARD ALL is refused (HY000) before anything of it is sent"},
    {Difference::kDeallocationInsideABlockLeftOut, repeater, "do-block",
     "not walked with EXECUTE 'DEALLOCATE ALL': psqlODBC then recurses until the client process dies"},
    {Difference::kEndTextOnlyForABlock, repeater, "end-text",
     "walked as SQLEndTran unless it ends a client's block: psqlODBC loses count of the transaction after it"},
    {Difference::kFailureAfterOpeningSavepointLosesTheTransaction, repeater, "any failing statement",
     "in a transaction the client's SAVEPOINT opened, a failure may lose the transaction: 25S03, later 25P02"},
    {Difference::kSyntaxErrorLosesTheTransaction, repeater, "bad-text",
     "a syntax error in one message with psqlODBC's savepoint loses the transaction: a second record 25S03, "
     "later texts 25P02, a commit 25S03"},
    {Difference::kTransactionControlRunsDirect, repeater, "transaction control",
     "not walked through SQLPrepare + SQLExecute (psqlODBC loses count of the transaction): run directly"},
    {Difference::kSetTransactionAfterBeginInASavepoint, repeater, "set-transaction",
     "behind psqlODBC's savepoint (after BEGIN or any statement) another level, or READ WRITE in READ ONLY: "
     "25001, nothing takes"},
    {Difference::kReadOnlyBehindASavepointRefused, repeater, "set-transaction",
     "behind psqlODBC's savepoint READ ONLY would go when it releases it: refused (25001), nothing takes"},
    {Difference::kAutocommitOffCommitsTheClientsTransaction, repeater, "autocommit",
     "switched off inside a client's BEGIN, it commits that transaction"},
    {Difference::kPlanNameClashAfterALostBlock, boundThrough, "any prepared statement",
     "after a syntax error lost a client's block: 42P05 on a plan name of psqlODBC's own, nothing runs"},
};

Differences::Differences(const Mode& mode) {
  for (const DifferenceRow& row : kDifferences)
    if (row.applies(mode)) active_.push_back(row.what);
}

bool Differences::has(Difference what) const {
  return std::find(active_.begin(), active_.end(), what) != active_.end();
}

const DifferenceRow* Differences::row(Difference what) {
  for (const DifferenceRow& row : kDifferences)
    if (row.what == what) return &row;
  return nullptr;
}

}  // namespace tarnwell::test::ledger
