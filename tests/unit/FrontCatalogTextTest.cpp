// The SQL texts of the front's catalog and emulation answers, checked as texts and against the
// throwaway PostgreSQL server.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "dialect/Db2Dialect.h"
#include "dialect/PostgresDialect.h"
#include "harness/PostgresServer.h"
#include "mysqlfront/ColumnsCatalogQuery.h"
#include "mysqlfront/FrontColumnsRow.h"
#include "mysqlfront/MySQLEmulationText.h"
#include "mysqlfront/SelectListRewriter.h"

namespace tarnwell {
namespace {

// The driver's own SQL of a text, each value's place marked "?".
std::string sqlOf(const DriverText& text) {
  // Writes "?" for each value, so the result holds only the driver's constant SQL. The
  // hostile-name test relies on this to show that no client string leaks into the text.
  return text.withLiterals([](std::string_view, std::string& out) { out += '?'; });
}

// Splits on newlines and drops empty lines, such as the trailing blank that psql output can end
// with.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty()) out.push_back(line);
  }
  return out;
}

// The request the front makes of a client's schema and table arguments.
ColumnsCatalogRequest requestFor(const std::string& schema, const std::string& table, bool anyCase = false) {
  // Fixed database "db" and major version 15; a test overrides only the schema and table patterns
  // and anyCase.
  ColumnsCatalogRequest request{.database = "db", .schemaPattern = schema, .tablePattern = table, .majorVersion = 15};
  // A pattern with no unescaped wildcard names one table, stored unescaped: "my\\_t" becomes
  // "my_t". A pattern with a wildcard leaves tableName empty.
  if (!hasCatalogWildcard(table)) request.tableName = unescapeCatalogPattern(table);
  request.anyCase = anyCase;
  // With a wildcard, the sieve comes from the pattern itself. Otherwise it comes from the name
  // re-escaped. For example, "my\\_t'ab" gives the name my_t'ab, the escaped form my\_t'ab, and
  // the sieve __\__'__, which is kNameSieve below.
  request.tableSieve =
      caseBlindSieve(request.tableName.empty() ? table : escapeCatalogPattern(unescapeCatalogPattern(table)));
  return request;
}

TEST(FrontCatalogText, PatternsAndNames) {
  struct Case {
    const char* pattern;
    const char* name;
  };
  const Case unescape[] = {
      {"", ""}, {"my\\_tab", "my_tab"}, {"a\\\\b", "a\\b"}, {"end\\", "end"}, {"\\%\\x", "%x"}, {"plain", "plain"},
  };
  // A backslash before any character is removed ("\\%\\x" gives "%x"), and a lone trailing
  // backslash is dropped ("end\\" gives "end").
  for (const auto& c : unescape) EXPECT_EQ(unescapeCatalogPattern(c.pattern), c.name) << c.pattern;
  // Escaping then unescaping returns every name unchanged, including ones with "_", "%", a
  // backslash, a quote, a trailing backslash or nothing at all.
  for (const char* name : {"my_tab", "100%", "a\\b", "it's", "", "x\\"}) {
    EXPECT_EQ(unescapeCatalogPattern(escapeCatalogPattern(name)), name) << name;
  }
  // Escaping puts a backslash before each "_", "%" and backslash.
  EXPECT_EQ(escapeCatalogPattern("my_t%b\\"), "my\\_t\\%b\\\\");

  // The sieve: ASCII letters become "_", everything else stays.
  const Case sieves[] = {
      {"cat_t1234", "_____1234"},
      {"CaseT", "_____"},
      {"it's%", "__'_%"},
      {"2024\\_Q1%", "2024\\__1%"},
      {"\\a\\%\\\\", "_\\%\\\\"},
      {"caf\xc3\xa9_x", "___\xc3\xa9__"},
      {"x\\\xc3\xa9", "_\\\xc3\xa9"},
      {"\xc4\xb0nfo", "\xc4\xb0___"},
      {"%%", ""},
      {"", ""},
      {"end\\", ""},
  };
  // An escaped letter loses its backslash and becomes "_" ("\\a" gives "_"). Escaped "%" and
  // backslash stay escaped, and bytes beyond ASCII, such as the two bytes of é or İ, stay as they
  // are. A pattern of only "%", or one ending in a lone backslash, gives an empty sieve.
  for (const auto& c : sieves) EXPECT_EQ(caseBlindSieve(c.pattern), c.name) << c.pattern;

  // Reads the leading digits before the first dot, so "09" gives 9. Text that does not start with
  // a digit, or is empty, gives 0.
  EXPECT_EQ(majorVersionOf("16.4"), 16);
  EXPECT_EQ(majorVersionOf("09.06.0000"), 9);
  EXPECT_EQ(majorVersionOf("PostgreSQL 16"), 0);
  EXPECT_EQ(majorVersionOf(""), 0);
}

