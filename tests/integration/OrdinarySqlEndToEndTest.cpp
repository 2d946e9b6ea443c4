// Everyday SQL through the MySQL front as generic clients send it: operators with and without blanks,
// comments of three kinds, keywords and type names in any case, MySQL casts, ODBC escapes (nested and
// scalar functions), transactions; values that must come back exactly (negative numbers, decimals with
// a scale, timestamps with microseconds, early years, uuids); and the type information and metadata
// that pyodbc and Perl DBD::ODBC read.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "harness/PostgresSourceTest.h"

namespace tarnwell::test {
namespace {

class OrdinarySqlEndToEnd : public PostgresSourceTest {
 protected:
  static void SetUpTestSuite() {
    superuser(
        "DROP TABLE IF EXISTS people CASCADE; DROP TABLE IF EXISTS victims; DROP TABLE IF EXISTS amounts;"
        "CREATE TABLE people (id integer PRIMARY KEY, name varchar(20), score numeric(20,6), born date,"
        " seen timestamp, tag uuid);"
        "CREATE TABLE victims (id integer);"
        "CREATE TABLE amounts (id serial PRIMARY KEY, small integer, big bigint, price numeric(20,6),"
        " seen timestamp, born date, tag uuid);" +
        ownedByRole({"people", "victims", "amounts"}));
  }

  void SetUp() override {
    superuser(
        "DROP VIEW IF EXISTS pv; DELETE FROM people; DELETE FROM victims; DELETE FROM amounts;"
        "INSERT INTO people VALUES (1, 'abacus', 123.456, '2024-01-02', '2024-01-02 10:11:12.123456',"
        " '12345678-9abc-def0-0123-456789abcdef'), (2, 'ABBEY', -5.5, '0999-03-04', NULL, NULL),"
        " (3, 'x_y', NULL, NULL, NULL, NULL);"
        "INSERT INTO victims VALUES (1), (2);");
    sandbox.addDataSource("pgsrc", server().dataSourceKeys());
  }

  // Runs the client's commands on one connection.
  ChildResult client(const std::vector<std::string>& commands) {
    std::vector<std::string> all{"env 3", "dbc", "driverconnect " + connectionString()};
    all.insert(all.end(), commands.begin(), commands.end());
    all.insert(all.end(), {"disconnect", "freedbc", "freeenv"});
    return sandbox.client(all);
  }

  // The rows of one statement run on the given road ("exec" or "prepexec"), one line per row with
  // the columns separated by tabs; "error <state> <message>" when it fails.
  std::string rowsOf(const std::string& road, const std::string& sql) {
    const ChildResult r = client({road + " " + sql});
    std::istringstream in(r.out);
    std::string line;
    std::string rows;
    bool failed = false;
    while (std::getline(in, line)) {
      if (line.rfind("exec rc=", 0) == 0 && line != "exec rc=0" && line != "exec rc=1") failed = true;
      if (line.rfind("prepare rc=", 0) == 0 && line != "prepare rc=0" && line != "prepare rc=1") failed = true;
      if (failed && line.rfind("diag ", 0) == 0) return "error " + line.substr(5);
      if (line.rfind("row ", 0) == 0) rows += (rows.empty() ? "" : "\n") + line.substr(4);
      if (line.rfind("rowcount ", 0) == 0) rows += (rows.empty() ? "" : "\n") + line;
    }
    return failed ? "error" : rows;
  }

