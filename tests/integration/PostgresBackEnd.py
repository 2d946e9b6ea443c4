# The client side of PostgresBackEndTest.cpp: pyodbc through the unixODBC Driver Manager on the
# PostgreSQL back end. argv: the connection string, the scenario, autocommit (1 or 0), then the
# scenario's own arguments. Reports one line per case (CaseLines.py).
import sys
import time

import pyodbc

from CaseLines import SCENARIOS, report, scenario

CONNECTION, SCENARIO, AUTOCOMMIT, ARGUMENTS = sys.argv[1], sys.argv[2], sys.argv[3] == '1', sys.argv[4:]
# Ends another session of the same role and returns once the server has let it go.
def kill(pid):
    other = pyodbc.connect(CONNECTION, autocommit=True)
    oc = other.cursor()
    oc.execute('SELECT pg_terminate_backend(?)', pid).fetchall()
    while oc.execute('SELECT count(*) FROM pg_stat_activity WHERE pid = ?', pid).fetchone()[0]:
        time.sleep(0.02)
    other.close()


# Runs one statement: "ok" and its rows (or row count), or "error" with the SQLSTATE and message.
def attempt(cur, case, sql, *args):
    try:
        cur.execute(sql, *args)
        report(case, outcome='ok', result=cur.fetchall() if cur.description else cur.rowcount)
    except pyodbc.Error as e:
        report(case, outcome='error', state=e.args[0], message=e.args[1])


def backend_pid(cur):
    return cur.execute('SELECT pg_backend_pid()').fetchone()[0]


@scenario
def typed(cn, cur):
    cur.execute('SELECT a, b, c, d, e, f, g, h, i, j, k, l FROM typed ORDER BY n')
    report('types', names=[d[1].__name__ for d in cur.description])
    for n, row in enumerate(cur.fetchall(), 1):
        report('row %d' % n, values=tuple(row))


@scenario
def bytea(cn, cur):
    values = [b'', b'\x00', b'\x00\xff', bytes(k % 256 for k in range(3000)), None]
    cur.setinputsizes([(pyodbc.SQL_INTEGER, 0, 0), (pyodbc.SQL_LONGVARBINARY, 8000, 0)])
    for k, v in enumerate(values):
        cur.execute('INSERT INTO bytea_trip VALUES (?, ?)', k, v)
    for output in ('hex', 'escape'):
        cur.execute("SET bytea_output = '%s'" % output)
        cur.execute('SELECT v FROM bytea_trip ORDER BY id')
        kind = cur.description[0][1].__name__
        got = [row[0] for row in cur.fetchall()]
        report(output, type=kind, read='same' if got == values else 'differs %r' % [g[:8] if g else g for g in got])


@scenario
def transactions(cn, cur):
    attempt(cur, 'insert rolled back', 'INSERT INTO ledger VALUES (1, ?)', 'rolled back')
    cn.rollback()
    attempt(cur, 'after rollback', 'SELECT count(*) FROM ledger')
    attempt(cur, 'insert kept', 'INSERT INTO ledger VALUES (2, ?)', 'kept')
    cn.commit()
    attempt(cur, 'after commit', 'SELECT id, note FROM ledger')
    attempt(cur, 'insert never committed', 'INSERT INTO ledger VALUES (3, ?)', 'never committed')
    cn.close()


@scenario
def failures(cn, cur):
    attempt(cur, 'missing', 'SELECT * FROM no_such_table')
    attempt(cur, 'syntax', 'SELEC 1')
    attempt(cur, 'duplicate', 'INSERT INTO ledger VALUES (1, NULL), (1, NULL)')
    attempt(cur, 'after', 'SELECT 40 + 2')


# The statement of the first argument.
@scenario
def query(cn, cur):
    attempt(cur, 'query', ARGUMENTS[0])


@scenario
def idle_session_ended(cn, cur):
    pid = backend_pid(cur)
    kill(pid)
    attempt(cur, 'next', 'SELECT 40 + 2')
    report('new session', differs=backend_pid(cur) != pid)
    attempt(cur, 'insert', 'INSERT INTO ledger VALUES (5, ?)', 'after reopen')


@scenario
def session_ended_in_transaction(cn, cur):
    attempt(cur, 'first', 'INSERT INTO ledger VALUES (1, ?)', 'in the lost transaction')
    kill(backend_pid(cur))
    attempt(cur, 'second', 'INSERT INTO ledger VALUES (2, ?)', 'must not run alone')


@scenario
def commit_after_session_ended(cn, cur):
    attempt(cur, 'first', 'INSERT INTO ledger VALUES (1, ?)', 'in the lost transaction')
    kill(backend_pid(cur))
    try:
        cn.commit()
        report('commit', outcome='ok')
    except pyodbc.Error as e:
        report('commit', outcome='error', state=e.args[0], message=e.args[1])
    attempt(cur, 'after', 'SELECT count(*) FROM ledger')


@scenario
def cursors_take_turns(cn, cur):
    big = 'SELECT g FROM generate_series(1, %d) AS g'
    a, b = cn.cursor(), cn.cursor()
    a.execute(big % 50000)
    first = [row[0] for row in a.fetchmany(10)]
    b.execute(big % 30000)
    b.fetchone()
    cur.execute("INSERT INTO ledger VALUES (1, 'between the rows')")
    report('count', rows=cur.execute('SELECT count(*) FROM ledger').fetchone()[0])
    cn.commit()
    rest = [row[0] for row in a.fetchall()]
    report('a', all_in_order=first + rest == list(range(1, 50001)))
    report('b', all_in_order=[row[0] for row in b.fetchall()] == list(range(2, 30001)))
    a.execute(big % 2000000)
    a.fetchone()
    a.close()
    b.execute(big % 2000000)
    b.fetchone()
    b.cancel()
    try:
        b.fetchone()
        report('after cancel', outcome='rows')
    except pyodbc.Error as e:
        report('after cancel', outcome='error', state=e.args[0])
    cur.execute("INSERT INTO ledger VALUES (2, 'after the stops')")
    cn.commit()
    report('then', rows=b.execute('SELECT count(*) FROM ledger').fetchone()[0])
    cur.execute('SELECT 10 / (1500 - g) FROM generate_series(1, 3000) AS g')
    got = 0
    try:
        while cur.fetchone() is not None:
            got += 1
        report('failing query', rows=got)
    except pyodbc.Error as e:
        report('failing query', rows=got, state=e.args[0], division_by_zero='division by zero' in e.args[1])
    if not cn.autocommit:
        cn.rollback()
    report('last', value=cur.execute('SELECT 3').fetchone()[0])


# Connects with each connection string of the arguments, given as pairs of case name and string:
# "ok" with what SELECT 1 reads, or "error" with the SQLSTATE and message.
def connects():
    pyodbc.pooling = False
    for case, conn_str in zip(ARGUMENTS[0::2], ARGUMENTS[1::2]):
        try:
            cn = pyodbc.connect(conn_str, autocommit=True)
            report(case, outcome='ok', value=cn.cursor().execute('SELECT 1').fetchone()[0])
            cn.close()
        except pyodbc.Error as e:
            report(case, outcome='error', state=e.args[0], message=e.args[1])


if SCENARIO == 'connects':
    connects()
else:
    connection = pyodbc.connect(CONNECTION, autocommit=AUTOCOMMIT)
    SCENARIOS[SCENARIO](connection, connection.cursor())
