# The generated parameter-value table of ParameterValuesEndToEndTest.cpp (and scripts/value-walk.sh),
# through the unixODBC Driver Manager with ctypes: from a seed, cases of (C type, SQL type, column type,
# value), each on a road (SQLExecDirect; SQLPrepare + SQLExecute; prepared twice; a parameter array;
# SQLDescribeParam before and after the execution, then bound again by its answer as pyodbc binds;
# data at execution; the same text prepared again after its table was made anew with other column
# types), with autocommit on or off. Every value the table stores must be exactly the value bound, or
# the execution must answer an error: never another value with success. A pair of C and SQL types
# that ODBC does not convert must answer 07006 and store nothing. What landed is read back through
# psqlODBC on a connection of its own.
#
# argv: role ('ours': every case judged; 'record': psqlODBC itself, whose other values are only
# recorded, and which is not given pairs it cannot convert), seed, number of cases, first key, the
# reader's connection string, then the data source: a connection string (SQLDriverConnect), or a data
# source name followed by a user and a password (SQLConnect, the road that reads a repeater's
# ParameterBinding).
# Prints "FAIL <case>: <why>" for a value stored that was not bound, "other <case>: ..." for psqlODBC's
# (role 'record'), "refused <case>: <state>" for an error where the value could have been stored, and
# at the end "done <cases> cases, <stored> stored, <errors> errors, <refused pairs> refused pairs".
import ctypes
import random
import re
import struct
import sys
from decimal import Decimal, getcontext

from OdbcCtypes import H, LEN, SMALL, SQL_DATA_AT_EXEC, SQL_NTS, SQL_NULL_DATA, first_record, odbc

ROLE, SEED, CASES, FIRST_KEY, READER = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4]), sys.argv[5]
TARGET = sys.argv[6:]
TAG = 'k%d' % FIRST_KEY

odbc.SQLDescribeParam.argtypes = [H, ctypes.c_ushort, ctypes.POINTER(SMALL), ctypes.POINTER(ctypes.c_uint64),
                                  ctypes.POINTER(SMALL), ctypes.POINTER(SMALL)]

# C types, and SQL types.
C_CHAR, C_WCHAR, C_BINARY, C_SLONG, C_SSHORT, C_SBIGINT = 1, -8, -2, -16, -15, -25
C_FLOAT, C_DOUBLE, C_NUMERIC, C_BIT, C_DATE, C_TIME, C_TIMESTAMP, C_GUID = 7, 8, 2, -7, 91, 92, 93, -11
S_CHAR, S_VARCHAR, S_LONGVARCHAR, S_WVARCHAR, S_DECIMAL, S_NUMERIC = 1, 12, -1, -9, 3, 2
S_SMALLINT, S_INTEGER, S_BIGINT, S_REAL, S_FLOAT, S_DOUBLE, S_BIT = 5, 4, -5, 7, 6, 8, -7
S_BINARY, S_VARBINARY, S_LONGVARBINARY, S_DATE, S_TIME, S_TIMESTAMP, S_GUID = -2, -3, -4, 91, 92, 93, -11

C_NAMES = {C_CHAR: 'CHAR', C_WCHAR: 'WCHAR', C_BINARY: 'BINARY', C_SLONG: 'SLONG', C_SSHORT: 'SSHORT',
           C_SBIGINT: 'SBIGINT', C_FLOAT: 'FLOAT', C_DOUBLE: 'DOUBLE', C_NUMERIC: 'NUMERIC', C_BIT: 'BIT',
           C_DATE: 'DATE', C_TIME: 'TIME', C_TIMESTAMP: 'TIMESTAMP', C_GUID: 'GUID'}
S_NAMES = {S_CHAR: 'CHAR', S_VARCHAR: 'VARCHAR', S_LONGVARCHAR: 'LONGVARCHAR', S_WVARCHAR: 'WVARCHAR',
           S_DECIMAL: 'DECIMAL', S_NUMERIC: 'NUMERIC', S_SMALLINT: 'SMALLINT', S_INTEGER: 'INTEGER',
           S_BIGINT: 'BIGINT', S_REAL: 'REAL', S_FLOAT: 'FLOAT', S_DOUBLE: 'DOUBLE', S_BIT: 'BIT',
           S_BINARY: 'BINARY', S_VARBINARY: 'VARBINARY', S_LONGVARBINARY: 'LONGVARBINARY', S_DATE: 'TYPE_DATE',
           S_TIME: 'TYPE_TIME', S_TIMESTAMP: 'TYPE_TIMESTAMP', S_GUID: 'GUID'}

