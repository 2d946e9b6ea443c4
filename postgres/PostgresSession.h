#pragma once
// One libpq session: the non-blocking open with our own socket waits, its progress log, the TLS state,
// the protocol trace file, and the reset after a dropped connection.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <libpq-fe.h>

#include "framework/Odbc.h"
#include "postgres/ConnectionInfoString.h"
#include "postgres/NetworkTrace.h"

namespace tarnwell {

// Receives whole trace lines ("// ..."); an empty function means tracing is off.
using TraceSink = std::function<void(std::string_view)>;

class PostgresSession {
 public:
  static constexpr int64_t kSocketWaitUSec = 20'000'000;

  PostgresSession() = default;
  ~PostgresSession();
  PostgresSession(const PostgresSession&) = delete;
  PostgresSession& operator=(const PostgresSession&) = delete;

  // One attempt. SQL_ERROR leaves no handle and the reason in lastError() (libpq's own text).
  // networkTraceFile, when not empty, receives libpq's protocol trace once authentication is over.
  [[nodiscard]] SQLRETURN open(const ConnectionInfoString& info, const std::string& user, const std::string& password,
                               const TraceSink& trace, const std::string& networkTraceFile);
  void close();

  // After a dropped connection: reconnects with the same parameters. SQL_SUCCESS when the session is
  // usable again, with the client encoding set to UTF8 again.
  [[nodiscard]] SQLRETURN reset(const TraceSink& trace);
  [[nodiscard]] SQLRETURN setClientEncodingUtf8();

  [[nodiscard]] PGconn* conn() const { return conn_; }
  [[nodiscard]] bool isOpen() const { return conn_ != nullptr; }
  [[nodiscard]] const std::string& connectLog() const { return connectLog_; }
  [[nodiscard]] const std::string& lastError() const { return lastError_; }
  [[nodiscard]] bool sslInUse() const { return sslInUse_; }
  [[nodiscard]] const std::string& sslCipher() const { return sslCipher_; }
  [[nodiscard]] const std::string& sslProtocol() const { return sslProtocol_; }
  // Whether the server reads backslashes in '...' literally; assumed off when it does not say.
  [[nodiscard]] bool standardConformingStrings() const;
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

 private:
  [[nodiscard]] PostgresPollingStatusType pollUntilDone(const TraceSink& trace);
  void logLine(std::string_view text);
  void readTlsState();
  void installNoticeReceiver();
  static void receiveNotice(void* self, const PGresult* notice);

  PGconn* conn_ = nullptr;
  NetworkTrace networkTrace_;
  std::string networkTraceFile_;
  std::string connectLog_;
  std::string lastError_;
  bool sslInUse_ = false;
  std::string sslCipher_;
  std::string sslProtocol_;
  int64_t socketWaitUSec_ = kSocketWaitUSec;
  std::vector<Warning> warnings_;
};

}  // namespace tarnwell
