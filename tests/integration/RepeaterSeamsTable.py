# One run of a case of RepeaterSeamsTest.cpp through the unixODBC Driver Manager with ctypes: connects
# to the data source argv[1] with SQLConnect (the only road that reads a repeater's ParameterBinding;
# SQLDriverConnect where SEAMS_CONNECT=driver in the environment, as pyodbc and DBD::ODBC connect)
# as argv[2] with the password argv[3], sets autocommit to argv[4], and runs the steps of stdin's JSON
# list on one connection, each on a statement of its own ("alloc <rc> <states>" where the connection
# makes none). Prints "<step> <answer>" per step:
#   exec TEXT / prep TEXT       SQLExecDirect, or SQLPrepare + SQLExecute: "<rc> <SQLSTATE of every
#                               record>" and "=<value>" of the first row's first column when a result
#                               has one
#   commit / rollback           SQLEndTran: "<rc> <states>"
#   autocommit 0|1              SQLSetConnectAttr: "<rc> <states>"
#   array ROAD ROWS BAD TEXT    TEXT with one SQL_INTEGER marker over a parameter array of ROWS rows
#                               holding 1..ROWS, but 1 in the rows of BAD (1-based, comma-separated,
#                               "-" for none): "<rc> <statuses as runs> p<rows processed> <states>"
#   counted ROAD ROWS BAD TEXT  as "array", then SQLRowCount into a variable holding -99 first: " n<count>"
#                               (with " rc<rc>" unless SQL_SUCCESS), then every record of the
#                               execution with its SQL_DIAG_ROW_NUMBER: " <SQLSTATE>@<row>"
#   array-rows ROAD ROWS BAD TEXT
#                               as "array", then the row each record names, in the records' order:
#                               " rows=<rows>"
#   rows ROAD V1,V2.. TEXT      TEXT over an array of those integers: "<rc> <statuses> p<processed>",
#                               then the first value of every result (SQLMoreResults)
#   texts dae|bound ROAD TEXT|K:V;K:V..
#                               TEXT with an SQL_INTEGER and an SQL_VARCHAR marker over an array of
#                               those rows, the texts sent in two pieces each at execution (dae) or
#                               bound: "<rc> <statuses> p<processed> <states>", and "t<row>" for
#                               every row asked for with a token not its own
#   named dae|bound ROAD TEXT|K:V;K:V..
#                               as "texts", every record shown with its SQL_DIAG_ROW_NUMBER:
#                               " <SQLSTATE>@<row>"
#   returned dae|bound ROAD TEXT|K:V;K:V..
#                               as "texts", then every result's first value in turn (SQLMoreResults):
#                               " r=<values>", a result with no columns left out, a failed fetch
#                               "f<rc> <states>"
#   tables C|S|T|Y              SQLTables with those arguments ("null" for NULL): "<rc> <rows> <first
#                               row's four columns>"
#   default TEXT                column 1 bound as SQL_C_DEFAULT into 64 bytes: "<rc> <length> <hex>"
#   wide1 TEXT                  SQLGetData of column 1 into a SQL_C_WCHAR buffer of one byte: "<rc>
#                               <length> <hex of the buffer's two bytes> <rc of the next SQLGetData>"
#   pieces N TEXT               SQLGetData of column 1 into SQL_C_CHAR buffers of N bytes until
#                               SQL_NO_DATA: "<rc> <pieces> <hex>", the bytes read as a client that
#                               counts on full pieces reads them (N - 1 of a piece cut short, the
#                               length of the last); "endless" after 64 pieces
#   shape fresh|reused ROAD TEXT
#                               on a new handle, or on one whose last query had two columns (its cursor
#                               closed), TEXT by ROAD: "<rc> <states>", or after a success "<rc> cols
#                               <rc>:<count> count <rc>:<row count> fetch <rc> <states>"
#                               (SQLNumResultCols into a count holding -7, SQLRowCount into one holding
#                               -7, SQLFetch)
#   colattrs 2|3[d] FIELDS TEXT after SQLExecDirect of TEXT (and SQLDescribeCol of column 1 with "d"),
#                               SQLColAttributes (2) or SQLColAttribute (3) of column 1 for each of the
#                               comma-separated FIELDS: "<field>=<rc>:<text or number>" each, a
#                               failure's states after its rc
#   functions                   every scalar function SQLGetInfo names (string, numeric, time and date,
#                               system), run as its ODBC escape: "<advertised count> <the names of those
#                               that failed>"
#   alloc TEXT                  SQLAllocHandle of a statement: "<rc> <states of the connection>", then
#                               after a success ", " and TEXT by SQLExecDirect as "exec" answers it
#   says WORD STEP              STEP's answer, then " +WORD" where a record of its mentions WORD,
#                               " -WORD" where none does
#   lose                        the connection's server session ended from another connection (its
#                               pid read on this one), once the server no longer lists it: "0"
#   lose quietly                the same without a statement on this connection: another connection
#                               ends every other session of the role in the database: "0"
#   sleeping STEP               STEP, while another connection ends the session once STEP's statement
#                               sleeps in the server (pg_sleep, as a trigger of seam_ledger does for
#                               the row (3, 'sleep'), and at the commit of a row noted 'at commit'):
#                               STEP's answer
#   @NAME exec|prep TEXT        the same on the statement NAME, kept across the steps that name it
#                               (a driver keeps what it prepared for it), whose rows are then fetched
#                               to the end and its cursor closed
#   @NAME again                 SQLExecute of what the statement NAME has prepared, the same way
#   @NAME statistics TABLE      SQLStatistics of TABLE on the statement NAME, read to the end and
#                               closed: "<rc> <rows>"
#   @NAME array ROAD ROWS TEXT  as "array" with no bad row, on the statement NAME
import ctypes
import json
import os
import sys
import threading
import time

