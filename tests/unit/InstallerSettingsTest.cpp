// Driver preferences and data-source keys read and written through unixODBC's installer
// functions against a throwaway configuration. unixODBC keeps the ini file locations and the
// values it read for the life of a process, so each case runs in a child process of this same
// binary that sees only its own sandbox: the parent test starts it with a filter that names the
// case, and the cases exist only in such a child.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "framework/text/ConnectionString.h"
#include "framework/settings/DriverPreferences.h"
#include "framework/settings/IniLine.h"
#include "framework/settings/InstallerConfig.h"
#include "framework/Odbc.h"
#include "framework/settings/SystemDriverPreferences.h"
#include "harness/ChildCases.h"
#include "harness/OdbcSandbox.h"

using namespace tarnwell;
using tarnwell::test::ChildCase;
using tarnwell::test::childCaseName;
using tarnwell::test::OdbcSandbox;
using tarnwell::test::registerChildCases;
using tarnwell::test::runChildCase;

namespace {

constexpr const char* kChildSwitch = "TARNWELL_INSTALLER_CHILD";

void configure(OdbcSandbox& sandbox) {
  sandbox.addDriverSection("Prefs Read", {{"TraceFile", "/tmp/My Trace.LOG"}, {"Unicode", "caf\xC3\xA9"}});
  sandbox.addDriverSection("Prefs Write", {{"Driver", "/x.so"}, {"Keep", "1"}});
  sandbox.addDriverSection("Prefs Remove", {{"TraceLevel", "NETWORK"}, {"Keep", "1"}});
  sandbox.addDataSource("SysOnly", {{"Server", "sys-host"}, {"Label", "\xC3\xA9t\xC3\xA9"}});
  sandbox.addDataSource("BothScopes", {{"Server", "sys-host"}, {"SysKey", "s"}});
  sandbox.addUserDataSource("BothScopes", {{"Server", "user-host"}});
  sandbox.addUserDataSource("UserOnly", {{"Server", "user-only-host"}});
  sandbox.addDataSource("SysDriverOnly", {{"Server", "sys-driver-host"}});
}

void addStrayUserSection(const OdbcSandbox& sandbox) {
  // A user section without a Driver key does not define the data source.
  std::ofstream(sandbox.dir() / "user-odbc.ini", std::ios::app) << "[SysDriverOnly]\nServer = stray\n\n";
}

// The keys of one odbcinst.ini section as the file holds them, in file order.
std::vector<std::pair<std::string, std::string>> fileSection(const std::string& section) {
  std::ifstream in(std::string(std::getenv("ODBCSYSINI")) + "/odbcinst.ini");
  std::vector<std::pair<std::string, std::string>> keys;
  std::string line;
  bool inside = false;
  auto trim = [](std::string s) {
    s.erase(0, s.find_first_not_of(" \t"));
    s.erase(s.find_last_not_of(" \t\r") + 1);
    return s;
  };
  while (std::getline(in, line)) {
    if (!line.empty() && line[0] == '[') {
      inside = line == "[" + section + "]";
      continue;
    }
    const auto eq = line.find('=');
    if (inside && eq != std::string::npos) keys.emplace_back(trim(line.substr(0, eq)), trim(line.substr(eq + 1)));
  }
  return keys;
}

// ---- The cases, run inside the child -----------------------------------------------------------

void preferencesReadValuesAsStored() {
  SQLSetConfigMode(ODBC_USER_DSN);
  SystemDriverPreferences prefs("com.brimel.tarnwell", "Prefs Read", "", "");
  EXPECT_EQ(prefs.getTraceFile(), "/tmp/My Trace.LOG");
  EXPECT_EQ(prefs.getPreference("Unicode"), "caf\xC3\xA9");
  EXPECT_EQ(prefs.getPreference("TraceLevel"), "");
  EXPECT_EQ(prefs.getPreference(""), "");
  DriverPreferences missing("id", "No Such Section", "");
  EXPECT_EQ(missing.getTraceFile(), "");
  UWORD mode = 0;
  ASSERT_TRUE(SQLGetConfigMode(&mode));
  EXPECT_EQ(mode, ODBC_USER_DSN);  // the mode in force before the read
}

void preferencesSaveWritesPendingValuesInKeyOrder() {
  SQLSetConfigMode(ODBC_USER_DSN);
  DriverPreferences prefs("id", "Prefs Write", "");
  prefs.setTraceFile("/first");
  prefs.setTraceFile("/second");
  prefs.setPreference("tracelevel", "low");
  prefs.setPreference("TraceLevel", "NETWORK");
  ASSERT_EQ(prefs.pending().size(), 3u);
  EXPECT_EQ(prefs.pending().begin()->first, "TraceFile");  // upper case sorts first
  EXPECT_TRUE(prefs.save());

  std::map<std::string, std::string> keys;
  for (const auto& [k, v] : fileSection("Prefs Write")) keys[k] = v;
  EXPECT_EQ(keys["TraceFile"], "/second");
  EXPECT_EQ(keys["Keep"], "1");
  // unixODBC matches keys without case: the later write in key order wins.
  EXPECT_TRUE(keys["TraceLevel"] == "low" || keys["tracelevel"] == "low");
  EXPECT_TRUE(prefs.save());  // the pending map is kept and written again
  DriverPreferences empty("id", "Prefs Write", "");
  EXPECT_TRUE(empty.save());
  UWORD mode = 0;
  ASSERT_TRUE(SQLGetConfigMode(&mode));
  EXPECT_EQ(mode, ODBC_USER_DSN);
}

void emptyValueRemovesKey() {
  DriverPreferences prefs("id", "Prefs Remove", "");
  prefs.setPreference("TraceLevel", "");
  EXPECT_TRUE(prefs.save());
  const auto keys = fileSection("Prefs Remove");
  for (const auto& [k, v] : keys) EXPECT_NE(k, "TraceLevel");
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_EQ(keys[0].first, "Keep");
}

void dataSourceValueComesFromTheScopeThatDefinesIt() {
  SQLSetConfigMode(ODBC_SYSTEM_DSN);
  const struct {
    const char* dsn;
    const char* key;
    const char* expected;
  } cases[] = {
      {"SysOnly", "Server", "sys-host"},
      {"SysOnly", "Label", "\xC3\xA9t\xC3\xA9"},
      {"BothScopes", "Server", "user-host"},  // the user's definition wins, as in the Driver Manager
      {"BothScopes", "SysKey", ""},           // and only it is read
      {"UserOnly", "Server", "user-only-host"},
      {"SysDriverOnly", "Server", "sys-driver-host"},
      {"Nowhere", "Server", ""},
      {"", "Server", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(getDsnValue(c.dsn, std::string_view(c.key)), c.expected) << c.dsn << "/" << c.key;
  EXPECT_EQ(getDsnValue("SysOnly", u"Server"), "sys-host");
  UWORD mode = 0;
  ASSERT_TRUE(SQLGetConfigMode(&mode));
  EXPECT_EQ(mode, ODBC_SYSTEM_DSN);
}

// A write that would put lines of its own into the file (a planted UpdateHost under a trace file's
// name), or one unixODBC would read back cut, never reaches the file, whoever asks for it.
void writesRefuseWhatCannotStandAsOneLine() {
  const auto before = fileSection("Prefs Write");
  DriverPreferences prefs("id", "Prefs Write", "");
  prefs.setTraceFile("/tmp/x\nUpdateHost=evil.example\nUpdatePort=8443");
  EXPECT_FALSE(prefs.save());
  const struct {
    std::string section, key, value;
    bool written;
  } cases[] = {
      {"Prefs Write", "TraceFile", "/tmp/t\x1B]0;x\x07.log", false},
      {"Prefs Write", "TraceFile", "/tmp/t\r.log", false},
      {"Prefs Write", "TraceFile", "/" + std::string(989, 't'), false},
      {"Prefs Write", "Trace\nFile", "/t", false},
      {"Prefs Write", "#TraceFile", "/t", false},
      {"Prefs Write]\n[Other", "TraceFile", "/t", false},
      {"Prefs Write", "TraceFile", "/tmp/a\tb.log", false},  // a TAB, trimmed at either end by unixODBC
      {"Prefs Write", "TraceFile", "/" + std::string(988, 't'), true},
      {"Prefs Write", "TraceFile", "/tmp/a b \xC3\xA9.log", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(writeProfileString(c.section, c.key, c.value.c_str(), kOdbcInstIniFile), c.written) << c.key << c.value;
    if (!c.written) {
      EXPECT_EQ(fileSection("Prefs Write"), before) << c.key << c.value;
    }
  }
  for (const auto& [k, v] : fileSection("Prefs Write")) EXPECT_NE(k, "UpdateHost");
}

constexpr ChildCase kChildCases[] = {
    {"WritesRefuseWhatCannotStandAsOneLine", writesRefuseWhatCannotStandAsOneLine},
    {"PreferencesReadValuesAsStored", preferencesReadValuesAsStored},
    {"PreferencesSaveWritesPendingValuesInKeyOrder", preferencesSaveWritesPendingValuesInKeyOrder},
    {"EmptyValueRemovesKey", emptyValueRemovesKey},
    {"DataSourceValueComesFromTheScopeThatDefinesIt", dataSourceValueComesFromTheScopeThatDefinesIt},
};

// In the child only: the cases become tests of the suite InstallerChild.
[[maybe_unused]] const bool kChildCasesRegistered =
    registerChildCases(kChildSwitch, "InstallerChild", kChildCases, __FILE__, __LINE__);

// ---- The parent side ---------------------------------------------------------------------------

TEST(IniLine, WhatOneLineOfAnIniFileCanHold) {
  const struct {
    std::string key, value;
    IniLineFault fault;
  } cases[] = {
      {"Server", "db.example", IniLineFault::None},
      {"InitSql", "select 1 from t -- caf\xC3\xA9 \xC2\xA0", IniLineFault::None},  // UTF-8, no-break space
      // unixODBC trims a TAB at either end, and a terminal shows it as blanks.
      {"InitSql", "select 1\tfrom t", IniLineFault::ControlCharacter},
      {"Server", "", IniLineFault::None},
      {"Server", "a\nDriver=/tmp/x.so", IniLineFault::LineBreak},
      {"Server", "a\r", IniLineFault::LineBreak},
      {"Server", std::string("a\0b", 3), IniLineFault::LineBreak},
      {"Description", "\x1B[2J", IniLineFault::ControlCharacter},
      {"Description", "a\x7F", IniLineFault::ControlCharacter},
      {"Description",
       "\xC2\x9B"
       "31m",
       IniLineFault::ControlCharacter},  // CSI as one C1 character
      {"Description", "\x1B\n", IniLineFault::LineBreak},
      // A byte of 0x80 to 0x9F outside UTF-8 (what a wide text cut to bytes leaves of U+009B), inside it fine.
      {"Description",
       "a\x9B"
       "31m",
       IniLineFault::ControlCharacter},
      {"Description", "\xE2\x82\xAC \xC3\xA9 caf\xE9", IniLineFault::None},
      {"", "x", IniLineFault::KeyInvalid},
      {"#Server", "x", IniLineFault::KeyInvalid},
      {";Server", "x", IniLineFault::KeyInvalid},
      {"[Server]", "x", IniLineFault::KeyInvalid},
      {"a=b", "x", IniLineFault::KeyInvalid},
      {"Ser\tver", "x", IniLineFault::KeyInvalid},
      {"Server", std::string(992, 'x'), IniLineFault::None},  // 6 + 1 + 992 = 999 bytes
      {"Server", std::string(993, 'x'), IniLineFault::TooLong},
  };
  for (const auto& c : cases)
    EXPECT_EQ(iniLineFault(c.key, c.value), c.fault) << "[" << c.key << "] [" << c.value << "]";
  for (const char* name : {"sales", "Brimel Tarnwell", "caf\xC3\xA9"}) EXPECT_TRUE(isIniSectionName(name)) << name;
  for (const char* name : {"", " sales", "sales ", "a]b", "[a", "#a", ";a", "a\nb", "a\x1B"})
    EXPECT_FALSE(isIniSectionName(name)) << name;
}

class InstallerSettings : public ::testing::TestWithParam<ChildCase> {};

TEST_P(InstallerSettings, RunsInOwnProcess) {
  OdbcSandbox sandbox;
  configure(sandbox);
  auto env = sandbox.env();  // writes the files
  addStrayUserSection(sandbox);
  const auto result = runChildCase(kChildSwitch, "InstallerChild", GetParam().name, env);
  EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
  EXPECT_NE(result.out.find("[  PASSED  ] 1 test"), std::string::npos) << result.out;
}

INSTANTIATE_TEST_SUITE_P(Child, InstallerSettings, ::testing::ValuesIn(kChildCases), childCaseName);

}  // namespace
