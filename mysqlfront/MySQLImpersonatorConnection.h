#pragma once
// The connection the client talks to on an ESS data source: it answers as a MySQL server and owns the
// back-end connection (the target) that does the real work. A pair subclass (PostgresESSConnection,
// TarnwellConnection) makes the target; everything here assumes it is set.
#include <atomic>
#include <memory>
#include <string>
#include <string_view>

#include "mysqlfront/ColumnTypeCache.h"
#include "mysqlfront/FrontQueryCache.h"
#include "mysqlfront/MySQLBaseConnection.h"
#include "mysqlfront/SessionCharacteristics.h"
#include "mysqlfront/TargetDialect.h"

namespace tarnwell {

// The MySQL driver the front stands in for offers at most this many records of one call.
inline constexpr SQLSMALLINT kMaxOfferedRecords = 3;
// The header's count of records (SQL_DIAG_NUMBER) after `rc`: no more than the records offered.
inline SQLRETURN offeredRecordCount(SQLRETURN rc, SQLSMALLINT recordNumber, SQLSMALLINT identifier,
                                    SQLPOINTER info) noexcept {
  if (recordNumber == 0 && identifier == SQL_DIAG_NUMBER && info != nullptr && succeeded(rc)) {
    auto* count = static_cast<SQLINTEGER*>(info);
    if (*count > kMaxOfferedRecords) *count = kMaxOfferedRecords;
  }
  return rc;
}
// The text of an error the back end reported without any record.
inline constexpr const char* kFailedWithoutRecord = "The data source reported a failure without a reason";

// How the front words the first record of a failed connect, by its SQLSTATE, as a MySQL client
// does: "Access denied for user 'u': " (class 28), "Can't connect to MySQL server: " (08001),
// "Lost connection to MySQL: " (08S01) before the back end's text; any other record (a driver that
// cannot be loaded, a timeout) keeps its own words.
[[nodiscard]] std::string connectFailureText(std::string_view sqlState, std::string_view user,
                                             std::string_view message);
// A call refused while the link is down: 08S01, worded "Lost connection to MySQL: " and `reason`
// where the link was lost (the standard text where there is no reason). SQL_ERROR.
[[nodiscard]] SQLRETURN failLostLink(DiagnosticHeader& diagnostics, std::string_view reason);

class MySQLImpersonatorConnection : public MySQLBaseConnection {
 public:
  explicit MySQLImpersonatorConnection(Environment* environment);
  ~MySQLImpersonatorConnection() override;

  // The front and its back end join and leave the environment's list together.
  void joinEnvironment() override;
  void leaveEnvironment() override;
  [[nodiscard]] std::recursive_mutex& serverMutex() override;

