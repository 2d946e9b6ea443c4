#include "setup/DataSourceChecks.h"

#include <array>

#include "framework/Odbc.h"
#include "framework/text/ConnectionString.h"
#include "framework/text/TextUtil.h"
#include "postgres/PostgresConnectSettings.h"

namespace tarnwell {

namespace {

constexpr std::string_view kNameForbidden = "!;*@()=[]\\{},?";
// unixODBC lists data sources in a section of this name; an entry named so cannot be written whole.
constexpr std::string_view kReservedName = "ODBC Data Sources";
// libpq's TLS modes, and the driver's own word for no TLS.
constexpr std::array<std::string_view, 7> kSslModes = {"disable",   "allow",       "prefer",  "require",
                                                       "verify-ca", "verify-full", "disabled"};

bool hasControlCharacter(std::string_view text) {
  for (unsigned char c : text)
    if (c < 0x20 || c == 0x7F) return true;
  return false;
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }

bool isSslMode(std::string_view mode) {
  for (std::string_view known : kSslModes)
    if (equalsNoCase(known, mode)) return true;
  return false;
}

}  // namespace

std::string SetupRefusal::message(Language language) const {
  return formatResourceString(language, stringId, argument);
}

std::optional<SetupRefusal> checkDataSourceName(std::string_view name) {
  if (name.empty() || name.size() > kMaxDataSourceNameBytes || hasControlCharacter(name) ||
      name.find_first_of(kNameForbidden) != std::string_view::npos || isBlank(name.front()) || isBlank(name.back()) ||
      equalsNoCase(name, kReservedName))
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

std::optional<SetupRefusal> checkAttribute(std::string_view key, std::string_view value) {
  // A line break would write raw lines into odbc.ini: a planted Driver= line, or a whole section.
  if (key.empty() || hasControlCharacter(key) || key.find_first_of("[]") != std::string_view::npos)
    return SetupRefusal{ODBC_ERROR_INVALID_KEYWORD_VALUE, strings::kAttributeInvalid, std::string(key)};
  if (value.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos)
    return SetupRefusal{ODBC_ERROR_INVALID_KEYWORD_VALUE, strings::kValueHasLineBreak, std::string(key)};
  // Stored in the clear, readable by anyone who can read the file.
  if (isPasswordKey(key) || (equalsNoCase(key, "SSLOPTIONS") && holdsPasswordKeyword(value)))
    return SetupRefusal{ODBC_ERROR_INVALID_KEYWORD_VALUE, strings::kPasswordNotStored, {}};
  if (key.size() + 1 + value.size() > kMaxIniLineBytes)
    return SetupRefusal{ODBC_ERROR_INVALID_KEYWORD_VALUE, strings::kLineTooLong, std::string(key)};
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
