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

[[nodiscard]] SQLUINTEGER low32(SQLPOINTER value) noexcept {
  return static_cast<SQLUINTEGER>(reinterpret_cast<std::uintptr_t>(value));
}

struct DefaultCType {
  SQLSMALLINT sqlType;
  SQLSMALLINT cType;
};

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

// Text attribute values: an explicit byte length is honoured, SQL_NTS (or any other negative
// length) reads up to the NUL.
[[nodiscard]] std::string attributeText(SQLPOINTER value, SQLINTEGER stringLength) {
  return makeString(static_cast<const SQLCHAR*>(value), stringLength >= 0 ? stringLength : SQL_NTS);
}

}  // namespace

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

Connection::~Connection() { Connection::leaveEnvironment(); }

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

// --- connect ------------------------------------------------------------------------------------

SQLRETURN Connection::connectFromApi(const SQLCHAR* server, SQLSMALLINT serverLength, const SQLCHAR* user,
                                     SQLSMALLINT userLength, const SQLCHAR* password, SQLSMALLINT passwordLength) {
  return connect(makeString(server, serverLength), makeString(user, userLength), makeString(password, passwordLength));
}

// --- attributes ---------------------------------------------------------------------------------

SQLRETURN Connection::setConnectAttr(SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER stringLength) {
  diagnostics_.clear();
  switch (attribute) {
    case SQL_ATTR_ASYNC_ENABLE: return setAsyncEnable(low32(value));
    case SQL_ATTR_ACCESS_MODE: return setAccessMode(low32(value));
    case SQL_ATTR_AUTOCOMMIT: return setAutocommit(low32(value));
    case SQL_ATTR_LOGIN_TIMEOUT: return setLoginTimeout(low32(value));
    case SQL_ATTR_TRACEFILE:
    case SQL_ATTR_TRANSLATE_LIB:
    case SQL_ATTR_CURRENT_CATALOG: {
      if (value == nullptr) {
        return diagnostics_.fail("HY009");
      }
      std::string text = attributeText(value, stringLength);
      if (attribute == SQL_ATTR_TRACEFILE) return setTraceFile(std::move(text));
      if (attribute == SQL_ATTR_TRANSLATE_LIB) return setTranslateLib(std::move(text));
      return setCurrentCatalog(std::move(text));
    }
    case SQL_ATTR_TRANSLATE_OPTION: return setTranslateOption(low32(value));
    case SQL_ATTR_TXN_ISOLATION: return setTxnIsolation(low32(value));
    case SQL_ATTR_QUIET_MODE: return setQuietMode(value);
    case SQL_ATTR_PACKET_SIZE: return setPacketSize(low32(value));
    case SQL_ATTR_CONNECTION_TIMEOUT: return setConnectionTimeout(low32(value));
    case kAttrWideApi: {
      const bool wide = low32(value) == 1;
      setWideApi(wide);
      setUnicodeTextTypes(wide);
      return SQL_SUCCESS;
    }
    case kAttrMarsEnabled: return setMarsEnabled(low32(value));
    case SQL_ATTR_METADATA_ID: return setMetadataId(low32(value));
    default: return SQL_SUCCESS;  // attributes we do not know are accepted and ignored
  }
}

