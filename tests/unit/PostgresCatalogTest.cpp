// The catalog functions of a PostgreSQL statement against a throwaway server, on a small schema of
// tables, a view, keys, indexes and a function. Server results are read from the statement's libpq
// result, results built in memory from its MemoryRecordset.
#include <libpq-fe.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "framework/diagnostics/DiagnosticRecord.h"
#include "framework/handles/Environment.h"
#include "framework/results/MemoryRecordset.h"
#include "harness/ConnectionTestSupport.h"
#include "harness/PostgresServer.h"
#include "postgres/PostgresConnection.h"
#include "postgres/PostgresStatement.h"

namespace tarnwell {
namespace {

using test::PostgresServer;
using Cell = std::optional<std::string>;
using Rows = std::vector<std::vector<Cell>>;

// Schema that most tests here read. It runs once per suite as superuser in the server's default
// database. Dropping it first lets a rerun start clean. pg_shadow_copy, xinv12, xinvoice and the
// view named tables probe how names pick a relation's kind. The single column grant is the only
// row that ColumnPrivilegesFromInformationSchema expects. victim is owned by the login role, so a
// DROP smuggled through an argument could succeed, which makes its survival meaningful.
constexpr const char* kFixture = R"SQL(
drop schema if exists catfix cascade;
create schema catfix;
grant usage on schema catfix to tarnwell;
create table catfix.orders (id integer primary key, code varchar(12) not null unique, note varchar,
  placed date, at time, stamp timestamp, total numeric(10,2) default 0, flag bool, body text);
create index orders_placed_idx on catfix.orders (placed, total, flag);
create table catfix.order_lines (order_id integer, line int2, primary key (order_id, line));
create view catfix.big_orders as select id, total from catfix.orders where total > 100;
create function catfix.order_count() returns bigint language sql as 'select count(*) from catfix.orders';
create table catfix.pg_shadow_copy (x int);
create table catfix.xinv12 (x int);
create table catfix.xinvoice (x int);
create view catfix.tables as select 1 as x;
grant select (code) on catfix.orders to tarnwell;
create table catfix.victim (x int);
alter table catfix.victim owner to tarnwell;
)SQL";

// Reinterprets a C string for the driver API without copying. The pointer is borrowed, so the
// string (often a temporary's c_str()) must outlive the call.
const SQLCHAR* text(const char* s) { return reinterpret_cast<const SQLCHAR*>(s); }

// One server shared by the whole suite; every test gets its own environment, connection and
// statement.
class PostgresCatalogTest : public ::testing::Test {
 protected:
  // Runs once before the first test, so the fixture's objects exist for every test. Tests that
  // need other objects create and drop them themselves.
  static void SetUpTestSuite() {
    PostgresServer& server = PostgresServer::shared();
    server.start();
    server.superuserPsql(kFixture, server.database());
  }

  PostgresServer& server = PostgresServer::shared();
  // Declared before conn and stmt, so members are destroyed in reverse order: statement first,
  // then connection, then environment.
  std::unique_ptr<Environment> env{createEnvironment()};
  std::unique_ptr<PostgresConnection> conn;
  std::unique_ptr<PostgresStatement> stmt;

  // Every test starts connected to the default database with no extra keywords.
  void SetUp() override { connect(""); }

  // Can be called again inside a test, for example after changing the ODBC version or to reach
  // another database. A gtest fatal assertion here returns only from this helper, which leaves
  // stmt null.
  void connect(const std::string& extra, const std::string& database = "") {
    // The old statement belongs to the old connection, so it is released before that connection is
    // replaced.
    stmt.reset();
    conn = std::make_unique<PostgresConnection>(env.get());
    // The database sits in braces so a name such as cat'db passes as one value. extra goes last,
    // which lets a test add keywords such as IncludeViews=Yes;.
    const std::string s = "SERVER=" + server.host() + ";Port=" + std::to_string(server.port()) + ";DATABASE={" +
                          (database.empty() ? server.database() : database) + "};SSLMODE=disable;UID=" + server.user() +
                          ";PWD=" + server.password() + ";" + extra;
    ASSERT_TRUE(SQL_SUCCEEDED(
        conn->driverConnect(nullptr, text(s.c_str()), SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT)));
    // Takes the new statement as a PostgresStatement owned by the fixture; the next line stops the
    // test if none came back.
    stmt = test::ownedAs<PostgresStatement>(conn->createStatement());
    ASSERT_NE(stmt, nullptr);
  }

  // The rows of the server's result; `names` gets the column names.
  Rows serverRows(std::vector<std::string>* names = nullptr) const {
    Rows rows;
    // A null result, or one with no tuples, yields no rows.
    PGresult* result = stmt->getResult();
    if (result == nullptr) return rows;
    if (names != nullptr) {
      names->clear();
      // PQfname gives the names in result order, so names[i] labels cell i of every row.
      for (int c = 0; c < PQnfields(result); ++c) names->emplace_back(PQfname(result, c));
    }
    for (int r = 0; r < PQntuples(result); ++r) {
      auto& row = rows.emplace_back();
      for (int c = 0; c < PQnfields(result); ++c)
        row.push_back(PQgetisnull(result, r, c) ? Cell{} : Cell{PQgetvalue(result, r, c)});
    }
    return rows;
  }

  // The rows built in memory, without the bookmark cell.
  Rows memoryRows() const {
    Rows rows;
    // dynamic_cast yields null when the current result set is not built in memory, and an empty
    // list is returned then.
    const auto* memory = dynamic_cast<const MemoryRecordset*>(stmt->getResultSet());
    if (memory == nullptr) return rows;
    for (const auto& source : memory->getRows()) {
      auto& row = rows.emplace_back();
      // Starts at 1 because cell 0 holds the bookmark; a cell whose present flag is false becomes
      // a null Cell.
      for (std::size_t c = 1; c < source.size(); ++c) row.push_back(source[c].present ? Cell{source[c].text} : Cell{});
    }
    return rows;
  }

