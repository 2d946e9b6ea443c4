#include "mysqlfront/MySQLImpersonatorConnection.h"

#include <stdexcept>

#include "framework/text/ConnectionString.h"
#include "framework/handles/Environment.h"
#include "framework/text/OutputBuffer.h"
#include "framework/handles/Statement.h"
#include "framework/handles/DriverInformationTypes.h"
#include "mysqlfront/MySQLImpersonatorStatement.h"

namespace tarnwell {

std::string connectFailureText(std::string_view sqlState, std::string_view user, std::string_view message) {
  std::string text;
  if (sqlState.starts_with("28")) {
    text.append("Access denied for user '").append(user).append("': ");
  } else if (sqlState == "08001") {
    text = "Can't connect to MySQL server: ";
  } else if (sqlState == "08S01") {
    text = "Lost connection to MySQL: ";
  }
  return text.append(message);
}

SQLRETURN failLostLink(DiagnosticHeader& diagnostics, std::string_view reason) {
  return diagnostics.fail("08S01", 0, reason.empty() ? "" : connectFailureText("08S01", "", reason).c_str());
}

MySQLImpersonatorConnection::MySQLImpersonatorConnection(Environment* environment) : MySQLBaseConnection(environment) {}

// The target goes first: its destructor disconnects and leaves the environment's list.
MySQLImpersonatorConnection::~MySQLImpersonatorConnection() {
  // Both must be out of the environment's list before either starts to come apart, or an
  // environment-wide SQLEndTran on another thread could reach one half destroyed.
  MySQLImpersonatorConnection::leaveEnvironment();
  target_.reset();
}

void MySQLImpersonatorConnection::joinEnvironment() {
  if (target_) target_->joinEnvironment();
  Connection::joinEnvironment();
}

void MySQLImpersonatorConnection::leaveEnvironment() {
  Connection::leaveEnvironment();
  if (target_) target_->leaveEnvironment();
}

// The front holds no link of its own: its statements run on the back end's.
std::recursive_mutex& MySQLImpersonatorConnection::serverMutex() {
  return target_ ? target_->serverMutex() : Connection::serverMutex();
}

bool MySQLImpersonatorConnection::takeOverTargetRecords(SQLRETURN rc, std::size_t skipNewest) {
  const DiagnosticHeader& target = target_->getDiagnosticHeader();
  if (target.isEmpty()) {
    // A call that ends without an error (a prompt the user cancelled) says so by its code alone; an
    // error the back end left no record for still gets one, never one without an SQLSTATE.
    if (rc == SQL_ERROR) diagnostics_.postDiagnostic("HY000", 0, kFailedWithoutRecord);
    return false;
  }
  diagnostics_.postCopiesOf(target, skipNewest);
  return true;
}

void MySQLImpersonatorConnection::postConnectError(SQLRETURN rc) {
  if (!takeOverTargetRecords(rc, 1)) return;
  const DiagnosticRecord& first = *target_->getDiagnosticHeader().getRecord(1);
  const char* user = getUserName();
  const std::string text =
      connectFailureText(first.getSqlstate(), user != nullptr ? user : "", first.getEffectiveMessage());
  diagnostics_.postDiagnostic(first.getSqlstate().c_str(), first.getNative(), text.c_str(), first.getColumnNumber(),
                              first.getRowNumber());
}

void MySQLImpersonatorConnection::postCopiedRecords(SQLRETURN rc) { (void)takeOverTargetRecords(rc, 0); }

std::unique_ptr<TargetDialect> MySQLImpersonatorConnection::createDialect(const std::string&) {
  return std::make_unique<TargetDialect>();
}

void MySQLImpersonatorConnection::forgetNativeDbms() {
  nativeDbmsName_.clear();
  nativeDbmsType_.clear();
  nativeDbmsVersion_.clear();
  dialect_ = std::make_unique<TargetDialect>();
  // Column types and schemas describe the database of the last connect, not the next one's; so
  // do the texts rewritten for it.
  columnTypes_.clear();
  rewrites_.clear();
  characteristics_.forget();
  target_->keepSessionText({});
}

RewriteStamp MySQLImpersonatorConnection::rewriteStamp() {
  return RewriteStamp{columnTypes_.version(), target_->getSqlTextRules()};
}

void MySQLImpersonatorConnection::detectNativeDbms(const std::string& redshiftSetting) {
  std::unique_ptr<TargetDialect> found = createDialect(redshiftSetting);
  if (found) dialect_ = std::move(found);
  dialect_->detect(*this);
  // The dialect's probe may have run texts before the dialect knew what the probe tells it.
  rewrites_.clear();
  nativeDbmsType_ = dialect_->nativeType();
  if (isTracing()) trace("// native DBMS Type: | " + nativeDbmsType_);
}

// A back end that makes no statement leaves the handle unallocated; the export reports it.
std::unique_ptr<Statement> MySQLImpersonatorConnection::createStatement() {
  try {
    return std::make_unique<MySQLImpersonatorStatement>(this);
  } catch (const std::runtime_error&) {
    return nullptr;
  }
}

SQLRETURN MySQLImpersonatorConnection::connect(std::string server, std::string user, std::string password) {
  forgetNativeDbms();
  setDataSourceName(server);
  setUserName(user);
  const SQLRETURN rc = target_->connect(server, std::move(user), std::move(password));
  if (failed(rc)) {
    postConnectError(rc);
    return rc;
  }
  detectNativeDbms(getDsnValue(dataSourceName_, std::string_view("Redshift")));
  return rc;
}

SQLRETURN MySQLImpersonatorConnection::driverConnect(SQLHWND window, const SQLCHAR* inText, SQLSMALLINT inLength,
                                                     SQLCHAR* outText, SQLSMALLINT outBufferLength,
                                                     SQLSMALLINT* outLength, SQLUSMALLINT completion) {
  forgetNativeDbms();
  const SQLRETURN rc =
      target_->driverConnect(window, inText, inLength, outText, outBufferLength, outLength, completion);
  if (failed(rc)) {
    postConnectError(rc);
    return rc;
  }
  const std::string text = toConnectionString(inText, inLength);
  std::string redshift = getConnectionStringValue(std::string_view(text), "Redshift");
  const std::string dsn = getConnectionStringValue(std::string_view(text), "DSN");
  setDataSourceName(dsn);
  if (!dsn.empty() && redshift.empty()) redshift = getDsnValue(dsn, std::string_view("Redshift"));
  detectNativeDbms(redshift);
  return rc;
}

SQLRETURN MySQLImpersonatorConnection::disconnect() { return target_->disconnect(); }

bool MySQLImpersonatorConnection::isConnected() { return target_->isConnected(); }

std::string MySQLImpersonatorConnection::lostLinkReason() { return target_->lostLinkReason(); }

SQLRETURN MySQLImpersonatorConnection::refuseLostLink(DiagnosticHeader& diagnostics) {
  return failLostLink(diagnostics, lostLinkReason());
}

void MySQLImpersonatorConnection::setConnected(bool connected) { target_->setConnected(connected); }

bool MySQLImpersonatorConnection::isWideApi() { return target_->isWideApi(); }

// A descriptor reads these when it is made, which may be before the back end is connected.
CodePage MySQLImpersonatorConnection::getDatabaseCodePage() {
  return target_ ? target_->getDatabaseCodePage() : Connection::getDatabaseCodePage();
}

CodePage MySQLImpersonatorConnection::getSendCodePage() {
  return target_ ? target_->getSendCodePage() : Connection::getSendCodePage();
}

CodePage MySQLImpersonatorConnection::getReceiveCodePage() {
  return target_ ? target_->getReceiveCodePage() : Connection::getReceiveCodePage();
}

bool MySQLImpersonatorConnection::usesUnicodeTextTypes() { return target_->usesUnicodeTextTypes(); }

void MySQLImpersonatorConnection::setWideApi(bool wide) {
  MySQLBaseConnection::setWideApi(wide);
  target_->setWideApi(wide);
}

void MySQLImpersonatorConnection::setUnicodeTextTypes(bool unicode) {
  MySQLBaseConnection::setUnicodeTextTypes(unicode);
  target_->setUnicodeTextTypes(unicode);
}

bool MySQLImpersonatorConnection::isQueryLogOn() { return target_->isQueryLogOn(); }

SQLINTEGER MySQLImpersonatorConnection::getQueryLogTime() { return target_->getQueryLogTime(); }

void MySQLImpersonatorConnection::writeQueryLog(SQLINTEGER elapsedMilliseconds, const std::string& sqlText) {
  target_->writeQueryLog(elapsedMilliseconds, sqlText);
}

SQLRETURN MySQLImpersonatorConnection::endTran(SQLSMALLINT completionType) {
  // From another thread too (an environment's walk): after the statement running on the link.
  const ServerLock server = lockServer();
  if (getAutocommit() == SQL_AUTOCOMMIT_OFF) characteristics_.transactionEnded();
  const SQLRETURN rc = target_->endTran(completionType);
  if (failed(rc)) postCopiedRecords(rc);
  return rc;
}

bool MySQLImpersonatorConnection::holdsTransaction() { return target_->holdsTransaction(); }

SQLRETURN MySQLImpersonatorConnection::runSessionText(const std::string& text, std::vector<std::string>* firstRow,
                                                      DiagnosticHeader& diagnostics) {
  return target_->runSessionText(text, firstRow, diagnostics);
}

void MySQLImpersonatorConnection::keepSessionText(std::string text) { target_->keepSessionText(std::move(text)); }

// The time limits act where the link is: in the back end, which opens and reopens it.
SQLRETURN MySQLImpersonatorConnection::setLoginTimeout(SQLUINTEGER value) {
  const SQLRETURN rc = target_->setLoginTimeout(value);
  if (failed(rc)) {
    postCopiedRecords(rc);
    return rc;
  }
  return Connection::setLoginTimeout(target_->getLoginTimeout());
}

SQLRETURN MySQLImpersonatorConnection::setConnectionTimeout(SQLUINTEGER value) {
  const SQLRETURN rc = target_->setConnectionTimeout(value);
  if (failed(rc)) {
    postCopiedRecords(rc);
    return rc;
  }
  return Connection::setConnectionTimeout(target_->getConnectionTimeout());
}

SQLRETURN MySQLImpersonatorConnection::setAutocommit(SQLUINTEGER value) {
  // Switched on, autocommit ends the transaction that was open.
  if (getAutocommit() == SQL_AUTOCOMMIT_OFF && value != SQL_AUTOCOMMIT_OFF) characteristics_.transactionEnded();
  const SQLRETURN rc = target_->setAutocommit(value);
  if (failed(rc)) {
    postCopiedRecords(rc);
    return rc;
  }
  autocommit_ = value;
  return rc;
}

void MySQLImpersonatorConnection::clearDiagnostics() noexcept {
  Connection::clearDiagnostics();
  if (ownRecordsTaken_.load(std::memory_order_relaxed)) ownRecordsTaken_.store(false, std::memory_order_relaxed);
  if (target_) target_->clearDiagnostics();
}

bool MySQLImpersonatorConnection::readsTargetDiagnostics() const noexcept {
  return diagnostics_.isEmpty() && !ownRecordsTaken_.load(std::memory_order_relaxed);
}

SQLRETURN MySQLImpersonatorConnection::getDiagRec(SQLSMALLINT recordNumber, SQLCHAR* sqlState, SQLINTEGER* nativeError,
                                                  SQLCHAR* message, SQLSMALLINT bufferLength, SQLSMALLINT* textLength) {
  if (recordNumber > kMaxOfferedRecords) return SQL_NO_DATA;
  if (readsTargetDiagnostics())
    return target_->getDiagRec(recordNumber, sqlState, nativeError, message, bufferLength, textLength);
  return Connection::getDiagRec(recordNumber, sqlState, nativeError, message, bufferLength, textLength);
}

SQLRETURN MySQLImpersonatorConnection::getDiagField(SQLSMALLINT recordNumber, SQLSMALLINT identifier, SQLPOINTER info,
                                                    SQLSMALLINT bufferLength, SQLSMALLINT* stringLength) {
  if (recordNumber > kMaxOfferedRecords) return SQL_NO_DATA;
  if (readsTargetDiagnostics())
    return offeredRecordCount(target_->getDiagField(recordNumber, identifier, info, bufferLength, stringLength),
                              recordNumber, identifier, info);
  return offeredRecordCount(Connection::getDiagField(recordNumber, identifier, info, bufferLength, stringLength),
                            recordNumber, identifier, info);
}

SQLRETURN MySQLImpersonatorConnection::error(SQLCHAR* sqlState, SQLINTEGER* nativeError, SQLCHAR* message,
                                             SQLSMALLINT bufferLength, SQLSMALLINT* textLength) {
  if (readsTargetDiagnostics()) return target_->error(sqlState, nativeError, message, bufferLength, textLength);
  // The back end's records stood behind the front's (the front's own hold copies of them): once
  // SQLError has taken the front's, they must not come forward as a second answer to the call.
  ownRecordsTaken_.store(true, std::memory_order_relaxed);
  return Connection::error(sqlState, nativeError, message, bufferLength, textLength);
}

const char* MySQLImpersonatorConnection::getNativeDbmsName() {
  if (nativeDbmsName_.empty()) {
    const char* name = target_->getNativeDbmsName();
    if (name != nullptr) nativeDbmsName_ = name;
  }
  return nativeDbmsName_.c_str();
}

std::string MySQLImpersonatorConnection::getNativeDbmsVersion() {
  if (nativeDbmsVersion_.empty()) nativeDbmsVersion_ = target_->getDbmsVer();
  return nativeDbmsVersion_;
}

std::string MySQLImpersonatorConnection::getDbmsVer() { return "5.6"; }

// The session's database, user and server are the back end's.
std::string MySQLImpersonatorConnection::getDatabaseName() { return target_->getDatabaseName(); }

const char* MySQLImpersonatorConnection::getCurrentCatalog() {
  if (!isConnected()) return Connection::getCurrentCatalog();
  catalogAnswer_ = getDatabaseName();
  return catalogAnswer_.c_str();
}
const char* MySQLImpersonatorConnection::getUserName() { return target_->getUserName(); }
const char* MySQLImpersonatorConnection::getServerName() { return target_->getServerName(); }

std::optional<InfoValue> MySQLImpersonatorConnection::answerInfoDifferently(SQLUSMALLINT infoType) {
  switch (infoType) {
    case kInfoTargetDriverName: return InfoValue::text(target_->getDriverName());
    case kInfoTargetDriverVer: return InfoValue::text(target_->getDriverVer());
    case kInfoNativeDbmsVer: return InfoValue::text(target_->getDbmsVer());
    case kInfoTlsDetails:
    case kInfoConnectionLog: return target_->answerInfo(infoType);
    // A read-only source says so, whichever back end serves it.
    case SQL_DATA_SOURCE_READ_ONLY:
      if (target_->getAccessMode() == SQL_MODE_READ_ONLY) return InfoValue::text("Y");
      return MySQLBaseConnection::answerInfoDifferently(infoType);
    default: return MySQLBaseConnection::answerInfoDifferently(infoType);
  }
}

}  // namespace tarnwell
