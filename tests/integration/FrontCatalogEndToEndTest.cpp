// The front's own answers end to end: SQLColumns, DESCRIBE, LAST_INSERT_ID, SET SQL_MODE and the
// select-list rewriting of times, through the unixODBC Driver Manager against a throwaway
// PostgreSQL server; the other catalog calls reach the back end.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness/PostgresSourceTest.h"

namespace tarnwell::test {
namespace {

// Fixture whose tables are made once per suite. Each test then gets the sandbox data source
// "pgsrc" and runs pyodbc scripts through python().
class FrontCatalogEndToEnd : public PostgresSourceTest {
 protected:
  // Runs once before any test of the suite. The DROP first lets a rerun on the same server start
  // from the same rows. Row 2 of fc_types carries fractional seconds for the time tests. fc_my_tab
  // sits beside "fc_myXtab" so that a pattern's underscore can match the X, which lets the tests
  // tell a literal name from a wildcard.
  static void SetUpTestSuite() {
    // The statements ownedByRole builds for the four tables come after the CREATEs in the same
    // batch, so they run once the tables exist.
    superuser(
        "DROP TABLE IF EXISTS fc_types, fc_ident, \"fc_myXtab\", fc_my_tab;"
        "CREATE TABLE fc_types (id int PRIMARY KEY, t time, tz timetz NOT NULL DEFAULT '10:00+02',"
        " ts timestamp, tstz timestamptz, txt text, bits varbit(10), doc jsonb);"
        "INSERT INTO fc_types VALUES (1, '10:15:30', '10:00+02', '2024-01-02 03:04:05', NULL, 'x', B'101', NULL),"
        " (2, '10:15:30.25', '10:00+02', '2024-01-02 03:04:05.5', NULL, NULL, NULL, NULL);"
        "CREATE TABLE fc_ident (id serial PRIMARY KEY, gen int GENERATED ALWAYS AS IDENTITY,"
        " name varchar(20) DEFAULT 'abc', born date);"
        "CREATE INDEX fc_ident_name ON fc_ident (name);"
        "CREATE TABLE fc_my_tab (a int, b int);"
        "CREATE TABLE \"fc_myXtab\" (other int);" +
        ownedByRole({"fc_types", "fc_ident", "fc_my_tab", "\"fc_myXtab\""}));
  }

  // Every test's sandbox gets the data source "pgsrc" with the keys the shared server gives for
  // itself.
  void SetUp() override { sandbox.addDataSource("pgsrc", server().dataSourceKeys()); }

