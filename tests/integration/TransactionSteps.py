# Runs the steps of each case of TransactionSurroundTest.cpp on a connection of its own through the
# unixODBC Driver Manager, and reports each case as one line (CaseLines.py): what every step answered.
# Input (stdin, JSON): {"cases": [{"name", "connection", "autocommit", "road", "steps": [...]}]}.
# A step is an SQL text, run on the case's road: "direct" (SQLExecDirect), "prepared" (SQLPrepare +
# SQLExecute), "bound" (SQLPrepare + SQLExecute, with each number of the text that follows "#"
# given as a bound SQL_INTEGER parameter instead: "INSERT INTO t VALUES (#5)" runs as VALUES (?) with 5;
# on the other roads it is the number itself), "arrays" (as bound, each "#" number a one-row array,
# SQLExecDirect) or "dae" (as bound, each value given at execution with SQLParamData/SQLPutData).
# A step's answer is "ok" and the first column of its rows (read to their end), or its SQLSTATE;
# joined with " | ". Other steps:
#   "commit", "rollback"       SQLEndTran
#   "autocommit on|off"        SQLSetConnectAttr(SQL_ATTR_AUTOCOMMIT)
#   "rows 1,2,3: TEXT"         TEXT with one "?", run once for a parameter array of those integers
#                              (on the prepared roads SQLPrepare + SQLExecute, else SQLExecDirect; "dae"
#                              gives them at execution). Answers "ok" or the return code's SQLSTATE,
#                              then each row's status (S success, I with info, E error, U unused) and
#                              the rows the records name: "ok SES rows=2".
#   "open: TEXT"               TEXT on a second statement handle, whose rows are fetched as asked:
#   "fetch N"                  N rows of it ("ok" and their values);
#   "fetch rest"               the rest of it
#   "other: TEXT"              TEXT on a second connection (autocommit off), run at once;
#   "other later: TEXT"        ... on its own thread, answered by "other wait";
#   "later: TEXT"              TEXT on the case's connection, on a thread of its own, answered by "wait"
#   "await lock"               wait until a statement waits for a lock (read by the superuser's link)
#   "other commit"             SQLEndTran on the second connection
#   "tables: NAME", "columns: NAME"
#                              SQLTables or SQLColumns of the table NAME, read to the end ("ok" and
#                              the number of rows)
#   "describe: TEXT"           TEXT prepared (its "#" numbers bound on the roads that bind them) and
#                              described before it runs (SQLNumResultCols), never executed: "ok" and
#                              the number of columns, or the SQLSTATE
#   "keep: TEXT"               TEXT on the case's kept statement handle, which stays prepared (on
#                              every road but "direct") with its values bound:
#   "again"                    that statement run again (SQLExecute; SQLExecDirect on "direct")
# With "superuser" (a libpq connection string of the superuser's) in the input, each case first runs its
# "reset" SQL and reports what its "landed" SQL reads afterwards (the field "landed").
import ctypes
import json
import re
import sys
import threading
import time

from CaseLines import report
from OdbcCtypes import H, LEN, SMALL, SQL_DATA_AT_EXEC, connect, environment, execute, first_record, odbc, statement

SQL_C_LONG, SQL_INTEGER, SQL_PARAM_INPUT = 4, 4, 1
SQL_NEED_DATA = 99
SQL_ATTR_PARAMSET_SIZE, SQL_ATTR_PARAM_STATUS_PTR = 22, 20
SQL_DIAG_ROW_NUMBER = -1248
STATUS_LETTERS = {0: 'S', 6: 'I', 5: 'E', 7: 'U', 1: 'I'}

odbc.SQLGetDiagField.argtypes = [SMALL, H, SMALL, SMALL, H, SMALL, ctypes.POINTER(SMALL)]
odbc.SQLParamData.argtypes = [H, ctypes.POINTER(H)]


