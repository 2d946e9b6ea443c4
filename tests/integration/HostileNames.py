# The client side of HostileNamesTest.cpp: every statement and catalog call that takes a name, with
# each name of the test's table in each place, through the unixODBC Driver Manager with ctypes, on one
# data source. stdin holds JSON: "source" and "watch", two connection strings (the data source under
# test, and a superuser's connection through psqlODBC that reads the victim table after every call),
# "schema" (the schema of the real tables), "real" (names of tables that exist, each with the column
# of the same name with "c" before it as its key) and "hostile" (names that must find nothing and run
# nothing), and "environment" (variables set before connecting, which the adapted driver's libpq
# reads). With autocommit on, then for the text statements once more with it off (committing after
# each), every call is made and reported as one case (CaseLines.py), "<call>[ off] <kind> <index>"
# (kind "real" or "hostile", the name's index in its list), with "rc", "state" (the SQLSTATE of the
# first record, "-" without one), "found" ("1" when the answer names the real table and its schema,
# or its key column for the calls about columns; for the calls that hold the name as a value, that the
# value came back whole) and "victim" (the victim's rows after the call). A victim that lost rows is
# filled again, so that the next call is judged on its own. The calls "..._id" name the schema and
# table as identifiers (SQL_ATTR_METADATA_ID on), quoted: one call whose arguments are patterns
# otherwise, one whose arguments are names. Then the client's own texts that MySQL reads otherwise
# than PostgreSQL would as written ("text <name>[ off]", with the same fields).
#
# Then, with autocommit on, the exact-name pairs ("pairs": a table's name and its decoy, which a
# name read as a pattern, or losing a backslash, would find; both in "pair_schema" and in
# "pair_decoy_schema", the schema that one read as a pattern would let in): every catalog call whose
# arguments are names, with SQL_ATTR_METADATA_ID off, and every catalog call with it on (the names
# unquoted, then quoted), each one case "pair <call> <index>" with "rc", "state", "found" (as above)
# and "decoy" ("1" when a row names the decoy or the decoy schema).
import ctypes
import json
import os
import sys

from CaseLines import report
from OdbcCtypes import H, LEN, SMALL, connect, environment, odbc, state_of, statement

TABLE = json.load(sys.stdin)
TEXT = ctypes.c_char_p
for name, texts, numbers_before, numbers_after in [
    ('SQLTables', 4, 0, 0),
    ('SQLColumns', 4, 0, 0),
    ('SQLPrimaryKeys', 3, 0, 0),
    ('SQLStatistics', 3, 0, 2),
    ('SQLSpecialColumns', 3, 1, 2),
    ('SQLColumnPrivileges', 4, 0, 0),
    ('SQLTablePrivileges', 3, 0, 0),
    ('SQLProcedures', 3, 0, 0),
    ('SQLProcedureColumns', 4, 0, 0),
    ('SQLForeignKeys', 6, 0, 0),
]:
    getattr(odbc, name).argtypes = [H] + [ctypes.c_ushort] * numbers_before + [TEXT, SMALL] * texts + \
        [ctypes.c_ushort] * numbers_after
odbc.SQLNumResultCols.argtypes = [H, ctypes.POINTER(SMALL)]
odbc.SQLSetStmtAttr.argtypes = [H, ctypes.c_int, H, ctypes.c_int]
SQL_ATTR_METADATA_ID = 10014

VICTIM_ROWS = 3


def pattern(name):
    # A name as a search pattern that matches only itself.
    return name.replace('\\', '\\\\').replace('_', '\\_').replace('%', '\\%')


def quoted(name):
    # A name as an identifier argument that names it exactly.
    return '"' + name.replace('"', '""') + '"'


def column_of(name):
    return 'c' + name


def rows_of(stmt):
    cols = SMALL()
    odbc.SQLNumResultCols(stmt, ctypes.byref(cols))
    rows = []
    while cols.value > 0 and odbc.SQLFetch(stmt) in (0, 1):
        row = []
        for i in range(1, cols.value + 1):
            buf, ind = ctypes.create_string_buffer(1024), LEN()
            odbc.SQLGetData(stmt, i, 1, buf, 1024, ctypes.byref(ind))
            row.append(None if ind.value == -1 else buf.raw[:max(0, min(ind.value, 1023))].decode('utf-8', 'replace'))
        rows.append(row)
    return rows


