#pragma once
// What the driver promises a client to keep, as MySQL's InnoDB keeps it: the rows every other session
// sees (committed) and those the client's own transaction sees, the transaction the connection has
// open and how it was opened, its savepoints, its isolation level and access mode, and the identity
// the session drew last. The walk tells the model what each step did where the model leaves a choice
// (which side of a deadlock the server picked); everything else the model says itself.
#include <array>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ledger/LedgerMode.h"
#include "ledger/LedgerStep.h"

namespace tarnwell::test::ledger {

// The rows of the two tables the client writes; the accounts are kept apart, as a second connection
// changes them too.
struct Rows {
  std::map<long long, std::string> ledger;
  std::map<long long, std::string> autoRows;
  bool operator==(const Rows&) const = default;
};

using Accounts = std::array<long long, 2>;

enum class Transaction { None, Implicit, Client };

class LedgerModel {
 public:
  explicit LedgerModel(const Mode& mode);

  // The rows the client's own statements see, and those every other session sees.
  const Rows& visible() const { return transaction_ != Transaction::None ? work_ : committed_; }
  const Rows& committed() const { return committed_; }
  const Accounts& committedAccounts() const { return accounts_; }
  bool autocommit() const { return autocommit_; }
  Transaction transaction() const { return transaction_; }
  bool readOnly() const { return readOnly_; }
  // Whether the client's transaction changed an account (and so may hold its lock).
  bool holdsAccountLocks() const { return accountLocks_; }
  // The level the client's transaction (with autocommit on and no block, the statement that began
  // last) runs at, as current_setting('transaction_isolation') says it; nothing where the model
  // cannot tell (after a reset of the session's settings).
  std::optional<std::string> isolation() const { return isolation_; }
  long long lastInsertId() const { return lastInsertId_; }
  long long nextIdentity() const { return sequence_ + 1; }
  // The statements that succeeded in the open transaction so far.
  int statements() const { return statements_; }
  // The server ended the transaction (deadlock, serialization failure) and nothing ran since.
  bool endedByServer() const { return endedByServer_; }
  bool savepointExists(const std::string& name) const;
  // Whether a statement of the open transaction succeeded (a transaction opened by a failed statement
  // holds nothing yet).
  bool holdsWork() const { return holdsWork_; }
  // Whether something more than the transaction's characteristics (BEGIN, SET TRANSACTION) succeeded
  // in it. Until then the transaction stands at its top with no snapshot taken, and PostgreSQL takes
  // any SET TRANSACTION; after it the statement took the snapshot or stands behind a savepoint, and
  // the level can no longer change (nor READ ONLY go back to READ WRITE).
  bool workRan() const { return transaction_ != Transaction::None && workRan_; }

  // Why an INSERT of `row` fails where the client's statements see `rows` now, as the SQLSTATEs it may
  // answer (several where the server may find either first); empty when it succeeds.
  std::vector<std::string> insertFailure(const Rows& rows, const LedgerRow& row) const;

