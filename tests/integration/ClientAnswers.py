# Plain ODBC questions whose answers clients build on, asked through the unixODBC Driver Manager with
# ctypes, one scenario (a behaviour) at a time; one line per case (CaseLines.py).
# Usage: ClientAnswers.py <connection string> <scenario> [the scenario's argument]
import ctypes
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from CaseLines import SCENARIOS, report as case, scenario  # noqa: E402
from OdbcCtypes import H, LEN, SMALL, SQL_NTS, connect, environment, first_record, odbc  # noqa: E402

INT = ctypes.c_int
odbc.SQLColAttribute.argtypes = [H, ctypes.c_ushort, ctypes.c_ushort, H, SMALL, ctypes.POINTER(SMALL),
                                 ctypes.POINTER(LEN)]
odbc.SQLColAttributeW.argtypes = odbc.SQLColAttribute.argtypes
odbc.SQLBindCol.argtypes = [H, ctypes.c_ushort, SMALL, H, LEN, ctypes.POINTER(LEN)]
odbc.SQLGetStmtAttr.argtypes = [H, INT, H, INT, ctypes.POINTER(INT)]
odbc.SQLGetStmtOption.argtypes = [H, ctypes.c_ushort, H]
odbc.SQLSetStmtOption.argtypes = [H, ctypes.c_ushort, ctypes.c_uint64]

C_CHAR, C_WCHAR, C_BINARY, C_SLONG = 1, -8, -2, -16
OCTET_LENGTH, LENGTH = 1013, 1003
UNBOUNDED = 2 ** 31 - 1

CONNECTION, SCENARIO = sys.argv[1], sys.argv[2]
env = environment()


def state_of(stmt):
    record = first_record(3, stmt)
    return record[0] if record else '-'


def statement(dbc):
    stmt = H()
    odbc.SQLAllocHandle(3, dbc, ctypes.byref(stmt))
    return stmt


# Runs a text; its return code and SQLSTATE ("-" for none) as "rc state".
def run(stmt, sql):
    rc = odbc.SQLExecDirect(stmt, sql.encode(), SQL_NTS)
    outcome = '%d %s' % (rc, state_of(stmt))
    odbc.SQLFreeStmt(stmt, 0)
    return outcome


def prepared(stmt, sql):
    rc = odbc.SQLPrepare(stmt, sql.encode(), SQL_NTS)
    if rc in (0, 1):
        rc = odbc.SQLExecute(stmt)
    outcome = '%d %s' % (rc, state_of(stmt))
    odbc.SQLFreeStmt(stmt, 0)
    return outcome


def value(stmt, sql):
    if odbc.SQLExecDirect(stmt, sql.encode(), SQL_NTS) not in (0, 1) or odbc.SQLFetch(stmt) not in (0, 1):
        got = 'error ' + state_of(stmt)
    else:
        buf = ctypes.create_string_buffer(256)
        ind = LEN()
        odbc.SQLGetData(stmt, 1, C_CHAR, buf, 256, ctypes.byref(ind))
        got = 'NULL' if ind.value == -1 else buf.value.decode()
    odbc.SQLFreeStmt(stmt, 0)
    return got


def attribute(function, stmt, column, field):
    number = LEN(-99)
    rc = function(stmt, column, field, None, 0, None, ctypes.byref(number))
    return number.value if rc in (0, 1) else 'rc %d' % rc


# SQL_DESC_OCTET_LENGTH of every column of a result, narrow and wide, and whether it leaves room for
# four bytes a character of the column's length (UTF-8 and UTF-16 both need at most that).
def octets(stmt, prefix, sql, texts=()):
    rc = odbc.SQLExecDirect(stmt, sql.encode(), SQL_NTS)
    count = SMALL()
    odbc.SQLNumResultCols(stmt, ctypes.byref(count))
    for column in range(1, count.value + 1):
        name = ctypes.create_string_buffer(64)
        odbc.SQLColAttribute(stmt, column, 1011, name, 64, None, None)
        octet = attribute(odbc.SQLColAttribute, stmt, column, OCTET_LENGTH)
        length = attribute(odbc.SQLColAttribute, stmt, column, LENGTH)
        fields = dict(rc=rc, octet=octet, wide=attribute(odbc.SQLColAttributeW, stmt, column, OCTET_LENGTH))
        if name.value.decode() in texts:
            fields['room'] = 'enough' if octet >= min(4 * length, UNBOUNDED) else 'short (length %r)' % length
        case(prefix + name.value.decode(), **fields)
    odbc.SQLFreeStmt(stmt, 0)


