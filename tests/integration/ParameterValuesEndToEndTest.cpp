// Parameter values through the unixODBC Driver Manager against the throwaway PostgreSQL, with
// psqlODBC on the same server as the reference: the table of ParameterValueTable.py (every C
// interval type, pairs ODBC does not convert, binary data as text and text as binary, date/time
// escapes, parameters the text does not use, parameter arrays over statements that return rows,
// data at execution over an array) by SQLExecDirect and SQLPrepare + SQLExecute; psqlODBC answers
// each case it answers the same way first, then the PostgreSQL back end and the repeater's
// substitution road give the expected answers, and a repeater that binds its parameters to
// psqlODBC leaves a binding alone that the text has no marker for. Numbers keep the type they were
// bound as (a double reads back as a double), and a double or real given whole to a column keeps
// every digit the column can hold (AssignedNumberTable.py). pyodbc tries its own bindings as a
// user would.
#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "harness/PostgresSourceTest.h"
#include "harness/RepeaterTrace.h"

namespace tarnwell::test {
namespace {

class ParameterValuesEndToEnd : public PostgresSourceTest {
 protected:
  static void SetUpTestSuite() {
    superuser(
        "DROP TABLE IF EXISTS pv, pr, an, sz;"
        "CREATE TABLE pv (k int PRIMARY KEY, t text, b bytea, i interval, d date, tm time, ts timestamp, n int,"
        " f float8);"
        "CREATE TABLE pr (id serial PRIMARY KEY, k int UNIQUE, t text);"
        "CREATE TABLE an (k int PRIMARY KEY, d6 numeric(20,6), d20 numeric(30,20), f8 float8, f4 float4, i4 int4,"
        " tx text);"
        "CREATE TABLE sz (src text, road text, f8 float8, f4 float4);"
        "DROP TABLE IF EXISTS gv; CREATE TABLE gv (k bigint PRIMARY KEY, i2 int2, i4 int4, i8 int8, n2 numeric(10,2),"
        " n10 numeric(30,10), f8 float8, f4 float4, tx text, vc varchar(12), bo bool, d date, tm time, ts timestamp,"
        " by bytea, u uuid);" +
        ownedByRole({"pv", "pr", "an", "sz", "gv"}));
  }

  void SetUp() override {
    const PostgresServer& server = this->server();
    sandbox.addDriverSection("PostgreSQL Unicode", {{"Driver", "psqlodbcw.so"}});
    const IniSection psqlodbc = {{"Driver", "PostgreSQL Unicode"},
                                 {"Servername", server.host()},
                                 {"Port", std::to_string(server.port())},
                                 {"Database", server.database()},
                                 {"SSLmode", "require"}};
    sandbox.addDataSource("pgw", psqlodbc);
    // The repeater writes values into the text for a session that reads backslash escapes.
    IniSection escapes = psqlodbc;
    escapes.push_back({"ConnSettings", "SET standard_conforming_strings=off"});
    sandbox.addDataSource("pgw_escapes", escapes);
    sandbox.addDataSource("rep_subst", {{"DriverDSN", "pgw_escapes"}, {"ParameterBinding", "No"}});
    sandbox.addDataSource("rep_bound", {{"DriverDSN", "pgw"}, {"ParameterBinding", "Yes"}});
    sandbox.addDataSource("pgsrc", server.dataSourceKeys());
    sandbox.setDriverSettings({{"TraceFile", sandbox.tracePath().string()}});
  }

