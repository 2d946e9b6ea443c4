// The SQL texts of the front's catalog and emulation answers, checked as texts and against the
// throwaway PostgreSQL server.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "harness/PostgresServer.h"
#include "mysqlfront/ColumnsCatalogQuery.h"
#include "mysqlfront/FrontColumnsRow.h"
#include "mysqlfront/MySQLEmulationText.h"
#include "mysqlfront/SelectListRewriter.h"
#include "postgres/PostgresDialect.h"
#include "repeater/Db2Dialect.h"

namespace tarnwell {
namespace {

std::string doubledQuotes(std::string_view text) {
  std::string out;
  for (const char c : text) {
    out += c;
    if (c == '\'') out += '\'';
  }
  return out;
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty()) out.push_back(line);
  }
  return out;
}

TEST(FrontCatalogText, PatternsAndNames) {
  struct Case {
    const char* pattern;
    const char* name;
  };
  const Case unescape[] = {
      {"", ""}, {"my\\_tab", "my_tab"}, {"a\\\\b", "a\\b"}, {"end\\", "end"}, {"\\%\\x", "%x"}, {"plain", "plain"},
  };
  for (const auto& c : unescape) EXPECT_EQ(unescapeCatalogPattern(c.pattern), c.name) << c.pattern;
  for (const char* name : {"my_tab", "100%", "a\\b", "it's", "", "x\\"}) {
    EXPECT_EQ(unescapeCatalogPattern(escapeCatalogPattern(name)), name) << name;
  }
  EXPECT_EQ(escapeCatalogPattern("my_t%b\\"), "my\\_t\\%b\\\\");

  EXPECT_EQ(majorVersionOf("16.4"), 16);
  EXPECT_EQ(majorVersionOf("09.06.0000"), 9);
  EXPECT_EQ(majorVersionOf("PostgreSQL 16"), 0);
  EXPECT_EQ(majorVersionOf(""), 0);
}

TEST(FrontCatalogText, QueryShapeByVersionAndOdbcVersion) {
  ColumnsCatalogRequest request{"db", "s", "t", "c", true, 11};
  std::string query = buildColumnsCatalogQuery(request);
  EXPECT_NE(query.find(", d.adsrc As COLUMN_DEF, "), std::string::npos);
  request.majorVersion = 12;
  query = buildColumnsCatalogQuery(request);
  EXPECT_NE(query.find("pg_get_expr(d.adbin, d.adrelid) As COLUMN_DEF"), std::string::npos);
  EXPECT_NE(query.find("when 'timestamptz' then 93 when 'numeric'"), std::string::npos);
  EXPECT_TRUE(query.ends_with("and lower(a.attname) like lower('c') order by TABLE_SCHEM, c.relname, a.attnum"));

  request.odbc3 = false;
  request.columnPattern.clear();
  query = buildColumnsCatalogQuery(request);
  EXPECT_EQ(query.find("COLUMN_DEF"), std::string::npos);
  EXPECT_EQ(query.find("IS_NULLABLE"), std::string::npos);
  EXPECT_NE(query.find("when 'timestamptz' then 11 when 'numeric'"), std::string::npos);
  EXPECT_TRUE(query.ends_with("like lower('t')  order by TABLE_SCHEM, c.relname, a.attnum"));
}

