#include "framework/settings/PrivateFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace tarnwell {

namespace {

// A descriptor closed when it goes out of scope.
class Descriptor {
 public:
  explicit Descriptor(int fd = -1) noexcept : fd_(fd) {}
  ~Descriptor() { reset(-1); }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  [[nodiscard]] int get() const noexcept { return fd_; }
  void reset(int fd) noexcept {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }
  int release() noexcept {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
};

// The next part of a path after `pos` (slashes skipped); empty at the end.
std::string_view nextPart(std::string_view path, std::size_t& pos) {
  while (pos < path.size() && path[pos] == '/') ++pos;
  const std::size_t start = pos;
  while (pos < path.size() && path[pos] != '/') ++pos;
  return path.substr(start, pos - start);
}

// Opens one folder below `parent` without following a link: a link, or anything but a folder, fails.
int openFolderBelow(int parent, const std::string& name) noexcept {
  const int fd = ::openat(parent, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISDIR(info.st_mode)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Walks the folders of `folders` (every part of it) from the root or the working folder, part by
// part, so that no symbolic link on the way is followed; makes the missing ones when asked. The
// descriptor of the last folder, or -1.
int openFolders(std::string_view folders, bool makeFolders, MadeOnDisk* made) {
  Descriptor current(::open(!folders.empty() && folders.front() == '/' ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (current.get() < 0) return -1;
  std::string walked(!folders.empty() && folders.front() == '/' ? "/" : "");
  std::size_t pos = 0;
  for (std::string_view part = nextPart(folders, pos); !part.empty(); part = nextPart(folders, pos)) {
    const std::string name(part);
    if (!walked.empty() && walked.back() != '/') walked += '/';
    walked += name;
    int next = openFolderBelow(current.get(), name);
    if (next < 0 && errno == ENOENT && makeFolders) {
      if (::mkdirat(current.get(), name.c_str(), 0700) == 0) {
        if (made != nullptr) made->folders.push_back(walked);
      } else if (errno != EEXIST) {
        return -1;
      }
      next = openFolderBelow(current.get(), name);
    }
    if (next < 0) return -1;
    current.reset(next);
  }
  return current.release();
}

}  // namespace

int openPrivateAppendFile(const std::string& path, bool makeFolders, MadeOnDisk* made) noexcept {
  try {
    if (path.empty() || path.find('\0') != std::string::npos || path.back() == '/') return -1;
    // Shared folders hold predictable names: a planted link, here or in any folder on the way, must
    // not redirect our lines, and a file another user made must not receive them.
    const std::size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name == "." || name == "..") return -1;
    const std::string_view folders =
        slash == std::string::npos ? std::string_view() : std::string_view(path).substr(0, slash == 0 ? 1 : slash);
    const Descriptor folder(openFolders(folders, makeFolders, made));
    if (folder.get() < 0) return -1;
    // Non-blocking while it is opened: a FIFO under the name would otherwise hold the process until
    // someone reads it. A regular file then writes as usual.
    constexpr int kFlags = O_WRONLY | O_APPEND | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
    int fd = ::openat(folder.get(), name.c_str(), kFlags | O_CREAT | O_EXCL, 0600);
    if (fd >= 0) {
      if (made != nullptr) made->file = true;
    } else if (errno == EEXIST) {
      fd = ::openat(folder.get(), name.c_str(), kFlags);
    }
    if (fd < 0) return -1;
    struct stat info {};
    const int flags = ::fcntl(fd, F_GETFL);
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid() || flags < 0 ||
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
      ::close(fd);
      return -1;
    }
    // The lines hold statement texts: a file of the user's own that others could read (one made by
    // hand under umask 022) becomes the user's alone before anything is written to it.
    if ((info.st_mode & 077) != 0 && ::fchmod(fd, 0600) != 0) {
      ::close(fd);
      return -1;
    }
    return fd;
  } catch (...) {
    return -1;
  }
}

void removeMadeOnDisk(const std::string& path, const MadeOnDisk& made) noexcept {
  if (made.file) ::unlink(path.c_str());
  for (auto folder = made.folders.rbegin(); folder != made.folders.rend(); ++folder) ::rmdir(folder->c_str());
}

void writeWhole(int fd, std::string_view text) noexcept {
  const char* data = text.data();
  std::size_t size = text.size();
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

std::string userStateDirectory() {
  const char* state = std::getenv("XDG_STATE_HOME");
  std::string folder;
  if (state != nullptr && state[0] == '/') {
    folder = state;
  } else {
    const char* home = std::getenv("HOME");
    folder = std::string(home != nullptr ? home : "") + "/.local/state";
  }
  return folder + "/vantrelo";
}

std::string defaultQueryLogFile() { return userStateDirectory() + "/Query.log"; }

bool makePrivateFolders(const std::string& folder) {
  if (folder.empty() || folder.find('\0') != std::string::npos) return false;
  const int fd = openFolders(folder, true, nullptr);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

}  // namespace tarnwell