  // The table on one data source, from empty tables: "ok"/"FAIL" a case and road, then "done". A
  // repeater data source is reached by SQLConnect, the only road that reads its ParameterBinding.
  ChildResult table(const std::string& dataSource, const std::string& role) const {
    superuser("TRUNCATE pv, pr RESTART IDENTITY");
    const std::string script = std::string(TARNWELL_SOURCE_DIR) + "/tests/integration/ParameterValueTable.py";
    std::vector<std::string> argv{"/usr/bin/python3", script, connectionString(dataSource), role};
    if (role == "repeater" || role == "bound")
      argv = {"/usr/bin/python3", script, dataSource, role, server().user(), server().password()};
    return runChild(argv, sandbox.env());
  }
};

#define ASSERT_RAN(r) ASSERT_EQ((r).exitCode, 0) << (r).out << (r).err

TEST_F(ParameterValuesEndToEnd, TheTableAgainstPsqlOdbcAndOnEveryRoad) {
  struct Run {
    const char* dataSource;
    const char* role;
  };
  // psqlODBC first: where it answers, its answer is the one every case expects.
  for (const Run run :
       {Run{"pgw", "reference"}, Run{"pgsrc", "ours"}, Run{"rep_subst", "repeater"}, Run{"rep_bound", "bound"}}) {
    SCOPED_TRACE(run.dataSource);
    (void)takeTrace(sandbox);
    const ChildResult r = table(run.dataSource, run.role);
    ASSERT_RAN(r);
    const std::string role = run.role;
    if (role == "repeater" || role == "bound") {
      EXPECT_TRUE(parameterModesAre(takeTrace(sandbox), {{run.dataSource, role == "bound"}}));
    }
    EXPECT_FALSE(contains(r.out, "FAIL")) << r.out;
    EXPECT_TRUE(contains(r.out, "\ndone\n")) << r.out;
  }
}

// The generated table (ParameterValueWalk.py): cases of C type x SQL type x column type x value from a
// seed, each on a road (direct, prepared, prepared twice, arrays, SQLDescribeParam before and after
// execution with the parameter bound again by its answer, data at execution, the text prepared again
// after its table changed), autocommit on or off, on both back ends with and without ServerPrepare and
// on a repeater with and without ParameterBinding: every value stored is the value bound, or the
// execution answers an error, and a pair ODBC does not convert answers 07006. psqlODBC alone walks the
// same cases (but the pairs it cannot convert) for the record: where it stores another value, the test
// says so without failing. TARNWELL_VALUE_SEED and TARNWELL_VALUE_CASES walk other and longer ones
// (scripts/value-walk.sh).
TEST_F(ParameterValuesEndToEnd, GeneratedValuesStoreWhatWasBoundOnEveryRoad) {
  IniSection literal = server().dataSourceKeys();
  literal.push_back({"ServerPrepare", "NO"});
  sandbox.addDataSource("pgsrc_literal", literal);
  // Thousands of calls: no trace of them.
  sandbox.setDriverSettings({});
  const char* seedSetting = std::getenv("TARNWELL_VALUE_SEED");
  const char* casesSetting = std::getenv("TARNWELL_VALUE_CASES");
  const std::string seed = seedSetting != nullptr && *seedSetting != '\0' ? seedSetting : "20261215";
  const std::string cases = casesSetting != nullptr && *casesSetting != '\0' ? casesSetting : "80";
  const std::string script = std::string(TARNWELL_SOURCE_DIR) + "/tests/integration/ParameterValueWalk.py";
  struct Run {
    const char* dataSource;
    const char* role;
  };
  int first = 1;
  for (const Run run : {Run{"pgw", "record"}, Run{"pgsrc", "ours"}, Run{"pgsrc_literal", "ours"},
                        Run{"rep_bound", "ours"}, Run{"rep_subst", "ours"}}) {
    SCOPED_TRACE(run.dataSource);
    const std::string source = run.dataSource;
    std::vector<std::string> argv{"/usr/bin/python3",     script, run.role, seed, cases, std::to_string(first),
                                  connectionString("pgw")};
    // A repeater's ParameterBinding is read on SQLConnect only.
    if (source.starts_with("rep_"))
      argv.insert(argv.end(), {source, server().user(), server().password()});
    else
      argv.push_back(connectionString(source));
    first += 1000000;
    const ChildResult r = runChild(argv, sandbox.env());
    ASSERT_RAN(r);
    EXPECT_FALSE(contains(r.out, "FAIL")) << "seed " << seed << "\n" << r.out;
    EXPECT_TRUE(contains(r.out, "\ndone ") || r.out.starts_with("done ")) << r.out;
    // What psqlODBC itself stores otherwise, and the values refused where they could have been kept.
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);)
      if (line.starts_with("other ") || line.starts_with("done ")) std::cout << run.dataSource << ": " << line << "\n";
  }
}

