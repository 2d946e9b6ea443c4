# Doubles and reals given whole to a column, through the unixODBC Driver Manager with ctypes: each
# value goes into a numeric(20,6), a numeric(30,20), a float8, a float4, an int4 and a text column
# and is read back as the column holds it, which is what MySQL stores for a bound double (its
# shortest digits into a decimal, the same double into a double, half away from zero into an
# integer), not the 15 digits a float8 keeps on its way into a numeric. Every value takes every road:
# SQLExecDirect of an INSERT, one prepared INSERT executed again with the next value in the same
# buffers, the values as the rows of one parameter array, a prepared UPDATE ... SET c = ?, an INSERT
# ... ON CONFLICT DO UPDATE SET c = ? and a prepared MERGE whose INSERT VALUES gives the value.
# Inside an expression a double stays a double: SELECT ? is described as one.
#
# argv: connection string; role: 'ours' (every case, column and road), or 'reference' (psqlODBC,
# which sends a double as 17 digits of untyped text for the column to read: the doubles bound as
# SQL_DOUBLE or SQL_FLOAT into the columns where that gives the same answer, by SQLExecDirect and
# the prepared INSERT; it narrows a value bound as SQL_REAL to a float first, and writes a float
# with 7 digits).
# The table an (k int PRIMARY KEY, d6 numeric(20,6), d20 numeric(30,20), f8 float8, f4 float4,
# i4 int4, tx text) is there and empty.
# Prints "ok <case>" or "FAIL <case>: got <answer>, want <answer>", then "done".
import ctypes
import math
import struct
import sys

from OdbcCtypes import H, LEN, SMALL, SQL_NTS, SQL_NULL_DATA, first_record, odbc

CONN, ROLE = sys.argv[1], sys.argv[2]

C_SLONG, C_FLOAT, C_DOUBLE = -16, 7, 8
S_INTEGER, S_REAL, S_FLOAT, S_DOUBLE = 4, 7, 6, 8

odbc.SQLDescribeCol.argtypes = [H, ctypes.c_ushort, ctypes.c_char_p, SMALL, ctypes.POINTER(SMALL),
                                ctypes.POINTER(SMALL), ctypes.POINTER(ctypes.c_uint64), ctypes.POINTER(SMALL),
                                ctypes.POINTER(SMALL)]

# numeric(20,6), numeric(30,20), float8, float4, int4, text
COLUMNS = ('d6', 'd20', 'f8', 'f4', 'i4', 'tx')
REFERENCE_COLUMNS = ('d6', 'f8', 'f4')
OVER = 'error 22003'
NOT_INT = 'error 22P02'


def answers(*values):
    return dict(zip(COLUMNS, values))


def dbl(v):
    return struct.pack('<d', v)


def flt(v):
    return struct.pack('<f', v)


