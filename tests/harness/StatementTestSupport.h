#pragma once
// A statement whose execution hook can be told what to produce, over the stand-in connection set
// up as the statement tests expect it.
#include <memory>
#include <string>
#include <vector>

#include "framework/handles/Environment.h"
#include "framework/results/MemoryRecordset.h"
#include "framework/handles/Statement.h"
#include "harness/ConnectionTestSupport.h"

namespace tarnwell::test {

// What the execution hook of TestStatement does.
enum class Outcome { NoResult, Result, NeedData, Error };

class TestStatement : public ServerlessStatement {
 public:
  using ServerlessStatement::ServerlessStatement;

  // One row of an execution's parameter set: what the road hands the back end.
  SQLRETURN executeParameterRow(const std::string& text, SQLLEN) override {
    executed.push_back(text);
    switch (outcome) {
      case Outcome::Result: setResultSet(std::make_unique<MemoryRecordset>(this)); return SQL_SUCCESS;
      case Outcome::NeedData: return SQL_NEED_DATA;
      case Outcome::Error: getDiagnosticHeader().postDiagnostic("42000"); return SQL_ERROR;
      case Outcome::NoResult: break;
    }
    return SQL_SUCCESS;
  }
  SQLRETURN runText(const std::string& text, SQLLEN) override {
    finalized.push_back(text);
    return SQL_SUCCESS;
  }

  // Lets a test put the statement into a state that only the fetch layer reaches.
  void forceState(std::int32_t state) { state_ = state; }

  Outcome outcome = Outcome::NoResult;
  std::vector<std::string> executed;
  std::vector<std::string> finalized;
};

// The connection of the statement tests: read-only forward-only and static cursors, cursor names
// of up to 18 characters, and every statement it makes a TestStatement.
inline void useStatementTestProfile(TestConnection& connection) {
  connection.caps = CursorCapabilities{};
  connection.maxCursorNameLen = 18;
  connection.makeStatement = [](TestConnection& owner) { return std::make_unique<TestStatement>(&owner); };
}

// SQLSTATE and message of a statement's record 1, or "" when there is none.
inline std::string firstStateOf(Statement& statement) {
  const DiagnosticRecord* record = statement.getDiagnosticHeader().getRecord(1);
  return record != nullptr ? record->getSqlstate() : std::string();
}
inline std::string firstMessageOf(Statement& statement) {
  const DiagnosticRecord* record = statement.getDiagnosticHeader().getRecord(1);
  return record != nullptr ? record->getMessageText() : std::string();
}

// One environment, one connection, one statement per test.
struct StatementFixture {
  StatementFixture()
      : environment(
            std::make_unique<Environment>(kBundleIdentifier, kDriverFileName, kProductName, kVendorName, nullptr)),
        connection(makeConnection(environment.get())),
        statement(std::make_unique<TestStatement>(connection.get())) {}

  static std::unique_ptr<TestConnection> makeConnection(Environment* environment) {
    auto connection = std::make_unique<TestConnection>(environment);
    useStatementTestProfile(*connection);
    return connection;
  }

  // SQLSTATE of record 1, or "" when there is none.
  [[nodiscard]] std::string firstState() const { return firstStateOf(*statement); }
  [[nodiscard]] std::string firstMessage() const { return firstMessageOf(*statement); }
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
  std::unique_ptr<TestConnection> connection;
  std::unique_ptr<TestStatement> statement;
};

inline const SQLCHAR* sql(const char* text) { return reinterpret_cast<const SQLCHAR*>(text); }

}  // namespace tarnwell::test
