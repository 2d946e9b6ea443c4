#pragma once
// The rules every data source passes before anything is written: its name, its port, and each key
// and value as one odbc.ini line. The wizard, the setup program and ConfigDSN all ask these, so a
// value refused on one road is refused on every road. A refusal carries the installer error code
// and the message.
#include <optional>
#include <string>
#include <string_view>

#include "framework/settings/IniLine.h"
#include "setup/AttributeList.h"
#include "setup/DataSourceSettings.h"
#include "setup/StringResources.h"

namespace tarnwell {

struct SetupRefusal {
  unsigned long installerCode = 0;  // ODBC_ERROR_*
  int stringId = 0;                 // the message
  std::string argument;             // its "%s"
  [[nodiscard]] std::string message(Language language) const;
};

// Longest name: a longer one would be cut by the installer, possibly inside a character.
inline constexpr std::size_t kMaxDataSourceNameBytes = 32;
// The login prompt's fields.
inline constexpr std::size_t kMaxLoginValueBytes = 255;

// Refused: empty, longer than 32 bytes, holding a control character or one of !;*@()=[]\{},?,
// starting or ending with a blank (unixODBC trims section names, so the entry could not be found
// again) or with "#" (a comment line to some readers), or a name that is no data source's: unixODBC's
// own list section "ODBC Data Sources", its fallback source "Default" (which every connect naming an
// unknown source would reach), and the driver's own section name.
[[nodiscard]] std::optional<SetupRefusal> checkDataSourceName(std::string_view name);
// The port a Port text names, as the driver reads it when it connects: decimal digits (blanks
// around them allowed) naming 1 to 65535; an empty text is the default port. Nothing otherwise.
[[nodiscard]] std::optional<long> portNumber(std::string_view text);
// A TCP port: 1 to 65535.
[[nodiscard]] std::optional<SetupRefusal> checkPort(long port);
// The refusal of a line that fails the ini line check, naming the key; nothing for IniLineFault::None.
[[nodiscard]] std::optional<SetupRefusal> iniLineRefusal(IniLineFault fault, std::string_view key);
// One key=value line of odbc.ini: passes the ini line check (no line break, NUL or other control
// character, at most 999 bytes), no password (PWD, a key that holds "password" or "passwd", libpq
// options in SSLOPTIONS or psqlODBC's pqopt that set one; an empty value, which removes the key, is
// none), a port the driver can use, an SSLMODE libpq knows.
[[nodiscard]] std::optional<SetupRefusal> checkAttribute(std::string_view key, std::string_view value);
// Whether a key=value line of odbc.ini stores a secret: a password key with a value, or libpq options
// (SSLOPTIONS, pqopt) that set a password.
[[nodiscard]] bool holdsPassword(std::string_view key, std::string_view value);
// The value as the call trace shows it: **** for a password key, and in libpq options the value of every
// password keyword.
[[nodiscard]] std::string maskedValue(std::string_view key, std::string_view value);
// Every item but DSN ones (names are checked as names).
[[nodiscard]] std::optional<SetupRefusal> checkAttributes(const AttributeList& list);
// The server settings of a PostgreSQL data source: the port, and TLS options without a password.
[[nodiscard]] std::optional<SetupRefusal> checkConnectionSettings(const DataSourceSettings& settings);
// A data source as it is about to be written: its name, the server settings of a PostgreSQL one, the
// adapted data source of any other (without one it could never connect).
[[nodiscard]] std::optional<SetupRefusal> checkSettings(const DataSourceSettings& settings);

}  // namespace tarnwell
