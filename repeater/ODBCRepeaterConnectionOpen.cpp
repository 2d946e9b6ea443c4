// Loading the adapted driver library, opening the adapted connection and closing it.
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "framework/text/ConnectionString.h"
#include "framework/handles/Environment.h"
#include "framework/settings/InstallerConfig.h"
#include "framework/text/OutputBuffer.h"
#include "framework/text/TextEncoding.h"
#include "framework/text/TextUtil.h"
#include "repeater/AdaptedDiagnostics.h"
#include "repeater/AdaptedDriverLibrary.h"
#include "repeater/ODBCRepeaterConnection.h"
#include "repeater/RepeaterConnectSettings.h"

namespace tarnwell {

namespace {

constexpr SQLINTEGER kNativeDatabaseNotSupported = 27998;
// DB2 CLI's long-data compatibility attribute: long columns reported as their classic ODBC types.
constexpr SQLINTEGER kAttrLongDataCompat = 1253;

// psqlODBC reports every failed login as 08001; libpq's words tell a refused login from a server
// that could not be reached.
constexpr std::string_view kRefusedLoginWords[] = {"password authentication failed", "no password supplied",
                                                   "authentication failed for user", "no pg_hba.conf entry",
                                                   "pg_hba.conf rejects connection"};

// What a data source without DriverDSN lacks; `type` is its Type value (not PostgreSQL, or the
// PostgreSQL back end would serve it).
[[nodiscard]] std::string missingDriverDsnText(const std::string& type) {
  const std::string has = type.empty() ? "no DriverDSN" : "Type=" + type + " and no DriverDSN";
  return "The data source has " + has +
         ": a PostgreSQL server needs Type=PostgreSQL, another ODBC data source is named by DriverDSN";
}

// The SQLSTATE of a failed adapted connect: a refused login as 28000; a timeout, and what the
// adapted driver could not find or load (class IM), as themselves; every other failure as 08001,
// the client's "could not connect".
[[nodiscard]] std::string adaptedConnectState(const DiagnosticRecord* record) {
  if (record == nullptr) return "08001";
  const std::string& state = record->getSqlstate();
  if (state.starts_with("28")) return "28000";
  if (state == "HYT00" || state == "HYT01" || (state.size() == 5 && state.starts_with("IM"))) return state;
  for (const std::string_view words : kRefusedLoginWords)
    if (findNoCase(record->getMessageText().c_str(), std::string(words).c_str()) != nullptr) return "28000";
  return "08001";
}

// Room for the connection string the adapted driver completes (psqlODBC writes its settings by
// their full names only into a buffer this large).
constexpr SQLSMALLINT kCompletedStringLength = 4096;

// The products whose SQL and catalogs the front knows how to serve; compared on exactly the prefix.
[[nodiscard]] bool isSupportedDatabase(std::string_view dbmsName) {
  auto startsWith = [&](std::string_view prefix) {
    return dbmsName.size() >= prefix.size() && equalsNoCase(dbmsName.substr(0, prefix.size()), prefix);
  };
  return startsWith("DB2") || startsWith("POSTGRES");
}

[[nodiscard]] bool isPostgresName(std::string_view dbmsName) {
  return dbmsName.size() >= 8 && equalsNoCase(dbmsName.substr(0, 8), "POSTGRES");
}

// DB2 for i takes no bound parameters; the product name is its exact, case-sensitive prefix.
[[nodiscard]] bool isDb2ForI(std::string_view dbmsName) { return dbmsName.substr(0, 7) == "DB2/400"; }

std::string pointerText(const void* address) {
  std::array<char, 32> text{};
  std::snprintf(text.data(), text.size(), "%016llX",
                static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(address)));
  return text.data();
}

// The columns of the first row of the first result that has columns (a text may give results of
// statements without rows before it), each read whole as text; SQL_NO_DATA when there is none.
SQLRETURN readFirstRow(const AdaptedDriverFunctions& f, SQLHSTMT statement, std::vector<std::string>& row) {
  if (f.SQLNumResultCols == nullptr || f.SQLFetch == nullptr || f.SQLGetData == nullptr) return SQL_ERROR;
  SQLSMALLINT columns = 0;
  for (;;) {
    const SQLRETURN rc = f.SQLNumResultCols(statement, &columns);
    if (!succeeded(rc)) return rc;
    if (columns > 0) break;
    const SQLRETURN more = f.SQLMoreResults != nullptr ? f.SQLMoreResults(statement) : SQL_NO_DATA;
    if (!succeeded(more)) return more;
  }
  const SQLRETURN fetched = f.SQLFetch(statement);
  if (!succeeded(fetched)) return fetched;
  row.assign(static_cast<std::size_t>(columns), std::string());
  for (SQLSMALLINT c = 1; c <= columns; ++c) {
    std::array<char, 256> value{};
    SQLLEN indicator = 0;
    const SQLRETURN rc = f.SQLGetData(statement, static_cast<SQLUSMALLINT>(c), SQL_C_CHAR, value.data(),
                                      static_cast<SQLLEN>(value.size()), &indicator);
    if (!succeeded(rc)) return rc;
    row[static_cast<std::size_t>(c) - 1].assign(value.data(), strnlen(value.data(), value.size()));
  }
  return SQL_SUCCESS;
}

}  // namespace

