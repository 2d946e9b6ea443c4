// Every catalog function through the unixODBC Driver Manager against the throwaway PostgreSQL server,
// over a small schema of its own: the rows and column counts each one answers, hostile name arguments
// that must neither match more than they name nor run anything, the version information items, and a
// forwarded call that follows a result the front built itself.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness/CaseLines.h"
#include "harness/PostgresSourceTest.h"

namespace tarnwell::test {
namespace {

class CatalogFunctionsEndToEnd : public PostgresSourceTest {
 protected:
  static void SetUpTestSuite() {
    // Objects are made as the password role so that it owns them and sees its own grants.
    superuser(
        "DROP SCHEMA IF EXISTS cv_cat CASCADE;"
        "DROP ROLE IF EXISTS cv_reader;"
        "CREATE ROLE cv_reader;"
        "CREATE SCHEMA cv_cat AUTHORIZATION " +
        server().user() +
        ";"
        "SET ROLE " +
        server().user() +
        ";"
        "CREATE TABLE cv_cat.cv_people (id int PRIMARY KEY, email text, name text, born date);"
        "CREATE UNIQUE INDEX cv_people_email ON cv_cat.cv_people (email);"
        "CREATE INDEX cv_people_name ON cv_cat.cv_people (name);"
        "CREATE VIEW cv_cat.cv_people_v AS SELECT id, name FROM cv_cat.cv_people;"
        "CREATE TABLE cv_cat.cv_victim (x int);"
        "INSERT INTO cv_cat.cv_victim VALUES (1);"
        "CREATE TABLE cv_cat.cv_a_b (x int);"
        "CREATE TABLE cv_cat.\"cv_aXb\" (x int);"
        "CREATE TABLE cv_cat.\"cv_o'q\\b\" (x int);"
        "CREATE FUNCTION cv_cat.cv_add(a int, b int) RETURNS int LANGUAGE sql AS 'SELECT a + b';"
        "GRANT SELECT, INSERT ON cv_cat.cv_people TO cv_reader;"
        "GRANT UPDATE (name) ON cv_cat.cv_people TO cv_reader;");
  }

  void SetUp() override { sandbox.addDataSource("pgcat", server().dataSourceKeys()); }

  // Runs a scenario of CatalogFunctionsEndToEnd.py as an ODBC 3 application.
  ChildResult client(const std::string& scenario) {
    return sandbox.run(integrationScript("CatalogFunctionsEndToEnd.py", {connectionString("pgcat"), "3", scenario}));
  }

