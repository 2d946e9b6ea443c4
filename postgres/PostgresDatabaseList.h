#pragma once
// The server's databases, for the setup wizard to offer while a PostgreSQL data source is being
// filled in. Connects with the settings typed so far, on an environment and a connection of its
// own that no ODBC handle refers to.
#include <cstdint>
#include <string>
#include <vector>

#include "framework/Odbc.h"

namespace tarnwell {

struct DatabaseListRequest {
  std::string server;
  std::uint16_t port = 5432;
  bool redshift = false;  // Redshift servers have "dev" where PostgreSQL has "postgres"
  std::string sslOptions;
  std::string sslMode;
  std::string sslKey;
  std::string sslCert;
  std::string sslCa;
  std::string sslVerify;
  std::string user;
  std::string password;
};

// The connection string of one attempt; `redshift` picks the database ("dev" or "postgres").
// Values that could be read as more than one value (a ";" inside, a leading "{") are braced.
[[nodiscard]] std::string databaseListConnectionString(const DatabaseListRequest& request, bool redshift);

// Appends the names of the server's databases to `databases` (which is not cleared) in the
// server's order. When "postgres" does not exist on a server not known to be Redshift, tries once
// more with "dev". On failure returns SQL_ERROR with the first diagnostic of the failed connect
// (message with its bracketed prefixes) in `nativeError` and `errorMessage`. A failed list query
// leaves the list as it was and still succeeds.
[[nodiscard]] SQLRETURN listServerDatabases(const DatabaseListRequest& request, std::vector<std::string>& databases,
                                            SQLSMALLINT& nativeError, std::string& errorMessage);

}  // namespace tarnwell
