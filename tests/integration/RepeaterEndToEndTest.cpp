// Repeater data sources over psqlODBC (its Unicode and its ANSI library) through the unixODBC Driver
// Manager against the throwaway PostgreSQL: parameters of every C type round-trip byte for byte on
// every road, data at execution and SQLGetData in pieces, scrolling, DESCRIBE and LAST_INSERT_ID,
// the catalog calls, diagnostics, the read-only guard, a backend that dies under open statements,
// and the same rows as the PostgreSQL back end for the same texts.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "harness/CtypesOdbc.h"
#include "harness/PostgresSourceTest.h"
#include "harness/PsqlOdbcSources.h"
#include "harness/RepeaterTrace.h"

namespace tarnwell::test {
namespace {

// The two psqlODBC libraries behind a repeater data source each.
const std::vector<std::string> kRepeaterSources = {"rep_pgw", "rep_pga"};
// And a data source that writes parameters into the text as literals, over a session that reads
// backslashes as escapes (standard_conforming_strings off); only SQLConnect reads that mode, and
// every run proves it from the call trace.
const std::vector<std::string> kEverySource = {"rep_pgw", "rep_pga", "rep_subst"};

// The mode each repeater data source of these tests takes: only rep_subst writes values into the text.
::testing::AssertionResult tookItsParameterMode(const std::string& trace, const std::string& dataSource) {
  // Maps the one data source to whether its parameters are bound (true) or written into the text
  // (false); only rep_subst gets false.
  return parameterModesAre(trace, {{dataSource, dataSource != "rep_subst"}});
}

// The lines a client printed for results and failures, without the call lines, so that data
// sources and roads compare; diagnostics only by their state (the drivers word them differently).
std::string answerOf(const std::string& out) {
  // Keeps result, row and rowcount lines and every line holding rc=-1, and drops the other call
  // lines. A diag line is cut to its first 10 characters, "diag " plus the five-character state,
  // such as "diag 42703". What remains is what the sources must agree on.
  std::istringstream in(out);
  std::string kept;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("result ", 0) == 0 || line.rfind("row ", 0) == 0 || line.rfind("rowcount ", 0) == 0 ||
        line.find(" rc=-1") != std::string::npos)
      kept += line + "\n";
    else if (line.rfind("diag ", 0) == 0)
      kept += line.substr(0, 10) + "\n";
  }
  return kept;
}

class RepeaterEndToEnd : public PostgresSourceTest {
 protected:
  // Runs once per suite. The tables are dropped first, so leftovers from an earlier run cannot
  // break CREATE, then ownedByRole hands them to the test role.
  static void SetUpTestSuite() {
    superuser(
        "DROP TABLE IF EXISTS rep_params, rep_big, rep_items;"
        "CREATE TABLE rep_params (k int PRIMARY KEY, v_text text, v_bytes bytea, v_int int4, v_small int2,"
        " v_big int8, v_double float8, v_real float4, v_bool bool, v_date date, v_ts timestamp, v_num numeric(20,6));"
        "CREATE TABLE rep_big (k int PRIMARY KEY, narrow text, wide text);"
        "CREATE TABLE rep_items (id serial PRIMARY KEY, name varchar(30), price numeric(10,2), qty int, born date,"
        " seen timestamp, at time, active bool, note text, ratio float8);"
        "CREATE INDEX rep_items_name ON rep_items (name);" +
        ownedByRole({"rep_params", "rep_big", "rep_items"}));
  }

  // The six rows every test starts from, the identity counting from 7 again.
  static void resetItems() {
    // RESTART IDENTITY gives the six rows ids 1 to 6 in the order listed: apple, Avocado, banana,
    // O'Hara, the UTF-8 name, cherry. The tests rely on these ids; for example, id 3 is banana
    // with note "it's ripe" and id 2 has the only null note.
    superuser(
        "TRUNCATE rep_params, rep_big; TRUNCATE rep_items RESTART IDENTITY;"
        "INSERT INTO rep_items (name, price, qty, born, seen, at, active, note, ratio) VALUES"
        " ('apple', 1.50, 3, '1990-05-06', '2024-01-02 10:11:12.25', '08:30:00', true, 'crisp', 0.5),"
        " ('Avocado', 12.00, 1, '1985-12-31', '2024-02-29 23:59:59', '23:59:59.5', false, NULL, 1e-7),"
        " ('banana', 0.25, 12, NULL, NULL, NULL, true, 'it''s ripe', -2.5),"
        " ('O''Hara', 99.99, 2, '2000-02-29', '1999-12-31 00:00:00.000001', '00:00:00', NULL, 'back\\slash', 1e300),"
        " ('Zo\xC3\xAB \xE6\xBC\xA2\xE5\xAD\x97', 7.00, 2, '0999-01-01', '2024-06-30 12:00:00', '12:00:00', false, '', "
        "0),"
        " ('cherry', NULL, NULL, '2024-01-01', '2024-01-01 00:00:00', NULL, true, '50% off', NULL);");
  }

  // Each test gets fresh rows and the same data sources. rep_subst alone has ParameterBinding=No,
  // over a psqlODBC source whose session turns standard_conforming_strings off. rep_ro forwards to
  // pgw with ReadOnly=Yes. pgsrc is the PostgreSQL back end, the reference in
  // SameRowsAsThePostgresBackEnd.
  void SetUp() override {
    const PostgresServer& server = this->server();
    resetItems();
    addPsqlOdbcSources(sandbox, server);
    sandbox.addDataSource("pgw_escapes", {{"Driver", "PostgreSQL Unicode"},
                                          {"Servername", server.host()},
                                          {"Port", std::to_string(server.port())},
                                          {"Database", server.database()},
                                          {"SSLmode", "require"},
                                          {"ConnSettings", "SET standard_conforming_strings=off"}});
    sandbox.addDataSource("rep_subst", {{"DriverDSN", "pgw_escapes"}, {"ParameterBinding", "No"}});
    sandbox.addDataSource("rep_ro", {{"DriverDSN", "pgw"}, {"ReadOnly", "Yes"}});
    sandbox.addDataSource("pgsrc", server.dataSourceKeys());
    // The trace goes to the sandbox's trace path, from which takeTrace reads the parameter mode
    // each run took.
    sandbox.setDriverSettings({{"TraceFile", sandbox.tracePath().string()}});
  }

  // The scriptable client, connected to `dataSource` first.
  ChildResult client(const std::string& dataSource, const std::vector<std::string>& commands) const {
    // connectedClient connects to dataSource before it runs the commands.
    return connectedClient(dataSource, commands, sandbox.env());
  }

  ChildResult python(const std::string& script, const std::vector<std::string>& arguments,
                     const std::map<std::string, std::string>& extra = {}) const {
    std::vector<std::string> argv = {"/usr/bin/python3", "-c", script};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    auto env = sandbox.env();
    // The extra entries override the sandbox's environment, as LD_PRELOAD and MALLOC_CHECK_ do in
    // the terminated-backend test.
    for (const auto& [name, value] : extra) env[name] = value;
    return runChild(argv, env);
  }

  static std::string rowsOf(const std::string& table) {
    // A row count plus an md5 over every row's text in sorted order, so two calls agree exactly
    // when the table holds the same rows, whatever their physical order.
    return superuser("SELECT count(*), md5(string_agg(t::text, '|' ORDER BY t::text)) FROM " + table + " t");
  }
};

// Stops the test when the child exited non-zero, showing both of its output streams.
#define ASSERT_RAN(r) ASSERT_EQ((r).exitCode, 0) << (r).out << (r).err

// Every C type × {SQL_NTS, explicit length, a shorter length, no length variable, NULL} ×
// {SQLExecDirect, SQLPrepare + SQLExecute} × {one row, a parameter array}: read back in the same C
// type, the bytes are the ones that went in (the script holds the table), whether the values are
// bound through to psqlODBC or written into the text as literals.
TEST_F(RepeaterEndToEnd, ParametersRoundTripByteForByte) {
  // The Python script holds the table of cases and prints an "ok <case> <road>" line for each
  // success or a FAIL line.
  const std::string script = std::string(TARNWELL_SOURCE_DIR) + "/tests/integration/RepeaterParameterTable.py";
  // 24 cases on four roads each, so 96 ok lines for every data source.
  const std::vector<std::string> cases = {
      "char-nts",    "char-len",   "char-short",      "char-noind",      "char-null",     "wchar-nts",
      "wchar-short", "wchar-null", "longvarchar-len", "binary-len",      "binary-short",  "binary-null",
      "slong-noind", "slong-nts",  "slong-null",      "sshort-noind",    "sbigint-noind", "double-noind",
      "float-noind", "bit-noind",  "date-noind",      "timestamp-noind", "numeric-noind", "numeric-null"};
  for (const std::string& dataSource : kEverySource) {
    SCOPED_TRACE(dataSource);
    // Each source starts from an empty rep_params, because the script inserts the same keys again.
    PostgresServer::shared().superuserPsql("TRUNCATE rep_params", PostgresServer::shared().database());
    const PostgresServer& server = PostgresServer::shared();
    const ChildResult r = runChild(
        {"/usr/bin/python3", script, dataSource, server.user(), server.password(), "rep_params"}, sandbox.env());
    ASSERT_RAN(r);
    // The trace must show the parameter mode this data source takes, so a run that silently used
    // the other mode fails.
    EXPECT_TRUE(tookItsParameterMode(takeTrace(sandbox), dataSource));
    EXPECT_FALSE(contains(r.out, "FAIL")) << r.out;
    for (const std::string& c : cases)
      for (const char* road : {"direct", "prepared", "direct-array", "prepared-array"})
        EXPECT_TRUE(contains(r.out, "ok " + c + " " + road + "\n")) << c << " " << road << "\n" << r.out;
  }
}

