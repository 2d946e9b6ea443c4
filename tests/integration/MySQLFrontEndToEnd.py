# The client side of MySQLFrontEndToEndTest.cpp: pyodbc through the unixODBC Driver Manager, talking
# MySQL to the front over the PostgreSQL back end. argv: the connection string, the scenario, then the
# scenario's own arguments. Reports one line per case (CaseLines.py).
import os
import sys
import time

import pyodbc

from CaseLines import SCENARIOS, report, scenario

CONNECTION, SCENARIO, ARGUMENTS = sys.argv[1], sys.argv[2], sys.argv[3:]
def rows(cur, sql, *args):
    cur.execute(sql, *args)
    return [tuple(x) for x in cur.fetchall()]


def ids(cur, sql, *args):
    cur.execute(sql, *args)
    return [x[0] for x in cur.fetchall()]


@scenario
def backticks(cn, cur):
    report('rows', rows=rows(cur, "SELECT `id`,`name` FROM `customers` WHERE `name` LIKE 'ab%' ORDER BY `id`"))
    report('quoted', rows=rows(cur, "SELECT `name` FROM `customers` WHERE `name` = 'it`s' OR `id` = 3"))


@scenario
def syntax_words(cn, cur):
    report('desc', ids=ids(cur, 'SELECT `id` FROM `customers` ORDER BY `id` DESC'))
    report('asc', ids=ids(cur, 'SELECT id FROM customers ORDER BY name ASC'))
    report('case', rows=rows(cur, "SELECT CASE WHEN `id` > 2 THEN 'big' ELSE 'small' END, CAST(`id` AS varchar(5)) "
                                  "FROM `customers` c INNER JOIN `customers` d USING (`id`) ORDER BY `id` LIMIT 2 OFFSET 1"))
    cur.execute('SELECT COUNT(*), MAX(`id`), Min(id) FROM customers')
    report('aggregates', row=tuple(cur.fetchone()))
    report('described', names=ids(cur, 'describe customers'))


@scenario
def parameterised_changes(cn, cur):
    cur.execute('INSERT INTO `customers` (`id`,`name`) VALUES (?,?)', 10, "o'hara")
    report('insert', rowcount=cur.rowcount)
    cur.execute('UPDATE `customers` SET `name`=? WHERE `id` > ? AND `id` < ?', 'changed', 1, 4)
    report('update', rowcount=cur.rowcount)
    cur.execute('DELETE FROM `customers` WHERE `name` = ?', "o'hara")
    report('delete', rowcount=cur.rowcount)
    report('rows', rows=rows(cur, 'SELECT `id`,`name` FROM `customers` ORDER BY `id`'))


@scenario
def escapes(cn, cur):
    report('d', ids=ids(cur, "SELECT `id` FROM `customers` WHERE `born` = {d '2024-01-02'}"))
    report('ts', ids=ids(cur, "SELECT `id` FROM `customers` WHERE `seen` = {ts '2024-01-02 10:11:12'}"))
    report('fn', ids=ids(cur, "SELECT `id` FROM `customers` WHERE {fn LENGTH(`name`)} = 4"))
    report('brace', ids=ids(cur, "SELECT `id` FROM `customers` WHERE `born` = {1/2/95} OR `born` = {1/2/05}"))
    report('zero', ids=ids(cur, "SELECT `id` FROM `customers` WHERE `born`='0000-00-00'"))
    report('quoted', ids=ids(cur, "SELECT `id` FROM `customers` WHERE `name` <> '{1/2/2024}' AND `id` = 1"))
    report('prepared', ids=ids(cur, "SELECT `id` FROM `customers` WHERE `born` > {d '2000-01-01'} AND `id` <> ?", 4))


# Tells the parent the session's backend through the file of the first argument (written whole before
# it appears under its name), waits for the file of the second, then runs a statement twice.
@scenario
def after_terminate(cn, cur):
    cur.execute('SELECT pg_backend_pid()')
    pid = cur.fetchone()[0]
    with open(ARGUMENTS[0] + '.tmp', 'w') as f:
        f.write(str(pid))
    os.rename(ARGUMENTS[0] + '.tmp', ARGUMENTS[0])
    while not os.path.exists(ARGUMENTS[1]):
        time.sleep(0.05)
    for attempt in ('first', 'second'):
        try:
            cur.execute('SELECT 1').fetchall()
            report(attempt, outcome='ok')
        except pyodbc.Error as e:
            report(attempt, outcome='error', state=e.args[0], message=e.args[1])


def connect_only():
    try:
        pyodbc.connect(CONNECTION)
        report('connect', outcome='ok')
    except pyodbc.Error as e:
        report('connect', outcome='error', state=e.args[0], message=e.args[1])


if SCENARIO == 'connect':
    connect_only()
else:
    connection = pyodbc.connect(CONNECTION, autocommit=True)
    SCENARIOS[SCENARIO](connection, connection.cursor())
