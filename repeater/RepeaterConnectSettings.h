#pragma once
// The settings a repeater connection reads at connect (from the data source for SQLConnect, from
// the connection string with data-source fallbacks for SQLDriverConnect), the choice of text
// encodings they lead to, and the connection string handed to the adapted driver.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "mysqlfront/FrontConnectSettings.h"

namespace tarnwell {

struct RepeaterConnectSettings : FrontConnectSettings {
  std::string driverDsn, parameterBinding;
  std::string databaseEncoding;
  std::string type;        // the Type value (not PostgreSQL), for the reason of a failure
  std::string dataSource;  // SQLDriverConnect: the string's DSN
  std::string database;    // SQLDriverConnect: DATABASE, string or data source
};

// SQLConnect: every key from the data source named by the call (ReadOnly: readReadOnly).
[[nodiscard]] RepeaterConnectSettings readRepeaterDataSourceSettings(const KeyReader& dataSource);
// SQLDriverConnect: keys from the string; when it names a data source, the keys that may fall back
// are read from it where the string gives none (ReadOnly: readReadOnly, which no string lifts).
[[nodiscard]] RepeaterConnectSettings readRepeaterConnectionStringSettings(const KeyReader& connectionString,
                                                                           const KeyReader& dataSource);

// Both connect roads decide the same way from what they read; only the trace of the application
// lookup differs (`driverConnect`).
[[nodiscard]] EncodingChoice chooseRepeaterEncodings(const RepeaterConnectSettings& s, bool driverConnect,
                                                     bool connectionWide, bool connectionUnicode,
                                                     const ApplicationLookup& lookup);

// "UTF8" gives UTF-8, "LATIN1" Latin-1 (ASCII case ignored); anything else UTF-8.
[[nodiscard]] std::string repeaterDatabaseEncoding(std::string_view value);

// The connection string for the adapted driver's SQLDriverConnect.
[[nodiscard]] std::string adaptedConnectionString(std::string_view dataSource, std::string_view user,
                                                  std::string_view password);

}  // namespace tarnwell
