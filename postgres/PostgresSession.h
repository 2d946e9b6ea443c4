#pragma once
// One libpq session: the non-blocking open with our own socket waits, its progress log, the TLS state,
// the protocol trace file, the exchange of one SQL text with the server, and the reopening of a lost
// link. Every wait on the server is bounded by the request's time limit and can be ended by SQLCancel.
//
// A text may keep the link after its first row (see LinkHolder): its statement then reads the rest
// row by row as its client fetches, in bounded memory, and any other use of the link first has the
// holder read what is left off the link.
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <libpq-fe.h>

#include "framework/Odbc.h"
#include "postgres/ConnectionInfoString.h"
#include "postgres/NetworkTrace.h"
#include "postgres/SessionInterrupt.h"

namespace tarnwell {

// A libpq result owned by its holder, cleared on the way out.
struct PgResultClear {
  void operator()(PGresult* result) const noexcept { PQclear(result); }
};
using PgResultPtr = std::unique_ptr<PGresult, PgResultClear>;

// Receives whole trace lines ("// ..."); an empty function means tracing is off.
using TraceSink = std::function<void(std::string_view)>;

// How long one request may wait for the server, and whose SQLCancel may end it.
struct RequestLimits {
  int64_t deadlineUSec = -1;  // on the currentTimeUSec() clock; -1: no limit
  const void* owner = nullptr;

  // A limit of `seconds` from now; 0 means none, as for the ODBC timeout attributes.
  [[nodiscard]] static RequestLimits within(SQLULEN seconds, const void* owner = nullptr);
};

// A statement whose text still holds the link: the rows of its current result, and the results after
// it, are read one at a time as the client asks for them (libpq's single-row mode).
class LinkHolder {
 public:
  // Under the server lock, on whatever thread needs the link: read everything that is left of the
  // text off the link now (into memory, or dropped when the client gave up on it).
  virtual void releaseLink() = 0;
  // The session was closed under the text: what was left on the link is gone.
  virtual void linkClosed() noexcept = 0;
  // The text's last result has come (or was dropped): the link is free again. Called last, so
  // that the holder may use the link at once.
  virtual void textEnded() noexcept = 0;

 protected:
  ~LinkHolder() = default;
};

// A text sent with its parameter values beside it (libpq's extended protocol) instead of as one
// string: run once as it stands (`name` null), parsed into the named statement (`prepareOnly`), or
// the named statement parsed earlier run with these values. Values go as text; a type of 0 lets
// the server infer the type from the context, as it does for a quoted literal.
struct BoundRequest {
  const char* name = nullptr;
  bool prepareOnly = false;
  int count = 0;
  const unsigned int* types = nullptr;  // libpq's Oid
  const char* const* values = nullptr;  // null entries are NULLs
};

// Statements of the driver's own that go with a client's text in the same round trip: ahead of it
// (the BEGIN that opens the client's transaction) and after it, its tail (the statement savepoint
// behind which the next text will run). In a text sent as one string they are joined to it:
// `aheadJoined` before it, each statement ended by a semicolon and the whole by a line break, so that
// the client's text starts a line of its own; `tailJoined` after it, opened by a line break and a
// semicolon, so that neither a comment at the client's end nor a missing semicolon joins it to the
// client's last statement (and a quote or comment the client left open swallows it, which the server
// refuses as a whole). Around a text sent with its values apart they go one by one, in pipeline mode:
// `ahead` and `tail`. Their successes are not the text's results: the exchange drops them. A failure
// ahead of the text is its answer (the text did not run); the tail runs only after the whole text
// succeeded, so that a failure anywhere leaves the state the text found. `tailCount` counts the
// tail's statements, one result each.
struct Surround {
  std::string_view aheadJoined;
  std::array<const char*, 2> ahead{};
  std::uint8_t aheadCount = 0;
  std::string_view tailJoined;
  std::array<const char*, 3> tail{};
  std::uint8_t tailCount = 0;
  // In a pipeline the statements run as statements the session parsed once under names of their
  // own, which costs the server a run only (see PostgresSession::exchange for what happens when a
  // function drops them where the driver cannot see it).
  bool parsedOnce = false;

