# The client side of CatalogFunctionsEndToEndTest.cpp: the catalog calls through the unixODBC Driver
# Manager with ctypes (CatalogClient.py) over the test's schema cv_cat. argv: the connection string,
# the ODBC version, the scenario. Reports one line per case (CaseLines.py).
import ctypes
import sys

from CaseLines import SCENARIOS, report, scenario
from CatalogClient import call, cat, dbc, diag, execute, info_text, new_stmt, odbc, read

# A catalog call's answer: its return code, then its column count and `rows`, or its first diagnostic.
def report_call(case, answer, rows=None):
    rc, n, all_rows = answer
    if rc in (0, 1):
        report(case, rc=rc, columns=n, rows=all_rows if rows is None else rows(all_rows))
    else:
        report(case, rc=rc, diagnostic=n)


@scenario
def tables_by_type():
    for case, types in [('none', None), ('table', 'TABLE'), ('view', 'VIEW'), ('quoted', "'TABLE','VIEW'"),
                        ('spaced', ' view , system table '), ('other', 'SYNONYM')]:
        report_call(case, cat('SQLTables', texts=(None, 'cv_cat', 'cv_%', types)),
                    lambda rows: sorted((x[2], x[3]) for x in rows))


@scenario
def keys_indexes_special():
    report_call('columns', cat('SQLColumns', texts=(None, 'cv_cat', 'cv_people', None)),
                lambda rows: [(x[3], x[16], x[17]) for x in rows])
    report_call('viewcols', cat('SQLColumns', texts=(None, 'cv_cat', 'cv_people_v', None)),
                lambda rows: [x[3] for x in rows])
    report_call('keys', cat('SQLPrimaryKeys', texts=(None, 'cv_cat', 'cv_people')))
    # INDEX_NAME, NON_UNIQUE, COLUMN_NAME.
    indexes = lambda rows: sorted((x[5], x[3], x[8]) for x in rows if x[5])
    report_call('stats', cat('SQLStatistics', texts=(None, 'cv_cat', 'cv_people'), post=(1, 0)), indexes)
    report_call('unique', cat('SQLStatistics', texts=(None, 'cv_cat', 'cv_people'), post=(0, 0)), indexes)
    report_call('rowid', cat('SQLSpecialColumns', pre=(1,), texts=(None, 'cv_cat', 'cv_people'), post=(2, 1)))
    report_call('norowid', cat('SQLSpecialColumns', pre=(1,), texts=(None, 'cv_cat', 'cv_missing'), post=(2, 1)))
    report_call('rowver', cat('SQLSpecialColumns', pre=(2,), texts=(None, 'cv_cat', 'cv_people'), post=(2, 1)))


@scenario
def privileges_procedures():
    readers = lambda rows: sorted((x[3], x[5], x[6]) for x in rows if x[5] == 'cv_reader')
    report_call('colprivs', cat('SQLColumnPrivileges', texts=(None, 'cv_cat', 'cv_people', 'name')), readers)
    report_call('bornprivs', cat('SQLColumnPrivileges', texts=(None, 'cv_cat', 'cv_people', 'born')), readers)
    report_call('tableprivs', cat('SQLTablePrivileges', texts=(None, 'cv_cat', 'cv_people')))
    report_call('procs', cat('SQLProcedures', texts=(None, 'cv_cat', 'cv_add')))
    supported = ctypes.c_ushort()
    odbc.SQLGetFunctions(dbc, 67, ctypes.byref(supported))
    report('announced', value=supported.value)