from OdbcCtypes import H, LEN, SMALL, SQL_NTS, environment, odbc, statement

odbc.SQLFreeStmt.argtypes = [H, ctypes.c_ushort]
odbc.SQLColAttributes.argtypes = [H, ctypes.c_ushort, ctypes.c_ushort, H, SMALL, ctypes.POINTER(SMALL),
                                  ctypes.POINTER(LEN)]
odbc.SQLColAttribute.argtypes = odbc.SQLColAttributes.argtypes
odbc.SQLDescribeCol.argtypes = [H, ctypes.c_ushort, H, SMALL, ctypes.POINTER(SMALL), ctypes.POINTER(SMALL),
                                ctypes.POINTER(ctypes.c_uint64), ctypes.POINTER(SMALL), ctypes.POINTER(SMALL)]
odbc.SQLGetDiagField.argtypes = [SMALL, H, SMALL, SMALL, H, SMALL, ctypes.POINTER(SMALL)]
odbc.SQLBindCol.argtypes = [H, ctypes.c_ushort, SMALL, H, LEN, ctypes.POINTER(LEN)]
odbc.SQLTables.argtypes = [H, ctypes.c_char_p, SMALL, ctypes.c_char_p, SMALL, ctypes.c_char_p, SMALL,
                           ctypes.c_char_p, SMALL]
STATUS = {0: 'S', 6: 'I', 5: 'E', 7: 'U', 1: 'D'}
# The messages of the records read since the step began.
MESSAGES = []
SQL_DIAG_NUMBER, SQL_DIAG_ROW_NUMBER = 2, -1248


def states(kind, handle):
    found = []
    for number in range(1, 6):
        state = ctypes.create_string_buffer(6)
        native = ctypes.c_int()
        message = ctypes.create_string_buffer(1024)
        length = SMALL()
        if odbc.SQLGetDiagRec(kind, handle, number, state, ctypes.byref(native), message, 1024,
                              ctypes.byref(length)) not in (0, 1):
            break
        found.append(state.value.decode())
        MESSAGES.append(message.value.decode('utf-8', 'replace'))
    return ' '.join(found)


def answer(rc, kind, handle, extra=''):
    text = str(rc)
    if rc not in (0, 100):
        recorded = states(kind, handle)
        if recorded:
            text += ' ' + recorded
    return text + extra


def cell(stmt, column=1):
    buf = ctypes.create_string_buffer(4096)
    ind = LEN()
    if odbc.SQLGetData(stmt, column, 1, buf, 4096, ctypes.byref(ind)) not in (0, 1):
        return '?'
    return 'NULL' if ind.value == -1 else buf.value.decode('utf-8', 'replace')


def first_value(stmt):
    cols = SMALL()
    odbc.SQLNumResultCols(stmt, ctypes.byref(cols))
    if cols.value <= 0 or odbc.SQLFetch(stmt) not in (0, 1):
        return ''
    return ' =' + cell(stmt)


