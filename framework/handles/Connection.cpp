/*
 * Gives every connection class its shared base: the trace lines written at construction,
 * membership in the environment's connection list, the connection's diagnostic calls, SQL text
 * hooks with do-nothing defaults, the default C types and the encoding state. Tracing, the trace
 * stream and whether output is NUL-terminated are read from the environment on each call rather
 * than held here. List membership hangs on listed_, so a second join or leave does nothing, and
 * the destructor removes the connection only while it is still listed. Diagnostic texts carry the
 * prefix that diagnosticComponent names.
 */
#include "framework/handles/Connection.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <utility>

#include "framework/handles/Environment.h"
#include "framework/settings/HostInfo.h"
#include "framework/text/OutputBuffer.h"
#include "framework/text/TextUtil.h"
#include "framework/trace/TraceStream.h"

namespace tarnwell {

namespace {

struct DefaultCType {
  SQLSMALLINT sqlType;
  SQLSMALLINT cType;
};

// SQL types without an entry keep their own code as C type (see getDefaultCType); the numeric
// types come back as text, and SQL_GUID stands as the C type too, since SQL_C_GUID is defined as
// SQL_GUID.
constexpr std::array<DefaultCType, 23> kDefaultCTypes{{
    {SQL_CHAR, SQL_C_CHAR},
    {SQL_NUMERIC, SQL_C_CHAR},
    {SQL_DECIMAL, SQL_C_CHAR},
    {SQL_VARCHAR, SQL_C_CHAR},
    {SQL_LONGVARCHAR, SQL_C_CHAR},
    {SQL_INTEGER, SQL_C_SLONG},
    {SQL_SMALLINT, SQL_C_SSHORT},
    {SQL_FLOAT, SQL_C_DOUBLE},
    {SQL_DOUBLE, SQL_C_DOUBLE},
    {SQL_REAL, SQL_C_FLOAT},
    {SQL_TYPE_DATE, SQL_C_TYPE_DATE},
    {SQL_TYPE_TIME, SQL_C_TYPE_TIME},
    {SQL_TYPE_TIMESTAMP, SQL_C_TYPE_TIMESTAMP},
    {SQL_WCHAR, SQL_C_WCHAR},
    {SQL_WVARCHAR, SQL_C_WCHAR},
    {SQL_WLONGVARCHAR, SQL_C_WCHAR},
    {SQL_BIT, SQL_C_BIT},
    {SQL_TINYINT, SQL_C_STINYINT},
    {SQL_BIGINT, SQL_C_SBIGINT},
    {SQL_BINARY, SQL_C_BINARY},
    {SQL_VARBINARY, SQL_C_BINARY},
    {SQL_LONGVARBINARY, SQL_C_BINARY},
    {SQL_GUID, SQL_GUID},
}};

}  // namespace

// The header lines go out only here, once per connection, and only when the environment traces at
// construction; `value` is refilled by each host query and `line` is reused for every line.
Connection::Connection(Environment* environment) : environment_(environment), diagnostics_(environment) {
  if (!environment_->isTracing()) return;
  std::string value;
  std::string line;
  line.reserve(128);
  line.append("// App: ")
      .append(environment_->getApplicationName())
      .append(" ")
      .append(environment_->getApplicationVersion());
  environment_->trace(line);
  getHostApplicationName(value);
  line.assign("// App ID: ").append(value);
  environment_->trace(line);
  getOsVersion(value);
  line.assign("// OS: ").append(value).append(" (");
  getArchitecture(value);
  line.append(value).append(") ");
  environment_->trace(line);
  line.assign("// Driver: ").append(getDriverVersion(environment_->getBundleIdentifier().c_str()));
  environment_->trace(line);
  environment_->trace("// Is sandboxed: 0");
}

// Qualified so the base's own leaveEnvironment runs; by now the derived parts are gone, which is
// why owners raced by the environment's walk leave first.
Connection::~Connection() { Connection::leaveEnvironment(); }

// listed_ keeps the environment from holding this connection twice and tells leaveEnvironment
// whether there is anything to remove.
void Connection::joinEnvironment() {
  if (listed_) return;
  environment_->addConnection(this);
  listed_ = true;
}

void Connection::leaveEnvironment() {
  if (!listed_) return;
  environment_->removeConnection(this);
  listed_ = false;
}

std::recursive_mutex& Connection::serverMutex() { return serverMutex_; }

bool Connection::isTracing() const { return environment_->isTracing(); }
TraceStream& Connection::getTraceStream() const { return environment_->getTraceStream(); }
void Connection::trace(std::string_view line) const { environment_->trace(line); }
TraceTarget* Connection::getTraceTarget() const noexcept { return environment_; }
DiagnosticOwner* Connection::getDiagnosticOwner() const noexcept { return environment_; }
bool Connection::getOutputNts() const { return environment_->getOutputNts(); }

// --- connect ------------------------------------------------------------------------------------

SQLRETURN Connection::connectFromApi(const SQLCHAR* server, SQLSMALLINT serverLength, const SQLCHAR* user,
                                     SQLSMALLINT userLength, const SQLCHAR* password, SQLSMALLINT passwordLength) {
  // Each length is a byte count or SQL_NTS, resolved by makeString, so the connect hook sees plain
  // strings.
  return connect(makeString(server, serverLength), makeString(user, userLength), makeString(password, passwordLength));
}

// --- diagnostics --------------------------------------------------------------------------------

SQLRETURN Connection::getDiagRec(SQLSMALLINT recordNumber, SQLCHAR* sqlState, SQLINTEGER* nativeError, SQLCHAR* message,
                                 SQLSMALLINT bufferLength, SQLSMALLINT* textLength) {
  return diagnostics_.getPrefixedDiagRec(diagnosticComponent(), recordNumber, sqlState, nativeError, message,
                                         bufferLength, textLength);
}

SQLRETURN Connection::getDiagField(SQLSMALLINT recordNumber, SQLSMALLINT identifier, SQLPOINTER info,
                                   SQLSMALLINT bufferLength, SQLSMALLINT* stringLength) {
  // Any record answers the names; a record number below 1 is refused below like every record field.
  if (recordNumber > 0 && (identifier == SQL_DIAG_CONNECTION_NAME || identifier == SQL_DIAG_SERVER_NAME)) {
    // copyOutCString reports whether the name was cut to bufferLength; NUL termination follows the
    // environment's setting.
    const bool cut =
        copyOutCString(info, stringLength, getDataSourceName(), bufferLength, environment_->getOutputNts());
    // Reading diagnostics posts none; a cut name shows in the return code alone.
    return cut ? SQL_SUCCESS_WITH_INFO : SQL_SUCCESS;
  }
  // Every other field, and any record number below 1, goes to the records themselves.
  return diagnostics_.getDiagField(recordNumber, identifier, info, bufferLength, stringLength);
}

SQLRETURN Connection::error(SQLCHAR* sqlState, SQLINTEGER* nativeError, SQLCHAR* message, SQLSMALLINT bufferLength,
                            SQLSMALLINT* textLength) {
  return diagnostics_.takePrefixedForError(diagnosticComponent(), sqlState, nativeError, message, bufferLength,
                                           textLength);
}

// --- SQL text and transactions --------------------------------------------------------------------

bool Connection::holdsTransaction() { return getAutocommit() == SQL_AUTOCOMMIT_OFF; }

// The base runs no session text: HYC00 goes into the diagnostics the caller passed, which need not
// be this connection's.
SQLRETURN Connection::runSessionText(const std::string&, std::vector<std::string>*, DiagnosticHeader& diagnostics) {
  return diagnostics.fail("HYC00");
}

void Connection::keepSessionText(std::string) {}

std::string Connection::translateSql(std::string sqlText) { return sqlText; }

// Backslashes escape inside literals unless a back end says its server reads them otherwise: the
// careful choice, since a scan that misses an escaped quote would end a literal too early.
SqlTextRules Connection::getSqlTextRules() { return SqlTextRules{true, false}; }

// A null input is refused before translation; the translated text is copied out, and only a cut
// copy posts 01004 and returns SQL_SUCCESS_WITH_INFO.
SQLRETURN Connection::nativeSql(const SQLCHAR* inText, SQLINTEGER inLength, SQLCHAR* outText, SQLINTEGER bufferLength,
                                SQLINTEGER* outLength) {
  if (inText == nullptr) {
    return diagnostics_.fail("HY009");
  }
  const std::string translated = translateSql(makeString(inText, inLength));
  if (!copyOutStringInt(outText, outLength, translated, bufferLength, environment_->getOutputNts())) {
    return SQL_SUCCESS;
  }
  diagnostics_.postDiagnostic("01004");
  return SQL_SUCCESS_WITH_INFO;
}

// --- state and hooks ----------------------------------------------------------------------------

bool Connection::isConnected() { return connected_; }
void Connection::setConnected(bool connected) { connected_ = connected; }
std::string Connection::lostLinkReason() { return {}; }

// Linear search of the table; a type without an entry comes back as it is, so SQL_INTERVAL_YEAR
// gives itself, which equals SQL_C_INTERVAL_YEAR, while SQL_INTEGER gives SQL_C_SLONG.
SQLSMALLINT Connection::getDefaultCType(SQLSMALLINT sqlType) {
  for (const auto& entry : kDefaultCTypes) {
    if (entry.sqlType == sqlType) return entry.cType;
  }
  return sqlType;
}

// --- encoding state -----------------------------------------------------------------------------

bool Connection::isWideApi() { return wideApi_; }
void Connection::setWideApi(bool wide) { wideApi_ = wide; }
void Connection::setUnicodeTextTypes(bool unicode) { unicodeTextTypes_ = unicode; }
bool Connection::usesUnicodeTextTypes() { return unicodeTextTypes_; }
CodePage Connection::getDatabaseCodePage() { return databaseCodePage_; }
CodePage Connection::getSendCodePage() { return sendCodePage_; }
CodePage Connection::getReceiveCodePage() { return receiveCodePage_; }

namespace {
// The code page goes out in lower-case hex without leading zeros: label "sendEncoding: ", name
// "cp1252" and code page 1252 give "// sendEncoding: cp1252 (0x4e4)".
[[nodiscard]] std::string encodingLine(std::string_view label, const std::string& name, CodePage codePage) {
  char hex[16];
  std::snprintf(hex, sizeof hex, "%x", static_cast<unsigned>(codePage));
  std::string line("// ");
  line.append(label).append(name).append(" (0x").append(hex).append(")");
  return line;
}
}  // namespace

// Stores through setSendCodePage, then traces what getSendCodePage answers, which a class
// forwarding to another connection may take from there.
void Connection::setSendEncoding(std::string encodingName) {
  setSendCodePage(codePageForEncoding(encodingName));
  if (isTracing()) trace(encodingLine("sendEncoding: ", encodingName, getSendCodePage()));
}

void Connection::setReceiveEncoding(std::string encodingName) {
  setReceiveCodePage(codePageForEncoding(encodingName));
  if (isTracing()) trace(encodingLine("receiveEncoding: ", encodingName, getReceiveCodePage()));
}

// Unlike the send and receive encodings, this one is stored directly, not traced, and handed back
// to the caller.
CodePage Connection::setDatabaseEncoding(std::string encodingName) {
  databaseCodePage_ = codePageForEncoding(encodingName);
  return databaseCodePage_;
}

// --- cursor policy and DBMS name ----------------------------------------------------------------

bool Connection::allowsCloseWithoutCursor() { return false; }
// By default the diagnostic prefix names the same DBMS as getDbmsName, so a back end that
// overrides only that one changes both.
const char* Connection::getNativeDbmsName() { return getDbmsName(); }

}  // namespace tarnwell
