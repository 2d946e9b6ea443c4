#pragma once
// Many threads on one ODBC environment: each worker thread has a connection of its own and, with
// autocommit off, inserts rows with bound parameters and reads each one back, while a reader thread
// on the same connection reads long results row by row, and another thread keeps ending every
// transaction of the environment with SQLEndTran on the environment handle. Whatever takes the link
// in the middle of a reader's result has its rows read into the reader's memory first. However busy
// the machine, every worker writes at least one row and every reader reads at least one whole result
// before the time is up: a run judges that the work is right and nothing hangs, not how much got done.
// The same code runs through the Driver Manager (thread_client) and straight against the driver's
// exports (thread_tests). Lines: "thread N ok rows=R" per worker whose every row read back right,
// "reader N ok results=R" per reader that got every row of every result in order,
// "endtran calls=C errors=E", any "problem ..." lines, and "done".
//
// Where handles end together (Ending::Together), the thread that ends the environment's
// transactions goes on while the workers disconnect and free their connections, and a further
// thread keeps opening a connection, running a statement on it and closing it again: the
// environment's walk meets connections being made, closed and freed.
#include <sql.h>
#include <sqlext.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace tarnwell::test {

// Where the lines go; called from every thread.
using Say = std::function<void(const std::string&)>;

inline std::string diagnostic(SQLSMALLINT kind, SQLHANDLE handle) {
  SQLCHAR state[6] = {};
  SQLCHAR message[512] = {};
  SQLINTEGER native = 0;
  SQLSMALLINT length = 0;
  if (!SQL_SUCCEEDED(SQLGetDiagRec(kind, handle, 1, state, &native, message, sizeof message, &length))) return "";
  return std::string(reinterpret_cast<char*>(state)) + " " + reinterpret_cast<char*>(message);
}

using Clock = std::chrono::steady_clock;

// How the run ends: the thread that ends the environment's transactions stops before the workers
// close their connections, or goes on while they do.
enum class Ending { EnderFirst, Together };

// When a worker may close its connection.
struct Closing {
  std::atomic<int> finished = 0;
  std::atomic<bool> allowed = false;
};

// Reads a result of kReaderRows rows again and again on the worker's connection until `end`.
inline void reader(SQLHDBC dbc, int t, Clock::time_point end, const Say& say) {
  constexpr SQLINTEGER kReaderRows = 3000;
  SQLHSTMT stmt = nullptr;
  SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
  const std::string text = "SELECT g FROM generate_series(1, " + std::to_string(kReaderRows) + ") AS g";
  long results = 0;
  int problems = 0;
  while ((results == 0 || Clock::now() < end) && problems < 5) {
    if (!SQL_SUCCEEDED(SQLExecDirect(stmt, (SQLCHAR*)text.c_str(), SQL_NTS))) {
      say("problem reader " + std::to_string(t) + " execute " + diagnostic(SQL_HANDLE_STMT, stmt));
      ++problems;
      continue;
    }
    SQLINTEGER expected = 1;
    SQLRETURN rc;
    while (SQL_SUCCEEDED(rc = SQLFetch(stmt))) {
      SQLINTEGER value = 0;
      SQLLEN length = 0;
      if (!SQL_SUCCEEDED(SQLGetData(stmt, 1, SQL_C_SLONG, &value, 0, &length)) || value != expected) {
        say("problem reader " + std::to_string(t) + " row " + std::to_string(expected) + " got " +
            std::to_string(value) + " " + diagnostic(SQL_HANDLE_STMT, stmt));
        ++problems;
        break;
      }
      ++expected;
    }
    if (rc != SQL_NO_DATA && problems == 0) {
      say("problem reader " + std::to_string(t) + " fetch " + diagnostic(SQL_HANDLE_STMT, stmt));
      ++problems;
    } else if (expected != kReaderRows + 1 && problems == 0) {
      say("problem reader " + std::to_string(t) + " rows " + std::to_string(expected - 1));
      ++problems;
    }
    SQLFreeStmt(stmt, SQL_CLOSE);
    ++results;
  }
  SQLFreeHandle(SQL_HANDLE_STMT, stmt);
  if (problems == 0) say("reader " + std::to_string(t) + " ok results=" + std::to_string(results));
}

