#pragma once
// The driver's call trace switched on or off for every process on the machine: the TraceFile and
// TraceLevel keys of the driver's section in odbcinst.ini. Environments created afterwards read them.
#include <string>

#include "framework/settings/IniLine.h"

namespace tarnwell {

struct TraceSettings {
  std::string file;   // empty: no trace
  std::string level;  // "NETWORK" adds libpq's protocol trace; else empty
  bool operator==(const TraceSettings&) const = default;
};

[[nodiscard]] TraceSettings readTraceSettings();

// ${XDG_STATE_HOME:-$HOME/.local/state}/vantrelo/vantrelo.log: the user's own folder, never a fixed
// name in a shared one, since the setting reaches every process, root's included.
[[nodiscard]] std::string defaultTraceFile();

enum class TraceSwitchOutcome {
  Switched,
  // The path cannot stand as a line of odbcinst.ini (a line break, a control character, too long):
  // nothing was made or written. settingFault says why.
  FileNameUnusable,
  FileNotOpened,
  // The file exists and other users may read it (or write it): the trace holds statement texts.
  FileSharedWithOthers,
  SettingsNotSaved,
};

// Switches the trace as `next` says. Switching on first checks the path as a setting, then opens the
// file as the driver will (creating it private to the user, and the default file's folders as well)
// and, once the settings are saved, appends the three lines that start a trace switched on by hand:
// the OS, the driver's version and the command that switched it. A file of the user's own that other
// users can read is refused, not made private behind the user's back. Settings that cannot be saved
// leave no folder or file of this call behind. A file that cannot be opened stops the switch when
// `fileRequired`; otherwise the settings are saved all the same (the driver skips such a file too).
[[nodiscard]] TraceSwitchOutcome switchTrace(const TraceSettings& next, int commandId, bool fileRequired);

// Why a trace setting cannot be written as a line of odbcinst.ini (IniLineFault::None when it can),
// and the key at fault.
struct TraceSettingFault {
  IniLineFault fault = IniLineFault::None;
  const char* key = "";
};
[[nodiscard]] TraceSettingFault traceSettingFault(const TraceSettings& settings) noexcept;

// Writes both keys (an empty value removes the key). True only when the section reads back as
// written: unixODBC reports success also when the file could not be written.
[[nodiscard]] bool saveTraceSettings(const TraceSettings& settings);

// The trace as the about box shows it: "(NETWORK) /path" or "/path"; empty when off.
[[nodiscard]] std::string describeTrace(const TraceSettings& settings);

// Where unixODBC keeps the driver sections: the odbcinst.ini file in use.
[[nodiscard]] std::string driverSettingsFile();

}  // namespace tarnwell