// Data at execution in pieces on both roads (the tokens are the client's own), and SQLGetData in
// pieces, narrow and wide, give back every byte of long texts beyond ASCII.
TEST_F(RepeaterEndToEnd, DataAtExecutionAndGetDataInPieces) {
  // The script connects by SQLConnect, so rep_subst writes the values into the text. Parameter 2's
  // length is -100 minus the byte count (SQL_LEN_DATA_AT_EXEC), parameter 3's is -2
  // (SQL_DATA_AT_EXEC). SQLParamData must answer 99 (SQL_NEED_DATA) with each buffer's address as
  // its token, narrow first. The narrow text goes in 7001-byte pieces, the wide in 6000-byte
  // pieces. When a read-back piece is truncated (rc 1), it holds the buffer less its terminator:
  // 998 of 999 narrow bytes, and of 1001 wide bytes 999 rounded down to whole UTF-16 units, 998.
  const char* script = R"PY(
import ctypes, sys
odbc = ctypes.CDLL('libodbc.so.2')
H = ctypes.c_void_p; LEN = ctypes.c_int64; SMALL = ctypes.c_short
odbc.SQLAllocHandle.argtypes = [SMALL, H, ctypes.POINTER(H)]
odbc.SQLSetEnvAttr.argtypes = [H, ctypes.c_int, H, ctypes.c_int]
odbc.SQLDriverConnect.argtypes = [H, H, ctypes.c_char_p, SMALL, H, SMALL, H, ctypes.c_ushort]
odbc.SQLExecDirect.argtypes = [H, ctypes.c_char_p, ctypes.c_int]
odbc.SQLPrepare.argtypes = [H, ctypes.c_char_p, ctypes.c_int]
odbc.SQLExecute.argtypes = [H]
odbc.SQLBindParameter.argtypes = [H, ctypes.c_ushort, SMALL, SMALL, SMALL, ctypes.c_uint64, SMALL, H, LEN,
                                  ctypes.POINTER(LEN)]
odbc.SQLParamData.argtypes = [H, ctypes.POINTER(H)]
odbc.SQLPutData.argtypes = [H, H, LEN]
odbc.SQLFetch.argtypes = [H]
odbc.SQLGetData.argtypes = [H, ctypes.c_ushort, SMALL, H, LEN, ctypes.POINTER(LEN)]
odbc.SQLFreeStmt.argtypes = [H, ctypes.c_ushort]
env, dbc, stmt = H(), H(), H()
odbc.SQLAllocHandle(1, None, ctypes.byref(env)); odbc.SQLSetEnvAttr(env, 200, H(3), 0)
odbc.SQLAllocHandle(2, env, ctypes.byref(dbc))
odbc.SQLConnect.argtypes = [H, ctypes.c_char_p, SMALL, ctypes.c_char_p, SMALL, ctypes.c_char_p, SMALL]
assert odbc.SQLConnect(dbc, sys.argv[1].encode(), -3, sys.argv[2].encode(), -3, sys.argv[3].encode(), -3) in (0, 1)
odbc.SQLAllocHandle(3, dbc, ctypes.byref(stmt))
TEXT = ''.join('line %05d: Zo\u00eb \u6f22\u5b57 \U0001F600 caf\u00e9\n' % i for i in range(4000))
NARROW, WIDE = TEXT.encode('utf-8'), TEXT.encode('utf-16-le')

def report(label, ok, extra=''):
    print(('ok ' if ok else 'FAIL ') + label, '' if ok else extra)

for k, road in ((1, 'direct'), (2, 'prepared')):
    odbc.SQLFreeStmt(stmt, 0); odbc.SQLFreeStmt(stmt, 3)
    key = ctypes.c_int(k); narrow_token = ctypes.create_string_buffer(8); wide_token = ctypes.create_string_buffer(8)
    narrow_len = LEN(-100 - len(NARROW)); wide_len = LEN(-2)
    odbc.SQLBindParameter(stmt, 1, 1, -16, 4, 0, 0, ctypes.byref(key), 0, None)
    odbc.SQLBindParameter(stmt, 2, 1, 1, -1, len(NARROW), 0, narrow_token, 0, ctypes.byref(narrow_len))
    odbc.SQLBindParameter(stmt, 3, 1, -8, -10, len(TEXT), 0, wide_token, 0, ctypes.byref(wide_len))
    sql = b'INSERT INTO rep_big (k, narrow, wide) VALUES (?, ?, ?)'
    if road == 'prepared':
        odbc.SQLPrepare(stmt, sql, -3); rc = odbc.SQLExecute(stmt)
    else:
        rc = odbc.SQLExecDirect(stmt, sql, -3)
    report(road + ' needs data', rc == 99, rc)
    token = H()
    rc = odbc.SQLParamData(stmt, ctypes.byref(token))
    report(road + ' narrow token', rc == 99 and token.value == ctypes.addressof(narrow_token), (rc, token.value))
    for at in range(0, len(NARROW), 7001):
        piece = ctypes.create_string_buffer(NARROW[at:at + 7001])
        odbc.SQLPutData(stmt, piece, len(NARROW[at:at + 7001]))
    rc = odbc.SQLParamData(stmt, ctypes.byref(token))
    report(road + ' wide token', rc == 99 and token.value == ctypes.addressof(wide_token), (rc, token.value))
    for at in range(0, len(WIDE), 6000):
        piece = ctypes.create_string_buffer(WIDE[at:at + 6000])
        odbc.SQLPutData(stmt, piece, len(WIDE[at:at + 6000]))
    rc = odbc.SQLParamData(stmt, ctypes.byref(token))
    report(road + ' executed', rc == 0, rc)

    odbc.SQLFreeStmt(stmt, 0); odbc.SQLFreeStmt(stmt, 3)
    odbc.SQLBindParameter(stmt, 1, 1, -16, 4, 0, 0, ctypes.byref(key), 0, None)
    rc = odbc.SQLExecDirect(stmt, b'SELECT narrow, wide FROM rep_big WHERE k = ?', -3)
    rc = odbc.SQLFetch(stmt)
    for column, ctype, size, want, terminator in ((1, 1, 999, NARROW, 1), (2, -8, 1001, WIDE, 2)):
        got = b''; pieces = 0
        while True:
            buf = ctypes.create_string_buffer(size); ind = LEN()
            rc = odbc.SQLGetData(stmt, column, ctype, buf, size, ctypes.byref(ind))
            if rc == 100 or rc < 0:
                break
            room = (size - terminator) - (size - terminator) % terminator
            got += buf.raw[:room if rc == 1 else ind.value]
            pieces += 1
        report(road + ' pieces %d' % ctype, got == want and pieces > 2, (len(got), len(want), pieces, rc))
)PY";
  // Each source starts from an empty rep_big, because both roads insert keys 1 and 2 again.
  for (const std::string& dataSource : kEverySource) {
    SCOPED_TRACE(dataSource);
    PostgresServer::shared().superuserPsql("TRUNCATE rep_big", PostgresServer::shared().database());
    const ChildResult r =
        python(script, {dataSource, PostgresServer::shared().user(), PostgresServer::shared().password()});
    ASSERT_RAN(r);
    EXPECT_TRUE(tookItsParameterMode(takeTrace(sandbox), dataSource));
    EXPECT_FALSE(contains(r.out, "FAIL")) << r.out;
    // Two roads times six steps gives 12 ok lines. "pieces 1" and "pieces -8" are the narrow
    // (SQL_C_CHAR) and wide (SQL_C_WCHAR) read-backs, and each must have taken more than two
    // pieces.
    for (const char* road : {"direct", "prepared"})
      for (const char* step : {" needs data", " narrow token", " wide token", " executed", " pieces 1", " pieces -8"})
        EXPECT_TRUE(contains(r.out, std::string("ok ") + road + step)) << road << step << "\n" << r.out;
  }
}

