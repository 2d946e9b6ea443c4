#pragma once
// The data-source settings a PostgreSQL connection reads at connect, and the choice of text encodings.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mysqlfront/FrontConnectSettings.h"

namespace tarnwell {

struct PostgresConnectSettings : FrontConnectSettings {
  std::string server, database, port, useKeychain, userId, columnsNullCatalog;
  std::string sslKey, sslCert, sslCa, sslMode, sslOptions, sslVerify;
  std::string initSql;
  std::string serverPrepare, redshift;
  std::string dataSource, uid, pwd;
};

// The port of a Port setting: decimal digits (blanks around them allowed) naming 1 to 65535. An empty
// setting gives the fallback; anything else gives nothing, as a port that wrapped or was cut short
// would reach some other server.
std::optional<uint16_t> parsePort(std::string_view text, uint16_t fallback);

// SQLConnect: every key from the data source.
PostgresConnectSettings readDataSourceSettings(const KeyReader& dataSource);
// SQLDriverConnect: keys from the connection string, then (when it names a data source) the keys that may
// fall back, from that data source. UID and PWD only ever come from the string.
PostgresConnectSettings readConnectionStringSettings(const KeyReader& connectionString, const KeyReader& dataSource);
// After an OK setup dialog: the server and TLS keys again, from the data source when there is one, else
// from the new connection string.
void rereadAfterSetupDialog(PostgresConnectSettings& s, const KeyReader& source);

// SQLConnect's rules.
EncodingChoice chooseEncodingsForConnect(const PostgresConnectSettings& s, bool connectionWide, bool connectionUnicode,
                                         const ApplicationLookup& lookup);
// SQLDriverConnect's rules.
EncodingChoice chooseEncodingsForDriverConnect(const PostgresConnectSettings& s, bool connectionWide,
                                               bool connectionUnicode, const ApplicationLookup& lookup);

// The "// SERVER: ..." lines written at the end of reading.
std::vector<std::string> settingsTraceLines(const PostgresConnectSettings& s, const std::string& storedUserId,
                                            const std::string& initSql);

}  // namespace tarnwell
