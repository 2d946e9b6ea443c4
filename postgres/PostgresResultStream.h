#pragma once
// The results of the text a PostgreSQL statement ran, as its client reads them.
//
// The rows of a query that only reads, run on a forward-only, read-only cursor, come off the link
// one by one while the client fetches (libpq's single-row mode), so that memory stays bounded
// whatever the result's size and the first row does not wait for the last. Whatever else needs the
// link in the meantime (another statement of the connection, a commit) first has the stream read
// the rest into memory (releaseLink), so that every statement still gives all its rows. Giving up
// early (SQLFreeStmt(SQL_CLOSE), a new execution, SQLCancel) reads and drops what is left, or stops
// the server with a cancel request where that cannot change what gets committed. Every other text
// is read whole by the exchange, as before; its results wait here for SQLMoreResults.
//
// Everything that reads the link runs under the connection's server lock; the current row stays
// readable without it, as no one but the owner replaces it.
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <libpq-fe.h>

#include "framework/Odbc.h"
#include "postgres/PostgresRowStore.h"
#include "postgres/PostgresSession.h"

namespace tarnwell {

class DiagnosticHeader;
class PostgresConnection;

class PostgresResultStream final : public LinkHolder {
 public:
  // How the text was run: what ending it early may do, and what a lost link takes with it.
  struct Execution {
    bool transactionOpen = false;  // the client's transaction (or one autocommit off began) was open
    SQLULEN waitSeconds = 0;       // the query timeout, which bounds each wait for rows
  };
  // Why the rows or results of the text ended early.
  struct EndRecord {
    std::string state;
    std::string message;
  };

  // A row of the current result: in a libpq result (row 0 of a single-row result, or the head's), or
  // in memory.
  struct Row {
    const PGresult* result = nullptr;
    const char* stored = nullptr;
  };

  explicit PostgresResultStream(PostgresConnection* connection) noexcept : connection_(connection) {}
  ~PostgresResultStream();
  PostgresResultStream(const PostgresResultStream&) = delete;
  PostgresResultStream& operator=(const PostgresResultStream&) = delete;

  // Takes the results of an exchange (the caller holds the server lock): the first answers, the
  // others wait, and when several failed the last failure answers, as with PQexec. A row-by-row
  // result that the exchange left on the link goes on streaming when it is the current one; a later
  // one is read into memory at once.
  void start(Exchange& x, const Execution& execution);
  // The current result: a whole result, or the first row of a result read row by row (it describes
  // the columns). Null when there is none.
  [[nodiscard]] PGresult* current() const noexcept { return current_; }
  // Whether the rows of the current result after its first come from nextRow.
  [[nodiscard]] bool currentByRow() const noexcept { return currentByRow_; }
  // The next row of a row-by-row current result after its first: SQL_SUCCESS with `row` set,
  // SQL_NO_DATA after its last row, SQL_ERROR with a record on `diagnostics` when the server
  // failed the statement, the link was lost or SQLCancel or the query timeout ended it.
  [[nodiscard]] SQLRETURN nextRow(Row& row, DiagnosticHeader& diagnostics);
  // The next result of the text becomes the current one, the rest of the current one dropped:
  // SQL_SUCCESS, or SQL_NO_DATA after the last. SQL_ERROR with its record when the text ended in a
  // failure on the way.
  [[nodiscard]] SQLRETURN advance(DiagnosticHeader& diagnostics);
  // Drops every result; what is still on the link is read and dropped (after a cancel request when
  // that changes nothing committed). Takes the server lock.
  void clear() noexcept;
  // Hands every result over as it is, the current one first, to be kept elsewhere (the caller
  // PQclears them) and holds none any more. Only results read whole can go: false, with nothing
  // handed over, while rows of one come off the link or wait in memory.
  [[nodiscard]] bool takeWhole(std::vector<PGresult*>& out);

  // LinkHolder
  void releaseLink() override;
  void linkClosed() noexcept override;
  // A read-only source's transaction that only these rows kept open ends now.
  void textEnded() noexcept override;

 private:
  // A result after the current one, read into memory.
  struct Held {
    PGresult* head = nullptr;                // the result, or the first row of a row-by-row one
    std::unique_ptr<PostgresRowStore> rows;  // a row-by-row result's other rows
    std::unique_ptr<EndRecord> failure;      // what ended its rows early, if anything
  };
  enum class Source : unsigned char { None, Link, Memory };

  [[nodiscard]] bool holdsLink() const noexcept;
  // Keeps a result after the current one (before the others when `first`); frees it when there is
  // no room to keep it.
  void holdLater(PGresult* result, bool first = false);
  // The text stopped early (link lost, interrupted, refused): the connection learns what the link
  // took with it, and the record says so to the client.
  [[nodiscard]] EndRecord endOf(const Exchange& status);
  // Reads the rest of the text off the link into memory (dropped instead when SQLCancel asked for
  // its end). `laterOpen`: the rows arriving first belong to the last later result.
  void readRestIntoMemory(bool laterOpen);
  // Reads and drops what is left on the link, after a cancel request when that changes nothing
  // committed. The record of an early end, if any, becomes the text's failure.
  void dropLink() noexcept;
  // After the current result's last row: when the text's end is already here, the link is free.
  void finishWhenReady();
  void releaseCurrent() noexcept;

  PostgresConnection* connection_;
  PGresult* current_ = nullptr;
  bool currentByRow_ = false;
  Source source_ = Source::None;            // where the current result's next rows come from
  PGresult* row_ = nullptr;                 // the single-row result the client stands on
  std::unique_ptr<PostgresRowStore> rows_;  // the current result's rows read into memory
  std::unique_ptr<EndRecord> failure_;      // what ended the current result's rows early
  std::deque<Held> later_;                  // results after the current one, in memory
  std::unique_ptr<EndRecord> textFailure_;  // what ended the text early after its last result
  Execution execution_;
};

}  // namespace tarnwell
