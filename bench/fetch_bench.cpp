// Rows per second through the driver's own fetch path: 1,000,000 rows of 8 columns held in a
// MemoryRecordset, read once with SQLFetch + SQLGetData and once through bound column arrays,
// by calling the exported functions as the Driver Manager would.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "framework/handles/Connection.h"
#include "framework/descriptors/Descriptor.h"
#include "framework/descriptors/DescriptorRecord.h"
#include "framework/handles/Environment.h"
#include "framework/results/MemoryRecordset.h"
#include "framework/Odbc.h"
#include "framework/handles/Statement.h"

namespace {

using namespace tarnwell;

constexpr long kRows = 1'000'000;
// Columns 1 to 4 are integers and 5 to 8 are text; the loops below hard-code the 4 and the 5.
constexpr SQLSMALLINT kColumns = 8;

// Every connection call succeeds without doing anything. Statements are made directly in main, not
// through createStatement.
class BenchConnection : public Connection {
 public:
  using Connection::Connection;
  SQLRETURN connect(std::string, std::string, std::string) override { return SQL_SUCCESS; }
  SQLRETURN driverConnect(SQLHWND, const SQLCHAR*, SQLSMALLINT, SQLCHAR*, SQLSMALLINT, SQLSMALLINT*,
                          SQLUSMALLINT) override {
    return SQL_SUCCESS;
  }
  SQLRETURN disconnect() override { return SQL_SUCCESS; }
  // The bench makes its statement itself, over the rows it holds; there is no transaction.
  std::unique_ptr<Statement> createStatement() override { return nullptr; }
  SQLRETURN endTran(SQLSMALLINT) override { return SQL_SUCCESS; }
};

// Executes into a prepared in-memory result: four integer and four text columns.
class BenchStatement : public Statement {
 public:
  // source_ is not owned and may be null, as for holder; executeQuery reads through it, so only
  // statements given a source may execute.
  BenchStatement(Connection* connection, const MemoryRecordset* source) : Statement(connection), source_(source) {}

  // Each execution rebuilds the IRD, with record 0 plus eight named columns, and copies every
  // source row into a new result. SQLExecDirect therefore costs a full copy of the million rows.
  SQLRETURN executeQuery(std::string&) override {
    (void)ird_->clear();
    for (SQLSMALLINT number = 0; number <= kColumns; ++number) {
      DescriptorRecord* record =
          number == 0
              ? ird_->getRecord(0)
              : ird_->addRecord("c" + std::to_string(number), number <= 4 ? SQL_INTEGER : SQL_VARCHAR, SQL_NULLABLE, 0);
      (void)record->allocateOwnedArrays(1);
    }
    // The raw pointer is taken before setResultSet takes ownership, so the rows can still be
    // filled in afterwards.
    auto owned = std::make_unique<MemoryRecordset>(this);
    MemoryRecordset* rows = owned.get();
    setResultSet(std::move(owned));
    for (const auto& row : source_->getRows()) {
      (void)rows->addRow();
      for (SQLSMALLINT c = 1; c <= kColumns; ++c) {
        // Cells are indexed by column number, so slot 0 of each source row is not copied.
        rows->setCellText(c, row[static_cast<std::size_t>(c)].text);
      }
    }
    return SQL_SUCCESS;
  }
  // Every execution is executeQuery's; nothing else reaches a server.
  SQLRETURN runText(const std::string&, SQLLEN) override { return SQL_SUCCESS; }
  void addTypeInfo(SQLSMALLINT) override {}

 private:
  const MemoryRecordset* source_;
};

double seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

}  // namespace