// Below version 12 the default expression comes from pg_attrdef.adsrc; from 12 on it comes from
// pg_get_expr. The column pattern is compared with both sides lowered under the "C" collation.
TEST(FrontCatalogText, QueryShapeByVersionAndOdbcVersion) {
  ColumnsCatalogRequest request{
      .database = "db", .schemaPattern = "s", .tablePattern = "t%", .columnPattern = "c", .majorVersion = 11};
  std::string query = buildColumnsCatalogQuery(request).withPlainLiterals();
  EXPECT_NE(query.find(", (select d.adsrc from pg_catalog.pg_attrdef d where a.atthasdef and "), std::string::npos);
  request.majorVersion = 12;
  query = buildColumnsCatalogQuery(request).withPlainLiterals();
  EXPECT_NE(query.find(", (select pg_get_expr(d.adbin, d.adrelid) from pg_catalog.pg_attrdef d where a.atthasdef and "),
            std::string::npos);
  EXPECT_TRUE(
      query.ends_with("and lower(a.attname::text collate \"C\") like lower('c' collate \"C\") order by TABLE_SCHEM, "
                      "c.relname, a.attnum"));

  // The ODBC 2 shape leaves out COLUMN_DEF and IS_NULLABLE. An empty column pattern drops the
  // attname filter, so the query ends with the schema filter. The table filter sits inside the
  // subquery closed by "offset 0".
  request.odbc3 = false;
  request.columnPattern.clear();
  query = buildColumnsCatalogQuery(request).withPlainLiterals();
  EXPECT_EQ(query.find("COLUMN_DEF"), std::string::npos);
  EXPECT_EQ(query.find("IS_NULLABLE"), std::string::npos);
  EXPECT_NE(query.find("and lower(c.relname::text collate \"C\") like lower('t%' collate \"C\") offset 0) c "),
            std::string::npos);
  EXPECT_TRUE(
      query.ends_with("and lower(c.nspname::text collate \"C\") like lower('s' collate \"C\")  order by TABLE_SCHEM, "
                      "c.relname, a.attnum"));
}