def named_records(stmt):
    shown = ''
    for number in range(1, 6):
        state = ctypes.create_string_buffer(6)
        native = ctypes.c_int()
        message = ctypes.create_string_buffer(1024)
        length = SMALL()
        if odbc.SQLGetDiagRec(3, stmt, number, state, ctypes.byref(native), message, 1024,
                              ctypes.byref(length)) not in (0, 1):
            break
        row = LEN(-99)
        odbc.SQLGetDiagField(3, stmt, number, -1248, ctypes.cast(ctypes.byref(row), H), 0, None)
        shown += ' %s@%d' % (state.value.decode(), row.value)
    return shown


def counted(stmt, rc, shown):
    records = named_records(stmt)
    # Read after the records: the call clears them.
    count = LEN(-99)
    counted_rc = odbc.SQLRowCount(stmt, ctypes.byref(count))
    shown += ' n%d' % count.value + ('' if counted_rc == 0 else ' rc%d' % counted_rc)
    return '%d %s%s' % (rc, shown, records)


def runs(statuses):
    out = []
    for number, status in enumerate(statuses, 1):
        letter = STATUS.get(status, str(status))
        if out and out[-1][0] == letter and out[-1][2] == number - 1:
            out[-1][2] = number
        else:
            out.append([letter, number, number])
    return ','.join('%s%d' % (l, a) if a == b else '%s%d-%d' % (l, a, b) for l, a, b in out)


def execute(stmt, road, text):
    if road == 'prep':
        rc = odbc.SQLPrepare(stmt, text, SQL_NTS)
        return odbc.SQLExecute(stmt) if rc in (0, 1) else rc
    return odbc.SQLExecDirect(stmt, text, SQL_NTS)


def record_rows(stmt):
    rows = []
    count = ctypes.c_int()
    odbc.SQLGetDiagField(3, stmt, 0, SQL_DIAG_NUMBER, H(ctypes.addressof(count)), 0, None)
    for number in range(1, count.value + 1):
        row = LEN()
        if odbc.SQLGetDiagField(3, stmt, number, SQL_DIAG_ROW_NUMBER, H(ctypes.addressof(row)), 0, None) not in (0, 1):
            break
        rows.append(str(row.value))
    return ','.join(rows)


def array(dbc, stmt, road, values, text):
    rows = len(values)
    keys = (ctypes.c_int * rows)(*values)
    status = (ctypes.c_ushort * rows)()
    processed = ctypes.c_uint64()
    odbc.SQLSetStmtAttr(stmt, 22, H(rows), 0)
    odbc.SQLSetStmtAttr(stmt, 20, ctypes.cast(status, H), 0)
    odbc.SQLSetStmtAttr(stmt, 21, ctypes.cast(ctypes.byref(processed), H), 0)
    odbc.SQLBindParameter(stmt, 1, 1, 4, 4, 0, 0, keys, 0, None)
    rc = execute(stmt, road, text.encode())
    return rc, '%s p%d' % (runs(list(status)), processed.value), keys, status


KEPT = {}


def kept_step(dbc, action):
    name, _, action = action[1:].partition(' ')
    if name not in KEPT:
        KEPT[name] = statement(dbc)
    stmt = KEPT[name]
    verb, _, rest = action.partition(' ')
    if verb == 'statistics':
        rc = odbc.SQLStatistics(stmt, None, 0, None, 0, rest.encode(), SQL_NTS, 1, 0)
        rows = 0
        while odbc.SQLFetch(stmt) in (0, 1):
            rows += 1
        odbc.SQLFreeStmt(stmt, 0)
        return answer(rc, 3, stmt, ' rows=%d' % rows)
    if verb == 'array':
        road, count, text = rest.split(' ', 2)
        rc, shown, _, _ = array(dbc, stmt, road, list(range(1, int(count) + 1)), text)
        odbc.SQLFreeStmt(stmt, 0)
        odbc.SQLFreeStmt(stmt, 3)
        odbc.SQLSetStmtAttr(stmt, 22, H(1), 0)
        return '%d %s%s' % (rc, shown, ' ' + states(3, stmt) if rc not in (0, 100) else '')
    if verb == 'again':
        rc = odbc.SQLExecute(stmt)
    elif verb in ('exec', 'prep'):
        rc = execute(stmt, verb, rest.encode())
    else:
        raise SystemExit('unknown step: @' + name + ' ' + action)
    shown = answer(rc, 3, stmt, first_value(stmt) if rc in (0, 1) else '')
    if rc in (0, 1):
        while odbc.SQLFetch(stmt) in (0, 1):
            pass
        odbc.SQLFreeStmt(stmt, 0)
    return shown


