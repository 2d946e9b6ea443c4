# A table of texts run on data sources through the unixODBC Driver Manager with ctypes, for the tests
# of texts a source must refuse. stdin holds JSON: "connections" (connection strings) and "texts".
# On each connection, with autocommit on and off, by SQLExecDirect and by SQLPrepare + SQLExecute,
# each text runs on a statement of its own, whose results are read to their end; with autocommit off
# the client then commits. Prints
#   "<connection> <autocommit> <road> <text> <rc> <state>"
# with the SQLSTATE of the first diagnostic record ("-" when there is none).
import ctypes
import json
import sys

from OdbcCtypes import SMALL, connect, environment, execute, next_value, odbc, state_of, statement

TABLE = json.load(sys.stdin)

env = environment()
for c, connection in enumerate(TABLE['connections']):
    for autocommit in (1, 0):
        dbc = connect(env, connection, autocommit)
        for road in ('direct', 'prepared'):
            for t, text in enumerate(TABLE['texts']):
                stmt = statement(dbc)
                rc = execute(stmt, text.encode(), road)
                state = state_of(3, stmt) if rc not in (0, 100) else '-'
                while rc in (0, 1):
                    cols = SMALL()
                    odbc.SQLNumResultCols(stmt, ctypes.byref(cols))
                    while cols.value > 0 and next_value(stmt) is not None:
                        pass
                    if odbc.SQLMoreResults(stmt) not in (0, 1):
                        break
                odbc.SQLFreeHandle(3, stmt)
                if not autocommit:
                    odbc.SQLEndTran(2, dbc, 0)
                print('%d %d %s %d %d %s' % (c, autocommit, road, t, rc, state))
                sys.stdout.flush()
        odbc.SQLDisconnect(dbc)
        odbc.SQLFreeHandle(2, dbc)
