// Asks a data source one question about results and cursors through the Driver Manager and prints
// the answer, one fact a line, in words that do not depend on which driver gave it: the tests ask
// the driver and psqlODBC on the same server the same question.
//
//   result_probe DSN UID PWD QUESTION [ARGUMENT]
//
//   catalog            SQL_ATTR_CURRENT_CATALOG right after SQLConnectW
//   describe SQL       the result as SQLNumResultCols, SQLDescribeCol and SQLColAttribute describe it
//                      after SQLPrepare and again after SQLExecute: per column whether the two
//                      descriptions are the same, and whether the three calls agree on its type
//   bookmarks SQL      bookmarks of a static cursor over SQL (rows numbered 1..n in column 1): read
//                      with SQLGetData and bound over a rowset, and SQLFetchScroll(SQL_FETCH_BOOKMARK)
//   rownumber SQL      SQL_ATTR_ROW_NUMBER of a forward-only and of a static cursor over SQL
//   setpos TABLE       SQLSetPos(SQL_ADD), SQLBulkOperations(SQL_ADD), SQL_POSITION and SQL_REFRESH on a
//                      static cursor over TABLE (id int, name varchar), then the table's rows
//   setpos-update TABLE  SQLSetPos(SQL_UPDATE) and SQL_DELETE, SQLBulkOperations(SQL_DELETE_BY_BOOKMARK)
//                      on the same cursor
//   cursor-attributes  what SQL_ATTR_CONCURRENCY and SQL_ATTR_CURSOR_TYPE become when set either way
//   explained          every cursor type with every concurrency, in both orders: whether each
//                      answer other than SQL_SUCCESS came with a diagnostic record
//   results SQL        every result of SQL through SQLMoreResults, by SQLExecDirect and by
//                      SQLPrepare + SQLExecute
//   in-transaction TABLE  with autocommit off: a row inserted into TABLE (id int, name varchar),
//                      a text that fails to parse described before it runs, the transaction
//                      committed, and the table's rows
#include <sql.h>
#include <sqlext.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Both are set up in main before the question runs. Every helper allocates its statements on dbc,
// and main frees both handles at the end.
SQLHENV env = SQL_NULL_HENV;
SQLHDBC dbc = SQL_NULL_HDBC;

// Copies each byte into one UTF-16 unit of the same value, which gives the right text for ASCII
// arguments.
std::u16string wide(const std::string& text) { return std::u16string(text.begin(), text.end()); }

// SQLSTATE of the handle's first record, or "none".
std::string firstState(SQLSMALLINT type, SQLHANDLE handle) {
  // Six bytes: the five SQLSTATE characters and their terminator.
  SQLCHAR state[6] = {0};
  SQLINTEGER native = 0;
  SQLCHAR message[1024] = {0};
  SQLSMALLINT length = 0;
  // Only record 1 is read. When there is no record, or the read fails, the answer is "none", which
  // explained() relies on.
  if (!SQL_SUCCEEDED(SQLGetDiagRec(type, handle, 1, state, &native, message, sizeof message, &length))) return "none";
  return reinterpret_cast<const char*>(state);
}

// "rc=N" and, for anything but success, the first record's SQLSTATE.
std::string outcome(SQLRETURN rc, SQLHSTMT stmt) {
  std::string text = "rc=" + std::to_string(rc);
  // SQL_SUCCESS and SQL_NO_DATA print as the rc alone. SQL_SUCCESS_WITH_INFO and errors also get
  // the state, e.g. "rc=-1 state=HY024".
  if (rc != SQL_SUCCESS && rc != SQL_NO_DATA) text += " state=" + firstState(SQL_HANDLE_STMT, stmt);
  return text;
}

// "LABEL rc=N ...", to be read in a statement of its own before anything else is asked of the
// statement: that would clear its records, and the operands of a + chain come in no fixed order.
std::string withOutcome(const char* label, SQLRETURN rc, SQLHSTMT stmt) {
  return std::string(label) + " " + outcome(rc, stmt);
}

void line(const std::string& text) {
  std::printf("%s\n", text.c_str());
  // Each line is flushed at once, so a reader of stdout has every fact printed before a later call
  // goes wrong.
  std::fflush(stdout);
}

SQLHSTMT newStatement() {
  SQLHSTMT stmt = SQL_NULL_HSTMT;
  // On failure the handle stays SQL_NULL_HSTMT and callers carry on with it, so each later call
  // prints whatever it answers.
  if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt))) line("allocstmt failed");
  return stmt;
}