  [[nodiscard]] bool empty() const noexcept { return aheadCount == 0 && tailCount == 0; }
};

// How an exchange of one text with the server ended.
struct Exchange {
  enum class Interrupt { None, Canceled, TimedOut };

  // The results an exchange owns: released with it, handed on whole when it moves. The rest of an
  // exchange moves member by member, so that no field added later can be left behind.
  struct Results : std::vector<PGresult*> {
    Results() = default;
    Results(const Results&) = delete;
    Results& operator=(const Results&) = delete;
    Results(Results&& other) noexcept : std::vector<PGresult*>(std::move(other)) { other.clear(); }
    Results& operator=(Results&& other) noexcept;
    Results& operator=(std::vector<PGresult*>&& taken) noexcept;
    ~Results();
  };

  Results results;                        // every result of the text, in order; released with the exchange
  bool sent = false;                      // the whole text left for the server
  Interrupt interrupt = Interrupt::None;  // a cancel request was sent for this reason
  bool abandoned = false;                 // interrupted, and the server gave no answer within the grace time
  bool linkLost = false;                  // the link failed; the session must be reopened
  std::string refusal;                    // the driver ended the text itself (COPY with the client)
  std::string linkError;                  // libpq's words when the link failed
  // The last result is the first row of a result whose other rows, and the text's later results,
  // are still on the link: the holder reads them (PostgresSession::nextHeldResult).
  bool streaming = false;
  // Rows of an interrupted text were dropped on arrival: no result of it is whole.
  bool rowsDropped = false;
  // Lines the driver's statements put before the text: the server's "LINE n:" counts them.
  int aheadLines = 0;
  // In a pipeline: a statement of the tail failed after the text had run whole (its SQLSTATE; 26000
  // when the server no longer knew a statement the session had parsed for it). The text's work then
  // stands in a failed transaction, behind the savepoint the tail did not release.
  std::string tailFailed;
  // A statement ahead of the text failed: the text did not run, and that failure is the answer.
  bool aheadFailed = false;
  // The text's tail ran after the whole text succeeded.
  bool tailRan = false;
  // In a pipeline of commands the caller queued: the syncs the server answered. Outside a
  // transaction block each ends a unit the server committed (or rolled back, when a command of it
  // failed) before answering; a unit whose sync did not come back may or may not have committed.
  std::size_t syncs = 0;
  // The server said it was ending the session (FATAL): what it had not answered by then never ran,
  // and nothing it had not committed was.
  bool endedByServer = false;

  // Some statement of the text succeeded: the text ran, at least in part.
  [[nodiscard]] bool anySucceeded() const noexcept;
  // The results, handed over to the caller (who PQclears them).
  [[nodiscard]] std::vector<PGresult*> takeResults() noexcept;
  // The answer of a one-statement text: its first failure, else its last result; the caller takes it.
  [[nodiscard]] PgResultPtr takeAnswer() noexcept;
};

class PostgresSession {
 public:
  static constexpr int64_t kSocketWaitUSec = 20'000'000;
  // How long an interrupted request waits for the server's answer to the cancel request before the
  // session is given up.
  static constexpr int64_t kCancelGraceUSec = 2'000'000;
  // How long after its last answer a link is not looked at before the next statement (readyToSend):
  // back-to-back statements skip the look, a session left idle for longer is looked at.
  static constexpr int64_t kTrustAnswerUSec = 1'000;

  PostgresSession() = default;
  ~PostgresSession();
  PostgresSession(const PostgresSession&) = delete;
  PostgresSession& operator=(const PostgresSession&) = delete;