def values_of(stmt, limit=None):
    seen = []
    while limit is None or len(seen) < limit:
        rc = odbc.SQLFetch(stmt)
        if rc == 100:
            return ','.join(seen), None
        if rc not in (0, 1):
            return ','.join(seen), first_record(3, stmt)
        buf = ctypes.create_string_buffer(256)
        ind = LEN()
        odbc.SQLGetData(stmt, 1, 1, buf, 256, ctypes.byref(ind))
        seen.append('NULL' if ind.value == -1 else buf.value.decode('utf-8', 'replace'))
    return ','.join(seen), None


def record_rows(stmt):
    rows = []
    for k in range(1, 50):
        row = LEN()
        if odbc.SQLGetDiagField(3, stmt, k, SQL_DIAG_ROW_NUMBER, H(ctypes.addressof(row)), 0, None) not in (0, 1):
            break
        rows.append(row.value)
    return rows


def put_values(stmt, rc, addresses):
    # Each value asked for at execution is given as the integer the token's row holds.
    token = H()
    while rc == SQL_NEED_DATA:
        rc = odbc.SQLParamData(stmt, ctypes.byref(token))
        if rc == SQL_NEED_DATA:
            odbc.SQLPutData(stmt, H(token.value), 4)
    return rc


def answer_of(stmt, rc):
    if rc not in (0, 1, 100):
        record = first_record(3, stmt)
        return record[0] if record else 'rc%d' % rc
    columns = ctypes.c_short()
    odbc.SQLNumResultCols(stmt, ctypes.byref(columns))
    if columns.value == 0:
        return 'ok'
    values, failure = values_of(stmt)
    return 'ok ' + values if failure is None else 'fetched %s then %s' % (values, failure[0])


def run_rows(dbc, road, text, numbers):
    stmt = statement(dbc)
    count = len(numbers)
    values = (ctypes.c_int * count)(*numbers)
    status = (ctypes.c_ushort * count)()
    dae = road == 'dae'
    lengths = (LEN * count)(*([SQL_DATA_AT_EXEC] * count))
    odbc.SQLSetStmtAttr(stmt, SQL_ATTR_PARAMSET_SIZE, H(count), 0)
    odbc.SQLSetStmtAttr(stmt, SQL_ATTR_PARAM_STATUS_PTR, H(ctypes.addressof(status)), 0)
    odbc.SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 0, 0, H(ctypes.addressof(values)), 4,
                          lengths if dae else None)
    rc = execute(stmt, text.encode(), 'prepared' if road in ('prepared', 'bound', 'dae') else 'direct')
    if dae:
        rc = put_values(stmt, rc, values)
    head = 'ok' if rc in (0, 1) else (first_record(3, stmt) or ('rc%d' % rc,))[0]
    letters = ''.join(STATUS_LETTERS.get(s, '?') for s in status)
    rows = record_rows(stmt)
    odbc.SQLFreeHandle(3, stmt)
    return '%s %s rows=%s' % (head, letters, ','.join(str(r) for r in rows))


def as_sent(stmt, road, text, keep):
    """TEXT as ROAD sends it: each "#" number written in, or bound (the values kept alive in KEEP)."""
    if road in ('direct', 'prepared'):
        return re.sub(r'#(-?\d+)', r'\1', text)
    numbers = [int(n) for n in re.findall(r'#(-?\d+)', text)]
    for i, n in enumerate(numbers):
        value = ctypes.c_int(n)
        keep.append(value)
        length = LEN(SQL_DATA_AT_EXEC)
        keep.append(length)
        odbc.SQLBindParameter(stmt, i + 1, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 0, 0,
                              H(ctypes.addressof(value)), 4, ctypes.byref(length) if road == 'dae' else None)
    return re.sub(r'#-?\d+', '?', text)


def run(dbc, road, text):
    stmt = statement(dbc)
    keep = []
    text = as_sent(stmt, road, text, keep)
    rc = execute(stmt, text.encode(), 'direct' if road in ('direct', 'arrays') else 'prepared')
    if road == 'dae':
        rc = put_values(stmt, rc, None)
    answer = answer_of(stmt, rc)
    odbc.SQLFreeHandle(3, stmt)
    return answer


