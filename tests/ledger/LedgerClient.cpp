/*
 * Wraps ODBC calls through the Driver Manager for tests and reports each one as a CallResult: the
 * return code, the call's name and every diagnostic record, read right after the call. One
 * LedgerClient owns an environment and at most one connection, plus reusable work statement
 * handles and one stream handle. Call connect before work, stream, execute, open, fetch or
 * catalog, and call disconnect (or let the destructor do it) to free them. prepared_ remembers the
 * text last prepared on each handle, so execute can skip SQLPrepare for the same text, and every
 * other use of a handle erases that entry. execute binds rows of Values column-wise, feeds
 * data-at-execution values with SQLPutData and collects every result set as text.
 */
#include "ledger/LedgerClient.h"

#include <algorithm>
#include <cstring>

namespace tarnwell::test::ledger {
namespace {

// Largest 32-bit signed value: a number column whose values all lie in [-kIntMax - 1, kIntMax] is
// bound as SQL_INTEGER, otherwise as SQL_BIGINT.
constexpr long long kIntMax = 2147483647LL;

// Names the standard ODBC return codes; any other code prints as "rc " followed by its number.
std::string returnCodeName(SQLRETURN rc) {
  switch (rc) {
    case SQL_SUCCESS: return "SQL_SUCCESS";
    case SQL_SUCCESS_WITH_INFO: return "SQL_SUCCESS_WITH_INFO";
    case SQL_ERROR: return "SQL_ERROR";
    case SQL_NO_DATA: return "SQL_NO_DATA";
    case SQL_NEED_DATA: return "SQL_NEED_DATA";
    case SQL_INVALID_HANDLE: return "SQL_INVALID_HANDLE";
    case SQL_STILL_EXECUTING: return "SQL_STILL_EXECUTING";
    default: return "rc " + std::to_string(rc);
  }
}

// The diagnostics must be read here, before any later call on the same handle clears that handle's
// records.
CallResult answered(SQLRETURN rc, const char* call, SQLSMALLINT type, SQLHANDLE handle) {
  return CallResult{rc, call, LedgerClient::diagnostics(type, handle)};
}

// One column of a statement's result as text.
std::string cell(SQLHSTMT stmt, SQLUSMALLINT column, SQLRETURN& rc) {
  std::string value;
  char buffer[1024];
  SQLLEN length = 0;
  while (true) {
    // The buffer holds 1023 bytes plus the terminator; a longer value takes several calls.
    rc = SQLGetData(stmt, column, SQL_C_CHAR, buffer, sizeof buffer, &length);
    // SQL_NO_DATA after earlier pieces means the whole value was read, so it counts as success.
    if (rc == SQL_NO_DATA) {
      rc = SQL_SUCCESS;
      break;
    }
    // On failure rc carries the error to the caller, along with whatever was read so far.
    if (!SQL_SUCCEEDED(rc)) return value;
    // A NULL comes back as the four letters NULL, so it can't be told apart from the text "NULL".
    if (length == SQL_NULL_DATA) return "NULL";
    // Example: a 1500-byte value first reports length 1500, which is not whole, so strlen takes
    // the 1023 bytes written. The next call reports the remaining 477, which is whole, and the
    // value ends at 1500 bytes.
    const bool whole = length != SQL_NO_TOTAL && length < static_cast<SQLLEN>(sizeof buffer);
    value += std::string(buffer, whole ? static_cast<std::size_t>(length) : std::strlen(buffer));
    if (whole) break;
  }
  return value;
}

}  // namespace

// Example: three records give "SQL_ERROR <state> <message> (+2 more)"; with no records only the
// code's name is given.
std::string CallResult::text() const {
  std::string out = returnCodeName(rc);
  if (!diagnostics.empty()) {
    out += " " + diagnostics.front().state + " " + diagnostics.front().message;
    if (diagnostics.size() > 1) out += " (+" + std::to_string(diagnostics.size() - 1) + " more)";
  }
  return out;
}

// ODBC 3 behaviour is set on the environment before any connection handle is allocated from it;
// neither return code is checked.
LedgerClient::LedgerClient() {
  SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env_);
  SQLSetEnvAttr(env_, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
}

// disconnect also frees every statement handle; its result is discarded here.
LedgerClient::~LedgerClient() {
  if (connected_) static_cast<void>(disconnect());
  SQLFreeHandle(SQL_HANDLE_ENV, env_);
}

// Reads records 1, 2, … until SQLGetDiagRec stops succeeding, which it does after the last one.
// Messages longer than 2047 bytes are cut, since a truncated read still counts as succeeded.
std::vector<Diagnostic> LedgerClient::diagnostics(SQLSMALLINT type, SQLHANDLE handle) {
  std::vector<Diagnostic> out;
  for (SQLSMALLINT i = 1;; ++i) {
    SQLCHAR state[6] = {};
    SQLCHAR message[2048] = {};
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    if (!SQL_SUCCEEDED(SQLGetDiagRec(type, handle, i, state, &native, message, sizeof message, &length))) break;
    Diagnostic d{reinterpret_cast<char*>(state), reinterpret_cast<char*>(message), 0};
    // Only statement handles have a row number; it tells which parameter row a record belongs to.
    // For other handles it stays 0.
    if (type == SQL_HANDLE_STMT) SQLGetDiagField(type, handle, i, SQL_DIAG_ROW_NUMBER, &d.row, 0, nullptr);
    out.push_back(std::move(d));
  }
  return out;
}

// Allocates a new connection handle on each call. On failure the diagnostics are taken before the
// handle is freed, and dbc_ is left null.
CallResult LedgerClient::connect(const std::string& dsn, const std::string& user, const std::string& password) {
  SQLAllocHandle(SQL_HANDLE_DBC, env_, &dbc_);
  const SQLRETURN rc = SQLConnect(dbc_, (SQLCHAR*)dsn.c_str(), SQL_NTS, (SQLCHAR*)user.c_str(), SQL_NTS,
                                  (SQLCHAR*)password.c_str(), SQL_NTS);
  CallResult result = answered(rc, "SQLConnect", SQL_HANDLE_DBC, dbc_);
  connected_ = result.ok();
  if (!connected_) {
    SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
    dbc_ = SQL_NULL_HDBC;
  }
  return result;
}

// Statement handles are freed before the connection. prepared_ is cleared because a freed handle's
// value can come back for a new handle, and a stale entry would make execute skip SQLPrepare. The
// rollback ensures that a transaction left open in manual-commit mode does not keep SQLDisconnect
// from succeeding.
CallResult LedgerClient::disconnect() {
  if (!connected_) return {};
  for (SQLHSTMT& stmt : work_) {
    if (stmt != SQL_NULL_HSTMT) SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    stmt = SQL_NULL_HSTMT;
  }
  prepared_.clear();
  if (stream_ != SQL_NULL_HSTMT) SQLFreeHandle(SQL_HANDLE_STMT, stream_);
  stream_ = SQL_NULL_HSTMT;
  SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_ROLLBACK);
  CallResult result = answered(SQLDisconnect(dbc_), "SQLDisconnect", SQL_HANDLE_DBC, dbc_);
  SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
  dbc_ = SQL_NULL_HDBC;
  connected_ = false;
  return result;
}

