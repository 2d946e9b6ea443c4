// The setup wizard driven as a user drives it: each case is a script of actions (type, click,
// choose, Escape) and what it must lead to: the page, the warnings, which controls are enabled,
// and the attribute list Done hands back.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "harness/OdbcSandbox.h"
#include "harness/ScriptedDialogHost.h"
#include "harness/SetupRefusals.h"
#include "platform/FileDialogModel.h"
#include "setup/AdvancedLanguageSheet.h"
#include "setup/AdvancedOptionsSheet.h"
#include "setup/SetupDialog.h"

using namespace tarnwell;
using namespace tarnwell::wizard;
using tarnwell::test::click;
using tarnwell::test::escape;
using tarnwell::test::ScriptedDialogHost;
using tarnwell::test::select;
using tarnwell::test::Step;
using tarnwell::test::type;

namespace {

// Holds every database listing request the wizard makes, so a test can check how many were made
// and with which user and TLS settings.
struct Listing {
  std::vector<DatabaseListRequest> requests;
};

// listDatabases captures the listing by reference, so the Listing must outlive the wizard that
// uses these services. A password of "wrong" yields SQL_ERROR with native code 1 and a server
// message. Any other password yields three database names, of which index 1 is "sales". The driver
// version appears in the summary heading.
SetupServices testServices(Listing& listing) {
  SetupServices services;
  services.dataSourceNames = [] { return std::vector<std::string>{"Alpha", "beta", "DB2 Prod"}; };
  services.listDatabases = [&listing](const DatabaseListRequest& request, std::vector<std::string>& names,
                                      SQLSMALLINT& native, std::string& message) -> SQLRETURN {
    listing.requests.push_back(request);
    if (request.password == "wrong") {
      native = 1;
      message = "[Brimel][Brimel Tarnwell] password authentication failed";
      return SQL_ERROR;
    }
    names = {"postgres", "sales", "archive"};
    return SQL_SUCCESS;
  };
  services.driverVersion = "1.2.3.4";
  return services;
}

// page is checked only when list is empty. The enabled map is checked after the script ends,
// whether or not the wizard finished.
struct WizardCase {
  const char* what;
  AttributeList loaded;  // the settings the wizard starts from
  std::vector<Step> steps;
  int page;  // the page reached
  std::vector<std::string> warnings;
  std::map<int, bool> enabled;        // control id -> enabled when the script ends
  std::optional<AttributeList> list;  // what Done hands back; nothing when the wizard was not finished
};

const std::string kInvalidName = "The DSN name you have entered is invalid.";
const std::string kPortMessage = "The port must be a number from 1 to 65535.";

// What Done hands back for a PostgreSQL data source with every other setting at its default.
AttributeList postgresList(const std::string& name, const std::string& database) {
  AttributeList list{{"DSN", name},  {"Description", ""}, {"Type", "PostgreSQL"}, {"Server", "localhost"},
                     {"Port", ""},   {"Redshift", ""},    {"SSLOPTIONS", ""},     {"SSLMODE", ""},
                     {"SSLKEY", ""}, {"SSLCERT", ""},     {"SSLCA", ""}};
  if (!database.empty()) list.add("Database", database);
  for (const char* key :
       {"AutoDetectEncoding", "MultiByteEncoding", "ReadOnly", "QueryLog_On", "QueryLogTime", "QueryLogFile"})
    list.add(key, "");
  return list;
}

class SetupWizard : public ::testing::Test {
 protected:
  // XDG_STATE_HOME points into the test's temp folder, so the default query log file is created
  // there and not under the user's home.
  void SetUp() override {
    dir_ = tarnwell::test::makeTempDir("tarnwell-wizard-");
    setenv("XDG_STATE_HOME", (dir_ / "state").c_str(), 1);
  }
  void TearDown() override {
    unsetenv("XDG_STATE_HOME");
    // The error_code overload keeps a failed removal from throwing out of TearDown.
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  std::filesystem::path dir_;
};

// An adapted source, the kind chosen when PostgreSQL is not clicked, goes from page 1 straight to
// page 3 with Next and back to page 1 with Back. Finish on pages 1 to 3 jumps to the summary, page
// 4, where Next is Done. A failed listing shows the server's message, a blank line and the general
// connect text. The loaded port 70000 is never seen on page 2 in its case, so the refusal comes on
// Done and the wizard stays on page 4.
TEST_F(SetupWizard, CommandSequences) {
  const std::vector<WizardCase> cases = {
      {"an invalid name keeps page 1",
       {},
       {click(kNext), type(kName, "sales?2024"), click(kNext)},
       1,
       {kInvalidName},
       {{kNext, true}, {kFinish, true}, {kBack, true}},
       std::nullopt},
      {"Back and Finish check the name too",
       {},
       {click(kNext), type(kName, "a,b"), click(kBack), click(kFinish), type(kName, "a\\b"), click(kFinish)},
       1,
       {kInvalidName, kInvalidName, kInvalidName},
       {},
       std::nullopt},
      {"an empty name offers neither Next nor Finish",
       {},
       {click(kNext), type(kName, "x"), type(kName, "")},
       1,
       {},
       {{kNext, false}, {kFinish, false}, {kAdaptedDsn, true}},
       std::nullopt},
      {"PostgreSQL leads to the server page",
       {},
       {click(kNext), type(kName, "pg"), click(kKindPostgresRadio), click(kNext)},
       2,
       {},
       {{kServer, true}, {kUser, false}, {kPassword, false}, {kAdaptedDsn, false}},
       std::nullopt},
      {"the PostgreSQL choice disables the adapted list at once",
       {},
       {click(kNext), type(kName, "pg"), click(kKindPostgresRadio)},
       1,
       {},
       {{kAdaptedDsn, false}},
       std::nullopt},
      {"an adapted data source skips the server page both ways",
       {},
       {click(kNext), type(kName, "db2"), click(kNext), click(kBack)},
       1,
       {},
       {},
       std::nullopt},
      {"listing databases enables the login fields",
       {{"Type", "PostgreSQL"}},
       {click(kNext), type(kName, "pg"), click(kNext), click(kListDatabases)},
       2,
       {},
       {{kUser, true}, {kPassword, true}},
       std::nullopt},
      {"an empty server offers no Next",
       {{"Type", "PostgreSQL"}},
       {click(kNext), type(kName, "pg"), click(kNext), type(kServer, "")},
       2,
       {},
       {{kNext, false}, {kFinish, false}},
       std::nullopt},
      {"a port out of range keeps page 2",
       {{"Type", "PostgreSQL"}},
       {click(kNext), type(kName, "pg"), click(kNext), type(kPort, "70000"), click(kNext), type(kPort, "0"),
        click(kFinish), type(kPort, "abc"), click(kNext)},
       2,
       {kPortMessage, kPortMessage, kPortMessage},
       {},
       std::nullopt},
      {"a failed database listing shows the server's message and keeps page 2",
       {{"Type", "PostgreSQL"}},
       {click(kNext), type(kName, "pg"), click(kNext), click(kListDatabases), type(kUser, "ann"),
        type(kPassword, "wrong"), click(kNext)},
       2,
       {"[Brimel][Brimel Tarnwell] password authentication failed\n\n"
        "There was a problem connecting to the database."},
       {},
       std::nullopt},
      {"the listed databases are offered on page 3",
       {{"Type", "PostgreSQL"}},
       {click(kNext), type(kName, "pg"), click(kNext), click(kListDatabases), type(kUser, "ann"), type(kPassword, "pw"),
        click(kNext), select(kDatabase, 1), click(kFinish), click(kNext)},
       -1,
       {},
       {},
       postgresList("pg", "sales")},
      {"ticking the log box fills the default file and enables its fields",
       {},
       {click(kNext), type(kName, "db2"), click(kNext), click(kQueryLogOn)},
       3,
       {},
       {{kQueryLogFile, true}, {kQueryLogTime, true}, {kBrowseLogFile, true}, {kNext, true}},
       std::nullopt},
      {"an emptied log file offers no Next",
       {},
       {click(kNext), type(kName, "db2"), click(kNext), click(kQueryLogOn), type(kQueryLogFile, "")},
       3,
       {},
       {{kNext, false}, {kFinish, false}},
       std::nullopt},
      {"a log file that cannot be created keeps page 3",
       {},
       {click(kNext), type(kName, "db2"), click(kNext), click(kQueryLogOn),
        type(kQueryLogFile, "/nonexistent-folder/q.log"), click(kNext)},
       3,
       {"There was a problem creating the log file."},
       {},
       std::nullopt},
      {"Finish on page 1 goes to the summary, Done hands back the list",
       {},
       {click(kNext), type(kName, "db2"), type(kDescription, "Production"), select(kAdaptedDsn, 2), click(kFinish),
        click(kNext)},
       -1,
       {},
       {},
       AttributeList{{"DSN", "db2"},
                     {"Description", "Production"},
                     {"DriverDSN", "DB2 Prod"},
                     {"Type", ""},
                     {"AutoDetectEncoding", ""},
                     {"MultiByteEncoding", ""},
                     {"ReadOnly", ""},
                     {"QueryLog_On", ""},
                     {"QueryLogTime", ""},
                     {"QueryLogFile", ""}}},
      {"Cancel hands back nothing",
       {},
       {click(kNext), type(kName, "db2"), click(kFinish), click(kCancel)},
       4,
       {},
       {},
       std::nullopt},
      {"the summary page offers Done, and Test only with a test",
       {},
       {click(kNext), type(kName, "db2"), click(kFinish)},
       4,
       {},
       {{kNext, true}, {kFinish, false}, {kBack, true}},
       std::nullopt},
      {"the first page offers no Back and no Finish", {}, {}, 0, {}, {{kBack, false}, {kNext, true}}, std::nullopt},
      {"a loaded port out of range is refused on Done",
       {{"Type", "PostgreSQL"}, {"Port", "70000"}},
       {click(kNext), type(kName, "pg"), click(kFinish), click(kNext)},
       4,
       {kPortMessage},
       {},
       std::nullopt},
  };
  // Each case gets fresh settings, host and wizard. An empty refused list shows that no scripted
  // step hit a hidden or disabled control.
  for (const WizardCase& c : cases) {
    SCOPED_TRACE(c.what);
    Listing listing;
    DataSourceSettings settings;
    settings.load(c.loaded);
    ScriptedDialogHost host(c.steps);
    SetupDialog wizard(settings, SetupMode::Add, testServices(listing), Language::English);
    host.runModal(wizard);
    EXPECT_TRUE(host.finished());
    EXPECT_EQ(host.refused, std::vector<std::string>{});
    EXPECT_EQ(host.warnings, c.warnings);
    // ok() must be true exactly when a list is expected. Otherwise the page the script stopped on
    // is checked.
    EXPECT_EQ(wizard.ok(), c.list.has_value());
    if (c.list) {
      EXPECT_EQ(wizard.buildAttributeList(true, true, true), *c.list);
    } else {
      EXPECT_EQ(wizard.currentPage(), c.page);
    }
    for (const auto& [id, enabled] : c.enabled) EXPECT_EQ(wizard.control(id)->enabled, enabled) << "control " << id;
  }
}

// What the setup program and ConfigDSN refuse, the wizard refuses on the page where it is typed:
// Next and Finish keep the page and warn.
TEST_F(SetupWizard, RefusesWhatEveryRoadRefuses) {
  // Cases are built from the shared refusal tables. Each reaches the page where the value is
  // typed, then presses Next or Finish, and must see exactly one warning while the page is kept.
  // Only the SSLOPTIONS entries among the refused settings are used, since they are typed into the
  // Advanced Options sheet on page 2.
  struct Case {
    std::string what;
    std::vector<Step> steps;
    int page;
    std::string warning;
    bool noDataSources = false;  // nothing to adapt on this machine
  };
  const std::vector<Step> toServer{click(kNext), type(kName, "pg"), click(kKindPostgresRadio), click(kNext)};
  // steps is taken by value, so each case extends its own copy of toServer.
  auto then = [](std::vector<Step> steps, std::initializer_list<Step> more) {
    steps.insert(steps.end(), more);
    return steps;
  };
  std::vector<Case> cases;
  for (const std::string& port : test::kRefusedPorts) {
    cases.push_back(
        {"port " + port + ", Next", then(toServer, {type(kPort, port), click(kNext)}), 2, test::kPortRefused});
    cases.push_back(
        {"port " + port + ", Finish", then(toServer, {type(kPort, port), click(kFinish)}), 2, test::kPortRefused});
  }
  for (const test::RefusedSetting& refused : test::refusedSettings()) {
    if (refused.key != "SSLOPTIONS") continue;
    cases.push_back({"TLS options " + refused.value,
                     then(toServer, {click(kAdvancedOptions), type(AdvancedOptionsSheet::kOptions, refused.value),
                                     click(kIdOk), click(kNext)}),
                     2, refused.message});
  }
  for (const std::string& name : test::kRefusedNames)
    cases.push_back({"name [" + name + "]", {click(kNext), type(kName, name), click(kNext)}, 1, test::kNameRefused});
  // With noDataSources the adapted list is empty, so leaving page 1 with the default adapted kind
  // is refused for both Next and Finish.
  for (const test::Step& leave : {click(kNext), click(kFinish)})
    cases.push_back({"an adapted data source without one to adapt",
                     {click(kNext), type(kName, "db2"), leave},
                     1,
                     test::kNoAdaptedDataSource,
                     true});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Listing listing;
    SetupServices services = testServices(listing);
    if (c.noDataSources) services.dataSourceNames = [] { return std::vector<std::string>{}; };
    ScriptedDialogHost host(c.steps);
    SetupDialog wizard(DataSourceSettings{}, SetupMode::Add, services, Language::English);
    host.runModal(wizard);
    EXPECT_TRUE(host.finished());
    EXPECT_EQ(host.refused, std::vector<std::string>{});
    EXPECT_EQ(host.warnings, std::vector<std::string>{c.warning});
    EXPECT_EQ(wizard.currentPage(), c.page);
    EXPECT_FALSE(wizard.ok());
  }
}

// " 6544 " is typed with blanks and saved as "6544", trimmed as the driver reads it. Finish on
// page 2 goes to the summary, and the last Next is Done.
TEST_F(SetupWizard, PortReadAsTheDriverReadsIt) {
  Listing listing;
  ScriptedDialogHost host({click(kNext), type(kName, "pg"), click(kKindPostgresRadio), click(kNext),
                           type(kPort, " 6544 "), click(kFinish), click(kNext)});
  SetupDialog wizard(DataSourceSettings{}, SetupMode::Add, testServices(listing), Language::English);
  host.runModal(wizard);
  ASSERT_TRUE(wizard.ok()) << testing::PrintToString(host.warnings);
  EXPECT_EQ(wizard.buildAttributeList(true, true, true).value("Port"), "6544");
}

// A port written by hand that the driver refuses stands as written, in the port field and in the
// summary (not as 0), and ending the wizard refuses it until a port is typed over it.
TEST_F(SetupWizard, AHandWrittenPortTheDriverRefusesStandsAsWritten) {
  // Each run builds a new host and wizard from the same loaded settings, so runs share no dialog
  // state. Configure mode is used because the name is already set.
  for (const std::string written : {"65536", "12ab"}) {
    SCOPED_TRACE(written);
    DataSourceSettings settings;
    settings.load({{"Type", "PostgreSQL"}, {"Port", written}});
    settings.name = "pg";
    Listing listing;
    auto run = [&](std::vector<Step> steps, auto check) {
      ScriptedDialogHost host(std::move(steps));
      SetupDialog wizard(settings, SetupMode::Configure, testServices(listing), Language::English);
      host.runModal(wizard);
      check(wizard, host);
    };
    run({click(kNext), click(kNext)}, [&](SetupDialog& wizard, ScriptedDialogHost&) {
      ASSERT_EQ(wizard.currentPage(), 2);
      EXPECT_EQ(wizard.control(kPort)->text, written);
    });
    run({click(kNext), click(kFinish)}, [&](SetupDialog& wizard, ScriptedDialogHost&) {
      EXPECT_NE(wizard.control(kSummary)->text.find("\nPort: " + written + "\n"), std::string::npos)
          << wizard.control(kSummary)->text;
    });
    // Trace: Next goes from page 0 to 1, Next from 1 to 2, and the third Next is refused with one
    // port warning, keeping page 2. Typing "6000" then lets Finish reach the summary, and Done
    // succeeds.
    run({click(kNext), click(kNext), click(kNext), type(kPort, "6000"), click(kFinish), click(kNext)},
        [&](SetupDialog& wizard, ScriptedDialogHost& host) {
          EXPECT_EQ(host.warnings, std::vector<std::string>{kPortMessage});
          ASSERT_TRUE(wizard.ok());
          EXPECT_EQ(wizard.buildAttributeList(true, true, true).value("Port"), "6000");
        });
  }
}

// Of the seven steps only the first Next and the two typings on page 1 pass. The four refusals
// come in script order, and the last refused Next leaves the wizard on page 1.
TEST_F(SetupWizard, DisabledControlsTakeNoInput) {
  Listing listing;
  ScriptedDialogHost host(
      {click(kFinish), click(kBack), type(kName, "x"), click(kNext), type(kName, "x"), type(kName, ""), click(kNext)});
  SetupDialog wizard(DataSourceSettings{}, SetupMode::Add, testServices(listing), Language::English);
  host.runModal(wizard);
  // Finish is hidden and Back disabled on page 0, the name field not shown there, Next disabled
  // for an empty name.
  EXPECT_EQ(host.refused, (std::vector<std::string>{"102:582", "102:572", "102:512", "102:571"}));
  EXPECT_EQ(wizard.currentPage(), 1);
}

// After one Next the wizard is on page 1. The labels come from the English table, including the
// "&" mnemonics.
TEST_F(SetupWizard, PageTextsAreTheTablesTexts) {
  Listing listing;
  ScriptedDialogHost host({click(kNext)});
  SetupDialog wizard(DataSourceSettings{}, SetupMode::Add, testServices(listing), Language::English);
  host.runModal(wizard);
  EXPECT_EQ(wizard.title(), "Brimel Tarnwell DSN Configuration");
  EXPECT_EQ(wizard.control(kDsnQuestion)->text, "What name do you want to use to refer to the data source?");
  EXPECT_EQ(wizard.control(kKindPostgresRadio)->text, "Postgres / Redshift");
  EXPECT_EQ(wizard.control(kBack)->text, "< &Back");
  EXPECT_EQ(wizard.control(kNext)->text, "&Next >");
  EXPECT_EQ(wizard.control(kServerHint)->text,
            "The server is typically referred to by its IP address.  If the database is on this computer, enter "
            "localhost");
  // Page 1 shows its controls only; page 0's are put away.
  EXPECT_TRUE(wizard.control(kName)->visible);
  EXPECT_FALSE(wizard.control(kIntroHeading)->visible);
  EXPECT_FALSE(wizard.control(kServer)->visible);
  // The adapted-DSN list, sorted by the service, nothing chosen yet: the first entry.
  EXPECT_EQ(wizard.control(kAdaptedDsn)->items, (std::vector<std::string>{"Alpha", "beta", "DB2 Prod"}));
  EXPECT_EQ(wizard.control(kAdaptedDsn)->text, "Alpha");
}

// Index 1 picks "beta". Next skips the server page for an adapted source, and Back restores both
// the text and the selected index on page 1.
TEST_F(SetupWizard, BackToPageOneReselectsTheAdaptedDataSource) {
  Listing listing;
  ScriptedDialogHost host({click(kNext), type(kName, "x"), select(kAdaptedDsn, 1), click(kNext), click(kBack)});
  SetupDialog wizard(DataSourceSettings{}, SetupMode::Add, testServices(listing), Language::English);
  host.runModal(wizard);
  ASSERT_EQ(wizard.currentPage(), 1);
  EXPECT_EQ(wizard.control(kAdaptedDsn)->text, "beta");
  EXPECT_EQ(wizard.control(kAdaptedDsn)->selected, 1);
}

// Next and Finish jump from page 0 to the summary with the loaded settings. Defaults still print
// as "No". The empty SSLKEY gives no key line, while the CA prints as "Authority". Every line, the
// last included, ends in "\n".
TEST_F(SetupWizard, SummaryLines) {
  DataSourceSettings settings;
  settings.load({{"Description", "Orders"},
                 {"Type", "PostgreSQL"},
                 {"Server", "db.example"},
                 {"Port", "6432"},
                 {"Database", "orders"},
                 {"SSLMODE", "require"},
                 {"SSLCA", "/etc/ca.pem"},
                 {"SSLKEY", ""},
                 {"AutoDetectEncoding", "No"},
                 {"MultiByteEncoding", "UTF-8"},
                 {"QueryLog_On", "Yes"},
                 {"QueryLogFile", "/var/log/q.log"},
                 {"QueryLogTime", "250"}});
  settings.name = "orders";
  Listing listing;
  ScriptedDialogHost host({click(kNext), click(kFinish)});
  SetupDialog wizard(settings, SetupMode::Configure, testServices(listing), Language::English);
  host.runModal(wizard);
  EXPECT_EQ(wizard.control(kSummary)->text,
            "Brimel Tarnwell (64-bit) 1.2.3.4\n"
            "\n"
            "Data Source Name: orders\n"
            "Description: Orders\n"
            "Server: db.example\n"
            "Port: 6432\n"
            "Redshift: No\n"
            "Database: orders\n"
            "Connect using SSL encryption: Yes (sslmode=require)\n"
            "Authority: /etc/ca.pem\n"
            "Auto-detect Language Settings: No\n"
            "Multi-byte text encoding: UTF-8\n"
            "Enable Read-only Access: No\n"
            "Log Long Running Queries: Yes\n"
            "Query Log File: /var/log/q.log\n"
            "Query Log Time (ms): 250\n");
  EXPECT_EQ(wizard.control(kSummaryHeading)->text, "The ODBC data source has the following configuration:");
}

TEST_F(SetupWizard, SslChoiceReachesListAndDatabaseListing) {
  // A loaded "prefer" stays while the box is untouched; a box ticked by the user asks for TLS for
  // real, and the listing uses the page's choice with the data source's own verification.
  struct Case {
    const char* what;
    AttributeList loaded;
    std::vector<Step> sheet;  // steps inside the Advanced Options dialog
    std::string mode;
    std::string verify;
  };
  const std::vector<Case> cases = {
      {"untouched prefer", {{"Type", "PostgreSQL"}, {"SSLMODE", "prefer"}}, {click(kIdOk)}, "prefer", ""},
      {"ticked box",
       {{"Type", "PostgreSQL"}, {"SSLVERIFY", "Yes"}},
       {click(AdvancedOptionsSheet::kSslOn), click(kIdOk)},
       "require",
       "Yes"},
      {"box cleared",
       {{"Type", "PostgreSQL"}, {"SSLMODE", "require"}},
       {click(AdvancedOptionsSheet::kSslOn), click(kIdOk)},
       "",
       ""},
      {"cancelled sheet", {{"Type", "PostgreSQL"}}, {click(AdvancedOptionsSheet::kSslOn), click(kIdCancel)}, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<Step> steps{click(kNext), type(kName, "pg"), click(kNext), click(kAdvancedOptions)};
    steps.insert(steps.end(), c.sheet.begin(), c.sheet.end());
    for (const Step& s :
         {click(kListDatabases), type(kUser, "ann"), type(kPassword, "pw"), click(kNext), click(kFinish), click(kNext)})
      steps.push_back(s);
    Listing listing;
    DataSourceSettings settings;
    settings.load(c.loaded);
    ScriptedDialogHost host(steps);
    // The wizard lives only inside the lambda, and its list is taken only if the wizard ended with
    // ok().
    const auto list = [&] {
      SetupDialog wizard(settings, SetupMode::Add, testServices(listing), Language::English);
      host.runModal(wizard);
      return wizard.ok() ? std::optional(wizard.buildAttributeList(true, true, true)) : std::nullopt;
    }();
    ASSERT_TRUE(list.has_value());
    // Exactly two dialogs were presented, so no second sheet or prompt opened.
    EXPECT_EQ(host.shown, (std::vector<int>{102, 187}));
    EXPECT_EQ(list->value("SSLMODE"), c.mode);
    // kListDatabases was clicked once, so exactly one request must have been made, carrying the
    // page's mode and the source's own SSLVERIFY.
    ASSERT_EQ(listing.requests.size(), 1u);
    EXPECT_EQ(listing.requests[0].sslMode, c.mode);
    EXPECT_EQ(listing.requests[0].sslVerify, c.verify);
    EXPECT_EQ(listing.requests[0].user, "ann");
  }
}

TEST_F(SetupWizard, AdvancedOptionsEnableTheFilesWithTheBox) {
  // With the box off, the file fields and their browse buttons are disabled while the options
  // field stays enabled. Clicking the box enables the files and keeps every other value as loaded.
  AdvancedOptionsSheet sheet(Language::English, SslSettings{"sslcompression=0", false, "/k", "", ""});
  ScriptedDialogHost host({click(AdvancedOptionsSheet::kSslOn)});
  sheet.initialize();
  EXPECT_FALSE(sheet.control(AdvancedOptionsSheet::kKey)->enabled);
  EXPECT_FALSE(sheet.control(AdvancedOptionsSheet::kBrowseAuthority)->enabled);
  EXPECT_TRUE(sheet.control(AdvancedOptionsSheet::kOptions)->enabled);
  sheet.click(AdvancedOptionsSheet::kSslOn);
  EXPECT_TRUE(sheet.control(AdvancedOptionsSheet::kKey)->enabled);
  EXPECT_EQ(sheet.values(), (SslSettings{"sslcompression=0", true, "/k", "", ""}));
  EXPECT_EQ(sheet.title(), "Advanced Options");
}

// Clicking auto-detect clears its default tick, and index 1 of the encoding list is UTF-8. Next
// goes from page 1 to 3, then to the summary, then Done.
TEST_F(SetupWizard, AdvancedLanguageChoosesTheEncoding) {
  Listing listing;
  ScriptedDialogHost host({click(kNext), type(kName, "db2"), click(kNext), click(kAdvancedLanguage),
                           click(AdvancedLanguageSheet::kAutoDetect), select(AdvancedLanguageSheet::kEncoding, 1),
                           click(kIdOk), click(kNext), click(kNext)});
  SetupDialog wizard(DataSourceSettings{}, SetupMode::Add, testServices(listing), Language::English);
  host.runModal(wizard);
  ASSERT_TRUE(wizard.ok());
  const AttributeList list = wizard.buildAttributeList(true, true, true);
  EXPECT_EQ(list.value("AutoDetectEncoding"), "No");
  EXPECT_EQ(list.value("MultiByteEncoding"), "UTF-8");
  EXPECT_EQ(host.shown, (std::vector<int>{102, 186}));
}

// The path typed in the file dialog is kept, and the file is created with mode 0600 when leaving
// page 3.
TEST_F(SetupWizard, LogFileChosenAndCreatedPrivate) {
  Listing listing;
  const std::string chosen = (dir_ / "chosen.log").string();
  ScriptedDialogHost host({click(kNext), type(kName, "db2"), click(kNext), click(kQueryLogOn), click(kBrowseLogFile),
                           type(kFilePathId, chosen), click(kIdOk), click(kNext), click(kNext)});
  SetupDialog wizard(DataSourceSettings{}, SetupMode::Add, testServices(listing), Language::English);
  host.runModal(wizard);
  ASSERT_TRUE(wizard.ok());
  EXPECT_EQ(wizard.buildAttributeList(true, true, true).value("QueryLogFile"), chosen);
  struct stat info {};
  ASSERT_EQ(::stat(chosen.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

// Ticking the log box alone fills a file under the XDG state folder and a time of 5000 ms. The
// file is created 0600 inside a folder created 0700.
TEST_F(SetupWizard, DefaultLogFileLivesInThePrivateStateFolder) {
  Listing listing;
  ScriptedDialogHost host(
      {click(kNext), type(kName, "db2"), click(kNext), click(kQueryLogOn), click(kNext), click(kNext)});
  SetupDialog wizard(DataSourceSettings{}, SetupMode::Add, testServices(listing), Language::English);
  host.runModal(wizard);
  ASSERT_TRUE(wizard.ok());
  const std::filesystem::path expected = dir_ / "state" / "vantrelo" / "Query.log";
  const AttributeList list = wizard.buildAttributeList(true, true, true);
  EXPECT_EQ(list.value("QueryLogFile"), expected.string());
  EXPECT_EQ(list.value("QueryLogTime"), "5000");
  struct stat info {};
  ASSERT_EQ(::stat(expected.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat(expected.parent_path().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
}

// A symbolic link is refused as a log file, and its target is not created.
TEST_F(SetupWizard, LogFileThatIsALinkIsRefused) {
  const std::filesystem::path link = dir_ / "link.log";
  std::filesystem::create_symlink(dir_ / "elsewhere.log", link);
  EXPECT_FALSE(prepareQueryLogFile(link.string()));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "elsewhere.log"));
}

}  // namespace

namespace {

// The field keeps the first 32 of 33 typed characters. Thirty-two "é" are 64 bytes: the field
// keeps all of them, but Next is refused with the invalid-name warning and page 1 is kept.
TEST_F(SetupWizard, NamesAreLimitedNotCut) {
  Listing listing;
  std::string accented;
  for (int i = 0; i < 32; ++i) accented += "\xC3\xA9";
  ScriptedDialogHost host({click(kNext), type(kName, std::string(33, 'n'))});
  SetupDialog wizard(DataSourceSettings{}, SetupMode::Add, testServices(listing), Language::English);
  host.runModal(wizard);
  // The field takes 32 characters.
  EXPECT_EQ(wizard.control(kName)->text, std::string(32, 'n'));

  // 32 characters of two bytes each would not fit the installer's 32 bytes: refused, not cut.
  ScriptedDialogHost again({click(kNext), type(kName, accented), click(kNext)});
  SetupDialog second(DataSourceSettings{}, SetupMode::Add, testServices(listing), Language::English);
  again.runModal(second);
  EXPECT_EQ(second.control(kName)->text, accented);
  EXPECT_EQ(again.warnings, std::vector<std::string>{kInvalidName});
  EXPECT_EQ(second.currentPage(), 1);
}

}  // namespace

namespace {

// The setup program brings About, the update check and the connection test: each button shows on its
// own page only, and each reaches what the program gave.
TEST_F(SetupWizard, ProgramServicesShowTheirButtonsOnTheirPagesOnly) {
  Listing listing;
  SetupServices services = testServices(listing);
  int abouts = 0, checks = 0;
  std::vector<std::pair<int, AttributeList>> tests;
  services.showAbout = [&](DialogHost&) { ++abouts; };
  services.checkForUpdates = [&](DialogHost&) { ++checks; };
  services.testConnection = [&](DialogHost&, int kind, const AttributeList& list) { tests.emplace_back(kind, list); };

  struct Seen {
    bool about, updates, test;
  };
  std::vector<Seen> seen;
  class Recorder final : public DialogHost {
   public:
    explicit Recorder(std::vector<Step> steps, std::vector<Seen>& seen) : steps_(std::move(steps)), seen_(seen) {}

   protected:
    // present runs the whole script at once, clicking or typing straight on the model, with no
    // check of its own for hidden or disabled controls.
    void present(DialogModel& dialog) override {
      auto usable = [&](int id) {
        const Control* c = dialog.control(id);
        return c != nullptr && c->visible && c->enabled;
      };
      for (const Step& step : steps_) {
        seen_.push_back(
            {usable(kAbout), usable(kCheckUpdates), usable(kFinish) && dialog.control(kFinish)->text == "&Test"});
        if (step.kind == Step::Click)
          dialog.click(step.id);
        else if (step.kind == Step::Type)
          dialog.typeText(step.id, step.text);
      }
    }

   private:
    std::vector<Step> steps_;
    std::vector<Seen>& seen_;
  };
  Recorder host({click(kAbout), click(kCheckUpdates), click(kNext), type(kName, "shown"), click(kKindPostgresRadio),
                 click(kFinish), click(kFinish), click(kNext)},
                seen);
  SetupDialog wizard(DataSourceSettings{}, SetupMode::Add, services, Language::English);
  host.runModal(wizard);
  // Eight steps give eight snapshots. The final Next is Done, which is why ok() holds at the end.
  ASSERT_EQ(seen.size(), 8u);
  EXPECT_TRUE(seen[0].about && seen[0].updates && !seen[0].test);
  EXPECT_TRUE(!seen[3].about && !seen[3].updates && !seen[3].test);  // page 1
  EXPECT_TRUE(!seen[6].about && !seen[6].updates && seen[6].test);   // the summary
  EXPECT_EQ(abouts, 1);
  EXPECT_EQ(checks, 1);
  ASSERT_EQ(tests.size(), 1u);
  // The kind passed to the test is the PostgreSQL kind chosen with the radio button.
  EXPECT_EQ(tests[0].first, kKindPostgres);
  // The test connects with the list of the Test button: the name, no empty switched-off settings.
  EXPECT_EQ(tests[0].second.value("DSN"), "shown");
  EXPECT_EQ(tests[0].second.find("ReadOnly"), nullptr);
  EXPECT_TRUE(wizard.ok());
}

}  // namespace
