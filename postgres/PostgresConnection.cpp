#include "postgres/PostgresConnection.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "framework/ConnectionString.h"
#include "framework/DiagnosticRecord.h"
#include "framework/DriverPreferences.h"
#include "framework/Environment.h"
#include "framework/OutputBuffer.h"
#include "framework/TextUtil.h"
#include "platform/PromptProvider.h"
#include "framework/ApplicationEncoding.h"
#include "postgres/NetworkTrace.h"
#include "postgres/PostgresDriverConnectDialogs.h"
#include "postgres/PostgresEscapeRewriter.h"
#include "postgres/PostgresStatement.h"
#include "postgres/ServerVersion.h"

namespace tarnwell {

namespace {

constexpr const char* kProductSection = "Brimel Tarnwell";

}  // namespace

PostgresConnection::PostgresConnection(Environment* environment)
    : Connection(environment), promptProvider_(&defaultPromptProvider()) {
  (void)setDatabaseEncoding("UTF-8");
  setUnicodeTextTypes(false);
}

PostgresConnection::~PostgresConnection() { (void)PostgresConnection::disconnect(); }

void PostgresConnection::setPromptProvider(PromptProvider* provider) {
  promptProvider_ = provider ? provider : &defaultPromptProvider();
}

Statement* PostgresConnection::createStatement() { return new (std::nothrow) PostgresStatement(this); }

std::string PostgresConnection::translateSql(std::string sqlText) {
  return rewritePostgresEscapes(sqlText, getSqlTextRules());
}

// A server without standard_conforming_strings reads backslash escapes in every literal.
SqlTextRules PostgresConnection::getSqlTextRules() { return SqlTextRules{!standardConformingStrings(), false}; }

const char* PostgresConnection::getDbmsName() { return "PostgreSQL"; }

bool PostgresConnection::isConnected() { return connectedFlag_; }

SQLUSMALLINT PostgresConnection::getTxnCapable() {
  // Transactions are real here (autocommit off opens one), DDL included.
  return SQL_TC_ALL;
}

TraceSink PostgresConnection::traceSink() const {
  if (!isTracing()) return nullptr;
  return [this](std::string_view line) { trace(line); };
}

void PostgresConnection::traceLines(const std::vector<std::string>& lines) const {
  if (!isTracing()) return;
  for (const auto& l : lines) trace(l);
}

void PostgresConnection::applySettings(const PostgresConnectSettings& s) {
  setServerName(s.server);
  databaseName_ = s.database;
  currentCatalog_ = s.database;
  serverPort_ = parsePort(s.port, serverPort_);
  if (isYes(s.includeViews)) includeViewsOption_ = true;
  tls_ = PostgresTlsSettings{s.sslMode, isYes(s.sslVerify), s.sslKey, s.sslCert, s.sslCa, s.sslOptions};
}

void PostgresConnection::applyQueryLog(const PostgresConnectSettings& s) {
  applyQueryLogSettings(s.queryLogOn, s.queryLogTime, s.queryLogFile);
}

SQLRETURN PostgresConnection::connect(std::string dataSource, std::string user, std::string password) {
  getDiagnosticHeader().clear();
  setDataSourceName(dataSource);
  setUserName(user);
  storedUserId_.clear();
  PostgresConnectSettings s =
      readDataSourceSettings([&](const char* key) { return getDsnValue(dataSource, std::string_view(key)); });
  storedUserId_ = s.userId;
  applySettings(s);
  if (isYes(s.columnsNullCatalog)) columnsNullCatalogOption_ = true;

  Environment* env = getEnvironment();
  EncodingChoice c = chooseEncodingsForConnect(s, isWideApi(), usesUnicodeTextTypes(), [env] {
    return findApplicationEncoding(env->getApplicationName(), env->getApplicationVersion());
  });
  if (c.unicodeTextTypes || c.fromApplication) unicodeTextTypesOption_ = c.unicodeTextTypes;
  if (c.wideApi) setWideApi(true);
  traceLines(c.traceLines);
  setSendEncoding(c.send);
  setReceiveEncoding(c.receive);
  applyQueryLog(s);
  initSqlText_ = s.initSql;
  // Report the alias rules' effect the way the trace reader expects.
  PostgresConnectSettings shown = s;
  if (isYes(s.returnUnicode)) shown.unicodeTextTypes = "Yes";
  if (isYes(s.setAppLocale)) shown.wideApi = "Yes";
  traceLines(settingsTraceLines(shown, storedUserId_, initSqlText_));
  return openDatabase(password);
}

SQLRETURN PostgresConnection::driverConnect(SQLHWND window, const SQLCHAR* inText, SQLSMALLINT inLength,
                                            SQLCHAR* outText, SQLSMALLINT outBufferLength, SQLSMALLINT* outLength,
                                            SQLUSMALLINT completion) {
  storedUserId_.clear();
  getDiagnosticHeader().clear();
  std::string working = toConnectionString(inText, inLength);
  auto fromString = [&](const char* key) { return getConnectionStringValue(std::string_view(working), key); };
  PostgresConnectSettings s = readConnectionStringSettings(fromString, [&](const char* key) {
    return getDsnValue(getConnectionStringValue(std::string_view(working), "DSN"), std::string_view(key));
  });
  setDataSourceName(s.dataSource);
  storedUserId_ = s.userId;
  initSqlText_ = s.initSql;
  setServerName(s.server);
  databaseName_ = s.database;
  currentCatalog_ = s.database;

  Environment* env = getEnvironment();
  EncodingChoice c = chooseEncodingsForDriverConnect(s, isWideApi(), usesUnicodeTextTypes(), [env] {
    return findApplicationEncoding(env->getApplicationName(), env->getApplicationVersion());
  });
  if (c.wideApi) setWideApi(true);
  if (c.unicodeTextTypes) setUnicodeTextTypes(true);
  traceLines(c.traceLines);
  setSendEncoding(c.send);
  setReceiveEncoding(c.receive);
  applyQueryLog(s);

  // Prompts.
  bool cancelled = false;
  std::string user;
  std::string password;
  const bool canPrompt = promptProvider_->hasUserInterface();
  if (wantsSetupDialog(completion, window, s.server.empty(), s.database.empty()) && !canPrompt) {
    trace("// setup dialog skipped: no user interface");
  } else if (wantsSetupDialog(completion, window, s.server.empty(), s.database.empty())) {
    SetupPromptRequest request{window, env->getProductName(), s.dataSource, working};
    std::string attributes;
    if (promptProvider_->showSetupDialog(request, attributes) == PromptAnswer::Ok) {
      working = s.dataSource.empty() ? "DRIVER={" + std::string(kProductSection) + "};" + attributes : attributes;
      if (s.dataSource.empty())
        rereadAfterSetupDialog(s, [&](const char* key) { return getConnectionStringValue(std::string_view(working), key); });
      else
        rereadAfterSetupDialog(s, [&](const char* key) { return getDsnValue(s.dataSource, std::string_view(key)); });
    } else {
      cancelled = true;
      trace("// setup dialog cancelled");
    }
  }
  // UID and PWD come from the working string as the setup dialog left it.
  user = getConnectionStringValue(std::string_view(working), "UID");
  password = getConnectionStringValue(std::string_view(working), "PWD");
  setUserName(user);
  if (!cancelled && wantsLoginDialog(completion, user.empty()) && !canPrompt) {
    trace("// login dialog skipped: no user interface");
  } else if (!cancelled && wantsLoginDialog(completion, user.empty())) {
    std::string promptedUser, promptedPassword;
    if (promptProvider_->showLoginDialog(window, working, promptedUser, promptedPassword) == PromptAnswer::Ok) {
      user = promptedUser;
      password = promptedPassword;
      setUserName(user);
      working += ";UID=" + connectionStringItemValue(user) + ";PWD=" + connectionStringItemValue(password);
    } else {
      cancelled = true;
      trace("// login dialog cancelled");
    }
  }
  applySettings(s);
  traceLines(settingsTraceLines(s, storedUserId_, initSqlText_));

  SQLRETURN rc = cancelled ? SQL_NO_DATA : openDatabase(password);
  (void)copyOutString(outText, outLength, working, outBufferLength, env->getOutputNts());
  return rc;
}

std::string PostgresConnection::networkTraceFile() const {
  if (!isTracing()) return {};
  DriverPreferences* prefs = getEnvironment()->getPreferences();
  if (!prefs || !equalsNoCase(prefs->getPreference("TraceLevel"), "NETWORK")) return {};
  return networkTraceFileName(prefs->getTraceFile());
}

void PostgresConnection::failOpen(const std::string& message) {
  getDiagnosticHeader().postDiagnostic("08S01", 1, message.c_str(), -1, -1);
  writeErrorLog(message);
}

SQLRETURN PostgresConnection::openDatabase(const std::string& password) {
  connectedFlag_ = false;
  setConnected(false);
  session_.close();
  ConnectionInfoString info(serverName_, serverPort_, databaseName_, tls_);
  if (userName_.empty()) {
    trace("// No userID, skip parm step");
    failOpen("No user ID supplied");
    return SQL_ERROR;
  }
  TraceSink sink = traceSink();
  SQLRETURN rc = session_.open(info, userName_, password, sink, networkTraceFile());
  connectLog_ = session_.connectLog();
  if (rc != SQL_SUCCESS) {
    failOpen(session_.lastError());
    return SQL_ERROR;
  }
  connectedFlag_ = true;
  setConnected(true);
  sslInUse_ = session_.sslInUse();
  sslCipher_ = session_.sslCipher();
  sslProtocol_ = session_.sslProtocol();
  session_.traceSessionState(sink);
  probeServerVersion();
  if (session_.setClientEncodingUtf8() != SQL_SUCCESS) trace("// failed to set the connection encoding to utf8: ");
  return runInitialSql();
}

SQLRETURN PostgresConnection::runOwnStatement(const std::string& text, DiagnosticHeader& diagnostics,
                                              PGresult** keep) {
  PGconn* conn = session_.conn();
  if (!conn) {
    diagnostics.postDiagnostic("08S01", 0, "", -1, -1);
    return SQL_ERROR;
  }
  (void)session_.takeWarnings();
  PGresult* result = PQexec(conn, text.c_str());
  const ExecStatusType status = result ? PQresultStatus(result) : PGRES_FATAL_ERROR;
  trace("// result status: " + std::to_string(static_cast<int>(status)));
  if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
    const char* state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    std::string message = PQerrorMessage(conn);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) message.pop_back();
    diagnostics.postDiagnostic(state && std::strlen(state) == 5 ? state : "HY000", 0, message.c_str(), -1, -1);
    PQclear(result);
    return SQL_ERROR;
  }
  SQLRETURN rc = SQL_SUCCESS;
  for (const auto& warning : session_.takeWarnings()) {
    diagnostics.postDiagnostic(warning.sqlState.c_str(), 0, warning.message.c_str(), -1, -1);
    rc = SQL_SUCCESS_WITH_INFO;
  }
  if (keep) *keep = result;
  else PQclear(result);
  return rc;
}

