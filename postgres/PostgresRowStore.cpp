#include "postgres/PostgresRowStore.h"

#include <cstring>
#include <new>

namespace tarnwell {

namespace {

// Large enough that the blocks cost nothing per row, small enough that a short result stays small.
constexpr std::size_t kBlockBytes = 256 * 1024;

// A row starts with its size in bytes (the header included); a value with its length, -1 for NULL.
using RowSize = uint64_t;

}  // namespace

char* PostgresRowStore::reserve(std::size_t bytes) {
  if (blocks_.empty() || blocks_.back().size - blocks_.back().used < bytes) {
    Block block;
    block.size = bytes > kBlockBytes ? bytes : kBlockBytes;
    block.bytes.reset(new char[block.size]);
    blocks_.push_back(std::move(block));
  }
  Block& last = blocks_.back();
  char* at = last.bytes.get() + last.used;
  last.used += bytes;
  return at;
}

void PostgresRowStore::append(const PGresult* row) {
  const int columns = PQnfields(row);
  std::size_t bytes = sizeof(RowSize);
  for (int c = 0; c < columns; ++c) {
    bytes += sizeof(int32_t);
    if (!PQgetisnull(row, 0, c)) bytes += static_cast<std::size_t>(PQgetlength(row, 0, c)) + 1;
  }
  char* out = reserve(bytes);
  const RowSize size = bytes;
  std::memcpy(out, &size, sizeof size);
  out += sizeof size;
  for (int c = 0; c < columns; ++c) {
    const int32_t length = PQgetisnull(row, 0, c) ? -1 : PQgetlength(row, 0, c);
    std::memcpy(out, &length, sizeof length);
    out += sizeof length;
    if (length < 0) continue;
    std::memcpy(out, PQgetvalue(row, 0, c), static_cast<std::size_t>(length));
    out[length] = '\0';
    out += length + 1;
  }
}

const char* PostgresRowStore::next() noexcept {
  while (!blocks_.empty() && read_ == blocks_.front().used) {
    // Rows never span blocks: the reading has passed this one, and its last row is the one the
    // caller is leaving now.
    if (blocks_.size() == 1) return nullptr;
    blocks_.pop_front();
    read_ = 0;
  }
  if (blocks_.empty()) return nullptr;
  const char* row = blocks_.front().bytes.get() + read_;
  RowSize size = 0;
  std::memcpy(&size, row, sizeof size);
  read_ += size;
  return row + sizeof size;
}

const char* PostgresRowStore::readCell(const char* at, Cell& cell) noexcept {
  int32_t length = 0;
  std::memcpy(&length, at, sizeof length);
  at += sizeof length;
  cell.length = length;
  if (length < 0) {
    cell.text = nullptr;
    return at;
  }
  cell.text = at;
  return at + length + 1;
}

}  // namespace tarnwell
