#include "setup/DataSourceChecks.h"

#include "framework/Odbc.h"
#include "framework/text/TextUtil.h"

namespace tarnwell {

namespace {

constexpr std::string_view kNameForbidden = "!;*@()=[]\\{},?";

bool hasControlCharacter(std::string_view text) {
  for (unsigned char c : text)
    if (c < 0x20 || c == 0x7F) return true;
  return false;
}

}  // namespace

std::string SetupRefusal::message(Language language) const {
  return formatResourceString(language, stringId, argument);
}

std::optional<SetupRefusal> checkDataSourceName(std::string_view name) {
  if (name.empty() || name.size() > kMaxDataSourceNameBytes || hasControlCharacter(name) ||
      name.find_first_of(kNameForbidden) != std::string_view::npos)
    return SetupRefusal{ODBC_ERROR_INVALID_DSN, 201, {}};
  return std::nullopt;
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
  // Stored in the clear, and no back end reads it from a data source.
  if (equalsNoCase(key, "PWD") || equalsNoCase(key, "PASSWORD"))
    return SetupRefusal{ODBC_ERROR_INVALID_KEYWORD_VALUE, strings::kPasswordNotStored, {}};
  if (key.size() + 1 + value.size() > kMaxIniLineBytes)
    return SetupRefusal{ODBC_ERROR_INVALID_KEYWORD_VALUE, strings::kLineTooLong, std::string(key)};
  return std::nullopt;
}

std::optional<SetupRefusal> checkAttributes(const AttributeList& list) {
  for (const Attribute& item : list.items()) {
    if (equalsNoCase(item.key, "DSN")) continue;
    if (auto refusal = checkAttribute(item.key, item.value)) return refusal;
  }
  return std::nullopt;
}

}  // namespace tarnwell
