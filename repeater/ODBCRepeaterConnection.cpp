/*
 * Connect settings come from the data source (connect) or from the connection string and the data
 * source it names (driverConnect). Both roads hand them to applySettings, which sets access mode,
 * parameter binding, encodings and query logging, and then call openDriverDsn. driverConnect can
 * first show a setup dialog and then a login dialog through the prompt provider; each is skipped
 * when there is no user interface, and a cancelled one answers SQL_NO_DATA. Statements register
 * under the recursive server mutex, and the destructor detaches any still registered before
 * releasing the driver handles.
 */
#include "repeater/ODBCRepeaterConnection.h"

#include <cstdlib>
#include <stdexcept>

#include "framework/text/ConnectionString.h"
#include "framework/handles/Environment.h"
#include "framework/text/OutputBuffer.h"
#include "platform/PromptProvider.h"
#include "framework/text/ApplicationEncoding.h"
#include "repeater/ODBCRepeaterStatement.h"
#include "repeater/RepeaterConnectSettings.h"
#include "repeater/RepeaterDriverConnectDialogs.h"

namespace tarnwell {

// Starts read-write in UTF-8 until settings arrive; readOnlySetting_ is still false here, so the
// overriding setAccessMode passes the value through.
ODBCRepeaterConnection::ODBCRepeaterConnection(Environment* environment)
    : Connection(environment), promptProvider_(&defaultPromptProvider()) {
  (void)setAccessMode(SQL_MODE_READ_WRITE);
  (void)setDatabaseEncoding("UTF-8");
}

ODBCRepeaterConnection::~ODBCRepeaterConnection() {
  // Holding the server lock means no statement call is under way while the driver connection
  // closes and its handles go.
  const std::lock_guard<std::recursive_mutex> guard(serverMutex_);
  trace("// ensuring disconnect");
  (void)closeDriverDsn();
  // Statements normally go before their connection; one that did not must never reach us again.
  detachStatements();
  statements_.clear();
  // Runs after closeDriverDsn and after the statements are detached, so no registered statement
  // still points at the freed handles.
  releaseDriverHandles();
}

std::unique_ptr<Statement> ODBCRepeaterConnection::createStatement() {
  try {
    // A std::runtime_error from the statement's constructor gives null; any other exception passes
    // through.
    return std::make_unique<ODBCRepeaterStatement>(this);
  } catch (const std::runtime_error&) {
    return nullptr;
  }
}

void ODBCRepeaterConnection::registerStatement(ODBCRepeaterStatement* statement) {
  const std::lock_guard<std::recursive_mutex> guard(serverMutex_);
  statements_.push_back(statement);
}

void ODBCRepeaterConnection::unregisterStatement(ODBCRepeaterStatement* statement) noexcept {
  const std::lock_guard<std::recursive_mutex> guard(serverMutex_);
  std::erase(statements_, statement);
}

void ODBCRepeaterConnection::detachStatements() noexcept {
  const std::lock_guard<std::recursive_mutex> guard(serverMutex_);
  for (ODBCRepeaterStatement* statement : statements_) statement->detachFromDriver();
}

void ODBCRepeaterConnection::postStatementAllocationFailure(bool entryPointMissing) {
  if (entryPointMissing) {
    getDiagnosticHeader().postDiagnostic("HY000", 100, "Driver configuration error", -1, -1);
    writeErrorLog("Driver configuration error");
    return;
  }
  // If postAdaptedRecords adds no record, a generic one is posted so the failure always carries a
  // reason.
  const std::size_t before = getDiagnosticHeader().getRecordCount();
  postAdaptedRecords();
  if (getDiagnosticHeader().getRecordCount() == before)
    getDiagnosticHeader().postDiagnostic("HY000", 100, "Driver configuration error", -1, -1);
}

SQLRETURN ODBCRepeaterConnection::setAccessMode(SQLUINTEGER value) {
  // With ReadOnly set, a request for SQL_MODE_READ_WRITE answers SQL_SUCCESS but the mode stays
  // read-only.
  if (readOnlySetting_ && value != SQL_MODE_READ_ONLY) {
    trace("// access mode stays read-only: the data source is read-only");
    return SQL_SUCCESS;
  }
  return Connection::setAccessMode(value);
}

void ODBCRepeaterConnection::setPromptProvider(PromptProvider* provider) {
  // Passing null restores the default provider, so promptProvider_ is never null.
  promptProvider_ = provider != nullptr ? provider : &defaultPromptProvider();
}

void ODBCRepeaterConnection::applySettings(const RepeaterConnectSettings& s, bool driverConnect) {
  adaptedDsnName_ = s.driverDsn;
  typeSetting_ = s.type;
  // Settings can only switch includeViews_ on; a later connect never turns it off.
  if (isYes(s.includeViews)) includeViews_ = true;
  readOnlySetting_ = s.wantsReadOnly();
  (void)Connection::setAccessMode(readOnlySetting_ ? SQL_MODE_READ_ONLY : SQL_MODE_READ_WRITE);
  // Only the SQLConnect road can turn parameter binding off, and only when the setting reads No.
  if (!driverConnect && isNo(s.parameterBinding)) parameterBinding_ = false;
  parameterModeSettable_ = !driverConnect;
  (void)setDatabaseEncoding(repeaterDatabaseEncoding(s.databaseEncoding));

  Environment* env = getEnvironment();
  // The application's encoding is found through a callback from the environment's application name
  // and version.
  const EncodingChoice c = chooseRepeaterEncodings(s, driverConnect, isWideApi(), usesUnicodeTextTypes(), [env] {
    return findRepeaterApplicationEncoding(env->getApplicationName(), env->getApplicationVersion());
  });
  // The option follows the choice only on the driverConnect road and only when the choice came
  // from the application.
  if (driverConnect && c.fromApplication) unicodeTextTypesOption_ = c.unicodeTextTypes;
  // These switch wide API and Unicode text types on, never off.
  if (c.wideApi) setWideApi(true);
  if (c.unicodeTextTypes) setUnicodeTextTypes(true);
  if (isTracing())
    for (const std::string& line : c.traceLines) trace(line);
  setSendEncoding(c.send);
  setReceiveEncoding(c.receive);

  applyQueryLogSettings(s.queryLogOn, s.queryLogTime, s.queryLogFile);
}

SQLRETURN ODBCRepeaterConnection::connect(std::string dataSource, std::string user, std::string password) {
  setDataSourceName(dataSource);
  setUserName(std::move(user));
  RepeaterConnectSettings s =
      readRepeaterDataSourceSettings([&](const char* key) { return getDsnValue(dataSource, std::string_view(key)); });
  s.readReadOnly(dataSource, readDataSourceKey);
  applySettings(s, false);
  return openDriverDsn(password);
}

SQLRETURN ODBCRepeaterConnection::driverConnect(SQLHWND window, const SQLCHAR* inText, SQLSMALLINT inLength,
                                                SQLCHAR* outText, SQLSMALLINT outBufferLength, SQLSMALLINT* outLength,
                                                SQLUSMALLINT completion) {
  // working holds the connection string that the dialogs change and that is finally copied to
  // outText.
  std::string working = toConnectionString(inText, inLength);
  const KeyReader fromString = [&](const char* key) {
    return getConnectionStringValue(std::string_view(working), key);
  };
  RepeaterConnectSettings s = readRepeaterConnectionStringSettings(fromString, [&](const char* key) {
    return getDsnValue(getConnectionStringValue(std::string_view(working), "DSN"), std::string_view(key));
  });
  s.readReadOnly(working, fromString, readDataSourceKey);
  setDataSourceName(s.dataSource);
  // A database name already set is kept.
  if (databaseName_.empty()) databaseName_ = s.database;
  applySettings(s, true);

  // Prompts. Without a user interface they are skipped and the connect goes on with what the string
  // and the data source give, as if no prompting had been asked for.
  SQLRETURN rc = SQL_SUCCESS;
  const bool canPrompt = promptProvider_->hasUserInterface();
  if (wantsRepeaterSetupWizard(completion, window, adaptedDsnName_.empty())) {
    if (!canPrompt) {
      trace("// setup dialog skipped: no user interface");
    } else {
      std::string attributes;
      const SetupPromptRequest request{window, getEnvironment()->getProductName(), dataSourceName_, working};
      if (promptProvider_->showSetupDialog(request, attributes) == PromptAnswer::Ok) {
        // With no data source name, the dialog's attributes become a DRIVER string, e.g.
        // "DRIVER={" + product + "};" + attributes.
        working =
            dataSourceName_.empty() ? "DRIVER={" + getEnvironment()->getProductName() + "};" + attributes : attributes;
        // The DriverDSN is read again from the new string, or from the data source, since the
        // dialog may have changed it.
        adaptedDsnName_ = dataSourceName_.empty() ? getConnectionStringValue(std::string_view(working), "DriverDSN")
                                                  : getDsnValue(dataSourceName_, std::string_view("DriverDSN"));
      } else {
        trace("// setup dialog cancelled");
        rc = SQL_NO_DATA;
      }
    }
  }
  std::string user = getConnectionStringValue(std::string_view(working), "UID");
  std::string password = getConnectionStringValue(std::string_view(working), "PWD");
  // The login prompt is skipped after a cancelled setup dialog.
  if (rc == SQL_SUCCESS && wantsRepeaterLoginPrompt(completion, user.empty())) {
    if (!canPrompt) {
      trace("// login dialog skipped: no user interface");
    } else if (promptProvider_->showLoginDialog(window, working, user, password) == PromptAnswer::Ok) {
      // UID and PWD are written back so the completed string returned to the client carries them.
      working = setConnectionStringValue(working, "UID", user);
      working = setConnectionStringValue(working, "PWD", password);
    } else {
      trace("// login dialog cancelled");
      rc = SQL_NO_DATA;
    }
  }
  setUserName(user);
  if (isTracing()) trace("// connection string: " + maskPasswords(working));

  // The driver connection opens only when no dialog was cancelled, but the string is copied out
  // either way.
  if (rc == SQL_SUCCESS) rc = openDriverDsn(password);
  (void)copyOutString(outText, outLength, working, outBufferLength, getEnvironment()->getOutputNts());
  return rc;
}

}  // namespace tarnwell
