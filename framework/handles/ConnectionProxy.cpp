/*
 * Stands behind an ODBC connection handle. Every call is forwarded to the installed Connection
 * when there is one. Before that, attributes are kept in stored_, a few driver facts are answered
 * from the environment, and failures go to the proxy's own diagnostics. setConnection runs in a
 * fixed order: the old connection leaves the environment and is destroyed, the new one gets the
 * stored attributes replayed, and only then joins the environment. connectionLock_ is taken only
 * by setConnection, disconnect, hasConnection and endTran.
 */
#include "framework/handles/ConnectionProxy.h"

#include <cstdint>
#include <cstring>

#include "framework/descriptors/Descriptor.h"
#include "framework/handles/Connection.h"
#include "framework/handles/Environment.h"
#include "framework/handles/Statement.h"
#include "framework/settings/HostInfo.h"
#include "framework/text/OutputBuffer.h"

namespace tarnwell {

// The proxy's own diagnostics are tied to the environment; they hold the records posted before any
// connection is installed.
ConnectionProxy::ConnectionProxy(Environment* environment) : environment_(environment), diagnostics_(environment) {}

// The connection leaves the environment's list before its destructor starts: by the time the base
// destructor would take it out, the derived parts that the walk calls into are already gone.
ConnectionProxy::~ConnectionProxy() {
  if (connection_) connection_->leaveEnvironment();
}

std::unique_ptr<Statement> ConnectionProxy::createStatement() {
  if (!connection_) return nullptr;
  // Statements are built by the installed connection, which knows the class that runs them on its
  // server.
  std::unique_ptr<Statement> statement = connection_->createStatement();
  // SQL_ATTR_METADATA_ID is a connection attribute as well as a statement's: a client's statement
  // starts with the connection's, the statements the driver makes for itself never do.
  const SQLUINTEGER metadataId = connection_->getMetadataId();
  // The attribute is copied only when the connection's value is not SQL_FALSE. Its result is
  // discarded, so a failure here does not stop the statement from being returned.
  if (statement && metadataId != SQL_FALSE)
    static_cast<void>(
        statement->setStmtAttr(SQL_ATTR_METADATA_ID, reinterpret_cast<SQLPOINTER>(std::uintptr_t{metadataId}), 0));
  return statement;
}

std::unique_ptr<Descriptor> ConnectionProxy::createDescriptor() {
  return connection_ ? connection_->createDescriptor() : nullptr;
}

void ConnectionProxy::setConnection(std::unique_ptr<Connection> connection) {
  const std::lock_guard<std::mutex> guard(connectionLock_);
  // The old connection leaves the environment before it is destroyed, so the environment's walk
  // never reaches a half-destroyed object.
  if (connection_) connection_->leaveEnvironment();
  connection_.reset();
  connection_ = std::move(connection);
  if (!connection_) return;
  // Replay comes before joinEnvironment, so the walk never sees a connection missing the client's
  // attributes.
  replayInto(*connection_);
  // Only a connection that is fully built and set up is visible to the environment's walk.
  connection_->joinEnvironment();
}

void ConnectionProxy::replayInto(Connection& connection) {
  // The new connection is not connected yet, so its state checks see a closed connection; what
  // the replay posts is no answer to the client's call, and goes before the connect begins.
  (void)connection.setAccessMode(stored_.accessMode);
  (void)connection.setAsyncEnable(stored_.asyncEnable);
  (void)connection.setAutocommit(stored_.autocommit);
  (void)connection.setConnectionTimeout(stored_.connectionTimeout);
  (void)connection.setCurrentCatalog(stored_.currentCatalog);
  (void)connection.setLoginTimeout(stored_.loginTimeout);
  (void)connection.setMetadataId(stored_.metadataId);
  (void)connection.setPacketSize(stored_.packetSize);
  (void)connection.setQuietMode(reinterpret_cast<SQLPOINTER>(stored_.quietMode));
  (void)connection.setTraceFile(stored_.traceFile);
  (void)connection.setTxnIsolation(stored_.txnIsolation);
  (void)connection.setMarsEnabled(stored_.marsEnabled);
  // These two setters return nothing, unlike the attribute setters above, whose results are
  // deliberately ignored.
  connection.setWideApi(stored_.wideApi);
  connection.setUnicodeTextTypes(stored_.unicodeTextTypes);
  // Clears the records the replay posted, so the client's next diagnostic call does not report
  // them.
  connection.clearDiagnostics();
}

SQLRETURN ConnectionProxy::connect(const SQLCHAR* server, SQLSMALLINT serverLength, const SQLCHAR* user,
                                   SQLSMALLINT userLength, const SQLCHAR* password, SQLSMALLINT passwordLength) {
  // Connecting needs a connection to be installed first; without one the call fails with 08003.
  if (!connection_) {
    return diagnostics_.fail("08003");
  }
  return connection_->connectFromApi(server, serverLength, user, userLength, password, passwordLength);
}

SQLRETURN ConnectionProxy::driverConnect(SQLHWND window, const SQLCHAR* in, SQLSMALLINT inLength, SQLCHAR* out,
                                         SQLSMALLINT outCapacity, SQLSMALLINT* outLength, SQLUSMALLINT completion) {
  if (!connection_) {
    return diagnostics_.fail("08003");
  }
  return connection_->driverConnect(window, in, inLength, out, outCapacity, outLength, completion);
}

SQLRETURN ConnectionProxy::disconnect() {
  // Holds the lock so disconnect cannot overlap a setConnection or an endTran from another thread.
  const std::lock_guard<std::mutex> guard(connectionLock_);
  if (!connection_) {
    return diagnostics_.fail("08003");
  }
  return connection_->disconnect();
}

bool ConnectionProxy::hasConnection() {
  const std::lock_guard<std::mutex> guard(connectionLock_);
  return connection_ != nullptr;
}

SQLRETURN ConnectionProxy::endTran(SQLSMALLINT completionType) {
  const std::lock_guard<std::mutex> guard(connectionLock_);
  if (!connection_) {
    // Without a connection, endTran reports HY010, a sequence error, rather than 08003.
    return diagnostics_.fail("HY010");
  }
  // After whatever the client's own thread is doing on the link.
  const ServerLock server = connection_->lockServer();
  // A lost link still goes on to the connection's endTran, which can then report the loss; only a
  // never-opened or cleanly closed connection succeeds here.
  if (!connection_->isConnected() && connection_->lostLinkReason().empty()) return SQL_SUCCESS;
  return connection_->endTran(completionType);
}

SQLRETURN ConnectionProxy::getFunctions(SQLUSMALLINT functionId, SQLUSMALLINT* supported) {
  if (!connection_) {
    return diagnostics_.fail("HY010");
  }
  return connection_->getFunctions(functionId, supported);
}

SQLRETURN ConnectionProxy::nativeSql(const SQLCHAR* in, SQLINTEGER inLength, SQLCHAR* out, SQLINTEGER outCapacity,
                                     SQLINTEGER* outLength) {
  if (!connection_) {
    return diagnostics_.fail("HY010");
  }
  if (in == nullptr) {
    // A null input text is reported on the connection's header, where the client will read it once
    // connected.
    return connection_->getDiagnosticHeader().fail("HY009");
  }
  return connection_->nativeSql(in, inLength, out, outCapacity, outLength);
}

SQLRETURN ConnectionProxy::setConnectAttr(SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER stringLength) {
  if (connection_) {
    return connection_->setConnectAttr(attribute, value, stringLength);
  }
  // Before connect, numeric attributes arrive as the pointer value itself and are cut to 32 bits.
  const auto number = static_cast<SQLUINTEGER>(reinterpret_cast<std::uintptr_t>(value));
  switch (attribute) {
    case SQL_ATTR_ASYNC_ENABLE: stored_.asyncEnable = number; return SQL_SUCCESS;
    case SQL_ATTR_ACCESS_MODE: stored_.accessMode = number; return SQL_SUCCESS;
    case SQL_ATTR_AUTOCOMMIT: stored_.autocommit = number; return SQL_SUCCESS;
    case SQL_ATTR_LOGIN_TIMEOUT: stored_.loginTimeout = number; return SQL_SUCCESS;
    case SQL_ATTR_TRACEFILE:
    case SQL_ATTR_CURRENT_CATALOG: {
      // A text attribute: the value points at the text. Reading through a null pointer would crash.
      if (value == nullptr) return diagnostics_.fail("HY009");
      const char* text = static_cast<const char*>(value);
      // A negative length such as SQL_NTS reads up to the terminator. Otherwise exactly
      // stringLength bytes are copied and then cut at the first embedded NUL; for example, "db\0x"
      // with length 4 becomes "db".
      std::string copy =
          stringLength >= 0 ? std::string(text, static_cast<std::size_t>(stringLength)) : std::string(text);
      if (const auto nul = copy.find('\0'); nul != std::string::npos) copy.resize(nul);
      (attribute == SQL_ATTR_TRACEFILE ? stored_.traceFile : stored_.currentCatalog) = std::move(copy);
      return SQL_SUCCESS;
    }
    case SQL_ATTR_TRANSLATE_LIB:
    // Translation attributes are refused with HY011 whether setting or reading.
    case SQL_ATTR_TRANSLATE_OPTION: return diagnostics_.fail("HY011");
    case SQL_ATTR_TXN_ISOLATION: stored_.txnIsolation = number; return SQL_SUCCESS;
    // Quiet mode keeps the full pointer width, since it carries a window handle.
    case SQL_ATTR_QUIET_MODE: stored_.quietMode = reinterpret_cast<SQLULEN>(value); return SQL_SUCCESS;
    case SQL_ATTR_PACKET_SIZE: stored_.packetSize = number; return SQL_SUCCESS;
    case SQL_ATTR_CONNECTION_TIMEOUT: stored_.connectionTimeout = number; return SQL_SUCCESS;
    case kAttrWideApi:
      // Only the value 1 turns wide mode on, and it also switches on Unicode text types; any other
      // value turns both off.
      stored_.wideApi = number == 1;
      stored_.unicodeTextTypes = number == 1;
      return SQL_SUCCESS;
    case kAttrMarsEnabled: stored_.marsEnabled = number; return SQL_SUCCESS;
    case SQL_ATTR_METADATA_ID: stored_.metadataId = number; return SQL_SUCCESS;
    case kAttrIgnored30002: return SQL_SUCCESS;
    // An attribute not listed here fails with HY092 before connect, even if the connection class
    // would accept it.
    default: return diagnostics_.fail("HY092");
  }
}

SQLRETURN ConnectionProxy::getConnectAttr(SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER bufferLength,
                                          SQLINTEGER* stringLength) {
  if (connection_) {
    return connection_->getConnectAttr(attribute, value, bufferLength, stringLength);
  }
  // Writes a 32-bit number through memcpy, so the client's buffer needs no particular alignment. A
  // null buffer fails with HY009.
  auto putNumber = [&](SQLUINTEGER number) {
    if (value == nullptr) return diagnostics_.fail("HY009");
    std::memcpy(value, &number, sizeof number);
    return static_cast<SQLRETURN>(SQL_SUCCESS);
  };
  switch (attribute) {
    case SQL_ATTR_ASYNC_ENABLE: return putNumber(stored_.asyncEnable);
    case SQL_ATTR_ACCESS_MODE: return putNumber(stored_.accessMode);
    case SQL_ATTR_AUTOCOMMIT: return putNumber(stored_.autocommit);
    case SQL_ATTR_LOGIN_TIMEOUT: return putNumber(stored_.loginTimeout);
    case SQL_ATTR_TRACEFILE:
    case SQL_ATTR_CURRENT_CATALOG: {
      const std::string& text = attribute == SQL_ATTR_TRACEFILE ? stored_.traceFile : stored_.currentCatalog;
      // Returns true when the text was cut to fit bufferLength; that case posts 01004 and returns
      // SQL_SUCCESS_WITH_INFO.
      const bool cut = copyOutStringInt(value, stringLength, text, bufferLength, environment_->getOutputNts());
      if (!cut) return SQL_SUCCESS;
      diagnostics_.postDiagnostic("01004", 0, "", -1, -1);
      return SQL_SUCCESS_WITH_INFO;
    }
    case SQL_ATTR_TRANSLATE_LIB:
    case SQL_ATTR_TRANSLATE_OPTION: return diagnostics_.fail("HY011");
    case SQL_ATTR_TXN_ISOLATION: return putNumber(stored_.txnIsolation);
    case SQL_ATTR_QUIET_MODE: {
      if (value == nullptr) return diagnostics_.fail("HY009");
      std::memcpy(value, &stored_.quietMode, sizeof stored_.quietMode);
      return SQL_SUCCESS;
    }
    case SQL_ATTR_PACKET_SIZE: return putNumber(stored_.packetSize);
    case SQL_ATTR_CONNECTION_TIMEOUT: return putNumber(stored_.connectionTimeout);
    case kAttrWideApi: return putNumber(stored_.wideApi ? 1 : 0);
    // With no connection there is no session, so the link is reported as dead.
    case SQL_ATTR_CONNECTION_DEAD: return putNumber(SQL_CD_TRUE);
    case kAttrMarsEnabled: return putNumber(stored_.marsEnabled);
    // SQL_ATTR_AUTO_IPD always reads as true before connect.
    case SQL_ATTR_AUTO_IPD: return putNumber(SQL_TRUE);
    case SQL_ATTR_METADATA_ID: return putNumber(stored_.metadataId);
    default: return diagnostics_.fail("HY092");
  }
}

SQLRETURN ConnectionProxy::getInfo(SQLUSMALLINT infoType, SQLPOINTER value, SQLSMALLINT bufferLength,
                                   SQLSMALLINT* stringLength) {
  // Only the driver's name, version and ODBC version can be answered before a connection exists.
  if (connection_) return connection_->getInfo(infoType, value, bufferLength, stringLength);
  std::string text;
  switch (infoType) {
    case SQL_DRIVER_NAME: text = environment_->getDriverFileName(); break;
    case SQL_DRIVER_VER: text = getDriverVersion(environment_->getBundleIdentifier().c_str()); break;
    case SQL_DRIVER_ODBC_VER: text = driverOdbcVersionText(); break;
    default:
      // Everything else needs an open connection; say so instead of failing without a record.
      if (stringLength != nullptr) *stringLength = 0;
      return diagnostics_.fail("08003");
  }
  const bool cut = copyOutString(value, stringLength, text, bufferLength, environment_->getOutputNts());
  if (!cut) return SQL_SUCCESS;
  diagnostics_.postDiagnostic("01004", 0, "", -1, -1);
  return SQL_SUCCESS_WITH_INFO;
}

SQLINTEGER ConnectionProxy::getInfoValueType(SQLUSMALLINT infoType) {
  if (connection_) return connection_->getInfoValueType(infoType);
  // Every type is described as text until a connection can consult its table.
  return kInfoKindText;
}

void ConnectionProxy::setWideApi(bool wide) {
  if (connection_) {
    connection_->setWideApi(wide);
  } else {
    // Unlike setting kAttrWideApi, this stores only wideApi; unicodeTextTypes keeps its stored
    // value.
    stored_.wideApi = wide;
  }
}

void ConnectionProxy::clearDiagnostics() noexcept {
  diagnostics_.clear();
  // Both headers are cleared, because records posted before connect stay in the proxy's own
  // header.
  if (connection_) connection_->clearDiagnostics();
}

DiagnosticHeader& ConnectionProxy::getDiagnosticHeader() {
  // Once a connection is installed, callers reach its header, and the proxy's own records are no
  // longer returned.
  return connection_ ? connection_->getDiagnosticHeader() : diagnostics_;
}

SQLRETURN ConnectionProxy::getDiagRec(SQLSMALLINT recordNumber, SQLCHAR* sqlState, SQLINTEGER* nativeError,
                                      SQLCHAR* message, SQLSMALLINT bufferLength, SQLSMALLINT* textLength) {
  if (connection_)
    return connection_->getDiagRec(recordNumber, sqlState, nativeError, message, bufferLength, textLength);
  return diagnostics_.getDiagRec(recordNumber, sqlState, nativeError, message, bufferLength, textLength);
}

SQLRETURN ConnectionProxy::getDiagField(SQLSMALLINT recordNumber, SQLSMALLINT identifier, SQLPOINTER info,
                                        SQLSMALLINT bufferLength, SQLSMALLINT* stringLength) {
  if (connection_) return connection_->getDiagField(recordNumber, identifier, info, bufferLength, stringLength);
  // Connection and server names are answered as empty text before connect instead of being looked
  // up.
  if (identifier == SQL_DIAG_CONNECTION_NAME || identifier == SQL_DIAG_SERVER_NAME) {
    (void)copyOutCString(info, stringLength, "", bufferLength, environment_->getOutputNts());
    return SQL_SUCCESS;
  }
  return diagnostics_.getDiagField(recordNumber, identifier, info, bufferLength, stringLength);
}

SQLRETURN ConnectionProxy::error(SQLCHAR* sqlState, SQLINTEGER* nativeError, SQLCHAR* message, SQLSMALLINT bufferLength,
                                 SQLSMALLINT* textLength) {
  if (connection_) return connection_->error(sqlState, nativeError, message, bufferLength, textLength);
  // takeForError serves the ODBC 2 SQLError path from the proxy's records.
  return diagnostics_.takeForError(sqlState, nativeError, message, bufferLength, textLength);
}

// Reports false when there is no environment.
bool ConnectionProxy::isTracing() const { return environment_ != nullptr && environment_->isTracing(); }

}  // namespace tarnwell
