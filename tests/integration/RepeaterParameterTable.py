# The parameter table of the repeater end-to-end tests, run by RepeaterEndToEndTest.cpp through the
# unixODBC Driver Manager with ctypes: every C type with every way of giving its length, by
# SQLExecDirect and by SQLPrepare + SQLExecute, alone and as a parameter array, is inserted and read
# back with SQLGetData in the same C type; the bytes must come back as they went. Prints one line per
# case and road: "ok <case> <road>" or "FAIL <case> <road> <why>".
# argv: data source, user, password (SQLConnect: the only road that reads a repeater's
# ParameterBinding), table name.
import ctypes
import struct
import sys

from OdbcCtypes import H, LEN, SMALL, SQL_NTS, SQL_NULL_DATA, first_record, odbc

DSN, UID, PWD, TABLE = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4]


def diag(kind, handle):
    record = first_record(kind, handle)
    return record[0] + ' ' + record[1] if record else ''


class Failure(Exception):
    pass


def check(rc, kind, handle, what):
    if rc not in (0, 1):
        raise Failure('%s rc=%d %s' % (what, rc, diag(kind, handle)))


env, dbc = H(), H()
check(odbc.SQLAllocHandle(1, None, ctypes.byref(env)), 1, env, 'env')
check(odbc.SQLSetEnvAttr(env, 200, H(3), 0), 1, env, 'version')
check(odbc.SQLAllocHandle(2, env, ctypes.byref(dbc)), 1, env, 'dbc')
check(odbc.SQLConnect(dbc, DSN.encode(), SQL_NTS, UID.encode(), SQL_NTS, PWD.encode(), SQL_NTS), 2, dbc, 'connect')

TEXT = "it's a \\ backslash, Zo\u00eb \u6f22\u5b57 \U0001F600"
NUMERIC = struct.pack('<BbB16s', 20, 6, 0, (123450000).to_bytes(16, 'little'))  # -123.450000

# (name, C type, SQL type, column, column size, decimal digits, value bytes, modes, read C type, expected read)
#   modes: nts (SQL_NTS), len (the exact byte length), short (a byte length shorter than the value),
#          noind (no length/indicator variable), null (SQL_NULL_DATA)
#   expected read: the bytes SQLGetData gives back in the read C type; None: the value's own bytes.
u8 = TEXT.encode('utf-8')
u16 = TEXT.encode('utf-16-le')
CASES = [
    ('char', 1, 12, 'v_text', 200, 0, u8, ['nts', 'len', 'short', 'noind', 'null'], 1, None),
    ('wchar', -8, -9, 'v_text', 200, 0, u16, ['nts', 'len', 'short', 'noind', 'null'], -8, None),
    ('longvarchar', 1, -1, 'v_text', 100000, 0, u8 * 3000, ['len', 'null'], 1, None),
    ('binary', -2, -3, 'v_bytes', 8, 0, b'\x00\xff\x27\x5c\x00\x01', ['len', 'short', 'null'], -2, None),
    ('slong', -16, 4, 'v_int', 0, 0, struct.pack('<i', -2147483648), ['noind', 'len', 'nts', 'null'], -16, None),
    ('sshort', -15, 5, 'v_small', 0, 0, struct.pack('<h', -32768), ['noind', 'null'], -15, None),
    ('sbigint', -25, -5, 'v_big', 0, 0, struct.pack('<q', -9223372036854775808), ['noind', 'null'], -25, None),
    ('double', 8, 8, 'v_double', 15, 0, struct.pack('<d', -1.2345678901234567e-300), ['noind', 'null'], 8, None),
    ('float', 7, 7, 'v_real', 7, 0, struct.pack('<f', 3.4028234663852886e38), ['noind', 'null'], 7, None),
    ('bit', -7, -7, 'v_bool', 1, 0, b'\x01', ['noind', 'null'], -7, None),
    ('date', 91, 91, 'v_date', 10, 0, struct.pack('<hHH', 999, 12, 31), ['noind', 'null'], 91, None),
    ('timestamp', 93, 93, 'v_ts', 26, 6, struct.pack('<hHHHHHI', 1969, 7, 20, 20, 17, 40, 123456000),
     ['noind', 'null'], 93, None),
    ('numeric', 2, 2, 'v_num', 20, 6, NUMERIC, ['noind', 'null'], 1, b'-123.450000'),
]

ROADS = ['direct', 'prepared', 'direct-array', 'prepared-array']


# A shorter length that ends on a whole character of the text: "it's a \\ b".
SHORT = {1: 10, -8: 20, -2: 3}


