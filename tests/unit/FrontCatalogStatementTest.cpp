// The front statement's catalog answers over a scripted back end: what reaches the back end, what
// the cache learns, and how failures come back.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/handles/Environment.h"
#include "framework/handles/Statement.h"
#include "harness/FrontTestSupport.h"

namespace tarnwell {
namespace {

// One row the scripted back end reports for SQLColumns: schema, column name, ODBC type code and
// type name. ScriptedStatement fills every other cell of the row with fixed values.
struct ScriptedColumn {
  const char* schema;
  const char* column;
  SQLSMALLINT type;
  const char* typeName;
};

// A back-end statement whose catalog calls each log one line to the connection's shared calls
// vector, then either succeed or post an 08S01 record and return the scripted answer. It holds
// references to the connection's rows, answer and calls, so the connection must outlive it, and a
// test that changes them after the statement exists is seen at once.
class ScriptedStatement : public test::ServerlessStatement {
 public:
  ScriptedStatement(Connection* connection, const std::vector<ScriptedColumn>& rows, SQLRETURN& answer,
                    std::vector<std::string>& calls)
      : ServerlessStatement(connection), rows_(rows), answer_(answer), calls_(calls) {}

  SQLRETURN columns(const SQLCHAR* catalog, SQLSMALLINT catalogLength, const SQLCHAR* schema, SQLSMALLINT schemaLength,
                    const SQLCHAR* table, SQLSMALLINT tableLength, const SQLCHAR* column,
                    SQLSMALLINT columnLength) override {
    // The log line is the table argument read as a terminated string, followed by its length
    // argument; SQL_NTS prints as -3, as in "columns my\\_t -3".
    calls_.push_back("columns " + std::string(reinterpret_cast<const char*>(table)) + " " +
                     std::to_string(tableLength));
    // The answer is checked before the base call, so a failing call builds no rows.
    if (answer_ != SQL_SUCCESS) return fail();
    // The base class's columns runs first and its return value is ignored; the scripted rows are
    // appended after it.
    static_cast<void>(
        Statement::columns(catalog, catalogLength, schema, schemaLength, table, tableLength, column, columnLength));
    for (const auto& row : rows_) {
      // Each row has 18 cells. The table name is always "t", the type code fills both DATA_TYPE
      // (cell 5) and SQL_DATA_TYPE (cell 14), and IS_NULLABLE is "YES".
      appendRow({std::nullopt, row.schema, "t", row.column, row.type, row.typeName, 10, 10, 0, 10, 1, std::nullopt,
                 std::nullopt, row.type, std::nullopt, std::nullopt, 1, "YES"});
    }
    return SQL_SUCCESS;
  }
  SQLRETURN tables(const SQLCHAR*, SQLSMALLINT, const SQLCHAR*, SQLSMALLINT, const SQLCHAR* table, SQLSMALLINT,
                   const SQLCHAR* types, SQLSMALLINT typesLength) override {
    // The type list is printed between brackets, so an empty list shows as "[]". The front must
    // forward a null list as an empty terminated string, as the last test checks.
    calls_.push_back("tables " + std::string(reinterpret_cast<const char*>(table)) + " [" +
                     reinterpret_cast<const char*>(types) + "] " + std::to_string(typesLength));
    return answer_ == SQL_SUCCESS ? SQL_SUCCESS : fail();
  }
  SQLRETURN primaryKeys(const SQLCHAR*, SQLSMALLINT, const SQLCHAR*, SQLSMALLINT, const SQLCHAR*,
                        SQLSMALLINT) override {
    calls_.push_back("primaryKeys");
    return answer_ == SQL_SUCCESS ? SQL_SUCCESS : fail();
  }