// The query sends type name, type modifier and storage length; the front makes the ODBC values.
TEST(FrontCatalogText, ColumnsRowsCompletedFromTypeNames) {
  // Builds the numeric type modifier as (precision << 16 | scale) + 4. A negative scale is kept in
  // 11 bits: -2 & 2047 = 2046. Completion must read this back as precision 5 and scale -2.
  const SQLINTEGER numeric20x6 = (20 << 16 | 6) + 4;
  const SQLINTEGER numeric5xMinus2 = (5 << 16 | (-2 & 2047)) + 4;
  struct Case {
    const char* typeName;
    SQLINTEGER modifier;
    SQLINTEGER storageLength;
    bool odbc3;
    SQLSMALLINT type;
    SQLINTEGER size;
    SQLINTEGER length;
    SQLSMALLINT digits;
  };
  // The varchar and bpchar modifiers lose 4: 44 gives size 40 and 8 gives size 4. With no
  // modifier, -1 gives -5, which the corrections later raise. A numeric with no modifier gets size
  // 15.
  const Case cases[] = {
      {"int4", -1, 4, true, SQL_INTEGER, 10, 4, 0},
      {"int8", -1, 8, true, SQL_BIGINT, 19, 8, 0},
      {"varchar", 44, -1, true, SQL_VARCHAR, 40, 44, 0},
      // Declared without a length: the row corrections make these the largest size.
      {"varchar", -1, -1, true, SQL_VARCHAR, -5, -1, 0},
      {"bpchar", 8, -1, true, SQL_CHAR, 4, 8, 0},
      {"numeric", numeric20x6, -1, true, SQL_NUMERIC, 20, -1, 6},
      {"numeric", numeric5xMinus2, -1, true, SQL_NUMERIC, 5, -1, -2},
      {"numeric", -1, -1, true, SQL_NUMERIC, 15, -1, 0},
      {"bit", 3, -1, true, SQL_VARCHAR, 3, -1, 0},
      {"text", -1, -1, true, SQL_LONGVARCHAR, 1073741824, 1073741824, 0},
      {"bytea", -1, -1, false, SQL_LONGVARBINARY, 1073741824, 1073741824, 0},
      {"date", -1, 4, true, SQL_TYPE_DATE, 10, 4, 0},
      {"date", -1, 4, false, SQL_DATE, 10, 4, 0},
      {"time", -1, 8, false, SQL_TIME, 6, 8, 0},
      {"timetz", -1, 12, true, SQL_TYPE_TIME, 255, 12, 0},
      {"timestamptz", -1, 8, false, SQL_TIMESTAMP, 21, 8, 0},
      {"money", -1, 8, true, SQL_DOUBLE, 15, 8, 0},
      {"uuid", -1, 16, true, SQL_CHAR, 255, 16, 0},
      // Type names compare exactly, as the server spells them.
      {"INT4", -1, 4, true, SQL_CHAR, 255, 4, 0},
  };
  // Each case places the modifier in columnSize and the storage length in bufferLength, then
  // completes the row in place for ODBC 3 or ODBC 2.
  for (const auto& c : cases) {
    FrontColumnsRow row;
    row.typeName = c.typeName;
    row.columnSize = c.modifier;
    row.bufferLength = c.storageLength;
    completeColumnsCatalogRow(row, c.odbc3);
    // The last case shows that the type-name match is case-sensitive: "INT4" falls to SQL_CHAR
    // with size 255.
    EXPECT_EQ(row.dataType, c.type) << c.typeName << " " << c.modifier;
    EXPECT_EQ(row.columnSize, c.size) << c.typeName << " " << c.modifier;
    EXPECT_EQ(row.bufferLength, c.length) << c.typeName << " " << c.modifier;
    EXPECT_EQ(row.decimalDigits, c.digits) << c.typeName << " " << c.modifier;
  }
}