TEST(FrontCatalogText, RowCorrectionsAndTypeMapping) {
  struct Case {
    const char* typeName;
    SQLSMALLINT type;
    bool odbc3;
    OptInt size, length;
    SQLSMALLINT wantType;
    OptInt wantSize, wantLength;
  };
  const Case cases[] = {
      {"timetz", SQL_TYPE_TIME, true, 6, 12, SQL_TYPE_TIME, 255, 255},
      {"timetz", SQL_TIME, false, 6, 12, SQL_TIME, 255, 255},
      {"TIMESTAMPTZ", SQL_TYPE_TIMESTAMP, true, 21, 8, SQL_TYPE_TIMESTAMP, 21, 255},
      {"timestamptz", SQL_CHAR, false, 255, 8, SQL_TIMESTAMP, 21, 255},
      {"text", SQL_LONGVARCHAR, true, 1073741824, 1073741824, SQL_VARCHAR, 1073741824, 1073741824},
      {"jsonb", SQL_LONGVARCHAR, true, 1073741824, 1073741824, SQL_LONGVARCHAR, 1073741824, 1073741824},
      {"varbit", SQL_VARCHAR, true, 10, -1, SQL_VARCHAR, 14, 3},
      {"varbit", SQL_VARCHAR, true, std::nullopt, std::nullopt, SQL_VARCHAR, 4, 4},
      {"int4", SQL_INTEGER, true, 10, 4, SQL_INTEGER, 10, 4},
      // Declared without a length: the catalog arithmetic on the missing modifier goes negative.
      {"varchar", SQL_VARCHAR, true, -5, -1, SQL_VARCHAR, 1073741824, 1073741824},
      {"bpchar", SQL_CHAR, true, -5, -1, SQL_CHAR, 1073741824, 1073741824},
      {"varchar", SQL_VARCHAR, true, 40, 44, SQL_VARCHAR, 40, 44},
  };
  for (const auto& c : cases) {
    FrontColumnsRow row;
    row.typeName = c.typeName;
    row.dataType = c.type;
    row.columnSize = c.size;
    row.bufferLength = c.length;
    row.applyPostgresCorrections(c.odbc3);
    EXPECT_EQ(row.dataType, c.wantType) << c.typeName;
    EXPECT_EQ(row.columnSize, c.wantSize) << c.typeName;
    EXPECT_EQ(row.bufferLength, c.wantLength) << c.typeName;
  }

  // DB2's own type codes become standard ones in the DB2 dialect only; the repeater picks that
  // dialect for DB2 names, which it compares with their letter case.
  struct Mapping {
    SQLSMALLINT in;
    SQLSMALLINT out;
  };
  const Mapping mappings[] = {{-350, -1}, {-99, -1}, {-97, -1}, {2005, -1}, {-96, 12}, {-95, 1}, {4, 4}};
  const Db2Dialect db2("DB2/LINUXX8664");
  const TargetDialect plain;
  for (const auto& m : mappings) {
    EXPECT_EQ(db2.mapDataType(m.in), m.out) << m.in;
    EXPECT_EQ(plain.mapDataType(m.in), m.in) << m.in;
  }
  for (const char* name : {"DB2/LINUXX8664", "DB2/400 SQL", "DB2"}) EXPECT_TRUE(Db2Dialect::isDb2Name(name)) << name;
  for (const char* name : {"db2", "DB", "PostgreSQL"}) EXPECT_FALSE(Db2Dialect::isDb2Name(name)) << name;

  FrontColumnsRow row;
  for (const SQLSMALLINT type : {SQL_TIME, SQL_TIMESTAMP, SQL_TYPE_TIME, SQL_TYPE_TIMESTAMP}) {
    row.dataType = type;
    EXPECT_EQ(row.cachedType(), type);
  }
  row.dataType = SQL_TYPE_DATE;
  EXPECT_EQ(row.cachedType(), std::nullopt);
  row.dataType = -350;
  row.typeName = "DBCLOB";
  EXPECT_EQ(row.cachedType(), std::nullopt);
  row.typeName = "clob";
  EXPECT_EQ(row.cachedType(), SQL_LONGVARCHAR);
}

TEST(FrontCatalogText, TraceLineShowsAbsentValues) {
  FrontColumnsRow row;
  row.schema = "s";
  row.tableName = "t";
  row.columnName = "c";
  row.dataType = 4;
  row.typeName = "int4";
  row.columnSize = 10;
  row.sqlDataType = 4;
  row.ordinalPosition = 1;
  row.isNullable = "YES";
  EXPECT_EQ(row.traceLine(), "// | NULL | s | t | c | 4 | int4 | 10 | -999 | -999 | -999 | 0 | NULL | NULL | 4 | "
                             "-999 | -999 | 1 | YES");
}

TEST(FrontCatalogText, DescribeCells) {
  struct Case {
    const char* in;
    const char* out;
  };
  const Case defaults[] = {
      {"", ""},
      {"'abc'::character varying", "abc"},
      {"'", ""},
      {"'open", "open"},
      {"42", "42"},
      {"nextval('t_id_seq'::regclass)", "nextval('t_id_seq'::regclass)"},
  };
  for (const auto& c : defaults) EXPECT_EQ(unquoteDefault(c.in), c.out) << c.in;

  EXPECT_TRUE(PostgresDialect::isSequenceDefault("nextval('s'::regclass)"));
  EXPECT_FALSE(PostgresDialect::isSequenceDefault("0"));
  EXPECT_FALSE(PostgresDialect::isSequenceDefault("NEXTVAL('s')"));

  const std::vector<std::string> identity = {"id"};
  EXPECT_EQ(describeExtra("id", identity, false), "auto_increment");
  EXPECT_EQ(describeExtra("ID", identity, false), "");
  EXPECT_EQ(describeExtra("n", identity, true), "auto_increment");

  const Db2Dialect luw("DB2/LINUXX8664");
  EXPECT_EQ(luw.identityColumnsQuery("T''X").text,
            "SELECT COLUMN_NAME FROM QSYS2.SYSCOLUMNS WHERE IDENTITY_GENERATION IS NOT NULL AND TABLE_NAME = 'T''X'")
      << "no probe has told LUW yet";
  EXPECT_TRUE(PostgresDialect::identityQueryText("t").ends_with("WHERE c.relname = 't' AND a.attnum > 0"));
}

