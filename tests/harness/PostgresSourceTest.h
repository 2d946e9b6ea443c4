#pragma once
// What the tests of the driver through the Driver Manager against the shared throwaway server have in
// common: the server, started before the suite's first case; SQL run as its superuser in the test
// database; a sandbox per test; and the client programs connected to a data source of that sandbox as
// the password role.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "harness/OdbcSandbox.h"
#include "harness/PostgresServer.h"

namespace tarnwell::test {

class PostgresSourceTest : public ::testing::Test {
 protected:
  // The shared server, started.
  static PostgresServer& server() {
    PostgresServer& shared = PostgresServer::shared();
    shared.start();
    return shared;
  }

  // Runs SQL as the superuser in the test database and returns psql's output (unaligned, tuples only).
  static std::string superuser(const std::string& sql) { return server().superuserPsql(sql, server().database()); }

  // "ALTER TABLE <t> OWNER TO <password role>;" for each table the superuser made, so that the role the
  // driver logs in as may change and drop them.
  static std::string ownedByRole(std::initializer_list<std::string_view> tables) {
    std::string sql;
    for (std::string_view table : tables)
      sql += "ALTER TABLE " + std::string(table) + " OWNER TO " + server().user() + ";";
    return sql;
  }

  // A connection string naming a data source of the sandbox and the password role's credentials.
  static std::string connectionString(const std::string& dataSource = "pgsrc") {
    return "DSN=" + dataSource + ";" + server().odbcCredentials();
  }

  // The scriptable client, connected to `dataSource` as the password role first; then `commands`.
  ChildResult connectedClient(const std::string& dataSource, const std::vector<std::string>& commands,
                              const std::map<std::string, std::string>& env) const {
    std::vector<std::string> argv{std::string(TARNWELL_TOOLS_DIR) + "/odbc_client", "env", "dbc",
                                  "connect " + dataSource + " " + server().user() + " " + server().password()};
    argv.insert(argv.end(), commands.begin(), commands.end());
    return runChild(argv, env);
  }

  // Runs a pyodbc script in the sandbox with sys.argv[1] = `connection` and the `arguments` after it;
  // `cn` is an open connection (autocommit as asked) and `cur` its cursor when `body` starts, after
  // `prelude`'s definitions.
  ChildResult pyodbc(const std::string& body, const std::string& connection,
                     const std::vector<std::string>& arguments = {}, bool autocommit = true,
                     const std::string& prelude = "import pyodbc, sys\n") const {
    const std::string script = prelude +
                               "cn = pyodbc.connect(sys.argv[1], autocommit=" + (autocommit ? "True" : "False") +
                               ")\ncur = cn.cursor()\n" + body;
    std::vector<std::string> argv{"/usr/bin/python3", "-c", script, connection};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return sandbox.run(argv);
  }

  OdbcSandbox sandbox;
};

}  // namespace tarnwell::test
