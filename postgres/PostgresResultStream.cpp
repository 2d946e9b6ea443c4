#include "postgres/PostgresResultStream.h"

#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "framework/diagnostics/DiagnosticHeader.h"
#include "postgres/PostgresConnection.h"

namespace tarnwell {

namespace {

[[nodiscard]] bool isFailure(const PGresult* result) noexcept {
  const ExecStatusType status = PQresultStatus(result);
  return status == PGRES_FATAL_ERROR || status == PGRES_BAD_RESPONSE || status == PGRES_NONFATAL_ERROR;
}

// The end of a row-by-row result: no rows, the columns described once more.
[[nodiscard]] bool isRowsEnd(const PGresult* result) noexcept {
  return PQresultStatus(result) == PGRES_TUPLES_OK && PQntuples(result) == 0;
}

PostgresResultStream::EndRecord recordOf(const PGresult* result) {
  const char* state = PQresultErrorField(result, PG_DIAG_SQLSTATE);
  std::string message = PQresultErrorMessage(result);
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) message.pop_back();
  const std::string_view reported = SessionTransaction::reportedState(state != nullptr ? state : "");
  return {reported.size() == 5 ? std::string(reported) : std::string("HY000"), std::move(message)};
}

void post(DiagnosticHeader& diagnostics, const PostgresResultStream::EndRecord& record) {
  diagnostics.postDiagnostic(record.state.c_str(), 0, record.message.c_str(), -1, -1);
}

[[nodiscard]] bool endedEarly(const Exchange& status) noexcept {
  return status.linkLost || status.abandoned || status.interrupt != Exchange::Interrupt::None ||
         !status.refusal.empty();
}

}  // namespace

PostgresResultStream::~PostgresResultStream() { clear(); }

bool PostgresResultStream::holdsLink() const noexcept { return connection_->session().holdsLink(this); }

void PostgresResultStream::releaseCurrent() noexcept {
  PQclear(row_);
  row_ = nullptr;
  PQclear(current_);
  current_ = nullptr;
  rows_.reset();
  failure_.reset();
  currentByRow_ = false;
  source_ = Source::None;
}

void PostgresResultStream::clear() noexcept {
  const ServerLock server = connection_->lockServer();
  if (holdsLink()) dropLink();
  releaseCurrent();
  for (Held& held : later_) PQclear(held.head);
  later_.clear();
  textFailure_.reset();
}

bool PostgresResultStream::takeWhole(std::vector<PGresult*>& out) {
  if (currentByRow_ || source_ == Source::Link || rows_ || row_ || failure_ || textFailure_) return false;
  for (const Held& held : later_)
    if (held.rows || held.failure) return false;
  // Room first: once a result is handed over nothing may fail.
  out.reserve(out.size() + later_.size() + 1);
  if (current_ != nullptr) out.push_back(std::exchange(current_, nullptr));
  for (Held& held : later_) out.push_back(std::exchange(held.head, nullptr));
  later_.clear();
  releaseCurrent();
  return true;
}

void PostgresResultStream::start(Exchange& x, const Execution& execution) {
  // clear() ran before the exchange; the link may be ours again by now.
  releaseCurrent();
  for (Held& held : later_) PQclear(held.head);
  later_.clear();
  textFailure_.reset();
  execution_ = execution;
  std::vector<PGresult*> results = x.takeResults();
  for (std::size_t i = 0; i < results.size(); ++i) {
    PGresult* next = results[i];
    if (current_ == nullptr) {
      current_ = next;
    } else if (isFailure(next) && PQresultStatus(current_) == PGRES_FATAL_ERROR && later_.empty()) {
      PQclear(current_);
      current_ = next;
    } else {
      try {
        holdLater(next);
      } catch (...) {
        // The results not yet kept are ours to free.
        for (std::size_t j = i + 1; j < results.size(); ++j) PQclear(results[j]);
        throw;
      }
    }
  }
  if (!x.streaming || current_ == nullptr) return;
  if (later_.empty()) {
    currentByRow_ = true;
    source_ = Source::Link;
    return;
  }
  // The rows belong to a later result: nothing of the text is read row by row then.
  readRestIntoMemory(true);
}

void PostgresResultStream::holdLater(PGresult* result, bool first) {
  try {
    if (first)
      later_.push_front(Held{result, nullptr, nullptr});
    else
      later_.push_back(Held{result, nullptr, nullptr});
  } catch (...) {
    PQclear(result);
    throw;
  }
}