def described(dbc, road, text):
    stmt = statement(dbc)
    keep = []
    rc = odbc.SQLPrepare(stmt, as_sent(stmt, road, text, keep).encode(), -3)
    columns = ctypes.c_short()
    if rc in (0, 1):
        rc = odbc.SQLNumResultCols(stmt, ctypes.byref(columns))
    answer = 'ok %d' % columns.value if rc in (0, 1) else (first_record(3, stmt) or ('rc%d' % rc,))[0]
    odbc.SQLFreeHandle(3, stmt)
    return answer


class Case:
    def __init__(self, env, spec, superuser_spec):
        self.env = env
        self.spec = spec
        self.superuser = superuser_spec
        self.dbc = connect(env, spec['connection'], spec['autocommit'])
        self.opened = None
        self.other = None
        self.later = None
        self.kept = None  # the kept statement handle and the values bound to it
        self.kept_text = None

    def other_connection(self):
        if self.other is None:
            self.other = connect(self.env, self.spec['connection'], False)
        return self.other

    def step(self, text):
        road = self.spec['road']
        if text in ('commit', 'rollback'):
            rc = odbc.SQLEndTran(2, self.dbc, 0 if text == 'commit' else 1)
            record = first_record(2, self.dbc)
            return 'ok' if rc in (0, 1) else (record[0] if record else 'rc%d' % rc)
        if text.startswith('autocommit '):
            rc = odbc.SQLSetConnectAttr(self.dbc, 102, H(1 if text.endswith('on') else 0), -5)
            record = first_record(2, self.dbc)
            return 'ok' if rc in (0, 1) else (record[0] if record else 'rc%d' % rc)
        if text.startswith('rows '):
            numbers, body = text[5:].split(': ', 1)
            return run_rows(self.dbc, road, body, [int(n) for n in numbers.split(',')])
        if text.startswith(('tables: ', 'columns: ')):
            call, name = text.split(': ', 1)
            stmt = statement(self.dbc)
            function = odbc.SQLTables if call == 'tables' else odbc.SQLColumns
            rc = function(stmt, None, 0, None, 0, name.encode(), -3, None, 0)
            if rc not in (0, 1):
                answer = (first_record(3, stmt) or ('rc%d' % rc,))[0]
            else:
                values, failure = values_of(stmt)
                answer = 'ok %d' % len(values.split(',')) if failure is None else 'fetched then ' + failure[0]
            odbc.SQLFreeHandle(3, stmt)
            return answer
        if text.startswith('describe: '):
            return described(self.dbc, road, text[10:])
        if text.startswith('keep: '):
            self.kept = (statement(self.dbc), [])
            self.kept_text = as_sent(self.kept[0], road, text[6:], self.kept[1]).encode()
            if road != 'direct' and odbc.SQLPrepare(self.kept[0], self.kept_text, -3) not in (0, 1):
                return (first_record(3, self.kept[0]) or ('prepare failed',))[0]
            text = 'again'
        if text == 'again':
            stmt = self.kept[0]
            rc = odbc.SQLExecDirect(stmt, self.kept_text, -3) if road == 'direct' else odbc.SQLExecute(stmt)
            answer = answer_of(stmt, rc)
            odbc.SQLFreeStmt(stmt, 0)  # SQL_CLOSE: it stays prepared
            return answer
        if text.startswith('open: '):
            self.opened = statement(self.dbc)
            rc = odbc.SQLExecDirect(self.opened, text[6:].encode(), -3)
            return 'ok' if rc in (0, 1) else (first_record(3, self.opened) or ('rc%d' % rc,))[0]
        if text.startswith('fetch '):
            values, failure = values_of(self.opened, None if text == 'fetch rest' else int(text[6:]))
            if text == 'fetch rest':
                values = str(len(values.split(','))) + ' rows' if values else '0 rows'
            return ('ok ' + values) if failure is None else 'fetched then ' + failure[0]
        if text.startswith('later: '):
            result = {}
            self.mine = (threading.Thread(target=lambda: result.update(answer=run(self.dbc, road, text[7:]))), result)
            self.mine[0].start()
            return 'ok'
        if text == 'wait':
            self.mine[0].join()
            return self.mine[1]['answer']
        if text == 'await lock':
            while superuser(self.superuser, "SELECT count(*) FROM pg_catalog.pg_locks WHERE NOT granted") == '0':
                time.sleep(0.01)
            return 'ok'
        if text.startswith('other later: '):
            other = self.other_connection()
            result = {}
            self.later = (threading.Thread(target=lambda: result.update(answer=run(other, 'direct', text[13:]))),
                          result)
            self.later[0].start()
            return 'ok'
        if text == 'other wait':
            self.later[0].join()
            return self.later[1]['answer']
        if text.startswith('other: '):
            return run(self.other_connection(), 'direct', text[7:])
        if text == 'other commit':
            rc = odbc.SQLEndTran(2, self.other_connection(), 0)
            return 'ok' if rc in (0, 1) else (first_record(2, self.other) or ('rc%d' % rc,))[0]
        return run(self.dbc, road, text)

    def close(self):
        for dbc in (self.dbc, self.other):
            if dbc is None:
                continue
            odbc.SQLEndTran(2, dbc, 1)
            odbc.SQLDisconnect(dbc)
            odbc.SQLFreeHandle(2, dbc)


