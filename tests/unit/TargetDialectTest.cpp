// The seam between the MySQL front and its back ends: the front asks the dialect its pair
// registered, never the DBMS name; what it learnt of one server never speaks for the next; and the
// back end of a connect comes from the table of back ends the environment was given.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "dialect/PostgresDialect.h"
#include "driver/BackEnds.h"
#include "framework/handles/BackEndRegistry.h"
#include "framework/descriptors/Descriptor.h"
#include "framework/handles/Environment.h"
#include "framework/handles/Statement.h"
#include "harness/FrontTestSupport.h"

namespace tarnwell {
namespace {

// Records every text and answers SQLTables with `tableRows` rows.
class RecordingStatement : public test::ServerlessStatement {
 public:
  RecordingStatement(Connection* connection, std::vector<std::string>& texts, int tableRows)
      : ServerlessStatement(connection), texts_(texts), tableRows_(tableRows) {}
  SQLRETURN runText(const std::string& text, SQLLEN) override {
    texts_.push_back(text);
    return SQL_SUCCESS;
  }
  SQLRETURN describeCol(SQLUSMALLINT, SQLCHAR*, SQLSMALLINT, SQLSMALLINT*, SQLSMALLINT* type, SQLULEN*, SQLSMALLINT*,
                        SQLSMALLINT*) override {
    *type = SQL_TYPE_TIME;
    return SQL_SUCCESS;
  }
  SQLRETURN tables(const SQLCHAR* catalog, SQLSMALLINT catalogLength, const SQLCHAR* schema, SQLSMALLINT schemaLength,
                   const SQLCHAR* table, SQLSMALLINT tableLength, const SQLCHAR* types,
                   SQLSMALLINT typesLength) override {
    texts_.push_back("SQLTables");
    const SQLRETURN rc =
        Statement::tables(catalog, catalogLength, schema, schemaLength, table, tableLength, types, typesLength);
    for (int k = 0; k < tableRows_; ++k) appendRow({std::nullopt, "SYSCAT", "COLUMNS", "VIEW", std::nullopt});
    return rc;
  }

 private:
  std::vector<std::string>& texts_;
  int tableRows_;
};

class NamedBackEnd : public test::TestConnection {
 public:
  explicit NamedBackEnd(Environment* environment) : TestConnection(environment) { dbmsVersion = "1.0"; }
  std::unique_ptr<Statement> createStatement() override {
    return std::make_unique<RecordingStatement>(this, texts, tableRows);
  }
  std::vector<std::string> texts;
  int tableRows = 0;
};

// A dialect that answers what no real database would, and counts what it was asked.
class MarkingDialect : public TargetDialect {
 public:
  explicit MarkingDialect(int& detections) : detections_(detections) {}
  void detect(MySQLImpersonatorConnection&) override { ++detections_; }
  std::string nativeType() const override { return "marked " + std::to_string(detections_); }
  SQLRETURN rewrite(DialectContext&, std::string& text) override {
    text = "/* seen */ " + text;
    return SQL_SUCCESS;
  }
  std::string finish(std::string text) override { return text + " /* finished */"; }
  SQLSMALLINT describedColumnType(SQLSMALLINT) const override { return SQL_WVARCHAR; }
  LastInsertIdQuery lastInsertIdQuery() const override { return {"SELECT 42", {}, false, {}}; }

 private:
  int& detections_;
};

enum class Registered { Marking, Plain, Db2, Postgres };

class Pair : public test::FrontOver<NamedBackEnd> {
 public:
  Pair(Environment* env, const std::string& name, Registered registered)
      : FrontOver(env, name), registered_(registered) {}
  std::unique_ptr<TargetDialect> createDialect(const std::string&) override {
    switch (registered_) {
      case Registered::Marking: return std::make_unique<MarkingDialect>(detections);
      case Registered::Db2: return std::make_unique<Db2Dialect>(back->dbmsName);
      case Registered::Postgres: return std::make_unique<PostgresDialect>(*back, 150000, "No");
      case Registered::Plain: break;
    }
    return std::make_unique<TargetDialect>();
  }
  int detections = 0;