PostgresResultStream::EndRecord PostgresResultStream::endOf(const Exchange& status) {
  if (status.linkLost || status.abandoned) {
    std::string message;
    if (execution_.transactionOpen) {
      connection_->linkLost(true);
      message = kTransactionLostMessage;
    } else {
      // What the statement read was a query: nothing of it needs telling but that the rows are gone.
      connection_->linkLost(false);
      message =
          "The connection to the server was lost while the rows of the result were read. The next "
          "statement opens a new session";
    }
    if (status.abandoned && status.interrupt != Exchange::Interrupt::None)
      message = (status.interrupt == Exchange::Interrupt::TimedOut ? "Query timeout expired" : "Operation canceled") +
                std::string("; the server did not answer the cancel request, so the connection was closed. ") + message;
    return {"08S01", std::move(message)};
  }
  if (status.interrupt == Exchange::Interrupt::TimedOut) return {"HYT00", "Query timeout expired"};
  if (status.interrupt == Exchange::Interrupt::Canceled) return {"HY008", "Operation canceled"};
  if (!status.refusal.empty()) return {"HY000", status.refusal};
  return {"HY000", "The rows of the result ended early"};
}

void PostgresResultStream::dropLink() noexcept {
  try {
    Exchange status;
    // Outside a transaction the query can be stopped: only reading was under way. Inside one, a
    // cancel would end the client's transaction, so the rest is read and dropped instead.
    connection_->session().dropHeldResults(!execution_.transactionOpen, execution_.waitSeconds, status);
    // The cancel request we sent ourselves is no news to the client.
    if (status.linkLost || status.abandoned) textFailure_ = std::make_unique<EndRecord>(endOf(status));
  } catch (const std::bad_alloc&) {
    // Only the words for the client can be missing: the link is given up either way.
  }
}

void PostgresResultStream::readRestIntoMemory(bool laterOpen) {
  PostgresSession& session = connection_->session();
  if (session.heldCancelRequested()) {
    // SQLCancel came first: the rows have no reader left.
    dropLink();
    std::unique_ptr<EndRecord>& failure = source_ == Source::Link ? failure_ : textFailure_;
    if (!failure) failure = std::make_unique<EndRecord>(EndRecord{"HY008", "Operation canceled"});
    if (source_ == Source::Link) source_ = Source::Memory;
    return;
  }
  // The result whose rows are open on the link, and where a failure that ends them goes.
  PostgresRowStore* open = nullptr;
  std::unique_ptr<EndRecord>* openFailure = nullptr;
  Exchange status;
  try {
    if (source_ == Source::Link) {
      if (!rows_) rows_ = std::make_unique<PostgresRowStore>();
      open = rows_.get();
      openFailure = &failure_;
      source_ = Source::Memory;
    } else if (laterOpen && !later_.empty()) {
      Held& held = later_.back();
      if (!held.rows) held.rows = std::make_unique<PostgresRowStore>();
      open = held.rows.get();
      openFailure = &held.failure;
    }
    while (PGresult* r = session.nextHeldResult(status, execution_.waitSeconds)) {
      const ExecStatusType code = PQresultStatus(r);
      if (code == PGRES_SINGLE_TUPLE && open != nullptr) {
        // Freed even when the row finds no room.
        const PgResultPtr row(r);
        open->append(r);
      } else if (code == PGRES_SINGLE_TUPLE) {
        // The first row of a later result is kept as it came: it describes the columns.
        holdLater(r);
        later_.back().rows = std::make_unique<PostgresRowStore>();
        open = later_.back().rows.get();
        openFailure = &later_.back().failure;
      } else if (open != nullptr && (isRowsEnd(r) || isFailure(r))) {
        const PgResultPtr end(r);
        if (isFailure(r)) *openFailure = std::make_unique<EndRecord>(recordOf(r));
        open = nullptr;
      } else {
        holdLater(r);
      }
    }
  } catch (const std::bad_alloc&) {
    // No room for the rows: what could not be kept is dropped, and the reader hears why.
    Exchange dropped;
    session.dropHeldResults(!execution_.transactionOpen, execution_.waitSeconds, dropped);
    EndRecord record{"HY001", "Memory ran out while the rest of the result was read for another statement"};
    if (open != nullptr)
      *openFailure = std::make_unique<EndRecord>(std::move(record));
    else
      textFailure_ = std::make_unique<EndRecord>(std::move(record));
    return;
  }
  if (!endedEarly(status)) return;
  EndRecord record = endOf(status);
  if (open != nullptr)
    *openFailure = std::make_unique<EndRecord>(std::move(record));
  else
    textFailure_ = std::make_unique<EndRecord>(std::move(record));
}

void PostgresResultStream::releaseLink() { readRestIntoMemory(false); }

void PostgresResultStream::linkClosed() noexcept {
  // The session is gone with the rest of the text.
  const EndRecord record{"08S01", "The connection to the server was closed while the rows of the result were read"};
  try {
    if (source_ == Source::Link) {
      source_ = Source::Memory;
      if (!failure_) failure_ = std::make_unique<EndRecord>(record);
    } else if (!textFailure_) {
      textFailure_ = std::make_unique<EndRecord>(record);
    }
  } catch (const std::bad_alloc&) {
    source_ = Source::None;
  }
}

void PostgresResultStream::textEnded() noexcept {
  try {
    // A query that failed after its first rows (after its execution had answered) left the client's
    // transaction failed: the transaction undoes it, as it undoes any failed text.
    connection_->transactionAsIs().streamEnded(RequestLimits::within(connection_->getConnectionTimeout()));
    connection_->readOnlyTransaction().release(this);
  } catch (...) {
    // The rollback found no room: nothing was committed, and the next statement's end rolls back.
  }
}

