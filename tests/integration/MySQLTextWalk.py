# A seeded walk over MySQL texts whose MySQL reading is known by construction: each text is put
# together from pieces (string literals with every prefix and neighbour MySQL has, every escape MySQL
# reads, adjacent literals MySQL joins into one value, hexadecimal and bit literals, comments of every
# kind with carriage returns and the other comments' marks inside, minus signs that MySQL reads as
# operators, parameter markers) and run on one data source through the unixODBC Driver Manager as
# SELECTs of those pieces. A text comes back with exactly MySQL's values, statements and columns, or
# is refused by the driver before anything of it runs (a text holding a piece the driver refuses says
# so by construction, and counts a sequence in front of it: a refused text leaves the sequence where
# it was).
#
# stdin holds JSON: "sources" (a list of {"name", "connection"}), "seed", "texts" (per source) and
# "failures" (how many failing texts to describe per source). One case line per source (CaseLines.py):
# "walk <name>" with "texts" (how many ran), "failed" (how many did not come back as MySQL reads them),
# "refused" (how many the driver refused, as they had to be), "markers" (the parameter markers bound)
# and "first" (the first failures: the text, what came and what was expected).
import ctypes
import json
import random
import sys

from CaseLines import report
from OdbcCtypes import H, LEN, SMALL, connect, environment, first_record, odbc, statement

odbc.SQLDescribeCol.argtypes = [H, ctypes.c_ushort, ctypes.c_char_p, SMALL, ctypes.POINTER(SMALL),
                                ctypes.POINTER(SMALL), ctypes.POINTER(ctypes.c_uint64), ctypes.POINTER(SMALL),
                                ctypes.POINTER(SMALL)]
odbc.SQLExecDirect.argtypes = [H, ctypes.c_char_p, ctypes.c_int]
odbc.SQLPrepare.argtypes = [H, ctypes.c_char_p, ctypes.c_int]

BINARY_TYPES = {-2, -3, -4}
# The driver's own refusals of a text before it runs: MySQL's syntax error, and a NUL that no
# database text can hold.
REFUSED = {'42000', '22021'}
SEQUENCE = 'mtw_ran'

# Characters a value is made of: the marks of every quoting and comment, line ends, the characters
# MySQL's escapes stand for, and characters beyond ASCII.
ALPHABET = list("aZ0 '\"\\%_?{};-*/#$NxE") + ['\r', '\n', '\t', '\b', '\x1a', '\u00e9', '\u20ac', '\U0001F600']
FRAGMENTS = ["'; SELECT 666; --", "*/", "/*", "--", "$$", "\\'", "' '", "\r\n", "{fn pi()}", "?"]
# Letters MySQL reads an escape of as the letter itself.
PLAIN_ESCAPES = 'acdefghijklmopqsuvwxyzACDEFGHIJKLMOPQRSTUVWXY123456789'


class Text:
    def __init__(self):
        self.statements = []  # each a list of items, each (sql, expected value)
        self.params = []
        self.refused = None  # why the driver must refuse the text
        self.syntax = False  # a piece MySQL reads that PostgreSQL may refuse as a syntax error
        self.open_end = False  # the text ends inside a comment: nothing may follow