  // A front statement over a new statement of the target; the pairs make their own.
  [[nodiscard]] std::unique_ptr<Statement> createStatement() override;
  [[nodiscard]] SQLRETURN connect(std::string server, std::string user, std::string password) override;
  [[nodiscard]] SQLRETURN driverConnect(SQLHWND window, const SQLCHAR* inText, SQLSMALLINT inLength, SQLCHAR* outText,
                                        SQLSMALLINT outBufferLength, SQLSMALLINT* outLength,
                                        SQLUSMALLINT completion) override;
  [[nodiscard]] SQLRETURN disconnect() override;
  [[nodiscard]] SQLRETURN getDiagRec(SQLSMALLINT recordNumber, SQLCHAR* sqlState, SQLINTEGER* nativeError,
                                     SQLCHAR* message, SQLSMALLINT bufferLength, SQLSMALLINT* textLength) override;
  [[nodiscard]] SQLRETURN getDiagField(SQLSMALLINT recordNumber, SQLSMALLINT identifier, SQLPOINTER info,
                                       SQLSMALLINT bufferLength, SQLSMALLINT* stringLength) override;
  [[nodiscard]] SQLRETURN error(SQLCHAR* sqlState, SQLINTEGER* nativeError, SQLCHAR* message, SQLSMALLINT bufferLength,
                                SQLSMALLINT* textLength) override;
  // The back end's records are read through the front while it holds none: a new call clears both.
  void clearDiagnostics() noexcept override;
  [[nodiscard]] SQLRETURN endTran(SQLSMALLINT completionType) override;
  // The back end's.
  [[nodiscard]] bool holdsTransaction() override;
  [[nodiscard]] SQLRETURN runSessionText(const std::string& text, std::vector<std::string>* firstRow,
                                         DiagnosticHeader& diagnostics) override;
  void keepSessionText(std::string text) override;
  [[nodiscard]] bool isConnected() override;
  [[nodiscard]] std::string lostLinkReason() override;
  // The answer to a call refused because the link is down: 08S01, "Lost connection to MySQL: " and
  // the back end's reason where it lost the link (the standard text where it has none).
  [[nodiscard]] SQLRETURN refuseLostLink(DiagnosticHeader& diagnostics);
  void setConnected(bool connected) override;
  // The wide-API and Unicode-text-types flags are the target's, set and read: the back end
  // converts by them, and the client reads back what it set through the front.
  [[nodiscard]] bool isWideApi() override;
  void setWideApi(bool wide) override;
  void setUnicodeTextTypes(bool unicode) override;
  [[nodiscard]] CodePage getDatabaseCodePage() override;
  [[nodiscard]] CodePage getSendCodePage() override;
  [[nodiscard]] CodePage getReceiveCodePage() override;
  [[nodiscard]] bool usesUnicodeTextTypes() override;
  // The long-query log is switched on by the back end's connect; the front's own executions
  // (its SQLColumns query) are timed against the same switch, threshold and file.
  [[nodiscard]] bool isQueryLogOn() override;
  [[nodiscard]] SQLINTEGER getQueryLogTime() override;
  void writeQueryLog(SQLINTEGER elapsedMilliseconds, const std::string& sqlText) override;
  // The target's DBMS name, asked once it answers something and kept from then on.
  [[nodiscard]] const char* getNativeDbmsName() override;
  // Applied to the target; the front keeps the value the target accepted, so that
  // SQLGetConnectAttr(SQL_ATTR_AUTOCOMMIT) reads what the back end runs with.
  [[nodiscard]] SQLRETURN setAutocommit(SQLUINTEGER value) override;
  [[nodiscard]] SQLRETURN setLoginTimeout(SQLUINTEGER value) override;
  [[nodiscard]] SQLRETURN setConnectionTimeout(SQLUINTEGER value) override;
  // The driver's own information types name the back end: its driver, version and link.
  [[nodiscard]] std::optional<InfoValue> answerInfoDifferently(SQLUSMALLINT infoType) override;
  // Clients always see MySQL 5.6, whatever runs behind.
  [[nodiscard]] std::string getDbmsVer() override;
  [[nodiscard]] std::string getDatabaseName() override;
  // While connected, the database the back end is in (SQL_DATABASE_NAME); before, what was set.
  [[nodiscard]] const char* getCurrentCatalog() override;
  [[nodiscard]] const char* getUserName() override;
  [[nodiscard]] const char* getServerName() override;

  [[nodiscard]] Connection* getTargetConnection() const noexcept { return target_.get(); }
  // The dialect of the database behind the target (TargetDialect.h); the plain dialect until a
  // connect succeeds.
  [[nodiscard]] TargetDialect& dialect() const noexcept { return *dialect_; }
  [[nodiscard]] bool isRedshift() const { return dialect_->isRedshift(); }
  // What the dialect found out after connect ("DB2 LUW", "DB2 AS400"); empty for most databases.
  [[nodiscard]] std::string getNativeDbmsType() const { return nativeDbmsType_; }
  [[nodiscard]] std::string getNativeDbmsVersion();

