// The long-query log and the error log of a connection. Both files are opened for each line,
// created private to the user, and receive each line in one write so that concurrent writers
// never tear a line.
#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "framework/Connection.h"
#include "framework/ConnectionString.h"
#include "framework/Environment.h"
#include "framework/HostInfo.h"
#include "framework/TextUtil.h"

namespace tarnwell {

namespace {

// Longest path we open; a longer one is skipped rather than cut, which would name another file.
constexpr std::size_t kMaxLogPathBytes = 4095;

void appendLine(int fd, const std::string& line) noexcept {
  const char* data = line.data();
  std::size_t size = line.size();
  while (size > 0) {
    const ssize_t written = ::write(fd, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return;
    }
    data += written;
    size -= static_cast<std::size_t>(written);
  }
}

}  // namespace

void Connection::setQueryLog(SQLINTEGER thresholdMilliseconds, std::string file) {
  queryLogOn_ = true;
  queryLogTime_ = thresholdMilliseconds;
  queryLogFile_ = std::move(file);
}

bool Connection::isQueryLogOn() { return queryLogOn_; }

SQLINTEGER Connection::getQueryLogTime() { return queryLogTime_; }

void Connection::writeQueryLog(SQLINTEGER elapsedMilliseconds, const std::string& sqlText) {
  if (queryLogFile_.empty() || queryLogFile_.size() > kMaxLogPathBytes) return;
  if (queryLogFile_.find('\0') != std::string::npos) return;
  std::string line = formatTimestamp();
  line.append("\t").append(std::to_string(elapsedMilliseconds)).append("\t").append(sqlText).append("\n");
  const int fd = ::open(queryLogFile_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return;
  appendLine(fd, line);
  ::close(fd);
}

std::string Connection::errorLogPath(const std::string& bundleIdentifier) {
  std::string path = temporaryDirectory();
  path.append("/").append(bundleIdentifier).append("_error.").append(std::to_string(currentThreadId())).append(
      ".log");
  return path;
}

void Connection::writeErrorLog(const std::string& message) {
  const std::string path = errorLogPath(environment_->getBundleIdentifier());
  if (path.size() > kMaxLogPathBytes) return;
  // The name is predictable and the folder shared: refuse links, and a file someone else owns.
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return;
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid()) {
    ::close(fd);
    return;
  }
  std::string line = formatTimestamp();
  // Failure texts can quote a connection string; its password never reaches the file. Texts
  // without one stay exactly as given.
  const bool mayHoldPassword = findNoCase(message.c_str(), "PWD") != nullptr ||
                               findNoCase(message.c_str(), "PASSWORD") != nullptr;
  line.append(" ").append(mayHoldPassword ? maskPasswords(message) : message).append("\n");
  appendLine(fd, line);
  ::close(fd);
}

}  // namespace tarnwell
