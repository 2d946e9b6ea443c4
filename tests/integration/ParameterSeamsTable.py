# The parameter table of ParameterSeamsEndToEndTest.cpp, through the unixODBC Driver Manager with
# ctypes: parameters bound for input, input/output and output on every road (SQLExecDirect, SQLPrepare
# + SQLExecute), each output-only parameter with its length variable left at 100000 and its buffer
# right before a page that cannot be read, as a client that leaves them unset has them; then the
# markers of a statement the face skips, numbers where only a plain constant may stand, doubles into
# text columns, an attribute the driver does not know, and one statement's text prepared again after
# its table was made anew with other column types. The answer of a case is one line: the
# return code's SQLSTATE ("ok" for success) and, for a case with outputs, each output as the client
# finds it; the test then checks as the superuser what landed in the tables.
#
# argv: connection string (SQLDriverConnect), or a data source name followed after the role by a user
# and a password (SQLConnect: a repeater data source takes its ParameterBinding key only there);
# role: 'ours' (every case), 'reference' (psqlODBC: the cases whose answer it shares), 'repeater'
# (a repeater over psqlODBC that writes the values into the text: the cases it answers as the
# PostgreSQL back end does), 'bound' (one that binds them to psqlODBC).
# Prints "ok <case> <road>" or "FAIL <case> <road>: got <answer>, want <answer>", then "done".
import ctypes
import struct
import sys

from OdbcCtypes import H, LEN, SQL_DATA_AT_EXEC, SQL_NTS, execute, first_record, odbc

CONN, ROLE = sys.argv[1], sys.argv[2]

IN, IO, OUT = 1, 2, 4
C_CHAR, C_SLONG, C_SBIGINT, C_SSHORT, C_DOUBLE = 1, -16, -25, -15, 8
VARCHAR, INTEGER, BIGINT, SMALLINT, DOUBLE = 12, 4, -5, 5, 8
POISON = 100000

odbc.SQLGetStmtAttr.argtypes = [H, ctypes.c_int, H, ctypes.c_int, ctypes.POINTER(ctypes.c_int)]

# Two pages, the second unreadable: a buffer that ends at the boundary is read past its end only by
# a driver that reads what it was never given.
libc = ctypes.CDLL(None)
libc.mmap.restype = H
libc.mmap.argtypes = [H, ctypes.c_size_t, ctypes.c_int, ctypes.c_int, ctypes.c_int, ctypes.c_long]
libc.mprotect.argtypes = [H, ctypes.c_size_t, ctypes.c_int]
PAGES = libc.mmap(None, 8192, 3, 0x22, -1, 0)  # PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS
libc.mprotect(PAGES + 4096, 4096, 0)
GUARDED = [0]  # the next free byte, from the end of the readable page down


def guarded(size):
    GUARDED[0] += size
    assert GUARDED[0] <= 4096
    return PAGES + 4096 - GUARDED[0]


class P:
    """One parameter: direction, C and SQL type, value (bytes for input, None for output-only), buffer size;
    `dae`: its input comes by SQLPutData."""

    def __init__(self, io, ctype, sqltype, value=None, size=8, dae=False):
        self.io, self.ctype, self.sqltype, self.value, self.size, self.dae = io, ctype, sqltype, value, size, dae


class Case:
    def __init__(self, name, sql, params, expect, roles=('ours',), rows=1, setup=None):
        self.name, self.sql, self.params, self.expect, self.roles, self.rows = name, sql, params, expect, roles, rows
        self.setup = setup


def long(v):
    return struct.pack('<i', v)


def big(v):
    return struct.pack('<q', v)


def short(v):
    return struct.pack('<h', v)


def dbl(v):
    return struct.pack('<d', v)


def text(v, size=8):
    return v.encode() + b'\0' * (size - len(v))


