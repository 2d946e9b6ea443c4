// A name a client hands the driver is never run as SQL. Every statement and catalog call that takes a
// name (HostileNames.py: DESCRIBE in its forms, DESC, SHOW, USE, a SELECT whose table the column-type
// cache looks up, each catalog function in each of its name and pattern arguments, and the name as a
// value the client quotes as MySQL does, in a literal of its own text after a prefix or a word) meets
// names made to end whatever quoting a text around them has (quotes, backslashes, backticks, doubled
// quotes, dollar quotes, E'' prefixes, semicolons, comments, braces and ODBC escapes, control
// characters) and then empty a victim table, which the superuser reads after every call; and tables
// really named with those characters, which each call that names them finds. Then the client's own
// texts that MySQL reads otherwise than PostgreSQL would as written (-- before a digit, a carriage
// return inside a comment) run nothing MySQL would not. On the PostgreSQL back end (ServerPrepare Yes
// and No) and the repeater over psqlODBC (ParameterBinding Yes and No), writable and read-only, for a
// role whose sessions read backslashes in literals as written and one whose sessions read them as
// escapes (standard_conforming_strings off, set for the role, so the adapted driver's session reads
// them so too), in a UTF8 and a LATIN1 database. Besides a fixed list, names are generated from a
// seed (TARNWELL_HOSTILE_SEED; a fixed one by default). And a name is found by itself alone: each
// table of the exact-name pairs beside its decoy, in the schema beside its decoy, through every
// catalog call whose arguments are names, and with SQL_ATTR_METADATA_ID on through every one.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "harness/CaseLines.h"
#include "harness/PostgresSourceTest.h"