  // One attempt. SQL_ERROR leaves no handle, the reason in lastError() (libpq's own text) and its
  // SQLSTATE in lastErrorState(). networkTraceFile, when not empty, receives libpq's protocol trace once
  // authentication is over. The limits bound the whole attempt, each socket wait also ending after
  // the socket wait time.
  [[nodiscard]] SQLRETURN open(const ConnectionInfoString& info, const std::string& user, const std::string& password,
                               const TraceSink& trace, const std::string& networkTraceFile,
                               const RequestLimits& limits = {});
  void close();

  // After a lost link: reconnects with the same parameters, within the limits. SQL_SUCCESS when the
  // session is usable again, with the client encoding set to UTF8 again.
  [[nodiscard]] SQLRETURN reset(const TraceSink& trace, const RequestLimits& limits = {});
  [[nodiscard]] SQLRETURN setClientEncodingUtf8();

  // Whether the link can take a request now. Reads what the server sent while the session was idle: a
  // server that ended the session (its last words, or the closed socket) makes this false, and so
  // does a link an earlier request gave up. Nothing is sent.
  [[nodiscard]] bool looksAlive();
  // As looksAlive before a statement goes out, except that a link whose server was last heard within
  // kTrustAnswerUSec is taken at its word without the look, a system call a statement would otherwise
  // pay each time. A link that died in that moment is found by the statement itself: a server that
  // says it ended the session (57P01 and the like) gets the statement again, a silent end fails it as
  // any link lost after sending.
  [[nodiscard]] bool readyToSend();
  // The SQLSTATE with which the server ended the session while it was idle (57P01 and the like).
  [[nodiscard]] const std::string& endedByServer() const { return endedByServer_; }

  // Sends the text and collects its results, waiting within the limits. The owning thread must hold
  // the connection's server lock. With a holder, the text runs in single-row mode and the exchange
  // ends at the first row that arrives, leaving the link to the holder (Exchange::streaming); the
  // request stays the holder's for SQLCancel until the text's end.
  // With `bound`, the text goes with its parameters (see BoundRequest) and must be one statement.
  // With `surround`, the driver's own statements go ahead of it and after it in the same round trip.
  [[nodiscard]] Exchange exchange(const std::string& text, const RequestLimits& limits, LinkHolder* holder = nullptr,
                                  const BoundRequest* bound = nullptr, const Surround* surround = nullptr);
  // Counts the sessions opened (and the times their prepared statements were dropped): statements the
  // server prepared belong to the generation that prepared them, and a reopened link has none.
  [[nodiscard]] uint64_t generation() const noexcept { return generation_; }
  // The session's prepared statements were dropped under the driver (the client's DEALLOCATE ALL or
  // DISCARD ALL): those parsed before count as gone, as after a reopen.
  void forgetParsedStatements() noexcept { ++generation_; }

  // Several texts of one statement each, sent together in pipeline mode with a sync after each, so
  // that each runs on its own (outside a transaction each commits or fails alone) while all share
  // one round trip. Exchange::results holds one entry per text, in order: its result, or null when
  // the link failed before it came. SQLCancel and the query timeout (`waitSeconds`, for each wait)
  // stop the text that runs at that moment. The owning thread must hold the server lock.
  [[nodiscard]] Exchange pipeline(const std::vector<std::string>& texts, const void* owner, SQLULEN waitSeconds);
  // Commands the caller queues itself, in pipeline mode: `queue` sends them through libpq on conn()
  // (PQsendQueryParams, PQsendPrepare, PQsendQueryPrepared, PQpipelineSync) and answers the number of
  // syncs it queued (0 when libpq took nothing); every result but the syncs goes to `take`, in the
  // order of the commands, with the number of syncs that came before it. The owning thread must hold
  // the server lock.
  [[nodiscard]] Exchange pipeline(const std::function<std::size_t()>& queue,
                                  const std::function<void(std::size_t, PGresult*)>& take, const void* owner,
                                  SQLULEN waitSeconds) {
    return runPipeline(queue, take, owner, waitSeconds, -1);
  }
  // The same within `limits`: its deadline bounds the whole request, and its owner's SQLCancel ends it.
  [[nodiscard]] Exchange pipeline(const std::function<std::size_t()>& queue,
                                  const std::function<void(std::size_t, PGresult*)>& take,
                                  const RequestLimits& limits) {
    return runPipeline(queue, take, limits.owner, 0, limits.deadlineUSec);
  }