// The same text gives the same rows through the repeater (either psqlODBC library) as through the
// PostgreSQL back end, by SQLExecDirect and by SQLPrepare + SQLExecute, with and without parameters.
TEST_F(RepeaterEndToEnd, SameRowsAsThePostgresBackEnd) {
  // The texts use backquoted names, backslash escapes inside literals, ODBC escapes, DESCRIBE and
  // CAST AS SIGNED. After " || " come the parameters the client binds, each a type letter and a
  // value: "s:O'Hara || i:-3" binds the string O'Hara and the integer -3.
  const std::vector<std::string> corpus = {
      "SELECT * FROM rep_items ORDER BY id",
      "SELECT `name` FROM `rep_items` WHERE `name` LIKE 'a%' ORDER BY `id`",
      "SELECT `name` FROM `rep_items` WHERE `name` LIKE ? ORDER BY `id` || s:a%",
      "SELECT id, price * qty AS total FROM rep_items WHERE qty > 1 ORDER BY total DESC, id",
      "SELECT count(*), sum(qty), max(price), min(born), avg(qty) FROM rep_items",
      "SELECT active, count(*) FROM rep_items GROUP BY active ORDER BY 1",
      "SELECT {fn UCASE(name)}, {fn LENGTH(name)} FROM rep_items ORDER BY id",
      "SELECT id FROM rep_items WHERE seen > {ts '2024-01-01 00:00:00'} ORDER BY id",
      "SELECT id FROM rep_items WHERE born = ? || d:2000-02-29",
      "SELECT name FROM rep_items WHERE name = 'O\\'Hara' OR note = 'back\\\\slash' ORDER BY id",
      "SELECT id FROM rep_items WHERE name = ? OR id = ? ORDER BY id || s:O'Hara || i:-3",
      "SELECT 'it\\'s', 'a\\\\b', -2147483648, 9223372036854775807, 1.5e10, -0.001",
      "SELECT born, seen, at FROM rep_items ORDER BY id",
      "SELECT id, active, ratio, note FROM rep_items ORDER BY id",
      "SELECT CAST(price AS CHAR), CAST(qty AS SIGNED) FROM rep_items WHERE id = 2",
      "SELECT name FROM rep_items WHERE note LIKE '%\\%%'",
      "SELECT a.id, b.id FROM rep_items a JOIN rep_items b ON a.qty = b.qty AND a.id < b.id ORDER BY 1, 2",
      "SELECT id FROM rep_items WHERE id IN (SELECT id FROM rep_items WHERE qty >= 2) ORDER BY id",
      "SELECT COALESCE(note, 'none') FROM rep_items WHERE id > ? ORDER BY id || i:3",
      "SELECT id, CASE WHEN price > 10 THEN 'dear' ELSE 'cheap' END FROM rep_items ORDER BY id",
      "SELECT name FROM rep_items WHERE id = 2; SELECT count(*) FROM rep_items",
      "DESCRIBE rep_items",
      "UPDATE rep_items SET qty = qty WHERE id > ?  || i:4",
      "SELECT no_such_column FROM rep_items",
      // Names that need their quotes (letter case, a keyword) beside those that do not, and double
      // quotes inside a literal.
      "SELECT qty AS `Qty`, price AS `user`, id AS id_1, 'say \"hi\" \\'now\\'' FROM `rep_items` WHERE `id` = 1",
  };
  // The first answer stored for a text becomes the reference for every later source and road.
  // pgsrc runs first, so every repeater source is compared with the PostgreSQL back end.
  std::map<std::string, std::string> answers;
  for (const std::string& dataSource :
       {std::string("pgsrc"), std::string("rep_pgw"), std::string("rep_pga"), std::string("rep_subst")}) {
    // Each road runs the whole corpus in one client process.
    for (const char* road : {"road direct ", "road prepared "}) {
      std::vector<std::string> commands;
      for (const std::string& text : corpus) commands.push_back(road + text);
      (void)takeTrace(sandbox);
      const ChildResult r = client(dataSource, commands);
      ASSERT_RAN(r);
      // pgsrc is not a repeater source and takes no parameter mode.
      if (dataSource != "pgsrc") {
        EXPECT_TRUE(tookItsParameterMode(takeTrace(sandbox), dataSource));
      }
      // One answer per text: the client starts each with its statement allocation.
      std::vector<std::string> each;
      std::istringstream in(r.out);
      for (std::string line; std::getline(in, line);) {
        // A new answer starts at each "allocstmt" line; lines before the first one, from the
        // connection, belong to no text and are dropped.
        if (line.rfind("allocstmt ", 0) == 0) each.emplace_back();
        if (!each.empty()) each.back() += line + "\n";
      }
      // One answer per text, so a text that printed no allocstmt line, or two, fails here before
      // any comparison is made.
      ASSERT_EQ(each.size(), corpus.size()) << r.out;
      for (std::size_t k = 0; k < corpus.size(); ++k) {
        const std::string answer = answerOf(each[k]);
        // emplace keeps an existing entry, so it stores an answer only the first time; every later
        // answer is compared with that stored first one.
        auto [it, first] = answers.emplace(corpus[k], answer);
        EXPECT_EQ(answer, it->second) << dataSource << " " << road << corpus[k];
        if (first) {
          // The reference must not be empty, or two sources that printed nothing would agree.
          EXPECT_NE(answer, "") << corpus[k];
        }
      }
    }
  }
  // LIKE 'a%' matches both apple and Avocado, so on every source this match ignores letter case.
  EXPECT_TRUE(contains(answers["SELECT `name` FROM `rep_items` WHERE `name` LIKE 'a%' ORDER BY `id`"],
                       "row apple\nrow Avocado\n"));
  // Two statements in one text give two results, each announced by its own result line: Avocado
  // (id 2), then a count of 6.
  EXPECT_TRUE(contains(answers["SELECT name FROM rep_items WHERE id = 2; SELECT count(*) FROM rep_items"],
                       "result 1\nrow Avocado\nresult 2\nrow 6\n"));
  // The failing text still leaves an answer, its state 42703, and that answer must be the same on
  // every source.
  EXPECT_TRUE(contains(answers["SELECT no_such_column FROM rep_items"], "diag 42703"));
}

// Scrolling, DESCRIBE, LAST_INSERT_ID, the catalog calls and a failed statement's diagnostics, as
// the clients that use them see them.
TEST_F(RepeaterEndToEnd, ClientsSeeScrollingCatalogsAndDiagnostics) {
  // Each source starts from the six rows, because the INSERT below adds a seventh.
  for (const std::string& dataSource : kRepeaterSources) {
    SCOPED_TRACE(dataSource);
    resetItems();
    // scroll takes an ODBC fetch orientation and an offset. LAST (3) gives cherry, FIRST (2)
    // apple, ABSOLUTE (5) 4 O'Hara, PRIOR (4) banana, RELATIVE (6) 2 the fifth row, NEXT (1)
    // cherry, and a second NEXT, past the end, gives rc=100.
    const ChildResult r = client(dataSource, {
                                                 "open SELECT `name` FROM `rep_items` ORDER BY `id`",
                                                 "scroll 3 0",
                                                 "scroll 2 0",
                                                 "scroll 5 4",
                                                 "scroll 4 0",
                                                 "scroll 6 2",
                                                 "scroll 1 0",
                                                 "scroll 1 0",
                                                 "close",
                                                 "road direct INSERT INTO `rep_items` (`name`) VALUES ('fig')",
                                                 "road direct SELECT LAST_INSERT_ID()",
                                                 "road prepared SELECT LAST_INSERT_ID()",
                                                 "road direct DESCRIBE `rep_items`",
                                                 "road direct SELECT * FROM `no_such_table`",
                                             });
    ASSERT_RAN(r);
    EXPECT_TRUE(contains(r.out,
                         "scroll rc=0\nat cherry\nscroll rc=0\nat apple\nscroll rc=0\nat O'Hara\n"
                         "scroll rc=0\nat banana\nscroll rc=0\nat Zo\xC3\xAB \xE6\xBC\xA2\xE5\xAD\x97\n"
                         "scroll rc=0\nat cherry\nscroll rc=100\n"))
        << r.out;
    // LAST_INSERT_ID() on both roads: the identity of the row inserted just before.
    const std::size_t first = r.out.find("result 1\nrow 7\n");
    ASSERT_NE(first, std::string::npos) << r.out;
    EXPECT_NE(r.out.find("result 1\nrow 7\n", first + 1), std::string::npos) << r.out;
    // DESCRIBE rows are tab-separated: the column name, its PostgreSQL type, whether it allows
    // null, then further fields.
    EXPECT_TRUE(contains(r.out, "row id\tint4\tNO\t")) << r.out;
    EXPECT_TRUE(contains(r.out, "row note\ttext\tYES\t")) << r.out;
    // One record: psqlODBC's state and the server's words, without the drivers' bracketed prefixes.
    const std::size_t failed = r.out.rfind("exec rc=-1\n");
    ASSERT_NE(failed, std::string::npos) << r.out;
    const std::string records = r.out.substr(failed);
    EXPECT_TRUE(contains(records, "diag 42P01 ")) << records;
    EXPECT_TRUE(contains(records, "relation \"no_such_table\" does not exist")) << records;
    std::size_t count = 0;
    // Only the first search accepts "diag " anywhere; each later one needs a newline before it, so
    // a "diag " inside a message text is not counted as a record.
    for (std::size_t at = records.find("diag "); at != std::string::npos; at = records.find("\ndiag ", at + 1)) ++count;
    EXPECT_EQ(count, 1u) << records;
  }
  // pyodbc connects through the connection string. An empty tableType lists tables of every type,
  // getTypeInfo is read once for SQL_TYPE_TIMESTAMP and once for all types, and a timestamp with
  // microseconds is bound and read back.
  const char* catalogs = R"PY(
import pyodbc, sys
cn = pyodbc.connect(sys.argv[1], autocommit=True)
cur = cn.cursor()
print('tables', sorted(r.table_name for r in cur.tables(table='rep_items')))
print('all types', sorted(r.table_name for r in cur.tables(table='rep_%', tableType='')))
print('columns', [(r.column_name, r.type_name) for r in cur.columns(table='rep_items')][:3])
print('keys', [(r.column_name, r.key_seq) for r in cur.primaryKeys('rep_items')])
print('indexes', sorted(r.index_name for r in cur.statistics('rep_items') if r.index_name))
print('timestamp types', [(r.type_name, r.column_size) for r in cur.getTypeInfo(pyodbc.SQL_TYPE_TIMESTAMP)])
print('all type rows', len(cur.getTypeInfo().fetchall()) > 5)
import datetime
stamp = datetime.datetime(1999, 12, 31, 23, 59, 58, 123456)
print('stamp back', cur.execute('SELECT CAST(? AS timestamp)', stamp).fetchone()[0] == stamp)
)PY";
  for (const std::string& dataSource : kRepeaterSources) {
    SCOPED_TRACE(dataSource);
    const ChildResult py = python(catalogs, {connectionString(dataSource)});
    ASSERT_RAN(py);
    EXPECT_TRUE(contains(py.out, "tables ['rep_items']")) << py.out;
    // The pattern rep_% matches exactly the suite's three tables.
    EXPECT_TRUE(contains(py.out, "all types ['rep_big', 'rep_items', 'rep_params']")) << py.out;
    EXPECT_TRUE(contains(py.out, "columns [('id', 'int4'), ('name', 'varchar'), ('price', 'numeric')]")) << py.out;
    EXPECT_TRUE(contains(py.out, "keys [('id', 1)]")) << py.out;
    // Statistics rows without an index name are skipped; rep_items_pkey is the index behind the
    // primary key.
    EXPECT_TRUE(contains(py.out, "indexes ['rep_items_name', 'rep_items_pkey']")) << py.out;
    // The adapted driver's type rows; pyodbc reads a timestamp's fraction digits from them when it
    // connects, and without them it cut the microseconds of every bound timestamp.
    EXPECT_TRUE(contains(py.out, "timestamp types [('timestamptz', 26)]")) << py.out;
    EXPECT_TRUE(contains(py.out, "all type rows True")) << py.out;
    EXPECT_TRUE(contains(py.out, "stamp back True")) << py.out;
  }
}

