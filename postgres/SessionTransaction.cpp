#include "postgres/SessionTransaction.h"

#include <algorithm>
#include <vector>

namespace tarnwell {

namespace {

#define VANTRELO_SAVEPOINT "vantrelo_statement"

constexpr const char* kBegin = "BEGIN";
constexpr const char* kSetSavepoint = "SAVEPOINT " VANTRELO_SAVEPOINT;
constexpr const char* kRelease = "RELEASE SAVEPOINT " VANTRELO_SAVEPOINT;
constexpr const char* kRollbackTo = "ROLLBACK TO SAVEPOINT " VANTRELO_SAVEPOINT;

// Ahead of the first text of a transaction that autocommit off opens.
constexpr std::string_view kBeginAhead = "BEGIN;\n";
// After a text that leaves no savepoint of the driver's standing: one for the next text.
constexpr std::string_view kSetTail = "\n;SAVEPOINT " VANTRELO_SAVEPOINT;
// After a text that ran behind the savepoint: it gives way to the next text's, so that one level of
// it stands however long the transaction (a server slows down for every session once one holds many).
constexpr std::string_view kRenewTail = "\n;RELEASE SAVEPOINT " VANTRELO_SAVEPOINT ";SAVEPOINT " VANTRELO_SAVEPOINT;
// After a SET TRANSACTION that ran behind the savepoint (where the server accepted it): it runs again
// at the top of the transaction, where its setting outlives the savepoint, which then stands again.
constexpr std::string_view kReapplyOpen = "\n;RELEASE SAVEPOINT " VANTRELO_SAVEPOINT ";\n";

#undef VANTRELO_SAVEPOINT

// Around a step of the driver's own (ownStep): a savepoint of another name, so that going back never
// meets the statement savepoint below it.
#define VANTRELO_STEP "vantrelo_step"
constexpr const char* kStepSavepoint = "SAVEPOINT " VANTRELO_STEP;
constexpr const char* kStepBack = "ROLLBACK TO SAVEPOINT " VANTRELO_STEP;
constexpr const char* kStepRelease = "RELEASE SAVEPOINT " VANTRELO_STEP;
#undef VANTRELO_STEP

[[nodiscard]] bool sendOwn(PGconn* conn, const char* statement) noexcept {
  return PQsendQueryParams(conn, statement, 0, nullptr, nullptr, nullptr, nullptr, 0) != 0;
}

void beginAhead(Surround& surround) noexcept {
  surround.aheadJoined = kBeginAhead;
  surround.ahead[0] = kBegin;
  surround.aheadCount = 1;
  surround.parsedOnce = true;
}

void setTail(Surround& surround) noexcept {
  surround.tailJoined = kSetTail;
  surround.tail = {kSetSavepoint, nullptr, nullptr};
  surround.tailCount = 1;
  surround.parsedOnce = true;
}

void renewTail(Surround& surround) noexcept {
  surround.tailJoined = kRenewTail;
  surround.tail = {kRelease, kSetSavepoint, nullptr};
  surround.tailCount = 2;
  surround.parsedOnce = true;
}

[[nodiscard]] bool answeredWell(const Exchange& x) noexcept {
  if (!x.sent || x.linkLost || x.abandoned || !x.refusal.empty() || x.interrupt != Exchange::Interrupt::None)
    return false;
  return std::all_of(x.results.begin(), x.results.end(), [](const PGresult* result) {
    const ExecStatusType status = PQresultStatus(result);
    return status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
  });
}

}  // namespace

SessionTransaction::Kind SessionTransaction::kindOf(const TextShape& shape) noexcept {
  using Lead = TextShape::Lead;
  if (shape.refusedInBlock) return Kind::OutsideBlock;
  if (!shape.controlsTransaction) return Kind::Work;
  if (shape.statements != 1) return Kind::MixedControl;
  switch (shape.lead) {
    case Lead::Begin: return Kind::Begin;
    case Lead::Commit:
    case Lead::Rollback:
    case Lead::TwoPhase: return Kind::End;
    case Lead::Savepoint: return Kind::Savepoints;
    case Lead::Characteristics: return Kind::Characteristics;
    case Lead::Other: break;
  }
  return Kind::MixedControl;
}

SessionTransaction::Admission SessionTransaction::admit(const TextShape& shape) noexcept {
  Admission admission;
  admission.kind = kindOf(shape);
  // A BEGIN that never ran loses nothing by going again on a new session.
  admission.repeatable =
      !shape.controlsTransaction || admission.kind == Kind::Characteristics || admission.kind == Kind::Begin;
  if (admission.kind == Kind::End && shape.lead == TextShape::Lead::Commit)
    admission.clientEnd = Admission::ClientEnd::Commit;
  if (admission.kind == Kind::End && shape.lead == TextShape::Lead::Rollback)
    admission.clientEnd = Admission::ClientEnd::Rollback;
  return admission;
}

bool SessionTransaction::endsTransaction(std::string_view state) noexcept {
  return state == "40P01" || state == "40001";
}

bool SessionTransaction::send(const char* text, const RequestLimits& limits, std::string* failure) {
  const Exchange x = session_.exchange(text, limits);
  const bool well = answeredWell(x);
  if (!well && failure != nullptr) {
    for (const PGresult* result : x.results) {
      if (PQresultStatus(result) == PGRES_COMMAND_OK || PQresultStatus(result) == PGRES_TUPLES_OK) continue;
      *failure = PQresultErrorMessage(result);
      break;
    }
    if (failure->empty()) *failure = x.linkError;
  }
  return well;
}

void SessionTransaction::settle(Kind kind, const RequestLimits& limits) {
  if (state_ == State::Failed || state_ == State::FailedFresh || state_ == State::Doomed) recover(limits);
  if (state_ != State::Unguarded || kind == Kind::End || kind == Kind::Begin) return;
  // Transaction control of the client's left the driver's savepoint in doubt: a new one stands before
  // the text, in a round trip of its own (a text the server cannot parse would take it down with it).
  if (send(kSetSavepoint, limits)) {
    state_ = State::Guarded;
  } else if (session_.lastTransactionStatus() == PQTRANS_INERROR) {
    state_ = State::Broken;
  }
}

SessionTransaction::Plan SessionTransaction::plan(const TextShape& shape, std::string_view text, bool manualCommit,
                                                  bool driverTransaction) {
  Plan p;
  p.kind = kindOf(shape);
  if (shape.copiesWithClient) {
    p.refusal = Refusal::CopyWithClient;
    return p;
  }
  if (shape.resetBeforeOthers) {
    p.refusal = Refusal::ResetBeforeOthers;
    return p;
  }
  if (driverTransaction) return p;  // the driver's own transaction, which ends after the text
  p.clientTransaction = state_ != State::Idle;
  p.onSuccess = state_;
  switch (state_) {
    case State::Idle:
      if (p.kind == Kind::OutsideBlock) {
        p.outsideBlock = true;
        break;
      }
      if (p.kind == Kind::Begin) {
        // The client opens the transaction itself; it holds nothing yet.
        p.onSuccess = State::Fresh;
        p.opening.assign(text);
        break;
      }
      if (!manualCommit || p.kind == Kind::End) break;
      // Autocommit off: the transaction begins with the text, in the same message.
      beginAhead(p.surround);
      p.begins = true;
      p.clientTransaction = true;
      p.freshBefore = true;
      if (p.kind == Kind::Characteristics) {
        p.onSuccess = State::Fresh;
        p.opening.assign("BEGIN;").append(text);
      } else if (p.kind == Kind::MixedControl) {
        p.onSuccess = State::Unguarded;
      } else {
        setTail(p.surround);
        p.onSuccess = State::Guarded;
      }
      break;
    case State::Fresh:
      p.freshBefore = true;
      switch (p.kind) {
        case Kind::OutsideBlock: p.refusal = Refusal::InsideTransaction; break;
        case Kind::Work:
        case Kind::Savepoints:
          setTail(p.surround);
          p.onSuccess = State::Guarded;
          break;
        case Kind::Characteristics:
          p.opening = opening_.empty() ? std::string(text) : opening_ + ";" + std::string(text);
          break;
        case Kind::Begin: p.opening = opening_; break;
        case Kind::End: p.onSuccess = State::Idle; break;
        case Kind::MixedControl: p.onSuccess = State::Unguarded; break;
      }
      break;
    case State::Guarded:
      p.guarded = true;
      switch (p.kind) {
        case Kind::OutsideBlock: p.refusal = Refusal::InsideTransaction; break;
        case Kind::Work: renewTail(p.surround); break;
        case Kind::Savepoints:
          // The client's savepoints stand below the driver's next one, which their RELEASE or
          // ROLLBACK TO takes away with them.
          setTail(p.surround);
          break;
        case Kind::Characteristics:
          reapplied_.assign(kReapplyOpen).append(text).append(kSetTail);
          p.surround.tailJoined = reapplied_;
          p.surround.tailCount = 3;
          break;
        case Kind::Begin: break;
        case Kind::End: p.onSuccess = State::Idle; break;
        case Kind::MixedControl: p.onSuccess = State::Unguarded; break;
      }
      break;
    case State::Unguarded:
      if (p.kind == Kind::OutsideBlock) p.refusal = Refusal::InsideTransaction;
      if (p.kind == Kind::End) p.onSuccess = State::Idle;
      break;
    case State::Failed:
    case State::FailedFresh:
    case State::Doomed:
    case State::Broken:
      // Nothing brought it back: the server answers for it (25P02, and a commit that rolls back).
      p.onSuccess = State::Broken;
      if (p.kind == Kind::End) p.onSuccess = State::Idle;
      break;
    case State::Lost: break;
  }
  if (shape.resetsSession && p.surround.tailCount > 0) {
    // The initial SQL runs again after the reset, in the same transaction: should it fail, the text
    // goes back with it, to the savepoint before the text, and a new one is set after them both.
    p.surround.tailJoined = {};
    p.surround.tailCount = 0;
    p.onSuccess = State::Unguarded;
  }
  return p;
}

SessionTransaction::State SessionTransaction::after(const Plan& plan) const noexcept {
  switch (session_.lastTransactionStatus()) {
    case PQTRANS_INERROR:
      if (plan.guarded) return State::Failed;
      return plan.freshBefore ? State::FailedFresh : State::Broken;
    case PQTRANS_INTRANS:
    case PQTRANS_ACTIVE:
      // A transaction the plan did not expect to be open (the client's BEGIN among other statements,
      // COMMIT AND CHAIN) holds what the text did, and no savepoint of the driver's.
      return plan.onSuccess == State::Idle ? State::Unguarded : plan.onSuccess;
    default: return State::Idle;
  }
}

SessionTransaction::Undo SessionTransaction::ran(const Plan& plan, const Exchange& x, bool failed,
                                                 std::string_view failedState, const RequestLimits& limits) {
  if (!x.sent) return Undo::OnlyTheText;                    // nothing reached the server
  if (x.linkLost || x.abandoned) return Undo::NotPossible;  // the caller tells what the link took
  if (x.streaming && !failed) {
    // Its first rows came: it stands as planned until its end says otherwise (streamEnded).
    state_ = plan.onSuccess;
    inFlight_ = InFlight{true, plan.guarded, plan.freshBefore, plan.clientTransaction || plan.begins};
    return Undo::OnlyTheText;
  }
  return finish(plan, failed, failedState, limits);
}

SessionTransaction::Undo SessionTransaction::finish(const Plan& plan, bool failed, std::string_view failedState,
                                                    const RequestLimits& limits) {
  if (!failed) {
    state_ = after(plan);
    if (state_ == State::Fresh)
      opening_ = plan.opening;
    else if (state_ != State::FailedFresh)
      opening_.clear();
    // A transaction left failed all the same (the client's own control among the statements)
    // goes back at once, as far as it can.
    recover(limits);
    return state_ == State::Broken ? Undo::NotPossible : Undo::OnlyTheText;
  }
  if (endsTransaction(failedState)) {
    // MySQL rolls the whole transaction back, and the driver does so at once: the other session of the
    // deadlock waits for the locks this one holds.
    state_ = State::Doomed;
    recover(limits);
    return Undo::WholeTransaction;
  }
  state_ = after(plan);
  recover(limits);
  return state_ == State::Broken ? Undo::NotPossible : Undo::OnlyTheText;
}

SessionTransaction::RowsPlan SessionTransaction::planRows(const TextShape& shape, std::string_view text,
                                                          bool manualCommit, bool driverTransaction) {
  RowsPlan rows;
  rows.first = plan(shape, text, manualCommit, driverTransaction);
  rows.later = rows.first;
  if (rows.first.onSuccess == State::Guarded) {
    // Once a row ran with its tail, the savepoint stands behind the next one.
    rows.later = Plan{};
    rows.later.kind = Kind::Work;
    renewTail(rows.later.surround);
    rows.later.clientTransaction = true;
    rows.later.guarded = true;
    rows.later.onSuccess = State::Guarded;
  }
  return rows;
}

SessionTransaction::Undo SessionTransaction::rowsRan(const RowsPlan& plan, std::size_t kept, bool failed,
                                                     std::string_view failedState, const RequestLimits& limits) {
  if (!failed && kept == 0) return Undo::OnlyTheText;
  const std::size_t at = failed ? kept : kept - 1;
  return finish(at == 0 ? plan.first : plan.later, failed, failedState, limits);
}

bool SessionTransaction::failedAfterwards(const Plan& plan, const RequestLimits& limits) {
  if (session_.lastTransactionStatus() != PQTRANS_INERROR) return false;
  state_ = plan.guarded ? State::Failed : (plan.freshBefore ? State::FailedFresh : State::Broken);
  recover(limits);
  return state_ == State::Guarded || state_ == State::Fresh || state_ == State::Idle;
}

std::string_view SessionTransaction::reportedState(std::string_view state) noexcept {
  return state == "40P01" ? std::string_view("40001") : state;
}

void SessionTransaction::streamEnded(const RequestLimits& limits) {
  if (!inFlight_.active) return;
  const InFlight was = inFlight_;
  inFlight_ = InFlight{};
  if (!session_.usable()) return;  // the link went with the text: linkLost() says what that took
  const PostgresSession::HeldEnd& end = session_.lastHeldEnd();
  const PGTransactionStatusType status = session_.lastTransactionStatus();
  if (status == PQTRANS_IDLE) {
    ended();
    return;
  }
  if (status != PQTRANS_INERROR) return;  // as planned
  if (endsTransaction(end.state)) {
    state_ = State::Doomed;
  } else if (was.guarded) {
    state_ = State::Failed;
  } else {
    state_ = was.freshBefore ? State::FailedFresh : State::Broken;
  }
  recover(limits);
}

void SessionTransaction::recover(const RequestLimits& limits) {
  const char* back = nullptr;
  std::string restart;
  switch (state_) {
    case State::Failed: back = kRollbackTo; break;
    case State::FailedFresh:
      // Nothing of the client's was in it: begun again as it was begun, it is as the text found it.
      restart = opening_.empty() ? std::string("ROLLBACK") : "ROLLBACK;" + opening_;
      back = restart.c_str();
      break;
    case State::Doomed: back = "ROLLBACK"; break;
    default: return;
  }
  const State was = state_;
  const bool well = send(back, limits);
  switch (session_.lastTransactionStatus()) {
    case PQTRANS_IDLE: ended(); break;
    case PQTRANS_INTRANS:
      if (well && was == State::Failed)
        state_ = State::Guarded;
      else if (well && was == State::FailedFresh)
        state_ = State::Fresh;
      else
        state_ = State::Unguarded;
      break;
    default:
      if (session_.usable()) {
        // Still failed: nothing more to go back to.
        state_ = State::Broken;
        break;
      }
      // The link went on the way back. It took the client's transaction where that held the client's
      // work or was opened by the client's own text; one that held nothing of the client's yet, or
      // that a deadlock ended already, leaves nothing to lose.
      if (was == State::Failed || (was == State::FailedFresh && !opening_.empty())) {
        linkLost(true);
      } else {
        ended();
        session_.forgetTransaction();
      }
      break;
  }
}

Exchange SessionTransaction::ownStep(const std::function<bool(PGconn*)>& queue, const RequestLimits& limits) {
  bool guarded = false;
  std::vector<PGresult*> answers;
  Exchange x = session_.pipeline(
      [&]() -> std::size_t {
        // Asked once a text that held the link has ended: its end may have ended the transaction.
        guarded = state_ != State::Idle || session_.lastTransactionStatus() != PQTRANS_IDLE;
        PGconn* conn = session_.conn();
        if ((guarded && !sendOwn(conn, kStepSavepoint)) || !queue(conn) || PQpipelineSync(conn) == 0) return 0;
        if (!guarded) return 1;
        // After the sync, so that it runs whatever the step met.
        if (!sendOwn(conn, kStepBack) || !sendOwn(conn, kStepRelease) || PQpipelineSync(conn) == 0) return 1;
        return 2;
      },
      [&](std::size_t sync, PGresult* result) {
        if (sync == 0)
          answers.push_back(result);
        else
          PQclear(result);
      },
      limits);
  // A savepoint that was set says nothing about the step; one that failed says why nothing ran.
  if (guarded && !answers.empty() && PQresultStatus(answers.front()) == PGRES_COMMAND_OK) {
    PQclear(answers.front());
    answers.erase(answers.begin());
  }
  x.results = std::move(answers);
  return x;
}

void SessionTransaction::linkLost(bool clientTransaction) noexcept {
  state_ = clientTransaction || state_ != State::Idle ? State::Lost : State::Idle;
  opening_.clear();
  inFlight_ = InFlight{};
}

void SessionTransaction::forgetLost() noexcept {
  if (state_ != State::Lost) return;
  ended();
  // The session's last word, from before the link went, is no transaction's any more.
  session_.forgetTransaction();
}

void SessionTransaction::beganForClient(std::string_view opening) {
  state_ = State::Fresh;
  opening_.assign(opening);
}

void SessionTransaction::ended() noexcept {
  state_ = State::Idle;
  opening_.clear();
  inFlight_ = InFlight{};
}

std::string SessionTransaction::endText(bool commit) const {
  switch (state_) {
    case State::Idle:
    case State::Lost: return {};
    case State::Failed: return commit ? std::string(kRollbackTo) + ";COMMIT" : "ROLLBACK";
    case State::FailedFresh:
    case State::Doomed:
      // Nothing of the client's is in it: a commit keeps nothing, and loses nothing.
      return "ROLLBACK";
    default: return commit ? "COMMIT" : "ROLLBACK";
  }
}

}  // namespace tarnwell