class Walk:
    def __init__(self, seed):
        self.r = random.Random(seed)

    def chance(self, p):
        return self.r.random() < p

    def value(self):
        out = ''
        for _ in range(self.r.randint(0, 6)):
            out += self.r.choice(FRAGMENTS) if self.chance(0.15) else self.r.choice(ALPHABET)
        return out

    # `value` spelled inside a MySQL string literal: each character in one of the ways MySQL reads as it.
    def spelled(self, value):
        out = ''
        for i, c in enumerate(value):
            after = value[i + 1] if i + 1 < len(value) else ''
            if c == "'":
                out += self.r.choice(["\\'", "''"])
            elif c == '\\':
                # \% and \_ keep their backslash: the pair may stand as written.
                out += self.r.choice(['\\\\', '\\']) if after in '%_' and after else '\\\\'
            elif c == '"':
                out += self.r.choice(['"', '\\"'])
            elif c in '\n\r\t\b':
                out += self.r.choice([c, '\\' + {'\n': 'n', '\r': 'r', '\t': 't', '\b': 'b'}[c]])
            elif c == '\x1a':
                out += self.r.choice([c, '\\Z'])
            elif c == '\0':
                out += self.r.choice([c, '\\0'])
            elif (c in PLAIN_ESCAPES or ord(c) > 127) and self.chance(0.2):
                out += '\\' + c
            else:
                out += c
        return out

    def comment(self, text):
        body = self.value().replace('\n', ' ')
        kind = self.r.randrange(6)
        if kind == 0:
            return '/*' + body.replace('*/', '* /') + '*/'
        if kind == 1:
            return '-- ' + body + '\n'
        if kind == 2:
            return '--\t' + body + '\n'
        if kind == 3:
            return '#' + body + '\n'
        if kind == 4:
            # A version MySQL 5.6 does not run: an ordinary comment to it.
            return '/*!99999 ' + body.replace('*/', '* /').replace('/*', '/ *') + ' */'
        return '--' + self.r.choice(['\r', '\x01', '\x7f']) + body + '\n'

    def gap(self, text, blank_needed=True):
        roll = self.r.randrange(8)
        if roll == 0:
            return ' ' + self.comment(text) + ' '
        if roll == 1:
            return self.r.choice(['\n', '\r\n', '\t', '  ', '\x0b'])
        return ' ' if blank_needed else self.r.choice(['', ' '])

    def string_item(self, text, glued):
        prefix = '' if glued else self.r.choice(['', '', 'N', 'n', '_utf8', '_utf8mb4', '_UTF8', '_utf8 ',
                                                  '_utf8/* c */'])
        value = self.value()
        sql = prefix + "'" + self.spelled(value) + "'"
        for _ in range(self.r.choice([0, 0, 0, 1, 2])):
            part = self.value()
            sql += self.r.choice([' ', '\n', '\t', '\r\n', ' /* c */ ', ' -- c\n', ' #c\n', '/**/']) + "'" + \
                self.spelled(part) + "'"
            value += part
        return sql, ('text', value)

    def binary_item(self, text):
        data = bytes(self.r.randrange(256) for _ in range(self.r.randint(0, 3)))
        form = self.r.randrange(5)
        hexed = data.hex()
        if form == 0:
            return "x'" + hexed + "'", ('bytes', data)
        if form == 1:
            return "X'" + hexed.upper() + "'", ('bytes', data)
        if form == 2 and data:
            # 0x with an odd count of digits takes a zero in front of them.
            return '0x' + (hexed[1:] if hexed[0] == '0' and self.chance(0.5) else hexed), ('bytes', data)
        bits = ''.join(format(b, '08b') for b in data)
        shown = bits.lstrip('0') if data and data[0] != 0 else bits
        if form == 3 or not data:
            return "b'" + shown + "'", ('bytes', data)
        return '0b' + shown, ('bytes', data)

    def number_item(self, text):
        a, b = self.r.randint(0, 9), self.r.randint(0, 9)
        forms = [
            ('%d --%d' % (a, b), a + b),
            ('%d--%d' % (a, b), a + b),
            ('%d-+-%d' % (a, b), a + b),
            ('%d - -%d' % (a, b), a + b),
            ('%d*-%d' % (a, b), -a * b),
            ('%d ---%d' % (a, b), a - b),
            ('%d - -- c\n%d' % (a, b), a - b),
            ('%d -#c\n%d' % (a, b), a - b),
            ('%d-/* c */-%d' % (a, b), a + b),
            ('(%d)--(%d)' % (a, b), a + b),
            ('%d --abs(-%d)' % (a, b), a + b),
            ('%d--ABS(%d)' % (a, b), a + b),
        ]
        sql, value = self.r.choice(forms)
        return sql, ('number', str(value))

    def item(self, text, first):
        roll = self.r.randrange(10)
        if roll < 5:
            glued = first and self.chance(0.3)
            sql, expected = self.string_item(text, glued)
            return ('' if glued else ' ') + sql, expected
        if roll < 7:
            sql, expected = self.number_item(text)
            return ' ' + sql, expected
        if roll < 8:
            sql, expected = self.binary_item(text)
            return ' ' + sql, expected
        if roll < 9:
            value = self.value().replace('\0', '')
            text.params.append(value)
            return ' ?', ('text', value)
        # Literals right after a word of the statement.
        sql, expected = self.string_item(text, True)
        return ' CASE WHEN 1=1 THEN' + sql + " ELSE'' END", expected

    def refusal(self, text):
        # A piece MySQL reads otherwise than PostgreSQL could be made to, or not at all: the text is
        # refused whole.
        kind = self.r.randrange(8)
        pieces = [
            ("'a\\0b'", 'a literal holding \\0'),
            ("'a\0b'", 'a literal holding a NUL'),
            ('/*! 1 */ 2', 'a comment MySQL runs'),
            ('/*!50000 1 */ 2', 'a versioned comment MySQL runs'),
            ('1 <=> 1', "MySQL's <=>"),
            ("_latin1'x'", 'another character set'),
            ("x'4G'", 'no hexadecimal digits'),
            ("1 /* never closed", 'an open comment'),
        ]
        piece, why = pieces[kind]
        text.refused = why
        text.open_end = piece.endswith('never closed')
        return ' ' + piece

    def text(self):
        text = Text()
        for s in range(self.r.choice([1, 1, 2, 3])):
            items = []
            for i in range(self.r.randint(1, 4)):
                items.append(self.item(text, i == 0))
            text.statements.append(items)
        if self.chance(0.12):
            # The refused piece in a statement after one that would change the sequence.
            text.statements.insert(0, [(" nextval('%s')" % SEQUENCE, None)])
            text.statements[-1].append((self.refusal(text), None))
        elif self.chance(0.1) and len(text.statements) == 1:
            # A literal right after a number: MySQL reads it as the number's alias, which PostgreSQL
            # refuses as a syntax error before anything runs.
            text.statements[0] = [(" 7'" + self.spelled(self.value()) + "'", ('number', '7'))]
            text.syntax = True
            text.params = []
        return text

    def sql(self, text):
        out = ''
        for n, items in enumerate(text.statements):
            if n:
                out += ';' + self.gap(out, False)
            out += 'SELECT' if self.chance(0.7) else 'select'
            for i, (piece, _) in enumerate(items):
                out += (',' + self.gap(out, False) if i else '') + piece
            if self.chance(0.2) and not text.open_end:
                out += self.gap(out)
        if self.chance(0.3) and not text.open_end:
            out += ';'
        return out