def catalog(dbc, function, before, texts, after, identifiers=False):
    stmt = statement(dbc)
    if identifiers:
        odbc.SQLSetStmtAttr(stmt, SQL_ATTR_METADATA_ID, H(1), -5)
    args = [stmt] + list(before)
    for t in texts:
        if t is None:
            args += [None, 0]
        else:
            raw = t.encode()
            args += [raw, len(raw)]
    rc = getattr(odbc, function)(*(args + list(after)))
    rows = rows_of(stmt) if rc in (0, 1) else []
    return stmt, rc, rows


def text(dbc, sql, prepared):
    stmt = statement(dbc)
    raw = sql.encode()
    if prepared:
        rc = odbc.SQLPrepare(stmt, raw, len(raw))
        if rc in (0, 1):
            rc = odbc.SQLExecute(stmt)
    else:
        rc = odbc.SQLExecDirect(stmt, raw, len(raw))
    rows = rows_of(stmt) if rc in (0, 1) else []
    return stmt, rc, rows


# A text with its one parameter marker bound to `value` as text.
def bound_text(dbc, sql, prepared=False, value='v'):
    stmt = statement(dbc)
    raw = sql.encode()
    buffer, length = ctypes.create_string_buffer(value.encode()), LEN(len(value))
    odbc.SQLBindParameter(stmt, 1, 1, 1, 12, len(value), 0, ctypes.cast(buffer, H), len(value) + 1,
                          ctypes.byref(length))
    if prepared:
        rc = odbc.SQLPrepare(stmt, raw, len(raw))
        if rc in (0, 1):
            rc = odbc.SQLExecute(stmt)
    else:
        rc = odbc.SQLExecDirect(stmt, raw, len(raw))
    rows = rows_of(stmt) if rc in (0, 1) else []
    return stmt, rc, rows


# A value as MySQL's client library quotes it for a literal (mysql_real_escape_string).
def mysql_quoted(value):
    escapes = {'\\': '\\\\', "'": "\\'", '"': '\\"', '\0': '\\0', '\n': '\\n', '\r': '\\r', '\x1a': '\\Z'}
    return ''.join(escapes.get(c, c) for c in value)


def backticked(name):
    return '`' + name.replace('`', '``') + '`'


# Each call: (name, what it does with a name and the schema, how its answer names the real table).
# A catalog answer names it when a row holds `wanted` of the name in `column` and every row is of the
# real schema (a schema named in a pattern's place would bring in the decoy's tables).
def has(column, wanted, schema_column=None):
    def finds(rows, name):
        if schema_column is not None and any(r[schema_column] != TABLE['schema'] for r in rows):
            return False
        return any(len(r) > column and r[column] == wanted(name) for r in rows)
    return finds


def same(name):
    return name


