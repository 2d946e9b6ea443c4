#pragma once
// The transaction of one PostgreSQL session as the driver knows it: what it has sent and what the
// server answered (a text whose rows are still read off the link included), what goes around each
// text of the client's, and what brings the transaction back after a failure. Every road that sends
// the client's work (a text, a text with its values apart, the rows of a parameter set, rows read as
// they are fetched, the connection's commit and rollback) asks it what goes around the text and
// tells it what came back; nothing else changes its state. The driver's own steps on the client's
// behalf (describing a prepared text, parsing a statement under a name, deallocating retired ones)
// run through it too (ownStep), behind a savepoint of their own inside the client's transaction:
// every savepoint text of the driver's is written here.
//
// A client of this driver expects MySQL's rules: a statement that fails undoes only itself and the
// transaction goes on; a text of several statements is one unit; a deadlock or serialization failure
// ends the transaction. PostgreSQL fails a whole transaction block at any error, so inside one each
// text runs behind the driver's savepoint, to which a failure goes back at once. That savepoint must
// stand before the server reads the text: a text the server cannot parse, or whose bytes it cannot
// convert, fails before any statement of its message runs, a savepoint in the same message with it.
// So the savepoint is set by the tail of the message before, once that earlier text has run whole,
// and the next text's own message carries the tail that sets the one after it.
//
// A transaction in which nothing of the client's work has run yet (Fresh) needs no savepoint: a
// failure there is undone exactly by rolling it back and beginning it again as it was begun. That
// keeps the first text of a transaction free of savepoints, and lets SET TRANSACTION run where the
// server applies it, at the top of the transaction rather than behind a savepoint (PostgreSQL
// refuses some of its settings in a subtransaction and drops the others when it ends).
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include <libpq-fe.h>

#include "framework/Odbc.h"
#include "postgres/PostgresSession.h"
#include "postgres/PostgresTextShape.h"

namespace tarnwell {

class SessionTransaction {
 public:
  enum class State : std::uint8_t {
    Idle,         // no transaction block is open
    Fresh,        // open, and none of the client's work has run in it: it can be begun again exactly
    Guarded,      // open with work in it; the driver's savepoint stands for the next text
    Unguarded,    // open with work in it and no savepoint of the driver's (after mixed transaction control)
    Failed,       // a text failed behind the savepoint, which the transaction has not gone back to yet
    FailedFresh,  // a text failed in a fresh transaction, which has not been begun again yet
    Doomed,       // a deadlock or serialization failure ended the transaction; its rollback is owed
    Broken,       // failed with nothing to go back to: it can only end, and a commit rolls it back
    Lost,         // the link died inside the client's transaction: everything fails until the client ends it
  };

  // How a text stands to the transaction.
  enum class Kind : std::uint8_t {
    Work,             // no transaction control at all
    Characteristics,  // one SET TRANSACTION (or SET SESSION|LOCAL TRANSACTION)
    Begin,            // one BEGIN or START TRANSACTION
    End,              // one COMMIT, END, ROLLBACK, ABORT or two-phase command
    Savepoints,       // one SAVEPOINT, RELEASE or ROLLBACK TO of the client's
    MixedControl,     // transaction control among other statements
    OutsideBlock,     // one statement the server refuses inside a transaction block
  };
  [[nodiscard]] static Kind kindOf(const TextShape& shape) noexcept;

  // A client's text as the transaction takes it, before anything of it goes: its kind, and whether
  // it may go again should the link fail under it before it ran. A text that ends a transaction
  // itself, or controls one otherwise, never goes again: a COMMIT whose answer was lost may or may
  // not have happened. A BEGIN the server never ran may (it opened nothing). The client's own
  // COMMIT or ROLLBACK (or SQLEndTran) is what ends a lost transaction.
  struct Admission {
    Kind kind = Kind::Work;
    bool repeatable = true;
    // The client's own COMMIT or ROLLBACK (not a two-phase one): where the link took the
    // transaction, the client learns from it, as from SQLEndTran, what became of the transaction,
    // and nothing goes to the server, which rolled it back when the session ended.
    enum class ClientEnd : std::uint8_t { None, Commit, Rollback };
    ClientEnd clientEnd = ClientEnd::None;
  };
  [[nodiscard]] Admission admit(const TextShape& shape) noexcept;