// A "_" or "%" counts as a wildcard only when no escaping backslash comes before it. A trailing
// lone backslash is not a wildcard.
TEST(FrontCatalogText, TableAndSchemaFilters) {
  EXPECT_FALSE(hasCatalogWildcard(""));
  EXPECT_FALSE(hasCatalogWildcard("my\\_tab"));
  EXPECT_FALSE(hasCatalogWildcard("100\\%"));
  EXPECT_FALSE(hasCatalogWildcard("a\\"));
  EXPECT_TRUE(hasCatalogWildcard("my_tab"));
  EXPECT_TRUE(hasCatalogWildcard("a\\\\_"));  // the backslash is escaped, the underscore is not

  // Expected fragments with the quote in my_t'ab doubled. kNameSieve is the sieve of the escaped
  // name, and kPatternSieve is the sieve of the wildcard pattern.
  constexpr const char* kUserSchemas = "c.nspname not in ('pg_catalog', 'information_schema')";
  constexpr const char* kByName = "and c.relname = 'my_t''ab' ";
  constexpr const char* kAnyCase = "and lower(c.relname::text collate \"C\") = lower('my_t''ab' collate \"C\") ";
  constexpr const char* kNameSieve = "and c.relname like '__\\__''__' ";
  constexpr const char* kPatternSieve = "and c.relname like '____''__' ";
  struct Case {
    const char* schema;
    const char* table;
    bool anyCase;
    std::vector<const char*> present;
    std::vector<const char*> absent;
  };
  // A name without a wildcard is matched by equality. In any case it is matched by lowered
  // equality plus the name sieve. A wildcard pattern uses a lowered LIKE and the pattern sieve.
  // With "%" as the pattern, only the exclusion of the system schemas remains, and that exclusion
  // disappears once a schema is named.
  const Case cases[] = {
      {"", "my\\_t'ab", false, {kUserSchemas, kByName}, {"like lower('my", kNameSieve, kAnyCase}},
      {"", "my\\_t'ab", true, {kUserSchemas, kAnyCase, kNameSieve}, {kByName, "like lower('my"}},
      {"%",
       "my_t'ab",
       false,
       {kUserSchemas, kPatternSieve, "and lower(c.relname::text collate \"C\") like lower('my_t''ab' collate \"C\") "},
       {kByName, kAnyCase}},
      {"%%", "%", false, {kUserSchemas}, {"lower(c.relname", "c.relname in", "lower(c.nspname", "c.relname like"}},
      // A schema the client names is searched even when it is one of the server's own.
      {"pg_catalog",
       "pg\\_class",
       false,
       {"and lower(c.nspname::text collate \"C\") like lower('pg_catalog' collate \"C\") "},
       {kUserSchemas}},
  };
  for (const auto& c : cases) {
    const std::string query = buildColumnsCatalogQuery(requestFor(c.schema, c.table, c.anyCase)).withPlainLiterals();
    // Every query limits relkind to tables, views, materialized views, foreign tables and
    // partitioned tables, so indexes and sequences are never described.
    EXPECT_NE(query.find("and c.relkind in ('r', 'v', 'm', 'f', 'p') "), std::string::npos) << query;
    for (const char* part : c.present) EXPECT_NE(query.find(part), std::string::npos) << part << "\n" << query;
    for (const char* part : c.absent) EXPECT_EQ(query.find(part), std::string::npos) << part << "\n" << query;
  }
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
  // timetz gets size and length 255. timestamptz becomes a timestamp type with length 255 even
  // under the upper-case name. text drops to SQL_VARCHAR while jsonb stays long. varbit 10 becomes
  // size 14, length 3, and an absent varbit becomes 4, 4. Negative varchar and bpchar sizes become
  // 1073741824.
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
  // DB2's codes -350, -99, -97 and 2005 become -1 (long character), -96 becomes 12 and -95 becomes
  // 1. Standard code 4 is unchanged, and the plain dialect returns every code as given.
  const Mapping mappings[] = {{-350, -1}, {-99, -1}, {-97, -1}, {2005, -1}, {-96, 12}, {-95, 1}, {4, 4}};
  const Db2Dialect db2("DB2/LINUXX8664");
  const TargetDialect plain;
  for (const auto& m : mappings) {
    EXPECT_EQ(db2.mapDataType(m.in), m.out) << m.in;
    EXPECT_EQ(plain.mapDataType(m.in), m.in) << m.in;
  }
  // "DB2" followed by anything is a DB2 name. Lower-case "db2" and the shorter "DB" are not.
  for (const char* name : {"DB2/LINUXX8664", "DB2/400 SQL", "DB2"}) EXPECT_TRUE(Db2Dialect::isDb2Name(name)) << name;
  for (const char* name : {"db2", "DB", "PostgreSQL"}) EXPECT_FALSE(Db2Dialect::isDb2Name(name)) << name;

  // cachedType keeps the ODBC 2 and 3 time and timestamp codes and drops date. For code -350 it
  // keys on the type name: "clob" is cached as SQL_LONGVARCHAR and "DBCLOB" is not cached.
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

// The trace prints the 18 cells in SQLColumns order after "// | ". Unset numbers show as -999 and
// unset strings as NULL.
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
  EXPECT_EQ(row.traceLine(),
            "// | NULL | s | t | c | 4 | int4 | 10 | -999 | -999 | -999 | 0 | NULL | NULL | 4 | "
            "-999 | -999 | 1 | YES");
}

