#pragma once
// A connection whose cursor capabilities and limits a test sets field by field, and a statement
// whose execution hook can be told what to produce.
#include <memory>
#include <string>
#include <vector>

#include "framework/handles/Connection.h"
#include "framework/handles/Environment.h"
#include "framework/results/MemoryRecordset.h"
#include "framework/handles/Statement.h"

namespace tarnwell::test {

struct CursorCapabilities {
  SQLUINTEGER scrollOptions = SQL_SO_FORWARD_ONLY | SQL_SO_STATIC;
  SQLUINTEGER sensitivity = 0;
  // SQL_xxx_CURSOR_ATTRIBUTES2 by cursor type: forward-only, keyset, dynamic, static.
  SQLUINTEGER attributes2[4] = {SQL_CA2_READ_ONLY_CONCURRENCY, SQL_CA2_READ_ONLY_CONCURRENCY,
                                SQL_CA2_READ_ONLY_CONCURRENCY, SQL_CA2_READ_ONLY_CONCURRENCY};
};

class FakeConnection : public Connection {
 public:
  explicit FakeConnection(Environment* environment) : Connection(environment) {}

  SQLRETURN connect(std::string, std::string, std::string) override { return SQL_SUCCESS; }
  SQLRETURN driverConnect(SQLHWND, const SQLCHAR*, SQLSMALLINT, SQLCHAR*, SQLSMALLINT, SQLSMALLINT*,
                          SQLUSMALLINT) override {
    return SQL_SUCCESS;
  }
  SQLRETURN disconnect() override { return SQL_SUCCESS; }

  SQLUINTEGER getScrollOptions() override { return caps.scrollOptions; }
  SQLUINTEGER getCursorSensitivity() override { return caps.sensitivity; }
  SQLUINTEGER getForwardOnlyCursorAttributes2() override { return caps.attributes2[0]; }
  SQLUINTEGER getKeysetCursorAttributes2() override { return caps.attributes2[1]; }
  SQLUINTEGER getDynamicCursorAttributes2() override { return caps.attributes2[2]; }
  SQLUINTEGER getStaticCursorAttributes2() override { return caps.attributes2[3]; }
  SQLUINTEGER getAsyncMode() override { return asyncMode; }
  SQLUINTEGER getBookmarkPersistence() override { return bookmarkPersistence; }
  SQLUSMALLINT getMaxCursorNameLen() override { return maxCursorNameLen; }
  SQLUINTEGER getMaxKeysetSize() override { return maxKeysetSize; }
  SQLUINTEGER getMinMaxLength() override { return minMaxLength; }
  SQLUINTEGER getMaxMaxLength() override { return maxMaxLength; }
  SQLUINTEGER getMinQueryTimeout() override { return minQueryTimeout; }
  SQLUINTEGER getMaxQueryTimeout() override { return maxQueryTimeout; }
  bool allowsCloseWithoutCursor() override { return closeWithoutCursor; }
  bool refusesDeclareCursor() override { return refuseDeclare; }
  std::unique_ptr<Statement> createStatement() override;

  CursorCapabilities caps;
  SQLUINTEGER asyncMode = SQL_AM_NONE;
  SQLUINTEGER bookmarkPersistence = 0;
  SQLUSMALLINT maxCursorNameLen = 18;
  SQLUINTEGER maxKeysetSize = 0;
  SQLUINTEGER minMaxLength = 0;
  SQLUINTEGER maxMaxLength = 0;
  SQLUINTEGER minQueryTimeout = 0;
  SQLUINTEGER maxQueryTimeout = 0;
  bool closeWithoutCursor = false;
  bool refuseDeclare = true;
  std::vector<Statement*> created;  // statements made by createStatement, owned by their users
};

// What the execution hook of TestStatement does.
enum class Outcome { NoResult, Result, NeedData, Error };

class TestStatement : public Statement {
 public:
  using Statement::Statement;

  // One row of an execution's parameter set: what the road hands the back end.
  SQLRETURN executeParameterRow(const std::string& text, SQLLEN) override {
    executed.push_back(text);
    switch (outcome) {
      case Outcome::Result:
        setResultSet(std::make_unique<MemoryRecordset>(this));
        return SQL_SUCCESS;
      case Outcome::NeedData:
        return SQL_NEED_DATA;
      case Outcome::Error:
        getDiagnosticHeader().postDiagnostic("42000");
        return SQL_ERROR;
      case Outcome::NoResult:
        break;
    }
    return SQL_SUCCESS;
  }
  SQLRETURN executeFinalizedQuery(const std::string& text, SQLLEN) override {
    finalized.push_back(text);
    return SQL_SUCCESS;
  }

  // Lets a test put the statement into a state that only the fetch layer reaches.
  void forceState(std::int32_t state) { state_ = state; }

  Outcome outcome = Outcome::NoResult;
  std::vector<std::string> executed;
  std::vector<std::string> finalized;
};

inline std::unique_ptr<Statement> FakeConnection::createStatement() {
  auto statement = std::make_unique<TestStatement>(this);
  created.push_back(statement.get());
  return statement;
}

// One environment, one connection, one statement per test.
struct StatementFixture {
  StatementFixture()
      : environment(std::make_unique<Environment>(kBundleIdentifier, kDriverFileName, kProductName, kVendorName,
                                                  nullptr)),
        connection(std::make_unique<FakeConnection>(environment.get())),
        statement(std::make_unique<TestStatement>(connection.get())) {}

  // SQLSTATE of record 1, or "" when there is none.
  [[nodiscard]] std::string firstState() const {
    const DiagnosticRecord* record = statement->getDiagnosticHeader().getRecord(1);
    return record != nullptr ? record->getSqlstate() : std::string();
  }
  [[nodiscard]] std::string firstMessage() const {
    const DiagnosticRecord* record = statement->getDiagnosticHeader().getRecord(1);
    return record != nullptr ? record->getMessageText() : std::string();
  }
  [[nodiscard]] bool hasState(const std::string& state) const {
    const auto& header = statement->getDiagnosticHeader();
    for (SQLSMALLINT i = 1; i <= static_cast<SQLSMALLINT>(header.getRecordCount()); ++i) {
      if (header.getRecord(i)->getSqlstate() == state) return true;
    }
    return false;
  }

  SQLRETURN setAttr(SQLINTEGER attribute, SQLULEN value) {
    return statement->setStmtAttr(attribute, reinterpret_cast<SQLPOINTER>(value), 0);
  }

  std::unique_ptr<Environment> environment;
  std::unique_ptr<FakeConnection> connection;
  std::unique_ptr<TestStatement> statement;
};

inline const SQLCHAR* sql(const char* text) { return reinterpret_cast<const SQLCHAR*>(text); }

}  // namespace tarnwell::test
