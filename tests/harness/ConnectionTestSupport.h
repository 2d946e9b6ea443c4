#pragma once
// The one stand-in connection of the unit tests: it connects without a server, and every hook the
// framework and the front consult is a field the test sets. Left alone, each field answers as
// the connection base does. Also the statement of a connection that reaches no server, and small
// helpers to read diagnostics.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "framework/handles/Connection.h"
#include "framework/diagnostics/DiagnosticHeader.h"
#include "framework/handles/Environment.h"
#include "framework/handles/Statement.h"

namespace tarnwell::test {

// A cursor profile: scroll options, sensitivity and SQL_xxx_CURSOR_ATTRIBUTES2.
struct CursorCapabilities {
  SQLUINTEGER scrollOptions = SQL_SO_FORWARD_ONLY | SQL_SO_STATIC;
  SQLUINTEGER sensitivity = 0;
  // By cursor type: forward-only, keyset, dynamic, static.
  SQLUINTEGER attributes2[4] = {SQL_CA2_READ_ONLY_CONCURRENCY, SQL_CA2_READ_ONLY_CONCURRENCY,
                                SQL_CA2_READ_ONLY_CONCURRENCY, SQL_CA2_READ_ONLY_CONCURRENCY};
};

// A statement that reaches no server: every text runs as if it had run, without a result; there
// are no types.
class ServerlessStatement : public Statement {
 public:
  using Statement::Statement;
  SQLRETURN runText(const std::string&, SQLLEN) override { return SQL_SUCCESS; }
  void addTypeInfo(SQLSMALLINT) override {}
};

class TestConnection : public Connection {
 public:
  using Connection::Connection;

  // What the connection base reads for its own answers, for a test to set: the attribute limits,
  // whether a transaction is open, whether cursors are declared.
  AttributeLimits& limits = limits_;
  bool& transactionOpen = transactionOpen_;
  bool& declaresCursors = declaresCursors_;

  SQLRETURN connect(std::string, std::string, std::string) override {
    setConnected(true);
    return SQL_SUCCESS;
  }
  SQLRETURN driverConnect(SQLHWND, const SQLCHAR*, SQLSMALLINT, SQLCHAR*, SQLSMALLINT, SQLSMALLINT*,
                          SQLUSMALLINT) override {
    setConnected(true);
    return SQL_SUCCESS;
  }
  SQLRETURN disconnect() override {
    setConnected(false);
    return SQL_SUCCESS;
  }

  // Statements come from `makeStatement` when set (a ServerlessStatement otherwise); each is listed
  // in `created` and owned by whoever asked for it.
  std::unique_ptr<Statement> createStatement() override {
    std::unique_ptr<Statement> statement =
        makeStatement ? makeStatement(*this) : std::make_unique<ServerlessStatement>(this);
    created.push_back(statement.get());
    return statement;
  }

  SQLRETURN endTran(SQLSMALLINT) override {
    ++endTranCalls;
    return endTranResult;
  }
  std::string translateSql(std::string text) override { return translatePrefix + text; }

  // The information answers a test sets; the table's for the rest.
  std::optional<InfoValue> answerInfoDifferently(SQLUSMALLINT infoType) override {
    switch (infoType) {
      case SQL_TXN_CAPABLE: return InfoValue::of(txnCapable);
      case SQL_ASYNC_MODE: return InfoValue::of(asyncMode);
      case SQL_BOOKMARK_PERSISTENCE: return InfoValue::of(bookmarkPersistence);
      case SQL_MAX_CURSOR_NAME_LEN: return InfoValue::of(maxCursorNameLen);
      case SQL_CATALOG_NAME: return InfoValue::text(catalogName.c_str());
      default: break;
    }
    if (caps) {
      switch (infoType) {
        case SQL_SCROLL_OPTIONS: return InfoValue::of(caps->scrollOptions);
        case SQL_CURSOR_SENSITIVITY: return InfoValue::of(caps->sensitivity);
        case SQL_FORWARD_ONLY_CURSOR_ATTRIBUTES2: return InfoValue::of(caps->attributes2[0]);
        case SQL_KEYSET_CURSOR_ATTRIBUTES2: return InfoValue::of(caps->attributes2[1]);
        case SQL_DYNAMIC_CURSOR_ATTRIBUTES2: return InfoValue::of(caps->attributes2[2]);
        case SQL_STATIC_CURSOR_ATTRIBUTES2: return InfoValue::of(caps->attributes2[3]);
        default: break;
      }
    }
    if (attributes1) {
      switch (infoType) {
        case SQL_FORWARD_ONLY_CURSOR_ATTRIBUTES1:
        case SQL_STATIC_CURSOR_ATTRIBUTES1:
        case SQL_KEYSET_CURSOR_ATTRIBUTES1:
        case SQL_DYNAMIC_CURSOR_ATTRIBUTES1: return InfoValue::of(*attributes1);
        default: break;
      }
    }
    return Connection::answerInfoDifferently(infoType);
  }
  bool allowsCloseWithoutCursor() override { return closeWithoutCursor; }

  // The server it stands for: the front chooses its behaviour by this name.
  const char* getNativeDbmsName() override { return dbmsName.c_str(); }
  std::string getDbmsVer() override { return dbmsVersion; }

  std::function<std::unique_ptr<Statement>(TestConnection&)> makeStatement;
  std::vector<Statement*> created;

  SQLRETURN endTranResult = SQL_SUCCESS;
  int endTranCalls = 0;
  SQLUSMALLINT txnCapable = SQL_TC_DDL_COMMIT;
  SQLUINTEGER asyncMode = SQL_AM_NONE;
  std::string translatePrefix;

  std::optional<CursorCapabilities> caps;  // unset: the base's answers
  std::optional<SQLUINTEGER> attributes1;  // SQL_xxx_CURSOR_ATTRIBUTES1 of every cursor type
  SQLUINTEGER bookmarkPersistence = 0;
  SQLUSMALLINT maxCursorNameLen = 0;
  bool closeWithoutCursor = false;
  std::string catalogName = "Y";

  std::string dbmsName;
  std::string dbmsVersion;
};

// A number passed where an attribute takes it in place of a pointer.
inline SQLPOINTER asValue(std::uintptr_t value) { return reinterpret_cast<SQLPOINTER>(value); }

// A factory's product as the class the test knows it to be.
template <class Derived, class Base>
std::unique_ptr<Derived> ownedAs(std::unique_ptr<Base> object) {
  return std::unique_ptr<Derived>(static_cast<Derived*>(object.release()));
}

// The SQLSTATE of record 1, or "" when there is none.
inline std::string firstState(DiagnosticHeader& header) {
  SQLCHAR state[6] = {};
  SQLSMALLINT length = 0;
  if (header.getDiagField(1, SQL_DIAG_SQLSTATE, state, sizeof state, &length) != SQL_SUCCESS) return {};
  return reinterpret_cast<const char*>(state);
}

inline SQLINTEGER recordCount(DiagnosticHeader& header) {
  SQLINTEGER count = -1;
  (void)header.getDiagField(0, SQL_DIAG_NUMBER, &count, 0, nullptr);
  return count;
}

}  // namespace tarnwell::test