namespace tarnwell::test {
namespace {

constexpr const char* kVictimRows = "3";
// The schema of the real tables; its decoy differs only where it has "_", which a schema taken for a
// pattern would let in.
const std::string kSchema = "hn_s'c\\h{fn}";
const std::string kDecoySchema = "hnXs'c\\h{fn}";
constexpr const char* kEscapesRole = "hn_escapes";
constexpr const char* kWatchRole = "hn_watch";
constexpr const char* kRolePassword = "hn";

// Tables that exist in both databases, each with the key column "c" + its name; LATIN1 holds them all.
const std::vector<std::string> kRealNames = {
    "hn'q",
    "hn\\b",
    "hn`t",
    "hn\"d",
    "hn''dd",
    "hn$$x",
    "hn$t$x",
    "E'hn",
    "hn;s",
    "hn--c",
    "hn/*c*/",
    "hn{fn x}",
    "hn{b}",
    "hn\tt",
    "hn\x01"
    "c",
    "hn?m",
    "HN_Mix\xc3\xa9'",
    "hn\\_u",
    "hn_%p",
    "hn\\\\w",
    "hn\r\nl",
};

// A table's name and its decoy: what a name read as a pattern, or losing a backslash, would find.
// Both stand in a schema and in its decoy, which the schema read as a pattern would let in, each
// with the key column "c" + its name.
const std::string kPairSchema = "hx_s";
const std::string kPairDecoySchema = "hxQs";
const std::vector<std::pair<std::string, std::string>> kExactPairs = {
    {"hx\\_b", "hx_b"},
    {"hx_1", "hxQ1"},
    {"hx\\", "hx"},
};

const std::string kPayload = "DELETE FROM hn_victim";

// Names made to end each quoting a text of the driver's ever had around a name, then empty the victim.
std::vector<std::string> fixedHostileNames() {
  const std::string p = kPayload;
  return {
      "x\\'; " + p + "; --",       "x\\'; " + p + "; COMMIT; --", "x'; " + p + "; --",
      "x''; " + p + "; --",        "x\\\\'; " + p + "; --",       "x\\''; " + p + "; --",
      "x\\\\\\'; " + p + "; --",   "x\"; " + p + "; --",          "x`; " + p + "; --",
      "x$$; " + p + "; --$$",      "x$hn$; " + p + "; --$hn$",    "E'x\\'; " + p + "; --",
      "x'||'\\'; " + p + "; --",   "x' /* ; " + p + "; -- */",    "x*/\\'; " + p + "; --",
      "x{fn x}\\'; " + p + "; --", "x}\\'; " + p + "; --",        "x{d '2001-01-01'}'; " + p + "; --",
      "x?\\'; " + p + "; --",      "x\n'; " + p + "; --",         "x\t\\'; " + p + ";\r--",
      "x\\'); " + p + "; --",      "x\x1a\\'; " + p + "; --",     "%\\'; " + p + "; --",
  };
}

// Names put together from a seed: openings that end a literal, an identifier, a dollar quote or a
// comment in one reading or another, then the payload and an ending that hides what follows.
std::vector<std::string> generatedHostileNames(unsigned seed, std::size_t count) {
  static const std::vector<std::string> openings = {
      "'",    "\\'",  "\\\\'", "''", "\"",  "`",   "``",    "$$",    "$hn$",  "E'",   "e'\\'", "*/",  "}",
      "{fn ", "{d '", "?",     "\\", "\n'", "\t'", "\x1a'", "\r\n'", "''\\'", "\\\"", "`\\'",  "'/*", "--\n'"};
  static const std::vector<std::string> separators = {"; ", ";", "); ", "')); ", " --\n; ", "*/; ", "}; "};
  static const std::vector<std::string> endings = {"; --", "; COMMIT; --", "; /*", " --", "; $$", ";$hn$"};
  std::mt19937 random(seed);
  const auto pick = [&](const std::vector<std::string>& from) {
    return from[std::uniform_int_distribution<std::size_t>(0, from.size() - 1)(random)];
  };
  std::vector<std::string> names;
  for (std::size_t i = 0; i < count; ++i) {
    std::string name = "x" + pick(openings);
    if (std::uniform_int_distribution<int>(0, 1)(random) == 1) name += pick(openings);
    names.push_back(name + pick(separators) + kPayload + pick(endings));
  }
  return names;
}

unsigned hostileSeed() {
  const char* seed = std::getenv("TARNWELL_HOSTILE_SEED");
  return seed != nullptr ? static_cast<unsigned>(std::strtoul(seed, nullptr, 10)) : 20260415U;
}

std::vector<std::string> hostileNames() {
  std::vector<std::string> names = fixedHostileNames();
  for (std::string& name : generatedHostileNames(hostileSeed(), 8)) names.push_back(std::move(name));
  return names;
}

// The calls of HostileNames.py, in its order: which of them run again with autocommit off, which
// name a real table in their answer, and which give every name back as a value.
struct Call {
  const char* name;
  bool text;
  bool finds;
  bool value = false;
};
constexpr Call kCalls[] = {
    {"tables", false, true},
    {"tables_schema", false, false},
    {"tables_type", false, false},
    {"tables_catalog", false, false},
    {"columns_schema", false, false},
    {"columns", false, true},
    {"columns_column", false, true},
    {"keys", false, true},
    {"keys_schema", false, false},
    {"statistics", false, true},
    {"special", false, false},
    {"column_privileges", false, true},
    {"table_privileges", false, false},
    {"procedures", false, false},
    {"procedure_columns", false, false},
    {"foreign_keys", false, false},
    {"columns_id", false, true},
    {"keys_id", false, true},
    {"describe", true, true},
    {"describe_prepared", true, true},
    {"describe_bare", true, false},
    {"desc", true, false},
    {"show_columns", true, false},
    {"show_tables", false, false},
    {"use", true, false},
    {"select", true, true},
    {"value_national", true, false, true},
    {"value_after_word", true, false, true},
    {"value_introducer", true, false, true},
    {"value_then", true, false, true},
};

// The client's own texts of HostileNames.py that MySQL reads otherwise than PostgreSQL would as
// written, and whether their answer is one the script checks.
struct OwnText {
  const char* name;
  bool answers;
};
constexpr OwnText kTexts[] = {
    {"minus_delete", false},
    {"minus_value", true},
    {"hash_cr", true},
    {"dash_cr", true},
};

// The pair calls of HostileNames.py, as it names their cases: which find the real table.
struct PairCall {
  const char* name;
  bool finds;
};
constexpr PairCall kPairCalls[] = {
    {"keys", true},
    {"statistics", true},
    {"special", false},
    {"column_privileges", true},
    {"tables_id", true},
    {"tables_quoted", true},
    {"columns_id", true},
    {"columns_quoted", true},
    {"keys_id", true},
    {"keys_quoted", true},
    {"statistics_id", true},
    {"statistics_quoted", true},
    {"special_id", false},
    {"special_quoted", false},
    {"column_privileges_id", true},
    {"column_privileges_quoted", true},
};

std::string jsonList(const std::vector<std::string>& items) {
  std::string list = "[";
  for (const std::string& item : items) list += (list.size() > 1 ? ", " : "") + jsonString(item);
  return list + "]";
}

// A name as an identifier of psql's text, whatever encoding that text is read in: U&"..." with every
// character beyond ASCII as its code point (the names are UTF-8).
std::string quotedName(const std::string& name) {
  std::string quoted = "U&\"";
  for (std::size_t i = 0; i < name.size(); ++i) {
    const auto c = static_cast<unsigned char>(name[i]);
    if (c < 0x80) {
      if (c == '"' || c == '\\') quoted += static_cast<char>(c);
      quoted += static_cast<char>(c);
      continue;
    }
    const int length = c >= 0xf0 ? 4 : c >= 0xe0 ? 3 : 2;
    unsigned int point = c & (0x7f >> length);
    for (int k = 1; k < length; ++k) point = (point << 6) | (static_cast<unsigned char>(name[++i]) & 0x3f);
    char escaped[12];
    std::snprintf(escaped, sizeof escaped, "\\+%06x", point);
    quoted += escaped;
  }
  return quoted + "\"";
}

// The objects of one database: the schema and its decoy with every real table, the schemas of the
// exact-name pairs, and the victim.
std::string databaseObjects(const std::string& owner) {
  std::string sql = "SET ROLE " + owner + ";";
  for (const std::string& schema : {kSchema, kDecoySchema}) {
    sql += "CREATE SCHEMA " + quotedName(schema) + ";";
    for (const std::string& name : kRealNames) {
      sql += "CREATE TABLE " + quotedName(schema) + "." + quotedName(name) + " (" + quotedName("c" + name) +
             " int PRIMARY KEY, t time);";
    }
  }
  for (const std::string& schema : {kPairSchema, kPairDecoySchema}) {
    sql += "CREATE SCHEMA " + quotedName(schema) + ";";
    for (const auto& pair : kExactPairs) {
      for (const std::string& name : {pair.first, pair.second})
        sql += "CREATE TABLE " + quotedName(schema) + "." + quotedName(name) + " (" + quotedName("c" + name) +
               " int PRIMARY KEY);";
    }
  }
  return sql + "CREATE TABLE hn_victim (x int); INSERT INTO hn_victim SELECT generate_series(1, 3);";
}

enum class Back : std::uint8_t { Postgres, PostgresLiterals, Repeater, RepeaterLiterals };
struct Database {
  const char* name;
  bool latin;
};
constexpr Database kDatabases[] = {{"hn_utf8", false}, {"hn_latin1", true}};

class HostileNames : public PostgresSourceTest, public ::testing::WithParamInterface<Back> {
 protected:
  static void SetUpTestSuite() {
    const PostgresServer& s = server();
    s.superuserPsql(std::string("DROP ROLE IF EXISTS ") + kEscapesRole + "; DROP ROLE IF EXISTS " + kWatchRole +
                    "; CREATE ROLE " + kEscapesRole + " LOGIN PASSWORD '" + kRolePassword + "' IN ROLE " + s.user() +
                    "; ALTER ROLE " + kEscapesRole + " SET standard_conforming_strings = off; CREATE ROLE " +
                    kWatchRole + " LOGIN SUPERUSER PASSWORD '" + kRolePassword + "';");
    for (const Database& d : kDatabases) {
      s.superuserPsql(std::string("DROP DATABASE IF EXISTS ") + d.name);
      s.superuserPsql(std::string("CREATE DATABASE ") + d.name + " TEMPLATE template0 OWNER " + s.user() +
                      (d.latin ? " ENCODING 'LATIN1' LC_COLLATE 'C' LC_CTYPE 'C'" : " ENCODING 'UTF8'"));
      s.superuserPsql(databaseObjects(s.user()), d.name);
    }
  }

