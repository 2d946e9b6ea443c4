#include "postgres/PostgresRecordset.h"

#include "framework/Descriptor.h"
#include "framework/DescriptorRecord.h"
#include "postgres/PostgresStatement.h"

namespace tarnwell {

namespace {

constexpr uint32_t kBoolOid = 16;
// Booleans are published as the digits a client converting to a number or bit expects.
constexpr const char kTrueText[] = "1";
constexpr const char kFalseText[] = "0";

}  // namespace

PostgresRecordset::PostgresRecordset(PostgresStatement* statement)
    : Recordset(statement), statement_(statement), result_(statement->getResult()) {
  currentRow_ = -1;
  const int columns = result_ ? PQnfields(result_) : 0;
  booleanColumns_.resize(static_cast<std::size_t>(columns > 0 ? columns : 0));
  for (int c = 0; c < columns; ++c) booleanColumns_[static_cast<std::size_t>(c)] = PQftype(result_, c) == kBoolOid;
}

SQLLEN PostgresRecordset::rowCount() const { return result_ ? PQntuples(result_) : 0; }

SQLRETURN PostgresRecordset::moveNext() {
  const SQLLEN n = rowCount();
  if (currentRow_ + 1 < n) {
    ++currentRow_;
    return SQL_SUCCESS;
  }
  currentRow_ = n;
  return SQL_NO_DATA;
}

SQLRETURN PostgresRecordset::movePrior() {
  if (currentRow_ - 1 < 0) {
    currentRow_ = -1;
    return SQL_NO_DATA;
  }
  --currentRow_;
  return SQL_SUCCESS;
}

SQLRETURN PostgresRecordset::moveRelative(SQLLEN offset) {
  // Saturating: the target is only compared with the bounds, never used past them.
  SQLLEN target;
  if (__builtin_add_overflow(currentRow_, offset, &target)) target = offset < 0 ? -1 : rowCount();
  return moveToIndex(target);
}

// The position layer counts rows from 1, as SQLFetchScroll does; the cursor itself counts from 0.
SQLRETURN PostgresRecordset::moveAbsolute(SQLLEN row) { return moveToIndex(row < 1 ? -1 : row - 1); }

SQLRETURN PostgresRecordset::moveToIndex(SQLLEN row) {
  const SQLLEN n = rowCount();
  if (row < 0) {
    currentRow_ = -1;
    return SQL_NO_DATA;
  }
  if (row >= n) {
    currentRow_ = n;
    return SQL_NO_DATA;
  }
  currentRow_ = row;
  return SQL_SUCCESS;
}

SQLRETURN PostgresRecordset::moveFirst() {
  if (rowCount() < 1) {
    currentRow_ = -1;
    return SQL_NO_DATA;
  }
  currentRow_ = 0;
  return SQL_SUCCESS;
}

SQLRETURN PostgresRecordset::moveLast() {
  const SQLLEN n = rowCount();
  if (n < 1) {
    currentRow_ = n;
    return SQL_NO_DATA;
  }
  currentRow_ = n - 1;
  return SQL_SUCCESS;
}

SQLRETURN PostgresRecordset::loadCurrentRow(SQLLEN i, SQLUINTEGER retrieveData) {
  if (!result_ || currentRow_ < 0 || currentRow_ >= rowCount() || retrieveData == 0 || i < 0) return SQL_SUCCESS;
  Descriptor* ird = statement_->getImpRowDesc();
  if (!ird) return SQL_SUCCESS;
  const SQLLEN slots = ird->getArraySize() > 0 ? static_cast<SQLLEN>(ird->getArraySize()) : 1;
  if (i >= slots) return SQL_SUCCESS;
  const int row = static_cast<int>(currentRow_);
  const int columns = static_cast<int>(booleanColumns_.size());
  // A failed execution may have emptied the IRD under an older result: publish only what is described.
  const int described = static_cast<int>(ird->getCount());
  for (int c = 0; c < columns && c < described; ++c) {
    DescriptorRecord* record = ird->getRecord(static_cast<SQLSMALLINT>(c + 1));
    if (!record) continue;
    auto* values = static_cast<const char**>(record->getDataPtr());
    SQLLEN* indicators = record->getIndicatorPtr();
    SQLLEN* lengths = record->getOctetLengthPtr();
    if (PQgetisnull(result_, row, c)) {
      if (values) values[i] = nullptr;
      if (lengths) lengths[i] = 0;
      if (indicators) indicators[i] = SQL_NULL_DATA;
      continue;
    }
    if (values) {
      const char* text = PQgetvalue(result_, row, c);
      if (booleanColumns_[static_cast<std::size_t>(c)] != 0)
        values[i] = text[0] == 't' ? kTrueText : (text[0] == 'f' ? kFalseText : text);
      else
        values[i] = text;
    }
    if (indicators) indicators[i] = 0;
    if (lengths) lengths[i] = PQgetlength(result_, row, c);
  }
  return SQL_SUCCESS;
}

}  // namespace tarnwell