// Columns the client bound stay bound through the front's own SQLColumns (which reads the back
// end's rows with the bindings taken off and puts them back): the next query's rows fill them.
TEST_F(RepeaterEndToEnd, BoundColumnsOutliveSqlColumns) {
  // Column 1 is bound as narrow text and column 2 as wide text before SQLColumns runs on the same
  // statement. SQLFreeStmt with 0 (SQL_CLOSE) closes the cursor but leaves the bindings, so the
  // next query fills the same buffers.
  const char* script = R"PY(
import ctypes, sys
odbc = ctypes.CDLL('libodbc.so.2')
H = ctypes.c_void_p; LEN = ctypes.c_int64; SMALL = ctypes.c_short
odbc.SQLAllocHandle.argtypes = [SMALL, H, ctypes.POINTER(H)]
odbc.SQLSetEnvAttr.argtypes = [H, ctypes.c_int, H, ctypes.c_int]
odbc.SQLDriverConnect.argtypes = [H, H, ctypes.c_char_p, SMALL, H, SMALL, H, ctypes.c_ushort]
odbc.SQLExecDirect.argtypes = [H, ctypes.c_char_p, ctypes.c_int]
odbc.SQLBindCol.argtypes = [H, ctypes.c_ushort, SMALL, H, LEN, ctypes.POINTER(LEN)]
odbc.SQLColumns.argtypes = [H, ctypes.c_char_p, SMALL, ctypes.c_char_p, SMALL, ctypes.c_char_p, SMALL,
                            ctypes.c_char_p, SMALL]
odbc.SQLFetch.argtypes = [H]
odbc.SQLFreeStmt.argtypes = [H, ctypes.c_ushort]
env, dbc, stmt = H(), H(), H()
odbc.SQLAllocHandle(1, None, ctypes.byref(env)); odbc.SQLSetEnvAttr(env, 200, H(3), 0)
odbc.SQLAllocHandle(2, env, ctypes.byref(dbc))
assert odbc.SQLDriverConnect(dbc, None, sys.argv[1].encode(), -3, None, 0, None, 0) in (0, 1)
odbc.SQLAllocHandle(3, dbc, ctypes.byref(stmt))
first = ctypes.create_string_buffer(64); first_len = LEN()
wide = ctypes.create_string_buffer(64); wide_len = LEN()
odbc.SQLBindCol(stmt, 1, 1, first, 64, ctypes.byref(first_len))
odbc.SQLBindCol(stmt, 2, -8, wide, 64, ctypes.byref(wide_len))
print('columns', odbc.SQLColumns(stmt, None, 0, None, 0, b'rep_items', -3, None, 0))
odbc.SQLFreeStmt(stmt, 0)
print('query', odbc.SQLExecDirect(stmt, b'SELECT name, note FROM rep_items WHERE id = 3', -3))
print('fetch', odbc.SQLFetch(stmt), first.value.decode(), first_len.value,
      wide.raw[:wide_len.value].decode('utf-16-le'), wide_len.value)
)PY";
  for (const std::string& dataSource : kRepeaterSources) {
    SCOPED_TRACE(dataSource);
    const ChildResult r = python(script, {connectionString(dataSource)});
    ASSERT_RAN(r);
    // Row 3 is banana with note "it's ripe": 6 bytes narrow, and 18 bytes for the note's 9 UTF-16
    // characters, with every call returning 0.
    EXPECT_TRUE(contains(r.out, "columns 0\nquery 0\nfetch 0 banana 6 it's ripe 18\n")) << r.out;
  }
}

// A driver that refuses a statement: the client's SQLAllocHandle fails with the driver's own record,
// under this driver's prefix in place of the driver's own.
TEST_F(RepeaterEndToEnd, RefusedStatementTellsTheDriversReason) {
  // FakeAllocStmtState makes the fake's statement allocation fail with the given state.
  sandbox.addDriverSection("Fake", {{"Driver", std::string(TARNWELL_FAKE_DRIVER_DIR) + "/libfakedriver.so"}});
  sandbox.addDataSource("fake_full", {{"Driver", "Fake"}, {"FakeAllocStmtState", "HY014"}});
  sandbox.addDataSource("rep_full", {{"DriverDSN", "fake_full"}});
  // No connectedClient here: the connect command is part of the list, and "exec SELECT 1" needs a
  // statement, whose allocation is the call that fails.
  std::vector<std::string> argv{std::string(TARNWELL_TOOLS_DIR) + "/odbc_client", "env", "dbc",
                                "connect rep_full ann pw", "exec SELECT 1"};
  const ChildResult r = runChild(argv, sandbox.env());
  ASSERT_RAN(r);
  // The native code comes from the fake. The message carries this driver's prefix and the fake's
  // DBMS name in brackets, then the fake's text.
  EXPECT_TRUE(contains(r.out, "allocstmt rc=-1\ndiag HY014 -1222 [Brimel][DB2/NT64] Statement handles exhausted\n"))
      << r.out;
}

// A read-only data source refuses every form of data change before the driver, also when the
// connection string says ReadOnly=No; what the guard cannot see, the read-only session refuses.
TEST_F(RepeaterEndToEnd, ReadOnlyDataSourceChangesNothing) {
  // Each text changes data or lifts read-only, however it is dressed: after a comment, in
  // parentheses, inside WITH, as MERGE or DDL, as a second statement behind a SELECT, or by
  // switching the session to read-write.
  const std::vector<std::string> refused = {
      "INSERT INTO rep_items (name) VALUES ('x')",
      "  /* why */ update rep_items set qty = 0",
      "-- a comment\nDELETE FROM rep_items",
      "(INSERT INTO rep_items (name) VALUES ('x'))",
      "WITH x AS (SELECT 1) DELETE FROM rep_items",
      "WITH gone AS (DELETE FROM rep_items RETURNING id) SELECT count(*) FROM gone",
      "MERGE INTO rep_items t USING rep_items s ON t.id = s.id WHEN MATCHED THEN DELETE",
      "ALTER TABLE rep_items ADD COLUMN extra int",
      "TRUNCATE rep_items",
      "DROP TABLE rep_items",
      "CREATE TABLE rep_new (a int)",
      "SELECT 1; DELETE FROM rep_items",
      "SET SESSION CHARACTERISTICS AS TRANSACTION READ WRITE",
  };
  // The rows' count and checksum before any attempt, compared once both connections are done.
  const std::string before = rowsOf("rep_items");
  const PostgresServer& server = PostgresServer::shared();
  // Two ways to connect: SQLConnect, and SQLDriverConnect with ReadOnly=No in the string, which
  // must not lift the data source's ReadOnly=Yes.
  for (const std::string& connect : {"connect rep_ro " + server.user() + " " + server.password(),
                                     "driverconnect DSN=rep_ro;ReadOnly=No;" + server.odbcCredentials()}) {
    SCOPED_TRACE(connect);
    std::vector<std::string> commands = {"env", "dbc", connect};
    for (const std::string& text : refused) {
      commands.push_back("road direct " + text);
      commands.push_back("road prepared " + text);
    }
    // nextval changes a sequence from inside a SELECT. The guard lets it through and the read-only
    // session answers with 25006.
    commands.push_back("road direct SELECT nextval('rep_items_id_seq')");
    // Reading still works: six rows have an id above 0.
    commands.push_back("road prepared SELECT count(*) FROM rep_items WHERE id > ? || i:0");
    std::vector<std::string> argv{std::string(TARNWELL_TOOLS_DIR) + "/odbc_client"};
    argv.insert(argv.end(), commands.begin(), commands.end());
    const ChildResult r = runChild(argv, sandbox.env());
    ASSERT_RAN(r);
    std::size_t refusals = 0;
    const std::string refusal =
        "diag 42000 100 [Brimel][PostgreSQL] Data modification not allowed. Data source is read-only.\n";
    // Each refusal line is counted once; with 13 texts that makes 39.
    for (std::size_t at = r.out.find(refusal); at != std::string::npos; at = r.out.find(refusal, at + 1)) ++refusals;
    // Each text once on the direct road, and twice on the prepared one (the client reports the
    // failed SQLPrepare, then its execution that never ran).
    EXPECT_EQ(refusals, refused.size() * 3) << r.out;
    EXPECT_TRUE(contains(r.out, "diag 25006 ")) << r.out;  // nextval in a read-only transaction
    EXPECT_TRUE(contains(r.out, "result 1\nrow 6\n")) << r.out;
  }
  // Count and checksum are unchanged, and no rep_new table was created.
  EXPECT_EQ(rowsOf("rep_items"), before);
  EXPECT_EQ(server.superuserPsql("SELECT count(*) FROM pg_class WHERE relname = 'rep_new'", server.database()), "0\n");
}