def texts(stmt, mode, road, rows, text, named=False):
    count = len(rows)
    width = 64
    keys = (ctypes.c_int * count)(*[k for k, _ in rows])
    values = ctypes.create_string_buffer(width * count)
    lengths = (LEN * count)()
    encoded = [v.encode() for _, v in rows]
    for r, value in enumerate(encoded):
        if mode == 'dae':
            lengths[r] = -100 - len(value)  # SQL_LEN_DATA_AT_EXEC
        else:
            ctypes.memmove(ctypes.addressof(values) + r * width, value, len(value))
            lengths[r] = len(value)
    status = (ctypes.c_ushort * count)(*([9] * count))
    processed = ctypes.c_uint64(99)
    odbc.SQLSetStmtAttr(stmt, 22, H(count), 0)
    odbc.SQLSetStmtAttr(stmt, 20, ctypes.cast(status, H), 0)
    odbc.SQLSetStmtAttr(stmt, 21, ctypes.cast(ctypes.byref(processed), H), 0)
    odbc.SQLBindParameter(stmt, 1, 1, 4, 4, 0, 0, keys, 0, None)
    odbc.SQLBindParameter(stmt, 2, 1, 1, 12, 64, 0, values, width, lengths)
    rc = execute(stmt, road, text.encode())
    asked = 0
    strays = []
    while rc == 99:
        token = H()
        rc = odbc.SQLParamData(stmt, ctypes.byref(token))
        if rc != 99:
            break
        # One value a row is asked for, in the order of the rows, and the client finds it by its token,
        # which names that row's buffer (psqlODBC names the first row's every time).
        if token.value != ctypes.addressof(values) + asked * width:
            strays.append('t%d' % (asked + 1))
        value = encoded[(token.value - ctypes.addressof(values)) // width]
        asked += 1
        half = len(value) // 2
        for piece in (value[:half], value[half:]):
            put = odbc.SQLPutData(stmt, ctypes.cast(ctypes.c_char_p(piece), H), len(piece))
            if put not in (0, 1):
                return answer(put, 3, stmt)
    shown = '%d %s p%d' % (rc, runs(list(status)), processed.value)
    if named:
        shown += named_records(stmt)
    elif rc not in (0, 100):
        shown += ' ' + states(3, stmt)
    return shown + ''.join(' ' + stray for stray in strays)


def backend_pid(dbc):
    probe = statement(dbc)
    odbc.SQLExecDirect(probe, b'SELECT pg_backend_pid()', SQL_NTS)
    pid = cell(probe) if odbc.SQLFetch(probe) in (0, 1) else '?'
    odbc.SQLFreeHandle(3, probe)
    return pid


def other_connection():
    other = H()
    odbc.SQLAllocHandle(2, ENV, ctypes.byref(other))
    if odbc.SQLConnect(other, sys.argv[1].encode(), SQL_NTS, sys.argv[2].encode(), SQL_NTS, sys.argv[3].encode(),
                       SQL_NTS) not in (0, 1):
        raise SystemExit('second connect failed: ' + states(2, other))
    return other


def first_cell(dbc, text):
    look = statement(dbc)
    odbc.SQLExecDirect(look, text.encode(), SQL_NTS)
    value = cell(look) if odbc.SQLFetch(look) in (0, 1) else '?'
    odbc.SQLFreeHandle(3, look)
    return value


def sleeping(dbc, inner):
    # The session that sleeps is found as the role's only one doing so, so that no statement on this
    # connection (which would open a transaction with autocommit off) asks for its pid.
    other = other_connection()

    def end_when_asleep():
        waited = time.monotonic() + 30
        while time.monotonic() < waited:
            pid = first_cell(other, "SELECT min(pid) FROM pg_stat_activity WHERE usename = current_user AND "
                                    "wait_event = 'PgSleep' AND pid <> pg_backend_pid()")
            if pid not in ('?', 'NULL'):
                end(other, pid)
                return
            time.sleep(0.01)

    ender = threading.Thread(target=end_when_asleep)
    ender.start()
    try:
        return step(dbc, inner)
    finally:
        ender.join()
        odbc.SQLDisconnect(other)
        odbc.SQLFreeHandle(2, other)


def lose(dbc, quietly=False):
    other = other_connection()
    if quietly:
        pids = first_cell(other, "SELECT string_agg(pid::text, ',') FROM pg_stat_activity WHERE usename = "
                                 "current_user AND datname = current_database() AND pid <> pg_backend_pid()")
        shown = '0'
        for pid in pids.split(','):
            shown = end(other, pid)
            if shown != '0':
                break
    else:
        shown = end(other, backend_pid(dbc))
    odbc.SQLDisconnect(other)
    odbc.SQLFreeHandle(2, other)
    return shown


def end(other, pid):
    ended = statement(other)
    rc = odbc.SQLExecDirect(ended, ('SELECT pg_terminate_backend(%s)' % pid).encode(), SQL_NTS)
    shown = answer(rc, 3, ended)
    odbc.SQLFreeHandle(3, ended)
    # The server answers once it has signalled the session: its end is seen when it is no longer listed.
    listed = '1'
    while rc in (0, 1) and listed not in ('0', '?'):
        listed = first_cell(other, 'SELECT count(*) FROM pg_stat_activity WHERE pid = %s' % pid)
    return shown


def shape(stmt, handle, road, text):
    if handle == 'reused':
        odbc.SQLExecDirect(stmt, b'SELECT 1, 2', SQL_NTS)
        odbc.SQLFreeStmt(stmt, 0)
    rc = execute(stmt, road, text.encode())
    if rc not in (0, 1):
        return answer(rc, 3, stmt)
    cols = SMALL(-7)
    cols_rc = odbc.SQLNumResultCols(stmt, ctypes.byref(cols))
    if cols_rc not in (0, 1):
        cols_rc = answer(cols_rc, 3, stmt)
    count = LEN(-7)
    count_rc = odbc.SQLRowCount(stmt, ctypes.byref(count))
    fetched = answer(odbc.SQLFetch(stmt), 3, stmt)
    return '%d cols %s:%d count %d:%d fetch %s' % (rc, cols_rc, cols.value, count_rc, count.value, fetched)


def column_attributes(stmt, form, fields, text):
    rc = odbc.SQLExecDirect(stmt, text.encode(), SQL_NTS)
    if rc not in (0, 1):
        return answer(rc, 3, stmt)
    if form.endswith('d'):
        kind = SMALL()
        odbc.SQLDescribeCol(stmt, 1, None, 0, None, ctypes.byref(kind), None, None, None)
    call = odbc.SQLColAttributes if form.startswith('2') else odbc.SQLColAttribute
    shown = []
    for field in fields.split(','):
        buf = ctypes.create_string_buffer(64)
        length = SMALL()
        number = LEN(-7)
        rc = call(stmt, 1, int(field), buf, 64, ctypes.byref(length), ctypes.byref(number))
        value = buf.value.decode() if buf.value else str(number.value)
        shown.append('%s=%s' % (field, answer(rc, 3, stmt, ':' + value if rc in (0, 1) else '')))
    return ' '.join(shown)


# Each scalar function of SQLGetInfo's masks, by the mask and its bit, as an escape that calls it.
SCALAR_FUNCTIONS = [
    (50, 0x1, "CONCAT('a','b')"), (50, 0x2, "INSERT('abc',1,1,'x')"), (50, 0x4, "LEFT('ab',1)"),
    (50, 0x8, "LTRIM(' a')"), (50, 0x10, "LENGTH('ab')"), (50, 0x20, "LOCATE('b','abb',2)"),
    (50, 0x40, "LCASE('A')"), (50, 0x80, "REPEAT('a',2)"), (50, 0x100, "REPLACE('ab','a','c')"),
    (50, 0x200, "RIGHT('ab',1)"), (50, 0x400, "RTRIM('a ')"), (50, 0x800, "SUBSTRING('abc',2,1)"),
    (50, 0x1000, "UCASE('a')"), (50, 0x2000, "ASCII('a')"), (50, 0x4000, "CHAR(65)"),
    (50, 0x8000, "DIFFERENCE('a','b')"), (50, 0x10000, "LOCATE('b','ab')"), (50, 0x20000, "SOUNDEX('Robert')"),
    (50, 0x40000, "SPACE(2)"), (50, 0x80000, "BIT_LENGTH('a')"), (50, 0x100000, "CHAR_LENGTH('ab')"),
    (50, 0x200000, "CHARACTER_LENGTH('ab')"), (50, 0x400000, "OCTET_LENGTH('a')"),
    (50, 0x800000, "POSITION('b' IN 'ab')"),
    (51, 0x1, "USER()"), (51, 0x2, "DATABASE()"), (51, 0x4, "IFNULL(NULL,1)"),
    (49, 0x1, 'ABS(-1)'), (49, 0x2, 'ACOS(1)'), (49, 0x4, 'ASIN(1)'), (49, 0x8, 'ATAN(1)'), (49, 0x10, 'ATAN2(1,1)'),
    (49, 0x20, 'CEILING(1.5)'), (49, 0x40, 'COS(1)'), (49, 0x80, 'COT(1)'), (49, 0x100, 'EXP(1)'),
    (49, 0x200, 'FLOOR(1.5)'), (49, 0x400, 'LOG(2)'), (49, 0x800, 'MOD(5,2)'), (49, 0x1000, 'SIGN(-1)'),
    (49, 0x2000, 'SIN(1)'), (49, 0x4000, 'SQRT(4)'), (49, 0x8000, 'TAN(1)'), (49, 0x10000, 'PI()'),
    (49, 0x20000, 'RAND()'), (49, 0x40000, 'DEGREES(1)'), (49, 0x80000, 'LOG10(2)'), (49, 0x100000, 'POWER(2,2)'),
    (49, 0x200000, 'RADIANS(1)'), (49, 0x400000, 'ROUND(1.55,1)'), (49, 0x800000, 'TRUNCATE(1.55,1)'),
    (52, 0x1, 'NOW()'), (52, 0x2, 'CURDATE()'), (52, 0x4, "DAYOFMONTH({d '2024-01-01'})"),
    (52, 0x8, "DAYOFWEEK({d '2024-01-01'})"), (52, 0x10, "DAYOFYEAR({d '2024-01-01'})"),
    (52, 0x20, "MONTH({d '2024-01-01'})"), (52, 0x40, "QUARTER({d '2024-01-01'})"),
    (52, 0x80, "WEEK({d '2024-01-01'})"),
    (52, 0x100, "YEAR({d '2024-01-01'})"), (52, 0x200, 'CURTIME()'), (52, 0x400, "HOUR({t '01:02:03'})"),
    (52, 0x800, "MINUTE({t '01:02:03'})"), (52, 0x1000, "SECOND({t '01:02:03'})"),
    (52, 0x2000, "TIMESTAMPADD(SQL_TSI_DAY, 1, {ts '2024-01-01 00:00:00'})"),
    (52, 0x4000, "TIMESTAMPDIFF(SQL_TSI_DAY, {ts '2024-01-01 00:00:00'}, {ts '2024-01-03 00:00:00'})"),
    (52, 0x8000, "DAYNAME({d '2024-01-01'})"), (52, 0x10000, "MONTHNAME({d '2024-01-01'})"),
    (52, 0x20000, 'CURRENT_DATE()'), (52, 0x40000, 'CURRENT_TIME()'), (52, 0x80000, 'CURRENT_TIMESTAMP()'),
    (52, 0x100000, "EXTRACT(YEAR FROM {d '2024-01-01'})"),
]


def scalar_functions(dbc):
    odbc.SQLGetInfo.argtypes = [H, ctypes.c_ushort, H, SMALL, ctypes.POINTER(SMALL)]
    masks = {}
    for info in (49, 50, 51, 52):
        value = ctypes.c_uint32()
        odbc.SQLGetInfo(dbc, info, ctypes.byref(value), 4, None)
        masks[info] = value.value
    failing, advertised = [], 0
    for info, bit, call in SCALAR_FUNCTIONS:
        if not masks[info] & bit:
            continue
        advertised += 1
        stmt = statement(dbc)
        rc = odbc.SQLExecDirect(stmt, ('SELECT {fn %s}' % call).encode(), SQL_NTS)
        if rc not in (0, 1):
            failing.append(call.split('(')[0])
        odbc.SQLFreeHandle(3, stmt)
    return '%d %s' % (advertised, ','.join(failing))


def step(dbc, action):
    if action.startswith('@'):
        return kept_step(dbc, action)
    verb, _, rest = action.partition(' ')
    if verb == 'says':
        word, _, inner = rest.partition(' ')
        shown = step(dbc, inner)
        return shown + (' +' if any(word in m for m in MESSAGES) else ' -') + word
    if verb == 'lose':
        return lose(dbc, rest == 'quietly')
    if verb == 'sleeping':
        return sleeping(dbc, rest)
    if verb == 'functions':
        return scalar_functions(dbc)
    if verb == 'alloc':
        made = H()
        rc = odbc.SQLAllocHandle(3, dbc, ctypes.byref(made))
        shown = answer(rc, 2, dbc)
        if rc not in (0, 1):
            return shown
        try:
            rc = odbc.SQLExecDirect(made, rest.encode(), SQL_NTS)
            return shown + ', ' + answer(rc, 3, made, first_value(made) if rc in (0, 1) else '')
        finally:
            odbc.SQLFreeHandle(3, made)
    if verb in ('commit', 'rollback'):
        rc = odbc.SQLEndTran(2, dbc, 0 if verb == 'commit' else 1)
        return answer(rc, 2, dbc)
    if verb == 'autocommit':
        rc = odbc.SQLSetConnectAttr(dbc, 102, H(int(rest)), -5)
        return answer(rc, 2, dbc)
    stmt = H()
    made = odbc.SQLAllocHandle(3, dbc, ctypes.byref(stmt))
    if made not in (0, 1):
        return 'alloc ' + answer(made, 2, dbc)
    try:
        if verb in ('exec', 'prep'):
            rc = execute(stmt, verb, rest.encode())
            return answer(rc, 3, stmt, first_value(stmt) if rc in (0, 1) else '')
        if verb in ('array', 'array-rows'):
            road, count, bad, text = rest.split(' ', 3)
            bad_rows = set() if bad == '-' else {int(b) for b in bad.split(',')}
            values = [1 if r in bad_rows else r for r in range(1, int(count) + 1)]
            rc, shown, _, _ = array(dbc, stmt, road, values, text)
            rows = ' rows=' + record_rows(stmt) if verb == 'array-rows' else ''
            return '%d %s%s%s' % (rc, shown, ' ' + states(3, stmt) if rc not in (0, 100) else '', rows)
        if verb == 'counted':
            road, count, bad, text = rest.split(' ', 3)
            bad_rows = set() if bad == '-' else {int(b) for b in bad.split(',')}
            values = [1 if r in bad_rows else r for r in range(1, int(count) + 1)]
            rc, shown, _, _ = array(dbc, stmt, road, values, text)
            return counted(stmt, rc, shown)
        if verb == 'rows':
            road, listed, text = rest.split(' ', 2)
            rc, shown, _, _ = array(dbc, stmt, road, [int(v) for v in listed.split(',')], text)
            results = []
            if rc in (0, 1):
                while True:
                    value = first_value(stmt)
                    if value:
                        results.append(value[2:])
                    if odbc.SQLMoreResults(stmt) not in (0, 1):
                        break
            return '%d %s %s' % (rc, shown, ','.join(results))
        if verb == 'texts':
            head, _, listed = rest.partition('|')
            mode, road, text = head.split(' ', 2)
            rows = [(int(k), v) for k, _, v in (r.partition(':') for r in listed.split(';'))]
            return texts(stmt, mode, road, rows, text)
        if verb == 'named':
            head, _, listed = rest.partition('|')
            mode, road, text = head.split(' ', 2)
            rows = [(int(k), v) for k, _, v in (r.partition(':') for r in listed.split(';'))]
            return texts(stmt, mode, road, rows, text, True)
        if verb == 'returned':
            head, _, listed = rest.partition('|')
            mode, road, text = head.split(' ', 2)
            rows = [(int(k), v) for k, _, v in (r.partition(':') for r in listed.split(';'))]
            shown = texts(stmt, mode, road, rows, text)
            results = []
            while True:
                cols = SMALL()
                odbc.SQLNumResultCols(stmt, ctypes.byref(cols))
                if cols.value > 0:
                    rc = odbc.SQLFetch(stmt)
                    results.append(cell(stmt) if rc in (0, 1) else 'f%d %s' % (rc, states(3, stmt)))
                if odbc.SQLMoreResults(stmt) not in (0, 1):
                    break
            return shown + ' r=' + ','.join(results)
        if verb == 'tables':
            args = []
            for part in rest.split('|'):
                args += [None, 0] if part == 'null' else [part.encode(), SQL_NTS]
            rc = odbc.SQLTables(stmt, *args)
            rows = []
            while odbc.SQLFetch(stmt) in (0, 1):
                rows.append('|'.join(cell(stmt, c) for c in range(1, 5)))
            return answer(rc, 3, stmt, ' %d %s' % (len(rows), rows[0] if rows else '-'))
        if verb == 'default':
            buf = ctypes.create_string_buffer(64)
            ind = LEN()
            odbc.SQLBindCol(stmt, 1, 99, buf, 64, ctypes.byref(ind))
            rc = odbc.SQLExecDirect(stmt, rest.encode(), SQL_NTS)
            rc = odbc.SQLFetch(stmt) if rc in (0, 1) else rc
            return answer(rc, 3, stmt, ' %d %s' % (ind.value, buf.raw[:max(ind.value, 0)].hex()))
        if verb == 'shape':
            handle, road, text = rest.split(' ', 2)
            return shape(stmt, handle, road, text)
        if verb == 'colattrs':
            form, fields, text = rest.split(' ', 2)
            return column_attributes(stmt, form, fields, text)
        if verb == 'pieces':
            size, _, text = rest.partition(' ')
            size = int(size)
            rc = odbc.SQLExecDirect(stmt, text.encode(), SQL_NTS)
            rc = odbc.SQLFetch(stmt) if rc in (0, 1) else rc
            if rc not in (0, 1):
                return answer(rc, 3, stmt)
            read = b''
            for count in range(64):
                buf = ctypes.create_string_buffer(size)
                ind = LEN()
                rc = odbc.SQLGetData(stmt, 1, 1, buf, size, ctypes.byref(ind))
                if rc not in (0, 1):
                    return answer(rc, 3, stmt, ' %d %s' % (count, read.hex()))
                read += buf.raw[:size - 1 if rc == 1 else ind.value]
            return 'endless'
        if verb == 'wide1':
            rc = odbc.SQLExecDirect(stmt, rest.encode(), SQL_NTS)
            rc = odbc.SQLFetch(stmt) if rc in (0, 1) else rc
            buf = ctypes.create_string_buffer(b'\xaa\xbb', 2)
            ind = LEN(-7)
            rc = odbc.SQLGetData(stmt, 1, -8, buf, 1, ctypes.byref(ind)) if rc in (0, 1) else rc
            shown = answer(rc, 3, stmt, ' %d %s' % (ind.value, buf.raw.hex()))
            return shown + ' %d' % odbc.SQLGetData(stmt, 1, -8, buf, 1, ctypes.byref(ind))
        raise SystemExit('unknown step: ' + action)
    finally:
        odbc.SQLFreeHandle(3, stmt)


ENV = environment()
dbc = H()
odbc.SQLAllocHandle(2, ENV, ctypes.byref(dbc))
if os.environ.get('SEAMS_CONNECT') == 'driver':
    text = 'DSN=%s;UID=%s;PWD=%s' % tuple(sys.argv[1:4])
    connected = odbc.SQLDriverConnect(dbc, None, text.encode(), SQL_NTS, None, 0, None, 0)
else:
    connected = odbc.SQLConnect(dbc, sys.argv[1].encode(), SQL_NTS, sys.argv[2].encode(), SQL_NTS,
                                sys.argv[3].encode(), SQL_NTS)
if connected not in (0, 1):
    raise SystemExit('connect failed: ' + states(2, dbc))
odbc.SQLSetConnectAttr(dbc, 102, H(int(sys.argv[4])), -5)
for number, action in enumerate(json.load(sys.stdin)):
    MESSAGES.clear()
    print(number, step(dbc, action))
    sys.stdout.flush()
for kept in KEPT.values():
    odbc.SQLFreeHandle(3, kept)
odbc.SQLEndTran(2, dbc, 1)
odbc.SQLDisconnect(dbc)
odbc.SQLFreeHandle(2, dbc)
