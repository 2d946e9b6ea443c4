#pragma once
// Statements over results held in memory, for the fetch, SQLGetData, parameter and export tests.
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "framework/descriptors/Descriptor.h"
#include "framework/descriptors/DescriptorRecord.h"
#include "framework/handles/Environment.h"
#include "framework/results/MemoryRecordset.h"
#include "framework/handles/Statement.h"
#include "harness/ConnectionTestSupport.h"

namespace tarnwell::test {

struct ColumnSpec {
  std::string name;
  SQLSMALLINT type = SQL_VARCHAR;
};
using Cells = std::vector<std::optional<std::string>>;

// A statement whose execution produces the rows it was given, over a MemoryRecordset; parameters
// are substituted on the framework's road, as for the back ends.
class MemoryStatement : public ServerlessStatement {
 public:
  using ServerlessStatement::ServerlessStatement;

  SQLRETURN runText(const std::string& final, SQLLEN) override {
    finalized.push_back(final);
    if (!failWhen.empty() && final.find(failWhen) != std::string::npos) {
      getDiagnosticHeader().postDiagnostic("23505", 0, "refused");
      return SQL_ERROR;
    }
    if (columns.empty()) return SQL_SUCCESS;
    (void)ird_->clear();
    // The IRD holds one value per record in element 0: a pointer, an indicator, a length.
    for (SQLSMALLINT number = 0; number <= static_cast<SQLSMALLINT>(columns.size()); ++number) {
      DescriptorRecord* record =
          number == 0 ? ird_->getRecord(0)
                      : ird_->addRecord(columns[number - 1].name, columns[number - 1].type, SQL_NULLABLE, 0);
      (void)record->allocateOwnedArrays(1);
    }
    auto owned = std::make_unique<MemoryRecordset>(this);
    MemoryRecordset* recordset = owned.get();
    setResultSet(std::move(owned));
    for (const Cells& row : rows) {
      (void)recordset->addRow();
      for (std::size_t c = 0; c < row.size(); ++c) recordset->setCellText(static_cast<SQLSMALLINT>(c + 1), row[c]);
    }
    if (scrollable) cursorScrollable_ = SQL_SCROLLABLE;
    return SQL_SUCCESS;
  }

  SQLRETURN run(const char* text = "select * from t") {
    return execDirect(reinterpret_cast<const SQLCHAR*>(text), SQL_NTS);
  }
  Descriptor* ird() const { return ird_.get(); }
  Descriptor* apd() const { return currentApd_; }
  Descriptor* ipd() const { return ipd_.get(); }

  std::vector<ColumnSpec> columns;
  std::vector<Cells> rows;
  bool scrollable = true;
  std::vector<std::string> finalized;
  std::string failWhen;  // a text holding this fails with "23505"
};

struct MemoryFixture {
  MemoryFixture()
      : environment(
            std::make_unique<Environment>(kBundleIdentifier, kDriverFileName, kProductName, kVendorName, nullptr)),
        connection(std::make_unique<TestConnection>(environment.get())),
        statement(std::make_unique<MemoryStatement>(connection.get())) {}

  std::string state() { return firstState(statement->getDiagnosticHeader()); }
  // The statement as a client's handle: the exports take the base class.
  [[nodiscard]] SQLHSTMT handle() const { return static_cast<Statement*>(statement.get()); }

  std::unique_ptr<Environment> environment;
  std::unique_ptr<TestConnection> connection;
  std::unique_ptr<MemoryStatement> statement;
};

// The numbers 1..n as one text column "id".
inline void fillNumbers(MemoryStatement& statement, int n) {
  statement.columns = {{"id", SQL_INTEGER}};
  statement.rows.clear();
  for (int i = 1; i <= n; ++i) statement.rows.push_back({std::to_string(i)});
}

// Runs the 25-row scroll table against any statement. The factory returns a statement that has
// executed a scrollable query of 25 rows whose column 1 holds the row numbers 1..25.
void runScrollTable(const std::function<Statement*()>& makeStatementOverNumbers);

}  // namespace tarnwell::test