def length_of(mode, value, ctype):
    return {'nts': SQL_NTS, 'len': len(value), 'short': SHORT.get(ctype, len(value)), 'null': SQL_NULL_DATA}.get(mode)


def stored(mode, value, ctype):
    """The bytes the column must hold after the insert (None: NULL)."""
    if mode == 'null':
        return None
    if mode == 'short' and ctype in SHORT:
        return value[:SHORT[ctype]]
    return value


def run(stmt, sql, prepared):
    if prepared:
        check(odbc.SQLPrepare(stmt, sql.encode(), SQL_NTS), 3, stmt, 'prepare')
        check(odbc.SQLExecute(stmt), 3, stmt, 'execute')
    else:
        check(odbc.SQLExecDirect(stmt, sql.encode(), SQL_NTS), 3, stmt, 'execdirect')


def read_back(stmt, column, key, ctype):
    odbc.SQLFreeStmt(stmt, 0)
    odbc.SQLFreeStmt(stmt, 3)
    odbc.SQLSetStmtAttr(stmt, 22, H(1), 0)
    k = ctypes.c_int(key)
    check(odbc.SQLBindParameter(stmt, 1, 1, -16, 4, 0, 0, ctypes.byref(k), 0, None), 3, stmt, 'bind key')
    check(odbc.SQLExecDirect(stmt, ('SELECT %s FROM %s WHERE k = ?' % (column, TABLE)).encode(), SQL_NTS), 3, stmt,
          'select')
    check(odbc.SQLFetch(stmt), 3, stmt, 'fetch')
    out = b''
    while True:
        buf = ctypes.create_string_buffer(4096)
        ind = LEN()
        rc = odbc.SQLGetData(stmt, 1, ctype, buf, 4096, ctypes.byref(ind))
        if rc == 100:
            break
        check(rc, 3, stmt, 'getdata')
        if ind.value == SQL_NULL_DATA:
            return None
        terminator = {1: 1, -8: 2}.get(ctype, 0)
        got = 4096 - terminator if rc == 1 or ind.value < 0 else ind.value
        out += buf.raw[:min(got, 4096 - terminator)]
        if rc == 0 or ctype not in (1, -8, -2):
            break
    return out


def one(stmt, case, mode, road, key):
    name, ctype, sqltype, column, size, digits, value, modes, readtype, readvalue = case
    rows = 3 if road.endswith('array') else 1
    # Row 2 of an array is NULL where the mode has a length variable, so that rows differ.
    modes_of_rows = [mode] * rows
    if rows == 3 and mode != 'noind':
        modes_of_rows[1] = 'null'
    element = max(len(value), 1) + (2 if ctype == -8 else 1 if ctype == 1 else 0)
    values = ctypes.create_string_buffer(b''.join(value.ljust(element, b'\0') for _ in range(rows)), element * rows)
    lengths = (LEN * rows)(*[length_of(m, value, ctype) or 0 for m in modes_of_rows])
    keys = (ctypes.c_int * rows)(*[key + r for r in range(rows)])
    odbc.SQLFreeStmt(stmt, 0)
    odbc.SQLFreeStmt(stmt, 3)
    check(odbc.SQLSetStmtAttr(stmt, 22, H(rows), 0), 3, stmt, 'paramset size')
    check(odbc.SQLBindParameter(stmt, 1, 1, -16, 4, 0, 0, keys, 0, None), 3, stmt, 'bind key')
    check(odbc.SQLBindParameter(stmt, 2, 1, ctype, sqltype, size, digits, values, element,
                                None if mode == 'noind' else lengths), 3, stmt, 'bind value')
    run(stmt, 'INSERT INTO %s (k, %s) VALUES (?, ?)' % (TABLE, column), road.startswith('prepared'))
    for r in range(rows):
        want = stored(modes_of_rows[r], value, ctype)
        if want is not None and readvalue is not None:
            want = readvalue
        got = read_back(stmt, column, key + r, readtype)
        if got != want:
            raise Failure('row %d: got %r, want %r' % (r, got if got is None else got[:80], want if want is None else want[:80]))


stmt = H()
check(odbc.SQLAllocHandle(3, dbc, ctypes.byref(stmt)), 2, dbc, 'stmt')
key = 1
for case in CASES:
    for mode in case[7]:
        for road in ROADS:
            label = '%s-%s %s' % (case[0], mode, road)
            try:
                one(stmt, case, mode, road, key)
                print('ok', label)
            except Failure as e:
                print('FAIL', label, e)
            key += 10
sys.stdout.flush()