# ODBC's conversions of C values to SQL types ("Converting Data from C to SQL Data Types"), by family.
FAMILY_OF_C = {C_CHAR: 'char', C_WCHAR: 'char', C_BINARY: 'binary', C_SLONG: 'exact', C_SSHORT: 'exact',
               C_SBIGINT: 'exact', C_NUMERIC: 'exact', C_FLOAT: 'approx', C_DOUBLE: 'approx', C_BIT: 'bit',
               C_DATE: 'date', C_TIME: 'time', C_TIMESTAMP: 'timestamp', C_GUID: 'guid'}
FAMILY_OF_SQL = {S_CHAR: 'char', S_VARCHAR: 'char', S_LONGVARCHAR: 'char', S_WVARCHAR: 'char', S_DECIMAL: 'exact',
                 S_NUMERIC: 'exact', S_SMALLINT: 'exact', S_INTEGER: 'exact', S_BIGINT: 'exact', S_REAL: 'approx',
                 S_FLOAT: 'approx', S_DOUBLE: 'approx', S_BIT: 'bit', S_BINARY: 'binary', S_VARBINARY: 'binary',
                 S_LONGVARBINARY: 'binary', S_DATE: 'date', S_TIME: 'time', S_TIMESTAMP: 'timestamp',
                 S_GUID: 'guid'}
NUMBERS = {'exact', 'approx', 'bit'}
CONVERTS = {
    'char': set(FAMILY_OF_SQL.values()),
    'binary': {'char', 'binary', 'date', 'time', 'timestamp'} | NUMBERS,
    'exact': {'char'} | NUMBERS,
    'approx': {'char'} | NUMBERS,
    'bit': {'char'} | NUMBERS,
    'date': {'char', 'date', 'timestamp'},
    'time': {'char', 'time', 'timestamp'},
    'timestamp': {'char', 'date', 'time', 'timestamp'},
    'guid': {'char', 'guid'},
}


def converts(ctype, sqltype):
    return FAMILY_OF_SQL[sqltype] in CONVERTS[FAMILY_OF_C[ctype]]


# The table's columns: name, type, and how a stored value reads back (the query's expression).
COLUMNS = {
    'i2': 'int2', 'i4': 'int4', 'i8': 'int8', 'n2': 'numeric(10,2)', 'n10': 'numeric(30,10)', 'f8': 'float8',
    'f4': 'float4', 'tx': 'text', 'vc': 'varchar(12)', 'bo': 'bool', 'd': 'date', 'tm': 'time', 'ts': 'timestamp',
    'by': 'bytea', 'u': 'uuid',
}

R = random.Random(SEED)
getcontext().prec = 80

# ---- values ---------------------------------------------------------------------------------------
# A value is (kind, python value): 'int', 'dec' (Decimal), 'dbl' (float), 'text', 'bool', 'date', 'time',
# 'ts' (with nanoseconds), 'bytes', 'guid' (16 bytes).


def is_f32(x):
    try:
        return struct.unpack('<f', struct.pack('<f', x))[0] == x
    except OverflowError:
        return False


def shortest_f32(x):
    for digits in range(1, 10):
        text = '%.*g' % (digits, x)
        if struct.unpack('<f', struct.pack('<f', float(text)))[0] == x:
            return text
    return repr(x)


def exact_double(d):
    return Decimal(float(d)) == d


def some_int():
    return R.choice([0, 1, -1, 7, 42, -300, 32767, -32768, 40000, 2147483647, -2147483648, 3000000000,
                     9007199254740993, -9223372036854775808, R.randint(-10**6, 10**6), R.randint(-2**40, 2**40)])


def some_dec():
    return R.choice([Decimal('12.5'), Decimal('-3'), Decimal('1E+1'), Decimal('100.25'), Decimal('0.01'),
                     Decimal('-0.75'), Decimal('12345678.99'), Decimal('123456789.5'),
                     Decimal('12345678901234567.25'), Decimal('0.0000000001'), Decimal('-99999999.99'),
                     Decimal(R.randint(-10**9, 10**9)) / 100])


def some_dbl():
    return R.choice([0.1, -2.5, 1e300, 1e-7, 3.0, 0.375, -0.0, 1.5, 123456.75, 2.0 ** 60, R.uniform(-1e6, 1e6)])


def some_text():
    return R.choice(['007', 'abc', '', "it's", 'a\\b', 'Zo\u00eb \u6f22\u5b57', ' lead', 'trail ', '-0', '1e3',
                     'twelve chars', 'thirteen char', 'x' * 40, '12.50', 'NULL', '?', R.choice('abcdef') * 3])


def some_date():
    return R.choice([(2024, 3, 5), (1999, 12, 31), (1, 1, 1), (9999, 12, 31), (2000, 2, 29), (1969, 7, 20)])


def some_time():
    return R.choice([(0, 0, 0), (23, 59, 59), (12, 30, 0), (1, 2, 3)])


def some_ts():
    y, mo, d = some_date()
    h, mi, s = some_time()
    return (y, mo, d, h, mi, s, R.choice([0, 500000000, 123456000, 999999000]))


