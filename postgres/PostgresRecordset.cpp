#include "postgres/PostgresRecordset.h"

#include <algorithm>
#include <array>
#include <new>
#include <string>

#include "framework/descriptors/Descriptor.h"
#include "framework/descriptors/DescriptorRecord.h"
#include "postgres/PostgresStatement.h"

namespace tarnwell {

namespace {

constexpr uint32_t kBoolOid = 16;
constexpr uint32_t kByteaOid = 17;
// Booleans are published as the digits a client converting to a number or bit expects.
constexpr const char kTrueText[] = "1";
constexpr const char kFalseText[] = "0";

// Value of each hex digit, 0xFF for anything else: one lookup per digit on the per-cell path.
constexpr std::array<unsigned char, 256> makeHexDigits() {
  std::array<unsigned char, 256> table{};
  table.fill(0xFF);
  for (int d = 0; d < 10; ++d) table['0' + d] = static_cast<unsigned char>(d);
  for (int d = 0; d < 6; ++d) {
    table['a' + d] = static_cast<unsigned char>(10 + d);
    table['A' + d] = static_cast<unsigned char>(10 + d);
  }
  return table;
}
constexpr std::array<unsigned char, 256> kHexDigits = makeHexDigits();

bool decodeHexPairs(const char* digits, std::size_t byteCount, char* out) noexcept {
  const auto* in = reinterpret_cast<const unsigned char*>(digits);
  unsigned char bad = 0;
  for (std::size_t k = 0; k < byteCount; ++k) {
    const unsigned char high = kHexDigits[in[2 * k]];
    const unsigned char low = kHexDigits[in[2 * k + 1]];
    bad |= static_cast<unsigned char>(high | low);
    out[k] = static_cast<char>((high << 4) | (low & 0x0F));
  }
  // Valid digits are below 16; 0xFF marks any other character.
  return (bad & 0xF0) == 0;
}

// A text value (or NULL, as a null `text`) at rowset position i of the record's arrays, as is.
inline void publishText(DescriptorRecord& record, SQLLEN i, const char* text, SQLLEN length) noexcept {
  if (auto* values = static_cast<const char**>(record.getDataPtr())) values[i] = text;
  if (SQLLEN* indicators = record.getIndicatorPtr()) indicators[i] = text != nullptr ? 0 : SQL_NULL_DATA;
  if (SQLLEN* lengths = record.getOctetLengthPtr()) lengths[i] = text != nullptr ? length : 0;
}

}  // namespace

PostgresRecordset::PostgresRecordset(PostgresStatement* statement)
    : Recordset(statement), statement_(statement), result_(statement->getResult()) {
  currentRow_ = -1;
  PostgresResultStream& stream = statement->resultStream();
  if (result_ != nullptr && stream.currentByRow() && stream.current() == result_) stream_ = &stream;
  const int columns = result_ ? PQnfields(result_) : 0;
  const auto count = static_cast<std::size_t>(columns > 0 ? columns : 0);
  columnKinds_.resize(count, ColumnKind::Text);
  bool anyBytea = false;
  for (int c = 0; c < columns; ++c) {
    const Oid type = PQftype(result_, c);
    ColumnKind& kind = columnKinds_[static_cast<std::size_t>(c)];
    if (type == kBoolOid) {
      kind = ColumnKind::Boolean;
    } else if (type == kByteaOid && PQfformat(result_, c) == 0) {
      kind = ColumnKind::Bytea;
      anyBytea = true;
    }
  }
  if (anyBytea) byteaBuffers_.resize(count);
  allText_ = std::all_of(columnKinds_.begin(), columnKinds_.end(), [](ColumnKind k) { return k == ColumnKind::Text; });
}

bool PostgresRecordset::decodeBytea(ByteaBuffer& buffer, const char* text, std::size_t length, const char*& bytes,
                                    std::size_t& byteCount) {
  if (length >= 2 && text[0] == '\\' && text[1] == 'x') {
    const std::size_t digits = length - 2;
    if (digits % 2 != 0) return false;
    byteCount = digits / 2;
    // One spare byte keeps a terminator behind the value for readers that look for one.
    if (buffer.decoded.size() < byteCount + 1) buffer.decoded.resize(byteCount + 1);
    char* out = buffer.decoded.data();
    if (!decodeHexPairs(text + 2, byteCount, out)) return false;
    out[byteCount] = '\0';
    bytes = out;
    return true;
  }
  // The escape form of older settings: rare enough for libpq's own decoder and its allocation.
  std::size_t n = 0;
  unsigned char* raw = PQunescapeBytea(reinterpret_cast<const unsigned char*>(text), &n);
  if (raw == nullptr) throw std::bad_alloc();
  buffer.unescaped.reset(raw);
  bytes = reinterpret_cast<const char*>(raw);
  byteCount = n;
  return true;
}

SQLLEN PostgresRecordset::rowCount() const { return result_ ? PQntuples(result_) : 0; }

SQLLEN PostgresRecordset::rowNumber() const {
  if (currentRow_ < 0) return 0;
  // Rows read as they come have no count yet: the row stands until the end is read.
  if (stream_ != nullptr) return ended_ ? 0 : currentRow_ + 1;
  return currentRow_ < rowCount() ? currentRow_ + 1 : 0;
}

SQLRETURN PostgresRecordset::refuseMove() {
  return statement_->getDiagnosticHeader().fail("HY106", 0, "The rows of this result are read forward only", -1, -1);
}

SQLRETURN PostgresRecordset::moveNext() {
  if (stream_ != nullptr) {
    if (ended_) return SQL_NO_DATA;
    if (currentRow_ < 0) {
      // The first row came with the execution.
      row_ = PostgresResultStream::Row{result_, nullptr};
      currentRow_ = 0;
      return SQL_SUCCESS;
    }
    const SQLRETURN rc = stream_->nextRow(row_, statement_->getDiagnosticHeader());
    ++currentRow_;
    if (rc != SQL_SUCCESS) {
      ended_ = true;
      row_ = PostgresResultStream::Row{};
    }
    return rc;
  }
  const SQLLEN n = rowCount();
  if (currentRow_ + 1 < n) {
    ++currentRow_;
    return SQL_SUCCESS;
  }
  currentRow_ = n;
  return SQL_NO_DATA;
}

SQLRETURN PostgresRecordset::movePrior() {
  if (stream_ != nullptr) return refuseMove();
  if (currentRow_ - 1 < 0) {
    currentRow_ = -1;
    return SQL_NO_DATA;
  }
  --currentRow_;
  return SQL_SUCCESS;
}

SQLRETURN PostgresRecordset::moveRelative(SQLLEN offset) {
  if (stream_ != nullptr) {
    if (offset == 0) return currentRow_ >= 0 && !ended_ ? SQL_SUCCESS : SQL_NO_DATA;
    return offset == 1 ? moveNext() : refuseMove();
  }
  // Saturating: the target is only compared with the bounds, never used past them.
  SQLLEN target;
  if (__builtin_add_overflow(currentRow_, offset, &target)) target = offset < 0 ? -1 : rowCount();
  return moveToIndex(target);
}

// The position layer counts rows from 1, as SQLFetchScroll does; the cursor itself counts from 0.
SQLRETURN PostgresRecordset::moveAbsolute(SQLLEN row) {
  if (stream_ != nullptr) {
    if (row >= 1 && row - 1 == currentRow_ && !ended_) return SQL_SUCCESS;
    return row >= 1 && row - 1 == currentRow_ + 1 ? moveNext() : refuseMove();
  }
  return moveToIndex(row < 1 ? -1 : row - 1);
}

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
  if (stream_ != nullptr) {
    if (currentRow_ < 0) return moveNext();
    return currentRow_ == 0 && !ended_ ? SQL_SUCCESS : refuseMove();
  }
  if (rowCount() < 1) {
    currentRow_ = -1;
    return SQL_NO_DATA;
  }
  currentRow_ = 0;
  return SQL_SUCCESS;
}