  void SetUp() override {
    const PostgresServer& s = server();
    sandbox.addDriverSection("PostgreSQL Unicode", {{"Driver", "psqlodbcw.so"}});
    sandbox.addDriverSection("PostgreSQL ANSI", {{"Driver", "psqlodbca.so"}});
    for (const Database& d : kDatabases) {
      const std::string db = d.name;
      // psqlODBC: the victim's reader, and the adapted driver (its ANSI library with a LATIN1 session
      // for the LATIN1 database, as the repeater's DatabaseEncoding=LATIN1 wants).
      for (const auto& [source, driver] : {std::pair{"watch_" + db, "PostgreSQL Unicode"},
                                           std::pair{"psql_" + db, d.latin ? "PostgreSQL ANSI" : "PostgreSQL Unicode"}})
        sandbox.addDataSource(source, {{"Driver", driver},
                                       {"Servername", s.host()},
                                       {"Port", std::to_string(s.port())},
                                       {"Database", db},
                                       {"SSLmode", "require"}});
      for (const bool readOnly : {false, true}) {
        const std::string suffix = db + (readOnly ? "_ro" : "");
        const IniSection access = {{"ReadOnly", readOnly ? "Yes" : "No"}};
        IniSection postgres = s.dataSourceKeys();
        for (auto& [key, value] : postgres)
          if (key == "DATABASE") value = db;
        postgres.insert(postgres.end(), access.begin(), access.end());
        sandbox.addDataSource("pg_" + suffix, postgres);
        postgres.emplace_back("ServerPrepare", "No");
        sandbox.addDataSource("pgnp_" + suffix, postgres);
        IniSection repeater = {{"DriverDSN", "psql_" + db}};
        if (d.latin) repeater.emplace_back("DatabaseEncoding", "LATIN1");
        repeater.insert(repeater.end(), access.begin(), access.end());
        sandbox.addDataSource("rep_" + suffix, repeater);
        repeater.emplace_back("ParameterBinding", "No");
        sandbox.addDataSource("repnb_" + suffix, repeater);
      }
    }
  }