@scenario
def octet_lengths(dbc):
    stmt = statement(dbc)
    texts = ('v5', 'c3', 'tx', 'vc')
    octets(stmt, 'result.', "SELECT 'abc'::varchar(5) AS v5, 'x'::char(3) AS c3, tx, vc FROM ca_text", texts)
    octets(stmt, 'fixed.', 'SELECT 1::int4 AS i4, 1::int2 AS i2, 1::int8 AS i8, 1.5::float8 AS f8, '
                           "1.5::numeric(10,2) AS n, DATE '2024-01-02' AS d, TIMESTAMP '2024-01-02 03:04:05' AS ts, "
                           "'\\x00'::bytea AS b")
    # A catalog result's text columns.
    odbc.SQLTables(stmt, None, 0, None, 0, b'ca_text', SQL_NTS, None, 0)
    for column, name in ((3, 'TABLE_NAME'), (4, 'TABLE_TYPE')):
        octet = attribute(odbc.SQLColAttribute, stmt, column, OCTET_LENGTH)
        length = attribute(odbc.SQLColAttribute, stmt, column, LENGTH)
        case('catalog.' + name, room='enough' if octet >= min(4 * length, UNBOUNDED) else 'short %r' % octet)
    odbc.SQLFreeStmt(stmt, 0)
    # SQLColumns' CHAR_OCTET_LENGTH says the same of a table's columns.
    odbc.SQLColumns.argtypes = [H, H, SMALL, H, SMALL, ctypes.c_char_p, SMALL, H, SMALL]
    odbc.SQLColumns(stmt, None, 0, None, 0, b'ca_text', SQL_NTS, None, 0)
    while odbc.SQLFetch(stmt) in (0, 1):
        name = ctypes.create_string_buffer(64)
        size, octet = INT(), INT()
        ind = LEN()
        odbc.SQLGetData(stmt, 4, C_CHAR, name, 64, ctypes.byref(ind))
        odbc.SQLGetData(stmt, 7, C_SLONG, ctypes.byref(size), 0, ctypes.byref(ind))
        odbc.SQLGetData(stmt, 16, C_SLONG, ctypes.byref(octet), 0, ctypes.byref(ind))
        case('columns.' + name.value.decode(), size=size.value, octet=octet.value)
    odbc.SQLFreeStmt(stmt, 0)


# SQLGetData of one value, once with each of these buffer lengths: each call's code, SQLSTATE and
# length, and whether anything was written past the buffer.
def pieces(stmt, sql, ctype, lengths):
    odbc.SQLExecDirect(stmt, sql.encode(), SQL_NTS)
    odbc.SQLFetch(stmt)
    got = []
    for length in lengths:
        buf = (ctypes.c_ubyte * 16)(*([0xEE] * 16))
        ind = LEN(-99)
        rc = odbc.SQLGetData(stmt, 1, ctype, buf, length, ctypes.byref(ind))
        if rc == 100:
            got.append('100')
            continue
        got.append('%d %s %d%s' % (rc, state_of(stmt) if rc == 1 else '-', ind.value,
                                    ' past the buffer' if buf[length] != 0xEE else ''))
    odbc.SQLFreeStmt(stmt, 0)
    return got