// ODBC passes integer attributes in the pointer argument, hence the cast through SQLULEN.
CallResult LedgerClient::setAutocommit(bool on) {
  const SQLRETURN rc = SQLSetConnectAttr(
      dbc_, SQL_ATTR_AUTOCOMMIT,
      reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(on ? SQL_AUTOCOMMIT_ON : SQL_AUTOCOMMIT_OFF)), 0);
  return told(answered(rc, "SQLSetConnectAttr", SQL_HANDLE_DBC, dbc_));
}

// With onEnvironment the transaction is ended on the environment handle, which ends it on every
// connection of that environment.
CallResult LedgerClient::endTran(bool commit, bool onEnvironment) {
  const SQLSMALLINT type = onEnvironment ? SQL_HANDLE_ENV : SQL_HANDLE_DBC;
  SQLHANDLE handle = onEnvironment ? env_ : dbc_;
  const SQLRETURN rc = SQLEndTran(type, handle, commit ? SQL_COMMIT : SQL_ROLLBACK);
  CallResult result = answered(rc, "SQLEndTran", type, handle);
  // The Driver Manager keeps a connection's own records of an ending on the environment there.
  if (onEnvironment && result.diagnostics.empty()) result.diagnostics = diagnostics(SQL_HANDLE_DBC, dbc_);
  // Returns the environment's records, or the connection's records when the environment had none.
  return told(result);
}