 private:
  Registered registered_;
};

using Fixture = test::FrontSession<Pair>;

// A back end that calls itself PostgreSQL gets nothing of PostgreSQL's unless its pair registers
// that dialect: the front's choices follow the dialect alone.
TEST(TargetDialectSeam, TheFrontAsksTheDialectNotTheName) {
  Fixture f("PostgreSQL", Registered::Marking);
  ASSERT_EQ(f.exec("SELECT DAYOFWEEK(`d`) FROM `t` WHERE `d`='0000-00-00'"), SQL_SUCCESS);
  ASSERT_FALSE(f.front->back->texts.empty());
  EXPECT_EQ(f.front->back->texts.back(),
            "/* seen */ SELECT DAYOFWEEK(\"d\") FROM \"t\" WHERE \"d\" IS NULL /* finished */");
  SQLSMALLINT type = 0;
  ASSERT_EQ(f.statement->describeCol(1, nullptr, 0, nullptr, &type, nullptr, nullptr, nullptr), SQL_SUCCESS);
  EXPECT_EQ(type, SQL_WVARCHAR);
  (void)f.exec("SELECT LAST_INSERT_ID()");
  EXPECT_EQ(f.front->back->texts.back(), "/* seen */ SELECT 42 /* finished */");
  EXPECT_EQ(f.front->getNativeDbmsType(), "marked 1");
}

TEST(TargetDialectSeam, ANameAloneBringsNoDialect) {
  struct Case {
    const char* name;
    Registered registered;
    SQLSMALLINT boundPatterns;
  };
  const Case cases[] = {
      // The plain dialect: quoting and zero dates only, whatever the name says.
      {"DB2/LINUXX8664", Registered::Plain, 0},
      {"PostgreSQL", Registered::Plain, 0},
      // DB2 LUW's dialect binds the pattern as a parameter of the back-end statement.
      {"DB2/LINUXX8664", Registered::Db2, 1},
  };
  for (const auto& c : cases) {
    Fixture f(c.name, c.registered);
    ASSERT_EQ(f.exec("SELECT `a` FROM `t` WHERE `a` LIKE '%x%'"), SQL_SUCCESS) << c.name;
    // A back end that substitutes parameters writes the bound pattern back as a literal.
    EXPECT_EQ(f.front->back->texts.back(), "SELECT \"a\" FROM \"t\" WHERE \"a\" LIKE '%x%'") << c.name;
    const auto* front = static_cast<MySQLImpersonatorStatement*>(f.statement.get());
    EXPECT_EQ(front->getTargetStatement()->getAppParamDesc()->getCount(), c.boundPatterns) << c.name;
    // No query for LAST_INSERT_ID without a dialect that knows one.
    const std::size_t sent = f.front->back->texts.size();
    (void)f.exec("SELECT LAST_INSERT_ID()");
    EXPECT_EQ(f.front->back->texts.size(), sent + (c.registered == Registered::Db2 ? 1 : 0)) << c.name;
  }
}

// A PostgreSQL database's session stays UTF-8 on every source: a text that would set another client
// encoding is refused by the front before the back end hears of it, each time it comes, also where
// SET NAMES does not open the text (a leading one is the front's own, and changes nothing).
TEST(TargetDialectSeam, PostgresTextsKeepTheClientEncoding) {
  Fixture f("PostgreSQL", Registered::Postgres);
  struct Case {
    const char* text;
    const char* sent;  // what the back end runs; null: nothing
  };
  const Case cases[] = {
      {"SET NAMES 'SJIS'", nullptr},
      {"SET NAMES 'SJIS'; SELECT 1 AS a", "SELECT 1 AS a"},
      {"SELECT 1 AS a; SET NAMES 'SJIS'", nullptr},
      {"SELECT 1 AS a; SET NAMES 'SJIS'", nullptr},
      {"SET `client_encoding` TO 'BIG5'", nullptr},
      {"select 1 as a; SET LOCAL client_encoding = gbk", nullptr},
      {"SELECT set_config('client_encoding', 'SJIS', false)", nullptr},
      // The front quotes the name, as it quotes every name.
      {"SET client_encoding TO 'UTF-8'", "SET \"client_encoding\" TO 'UTF-8'"},
      {"DISCARD ALL", "DISCARD ALL"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::size_t before = f.front->back->texts.size();
    const SQLRETURN rc = f.exec(c.text);
    if (c.sent == nullptr && std::string(c.text).rfind("SET NAMES", 0) != 0) {
      EXPECT_EQ(rc, SQL_ERROR);
      SQLCHAR state[6] = {};
      SQLINTEGER native = 0;
      SQLCHAR message[512] = {};
      SQLSMALLINT length = 0;
      ASSERT_EQ(SQLGetDiagRec(SQL_HANDLE_STMT, f.handle(), 1, state, &native, message, sizeof message, &length),
                SQL_SUCCESS);
      EXPECT_STREQ(reinterpret_cast<const char*>(state), "0A000");
      EXPECT_NE(std::string(reinterpret_cast<const char*>(message)).find("client_encoding"), std::string::npos);
      EXPECT_EQ(f.front->back->texts.size(), before);
    } else if (c.sent == nullptr) {
      EXPECT_EQ(rc, SQL_SUCCESS);
      EXPECT_EQ(f.front->back->texts.size(), before);
    } else {
      EXPECT_EQ(rc, SQL_SUCCESS);
      ASSERT_EQ(f.front->back->texts.size(), before + 1);
      EXPECT_EQ(f.front->back->texts.back(), c.sent);
    }
  }
  const std::string prepared = "SELECT 1 AS a; SET NAMES 'SJIS'";
  EXPECT_EQ(f.statement->prepare(reinterpret_cast<const SQLCHAR*>(prepared.c_str()), SQL_NTS), SQL_ERROR);
}

TEST(TargetDialectSeam, Db2FlavourComesFromTheProbe) {
  for (const int rows : {1, 0}) {
    auto env = std::unique_ptr<Environment>(createEnvironment());
    Pair front(env.get(), "DB2/LINUXX8664", Registered::Db2);
    front.back->tableRows = rows;
    ASSERT_EQ(front.connect("dsn", "u", "p"), SQL_SUCCESS);
    EXPECT_EQ(front.getNativeDbmsType(), rows == 1 ? "DB2 LUW" : "DB2 AS400");
    EXPECT_EQ(front.back->texts, std::vector<std::string>{"SQLTables"});
  }
  EXPECT_TRUE(Db2Dialect::isDb2For400Name("DB2/400 SQL"));
  EXPECT_FALSE(Db2Dialect::isDb2For400Name("DB2/40"));
}

// A reconnect may reach another server: the name, version, type, dialect and column types learnt
// from the first must not answer for the second.
TEST(TargetDialectSeam, EveryConnectStartsFromNothingLearnt) {
  auto env = std::unique_ptr<Environment>(createEnvironment());
  Pair front(env.get(), "First", Registered::Marking);
  ASSERT_EQ(front.connect("dsn", "u", "p"), SQL_SUCCESS);
  EXPECT_STREQ(front.getNativeDbmsName(), "First");
  EXPECT_EQ(front.getNativeDbmsVersion(), "1.0");
  front.setTableSchema("t", "s");
  front.addColumnType("s", "t", "c", SQL_TYPE_TIME);

  front.back->dbmsName = "Second";
  front.back->dbmsVersion = "2.0";
  ASSERT_EQ(front.disconnect(), SQL_SUCCESS);
  ASSERT_EQ(front.connect("dsn", "u", "p"), SQL_SUCCESS);
  EXPECT_STREQ(front.getNativeDbmsName(), "Second");
  EXPECT_EQ(front.getNativeDbmsVersion(), "2.0");
  EXPECT_EQ(front.getNativeDbmsType(), "marked 2");
  EXPECT_EQ(front.getTableSchema("t"), "");
  EXPECT_TRUE(front.getColumnsForTable("s", "t", true, true).empty());
}

std::unique_ptr<Connection> makeNamed(Environment* env) {
  return std::make_unique<Pair>(env, "named", Registered::Plain);
}
std::unique_ptr<Connection> makeFallback(Environment* env) {
  return std::make_unique<Pair>(env, "fallback", Registered::Plain);
}

TEST(BackEndRegistry, TheTypeChoosesAnEntryOrTheFallback) {
  BackEndRegistry registry;
  registry.add("NAMED", &makeNamed);
  auto env = std::unique_ptr<Environment>(createEnvironment());
  const auto identify = [&](const char* text) {
    return env->identifyDriver(reinterpret_cast<const SQLCHAR*>(text), SQL_NTS);
  };
  // Without a table of back ends the framework makes no connection.
  EXPECT_EQ(identify("Type=named"), nullptr);
  env->setBackEnds(&registry);
  auto named = identify("Type=named");
  ASSERT_NE(named, nullptr);
  EXPECT_STREQ(static_cast<Pair*>(named.get())->back->dbmsName.c_str(), "named");
  EXPECT_EQ(identify("Type=other"), nullptr);  // no fallback registered
  registry.add("", &makeFallback);
  auto other = identify("Type=other");
  ASSERT_NE(other, nullptr);
  EXPECT_STREQ(static_cast<Pair*>(other.get())->back->dbmsName.c_str(), "fallback");
  EXPECT_TRUE(registry.names("NAMED"));
  EXPECT_FALSE(registry.names(""));
  // The driver's own table names PostgreSQL and falls back to the repeater.
  EXPECT_TRUE(driverBackEnds().names("POSTGRESQL"));
  EXPECT_NE(driverBackEnds().find("ANYTHING"), nullptr);
}

}  // namespace
}  // namespace tarnwell
