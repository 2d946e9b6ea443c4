#include "postgres/PostgresSession.h"

#include <sys/socket.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "dialect/ClientEncodingGuard.h"
#include "postgres/ConnectFailure.h"
#include "postgres/LibpqStatusText.h"
#include "postgres/SocketPoll.h"

namespace tarnwell {

namespace {

void emit(const TraceSink& trace, std::string_view line) {
  if (trace) trace(line);
}

// libpq's messages end in a newline, which a trace line must not carry twice.
std::string withoutTrailingNewline(const char* text) {
  std::string s = text ? text : "";
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
  return s;
}

constexpr struct {
  const char* parameter;
  const char* label;
} kStartupParameters[] = {
    {"server_version", "// server version: "},
    {"server_encoding", "// server encoding: "},
    {"client_encoding", "// client encoding: "},
    {"application_name", "// application name: "},
    {"is_superuser", "// is superuser: "},
    {"session_authorization", "// session authorization: "},
    {"DateStyle", "// date style: "},
    {"IntervalStyle", "// interval style: "},
    {"TimeZone", "// time zone: "},
    {"integer_datetimes", "// integer datetimes: "},
    {"standard_conforming_strings", "// standard conforming strings: "},
};

// The server's FATAL or PANIC: the session ends with it.
bool endsSession(const PGresult* result) {
  const char* severity = PQresultErrorField(result, PG_DIAG_SEVERITY_NONLOCALIZED);
  return severity != nullptr && (std::string_view(severity) == "FATAL" || std::string_view(severity) == "PANIC");
}

// The answer to a request on a session that has no open link.
Exchange closedLink() {
  Exchange x;
  x.linkLost = true;
  x.linkError = "The connection to the server is not open";
  return x;
}

}  // namespace

RequestLimits RequestLimits::within(SQLULEN seconds, const void* owner) {
  RequestLimits limits;
  limits.owner = owner;
  if (seconds > 0) limits.deadlineUSec = currentTimeUSec() + static_cast<int64_t>(seconds) * 1'000'000;
  return limits;
}

Exchange::Results& Exchange::Results::operator=(Results&& other) noexcept {
  if (this == &other) return *this;
  for (PGresult* r : *this) PQclear(r);
  std::vector<PGresult*>::operator=(std::move(other));
  other.clear();
  return *this;
}

Exchange::Results& Exchange::Results::operator=(std::vector<PGresult*>&& taken) noexcept {
  for (PGresult* r : *this) PQclear(r);
  std::vector<PGresult*>::operator=(std::move(taken));
  taken.clear();
  return *this;
}

Exchange::Results::~Results() {
  for (PGresult* r : *this) PQclear(r);
}

bool Exchange::anySucceeded() const noexcept {
  return std::any_of(results.begin(), results.end(), [](const PGresult* r) {
    const ExecStatusType status = PQresultStatus(r);
    return status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK || status == PGRES_SINGLE_TUPLE;
  });
}

std::vector<PGresult*> Exchange::takeResults() noexcept {
  std::vector<PGresult*> out;
  out.swap(results);
  return out;
}

PgResultPtr Exchange::takeAnswer() noexcept {
  if (results.empty()) return nullptr;
  auto answer = std::find_if(results.begin(), results.end(),
                             [](const PGresult* r) { return PQresultStatus(r) == PGRES_FATAL_ERROR; });
  if (answer == results.end()) answer = results.end() - 1;
  PgResultPtr taken(*answer);
  results.erase(answer);
  return taken;
}

PostgresSession::~PostgresSession() { close(); }

void PostgresSession::logLine(std::string_view text) {
  connectLog_ += text;
  connectLog_ += "\r\n";
}

SQLRETURN PostgresSession::open(const ConnectionInfoString& info, const std::string& user, const std::string& password,
                                const TraceSink& trace, const std::string& networkTraceFile,
                                const RequestLimits& limits) {
  close();
  ++generation_;
  lastError_.clear();
  lastErrorState_ = "08S01";
  // The password is not traced in any form, not even an encoded one.
  emit(trace, "// Attempting connection: 0 for user: " + user);
  emit(trace, "// Attempting parms: " + info.forTrace(user));
  if (!info.rejectedOptions().empty()) emit(trace, "// SSL options ignored: " + info.rejectedOptions());
  connectLog_.clear();

  std::string conninfo = info.withCredentials(user, password);
  conn_ = PQconnectStart(conninfo.c_str());
  // Do not leave the secret in our heap longer than needed.
  std::fill(conninfo.begin(), conninfo.end(), '\0');
  // A server that refuses the session names its SQLSTATE only in the verbose form of the text:
  // it tells a refused login from other refusals. The session's own errors take the usual form.
  if (conn_) PQsetErrorVerbosity(conn_, PQERRORS_VERBOSE);

  PollEnd end = PollEnd::Failed;
  if (conn_ && PQstatus(conn_) != CONNECTION_BAD) {
    end = pollUntilDone(trace, PQconnectPoll, limits);
    if (end == PollEnd::Done)
      emit(trace, "// Connected");
    else
      emit(trace, "// Connection failed:" + withoutTrailingNewline(PQerrorMessage(conn_)));
  }

  ConnStatusType status = conn_ ? PQstatus(conn_) : CONNECTION_BAD;
  if (status != CONNECTION_OK) {
    std::string text = connectionStatusText(status);
    logLine(text);
    emit(trace, "// " + text);
    emit(trace, "// Connection attempt failed: 0");
    emit(trace, "// Authentication error");
    const SQLRETURN rc = failAttempt(end);
    if (end == PollEnd::Failed || end == PollEnd::Unanswered) {
      ConnectFailure failure = classifyConnectFailure(lastError_, conn_ && PQconnectionNeedsPassword(conn_) != 0);
      lastErrorState_ = failure.sqlState;
      lastError_ = std::move(failure.message);
    }
    close();
    return rc;
  }
  PQsetErrorVerbosity(conn_, PQERRORS_DEFAULT);
  emit(trace, "// Successful connection");
  installNoticeReceiver();
  readTlsState();
  readSessionState();
  // The protocol trace starts after authentication so that no password exchange reaches the file.
  networkTraceFile_ = networkTraceFile;
  if (!networkTraceFile_.empty() && networkTrace_.attach(conn_, networkTraceFile_))
    emit(trace, "// Network trace enabled: " + networkTraceFile_);
  return SQL_SUCCESS;
}

SQLRETURN PostgresSession::failAttempt(PollEnd end) {
  switch (end) {
    case PollEnd::TimedOut:
      lastErrorState_ = "HYT00";
      lastError_ = "Login timeout expired: the server did not answer in time";
      break;
    case PollEnd::Canceled:
      lastErrorState_ = "HY008";
      lastError_ = "Operation canceled while the connection to the server was opened";
      break;
    default:
      lastErrorState_ = "08S01";
      lastError_ = conn_ ? PQerrorMessage(conn_) : "out of memory";
      // libpq names the server it waited for and has no word for the wait itself: its text ends in
      // "failed: ", and the reason follows there.
      if (end == PollEnd::Unanswered) {
        lastError_ = withoutTrailingNewline(lastError_.c_str());
        while (!lastError_.empty() && lastError_.back() == ' ') lastError_.pop_back();
        lastError_ += lastError_.empty() ? unanswered_ : (lastError_.back() == ':' ? " " : ": ") + unanswered_;
      }
      break;
  }
  return SQL_ERROR;
}

namespace {

// The step of opening a session that waits for the server, by libpq's status.
const char* openingStep(ConnStatusType status) noexcept {
  switch (status) {
    case CONNECTION_STARTED: return "while connecting";
    case CONNECTION_SSL_STARTUP: return "while starting TLS";
    case CONNECTION_GSS_STARTUP: return "while starting GSSAPI encryption";
    default: return "while starting the session";
  }
}

// A wait in seconds as a person writes it: "20 seconds", "0.2 seconds", "1 second".
std::string secondsText(int64_t usec) {
  std::string text = std::to_string(usec / 1'000'000);
  if (const int64_t fraction = usec % 1'000'000; fraction != 0) {
    std::string digits = std::to_string(1'000'000 + fraction).substr(1);
    while (digits.back() == '0') digits.pop_back();
    text += "." + digits;
  }
  return text + (usec == 1'000'000 ? " second" : " seconds");
}

}  // namespace

PostgresSession::PollEnd PostgresSession::pollUntilDone(const TraceSink& trace,
                                                        PostgresPollingStatusType (*step)(PGconn*),
                                                        const RequestLimits& limits) {
  PostgresPollingStatusType state = PGRES_POLLING_WRITING;
  PostgresPollingStatusType previous = PGRES_POLLING_ACTIVE;
  const uint64_t request = interrupt_.begin(limits.owner);
  struct EndRequest {
    SessionInterrupt& interrupt;
    ~EndRequest() { interrupt.end(); }
  } endRequest{interrupt_};
  while (state != PGRES_POLLING_FAILED) {
    state = step(conn_);
    const char* name = pollingStatusName(state);
    if (state != previous) logLine(name);
    emit(trace, std::string("// ") + name);
    previous = state;
    emit(trace, "// " + connectionStatusText(PQstatus(conn_)));
    if (state == PGRES_POLLING_READING || state == PGRES_POLLING_WRITING) {
      const bool reading = state == PGRES_POLLING_READING;
      // Each wait is bounded on its own, and the whole attempt by the request's limit.
      int64_t until = currentTimeUSec() + socketWaitUSec_;
      if (limits.deadlineUSec >= 0) until = std::min(until, limits.deadlineUSec);
      const SocketWait wait = waitForSocket(PQsocket(conn_), reading, !reading, interrupt_.wakeDescriptor(), until);
      if (wait == SocketWait::Ready) continue;
      if (wait == SocketWait::Woken && !interrupt_.takeWake(request)) continue;
      const char* text = wait == SocketWait::Failed  ? "Socket poll failed"
                         : wait == SocketWait::Woken ? "Canceled while waiting for the server"
                         : reading                   ? "Timeout waiting for socket readable"
                                                     : "Timeout waiting for socket writable";
      logLine(text);
      emit(trace, std::string("// ") + text);
      if (wait == SocketWait::Woken) return PollEnd::Canceled;
      if (wait == SocketWait::TimedOut && limits.deadlineUSec >= 0 && currentTimeUSec() >= limits.deadlineUSec)
        return PollEnd::TimedOut;
      if (wait == SocketWait::TimedOut) {
        unanswered_ =
            "no answer from the server within " + secondsText(socketWaitUSec_) + " " + openingStep(PQstatus(conn_));
        return PollEnd::Unanswered;
      }
      return PollEnd::Failed;
    }
    if (state == PGRES_POLLING_OK) {
      answeredAtUSec_ = currentTimeUSec();
      return PollEnd::Done;
    }
  }
  return PollEnd::Failed;
}

void PostgresSession::readTlsState() {
  sslInUse_ = PQsslInUse(conn_) != 0;
  sslCipher_.clear();
  sslProtocol_.clear();
  if (sslInUse_) {
    if (const char* c = PQsslAttribute(conn_, "cipher")) sslCipher_ = c;
    if (const char* p = PQsslAttribute(conn_, "protocol")) sslProtocol_ = p;
  }
}

// What other code reads of the session between requests, taken while the link is ours.
void PostgresSession::readSessionState() {
  if (!conn_) return;
  if (PQstatus(conn_) == CONNECTION_OK) lastTransactionStatus_ = PQtransactionStatus(conn_);
  const char* value = PQparameterStatus(conn_, "standard_conforming_strings");
  standardConformingStrings_.store(value != nullptr && std::string_view(value) == "on");
}

std::string_view PostgresSession::clientEncoding() const {
  const char* value = conn_ != nullptr ? PQparameterStatus(conn_, "client_encoding") : nullptr;
  return value != nullptr ? std::string_view(value) : std::string_view();
}

bool PostgresSession::clientEncodingIsUtf8() const {
  // Asked before every request: libpq's number for the encoding the server last reported, once it
  // is known to stand for UTF8, settles it without reading the name.
  if (conn_ != nullptr && utf8Encoding_ >= 0 && PQclientEncoding(conn_) == utf8Encoding_) return true;
  // A server that never says is taken at the word of the connection option.
  const std::string_view encoding = clientEncoding();
  const bool utf8 = encoding.empty() || isUtf8EncodingName(encoding);
  if (utf8 && !encoding.empty() && conn_ != nullptr) utf8Encoding_ = PQclientEncoding(conn_);
  return utf8;
}

void PostgresSession::traceSessionState(const TraceSink& trace) const {
  if (!trace || !conn_) return;
  trace(std::string("// SSL enabled: ") + (sslInUse_ ? "1" : "0"));
  if (sslInUse_) trace("// SSL cipher: " + sslCipher_ + " protocol: " + sslProtocol_);
  for (const auto& p : kStartupParameters)
    if (const char* value = PQparameterStatus(conn_, p.parameter)) trace(std::string(p.label) + value);
  trace("// protocol version: " + std::to_string(PQprotocolVersion(conn_)));
  int sock = PQsocket(conn_);
  if (sock >= 0) {
    int value = 0;
    socklen_t length = sizeof value;
    int sts = getsockopt(sock, SOL_SOCKET, SO_KEEPALIVE, &value, &length);
    // In digits: the option's byte as it stands is 1 or 0, a control character in a text file.
    trace("// socket keepalive set to: " + std::to_string(value) + "  sts: " + std::to_string(sts));
  } else {
    trace("// socket value: " + std::to_string(sock));
  }
}

void PostgresSession::installNoticeReceiver() {
  warnings_.clear();
  endedByServer_.clear();
  broken_ = false;
  PQsetNoticeReceiver(conn_, &PostgresSession::receiveNotice, this);
  // Requests wait on the socket themselves, bounded by their limits; libpq must never block.
  (void)PQsetnonblocking(conn_, 1);
}

// Warnings become diagnostics; NOTICE and lower are chatter (and libpq's default prints them to stderr,
// which a host process must not get). A FATAL message that arrives while no request runs is the
// server's last word before it closes the session (an administrator's terminate, a shutdown).
void PostgresSession::receiveNotice(void* self, const PGresult* notice) {
  const char* severity = PQresultErrorField(notice, PG_DIAG_SEVERITY_NONLOCALIZED);
  if (!severity) return;
  const std::string_view level(severity);
  const char* state = PQresultErrorField(notice, PG_DIAG_SQLSTATE);
  auto* session = static_cast<PostgresSession*>(self);
  if (level == "FATAL" || level == "PANIC") {
    session->endedByServer_ = state ? state : "08006";
    return;
  }
  if (level != "WARNING") return;
  const char* message = PQresultErrorField(notice, PG_DIAG_MESSAGE_PRIMARY);
  if (session->warnings_.size() < 100)
    session->warnings_.push_back(Warning{state ? state : "01000", message ? message : ""});
}

std::vector<PostgresSession::Warning> PostgresSession::takeWarnings() {
  std::vector<Warning> out;
  out.swap(warnings_);
  return out;
}

SQLRETURN PostgresSession::setClientEncodingUtf8() {
  if (!conn_) return SQL_ERROR;
  releaseHeldLink();
  // PQsetClientEncoding runs a query of its own through PQexec, which waits the blocking way in any mode.
  const bool ok = PQsetClientEncoding(conn_, "UTF8") == 0;
  readSessionState();
  return ok ? SQL_SUCCESS : SQL_ERROR;
}

bool PostgresSession::looksAlive() {
  if (!conn_ || broken_ || !endedByServer_.empty() || PQstatus(conn_) != CONNECTION_OK) return false;
  // A text is under way on the link: it is as alive as its last read found it.
  if (holder_ != nullptr) return true;
  // A server that ends a session sends its reason, then closes the socket: read until the socket
  // has nothing more to say. An idle healthy session sends nothing, so this does not wait.
  for (int round = 0; round < 4; ++round) {
    if (pollSocket(PQsocket(conn_), true, false, 0) <= 0) break;
    (void)PQconsumeInput(conn_);
    (void)PQisBusy(conn_);  // parses what arrived; the last words reach receiveNotice
    if (!endedByServer_.empty() || PQstatus(conn_) != CONNECTION_OK) {
      broken_ = true;
      return false;
    }
  }
  return true;
}

bool PostgresSession::readyToSend() {
  if (conn_ != nullptr && !broken_ && endedByServer_.empty() &&
      currentTimeUSec() - answeredAtUSec_ < trustAnswerUSec_ && PQstatus(conn_) == CONNECTION_OK)
    return true;
  return looksAlive();
}

bool PostgresSession::endCopy(ExecStatusType status, std::string& refusal) {
  if (refusal.empty()) refusal = "COPY with the client (FROM STDIN, TO STDOUT) is not supported by this driver";
  if (status == PGRES_COPY_IN) {
    // A few bytes: sent the blocking way, so that the end is never left half queued.
    (void)PQsetnonblocking(conn_, 0);
    (void)PQputCopyEnd(conn_, refusal.c_str());
    (void)PQsetnonblocking(conn_, 1);
  } else if (status == PGRES_COPY_BOTH) {
    broken_ = true;  // replication streams are not ours to end politely
    return false;
  }
  return true;
}

void PostgresSession::collect(Exchange& x, PGresult* result) {
  const ExecStatusType status = PQresultStatus(result);
  if (status == PGRES_COPY_IN || status == PGRES_COPY_OUT || status == PGRES_COPY_BOTH) {
    // Rows through COPY have no place in ODBC: the copy is ended so that the link stays in step.
    PQclear(result);
    (void)endCopy(status, x.refusal);
    return;
  }
  x.results.push_back(result);
}

namespace {

// Reads the rows of a COPY TO STDOUT that libpq holds or the kernel has, and drops them. True while
// the copy goes on and only the server can say more: then, and only then, is the socket worth a wait
// (the whole copy often comes in the same packets as its start, and a wait on it would never end).
bool copyOutGoesOn(PGconn* conn) {
  char* row = nullptr;
  int n;
  while ((n = PQgetCopyData(conn, &row, 1)) > 0) PQfreemem(row);
  return n == 0;  // -1: copy done, -2: failed; the result that follows tells which
}

// Queues one request; 0 when libpq refused it.
int sendRequest(PGconn* conn, const std::string& text, const BoundRequest* bound) {
  if (bound == nullptr) return PQsendQuery(conn, text.c_str());
  if (bound->prepareOnly) return PQsendPrepare(conn, bound->name, text.c_str(), bound->count, bound->types);
  if (bound->name != nullptr)
    return PQsendQueryPrepared(conn, bound->name, bound->count, bound->values, nullptr, nullptr, 0);
  return PQsendQueryParams(conn, text.c_str(), bound->count, bound->types, bound->values, nullptr, nullptr, 0);
}

}  // namespace

Exchange PostgresSession::exchange(const std::string& text, const RequestLimits& limits, LinkHolder* holder,
                                   const BoundRequest* bound, const Surround* surround) {
  releaseHeldLink();
  if (!conn_ || broken_) return closedLink();
  Exchange x;
  interrupt_.settle(currentTimeUSec() + kCancelGraceUSec);
  const uint64_t request = interrupt_.begin(limits.owner);
  struct EndRequest {
    SessionInterrupt& interrupt;
    bool keep = false;  // the request goes on with the text's holder
    ~EndRequest() {
      if (!keep) interrupt.end();
    }
  } endRequest{interrupt_};

  // A text sent as one string takes the driver's statements joined to it; one sent with its values
  // apart goes between them in one pipeline, with one sync behind them all.
  static const Surround kNothing;
  const Surround& around = surround != nullptr ? *surround : kNothing;
  const bool pipelined = bound != nullptr && !around.empty();
  std::string joined;
  if (!pipelined && !around.empty()) {
    joined.reserve(around.aheadJoined.size() + text.size() + around.tailJoined.size());
    joined.append(around.aheadJoined).append(text).append(around.tailJoined);
    x.aheadLines = around.aheadJoined.empty() ? 0 : 1;
  }
  std::size_t leadingSyncs = 0;
  PipelineParts parts;
  bool queued = false;
  if (pipelined) {
    queued = enterPipelineMode(leadingSyncs) && sendPipelined(around, text, *bound, parts);
  } else {
    queued = sendRequest(conn_, joined.empty() ? text : joined, bound) != 0;
    singleRowStale_ = false;
  }
  if (!queued) {
    // Nothing of a text that libpq refused to queue reached the server as a whole message.
    x.linkLost = PQstatus(conn_) != CONNECTION_OK;
    x.linkError = withoutTrailingNewline(PQerrorMessage(conn_));
    if (!x.linkLost) x.refusal = x.linkError;
    broken_ = true;
    return x;
  }
  x.sent = true;
  // Rows arrive one result each, and the first one ends the exchange: the rest stays on the link.
  bool byRow = holder != nullptr && !pipelined && PQsetSingleRowMode(conn_) == 1;
  if (byRow) singleRowStale_ = true;
  // In a pipeline libpq takes the mode for the command at the head of its queue: the text's own once
  // the leading sync and the commands ahead of it have answered.
  std::size_t command = 0;  // in a pipeline: the command whose answers come now
  auto textNext = [&] {
    if (pipelined && holder != nullptr && !byRow && command == parts.text && leadingSyncs == 0 && !x.aheadFailed)
      byRow = PQsetSingleRowMode(conn_) == 1;
  };
  textNext();
  std::size_t aheadLeft = pipelined ? 0 : around.aheadCount;  // joined statements ahead still to answer
  std::size_t tailAnswered = 0;
  bool synced = false;

  int64_t graceEnd = -1;
  bool copyOutDraining = false;
  for (;;) {
    const int flush = PQflush(conn_);  // 0: all sent, 1: more to send, -1: failed
    if (flush < 0) {
      // What reached the server is unknown: the text counts as sent.
      x.linkLost = true;
      break;
    }
    if (copyOutDraining) copyOutDraining = copyOutGoesOn(conn_);
    bool finished = false;
    while (!copyOutDraining && !PQisBusy(conn_)) {
      PGresult* r = PQgetResult(conn_);
      if (r == nullptr) {
        if (!pipelined || PQstatus(conn_) != CONNECTION_OK) {
          finished = true;
          break;
        }
        // One command of the pipeline ended; the sync comes after the last.
        ++command;
        textNext();
        if (command > parts.count) {
          finished = true;  // nothing more will come
          break;
        }
        continue;
      }
      const ExecStatusType status = PQresultStatus(r);
      if (pipelined && (status == PGRES_PIPELINE_SYNC || status == PGRES_PIPELINE_ABORTED)) {
        PQclear(r);
        if (status == PGRES_PIPELINE_SYNC && leadingSyncs > 0) {
          --leadingSyncs;
          textNext();
          continue;
        }
        if (status == PGRES_PIPELINE_SYNC) {
          synced = true;
          finished = true;
          break;
        }
        continue;
      }
      if (pipelined && command < parts.count && parts.parts[command] != Part::Text) {
        const Part part = parts.parts[command];
        const bool well = ownAnswered(parts, command, r);
        if (part == Part::AheadParse || part == Part::Ahead || part == Part::Check) {
          if (!well) {
            // What went ahead failed: that failure is the answer, and the text did not run.
            x.aheadFailed = true;
            collect(x, r);
            continue;
          }
        } else if (well) {
          if (part == Part::Tail) ++tailAnswered;
        } else if (x.tailFailed.empty()) {
          const char* state = PQresultErrorField(r, PG_DIAG_SQLSTATE);
          x.tailFailed = state != nullptr && *state != '\0' ? state : "HY000";
        }
        PQclear(r);
        continue;
      }
      if (aheadLeft > 0) {
        --aheadLeft;
        if (status == PGRES_COMMAND_OK) {
          PQclear(r);
          continue;
        }
        // What went ahead failed: that failure is the answer, and the text did not run.
        aheadLeft = 0;
        x.aheadFailed = true;
      }
      if (status == PGRES_COPY_OUT) copyOutDraining = copyOutGoesOn(conn_);
      if (byRow && status == PGRES_SINGLE_TUPLE) {
        if (x.interrupt == Exchange::Interrupt::None && !x.linkLost && x.refusal.empty()) {
          x.results.push_back(r);
          x.streaming = true;
          finished = true;
          break;
        }
        // The text is being ended: its rows have nowhere to go.
        PQclear(r);
        x.rowsDropped = true;
        continue;
      }
      collect(x, r);
      if (broken_) {
        finished = true;
        break;
      }
    }
    if (finished) break;

    const bool interrupted = x.interrupt != Exchange::Interrupt::None;
    int64_t until = interrupted ? graceEnd : limits.deadlineUSec;
    if (awaitServer(x, request, flush == 1, until, graceEnd) != LinkWait::Again) break;
  }

  if (x.streaming) {
    // The text goes on; its state, and its tail, are read when its last result has been.
    holder_ = holder;
    heldRequest_ = request;
    heldPipeline_ = pipelined;
    heldTextDone_ = false;
    heldTail_ = around.tailCount;
    heldParts_ = parts;
    heldCommand_ = command;
    heldEnd_ = HeldEnd{};
    endRequest.keep = true;
    return x;
  }
  if (PQstatus(conn_) != CONNECTION_OK) x.linkLost = true;
  if (pipelined && !x.linkLost && (!synced || PQexitPipelineMode(conn_) == 0)) {
    // A pipeline never left is no link to go on with.
    x.linkLost = true;
    broken_ = true;
  }
  if (x.linkLost) {
    broken_ = true;
    if (x.linkError.empty()) x.linkError = withoutTrailingNewline(PQerrorMessage(conn_));
  }
  if (pipelined) {
    x.tailRan = around.tailCount > 0 && tailAnswered == around.tailCount;
  } else if (around.tailCount > 0 && !x.aheadFailed && !x.linkLost && x.refusal.empty() &&
             x.results.size() >= around.tailCount) {
    // The tail's answers come last, and only after every statement of the text succeeded.
    const bool whole = std::none_of(x.results.begin(), x.results.end(), [](const PGresult* result) {
      const ExecStatusType status = PQresultStatus(result);
      return status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK && status != PGRES_EMPTY_QUERY;
    });
    if (whole) {
      for (std::size_t k = 0; k < around.tailCount; ++k) {
        PQclear(x.results.back());
        x.results.pop_back();
      }
      x.tailRan = true;
      // A text of comments alone answers nothing between the driver's statements, where alone it
      // answers an empty query: it answers that here too.
      if (x.results.empty()) x.results.push_back(PQmakeEmptyPGresult(conn_, PGRES_EMPTY_QUERY));
    }
  }
  // A session given up keeps the transaction state it had before this request: the server's
  // state in the middle of a command says nothing about what the client had open.
  if (!broken_) readSessionState();
  return x;
}

namespace {

// The name of the session's own statement parsed as its `serial`th: with a capital letter, which no
// unquoted PREPARE of a client's can take. Each parse takes a name of its own, so that one the driver
// took for dropped and the server still holds never stands in the way.
std::string keptStatementName(std::uint32_t serial) { return "Vantrelo_preamble_" + std::to_string(serial); }

}  // namespace

std::size_t PostgresSession::keptIndex(const char* statement) const noexcept {
  std::size_t index = 0;
  while (index < kKeptStatements && kept_[index].text != nullptr && std::strcmp(kept_[index].text, statement) != 0)
    ++index;
  return index;
}

bool PostgresSession::queueOwn(const char* statement, bool parsedOnce, Part part, PipelineParts& parts) {
  if (parts.count + 2 > PipelineParts::kMost) return false;
  const std::size_t index = keptIndex(statement);
  const Part parse = part == Part::Ahead ? Part::AheadParse : Part::TailParse;
  if (!parsedOnce || index == kKeptStatements) {
    // Parsed each time: more kinds than the session keeps.
    parts.parts[parts.count++] = part;
    return PQsendQueryParams(conn_, statement, 0, nullptr, nullptr, nullptr, nullptr, 0) != 0;
  }
  KeptStatement& kept = kept_[index];
  kept.text = statement;
  const bool parseNow = kept.generation != generation_;
  if (parseNow) kept.serial = ++keptSerial_;
  const std::string name = keptStatementName(kept.serial);
  if (parseNow) {
    parts.kept[parts.count] = static_cast<std::int8_t>(index);
    parts.parts[parts.count++] = parse;
    if (PQsendPrepare(conn_, name.c_str(), statement, 0, nullptr) == 0) return false;
  }
  parts.parts[parts.count++] = part;
  return PQsendQueryPrepared(conn_, name.c_str(), 0, nullptr, nullptr, nullptr, 0) != 0;
}

bool PostgresSession::ownAnswered(const PipelineParts& parts, std::size_t command, const PGresult* result) noexcept {
  const ExecStatusType status = PQresultStatus(result);
  const Part part = parts.parts[command];
  const bool parse = part == Part::AheadParse || part == Part::TailParse;
  const char* state = status == PGRES_COMMAND_OK ? nullptr : PQresultErrorField(result, PG_DIAG_SQLSTATE);
  // A parse that went well, or found the name taken already (the statement is there), counts as
  // parsed on this session.
  if (parse && (status == PGRES_COMMAND_OK || (state != nullptr && std::string_view(state) == "42P05")))
    kept_[static_cast<std::size_t>(parts.kept[command])].generation = generation_;
  // A statement the server no longer knows (deallocated where the driver could not see it, inside a
  // function) is parsed again next time, and so is every other.
  if (state != nullptr && std::string_view(state) == "26000")
    for (KeptStatement& kept : kept_) kept.generation = UINT64_MAX;
  return status == PGRES_COMMAND_OK;
}

bool PostgresSession::enterPipelineMode(std::size_t& leadingSyncs) {
  leadingSyncs = 0;
  if (PQenterPipelineMode(conn_) == 0) return false;
  if (!singleRowStale_) return true;
  if (PQpipelineSync(conn_) == 0) return false;
  singleRowStale_ = false;
  leadingSyncs = 1;
  return true;
}

bool PostgresSession::sendPipelined(const Surround& surround, const std::string& text, const BoundRequest& bound,
                                    PipelineParts& parts) {
  parts = PipelineParts{};
  for (std::size_t k = 0; k < surround.aheadCount; ++k)
    if (!queueOwn(surround.ahead[k], surround.parsedOnce, Part::Ahead, parts)) return false;
  if (surround.parsedOnce) {
    // A function the text before ran may have dropped the tail's statements where the driver could
    // not see it. The tail finds that out only after the text ran, and its failure would take the
    // text with it; asked ahead, the text has not run when the answer is no. One that runs by its
    // name is asked for (a drop takes them all); one parsed in this pipeline needs no asking.
    for (std::size_t k = 0; k < surround.tailCount && surround.tail[k] != nullptr; ++k) {
      const std::size_t index = keptIndex(surround.tail[k]);
      if (index == kKeptStatements || kept_[index].generation != generation_) continue;
      if (parts.count + 1 > PipelineParts::kMost) return false;
      parts.parts[parts.count++] = Part::Check;
      if (PQsendDescribePrepared(conn_, keptStatementName(kept_[index].serial).c_str()) == 0) return false;
      break;
    }
  }
  parts.text = parts.count;
  parts.parts[parts.count++] = Part::Text;
  if (sendRequest(conn_, text, &bound) == 0) return false;
  for (std::size_t k = 0; k < surround.tailCount; ++k)
    if (surround.tail[k] == nullptr || !queueOwn(surround.tail[k], surround.parsedOnce, Part::Tail, parts))
      return false;
  return PQpipelineSync(conn_) != 0;
}

Exchange PostgresSession::pipeline(const std::vector<std::string>& texts, const void* owner, SQLULEN waitSeconds) {
  // Each text goes out on its own with a sync behind it: a failure ends that text only.
  std::vector<PGresult*> answers(texts.size(), nullptr);
  Exchange x = runPipeline(
      [&] {
        std::size_t queued = 0;
        for (const std::string& text : texts) {
          if (PQsendQueryParams(conn_, text.c_str(), 0, nullptr, nullptr, nullptr, nullptr, 0) == 0 ||
              PQpipelineSync(conn_) == 0)
            break;
          ++queued;
        }
        return queued;
      },
      [&](std::size_t sync, PGresult* result) {
        PGresult*& slot = answers[sync];
        if (slot == nullptr)
          slot = result;
        else
          PQclear(result);
      },
      owner, waitSeconds, -1);
  // One entry per text, also when the link was gone before anything was sent.
  x.results = std::move(answers);
  return x;
}

Exchange PostgresSession::runPipeline(const std::function<std::size_t()>& queue,
                                      const std::function<void(std::size_t, PGresult*)>& take, const void* owner,
                                      SQLULEN waitSeconds, int64_t deadlineUSec) {
  releaseHeldLink();
  if (!conn_ || broken_) return closedLink();
  Exchange x;
  interrupt_.settle(currentTimeUSec() + kCancelGraceUSec);
  const uint64_t request = interrupt_.begin(owner);
  struct EndRequest {
    SessionInterrupt& interrupt;
    ~EndRequest() { interrupt.end(); }
  } endRequest{interrupt_};
  std::size_t leadingSyncs = 0;
  if (!enterPipelineMode(leadingSyncs)) {
    x.refusal = withoutTrailingNewline(PQerrorMessage(conn_));
    if (PQpipelineStatus(conn_) != PQ_PIPELINE_OFF) broken_ = true;
    return x;
  }
  const std::size_t queued = queue();
  x.sent = queued > 0;
  std::size_t synced = 0;  // syncs come back: the next result belongs after the next one
  int64_t graceEnd = -1;
  while (synced < queued || leadingSyncs > 0) {
    const int flush = PQflush(conn_);
    if (flush < 0) {
      x.linkLost = true;
      break;
    }
    int ends = 0;
    while ((synced < queued || leadingSyncs > 0) && !PQisBusy(conn_)) {
      PGresult* r = PQgetResult(conn_);
      if (r == nullptr) {
        // The end of one command's results; a sync or the next command follows. Nothing more
        // without anything in between means the link has nothing left to give.
        if (PQstatus(conn_) != CONNECTION_OK) x.linkLost = true;
        if (x.linkLost || ++ends > 1) break;
        continue;
      }
      ends = 0;
      if (PQresultStatus(r) == PGRES_PIPELINE_SYNC) {
        PQclear(r);
        if (leadingSyncs > 0) {
          --leadingSyncs;
          continue;
        }
        ++synced;
        // Progress: an interrupted batch waits on while the server works through it.
        if (graceEnd >= 0) graceEnd = currentTimeUSec() + kCancelGraceUSec;
        continue;
      }
      if (PQresultStatus(r) == PGRES_FATAL_ERROR && endsSession(r)) x.endedByServer = true;
      if (PQresultStatus(r) == PGRES_FATAL_ERROR && (PQstatus(conn_) != CONNECTION_OK || endsSession(r)))
        x.linkLost = true;
      if (x.linkLost) {
        PQclear(r);
        break;
      }
      take(synced, r);
    }
    if ((synced >= queued && leadingSyncs == 0) || x.linkLost) break;
    int64_t until = deadlineUSec;
    if (x.interrupt != Exchange::Interrupt::None) {
      until = graceEnd;
    } else if (waitSeconds > 0) {
      const int64_t waitEnd = currentTimeUSec() + static_cast<int64_t>(waitSeconds) * 1'000'000;
      until = until < 0 ? waitEnd : std::min(until, waitEnd);
    }
    if (awaitServer(x, request, flush == 1, until, graceEnd) != LinkWait::Again) break;
  }
  x.syncs = synced;
  if (PQstatus(conn_) != CONNECTION_OK) x.linkLost = true;
  if (x.linkLost) {
    broken_ = true;
    if (x.linkError.empty()) x.linkError = withoutTrailingNewline(PQerrorMessage(conn_));
  }
  if (!broken_ && PQexitPipelineMode(conn_) == 0) broken_ = true;  // never left half way
  if (!broken_) readSessionState();
  return x;
}

void PostgresSession::endHold() noexcept {
  if (holder_ == nullptr) return;
  LinkHolder* holder = holder_;
  holder_ = nullptr;
  heldRequest_ = 0;
  heldPipeline_ = false;
  heldEnd_.tailRan = heldTextDone_ && !heldEnd_.failed && heldTail_ == 0 && !broken_;
  heldTextDone_ = false;
  heldTail_ = 0;
  interrupt_.end();
  if (!broken_) readSessionState();
  holder->textEnded();
}

void PostgresSession::releaseHeldLink() {
  if (holder_ == nullptr) return;
  holder_->releaseLink();
  // Whatever the holder left is of no use to anyone.
  if (holder_ != nullptr) {
    Exchange status;
    dropHeldResults(false, 0, status);
  }
}

PGresult* PostgresSession::nextHeldResult(Exchange& status, SQLULEN waitSeconds) {
  if (holder_ == nullptr) return nullptr;
  return readHeld(status, waitSeconds, false, false);
}

void PostgresSession::dropHeldResults(bool cancel, SQLULEN waitSeconds, Exchange& status) {
  if (holder_ == nullptr) return;
  // A SQLCancel that came before has been answered by this decision; only a later one ends the
  // reading early.
  heldRequest_ = interrupt_.restart();
  (void)readHeld(status, waitSeconds, true, cancel);
}

PGresult* PostgresSession::readHeld(Exchange& status, SQLULEN waitSeconds, bool drop, bool cancel) {
  const uint64_t request = heldRequest_;
  // Dropping: what the server sent already costs less to read than a cancel request, which opens a
  // connection of its own. The request goes out when the server would have to be waited for, or
  // when the rest turns out to be long.
  constexpr int kDropsBeforeCancel = 1000;
  int drops = 0;
  auto cancelNow = [&] {
    if (!cancel || status.interrupt != Exchange::Interrupt::None) return false;
    status.interrupt = Exchange::Interrupt::Canceled;
    interrupt_.sendCancelRequest(conn_);
    return true;
  };
  int64_t graceEnd = status.interrupt != Exchange::Interrupt::None ? currentTimeUSec() + kCancelGraceUSec : -1;
  bool copyOutDraining = false;
  for (;;) {
    if (copyOutDraining) copyOutDraining = copyOutGoesOn(conn_);
    // Most rows are in libpq's buffer already: no wait, no clock, no system call.
    while (!copyOutDraining && !PQisBusy(conn_)) {
      PGresult* r = PQgetResult(conn_);
      if (r != nullptr && PQresultStatus(r) == PGRES_PIPELINE_SYNC) {
        // The pipeline the text went in is over: the session leaves pipeline mode.
        PQclear(r);
        if (PQexitPipelineMode(conn_) == 0) broken_ = true;
        endHold();
        return nullptr;
      }
      if (r == nullptr && heldPipeline_ && PQstatus(conn_) == CONNECTION_OK && !status.linkLost) {
        // A command of the pipeline is over: the text's own first, then each of its tail's; the
        // pipeline's sync is still to come.
        heldTextDone_ = true;
        ++heldCommand_;
        continue;
      }
      if (r == nullptr) {
        if (PQstatus(conn_) != CONNECTION_OK) status.linkLost = true;
        if (status.linkLost) {
          broken_ = true;
          if (status.linkError.empty()) status.linkError = withoutTrailingNewline(PQerrorMessage(conn_));
        }
        endHold();
        return nullptr;
      }
      const ExecStatusType code = PQresultStatus(r);
      if (code == PGRES_COPY_IN || code == PGRES_COPY_OUT || code == PGRES_COPY_BOTH) {
        PQclear(r);
        if (code == PGRES_COPY_OUT) copyOutDraining = copyOutGoesOn(conn_);
        if (!endCopy(code, status.refusal)) {
          endHold();
          return nullptr;
        }
        continue;
      }
      if (heldTextDone_) {
        // The tail's answers (or, after a failure, the pipeline's word that it did not run).
        if (code == PGRES_PIPELINE_ABORTED) {
        } else if (!heldPipeline_) {
          if (code == PGRES_COMMAND_OK && heldTail_ > 0) --heldTail_;
        } else if (heldCommand_ < heldParts_.count) {
          const bool well = ownAnswered(heldParts_, heldCommand_, r);
          if (well && heldParts_.parts[heldCommand_] == Part::Tail && heldTail_ > 0) --heldTail_;
          if (!well) heldEnd_.tailFailed = true;
        }
        PQclear(r);
        continue;
      }
      if (code != PGRES_SINGLE_TUPLE) {
        // The text's own result is over: a lone query gives one. What follows is its tail.
        if (!heldPipeline_ && heldTail_ > 0) heldTextDone_ = true;
        if (code != PGRES_TUPLES_OK && code != PGRES_COMMAND_OK) {
          heldEnd_.failed = true;
          const char* state = PQresultErrorField(r, PG_DIAG_SQLSTATE);
          heldEnd_.state = state != nullptr ? state : "";
        }
      }
      // A failure that comes with a lost link is the link's, not the statement's; so is one the
      // server ends the session with (an administrator's terminate, a shutdown).
      if (code == PGRES_FATAL_ERROR && (PQstatus(conn_) != CONNECTION_OK || endsSession(r))) status.linkLost = true;
      if (drop || status.interrupt != Exchange::Interrupt::None || status.linkLost) {
        PQclear(r);
        if (++drops == kDropsBeforeCancel && cancelNow()) graceEnd = currentTimeUSec() + kCancelGraceUSec;
        continue;
      }
      return r;
    }
    if (!copyOutDraining) {
      // What the kernel holds already is read before any wait.
      if (!PQconsumeInput(conn_)) {
        status.linkLost = true;
        continue;
      }
      if (!PQisBusy(conn_)) continue;
    }
    if (cancelNow()) graceEnd = currentTimeUSec() + kCancelGraceUSec;
    // Each wait gets the whole limit: a client that reads slowly is not the server's delay.
    const int64_t until =
        graceEnd >= 0 ? graceEnd
                      : (waitSeconds > 0 ? currentTimeUSec() + static_cast<int64_t>(waitSeconds) * 1'000'000 : -1);
    if (awaitServer(status, request, false, until, graceEnd) != LinkWait::Again) {
      broken_ = true;
      endHold();
      return nullptr;
    }
  }
}

PostgresSession::LinkWait PostgresSession::awaitServer(Exchange& x, uint64_t request, bool wantWrite, int64_t until,
                                                       int64_t& graceEnd) {
  const SocketWait wait = waitForSocket(PQsocket(conn_), true, wantWrite, interrupt_.wakeDescriptor(), until);
  if (wait == SocketWait::Ready) {
    // A failure marks the link bad; PQgetResult then hands over libpq's reason without waiting.
    if (PQconsumeInput(conn_))
      answeredAtUSec_ = currentTimeUSec();
    else
      x.linkLost = true;
    return LinkWait::Again;
  }
  if (wait == SocketWait::Failed) {
    x.linkLost = true;
    x.linkError = "Socket poll failed";
    return LinkWait::Failed;
  }
  if (wait == SocketWait::Woken) {
    // A wake left over from an earlier request, or a second SQLCancel while the first is under way.
    if (!interrupt_.takeWake(request) || x.interrupt != Exchange::Interrupt::None) return LinkWait::Again;
  } else if (x.interrupt != Exchange::Interrupt::None) {
    // The server took neither the text's end nor the cancel: this link is not to be trusted again.
    x.abandoned = true;
    broken_ = true;
    return LinkWait::Abandoned;
  }
  x.interrupt = wait == SocketWait::Woken ? Exchange::Interrupt::Canceled : Exchange::Interrupt::TimedOut;
  interrupt_.sendCancelRequest(conn_);
  graceEnd = currentTimeUSec() + kCancelGraceUSec;
  return LinkWait::Again;
}

SQLRETURN PostgresSession::reset(const TraceSink& trace, const RequestLimits& limits) {
  if (!conn_) return SQL_ERROR;
  forgetHolder();
  ++generation_;
  lastError_.clear();
  lastErrorState_ = "08S01";
  // The reconnect authenticates again: keep that out of the protocol trace as well.
  const bool traced = networkTrace_.isOpen();
  networkTrace_.detach(conn_);
  PollEnd end = PollEnd::Failed;
  if (PQresetStart(conn_) != 0) end = pollUntilDone(trace, PQresetPoll, limits);
  if (end != PollEnd::Done || PQstatus(conn_) != CONNECTION_OK) {
    (void)failAttempt(end);
    lastError_ = withoutTrailingNewline(lastError_.c_str());
    broken_ = true;
    return SQL_ERROR;
  }
  emit(trace, "// Successful re-connection");
  installNoticeReceiver();
  readTlsState();
  if (traced) (void)networkTrace_.attach(conn_, networkTraceFile_);
  if (setClientEncodingUtf8() != SQL_SUCCESS) emit(trace, "// failed to set the connection encoding to utf8: ");
  return SQL_SUCCESS;
}

void PostgresSession::forgetHolder() noexcept {
  if (holder_ == nullptr) return;
  LinkHolder* holder = holder_;
  holder_ = nullptr;
  heldRequest_ = 0;
  heldPipeline_ = false;
  heldTextDone_ = false;
  heldTail_ = 0;
  interrupt_.end();
  holder->linkClosed();
}

void PostgresSession::close() {
  forgetHolder();
  if (!conn_) {
    networkTrace_.detach(nullptr);
    return;
  }
  networkTrace_.detach(conn_);
  PQfinish(conn_);
  conn_ = nullptr;
  broken_ = false;
  endedByServer_.clear();
  lastTransactionStatus_ = PQTRANS_UNKNOWN;
}

}  // namespace tarnwell