# A rowset of one row bound to a buffer of `length` bytes: the fetch's code and SQLSTATE, the length.
def bound(stmt, sql, ctype, length):
    buf = (ctypes.c_ubyte * 16)(*([0xEE] * 16))
    ind = LEN(-99)
    odbc.SQLBindCol(stmt, 1, ctype, buf, length, ctypes.byref(ind))
    odbc.SQLExecDirect(stmt, sql.encode(), SQL_NTS)
    rc = odbc.SQLFetch(stmt)
    got = '%d %s %d' % (rc, state_of(stmt) if rc == 1 else '-', ind.value)
    odbc.SQLFreeStmt(stmt, 0)
    odbc.SQLFreeStmt(stmt, 2)  # SQL_UNBIND
    return got


@scenario
def terminators(dbc):
    stmt = statement(dbc)
    for name, sql, ctype, lengths in (
            ('wide_one_byte_empty', "SELECT ''::text", C_WCHAR, [1]),
            ('wide_one_byte_x', "SELECT 'x'::text", C_WCHAR, [1, 1]),
            ('wide_no_bytes_empty', "SELECT ''::text", C_WCHAR, [0]),
            ('char_no_bytes_empty', "SELECT ''::text", C_CHAR, [0, 0, 8, 8]),
            ('char_no_bytes_x', "SELECT 'x'::text", C_CHAR, [0, 8, 8]),
            ('char_empty_twice', "SELECT ''::text", C_CHAR, [8, 8]),
            ('wide_empty_twice', "SELECT ''::text", C_WCHAR, [8, 8]),
            ('wide_one_byte_then_room', "SELECT ''::text", C_WCHAR, [1, 8, 8]),
            ('binary_no_bytes_x', "SELECT 'x'::bytea", C_BINARY, [0, 8, 8]),
            ('binary_no_bytes_empty', "SELECT ''::bytea", C_BINARY, [0, 8])):
        got = pieces(stmt, sql, ctype, lengths)
        case('getdata.' + name, first=got[0], then=' | '.join(got[1:]))
    for name, sql, ctype, length in (('wide_one_byte_empty', "SELECT ''::text", C_WCHAR, 1),
                                     ('char_no_bytes_empty', "SELECT ''::text", C_CHAR, 0),
                                     ('char_no_bytes_x', "SELECT 'x'::text", C_CHAR, 0),
                                     ('char_room_empty', "SELECT ''::text", C_CHAR, 1)):
        case('bound.' + name, fetch=bound(stmt, sql, ctype, length))


# Reads of whole values by SQLGetData, row after row of a result read as it is fetched, beside a cut
# one, NULLs and a wide read: each call's code, the SQLSTATE of its first record ("-" for none, also
# after a call that had one), the length or indicator and the text read, as "rc state length text".
@scenario
def whole_values(dbc):
    stmt = statement(dbc)
    sql = ("SELECT * FROM (VALUES (1, 'abcdefg', NULL::text, ''), (2, 'xy', 'z', 'q'), "
           "(3, 'last', 'x', NULL)) AS v(k, a, b, c) ORDER BY k")
    odbc.SQLExecDirect(stmt, sql.encode(), SQL_NTS)

    def read(column, size, ctype=C_CHAR, indicator=True):
        buf = (ctypes.c_ubyte * 16)(*([0xEE] * 16))
        ind = LEN(-99)
        rc = odbc.SQLGetData(stmt, column, ctype, buf, size, ctypes.byref(ind) if indicator else None)
        if rc == 100:
            return '100 %s' % state_of(stmt)
        text = ''
        if rc in (0, 1) and ind.value != -1 and size > 0:  # a NULL leaves nothing to read
            text = bytes(buf[:size]).decode('utf-16-le' if ctype == C_WCHAR else 'latin-1', 'replace')
            text = text.split('\0')[0]
        return '%d %s %d %s%s' % (rc, state_of(stmt), ind.value, text,
                                   ' past the buffer' if buf[size] != 0xEE else '')

    rows = [
        ('first', [('whole', 2, 8), ('whole_again', 2, 8), ('null', 3, 8), ('null_again', 3, 8),
                   ('null_without_indicator', 3, 8, C_CHAR, False), ('empty', 4, 8), ('empty_again', 4, 8)]),
        ('second', [('cut', 2, 2), ('after_cut', 3, 2), ('rest', 2, 8), ('rest_again', 2, 8),
                    ('wide', 4, 8, C_WCHAR), ('char_after_wide', 4, 8)]),
        ('third', [('exact', 2, 5), ('one_short', 3, 1), ('room', 3, 2), ('wide_null', 4, 8, C_WCHAR)]),
    ]
    for row, reads in rows:
        case(row + '.fetch', rc=odbc.SQLFetch(stmt))
        for name, column, size, *rest in reads:
            case(row + '.' + name, got=read(column, size, *rest))
    case('end.fetch', rc=odbc.SQLFetch(stmt))
    odbc.SQLFreeStmt(stmt, 0)