# Each hostile name in each argument of each call, as "<mode> <call> <name>"; once as the session
# starts ("on") and once with backslashes read as escapes in string literals ("off").
@scenario
def hostile_names():
    hostile = [
        ('inject', "cv_victim'); DROP TABLE cv_cat.cv_victim; --"),
        ('inject2', "x' or '1'='1"),
        ('dollar', "$$; DROP TABLE cv_cat.cv_victim; $$"),
        ('backslash', "cv_victim\\'); DROP TABLE cv_cat.cv_victim; --"),
        ('quote', "cv_o''q"),
    ]
    calls = [
        ('tables', 'SQLTables', (), lambda t: (None, 'cv_cat', t, None), ()),
        ('columns', 'SQLColumns', (), lambda t: (None, 'cv_cat', t, None), ()),
        ('colschema', 'SQLColumns', (), lambda t: (None, t, 'cv_victim', None), ()),
        ('colcolumn', 'SQLColumns', (), lambda t: (None, 'cv_cat', 'cv_victim', t), ()),
        ('keys', 'SQLPrimaryKeys', (), lambda t: (None, 'cv_cat', t), ()),
        ('stats', 'SQLStatistics', (), lambda t: (None, 'cv_cat', t), (1, 0)),
        ('special', 'SQLSpecialColumns', (1,), lambda t: (None, 'cv_cat', t), (2, 1)),
        ('colprivs', 'SQLColumnPrivileges', (), lambda t: (None, 'cv_cat', t, None), ()),
        ('types', 'SQLTables', (), lambda t: (None, 'cv_cat', 'cv_victim', t), ()),
    ]
    for mode in ('on', 'off'):
        if mode == 'off':
            stmt = new_stmt()
            report('set', rc=execute(stmt, 'SET standard_conforming_strings = off'))
            odbc.SQLFreeHandle(3, stmt)
        for hl, text in hostile:
            for cl, name, pre, texts, post in calls:
                report_call('%s %s %s' % (mode, cl, hl), cat(name, pre, texts(text), post))
            stmt = new_stmt()
            rc = execute(stmt, 'describe `' + text.replace('`', '``') + '`')
            if rc in (0, 1):
                report('%s describe %s' % (mode, hl), rc=rc, rows=read(stmt)[1])
            else:
                report('%s describe %s' % (mode, hl), rc=rc, diagnostic=diag(stmt))
            odbc.SQLFreeHandle(3, stmt)
    # A name with a NUL inside the length the client gives would be cut there to another name (the
    # victim): refused in every place, whatever follows the NUL.
    marker = object()
    for hl, raw in (('nul', b'cv_victim\0; DROP TABLE cv_cat.cv_victim; --'), ('nulfirst', b'\0cv_victim')):
        for cl, name, pre, texts, post in calls:
            stmt = new_stmt()
            args = [stmt] + list(pre)
            for t in texts(marker):
                args += [raw, len(raw)] if t is marker else [None, 0] if t is None else [t.encode(), -3]
            rc = getattr(odbc, name)(*(args + list(post)))
            report('%s %s' % (cl, hl), rc=rc, diagnostic=diag(stmt) if rc == -1 else read(stmt)[1])
            odbc.SQLFreeHandle(3, stmt)


@scenario
def quotes_wildcards():
    rc, text = info_text(14)
    report('escape', rc=rc, text=text)
    names = lambda rows: sorted(x[2] for x in rows)
    for label, pattern in [('literal', "cv_o'q\\\\b"), ('wild', "cv_o'q_b"), ('single', "cv_o'q\\b"),
                           ('under', 'cv_a_b'), ('escunder', 'cv\\_a\\_b'), ('percent', 'cv_a%'), ('upper', 'CV_AXB')]:
        report_call('tables ' + label, cat('SQLTables', texts=(None, 'cv_cat', pattern, None)), names)
        report_call('columns ' + label, cat('SQLColumns', texts=(None, 'cv_cat', pattern, None)), names)
    # SQLStatistics takes names, never patterns: an escape is a backslash of the name, which names
    # another table (none here).
    report_call('stats', cat('SQLStatistics', texts=(None, 'cv_cat', 'cv_people'), post=(1, 0)),
                lambda rows: sorted(set(x[5] for x in rows if x[5])))
    report_call('stats escaped', cat('SQLStatistics', texts=(None, 'cv\\_cat', 'cv\\_people'), post=(1, 0)),
                lambda rows: sorted(set(x[5] for x in rows if x[5])))
    report_call('colpattern', cat('SQLColumns', texts=(None, 'cv_cat', 'cv_people', 'b%')),
                lambda rows: [x[3] for x in rows])


