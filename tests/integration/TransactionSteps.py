# Runs the steps of each case of TransactionSurroundTest.cpp on a connection of its own through the
# unixODBC Driver Manager, and reports each case as one line (CaseLines.py): what every step answered.
# Input (stdin, JSON): {"cases": [{"name", "connection", "autocommit", "road", "steps": [...]}]}.
# A step is an SQL text, run on the case's road: "direct" (SQLExecDirect), "prepared" (SQLPrepare +
# SQLExecute) or "bound" (SQLPrepare + SQLExecute, with each number of the text that follows "#"
# given as a bound SQL_INTEGER parameter instead: "INSERT INTO t VALUES (#5)" runs as VALUES (?) with 5;
# on the other roads it is the number itself).
# "commit" and "rollback" end the transaction with SQLEndTran. A step's answer is "ok" and the first
# column of its rows (read to their end), or its SQLSTATE; joined with " | ".
import ctypes
import json
import re
import sys

from CaseLines import report
from OdbcCtypes import H, LEN, connect, environment, execute, first_record, odbc, statement

SQL_C_LONG, SQL_INTEGER, SQL_PARAM_INPUT = 4, 4, 1


def values_of(stmt):
    seen = []
    while True:
        rc = odbc.SQLFetch(stmt)
        if rc == 100:
            return ','.join(seen), None
        if rc not in (0, 1):
            return ','.join(seen), first_record(3, stmt)
        buf = ctypes.create_string_buffer(256)
        ind = LEN()
        odbc.SQLGetData(stmt, 1, 1, buf, 256, ctypes.byref(ind))
        seen.append('NULL' if ind.value == -1 else buf.value.decode('utf-8', 'replace'))


def run(dbc, road, text):
    if text in ('commit', 'rollback'):
        rc = odbc.SQLEndTran(2, dbc, 0 if text == 'commit' else 1)
        record = first_record(2, dbc)
        return 'ok' if rc in (0, 1) else (record[0] if record else 'rc%d' % rc)
    stmt = statement(dbc)
    keep = []
    if road != 'bound':
        text = re.sub(r'#(-?\d+)', r'\1', text)
    else:
        numbers = [int(n) for n in re.findall(r'#(-?\d+)', text)]
        text = re.sub(r'#-?\d+', '?', text)
        for i, n in enumerate(numbers):
            value = ctypes.c_int(n)
            keep.append(value)
            odbc.SQLBindParameter(stmt, i + 1, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 0, 0,
                                  H(ctypes.addressof(value)), 4, None)
    rc = execute(stmt, text.encode(), 'direct' if road == 'direct' else 'prepared')
    if rc not in (0, 1):
        record = first_record(3, stmt)
        odbc.SQLFreeHandle(3, stmt)
        return record[0] if record else 'rc%d' % rc
    columns = ctypes.c_short()
    odbc.SQLNumResultCols(stmt, ctypes.byref(columns))
    answer = 'ok'
    if columns.value > 0:
        values, failure = values_of(stmt)
        answer = 'ok ' + values if failure is None else 'fetched %s then %s' % (values, failure[0])
    odbc.SQLFreeHandle(3, stmt)
    return answer


def main():
    spec = json.load(sys.stdin)
    env = environment()
    for case in spec['cases']:
        dbc = connect(env, case['connection'], case['autocommit'])
        answers = [run(dbc, case['road'], step) for step in case['steps']]
        odbc.SQLEndTran(2, dbc, 1)
        odbc.SQLDisconnect(dbc)
        odbc.SQLFreeHandle(2, dbc)
        report(case['name'], answers=' | '.join(answers))


main()
