// Type information and catalog answers through the unixODBC Driver Manager, asked of a data source
// of the driver and of psqlODBC on the same throwaway server: where both answer the same plain ODBC
// question (the DATA_TYPE of a type row, what a column made from it holds, the names of a catalog
// result's columns, a primary key's columns in key order, each index column's position), psqlODBC's
// answer is the expectation. The MySQL face's own answers (DESCRIBE, zero dates, names in any case)
// are checked on the driver alone.
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "harness/PostgresSourceTest.h"

namespace tarnwell::test {
namespace {

// Fixture shared by the three tests below: the suite builds its tables once, each test registers
// two data sources, and `client` runs a Python script against one of them and returns its output,
// which the tests filter by line tag with `tagged`.
class CatalogBesidePsqlodbc : public PostgresSourceTest {
 protected:
  // Runs once before the suite's first test. The schema is dropped with CASCADE first so that a
  // rerun on the same server starts from nothing; `SET ROLE` makes the password user own every
  // cb_cat object.
  static void SetUpTestSuite() {
    // Objects the scripts rely on: cb_orders' key (b, a) gives KEY_SEQ 1 and 2, its DESC unique
    // index gives ASC_OR_DESC 'D', and its expression index reports `lower(note)` as a column.
    // cb_stamps row 1 holds NULLs and row 2 real values, so a NULL test picks id 1 and its
    // negation id 2. `RESET ROLE` comes before `decoySchemas()` so that its schemas are created by
    // the superuser.
    superuser(
        "DROP SCHEMA IF EXISTS cb_cat CASCADE;"
        "CREATE SCHEMA cb_cat AUTHORIZATION " +
        server().user() +
        ";"
        "SET ROLE " +
        server().user() +
        ";"
        "CREATE TABLE cb_cat.cb_orders (b int, a int, note text, d date, CONSTRAINT orders_pk PRIMARY KEY (b, a));"
        "CREATE UNIQUE INDEX cb_orders_d ON cb_cat.cb_orders (d DESC);"
        "CREATE INDEX cb_orders_multi ON cb_cat.cb_orders (note, d, b);"
        "CREATE INDEX cb_orders_lower ON cb_cat.cb_orders (lower(note));"
        "CREATE TABLE cb_cat.\"CbMixed\" (id int PRIMARY KEY);"
        "CREATE TABLE cb_cat.cb_included (k int, extra text, PRIMARY KEY (k) INCLUDE (extra));"
        "CREATE TABLE cb_cat.cb_stamps (id int, ts timestamp, d date);"
        "INSERT INTO cb_cat.cb_stamps VALUES (1, NULL, NULL), (2, '2024-01-02 03:04:05', '2024-01-02');"
        // Names and their decoys: what a pattern would let in beside them.
        "CREATE TABLE cb_cat.cb_a_b (j int PRIMARY KEY);"
        "CREATE TABLE cb_cat.\"cb_a\\_b\" (k int PRIMARY KEY);"
        "CREATE TABLE cb_cat.\"cb_aXb\" (x int PRIMARY KEY);"
        "CREATE TABLE cb_cat.cb_end (e int PRIMARY KEY);"
        "CREATE TABLE cb_cat.\"cb_end\\\" (f int PRIMARY KEY);"
        "RESET ROLE;" +
        decoySchemas());
  }

