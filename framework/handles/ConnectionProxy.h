#pragma once
// The object behind an ODBC connection handle. The client allocates the handle before it names a
// data source, but which connection class serves it depends on that data source; so until connect
// the proxy keeps the attributes the client sets, and at connect it installs the real connection,
// replays those attributes into it and forwards everything from then on.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "framework/handles/Connection.h"
#include "framework/diagnostics/DiagnosticHeader.h"
#include "framework/Odbc.h"

namespace tarnwell {

class Connection;
class Descriptor;
class Environment;
class Statement;

class ConnectionProxy {
 public:
  explicit ConnectionProxy(Environment* environment);
  virtual ~ConnectionProxy();
  ConnectionProxy(const ConnectionProxy&) = delete;
  ConnectionProxy& operator=(const ConnectionProxy&) = delete;

  // Factories: null before connect (the allocating export reports that).
  [[nodiscard]] virtual std::unique_ptr<Statement> createStatement();
  [[nodiscard]] virtual std::unique_ptr<Descriptor> createDescriptor();

  // Takes ownership; deletes a connection installed earlier, then replays the stored attributes.
  void setConnection(std::unique_ptr<Connection> connection);
  [[nodiscard]] Connection* getConnection() const noexcept { return connection_.get(); }
  // Whether a connection is installed, for a thread other than the client's (endTran's).
  [[nodiscard]] bool hasConnection();

  [[nodiscard]] SQLRETURN connect(const SQLCHAR* server, SQLSMALLINT serverLength, const SQLCHAR* user,
                                  SQLSMALLINT userLength, const SQLCHAR* password, SQLSMALLINT passwordLength);
  [[nodiscard]] SQLRETURN driverConnect(SQLHWND window, const SQLCHAR* in, SQLSMALLINT inLength, SQLCHAR* out,
                                        SQLSMALLINT outCapacity, SQLSMALLINT* outLength, SQLUSMALLINT completion);
  [[nodiscard]] SQLRETURN disconnect();
  // A connection that has no session and lost none (not opened yet, or closed by the client) holds
  // no transaction: ending it succeeds, as it does on psqlODBC.
  [[nodiscard]] SQLRETURN endTran(SQLSMALLINT completionType);
  [[nodiscard]] SQLRETURN getFunctions(SQLUSMALLINT functionId, SQLUSMALLINT* supported);
  [[nodiscard]] SQLRETURN nativeSql(const SQLCHAR* in, SQLINTEGER inLength, SQLCHAR* out, SQLINTEGER outCapacity,
                                    SQLINTEGER* outLength);
  [[nodiscard]] SQLRETURN setConnectAttr(SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER stringLength);
  [[nodiscard]] SQLRETURN getConnectAttr(SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER bufferLength,
                                         SQLINTEGER* stringLength);
  [[nodiscard]] SQLRETURN getInfo(SQLUSMALLINT infoType, SQLPOINTER value, SQLSMALLINT bufferLength,
                                  SQLSMALLINT* stringLength);
  [[nodiscard]] SQLINTEGER getInfoValueType(SQLUSMALLINT infoType);
  void setWideApi(bool wide);

  [[nodiscard]] DiagnosticHeader& getDiagnosticHeader();
  // The start of every call on the handle but the ones that read the records: the proxy's own and,
  // once connected, the connection's.
  void clearDiagnostics() noexcept;
  [[nodiscard]] SQLRETURN getDiagRec(SQLSMALLINT recordNumber, SQLCHAR* sqlState, SQLINTEGER* nativeError,
                                     SQLCHAR* message, SQLSMALLINT bufferLength, SQLSMALLINT* textLength);
  [[nodiscard]] SQLRETURN getDiagField(SQLSMALLINT recordNumber, SQLSMALLINT identifier, SQLPOINTER info,
                                       SQLSMALLINT bufferLength, SQLSMALLINT* stringLength);
  [[nodiscard]] SQLRETURN error(SQLCHAR* sqlState, SQLINTEGER* nativeError, SQLCHAR* message, SQLSMALLINT bufferLength,
                                SQLSMALLINT* textLength);

  [[nodiscard]] bool isTracing() const;
  [[nodiscard]] Environment* getEnvironment() const noexcept { return environment_; }

  // The values stored before connect (read by tests and by the replay).
  struct StoredAttributes {
    SQLUINTEGER accessMode = SQL_MODE_READ_WRITE;
    SQLUINTEGER asyncEnable = SQL_ASYNC_ENABLE_OFF;
    SQLUINTEGER autocommit = SQL_AUTOCOMMIT_ON;
    SQLUINTEGER connectionTimeout = 0;
    std::string currentCatalog;
    SQLUINTEGER loginTimeout = 0;
    SQLUINTEGER metadataId = SQL_FALSE;
    SQLUINTEGER packetSize = 0;
    SQLULEN quietMode = 0;
    std::string traceFile;
    SQLUINTEGER txnIsolation = SQL_TXN_READ_COMMITTED;
    SQLUINTEGER marsEnabled = 0;
    bool wideApi = false;
    bool unicodeTextTypes = false;
  };
  [[nodiscard]] const StoredAttributes& storedAttributes() const noexcept { return stored_; }

 private:
  void replayInto(Connection& connection);

  Environment* environment_;
  // SQLEndTran may come from another thread (the Driver Manager's walk of an environment) while
  // the client's own thread installs a connection or disconnects: they take turns.
  std::mutex connectionLock_;
  std::unique_ptr<Connection> connection_;
  DiagnosticHeader diagnostics_;
  StoredAttributes stored_;
};

// An attribute some clients set that we accept and ignore.
inline constexpr SQLINTEGER kAttrIgnored30002 = 30002;

}  // namespace tarnwell