  std::string sqlState() const {
    // Diagnostic records are numbered from 1. Without one the state is "", so a streamed failure
    // message shows nothing extra.
    const DiagnosticRecord* record = stmt->getDiagnosticHeader().getRecord(1);
    return record != nullptr ? record->getSqlstate() : "";
  }

  bool victimExists() const {
    // Asks as superuser outside the test's connection, so the answer doesn't depend on what that
    // connection can see; psql output starting with "1" means a count of one.
    return server.superuserPsql("select count(*) from pg_class where relname = 'victim'", server.database())
        .starts_with("1");
  }
};

// The table is given as ORDERS and still found as orders. Cells follow the ODBC SQLColumns layout:
// 3 COLUMN_NAME, 4 DATA_TYPE, 5 TYPE_NAME, 6 COLUMN_SIZE, 10 NULLABLE, 12 COLUMN_DEF, 16
// ORDINAL_POSITION, 17 IS_NULLABLE. DATA_TYPE holds ODBC codes, for example 4 INTEGER, 12 VARCHAR,
// 91 DATE and -1 LONGVARCHAR. bool is reported as VARCHAR of size 5.
TEST_F(PostgresCatalogTest, ColumnsDescribeEachColumn) {
  ASSERT_EQ(stmt->columns(nullptr, 0, text("catfix"), SQL_NTS, text("ORDERS"), SQL_NTS, nullptr, 0), SQL_SUCCESS);
  std::vector<std::string> names;
  const Rows rows = serverRows(&names);
  ASSERT_EQ(names.size(), 18u);
  EXPECT_EQ(names[0], "table_cat");
  EXPECT_EQ(names[17], "is_nullable");
  ASSERT_EQ(rows.size(), 9u);
  struct Expected {
    const char* column;
    const char* dataType;
    const char* typeName;
    const char* columnSize;
    const char* nullable;
    const char* ordinal;
  } expected[] = {
      {"id", "4", "int4", "10", "0", "1"},
      {"code", "12", "varchar", "12", "0", "2"},
      {"note", "12", "varchar", "1073741824", "1", "3"},
      {"placed", "91", "date", "10", "1", "4"},
      {"at", "92", "time", "8", "1", "5"},
      {"stamp", "93", "timestamp", "21", "1", "6"},
      {"total", "2", "numeric", "15", "1", "7"},
      {"flag", "12", "bool", "5", "1", "8"},
      {"body", "-1", "text", "1073741824", "1", "9"},
  };
  for (const Expected& e : expected) {
    SCOPED_TRACE(e.column);
    // Rows are found by COLUMN_NAME, not by position, so the check doesn't depend on row order; a
    // null cell compares unequal to every name.
    const auto row = std::find_if(rows.begin(), rows.end(), [&](const auto& r) { return r[3] == e.column; });
    ASSERT_NE(row, rows.end());
    EXPECT_EQ((*row)[0], Cell{server.database()});
    EXPECT_EQ((*row)[1], Cell{"catfix"});
    EXPECT_EQ((*row)[2], Cell{"orders"});
    EXPECT_EQ((*row)[4], Cell{e.dataType});
    EXPECT_EQ((*row)[5], Cell{e.typeName});
    EXPECT_EQ((*row)[6], Cell{e.columnSize});
    EXPECT_EQ((*row)[10], Cell{e.nullable});
    EXPECT_EQ((*row)[16], Cell{e.ordinal});
    // IS_NULLABLE must agree with NULLABLE: "0" gives "NO", and "1" gives "YES".
    EXPECT_EQ((*row)[17], Cell{std::string(e.nullable) == "0" ? "NO" : "YES"});
  }
  const auto total = std::find_if(rows.begin(), rows.end(), [](const auto& r) { return r[3] == "total"; });
  // The preceding loop already asserted that a total row exists, so dereferencing the iterator is
  // sound here.
  EXPECT_EQ((*total)[12], Cell{"0"});  // COLUMN_DEF through pg_get_expr
}

TEST_F(PostgresCatalogTest, ColumnsInAnOdbc2Environment) {
  // The version is set before reconnecting, so the new connection answers in ODBC 2 terms. That
  // means 12 result columns instead of 18, and date as type 9 instead of 91.
  ASSERT_EQ(env->setOdbcVersion(SQL_OV_ODBC2), SQL_SUCCESS);
  connect("");
  // The column pattern pl% keeps only placed out of the nine columns.
  ASSERT_EQ(stmt->columns(nullptr, 0, text("catfix"), SQL_NTS, text("orders"), SQL_NTS, text("pl%"), SQL_NTS),
            SQL_SUCCESS);
  std::vector<std::string> names;
  const Rows rows = serverRows(&names);
  EXPECT_EQ(names.size(), 12u);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0][3], Cell{"placed"});
  EXPECT_EQ(rows[0][4], Cell{"9"});
}