REF = ('ours', 'reference', 'bound')
# psqlODBC sends the values of a utility statement beside it, which the server refuses (42601): there
# only the roads that write literals answer.
LITERALS = ('ours', 'repeater')
CASES = [
    # Output-only parameters outside a call: refused before anything runs, never read.
    Case('SELECT ? output', 'SELECT ?', [P(OUT, C_CHAR, VARCHAR)], 'HY105 | 100000'),
    Case('SELECT ? input/output', 'SELECT ?', [P(IO, C_CHAR, VARCHAR, text('ab'))], 'HY105 | ab -3'),
    Case('SELECT ? input', 'SELECT ?', [P(IN, C_CHAR, VARCHAR, text('ab'))], 'ok'),
    Case('INSERT with an output', 'INSERT INTO po (k, s) VALUES (1, ?)', [P(OUT, C_CHAR, VARCHAR)],
         'HY105 | 100000'),
    # A function's value through {? = call}, a procedure's INOUT and OUT arguments through CALL.
    Case('? = call upper', "{ ? = call upper('abc') }", [P(OUT, C_CHAR, VARCHAR)], 'ok | ABC 3',
         roles=REF),
    Case('? = call with an argument', '{ ? = call times_ten(?) }',
         [P(OUT, C_SLONG, INTEGER), P(IN, C_SLONG, INTEGER, long(7))], 'ok | 70 4'),
    Case('CALL inout', 'CALL inout_p(?)', [P(IO, C_SLONG, INTEGER, long(20))], 'ok | 41 4', roles=REF),
    Case('CALL in, out, out', 'CALL out_p(?, ?, ?)',
         [P(IN, C_SLONG, INTEGER, long(7)), P(OUT, C_SLONG, INTEGER), P(OUT, C_CHAR, VARCHAR)],
         'ok | 8 4 | x7 2', roles=REF),
    Case('CALL that writes', 'CALL ins_p(?, ?)', [P(IN, C_SLONG, INTEGER, long(2)), P(IO, C_SLONG, INTEGER, long(5))],
         'ok | 6 4', roles=('ours', 'bound')),
    Case('CALL inout by data at execution', 'CALL inout_p(?)', [P(IO, C_SLONG, INTEGER, long(3), dae=True)],
         'ok | 7 4'),
    Case('CALL out, short buffer', 'CALL out_p(?, ?, ?)',
         [P(IN, C_SLONG, INTEGER, long(12345)), P(OUT, C_SLONG, INTEGER), P(OUT, C_CHAR, VARCHAR, size=4)],
         '01004 | 12346 4 | x12 6'),
    Case('CALL without outputs for an output', 'CALL noout_p(?)', [P(IO, C_SLONG, INTEGER, long(1))],
         'HY000 | 1 4'),
    Case('CALL inout writing literals', 'CALL inout_p(?)', [P(IO, C_SLONG, INTEGER, long(20))], 'HYC00 | 20 4',
         roles=('repeater',)),
    Case('CALL that writes, writing literals', 'CALL ins_p(?, ?)',
         [P(IN, C_SLONG, INTEGER, long(2)), P(IO, C_SLONG, INTEGER, long(5))], 'HYC00 | 5 4', roles=('repeater',)),
    Case('CALL inout over an array', 'CALL inout_p(?)', [P(IO, C_SLONG, INTEGER, long(20))], 'HYC00 | 20 4', rows=2),
    # The markers of a statement the face skips: refused, and counted.
    Case('SET SQL_MODE marker before an INSERT', 'SET SQL_MODE=?; INSERT INTO tx (k, s) VALUES (5, ?)',
         [P(IN, C_CHAR, VARCHAR, text('ANSI')), P(IN, C_CHAR, VARCHAR, text('hello'))], 'HYC00'),
    Case('SET SQL_MODE marker alone', 'SET SQL_MODE=?', [P(IN, C_CHAR, VARCHAR, text('ANSI'))], 'ok'),
    # Numbers where only a plain constant may stand.
    Case('ALTER SEQUENCE bigint', 'ALTER SEQUENCE sq RESTART WITH ?', [P(IN, C_SBIGINT, BIGINT, big(3000000000))],
         'ok', roles=LITERALS),
    Case('SET bigint', 'SET statement_timeout = ?', [P(IN, C_SBIGINT, BIGINT, big(40000))], 'ok', roles=LITERALS),
    Case('SET smallint', 'SET statement_timeout = ?', [P(IN, C_SSHORT, SMALLINT, short(30000))], 'ok', roles=LITERALS),
    Case('SET double', 'SET statement_timeout = ?', [P(IN, C_DOUBLE, DOUBLE, dbl(30000.5))], 'ok', roles=LITERALS),
    Case('SET negative', 'SET extra_float_digits = ?', [P(IN, C_SLONG, INTEGER, long(-2))], 'ok', roles=LITERALS),
    Case('SET back', 'SET extra_float_digits = ?', [P(IN, C_SLONG, INTEGER, long(1))], 'ok', roles=LITERALS),
    Case('CREATE SEQUENCE', 'CREATE TEMP SEQUENCE IF NOT EXISTS tsq MINVALUE ? START WITH ?',
         [P(IN, C_SBIGINT, BIGINT, big(-5)), P(IN, C_SBIGINT, BIGINT, big(5000000000))], 'ok'),
    Case('FETCH FIRST', 'SELECT 1 FETCH FIRST ? ROWS ONLY', [P(IN, C_SBIGINT, BIGINT, big(3))], 'ok', roles=LITERALS),
    # Doubles into text: the shortest form; numeric columns keep every digit.
    Case('1e20 into varchar(10)', 'INSERT INTO pd (k, v) VALUES (1, ?)', [P(IN, C_DOUBLE, DOUBLE, dbl(1e20))], 'ok'),
    Case('1e300 into text', 'INSERT INTO pd (k, t) VALUES (2, ?)', [P(IN, C_DOUBLE, DOUBLE, dbl(1e300))], 'ok'),
    Case('1e20 into numeric', 'INSERT INTO pd (k, n) VALUES (3, ?)', [P(IN, C_DOUBLE, DOUBLE, dbl(1e20))], 'ok'),
    Case('0.1 into numeric and text', 'INSERT INTO pd (k, n, t) VALUES (4, ?, ?)',
         [P(IN, C_DOUBLE, DOUBLE, dbl(0.1)), P(IN, C_DOUBLE, DOUBLE, dbl(0.1))], 'ok'),
    Case('1e18 into bigint', 'INSERT INTO pd (k, b) VALUES (5, ?)', [P(IN, C_DOUBLE, DOUBLE, dbl(1e18))], 'ok'),
    Case('1e-7 into text', 'UPDATE pd SET t = ? WHERE k = 5', [P(IN, C_DOUBLE, DOUBLE, dbl(1e-7))], 'ok'),
]