def some_guid():
    return bytes(R.randrange(256) for _ in range(16))


MAKERS = {
    'int': some_int, 'dec': some_dec, 'dbl': some_dbl, 'text': some_text,
    'bool': lambda: R.choice([True, False]), 'date': some_date, 'time': some_time, 'ts': some_ts,
    'bytes': lambda: R.choice([b'', b'\x00\xff\x27\x5c', b'foo', bytes(R.randrange(256) for _ in range(9))]),
    'guid': some_guid,
}

# The kinds of value each column takes.
KINDS = {
    'i2': ['int', 'dec', 'text', 'dbl'], 'i4': ['int', 'dec', 'text', 'dbl'], 'i8': ['int', 'dec', 'text'],
    'n2': ['int', 'dec', 'dbl', 'text'], 'n10': ['int', 'dec', 'dbl'], 'f8': ['int', 'dbl', 'dec'],
    'f4': ['dbl', 'int'], 'tx': ['text', 'int', 'dbl', 'guid'], 'vc': ['text'], 'bo': ['bool'], 'd': ['date'],
    'tm': ['time'], 'ts': ['ts', 'date'], 'by': ['bytes'], 'u': ['guid'],
}


def date_text(v):
    return '%04d-%02d-%02d' % v


def time_text(v):
    return '%02d:%02d:%02d' % v


def ts_text(v):
    text = '%04d-%02d-%02d %02d:%02d:%02d' % v[:6]
    if v[6]:
        text += ('.%09d' % v[6]).rstrip('0')
    return text


def guid_text(b):
    h = struct.unpack('<IHH8B', b)
    return '%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x' % h


def text_of(kind, v):
    """The value as character data, as ODBC writes it."""
    return {'int': lambda: str(v), 'dec': lambda: format(v, 'f'), 'dbl': lambda: repr(v), 'text': lambda: v,
            'bool': lambda: '1' if v else '0', 'date': lambda: date_text(v), 'time': lambda: time_text(v),
            'ts': lambda: ts_text(v), 'bytes': lambda: v.hex(), 'guid': lambda: guid_text(v)}[kind]()


def numeric_struct(d, precision_byte=None, scale=None):
    """SQL_NUMERIC_STRUCT of Decimal d: at its own scale unless told; None when it cannot be held."""
    sign, digits, exponent = d.as_tuple()
    own_scale = max(-exponent, 0)
    if scale is None:
        scale = own_scale
    if own_scale > scale or scale > 127:
        return None
    magnitude = int(abs(d).scaleb(scale))
    if Decimal(magnitude).scaleb(-scale) != abs(d) or magnitude >= 2 ** 128:
        return None
    if precision_byte is None:
        precision_byte = max(len(str(magnitude)), 1)
    return struct.pack('<BbB16s', precision_byte & 0xff, scale, 0 if sign else 1, magnitude.to_bytes(16, 'little'))


def c_bytes(ctype, kind, v):
    """The C value of `v` in `ctype`, or None when that C type cannot hold it exactly."""
    if ctype in (C_CHAR, C_WCHAR):
        if kind == 'bytes':
            return None
        t = text_of(kind, v)
        return t.encode('utf-16-le' if ctype == C_WCHAR else 'utf-8')
    if ctype == C_BINARY:
        return v if kind == 'bytes' else v.encode('utf-8') if kind == 'text' else None
    number = {'int': v, 'bool': int(v) if kind == 'bool' else None}.get(kind)
    if kind == 'dec' and v == v.to_integral_value():
        number = int(v)
    if ctype in (C_SLONG, C_SSHORT, C_SBIGINT) and number is not None:
        bits, code = {C_SLONG: (32, '<i'), C_SSHORT: (16, '<h'), C_SBIGINT: (64, '<q')}[ctype]
        return struct.pack(code, number) if -2 ** (bits - 1) <= number < 2 ** (bits - 1) else None
    if ctype == C_BIT:
        return bytes([number]) if number in (0, 1) and kind in ('bool', 'int') else None
    if ctype in (C_DOUBLE, C_FLOAT):
        x = {'int': lambda: float(v) if abs(v) <= 2 ** 53 else None, 'dbl': lambda: v,
             'dec': lambda: float(v) if exact_double(v) else None}.get(kind, lambda: None)()
        # A double or real is sent as its shortest digits (as MySQL stores a bound double): only one
        # whose shortest digits are its value is that value in a column of another type.
        if x is None or (ctype == C_FLOAT and not (is_f32(x) and Decimal(shortest_f32(x)) == Decimal(x))):
            return None
        if kind in ('int', 'dec') and Decimal(repr(x)) != Decimal(v):
            return None
        return struct.pack('<d' if ctype == C_DOUBLE else '<f', x)
    if ctype == C_NUMERIC and kind in ('int', 'dec'):
        return numeric_struct(Decimal(v))
    if ctype == C_DATE and kind == 'date':
        return struct.pack('<hHH', *v)
    if ctype == C_TIME and kind == 'time':
        return struct.pack('<HHH', *v)
    if ctype == C_TIMESTAMP:
        if kind == 'ts':
            return struct.pack('<hHHHHHI', *v)
        if kind == 'date':
            return struct.pack('<hHHHHHI', *v, 0, 0, 0, 0)
    if ctype == C_GUID and kind == 'guid':
        return v
    return None


