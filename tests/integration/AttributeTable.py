# Every statement and connection attribute the driver answers, set and read back through the
# Driver Manager: one case line each (CaseLines.py) with the set's return code and SQLSTATE ("-" for
# none), the value read back and the length the get reported.
# A number is read from an eight-byte buffer filled with 0xAA first, so the line shows how wide
# the driver wrote it; a pointer shows as "same" when it is the one set, a text as itself.
# Usage: AttributeTable.py <connection string>
import ctypes
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from CaseLines import report as case  # noqa: E402
from OdbcCtypes import H, SQL_NTS, SMALL, connect, environment, odbc, state_of, statement  # noqa: E402

INT = ctypes.c_int
odbc.SQLGetStmtAttr.argtypes = [H, INT, H, INT, ctypes.POINTER(INT)]
odbc.SQLGetConnectAttr.argtypes = [H, INT, H, INT, ctypes.POINTER(INT)]
odbc.SQLAllocHandle.argtypes = [SMALL, H, ctypes.POINTER(H)]

FILL = 0xAAAAAAAAAAAAAAAA
IS_POINTER, IS_TEXT = -4, -3

env = environment()
dbc = connect(env, sys.argv[1], True)

# Memory for the pointer attributes: a pointer reads back as "same" when it is this one.
anchor = ctypes.create_string_buffer(64)
ANCHOR = ctypes.addressof(anchor)


def shown(value, kind):
    if kind == IS_POINTER:
        return 'same' if value == ANCHOR else ('null' if value == 0 else hex(value))
    return hex(value)


def read(getter, handle, attribute, kind):
    if kind == IS_TEXT:
        buf = ctypes.create_string_buffer(64)
        length = INT(-7)
        rc = getter(handle, attribute, buf, 64, ctypes.byref(length))
        return rc, buf.value.decode(), length.value
    value = ctypes.c_uint64(FILL)
    length = INT(-7)
    rc = getter(handle, attribute, ctypes.byref(value), 8, ctypes.byref(length))
    return rc, shown(value.value, kind), length.value


def report(name, rc, state, got, get_state='-'):
    if got is None:
        case(name, rc=rc, state=state)
    else:
        case(name, rc=rc, state=state, value=got[1], length=got[2], get=got[0], get_state=get_state)


# --- statements: (case, attribute, value set, how it reads back) -------------------------------
# A value of None only reads; ANCHOR stands for a pointer the driver keeps.
STATEMENT_CASES = [
    ('query_timeout', 0, 30, 0),
    ('max_rows', 1, 5, 0),
    ('max_rows_beyond_int32', 1, 1 << 31, 0),
    ('noscan', 2, 1, 0),
    ('max_length', 3, 100, 0),
    ('async_enable', 4, 1, 0),
    ('row_bind_type', 5, 16, 0),
    ('cursor_type_static', 6, 3, 0),
    ('cursor_type_dynamic', 6, 2, 0),
    ('cursor_type_out_of_range', 6, 9, 0),
    ('concurrency_values', 7, 4, 0),
    ('concurrency_out_of_range', 7, 9, 0),
    ('cursor_type_forward', 6, 0, 0),
    ('keyset_size', 8, 10, 0),
    ('rowset_size', 9, 3, 0),
    ('simulate_cursor', 10, 1, 0),
    ('retrieve_data', 11, 1, 0),
    ('use_bookmarks', 12, 2, 0),
    ('row_number', 14, 1, 0),
    ('enable_auto_ipd', 15, 1, 0),
    ('fetch_bookmark_ptr', 16, ANCHOR, IS_POINTER),
    ('param_bind_offset_ptr', 17, ANCHOR, IS_POINTER),
    ('param_bind_type', 18, 24, 0),
    ('param_operation_ptr', 19, ANCHOR, IS_POINTER),
    ('param_status_ptr', 20, ANCHOR, IS_POINTER),
    ('params_processed_ptr', 21, ANCHOR, IS_POINTER),
    ('paramset_size', 22, 4, 0),
    ('paramset_size_zero', 22, 0, 0),
    ('row_bind_offset_ptr', 23, ANCHOR, IS_POINTER),
    ('row_operation_ptr', 24, ANCHOR, IS_POINTER),
    ('row_status_ptr', 25, ANCHOR, IS_POINTER),
    ('rows_fetched_ptr', 26, ANCHOR, IS_POINTER),
    ('row_array_size', 27, 7, 0),
    ('row_array_size_zero', 27, 0, 0),
    ('metadata_id', 10014, 1, 0),
    ('cursor_scrollable', -1, 1, 0),
    ('cursor_sensitivity_insensitive', -2, 1, 0),
    ('cursor_sensitivity_out_of_range', -2, 7, 0),
    ('imp_row_desc', 10012, 0, None),
    ('imp_param_desc', 10013, 0, None),
    ('unknown_statement_attribute', 4321, 1, 0),
    ('access_mode', 101, 1, 0),
]

