// The long-query log and the error log of a connection. Both files are opened for each line, created private to the
// user, and receive each line in one write so that concurrent writers never tear a line. The error log is one file per
// user in the user's state folder, bounded in size.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "framework/handles/Connection.h"
#include "framework/text/ConnectionString.h"
#include "framework/handles/Environment.h"
#include "framework/settings/BoundedLogFile.h"
#include "framework/settings/HostInfo.h"
#include "framework/settings/PrivateFile.h"
#include "framework/text/TextUtil.h"

namespace tarnwell {

namespace {

// Longest path we open; a longer one is skipped rather than cut, which would name another file.
constexpr std::size_t kMaxLogPathBytes = 4095;
// Past this size the error log becomes its one old copy and a new one starts.
constexpr std::uintmax_t kErrorLogLimitBytes = 1024 * 1024;

}  // namespace

void Connection::applyQueryLogSettings(const std::string& on, const std::string& thresholdMilliseconds,
                                       std::string file) {
  if (!equalsNoCase(on, "YES")) return;
  if (file.empty()) {
    // Turned on without a file: the user's own state folder, made private if it is missing.
    file = defaultQueryLogFile();
    if (!makePrivateFolders(userStateDirectory())) return;
  }
  setQueryLog(static_cast<SQLINTEGER>(std::atol(thresholdMilliseconds.c_str())), std::move(file));
}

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
  const int fd = openPrivateAppendFile(queryLogFile_);
  if (fd < 0) return;
  writeWhole(fd, line);
  ::close(fd);
}

std::string Connection::errorLogPath() { return userStateDirectory() + "/Error.log"; }

void Connection::writeErrorLog(const std::string& message) {
  const std::string path = errorLogPath();
  if (path.size() > kMaxLogPathBytes || !makePrivateFolders(userStateDirectory())) return;
  std::string line = formatTimestamp();
  line.append(" [").append(std::to_string(currentThreadId())).append("] ");
  // A failure text can quote a connection string: its secrets never reach the file. Each failure
  // is one line, whatever line breaks its text holds.
  const std::string text = maskPasswordValues(message);
  const std::size_t end = text.find_last_not_of("\r\n");
  for (std::size_t i = 0; end != std::string::npos && i <= end; ++i)
    line += text[i] == '\n' || text[i] == '\r' ? ' ' : text[i];
  line += '\n';
  appendToBoundedFile(path, line, kErrorLogLimitBytes);
}

}  // namespace tarnwell
