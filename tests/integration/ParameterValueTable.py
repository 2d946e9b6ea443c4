# The parameter-value table of ParameterValuesEndToEndTest.cpp, run through the unixODBC Driver
# Manager with ctypes: each case binds parameters (C type, SQL type, value, length), runs its text by
# SQLExecDirect and by SQLPrepare + SQLExecute, and reads every result through SQLMoreResults, then an
# optional check query. The answer of a case is one line; it must be the case's expected answer, and
# where psqlODBC answers the same ODBC question on the same server, psqlODBC's answer must be the
# case's reference answer, so that the case proves the expectation rather than our own output.
#
# argv: connection string (SQLDriverConnect), or a data source name followed after the role by a user
# and a password (SQLConnect: a repeater data source takes its ParameterBinding key only there);
# role: 'ours' (every case), 'repeater' (the cases that do not depend on the back end keeping one
# result per row), 'reference' (the cases with a psqlODBC answer), 'bound' (the cases a repeater that
# binds parameters to its adapted driver answers itself), 'texts' (every case run, nothing checked:
# the test reads what the driver received).
# Prints "ok <case> <road>" or "FAIL <case> <road>: got <answer>, want <answer>", then "done".
import ctypes
import struct
import sys

from OdbcCtypes import H, LEN, SMALL, SQL_DATA_AT_EXEC, SQL_NTS, SQL_NULL_DATA, execute, odbc, state_of

CONN, ROLE = sys.argv[1], sys.argv[2]

# C and SQL types.
CHAR, WCHAR, BINARY, SLONG, SBIGINT, FLOAT, DOUBLE, GUID = 1, -8, -2, -16, -25, 7, 8, -11
DATE, TIME, TIMESTAMP = 91, 92, 93
VARCHAR, SQLCHAR, INTEGER, SMALLINT, BIGINT, REAL, SQLDOUBLE = 12, 1, 4, 5, -5, 7, 8
VARBINARY, SQLBINARY, LONGVARBINARY = -3, -2, -4
IV_DAY, IV_MINUTE, IV_SECOND, IV_Y2M, IV_H2M, IV_D2S = 103, 105, 106, 107, 111, 110


def interval(kind, negative, *fields):
    """SQL_INTERVAL_STRUCT: type (SQL_IS_*), sign, then year, month or day, hour, minute, second, fraction."""
    fields = list(fields) + [0] * (5 - len(fields))
    return struct.pack('<iH2x5I', kind, 1 if negative else 0, *fields)


SECONDS = interval(6, False, 0, 0, 0, 4, 250000)  # 4.25 s, the fraction in microseconds (precision 6)
GUID_BYTES = struct.pack('<IHH8B', 0x12345678, 0x9abc, 0xdef0, 1, 2, 3, 4, 5, 6, 7, 8)


# A page that cannot be read: a binding there stands for buffers the client has long given up (a
# stack variable whose function returned), which nothing may read.
libc = ctypes.CDLL(None)
libc.mmap.restype = H
libc.mmap.argtypes = [H, ctypes.c_size_t, ctypes.c_int, ctypes.c_int, ctypes.c_int, ctypes.c_long]
GONE = libc.mmap(None, 4096, 0, 0x22, -1, 0)  # PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS


class P:
    """One parameter: its types and one value per row (bytes; None is NULL); `gone`: its value and
    length variable are in the unreadable page."""

    def __init__(self, ctype, sqltype, values, length=None, size=20, digits=6, dae=False, gone=False):
        self.ctype, self.sqltype, self.size, self.digits, self.dae = ctype, sqltype, size, digits, dae
        self.gone = gone
        self.values = values if isinstance(values, list) else [values]
        # The length/indicator value of a row: its byte count unless told (SQL_NTS for text).
        self.length = length


class Case:
    """A text, its parameters, and its answers: `expect` ours, `reference` psqlODBC's (True: the same, None:
    psqlODBC does not answer the same question)."""

    def __init__(self, name, sql, params, expect, reference=None, check=None, setup=None, rows=1, repeater=True,
                 bound=False):
        self.name, self.sql, self.params, self.expect = name, sql, params, expect
        self.reference = expect if reference is True else reference
        self.check, self.setup, self.rows, self.repeater, self.bound = check, setup, rows, repeater, bound


def D(y, m, d):
    return struct.pack('<hHH', y, m, d)


