# The connect table of the read-only source tests, run by ReadOnlySourceTest.cpp through the unixODBC
# Driver Manager with ctypes. stdin holds JSON: "attempts" (each a connect road, "driver" for
# SQLDriverConnect, "wide" for SQLDriverConnectW or "connect" for SQLConnect, and its text: a
# connection string, or the data source name with "uid" and "pwd"), "writes" (texts with one marker,
# each with the "value" for it) and "probe" (a query of one row and column, run first, after
# SQLGetInfo(SQL_DATA_SOURCE_READ_ONLY)). With
# autocommit on and off, each attempt connects anew; then every write runs on each road:
#   direct      SQLExecDirect, the value written into the text as a literal
#   prepared    SQLPrepare + SQLExecute, the same text
#   bound       SQLPrepare + SQLExecute, the value bound to the marker
#   execbound   SQLExecDirect, the value bound
#   dae         SQLPrepare + SQLExecute, the value given at execution (SQLParamData, SQLPutData)
#   daebetween  as dae, while another statement of the connection runs (and ends its work) between
#               SQLExecute and the first SQLParamData, and again before the last one
# With autocommit off the client commits after each write. Prints
#   "connect <attempt> <autocommit> <rc> <state>", "probe <attempt> <autocommit> <read-only info> <value>",
#   "write <attempt> <autocommit> <road> <write> <rc> <state>"
# with the SQLSTATE of the first diagnostic record ("-" when there is none). With "listen" (a libpq
# connection string and a channel), a session of its own LISTENs on the channel before the first
# attempt; after the last it runs a query, before whose answer the server hands it every
# notification committed since, and prints "notified <count>".
import ctypes
import json
import sys

from OdbcCtypes import H, LEN, SQL_DATA_AT_EXEC, SQL_NTS, SMALL, environment, next_value, odbc, state_of, statement

TABLE = json.load(sys.stdin)
ROADS = ('direct', 'prepared', 'bound', 'execbound', 'dae', 'daebetween')

odbc.SQLDriverConnectW.argtypes = [H, H, H, SMALL, H, SMALL, H, ctypes.c_ushort]
odbc.SQLGetInfo.argtypes = [H, ctypes.c_ushort, H, SMALL, ctypes.POINTER(SMALL)]
SQL_DATA_SOURCE_READ_ONLY = 25


def literal(value):
    return "'" + value.replace("'", "''") + "'"


def connect(env, attempt, autocommit):
    dbc = H()
    odbc.SQLAllocHandle(2, env, ctypes.byref(dbc))
    # Set before the connect, as a client that wants it from the start does.
    odbc.SQLSetConnectAttr(dbc, 102, H(1 if autocommit else 0), -5)
    road, text = attempt['road'], attempt['text']
    if road == 'wide':
        wide = ctypes.create_string_buffer(text.encode('utf-16-le') + b'\0\0')
        rc = odbc.SQLDriverConnectW(dbc, None, ctypes.cast(wide, H), SQL_NTS, None, 0, None, 0)
    elif road == 'connect':
        rc = odbc.SQLConnect(dbc, text.encode(), SQL_NTS, attempt['uid'].encode(), SQL_NTS, attempt['pwd'].encode(),
                             SQL_NTS)
    else:
        rc = odbc.SQLDriverConnect(dbc, None, text.encode(), SQL_NTS, None, 0, None, 0)
    if rc not in (0, 1):
        state = state_of(2, dbc)
        odbc.SQLFreeHandle(2, dbc)
        return None, rc, state
    return dbc, rc, '-'


def drain(stmt):
    while True:
        cols = SMALL()
        odbc.SQLNumResultCols(stmt, ctypes.byref(cols))
        while cols.value > 0 and next_value(stmt) is not None:
            pass
        if odbc.SQLMoreResults(stmt) not in (0, 1):
            break


def between(dbc):
    # Another statement of the connection, read to its end and closed.
    other = statement(dbc)
    if odbc.SQLExecDirect(other, b'SELECT 1', SQL_NTS) in (0, 1):
        drain(other)
    odbc.SQLFreeHandle(3, other)


