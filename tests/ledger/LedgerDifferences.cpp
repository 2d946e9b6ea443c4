/*
 * Holds the table of known differences and answers, for one mode, which of them are in force. A
 * Differences object filters kDifferences once, at construction, through each row's predicate and
 * keeps the matching kinds in table order. has() then searches only that list, while the static
 * row() looks a kind up in the whole table whatever the mode.
 */
#include "ledger/LedgerDifferences.h"

#include <algorithm>

namespace tarnwell::test::ledger {

namespace {

// Predicate for the rows that hold in every mode whose repeater() is true.
bool repeater(const Mode& mode) { return mode.repeater(); }
// Predicate for the rows that hold only when the back end is BackEnd::RepeaterBound.
bool boundThrough(const Mode& mode) { return mode.backEnd == BackEnd::RepeaterBound; }

}  // namespace

// Each row pairs a kind with the predicate that picks its modes, the step kind it concerns and the
// answer that comes back instead. row() returns the first match, so a kind listed twice would only
// ever be found at its first row.
const std::vector<DifferenceRow> kDifferences = {
    {Difference::kArrayRunApartReturnsNoRows, boundThrough, "insert",
     "an array of INSERT ... RETURNING with a failing row, run again row by row: not every kept row's id comes back"},
    {Difference::kArrayAtExecutionRefused, boundThrough, "insert",
     "an array with values at execution is refused (HYC00) before anything runs; nothing is kept"},
    {Difference::kClientDeallocationRefused, repeater, "deallocate/discard/bad-text",
     "a text of DEALLOCATE ALL or DISCARD ALL is refused (HY000) before anything of it is sent"},
    {Difference::kDeallocationInsideABlockLeftOut, repeater, "do-block",
     "not walked with EXECUTE 'DEALLOCATE ALL': psqlODBC then recurses until the client process dies"},
    {Difference::kEndTextOnlyForABlock, repeater, "end-text",
     "walked as SQLEndTran unless it ends a client's block: psqlODBC loses count of the transaction after it"},
    {Difference::kSyntaxErrorLosesTheTransaction, repeater, "bad-text",
     "a syntax error in one message with psqlODBC's savepoint loses the transaction: a second record 25S03, "
     "later texts 25P02, a commit 25S03"},
    {Difference::kTransactionControlRunsDirect, repeater, "transaction control",
     "not walked through SQLPrepare + SQLExecute (psqlODBC loses count of the transaction): run directly"},
    {Difference::kSetTransactionAfterBeginInASavepoint, repeater, "set-transaction",
     "behind psqlODBC's savepoint (after BEGIN or any statement but SET TRANSACTION) another level, or READ "
     "WRITE in READ ONLY: "
     "25001, nothing takes"},
    {Difference::kReadOnlyBehindASavepointRefused, repeater, "set-transaction",
     "behind psqlODBC's savepoint READ ONLY would go when it releases it: refused (25001), nothing takes"},
    {Difference::kAutocommitOffCommitsTheClientsTransaction, repeater, "autocommit",
     "switched off inside a client's BEGIN, it commits that transaction"},
};

Differences::Differences(const Mode& mode) {
  for (const DifferenceRow& row : kDifferences)
    if (row.applies(mode)) active_.push_back(row.what);
}

// Linear search over the active kinds; a kind whose predicate rejected the mode answers false.
bool Differences::has(Difference what) const {
  return std::find(active_.begin(), active_.end(), what) != active_.end();
}

// Searches the whole table, not just the kinds in force, and gives nullptr for a kind the table
// does not list.
const DifferenceRow* Differences::row(Difference what) {
  for (const DifferenceRow& row : kDifferences)
    if (row.what == what) return &row;
  return nullptr;
}

}  // namespace tarnwell::test::ledger
