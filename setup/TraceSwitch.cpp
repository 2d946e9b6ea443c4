#include "setup/TraceSwitch.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <vector>

#include "framework/settings/DriverPreferences.h"
#include "framework/handles/Environment.h"
#include "framework/settings/HostInfo.h"
#include "framework/settings/InstallerConfig.h"
#include "framework/settings/PrivateFile.h"
#include "framework/text/TextUtil.h"

// unixODBC's own answer to where its system files are ($ODBCSYSINI, $ODBCINSTINI, else its build's
// defaults); exported by libodbcinst, declared in no header a program may include.
extern "C" char* odbcinst_system_file_path(char* buffer);
extern "C" char* odbcinst_system_file_name(char* buffer);

namespace tarnwell {

namespace {

constexpr const char* kTraceFileKey = "TraceFile";
constexpr const char* kTraceLevelKey = "TraceLevel";

DriverPreferences driverPreferences() { return DriverPreferences(kBundleIdentifier, kProductName, kTeamIdentifier); }

// unixODBC answers a repeated read from a cache for 20 s, even after this very process changed the key
// (the about box reads back what its toggle wrote). A default text no earlier read used misses the
// cache, so the file itself is read.
std::string readDriverKey(const char* key) {
  static std::atomic<unsigned> reads{0};
  const std::string unset = "\x01unset " + std::to_string(++reads);
  std::vector<char> buffer(4096);
  ConfigModeGuard mode(ODBC_SYSTEM_DSN);
  const int length = SQLGetPrivateProfileString(kProductName, key, unset.c_str(), buffer.data(),
                                                static_cast<int>(buffer.size()), kOdbcInstIniFile);
  if (length <= 0) return {};
  const std::string value(buffer.data());
  return value == unset ? std::string() : value;
}

}  // namespace

TraceSettings readTraceSettings() { return {readDriverKey(kTraceFileKey), readDriverKey(kTraceLevelKey)}; }

std::string defaultTraceFile() { return userStateDirectory() + "/vantrelo.log"; }

TraceSettingFault traceSettingFault(const TraceSettings& settings) noexcept {
  if (const IniLineFault fault = iniLineFault(kTraceFileKey, settings.file); fault != IniLineFault::None)
    return {fault, kTraceFileKey};
  if (const IniLineFault fault = iniLineFault(kTraceLevelKey, settings.level); fault != IniLineFault::None)
    return {fault, kTraceLevelKey};
  return {};
}

TraceSwitchOutcome switchTrace(const TraceSettings& next, int commandId, bool fileRequired) {
  // Checked before the file is made: a name that cannot be saved would leave a file no setting names.
  if (traceSettingFault(next).fault != IniLineFault::None) return TraceSwitchOutcome::FileNameUnusable;
  if (next.file.empty())
    return saveTraceSettings(next) ? TraceSwitchOutcome::Switched : TraceSwitchOutcome::SettingsNotSaved;
  // Statement texts must not go where other users read them. The driver would make such a file of the
  // user's private before writing to it; the switch says so instead of changing a file it was only named.
  struct stat existing {};
  if (::stat(next.file.c_str(), &existing) == 0 && S_ISREG(existing.st_mode) && existing.st_uid == ::geteuid() &&
      (existing.st_mode & 077) != 0)
    return TraceSwitchOutcome::FileSharedWithOthers;
  MadeOnDisk made;
  const int fd = openPrivateAppendFile(next.file, next.file == defaultTraceFile(), &made);
  if (fd < 0 && fileRequired) return TraceSwitchOutcome::FileNotOpened;
  if (!saveTraceSettings(next)) {
    if (fd >= 0) ::close(fd);
    removeMadeOnDisk(next.file, made);
    return TraceSwitchOutcome::SettingsNotSaved;
  }
  if (fd < 0) return TraceSwitchOutcome::Switched;
  std::string os;
  getOsVersion(os);
  // The command's id, then its high and low 16 bits, as the toggle has always recorded it.
  const unsigned id = static_cast<unsigned>(commandId);
  const std::string header = "// OS: " + os + "\n// Driver: " + getDriverVersion() +
                             "\n// Command ID: " + std::to_string(commandId) + " " + std::to_string(id >> 16) + " " +
                             std::to_string(id & 0xFFFF) + "\n";
  writeWhole(fd, header);
  ::close(fd);
  return TraceSwitchOutcome::Switched;
}

bool saveTraceSettings(const TraceSettings& settings) {
  DriverPreferences preferences = driverPreferences();
  preferences.setTraceFile(settings.file.c_str());
  preferences.setPreference(kTraceLevelKey, settings.level.c_str());
  if (!preferences.save()) return false;
  // Key lists are read from the file itself, never from unixODBC's read cache.
  ConfigModeGuard mode(ODBC_SYSTEM_DSN);
  const std::string section = kProductName;
  const std::vector<std::string> keys = readProfileNames(&section, kOdbcInstIniFile);
  auto present = [&](const char* key) {
    return std::any_of(keys.begin(), keys.end(), [&](const std::string& k) { return equalsNoCase(k, key); });
  };
  return present(kTraceFileKey) == !settings.file.empty() && present(kTraceLevelKey) == !settings.level.empty();
}

std::string describeTrace(const TraceSettings& settings) {
  if (settings.file.empty()) return {};
  return settings.level.empty() ? settings.file : "(" + settings.level + ") " + settings.file;
}

std::string driverSettingsFile() {
  // Each answers through its return value: a pointer to the buffer or to unixODBC's own text.
  char folderBuffer[PATH_MAX + 1] = {};
  char nameBuffer[PATH_MAX + 1] = {};
  const char* folder = odbcinst_system_file_path(folderBuffer);
  const char* name = odbcinst_system_file_name(nameBuffer);
  return std::string(folder != nullptr ? folder : "") + "/" + (name != nullptr ? name : "");
}

}  // namespace tarnwell
