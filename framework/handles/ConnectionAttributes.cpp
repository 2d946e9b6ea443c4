// SQLSetConnectAttr / SQLGetConnectAttr over the table of connection attributes, the setters and
// getters of each attribute, and the limits a back end puts on them.
#include <cstdint>
#include <utility>

#include "framework/handles/AttributeTable.h"
#include "framework/handles/AttributeValidation.h"
#include "framework/handles/Connection.h"
#include "framework/handles/Environment.h"
#include "framework/text/OutputBuffer.h"
#include "framework/text/TextUtil.h"

namespace tarnwell {

// --- attributes ---------------------------------------------------------------------------------

SQLRETURN Connection::setConnectAttr(SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER stringLength) {
  // Looks up this id's row in the connection attribute table. setAttribute then reads the value by
  // the row's input rule and calls its setter, which posts any failure on this connection's
  // diagnostics.
  const ConnectionAttribute* row = findConnectionAttribute(attribute);
  if (row == nullptr) return SQL_SUCCESS;  // attributes we do not know are accepted and ignored
  return setAttribute(*row, *this, diagnostics_, value, stringLength);
}

// Writes the value into the caller's buffer in the form the row's width names: a 32-bit integer, a
// pointer or text. A cut text gives SQL_SUCCESS_WITH_INFO with 01004.
SQLRETURN Connection::getConnectAttr(SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER bufferLength,
                                     SQLINTEGER* stringLength) {
  // Stays 0 for unknown ids, rows with no getter and every width except text, so stringLength
  // reports 0 for them.
  SQLINTEGER reported = 0;
  SQLRETURN rc = SQL_SUCCESS;
  const ConnectionAttribute* row = findConnectionAttribute(attribute);
  // Unknown ids leave the buffer alone.
  if (row != nullptr && row->get != nullptr) {
    std::string text;
    const SQLULEN stored = row->get(*this, text);
    switch (row->width) {
      case AttributeWidth::Unsigned32:
        // Only the integer and pointer widths refuse a null buffer with HY009. The text paths take
        // the null pointer on to their copy helpers.
        if (value == nullptr) return diagnostics_.fail("HY009");
        *static_cast<SQLUINTEGER*>(value) = static_cast<SQLUINTEGER>(stored);
        break;
      case AttributeWidth::Pointer:
        if (value == nullptr) return diagnostics_.fail("HY009");
        *static_cast<SQLPOINTER*>(value) = attributeFrom<SQLPOINTER>(stored);
        break;
      case AttributeWidth::Text: {
        bool cut = false;
        if (isWideApi()) {
          // The buffer length counts bytes; a cut text keeps its terminator inside the buffer and
          // never ends in half a surrogate pair.
          const std::size_t capacity = bufferLength > 0 ? static_cast<std::size_t>(bufferLength) / 2 : 0;
          auto* out = static_cast<char16_t*>(value);
          const std::size_t units = stringToWide(text, out, capacity);
          // A converted length at or past the capacity leaves no room for the terminator. With
          // capacity 5, end is 4, or 3 when unit 3 is a high surrogate, and the zero goes there.
          if (out != nullptr && capacity > 0 && units >= capacity) {
            std::size_t end = capacity - 1;
            if (end > 0 && out[end - 1] >= 0xD800 && out[end - 1] <= 0xDBFF) --end;
            out[end] = 0;
            cut = true;
          }
          // Twice the unit count stringToWide returned, in bytes, whether or not the text was cut.
          reported = static_cast<SQLINTEGER>(units * 2);
        } else {
          // The narrow path leaves copying, cutting and the length to copyOutStringInt, with the
          // environment's output-NTS setting.
          cut = copyOutStringInt(value, &reported, text, bufferLength, environment_->getOutputNts());
        }
        if (cut) {
          diagnostics_.postDiagnostic("01004");
          rc = SQL_SUCCESS_WITH_INFO;
        }
        break;
      }
      case AttributeWidth::None:
      // These widths write neither the buffer nor a length.
      case AttributeWidth::Length: break;
    }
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
  // A value that is neither OFF nor ON changes nothing and still returns SQL_SUCCESS.
  if (value == SQL_ASYNC_ENABLE_OFF) {
    asyncEnable_ = value;
  } else if (value == SQL_ASYNC_ENABLE_ON) {
    // ON is refused with HYC00 when the connection reports no asynchronous mode.
    if (getAsyncMode() == SQL_AM_NONE) {
      return diagnostics_.fail("HYC00");
    }
    asyncEnable_ = value;
  }
  return SQL_SUCCESS;
}

SQLRETURN Connection::setAutocommit(SQLUINTEGER value) {
  // Turning autocommit off is refused with HYC00 when the connection reports no transaction
  // capability. Every other value is stored unchecked.
  if (value == SQL_AUTOCOMMIT_OFF && getTxnCapable() == SQL_TC_NONE) {
    return diagnostics_.fail("HYC00");
  }
  autocommit_ = value;
  return SQL_SUCCESS;
}

namespace {
// Clamps a timeout to its limit (0: none). Returns true when the value was changed.
[[nodiscard]] bool clampToLimit(SQLUINTEGER value, SQLUINTEGER limit, SQLUINTEGER& stored) noexcept {
  // With limit 60, the value 90 stores 60 and returns true, and 30 stores 30 and returns false. A
  // limit of 0 stores any value.
  if (limit == 0 || value <= limit) {
    stored = value;
    return false;
  }
  stored = limit;
  return true;
}
}  // namespace

SQLRETURN Connection::setConnectionTimeout(SQLUINTEGER value) {
  // A clamped timeout is still stored, at the limit, and reported with 01S02 as success with info.
  if (!clampToLimit(value, limits_.maxConnectionTimeout, connectionTimeout_)) return SQL_SUCCESS;
  diagnostics_.postDiagnostic("01S02");
  return SQL_SUCCESS_WITH_INFO;
}

SQLRETURN Connection::setCurrentCatalog(std::string value) {
  currentCatalog_ = std::move(value);
  return SQL_SUCCESS;
}

SQLRETURN Connection::setLoginTimeout(SQLUINTEGER value) {
  if (!clampToLimit(value, limits_.maxLoginTimeout, loginTimeout_)) return SQL_SUCCESS;
  diagnostics_.postDiagnostic("01S02");
  return SQL_SUCCESS_WITH_INFO;
}

SQLRETURN Connection::setMetadataId(SQLUINTEGER value) {
  metadataId_ = value;
  return SQL_SUCCESS;
}

SQLRETURN Connection::setPacketSize(SQLUINTEGER value) {
  // The packet size can only change before the link is up. After that the call fails with HY011.
  if (isConnected()) {
    return diagnostics_.fail("HY011");
  }
  const SQLUINTEGER minimum = limits_.minPacketSize;
  const SQLUINTEGER maximum = limits_.maxPacketSize;
  SQLUINTEGER stored = value;
  // Zero passes unchanged. With a maximum of 32768, the value 65536 stores 32768. With a minimum
  // of 512, the value 100 stores 512. Both give 01S02.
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
  // Unlike the packet size, the translation library and option can only be set while connected.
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
  // The isolation level is refused with HY011 while a transaction is open.
  if (isTransactionOpen()) {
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

SQLUINTEGER Connection::getConnectionDead() { return isConnected() ? SQL_CD_FALSE : SQL_CD_TRUE; }
// Points into currentCatalog_, so it is only valid until the next setCurrentCatalog.
const char* Connection::getCurrentCatalog() { return currentCatalog_.c_str(); }

}  // namespace tarnwell
