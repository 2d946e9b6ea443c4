/*
 * Tests the PostgreSQL connect-settings layer: yes/no and port parsing, how data-source and
 * connection-string keys are read and merged, how wide-API, Unicode and encoding choices are made
 * for the two connect paths, and when the setup and login dialogs are wanted. Keys come from
 * in-memory maps turned into readers by readerOf. The choosers get a lookup lambda that records
 * whether it ran, so each case checks both the result and whether the application encoding was
 * looked up.
 */
#include <map>
#include <string>

#include <gtest/gtest.h>

#include <optional>

#include "framework/text/ApplicationEncoding.h"
#include "postgres/PostgresConnectSettings.h"
#include "postgres/PostgresDriverConnectDialogs.h"

namespace tarnwell {
namespace {

using Keys = std::map<std::string, std::string>;

// The map is captured by copy, so the reader stays valid even when built from a temporary such as
// readerOf({{"DSN", "x"}}). A missing key reads as an empty string, the same as a key set to "".
KeyReader readerOf(const Keys& keys) {
  return [keys](const char* key) {
    auto it = keys.find(key);
    return it == keys.end() ? std::string() : it->second;
  };
}

// As the cases below show, finding kFileMaker turns on both wideApi and unicodeTextTypes, while
// kLatinApp can supply LATIN1 and WIN1252 as send and receive encodings.
const ApplicationEncoding kFileMaker{"FileMaker Pro.exe", 0, 1, 1, "", ""};
const ApplicationEncoding kLatinApp{"Latin", 0, 0, 0, "LATIN1", "WIN1252"};

TEST(PostgresConnectSettings, YesNoAndPort) {
  // Only the full word "yes" counts, in any letter case; abbreviations, "1", "true", the empty
  // string and trailing blanks all fail.
  for (const char* v : {"YES", "yes", "Yes", "yEs"}) EXPECT_TRUE(isYes(v)) << v;
  for (const char* v : {"Y", "1", "true", "", "YES "}) EXPECT_FALSE(isYes(v)) << v;
  // isNo is just as strict: "N" is not accepted.
  EXPECT_TRUE(isNo("no"));
  EXPECT_FALSE(isNo("N"));
  // A port is a whole number the server can listen on; a text that would wrap or be cut short is
  // no port at all, as it would reach some other server.
  const struct {
    const char* text;
    std::optional<uint16_t> port;
  } ports[] = {
      {"", 5432},
      {"6543", 6543},
      {" 6543 ", 6543},
      {"1", 1},
      {"65535", 65535},
      {"0", std::nullopt},
      {"65536", std::nullopt},
      {"70000", std::nullopt},
      {"101447", std::nullopt},
      {"abc", std::nullopt},
      {" 6543x", std::nullopt},
      {"-5432", std::nullopt},
      {"35911 host=x", std::nullopt},
      {"99999999999999999999", std::nullopt},
  };
  // The second argument is the default returned for empty text. Blanks around the digits are
  // trimmed, but any other extra character rejects the text. Out-of-range values are rejected
  // rather than wrapped: 70000 would wrap to 4464 in 16 bits, and 101447 would wrap to 35911.
  for (const auto& p : ports) EXPECT_EQ(parsePort(p.text, 5432), p.port) << '"' << p.text << '"';
}

// UserID is only read when UseKeychain is yes. When both INITSQL and InitSql are present, the
// value of INITSQL is kept.
TEST(PostgresConnectSettings, DataSourceReadsKeychainUserOnlyWhenAsked) {
  Keys dsn{{"SERVER", "h"}, {"UserID", "stored"}, {"INITSQL", "set x"}, {"InitSql", "other"}};
  auto s = readDataSourceSettings(readerOf(dsn));
  EXPECT_EQ(s.server, "h");
  EXPECT_EQ(s.userId, "");
  EXPECT_EQ(s.initSql, "set x");
  dsn["UseKeychain"] = "yes";
  EXPECT_EQ(readDataSourceSettings(readerOf(dsn)).userId, "stored");
}

TEST(PostgresConnectSettings, ConnectionStringFallsBackOnlyWithDsn) {
  Keys dsn{{"SERVER", "dsnhost"},  {"DATABASE", "dsndb"},        {"Port", "6000"},
           {"SSLMODE", "require"}, {"InitSql", "select 1"},      {"UID", "dsnuser"},
           {"PWD", "dsnpw"},       {"SendSystemEncoding", "NO"}, {"AutoDetectEncoding", "YES"}};
  // Because the string carries DSN, keys missing from it are read from the data source, while keys
  // the string does set, such as SERVER, win.
  auto s = readConnectionStringSettings(readerOf({{"DSN", "x"}, {"SERVER", "h"}}), readerOf(dsn));
  EXPECT_EQ(s.server, "h");
  EXPECT_EQ(s.database, "dsndb");
  EXPECT_EQ(s.port, "6000");
  EXPECT_EQ(s.sslMode, "require");
  EXPECT_EQ(s.initSql, "select 1");
  // String-only keys never fall back.
  EXPECT_EQ(s.uid, "");
  EXPECT_EQ(s.pwd, "");
  EXPECT_EQ(s.sendSystemEncoding, "");
  EXPECT_EQ(s.autoDetectEncoding, "");

  // Without DSN nothing falls back, so database stays empty. A password containing ';' is kept
  // exactly as given.
  auto noDsn = readConnectionStringSettings(readerOf({{"SERVER", "h"}, {"UID", "u"}, {"PWD", "p;w"}}), readerOf(dsn));
  EXPECT_EQ(noDsn.database, "");
  EXPECT_EQ(noDsn.uid, "u");
  EXPECT_EQ(noDsn.pwd, "p;w");
}

TEST(PostgresConnectSettings, AliasesAndSetupDialogReread) {
  // SetAppLocale=yes and ReturnUnicode=YES in the string act as WideAPI and UnicodeTextTypes. They
  // override the data source's "No" and are normalised to "Yes".
  auto s = readConnectionStringSettings(readerOf({{"SetAppLocale", "yes"}, {"ReturnUnicode", "YES"}, {"DSN", "d"}}),
                                        readerOf({{"WideAPI", "No"}, {"UnicodeTextTypes", "No"}}));
  EXPECT_EQ(s.wideApi, "Yes");
  EXPECT_EQ(s.unicodeTextTypes, "Yes");
  auto lines = settingsTraceLines(s, "", "");
  // Index 11 ties this check to the fixed order of lines produced by settingsTraceLines.
  EXPECT_EQ(lines[11], "// WideAPI: Yes");

  s.port = "1";
  // Only some keys are refreshed from the setup dialog: server and sslVerify change, but port
  // stays "1" (not 9) and database stays empty.
  rereadAfterSetupDialog(s, readerOf({{"SERVER", "new"}, {"SSLVERIFY", "YES"}, {"Port", "9"}}));
  EXPECT_EQ(s.server, "new");
  EXPECT_EQ(s.sslVerify, "YES");
  EXPECT_EQ(s.database, "");
  EXPECT_EQ(s.port, "1");
}

TEST(PostgresConnectSettings, ConnectEncodingChoice) {
  // Traced cases: MultiByteEncoding=LATIN1 with SendSystemEncoding=no sends UTF-8, receives LATIN1
  // and never looks up the application. A null lookup result leaves everything off. connWide=true
  // skips the lookup entirely. AutoDetectEncoding=no also blocks the lookup.
  struct Case {
    Keys dsn;
    bool connWide, connUnicode;
    const ApplicationEncoding* app;
    bool lookedUp, wide, unicode;
    const char* send;
    const char* receive;
  } cases[] = {
      {{{"MultiByteEncoding", "LATIN1"}, {"SendSystemEncoding", "no"}},
       false,
       false,
       &kLatinApp,
       false,
       false,
       false,
       "UTF-8",
       "LATIN1"},
      {{}, false, false, &kFileMaker, true, true, true, "", ""},
      {{}, false, false, nullptr, true, false, false, "", ""},
      {{}, true, false, &kFileMaker, false, true, false, "", ""},
      {{{"MultiByteEncoding", "LATIN1"}, {"AutoDetectEncoding", "yes"}},
       false,
       false,
       &kLatinApp,
       true,
       false,
       false,
       "LATIN1",
       "WIN1252"},
      {{{"AutoDetectEncoding", "no"}}, false, false, &kFileMaker, false, false, false, "", ""},
      {{{"SetAppLocale", "Yes"}, {"ReturnUnicode", "YES"}}, false, false, &kLatinApp, false, true, true, "", ""},
  };
  int i = 0;
  for (const Case& c : cases) {
    // Tags each failure with its case index.
    SCOPED_TRACE(i++);
    bool asked = false;
    auto s = readDataSourceSettings(readerOf(c.dsn));
    auto choice = chooseEncodingsForConnect(s, c.connWide, c.connUnicode, [&] {
      asked = true;
      return c.app;
    });
    // Shows whether the chooser called the lookup at all, not just what it returned.
    EXPECT_EQ(asked, c.lookedUp);
    EXPECT_EQ(choice.wideApi, c.wide);
    EXPECT_EQ(choice.unicodeTextTypes, c.unicode);
    EXPECT_EQ(choice.send, c.send);
    EXPECT_EQ(choice.receive, c.receive);
  }
}

TEST(PostgresConnectSettings, DriverConnectEncodingChoice) {
  // MultiByteEncoding from the data source beats the string's SendSystemEncoding.
  auto s = readConnectionStringSettings(readerOf({{"DSN", "d"}, {"SendSystemEncoding", "NO"}}),
                                        readerOf({{"MultiByteEncoding", "LATIN1"}}));
  // The data source's MultiByteEncoding gives both send and receive LATIN1. Even though kFileMaker
  // is available, wideApi stays off.
  auto c = chooseEncodingsForDriverConnect(s, false, false, [] { return &kFileMaker; });
  EXPECT_EQ(c.send, "LATIN1");
  EXPECT_EQ(c.receive, "LATIN1");
  EXPECT_FALSE(c.wideApi);

  auto fromString = readConnectionStringSettings(
      readerOf({{"MultiByteEncoding", "LATIN1"}, {"SendSystemEncoding", "no"}}), readerOf({}));
  // With no lookup supplied, the string's own MultiByteEncoding sets receive to LATIN1, and
  // SendSystemEncoding=no sends UTF-8.
  c = chooseEncodingsForDriverConnect(fromString, false, false, nullptr);
  EXPECT_EQ(c.send, "UTF-8");
  EXPECT_EQ(c.receive, "LATIN1");

  auto empty = readConnectionStringSettings(readerOf({}), readerOf({}));
  c = chooseEncodingsForDriverConnect(empty, false, false, [] { return &kFileMaker; });
  EXPECT_TRUE(c.wideApi);
  EXPECT_TRUE(c.unicodeTextTypes);
  EXPECT_TRUE(c.fromApplication);
  ASSERT_GE(c.traceLines.size(), 5u);
  // The application name and both encodings are empty here, which leaves nothing after each colon.
  // Only the first, third, fourth and last trace lines are pinned down.
  EXPECT_EQ(c.traceLines[0], "// (initial) wideAPI: 0 unicodeTextTypes: 0 sendEncoding:  receiveEncoding: ");
  EXPECT_EQ(c.traceLines[2], "// Looking up encoding for application ");
  EXPECT_EQ(c.traceLines[3], "// application encoding found ");
  EXPECT_EQ(c.traceLines.back(), "// wideAPI: 1 unicodeTextTypes: 1 sendEncoding:  receiveEncoding: ");

  bool asked = false;
  // Setting connUnicode=true skips the lookup but still yields unicodeTextTypes.
  c = chooseEncodingsForDriverConnect(empty, false, true, [&] {
    asked = true;
    return &kFileMaker;
  });
  EXPECT_FALSE(asked);
  EXPECT_TRUE(c.unicodeTextTypes);
}

TEST(PostgresDriverConnectDialogs, WhenToPrompt) {
  void* window = reinterpret_cast<void*>(0x1234);
  void* allBits = reinterpret_cast<void*>(static_cast<intptr_t>(-1));
  struct Case {
    SQLUSMALLINT completion;
    void* window;
    bool serverEmpty, databaseEmpty;
    bool setup;
  } cases[] = {
      {SQL_DRIVER_PROMPT, window, false, false, true},  {SQL_DRIVER_PROMPT, nullptr, true, true, false},
      {SQL_DRIVER_PROMPT, allBits, true, true, false},  {SQL_DRIVER_COMPLETE, window, false, true, false},
      {SQL_DRIVER_COMPLETE, window, true, true, true},  {SQL_DRIVER_COMPLETE_REQUIRED, window, true, true, true},
      {SQL_DRIVER_NOPROMPT, window, true, true, false}, {7, window, true, true, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(wantsSetupDialog(c.completion, c.window, c.serverEmpty, c.databaseEmpty), c.setup) << c.completion;
  // The second argument must be true for a login dialog, and NOPROMPT never gets one.
  EXPECT_TRUE(wantsLoginDialog(SQL_DRIVER_COMPLETE, true));
  EXPECT_TRUE(wantsLoginDialog(SQL_DRIVER_PROMPT, true));
  EXPECT_FALSE(wantsLoginDialog(SQL_DRIVER_PROMPT, false));
  EXPECT_FALSE(wantsLoginDialog(SQL_DRIVER_NOPROMPT, true));
}

}  // namespace
}  // namespace tarnwell