TEST(FrontCatalogText, DescribeCells) {
  struct Case {
    const char* in;
    const char* out;
  };
  // A quoted literal loses its quotes and any trailing cast, and an unclosed quote keeps the text
  // after it. Other expressions, such as a nextval call, come back unchanged.
  const Case defaults[] = {
      {"", ""},     {"'abc'::character varying", "abc"},
      {"'", ""},    {"'open", "open"},
      {"42", "42"}, {"nextval('t_id_seq'::regclass)", "nextval('t_id_seq'::regclass)"},
  };
  for (const auto& c : defaults) EXPECT_EQ(unquoteDefault(c.in), c.out) << c.in;

  // The check is case-sensitive: "NEXTVAL(" is not a sequence default.
  EXPECT_TRUE(PostgresDialect::isSequenceDefault("nextval('s'::regclass)"));
  EXPECT_FALSE(PostgresDialect::isSequenceDefault("0"));
  EXPECT_FALSE(PostgresDialect::isSequenceDefault("NEXTVAL('s')"));

  // The column name must match an identity column exactly to get "auto_increment", so "ID" does
  // not match "id". When the third argument is true, any column gets it.
  const std::vector<std::string> identity = {"id"};
  EXPECT_EQ(describeExtra("id", identity, false), "auto_increment");
  EXPECT_EQ(describeExtra("ID", identity, false), "");
  EXPECT_EQ(describeExtra("n", identity, true), "auto_increment");

  // The DB2 identity query reads QSYS2.SYSCOLUMNS and adds the schema clause only for a non-empty
  // schema, doubling quotes in the literals.
  const Db2Dialect luw("DB2/LINUXX8664");
  EXPECT_EQ(luw.identityColumnsQuery("", "T'X").text.withPlainLiterals(),
            "SELECT COLUMN_NAME FROM QSYS2.SYSCOLUMNS WHERE IDENTITY_GENERATION IS NOT NULL AND TABLE_NAME = 'T''X'")
      << "no probe has told LUW yet";
  EXPECT_EQ(luw.identityColumnsQuery("S", "T").text.withPlainLiterals(),
            "SELECT COLUMN_NAME FROM QSYS2.SYSCOLUMNS WHERE IDENTITY_GENERATION IS NOT NULL AND TABLE_NAME = 'T' AND "
            "TABLE_SCHEMA = 'S'");
  // The PostgreSQL identity query adds a pg_namespace subquery only when a schema is given.
  EXPECT_TRUE(PostgresDialect::identityQueryText("", "t").withPlainLiterals().ends_with(
      "WHERE c.relname = 't' AND a.attnum > 0"));
  EXPECT_TRUE(PostgresDialect::identityQueryText("s", "t").withPlainLiterals().ends_with(
      "WHERE c.relname = 't' AND a.attnum > 0 AND c.relnamespace = (SELECT oid FROM pg_namespace WHERE nspname = "
      "'s')"));
}

// The client's names, patterns and the database's name are values of the front's texts, never a
// part of them; written in for a reader that takes no values apart, they are literals of it.
TEST(FrontCatalogText, NamesAreValuesNeverText) {
  // The control character marks each value: no constant of the texts holds one.
  const std::string hostile = "\x01\\'\"`$$;--/*{fn x}?\t";
  // Every string field holds the hostile text. Below, the texts are checked two ways: none of them
  // contains the control byte, and each value contains it, so every value is a whole client
  // string.
  ColumnsCatalogRequest request{.database = hostile,
                                .schemaPattern = hostile,
                                .tablePattern = hostile,
                                .columnPattern = hostile,
                                .majorVersion = 15,
                                .tableName = hostile,
                                .tableSieve = hostile};
  std::vector<DriverText> texts{PostgresDialect::identityQueryText(hostile, hostile),
                                Db2Dialect("DB2/LINUXX8664").identityColumnsQuery(hostile, hostile).text};
  for (const bool anyCase : {false, true}) {
    request.anyCase = anyCase;
    texts.push_back(buildColumnsCatalogQuery(request));
  }
  // The identifiers flag and the wildcard path (an empty tableName) each produce their own text,
  // and each must keep the same rule.
  request.identifiers = true;
  texts.push_back(buildColumnsCatalogQuery(request));
  request.identifiers = false;
  request.tableName.clear();
  texts.push_back(buildColumnsCatalogQuery(request));
  for (const DriverText& text : texts) {
    SCOPED_TRACE(sqlOf(text));
    EXPECT_EQ(sqlOf(text).find('\x01'), std::string::npos);
    EXPECT_FALSE(text.values().empty());
    for (const std::string& value : text.values()) EXPECT_NE(value.find('\x01'), std::string::npos);
  }
  // withPlainLiterals quotes each value, doubling single quotes and leaving backslashes as they
  // are.
  DriverText plain("select ");
  plain.value("it's");
  plain += " As c where x = ";
  plain.value("a\\b");
  EXPECT_EQ(plain.withPlainLiterals(), "select 'it''s' As c where x = 'a\\b'");
}

// The same texts against a real server.
class FrontCatalogOnServer : public ::testing::Test {
 protected:
  // Starts the shared server once per suite. It builds a schema whose name contains a quote,
  // my_tab with 8 columns, and myXtab, which my_tab's unescaped "_" would also match.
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
  // The relations a columns query describes, as "table:columns" in the order of its rows.
  static std::string relations(const DriverText& query, const std::string& database = "") {
    // psql prints rows separated by "|". The table name is the third cell, and consecutive rows
    // with the same table are counted, so a table's rows must come back together.
    auto& server = test::PostgresServer::shared();
    std::string found;
    std::string last;
    int count = 0;
    for (const auto& row :
         lines(server.superuserPsql(query.withPlainLiterals(), database.empty() ? server.database() : database))) {
      // The offset just past the second "|", where the table cell starts.
      const auto from = row.find('|', row.find('|') + 1) + 1;
      const std::string table = row.substr(from, row.find('|', from) - from);
      if (table != last && !last.empty()) found += last + ":" + std::to_string(count) + " ";
      if (table != last) count = 0;
      last = table;
      ++count;
    }
    if (!last.empty()) found += last + ":" + std::to_string(count);
    return found;
  }
};