void setAttr(SQLHSTMT stmt, SQLINTEGER attribute, SQLULEN value) {
  // The value travels in the pointer argument itself. This covers integer attributes and also the
  // address passed for SQL_ATTR_ROWS_FETCHED_PTR.
  const SQLRETURN rc = SQLSetStmtAttr(stmt, attribute, reinterpret_cast<SQLPOINTER>(value), 0);
  // Only failures print. A substituted value (SQL_SUCCESS_WITH_INFO) passes without a line.
  if (!SQL_SUCCEEDED(rc)) line("setstmtattr " + std::to_string(attribute) + " " + outcome(rc, stmt));
}

// Reads a column as text into 256 bytes. A longer value comes back cut and still counts as
// success. A failed read appears in angle brackets in place of the value.
std::string text(SQLHSTMT stmt, SQLUSMALLINT column) {
  char buffer[256] = {0};
  SQLLEN indicator = 0;
  const SQLRETURN rc = SQLGetData(stmt, column, SQL_C_CHAR, buffer, sizeof buffer, &indicator);
  if (!SQL_SUCCEEDED(rc)) return "<" + outcome(rc, stmt) + ">";
  return indicator == SQL_NULL_DATA ? "NULL" : buffer;
}

// "rownumber=N", or the refusal of SQLGetStmtAttr(SQL_ATTR_ROW_NUMBER).
std::string rowNumber(SQLHSTMT stmt) {
  SQLULEN number = 0;
  const SQLRETURN rc = SQLGetStmtAttr(stmt, SQL_ATTR_ROW_NUMBER, &number, 0, nullptr);
  return SQL_SUCCEEDED(rc) ? "rownumber=" + std::to_string(number) : "rownumber " + outcome(rc, stmt);
}

// ---- describe -------------------------------------------------------------------------------------

struct Column {
  // SQLDescribeCol fills type, size, digits and nullable, and SQLColAttribute fills concise and
  // verbose. The defaulted == compares every field, the name included, so any change between
  // prepare and execute shows.
  std::string name;
  SQLSMALLINT type = 0;
  SQLULEN size = 0;
  SQLSMALLINT digits = 0;
  SQLSMALLINT nullable = 0;
  SQLLEN concise = 0;
  SQLLEN verbose = 0;

  [[nodiscard]] bool operator==(const Column&) const = default;
};

// Maps a concise type to the verbose type that goes with it. The datetime codes (9–11 and 91–93)
// become SQL_DATETIME, the interval codes become SQL_INTERVAL, and every other type maps to
// itself. For example, SQL_TYPE_TIMESTAMP 93 gives 9, and SQL_INTEGER 4 gives 4.
SQLSMALLINT verboseOf(SQLLEN concise) {
  if ((concise >= SQL_DATE && concise <= SQL_TIMESTAMP) || (concise >= SQL_TYPE_DATE && concise <= SQL_TYPE_TIMESTAMP))
    return SQL_DATETIME;
  if (concise >= SQL_INTERVAL_YEAR && concise <= SQL_INTERVAL_MINUTE_TO_SECOND) return SQL_INTERVAL;
  return static_cast<SQLSMALLINT>(concise);
}

// The columns as described now; false (with the reason printed under `label`) when describing failed.
bool describeColumns(SQLHSTMT stmt, const std::string& label, std::vector<Column>& columns) {
  // Cleared first, so a failure part-way through leaves only the columns described before it.
  columns.clear();
  SQLSMALLINT count = 0;
  SQLRETURN rc = SQLNumResultCols(stmt, &count);
  if (!SQL_SUCCEEDED(rc)) {
    line(label + " " + outcome(rc, stmt));
    return false;
  }
  line(label + " columns=" + std::to_string(count));
  // Without a result set the count is 0: the loop is skipped and true comes back with no columns.
  for (SQLUSMALLINT c = 1; c <= static_cast<SQLUSMALLINT>(count); ++c) {
    Column column;
    SQLCHAR name[256] = {0};
    SQLSMALLINT nameLength = 0;
    rc = SQLDescribeCol(stmt, c, name, sizeof name, &nameLength, &column.type, &column.size, &column.digits,
                        &column.nullable);
    // Each call runs only if the one before it succeeded, so the first failing call is the one
    // reported.
    if (SQL_SUCCEEDED(rc)) rc = SQLColAttribute(stmt, c, SQL_DESC_CONCISE_TYPE, nullptr, 0, nullptr, &column.concise);
    if (SQL_SUCCEEDED(rc)) rc = SQLColAttribute(stmt, c, SQL_DESC_TYPE, nullptr, 0, nullptr, &column.verbose);
    if (!SQL_SUCCEEDED(rc)) {
      line(label + " column " + std::to_string(c) + " " + outcome(rc, stmt));
      return false;
    }
    column.name = reinterpret_cast<const char*>(name);
    columns.push_back(column);
  }
  return true;
}

std::string typesOf(const Column& column) {
  return "type=" + std::to_string(column.type) + " concise=" + std::to_string(column.concise) +
         " verbose=" + std::to_string(column.verbose);
}

