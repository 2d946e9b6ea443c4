// ConfigDSN with a front end: the wizard runs, existing names are asked about, and a cancelled
// wizard or question writes nothing. unixODBC keeps the ini file locations for the life of a
// process, so each case runs in a child process of this binary that sees only its own sandbox.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "framework/Odbc.h"
#include "harness/ChildCases.h"
#include "harness/OdbcSandbox.h"
#include "harness/ScriptedDialogHost.h"
#include "setup/ConfigDsn.h"
#include "setup/DataSourceIni.h"
#include "setup/SetupDialog.h"

using namespace tarnwell;
using namespace tarnwell::wizard;
using tarnwell::test::ChildCase;
using tarnwell::test::childCaseName;
using tarnwell::test::click;
using tarnwell::test::OdbcSandbox;
using tarnwell::test::registerChildCases;
using tarnwell::test::runChildCase;
using tarnwell::test::ScriptedDialogHost;
using tarnwell::test::select;
using tarnwell::test::type;

namespace {

// The switch name that registerChildCases and runChildCase share to select which child case the
// re-run binary executes.
constexpr const char* kChildSwitch = "TARNWELL_CONFIGDSN_CHILD";
// Driver value passed to configDsn. Entries whose Driver differs from it are the ones listed as
// adaptable.
constexpr const char* kDriver = "Brimel Tarnwell";

// "both" exists in both scopes with different DriverDSN values, so a test can tell which entry
// survived. "pg" carries keys outside the wizard's pages (SSLVERIFY, InitSql) so a test can check
// they are kept. The other-driver entries feed the adapted list; "by path", which names its driver
// by a file path, is absent from the lists expected below.
void configure(OdbcSandbox& sandbox) {
  sandbox.addDataSource("both", {{"DriverDSN", "system-one"}});
  sandbox.addUserDataSource("both", {{"DriverDSN", "user-one"}});
  sandbox.addDataSource("pg", {{"Type", "PostgreSQL"}, {"Server", "h"}, {"SSLVERIFY", "Yes"}, {"InitSql", "SET a=1"}});
  sandbox.addDataSource("Other Zeta", {{"Driver", "PostgreSQL Unicode"}});
  sandbox.addDataSource("other alpha", {{"Driver", "SQLite3"}});
  sandbox.addDataSource("by path", {{"Driver", "/opt/x/vantrelo.so"}});
  sandbox.addUserDataSource("user other", {{"Driver", "SQLite3"}});
}

// Default services for the scope, with driverVersion pinned to a fixed value.
SetupServices services(UWORD scope) {
  SetupServices s = defaultSetupServices(scope, kDriver);
  s.driverVersion = "1.0.0.1";
  return s;
}

// Reads the DriverDSN key of the named entry in one scope; the two "both" entries differ only
// there.
std::string driverDsn(const std::string& name, UWORD scope) { return readDataSource(name, scope).value("DriverDSN"); }

// ---- The cases, run inside the child -----------------------------------------------------------

void addOverANameInBothScopesAsksTwice() {
  {
    // Cancel at the second question: nothing written, nothing removed.
    SQLSetConfigMode(ODBC_USER_DSN);
    // The script types the existing name "both" on page 1 and finishes. The overwrite questions
    // are answered by the wrapper below, not by this script.
    ScriptedDialogHost host({click(kNext), type(kName, "both"), click(kFinish), click(kNext)});
    const SetupServices s = services(ODBC_USER_DSN);
    // The host answers OK to the first question only.
    struct Host : DialogHost {
      ScriptedDialogHost& inner;
      int questions = 0;
      explicit Host(ScriptedDialogHost& h) : inner(h) {}
      void present(DialogModel& d) override {
        if (dynamic_cast<MessageBoxModel*>(&d) != nullptr) {
          d.click(++questions == 1 ? kIdOk : kIdCancel);
          return;
        }
        inner.runModal(d);
      }
    } asking(host);
    const ConfigDsnResult result = configDsn(&asking, ODBC_ADD_DSN, kDriver, {}, Language::English, &s);
    // Cancelling at the second question fails with ODBC_ERROR_USER_CANCELED, after exactly two
    // questions, and both entries keep their old DriverDSN.
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.errorCode, static_cast<unsigned long>(ODBC_ERROR_USER_CANCELED));
    EXPECT_EQ(asking.questions, 2);
    EXPECT_EQ(driverDsn("both", ODBC_USER_DSN), "user-one");
    EXPECT_EQ(driverDsn("both", ODBC_SYSTEM_DSN), "system-one");
  }
  {
    // OK twice, target user: the user entry is written over, the system one removed.
    ScriptedDialogHost host({click(kNext), type(kName, "both"), select(kAdaptedDsn, 0), click(kFinish), click(kNext)});
    // This time every question gets OK and item 0 of the adapted list ("other alpha" in user
    // scope) is chosen, so the user entry takes that DriverDSN. One identical question is asked
    // per scope, and the system entry is removed.
    const SetupServices s = services(ODBC_USER_DSN);
    const ConfigDsnResult result = configDsn(&host, ODBC_ADD_DSN, kDriver, {}, Language::English, &s);
    EXPECT_TRUE(result.ok) << result.message;
    EXPECT_EQ(host.questions, (std::vector<std::string>{"both is already a data source name. Overwrite?",
                                                        "both is already a data source name. Overwrite?"}));
    EXPECT_EQ(driverDsn("both", ODBC_USER_DSN), "other alpha");
    EXPECT_FALSE(dataSourceDriver("both", ODBC_SYSTEM_DSN).has_value());
  }
  UWORD mode = 0;
  // configDsn must leave the config mode as the caller set it, user scope here.
  SQLGetConfigMode(&mode);
  EXPECT_EQ(mode, ODBC_USER_DSN);
}

