#pragma once
// A concrete connection for tests of the connection base, with the hooks the base consults made
// adjustable, and small helpers to read diagnostics.
#include <memory>
#include <string>

#include "framework/handles/Connection.h"
#include "framework/diagnostics/DiagnosticHeader.h"
#include "framework/handles/Environment.h"

namespace tarnwell::test {

class TestConnection : public Connection {
 public:
  using Connection::Connection;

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
  SQLRETURN endTran(SQLSMALLINT completionType) override {
    ++endTranCalls;
    return endTranResult;
  }
  SQLRETURN applyAutocommit(SQLUINTEGER mode) override { return applyAutocommitResult; }
  bool isTransactionOpen(SQLUINTEGER) override { return transactionOpen; }
  SQLUSMALLINT getTxnCapable() override { return txnCapable; }
  SQLUINTEGER getAsyncMode() override { return asyncMode; }
  SQLUINTEGER getMaxConnectionTimeout() override { return maxConnectionTimeout; }
  SQLUINTEGER getMaxLoginTimeout() override { return maxLoginTimeout; }
  SQLUINTEGER getMinPacketSize() override { return minPacketSize; }
  SQLUINTEGER getMaxPacketSize() override { return maxPacketSize; }
  std::string translateSql(std::string text) override { return translatePrefix + text; }

  SQLRETURN endTranResult = SQL_SUCCESS;
  int endTranCalls = 0;
  SQLRETURN applyAutocommitResult = SQL_SUCCESS;
  bool transactionOpen = false;
  SQLUSMALLINT txnCapable = SQL_TC_DDL_COMMIT;
  SQLUINTEGER asyncMode = SQL_AM_NONE;
  SQLUINTEGER maxConnectionTimeout = 0;
  SQLUINTEGER maxLoginTimeout = 0;
  SQLUINTEGER minPacketSize = 0;
  SQLUINTEGER maxPacketSize = 0;
  std::string translatePrefix;
};

// A back end for a front connection to wrap in tests: it connects without a server and names
// itself `dbmsName`, which is what the front chooses its behaviour by.
class StubBackEndConnection : public Connection {
 public:
  using Connection::Connection;

  SQLRETURN connect(std::string, std::string, std::string) override {
    setConnected(true);
    return SQL_SUCCESS;
  }
  SQLRETURN driverConnect(SQLHWND, const SQLCHAR*, SQLSMALLINT, SQLCHAR*, SQLSMALLINT, SQLSMALLINT*,
                          SQLUSMALLINT) override {
    return SQL_SUCCESS;
  }
  SQLRETURN disconnect() override { return SQL_SUCCESS; }
  const char* getNativeDbmsName() override { return dbmsName.c_str(); }

  std::string dbmsName;
};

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