def outcome(rc, stmt):
    if rc == 0:
        return 'ok'
    record = first_record(3, stmt)
    return record[0] if record else 'rc %d' % rc


class Bound:
    """The buffers of one parameter over `rows` rows, the output-only ones against the guard page."""

    def __init__(self, p, rows):
        self.p = p
        if p.io == OUT:
            self.address = guarded(p.size)
            ctypes.memset(self.address, 0, p.size)
            self.lengths = (LEN * rows)(*[POISON] * rows)
        else:
            self.buffer = ctypes.create_string_buffer(p.value * rows, max(len(p.value), p.size) * rows)
            self.address = ctypes.addressof(self.buffer)
            fixed = p.ctype != C_CHAR
            first = SQL_DATA_AT_EXEC if p.dae else (len(p.value) if fixed else SQL_NTS)
            self.lengths = (LEN * rows)(*[first] * rows)

    def shown(self):
        """The output as the client reads it: the value and the length variable."""
        raw = ctypes.string_at(self.address, self.p.size)
        length = self.lengths[0]
        if self.p.ctype == C_SLONG:
            value = str(struct.unpack('<i', raw[:4])[0])
        else:
            value = raw.split(b'\0')[0].decode('latin-1') if length != POISON else str(length)
            if length == POISON:
                return str(POISON)
        return '%s %d' % (value, length)


def run(dbc, case, road):
    stmt = H()
    odbc.SQLAllocHandle(3, dbc, ctypes.byref(stmt))
    if case.rows > 1:
        odbc.SQLSetStmtAttr(stmt, 22, H(case.rows), 0)  # SQL_ATTR_PARAMSET_SIZE
    bound = [Bound(p, case.rows) for p in case.params]
    for number, b in enumerate(bound, 1):
        size = max(b.p.size, len(b.p.value or b''))
        odbc.SQLBindParameter(stmt, number, b.p.io, b.p.ctype, b.p.sqltype, 20, 0, H(b.address), size,
                              ctypes.cast(b.lengths, ctypes.POINTER(LEN)))
    sql = case.sql.encode()
    rc = execute(stmt, sql, road)
    while rc == 99:  # SQL_NEED_DATA
        token = H()
        rc = odbc.SQLParamData(stmt, ctypes.byref(token))
        if rc == 99:
            b = next(b for b in bound if b.address == token.value)
            odbc.SQLPutData(stmt, H(b.address), len(b.p.value))
    answer = outcome(rc, stmt)
    outputs = [b.shown() for b in bound if b.p.io != IN]
    odbc.SQLFreeHandle(3, stmt)
    GUARDED[0] = 0
    return ' | '.join([answer] + outputs)