void configureThroughTheWizardKeepsOtherKeys() {
  SQLSetConfigMode(ODBC_SYSTEM_DSN);
  // Rename on page 1, change the port on page 2, Done.
  ScriptedDialogHost host(
      {click(kNext), type(kName, "pg2"), click(kNext), type(kPort, "6000"), click(kFinish), click(kNext)});
  const SetupServices s = services(ODBC_SYSTEM_DSN);
  // Configuring "pg" and renaming it on page 1 removes the old name. pg2 receives the new port and
  // Driver, and still carries Server, SSLVERIFY and InitSql, which the wizard never showed.
  const ConfigDsnResult result = configDsn(&host, ODBC_CONFIG_DSN, kDriver, {{"DSN", "pg"}}, Language::English, &s);
  ASSERT_TRUE(result.ok) << result.message;
  EXPECT_FALSE(dataSourceDriver("pg", ODBC_SYSTEM_DSN).has_value());
  const AttributeList keys = readDataSource("pg2", ODBC_SYSTEM_DSN);
  EXPECT_EQ(keys.value("Driver"), kDriver);
  EXPECT_EQ(keys.value("Port"), "6000");
  EXPECT_EQ(keys.value("Server"), "h");
  EXPECT_EQ(keys.value("SSLVERIFY"), "Yes");
  EXPECT_EQ(keys.value("InitSql"), "SET a=1");
}

void cancelledWizardWritesNothing() {
  SQLSetConfigMode(ODBC_SYSTEM_DSN);
  ScriptedDialogHost host({click(kNext), type(kName, "pg"), type(kDescription, "changed"), click(kCancel)});
  const SetupServices s = services(ODBC_SYSTEM_DSN);
  // Cancelling after editing the description leaves "pg" without a Description key.
  const ConfigDsnResult result = configDsn(&host, ODBC_CONFIG_DSN, kDriver, {{"DSN", "pg"}}, Language::English, &s);
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.errorCode, static_cast<unsigned long>(ODBC_ERROR_USER_CANCELED));
  EXPECT_EQ(readDataSource("pg", ODBC_SYSTEM_DSN).find("Description"), nullptr);
}