// The prepare's outcome is printed but not acted on. Describing and executing go ahead either way.
void describe(const std::string& sql) {
  SQLHSTMT stmt = newStatement();
  SQLRETURN rc = SQLPrepare(stmt, (SQLCHAR*)sql.c_str(), SQL_NTS);
  line("prepare " + outcome(rc, stmt));
  // Every marker gets the text 1, bound after the description as a client binds its values.
  SQLSMALLINT markers = 0;
  // Its return is not read. Markers stays 0 if the call fails, and then nothing is bound.
  SQLNumParams(stmt, &markers);
  char one[] = "1";
  SQLLEN oneLength = SQL_NTS;
  std::vector<Column> before;
  const bool described = describeColumns(stmt, "before", before);
  for (std::size_t c = 0; c < before.size(); ++c) {
    const Column& column = before[c];
    // A timestamp column with type 93, concise 93 and verbose 9 agrees. The same column with
    // verbose 93 would print "types differ type=93 concise=93 verbose=93".
    const bool agree = column.type == column.concise && column.verbose == verboseOf(column.concise);
    line("column " + std::to_string(c + 1) + " " + column.name + ": " +
         (agree ? "types agree" : "types differ " + typesOf(column)));
  }
  // Every marker shares the one buffer "1" with length SQL_NTS. They are bound only after the
  // first description, so the binding cannot have shaped it.
  for (SQLUSMALLINT p = 1; p <= static_cast<SQLUSMALLINT>(markers); ++p)
    SQLBindParameter(stmt, p, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 10, 0, one, sizeof one, &oneLength);
  rc = SQLExecute(stmt);
  line("execute " + outcome(rc, stmt));
  std::vector<Column> after;
  // The comparison runs only when both descriptions succeeded. A column past the earlier count
  // always prints as differing.
  if (describeColumns(stmt, "after", after) && described) {
    for (std::size_t c = 0; c < after.size(); ++c) {
      const bool same = c < before.size() && before[c] == after[c];
      line("column " + std::to_string(c + 1) + " " + after[c].name + ": " +
           (same ? "as before" : "differs from before, now " + typesOf(after[c])));
    }
  }
  SQLFreeHandle(SQL_HANDLE_STMT, stmt);
}

// A text described, and what describing it answered.
void describeOnly(const std::string& sql) {
  // The prepare's answer is dropped. A text that fails shows up through SQLNumResultCols' rc and
  // state, and the count then prints as 0 unless the call wrote one.
  SQLHSTMT stmt = newStatement();
  SQLPrepare(stmt, (SQLCHAR*)sql.c_str(), SQL_NTS);
  SQLSMALLINT count = 0;
  const SQLRETURN rc = SQLNumResultCols(stmt, &count);
  line("describe " + sql + ": " + outcome(rc, stmt) + " columns=" + std::to_string(count));
  SQLFreeHandle(SQL_HANDLE_STMT, stmt);
}

void printTable(const std::string& table);

void inTransaction(const std::string& table) {
  // The setting stays on dbc for the rest of the run. The insert, both describes and the commit
  // therefore share one open transaction.
  SQLRETURN rc = SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0);
  line("autocommit off rc=" + std::to_string(rc));
  SQLHSTMT stmt = newStatement();
  const std::string insert = "insert into " + table + " values (7, 'kept')";
  rc = SQLExecDirect(stmt, (SQLCHAR*)insert.c_str(), SQL_NTS);
  line("insert " + outcome(rc, stmt));
  SQLFreeHandle(SQL_HANDLE_STMT, stmt);
  describeOnly("select no_such_column from " + table);
  describeOnly("select id from " + table);
  // The commit comes after both describes, so the table printed next shows whether the row with id
  // 7 outlived them.
  rc = SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT);
  line("commit rc=" + std::to_string(rc));
  printTable(table);
}

// ---- bookmarks and row numbers ----------------------------------------------------------------

std::uint32_t readBookmark(SQLHSTMT stmt, const std::string& label) {
  std::uint32_t bookmark = 0;
  SQLLEN length = 0;
  // Column 0 is the bookmark, read into four bytes. The printed length shows how many bytes the
  // driver wrote.
  const SQLRETURN rc = SQLGetData(stmt, 0, SQL_C_VARBOOKMARK, &bookmark, sizeof bookmark, &length);
  line(label + " bookmark " + outcome(rc, stmt) + " length=" + std::to_string(length) +
       " value=" + std::to_string(bookmark));
  return bookmark;
}

