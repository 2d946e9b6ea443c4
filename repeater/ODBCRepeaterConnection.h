#pragma once
// The back-end connection that loads another ODBC driver (the adapted data source's) and forwards
// to it: connect settings and the two connect roads (ODBCRepeaterConnection.cpp), opening and
// closing the adapted connection (ODBCRepeaterConnectionOpen.cpp), transactions, information
// answers and the lock (ODBCRepeaterConnectionInformation.cpp).
#include <atomic>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "dialect/ReadOnlyTransaction.h"
#include "framework/handles/Connection.h"
#include "repeater/AdaptedDriverFunctions.h"
#include "repeater/AdaptedReadOnlySession.h"
#include "repeater/AdaptedSessionText.h"
#include "repeater/AdaptedTransaction.h"

namespace tarnwell {

class ODBCRepeaterStatement;
class PromptProvider;
struct RepeaterConnectSettings;

class ODBCRepeaterConnection : public Connection {
 public:
  explicit ODBCRepeaterConnection(Environment* environment);
  // Disconnects and frees the adapted connection and environment handles; the library stays loaded.
  ~ODBCRepeaterConnection() override;

  [[nodiscard]] SQLRETURN connect(std::string dataSource, std::string user, std::string password) override;
  [[nodiscard]] SQLRETURN driverConnect(SQLHWND window, const SQLCHAR* inText, SQLSMALLINT inLength, SQLCHAR* outText,
                                        SQLSMALLINT outBufferLength, SQLSMALLINT* outLength,
                                        SQLUSMALLINT completion) override;
  [[nodiscard]] SQLRETURN disconnect() override;
  // An ODBCRepeaterStatement on the adapted connection; null when there is none (not connected, or
  // the adapted driver made no statement: its record is posted here).
  [[nodiscard]] std::unique_ptr<Statement> createStatement() override;
  // Catalog qualifiers beyond schema.table dropped; the front has made backticks into quotes.
  [[nodiscard]] std::string translateSql(std::string sqlText) override;
  // Where the repeater holds the transactions of a read-only source, every end is a rollback; a
  // commit of a transaction the adapted session lost or failed rolls back and answers 25S03.
  [[nodiscard]] SQLRETURN endTran(SQLSMALLINT completionType) override;
  // Autocommit off, or a transaction block the client's text opened.
  [[nodiscard]] bool holdsTransaction() override;
  // Marking a connected connection not connected ends the adapted connection too.
  void setConnected(bool connected) override;
  // The adapted data source's DBMS name, or the product name while there is none.
  [[nodiscard]] const char* getNativeDbmsName() override;
  // Stored before connect and applied there; applied to the adapted driver at once afterwards,
  // except where the repeater holds the transactions of a read-only source: the adapted driver
  // stays in manual-commit mode, and switching autocommit on ends the open transaction.
  [[nodiscard]] SQLRETURN setAutocommit(SQLUINTEGER value) override;
  // A data source that says ReadOnly=Yes stays read-only whatever the client sets.
  [[nodiscard]] SQLRETURN setAccessMode(SQLUINTEGER value) override;
  // How the adapted database reads literals: PostgreSQL by its standard_conforming_strings, DB2
  // never with backslash escapes.
  [[nodiscard]] SqlTextRules getSqlTextRules() override;
  [[nodiscard]] std::string getDbmsVer() override;
  [[nodiscard]] std::string getDriverName() override;
  [[nodiscard]] std::string getDriverVer() override;
  [[nodiscard]] std::string getDatabaseName() override;