void PostgresConnection::probeServerVersion() {
  // Nothing of the probe reaches the client's diagnostics.
  DiagnosticHeader scratch(getEnvironment());
  PGresult* result = nullptr;
  if (!SQL_SUCCEEDED(runOwnStatement("select version()", scratch, &result))) return;
  if (PQntuples(result) >= 1 && PQnfields(result) >= 1 && !PQgetisnull(result, 0, 0)) {
    ServerVersion v = parseServerVersion(PQgetvalue(result, 0, 0));
    versionMajor_ = v.major;
    versionMinor_ = v.minor;
    versionPatch_ = v.patch;
    serverVersion_ = v.number();
    trace("// Postgres version: " + std::to_string(serverVersion_));
  }
  PQclear(result);
}

SQLRETURN PostgresConnection::runInitialSql() {
  if (initSqlText_.empty()) return SQL_SUCCESS;
  const std::string text = translateSql(initSqlText_);
  DiagnosticHeader own(getEnvironment());
  SQLRETURN rc = runOwnStatement(text, own);
  if (const DiagnosticRecord* record = own.getRecord(1)) {
    getDiagnosticHeader().postDiagnostic(record->getSqlstate().c_str(), record->getNative(),
                                         record->getMessageText().c_str(), -1, -1);
    if (!SQL_SUCCEEDED(rc)) writeErrorLog(record->getMessageText());
  }
  if (!SQL_SUCCEEDED(rc)) (void)disconnect();
  return rc;
}