void ODBCRepeaterConnection::traceAddress(const char* label, const void* address) const {
  if (isTracing()) trace(std::string(label) + pointerText(address));
}

bool ODBCRepeaterConnection::loadDsnDriver(std::string& reason) {
  dataSourceMissing_ = false;
  if (adaptedDsnName_.empty()) {
    reason = "driver path not specified";
    return false;
  }
  const std::string recorded = getDsnValue(adaptedDsnName_, std::string_view("Driver"));
  trace("// --> library path: " + recorded);
  if (recorded.empty()) {
    dataSourceMissing_ = true;
    reason = "data source \"" + adaptedDsnName_ + "\" not found or without a Driver";
    return false;
  }
  const std::string library = driverLibraryOf(recorded);
  if (library != recorded) trace("// --> driver library: " + library);
  return loadDriverLibrary(library, reason);
}

bool ODBCRepeaterConnection::loadDriverLibrary(const std::string& library, std::string& reason) {
  const std::size_t slash = library.rfind('/');
  trace("// --> driver directory: " + (slash == std::string::npos ? library : library.substr(0, slash)));
  const LibraryLoad load = openLibrary(library);
  if (load.handle == nullptr) {
    reason = load.reason;
    trace("// --> failed: " + reason);
    return false;
  }
  if (load.path != library) trace("// --> found as: " + load.path);
  traceAddress("// --> handle: ", load.handle);
  // Calling ourselves as the adapted driver would open this data source again, and again.
  if (isOwnModule(load.handle)) {
    reason = "data source \"" + adaptedDsnName_ + "\" leads back to this driver";
    trace("// --> " + reason);
    return false;
  }
  libraryHandle_ = load.handle;
  functions_ = AdaptedDriverFunctions{};
  bindConnectEntries(libraryHandle_, functions_);
  traceAddress("// --> SQLConnect: ", reinterpret_cast<const void*>(functions_.SQLConnect));
  traceAddress("// --> SQLConnectW: ", reinterpret_cast<const void*>(functions_.SQLConnectW));
  if (functions_.SQLConnect == nullptr && functions_.SQLConnectW == nullptr) {
    reason = "not a valid ODBC driver";
    trace("// --> not a valid ODBC driver");
    return false;
  }
  bindOtherEntries(libraryHandle_, functions_);
  traceAddress("// --> SQLAllocEnv: ", reinterpret_cast<const void*>(functions_.SQLAllocEnv));
  return true;
}

SQLRETURN ODBCRepeaterConnection::allocateDriverHandles() {
  SQLRETURN rc = SQL_ERROR;
  if (functions_.SQLAllocHandle != nullptr)
    rc = functions_.SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &driverEnvironment_);
  else if (functions_.SQLAllocEnv != nullptr)
    rc = functions_.SQLAllocEnv(&driverEnvironment_);
  if (!succeeded(rc)) {
    driverEnvironment_ = SQL_NULL_HENV;
    return rc;
  }
  if (functions_.SQLAllocHandle != nullptr)
    rc = functions_.SQLAllocHandle(SQL_HANDLE_DBC, driverEnvironment_, &driverConnection_);
  else if (functions_.SQLAllocConnect != nullptr)
    rc = functions_.SQLAllocConnect(driverEnvironment_, &driverConnection_);
  else
    rc = SQL_ERROR;
  if (!succeeded(rc)) driverConnection_ = SQL_NULL_HDBC;
  return rc;
}

