#pragma once
// Files the driver and its setup append to (call trace, protocol trace, query log): opened so that a
// planted symbolic link or another user's file in their place is never written, and created private
// to the user. Default paths lie in the user's own state folder, never in a shared one.
#include <string>

namespace tarnwell {

// ${XDG_STATE_HOME}, when it is an absolute path, else $HOME/.local/state (the password database's
// home when HOME is unset or relative).
[[nodiscard]] std::string userStateDirectory();

// Creates every missing folder of the absolute path with mode 0700; true when the path is then a
// folder. Existing folders keep their mode.
[[nodiscard]] bool makePrivateDirectories(const std::string& folder);

// Opens the file for appending, creating it with mode 0600, without following a symbolic link in
// its last component; -1 unless the opened file is a regular file owned by the effective user.
// The descriptor is close-on-exec; the caller closes it.
[[nodiscard]] int openOwnFileForAppend(const std::string& path) noexcept;

}  // namespace tarnwell