  // Runs a pyodbc script; `cn` is an open connection and `cur` a cursor when it starts.
  ChildResult python(const std::string& body, const std::vector<std::string>& arguments = {}) {
    // The scripts below read the first of `arguments` as sys.argv[2].
    return pyodbc(body, connectionString(), arguments);
  }
};

// cur.description is read after fetchall, so count is the width of the SQLColumns result set. That
// is 18, the ODBC 3 set, against the 12 an ODBC 2 application gets below.
TEST_F(FrontCatalogEndToEnd, ColumnsDescribeWhatTheFrontDelivers) {
  const ChildResult r = python(
      "rows = cur.columns(table='fc_types').fetchall()\n"
      "print('count', len(cur.description))\n"
      "for x in rows:\n"
      "    print('col', x.column_name, x.data_type, x.type_name, x.column_size, x.buffer_length, x.sql_data_type,"
      " x.ordinal_position, x.is_nullable)\n");
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_TRUE(contains(r.out, "count 18")) << r.out;
  // In table order, with the front's corrections of time zones, text and bit strings.
  const char* expected =
      "col id 4 int4 10 4 4 1 NO\n"
      "col t 92 time 6 8 92 2 YES\n"
      "col tz 92 timetz 255 255 92 3 NO\n"
      "col ts 93 timestamp 21 8 93 4 YES\n"
      "col tstz 93 timestamptz 21 255 93 5 YES\n"
      "col txt 12 text 1073741824 1073741824 12 6 YES\n"
      "col bits 12 varbit 14 3 12 7 YES\n"
      "col doc -1 jsonb 1073741824 1073741824 -1 8 YES\n";
  // One contains() over the joined lines proves all eight rows came in table order with nothing
  // between them. DATA_TYPE is the ODBC code: 4 integer, 92 time, 93 timestamp, 12 varchar, -1
  // long varchar. timetz keeps 92 but reports 255 as its size, and tstz has a BUFFER_LENGTH of 255
  // where ts has 8.
  EXPECT_TRUE(contains(r.out, expected)) << r.out;
}

// Columns_Null_Catalog=Yes is read on SQLConnect from the data source: SQLColumns through the front
// answers a NULL TABLE_CAT there; SQLDriverConnect does not read it, and without it the catalog is
// the database's name.
TEST_F(FrontCatalogEndToEnd, ColumnsNullCatalogFollowsTheKeyOnSqlConnect) {
  // A copy of the server's keys with Columns_Null_Catalog=Yes added, under a data source of its
  // own, so pgsrc stays without the key.
  IniSection nullCatalog = server().dataSourceKeys();
  nullCatalog.emplace_back("Columns_Null_Catalog", "Yes");
  sandbox.addDataSource("nullcat", nullCatalog);
  // The fourth argument (road) chooses SQLConnect or SQLDriverConnect. The script then asks
  // SQLColumns for column id of fc_types and reads TABLE_CAT (column 1) as text. It prints the
  // connect's return code and that value, printing NULL for a length of -1 (SQL_NULL_DATA).
  const std::string script = R"(
import ctypes, sys
odbc = ctypes.CDLL('libodbc.so.2')
dsn, uid, pwd, road = sys.argv[1:5]
env, dbc, stmt = ctypes.c_void_p(), ctypes.c_void_p(), ctypes.c_void_p()
odbc.SQLAllocHandle(1, None, ctypes.byref(env))
odbc.SQLSetEnvAttr(env, 200, ctypes.c_void_p(3), 0)
odbc.SQLAllocHandle(2, env, ctypes.byref(dbc))
if road == 'SQLConnect':
    rc = odbc.SQLConnect(dbc, dsn.encode(), -3, uid.encode(), -3, pwd.encode(), -3)
else:
    text = ('DSN=%s;UID=%s;PWD=%s' % (dsn, uid, pwd)).encode()
    rc = odbc.SQLDriverConnect(dbc, None, text, len(text), None, 0, None, 0)
odbc.SQLAllocHandle(3, dbc, ctypes.byref(stmt))
odbc.SQLColumns(stmt, None, 0, None, 0, b'fc_types', 8, b'id', 2)
odbc.SQLFetch(stmt)
value, length = ctypes.create_string_buffer(64), ctypes.c_long()
odbc.SQLGetData(stmt, 1, 1, value, 64, ctypes.byref(length))
print(rc, 'NULL' if length.value == -1 else value.value.decode())
)";
  // Only the key read over SQLConnect gives NULL. The same data source over SQLDriverConnect, and
  // pgsrc either way, give the database's name.
  const struct {
    const char* dataSource;
    const char* road;
    std::string catalog;
  } cases[] = {
      {"nullcat", "SQLConnect", "NULL"},
      {"nullcat", "SQLDriverConnect", server().database()},
      {"pgsrc", "SQLConnect", server().database()},
      {"pgsrc", "SQLDriverConnect", server().database()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.dataSource) + " " + c.road);
    const ChildResult r =
        sandbox.run({"/usr/bin/python3", "-c", script, c.dataSource, server().user(), server().password(), c.road});
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    // The whole output must match, so the leading 0 also proves the connect returned SQL_SUCCESS.
    EXPECT_EQ(r.out, "0 " + c.catalog + "\n");
  }
}