# (name, C type, SQL type, value, the answer of each column). A text column takes the number in its
# shortest form, with an exponent where the number has one (1e+300, not 301 digits), which an integer
# column refuses as no integer.
CASES = [
    ('1700000000.123456', C_DOUBLE, S_DOUBLE, dbl(1700000000.123456),
     answers('1700000000.123456', '1700000000.12345600000000000000', '1700000000.123456', '1.7e+09', '1700000000',
             '1700000000.123456')),
    ('1/3', C_DOUBLE, S_DOUBLE, dbl(1 / 3),
     answers('0.333333', '0.33333333333333330000', '0.3333333333333333', '0.33333334', '0', '0.3333333333333333')),
    ('0.1', C_DOUBLE, S_DOUBLE, dbl(0.1), answers('0.100000', '0.10000000000000000000', '0.1', '0.1', '0', '0.1')),
    ('1e300', C_DOUBLE, S_DOUBLE, dbl(1e300), answers(OVER, OVER, '1e+300', OVER, NOT_INT, '1e+300')),
    ('-1e-300', C_DOUBLE, S_DOUBLE, dbl(-1e-300),
     answers('0.000000', '0.00000000000000000000', '-1e-300', OVER, NOT_INT, '-1e-300')),
    ('a double past int8', C_DOUBLE, S_DOUBLE, dbl(123456789012345680000.0),
     answers(OVER, OVER, '1.2345678901234568e+20', '1.2345679e+20', NOT_INT, '1.2345678901234568e+20')),
    ('-2.5', C_DOUBLE, S_DOUBLE, dbl(-2.5),
     answers('-2.500000', '-2.50000000000000000000', '-2.5', '-2.5', '-3', '-2.5')),
    ('a whole double', C_DOUBLE, S_DOUBLE, dbl(1e6),
     answers('1000000.000000', '1000000.00000000000000000000', '1000000', '1e+06', '1000000', '1000000')),
    # A negative zero keeps its sign where the column can hold one, and is 0 elsewhere.
    ('-0', C_DOUBLE, S_DOUBLE, dbl(-0.0), answers('0.000000', '0.00000000000000000000', '-0', '-0', '0', '-0')),
    ('0', C_DOUBLE, S_DOUBLE, dbl(0.0), answers('0.000000', '0.00000000000000000000', '0', '0', '0', '0')),
    ('NaN', C_DOUBLE, S_DOUBLE, dbl(math.nan), answers('NaN', 'NaN', 'NaN', 'NaN', NOT_INT, 'NaN')),
    ('Infinity', C_DOUBLE, S_DOUBLE, dbl(math.inf), answers(OVER, OVER, 'Infinity', 'Infinity', NOT_INT, 'Infinity')),
    ('-Infinity', C_DOUBLE, S_DOUBLE, dbl(-math.inf),
     answers(OVER, OVER, '-Infinity', '-Infinity', NOT_INT, '-Infinity')),
    ('1/3 as SQL_FLOAT', C_DOUBLE, S_FLOAT, dbl(1 / 3),
     answers('0.333333', '0.33333333333333330000', '0.3333333333333333', '0.33333334', '0', '0.3333333333333333')),
    ('2/3 as SQL_REAL', C_DOUBLE, S_REAL, dbl(2 / 3),
     answers('0.666667', '0.66666666666666660000', '0.6666666666666666', '0.6666667', '1', '0.6666666666666666')),
    # A float keeps the fewest digits that read back as the same float.
    ('a real 0.1', C_FLOAT, S_REAL, flt(0.1), answers('0.100000', '0.10000000000000000000', '0.1', '0.1', '0', '0.1')),
    ('a real 1/3', C_FLOAT, S_REAL, flt(1 / 3),
     answers('0.333333', '0.33333334000000000000', '0.33333334', '0.33333334', '0', '0.33333334')),
    ('a real 16777217', C_FLOAT, S_REAL, flt(16777217),
     answers('16777216.000000', '16777216.00000000000000000000', '16777216', '1.6777216e+07', '16777216', '16777216')),
    ('a real 3.4e38', C_FLOAT, S_REAL, flt(3.4e38), answers(OVER, OVER, '3.4e+38', '3.4e+38', NOT_INT, '3.4e+38')),
    ('a real -0', C_FLOAT, S_REAL, flt(-0.0), answers('0.000000', '0.00000000000000000000', '-0', '-0', '0', '-0')),
    ('a real -1.5', C_FLOAT, S_REAL, flt(-1.5), answers('-1.500000', '-1.50000000000000000000', '-1.5', '-1.5', '-2',
                                                        '-1.5')),
]


def outcome(rc, stmt):
    if rc in (0, 1):
        return 'ok'
    record = first_record(3, stmt)
    return 'error ' + (record[0] if record else '-')


def simple(dbc, sql):
    stmt = H()
    odbc.SQLAllocHandle(3, dbc, ctypes.byref(stmt))
    rc = odbc.SQLExecDirect(stmt, sql.encode(), SQL_NTS)
    value = None
    if rc in (0, 1) and odbc.SQLFetch(stmt) in (0, 1):
        buf = ctypes.create_string_buffer(4000)
        ind = LEN()
        odbc.SQLGetData(stmt, 1, 1, buf, 4000, ctypes.byref(ind))
        value = 'NULL' if ind.value == SQL_NULL_DATA else buf.value.decode()
    odbc.SQLFreeHandle(3, stmt)
    if rc not in (0, 1):
        raise SystemExit('FAIL %s: %d' % (sql, rc))
    return value


