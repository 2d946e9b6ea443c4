// Texts beyond ASCII travel whole through the unixODBC Driver Manager to PostgreSQL and back: as wide
// and as UTF-8 parameters, as literals inside wide statement text with non-ASCII identifiers, as wide
// and narrow results read in small pieces, as column names and in the catalog answers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness/PostgresSourceTest.h"

namespace tarnwell::test {
namespace {

// The texts, by name; the script below defines the same names.
const std::vector<std::string> kCases = {"ascii", "latin1", "cjk", "astral", "combining", "long", "empty", "quotes"};

// Every way a text goes in or comes out; each prints "ok <path> <case>" or "FAIL <path> <case> ...".
const std::vector<std::string> kPaths = {
    "param-wchar",       // pyodbc SQL_C_WCHAR parameter, read back as SQL_C_WCHAR
    "param-char",        // ctypes SQLBindParameter SQL_C_CHAR with UTF-8 bytes, read back by pyodbc
    "literal",           // literal inside SQLExecDirectW text, stored and read back by pyodbc
    "select-literal",    // literal in the select list
    "prepared-literal",  // literal beside a parameter marker (SQLPrepare)
    "getdata-wchar",     // SQLGetData SQL_C_WCHAR in small pieces
    "getdata-char",      // SQLGetData SQL_C_CHAR in small pieces
};

// A Python program that drives the Driver Manager both through pyodbc and through ctypes bindings
// of libodbc.so.2. It creates the table, then tries every path for each case, storing under ids k,
// 100+k, 200+k and 300+k so that the inserting paths don't share rows. The getdata paths read the
// row that param-wchar wrote. attempt turns any exception into a FAIL line so one path cannot stop
// the rest. pieces checks that each piece's indicator equals the first indicator minus the bytes
// already delivered. "done" is printed only after the names, catalog and boundaries checks.
const char* kScript = R"PY(
import ctypes, sys, pyodbc

CONN = sys.argv[1]
TABLE = 'Grüße_表'
COLUMN = 'naïve_名前'
ALIAS = 'Überschrift_見出し'

def long_text():
    parts = ['a', 'é', '漢', '😀', 'e\u0301', '𝄞', ' ', 'Z', 'ö', '字']
    out = []
    k = 0
    while len(out) < 5000:
        out.append(parts[(k * 7) % len(parts)])
        k += 1
    return ''.join(out)[:5000]

CASES = [
    ('ascii', 'plain ASCII text'),
    ('latin1', 'Zoë Ångström café'),
    ('cjk', '漢字かなカナ'),
    ('astral', '😀𝄞😀 x 𝄞'),
    ('combining', 'e\u0301 a\u0308 n\u0303 \u0041\u030a'),
    ('long', long_text()),
    ('empty', ''),
    ('quotes', "it's a \\ backslash and 'quoted' \\' \\\\"),
]

def report(path, name, got, want, extra=''):
    if got == want:
        print('ok', path, name)
    else:
        print('FAIL', path, name, ascii(got)[:200], '!=', ascii(want)[:200], extra)

def mysql_literal(text):
    return "'" + text.replace('\\', '\\\\').replace("'", "''") + "'"

# --- ctypes on the Driver Manager -----------------------------------------------------------
odbc = ctypes.CDLL('libodbc.so.2')
H = ctypes.c_void_p
LEN = ctypes.c_int64
SMALL = ctypes.c_short
SQL_NTS = -3
SQL_C_CHAR, SQL_C_WCHAR = 1, -8
SQL_NO_DATA, SQL_NULL_DATA, SQL_NO_TOTAL = 100, -1, -4
for fn in ('SQLAllocHandle',):
    getattr(odbc, fn).argtypes = [SMALL, H, ctypes.POINTER(H)]
odbc.SQLSetEnvAttr.argtypes = [H, ctypes.c_int, H, ctypes.c_int]
odbc.SQLDriverConnect.argtypes = [H, H, ctypes.c_char_p, SMALL, H, SMALL, H, ctypes.c_ushort]
odbc.SQLExecDirect.argtypes = [H, ctypes.c_char_p, ctypes.c_int]
odbc.SQLExecDirectW.argtypes = [H, ctypes.c_char_p, ctypes.c_int]
odbc.SQLPrepare.argtypes = [H, ctypes.c_char_p, ctypes.c_int]
odbc.SQLExecute.argtypes = [H]
odbc.SQLBindParameter.argtypes = [H, ctypes.c_ushort, SMALL, SMALL, SMALL, ctypes.c_uint64, SMALL, H, LEN,
                                  ctypes.POINTER(LEN)]
odbc.SQLFetch.argtypes = [H]
odbc.SQLGetData.argtypes = [H, ctypes.c_ushort, SMALL, H, LEN, ctypes.POINTER(LEN)]
odbc.SQLFreeStmt.argtypes = [H, ctypes.c_ushort]
odbc.SQLColAttributeW.argtypes = [H, ctypes.c_ushort, ctypes.c_ushort, H, SMALL, ctypes.POINTER(SMALL), H]
odbc.SQLDescribeColW.argtypes = [H, ctypes.c_ushort, H, SMALL, ctypes.POINTER(SMALL), ctypes.POINTER(SMALL),
                                 ctypes.POINTER(ctypes.c_uint64), ctypes.POINTER(SMALL), ctypes.POINTER(SMALL)]
odbc.SQLGetDiagRec.argtypes = [SMALL, H, SMALL, ctypes.c_char_p, ctypes.POINTER(ctypes.c_int), ctypes.c_char_p,
                               SMALL, ctypes.POINTER(SMALL)]

def diag(kind, handle):
    state = ctypes.create_string_buffer(6)
    native = ctypes.c_int()
    msg = ctypes.create_string_buffer(1024)
    n = SMALL()
    if odbc.SQLGetDiagRec(kind, handle, 1, state, ctypes.byref(native), msg, 1024, ctypes.byref(n)) in (0, 1):
        return state.value.decode() + ' ' + msg.value.decode('utf-8', 'replace')
    return ''

def check(rc, kind, handle, what):
    if rc not in (0, 1):
        raise RuntimeError('%s rc=%d %s' % (what, rc, diag(kind, handle)))
    return rc

env, dbc, stmt = H(), H(), H()
check(odbc.SQLAllocHandle(1, None, ctypes.byref(env)), 1, env, 'env')
check(odbc.SQLSetEnvAttr(env, 200, H(3), 0), 1, env, 'version')
check(odbc.SQLAllocHandle(2, env, ctypes.byref(dbc)), 1, env, 'dbc')
check(odbc.SQLDriverConnect(dbc, None, CONN.encode(), SQL_NTS, None, 0, None, 0), 2, dbc, 'connect')
check(odbc.SQLAllocHandle(3, dbc, ctypes.byref(stmt)), 2, dbc, 'stmt')

def wide(text):
    return (text + '\0').encode('utf-16-le')

def c_exec(sql, is_wide=False):
    odbc.SQLFreeStmt(stmt, 0)
    if is_wide:
        check(odbc.SQLExecDirectW(stmt, wide(sql), SQL_NTS), 3, stmt, 'execw ' + ascii(sql))
    else:
        check(odbc.SQLExecDirect(stmt, sql.encode(), SQL_NTS), 3, stmt, 'exec ' + ascii(sql))

def pieces(sql, ctype, buflen):
    """Reads column 1 of the one row of sql with SQLGetData into buflen bytes at a time."""
    c_exec(sql, True)
    check(odbc.SQLFetch(stmt), 3, stmt, 'fetch')
    unit = 2 if ctype == SQL_C_WCHAR else 1
    got, indicators, problems = [], [], []
    buf = ctypes.create_string_buffer(buflen)
    while True:
        ind = LEN(0)
        rc = odbc.SQLGetData(stmt, 1, ctype, buf, buflen, ctypes.byref(ind))
        if rc == SQL_NO_DATA:
            break
        check(rc, 3, stmt, 'getdata')
        indicators.append(ind.value)
        if rc == 1:
            # Truncated: the piece ends at the terminator the driver wrote.
            raw = buf.raw[:buflen]
            term = next((i for i in range(0, len(raw) - unit + 1, unit) if raw[i:i + unit] == b'\0' * unit), -1)
            if term < 0:
                problems.append('no terminator')
                term = len(raw)
            data = raw[:term]
        else:
            data = buf.raw[:ind.value]
        got.append(data)
        if rc == 0:
            break
        if len(got) > 100000:
            problems.append('no end')
            break
    # The remaining length shrinks by exactly what each piece delivered.
    delivered = 0
    for k, ind in enumerate(indicators):
        if ind != SQL_NO_TOTAL and ind != indicators[0] - delivered:
            problems.append('piece %d reports %d after %d of %d' % (k, ind, delivered, indicators[0]))
        delivered += len(got[k])
    if ctype == SQL_C_WCHAR:
        for k, piece in enumerate(got):
            # A piece may end in the first half of a pair: the next one then starts with the second.
            if len(piece) % 2:
                problems.append('odd piece %d' % k)
            if not piece and k + 1 < len(got):
                problems.append('empty piece %d' % k)
    return b''.join(got), problems

def get_whole(sql, ctype):
    """Reads column 1 with one SQLGetData into a large buffer (no pieces)."""
    c_exec(sql, True)
    check(odbc.SQLFetch(stmt), 3, stmt, 'fetch')
    buf = ctypes.create_string_buffer(100000)
    ind = LEN(0)
    check(odbc.SQLGetData(stmt, 1, ctype, buf, 100000, ctypes.byref(ind)), 3, stmt, 'getdata')
    return buf.raw[:ind.value]

# --- the table ------------------------------------------------------------------------------
cn = pyodbc.connect(CONN, autocommit=True)
cur = cn.cursor()
cur.execute('DROP TABLE IF EXISTS `%s`' % TABLE)
cur.execute('CREATE TABLE `%s` (id int, `%s` text)' % (TABLE, COLUMN))

def read_back(k):
    cur.execute('SELECT `%s` FROM `%s` WHERE id = ?' % (COLUMN, TABLE), k)
    rows = cur.fetchall()
    return rows[0][0] if len(rows) == 1 else ('rows', rows)

def attempt(path, name, action):
    try:
        action()
    except Exception as e:
        print('FAIL', path, name, 'raised', ascii(e)[:400])

for k, (name, text) in enumerate(CASES):
    def param_wchar():
        cur.execute('INSERT INTO `%s` (id, `%s`) VALUES (?, ?)' % (TABLE, COLUMN), k, text)
        report('param-wchar', name, read_back(k), text)
    attempt('param-wchar', name, param_wchar)