void configureWithoutANameWarns() {
  ScriptedDialogHost host;
  const SetupServices s = services(ODBC_SYSTEM_DSN);
  // Attributes without a DSN key cannot name an entry. The call fails with
  // ODBC_ERROR_INVALID_KEYWORD_VALUE after one warning and uses no scripted steps.
  const ConfigDsnResult result = configDsn(&host, ODBC_CONFIG_DSN, kDriver, {{"Server", "x"}}, Language::English, &s);
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.errorCode, static_cast<unsigned long>(ODBC_ERROR_INVALID_KEYWORD_VALUE));
  ASSERT_EQ(host.warnings.size(), 1u);
  EXPECT_EQ(host.warnings[0],
            "Unable to configure DSN\n\nThe administrator application is unable to read the DSN information. See the "
            "driver's documentation for a suitable ODBC administrator, such as vantrelo-setup.");
}

void adaptedListOffersOtherDriversOnly() {
  // Only entries of other drivers are offered, ordered without regard to case ("other alpha"
  // before "Other Zeta"). The user scope list also includes the system entries.
  EXPECT_EQ(adaptableDataSources(ODBC_SYSTEM_DSN, kDriver), (std::vector<std::string>{"other alpha", "Other Zeta"}));
  EXPECT_EQ(adaptableDataSources(ODBC_USER_DSN, kDriver),
            (std::vector<std::string>{"other alpha", "Other Zeta", "user other"}));
  // The wizard's page 1 offers the same list.
  ScriptedDialogHost host({click(kNext)});
  // The wizard is run directly in add mode; clicking Next leaves page 1 with its adapted list
  // filled.
  SetupDialog wizard(DataSourceSettings{}, SetupMode::Add, services(ODBC_SYSTEM_DSN), Language::English);
  host.runModal(wizard);
  EXPECT_EQ(wizard.control(kAdaptedDsn)->items, (std::vector<std::string>{"other alpha", "Other Zeta"}));
}

// Each name is both the child test that runChildCase asks for and, through childCaseName, the
// suffix of the parent's parameterised test.
constexpr ChildCase kChildCases[] = {
    {"AddOverANameInBothScopesAsksTwice", addOverANameInBothScopesAsksTwice},
    {"ConfigureThroughTheWizardKeepsOtherKeys", configureThroughTheWizardKeepsOtherKeys},
    {"CancelledWizardWritesNothing", cancelledWizardWritesNothing},
    {"ConfigureWithoutANameWarns", configureWithoutANameWarns},
    {"AdaptedListOffersOtherDriversOnly", adaptedListOffersOtherDriversOnly},
};

// Runs registerChildCases during static initialisation, before main; the value only exists to
// force the call.
[[maybe_unused]] const bool kChildCasesRegistered =
    registerChildCases(kChildSwitch, "ConfigDsnChild", kChildCases, __FILE__, __LINE__);

class ConfigDsnWizard : public ::testing::TestWithParam<ChildCase> {};

TEST_P(ConfigDsnWizard, RunsInOwnProcess) {
  // Each case gets a fresh sandbox that is seeded in the parent, so no case sees another's writes.
  OdbcSandbox sandbox;
  configure(sandbox);
  auto env = sandbox.env();
  // The child runs under the C locale, with LC_ALL and LC_MESSAGES emptied.
  env["LANG"] = "C";
  env["LC_ALL"] = "";
  env["LC_MESSAGES"] = "";
  const auto result = runChildCase(kChildSwitch, "ConfigDsnChild", GetParam().name, env);
  EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
  // A zero exit code alone is not enough: the child's output must also report exactly one passed
  // test.
  EXPECT_NE(result.out.find("[  PASSED  ] 1 test"), std::string::npos) << result.out;
}

INSTANTIATE_TEST_SUITE_P(Child, ConfigDsnWizard, ::testing::ValuesIn(kChildCases), childCaseName);

}  // namespace