def read_value(stmt, column, sql_type):
    binary = sql_type in BINARY_TYPES
    buf = ctypes.create_string_buffer(65536)
    ind = LEN()
    rc = odbc.SQLGetData(stmt, column, -2 if binary else 1, buf, 65536, ctypes.byref(ind))
    if rc not in (0, 1):
        return ('error', first_record(3, stmt))
    if ind.value == -1:
        return ('null', None)
    raw = buf.raw[:ind.value]
    if binary:
        return ('bytes', raw)
    return ('text', raw.decode('utf-8', 'replace'))


def results_of(stmt):
    results = []
    while True:
        cols = SMALL()
        odbc.SQLNumResultCols(stmt, ctypes.byref(cols))
        row = []
        if cols.value > 0:
            if odbc.SQLFetch(stmt) in (0, 1):
                for c in range(1, cols.value + 1):
                    name = ctypes.create_string_buffer(256)
                    length, sql_type, digits, nullable = SMALL(), SMALL(), SMALL(), SMALL()
                    size = ctypes.c_uint64()
                    odbc.SQLDescribeCol(stmt, c, name, 256, ctypes.byref(length), ctypes.byref(sql_type),
                                        ctypes.byref(size), ctypes.byref(digits), ctypes.byref(nullable))
                    row.append(read_value(stmt, c, sql_type.value))
            results.append(row)
        if odbc.SQLMoreResults(stmt) not in (0, 1):
            return results