// Attribute 200 is set to 2, so the client counts as ODBC 2. SQLColumns on the timestamptz column
// must then give the 12-column result set. Its DATA_TYPE (column 5, read as a short) must be 11,
// the ODBC 2 timestamp code, in place of 93. Exactly one row must come before SQL_NO_DATA (100).
TEST_F(FrontCatalogEndToEnd, OdbcTwoApplicationGetsTwelveColumns) {
  // pyodbc always asks for ODBC 3; the Driver Manager is called directly for an ODBC 2 client.
  const std::string script = R"(
import ctypes, sys
odbc = ctypes.CDLL('libodbc.so.2')
env, dbc, stmt = ctypes.c_void_p(), ctypes.c_void_p(), ctypes.c_void_p()
odbc.SQLAllocHandle(1, None, ctypes.byref(env))
odbc.SQLSetEnvAttr(env, 200, ctypes.c_void_p(2), 0)
odbc.SQLAllocHandle(2, env, ctypes.byref(dbc))
text = sys.argv[1].encode()
print('connect', odbc.SQLDriverConnect(dbc, None, text, len(text), None, 0, None, 0))
odbc.SQLAllocHandle(3, dbc, ctypes.byref(stmt))
print('columns', odbc.SQLColumns(stmt, None, 0, None, 0, b'fc_types', 8, b'tstz', 4))
count = ctypes.c_short()
odbc.SQLNumResultCols(stmt, ctypes.byref(count))
print('count', count.value)
print('fetch', odbc.SQLFetch(stmt))
value = ctypes.c_short()
odbc.SQLGetData(stmt, 5, 5, ctypes.byref(value), 2, None)
print('type', value.value)
print('next', odbc.SQLFetch(stmt))
)";
  // The connection string is the script's only argument and is passed whole to SQLDriverConnect
  // together with its length.
  const ChildResult r = sandbox.run({"/usr/bin/python3", "-c", script, connectionString()});
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_TRUE(contains(r.out, "connect 0\ncolumns 0\ncount 12\nfetch 0\ntype 11\nnext 100\n")) << r.out;
}

// describe on a table answers in the six columns named below, one row per column in table order.
TEST_F(FrontCatalogEndToEnd, DescribeListsColumnsWithAutoIncrement) {
  const ChildResult r = python(
      "cur.execute('describe `fc_ident`')\n"
      "print('names', [d[0] for d in cur.description])\n"
      "for x in cur.fetchall():\n"
      "    print('row', tuple(x))\n"
      "cur.execute('describe `fc_my_tab`')\n"
      "print('mine', [x[0] for x in cur.fetchall()])\n");
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_TRUE(contains(r.out, "names ['Field', 'Type', 'Null', 'Key', 'Default', 'Extra']")) << r.out;
  // Both the serial column, whose Default is its sequence's nextval, and the identity column, with
  // no Default text, are marked auto_increment. Ordinary columns give '' for Extra, and '' also
  // stands for no default.
  EXPECT_TRUE(contains(r.out,
                       "row ('id', 'int4', 'NO', '', \"nextval('fc_ident_id_seq'::regclass)\", "
                       "'auto_increment')\n"
                       "row ('gen', 'int4', 'NO', '', '', 'auto_increment')\n"
                       "row ('name', 'varchar', 'YES', '', 'abc', '')\n"
                       "row ('born', 'date', 'YES', '', '', '')\n"))
      << r.out;
  // An underscore in the name is no wildcard.
  EXPECT_TRUE(contains(r.out, "mine ['a', 'b']")) << r.out;
}

// Two inserts, then the second row's id read back by a plain SELECT. LAST_INSERT_ID() must answer
// that same id, under the column name LAST_INSERT_ID() and as a text value (quoted in the printed
// row).
TEST_F(FrontCatalogEndToEnd, LastInsertIdAndSqlModeAreAnsweredByTheFront) {
  const ChildResult r = python(
      "cur.execute(\"INSERT INTO `fc_ident` (`name`) VALUES ('x')\")\n"
      "cur.execute(\"INSERT INTO `fc_ident` (`name`) VALUES ('y')\")\n"
      "cur.execute('SELECT `id` FROM `fc_ident` WHERE `name` = \\'y\\'')\n"
      "print('id', cur.fetchone()[0])\n"
      "cur.execute('SELECT LAST_INSERT_ID()')\n"
      "print('last', cur.description[0][0], cur.fetchall())\n"
      "cur.execute(\"SET SQL_MODE='ANSI_QUOTES,NO_BACKSLASH_ESCAPES'\")\n"
      "print('mode', cur.description)\n");
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  // The id is the text after "id " up to the end of its line. For an output line "id 7" it is "7",
  // which must then appear as ('7', ) in the LAST_INSERT_ID row.
  const auto at = r.out.find("id ");
  ASSERT_NE(at, std::string::npos) << r.out;
  const std::string id = r.out.substr(at + 3, r.out.find('\n', at) - at - 3);
  EXPECT_TRUE(contains(r.out, "last LAST_INSERT_ID() [('" + id + "', )]")) << r.out;
  // PostgreSQL knows no sql_mode: success shows the statement never reached it.
  EXPECT_TRUE(contains(r.out, "mode None")) << r.out;
}

