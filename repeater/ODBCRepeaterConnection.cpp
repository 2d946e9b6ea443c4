#include "repeater/ODBCRepeaterConnection.h"

#include "framework/Environment.h"

namespace tarnwell {

namespace {

// Until loading the adapted driver is in, a connect must fail plainly rather than pretend.
constexpr const char* kNotAvailable = "The ODBC repeater back end is not available in this build";

}  // namespace

ODBCRepeaterConnection::ODBCRepeaterConnection(Environment* environment) : Connection(environment) {}

ODBCRepeaterConnection::~ODBCRepeaterConnection() = default;

SQLRETURN ODBCRepeaterConnection::connect(std::string, std::string, std::string) {
  getDiagnosticHeader().clear();
  getDiagnosticHeader().postDiagnostic("HYC00", 0, kNotAvailable, -1, -1);
  return SQL_ERROR;
}

SQLRETURN ODBCRepeaterConnection::driverConnect(SQLHWND, const SQLCHAR*, SQLSMALLINT, SQLCHAR* outText,
                                                SQLSMALLINT outBufferLength, SQLSMALLINT* outLength,
                                                SQLUSMALLINT) {
  if (outText != nullptr && outBufferLength > 0) outText[0] = '\0';
  if (outLength != nullptr) *outLength = 0;
  return connect({}, {}, {});
}

SQLRETURN ODBCRepeaterConnection::disconnect() {
  getDiagnosticHeader().clear();
  if (!isConnected()) {
    getDiagnosticHeader().postDiagnostic("08003", 0, "", -1, -1);
    return SQL_ERROR;
  }
  setConnected(false);
  return SQL_SUCCESS;
}

std::string ODBCRepeaterConnection::adaptedDbmsName() { return {}; }

const char* ODBCRepeaterConnection::getNativeDbmsName() {
  nativeDbmsName_ = adaptedDbmsName();
  if (nativeDbmsName_.empty()) nativeDbmsName_ = getEnvironment()->getProductName();
  return nativeDbmsName_.c_str();
}

}  // namespace tarnwell