void ODBCRepeaterConnection::releaseDriverHandles() {
  if (driverConnection_ != SQL_NULL_HDBC) {
    trace("// freeing connection handle");
    if (functions_.SQLFreeHandle != nullptr)
      (void)functions_.SQLFreeHandle(SQL_HANDLE_DBC, driverConnection_);
    else if (functions_.SQLFreeConnect != nullptr)
      (void)functions_.SQLFreeConnect(driverConnection_);
    else
      trace("// driver does not have free handle/connection function");
    driverConnection_ = SQL_NULL_HDBC;
  }
  if (driverEnvironment_ != SQL_NULL_HENV) {
    trace("// freeing environment handle");
    if (functions_.SQLFreeHandle != nullptr)
      (void)functions_.SQLFreeHandle(SQL_HANDLE_ENV, driverEnvironment_);
    else if (functions_.SQLFreeEnv != nullptr)
      (void)functions_.SQLFreeEnv(driverEnvironment_);
    else
      trace("// driver does not have free handle/environment function");
    driverEnvironment_ = SQL_NULL_HENV;
  }
}

bool ODBCRepeaterConnection::connectToDriverDsn(const std::string& password, std::string& completed) {
  // One attempt only: the same credentials cannot succeed a second time (a retry would count
  // twice toward an account lockout), and none without them (the driver would fall back to
  // credentials stored elsewhere).
  const int attempt = userName_.empty() ? 1 : 0;
  if (userName_.empty()) trace("// No userID, skip parm step");
  trace("// Attempting connection: " + std::to_string(attempt));
  const SQLRETURN rc = SQLDriverConnect_U(adaptedConnectionString(adaptedDsnName_, userName_, password), completed);
  if (succeeded(rc)) {
    trace("// Successful connection");
    return true;
  }
  trace("// Connection attempt failed: " + std::to_string(attempt));
  if (adaptedDiagnosticsRoad(functions_) == AdaptedDiagnosticsRoad::None) trace("// could not call error function");
  DiagnosticHeader adapted(nullptr);
  tarnwell::postAdaptedRecords(functions_, SQL_HANDLE_DBC, driverConnection_, adapted, getDatabaseCodePage());
  if (adaptedConnectState(adapted.getRecord(1)) == "28000") trace("// Authentication error");
  getDiagnosticHeader().postCopiesOf(adapted);
  return false;
}

