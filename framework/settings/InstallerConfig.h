#pragma once
// Narrow (UTF-8) access to unixODBC's installer functions: the wide forms mangle non-ASCII text.
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "framework/Odbc.h"

namespace tarnwell {

inline constexpr const char* kOdbcIniFile = "ODBC.INI";
inline constexpr const char* kOdbcInstIniFile = "ODBCINST.INI";

// Sets the process-wide installer configuration mode for its lifetime and puts the previous mode
// back afterwards, so that the Driver Manager and other callers find what they left. The mode is one
// value for the whole process, so guards on different threads take turns: one thread's change never
// redirects another thread's read, and each guard puts back the mode that was there before any of ours.
class ConfigModeGuard {
 public:
  explicit ConfigModeGuard(UWORD mode) noexcept;
  ~ConfigModeGuard();
  ConfigModeGuard(const ConfigModeGuard&) = delete;
  ConfigModeGuard& operator=(const ConfigModeGuard&) = delete;
  void change(UWORD mode) noexcept;

 private:
  std::unique_lock<std::recursive_mutex> lock_;
  UWORD saved_ = ODBC_BOTH_DSN;
  bool restore_ = false;
};

// A key's value in one section of an installer file, in the current configuration mode.
// Found only when the installer returns a positive count.
[[nodiscard]] std::optional<std::string> readProfileString(const std::string& section, const std::string& key,
                                                           const char* fileName);
// The section names of an installer file (section null) or the key names of one section, in file
// order, in the current configuration mode. unixODBC never answers these lists from its read cache.
[[nodiscard]] std::vector<std::string> readProfileNames(const std::string* section, const char* fileName);
// Writes the key, or removes it when value is null. True on success. A section, key or value that
// fails the ini line check (IniLine.h) is not written: false.
[[nodiscard]] bool writeProfileString(const std::string& section, const std::string& key, const char* value,
                                      const char* fileName);

}  // namespace tarnwell
