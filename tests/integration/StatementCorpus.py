# A corpus of everyday statements through the unixODBC Driver Manager with ctypes, each run on every
# road: SQLExecDirect with bound parameters, SQLPrepare once and SQLExecute three times (the later
# runs are the ones a server-side prepared statement serves), both again inside a transaction
# (autocommit off, a SELECT after them telling whether the transaction lived, then a rollback), and
# a parameter array. Every run prints one line: return code and SQLSTATE, the described columns
# (name, SQL type, size, digits), the rows as text and the row count. The same corpus on two data
# sources must print the same lines; the test compares them.
#
# argv: connection string. The last line, "prepared <n>", counts the statements the server holds
# parsed for the session, to tell which road the data source took.
import ctypes
import struct
import sys

from OdbcCtypes import H, LEN, SMALL, SQL_NTS, SQL_NULL_DATA, first_record, odbc

CONN = sys.argv[1]

CHAR, WCHAR, BINARY, SLONG, SBIGINT, FLOAT, DOUBLE = 1, -8, -2, -16, -25, 7, 8
C_DATE, C_TIME, C_TIMESTAMP = 91, 92, 93
S_CHAR, S_VARCHAR, S_WVARCHAR, S_LONGVARCHAR = 1, 12, -9, -1
S_INTEGER, S_SMALLINT, S_BIGINT, S_NUMERIC, S_REAL, S_FLOAT, S_DOUBLE, S_BIT = 4, 5, -5, 2, 7, 6, 8, -7
S_DATE, S_TIME, S_TIMESTAMP, S_VARBINARY = 91, 92, 93, -3

odbc.SQLDescribeCol.argtypes = [H, ctypes.c_ushort, ctypes.c_char_p, SMALL, ctypes.POINTER(SMALL),
                                ctypes.POINTER(SMALL), ctypes.POINTER(ctypes.c_uint64), ctypes.POINTER(SMALL),
                                ctypes.POINTER(SMALL)]
odbc.SQLSetConnectAttr.argtypes = [H, ctypes.c_int, H, ctypes.c_int]
odbc.SQLEndTran.argtypes = [SMALL, H, SMALL]


def text(v):
    return None if v is None else v.encode()


def wide(v):
    return v.encode('utf-16-le')


def D(y, m, d):
    return struct.pack('<hHH', y, m, d)


def T(h, m, s):
    return struct.pack('<HHH', h, m, s)


def TS(y, mo, d, h, mi, s, f):
    return struct.pack('<hHHHHHI', y, mo, d, h, mi, s, f)


def i32(v):
    return struct.pack('<i', v)


def i64(v):
    return struct.pack('<q', v)


def dbl(v):
    return struct.pack('<d', v)


def flt(v):
    return struct.pack('<f', v)


def seconds(negative, whole, micros):
    """SQL_INTERVAL_STRUCT of SQL_IS_SECOND: sign, then day, hour, minute, second, fraction."""
    return struct.pack('<iH2x5I', 6, 1 if negative else 0, 0, 0, 0, whole, micros)


IV_SECOND = 106


VC = (CHAR, S_VARCHAR)

