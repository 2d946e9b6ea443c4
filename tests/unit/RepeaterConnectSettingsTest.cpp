// The repeater's connect settings, encoding choice, prompt rules and the connection string it hands
// to the adapted driver.
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "framework/text/ConnectionString.h"
#include "framework/text/ApplicationEncoding.h"
#include "repeater/RepeaterConnectSettings.h"
#include "repeater/RepeaterDriverConnectDialogs.h"

namespace tarnwell {
namespace {

using Keys = std::map<std::string, std::string>;

KeyReader readerOf(const Keys& keys) {
  return [keys](const char* key) {
    auto it = keys.find(key);
    return it == keys.end() ? std::string() : it->second;
  };
}

const ApplicationEncoding kFileMaker{"fmserver.exe", 0, 1, 1, "", ""};

// A value with ';', a leading or trailing space, or a leading '{' comes back in braces with each
// '}' inside doubled: "a;b}c" becomes "{a;b}}c}" and "{x}" becomes "{{x}}}". Values with only '=',
// quotes or a backslash stay bare.
TEST(RepeaterConnectSettings, AdaptedConnectionStringKeepsEveryValueWhole) {
  struct Case {
    const char* user;
    const char* password;
    const char* expected;
  } cases[] = {
      {"ann", "secret", "DSN=db2;UID=ann;PWD=secret;AllowUnsupportedChar=1;UnicodeSQL=1;"},
      {"", "", "DSN=db2;UID=;PWD=;AllowUnsupportedChar=1;UnicodeSQL=1;"},
      // Unbraced, this user would redirect the connection, password and all, to another server.
      {"x;Servername=evil", "pw", "DSN=db2;UID={x;Servername=evil};PWD=pw;AllowUnsupportedChar=1;UnicodeSQL=1;"},
      {"ann", "a;b}c", "DSN=db2;UID=ann;PWD={a;b}}c};AllowUnsupportedChar=1;UnicodeSQL=1;"},
      {"ann", "{x}", "DSN=db2;UID=ann;PWD={{x}}};AllowUnsupportedChar=1;UnicodeSQL=1;"},
      {"ann", " pw ", "DSN=db2;UID=ann;PWD={ pw };AllowUnsupportedChar=1;UnicodeSQL=1;"},
      {"ann", "p=w'\"\\", "DSN=db2;UID=ann;PWD=p=w'\"\\;AllowUnsupportedChar=1;UnicodeSQL=1;"},
  };
  // Each result is also parsed back, so the quoting must round-trip and not only match a fixed
  // text.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    const std::string text = adaptedConnectionString("db2", c.user, c.password);
    EXPECT_EQ(text, c.expected);
    // What the adapted driver reads back is exactly what was given.
    EXPECT_EQ(getConnectionStringValue(std::string_view(text), "UID"), c.user);
    EXPECT_EQ(getConnectionStringValue(std::string_view(text), "PWD"), c.password);
    // An empty Servername shows the braced user value did not add a key of its own.
    EXPECT_EQ(getConnectionStringValue(std::string_view(text), "Servername"), "");
  }
}

TEST(RepeaterConnectSettings, YesAndNoAreWholeWords) {
  // isYes matches the whole word in any letter case; abbreviations, digits, TRUE and values with a
  // space on either side are rejected.
  for (const char* v : {"YES", "yes", "Yes"}) EXPECT_TRUE(isYes(v)) << v;
  for (const char* v : {"Y", "1", "TRUE", "", "YES ", " YES"}) EXPECT_FALSE(isYes(v)) << v;
  EXPECT_TRUE(isNo("nO"));
  EXPECT_FALSE(isNo("false"));
  struct Encoding {
    const char* value;
    const char* expected;
  } encodings[] = {{"latin1", "Latin-1"}, {"LATIN1", "Latin-1"}, {"Latin-1", "UTF-8"},
                   {"UTF8", "UTF-8"},     {"UTF-8", "UTF-8"},    {"", "UTF-8"}};
  // Only "latin1" in any letter case selects Latin-1; every other value, including "Latin-1" with
  // a hyphen and the empty string, gives UTF-8.
  for (const Encoding& e : encodings) EXPECT_EQ(repeaterDatabaseEncoding(e.value), e.expected) << e.value;
}

TEST(RepeaterConnectSettings, DriverConnectFallsBackToTheDataSource) {
  const Keys dsn{{"DriverDSN", "db2prod"},        {"DATABASE", "SAMPLE"},        {"IncludeViews", "Yes"},
                 {"MultiByteEncoding", "Latin1"}, {"AutoDetectEncoding", "Yes"}, {"ParameterBinding", "No"},
                 {"QueryLog_On", "Yes"},          {"QueryLogFile", "/tmp/q.log"}};
  // The string names DSN=rep, so keys it lacks are taken from the second reader, which stands for
  // that data source; QueryLogTime comes from the string itself.
  const auto s = readRepeaterConnectionStringSettings(
      readerOf({{"DSN", "rep"}, {"SendSystemEncoding", "No"}, {"QueryLogTime", "500"}}), readerOf(dsn));
  EXPECT_EQ(s.driverDsn, "db2prod");
  EXPECT_EQ(s.database, "SAMPLE");
  EXPECT_EQ(s.includeViews, "Yes");
  EXPECT_EQ(s.queryLogOn, "Yes");
  EXPECT_EQ(s.queryLogTime, "500");
  // Neither key falls back: the string decides them alone.
  EXPECT_EQ(s.autoDetectEncoding, "");
  EXPECT_EQ(s.parameterBinding, "");
  // A MultiByteEncoding only the data source gives wins both directions, over SendSystemEncoding=No.
  const auto c = chooseRepeaterEncodings(s, true, false, false, nullptr);
  EXPECT_EQ(c.send, "Latin1");
  EXPECT_EQ(c.receive, "Latin1");

  // Without a DSN nothing is read from any data source.
  const auto bare = readRepeaterConnectionStringSettings(readerOf({{"DriverDSN", "x"}}), readerOf(dsn));
  EXPECT_EQ(bare.database, "");
  EXPECT_EQ(bare.includeViews, "");
}

// Each case runs twice: its keys read as a data source's entries, as SQLConnect does, and as
// connection-string keys with an empty data source, as driver connect does. Both must give the
// same choice.
TEST(RepeaterConnectSettings, EncodingChoiceIsTheSameOnBothRoads) {
  struct Case {
    const char* name;
    Keys keys;
    bool connectionWide, connectionUnicode;
    bool lookupFinds;
    bool wide, unicode;
    const char* send;
  } cases[] = {
      // Nothing set: the host application's row decides.
      {"detect", {}, false, false, true, true, true, ""},
      {"detect finds nothing", {}, false, false, false, false, false, ""},
      {"wide api", {{"WideAPI", "Yes"}}, false, false, true, true, false, ""},
      {"unicode types", {{"UnicodeTextTypes", "YES"}}, false, false, true, false, true, ""},
      {"return unicode stands for unicode types", {{"ReturnUnicode", "yes"}}, false, false, true, false, true, ""},
      {"set app locale stands for wide api", {{"SetAppLocale", "Yes"}}, false, false, true, true, false, ""},
      {"connection already wide", {}, true, false, true, true, false, ""},
      {"encoding named", {{"MultiByteEncoding", "Latin1"}}, false, false, true, false, false, "Latin1"},
      {"detect asked",
       {{"AutoDetectEncoding", "Yes"}, {"MultiByteEncoding", "Latin1"}},
       false,
       false,
       true,
       true,
       true,
       ""},
  };
  for (const Case& c : cases) {
    for (const bool driverConnect : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (driverConnect ? " (driver connect)" : " (connect)"));
      const auto s = driverConnect ? readRepeaterConnectionStringSettings(readerOf(c.keys), readerOf({}))
                                   : readRepeaterDataSourceSettings(readerOf(c.keys));
      const auto choice = chooseRepeaterEncodings(s, driverConnect, c.connectionWide, c.connectionUnicode,
                                                  [&] { return c.lookupFinds ? &kFileMaker : nullptr; });
      EXPECT_EQ(choice.wideApi, c.wide);
      EXPECT_EQ(choice.unicodeTextTypes, c.unicode);
      EXPECT_EQ(choice.send, c.send);
      // Whatever the inputs, the trace must end with the wideAPI line; rfind at position 0 tests
      // only the start.
      ASSERT_FALSE(choice.traceLines.empty());
      EXPECT_EQ(choice.traceLines.back().rfind("// wideAPI: ", 0), 0u);
    }
  }
}