// pyodbc binds its own types: bytes for a text column and hexadecimal text for a bytea column keep
// their values, as psqlODBC keeps them, and a parameter array over INSERT ... RETURNING inserts
// every row.
TEST_F(ParameterValuesEndToEnd, PyodbcAsAUser) {
  const std::string body = R"PY(
cur.execute("TRUNCATE pv, pr")
cur.setinputsizes([(pyodbc.SQL_VARCHAR, 10, 0)])
cur.execute("INSERT INTO pv (k, t) VALUES (1, ?)", b'foo')
cur.setinputsizes([(pyodbc.SQL_VARBINARY, 10, 0)])
cur.execute("INSERT INTO pv (k, b) VALUES (2, ?)", '666f6f0001')
cur.setinputsizes(None)
print('values', cur.execute("SELECT t, encode(b, 'hex') FROM pv ORDER BY k").fetchall())
cur.fast_executemany = True
cur.executemany("INSERT INTO pr (k) VALUES (?) RETURNING k", [(4,), (5,), (6,)])
print('rows', cur.execute("SELECT k FROM pr ORDER BY k").fetchall())
)PY";
  for (const char* dataSource : {"pgw", "pgsrc"}) {
    SCOPED_TRACE(dataSource);
    const ChildResult r = pyodbc(body, connectionString(dataSource));
    ASSERT_RAN(r);
    EXPECT_TRUE(contains(r.out, "values [('foo', None), (None, '666f6f0001')]\nrows [(4, ), (5, ), (6, )]\n")) << r.out;
  }
}

// pyodbc's fast executemany describes its parameter before each call and writes the size it is told
// into the one-byte precision of its numeric structure. After a call psqlODBC refuses to describe
// it again; the answer the client then gets must let it send the value it holds (the repeater gave
// VARCHAR of 256, a precision of 0, and stored 0.00 for every call but the first).
TEST_F(ParameterValuesEndToEnd, PyodbcExecutemanyKeepsItsDecimals) {
  const std::string body = R"PY(
from decimal import Decimal
cur.execute("DROP TABLE IF EXISTS pn; CREATE TABLE pn (k serial, v numeric(10,2))")
cur.fast_executemany = True
for v in ['12', '100', '7', '-3', '1E+1']:
    cur.executemany("INSERT INTO pn (v) VALUES (?)", [(Decimal(v),)])
print('decimals', [str(r[0]) for r in cur.execute("SELECT v FROM pn ORDER BY k").fetchall()])
)PY";
  for (const char* dataSource : {"pgw", "pgsrc", "rep_bound"}) {
    SCOPED_TRACE(dataSource);
    const ChildResult r = pyodbc(body, connectionString(dataSource));
    ASSERT_RAN(r);
    EXPECT_TRUE(contains(r.out, "decimals ['12.00', '100.00', '7.00', '-3.00', '10.00']\n")) << r.out;
  }
}

// A double or real given whole to a column (INSERT's VALUES, UPDATE's SET) reaches a numeric column
// with its shortest digits, a float8 column as the same double, an int4 column rounded half away
// from zero, as MySQL stores a bound double, where the float8 it is elsewhere would keep 15 digits
// of it: on both roads, by SQLExecDirect, SQLExecute with changing values, parameter arrays and
// UPDATE; psqlODBC answers the same for the columns whose answer does not depend on the digits it
// sends.
TEST_F(ParameterValuesEndToEnd, DoublesGivenToAColumnKeepTheirDigits) {
  IniSection literal = server().dataSourceKeys();
  literal.push_back({"ServerPrepare", "NO"});
  sandbox.addDataSource("pgsrc_literal", literal);
  const std::string script = std::string(TARNWELL_SOURCE_DIR) + "/tests/integration/AssignedNumberTable.py";
  struct Run {
    const char* dataSource;
    const char* role;
  };
  for (const Run run : {Run{"pgw", "reference"}, Run{"pgsrc", "ours"}, Run{"pgsrc_literal", "ours"}}) {
    SCOPED_TRACE(run.dataSource);
    superuser("TRUNCATE an");
    const ChildResult r =
        runChild({"/usr/bin/python3", script, connectionString(run.dataSource), run.role}, sandbox.env());
    ASSERT_RAN(r);
    EXPECT_FALSE(contains(r.out, "FAIL")) << r.out;
    EXPECT_TRUE(contains(r.out, "\ndone\n")) << r.out;
  }
}

