#include "ledger/LedgerDifferences.h"

#include <algorithm>

namespace tarnwell::test::ledger {

namespace {

bool repeater(const Mode& mode) { return mode.repeater(); }
bool boundThrough(const Mode& mode) { return mode.backEnd == BackEnd::RepeaterBound; }

}  // namespace

const std::vector<DifferenceRow> kDifferences = {
    {Difference::kDeadlockUndoesOnlyTheStatement, repeater, "deadlock",
     "the client's victim statement answers 40P01 and only it is undone; the transaction goes on"},
    {Difference::kSerializationUndoesOnlyTheStatement, repeater, "conflict",
     "40001 undoes only the statement; the transaction goes on"},
    {Difference::kArrayFailsWhole, boundThrough, "insert",
     "an array with a failing row fails whole: SQL_ERROR, every status SQL_PARAM_ERROR, no row kept"},
    {Difference::kArrayAtExecutionRefused, boundThrough, "insert",
     "an array with values at execution is refused (HYC00) before anything runs; nothing is kept"},
    {Difference::kClientDeallocationLeftOut, repeater, "deallocate/discard/do-block",
     "not walked: after the client's DEALLOCATE ALL or DISCARD ALL psqlODBC recurses until the process dies"},
    {Difference::kTransactionControlRunsDirect, repeater, "transaction control",
     "not walked through SQLPrepare + SQLExecute (psqlODBC loses count of the transaction): run directly"},
    {Difference::kSetTransactionAfterBeginInASavepoint, repeater, "set-transaction",
     "right after a client's BEGIN an isolation level (or READ WRITE in READ ONLY): 25001, nothing takes"},
    {Difference::kAutocommitOffCommitsTheClientsTransaction, repeater, "autocommit",
     "switched off inside a client's BEGIN, it commits that transaction"},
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