SQLRETURN ODBCRepeaterConnection::openDriverDsn(const std::string& password) {
  Connection::setConnected(false);
  linkLost_ = false;
  // This thread is inside an opening for the whole load and connect: a library that loops back
  // into this driver meets the mark.
  const AdaptedDriverNesting nesting;
  if (isTracing()) {
    trace("// Driver DSN: " + adaptedDsnName_);
    for (const std::string& line : librarySearchReport()) trace(line);
  }

  std::string reason;
  bool loaded = false;
  if (nesting.isNested())
    reason = "data source \"" + adaptedDsnName_ + "\" leads back to this driver";
  else
    loaded = loadDsnDriver(reason);
  if (!loaded) {
    // A data source that names nothing to forward to, or a name that leads nowhere, is one the
    // Driver Manager would call not found; a library that cannot serve is a driver not loaded.
    const bool named = !adaptedDsnName_.empty() && !dataSourceMissing_;
    std::string message;
    if (adaptedDsnName_.empty())
      message = missingDriverDsnText(typeSetting_);
    else
      message = reason.empty() ? "Could not load driver" : "Could not load driver: " + reason;
    getDiagnosticHeader().postDiagnostic(named ? "IM003" : "IM002", 0, message.c_str(), -1, -1);
    writeErrorLog(message);
    return SQL_ERROR;
  }

  // A connection opens once per connect; whatever an earlier opening left goes first.
  releaseDriverHandles();
  bool connected = false;
  std::string completed;
  {
    // Within one environment the adapted driver allocates and connects for one connection at a time.
    auto* mutexEnvironment = dynamic_cast<MutexEnvironment*>(getEnvironment());
    if (mutexEnvironment != nullptr) mutexEnvironment->lock();
    // The adapted driver reads its data source through the installer, whose scope is the process's:
    // no other thread of this driver narrows it meanwhile (the Driver Manager reads both scopes).
    const ConfigModeGuard scope(ODBC_BOTH_DSN);
    (void)allocateDriverHandles();
    if (driverConnection_ == SQL_NULL_HDBC) {
      trace("// Initialization failed");
    } else {
      trace("// Initialization successful");
      connected = connectToDriverDsn(password, completed);
    }
    if (mutexEnvironment != nullptr) mutexEnvironment->unlock();
  }

  bool opened = false;
  if (!connected) {
    // The adapted driver's records stay whole; the newest says, in this driver's SQLSTATE, what
    // kind of failure it was.
    DiagnosticHeader& diagnostics = getDiagnosticHeader();
    DiagnosticRecord* first = diagnostics.getRecord(1);
    std::string state = adaptedConnectState(first);
    if (first == nullptr)
      diagnostics.postDiagnostic(state.c_str(), 0, "", -1, -1);
    else
      first->setSqlstate(std::move(state));
    writeErrorLog(std::string(diagnostics.getRecord(1)->getMessageBody()));
  } else {
    // Counted as connected from here, the connection may meet an environment's commit from another
    // thread: that waits until the session is set up.
    const ServerLock server = lockServer();
    const std::string dbmsName = adaptedInfoText(SQL_DBMS_NAME);
    const std::string dbmsVer = adaptedInfoText(SQL_DBMS_VER);
    const std::string driverName = adaptedInfoText(SQL_DRIVER_NAME);
    const std::string driverVer = adaptedInfoText(SQL_DRIVER_VER);
    if (!isSupportedDatabase(dbmsName)) {
      const std::string message = "Database not supported: " + dbmsName +
                                  ".  Please contact Brimel technical support about the databases this "
                                  "driver serves.";
      getDiagnosticHeader().postDiagnostic("08001", kNativeDatabaseNotSupported, message.c_str(), -1, -1);
      writeErrorLog(message);
      // The adapted connection is open: it ends here, before its handle is freed.
      trace("// closing connection");
      if (functions_.SQLDisconnect != nullptr) (void)functions_.SQLDisconnect(driverConnection_);
    } else {
      opened = true;
      adaptedOpen_ = true;
      trace("// Connected - " + dbmsName + " version: " + dbmsVer);
      trace("// Driver - " + driverName + " version: " + driverVer);
      Connection::setConnected(true);
      // Before autocommit goes off: with it off, the driver would open a transaction here that
      // the read-only mode set now could no longer reach.
      postgres_ = isPostgresName(dbmsName);
      setUpAdaptedSession(completed);
      // Where the repeater holds the transactions, the adapted driver never commits on its own.
      const SQLUINTEGER autocommit =
          getAutocommit() != 0 && !readOnlyTransaction_.isHeld() ? SQL_AUTOCOMMIT_ON : SQL_AUTOCOMMIT_OFF;
      const SQLRETURN autocommitRc =
          SQLSetConnectAttr_U(driverConnection_, SQL_ATTR_AUTOCOMMIT,
                              reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(autocommit)), SQL_IS_UINTEGER);
      trace("// autocommit set to: " + std::to_string(autocommit) + "  ret: " + std::to_string(autocommitRc));
      const SQLRETURN compatRc =
          SQLSetConnectAttr_U(driverConnection_, kAttrLongDataCompat, reinterpret_cast<SQLPOINTER>(1), 0);
      trace("// long data compat set to: yes  ret: " + std::to_string(compatRc));
      // Those records are the driver's answer to our own settings, not the client's business.
      getDiagnosticHeader().clear();
      std::array<char, 256> text{};
      if (succeeded(SQLGetInfo_U(driverConnection_, SQL_SERVER_NAME, text.data(), text.size(), nullptr)))
        setServerName(text.data());
      text.fill('\0');
      if (succeeded(SQLGetInfo_U(driverConnection_, SQL_DATABASE_NAME, text.data(), text.size(), nullptr)))
        databaseName_ = text.data();
      getDiagnosticHeader().clear();
      nativeDriverName_ = adaptedInfoText(SQL_DBMS_NAME);
      trace("// Native driver name: " + nativeDriverName_);
      if (isDb2ForI(nativeDriverName_)) {
        parameterBinding_ = false;
        parameterModeSettable_ = false;
      }
    }
  }
  trace(std::string("// using bound parameters: ") + (parameterBinding_ ? "1" : "0"));
  if (!opened) {
    (void)closeDriverDsn();
    return SQL_ERROR;
  }
  return SQL_SUCCESS;
}

