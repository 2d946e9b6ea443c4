#pragma once
// Rows read one at a time from a server-side cursor that the owning statement declared, through
// a second statement on the same connection. Every move is one "fetch ... from <cursor>" command.
#include <memory>
#include <string>

#include "framework/Odbc.h"
#include "framework/results/Recordset.h"

namespace tarnwell {

class Statement;

class CursorRecordset : public Recordset {
 public:
  // Opens the cursor on a fresh fetch statement and leaves it before its first row.
  explicit CursorRecordset(Statement* owner);
  ~CursorRecordset() override;

  [[nodiscard]] SQLRETURN moveNext() override;
  [[nodiscard]] SQLRETURN movePrior() override;
  [[nodiscard]] SQLRETURN moveRelative(SQLLEN n) override;
  [[nodiscard]] SQLRETURN moveAbsolute(SQLLEN n) override;
  [[nodiscard]] SQLRETURN moveFirst() override;
  [[nodiscard]] SQLRETURN moveLast() override;
  [[nodiscard]] SQLRETURN loadCurrentRow(SQLLEN rowsetIndex, SQLUINTEGER retrieveData) override;

  // Describes the fetch statement's columns in the owner's IRD once.
  [[nodiscard]] virtual SQLRETURN describeColumns();

 private:
  [[nodiscard]] SQLRETURN runFetch(const std::string& command);

  Statement* statement_;  // the owner, which declared the cursor
  std::unique_ptr<Statement> fetchStatement_;
};

}  // namespace tarnwell
