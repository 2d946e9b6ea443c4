// The table of statement attributes: SQLSetStmtAttr, SQLGetStmtAttr and their trace read it.
#include <algorithm>

#include "framework/handles/AttributeTable.h"
#include "framework/handles/AttributeValidation.h"
#include "framework/handles/Connection.h"
#include "framework/handles/Statement.h"
#include "framework/trace/TraceValueNames.h"

// ATTR expands to the constant followed by its spelling as a string literal, so each row carries
// both the code and the name the trace prints; for example, ATTR(SQL_ATTR_NOSCAN) becomes
// SQL_ATTR_NOSCAN, "SQL_ATTR_NOSCAN".
#define ATTR(macro) macro, #macro

namespace tarnwell {
namespace {

// --- the names of the values, for the trace ----------------------------------------------------

constexpr TraceValueName kNoscan[] = {TARNWELL_NAME(SQL_NOSCAN_OFF), TARNWELL_NAME(SQL_NOSCAN_ON)};
// The names the trace shows for SQL_ATTR_CURSOR_TYPE, whose row uses AttributeDisplay::Value with
// this list.
constexpr TraceValueName kCursorTypes[] = {
    TARNWELL_NAME(SQL_CURSOR_FORWARD_ONLY),
    TARNWELL_NAME(SQL_CURSOR_STATIC),
    TARNWELL_NAME(SQL_CURSOR_KEYSET_DRIVEN),
    TARNWELL_NAME(SQL_CURSOR_DYNAMIC),
};
// The names for SQL_ATTR_CONCURRENCY; setConcurrency can store a different member of this list
// than the one asked for, and the trace of a later read shows the stored one.
constexpr TraceValueName kConcurrency[] = {
    TARNWELL_NAME(SQL_CONCUR_READ_ONLY),
    TARNWELL_NAME(SQL_CONCUR_LOCK),
    TARNWELL_NAME(SQL_CONCUR_ROWVER),
    TARNWELL_NAME(SQL_CONCUR_VALUES),
};
// The names for SQL_ATTR_SIMULATE_CURSOR; setSimulateCursor stores whatever passes the rule, so a
// value outside these three can still be stored.
constexpr TraceValueName kSimulateCursor[] = {TARNWELL_NAME(SQL_SC_NON_UNIQUE), TARNWELL_NAME(SQL_SC_TRY_UNIQUE),
                                              TARNWELL_NAME(SQL_SC_UNIQUE)};
// The names for SQL_ATTR_RETRIEVE_DATA.
constexpr TraceValueName kRetrieveData[] = {TARNWELL_NAME(SQL_RD_ON), TARNWELL_NAME(SQL_RD_OFF)};
// The names for SQL_ATTR_USE_BOOKMARKS.
constexpr TraceValueName kUseBookmarks[] = {TARNWELL_NAME(SQL_UB_OFF), TARNWELL_NAME(SQL_UB_VARIABLE),
                                            TARNWELL_NAME(SQL_UB_FIXED)};
// The names for SQL_ATTR_CURSOR_SENSITIVITY, covering the three values setCursorSensitivity
// accepts.
constexpr TraceValueName kCursorSensitivity[] = {TARNWELL_NAME(SQL_INSENSITIVE), TARNWELL_NAME(SQL_UNSPECIFIED),
                                                 TARNWELL_NAME(SQL_SENSITIVE)};
// The names for SQL_ATTR_CURSOR_SCROLLABLE; they are the same two values kScrollableValues admits.
constexpr TraceValueName kCursorScrollable[] = {TARNWELL_NAME(SQL_NONSCROLLABLE), TARNWELL_NAME(SQL_SCROLLABLE)};
// Only the column-wise value has a name: with row-wise binding the value is a structure size,
// which is why the row uses NumberOrName rather than Value.
constexpr TraceValueName kRowBindType[] = {TARNWELL_NAME(SQL_BIND_BY_COLUMN)};
// The parameter counterpart of kRowBindType, with the same single name, for the same reason.
constexpr TraceValueName kParamBindType[] = {TARNWELL_NAME(SQL_PARAM_BIND_BY_COLUMN)};

// --- the rules -----------------------------------------------------------------------------------

constexpr SQLULEN kScrollableValues[] = {SQL_NONSCROLLABLE, SQL_SCROLLABLE};

// The range is computed from the connection on each call rather than fixed here, so a keyset size
// is checked against the limits the connection reports at the moment of the set; the upper end is
// the connection's maxKeysetSize.
AttributeRange keysetRange(Statement& statement) {
  return {0, statement.getConnection()->getAttributeLimits().maxKeysetSize};
}
// The bounds for SQL_ATTR_MAX_LENGTH, both taken from the connection's limits.
AttributeRange maxLengthRange(Statement& statement) {
  const Connection::AttributeLimits& limits = statement.getConnection()->getAttributeLimits();
  return {limits.minMaxLength, limits.maxMaxLength};
}
// The bounds for SQL_ATTR_QUERY_TIMEOUT; this is the only range rule that reads its input with
// Low32 rather than NonNegative32.
AttributeRange queryTimeoutRange(Statement& statement) {
  const Connection::AttributeLimits& limits = statement.getConnection()->getAttributeLimits();
  return {limits.minQueryTimeout, limits.maxQueryTimeout};
}

using Rule = AttributeRule<Statement>;
using S = Statement;
// Used for the 32-bit attributes whose setters take SQLUINTEGER or SQLINTEGER.
constexpr Rule kLow32{AttributeInput::Low32};
// Used for the pointer attributes, which need the whole SQLPOINTER-sized value.
constexpr Rule kWhole{AttributeInput::Whole};
// SQL_ATTR_MAX_ROWS uses this rule without a range, so any non-negative 32-bit count passes.
constexpr Rule kNonNegative32{AttributeInput::NonNegative32};
// Paired only with rows whose setter is nullptr: ROW_NUMBER and the two implementation
// descriptors.
constexpr Rule kReadOnly{AttributeInput::ReadOnly};
// The four-field form is input kind, flag, allowed values and range function; the range rules
// leave the value list empty.
constexpr Rule kQueryTimeout{AttributeInput::Low32, false, {}, queryTimeoutRange};
constexpr Rule kMaxLength{AttributeInput::NonNegative32, false, {}, maxLengthRange};
constexpr Rule kKeysetSize{AttributeInput::NonNegative32, false, {}, keysetRange};
// The true flag appears only here and in kParameterRowCount, the two rules that refuse 0.
// SQL_ROWSET_SIZE and SQL_ATTR_ROW_ARRAY_SIZE both use this rule and both write through
// setRowArraySize, so setting either one changes what the other reads back.
constexpr Rule kRowCount{AttributeInput::Whole, true};
// Used by SQL_ATTR_PARAMSET_SIZE: a non-zero, non-negative 32-bit count.
constexpr Rule kParameterRowCount{AttributeInput::NonNegative32, true};
// Restricts the value to kScrollableValues; setCursorScrollable relies on this and handles only
// those two values.
constexpr Rule kScrollable{AttributeInput::Low32, false, kScrollableValues};
// The only rule of SQL_ATTR_ACCESS_MODE, a row with no width, setter or getter.
constexpr Rule kIgnored{AttributeInput::Ignored};

// Names the storeThrough instantiation for one member setter, so each row can hold a plain
// constant function pointer.
template <auto Setter>
constexpr auto setBy = &storeThrough<Setter, Statement>;
// The getter counterpart: readThrough bound to one member getter, which gives rows their get
// function.
template <auto Getter>
constexpr auto readBy = &readThrough<Getter, Statement>;

// A row without a width is only set; a row without a setter is refused or ignored by its rule.
constexpr StatementAttribute kStatementAttributes[] = {
    {ATTR(SQL_ATTR_QUERY_TIMEOUT), kQueryTimeout, AttributeWidth::Unsigned32, setBy<&S::setQueryTimeout>,
     readBy<&S::getQueryTimeout>, AttributeDisplay::Number},
    {ATTR(SQL_ATTR_MAX_ROWS), kNonNegative32, AttributeWidth::Length, setBy<&S::setMaxRows>, readBy<&S::getMaxRows>,
     AttributeDisplay::Number},
    {ATTR(SQL_ATTR_NOSCAN), kLow32, AttributeWidth::Unsigned32, setBy<&S::setNoscan>, readBy<&S::getNoscan>,
     AttributeDisplay::Value, kNoscan},
    {ATTR(SQL_ATTR_MAX_LENGTH), kMaxLength, AttributeWidth::Length, setBy<&S::setMaxLength>, readBy<&S::getMaxLength>,
     AttributeDisplay::Number},
    {ATTR(SQL_ATTR_ASYNC_ENABLE), kLow32, AttributeWidth::Unsigned32, setBy<&S::setAsyncEnable>,
     readBy<&S::getAsyncEnable>, AttributeDisplay::Value, kAsyncEnable},
    {ATTR(SQL_ATTR_ROW_BIND_TYPE), kLow32, AttributeWidth::Unsigned32, setBy<&S::setRowBindType>,
     readBy<&S::getRowBindType>, AttributeDisplay::NumberOrName, kRowBindType},
    {ATTR(SQL_ATTR_CURSOR_TYPE), kLow32, AttributeWidth::Unsigned32, setBy<&S::setCursorType>,
     readBy<&S::getCursorType>, AttributeDisplay::Value, kCursorTypes},
    {ATTR(SQL_ATTR_CONCURRENCY), kLow32, AttributeWidth::Unsigned32, setBy<&S::setConcurrency>,
     readBy<&S::getConcurrency>, AttributeDisplay::Value, kConcurrency},
    {ATTR(SQL_ATTR_KEYSET_SIZE), kKeysetSize, AttributeWidth::Length, setBy<&S::setKeysetSize>,
     readBy<&S::getKeysetSize>, AttributeDisplay::Number},
    // The ODBC 2 name of the rowset size, which SQLExtendedFetch shares with SQLFetchScroll.
    {ATTR(SQL_ROWSET_SIZE), kRowCount, AttributeWidth::Length, setBy<&S::setRowArraySize>, readBy<&S::getRowArraySize>,
     AttributeDisplay::Number},
    {ATTR(SQL_ATTR_SIMULATE_CURSOR), kLow32, AttributeWidth::Unsigned32, setBy<&S::setSimulateCursor>,
     readBy<&S::getSimulateCursor>, AttributeDisplay::Value, kSimulateCursor},
    {ATTR(SQL_ATTR_RETRIEVE_DATA), kLow32, AttributeWidth::Unsigned32, setBy<&S::setRetrieveData>,
     readBy<&S::getRetrieveData>, AttributeDisplay::Value, kRetrieveData},
    {ATTR(SQL_ATTR_USE_BOOKMARKS), kLow32, AttributeWidth::Unsigned32, setBy<&S::setUseBookmarks>,
     readBy<&S::getUseBookmarks>, AttributeDisplay::Value, kUseBookmarks},
    {ATTR(SQL_ATTR_ROW_NUMBER), kReadOnly, AttributeWidth::Length, nullptr, readBy<&S::getRowNumber>,
     AttributeDisplay::PointerPassed},
    {ATTR(SQL_ATTR_ENABLE_AUTO_IPD), kLow32, AttributeWidth::Unsigned32, setBy<&S::setEnableAutoIpd>,
     readBy<&S::getEnableAutoIpd>, AttributeDisplay::Value, kTraceTrueFalse},
    {ATTR(SQL_ATTR_FETCH_BOOKMARK_PTR), kWhole, AttributeWidth::Pointer, setBy<&S::setFetchBookmarkPtr>,
     readBy<&S::getFetchBookmarkPtr>, AttributeDisplay::PointerPassed},
    {ATTR(SQL_ATTR_PARAM_BIND_OFFSET_PTR), kWhole, AttributeWidth::Pointer, setBy<&S::setParamBindOffsetPtr>,
     readBy<&S::getParamBindOffsetPtr>, AttributeDisplay::PointerPassed},
    {ATTR(SQL_ATTR_PARAM_BIND_TYPE), kLow32, AttributeWidth::Unsigned32, setBy<&S::setParamBindType>,
     readBy<&S::getParamBindType>, AttributeDisplay::NumberOrName, kParamBindType},
    {ATTR(SQL_ATTR_PARAM_OPERATION_PTR), kWhole, AttributeWidth::Pointer, setBy<&S::setParamOperationPtr>,
     readBy<&S::getParamOperationPtr>, AttributeDisplay::PointerPassed},
    {ATTR(SQL_ATTR_PARAM_STATUS_PTR), kWhole, AttributeWidth::Pointer, setBy<&S::setParamStatusPtr>,
     readBy<&S::getParamStatusPtr>, AttributeDisplay::PointerPassed},
    {ATTR(SQL_ATTR_PARAMS_PROCESSED_PTR), kWhole, AttributeWidth::Pointer, setBy<&S::setParamsProcessedPtr>,
     readBy<&S::getParamsProcessedPtr>, AttributeDisplay::PointerPassed},
    {ATTR(SQL_ATTR_PARAMSET_SIZE), kParameterRowCount, AttributeWidth::Length, setBy<&S::setParamsetSize>,
     readBy<&S::getParamsetSize>, AttributeDisplay::Number},
    {ATTR(SQL_ATTR_ROW_BIND_OFFSET_PTR), kWhole, AttributeWidth::Pointer, setBy<&S::setRowBindOffsetPtr>,
     readBy<&S::getRowBindOffsetPtr>, AttributeDisplay::Pointer},
    {ATTR(SQL_ATTR_ROW_OPERATION_PTR), kWhole, AttributeWidth::Pointer, setBy<&S::setRowOperationPtr>,
     readBy<&S::getRowOperationPtr>, AttributeDisplay::PointerPassed},
    {ATTR(SQL_ATTR_ROW_STATUS_PTR), kWhole, AttributeWidth::Pointer, setBy<&S::setRowStatusPtr>,
     readBy<&S::getRowStatusPtr>, AttributeDisplay::PointerPassed},
    {ATTR(SQL_ATTR_ROWS_FETCHED_PTR), kWhole, AttributeWidth::Pointer, setBy<&S::setRowsFetchedPtr>,
     readBy<&S::getRowsFetchedPtr>, AttributeDisplay::PointerPassed},
    {ATTR(SQL_ATTR_ROW_ARRAY_SIZE), kRowCount, AttributeWidth::Length, setBy<&S::setRowArraySize>,
     readBy<&S::getRowArraySize>, AttributeDisplay::Number},
    {ATTR(SQL_ATTR_APP_ROW_DESC), kWhole, AttributeWidth::Pointer, setBy<&S::setAppRowDesc>, readBy<&S::getAppRowDesc>,
     AttributeDisplay::Pointer},
    {ATTR(SQL_ATTR_APP_PARAM_DESC), kWhole, AttributeWidth::Pointer, setBy<&S::setAppParamDesc>,
     readBy<&S::getAppParamDesc>, AttributeDisplay::Pointer},
    {ATTR(SQL_ATTR_IMP_ROW_DESC), kReadOnly, AttributeWidth::Pointer, nullptr, readBy<&S::getImpRowDesc>,
     AttributeDisplay::Pointer},
    {ATTR(SQL_ATTR_IMP_PARAM_DESC), kReadOnly, AttributeWidth::Pointer, nullptr, readBy<&S::getImpParamDesc>,
     AttributeDisplay::Pointer},
    {ATTR(SQL_ATTR_METADATA_ID), kLow32, AttributeWidth::Unsigned32, setBy<&S::setMetadataId>,
     readBy<&S::getMetadataId>, AttributeDisplay::Value, kTraceTrueFalse},
    {ATTR(SQL_ATTR_CURSOR_SCROLLABLE), kScrollable, AttributeWidth::Unsigned32, setBy<&S::setCursorScrollable>,
     readBy<&S::getCursorScrollable>, AttributeDisplay::Value, kCursorScrollable},
    {ATTR(SQL_ATTR_CURSOR_SENSITIVITY), kLow32, AttributeWidth::Unsigned32, setBy<&S::setCursorSensitivity>,
     readBy<&S::getCursorSensitivity>, AttributeDisplay::Value, kCursorSensitivity},
    // A connection attribute some clients set on statements: accepted, named in the trace. A
    // statement has no value of it to give back.
    {ATTR(SQL_ATTR_ACCESS_MODE), kIgnored, AttributeWidth::None},
};

}  // namespace

// The span covers the whole static array, so it stays valid for the life of the program; its rows
// keep the order written above.
std::span<const StatementAttribute> statementAttributes() noexcept { return kStatementAttributes; }

}  // namespace tarnwell