TEST_F(FrontCatalogOnServer, ColumnsQueryRunsInTableOrderAndEscapedPatternsMatchOnlyTheirTable) {
  for (const bool odbc3 : {true, false}) {
    ColumnsCatalogRequest request;
    request.database = "it's";
    request.schemaPattern = "fc's";
    request.tablePattern = escapeCatalogPattern("my_tab");
    request.tableName = "my_tab";
    request.odbc3 = odbc3;
    request.majorVersion = 15;
    const std::string query = buildColumnsCatalogQuery(request).withPlainLiterals();
    const auto rows = lines(psql(query));
    // One row per column of my_tab: eight in all, in attnum order.
    ASSERT_EQ(rows.size(), 8u) << psql(query);
    // Type name, type modifier and storage length, completed by the front.
    EXPECT_TRUE(rows[0].starts_with("it's|fc's|my_tab|id|0|int4|-1|4|0|0|0|")) << rows[0];
    EXPECT_TRUE(rows[3].starts_with("it's|fc's|my_tab|tz|0|timetz|-1|12|0|0|0|")) << rows[3];
    EXPECT_TRUE(rows[7].starts_with("it's|fc's|my_tab|bits|0|varbit|10|-1|0|0|1|")) << rows[7];
    // An ODBC 3 row has 18 cells (17 bars) and an ODBC 2 row has 12.
    EXPECT_EQ(std::count(rows[0].begin(), rows[0].end(), '|'), odbc3 ? 17 : 11) << rows[0];
    if (odbc3) {
      EXPECT_NE(rows[0].find("|nextval('\"fc''s\".my_tab_id_seq'::regclass)|0||0|1|NO"), std::string::npos) << rows[0];
      EXPECT_NE(rows[6].find("|'abc'::text|"), std::string::npos) << rows[6];
    }
  }
}

