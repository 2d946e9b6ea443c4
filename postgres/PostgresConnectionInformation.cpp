// SQLGetInfo, SQLGetFunctions and the isolation level of a PostgreSQL connection.
#include "framework/handles/Environment.h"
#include "framework/handles/DriverInformationTypes.h"
#include "mysqlfront/MySQLSupportedFunctions.h"
#include "postgres/PostgresConnection.h"
#include "postgres/PostgresInformation.h"

namespace tarnwell {

std::optional<InfoValue> PostgresConnection::answerInfoDifferently(SQLUSMALLINT infoType) {
  switch (infoType) {
    case kInfoTlsDetails: return InfoValue::text(PostgresInformation::tlsDescription(sslCipher_, sslProtocol_));
    case kInfoConnectionLog: return InfoValue::text(connectLog_);
    default: break;
  }
  if (const auto answer = PostgresInformation::answer(infoType, serverVersion_)) {
    if (answer->kind == PostgresInfoAnswer::Kind::Text) return InfoValue::text(answer->text);
    return InfoValue::of(answer->number);
  }
  return Connection::answerInfoDifferently(infoType);
}

std::string PostgresConnection::getDbmsVer() {
  return PostgresInformation::dbmsVersion(versionMajor_, versionMinor_, versionPatch_);
}

std::span<const SQLUSMALLINT> PostgresConnection::supportedFunctions() { return kMySQLSupportedFunctions; }

SQLRETURN PostgresConnection::setTxnIsolation(SQLUINTEGER value) {
  // Sessions run at the server's read-committed level; no other level is set up on the server.
  if (value != SQL_TXN_READ_COMMITTED) {
    return getDiagnosticHeader().fail("HYC00");
  }
  return Connection::setTxnIsolation(value);
}

}  // namespace tarnwell