# (name, text, [(C type, SQL type, [value per row])])
CASES = [
    ('integer alone', 'SELECT ?', [(SLONG, S_INTEGER, [i32(5)])]),
    ('smallint alone', 'SELECT ?', [(SLONG, S_SMALLINT, [i32(-7)])]),
    ('int4 edge', 'SELECT ?', [(SBIGINT, S_BIGINT, [i64(-2147483648)])]),
    ('past int4', 'SELECT ?', [(SBIGINT, S_BIGINT, [i64(5000000000)])]),
    ('int8 edge', 'SELECT ?', [(SBIGINT, S_BIGINT, [i64(-9223372036854775808)])]),
    ('huge number as text', 'SELECT ?', [(CHAR, S_NUMERIC, [b'123456789012345678901234567890.5'])]),
    ('negative text number', 'select ?*2', [(CHAR, S_NUMERIC, [b'-0.25'])]),
    ('double', 'SELECT ? * 2.5', [(DOUBLE, S_DOUBLE, [dbl(1.5)])]),
    ('double huge', 'SELECT ?', [(DOUBLE, S_DOUBLE, [dbl(-1e300)])]),
    ('text alone', 'SELECT ?', [(*VC, [b'abc'])]),
    ('null alone', 'SELECT ?', [(*VC, [None])]),
    ('null text is null', 'SELECT ? IS NULL', [(*VC, [None])]),
    ('text is null', 'SELECT ? IS NULL', [(*VC, [b'x'])]),
    ('integer is null', 'SELECT ? IS NULL', [(SLONG, S_INTEGER, [i32(1)])]),
    ('typeof text', 'SELECT pg_typeof(?)', [(*VC, [b'x'])]),
    ('typeof integer', 'SELECT pg_typeof(?)', [(SLONG, S_INTEGER, [i32(1)])]),
    ('concat integer', "SELECT ? || 'x'", [(SLONG, S_INTEGER, [i32(5)])]),
    ('concat texts', 'SELECT ?||?', [(*VC, [b'a']), (*VC, [b'b'])]),
    ('text plus one, no blanks', 'select ?+1', [(*VC, [b'41'])]),
    ('minus negative', 'SELECT 10-?', [(SLONG, S_INTEGER, [i32(-5)])]),
    ('unary minus', 'SELECT -?', [(SLONG, S_INTEGER, [i32(-5)])]),
    ('cast and comment', 'SELECT ?::numeric(10,2) /* two places */', [(*VC, [b'12.345'])]),
    ('line comment', 'SELECT ? -- a ? in a comment', [(SLONG, S_INTEGER, [i32(3)])]),
    ('marker in a literal', "SELECT '?', ?", [(*VC, [b'q'])]),
    ('quote and backslash', 'SELECT ?', [(*VC, [b"it's a \\ back"])]),
    ('wide text', 'SELECT ?', [(WCHAR, S_WVARCHAR, [wide('caf\u00e9')])]),
    ('keywords any case', 'SeLeCt ? As "Mixed", ? aS x', [(SLONG, S_INTEGER, [i32(1)]), (*VC, [b'y'])]),
    ('bit', 'SELECT ?', [(SLONG, S_BIT, [i32(1)])]),
    ('date alone', 'SELECT ?', [(C_DATE, S_DATE, [D(99, 5, 1)])]),
    ('date arithmetic', 'SELECT ? + 1', [(C_DATE, S_DATE, [D(999, 12, 31)])]),
    ('time', 'SELECT ?::time', [(C_TIME, S_TIME, [T(23, 59, 58)])]),
    ('timestamp plus interval', "SELECT ? + interval '1 day'", [(C_TIMESTAMP, S_TIMESTAMP,
                                                                  [TS(1500, 2, 28, 12, 0, 0, 500000000)])]),
    ('bytes equal', "SELECT decode('00ff', 'hex') = ?", [(BINARY, S_VARBINARY, [b'\x00\xff'])]),
    ('bytes alone', 'SELECT ?', [(BINARY, S_VARBINARY, [b'\x01\x02'])]),
    ('bytes length', 'SELECT length(?), ?', [(BINARY, S_VARBINARY, [b'\x00\x00\x07']), (BINARY, S_VARBINARY, [None])]),
    ('interval alone', 'SELECT ?', [(IV_SECOND, IV_SECOND, [seconds(False, 4, 250000)])]),
    ('interval negated', 'SELECT -?, ? + 1', [(IV_SECOND, IV_SECOND, [seconds(True, 90, 0)]), (CHAR, S_VARCHAR, [b'2'])]),
    ('text into numeric column', 'INSERT INTO corpus (n) VALUES (?) RETURNING n', [(*VC, [b'1.50'])]),
    ('text into date column', 'INSERT INTO corpus (d) VALUES (?) RETURNING d', [(*VC, [b'0999-01-02'])]),
    ('bad date', 'INSERT INTO corpus (d) VALUES (?)', [(*VC, [b'2020-13-45'])]),
    ('numeric column compare', 'SELECT count(*) FROM corpus WHERE n = ?', [(*VC, [b'1.5'])]),
    ('integer column compare', 'SELECT count(*) FROM corpus WHERE k = ?', [(*VC, [b'1'])]),
    ('text column like', "SELECT count(*) FROM corpus WHERE t LIKE ?", [(*VC, [b'a%'])]),
    ('in list', 'SELECT k FROM corpus WHERE k IN (?, ?) ORDER BY k', [(SLONG, S_INTEGER, [i32(1)]),
                                                                     (SLONG, S_INTEGER, [i32(2)])]),
    ('update none', 'UPDATE corpus SET t = ? WHERE k < 0', [(*VC, [b'z'])]),
    ('delete none', 'DELETE FROM corpus WHERE t = ?', [(*VC, [b'nothing like it'])]),
    ('with', 'WITH w AS (SELECT ? AS a) SELECT a, a + 1 FROM w', [(SLONG, S_INTEGER, [i32(41)])]),
    ('values', 'VALUES (?, ?)', [(*VC, [b'v']), (SLONG, S_INTEGER, [i32(2)])]),
    ('coalesce null', "SELECT coalesce(?, 'z')", [(*VC, [None])]),
    ('case', 'SELECT CASE WHEN ? > 0 THEN ? ELSE 0 END', [(SLONG, S_INTEGER, [i32(1)]), (*VC, [b'7'])]),
    ('division by zero', 'SELECT 1/?', [(SLONG, S_INTEGER, [i32(0)])]),
    ('bad integer text', 'SELECT ?::int', [(*VC, [b'abc'])]),
    ('missing table', 'SELECT * FROM no_such_table WHERE a = ?', [(SLONG, S_INTEGER, [i32(1)])]),
    ('syntax error', 'SELEC ?', [(SLONG, S_INTEGER, [i32(1)])]),
    ('two statements', 'SELECT 1; SELECT ?', [(SLONG, S_INTEGER, [i32(2)])]),
    ('dollar quotes', 'SELECT $$d$$ || ?', [(*VC, [b'e'])]),
    ('no parameters', 'SELECT k, t FROM corpus WHERE k = 1', []),
    ('an array', 'INSERT INTO corpus (t, n) VALUES (?, ?) RETURNING t, n',
     [(*VC, [b'r1', b'r2', None]), (SLONG, S_INTEGER, [i32(1), i32(-2), i32(2147483647)])]),
    ('an array over a query', 'SELECT ? + 1', [(SLONG, S_INTEGER, [i32(1), i32(2)])]),
    # Where only a plain value may stand: a typed value must still be one.
    ('offset and fetch first', 'SELECT k FROM corpus ORDER BY k OFFSET ? ROWS FETCH FIRST ? ROWS ONLY',
     [(SBIGINT, S_BIGINT, [i64(0)]), (DOUBLE, S_DOUBLE, [dbl(1)])]),
]