def stored(dbc, column, key):
    return simple(dbc, 'SELECT %s::text FROM an WHERE k = %d' % (column, key))


def bind(stmt, number, ctype, sqltype, buffer, element, indicators):
    odbc.SQLBindParameter(stmt, number, 1, ctype, sqltype, 30, 0, buffer, element, indicators)


# Each road's text ({c}: the column), the order of its markers (k the key, v the value), whether it
# is prepared once and executed again with each value, and whether the row is there before.
ROADS = {
    'direct': ('INSERT INTO an (k, {c}) VALUES (?, ?)', 'kv', False, False),
    'prepared': ('INSERT INTO an (k, {c}) VALUES (?, ?)', 'kv', True, False),
    'update': ('UPDATE an SET {c} = ? WHERE k = ?', 'vk', True, True),
    'upsert': ('INSERT INTO an (k) VALUES (?) ON CONFLICT (k) DO UPDATE SET {c} = ?', 'kv', False, True),
    'merge': ('MERGE INTO an USING (VALUES (?)) v(k) ON an.k = v.k WHEN MATCHED THEN UPDATE SET {c} = ? '
              'WHEN NOT MATCHED THEN INSERT (k, {c}) VALUES (v.k, ?)', 'kvv', True, False),
}


def run_one_by_one(dbc, cases, column, road, first_key):
    """Each value by SQLExecDirect, or by SQLExecute of one prepared statement: the answer of each."""
    text, order, prepared, existing = ROADS[road]
    sql = text.format(c=column).encode()
    stmt = H()
    odbc.SQLAllocHandle(3, dbc, ctypes.byref(stmt))
    key = ctypes.c_int(0)
    value = ctypes.create_string_buffer(8)
    length = LEN(0)

    def bind_all(ctype, sqltype):
        odbc.SQLFreeStmt(stmt, 3)  # SQL_RESET_PARAMS
        for number, which in enumerate(order, 1):
            if which == 'k':
                bind(stmt, number, C_SLONG, S_INTEGER, ctypes.byref(key), 4, None)
            else:
                bind(stmt, number, ctype, sqltype, value, 8, ctypes.byref(length))

    got = []
    prepared_for = None
    for n, (name, ctype, sqltype, packed, _) in enumerate(cases):
        key.value = first_key + n
        if existing:
            simple(dbc, 'INSERT INTO an (k) VALUES (%d) RETURNING k' % key.value)
        # One binding per C and SQL type, as a client binds: the values of a type take turns in it.
        if prepared_for != (ctype, sqltype):
            bind_all(ctype, sqltype)
            if prepared and odbc.SQLPrepare(stmt, sql, SQL_NTS) not in (0, 1):
                raise SystemExit('FAIL prepare %s' % sql)
            prepared_for = (ctype, sqltype)
        ctypes.memmove(value, packed, len(packed))
        length.value = len(packed)
        rc = odbc.SQLExecute(stmt) if prepared else odbc.SQLExecDirect(stmt, sql, SQL_NTS)
        answer = outcome(rc, stmt)
        odbc.SQLFreeStmt(stmt, 0)  # SQL_CLOSE
        got.append(stored(dbc, column, key.value) if answer == 'ok' else answer)
    odbc.SQLFreeHandle(3, stmt)
    return got