    def param_char():
        data = text.encode('utf-8')
        buf = ctypes.create_string_buffer(data, len(data) + 1)
        ind = LEN(len(data))
        odbc.SQLFreeStmt(stmt, 0)
        odbc.SQLFreeStmt(stmt, 3)
        check(odbc.SQLPrepare(stmt, ('INSERT INTO `%s` (id, `%s`) VALUES (%d, ?)' % (TABLE, COLUMN, 100 + k)).encode(),
                              SQL_NTS), 3, stmt, 'prepare')
        check(odbc.SQLBindParameter(stmt, 1, 1, SQL_C_CHAR, -1, max(len(data), 1), 0, ctypes.cast(buf, H),
                                    len(data) + 1, ctypes.byref(ind)), 3, stmt, 'bind')
        check(odbc.SQLExecute(stmt), 3, stmt, 'execute')
        odbc.SQLFreeStmt(stmt, 3)
        report('param-char', name, read_back(100 + k), text)
    attempt('param-char', name, param_char)

    def literal():
        cur.execute('INSERT INTO `%s` (id, `%s`) VALUES (%d, %s)' % (TABLE, COLUMN, 200 + k, mysql_literal(text)))
        report('literal', name, read_back(200 + k), text)
    attempt('literal', name, literal)

    def prepared_literal():
        cur.execute('INSERT INTO `%s` (id, `%s`) VALUES (?, %s)' % (TABLE, COLUMN, mysql_literal(text)), 300 + k)
        report('prepared-literal', name, read_back(300 + k), text)
    attempt('prepared-literal', name, prepared_literal)

