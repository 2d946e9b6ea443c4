// DB2 behind the repeater, through the unixODBC Driver Manager: the fake driver answers as DB2 LUW,
// as DB2 for i and as a lower-case "db2/400", and logs every text and every parameter's bytes that
// reach it. Each scenario runs the scriptable client (or isql, or pyodbc) and asserts both what the
// driver received and what the client saw.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "harness/OdbcSandbox.h"
#include "harness/RepeaterTrace.h"

namespace tarnwell::test {
namespace {

std::string hex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (const char c : bytes) {
    out += kDigits[static_cast<unsigned char>(c) >> 4];
    out += kDigits[static_cast<unsigned char>(c) & 15];
  }
  return out;
}

// The UTF-16 bytes of an ASCII text, as the driver logs a wide value.
std::string wideHex(std::string_view ascii) {
  std::string bytes;
  for (const char c : ascii) {
    bytes += c;
    bytes += '\0';
  }
  return hex(bytes);
}

// A text as the fake driver's log quotes it.
std::string logged(std::string_view text) {
  std::string out = "sql=\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

// Each fragment found in `text` after the one before it; the first that is not, or nothing.
std::string missingInOrder(const std::string& text, const std::vector<std::string>& fragments) {
  std::size_t at = 0;
  for (const std::string& fragment : fragments) {
    const std::size_t found = text.find(fragment, at);
    if (found == std::string::npos) return fragment;
    at = found + fragment.size();
  }
  return {};
}

class Db2RepeaterEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    sandbox.setDriverSettings({{"TraceFile", sandbox.tracePath().string()}});
    sandbox.addDriverSection("Fake", {{"Driver", std::string(TARNWELL_FAKE_DRIVER_DIR) + "/libfakedriver.so"}});
    sandbox.addDriverSection("Fake ANSI",
                             {{"Driver", std::string(TARNWELL_FAKE_DRIVER_DIR) + "/libfakedriver_ansi.so"}});
    sandbox.addDataSource("fake_luw", {{"Driver", "Fake"}, {"FakeLuw", "Yes"}});
    sandbox.addDataSource("fake_400", {{"Driver", "Fake"}, {"FakeDbmsName", "DB2/400"}});
    sandbox.addDataSource("fake_lower", {{"Driver", "Fake"}, {"FakeDbmsName", "db2/400"}, {"FakeLuw", "Yes"}});
    sandbox.addDataSource("fake_hidden", {{"Driver", "Fake"}});
    sandbox.addDriverSection("Fake Wide",
                             {{"Driver", std::string(TARNWELL_FAKE_DRIVER_DIR) + "/libfakedriver_wide.so"}});
    sandbox.addDataSource("fake_ansi", {{"Driver", "Fake ANSI"}, {"FakeLuw", "Yes"}});
    sandbox.addDataSource("fake_wide", {{"Driver", "Fake Wide"}, {"FakeLuw", "Yes"}});
    sandbox.addDataSource("luw", {{"DriverDSN", "fake_luw"}});
    sandbox.addDataSource("db2i", {{"DriverDSN", "fake_400"}});
    sandbox.addDataSource("lower", {{"DriverDSN", "fake_lower"}});
    sandbox.addDataSource("hidden", {{"DriverDSN", "fake_hidden"}});
    sandbox.addDataSource("ansi", {{"DriverDSN", "fake_ansi"}});
    sandbox.addDataSource("wide", {{"DriverDSN", "fake_wide"}});
    sandbox.addDataSource("luw_subst", {{"DriverDSN", "fake_luw"}, {"ParameterBinding", "No"}});
  }

  std::map<std::string, std::string> environment() const {
    auto env = sandbox.env();
    env["FAKEDRIVER_LOG"] = logPath();
    return env;
  }
  std::string logPath() const { return (sandbox.dir() / "fake.log").string(); }
  std::string fakeLog() const { return readFile(logPath()); }

  ChildResult client(const std::string& dataSource, const std::vector<std::string>& commands) const {
    std::vector<std::string> argv{std::string(TARNWELL_TOOLS_DIR) + "/odbc_client", "env", "dbc",
                                  "connect " + dataSource + " ann pw"};
    argv.insert(argv.end(), commands.begin(), commands.end());
    return runChild(argv, environment());
  }

  OdbcSandbox sandbox;
};

#define ASSERT_RAN(r) ASSERT_EQ((r).exitCode, 0) << (r).out << (r).err

struct Scenario {
  const char* name;
  const char* dataSource;
  std::vector<std::string> commands;   // of the scriptable client, after its connect
  std::vector<std::string> driverSaw;  // in the fake driver's log, in this order
  std::vector<std::string> clientSaw;  // in the client's output, in this order
  std::vector<std::string> driverNever;
};

