#pragma once
// What a connection class answers for itself: the hooks through which the framework's connection
// handle reaches the database behind it. Everything else a connection does (the handle's ODBC
// operations, diagnostics, attributes, encodings, the logs) the Connection base does the same way
// for every connection, by these answers.
//
// The hooks come in two kinds:
//   - the ones only the database behind a connection can answer (connecting, its statements, the
//     end of its transactions). They have no default: a connection class that misses one does not
//     compile.
//   - the ones with an answer that holds for a database the framework knows nothing about. Connection
//     gives that answer, and this file is the one place that says what it is ("Default:"); a
//     connection class overrides what its database answers otherwise.
// Implementations:
//   PostgresConnection      (postgres/)  PostgreSQL and Redshift through libpq
//   ODBCRepeaterConnection  (repeater/)  the data source of another ODBC driver it loads
// and the MySQL front (MySQLImpersonatorConnection, mysqlfront/) overrides them too, answering
// as a MySQL server where a client can tell and forwarding to the back end it owns elsewhere.
//
// The information answers that are constant for a back end are rows of a table, not hooks
// (answerInfoDifferently). Where a back end runs a connection attribute its own way (autocommit,
// the access mode, the isolation level), it overrides that attribute's setter on Connection.
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "framework/handles/InformationTable.h"
#include "framework/Odbc.h"
#include "framework/text/SqlTextScanner.h"

namespace tarnwell {

class DiagnosticHeader;
class Statement;

class ConnectionBackEnd {
 public:
  ConnectionBackEnd() = default;
  ConnectionBackEnd(const ConnectionBackEnd&) = delete;
  ConnectionBackEnd& operator=(const ConnectionBackEnd&) = delete;
  virtual ~ConnectionBackEnd() = default;

  // ==== what every connection class answers: no default ===========================================

  // SQLConnect: opens the link to the data source named `server`. On success it marks itself
  // connected (setConnected), on failure its records say why.
  [[nodiscard]] virtual SQLRETURN connect(std::string server, std::string user, std::string password) = 0;
  // SQLDriverConnect with the client's connection string, as the ODBC call takes it (prompting
  // by `completion` through the back end's prompt provider).
  [[nodiscard]] virtual SQLRETURN driverConnect(SQLHWND window, const SQLCHAR* inText, SQLSMALLINT inLength,
                                                SQLCHAR* outText, SQLSMALLINT outBufferLength, SQLSMALLINT* outLength,
                                                SQLUSMALLINT completion) = 0;
  // SQLDisconnect: closes the link; the handle's statements are already gone.
  [[nodiscard]] virtual SQLRETURN disconnect() = 0;
  // SQLAllocHandle(SQL_HANDLE_STMT): a new statement of this connection, of the class that runs
  // texts on its server; null when none can be made, with the reason among the connection's
  // records.
  [[nodiscard]] virtual std::unique_ptr<Statement> createStatement() = 0;
  // SQLEndTran on the connection (and for each connection on the environment's): commits or rolls
  // back the open transaction, under the server lock.
  [[nodiscard]] virtual SQLRETURN endTran(SQLSMALLINT completionType) = 0;

  // ==== what Connection answers unless the connection class knows better ==========================

  // ---- the link -------------------------------------------------------------------------------
  // Whether the link is up. Asked before every call that needs the server, and by the
  // environment's SQLEndTran from any thread. Default: the flag setConnected keeps.
  [[nodiscard]] virtual bool isConnected() = 0;
  // Marks the link up or down. Default: an atomic flag. A back end whose link holds more than the
  // flag ends it here when marked down.
  virtual void setConnected(bool connected) = 0;
  // Why the link is down where the server or a driver in between ended it, in their words, for the
  // answers of the calls after it; empty where it is up, or the client closed it. Default: empty.
  [[nodiscard]] virtual std::string lostLinkReason() = 0;

  // ---- the transaction ------------------------------------------------------------------------
  // Whether a transaction of the client's is open on the server: the front asks before a question
  // of its own that could fail inside it. Default: autocommit is off (a back end that follows the
  // transaction blocks a client's text opens answers for those too, and one that knows the open
  // transaction holds nothing of the client's yet answers false: a failure there loses nothing).
  [[nodiscard]] virtual bool holdsTransaction() = 0;

  // ---- the session's own settings ---------------------------------------------------------------
  // Runs a text of the driver's own that reads or sets the session's settings where no transaction
  // is open on the server (neither the client's nor one the driver opened), so that what it sets
  // holds for the session whatever becomes of the client's next transaction: it leaves no
  // transaction open, and a read-only source refuses it as it refuses the client's texts. Where a
  // transaction is open nothing runs, and the answer is SQL_NO_DATA. The first row of its result goes
  // to `firstRow`. SQL_ERROR with the reason on `diagnostics`. Default: HYC00, a back end that keeps
  // no such settings.
  [[nodiscard]] virtual SQLRETURN runSessionText(const std::string& text, std::vector<std::string>* firstRow,
                                                 DiagnosticHeader& diagnostics) = 0;
  // A text of the driver's own that sets, on every session the back end opens again by itself (after
  // the server or the network ended the idle one), what the client set for the session and the
  // database keeps: it runs after the initial SQL, before anything else, as runSessionText would
  // run it; a failure there fails the statement that needed the session, as a lost link. Empty:
  // nothing. Default: kept nowhere, for a back end that opens no session by itself.
  virtual void keepSessionText(std::string text) = 0;

  // ---- the SQL text ---------------------------------------------------------------------------
  // A client's text in the form the server accepts (ODBC escapes, qualifiers, literals); asked by
  // SQLNativeSql and before every execution. Default: the text as it is.
  [[nodiscard]] virtual std::string translateSql(std::string sqlText) = 0;
  // How the server reads literals and comments: every scan for parameter markers and every rewrite
  // of a text of this connection reads them this way. Default: backslashes escape inside literals,
  // the careful choice for a server the framework does not know.
  [[nodiscard]] virtual SqlTextRules getSqlTextRules() = 0;

  // ---- information (SQLGetInfo, SQLGetFunctions) ----------------------------------------------
  // The answer to SQLGetInfo(`infoType`) where this connection answers otherwise than the table of
  // every information type (InformationTable.h): from a small table of its own, passing every other
  // type on to its base class. None: the table's answer stands. Default: none.
  [[nodiscard]] virtual std::optional<InfoValue> answerInfoDifferently(SQLUSMALLINT infoType) = 0;
  // The answers the table's rows compute when asked, since they depend on the server reached.
  // Defaults: SQL_DBMS_NAME empty, SQL_DBMS_VER empty, SQL_DRIVER_NAME the driver's file name,
  // SQL_DRIVER_VER this driver's version, SQL_DATABASE_NAME the current catalog.
  [[nodiscard]] virtual const char* getDbmsName() = 0;
  [[nodiscard]] virtual std::string getDbmsVer() = 0;
  [[nodiscard]] virtual std::string getDriverName() = 0;
  [[nodiscard]] virtual std::string getDriverVer() = 0;
  [[nodiscard]] virtual std::string getDatabaseName() = 0;
  // The ODBC functions this connection serves, as SQL_API_ codes; SQLGetFunctions answers from
  // them. Default: what the framework alone serves.
  [[nodiscard]] virtual std::span<const SQLUSMALLINT> supportedFunctions() = 0;
};

}  // namespace tarnwell