  // --- a text that holds the link (all under the server lock) -----------------------------------
  // The next result of the held text: a row (PGRES_SINGLE_TUPLE), the end of a result read row by
  // row (PGRES_TUPLES_OK without rows), or any other result of the text, for the caller to PQclear.
  // Null after the text's last result, the link free again; `status` then says whether the text
  // ended early (interrupted by SQLCancel or the wait limit, link lost). Each wait for the server
  // ends after `waitSeconds` (0: no limit), as the query timeout bounds a wait.
  [[nodiscard]] PGresult* nextHeldResult(Exchange& status, SQLULEN waitSeconds);
  // The holder gives the link up before the text's end: what is left is read and dropped; with
  // `cancel`, a long rest or one the server is still working on is stopped by a cancel request.
  // `status` as for nextHeldResult.
  void dropHeldResults(bool cancel, SQLULEN waitSeconds, Exchange& status);
  [[nodiscard]] bool holdsLink(const LinkHolder* holder) const noexcept {
    return holder != nullptr && holder_ == holder;
  }
  // The held text's next result is here already: nextHeldResult would not wait.
  [[nodiscard]] bool heldResultReady() noexcept { return holder_ != nullptr && PQisBusy(conn_) == 0; }
  // Whether SQLCancel asked for the held text to end.
  [[nodiscard]] bool heldCancelRequested() const noexcept {
    return holder_ != nullptr && interrupt_.requested(heldRequest_);
  }
  // Before another use of the link: the holder, if any, reads what is left of its text.
  void releaseHeldLink();
  // How the last held text ended, read once its end has come: whether it failed on the way (its
  // SQLSTATE), and whether its tail ran.
  struct HeldEnd {
    bool failed = false;
    std::string state;
    bool tailRan = false;
    bool tailFailed = false;
  };
  [[nodiscard]] const HeldEnd& lastHeldEnd() const noexcept { return heldEnd_; }

  // Any thread: ends the running request of `owner` (SQLCancel). True when one was running.
  bool interrupt(const void* owner) noexcept { return interrupt_.request(owner); }
  // The open link is not to be used again: the next request reopens it first.
  void giveUp() noexcept { broken_ = true; }

  [[nodiscard]] PGconn* conn() const { return conn_; }
  [[nodiscard]] bool isOpen() const { return conn_ != nullptr; }
  // Open and not given up: a request may go out on it now.
  [[nodiscard]] bool usable() const noexcept { return conn_ != nullptr && !broken_; }
  // The transaction state the server last reported (PQTRANS_UNKNOWN before the first request).
  [[nodiscard]] PGTransactionStatusType lastTransactionStatus() const { return lastTransactionStatus_; }
  // After a lost link the client has been told that its transaction is gone: the session no longer
  // counts it as open.
  void forgetTransaction() { lastTransactionStatus_ = PQTRANS_IDLE; }
  [[nodiscard]] const std::string& connectLog() const { return connectLog_; }
  [[nodiscard]] const std::string& lastError() const { return lastError_; }
  [[nodiscard]] const char* lastErrorState() const { return lastErrorState_; }
  [[nodiscard]] bool sslInUse() const { return sslInUse_; }
  [[nodiscard]] const std::string& sslCipher() const { return sslCipher_; }
  [[nodiscard]] const std::string& sslProtocol() const { return sslProtocol_; }
  // Whether the server reads backslashes in '...' literals literally; assumed off when it does not
  // say. Kept up to date after every request, so that it may be read without the server lock.
  [[nodiscard]] bool standardConformingStrings() const { return standardConformingStrings_.load(); }
  // The client encoding the server last reported (libpq keeps it: asking sends nothing); empty when
  // it has not said. A change made where the driver could not see it shows here after the exchange
  // that made it.
  [[nodiscard]] std::string_view clientEncoding() const;
  [[nodiscard]] bool clientEncodingIsUtf8() const;
  [[nodiscard]] bool networkTraceOpen() const { return networkTrace_.isOpen(); }