// The same texts against a real server.
class FrontCatalogOnServer : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    auto& server = test::PostgresServer::shared();
    server.start();
    server.superuserPsql(
        "drop schema if exists \"fc's\" cascade; create schema \"fc's\";"
        "create table \"fc's\".\"my_tab\" (id serial primary key, gen int generated always as identity,"
        " t time, tz timetz not null, ts timestamp, tstz timestamptz, txt text default 'abc', bits varbit(10));"
        "create table \"fc's\".\"myXtab\" (other int);",
        server.database());
  }
  static std::string psql(const std::string& sql) {
    auto& server = test::PostgresServer::shared();
    return server.superuserPsql(sql, server.database());
  }
};

TEST_F(FrontCatalogOnServer, ColumnsQueryRunsInTableOrderAndEscapedPatternsMatchOnlyTheirTable) {
  for (const bool odbc3 : {true, false}) {
    ColumnsCatalogRequest request;
    request.database = doubledQuotes("it's");
    request.schemaPattern = doubledQuotes("fc's");
    request.tablePattern = doubledQuotes(escapeCatalogPattern("my_tab"));
    request.odbc3 = odbc3;
    request.majorVersion = 15;
    const auto rows = lines(psql(buildColumnsCatalogQuery(request)));
    ASSERT_EQ(rows.size(), 8u) << psql(buildColumnsCatalogQuery(request));
    const std::string tz = odbc3 ? "it's|fc's|my_tab|tz|92|timetz|255|12|0|0|0|" : "it's|fc's|my_tab|tz|10|timetz|255|12|0|0|0|";
    EXPECT_TRUE(rows[0].starts_with("it's|fc's|my_tab|id|4|int4|10|4|0|0|0|")) << rows[0];
    EXPECT_TRUE(rows[3].starts_with(tz)) << rows[3];
    EXPECT_EQ(std::count(rows[0].begin(), rows[0].end(), '|'), odbc3 ? 17 : 11) << rows[0];
    if (odbc3) {
      EXPECT_NE(rows[0].find("|nextval('\"fc''s\".my_tab_id_seq'::regclass)|4||0|1|NO"), std::string::npos) << rows[0];
      EXPECT_NE(rows[6].find("|'abc'::text|"), std::string::npos) << rows[6];
    }
  }
}

TEST_F(FrontCatalogOnServer, IdentityQueryFindsIdentityColumns) {
  const auto rows = lines(psql(PostgresDialect::identityQueryText(doubledQuotes("my_tab"))));
  std::vector<std::string> identity;
  for (const auto& row : rows) {
    const auto bar = row.find('|');
    const std::string kind = row.substr(bar + 1);
    if (kind.starts_with("a") || kind.starts_with("d")) identity.push_back(row.substr(0, bar));
  }
  EXPECT_EQ(identity, (std::vector<std::string>{"gen"}));
}

TEST_F(FrontCatalogOnServer, TimeTextsShowMillisecondsOnlyWhenThereAreAny) {
  struct Case {
    const char* value;
    const char* text;
  };
  const Case times[] = {
      {"10:15:30", "10:15:30"},
      {"10:15:30.25", "10:15:30.250"},
      {"00:00:00.001", "00:00:00.001"},
      {"23:59:59.9996", "23:59:59.999"},
      {"10:15:30.0004", "10:15:30"},
  };
  for (const auto& c : times) {
    const std::string item = "'" + std::string(c.value) + "'::time";
    EXPECT_EQ(psql("select " + SelectListRewriter::timeExpression(item, "t")), std::string(c.text) + "\n") << c.value;
  }
  const Case stamps[] = {
      {"2024-02-29 10:15:30", "2024-02-29 10:15:30"},
      {"2024-02-29 10:15:00", "2024-02-29 10:15:00"},
      {"2024-02-29 10:15:30.5", "2024-02-29 10:15:30.500"},
      {"2024-02-29 10:15:30.0004", "2024-02-29 10:15:30"},
  };
  for (const auto& c : stamps) {
    const std::string item = "'" + std::string(c.value) + "'::timestamp";
    EXPECT_EQ(psql("select " + SelectListRewriter::timestampExpression(item, "ts")), std::string(c.text) + "\n")
        << c.value;
  }
  // The result keeps the column's name, quotes and all.
  EXPECT_EQ(psql("select \"we\"\"ird\" from (select " +
                 SelectListRewriter::timestampExpression("'2024-01-02 03:04:05'::timestamp", "we\"ird") + ") q"),
            "2024-01-02 03:04:05\n");
}

}  // namespace
}  // namespace tarnwell