// Which relations the query describes: "table:columns" for each, in the order of the rows.
TEST_F(FrontCatalogOnServer, ColumnsQueryFindsRelationsByNameInAnyCase) {
  // 63 characters is PostgreSQL's identifier limit, so the 64-character pattern below names no
  // table.
  const std::string longName(63, 'l');
  psql(
      "drop schema if exists fc_case cascade; create schema fc_case;"
      "create table fc_case.\"MiXed\" (a int); create table fc_case.\"CaseT\" (a int, b int);"
      "create table fc_case.caset (c int); create table fc_case.\"100%\" (p int);"
      "create table fc_case." +
      longName +
      " (x int);"
      "create view fc_case.v as select a from fc_case.\"MiXed\";"
      "create materialized view fc_case.mv as select 1 as m;"
      "create table fc_case.part (k int) partition by range (k);"
      "create table fc_case.part1 partition of fc_case.part for values from (0) to (10);"
      "create sequence fc_case.seq; create index mixed_a on fc_case.\"MiXed\" (a);");
  // Relations as "name:columns", from the query for the name as given and in lower case, and
  // from the one that matches it in any case.
  struct Case {
    const char* schema;
    std::string table;
    std::string found;
    std::string foundInAnyCase;
  };
  const std::string everything = "100%:1 CaseT:2 MiXed:1 caset:1 " + longName + ":1 mv:1 part:1 part1:1 v:1";
  // "found" uses the name as given and then in lower case, which is why "CASET" finds caset but
  // "mixed" finds nothing. Any case finds "MiXed". The index and the sequence are never described,
  // and pg_class turns up only once its schema is named.
  const Case cases[] = {
      {"fc_case", "MiXed", "MiXed:1", "MiXed:1"},
      {"fc_case", "mixed", "", "MiXed:1"},
      {"FC_CASE", "MIXED", "", "MiXed:1"},
      {"fc_case", "CaseT", "CaseT:2 caset:1", "CaseT:2 caset:1"},
      {"fc_case", "CASET", "caset:1", "CaseT:2 caset:1"},
      {"fc_case", "cas_t", "CaseT:2 caset:1", "CaseT:2 caset:1"},
      {"fc_case", "CAS%", "CaseT:2 caset:1", "CaseT:2 caset:1"},
      {"fc_case", "100\\%", "100%:1", "100%:1"},
      {"fc_case", "10\\_%", "", ""},
      {"fc_case", longName, longName + ":1", longName + ":1"},
      {"fc_case", longName + "l", "", ""},
      {"fc_case", "%", everything, everything},
      {"fc_case", "", everything, everything},
      {"fc_case", "mixed\\_a", "", ""},
      {"fc_case", "seq", "", ""},
      {"", "pg\\_class", "", ""},
      {"%", "pg_class", "", ""},
      {"pg_catalog", "pg\\_class", "pg_class:33", "pg_class:33"},
      {"pg%", "PG_CLASS", "pg_class:33", "pg_class:33"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(relations(buildColumnsCatalogQuery(requestFor(c.schema, c.table))), c.found)
        << c.schema << "." << c.table;
    EXPECT_EQ(relations(buildColumnsCatalogQuery(requestFor(c.schema, c.table, true))), c.foundInAnyCase)
        << c.schema << "." << c.table;
  }
}

// The sieve before the match in any case only saves work: with it and without it the same
// relations come back. The database lowers text by glibc's rules (U+0130 to "i", the Kelvin sign
// to "k"), as most servers do; the match folds ASCII letters only, on both sides, so that a name
// beyond ASCII is found as it is spelled and never through another relation's name.
TEST_F(FrontCatalogOnServer, CaseBlindSieveKeepsEveryRelationTheMatchFinds) {
  const std::string database = "fc_sieve";
  auto& server = test::PostgresServer::shared();
  server.superuserPsql("drop database if exists " + database);
  // Uses template0 so the new database can take the UTF8 encoding with "C" collation and "C.UTF-8"
  // ctype.
  server.superuserPsql("create database " + database +
                       " template template0 encoding 'UTF8' lc_collate 'C' lc_ctype 'C.UTF-8'");
  // 63 characters, the identifier limit, with a leading capital.
  const std::string longName = "L" + std::string(62, 'l');
  std::string tables;
  for (const std::string name :
       {"CaseT", "caset", "\xc4\xb0nfo", "info", "Info",
        "\xe2\x84\xaa"
        "elvin",
        "kelvin", "2024_q1", "2024xq1", "a_b", "aXb", "100%", "Caf\xc3\xa9", "CAF\xc3\x89", "AbCdEfGh"}) {
    tables += "create table \"" + name + "\" (a int);";
  }
  server.superuserPsql(tables + "create table \"" + longName + "\" (a int, b int);", database);

  struct Case {
    std::string table;
    std::string found;  // by the pattern, or by the name as given or in lower case
    std::string foundInAnyCase;
  };
  const std::string kelvinSign = "\xe2\x84\xaa";
  // "_" matches one character whether it takes one byte or more, so "_nfo" finds İnfo. "K%" misses
  // the Kelvin-sign name because only ASCII letters fold. Patterns of 64 characters find nothing.
  const Case cases[] = {
      {"cas_t", "CaseT:1 caset:1", ""},
      {"info", "info:1", "Info:1 info:1"},
      {"INFO", "info:1", "Info:1 info:1"},
      {"\xc4\xb0nfo", "\xc4\xb0nfo:1", "\xc4\xb0nfo:1"},
      {"\xc4\xb0nf_", "\xc4\xb0nfo:1", ""},
      {"_nfo", "Info:1 info:1 \xc4\xb0nfo:1", ""},
      {"i%", "Info:1 info:1", ""},
      {kelvinSign + "elvin", kelvinSign + "elvin:1", kelvinSign + "elvin:1"},
      {"K%", "kelvin:1", ""},
      {"%elvin", "kelvin:1 " + kelvinSign + "elvin:1", ""},
      {"2024_q1", "2024_q1:1 2024xq1:1", ""},
      {"2024\\_Q1", "2024_q1:1", "2024_q1:1"},
      {"A\\_B", "a_b:1", "a_b:1"},
      {"A_B", "aXb:1 a_b:1", ""},
      {"100\\%", "100%:1", "100%:1"},
      {"CAF_", "CAF\xc3\x89:1 Caf\xc3\xa9:1", ""},
      {"CAF\xc3\x89", "CAF\xc3\x89:1", "CAF\xc3\x89:1"},
      {"caf\xc3\xa9", "", "Caf\xc3\xa9:1"},
      {"abcdefg_", "AbCdEfGh:1", ""},
      {"aBcDeFgH", "", "AbCdEfGh:1"},
      {std::string(63, 'l'), "", longName + ":2"},
      {std::string(62, 'L') + "_", longName + ":2", ""},
      {std::string(63, 'L') + "%", longName + ":2", ""},
      {std::string(64, 'l') + "%", "", ""},
      {"%l" + std::string(62, 'L'), longName + ":2", ""},
      {"%", "", ""},  // checked for being the same only
  };
  for (const auto& c : cases) {
    for (const bool anyCase : {false, true}) {
      ColumnsCatalogRequest request = requestFor("public", c.table, anyCase);
      // Only a named table has an any-case query. Wildcard rows skip it, so their empty
      // foundInAnyCase is never checked.
      if (anyCase && request.tableName.empty()) continue;
      const std::string sieved = relations(buildColumnsCatalogQuery(request), database);
      // The sieve is empty only for "%", the one case where the query is built with no sieve.
      EXPECT_EQ(request.tableSieve.empty(), c.table == "%") << c.table;
      // The same request without a sieve must return the same relations, which shows that the
      // sieve only narrows the work.
      request.tableSieve.clear();
      EXPECT_EQ(sieved, relations(buildColumnsCatalogQuery(request), database))
          << c.table << " in any case: " << anyCase;
      if (c.table != "%") {
        EXPECT_EQ(sieved, anyCase ? c.foundInAnyCase : c.found) << c.table << " in any case: " << anyCase;
      }
    }
  }
  // Drops the database once every case has run.
  server.superuserPsql("drop database " + database);
}

TEST_F(FrontCatalogOnServer, IdentityQueryFindsIdentityColumns) {
  // Rows are "name|kind". Kinds starting with "a" or "d" are PostgreSQL identity columns (always
  // or by default), so the serial id column does not count.
  const auto rows = lines(psql(PostgresDialect::identityQueryText("", "my_tab").withPlainLiterals()));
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
  // Fractions are cut to milliseconds, not rounded, so .9996 gives .999. A fraction that cuts to
  // zero, such as .0004, shows no fraction at all.
  const Case times[] = {
      {"10:15:30", "10:15:30"},          {"10:15:30.25", "10:15:30.250"}, {"00:00:00.001", "00:00:00.001"},
      {"23:59:59.9996", "23:59:59.999"}, {"10:15:30.0004", "10:15:30"},   {"24:00:00", "24:00:00"},
  };
  for (const auto& c : times) {
    const std::string item = "'" + std::string(c.value) + "'::time";
    // psql ends its output with a newline.
    EXPECT_EQ(psql("select " + SelectListRewriter::timeExpression(item, "t")), std::string(c.text) + "\n") << c.value;
  }
  // The year-294276 stamp is the longest text a timestamp gives.
  const Case stamps[] = {
      {"2024-02-29 10:15:30", "2024-02-29 10:15:30"},
      {"2024-02-29 10:15:00", "2024-02-29 10:15:00"},
      {"2024-02-29 10:15:30.5", "2024-02-29 10:15:30.500"},
      {"2024-02-29 10:15:30.0004", "2024-02-29 10:15:30"},
      // The longest a timestamp's text gets: nothing of it is cut by the varchar it is cast to.
      {"294276-12-31 23:59:59.999999", "294276-12-31 23:59:59.999"},
  };
  for (const auto& c : stamps) {
    const std::string item = "'" + std::string(c.value) + "'::timestamp";
    EXPECT_EQ(psql("select " + SelectListRewriter::timestampExpression(item, "ts")), std::string(c.text) + "\n")
        << c.value;
  }
  // Both are short character data to a client, not long text.
  EXPECT_EQ(psql("select pg_typeof(t), pg_typeof(ts) from (select " +
                 SelectListRewriter::timeExpression("'10:15:30'::time", "t") + ", " +
                 SelectListRewriter::timestampExpression("now()", "ts") + ") q"),
            "character varying|character varying\n");
  // The result keeps the column's name, quotes and all.
  EXPECT_EQ(psql("select \"we\"\"ird\" from (select " +
                 SelectListRewriter::timestampExpression("'2024-01-02 03:04:05'::timestamp", "we\"ird") + ") q"),
            "2024-01-02 03:04:05\n");
}

}  // namespace
}  // namespace tarnwell