TEST_F(PostgresCatalogTest, PrimaryKeysStatisticsAndProcedures) {
  // Cells follow SQLPrimaryKeys: 3 COLUMN_NAME, 4 KEY_SEQ, 5 PK_NAME. Key columns come back in key
  // order, order_id then line.
  ASSERT_EQ(stmt->primaryKeys(nullptr, 0, text("catfix"), SQL_NTS, text("order_lines"), SQL_NTS), SQL_SUCCESS);
  Rows rows = serverRows();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0][2], Cell{"order_lines"});
  EXPECT_EQ(rows[0][3], Cell{"order_id"});
  EXPECT_EQ(rows[0][4], Cell{"1"});
  EXPECT_EQ(rows[1][3], Cell{"line"});
  EXPECT_EQ(rows[1][5], Cell{"PRIMARY"});

  // SQL_INDEX_UNIQUE drops orders_placed_idx. orders_pkey and the index behind the unique code
  // column remain, each with NON_UNIQUE (cell 3) equal to "0".
  ASSERT_EQ(stmt->statistics(nullptr, 0, text("catfix"), SQL_NTS, text("orders"), SQL_NTS, SQL_INDEX_UNIQUE, 0),
            SQL_SUCCESS);
  rows = serverRows();
  ASSERT_EQ(rows.size(), 2u);  // orders_pkey first, then the unique code index
  EXPECT_EQ(rows[0][5], Cell{"orders_pkey"});
  EXPECT_EQ(rows[0][8], Cell{"id"});
  EXPECT_EQ(rows[1][8], Cell{"code"});
  for (const auto& row : rows) EXPECT_EQ(row[3], Cell{"0"});

  ASSERT_EQ(stmt->statistics(nullptr, 0, text("catfix"), SQL_NTS, text("orders"), SQL_NTS, SQL_INDEX_ALL, 0),
            SQL_SUCCESS);
  // Every row has TYPE 3, so the answer holds no table-statistics row, only index rows.
  rows = serverRows();
  // INDEX_NAME, NON_UNIQUE, ORDINAL_POSITION and COLUMN_NAME: unique indexes first, the primary key
  // ahead, each column of the three-column index in index order.
  std::vector<std::string> indexes;
  for (const auto& row : rows) {
    EXPECT_EQ(row[6], Cell{"3"});  // TYPE: btree, not clustered
    // Keys are built as INDEX_NAME, NON_UNIQUE, ORDINAL_POSITION and COLUMN_NAME. For example, the
    // second column of the three-column index gives "orders_placed_idx 1 2 total".
    indexes.push_back(*row[5] + " " + *row[3] + " " + *row[7] + " " + *row[8]);
  }
  EXPECT_EQ(indexes,
            (std::vector<std::string>{"orders_pkey 0 1 id", "orders_code_key 0 1 code", "orders_placed_idx 1 1 placed",
                                      "orders_placed_idx 1 2 total", "orders_placed_idx 1 3 flag"}));

  // Only order_count lives in catfix. PROCEDURE_TYPE (cell 7) is "2", which is SQL_PT_FUNCTION.
  ASSERT_EQ(stmt->procedures(nullptr, 0, text("catfix"), SQL_NTS, nullptr, 0), SQL_SUCCESS);
  rows = serverRows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0][1], Cell{"catfix"});
  EXPECT_EQ(rows[0][2], Cell{"order_count"});
  EXPECT_EQ(rows[0][7], Cell{"2"});
}

TEST_F(PostgresCatalogTest, ColumnPrivilegesFromInformationSchema) {
  // Of catfix.orders, only code was granted to the login role, and exactly that one row is
  // expected: grantee in cell 5, privilege in cell 6.
  ASSERT_EQ(stmt->columnPrivileges(nullptr, 0, text("catfix"), SQL_NTS, text("orders"), SQL_NTS, nullptr, 0),
            SQL_SUCCESS);
  const Rows rows = serverRows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0][3], Cell{"code"});
  EXPECT_EQ(rows[0][5], Cell{"tarnwell"});
  EXPECT_EQ(rows[0][6], Cell{"SELECT"});
}

// The schema is given as CATFIX and still matches catfix. Each case lists name:TABLE_TYPE in byte
// order of the names. An empty type list gives every kind: pg_shadow_copy counts as a system
// table, while xinv12 and the view named tables never appear. A quoted, comma-separated list and a
// lower-case type are both accepted, and BASE TABLE matches nothing.
TEST_F(PostgresCatalogTest, TablesByTypeList) {
  struct Case {
    const char* types;
    std::vector<std::string> expected;  // name:type in relation-name order
  } cases[] = {
      {"",
       {"big_orders:VIEW", "order_lines:TABLE", "orders:TABLE", "pg_shadow_copy:SYSTEM TABLE", "victim:TABLE",
        "xinvoice:TABLE"}},
      {"'TABLE', 'VIEW'", {"big_orders:VIEW", "order_lines:TABLE", "orders:TABLE", "victim:TABLE", "xinvoice:TABLE"}},
      {"system table", {"pg_shadow_copy:SYSTEM TABLE"}},
      {"BASE TABLE", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.types);
    ASSERT_EQ(stmt->tables(nullptr, 0, text("CATFIX"), SQL_NTS, nullptr, 0, text(c.types), SQL_NTS), SQL_SUCCESS);
    std::vector<std::string> got;
    for (const auto& row : serverRows()) {
      EXPECT_EQ(row[0], Cell{server.database()});
      // REMARKS (cell 4) is null in every row.
      EXPECT_EQ(row[4], Cell{});
      got.push_back(*row[2] + ":" + *row[3]);
    }
    EXPECT_EQ(got, c.expected);
  }
}

