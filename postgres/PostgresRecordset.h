#pragma once
// The rows of a libpq result, published cell by cell into the statement's IRD without copying.
#include <libpq-fe.h>

#include <cstddef>
#include <memory>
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

  enum class ColumnKind : unsigned char { Text, Boolean, Bytea };
  struct FreeWithLibpq {
    void operator()(unsigned char* p) const noexcept { PQfreemem(p); }
  };
  // The bytes of a bytea column's current value. libpq hands over the server's text form; clients
  // of a binary column expect the bytes themselves, so the row is decoded here, into storage that
  // lives until the column's next value.
  struct ByteaBuffer {
    std::vector<char> decoded;                                  // hex form; grows, never shrinks
    std::unique_ptr<unsigned char, FreeWithLibpq> unescaped;    // escape form (bytea_output=escape)
  };

  // Publishes the bytes of a non-NULL bytea value; false when the text is not a bytea text.
  [[nodiscard]] bool decodeBytea(ByteaBuffer& buffer, const char* text, std::size_t length, const char*& bytes,
                                 std::size_t& byteCount);

  PostgresStatement* statement_;
  const PGresult* result_;
  // Per column of the result, looked up once rather than per cell.
  std::vector<ColumnKind> columnKinds_;
  // Per column; only the bytea ones are ever filled.
  std::vector<ByteaBuffer> byteaBuffers_;
};

}  // namespace tarnwell