SQLRETURN PostgresRecordset::moveLast() {
  if (stream_ != nullptr) return refuseMove();
  const SQLLEN n = rowCount();
  if (n < 1) {
    currentRow_ = n;
    return SQL_NO_DATA;
  }
  currentRow_ = n - 1;
  return SQL_SUCCESS;
}

bool PostgresRecordset::publish(int c, const char* text, SQLLEN length, SQLLEN i, const char** values,
                                SQLLEN* indicators, SQLLEN* lengths) {
  bool ok = true;
  switch (columnKinds_[static_cast<std::size_t>(c)]) {
    case ColumnKind::Text: break;
    case ColumnKind::Boolean: text = text[0] == 't' ? kTrueText : (text[0] == 'f' ? kFalseText : text); break;
    case ColumnKind::Bytea: {
      const char* bytes = nullptr;
      std::size_t byteCount = 0;
      if (decodeBytea(byteaBuffers_[static_cast<std::size_t>(c)], text, static_cast<std::size_t>(length), bytes,
                      byteCount)) {
        text = bytes;
        length = static_cast<SQLLEN>(byteCount);
      } else {
        // The text stays published so that nothing points at stale bytes, but the row is refused.
        if (statement_->isTracing())
          statement_->trace("// column " + std::to_string(c + 1) + ": bytea text not in hex form");
        statement_->getDiagnosticHeader().postDiagnostic("HY000", 0, "Invalid bytea value received from the server",
                                                         c + 1, -1);
        ok = false;
      }
      break;
    }
  }
  if (values) values[i] = text;
  if (indicators) indicators[i] = 0;
  if (lengths) lengths[i] = length;
  return ok;
}

