// SQLSetConnectAttr / SQLGetConnectAttr, the setters and getters of each connection attribute,
// and the limits a back end puts on them.
#include <cstdint>
#include <utility>

#include "framework/handles/Connection.h"
#include "framework/handles/Environment.h"
#include "framework/text/OutputBuffer.h"
#include "framework/text/TextUtil.h"

namespace tarnwell {

namespace {

[[nodiscard]] SQLUINTEGER low32(SQLPOINTER value) noexcept {
  return static_cast<SQLUINTEGER>(reinterpret_cast<std::uintptr_t>(value));
}

// Text attribute values: an explicit byte length is honoured, SQL_NTS (or any other negative
// length) reads up to the NUL.
[[nodiscard]] std::string attributeText(SQLPOINTER value, SQLINTEGER stringLength) {
  return makeString(static_cast<const SQLCHAR*>(value), stringLength >= 0 ? stringLength : SQL_NTS);
}

}  // namespace

// --- attributes ---------------------------------------------------------------------------------

SQLRETURN Connection::setConnectAttr(SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER stringLength) {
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
