#pragma once
// Base of every connection class: what all connections share (environment, diagnostics, names,
// connected flag, long-query log, attribute values, encoding state) and the ODBC operations of the
// connection handle, which reach the database through the hooks of ConnectionBackEnd.h. A back end
// overrides those hooks; what it answers differently to SQLGetInfo it gives as a table
// (InformationTable.h). The few other virtual operations here are the ones the MySQL front forwards
// to the back end it owns.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "framework/descriptors/DescriptorConnection.h"
#include "framework/diagnostics/DiagnosticHeader.h"
#include "framework/handles/ConnectionBackEnd.h"
#include "framework/handles/InformationTable.h"
#include "framework/Odbc.h"
#include "framework/text/SqlTextScanner.h"
#include "framework/text/TextEncoding.h"

namespace tarnwell {

class Environment;
class Statement;
class Descriptor;
class TraceStream;

// Connection attribute 1057 has no ODBC name: 1 switches on the wide API and wide text types.
inline constexpr SQLINTEGER kAttrWideApi = 1057;
// SQL_COPT_SS_MARS_ENABLED.
inline constexpr SQLINTEGER kAttrMarsEnabled = 1224;

// Held while a thread talks to a connection's server (see Connection::lockServer).
using ServerLock = std::unique_lock<std::recursive_mutex>;

class Connection : public DescriptorConnection, public ConnectionBackEnd {
 public:
  // Not yet in the environment's list: its owner calls joinEnvironment() once the connection is
  // fully built, so that no walk of the list (SQLEndTran on the environment, on another thread)
  // can reach an object whose construction is still running.
  explicit Connection(Environment* environment);
  // Leaves the list too, but only after the derived parts are gone: an owner that can be raced by
  // the environment's walk calls leaveEnvironment() first.
  virtual ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // --- the defaults of the back-end hooks (ConnectionBackEnd.h says what each is) ----------------
  // Connecting, createStatement and endTran have none: each connection class answers them.
  [[nodiscard]] bool isConnected() override;
  void setConnected(bool connected) override;
  [[nodiscard]] std::string lostLinkReason() override;
  [[nodiscard]] bool holdsTransaction() override;
  [[nodiscard]] SQLRETURN runSessionText(const std::string& text, std::vector<std::string>* firstRow,
                                         DiagnosticHeader& diagnostics) override;
  void keepSessionText(std::string text) override;
  [[nodiscard]] std::string translateSql(std::string sqlText) override;
  [[nodiscard]] SqlTextRules getSqlTextRules() override;
  [[nodiscard]] std::optional<InfoValue> answerInfoDifferently(SQLUSMALLINT infoType) override;
  [[nodiscard]] const char* getDbmsName() override;
  [[nodiscard]] std::string getDbmsVer() override;
  [[nodiscard]] std::string getDriverName() override;
  [[nodiscard]] std::string getDriverVer() override;
  [[nodiscard]] std::string getDatabaseName() override;
  [[nodiscard]] std::span<const SQLUSMALLINT> supportedFunctions() override;
  // The DBMS name shown as the component of diagnostic message prefixes; the base's is
  // getDbmsName's.
  [[nodiscard]] const char* getNativeDbmsName() override;

  // --- what a connection in front of another one shares with it --------------------------------
  // The MySQL front (MySQLImpersonatorConnection) owns its back-end connection and overrides these
  // so that both act as one: one list entry, one server lock, one set of records, the back end's
  // encodings and long-query log, and the server and user names it reached.

