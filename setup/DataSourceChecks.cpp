#include "setup/DataSourceChecks.h"

#include <array>

#include "framework/Odbc.h"
#include "framework/handles/Environment.h"
#include "framework/text/ConnectionString.h"
#include "framework/text/TextUtil.h"
#include "postgres/PostgresConnectSettings.h"

namespace tarnwell {

namespace {

constexpr std::string_view kNameForbidden = "!;*@()=[]\\{},?";
// Names that are no data source's: unixODBC lists data sources in a section of the first (an entry
// named so cannot be written whole) and falls back to the second for a name it does not know; the
// driver's own odbcinst.ini section carries the third.
constexpr std::array<std::string_view, 3> kReservedNames = {"ODBC Data Sources", "Default", kProductName};
// Keys whose value is libpq's keyword=value text, handed on as it stands: ours, and psqlODBC's.
constexpr std::array<std::string_view, 2> kLibpqOptionKeys = {"SSLOPTIONS", "pqopt"};
// libpq's TLS modes, and the driver's own word for no TLS.
constexpr std::array<std::string_view, 7> kSslModes = {"disable",   "allow",       "prefer",  "require",
                                                       "verify-ca", "verify-full", "disabled"};

bool isReservedName(std::string_view name) {
  for (std::string_view reserved : kReservedNames)
    if (equalsNoCase(reserved, name)) return true;
  return false;
}

bool isLibpqOptionKey(std::string_view key) {
  for (std::string_view options : kLibpqOptionKeys)
    if (equalsNoCase(key, options)) return true;
  return false;
}

bool isSslMode(std::string_view mode) {
  for (std::string_view known : kSslModes)
    if (equalsNoCase(known, mode)) return true;
  return false;
}

}  // namespace

// A secret stored in the clear, readable by anyone who can read the file: the password keys the
// trace masks (the "passwd" spelling some drivers take among them), and libpq options that set a password.
bool holdsPassword(std::string_view key, std::string_view value) {
  if (value.empty()) return false;
  if (isPasswordKey(key)) return true;
  return isLibpqOptionKey(key) && holdsPasswordKeyword(value);
}

std::string maskedValue(std::string_view key, std::string_view value) {
  if (isPasswordKey(key) && !value.empty()) return "****";
  return isLibpqOptionKey(key) ? maskPasswordKeywords(value) : std::string(value);
}

std::string SetupRefusal::message(Language language) const {
  return formatResourceString(language, stringId, argument);
}

std::optional<SetupRefusal> checkDataSourceName(std::string_view name) {
  // The section check refuses an empty name, blanks at either end, a comment's first character and
  // every control character.
  if (name.size() > kMaxDataSourceNameBytes || name.find_first_of(kNameForbidden) != std::string_view::npos ||
      !isIniSectionName(name) || isReservedName(name))
    return SetupRefusal{ODBC_ERROR_INVALID_DSN, strings::kInvalidDsnName, {}};
  return std::nullopt;
}

std::optional<long> portNumber(std::string_view text) {
  const std::optional<uint16_t> port = parsePort(text, static_cast<uint16_t>(kDefaultPort));
  if (!port) return std::nullopt;
  return *port;
}

std::optional<SetupRefusal> checkPort(long port) {
  if (port < 1 || port > 65535) return SetupRefusal{ODBC_ERROR_INVALID_KEYWORD_VALUE, strings::kPortOutOfRange, {}};
  return std::nullopt;
}

std::optional<SetupRefusal> iniLineRefusal(IniLineFault fault, std::string_view key) {
  switch (fault) {
    case IniLineFault::None: break;
    case IniLineFault::KeyInvalid:
      return SetupRefusal{ODBC_ERROR_INVALID_KEYWORD_VALUE, strings::kAttributeInvalid, std::string(key)};
    case IniLineFault::LineBreak:
      return SetupRefusal{ODBC_ERROR_INVALID_KEYWORD_VALUE, strings::kValueHasLineBreak, std::string(key)};
    case IniLineFault::ControlCharacter:
      return SetupRefusal{ODBC_ERROR_INVALID_KEYWORD_VALUE, strings::kValueHasControlCharacter, std::string(key)};
    case IniLineFault::TooLong:
      return SetupRefusal{ODBC_ERROR_INVALID_KEYWORD_VALUE, strings::kLineTooLong, std::string(key)};
  }
  return std::nullopt;
}

std::optional<SetupRefusal> checkAttribute(std::string_view key, std::string_view value) {
  // A line break would write raw lines into odbc.ini: a planted Driver= line, or a whole section.
  const IniLineFault fault = iniLineFault(key, value);
  if (fault != IniLineFault::None && fault != IniLineFault::TooLong) return iniLineRefusal(fault, key);
  // An empty value stores nothing: it removes the key, and so a password written into the file by hand.
  if (holdsPassword(key, value)) return SetupRefusal{ODBC_ERROR_INVALID_KEYWORD_VALUE, strings::kPasswordNotStored, {}};
  if (fault != IniLineFault::None) return iniLineRefusal(fault, key);
  if (equalsNoCase(key, "Port") && !portNumber(value))
    return SetupRefusal{ODBC_ERROR_INVALID_KEYWORD_VALUE, strings::kPortOutOfRange, {}};
  if (equalsNoCase(key, "SSLMODE") && !value.empty() && !isSslMode(value))
    return SetupRefusal{ODBC_ERROR_INVALID_KEYWORD_VALUE, strings::kSslModeInvalid, std::string(value)};
  return std::nullopt;
}

std::optional<SetupRefusal> checkAttributes(const AttributeList& list) {
  for (const Attribute& item : list.items()) {
    if (equalsNoCase(item.key, "DSN")) continue;
    if (auto refusal = checkAttribute(item.key, item.value)) return refusal;
  }
  return std::nullopt;
}

std::optional<SetupRefusal> checkConnectionSettings(const DataSourceSettings& settings) {
  if (auto refusal = checkPort(settings.port)) return refusal;
  return checkAttribute("SSLOPTIONS", settings.ssl.options);
}

std::optional<SetupRefusal> checkSettings(const DataSourceSettings& settings) {
  if (settings.name.empty()) return SetupRefusal{ODBC_ERROR_INVALID_KEYWORD_VALUE, strings::kNameMissing, {}};
  if (auto refusal = checkDataSourceName(settings.name)) return refusal;
  if (settings.kind == kKindPostgres) return checkConnectionSettings(settings);
  if (settings.adaptedDataSource.empty())
    return SetupRefusal{ODBC_ERROR_INVALID_KEYWORD_VALUE, strings::kAdaptedDataSourceMissing, {}};
  return std::nullopt;
}

}  // namespace tarnwell