void PrintTo(const Scenario& s, std::ostream* os) { *os << s.name; }

// What the client wrote for the LIKE scenarios, and what DB2 LUW is sent for it.
const std::string kTwoPatterns = "SELECT `a` FROM `t` WHERE `a` LIKE '%x%' AND `b` LIKE '%y%'";
const std::string kTwoMarkers = "SELECT \"a\" FROM \"t\" WHERE \"a\" LIKE ? AND \"b\" LIKE ?";

const std::vector<Scenario>& scenarios() {
  static const std::vector<Scenario> all = {
      // ---- DB2 LUW: LIKE patterns become wide parameters after the client's own -------------------
      {"LuwBindsBothPatternsDirect",
       "luw",
       {"road direct " + kTwoPatterns},
       {"SQLTables stmt=stmt1 catalog=\"\" schema=\"SYSCAT\" table=\"COLUMNS\" types=null rc=0",
        "SQLBindParameter stmt=stmt2 n=1 io=1 ctype=-8 sqltype=-9 size=8 digits=0 buflen=6 rc=0",
        "SQLBindParameter stmt=stmt2 n=2 io=1 ctype=-8 sqltype=-9 size=8 digits=0 buflen=6 rc=0",
        "param stmt=stmt2 n=1 ctype=-8 sqltype=-9 size=8 indicator=6 bytes=" + wideHex("%x%"),
        "param stmt=stmt2 n=2 ctype=-8 sqltype=-9 size=8 indicator=6 bytes=" + wideHex("%y%"),
        "SQLExecDirect stmt=stmt2 " + logged(kTwoMarkers) + " rc=0"},
       {"exec rc=0\nresult 1\nrowcount 0\n"},
       {}},
      {"LuwBindsBothPatternsPrepared",
       "luw",
       {"road prepared " + kTwoPatterns},
       {"SQLPrepare stmt=stmt2 " + logged(kTwoMarkers) + " rc=0",
        "SQLBindParameter stmt=stmt2 n=1 io=1 ctype=-8 sqltype=-9",
        "SQLBindParameter stmt=stmt2 n=2 io=1 ctype=-8 sqltype=-9",
        "param stmt=stmt2 n=1 ctype=-8 sqltype=-9 size=8 indicator=6 bytes=" + wideHex("%x%"),
        "param stmt=stmt2 n=2 ctype=-8 sqltype=-9 size=8 indicator=6 bytes=" + wideHex("%y%"),
        "SQLExecute stmt=stmt2 " + logged(kTwoMarkers) + " rc=0"},
       {"prepare rc=0\nexec rc=0\nresult 1\n"},
       {}},
      {"LuwClientParameterKeepsItsNumber",
       "luw",
       {"road direct SELECT `a` FROM `t` WHERE `b` = ? AND `a` LIKE '%x%' || s:it's",
        "road prepared SELECT `a` FROM `t` WHERE `b` = ? AND `a` LIKE '%x%' || i:-7"},
       {"SQLBindParameter stmt=stmt2 n=1 io=1 ctype=1 sqltype=12 size=4",
        "SQLBindParameter stmt=stmt2 n=2 io=1 ctype=-8 sqltype=-9",
        "param stmt=stmt2 n=1 ctype=1 sqltype=12 size=4 indicator=-3 bytes=" + hex("it's"),
        "param stmt=stmt2 n=2 ctype=-8 sqltype=-9 size=8 indicator=6 bytes=" + wideHex("%x%"),
        "SQLExecDirect stmt=stmt2 " + logged("SELECT \"a\" FROM \"t\" WHERE \"b\" = ? AND \"a\" LIKE ?") + " rc=0",
        "param stmt=stmt3 n=1 ctype=-25 sqltype=-5 size=20 indicator=0 bytes=f9ffffffffffffff",
        "param stmt=stmt3 n=2 ctype=-8 sqltype=-9 size=8 indicator=6 bytes=" + wideHex("%x%"), "SQLExecute stmt=stmt3"},
       {"exec rc=0\nresult 1\n", "prepare rc=0\nexec rc=0\nresult 1\n"},
       {}},
      // A pattern before the client's marker would shift the client's numbers: it stays literal.
      {"LuwPatternBeforeAClientMarkerStaysLiteral",
       "luw",
       {"road direct SELECT `a` FROM `t` WHERE `a` LIKE '%x%' AND `b` = ? || s:v"},
       {"param stmt=stmt2 n=1 ctype=1 sqltype=12 size=1 indicator=-3 bytes=76",
        "SQLExecDirect stmt=stmt2 " + logged("SELECT \"a\" FROM \"t\" WHERE \"a\" LIKE '%x%' AND \"b\" = ?") + " rc=0"},
       {"exec rc=0\n"},
       {" n=2 "}},
      // "/\" in a pattern is one backslash; a ".999" fraction leaves an ODBC time literal.
      {"LuwBackslashesAndTimeFractions",
       "luw",
       {"road direct SELECT `a` FROM `t` WHERE `a` LIKE '%C:/\\temp%' AND `d` = {t '23:59:59.999'}"},
       {"param stmt=stmt2 n=1 ctype=-8 sqltype=-9 size=20 indicator=18 bytes=" + wideHex("%C:\\temp%"),
        "SQLExecDirect stmt=stmt2 " + logged("SELECT \"a\" FROM \"t\" WHERE \"a\" LIKE ? AND \"d\" = {t '23:59:59'}") +
            " rc=0"},
       {"exec rc=0\n"},
       {}},
      // An ANSI-only DB2 driver gets the wide patterns as UTF-8.
      {"AnsiDriverGetsPatternsAsUtf8",
       "ansi",
       {"road direct SELECT `a` FROM `t` WHERE `a` LIKE '%Zo\xC3\xAB%'"},
       {"param stmt=stmt2 n=1 ctype=1 sqltype=12 size=14 indicator=6 bytes=" + hex("%Zo\xC3\xAB%"),
        "SQLExecDirect stmt=stmt2 " + logged("SELECT \"a\" FROM \"t\" WHERE \"a\" LIKE ?") + " rc=0"},
       {"exec rc=0\n"},
       {"ctype=-8"}},
      // A driver with only wide entry points: the probe, the texts and the patterns go through them.
      {"WideDriverProbesAndBinds",
       "wide",
       {"exec describe `T`", "road prepared " + kTwoPatterns},
       {"SQLTablesW stmt=stmt1 catalog=\"\" schema=\"SYSCAT\" table=\"COLUMNS\" types=null rc=0",
        "SQLExecDirectW stmt=stmt3 " + logged("SELECT COLNAME FROM SYSCAT.COLUMNS WHERE IDENTITY='Y' AND TABNAME='T'") +
            " rc=0",
        "SQLPrepareW stmt=stmt5 " + logged(kTwoMarkers) + " rc=0",
        "param stmt=stmt5 n=2 ctype=-8 sqltype=-9 size=8 indicator=6 bytes=" + wideHex("%y%")},
       {"row ID\tINTEGER\tNO\t\t\tauto_increment\n", "prepare rc=0\nexec rc=0\n"},
       {}},
      // A parameter array: one bound pattern cannot follow the rows, so the patterns stay literal.
      {"LuwParameterArrayKeepsPatternsLiteral",
       "luw",
       {"paramarray column direct 3 INSERT INTO `t` (`id`, `name`) SELECT ?, ? FROM `u` WHERE `name` LIKE '%x%'",
        "paramarray row prepared 2 INSERT INTO `t` (`id`, `name`) SELECT ?, ? FROM `u` WHERE `name` LIKE '%x%'"},
       {"param stmt=stmt2 row=0 n=1",
        "param stmt=stmt2 row=0 n=2 ctype=1 sqltype=12 size=31 indicator=-3 bytes=" + hex("name-1"),
        "param stmt=stmt2 row=2 n=2 ctype=1 sqltype=12 size=31 indicator=-3 bytes=" + hex("name-3"),
        "SQLExecDirect stmt=stmt2 " +
            logged("INSERT INTO \"t\" (\"id\", \"name\") SELECT ?, ? FROM \"u\" WHERE \"name\" LIKE '%x%'") + " rc=0",
        "SQLPrepare stmt=stmt3 " +
            logged("INSERT INTO \"t\" (\"id\", \"name\") SELECT ?, ? FROM \"u\" WHERE \"name\" LIKE ?"),
        "param stmt=stmt3 row=1 n=2 ctype=1 sqltype=12 size=31 indicator=-3 bytes=" + hex("name-2"),
        "SQLExecDirect stmt=stmt3 " +
            logged("INSERT INTO \"t\" (\"id\", \"name\") SELECT ?, ? FROM \"u\" WHERE \"name\" LIKE '%x%'") + " rc=0"},
       {"exec rc=0\nprocessed 3\nstatuscount 0 3\nrowcount 3\n",
        "exec rc=0\nprocessed 2\nstatuscount 0 2\nrowcount 2\n"},
       {" n=3 ", "ctype=-8"}},
      // Without parameter binding the patterns are written into the text like the client's values.
      {"LuwWithoutBindingWritesPatternsAsLiterals",
       "luw_subst",
       {"road direct " + kTwoPatterns},
       {"SQLExecDirect stmt=stmt2 " + logged("SELECT \"a\" FROM \"t\" WHERE \"a\" LIKE '%x%' AND \"b\" LIKE '%y%'") +
        " rc=0"},
       {"exec rc=0\n"},
       {"SQLBindParameter"}},

      // ---- DB2 for i: no binding, literals as written, client values as safe literals -------------
      {"Db2ForIKeepsLiteralsAndSubstitutesValues",
       "db2i",
       {"road direct SELECT `a` FROM `t` WHERE `b` = ? AND `c` = 1-? AND `d` = ? AND `a` LIKE '%x/\\y%' || "
        "s:O'Hara\\ || i:-5 || d:0999-01-01",
        "road prepared " + kTwoPatterns + " AND `e` = ? || s:x'; DROP TABLE t; --"},
       {"SQLTables stmt=stmt1 catalog=\"\" schema=\"SYSCAT\" table=\"COLUMNS\" types=null rc=0",
        "SQLExecDirect stmt=stmt2 " +
            logged("SELECT \"a\" FROM \"t\" WHERE \"b\" = 'O''Hara\\' AND \"c\" = 1-(-5) AND \"d\" = {d '0999-01-01' } "
                   "AND \"a\" LIKE '%x\\y%'") +
            " rc=0",
        "SQLExecDirect stmt=stmt3 " +
            logged("SELECT \"a\" FROM \"t\" WHERE \"a\" LIKE '%x%' AND \"b\" LIKE '%y%' AND \"e\" = "
                   "'x''; DROP TABLE t; --'") +
            " rc=0"},
       {"exec rc=0\nresult 1\n", "prepare rc=0\nexec rc=0\nresult 1\n"},
       {"SQLBindParameter", "SQLPrepare", "param "}},
      // Only "DB2/400" as DB2 writes it: "db2/400" is no DB2 name for the front, and binds as usual.
      {"LowerCaseDb2400IsNotDb2ForI",
       "lower",
       {"getinfo 568", "road direct " + kTwoPatterns + " AND `e` = ? || s:v"},
       {"SQLBindParameter stmt=stmt1 n=1 io=1 ctype=1 sqltype=12",
        "param stmt=stmt1 n=1 ctype=1 sqltype=12 size=1 indicator=-3 bytes=76",
        "SQLExecDirect stmt=stmt1 " +
            logged("SELECT \"a\" FROM \"t\" WHERE \"a\" LIKE '%x%' AND \"b\" LIKE '%y%' AND \"e\" = ?") + " rc=0"},
       {"info 568 text=db2/400 len=7", "exec rc=0\n"},
       {"SQLTables", "ctype=-8"}},

      // ---- DESCRIBE, LAST_INSERT_ID and the identity columns --------------------------------------
      {"LuwDescribeAsksSyscat",
       "luw",
       {"getinfo 568", "getinfo 569", "exec describe `T`", "exec describe `it's`"},
       {"SQLTables stmt=stmt1 catalog=\"\" schema=\"SYSCAT\" table=\"COLUMNS\" types=null rc=0",
        "SQLExecDirect stmt=stmt3 " + logged("SELECT COLNAME FROM SYSCAT.COLUMNS WHERE IDENTITY='Y' AND TABNAME='T'") +
            " rc=0",
        "SQLColumns stmt=stmt4 catalog=\"\" schema=\"%\" table=\"T\" column=\"\" rc=0",
        // A quote in the name stays inside the literal.
        logged("SELECT COLNAME FROM SYSCAT.COLUMNS WHERE IDENTITY='Y' AND TABNAME='it''s'") + " rc=0",
        "schema=\"%\" table=\"it's\" column=\"\" rc=0"},
       {"info 568 text=DB2/NT64 len=8", "info 569 text=11.05.0800 len=10",
        "row ID\tINTEGER\tNO\t\t\tauto_increment\nrow NAME\tVARCHAR\tYES\t\tnone\t\nrow NOTE\tCLOB\tYES\t\t\t\n",
        "row CREATED\tTIMESTAMP\tNO\t\tCURRENT TIMESTAMP\t\n"},
       {"QSYS2"}},
      {"Db2ForIDescribeAsksQsys2",
       "db2i",
       {"getinfo 568", "exec describe `T`"},
       {"SQLExecDirect stmt=stmt3 " +
            logged("SELECT COLUMN_NAME FROM QSYS2.SYSCOLUMNS WHERE IDENTITY_GENERATION IS NOT NULL AND TABLE_NAME = "
                   "'T'") +
            " rc=0",
        "SQLColumns stmt=stmt4 catalog=\"\" schema=\"%\" table=\"T\" column=\"\" rc=0"},
       {"info 568 text=DB2/400 len=7", "row ID\tINTEGER\tNO\t\t\tauto_increment\n"},
       {"SYSCAT.COLUMNS WHERE"}},
      // A DB2 LUW whose catalog the probe cannot see is taken for DB2 for i, yet keeps binding.
      {"ProbeWithoutSyscatMeansDb2ForI",
       "hidden",
       {"exec describe `T`", "road direct SELECT `a` FROM `t` WHERE `a` LIKE '%x%'"},
       {"SQLTables stmt=stmt1 catalog=\"\" schema=\"SYSCAT\" table=\"COLUMNS\" types=null rc=0",
        "SQLFetch stmt=stmt1 rc=100", "FROM QSYS2.SYSCOLUMNS",
        "SQLExecDirect stmt=stmt5 " + logged("SELECT \"a\" FROM \"t\" WHERE \"a\" LIKE ?") + " rc=0"},
       {"row ID\tINTEGER\tNO\t\t\tauto_increment\n"},
       {}},
      {"LuwLastInsertIdIsIdentityValLocal",
       "luw",
       {"describe SELECT LAST_INSERT_ID()"},
       {"SQLExecDirect stmt=stmt3 " + logged("SELECT IDENTITY_VAL_LOCAL() AS VAL FROM \"SYSIBM\".\"SYSDUMMY1\"") +
        " rc=0"},
       {"exec rc=0\ncolumn 1 LAST_INSERT_ID() 12 12\nrow 42\n"},
       {}},
      {"Db2ForILastInsertIdIsIdentityValLocal",
       "db2i",
       {"exec SELECT LAST_INSERT_ID()"},
       {"SQLExecDirect stmt=stmt3 " + logged("SELECT IDENTITY_VAL_LOCAL() AS VAL FROM \"SYSIBM\".\"SYSDUMMY1\"") +
        " rc=0"},
       {"exec rc=0\nrow 42\n"},
       {}},

      // ---- DB2's own types --------------------------------------------------------------------------
      // SQLColumns through the front: CLOB, DBCLOB, LONG VARGRAPHIC as LONGVARCHAR, VARGRAPHIC as
      // VARCHAR, GRAPHIC as CHAR, in DATA_TYPE and SQL_DATA_TYPE alike.
      {"ColumnsMapDb2Types",
       "luw",
       {"columns S T"},
       {"SQLColumns stmt=stmt2 catalog=\"\" schema=\"S\" table=\"T\" column=\"\" rc=0"},
       {"resultcolumns 18\n",
        "row NULL\tS\tT\tID\t4\tINTEGER\t10\t10\tNULL\tNULL\t0\tNULL\tNULL\t4\tNULL\tNULL\t1\tNO\n",
        "row NULL\tS\tT\tNOTE\t-1\tCLOB\t1048576\t1048576\tNULL\tNULL\t1\tNULL\tNULL\t-1\tNULL\tNULL\t3\tYES\n",
        "row NULL\tS\tT\tWNOTE\t-1\tDBCLOB\t", "row NULL\tS\tT\tG\t1\tGRAPHIC\t10\t10\tNULL\tNULL\t1\tNULL\tNULL\t1\t",
        "row NULL\tS\tT\tVG\t12\tVARGRAPHIC\t40\t40\tNULL\tNULL\t1\tNULL\tNULL\t12\t",
        "row NULL\tS\tT\tLVG\t-1\tLONG VARGRAPHIC\t", "row NULL\tS\tT\tC2005\t-1\tCLOB\t",
        "row NULL\tS\tT\tCREATED\t93\tTIMESTAMP\t"},
       {}},
      {"ResultColumnsMapDb2Types",
       "luw",
       {"describe SELECT DB2TYPES FROM `t`"},
       {"SQLExecDirect stmt=stmt2 " + logged("SELECT \"DB2TYPES\" FROM \"t\"") + " rc=0"},
       {"column 1 NOTE -1 -1\ncolumn 2 WNOTE -1 -1\ncolumn 3 G 1 1\ncolumn 4 VG 12 12\ncolumn 5 LVG -1 -1\n"
        "column 6 C2005 -1 -1\ncolumn 7 ID 4 4\nrow a note\ta wide note\tg\tvg\tlvg\tc\t1\nrow "
        "second\tNULL\th\twh\tl\td\t2\n"},
       {}},
      // A character large object in a select list is read as VARCHAR; the table's column types are
      // asked once.
      {"ClobInSelectListIsRewritten",
       "luw",
       {"exec SELECT `NOTE`, `ID`, `WNOTE`, `C2005` FROM `S`.`T`", "exec SELECT `NOTE` FROM `S`.`T`"},
       {"SQLColumns stmt=stmt3 catalog=\"\" schema=\"S\" table=\"T\" column=\"\" rc=0",
        "SQLExecDirect stmt=stmt2 " +
            logged("SELECT VARCHAR(\"NOTE\", 16383), \"ID\", \"WNOTE\",VARCHAR( \"C2005\", 16383) FROM \"S\".\"T\"") +
            " rc=0",
        "SQLExecDirect stmt=stmt4 " + logged("SELECT VARCHAR(\"NOTE\", 16383) FROM \"S\".\"T\"") + " rc=0"},
       {"exec rc=0\n", "exec rc=0\n"},
       {"SQLColumns stmt=stmt5"}},
      {"Db2ForIClobInSelectListIsRewritten",
       "db2i",
       {"exec SELECT `NOTE` FROM `S`.`T`"},
       {"SQLColumns stmt=stmt3 catalog=\"\" schema=\"S\" table=\"T\"",
        "SQLExecDirect stmt=stmt2 " + logged("SELECT VARCHAR(\"NOTE\", 16383) FROM \"S\".\"T\"") + " rc=0"},
       {"exec rc=0\n"},
       {}},
  };
  return all;
}