  // A statement is about to run: with autocommit off and no transaction open, it opens one, which
  // takes the characteristics of the session (and of a SET TRANSACTION for the next transaction);
  // with autocommit on and none open the statement runs in a transaction of its own that takes them.
  void statementStarts();
  // A text of the client's ran (`ok`: it succeeded): what a SET TRANSACTION left for the next
  // transaction is used up, with autocommit on by any text, with it off once the transaction holds
  // something (a failure at its top begins it again as it was) or ends.
  void textSent(bool ok) {
    if (autocommit_ || ok) next_ = {};
  }
  // What a SET TRANSACTION with autocommit on left for the next transaction.
  struct NextModes {
    std::string isolation;
    std::optional<bool> readOnly;
  };
  const NextModes& next() const { return next_; }
  // A statement that resets the session's settings (RESET ALL, DISCARD ALL) ran.
  void settingsReset();
  // A statement succeeded; `work`: more than the transaction's characteristics (SET TRANSACTION).
  void statementOk(bool work = true) {
    holdsWork_ = transaction_ != Transaction::None;
    if (!holdsWork_) return;
    ++statements_;
    if (work) workRan_ = true;
  }
  // A statement (one unit) succeeded and left `after` as the rows the client sees, and changed the
  // accounts by `accountChange`; a failed statement changes nothing and is not told.
  void statementSucceeded(const Rows& after, const Accounts& accountChange = {0, 0});
  // The transaction open, if any, ends: a commit keeps its work, a rollback drops it.
  void endTransaction(bool commit);
  // The server ended the transaction and dropped its work.
  void transactionLost();
  // The transaction's work is gone, and the client was told so: it stays open to the client, every
  // text in it is refused, until the client ends it (a commit is told that it rolled back).
  void transactionLostVisibly();
  bool lostVisibly() const { return lostVisibly_; }
  // The link took the transaction's work with the session: it stays open to the client, every
  // statement in it failing with 08S01, until the client ends it (a commit is told that nothing was
  // committed, a rollback succeeds).
  void transactionLostWithLink();
  bool lostWithLink() const { return lostWithLink_; }
  // Whether the server holds a transaction of the client's open now, which a session's end would take
  // (on the PostgreSQL back end a transaction of autocommit off whose statements all failed is none).
  bool transactionOnServer() const {
    return transaction_ != Transaction::None && !(transaction_ == Transaction::Implicit && !holdsWork_);
  }
  // What every other session sees, as read after a lost link left it in doubt.
  void committedAre(const Rows& rows, const Accounts& accounts) {
    committed_ = rows;
    accounts_ = accounts;
  }
  // A new session: it drew no identity yet. `drawn`: the last the sequence gave anyone.
  void sessionReplaced(long long drawn) {
    lastInsertId_ = 0;
    sequence_ = drawn;
  }
  // The row the last identity was drawn for holds `drawn` instead: its statement went again on a new
  // session after the first run's transaction died with the old one, whose draw no rollback takes back.
  void identityRedrawn(long long drawn);
  // The identity drawn last is not this session's any more, but the sequence went on.
  void sequenceAt(long long drawn) { sequence_ = drawn; }
  // A connection of its own again (after the repeater's link was lost): nothing of the last one's
  // session or transaction is left, and autocommit is as it was set.
  void reconnected(long long drawn);
  // Counts the transactions opened so far: tells one transaction from the next.
  int transactionNumber() const { return transactionNumber_; }
  void setAutocommit(bool on);
  // The client's BEGIN ran; `next` is what a SET TRANSACTION left for it (read before the text went).
  void clientBegin(bool readOnly, const NextModes& next);
  // SET [SESSION] TRANSACTION that the driver or the server took, as MySQL keeps it: SESSION sets the
  // session's later transactions (and, where none is in progress, the next one); without it, with
  // autocommit on and no transaction open, the next transaction; else what it names applies to the
  // transaction (opened by it with autocommit off: statementStarts before it ran).
  void setTransaction(const TransactionSetting& setting);
  void savepoint(const std::string& name);
  // Whether the savepoint was there; a rollback to it keeps it and drops those after it, a release
  // drops it and those after it. Either gives back the access mode the transaction had when the
  // savepoint was made (PostgreSQL keeps a READ ONLY set after it only as long as the savepoint).
  bool rollbackTo(const std::string& name);
  bool release(const std::string& name);
  void drewIdentity(long long id);
  // DISCARD ALL: the session forgets what it drew and how its transactions were set.
  void sessionReset();
  // The second connection committed a change of an account.
  void otherSessionCommitted(int account, long long amount);

 private:
  struct Savepoint {
    std::string name;
    Rows rows;
    Accounts accounts;
    bool readOnly;
  };

  Mode mode_;
  Rows committed_;
  Rows work_;
  Accounts accounts_{0, 0};
  Accounts pendingAccounts_{0, 0};
  bool autocommit_ = true;
  Transaction transaction_ = Transaction::None;
  bool readOnly_ = false;
  std::optional<std::string> isolation_ = "read committed";
  // The session's level for later transactions; nothing where the model cannot tell.
  std::optional<std::string> sessionIsolation_ = "read committed";
  NextModes next_;
  bool accountLocks_ = false;
  bool holdsWork_ = false;
  bool workRan_ = false;
  int statements_ = 0;  // succeeded in the open transaction
  bool endedByServer_ = false;
  bool lostVisibly_ = false;
  bool lostWithLink_ = false;
  std::vector<Savepoint> savepoints_;
  long long lastInsertId_ = 0;
  long long sequence_ = 0;
  int transactionNumber_ = 0;
};

// Whether every character of the UTF-8 text is one LATIN1 holds.
bool latin1Holds(const std::string& text);
// The characters of a UTF-8 text.
std::size_t characters(const std::string& text);

}  // namespace tarnwell::test::ledger