  // The open's trace of TLS state, start-up parameters, protocol version and socket keepalive.
  void traceSessionState(const TraceSink& trace) const;

  // Warnings the server sent since the last takeWarnings() (SQLSTATE and message).
  struct Warning {
    std::string sqlState;
    std::string message;
  };
  [[nodiscard]] std::vector<Warning> takeWarnings();

  // Shorter waits for tests of the timeout path.
  void setSocketWaitUSec(int64_t usec) { socketWaitUSec_ = usec; }
  // For tests of a statement sent on a link that died unseen.
  void setTrustAnswerUSec(int64_t usec) { trustAnswerUSec_ = usec; }

 private:
  // Unanswered: a socket wait of its own ended without a word from the server (within the request's
  // limit, which ends in TimedOut).
  enum class PollEnd { Done, Failed, TimedOut, Canceled, Unanswered };
  // One wait for the server while a request runs: reads what arrived; SQLCancel or an expired limit
  // becomes a cancel request and its grace period; a server that ignores even that is given up.
  enum class LinkWait { Again, Failed, Abandoned };
  [[nodiscard]] LinkWait awaitServer(Exchange& x, uint64_t request, bool wantWrite, int64_t until, int64_t& graceEnd);
  // Sends what `queue` queues in pipeline mode (it answers the number of syncs it queued, 0 when
  // libpq took nothing) and hands every result but the syncs to `take`, with the number of syncs
  // that came before it. SQLCancel, `waitSeconds` (for each wait) and `deadlineUSec` (on the
  // currentTimeUSec() clock, -1: none) stop the command running.
  [[nodiscard]] Exchange runPipeline(const std::function<std::size_t()>& queue,
                                     const std::function<void(std::size_t, PGresult*)>& take, const void* owner,
                                     SQLULEN waitSeconds, int64_t deadlineUSec);
  [[nodiscard]] PollEnd pollUntilDone(const TraceSink& trace, PostgresPollingStatusType (*step)(PGconn*),
                                      const RequestLimits& limits);
  [[nodiscard]] SQLRETURN failAttempt(PollEnd end);
  void logLine(std::string_view text);
  void readTlsState();
  void readSessionState();
  void installNoticeReceiver();
  void collect(Exchange& x, PGresult* result);
  // What each command of a pipeline that carries a text is, in the order they answer.
  // Check: the tail's statements are still known to the server, asked before the text.
  enum class Part : std::uint8_t { AheadParse, Ahead, Check, Text, TailParse, Tail };
  struct PipelineParts {
    static constexpr std::size_t kMost = 12;
    std::array<Part, kMost> parts{};
    std::array<std::int8_t, kMost> kept{};  // for a parse: the index in kept_ of what it parses
    std::size_t count = 0;
    std::size_t text = 0;  // the text's own command
  };
  // Queues the statements ahead, the text and the tail in pipeline mode, with one sync behind them;
  // false when libpq took nothing whole.
  [[nodiscard]] bool sendPipelined(const Surround& surround, const std::string& text, const BoundRequest& bound,
                                   PipelineParts& parts);
  // One statement of the driver's own in a pipeline: run by the name the session parsed it under
  // (parsed first where this session has not yet), or parsed each time.
  // Where kept_ holds `statement`, or the free place for it (kKeptStatements when full).
  [[nodiscard]] std::size_t keptIndex(const char* statement) const noexcept;
  [[nodiscard]] bool queueOwn(const char* statement, bool parsedOnce, Part part, PipelineParts& parts);
  // An answer to one of the driver's own commands: whether it went well; a parse that went well is
  // remembered, and a statement the server no longer knows is parsed again next time.
  bool ownAnswered(const PipelineParts& parts, std::size_t command, const PGresult* result) noexcept;
  // Enters pipeline mode. libpq keeps single-row mode asked for a text sent outside a pipeline until
  // the next text sent outside one, and hands it to the first command of a pipeline: a sync queued
  // first ends it there. The number of such syncs queued (0 or 1), whose answers are no one's.
  [[nodiscard]] bool enterPipelineMode(std::size_t& leadingSyncs);
  // COPY with the client has no place in ODBC: ends the copy so that the link stays in step. False
  // when the link cannot be kept in step (a replication stream).
  bool endCopy(ExecStatusType status, std::string& refusal);
  // The held text is over: the link is free and the request ends.
  void endHold() noexcept;
  // The link goes away under the held text (close, reopen): its holder hears of it.
  void forgetHolder() noexcept;
  // One result of the held text, waiting as needed; with `drop`, rows and results are dropped on
  // arrival and null is returned at the end, and with `cancel` too the server is asked to stop
  // (only when that saves reading: see the definition).
  [[nodiscard]] PGresult* readHeld(Exchange& status, SQLULEN waitSeconds, bool drop, bool cancel);
  static void receiveNotice(void* self, const PGresult* notice);

