#include "postgres/StatementSurround.h"

namespace tarnwell {

namespace {

#define VANTRELO_SAVEPOINT "vantrelo_statement"

// Each preamble the driver sends, in both of its forms (see Preamble).
// A failure of the first two goes with the transaction they begin, or back to the savepoint that
// stands before them: they may run as statements the session parsed once.
constexpr Preamble kBegin{
    "BEGIN;SAVEPOINT " VANTRELO_SAVEPOINT ";\n", {"BEGIN", "SAVEPOINT " VANTRELO_SAVEPOINT}, 2, true};
constexpr Preamble kBeginAlone{"BEGIN;\n", {"BEGIN", nullptr}, 1};
constexpr Preamble kSavepoint{"SAVEPOINT " VANTRELO_SAVEPOINT ";\n", {"SAVEPOINT " VANTRELO_SAVEPOINT, nullptr}, 1};
// The last text's savepoint gives way to this one's: one level of savepoint at any time, however
// long the transaction (a server slows down for every session once one holds many).
constexpr Preamble kRenew{"RELEASE SAVEPOINT " VANTRELO_SAVEPOINT ";SAVEPOINT " VANTRELO_SAVEPOINT ";\n",
                          {"RELEASE SAVEPOINT " VANTRELO_SAVEPOINT, "SAVEPOINT " VANTRELO_SAVEPOINT},
                          2,
                          true};
// Before a text that handles savepoints itself, the driver's own is out of its way (a release of
// the driver's would release the client's made after it).
constexpr Preamble kRelease{
    "RELEASE SAVEPOINT " VANTRELO_SAVEPOINT ";\n", {"RELEASE SAVEPOINT " VANTRELO_SAVEPOINT, nullptr}, 1};
// A failure the driver could not roll back at once (the rows of a query that failed after its first
// rows were read) is rolled back before anything else; the savepoint stands after it.
constexpr Preamble kRecover{
    "ROLLBACK TO SAVEPOINT " VANTRELO_SAVEPOINT ";\n", {"ROLLBACK TO SAVEPOINT " VANTRELO_SAVEPOINT, nullptr}, 1};
constexpr Preamble kRecoverAndRelease{
    "ROLLBACK TO SAVEPOINT " VANTRELO_SAVEPOINT ";RELEASE SAVEPOINT " VANTRELO_SAVEPOINT ";\n",
    {"ROLLBACK TO SAVEPOINT " VANTRELO_SAVEPOINT, "RELEASE SAVEPOINT " VANTRELO_SAVEPOINT},
    2};

#undef VANTRELO_SAVEPOINT

}  // namespace

StatementSurround::Plan StatementSurround::plan(const TextShape& shape, PGTransactionStatusType status,
                                                bool manualCommit, bool driverTransaction) noexcept {
  using Refusal = Plan::Refusal;
  Plan plan;
  if (status != PQTRANS_INTRANS && status != PQTRANS_INERROR) standing_ = false;
  if (shape.copiesWithClient) {
    plan.refusal = Refusal::CopyWithClient;
    return plan;
  }
  if (shape.resetBeforeOthers) {
    plan.refusal = Refusal::ResetBeforeOthers;
    return plan;
  }
  const bool idle = status == PQTRANS_IDLE || status == PQTRANS_UNKNOWN;
  if (driverTransaction) return plan;  // the driver's own transaction, which ends after the text

  if (shape.controlsTransaction) {
    // The client ends, opens or marks the transaction itself: no savepoint of the driver's spans it.
    plan.clientTransaction = !idle;
    if (standing_ && (shape.lead == TextShape::Lead::Savepoint || shape.lead == TextShape::Lead::Other))
      plan.preamble = status == PQTRANS_INERROR ? kRecoverAndRelease : kRelease;
    else if (shape.lead == TextShape::Lead::Other && idle && manualCommit)
      plan.preamble = kBeginAlone;  // a later statement of the text ends what it begins
    plan.begins = idle && plan.preamble.count > 0;
    plan.clientTransaction = plan.clientTransaction || plan.begins;
    return plan;
  }
  if (shape.refusedInBlock) {
    // It runs as with autocommit on. The server would refuse it inside the client's transaction,
    // and in refusing end that transaction with the client's work in it.
    plan.outsideBlock = true;
    if (status == PQTRANS_INTRANS) plan.refusal = Refusal::InsideTransaction;
    return plan;
  }
  if (idle) {
    if (!manualCommit) return plan;
    plan.preamble = kBegin;
    plan.begins = true;
  } else if (status == PQTRANS_INTRANS) {
    plan.preamble = standing_ ? kRenew : kSavepoint;
  } else if (standing_) {
    plan.preamble = kRecover;
  } else {
    // A transaction the driver cannot bring back: the server answers for it.
    plan.clientTransaction = true;
    return plan;
  }
  plan.clientTransaction = true;
  plan.savepoint = true;
  return plan;
}

}  // namespace tarnwell
