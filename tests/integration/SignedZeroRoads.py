# A negative zero bound as a double or a float, through the unixODBC Driver Manager with ctypes, into
# a float8 and a float4 column of the table sz (src text, road text, f8 float8, f4 float4): by
# SQLExecDirect with bound parameters, SQLPrepare + SQLExecute, and a parameter array whose rows take
# -0 and 2.5 in turn, each with autocommit on and with autocommit off and a commit. The rows are read
# back by the test as the superuser, not through this client.
#
# argv: label, then a connection string (SQLDriverConnect), or a data source name, a user and a
# password (SQLConnect: a repeater data source takes its ParameterBinding key only there).
# Prints "FAIL <what>: <state>" for a call that failed, then "done".
import ctypes
import struct
import sys

from OdbcCtypes import H, LEN, SQL_NTS, environment, first_record, odbc, statement

LABEL = sys.argv[1]

C_DOUBLE, C_FLOAT = 8, 7
S_REAL, S_FLOAT, S_DOUBLE = 7, 6, 8
# (name, C type, SQL type, the packed value of each row)
BINDINGS = [
    ('double', C_DOUBLE, S_DOUBLE, lambda v: struct.pack('<d', v)),
    ('double as SQL_FLOAT', C_DOUBLE, S_FLOAT, lambda v: struct.pack('<d', v)),
    ('float', C_FLOAT, S_REAL, lambda v: struct.pack('<f', v)),
]
INSERT = b'INSERT INTO sz (src, road, f8, f4) VALUES (?, ?, ?, ?)'


def check(rc, handle, kind, what):
    if rc not in (0, 1):
        record = first_record(kind, handle)
        print('FAIL %s: %s' % (what, record))
        sys.stdout.flush()


def run(dbc, road, ctype, sqltype, pack, values):
    """One execution of INSERT with len(values) rows, each row's value into both columns."""
    rows = len(values)
    stmt = statement(dbc)
    if rows > 1:
        odbc.SQLSetStmtAttr(stmt, 22, H(rows), 0)  # SQL_ATTR_PARAMSET_SIZE
    names = [('%s-%d' % (road, n + 1)).encode() for n in range(rows)] if rows > 1 else [road.encode()]
    width = 80
    road_buffer = ctypes.create_string_buffer(b''.join(name.ljust(width, b'\0') for name in names), width * rows)
    road_lengths = (LEN * rows)(*[SQL_NTS] * rows)
    element = len(pack(0.0))
    value_buffer = ctypes.create_string_buffer(b''.join(pack(v) for v in values), element * rows)
    value_lengths = (LEN * rows)(*[element] * rows)
    # Column-wise arrays: the label stands in every row.
    src_buffer = ctypes.create_string_buffer(LABEL.encode().ljust(64, b'\0') * rows, 64 * rows)
    src_lengths = (LEN * rows)(*[SQL_NTS] * rows)
    odbc.SQLBindParameter(stmt, 1, 1, 1, 12, 64, 0, src_buffer, 64, src_lengths)
    odbc.SQLBindParameter(stmt, 2, 1, 1, 12, width, 0, road_buffer, width, road_lengths)
    odbc.SQLBindParameter(stmt, 3, 1, ctype, sqltype, 15, 0, value_buffer, element, value_lengths)
    odbc.SQLBindParameter(stmt, 4, 1, ctype, sqltype, 15, 0, value_buffer, element, value_lengths)
    if road.startswith('prepared'):
        check(odbc.SQLPrepare(stmt, INSERT, SQL_NTS), stmt, 3, 'prepare ' + road)
        rc = odbc.SQLExecute(stmt)
    else:
        rc = odbc.SQLExecDirect(stmt, INSERT, SQL_NTS)
    check(rc, stmt, 3, road)
    odbc.SQLFreeHandle(3, stmt)


env = environment()
dbc = H()
odbc.SQLAllocHandle(2, env, ctypes.byref(dbc))
if len(sys.argv) == 3:
    connected = odbc.SQLDriverConnect(dbc, None, sys.argv[2].encode(), SQL_NTS, None, 0, None, 0)
else:
    connected = odbc.SQLConnect(dbc, sys.argv[2].encode(), SQL_NTS, sys.argv[3].encode(), SQL_NTS,
                                sys.argv[4].encode(), SQL_NTS)
if connected not in (0, 1):
    print('FAIL connect', first_record(2, dbc))
    sys.exit(1)

for autocommit in (True, False):
    odbc.SQLSetConnectAttr(dbc, 102, H(1 if autocommit else 0), -5)  # SQL_ATTR_AUTOCOMMIT
    mode = 'autocommit' if autocommit else 'transaction'
    for name, ctype, sqltype, pack in BINDINGS:
        for road in ('direct', 'prepared'):
            run(dbc, '%s %s %s' % (road, name, mode), ctype, sqltype, pack, [-0.0])
        run(dbc, 'array %s %s' % (name, mode), ctype, sqltype, pack, [-0.0, 2.5, -0.0])
    if not autocommit:
        check(odbc.SQLEndTran(2, dbc, 0), dbc, 2, 'commit')
print('done')
