#include "postgres/PostgresConnection.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string_view>

#include "dialect/ClientEncodingGuard.h"
#include "dialect/ReadOnlyGuard.h"
#include "framework/text/ConnectionString.h"
#include "framework/diagnostics/DiagnosticRecord.h"
#include "framework/settings/DriverPreferences.h"
#include "framework/handles/Environment.h"
#include "framework/text/OutputBuffer.h"
#include "framework/text/TextUtil.h"
#include "platform/PromptProvider.h"
#include "framework/text/ApplicationEncoding.h"
#include "postgres/NetworkTrace.h"
#include "postgres/PostgresDriverConnectDialogs.h"
#include "postgres/PostgresEscapeRewriter.h"
#include "postgres/PostgresStatement.h"
#include "postgres/ServerVersion.h"

namespace tarnwell {

bool commitEndedInRollback(const PGresult* result) noexcept {
  return result != nullptr && PQresultStatus(result) == PGRES_COMMAND_OK &&
         std::strcmp(PQcmdStatus(const_cast<PGresult*>(result)), "ROLLBACK") == 0;
}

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

std::unique_ptr<Statement> PostgresConnection::createStatement() {
  return std::unique_ptr<Statement>(new (std::nothrow) PostgresStatement(this));
}

std::string PostgresConnection::translateSql(std::string sqlText) {
  // A read-only source's guard refuses {call ...}, which it would not know once it is a query.
  return rewritePostgresEscapes(sqlText, getSqlTextRules(),
                                readOnlySource_ ? CallEscapes::Kept : CallEscapes::Selected);
}

// A server without standard_conforming_strings reads backslash escapes in every literal.
SqlTextRules PostgresConnection::getSqlTextRules() { return SqlTextRules{!standardConformingStrings(), false}; }

const char* PostgresConnection::getDbmsName() { return "PostgreSQL"; }

bool PostgresConnection::isConnected() { return connectedFlag_; }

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
  portError_.clear();
  if (const std::optional<uint16_t> port = parsePort(s.port, serverPort_)) {
    serverPort_ = *port;
  } else {
    portError_ = "Port must be a number from 1 to 65535, not \"" + s.port + "\"";
  }
  if (isYes(s.includeViews)) includeViewsOption_ = true;
  // Redshift keeps every value in the text: its handling of parameters has not been proven to give
  // the same answers.
  parametersApart_ = !isNo(s.serverPrepare) && !isYes(s.redshift);
  tls_ = PostgresTlsSettings{s.sslMode, isYes(s.sslVerify), s.sslKey, s.sslCert, s.sslCa, s.sslOptions};
  readOnlySource_ = s.wantsReadOnly();
  (void)Connection::setAccessMode(readOnlySource_ ? SQL_MODE_READ_ONLY : SQL_MODE_READ_WRITE);
}

SQLRETURN PostgresConnection::setAccessMode(SQLUINTEGER value) {
  if (readOnlySource_ && value != SQL_MODE_READ_ONLY) {
    trace("// access mode stays read-only: the data source is read-only");
    return SQL_SUCCESS;
  }
  return Connection::setAccessMode(value);
}

void PostgresConnection::applyQueryLog(const PostgresConnectSettings& s) {
  applyQueryLogSettings(s.queryLogOn, s.queryLogTime, s.queryLogFile);
}

