#include "dialect/ReadOnlyTransaction.h"

#include <algorithm>

#include "dialect/ReadOnlyGuard.h"
#include "framework/handles/Connection.h"
#include "framework/handles/Statement.h"

namespace tarnwell {

void ReadOnlyTransaction::reset(bool held, bool readersOutlive) noexcept {
  held_ = held;
  readersOutlive_ = readersOutlive;
  readOnly_ = false;
  readers_.clear();
}

ReadOnlyTransaction::Work::Work(ReadOnlyTransaction& transaction, const void* reader, bool clientText) noexcept
    : transaction_(transaction),
      reader_(reader),
      clientText_(clientText),
      entered_(transaction.held_),
      acting_(transaction.held_ && transaction.depth_ == 0) {
  if (entered_) ++transaction_.depth_;
}

ReadOnlyTransaction::Work::~Work() {
  // A call that ended before it said how it went counts as failed.
  if (acting_) transaction_.afterWork(reader_, SQL_ERROR, false);
  if (entered_ && transaction_.depth_ > 0) --transaction_.depth_;
}

SQLRETURN ReadOnlyTransaction::Work::begin(DiagnosticHeader& diagnostics) {
  if (!acting_) return SQL_SUCCESS;
  // The reader's earlier result gives way to what it runs now.
  std::erase(transaction_.readers_, reader_);
  if (!clientText_ || transaction_.readOnly_) return SQL_SUCCESS;
  return transaction_.makeReadOnly(diagnostics);
}

SQLRETURN ReadOnlyTransaction::makeReadOnly(DiagnosticHeader& diagnostics) {
  const SQLRETURN rc = session_.makeTransactionReadOnly(diagnostics);
  readOnly_ = succeeded(rc);
  return readOnly_ ? SQL_SUCCESS : SQL_ERROR;
}

void ReadOnlyTransaction::afterWork(const void* reader, SQLRETURN rc, bool holds) {
  if (!held_) return;  // the session ended meanwhile
  if (!succeeded(rc) && rc != SQL_NEED_DATA && rc != SQL_NO_DATA) readOnly_ = false;
  if (rc == SQL_NEED_DATA) return;  // data at execution goes on
  if (holds && std::find(readers_.begin(), readers_.end(), reader) == readers_.end()) readers_.push_back(reader);
  // With autocommit off the transaction lasts until the client ends it.
  if (session_.autocommits() && readers_.empty()) rollback();
}

void ReadOnlyTransaction::closeResults() {
  // Taken out first: a reader that ends its result now comes back through release().
  std::vector<const void*> readers;
  readers.swap(readers_);
  if (!readers.empty()) session_.closeReaders(readers);
}

void ReadOnlyTransaction::ended() noexcept {
  readOnly_ = false;
  readers_.clear();
}

void ReadOnlyTransaction::release(const void* reader) {
  const auto found = std::find(readers_.begin(), readers_.end(), reader);
  if (found == readers_.end()) return;
  readers_.erase(found);
  if (held_ && depth_ == 0 && readers_.empty() && session_.autocommits()) rollback();
}

void ReadOnlyTransaction::rollback() {
  closeResults();
  ended();
  session_.rollbackTransaction();
}

bool refusedAsReadOnly(Statement& statement, Connection& connection, const ReadOnlyTransaction& transaction,
                       const std::string& text) {
  if (connection.getAccessMode() != SQL_MODE_READ_ONLY) return false;
  if (!readOnlyGuardRefuses(text, connection.getSqlTextRules(), transaction.isHeld())) return false;
  if (statement.isTracing()) statement.trace("// read-only data source refuses: " + text);
  statement.getDiagnosticHeader().postDiagnostic(kReadOnlyState, kReadOnlyNative, kReadOnlyMessage, -1, -1);
  return true;
}

}  // namespace tarnwell
