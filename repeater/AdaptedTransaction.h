#pragma once
// The client's transaction on an adapted PostgreSQL session, as the repeater follows it. A failed
// statement must undo only itself and leave the transaction going, and a commit must never answer
// success for work it did not keep; psqlODBC undoes a failed statement to a savepoint it sends in
// front of the statement, but where that savepoint did not stand (a text the server cannot parse,
// which takes the savepoint in the same message down with it; some of psqlODBC's own states) it
// rolls the whole transaction back and goes on outside it, and a failed savepoint command leaves
// the transaction failed, which a COMMIT then rolls back, all of it answered as success.
//
// So after every failure inside a transaction the repeater asks the session in one round trip
// whether the transaction that stood before still stands (its start time is older than the
// question's), has failed (the question is refused), or is gone. Gone, the client hears of it at
// once, every later text is refused until it ends the transaction, and its commit answers 25S03 (and
// rolls back); failed, its commit answers 25S03 and rolls back unless a rollback to one of its
// savepoints has mended the transaction first. With autocommit on the repeater reads whether a
// transaction block is open after each text that opens or ends one.
//
// Where the repeater can do better it does: a client's RELEASE or ROLLBACK TO, which psqlODBC runs
// without a savepoint of its own, gets one of the repeater's in front of it, so that naming a
// savepoint that is not there undoes only itself; and a deadlock or serialization failure rolls the
// whole transaction back at once, as MySQL does, reported as 40001 with the server's message.
//
// Only sources whose database is PostgreSQL are followed (a failed statement ends no transaction on
// DB2), and not read-only ones, whose transactions the repeater holds and never commits.
#include <string>

#include "framework/Odbc.h"
#include "repeater/TransactionControlText.h"

namespace tarnwell {

class DiagnosticHeader;
class ODBCRepeaterConnection;

// The answers a commit of a lost or failed transaction gives, and a text run inside a lost one.
inline constexpr char kRolledBackState[] = "25S03";
inline constexpr char kRolledBackMessage[] =
    "The transaction was rolled back: a statement in it failed where its failure could not be undone alone, and "
    "nothing of the transaction was committed";
inline constexpr char kLostTransactionState[] = "25P02";
// The SQLSTATE of a deadlock or serialization failure, which ends the whole transaction.
inline constexpr char kTransactionEndedState[] = "40001";
// Whether the transaction the question runs in began before it ('held') or with it ('new': the
// adapted driver's BEGIN in front of it, in one message, or autocommit).
inline constexpr char kStandingQuery[] =
    "SELECT CASE WHEN pg_catalog.statement_timestamp() <> pg_catalog.transaction_timestamp() THEN 'held' ELSE "
    "'new' END";

class AdaptedTransaction {
 public:
  explicit AdaptedTransaction(ODBCRepeaterConnection& connection) noexcept : connection_(connection) {}

  // A new session (`followed`: its database is PostgreSQL and the repeater does not hold its
  // transactions), or the transaction's end by SQLEndTran or a switch of autocommit.
  void reset(bool followed) noexcept;
  void ended() noexcept;

  // Whether the repeater follows this session's transactions (what a text does to them matters).
  [[nodiscard]] bool follows() const noexcept { return followed_; }
  // Whether a transaction of the client's is open: autocommit off, or a block its text opened.
  [[nodiscard]] bool isOpen() const noexcept;
  // Whether the open transaction holds something of the client's that a failure could take: a
  // statement that succeeded in it, or the client's block. A savepoint of the repeater's in front of a
  // question guards nothing before that, and would itself begin the transaction.
  [[nodiscard]] bool holdsClientWork() const noexcept { return followed_ ? holdsWork() : isOpen(); }

  // Before the client's text: SQL_ERROR, with the record posted, for a text that must not run in a
  // transaction that is gone (anything but its end); a lone COMMIT there is not sent either, and
  // answers 25S03 after the rollback. A lone RELEASE or ROLLBACK TO in a transaction that holds the
  // client's work gets the repeater's savepoint in front of it.
  [[nodiscard]] SQLRETURN beforeText(const TransactionControlText& shape, DiagnosticHeader& diagnostics);
  // After it ran and answered `rc`: what it did to the transaction; the answer to give, which is
  // 25S03 for a COMMIT that rolled a failed transaction back. A deadlock or serialization failure
  // (its record first in `diagnostics`) rolls the transaction back and is reported as 40001.
  [[nodiscard]] SQLRETURN afterText(const TransactionControlText& shape, SQLRETURN rc, DiagnosticHeader& diagnostics);
  // The text to send for the client's `text` that beforeText has just let go: itself, or, for a
  // lone SET TRANSACTION where the transaction holds nothing but earlier ones (which beforeText rolled
  // back), those earlier ones and then it, as the transaction's first text. psqlODBC runs every text
  // but a transaction's first behind a savepoint of its own, where PostgreSQL refuses another
  // isolation level (25001) and drops READ ONLY; at the transaction's top both take, as they do on
  // the PostgreSQL back end.
  [[nodiscard]] std::string sentForm(const std::string& text);
  // After a failed call that ran no text of the client's (a fetch, a catalog call).
  void afterFailure(DiagnosticHeader& diagnostics);

  // Whether a commit now would keep less than the client did: it is answered with 25S03 and the
  // transaction rolled back instead.
  [[nodiscard]] bool commitWouldLose() const noexcept { return followed_ && (lost_ || failed_); }

 private:
  // How the session's transaction stands, asked in one round trip.
  enum class Standing : unsigned char { Held, Failed, Gone, Unknown };
  [[nodiscard]] Standing ask();
  // After a failure: whether the client's transaction survived it.
  void checkAfterFailure(DiagnosticHeader& diagnostics);
  // A failure that ends the whole transaction as MySQL's do: it is rolled back here.
  [[nodiscard]] bool endedWhole(DiagnosticHeader& diagnostics);
  [[nodiscard]] bool holdsWork() const noexcept;
  // Whether the open transaction is read-only, as the session says.
  [[nodiscard]] bool readOnlyTook();
  // After the client's SAVEPOINT where psqlODBC guards nothing yet: a statement psqlODBC counts as
  // work, so that a failure of the client's next statement undoes only itself, not the savepoint
  // with the whole transaction.
  void guardAfterOpeningSavepoint();
  // After a rollback of the client's outside any transaction, which leaves psqlODBC holding its
  // transaction failed.
  void clearDriverRollbackMark();
  // The settings sentForm put in front of a text that then failed, set again on their own.
  void restoreCharacteristics(const std::string& earlier);

  ODBCRepeaterConnection& connection_;
  bool followed_ = false;
  bool work_ = false;     // autocommit off: a statement of the open transaction succeeded
  bool block_ = false;    // autocommit on: a transaction block of the client's is open
  bool failed_ = false;   // the server holds the transaction failed
  bool lost_ = false;     // the transaction is gone while the client still holds it
  bool guarded_ = false;  // the repeater's savepoint stands in front of the client's RELEASE or ROLLBACK TO
  // psqlODBC guards the client's next statement with a savepoint of its own: a statement of work
  // succeeded in the transaction (psqlODBC sets none in front of the first one, nor after statements
  // it reads as transaction control alone).
  bool driverGuards_ = false;
  // With autocommit off: the lone SET TRANSACTION texts that are all the open transaction holds, in
  // their order ("" once it holds anything else).
  std::string characteristics_;
  bool characteristicsText_ = false;  // the text under way is a lone SET TRANSACTION
  bool restating_ = false;            // its transaction was rolled back to go again with the earlier ones
  std::string sentCharacteristics_;   // what the text under way sent of them
};

}  // namespace tarnwell
