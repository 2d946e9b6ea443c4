#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/text/ConnectionString.h"
#include "framework/text/TextEncoding.h"

using namespace tarnwell;

namespace {

const SQLCHAR* bytes(const std::string& s) { return reinterpret_cast<const SQLCHAR*>(s.data()); }

struct LookupCase {
  std::string text;   // may hold NULs (list form)
  SQLINTEGER length;  // SQL_NTS or explicit
  const char* key;
  const char* expected;
};

const LookupCase kLookupCases[] = {
    {"DSN=x;type=PostgreSQL", SQL_NTS, "Type", "PostgreSQL"},
    {"Type=;Type=A", SQL_NTS, "Type", ""},         // the first match wins
    {"DSNLESS=1;DSN=abc", SQL_NTS, "DSN", "abc"},  // whole keys only
    {"DSNtest;UID=x", SQL_NTS, "DSN", ""},
    {"DSN;UID=x", SQL_NTS, "DSN", ""},
    {std::string("UID=ann\0SERVER=h\0\0", 18), 18, "UID", "ann"},  // list form
    {std::string("UID=ann\0SERVER=h\0\0", 18), 18, "server", "h"},
    {std::string("A=1\0\0B=2\0", 10), 10, "B", ""},     // the empty item ends the list
    {"PWD={a;b}};c};UID=u", SQL_NTS, "PWD", "a;b};c"},  // braced value with ";" and "}}"
    {"PWD={a;b}};c};UID=u", SQL_NTS, "UID", "u"},
    {"PWD={open;UID=u", SQL_NTS, "UID", ""},  // an unclosed brace runs to the end
    {"X={a}b;Y=1", SQL_NTS, "X", "{a}b"},     // not one braced run: as written
    {";;UID=u;;", SQL_NTS, "uid", "u"},
    {"A=1=2", SQL_NTS, "A", "1=2"},
    {"UID=abcdef", 7, "UID", "abc"},  // the length bounds the text
    {"", SQL_NTS, "DSN", ""},
};

TEST(ConnectionStringLookup, Table) {
  for (const auto& c : kLookupCases) {
    SCOPED_TRACE(std::string(c.key) + " in " + c.text);
    EXPECT_EQ(getConnectionStringValue(bytes(c.text), c.length, c.key), c.expected);
    // The wide entry gives the same answer for the same units (ASCII: one unit per byte).
    std::u16string units;
    for (char ch : c.text) units += static_cast<char16_t>(static_cast<unsigned char>(ch));
    const std::u16string key = utf8ToU16String(c.key);
    EXPECT_EQ(getConnectionStringValueW(reinterpret_cast<const SQLWCHAR*>(units.c_str()), c.length, key.c_str()),
              c.expected);
  }
  EXPECT_EQ(getConnectionStringValue(std::string("DSN=x;UID=\xC3\xA9"), u"UID"), "\xC3\xA9");
  EXPECT_EQ(getConnectionStringValue(nullptr, SQL_NTS, "DSN"), "");
}

TEST(ConnectionStringLookup, LongTextsAreNotCut) {
  const std::string value(10000, 'v');
  const std::string text = std::string(5000, 'x') + "=1;KEY=" + value;
  EXPECT_EQ(getConnectionStringValue(std::string_view(text), "KEY"), value);
}

TEST(ToConnectionString, Forms) {
  const struct {
    std::string text;
    SQLINTEGER length;
    const char* expected;
  } cases[] = {
      {std::string("A=1\0B=2\0\0", 10), 10, "A=1;B=2;"},
      {"A=1;;B=2", SQL_NTS, "A=1;;B=2"},                    // SQL_NTS: unchanged
      {"A=1;;B=2", 8, "A=1;;B=2"},                          // the text's own length: unchanged
      {std::string("A=1;;B=2\0junk", 13), 13, "A=1;B=2;"},  // ";" before the NUL: items, up to it
      {"", SQL_NTS, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(toConnectionString(bytes(c.text), c.length), c.expected) << c.text;
    std::u16string units;
    for (char ch : c.text) units += static_cast<char16_t>(static_cast<unsigned char>(ch));
    EXPECT_EQ(toConnectionStringW(reinterpret_cast<const SQLWCHAR*>(units.c_str()), c.length), c.expected);
  }
  EXPECT_EQ(toConnectionString(nullptr, SQL_NTS), "");
  const std::u16string wide = u"DSN=\u00E9t\u00E9";
  EXPECT_EQ(toConnectionStringW(reinterpret_cast<const SQLWCHAR*>(wide.c_str()), SQL_NTS), "DSN=\xC3\xA9t\xC3\xA9");
}

TEST(MaskPasswords, NothingOfThePasswordShows) {
  const struct {
    std::string text;
    SQLINTEGER length;
    const char* expected;
  } cases[] = {
      {"DSN=a;pwd=secret", SQL_NTS, "DSN=a;PWD=****;"},
      {"PWD=secret", SQL_NTS, "PWD=****;"},                               // one item without ";"
      {"DSN=a;PWD={se;cr}}et};UID=u", SQL_NTS, "DSN=a;PWD=****;UID=u;"},  // braced
      {"DSN=a; PWD=secret;UID=u", SQL_NTS, "DSN=a;PWD=****;UID=u;"},      // leading blank in the key
      {"DSN=a;PWD =secret", SQL_NTS, "DSN=a;PWD=****;"},
      {"PWDX=1;Password=p", SQL_NTS, "PWD=****;PWD=****;"},
      {"PWD=se;cret;UID=u", SQL_NTS, "PWD=****;UID=u;"},               // unbraced ";" in the password
      {std::string("DSN=a\0PWD=x;y\0\0", 15), 15, "DSN=a;PWD=****;"},  // list form keeps ";" in the value
      {"UID=u", SQL_NTS, "UID=u;"},
      // Any key that names a password, and the key passphrase inside the TLS options.
      {"DSN=a;SSLPASSWORD=secret;KeyPassword = secret", SQL_NTS, "DSN=a;SSLPASSWORD=****;KeyPassword=****;"},
      {"DSN=a;PASSWD=secret;Sql_Passwd={se;cret}", SQL_NTS, "DSN=a;PASSWD=****;Sql_Passwd=****;"},
      {"pqopt={password=secret};UID=u", SQL_NTS, "pqopt={password=****};UID=u;"},
      {"SSLOPTIONS={sslpassword=secret sslcrl=/c};UID=u", SQL_NTS, "SSLOPTIONS={sslpassword=**** sslcrl=/c};UID=u;"},
      {"SSLOPTIONS=sslcrl='/a b' SSLPassword = 'sec\\'ret' x=1", SQL_NTS,
       "SSLOPTIONS=sslcrl='/a b' SSLPassword = **** x=1;"},
      // Options that do not read as keyword=value text show nothing from the first "password" on.
      {"SSLOPTIONS={sslcrl='unterminated sslpassword=secret}", SQL_NTS, "SSLOPTIONS={sslcrl='unterminated ssl****};"},
      {"SSLOPTIONS=sslpassword=se cret", SQL_NTS, "SSLOPTIONS=ssl****;"},
      {"SSLOPTIONS=sslcompression=1", SQL_NTS, "SSLOPTIONS=sslcompression=1;"},
  };
  for (const auto& c : cases) {
    const std::string masked = maskPasswords(bytes(c.text), c.length);
    EXPECT_EQ(masked, c.expected) << c.text;
    EXPECT_EQ(masked.find("secret"), std::string::npos);
    EXPECT_EQ(masked.find("cret"), std::string::npos);
  }
  EXPECT_EQ(maskPasswords(nullptr, SQL_NTS), "");
  const std::u16string wide = u"DSN=a;PWD={x;y}";
  EXPECT_EQ(maskPasswordsW(reinterpret_cast<const SQLWCHAR*>(wide.c_str()), SQL_NTS), "DSN=a;PWD=****;");
}

// A failure message keeps its words; only the values of connection-string items it quotes go.
TEST(MaskPasswordValues, OnlyQuotedSecretsGo) {
  const struct {
    const char* text;
    const char* expected;
  } cases[] = {
      {"FATAL:  password authentication failed for user \"ann\"",
       "FATAL:  password authentication failed for user \"ann\""},
      {"no password supplied", "no password supplied"},
      {"cannot open DSN=x;UID=u;PWD=s3cret;Port=1", "cannot open DSN=x;UID=u;PWD=****;Port=1"},
      {"DSN=x;pwd = {s3;c}}ret};UID=u", "DSN=x;pwd = ****;UID=u"},
      {"host=h password='s3;cret' user=u", "host=h password=****"},
      {"DSN=x;PWD={a}s3cret;UID=u", "DSN=x;PWD=****;UID=u"},
      {"SSLOPTIONS={sslpassword=s3cret sslcrl=/c}", "SSLOPTIONS={sslpassword=****"},
      {"PWD=s3\ncret\nnext line", "PWD=****"},
      {"PWD=", "PWD=****"},
      {"=PWD=s3cret", "=PWD=****"},
      {"x=1 = 2", "x=1 = 2"},
  };
  for (const auto& c : cases) EXPECT_EQ(maskPasswordValues(c.text), c.expected) << c.text;
}

TEST(ParseConnectionString, ItemsAndFirstOccurrence) {
  ConnectionStringMap map;
  parseConnectionString("uid=a;UID=b;=;==K=V;A=B=C;Flag;PWD={x;y}", map);
  const ConnectionStringMap expected = {{"A", "B=C"},   {"Flag", ""}, {"K", "V"},
                                        {"PWD", "x;y"}, {"UID", "b"}, {"uid", "a"}};
  EXPECT_EQ(map, expected);

  ConnectionStringMap list;
  const std::string attrs("DSN=x\0Server=h\0\0", 16);
  parseConnectionString(bytes(attrs), static_cast<SQLINTEGER>(attrs.size()), list);
  EXPECT_EQ(list, (ConnectionStringMap{{"DSN", "x"}, {"Server", "h"}}));
}

TEST(SetConnectionStringValue, RebuildsInMapOrder) {
  EXPECT_EQ(setConnectionStringValue("UID=a;DSN=x", "uid", "b"), "DSN=x;UID=b;");
  EXPECT_EQ(setConnectionStringValue("UID=a;DSN=x", "PWD", "p"), "DSN=x;PWD=p;UID=a;");
  // A value that needs braces keeps its meaning through the rebuild.
  const std::string rebuilt = setConnectionStringValue("DSN=x", "PWD", "a;b}c");
  EXPECT_EQ(rebuilt, "DSN=x;PWD={a;b}}c};");
  EXPECT_EQ(getConnectionStringValue(std::string_view(rebuilt), "PWD"), "a;b}c");
}

TEST(AttributeList, Length) {
  EXPECT_EQ(attributeListLength(std::string("A=1\0B=2\0\0", 9).c_str()), 9u);
  EXPECT_EQ(attributeListLength(""), 1u);
  EXPECT_EQ(attributeListLength(static_cast<const char*>(nullptr)), 0u);
  const char16_t wide[] = {u'A', u'=', u'1', 0, 0};
  EXPECT_EQ(attributeListLength(wide), 5u);
}

}  // namespace