void PostgresResultStream::finishWhenReady() {
  PostgresSession& session = connection_->session();
  if (!session.holdsLink(this) || !session.heldResultReady()) return;
  Exchange status;
  PGresult* r = session.nextHeldResult(status, execution_.waitSeconds);
  if (r == nullptr) {
    if (endedEarly(status)) textFailure_ = std::make_unique<EndRecord>(endOf(status));
    return;
  }
  // More than one result after all: the text's rest waits in memory for SQLMoreResults.
  holdLater(r);
  readRestIntoMemory(PQresultStatus(r) == PGRES_SINGLE_TUPLE);
}

SQLRETURN PostgresResultStream::nextRow(Row& row, DiagnosticHeader& diagnostics) {
  const ServerLock server = connection_->lockServer();
  if (source_ == Source::Link) {
    PostgresSession& session = connection_->session();
    if (!session.holdsLink(this)) {
      source_ = Source::Memory;  // linkClosed said why
    } else if (session.heldCancelRequested()) {
      dropLink();
      source_ = Source::None;
      post(diagnostics, textFailure_ ? *textFailure_ : EndRecord{"HY008", "Operation canceled"});
      textFailure_.reset();
      return SQL_ERROR;
    } else {
      Exchange status;
      PGresult* r = session.nextHeldResult(status, execution_.waitSeconds);
      if (r != nullptr && PQresultStatus(r) == PGRES_SINGLE_TUPLE) {
        PQclear(row_);
        row_ = r;
        row.result = r;
        row.stored = nullptr;
        return SQL_SUCCESS;
      }
      source_ = Source::None;
      if (r == nullptr) {
        if (!endedEarly(status)) return SQL_NO_DATA;
        post(diagnostics, endOf(status));
        return SQL_ERROR;
      }
      if (isRowsEnd(r)) {
        PQclear(r);
        finishWhenReady();
        return SQL_NO_DATA;
      }
      if (isFailure(r)) {
        const PgResultPtr failure(r);
        post(diagnostics, recordOf(r));
        return SQL_ERROR;
      }
      // Not this result's: it waits for SQLMoreResults.
      holdLater(r, true);
      return SQL_NO_DATA;
    }
  }
  if (source_ == Source::Memory) {
    if (const char* stored = rows_ ? rows_->next() : nullptr) {
      row.result = nullptr;
      row.stored = stored;
      return SQL_SUCCESS;
    }
    source_ = Source::None;
    if (failure_) {
      post(diagnostics, *failure_);
      failure_.reset();
      return SQL_ERROR;
    }
  }
  return SQL_NO_DATA;
}

SQLRETURN PostgresResultStream::advance(DiagnosticHeader& diagnostics) {
  const ServerLock server = connection_->lockServer();
  SQLRETURN rc = SQL_SUCCESS;
  // The rest of the current result goes unread; a failure among it is the text's.
  if (source_ == Source::Link && holdsLink()) {
    PostgresSession& session = connection_->session();
    Exchange status;
    while (PGresult* r = session.nextHeldResult(status, execution_.waitSeconds)) {
      const PgResultPtr unread(r);
      const bool end = isRowsEnd(r) || isFailure(r);
      if (isFailure(r)) textFailure_ = std::make_unique<EndRecord>(recordOf(r));
      if (end) break;
    }
    if (endedEarly(status))
      textFailure_ = std::make_unique<EndRecord>(endOf(status));
    else if (!textFailure_)
      finishWhenReady();
  } else if (failure_) {
    textFailure_ = std::move(failure_);
  }
  releaseCurrent();
  if (textFailure_ && later_.empty()) {
    post(diagnostics, *textFailure_);
    textFailure_.reset();
    rc = SQL_ERROR;
  }
  if (!later_.empty()) {
    Held next = std::move(later_.front());
    later_.pop_front();
    current_ = next.head;
    if (PQresultStatus(current_) == PGRES_SINGLE_TUPLE) {
      currentByRow_ = true;
      source_ = Source::Memory;
      rows_ = std::move(next.rows);
      failure_ = std::move(next.failure);
    }
    return SQL_SUCCESS;
  }
  if (rc == SQL_ERROR) return rc;
  if (holdsLink()) {
    PostgresSession& session = connection_->session();
    Exchange status;
    PGresult* r = session.nextHeldResult(status, execution_.waitSeconds);
    if (r == nullptr) {
      if (!endedEarly(status)) return SQL_NO_DATA;
      post(diagnostics, endOf(status));
      return SQL_ERROR;
    }
    current_ = r;
    if (PQresultStatus(r) == PGRES_SINGLE_TUPLE) {
      currentByRow_ = true;
      source_ = Source::Link;
    }
    return SQL_SUCCESS;
  }
  return SQL_NO_DATA;
}

}  // namespace tarnwell
