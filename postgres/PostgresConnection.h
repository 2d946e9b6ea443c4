#pragma once
// The back-end connection to a PostgreSQL or Redshift server through libpq.
#include <cstdint>
#include <string>

#include <libpq-fe.h>

#include "framework/Connection.h"
#include "postgres/PostgresConnectSettings.h"
#include "postgres/PostgresSession.h"

namespace tarnwell {

class PromptProvider;

class PostgresConnection : public Connection {
 public:
  explicit PostgresConnection(Environment* environment);
  ~PostgresConnection() override;

  [[nodiscard]] Statement* createStatement() override;
  // Qualifiers, ODBC escapes and brace date literals in the form the server accepts.
  [[nodiscard]] std::string translateSql(std::string sqlText) override;
  [[nodiscard]] SqlTextRules getSqlTextRules() override;
  [[nodiscard]] SQLRETURN connect(std::string dataSource, std::string user, std::string password) override;
  [[nodiscard]] SQLRETURN driverConnect(SQLHWND window, const SQLCHAR* inText, SQLSMALLINT inLength,
                                        SQLCHAR* outText, SQLSMALLINT outBufferLength, SQLSMALLINT* outLength,
                                        SQLUSMALLINT completion) override;
  [[nodiscard]] SQLRETURN disconnect() override;
  [[nodiscard]] SQLRETURN endTran(SQLSMALLINT completionType) override;
  [[nodiscard]] bool isConnected() override;
  [[nodiscard]] SQLRETURN setAutocommit(SQLUINTEGER value) override;
  [[nodiscard]] SQLUSMALLINT getTxnCapable() override;
  [[nodiscard]] const char* getDbmsName() override;

  // --- information answers and supported functions (PostgresConnectionInformation.cpp) ----------
  [[nodiscard]] SQLRETURN getInfo(SQLUSMALLINT infoType, SQLPOINTER value, SQLSMALLINT bufferLength,
                                  SQLSMALLINT* stringLength) override;
  [[nodiscard]] std::string getDbmsVer() override;
  [[nodiscard]] SQLUSMALLINT getSupportedFunctionCount() override;
  [[nodiscard]] SQLUSMALLINT getSupportedFunction(SQLUSMALLINT index) override;
  [[nodiscard]] SQLRETURN setTxnIsolation(SQLUINTEGER value) override;
  // --- end of information block ------------------------------------------------------------------

  [[nodiscard]] virtual bool getIncludeViewsOption() const { return includeViewsOption_; }
  [[nodiscard]] virtual bool getUnicodeTextTypesOption() const { return unicodeTextTypesOption_; }
  [[nodiscard]] virtual SQLRETURN openDatabase(const std::string& password);
  [[nodiscard]] virtual PGconn* getPgConn() const { return session_.conn(); }
  [[nodiscard]] virtual int32_t getServerVersion() const { return serverVersion_; }
  [[nodiscard]] virtual bool isSslInUse() const { return sslInUse_; }
  [[nodiscard]] virtual bool getColumnsNullCatalogOption() const { return columnsNullCatalogOption_; }

  // After a dropped connection: reconnect, set the client encoding and re-run the initial SQL.
  [[nodiscard]] SQLRETURN resetSession();
  // Whether '...' literals read backslashes literally in this session.
  [[nodiscard]] bool standardConformingStrings() const { return session_.standardConformingStrings(); }

  // Warnings the server sent since the last call.
  [[nodiscard]] std::vector<PostgresSession::Warning> takeServerWarnings() { return session_.takeWarnings(); }

  [[nodiscard]] const std::string& getConnectLog() const { return connectLog_; }
  [[nodiscard]] const std::string& getSslCipher() const { return sslCipher_; }
  [[nodiscard]] const std::string& getSslProtocol() const { return sslProtocol_; }
  [[nodiscard]] uint16_t getServerPort() const { return serverPort_; }
  [[nodiscard]] const std::string& getStoredUserId() const { return storedUserId_; }
  [[nodiscard]] const std::string& getInitSqlText() const { return initSqlText_; }
  [[nodiscard]] const std::string& getDatabaseNameText() const { return databaseName_; }
  [[nodiscard]] int32_t getVersionMajor() const { return versionMajor_; }
  [[nodiscard]] int32_t getVersionMinor() const { return versionMinor_; }
  [[nodiscard]] int32_t getVersionPatch() const { return versionPatch_; }

  // Where driver-connect prompts go; the default provider has no user interface.
  void setPromptProvider(PromptProvider* provider);
  // Shorter socket waits for tests of the timeout path.
  void setSocketWaitUSec(int64_t usec) { session_.setSocketWaitUSec(usec); }

 private:
  void applySettings(const PostgresConnectSettings& s);
  void applyQueryLog(const PostgresConnectSettings& s);
  void traceLines(const std::vector<std::string>& lines) const;
  [[nodiscard]] TraceSink traceSink() const;
  void probeServerVersion();
  [[nodiscard]] SQLRETURN runInitialSql();
  // Runs one statement of the connection's own (probe, initial SQL, COMMIT/ROLLBACK) straight through
  // libpq; failures and warnings land on `diagnostics`. The result is handed back when `keep` is given.
  [[nodiscard]] SQLRETURN runOwnStatement(const std::string& text, DiagnosticHeader& diagnostics,
                                          PGresult** keep = nullptr);
  [[nodiscard]] std::string networkTraceFile() const;
  void failOpen(const std::string& message);

  PostgresSession session_;
  std::string databaseName_;
  uint16_t serverPort_ = 5432;
  bool includeViewsOption_ = false;
  bool unicodeTextTypesOption_ = false;
  std::string storedUserId_;
  PostgresTlsSettings tls_;
  int32_t serverVersion_ = 0;
  int32_t versionMajor_ = 0;
  int32_t versionMinor_ = 0;
  int32_t versionPatch_ = 0;
  bool connectedFlag_ = false;
  bool sslInUse_ = false;
  std::string sslCipher_;
  std::string sslProtocol_;
  bool columnsNullCatalogOption_ = false;
  std::string initSqlText_;
  std::string connectLog_;
  PromptProvider* promptProvider_;
};

}  // namespace tarnwell