def T(h, m, s):
    return struct.pack('<HHH', h, m, s)


def TS(y, mo, d, h, mi, s, f):
    return struct.pack('<hHHHHHI', y, mo, d, h, mi, s, f)


def long(v):
    return struct.pack('<i', v)


def big(v):
    return struct.pack('<q', v)


def dbl(v):
    return struct.pack('<d', v)


def flt(v):
    return struct.pack('<f', v)


K = 'k = {k}'
CASES = [
    # ---- every C interval type is an interval; a pair without a conversion is refused --------------
    Case('interval minus a number', 'SELECT ? - 7', [P(IV_SECOND, IV_SECOND, SECONDS)], 'error 42883',
         reference='error'),
    Case('interval plus a day', "SELECT (? + interval '1 day')::text", [P(IV_SECOND, IV_SECOND, SECONDS)],
         'ok rows 1 day 00:00:04.25', reference=True),
    Case('interval into an interval column', 'INSERT INTO pv (k, i) VALUES ({k}, ?)', [P(IV_SECOND, IV_SECOND, SECONDS)],
         'ok count 1 | ok rows 00:00:04.25', reference=True,
         check='SELECT i::text FROM pv WHERE ' + K),
    Case('interval into a text column', 'INSERT INTO pv (k, t) VALUES ({k}, ?)', [P(IV_SECOND, IV_SECOND, SECONDS)],
         'ok count 1 | ok rows 00:00:04.25', reference=True,
         check='SELECT t::interval::text FROM pv WHERE ' + K),
    Case('interval as characters into a text column', 'INSERT INTO pv (k, t) VALUES ({k}, ?)',
         [P(IV_SECOND, VARCHAR, SECONDS)], 'ok count 1 | ok rows 00:00:04.25',
         reference=True, check='SELECT t::interval::text FROM pv WHERE ' + K),
    Case('negative days to seconds', 'INSERT INTO pv (k, i) VALUES ({k}, ?)',
         [P(IV_D2S, IV_D2S, interval(10, True, 3, 4, 5, 6, 500000))], 'ok count 1 | ok rows -3 days -04:05:06.5',
         reference=True, check='SELECT i::text FROM pv WHERE ' + K),
    Case('years to months', 'SELECT ?::text', [P(IV_Y2M, IV_Y2M, interval(7, False, 2, 3))],
         'ok rows 2 years 3 mons', reference=True),
    Case('hours beyond a day', 'SELECT ?::interval::text', [P(IV_H2M, IV_H2M, interval(11, False, 0, 100, 5))],
         'ok rows 100:05:00', reference=True),
    Case('a number of days', 'SELECT ?::text', [P(SLONG, IV_DAY, long(-5))], 'ok rows -5 days'),
    Case('minutes as a number', 'SELECT ? + 1', [P(IV_MINUTE, INTEGER, interval(5, False, 0, 0, 90))], 'ok rows 91'),
    Case('an hour of 24 after the days', 'SELECT ?::text', [P(IV_D2S, IV_D2S, interval(10, False, 1, 24))],
         'error 22015'),
    Case('date for an integer column', 'INSERT INTO pv (k, n) VALUES ({k}, ?)', [P(DATE, INTEGER, D(2024, 3, 5))],
         'error 07006 | ok rows 0', check='SELECT count(*) FROM pv WHERE ' + K, bound=True),
    Case('date for a double', 'INSERT INTO pv (k, n) VALUES ({k}, ?)', [P(DATE, SQLDOUBLE, D(2024, 3, 5))],
         'error 07006 | ok rows 0', reference='error | ok rows 0', check='SELECT count(*) FROM pv WHERE ' + K,
         bound=True),
    Case('time for a date', 'INSERT INTO pv (k, d) VALUES ({k}, ?)', [P(TIME, DATE, T(9, 8, 7))],
         'error 07006 | ok rows 0', check='SELECT count(*) FROM pv WHERE ' + K, bound=True),
    Case('timestamp for an integer', 'SELECT ?', [P(TIMESTAMP, INTEGER, TS(2024, 3, 5, 1, 2, 3, 0))], 'error 07006',
         bound=True),
    # The pair is refused whatever its value: a NULL, a value still to come, the rows of an array.
    Case('a NULL date for an integer', 'SELECT ?', [P(DATE, INTEGER, D(2024, 3, 5), length=SQL_NULL_DATA)],
         'error 07006', bound=True),
    Case('a date for an integer at execution', 'SELECT ?', [P(DATE, INTEGER, D(2024, 3, 5), dae=True)],
         'error 07006', bound=True),
    Case('timestamps for an integer column over an array', 'INSERT INTO pr (k) VALUES (?)',
         [P(TIMESTAMP, INTEGER, [TS(2024, 3, 5, 1, 2, 3, 0)] * 3)],
         'error 07006 processed=0 status=99,99,99 | ok rows 0',
         setup='DELETE FROM pr', check='SELECT count(*) FROM pr', rows=3, bound=True),
    Case('a number for a date', 'SELECT ?', [P(SLONG, DATE, long(5))], 'error 07006', bound=True),
    Case('a double for seconds', 'SELECT ?', [P(DOUBLE, IV_SECOND, struct.pack('<d', 1.5))], 'error 07006', bound=True),
    Case('uuid for an integer', 'SELECT ?', [P(GUID, INTEGER, GUID_BYTES)], 'error 07006', bound=True),
    Case('interval for a date', 'SELECT ?', [P(IV_SECOND, DATE, SECONDS)], 'error 07006', bound=True),
    # ---- conversions keep the value ---------------------------------------------------------------
    Case('bytes as varchar', 'INSERT INTO pv (k, t) VALUES ({k}, ?)', [P(BINARY, VARCHAR, b'foo')],
         'ok count 1 | ok rows foo', reference=True, check='SELECT t FROM pv WHERE ' + K),
    Case('bytes as char', 'INSERT INTO pv (k, t) VALUES ({k}, ?)', [P(BINARY, SQLCHAR, b"it's")],
         "ok count 1 | ok rows it's", reference=True, check='SELECT t FROM pv WHERE ' + K),
    Case('bytes with a NUL as text', 'INSERT INTO pv (k, t) VALUES ({k}, ?)', [P(BINARY, VARCHAR, b'a\0b')],
         'error 22021 | ok rows 0', check='SELECT count(*) FROM pv WHERE ' + K),
    Case('hexadecimal text as varbinary', 'INSERT INTO pv (k, b) VALUES ({k}, ?)',
         [P(CHAR, VARBINARY, b'666f6f0001', SQL_NTS)], 'ok count 1 | ok rows 666f6f0001',
         reference=True, check="SELECT encode(b, 'hex') FROM pv WHERE " + K),
    Case('hexadecimal text as binary', 'INSERT INTO pv (k, b) VALUES ({k}, ?)',
         [P(CHAR, SQLBINARY, b'00FFfe', SQL_NTS)], 'ok count 1 | ok rows 00fffe',
         reference=True, check="SELECT encode(b, 'hex') FROM pv WHERE " + K),
    Case('hexadecimal text as longvarbinary', 'INSERT INTO pv (k, b) VALUES ({k}, ?)',
         [P(CHAR, LONGVARBINARY, b'27', SQL_NTS)], "ok count 1 | ok rows 27",
         reference=True, check="SELECT encode(b, 'hex') FROM pv WHERE " + K),
    Case('wide hexadecimal text as varbinary', 'INSERT INTO pv (k, b) VALUES ({k}, ?)',
         [P(WCHAR, VARBINARY, '0a0B'.encode('utf-16-le'))], 'ok count 1 | ok rows 0a0b',
         reference=True, check="SELECT encode(b, 'hex') FROM pv WHERE " + K),
    Case('bytes read back as bytes', 'SELECT encode(?, \'hex\')', [P(BINARY, VARBINARY, b'\0\xff\'\\')],
         'ok rows 00ff275c', reference=True),
    Case('text that is no hexadecimal as varbinary', 'INSERT INTO pv (k, b) VALUES ({k}, ?)',
         [P(CHAR, VARBINARY, b'\\x666f', SQL_NTS)], 'error 22018 | ok rows 0',
         check='SELECT count(*) FROM pv WHERE ' + K),
    Case('timestamp escape as a timestamp', 'INSERT INTO pv (k, ts) VALUES ({k}, ?)',
         [P(CHAR, TIMESTAMP, b"{ts '2011-04-22 01:23:45'}", SQL_NTS)], 'ok count 1 | ok rows 2011-04-22 01:23:45',
         reference=True, check='SELECT ts::text FROM pv WHERE ' + K),
    Case('date escape as a date', 'INSERT INTO pv (k, d) VALUES ({k}, ?)',
         [P(CHAR, DATE, b"{d '0999-04-22'}", SQL_NTS)], 'ok count 1 | ok rows 0999-04-22',
         reference=True, check='SELECT d::text FROM pv WHERE ' + K),
    Case('time escape as a time', 'INSERT INTO pv (k, tm) VALUES ({k}, ?)',
         [P(CHAR, TIME, b"{t '01:23:45'}", SQL_NTS)], 'ok count 1 | ok rows 01:23:45',
         reference=True, check='SELECT tm::text FROM pv WHERE ' + K),
    Case('escape with blanks and capitals', 'SELECT ?::timestamp::text',
         [P(WCHAR, TIMESTAMP, " { TS '2011-04-22 01:23:45' } ".encode('utf-16-le'))], 'ok rows 2011-04-22 01:23:45'),
    # ---- a number has the type it was bound as -------------------------------------------------------
    # (psqlODBC sends a double as 17 digits and leaves most parameters untyped: it answers otherwise.)
    Case('a double reads back as one', 'SELECT ?', [P(DOUBLE, SQLDOUBLE, dbl(0.1))], 'ok rows 0.1'),
    Case('a huge double reads back as one', 'SELECT ?', [P(DOUBLE, SQLDOUBLE, dbl(-1e300))], 'ok rows -1e+300'),
    Case('a double is a double', 'SELECT pg_typeof(?)::text', [P(DOUBLE, SQLDOUBLE, dbl(1))],
         'ok rows double precision'),
    Case('a real is a real', 'SELECT pg_typeof(?)::text', [P(FLOAT, REAL, flt(1.25))], 'ok rows real'),
    Case('a smallint is a smallint', 'SELECT pg_typeof(?)::text', [P(SLONG, SMALLINT, long(-7))], 'ok rows smallint'),
    Case('a double into a float8 column keeps its bits', 'INSERT INTO pv (k, f) VALUES ({k}, ?)',
         [P(DOUBLE, SQLDOUBLE, dbl(0.1))], 'ok count 1 | ok rows same', reference=True,
         check="SELECT CASE WHEN f = 0.1::float8 THEN 'same' ELSE f::text END FROM pv WHERE " + K),
    Case('an integer past its type', 'SELECT ?', [P(SBIGINT, INTEGER, big(5000000000))], 'error 22003'),
    Case('typed numbers where only a plain value may stand',
         'SELECT g FROM generate_series(1, 5) g ORDER BY g OFFSET ? ROWS FETCH FIRST ? ROWS ONLY',
         [P(SBIGINT, BIGINT, big(1)), P(DOUBLE, SQLDOUBLE, dbl(2))], 'ok rows 2;3'),
    Case('a smallint past its type', 'INSERT INTO pv (k, n) VALUES ({k}, ?)', [P(SLONG, SMALLINT, long(40000))],
         'error 22003 | ok rows 0', check='SELECT count(*) FROM pv WHERE ' + K),
    # ---- a parameter the text does not use is not read ---------------------------------------------
    Case('unused parameter holding a NUL', 'SELECT 1', [P(CHAR, VARCHAR, b'x\0y')], 'ok rows 1',
         reference=True, bound=True),
    Case('unused parameter at execution', 'SELECT 1', [P(CHAR, VARCHAR, b'never', dae=True)], 'ok rows 1',
         reference=True, bound=True),
    Case('one of two used', 'SELECT ?::text', [P(CHAR, VARCHAR, b'one', SQL_NTS), P(CHAR, VARCHAR, b'x\0y')],
         'ok rows one', reference=True, bound=True),
    Case('unused parameter whose buffers are gone', 'SELECT 42', [P(CHAR, VARCHAR, b'', gone=True)], 'ok rows 42',
         reference=True, bound=True),
    Case('one of two used, the other gone', 'SELECT ?::text',
         [P(CHAR, VARCHAR, b'one', SQL_NTS), P(WCHAR, VARCHAR, b'', gone=True)], 'ok rows one', reference=True,
         bound=True),
    # ---- a parameter array over rows: one result per row -------------------------------------------
    Case('insert returning over an array', 'INSERT INTO pr (k) VALUES (?) RETURNING k, k * 2',
         [P(SLONG, INTEGER, [long(10), long(20), long(30)])],
         'ok rows 10|20 / rows 20|40 / rows 30|60 processed=3 status=0,0,0',
         reference=True, setup='DELETE FROM pr',
         rows=3, repeater=False),
    Case('delete returning over an array', 'DELETE FROM pr WHERE k = ? RETURNING k',
         [P(SLONG, INTEGER, [long(10), long(99), long(30)])],
         'ok rows 10 / rows  / rows 30 processed=3 status=0,0,0',
         reference=True,
         setup='DELETE FROM pr; INSERT INTO pr (k) VALUES (10), (20), (30)', rows=3, repeater=False),
    Case('select over an array', 'SELECT ? + 1', [P(SLONG, INTEGER, [long(1), long(2), long(3)])],
         'ok rows 2 / rows 3 / rows 4 processed=3 status=0,0,0',
         reference=True, rows=3, repeater=False),
    Case('insert over an array', 'INSERT INTO pr (k) VALUES (?)', [P(SLONG, INTEGER, [long(1), long(2), long(3)])],
         'ok count 3 processed=3 status=0,0,0', setup='DELETE FROM pr', rows=3, repeater=False),
    Case('a failing row among rows returning', 'INSERT INTO pr (k) VALUES (?) RETURNING k',
         [P(SLONG, INTEGER, [long(10), long(20), long(30)])],
         'info 23505 rows 10 / rows 30 processed=3 status=0,5,0',
         setup='DELETE FROM pr; INSERT INTO pr (k) VALUES (20)', rows=3, repeater=False),
    Case('data at execution over an array returning', 'INSERT INTO pr (k, t) VALUES (?, ?) RETURNING t',
         [P(SLONG, INTEGER, [long(1), long(2), long(3)]), P(CHAR, VARCHAR, [b'v1', b'v2', b'v3'], dae=True)],
         'asked=1,2,3 ok rows v1 / rows v2 / rows v3 processed=3 status=0,0,0',
         reference=True, setup='DELETE FROM pr',
         rows=3, repeater=False),
    Case('data at execution over an array', 'INSERT INTO pr (k, t) VALUES (?, ?)',
         [P(SLONG, INTEGER, [long(1), long(2), long(3)]), P(CHAR, VARCHAR, [b'v1', b'v2', b'v3'], dae=True)],
         'asked=1,2,3 ok count 3 processed=3 status=0,0,0', setup='DELETE FROM pr', rows=3, repeater=False),
]