def c_types_of(kind):
    return {'int': [C_SLONG, C_SSHORT, C_SBIGINT, C_DOUBLE, C_FLOAT, C_NUMERIC, C_CHAR, C_WCHAR, C_BIT],
            'dec': [C_NUMERIC, C_CHAR, C_WCHAR, C_DOUBLE, C_SLONG],
            'dbl': [C_DOUBLE, C_FLOAT, C_CHAR], 'text': [C_CHAR, C_WCHAR, C_BINARY],
            'bool': [C_BIT, C_CHAR, C_SLONG], 'date': [C_DATE, C_TIMESTAMP, C_CHAR], 'time': [C_TIME, C_CHAR],
            'ts': [C_TIMESTAMP, C_CHAR], 'bytes': [C_BINARY], 'guid': [C_GUID, C_CHAR]}[kind]


def sql_types_of(kind, v, ctype):
    """The SQL types that hold `v` exactly (what the value is sent as)."""
    text_types = [S_VARCHAR, S_WVARCHAR, S_LONGVARCHAR, S_CHAR]
    if kind == 'int':
        types = [S_BIGINT, S_NUMERIC, S_DECIMAL] + text_types
        if -2 ** 31 <= v < 2 ** 31:
            types.append(S_INTEGER)
        if -2 ** 15 <= v < 2 ** 15:
            types.append(S_SMALLINT)
        if abs(v) <= 2 ** 53:
            types += [S_DOUBLE, S_FLOAT]
        if abs(v) <= 2 ** 24:
            types.append(S_REAL)
        if v in (0, 1):
            types.append(S_BIT)
        return types
    if kind == 'dec':
        types = [S_NUMERIC, S_DECIMAL] + text_types
        if exact_double(v) and Decimal(repr(float(v))) == v:
            types += [S_DOUBLE, S_FLOAT]
        return types
    if kind == 'dbl':
        types = [S_DOUBLE, S_FLOAT] + text_types
        # A real holds the value where its shortest digits are the double's.
        if is_f32(v) and Decimal(shortest_f32(v)) == Decimal(repr(v)):
            types.append(S_REAL)
        return types
    return {'text': text_types, 'bool': [S_BIT], 'date': [S_DATE, S_TIMESTAMP] + text_types,
            'time': [S_TIME] + text_types, 'ts': [S_TIMESTAMP] + text_types,
            'bytes': [S_VARBINARY, S_BINARY, S_LONGVARBINARY], 'guid': [S_GUID] + text_types}[kind]


def as_number(kind, v):
    """The value as a number, for a numeric column; None when it is none."""
    if kind in ('int', 'dec'):
        return Decimal(v)
    if kind == 'dbl':
        # A double is its shortest digits, as it is sent.
        return Decimal(repr(v)) if v == v and abs(v) != float('inf') else None
    if kind == 'text' and re.fullmatch(r'[+-]?(\d+(\.\d*)?|\.\d+)([eE][+-]?\d+)?', v):
        return Decimal(v)
    return None