def run(dbc, write, road):
    stmt = statement(dbc)
    value = write['value'].encode()
    buffer = ctypes.create_string_buffer(value, 256)
    length = LEN(len(value))
    if road in ('direct', 'prepared'):
        text = write['text'].replace('?', literal(write['value'])).encode()
        if road == 'direct':
            rc = odbc.SQLExecDirect(stmt, text, SQL_NTS)
        else:
            rc = odbc.SQLPrepare(stmt, text, SQL_NTS)
            if rc in (0, 1):
                rc = odbc.SQLExecute(stmt)
    else:
        text = write['text'].encode()
        if road.startswith('dae'):
            length = LEN(SQL_DATA_AT_EXEC)
        odbc.SQLBindParameter(stmt, 1, 1, 1, 12, 255, 0, buffer, 256, ctypes.byref(length))
        if road == 'execbound':
            rc = odbc.SQLExecDirect(stmt, text, SQL_NTS)
        else:
            rc = odbc.SQLPrepare(stmt, text, SQL_NTS)
            if rc in (0, 1):
                rc = odbc.SQLExecute(stmt)
        if rc == 99:
            if road == 'daebetween':
                between(dbc)
            token = H()
            rc = odbc.SQLParamData(stmt, ctypes.byref(token))
            if rc == 99:
                half = len(value) // 2
                odbc.SQLPutData(stmt, ctypes.cast(ctypes.c_char_p(value), H), half)
                if road == 'daebetween':
                    between(dbc)
                odbc.SQLPutData(stmt, ctypes.cast(ctypes.c_char_p(value[half:]), H), len(value) - half)
                rc = odbc.SQLParamData(stmt, ctypes.byref(token))
    state = state_of(3, stmt) if rc not in (0, 100) else '-'
    if rc in (0, 1):
        drain(stmt)
    odbc.SQLFreeHandle(3, stmt)
    return rc, state


libpq = ctypes.CDLL('libpq.so.5')
libpq.PQconnectdb.restype = H
libpq.PQconnectdb.argtypes = [ctypes.c_char_p]
libpq.PQstatus.argtypes = [H]
libpq.PQexec.restype = H
libpq.PQexec.argtypes = [H, ctypes.c_char_p]
libpq.PQclear.argtypes = [H]
libpq.PQnotifies.restype = H
libpq.PQnotifies.argtypes = [H]
libpq.PQfreemem.argtypes = [H]
listener = None
if 'listen' in TABLE:
    listener = libpq.PQconnectdb(TABLE['listen']['conninfo'].encode())
    if libpq.PQstatus(listener) != 0:
        raise SystemExit('listener could not connect')
    libpq.PQclear(libpq.PQexec(listener, ('LISTEN ' + TABLE['listen']['channel']).encode()))

env = environment()
for i, attempt in enumerate(TABLE['attempts']):
    for autocommit in (1, 0):
        dbc, rc, state = connect(env, attempt, autocommit)
        print('connect %d %d %d %s' % (i, autocommit, rc, state))
        if dbc is None:
            continue
        info = ctypes.create_string_buffer(8)
        odbc.SQLGetInfo(dbc, SQL_DATA_SOURCE_READ_ONLY, info, 8, ctypes.byref(SMALL()))
        probe = statement(dbc)
        seen = None
        if odbc.SQLExecDirect(probe, TABLE['probe'].encode(), SQL_NTS) in (0, 1):
            seen = next_value(probe)
        odbc.SQLFreeHandle(3, probe)
        print('probe %d %d %s %s' % (i, autocommit, info.value.decode() or '-', seen))
        for road in ROADS:
            for j, write in enumerate(TABLE['writes']):
                rc, state = run(dbc, write, road)
                print('write %d %d %s %d %d %s' % (i, autocommit, road, j, rc, state))
                if not autocommit:
                    odbc.SQLEndTran(2, dbc, 0)
        odbc.SQLDisconnect(dbc)
        odbc.SQLFreeHandle(2, dbc)
if listener is not None:
    libpq.PQclear(libpq.PQexec(listener, b'SELECT 1'))
    count = 0
    while True:
        notice = libpq.PQnotifies(listener)
        if not notice:
            break
        libpq.PQfreemem(notice)
        count += 1
    print('notified %d' % count)
sys.stdout.flush()
