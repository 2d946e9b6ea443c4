#pragma once
// The rows of a libpq result, published cell by cell into the statement's IRD without copying.
//
// A whole result is read at random, as scrollable cursors need. A result read row by row (see
// PostgresResultStream) only moves forward: its first row is in the statement's result, every
// other one comes from the stream, off the link or out of memory.
#include <libpq-fe.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "framework/results/Recordset.h"
#include "postgres/PostgresResultStream.h"

namespace tarnwell {

class Descriptor;
class DescriptorRecord;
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
  [[nodiscard]] SQLLEN rowNumber() const override;
  [[nodiscard]] SQLRETURN loadCurrentRow(SQLLEN rowsetIndex, SQLUINTEGER retrieveData) override;

 private:
  [[nodiscard]] SQLLEN rowCount() const;
  // Moves to a 0-based row; below 0 stands before the first row, at or past the count after the last.
  [[nodiscard]] SQLRETURN moveToIndex(SQLLEN row);
  // A result read row by row goes nowhere but forward; any other move is refused with "HY106".
  [[nodiscard]] SQLRETURN refuseMove();
  // Publishes one value at rowset position i; false when the value cannot be published.
  [[nodiscard]] bool publish(int column, const char* text, SQLLEN length, SQLLEN i, const char** values,
                             SQLLEN* indicators, SQLLEN* lengths);

  enum class ColumnKind : unsigned char { Text, Boolean, Bytea };
  struct FreeWithLibpq {
    void operator()(unsigned char* p) const noexcept { PQfreemem(p); }
  };
  // The bytes of a bytea column's current value. libpq hands over the server's text form; clients
  // of a binary column expect the bytes themselves, so the row is decoded here, into storage that
  // lives until the column's next value.
  struct ByteaBuffer {
    std::vector<char> decoded;                                // hex form; grows, never shrinks
    std::unique_ptr<unsigned char, FreeWithLibpq> unescaped;  // escape form (bytea_output=escape)
  };

  // Publishes the bytes of a non-NULL bytea value; false when the text is not a bytea text.
  [[nodiscard]] bool decodeBytea(ByteaBuffer& buffer, const char* text, std::size_t length, const char*& bytes,
                                 std::size_t& byteCount);

  PostgresStatement* statement_;
  const PGresult* result_;
  // Set for a result read row by row; its current row is `row_` (a libpq result or a stored row).
  PostgresResultStream* stream_ = nullptr;
  PostgresResultStream::Row row_;
  bool ended_ = false;  // the rows read row by row are over
  // The IRD's records that take the current row's values, column by column (null where the IRD
  // has none), found again only when the IRD's records change: a row publishes without a lookup.
  [[nodiscard]] const std::vector<DescriptorRecord*>& targetRecords(const Descriptor& ird);

  // Per column of the result, looked up once rather than per cell.
  std::vector<ColumnKind> columnKinds_;
  bool allText_ = true;  // no column takes more than its text as it came
  std::vector<DescriptorRecord*> targets_;
  const Descriptor* targetsIrd_ = nullptr;
  std::uint64_t targetsChanges_ = 0;
  // Per column; only the bytea ones are ever filled.
  std::vector<ByteaBuffer> byteaBuffers_;
};

}  // namespace tarnwell