  // Schemas that the schema cb_s_1 taken for a pattern would let in, each with the same table.
  static std::string decoySchemas() {
    // One SQL text for all five schemas, appended to the suite's setup batch.
    std::string sql;
    // Each decoy differs from cb_s_1 only where its underscore stands, so underscore read as a
    // one-character wildcard would also match cb_sQ1, cb_s%1 and cb_s'1.
    for (const char* schema : {"cb_s_1", "cb_sQ1", "cb_s%1", "cb_s'1", "cb_s\\_1"}) {
      // Double quotes keep %, the quote, the backslash and the capital Q as part of the name, not
      // SQL syntax or case folding.
      const std::string quoted = "\"" + std::string(schema) + "\"";
      // Each schema is dropped first so reruns work. The table is created by the superuser, so it
      // is handed to the test user afterwards, as the cb_cat tables already are.
      sql += "DROP SCHEMA IF EXISTS " + quoted + " CASCADE; CREATE SCHEMA " + quoted + " AUTHORIZATION " +
             server().user() + "; CREATE TABLE " + quoted + ".cb_plain (id int PRIMARY KEY); ALTER TABLE " + quoted +
             ".cb_plain OWNER TO " + server().user() + ";";
    }
    return sql;
  }

  void SetUp() override {
    // "ours" is the driver under test, configured from the server's own keys.
    sandbox.addDataSource("ours", server().dataSourceKeys());
    // psqlODBC needs a driver section of its own; the data source below names it by this section
    // name.
    sandbox.addDriverSection("PostgreSQL Unicode", {{"Driver", "psqlodbcw.so"}});
    // The reference reaches the same host, port and database as "ours", so both drivers read one
    // catalog.
    sandbox.addDataSource("reference", {{"Driver", "PostgreSQL Unicode"},
                                        {"Servername", server().host()},
                                        {"Port", std::to_string(server().port())},
                                        {"Database", server().database()},
                                        {"SSLmode", "require"}});
  }

  // The Python prefix puts tests/integration on sys.path and star-imports CatalogClient, whose
  // helpers (cat, call, execute, read, names, diag, new_stmt) the bodies use. The connection
  // string and ODBC version follow the `-c` program as argv entries; FaceAnswersOfItsOwn passes 2
  // to get ODBC 2 column names.
  ChildResult client(const std::string& dataSource, const std::string& body, int odbcVersion = 3) {
    // The catalog client (CatalogClient.py) connects as it is imported.
    const std::string client = "import sys\nsys.path.insert(0, '" + std::string(TARNWELL_SOURCE_DIR) +
                               "/tests/integration')\nfrom CatalogClient import *\nprint()\n";
    // `sandbox.run` yields the child's exit code and its stdout and stderr; the tests read `out`
    // only after `ASSERT_RAN`.
    return sandbox.run(
        {"/usr/bin/python3", "-c", client + body, connectionString(dataSource), std::to_string(odbcVersion)});
  }

  // The lines of a client's output that begin with `tag`.
  static std::vector<std::string> tagged(const std::string& out, const std::string& tag) {
    // Lines keep their output order and lose their newline, so a vector comparison checks order as
    // well as content.
    std::vector<std::string> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);)
      if (line.starts_with(tag)) lines.push_back(line);
    return lines;
  }
};

// Stops the test on a nonzero exit and prints both streams. The argument is evaluated several
// times, so callers pass a plain variable.
#define ASSERT_RAN(r) ASSERT_EQ((r).exitCode, 0) << (r).out << (r).err

// The questions both drivers answer alike. Each line is one case; psqlODBC's line is the expectation.
constexpr const char* kSameQuestions = R"PY(
# Every row of SQLGetTypeInfo(T) is of type T.
for t in (1, 12, -1, -7, 2, 3, 4, 5, -5, -6, 7, 6, 8, 91, 92, 93, -4):
    rc, n, rows = cat('SQLGetTypeInfo', pre=(t,))
    print('type', t, rc, n, sorted(set(int(r[1]) for r in rows)))
# A column made of a type's first row, as DBD::ODBC makes its test tables, holds what the type says.
for t, value, query in ((12, 'one', 'v'), (1, 'one', 'v'), (-1, 'x' * 100000, 'length(v)')):
    rc, n, rows = cat('SQLGetTypeInfo', pre=(t,))
    declared = rows[0][0] + ('(20)' if rows[0][5] else '')
    stmt = new_stmt()
    execute(stmt, 'drop table if exists cb_cat.cb_kinds')
    created = execute(stmt, 'create table cb_cat.cb_kinds (v ' + declared + ')')
    inserted = execute(stmt, "insert into cb_cat.cb_kinds values ('" + value + "')")
    execute(stmt, 'select ' + query + ' from cb_cat.cb_kinds')
    print('column', t, created, inserted, read(stmt)[1])
    odbc.SQLFreeHandle(3, stmt)