SQLRETURN PostgresConnection::resetSession() {
  if (!connectedFlag_) return SQL_ERROR;
  if (session_.reset(traceSink()) != SQL_SUCCESS) return SQL_ERROR;
  if (initSqlText_.empty()) return SQL_SUCCESS;
  // The session's settings from the initial SQL are gone with the old backend: set them again.
  DiagnosticHeader scratch(getEnvironment());
  return SQL_SUCCEEDED(runOwnStatement(translateSql(initSqlText_), scratch)) ? SQL_SUCCESS : SQL_ERROR;
}

SQLRETURN PostgresConnection::disconnect() {
  if (!connectedFlag_) return SQL_SUCCESS;
  trace("// closing connection");
  session_.close();
  connectedFlag_ = false;
  setConnected(false);
  return SQL_SUCCESS;
}

SQLRETURN PostgresConnection::endTran(SQLSMALLINT completionType) {
  getDiagnosticHeader().clear();
  if (!connectedFlag_) {
    getDiagnosticHeader().postDiagnostic("08S01", 0, "", -1, -1);
    writeErrorLog("Not connected");
    return SQL_ERROR;
  }
  // With no transaction open (autocommit, or nothing done since the last end) there is nothing to
  // end: a COMMIT would only draw the server's "no transaction in progress" warning.
  if (PGconn* conn = getPgConn(); conn != nullptr && PQtransactionStatus(conn) == PQTRANS_IDLE) {
    if (isTracing()) trace("// no transaction in progress: nothing to end");
    return SQL_SUCCESS;
  }
  // The COMMIT or ROLLBACK runs on a statement the client never sees: what it reports (a refusal,
  // a warning) is the connection's to show with the code that announces it.
  DiagnosticHeader statementDiagnostics(getEnvironment());
  const SQLRETURN rc =
      runOwnStatement(completionType == SQL_ROLLBACK ? "ROLLBACK" : "COMMIT", statementDiagnostics);
  if (rc != SQL_SUCCESS) getDiagnosticHeader().copyFrom(statementDiagnostics);
  return rc;
}

SQLRETURN PostgresConnection::setAutocommit(SQLUINTEGER value) {
  getDiagnosticHeader().clear();
  // Switching autocommit on ends the transaction that autocommit off had opened, as ODBC requires.
  if (value == SQL_AUTOCOMMIT_ON && autocommit_ == SQL_AUTOCOMMIT_OFF && connectedFlag_ && getPgConn()) {
    PGTransactionStatusType status = PQtransactionStatus(getPgConn());
    if (status == PQTRANS_INTRANS || status == PQTRANS_INERROR) {
      SQLRETURN rc = endTran(SQL_COMMIT);
      if (!SQL_SUCCEEDED(rc)) return rc;
    }
  }
  autocommit_ = value;
  return SQL_SUCCESS;
}

}  // namespace tarnwell
