#include "postgres/PostgresConnection.h"

namespace tarnwell {

namespace {

// Until the libpq session code is in, a connect must fail plainly rather than pretend.
constexpr const char* kNotAvailable = "The PostgreSQL back end is not available in this build";

}  // namespace

PostgresConnection::PostgresConnection(Environment* environment) : Connection(environment) {}

PostgresConnection::~PostgresConnection() = default;

SQLRETURN PostgresConnection::connect(std::string, std::string, std::string) {
  getDiagnosticHeader().clear();
  getDiagnosticHeader().postDiagnostic("HYC00", 0, kNotAvailable, -1, -1);
  return SQL_ERROR;
}

SQLRETURN PostgresConnection::driverConnect(SQLHWND, const SQLCHAR*, SQLSMALLINT, SQLCHAR* outText,
                                            SQLSMALLINT outBufferLength, SQLSMALLINT* outLength, SQLUSMALLINT) {
  if (outText != nullptr && outBufferLength > 0) outText[0] = '\0';
  if (outLength != nullptr) *outLength = 0;
  return connect({}, {}, {});
}

SQLRETURN PostgresConnection::disconnect() {
  getDiagnosticHeader().clear();
  if (!isConnected()) {
    getDiagnosticHeader().postDiagnostic("08003", 0, "", -1, -1);
    return SQL_ERROR;
  }
  setConnected(false);
  return SQL_SUCCESS;
}

const char* PostgresConnection::getDbmsName() { return "PostgreSQL"; }

}  // namespace tarnwell