// Hands out work_[which]; fresh first frees that handle and forgets its prepared text. A handle
// that can't be allocated comes back as SQL_NULL_HSTMT, so callers must check.
SQLHSTMT LedgerClient::work(int which, bool fresh) {
  SQLHSTMT& stmt = work_[which];
  if (fresh && stmt != SQL_NULL_HSTMT) {
    prepared_.erase(stmt);
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    stmt = SQL_NULL_HSTMT;
  }
  if (stmt == SQL_NULL_HSTMT) {
    const SQLRETURN rc = SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &stmt);
    if (!SQL_SUCCEEDED(rc)) {
      // A connection whose link is gone may give no handle: its records tell why.
      told(answered(rc, "SQLAllocHandle", SQL_HANDLE_DBC, dbc_));
      stmt = SQL_NULL_HSTMT;
      return stmt;
    }
  }
  // Closing the cursor and unbinding parameters keeps the prepared statement, which is why the
  // prepared_ entry stays valid for a reused handle.
  SQLFreeStmt(stmt, SQL_CLOSE);
  SQLFreeStmt(stmt, SQL_RESET_PARAMS);
  return stmt;
}

// Allocated on first use and, unlike work, never reset here; a failed allocation leaves it null.
SQLHSTMT LedgerClient::stream() {
  if (stream_ == SQL_NULL_HSTMT) SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &stream_);
  return stream_;
}