  enum class Refusal : std::uint8_t {
    None,
    // A statement the server refuses inside a transaction block, while one is open.
    InsideTransaction,
    // COPY with the client (TO STDOUT, FROM STDIN), anywhere in the text.
    CopyWithClient,
    // A reset of the session's settings followed by other statements, which would run without
    // what the initial SQL set up.
    ResetBeforeOthers,
  };

  // What goes around one text, and what the transaction will be once it ran.
  struct Plan {
    Refusal refusal = Refusal::None;
    Kind kind = Kind::Work;
    Surround surround;
    // The text runs inside a transaction (open before it, or begun for it): a lost link takes the
    // client's work with it.
    bool clientTransaction = false;
    // The surround begins the transaction (autocommit off).
    bool begins = false;
    // The text runs outside any transaction block.
    bool outsideBlock = false;
    // The driver's savepoint stood before the text: a failure goes back to it.
    bool guarded = false;
    // Nothing of the client's work stood before the text: a failure begins the transaction again.
    bool freshBefore = false;
    State onSuccess = State::Idle;
    // What begins the transaction again should a later text fail while it is fresh.
    std::string opening;
  };

  // What became of a text that failed.
  enum class Undo : std::uint8_t {
    OnlyTheText,       // the transaction is as the text found it
    WholeTransaction,  // a deadlock or serialization failure: the transaction was rolled back
    NotPossible,       // the transaction is failed, and only its end can follow
  };

  explicit SessionTransaction(PostgresSession& session) noexcept : session_(session) {}

  [[nodiscard]] State state() const noexcept { return state_; }
  // A transaction is open as far as the client is concerned: a commit or rollback has something to end.
  [[nodiscard]] bool open() const noexcept { return state_ != State::Idle; }
  [[nodiscard]] bool lost() const noexcept { return state_ == State::Lost; }

  // Whether a text runs with autocommit off, as the connection has it (`autocommitOff`): a catalog
  // call's own read (`catalogRead`) outside any transaction runs as it would with autocommit on, so
  // that the client's transaction begins with the client's own first statement.
  [[nodiscard]] bool manualCommit(bool autocommitOff, bool catalogRead) const noexcept {
    return autocommitOff && !(catalogRead && state_ == State::Idle);
  }

  // Before a text of `kind`: what the last failure left behind goes first (back to the savepoint,
  // the fresh transaction begun again, a doomed one rolled back), and a transaction that holds work
  // without a savepoint of the driver's gets one, each in a round trip of its own. Where the server
  // cannot be brought there, the text meets what is left and the server answers for it.
  void settle(Kind kind, const RequestLimits& limits);
  // What goes around `text` (of `shape`) now. `manualCommit`: autocommit is off. `driverTransaction`:
  // the open transaction is the driver's own (a read-only source with autocommit on), which ends
  // after the text: nothing goes around it.
  [[nodiscard]] Plan plan(const TextShape& shape, std::string_view text, bool manualCommit, bool driverTransaction);