int main() {
  Environment environment(kBundleIdentifier, kDriverFileName, kProductName, kVendorName, nullptr);
  BenchConnection connection(&environment);

  // The data, built once and copied into each execution's result.
  BenchStatement holder(&connection, nullptr);
  // holder only exists to give the source recordset eight VARCHAR columns; it is never executed.
  for (SQLSMALLINT number = 1; number <= kColumns; ++number) {
    (void)holder.getImpRowDesc()->addRecord("c", SQL_VARCHAR, SQL_NULLABLE, 0);
  }
  MemoryRecordset source(&holder);
  for (long r = 0; r < kRows; ++r) {
    (void)source.addRow();
    for (SQLSMALLINT c = 1; c <= kColumns; ++c) {
      // For example, row 1234 holds "1234", "2468", "3702" and "4936" in columns 1 to 4, and "text
      // value 234" in columns 5 to 8.
      source.setCellText(c, c <= 4 ? std::to_string(r * c) : "text value " + std::to_string(r % 1000));
    }
  }

  SQLCHAR query[] = "select * from bench";
  {
    auto statement = std::make_unique<BenchStatement>(&connection, &source);
    SQLHSTMT handle = statement.get();
    // The copy into the result happens here, before the clock starts, so it is not part of the
    // measured time.
    if (SQLExecDirect(handle, query, SQL_NTS) != SQL_SUCCESS) return 1;
    const auto start = std::chrono::steady_clock::now();
    long rows = 0;
    long long checksum = 0;
    SQLINTEGER number = 0;
    char text[64];
    SQLLEN length = 0;
    // The loop ends at the first return other than SQL_SUCCESS, including SQL_NO_DATA after the
    // last row.
    while (SQLFetch(handle) == SQL_SUCCESS) {
      for (SQLUSMALLINT c = 1; c <= 4; ++c) {
        (void)SQLGetData(handle, c, SQL_C_LONG, &number, 0, &length);
        // The summed values keep the reads from being idle work: row r adds r·(1+2+3+4) = 10r.
        checksum += number;
      }
      for (SQLUSMALLINT c = 5; c <= kColumns; ++c) {
        (void)SQLGetData(handle, c, SQL_C_CHAR, text, sizeof text, &length);
        checksum += length;
      }
      ++rows;
    }
    const double elapsed = seconds(start);
    std::printf("SQLFetch + SQLGetData: %ld rows in %.3f s, %.0f rows/s (checksum %lld)\n", rows, elapsed,
                rows / elapsed, checksum);
  }
  {
    // With 100 rows per rowset, the million rows take 10,000 SQLFetch calls.
    constexpr SQLULEN kRowset = 100;
    auto statement = std::make_unique<BenchStatement>(&connection, &source);
    SQLHSTMT handle = statement.get();
    static SQLINTEGER numbers[4][kRowset];
    static char texts[4][kRowset][64];
    // The arrays are bound column-wise: each column has its own array of kRowset elements, and
    // lengths is indexed by column number minus one for all eight columns.
    static SQLLEN lengths[kColumns][kRowset];
    SQLULEN fetched = 0;
    (void)SQLSetStmtAttr(handle, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(kRowset), 0);
    (void)SQLSetStmtAttr(handle, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0);
    for (SQLUSMALLINT c = 1; c <= 4; ++c) {
      (void)SQLBindCol(handle, c, SQL_C_LONG, numbers[c - 1], 0, lengths[c - 1]);
    }
    for (SQLUSMALLINT c = 5; c <= kColumns; ++c) {
      (void)SQLBindCol(handle, c, SQL_C_CHAR, texts[c - 5], 64, lengths[c - 1]);
    }
    // The row array size, the fetched pointer and the bindings are all set before execution, so
    // every SQLFetch fills whole rowsets.
    if (SQLExecDirect(handle, query, SQL_NTS) != SQL_SUCCESS) return 1;
    const auto start = std::chrono::steady_clock::now();
    long rows = 0;
    long long checksum = 0;
    while (SQLFetch(handle) == SQL_SUCCESS) {
      // The rows are counted from fetched rather than by kRowset, so a short last rowset would
      // still be counted exactly.
      rows += static_cast<long>(fetched);
      // Only the first row of each rowset enters the checksum: column 1's value and column 8's
      // length.
      checksum += numbers[0][0] + lengths[kColumns - 1][0];
    }
    const double elapsed = seconds(start);
    std::printf("bound arrays (rowset %lu): %ld rows in %.3f s, %.0f rows/s (checksum %lld)\n",
                static_cast<unsigned long>(kRowset), rows, elapsed, rows / elapsed, checksum);
  }
  return 0;
}
