# The unixODBC Driver Manager through ctypes, for the test scripts beside this file: the entry points
# they call with their argument types, and the steps they share.
import ctypes

odbc = ctypes.CDLL('libodbc.so.2')
H = ctypes.c_void_p
LEN = ctypes.c_int64
SMALL = ctypes.c_short
SQL_NTS, SQL_NULL_DATA, SQL_DATA_AT_EXEC = -3, -1, -2
odbc.SQLAllocHandle.argtypes = [SMALL, H, ctypes.POINTER(H)]
odbc.SQLSetEnvAttr.argtypes = [H, ctypes.c_int, H, ctypes.c_int]
odbc.SQLSetConnectAttr.argtypes = [H, ctypes.c_int, H, ctypes.c_int]
odbc.SQLSetStmtAttr.argtypes = [H, ctypes.c_int, H, ctypes.c_int]
odbc.SQLDriverConnect.argtypes = [H, H, ctypes.c_char_p, SMALL, H, SMALL, H, ctypes.c_ushort]
odbc.SQLConnect.argtypes = [H, ctypes.c_char_p, SMALL, ctypes.c_char_p, SMALL, ctypes.c_char_p, SMALL]
odbc.SQLExecDirect.argtypes = [H, ctypes.c_char_p, ctypes.c_int]
odbc.SQLPrepare.argtypes = [H, ctypes.c_char_p, ctypes.c_int]
odbc.SQLExecute.argtypes = [H]
odbc.SQLNumResultCols.argtypes = [H, ctypes.POINTER(SMALL)]
odbc.SQLRowCount.argtypes = [H, ctypes.POINTER(LEN)]
odbc.SQLBindParameter.argtypes = [H, ctypes.c_ushort, SMALL, SMALL, SMALL, ctypes.c_uint64, SMALL, H, LEN,
                                  ctypes.POINTER(LEN)]
odbc.SQLParamData.argtypes = [H, ctypes.POINTER(H)]
odbc.SQLPutData.argtypes = [H, H, LEN]
odbc.SQLTables.argtypes = [H, H, SMALL, H, SMALL, ctypes.c_char_p, SMALL, H, SMALL]
odbc.SQLFetch.argtypes = [H]
odbc.SQLMoreResults.argtypes = [H]
odbc.SQLGetData.argtypes = [H, ctypes.c_ushort, SMALL, H, LEN, ctypes.POINTER(LEN)]
odbc.SQLFreeStmt.argtypes = [H, ctypes.c_ushort]
odbc.SQLEndTran.argtypes = [SMALL, H, SMALL]
odbc.SQLFreeHandle.argtypes = [SMALL, H]
odbc.SQLDisconnect.argtypes = [H]
odbc.SQLGetDiagRec.argtypes = [SMALL, H, SMALL, ctypes.c_char_p, ctypes.POINTER(ctypes.c_int), ctypes.c_char_p,
                               SMALL, ctypes.POINTER(SMALL)]


def environment():
    env = H()
    odbc.SQLAllocHandle(1, None, ctypes.byref(env))
    odbc.SQLSetEnvAttr(env, 200, H(3), 0)
    return env


# The SQLSTATE and message of the handle's first diagnostic record; None without one.
def first_record(kind, handle):
    state = ctypes.create_string_buffer(6)
    native = ctypes.c_int()
    msg = ctypes.create_string_buffer(1024)
    n = SMALL()
    if odbc.SQLGetDiagRec(kind, handle, 1, state, ctypes.byref(native), msg, 1024, ctypes.byref(n)) in (0, 1):
        return state.value.decode(), msg.value.decode('utf-8', 'replace')
    return None


# The SQLSTATE of the handle's first diagnostic record, "-" when there is none.
def state_of(kind, handle):
    record = first_record(kind, handle)
    return record[0] if record else '-'


def connect(env, text, autocommit):
    dbc = H()
    odbc.SQLAllocHandle(2, env, ctypes.byref(dbc))
    if odbc.SQLDriverConnect(dbc, None, text.encode(), SQL_NTS, None, 0, None, 0) not in (0, 1):
        raise SystemExit('connect failed: ' + state_of(2, dbc))
    odbc.SQLSetConnectAttr(dbc, 102, H(1 if autocommit else 0), -5)
    return dbc


# Runs `text` (bytes) on `stmt` by `road`: "prepared" (SQLPrepare, then SQLExecute when that went
# well) or SQLExecDirect; the last call's return code.
def execute(stmt, text, road):
    if road == 'prepared':
        rc = odbc.SQLPrepare(stmt, text, SQL_NTS)
        return odbc.SQLExecute(stmt) if rc in (0, 1) else rc
    return odbc.SQLExecDirect(stmt, text, SQL_NTS)


def statement(dbc):
    stmt = H()
    odbc.SQLAllocHandle(3, dbc, ctypes.byref(stmt))
    return stmt


# Column 1 of the next row as text ("NULL" for a null), or None at the end of the rows.
def next_value(stmt):
    if odbc.SQLFetch(stmt) not in (0, 1):
        return None
    buf = ctypes.create_string_buffer(4096)
    ind = LEN()
    odbc.SQLGetData(stmt, 1, 1, buf, 4096, ctypes.byref(ind))
    return 'NULL' if ind.value == -1 else buf.value.decode('utf-8', 'replace')
