#include "postgres/PostgresReadOnlySession.h"

#include <cstring>
#include <string>

#include "framework/diagnostics/DiagnosticHeader.h"
#include "postgres/PostgresConnection.h"

namespace tarnwell {

namespace {

constexpr const char* kNotReadOnly = "The transaction could not be made read-only";

[[nodiscard]] std::string messageOf(const PGresult* result, const Exchange& x) {
  std::string message = result != nullptr && *PQresultErrorMessage(result) != '\0'
                            ? std::string(PQresultErrorMessage(result))
                            : (x.linkError.empty() ? std::string(kNotReadOnly) : x.linkError);
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) message.pop_back();
  return message;
}

}  // namespace

SQLRETURN PostgresReadOnlySession::makeTransactionReadOnly(DiagnosticHeader& diagnostics) {
  // Autocommit off sends a BEGIN before the first statement of a transaction anyway: this is that
  // round trip. An open transaction (a text that still holds the link made it) is only made so.
  const bool idle = connection_.lastTransactionStatus() == PQTRANS_IDLE;
  Exchange x =
      connection_.exchange(idle ? kBeginReadOnlyTransaction : kMakeTransactionReadOnly, connection_.readOnlyLimits());
  const PgResultPtr answer = x.takeAnswer();
  const bool done = !x.linkLost && !x.abandoned && x.interrupt == Exchange::Interrupt::None && x.refusal.empty() &&
                    answer != nullptr && PQresultStatus(answer.get()) == PGRES_TUPLES_OK &&
                    connection_.lastTransactionStatus() == PQTRANS_INTRANS;
  // With autocommit off the transaction it opened is the client's, with nothing of the client's in it
  // yet: should its first text fail, it is begun again the same way.
  if (done && idle && !autocommits()) connection_.transactionAsIs().beganForClient(kBeginReadOnlyTransaction);
  if (connection_.isTracing())
    connection_.trace(std::string("// transaction made read-only  ret: ") + (done ? "0" : "-1"));
  if (done) return SQL_SUCCESS;
  if (x.interrupt != Exchange::Interrupt::None) {
    const bool timedOut = x.interrupt == Exchange::Interrupt::TimedOut;
    return diagnostics.fail(timedOut ? "HYT00" : "HY008", 0, timedOut ? "Query timeout expired" : "Operation canceled");
  }
  if (x.linkLost || x.abandoned) {
    // Nothing of the client's ran; the next statement opens a new session.
    connection_.linkLost(false);
    return diagnostics.fail("08S01", 0, (std::string(kNotReadOnly) + ": " + messageOf(answer.get(), x)).c_str());
  }
  const char* state = answer != nullptr ? PQresultErrorField(answer.get(), PG_DIAG_SQLSTATE) : nullptr;
  diagnostics.postDiagnostic(state != nullptr && std::strlen(state) == 5 ? state : "HY000", 0,
                             messageOf(answer.get(), x).c_str(), -1, -1,
                             answer != nullptr ? DiagnosticOrigin::Server : DiagnosticOrigin::Driver);
  return SQL_ERROR;
}

void PostgresReadOnlySession::rollbackTransaction() {
  if (!connection_.isConnected() || !connection_.session().isOpen()) return;
  if (connection_.lastTransactionStatus() == PQTRANS_IDLE) return;
  connection_.transactionAsIs().ended();
  const Exchange x = connection_.exchange("ROLLBACK", RequestLimits::within(connection_.getConnectionTimeout()));
  // A link lost here took the transaction with it: the server rolled it back.
  if (x.linkLost || x.abandoned) connection_.linkLost(false);
  if (connection_.isTracing())
    connection_.trace(std::string("// read-only transaction ended  ret: ") + (x.anySucceeded() ? "0" : "-1"));
}

void PostgresReadOnlySession::closeReaders(const std::vector<const void*>&) {
  // At most one text holds the link: its rest goes into its statement's memory.
  connection_.session().releaseHeldLink();
}

bool PostgresReadOnlySession::autocommits() const { return connection_.getAutocommit() != SQL_AUTOCOMMIT_OFF; }

}  // namespace tarnwell
