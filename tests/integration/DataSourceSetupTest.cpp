// The driver's ConfigDSN as programs reach it: odbcinst's SQLConfigDataSource loads the library named
// by the driver's Setup key and calls it with a NUL-separated attribute list and no window. Each call
// runs in its own process (the installer_client tool) against a private configuration, and the ini
// files are read back as text.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "harness/OdbcSandbox.h"
#include "harness/PostgresServer.h"
#include "harness/SetupRefusals.h"

using tarnwell::test::ChildResult;
using tarnwell::test::IniSection;
using tarnwell::test::OdbcSandbox;
using tarnwell::test::PostgresServer;
using tarnwell::test::readFile;

namespace {

// Driver name handed to installer_client after the request number; it is the default for call()
// and the Driver value expected in every section the driver writes.
constexpr const char* kDriver = "Brimel Tarnwell";

// What one installer_client run printed: rc from its "rc=" line, each "error CODE message" line in
// order, and the configuration mode before and after from its "mode" line. The -1 defaults stay
// when a line is absent, and raw keeps stdout and stderr for failure messages.
struct Outcome {
  int rc = -1;
  std::vector<std::pair<int, std::string>> errors;
  int modeBefore = -1;
  int modeAfter = -1;
  std::string raw;
};

// How installer_client reaches ConfigDSN: through the installer, or directly with --direct and the
// module path; the Wide variants add --wide.
enum class Road { Installer, InstallerWide, Direct, DirectWide };

class DataSourceSetup : public ::testing::Test {
 protected:
  // The Setup key names the module, so the installer loads this library for the driver.
  void SetUp() override { sandbox.setDriverSettings({{"Setup", TARNWELL_MODULE_PATH}}); }

  // Builds the argument list as tool, optional "--direct PATH", optional "--wide", mode, request,
  // driver, then each attribute as its own argument. It runs the tool in environment() and parses
  // its output into an Outcome.
  Outcome call(const std::string& mode, int request, const std::vector<std::string>& attributes,
               Road road = Road::Installer, const std::string& driver = kDriver) {
    std::vector<std::string> argv{std::string(TARNWELL_TOOLS_DIR) + "/installer_client"};
    if (road == Road::Direct || road == Road::DirectWide) argv.insert(argv.end(), {"--direct", TARNWELL_MODULE_PATH});
    if (road == Road::InstallerWide || road == Road::DirectWide) argv.push_back("--wide");
    argv.insert(argv.end(), {mode, std::to_string(request), driver});
    argv.insert(argv.end(), attributes.begin(), attributes.end());
    // Write the ini files once; later calls see what the earlier ones left.
    if (!written_) {
      sandbox.write();
      written_ = true;
    }
    auto env = environment();
    const ChildResult child = tarnwell::test::runChild(argv, env);
    Outcome out;
    out.raw = child.out + child.err;
    std::istringstream lines(child.out);
    for (std::string line; std::getline(lines, line);) {
      // Lines other than rc=, error and mode are ignored. For "error 9 Die Datenquelle ...", blank
      // is the space after "9", so the code is 9 and the message is the rest; with no space after
      // the code the message is empty.
      if (line.rfind("rc=", 0) == 0) {
        out.rc = std::stoi(line.substr(3));
      } else if (line.rfind("error ", 0) == 0) {
        const auto blank = line.find(' ', 6);
        out.errors.emplace_back(std::stoi(line.substr(6, blank - 6)),
                                blank == std::string::npos ? "" : line.substr(blank + 1));
      } else if (line.rfind("mode ", 0) == 0) {
        // "mode 1 1" sets both fields to 1. A malformed line leaves what the stream could not read
        // at -1.
        std::istringstream m(line.substr(5));
        m >> out.modeBefore >> out.modeAfter;
      }
    }
    return out;
  }

