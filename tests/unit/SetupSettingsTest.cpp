// A data source's settings as the setup reads and writes them: loading from keys, the attribute
// list, the checks every value passes, and the login prompt's limits.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "framework/Odbc.h"
#include "harness/ScriptedDialogHost.h"
#include "setup/AttributeList.h"
#include "setup/DataSourceChecks.h"
#include "setup/DataSourceKeys.h"
#include "setup/DataSourceSettings.h"
#include "setup/LoginDialog.h"
#include "setup/SetupPromptProvider.h"

using namespace tarnwell;
using tarnwell::test::click;
using tarnwell::test::ScriptedDialogHost;
using tarnwell::test::type;

namespace {

// With all three flags true the list is the one written on save. It carries every known key in a
// fixed order. Only DSN, Type and Server hold text: the name set below, "PostgreSQL" from the kind
// constant, and Server's filled default "localhost". Every other key is present with an empty
// value.
TEST(SetupSettings, DefaultPostgresListForSaving) {
  DataSourceSettings s;
  s.name = "pg";
  s.kind = kKindPostgres;
  const AttributeList expected{{"DSN", "pg"},
                               {"Description", ""},
                               {"Type", "PostgreSQL"},
                               {"Server", "localhost"},
                               {"Port", ""},
                               {"Redshift", ""},
                               {"SSLOPTIONS", ""},
                               {"SSLMODE", ""},
                               {"SSLKEY", ""},
                               {"SSLCERT", ""},
                               {"SSLCA", ""},
                               {"AutoDetectEncoding", ""},
                               {"MultiByteEncoding", ""},
                               {"ReadOnly", ""},
                               {"QueryLog_On", ""},
                               {"QueryLogTime", ""},
                               {"QueryLogFile", ""}};
  // The second flag is the only one that differs between the saving list and the test list built
  // below.
  EXPECT_EQ(s.buildAttributeList(true, true, true), expected);
  // The list for a connection test carries no empty switched-off settings.
  const AttributeList test = s.buildAttributeList(true, false, true);
  EXPECT_EQ(test.find("AutoDetectEncoding"), nullptr);
  EXPECT_EQ(test.find("ReadOnly"), nullptr);
  EXPECT_EQ(test.find("QueryLog_On"), nullptr);
  // Description is dropped as well, although it is no switch, so an empty text setting is left out
  // of the test list just like an empty switch.
  EXPECT_EQ(test.find("Description"), nullptr);
}

// Each case loads a few keys into fresh settings and checks only the items it lists in the saving
// list, so keys it does not name go unchecked. Values are normalised the way the driver would read
// them: "Port" " 6432 " loses its blanks, "12ab" is not a whole number and lands on 0, "ReadOnly"
// "1" becomes "Yes", and "Redshift" "Y" stays empty because only a full yes counts.
TEST(SetupSettings, LoadedValuesAsTheBackEndsReadThem) {
  // The what text names the case in SCOPED_TRACE output. Every key in expected must be present in
  // the built list.
  struct Case {
    const char* what;
    AttributeList source;
    std::vector<Attribute> expected;  // items of the list built for saving
  };
  // A Type outside the accepted spellings ("postgres") turns the source into an adapted one:
  // DriverDSN is kept and Type is written empty. A CA file with no mode at all yields "require". A
  // loaded "disable" or "allow" keeps its files without turning TLS on. QueryLog_On "No" clears
  // the time and the file. Unknown keys such as InitSql pass through as given.
  const std::vector<Case> cases = {
      {"Type in any case", {{"Type", "postgresql"}}, {{"Type", "PostgreSQL"}}},
      {"a Type the back ends do not take is an adapted source",
       {{"Type", "postgres"}, {"DriverDSN", "x"}},
       {{"DriverDSN", "x"}, {"Type", ""}}},
      {"no port is the default", {{"Type", "PostgreSQL"}, {"Port", ""}}, {{"Port", ""}}},
      // As the driver reads it: a port it would refuse is 0, which the setup's checks refuse.
      {"port 0 stays refused", {{"Type", "PostgreSQL"}, {"Port", "0"}}, {{"Port", "0"}}},
      {"a port that is no number is refused", {{"Type", "PostgreSQL"}, {"Port", "12ab"}}, {{"Port", "0"}}},
      {"another port", {{"Type", "PostgreSQL"}, {"Port", "6432"}}, {{"Port", "6432"}}},
      {"blanks around a port", {{"Type", "PostgreSQL"}, {"Port", " 6432 "}}, {{"Port", "6432"}}},
      {"Redshift YES only", {{"Type", "PostgreSQL"}, {"Redshift", "Y"}}, {{"Redshift", ""}}},
      {"Redshift yes", {{"Type", "PostgreSQL"}, {"Redshift", "yes"}}, {{"Redshift", "Yes"}}},
      {"ReadOnly as the driver reads it", {{"ReadOnly", "Ye"}}, {{"ReadOnly", ""}}},
      {"auto-detect off", {{"AutoDetectEncoding", "n"}}, {{"AutoDetectEncoding", "No"}, {"MultiByteEncoding", ""}}},
      {"auto-detect on when empty", {{"AutoDetectEncoding", ""}}, {{"AutoDetectEncoding", ""}}},
      {"fixed UTF-8", {{"AutoDetectEncoding", "No"}, {"MultiByteEncoding", "utf-8"}}, {{"MultiByteEncoding", "UTF-8"}}},
      {"a loaded prefer stays", {{"Type", "PostgreSQL"}, {"SSLMODE", "prefer"}}, {{"SSLMODE", "prefer"}}},
      {"a loaded verify-full stays",
       {{"Type", "PostgreSQL"}, {"SSLMODE", "verify-full"}},
       {{"SSLMODE", "verify-full"}}},
      {"files alone turn TLS on for real",
       {{"Type", "PostgreSQL"}, {"SSLCA", "/ca.pem"}},
       {{"SSLMODE", "require"}, {"SSLCA", "/ca.pem"}}},
      {"no TLS, no files written", {{"Type", "PostgreSQL"}, {"SSLMODE", ""}}, {{"SSLMODE", ""}, {"SSLKEY", ""}}},
      // The user's own choice of no TLS, or of TLS only when the server insists, is kept with its files.
      {"a loaded disable stays", {{"Type", "PostgreSQL"}, {"SSLMODE", "disable"}}, {{"SSLMODE", "disable"}}},
      {"a loaded allow stays with its files",
       {{"Type", "PostgreSQL"}, {"SSLMODE", "allow"}, {"SSLCA", "/ca.pem"}},
       {{"SSLMODE", "allow"}, {"SSLCA", "/ca.pem"}}},
      {"files beside disable do not turn TLS on",
       {{"Type", "PostgreSQL"}, {"SSLMODE", "disable"}, {"SSLCERT", "/c.pem"}},
       {{"SSLMODE", "disable"}, {"SSLCERT", "/c.pem"}}},
      {"ReadOnly in every way the driver takes", {{"ReadOnly", "1"}}, {{"ReadOnly", "Yes"}}},
      {"log on",
       {{"QueryLog_On", "YES"}, {"QueryLogTime", "100"}, {"QueryLogFile", "/q.log"}},
       {{"QueryLog_On", "Yes"}, {"QueryLogTime", "100"}, {"QueryLogFile", "/q.log"}}},
      {"log off forgets time and file",
       {{"QueryLog_On", "No"}, {"QueryLogTime", "100"}, {"QueryLogFile", "/q.log"}},
       {{"QueryLogTime", ""}, {"QueryLogFile", ""}}},
      {"description stored", {{"Description", "Sales"}}, {{"Description", "Sales"}}},
      {"other keys kept as given",
       {{"SSLVERIFY", "Yes"}, {"InitSql", "SET a=1"}},
       {{"SSLVERIFY", "Yes"}, {"InitSql", "SET a=1"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DataSourceSettings s;
    s.load(c.source);
    const AttributeList list = s.buildAttributeList(true, true, true);
    for (const Attribute& item : c.expected) {
      // ASSERT_NE returns from the whole test function, not just this case, since got would be
      // dereferenced on the next line; SCOPED_TRACE still names the failing case.
      const Attribute* got = list.find(item.key);
      ASSERT_NE(got, nullptr) << item.key;
      EXPECT_EQ(got->value, item.value) << item.key;
    }
  }
}

// The second field of SslSettings is the box state. Clearing the box and then ticking it again
// drops the "prefer" read from the keys, so the effective mode becomes the box's own "require".
TEST(SetupSettings, SslBoxTouchedForgetsTheLoadedMode) {
  DataSourceSettings s;
  s.load({{"Type", "PostgreSQL"}, {"SSLMODE", "prefer"}});
  s.setSsl(SslSettings{"", false, "", "", ""});
  s.setSsl(SslSettings{"", true, "", "", ""});
  EXPECT_EQ(s.effectiveSslMode(), "require");
}

// What the summary says of TLS is what a connect does: the sslmode the driver's own connection text
// carries, or libpq's default where it carries none.
TEST(SetupSettings, TheSummarySaysWhatTlsAConnectUses) {
  // Each case names a line that must appear somewhere in the summary. "DISABLE" is matched in any
  // case, while the misspelled "disabled" falls back to libpq's default prefer. SSLVERIFY "yes"
  // with no mode gives verify-full. An explicit prefer stays prefer beside SSLVERIFY "Y".
  const struct {
    AttributeList source;
    const char* line;
  } cases[] = {
      {{{"Type", "PostgreSQL"}}, "Connect using SSL encryption: If the server offers it (sslmode=prefer)"},
      {{{"Type", "PostgreSQL"}, {"SSLMODE", "DISABLE"}}, "Connect using SSL encryption: No (sslmode=disable)"},
      {{{"Type", "PostgreSQL"}, {"SSLMODE", "disabled"}},
       "Connect using SSL encryption: If the server offers it (sslmode=prefer)"},
      {{{"Type", "PostgreSQL"}, {"SSLMODE", "allow"}},
       "Connect using SSL encryption: Only if the server insists (sslmode=allow)"},
      {{{"Type", "PostgreSQL"}, {"SSLMODE", "require"}}, "Connect using SSL encryption: Yes (sslmode=require)"},
      {{{"Type", "PostgreSQL"}, {"SSLCA", "/ca.pem"}}, "Connect using SSL encryption: Yes (sslmode=require)"},
      {{{"Type", "PostgreSQL"}, {"SSLVERIFY", "yes"}}, "Connect using SSL encryption: Yes (sslmode=verify-full)"},
      {{{"Type", "PostgreSQL"}, {"SSLMODE", "prefer"}, {"SSLVERIFY", "Y"}},
       "Connect using SSL encryption: If the server offers it (sslmode=prefer)"},
  };
  for (const auto& c : cases) {
    DataSourceSettings s;
    s.load(c.source);
    const std::vector<std::string> summary = s.buildSummary(Language::English, "1");
    // std::find compares each summary line whole against the C string, so a line that only
    // contains the text does not match.
    EXPECT_NE(std::find(summary.begin(), summary.end(), c.line), summary.end()) << c.line;
  }
}

// unclearYesNo answers true when the driver reads a yes/no key's odd value as Yes, false when it
// reads it as No, and nothing otherwise. The same kind of text can go either way by key: "0" reads
// as Yes for ServerPrepare, while "1" reads as No for SSLVERIFY. The lower-case "redshift" with
// "yes" shows that key names are matched without regard to case.
TEST(SetupSettings, YesNoValuesAsTheDriverReadsThem) {
  const struct {
    const char* key;
    const char* value;
    std::optional<bool> readsYes;  // nothing: a plain Yes or No, an empty value, or no yes/no key
  } cases[] = {
      {"Redshift", "Y", false},
      {"redshift", "yes", std::nullopt},
      {"SSLVERIFY", "1", false},
      {"SSLVERIFY", "", std::nullopt},
      {"ServerPrepare", "0", true},
      {"ServerPrepare", "NO", std::nullopt},
      {"ParameterBinding", "off", true},
      {"ReadOnly", "True", true},
      {"ReadOnly", "maybe", false},
      {"AutoDetectEncoding", "n", false},
      {"SendSystemEncoding", "false", true},
      {"Server", "Y", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(unclearYesNo(c.key, c.value), c.readsYes) << c.key << "=" << c.value;
}

// fromNulList reads items up to the empty one that ends the list. An item with no "=" becomes a
// key with an empty value. Only the first "=" splits, so "Key=x=y" keeps "x=y" as its value.
TEST(SetupSettings, AttributeListsReadWhole) {
  // The literal's last written "\0" plus the implicit terminator give the two NULs that end the
  // list.
  const char list[] = "DSN=a\0Server=h\0SSLVERIFY=Yes\0Flag\0Key=x=y\0";
  EXPECT_EQ(AttributeList::fromNulList(list),
            (AttributeList{{"DSN", "a"}, {"Server", "h"}, {"SSLVERIFY", "Yes"}, {"Flag", ""}, {"Key", "x=y"}}));
  // The char16_t overload converts to UTF-8: é, U+00E9, becomes the bytes C3 A9 twice in "été".
  const char16_t wide[] = u"DSN=\u00e9t\u00e9\0Port=1\0";
  EXPECT_EQ(AttributeList::fromNulList(wide), (AttributeList{{"DSN", "\xC3\xA9t\xC3\xA9"}, {"Port", "1"}}));
  EXPECT_TRUE(AttributeList::fromNulList(static_cast<const char*>(nullptr)).empty());
  // A braced value runs to its closing brace, and "}}" inside it stands for one "}", so "{x;}}y}"
  // gives "x;}y". The empty item between ";;" is skipped, and the blanks around " h " are kept.
  EXPECT_EQ(AttributeList::fromConnectionString("DSN=a;PWD={x;}}y};;Flag;Server= h "),
            (AttributeList{{"DSN", "a"}, {"PWD", "x;}y"}, {"Flag", ""}, {"Server", " h "}}));
  const AttributeList round{{"UID", " ann"}, {"PWD", "a;b}"}, {"X", "{y"}, {"Plain", "v"}};
  // The bare value "Plain" needs no braces. " ann" (leading blank), "a;b}" and "{y" are braced,
  // and each "}" inside is doubled. Every item ends with ";", including the last.
  EXPECT_EQ(round.toConnectionString(), "UID={ ann};PWD={a;b}}};X={{y};Plain=v;");
  EXPECT_EQ(AttributeList::fromConnectionString(round.toConnectionString()), round);
  // The NUL list writes values raw, without braces. The explicit length 32 counts 9 + 9 + 5 + 8
  // bytes of NUL-ended items plus the final NUL. It is needed because constructing from the
  // pointer alone would stop at the first NUL.
  EXPECT_EQ(round.toNulList(), std::string("UID= ann\0PWD=a;b}\0X={y\0Plain=v\0\0", 32));
}

// The name limit is 32 bytes: 32 'n' pass and 33 fail. "café" is 5 bytes and passes. Empty names
// and the control bytes 0x01 and 0x7F are refused.
TEST(SetupSettings, Checks) {
  struct Case {
    std::string name;
    bool accepted;
  };
  for (const Case& c :
       {Case{"sales", true}, Case{std::string(32, 'n'), true}, Case{"caf\xC3\xA9", true},
        Case{std::string(33, 'n'), false}, Case{"", false}, Case{"a\x01", false}, Case{"a\x7F", false}}) {
    EXPECT_EQ(!checkDataSourceName(c.name).has_value(), c.accepted) << c.name;
  }
  // Each of the 14 characters in the literal ("\\" is one backslash) is refused, and every refusal
  // carries the installer's invalid-DSN code.
  for (char forbidden : std::string("!;*@()=[]\\{},?")) {
    const auto refusal = checkDataSourceName(std::string("a") + forbidden);
    ASSERT_TRUE(refusal.has_value()) << forbidden;
    EXPECT_EQ(refusal->installerCode, static_cast<unsigned long>(ODBC_ERROR_INVALID_DSN));
  }
  // Ports are accepted from 1 to 65535 inclusive. The values just outside the range, and a
  // negative one, are refused.
  for (long port : {1L, 5432L, 65535L}) EXPECT_FALSE(checkPort(port).has_value()) << port;
  for (long port : {0L, -1L, 65536L, 70000L}) EXPECT_TRUE(checkPort(port).has_value()) << port;
  // The limit falls on key plus "=" plus value: the 7-byte "InitSql", 1 byte for "=" and 991 'x'
  // make 999 bytes and pass, while 992 'x' make 1000 and are refused.
  EXPECT_FALSE(checkAttribute("InitSql", std::string(999 - 8, 'x')).has_value());
  EXPECT_TRUE(checkAttribute("InitSql", std::string(999 - 7, 'x')).has_value());
  // The length-3 constructor keeps the embedded NUL, which a plain C string would end at.
  EXPECT_TRUE(checkAttribute("Server", std::string("a\0b", 3)).has_value());
  // A pwd key is refused whatever its value, and so is an empty key.
  EXPECT_TRUE(checkAttribute("pwd", "x").has_value());
  EXPECT_TRUE(checkAttribute("", "x").has_value());
  // A line break in a value is refused, so a value cannot start a line of its own such as a Driver
  // entry. The message names the key it found.
  EXPECT_EQ(checkAttribute("Server", "h\nDriver=/x.so")->message(Language::English),
            "The value of Server holds a line break or a NUL character.");
}

// Each field may hold 255 bytes. 255 ASCII characters are exactly 255 bytes and pass. 255 copies
// of "é" are 510 bytes: OK warns and keeps the dialog open with the text, then "ann" is typed and
// OK succeeds. Cancel returns false.
TEST(SetupSettings, LoginPromptKeepsItsValuesWithinTheLimit) {
  struct Case {
    const char* what;
    std::vector<tarnwell::test::Step> steps;
    bool ok;
    std::string user;
    std::vector<std::string> warnings;
  };
  const std::string limit(255, 'u');
  const std::vector<Case> cases = {
      {"255 ASCII characters come back whole", {type(LoginDialog::kUser, limit), click(kIdOk)}, true, limit, {}},
      {"Cancel leaves the values", {type(LoginDialog::kUser, "x"), click(kIdCancel)}, false, "before", {}},
      {"255 characters of two bytes are refused, not emptied",
       {type(LoginDialog::kUser,
             [] {
               std::string s;
               for (int i = 0; i < 255; ++i) s += "\xC3\xA9";
               return s;
             }()),
        click(kIdOk), type(LoginDialog::kUser, "ann"), click(kIdOk)},
       true,
       "ann",
       {"The user ID and the password may hold at most 255 bytes each."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptedDialogHost host(c.steps);
    // The user starts as "before" so the Cancel case can show the value left untouched.
    std::string user = "before", password = "secret";
    EXPECT_EQ(showLoginDialog(host, Language::English, "DSN=Sales;UID=x", user, password), c.ok);
    EXPECT_EQ(user, c.user);
    EXPECT_EQ(host.warnings, c.warnings);
  }
  // Built directly rather than through the host: the name field shows the data source name, and
  // the password field is masked.
  LoginDialog dialog(Language::English, "Sales", "", "");
  EXPECT_EQ(dialog.control(LoginDialog::kName)->text, "Sales");
  EXPECT_TRUE(dialog.control(LoginDialog::kPassword)->password);
  EXPECT_EQ(dialog.title(), "Brimel Tarnwell Login");
}

}  // namespace

namespace {

// Two Nexts reach the server page because the working string says Type=PostgreSQL. Finish then
// jumps to the summary, and the last Next is Done. The braced InitSql comes back unwrapped as "SET
// a=1".
TEST(SetupPromptProviderTest, WizardAndLoginThroughTheFrontEnd) {
  using namespace tarnwell::wizard;
  SetupServices services;
  services.driverVersion = "1";
  {
    // The wizard starts from the working string; Done hands back its list without credentials.
    ScriptedDialogHost host({click(kNext), click(kNext), type(kServer, "db2.example"), click(kFinish), click(kNext)});
    SetupPromptProvider provider(host, Language::English, services);
    std::string attributes;
    EXPECT_EQ(provider.showSetupDialog({nullptr, "Brimel Tarnwell", "",
                                        "DSN=sales;Type=PostgreSQL;Server=old;UID=ann;PWD={p;w};InitSql={SET a=1}"},
                                       attributes),
              PromptAnswer::Ok);
    const AttributeList list = AttributeList::fromConnectionString(attributes);
    EXPECT_EQ(list.value("DSN"), "sales");
    EXPECT_EQ(list.value("Server"), "db2.example");
    EXPECT_EQ(list.value("InitSql"), "SET a=1");
    EXPECT_EQ(list.find("PWD"), nullptr);
    EXPECT_EQ(list.find("UID"), nullptr);
    EXPECT_TRUE(provider.hasUserInterface());
  }
  {
    // Cancel on the first page answers Cancelled and leaves the output string untouched.
    ScriptedDialogHost host({click(kCancel)});
    SetupPromptProvider provider(host, Language::English, services);
    std::string attributes = "unchanged";
    EXPECT_EQ(provider.showSetupDialog({nullptr, "Brimel Tarnwell", "sales", "DSN=sales"}, attributes),
              PromptAnswer::Cancelled);
    EXPECT_EQ(attributes, "unchanged");
  }
  {
    // The password comes back as typed, "p;w", without braces. Only the login template is
    // presented.
    ScriptedDialogHost host({type(LoginDialog::kUser, "ann"), type(LoginDialog::kPassword, "p;w"), click(kIdOk)});
    SetupPromptProvider provider(host, Language::English, services);
    std::string user, password;
    EXPECT_EQ(provider.showLoginDialog(nullptr, "DSN=sales", user, password), PromptAnswer::Ok);
    EXPECT_EQ(user, "ann");
    EXPECT_EQ(password, "p;w");
    EXPECT_EQ(host.shown, std::vector<int>{LoginDialog::kTemplate});
  }
}

}  // namespace
