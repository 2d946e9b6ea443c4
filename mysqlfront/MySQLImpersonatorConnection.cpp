#include "mysqlfront/MySQLImpersonatorConnection.h"

namespace tarnwell {

namespace {

// The front offers at most three records, as the MySQL driver it stands in for does.
constexpr SQLSMALLINT kMaxOfferedRecords = 3;

}  // namespace

MySQLImpersonatorConnection::MySQLImpersonatorConnection(Environment* environment) : Connection(environment) {}

// The target goes first: its destructor disconnects and leaves the environment's list.
MySQLImpersonatorConnection::~MySQLImpersonatorConnection() { target_.reset(); }

SQLRETURN MySQLImpersonatorConnection::connect(std::string server, std::string user, std::string password) {
  getDiagnosticHeader().clear();
  if (!target_) return SQL_ERROR;
  return target_->connect(std::move(server), std::move(user), std::move(password));
}

SQLRETURN MySQLImpersonatorConnection::driverConnect(SQLHWND window, const SQLCHAR* inText, SQLSMALLINT inLength,
                                                     SQLCHAR* outText, SQLSMALLINT outBufferLength,
                                                     SQLSMALLINT* outLength, SQLUSMALLINT completion) {
  getDiagnosticHeader().clear();
  if (!target_) return SQL_ERROR;
  return target_->driverConnect(window, inText, inLength, outText, outBufferLength, outLength, completion);
}

SQLRETURN MySQLImpersonatorConnection::disconnect() { return target_ ? target_->disconnect() : SQL_ERROR; }

bool MySQLImpersonatorConnection::isConnected() { return target_ && target_->isConnected(); }

void MySQLImpersonatorConnection::setConnected(bool connected) {
  if (target_) target_->setConnected(connected);
}

bool MySQLImpersonatorConnection::readsTargetDiagnostics() {
  return target_ && getDiagnosticHeader().isEmpty();
}

SQLRETURN MySQLImpersonatorConnection::getDiagRec(SQLSMALLINT recordNumber, SQLCHAR* sqlState,
                                                  SQLINTEGER* nativeError, SQLCHAR* message,
                                                  SQLSMALLINT bufferLength, SQLSMALLINT* textLength) {
  if (recordNumber > kMaxOfferedRecords) return SQL_NO_DATA;
  if (readsTargetDiagnostics())
    return target_->getDiagRec(recordNumber, sqlState, nativeError, message, bufferLength, textLength);
  return Connection::getDiagRec(recordNumber, sqlState, nativeError, message, bufferLength, textLength);
}

SQLRETURN MySQLImpersonatorConnection::getDiagField(SQLSMALLINT recordNumber, SQLSMALLINT identifier,
                                                    SQLPOINTER info, SQLSMALLINT bufferLength,
                                                    SQLSMALLINT* stringLength) {
  if (recordNumber > kMaxOfferedRecords) return SQL_NO_DATA;
  if (readsTargetDiagnostics())
    return target_->getDiagField(recordNumber, identifier, info, bufferLength, stringLength);
  return Connection::getDiagField(recordNumber, identifier, info, bufferLength, stringLength);
}

SQLRETURN MySQLImpersonatorConnection::error(SQLCHAR* sqlState, SQLINTEGER* nativeError, SQLCHAR* message,
                                             SQLSMALLINT bufferLength, SQLSMALLINT* textLength) {
  if (readsTargetDiagnostics()) return target_->error(sqlState, nativeError, message, bufferLength, textLength);
  return Connection::error(sqlState, nativeError, message, bufferLength, textLength);
}

const char* MySQLImpersonatorConnection::getNativeDbmsName() {
  if (nativeDbmsName_.empty() && target_) {
    const char* name = target_->getNativeDbmsName();
    if (name != nullptr) nativeDbmsName_ = name;
  }
  return nativeDbmsName_.c_str();
}

}  // namespace tarnwell