inline void worker(SQLHENV env, const std::string& connection, int t, Clock::time_point end, const Say& say,
                   Closing& closing) {
  SQLHDBC dbc = nullptr;
  SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
  SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0);
  if (!SQL_SUCCEEDED(SQLDriverConnect(dbc, nullptr, (SQLCHAR*)connection.c_str(), SQL_NTS, nullptr, 0, nullptr,
                                      SQL_DRIVER_NOPROMPT))) {
    say("problem thread " + std::to_string(t) + " connect " + diagnostic(SQL_HANDLE_DBC, dbc));
    ++closing.finished;
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    return;
  }
  std::thread companion(reader, dbc, t, end, std::cref(say));
  SQLHSTMT insert = nullptr;
  SQLHSTMT select = nullptr;
  SQLAllocHandle(SQL_HANDLE_STMT, dbc, &insert);
  SQLAllocHandle(SQL_HANDLE_STMT, dbc, &select);
  SQLINTEGER thread = t;
  SQLINTEGER row = 0;
  char value[64] = {};
  SQLLEN valueLength = SQL_NTS;
  SQLPrepare(insert, (SQLCHAR*)"INSERT INTO thr (t, k, v) VALUES (?, ?, ?)", SQL_NTS);
  SQLBindParameter(insert, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &thread, 0, nullptr);
  SQLBindParameter(insert, 2, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &row, 0, nullptr);
  SQLBindParameter(insert, 3, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 60, 0, value, sizeof value, &valueLength);
  SQLPrepare(select, (SQLCHAR*)"SELECT v FROM thr WHERE t = ? AND k = ?", SQL_NTS);
  SQLBindParameter(select, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &thread, 0, nullptr);
  SQLBindParameter(select, 2, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &row, 0, nullptr);
  int problems = 0;
  for (; (row == 0 || Clock::now() < end) && problems < 5; ++row) {
    std::snprintf(value, sizeof value, "thread %d row %d %s", t, static_cast<int>(row), row % 3 ? "x'y" : "plain");
    if (!SQL_SUCCEEDED(SQLExecute(insert))) {
      say("problem thread " + std::to_string(t) + " insert " + std::to_string(row) + " " +
          diagnostic(SQL_HANDLE_STMT, insert));
      ++problems;
      continue;
    }
    char got[64] = {};
    SQLLEN gotLength = 0;
    SQLRETURN rc = SQLExecute(select);
    if (SQL_SUCCEEDED(rc)) rc = SQLFetch(select);
    if (SQL_SUCCEEDED(rc)) rc = SQLGetData(select, 1, SQL_C_CHAR, got, sizeof got, &gotLength);
    if (!SQL_SUCCEEDED(rc) || std::strcmp(got, value) != 0) {
      say("problem thread " + std::to_string(t) + " read " + std::to_string(row) + " got '" + got + "' " +
          diagnostic(SQL_HANDLE_STMT, select));
      ++problems;
    }
    SQLFreeStmt(select, SQL_CLOSE);
    if (row % 10 == 9 && !SQL_SUCCEEDED(SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT))) {
      say("problem thread " + std::to_string(t) + " commit " + diagnostic(SQL_HANDLE_DBC, dbc));
      ++problems;
    }
  }
  companion.join();
  if (!SQL_SUCCEEDED(SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT))) {
    say("problem thread " + std::to_string(t) + " last commit " + diagnostic(SQL_HANDLE_DBC, dbc));
    ++problems;
  }
  SQLINTEGER count = -1;
  SQLLEN countLength = 0;
  SQLHSTMT check = nullptr;
  SQLAllocHandle(SQL_HANDLE_STMT, dbc, &check);
  const std::string countText = "SELECT count(*) FROM thr WHERE t = " + std::to_string(t);
  if (SQL_SUCCEEDED(SQLExecDirect(check, (SQLCHAR*)countText.c_str(), SQL_NTS)) && SQL_SUCCEEDED(SQLFetch(check)))
    (void)SQLGetData(check, 1, SQL_C_SLONG, &count, 0, &countLength);
  if (count != row) {
    say("problem thread " + std::to_string(t) + " rows " + std::to_string(count) + " of " + std::to_string(row));
    ++problems;
  }
  SQLFreeHandle(SQL_HANDLE_STMT, check);
  SQLFreeHandle(SQL_HANDLE_STMT, insert);
  SQLFreeHandle(SQL_HANDLE_STMT, select);
  SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT);
  ++closing.finished;
  while (!closing.allowed) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  SQLDisconnect(dbc);
  SQLFreeHandle(SQL_HANDLE_DBC, dbc);
  if (problems == 0) say("thread " + std::to_string(t) + " ok rows=" + std::to_string(row));
}