# The names of the catalog results' columns.
for label, name, pre, texts, post in (
        ('tables', 'SQLTables', (), (None, 'cb_cat', 'cb_orders', None), ()),
        ('schemas', 'SQLTables', (), ('', '%', '', ''), ()),
        ('keys', 'SQLPrimaryKeys', (), (None, 'cb_cat', 'cb_orders'), ()),
        ('stats', 'SQLStatistics', (), (None, 'cb_cat', 'cb_orders'), (0, 0)),
        ('special', 'SQLSpecialColumns', (1,), (None, 'cb_cat', 'cb_orders'), (2, 1))):
    stmt = new_stmt()
    print('names', label, call(stmt, name, pre, texts, post), names(stmt))
    odbc.SQLFreeHandle(3, stmt)
# A primary key whatever its constraint is called, in key order; each index column in index order.
rc, n, rows = cat('SQLPrimaryKeys', texts=(None, 'cb_cat', 'cb_orders'))
print('keys', rc, [(r[2], r[3], r[4]) for r in rows])
rc, n, rows = cat('SQLStatistics', texts=(None, 'cb_cat', 'cb_orders'), post=(1, 0))
print('stats', rc, sorted((r[3], r[5], r[7], r[8], r[9]) for r in rows if r[5]))
rc, n, rows = cat('SQLStatistics', texts=(None, 'cb_cat', 'cb_orders'), post=(0, 0))
print('stats unique', rc, sorted((r[3], r[5], r[7], r[8], r[9]) for r in rows if r[5]))
# The best row id of a table, which has no oid column on this server.
for scope in (0, 1, 2):
    rc, n, rows = cat('SQLSpecialColumns', pre=(1,), texts=(None, 'cb_cat', 'cb_orders'), post=(scope, 1))
    print('rowid', scope, rc, rows)
# Arguments ODBC takes as names find that name alone: a schema beside the decoys a pattern would let
# in, a table whose name holds a backslash beside the one without, a name that ends in one. With
# SQL_ATTR_METADATA_ID on (on the statement, or on the connection for the statements made after),
# every argument is a name, patterns too.
def named(rows, column):
    return sorted((r[1], r[2], r[column]) for r in rows if r[column])
def identifiers(on=True):
    stmt = new_stmt()
    odbc.SQLSetStmtAttr(stmt, 10014, ctypes.c_void_p(1 if on else 0), -6)
    return stmt
for label, name, texts, post, column in (
        ('schema', 'SQLPrimaryKeys', (None, 'cb_s_1', 'cb_plain'), (), 3),
        ('schema', 'SQLStatistics', (None, 'cb_s_1', 'cb_plain'), (0, 0), 8),
        ('backslash', 'SQLPrimaryKeys', (None, 'cb_cat', 'cb_a\\_b'), (), 3),
        ('backslash', 'SQLStatistics', (None, 'cb_cat', 'cb_a\\_b'), (0, 0), 8),
        ('underscore', 'SQLPrimaryKeys', (None, 'cb_cat', 'cb_a_b'), (), 3),
        ('trailing', 'SQLPrimaryKeys', (None, 'cb_cat', 'cb_end\\'), (), 3),
        ('trailing', 'SQLStatistics', (None, 'cb_cat', 'cb_end\\'), (0, 0), 8)):
    rc, n, rows = cat(name, texts=texts, post=post)
    print('named', label, name, rc, named(rows, column) if rc in (0, 1) else n)
    rc, n, rows = cat(name, texts=texts, post=post, stmt=identifiers())
    print('named identifier', label, name, rc, named(rows, column) if rc in (0, 1) else n)