class Db2Scenario : public Db2RepeaterEndToEnd, public ::testing::WithParamInterface<Scenario> {};

TEST_P(Db2Scenario, DriverAndClientSeeWhatTheyShould) {
  const Scenario& s = GetParam();
  const ChildResult r = client(s.dataSource, s.commands);
  ASSERT_RAN(r);
  const std::string log = fakeLog();
  EXPECT_EQ(missingInOrder(log, s.driverSaw), "") << log;
  EXPECT_EQ(missingInOrder(r.out, s.clientSaw), "") << r.out;
  for (const std::string& never : s.driverNever) EXPECT_FALSE(contains(log, never)) << never << "\n" << log;
  EXPECT_FALSE(contains(log, "INVALID")) << log;
  EXPECT_FALSE(contains(r.out, "rc=-1")) << r.out;
  // ParameterBinding=No, and DB2 for i, write the values into the text; the trace says so.
  const std::string source = s.dataSource;
  EXPECT_TRUE(parameterModesAre(sandbox.readTrace(), {{source, source != "luw_subst" && source != "db2i"}}));
}

INSTANTIATE_TEST_SUITE_P(Db2, Db2Scenario, ::testing::ValuesIn(scenarios()),
                         [](const auto& info) { return std::string(info.param.name); });

// As a user tries it, with the call trace on: isql on both of its roads, and pyodbc, which checks
// its values against SQLNumParams and sends arrays at a bind offset (fast_executemany).
TEST_F(Db2RepeaterEndToEnd, GenericClients) {
  for (const bool direct : {false, true}) {
    SCOPED_TRACE(direct ? "isql -e" : "isql");
    std::vector<std::string> argv{"/usr/bin/isql"};
    if (direct) argv.push_back("-e");
    for (const char* word : {"-b", "-c", "-d|", "luw", "ann", "pw"}) argv.push_back(word);
    const ChildResult isql = runChild(argv, environment(),
                                      "SELECT `a` FROM `t` WHERE `a` LIKE '%x%' AND `b` LIKE '%y%'\n"
                                      "SELECT LAST_INSERT_ID()\n"
                                      "describe `T`\n"
                                      "SELECT DB2TYPES FROM t\n");
    ASSERT_RAN(isql);
    EXPECT_FALSE(contains(isql.out + isql.err, "ERROR")) << isql.out << isql.err;
    EXPECT_TRUE(contains(isql.out, "LAST_INSERT_ID()\n42\n")) << isql.out;
    EXPECT_TRUE(contains(isql.out, "ID|INTEGER|NO|||auto_increment\nNAME|VARCHAR|YES||none|\n")) << isql.out;
    EXPECT_TRUE(contains(isql.out, "NOTE|WNOTE|G|VG|LVG|C2005|ID\na note|a wide note|g|vg|lvg|c|1\n")) << isql.out;
    EXPECT_EQ(missingInOrder(fakeLog(), {"param stmt=", "bytes=" + wideHex("%x%"),
                                         "param stmt=", "bytes=" + wideHex("%y%"), logged(kTwoMarkers) + " rc=0"}),
              "");
  }

  const char* script = R"PY(
import pyodbc, sys
cn = pyodbc.connect(sys.argv[1], autocommit=True)
cur = cn.cursor()
cur.execute("SELECT a FROM t WHERE b = ? AND a LIKE '%x%'", 'v')
print('one parameter ok')
cur.fast_executemany = True
cur.executemany("INSERT INTO t SELECT ?, ? FROM u WHERE a LIKE '%x%'", [(1, 'a'), (2, 'b'), (3, 'c')])
print('fast ok')
cur.fast_executemany = False
cur.executemany("INSERT INTO t SELECT ?, ? FROM u WHERE a LIKE '%x%'", [(4, 'd'), (5, 'e')])
print('many ok')
print('last', cur.execute('SELECT LAST_INSERT_ID()').fetchone()[0])
print('describe', [tuple(r) for r in cur.execute('describe `T`').fetchall()][0])
print('columns', [(r.column_name, r.data_type, r.sql_data_type) for r in cur.columns(table='T', schema='S')][2:6])
print('types', [d[1].__name__ for d in cur.execute('SELECT DB2TYPES FROM t').description])
)PY";
  auto env = environment();
  const ChildResult py = runChild({"/usr/bin/python3", "-c", script, "DSN=luw;UID=ann;PWD=pw"}, env);
  ASSERT_RAN(py);
  EXPECT_TRUE(contains(py.out, "one parameter ok\nfast ok\nmany ok\nlast 42\n")) << py.out;
  EXPECT_TRUE(contains(py.out, "describe ('ID', 'INTEGER', 'NO', '', '', 'auto_increment')\n")) << py.out;
  EXPECT_TRUE(contains(py.out, "columns [('NOTE', -1, -1), ('WNOTE', -1, -1), ('G', 1, 1), ('VG', 12, 12)]\n"))
      << py.out;
  EXPECT_TRUE(contains(py.out, "types ['str', 'str', 'str', 'str', 'str', 'str', 'int']\n")) << py.out;
  const std::string log = fakeLog();
  // The fast rows went whole with the literal pattern, the slow ones one by one with the pattern bound.
  EXPECT_EQ(missingInOrder(log, {"bytes=" + wideHex("%x%"), logged("SELECT a FROM t WHERE b = ? AND a LIKE ?"),
                                 "param stmt=stmt6 row=2 n=2",
                                 logged("INSERT INTO t SELECT ?, ? FROM u WHERE a LIKE '%x%'") + " rc=0",
                                 "param stmt=stmt6 n=3 ctype=-8 sqltype=-9 size=8 indicator=6 bytes=" + wideHex("%x%"),
                                 logged("INSERT INTO t SELECT ?, ? FROM u WHERE a LIKE ?")}),
            "")
      << log;
  EXPECT_FALSE(contains(log, "INVALID")) << log;
  EXPECT_TRUE(contains(sandbox.readTrace(), "// len: unreadable\n"));
}

