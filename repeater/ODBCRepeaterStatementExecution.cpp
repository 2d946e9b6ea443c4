// Parameters, execution, data at execution and the read-only guard of the repeater statement.
#include <algorithm>
#include <cstring>
#include <optional>
#include <string_view>

#include "dialect/ClientEncodingGuard.h"
#include "dialect/CopyWithClient.h"
#include "dialect/DriverPlansDrop.h"
#include "dialect/PostgresLiterals.h"
#include "dialect/ReadOnlyGuard.h"
#include "dialect/TransactionBlockRefusal.h"
#include "framework/handles/Connection.h"
#include "framework/descriptors/Descriptor.h"
#include "framework/descriptors/DescriptorRecord.h"
#include "framework/descriptors/ParameterBinding.h"
#include "framework/descriptors/ParameterRendering.h"
#include "framework/SqlTypes.h"
#include "framework/text/TextEncoding.h"
#include "framework/text/TextUtil.h"
#include "framework/trace/TraceValueNames.h"
#include "repeater/ODBCRepeaterConnection.h"
#include "repeater/ODBCRepeaterStatement.h"
#include "repeater/OdbcEscapeShape.h"
#include "repeater/RepeaterLock.h"

namespace tarnwell {

namespace {

// A parameter's bytes in the trace stop here.
constexpr std::size_t kTracedBytes = 256;

constexpr const char* kTwoWayMarkersMessage =
    "A quoted literal of this text ends elsewhere when backslashes are escapes "
    "(standard_conforming_strings off), so that a parameter's value written into it could end that literal: "
    "write such a literal as E'...' with its backslashes doubled";

constexpr const char* kSplitMarkersMessage =
    "A parameter marker of this text stands where the data source's driver and the database read the text "
    "apart (in a literal, comment or escape that they end in different places), so that a value the driver "
    "writes there could be read as SQL: write the literals, comments and escapes around markers plainly";

constexpr const char* kTwoWayTextMessage =
    "A quoted literal of this text ends elsewhere when backslashes are escapes "
    "(standard_conforming_strings off), and a read-only data source does not run a text that can be read as "
    "other statements: write such a literal as E'...' with its backslashes doubled";

// An ANSI driver knows the character types without the W.
[[nodiscard]] SQLSMALLINT narrowSqlType(SQLSMALLINT sqlType) noexcept {
  switch (sqlType) {
    case SQL_WCHAR: return SQL_CHAR;
    case SQL_WVARCHAR: return SQL_VARCHAR;
    case SQL_WLONGVARCHAR: return SQL_LONGVARCHAR;
    default: return sqlType;
  }
}

[[nodiscard]] bool backslashFollowsNonAscii(std::string_view text) noexcept {
  for (std::size_t at = text.find('\\'); at != std::string_view::npos; at = text.find('\\', at + 1))
    if (at > 0 && static_cast<unsigned char>(text[at - 1]) >= 0x80) return true;
  return false;
}

// The bytes of one character of a text C type; 0 for the other types.
[[nodiscard]] std::size_t textUnit(SQLSMALLINT cType) noexcept {
  if (cType == SQL_C_CHAR) return 1;
  if (cType == SQL_C_WCHAR) return 2;
  return 0;
}

// Whether `length` bytes of text in characters of `unit` bytes hold a NUL character (UTF-16 units
// need not be aligned in the client's buffer).
[[nodiscard]] bool holdsNul(const void* value, std::size_t length, std::size_t unit) noexcept {
  const auto* bytes = static_cast<const unsigned char*>(value);
  if (unit == 1) return std::memchr(bytes, 0, length) != nullptr;
  for (std::size_t at = 0; at + 1 < length; at += 2)
    if (bytes[at] == 0 && bytes[at + 1] == 0) return true;
  return false;
}

}  // namespace

// ---- the read-only guard ------------------------------------------------------------------------

bool ODBCRepeaterStatement::refusedAsReadOnly(const std::string& text) {
  if (tarnwell::refusedAsReadOnly(*this, *owner_, owner_->readOnlyTransaction(), text)) return true;
  if (owner_->getAccessMode() != SQL_MODE_READ_ONLY || !owner_->isPostgres()) return false;
  // psqlODBC rewrites the text on its way: the guard reads what the server will receive, and refuses
  // a text whose rewriting it cannot tell.
  const PsqlOdbcText& sent = sentText(text);
  if (sent.outcome != PsqlOdbcText::Outcome::Sent) {
    if (isTracing())
      trace("// read-only data source refuses a text the driver would not send as it is (" + std::string(sent.why) +
            "): " + text);
    diagnostics_.postDiagnostic(kReadOnlyState, kReadOnlyNative, kReadOnlyMessage, -1, -1);
    return true;
  }
  if (sent.text != text && tarnwell::refusedAsReadOnly(*this, *owner_, owner_->readOnlyTransaction(), sent.text))
    return true;
  // The guard reads the text with the session's standard_conforming_strings as the repeater last
  // knew it, which a function can change unseen; a text whose literals end elsewhere under the other
  // reading may be other statements to the server.
  if (readsAlikeEitherWay(text) && readsAlikeEitherWay(sent.text) && sentAlikeEitherWay(text, sent)) return false;
  if (isTracing()) trace("// read-only data source refuses a text that reads two ways: " + text);
  diagnostics_.postDiagnostic(kReadOnlyState, kReadOnlyNative, kTwoWayTextMessage, -1, -1);
  return true;
}

const PsqlOdbcText& ODBCRepeaterStatement::sentText(const std::string& text) {
  SentTextReading& r = sentReading_;
  const bool backslashEscapes = owner_->getSqlTextRules().backslashEscapes;
  if (!r.valid || r.backslashEscapes != backslashEscapes || r.text != text) {
    r.sent = psqlOdbcSentText(text, backslashEscapes);
    r.markersAgree.reset();
    r.text = text;
    r.backslashEscapes = backslashEscapes;
    r.valid = true;
  }
  return r.sent;
}

bool ODBCRepeaterStatement::sentAlikeEitherWay(const std::string& text, const PsqlOdbcText& sent) const {
  if (psqlOdbcSendsUnchanged(text) || text.find('\\') == std::string::npos) return true;
  const PsqlOdbcText other = psqlOdbcSentText(text, !sentReading_.backslashEscapes);
  return other.outcome == sent.outcome && other.text == sent.text && other.markers == sent.markers &&
         other.sentMarkers == sent.sentMarkers;
}

bool ODBCRepeaterStatement::refusedAsSent(const std::string& text) {
  if (!owner_->isPostgres()) return false;
  const PsqlOdbcText& sent = sentText(text);
  const SqlTextRules rules = owner_->getSqlTextRules();
  // psqlODBC keeps its plans on the session and never learns they were dropped: it would fail on them
  // ever after, and retry deallocating one until its stack is spent. Where the sent text cannot be
  // told, the client's own is read.
  if (dropsDriverPlans(sent.outcome == PsqlOdbcText::Outcome::Sent ? std::string_view(sent.text) : text, rules)) {
    if (isTracing()) trace("// a statement that drops the driver's prepared statements refused: " + text);
    diagnostics_.postDiagnostic(kDriverPlansDropState, 0, kDriverPlansDropMessage, -1, -1);
    return true;
  }
  // What psqlODBC refuses itself it answers for; what cannot be told is left to it too (a read-only
  // source refused it already).
  if (sent.outcome != PsqlOdbcText::Outcome::Sent) return false;
  if (copiesWithClient(sent.text, rules)) {
    if (isTracing()) trace("// COPY with the client refused: " + text);
    diagnostics_.postDiagnostic(kCopyWithClientState, 0, kCopyWithClientMessage, -1, -1);
    return true;
  }
  // The front read the client's own text for another encoding already.
  if (sent.text != text && setsForeignClientEncoding(sent.text, rules)) {
    if (isTracing()) trace("// another client encoding refused: " + text);
    diagnostics_.postDiagnostic(kClientEncodingState, 0, kClientEncodingMessage, -1, -1);
    return true;
  }
  // A value psqlODBC writes at a marker must stand where the server reads one, and the repeater's
  // own values (written into the text at its markers) where psqlODBC reads one.
  std::optional<bool>& agree = sentReading_.markersAgree;
  if (!agree)
    agree = (sent.markers.empty() && sent.sentMarkers.empty() && text.find('?') == std::string::npos) ||
            (sent.markers == findParameterMarkers(text, rules) &&
             sent.sentMarkers == findParameterMarkers(sent.text, rules));
  if (*agree) return false;
  if (isTracing()) trace("// markers read apart by the driver and the database: " + text);
  diagnostics_.postDiagnostic("42000", 0, kSplitMarkersMessage, -1, -1);
  return true;
}

bool ODBCRepeaterStatement::refusedInsideTransaction(const std::string& text) {
  if (!owner_->isPostgres() || !owner_->transaction().follows() || !owner_->transaction().holdsClientWork())
    return false;
  const PsqlOdbcText& sent = sentText(text);
  const std::string_view read = sent.outcome == PsqlOdbcText::Outcome::Sent ? std::string_view(sent.text) : text;
  if (!refusedInTransactionBlock(read, owner_->getSqlTextRules())) return false;
  if (isTracing()) trace("// a statement refused inside a transaction block, not sent: " + text);
  diagnostics_.postDiagnostic(kInsideTransactionBlockState, 0, kInsideTransactionBlockMessage, -1, -1);
  return true;
}

// ---- the shape of the escapes --------------------------------------------------------------------

bool ODBCRepeaterStatement::refusedForEscapes(const std::string& text) {
  const SqlTextRules rules = owner_->getSqlTextRules();
  std::string_view fault = escapeShapeFault(text, rules);
  // A PostgreSQL driver is most likely psqlODBC, whose parser reads some texts otherwise.
  if (fault.empty() && owner_->isPostgres()) fault = psqlOdbcEscapeFault(text, rules.backslashEscapes);
  if (fault.empty()) return false;
  if (isTracing()) trace("// escapes the driver cannot take: " + text);
  diagnostics_.postDiagnostic("42000", 0, std::string(fault).c_str(), -1, -1);
  return true;
}

bool ODBCRepeaterStatement::rowChangeRefusedAsReadOnly() {
  if (owner_->getAccessMode() != SQL_MODE_READ_ONLY) return false;
  if (isTracing()) trace("// read-only data source refuses a row change through the cursor");
  diagnostics_.postDiagnostic(kReadOnlyState, kReadOnlyNative, kReadOnlyMessage, -1, -1);
  return true;
}

bool ODBCRepeaterStatement::hasResultColumns() const {
  SQLSMALLINT columns = 0;
  return !isDetached() && functions().SQLNumResultCols != nullptr &&
         succeeded(functions().SQLNumResultCols(driverStatement_, &columns)) && columns > 0;
}

SQLRETURN ODBCRepeaterStatement::afterDescribing(SQLRETURN rc) {
  // Its reason now, while it is this call's: a link it found dead is asked nothing more.
  if (rc == SQL_ERROR) takeDriverRecords();
  if (state_ == kStatePrepared) {
    ReadOnlyTransaction::Work work(owner_->readOnlyTransaction(), driverStatement_, false);
    work.finish(rc, [] { return false; });
  }
  return rc;
}

// ---- literals of substituted values -------------------------------------------------------------

SQLRETURN ODBCRepeaterStatement::appendLiteral(const RenderedParameter& value, std::string& out) {
  if (!owner_->isPostgres()) return Statement::appendLiteral(value, out);
  // In an encoding whose characters can end in the byte of a backslash (SJIS, BIG5, GBK), a
  // character before a backslash of the value would take it: such a value is sent only after the
  // session's encoding has been read again (a function may have changed it unseen).
  if (backslashFollowsNonAscii(value.text)) owner_->forgetSessionText();
  // The session's standard_conforming_strings can change unseen as well: the value is written so
  // that it reads the same either way.
  return appendPostgresLiteral(value, BackslashReading::Either, out, diagnostics_);
}

// ---- binding parameters -------------------------------------------------------------------------

SQLRETURN ODBCRepeaterStatement::bindParameter(SQLUSMALLINT parameter, SQLSMALLINT ioType, SQLSMALLINT cType,
                                               SQLSMALLINT sqlType, SQLULEN columnSize, SQLSMALLINT decimalDigits,
                                               SQLPOINTER value, SQLLEN bufferLength, SQLLEN* indicator) {
  if (!bindsParameters())
    return Statement::bindParameter(parameter, ioType, cType, sqlType, columnSize, decimalDigits, value, bufferLength,
                                    indicator);
  if (isDetached()) return refuseDetached();
  RepeaterParameterBinding& b = parameterBindings_[parameter];
  b = RepeaterParameterBinding{parameter,     ioType, cType,        sqlType,   columnSize,
                               decimalDigits, value,  bufferLength, indicator, nullptr};
  const AdaptedDriverFunctions& f = functions();
  if (f.SQLBindParameter == nullptr) return missing("// could not find bind parameter function");
  const RepeaterLock lock(*owner_);
  // An ANSI driver knows the character types without the W.
  const SQLSMALLINT driverSqlType = owner_->driverTakesWideData() ? sqlType : narrowSqlType(sqlType);
  const SQLSMALLINT clientType = cType == SQL_C_DEFAULT ? owner_->getDefaultCType(sqlType) : cType;
  if (ioType == SQL_PARAM_INPUT && writesValueItself(clientType, sqlType)) {
    // A fixed-size value: the client's array holds it at its C type's size, whatever the length.
    b.shadow = std::make_unique<ParameterShadow>(WrittenValue{parameter, clientType, sqlType}, value,
                                                 static_cast<SQLLEN>(cTypeTraits(clientType).size), indicator);
    b.shadow->reserve();
    return f.SQLBindParameter(driverStatement_, parameter, ioType, SQL_C_CHAR, driverSqlType, columnSize, decimalDigits,
                              b.shadow->driverValue(), b.shadow->driverLength(), b.shadow->driverIndicator());
  }
  const std::optional<ClientText> form = shadowFormOf(cType, sqlType);
  if (!form)
    return f.SQLBindParameter(driverStatement_, parameter, ioType, cType, driverSqlType, columnSize, decimalDigits,
                              value, bufferLength, indicator);
  // Text the driver cannot take as the client holds it goes through buffers of ours, filled at each
  // execution.
  b.shadow = std::make_unique<ParameterShadow>(*form, ioType, value, bufferLength, indicator);
  b.shadow->reserve();
  return f.SQLBindParameter(driverStatement_, parameter, ioType, SQL_C_CHAR, driverSqlType, columnSize, decimalDigits,
                            b.shadow->driverValue(), b.shadow->driverLength(), b.shadow->driverIndicator());
}

bool ODBCRepeaterStatement::prepareBoundParameters() {
  const BoundArrayLayout layout = parameterLayout();
  const AdaptedDriverFunctions& f = functions();
  refusedRows_.clear();
  rowOperations_.clear();
  // A value the driver's characters cannot hold fails its own row, as the server would fail it.
  std::vector<TextFault> rowFaults(std::max<SQLULEN>(layout.rows, 1));
  for (auto& [number, b] : parameterBindings_) {
    if (!b.shadow || !usedByText(b)) continue;
    TextFault fault;
    if (!b.shadow->fill(layout, driverCodePage(), fault, &rowFaults)) {
      (void)postTextFault(fault);
      return false;
    }
    if (f.SQLBindParameter != nullptr)
      (void)f.SQLBindParameter(driverStatement_, number, b.ioType, SQL_C_CHAR,
                               owner_->driverTakesWideData() ? b.sqlType : narrowSqlType(b.sqlType), b.columnSize,
                               b.decimalDigits, b.shadow->driverValue(), b.shadow->driverLength(),
                               b.shadow->driverIndicator());
  }
  const SQLUSMALLINT* clientOperations = getAppParamDesc()->getArrayStatusPtr();
  for (SQLULEN r = 0; r < rowFaults.size(); ++r) {
    if (rowFaults[r].state.empty() || (clientOperations != nullptr && clientOperations[r] == SQL_PARAM_IGNORE))
      continue;
    if (rowOperations_.empty()) {
      rowOperations_.assign(layout.rows, SQL_PARAM_PROCEED);
      if (clientOperations != nullptr) std::copy_n(clientOperations, layout.rows, rowOperations_.begin());
    }
    rowOperations_[r] = SQL_PARAM_IGNORE;
    refusedRows_.push_back({r, std::move(rowFaults[r])});
  }
  return true;
}

const SQLUSMALLINT* ODBCRepeaterStatement::rowOperations() const {
  return rowOperations_.empty() ? getAppParamDesc()->getArrayStatusPtr() : rowOperations_.data();
}

SQLRETURN ODBCRepeaterStatement::reportRefusedRows(SQLRETURN rc) {
  if (refusedRows_.empty()) return rc;
  // The driver's records of the rows it ran come first; each refused row's joins them, naming it.
  takeDriverRecords(true);
  SQLUSMALLINT* statuses = getImpParamDesc()->getArrayStatusPtr();
  for (const RefusedRow& refused : refusedRows_) {
    if (isTracing()) trace("// row " + std::to_string(refused.row + 1) + " not sent: " + refused.fault.message);
    const SQLLEN row = rowOperations_.size() > 1 ? static_cast<SQLLEN>(refused.row) + 1 : SQL_NO_ROW_NUMBER;
    // In row order already: appended, they need no moving of the records before them.
    diagnostics_.appendDiagnostic(refused.fault.state.c_str(), 0, refused.fault.message.c_str(), -1, row);
    if (statuses != nullptr) statuses[refused.row] = SQL_PARAM_ERROR;
  }
  recordsTaken_ = true;
  if (SQLULEN* processed = getImpParamDesc()->getRowsProcessedPtr(); processed != nullptr) {
    // Every row up to the last refused one, and where the rows ran to the end, up to the last row
    // the client did not leave out.
    SQLULEN reached = refusedRows_.back().row + 1;
    if (succeeded(rc) || rc == SQL_NO_DATA) {
      const SQLUSMALLINT* clientOperations = getAppParamDesc()->getArrayStatusPtr();
      for (SQLULEN r = rowOperations_.size(); r > reached; --r)
        if (clientOperations == nullptr || clientOperations[r - 1] != SQL_PARAM_IGNORE) {
          reached = r;
          break;
        }
    }
    *processed = std::max(*processed, reached);
  }
  if (succeeded(rc) || rc == SQL_NO_DATA) return SQL_SUCCESS_WITH_INFO;
  return rc;
}

// The adapted driver takes a text parameter up to its first NUL, whatever length the client gave,
// and would store the rest of the value nowhere: such a value is refused before it is sent.
std::size_t ODBCRepeaterStatement::textUnitOf(const RepeaterParameterBinding& b) const {
  if (b.ioType == SQL_PARAM_OUTPUT) return 0;
  return textUnit(b.cType == SQL_C_DEFAULT ? owner_->getDefaultCType(b.sqlType) : b.cType);
}

SQLRETURN ODBCRepeaterStatement::refuseNulInText(SQLUSMALLINT number) {
  const std::string message = "Parameter " + std::to_string(number) +
                              " is a text that holds a NUL character, which the data source's driver would cut "
                              "there; bind it as binary data instead";
  return diagnostics_.fail("22021", 0, message.c_str());
}

bool ODBCRepeaterStatement::boundTextHoldsNul() {
  const BoundArrayLayout layout = parameterLayout();
  for (const auto& [number, b] : parameterBindings_) {
    const std::size_t unit = textUnitOf(b);
    // Without a length variable the text ends at its NUL by definition.
    if (unit == 0 || b.indicator == nullptr || !usedByText(b)) continue;
    for (SQLULEN row = 0; row < layout.rows; ++row) {
      SQLLEN given = 0;
      std::memcpy(&given, layout.indicator(b.indicator, row), sizeof given);
      const char* value = layout.element(b.value, b.bufferLength, row);
      if (given <= 0 || value == nullptr) continue;
      if (holdsNul(value, static_cast<std::size_t>(given), unit)) {
        (void)refuseNulInText(number);
        return true;
      }
    }
  }
  return false;
}

// ODBC defines no conversion for some pairs of C and SQL types, and the adapted driver need not
// refuse them (psqlODBC reads a date's structure as the integer's buffer and ends the process): they
// are refused here as on every other road, before the driver sees the execution.
SQLRETURN ODBCRepeaterStatement::refuseUnconvertedPairs() {
  for (const auto& [number, b] : parameterBindings_) {
    if (b.ioType == SQL_PARAM_OUTPUT || !usedByText(b)) continue;
    const SQLSMALLINT cType = b.cType == SQL_C_DEFAULT ? owner_->getDefaultCType(b.sqlType) : b.cType;
    if (isRefusedConversion(cType, b.sqlType)) return refuseConversion(number, cType, b.sqlType, diagnostics_);
  }
  return SQL_SUCCESS;
}

// ---- parameter names ----------------------------------------------------------------------------

// A client that names its parameters (SQL_DESC_NAME on the implementation parameter descriptor,
// which is this statement's own) binds them by name: the driver must match each value to the
// procedure's parameter of that name, not to the marker at the place of its number.
const std::string* ODBCRepeaterStatement::parameterName(SQLSMALLINT number) const {
  const DescriptorRecord* record = getImpParamDesc()->getRecord(number);
  if (record == nullptr || record->getName().empty() || record->getUnnamed() == SQL_UNNAMED) return nullptr;
  return &record->getName();
}

bool ODBCRepeaterStatement::namesParameters() const {
  for (SQLSMALLINT number = 1; number <= getImpParamDesc()->getCount(); ++number)
    if (parameterName(number) != nullptr) return true;
  return false;
}

std::map<SQLUSMALLINT, std::string> ODBCRepeaterStatement::parameterNames() const {
  std::map<SQLUSMALLINT, std::string> names;
  for (SQLSMALLINT number = 1; number <= getImpParamDesc()->getCount(); ++number)
    if (const std::string* name = parameterName(number)) names.emplace(static_cast<SQLUSMALLINT>(number), *name);
  return names;
}

SQLRETURN ODBCRepeaterStatement::refuseParameterNames() {
  return diagnostics_.fail("HYC00", 0,
                           "Named parameters cannot be passed to the data source's driver; bind them by position");
}

SQLRETURN ODBCRepeaterStatement::passParameterNames() {
  if (driverParameterNames_.empty() && !namesParameters()) return SQL_SUCCESS;
  const std::map<SQLUSMALLINT, std::string> names = parameterNames();
  const AdaptedDriverFunctions& f = functions();
  SQLHDESC driverIpd = SQL_NULL_HDESC;
  SQLRETURN rc = SQL_ERROR;
  if (f.SQLGetStmtAttr != nullptr)
    rc = f.SQLGetStmtAttr(driverStatement_, SQL_ATTR_IMP_PARAM_DESC, &driverIpd, 0, nullptr);
  else if (f.SQLGetStmtAttrW != nullptr)
    rc = f.SQLGetStmtAttrW(driverStatement_, SQL_ATTR_IMP_PARAM_DESC, &driverIpd, 0, nullptr);
  if (!succeeded(rc) || driverIpd == SQL_NULL_HDESC || f.SQLSetDescField == nullptr) return refuseParameterNames();
  // A name the client took back: the driver matches that parameter by its place again.
  for (const auto& [number, name] : driverParameterNames_) {
    if (names.contains(number)) continue;
    rc = f.SQLSetDescField(driverIpd, number, SQL_DESC_UNNAMED, reinterpret_cast<SQLPOINTER>(SQL_UNNAMED), 0);
    if (!succeeded(rc)) break;
  }
  for (const auto& [number, name] : names) {
    if (!succeeded(rc)) break;
    rc = f.SQLSetDescField(driverIpd, number, SQL_DESC_NAME, const_cast<char*>(name.c_str()), SQL_NTS);
  }
  if (!succeeded(rc)) {
    // Any of them may be on the driver now: the next execution takes back those it does not name.
    driverParameterNames_.insert(names.begin(), names.end());
    return refuseParameterNames();
  }
  driverParameterNames_ = names;
  if (isTracing()) trace("// parameter names passed: " + std::to_string(names.size()));
  return SQL_SUCCESS;
}

SQLRETURN ODBCRepeaterStatement::refuseOutputsInText(const std::string& text) {
  const std::size_t markers = markersOf(text, owner_->getSqlTextRules().backslashEscapes).size();
  const Descriptor* ipd = getImpParamDesc();
  for (SQLSMALLINT number = 1; number <= ipd->getCount() && static_cast<std::size_t>(number) <= markers; ++number) {
    const DescriptorRecord* record = ipd->getRecord(number);
    if (record == nullptr || record->getParameterType() == SQL_PARAM_INPUT) continue;
    const std::string message =
        "Parameter " + std::to_string(number) +
        (owner_->parameterModeIsSettable()
             ? " is bound for output, but this data source writes parameter values into the text "
               "(ParameterBinding=No), which gives none back; bind it as an input parameter, or use "
               "ParameterBinding=Yes. Nothing was run"
             : " is bound for output, but this data source's values are written into the text, which gives none "
               "back; bind it as an input parameter. Nothing was run");
    return diagnostics_.fail("HYC00", 0, message.c_str());
  }
  return SQL_SUCCESS;
}

void ODBCRepeaterStatement::traceParameters() const {
  if (!isTracing() || parameterBindings_.empty()) return;
  const BoundArrayLayout layout = parameterLayout();
  for (SQLULEN row = 0; row < layout.rows; ++row) {
    for (const auto& [number, b] : parameterBindings_) {
      // An output-only parameter's buffer and length hold nothing yet: they are not read.
      if (!usedByText(b) || b.ioType == SQL_PARAM_OUTPUT) continue;
      const std::size_t fixed = cTypeTraits(b.cType).size;
      const SQLLEN elementLength = fixed != 0 ? static_cast<SQLLEN>(fixed) : b.bufferLength;
      const auto* value = reinterpret_cast<const unsigned char*>(layout.element(b.value, elementLength, row));
      const SQLLEN* indicator = layout.indicator(b.indicator, row);
      // Row-wise structures need not keep their length variables aligned.
      SQLLEN given = 0;
      if (indicator != nullptr) std::memcpy(&given, indicator, sizeof given);
      std::size_t count = 0;
      if (value != nullptr && given != SQL_NULL_DATA && !isDataAtExecution(given)) {
        if (fixed != 0) {
          count = fixed;
        } else if (given >= 0) {
          count = static_cast<std::size_t>(given);
        } else if (b.cType == SQL_C_WCHAR) {
          count = wideLength(reinterpret_cast<const char16_t*>(value)) * 2;
        } else if (b.cType == SQL_C_CHAR || indicator == nullptr) {
          count = strnlen(reinterpret_cast<const char*>(value),
                          b.bufferLength > 0 ? static_cast<std::size_t>(b.bufferLength) : kTracedBytes);
        }
      }
      std::string line = "// parm (" + std::to_string(given) + "): " + std::to_string(number) + ": ";
      if (layout.rows > 1)
        line =
            "// parm row " + std::to_string(row) + " (" + std::to_string(given) + "): " + std::to_string(number) + ": ";
      line += byteDumpText(value, std::min(count, kTracedBytes));
      trace(line);
    }
  }
}

// ---- execution ----------------------------------------------------------------------------------

SQLRETURN ODBCRepeaterStatement::declareCursor(std::string&) {
  cursorDeclared_ = false;
  return SQL_SUCCESS;
}

SQLRETURN ODBCRepeaterStatement::execDirect(const SQLCHAR* text, SQLINTEGER length) {
  const RepeaterLock lock(*owner_);
  return Statement::execDirect(text, length);
}

SQLRETURN ODBCRepeaterStatement::executeQuery(std::string& text) {
  if (!owner_->isConnected()) {
    return diagnostics_.fail("08S01");
  }
  return executeTranslated(text);
}

SQLRETURN ODBCRepeaterStatement::executeTranslated(const std::string& text) {
  if (!owner_->isConnected() || isDetached()) return refuseDetached();
  if (refusedAsReadOnly(text) || refusedForEscapes(text) || refusedAsSent(text)) return SQL_ERROR;
  const RepeaterLock lock(*owner_);
  if (refusedInsideTransaction(text)) return SQL_ERROR;
  cancelRequested_ = false;
  startResult();
  (void)getImpRowDesc()->clear();
  // Values written into the text take the places of the markers: names cannot choose them.
  if (!bindsParameters() && namesParameters()) return refuseParameterNames();
  if (!bindsParameters() && failed(refuseOutputsInText(text))) return SQL_ERROR;
  // Nor may a marker stand where the session, reading backslashes otherwise than the repeater last
  // knew, finds a literal: a value's quote would end that literal there.
  if (!bindsParameters() && owner_->isPostgres() && text.find('?') != std::string::npos && !readsAlikeEitherWay(text)) {
    if (isTracing()) trace("// no values are written into a text that reads two ways: " + text);
    return diagnostics_.fail("42000", 0, kTwoWayMarkersMessage);
  }
  // The rows of values written into the text follow the client's transaction one by one (runText).
  if (bindsParameters()) {
    usedParameters_ = markersOf(text, owner_->getSqlTextRules().backslashEscapes).size();
    if (failed(refuseDataAtExecutionArray()) || failed(refuseUnconvertedPairs())) return SQL_ERROR;
    runningControl_ = owner_->transaction().follows() ? controlOf(text) : TransactionControlText{};
    if (failed(owner_->transaction().beforeText(runningControl_, diagnostics_))) return SQL_ERROR;
  }
  ReadOnlyTransaction::Work work(owner_->readOnlyTransaction(), driverStatement_, true);
  if (failed(work.begin(diagnostics_)) || failed(owner_->readySessionForText(diagnostics_))) return SQL_ERROR;
  SQLRETURN rc;
  if (bindsParameters()) {
    rc = owner_->transaction().afterText(runningControl_, runBound(owner_->transaction().sentForm(text)), diagnostics_);
  } else {
    rowRan_ = false;
    rc = Statement::executeTranslated(text);
    // Each row ran as a text of its own: the set changed what its rows did together. A set whose rows
    // kept results (or closed one) returns rows, and the driver is not asked to describe a result it
    // closed.
    if (succeeded(rc) && parameterRun_.rows > 1 && parameterRun_.affected >= 0 && !rowResultClosed_ &&
        laterResults_.empty() && !hasResultColumns())
      arrayRowCount_ = parameterRun_.affected;
  }
  work.finish(rc, [this] { return hasResultColumns(); });
  return rc;
}

SQLRETURN ODBCRepeaterStatement::runBound(const std::string& text) {
  awaitingData_ = false;
  putTarget_ = nullptr;
  putText_ = {};
  usedParameters_ = markersOf(text, owner_->getSqlTextRules().backslashEscapes).size();
  if (boundTextHoldsNul() || failed(passParameterNames()) || !prepareBoundParameters()) return SQL_ERROR;
  traceParameters();
  const bool logging = owner_->isQueryLogOn();
  if (logging) startQueryTimer();
  // The statement the driver prepared runs only for the client's SQLExecute: its SQLExecDirect of the
  // same text (which left the statement unprepared) is parsed anew, for tables that may have changed.
  const bool prepared =
      driverPrepared_ && !driverPreparedDirect_ && text == driverPreparedText_ && text == getPreparedText();
  if (isTracing()) trace((prepared ? "// repeater execute: " : "// repeater finalized query: ") + text);
  if (!refusedRows_.empty()) {
    const SQLUSMALLINT* operations = rowOperations();
    if (std::none_of(operations, operations + rowOperations_.size(),
                     [](SQLUSMALLINT operation) { return operation == SQL_PARAM_PROCEED; })) {
      // No row is left to run: nothing is sent.
      if (SQLUSMALLINT* statuses = getImpParamDesc()->getArrayStatusPtr(); statuses != nullptr)
        std::fill_n(statuses, rowOperations_.size(), static_cast<SQLUSMALLINT>(SQL_PARAM_UNUSED));
      if (SQLULEN* processed = getImpParamDesc()->getRowsProcessedPtr(); processed != nullptr) *processed = 0;
      return reportRefusedRows(SQL_ERROR);
    }
    // The driver runs the rows around them.
    (void)setDriverStatementPointer(SQL_ATTR_PARAM_OPERATION_PTR, rowOperations_.data());
  }
  SQLLEN affected = -1;
  const bool apart = runsRowsApart();
  const bool own = !apart && runsRowsInOwnTransaction(text);
  SQLRETURN rc = apart ? runRowsInTransaction(text, prepared, affected)
                 : own ? runRowsInOwnTransaction(text, prepared, affected)
                       : runArrayOnDriver(text, prepared);
  if (!refusedRows_.empty())
    (void)setDriverStatementPointer(SQL_ATTR_PARAM_OPERATION_PTR, getAppParamDesc()->getArrayStatusPtr());
  if (logging) logLongQuery(text);
  noteTextRan(text, prepared);
  rc = reportRefusedRows(finishBoundExecution(rc));
  // The rows' records came newest first: a client reads them by row.
  if (parameterLayout().rows > 1) diagnostics_.orderByRow();
  // An array changed what all its rows changed: those that ran apart each their own, those that ran
  // together as the driver's results count them one by one.
  if (succeeded(rc) && parameterLayout().rows > 1 && owner_->isPostgres() && !hasResultColumns()) {
    if (affected < 0) affected = driverRowsChanged();
    if (affected >= 0) {
      setRowCount(affected);
      arrayRowCount_ = affected;
    }
  }
  return rc;
}

SQLRETURN ODBCRepeaterStatement::runArrayOnDriver(const std::string& text, bool prepared) {
  const SQLULEN rows = parameterLayout().rows;
  if (rows <= 1 || !owner_->isPostgres()) return runOnDriver(text, prepared);
  // psqlODBC answers SQL_ERROR for an array with a failing row also where rows before it were kept
  // (with autocommit on each of its batches commits), which the statuses show: a client told that
  // the array failed would run the kept rows again. ODBC's answer for an array some of whose rows
  // ran is SQL_SUCCESS_WITH_INFO. Without a status array of the client's the driver gets one of the
  // repeater's for the call.
  SQLUSMALLINT* statuses = getImpParamDesc()->getArrayStatusPtr();
  std::vector<SQLUSMALLINT> own;
  if (statuses == nullptr) {
    own.assign(rows, SQL_PARAM_UNUSED);
    if (succeeded(setDriverStatementPointer(SQL_ATTR_PARAM_STATUS_PTR, own.data()))) statuses = own.data();
  }
  SQLRETURN rc = runOnDriver(text, prepared);
  if (!own.empty()) (void)setDriverStatementPointer(SQL_ATTR_PARAM_STATUS_PTR, nullptr);
  if (rc == SQL_ERROR && statuses != nullptr && std::any_of(statuses, statuses + rows, [](SQLUSMALLINT status) {
        return status == SQL_PARAM_SUCCESS || status == SQL_PARAM_SUCCESS_WITH_INFO;
      })) {
    if (isTracing()) trace("// rows of the array were kept: answered with info, not as failed");
    rc = SQL_SUCCESS_WITH_INFO;
    // Taken before any other call of the driver's clears them.
    takeDriverRecords();
    // Run one at a time, the rows leave a result each, the failing row's repeating the failure
    // already told: an array that returns no rows is one answer, as it is on every other road.
    const AdaptedDriverFunctions& f = functions();
    SQLSMALLINT columns = 0;
    if (!isDetached() && f.SQLNumResultCols != nullptr && f.SQLMoreResults != nullptr &&
        succeeded(f.SQLNumResultCols(driverStatement_, &columns)) && columns == 0) {
      while (succeeded(f.SQLMoreResults(driverStatement_))) {}
    }
  }
  return rc;
}

SQLRETURN ODBCRepeaterStatement::runOnDriver(const std::string& text, bool prepared) {
  if (isDetached()) return refuseDetached();
  if (!prepared) return execDirectOnDriver(text);
  if (functions().SQLExecute != nullptr) return functions().SQLExecute(driverStatement_);
  postDriverConfigurationError();
  return SQL_ERROR;
}

void ODBCRepeaterStatement::noteTextRan(const std::string& text, bool prepared) {
  if (!owner_->isPostgres()) return;
  if (owner_->readOnlyTransaction().isHeld() ||
      (prepared ? driverPreparedNamesSettings_ : AdaptedSessionText::mayChangeSettings(text)))
    owner_->forgetSessionText();
}

const TransactionControlText& ODBCRepeaterStatement::controlOf(const std::string& text) {
  if (text != controlText_) {
    const SqlTextRules rules = owner_->getSqlTextRules();
    control_ = readTransactionControl(text, rules);
    const PsqlOdbcText& sent = sentText(text);
    control_.outsideBlock = refusedInTransactionBlock(
        sent.outcome == PsqlOdbcText::Outcome::Sent ? std::string_view(sent.text) : text, rules);
    controlText_ = text;
  }
  return control_;
}

SQLRETURN ODBCRepeaterStatement::finishBoundExecution(SQLRETURN rc) {
  if (rc == SQL_NEED_DATA) {
    awaitingData_ = true;
    return rc;
  }
  awaitingData_ = false;
  putTarget_ = nullptr;
  if (rc == SQL_NO_DATA) {
    // A searched change that met no row.
    setRowCount(0);
    state_ = kStateExecuted;
    return rc;
  }
  if (!succeeded(rc)) {
    afterDriverFailure();
    return rc;
  }
  // Read before the driver's next call (the row count after every execution) clears them.
  if (rc == SQL_SUCCESS_WITH_INFO) takeDriverRecords();
  SQLLEN count = -1;
  if (!isDetached() && functions().SQLRowCount != nullptr &&
      succeeded(functions().SQLRowCount(driverStatement_, &count)))
    setRowCount(count);
  bool cut = false;
  for (const auto& [number, b] : parameterBindings_)
    if (b.shadow && usedByText(b)) cut |= b.shadow->deliverOutput(driverCodePage());
  if (cut) {
    diagnostics_.postDiagnostic("01004", 0, "", -1, -1);
    rc = SQL_SUCCESS_WITH_INFO;
  }
  state_ = kStateExecuted;
  return rc;
}

namespace {

// psqlODBC runs the rows of a parameter array as one message of the row statements joined by
// semicolons: a text whose last line holds a line comment would comment out every row after the
// first, each row's status still saying success. A line end closes the comment; one after a text
// that holds none changes nothing either.
const std::string& withLineCommentClosed(const std::string& text, std::string& holder) {
  const std::size_t lastLine = text.rfind('\n');
  if (text.find("--", lastLine == std::string::npos ? 0 : lastLine + 1) == std::string::npos) return text;
  holder = text + '\n';
  return holder;
}

}  // namespace

SQLRETURN ODBCRepeaterStatement::execDirectOnDriver(const std::string& original) {
  if (isDetached()) return refuseDetached();
  std::string holder;
  const std::string& text = owner_->isPostgres() ? withLineCommentClosed(original, holder) : original;
  driverPrepared_ = false;
  driverPreparedText_.clear();
  const AdaptedDriverFunctions& f = functions();
  if (f.SQLExecDirect != nullptr && convertsText()) {
    std::string converted;
    if (!toDriverText(text, converted)) return SQL_ERROR;
    return f.SQLExecDirect(driverStatement_, reinterpret_cast<SQLCHAR*>(converted.data()), SQL_NTS);
  }
  if (f.SQLExecDirect != nullptr)
    return f.SQLExecDirect(driverStatement_, reinterpret_cast<SQLCHAR*>(const_cast<char*>(text.c_str())), SQL_NTS);
  if (f.SQLExecDirectW != nullptr) {
    std::u16string wide = utf8ToU16String(text);
    if (isTracing()) trace("// " + byteDumpText(reinterpret_cast<const unsigned char*>(wide.data()), wide.size() * 2));
    return f.SQLExecDirectW(driverStatement_, reinterpret_cast<SQLWCHAR*>(wide.data()), SQL_NTS);
  }
  postDriverConfigurationError();
  return SQL_ERROR;
}

SQLRETURN ODBCRepeaterStatement::runCatalogText(const DriverText& driverText) {
  if (driverText.valueHoldsNul()) return refuseNulInValue();
  // Binding the values would take the place of the client's own bindings and parameter array on
  // the driver's statement. Written in, a value is a literal that psqlODBC and the server read alike
  // whatever standard_conforming_strings says (E'...' where it holds a backslash; psqlODBC reads
  // the E itself, and leaves alone what a literal holds: braces, markers); a driver without
  // backslash escapes takes its quotes doubled.
  const bool postgres = owner_->isPostgres();
  const std::string text = driverText.withLiterals([postgres](std::string_view value, std::string& out) {
    if (postgres)
      appendStringLiteral(value, BackslashReading::Either, out);
    else
      appendQuotedDoubled(value, out);
  });
  // With autocommit off psqlODBC begins a transaction for the catalog's query too. Where the client's
  // transaction holds nothing yet, the one the query began ends after it (its rows stay readable:
  // psqlODBC keeps cursors across a rollback), so that the client's first statement still begins
  // the transaction (a SET TRANSACTION after SQLColumns).
  const bool outside = owner_->isPostgres() && owner_->transaction().follows() &&
                       owner_->getAutocommit() == SQL_AUTOCOMMIT_OFF && !owner_->transaction().holdsClientWork() &&
                       !owner_->readOnlyTransaction().isHeld();
  const SQLRETURN rc = runText(text, 0);
  if (outside && succeeded(rc)) {
    owner_->endTransactionOfQuestion(true);
    // The query ran as a text of the client's would: nothing of the client's stands now.
    owner_->transaction().ended();
  }
  return rc;
}

SQLRETURN ODBCRepeaterStatement::runText(const std::string& text, SQLLEN) {
  if (isTracing()) trace("// repeater finalized query: " + text);
  (void)getImpRowDesc()->clear();
  // Rows of a parameter set carry the text the guard already read; values are literals, written where
  // psqlODBC and the server read markers alike, and cannot change what it found.
  if (!parameterRun_.active && (refusedAsReadOnly(text) || refusedAsSent(text) || refusedInsideTransaction(text)))
    return SQL_ERROR;
  if (isDetached()) return refuseDetached();
  const RepeaterLock lock(*owner_);
  const TransactionControlText control = owner_->transaction().follows() ? controlOf(text) : TransactionControlText{};
  if (failed(owner_->transaction().beforeText(control, diagnostics_))) return SQL_ERROR;
  // A row of a parameter set over a text that returns rows finds the result of the row before it
  // open, which the driver would not run another text beside: that result stays on its statement
  // and this row runs on a further one (where the driver makes none, the result closes). Only a row
  // of this run leaves one: psqlODBC asked to describe a statement it has not run since a catalog
  // call on it spins for ever.
  if (parameterRun_.active && rowRan_ && hasResultColumns()) {
    const SQLHSTMT spare = rowSucceeded_ ? spareDriverStatement() : SQL_NULL_HSTMT;
    if (spare != SQL_NULL_HSTMT) {
      rowStatements_.push_back(driverStatement_);
      driverStatement_ = spare;
    } else if (functions().SQLFreeStmt != nullptr) {
      (void)functions().SQLFreeStmt(driverStatement_, SQL_CLOSE);
      owner_->readOnlyTransaction().release(driverStatement_);
      rowResultClosed_ = true;
    }
  }
  ReadOnlyTransaction::Work work(owner_->readOnlyTransaction(), driverStatement_, true);
  if (failed(work.begin(diagnostics_)) || failed(owner_->readySessionForText(diagnostics_))) return SQL_ERROR;
  // A row of a parameter set reports its own failure beside those of the rows before it; a record
  // of the row's own (a value the driver's characters cannot hold) means the driver never ran it.
  const std::size_t recordsBefore = diagnostics_.getRecordCount();
  if (parameterRun_.active) recordsTaken_ = false;
  SQLRETURN rc = execDirectOnDriver(owner_->transaction().sentForm(text));
  const bool reachedDriver = diagnostics_.getRecordCount() == recordsBefore;
  const bool besideEarlierRows = parameterRun_.active && reachedDriver;
  // Only a row the driver ran leaves a result to close before the next: psqlODBC asked to describe
  // a statement whose result was closed since may spin for ever.
  rowRan_ = parameterRun_.active && reachedDriver;
  rowSucceeded_ = rowRan_ && succeeded(rc);
  if (reachedDriver) rowResultClosed_ = false;
  // Each row of a parameter set may change them for the next.
  noteTextRan(text, false);
  // The driver's reason, or its information, is read before the transaction ends.
  if (rc != SQL_NO_DATA && !succeeded(rc)) {
    takeDriverRecords(besideEarlierRows);
    afterDriverFailure();
  } else if (rc == SQL_SUCCESS_WITH_INFO) {
    takeDriverRecords(besideEarlierRows);
  }
  rc = owner_->transaction().afterText(control, rc, diagnostics_);
  work.finish(rc, [this] { return hasResultColumns(); });
  if (rc == SQL_NO_DATA) {
    setRowCount(0);
    return rc;
  }
  if (!succeeded(rc) || isDetached()) return rc;
  SQLLEN count = -1;
  if (functions().SQLRowCount == nullptr) {
    if (isTracing()) trace("// could not call row count function");
  } else if (succeeded(functions().SQLRowCount(driverStatement_, &count))) {
    setRowCount(count);
  }
  return rc;
}

void ODBCRepeaterStatement::executeParameterRows(const std::string& text, const std::vector<SQLULEN>& rows,
                                                 std::vector<RowOutcome>& outcomes) {
  // What the rows before the link's end did inside the client's transaction went with it.
  const bool inTransaction = owner_->transaction().isOpen();
  outcomes.clear();
  for (const SQLULEN row : rows) {
    if (owner_->linkLost()) {
      outcomes.push_back(RowOutcome{SQL_ERROR, -1, false});
      continue;
    }
    const RowRecords rowRecords(*this, static_cast<SQLLEN>(row));
    const SQLRETURN rc = executeParameterRow(text, static_cast<SQLLEN>(row));
    outcomes.push_back(RowOutcome{rc, getRowCountValue()});
  }
  if (!owner_->linkLost() || !inTransaction) return;
  if (isTracing()) trace("// the link went with the transaction: the rows that ran before are not kept");
  for (RowOutcome& outcome : outcomes)
    if (outcome.rc != SQL_ERROR) outcome = RowOutcome{SQL_ERROR, -1, false};
}

// ---- the results of a parameter set's rows ------------------------------------------------------

namespace {

// What a statement of the driver's reads its results by, and the limits its execution runs under:
// a row's statement takes them from the one the client set them on.
constexpr SQLINTEGER kRowStatementAttributes[] = {
    SQL_ATTR_QUERY_TIMEOUT,     SQL_ATTR_MAX_ROWS,
    SQL_ATTR_MAX_LENGTH,        SQL_ATTR_NOSCAN,
    SQL_ATTR_CURSOR_TYPE,       SQL_ATTR_CONCURRENCY,
    SQL_ATTR_CURSOR_SCROLLABLE, SQL_ATTR_CURSOR_SENSITIVITY,
    SQL_ATTR_KEYSET_SIZE,       SQL_ATTR_RETRIEVE_DATA,
    SQL_ATTR_USE_BOOKMARKS,     SQL_ATTR_ROW_ARRAY_SIZE,
    SQL_ATTR_ROW_BIND_TYPE,     SQL_ATTR_ROW_BIND_OFFSET_PTR,
    SQL_ATTR_ROW_STATUS_PTR,    SQL_ATTR_ROWS_FETCHED_PTR,
    SQL_ATTR_ROW_OPERATION_PTR,
};

}  // namespace

SQLHSTMT ODBCRepeaterStatement::spareDriverStatement() {
  const AdaptedDriverFunctions& f = functions();
  if (f.SQLAllocHandle == nullptr || f.SQLGetStmtAttr == nullptr || f.SQLSetStmtAttr == nullptr) return SQL_NULL_HSTMT;
  SQLHSTMT spare = SQL_NULL_HSTMT;
  if (!succeeded(f.SQLAllocHandle(SQL_HANDLE_STMT, driverConnection_, &spare))) return SQL_NULL_HSTMT;
  for (const SQLINTEGER attribute : kRowStatementAttributes) {
    SQLULEN wanted = 0;
    SQLULEN has = 0;
    if (succeeded(f.SQLGetStmtAttr(driverStatement_, attribute, &wanted, 0, nullptr)) &&
        succeeded(f.SQLGetStmtAttr(spare, attribute, &has, 0, nullptr)) && wanted != has)
      (void)f.SQLSetStmtAttr(spare, attribute, reinterpret_cast<SQLPOINTER>(wanted), 0);
  }
  if (isTracing()) trace("// repeater: the row before keeps its result; the next row runs on another statement");
  return spare;
}

void ODBCRepeaterStatement::freeKeptStatement(SQLHSTMT statement) noexcept {
  freeAdaptedStatement(statement);
  owner_->readOnlyTransaction().release(statement);
}

void ODBCRepeaterStatement::dropRowResults() noexcept {
  for (const SQLHSTMT statement : rowStatements_) freeKeptStatement(statement);
  for (const SQLHSTMT statement : laterResults_) freeKeptStatement(statement);
  rowStatements_.clear();
  laterResults_.clear();
}

SQLRETURN ODBCRepeaterStatement::rebindColumns() {
  const AdaptedDriverFunctions& f = functions();
  if (f.SQLBindCol == nullptr) return SQL_SUCCESS;
  for (const auto& [number, b] : columnBindings_) {
    const SQLRETURN rc = b.shadow
                             ? f.SQLBindCol(driverStatement_, number, SQL_C_CHAR, b.shadow->driverValue(),
                                            b.shadow->driverLength(), b.shadow->driverIndicator())
                             : f.SQLBindCol(driverStatement_, number, b.cType, b.value, b.bufferLength, b.indicator);
    if (!succeeded(rc)) return rc;
  }
  return SQL_SUCCESS;
}

SQLRETURN ODBCRepeaterStatement::finishParameterRows() {
  if (rowStatements_.empty()) return SQL_SUCCESS;
  std::vector<SQLHSTMT> results = std::move(rowStatements_);
  rowStatements_.clear();
  // The last row's statement holds a result only where that row ran and succeeded.
  if (rowSucceeded_ && hasResultColumns())
    results.push_back(driverStatement_);
  else
    freeKeptStatement(driverStatement_);
  driverStatement_ = results.front();
  laterResults_.assign(results.begin() + 1, results.end());
  rowResultClosed_ = false;
  resetRowState();
  defaultColumnsResolved_ = false;
  return rebindColumns();
}

SQLRETURN ODBCRepeaterStatement::prepare(const SQLCHAR* text, SQLINTEGER length) {
  const std::string sql = makeString(text, length);
  if (refusedAsReadOnly(sql) || refusedForEscapes(sql) || refusedAsSent(sql)) return SQL_ERROR;
  rowResultClosed_ = false;
  dropRowResults();
  driverPrepared_ = false;
  driverPreparedText_.clear();
  if (!bindsParameters()) return Statement::prepare(text, length);
  if (isDetached()) return refuseDetached();
  const RepeaterLock lock(*owner_);
  setResultSet(nullptr);
  startResult();
  // A statement the front answers itself (DESCRIBE, SET NAMES) leaves nothing for the driver.
  if (sql.empty()) return SQL_SUCCESS;
  return prepareOnDriver(sql);
}

SQLRETURN ODBCRepeaterStatement::prepareOnDriver(const std::string& text) {
  driverPreparedDirect_ = false;
  // psqlODBC takes a BEGIN it ran as a prepared statement for a transaction of its own, and with
  // autocommit on commits it after the next statement, the client's block with it: a text that
  // handles the transaction runs as written, by SQLExecDirect, at each SQLExecute.
  if (owner_->isPostgres() && controlOf(text).handlesTransaction()) {
    if (isTracing()) trace("// repeater prepare, run directly at execution: " + text);
    driverPreparedDirect_ = true;
    driverPrepared_ = true;
    driverPreparedText_ = text;
    driverPreparedNamesSettings_ = AdaptedSessionText::mayChangeSettings(text);
    preparedText_ = text;
    state_ = kStatePrepared;
    return SQL_SUCCESS;
  }
  if (isTracing()) trace("// repeater prepare: " + text);
  const AdaptedDriverFunctions& f = functions();
  std::string holder;
  const std::string& closed = owner_->isPostgres() ? withLineCommentClosed(text, holder) : text;
  SQLRETURN rc;
  if (f.SQLPrepare != nullptr) {
    std::string converted;
    if (convertsText() && !toDriverText(closed, converted)) return SQL_ERROR;
    const std::string& sent = convertsText() ? converted : closed;
    rc = f.SQLPrepare(driverStatement_, reinterpret_cast<SQLCHAR*>(const_cast<char*>(sent.c_str())), SQL_NTS);
  } else if (f.SQLPrepareW != nullptr) {
    std::u16string wide = utf8ToU16String(closed);
    rc = f.SQLPrepareW(driverStatement_, reinterpret_cast<SQLWCHAR*>(wide.data()), SQL_NTS);
  } else {
    postDriverConfigurationError();
    return SQL_ERROR;
  }
  if (!succeeded(rc)) {
    // The driver may have asked the server already (a savepoint of its own, the text parsed).
    takeDriverRecords();
    owner_->transaction().afterFailure(diagnostics_);
  }
  if (succeeded(rc)) {
    driverPrepared_ = true;
    driverPreparedText_ = text;
    driverPreparedNamesSettings_ = owner_->isPostgres() && AdaptedSessionText::mayChangeSettings(text);
    preparedText_ = text;
    state_ = kStatePrepared;
  }
  return rc;
}

SQLRETURN ODBCRepeaterStatement::execute() {
  if (!owner_->isConnected() || isDetached()) return refuseDetached();
  if (!bindsParameters()) {
    const RepeaterLock lock(*owner_);
    return Statement::execute();
  }
  if (!driverPrepared_) {
    return diagnostics_.fail("HY010");
  }
  const std::string text = driverPreparedText_;
  return executeTranslated(text);
}

// ---- data at execution --------------------------------------------------------------------------

SQLRETURN ODBCRepeaterStatement::paramData(SQLPOINTER* token) {
  const RepeaterLock lock(*owner_);
  if (!bindsParameters()) return Statement::paramData(token);
  if (isDetached()) return refuseDetached();
  const AdaptedDriverFunctions& f = functions();
  if (f.SQLParamData == nullptr) return missing("// could not find param data function");
  // The last piece runs the text: it does so inside a transaction made read-only, also when another
  // statement ended the one this execution began (with autocommit on each statement ends its own).
  ReadOnlyTransaction::Work work(owner_->readOnlyTransaction(), driverStatement_, true);
  // Another statement of the connection may have changed how the session reads text meanwhile.
  if (failed(work.begin(diagnostics_)) || failed(owner_->readySessionForText(diagnostics_)))
    return abandonDataAtExecution();
  // The shadowed value that SQLPutData filled ends here.
  if (putTarget_ != nullptr) {
    putTarget_ = nullptr;
    std::string tail;
    TextFault fault;
    if (!putConverter_.finish(driverCodePage(), tail, fault)) {
      (void)abandonDataAtExecution();
      return postTextFault(fault);
    }
    if (!tail.empty() && f.SQLPutData != nullptr)
      (void)f.SQLPutData(driverStatement_, tail.data(), static_cast<SQLLEN>(tail.size()));
  }
  SQLPOINTER driverToken = nullptr;
  const SQLRETURN rc = f.SQLParamData(driverStatement_, &driverToken);
  if (rc != SQL_NEED_DATA) {
    const SQLRETURN finished = owner_->transaction().afterText(runningControl_, finishBoundExecution(rc), diagnostics_);
    work.finish(finished, [this] { return hasResultColumns(); });
    return finished;
  }
  work.finish(rc, [] { return false; });
  SQLPOINTER clientToken = driverToken;
  for (auto& [number, b] : parameterBindings_) {
    if (!b.shadow) continue;
    if (SQLPOINTER mapped = b.shadow->clientToken(driverToken); mapped != nullptr) {
      clientToken = mapped;
      putTarget_ = b.shadow.get();
      if (const WrittenValue* written = b.shadow->written())
        putConverter_.reset(*written);
      else
        putConverter_.reset(b.shadow->form());
      if (isTracing()) trace("// driver token: " + pointerText(driverToken) + " new value: " + pointerText(mapped));
      break;
    }
  }
  if (token != nullptr) *token = clientToken;
  findPutTextParameter(clientToken);
  return rc;
}

void ODBCRepeaterStatement::findPutTextParameter(SQLPOINTER clientToken) {
  putText_ = {};
  // The token is the client's value pointer (of a row, in an array); a token that two parameters
  // share says nothing certain, and their pieces go on unchecked.
  const BoundArrayLayout layout = parameterLayout();
  int matches = 0;
  for (const auto& [number, b] : parameterBindings_) {
    for (SQLULEN row = 0; row < layout.rows; ++row) {
      if (layout.element(b.value, b.bufferLength, row) != clientToken) continue;
      if (++matches == 1) putText_ = {number, textUnitOf(b)};
      break;
    }
  }
  if (matches != 1) putText_ = {};
}

SQLRETURN ODBCRepeaterStatement::putData(SQLPOINTER data, SQLLEN lengthOrIndicator) {
  if (!bindsParameters()) return Statement::putData(data, lengthOrIndicator);
  if (isDetached()) return refuseDetached();
  const AdaptedDriverFunctions& f = functions();
  if (f.SQLPutData == nullptr) return missing("// could not find put data function");
  const RepeaterLock lock(*owner_);
  if (putText_.unit != 0 && lengthOrIndicator > 0 && data != nullptr &&
      holdsNul(data, static_cast<std::size_t>(lengthOrIndicator), putText_.unit)) {
    // The pieces sent before this one must not be stored without it: the execution ends here.
    const SQLUSMALLINT number = putText_.number;
    (void)abandonDataAtExecution();
    return refuseNulInText(number);
  }
  // A driver may reach the server with a piece (psqlODBC writes a large object's as it comes): that
  // too happens inside a read-only transaction, which the execution goes on in.
  ReadOnlyTransaction::Work work(owner_->readOnlyTransaction(), driverStatement_, true);
  if (failed(work.begin(diagnostics_))) return abandonDataAtExecution();
  SQLRETURN rc;
  if (putTarget_ != nullptr && lengthOrIndicator != SQL_NULL_DATA) {
    std::string bytes;
    TextFault fault;
    if (!putConverter_.piece(data, lengthOrIndicator, driverCodePage(), bytes, fault)) {
      // Nothing of the value is stored without the rest of it: the execution ends here.
      (void)abandonDataAtExecution();
      return postTextFault(fault);
    }
    // A piece whose characters all wait for the next one gives the driver nothing yet; an empty
    // piece of the client's goes on as it is.
    const bool waits = bytes.empty() && lengthOrIndicator != 0 && data != nullptr;
    rc = waits ? SQL_SUCCESS : f.SQLPutData(driverStatement_, bytes.data(), static_cast<SQLLEN>(bytes.size()));
  } else {
    rc = f.SQLPutData(driverStatement_, data, lengthOrIndicator);
  }
  work.finish(succeeded(rc) ? SQL_NEED_DATA : rc, [] { return false; });
  return rc;
}

SQLRETURN ODBCRepeaterStatement::abandonDataAtExecution() {
  if (functions().SQLCancel != nullptr) (void)functions().SQLCancel(driverStatement_);
  awaitingData_ = false;
  putTarget_ = nullptr;
  putText_ = {};
  return SQL_ERROR;
}

// ---- describing parameters ----------------------------------------------------------------------

SQLRETURN ODBCRepeaterStatement::describeParameter(SQLUSMALLINT parameter, SQLSMALLINT* dataType,
                                                   SQLULEN* parameterSize, SQLSMALLINT* decimalDigits,
                                                   SQLSMALLINT* nullable) {
  if (!bindsParameters())
    return Statement::describeParameter(parameter, dataType, parameterSize, decimalDigits, nullable);
  if (isDetached()) return refuseDetached();
  if (functions().SQLDescribeParam == nullptr) return missing("// could not call describe param function");
  const RepeaterLock lock(*owner_);
  const SQLRETURN rc = afterDescribing(
      functions().SQLDescribeParam(driverStatement_, parameter, dataType, parameterSize, decimalDigits, nullable));
  // Long text is offered as wide text; a type the driver did not write is left alone.
  if (succeeded(rc) && dataType != nullptr && *dataType == SQL_LONGVARCHAR) *dataType = SQL_WLONGVARCHAR;
  return rc;
}

SQLRETURN ODBCRepeaterStatement::numParams(SQLSMALLINT* count) {
  if (!bindsParameters()) return Statement::numParams(count);
  if (isDetached()) return refuseDetached();
  if (functions().SQLNumParams == nullptr) return missing("// could not find num params function");
  const RepeaterLock lock(*owner_);
  return afterDescribing(functions().SQLNumParams(driverStatement_, count));
}

}  // namespace tarnwell