// A table named without wildcards is listed with the type its name gives it, or not at all, as in
// the whole list; the name as written and in lower case may be of different kinds ("Pg_Tab" is a
// table, "pg_tab" a system table), and a name that the type list keeps out is asked again in any
// case, which may find another relation.
TEST_F(PostgresCatalogTest, TablesByNameListWhatTheWholeListHolds) {
  // Ten relations whose names differ only in case, in a digit after xinv, or in a pg_ or sql_
  // start. They live in their own schema so they stay out of the catfix lists.
  server.superuserPsql(
      "drop schema if exists catkinds cascade; create schema catkinds; grant usage on schema catkinds to tarnwell;"
      "create table catkinds.\"Pg_Tab\" (x int); create table catkinds.pg_tab (x int);"
      "create table catkinds.xinv7 (x int); create table catkinds.xinv (x int); create table catkinds.plain (x int);"
      "create view catkinds.tables as select 1 as x; create view catkinds.sql_v as select 1 as x;"
      "create view catkinds.pg_v as select 1 as x; create view catkinds.\"Plain_V\" as select 1 as x;"
      "create view catkinds.\"Columns\" as select 1 as x;",
      server.database());
  // For example, pg\_tab with no types finds only the system table pg_tab. With TABLE it finds
  // Pg_Tab instead, and with 'SYSTEM TABLE' Pg\_Tab finds pg_tab alone. XINV finds xinv, but xinv7
  // finds nothing.
  struct Case {
    const char* table;
    const char* types;
    std::vector<std::string> expected;  // name:type in relation-name order
  } cases[] = {
      {"%", "", {"Columns:VIEW", "Pg_Tab:TABLE", "Plain_V:VIEW", "pg_tab:SYSTEM TABLE", "plain:TABLE", "xinv:TABLE"}},
      {"pg\\_tab", "", {"pg_tab:SYSTEM TABLE"}},
      {"pg\\_tab", "TABLE", {"Pg_Tab:TABLE"}},
      {"Pg\\_Tab", "", {"Pg_Tab:TABLE", "pg_tab:SYSTEM TABLE"}},
      {"Pg\\_Tab", "'SYSTEM TABLE'", {"pg_tab:SYSTEM TABLE"}},
      {"PG\\_TAB", "", {"pg_tab:SYSTEM TABLE"}},
      {"xinv7", "", {}},
      {"XINV", "", {"xinv:TABLE"}},
      {"tables", "VIEW", {}},
      {"columns", "", {"Columns:VIEW"}},
      {"sql\\_v", "", {}},
      {"pg\\_v", "VIEW", {}},
      {"plain\\_v", "VIEW", {"Plain_V:VIEW"}},
      {"plain\\_v", "TABLE", {}},
      {"PLAIN", "'TABLE', 'VIEW'", {"plain:TABLE"}},
      {"plain", "VIEW", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.table) + " of " + c.types);
    // On failure, the streamed SQLSTATE tells which error the call raised.
    ASSERT_EQ(stmt->tables(nullptr, 0, text("catkinds"), SQL_NTS, text(c.table), SQL_NTS, text(c.types), SQL_NTS),
              SQL_SUCCESS)
        << sqlState();
    std::vector<std::string> got;
    for (const auto& row : serverRows()) got.push_back(*row[2] + ":" + *row[3]);
    EXPECT_EQ(got, c.expected);
  }
  // Skipped when an assertion above ends the test early; the next run's drop if exists clears what
  // was left.
  server.superuserPsql("drop schema catkinds cascade", server.database());
}

// A system table's prefix and the xinv names are told by the first characters of a name: the names
// that differ from them in their last character, in letter case, or by the byte just beyond a
// prefix's are ordinary tables.
TEST_F(PostgresCatalogTest, TablesTellSystemAndXinvNamesByTheirFirstCharacters) {
  // Each name is created in double quotes so its case and punctuation stay as written.
  std::string fixture =
      "drop schema if exists catedge cascade; create schema catedge; grant usage on schema catedge to tarnwell;";
  // pg`x follows pg_ by one byte in ASCII. xinv/ and xinv: sit just below and just above the
  // digits, so they stay ordinary tables while xinv0 and xinv9z are left out of every list.
  for (const char* table : {"PG_X", "pg", "pg_", "pg_x", "pg`x", "pga", "sql", "sql_", "sqlx", "xinv", "xinv/", "xinv0",
                            "xinv9z", "xinv:", "xinv\xc3\xa9"}) {
    fixture += std::string("create table catedge.\"") + table + "\" (x int);";
  }
  fixture += "create view catedge.\"pg`v\" as select 1 as x; create view catedge.pg_v as select 1 as x;";
  server.superuserPsql(fixture, server.database());
  struct Case {
    const char* types;
    // Byte order puts upper case first: PG_X sorts before pg, and it is a plain table because the
    // prefix is matched in lower case only.
    std::vector<std::string> expected;  // name:type in the order of the names' bytes
  } cases[] = {
      {"",
       {"PG_X:TABLE", "pg:TABLE", "pg_:SYSTEM TABLE", "pg_x:SYSTEM TABLE", "pg`v:VIEW", "pg`x:TABLE", "pga:TABLE",
        "sql:TABLE", "sql_:SYSTEM TABLE", "sqlx:TABLE", "xinv:TABLE", "xinv/:TABLE", "xinv::TABLE",
        "xinv\xc3\xa9:TABLE"}},
      {"SYSTEM TABLE", {"pg_:SYSTEM TABLE", "pg_x:SYSTEM TABLE", "sql_:SYSTEM TABLE"}},
      {"TABLE",
       {"PG_X:TABLE", "pg:TABLE", "pg`x:TABLE", "pga:TABLE", "sql:TABLE", "sqlx:TABLE", "xinv:TABLE", "xinv/:TABLE",
        "xinv::TABLE", "xinv\xc3\xa9:TABLE"}},
      {"VIEW", {"pg`v:VIEW"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.types);
    // Both patterns match every name of one or more characters, so the two answers must be equal.
    for (const char* table : {"%", "_%"}) {  // every relation, and through the pattern's own text
      ASSERT_EQ(stmt->tables(nullptr, 0, text("catedge"), SQL_NTS, text(table), SQL_NTS, text(c.types), SQL_NTS),
                SQL_SUCCESS)
          << sqlState();
      std::vector<std::string> got;
      for (const auto& row : serverRows()) got.push_back(*row[2] + ":" + *row[3]);
      EXPECT_EQ(got, c.expected);
    }
  }
  // Removes the catedge relations so they don't appear in later tests; a failed assertion above
  // skips this, and the next run's drop if exists clears them.
  server.superuserPsql("drop schema catedge cascade", server.database());
}

TEST_F(PostgresCatalogTest, IncludeViewsListsViewsWhateverTheTypeList) {
  // With this keyword set on the connection, big_orders is listed under the type TABLE, reported
  // as VIEW.
  connect("IncludeViews=Yes;");
  ASSERT_EQ(stmt->tables(nullptr, 0, text("catfix"), SQL_NTS, text("big%"), SQL_NTS, text("TABLE"), SQL_NTS),
            SQL_SUCCESS);
  const Rows rows = serverRows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0][3], Cell{"VIEW"});
}

