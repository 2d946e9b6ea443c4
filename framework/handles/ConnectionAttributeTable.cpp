// The table of connection attributes: SQLSetConnectAttr, SQLGetConnectAttr and their trace read it.
#include "framework/handles/AttributeTable.h"
#include "framework/handles/AttributeValidation.h"
#include "framework/handles/Connection.h"
#include "framework/trace/TraceValueNames.h"

#define ATTR(macro) macro, #macro

namespace tarnwell {
namespace {

// --- the names of the values, for the trace ----------------------------------------------------

constexpr TraceValueName kAccessModes[] = {TARNWELL_NAME(SQL_MODE_READ_ONLY), TARNWELL_NAME(SQL_MODE_READ_WRITE)};
constexpr TraceValueName kAutocommit[] = {TARNWELL_NAME(SQL_AUTOCOMMIT_OFF), TARNWELL_NAME(SQL_AUTOCOMMIT_ON)};
// SQL Server's names; the unixODBC headers have none.
constexpr TraceValueName kMarsEnabled[] = {{0, "SQL_MARS_ENABLED_NO"}, {1, "SQL_MARS_ENABLED_YES"}};
constexpr TraceValueName kConnectionDead[] = {TARNWELL_NAME(SQL_CD_TRUE), TARNWELL_NAME(SQL_CD_FALSE)};

// --- the stores that are no single setter --------------------------------------------------------

// 1 switches on the wide API and the wide text types together; anything else switches both off.
SQLRETURN setWideApi(Connection& connection, SQLULEN value, const std::string& /*text*/) {
  const bool wide = value == 1;
  connection.setWideApi(wide);
  connection.setUnicodeTextTypes(wide);
  return SQL_SUCCESS;
}
SQLULEN readWideApi(Connection& connection, std::string& /*text*/) { return connection.isWideApi() ? 1 : 0; }

using C = Connection;
using Rule = AttributeRule<Connection>;
constexpr Rule kLow32{AttributeInput::Low32};
constexpr Rule kText{AttributeInput::Text};
constexpr Rule kIgnored{AttributeInput::Ignored};
constexpr Rule kPointer{AttributeInput::Whole};

template <auto Setter>
constexpr auto setBy = &storeThrough<Setter, Connection>;
template <auto Getter>
constexpr auto readBy = &readThrough<Getter, Connection>;

// The timeouts, the packet size and the states a value may change in are the setters' rules: a
// class that answers differently overrides the setter (Connection.h).
constexpr ConnectionAttribute kConnectionAttributes[] = {
    {ATTR(SQL_ATTR_ASYNC_ENABLE), kLow32, AttributeWidth::Unsigned32, setBy<&C::setAsyncEnable>,
     readBy<&C::getAsyncEnable>, AttributeDisplay::Value, kAsyncEnable},
    {ATTR(SQL_ATTR_ACCESS_MODE), kLow32, AttributeWidth::Unsigned32, setBy<&C::setAccessMode>,
     readBy<&C::getAccessMode>, AttributeDisplay::Value, kAccessModes},
    {ATTR(SQL_ATTR_AUTOCOMMIT), kLow32, AttributeWidth::Unsigned32, setBy<&C::setAutocommit>, readBy<&C::getAutocommit>,
     AttributeDisplay::Value, kAutocommit},
    {ATTR(SQL_ATTR_LOGIN_TIMEOUT), kLow32, AttributeWidth::Unsigned32, setBy<&C::setLoginTimeout>,
     readBy<&C::getLoginTimeout>, AttributeDisplay::Number},
    {ATTR(SQL_ATTR_TRACEFILE), kText, AttributeWidth::Text, setBy<&C::setTraceFile>, readBy<&C::getTraceFile>,
     AttributeDisplay::Text},
    {ATTR(SQL_ATTR_TRANSLATE_LIB), kText, AttributeWidth::Text, setBy<&C::setTranslateLib>, readBy<&C::getTranslateLib>,
     AttributeDisplay::Text},
    {ATTR(SQL_ATTR_TRANSLATE_OPTION), kLow32, AttributeWidth::Unsigned32, setBy<&C::setTranslateOption>,
     readBy<&C::getTranslateOption>, AttributeDisplay::Number},
    {ATTR(SQL_ATTR_TXN_ISOLATION), kLow32, AttributeWidth::Unsigned32, setBy<&C::setTxnIsolation>,
     readBy<&C::getTxnIsolation>, AttributeDisplay::Flags, kTraceTxnIsolation},
    {ATTR(SQL_ATTR_CURRENT_CATALOG), kText, AttributeWidth::Text, setBy<&C::setCurrentCatalog>,
     readBy<&C::getCurrentCatalog>, AttributeDisplay::Text},
    {ATTR(SQL_ATTR_QUIET_MODE), kPointer, AttributeWidth::Pointer, setBy<&C::setQuietMode>, readBy<&C::getQuietMode>,
     AttributeDisplay::PointerPassed},
    {ATTR(SQL_ATTR_PACKET_SIZE), kLow32, AttributeWidth::Unsigned32, setBy<&C::setPacketSize>,
     readBy<&C::getPacketSize>, AttributeDisplay::Number},
    {ATTR(SQL_ATTR_CONNECTION_TIMEOUT), kLow32, AttributeWidth::Unsigned32, setBy<&C::setConnectionTimeout>,
     readBy<&C::getConnectionTimeout>, AttributeDisplay::Number},
    {kAttrWideApi, "1057", kLow32, AttributeWidth::Unsigned32, setWideApi, readWideApi, AttributeDisplay::Value,
     kTraceTrueFalse},
    {kAttrMarsEnabled, "SQL_COPT_SS_MARS_ENABLED", kLow32, AttributeWidth::Unsigned32, setBy<&C::setMarsEnabled>,
     readBy<&C::getMarsEnabled>, AttributeDisplay::Value, kMarsEnabled},
    {ATTR(SQL_ATTR_METADATA_ID), kLow32, AttributeWidth::Unsigned32, setBy<&C::setMetadataId>,
     readBy<&C::getMetadataId>, AttributeDisplay::Value, kTraceTrueFalse},
    // Read only, but a set is accepted and changes nothing.
    {ATTR(SQL_ATTR_AUTO_IPD), kIgnored, AttributeWidth::Unsigned32, nullptr, readBy<&C::getAutoIpd>,
     AttributeDisplay::Value, kTraceTrueFalse},
    {ATTR(SQL_ATTR_CONNECTION_DEAD), kIgnored, AttributeWidth::Unsigned32, nullptr, readBy<&C::getConnectionDead>,
     AttributeDisplay::Value, kConnectionDead},
    // Some Driver Managers pass it on; accepted, named in the trace.
    {30002, "30002", kIgnored, AttributeWidth::None},
};

}  // namespace

std::span<const ConnectionAttribute> connectionAttributes() noexcept { return kConnectionAttributes; }

}  // namespace tarnwell