// A backend ended under open statements: "08S01" from the call that meets the end (with the server's
// reason) and from every call after it, without the driver; every handle frees cleanly under glibc's
// checking allocator.
TEST_F(RepeaterEndToEnd, TerminatedBackendAnswersCommunicationLinkFailure) {
  // The victim connection holds an open cursor, a prepared statement and a probe. The killer
  // connection ends the victim's backend by its pid, then polls pg_stat_activity until that pid is
  // gone, so every later call on the victim meets the dead backend. show prints each rc, with the
  // first record's state unless the rc is 0 or 100.
  const char* script = R"PY(
import ctypes, sys, time
odbc = ctypes.CDLL('libodbc.so.2')
H = ctypes.c_void_p; LEN = ctypes.c_int64; SMALL = ctypes.c_short
odbc.SQLAllocHandle.argtypes = [SMALL, H, ctypes.POINTER(H)]
odbc.SQLSetEnvAttr.argtypes = [H, ctypes.c_int, H, ctypes.c_int]
odbc.SQLDriverConnect.argtypes = [H, H, ctypes.c_char_p, SMALL, H, SMALL, H, ctypes.c_ushort]
odbc.SQLExecDirect.argtypes = [H, ctypes.c_char_p, ctypes.c_int]
odbc.SQLPrepare.argtypes = [H, ctypes.c_char_p, ctypes.c_int]
odbc.SQLExecute.argtypes = [H]
odbc.SQLFetch.argtypes = [H]
odbc.SQLGetData.argtypes = [H, ctypes.c_ushort, SMALL, H, LEN, ctypes.POINTER(LEN)]
odbc.SQLFreeHandle.argtypes = [SMALL, H]
odbc.SQLFreeStmt.argtypes = [H, ctypes.c_ushort]
odbc.SQLDisconnect.argtypes = [H]
odbc.SQLGetDiagRec.argtypes = [SMALL, H, SMALL, ctypes.c_char_p, ctypes.POINTER(ctypes.c_int), ctypes.c_char_p,
                               SMALL, ctypes.POINTER(SMALL)]
def show(what, rc, kind, h):
    st = ctypes.create_string_buffer(6); nat = ctypes.c_int(); msg = ctypes.create_string_buffer(1024); n = SMALL()
    state = ''
    if rc not in (0, 100) and odbc.SQLGetDiagRec(kind, h, 1, st, ctypes.byref(nat), msg, 1024, ctypes.byref(n)) in (0, 1):
        state = st.value.decode()
    print(what, 'rc=%d' % rc, state); sys.stdout.flush()
env = H(); odbc.SQLAllocHandle(1, None, ctypes.byref(env)); odbc.SQLSetEnvAttr(env, 200, H(3), 0)
def connect():
    dbc = H(); odbc.SQLAllocHandle(2, env, ctypes.byref(dbc))
    show('connect', odbc.SQLDriverConnect(dbc, None, sys.argv[1].encode(), -3, None, 0, None, 0), 2, dbc)
    return dbc
def stmt(dbc):
    s = H(); odbc.SQLAllocHandle(3, dbc, ctypes.byref(s)); return s
victim, killer = connect(), connect()
opened, prepared, probe, other = stmt(victim), stmt(victim), stmt(victim), stmt(killer)
show('open', odbc.SQLExecDirect(opened, b'SELECT k FROM generate_series(1, 1000) k', -3), 3, opened)
show('fetch', odbc.SQLFetch(opened), 3, opened)
odbc.SQLExecDirect(probe, b'SELECT pg_backend_pid()', -3); odbc.SQLFetch(probe)
pid = ctypes.create_string_buffer(32); ind = LEN(); odbc.SQLGetData(probe, 1, 1, pid, 32, ctypes.byref(ind))
odbc.SQLFreeStmt(probe, 0)
show('prepare', odbc.SQLPrepare(prepared, b'SELECT 1', -3), 3, prepared)
show('terminate', odbc.SQLExecDirect(other, b'SELECT pg_terminate_backend(' + pid.value + b')', -3), 3, other)
# The server answers as soon as it has signalled the backend: wait until the backend has gone.
listed = ctypes.create_string_buffer(16)
while listed.value != b'0':
    odbc.SQLFreeStmt(other, 0)
    odbc.SQLExecDirect(other, b'SELECT count(*) FROM pg_stat_activity WHERE pid = ' + pid.value, -3)
    odbc.SQLFetch(other); odbc.SQLGetData(other, 1, 1, listed, 16, ctypes.byref(ind))
    if listed.value != b'0':
        time.sleep(0.02)
odbc.SQLFreeStmt(other, 0)
show('first', odbc.SQLExecDirect(probe, b'SELECT 2', -3), 3, probe)
show('again', odbc.SQLExecDirect(probe, b'SELECT 3', -3), 3, probe)
show('fetch open', odbc.SQLFetch(opened), 3, opened)
show('execute prepared', odbc.SQLExecute(prepared), 3, prepared)
for s in (opened, prepared, probe):
    show('free statement', odbc.SQLFreeHandle(3, s), 3, s)
show('disconnect', odbc.SQLDisconnect(victim), 2, victim)
show('free connection', odbc.SQLFreeHandle(2, victim), 2, victim)
odbc.SQLFreeHandle(3, other); odbc.SQLDisconnect(killer); odbc.SQLFreeHandle(2, killer)
show('free environment', odbc.SQLFreeHandle(1, env), 1, env)
)PY";
  // glibc checks every free against its heap; a double free or a freed handle used aborts. In the
  // sanitizer build the client already preloads the sanitizer's runtime, which checks the same.
  std::map<std::string, std::string> checking = {{"LD_PRELOAD", "libc_malloc_debug.so.0"}, {"MALLOC_CHECK_", "3"}};
  // An entry in checking would replace the sandbox's own LD_PRELOAD, so nothing is added when one
  // is already set.
  if (sandbox.env().count("LD_PRELOAD") != 0) checking.clear();
  for (const std::string& dataSource : kRepeaterSources) {
    SCOPED_TRACE(dataSource);
    const ChildResult r = python(script, {connectionString(dataSource)}, checking);
    ASSERT_RAN(r);
    // The terminating statement itself succeeds, on the killer connection.
    EXPECT_TRUE(contains(r.out, "terminate rc=0")) << r.out;
    EXPECT_TRUE(contains(r.out, "first rc=-1 08S01\n")) << r.out;
    for (const char* call : {"again", "fetch open", "execute prepared"})
      EXPECT_TRUE(contains(r.out, std::string(call) + " rc=-1 08S01\n")) << call << "\n" << r.out;
    // Freeing the victim's statements must not fail, and the connection and environment must also
    // free with rc 0.
    EXPECT_FALSE(contains(r.out, "free statement rc=-")) << r.out;
    for (const char* call : {"disconnect", "free connection", "free environment"})
      EXPECT_TRUE(contains(r.out, std::string(call) + " rc=0")) << call << "\n" << r.out;
  }
}