TEST_F(PostgresCatalogTest, TablesListsBuiltInMemory) {
  // Catalog % with every other argument empty returns one row built in memory: the database as
  // TABLE_CAT, TABLE_TYPE "", and schema, name and remarks null.
  ASSERT_EQ(stmt->tables(text("%"), SQL_NTS, nullptr, 0, nullptr, 0, nullptr, 0), SQL_SUCCESS);
  Rows rows = memoryRows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0], (std::vector<Cell>{server.database(), {}, {}, "", {}}));

  // Type % alone returns the three kinds in memory, TABLE first, then SYSTEM TABLE, then VIEW.
  ASSERT_EQ(stmt->tables(nullptr, 0, nullptr, 0, nullptr, 0, text("%"), SQL_NTS), SQL_SUCCESS);
  rows = memoryRows();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0][3], Cell{"TABLE"});
  EXPECT_EQ(rows[1][3], Cell{"SYSTEM TABLE"});
  EXPECT_EQ(rows[2][3], Cell{"VIEW"});

  // Schema % alone is answered by the server: a five-column list of schemas with a null TABLE_CAT,
  // among them catfix.
  ASSERT_EQ(stmt->tables(nullptr, 0, text("%"), SQL_NTS, nullptr, 0, nullptr, 0), SQL_SUCCESS);
  std::vector<std::string> names;
  rows = serverRows(&names);
  EXPECT_EQ(names.size(), 5u);
  EXPECT_NE(std::find_if(rows.begin(), rows.end(), [](const auto& r) { return r[1] == "catfix"; }), rows.end());
  for (const auto& row : rows) EXPECT_EQ(row[0], Cell{});
}

TEST_F(PostgresCatalogTest, TablePrivilegesAndSpecialColumns) {
  // The answer is built in memory: one row per privilege, SELECT, INSERT, UPDATE and DELETE. Each
  // row has a null catalog, schema "", the table argument %, grantor _SYSTEM and grantee the
  // connecting user, and is not grantable.
  ASSERT_EQ(stmt->tablePrivileges(nullptr, 0, nullptr, 0, text("%"), SQL_NTS), SQL_SUCCESS);
  Rows rows = memoryRows();
  ASSERT_EQ(rows.size(), 4u);
  const char* privileges[] = {"SELECT", "INSERT", "UPDATE", "DELETE"};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(rows[i], (std::vector<Cell>{{}, "", "%", "_SYSTEM", server.user(), privileges[i], "NO"}));
  }

  // No table has an oid column on this server: there is no row id to name.
  ASSERT_EQ(stmt->specialColumns(SQL_BEST_ROWID, nullptr, 0, text("catfix"), SQL_NTS, text("orders"), SQL_NTS,
                                 SQL_SCOPE_SESSION, SQL_NULLABLE),
            SQL_SUCCESS);
  EXPECT_TRUE(memoryRows().empty());

  // A table that doesn't exist gives the same empty answer, not an error.
  ASSERT_EQ(stmt->specialColumns(SQL_BEST_ROWID, nullptr, 0, text("catfix"), SQL_NTS, text("nothing_here"), SQL_NTS,
                                 SQL_SCOPE_SESSION, SQL_NULLABLE),
            SQL_SUCCESS);
  EXPECT_TRUE(memoryRows().empty());
  // SQL_ROWVER also names no column for orders.
  ASSERT_EQ(stmt->specialColumns(SQL_ROWVER, nullptr, 0, text("catfix"), SQL_NTS, text("orders"), SQL_NTS,
                                 SQL_SCOPE_SESSION, SQL_NULLABLE),
            SQL_SUCCESS);
  EXPECT_TRUE(memoryRows().empty());
}

TEST_F(PostgresCatalogTest, HostilePatternsFindNothingAndDropNothing) {
  // Each pattern carries quotes and SQL text: a single quote, a backslash before a quote, and
  // doubled quotes. Each must be matched as data.
  const char* hostile[] = {
      "x'); DROP TABLE catfix.victim; --",
      "x\\'); DROP TABLE catfix.victim; --",
      "x'' or true) or (''='",
  };
  for (const char* pattern : hostile) {
    SCOPED_TRACE(pattern);
    const SQLCHAR* p = text(pattern);
    // The same text goes to every argument. Each call must succeed with no rows, and victim must
    // still exist afterwards.
    EXPECT_EQ(stmt->columns(nullptr, 0, p, SQL_NTS, p, SQL_NTS, p, SQL_NTS), SQL_SUCCESS) << sqlState();
    EXPECT_TRUE(serverRows().empty());
    EXPECT_EQ(stmt->tables(nullptr, 0, p, SQL_NTS, p, SQL_NTS, nullptr, 0), SQL_SUCCESS) << sqlState();
    EXPECT_TRUE(serverRows().empty());
    EXPECT_EQ(stmt->primaryKeys(nullptr, 0, p, SQL_NTS, p, SQL_NTS), SQL_SUCCESS) << sqlState();
    EXPECT_TRUE(serverRows().empty());
    EXPECT_EQ(stmt->statistics(nullptr, 0, p, SQL_NTS, p, SQL_NTS, SQL_INDEX_ALL, 0), SQL_SUCCESS) << sqlState();
    EXPECT_TRUE(serverRows().empty());
    EXPECT_EQ(stmt->procedures(nullptr, 0, p, SQL_NTS, p, SQL_NTS), SQL_SUCCESS) << sqlState();
    EXPECT_TRUE(serverRows().empty());
    EXPECT_EQ(stmt->columnPrivileges(nullptr, 0, p, SQL_NTS, p, SQL_NTS, p, SQL_NTS), SQL_SUCCESS) << sqlState();
    EXPECT_TRUE(serverRows().empty());
    EXPECT_TRUE(victimExists());
  }
}

TEST_F(PostgresCatalogTest, PatternsIgnoreCaseAndKeepWildcards) {
  // Upper case matches lower case, and the trailing _ matches one character: order_lines matches,
  // orders is too short.
  ASSERT_EQ(stmt->tables(nullptr, 0, text("catfix"), SQL_NTS, text("ORDER_LINE_"), SQL_NTS, nullptr, 0), SQL_SUCCESS);
  ASSERT_EQ(serverRows().size(), 1u);
  // An escaped underscore is a plain underscore: "order\_lines" does not match "orderXlines".
  ASSERT_EQ(stmt->tables(nullptr, 0, text("catfix"), SQL_NTS, text("order\\_lines"), SQL_NTS, nullptr, 0), SQL_SUCCESS);
  ASSERT_EQ(serverRows().size(), 1u);
}