// rows holds one vector of Values per parameter set, and the column count is taken from rows[0].
// With no rows, nothing is bound and the text runs once. The result is returned and also passed to
// told.
Execution LedgerClient::execute(SQLHSTMT stmt, const std::string& text, bool prepare,
                                const std::vector<std::vector<Value>>& rows, int pieceBytes) {
  Execution out;
  const std::size_t count = rows.size();
  const std::size_t columns = count > 0 ? rows[0].size() : 0;
  // Column-wise buffers: each column's values one after another, with their lengths.
  struct Column {
    bool text = false;
    bool atExecution = false;
    SQLLEN width = sizeof(long long);
    std::vector<long long> numbers;
    std::vector<char> chars;
    std::vector<SQLLEN> lengths;
  };
  std::vector<Column> bound(columns);
  for (std::size_t c = 0; c < columns; ++c) {
    Column& column = bound[c];
    bool wide = false;
    for (const auto& row : rows) {
      column.text = column.text || row[c].text;
      column.atExecution = column.atExecution || row[c].atExecution;
      wide = wide || row[c].number > kIntMax || row[c].number < -kIntMax - 1;
    }
    column.lengths.resize(count);
    SQLPOINTER buffer;
    SQLSMALLINT cType = SQL_C_SBIGINT;
    SQLSMALLINT sqlType = wide ? SQL_BIGINT : SQL_INTEGER;
    SQLULEN size = 0;
    if (column.text) {
      // Starts at 21 so that any long long written in decimal (at most 20 characters) fits, plus 1
      // for the terminator. Example: values of at most 5 characters give width 22, and row r
      // starts at byte r*22.
      std::size_t longest = 21;
      for (const auto& row : rows) longest = std::max(longest, row[c].chars.size());
      column.width = static_cast<SQLLEN>(longest + 1);
      // Zero-filled so every slot ends in a terminator after its copied bytes.
      column.chars.assign(count * static_cast<std::size_t>(column.width), '\0');
      for (std::size_t r = 0; r < count; ++r) {
        const Value& value = rows[r][c];
        const std::string chars = value.text ? value.chars : std::to_string(value.number);
        std::memcpy(&column.chars[r * static_cast<std::size_t>(column.width)], chars.data(), chars.size());
        const auto length = static_cast<SQLLEN>(chars.size());
        // At-execution values are still copied into the slot, because execute finds a row by where
        // the driver's token points in this buffer.
        column.lengths[r] = column.atExecution ? SQL_LEN_DATA_AT_EXEC(length) : length;
      }
      buffer = column.chars.data();
      cType = SQL_C_CHAR;
      sqlType = SQL_VARCHAR;
      // The column size is always 100, whatever the longest value.
      size = 100;
    } else {
      for (const auto& row : rows) column.numbers.push_back(row[c].number);
      buffer = column.numbers.data();
    }
    // With column-wise binding, the buffer length is also the stride between rows of a character
    // column.
    SQLBindParameter(stmt, static_cast<SQLUSMALLINT>(c + 1), SQL_PARAM_INPUT, cType, sqlType, size, 0, buffer,
                     column.width, column.lengths.data());
  }
  // Filled with 0xFFFF so rows the driver never reports on can be told apart; it always has at
  // least one element.
  std::vector<SQLUSMALLINT> statuses(std::max<std::size_t>(count, 1), 0xFFFF);
  // Array attributes are used only for more than one row, and they are reset after the execution.
  if (count > 1) {
    SQLSetStmtAttr(stmt, SQL_ATTR_PARAM_BIND_TYPE, reinterpret_cast<SQLPOINTER>(SQL_PARAM_BIND_BY_COLUMN), 0);
    SQLSetStmtAttr(stmt, SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(count), 0);
    SQLSetStmtAttr(stmt, SQL_ATTR_PARAM_STATUS_PTR, statuses.data(), 0);
    SQLSetStmtAttr(stmt, SQL_ATTR_PARAMS_PROCESSED_PTR, &out.processed, 0);
  }

  SQLRETURN rc = SQL_SUCCESS;
  const char* call = "SQLExecDirect";
  // If the same text was prepared last on this handle, SQLPrepare is skipped and out.again is set.
  // The entry is erased before preparing, so a failed preparation is not remembered.
  if (prepare) {
    const auto held = prepared_.find(stmt);
    out.again = held != prepared_.end() && held->second == text;
    if (!out.again) {
      prepared_.erase(stmt);
      rc = SQLPrepare(stmt, (SQLCHAR*)text.c_str(), SQL_NTS);
      call = "SQLPrepare";
      if (SQL_SUCCEEDED(rc)) prepared_[stmt] = text;
    }
    if (SQL_SUCCEEDED(rc)) {
      rc = SQLExecute(stmt);
      call = "SQLExecute";
    }
  } else {
    // Direct execution replaces any prepared statement on the handle.
    prepared_.erase(stmt);
    rc = SQLExecDirect(stmt, (SQLCHAR*)text.c_str(), SQL_NTS);
  }
  bool abandoned = false;
  // Each SQL_NEED_DATA from SQLParamData names the next at-execution parameter by its token; any
  // other code is the final result of the execution.
  while (rc == SQL_NEED_DATA) {
    SQLPOINTER token = nullptr;
    rc = SQLParamData(stmt, &token);
    call = "SQLParamData";
    if (rc != SQL_NEED_DATA) break;
    // The value asked for: by the address the driver names, or the row the processed count names.
    const Column* column = nullptr;
    // Without a token inside a buffer, the row comes from the processed count, or row 0 for a
    // single row.
    std::size_t row = count > 1 && out.processed > 0 ? out.processed - 1 : 0;
    // The last at-execution column is taken. A token pointing inside a column's buffer sets the
    // row from its offset divided by that column's width.
    for (const Column& candidate : bound) {
      if (!candidate.atExecution) continue;
      column = &candidate;
      const char* base = candidate.chars.data();
      const char* at = static_cast<const char*>(token);
      if (at >= base && at < base + candidate.chars.size())
        row = static_cast<std::size_t>(at - base) / static_cast<std::size_t>(candidate.width);
    }
    // A request that can't be matched to an at-execution value ends the sequence with a made-up
    // error record.
    if (column == nullptr || row >= count) {
      abandoned = true;
      out.result = {SQL_ERROR, "SQLParamData", {{"?????", "the driver asked for a value that is not at execution", 0}}};
      break;
    }
    const std::size_t index = static_cast<std::size_t>(column - bound.data());
    const std::string& chars = rows[row][index].chars;
    // pieceBytes of zero or less sends each value in one call. Example: 10 bytes with pieceBytes 4
    // go as 4, 4 and 2. An empty value still gets one SQLPutData of length 0, because the do-while
    // runs once.
    const std::size_t piece =
        pieceBytes > 0 ? static_cast<std::size_t>(pieceBytes) : std::max<std::size_t>(chars.size(), 1);
    std::size_t at = 0;
    do {
      const std::size_t length = std::min(piece, chars.size() - at);
      const SQLRETURN put = SQLPutData(stmt, const_cast<char*>(chars.data() + at), static_cast<SQLLEN>(length));
      if (!SQL_SUCCEEDED(put)) {
        out.result = answered(put, "SQLPutData", SQL_HANDLE_STMT, stmt);
        abandoned = true;
        break;
      }
      at += length;
    } while (at < chars.size());
    if (abandoned) break;
  }
  // SQLCancel ends the unfinished data-at-execution sequence so the handle can be closed and used
  // again.
  if (abandoned) {
    SQLCancel(stmt);
  } else {
    out.result = answered(rc, call, SQL_HANDLE_STMT, stmt);
    // Every result the execution gave, in turn.
    if (out.result.ok()) {
      while (true) {
        SQLSMALLINT resultColumns = 0;
        SQLNumResultCols(stmt, &resultColumns);
        if (resultColumns > 0) {
          while (true) {
            std::vector<std::string> row;
            const CallResult fetched = fetch(stmt, resultColumns, row);
            // SQL_NO_DATA ends this result set; any other failure replaces the result and stops
            // the loop.
            if (fetched.rc == SQL_NO_DATA) break;
            if (!fetched.ok()) {
              out.result = fetched;
              break;
            }
            out.rows.push_back(std::move(row));
          }
          if (!out.result.ok()) break;
        }
        const SQLRETURN more = SQLMoreResults(stmt);
        if (more == SQL_NO_DATA) break;
        if (!SQL_SUCCEEDED(more)) {
          out.result = answered(more, "SQLMoreResults", SQL_HANDLE_STMT, stmt);
          break;
        }
      }
    }
  }
  // statuses and out.processed are locals of this call, so the driver must not keep pointers to
  // them. The set size goes back to 1 for later calls on the handle.
  if (count > 1) {
    out.statuses.assign(statuses.begin(), statuses.begin() + static_cast<std::ptrdiff_t>(count));
    SQLSetStmtAttr(stmt, SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(1), 0);
    SQLSetStmtAttr(stmt, SQL_ATTR_PARAM_STATUS_PTR, nullptr, 0);
    SQLSetStmtAttr(stmt, SQL_ATTR_PARAMS_PROCESSED_PTR, nullptr, 0);
  }
  // The bound buffers in bound die on return, so parameters are unbound before that happens.
  SQLFreeStmt(stmt, SQL_CLOSE);
  SQLFreeStmt(stmt, SQL_RESET_PARAMS);
  told(out.result);
  // For a single row statuses stays empty, so lastStatuses_ is emptied too.
  lastStatuses_ = out.statuses;
  return out;
}