stmt = statement(dbc)
for name, attribute, value, kind in STATEMENT_CASES:
    rc = odbc.SQLSetStmtAttr(stmt, attribute, H(value), 0)
    state = state_of(3, stmt)
    got = read(odbc.SQLGetStmtAttr, stmt, attribute, kind) if kind is not None else None
    report('stmt.' + name, rc, state, got, state_of(3, stmt))

# The ODBC 2 functions: the rowset size set with SQLSetStmtOption reads back through SQLGetStmtOption.
odbc.SQLSetStmtOption.argtypes = [H, ctypes.c_ushort, ctypes.c_uint64]
odbc.SQLGetStmtOption.argtypes = [H, ctypes.c_ushort, H]
rc = odbc.SQLSetStmtOption(stmt, 9, 5)
state = state_of(3, stmt)
value = ctypes.c_uint64(FILL)
got = odbc.SQLGetStmtOption(stmt, 9, ctypes.byref(value))
case('stmt.rowset_size_option', rc=rc, state=state, value=hex(value.value), get=got, get_state=state_of(3, stmt))

# An application descriptor becomes the statement's and reads back as itself; null restores the
# implicit one.
desc = H()
odbc.SQLAllocHandle(4, dbc, ctypes.byref(desc))
for name, attribute in (('app_row_desc', 10010), ('app_param_desc', 10011)):
    rc = odbc.SQLSetStmtAttr(stmt, attribute, desc, 0)
    state = state_of(3, stmt)
    value = H()
    odbc.SQLGetStmtAttr(stmt, attribute, ctypes.byref(value), 8, None)
    case('stmt.' + name, rc=rc, state=state, value='same' if value.value == desc.value else 'other')
    rc = odbc.SQLSetStmtAttr(stmt, attribute, None, 0)
    odbc.SQLGetStmtAttr(stmt, attribute, ctypes.byref(value), 8, None)
    case('stmt.%s_reset' % name, rc=rc, value='same' if value.value == desc.value else 'other')

# Attributes fixed before a statement is prepared.
prepared = statement(dbc)
odbc.SQLPrepare(prepared, b'SELECT 1', SQL_NTS)
for name, attribute, value in (('cursor_type', 6, 3), ('concurrency', 7, 4), ('use_bookmarks', 12, 1),
                               ('simulate_cursor', 10, 1)):
    rc = odbc.SQLSetStmtAttr(prepared, attribute, H(value), 0)
    report('prepared.' + name, rc, state_of(3, prepared), read(odbc.SQLGetStmtAttr, prepared, attribute, 0))

# --- connections -------------------------------------------------------------------------------
CONNECTION_CASES = [
    ('access_mode', 101, 1, 0),
    ('autocommit_off', 102, 0, 0),
    ('autocommit_on', 102, 1, 0),
    ('login_timeout', 103, 15, 0),
    ('txn_isolation_serializable', 108, 8, 0),
    ('txn_isolation_read_committed', 108, 2, 0),
    ('translate_option', 107, 3, 0),
    ('packet_size', 112, 4096, 0),
    ('connection_timeout', 113, 20, 0),
    ('async_enable', 4, 1, 0),
    ('metadata_id', 10014, 1, 0),
    ('mars_enabled', 1224, 1, 0),
    ('auto_ipd', 10001, None, 0),
    ('connection_dead', 1209, None, 0),
    ('unknown_connection_attribute', 4321, 1, 0),
]

for name, attribute, value, kind in CONNECTION_CASES:
    rc, state = 0, '-'
    if value is not None:
        rc = odbc.SQLSetConnectAttr(dbc, attribute, H(value), 0)
        state = state_of(2, dbc)
    report('dbc.' + name, rc, state, read(odbc.SQLGetConnectAttr, dbc, attribute, kind))

for name, attribute, text in (('current_catalog', 109, b'elsewhere'), ('translate_lib', 106, b'libnone.so')):
    rc = odbc.SQLSetConnectAttr(dbc, attribute, ctypes.c_char_p(text), SQL_NTS)
    report('dbc.' + name, rc, state_of(2, dbc), read(odbc.SQLGetConnectAttr, dbc, attribute, IS_TEXT))