    def select_literal():
        cur.execute('SELECT %s AS `%s`' % (mysql_literal(text), ALIAS))
        report('select-literal', name, cur.fetchone()[0], text)
    attempt('select-literal', name, select_literal)

    def getdata_wchar():
        sql = 'SELECT `%s` FROM `%s` WHERE id = %d' % (COLUMN, TABLE, k)
        whole = get_whole(sql, SQL_C_WCHAR).decode('utf-16-le', 'surrogatepass')
        if whole != text:
            report('getdata-wchar', name, whole, text, 'whole')
            return
        for size in (4, 6, 8, 10, 12, 18, 64, 4098):
            data, problems = pieces(sql, SQL_C_WCHAR, size)
            got = data.decode('utf-16-le', 'surrogatepass')
            if got != text or problems:
                report('getdata-wchar', name, got, text if not problems else None, 'buffer %d %s' % (size, problems))
                return
        print('ok getdata-wchar', name)
    attempt('getdata-wchar', name, getdata_wchar)

    def getdata_char():
        sql = 'SELECT `%s` FROM `%s` WHERE id = %d' % (COLUMN, TABLE, k)
        want = text.encode('utf-8')
        whole = get_whole(sql, SQL_C_CHAR)
        if whole != want:
            report('getdata-char', name, whole, want, 'whole')
            return
        for size in (2, 3, 4, 5, 7, 64, 4097):
            data, problems = pieces(sql, SQL_C_CHAR, size)
            if data != want or problems:
                report('getdata-char', name, data, want if not problems else None, 'buffer %d %s' % (size, problems))
                return
        print('ok getdata-char', name)
    attempt('getdata-char', name, getdata_char)

# --- names ----------------------------------------------------------------------------------
def names():
    cur.execute('SELECT id, `%s`, `%s` AS `%s` FROM `%s` WHERE id = 0' % (COLUMN, COLUMN, ALIAS, TABLE))
    report('names', 'description', [d[0] for d in cur.description], ['id', COLUMN, ALIAS])
    cur.fetchall()
    c_exec('SELECT id, `%s`, `%s` AS `%s` FROM `%s` WHERE id = 0' % (COLUMN, COLUMN, ALIAS, TABLE), True)
    seen = []
    for col in (2, 3):
        for field in (1011, 18):  # name, label
            buf = ctypes.create_string_buffer(512)
            n = SMALL(-7)
            check(odbc.SQLColAttributeW(stmt, col, field, ctypes.cast(buf, H), 512, ctypes.byref(n), None), 3, stmt,
                  'colattribute')
            seen.append((col, field, buf.raw[:n.value].decode('utf-16-le', 'surrogatepass'),
                         buf.raw[n.value:n.value + 2] == b'\0\0'))
        # A buffer too small: truncated on a whole unit, with the full length in bytes.
        buf = ctypes.create_string_buffer(8)
        n = SMALL(-7)
        rc = odbc.SQLColAttributeW(stmt, col, 1011, ctypes.cast(buf, H), 8, ctypes.byref(n), None)
        seen.append((col, 'small', rc, n.value, buf.raw[:8].decode('utf-16-le', 'surrogatepass')))
        name = ctypes.create_string_buffer(512)
        length, sqltype, digits, nullable = SMALL(), SMALL(), SMALL(), SMALL()
        size = ctypes.c_uint64()
        check(odbc.SQLDescribeColW(stmt, col, ctypes.cast(name, H), 256, ctypes.byref(length), ctypes.byref(sqltype),
                                   ctypes.byref(size), ctypes.byref(digits), ctypes.byref(nullable)), 3, stmt,
              'describecol')
        seen.append((col, 'describe', name.raw[:2 * length.value].decode('utf-16-le', 'surrogatepass')))
    want = []
    for col, label in ((2, COLUMN), (3, ALIAS)):
        want += [(col, 1011, label, True), (col, 18, label, True)]
        want.append((col, 'small', 1, 2 * len(label), label[:3] + '\0'))
        want.append((col, 'describe', label))
    report('names', 'colattribute', seen, want)
attempt('names', 'colattribute', names)

def catalog():
    cols = [(r.table_name, r.column_name) for r in cur.columns(table=TABLE)]
    report('catalog', 'columns', cols, [(TABLE, 'id'), (TABLE, COLUMN)])
    tables = [r.table_name for r in cur.tables(table=TABLE)]
    report('catalog', 'tables', tables, [TABLE])
    one = [r.column_name for r in cur.columns(table=TABLE, column=COLUMN)]
    report('catalog', 'column', one, [COLUMN])
attempt('catalog', 'columns', catalog)

def boundaries():
    # pyodbc reads long texts in pieces of its own sizes and counts on each piece filling its buffer:
    # a pair at every place around the end of a piece.
    for n in list(range(2040, 2052)) + list(range(4090, 4100)):
        text = 'a' * n + '\U0001F600' + 'b' * 7 + '\U0001D11E'
        got = cur.execute('SELECT ?', text).fetchone()[0]
        if got != text:
            report('boundaries', 'pairs', got, text, 'at %d' % n)
            return
    print('ok boundaries pairs')
attempt('boundaries', 'pairs', boundaries)
print('done')
)PY";

// Fixture that registers a PostgreSQL data source named pgsrc in the sandbox before each test,
// pointed at the server the base class provides.
class UnicodeText : public PostgresSourceTest {
 protected:
  // Host, port and database all come from the running server, so the source follows wherever that
  // server listens.
  void SetUp() override {
    // No SSLMODE: the driver's own default.
    const PostgresServer& server = this->server();
    // Data source attributes are strings, so the port is written out with std::to_string.
    sandbox.addDataSource("pgsrc", {{"Type", "PostgreSQL"},
                                    {"SERVER", server.host()},
                                    {"Port", std::to_string(server.port())},
                                    {"DATABASE", server.database()}});
  }
};

// Runs the whole script once in one child process, then checks its printed lines for every path
// and case.
TEST_F(UnicodeText, TextsRoundTripExactlyEveryWay) {
  // The script reads the connection string as sys.argv[1] and opens both its ctypes connection and
  // its pyodbc connection with it.
  const ChildResult r = sandbox.run({"/usr/bin/python3", "-c", kScript, connectionString()});
  // A nonzero exit means the script died outside attempt, for example while connecting or creating
  // the table; stdout and stderr are attached.
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  // "done" is the last line the script prints, so its absence means the script stopped before
  // reaching its end.
  ASSERT_TRUE(contains(r.out, "done\n")) << r.out << r.err;
  // Seven paths times eight cases give 56 expected ok lines. EXPECT rather than ASSERT reports
  // every missing one, not just the first.
  for (const std::string& path : kPaths) {
    for (const std::string& name : kCases) {
      // The trailing newline anchors the end of the line, so a case name cannot match a longer
      // name that begins with it.
      EXPECT_TRUE(contains(r.out, "ok " + path + " " + name + "\n")) << path << " " << name << "\n" << r.out;
    }
  }
  // Checks the script reports outside the path and case grid: the names, catalog and boundaries
  // checks, each under its own name.
  for (const char* check : {"ok names description\n", "ok names colattribute\n", "ok catalog columns\n",
                            "ok catalog tables\n", "ok catalog column\n", "ok boundaries pairs\n"}) {
    EXPECT_TRUE(contains(r.out, check)) << check << r.out;
  }
  // Any FAIL line fails the test even when every expected ok line is present, so no failure report
  // in the output goes unnoticed.
  EXPECT_FALSE(contains(r.out, "FAIL")) << r.out;
}

}  // namespace
}  // namespace tarnwell::test