  // Puts the connection into the environment's list. A connection that owns another one (the
  // front and its back end) lists both. Calling it again does nothing.
  virtual void joinEnvironment();
  // Takes the connection out of the environment's list; once this returns, no walk of the list can
  // reach it. Calling it again does nothing.
  virtual void leaveEnvironment();
  // The mutex behind lockServer(); a connection that forwards to another one shares that one's.
  [[nodiscard]] virtual std::recursive_mutex& serverMutex();
  // The name in the prefix "[vendor][name] " before every message of the connection and of its
  // statements: the database's. SQLGetDiagRec and SQLError both take it from here, so a record reads
  // alike whichever of them reads it.
  [[nodiscard]] const char* diagnosticComponent() { return getNativeDbmsName(); }
  // SQLGetDiagRec, SQLGetDiagField and SQLError on the connection's records.
  [[nodiscard]] virtual SQLRETURN getDiagRec(SQLSMALLINT recordNumber, SQLCHAR* sqlState, SQLINTEGER* nativeError,
                                             SQLCHAR* message, SQLSMALLINT bufferLength, SQLSMALLINT* textLength);
  [[nodiscard]] virtual SQLRETURN getDiagField(SQLSMALLINT recordNumber, SQLSMALLINT identifier, SQLPOINTER info,
                                               SQLSMALLINT bufferLength, SQLSMALLINT* stringLength);
  [[nodiscard]] virtual SQLRETURN error(SQLCHAR* sqlState, SQLINTEGER* nativeError, SQLCHAR* message,
                                        SQLSMALLINT bufferLength, SQLSMALLINT* textLength);
  // The start of every call on the handle but the ones that read the records. A connection that
  // answers with another's records when it holds none also clears that other's.
  virtual void clearDiagnostics() noexcept { diagnostics_.clear(); }
  [[nodiscard]] virtual bool isWideApi();
  virtual void setWideApi(bool wide);
  virtual void setUnicodeTextTypes(bool unicode);
  [[nodiscard]] virtual bool usesUnicodeTextTypes();
  [[nodiscard]] CodePage getDatabaseCodePage() override;
  [[nodiscard]] virtual CodePage getSendCodePage();
  [[nodiscard]] CodePage getReceiveCodePage() override;
  [[nodiscard]] virtual bool isQueryLogOn();
  // Appends one line to the long-query log; tests neither switch nor threshold.
  virtual void writeQueryLog(SQLINTEGER elapsedMilliseconds, const std::string& sqlText);
  [[nodiscard]] virtual SQLINTEGER getQueryLogTime();
  // SQL_SERVER_NAME and SQL_USER_NAME: the names the back end's connect filled in.
  [[nodiscard]] virtual const char* getServerName();
  [[nodiscard]] virtual const char* getUserName();
  // Whether SQLCloseCursor succeeds without an open cursor under ODBC 3: the base says no, the MySQL
  // face yes.
  [[nodiscard]] virtual bool allowsCloseWithoutCursor();

  // One thread at a time on the link to the server: whatever talks to the server (statements, the
  // transaction end, connect and disconnect, and the environment's SQLEndTran from any thread) holds
  // this lock. Re-entrant, since one such operation may run another. SQLCancel never takes it: it
  // has to reach a statement that is running.
  [[nodiscard]] ServerLock lockServer() { return ServerLock(serverMutex()); }

  // --- logs -------------------------------------------------------------------------------
  // The data source's QueryLog_On, QueryLogTime and QueryLogFile as a back end's connect reads
  // them: on when QueryLog_On is YES in any letter case; without a file, the user's default
  // (PrivateFile.h), its folder made when missing.
  void applyQueryLogSettings(const std::string& on, const std::string& thresholdMilliseconds, std::string file);
  // Switches the long-query log on (there is no way back) with a threshold in milliseconds.
  void setQueryLog(SQLINTEGER thresholdMilliseconds, std::string file);
  // Appends one line to the user's error log (errorLogPath).
  void writeErrorLog(const std::string& message);

  // --- ODBC operations --------------------------------------------------------------------
  // SQLAllocHandle(SQL_HANDLE_DESC); null when none can be made.
  [[nodiscard]] std::unique_ptr<Descriptor> createDescriptor();
  [[nodiscard]] SQLRETURN connectFromApi(const SQLCHAR* server, SQLSMALLINT serverLength, const SQLCHAR* user,
                                         SQLSMALLINT userLength, const SQLCHAR* password, SQLSMALLINT passwordLength);
  // Text values arrive as UTF-8; stringLength is a byte count or SQL_NTS.
  [[nodiscard]] SQLRETURN setConnectAttr(SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER stringLength);
  [[nodiscard]] SQLRETURN getConnectAttr(SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER bufferLength,
                                         SQLINTEGER* stringLength);
  // Answers from answerInfo; see there.
  [[nodiscard]] SQLRETURN getInfo(SQLUSMALLINT infoType, SQLPOINTER value, SQLSMALLINT bufferLength,
                                  SQLSMALLINT* stringLength);
  // `supported` holds 100 entries for id 0, 250 words for id 999, else one value.
  [[nodiscard]] SQLRETURN getFunctions(SQLUSMALLINT functionId, SQLUSMALLINT* supported);
  [[nodiscard]] SQLRETURN nativeSql(const SQLCHAR* inText, SQLINTEGER inLength, SQLCHAR* outText,
                                    SQLINTEGER bufferLength, SQLINTEGER* outLength);
  [[nodiscard]] DiagnosticHeader& getDiagnosticHeader() { return diagnostics_; }

