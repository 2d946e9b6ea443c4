// Whether a connect is read-only, the same for both back ends: a data source that says
// ReadOnly=Yes stays read-only whatever the connection string adds, on both connect roads.
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "framework/text/ConnectionString.h"
#include "mysqlfront/FrontConnectSettings.h"

namespace tarnwell {
namespace {

using Sources = std::map<std::string, std::map<std::string, std::string>>;

DataSourceReader sourcesOf(const Sources& sources) {
  return [sources](const std::string& name, const char* key) {
    const auto source = sources.find(name);
    if (source == sources.end()) return std::string();
    const auto value = source->second.find(key);
    return value == source->second.end() ? std::string() : value->second;
  };
}

TEST(ReadOnlySettings, NoConnectionStringLiftsADataSourcesReadOnly) {
  struct Case {
    const char* connectionString;
    const char* dataSourceValue;  // ReadOnly of "ro"
    bool readOnly;
  } cases[] = {
      {"DSN=ro;ReadOnly=No", "Yes", true},
      {"DSN=ro", "Yes", true},
      {"DSN=ro;ReadOnly=Yes", "No", true},
      {"DSN=ro;ReadOnly=No", "", false},
      {"DSN=ro", "no", false},
      {"DSN=ro", "", false},
      // Every way of saying yes counts; anything else does not.
      {"DSN=ro", "1", true},
      {"DSN=ro", "true", true},
      {"DSN=ro", " Yes ", true},
      {"DSN=ro", "y", true},
      {"DSN=ro", "ON", true},
      {"DSN=ro", "0", false},
      {"DSN=ro", "off", false},
      {"DSN=ro;ReadOnly=1", "", true},
      // Another back end or another server named beside the data source.
      {"DSN=ro;Type=PostgreSQL;Server=127.0.0.1;Port=5432;Database=appdb;ReadOnly=No", "Yes", true},
      {"DSN=ro;DriverDSN=pgw;ReadOnly=No", "Yes", true},
      // Whichever DSN item the Driver Manager took, however it is written.
      {"DSN=nosuch;DSN=ro;ReadOnly=No", "Yes", true},
      {"dsn=ro;ReadOnly=No", "Yes", true},
      {" DSN =ro;ReadOnly=No", "Yes", true},
      {"DSN= ro ;ReadOnly=No", "Yes", true},
      {"DSN={ro};ReadOnly=No", "Yes", true},
      {"DSNX=ro", "Yes", false},
      // Without a data source the string decides.
      {"DRIVER={Brimel Tarnwell};Type=PostgreSQL;ReadOnly=Yes", "", true},
      {"DRIVER={Brimel Tarnwell};Type=PostgreSQL;ReadOnly=No", "Yes", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.connectionString) + " / " + c.dataSourceValue);
    const Sources sources{{"ro", {{"ReadOnly", c.dataSourceValue}}}, {"nosuch", {}}};
    const std::string text = c.connectionString;
    FrontConnectSettings s;
    s.readReadOnly(
        text, [&](const char* key) { return getConnectionStringValue(std::string_view(text), key); },
        sourcesOf(sources));
    EXPECT_EQ(s.wantsReadOnly(), c.readOnly);
  }
}

TEST(ReadOnlySettings, ConnectReadsTheDataSourceItNames) {
  const Sources sources{{"ro", {{"ReadOnly", "Yes"}}}, {"rw", {{"ReadOnly", "No"}}}};
  struct Case {
    const char* name;
    bool readOnly;
  } cases[] = {{"ro", true}, {"rw", false}, {"nosuch", false}, {"DSN=ro", true}, {"DSN=rw;DSN=ro", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FrontConnectSettings s;
    s.readReadOnly(std::string(c.name), sourcesOf(sources));
    EXPECT_EQ(s.wantsReadOnly(), c.readOnly);
  }
}

}  // namespace
}  // namespace tarnwell
