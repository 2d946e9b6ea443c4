#pragma once
// A statement over the stand-in connection (its catalog support and cursor abilities chosen by the
// test) that records every finished text instead of running it, and an environment that traces
// into a file.
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "framework/descriptors/Descriptor.h"
#include "framework/descriptors/DescriptorRecord.h"
#include "framework/results/MemoryRecordset.h"
#include "harness/OdbcSandbox.h"
#include "harness/StatementTestSupport.h"

namespace tarnwell::test {

class TracingEnvironment : public Environment {
 public:
  TracingEnvironment() : Environment(kBundleIdentifier, kDriverFileName, kProductName, kVendorName, nullptr) {}
  // Starts tracing into a fresh file.
  void traceTo(const std::filesystem::path& path) {
    std::filesystem::remove(path);
    if (traceStream_.openFile(path.string())) tracing_ = true;
  }
};

// Every row operation of SQLSetPos and SQLBulkOperations.
inline constexpr SQLUINTEGER kEveryRowOperation = SQL_CA1_NEXT | SQL_CA1_POS_POSITION | SQL_CA1_POS_UPDATE |
                                                  SQL_CA1_POS_DELETE | SQL_CA1_POS_REFRESH | SQL_CA1_BULK_ADD;

class ProbeStatement : public TestStatement {
 public:
  using TestStatement::TestStatement;

  SQLRETURN runText(const std::string& text, SQLLEN parameterRow) override {
    finalized.push_back(text);
    finalizedRows.push_back(parameterRow);
    const std::size_t n = finalized.size() - 1;
    return n < finalizedResults.size() ? finalizedResults[n] : SQL_SUCCESS;
  }

  void forceConcurrency(SQLUINTEGER value) { concurrency_ = value; }
  void forceCursorDeclared() { cursorDeclared_ = true; }
  void forceRowIndex(SQLLEN value) { rowIndex_ = value; }
  [[nodiscard]] SQLLEN rowIndex() const { return rowIndex_; }
  [[nodiscard]] SQLLEN advancePending() const { return advancePending_; }

  std::vector<SQLLEN> finalizedRows;
  std::vector<SQLRETURN> finalizedResults;  // by call; missing entries succeed
};

struct CatalogFixture {
  CatalogFixture()
      : environment(std::make_unique<TracingEnvironment>()),
        connection(StatementFixture::makeConnection(environment.get())),
        statement(std::make_unique<ProbeStatement>(connection.get())) {
    connection->attributes1 = kEveryRowOperation;
  }

  [[nodiscard]] std::string firstState() const { return firstStateOf(*statement); }
  [[nodiscard]] std::string firstMessage() const { return firstMessageOf(*statement); }
  [[nodiscard]] MemoryRecordset* rows() const { return dynamic_cast<MemoryRecordset*>(statement->getResultSet()); }
  [[nodiscard]] Descriptor& ird() const { return *statement->getImpRowDesc(); }
  [[nodiscard]] std::vector<std::string> columnNames() const {
    std::vector<std::string> names;
    for (SQLSMALLINT i = 1; i <= ird().getCount(); ++i) names.push_back(ird().getRecord(i)->getName());
    return names;
  }
  // The cells of row `index` (0-based) from column 1 on; NULL cells read "<null>".
  [[nodiscard]] std::vector<std::string> cells(std::size_t index) const {
    std::vector<std::string> out;
    const auto& row = rows()->getRows().at(index);
    for (std::size_t i = 1; i < row.size(); ++i) out.push_back(row[i].present ? row[i].text : "<null>");
    return out;
  }

  std::unique_ptr<TracingEnvironment> environment;
  std::unique_ptr<TestConnection> connection;
  std::unique_ptr<ProbeStatement> statement;
};

}  // namespace tarnwell::test