def run_array(dbc, cases, column, first_key):
    """The values of one C and SQL type as the rows of one parameter array."""
    got = []
    groups = []
    for case in cases:
        if groups and groups[-1][0][1:3] == case[1:3]:
            groups[-1].append(case)
        else:
            groups.append([case])
    n = 0
    for group in groups:
        rows = len(group)
        stmt = H()
        odbc.SQLAllocHandle(3, dbc, ctypes.byref(stmt))
        processed = ctypes.c_uint64(0)
        status = (ctypes.c_ushort * rows)()
        odbc.SQLSetStmtAttr(stmt, 22, H(rows), 0)  # SQL_ATTR_PARAMSET_SIZE
        odbc.SQLSetStmtAttr(stmt, 21, ctypes.cast(ctypes.byref(processed), H), 0)
        odbc.SQLSetStmtAttr(stmt, 20, ctypes.cast(status, H), 0)
        keys = (ctypes.c_int * rows)(*range(first_key + n, first_key + n + rows))
        # Column-wise, a fixed-size C type's elements lie at its own size.
        element = len(group[0][3])
        values = ctypes.create_string_buffer(b''.join(c[3] for c in group), element * rows)
        lengths = (LEN * rows)(*[element] * rows)
        bind(stmt, 1, C_SLONG, S_INTEGER, keys, 4, None)
        bind(stmt, 2, group[0][1], group[0][2], values, element, lengths)
        odbc.SQLExecDirect(stmt, ('INSERT INTO an (k, %s) VALUES (?, ?)' % column).encode(), SQL_NTS)
        odbc.SQLFreeHandle(3, stmt)
        for r in range(rows):
            if status[r] in (0, 1):  # SQL_PARAM_SUCCESS, SQL_PARAM_SUCCESS_WITH_INFO
                got.append(stored(dbc, column, keys[r]))
            else:
                # The face offers only the first three records: the status tells the row failed.
                got.append('error')
        n += rows
    return got


def described(dbc, ctype, sqltype, packed, road):
    """The SQL type SQLDescribeCol gives SELECT ? once it ran."""
    stmt = H()
    odbc.SQLAllocHandle(3, dbc, ctypes.byref(stmt))
    value = ctypes.create_string_buffer(packed, 8)
    length = LEN(len(packed))
    bind(stmt, 1, ctype, sqltype, value, 8, ctypes.byref(length))
    if road == 'prepared':
        odbc.SQLPrepare(stmt, b'SELECT ?', SQL_NTS)
        odbc.SQLExecute(stmt)
    else:
        odbc.SQLExecDirect(stmt, b'SELECT ?', SQL_NTS)
    name = ctypes.create_string_buffer(64)
    kind, nl, digits, nullable = SMALL(), SMALL(), SMALL(), SMALL()
    size = ctypes.c_uint64()
    odbc.SQLDescribeCol(stmt, 1, name, 64, ctypes.byref(nl), ctypes.byref(kind), ctypes.byref(size),
                        ctypes.byref(digits), ctypes.byref(nullable))
    odbc.SQLFreeHandle(3, stmt)
    return kind.value


env, dbc = H(), H()
odbc.SQLAllocHandle(1, None, ctypes.byref(env))
odbc.SQLSetEnvAttr(env, 200, H(3), 0)
odbc.SQLAllocHandle(2, env, ctypes.byref(dbc))
if odbc.SQLDriverConnect(dbc, None, CONN.encode(), SQL_NTS, None, 0, None, 0) not in (0, 1):
    print('FAIL connect', first_record(2, dbc))
    sys.exit(1)


def report(label, got, want):
    if got == want:
        print('ok ' + label)
    else:
        print('FAIL %s: got %s, want %s' % (label, got, want))
    sys.stdout.flush()


roads = ('direct', 'prepared') if ROLE == 'reference' else ('direct', 'prepared', 'array', 'update', 'upsert', 'merge')
cases = [c for c in CASES if c[2] in (S_DOUBLE, S_FLOAT)] if ROLE == 'reference' else CASES
key = 0
for column in REFERENCE_COLUMNS if ROLE == 'reference' else COLUMNS:
    for road in roads:
        if road == 'array':
            got = run_array(dbc, cases, column, key)
        else:
            got = run_one_by_one(dbc, cases, column, road, key)
        key += len(cases)
        for (name, _, _, _, want), answer in zip(cases, got):
            expected = want[column]
            if road == 'array' and expected.startswith('error'):
                expected = 'error'
            report('%s into %s, %s' % (name, column, road), answer, expected)
if ROLE != 'reference':
    for road in ('direct', 'prepared'):
        report('SELECT ? with a double, %s' % road, described(dbc, C_DOUBLE, S_DOUBLE, dbl(0.1), road), S_DOUBLE)
print('done')
