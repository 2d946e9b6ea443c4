// Every road into the driver gives the same answer for the same text: SQLExecDirect, SQLPrepare +
// SQLExecute, and either with bound parameters, through the unixODBC Driver Manager against a
// throwaway PostgreSQL. Also parameter arrays of 1000 rows, the generic clients a user would try
// (isql, pyodbc, Perl DBD::ODBC), and the long-query log on all of them.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "harness/PostgresSourceTest.h"

namespace tarnwell::test {
namespace {

// The lines a road printed for its results ("result N", "row ...", "rowcount ..."), and its
// errors; the call lines are left out so that roads compare.
std::string answerOf(const std::string& out) {
  std::istringstream in(out);
  std::string kept;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("result ", 0) == 0 || line.rfind("row ", 0) == 0 || line.rfind("rowcount ", 0) == 0 ||
        line.rfind("diag ", 0) == 0 || (line.find(" rc=-1") != std::string::npos))
      kept += line + "\n";
  }
  return kept;
}

class OneRoadEndToEnd : public PostgresSourceTest {
 protected:
  static void SetUpTestSuite() {
    superuser(
        "DROP TABLE IF EXISTS road_people; DROP TABLE IF EXISTS road_items;"
        "CREATE TABLE road_people (id serial PRIMARY KEY, name varchar(40), born date, seen timestamp);"
        "CREATE TABLE road_items (id integer PRIMARY KEY, name text);" +
        ownedByRole({"road_people", "road_items"}));
  }

  void SetUp() override {
    superuser(
        "TRUNCATE road_people RESTART IDENTITY; TRUNCATE road_items;"
        "INSERT INTO road_people (name, born, seen) VALUES ('Abel', '1990-05-06', '2024-01-02 10:11:12.250'),"
        " ('Abigail', NULL, NULL), ('Brandt', '2001-12-31', '2024-01-02 10:11:12'), ('O''Hara', '1990-05-06', NULL);");
    IniSection keys = server().dataSourceKeys();
    keys.push_back({"QueryLog_On", "Yes"});
    keys.push_back({"QueryLogTime", "0"});
    sandbox.addDataSource("roadsrc", keys);
  }

  std::map<std::string, std::string> environment() const {
    auto env = sandbox.env();
    env["XDG_STATE_HOME"] = (sandbox.dir() / "state").string();
    return env;
  }

  // Runs the scriptable client, connected to the data source first.
  ChildResult client(const std::vector<std::string>& commands) const {
    return connectedClient("roadsrc", commands, environment());
  }
};

#define ASSERT_CLIENT_RAN(r) ASSERT_EQ((r).exitCode, 0) << (r).out << (r).err

struct CorpusCase {
  const char* name;
  const char* literal;  // the text with its values written in
  const char* marked;   // the same text with parameter markers, and the values to bind
  std::vector<std::string> parameters;
  const char* answer;  // the result lines every road must print
};