# The superuser's own link to the server (libpq), to reset the tables before a case and read what
# landed after it: outside the Driver Manager and this driver.
libpq = ctypes.CDLL('libpq.so.5')
libpq.PQconnectdb.restype = H
libpq.PQconnectdb.argtypes = [ctypes.c_char_p]
libpq.PQstatus.argtypes = [H]
libpq.PQerrorMessage.restype = ctypes.c_char_p
libpq.PQerrorMessage.argtypes = [H]
libpq.PQexec.restype = H
libpq.PQexec.argtypes = [H, ctypes.c_char_p]
libpq.PQresultStatus.argtypes = [H]
libpq.PQresultErrorMessage.restype = ctypes.c_char_p
libpq.PQresultErrorMessage.argtypes = [H]
libpq.PQntuples.argtypes = [H]
libpq.PQgetvalue.restype = ctypes.c_char_p
libpq.PQgetvalue.argtypes = [H, ctypes.c_int, ctypes.c_int]
libpq.PQclear.argtypes = [H]
PGRES_COMMAND_OK, PGRES_TUPLES_OK = 1, 2
SUPERUSER = []


def superuser(spec, sql):
    if not SUPERUSER:
        link = libpq.PQconnectdb(spec['superuser'].encode())
        if libpq.PQstatus(link) != 0:
            raise SystemExit('superuser link failed: ' + libpq.PQerrorMessage(link).decode())
        SUPERUSER.append(link)
    result = libpq.PQexec(SUPERUSER[0], sql.encode())
    status = libpq.PQresultStatus(result)
    if status not in (PGRES_COMMAND_OK, PGRES_TUPLES_OK):
        raise SystemExit('superuser SQL failed: ' + libpq.PQresultErrorMessage(result).decode())
    value = libpq.PQgetvalue(result, 0, 0).decode() if status == PGRES_TUPLES_OK and libpq.PQntuples(result) else ''
    libpq.PQclear(result)
    return value


def main():
    spec = json.load(sys.stdin)
    env = environment()
    for case_spec in spec['cases']:
        if 'superuser' in spec:
            superuser(spec, case_spec['reset'])
        case = Case(env, case_spec, spec)
        answers = [case.step(step) for step in case_spec['steps']]
        case.close()
        fields = {'answers': ' | '.join(answers)}
        if 'superuser' in spec:
            fields['landed'] = superuser(spec, case_spec['landed'])
        report(case_spec['name'], **fields)


main()