@scenario
def version_items():
    for item in (17, 18, 568, 569):
        rc, text = info_text(item)
        report('info %d' % item, rc=rc, text=text)


# One statement handle: a result the front built (SQLColumns, DESCRIBE) and then forwarded calls.
@scenario
def forwarded_after_front():
    stmt = new_stmt()
    report('columns', rc=call(stmt, 'SQLColumns', texts=(None, 'cv_cat', 'cv_people', None)))
    odbc.SQLFetch(stmt)
    odbc.SQLFreeStmt(stmt, 0)
    report('tables', rc=call(stmt, 'SQLTables', texts=(None, 'cv_cat', 'cv_people_v', None)))
    report('after columns', read=read(stmt))
    report('describe', rc=execute(stmt, 'describe `cv_victim`'))
    odbc.SQLFetch(stmt)
    odbc.SQLFreeStmt(stmt, 0)
    report('keys', rc=call(stmt, 'SQLPrimaryKeys', texts=(None, 'cv_cat', 'cv_people')))
    report('after describe', read=read(stmt))
    execute(stmt, 'describe `cv_victim`')
    odbc.SQLCloseCursor(stmt)
    report('stats', rc=call(stmt, 'SQLStatistics', texts=(None, 'cv_cat', 'cv_people'), post=(0, 0)))
    report('unique', names=sorted(set(x[5] for x in read(stmt)[1] if x[5])))
    odbc.SQLFreeStmt(stmt, 0)
    report('columns again', rc=call(stmt, 'SQLColumns', texts=(None, 'cv_cat', 'cv_victim', None)))
    report('own', names=[x[3] for x in read(stmt)[1]])


# Bound once, a buffer takes the rows of whichever result comes next: one the front built, or the
# back end's; and the front's own reading of a catalog answer leaves it alone.
@scenario
def column_bindings():
    stmt = new_stmt()
    name, ind = ctypes.create_string_buffer(128), ctypes.c_ssize_t(-7)
    odbc.SQLBindCol(stmt, 4, 1, name, 128, ctypes.byref(ind))
    rc = call(stmt, 'SQLColumns', texts=(None, 'cv_cat', 'cv_people', None))
    report('bound first', rc=rc, value=name.value, indicator=ind.value)
    report('fetch', rc=odbc.SQLFetch(stmt), value=name.value)
    odbc.SQLFreeHandle(3, stmt)
    # A binding the catalog columns cannot be converted to must not stop the call itself.
    stmt = new_stmt()
    date = ctypes.create_string_buffer(16)
    odbc.SQLBindCol(stmt, 5, 91, date, 16, ctypes.byref(ind))
    report('date bound', rc=call(stmt, 'SQLColumns', texts=(None, 'cv_cat', 'cv_people', None)))
    odbc.SQLFreeHandle(3, stmt)
    stmt = new_stmt()
    call(stmt, 'SQLColumns', texts=(None, 'cv_cat', 'cv_people', None))
    odbc.SQLBindCol(stmt, 3, 1, name, 128, ctypes.byref(ind))
    report('front', rc=odbc.SQLFetch(stmt), value=name.value)
    odbc.SQLFreeStmt(stmt, 0)
    call(stmt, 'SQLTables', texts=(None, 'cv_cat', 'cv_people_v', None))
    report('forwarded', rc=odbc.SQLFetch(stmt), value=name.value)
    odbc.SQLFreeStmt(stmt, 0)
    execute(stmt, 'describe `cv_people`')
    report('describe', rc=odbc.SQLFetch(stmt), value=name.value)
    odbc.SQLFreeStmt(stmt, 0)
    odbc.SQLFreeStmt(stmt, 2)
    name.value = b'untouched'
    call(stmt, 'SQLTables', texts=(None, 'cv_cat', 'cv_people_v', None))
    report('unbound', rc=odbc.SQLFetch(stmt), value=name.value)


SCENARIOS[sys.argv[3]]()