# With autocommit off. Each case runs on a connection whose transaction holds nothing yet.
@scenario
def outside_block(dbc):
    odbc.SQLSetConnectAttr(dbc, 102, H(0), 0)
    stmt = statement(dbc)
    for name, texts in (('vacuum', ['VACUUM ca_rows']),
                        ('vacuum_lower_behind_comments', ['/* maintenance */ -- nightly\n  vacuum (analyze) ca_rows ;']),
                        ('index_concurrently', ['CREATE UNIQUE INDEX CONCURRENTLY ca_rows_k ON ca_rows (k)',
                                                'Reindex Table Concurrently ca_rows',
                                                'drop index concurrently if exists ca_rows_k']),
                        ('cluster_all', ['CLUSTER VERBOSE']),
                        ('discard_all', ['DISCARD ALL'])):
        for road, runner in (('direct.', run), ('prepared.', prepared)):
            outcomes = []
            for sql in texts:
                outcomes.append(runner(stmt, sql))
                odbc.SQLEndTran(2, dbc, 1)
            case(road + name, outcome=' | '.join(outcomes))
    # Statements after it are in a transaction again: a rollback takes their rows back.
    run(stmt, 'VACUUM ca_rows')
    run(stmt, 'INSERT INTO ca_rows VALUES (1)')
    odbc.SQLEndTran(2, dbc, 1)
    case('after.rolled_back', rows=value(stmt, 'SELECT count(*) FROM ca_rows'))
    odbc.SQLEndTran(2, dbc, 1)
    # A transaction that holds work is not ended by it: the client hears why, and its work stays.
    run(stmt, 'INSERT INTO ca_rows VALUES (2)')
    case('held.vacuum', outcome=run(stmt, 'VACUUM ca_rows'),
         then=value(stmt, 'SELECT count(*) FROM ca_rows'))
    odbc.SQLEndTran(2, dbc, 1)
    case('held.rolled_back', rows=value(stmt, 'SELECT count(*) FROM ca_rows'))
    odbc.SQLEndTran(2, dbc, 1)


@scenario
def rowset_size(dbc):
    stmt = statement(dbc)
    rc = odbc.SQLSetStmtAttr(stmt, 9, H(5), 0)
    got = ctypes.c_uint64(0xAAAAAAAAAAAAAAAA)
    length = INT(-7)
    got_rc = odbc.SQLGetStmtAttr(stmt, 9, ctypes.byref(got), 8, ctypes.byref(length))
    case('rowset.attr', set=rc, get=got_rc, value=got.value)
    odbc.SQLSetStmtOption(stmt, 9, 7)
    got = ctypes.c_uint64(0xAAAAAAAAAAAAAAAA)
    got_rc = odbc.SQLGetStmtOption(stmt, 9, ctypes.byref(got))
    case('rowset.option', get=got_rc, value=got.value)


# A statement the driver prepared, run three times so that a driver that parses it on the server has.
def prepare_and_run(stmt, sql, times=3):
    odbc.SQLBindParameter(stmt, 1, 1, C_SLONG, 4, 0, 0, H(ctypes.addressof(PARAMETER)), 0, None)
    odbc.SQLPrepare(stmt, sql.encode(), SQL_NTS)
    outcomes = []
    for _ in range(times):
        rc = odbc.SQLExecute(stmt)
        outcomes.append('%d %s' % (rc, state_of(stmt)))
        odbc.SQLFreeStmt(stmt, 0)
    return outcomes


