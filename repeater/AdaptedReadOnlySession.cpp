#include "repeater/AdaptedReadOnlySession.h"

#include <algorithm>
#include <array>
#include <string>

#include "framework/diagnostics/DiagnosticHeader.h"
#include "repeater/AdaptedDiagnostics.h"
#include "repeater/ODBCRepeaterConnection.h"

namespace tarnwell {

SQLRETURN AdaptedReadOnlySession::makeTransactionReadOnly(DiagnosticHeader& diagnostics) {
  const AdaptedDriverFunctions& f = connection_.functions();
  const SQLHDBC connection = connection_.getDriverConnectionHandle();
  SQLHSTMT statement = SQL_NULL_HSTMT;
  SQLRETURN rc = SQL_ERROR;
  if (f.SQLAllocHandle != nullptr) rc = f.SQLAllocHandle(SQL_HANDLE_STMT, connection, &statement);
  if (!succeeded(rc) && f.SQLAllocStmt != nullptr) rc = f.SQLAllocStmt(connection, &statement);
  if (!succeeded(rc) || statement == SQL_NULL_HSTMT) {
    connection_.postStatementAllocationFailure(f.SQLAllocHandle == nullptr && f.SQLAllocStmt == nullptr);
    diagnostics.postDiagnostic("HY000", 0, "The transaction could not be made read-only", -1, -1);
    return SQL_ERROR;
  }
  // The adapted driver opens the transaction itself (it is in manual-commit mode): the text only
  // makes it read-only.
  if (f.SQLExecDirect != nullptr) {
    rc = f.SQLExecDirect(statement, reinterpret_cast<SQLCHAR*>(const_cast<char*>(kMakeTransactionReadOnly)), SQL_NTS);
  } else if (f.SQLExecDirectW != nullptr) {
    std::array<SQLWCHAR, sizeof kMakeTransactionReadOnly> wide{};
    std::copy(std::begin(kMakeTransactionReadOnly), std::end(kMakeTransactionReadOnly), wide.begin());
    rc = f.SQLExecDirectW(statement, wide.data(), SQL_NTS);
  }
  if (!succeeded(rc)) {
    const std::size_t before = diagnostics.getRecordCount();
    postAdaptedRecords(f, SQL_HANDLE_STMT, statement, diagnostics);
    if (diagnostics.getRecordCount() == before)
      diagnostics.postDiagnostic("HY000", 0, "The transaction could not be made read-only", -1, -1);
  }
  if (f.SQLFreeHandle != nullptr)
    (void)f.SQLFreeHandle(SQL_HANDLE_STMT, statement);
  else if (f.SQLFreeStmt != nullptr)
    (void)f.SQLFreeStmt(statement, SQL_DROP);
  if (connection_.isTracing()) connection_.trace("// transaction made read-only  ret: " + std::to_string(rc));
  if (!succeeded(rc)) connection_.checkLinkAfterFailure();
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
