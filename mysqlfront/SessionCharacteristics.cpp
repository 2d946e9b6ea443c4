/*
 * Carries out MySQL's SET TRANSACTION and SET SESSION TRANSACTION with the dialect's own session
 * statements, run through the front connection. take either answers a statement here or hands it
 * back to run as the client's. A SET TRANSACTION that take answers sets next_ to Pending; the
 * textRan and transactionEnded hooks move it to Begun, and settle then sets back what was saved or
 * owed and returns it to None. Each change of client_ or forNext_ is followed by
 * keepOnNewSessions. take, ranInTransaction and settle change the state under the connection's
 * server lock.
 */
#include "mysqlfront/SessionCharacteristics.h"

#include <string>

#include "framework/diagnostics/DiagnosticHeader.h"
#include "framework/handles/Connection.h"
#include "mysqlfront/MySQLImpersonatorConnection.h"

namespace tarnwell {

SessionCharacteristics::Taken SessionCharacteristics::take(const TransactionCharacteristics& statement,
                                                           MySQLImpersonatorConnection& front,
                                                           DiagnosticHeader& diagnostics) {
  // Held for the whole of take, so the state below changes under the same lock that settle and
  // ranInTransaction take.
  const ServerLock server = front.lockServer();
  const TargetDialect& dialect = front.dialect();
  const std::string text = dialect.sessionCharacteristicsText(statement.modes);
  if (statement.scope == CharacteristicsScope::Session) {
    const SQLRETURN rc = front.runSessionText(text, nullptr, diagnostics);
    // Inside a transaction the database answers for it there; it is set again once that ended.
    if (rc == SQL_NO_DATA) return {};
    // Only modes that a pending SET TRANSACTION has already saved are updated, so the restore in
    // settle gives the new session value and not the one read before; a failure is still answered
    // here with its code.
    if (succeeded(rc)) {
      // A SET TRANSACTION's next transaction takes these too, as MySQL's does: what comes back
      // after it is the session's new value.
      saved_.updateFrom(statement.modes);
      client_.setFrom(statement.modes);
      keepOnNewSessions(front);
      if (front.isTracing()) front.trace("// SET SESSION TRANSACTION: the session's characteristics set on their own");
    }
    return {true, rc};
  }
  // With autocommit off the next transaction opens with this statement, where it applies; inside
  // one the database answers for it.
  if (front.getAutocommit() == SQL_AUTOCOMMIT_OFF) return {};
  // Only a statement that starts a pending set may drop what save read on failure; otherwise
  // saved_ still holds the session's own values from before an earlier SET TRANSACTION.
  const bool first = next_.load(std::memory_order_relaxed) == Next::None;
  SQLRETURN rc = save(statement.modes, front, diagnostics);
  if (succeeded(rc)) rc = front.runSessionText(text, nullptr, diagnostics);
  if (!succeeded(rc) || rc == SQL_NO_DATA) {
    if (first) saved_ = {};
    // A transaction is open (the client's block): the statement is the database's to answer there.
    if (rc == SQL_NO_DATA) return {};
    return {true, rc};
  }
  // After None or Begun, an earlier SET TRANSACTION no longer applies; while it is still Pending,
  // a second one adds to it, so READ ONLY followed by ISOLATION LEVEL SERIALIZABLE leaves both for
  // the next transaction.
  if (next_.load(std::memory_order_relaxed) != Next::Pending) forNext_ = {};
  forNext_.setFrom(statement.modes);
  next_.store(Next::Pending, std::memory_order_relaxed);
  keepOnNewSessions(front);
  if (front.isTracing())
    front.trace(
        "// SET TRANSACTION with autocommit on: the session's characteristics until the next transaction began");
  return {true, rc};
}

SQLRETURN SessionCharacteristics::save(const TransactionModes& modes, MySQLImpersonatorConnection& front,
                                       DiagnosticHeader& diagnostics) {
  // Only modes not saved yet are read: while a set is pending the session shows its values, so
  // reading a saved mode again would record the pending value as the session's own.
  const TransactionModes missing = saved_.missingOf(modes);
  if (missing.empty()) return SQL_SUCCESS;
  const TargetDialect& dialect = front.dialect();
  std::vector<std::string> row;
  const SQLRETURN rc = front.runSessionText(dialect.sessionCharacteristicsQuery(), &row, diagnostics);
  // SQL_NO_DATA, an open transaction, goes back to take unchanged, which then passes the statement
  // to the back end.
  if (!succeeded(rc) || rc == SQL_NO_DATA) return rc;
  const std::optional<TransactionModes> own = dialect.readSessionCharacteristics(row);
  if (!own) {
    return diagnostics.fail("HY000", 0,
                            "The session's transaction characteristics could not be read, so they could not be set "
                            "back after the next transaction: nothing was set");
  }
  if (missing.isolation != IsolationLevel::Unset) saved_.isolation = own->isolation;
  if (missing.access != AccessMode::Unset) saved_.access = own->access;
  return SQL_SUCCESS;
}

void SessionCharacteristics::ranInTransaction(const TransactionModes& modes, MySQLImpersonatorConnection& front) {
  const ServerLock server = front.lockServer();
  owed_.setFrom(modes);
  owes_.store(true, std::memory_order_relaxed);
  // So that restoring after a begun SET TRANSACTION gives this new session value.
  saved_.updateFrom(modes);
  client_.setFrom(modes);
  keepOnNewSessions(front);
}

void SessionCharacteristics::keepOnNewSessions(MySQLImpersonatorConnection& front) const {
  TransactionModes modes = client_;
  if (next_.load(std::memory_order_relaxed) == Next::Pending) modes.setFrom(forNext_);
  front.keepSessionText(modes.empty() ? std::string() : front.dialect().sessionCharacteristicsText(modes));
}

void SessionCharacteristics::settle(MySQLImpersonatorConnection& front) {
  // Read without the lock, so the usual case, with nothing pending or owed, costs no lock after
  // each client text.
  if (next_.load(std::memory_order_relaxed) == Next::None && !owes_.load(std::memory_order_relaxed)) return;
  const ServerLock server = front.lockServer();
  const bool begun = next_.load(std::memory_order_relaxed) == Next::Begun;
  if (!begun && owed_.empty()) return;
  // Owed modes go over the saved ones: saved {ReadCommitted} and owed {Serializable, ReadOnly}
  // give one statement setting Serializable and ReadOnly.
  TransactionModes target = begun ? saved_ : TransactionModes{};
  target.setFrom(owed_);
  if (!target.empty()) {
    // Its errors reach no client: settle runs ahead of a client's text, and whatever failed stays
    // owed for the next call.
    DiagnosticHeader scratch(nullptr);
    const SQLRETURN rc = front.runSessionText(front.dialect().sessionCharacteristicsText(target), nullptr, scratch);
    // Still inside the transaction, or not set: it stays owed.
    if (!succeeded(rc) || rc == SQL_NO_DATA) return;
    if (front.isTracing()) front.trace("// the session's own transaction characteristics set again");
  }
  // The pending set ends only after its restore ran, and the kept text then loses forNext_.
  if (begun) {
    next_.store(Next::None, std::memory_order_relaxed);
    saved_ = {};
    forNext_ = {};
    keepOnNewSessions(front);
  }
  owed_ = {};
  owes_.store(false, std::memory_order_relaxed);
}

// Clears only this record; it sends nothing to the database and leaves the back end's kept text as
// it is.
void SessionCharacteristics::forget() noexcept {
  next_.store(Next::None, std::memory_order_relaxed);
  saved_ = {};
  owed_ = {};
  owes_.store(false, std::memory_order_relaxed);
  client_ = {};
  forNext_ = {};
}

}  // namespace tarnwell