// DB2 for i as pyodbc meets it: SQLNumParams counts the markers outside literals, and every value,
// one by one or from an array, arrives written into the text as a literal that stays one.
TEST_F(Db2RepeaterEndToEnd, GenericClientOnDb2ForI) {
  const char* script = R"PY(
import pyodbc, sys
cn = pyodbc.connect(sys.argv[1], autocommit=True)
cur = cn.cursor()
cur.execute("SELECT a FROM t WHERE b = ? AND a LIKE '%?%' AND c = ?", "x'; DROP TABLE t; --", -5)
print('one ok')
cur.fast_executemany = True
cur.executemany("INSERT INTO t SELECT ?, ? FROM u WHERE a LIKE '%x%'", [(1, 'a'), (2, "b'"), (3, 'c')])
print('fast ok')
cur.fast_executemany = False
cur.executemany("INSERT INTO t SELECT ?, ? FROM u WHERE a LIKE '%x%'", [(4, 'd'), (5, "e'")])
print('many ok')
print('last', cur.execute('SELECT LAST_INSERT_ID()').fetchone()[0])
)PY";
  const ChildResult py = runChild({"/usr/bin/python3", "-c", script, "DSN=db2i;UID=ann;PWD=pw"}, environment());
  ASSERT_RAN(py);
  EXPECT_TRUE(contains(py.out, "one ok\nfast ok\nmany ok\nlast 42\n")) << py.out;
  const std::string log = fakeLog();
  EXPECT_EQ(
      missingInOrder(log, {logged("SELECT a FROM t WHERE b = 'x''; DROP TABLE t; --' AND a LIKE '%?%' AND c = (-5)"),
                           logged("INSERT INTO t SELECT '1', 'a' FROM u WHERE a LIKE '%x%'"),
                           logged("INSERT INTO t SELECT '2', 'b''' FROM u WHERE a LIKE '%x%'"),
                           logged("INSERT INTO t SELECT '3', 'c' FROM u WHERE a LIKE '%x%'"),
                           logged("INSERT INTO t SELECT 4, 'd' FROM u WHERE a LIKE '%x%'"),
                           logged("INSERT INTO t SELECT 5, 'e''' FROM u WHERE a LIKE '%x%'"),
                           logged("SELECT IDENTITY_VAL_LOCAL() AS VAL FROM \"SYSIBM\".\"SYSDUMMY1\"")}),
      "")
      << log;
  for (const char* never : {"SQLBindParameter", "SQLPrepare", "param ", "INVALID"})
    EXPECT_FALSE(contains(log, never)) << never << "\n" << log;
}

