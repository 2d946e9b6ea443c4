// SQLSetPos and SQLBulkOperations: rows are added, changed and removed with SQL texts of our own,
// built from the statement's query, its bound columns and its cursor name, and run through the
// back end's runText like any finished text.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "framework/handles/Connection.h"
#include "framework/descriptors/Descriptor.h"
#include "framework/descriptors/DescriptorRecord.h"
#include "framework/descriptors/ParameterBinding.h"
#include "framework/descriptors/ParameterRendering.h"
#include "framework/results/PositionedSql.h"
#include "framework/results/Recordset.h"
#include "framework/text/SqlTextScanner.h"
#include "framework/handles/Statement.h"

namespace tarnwell {
namespace {

// The messages of a query whose rows cannot be written back; they are errors of the statement, not
// of the server.
constexpr const char* kGeneratedSqlState = "HY000";
constexpr const char* kNoTableForColumns = "At least one bound column must be associated with a table";
constexpr const char* kCalculatedColumn = "All columns must be from a table (not calculations)";
constexpr const char* kNoTableForDelete = "Could not determine table from query";

struct BoundColumn {
  SQLSMALLINT record;
  std::string name;
};

// The rows of one call: any failed row fails the call, so the client learns of it without
// having to walk the row status array.
class RowOutcomes {
 public:
  void note(SQLRETURN rc) noexcept {
    if (!succeeded(rc)) failed_ = true;
    if (rc == SQL_SUCCESS_WITH_INFO) info_ = true;
  }
  [[nodiscard]] SQLRETURN result() const noexcept {
    if (failed_) return SQL_ERROR;
    return info_ ? SQL_SUCCESS_WITH_INFO : SQL_SUCCESS;
  }