  // The connection's server lock (lockServer), re-entrant: the repeater statements hold it around
  // each call into the adapted driver, so that one connection's handles are used by one thread at
  // a time; the environment's transaction end and the front take it too.
  void lock();
  void unlock();
  [[nodiscard]] bool getIncludeViewsOption() const noexcept { return includeViews_; }
  [[nodiscard]] bool getUnicodeTextTypesOption() const noexcept { return unicodeTextTypesOption_; }
  // Loads the adapted driver, connects to the adapted data source and checks what answers.
  [[nodiscard]] SQLRETURN openDriverDsn(const std::string& password);
  [[nodiscard]] SQLRETURN closeDriverDsn();
  // `reason` receives why a load failed (it may stay empty).
  [[nodiscard]] bool loadDsnDriver(std::string& reason);
  [[nodiscard]] bool loadDriverLibrary(const std::string& library, std::string& reason);
  [[nodiscard]] SQLHDBC getDriverConnectionHandle() const noexcept { return driverConnection_; }
  [[nodiscard]] bool usesParameterBinding() const noexcept { return parameterBinding_; }
  // Whether the parameter mode is the data source's ParameterBinding, which the client may change: only
  // SQLConnect reads it, and DB2 for i always writes values into the text.
  [[nodiscard]] bool parameterModeIsSettable() const noexcept { return parameterModeSettable_; }
  // Whether the adapted database is PostgreSQL, and how its session reads backslashes in literals.
  [[nodiscard]] bool isPostgres() const noexcept { return postgres_; }
  // The transactions of a read-only PostgreSQL source, which the repeater holds.
  [[nodiscard]] ReadOnlyTransaction& readOnlyTransaction() noexcept { return readOnlyTransaction_; }
  // The client's transaction on the adapted session, as the repeater follows it.
  [[nodiscard]] AdaptedTransaction& transaction() noexcept { return transaction_; }
  // Rolls the adapted session's open transaction back through the adapted driver.
  [[nodiscard]] SQLRETURN rollBackAdaptedTransaction();
  // The front's own SET SESSION CHARACTERISTICS and its reading of them, on an adapted PostgreSQL
  // session where no transaction is open: with the adapted driver in manual-commit mode (autocommit
  // off, a read-only source) in a transaction of its own, which is committed at once.
  [[nodiscard]] SQLRETURN runSessionText(const std::string& text, std::vector<std::string>* firstRow,
                                         DiagnosticHeader& diagnostics) override;
  [[nodiscard]] bool standardConformingStrings() const noexcept { return sessionText_.standardConformingStrings(); }
  // The session's standard_conforming_strings as of now, read again from the server.
  [[nodiscard]] bool currentStandardConformingStrings();
  // Before a client text on an adapted PostgreSQL session (AdaptedSessionText.h): its settings are
  // read where a text before may have changed them, and where its encoding is no longer the one it
  // had at connect, that one is set again. SQL_ERROR, with the reason posted on `diagnostics`, while
  // the session reads text in another encoding than the repeater writes it in.
  [[nodiscard]] SQLRETURN readySessionForText(DiagnosticHeader& diagnostics);
  // The settings are read again before the next text.
  void forgetSessionText() noexcept { sessionText_.forget(); }
  // The settings as the server reported them (the two values of AdaptedSessionText::kReadQuery).
  void takeSessionText(std::string_view encoding, std::string_view standardConformingStrings);
  // Runs one text on a statement of its own on the adapted connection; `firstRow` receives the
  // columns of the first row of its first result with columns, when given. A failure's records are
  // posted on `failures` when given.
  [[nodiscard]] SQLRETURN runOnAdaptedConnection(const char* text, std::vector<std::string>* firstRow = nullptr,
                                                 DiagnosticHeader* failures = nullptr);
  // The repeater's own question began the adapted session's transaction (`began`: the question said
  // so, its transaction starting with it): with autocommit off the adapted driver begins one for any
  // text, and a transaction begun for the repeater's question must not become the client's, whose
  // own first statement (START TRANSACTION READ ONLY, SET TRANSACTION) then found it begun. It is
  // ended at once; it holds nothing but the question.
  void endTransactionOfQuestion(bool began);
  // Whether the adapted driver takes UTF-16 data (it has wide entry points); an ANSI-only driver
  // gets SQL_C_CHAR in place of SQL_C_WCHAR from the repeater statements.
  [[nodiscard]] bool driverTakesWideData() const noexcept;

  // The repeater statements of this connection. Before the adapted connection ends, their adapted
  // statements are freed (the driver's SQLDisconnect may free them itself) and they are detached.
  void registerStatement(ODBCRepeaterStatement* statement);
  void unregisterStatement(ODBCRepeaterStatement* statement) noexcept;
  // Whether the adapted driver has said that its link to the server is dead. From then on the
  // repeater asks it nothing more on this connection, whose every call answers "08S01"; the adapted
  // connection itself ends where no call of this connection is under way (the end of the call that
  // holds the lock, setConnected(false), the disconnect): a statement in the middle of its work
  // keeps the handles it works with until then.
  [[nodiscard]] bool linkLost() const noexcept { return linkLost_.load(std::memory_order_acquire); }
  // After the adapted driver's records were read into `records` (its `count` newest): a record that
  // says the link is dead (reportsLostLink) marks it lost, and is worded as MySQL's driver words a
  // lost link, 08S01 "Lost connection to MySQL: " before the adapted driver's text.
  void readLinkState(DiagnosticHeader& records, std::size_t count);
  // After a failed call whose records are in `records`: read as above, and where none of them says
  // so, the adapted driver is asked whether its link is dead (SQL_ATTR_CONNECTION_DEAD); a link it
  // calls dead puts such a record in front of them.
  void checkLinkAfterFailure(DiagnosticHeader& records);
  // The answer to a call the repeater does not pass on once the link is down: "08S01", with the
  // reason the link went.
  [[nodiscard]] SQLRETURN refuseLostLink(DiagnosticHeader& diagnostics);
  [[nodiscard]] std::string lostLinkReason() override;
  // A statement allocation the adapted driver refused: its record on this connection, or "Driver
  // configuration error" when it has no allocation entry point at all.
  void postStatementAllocationFailure(bool entryPointMissing);

