// The database list of the setup wizard: its connection strings, and (against the throwaway
// server) the names it finds.
#include <string>

#include <gtest/gtest.h>

#include "framework/ConnectionString.h"
#include "postgres/PostgresDatabaseList.h"

namespace tarnwell {
namespace {

DatabaseListRequest wizardRequest() {
  DatabaseListRequest r;
  r.server = "db.example";
  r.port = 5433;
  r.sslMode = "prefer";
  r.sslVerify = "NO";
  r.user = "ann";
  r.password = "secret";
  return r;
}

TEST(DatabaseListConnectionString, PiecesInOrder) {
  struct Case {
    const char* name;
    void (*change)(DatabaseListRequest&);
    bool redshift;
    const char* expected;
  } cases[] = {
      {"wizard values", [](DatabaseListRequest&) {}, false,
       "SERVER=db.example;PORT=5433;DATABASE=postgres;UID=ann;PWD=secret;SSLMODE=prefer;SSLVERIFY=NO;"},
      {"redshift", [](DatabaseListRequest&) {}, true,
       "SERVER=db.example;PORT=5433;DATABASE=dev;UID=ann;PWD=secret;SSLMODE=prefer;SSLVERIFY=NO;"},
      {"empty user and password", [](DatabaseListRequest& r) { r.user.clear(), r.password.clear(); }, false,
       "SERVER=db.example;PORT=5433;DATABASE=postgres;UID=;PWD=;SSLMODE=prefer;SSLVERIFY=NO;"},
      {"ssl off drops verify", [](DatabaseListRequest& r) { r.sslMode = "oFf"; }, false,
       "SERVER=db.example;PORT=5433;DATABASE=postgres;UID=ann;PWD=secret;SSLMODE=oFf;"},
      {"every tls key",
       [](DatabaseListRequest& r) { r.sslOptions = "x", r.sslKey = "k.pem", r.sslCert = "c.pem", r.sslCa = "ca.pem"; },
       false,
       "SERVER=db.example;PORT=5433;DATABASE=postgres;UID=ann;PWD=secret;SSLOPTIONS=x;SSLMODE=prefer;SSLKEY=k.pem;"
       "SSLCERT=c.pem;SSLCA=ca.pem;SSLVERIFY=NO;"},
      {"password with separators", [](DatabaseListRequest& r) { r.password = "a;DATABASE=evil;b}"; }, false,
       "SERVER=db.example;PORT=5433;DATABASE=postgres;UID=ann;PWD={a;DATABASE=evil;b}}};SSLMODE=prefer;SSLVERIFY=NO;"},
      {"value starting with a brace", [](DatabaseListRequest& r) { r.user = "{x"; }, false,
       "SERVER=db.example;PORT=5433;DATABASE=postgres;UID={{x};PWD=secret;SSLMODE=prefer;SSLVERIFY=NO;"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DatabaseListRequest r = wizardRequest();
    c.change(r);
    EXPECT_EQ(databaseListConnectionString(r, c.redshift), c.expected);
  }
}

TEST(DatabaseListConnectionString, HostileValuesReadBackWhole) {
  DatabaseListRequest r = wizardRequest();
  r.password = "p;DATABASE=other;}{";
  r.user = "{u;SSLMODE=disable}";
  r.server = "h;PORT=1";
  const std::string text = databaseListConnectionString(r, false);
  EXPECT_EQ(getConnectionStringValue(text, "PWD"), r.password);
  EXPECT_EQ(getConnectionStringValue(text, "UID"), r.user);
  EXPECT_EQ(getConnectionStringValue(text, "SERVER"), r.server);
  EXPECT_EQ(getConnectionStringValue(text, "DATABASE"), "postgres");
  EXPECT_EQ(getConnectionStringValue(text, "PORT"), "5433");
  EXPECT_EQ(getConnectionStringValue(text, "SSLMODE"), "prefer");
}

}  // namespace
}  // namespace tarnwell
