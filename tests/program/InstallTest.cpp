// Installing the driver like any unixODBC driver: cmake --install into a prefix, the registration in
// odbcinst.ini (Driver and Setup), data sources made with vantrelo-setup and with odbcinst -i -s, and
// isql reaching PostgreSQL through both; then the registration removed again, and the installed files.
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "harness/PostgresServer.h"
#include "harness/ProgramSupport.h"

namespace tarnwell::test {
namespace {

namespace fs = std::filesystem;

TEST(Install, CmakeInstallAndRegistrationMakeIsqlWork) {
  PostgresServer& pg = PostgresServer::shared();
  const fs::path prefix = makeTempDir("tarnwell-install-");
  const fs::path config = makeTempDir("tarnwell-install-config-");
  const ChildResult installed =
      runChild({TARNWELL_CMAKE_COMMAND, "--install", TARNWELL_BUILD_DIR, "--prefix", prefix.string()}, {});
  ASSERT_EQ(installed.exitCode, 0) << installed.out << installed.err;

  const fs::path program = prefix / "bin" / "vantrelo-setup";
  ASSERT_TRUE(fs::is_regular_file(program));
  fs::path library;
  for (const auto& entry : fs::recursive_directory_iterator(prefix))
    if (entry.path().filename() == "vantrelo.so") library = entry.path();
  ASSERT_FALSE(library.empty());
  // unixODBC's driver directory under the prefix: lib/<arch>/odbc, as Debian's drivers lie in /usr.
  EXPECT_EQ(library.parent_path().filename(), "odbc");
  EXPECT_EQ(library.parent_path().parent_path().parent_path(), prefix / "lib");

  // A machine where the driver is not registered yet: empty ini files.
  for (const char* file : {"odbcinst.ini", "odbc.ini", "user-odbc.ini"}) std::ofstream(config / file).flush();
  std::map<std::string, std::string> env{{"ODBCSYSINI", config.string()},
                                         {"ODBCINI", (config / "user-odbc.ini").string()},
                                         {"ODBCSEARCH", ""},
                                         {"HOME", config.string()},
                                         {"LC_ALL", "C.UTF-8"}};
  addClientPreload(env);
  const ChildResult registered = runChild({program.string(), "install-driver"}, env);
  EXPECT_EQ(registered.exitCode, 0) << registered.err;
  EXPECT_EQ(registered.out, "The driver Brimel Tarnwell has been registered.\n");
  IniFile drivers = parseIni(readFile(config / "odbcinst.ini"));
  ASSERT_EQ(drivers.count("Brimel Tarnwell"), 1u) << readFile(config / "odbcinst.ini");
  EXPECT_EQ(drivers["Brimel Tarnwell"]["Driver"], fs::canonical(library).string());
  EXPECT_EQ(drivers["Brimel Tarnwell"]["Setup"], fs::canonical(library).string());
  // Registering again brings the keys up to date without counting a second installation.
  EXPECT_EQ(runChild({program.string(), "install-driver"}, env).exitCode, 0);
  EXPECT_EQ(parseIni(readFile(config / "odbcinst.ini"))["Brimel Tarnwell"]["UsageCount"], "1");

  const std::string port = std::to_string(pg.port());
  const ChildResult added = runChild(
      {program.string(), "--batch", "add", "installed", "--set", "Type=PostgreSQL", "--set", "Server=" + pg.host(),
       "--set", "Port=" + port, "--set", "Database=" + pg.database(), "--set", "SSL=Yes"},
      env);
  EXPECT_EQ(added.exitCode, 0) << added.err;

  // odbcinst -i -s writes what a template file says, without the driver's setup.
  std::ofstream(config / "template.ini") << "[templated]\nDriver = Brimel Tarnwell\nType = PostgreSQL\nServer = "
                                         << pg.host() << "\nPort = " << port << "\nDatabase = " << pg.database()
                                         << "\nSSLMODE = require\n";
  const ChildResult templated =
      runChild({"/usr/bin/odbcinst", "-i", "-s", "-h", "-f", (config / "template.ini").string()}, env);
  EXPECT_EQ(templated.exitCode, 0) << templated.out << templated.err;

  for (const char* dsn : {"installed", "templated"}) {
    SCOPED_TRACE(dsn);
    const ChildResult isql =
        runChild({"/usr/bin/isql", "-b", "-c", "-d|", dsn, pg.user(), pg.password()}, env, "SELECT 40 + 2 AS answer\n");
    EXPECT_EQ(isql.exitCode, 0) << isql.out << isql.err;
    EXPECT_NE(isql.out.find("answer\n42\n"), std::string::npos) << isql.out << isql.err;
  }

  const ChildResult removed = runChild({program.string(), "uninstall-driver"}, env);
  EXPECT_EQ(removed.exitCode, 0) << removed.err;
  EXPECT_EQ(removed.out, "The driver Brimel Tarnwell has been unregistered.\n");
  EXPECT_EQ(parseIni(readFile(config / "odbcinst.ini")).count("Brimel Tarnwell"), 0u);
  // Once more: nothing was registered, and the command fails saying so.
  const ChildResult again = runChild({program.string(), "uninstall-driver"}, env);
  EXPECT_EQ(again.exitCode, 1) << again.out;
  EXPECT_EQ(again.err, "The driver Brimel Tarnwell was not registered.\n");

  // The uninstall target takes back exactly the files the install placed, and says so when asked again.
  const ChildResult uninstalled =
      runChild({TARNWELL_CMAKE_COMMAND, "--build", TARNWELL_BUILD_DIR, "--target", "uninstall"}, {});
  EXPECT_EQ(uninstalled.exitCode, 0) << uninstalled.out << uninstalled.err;
  EXPECT_FALSE(fs::exists(program));
  EXPECT_FALSE(fs::exists(library));
  const ChildResult twice =
      runChild({TARNWELL_CMAKE_COMMAND, "--build", TARNWELL_BUILD_DIR, "--target", "uninstall"}, {});
  EXPECT_NE(twice.exitCode, 0);
  EXPECT_NE((twice.out + twice.err).find("Nothing to remove"), std::string::npos) << twice.out << twice.err;

  fs::remove_all(prefix);
  fs::remove_all(config);
}

}  // namespace
}  // namespace tarnwell::test