 private:
  bool failed_ = false;
  bool info_ = false;
};

// The bound columns of the ARD with their names in the IRD; a message when one has no name.
const char* collectBoundColumns(Descriptor& ard, Descriptor& ird, std::vector<BoundColumn>& columns) {
  for (SQLSMALLINT record = 1; record <= ard.getCount(); ++record) {
    const DescriptorRecord* bound = ard.getRecord(record);
    if (bound == nullptr || bound->getDataPtr() == nullptr) continue;
    const DescriptorRecord* described = record <= ird.getCount() ? ird.getRecord(record) : nullptr;
    if (described == nullptr || described->getName().empty()) return kCalculatedColumn;
    columns.push_back({record, described->getName()});
  }
  return columns.empty() ? kNoTableForColumns : nullptr;
}

// What a row change writes: the query's table and the bound columns; a message when either is
// missing.
const char* findRowChangeTarget(std::string_view tableReference, Descriptor& ard, Descriptor& ird, std::string& table,
                                std::vector<BoundColumn>& columns) {
  table = renderTableReference(tableReference);
  if (table.empty()) return kNoTableForColumns;
  return collectBoundColumns(ard, ird, columns);
}

std::vector<std::string> namesOf(const std::vector<BoundColumn>& columns) {
  std::vector<std::string> names;
  names.reserve(columns.size());
  for (const BoundColumn& column : columns) names.push_back(column.name);
  return names;
}

// The literal of one bound column in row `row`, as the statement's dialect writes a parameter of
// the column's type; SQL_ERROR with its record posted for a value to come at execution time, which
// positioned changes do not take, or a value that cannot be sent.
SQLRETURN columnLiteral(Statement& statement, Descriptor& ard, Descriptor& ird, const BoundColumn& column, SQLULEN row,
                        std::string& literal) {
  const DescriptorRecord& bound = *ard.getRecord(column.record);
  const DescriptorRecord* described = ird.getRecord(column.record);
  ParameterSource source;
  source.number = column.record;
  source.sqlType = described != nullptr ? described->getConciseType() : SQL_VARCHAR;
  source.cType = bound.getConciseType();
  if (source.cType == SQL_C_DEFAULT) source.cType = statement.getConnection()->getDefaultCType(source.sqlType);

  const AppBuffer element = ard.boundElement(bound, source.cType, row);
  const SQLLEN* lengthVariable = element.indicatorOut != nullptr ? element.indicatorOut : element.lengthOut;
  SQLLEN length = SQL_NTS;
  // Row-wise bound structures need not align their length variables.
  if (lengthVariable != nullptr) std::memcpy(&length, lengthVariable, sizeof length);
  if (isDataAtExecution(length)) {
    return statement.getDiagnosticHeader().fail("HYC00", 0, "Data at execution is not supported for positioned changes",
                                                -1, -1);
  }
  source.data = length == SQL_NULL_DATA ? nullptr : element.data;
  source.length = length;
  source.bufferLength = static_cast<SQLLEN>(bound.getLength());
  if (statement.isTracing()) source.trace = statement.getConnection()->getTraceTarget();
  return statement.appendLiteral(renderParameterValue(source), literal);
}

// The literals of one row, or an error posted on the statement.
SQLRETURN rowLiterals(Statement& statement, Descriptor& ard, Descriptor& ird, const std::vector<BoundColumn>& columns,
                      SQLULEN row, std::vector<std::string>& literals) {
  literals.clear();
  for (const BoundColumn& column : columns) {
    std::string literal;
    if (const SQLRETURN rc = columnLiteral(statement, ard, ird, column, row, literal); rc != SQL_SUCCESS) return rc;
    literals.push_back(std::move(literal));
  }
  return SQL_SUCCESS;
}

}  // namespace

std::string Statement::getTableFromQuery(const std::string& text) { return tableFromQuery(text); }

SQLRETURN Statement::setPos(SQLSETPOSIROW rowNumber, SQLUSMALLINT operation, SQLUSMALLINT lockType) {
  if (getConcurrency() == SQL_CONCUR_READ_ONLY &&
      (operation == SQL_UPDATE || operation == SQL_DELETE || operation == SQL_ADD)) {
    return diagnostics_.fail("HY092");
  }
  SQLUINTEGER attributes = getCursorAttributes1();
  // Changing a row in place means "where current of" a cursor on the server; without one the
  // statement cannot do it, whatever the connection reports for the cursor type.
  if (!cursorDeclared_) attributes &= ~static_cast<SQLUINTEGER>(SQL_CA1_POS_UPDATE | SQL_CA1_POS_DELETE);
  const auto refuse = [&](const char* message) { return diagnostics_.fail("HYC00", 0, message); };
  switch (operation) {
    case SQL_POSITION:
      if ((attributes & SQL_CA1_POS_POSITION) == 0) return refuse("Cursor does not support row positioning");
      // The row is one of the rowset: the rowset itself stays where it is.
      return positionInRowset(rowNumber);
    case SQL_REFRESH:
      if ((attributes & SQL_CA1_POS_REFRESH) == 0) return refuse("Cursor does not support refreshing rows");
      return refreshRowset(rowNumber);
    case SQL_UPDATE:
      if ((attributes & SQL_CA1_POS_UPDATE) == 0) return refuse("Cursor does not support updating rows");
      return updateRows(static_cast<SQLLEN>(rowNumber), lockType);
    case SQL_DELETE:
      if ((attributes & SQL_CA1_POS_DELETE) == 0) return refuse("Cursor does not support deleting rows");
      return deleteRows(static_cast<SQLLEN>(rowNumber), lockType);
    case SQL_ADD:
      if ((attributes & SQL_CA1_BULK_ADD) == 0) return refuse("Cursor does not support adding rows");
      if (rowNumber > static_cast<SQLSETPOSIROW>(INT32_MAX)) {
        return diagnostics_.fail("HY107");
      }
      return insertRows(static_cast<SQLINTEGER>(rowNumber), lockType);
    default: return diagnostics_.fail("HY092");
  }
}

SQLRETURN Statement::bulkOperations(SQLSMALLINT operation) {
  if (operation == SQL_ADD) return insertRows(-1, 0);
  return diagnostics_.fail("HYC00");
}

SQLRETURN Statement::insertRows(SQLINTEGER rowNumber, SQLUSMALLINT) {
  std::string table;
  std::vector<BoundColumn> columns;
  if (const char* problem = findRowChangeTarget(getTableFromQuery(text_), *currentArd_, *ird_, table, columns)) {
    return diagnostics_.fail(kGeneratedSqlState, 0, problem);
  }
  const SQLULEN arraySize = std::max<SQLULEN>(1, currentArd_->getArraySize());
  SQLULEN first = 0;
  SQLULEN end = arraySize;
  if (rowNumber > 0) {
    if (static_cast<SQLULEN>(rowNumber) > arraySize) {
      return diagnostics_.fail("HY107");
    }
    first = static_cast<SQLULEN>(rowNumber) - 1;
    end = first + 1;
  } else if (rowNumber < -1) {
    return diagnostics_.fail("HY107");
  }

  const std::vector<std::string> names = namesOf(columns);
  SQLUSMALLINT* status = getRowStatusPtr();
  RowOutcomes outcomes;
  std::vector<std::string> literals;
  for (SQLULEN row = first; row < end; ++row) {
    SQLRETURN rc = rowLiterals(*this, *currentArd_, *ird_, columns, row, literals);
    if (succeeded(rc)) rc = executeRowInsert(buildInsertText(table, names, literals), static_cast<SQLLEN>(row));
    if (status != nullptr) status[row] = succeeded(rc) ? SQL_ROW_ADDED : SQL_ROW_ERROR;
    outcomes.note(rc);
  }
  return outcomes.result();
}

SQLRETURN Statement::executeRowInsert(const std::string& text, SQLLEN row) { return runText(text, row); }

SQLRETURN Statement::openRowsetRange(SQLLEN rowNumber, SQLLEN& first, SQLLEN& end) {
  const SQLLEN rowsetSize = static_cast<SQLLEN>(std::max<SQLULEN>(1, currentArd_->getArraySize()));
  if (rowNumber < 0 || rowNumber > rowsetSize) return diagnostics_.fail("HY107");
  first = rowNumber == 0 ? 0 : rowNumber - 1;
  end = rowNumber == 0 ? std::min(rowIndex_, rowsetSize) : rowNumber;
  // The fetch left the server cursor on the rowset's last row.
  const SQLLEN back = rowIndex_ - first - 1;
  if (back > 0 && resultSet_ != nullptr) static_cast<void>(resultSet_->moveRelative(-back));
  return SQL_SUCCESS;
}

SQLRETURN Statement::updateRows(SQLLEN rowNumber, SQLUSMALLINT) {
  std::string table;
  std::vector<BoundColumn> columns;
  if (const char* problem = findRowChangeTarget(getTableFromQuery(text_), *currentArd_, *ird_, table, columns)) {
    return diagnostics_.fail(kGeneratedSqlState, 0, problem);
  }
  if (!cursorDeclared_) {
    return diagnostics_.fail("HYC00", 0, "Cursor does not support updating rows");
  }
  SQLLEN first = 0;
  SQLLEN end = 0;
  if (const SQLRETURN rc = openRowsetRange(rowNumber, first, end); rc != SQL_SUCCESS) return rc;

  const std::vector<std::string> names = namesOf(columns);
  const std::string cursorName = ensureCursorName();
  SQLUSMALLINT* operations = getRowOperationPtr();
  SQLUSMALLINT* status = getRowStatusPtr();
  RowOutcomes outcomes;
  std::vector<std::string> literals;
  for (rowIndex_ = first; rowIndex_ < end;) {
    const SQLLEN row = rowIndex_;
    if (operations == nullptr || operations[row] != SQL_ROW_IGNORE) {
      SQLRETURN rc = rowLiterals(*this, *currentArd_, *ird_, columns, static_cast<SQLULEN>(row), literals);
      if (succeeded(rc)) {
        // The text runs on the same statement; the rows being updated must survive it.
        std::unique_ptr<Recordset> remembered = std::move(resultSet_);
        rc = runText(buildUpdateText(table, names, literals, cursorName), 0);
        setResultSet(std::move(remembered));
      }
      if (status != nullptr) status[row] = succeeded(rc) ? SQL_ROW_UPDATED : SQL_ROW_ERROR;
      outcomes.note(rc);
    }
    if (resultSet_ != nullptr) static_cast<void>(resultSet_->moveNext());
    rowIndex_ = row + 1;
  }
  return outcomes.result();
}

SQLRETURN Statement::deleteRows(SQLLEN rowNumber, SQLUSMALLINT) {
  const std::string table = renderTableReference(getTableFromQuery(text_));
  if (table.empty()) {
    return diagnostics_.fail(kGeneratedSqlState, 0, kNoTableForDelete);
  }
  if (!cursorDeclared_) {
    return diagnostics_.fail("HYC00", 0, "Cursor does not support deleting rows");
  }
  SQLLEN first = 0;
  SQLLEN end = 0;
  if (const SQLRETURN rc = openRowsetRange(rowNumber, first, end); rc != SQL_SUCCESS) return rc;

  static_cast<void>(ird_->clear());
  fetchedRowCount_ = 0;
  SQLUSMALLINT* status = getRowStatusPtr();
  const SQLULEN statusCount = getRowArraySize();
  if (status != nullptr) std::fill(status, status + statusCount, static_cast<SQLUSMALLINT>(SQL_ROW_SUCCESS));

  const std::string text = buildDeleteText(table, ensureCursorName());
  SQLUSMALLINT* operations = getRowOperationPtr();
  RowOutcomes outcomes;
  for (rowIndex_ = first; rowIndex_ < end;) {
    const SQLLEN row = rowIndex_;
    if (operations == nullptr || operations[row] != SQL_ROW_IGNORE) {
      const SQLRETURN rc = runText(text, 0);
      if (status != nullptr) status[row] = succeeded(rc) ? SQL_ROW_DELETED : SQL_ROW_ERROR;
      outcomes.note(rc);
    }
    if (resultSet_ != nullptr) static_cast<void>(resultSet_->moveNext());
    rowIndex_ = row + 1;
  }
  return outcomes.result();
}

}  // namespace tarnwell