for label, name, texts, column in (
        ('tables', 'SQLTables', (None, 'cb_cat', 'cb_a_b', None), 2),
        ('tables trailing', 'SQLTables', (None, 'cb_cat', 'cb_end\\', None), 2),
        ('tables schema', 'SQLTables', (None, 'cb_s_1', 'cb_plain', None), 2),
        ('columns', 'SQLColumns', (None, 'cb_cat', 'cb_a_b', None), 3),
        ('columns column', 'SQLColumns', (None, 'cb_cat', 'cb_a%', 'j'), 3)):
    rc, n, rows = cat(name, texts=texts, stmt=identifiers())
    print('named identifier', label, rc, named(rows, column) if rc in (0, 1) else n)
odbc.SQLSetConnectAttr(dbc, 10014, ctypes.c_void_p(1), -6)
rc, n, rows = cat('SQLTables', texts=(None, 'cb_cat', 'cb_a_b', None))
print('named connection', rc, named(rows, 2) if rc in (0, 1) else n)
odbc.SQLSetConnectAttr(dbc, 10014, ctypes.c_void_p(0), -6)
)PY";

// The same script runs through each driver; for every tag, psqlODBC's lines are what the driver
// must print.
TEST_F(CatalogBesidePsqlodbc, TypeRowsAndCatalogAnswersAsPsqlodbcGivesThem) {
  const ChildResult ours = client("ours", kSameQuestions);
  ASSERT_RAN(ours);
  // The reference runs second; both must exit 0 before any output is compared.
  const ChildResult reference = client("reference", kSameQuestions);
  ASSERT_RAN(reference);
  for (const char* tag : {"type ", "column ", "names ", "keys ", "stats ", "rowid ", "named "}) {
    const std::vector<std::string> expected = tagged(reference.out, tag);
    // Without this guard, a tag the reference never printed would compare two empty vectors and
    // pass.
    ASSERT_FALSE(expected.empty()) << tag << "\n" << reference.out;
    EXPECT_EQ(tagged(ours.out, tag), expected) << tag;
  }
  // What the cases above hold, so that a change of psqlODBC's answers shows here too.
  EXPECT_TRUE(contains(ours.out, "column 12 0 0 [('one',)]\n")) << ours.out;
  // The CHAR type row takes create parameters, so the column is declared CHAR(20): 'one' comes
  // back padded with 17 spaces to 20 characters.
  EXPECT_TRUE(contains(ours.out, "column 1 0 0 [('one                 ',)]\n")) << ours.out;
  // The LONGVARCHAR column keeps all 100000 characters the script inserted.
  EXPECT_TRUE(contains(ours.out, "column -1 0 0 [('100000',)]\n")) << ours.out;
  // Tuples are (TABLE_NAME, COLUMN_NAME, KEY_SEQ): b is 1 and a is 2 as the key declares them, and
  // the constraint name orders_pk plays no part.
  EXPECT_TRUE(contains(ours.out, "keys 0 [('cb_orders', 'b', '1'), ('cb_orders', 'a', '2')]\n")) << ours.out;
  // Tuples are (NON_UNIQUE, INDEX_NAME, ORDINAL_POSITION, COLUMN_NAME, ASC_OR_DESC) from the
  // SQL_INDEX_ALL call, sorted so that the unique indexes ('0') come first. The table-statistic
  // row has no INDEX_NAME and is filtered out by the script.
  EXPECT_TRUE(contains(ours.out,
                       "stats 0 [('0', 'cb_orders_d', '1', 'd', 'D'), ('0', 'orders_pk', '1', 'b', 'A'), "
                       "('0', 'orders_pk', '2', 'a', 'A'), ('1', 'cb_orders_lower', '1', 'lower(note)', 'A'), "
                       "('1', 'cb_orders_multi', '1', 'note', 'A'), ('1', 'cb_orders_multi', '2', 'd', 'A'), "
                       "('1', 'cb_orders_multi', '3', 'b', 'A')]\n"))
      << ours.out;
  EXPECT_TRUE(
      contains(ours.out, "names tables 0 ['TABLE_CAT', 'TABLE_SCHEM', 'TABLE_NAME', 'TABLE_TYPE', 'REMARKS']\n"))
      << ours.out;
  // Each string's doubled backslashes reach Python's repr as one escaped backslash, e.g.
  // `cb_a\\_b` in repr is the table cb_a\_b. With METADATA_ID on, 'cb_a%' is a literal name, so
  // the columns case finds nothing. The connection case shows that a statement made after the
  // connection attribute is set inherits it.
  for (const char* named : {
           "named schema SQLPrimaryKeys 0 [('cb_s_1', 'cb_plain', 'id')]\n",
           "named schema SQLStatistics 0 [('cb_s_1', 'cb_plain', 'id')]\n",
           "named backslash SQLPrimaryKeys 0 [('cb_cat', 'cb_a\\\\_b', 'k')]\n",
           "named underscore SQLPrimaryKeys 0 [('cb_cat', 'cb_a_b', 'j')]\n",
           "named trailing SQLStatistics 0 [('cb_cat', 'cb_end\\\\', 'f')]\n",
           "named identifier tables 0 [('cb_cat', 'cb_a_b', 'cb_a_b')]\n",
           "named identifier tables trailing 0 [('cb_cat', 'cb_end\\\\', 'cb_end\\\\')]\n",
           "named identifier columns column 0 []\n",
           "named connection 0 [('cb_cat', 'cb_a_b', 'cb_a_b')]\n",
       })
    EXPECT_TRUE(contains(ours.out, named)) << named << "\n" << ours.out;
}

