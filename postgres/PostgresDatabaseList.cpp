/*
 * Lists a server's databases by connecting a private PostgresConnection with a connection string
 * built from the request, then running a catalog query and fetching each name. A failed connect is
 * read diagnostic record by record. If "postgres" is missing and Redshift was not yet assumed, the
 * loop tries once more against "dev". Any other record becomes the returned error. Since
 * `redshift` only ever turns true, there is at most one retry, and the statement is released
 * before the connection disconnects.
 */
#include "postgres/PostgresDatabaseList.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "framework/handles/Environment.h"
#include "framework/handles/Statement.h"
#include "framework/text/TextUtil.h"
#include "postgres/PostgresConnection.h"

namespace tarnwell {

namespace {

constexpr const char* kMissingPostgresDatabase = "database \"postgres\" does not exist";
constexpr const char* kListQuery = "select datname from pg_database";
constexpr SQLLEN kNameBufferLength = 256;

// A password such as "a;UID=admin" must stay one value, so such values are braced ("}}" inside
// braces stands for one "}").
void appendValue(std::string& out, const std::string& value) {
  // A value without ";" and not starting with "{" is appended as is, even one holding "}". For
  // example, "pa;ss" becomes "{pa;ss}" and "a}b;" becomes "{a}}b;}".
  if (value.find(';') == std::string::npos && (value.empty() || value.front() != '{')) {
    out += value;
    return;
  }
  out += '{';
  for (char c : value) {
    out += c;
    if (c == '}') out += '}';
  }
  out += '}';
}

void appendItem(std::string& out, const char* key, const std::string& value) {
  out += key;
  appendValue(out, value);
  out += ';';
}

// What a failed connect left behind: retry with "dev", or the error to hand back.
struct ConnectFailure {
  bool retryWithDev = false;
  bool reported = false;
};

// A record found after the missing-database one is reported, and that error wins over the retry.
ConnectFailure readConnectFailure(Connection& connection, bool& redshift, SQLSMALLINT& nativeError,
                                  std::string& errorMessage) {
  ConnectFailure failure;
  for (SQLSMALLINT record = 1;; ++record) {
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    // Asked for its length first, so that the message reaches the dialog whole.
    if (failed(connection.getDiagRec(record, nullptr, &native, nullptr, 0, &length))) break;
    // The first call's length leaves out the terminator, hence the +1; the max with 0 keeps a
    // negative length from wrapping the size.
    std::string message(static_cast<std::size_t>(std::max<SQLSMALLINT>(length, 0)) + 1, '\0');
    // The buffer size is capped at 32767, the largest SQLSMALLINT, so the cast cannot wrap.
    if (failed(connection.getDiagRec(record, nullptr, &native, reinterpret_cast<SQLCHAR*>(message.data()),
                                     static_cast<SQLSMALLINT>(std::min<std::size_t>(message.size(), 32767)), &length)))
      break;
    const char* text = message.c_str();
    // Only the first such record sets the retry, and none does when the request already said
    // Redshift.
    if (!redshift && findNoCase(text, kMissingPostgresDatabase) != nullptr) {
      redshift = true;
      failure.retryWithDev = true;
      continue;
    }
    // The native code is narrowed to SQLSMALLINT, so values outside its range do not survive.
    nativeError = static_cast<SQLSMALLINT>(native);
    errorMessage = text;
    failure.reported = true;
    return failure;
  }
  return failure;
}

void readNames(Statement& statement, std::vector<std::string>& databases) {
  // Anything but SQL_SUCCESS, SQL_SUCCESS_WITH_INFO included, leaves `databases` untouched.
  if (statement.runCatalogText(DriverText(kListQuery)) != SQL_SUCCESS) return;
  // Any result but a row ends the loop: an error repeats forever otherwise.
  while (succeeded(statement.fetch())) {
    char name[kNameBufferLength] = {};
    SQLLEN indicator = 0;
    const SQLRETURN rc = statement.getData(1, SQL_C_CHAR, name, kNameBufferLength, &indicator);
    // A row whose name could not be read or is NULL is skipped, and fetching goes on.
    if (failed(rc) || indicator == SQL_NULL_DATA) continue;
    // strnlen stops at the buffer's end even if no terminator was written.
    databases.emplace_back(name, strnlen(name, sizeof name));
  }
}

}  // namespace

std::string databaseListConnectionString(const DatabaseListRequest& request, bool redshift) {
  std::string out = "SERVER=";
  appendValue(out, request.server);
  // The port is a decimal number and never needs braces.
  out += ";PORT=" + std::to_string(request.port);
  out += redshift ? ";DATABASE=dev" : ";DATABASE=postgres";
  out += ";";
  appendItem(out, "UID=", request.user);
  appendItem(out, "PWD=", request.password);
  if (!request.sslOptions.empty()) appendItem(out, "SSLOPTIONS=", request.sslOptions);
  if (!request.sslMode.empty()) appendItem(out, "SSLMODE=", request.sslMode);
  if (!request.sslKey.empty()) appendItem(out, "SSLKEY=", request.sslKey);
  if (!request.sslCert.empty()) appendItem(out, "SSLCERT=", request.sslCert);
  if (!request.sslCa.empty()) appendItem(out, "SSLCA=", request.sslCa);
  // SSLVERIFY is left out when SSLMODE is "OFF" in any letter case.
  if (!request.sslVerify.empty() && compareNoCase(request.sslMode.c_str(), "OFF") != 0)
    appendItem(out, "SSLVERIFY=", request.sslVerify);
  return out;
}

SQLRETURN listServerDatabases(const DatabaseListRequest& request, std::vector<std::string>& databases,
                              SQLSMALLINT& nativeError, std::string& errorMessage) {
  nativeError = 0;
  try {
    // Declared before the connection, the environment is destroyed after it.
    std::unique_ptr<Environment> environment(createEnvironment());
    auto connection = std::make_unique<PostgresConnection>(environment.get());
    bool redshift = request.redshift;
    for (;;) {
      const std::string text = databaseListConnectionString(request, redshift);
      // Each try is read on its own: a failure without a record must not read as the one before.
      connection->clearDiagnostics();
      const SQLRETURN rc = connection->driverConnect(nullptr, reinterpret_cast<const SQLCHAR*>(text.c_str()), SQL_NTS,
                                                     nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT);
      if (succeeded(rc)) break;
      const ConnectFailure failure = readConnectFailure(*connection, redshift, nativeError, errorMessage);
      if (failure.reported) return SQL_ERROR;
      if (!failure.retryWithDev) {
        // A connect that failed without saying why must not pass for an empty server.
        errorMessage = "Could not connect to the server";
        return SQL_ERROR;
      }
    }
    std::unique_ptr<Statement> statement(connection->createStatement());
    if (statement) readNames(*statement, databases);
    // The statement goes before the disconnect so that the connection has no open statement left.
    statement.reset();
    (void)connection->disconnect();
    return SQL_SUCCESS;
  } catch (const std::bad_alloc&) {
    errorMessage = "Out of memory";
    return SQL_ERROR;
  }
}

}  // namespace tarnwell
