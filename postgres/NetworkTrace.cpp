/*
 * Names libpq's protocol trace file after the call trace and ties PQtrace to a file the class
 * owns. attach opens the file in append mode, and detach or the destructor stops the trace and
 * closes it.
 */
#include "postgres/NetworkTrace.h"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>

#include "framework/settings/PrivateFile.h"

namespace tarnwell {

std::string networkTraceFileName(std::string_view traceFile) {
  constexpr std::string_view kSuffix = "_postgres.log";
  size_t dot = traceFile.rfind('.');
  if (dot != std::string_view::npos) {
    std::string_view ext = traceFile.substr(dot);
    bool isLog = ext.size() == 4;
    // The extension matches case-insensitively: "Run.LOG" becomes "Run_postgres.log", while
    // "run.txt" becomes "run.txt_postgres.log".
    for (size_t i = 0; isLog && i < 4; ++i) isLog = std::tolower(static_cast<unsigned char>(ext[i])) == ".log"[i];
    if (isLog) return std::string(traceFile.substr(0, dot)) + std::string(kSuffix);
  }
  return std::string(traceFile) + std::string(kSuffix);
}

// No connection is passed here, so only the file is closed.
NetworkTrace::~NetworkTrace() { detach(nullptr); }

bool NetworkTrace::attach(PGconn* conn, const std::string& fileName) {
  detach(conn);
  // Beside the call trace and opened the same way: no symbolic link, a regular file of our own.
  int fd = openPrivateAppendFile(fileName);
  if (fd < 0) return false;
  file_ = ::fdopen(fd, "a");
  if (!file_) {
    ::close(fd);
    return false;
  }
  PQtrace(conn, file_);
  return true;
}

void NetworkTrace::detach(PGconn* conn) {
  if (!file_) return;
  if (conn) PQuntrace(conn);
  std::fclose(file_);
  file_ = nullptr;
}

}  // namespace tarnwell