// The bookmark parameter only labels the line. The fetch reads whatever
// SQL_ATTR_FETCH_BOOKMARK_PTR points at, which the caller aimed at the same variable. The offset
// counts rows from the marked row: from row 1, an offset of 10 lands on row 11.
void fetchBookmark(SQLHSTMT stmt, std::uint32_t& bookmark, SQLLEN offset) {
  const SQLRETURN rc = SQLFetchScroll(stmt, SQL_FETCH_BOOKMARK, offset);
  // to_string supplies the minus sign, so only non-negative offsets get a "+": -3 prints as "-3"
  // and 10 as "+10".
  std::string where = "bookmark " + std::to_string(bookmark) + (offset < 0 ? "" : "+") + std::to_string(offset) + ": " +
                      outcome(rc, stmt);
  if (SQL_SUCCEEDED(rc)) where += " row=" + text(stmt, 1) + " " + rowNumber(stmt);
  line(where);
}

void bookmarks(const std::string& sql) {
  SQLHSTMT stmt = newStatement();
  // Both attributes are set before execution: a static cursor for scrolling, and variable
  // bookmarks so that column 0 exists.
  setAttr(stmt, SQL_ATTR_CURSOR_TYPE, SQL_CURSOR_STATIC);
  setAttr(stmt, SQL_ATTR_USE_BOOKMARKS, SQL_UB_VARIABLE);
  SQLRETURN rc = SQLExecDirect(stmt, (SQLCHAR*)sql.c_str(), SQL_NTS);
  line("execute " + outcome(rc, stmt));
  rc = SQLFetchScroll(stmt, SQL_FETCH_NEXT, 0);
  std::string said = withOutcome("next", rc, stmt);
  line(said + " row=" + text(stmt, 1));
  std::uint32_t first = readBookmark(stmt, "first row");
  // Relative 9 from row 1 reaches row 10, hence the name tenth.
  rc = SQLFetchScroll(stmt, SQL_FETCH_RELATIVE, 9);
  said = withOutcome("relative 9", rc, stmt);
  line(said + " row=" + text(stmt, 1));
  std::uint32_t tenth = readBookmark(stmt, "tenth row");
  // The driver keeps the address, not the value. First must therefore stay alive and unchanged
  // while the pointer is in use.
  rc = SQLSetStmtAttr(stmt, SQL_ATTR_FETCH_BOOKMARK_PTR, &first, 0);
  line("fetch bookmark pointer " + outcome(rc, stmt));
  fetchBookmark(stmt, first, 10);
  fetchBookmark(stmt, first, 0);
  // Pointed elsewhere: a second pointer is taken as well.
  rc = SQLSetStmtAttr(stmt, SQL_ATTR_FETCH_BOOKMARK_PTR, &tenth, 0);
  line("fetch bookmark pointer again " + outcome(rc, stmt));
  // From row 10, -3 reaches row 7, while -20 points before the first row. What the cursor answers
  // there is the fact printed.
  fetchBookmark(stmt, tenth, -3);
  fetchBookmark(stmt, tenth, -20);
  fetchBookmark(stmt, tenth, 0);

  // Bound over a rowset of three: each row its own bookmark.
  std::uint32_t marks[3] = {};
  SQLLEN markLengths[3] = {};
  SQLINTEGER values[3] = {};
  SQLLEN valueLengths[3] = {};
  SQLULEN fetched = 0;
  // Both arrays are bound column-wise, since no row bind type is set. Column 0 gets a 4-byte
  // element length, and column 1's length is ignored because SQL_C_SLONG has a fixed size.
  rc = SQLBindCol(stmt, 0, SQL_C_VARBOOKMARK, marks, sizeof marks[0], markLengths);
  if (SQL_SUCCEEDED(rc)) rc = SQLBindCol(stmt, 1, SQL_C_SLONG, values, 0, valueLengths);
  line("bind " + outcome(rc, stmt));
  setAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, 3);
  setAttr(stmt, SQL_ATTR_ROWS_FETCHED_PTR, reinterpret_cast<SQLULEN>(&fetched));
  // With a rowset of three, this fetches rows 5, 6 and 7. Each slot prints as
  // value/bookmark/bookmark length.
  rc = SQLFetchScroll(stmt, SQL_FETCH_ABSOLUTE, 5);
  std::string rowset = withOutcome("rowset", rc, stmt);
  rowset += " " + rowNumber(stmt) + ":";
  // Also bounded by 3, so a fetched count larger than the arrays stops at their end.
  for (SQLULEN r = 0; r < fetched && r < 3; ++r)
    rowset += " " + std::to_string(values[r]) + "/" + std::to_string(marks[r]) + "/" + std::to_string(markLengths[r]);
  line(rowset);
  SQLFreeHandle(SQL_HANDLE_STMT, stmt);

  // Without bookmarks there is no column 0.
  stmt = newStatement();
  rc = SQLExecDirect(stmt, (SQLCHAR*)sql.c_str(), SQL_NTS);
  rc = SQLFetch(stmt);
  std::uint32_t none = 0;
  rc = SQLGetData(stmt, 0, SQL_C_VARBOOKMARK, &none, sizeof none, nullptr);
  line("without bookmarks: column 0 " + outcome(rc, stmt));
  SQLFreeHandle(SQL_HANDLE_STMT, stmt);
}