// The whole run: `threads` workers and the thread that ends the environment's transactions, for
// `seconds`; with `churn`, one more thread opens connections, runs a statement on each and closes
// it all the while.
inline void runThreads(const std::string& connection, int seconds, int threads, bool churn, const Say& say,
                       Ending ending = Ending::EnderFirst) {
  const auto end = Clock::now() + std::chrono::seconds(seconds);
  SQLHENV env = nullptr;
  SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
  SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
  std::vector<std::thread> workers;
  Closing closing;
  closing.allowed = ending == Ending::Together;
  for (int t = 0; t < threads; ++t)
    workers.emplace_back(worker, env, connection, t, end, std::cref(say), std::ref(closing));
  std::atomic<bool> stop = false;
  long calls = 0;
  long errors = 0;
  std::thread ender([&] {
    while (!stop) {
      const SQLRETURN rc = SQLEndTran(SQL_HANDLE_ENV, env, SQL_COMMIT);
      ++calls;
      if (!SQL_SUCCEEDED(rc)) {
        if (++errors <= 3) say("problem endtran rc=" + std::to_string(rc) + " " + diagnostic(SQL_HANDLE_ENV, env));
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  });
  long opened = 0;
  std::thread churner([&] {
    while (churn && !stop) {
      SQLHDBC dbc = nullptr;
      SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
      if (SQL_SUCCEEDED(SQLDriverConnect(dbc, nullptr, (SQLCHAR*)connection.c_str(), SQL_NTS, nullptr, 0, nullptr,
                                         SQL_DRIVER_NOPROMPT))) {
        ++opened;
        // With a statement the Driver Manager counts the connection in its walk of the environment.
        SQLHSTMT stmt = nullptr;
        SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
        if (!SQL_SUCCEEDED(SQLExecDirect(stmt, (SQLCHAR*)"SELECT 1", SQL_NTS)))
          say("problem churn statement " + diagnostic(SQL_HANDLE_STMT, stmt));
        SQLFreeHandle(SQL_HANDLE_STMT, stmt);
        SQLDisconnect(dbc);
      } else {
        say("problem churn " + diagnostic(SQL_HANDLE_DBC, dbc));
      }
      SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    }
  });
  if (ending == Ending::Together) {
    for (std::thread& w : workers) w.join();
  } else {
    while (closing.finished < threads) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  stop = true;
  ender.join();
  churner.join();
  closing.allowed = true;
  for (std::thread& w : workers)
    if (w.joinable()) w.join();
  say("endtran calls=" + std::to_string(calls) + " errors=" + std::to_string(errors));
  if (churn) say("churn opened=" + std::to_string(opened));
  SQLFreeHandle(SQL_HANDLE_ENV, env);
  say("done");
}

}  // namespace tarnwell::test