def outcome(rc, stmt):
    if rc == 0:
        return 'ok'
    if rc == 1:
        return 'info ' + state_of(3, stmt)
    if rc == 99:
        return 'needs data'
    return 'error ' + state_of(3, stmt)


def results(stmt):
    """Every result of the execution, through SQLMoreResults."""
    out = []
    while True:
        n = SMALL()
        odbc.SQLNumResultCols(stmt, ctypes.byref(n))
        if n.value == 0:
            c = LEN()
            odbc.SQLRowCount(stmt, ctypes.byref(c))
            out.append('count %d' % c.value)
        else:
            rows = []
            while odbc.SQLFetch(stmt) in (0, 1):
                cells = []
                for col in range(1, n.value + 1):
                    buf = ctypes.create_string_buffer(4000)
                    ind = LEN()
                    odbc.SQLGetData(stmt, col, CHAR, buf, 4000, ctypes.byref(ind))
                    cells.append('NULL' if ind.value == SQL_NULL_DATA else buf.value.decode('utf-8', 'replace'))
                rows.append('|'.join(cells))
            out.append('rows ' + ';'.join(rows))
        if odbc.SQLMoreResults(stmt) not in (0, 1):
            return ' / '.join(out)


def simple(dbc, sql):
    stmt = H()
    odbc.SQLAllocHandle(3, dbc, ctypes.byref(stmt))
    rc = odbc.SQLExecDirect(stmt, sql.encode(), SQL_NTS)
    answer = outcome(rc, stmt) + (' ' + results(stmt) if rc in (0, 1) else '')
    odbc.SQLFreeHandle(3, stmt)
    return answer


