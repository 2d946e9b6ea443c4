#include "setup/DataSourceSettings.h"

#include <array>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "framework/text/TextUtil.h"
#include "postgres/ConnectionInfoString.h"
#include "postgres/PostgresConnectSettings.h"
#include "setup/DataSourceChecks.h"

namespace tarnwell {

namespace {

constexpr std::array<std::string_view, 20> kManagedKeys = {"DSN",
                                                           "Driver",
                                                           "Description",
                                                           "Type",
                                                           "DriverDSN",
                                                           "Server",
                                                           "Port",
                                                           "Redshift",
                                                           "Database",
                                                           "SSLOPTIONS",
                                                           "SSLMODE",
                                                           "SSLKEY",
                                                           "SSLCERT",
                                                           "SSLCA",
                                                           "AutoDetectEncoding",
                                                           "MultiByteEncoding",
                                                           "ReadOnly",
                                                           "QueryLog_On",
                                                           "QueryLogTime",
                                                           "QueryLogFile"};

constexpr std::array<std::string_view, 4> kTlsModes = {"prefer", "require", "verify-ca", "verify-full"};

std::string yesNo(Language language, bool on) {
  return std::string(loadResourceString(language, on ? strings::kYes : strings::kNo));
}

std::string labelLine(Language language, int labelId, std::string_view value) {
  std::string line(loadResourceString(language, labelId));
  line += ' ';
  line += value;
  return line;
}

}  // namespace

bool isManagedKey(std::string_view key) noexcept {
  for (std::string_view managed : kManagedKeys)
    if (equalsNoCase(managed, key)) return true;
  return false;
}

bool isTlsMode(std::string_view mode) noexcept {
  for (std::string_view tls : kTlsModes)
    if (equalsNoCase(tls, mode)) return true;
  return false;
}

void DataSourceSettings::load(const AttributeList& source) {
  // Yes/no values and the type are read the way the back ends read them, so that what the wizard
  // shows is what a connect will do.
  auto read = [&](std::string_view key) { return source.value(key); };
  if (const Attribute* d = source.find("Description")) description = d->value;
  if (source.find("Type") != nullptr) kind = equalsNoCase(read("Type"), "PostgreSQL") ? kKindPostgres : kKindAdapted;
  if (kind == kKindAdapted) {
    if (const Attribute* a = source.find("DriverDSN")) adaptedDataSource = a->value;
  } else {
    if (const Attribute* s = source.find("Server")) server = s->value.empty() ? "localhost" : s->value;
    // A port the driver could not use reads as 0, which the port check refuses.
    if (source.find("Port") != nullptr) setPort(read("Port"));
    if (source.find("Redshift") != nullptr) redshift = isYes(read("Redshift"));
    if (const Attribute* d = source.find("Database")) database = d->value;
    if (const Attribute* m = source.find("SSLMODE")) {
      loadedSslMode = m->value;
      ssl.on = isTlsMode(m->value);
    }
    if (const Attribute* o = source.find("SSLOPTIONS")) ssl.options = o->value;
    if (const Attribute* k = source.find("SSLKEY")) ssl.keyFile = k->value;
    if (const Attribute* c = source.find("SSLCERT")) ssl.certificateFile = c->value;
    if (const Attribute* a = source.find("SSLCA")) ssl.authorityFile = a->value;
    // Files alone ask for TLS; beside a mode the user gave, the mode decides.
    if (loadedSslMode.empty() && (!ssl.keyFile.empty() || !ssl.certificateFile.empty() || !ssl.authorityFile.empty()))
      ssl.on = true;
  }
  if (const Attribute* a = source.find("AutoDetectEncoding")) autoDetectEncoding = a->value.empty() || isYes(a->value);
  if (const Attribute* m = source.find("MultiByteEncoding"))
    utf8Encoding = equalsNoCase(m->value, "UTF-8") || equalsNoCase(m->value, "UTF8");
  if (source.find("ReadOnly") != nullptr) readOnly = saysReadOnly(read("ReadOnly"));
  if (source.find("QueryLog_On") != nullptr) queryLogOn = isYes(read("QueryLog_On"));
  const std::string time = read("QueryLogTime");
  if (!time.empty()) queryLogTime = std::atol(time.c_str());
  if (const Attribute* f = source.find("QueryLogFile")) queryLogFile = f->value;

  for (const Attribute& item : source.items()) {
    if (isManagedKey(item.key)) continue;
    bool replaced = false;
    for (Attribute& kept : otherKeys) {
      if (equalsNoCase(kept.key, item.key)) {
        kept.value = item.value;
        replaced = true;
        break;
      }
    }
    if (!replaced) otherKeys.push_back(item);
  }
}

void DataSourceSettings::setPort(std::string_view text) {
  const std::optional<long> number = portNumber(text);
  port = number.value_or(0);
  refusedPortText = number ? std::string() : std::string(text);
}

std::string DataSourceSettings::portText() const {
  return refusedPortText.empty() ? std::to_string(port) : refusedPortText;
}

void DataSourceSettings::setSsl(const SslSettings& chosen) {
  if (chosen.on != ssl.on) loadedSslMode.clear();
  ssl = chosen;
}

std::string DataSourceSettings::effectiveSslMode() const {
  // A mode that asks for no TLS (disable) or for TLS only when the server insists (allow) is the user's
  // own choice: it stays while the box is not touched, as a box switched either way forgets it.
  if (!ssl.on) return loadedSslMode;
  // "prefer" falls back to plain text without a word; a newly ticked box asks for TLS for real.
  return isTlsMode(loadedSslMode) ? loadedSslMode : std::string("require");
}

std::string DataSourceSettings::connectSslMode() const {
  // The driver's own connection text decides, so that what the setup shows is what a connect does.
  const PostgresTlsSettings tls{effectiveSslMode(), isYes(otherKey("SSLVERIFY")), {}, {}, {}, {}};
  return ConnectionInfoString("", 0, "", tls).effectiveSslMode();
}

std::string DataSourceSettings::otherKey(std::string_view key) const {
  for (const Attribute& item : otherKeys)
    if (equalsNoCase(item.key, key)) return item.value;
  return {};
}

AttributeList DataSourceSettings::buildAttributeList(bool includeName, bool writeEmpty, bool alwaysAdapted) const {
  AttributeList list;
  if (includeName && !name.empty()) list.add("DSN", name);
  if (!description.empty() || writeEmpty) list.add("Description", description);
  if (kind == kKindAdapted && (!adaptedDataSource.empty() || alwaysAdapted)) list.add("DriverDSN", adaptedDataSource);
  // Saved over an entry that was a PostgreSQL one, an adapted data source must not keep its Type.
  if (kind == kKindAdapted && writeEmpty) list.add("Type", "");
  if (kind == kKindPostgres) {
    list.add("Type", "PostgreSQL");
    if (!server.empty()) list.add("Server", server);
    list.add("Port", port == kDefaultPort ? std::string() : std::to_string(port));
    list.add("Redshift", redshift ? "Yes" : "");
    list.add("SSLOPTIONS", ssl.options);
    const std::string mode = effectiveSslMode();
    list.add("SSLMODE", mode);
    // Without a mode the files go with the box; beside one (allow, too, may use them) they stay.
    const bool files = !mode.empty();
    list.add("SSLKEY", files ? ssl.keyFile : std::string());
    list.add("SSLCERT", files ? ssl.certificateFile : std::string());
    list.add("SSLCA", files ? ssl.authorityFile : std::string());
    if (!database.empty()) list.add("Database", database);
  }
  if (!autoDetectEncoding)
    list.add("AutoDetectEncoding", "No");
  else if (writeEmpty)
    list.add("AutoDetectEncoding", "");
  if (autoDetectEncoding)
    list.add("MultiByteEncoding", "");
  else if (utf8Encoding)
    list.add("MultiByteEncoding", "UTF-8");
  else if (writeEmpty)
    list.add("MultiByteEncoding", "");
  if (readOnly)
    list.add("ReadOnly", "Yes");
  else if (writeEmpty)
    list.add("ReadOnly", "");
  if (queryLogOn) {
    list.add("QueryLog_On", "Yes");
    list.add("QueryLogTime", std::to_string(queryLogTime));
    list.add("QueryLogFile", queryLogFile);
  } else if (writeEmpty) {
    list.add("QueryLog_On", "");
    list.add("QueryLogTime", "");
    list.add("QueryLogFile", "");
  }
  for (const Attribute& item : otherKeys) list.add(item.key, item.value);
  return list;
}

std::vector<std::string> DataSourceSettings::buildSummary(Language language, const std::string& driverVersion) const {
  std::vector<std::string> lines;
  lines.push_back(std::string(loadResourceString(language, strings::kProductName)) + " (64-bit) " + driverVersion);
  lines.emplace_back();
  lines.push_back(labelLine(language, strings::kDataSourceNameLabel, name));
  lines.push_back(labelLine(language, strings::kDescriptionLabel, description));
  if (kind == kKindAdapted) {
    lines.push_back(labelLine(language, strings::kAdaptedDsnLabel, adaptedDataSource));
  } else {
    lines.push_back(labelLine(language, strings::kServerLabel, server));
    lines.push_back(labelLine(language, strings::kPortLabel, portText()));
    lines.push_back("Redshift: " + yesNo(language, redshift));
    lines.push_back(labelLine(language, strings::kDatabaseLabel, database));
    // What a connect does, whatever the box says: no SSLMODE leaves libpq's default, which uses TLS
    // where the server offers it.
    std::string mode = connectSslMode();
    if (mode.empty()) mode = "prefer";
    const int answer = mode == "disable"  ? strings::kNo
                       : mode == "allow"  ? strings::kSslIfDemanded
                       : mode == "prefer" ? strings::kSslIfOffered
                                          : strings::kYes;
    lines.push_back(std::string(loadResourceString(language, strings::kSslCheck)) + ": " +
                    std::string(loadResourceString(language, answer)) + " (sslmode=" + mode + ")");
    // A key passphrase among the options is shown as the trace shows it.
    if (!ssl.options.empty())
      lines.push_back(labelLine(language, strings::kOptionsLabel, maskedValue("SSLOPTIONS", ssl.options)));
    // The files reach libpq only beside a mode that may use TLS.
    if (mode != "disable" && !connectSslMode().empty()) {
      if (!ssl.keyFile.empty()) lines.push_back(labelLine(language, strings::kKeyLabel, ssl.keyFile));
      if (!ssl.certificateFile.empty())
        lines.push_back(labelLine(language, strings::kCertificateLabel, ssl.certificateFile));
      if (!ssl.authorityFile.empty()) lines.push_back(labelLine(language, strings::kAuthorityLabel, ssl.authorityFile));
    }
  }
  lines.push_back(labelLine(language, strings::kAutoDetectSummary, yesNo(language, autoDetectEncoding)));
  if (!autoDetectEncoding) {
    // The system's code page is UTF-8 here, which has no entry of its own: "System Encoding".
    lines.push_back(
        labelLine(language, strings::kMultiByteEncodingLabel,
                  utf8Encoding ? std::string_view("UTF-8") : loadResourceString(language, strings::kSystemEncoding)));
  }
  lines.push_back(labelLine(language, strings::kReadOnlySummary, yesNo(language, readOnly)));
  lines.push_back(labelLine(language, strings::kQueryLogSummary, yesNo(language, queryLogOn)));
  if (queryLogOn) {
    lines.push_back(labelLine(language, strings::kQueryLogFileSummary, queryLogFile));
    lines.push_back(labelLine(language, strings::kQueryLogTimeSummary, std::to_string(queryLogTime)));
  }
  return lines;
}

}  // namespace tarnwell