// Which relations a table argument finds, in a database whose own rules lower letters beyond ASCII
// ("İ" to "i", "É" to "é"): names are compared in any case of their ASCII letters only, on both
// sides. SQLTables reads the argument as a pattern, SQLPrimaryKeys, SQLStatistics and
// SQLSpecialColumns as a name: "_", "%" and "\" are letters of it, and a name is found as written
// or in lower case through the index on names, and only when neither is there in any case. With
// SQL_ATTR_METADATA_ID on, every one reads it as an identifier: quoted, exactly; unquoted, in
// lower case, as the server reads a name. None of these tables has an oid column, so
// SQLSpecialColumns names no row id for any of them.
TEST_F(PostgresCatalogTest, TableArgumentsFindTheirRelations) {
  const std::string database = "cat_names";
  // A separate database with its own collation and character type; PostgreSQL only allows a
  // collation other than the template's when it is created from template0.
  server.superuserPsql("drop database if exists " + database);
  server.superuserPsql("create database " + database +
                       " template template0 encoding 'UTF8' lc_collate 'C' lc_ctype 'C.UTF-8'");
  // 63 bytes, starting with an upper-case L. l63 is the same name in lower case, and l63 plus one
  // more l is one byte longer than any table here.
  const std::string longName = "L" + std::string(62, 'l');
  std::string tables;
  for (const std::string name : {"CaseT", "caset", "my_tab", "myXtab", "my\\_tab", "end", "end\\", "100%",
                                 "\xc4\xb0nfo", "info", "Info", "Caf\xc3\xa9", "CAF\xc3\x89", longName.c_str()}) {
    // Every table gets a primary key so SQLPrimaryKeys has a row for each one; the extra index on
    // my_tab gives SQLStatistics several rows for it.
    tables += "create table public.\"" + name + "\" (id int primary key, v int);";
  }
  server.superuserPsql(tables + "create index on public.\"my_tab\" (v, id);", database);
  connect("", database);

  struct Case {
    const char* schema;
    std::string table;
    std::string byPattern;     // SQLTables
    std::string byName;        // SQLPrimaryKeys and SQLStatistics
    std::string byIdentifier;  // all three with SQL_ATTR_METADATA_ID on
  };
  const std::string l63(63, 'l');
  // Tracing CaseT: by pattern and by name it finds both CaseT and caset, but as an identifier it
  // is lowered and finds only caset. "CaseT" in quotes is a name with quote letters, so it finds
  // nothing except as an identifier. Cas_T finds both only as a pattern. caf plus its two
  // non-ASCII bytes matches only Caf with the same bytes, since only ASCII letters are folded.
  const Case cases[] = {
      {"public", "caset", "caset", "caset", "caset"},
      {"public", "CASET", "caset", "caset", "caset"},
      {"public", "CaseT", "CaseT caset", "CaseT caset", "caset"},
      {"public", "\"CaseT\"", "", "", "CaseT"},
      {"public", " \"CaseT\"  ", "", "", "CaseT"},
      {"public", "Cas_T", "CaseT caset", "", ""},
      {"public", "cas\\_t", "", "", ""},
      {"public", "my_tab", "myXtab my_tab", "my_tab", "my_tab"},
      // A name is no pattern: an escape is a backslash of it, table my\_tab and never my_tab.
      {"public", "my\\_tab", "my_tab", "my\\_tab", "my\\_tab"},
      {"public", "MY\\_TAB", "my_tab", "my\\_tab", "my\\_tab"},
      {"public", "my%", "myXtab my\\_tab my_tab", "", ""},
      {"public", "end\\", "end", "end\\", "end\\"},
      {"public", "end", "end", "end", "end"},
      {"public", "100\\%", "100%", "", ""},
      {"public", "100%", "100%", "100%", "100%"},
      {"public", "\xc4\xb0nfo", "\xc4\xb0nfo", "\xc4\xb0nfo", "\xc4\xb0nfo"},
      {"public", "\xc4\xb0NFO", "\xc4\xb0nfo", "\xc4\xb0nfo", "\xc4\xb0nfo"},
      {"public", "INFO", "info", "info", "info"},
      {"public", "Info", "Info info", "Info info", "info"},
      {"public", "\"Info\"", "", "", "Info"},
      {"public", "_nfo", "Info info \xc4\xb0nfo", "", ""},
      {"public", "CAF\xc3\x89", "CAF\xc3\x89", "CAF\xc3\x89", ""},
      {"public", "caf\xc3\xa9", "Caf\xc3\xa9", "Caf\xc3\xa9", ""},
      {"public", l63, longName, longName, ""},
      {"public", "\"" + longName + "\"", "", "", longName},
      {"public", l63 + "l", "", "", ""},
      {"PUBLIC", "CASET", "caset", "caset", "caset"},
      {"\"public\"", "caset", "", "", "caset"},
      {"\"PUBLIC\"", "caset", "", "", ""},
      // A schema is a name too where the table is.
      {"pub%", "caset", "caset", "", ""},
      {"other", "caset", "", "", ""},
      {"pg_catalog", "PG_CLASS", "pg_class", "pg_class", "pg_class"},
  };
  // The distinct TABLE_NAMEs of the server's answer, in its order.
  const auto tablesOf = [&]() {
    // Consecutive rows of one table, such as the several statistics rows of my_tab, count once, so
    // each string lists a table once per run of rows.
    std::string found;
    std::string last;
    for (const auto& row : serverRows()) {
      if (*row[2] == last) continue;
      last = *row[2];
      found += (found.empty() ? "" : " ") + last;
    }
    return found;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.schema) + "." + c.table);
    const SQLCHAR* schema = text(c.schema);
    const SQLCHAR* table = text(c.table.c_str());
    ASSERT_EQ(stmt->tables(nullptr, 0, schema, SQL_NTS, table, SQL_NTS, nullptr, 0), SQL_SUCCESS) << sqlState();
    EXPECT_EQ(tablesOf(), c.byPattern);
    ASSERT_EQ(stmt->primaryKeys(nullptr, 0, schema, SQL_NTS, table, SQL_NTS), SQL_SUCCESS) << sqlState();
    EXPECT_EQ(tablesOf(), c.byName);
    ASSERT_EQ(stmt->statistics(nullptr, 0, schema, SQL_NTS, table, SQL_NTS, SQL_INDEX_ALL, 0), SQL_SUCCESS);
    EXPECT_EQ(tablesOf(), c.byName);
    ASSERT_EQ(stmt->specialColumns(SQL_BEST_ROWID, nullptr, 0, schema, SQL_NTS, table, SQL_NTS, SQL_SCOPE_SESSION,
                                   SQL_NULLABLE),
              SQL_SUCCESS);
    EXPECT_TRUE(memoryRows().empty());
    // Each case turns identifier reading on and then back off, so the next case starts with names
    // and patterns again.
    ASSERT_EQ(stmt->setMetadataId(SQL_TRUE), SQL_SUCCESS);
    ASSERT_EQ(stmt->tables(nullptr, 0, schema, SQL_NTS, table, SQL_NTS, nullptr, 0), SQL_SUCCESS) << sqlState();
    EXPECT_EQ(tablesOf(), c.byIdentifier) << "SQLTables";
    ASSERT_EQ(stmt->primaryKeys(nullptr, 0, schema, SQL_NTS, table, SQL_NTS), SQL_SUCCESS) << sqlState();
    EXPECT_EQ(tablesOf(), c.byIdentifier) << "SQLPrimaryKeys";
    ASSERT_EQ(stmt->statistics(nullptr, 0, schema, SQL_NTS, table, SQL_NTS, SQL_INDEX_ALL, 0), SQL_SUCCESS);
    EXPECT_EQ(tablesOf(), c.byIdentifier) << "SQLStatistics";
    ASSERT_EQ(stmt->setMetadataId(SQL_FALSE), SQL_SUCCESS);
  }
  // PostgreSQL refuses to drop a database while a session is connected to it, so the statement and
  // connection go first.
  stmt.reset();
  conn.reset();
  server.superuserPsql("drop database " + database);
}