def run_case(dbc, case, road, key):
    if case.setup:
        simple(dbc, case.setup)
    stmt = H()
    odbc.SQLAllocHandle(3, dbc, ctypes.byref(stmt))
    rows = case.rows
    processed = ctypes.c_uint64(0)
    status = (ctypes.c_ushort * rows)(*([99] * rows))
    if rows > 1:
        odbc.SQLSetStmtAttr(stmt, 22, H(rows), 0)
        odbc.SQLSetStmtAttr(stmt, 21, ctypes.cast(ctypes.byref(processed), H), 0)
        odbc.SQLSetStmtAttr(stmt, 20, ctypes.cast(status, H), 0)
    keep = []
    for number, p in enumerate(case.params, 1):
        # Column-wise: one element per row; characters and bytes with room for a terminator, the
        # fixed-size types at their own size.
        element = max(len(v) for v in p.values) + (2 if p.ctype in (CHAR, WCHAR, BINARY) else 0)
        buffer = ctypes.create_string_buffer(b''.join(v.ljust(element, b'\0') for v in p.values), element * rows)
        if p.dae:
            lengths = [SQL_DATA_AT_EXEC] * rows
        elif p.length is not None:
            lengths = [p.length] * rows
        else:
            lengths = [len(v) for v in p.values]
        indicators = (LEN * rows)(*lengths)
        keep.append((buffer, indicators, element))
        if p.gone:
            odbc.SQLBindParameter(stmt, number, 1, p.ctype, p.sqltype, p.size, p.digits, GONE, 8,
                                  ctypes.cast(GONE, ctypes.POINTER(LEN)))
            continue
        odbc.SQLBindParameter(stmt, number, 1, p.ctype, p.sqltype, p.size, p.digits, buffer, element, indicators)
    sql = case.sql.replace('{k}', str(key))
    rc = execute(stmt, sql.encode(), road)
    asked = []
    token = H()
    while rc == 99:
        rc = odbc.SQLParamData(stmt, ctypes.byref(token))
        if rc != 99:
            break
        asked.append(str(processed.value))
        # The token is in the parameter's buffer; the processed count names the row asked for.
        row = processed.value - 1 if rows > 1 else 0
        for (buffer, indicators, element), p in zip(keep, case.params):
            base = ctypes.addressof(buffer)
            if p.dae and base <= token.value < base + element * rows:
                value = p.values[row]
                odbc.SQLPutData(stmt, ctypes.cast(ctypes.c_char_p(value), H), len(value))
    answer = ('asked=%s ' % ','.join(asked) if asked else '') + outcome(rc, stmt)
    if rc in (0, 1):
        answer += ' ' + results(stmt)
    if rows > 1:
        answer += ' processed=%d status=%s' % (processed.value, ','.join(str(s) for s in status))
    odbc.SQLFreeHandle(3, stmt)
    if case.check:
        answer += ' | ' + simple(dbc, case.check.replace('{k}', str(key)))
    return answer