// A negative zero bound as a double or a float keeps its sign in a float column, as psqlODBC keeps
// it, where a numeric on its way would have dropped it: on both roads of the PostgreSQL back end and
// through the repeater, binding the value or writing it into the text; by SQLExecDirect, SQLPrepare +
// SQLExecute and a parameter array that mixes it with 2.5, with autocommit on and off. The superuser
// reads the rows back, so that nothing of this driver's reading comes between.
TEST_F(ParameterValuesEndToEnd, NegativeZeroKeepsItsSign) {
  IniSection literal = server().dataSourceKeys();
  literal.push_back({"ServerPrepare", "NO"});
  sandbox.addDataSource("pgsrc_literal", literal);
  superuser("TRUNCATE sz");
  const std::string script = std::string(TARNWELL_SOURCE_DIR) + "/tests/integration/SignedZeroRoads.py";
  for (const std::string source : {"pgw", "pgsrc", "pgsrc_literal", "rep_subst", "rep_bound"}) {
    SCOPED_TRACE(source);
    std::vector<std::string> argv{"/usr/bin/python3", script, source};
    // A repeater's ParameterBinding is read on SQLConnect only.
    if (source.starts_with("rep_"))
      argv.insert(argv.end(), {source, server().user(), server().password()});
    else
      argv.push_back(connectionString(source));
    const ChildResult r = runChild(argv, sandbox.env());
    ASSERT_RAN(r);
    EXPECT_EQ(r.out, "done\n");
  }
  // Per source: three bindings, each by two single rows and an array of -0, 2.5, -0, in both
  // commit modes.
  EXPECT_EQ(superuser("SELECT src, count(*) FILTER (WHERE f8::text = '-0' AND f4::text = '-0'),"
                      " count(*) FILTER (WHERE f8 = 2.5 AND f4 = 2.5), count(*) FROM sz"
                      " GROUP BY src ORDER BY src COLLATE \"C\""),
            "pgsrc|24|6|30\npgsrc_literal|24|6|30\npgw|24|6|30\nrep_bound|24|6|30\nrep_subst|24|6|30\n");
}

// pyodbc binds every float as SQL_DOUBLE: SELECT ? answers a float, also for -1e300 (whose decimal
// expansion, as a numeric of 301 digits, pyodbc cannot read), and the doubles i / 4.0 of a loop,
// whole and not in turn, go into a float8 column bit for bit.
TEST_F(ParameterValuesEndToEnd, PyodbcReadsItsDoublesBackAsDoubles) {
  const std::string body = R"PY(
row = cur.execute("SELECT ?, ?, ?", 0.1, -1e300, 2.5).fetchone()
print('select', [repr(v) for v in row], [d[1].__name__ for d in cur.description])
cur.execute("TRUNCATE pv")
for i in range(8):
    cur.execute("INSERT INTO pv (k, f) VALUES (?, ?)", i, i / 4.0)
print('stored', cur.execute("SELECT count(*) FROM pv WHERE f = k / 4.0::float8").fetchone()[0])
)PY";
  const ChildResult r = pyodbc(body, connectionString("pgsrc"));
  ASSERT_RAN(r);
  EXPECT_TRUE(contains(r.out, "select ['0.1', '-1e+300', '2.5'] ['float', 'float', 'float']\nstored 8\n")) << r.out;
}

}  // namespace
}  // namespace tarnwell::test
