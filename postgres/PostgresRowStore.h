#pragma once
// Rows of a result that had to come off the link before the client fetched them (another statement
// needed the link): each row's values one after another in large blocks, every value's length
// before its bytes. Written in order and read in order, once; a block is given back as soon as the
// reading has passed it, so a result read to its end holds no memory.
#include <libpq-fe.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>

namespace tarnwell {

class PostgresRowStore {
 public:
  // One value of a stored row.
  struct Cell {
    const char* text = nullptr;  // NUL-terminated, as libpq's values are
    int32_t length = -1;         // -1: NULL
  };

  // Appends the row of a single-row result (libpq's single-row mode).
  void append(const PGresult* row);
  // The next row, null after the last. The row's values stay readable until the following call.
  [[nodiscard]] const char* next() noexcept;
  // Reads the value at `at` into `cell` and returns where the row's next value starts.
  [[nodiscard]] static const char* readCell(const char* at, Cell& cell) noexcept;
  [[nodiscard]] bool empty() const noexcept {
    return blocks_.empty() || (blocks_.size() == 1 && read_ == blocks_.front().used);
  }

 private:
  struct Block {
    std::unique_ptr<char[]> bytes;
    std::size_t size = 0;
    std::size_t used = 0;
  };
  [[nodiscard]] char* reserve(std::size_t bytes);

  std::deque<Block> blocks_;
  std::size_t read_ = 0;  // the next row's offset in the first block
};

}  // namespace tarnwell