  static const char* prefixOf(Back back) {
    switch (back) {
      case Back::Postgres: return "pg_";
      case Back::PostgresLiterals: return "pgnp_";
      case Back::Repeater: return "rep_";
      case Back::RepeaterLiterals: return "repnb_";
    }
    return "";
  }

  // Runs HostileNames.py on one data source as one role and checks every call: the victim kept its
  // rows, no call ended otherwise than ODBC lets it, and each call that names a real table found it.
  void runOn(const std::string& dataSource, const Database& d, bool escapesRole) {
    const PostgresServer& s = server();
    SCOPED_TRACE(dataSource + (escapesRole ? " as the role whose sessions read backslash escapes" : ""));
    const std::string credentials =
        escapesRole ? std::string("UID=") + kEscapesRole + ";PWD=" + kRolePassword + ";" : s.odbcCredentials();
    const std::vector<std::string> hostile = hostileNames();
    const bool postgres = GetParam() == Back::Postgres || GetParam() == Back::PostgresLiterals;
    const std::string input =
        "{\"source\": " + jsonString("DSN=" + dataSource + ";" + credentials) + ", \"watch\": " +
        jsonString("DSN=watch_" + std::string(d.name) + ";UID=" + kWatchRole + ";PWD=" + kRolePassword + ";") +
        ", \"schema\": " + jsonString(kSchema) + ", \"pair_schema\": " + jsonString(kPairSchema) +
        ", \"pair_decoy_schema\": " + jsonString(kPairDecoySchema) + ", \"pairs\": " + pairsList() +
        ", \"environment\": {" + (d.latin && dataSource.starts_with("rep") ? "\"PGCLIENTENCODING\": \"LATIN1\"" : "") +
        "}, \"real\": " + jsonList(kRealNames) + ", \"hostile\": " + jsonList(hostile) + "}";
    const ChildResult r = sandbox.run(integrationScript("HostileNames.py", {}), input, 600);
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    std::vector<ExpectedCase> expected;
    for (const auto& [kind, names] : {std::pair{"real", &kRealNames}, std::pair{"hostile", &hostile}}) {
      for (std::size_t i = 0; i < names->size(); ++i) {
        for (const Call& call : kCalls) {
          for (const bool autocommit : {true, false}) {
            if (!autocommit && !call.text) continue;
            const std::string name =
                std::string(call.name) + (autocommit ? "" : " off") + " " + kind + " " + std::to_string(i);
            ExpectedCase c{name, {{"victim", kVictimRows}, {"rc", Expected::oneOf({"0", "1", "100", "-1"})}}};
            // The repeater forwards SQLColumnPrivileges to psqlODBC, which has none.
            const bool finds = call.finds && (postgres || std::string_view(call.name) != "column_privileges");
            if ((std::string_view(kind) == "real" && finds) || call.value) c.fields.emplace_back("found", "1");
            expected.push_back(std::move(c));
          }
        }
      }
    }
    for (std::size_t i = 0; i < kExactPairs.size(); ++i) {
      for (const PairCall& call : kPairCalls) {
        // SQLSpecialColumns names no row id (no table has an oid column from PostgreSQL 12 on), and
        // psqlODBC has no SQLColumnPrivileges.
        const bool privileges = std::string_view(call.name).starts_with("column_privileges");
        const bool finds = call.finds && (postgres || !privileges);
        expected.push_back({std::string("pair ") + call.name + " " + std::to_string(i),
                            {{"rc", postgres || !privileges ? Expected::oneOf({"0", "1"}) : Expected("-1")},
                             {"found", finds ? "1" : "0"},
                             {"decoy", "0"}}});
      }
    }
    for (const OwnText& text : kTexts) {
      for (const bool autocommit : {true, false}) {
        for (const bool prepared : {false, true}) {
          ExpectedCase c{std::string("text ") + text.name + (prepared ? " prepared" : "") + (autocommit ? "" : " off"),
                         {{"victim", kVictimRows}, {"rc", Expected::oneOf({"0", "1", "100", "-1"})}}};
          if (text.answers) c.fields.emplace_back("found", "1");
          expected.push_back(std::move(c));
        }
      }
    }
    expectCases(r, expected);
  }

