#pragma once
// The transactions of a PostgreSQL session behind a read-only data source, which the driver holds on
// either back end. A text guard cannot see SQL held in strings, dollar-quoted bodies or functions, so
// the database keeps the session read-only as well:
//   - every text of the client's runs inside a transaction that the driver made READ ONLY and whose
//     snapshot it took before that text ran; PostgreSQL refuses read-write mode once a query has run
//     in a transaction, however a statement asks for it, and refuses COMMIT inside a procedure or DO
//     block called in a transaction block;
//   - no such transaction is ever committed: the driver ends each one by rolling it back (with
//     autocommit on after each statement, or once the last result still read through the
//     transaction is closed; with autocommit off when the client ends it), so nothing a statement
//     changed is kept, not even large objects or settings, which PostgreSQL lets a read-only
//     transaction write. A result still read through the transaction when the client ends it is
//     closed (or read whole) first: the rollback would take it with it.
// What a back end does on its session for this is a ReadOnlySession; the rules of when are here.
#include <string>
#include <vector>

#include "framework/Odbc.h"

namespace tarnwell {

class Connection;
class DiagnosticHeader;
class Statement;

// Makes the transaction a session has open read-only and takes its snapshot: from then on PostgreSQL
// refuses read-write mode to every later statement of the transaction.
inline constexpr char kMakeTransactionReadOnly[] = "SET TRANSACTION READ ONLY; SELECT 1";
// The same for a session without an open transaction: opens one, read-only, with its snapshot.
inline constexpr char kBeginReadOnlyTransaction[] = "BEGIN READ ONLY; SELECT 1";
// Every later transaction of the session starts read-only, also one the driver did not open itself.
inline constexpr char kSessionReadOnly[] = "SET SESSION CHARACTERISTICS AS TRANSACTION READ ONLY";

// What a back end does on its session for the read-only transaction.
class ReadOnlySession {
 public:
  // Makes the session's transaction read-only with its snapshot taken, opening one where the back
  // end opens transactions itself. SQL_ERROR with the reason posted on `diagnostics`.
  [[nodiscard]] virtual SQLRETURN makeTransactionReadOnly(DiagnosticHeader& diagnostics) = 0;
  // Ends the session's open transaction with a rollback.
  virtual void rollbackTransaction() = 0;
  // The results these readers still read through the transaction end before it does: closed, or
  // read whole into the client's memory.
  virtual void closeReaders(const std::vector<const void*>& readers) = 0;
  [[nodiscard]] virtual bool autocommits() const = 0;

 protected:
  ~ReadOnlySession() = default;
};

class ReadOnlyTransaction {
 public:
  explicit ReadOnlyTransaction(ReadOnlySession& session) noexcept : session_(session) {}

  // At connect: whether the driver holds the session's transactions, and whether a result may
  // still be read through the transaction after the call that made it (a server cursor, rows read
  // off the link as the client fetches them).
  void reset(bool held, bool readersOutlive) noexcept;
  [[nodiscard]] bool isHeld() const noexcept { return held_; }

  // One call that may reach the server (an execution, a catalog call, a description of a prepared
  // text, a piece of data at execution), from begin() to finish() or its end. Calls nest: only the
  // outermost one acts. `reader` names what may go on reading a result after the call (the adapted
  // statement, the statement's result stream).
  class Work {
   public:
    // `clientText`: the call runs (or may run) the client's text, which the read-only transaction
    // must be open for.
    Work(ReadOnlyTransaction& transaction, const void* reader, bool clientText) noexcept;
    ~Work();
    Work(const Work&) = delete;
    Work& operator=(const Work&) = delete;

    // Before the call: the transaction is made read-only with its snapshot taken unless it already
    // is. SQL_ERROR, with the reason posted on `diagnostics`, when it could not be.
    [[nodiscard]] SQLRETURN begin(DiagnosticHeader& diagnostics);
    // After the call, which answered `rc`; `readsResult()`, asked only where it matters, says
    // whether the reader now has a result to read through the transaction. With autocommit on the
    // transaction ends here unless a result is still read through it. SQL_NEED_DATA keeps it for
    // the rest of the execution.
    template <typename ReadsResult>
    void finish(SQLRETURN rc, ReadsResult&& readsResult) {
      if (!acting_) return;
      const bool holds = transaction_.readersOutlive_ && rc != SQL_NEED_DATA && succeeded(rc) && readsResult();
      acting_ = false;
      transaction_.afterWork(reader_, rc, holds);
    }

   private:
    ReadOnlyTransaction& transaction_;
    const void* reader_;
    bool clientText_;
    bool entered_;
    bool acting_;
  };

  // Before the client's end of the transaction (always a rollback): the results still read through
  // it end first.
  void closeResults();
  // The transaction ended (the back end rolled it back, or the session is gone).
  void ended() noexcept;
  // A failed call: the transaction may have ended or failed; it is made read-only again before
  // the next text.
  void forgetState() noexcept { readOnly_ = false; }
  // The reader's result is closed, or read to its end, or the reader is gone.
  void release(const void* reader);

 private:
  [[nodiscard]] SQLRETURN makeReadOnly(DiagnosticHeader& diagnostics);
  void afterWork(const void* reader, SQLRETURN rc, bool holds);
  void rollback();

  ReadOnlySession& session_;
  bool held_ = false;
  bool readersOutlive_ = false;
  // The open transaction is known to be read-only with its snapshot taken.
  bool readOnly_ = false;
  int depth_ = 0;
  // Readers whose result the open transaction still delivers.
  std::vector<const void*> readers_;
};

// Whether a read-only data source refuses the client's `text` on `statement` of `connection`, whose
// read-only transactions `transaction` keeps: a text the guard does not let through (one that would
// change data, end or lift the transaction held for it, or that holds a statement the guard cannot
// read) is refused there (traced, with the read-only record) before it is sent.
[[nodiscard]] bool refusedAsReadOnly(Statement& statement, Connection& connection,
                                     const ReadOnlyTransaction& transaction, const std::string& text);

}  // namespace tarnwell
