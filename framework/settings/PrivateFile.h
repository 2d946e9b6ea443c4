#pragma once
// The files the driver writes on its own (call trace, long-query log, error log): created private
// to the user, appended to, never through a symbolic link and never into a file someone else owns.
// Files that a setting turns on without naming them live in the user's own state folder.
#include <string>
#include <string_view>

namespace tarnwell {

// Opens `path` for appending (created with mode 0600). -1 when the path cannot be opened, is a
// symbolic link, or names anything but a regular file owned by the effective user: such a file is
// skipped, never written.
[[nodiscard]] int openPrivateAppendFile(const std::string& path) noexcept;

// Writes all of `text` to `fd`, retrying short writes and EINTR; a failing write ends quietly.
void writeWhole(int fd, std::string_view text) noexcept;

// ${XDG_STATE_HOME:-$HOME/.local/state}/vantrelo (a relative XDG_STATE_HOME is ignored, as the
// XDG rules say). Nothing is created.
[[nodiscard]] std::string userStateDirectory();
// The long-query log of a data source that turns the log on without naming a file.
[[nodiscard]] std::string defaultQueryLogFile();
// Makes every missing folder of `folder` with mode 0700; true when it exists as a folder after.
[[nodiscard]] bool makePrivateFolders(const std::string& folder);

}  // namespace tarnwell
