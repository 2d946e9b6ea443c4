#pragma once
// psqlODBC's two libraries as data sources of a sandbox, each with a repeater data source over it.
#include <string>
#include <utility>

#include "harness/OdbcSandbox.h"
#include "harness/PostgresServer.h"

namespace tarnwell::test {

// Adds the driver sections "PostgreSQL Unicode" (psqlodbcw.so) and "PostgreSQL ANSI" (psqlodbca.so),
// the data sources pgw and pga for `server`'s test database over TLS with the keys `extra` besides,
// and the repeater data sources rep_pgw and rep_pga over them.
inline void addPsqlOdbcSources(OdbcSandbox& sandbox, const PostgresServer& server, const IniSection& extra = {}) {
  sandbox.addDriverSection("PostgreSQL Unicode", {{"Driver", "psqlodbcw.so"}});
  sandbox.addDriverSection("PostgreSQL ANSI", {{"Driver", "psqlodbca.so"}});
  for (const auto& [name, driver] : {std::pair{"pgw", "PostgreSQL Unicode"}, std::pair{"pga", "PostgreSQL ANSI"}}) {
    IniSection keys = {{"Driver", driver},
                       {"Servername", server.host()},
                       {"Port", std::to_string(server.port())},
                       {"Database", server.database()},
                       {"SSLmode", "require"}};
    keys.insert(keys.end(), extra.begin(), extra.end());
    sandbox.addDataSource(name, keys);
    sandbox.addDataSource(std::string("rep_") + name, {{"DriverDSN", name}});
  }
}

// Adds the data sources pga_latin and pgw_latin, psqlODBC's ANSI and Unicode libraries over `database`
// of `server` (a LATIN1 one) over TLS; the driver sections come from addPsqlOdbcSources.
inline void addPsqlOdbcLatinSources(OdbcSandbox& sandbox, const PostgresServer& server, const std::string& database) {
  for (const auto& [name, driver] :
       {std::pair{"pga_latin", "PostgreSQL ANSI"}, std::pair{"pgw_latin", "PostgreSQL Unicode"}})
    sandbox.addDataSource(name, {{"Driver", driver},
                                 {"Servername", server.host()},
                                 {"Port", std::to_string(server.port())},
                                 {"Database", database},
                                 {"SSLmode", "require"}});
}

}  // namespace tarnwell::test