void ODBCRepeaterConnection::setUpAdaptedSession(const std::string& completed) {
  sessionText_ = AdaptedSessionText{};
  sessionText_.expect(getDatabaseCodePage());
  connectEncoding_.clear();
  encodingSetInTransaction_ = false;
  if (postgres_) {
    // Literals the repeater writes must be read as written, and texts in the encoding they are
    // written in: how the session reads both is known from here on.
    DiagnosticHeader failures(nullptr);
    bool read = succeeded(readSessionText(failures));
    // Left to itself, psqlODBC takes the encoding from the client process's locale (SQL_ASCII in
    // the C locale, which converts nothing, UTF8 where Python made it C.UTF-8), so that the same
    // source stored other bytes, or refused every text, by the program that connected. The
    // session reads what the repeater writes instead, unless someone chose its encoding.
    if (read && !equalsNoCase(sessionText_.encoding(), sessionText_.expectedEncoding()) && !adaptedEncodingChosen()) {
      trace("// session reads " + sessionText_.encoding() + ": client encoding set to " +
            sessionText_.expectedEncoding());
      const std::string text = "SET client_encoding TO '" + sessionText_.expectedEncoding() + "'";
      if (succeeded(runOnAdaptedConnection(text.c_str(), nullptr, &failures)))
        read = succeeded(readSessionText(failures));
    }
    if (read && sessionText_.readsExpectedEncoding()) connectEncoding_ = sessionText_.encoding();
    trace("// the driver writes text as " + sessionText_.expectedEncoding());
  }
  readOnlyTransaction_.reset(false, false);
  transaction_.reset(postgres_);
  if (getAccessMode() != SQL_MODE_READ_ONLY) return;
  // The guard in the statements refuses what changes data; the adapted session refuses it as well,
  // for whatever the guard cannot see (a function that writes, COPY, a procedure).
  const SQLRETURN accessRc = SQLSetConnectAttr_U(driverConnection_, SQL_ATTR_ACCESS_MODE,
                                                 reinterpret_cast<SQLPOINTER>(SQLULEN{SQL_MODE_READ_ONLY}), 0);
  trace("// access mode set to: read-only  ret: " + std::to_string(accessRc));
  if (postgres_) {
    // psqlODBC takes the attribute and writes all the same: the session itself has to say so. This
    // runs while the adapted driver still commits on its own, and no later transaction is ever
    // committed: every transaction of the session starts read-only.
    const SQLRETURN sessionRc = runOnAdaptedConnection("SET SESSION CHARACTERISTICS AS TRANSACTION READ ONLY");
    trace("// session read-only  ret: " + std::to_string(sessionRc));
    // psqlODBC reads a large result through a server cursor when UseDeclareFetch is set; where a
    // driver does not say, a result may stay on the server.
    const std::string declareFetch = getConnectionStringValue(std::string_view(completed), "UseDeclareFetch");
    const bool serverCursors = declareFetch.empty() || std::atoi(declareFetch.c_str()) != 0;
    readOnlyTransaction_.reset(true, serverCursors);
    transaction_.reset(false);
    trace(std::string("// transactions held read-only, results on server cursors: ") + (serverCursors ? "1" : "0"));
  }
  getDiagnosticHeader().clear();
}

bool ODBCRepeaterConnection::adaptedEncodingChosen() const {
  const char* environment = std::getenv("PGCLIENTENCODING");
  if (environment != nullptr && *environment != '\0') return true;
  for (const char* key : {"ConnSettings", "A6", "pqopt"})
    if (findNoCase(getDsnValue(adaptedDsnName_, std::string_view(key)).c_str(), "client_encoding") != nullptr)
      return true;
  return false;
}