void rowNumbers(const std::string& sql) {
  SQLHSTMT stmt = newStatement();
  SQLRETURN rc = SQLExecDirect(stmt, (SQLCHAR*)sql.c_str(), SQL_NTS);
  const std::string said = withOutcome("forward-only execute", rc, stmt);
  line(said + " " + rowNumber(stmt));
  // Text and the row number are asked even after a fetch that fails, so their answers then become
  // part of the line.
  for (int i = 0; i < 3; ++i) {
    rc = SQLFetch(stmt);
    const std::string said = withOutcome("fetch", rc, stmt);
    line(said + " row=" + text(stmt, 1) + " " + rowNumber(stmt));
  }
  SQLFreeHandle(SQL_HANDLE_STMT, stmt);

  stmt = newStatement();
  setAttr(stmt, SQL_ATTR_CURSOR_TYPE, SQL_CURSOR_STATIC);
  rc = SQLExecDirect(stmt, (SQLCHAR*)sql.c_str(), SQL_NTS);
  line("static execute " + outcome(rc, stmt));
  // Each move starts where the last one left the cursor. Absolute 7 lands on row 7, relative 2 on
  // row 9, prior on row 8, then come last and first, and absolute 1000 goes past the end of any
  // shorter result.
  const struct {
    const char* name;
    SQLSMALLINT orientation;
    SQLLEN offset;
  } moves[] = {{"absolute 7", SQL_FETCH_ABSOLUTE, 7}, {"relative 2", SQL_FETCH_RELATIVE, 2},
               {"prior", SQL_FETCH_PRIOR, 0},         {"last", SQL_FETCH_LAST, 0},
               {"first", SQL_FETCH_FIRST, 0},         {"absolute past the end", SQL_FETCH_ABSOLUTE, 1000}};
  for (const auto& move : moves) {
    rc = SQLFetchScroll(stmt, move.orientation, move.offset);
    std::string fact = std::string(move.name) + " " + outcome(rc, stmt);
    // Only a successful move reads the row. The row number is asked after every move.
    if (SQL_SUCCEEDED(rc)) fact += " row=" + text(stmt, 1);
    line(fact + " " + rowNumber(stmt));
  }
  SQLFreeHandle(SQL_HANDLE_STMT, stmt);
}

// ---- SQLSetPos ------------------------------------------------------------------------------------

struct BoundRow {
  // These buffers are bound to the cursor's two columns. A fetch or SQL_REFRESH writes into them,
  // and SQL_ADD or SQL_UPDATE sends whatever set() left there.
  SQLINTEGER id = 0;
  SQLLEN idLength = 0;
  char name[32] = {0};
  SQLLEN nameLength = 0;

  void set(SQLINTEGER newId, const char* newName) {
    id = newId;
    idLength = sizeof id;
    // Names longer than 31 characters are cut. SQL_NTS tells the driver to measure the name.
    std::snprintf(name, sizeof name, "%s", newName);
    nameLength = SQL_NTS;
  }
  [[nodiscard]] std::string shown() const { return std::to_string(id) + " " + name; }
};

// A static cursor over `table` whose updatable concurrency was asked for, its columns bound to `row`.
SQLHSTMT openForChanges(const std::string& table, BoundRow& row) {
  SQLHSTMT stmt = newStatement();
  setAttr(stmt, SQL_ATTR_CURSOR_TYPE, SQL_CURSOR_STATIC);
  // This is the one set that bypasses setAttr, so its outcome prints even when it succeeds,
  // including a substitution.
  const SQLRETURN concurrency =
      SQLSetStmtAttr(stmt, SQL_ATTR_CONCURRENCY, reinterpret_cast<SQLPOINTER>(SQL_CONCUR_LOCK), 0);
  line("concurrency lock " + outcome(concurrency, stmt));
  SQLBindCol(stmt, 1, SQL_C_SLONG, &row.id, 0, &row.idLength);
  SQLBindCol(stmt, 2, SQL_C_CHAR, row.name, sizeof row.name, &row.nameLength);
  // Ordered by id, so the first fetch lands on the smallest id and the second fetch on the next
  // one.
  const std::string sql = "select id, name from " + table + " order by id";
  const SQLRETURN rc = SQLExecDirect(stmt, (SQLCHAR*)sql.c_str(), SQL_NTS);
  line("execute " + outcome(rc, stmt));
  return stmt;
}

