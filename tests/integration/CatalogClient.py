# The catalog calls as a client program makes them through the Driver Manager with ctypes, for the
# test scripts that run against a data source of their sandbox. Importing it connects with the
# connection string of the script's first argument, as an application of the ODBC version of its
# second (3 when there is none). `cat(name, pre, texts, post)` calls the catalog function `name` with
# `pre` numbers before and `post` numbers after the text arguments (None is a null pointer) and
# returns the return code, the column count and every row read with SQLGetData as text (or, when the
# call fails, its return code and first diagnostic); `names(stmt)` gives the result's column names.
import ctypes, sys
odbc = ctypes.CDLL('libodbc.so.2')
env, dbc = ctypes.c_void_p(), ctypes.c_void_p()
odbc.SQLAllocHandle(1, None, ctypes.byref(env))
odbc.SQLSetEnvAttr(env, 200, ctypes.c_void_p(int(sys.argv[2]) if len(sys.argv) > 2 else 3), 0)
odbc.SQLAllocHandle(2, env, ctypes.byref(dbc))
text = sys.argv[1].encode()
rc = odbc.SQLDriverConnect(dbc, None, text, len(text), None, 0, None, 0)
if rc not in (0, 1):
    print('connect failed', rc)
    sys.exit(1)

def new_stmt():
    stmt = ctypes.c_void_p()
    odbc.SQLAllocHandle(3, dbc, ctypes.byref(stmt))
    return stmt

def diag(stmt):
    state, native, msg, n = ctypes.create_string_buffer(6), ctypes.c_int(), ctypes.create_string_buffer(512), ctypes.c_short()
    if odbc.SQLGetDiagRec(3, stmt, 1, state, ctypes.byref(native), msg, 512, ctypes.byref(n)) != 0:
        return ''
    return state.value.decode() + ' ' + msg.value.decode()

def read(stmt):
    n = ctypes.c_short()
    odbc.SQLNumResultCols(stmt, ctypes.byref(n))
    rows = []
    while True:
        rc = odbc.SQLFetch(stmt)
        if rc == 100:
            break
        if rc not in (0, 1):
            rows.append(('fetch failed', rc, diag(stmt)))
            break
        row = []
        for i in range(1, n.value + 1):
            buf, ind = ctypes.create_string_buffer(2048), ctypes.c_ssize_t()
            odbc.SQLGetData(stmt, i, 1, buf, 2048, ctypes.byref(ind))
            row.append(None if ind.value == -1 else buf.value.decode())
        rows.append(tuple(row))
    return n.value, rows

def names(stmt):
    n = ctypes.c_short()
    odbc.SQLNumResultCols(stmt, ctypes.byref(n))
    out = []
    for i in range(1, n.value + 1):
        buf, length, kind, digits, nullable = (ctypes.create_string_buffer(128), ctypes.c_short(), ctypes.c_short(),
                                               ctypes.c_short(), ctypes.c_short())
        size = ctypes.c_size_t()
        odbc.SQLDescribeCol(stmt, i, buf, 128, ctypes.byref(length), ctypes.byref(kind), ctypes.byref(size),
                            ctypes.byref(digits), ctypes.byref(nullable))
        out.append(buf.value.decode())
    return out

def call(stmt, name, pre=(), texts=(), post=()):
    args = [stmt] + list(pre)
    for t in texts:
        if t is None:
            args += [None, 0]
        else:
            args += [t.encode(), -3]
    args += list(post)
    return getattr(odbc, name)(*args)

def cat(name, pre=(), texts=(), post=(), stmt=None):
    stmt = stmt or new_stmt()
    rc = call(stmt, name, pre, texts, post)
    if rc not in (0, 1):
        return rc, diag(stmt), []
    n, rows = read(stmt)
    odbc.SQLFreeHandle(3, stmt)
    return rc, n, rows

def execute(stmt, sql):
    return odbc.SQLExecDirect(stmt, sql.encode(), -3)

def info_text(item):
    buf, n = ctypes.create_string_buffer(256), ctypes.c_short()
    rc = odbc.SQLGetInfo(dbc, item, buf, 256, ctypes.byref(n))
    return rc, buf.value.decode()
