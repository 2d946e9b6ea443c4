/*
 * Serialises changes to the ODBC installer's config mode through one process-wide re-entrant
 * mutex. A ConfigModeGuard holds the mutex for its lifetime, saves the mode it found and puts it
 * back when it is destroyed. The profile-string helpers read and write under whatever mode is set
 * at the time.
 */
#include "framework/InstallerConfig.h"

#include <vector>

namespace tarnwell {
namespace {
// unixODBC keeps values below 1000 bytes; this leaves room to spare.
constexpr int kValueBufferSize = 4096;

// Re-entrant: a guard may be taken while the same thread already holds one.
std::recursive_mutex& configModeMutex() {
  static std::recursive_mutex mutex;
  return mutex;
}
}  // namespace

// The lock is taken before the mode is read. If that read fails, the destructor leaves the mode as
// it was last set.
ConfigModeGuard::ConfigModeGuard(UWORD mode) noexcept : lock_(configModeMutex()) {
  restore_ = SQLGetConfigMode(&saved_) != 0;
  SQLSetConfigMode(mode);
}

ConfigModeGuard::~ConfigModeGuard() {
  if (restore_) SQLSetConfigMode(saved_);
}

void ConfigModeGuard::change(UWORD mode) noexcept { SQLSetConfigMode(mode); }

std::optional<std::string> readProfileString(const std::string& section, const std::string& key,
                                             const char* fileName) {
  std::vector<char> buffer(kValueBufferSize, '\0');
  const int count = SQLGetPrivateProfileString(section.c_str(), key.c_str(), "", buffer.data(),
                                               static_cast<int>(buffer.size()), fileName);
  // An empty value also gives nullopt.
  if (count <= 0) return std::nullopt;
  buffer.back() = '\0';
  return std::string(buffer.data());
}

bool writeProfileString(const std::string& section, const std::string& key, const char* value,
                        const char* fileName) {
  return SQLWritePrivateProfileString(section.c_str(), key.c_str(), value, fileName) != 0;
}

}  // namespace tarnwell