SQLRETURN Connection::getConnectAttr(SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER bufferLength,
                                     SQLINTEGER* stringLength) {
  diagnostics_.clear();
  SQLINTEGER reported = 0;
  SQLRETURN rc = SQL_SUCCESS;
  bool isNumber = true;
  SQLUINTEGER number = 0;
  switch (attribute) {
    case SQL_ATTR_ASYNC_ENABLE: number = getAsyncEnable(); break;
    case SQL_ATTR_ACCESS_MODE: number = getAccessMode(); break;
    case SQL_ATTR_AUTOCOMMIT: number = getAutocommit(); break;
    case SQL_ATTR_LOGIN_TIMEOUT: number = getLoginTimeout(); break;
    case SQL_ATTR_TRANSLATE_OPTION: number = getTranslateOption(); break;
    case SQL_ATTR_TXN_ISOLATION: number = getTxnIsolation(); break;
    case SQL_ATTR_PACKET_SIZE: number = getPacketSize(); break;
    case SQL_ATTR_CONNECTION_TIMEOUT: number = getConnectionTimeout(); break;
    case kAttrWideApi: number = isWideApi() ? 1 : 0; break;
    case SQL_ATTR_CONNECTION_DEAD: number = getConnectionDead(); break;
    case kAttrMarsEnabled: number = getMarsEnabled(); break;
    case SQL_ATTR_AUTO_IPD: number = getAutoIpd(); break;
    case SQL_ATTR_METADATA_ID: number = getMetadataId(); break;
    case SQL_ATTR_QUIET_MODE:
      isNumber = false;
      if (value == nullptr) {
        return diagnostics_.fail("HY009");
      }
      *static_cast<SQLPOINTER*>(value) = getQuietMode();
      break;
    case SQL_ATTR_TRACEFILE:
    case SQL_ATTR_TRANSLATE_LIB:
    case SQL_ATTR_CURRENT_CATALOG: {
      isNumber = false;
      const std::string text = attribute == SQL_ATTR_TRACEFILE       ? getTraceFile()
                               : attribute == SQL_ATTR_TRANSLATE_LIB ? getTranslateLib()
                                                                     : std::string(getCurrentCatalog());
      bool cut = false;
      if (isWideApi()) {
        // The buffer length counts bytes; a cut text keeps its terminator inside the buffer and
        // never ends in half a surrogate pair.
        const std::size_t capacity = bufferLength > 0 ? static_cast<std::size_t>(bufferLength) / 2 : 0;
        auto* out = static_cast<char16_t*>(value);
        const std::size_t units = stringToWide(text, out, capacity);
        if (out != nullptr && capacity > 0 && units >= capacity) {
          std::size_t end = capacity - 1;
          if (end > 0 && out[end - 1] >= 0xD800 && out[end - 1] <= 0xDBFF) --end;
          out[end] = 0;
          cut = true;
        }
        reported = static_cast<SQLINTEGER>(units * 2);
      } else {
        cut = copyOutStringInt(value, &reported, text, bufferLength, environment_->getOutputNts());
      }
      if (cut) {
        diagnostics_.postDiagnostic("01004");
        rc = SQL_SUCCESS_WITH_INFO;
      }
      break;
    }
    default:
      isNumber = false;  // unknown ids leave the buffer alone
      break;
  }
  if (isNumber) {
    if (value == nullptr) {
      return diagnostics_.fail("HY009");
    }
    *static_cast<SQLUINTEGER*>(value) = number;
  }
  if (stringLength != nullptr) *stringLength = reported;
  return rc;
}

// --- attribute setters --------------------------------------------------------------------------

SQLRETURN Connection::setAccessMode(SQLUINTEGER value) {
  accessMode_ = value;
  return SQL_SUCCESS;
}

SQLRETURN Connection::setAsyncEnable(SQLUINTEGER value) {
  if (value == SQL_ASYNC_ENABLE_OFF) {
    asyncEnable_ = value;
  } else if (value == SQL_ASYNC_ENABLE_ON) {
    if (getAsyncMode() == SQL_AM_NONE) {
      return diagnostics_.fail("HYC00");
    }
    asyncEnable_ = value;
  }
  return SQL_SUCCESS;
}

SQLRETURN Connection::setAutocommit(SQLUINTEGER value) {
  if (value == SQL_AUTOCOMMIT_OFF && getTxnCapable() == SQL_TC_NONE) {
    return diagnostics_.fail("HYC00");
  }
  const SQLRETURN rc = applyAutocommit(value);
  if (succeeded(rc)) autocommit_ = value;
  return rc;
}

namespace {
// Clamps a timeout to its limit (0: none). Returns true when the value was changed.
[[nodiscard]] bool clampToLimit(SQLUINTEGER value, SQLUINTEGER limit, SQLUINTEGER& stored) noexcept {
  if (limit == 0 || value <= limit) {
    stored = value;
    return false;
  }
  stored = limit;
  return true;
}
}  // namespace

SQLRETURN Connection::setConnectionTimeout(SQLUINTEGER value) {
  if (!clampToLimit(value, getMaxConnectionTimeout(), connectionTimeout_)) return SQL_SUCCESS;
  diagnostics_.postDiagnostic("01S02");
  return SQL_SUCCESS_WITH_INFO;
}

SQLRETURN Connection::setCurrentCatalog(std::string value) {
  currentCatalog_ = std::move(value);
  return SQL_SUCCESS;
}

SQLRETURN Connection::setLoginTimeout(SQLUINTEGER value) {
  if (!clampToLimit(value, getMaxLoginTimeout(), loginTimeout_)) return SQL_SUCCESS;
  diagnostics_.postDiagnostic("01S02");
  return SQL_SUCCESS_WITH_INFO;
}