SQLRETURN ODBCRepeaterConnection::runOnAdaptedConnection(const char* text, std::vector<std::string>* firstRow,
                                                         DiagnosticHeader* failures) {
  if (!isConnected()) {
    DiagnosticHeader refusal(nullptr);
    return refuseLostLink(failures != nullptr ? *failures : refusal);
  }
  SQLHSTMT statement = SQL_NULL_HSTMT;
  SQLRETURN rc = SQL_ERROR;
  if (functions_.SQLAllocHandle != nullptr)
    rc = functions_.SQLAllocHandle(SQL_HANDLE_STMT, driverConnection_, &statement);
  if (!succeeded(rc) && functions_.SQLAllocStmt != nullptr) rc = functions_.SQLAllocStmt(driverConnection_, &statement);
  if (!succeeded(rc)) {
    if (failures != nullptr) failures->postDiagnostic("HY000", 0, "The data source's driver made no statement", -1, -1);
    return rc;
  }
  if (functions_.SQLExecDirect != nullptr) {
    rc = functions_.SQLExecDirect(statement, reinterpret_cast<SQLCHAR*>(const_cast<char*>(text)), SQL_NTS);
  } else if (functions_.SQLExecDirectW != nullptr) {
    std::u16string wide = utf8ToU16String(text);
    rc = functions_.SQLExecDirectW(statement, reinterpret_cast<SQLWCHAR*>(wide.data()), SQL_NTS);
  } else {
    rc = SQL_ERROR;
  }
  // A row that cannot be read leaves `firstRow` empty; the text ran all the same.
  if (succeeded(rc) && firstRow != nullptr && !succeeded(readFirstRow(functions_, statement, *firstRow)))
    firstRow->clear();
  if (!succeeded(rc)) {
    // The records say whether the link went with the text, also where nobody reads them.
    DiagnosticHeader read(nullptr);
    DiagnosticHeader& into = failures != nullptr ? *failures : read;
    const std::size_t before = into.getRecordCount();
    tarnwell::postAdaptedRecords(functions_, SQL_HANDLE_STMT, statement, into, getDatabaseCodePage());
    const std::size_t posted = into.getRecordCount() - before;
    if (posted == 0) into.postDiagnostic("HY000", 0, "", -1, -1);
    readLinkState(into, posted);
  }
  if (functions_.SQLFreeHandle != nullptr)
    (void)functions_.SQLFreeHandle(SQL_HANDLE_STMT, statement);
  else if (functions_.SQLFreeStmt != nullptr)
    (void)functions_.SQLFreeStmt(statement, SQL_DROP);
  return rc;
}

SQLRETURN ODBCRepeaterConnection::readSessionText(DiagnosticHeader& failures) {
  std::vector<std::string> row;
  const SQLRETURN rc = runOnAdaptedConnection(AdaptedSessionText::kReadQuery, &row, &failures);
  if (!succeeded(rc)) return rc;
  if (row.size() < 2) {
    failures.postDiagnostic("HY000", 0, "The data source's session did not say how it reads text", -1, -1);
    return SQL_ERROR;
  }
  takeSessionText(row[0], row[1]);
  endTransactionOfQuestion(row.size() > 2 && row[2] == "new");
  return SQL_SUCCESS;
}

void ODBCRepeaterConnection::endTransactionOfQuestion(bool began) {
  if (!began || getAutocommit() != SQL_AUTOCOMMIT_OFF || readOnlyTransaction_.isHeld()) return;
  trace("// the repeater's question began the transaction: ended, for the client's first statement to begin it");
  (void)rollBackAdaptedTransaction();
}

void ODBCRepeaterConnection::takeSessionText(std::string_view encoding, std::string_view standardConformingStrings) {
  sessionText_.take(encoding, standardConformingStrings);
  if (isTracing())
    trace("// session reads " + sessionText_.encoding() + ", standard conforming strings " +
          (sessionText_.standardConformingStrings() ? "on" : "off"));
}

bool ODBCRepeaterConnection::currentStandardConformingStrings() {
  DiagnosticHeader failures(nullptr);
  if (postgres_) (void)readSessionText(failures);
  return sessionText_.standardConformingStrings();
}