  static std::string victimCount() { return superuser("SELECT count(*) FROM cv_cat.cv_victim"); }
};

// A catalog call that answered `columns` columns and, as the scenario reads them, `rows`.
ExpectedCase answered(std::string name, std::string columns, std::string rows) {
  return {std::move(name), {{"rc", "0"}, {"columns", std::move(columns)}, {"rows", std::move(rows)}}};
}

TEST_F(CatalogFunctionsEndToEnd, TablesByTypeList) {
  const ChildResult r = client("tables_by_type");
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  const std::string tables =
      "('cv_aXb', 'TABLE'), ('cv_a_b', 'TABLE'), (\"cv_o'q\\\\b\", 'TABLE'), "
      "('cv_people', 'TABLE')";
  const std::string view = "('cv_people_v', 'VIEW')";
  // The index relations and the function are no tables.
  expectCases(r, {
                     answered("none", "5", "[" + tables + ", " + view + ", ('cv_victim', 'TABLE')]"),
                     answered("table", "5", "[" + tables + ", ('cv_victim', 'TABLE')]"),
                     answered("view", "5", "[" + view + "]"),
                     answered("quoted", "5", "[" + tables + ", " + view + ", ('cv_victim', 'TABLE')]"),
                     answered("spaced", "5", "[" + view + "]"),
                     answered("other", "5", "[]"),
                 });
}

TEST_F(CatalogFunctionsEndToEnd, KeysIndexesAndSpecialColumns) {
  const ChildResult r = client("keys_indexes_special");
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  expectCases(r, {
                     answered("columns", "18",
                              "[('id', '1', 'NO'), ('email', '2', 'YES'), ('name', '3', 'YES'), ('born', '4', 'YES')]"),
                     answered("viewcols", "18", "['id', 'name']"),
                     answered("keys", "6", "[('tarnwell_test', 'cv_cat', 'cv_people', 'id', '1', 'PRIMARY')]"),
                     // INDEX_NAME, NON_UNIQUE, COLUMN_NAME.
                     answered("stats", "13",
                              "[('cv_people_email', '0', 'email'), ('cv_people_name', '1', 'name'), "
                              "('cv_people_pkey', '0', 'id')]"),
                     answered("unique", "13", "[('cv_people_email', '0', 'email'), ('cv_people_pkey', '0', 'id')]"),
                     // No table has an oid column from PostgreSQL 12 on: no row id is named that the table does
                     // not have.
                     answered("rowid", "8", "[]"),
                     answered("norowid", "8", "[]"),
                     answered("rowver", "8", "[]"),
                 });
}

TEST_F(CatalogFunctionsEndToEnd, PrivilegesAndProcedures) {
  const ChildResult r = client("privileges_procedures");
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  expectCases(r, {
                     // UPDATE on the one column; SELECT and INSERT on the table show for every column.
                     answered("colprivs", "8",
                              "[('name', 'cv_reader', 'INSERT'), ('name', 'cv_reader', 'SELECT'), "
                              "('name', 'cv_reader', 'UPDATE')]"),
                     answered("bornprivs", "8", "[('born', 'cv_reader', 'INSERT'), ('born', 'cv_reader', 'SELECT')]"),
                     // The front answers this one itself, with the standard columns and no rows.
                     answered("tableprivs", "7", "[]"),
                     // The front does not announce SQLProcedures, so the Driver Manager refuses it.
                     {"procs", {{"rc", "-1"}, {"diagnostic", Expected::startingWith("IM001 ")}}},
                     {"announced", {{"value", "0"}}},
                 });
}

TEST_F(CatalogFunctionsEndToEnd, HostileNamesMatchOnlyWhatTheyName) {
  const ChildResult r = client("hostile_names");
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  std::vector<ExpectedCase> expected{{"set", {{"rc", "0"}}}};
  for (const std::string mode : {"on", "off"}) {
    for (const std::string hostile : {"inject", "inject2", "dollar", "backslash", "quote"}) {
      for (const char* call : {"tables", "columns", "colschema", "colcolumn", "keys", "stats", "special", "colprivs"}) {
        // Success, or success with the server's warning about backslashes in a literal; no row.
        expected.push_back({mode + " " + call + " " + hostile, {{"rc", Expected::oneOf({"0", "1"})}, {"rows", "[]"}}});
      }
      // MySQL's answer for a table it does not have.
      expected.push_back(
          {mode + " describe " + hostile, {{"rc", "-1"}, {"diagnostic", Expected::startingWith("42S02 ")}}});
    }
    // A table-type list is no SQL: an unknown type wants nothing.
    expected.push_back(answered(mode + " types inject", "5", "[]"));
  }
  for (const std::string hostile : {"nul", "nulfirst"}) {
    for (const char* call :
         {"tables", "columns", "colschema", "colcolumn", "keys", "stats", "special", "colprivs", "types"}) {
      expected.push_back(
          {std::string(call) + " " + hostile, {{"rc", "-1"}, {"diagnostic", Expected::startingWith("22021 ")}}});
    }
  }
  expectCases(r, expected);
  EXPECT_EQ(victimCount(), "1\n");
}

TEST_F(CatalogFunctionsEndToEnd, QuotesBackslashesAndWildcards) {
  // The search-pattern escape is the backslash: a literal backslash in a name is written twice, and
  // an escaped underscore matches only itself.
  const ChildResult r = client("quotes_wildcards");
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  std::vector<ExpectedCase> expected{{"escape", {{"rc", "0"}, {"text", "\\"}}}};
  const auto names = [](std::string name, std::string rows) -> ExpectedCase {
    return {std::move(name), {{"rc", "0"}, {"rows", std::move(rows)}}};
  };
  for (const std::string kind : {"tables", "columns"}) {
    expected.push_back(names(kind + " literal", "[\"cv_o'q\\\\b\"]"));
    expected.push_back(names(kind + " wild", "[\"cv_o'q\\\\b\"]"));
    // A lone backslash escapes the letter after it, which then matches only itself.
    expected.push_back(names(kind + " single", "[]"));
    expected.push_back(names(kind + " under", "['cv_aXb', 'cv_a_b']"));
    expected.push_back(names(kind + " escunder", "['cv_a_b']"));
    expected.push_back(names(kind + " percent", "['cv_aXb', 'cv_a_b']"));
    expected.push_back(names(kind + " upper", "['cv_aXb']"));
  }
  expected.push_back(names("stats", "['cv_people_email', 'cv_people_name', 'cv_people_pkey']"));
  expected.push_back(names("stats escaped", "[]"));
  expected.push_back(names("colpattern", "['born']"));
  expectCases(r, expected);
}

TEST_F(CatalogFunctionsEndToEnd, VersionInformationItems) {
  PostgresServer& server = PostgresServer::shared();
  const int number = std::stoi(server.superuserPsql("SHOW server_version_num", server.database()));
  const std::string backEnd = std::to_string(number / 10000) + "." + std::to_string(number % 10000) + ".0";
  const ChildResult r = client("version_items");
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  expectCases(r, {
                     {"info 17", {{"rc", "0"}, {"text", "MySQL"}}},
                     {"info 18", {{"rc", "0"}, {"text", "5.6"}}},
                     {"info 568", {{"rc", "0"}, {"text", "PostgreSQL"}}},
                     {"info 569", {{"rc", "0"}, {"text", backEnd}}},
                 });
}

TEST_F(CatalogFunctionsEndToEnd, ForwardedCallAfterAFrontResultReadsTheBackEndRows) {
  // One statement handle: a result the front built (SQLColumns, DESCRIBE) and then forwarded calls.
  const ChildResult r = client("forwarded_after_front");
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  expectCases(
      r, {
             {"tables", {{"rc", "0"}}},
             {"after columns", {{"read", "(5, [('tarnwell_test', 'cv_cat', 'cv_people_v', 'VIEW', None)])"}}},
             {"keys", {{"rc", "0"}}},
             {"after describe", {{"read", "(6, [('tarnwell_test', 'cv_cat', 'cv_people', 'id', '1', 'PRIMARY')])"}}},
             {"stats", {{"rc", "0"}}},
             {"unique", {{"names", "['cv_people_email', 'cv_people_pkey']"}}},
             {"columns again", {{"rc", "0"}}},
             {"own", {{"names", "['x']"}}},
         });
}

TEST_F(CatalogFunctionsEndToEnd, ColumnBindingsBelongToTheHandleNotToOneResult) {
  // Bound once, a buffer takes the rows of whichever result comes next: one the front built, or the
  // back end's; and the front's own reading of a catalog answer leaves it alone.
  const ChildResult r = client("column_bindings");
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  const auto fetched = [](std::string name, std::string value) -> ExpectedCase {
    return {std::move(name), {{"rc", "0"}, {"value", std::move(value)}}};
  };
  expectCases(r, {
                     {"bound first", {{"rc", "0"}, {"value", "b''"}, {"indicator", "-7"}}},
                     fetched("fetch", "b'id'"),
                     {"date bound", {{"rc", "0"}}},
                     fetched("front", "b'cv_people'"),
                     fetched("forwarded", "b'cv_people_v'"),
                     // DESCRIBE's third column is Null.
                     fetched("describe", "b'NO'"),
                     fetched("unbound", "b'untouched'"),
                 });
}

}  // namespace
}  // namespace tarnwell::test