SQLRETURN Connection::setMetadataId(SQLUINTEGER value) {
  metadataId_ = value;
  return SQL_SUCCESS;
}

SQLRETURN Connection::setPacketSize(SQLUINTEGER value) {
  if (isConnected()) {
    return diagnostics_.fail("HY011");
  }
  const SQLUINTEGER minimum = getMinPacketSize();
  const SQLUINTEGER maximum = getMaxPacketSize();
  SQLUINTEGER stored = value;
  if (value != 0 && maximum != 0 && value > maximum) {
    stored = maximum;
  } else if (value != 0 && minimum != 0 && value < minimum) {
    stored = minimum;
  }
  packetSize_ = stored;
  if (stored == value) return SQL_SUCCESS;
  diagnostics_.postDiagnostic("01S02");
  return SQL_SUCCESS_WITH_INFO;
}

SQLRETURN Connection::setQuietMode(SQLPOINTER value) {
  quietMode_ = value;
  return SQL_SUCCESS;
}

SQLRETURN Connection::setTraceFile(std::string value) {
  traceFile_ = std::move(value);
  return SQL_SUCCESS;
}

SQLRETURN Connection::setTranslateLib(std::string value) {
  if (!isConnected()) {
    return diagnostics_.fail("HY011");
  }
  translateLib_ = std::move(value);
  return SQL_SUCCESS;
}

SQLRETURN Connection::setTranslateOption(SQLUINTEGER value) {
  if (!isConnected()) {
    return diagnostics_.fail("HY011");
  }
  translateOption_ = value;
  return SQL_SUCCESS;
}

SQLRETURN Connection::setTxnIsolation(SQLUINTEGER value) {
  if (isTransactionOpen(value)) {
    return diagnostics_.fail("HY011");
  }
  txnIsolation_ = value;
  return SQL_SUCCESS;
}

SQLRETURN Connection::setMarsEnabled(SQLUINTEGER value) {
  marsEnabled_ = value;
  return SQL_SUCCESS;
}

// --- attribute getters --------------------------------------------------------------------------

SQLUINTEGER Connection::getAccessMode() { return accessMode_; }
SQLUINTEGER Connection::getAsyncEnable() { return asyncEnable_; }
SQLUINTEGER Connection::getAutoIpd() { return SQL_TRUE; }
SQLUINTEGER Connection::getAutocommit() { return autocommit_; }
SQLUINTEGER Connection::getConnectionDead() { return isConnected() ? SQL_CD_FALSE : SQL_CD_TRUE; }
SQLUINTEGER Connection::getConnectionTimeout() { return connectionTimeout_; }
const char* Connection::getCurrentCatalog() { return currentCatalog_.c_str(); }
SQLUINTEGER Connection::getLoginTimeout() { return loginTimeout_; }
SQLUINTEGER Connection::getMetadataId() { return metadataId_; }
SQLUINTEGER Connection::getPacketSize() { return packetSize_; }
SQLPOINTER Connection::getQuietMode() { return quietMode_; }
std::string Connection::getTraceFile() { return traceFile_; }
std::string Connection::getTranslateLib() { return translateLib_; }
SQLUINTEGER Connection::getTranslateOption() { return translateOption_; }
SQLUINTEGER Connection::getTxnIsolation() { return txnIsolation_; }
SQLUINTEGER Connection::getMarsEnabled() { return marsEnabled_; }

// --- diagnostics --------------------------------------------------------------------------------

DiagnosticHeader& Connection::getDiagnosticHeader() { return diagnostics_; }

SQLRETURN Connection::getDiagRec(SQLSMALLINT recordNumber, SQLCHAR* sqlState, SQLINTEGER* nativeError, SQLCHAR* message,
                                 SQLSMALLINT bufferLength, SQLSMALLINT* textLength) {
  return diagnostics_.getPrefixedDiagRec(getNativeDbmsName(), recordNumber, sqlState, nativeError, message,
                                         bufferLength, textLength);
}

SQLRETURN Connection::getDiagField(SQLSMALLINT recordNumber, SQLSMALLINT identifier, SQLPOINTER info,
                                   SQLSMALLINT bufferLength, SQLSMALLINT* stringLength) {
  // Any record answers the names; a record number below 1 is refused below like every record field.
  if (recordNumber > 0 && (identifier == SQL_DIAG_CONNECTION_NAME || identifier == SQL_DIAG_SERVER_NAME)) {
    const bool cut =
        copyOutCString(info, stringLength, getDataSourceName(), bufferLength, environment_->getOutputNts());
    // Reading diagnostics posts none; a cut name shows in the return code alone.
    return cut ? SQL_SUCCESS_WITH_INFO : SQL_SUCCESS;
  }
  return diagnostics_.getDiagField(recordNumber, identifier, info, bufferLength, stringLength);
}

