#pragma once
// The back-end connection that loads another ODBC driver (the adapted data source's) and forwards
// to it: connect settings and the two connect roads (ODBCRepeaterConnection.cpp), opening and
// closing the adapted connection (ODBCRepeaterConnectionOpen.cpp), transactions, information
// answers and the lock (ODBCRepeaterConnectionInformation.cpp).
#include <mutex>
#include <string>

#include "framework/Connection.h"
#include "repeater/TargetDriverFunctions.h"

namespace tarnwell {

class PromptProvider;
struct RepeaterConnectSettings;

class ODBCRepeaterConnection : public Connection {
 public:
  explicit ODBCRepeaterConnection(Environment* environment);
  // Disconnects and frees the adapted connection and environment handles; the library stays loaded.
  ~ODBCRepeaterConnection() override;

  [[nodiscard]] SQLRETURN connect(std::string dataSource, std::string user, std::string password) override;
  [[nodiscard]] SQLRETURN driverConnect(SQLHWND window, const SQLCHAR* inText, SQLSMALLINT inLength,
                                        SQLCHAR* outText, SQLSMALLINT outBufferLength, SQLSMALLINT* outLength,
                                        SQLUSMALLINT completion) override;
  [[nodiscard]] SQLRETURN disconnect() override;
  // Catalog qualifiers beyond schema.table dropped; the front has made backticks into quotes.
  [[nodiscard]] std::string translateSql(std::string sqlText) override;
  [[nodiscard]] SQLRETURN endTran(SQLSMALLINT completionType) override;
  // Marking a connected connection not connected ends the adapted connection too.
  void setConnected(bool connected) override;
  // The adapted data source's DBMS name, or the product name while there is none.
  [[nodiscard]] const char* getNativeDbmsName() override;
  // Stored before connect and applied there; applied to the adapted driver at once afterwards.
  [[nodiscard]] SQLRETURN setAutocommit(SQLUINTEGER value) override;
  [[nodiscard]] std::string getDbmsVer() override;
  [[nodiscard]] std::string getDriverName() override;
  [[nodiscard]] std::string getDriverVer() override;
  [[nodiscard]] std::string getDatabaseName() override;

  // The connection's own lock, re-entrant: the repeater statements hold it around each call into
  // the adapted driver, so that one connection's handles are used by one thread at a time.
  virtual void lock();
  virtual void unlock();
  [[nodiscard]] virtual bool getIncludeViewsOption() const noexcept { return includeViews_; }
  [[nodiscard]] virtual bool getUnicodeTextTypesOption() const noexcept { return unicodeTextTypesOption_; }
  // Loads the adapted driver, connects to the adapted data source and checks what answers.
  [[nodiscard]] virtual SQLRETURN openDriverDsn(const std::string& password);
  [[nodiscard]] virtual SQLRETURN closeDriverDsn();
  // `reason` receives why a load failed (it may stay empty).
  [[nodiscard]] virtual bool loadDsnDriver(std::string& reason);
  [[nodiscard]] virtual bool loadDriverLibrary(const std::string& library, std::string& reason);
  [[nodiscard]] virtual SQLHDBC getDriverConnectionHandle() const noexcept { return driverConnection_; }
  [[nodiscard]] virtual std::string getNativeDriverName() const { return nativeDriverName_; }
  [[nodiscard]] virtual bool usesParameterBinding() const noexcept { return parameterBinding_; }

  // The adapted driver's entry points (null until a load binds them).
  [[nodiscard]] const TargetDriverFunctions& functions() const noexcept { return functions_; }
  [[nodiscard]] const std::string& getAdaptedDsnName() const noexcept { return adaptedDsnName_; }

  // The adapted driver's record 1 on the adapted connection.
  [[nodiscard]] SQLRETURN SQLGetDiagRec_U(SQLCHAR* sqlState, SQLINTEGER* nativeError, SQLCHAR* message,
                                          SQLSMALLINT* textLength);
  // SQLGetInfo of the adapted driver; through SQLGetInfoW the texts arrive as UTF-8, their lengths
  // in bytes, cut on a character boundary with 01004.
  [[nodiscard]] SQLRETURN SQLGetInfo_U(SQLHDBC handle, SQLUSMALLINT infoType, SQLPOINTER value,
                                       SQLSMALLINT bufferLength, SQLSMALLINT* stringLength);
  [[nodiscard]] SQLRETURN SQLSetConnectAttr_U(SQLHDBC handle, SQLINTEGER attribute, SQLPOINTER value,
                                              SQLINTEGER stringLength);

  // Where driver-connect prompts go; the default provider has no user interface.
  void setPromptProvider(PromptProvider* provider);

 private:
  void applySettings(const RepeaterConnectSettings& s, bool driverConnect);
  [[nodiscard]] SQLRETURN SQLDriverConnect_U(const std::string& connectionString);
  // A text item of the adapted driver, whole, in UTF-8 (empty when it cannot answer).
  [[nodiscard]] std::string adaptedInfoText(SQLUSMALLINT infoType);
  [[nodiscard]] SQLRETURN readInfoText(SQLHDBC handle, SQLUSMALLINT infoType, std::string& text);
  // The adapted driver's record 1 posted on this connection.
  void postAdaptedRecord();
  [[nodiscard]] SQLRETURN allocateDriverHandles();
  [[nodiscard]] bool connectToDriverDsn(const std::string& password);
  void releaseDriverHandles();
  void traceAddress(const char* label, const void* address) const;

  std::recursive_mutex lock_;
  void* libraryHandle_ = nullptr;
  SQLHENV driverEnvironment_ = SQL_NULL_HENV;
  SQLHDBC driverConnection_ = SQL_NULL_HDBC;
  std::string adaptedDsnName_;
  std::string nativeDriverName_;
  bool includeViews_ = false;
  bool unicodeTextTypesOption_ = false;
  bool parameterBinding_ = true;
  std::string nativeDbmsName_;
  std::string databaseName_;
  TargetDriverFunctions functions_;
  PromptProvider* promptProvider_;
};

}  // namespace tarnwell