const std::vector<DescriptorRecord*>& PostgresRecordset::targetRecords(const Descriptor& ird) {
  if (targetsIrd_ == &ird && targetsChanges_ == ird.getChangeCount()) return targets_;
  // A failed execution may have emptied the IRD under an older result: publish only what is described.
  const std::size_t described = std::min(columnKinds_.size(), static_cast<std::size_t>(ird.getCount()));
  targets_.resize(described);
  for (std::size_t c = 0; c < described; ++c) targets_[c] = ird.getRecord(static_cast<SQLSMALLINT>(c + 1));
  targetsIrd_ = &ird;
  targetsChanges_ = ird.getChangeCount();
  return targets_;
}

SQLRETURN PostgresRecordset::loadCurrentRow(SQLLEN i, SQLUINTEGER retrieveData) {
  // SQL_RD_OFF keeps the row out of bound buffers only (see readBoundColumns): SQLGetData still reads
  // the row the cursor stands on, and a streamed row's previous result is gone by now.
  (void)retrieveData;
  if (!result_ || currentRow_ < 0 || i < 0) return SQL_SUCCESS;
  const PGresult* result = result_;
  int row = static_cast<int>(currentRow_);
  if (stream_ != nullptr) {
    if (ended_) return SQL_SUCCESS;
    result = row_.result;
    row = 0;
  } else if (currentRow_ >= rowCount()) {
    return SQL_SUCCESS;
  }
  Descriptor* ird = statement_->getImpRowDesc();
  if (!ird) return SQL_SUCCESS;
  const SQLLEN slots = ird->getArraySize() > 0 ? static_cast<SQLLEN>(ird->getArraySize()) : 1;
  if (i >= slots) return SQL_SUCCESS;
  const std::vector<DescriptorRecord*>& targets = targetRecords(*ird);
  const int described = static_cast<int>(targets.size());
  const char* stored = stream_ != nullptr ? row_.stored : nullptr;
  if (stored == nullptr && allText_) {
    // The usual row: libpq's, every column text. A loop of its own keeps across the calls into
    // libpq little more than what they take, and asks nothing of a column's kind.
    DescriptorRecord* const* records = targets.data();
    for (int c = 0; c < described; ++c) {
      const int length = PQgetlength(result, row, c);
      // A NULL has no bytes: only an empty value needs asking which of the two it is.
      const char* text = length > 0 || !PQgetisnull(result, row, c) ? PQgetvalue(result, row, c) : nullptr;
      if (DescriptorRecord* record = records[c]) publishText(*record, i, text, length);
    }
    return SQL_SUCCESS;
  }
  bool ok = true;
  const ColumnKind* kinds = columnKinds_.data();
  for (int c = 0; c < described; ++c) {
    DescriptorRecord* record = targets[static_cast<std::size_t>(c)];
    const char* text = nullptr;
    SQLLEN length = 0;
    if (stored != nullptr) {
      PostgresRowStore::Cell cell;
      stored = PostgresRowStore::readCell(stored, cell);
      text = cell.text;
      length = cell.length;
    } else if (length = PQgetlength(result, row, c); length > 0 || !PQgetisnull(result, row, c)) {
      text = PQgetvalue(result, row, c);
    }
    if (!record) continue;
    if (text == nullptr || kinds[c] == ColumnKind::Text) {
      publishText(*record, i, text, length);
      continue;
    }
    auto* values = static_cast<const char**>(record->getDataPtr());
    ok = publish(c, text, length, i, values, record->getIndicatorPtr(), record->getOctetLengthPtr()) && ok;
  }
  return ok ? SQL_SUCCESS : SQL_ERROR;
}

}  // namespace tarnwell