// The MySQL face's own answers: names in any case, the key a primary key index merely includes kept
// out, the primary key's name, ODBC 2's column names, DESCRIBE of a missing table.
TEST_F(CatalogBesidePsqlodbc, FaceAnswersOfItsOwn) {
  // One script, run first as an ODBC 3 client and then as an ODBC 2 client.
  const std::string body = R"PY(
rc, n, rows = cat('SQLPrimaryKeys', texts=(None, 'CB_CAT', 'cbmixed'))
print('any case', rc, [(r[1], r[2], r[3], r[5]) for r in rows])
rc, n, rows = cat('SQLPrimaryKeys', texts=(None, 'cb_cat', 'cb_included'))
print('included', rc, [(r[3], r[4]) for r in rows])
stmt = new_stmt()
print('names', call(stmt, 'SQLTables', texts=(None, 'cb_cat', 'cb_orders', None)), names(stmt))
odbc.SQLFreeHandle(3, stmt)
for text in ('describe `cb_nosuchtable`', 'describe `cb_orders`'):
    stmt = new_stmt()
    rc = execute(stmt, text)
    print('describe', rc, diag(stmt) if rc == -1 else [r[0] for r in read(stmt)[1]])
    odbc.SQLFreeHandle(3, stmt)
# DESCRIBE reads MySQL's database.table, the database a schema here, in every quoting.
for text in ('describe `cb_cat`.`cb_orders`', 'describe cb_cat.cb_orders', 'describe `cb_s_1`.`cb_plain`',
             'describe `cb_cat`.`cb_nosuchtable`'):
    stmt = new_stmt()
    rc = execute(stmt, text)
    print('qualified', text, rc, diag(stmt) if rc == -1 else [r[0] for r in read(stmt)[1]])
    odbc.SQLFreeHandle(3, stmt)
# A NUL inside a name's length would cut it to another name; one that only ends it cuts nothing.
for label, table in (('cut', b'cb_orders\0; DROP TABLE x'), ('leading', b'\0cb_orders'), ('ends', b'cb_orders\0')):
    stmt = new_stmt()
    rc = odbc.SQLPrimaryKeys(stmt, None, 0, b'cb_cat', -3, table, len(table))
    print('nul', label, rc, diag(stmt)[:5] if rc == -1 else len(read(stmt)[1]))
    odbc.SQLFreeHandle(3, stmt)
# An empty table names no table: no index of the schema's tables.
rc, n, rows = cat('SQLStatistics', texts=(None, 'cb_cat', ''), post=(1, 0))
print('empty', rc, rows)
# Identifiers (SQL_ATTR_METADATA_ID): quoted in double quotes or the face's backticks, exactly;
# unquoted, folded to lower case as the server folds a name.
for label, texts in (('quoted', (None, 'cb_cat', '"CbMixed"')), ('backticks', (None, '`cb_cat`', ' `CbMixed` ')),
                     ('unquoted', (None, 'CB_CAT', 'CB_A_B  ')), ('folded', (None, 'cb_cat', 'CbMixed'))):
    stmt = new_stmt()
    odbc.SQLSetStmtAttr(stmt, 10014, ctypes.c_void_p(1), -6)
    rc, n, rows = cat('SQLPrimaryKeys', texts=texts, stmt=stmt)
    print('identifier', label, rc, [(r[1], r[2], r[3]) for r in rows])
)PY";
  const ChildResult ours = client("ours", body);
  ASSERT_RAN(ours);
  // With METADATA_ID off, CB_CAT and cbmixed still find the quoted table CbMixed, and PK_NAME is
  // 'PRIMARY' whatever the constraint is called.
  EXPECT_TRUE(contains(ours.out, "any case 0 [('cb_cat', 'CbMixed', 'id', 'PRIMARY')]\n")) << ours.out;
  // The INCLUDE column extra belongs to the key's index but is no key column: only k appears, with
  // KEY_SEQ 1.
  EXPECT_TRUE(contains(ours.out, "included 0 [('k', '1')]\n")) << ours.out;
  EXPECT_TRUE(contains(ours.out, "names 0 ['TABLE_CAT', 'TABLE_SCHEM', 'TABLE_NAME', 'TABLE_TYPE', 'REMARKS']\n"))
      << ours.out;
  // diag prints the SQLSTATE, then a space and the message, so state and text are checked
  // separately.
  EXPECT_TRUE(contains(ours.out, "describe -1 42S02 ")) << ours.out;
  // An unqualified DESCRIBE names the table after the connection's database, as MySQL names it
  // database.table; a qualified one (below) names it after the schema.
  EXPECT_TRUE(contains(ours.out, " Table '" + server().database() + ".cb_nosuchtable' doesn't exist\n")) << ours.out;
  EXPECT_TRUE(contains(ours.out, "describe 0 ['b', 'a', 'note', 'd']\n")) << ours.out;
  // `nul cut` and `nul leading` fail with 22021 because a NUL inside the given length would name
  // another table. `nul ends` finds cb_orders' two key columns. Under METADATA_ID, the unquoted
  // 'CB_A_B  ' is trimmed and folded to cb_a_b, while 'CbMixed' folds to cbmixed and misses the
  // quoted table.
  for (const char* expected : {
           "qualified describe `cb_cat`.`cb_orders` 0 ['b', 'a', 'note', 'd']\n",
           "qualified describe cb_cat.cb_orders 0 ['b', 'a', 'note', 'd']\n",
           "qualified describe `cb_s_1`.`cb_plain` 0 ['id']\n",
           "qualified describe `cb_cat`.`cb_nosuchtable` -1 42S02 ",
           " Table 'cb_cat.cb_nosuchtable' doesn't exist\n",
           "nul cut -1 22021\n",
           "nul leading -1 22021\n",
           "nul ends 0 2\n",
           "empty 0 []\n",
           "identifier quoted 0 [('cb_cat', 'CbMixed', 'id')]\n",
           "identifier backticks 0 [('cb_cat', 'CbMixed', 'id')]\n",
           "identifier unquoted 0 [('cb_cat', 'cb_a_b', 'j')]\n",
           "identifier folded 0 []\n",
       })
    EXPECT_TRUE(contains(ours.out, expected)) << expected << "\n" << ours.out;

  // Only the column names are checked under ODBC 2; the other lines are checked under ODBC 3
  // above.
  const ChildResult odbc2 = client("ours", body, 2);
  ASSERT_RAN(odbc2);
  EXPECT_TRUE(
      contains(odbc2.out, "names 0 ['TABLE_QUALIFIER', 'TABLE_OWNER', 'TABLE_NAME', 'TABLE_TYPE', 'REMARKS']\n"))
      << odbc2.out;
}