  // A pyodbc script; `cn` is an open autocommit connection and `cur` a cursor when it starts.
  ChildResult python(const std::string& body) {
    return pyodbc(body, connectionString(), {}, true, "import pyodbc, sys, datetime, decimal, uuid\n");
  }
};

#define ASSERT_CLIENT_RAN(r) ASSERT_EQ((r).exitCode, 0) << (r).out << (r).err

struct SqlCase {
  const char* sql;
  const char* rows;
};

// The same text gives the same rows through SQLExecDirect and through SQLPrepare + SQLExecute.
TEST_F(OrdinarySqlEndToEnd, EverydaySqlGivesTheExpectedRowsOnBothRoads) {
  const SqlCase cases[] = {
      // Operators with and without blanks.
      {"SELECT id FROM people WHERE id!=2 ORDER BY id", "1\n3"},
      {"SELECT 1+1, id*2, -id, id % 2, id ^ 2, 10-id FROM people WHERE id=3", "2\t6\t-3\t1\t9\t7"},
      {"SELECT 'a' || 'b', id::text, id<>1, id>=2 FROM people WHERE id = 2", "ab\t2\t1\t1"},
      // Comments of the three kinds.
      {"SELECT /* c ? */ id -- d '\nFROM people # e \"\nWHERE id = 1", "1"},
      // Keywords and type names in any case.
      {"select CAST(id AS bigint), cast(id as INTEGER), Cast(id As Text), DATE '2020-01-01', "
       "CAST(score AS Double Precision) FROM people WHERE id = 1",
       "1\t1\t1\t2020-01-01\t123.456"},
      {"SELECT id::int8, id::FLOAT8, name::bytea, tag::Text FROM people WHERE id = 1",
       "1\t1\t616261637573\t12345678-9abc-def0-0123-456789abcdef"},
      // MySQL casts.
      {"SELECT CAST(id AS char), CONVERT(name, CHAR(3)), CAST(-id AS SIGNED), CONVERT(id, UNSIGNED), "
       "CAST(born AS DATETIME) FROM people WHERE id = 1",
       "1\taba\t-1\t1\t2024-01-02 00:00:00"},
      // ODBC escapes: scalar functions, nested escapes, outer joins, LIKE escapes, procedure calls.
      {"SELECT {fn UCASE(name)}, {fn LCASE(name)}, {fn LOCATE('b', name)}, {fn LENGTH(name)}, "
       "{fn SUBSTRING(name, 2, 3)} FROM people WHERE id = 1",
       "ABACUS\tabacus\t2\t6\tbac"},
      {"SELECT {fn YEAR({d '2020-05-06'})}, {fn MONTH({ts '2020-05-06 07:08:09'})}, "
       "{fn DAYOFWEEK({d '2024-01-07'})}, {fn HOUR({t '07:08:09'})}, {fn DAYNAME({d '2024-01-07'})}",
       "2020\t5\t1\t7\tSunday"},
      {"SELECT {fn CONVERT(id, SQL_VARCHAR)}, {fn IFNULL(score, 0)}, {fn ROUND(score, 1)}, "
       "{fn TRUNCATE(score, 2)}, {fn CONCAT(name, 'x')} FROM people WHERE id = 3",
       "3\t0\tNULL\tNULL\tx_yx"},
      {"SELECT {fn SOUNDEX('Robert')}, {fn SOUNDEX('Ashcraft')}, {fn SOUNDEX('Tymczak')}, {fn SOUNDEX('Pfister')}",
       "R163\tA261\tT522\tP236"},
      {"SELECT {fn TIMESTAMPADD(SQL_TSI_DAY, 3, {d '2024-01-30'})}, "
       "{fn TIMESTAMPDIFF(SQL_TSI_MONTH, {d '2020-01-31'}, {d '2020-03-01'})}",
       "2024-02-02 00:00:00\t1"},
      {"SELECT COUNT(*) FROM {oj people p LEFT OUTER JOIN people q ON p.id = q.id + 1}", "3"},
      {"SELECT id FROM people WHERE name LIKE 'x!_%' {escape '!'}", "3"},
      {"{call upper('abc')}", "ABC"},
      {"SELECT {fn USER()} = current_user, {fn DATABASE()} = current_database()", "1\t1"},
      // Values as they are stored: a year before 1000, a negative decimal with its scale.
      {"SELECT born, score FROM people WHERE id = 2", "0999-03-04\t-5.500000"},
  };
  for (const SqlCase& c : cases) {
    EXPECT_EQ(rowsOf("exec", c.sql), c.rows) << "SQLExecDirect: " << c.sql;
    EXPECT_EQ(rowsOf("prepexec", c.sql), c.rows) << "SQLPrepare: " << c.sql;
  }
}

// Statements that begin, end and change things run in order on one connection.
TEST_F(OrdinarySqlEndToEnd, TransactionsViewsAndSessionStatements) {
  for (const std::string road : {"exec", "prepexec"}) {
    const ChildResult r =
        client({road + " BEGIN", road + " INSERT INTO people (id, name) VALUES (9, 'gone')", road + " ROLLBACK",
                road + " START TRANSACTION", road + " INSERT INTO people (id, name) VALUES (8, 'kept')",
                road + " COMMIT", road + " CREATE OR REPLACE VIEW pv AS SELECT id, name FROM people",
                road + " SELECT id FROM pv WHERE id >= 8 ORDER BY id", road + " DROP VIEW pv",
                road + " DELETE FROM people WHERE id = 8"});
    ASSERT_CLIENT_RAN(r);
    EXPECT_FALSE(contains(r.out, "rc=-1")) << road << "\n" << r.out;
    EXPECT_TRUE(contains(r.out, "row 8\n")) << road << "\n" << r.out;
    EXPECT_FALSE(contains(r.out, "row 9\n")) << road << "\n" << r.out;
  }
  // MySQL clients choose their connection's character set; the driver always speaks UTF-8.
  const ChildResult names = client({"exec SET NAMES utf8", "prepexec set names 'utf8mb4' COLLATE 'utf8mb4_bin'",
                                    "exec SET CHARACTER SET utf8mb4", "prepexec SELECT 'ä'"});
  ASSERT_CLIENT_RAN(names);
  EXPECT_FALSE(contains(names.out, "rc=-1")) << names.out;
  EXPECT_TRUE(contains(names.out, "row \xc3\xa4")) << names.out;
}

// A "?" inside an E'' literal is data: the value goes where the real marker stands and stays a value.
TEST_F(OrdinarySqlEndToEnd, AMarkerInsideAnEscapeStringIsData) {
  const ChildResult r = python(
      "hostile = \"'; DELETE FROM victims; --\"\n"
      "cur.execute(\"SELECT E'it\\\\'s ?', ?\", hostile)\n"
      "print('row', cur.fetchone())\n"
      "cur.execute(\"SELECT $$ ? $$, ? -- ?\", hostile)\n"
      "print('dollar', cur.fetchone())\n"
      "cur.execute('SELECT 0-?, 0-?', -5, 5)\n"
      "print('minus', cur.fetchone())\n"
      "cur.execute('SELECT COUNT(*) FROM victims')\n"
      "print('victims', cur.fetchone()[0])\n");
  ASSERT_CLIENT_RAN(r);
  EXPECT_TRUE(contains(r.out, "row (\"it's ?\", \"'; DELETE FROM victims; --\")")) << r.out;
  EXPECT_TRUE(contains(r.out, "dollar (' ? ', \"'; DELETE FROM victims; --\")")) << r.out;
  EXPECT_TRUE(contains(r.out, "minus (5, -5)")) << r.out;
  EXPECT_TRUE(contains(r.out, "victims 2")) << r.out;
}

// pyodbc reads the values back exactly as it sent them, and describes numeric columns with their
// precision and scale.
TEST_F(OrdinarySqlEndToEnd, PyodbcRoundTripsValuesExactly) {
  const ChildResult r = python(
      "values = [(-2147483648, -9223372036854775808, decimal.Decimal('-12345678901234.123456'),\n"
      "           datetime.datetime(2024, 2, 29, 23, 59, 58, 123456), datetime.date(1, 1, 1),\n"
      "           uuid.UUID('12345678-9abc-def0-0123-456789abcdef')),\n"
      "          (2147483647, 9223372036854775807, decimal.Decimal('0.000001'),\n"
      "           datetime.datetime(999, 12, 31, 0, 0, 0, 1), datetime.date(999, 12, 31), uuid.uuid4())]\n"
      "for v in values:\n"
      "    cur.execute('INSERT INTO amounts (small, big, price, seen, born, tag) VALUES (?, ?, ?, ?, ?, ?)', *v)\n"
      "cur.execute('SELECT small, big, price, seen, born, tag FROM amounts ORDER BY id')\n"
      "rows = cur.fetchall()\n"
      "for v, got in zip(values, rows):\n"
      "    want = v[:5] + (str(v[5]),)\n"
      "    print('same' if tuple(got) == want else 'differs %r %r' % (tuple(got), want))\n"
      "for d in cur.description: print('describe', d[0], d[4], d[5])\n"
      "cur.execute('SELECT small FROM amounts WHERE small < ?', 0)\n"
      "print('negative', cur.fetchone()[0])\n");
  ASSERT_CLIENT_RAN(r);
  EXPECT_FALSE(contains(r.out, "differs")) << r.out;
  EXPECT_TRUE(contains(r.out, "same\nsame\n")) << r.out;
  EXPECT_TRUE(contains(r.out, "describe price 20 6")) << r.out;
  EXPECT_TRUE(contains(r.out, "negative -2147483648")) << r.out;
}

// pyodbc's fast_executemany sizes its buffers from SQLDescribeParam, which describes a parameter
// before it is bound as a varchar of 255: a Decimal with a fraction is refused by pyodbc itself. The
// README's answer, the parameter's type given with setinputsizes (None for pyodbc's own choice), puts
// every value in whole; so does executemany without fast_executemany.
TEST_F(OrdinarySqlEndToEnd, PyodbcFastExecutemanyTakesDecimalsWithTheirSizes) {
  const ChildResult r = python(
      "rows = [(1, decimal.Decimal('12.34')), (-2, decimal.Decimal('-0.5')),\n"
      "        (3, decimal.Decimal('12345678901234.123456'))]\n"
      "text = 'INSERT INTO amounts (small, price) VALUES (?, ?)'\n"
      "def landed():\n"
      "    got = [tuple(x) for x in cur.execute('SELECT small, price FROM amounts ORDER BY id').fetchall()]\n"
      "    cur.execute('DELETE FROM amounts')\n"
      "    return 'whole' if got == rows else 'differs %r' % got\n"
      "cur.fast_executemany = True\n"
      "try:\n"
      "    cur.executemany(text, rows)\n"
      "    print('unsized', landed())\n"
      "except pyodbc.Error as e:\n"
      "    print('unsized refused', e.args[1], e.args[0])\n"
      "    cur.execute('DELETE FROM amounts')\n"
      "cur.setinputsizes([None, (pyodbc.SQL_NUMERIC, 20, 6)])\n"
      "cur.executemany(text, rows)\n"
      "print('sized', landed())\n"
      "plain = cn.cursor()\n"
      "plain.executemany(text, rows)\n"
      "print('slow', landed())\n");
  ASSERT_CLIENT_RAN(r);
  // The description stays what it is; pyodbc refuses the value before anything is sent.
  EXPECT_TRUE(contains(r.out, "unsized refused HY000 Converting decimal loses precision")) << r.out;
  EXPECT_TRUE(contains(r.out, "\nsized whole\n")) << r.out;
  EXPECT_TRUE(contains(r.out, "slow whole")) << r.out;
}

// Type information, the session's names and SQLColumns as generic clients read them.
TEST_F(OrdinarySqlEndToEnd, TypeInformationAndMetadata) {
  const ChildResult r = python(
      "rows = cur.getTypeInfo(pyodbc.SQL_TYPE_TIMESTAMP).fetchall()\n"
      "print('timestamp', [(x.type_name, x.data_type, x.column_size) for x in rows])\n"
      "print('all types', len(cur.getTypeInfo().fetchall()) > 10)\n"
      "print('date', [x.data_type for x in cur.getTypeInfo(pyodbc.SQL_TYPE_DATE).fetchall()])\n"
      "print('database', cn.getinfo(pyodbc.SQL_DATABASE_NAME))\n"
      "print('user', cn.getinfo(pyodbc.SQL_USER_NAME))\n"
      "print('server', cn.getinfo(pyodbc.SQL_SERVER_NAME))\n"
      "cols = {c.column_name: (c.column_size, c.decimal_digits) for c in cur.columns(table='amounts')}\n"
      "print('price column', cols['price'])\n");
  ASSERT_CLIENT_RAN(r);
  const PostgresServer& server = PostgresServer::shared();
  EXPECT_TRUE(contains(r.out, "timestamp [('TIMESTAMP', 93, 26)]")) << r.out;
  EXPECT_TRUE(contains(r.out, "all types True")) << r.out;
  EXPECT_TRUE(contains(r.out, "date [91]")) << r.out;
  EXPECT_TRUE(contains(r.out, "database " + server.database())) << r.out;
  EXPECT_TRUE(contains(r.out, "user " + server.user())) << r.out;
  EXPECT_TRUE(contains(r.out, "server " + server.host())) << r.out;
  EXPECT_TRUE(contains(r.out, "price column (20, 6)")) << r.out;
}

// Perl DBD::ODBC refuses to work without type information; with it, a prepared round trip works.
TEST_F(OrdinarySqlEndToEnd, PerlDbdOdbcConnectsAndRoundTrips) {
  const std::string script =
      "use strict; use warnings; use DBI;\n"
      "my $dbh = DBI->connect('dbi:ODBC:' . $ARGV[0], undef, undef, {RaiseError => 1, PrintError => 0});\n"
      "my $info = $dbh->type_info_all;\n"
      "print 'types ', scalar(@$info) - 1, \"\\n\";\n"
      "my $ins = $dbh->prepare('INSERT INTO amounts (small, big, price) VALUES (?, ?, ?)');\n"
      "$ins->execute(-7, '-9000000000', '-1.250000');\n"
      "my $sel = $dbh->prepare('SELECT small, big, price FROM amounts WHERE small = ?');\n"
      "$sel->execute(-7);\n"
      "my @row = $sel->fetchrow_array;\n"
      "print 'row ', join(',', @row), \"\\n\";\n"
      // SQLExecDirect with a bound parameter: the marker inside the E'' literal is data.
      "my $direct = $dbh->prepare(\"SELECT E'it\\\\'s ?', ?\", {odbc_exec_direct => 1});\n"
      "$direct->execute(\"'; DELETE FROM victims; --\");\n"
      "print 'direct ', join('|', $direct->fetchrow_array), \"\\n\";\n"
      "print 'victims ', $dbh->selectrow_array('SELECT COUNT(*) FROM victims'), \"\\n\";\n"
      "$dbh->disconnect;\n";
  const ChildResult r = sandbox.run({"/usr/bin/perl", "-e", script, connectionString()});
  ASSERT_CLIENT_RAN(r);
  EXPECT_FALSE(contains(r.out, "types 0")) << r.out;
  EXPECT_TRUE(contains(r.out, "types ")) << r.out;
  EXPECT_TRUE(contains(r.out, "row -7,-9000000000,-1.250000")) << r.out << r.err;
  EXPECT_TRUE(contains(r.out, "direct it's ?|'; DELETE FROM victims; --")) << r.out << r.err;
  EXPECT_TRUE(contains(r.out, "victims 2")) << r.out << r.err;
}

}  // namespace
}  // namespace tarnwell::test