SQLRETURN PostgresConnection::connect(std::string dataSource, std::string user, std::string password) {
  const ServerLock server = lockServer();
  setDataSourceName(dataSource);
  setUserName(user);
  storedUserId_.clear();
  PostgresConnectSettings s =
      readDataSourceSettings([&](const char* key) { return getDsnValue(dataSource, std::string_view(key)); });
  s.readReadOnly(dataSource, readDataSourceKey);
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
  const ServerLock server = lockServer();
  storedUserId_.clear();
  std::string working = toConnectionString(inText, inLength);
  auto fromString = [&](const char* key) { return getConnectionStringValue(std::string_view(working), key); };
  PostgresConnectSettings s = readConnectionStringSettings(fromString, [&](const char* key) {
    return getDsnValue(getConnectionStringValue(std::string_view(working), "DSN"), std::string_view(key));
  });
  s.readReadOnly(working, fromString, readDataSourceKey);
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
        rereadAfterSetupDialog(
            s, [&](const char* key) { return getConnectionStringValue(std::string_view(working), key); });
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

void PostgresConnection::failOpen(const std::string& message, const char* sqlState) {
  getDiagnosticHeader().postDiagnostic(sqlState, 1, message.c_str(), -1, -1);
  writeErrorLog(message);
}

RequestLimits PostgresConnection::loginLimits() const { return RequestLimits::within(loginTimeout_); }

RequestLimits PostgresConnection::reopenLimits(const void* owner, int64_t deadlineUSec) const {
  RequestLimits limits = RequestLimits::within(loginTimeout_, owner);
  for (const int64_t end : {RequestLimits::within(connectionTimeout_).deadlineUSec, deadlineUSec})
    if (end >= 0 && (limits.deadlineUSec < 0 || end < limits.deadlineUSec)) limits.deadlineUSec = end;
  return limits;
}

SQLRETURN PostgresConnection::openDatabase(const std::string& password) {
  const ServerLock server = lockServer();
  connectedFlag_ = false;
  setConnected(false);
  transaction_.ended();
  session_.close();
  readOnlyTransaction_.reset(false, false);
  // Settings that cannot describe any server are refused before anything is sent.
  if (!portError_.empty()) {
    failOpen(portError_, "08001");
    return SQL_ERROR;
  }
  if (tls_.verify && isTlsDisabledMode(tls_.mode)) {
    failOpen("SSLVERIFY=YES asks for a verified TLS connection, but SSLMODE=" + tls_.mode +
                 " turns TLS off: drop one of the two settings",
             "08001");
    return SQL_ERROR;
  }
  ConnectionInfoString info(serverName_, serverPort_, databaseName_, tls_);
  if (userName_.empty()) {
    trace("// No userID, skip parm step");
    failOpen("No user ID supplied", "28000");
    return SQL_ERROR;
  }
  TraceSink sink = traceSink();
  SQLRETURN rc = session_.open(info, userName_, password, sink, networkTraceFile(), loginLimits());
  connectLog_ = session_.connectLog();
  if (rc != SQL_SUCCESS) {
    failOpen(session_.lastError(), session_.lastErrorState());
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
  const SQLRETURN initialized = runInitialSql();
  if (!readOnlySource_ || failed(initialized)) return initialized;
  // After the initial SQL, which a function of the database's could have lifted it in. A read-only
  // source that cannot be made so is not opened at all.
  DiagnosticHeader reason(getEnvironment());
  if (failed(makeSessionReadOnly(reason, loginLimits()))) {
    const DiagnosticRecord* record = reason.getRecord(1);
    (void)disconnect();
    failOpen("The data source is read-only (ReadOnly=Yes), but its session could not be made read-only" +
                 (record != nullptr ? ": " + record->getMessageText() : std::string()),
             "08001");
    return SQL_ERROR;
  }
  // Rows read off the link as the client fetches them keep their transaction until the last.
  readOnlyTransaction_.reset(true, true);
  trace("// transactions held read-only");
  return initialized;
}

SQLRETURN PostgresConnection::makeSessionReadOnly(DiagnosticHeader& diagnostics, const RequestLimits& limits) {
  return runOwnStatement(kSessionReadOnly, diagnostics, limits);
}

void PostgresConnection::keepSessionText(std::string text) {
  const ServerLock server = lockServer();
  sessionText_ = std::move(text);
}

SQLRETURN PostgresConnection::runSessionText(const std::string& text, std::vector<std::string>* firstRow,
                                             DiagnosticHeader& diagnostics) {
  const ServerLock server = lockServer();
  if (!connectedFlag_) return diagnostics.fail("08S01");
  if (readOnlySource_ && readOnlyGuardRefuses(text, getSqlTextRules(), true))
    return diagnostics.fail(kReadOnlyState, kReadOnlyNative, kReadOnlyMessage);
  const RequestLimits limits = RequestLimits::within(getConnectionTimeout(), this);
  // A session the server ended while idle is opened again first, as for a statement.
  if (failed(prepareLink(diagnostics, this, limits.deadlineUSec))) return SQL_ERROR;
  // Inside a transaction (or while a text still reads its rows) a setting would go with its end.
  if (transactionAsIs().open() || session_.lastTransactionStatus() != PQTRANS_IDLE) return SQL_NO_DATA;
  PgResultPtr answer;
  const SQLRETURN rc = runOwnStatement(text, diagnostics, limits, firstRow != nullptr ? &answer : nullptr);
  if (succeeded(rc) && firstRow != nullptr && answer && PQntuples(answer.get()) > 0) {
    for (int column = 0; column < PQnfields(answer.get()); ++column)
      firstRow->emplace_back(PQgetvalue(answer.get(), 0, column));
  }
  return rc;
}

SQLRETURN PostgresConnection::runOwnStatement(const std::string& text, DiagnosticHeader& diagnostics,
                                              const RequestLimits& limits, PgResultPtr* keep) {
  (void)session_.takeWarnings();
  Exchange x = session_.exchange(text, limits);
  PgResultPtr result = x.takeAnswer();
  const ExecStatusType status = result ? PQresultStatus(result.get()) : PGRES_FATAL_ERROR;
  trace("// result status: " + std::to_string(static_cast<int>(status)));
  const bool succeeded = (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) && x.refusal.empty();
  if (!succeeded || x.linkLost) {
    const char* state = result ? PQresultErrorField(result.get(), PG_DIAG_SQLSTATE) : nullptr;
    std::string message =
        result && *PQresultErrorMessage(result.get()) ? PQresultErrorMessage(result.get()) : x.linkError;
    if (!x.refusal.empty()) message = x.refusal;
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) message.pop_back();
    const char* fallback = x.linkLost || x.abandoned ? "08S01" : "HY000";
    // A lost link is the client's 08S01, also where the server said why it ended the session.
    if (x.linkLost || x.abandoned) state = nullptr;
    if (x.interrupt == Exchange::Interrupt::TimedOut) state = "HYT01";
    diagnostics.postDiagnostic(state && std::strlen(state) == 5 ? state : fallback, 0, message.c_str(), -1, -1,
                               result ? DiagnosticOrigin::Server : DiagnosticOrigin::Driver);
    return SQL_ERROR;
  }
  SQLRETURN rc = SQL_SUCCESS;
  for (const auto& warning : session_.takeWarnings()) {
    diagnostics.postDiagnostic(warning.sqlState.c_str(), 0, warning.message.c_str(), -1, -1, DiagnosticOrigin::Server);
    rc = SQL_SUCCESS_WITH_INFO;
  }
  if (keep) *keep = std::move(result);
  return rc;
}

void PostgresConnection::probeServerVersion() {
  // Nothing of the probe reaches the client's diagnostics.
  DiagnosticHeader scratch(getEnvironment());
  PgResultPtr answer;
  if (failed(runOwnStatement("select version()", scratch, loginLimits(), &answer))) return;
  const PGresult* result = answer.get();
  if (PQntuples(result) >= 1 && PQnfields(result) >= 1 && !PQgetisnull(result, 0, 0)) {
    ServerVersion v = parseServerVersion(PQgetvalue(result, 0, 0));
    versionMajor_ = v.major;
    versionMinor_ = v.minor;
    versionPatch_ = v.patch;
    serverVersion_ = v.number();
    trace("// Postgres version: " + std::to_string(serverVersion_));
  }
}

SQLRETURN PostgresConnection::runInitialSqlText(DiagnosticHeader& diagnostics, const RequestLimits& limits) {
  const std::string text = translateSql(initSqlText_);
  if (setsForeignClientEncoding(text, getSqlTextRules())) {
    diagnostics.postDiagnostic(
        kClientEncodingState, 0,
        (std::string(kClientEncodingMessage) + " The initial SQL (InitSql) sets another encoding: " + text).c_str(), -1,
        -1);
    return SQL_ERROR;
  }
  const SQLRETURN rc = runInitialSqlStatements(text, diagnostics, limits);
  if (failed(rc) || session_.clientEncodingIsUtf8()) return rc;
  // Through a function of the database's, which no text shows.
  diagnostics.postDiagnostic(
      kClientEncodingState, 0,
      (std::string(kClientEncodingMessage) + " The initial SQL (InitSql) left the session's client encoding at " +
       std::string(session_.clientEncoding()) + ": " + text)
          .c_str(),
      -1, -1);
  return SQL_ERROR;
}

SQLRETURN PostgresConnection::runInitialSqlStatements(const std::string& text, DiagnosticHeader& diagnostics,
                                                      const RequestLimits& limits) {
  if (!readOnlySource_) return runOwnStatement(text, diagnostics, limits);
  // The initial SQL may come from the connection string: it is no way around the data source's
  // read-only mode. The guard reads it as it reads the client's texts, and the database too.
  // Its transaction is committed, which would send a notification it makes: that is refused too.
  if (readOnlyGuardRefuses(text, getSqlTextRules(), true, true)) {
    diagnostics.postDiagnostic(
        kReadOnlyState, kReadOnlyNative,
        (std::string(kReadOnlyMessage) +
         " The initial SQL (InitSql) would change data, send a notification or end the transaction, or holds a "
         "statement the guard does not know: " +
         text)
            .c_str(),
        -1, -1);
    return SQL_ERROR;
  }
  if (failed(runOwnStatement(kBeginReadOnlyTransaction, diagnostics, limits))) return SQL_ERROR;
  const SQLRETURN rc = runOwnStatement(text, diagnostics, limits);
  if (failed(rc)) {
    DiagnosticHeader scratch(getEnvironment());
    (void)runOwnStatement("ROLLBACK", scratch, limits);
    return rc;
  }
  // Committed: the settings it makes are what it is there for. What it changed otherwise is what
  // PostgreSQL lets a read-only transaction change (large objects, through a function already in
  // the database).
  const SQLRETURN committed = runOwnStatement("COMMIT", diagnostics, limits);
  return failed(committed) ? committed : rc;
}

SQLRETURN PostgresConnection::runInitialSql() {
  if (initSqlText_.empty()) return SQL_SUCCESS;
  DiagnosticHeader own(getEnvironment());
  SQLRETURN rc = runInitialSqlText(own, loginLimits());
  if (const DiagnosticRecord* record = own.getRecord(1)) {
    getDiagnosticHeader().postRecord(*record);
    if (failed(rc)) writeErrorLog(record->getMessageText());
  }
  if (failed(rc)) (void)disconnect();
  return rc;
}

SQLRETURN PostgresConnection::setUpSessionAgain(DiagnosticHeader& diagnostics, const RequestLimits& limits) {
  // The guard read it at connect already; on a read-only source it runs inside the read-only
  // transaction the reset ran in, which is never committed, like the reset itself.
  const SQLRETURN rc = runOwnStatement(translateSql(initSqlText_), diagnostics, limits);
  if (failed(rc) && session_.lastTransactionStatus() == PQTRANS_IDLE) {
    trace("// the initial SQL failed after a reset: the session is given up");
    session_.giveUp();
  }
  return rc;
}

SQLRETURN PostgresConnection::resetSession(const RequestLimits& limits, std::string* why) {
  const ServerLock server = lockServer();
  if (!connectedFlag_) return SQL_ERROR;
  // Whatever transaction there was went with the old backend.
  readOnlyTransaction_.ended();
  if (session_.reset(traceSink(), limits) != SQL_SUCCESS) return SQL_ERROR;
  DiagnosticHeader scratch(getEnvironment());
  // The session's settings from the initial SQL are gone with the old backend: set them again, and
  // then what the client set for the session.
  bool setUp = initSqlText_.empty() || succeeded(runInitialSqlText(scratch, limits));
  if (setUp && !sessionText_.empty()) {
    trace("// the session's settings the client made are set again");
    setUp = succeeded(runOwnStatement(sessionText_, scratch, limits));
  }
  if (setUp && readOnlySource_) setUp = succeeded(makeSessionReadOnly(scratch, limits));
  if (setUp) return SQL_SUCCESS;
  // Never a session that is not set up, of a read-only source one that is not read-only: the
  // next statement tries anew.
  trace("// the reopened session could not be set up: given up");
  session_.giveUp();
  const DiagnosticRecord* record = scratch.getRecord(1);
  if (why != nullptr && record != nullptr) *why = record->getMessageText();
  return SQL_ERROR;
}

namespace {

[[nodiscard]] bool isOpenTransaction(PGTransactionStatusType status) noexcept {
  return status == PQTRANS_INTRANS || status == PQTRANS_INERROR;
}

}  // namespace

SQLRETURN PostgresConnection::prepareLink(DiagnosticHeader& diagnostics, const void* owner, int64_t deadlineUSec) {
  // A statement still reading rows off the link lets go of it first (they go into its memory).
  session_.releaseHeldLink();
  if (transaction_.lost()) {
    return diagnostics.fail("08S01", 0, kTransactionLostMessage);
  }
  if (session_.readyToSend()) {
    RequestLimits limits;
    limits.deadlineUSec = deadlineUSec;
    limits.owner = owner;
    return holdClientEncoding(diagnostics, limits);
  }
  // Nothing has been sent yet, so the request itself can go to a new session, but the work of an
  // open transaction died with the old one: running on would commit half of it.
  if (transaction_.open() || isOpenTransaction(session_.lastTransactionStatus())) {
    trace("// connection was lost inside a transaction: not reconnecting");
    linkLost(true);
    return diagnostics.fail("08S01", 0, kTransactionLostMessage);
  }
  trace("// connection was lost while idle, reconnecting");
  std::string why;
  if (resetSession(reopenLimits(owner, deadlineUSec), &why) == SQL_SUCCESS) return SQL_SUCCESS;
  const std::string reason = why.empty() ? session_.lastError() : why;
  const std::string message = "The connection to the server was lost and could not be reopened" +
                              (reason.empty() ? std::string() : ": " + reason);
  const bool canceled = std::string_view(session_.lastErrorState()) == "HY008";
  return diagnostics.fail(canceled ? "HY008" : "08S01", 0, message.c_str());
}

SQLRETURN PostgresConnection::holdClientEncoding(DiagnosticHeader& diagnostics, const RequestLimits& limits) {
  if (session_.clientEncodingIsUtf8()) return SQL_SUCCESS;
  const std::string seen(session_.clientEncoding());
  trace("// the server reports the client encoding " + seen + ": setting it back to UTF8");
  DiagnosticHeader reason(getEnvironment());
  const bool setBack =
      succeeded(runOwnStatement("SET client_encoding TO 'UTF8'", reason, limits)) && session_.clientEncodingIsUtf8();
  std::string message = "The server reports the session's client encoding as " + seen +
                        ", set where the driver could not see it (by a function that calls set_config, say); the "
                        "driver reads and writes UTF-8 only, so the statement was not sent. ";
  if (setBack) {
    message +=
        "The encoding is UTF8 again: run the statement again. What the statement before it returned may have "
        "been read wrongly";
  } else {
    const DiagnosticRecord* record = reason.getRecord(1);
    message += "The encoding could not be set back to UTF8" +
               (record != nullptr ? " (" + record->getMessageText() + ")" : std::string()) +
               ": end the transaction (SQLEndTran), which also ends a change made inside it";
  }
  return diagnostics.fail("HY000", 0, message.c_str());
}

SQLUINTEGER PostgresConnection::getConnectionDead() {
  if (!connectedFlag_) return SQL_CD_TRUE;
  // A link another thread is using right now is alive as far as anyone can tell; asking must not wait.
  const ServerLock server(serverMutex(), std::try_to_lock);
  if (!server.owns_lock()) return SQL_CD_FALSE;
  return session_.looksAlive() ? SQL_CD_FALSE : SQL_CD_TRUE;
}

SQLRETURN PostgresConnection::disconnect() {
  const ServerLock server = lockServer();
  transaction_.ended();
  readOnlyTransaction_.ended();
  if (!connectedFlag_) return SQL_SUCCESS;
  trace("// closing connection");
  session_.close();
  connectedFlag_ = false;
  setConnected(false);
  return SQL_SUCCESS;
}

std::string PostgresConnection::nextStatementName() {
  const ServerLock server = lockServer();
  return "Vantrelo_" + std::to_string(++statementNames_);
}

void PostgresConnection::forgetParsedStatements() {
  const ServerLock server = lockServer();
  trace("// the client dropped the session's prepared statements");
  session_.forgetParsedStatements();
  retired_.clear();
}

void PostgresConnection::retireStatement(std::string name, uint64_t generation) {
  const ServerLock server = lockServer();
  // Statements of an earlier session went with it.
  if (generation != session_.generation()) return;
  if (retiredGeneration_ != generation) {
    retired_.clear();
    retiredGeneration_ = generation;
  }
  retired_.push_back(std::move(name));
}

void PostgresConnection::deallocateRetired(const RequestLimits& limits) {
  // A batch per so many statements freed: one round trip for many, few left on the server.
  // Inside the client's transaction, which pays a savepoint for it, only a far larger batch goes; a
  // failed transaction takes nothing but its end.
  constexpr std::size_t kRetiredBatch = 32;
  constexpr std::size_t kRetiredInTransaction = 1024;
  if (retired_.size() < kRetiredBatch) return;
  if (retiredGeneration_ != session_.generation()) {
    retired_.clear();
    return;
  }
  const PGTransactionStatusType status = session_.lastTransactionStatus();
  if (status == PQTRANS_INERROR || (status != PQTRANS_IDLE && retired_.size() < kRetiredInTransaction)) return;
  std::vector<std::string> names = std::move(retired_);
  retired_.clear();
  // DEALLOCATE cannot fail for a statement that exists, but one dropped under the driver in a way it
  // could not see (a function's DEALLOCATE ALL) fails it: then those still there are asked for.
  if (deallocate(names, limits) != DeallocateOutcome::Refused) return;
  trace("// some retired statements were gone already");
  std::string query = "SELECT name FROM pg_catalog.pg_prepared_statements WHERE name IN (";
  for (std::size_t k = 0; k < names.size(); ++k) query.append(k == 0 ? "'" : ",'").append(names[k]).append("'");
  query += ")";
  Exchange left = session_.exchange(query, limits);
  PgResultPtr answer = left.takeAnswer();
  if (!answer || PQresultStatus(answer.get()) != PGRES_TUPLES_OK) return;
  names.clear();
  for (int row = 0; row < PQntuples(answer.get()); ++row) names.emplace_back(PQgetvalue(answer.get(), row, 0));
  if (!names.empty()) (void)deallocate(names, limits);
}

PostgresConnection::DeallocateOutcome PostgresConnection::deallocate(const std::vector<std::string>& names,
                                                                     const RequestLimits& limits) {
  // A step of the driver's own: a failing DEALLOCATE inside the client's transaction must not end it.
  // DEALLOCATE is not undone by a rollback; a lost link takes the statements with it.
  std::vector<std::string> texts;
  texts.reserve(names.size());
  for (const std::string& name : names) texts.push_back("DEALLOCATE \"" + name + "\"");
  const Exchange x = transaction_.ownStep(
      [&](PGconn* conn) {
        return std::all_of(texts.begin(), texts.end(), [conn](const std::string& text) {
          return PQsendQueryParams(conn, text.c_str(), 0, nullptr, nullptr, nullptr, nullptr, 0) != 0;
        });
      },
      limits);
  if (x.linkLost || x.interrupt != Exchange::Interrupt::None) return DeallocateOutcome::Unanswered;
  bool refused = x.results.empty();
  for (const PGresult* result : x.results) refused = refused || PQresultStatus(result) != PGRES_COMMAND_OK;
  if (!refused) return DeallocateOutcome::Done;
  trace("// deallocating retired statements failed");
  return DeallocateOutcome::Refused;
}

SQLRETURN PostgresConnection::endTran(SQLSMALLINT completionType) {
  const ServerLock server = lockServer();
  if (!connectedFlag_) {
    getDiagnosticHeader().postDiagnostic("08S01", 0, "", -1, -1);
    writeErrorLog("Not connected");
    return SQL_ERROR;
  }
  // A read-only source commits nothing: whatever the client asks, its transaction is rolled back,
  // and the next text begins a new read-only one.
  const bool readOnly = readOnlyTransaction_.isHeld();
  struct EndsReadOnly {
    ReadOnlyTransaction& transaction;
    bool held;
    ~EndsReadOnly() {
      if (held) transaction.ended();
    }
  } endsReadOnly{readOnlyTransaction_, readOnly};
  if (readOnly) readOnlyTransaction_.closeResults();
  const bool rollback = completionType == SQL_ROLLBACK || readOnly;
  auto lost = [this](const char* message) {
    getDiagnosticHeader().postDiagnostic("08S01", 0, message, -1, -1);
    writeErrorLog(message);
    return SQL_ERROR;
  };
  // A statement still reading rows lets go of the link first: its rows stay its own to fetch, and
  // its end (a failure on the way) is the transaction's before it ends.
  SessionTransaction& transaction = this->transaction();
  if (transaction.lost()) {
    // The client learns here what became of its transaction; from now on the link may be reopened.
    transaction.forgetLost();
    return rollback ? SQL_SUCCESS : lost(kLostNothingCommittedMessage);
  }
  if (!session_.looksAlive()) {
    // A rollback is what the server did when the session ended; a commit can only fail. Either way
    // the client now knows, and the next statement reopens the link.
    const bool wasOpen = transaction.open() || isOpenTransaction(session_.lastTransactionStatus());
    transaction.ended();
    session_.forgetTransaction();
    return wasOpen && !rollback ? lost(kLostNothingCommittedMessage) : SQL_SUCCESS;
  }
  // With no transaction open (autocommit, or nothing done since the last end) there is nothing to
  // end: a COMMIT would only draw the server's "no transaction in progress" warning.
  if (PQtransactionStatus(session_.conn()) == PQTRANS_IDLE) {
    transaction.ended();
    if (isTracing()) trace("// no transaction in progress: nothing to end");
    return SQL_SUCCESS;
  }
  // The COMMIT or ROLLBACK runs on a statement the client never sees: what it reports (a refusal,
  // a warning) is the connection's to show with the code that announces it. What a failed text left
  // goes first, so that a commit keeps the rest of the transaction.
  const RequestLimits limits = RequestLimits::within(connectionTimeout_);
  std::string text = transaction.endText(!rollback);
  if (text.empty()) text = rollback ? "ROLLBACK" : "COMMIT";  // a transaction of the driver's own
  transaction.ended();
  PgResultPtr answer;
  const SQLRETURN rc = runOwnStatement(text, getDiagnosticHeader(), limits, &answer);
  const bool rolledBack = !rollback && commitEndedInRollback(answer.get());
  if (rolledBack) {
    getDiagnosticHeader().postDiagnostic(kCommitRolledBackState, 0, kCommitRolledBackMessage, -1, -1);
    writeErrorLog(kCommitRolledBackMessage);
    return SQL_ERROR;
  }
  const DiagnosticRecord* record = getDiagnosticHeader().getRecord(1);
  if (succeeded(rc) || record == nullptr || record->getSqlstate() != "08S01") return rc;
  // The link failed after COMMIT left: only the server knows how it ended.
  session_.forgetTransaction();
  getDiagnosticHeader().clear();
  if (rollback) return SQL_SUCCESS;
  return lost(kLostDuringCommitMessage);
}

SQLRETURN PostgresConnection::setAutocommit(SQLUINTEGER value) {
  const ServerLock server = lockServer();
  // Switching autocommit on ends the transaction that autocommit off had opened, as ODBC requires.
  // A text whose rows are still read off the link may have begun it: its end comes first.
  if (value == SQL_AUTOCOMMIT_ON && autocommit_ == SQL_AUTOCOMMIT_OFF && connectedFlag_) {
    const SessionTransaction& transaction = this->transaction();
    if (transaction.lost() || transaction.open() || isOpenTransaction(session_.lastTransactionStatus())) {
      const SQLRETURN rc = endTran(SQL_COMMIT);
      if (failed(rc)) return rc;
    }
  }
  autocommit_ = value;
  return SQL_SUCCESS;
}

}  // namespace tarnwell