// MySQL's zero date compared with a column is a test for NULL, written any way a client writes it,
// on both roads.
TEST_F(CatalogBesidePsqlodbc, ZeroDatesAreNullTestsOnBothRoads) {
  // Each statement runs twice, once directly and once through SQLPrepare and SQLExecute, so both
  // roads must rewrite the zero date. `(0, 0)` means both calls succeeded. The variants cover
  // spacing, case, reversed operands, comments between the tokens, and the ODBC `{d ...}` escape.
  const ChildResult ours = client("ours", R"PY(
texts = [
    "SELECT id FROM cb_cat.cb_stamps WHERE ts='0000-00-00 00:00:00' ORDER BY id",
    "SELECT id FROM cb_cat.cb_stamps WHERE ts = '0000-00-00 00:00:00' ORDER BY id",
    "select id from cb_cat.cb_stamps where ts<>'0000-00-00 00:00:00' order by id",
    "SELECT id FROM cb_cat.cb_stamps WHERE '0000-00-00 00:00:00'=ts ORDER BY id",
    "SELECT id FROM cb_cat.cb_stamps WHERE d != '0000-00-00' ORDER BY id",
    "SELECT id FROM cb_cat.cb_stamps WHERE '0000-00-00' <> d ORDER BY id",
    "SELECT id FROM cb_cat.cb_stamps WHERE ts /* zero */ = /* date */ '0000-00-00 00:00:00' ORDER BY id",
    "SELECT id FROM cb_cat.cb_stamps WHERE d = {d '0000-00-00'} AND id > 0 ORDER BY id",
]
for text in texts:
    stmt = new_stmt()
    direct = execute(stmt, text)
    rows = read(stmt)[1] if direct in (0, 1) else diag(stmt)
    odbc.SQLFreeHandle(3, stmt)
    stmt = new_stmt()
    prepared = odbc.SQLPrepare(stmt, text.encode(), -3), odbc.SQLExecute(stmt)
    again = read(stmt)[1] if prepared == (0, 0) else diag(stmt)
    odbc.SQLFreeHandle(3, stmt)
    print('zero', direct, rows, prepared, again)
)PY");
  ASSERT_RAN(ours);
  // In the order of `texts`: `=` finds the NULL row 1, and `<>` or `!=` finds row 2, whichever
  // side the literal stands on.
  const std::vector<std::string> expected = {
      "zero 0 [('1',)] (0, 0) [('1',)]", "zero 0 [('1',)] (0, 0) [('1',)]", "zero 0 [('2',)] (0, 0) [('2',)]",
      "zero 0 [('1',)] (0, 0) [('1',)]", "zero 0 [('2',)] (0, 0) [('2',)]", "zero 0 [('2',)] (0, 0) [('2',)]",
      "zero 0 [('1',)] (0, 0) [('1',)]", "zero 0 [('1',)] (0, 0) [('1',)]",
  };
  // `tagged` keeps output order, so each expectation lines up with its statement.
  EXPECT_EQ(tagged(ours.out, "zero "), expected) << ours.out;
}

}  // namespace
}  // namespace tarnwell::test
