# Calls whose trace the driver's inner layers annotate with comment lines, made as a client makes
# them, through the unixODBC Driver Manager. Usage: TracedCalls.py STEP DSN [UID PWD]; one line per
# call on standard output: "<call> rc=<code> <SQLSTATE of the first record, or ->".
#   parameters   binds SQL_C_CHAR ("abc", SQL_NTS), SQL_C_WCHAR (two characters, a counted length)
#                and a third value whose C type, set through the parameter descriptor, no conversion
#                knows; runs an INSERT with them
#   failing      runs a text the data source refuses and reads its record
#   headerfield  runs a query and asks for SQL_DIAG_CURSOR_ROW_COUNT of the statement's header
#   connect      connects and nothing else
import ctypes
import sys

from OdbcCtypes import H, LEN, SMALL, SQL_NTS, environment, odbc, state_of, statement

odbc.SQLGetStmtAttr.argtypes = [H, ctypes.c_int, H, ctypes.c_int, ctypes.POINTER(ctypes.c_int)]
odbc.SQLSetDescField.argtypes = [H, SMALL, SMALL, H, ctypes.c_int]
odbc.SQLGetDiagField.argtypes = [SMALL, H, SMALL, SMALL, H, SMALL, ctypes.POINTER(SMALL)]

SQL_C_CHAR, SQL_C_WCHAR, SQL_VARCHAR, SQL_WVARCHAR = 1, -8, 12, -9
SQL_ATTR_APP_PARAM_DESC, SQL_DESC_CONCISE_TYPE, SQL_DESC_DATA_PTR = 10011, 2, 1010
SQL_DIAG_CURSOR_ROW_COUNT = -1249
UNKNOWN_C_TYPE = 12345


def report(name, rc, kind, handle):
    print(f'{name} rc={rc} {state_of(kind, handle)}', flush=True)


def main():
    step, dsn = sys.argv[1], sys.argv[2]
    user = sys.argv[3] if len(sys.argv) > 3 else ''
    password = sys.argv[4] if len(sys.argv) > 4 else ''
    env = environment()
    dbc = H()
    odbc.SQLAllocHandle(2, env, ctypes.byref(dbc))
    rc = odbc.SQLConnect(dbc, dsn.encode(), SQL_NTS, user.encode(), SQL_NTS, password.encode(), SQL_NTS)
    report('connect', rc, 2, dbc)
    if rc not in (0, 1) or step == 'connect':
        return
    stmt = statement(dbc)
    if step == 'parameters':
        narrow = ctypes.create_string_buffer(b'abc')
        narrow_length = LEN(SQL_NTS)
        # U+00E9 and U+20AC: two UTF-16 units, five bytes of UTF-8.
        wide = ctypes.create_string_buffer('\u00e9\u20ac'.encode('utf-16-le'))
        wide_length = LEN(4)
        third = ctypes.create_string_buffer(b'xyz')
        third_length = LEN(SQL_NTS)
        report('bind 1', odbc.SQLBindParameter(stmt, 1, 1, SQL_C_CHAR, SQL_VARCHAR, 10, 0, narrow, 4,
                                               ctypes.byref(narrow_length)), 3, stmt)
        report('bind 2', odbc.SQLBindParameter(stmt, 2, 1, SQL_C_WCHAR, SQL_WVARCHAR, 10, 0, wide, 6,
                                               ctypes.byref(wide_length)), 3, stmt)
        report('bind 3', odbc.SQLBindParameter(stmt, 3, 1, SQL_C_CHAR, SQL_VARCHAR, 10, 0, third, 4,
                                               ctypes.byref(third_length)), 3, stmt)
        apd = H()
        odbc.SQLGetStmtAttr(stmt, SQL_ATTR_APP_PARAM_DESC, ctypes.byref(apd), 0, None)
        report('setdescfield', odbc.SQLSetDescField(apd, 3, SQL_DESC_CONCISE_TYPE, H(UNKNOWN_C_TYPE), 0), 4, apd)
        # A new type unbinds the record: the value is bound again.
        report('setdescfield', odbc.SQLSetDescField(apd, 3, SQL_DESC_DATA_PTR, ctypes.cast(third, H), 0), 4, apd)
        report('exec', odbc.SQLExecDirect(stmt, b'insert into t values (?, ?, ?)', SQL_NTS), 3, stmt)
    elif step == 'failing':
        report('exec', odbc.SQLExecDirect(stmt, b'select * from nosuchtable', SQL_NTS), 3, stmt)
    elif step == 'headerfield':
        report('exec', odbc.SQLExecDirect(stmt, b'select 1', SQL_NTS), 3, stmt)
        count = LEN(-7)
        rc = odbc.SQLGetDiagField(3, stmt, 0, SQL_DIAG_CURSOR_ROW_COUNT, ctypes.byref(count), 0, None)
        print(f'diagfield rc={rc} count={count.value}', flush=True)
    odbc.SQLFreeHandle(3, stmt)
    odbc.SQLDisconnect(dbc)


main()