void printTable(const std::string& table) {
  SQLHSTMT stmt = newStatement();
  // Ordered by name as well as id, so rows sharing an id still print in a fixed order.
  const std::string sql = "select id, name from " + table + " order by id, name";
  // Its answer is not read. If it fails, the first fetch fails too and only "table:" prints.
  SQLExecDirect(stmt, (SQLCHAR*)sql.c_str(), SQL_NTS);
  std::string rows = "table:";
  while (SQL_SUCCEEDED(SQLFetch(stmt))) rows += " " + text(stmt, 1) + "=" + text(stmt, 2);
  line(rows);
  SQLFreeHandle(SQL_HANDLE_STMT, stmt);
}

void setPos(const std::string& table) {
  BoundRow row;
  SQLHSTMT stmt = openForChanges(table, row);
  // The first fetch's answer is dropped, so only the second row is reported.
  SQLRETURN rc = SQLFetch(stmt);
  rc = SQLFetch(stmt);
  line("second row " + outcome(rc, stmt) + " " + row.shown());
  // What the client wrote over the bound row goes again; the rowset stays where it is.
  row.set(999, "scratch");
  // Row 1 of a one-row rowset, which is the current row. The refresh should bring the stored
  // values back over 999 scratch.
  rc = SQLSetPos(stmt, 1, SQL_REFRESH, SQL_LOCK_NO_CHANGE);
  std::string said = withOutcome("refresh", rc, stmt);
  line(said + " " + row.shown() + " " + rowNumber(stmt));
  rc = SQLSetPos(stmt, 1, SQL_POSITION, SQL_LOCK_NO_CHANGE);
  said = withOutcome("position", rc, stmt);
  line(said + " " + rowNumber(stmt));
  // Each set() comes just before the call that sends it, because a fetch writes into the same
  // buffers.
  row.set(100, "added");
  rc = SQLSetPos(stmt, 1, SQL_ADD, SQL_LOCK_NO_CHANGE);
  line("setpos add " + outcome(rc, stmt));
  row.set(101, "bulk");
  rc = SQLBulkOperations(stmt, SQL_ADD);
  line("bulk add " + outcome(rc, stmt));
  // The row shown is the fetched one if this fetch succeeded. Otherwise it is whatever the buffers
  // held before.
  rc = SQLFetch(stmt);
  line("next " + outcome(rc, stmt) + " " + row.shown());
  SQLFreeHandle(SQL_HANDLE_STMT, stmt);
  printTable(table);
}

void setPosUpdate(const std::string& table) {
  BoundRow row;
  SQLHSTMT stmt = openForChanges(table, row);
  // The first fetch's answer is not read, so on an empty table the update and delete have no row
  // to act on.
  SQLRETURN rc = SQLFetch(stmt);
  row.set(200, "changed");
  rc = SQLSetPos(stmt, 1, SQL_UPDATE, SQL_LOCK_NO_CHANGE);
  line("update " + outcome(rc, stmt));
  rc = SQLSetPos(stmt, 1, SQL_DELETE, SQL_LOCK_NO_CHANGE);
  line("delete " + outcome(rc, stmt));
  // Bookmarks were not switched on for this statement. Whatever SQLBulkOperations answers is
  // printed as it comes.
  rc = SQLBulkOperations(stmt, SQL_DELETE_BY_BOOKMARK);
  line("bulk delete " + outcome(rc, stmt));
  SQLFreeHandle(SQL_HANDLE_STMT, stmt);
  printTable(table);
}

// ---- cursor attributes ------------------------------------------------------------------------

struct Named {
  const char* name;
  SQLULEN value;
};
// Four cursor types and four concurrencies. cursorAttributes tries the 16 pairs, and allExplained
// tries both orders of each, 32 statements in all.
constexpr Named kCursorTypes[] = {{"forward-only", SQL_CURSOR_FORWARD_ONLY},
                                  {"keyset", SQL_CURSOR_KEYSET_DRIVEN},
                                  {"dynamic", SQL_CURSOR_DYNAMIC},
                                  {"static", SQL_CURSOR_STATIC}};
constexpr Named kConcurrencies[] = {{"read-only", SQL_CONCUR_READ_ONLY},
                                    {"lock", SQL_CONCUR_LOCK},
                                    {"rowver", SQL_CONCUR_ROWVER},
                                    {"values", SQL_CONCUR_VALUES}};

// Whether an answer other than SQL_SUCCESS came with a record that says why.
bool explained(SQLRETURN rc, SQLHSTMT stmt) { return rc == SQL_SUCCESS || firstState(SQL_HANDLE_STMT, stmt) != "none"; }