// A schema argument of the calls about one table is a name as well: its "_", "%", "'" and "\" are
// letters of it, and every schema that a pattern would let in is a decoy with the same table.
TEST_F(PostgresCatalogTest, SchemaArgumentsOfNameCallsAreNames) {
  const std::string database = "cat_schemas";
  server.superuserPsql("drop database if exists " + database);
  server.superuserPsql("create database " + database + " template template0 encoding 'UTF8'");
  // Decoy schemas: each holds plain_t, and their names differ only in case, in a wildcard, or in a
  // quote or backslash.
  const char* schemas[] = {"s_1", "sQ1", "s%1", "s'1", "S_1", "s\\_1", "s1\\"};
  std::string objects;
  for (const char* schema : schemas) {
    std::string quoted = "\"" + std::string(schema) + "\"";
    objects += "create schema " + quoted + "; create table " + quoted + ".plain_t (id int primary key);";
  }
  server.superuserPsql(objects, database);
  connect("", database);
  struct Case {
    const char* schema;
    const char* byName;        // the schemas SQLPrimaryKeys and SQLStatistics answer
    const char* byIdentifier;  // with SQL_ATTR_METADATA_ID on
  };
  // Tracing: S_1 by name finds S_1 as written and s_1 in lower case. sq1 exists in neither form,
  // so the search then ignores ASCII case and finds sQ1. As an identifier, sq1 is lowered to sq1,
  // which is absent, and nothing is found.
  const Case cases[] = {
      {"s_1", "s_1", "s_1"}, {"S_1", "S_1 s_1", "s_1"},   {"\"S_1\"", "", "S_1"},   {"s%1", "s%1", "s%1"},
      {"s'1", "s'1", "s'1"}, {"s\\_1", "s\\_1", "s\\_1"}, {"s1\\", "s1\\", "s1\\"}, {"s1", "", ""},
      {"S%1", "s%1", "s%1"}, {"sq1", "sQ1", ""},
  };
  const auto schemasOf = [&]() {
    std::string found;
    // TABLE_SCHEM is cell 1; a null prints as NULL so a wrong answer stays visible. plain_t has
    // one index, so each schema appears once.
    for (const auto& row : serverRows()) found += (found.empty() ? "" : " ") + row[1].value_or("NULL");
    return found;
  };
  for (const bool identifiers : {false, true}) {
    ASSERT_EQ(stmt->setMetadataId(identifiers ? SQL_TRUE : SQL_FALSE), SQL_SUCCESS);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.schema) + (identifiers ? " as an identifier" : ""));
      const char* expected = identifiers ? c.byIdentifier : c.byName;
      ASSERT_EQ(stmt->primaryKeys(nullptr, 0, text(c.schema), SQL_NTS, text("plain_t"), SQL_NTS), SQL_SUCCESS)
          << sqlState();
      EXPECT_EQ(schemasOf(), expected);
      ASSERT_EQ(stmt->statistics(nullptr, 0, text(c.schema), SQL_NTS, text("plain_t"), SQL_NTS, SQL_INDEX_ALL, 0),
                SQL_SUCCESS);
      EXPECT_EQ(schemasOf(), expected);
    }
  }
  // An empty table names none: nothing is asked of the server, the empty answer stands.
  for (const bool identifiers : {false, true}) {
    ASSERT_EQ(stmt->setMetadataId(identifiers ? SQL_TRUE : SQL_FALSE), SQL_SUCCESS);
    for (const char* table : {"", "\"\"", "  "}) {
      // In name mode only the empty string is tried. The quoted empty identifier and the blank one
      // matter only when arguments are read as identifiers.
      if (!identifiers && *table != '\0') continue;
      SCOPED_TRACE(std::string("table '") + table + "'" + (identifiers ? " as an identifier" : ""));
      ASSERT_EQ(stmt->primaryKeys(nullptr, 0, text("s_1"), SQL_NTS, text(table), SQL_NTS), SQL_SUCCESS);
      // No rows: the first fetch already reports SQL_NO_DATA.
      EXPECT_EQ(stmt->fetch(), SQL_NO_DATA);
      // Closes the cursor so the next catalog call starts from a closed statement.
      ASSERT_EQ(stmt->closeCursor(), SQL_SUCCESS);
      ASSERT_EQ(stmt->statistics(nullptr, 0, text("s_1"), SQL_NTS, text(table), SQL_NTS, SQL_INDEX_ALL, 0),
                SQL_SUCCESS);
      EXPECT_EQ(stmt->fetch(), SQL_NO_DATA);
      ASSERT_EQ(stmt->closeCursor(), SQL_SUCCESS);
    }
  }
  // Disconnects before the drop, since the server won't drop a database that still has a session.
  stmt.reset();
  conn.reset();
  server.superuserPsql("drop database " + database);
}