def matches(want, got):
    # "error" alone stands for any SQLSTATE: psqlODBC words some refusals in its own state.
    if want.startswith('error |') or want == 'error':
        return got.startswith('error ') and got.split(' | ')[1:] == want.split(' | ')[1:]
    return want == got


env, dbc = H(), H()
odbc.SQLAllocHandle(1, None, ctypes.byref(env))
odbc.SQLSetEnvAttr(env, 200, H(3), 0)
odbc.SQLAllocHandle(2, env, ctypes.byref(dbc))
if '=' in CONN:
    connected = odbc.SQLDriverConnect(dbc, None, CONN.encode(), SQL_NTS, None, 0, None, 0)
else:
    connected = odbc.SQLConnect(dbc, CONN.encode(), SQL_NTS, sys.argv[3].encode(), SQL_NTS, sys.argv[4].encode(),
                                SQL_NTS)
if connected not in (0, 1):
    print('FAIL connect', state_of(2, dbc))
    sys.exit(1)
key = 0
for case in CASES:
    want = case.reference if ROLE == 'reference' else case.expect
    if (ROLE == 'reference' and want is None) or (ROLE == 'repeater' and not case.repeater) or \
            (ROLE == 'bound' and not case.bound):
        continue
    for road in ('direct', 'prepared'):
        key += 1
        got = run_case(dbc, case, road, key)
        if ROLE == 'texts' or matches(want, got):
            print('ok %s %s' % (case.name, road))
        else:
            print('FAIL %s %s: got %s, want %s' % (case.name, road, got, want))
        sys.stdout.flush()
print('done')
