// Transactions, autocommit, the connected state, what the adapted driver says about itself, and
// the connection's lock.
#include <algorithm>
#include <array>
#include <cstring>
#include <mutex>
#include <vector>

#include "dialect/ReadOnlyGuard.h"
#include "framework/diagnostics/DiagnosticHeader.h"
#include "framework/handles/Environment.h"
#include "framework/text/NameUnquoting.h"
#include "framework/text/SqlTextScanner.h"
#include "framework/text/TextEncoding.h"
#include "mysqlfront/CatalogQualifiers.h"
#include "mysqlfront/MySQLImpersonatorConnection.h"
#include "repeater/AdaptedDiagnostics.h"
#include "repeater/DriverTextShadows.h"
#include "repeater/ODBCRepeaterConnection.h"
#include "repeater/RepeaterLock.h"

namespace tarnwell {

namespace {

// Text answers come through SQLGetInfoW as UTF-16; the information table knows which types are text.
[[nodiscard]] bool isTextInfo(SQLUSMALLINT type) noexcept {
  const InformationType* row = findInformationType(type);
  return row != nullptr && row->width == InfoWidth::Text;
}

// Copies as much of the UTF-8 text as fits with its terminator, never splitting a character.
// Returns true when the text was cut.
bool placeUtf8(void* out, SQLSMALLINT bufferLength, const std::string& text) {
  if (out == nullptr) return false;
  if (bufferLength <= 0) return !text.empty();
  const auto capacity = static_cast<std::size_t>(bufferLength);
  std::size_t n = text.size();
  if (n >= capacity) {
    n = capacity - 1;
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  }
  std::memcpy(out, text.data(), n);
  static_cast<char*>(out)[n] = '\0';
  return n < text.size();
}

}  // namespace

void ODBCRepeaterConnection::lock() {
  serverMutex_.lock();
  ++lockDepth_;
}

void ODBCRepeaterConnection::unlock() {
  // The outermost hold ends the statement's call: a link it found lost ends here, with no work of
  // the connection's under way that still uses the adapted handles.
  if (lockDepth_ == 1 && linkLost()) (void)closeDriverDsn();
  --lockDepth_;
  serverMutex_.unlock();
}

bool ODBCRepeaterConnection::driverTakesWideData() const noexcept {
  return functions_.SQLConnectW != nullptr || functions_.SQLDriverConnectW != nullptr ||
         functions_.SQLExecDirectW != nullptr;
}

SqlTextRules ODBCRepeaterConnection::getSqlTextRules() {
  return SqlTextRules{postgres_ && !sessionText_.standardConformingStrings(), false};
}

std::string ODBCRepeaterConnection::translateSql(std::string sqlText) {
  const SqlTextRules rules = getSqlTextRules();
  std::string text = stripCatalogQualifiers(sqlText, 2, rules);
  // The front quoted every name to keep its letter case; PostgreSQL folds a bare name to lower case,
  // so a lower-case name needs no quotes, and the adapted driver parses a shorter text at every
  // execution (its cost grows with the bytes of the text).
  return postgres_ ? unquotePlainNames(std::move(text), rules) : text;
}

void ODBCRepeaterConnection::noteLinkLost(std::string_view reason) {
  {
    const std::lock_guard<std::mutex> guard(lostReasonLock_);
    if (linkLost()) return;
    lostReason_ = reason;
    linkLost_.store(true, std::memory_order_release);
  }
  trace("// adapted connection lost: " + std::string(reason));
  // Every call from here on finds the connection down; its adapted handles stay until the end.
  Connection::setConnected(false);
}

std::string ODBCRepeaterConnection::lostLinkReason() {
  const std::lock_guard<std::mutex> guard(lostReasonLock_);
  return linkLost() ? lostReason_ : std::string();
}

void ODBCRepeaterConnection::readLinkState(DiagnosticHeader& records, std::size_t count) {
  for (std::size_t n = 1; n <= count && n <= records.getRecordCount(); ++n) {
    DiagnosticRecord* record = records.getRecord(static_cast<SQLSMALLINT>(n));
    // A record worded here already is the repeater's own.
    if (record == nullptr || record->getOrigin() != DiagnosticOrigin::AdaptedDriver ||
        !reportsLostLink(record->getSqlstate()))
      continue;
    const std::string reason(record->getMessageBody());
    noteLinkLost(reason);
    record->setSqlstate("08S01");
    record->setMessageText(connectFailureText("08S01", "", reason), DiagnosticOrigin::Driver);
  }
}

void ODBCRepeaterConnection::checkLinkAfterFailure(DiagnosticHeader& records) {
  readLinkState(records, records.getRecordCount());
  if (linkLost() || !adaptedOpen_ || driverConnection_ == SQL_NULL_HDBC) return;
  SQLUINTEGER dead = SQL_CD_FALSE;
  SQLRETURN rc = SQL_ERROR;
  if (functions_.SQLGetConnectAttr != nullptr)
    rc = functions_.SQLGetConnectAttr(driverConnection_, SQL_ATTR_CONNECTION_DEAD, &dead, sizeof dead, nullptr);
  else if (functions_.SQLGetConnectAttrW != nullptr)
    rc = functions_.SQLGetConnectAttrW(driverConnection_, SQL_ATTR_CONNECTION_DEAD, &dead, sizeof dead, nullptr);
  if (!succeeded(rc) || dead != SQL_CD_TRUE) return;
  // The failure's own record, where there is one, says what the link met.
  const DiagnosticRecord* newest = records.getRecord(1);
  const std::string reason = newest != nullptr && !newest->getMessageBody().empty()
                                 ? std::string(newest->getMessageBody())
                                 : std::string("the data source's driver reports its link to the server dead");
  noteLinkLost(reason);
  records.postDiagnostic("08S01", 0, connectFailureText("08S01", "", reason).c_str());
}

SQLRETURN ODBCRepeaterConnection::refuseLostLink(DiagnosticHeader& diagnostics) {
  return failLostLink(diagnostics, lostLinkReason());
}

SQLRETURN ODBCRepeaterConnection::disconnect() {
  const std::lock_guard<std::recursive_mutex> guard(serverMutex_);
  return closeDriverDsn();
}

void ODBCRepeaterConnection::setConnected(bool connected) {
  if (!connected) (void)closeDriverDsn();
  Connection::setConnected(connected);
}

SQLRETURN ODBCRepeaterConnection::endTran(SQLSMALLINT completionType) {
  if (!isConnected()) {
    writeErrorLog("Not connected");
    return refuseLostLink(getDiagnosticHeader());
  }
  // Nothing of a read-only source's transaction is kept, whichever end the client asks for; its
  // statements wait meanwhile, as they hold the transaction too.
  std::unique_lock<std::recursive_mutex> held;
  if (readOnlyTransaction_.isHeld()) {
    held = std::unique_lock<std::recursive_mutex>(serverMutex_);
    completionType = SQL_ROLLBACK;
    readOnlyTransaction_.closeResults();
  }
  // A commit of a transaction the adapted session no longer holds whole would answer success for
  // work it did not keep: it rolls back, and says so.
  const bool rolledBack = completionType == SQL_COMMIT && transaction_.commitWouldLose();
  if (rolledBack) {
    trace("// the transaction was lost or has failed: rolled back instead of committed");
    completionType = SQL_ROLLBACK;
  }
  SQLRETURN rc = SQL_ERROR;
  if (functions_.SQLEndTran != nullptr) {
    trace("// --> calling endTran: " + std::to_string(completionType));
    rc = functions_.SQLEndTran(SQL_HANDLE_DBC, driverConnection_, completionType);
  } else if (functions_.SQLTransact != nullptr) {
    trace("// --> calling transact: " + std::to_string(completionType));
    rc = functions_.SQLTransact(SQL_NULL_HENV, driverConnection_, static_cast<SQLUSMALLINT>(completionType));
  } else {
    getDiagnosticHeader().postDiagnostic("HY000", 100, "Driver configuration error", -1, -1);
    writeErrorLog("Driver configuration error");
    trace("// --> driver does not have a transaction function");
    return SQL_ERROR;
  }
  readOnlyTransaction_.ended();
  transaction_.ended();
  // A rollback undoes the client encoding set again inside the transaction.
  if (encodingSetInTransaction_) {
    encodingSetInTransaction_ = false;
    sessionText_.forget();
  }
  // The front shows this connection's first record: the adapted driver's reason, not an empty one.
  if (!succeeded(rc)) postAdaptedRecords();
  if (rolledBack) {
    getDiagnosticHeader().postDiagnostic(kRolledBackState, 0, kRolledBackMessage, -1, -1);
    writeErrorLog(kRolledBackMessage);
    return SQL_ERROR;
  }
  return rc;
}

bool ODBCRepeaterConnection::holdsTransaction() { return transaction_.holdsClientWork(); }

SQLRETURN ODBCRepeaterConnection::runSessionText(const std::string& text, std::vector<std::string>* firstRow,
                                                 DiagnosticHeader& diagnostics) {
  const RepeaterLock lock(*this);
  if (!isConnected()) return refuseLostLink(diagnostics);
  if (!postgres_) return diagnostics.fail("HYC00");
  const bool held = readOnlyTransaction_.isHeld();
  if (getAccessMode() == SQL_MODE_READ_ONLY && readOnlyGuardRefuses(text, getSqlTextRules(), held))
    return diagnostics.fail(kReadOnlyState, kReadOnlyNative, kReadOnlyMessage);
  const bool manualCommit = held || getAutocommit() == SQL_AUTOCOMMIT_OFF;
  // The client's transaction (its block, or one that is lost or failed until the client ends it).
  if (transaction_.follows() && (transaction_.holdsClientWork() || transaction_.commitWouldLose())) return SQL_NO_DATA;
  if (manualCommit) {
    // The adapted driver begins a transaction for any text: the question says whether one stood
    // before it (or failed, and answers nothing), and begins it otherwise.
    std::vector<std::string> standing;
    DiagnosticHeader failures(nullptr);
    if (!succeeded(runOnAdaptedConnection(kStandingQuery, &standing, &failures)) || standing.empty() ||
        standing[0] != "new")
      return SQL_NO_DATA;
  }
  const SQLRETURN rc = runOnAdaptedConnection(text.c_str(), firstRow, &diagnostics);
  if (manualCommit && isConnected()) {
    // The transaction holds the question and this text alone: committed, what the text set holds.
    SQLRETURN ended = SQL_ERROR;
    const SQLSMALLINT completion = succeeded(rc) ? SQL_COMMIT : SQL_ROLLBACK;
    if (functions_.SQLEndTran != nullptr)
      ended = functions_.SQLEndTran(SQL_HANDLE_DBC, driverConnection_, completion);
    else if (functions_.SQLTransact != nullptr)
      ended = functions_.SQLTransact(SQL_NULL_HENV, driverConnection_, completion);
    trace("// the session's settings ended their own transaction  ret: " + std::to_string(ended));
    if (held) readOnlyTransaction_.ended();
    transaction_.ended();
    if (succeeded(rc) && !succeeded(ended)) {
      return diagnostics.fail("HY000", 0, "The session's transaction characteristics could not be committed");
    }
  }
  return rc;
}

SQLRETURN ODBCRepeaterConnection::rollBackAdaptedTransaction() {
  if (!isConnected()) return SQL_ERROR;
  SQLRETURN rc = SQL_ERROR;
  if (functions_.SQLEndTran != nullptr)
    rc = functions_.SQLEndTran(SQL_HANDLE_DBC, driverConnection_, SQL_ROLLBACK);
  else if (functions_.SQLTransact != nullptr)
    rc = functions_.SQLTransact(SQL_NULL_HENV, driverConnection_, SQL_ROLLBACK);
  trace("// adapted transaction rolled back  ret: " + std::to_string(rc));
  return rc;
}

SQLRETURN ODBCRepeaterConnection::setAutocommit(SQLUINTEGER value) {
  const bool wasOff = autocommit_ == SQL_AUTOCOMMIT_OFF;
  // Switching autocommit on commits the open transaction: one the adapted session lost or failed
  // is rolled back instead, the switch answers 25S03 and autocommit stays off, as a commit would.
  if (isConnected() && wasOff && value != SQL_AUTOCOMMIT_OFF && transaction_.commitWouldLose())
    return endTran(SQL_COMMIT);
  if ((value == SQL_AUTOCOMMIT_OFF) != wasOff) transaction_.ended();
  autocommit_ = value;
  if (!isConnected()) return SQL_SUCCESS;  // applied at connect
  if (readOnlyTransaction_.isHeld()) {
    // Switching autocommit on ends the open transaction, as a commit would elsewhere.
    trace("// autocommit held by the repeater: " + std::to_string(value != 0 ? 1 : 0));
    return value == 0 || !wasOff ? SQL_SUCCESS : endTran(SQL_ROLLBACK);
  }
  const SQLULEN mode = value != 0 ? SQL_AUTOCOMMIT_ON : SQL_AUTOCOMMIT_OFF;
  const SQLRETURN rc =
      SQLSetConnectAttr_U(driverConnection_, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(mode), SQL_IS_UINTEGER);
  trace("// autocommit set to: " + std::to_string(mode) + "  ret: " + std::to_string(rc));
  if (!succeeded(rc) && getDiagnosticHeader().isEmpty()) postAdaptedRecords();
  return rc;
}

void ODBCRepeaterConnection::postAdaptedRecords() {
  if (adaptedDiagnosticsRoad(functions_) == AdaptedDiagnosticsRoad::None) trace("// could not call error function");
  DiagnosticHeader& diagnostics = getDiagnosticHeader();
  const std::size_t before = diagnostics.getRecordCount();
  tarnwell::postAdaptedRecords(functions_, SQL_HANDLE_DBC, driverConnection_, diagnostics, getDatabaseCodePage());
  readLinkState(diagnostics, diagnostics.getRecordCount() - before);
}

// The getters ask only an open adapted connection: a driver need not answer on one that is not.
const char* ODBCRepeaterConnection::getNativeDbmsName() {
  // After a lost link the records still name the database they came from.
  if (linkLost() && !nativeDbmsName_.empty()) return nativeDbmsName_.c_str();
  nativeDbmsName_ = isConnected() ? adaptedInfoText(SQL_DBMS_NAME) : std::string();
  if (nativeDbmsName_.empty()) nativeDbmsName_ = getEnvironment()->getProductName();
  return nativeDbmsName_.c_str();
}

std::string ODBCRepeaterConnection::getDbmsVer() {
  return isConnected() ? adaptedInfoText(SQL_DBMS_VER) : std::string();
}

std::string ODBCRepeaterConnection::getDriverName() {
  return isConnected() ? adaptedInfoText(SQL_DRIVER_NAME) : std::string();
}

std::string ODBCRepeaterConnection::getDriverVer() {
  return isConnected() ? adaptedInfoText(SQL_DRIVER_VER) : std::string();
}

std::string ODBCRepeaterConnection::getDatabaseName() { return databaseName_; }

SQLRETURN ODBCRepeaterConnection::readInfoText(SQLHDBC handle, SQLUSMALLINT infoType, std::string& text) {
  text.clear();
  if (handle == SQL_NULL_HDBC) return SQL_ERROR;
  if (functions_.SQLGetInfo != nullptr) {
    std::vector<char> buffer(256, '\0');
    SQLSMALLINT length = 0;
    SQLRETURN rc =
        functions_.SQLGetInfo(handle, infoType, buffer.data(), static_cast<SQLSMALLINT>(buffer.size()), &length);
    if (succeeded(rc) && length >= static_cast<SQLSMALLINT>(buffer.size())) {
      buffer.assign(static_cast<std::size_t>(length) + 1, '\0');
      rc = functions_.SQLGetInfo(handle, infoType, buffer.data(), static_cast<SQLSMALLINT>(buffer.size()), &length);
    }
    // The narrow texts are in the driver's characters, as its results are.
    if (succeeded(rc))
      text = driverTextToUtf8(std::string_view(buffer.data(), strnlen(buffer.data(), buffer.size())),
                              getDatabaseCodePage());
    return rc;
  }
  if (functions_.SQLGetInfoW != nullptr) {
    // Byte lengths here are UTF-16 bytes; a text longer than the buffer is asked again whole.
    std::vector<SQLWCHAR> buffer(256, 0);
    SQLSMALLINT bytes = 0;
    auto ask = [&] {
      return functions_.SQLGetInfoW(handle, infoType, buffer.data(),
                                    static_cast<SQLSMALLINT>(std::min<std::size_t>(buffer.size() * 2, 32766)), &bytes);
    };
    SQLRETURN rc = ask();
    if (succeeded(rc) && bytes >= 0 && static_cast<std::size_t>(bytes) / 2 >= buffer.size() && bytes < 32766) {
      buffer.assign(static_cast<std::size_t>(bytes) / 2 + 1, 0);
      rc = ask();
    }
    if (!succeeded(rc)) return rc;
    std::size_t units = 0;
    while (units < buffer.size() && buffer[units] != 0) ++units;
    text = utf16ToString(reinterpret_cast<const char16_t*>(buffer.data()), units);
    return rc;
  }
  trace("// could not call get info function");
  return SQL_ERROR;
}

std::string ODBCRepeaterConnection::adaptedInfoText(SQLUSMALLINT infoType) {
  std::string text;
  if (!succeeded(readInfoText(driverConnection_, infoType, text))) text.clear();
  return text;
}

SQLRETURN ODBCRepeaterConnection::SQLGetInfo_U(SQLHDBC handle, SQLUSMALLINT infoType, SQLPOINTER value,
                                               SQLSMALLINT bufferLength, SQLSMALLINT* stringLength) {
  if (handle == SQL_NULL_HDBC) return SQL_ERROR;
  // Narrow texts in UTF-8 come as they are; the others are read whole and converted below.
  const bool narrowAsIs = !isTextInfo(infoType) || isUtf8CodePage(getDatabaseCodePage());
  if (functions_.SQLGetInfo != nullptr && narrowAsIs)
    return functions_.SQLGetInfo(handle, infoType, value, bufferLength, stringLength);
  if (functions_.SQLGetInfo == nullptr && functions_.SQLGetInfoW == nullptr) {
    trace("// could not call get info function");
    return SQL_ERROR;
  }
  // Numbers and bit masks come the same through either form.
  if (!isTextInfo(infoType)) return functions_.SQLGetInfoW(handle, infoType, value, bufferLength, stringLength);
  std::string text;
  SQLRETURN rc = readInfoText(handle, infoType, text);
  if (!succeeded(rc)) return rc;
  if (stringLength != nullptr) *stringLength = static_cast<SQLSMALLINT>(std::min<std::size_t>(text.size(), 32767));
  if (placeUtf8(value, bufferLength, text)) {
    getDiagnosticHeader().postDiagnostic("01004", 0, "", -1, -1);
    rc = SQL_SUCCESS_WITH_INFO;
  }
  return rc;
}

SQLRETURN ODBCRepeaterConnection::SQLSetConnectAttr_U(SQLHDBC handle, SQLINTEGER attribute, SQLPOINTER value,
                                                      SQLINTEGER stringLength) {
  if (functions_.SQLSetConnectAttr != nullptr)
    return functions_.SQLSetConnectAttr(handle, attribute, value, stringLength);
  if (functions_.SQLSetConnectAttrW != nullptr)
    return functions_.SQLSetConnectAttrW(handle, attribute, value, stringLength);
  // ODBC 2 drivers take the numeric connection options this way.
  if (functions_.SQLSetConnectOption != nullptr)
    return functions_.SQLSetConnectOption(handle, static_cast<SQLUSMALLINT>(attribute),
                                          reinterpret_cast<SQLULEN>(value));
  getDiagnosticHeader().postDiagnostic("HY000", 100, "Driver configuration error", -1, -1);
  writeErrorLog("Driver configuration error");
  return SQL_ERROR;
}

}  // namespace tarnwell