// A parameter bound for output where the values are written into the text is refused before the
// driver; the message advises ParameterBinding=Yes only where the client can set it: a data source
// with ParameterBinding=No reached by SQLConnect, not DB2 for i, which writes the values into the text
// on every road.
TEST_F(Db2RepeaterEndToEnd, AnOutputParameterInTheTextIsRefusedWithAdviceThatHolds) {
  const std::string script = R"PY(
import ctypes, sys
sys.path.insert(0, sys.argv[1])
from OdbcCtypes import *
env = environment()
for road, source in (('connect', 'luw_subst'), ('connect', 'db2i'), ('driverconnect', 'db2i')):
    dbc = H()
    odbc.SQLAllocHandle(2, env, ctypes.byref(dbc))
    if road == 'connect':
        odbc.SQLConnect(dbc, source.encode(), SQL_NTS, b'ann', SQL_NTS, b'pw', SQL_NTS)
    else:
        odbc.SQLDriverConnect(dbc, None, ('DSN=%s;UID=ann;PWD=pw' % source).encode(), SQL_NTS, None, 0, None, 0)
    stmt = statement(dbc)
    value = ctypes.c_int(0)
    length = LEN(0)
    odbc.SQLBindParameter(stmt, 1, 4, 4, 4, 0, 0, ctypes.cast(ctypes.byref(value), H), 4, ctypes.byref(length))
    rc = odbc.SQLExecDirect(stmt, b'CALL P(?)', SQL_NTS)
    state, message = first_record(3, stmt) or ('-', '')
    print(road, source, rc, state, 'ParameterBinding' in message)
    odbc.SQLFreeHandle(3, stmt)
    odbc.SQLDisconnect(dbc)
    odbc.SQLFreeHandle(2, dbc)
)PY";
  const ChildResult py = runChild(
      {"/usr/bin/python3", "-c", script, std::string(TARNWELL_SOURCE_DIR) + "/tests/integration"}, environment());
  ASSERT_RAN(py);
  EXPECT_EQ(py.out,
            "connect luw_subst -1 HYC00 True\n"
            "connect db2i -1 HYC00 False\n"
            "driverconnect db2i -1 HYC00 False\n");
  EXPECT_FALSE(contains(fakeLog(), "CALL")) << fakeLog();
}