# Values that change their shape from one execution to the next, as a client's bound buffers do
# (a double that is whole, then not, then whole again; a number at its type's edges and past them;
# NULL in between): (name, text, [(C type, SQL type)], [[value per parameter] per execution]). Each
# road runs every execution in turn on one statement (SQLExecute again and again after one
# SQLPrepare, SQLExecDirect again and again), and the parameter array runs them as its rows.
SHAPES = [
    ('double shapes', 'SELECT ?', [(DOUBLE, S_DOUBLE)],
     [[dbl(1)], [dbl(1.25)], [dbl(0.75)], [dbl(1.0)], [dbl(-1e300)], [None], [dbl(0.1)], [dbl(1e300)], [dbl(-0.0)]]),
    ('double arithmetic', 'SELECT ? * 2, ? / 4', [(DOUBLE, S_DOUBLE), (DOUBLE, S_FLOAT)],
     [[dbl(1), dbl(3)], [dbl(0.5), dbl(1.5)], [None, dbl(2)], [dbl(-1e300), dbl(1e-300)]]),
    ('double into float8', 'INSERT INTO corpus (f) VALUES (?) RETURNING f, f = 0.1::float8',
     [(DOUBLE, S_DOUBLE)], [[dbl(0.1)], [dbl(1)], [dbl(1.25)], [None], [dbl(2.2250738585072014e-308)]]),
    ('double into numeric', 'INSERT INTO corpus (n) VALUES (?) RETURNING n', [(DOUBLE, S_DOUBLE)],
     [[dbl(1.5)], [dbl(2)], [dbl(1e10)], [dbl(1e300)]]),
    ('double against numeric', 'SELECT count(*) FROM corpus WHERE n = ?', [(DOUBLE, S_DOUBLE)],
     [[dbl(1.5)], [dbl(1)], [None], [dbl(1.50)]]),
    ('real shapes', 'SELECT ?', [(FLOAT, S_REAL)], [[flt(0.1)], [flt(1)], [flt(3.4e38)], [None], [flt(-2.5)]]),
    ('double as numeric', 'SELECT ?', [(DOUBLE, S_NUMERIC)], [[dbl(1)], [dbl(1.25)], [dbl(-1e20)]]),
    ('double as integer', 'SELECT ?', [(DOUBLE, S_INTEGER)], [[dbl(1)], [dbl(1.5)], [dbl(2)], [dbl(-2.5)]]),
    ('integer shapes', 'SELECT ?', [(SBIGINT, S_INTEGER)],
     [[i64(1)], [i64(-2147483648)], [i64(2147483647)], [None], [i64(5000000000)], [i64(-5)]]),
    ('smallint shapes', 'SELECT -?', [(SLONG, S_SMALLINT)], [[i32(7)], [i32(-32767)], [i32(40000)], [i32(0)]]),
    ('bigint shapes', 'SELECT ? + 1', [(SBIGINT, S_BIGINT)],
     [[i64(1)], [i64(9223372036854775806)], [i64(-9223372036854775808)], [None], [i64(9223372036854775807)]]),
    ('text numbers as integer', 'SELECT 10-?', [(CHAR, S_INTEGER)],
     [[b'5'], [b'-5'], [b'1.5'], [b'99999999999'], [b'x'], [None]]),
    ('text numbers as numeric', 'SELECT ?', [(CHAR, S_NUMERIC)], [[b'1'], [b'1.25'], [b'-1e30'], [b'1e-3']]),
    # n is numeric(10,2): 100000000 does not fit it.
    ('mixed insert', 'INSERT INTO corpus (n, t, f) VALUES (?, ?, ?) RETURNING n, t, f',
     [(SLONG, S_INTEGER), (CHAR, S_VARCHAR), (DOUBLE, S_DOUBLE)],
     [[i32(100), b'a', dbl(1)], [i32(-101), b'bb', dbl(1.25)], [i32(102), None, dbl(1.5)], [i32(103), b'd', None],
      [None, b'e', dbl(1.0)], [i32(100000000), b'too large', dbl(2)], [i32(0), b'', dbl(0.75)]]),
    # A double or real given whole to a column (t text, n numeric(10,2), f float8) takes the column's
    # type from all its digits; inside an expression (? * 1, excluded.n + ?, f = ?) it stays what it
    # was bound as.
    ('doubles given to columns', 'INSERT INTO corpus (t, n, f) VALUES (?, ?, ?), (?, ?, ? * 1) RETURNING t, n, f',
     [(DOUBLE, S_DOUBLE), (DOUBLE, S_DOUBLE), (DOUBLE, S_DOUBLE), (FLOAT, S_REAL), (FLOAT, S_REAL), (DOUBLE, S_FLOAT)],
     [[dbl(1 / 3), dbl(1234.565), dbl(0.1), flt(0.1), flt(2.5), dbl(1 / 3)],
      [dbl(1e300), dbl(-0.005), dbl(123456789012345680000.0), flt(1 / 3), flt(-7.125), dbl(1e-300)],
      [None, dbl(1e10), dbl(-2.5), None, flt(3.4e38), None], [dbl(1), dbl(1), dbl(1), flt(1), flt(1), dbl(1)]]),
    ('doubles set by an update', 'update corpus set n = ?, (t, f) = (?, ?) where k = ? returning n, t, f, f = ?',
     [(DOUBLE, S_DOUBLE)] * 5,
     [[dbl(2.345), dbl(1 / 3), dbl(0.1), dbl(1), dbl(0.1)], [dbl(-1.005), dbl(1e-7), dbl(1 / 3), dbl(1.0), dbl(1 / 3)],
      [None, None, None, dbl(1), None]]),
    ('doubles in an upsert',
     'INSERT INTO corpus (k, n) VALUES (1, ?) ON CONFLICT (k) DO UPDATE SET f = ?, n = excluded.n + ? RETURNING n, f',
     [(DOUBLE, S_DOUBLE)] * 3, [[dbl(1 / 3), dbl(2 / 3), dbl(0.5)], [dbl(99.999), dbl(1e-5), dbl(-0.125)]]),
    ('doubles in a merge', "MERGE INTO corpus c USING (VALUES (1, 'merged'), (-1, 'new')) v(k, t) ON c.k = v.k "
     'WHEN MATCHED THEN UPDATE SET f = ?, t = v.t WHEN NOT MATCHED THEN INSERT (t, n, f) VALUES (v.t, ?, ?)',
     [(DOUBLE, S_DOUBLE)] * 3, [[dbl(1 / 3), dbl(2.675), dbl(2 / 3)], [dbl(0.1), dbl(-3.14159), dbl(1e300)]]),
    ('what the merge left', 'SELECT t, n, f FROM corpus WHERE t = ? ORDER BY k', [(CHAR, S_VARCHAR)],
     [[b'merged'], [b'new']]),
]


