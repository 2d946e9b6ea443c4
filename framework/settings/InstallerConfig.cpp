#include "framework/settings/InstallerConfig.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "framework/settings/IniLine.h"

namespace tarnwell {
namespace {
// unixODBC keeps values below 1000 bytes; this leaves room to spare.
constexpr int kValueBufferSize = 4096;
// Room for the names of every section of a large odbc.ini.
constexpr int kNameListBufferSize = 65536;

// Re-entrant: a guard may be taken while the same thread already holds one.
std::recursive_mutex& configModeMutex() {
  static std::recursive_mutex mutex;
  return mutex;
}
}  // namespace

ConfigModeGuard::ConfigModeGuard(UWORD mode) noexcept : lock_(configModeMutex()) {
  restore_ = SQLGetConfigMode(&saved_) != 0;
  SQLSetConfigMode(mode);
}

ConfigModeGuard::~ConfigModeGuard() {
  if (restore_) SQLSetConfigMode(saved_);
}

void ConfigModeGuard::change(UWORD mode) noexcept { SQLSetConfigMode(mode); }

std::optional<std::string> readProfileString(const std::string& section, const std::string& key, const char* fileName) {
  std::vector<char> buffer(kValueBufferSize, '\0');
  const int count = SQLGetPrivateProfileString(section.c_str(), key.c_str(), "", buffer.data(),
                                               static_cast<int>(buffer.size()), fileName);
  if (count <= 0) return std::nullopt;
  buffer.back() = '\0';
  return std::string(buffer.data());
}

std::vector<std::string> readProfileNames(const std::string* section, const char* fileName) {
  // The answer is every name followed by a NUL; its count is the bytes used.
  std::vector<char> buffer(kNameListBufferSize, '\0');
  const int count = SQLGetPrivateProfileString(section != nullptr ? section->c_str() : nullptr, nullptr, "",
                                               buffer.data(), static_cast<int>(buffer.size()), fileName);
  std::vector<std::string> names;
  if (count <= 0) return names;
  const std::size_t end = std::min(static_cast<std::size_t>(count), buffer.size() - 1);
  for (std::size_t pos = 0; pos < end;) {
    const std::size_t length = strnlen(buffer.data() + pos, end - pos);
    if (length == 0) break;
    names.emplace_back(buffer.data() + pos, length);
    pos += length + 1;
  }
  return names;
}

bool writeProfileString(const std::string& section, const std::string& key, const char* value, const char* fileName) {
  // Every write of the driver and its setup passes here: what would add lines of its own to the file
  // (or come back cut) never reaches it, whichever caller forgot to look.
  if (!isIniSectionName(section) || iniLineFault(key, value != nullptr ? value : "") != IniLineFault::None)
    return false;
  return SQLWritePrivateProfileString(section.c_str(), key.c_str(), value, fileName) != 0;
}

}  // namespace tarnwell
