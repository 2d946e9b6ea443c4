#pragma once
// MySQL's SET TRANSACTION and SET SESSION TRANSACTION on a database that keeps the characteristics
// of its transactions otherwise (PostgreSQL: SET TRANSACTION sets only the transaction in progress,
// and a session's characteristics are settings that go with the rollback of the transaction that set
// them). One per front connection; the dialect writes its database's statements (TargetDialect).
//
// SET SESSION TRANSACTION where no transaction is open runs at once, on its own, so that no later
// rollback takes it back. Inside an open transaction it runs there as the client's statement (the
// database answers for it) and leaves that transaction as it is, and it is set again, on its own,
// once that transaction has ended, however it ended.
//
// SET TRANSACTION with autocommit on and no transaction open is for the next transaction: its
// characteristics become the session's until that transaction has begun (the next statement, or
// the block the client's BEGIN opens, whose own characteristics win), and the session's own come
// back once it has ended (with autocommit off, once it held something and the client ended it).
// Anywhere else it runs as written: with autocommit off it opens the next
// transaction (the back end sees to that), inside one the database answers for it.
//
// A back end that opens a new session by itself (after a link lost while idle) sets on it again what
// the client set for the session and what is left for the next transaction: the front hands it that
// text whenever either changes (ConnectionBackEnd::keepSessionText).
#include <atomic>
#include <vector>

#include "framework/Odbc.h"
#include "mysqlfront/TransactionCharacteristics.h"

namespace tarnwell {

class DiagnosticHeader;
class MySQLImpersonatorConnection;

class SessionCharacteristics {
 public:
  // What became of a statement: answered here with `rc`, or to be run on the back end as the
  // client's (the statement then tells ranInTransaction of a SET SESSION TRANSACTION that worked).
  struct Taken {
    bool answered = false;
    SQLRETURN rc = SQL_SUCCESS;
  };
  [[nodiscard]] Taken take(const TransactionCharacteristics& statement, MySQLImpersonatorConnection& front,
                           DiagnosticHeader& diagnostics);
  // A SET SESSION TRANSACTION ran inside an open transaction and the database took it.
  void ranInTransaction(const TransactionModes& modes, MySQLImpersonatorConnection& front);
  // Before any text of the client's: what is owed since the last transaction ended is set now, where
  // no transaction is open any more. A failure here is the next statement's to meet: it stays owed.
  void settle(MySQLImpersonatorConnection& front);
  // A text of the client's ran on the back end and answered `rc`: with autocommit on it was the next
  // transaction, or began it (the client's block); with autocommit off the transaction it began holds
  // something once a text succeeded (until then a failure at its top begins it again as it was).
  void textRan(SQLRETURN rc, bool autocommit) noexcept {
    if (autocommit || succeeded(rc)) transactionEnded();
  }
  // The client ended its transaction with autocommit off (SQLEndTran, autocommit switched on): the
  // next transaction, whatever it held, is over.
  void transactionEnded() noexcept {
    Next pending = Next::Pending;
    (void)next_.compare_exchange_strong(pending, Next::Begun, std::memory_order_relaxed);
  }
  // A new connection: it has none of this (the back end's kept text is the front's to clear).
  void forget() noexcept;

 private:
  enum class Next : unsigned char {
    None,     // nothing of a SET TRANSACTION is in the session's characteristics
    Pending,  // they are, for the next transaction, which has not begun yet
    Begun,    // that transaction has begun: the session's own come back once it has ended
  };
  // Reads the session's own values of the modes of `modes` the saved ones lack.
  [[nodiscard]] SQLRETURN save(const TransactionModes& modes, MySQLImpersonatorConnection& front,
                               DiagnosticHeader& diagnostics);
  // Hands the back end what a session it opens again must have: the client's own characteristics,
  // with those of the next transaction over them while it has not begun.
  void keepOnNewSessions(MySQLImpersonatorConnection& front) const;

  // Asked after every text of the client's, from any of the connection's threads; the rest is
  // read and changed under the connection's server lock.
  std::atomic<Next> next_ = Next::None;
  // The session's own values of the modes a SET TRANSACTION set for the next transaction.
  TransactionModes saved_;
  // What SET SESSION TRANSACTION set inside a transaction, to be set again once it has ended.
  TransactionModes owed_;
  // What the client set for the session, and what a SET TRANSACTION left for the next transaction
  // (while that is Pending): what a session opened again is set to.
  TransactionModes client_;
  TransactionModes forNext_;
  std::atomic<bool> owes_ = false;
};

}  // namespace tarnwell