def state_of(handle):
    record = first_record(3, handle)
    return record[0] if record else '-'


def results(stmt):
    out = []
    while True:
        cols = SMALL()
        odbc.SQLNumResultCols(stmt, ctypes.byref(cols))
        described = []
        for c in range(1, cols.value + 1):
            name = ctypes.create_string_buffer(128)
            nl, ty, dg, nu = SMALL(), SMALL(), SMALL(), SMALL()
            size = ctypes.c_uint64()
            odbc.SQLDescribeCol(stmt, c, name, 128, ctypes.byref(nl), ctypes.byref(ty), ctypes.byref(size),
                                ctypes.byref(dg), ctypes.byref(nu))
            described.append('%s:%d:%d:%d' % (name.value.decode(), ty.value, size.value, dg.value))
        rows = []
        if cols.value > 0:
            while odbc.SQLFetch(stmt) in (0, 1):
                row = []
                for c in range(1, cols.value + 1):
                    buf = ctypes.create_string_buffer(512)
                    ind = LEN()
                    odbc.SQLGetData(stmt, c, CHAR, buf, 512, ctypes.byref(ind))
                    row.append('NULL' if ind.value == SQL_NULL_DATA else buf.value.decode('utf-8', 'replace'))
                rows.append('(' + ','.join(row) + ')')
        count = LEN()
        odbc.SQLRowCount(stmt, ctypes.byref(count))
        out.append('[%s] %s count=%d' % (' '.join(described), ' '.join(rows), count.value))
        if odbc.SQLMoreResults(stmt) not in (0, 1):
            return ' ; '.join(out)