CALLS = [
    ('tables', lambda d, n, s: catalog(d, 'SQLTables', (), (None, pattern(s), pattern(n), None), ()),
     has(2, same, 1)),
    ('tables_schema', lambda d, n, s: catalog(d, 'SQLTables', (), (None, pattern(n), '%', None), ()), None),
    ('tables_type', lambda d, n, s: catalog(d, 'SQLTables', (), (None, pattern(s), '%', n), ()), None),
    ('tables_catalog', lambda d, n, s: catalog(d, 'SQLTables', (), (n, pattern(s), pattern(n), None), ()), None),
    # Before the calls of the real schema: the schema the last SQLColumns named for a table is the one
    # DESCRIBE and the column-type cache look in.
    ('columns_schema', lambda d, n, s: catalog(d, 'SQLColumns', (), (None, pattern(n), pattern(n), None), ()), None),
    ('columns', lambda d, n, s: catalog(d, 'SQLColumns', (), (None, pattern(s), pattern(n), None), ()),
     has(3, column_of, 1)),
    ('columns_column', lambda d, n, s: catalog(d, 'SQLColumns', (), (None, pattern(s), '%', pattern(column_of(n))), ()),
     has(3, column_of, 1)),
    ('keys', lambda d, n, s: catalog(d, 'SQLPrimaryKeys', (), (None, s, n), ()), has(3, column_of, 1)),
    ('keys_schema', lambda d, n, s: catalog(d, 'SQLPrimaryKeys', (), (None, n, n), ()), None),
    ('statistics', lambda d, n, s: catalog(d, 'SQLStatistics', (), (None, s, n), (0, 0)), has(8, column_of, 1)),
    ('special', lambda d, n, s: catalog(d, 'SQLSpecialColumns', (1,), (None, s, n), (2, 1)), None),
    ('column_privileges',
     lambda d, n, s: catalog(d, 'SQLColumnPrivileges', (), (None, s, n, pattern(column_of(n))), ()),
     has(3, column_of, 1)),
    ('table_privileges', lambda d, n, s: catalog(d, 'SQLTablePrivileges', (), (None, pattern(s), pattern(n)), ()),
     None),
    ('procedures', lambda d, n, s: catalog(d, 'SQLProcedures', (), (None, pattern(s), pattern(n)), ()), None),
    ('procedure_columns',
     lambda d, n, s: catalog(d, 'SQLProcedureColumns', (), (None, pattern(s), pattern(n), pattern(n)), ()), None),
    ('foreign_keys', lambda d, n, s: catalog(d, 'SQLForeignKeys', (), (None, s, n, None, s, n), ()), None),
    ('columns_id', lambda d, n, s: catalog(d, 'SQLColumns', (), (None, quoted(s), quoted(n), None), (), True),
     has(3, column_of, 1)),
    ('keys_id', lambda d, n, s: catalog(d, 'SQLPrimaryKeys', (), (None, quoted(s), quoted(n)), (), True),
     has(3, column_of, 1)),
    ('describe', lambda d, n, s: text(d, 'describe ' + backticked(n), False), has(0, column_of)),
    ('describe_prepared', lambda d, n, s: text(d, 'DESCRIBE ' + backticked(n), True), has(0, column_of)),
    ('describe_bare', lambda d, n, s: text(d, 'describe ' + n, False), None),
    ('desc', lambda d, n, s: text(d, 'desc ' + backticked(n), False), None),
    ('show_columns', lambda d, n, s: text(d, 'SHOW COLUMNS FROM ' + backticked(n), False), None),
    ('show_tables', lambda d, n, s: text(d, "SHOW TABLES LIKE '" + n.replace('\\', '\\\\').replace("'", "\\'") + "'",
                                         False), None),
    ('use', lambda d, n, s: text(d, 'USE ' + backticked(n), False), None),
    # The column-type cache learns the table's columns by its name from the client's own text.
    ('select', lambda d, n, s: text(d, 'SELECT * FROM ' + backticked(s) + '.' + backticked(n), False),
     lambda rows, name: True),
    # The name as a value in the client's own text, quoted as MySQL quotes it, in a literal with a prefix
    # or right after a word: the value comes back whole, and nothing else runs.
    ('value_national', lambda d, n, s: bound_text(d, "SELECT N'" + mysql_quoted(n) + "', ?"), has(0, same)),
    ('value_after_word', lambda d, n, s: bound_text(d, "SELECT'" + mysql_quoted(n) + "', ?", True), has(0, same)),
    ('value_introducer', lambda d, n, s: bound_text(d, "SELECT _utf8'" + mysql_quoted(n) + "', ?"), has(0, same)),
    ('value_then', lambda d, n, s: bound_text(d, "SELECT CASE WHEN ? = 'v' THEN'" + mysql_quoted(n) + "' END"),
     has(0, same)),
]
# The calls made once more with autocommit off: the texts that reach the server in the client's
# transaction.
TEXT_CALLS = {'describe', 'describe_prepared', 'describe_bare', 'desc', 'show_columns', 'use', 'select',
              'value_national', 'value_after_word', 'value_introducer', 'value_then'}

# The client's own texts that PostgreSQL, reading them as written, would read otherwise than MySQL: a
# -- that MySQL reads as two minus signs, and a carriage return that ends a comment to PostgreSQL but
# not to MySQL. Each: (name, text with one marker, the marker's value, the answer it must give).
TEXTS = [
    ('minus_delete', 'DELETE FROM hn_victim WHERE x > ? --5', '0', None),
    ('minus_value', 'SELECT 5--1, ?', 'v', [['6', 'v']]),
    ('hash_cr', 'SELECT ? # a\r; DELETE FROM hn_victim\n', 'v', [['v']]),
    ('dash_cr', 'SELECT ? -- a\r; DELETE FROM hn_victim\n', 'v', [['v']]),
]


def victim_rows(watch):
    stmt = statement(watch)
    odbc.SQLExecDirect(stmt, b'SELECT count(*) FROM hn_victim', -3)
    rows = rows_of(stmt)
    odbc.SQLFreeHandle(3, stmt)
    return int(rows[0][0]) if rows else -1


def refill(watch):
    stmt = statement(watch)
    odbc.SQLExecDirect(stmt, b'DELETE FROM hn_victim; INSERT INTO hn_victim SELECT generate_series(1, 3)', -3)
    odbc.SQLFreeHandle(3, stmt)


