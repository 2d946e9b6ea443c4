#pragma once
// One data source's settings while the setup edits them: filled from a data source's keys or from
// an attribute list, written back as the attribute list that odbc.ini receives, and shown as the
// summary of the wizard's last page.
#include <string>
#include <string_view>
#include <vector>

#include "framework/settings/PrivateFile.h"
#include "setup/AttributeList.h"
#include "setup/StringResources.h"

namespace tarnwell {

inline constexpr int kKindAdapted = 0;   // another ODBC data source behind the driver
inline constexpr int kKindPostgres = 1;  // a PostgreSQL or Redshift server
inline constexpr long kDefaultPort = 5432;
inline constexpr long kDefaultQueryLogTime = 5000;

// The TLS choices of the Advanced Options dialog.
struct SslSettings {
  std::string options;
  bool on = false;
  std::string keyFile;
  std::string certificateFile;
  std::string authorityFile;
  bool operator==(const SslSettings&) const = default;
};

struct DataSourceSettings {
  std::string name;
  std::string description;
  int kind = kKindAdapted;
  std::string adaptedDataSource;
  std::string server = "localhost";
  long port = kDefaultPort;
  // The Port as it was given when a connect refuses it (port is 0 then), so that it is shown as it
  // stands; empty for a port a connect takes.
  std::string refusedPortText;
  bool redshift = false;
  bool listDatabases = false;
  // Only for listing the server's databases; never loaded from or written to a data source.
  std::string userId;
  std::string password;
  std::string database;
  SslSettings ssl;
  // The SSLMODE the data source had, whatever mode it names; kept while the SSL box is not touched.
  std::string loadedSslMode;
  std::vector<std::string> databaseNames;
  bool autoDetectEncoding = true;
  bool utf8Encoding = false;
  bool readOnly = false;
  bool queryLogOn = false;
  long queryLogTime = kDefaultQueryLogTime;
  std::string queryLogFile;
  // Keys the wizard does not manage (InitSql, SSLVERIFY, ...), kept as they were given.
  std::vector<Attribute> otherKeys;

  // Fills the settings from a data source's keys or an attribute list, over the current values.
  void load(const AttributeList& source);
  // The port of a Port text as the driver reads it (blanks around the number allowed, empty for the
  // default), 0 for one it refuses, whose text is then kept.
  void setPort(std::string_view text);
  // The port as the wizard and the summary show it: its number, or the refused text as it stands.
  [[nodiscard]] std::string portText() const;
  // The SSL choice as the user leaves it: a changed box forgets the loaded mode.
  void setSsl(const SslSettings& chosen);
  // The SSLMODE the list carries: the loaded mode while the SSL box stands as loaded (disable and allow
  // included); require for a newly ticked box; empty for a box without a mode.
  [[nodiscard]] std::string effectiveSslMode() const;
  // The sslmode the driver hands libpq for these settings (SSLVERIFY among the other keys included);
  // empty when it hands none and libpq's own default, prefer, applies.
  [[nodiscard]] std::string connectSslMode() const;
  // The value of a key the wizard does not manage, empty when absent.
  [[nodiscard]] std::string otherKey(std::string_view key) const;

  // The attribute list. includeName: the DSN item; writeEmpty: switched-off settings as empty
  // values, so that they replace older ones; alwaysAdapted: DriverDSN even when empty.
  [[nodiscard]] AttributeList buildAttributeList(bool includeName, bool writeEmpty, bool alwaysAdapted) const;
  // The wizard's summary, one text per line.
  [[nodiscard]] std::vector<std::string> buildSummary(Language language, const std::string& driverVersion) const;
};

// Keys whose value the settings hold (compared ignoring ASCII case); DSN and Driver included.
[[nodiscard]] bool isManagedKey(std::string_view key) noexcept;
// SSLMODE values that ask for TLS.
[[nodiscard]] bool isTlsMode(std::string_view mode) noexcept;
// The default long-query log is framework/settings/PrivateFile.h's defaultQueryLogFile().

}  // namespace tarnwell
