#pragma once
// libpq's protocol trace, written beside the call trace when TraceLevel is NETWORK.
#include <cstdio>
#include <string>
#include <string_view>

#include <libpq-fe.h>

namespace tarnwell {

// "trace.log" -> "trace_postgres.log"; any other name gets "_postgres.log" appended.
std::string networkTraceFileName(std::string_view traceFile);

// Owns the trace file; detach() before the PGconn goes away, then the file is closed.
class NetworkTrace {
 public:
  NetworkTrace() = default;
  ~NetworkTrace();
  NetworkTrace(const NetworkTrace&) = delete;
  NetworkTrace& operator=(const NetworkTrace&) = delete;

  // Opens the file (append, owner-only) and hands it to libpq; false when it cannot be opened.
  bool attach(PGconn* conn, const std::string& fileName);
  // Stops libpq's trace on conn (may be null when the connection is already gone) and closes the file.
  void detach(PGconn* conn);
  bool isOpen() const { return file_ != nullptr; }

 private:
  std::FILE* file_ = nullptr;
};

}  // namespace tarnwell