// As a user tries it: isql (SQLPrepare + SQLExecute) and pyodbc (wide text, parameters, arrays,
// long values at execution).
TEST_F(RepeaterEndToEnd, GenericClients) {
  const PostgresServer& server = PostgresServer::shared();
  for (const std::string& dataSource : kRepeaterSources) {
    for (const bool direct : {false, true}) {
      SCOPED_TRACE(dataSource + (direct ? " isql -e" : " isql"));
      // isql reads the statements from standard input. -b runs in batch mode, -c prints column
      // names in the first row and -d| puts '|' between columns; the data source, user and
      // password follow.
      std::vector<std::string> argv{"/usr/bin/isql"};
      if (direct) argv.push_back("-e");
      for (const std::string& word :
           {std::string("-b"), std::string("-c"), std::string("-d|"), dataSource, server.user(), server.password()})
        argv.push_back(word);
      const ChildResult isql = sandbox.run(argv,
                                           "SELECT `id`, `name` FROM `rep_items` WHERE `name` LIKE 'A%' ORDER BY `id`\n"
                                           "SELECT COUNT(*) FROM rep_items WHERE note IS NULL\n"
                                           "describe rep_items\n");
      ASSERT_RAN(isql);
      EXPECT_FALSE(contains(isql.out + isql.err, "ERROR")) << isql.out << isql.err;
      // LIKE 'A%' returns apple as well as Avocado, so the match ignores letter case; rows print
      // as id|name.
      EXPECT_TRUE(contains(isql.out, "1|apple\n2|Avocado\n")) << isql.out << isql.err;
      // Only Avocado has a null note, so the count is 1, on a line of its own.
      EXPECT_TRUE(contains(isql.out, "\n1\n")) << isql.out;
      // The describe row for id: type int4, NOT NULL, an empty key field, the serial's default,
      // and auto_increment as its extra.
      EXPECT_TRUE(contains(isql.out, "id|int4|NO||nextval('rep_items_id_seq'::regclass)|auto_increment\n")) << isql.out;
    }
  }
  // The name holds a character outside the Basic Multilingual Plane beside a quote, and the note
  // is 100000 characters, long enough for pyodbc to send it at execution. executemany runs once
  // without and once with fast_executemany.
  const char* script = R"PY(
import pyodbc, sys
cn = pyodbc.connect(sys.argv[1], autocommit=True)
cur = cn.cursor()
name = 'Zo\u00eb \u6f22\u5b57 \U0001F600 it\'s'
cur.execute('INSERT INTO rep_items (name, note) VALUES (?, ?)', name, 'x' * 100000)
print('inserted', cur.rowcount)
row = cur.execute('SELECT name, note FROM rep_items WHERE name = ?', name).fetchone()
print('read back', row[0] == name, len(row[1]))
cur.fast_executemany = False
cur.executemany('INSERT INTO rep_items (name, qty) VALUES (?, ?)', [('m%d' % i, i) for i in range(50)])
print('many', cur.execute("SELECT count(*), sum(qty) FROM rep_items WHERE name LIKE 'm%'").fetchone())
cur.fast_executemany = True
cur.executemany('INSERT INTO rep_items (name, qty) VALUES (?, ?)', [('f%d' % i, i) for i in range(50)])
print('fast', cur.execute("SELECT count(*), sum(qty) FROM rep_items WHERE name LIKE 'f%'").fetchone())
try:
    cur.execute('SELECT * FROM no_such_table')
except pyodbc.Error as e:
    print('error', e.args[0])
)PY";
  for (const std::string& dataSource : kRepeaterSources) {
    SCOPED_TRACE(dataSource);
    resetItems();
    const ChildResult py = python(script, {connectionString(dataSource)});
    ASSERT_RAN(py);
    EXPECT_TRUE(contains(py.out, "inserted 1\nread back True 100000\n")) << py.out;
    // Fifty rows with qty 0 to 49 sum to 1225, the same whether pyodbc sends parameter arrays or
    // not.
    EXPECT_TRUE(contains(py.out, "many (50, 1225)")) << py.out;
    EXPECT_TRUE(contains(py.out, "fast (50, 1225)")) << py.out;
    EXPECT_TRUE(contains(py.out, "error 42P01")) << py.out;
  }
}

// What the adapted driver says beside a success (a NOTICE) is readable through every diagnostics
// call, and an execution the server stopped reads as ODBC names it: HYT00 for the query timeout,
// HY008 for SQLCancel, the server's 57014 for a limit of the session's own.
TEST_F(RepeaterEndToEnd, NoticesAndInterruptionsReadAsOdbcNamesThem) {
  // Two connections: stmt runs the statements, watcher polls. Statement attribute 0 is the query
  // timeout, set to 1 second for the two timeout runs, then back to 0. statement_timeout = 100 is
  // the session's own limit in milliseconds. SQLCancel is sent only once the watcher sees the
  // tagged query active on another backend, so it reaches a running statement.
  const std::string script = std::string(kCtypesOdbc) + R"PY(
import threading, time
stmt, watcher = connect(sys.argv[1]), connect(sys.argv[1])
# The cancelled statement answers on its own thread: every line goes out whole, one writer at a time.
said = threading.Lock()
def say(*words):
    with said:
        sys.stdout.write(' '.join(str(w) for w in words) + '\n'); sys.stdout.flush()
def run(label, road, text, s=stmt):
    odbc.SQLFreeStmt(s, 0)
    if road == 'prepared':
        odbc.SQLPrepare(s, text, -3); rc = odbc.SQLExecute(s)
    else:
        rc = odbc.SQLExecDirect(s, text, -3)
    say(label, road, rc, state(s))
    return rc
notice = b"DO $$BEGIN RAISE NOTICE 'hello %', 42; END$$"
for road in ('direct', 'prepared'):
    run('notice', road, notice)
    st = ctypes.create_string_buffer(6); nat = ctypes.c_int(); msg = ctypes.create_string_buffer(1024); n = SMALL()
    odbc.SQLGetDiagRec(3, stmt, 1, st, ctypes.byref(nat), msg, 1024, ctypes.byref(n))
    print('record', st.value.decode(), b'hello 42' in msg.value)
    text = ctypes.create_string_buffer(1024); length = SMALL()
    print('field', odbc.SQLGetDiagField(3, stmt, 1, 6, text, 1024, ctypes.byref(length)), b'hello 42' in text.value)
    print('error', odbc.SQLError(None, None, stmt, st, ctypes.byref(nat), msg, 1024, ctypes.byref(n)),
          st.value.decode(), b'hello 42' in msg.value)
odbc.SQLSetStmtAttr(stmt, 0, H(1), 0)
for road in ('direct', 'prepared'):
    run('timeout', road, b'SELECT pg_sleep(30)')
odbc.SQLSetStmtAttr(stmt, 0, H(0), 0)
run('session limit', 'direct', b'SET statement_timeout = 100')
run('session limit', 'direct', b'SELECT pg_sleep(30)')
run('session limit', 'direct', b'SET statement_timeout = 0')
worker = threading.Thread(target=run, args=('cancel', 'direct', b'SELECT pg_sleep(30) AS cancel_me'))
worker.start()
probe = b"SELECT count(*) FROM pg_stat_activity WHERE state = 'active' AND query LIKE '%cancel_me%' AND pid <> pg_backend_pid()"
seen = b'0'
while seen == b'0':
    odbc.SQLFreeStmt(watcher, 0); odbc.SQLExecDirect(watcher, probe, -3); odbc.SQLFetch(watcher)
    buf = ctypes.create_string_buffer(16); ind = LEN()
    odbc.SQLGetData(watcher, 1, 1, buf, 16, ctypes.byref(ind)); seen = buf.value
    time.sleep(0.05)
say('cancel sent', odbc.SQLCancel(stmt))
worker.join()
)PY";
  for (const std::string& dataSource : kRepeaterSources) {
    SCOPED_TRACE(dataSource);
    const ChildResult r = python(script, {connectionString(dataSource)});
    ASSERT_RAN(r);
    for (const char* road : {"direct", "prepared"}) {
      // A notice comes back as rc 1 (success with info) with state 00000, and SQLGetDiagRec,
      // SQLGetDiagField's message text field (6) and SQLError all return its text.
      EXPECT_TRUE(contains(r.out, std::string("notice ") + road +
                                      " 1 00000\nrecord 00000 True\nfield 0 True\n"
                                      "error 0 00000 True\n"))
          << road << "\n"
          << r.out;
      // A 1-second timeout against a 30-second sleep gives HYT00 on both roads.
      EXPECT_TRUE(contains(r.out, std::string("timeout ") + road + " -1 HYT00\n")) << road << "\n" << r.out;
    }
    EXPECT_TRUE(contains(r.out, "session limit direct -1 57014\n")) << r.out;
    EXPECT_TRUE(contains(r.out, "cancel sent 0\n")) << r.out;
    EXPECT_TRUE(contains(r.out, "cancel direct -1 HY008\n")) << r.out;
  }
}