// Each text × {SQLExecDirect, SQLPrepare + SQLExecute, SQLExecDirect with bound parameters,
// SQLPrepare + SQLExecute with bound parameters}: the same rows.
TEST_F(OneRoadEndToEnd, EveryRoadGivesTheSameRows) {
  const CorpusCase corpus[] = {
      {"describe",
       "describe road_people",
       "describe `road_people`",
       {},
       "result 1\nrow id\tint4\tNO\t\tnextval('road_people_id_seq'::regclass)\tauto_increment\n"
       "row name\tvarchar\tYES\t\t\t\nrow born\tdate\tYES\t\t\t\nrow seen\ttimestamp\tYES\t\t\t\n"},
      {"set sql_mode", "SET SQL_MODE='ANSI_QUOTES'", "set sql_mode='ANSI'", {}, "result 1\nrowcount -1\n"},
      {"dayofweek",
       "SELECT DAYOFWEEK(`born`) FROM `road_people` WHERE `id` = 1",
       "SELECT DAYOFWEEK(`born`) FROM `road_people` WHERE `id` = ?",
       {"i:1"},
       "result 1\nrow 1\n"},
      {"extract second",
       "SELECT EXTRACT(SECOND FROM `seen`) FROM `road_people` WHERE `id` = 1",
       "SELECT EXTRACT(SECOND FROM `seen`) FROM `road_people` WHERE `id` = ?",
       {"i:1"},
       "result 1\nrow 12\n"},
      {"zero dates",
       "SELECT `name` FROM `road_people` WHERE `born`='0000-00-00' AND `id` > 0",
       "SELECT `name` FROM `road_people` WHERE `born`='0000-00-00' AND `id` > ?",
       {"i:0"},
       "result 1\nrow Abigail\n"},
      {"date escape",
       "SELECT `name` FROM `road_people` WHERE `born` = {d '2001-12-31'}",
       "SELECT `name` FROM `road_people` WHERE `born` = ?",
       {"d:2001-12-31"},
       "result 1\nrow Brandt\n"},
      {"timestamp escape",
       "SELECT `id` FROM `road_people` WHERE `seen` = {ts '2024-01-02 10:11:12'}",
       "SELECT `id` FROM road_people WHERE seen = {ts '2024-01-02 10:11:12'} AND `id` <> ?",
       {"i:0"},
       "result 1\nrow 3\n"},
      {"quote in a value",
       "SELECT `id` FROM `road_people` WHERE `name` = 'O''Hara'",
       "SELECT `id` FROM `road_people` WHERE `name` = ?",
       {"s:O'Hara"},
       "result 1\nrow 4\n"},
      {"negative numbers",
       "SELECT COUNT(*) FROM `road_people` WHERE `id` > -5 AND `id` < 3",
       "SELECT COUNT(*) FROM `road_people` WHERE `id` > ? AND `id` < ?",
       {"i:-5", "i:3"},
       "result 1\nrow 2\n"},
      {"null parameter",
       "SELECT COUNT(*) FROM `road_people` WHERE `born` IS NULL",
       "SELECT COUNT(*) FROM `road_people` WHERE `born` IS NULL AND ? IS NULL",
       {"null"},
       "result 1\nrow 1\n"},
      {"two statements",
       "SELECT `name` FROM `road_people` WHERE `id` = 2; SELECT COUNT(*) FROM `road_people`",
       "SELECT `name` FROM `road_people` WHERE `id` = ?; SELECT COUNT(*) FROM `road_people`",
       {"i:2"},
       "result 1\nrow Abigail\nresult 2\nrow 4\n"},
      {"operators",
       "SELECT `id` * 2 FROM `road_people` WHERE `id`=2",
       "SELECT `id` * 2 FROM `road_people` WHERE `id`=?",
       {"i:2"},
       "result 1\nrow 4\n"},
  };
  for (const CorpusCase& c : corpus) {
    SCOPED_TRACE(c.name);
    std::string marked = c.marked;
    for (const std::string& p : c.parameters) marked += " || " + p;
    const std::vector<std::string> roads = {"road direct " + std::string(c.literal),
                                            "road prepared " + std::string(c.literal), "road direct " + marked,
                                            "road prepared " + marked};
    for (const std::string& road : roads) {
      const ChildResult r = client({road});
      ASSERT_CLIENT_RAN(r);
      EXPECT_EQ(answerOf(r.out), c.answer) << road << "\n" << r.out;
    }
  }
}

// LAST_INSERT_ID() answers the identity the same connection generated last, on every road.
TEST_F(OneRoadEndToEnd, LastInsertIdOnEveryRoad) {
  for (const char* road : {"road direct", "road prepared"}) {
    const ChildResult r = client({"road direct SELECT setval('road_people_id_seq', 40)",
                                  "road prepared INSERT INTO `road_people` (`name`) VALUES (?) || s:new",
                                  std::string(road) + " SELECT LAST_INSERT_ID()"});
    ASSERT_CLIENT_RAN(r);
    EXPECT_TRUE(contains(r.out, "result 1\nrow 41\n")) << road << "\n" << r.out;
  }
}

// 1000 rows in one execution, bound column-wise or row-wise, by either road: each row inserts its
// own values, the processed count and the status array say so, and the one row that collides with
// an existing key is marked while the others go in.
TEST_F(OneRoadEndToEnd, ParameterArrayOfAThousandRows) {
  PostgresServer& server = PostgresServer::shared();
  struct Case {
    const char* binding;
    const char* road;
  };
  for (const Case c : {Case{"column", "direct"}, Case{"row", "prepared"}, Case{"row", "direct"}}) {
    SCOPED_TRACE(std::string(c.binding) + " " + c.road);
    server.superuserPsql("TRUNCATE road_items; INSERT INTO road_items VALUES (500, 'taken');", server.database());
    const ChildResult r = client({std::string("paramarray ") + c.binding + " " + c.road +
                                  " 1000 INSERT INTO `road_items` (`id`, `name`) VALUES (?, ?)"});
    ASSERT_CLIENT_RAN(r);
    EXPECT_TRUE(contains(r.out, "exec rc=1\n")) << r.out;
    EXPECT_TRUE(contains(r.out, "processed 1000\n")) << r.out;
    EXPECT_TRUE(contains(r.out, "status row 500 = 5\n")) << r.out;  // SQL_PARAM_ERROR
    EXPECT_TRUE(contains(r.out, "statuscount 0 999\nstatuscount 5 1\n")) << r.out;
    EXPECT_TRUE(contains(r.out, "rowcount 999\n")) << r.out;
    const std::string counted = server.superuserPsql(
        "SELECT count(*), count(DISTINCT id), min(id), max(id),"
        " count(*) FILTER (WHERE name = 'name-' || id) FROM road_items",
        server.database());
    EXPECT_EQ(counted, "1000|1000|1|1000|999\n");
  }
}