SQLRETURN ODBCRepeaterConnection::readySessionForText(DiagnosticHeader& diagnostics) {
  if (!postgres_ || (sessionText_.isKnown() && sessionText_.readsExpectedEncoding())) return SQL_SUCCESS;
  if (!sessionText_.isKnown()) {
    DiagnosticHeader failures(nullptr);
    if (failed(readSessionText(failures))) {
      // A failed transaction answers nothing but its end: the client's ROLLBACK (to a savepoint) or
      // COMMIT goes on, and the settings are read after it. Any other text the server refuses.
      const DiagnosticRecord* reason = failures.getRecord(1);
      if (reason != nullptr && reason->getSqlstate() == kFailedTransactionState) {
        trace("// the transaction has failed: the session's settings are read after its end");
        return SQL_SUCCESS;
      }
      diagnostics.postCopiesOf(failures);
      return SQL_ERROR;
    }
  }
  if (!sessionText_.readsExpectedEncoding() && !connectEncoding_.empty()) {
    // A text changed the encoding the session had at connect, which the adapted driver still takes
    // it to read: it is set again, as a reset of the session would bring back an encoding given at
    // connect. Should the client's transaction be rolled back, so would this.
    trace("// session reads " + sessionText_.encoding() + ": client encoding set again");
    const std::string text = "SET client_encoding TO '" + connectEncoding_ + "'";
    DiagnosticHeader failures(nullptr);
    if (succeeded(runOnAdaptedConnection(text.c_str(), nullptr, &failures)) && succeeded(readSessionText(failures)) &&
        getAutocommit() == SQL_AUTOCOMMIT_OFF && !readOnlyTransaction_.isHeld())
      encodingSetInTransaction_ = true;
  }
  if (sessionText_.readsExpectedEncoding()) return SQL_SUCCESS;
  const std::string message = sessionText_.refusal();
  trace("// text not sent: " + message);
  diagnostics.postDiagnostic(kSessionEncodingState, 0, message.c_str(), -1, -1);
  // Set again by the client or a rollback, it is read again before the next text.
  if (!connectEncoding_.empty()) sessionText_.forget();
  return SQL_ERROR;
}

SQLRETURN ODBCRepeaterConnection::closeDriverDsn() {
  // After a call that is still under way on another statement of the connection.
  const std::lock_guard<std::recursive_mutex> guard(serverMutex_);
  if (!adaptedOpen_) return SQL_SUCCESS;
  adaptedOpen_ = false;
  // The driver's SQLDisconnect may free the statements of the connection itself (psqlODBC does):
  // ours let go of theirs first, so that nothing is used or freed after it.
  detachStatements();
  readOnlyTransaction_.reset(false, false);
  transaction_.reset(false);
  trace("// closing connection");
  if (functions_.SQLDisconnect != nullptr)
    (void)functions_.SQLDisconnect(driverConnection_);
  else
    trace("// driver does not have disconnect function");
  Connection::setConnected(false);
  return SQL_SUCCESS;
}

SQLRETURN ODBCRepeaterConnection::SQLDriverConnect_U(const std::string& connectionString, std::string& completed) {
  completed.clear();
  SQLSMALLINT length = 0;
  if (functions_.SQLDriverConnect != nullptr) {
    std::string out(kCompletedStringLength, '\0');
    const SQLRETURN rc = functions_.SQLDriverConnect(
        driverConnection_, nullptr, reinterpret_cast<SQLCHAR*>(const_cast<char*>(connectionString.c_str())), SQL_NTS,
        reinterpret_cast<SQLCHAR*>(out.data()), kCompletedStringLength, &length, SQL_DRIVER_NOPROMPT);
    if (succeeded(rc)) completed.assign(out.c_str());
    return rc;
  }
  if (functions_.SQLDriverConnectW != nullptr) {
    std::u16string wide = utf8ToU16String(connectionString);
    std::u16string out(kCompletedStringLength, u'\0');
    const SQLRETURN rc = functions_.SQLDriverConnectW(
        driverConnection_, nullptr, reinterpret_cast<SQLWCHAR*>(wide.data()), SQL_NTS,
        reinterpret_cast<SQLWCHAR*>(out.data()), kCompletedStringLength, &length, SQL_DRIVER_NOPROMPT);
    if (succeeded(rc)) completed = utf16ToString(out.c_str(), std::char_traits<char16_t>::length(out.c_str()));
    return rc;
  }
  getDiagnosticHeader().postDiagnostic("08001", 100, "Driver configuration error", -1, -1);
  writeErrorLog("Driver configuration error");
  return SQL_ERROR;
}

}  // namespace tarnwell