  // --- what the attribute setters and the cursors consult ----------------------------------
  // How far the clamping setters let a value go, 0 meaning no limit: SQL_ATTR_KEYSET_SIZE,
  // SQL_ATTR_MAX_LENGTH and SQL_ATTR_QUERY_TIMEOUT of the statements, the connection and login
  // timeouts and the packet size of the connection.
  struct AttributeLimits {
    SQLUINTEGER maxKeysetSize = 0;
    SQLUINTEGER minMaxLength = 0;
    SQLUINTEGER maxMaxLength = 0;
    SQLUINTEGER minQueryTimeout = 0;
    SQLUINTEGER maxQueryTimeout = 0;
    SQLUINTEGER maxConnectionTimeout = 0;
    SQLUINTEGER maxLoginTimeout = 0;
    SQLUINTEGER minPacketSize = 0;
    SQLUINTEGER maxPacketSize = 0;
  };
  [[nodiscard]] const AttributeLimits& getAttributeLimits() const noexcept { return limits_; }
  // Whether a transaction is open, so that the isolation level cannot change now ("HY011").
  [[nodiscard]] bool isTransactionOpen() const noexcept { return transactionOpen_; }
  // Whether the server never runs a SELECT as a declared cursor (DECLARE ... CURSOR FOR), which
  // positioned updates and deletes need. Asked when a statement that wants such a cursor runs, and
  // by the information answers, which then advertise no positioned update or delete.
  [[nodiscard]] bool refusesDeclareCursor() const noexcept { return !declaresCursors_; }

  // The C type that SQL_C_DEFAULT stands for with this SQL type.
  [[nodiscard]] SQLSMALLINT getDefaultCType(SQLSMALLINT sqlType) final;

  // --- encoding state ---------------------------------------------------------------------
  void setSendCodePage(CodePage codePage) { sendCodePage_ = codePage; }
  void setSendEncoding(std::string encodingName);
  void setReceiveCodePage(CodePage codePage) { receiveCodePage_ = codePage; }
  void setReceiveEncoding(std::string encodingName);
  CodePage setDatabaseEncoding(std::string encodingName);

  // --- attribute setters ------------------------------------------------------------------
  // Where SQLSetConnectAttr stores each attribute, once the value passed its row's rule
  // (AttributeTable.h). The virtual ones are the attributes a front or back end answers
  // differently: it passes them on to its server or to the connection it stands for, or keeps
  // fewer values.
  [[nodiscard]] virtual SQLRETURN setAccessMode(SQLUINTEGER value);
  [[nodiscard]] SQLRETURN setAsyncEnable(SQLUINTEGER value);
  [[nodiscard]] virtual SQLRETURN setAutocommit(SQLUINTEGER value);
  [[nodiscard]] virtual SQLRETURN setConnectionTimeout(SQLUINTEGER value);
  [[nodiscard]] SQLRETURN setCurrentCatalog(std::string value);
  [[nodiscard]] virtual SQLRETURN setLoginTimeout(SQLUINTEGER value);
  [[nodiscard]] SQLRETURN setMetadataId(SQLUINTEGER value);
  [[nodiscard]] SQLRETURN setPacketSize(SQLUINTEGER value);
  [[nodiscard]] SQLRETURN setQuietMode(SQLPOINTER value);
  [[nodiscard]] SQLRETURN setTraceFile(std::string value);
  [[nodiscard]] SQLRETURN setTranslateLib(std::string value);
  [[nodiscard]] SQLRETURN setTranslateOption(SQLUINTEGER value);
  [[nodiscard]] virtual SQLRETURN setTxnIsolation(SQLUINTEGER value);
  [[nodiscard]] SQLRETURN setMarsEnabled(SQLUINTEGER value);

