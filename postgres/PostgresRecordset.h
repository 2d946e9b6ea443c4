#pragma once
// The rows of a libpq result, published cell by cell into the statement's IRD without copying.
#include <libpq-fe.h>

#include <vector>

#include "framework/Recordset.h"

namespace tarnwell {

class PostgresStatement;

class PostgresRecordset : public Recordset {
 public:
  explicit PostgresRecordset(PostgresStatement* statement);
  ~PostgresRecordset() override = default;

  [[nodiscard]] SQLRETURN moveNext() override;
  [[nodiscard]] SQLRETURN movePrior() override;
  [[nodiscard]] SQLRETURN moveRelative(SQLLEN offset) override;
  [[nodiscard]] SQLRETURN moveAbsolute(SQLLEN row) override;
  [[nodiscard]] SQLRETURN moveFirst() override;
  [[nodiscard]] SQLRETURN moveLast() override;
  [[nodiscard]] SQLLEN getCurrentRow() const override { return currentRow_; }
  [[nodiscard]] SQLRETURN loadCurrentRow(SQLLEN rowsetIndex, SQLUINTEGER retrieveData) override;

 private:
  [[nodiscard]] SQLLEN rowCount() const;
  // Moves to a 0-based row; below 0 stands before the first row, at or past the count after the last.
  [[nodiscard]] SQLRETURN moveToIndex(SQLLEN row);

  PostgresStatement* statement_;
  const PGresult* result_;
  // Per column of the result: 1 where it is a boolean (looked up once, not per cell).
  std::vector<unsigned char> booleanColumns_;
};

}  // namespace tarnwell