// A text parameter whose length covers a NUL is refused with 22021 on every road (psqlODBC would
// store the text cut at the NUL), nothing of the execution stored; binary data keeps its NULs.
TEST_F(RepeaterEndToEnd, NulInTextParameterIsRefused) {
  // Each insert binds an array of keys, a text column with 16 bytes per row, and binary data. The
  // "array" insert holds rows 3 and 4, and only row 4 has a NUL, yet neither may be stored.
  // "clean" stores key 10 (direct) or 11 (prepared) with the bytes 00 01 00. Statement attribute
  // 22 sets the array size. The at-execution case sends "fine", then a piece with a NUL.
  const std::string script = std::string(kCtypesOdbc) + R"PY(
stmt = connect(sys.argv[1])
INSERT = b'INSERT INTO rep_params (k, v_text, v_bytes) VALUES (?, ?, ?)'
def insert(label, road, values, ctype=1, sqltype=12, bytes_=b'x'):
    odbc.SQLFreeStmt(stmt, 0); odbc.SQLFreeStmt(stmt, 3)
    rows = len(values)
    keys = (ctypes.c_int * rows)(*[k for k, _ in values])
    width = 16
    texts = ctypes.create_string_buffer(width * rows); lengths = (LEN * rows)()
    for r, (_, v) in enumerate(values):
        ctypes.memmove(ctypes.addressof(texts) + r * width, v, len(v)); lengths[r] = len(v)
    blob = ctypes.create_string_buffer(bytes_, len(bytes_)); blob_len = (LEN * rows)(*([len(bytes_)] * rows))
    odbc.SQLSetStmtAttr(stmt, 22, H(rows), 0)
    odbc.SQLBindParameter(stmt, 1, 1, 4, 4, 0, 0, keys, 0, None)
    odbc.SQLBindParameter(stmt, 2, 1, ctype, sqltype, 20, 0, texts, width, lengths)
    odbc.SQLBindParameter(stmt, 3, 1, -2, -3, 20, 0, blob, 0, blob_len)
    if road == 'prepared':
        odbc.SQLPrepare(stmt, INSERT, -3); rc = odbc.SQLExecute(stmt)
    else:
        rc = odbc.SQLExecDirect(stmt, INSERT, -3)
    print(label, road, rc, state(stmt))
    odbc.SQLSetStmtAttr(stmt, 22, H(1), 0)
W = lambda text: text.encode('utf-16-le')
for road in ('direct', 'prepared'):
    insert('char', road, [(1, b'a\0b')])
    insert('wide', road, [(2, W('a\0b'))], -8, -9)
    insert('array', road, [(3, b'ok'), (4, b'a\0b')])
    insert('clean', road, [(10 if road == 'direct' else 11, b'ab')], bytes_=b'\0\1\0')
odbc.SQLFreeStmt(stmt, 0); odbc.SQLFreeStmt(stmt, 3)
key = ctypes.c_int(5); token = ctypes.create_string_buffer(8); at_exec = LEN(-100)
odbc.SQLBindParameter(stmt, 1, 1, 4, 4, 0, 0, ctypes.byref(key), 0, None)
odbc.SQLBindParameter(stmt, 2, 1, 1, 12, 20, 0, token, 0, ctypes.byref(at_exec))
odbc.SQLBindParameter(stmt, 3, 1, -2, -3, 20, 0, None, 0, None)
print('at execution', odbc.SQLExecDirect(stmt, INSERT, -3))
t = H(); odbc.SQLParamData(stmt, ctypes.byref(t))
piece = ctypes.create_string_buffer(b'fine', 4); odbc.SQLPutData(stmt, piece, 4)
piece = ctypes.create_string_buffer(b'a\0b', 3)
print('piece', odbc.SQLPutData(stmt, piece, 3), state(stmt))
odbc.SQLParamData(stmt, ctypes.byref(t))
)PY";
  for (const std::string& dataSource : kRepeaterSources) {
    SCOPED_TRACE(dataSource);
    // Each source starts from an empty rep_params, so the final check sees only this run's rows.
    superuser("TRUNCATE rep_params");
    const ChildResult r = python(script, {connectionString(dataSource)});
    ASSERT_RAN(r);
    for (const char* road : {"direct", "prepared"}) {
      for (const char* label : {"char", "wide", "array"})
        EXPECT_TRUE(contains(r.out, std::string(label) + " " + road + " -1 22021\n")) << label << road << r.out;
      // A clean insert gives rc 0 and an empty state; the space before the newline is where that
      // empty state is printed.
      EXPECT_TRUE(contains(r.out, std::string("clean ") + road + " 0 \n")) << road << r.out;
    }
    // SQLExecDirect asks for the at-execution value with 99. The piece holding a NUL fails in
    // SQLPutData itself with 22021, after the first piece was accepted.
    EXPECT_TRUE(contains(r.out, "at execution 99\npiece -1 22021\n")) << r.out;
    // Only the clean rows exist: keys 1 to 5 were never stored, and v_bytes still holds its NULs
    // as hex 000100.
    EXPECT_EQ(superuser("SELECT k, v_text, encode(v_bytes, 'hex') FROM rep_params ORDER BY k"),
              "10|ab|000100\n11|ab|000100\n");
  }
}

// Parameters the client names (SQL_DESC_NAME of the implementation parameter descriptor) reach
// the procedure's parameters of those names whatever their markers' places, and come back in the
// client's own variables; a data source that writes values into the text refuses names.
TEST_F(RepeaterEndToEnd, NamedParametersReachTheirOwnVariables) {
  // rep_fout returns c = a*10 and d = b||'!', and rep_pout sets b = a+b and c = c||'?'. With a=7
  // and b='x' that gives 70 and "x!"; with a=5, b=3 and c='hi' it gives 8 and "hi?".
  superuser(
      "CREATE OR REPLACE FUNCTION rep_fout(a int, b text, OUT c int, OUT d text) AS $$ BEGIN c := a * 10;"
      " d := b || '!'; END $$ LANGUAGE plpgsql;"
      "CREATE OR REPLACE PROCEDURE rep_pout(IN a int, INOUT b int, INOUT c text) AS $$ BEGIN b := a + b;"
      " c := c || '?'; END $$ LANGUAGE plpgsql;");
  // The IPD comes from statement attribute 10013. Field 1011 (SQL_DESC_NAME) names a parameter,
  // and field 1012 set to 1 (SQL_UNNAMED) takes the names back. Markers are bound in orders that
  // differ from the routines' own: d, a, c, b and c, a, b. io is 1 for input, 2 for input/output
  // and 4 for output, and an indicator of -3 is SQL_NTS.
  const std::string script = std::string(kCtypesOdbc) + R"PY(
stmt = connect_dsn(sys.argv[1], sys.argv[2], sys.argv[3])
ipd = H(); odbc.SQLGetStmtAttr(stmt, 10013, ctypes.byref(ipd), 0, None)
def call(label, road, text, params, order, named=True):
    odbc.SQLFreeStmt(stmt, 0); odbc.SQLFreeStmt(stmt, 3)
    for number, name in enumerate(order, 1):
        io, ctype, sqltype, value, size, ind = params[name]
        odbc.SQLBindParameter(stmt, number, io, ctype, sqltype, 30, 0, value, size, ctypes.byref(ind))
        if named:
            odbc.SQLSetDescField(ipd, number, 1011, ctypes.c_char_p(name.encode()), -3)
        else:
            odbc.SQLSetDescField(ipd, number, 1012, H(1), 0)
    if road == 'prepared':
        odbc.SQLPrepare(stmt, text, -3); rc = odbc.SQLExecute(stmt)
    else:
        rc = odbc.SQLExecDirect(stmt, text, -3)
    return rc
for road in ('direct', 'prepared'):
    a = ctypes.c_int(7); b = ctypes.create_string_buffer(b'x', 32); c = ctypes.c_int(-1); d = ctypes.create_string_buffer(32)
    params = {'a': (1, 4, 4, ctypes.byref(a), 0, LEN(0)), 'b': (1, 1, 12, b, 32, LEN(-3)),
              'c': (4, 4, 4, ctypes.byref(c), 0, LEN(0)), 'd': (4, 1, 12, d, 32, LEN(0))}
    rc = call('function', road, b'{call rep_fout(?,?,?,?)}', params, ['d', 'a', 'c', 'b'])
    print('function', road, rc, state(stmt), c.value, d.value.decode())
    a = ctypes.c_int(5); b = ctypes.c_int(3); c = ctypes.create_string_buffer(b'hi', 32)
    params = {'a': (1, 4, 4, ctypes.byref(a), 0, LEN(0)), 'b': (2, 4, 4, ctypes.byref(b), 0, LEN(0)),
              'c': (2, 1, 12, c, 32, LEN(-3))}
    rc = call('procedure', road, b'CALL rep_pout(?,?,?)', params, ['c', 'a', 'b'])
    print('procedure', road, rc, state(stmt), b.value, c.value.decode())
    # Names taken back: the markers' places count again.
    a = ctypes.c_int(5); b = ctypes.c_int(3); c = ctypes.create_string_buffer(b'hi', 32)
    params['a'] = (1, 4, 4, ctypes.byref(a), 0, LEN(0)); params['b'] = (2, 4, 4, ctypes.byref(b), 0, LEN(0))
    params['c'] = (2, 1, 12, c, 32, LEN(-3))
    rc = call('unnamed', road, b'CALL rep_pout(?,?,?)', params, ['a', 'b', 'c'], named=False)
    print('unnamed', road, rc, state(stmt), b.value, c.value.decode())
)PY";
  const PostgresServer& server = PostgresServer::shared();
  // rep_subst writes parameter values into the text, so it shows how a named call is handled in
  // that mode.
  for (const std::string& dataSource : {std::string("rep_pgw"), std::string("rep_pga"), std::string("rep_subst")}) {
    SCOPED_TRACE(dataSource);
    (void)takeTrace(sandbox);
    const ChildResult r = python(script, {dataSource, server.user(), server.password()});
    ASSERT_RAN(r);
    EXPECT_TRUE(tookItsParameterMode(takeTrace(sandbox), dataSource));
    for (const char* road : {"direct", "prepared"}) {
      // rep_subst refuses named parameters with HYC00; its unnamed calls are not checked.
      if (dataSource == "rep_subst") {
        for (const char* call : {"function", "procedure"})
          EXPECT_TRUE(contains(r.out, std::string(call) + " " + road + " -1 HYC00")) << call << road << r.out;
        continue;
      }
      // The double space is rc 0 followed by an empty state, then c and d as the function returned
      // them.
      EXPECT_TRUE(contains(r.out, std::string("function ") + road + " 0  70 x!\n")) << road << r.out;
      EXPECT_TRUE(contains(r.out, std::string("procedure ") + road + " 0  8 hi?\n")) << road << r.out;
      EXPECT_TRUE(contains(r.out, std::string("unnamed ") + road + " 0  8 hi?\n")) << road << r.out;
    }
  }
}