  // The plan's text was sent and `x` came back, all of it or its first rows (the rest streams). A
  // failure (`failedState` its SQLSTATE) is undone at once as far as it can be.
  [[nodiscard]] Undo ran(const Plan& plan, const Exchange& x, bool failed, std::string_view failedState,
                         const RequestLimits& limits);
  // The rows of a parameter set, each a statement of its own, sent in one pipeline: `first` goes
  // around the first row sent, `later` around each row after it, as the transaction will be once the
  // rows before it ran well. `together`: the rows go as one unit around which `first` goes.
  struct RowsPlan {
    Plan first;
    Plan later;
  };
  [[nodiscard]] RowsPlan planRows(const TextShape& shape, std::string_view text, bool manualCommit,
                                  bool driverTransaction);
  // The first `kept` rows sent with `plan` ran well, each with its tail; the row after them failed
  // (`failed`, with SQLSTATE `failedState`), or none did. A failure is undone as ran() undoes one.
  [[nodiscard]] Undo rowsRan(const RowsPlan& plan, std::size_t kept, bool failed, std::string_view failedState,
                             const RequestLimits& limits);
  // What ran after the plan's text (the initial SQL after a reset) failed: the text is undone with
  // it where it can be. True when it was.
  [[nodiscard]] bool failedAfterwards(const Plan& plan, const RequestLimits& limits);
  // The SQLSTATE a client hears for the server's: a deadlock is reported as ODBC's "the transaction
  // was rolled back".
  [[nodiscard]] static std::string_view reportedState(std::string_view state) noexcept;
  // The text whose rows were read off the link has ended; a failure on the way is undone as ran()
  // undoes one.
  void streamEnded(const RequestLimits& limits);
  // The link died: with the client's transaction open (or begun by the text), it is lost.
  void linkLost(bool clientTransaction) noexcept;
  // The client learned that its transaction is gone (its rollback, SQLEndTran): no longer lost.
  void forgetLost() noexcept;
  // The driver opened a transaction for the client outside a text with `opening` (a read-only source
  // with autocommit off): nothing of the client's is in it yet.
  void beganForClient(std::string_view opening);
  // The transaction ended (committed, rolled back, or the session it stood on is gone).
  void ended() noexcept;

  // A step of the driver's own on the client's behalf (describing a prepared text, parsing a
  // statement under a name, deallocating retired ones), whose failure must not end the client's
  // transaction. While a transaction block is open it runs behind a savepoint of its own, set ahead
  // of it and rolled back behind it whatever happened, in the same round trip; outside one it runs
  // alone. None of these steps changes what a rollback undoes (the server's prepared statements
  // stand outside transactions), so going back takes nothing of theirs, and the transaction is as
  // the step found it. `queue` sends the step's commands through libpq on the session's connection
  // (PQsendPrepare, PQsendDescribePrepared, PQsendQueryParams; no sync) and answers false when libpq
  // refused one. Exchange::results holds the step's answers in order; a savepoint the server refused
  // (in a failed transaction) is the answer instead, the step not run. The owning thread must hold
  // the server lock.
  [[nodiscard]] Exchange ownStep(const std::function<bool(PGconn*)>& queue, const RequestLimits& limits);

  // SQLEndTran: the text that ends the transaction, or null when there is nothing to end. A failed
  // text not yet undone goes back to the savepoint first, so that a commit keeps the rest.
  [[nodiscard]] std::string endText(bool commit) const;

  // Whether an SQLSTATE ends the whole transaction (deadlock, serialization failure), as MySQL's do.
  [[nodiscard]] static bool endsTransaction(std::string_view state) noexcept;
  // The savepoint's name, which no client text may count on.
  static constexpr std::string_view kSavepointName = "vantrelo_statement";

 private:
  // Sends one text of the driver's own; true when every statement of it answered well.
  [[nodiscard]] bool send(const char* text, const RequestLimits& limits, std::string* failure = nullptr);
  // The failed transaction goes back: to the savepoint (Failed), or begun again (FailedFresh), or
  // rolled back (Doomed). Leaves the state the server reports.
  void recover(const RequestLimits& limits);
  // The state a text left, read from the server's word once it ran whole.
  [[nodiscard]] State after(const Plan& plan) const noexcept;
  // The text of `plan` ran whole, or failed: the state it left, a failure undone as far as it can be.
  [[nodiscard]] Undo finish(const Plan& plan, bool failed, std::string_view failedState, const RequestLimits& limits);

  PostgresSession& session_;
  State state_ = State::Idle;
  // What began the fresh transaction, run again after its rollback (empty: the driver's own BEGIN,
  // which the next text sends anyway).
  std::string opening_;
  // The text whose rows are read off the link: what its failure goes back to.
  struct InFlight {
    bool active = false;
    bool guarded = false;
    bool freshBefore = false;
    bool clientTransaction = false;
  } inFlight_;
  // A tail that runs the client's SET TRANSACTION again at the top of the transaction.
  std::string reapplied_;
};

}  // namespace tarnwell
