# The table of the repeater's session-text tests, run by RepeaterSessionTextTest.cpp through the
# unixODBC Driver Manager with ctypes. stdin holds JSON: "uid" and "pwd", and "cases", each with the
# "dsn" it connects to with SQLConnect (which reads every key of the data source, ParameterBinding
# too), an "environment" (variables set while the case connects and runs, which the adapted driver's libpq
# reads, PGCLIENTENCODING above all) and "steps", each a "text" and the "values" bound to its one
# marker (as SQL_C_CHAR, or SQL_C_WCHAR with "wide", one row each: a parameter array of that many
# rows; none: no marker). With autocommit on and off, and by SQLExecDirect and by SQLPrepare +
# SQLExecute, each case runs its steps on a connection of its own; with autocommit off the client
# commits at its end. Prints per step
#   "step <case> <autocommit> <road> <step> <rc> <state> <first value>"
# with the SQLSTATE of the first diagnostic record ("-" when there is none) and column 1 of the first
# row of the first result as hex of its UTF-8 ("-" when there is none); "connect <case> <autocommit>
# <road> <rc> <state>" when a connect fails.
import ctypes
import json
import os
import sys

from OdbcCtypes import H, LEN, SMALL, SQL_NTS, environment, execute, odbc, state_of, statement

TABLE = json.load(sys.stdin)


def first_value(stmt):
    cols = SMALL()
    odbc.SQLNumResultCols(stmt, ctypes.byref(cols))
    if cols.value <= 0 or odbc.SQLFetch(stmt) not in (0, 1):
        return '-'
    buf = ctypes.create_string_buffer(4096)
    ind = LEN()
    odbc.SQLGetData(stmt, 1, 1, buf, 4096, ctypes.byref(ind))
    return 'NULL' if ind.value == -1 else buf.value.hex() or "''"


def run(dbc, step, road):
    stmt = statement(dbc)
    raw = step['text'].encode()
    values = step.get('values')
    keep = []
    if values:
        wide = step.get('wide', False)
        encoded = [v.encode('utf-16-le' if wide else 'utf-8') for v in values]
        width = max(len(v) for v in encoded) + 2
        buf = ctypes.create_string_buffer(b''.join(v.ljust(width, b'\0') for v in encoded), width * len(encoded))
        lengths = (LEN * len(encoded))(*[len(v) for v in encoded])
        keep += [buf, lengths]
        odbc.SQLSetStmtAttr(stmt, 22, H(len(encoded)), 0)
        odbc.SQLBindParameter(stmt, 1, 1, -8 if wide else 1, -9 if wide else 12, 200, 0, buf, width, lengths)
    rc = execute(stmt, raw, road)
    state = state_of(3, stmt) if rc not in (0, 100) else '-'
    value = first_value(stmt) if rc in (0, 1) else '-'
    odbc.SQLFreeHandle(3, stmt)
    return rc, state, value


env = environment()
for number, case in enumerate(TABLE['cases']):
    for autocommit in (1, 0):
        for road in ('direct', 'prepared'):
            saved = {name: os.environ.get(name) for name in case.get('environment', {})}
            os.environ.update(case.get('environment', {}))
            dbc = H()
            odbc.SQLAllocHandle(2, env, ctypes.byref(dbc))
            rc = odbc.SQLConnect(dbc, case['dsn'].encode(), SQL_NTS, TABLE['uid'].encode(), SQL_NTS,
                                 TABLE['pwd'].encode(), SQL_NTS)
            if rc not in (0, 1):
                print('connect %d %d %s %d %s' % (number, autocommit, road, rc, state_of(2, dbc)))
            else:
                odbc.SQLSetConnectAttr(dbc, 102, H(autocommit), -5)
                for i, step in enumerate(case['steps']):
                    rc, state, value = run(dbc, step, road)
                    print('step %d %d %s %d %d %s %s' % (number, autocommit, road, i, rc, state, value))
                if not autocommit:
                    odbc.SQLEndTran(2, dbc, 0)
                odbc.SQLDisconnect(dbc)
            odbc.SQLFreeHandle(2, dbc)
            for name, value in saved.items():
                if value is None:
                    os.environ.pop(name, None)
                else:
                    os.environ[name] = value
sys.stdout.flush()
