#pragma once
// The cursor over the rows of a statement's current result.
//
// The statement's position layer moves it; loadCurrentRow then exposes the current row through
// the owner's IRD (value pointers, indicators and octet lengths at one array element), from
// where bound columns and SQLGetData convert the values into application buffers.
//
// Contract of the moves: SQL_SUCCESS when the cursor stands on a row afterwards, SQL_NO_DATA when
// it does not. moveAbsolute takes a 1-based row number, moveRelative a signed distance.
#include "framework/Odbc.h"

namespace tarnwell {

class Descriptor;

// What a result set needs of the statement that owns it: the IRD through which the current row is
// exposed. The statement implements it; results stand below the handles and reach them only
// through this.
class ResultOwner {
 public:
  [[nodiscard]] virtual Descriptor* getImpRowDesc() const = 0;

 protected:
  ~ResultOwner() = default;
};

class Recordset {
 public:
  explicit Recordset(ResultOwner* owner) noexcept : owner_(owner) {}
  Recordset(const Recordset&) = delete;
  Recordset& operator=(const Recordset&) = delete;
  virtual ~Recordset() = default;

  virtual void clear() {}
  [[nodiscard]] virtual SQLRETURN moveNext() { return SQL_SUCCESS; }
  [[nodiscard]] virtual SQLRETURN movePrior() { return moveRelative(-1); }
  [[nodiscard]] virtual SQLRETURN moveRelative(SQLLEN n) { return SQL_ERROR; }
  [[nodiscard]] virtual SQLRETURN moveAbsolute(SQLLEN n) { return SQL_ERROR; }
  [[nodiscard]] virtual SQLRETURN moveFirst() { return SQL_ERROR; }
  [[nodiscard]] virtual SQLRETURN moveLast() { return SQL_ERROR; }
  [[nodiscard]] virtual SQLLEN getCurrentRow() const { return currentRow_; }
  // The number of the row the cursor stands on, counted from 1 over the whole result; 0 when it
  // stands on none or cannot tell (a server-side cursor). Bookmarks and SQL_ATTR_ROW_NUMBER are
  // this number.
  [[nodiscard]] virtual SQLLEN rowNumber() const { return 0; }
  // Writes the current row into element `rowsetIndex` of the owner's IRD arrays, whatever
  // `retrieveData` says: SQL_RD_OFF leaves bound buffers alone, not what SQLGetData reads. SQL_ERROR, with a
  // diagnostic on the owner, when a value of the row cannot be published: the row then fails.
  [[nodiscard]] virtual SQLRETURN loadCurrentRow(SQLLEN rowsetIndex, SQLUINTEGER retrieveData) { return SQL_SUCCESS; }

  [[nodiscard]] ResultOwner* getOwner() const noexcept { return owner_; }

 protected:
  ResultOwner* owner_;     // not owned
  SQLLEN currentRow_ = 0;  // each implementation's own numbering
};

}  // namespace tarnwell
