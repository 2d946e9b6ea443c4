// Parameter arrays with bound values inside the client's transaction on an adapted PostgreSQL
// session. psqlODBC runs an array in batches of rows written into one text each, with one
// savepoint of its own in front of the batches: when a row fails, it goes back to that savepoint,
// so rows of earlier batches that it reported as kept are gone, and with the first batch failing as
// the transaction's first statement nothing stays. The repeater sets a savepoint of its own in
// front of the array; when a row fails it goes back to it and runs every row apart (the driver
// told to ignore all rows but one), so that each row that works is kept, each one that fails undoes
// only itself, and every status says which.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "dialect/TransactionBlockRefusal.h"
#include "framework/descriptors/Descriptor.h"
#include "framework/descriptors/ParameterBinding.h"
#include "repeater/AdaptedDiagnostics.h"
#include "repeater/ODBCRepeaterConnection.h"
#include "repeater/ODBCRepeaterStatement.h"

namespace tarnwell {

namespace {

// psqlODBC sets no savepoint of its own in front of a transaction's first statement of work, nor
// after statements it reads as transaction control alone (by their first word): should the array
// fail there, it rolls the whole transaction back, this savepoint and a client's SAVEPOINT that
// opened the transaction with it. Behind a comment the savepoint is a statement of work to psqlODBC,
// which then guards the array with a savepoint of its own and undoes only the array's failure.
constexpr char kRowsSavepoint[] = "/* rows */ SAVEPOINT tarnwell_rows";
constexpr char kRowsRollback[] = "ROLLBACK TO SAVEPOINT tarnwell_rows";
constexpr char kRowsRelease[] = "RELEASE SAVEPOINT tarnwell_rows";
constexpr char kOwnBegin[] = "BEGIN";
constexpr char kOwnCommit[] = "COMMIT";

[[nodiscard]] constexpr bool rowFailed(SQLUSMALLINT status) noexcept { return status == SQL_PARAM_ERROR; }

}  // namespace

bool ODBCRepeaterStatement::arrayTakesDataAtExecution() const {
  const BoundArrayLayout layout = parameterLayout();
  if (layout.rows <= 1) return false;
  for (const auto& [number, b] : parameterBindings_) {
    if (b.indicator == nullptr || !usedByText(b) || b.ioType == SQL_PARAM_OUTPUT) continue;
    for (SQLULEN row = 0; row < layout.rows; ++row) {
      SQLLEN given = 0;
      std::memcpy(&given, layout.indicator(b.indicator, row), sizeof given);
      if (isDataAtExecution(given)) return true;
    }
  }
  return false;
}

SQLRETURN ODBCRepeaterStatement::refuseDataAtExecutionArray() {
  // psqlODBC asks for every row's value with the first row's token, so a client that finds the value
  // by its token sends that one for every row, and all rows answer success: such an array is refused
  // before anything reaches the server.
  if (!owner_->isPostgres() || !arrayTakesDataAtExecution()) return SQL_SUCCESS;
  if (SQLULEN* processed = getImpParamDesc()->getRowsProcessedPtr(); processed != nullptr) *processed = 0;
  if (SQLUSMALLINT* statuses = getImpParamDesc()->getArrayStatusPtr(); statuses != nullptr)
    std::fill_n(statuses, parameterLayout().rows, static_cast<SQLUSMALLINT>(SQL_PARAM_UNUSED));
  if (isTracing()) trace("// a parameter array with data at execution is refused");
  // The data source's ParameterBinding=No is advice only where this connection read it.
  const std::string message =
      std::string(
          "A parameter array whose values are sent at execution cannot be passed to this data source's "
          "driver, which asks for every row's value with the first row's token; send the rows one at a "
          "time") +
      (owner_->parameterModeIsSettable() ? ", bind the values, or set ParameterBinding=No in the data source"
                                         : " or bind the values") +
      ". Nothing was run";
  return diagnostics_.fail("HYC00", 0, message.c_str());
}

bool ODBCRepeaterStatement::runsRowsApart() {
  const BoundArrayLayout layout = parameterLayout();
  if (layout.rows <= 1 || !owner_->isPostgres() || owner_->readOnlyTransaction().isHeld() ||
      !owner_->transaction().isOpen())
    return false;
  // Rows whose values come at execution run as the driver runs them: they cannot be asked for twice.
  return !arrayTakesDataAtExecution();
}

bool ODBCRepeaterStatement::runsRowsInOwnTransaction(const std::string& text) {
  const BoundArrayLayout layout = parameterLayout();
  if (layout.rows <= 1 || !owner_->isPostgres() || !owner_->transaction().follows() || owner_->transaction().isOpen())
    return false;
  // Nor does a text that handles the transaction itself, or that cannot run inside one.
  if (controlOf(text).handlesTransaction() || refusedInTransactionBlock(text, owner_->getSqlTextRules())) return false;
  return !arrayTakesDataAtExecution();
}

SQLRETURN ODBCRepeaterStatement::runRowsInOwnTransaction(const std::string& text, bool prepared, SQLLEN& affected) {
  DiagnosticHeader failures(nullptr);
  if (failed(owner_->runOnAdaptedConnection(kOwnBegin, nullptr, &failures))) return runArrayOnDriver(text, prepared);
  if (isTracing()) trace("// the array runs in a transaction of the repeater's own");
  const SQLRETURN rc = runRowsInTransaction(text, prepared, affected);
  // Where a row took the transaction with it, the commit ends nothing, and says so without failing.
  if (succeeded(owner_->runOnAdaptedConnection(kOwnCommit, nullptr, &failures))) return rc;
  // The commit kept nothing (a constraint checked at commit): no row stands.
  if (SQLUSMALLINT* statuses = getImpParamDesc()->getArrayStatusPtr(); statuses != nullptr) {
    for (SQLULEN r = 0; r < parameterLayout().rows; ++r)
      if (statuses[r] == SQL_PARAM_SUCCESS || statuses[r] == SQL_PARAM_SUCCESS_WITH_INFO) statuses[r] = SQL_PARAM_ERROR;
  }
  diagnostics_.postCopiesOf(failures);
  recordsTaken_ = true;
  affected = -1;
  return SQL_ERROR;
}

SQLLEN ODBCRepeaterStatement::driverRowsChanged() {
  const AdaptedDriverFunctions& f = functions();
  if (f.SQLRowCount == nullptr || isDetached()) return -1;
  SQLLEN total = 0;
  for (;;) {
    SQLLEN count = -1;
    if (!succeeded(f.SQLRowCount(driverStatement_, &count)) || count < 0) return -1;
    total += count;
    if (f.SQLMoreResults == nullptr || !succeeded(f.SQLMoreResults(driverStatement_))) return total;
  }
}

SQLRETURN ODBCRepeaterStatement::setDriverStatementPointer(SQLINTEGER attribute, SQLPOINTER value) {
  const AdaptedDriverFunctions& f = functions();
  if (f.SQLSetStmtAttr != nullptr) return f.SQLSetStmtAttr(driverStatement_, attribute, value, SQL_IS_POINTER);
  if (f.SQLSetStmtAttrW != nullptr) return f.SQLSetStmtAttrW(driverStatement_, attribute, value, SQL_IS_POINTER);
  return SQL_ERROR;
}

SQLRETURN ODBCRepeaterStatement::runRowsInTransaction(const std::string& text, bool prepared, SQLLEN& affected) {
  const SQLULEN rows = parameterLayout().rows;
  // The driver writes into arrays of the repeater's while the rows run; the client's get what
  // became of each row at the end.
  std::vector<SQLUSMALLINT> statuses(rows, SQL_PARAM_UNUSED);
  SQLULEN processed = 0;
  SQLUSMALLINT* clientStatuses = getImpParamDesc()->getArrayStatusPtr();
  SQLULEN* clientProcessed = getImpParamDesc()->getRowsProcessedPtr();
  SQLUSMALLINT* clientOperations = getAppParamDesc()->getArrayStatusPtr();
  // The rows to run: the client's, less those refused before the driver saw them.
  const SQLUSMALLINT* runs = rowOperations();
  if (failed(setDriverStatementPointer(SQL_ATTR_PARAM_STATUS_PTR, statuses.data())) ||
      failed(setDriverStatementPointer(SQL_ATTR_PARAMS_PROCESSED_PTR, &processed)))
    return runOnDriver(text, prepared);
  const auto giveBack = [&] {
    (void)setDriverStatementPointer(SQL_ATTR_PARAM_STATUS_PTR, clientStatuses);
    (void)setDriverStatementPointer(SQL_ATTR_PARAMS_PROCESSED_PTR, clientProcessed);
    (void)setDriverStatementPointer(SQL_ATTR_PARAM_OPERATION_PTR, clientOperations);
    if (clientStatuses != nullptr) std::memcpy(clientStatuses, statuses.data(), rows * sizeof(SQLUSMALLINT));
    if (clientProcessed != nullptr) *clientProcessed = processed;
  };

  const bool standing = succeeded(owner_->runOnAdaptedConnection(kRowsSavepoint));
  SQLRETURN rc = runOnDriver(text, prepared);
  bool anyFailed = rc == SQL_ERROR;
  for (const SQLUSMALLINT status : statuses) anyFailed = anyFailed || rowFailed(status);
  // A link that went with the array takes the transaction and every row of it: nothing more is
  // asked of the driver (below, the way back to the savepoint is refused).
  if (anyFailed) {
    // Read apart, so that the rows run again apart report their own records in their place.
    DiagnosticHeader batch(nullptr);
    postAdaptedRecords(functions(), SQL_HANDLE_STMT, driverStatement_, batch, driverCodePage());
    owner_->checkLinkAfterFailure(batch);
  }
  if (!standing || !anyFailed) {
    if (standing) (void)owner_->runOnAdaptedConnection(kRowsRelease);
    giveBack();
    return rc;
  }

  // Back to where the array began: none of its rows stays. The driver's batch record says nothing
  // of which row failed; each row's own does.
  if (isTracing()) trace("// a row of the array failed: its rows run again apart");
  if (failed(owner_->runOnAdaptedConnection(kRowsRollback))) {
    // The failure took the transaction with it: no row is kept.
    takeDriverRecords();
    for (SQLUSMALLINT& status : statuses)
      if (!rowFailed(status)) status = SQL_PARAM_UNUSED;
    owner_->transaction().afterFailure(diagnostics_);
    giveBack();
    return SQL_ERROR;
  }
  std::vector<SQLUSMALLINT> operations(rows, SQL_PARAM_IGNORE);
  (void)setDriverStatementPointer(SQL_ATTR_PARAM_OPERATION_PTR, operations.data());
  std::vector<SQLUSMALLINT> outcomes(rows, SQL_PARAM_UNUSED);
  SQLULEN succeededRows = 0;
  SQLULEN failedRows = 0;
  affected = -1;
  for (SQLULEN r = 0; r < rows && !owner_->linkLost(); ++r) {
    if (runs != nullptr && runs[r] == SQL_PARAM_IGNORE) continue;
    // A row of a text that returns rows leaves its result open, which the driver would not run the
    // next row beside.
    if (hasResultColumns() && functions().SQLFreeStmt != nullptr)
      (void)functions().SQLFreeStmt(driverStatement_, SQL_CLOSE);
    operations[r] = SQL_PARAM_PROCEED;
    const SQLRETURN one = runOnDriver(text, prepared);
    operations[r] = SQL_PARAM_IGNORE;
    if (one == SQL_ERROR) {
      outcomes[r] = SQL_PARAM_ERROR;
      ++failedRows;
      const std::size_t before = diagnostics_.getRecordCount();
      if (driverStatement_ != SQL_NULL_HSTMT)
        postAdaptedRecords(functions(), SQL_HANDLE_STMT, driverStatement_, diagnostics_, driverCodePage());
      const std::size_t posted = diagnostics_.getRecordCount() - before;
      if (posted > 0) diagnostics_.setRowNumberOfNewest(posted, static_cast<SQLLEN>(r) + 1);
      owner_->checkLinkAfterFailure(diagnostics_);
      continue;
    }
    outcomes[r] = one == SQL_SUCCESS_WITH_INFO ? SQL_PARAM_SUCCESS_WITH_INFO : SQL_PARAM_SUCCESS;
    ++succeededRows;
    SQLLEN count = -1;
    if (functions().SQLRowCount != nullptr && succeeded(functions().SQLRowCount(driverStatement_, &count)) &&
        count >= 0)
      affected = (affected < 0 ? 0 : affected) + count;
  }
  recordsTaken_ = true;
  statuses = outcomes;
  processed = rows;
  // The savepoint still stands unless a row took the transaction with it; then nothing is kept.
  if (failed(owner_->runOnAdaptedConnection(kRowsRelease))) {
    if (isTracing()) trace("// the array's savepoint is gone: the transaction went with a row");
    for (SQLUSMALLINT& status : statuses)
      if (!rowFailed(status)) status = SQL_PARAM_UNUSED;
    owner_->transaction().afterFailure(diagnostics_);
    succeededRows = 0;
  }
  giveBack();
  if (failedRows == 0) return SQL_SUCCESS;
  return succeededRows == 0 ? SQL_ERROR : SQL_SUCCESS_WITH_INFO;
}

}  // namespace tarnwell