// isql prepares every statement, isql -e executes directly: the MySQL-only statements work on both,
// through a data source written as the README's demo writes it.
TEST_F(OneRoadEndToEnd, IsqlAsAUser) {
  const PostgresServer& server = PostgresServer::shared();
  sandbox.addDataSource("roaddemo", {{"Type", "PostgreSQL"},
                                     {"SERVER", server.host()},
                                     {"Port", std::to_string(server.port())},
                                     {"DATABASE", server.database()}});
  const std::string input =
      "describe road_people\nSET SQL_MODE='ANSI'\nSELECT `name` FROM `road_people` WHERE `born`='0000-00-00'\n"
      "SELECT DAYOFWEEK(born), name FROM road_people WHERE id = 3\n";
  for (const bool direct : {false, true}) {
    std::vector<std::string> argv{"/usr/bin/isql"};
    if (direct) argv.push_back("-e");
    for (const char* option : {"-b", "-c", "-d|"}) argv.push_back(option);
    for (const std::string& word : {std::string("roaddemo"), server.user(), server.password()}) argv.push_back(word);
    const ChildResult r = runChild(argv, environment(), input);
    SCOPED_TRACE(direct ? "isql -e" : "isql");
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_FALSE(contains(r.out + r.err, "ERROR")) << r.out << r.err;
    EXPECT_TRUE(contains(r.out, "Field|Type|Null|Key|Default|Extra\n")) << r.out;
    EXPECT_TRUE(contains(r.out, "id|int4|NO||nextval('road_people_id_seq'::regclass)|auto_increment\n")) << r.out;
    EXPECT_TRUE(contains(r.out, "\nAbigail\n")) << r.out;
    EXPECT_TRUE(contains(r.out, "\n2|Brandt\n")) << r.out;
  }
}

TEST_F(OneRoadEndToEnd, PyodbcAsAUser) {
  const PostgresServer& server = PostgresServer::shared();
  const std::string script =
      "import pyodbc, sys, datetime\n"
      "cn = pyodbc.connect(sys.argv[1], autocommit=True)\n"
      "cur = cn.cursor()\n"
      "cur.fast_executemany = True\n"
      "cur.executemany('INSERT INTO `road_items` (`id`, `name`) VALUES (?, ?)', [(i, 'p%d' % i) for i in range(1, "
      "301)])\n"
      "cur.fast_executemany = False\n"
      "cur.executemany('INSERT INTO road_items (id, name) VALUES (?, ?)', [(i, 'q%d' % i) for i in range(301, 306)])\n"
      "cur.execute('SELECT COUNT(*), COUNT(DISTINCT name) FROM road_items')\n"
      "print('items', tuple(cur.fetchone()))\n"
      "cur.execute('SELECT `name` FROM `road_people` WHERE `id` = ?; SELECT COUNT(*) FROM `road_people`', 2)\n"
      "print('first', cur.fetchall()[0][0]); cur.nextset(); print('second', cur.fetchone()[0]); print('more', "
      "cur.nextset())\n"
      "cur.execute('describe road_people')\n"
      "print('described', [r[0] for r in cur.fetchall()])\n"
      "cur.execute(\"SET SQL_MODE='ANSI'\")\n"
      "cur.execute('SELECT `name` FROM `road_people` WHERE `born` > ? ORDER BY `id`', datetime.date(2000, 1, 1))\n"
      "print('born', [r[0] for r in cur.fetchall()])\n";
  const ChildResult r = runChild(
      {"/usr/bin/python3", "-c", script, "DSN=roadsrc;UID=" + server.user() + ";PWD={" + server.password() + "};"},
      environment());
  ASSERT_CLIENT_RAN(r);
  EXPECT_TRUE(contains(r.out, "items (305, 305)")) << r.out;
  EXPECT_TRUE(contains(r.out, "first Abigail\nsecond 4\nmore False")) << r.out;
  EXPECT_TRUE(contains(r.out, "described ['id', 'name', 'born', 'seen']")) << r.out;
  EXPECT_TRUE(contains(r.out, "born ['Brandt']")) << r.out;
}