  // Keeps every configuration lookup inside the sandbox. The system odbc.ini is sandbox/odbc.ini,
  // the user file is sandbox/user-odbc.ini, and HOME and TMPDIR point there as well. LANG C keeps
  // messages in English, and MessagesFollowTheLocale overrides it.
  std::map<std::string, std::string> environment() const {
    return {{"ODBCSYSINI", sandbox.dir().string()},
            {"ODBCINI", (sandbox.dir() / "user-odbc.ini").string()},
            {"ODBCSEARCH", ""},
            {"HOME", sandbox.dir().string()},
            {"XDG_STATE_HOME", ""},
            {"LANG", "C"},
            {"LC_ALL", ""},
            {"LC_MESSAGES", ""},
            {"TMPDIR", sandbox.dir().string()}};
  }

  // Both files are read whole as text, so tests compare them byte for byte.
  std::string userIni() const { return readFile(sandbox.dir() / "user-odbc.ini"); }
  std::string systemIni() const { return readFile(sandbox.dir() / "odbc.ini"); }

  // The keys of one section of an ini text, in file order.
  static IniSection section(const std::string& ini, const std::string& name) {
    IniSection keys;
    std::istringstream in(ini);
    // A header line switches inside on or off by exact comparison with "[name]". Keys of a second
    // section with the same name are appended after the first one's.
    bool inside = false;
    for (std::string line; std::getline(in, line);) {
      if (!line.empty() && line[0] == '[') {
        inside = line == "[" + name + "]";
        continue;
      }
      const auto eq = line.find('=');
      if (!inside || eq == std::string::npos) continue;
      // Strips spaces and tabs at both ends. An all-blank string becomes empty, because erase(0,
      // npos) clears it before the second erase.
      auto trim = [](std::string s) {
        s.erase(0, s.find_first_not_of(" \t"));
        s.erase(s.find_last_not_of(" \t") + 1);
        return s;
      };
      keys.emplace_back(trim(line.substr(0, eq)), trim(line.substr(eq + 1)));
    }
    return keys;
  }
  // Returns the first matching key. "<absent>" makes a missing key show up readably in a failed
  // EXPECT_EQ.
  static std::string key(const IniSection& keys, const std::string& name) {
    for (const auto& [k, v] : keys)
      if (k == name) return v;
    return "<absent>";
  }
  // A plain substring search for the bracketed header anywhere in the text. "[sales2024]" does not
  // contain "[sales]", so the rename checks stay apart.
  static bool hasSection(const std::string& ini, const std::string& name) {
    return ini.find("[" + name + "]") != std::string::npos;
  }

