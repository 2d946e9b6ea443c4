/*
 * Checks ConnectionInfoString by feeding its text back through libpq's own PQconninfoParse and
 * comparing keyword values. This covers quoting of hostile host, database, user and password
 * values, which TLS keywords appear for each TLS setting, filtering of the free-form options text,
 * and masking in the trace form. Each case builds the object from host, port, database and TLS
 * settings, then reads withCredentials, fixedPart or forTrace.
 */
#include <libpq-fe.h>

#include <map>
#include <string>

#include <gtest/gtest.h>

#include "postgres/ConnectionInfoString.h"

using tarnwell::ConnectionInfoString;
using tarnwell::PostgresTlsSettings;

namespace {

// What libpq itself reads out of the text: the only judge that matters for injection.
std::map<std::string, std::string> parsedByLibpq(const std::string& text) {
  // A parse failure yields a single "<error>" entry carrying libpq's message, and that message is
  // freed with PQfreemem. Keywords libpq reports with a null value are skipped, so absent keywords
  // are missing from the map rather than empty.
  char* err = nullptr;
  PQconninfoOption* opts = PQconninfoParse(text.c_str(), &err);
  std::map<std::string, std::string> out;
  if (!opts) {
    out["<error>"] = err ? err : "";
    if (err) PQfreemem(err);
    return out;
  }
  // libpq ends the option array with an entry whose keyword is null.
  for (PQconninfoOption* o = opts; o->keyword; ++o)
    if (o->val) out[o->keyword] = o->val;
  PQconninfoFree(opts);
  return out;
}

TEST(ConnectionInfoString, HostileValuesSurviveAsPlainValues) {
  struct Case {
    const char* host;
    const char* db;
    const char* user;
    const char* password;
  } cases[] = {
      {"h' sslmode='disable", "d", "u", "p"},
      {"h\\' dbname=evil", "d b", "u'x", "it's"},
      {"h", "db\\", "u\\", "pw\\"},
      {"h", "", "u", "a'b\\'c' host='attacker"},
      {"", "x=y", "u u", ""},
  };
  // Every hostile value, with its quotes, backslashes, spaces or '=', must come back byte for
  // byte, and no sslmode may appear. An empty database must leave dbname out entirely. The empty
  // host passes either way, because operator[] on a missing key also gives "".
  for (const Case& c : cases) {
    ConnectionInfoString info(c.host, 5432, c.db, PostgresTlsSettings{});
    auto parsed = parsedByLibpq(info.withCredentials(c.user, c.password));
    SCOPED_TRACE(info.withCredentials(c.user, c.password));
    EXPECT_EQ(parsed.count("<error>"), 0u);
    EXPECT_EQ(parsed["host"], c.host);
    EXPECT_EQ(parsed["user"], c.user);
    EXPECT_EQ(parsed["password"], c.password);
    if (*c.db) {
      EXPECT_EQ(parsed["dbname"], c.db);
    } else {
      EXPECT_EQ(parsed.count("dbname"), 0u);
    }
    EXPECT_EQ(parsed.count("sslmode"), 0u);
    EXPECT_EQ(parsed["port"], "5432");
    EXPECT_EQ(parsed["keepalives"], "1");
    EXPECT_EQ(parsed["keepalives_idle"], "30");
    EXPECT_EQ(parsed["client_encoding"], "UTF8");
  }
}

// The fields are mode, verify flag, key, cert, root cert and options. The mode is matched
// case-insensitively and lower-cased. The verify flag raises any enabled mode, even empty or
// "prefer", to verify-full. "disabled", or an empty mode without verify, drops every TLS keyword,
// including the options text.
TEST(ConnectionInfoString, TlsPieces) {
  struct Case {
    PostgresTlsSettings tls;
    const char* expectedMode;  // nullptr: no TLS keywords at all
  } cases[] = {
      {{"Require", false, "k", "c", "r", ""}, "require"},
      {{"Require", true, "k", "c", "r", ""}, "verify-full"},
      {{"VERIFY-CA", false, "", "", "", ""}, "verify-ca"},
      // SSLVERIFY=YES verifies whatever SSLMODE says (the connection refuses it with TLS switched off).
      {{"", true, "k", "", "", ""}, "verify-full"},
      {{"prefer", true, "", "", "", ""}, "verify-full"},
      {{"disabled", false, "k", "c", "r", "sslcompression=1"}, nullptr},
      {{"", false, "k", "c", "r", ""}, nullptr},
  };
  for (const auto& c : cases) {
    ConnectionInfoString info("h", 1, "", c.tls);
    auto parsed = parsedByLibpq(info.withCredentials("u", "p"));
    SCOPED_TRACE(info.fixedPart());
    if (!c.expectedMode) {
      for (const char* k : {"sslmode", "sslkey", "sslcert", "sslrootcert", "sslcompression"})
        EXPECT_EQ(parsed.count(k), 0u) << k;
      EXPECT_EQ(info.effectiveSslMode(), "");
      continue;
    }
    EXPECT_EQ(parsed["sslmode"], c.expectedMode);
    EXPECT_EQ(info.effectiveSslMode(), c.expectedMode);
    // sslkey appears only when a key file was given.
    if (!c.tls.keyFile.empty()) {
      EXPECT_EQ(parsed["sslkey"], c.tls.keyFile);
    } else {
      EXPECT_EQ(parsed.count("sslkey"), 0u);
    }
  }
}

TEST(ConnectionInfoString, SslOptionsKeepOnlyTlsKeywords) {
  // Only TLS keywords survive from the options text. host and sslmode are dropped and named in
  // rejectedOptions, while the mode from the settings wins and libpq unquotes '/a b'.
  PostgresTlsSettings tls{"require", true, "", "", "", "sslcompression=1 host=evil sslmode=disable sslcrl='/a b'"};
  ConnectionInfoString info("good", 5432, "", tls);
  auto parsed = parsedByLibpq(info.withCredentials("u", "p"));
  EXPECT_EQ(parsed["host"], "good");
  EXPECT_EQ(parsed["sslmode"], "verify-full");
  EXPECT_EQ(parsed["sslcompression"], "1");
  EXPECT_EQ(parsed["sslcrl"], "/a b");
  EXPECT_NE(info.rejectedOptions().find("host"), std::string::npos);
  EXPECT_NE(info.rejectedOptions().find("sslmode"), std::string::npos);

  // An options text libpq cannot read is dropped whole, and nothing of it is traced: the text may
  // carry the key's password, and libpq's reason quotes pieces of it ('missing "=" after "pass"').
  for (const char* options : {"sslpassword=s3cr3t sslcrl='unterminated", "sslpassword=s3cr3t p4ss"}) {
    SCOPED_TRACE(options);
    ConnectionInfoString broken("h", 1, "", PostgresTlsSettings{"require", false, "", "", "", options});
    // The whole unreadable text is dropped, so even its well-formed keywords are missing.
    EXPECT_EQ(parsedByLibpq(broken.withCredentials("u", "p")).count("sslcrl"), 0u);
    EXPECT_EQ(parsedByLibpq(broken.withCredentials("u", "p")).count("sslpassword"), 0u);
    EXPECT_FALSE(broken.rejectedOptions().empty());
    for (const char* secret : {"s3cr3t", "p4ss"}) {
      EXPECT_EQ(broken.rejectedOptions().find(secret), std::string::npos) << broken.rejectedOptions();
      EXPECT_EQ(broken.forTrace("u").find(secret), std::string::npos);
    }
  }
}

TEST(ConnectionInfoString, TraceFormHidesEverySecret) {
  PostgresTlsSettings tls{"require", false, "", "", "", "sslpassword=keypass"};
  ConnectionInfoString info("h", 5432, "db", tls);
  // The trace shows the password as '****' and leaves out the options text holding sslpassword,
  // yet the real connection text still carries it.
  std::string traced = info.forTrace("bob");
  EXPECT_EQ(traced.find("keypass"), std::string::npos);
  EXPECT_NE(traced.find("user='bob' password='****'"), std::string::npos);
  // rfind at position 0 is a starts-with check, which pins down the fixed keyword order from host
  // through sslmode.
  EXPECT_EQ(traced.rfind("host='h' port='5432' keepalives=1 keepalives_idle=30 client_encoding='UTF8' dbname='db' "
                         "sslmode='require'",
                         0),
            0u);
  EXPECT_NE(info.withCredentials("bob", "x").find("keypass"), std::string::npos);
}

}  // namespace