  // --- attribute getters ------------------------------------------------------------------
  [[nodiscard]] SQLUINTEGER getAccessMode() const noexcept { return accessMode_; }
  [[nodiscard]] SQLUINTEGER getAsyncEnable() const noexcept { return asyncEnable_; }
  [[nodiscard]] SQLUINTEGER getAutoIpd() const noexcept { return SQL_TRUE; }
  [[nodiscard]] SQLUINTEGER getAutocommit() const noexcept { return autocommit_; }
  // Base: dead once disconnected. A back end that can tell a lost link answers so.
  [[nodiscard]] virtual SQLUINTEGER getConnectionDead();
  [[nodiscard]] SQLUINTEGER getConnectionTimeout() const noexcept { return connectionTimeout_; }
  // Base: the catalog last set. The front answers its back end's.
  [[nodiscard]] virtual const char* getCurrentCatalog();
  [[nodiscard]] SQLUINTEGER getLoginTimeout() const noexcept { return loginTimeout_; }
  [[nodiscard]] SQLUINTEGER getMetadataId() const noexcept { return metadataId_; }
  [[nodiscard]] SQLUINTEGER getPacketSize() const noexcept { return packetSize_; }
  [[nodiscard]] SQLPOINTER getQuietMode() const noexcept { return quietMode_; }
  [[nodiscard]] std::string getTraceFile() const { return traceFile_; }
  [[nodiscard]] std::string getTranslateLib() const { return translateLib_; }
  [[nodiscard]] SQLUINTEGER getTranslateOption() const noexcept { return translateOption_; }
  [[nodiscard]] SQLUINTEGER getTxnIsolation() const noexcept { return txnIsolation_; }
  [[nodiscard]] SQLUINTEGER getMarsEnabled() const noexcept { return marsEnabled_; }

  // --- information (SQLGetInfo) ------------------------------------------------------------
  // The answers come from the table of every information type (InformationTable.h), unless
  // answerInfoDifferently (ConnectionBackEnd.h) has another.
  // This connection's answer for `infoType`; none for a type the driver does not answer.
  [[nodiscard]] std::optional<InfoValue> answerInfo(SQLUSMALLINT infoType);
  // The number this connection answers for a numeric type (0 for a type it does not answer).
  [[nodiscard]] SQLUINTEGER infoNumber(SQLUSMALLINT infoType);
  [[nodiscard]] SQLINTEGER getInfoValueType(SQLUSMALLINT infoType);

  // The answers the driver itself asks for by name.
  [[nodiscard]] SQLUINTEGER getAsyncMode() { return infoNumber(SQL_ASYNC_MODE); }
  [[nodiscard]] SQLUINTEGER getBookmarkPersistence() { return infoNumber(SQL_BOOKMARK_PERSISTENCE); }
  [[nodiscard]] std::string getCatalogName();
  [[nodiscard]] SQLUINTEGER getCursorSensitivity() { return infoNumber(SQL_CURSOR_SENSITIVITY); }
  [[nodiscard]] SQLUINTEGER getDynamicCursorAttributes1() { return infoNumber(SQL_DYNAMIC_CURSOR_ATTRIBUTES1); }
  [[nodiscard]] SQLUINTEGER getDynamicCursorAttributes2() { return infoNumber(SQL_DYNAMIC_CURSOR_ATTRIBUTES2); }
  [[nodiscard]] SQLUINTEGER getForwardOnlyCursorAttributes1() {
    return infoNumber(SQL_FORWARD_ONLY_CURSOR_ATTRIBUTES1);
  }
  [[nodiscard]] SQLUINTEGER getForwardOnlyCursorAttributes2() {
    return infoNumber(SQL_FORWARD_ONLY_CURSOR_ATTRIBUTES2);
  }
  [[nodiscard]] SQLUINTEGER getKeysetCursorAttributes1() { return infoNumber(SQL_KEYSET_CURSOR_ATTRIBUTES1); }
  [[nodiscard]] SQLUINTEGER getKeysetCursorAttributes2() { return infoNumber(SQL_KEYSET_CURSOR_ATTRIBUTES2); }
  [[nodiscard]] SQLUINTEGER getStaticCursorAttributes1() { return infoNumber(SQL_STATIC_CURSOR_ATTRIBUTES1); }
  [[nodiscard]] SQLUINTEGER getStaticCursorAttributes2() { return infoNumber(SQL_STATIC_CURSOR_ATTRIBUTES2); }
  [[nodiscard]] SQLUSMALLINT getMaxCursorNameLen() {
    return static_cast<SQLUSMALLINT>(infoNumber(SQL_MAX_CURSOR_NAME_LEN));
  }
  [[nodiscard]] SQLUINTEGER getScrollOptions() { return infoNumber(SQL_SCROLL_OPTIONS); }
  [[nodiscard]] SQLUSMALLINT getTxnCapable() { return static_cast<SQLUSMALLINT>(infoNumber(SQL_TXN_CAPABLE)); }