  PGconn* conn_ = nullptr;
  NetworkTrace networkTrace_;
  std::string networkTraceFile_;
  std::string connectLog_;
  std::string lastError_;
  const char* lastErrorState_ = "08S01";
  bool sslInUse_ = false;
  std::string sslCipher_;
  std::string sslProtocol_;
  int64_t socketWaitUSec_ = kSocketWaitUSec;
  std::string unanswered_;  // why the last attempt ended Unanswered: how long, and in which step
  int64_t trustAnswerUSec_ = kTrustAnswerUSec;
  int64_t answeredAtUSec_ = 0;  // when the server's last words were read off the socket (currentTimeUSec)
  std::vector<Warning> warnings_;
  std::string endedByServer_;
  bool broken_ = false;
  uint64_t generation_ = 0;
  PGTransactionStatusType lastTransactionStatus_ = PQTRANS_UNKNOWN;
  LinkHolder* holder_ = nullptr;  // the text that holds the link, if any
  uint64_t heldRequest_ = 0;      // its request, for SQLCancel
  // The held text went in pipeline mode: its end is followed by the pipeline's sync, after which the
  // session leaves pipeline mode.
  bool heldPipeline_ = false;
  // The held text's own results are over: what comes before the end is its tail's.
  bool heldTextDone_ = false;
  // Statements of the held text's tail whose answers are still to come.
  std::uint8_t heldTail_ = 0;
  // The held text's pipeline, and the command whose answers come now.
  PipelineParts heldParts_;
  std::size_t heldCommand_ = 0;
  // The driver's own statements parsed once per session (the generation that parsed them), under the
  // names "Vantrelo_preamble_" and a serial number.
  struct KeptStatement {
    const char* text = nullptr;
    uint64_t generation = UINT64_MAX;  // none: not parsed
    std::uint32_t serial = 0;          // the name it was last parsed under
  };
  std::uint32_t keptSerial_ = 0;
  static constexpr std::size_t kKeptStatements = 6;
  std::array<KeptStatement, kKeptStatements> kept_{};
  HeldEnd heldEnd_;
  // Single-row mode was asked for outside a pipeline and libpq still holds it (enterPipelineMode).
  bool singleRowStale_ = false;
  // libpq's number for UTF8, once a server reported that encoding (clientEncodingIsUtf8).
  mutable int utf8Encoding_ = -1;
  std::atomic<bool> standardConformingStrings_ = false;
  SessionInterrupt interrupt_;
};

}  // namespace tarnwell