// Long text is described as long on both back ends, so Perl's DBD::ODBC reads it by pieces up to
// its LongReadLen (as a varchar of the size psqlODBC gives, 8190, it failed with 01004 and, without
// RaiseError, lost the row); SQLDescribeCol and SQLColAttribute agree on every type, the select
// list's rewritten times and timestamps being sized varchars.
TEST_F(RepeaterEndToEnd, LongTextIsDescribedAsLong) {
  // Sixty thousand repeats of the ten digits make one 600000-character value under key 1.
  superuser("INSERT INTO rep_big (k, narrow) VALUES (1, repeat('0123456789', 60000))");
  // LongReadLen of 3000000 lets DBD::ODBC read the whole value, and RaiseError makes any failed
  // read end the script, so a truncated value fails the run.
  const char* script = R"PL(
use strict; use warnings; use DBI;
my $dbh = DBI->connect('dbi:ODBC:' . $ARGV[0], undef, undef,
                       {RaiseError => 1, PrintError => 0, LongReadLen => 3000000});
my $rows = $dbh->selectall_arrayref('SELECT k, narrow FROM rep_big');
my $want = '0123456789' x 60000;
print 'rows ', scalar(@$rows), ' length ', length($rows->[0][1]), ' whole ', ($rows->[0][1] eq $want ? 1 : 0), "\n";
)PL";
  // pgsrc is included so that both back ends are held to the same description.
  for (const std::string& dataSource : {std::string("rep_pgw"), std::string("rep_pga"), std::string("pgsrc")}) {
    SCOPED_TRACE(dataSource);
    const ChildResult perl = sandbox.run({"/usr/bin/perl", "-e", script, connectionString(dataSource)});
    ASSERT_RAN(perl);
    EXPECT_TRUE(contains(perl.out, "rows 1 length 600000 whole 1\n")) << perl.out << perl.err;
    const ChildResult r =
        client(dataSource, {"describe SELECT note, at, seen, name FROM public.rep_items WHERE id = 1"});
    ASSERT_RAN(r);
    // Each column line gives the position, the name, then the type from SQLDescribeCol and from
    // SQLColAttribute. -1 (SQL_LONGVARCHAR) is for the text note; 12 (SQL_VARCHAR) is for the
    // time, the timestamp and the varchar name.
    EXPECT_TRUE(contains(r.out, "column 1 note -1 -1\ncolumn 2 at 12 12\ncolumn 3 seen 12 12\ncolumn 4 name 12 12\n"))
        << r.out;
    // The timestamp's fraction .25 reads back with three digits, as 10:11:12.250.
    EXPECT_TRUE(contains(r.out, "row crisp\t08:30:00\t2024-01-02 10:11:12.250\tapple\n")) << r.out;
  }
}

// A text run again is not rewritten again while nothing its rewriting read has changed; once the
// front learns a table's time columns (SQLColumns), the same text is rewritten afresh on every
// road, on both back ends.
TEST_F(RepeaterEndToEnd, TextRunAgainFollowsWhatItsRewritingRead) {
  // show runs the same text on both roads, first as a literal and then with a bound key, and
  // prints the Python type pyodbc made of the value together with the value.
  const char* script = R"PY(
import pyodbc, sys
cn = pyodbc.connect(sys.argv[1], autocommit=True)
cur = cn.cursor()
def show(label):
    direct = cur.execute('SELECT seen FROM rep_items WHERE id = 1').fetchone()[0]
    prepared = cur.execute('SELECT seen FROM rep_items WHERE id = ?', 1).fetchone()[0]
    print(label, type(direct).__name__, direct, '|', type(prepared).__name__, prepared)
show('first')
show('again')
cur.columns(table='rep_items').fetchall()
show('after columns')
show('again')
)PY";
  for (const std::string& dataSource : {std::string("rep_pgw"), std::string("rep_pga"), std::string("pgsrc")}) {
    SCOPED_TRACE(dataSource);
    const ChildResult r = python(script, {connectionString(dataSource)});
    ASSERT_RAN(r);
    // Before SQLColumns the column comes back as a datetime on both roads, and again on the second
    // run. After it, the column comes back as text with three fraction digits, and again on the
    // next run, so a text run again followed what the front had learned.
    EXPECT_TRUE(contains(r.out,
                         "first datetime 2024-01-02 10:11:12.250000 | datetime 2024-01-02 10:11:12.250000\n"
                         "again datetime 2024-01-02 10:11:12.250000 | datetime 2024-01-02 10:11:12.250000\n"
                         "after columns str 2024-01-02 10:11:12.250 | str 2024-01-02 10:11:12.250\n"
                         "again str 2024-01-02 10:11:12.250 | str 2024-01-02 10:11:12.250\n"))
        << r.out << r.err;
  }
  // The same with the values written into the text, which only SQLConnect reads (pyodbc connects
  // with SQLDriverConnect): the column's type as described, and its text.
  const std::string substituted = std::string(kCtypesOdbc) + R"PY(
odbc.SQLColumns.argtypes = [H, H, SMALL, H, SMALL, ctypes.c_char_p, SMALL, H, SMALL]
odbc.SQLDescribeCol.argtypes = [H, USMALL, H, SMALL, H, ctypes.POINTER(SMALL), H, H, H]
stmt = connect_dsn(sys.argv[1], sys.argv[2], sys.argv[3])
def next_value(stmt):
    if odbc.SQLFetch(stmt) not in (0, 1):
        return None
    buf = ctypes.create_string_buffer(256); ind = LEN()
    odbc.SQLGetData(stmt, 1, 1, buf, 256, ctypes.byref(ind))
    return buf.value.decode()
def seen(road):
    odbc.SQLFreeStmt(stmt, 0); odbc.SQLFreeStmt(stmt, 3)
    key = INT(1)
    if road == 'prepared':
        odbc.SQLBindParameter(stmt, 1, 1, 4, 4, 0, 0, ctypes.byref(key), 0, None)
        odbc.SQLPrepare(stmt, b'SELECT seen FROM rep_items WHERE id = ?', -3); odbc.SQLExecute(stmt)
    else:
        odbc.SQLExecDirect(stmt, b'SELECT seen FROM rep_items WHERE id = 1', -3)
    kind = SMALL()
    odbc.SQLDescribeCol(stmt, 1, None, 0, None, ctypes.byref(kind), None, None, None)
    return ('datetime' if kind.value == 93 else 'str') + ' ' + next_value(stmt)
def show(label):
    print(label, seen('direct'), '|', seen('prepared'))
show('first')
show('again')
odbc.SQLFreeStmt(stmt, 0)
odbc.SQLColumns(stmt, None, 0, None, 0, b'rep_items', -3, None, 0)
while next_value(stmt) is not None: pass
show('after columns')
show('again')
)PY";
  const PostgresServer& server = PostgresServer::shared();
  (void)takeTrace(sandbox);
  // connect_dsn connects by SQLConnect, which is what lets rep_subst write values into the text.
  const ChildResult r = python(substituted, {"rep_subst", server.user(), server.password()});
  ASSERT_RAN(r);
  EXPECT_TRUE(tookItsParameterMode(takeTrace(sandbox), "rep_subst"));
  // Through rep_subst the timestamp is described as type 93 (SQL_TYPE_TIMESTAMP), printed as
  // datetime, and its text has the fraction .25. After SQLColumns it is text ending .250, the same
  // as on the other sources.
  EXPECT_EQ(r.out,
            "first datetime 2024-01-02 10:11:12.25 | datetime 2024-01-02 10:11:12.25\n"
            "again datetime 2024-01-02 10:11:12.25 | datetime 2024-01-02 10:11:12.25\n"
            "after columns str 2024-01-02 10:11:12.250 | str 2024-01-02 10:11:12.250\n"
            "again str 2024-01-02 10:11:12.250 | str 2024-01-02 10:11:12.250\n")
      << r.err;
}

}  // namespace
}  // namespace tarnwell::test