// Each pair and order gets a fresh statement. A pair is reported only when one of its answers was
// not SQL_SUCCESS and left no record, and the final line sums up.
void allExplained() {
  bool all = true;
  for (const Named& type : kCursorTypes) {
    for (const Named& concurrency : kConcurrencies) {
      for (const bool typeFirst : {true, false}) {
        SQLHSTMT stmt = newStatement();
        const Named& first = typeFirst ? type : concurrency;
        const Named& second = typeFirst ? concurrency : type;
        const SQLINTEGER firstAttribute = typeFirst ? SQL_ATTR_CURSOR_TYPE : SQL_ATTR_CONCURRENCY;
        const SQLINTEGER secondAttribute = typeFirst ? SQL_ATTR_CONCURRENCY : SQL_ATTR_CURSOR_TYPE;
        SQLRETURN rc = SQLSetStmtAttr(stmt, firstAttribute, reinterpret_cast<SQLPOINTER>(first.value), 0);
        // Read straight after the first set, because the second set clears the records this one
        // left.
        const bool firstExplained = explained(rc, stmt);
        const SQLRETURN firstRc = rc;
        rc = SQLSetStmtAttr(stmt, secondAttribute, reinterpret_cast<SQLPOINTER>(second.value), 0);
        if (!firstExplained || !explained(rc, stmt)) {
          all = false;
          line(std::string("unexplained: ") + first.name + " rc=" + std::to_string(firstRc) + " then " + second.name +
               " rc=" + std::to_string(rc));
        }
        SQLFreeHandle(SQL_HANDLE_STMT, stmt);
      }
    }
  }
  line(all ? "every answer explained" : "some answers unexplained");
}

void cursorAttributes() {
  for (const Named& type : kCursorTypes) {
    for (const Named& concurrency : kConcurrencies) {
      SQLHSTMT stmt = newStatement();
      const SQLRETURN typeRc = SQLSetStmtAttr(stmt, SQL_ATTR_CURSOR_TYPE, reinterpret_cast<SQLPOINTER>(type.value), 0);
      // Taken before the next call clears the record. It stays empty for SQL_SUCCESS, so a
      // substitution prints as e.g. "rc=1 01S02".
      const std::string typeState = typeRc == SQL_SUCCESS ? "" : " " + firstState(SQL_HANDLE_STMT, stmt);
      const SQLRETURN rc =
          SQLSetStmtAttr(stmt, SQL_ATTR_CONCURRENCY, reinterpret_cast<SQLPOINTER>(concurrency.value), 0);
      const std::string state = rc == SQL_SUCCESS ? "" : " " + firstState(SQL_HANDLE_STMT, stmt);
      // 99 is neither a cursor type nor a concurrency code, so a get that writes nothing shows as
      // 99.
      SQLULEN typeNow = 99;
      SQLULEN concurrencyNow = 99;
      SQLGetStmtAttr(stmt, SQL_ATTR_CURSOR_TYPE, &typeNow, 0, nullptr);
      SQLGetStmtAttr(stmt, SQL_ATTR_CONCURRENCY, &concurrencyNow, 0, nullptr);
      line(std::string(type.name) + " " + concurrency.name + ": type rc=" + std::to_string(typeRc) + typeState +
           ", concurrency rc=" + std::to_string(rc) + state + " -> type " + std::to_string(typeNow) + " concurrency " +
           std::to_string(concurrencyNow));
      SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    }
  }
}

// ---- several results ----------------------------------------------------------------------------

void results(const std::string& sql) {
  for (const bool prepared : {false, true}) {
    SQLHSTMT stmt = newStatement();
    // On the direct road rc starts as SQL_SUCCESS, so only the prepared road can stop before
    // executing.
    SQLRETURN rc = prepared ? SQLPrepare(stmt, (SQLCHAR*)sql.c_str(), SQL_NTS) : SQL_SUCCESS;
    if (SQL_SUCCEEDED(rc)) rc = prepared ? SQLExecute(stmt) : SQLExecDirect(stmt, (SQLCHAR*)sql.c_str(), SQL_NTS);
    line(std::string(prepared ? "prepared " : "direct ") + outcome(rc, stmt));
    // The loop keeps going while the last call succeeded, whether that was the execute or
    // SQLMoreResults, and it numbers results from 1.
    for (int result = 1; SQL_SUCCEEDED(rc); ++result) {
      SQLSMALLINT count = 0;
      SQLNumResultCols(stmt, &count);
      std::string fact = "result " + std::to_string(result) + " columns=" + std::to_string(count) + ":";
      for (SQLUSMALLINT c = 1; c <= static_cast<SQLUSMALLINT>(count); ++c) {
        SQLCHAR name[128] = {0};
        // A name longer than 127 characters comes back cut.
        SQLDescribeCol(stmt, c, name, sizeof name, nullptr, nullptr, nullptr, nullptr, nullptr);
        fact += std::string(" ") + reinterpret_cast<const char*>(name);
      }
      // A result with no columns is not fetched, so it prints as "columns=0:" alone.
      while (count > 0 && SQL_SUCCEEDED(SQLFetch(stmt))) {
        fact += " |";
        for (SQLUSMALLINT c = 1; c <= static_cast<SQLUSMALLINT>(count); ++c) fact += " " + text(stmt, c);
      }
      line(fact);
      rc = SQLMoreResults(stmt);
    }
    // SQL_NO_DATA is the normal end and prints nothing. Any other stop prints here, a failed
    // execute included.
    if (rc != SQL_NO_DATA) line("more results " + outcome(rc, stmt));
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
  }
}