def expected(column, kind, v, sqltype):
    """What column `column` must hold after `v` was bound as `sqltype`: ('stored', text or a test of the text
    read back) or ('error',): the value cannot be stored there."""
    if kind not in KINDS[column]:
        return None
    if column in ('i2', 'i4', 'i8', 'n2', 'n10', 'f8', 'f4'):
        if kind == 'text' and FAMILY_OF_SQL[sqltype] != 'char':
            return None
        n = as_number(kind, v)
        if kind == 'text' and column in ('f8', 'f4'):
            return None
        if n is None:
            # Characters that are no number.
            return ('error',) if kind == 'text' and v.strip() == v else None
        if column in ('i2', 'i4', 'i8'):
            if kind == 'text' and not re.fullmatch(r'[+-]?\d+', v):
                return ('error',)
            if n != n.to_integral_value():
                return None
            limit = {'i2': 2 ** 15, 'i4': 2 ** 31, 'i8': 2 ** 63}[column]
            return ('stored', str(int(n))) if -limit <= n < limit else ('error',)
        if column in ('n2', 'n10'):
            # psqlODBC sends SQL_REAL as PostgreSQL's real, which a numeric column takes with six
            # digits, and over an array SQL_DOUBLE as its double precision, with fifteen (the
            # PostgreSQL back end gives an assigned value the column's type).
            if sqltype == S_REAL or (sqltype in (S_DOUBLE, S_FLOAT) and len(n.as_tuple().digits) > 15):
                return None
            scale, whole = {'n2': (2, 8), 'n10': (10, 20)}[column]
            if n.as_tuple().exponent < -scale:
                return None
            if abs(n) >= Decimal(10) ** whole:
                return ('error',)
            return ('stored', lambda got, n=n, scale=scale: Decimal(got) == n and got.find('.') == len(got) - scale - 1)
        x = v if kind == 'dbl' else float(n)
        if (kind != 'dbl' and Decimal(x) != n) or (column == 'f4' and not is_f32(x)):
            return None
        if kind == 'dbl' and v == 0 and str(v).startswith('-'):
            return ('stored', lambda got: got in ('-0',))
        if column == 'f4':
            return ('stored', lambda got, x=x: struct.unpack('<f', struct.pack('<f', float(got)))[0] == x)
        return ('stored', lambda got, x=x: float(got) == x)
    if column == 'tx':
        if kind == 'text':
            return ('stored', v) if FAMILY_OF_SQL[sqltype] == 'char' else None
        if kind in ('int', 'dbl'):
            if kind == 'dbl' and (v == 0 and str(v).startswith('-')):
                return None
            return ('stored', lambda got, x=float(v): float(got) == x)
        if kind == 'guid':
            return ('stored', lambda got, t=guid_text(v): got.lower() == t)
        return None
    if column == 'vc':
        if FAMILY_OF_SQL[sqltype] != 'char':
            return None
        return ('stored', v) if len(v) <= 12 else ('error',) if len(v.rstrip(' ')) > 12 else None
    if column == 'bo':
        # psqlODBC, which reads it back, spells a boolean out.
        return ('stored', lambda got, v=v: got in (('t', 'true', '1') if v else ('f', 'false', '0')))
    if column == 'd':
        return ('stored', date_text(v))
    if column == 'tm':
        return ('stored', time_text(v))
    if column == 'ts':
        if kind == 'date':
            return ('stored', date_text(v) + ' 00:00:00')
        text = '%04d-%02d-%02d %02d:%02d:%02d' % v[:6]
        if v[6]:
            text += ('.%06d' % (v[6] // 1000)).rstrip('0')
        return ('stored', text)
    if column == 'by':
        return ('stored', v.hex())
    if column == 'u':
        return ('stored', guid_text(v))
    return None


# ---- cases ----------------------------------------------------------------------------------------

class Case:
    def __init__(self, column, kind, values, ctype, sqltype, road, autocommit, want):
        self.column, self.kind, self.values, self.ctype, self.sqltype = column, kind, values, ctype, sqltype
        self.road, self.autocommit, self.want = road, autocommit, want

    def __str__(self):
        shown = ', '.join('NULL' if v is None else repr(text_of(self.kind, v)) for v in self.values)
        return '%s %s as %s into %s (%s) by %s, autocommit %s' % (
            C_NAMES[self.ctype], shown, S_NAMES[self.sqltype], self.column, COLUMNS[self.column], self.road,
            'on' if self.autocommit else 'off')


ROADS = ['direct', 'prepared', 'twice', 'array', 'describe', 'dae', 'retyped']


def make_case():
    road = R.choice(ROADS)
    autocommit = R.random() < 0.6
    column = R.choice(list(COLUMNS))
    if ROLE == 'ours' and R.random() < 0.12:
        # A pair ODBC does not convert: refused whatever the value.
        ctype = R.choice(list(FAMILY_OF_C))
        sqltype = R.choice([s for s in FAMILY_OF_SQL if not converts(ctype, s)] or [S_VARCHAR])
        if converts(ctype, sqltype):
            return None
        kind = {C_DATE: 'date', C_TIME: 'time', C_TIMESTAMP: 'ts', C_GUID: 'guid', C_BINARY: 'bytes',
                C_BIT: 'bool'}.get(ctype, 'int')
        value = MAKERS[kind]() if kind != 'int' else 5
        raw = c_bytes(ctype, kind, value) if kind != 'bool' else b'\x01'
        if raw is None:
            return None
        return Case(column, kind, [value], ctype, sqltype, road if road != 'dae' else 'direct', autocommit,
                    [('refused',)])
    kind = R.choice(KINDS[column])
    ctype = R.choice(c_types_of(kind))
    if road == 'dae' and ctype not in (C_CHAR, C_WCHAR, C_BINARY):
        road = 'prepared'
    rows = 3 if road == 'array' else 1
    values, wants = [], []
    sqltypes = None
    for _ in range(rows):
        for _attempt in range(20):
            v = MAKERS[kind]()
            if c_bytes(ctype, kind, v) is None:
                continue
            types = [s for s in sql_types_of(kind, v, ctype) if converts(ctype, s)]
            if sqltypes is not None:
                types = [s for s in types if s in sqltypes]
            if types:
                break
        else:
            return None
        sqltypes = types
        values.append(v)
    sqltype = R.choice(sqltypes)
    for v in values:
        want = expected(column, kind, v, sqltype)
        if want is None:
            return None
        wants.append(want)
    # Now and then a NULL in place of a value.
    if R.random() < 0.06:
        values[0], wants[0] = None, ('stored', None)
    return Case(column, kind, values, ctype, sqltype, road, autocommit, wants)


# ---- ODBC ----------------------------------------------------------------------------------------

def alloc(kind, parent):
    h = H()
    odbc.SQLAllocHandle(kind, parent, ctypes.byref(h))
    return h


def connect(env, target):
    dbc = alloc(2, env)
    if len(target) == 1:
        rc = odbc.SQLDriverConnect(dbc, None, target[0].encode(), SQL_NTS, None, 0, None, 0)
    else:
        rc = odbc.SQLConnect(dbc, target[0].encode(), SQL_NTS, target[1].encode(), SQL_NTS, target[2].encode(),
                             SQL_NTS)
    if rc not in (0, 1):
        print('FAIL connect', first_record(2, dbc))
        sys.exit(1)
    return dbc


def state(stmt):
    record = first_record(3, stmt)
    return record[0] if record else '-'


def run(dbc, text):
    stmt = alloc(3, dbc)
    rc = odbc.SQLExecDirect(stmt, text.encode(), SQL_NTS)
    why = '' if rc in (0, 1, 100) else state(stmt) + ' ' + str(first_record(3, stmt))
    odbc.SQLFreeHandle(3, stmt)
    return why


env = alloc(1, None)
odbc.SQLSetEnvAttr(env, 200, H(3), 0)
target = connect(env, TARGET)
reader = connect(env, [READER])


def read_back(table, column, key, as_column):
    """The text `column` of `table` holds for `key` (None: NULL), or 'absent' when no row has it; read
    as the table's column `as_column` reads."""
    stmt = alloc(3, reader)
    expression = "encode(%s, 'hex')" % column if as_column == 'by' else column + '::text'
    odbc.SQLExecDirect(stmt, ('SELECT %s FROM %s WHERE k = %d' % (expression, table, key)).encode(), SQL_NTS)
    got = 'absent'
    if odbc.SQLFetch(stmt) in (0, 1):
        buf = ctypes.create_string_buffer(8192)
        ind = LEN()
        odbc.SQLGetData(stmt, 1, C_CHAR, buf, 8192, ctypes.byref(ind))
        got = None if ind.value == SQL_NULL_DATA else buf.value.decode('utf-8', 'replace')
    odbc.SQLFreeHandle(3, stmt)
    return got


class Bound:
    """One parameter's buffers, kept alive while bound."""

    def __init__(self, ctype, raws, dae=False):
        self.ctype = ctype
        element = max([len(r) for r in raws if r is not None] + [1]) + (2 if ctype in (C_CHAR, C_WCHAR, C_BINARY)
                                                                        else 0)
        self.element = element
        self.raws = raws
        self.buffer = ctypes.create_string_buffer(b''.join((r or b'').ljust(element, b'\0') for r in raws),
                                                  element * len(raws))
        lengths = []
        for r in raws:
            if r is None:
                lengths.append(SQL_NULL_DATA)
            elif dae:
                lengths.append(SQL_DATA_AT_EXEC)
            else:
                lengths.append(len(r))
        self.lengths = (LEN * len(raws))(*lengths)


def size_of(sqltype, raws):
    if FAMILY_OF_SQL[sqltype] in ('char', 'binary'):
        return max([len(r) for r in raws if r is not None] + [1]) + 10
    if sqltype in (S_NUMERIC, S_DECIMAL):
        return 38
    if sqltype == S_TIMESTAMP:
        return 29
    return 0


def digits_of(sqltype):
    return {S_NUMERIC: 12, S_DECIMAL: 12, S_TIMESTAMP: 9}.get(sqltype, 0)


def bind(stmt, number, ctype, sqltype, bound, size=None, digits=None):
    return odbc.SQLBindParameter(stmt, number, 1, ctype, sqltype, size_of(sqltype, bound.raws) if size is None else size,
                                 digits_of(sqltype) if digits is None else digits, bound.buffer, bound.element,
                                 bound.lengths)


def bind_key(stmt, keys):
    holder = (ctypes.c_int64 * len(keys))(*keys)
    odbc.SQLBindParameter(stmt, 1, 1, C_SBIGINT, S_BIGINT, 0, 0, holder, 8, None)
    return holder


def execute(stmt, text, prepared):
    if prepared:
        return odbc.SQLExecute(stmt)
    return odbc.SQLExecDirect(stmt, text.encode(), SQL_NTS)


def finish(rc, stmt):
    """Answers SQL_NEED_DATA by sending each asked value in two pieces."""
    token = H()
    while rc == 99:
        rc = odbc.SQLParamData(stmt, ctypes.byref(token))
        if rc != 99:
            break
        for bound in finish.pending:
            base = ctypes.addressof(bound.buffer)
            if base <= (token.value or 0) < base + bound.element * len(bound.raws):
                raw = bound.raws[(token.value - base) // bound.element]
                half = len(raw) // 2
                # A wide value is sent in whole characters.
                if bound.ctype == C_WCHAR:
                    half -= half % 2
                odbc.SQLPutData(stmt, ctypes.cast(ctypes.c_char_p(raw[:half]), H), half)
                odbc.SQLPutData(stmt, ctypes.cast(ctypes.c_char_p(raw[half:]), H), len(raw) - half)
    return rc


finish.pending = []


def describe(stmt, number):
    t, digits, nullable = SMALL(), SMALL(), SMALL()
    size = ctypes.c_uint64()
    rc = odbc.SQLDescribeParam(stmt, number, ctypes.byref(t), ctypes.byref(size), ctypes.byref(digits),
                               ctypes.byref(nullable))
    return (rc, t.value, size.value, digits.value)


def described_raw(case, value, size, digits):
    """The C value as a client that binds by SQLDescribeParam's answer makes it (pyodbc: a numeric
    structure's one-byte precision from the size, its scale from the digits); None where that client
    refuses the value itself."""
    if case.ctype != C_NUMERIC or value is None:
        return c_bytes(case.ctype, case.kind, value) if value is not None else None
    d = Decimal(value)
    if len(d.as_tuple().digits) > size:
        return None
    return numeric_struct(d, size, digits)


def second_want(case, sqltype):
    """What the describe road's second execution must do, the value bound as `sqltype` this time."""
    if not converts(case.ctype, sqltype):
        return ('refused',)
    if case.want[0][0] == 'refused':
        return ('any',)
    if case.values[0] is None:
        return ('stored', None)
    again = expected(case.column, case.kind, case.values[0], sqltype)
    return again if again is not None else ('any',)


def run_case(case, key):
    """Runs the case: where it reads each row back (table, column), and each row as (key, answer, want),
    the answer 'ok' or the SQLSTATE; or a text saying why the case could not be set up."""
    table, column = 'gv', case.column
    raws = [None if v is None else c_bytes(case.ctype, case.kind, v) for v in case.values]
    keys = [key + r for r in range(len(raws))]
    odbc.SQLSetConnectAttr(target, 102, H(1 if case.autocommit else 0), -5)
    if case.road == 'retyped':
        table, column = 'gvx_' + TAG, 'v'
        # The same text, prepared and run twice on a table whose column then changes its type.
        first = 'text' if COLUMNS[case.column] in ('int2', 'int4', 'int8') else 'int4'
        why = run(target, 'DROP TABLE IF EXISTS %s; CREATE TABLE %s (k bigint, v %s)' % (table, table, first))
        if not case.autocommit:
            odbc.SQLEndTran(2, target, 0)
        if why:
            return 'setup: ' + why
    text = 'INSERT INTO %s (k, %s) VALUES (?, ?)' % (table, column)
    stmt = alloc(3, target)
    rows = []
    try:
        if case.road == 'retyped':
            odbc.SQLPrepare(stmt, text.encode(), SQL_NTS)
            earlier = Bound(C_CHAR if first == 'text' else C_SLONG,
                            [b'seven' if first == 'text' else struct.pack('<i', 7)])
            holder = bind_key(stmt, [key + 100])
            bind(stmt, 2, earlier.ctype, S_VARCHAR if first == 'text' else S_INTEGER, earlier)
            for _ in range(2):
                if odbc.SQLExecute(stmt) not in (0, 1):
                    return 'setup: ' + state(stmt)
                odbc.SQLFreeStmt(stmt, 0)
            why = run(target, 'DROP TABLE %s; CREATE TABLE %s (k bigint, v %s)' % (table, table,
                                                                                    COLUMNS[case.column]))
            if not case.autocommit:
                odbc.SQLEndTran(2, target, 0)
            if why:
                return 'setup: ' + why
        dae = case.road == 'dae'
        bound = Bound(case.ctype, raws, dae)
        finish.pending = [bound] if dae else []
        statuses = (ctypes.c_ushort * len(raws))(*([7] * len(raws)))
        if len(raws) > 1:
            odbc.SQLSetStmtAttr(stmt, 22, H(len(raws)), 0)
            odbc.SQLSetStmtAttr(stmt, 20, ctypes.cast(statuses, H), 0)
        prepared = case.road != 'direct' and not (case.road == 'array' and R.random() < 0.5)
        if prepared:
            odbc.SQLPrepare(stmt, text.encode(), SQL_NTS)
        if case.road == 'describe':
            describe(stmt, 2)
        holder = bind_key(stmt, keys)
        bind(stmt, 2, case.ctype, case.sqltype, bound)
        rc = finish(execute(stmt, text, prepared), stmt)
        answer = 'ok' if rc in (0, 1) else state(stmt)
        if len(raws) > 1 and rc in (0, 1):
            # Each row as its status says (SQL_PARAM_SUCCESS, SQL_PARAM_SUCCESS_WITH_INFO, or not run).
            rows += [(k, 'ok' if status in (0, 6) else 'status %d' % status, want)
                     for k, want, status in zip(keys, case.want, statuses)]
        else:
            rows += [(k, answer, want) for k, want in zip(keys, case.want)]
        if case.road == 'twice':
            # Prepared again, the same text and buffers: the next key.
            odbc.SQLFreeStmt(stmt, 0)
            odbc.SQLPrepare(stmt, text.encode(), SQL_NTS)
            holder = bind_key(stmt, [key + 1])
            bind(stmt, 2, case.ctype, case.sqltype, bound)
            rc = odbc.SQLExecute(stmt)
            rows.append((key + 1, 'ok' if rc in (0, 1) else state(stmt), case.want[0]))
        if case.road == 'describe':
            describe(stmt, 2)
            # As pyodbc's executemany runs again: the bindings reset, the cursor closed, the parameter
            # described again and bound as the answer says.
            odbc.SQLFreeStmt(stmt, 3)
            odbc.SQLFreeStmt(stmt, 0)
            rc, t, size, digits = describe(stmt, 2)
            if rc in (0, 1) and t in FAMILY_OF_SQL:
                raw = described_raw(case, case.values[0], size, digits)
                if raw is not None or case.values[0] is None:
                    again = Bound(case.ctype, [raw])
                    holder = bind_key(stmt, [key + 1])
                    bind(stmt, 2, case.ctype, t, again, size, digits)
                    rc = odbc.SQLExecute(stmt)
                    rows.append((key + 1, 'ok' if rc in (0, 1) else state(stmt), second_want(case, t)))
        del holder
    finally:
        odbc.SQLFreeHandle(3, stmt)
        if not case.autocommit:
            odbc.SQLEndTran(2, target, 0)
            odbc.SQLSetConnectAttr(target, 102, H(1), -5)
    return table, column, rows


def judge(case, key):
    """What went wrong ('' when every row stored exactly its value or was refused), the rows stored,
    and the SQLSTATEs of the rows refused that could have been stored."""
    ran = run_case(case, key)
    if isinstance(ran, str):
        return ran, 0, []
    table, column, rows = ran
    problems, refused = [], []
    stored = 0
    for k, answer, want in rows:
        got = read_back(table, column, k, case.column)
        if want[0] == 'refused':
            if ROLE == 'ours' and answer != '07006':
                problems.append('key %d: answered %s, want 07006' % (k, answer))
            if got != 'absent':
                problems.append('key %d: stored %r for a pair ODBC does not convert' % (k, got))
            continue
        if answer != 'ok':
            if got != 'absent':
                problems.append('key %d: answered %s, yet stored %r' % (k, answer, got))
            elif want[0] == 'stored':
                refused.append(answer)
            continue
        if got == 'absent':
            problems.append('key %d: answered success, stored nothing' % k)
            continue
        stored += 1
        if want[0] == 'error':
            problems.append('key %d: stored %r, where the value cannot be stored' % (k, got))
        elif want[0] == 'stored':
            check = want[1]
            good = check(got) if callable(check) and got is not None else got == check
            if not good:
                problems.append('key %d: stored %r, want %s' % (k, got, 'the same number' if callable(check)
                                                                else repr(check)))
    return '; '.join(problems), stored, refused


totals = {'cases': 0, 'stored': 0, 'errors': 0, 'refused pairs': 0}
key = FIRST_KEY
made = 0
while made < CASES:
    case = make_case()
    if case is None:
        continue
    made += 1
    problem, stored, refused = judge(case, key)
    key += 4
    totals['cases'] += 1
    totals['stored'] += stored
    totals['errors'] += len(refused)
    if case.want[0][0] == 'refused':
        totals['refused pairs'] += 1
    if problem:
        print(('other' if ROLE == 'record' else 'FAIL') + ' %s: %s' % (case, problem))
    elif refused:
        print('refused %s: %s' % (case, ','.join(refused)))
    sys.stdout.flush()
print('done %d cases, %d stored, %d errors, %d refused pairs' % (totals['cases'], totals['stored'], totals['errors'],
                                                                 totals['refused pairs']))
