#include "postgres/PostgresSession.h"

#include <sys/socket.h>

#include <string>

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

}  // namespace

PostgresSession::~PostgresSession() { close(); }

void PostgresSession::logLine(std::string_view text) {
  connectLog_ += text;
  connectLog_ += "\r\n";
}

SQLRETURN PostgresSession::open(const ConnectionInfoString& info, const std::string& user,
                                const std::string& password, const TraceSink& trace,
                                const std::string& networkTraceFile) {
  close();
  lastError_.clear();
  // The password is not traced in any form, not even an encoded one.
  emit(trace, "// Attempting connection: 0 for user: " + user);
  emit(trace, "// Attempting parms: " + info.forTrace(user));
  if (!info.rejectedOptions().empty()) emit(trace, "// SSL options ignored: " + info.rejectedOptions());
  connectLog_.clear();

  std::string conninfo = info.withCredentials(user, password);
  conn_ = PQconnectStart(conninfo.c_str());
  // Do not leave the secret in our heap longer than needed.
  std::fill(conninfo.begin(), conninfo.end(), '\0');

  if (conn_ && PQstatus(conn_) != CONNECTION_BAD) {
    PostgresPollingStatusType state = pollUntilDone(trace);
    if (state == PGRES_POLLING_OK) emit(trace, "// Connected");
    else emit(trace, "// Connection failed:" + withoutTrailingNewline(PQerrorMessage(conn_)));
  }

  ConnStatusType status = conn_ ? PQstatus(conn_) : CONNECTION_BAD;
  if (status != CONNECTION_OK) {
    std::string text = connectionStatusText(status);
    logLine(text);
    emit(trace, "// " + text);
    emit(trace, "// Connection attempt failed: 0");
    emit(trace, "// Authentication error");
    lastError_ = conn_ ? PQerrorMessage(conn_) : "out of memory";
    close();
    return SQL_ERROR;
  }
  emit(trace, "// Successful connection");
  installNoticeReceiver();
  readTlsState();
  // The protocol trace starts after authentication so that no password exchange reaches the file.
  networkTraceFile_ = networkTraceFile;
  if (!networkTraceFile_.empty() && networkTrace_.attach(conn_, networkTraceFile_))
    emit(trace, "// Network trace enabled: " + networkTraceFile_);
  return SQL_SUCCESS;
}

PostgresPollingStatusType PostgresSession::pollUntilDone(const TraceSink& trace) {
  PostgresPollingStatusType state = PGRES_POLLING_WRITING;
  PostgresPollingStatusType previous = PGRES_POLLING_ACTIVE;
  while (state != PGRES_POLLING_FAILED) {
    state = PQconnectPoll(conn_);
    const char* name = pollingStatusName(state);
    if (state != previous) logLine(name);
    emit(trace, std::string("// ") + name);
    previous = state;
    emit(trace, "// " + connectionStatusText(PQstatus(conn_)));
    if (state == PGRES_POLLING_READING || state == PGRES_POLLING_WRITING) {
      const bool reading = state == PGRES_POLLING_READING;
      int rc = pollSocket(PQsocket(conn_), reading, !reading, currentTimeUSec() + socketWaitUSec_);
      if (rc <= 0) {
        const char* text = rc == 0 ? (reading ? "Timeout waiting for socket readable"
                                              : "Timeout waiting for socket writable")
                                   : "Socket poll failed";
        logLine(text);
        emit(trace, std::string("// ") + text);
        break;
      }
    } else if (state == PGRES_POLLING_OK) {
      break;
    }
  }
  return state;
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
    trace("// socket keepalive set to: " + std::to_string(value) + "  sts: " + std::to_string(sts));
  } else {
    trace("// socket value: " + std::to_string(sock));
  }
}

void PostgresSession::installNoticeReceiver() {
  warnings_.clear();
  PQsetNoticeReceiver(conn_, &PostgresSession::receiveNotice, this);
}

// Only warnings become diagnostics; NOTICE and lower are chatter (and libpq's default prints them to stderr,
// which a host process must not get).
void PostgresSession::receiveNotice(void* self, const PGresult* notice) {
  const char* severity = PQresultErrorField(notice, PG_DIAG_SEVERITY_NONLOCALIZED);
  if (!severity || std::string_view(severity) != "WARNING") return;
  const char* state = PQresultErrorField(notice, PG_DIAG_SQLSTATE);
  const char* message = PQresultErrorField(notice, PG_DIAG_MESSAGE_PRIMARY);
  auto* session = static_cast<PostgresSession*>(self);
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
  return PQsetClientEncoding(conn_, "UTF8") == 0 ? SQL_SUCCESS : SQL_ERROR;
}

bool PostgresSession::standardConformingStrings() const {
  const char* value = conn_ ? PQparameterStatus(conn_, "standard_conforming_strings") : nullptr;
  return value && std::string_view(value) == "on";
}

SQLRETURN PostgresSession::reset(const TraceSink& trace) {
  if (!conn_) return SQL_ERROR;
  // The reconnect authenticates again: keep that out of the protocol trace as well.
  const bool traced = networkTrace_.isOpen();
  networkTrace_.detach(conn_);
  PQreset(conn_);
  if (PQstatus(conn_) != CONNECTION_OK) return SQL_ERROR;
  emit(trace, "// Successful re-connection");
  installNoticeReceiver();
  readTlsState();
  if (traced) (void)networkTrace_.attach(conn_, networkTraceFile_);
  if (setClientEncodingUtf8() != SQL_SUCCESS) emit(trace, "// failed to set the connection encoding to utf8: ");
  return SQL_SUCCESS;
}

void PostgresSession::close() {
  if (!conn_) {
    networkTrace_.detach(nullptr);
    return;
  }
  networkTrace_.detach(conn_);
  PQfinish(conn_);
  conn_ = nullptr;
}

}  // namespace tarnwell