// Leaves the cursor open for fetch and close. prepared_ is erased even when preparing, because
// this preparation is not recorded, so a later execute of the same text prepares again.
CallResult LedgerClient::open(SQLHSTMT stmt, const std::string& text, bool prepare) {
  prepared_.erase(stmt);
  if (prepare) {
    const SQLRETURN rc = SQLPrepare(stmt, (SQLCHAR*)text.c_str(), SQL_NTS);
    if (!SQL_SUCCEEDED(rc)) return told(answered(rc, "SQLPrepare", SQL_HANDLE_STMT, stmt));
    return told(answered(SQLExecute(stmt), "SQLExecute", SQL_HANDLE_STMT, stmt));
  }
  return told(answered(SQLExecDirect(stmt, (SQLCHAR*)text.c_str(), SQL_NTS), "SQLExecDirect", SQL_HANDLE_STMT, stmt));
}

// On a failed fetch, including SQL_NO_DATA, row is left untouched. Each column is then read as
// text through cell, and a SQLGetData failure returns with row holding only the columns read so
// far.
CallResult LedgerClient::fetch(SQLHSTMT stmt, int columns, std::vector<std::string>& row) {
  const SQLRETURN rc = SQLFetch(stmt);
  if (!SQL_SUCCEEDED(rc)) return told(answered(rc, "SQLFetch", SQL_HANDLE_STMT, stmt));
  // The fetch's own records, such as those of SQL_SUCCESS_WITH_INFO, are taken before SQLGetData
  // clears them.
  CallResult result = answered(rc, "SQLFetch", SQL_HANDLE_STMT, stmt);
  row.clear();
  for (int c = 1; c <= columns; ++c) {
    SQLRETURN got = SQL_SUCCESS;
    row.push_back(cell(stmt, static_cast<SQLUSMALLINT>(c), got));
    if (!SQL_SUCCEEDED(got)) return told(answered(got, "SQLGetData", SQL_HANDLE_STMT, stmt));
  }
  return told(result);
}