TEST_F(PostgresCatalogTest, DatabaseNameWithAQuoteIsTheCatalog) {
  // The database belongs to the login role and is not dropped afterwards; drop if exists clears it
  // on the next run.
  server.superuserPsql("drop database if exists \"cat'db\"");
  server.superuserPsql("create database \"cat'db\" owner tarnwell");
  connect("", "cat'db");
  ASSERT_EQ(stmt->tables(nullptr, 0, text("pg_catalog"), SQL_NTS, text("pg_class"), SQL_NTS, nullptr, 0), SQL_SUCCESS);
  Rows rows = serverRows();
  ASSERT_EQ(rows.size(), 1u);
  // TABLE_CAT must carry the quote intact, both in server results and in the catalog list built in
  // memory below.
  EXPECT_EQ(rows[0][0], Cell{"cat'db"});
  ASSERT_EQ(stmt->procedures(nullptr, 0, text("pg_catalog"), SQL_NTS, text("now"), SQL_NTS), SQL_SUCCESS);
  rows = serverRows();
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows[0][0], Cell{"cat'db"});
  ASSERT_EQ(stmt->tables(text("%"), SQL_NTS, nullptr, 0, nullptr, 0, nullptr, 0), SQL_SUCCESS);
  // at() throws on an empty list, so a missing row fails the test instead of reading out of range.
  EXPECT_EQ(memoryRows().at(0).at(0), Cell{"cat'db"});
}

// The client's road: SQLFetch and SQLGetData over a server result and over one built in memory.
TEST_F(PostgresCatalogTest, ResultsReadThroughFetchAndGetData) {
  // Columns count from 1 here. Column 4 is COLUMN_NAME for SQLPrimaryKeys and TABLE_TYPE for
  // SQLTables, the same cells serverRows reads at index 3. Fetching ends at the first call that
  // doesn't succeed, such as SQL_NO_DATA. A value of 127 bytes or fewer fits the zeroed buffer
  // with its terminator.
  auto readAll = [&](SQLUSMALLINT column) {
    std::vector<std::string> values;
    while (SQL_SUCCEEDED(stmt->fetch())) {
      char buffer[128] = {};
      SQLLEN indicator = 0;
      EXPECT_TRUE(SQL_SUCCEEDED(stmt->getData(column, SQL_C_CHAR, buffer, sizeof buffer, &indicator)));
      values.emplace_back(indicator == SQL_NULL_DATA ? "<null>" : buffer);
    }
    return values;
  };
  ASSERT_EQ(stmt->primaryKeys(nullptr, 0, text("catfix"), SQL_NTS, text("order_lines"), SQL_NTS), SQL_SUCCESS);
  SQLSMALLINT count = 0;
  // SQLPrimaryKeys has six result columns.
  ASSERT_EQ(stmt->numResultCols(&count), SQL_SUCCESS);
  EXPECT_EQ(count, 6);
  EXPECT_EQ(readAll(4), (std::vector<std::string>{"order_id", "line"}));
  // The cursor is closed before the statement is used for the next catalog call.
  ASSERT_EQ(stmt->closeCursor(), SQL_SUCCESS);

  // This result is built in memory, but it is read through the same fetch and getData calls.
  ASSERT_EQ(stmt->tables(nullptr, 0, nullptr, 0, nullptr, 0, text("%"), SQL_NTS), SQL_SUCCESS);
  EXPECT_EQ(readAll(4), (std::vector<std::string>{"TABLE", "SYSTEM TABLE", "VIEW"}));
}

TEST_F(PostgresCatalogTest, ClosedConnectionAnswers08S01) {
  // After disconnecting, the still-open statement must refuse every call.
  ASSERT_EQ(conn->disconnect(), SQL_SUCCESS);
  // Calls answered by the server and calls built in memory (tables with %, tablePrivileges,
  // specialColumns) must all return SQL_ERROR, with SQLSTATE 08S01 checked after the first and the
  // last.
  EXPECT_EQ(stmt->columns(nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0), SQL_ERROR);
  EXPECT_EQ(sqlState(), "08S01");
  EXPECT_EQ(stmt->tables(text("%"), SQL_NTS, nullptr, 0, nullptr, 0, nullptr, 0), SQL_ERROR);
  EXPECT_EQ(stmt->tablePrivileges(nullptr, 0, nullptr, 0, text("t"), SQL_NTS), SQL_ERROR);
  EXPECT_EQ(stmt->specialColumns(SQL_BEST_ROWID, nullptr, 0, nullptr, 0, text("t"), SQL_NTS, 0, 0), SQL_ERROR);
  EXPECT_EQ(sqlState(), "08S01");
}

}  // namespace
}  // namespace tarnwell