  // SQL_DATA_SOURCE_NAME: the name the back end's connect filled in.
  [[nodiscard]] const char* getDataSourceName() final;

  // --- non-virtual --------------------------------------------------------------------------
  [[nodiscard]] Environment* getEnvironment() const noexcept { return environment_; }
  // The environment, as the descriptors made on this connection see it.
  [[nodiscard]] TraceTarget* getTraceTarget() const noexcept final;
  [[nodiscard]] DiagnosticOwner* getDiagnosticOwner() const noexcept final;
  [[nodiscard]] bool getOutputNts() const final;
  [[nodiscard]] bool isTracing() const;
  [[nodiscard]] TraceStream& getTraceStream() const;
  // One "// " comment line (or any whole line) into the environment's trace when tracing.
  void trace(std::string_view line) const;

  // Names the back ends fill in at connect.
  void setUserName(std::string name) { userName_ = std::move(name); }
  void setDataSourceName(std::string name) { dataSourceName_ = std::move(name); }
  void setServerName(std::string name) { serverName_ = std::move(name); }

  // The error log: "Error.log" in the user's state folder (userStateDirectory), shared by every
  // thread and process of the user; each line names its thread.
  [[nodiscard]] static std::string errorLogPath();
  [[nodiscard]] const std::string& getQueryLogFile() const noexcept { return queryLogFile_; }

 protected:
  Environment* environment_;
  DiagnosticHeader diagnostics_;
  std::recursive_mutex serverMutex_;
  bool listed_ = false;
  std::string userName_;
  std::string dataSourceName_;
  std::string serverName_;
  std::string currentCatalog_;
  // Read by the environment's walk from other threads.
  std::atomic<bool> connected_ = false;
  bool queryLogOn_ = false;
  SQLINTEGER queryLogTime_ = 0;
  std::string queryLogFile_;
  SQLUINTEGER accessMode_ = SQL_MODE_READ_WRITE;
  SQLUINTEGER asyncEnable_ = SQL_ASYNC_ENABLE_OFF;
  SQLUINTEGER autocommit_ = SQL_AUTOCOMMIT_ON;
  SQLUINTEGER connectionTimeout_ = 0;
  SQLUINTEGER loginTimeout_ = 0;
  SQLUINTEGER metadataId_ = SQL_FALSE;
  SQLUINTEGER packetSize_ = 0;
  SQLPOINTER quietMode_ = nullptr;
  std::string traceFile_;
  std::string translateLib_;
  SQLUINTEGER translateOption_ = 0;
  SQLUINTEGER txnIsolation_ = SQL_TXN_READ_COMMITTED;
  SQLUINTEGER marsEnabled_ = 0;
  bool wideApi_ = false;
  bool unicodeTextTypes_ = false;
  CodePage databaseCodePage_ = kCodePageUtf8;
  CodePage sendCodePage_ = kCodePageUtf8;
  CodePage receiveCodePage_ = kCodePageUtf8;
  // What the answers about limits, the open transaction and declared cursors read. The base's hold
  // for every connection class here: no limits; no open transaction pins the isolation level (the
  // back ends accept only read committed, which never changes); no declared cursors, so no
  // positioned updates. A connection class that knows otherwise sets them.
  AttributeLimits limits_;
  bool transactionOpen_ = false;
  bool declaresCursors_ = false;
};

}  // namespace tarnwell