  // ---- Column-type and table-schema cache (frontcat; ColumnTypeCache.h) ------------------------
  // Filled by the front's SQLColumns, read by the select-list rewriting and DESCRIBE.
  void setTableSchema(const std::string& table, const std::string& schema) {
    columnTypes_.setTableSchema(table, schema);
  }
  [[nodiscard]] std::string getTableSchema(const std::string& table) { return columnTypes_.getTableSchema(table); }
  void clearTimeColumns() { columnTypes_.clearTimeColumns(); }
  void clearColumnTypes(const std::string& schema, const std::string& table) {
    columnTypes_.clearColumnTypes(schema, table);
  }
  void addColumnType(const std::string& schema, const std::string& table, const std::string& column, SQLSMALLINT type) {
    columnTypes_.addColumnType(schema, table, column, type);
  }
  [[nodiscard]] std::vector<const ColumnTypeRecord*> getColumnsForTable(const std::string& schema,
                                                                        const std::string& table, bool includeTime,
                                                                        bool includeClob) {
    return columnTypes_.getColumnsForTable(schema, table, includeTime, includeClob);
  }
  // ---- end of the cache block -------------------------------------------------------------------

  // MySQL's SET [SESSION] TRANSACTION on this connection (SessionCharacteristics.h).
  [[nodiscard]] SessionCharacteristics& sessionCharacteristics() noexcept { return characteristics_; }

  // The rewritten texts of this connection (FrontQueryCache.h), and what their rewriting read
  // besides the text.
  [[nodiscard]] FrontQueryCache& rewrites() noexcept { return rewrites_; }
  [[nodiscard]] RewriteStamp rewriteStamp();

 protected:
  // Called by the pair subclass's constructor; the front owns the target from then on.
  void setTargetConnection(std::unique_ptr<Connection> target) noexcept { target_ = std::move(target); }
  // The dialect of the database the target has just connected to; asked after every successful
  // connect. `redshiftSetting` is the data source's "Redshift" value. The base knows no database.
  [[nodiscard]] virtual std::unique_ptr<TargetDialect> createDialect(const std::string& redshiftSetting);

 private:
  // While the front holds no record of its own, the client reads the target's; once SQLError has
  // taken one of the front's, the target's stay hidden until the next call.
  [[nodiscard]] bool readsTargetDiagnostics() const noexcept;
  // After a failed connect: the target's records, whole, the first worded as a MySQL client error
  // (connectFailureText). Without any, an SQL_ERROR gets "HY000" and any other code (a cancelled
  // prompt) no record at all.
  void postConnectError(SQLRETURN rc);
  // After a failed endTran or autocommit change: the target's records, whole, by the same rule.
  void postCopiedRecords(SQLRETURN rc);
  // The target's records become the front's; false (and "HY000" for an SQL_ERROR) when it has none.
  [[nodiscard]] bool takeOverTargetRecords(SQLRETURN rc, std::size_t skipNewest);
  // After a successful connect: which server really answers, as its dialect.
  void detectNativeDbms(const std::string& redshiftSetting);
  // Before every connect: nothing learnt from an earlier server may speak for the next one.
  void forgetNativeDbms();

  std::unique_ptr<Connection> target_;
  // SQLError took a record of the front's in this call. Every call on the connection clears it, from
  // whichever thread makes the call (a statement allocated beside another thread's work among them).
  std::atomic<bool> ownRecordsTaken_ = false;
  std::string nativeDbmsName_;
  std::string nativeDbmsType_;
  std::string nativeDbmsVersion_;
  std::string catalogAnswer_;  // what getCurrentCatalog last answered, kept for its pointer
  std::unique_ptr<TargetDialect> dialect_ = std::make_unique<TargetDialect>();
  // Cache block (frontcat): destroyed after the target, tracing every record it still holds.
  ColumnTypeCache columnTypes_{[this](std::string_view line) { trace(line); }, [this] { return isTracing(); }};
  FrontQueryCache rewrites_;
  SessionCharacteristics characteristics_;
};

}  // namespace tarnwell