def answer(rc, stmt):
    if rc in (0, 1):
        return 'rc=%d %s %s' % (rc, state_of(stmt) if rc == 1 else '', results(stmt))
    return 'rc=%d %s' % (rc, state_of(stmt))


def bind(stmt, params):
    keep = []
    rows = max([len(p[2]) for p in params] or [1])
    odbc.SQLSetStmtAttr(stmt, 22, H(rows), 0)  # SQL_ATTR_PARAMSET_SIZE
    for number, (ctype, sqltype, values) in enumerate(params, 1):
        element = max(len(v) for v in values if v is not None) if any(v is not None for v in values) else 1
        element += 2 if ctype in (CHAR, WCHAR, BINARY) else 0
        buffer = ctypes.create_string_buffer(b''.join((v or b'').ljust(element, b'\0') for v in values),
                                             element * rows)
        lengths = [SQL_NULL_DATA if v is None else (SQL_NTS if ctype == CHAR else len(v)) for v in values]
        indicators = (LEN * rows)(*lengths)
        keep.append((buffer, indicators))
        odbc.SQLBindParameter(stmt, number, 1, ctype, sqltype, 40, 6, buffer, element, indicators)
    return keep


def run_shapes(dbc, name, sql, params, executions, road):
    """One line for the executions of a SHAPES case on one road."""
    transaction = road.endswith('in a transaction')
    if transaction:
        odbc.SQLSetConnectAttr(dbc, 102, H(0), 0)  # SQL_ATTR_AUTOCOMMIT off
    stmt = H()
    odbc.SQLAllocHandle(3, dbc, ctypes.byref(stmt))
    got = []
    if road == 'array':
        # Every execution a row of one parameter array.
        keep = bind(stmt, [(ctype, sqltype, [e[k] for e in executions]) for k, (ctype, sqltype) in enumerate(params)])
        got.append(answer(odbc.SQLExecDirect(stmt, sql.encode(), SQL_NTS), stmt))
    else:
        buffers = []
        for number, (ctype, sqltype) in enumerate(params, 1):
            element = max(len(e[number - 1]) for e in executions if e[number - 1] is not None) + 2
            buffers.append((ctypes.create_string_buffer(element), LEN(), element))
            buffer, indicator, _ = buffers[-1]
            odbc.SQLBindParameter(stmt, number, 1, ctype, sqltype, 40, 6, buffer, element, ctypes.byref(indicator))
        if road.startswith('prepared'):
            rc = odbc.SQLPrepare(stmt, sql.encode(), SQL_NTS)
            got.append('prepare rc=%d %s' % (rc, state_of(stmt) if rc != 0 else ''))
        for values in executions:
            # The same buffers with the next values, as a client binds once and executes on.
            for (buffer, indicator, element), (ctype, _), value in zip(buffers, params, values):
                ctypes.memmove(buffer, (value or b'').ljust(element, b'\0'), element)
                indicator.value = SQL_NULL_DATA if value is None else (SQL_NTS if ctype == CHAR else len(value))
            rc = odbc.SQLExecute(stmt) if road.startswith('prepared') else odbc.SQLExecDirect(stmt, sql.encode(),
                                                                                              SQL_NTS)
            got.append(answer(rc, stmt))
            odbc.SQLFreeStmt(stmt, 0)  # SQL_CLOSE
    odbc.SQLFreeHandle(3, stmt)
    if transaction:
        got.append(alive(dbc))
        odbc.SQLEndTran(2, dbc, 1)  # SQL_ROLLBACK
        odbc.SQLSetConnectAttr(dbc, 102, H(1), 0)
    print('%s | %s | %s' % (name, road, ' || '.join(got)))
    sys.stdout.flush()