TEST(RepeaterConnectSettings, PromptRules) {
  int someWindow = 0;
  void* window = &someWindow;
  // A pointer with every bit set; the cases expect it handled like a null window, so
  // SQL_DRIVER_PROMPT shows no wizard.
  void* allBits = reinterpret_cast<void*>(~std::uintptr_t{0});
  struct Case {
    SQLUSMALLINT completion;
    void* window;
    bool adaptedDsnEmpty;
    // PROMPT with a usable window wants the wizard even when an adapted DSN is named; COMPLETE
    // wants it only when the adapted DSN is empty; NOPROMPT and an unknown value such as 7 do not.
    bool wizard;
  } cases[] = {
      {SQL_DRIVER_PROMPT, window, false, true},   {SQL_DRIVER_PROMPT, nullptr, true, false},
      {SQL_DRIVER_PROMPT, allBits, true, false},  {SQL_DRIVER_COMPLETE, window, false, false},
      {SQL_DRIVER_COMPLETE, window, true, true},  {SQL_DRIVER_COMPLETE_REQUIRED, window, true, true},
      {SQL_DRIVER_NOPROMPT, window, true, false}, {7, window, true, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(wantsRepeaterSetupWizard(c.completion, c.window, c.adaptedDsnEmpty), c.wizard) << c.completion;
  // The login prompt is wanted for the three prompting completions when the second argument is
  // true; a false second argument or NOPROMPT gives none.
  for (const SQLUSMALLINT completion : {SQL_DRIVER_PROMPT, SQL_DRIVER_COMPLETE, SQL_DRIVER_COMPLETE_REQUIRED})
    EXPECT_TRUE(wantsRepeaterLoginPrompt(completion, true));
  EXPECT_FALSE(wantsRepeaterLoginPrompt(SQL_DRIVER_COMPLETE, false));
  EXPECT_FALSE(wantsRepeaterLoginPrompt(SQL_DRIVER_NOPROMPT, true));
}

}  // namespace
}  // namespace tarnwell
