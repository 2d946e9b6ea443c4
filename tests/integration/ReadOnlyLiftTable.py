# The table of lifting and writing texts of the read-only source tests, run by ReadOnlySourceTest.cpp
# through the unixODBC Driver Manager with ctypes. stdin holds JSON: "connection" (a connection
# string), "lifts" and "writes" (texts), "prefix" (put before each lift and write; none when absent)
# and "probe" (a query of one row and column). With autocommit on and off, by SQLExecDirect and by
# SQLPrepare + SQLExecute, each lift runs on one connection and then each write after it; with
# autocommit off the client then commits. After each lift and its writes a second connection of the
# same source reads the probe. Prints
#   "lift <autocommit> <road> <lift> <rc> <state>", "write <autocommit> <road> <lift> <write> <rc> <state>",
#   "probe <autocommit> <road> <lift> <value>"
# with the SQLSTATE of the first diagnostic record ("-" when there is none).
import ctypes
import json
import sys

from OdbcCtypes import SMALL, SQL_NTS, connect, environment, execute, next_value, odbc, state_of, statement

TABLE = json.load(sys.stdin)
PREFIX = TABLE.get('prefix', '')


# Runs `text` on a new statement and reads every result; the return code of the execution, its
# SQLSTATE, and the first column of the first row.
def run(dbc, text, road):
    stmt = statement(dbc)
    raw = text.encode()
    rc = execute(stmt, raw, road)
    state = state_of(3, stmt) if rc not in (0, 100) else '-'
    first = None
    if rc in (0, 1):
        while True:
            cols = SMALL()
            odbc.SQLNumResultCols(stmt, ctypes.byref(cols))
            while cols.value > 0:
                value = next_value(stmt)
                if value is None:
                    break
                first = value if first is None else first
            if odbc.SQLMoreResults(stmt) not in (0, 1):
                break
    odbc.SQLFreeHandle(3, stmt)
    return rc, state, first


env = environment()
for autocommit in (1, 0):
    reader = connect(env, TABLE['connection'], True)
    for road in ('direct', 'prepared'):
        dbc = connect(env, TABLE['connection'], autocommit)
        for i, lift in enumerate(TABLE['lifts']):
            rc, state, _ = run(dbc, PREFIX + lift, road)
            print('lift %d %s %d %d %s' % (autocommit, road, i, rc, state))
            for j, write in enumerate(TABLE['writes']):
                rc, state, _ = run(dbc, PREFIX + write, road)
                print('write %d %s %d %d %d %s' % (autocommit, road, i, j, rc, state))
            # While this connection's transaction is still open.
            print('probe %d %s %d %s' % (autocommit, road, i, run(reader, TABLE['probe'], 'direct')[2]))
            if not autocommit:
                odbc.SQLEndTran(2, dbc, 0)
        odbc.SQLDisconnect(dbc)
        odbc.SQLFreeHandle(2, dbc)
    odbc.SQLDisconnect(reader)
    odbc.SQLFreeHandle(2, reader)
sys.stdout.flush()