def unknown_attribute(dbc):
    """SQLSetStmtAttr of an attribute no driver knows, then SQLGetStmtAttr of it."""
    stmt = H()
    odbc.SQLAllocHandle(3, dbc, ctypes.byref(stmt))
    set_rc = odbc.SQLSetStmtAttr(stmt, 12345, H(1), 0)
    set_state = first_record(3, stmt)
    value = ctypes.c_uint64(0)
    get_rc = odbc.SQLGetStmtAttr(stmt, 12345, H(ctypes.addressof(value)), 8, None)
    odbc.SQLFreeHandle(3, stmt)
    return '%d %s / %d' % (set_rc, set_state[0] if set_state else '-', get_rc)


def simple(dbc, sql):
    """Runs `sql`; the first column of its rows, joined with commas, or its SQLSTATE."""
    stmt = H()
    odbc.SQLAllocHandle(3, dbc, ctypes.byref(stmt))
    rc = odbc.SQLExecDirect(stmt, sql.encode(), SQL_NTS)
    rows = []
    while rc in (0, 1) and odbc.SQLFetch(stmt) in (0, 1):
        buf = ctypes.create_string_buffer(200)
        ind = LEN()
        odbc.SQLGetData(stmt, 1, C_CHAR, buf, 200, ctypes.byref(ind))
        rows.append(buf.value.decode())
    answer = ','.join(rows) if rc in (0, 1) else outcome(rc, stmt)
    odbc.SQLFreeHandle(3, stmt)
    return answer


def prepared_again_after_the_table_changed(dbc):
    """On one statement handle: INSERT INTO pa VALUES (?) prepared and run twice over an int column; the
    table made anew with a text column and the same text prepared again for '007'; then with a
    numeric(30,2) column for '12345678901234567.25'; then once more with a text column, and the text
    run by SQLExecDirect for '0042'. What the table held each time."""
    stmt = H()
    odbc.SQLAllocHandle(3, dbc, ctypes.byref(stmt))
    value = ctypes.create_string_buffer(40)
    length = LEN(SQL_NTS)
    odbc.SQLBindParameter(stmt, 1, IN, C_CHAR, VARCHAR, 30, 0, value, 40, ctypes.byref(length))
    text = b'INSERT INTO pa VALUES (?)'
    answers = []
    for column, values, road in (('int', (b'5', b'6'), 'prepared'), ('text', (b'007',), 'prepared'),
                                 ('numeric(30,2)', (b'12345678901234567.25',), 'prepared'),
                                 ('text', (b'0042',), 'direct')):
        simple(dbc, 'DROP TABLE IF EXISTS pa; CREATE TABLE pa (v %s)' % column)
        if road == 'prepared':
            odbc.SQLPrepare(stmt, text, SQL_NTS)
        for v in values:
            value.value = v
            rc = odbc.SQLExecute(stmt) if road == 'prepared' else odbc.SQLExecDirect(stmt, text, SQL_NTS)
            odbc.SQLFreeStmt(stmt, 0)
            if rc not in (0, 1):
                answers.append(outcome(rc, stmt))
        answers.append(simple(dbc, 'SELECT v::text FROM pa'))
    odbc.SQLFreeHandle(3, stmt)
    simple(dbc, 'DROP TABLE pa')
    return ' | '.join(answers)


def connect():
    env, dbc = H(), H()
    odbc.SQLAllocHandle(1, None, ctypes.byref(env))
    odbc.SQLSetEnvAttr(env, 200, H(3), 0)
    odbc.SQLAllocHandle(2, env, ctypes.byref(dbc))
    if len(sys.argv) > 3:
        rc = odbc.SQLConnect(dbc, CONN.encode(), SQL_NTS, sys.argv[3].encode(), SQL_NTS, sys.argv[4].encode(), SQL_NTS)
    else:
        rc = odbc.SQLDriverConnect(dbc, None, CONN.encode(), SQL_NTS, None, 0, None, 0)
    if rc not in (0, 1):
        print('FAIL connect', first_record(2, dbc))
        sys.exit(1)
    return dbc


def report(label, got, want):
    print(('ok %s' % label) if got == want else 'FAIL %s: got %s, want %s' % (label, got, want))
    sys.stdout.flush()


dbc = connect()
for case in CASES:
    if ROLE not in case.roles:
        continue
    for road in ('direct', 'prepared'):
        report('%s %s' % (case.name, road), run(dbc, case, road), case.expect)
if ROLE == 'ours':
    report('unknown statement attribute', unknown_attribute(dbc), '-1 HY092 / -1')
report('prepared again after the table changed', prepared_again_after_the_table_changed(dbc),
       '5,6 | 007 | 12345678901234567.25 | 0042')
print('done')