SQLRETURN Connection::error(SQLCHAR* sqlState, SQLINTEGER* nativeError, SQLCHAR* message, SQLSMALLINT bufferLength,
                            SQLSMALLINT* textLength) {
  const SQLRETURN rc = diagnostics_.getDiagRec(1, sqlState, nativeError, message, bufferLength, textLength);
  if (rc != SQL_SUCCESS) return rc;
  diagnostics_.clear();
  return SQL_SUCCESS;
}

// --- SQL text and transactions --------------------------------------------------------------------

std::string Connection::translateSql(std::string sqlText) { return sqlText; }

// Backslashes escape inside literals unless a back end says its server reads them otherwise: the
// careful choice, since a scan that misses an escaped quote would end a literal too early.
SqlTextRules Connection::getSqlTextRules() { return SqlTextRules{true, false}; }

SQLRETURN Connection::nativeSql(const SQLCHAR* inText, SQLINTEGER inLength, SQLCHAR* outText, SQLINTEGER bufferLength,
                                SQLINTEGER* outLength) {
  diagnostics_.clear();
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

SQLRETURN Connection::endTran(SQLSMALLINT) { return SQL_SUCCESS; }

// --- state and hooks ----------------------------------------------------------------------------

bool Connection::isConnected() { return connected_; }
void Connection::setConnected(bool connected) { connected_ = connected; }
bool Connection::isTransactionOpen(SQLUINTEGER) { return false; }
SQLRETURN Connection::applyAutocommit(SQLUINTEGER) { return SQL_SUCCESS; }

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
void Connection::setSendCodePage(CodePage codePage) { sendCodePage_ = codePage; }
void Connection::setReceiveCodePage(CodePage codePage) { receiveCodePage_ = codePage; }
CodePage Connection::getDatabaseCodePage() { return databaseCodePage_; }
CodePage Connection::getSendCodePage() { return sendCodePage_; }
CodePage Connection::getReceiveCodePage() { return receiveCodePage_; }

namespace {
[[nodiscard]] std::string encodingLine(std::string_view label, const std::string& name, CodePage codePage) {
  char hex[16];
  std::snprintf(hex, sizeof hex, "%x", static_cast<unsigned>(codePage));
  std::string line("// ");
  line.append(label).append(name).append(" (0x").append(hex).append(")");
  return line;
}
}  // namespace

void Connection::setSendEncoding(std::string encodingName) {
  setSendCodePage(codePageForEncoding(encodingName));
  if (isTracing()) trace(encodingLine("sendEncoding: ", encodingName, getSendCodePage()));
}

void Connection::setReceiveEncoding(std::string encodingName) {
  setReceiveCodePage(codePageForEncoding(encodingName));
  if (isTracing()) trace(encodingLine("receiveEncoding: ", encodingName, getReceiveCodePage()));
}

CodePage Connection::setDatabaseEncoding(std::string encodingName) {
  databaseCodePage_ = codePageForEncoding(encodingName);
  return databaseCodePage_;
}

// --- cursor policy and DBMS name ----------------------------------------------------------------

bool Connection::refusesDeclareCursor() { return true; }
bool Connection::allowsCloseWithoutCursor() { return false; }
const char* Connection::getNativeDbmsName() { return getDbmsName(); }

// --- attribute limits ---------------------------------------------------------------------------

SQLUINTEGER Connection::getMaxKeysetSize() { return 0; }
SQLUINTEGER Connection::getMinMaxLength() { return 0; }
SQLUINTEGER Connection::getMaxMaxLength() { return 0; }
SQLUINTEGER Connection::getMinQueryTimeout() { return 0; }
SQLUINTEGER Connection::getMaxQueryTimeout() { return 0; }
SQLUINTEGER Connection::getMaxConnectionTimeout() { return 0; }
SQLUINTEGER Connection::getMaxLoginTimeout() { return 0; }
SQLUINTEGER Connection::getMinPacketSize() { return 0; }
SQLUINTEGER Connection::getMaxPacketSize() { return 0; }

}  // namespace tarnwell