def alive(dbc):
    stmt = H()
    odbc.SQLAllocHandle(3, dbc, ctypes.byref(stmt))
    rc = odbc.SQLExecDirect(stmt, b'SELECT 1', SQL_NTS)
    state = 'alive' if rc in (0, 1) else 'dead ' + state_of(stmt)
    odbc.SQLFreeHandle(3, stmt)
    return state


def run(dbc, name, sql, params, road):
    transaction = road.endswith('in a transaction')
    if transaction:
        odbc.SQLSetConnectAttr(dbc, 102, H(0), 0)  # SQL_ATTR_AUTOCOMMIT off
    stmt = H()
    odbc.SQLAllocHandle(3, dbc, ctypes.byref(stmt))
    keep = bind(stmt, params)
    got = []
    if road.startswith('prepared'):
        rc = odbc.SQLPrepare(stmt, sql.encode(), SQL_NTS)
        got.append('prepare rc=%d %s' % (rc, state_of(stmt) if rc != 0 else ''))
        for _ in range(3):
            got.append(answer(odbc.SQLExecute(stmt), stmt))
            odbc.SQLFreeStmt(stmt, 0)  # SQL_CLOSE
    else:
        for _ in range(2 if transaction else 1):
            got.append(answer(odbc.SQLExecDirect(stmt, sql.encode(), SQL_NTS), stmt))
            odbc.SQLFreeStmt(stmt, 0)
    odbc.SQLFreeHandle(3, stmt)
    del keep
    if transaction:
        got.append(alive(dbc))
        odbc.SQLEndTran(2, dbc, 1)  # SQL_ROLLBACK
        odbc.SQLSetConnectAttr(dbc, 102, H(1), 0)
    print('%s | %s | %s' % (name, road, ' || '.join(got)))
    sys.stdout.flush()


env, dbc = H(), H()
odbc.SQLAllocHandle(1, None, ctypes.byref(env))
odbc.SQLSetEnvAttr(env, 200, H(3), 0)
odbc.SQLAllocHandle(2, env, ctypes.byref(dbc))
if odbc.SQLDriverConnect(dbc, None, CONN.encode(), SQL_NTS, None, 0, None, 0) not in (0, 1):
    print('FAIL connect')
    sys.exit(1)
for name, sql, params in CASES:
    for road in ('direct', 'prepared', 'direct in a transaction', 'prepared in a transaction'):
        run(dbc, name, sql, params, road)
for name, sql, params, executions in SHAPES:
    for road in ('direct', 'prepared', 'direct in a transaction', 'prepared in a transaction', 'array'):
        run_shapes(dbc, name, sql, params, executions, road)
stmt = H()
odbc.SQLAllocHandle(3, dbc, ctypes.byref(stmt))
# A statement kept prepared, so that the count tells whether the road parses on the server.
kept = bind(stmt, [(SLONG, S_INTEGER, [i32(1)])])
odbc.SQLPrepare(stmt, b'SELECT k FROM corpus WHERE k = ?', SQL_NTS)
for _ in range(3):
    odbc.SQLExecute(stmt)
    odbc.SQLFreeStmt(stmt, 0)
probe = H()
odbc.SQLAllocHandle(3, dbc, ctypes.byref(probe))
odbc.SQLExecDirect(probe, b'SELECT count(*) FROM pg_prepared_statements', SQL_NTS)
odbc.SQLFetch(probe)
buf = ctypes.create_string_buffer(32)
ind = LEN()
odbc.SQLGetData(probe, 1, CHAR, buf, 32, ctypes.byref(ind))
print('prepared %s' % buf.value.decode())
print('done')