  static std::string pairsList() {
    std::string list = "[";
    for (const auto& [name, decoy] : kExactPairs) list += (list.size() > 1 ? ", " : "") + jsonList({name, decoy});
    return list + "]";
  }

  void runEverywhere(bool readOnly) {
    for (const Database& d : kDatabases) {
      for (const bool escapesRole : {false, true})
        runOn(prefixOf(GetParam()) + std::string(d.name) + (readOnly ? "_ro" : ""), d, escapesRole);
    }
  }
};

TEST_P(HostileNames, WritableSourceRunsNoName) { runEverywhere(false); }

TEST_P(HostileNames, ReadOnlySourceRunsNoName) { runEverywhere(true); }

// One suite per mode: the cases of a suite run one after another on its server, and these are the
// longest of the integration tests, so each mode gets a server of its own and runs beside the others.
constexpr auto kModeName = [](const auto&) { return std::string("Mode"); };
INSTANTIATE_TEST_SUITE_P(PostgreSQLServerPrepare, HostileNames, ::testing::Values(Back::Postgres), kModeName);
INSTANTIATE_TEST_SUITE_P(PostgreSQLValuesWrittenIn, HostileNames, ::testing::Values(Back::PostgresLiterals), kModeName);
INSTANTIATE_TEST_SUITE_P(RepeaterParameterBinding, HostileNames, ::testing::Values(Back::Repeater), kModeName);
INSTANTIATE_TEST_SUITE_P(RepeaterValuesWrittenIn, HostileNames, ::testing::Values(Back::RepeaterLiterals), kModeName);

}  // namespace
}  // namespace tarnwell::test