// The first SELECT names the table with its schema and the second uses the bare name. The order
// matters: the bare-name check relies on the first query having filled the cache.
TEST_F(FrontCatalogEndToEnd, TimesAndTimestampsReadAsMySQLTexts) {
  const ChildResult r = python(
      "cur.execute('SELECT `id`, `t`, `ts` FROM `public`.`fc_types` ORDER BY `id`')\n"
      "print('names', [d[0] for d in cur.description])\n"
      "print('rows', [tuple(x) for x in cur.fetchall()])\n"
      "cur.execute('SELECT `t` FROM `fc_types` WHERE `id` = 2')\n"
      "print('bare', cur.fetchall())\n");
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_TRUE(contains(r.out, "names ['id', 't', 'ts']")) << r.out;
  // Fractional seconds come with three digits (.25 as .250, .5 as .500), and whole seconds come
  // with no fraction at all.
  EXPECT_TRUE(contains(r.out,
                       "rows [(1, '10:15:30', '2024-01-02 03:04:05'), "
                       "(2, '10:15:30.250', '2024-01-02 03:04:05.500')]"))
      << r.out;
  // The cache now knows the table, so the bare name is rewritten as well.
  EXPECT_TRUE(contains(r.out, "bare [('10:15:30.250', )]")) << r.out;
}

// Names and patterns reach the server as string literals: a quote is part of the name, and a
// pattern that tries to end its literal early finds nothing and changes nothing.
TEST_F(FrontCatalogEndToEnd, NamesWithQuotesStayNamesInColumnsAndDescribe) {
  // The superuser makes the quoted-name tables and hands them to the test user, whose scripts then
  // read their columns.
  PostgresServer& server = PostgresServer::shared();
  server.superuserPsql(
      "DROP TABLE IF EXISTS \"fc_it's\", fc_victim;"
      "CREATE TABLE \"fc_it's\" (a int, \"b'c\" text);"
      "CREATE TABLE fc_victim (v int);"
      "ALTER TABLE \"fc_it's\" OWNER TO " +
          server.user() +
          ";"
          "ALTER TABLE fc_victim OWNER TO " +
          server.user() + ";",
      server.database());
  // Each hostile text is tried as a table, a schema and a column pattern. The second one puts a
  // backslash before its quote, so the test also covers a literal in which a backslash could
  // escape the quote.
  const ChildResult r = python(R"(
print('quoted', [x.column_name for x in cur.columns(table="fc_it's").fetchall()])
print('column', [x.column_name for x in cur.columns(table="fc_it's", column="b'c").fetchall()])
for t in ("x'); DROP TABLE fc_victim; --", "x\\'); DROP TABLE fc_victim; --"):
    print('hostile', len(cur.columns(table=t).fetchall()), len(cur.columns(schema=t).fetchall()),
          len(cur.columns(table='fc_victim', column=t).fetchall()))
cur.execute("describe `fc_it's`")
print('describe', [x[0] for x in cur.fetchall()])
try:
    cur.execute("describe `x'); DROP TABLE fc_victim; --`")
    print('describe hostile', cur.fetchall())
except pyodbc.Error as e:
    print('describe hostile', e.args[0])
)");
  // Read before the cleanup on the next line. Had fc_victim been dropped, this query would fail
  // and its output would not be "0\n".
  const std::string left = server.superuserPsql("SELECT count(*) FROM fc_victim", server.database());
  // The cleanup comes before the asserts, so both tables are removed even when an ASSERT below
  // ends the test.
  server.superuserPsql("DROP TABLE IF EXISTS \"fc_it's\", fc_victim;", server.database());
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_TRUE(contains(r.out, "quoted ['a', \"b'c\"]\n")) << r.out;
  EXPECT_TRUE(contains(r.out, "column [\"b'c\"]\n")) << r.out;
  // Each hostile line is three zeros: no table, schema or column matched either text.
  EXPECT_TRUE(contains(r.out, "hostile 0 0 0\nhostile 0 0 0\n")) << r.out;
  EXPECT_TRUE(contains(r.out, "describe ['a', \"b'c\"]\n")) << r.out;
  // The hostile describe is answered with 42S02, a table not found.
  EXPECT_TRUE(contains(r.out, "describe hostile 42S02\n")) << r.out;
  EXPECT_EQ(left, "0\n");
}