TEST_F(OneRoadEndToEnd, PerlDbdOdbcAsAUser) {
  const PostgresServer& server = PostgresServer::shared();
  const std::string script = R"PERL(
use DBI;
my $dbh = DBI->connect("dbi:ODBC:roadsrc", $ARGV[0], $ARGV[1], {RaiseError => 1, AutoCommit => 1, PrintError => 0});
my $insert = $dbh->prepare("INSERT INTO `road_items` (`id`, `name`) VALUES (?, ?)");
$insert->execute($_, "perl-$_") for 1..3;
my $rows = $dbh->selectall_arrayref("SELECT id, name FROM road_items WHERE id > ? ORDER BY id", undef, 1);
print "rows ", join(",", map { "$_->[0]:$_->[1]" } @$rows), "\n";
my $described = $dbh->selectall_arrayref("describe road_people");
print "described ", scalar(@$described), " ", $described->[0][5], "\n";
$dbh->do("SET SQL_MODE='ANSI'");
my $sth = $dbh->prepare("SELECT 1 AS a; SELECT 2 AS b");
$sth->execute;
my @seen;
do { push @seen, map { @$_ } @{$sth->fetchall_arrayref} } while ($sth->{odbc_more_results});
print "results @seen\n";
)PERL";
  const ChildResult r = runChild({"/usr/bin/perl", "-e", script, server.user(), server.password()}, environment());
  ASSERT_CLIENT_RAN(r);
  EXPECT_TRUE(contains(r.out, "rows 2:perl-2,3:perl-3\n")) << r.out;
  EXPECT_TRUE(contains(r.out, "described 4 auto_increment\n")) << r.out;
  EXPECT_TRUE(contains(r.out, "results 1 2\n")) << r.out;
}

// A failed connect shows one record, the front's, however the Driver Manager reads them; SQLEndTran
// with autocommit on has no transaction to end and says nothing.
TEST_F(OneRoadEndToEnd, QuietAnswersWithoutSurplusRecords) {
  const PostgresServer& server = PostgresServer::shared();
  const ChildResult failed = runChild(
      {std::string(TARNWELL_TOOLS_DIR) + "/odbc_client", "env", "dbc", "connect roadsrc " + server.user() + " wrong"},
      environment());
  ASSERT_CLIENT_RAN(failed);
  EXPECT_TRUE(contains(failed.out, "connect rc=-1\n")) << failed.out;
  std::size_t records = 0;
  for (std::size_t at = failed.out.find("\ndiag "); at != std::string::npos; at = failed.out.find("\ndiag ", at + 1))
    ++records;
  EXPECT_EQ(records, 1u) << failed.out;

  const ChildResult r = client({"endtran commit", "endtran rollback", "autocommit 0", "road direct SELECT 1",
                                "endtran commit", "endtran rollback"});
  ASSERT_CLIENT_RAN(r);
  EXPECT_FALSE(contains(r.out, "endtran rc=1")) << r.out;
  EXPECT_FALSE(contains(r.out, "endtran rc=-1")) << r.out;
}

// QueryLog_On=Yes with QueryLogTime=0 and no file: every text sent, on every road, lands in the
// user's state folder, which only the user can read.
TEST_F(OneRoadEndToEnd, LongQueryLogOnEveryRoad) {
  const ChildResult r = client({"road direct SELECT 101", "road prepared SELECT 102", "road direct SELECT ? || i:103",
                                "paramarray column direct 2 INSERT INTO road_items (id, name) VALUES (?, ?)"});
  ASSERT_CLIENT_RAN(r);
  const std::filesystem::path log = sandbox.dir() / "state" / "vantrelo" / "Query.log";
  ASSERT_TRUE(std::filesystem::exists(log)) << r.out;
  const std::string text = readFile(log);
  // Each row of the array is its own text in the log, with its own values, typed as they were bound
  // (i: is an SQL_BIGINT).
  for (const char* sent : {"\tSELECT 101\n", "\tSELECT 102\n", "\tSELECT CAST('103' AS int8)\n",
                           " VALUES (1, 'name-1')\n", " VALUES (2, 'name-2')\n"})
    EXPECT_TRUE(contains(text, sent)) << sent << "\n" << text;
  struct stat info {};
  ASSERT_EQ(::stat(log.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat(log.parent_path().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
}

}  // namespace
}  // namespace tarnwell::test