 private:
  // Posts exactly one diagnostic (state 08S01, native 77) on the back-end statement and passes the
  // scripted code on, so tests can see how the front repackages it.
  SQLRETURN fail() {
    getDiagnosticHeader().postDiagnostic("08S01", 77, "link gone", -1, -1);
    return answer_;
  }
  const std::vector<ScriptedColumn>& rows_;
  SQLRETURN& answer_;
  std::vector<std::string>& calls_;
};

class ScriptedConnection : public test::TestConnection {
 public:
  // The version "09.06.0000" reads as major version 9 under majorVersionOf.
  explicit ScriptedConnection(Environment* environment) : TestConnection(environment) { dbmsVersion = "09.06.0000"; }
  // Every statement the front creates shares this connection's rows, answer and calls by
  // reference.
  std::unique_ptr<Statement> createStatement() override {
    return std::make_unique<ScriptedStatement>(this, rows, answer, calls);
  }

  std::vector<ScriptedColumn> rows;
  SQLRETURN answer = SQL_SUCCESS;
  std::vector<std::string> calls;
};

using ScriptedFront = test::FrontOver<ScriptedConnection>;

// A front session over the scripted connection, opened with the given DBMS name and version 90600.
struct Fixture : test::FrontSession<ScriptedFront> {
  explicit Fixture(const std::string& dbms) : FrontSession(dbms, 90600) {}
  // Sends schema and table as terminated strings, with catalog and column null.
  SQLRETURN columns(const char* schema, const char* table) {
    return statement->columns(nullptr, 0, reinterpret_cast<const SQLCHAR*>(schema), SQL_NTS,
                              reinterpret_cast<const SQLCHAR*>(table), SQL_NTS, nullptr, 0);
  }
  std::vector<std::string> cached(const std::string& schema, const std::string& table) {
    std::vector<std::string> out;
    for (const auto* r : front->getColumnsForTable(schema, table, true, true)) {
      out.push_back(r->column + ":" + std::to_string(r->type));
    }
    return out;
  }
  // Reads DATA_TYPE (column 5) as a short from every remaining row; it stops at the first fetch
  // that is not SQL_SUCCESS, so the cursor is used up afterwards.
  std::vector<SQLSMALLINT> dataTypes() {
    std::vector<SQLSMALLINT> out;
    while (statement->fetch() == SQL_SUCCESS) {
      SQLSMALLINT type = 0;
      SQLLEN indicator = 0;
      EXPECT_EQ(statement->getData(5, SQL_C_SSHORT, &type, sizeof type, &indicator), SQL_SUCCESS);
      out.push_back(type);
    }
    return out;
  }
};

// The name "DB2/LINUXX8664" selects the DB2 dialect, which maps DB2's own type codes: -350 becomes
// -1 and -96 becomes 12, while the standard timestamp and date codes pass through.
TEST(FrontCatalogStatement, Db2ColumnsAreMappedAndClobsCached) {
  Fixture f("DB2/LINUXX8664");
  f.front->back->rows = {{"S", "DOC", -350, "CLOB"},
                         {"S", "NOTES", -350, "DBCLOB"},
                         {"S", "G", -96, "VARGRAPHIC"},
                         {"S", "AT", SQL_TYPE_TIMESTAMP, "TIMESTAMP"},
                         {"S", "D", SQL_TYPE_DATE, "DATE"}};
  // The backslash escapes the underscore, so the pattern names the one table my_t.
  ASSERT_EQ(f.columns("S", "my\\_t"), SQL_SUCCESS);
  // The back end's SQLColumns gets the pattern as the client gave it, which matches my_t alone.
  EXPECT_EQ(f.front->back->calls.back(), "columns my\\_t -3");
  EXPECT_EQ(f.dataTypes(), (std::vector<SQLSMALLINT>{-1, -1, 12, 93, 91}));
  // Only the CLOB column and the timestamp column are cached. The DBCLOB, VARGRAPHIC and DATE
  // columns are dropped.
  EXPECT_EQ(f.cached("s", "t"), (std::vector<std::string>{"DOC:-1", "AT:93"}));
  // The schema map is keyed by the unescaped table name.
  EXPECT_EQ(f.front->getTableSchema("my_t"), "S");

  // Asking again replaces what the cache knew of the table rather than adding to it.
  f.front->back->rows = {{"S", "AT", SQL_TYPE_TIMESTAMP, "TIMESTAMP"}};
  // The new rows again carry table "t", so they overwrite that table's entry: AT stays and DOC
  // goes.
  ASSERT_EQ(f.columns("S", "t"), SQL_SUCCESS);
  EXPECT_EQ(f.cached("S", "T"), (std::vector<std::string>{"AT:93"}));
}

// A later SQLColumns call with a null schema must not erase the schema learned from an earlier
// call.
TEST(FrontCatalogStatement, NullSchemaLeavesTheSchemaMapAlone) {
  Fixture f("PostgreSQL");
  ASSERT_EQ(f.columns("sales", "t"), SQL_SUCCESS);
  ASSERT_EQ(f.statement->columns(nullptr, 0, nullptr, 0, reinterpret_cast<const SQLCHAR*>("t"), SQL_NTS, nullptr, 0),
            SQL_SUCCESS);
  EXPECT_EQ(f.front->getTableSchema("t"), "sales");
}

// Runs each of the three catalog calls on a fresh session whose back end fails.
TEST(FrontCatalogStatement, BackEndFailureBecomesOneFrontRecordAndMarksTheLinkLost) {
  using Call = SQLRETURN (*)(Fixture&);
  const Call calls[] = {
      [](Fixture& f) { return f.columns("s", "t"); },
      [](Fixture& f) {
        return f.statement->tables(nullptr, 0, nullptr, 0, reinterpret_cast<const SQLCHAR*>("t"), SQL_NTS, nullptr, 0);
      },
      [](Fixture& f) {
        return f.statement->primaryKeys(nullptr, 0, nullptr, 0, reinterpret_cast<const SQLCHAR*>("t"), SQL_NTS);
      },
  };
  for (const Call call : calls) {
    Fixture f("PostgreSQL");
    f.front->back->answer = SQL_ERROR;
    ASSERT_EQ(call(f), SQL_ERROR);
    SQLCHAR state[6] = {};
    SQLCHAR message[256] = {};
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    // The front returns the back end's state and native code in exactly one record, with no second
    // record.
    ASSERT_EQ(f.statement->getDiagRec(1, state, &native, message, sizeof message, &length), SQL_SUCCESS);
    EXPECT_STREQ(reinterpret_cast<char*>(state), "08S01");
    EXPECT_EQ(native, 77);
    // The back end's record as it is, under the front's own prefix.
    EXPECT_STREQ(reinterpret_cast<char*>(message), "[Brimel][PostgreSQL] link gone");
    EXPECT_EQ(f.statement->getDiagRec(2, state, &native, message, sizeof message, &length), SQL_NO_DATA);
    // An 08S01 from the back end marks the front as disconnected.
    EXPECT_FALSE(f.front->isConnected());

    // Lost: the next call answers at once.
    f.front->back->calls.clear();
    // Once the link is lost, the front fails at once without calling the back end, which leaves
    // the log empty.
    EXPECT_EQ(call(f), SQL_ERROR);
    EXPECT_TRUE(f.front->back->calls.empty());
  }
}

// A columns call first leaves the front's own result set in place. A following tables call must
// forward to the back end and drop that result.
TEST(FrontCatalogStatement, TablesForwardsAnEmptyTypeListAndDropsTheFrontsOwnResult) {
  Fixture f("PostgreSQL");
  ASSERT_EQ(f.columns("s", "t"), SQL_SUCCESS);
  ASSERT_NE(f.statement->getResultSet(), nullptr);
  ASSERT_EQ(f.statement->tables(nullptr, 0, nullptr, 0, reinterpret_cast<const SQLCHAR*>("t"), SQL_NTS, nullptr, 0),
            SQL_SUCCESS);
  EXPECT_EQ(f.front->back->calls.back(), "tables t [] -3");
  // The client now reads the back end's rows, not the SQLColumns rows that were there.
  EXPECT_EQ(f.statement->getResultSet(), nullptr);
}

}  // namespace
}  // namespace tarnwell