def matches(got, expected):
    kind, value = expected
    if kind == 'number':
        return got[0] == 'text' and got[1].strip() == value
    return got == (kind, value)


def sequence_value(dbc):
    stmt = statement(dbc)
    odbc.SQLExecDirect(stmt, ('SELECT last_value FROM %s' % SEQUENCE).encode(), -3)
    rows = results_of(stmt)
    odbc.SQLFreeHandle(3, stmt)
    return rows[0][0][1] if rows and rows[0] else None


def run_text(dbc, text, sql, road, autocommit):
    stmt = statement(dbc)
    raw = sql.encode('utf-8')
    keep = []
    for n, value in enumerate(text.params):
        data = value.encode('utf-8')
        buf = ctypes.create_string_buffer(data, len(data) + 1)
        ind = LEN(len(data))
        keep.append((buf, ind))
        odbc.SQLBindParameter(stmt, n + 1, 1, 1, 12, max(len(data), 1), 0, ctypes.cast(buf, H), len(data) + 1,
                              ctypes.byref(ind))
    if road == 'prepared':
        rc = odbc.SQLPrepare(stmt, raw, len(raw))
        if rc in (0, 1):
            rc = odbc.SQLExecute(stmt)
    else:
        rc = odbc.SQLExecDirect(stmt, raw, len(raw))
    outcome = (rc, first_record(3, stmt) if rc not in (0, 1, 100) else None,
               results_of(stmt) if rc in (0, 1) else None)
    odbc.SQLFreeHandle(3, stmt)
    if not autocommit:
        odbc.SQLEndTran(2, dbc, 1)
    return outcome


def judge(text, outcome, before, after):
    rc, record, results = outcome
    if text.refused:
        if rc != -1 or record is None or record[0] not in REFUSED:
            return 'not refused (%s): rc %s %r' % (text.refused, rc, record)
        if before != after:
            return 'refused after something ran: the sequence went from %s to %s' % (before, after)
        return None
    if text.syntax and rc == -1 and record is not None and record[0] == '42601':
        return None
    if rc not in (0, 1):
        return 'failed: rc %s %r' % (rc, record)
    expected = [[e for _, e in items] for items in text.statements]
    if len(results) != len(expected):
        return '%d results, %d expected: %r' % (len(results), len(expected), results)
    for got, wanted in zip(results, expected):
        if len(got) != len(wanted) or not all(matches(g, w) for g, w in zip(got, wanted)):
            return 'got %r, expected %r' % (got, wanted)
    return None


def main():
    table = json.load(sys.stdin)
    env = environment()
    for source in table['sources']:
        walk = Walk('%s/%s' % (table['seed'], source['name']))
        dbc = connect(env, source['connection'], True)
        failed = refused = markers = 0
        first = []
        for n in range(table['texts']):
            text = walk.text()
            sql = walk.sql(text)
            road = walk.r.choice(['direct', 'prepared'])
            autocommit = walk.chance(0.5)
            odbc.SQLSetConnectAttr(dbc, 102, H(1 if autocommit else 0), -5)
            before = sequence_value(dbc) if text.refused else None
            outcome = run_text(dbc, text, sql, road, autocommit)
            after = sequence_value(dbc) if text.refused else None
            fault = judge(text, outcome, before, after)
            refused += 1 if text.refused and not fault else 0
            markers += len(text.params)
            if fault:
                failed += 1
                if len(first) < table.get('failures', 3):
                    first.append('text %d (%s, autocommit %s) %r: %s' % (n, road, 'on' if autocommit else 'off',
                                                                         sql, fault))
        odbc.SQLSetConnectAttr(dbc, 102, H(1), -5)
        report('walk ' + source['name'], texts=str(table['texts']), failed=str(failed), refused=str(refused),
               markers=str(markers), first=' | '.join(first))
        odbc.SQLDisconnect(dbc)


main()