  // The adapted driver's entry points (null until a load binds them).
  [[nodiscard]] const AdaptedDriverFunctions& functions() const noexcept { return functions_; }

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
  // `completed` receives the connection string the adapted driver completed.
  [[nodiscard]] SQLRETURN SQLDriverConnect_U(const std::string& connectionString, std::string& completed);
  // A text item of the adapted driver, whole, in UTF-8 (empty when it cannot answer).
  [[nodiscard]] std::string adaptedInfoText(SQLUSMALLINT infoType);
  [[nodiscard]] SQLRETURN readInfoText(SQLHDBC handle, SQLUSMALLINT infoType, std::string& text);
  // The adapted driver's records of the adapted connection posted on this connection, whole.
  void postAdaptedRecords();
  [[nodiscard]] SQLRETURN allocateDriverHandles();
  [[nodiscard]] bool connectToDriverDsn(const std::string& password, std::string& completed);
  void releaseDriverHandles();
  // Reads the session's settings into sessionText_.
  [[nodiscard]] SQLRETURN readSessionText(DiagnosticHeader& failures);
  // After connect: what the repeater needs to know of the adapted session, and its read-only mode;
  // `completed` is the connection string the adapted driver completed.
  void setUpAdaptedSession(const std::string& completed);
  // Whether the adapted session's encoding was chosen on purpose: PGCLIENTENCODING in the process's
  // environment, or a client_encoding in a setting of the adapted data source (psqlODBC's
  // ConnSettings or pqopt).
  [[nodiscard]] bool adaptedEncodingChosen() const;
  void detachStatements() noexcept;
  void noteLinkLost(std::string_view reason);
  void traceAddress(const char* label, const void* address) const;

  void* libraryHandle_ = nullptr;
  // The adapted connection is open (its SQLDisconnect is still to come), whatever the link does.
  bool adaptedOpen_ = false;
  std::atomic<bool> linkLost_ = false;
  // How deep the thread that holds the lock holds it through lock(); only that thread changes it.
  int lockDepth_ = 0;
  std::mutex lostReasonLock_;
  std::string lostReason_;  // the adapted driver's words where it lost the link
  SQLHENV driverEnvironment_ = SQL_NULL_HENV;
  SQLHDBC driverConnection_ = SQL_NULL_HDBC;
  std::string adaptedDsnName_;
  std::string typeSetting_;         // the data source's Type, to say what a missing DriverDSN means
  bool dataSourceMissing_ = false;  // the last load found no data source by the adapted name
  std::string nativeDriverName_;
  bool includeViews_ = false;
  bool unicodeTextTypesOption_ = false;
  bool parameterBinding_ = true;
  bool parameterModeSettable_ = false;
  bool readOnlySetting_ = false;  // the connect settings made the connection read-only
  bool postgres_ = false;
  // What the repeater knows of how the adapted PostgreSQL session reads text; the encoding it read at
  // connect when that was the one the repeater writes (empty otherwise: nothing to go back to); and
  // whether the encoding was set back inside a transaction the client has not ended yet (a rollback
  // would undo that).
  AdaptedSessionText sessionText_;
  std::string connectEncoding_;
  bool encodingSetInTransaction_ = false;
  std::vector<ODBCRepeaterStatement*> statements_;
  AdaptedReadOnlySession readOnlySession_{*this};
  ReadOnlyTransaction readOnlyTransaction_{readOnlySession_};
  AdaptedTransaction transaction_{*this};
  std::string nativeDbmsName_;
  std::string databaseName_;
  AdaptedDriverFunctions functions_;
  PromptProvider* promptProvider_;
};

}  // namespace tarnwell
