# Every road of text between a client and a repeater source whose driver's characters are LATIN1,
# run by RepeaterSessionTextTest.cpp through the unixODBC Driver Manager with ctypes. argv: the
# data source (connected to with SQLConnect, which reads ParameterBinding), user, password, then the
# first key. Inserts into lt (k, v) a value that LATIN1 holds, and tries
# ones it does not, by every road:
#   literal       written in the text, by SQLExecDirect and by SQLPrepare + SQLExecute
#   char, wchar   bound as SQL_C_CHAR / SQL_C_WCHAR, prepared
#   char-array, wchar-array  two rows of a parameter array
#   char-dae, wchar-dae      given at execution in pieces that split its characters
# Prints "insert <road> <value name> <rc> <state>", then, for the rows inserted, what each road of a
# result reads (as hex of the client's bytes): "read <road> <rc> <length> <hex>", and a column's name.
import ctypes
import sys

from OdbcCtypes import H, LEN, SMALL, SQL_NTS, environment, odbc, state_of, statement

odbc.SQLBindCol.argtypes = [H, ctypes.c_ushort, SMALL, H, LEN, ctypes.POINTER(LEN)]
odbc.SQLDescribeCol.argtypes = [H, ctypes.c_ushort, ctypes.c_char_p, SMALL, ctypes.POINTER(SMALL),
                                ctypes.POINTER(SMALL), ctypes.POINTER(ctypes.c_uint64), ctypes.POINTER(SMALL),
                                ctypes.POINTER(SMALL)]
DSN, UID, PWD, KEY = sys.argv[1].encode(), sys.argv[2].encode(), sys.argv[3].encode(), int(sys.argv[4])
VALUES = {'latin': 'caf\u00e9 \u00ff', 'emoji': 'caf\U0001F600', 'euro': '\u20ac5'}

env = environment()
dbc = H()
odbc.SQLAllocHandle(2, env, ctypes.byref(dbc))
if odbc.SQLConnect(dbc, DSN, SQL_NTS, UID, SQL_NTS, PWD, SQL_NTS) not in (0, 1):
    raise SystemExit('connect failed: ' + state_of(2, dbc))
key = KEY


def report(road, name, rc, stmt):
    print('insert %s %s %d %s' % (road, name, rc, state_of(3, stmt) if rc not in (0, 1, 100) else '-'))


def insert(road, name):
    global key
    value = VALUES[name]
    stmt = statement(dbc)
    keep = []
    if road.startswith('literal'):
        text = "INSERT INTO lt VALUES (%d, '%s')" % (key, value)
        if road == 'literal':
            rc = odbc.SQLExecDirect(stmt, text.encode(), SQL_NTS)
        else:
            rc = odbc.SQLPrepare(stmt, text.encode(), SQL_NTS)
            rc = odbc.SQLExecute(stmt) if rc in (0, 1) else rc
        report(road, name, rc, stmt)
        key += 1
        return
    wide = road.startswith('wchar')
    raw = value.encode('utf-16-le' if wide else 'utf-8')
    rows = 2 if road.endswith('array') else 1
    keys = (ctypes.c_int * rows)(*[key + r for r in range(rows)])
    key += rows
    odbc.SQLSetStmtAttr(stmt, 22, H(rows), 0)
    odbc.SQLBindParameter(stmt, 1, 1, 4, 4, 0, 0, keys, 0, None)
    if road.endswith('dae'):
        length = LEN(-100 - len(raw))
        token = ctypes.create_string_buffer(8)
        keep += [length, token]
        odbc.SQLBindParameter(stmt, 2, 1, -8 if wide else 1, -9 if wide else 12, 100, 0, token, 0,
                              ctypes.byref(length))
    else:
        width = len(raw) + 2
        buf = ctypes.create_string_buffer(raw.ljust(width, b'\0') * rows, width * rows)
        lengths = (LEN * rows)(*[len(raw)] * rows)
        keep += [buf, lengths]
        odbc.SQLBindParameter(stmt, 2, 1, -8 if wide else 1, -9 if wide else 12, 100, 0, buf, width, lengths)
    rc = odbc.SQLPrepare(stmt, b'INSERT INTO lt VALUES (?, ?)', SQL_NTS)
    rc = odbc.SQLExecute(stmt) if rc in (0, 1) else rc
    if rc == 99:
        got = H()
        rc = odbc.SQLParamData(stmt, ctypes.byref(got))
        # Pieces of three bytes: a UTF-8 character, and a UTF-16 unit, split between two. A piece
        # refused ends the execution.
        for at in range(0, len(raw), 3):
            piece = ctypes.create_string_buffer(raw[at:at + 3], 3)
            rc = odbc.SQLPutData(stmt, piece, min(3, len(raw) - at))
            if rc not in (0, 1):
                break
        else:
            rc = odbc.SQLParamData(stmt, ctypes.byref(got))
    report(road, name, rc, stmt)
    odbc.SQLFreeHandle(3, stmt)


for road in ('literal', 'literal-prepared', 'char', 'wchar', 'char-array', 'wchar-array', 'char-dae', 'wchar-dae'):
    for name in ('latin', 'emoji', 'euro'):
        insert(road, name)


def select(text):
    stmt = statement(dbc)
    rc = odbc.SQLExecDirect(stmt, text.encode(), SQL_NTS)
    if rc not in (0, 1) or odbc.SQLFetch(stmt) not in (0, 1):
        print('select failed', rc, state_of(3, stmt))
    return stmt


first = "SELECT v AS \"na\u00efve\" FROM lt WHERE k = %d" % KEY
for ctype, unit in ((1, 1), (-8, 2)):
    # SQLGetData in pieces of four characters' room.
    stmt = select(first)
    out = b''
    while True:
        buf = ctypes.create_string_buffer(4 * unit + unit)
        ind = LEN()
        rc = odbc.SQLGetData(stmt, 1, ctype, buf, 4 * unit + unit, ctypes.byref(ind))
        if rc not in (0, 1):
            break
        got = buf.raw[:min(ind.value, 4 * unit) if ind.value >= 0 else 4 * unit]
        out += got if rc == 0 else buf.raw[:4 * unit].rstrip(b'\0') if unit == 1 else buf.raw[:4 * unit]
    print('read getdata-%d %s' % (ctype, out.hex()))
    odbc.SQLFreeHandle(3, stmt)
    # A bound column, whole and too short.
    for room in (64, 5 * unit):
        stmt = statement(dbc)
        buf = ctypes.create_string_buffer(room)
        ind = LEN()
        odbc.SQLBindCol(stmt, 1, ctype, buf, room, ctypes.byref(ind))
        odbc.SQLExecDirect(stmt, first.encode(), SQL_NTS)
        rc = odbc.SQLFetch(stmt)
        shown = buf.raw[:min(ind.value, room - unit)] if ind.value >= 0 else b''
        if rc == 1:
            shown = buf.raw[:room - unit].rstrip(b'\0') if unit == 1 else buf.raw[:room - unit]
        print('read bound-%d-%d %d %d %s' % (ctype, room, rc, ind.value, shown.hex()))
        odbc.SQLFreeHandle(3, stmt)
stmt = statement(dbc)
odbc.SQLExecDirect(stmt, first.encode(), SQL_NTS)
name = ctypes.create_string_buffer(64)
length = SMALL()
rc = odbc.SQLDescribeCol(stmt, 1, name, 64, ctypes.byref(length), None, None, None, None)
print('name %d %d %s' % (rc, length.value, name.value.decode()))
odbc.SQLFreeHandle(3, stmt)
odbc.SQLDisconnect(dbc)
sys.stdout.flush()