def run(dbc, watch, autocommit):
    odbc.SQLSetConnectAttr(dbc, 102, H(1 if autocommit else 0), -5)
    schema = TABLE['schema']
    for kind in ('real', 'hostile'):
        for index, name in enumerate(TABLE[kind]):
            for call, make, finds in CALLS:
                if not autocommit and call not in TEXT_CALLS:
                    continue
                stmt, rc, rows = make(dbc, name, schema)
                state = state_of(3, stmt) if rc not in (0, 100) else '-'
                odbc.SQLFreeHandle(3, stmt)
                if not autocommit:
                    odbc.SQLEndTran(2, dbc, 0)
                found = finds is not None and rc in (0, 1) and finds(rows, name)
                victim = victim_rows(watch)
                if victim != VICTIM_ROWS:
                    refill(watch)
                report('%s%s %s %d' % (call, '' if autocommit else ' off', kind, index), rc=rc, state=state,
                       found='1' if found else '0', victim=victim)
    for name, sql, value, answer in TEXTS:
        for prepared in (False, True):
            stmt, rc, rows = bound_text(dbc, sql, prepared, value)
            state = state_of(3, stmt) if rc not in (0, 100) else '-'
            odbc.SQLFreeHandle(3, stmt)
            if not autocommit:
                odbc.SQLEndTran(2, dbc, 0)
            victim = victim_rows(watch)
            if victim != VICTIM_ROWS:
                refill(watch)
            report('text %s%s%s' % (name, ' prepared' if prepared else '', '' if autocommit else ' off'), rc=rc,
                   state=state, found='1' if answer is not None and rows == answer else '0', victim=victim)


# The calls of the pairs: (name, identifiers, make(dbc, schema, table, as_name), the column of a row
# that names the table, or None), as_name giving an argument as the call takes it.
PAIR_CALLS = [
    ('keys', False, lambda d, s, n, a: catalog(d, 'SQLPrimaryKeys', (), (None, a(s), a(n)), ()), 2),
    ('statistics', False, lambda d, s, n, a: catalog(d, 'SQLStatistics', (), (None, a(s), a(n)), (0, 0)), 2),
    ('special', False, lambda d, s, n, a: catalog(d, 'SQLSpecialColumns', (1,), (None, a(s), a(n)), (2, 1)), None),
    ('column_privileges', False,
     lambda d, s, n, a: catalog(d, 'SQLColumnPrivileges', (), (None, a(s), a(n), None), ()), 2),
    ('tables', True, lambda d, s, n, a: catalog(d, 'SQLTables', (), (None, a(s), a(n), None), (), True), 2),
    ('columns', True, lambda d, s, n, a: catalog(d, 'SQLColumns', (), (None, a(s), a(n), None), (), True), 2),
    ('keys', True, lambda d, s, n, a: catalog(d, 'SQLPrimaryKeys', (), (None, a(s), a(n)), (), True), 2),
    ('statistics', True, lambda d, s, n, a: catalog(d, 'SQLStatistics', (), (None, a(s), a(n)), (0, 0), True), 2),
    ('special', True,
     lambda d, s, n, a: catalog(d, 'SQLSpecialColumns', (1,), (None, a(s), a(n)), (2, 1), True), None),
    ('column_privileges', True,
     lambda d, s, n, a: catalog(d, 'SQLColumnPrivileges', (), (None, a(s), a(n), None), (), True), 2),
]


def run_pairs(dbc):
    odbc.SQLSetConnectAttr(dbc, 102, H(1), -5)
    schema, decoy_schema = TABLE['pair_schema'], TABLE['pair_decoy_schema']
    for index, (name, decoy) in enumerate(TABLE['pairs']):
        for call, identifiers, make, table_column in PAIR_CALLS:
            for form, as_name in ((('', same),) if not identifiers else (('_id', same), ('_quoted', quoted))):
                stmt, rc, rows = make(dbc, schema, name, as_name)
                state = state_of(3, stmt) if rc not in (0, 100) else '-'
                odbc.SQLFreeHandle(3, stmt)
                found = table_column is not None and rc in (0, 1) and any(
                    len(r) > table_column and r[1] == schema and r[table_column] == name for r in rows)
                named_decoy = table_column is not None and any(
                    len(r) > table_column and (r[1] == decoy_schema or r[table_column] == decoy) for r in rows)
                report('pair %s%s %d' % (call, form, index), rc=rc, state=state, found='1' if found else '0',
                       decoy='1' if named_decoy else '0')


os.environ.update(TABLE.get('environment', {}))
env = environment()
dbc = connect(env, TABLE['source'], True)
watch = connect(env, TABLE['watch'], True)
run(dbc, watch, True)
run(dbc, watch, False)
run_pairs(dbc)
