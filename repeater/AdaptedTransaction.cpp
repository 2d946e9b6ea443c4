#include "repeater/AdaptedTransaction.h"

#include <string>
#include <string_view>
#include <vector>

#include "framework/diagnostics/DiagnosticHeader.h"
#include "repeater/AdaptedSessionText.h"
#include "repeater/ODBCRepeaterConnection.h"

namespace tarnwell {

namespace {

// In front of a client's RELEASE or ROLLBACK TO: the one consumes it when it works (it names a
// savepoint set before), and a failure goes back to it.
constexpr char kGuardSavepoint[] = "SAVEPOINT tarnwell_savepoint_work";
constexpr char kGuardUndo[] =
    "ROLLBACK TO SAVEPOINT tarnwell_savepoint_work; RELEASE SAVEPOINT tarnwell_savepoint_work";

[[nodiscard]] bool endsWholeTransaction(std::string_view state) noexcept {
  return state == "40P01" || state == "40001";
}

// psqlODBC runs every statement of a transaction but its first behind a savepoint of its own, and
// PostgreSQL drops a READ ONLY set inside a savepoint when the savepoint goes.
// SHOW takes no snapshot: a SET TRANSACTION ISOLATION LEVEL after the question still finds the
// transaction before its first query.
constexpr char kReadOnlyQuery[] = "SHOW transaction_read_only";
constexpr char kReadOnlyDroppedState[] = "25001";
constexpr char kReadOnlyDroppedMessage[] =
    "SET TRANSACTION READ ONLY did not take: this data source's driver runs it behind a savepoint of its own once "
    "the transaction holds a statement, and the server drops the setting with that savepoint. The transaction is "
    "still read-write; set READ ONLY as the transaction's first statement, or begin it with START TRANSACTION READ "
    "ONLY";

// psqlODBC reads a statement's kind by its first word: behind a comment, these are work to it.
constexpr char kWorkForTheDriver[] = "/* work */ SAVEPOINT tarnwell_opened; RELEASE SAVEPOINT tarnwell_opened";

// psqlODBC marks its transaction failed when a ROLLBACK completes, and clears the mark only when a
// transaction it saw begin ends. After a rollback outside any transaction (autocommit on, no block)
// the mark stays: from then on it keeps the prepared statements of freed handles on the server (to
// drop them at a transaction's end that never comes), so that a later handle at the same address
// prepares under a name the server still holds (42P05) ever after. A transaction begun and rolled
// back in its sight clears the mark.
constexpr char kDriverRollbackMarkCleared[] = "BEGIN; ROLLBACK";

constexpr char kLostTransactionMessage[] =
    "The transaction was rolled back when a statement in it failed; nothing runs in it until it is ended: a "
    "rollback ends it, a commit answers that it was rolled back";

}  // namespace

void AdaptedTransaction::reset(bool followed) noexcept {
  followed_ = followed;
  ended();
}

void AdaptedTransaction::ended() noexcept {
  characteristics_.clear();
  work_ = false;
  block_ = false;
  failed_ = false;
  lost_ = false;
  guarded_ = false;
  driverGuards_ = false;
}

bool AdaptedTransaction::isOpen() const noexcept {
  return connection_.getAutocommit() == SQL_AUTOCOMMIT_OFF || (followed_ && block_);
}

bool AdaptedTransaction::holdsWork() const noexcept {
  return connection_.getAutocommit() == SQL_AUTOCOMMIT_OFF ? work_ : block_;
}

AdaptedTransaction::Standing AdaptedTransaction::ask() {
  std::vector<std::string> row;
  DiagnosticHeader failures(nullptr);
  const SQLRETURN rc = connection_.runOnAdaptedConnection(kStandingQuery, &row, &failures);
  Standing standing = Standing::Unknown;
  if (succeeded(rc) && !row.empty()) {
    standing = row[0] == "held" ? Standing::Held : Standing::Gone;
    connection_.endTransactionOfQuestion(standing == Standing::Gone);
  } else if (const DiagnosticRecord* reason = failures.getRecord(1);
             reason != nullptr && reason->getSqlstate() == kFailedTransactionState) {
    standing = Standing::Failed;
  }
  if (connection_.isTracing()) {
    static constexpr const char* kNames[] = {"stands", "has failed", "is gone", "is not known"};
    connection_.trace(std::string("// the transaction ") + kNames[static_cast<int>(standing)]);
  }
  return standing;
}

bool AdaptedTransaction::readOnlyTook() {
  std::vector<std::string> row;
  DiagnosticHeader failures(nullptr);
  // What cannot be read is taken for read-write: success is answered only for a setting seen to hold.
  return succeeded(connection_.runOnAdaptedConnection(kReadOnlyQuery, &row, &failures)) && !row.empty() &&
         row[0] == "on";
}

bool AdaptedTransaction::endedWhole(DiagnosticHeader& diagnostics) {
  DiagnosticRecord* reason = diagnostics.getRecord(1);
  if (reason == nullptr || !endsWholeTransaction(reason->getSqlstate())) return false;
  reason->setSqlstate(kTransactionEndedState);
  if (isOpen()) {
    // The other session of the deadlock waits for the locks this one holds: they go at once, and
    // the client retries the whole transaction.
    connection_.trace("// a deadlock or serialization failure: the transaction is rolled back");
    (void)connection_.rollBackAdaptedTransaction();
    ended();
  }
  return true;
}

void AdaptedTransaction::checkAfterFailure(DiagnosticHeader& diagnostics) {
  if (endedWhole(diagnostics)) return;
  const bool autocommitOff = connection_.getAutocommit() == SQL_AUTOCOMMIT_OFF;
  if (!autocommitOff && !block_) return;
  switch (ask()) {
    case Standing::Held: break;
    case Standing::Failed:
      if (!holdsWork()) {
        // No savepoint of psqlODBC's stood in front of the transaction's first statement (it lost
        // count of the transaction after a client's COMMIT or ROLLBACK text): with nothing of the
        // client's in it, rolling it back leaves the failure undoing only itself.
        connection_.trace("// the transaction's first statement failed it: rolled back, nothing of the client's lost");
        (void)connection_.rollBackAdaptedTransaction();
        ended();
        break;
      }
      // Until a rollback to one of its savepoints mends it (which the server allows), or it ends.
      failed_ = true;
      break;
    case Standing::Gone:
      if (holdsWork()) {
        // After the statement's own record, which says what failed.
        lost_ = true;
        diagnostics.appendDiagnostic(kRolledBackState, 0, kRolledBackMessage, -1, -1);
      }
      block_ = false;
      driverGuards_ = false;
      break;
    case Standing::Unknown: break;
  }
}

SQLRETURN AdaptedTransaction::beforeText(const TransactionControlText& shape, DiagnosticHeader& diagnostics) {
  guarded_ = false;
  characteristicsText_ = followed_ && shape.isLoneCharacteristics();
  restating_ = false;
  if (characteristicsText_ && !lost_ && !failed_ && !characteristics_.empty() &&
      connection_.getAutocommit() == SQL_AUTOCOMMIT_OFF) {
    // Nothing but settings is lost, and they go again in front of this one (sentForm).
    const std::string earlier = characteristics_;
    if (succeeded(connection_.rollBackAdaptedTransaction())) {
      connection_.trace("// SET TRANSACTION again before the first statement: the transaction begins anew with it");
      ended();
      characteristics_ = earlier;
      restating_ = true;
    }
  }
  if (followed_ && !lost_ && !failed_ && shape.isLoneToSavepoint() && isOpen()) {
    // psqlODBC sends no savepoint of its own in front of savepoint commands.
    DiagnosticHeader failures(nullptr);
    guarded_ = succeeded(connection_.runOnAdaptedConnection(kGuardSavepoint, nullptr, &failures));
    connection_.trace(guarded_ ? "// the repeater's savepoint stands in front of the client's"
                               : "// the repeater's savepoint could not be set");
  }
  if (!followed_ || !lost_) return SQL_SUCCESS;
  // The client learns here that its transaction is gone; a rollback ends it as asked.
  if (shape.isLoneRollback()) {
    ended();
    return SQL_SUCCESS;
  }
  if (shape.isLoneCommit()) {
    connection_.trace("// COMMIT of a transaction that is gone: not sent");
    (void)connection_.rollBackAdaptedTransaction();
    ended();
    return diagnostics.fail(kRolledBackState, 0, kRolledBackMessage);
  }
  connection_.trace("// text not sent: the transaction is gone");
  return diagnostics.fail(kLostTransactionState, 0, kLostTransactionMessage);
}

std::string AdaptedTransaction::sentForm(const std::string& text) {
  if (!characteristicsText_) return text;
  sentCharacteristics_ = restating_ ? characteristics_ + ";\n" + text : text;
  return sentCharacteristics_;
}

void AdaptedTransaction::restoreCharacteristics(const std::string& earlier) {
  DiagnosticHeader failures(nullptr);
  if (!succeeded(connection_.runOnAdaptedConnection(earlier.c_str(), nullptr, &failures))) {
    connection_.trace("// the transaction's earlier SET TRANSACTION could not be set again");
    return;
  }
  connection_.trace("// the transaction's earlier SET TRANSACTION set again");
  work_ = true;
  driverGuards_ = true;
  characteristics_ = earlier;
}

SQLRETURN AdaptedTransaction::afterText(const TransactionControlText& shape, SQLRETURN rc,
                                        DiagnosticHeader& diagnostics) {
  if (!followed_ || rc == SQL_NEED_DATA) return rc;
  const bool guarded = guarded_;
  guarded_ = false;
  const bool characteristicsText = characteristicsText_;
  const bool restating = restating_;
  characteristicsText_ = false;
  restating_ = false;
  if (restating && failed(rc) && rc != SQL_NO_DATA) {
    // The text failed the transaction it began: that one goes, and the earlier settings, which took
    // before, are set again in a new one.
    const std::string earlier = characteristics_;
    checkAfterFailure(diagnostics);
    if (!failed_ && !lost_) {
      ended();
      restoreCharacteristics(earlier);
    }
    return rc;
  }
  if (failed(rc) && rc != SQL_NO_DATA) {
    // Back to the repeater's savepoint in front of it: the failure undid only itself.
    if (guarded && succeeded(connection_.runOnAdaptedConnection(kGuardUndo))) {
      connection_.trace("// the client's savepoint command failed and undid only itself");
      // Where the repeater's savepoint began the transaction, nothing of the client's is in it.
      connection_.endTransactionOfQuestion(!holdsWork());
      return rc;
    }
    checkAfterFailure(diagnostics);
    return rc;
  }
  // A text ran: the transaction is not failed (a rollback to a savepoint mended it, or it ended).
  if (shape.isLoneReadOnlySetting() && isOpen() && !readOnlyTook()) {
    connection_.trace("// SET TRANSACTION READ ONLY ran behind the driver's savepoint and did not take");
    return diagnostics.fail(kReadOnlyDroppedState, 0, kReadOnlyDroppedMessage);
  }
  const bool wasFailed = failed_;
  failed_ = false;
  // psqlODBC runs such a statement without beginning a transaction, even with autocommit off (the
  // repeater let it go only where the transaction held nothing): it leaves none holding anything.
  if (shape.outsideBlock) return rc;
  if (connection_.getAutocommit() == SQL_AUTOCOMMIT_OFF) {
    // The settings stand at the transaction's top while nothing else ran in it.
    const bool onlySettings = characteristicsText && (!work_ || restating);
    characteristics_ = onlySettings ? sentCharacteristics_ : std::string();
    work_ = !shape.ends();
  } else if (shape.begins || shape.ends()) {
    const bool blockBefore = block_;
    block_ = ask() == Standing::Held;
    if (shape.rollsBack && !blockBefore && !block_) clearDriverRollbackMark();
  }
  // A transaction the text ended took psqlODBC's guarding with it.
  if (shape.ends()) driverGuards_ = false;
  // psqlODBC counts a BEGIN as work too.
  if (!shape.handlesTransaction() || shape.begins) {
    driverGuards_ = true;
  } else if (shape.isLoneSavepoint() && isOpen() && !driverGuards_) {
    guardAfterOpeningSavepoint();
  }
  if (wasFailed && shape.commits) {
    // The server answered the COMMIT of a failed transaction by rolling it back.
    connection_.trace("// COMMIT of a failed transaction: it was rolled back");
    return diagnostics.fail(kRolledBackState, 0, kRolledBackMessage);
  }
  return rc;
}

void AdaptedTransaction::clearDriverRollbackMark() {
  DiagnosticHeader failures(nullptr);
  const bool cleared = succeeded(connection_.runOnAdaptedConnection(kDriverRollbackMarkCleared, nullptr, &failures));
  connection_.trace(cleared ? "// the driver's mark of a failed transaction after a rollback of none is cleared"
                            : "// the driver's mark of a failed transaction could not be cleared");
}

void AdaptedTransaction::guardAfterOpeningSavepoint() {
  DiagnosticHeader failures(nullptr);
  driverGuards_ = succeeded(connection_.runOnAdaptedConnection(kWorkForTheDriver, nullptr, &failures));
  connection_.trace(driverGuards_ ? "// after the client's opening savepoint the driver guards its next statement"
                                  : "// the driver could not be made to guard the client's next statement");
}

void AdaptedTransaction::afterFailure(DiagnosticHeader& diagnostics) {
  if (followed_) checkAfterFailure(diagnostics);
}

}  // namespace tarnwell
