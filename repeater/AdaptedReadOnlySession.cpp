#include "repeater/AdaptedReadOnlySession.h"

#include <string>
#include <vector>

#include "framework/diagnostics/DiagnosticHeader.h"
#include "repeater/AdaptedDiagnostics.h"
#include "repeater/ODBCRepeaterConnection.h"

namespace tarnwell {

namespace {

// SET TRANSACTION READ ONLY, then the query of AdaptedSessionText::kReadQuery.
constexpr char kMakeReadOnlyAndReadSession[] =
    "SET TRANSACTION READ ONLY; SELECT pg_catalog.current_setting('client_encoding'), "
    "pg_catalog.current_setting('standard_conforming_strings')";

}  // namespace

SQLRETURN AdaptedReadOnlySession::makeTransactionReadOnly(DiagnosticHeader& diagnostics) {
  // The adapted driver opens the transaction itself (it is in manual-commit mode): the text only
  // makes it read-only, and its query, which takes the snapshot, reads how the session reads text
  // in this transaction as well.
  std::vector<std::string> row;
  DiagnosticHeader failures(nullptr);
  const SQLRETURN rc = connection_.runOnAdaptedConnection(kMakeReadOnlyAndReadSession, &row, &failures);
  if (succeeded(rc) && row.size() >= 2) connection_.takeSessionText(row[0], row[1]);
  if (const DiagnosticRecord* reason = failures.getRecord(1);
      !succeeded(rc) && reason != nullptr && reason->getSqlstate() == kFailedTransactionState) {
    // A failed transaction is one made read-only before (the session holds no other kind), and it
    // runs nothing but its end or a rollback to one of its savepoints (the savepoint a question of the
    // front's own set in front of itself), which leave it read-only with its snapshot: the text goes
    // on, and what the server refuses in it comes back from the server.
    if (connection_.isTracing()) connection_.trace("// the read-only transaction has failed: the text goes on");
    return SQL_SUCCESS;
  }
  const std::size_t before = diagnostics.getRecordCount();
  diagnostics.postCopiesOf(failures);
  if (!succeeded(rc) && diagnostics.getRecordCount() == before)
    diagnostics.postDiagnostic("HY000", 0, "The transaction could not be made read-only", -1, -1);
  if (connection_.isTracing()) connection_.trace("// transaction made read-only  ret: " + std::to_string(rc));
  if (!succeeded(rc)) connection_.checkLinkAfterFailure(failures);
  return succeeded(rc) ? SQL_SUCCESS : SQL_ERROR;
}

void AdaptedReadOnlySession::closeReaders(const std::vector<const void*>& readers) {
  const AdaptedDriverFunctions& f = connection_.functions();
  if (f.SQLFreeStmt == nullptr) return;
  for (const void* reader : readers) (void)f.SQLFreeStmt(const_cast<void*>(reader), SQL_CLOSE);
}

bool AdaptedReadOnlySession::autocommits() const { return connection_.getAutocommit() != SQL_AUTOCOMMIT_OFF; }

void AdaptedReadOnlySession::rollbackTransaction() {
  const AdaptedDriverFunctions& f = connection_.functions();
  const SQLHDBC connection = connection_.getDriverConnectionHandle();
  if (!connection_.isConnected() || connection == SQL_NULL_HDBC) return;
  SQLRETURN rc = SQL_ERROR;
  if (f.SQLEndTran != nullptr)
    rc = f.SQLEndTran(SQL_HANDLE_DBC, connection, SQL_ROLLBACK);
  else if (f.SQLTransact != nullptr)
    rc = f.SQLTransact(SQL_NULL_HENV, connection, SQL_ROLLBACK);
  if (connection_.isTracing()) connection_.trace("// read-only transaction ended  ret: " + std::to_string(rc));
}

}  // namespace tarnwell