// SQLColumns describes what a client can read: no index, TOAST table, sequence or server schema
// shows up unless the client names the schema.
TEST_F(FrontCatalogEndToEnd, ColumnsDescribeOnlyUserRelations) {
  // A schema with a table, an index, a mixed-case table, a view and a materialized view. The
  // serial column also makes a sequence, the primary key an index, and the text column a TOAST
  // table.
  PostgresServer& server = PostgresServer::shared();
  server.superuserPsql("DROP SCHEMA IF EXISTS fc_rel CASCADE; CREATE SCHEMA fc_rel AUTHORIZATION " + server.user() +
                           ";"
                           "CREATE TABLE fc_rel.docs (id serial PRIMARY KEY, title varchar(80), body text);"
                           "CREATE INDEX docs_title ON fc_rel.docs (title);"
                           "CREATE TABLE fc_rel.\"MiXed\" (m int);"
                           "CREATE VIEW fc_rel.titles AS SELECT title FROM fc_rel.docs;"
                           "CREATE MATERIALIZED VIEW fc_rel.counts AS SELECT count(*) AS n FROM fc_rel.docs;",
                       server.database());
  // What the server itself lists as the user's relations, each with its column count.
  const std::string expected = server.superuserPsql(
      "SELECT string_agg(s || '.' || t || ':' || n, ' ' ORDER BY s, t) FROM ("
      " SELECT table_schema::text s, table_name::text t, count(*) n FROM information_schema.columns"
      " WHERE table_schema NOT IN ('pg_catalog', 'information_schema') GROUP BY 1, 2"
      " UNION ALL SELECT schemaname, matviewname, (SELECT count(*) FROM pg_attribute"
      "  WHERE attrelid = (quote_ident(schemaname) || '.' || quote_ident(matviewname))::regclass AND attnum > 0)"
      " FROM pg_matviews) r",
      server.database());
  // The TOAST table of fc_rel.docs, printed as pg_toast.<name>; only the name after the dot is
  // handed to the script.
  const std::string toast = server.superuserPsql(
      "SELECT reltoastrelid::regclass FROM pg_class WHERE oid = 'fc_rel.docs'::regclass", server.database());
  // Without a TOAST table the toast check below would prove nothing, so its existence is asserted
  // first.
  ASSERT_TRUE(contains(toast, "pg_toast.")) << toast;

  // Each print covers one rule. '%' and no table name list the same relations, and index and
  // primary-key names give no columns. The TOAST table gives none even with pg_toast named, while
  // pg_catalog's tables show only when that schema is named. Names match in any case, and an
  // escaped underscore matches only itself.
  const ChildResult r = python(R"(
from collections import Counter
def tables(rows):
    counts = Counter((x.table_schem + '.' + x.table_name) for x in rows)
    return ' '.join(sorted('%s:%d' % (k, v) for k, v in counts.items()))
print('all', tables(cur.columns(table='%').fetchall()))
print('none', tables(cur.columns().fetchall()))
print('docs', [x.column_name for x in cur.columns(schema='fc_rel', table='docs').fetchall()])
print('index', cur.columns(table='docs_title').fetchall(), cur.columns(table='docs_pkey').fetchall())
print('toast', cur.columns(schema='pg_toast', table=sys.argv[2].split('.')[1]).fetchall())
print('catalog', [x.column_name for x in cur.columns(schema='pg_catalog', table='pg_namespace').fetchall()][:2])
print('system', cur.columns(table='pg_namespace').fetchall(), cur.columns(table='columns').fetchall())
print('any case', [x.column_name for x in cur.columns(table='MIXED').fetchall()],
      [x.column_name for x in cur.columns(schema='FC_REL', table='DOCS').fetchall()])
print('escaped', [x.column_name for x in cur.columns(table='fc\_my\_tab').fetchall()],
      [x.column_name for x in cur.columns(table='FC\_MY\_TAB').fetchall()],
      [x.column_name for x in cur.columns(table='fc_my_tab').fetchall()])
)",
                               {toast.substr(0, toast.find('\n'))});
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  // The first line of `expected` holds the server's list as schema.table:count, sorted by schema
  // then table, the same form tables() prints. information_schema.columns leaves out materialized
  // views, so the query adds them from pg_matviews with their column count from pg_attribute.
  const std::string listed = expected.substr(0, expected.find('\n'));
  // A check on the server's own list: fc_rel's four relations are in it, docs with 3 columns and
  // the rest with 1. 'all' and 'none' are therefore compared with a list that holds them.
  EXPECT_TRUE(contains(listed, "fc_rel.MiXed:1 fc_rel.counts:1 fc_rel.docs:3 fc_rel.titles:1")) << listed;
  EXPECT_TRUE(contains(r.out, "all " + listed + "\n")) << r.out;
  EXPECT_TRUE(contains(r.out, "none " + listed + "\n")) << r.out;
  EXPECT_TRUE(contains(r.out, "docs ['id', 'title', 'body']\n")) << r.out;
  EXPECT_TRUE(contains(r.out, "index [] []\n")) << r.out;
  EXPECT_TRUE(contains(r.out, "toast []\n")) << r.out;
  EXPECT_TRUE(contains(r.out, "catalog ['oid', 'nspname']\n")) << r.out;
  EXPECT_TRUE(contains(r.out, "system [] []\n")) << r.out;
  EXPECT_TRUE(contains(r.out, "any case ['m'] ['id', 'title', 'body']\n")) << r.out;
  // Unescaped, fc_my_tab also matches "fc_myXtab", whose column comes first because 'X' sorts
  // before '_' in byte order. Escaped, in either case, the pattern matches fc_my_tab alone.
  EXPECT_TRUE(contains(r.out, "escaped ['a', 'b'] ['a', 'b'] ['other', 'a', 'b']\n")) << r.out;
  server.superuserPsql("DROP SCHEMA fc_rel CASCADE;", server.database());
}

// SQLTables, SQLPrimaryKeys and SQLStatistics are answered by the back end, after a describe has
// run on the same table.
TEST_F(FrontCatalogEndToEnd, OtherCatalogCallsReachTheBackEnd) {
  const ChildResult r = python(
      "cur.execute('describe `fc_ident`')\n"
      "print('tables', [(x.table_name, x.table_type) for x in cur.tables(table='fc_ident').fetchall()])\n"
      "print('keys', [(x.column_name, x.key_seq) for x in cur.primaryKeys('fc_ident').fetchall()])\n"
      "print('stats', sorted(x.index_name for x in cur.statistics('fc_ident').fetchall() if x.index_name))\n");
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_TRUE(contains(r.out, "tables [('fc_ident', 'TABLE')]")) << r.out;
  EXPECT_TRUE(contains(r.out, "keys [('id', 1)]")) << r.out;
  // Rows without an index name are dropped before sorting. That leaves the two indexes: the one
  // from CREATE INDEX and the primary key's.
  EXPECT_TRUE(contains(r.out, "stats ['fc_ident_name', 'fc_ident_pkey']")) << r.out;
}

}  // namespace
}  // namespace tarnwell::test
