#pragma once
// The rules every data source passes before anything is written: its name, its port, and each key
// and value as one odbc.ini line. A refusal carries the installer error code and the message.
#include <optional>
#include <string>
#include <string_view>

#include "setup/AttributeList.h"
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
// unixODBC reads lines of at most 999 bytes back; a longer key=value line comes back cut.
inline constexpr std::size_t kMaxIniLineBytes = 999;
// The login prompt's fields.
inline constexpr std::size_t kMaxLoginValueBytes = 255;

// Empty, longer than 32 bytes, holding a control character or one of !;*@()=[]\{},? : refused.
[[nodiscard]] std::optional<SetupRefusal> checkDataSourceName(std::string_view name);
// A TCP port: 1 to 65535.
[[nodiscard]] std::optional<SetupRefusal> checkPort(long port);
// One key=value line of odbc.ini: no line break or NUL, at most 999 bytes, no password.
[[nodiscard]] std::optional<SetupRefusal> checkAttribute(std::string_view key, std::string_view value);
// Every item but DSN ones (names are checked as names).
[[nodiscard]] std::optional<SetupRefusal> checkAttributes(const AttributeList& list);

}  // namespace tarnwell