CallResult LedgerClient::close(SQLHSTMT stmt) {
  return told(answered(SQLFreeStmt(stmt, SQL_CLOSE), "SQLFreeStmt", SQL_HANDLE_STMT, stmt));
}

// The call is chosen by which modulo kCatalogCallCount: remainder 0 is SQLTables, 1 SQLColumns, 2
// SQLPrimaryKeys and any other SQLStatistics. Every call looks only at the table "ledger", with no
// catalog or schema.
Execution LedgerClient::catalog(SQLHSTMT stmt, int which) {
  Execution out;
  prepared_.erase(stmt);
  // A writable array because the catalog functions take non-const SQLCHAR pointers.
  SQLCHAR table[] = "ledger";
  SQLRETURN rc;
  switch (which % kCatalogCallCount) {
    case 0: rc = SQLTables(stmt, nullptr, 0, nullptr, 0, table, SQL_NTS, nullptr, 0); break;
    case 1: rc = SQLColumns(stmt, nullptr, 0, nullptr, 0, table, SQL_NTS, nullptr, 0); break;
    case 2: rc = SQLPrimaryKeys(stmt, nullptr, 0, nullptr, 0, table, SQL_NTS); break;
    default: rc = SQLStatistics(stmt, nullptr, 0, nullptr, 0, table, SQL_NTS, SQL_INDEX_ALL, SQL_QUICK); break;
  }
  out.result = answered(rc, kCatalogCalls[which % kCatalogCallCount], SQL_HANDLE_STMT, stmt);
  if (out.result.ok()) {
    SQLSMALLINT columns = 0;
    SQLNumResultCols(stmt, &columns);
    while (true) {
      std::vector<std::string> row;
      const CallResult fetched = fetch(stmt, columns, row);
      if (fetched.rc == SQL_NO_DATA) break;
      if (!fetched.ok()) {
        out.result = fetched;
        break;
      }
      out.rows.push_back(std::move(row));
    }
  }
  // Only the cursor needs closing, since catalog calls bind no parameters.
  SQLFreeStmt(stmt, SQL_CLOSE);
  told(out.result);
  return out;
}

}  // namespace tarnwell::test::ledger