  OdbcSandbox sandbox;
  // Set by tests that call sandbox.write() themselves, so call() does not write the files again
  // over what they prepared.
  bool written_ = false;
};

// The whole life of a data source, in each scope, through the installer's narrow and wide roads.
TEST_F(DataSourceSetup, AddConfigureRenameRemoveInEachScope) {
  // The installer selects the scope by the request (4 to 6 are the system's); called directly the
  // driver works in the mode it finds.
  struct Scope {
    std::string mode;
    int addRequest, configureRequest, removeRequest;
    bool user;
    Road road;
    Road renameRoad;
  };
  // Row one adds in user scope through the installer. Row two uses requests 4 to 6, which land in
  // the system file although the mode is "user". Rows three and four call directly, where the mode
  // picks the file. Each row renames on the other width than its other steps.
  for (const Scope& scope : {Scope{"user", 1, 2, 3, true, Road::Installer, Road::InstallerWide},
                             Scope{"user", 4, 5, 6, false, Road::Installer, Road::InstallerWide},
                             Scope{"system", 1, 2, 3, false, Road::Direct, Road::DirectWide},
                             Scope{"user", 1, 2, 3, true, Road::DirectWide, Road::Direct}}) {
    SCOPED_TRACE(scope.mode + " " + std::to_string(scope.addRequest) + " road " +
                 std::to_string(static_cast<int>(scope.road)));
    // file is where this row's entry must appear; other must never gain it.
    auto file = [&] { return scope.user ? userIni() : systemIni(); };
    auto other = [&] { return scope.user ? systemIni() : userIni(); };

    Outcome added = call(scope.mode, scope.addRequest,
                         {"DSN=sales", "Description=Sales figures", "Type=PostgreSQL", "Server=db.example",
                          "SSLMODE=verify-full", "SSLVERIFY=Yes", "InitSql=SET search_path TO sales"},
                         scope.road);
    ASSERT_EQ(added.rc, 1) << added.raw;
    EXPECT_TRUE(added.errors.empty()) << added.raw;
    IniSection keys = section(file(), "sales");
    EXPECT_EQ(key(keys, "Driver"), kDriver);
    // Description must be the second key, right after Driver. at(1) throws if the section holds
    // fewer than two keys, and gtest reports that as a failure.
    EXPECT_EQ(keys.at(1), (std::pair<std::string, std::string>("Description", "Sales figures")));
    EXPECT_EQ(key(keys, "Type"), "PostgreSQL");
    EXPECT_EQ(key(keys, "Server"), "db.example");
    EXPECT_EQ(key(keys, "SSLMODE"), "verify-full");
    EXPECT_EQ(key(keys, "SSLVERIFY"), "Yes");
    EXPECT_EQ(key(keys, "InitSql"), "SET search_path TO sales");
    EXPECT_FALSE(hasSection(other(), "sales"));

    Outcome configured =
        call(scope.mode, scope.configureRequest, {"DSN=sales", "Port=6543", "ReadOnly=yes"}, scope.road);
    ASSERT_EQ(configured.rc, 1) << configured.raw;
    keys = section(file(), "sales");
    EXPECT_EQ(key(keys, "Port"), "6543");
    // As given: the driver reads any case, and nothing a caller writes is rewritten behind its back.
    EXPECT_EQ(key(keys, "ReadOnly"), "yes");
    EXPECT_EQ(key(keys, "Server"), "db.example");
    EXPECT_EQ(key(keys, "SSLVERIFY"), "Yes");

    // Renaming keeps every key, those the wizard does not manage included.
    Outcome renamed = call(scope.mode, scope.configureRequest, {"DSN=sales", "DSN=sales2024"}, scope.renameRoad);
    ASSERT_EQ(renamed.rc, 1) << renamed.raw;
    EXPECT_FALSE(hasSection(file(), "sales"));
    keys = section(file(), "sales2024");
    EXPECT_EQ(key(keys, "Driver"), kDriver);
    EXPECT_EQ(key(keys, "SSLVERIFY"), "Yes");
    EXPECT_EQ(key(keys, "SSLMODE"), "verify-full");
    EXPECT_EQ(key(keys, "InitSql"), "SET search_path TO sales");
    EXPECT_EQ(key(keys, "Port"), "6543");
    EXPECT_EQ(key(keys, "Description"), "Sales figures");

    Outcome removed = call(scope.mode, scope.removeRequest, {"DSN=sales2024"}, scope.road);
    ASSERT_EQ(removed.rc, 1) << removed.raw;
    EXPECT_FALSE(hasSection(file(), "sales2024"));
  }
}

// Request 4 through the installer adds in system scope. The user entry of the same name must leave
// the user file, and the system entry must carry the new DriverDSN.
TEST_F(DataSourceSetup, AddingANameOfTheOtherScopeMovesIt) {
  sandbox.addUserDataSource("moving", {{"DriverDSN", "old"}});
  Outcome added = call("user", 4, {"DSN=moving", "DriverDSN=new"});
  ASSERT_EQ(added.rc, 1) << added.raw;
  EXPECT_FALSE(hasSection(userIni(), "moving"));
  EXPECT_EQ(key(section(systemIni(), "moving"), "DriverDSN"), "new");
}

// Request 5 through the installer configures in system scope; the second DSN names the new
// spelling.
TEST_F(DataSourceSetup, RenameChangingOnlyTheCaseKeepsTheEntry) {
  sandbox.addDataSource("Sales", {{"DriverDSN", "db2"}, {"InitSql", "x"}});
  Outcome renamed = call("user", 5, {"DSN=Sales", "DSN=SALES"});
  ASSERT_EQ(renamed.rc, 1) << renamed.raw;
  const IniSection keys = section(systemIni(), "SALES");
  EXPECT_EQ(key(keys, "DriverDSN"), "db2");
  EXPECT_EQ(key(keys, "InitSql"), "x");
}

// Every refusal: nothing written, FALSE, the installer error code; and through a direct call the
// installer's configuration mode is what it was. One road per case of ctest: each call is a process
// of its own, and the four roads of the whole table take minutes in a sanitized build.
class DataSourceRefusals : public DataSourceSetup, public ::testing::WithParamInterface<Road> {};

TEST_P(DataSourceRefusals, WriteNothing) {
  const Road road = GetParam();
  sandbox.addDataSource("existing", {{"Type", "PostgreSQL"}, {"Server", "h"}});
  sandbox.addDataSource("foreign", {{"Driver", "PostgreSQL Unicode"}, {"Servername", "h"}});
  sandbox.addUserDataSource("mine", {{"DriverDSN", "x"}});
  // 999 - 8 + 1 = 992 characters, so "InitSql=" plus the value is 1000 bytes, one over the limit.
  const std::string longValue(999 - std::string("InitSql=").size() + 1, 'x');
  struct Case {
    std::string what;
    std::string scope;
    // code is the expected code of the first error. installerRefusesFirst skips that check on
    // installer roads, and roads lists where the case runs.
    int request;  // as called directly; through the installer the system's requests are 4 to 6
    std::vector<std::string> attributes;
    int code;
    std::string driver = kDriver;
    bool installerRefusesFirst = false;  // unixODBC answers before loading the driver
    std::vector<Road> roads = {Road::Installer, Road::InstallerWide, Road::Direct, Road::DirectWide};
  };
  // The shared table's values go through the installer, narrow and wide, as programs send them.
  const std::vector<Road> installerRoads = {Road::Installer, Road::InstallerWide};
  // Entries that leave out driver, installerRefusesFirst or roads take the defaults in Case:
  // kDriver, false, and all four roads.
  std::vector<Case> cases = {
      {"empty driver name", "user", 1, {"DSN=a"}, 7, "", true},
      {"remove default data source", "user", 7, {"DSN=a"}, 5},
      {"unknown request", "user", 9, {"DSN=a"}, 5, kDriver, true},
      {"line feed planting a Driver line", "user", 1, {"DSN=a", "Server=h\nDriver=/tmp/evil.so"}, 8},
      {"carriage return", "user", 1, {"DSN=a", "Description=x\ry"}, 8},
      {"line longer than 999 bytes", "user", 1, {"DSN=a", "InitSql=" + longValue}, 8},
      {"password", "user", 1, {"DSN=a", "PWD=secret"}, 8},
      {"password spelled out", "system", 2, {"DSN=existing", "Password=secret"}, 8},
      {"another driver's library", "user", 1, {"DSN=a", "Driver=/usr/lib/x86_64-linux-gnu/odbc/psqlodbcw.so"}, 8},
      {"add without a name", "user", 1, {"Server=h"}, 8},
      {"name of 33 bytes", "user", 1, {"DSN=" + std::string(33, 'n')}, 9},
      // unixODBC's wide installer turns "é" into one byte before the driver sees the name.
      {"name cut inside a character",
       "user",
       1,
       {"DSN=" + std::string(31, 'n') + "\xC3\xA9"},
       9,
       kDriver,
       false,
       {Road::Installer, Road::Direct, Road::DirectWide}},
      {"name with a tab", "user", 1, {"DSN=a\tb"}, 9},
      {"name with a bracket", "user", 1, {"DSN=a]b"}, 9},
      {"name with a semicolon", "user", 1, {"DSN=a;b"}, 9},
      {"port 70000", "user", 1, {"DSN=a", "Type=PostgreSQL", "Port=70000"}, 8},
      {"port -1", "user", 1, {"DSN=a", "Type=PostgreSQL", "Port=-1"}, 8},
      {"query log in a missing folder",
       "user",
       1,
       {"DSN=a", "QueryLog_On=Yes", "QueryLogFile=/nonexistent-folder/q.log"},
       8},
      {"configure without a name", "system", 2, {"Server=h"}, 8},
      {"configure with an empty name", "system", 2, {"DSN="}, 8},
      {"configure a missing name", "system", 2, {"DSN=missing", "Server=h"}, 9},
      {"configure a user entry in system scope", "system", 2, {"DSN=mine", "Server=h"}, 9},
      {"configure another driver's entry", "system", 2, {"DSN=foreign", "Server=h"}, 9},
      {"configure a port out of range", "system", 2, {"DSN=existing", "Port=65536"}, 8},
      {"rename to an invalid name", "system", 2, {"DSN=existing", "DSN=new?"}, 9},
      {"remove without a name", "system", 3, {}, 8},
      {"remove a missing name", "system", 3, {"DSN=missing"}, 9},
      {"remove another driver's entry", "system", 3, {"DSN=foreign"}, 9},
      {"add without a server or an adapted data source", "user", 1, {"DSN=a", "Server=h"}, 8},
      {"add with an empty adapted data source", "user", 1, {"DSN=a", "DriverDSN="}, 8},
  };
  // Each refused setting yields an add case and a configure case, run through the installer roads
  // only.
  for (const tarnwell::test::RefusedSetting& refused : tarnwell::test::refusedSettings()) {
    const std::string item = refused.key + "=" + refused.value;
    cases.push_back(
        {"add with " + item, "user", 1, {"DSN=a", "Type=PostgreSQL", item}, 8, kDriver, false, installerRoads});
    cases.push_back({"configure with " + item, "system", 2, {"DSN=existing", item}, 8, kDriver, false, installerRoads});
  }
  // Each refused name is tried both as a new name and as a rename target.
  for (const std::string& name : tarnwell::test::kRefusedNames) {
    cases.push_back(
        {"add named [" + name + "]", "user", 1, {"DSN=" + name, "DriverDSN=x"}, 9, kDriver, false, installerRoads});
    cases.push_back(
        {"rename to [" + name + "]", "system", 2, {"DSN=existing", "DSN=" + name}, 9, kDriver, false, installerRoads});
  }
  // Written once before any case, so the two snapshots below are the baseline every case is
  // compared with.
  sandbox.write();
  written_ = true;
  const std::string user = userIni(), system = systemIni();
  for (const Case& c : cases) {
    // Cases whose roads exclude this instantiation's road are skipped.
    if (std::find(c.roads.begin(), c.roads.end(), road) == c.roads.end()) continue;
    const bool installer = road == Road::Installer || road == Road::InstallerWide;
    const bool wide = road == Road::InstallerWide || road == Road::DirectWide;
    SCOPED_TRACE(c.what + (installer ? " (installer" : " (direct") + (wide ? ", wide)" : ")"));
    // The installer picks the system scope by request number, so system requests 1 to 3 become 4
    // to 6. For example, "configure a missing name" is sent as 5 through the installer and as 2
    // directly with mode "system".
    const bool systemRequest = installer && c.scope == "system" && c.request >= 1 && c.request <= 3;
    const Outcome out = call(c.scope, systemRequest ? c.request + 3 : c.request, c.attributes, road, c.driver);
    EXPECT_EQ(out.rc, 0) << out.raw;
    ASSERT_FALSE(out.errors.empty()) << out.raw;
    // When the installer refuses before loading the driver, only the failure and the presence of
    // an error are checked.
    if (!installer || !c.installerRefusesFirst) {
      EXPECT_EQ(out.errors.front().first, c.code) << out.raw;
      EXPECT_FALSE(out.errors.front().second.empty()) << out.raw;
    }
    // The installer puts its own mode back afterwards; called directly, the driver does.
    if (!installer) {
      EXPECT_EQ(out.modeAfter, out.modeBefore) << out.raw;
    }
    // The files must match the baseline after every case. A case that wrote anything fails here
    // and also fails every case after it.
    EXPECT_EQ(userIni(), user);
    EXPECT_EQ(systemIni(), system);
  }
}

INSTANTIATE_TEST_SUITE_P(Roads, DataSourceRefusals,
                         ::testing::Values(Road::Installer, Road::InstallerWide, Road::Direct, Road::DirectWide),
                         [](const auto& info) {
                           // The names become part of gtest test names. DirectWide falls through
                           // to the return after the switch, so every path returns a value.
                           switch (info.param) {
                             case Road::Installer: return std::string("Installer");
                             case Road::InstallerWide: return std::string("InstallerWide");
                             case Road::Direct: return std::string("Direct");
                             case Road::DirectWide: break;
                           }
                           return std::string("DirectWide");
                         });

TEST_F(DataSourceSetup, ConfigModeIsRestoredAfterSuccessInEveryMode) {
  int n = 0;
  // Each mode gets its own name, m0 to m2. Both roads add and then remove it, so the second road
  // starts from the same state.
  for (const std::string mode : {"user", "system", "both"}) {
    SCOPED_TRACE(mode);
    const std::string name = "m" + std::to_string(n++);
    for (Road road : {Road::Direct, Road::DirectWide}) {
      Outcome added = call(mode, 1, {"DSN=" + name, "DriverDSN=x"}, road);
      EXPECT_EQ(added.rc, 1) << added.raw;
      EXPECT_EQ(added.modeAfter, added.modeBefore);
      Outcome removed = call(mode, 3, {"DSN=" + name}, road);
      EXPECT_EQ(removed.rc, 1) << removed.raw;
      EXPECT_EQ(removed.modeAfter, removed.modeBefore);
    }
  }
  // Both scopes means the system's.
  EXPECT_EQ(call("both", 1, {"DSN=bothmode", "DriverDSN=x"}, Road::Direct).rc, 1);
  EXPECT_TRUE(hasSection(systemIni(), "bothmode"));
}

TEST_F(DataSourceSetup, AnUnwritableFileIsReportedNotHidden) {
  // The files are written first so that odbc.ini exists to be replaced.
  sandbox.write();
  written_ = true;
  // unixODBC answers TRUE for a write into a file it cannot write; the entry is read back.
  std::filesystem::remove(sandbox.dir() / "odbc.ini");
  // A directory where the system odbc.ini should be makes the write fail.
  std::filesystem::create_directory(sandbox.dir() / "odbc.ini");
  const Outcome out = call("system", 1, {"DSN=nowhere", "DriverDSN=x"}, Road::Direct);
  // A failed write must come back as FALSE with installer error 18, and the mode must be put back.
  EXPECT_EQ(out.rc, 0);
  ASSERT_FALSE(out.errors.empty()) << out.raw;
  EXPECT_EQ(out.errors.front().first, 18);
  EXPECT_EQ(out.modeAfter, out.modeBefore);
}

TEST_F(DataSourceSetup, MessagesFollowTheLocale) {
  sandbox.write();
  written_ = true;
  // The tool is run by hand rather than through call(), so the environment can take a German
  // locale. Request 3 removes a name that does not exist, giving error 9.
  auto env = environment();
  env["LANG"] = "de_DE.UTF-8";
  const ChildResult child = tarnwell::test::runChild(
      {std::string(TARNWELL_TOOLS_DIR) + "/installer_client", "user", "3", kDriver, "DSN=missing"}, env);
  EXPECT_NE(child.out.find("error 9 Die Datenquelle missing existiert nicht."), std::string::npos) << child.out;
}

// A data source made through the installer serves a client through the Driver Manager.
TEST_F(DataSourceSetup, AddedDataSourceConnects) {
  PostgresServer& server = PostgresServer::shared();
  // Request 1 in user mode through the installer writes the entry into user-odbc.ini, pointing it
  // at the shared server.
  Outcome added = call("user", 1,
                       {"DSN=made", "Type=PostgreSQL", "Server=" + server.host(),
                        "Port=" + std::to_string(server.port()), "Database=" + server.database(), "SSLMODE=require"});
  ASSERT_EQ(added.rc, 1) << added.raw;
  // Not sandbox.client(): it would write the sandbox's own ini files over the installer's work.
  const ChildResult client =
      tarnwell::test::runChild({std::string(TARNWELL_TOOLS_DIR) + "/odbc_client", "env", "dbc",
                                "connect made " + server.user() + " " + server.password(), "exec SELECT 40 + 2"},
                               environment());
  // odbc_client connects by the new name in the same environment and runs SELECT 40 + 2, so "42"
  // in its output shows a query ran.
  EXPECT_NE(client.out.find("connect rc=0"), std::string::npos) << client.out << client.err;
  EXPECT_NE(client.out.find("42"), std::string::npos) << client.out;
}

}  // namespace