PARAMETER = ctypes.c_int32(41)


# The client's own prepared statements beside the driver's, autocommit on and then off (argv[3]).
@scenario
def client_prepares(dbc):
    manual = len(sys.argv) > 3 and sys.argv[3] == 'off'
    if manual:
        odbc.SQLSetConnectAttr(dbc, 102, H(0), 0)
    driver = statement(dbc)
    client = statement(dbc)
    prepare_and_run(driver, 'SELECT ? + 1 FROM ca_rows')
    # Names a client writes without quotes are its own, whatever the driver called its statements.
    case('names.client_prepare', outcome=run(client, 'PREPARE vantrelo_1 AS SELECT 7'),
         executed=value(client, 'EXECUTE vantrelo_1'), deallocated=run(client, 'DEALLOCATE vantrelo_1'))
    case('names.driver_after', outcomes=' | '.join(prepare_and_run(driver, 'SELECT ? + 2 FROM ca_rows')))
    # The client drops every prepared statement of the session: the driver's run on. A drop inside a
    # function is not seen: the next run finds the statement gone, and runs the text as it stands,
    # where no transaction of the client's holds work (with autocommit off, after a commit).
    for name, drop in (('deallocate_all', 'DEALLOCATE ALL'), ('function', "DO $$ BEGIN EXECUTE 'DEALLOCATE ALL'; END $$")):
        prepare_and_run(driver, 'SELECT ? + 3 FROM ca_rows')
        dropped = run(client, drop)
        if manual and name == 'function':
            odbc.SQLEndTran(2, dbc, 0)
        rc = odbc.SQLExecute(driver)
        outcome = '%d %s' % (rc, state_of(driver))
        odbc.SQLFreeStmt(driver, 0)
        case('dropped.' + name, drop=dropped, execute=outcome, then=value(client, 'SELECT 1'))
        if manual:
            odbc.SQLEndTran(2, dbc, 0)


# Inside one transaction (argv[4]: "off", autocommit off; "begin", the client's own BEGIN with autocommit
# on) the client drops the session's prepared statements (argv[3]: by its own text, inside a function,
# or one of the driver's by its name), then frees enough statements of the driver's for them to be
# deallocated: every statement
# runs as it would alone, the transaction stays the client's, its row is committed.
@scenario
def freed_in_transaction(dbc):
    drop = sys.argv[3] if len(sys.argv) > 3 else 'DEALLOCATE ALL'
    begin = len(sys.argv) > 4 and sys.argv[4] == 'begin'
    client = statement(dbc)
    if begin:
        run(client, 'BEGIN')
    else:
        odbc.SQLSetConnectAttr(dbc, 102, H(0), 0)
    run(client, 'INSERT INTO ca_rows VALUES (10)')
    dropped = None
    refused = set()
    # Each statement is parsed on the server at its second run and retired when freed; the drop
    # comes when some have been, before the driver deallocates them in one batch (of 1,024 inside a
    # transaction).
    for k in range(1700):
        if k == 600:
            dropped = run(client, drop)
        stmt = statement(dbc)
        refused.update(o for o in prepare_and_run(stmt, 'SELECT ? + %d' % k, 2) if not o.startswith('0 '))
        odbc.SQLFreeHandle(3, stmt)
    after = run(client, 'SELECT 1')
    left = value(client, 'SELECT count(*) FROM pg_prepared_statements')
    rc = run(client, 'COMMIT').split()[0] if begin else odbc.SQLEndTran(2, dbc, 0)
    case('freed', drop=dropped, statements=' '.join(sorted(refused)) or 'all ran', after=after, commit=rc,
         deallocated='yes' if left.isdigit() and int(left) < 1100 else 'no (%s left)' % left,
         rows=value(client, 'SELECT count(*) FROM ca_rows WHERE k = 10'))


dbc = connect(env, CONNECTION, True)
SCENARIOS[SCENARIO](dbc)
