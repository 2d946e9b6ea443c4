#pragma once
// The client of the ledger walk: one connection through the unixODBC Driver Manager, two statement
// handles that steps take turns on (and keep from one step to the next, results and all), and one
// handle for the stream. Every call answers its return code and its diagnostic records.
#include <sql.h>
#include <sqlext.h>

#include <map>
#include <string>
#include <vector>

#include "ledger/LedgerStep.h"

namespace tarnwell::test::ledger {

struct Diagnostic {
  std::string state;
  std::string message;
  SQLLEN row = 0;  // SQL_DIAG_ROW_NUMBER
};

struct CallResult {
  SQLRETURN rc = SQL_SUCCESS;
  std::string call;  // the call that answered rc
  std::vector<Diagnostic> diagnostics;

  bool ok() const { return SQL_SUCCEEDED(rc); }
  std::string state() const { return diagnostics.empty() ? std::string() : diagnostics.front().state; }
  // "SQL_ERROR 23505 duplicate key ..." for the printed list.
  std::string text() const;
};

// An execution and everything it gave: its rows (every result set, in turn), and for a parameter array
// the status of each row and how many were processed.
struct Execution {
  CallResult result;
  std::vector<std::vector<std::string>> rows;
  std::vector<SQLUSMALLINT> statuses;
  SQLULEN processed = 0;
  bool again = false;  // the handle held the text prepared from before
};

// A value bound to a marker: a number, or a text (given at execution in pieces when `atExecution`).
struct Value {
  bool text = false;
  long long number = 0;
  std::string chars;
  bool atExecution = false;
};

class LedgerClient {
 public:
  LedgerClient();
  ~LedgerClient();
  LedgerClient(const LedgerClient&) = delete;
  LedgerClient& operator=(const LedgerClient&) = delete;

  CallResult connect(const std::string& dsn, const std::string& user, const std::string& password);
  // Rolls back whatever is open, then disconnects; the handles go with it.
  CallResult disconnect();
  bool connected() const { return connected_; }

  CallResult setAutocommit(bool on);
  CallResult endTran(bool commit, bool onEnvironment);

  // The statement handle `which` ready for another statement (closed, without parameters), allocated
  // anew first when `fresh`; SQL_NULL_HSTMT when the connection gives none (lastAnswer() says why).
  SQLHSTMT work(int which, bool fresh);
  SQLHSTMT stream();

  // Runs a text with the values bound to its markers, or `rows` of values as a parameter array
  // (column-wise), and reads every result it gives. A value at execution comes in pieces of
  // `pieceBytes` bytes. A text to prepare that the handle holds prepared already is only executed
  // again, as a client that prepares once does (`Execution::again`).
  Execution execute(SQLHSTMT stmt, const std::string& text, bool prepare,
                    const std::vector<std::vector<Value>>& rows = {}, int pieceBytes = 0);
  // Runs a text and leaves its result open for fetch.
  CallResult open(SQLHSTMT stmt, const std::string& text, bool prepare);
  // Fetches one row of `columns` columns as text ("NULL" for a null).
  CallResult fetch(SQLHSTMT stmt, int columns, std::vector<std::string>& row);
  CallResult close(SQLHSTMT stmt);
  // One of the catalog calls (kCatalogCalls) of the table "ledger", fetched whole.
  Execution catalog(SQLHSTMT stmt, int which);

  static std::vector<Diagnostic> diagnostics(SQLSMALLINT type, SQLHANDLE handle);

  // What the last call of a step answered (the execution's, an array's with its row statuses), for a
  // step whose answers are judged apart from what it meant to do (when the link went under it).
  const CallResult& lastAnswer() const { return last_; }
  const std::vector<SQLUSMALLINT>& lastStatuses() const { return lastStatuses_; }

 private:
  SQLHENV env_ = SQL_NULL_HENV;
  SQLHDBC dbc_ = SQL_NULL_HDBC;
  SQLHSTMT work_[2] = {SQL_NULL_HSTMT, SQL_NULL_HSTMT};
  SQLHSTMT stream_ = SQL_NULL_HSTMT;
  bool connected_ = false;
  std::map<SQLHSTMT, std::string> prepared_;  // the text each handle holds prepared
  CallResult last_;
  std::vector<SQLUSMALLINT> lastStatuses_;

  const CallResult& told(const CallResult& result) {
    last_ = result;
    lastStatuses_.clear();
    return result;
  }
};

}  // namespace tarnwell::test::ledger