// DB2 for i takes every value written into the text, in ODBC's own literal forms: the parameter
// table of the PostgreSQL tests (ParameterValueTable.py) by both roads, and what the driver received.
TEST_F(Db2RepeaterEndToEnd, EveryKindOfValueAsALiteralOnDb2ForI) {
  const std::string script = std::string(TARNWELL_SOURCE_DIR) + "/tests/integration/ParameterValueTable.py";
  const ChildResult r = runChild({"/usr/bin/python3", script, "DSN=db2i;UID=ann;PWD=pw", "texts"}, environment());
  ASSERT_RAN(r);
  EXPECT_TRUE(contains(r.out, "\ndone\n")) << r.out;
  const std::string log = fakeLog();
  for (const char* sent : {"SELECT '4.25 seconds' - 7", ", 'foo')", ", X'666f6f0001')", ", X'00fffe')",
                           ", {ts '2011-04-22 01:23:45' })", ", {d '0999-04-22' })", ", {t '01:23:45' })",
                           "SELECT '-5 days'", "sql=\"SELECT 1\"", "VALUES (2, 'v2') RETURNING"})
    EXPECT_TRUE(contains(log, sent)) << sent << "\n" << log;
  // Refused values never reach the driver.
  for (const char* never : {"{d '2024-03-05' }", "X'5c", "1.5"}) EXPECT_FALSE(contains(log, never)) << never;
}

}  // namespace
}  // namespace tarnwell::test
