# The table of texts that touch the session's client encoding, run by ReadOnlySourceTest.cpp through
# the unixODBC Driver Manager with ctypes. stdin holds JSON: "connection" (a connection string),
# "source" (a label stored with each row) and "turns" (texts). With autocommit on and off, by
# SQLExecDirect and by SQLPrepare + SQLExecute, each turn runs on one connection, and after it 'café'
# is bound as UTF-8 (SQL_C_CHAR), stored in enc_items and read back as bytes; a store the driver
# refuses once (its session's encoding set back) is tried again. With autocommit off the client
# commits after each turn. Prints
#   "turn <autocommit> <road> <turn> <rc> <state>", "store <autocommit> <road> <turn> <rc> <state>",
#   "read <autocommit> <road> <turn> <hex of the bytes read>"
# with the SQLSTATE of the first diagnostic record ("-" when there is none).
import ctypes
import json
import sys

from OdbcCtypes import LEN, SMALL, SQL_NTS, connect, environment, execute, odbc, state_of, statement

TABLE = json.load(sys.stdin)
VALUE = 'café'.encode()


def run(dbc, text, road, value=None):
    stmt = statement(dbc)
    raw = text.encode()
    buf = ctypes.create_string_buffer(VALUE)
    ind = LEN(len(VALUE))
    if value is not None:
        # SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR
        odbc.SQLBindParameter(stmt, 1, 1, 1, 12, 40, 0, buf, len(VALUE) + 1, ctypes.byref(ind))
    rc = execute(stmt, raw, road)
    state = state_of(3, stmt) if rc not in (0, 100) else '-'
    read = ''
    if rc in (0, 1):
        cols = SMALL()
        odbc.SQLNumResultCols(stmt, ctypes.byref(cols))
        if cols.value > 0 and odbc.SQLFetch(stmt) in (0, 1):
            out = ctypes.create_string_buffer(256)
            got = LEN()
            odbc.SQLGetData(stmt, 1, 1, out, 256, ctypes.byref(got))
            read = out.raw[:max(got.value, 0)].hex()
    odbc.SQLFreeHandle(3, stmt)
    return rc, state, read


env = environment()
row = 0
for autocommit in (1, 0):
    for road in ('direct', 'prepared'):
        dbc = connect(env, TABLE['connection'], autocommit)
        for i, turn in enumerate(TABLE['turns']):
            rc, state, _ = run(dbc, turn, road)
            print('turn %d %s %d %d %s' % (autocommit, road, i, rc, state))
            row += 1
            store = "INSERT INTO enc_items VALUES (%d, '%s', ?)" % (row, TABLE['source'])
            for attempt in (0, 1):
                rc, state, _ = run(dbc, store, road, VALUE)
                print('store %d %s %d %d %s' % (autocommit, road, i, rc, state))
                if rc != -1:
                    break
            _, _, read = run(dbc, 'SELECT name FROM enc_items WHERE id = %d' % row, road)
            print('read %d %s %d %s' % (autocommit, road, i, read))
            if not autocommit:
                odbc.SQLEndTran(2, dbc, 0)
        odbc.SQLDisconnect(dbc)
        odbc.SQLFreeHandle(2, dbc)
sys.stdout.flush()