// A change of data that returns rows: SQLRowCount counts the rows it changed before any is fetched,
// on both roads, and the rows follow.
void changed(const std::string& sql) {
  for (const bool prepared : {false, true}) {
    SQLHSTMT stmt = newStatement();
    SQLRETURN rc = prepared ? SQLPrepare(stmt, (SQLCHAR*)sql.c_str(), SQL_NTS) : SQL_SUCCESS;
    if (SQL_SUCCEEDED(rc)) rc = prepared ? SQLExecute(stmt) : SQLExecDirect(stmt, (SQLCHAR*)sql.c_str(), SQL_NTS);
    std::string fact = std::string(prepared ? "prepared " : "direct ") + outcome(rc, stmt);
    if (SQL_SUCCEEDED(rc)) {
      // -2 stays if SQLRowCount writes nothing, which keeps that case apart from -1 for a count
      // that is not available.
      SQLLEN count = -2;
      SQLRowCount(stmt, &count);
      fact += " count=" + std::to_string(count);
      SQLSMALLINT columns = 0;
      SQLNumResultCols(stmt, &columns);
      while (columns > 0 && SQL_SUCCEEDED(SQLFetch(stmt))) {
        fact += " |";
        for (SQLUSMALLINT c = 1; c <= static_cast<SQLUSMALLINT>(columns); ++c) fact += " " + text(stmt, c);
      }
    }
    line(fact);
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Exit code 2 means bad usage or an unknown question, and 1 a failed connect. Otherwise the exit
  // code is 0, whatever the question's calls answered.
  if (argc < 5) {
    std::fprintf(stderr, "usage: %s DSN UID PWD QUESTION [ARGUMENT]\n", argv[0]);
    return 2;
  }
  const std::string question = argv[4];
  // Questions that take no argument get an empty text.
  const std::string argument = argc > 5 ? argv[5] : "";
  SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
  // The ODBC version has to be set before a connection handle can be allocated, so it comes
  // between the two allocations.
  SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
  SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
  std::u16string dsn = wide(argv[1]);
  std::u16string uid = wide(argv[2]);
  std::u16string pwd = wide(argv[3]);
  const SQLRETURN connected =
      SQLConnectW(dbc, reinterpret_cast<SQLWCHAR*>(dsn.data()), SQL_NTS, reinterpret_cast<SQLWCHAR*>(uid.data()),
                  SQL_NTS, reinterpret_cast<SQLWCHAR*>(pwd.data()), SQL_NTS);
  if (!SQL_SUCCEEDED(connected)) {
    std::printf("connect rc=%d state=%s\n", static_cast<int>(connected), firstState(SQL_HANDLE_DBC, dbc).c_str());
    return 1;
  }
  if (question == "catalog") {
    SQLWCHAR catalog[128] = {0};
    SQLINTEGER length = 0;
    // Both the buffer length and the returned length are in bytes, so length / 2 counts
    // characters. For example, "tarnwell_test" comes back as 26 bytes, which gives 13 characters,
    // each narrowed to one byte.
    const SQLRETURN rc = SQLGetConnectAttrW(dbc, SQL_ATTR_CURRENT_CATALOG, catalog, sizeof catalog, &length);
    std::string narrow;
    for (SQLINTEGER i = 0; i < length / 2 && catalog[i] != 0; ++i) narrow += static_cast<char>(catalog[i]);
    line("catalog rc=" + std::to_string(rc) + " " + narrow);
  } else if (question == "describe") {
    describe(argument);
  } else if (question == "bookmarks") {
    bookmarks(argument);
  } else if (question == "rownumber") {
    rowNumbers(argument);
  } else if (question == "setpos") {
    setPos(argument);
  } else if (question == "setpos-update") {
    setPosUpdate(argument);
  } else if (question == "cursor-attributes") {
    cursorAttributes();
  } else if (question == "explained") {
    allExplained();
  } else if (question == "results") {
    results(argument);
  } else if (question == "changed") {
    changed(argument);
  } else if (question == "in-transaction") {
    inTransaction(argument);
  } else {
    std::fprintf(stderr, "unknown question %s\n", question.c_str());
    return 2;
  }
  // Reached only after a known question. The handles are freed in the reverse order of their
  // allocation.
  SQLDisconnect(dbc);
  SQLFreeHandle(SQL_HANDLE_DBC, dbc);
  SQLFreeHandle(SQL_HANDLE_ENV, env);
  return 0;
}
