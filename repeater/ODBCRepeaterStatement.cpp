// The repeater statement's lifecycle, the calls it forwards as they are, describing and attributes.
#include "repeater/ODBCRepeaterStatement.h"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "framework/descriptors/Descriptor.h"
#include "framework/SqlTypes.h"
#include "framework/text/TextEncoding.h"
#include "repeater/AdaptedDiagnostics.h"
#include "repeater/ODBCRepeaterConnection.h"
#include "repeater/RepeaterLock.h"

namespace tarnwell {

namespace {

// Statement attributes that describe the parameter set: with substituted parameters the framework
// runs the rows itself, and the driver never sees an array.
[[nodiscard]] bool isParameterArrayAttribute(SQLINTEGER attribute) noexcept {
  switch (attribute) {
    case SQL_ATTR_PARAMSET_SIZE:
    case SQL_ATTR_PARAM_BIND_TYPE:
    case SQL_ATTR_PARAM_BIND_OFFSET_PTR:
    case SQL_ATTR_PARAM_OPERATION_PTR:
    case SQL_ATTR_PARAM_STATUS_PTR:
    case SQL_ATTR_PARAMS_PROCESSED_PTR: return true;
    default: return false;
  }
}

// A text the adapted driver writes in its own characters (`ask` fills a buffer of the size given and
// says the text's length), whole: asked again with room for all of it when the first buffer was
// short, then in UTF-8 in `text`. The driver's return code.
template <typename Ask>
SQLRETURN askWholeDriverText(SQLSMALLINT bufferLength, CodePage driverCodePage, Ask&& ask, std::string& text) {
  std::string own(std::max<std::size_t>(static_cast<std::size_t>(std::max<SQLSMALLINT>(bufferLength, 0)), 128) + 1,
                  '\0');
  SQLSMALLINT length = 0;
  SQLRETURN rc = SQL_SUCCESS;
  for (int attempt = 0; attempt < 2; ++attempt) {
    length = 0;
    rc = ask(own.data(), static_cast<SQLSMALLINT>(std::min<std::size_t>(own.size(), 32767)), &length);
    if (!succeeded(rc) || length < 0 || static_cast<std::size_t>(length) < own.size()) break;
    own.assign(static_cast<std::size_t>(length) + 1, '\0');
  }
  if (succeeded(rc))
    text = driverTextToUtf8(std::string_view(own.data(), strnlen(own.data(), own.size())), driverCodePage);
  return rc;
}

// The rowset's layout, which the shadowed column buffers follow.
[[nodiscard]] bool isRowArrayAttribute(SQLINTEGER attribute) noexcept {
  return attribute == SQL_ATTR_ROW_ARRAY_SIZE || attribute == SQL_ROWSET_SIZE || attribute == SQL_ATTR_ROW_BIND_TYPE ||
         attribute == SQL_ATTR_ROW_BIND_OFFSET_PTR;
}

// The server's "query canceled": its cancel request and its statement timeout alike.
constexpr const char* kServerCancelState = "57014";

// The four descriptor handles are this statement's own objects; the driver must never be handed one.
[[nodiscard]] bool isDescriptorAttribute(SQLINTEGER attribute) noexcept {
  return attribute == SQL_ATTR_APP_ROW_DESC || attribute == SQL_ATTR_APP_PARAM_DESC ||
         attribute == SQL_ATTR_IMP_ROW_DESC || attribute == SQL_ATTR_IMP_PARAM_DESC;
}

}  // namespace

ODBCRepeaterStatement::ODBCRepeaterStatement(ODBCRepeaterConnection* owner)
    : Statement(owner),
      owner_(owner),
      driverConnection_(owner->getDriverConnectionHandle()),
      includeViews_(owner->getIncludeViewsOption()) {
  const RepeaterLock lock(*owner_);
  if (!owner_->isConnected() || driverConnection_ == SQL_NULL_HDBC) throw std::runtime_error("no adapted connection");
  const AdaptedDriverFunctions& f = functions();
  SQLRETURN rc = SQL_ERROR;
  SQLHSTMT made = SQL_NULL_HSTMT;
  if (f.SQLAllocHandle != nullptr) rc = f.SQLAllocHandle(SQL_HANDLE_STMT, driverConnection_, &made);
  // An ODBC 2 driver, or one whose new-style allocation failed, may still allocate the old way.
  if (!succeeded(rc) && f.SQLAllocStmt != nullptr) {
    made = SQL_NULL_HSTMT;
    rc = f.SQLAllocStmt(driverConnection_, &made);
  }
  driverStatement_ = made;
  if (!succeeded(rc) || made == SQL_NULL_HSTMT) {
    driverStatement_ = SQL_NULL_HSTMT;
    owner_->postStatementAllocationFailure(f.SQLAllocHandle == nullptr && f.SQLAllocStmt == nullptr);
    throw std::runtime_error("the adapted driver made no statement");
  }
  owner_->registerStatement(this);
}

ODBCRepeaterStatement::~ODBCRepeaterStatement() {
  if (isTracing()) trace("// repeater stmt destructor");
  const RepeaterLock lock(*owner_);
  owner_->unregisterStatement(this);
  // Its result closes with it.
  const SQLHSTMT statement = driverStatement_;
  dropRowResults();
  freeDriverStatement();
  owner_->readOnlyTransaction().release(statement);
}

const AdaptedDriverFunctions& ODBCRepeaterStatement::functions() const noexcept { return owner_->functions(); }

bool ODBCRepeaterStatement::bindsParameters() const noexcept { return owner_->usesParameterBinding(); }

bool ODBCRepeaterStatement::convertsText() const { return !isUtf8CodePage(driverCodePage()); }

std::optional<ClientText> ODBCRepeaterStatement::shadowFormOf(SQLSMALLINT cType, SQLSMALLINT sqlType) const {
  const SQLSMALLINT clientType = cType == SQL_C_DEFAULT ? owner_->getDefaultCType(sqlType) : cType;
  if (clientType == SQL_C_WCHAR && (!owner_->driverTakesWideData() || convertsText())) return ClientText::Utf16;
  if (clientType == SQL_C_CHAR && convertsText()) return ClientText::Utf8;
  return std::nullopt;
}

bool ODBCRepeaterStatement::writesValueItself(SQLSMALLINT cType, SQLSMALLINT sqlType) const {
  // psqlODBC writes a real with seven digits, which another real, or the decimal a column keeps, need
  // not read back as; and a timestamp it sends as characters without its fraction.
  if (!owner_->isPostgres()) return false;
  const ValueFamily family = cTypeTraits(cType).family;
  return cType == SQL_C_FLOAT || (family == ValueFamily::Timestamp && isTextType(sqlType));
}

bool ODBCRepeaterStatement::toDriverText(std::string_view text, std::string& out) {
  TextFault fault;
  if (utf8ToDriverText(text, driverCodePage(), out, fault)) return true;
  (void)postTextFault(fault);
  return false;
}

SQLRETURN ODBCRepeaterStatement::postTextFault(const TextFault& fault) {
  if (isTracing()) trace("// not sent: " + fault.message);
  return diagnostics_.fail(fault.state.c_str(), 0, fault.message.c_str());
}

CodePage ODBCRepeaterStatement::driverCodePage() const { return owner_->getDatabaseCodePage(); }

bool ODBCRepeaterStatement::isDetached() const noexcept {
  return driverStatement_ == SQL_NULL_HSTMT || owner_->linkLost();
}

SQLRETURN ODBCRepeaterStatement::refuseDetached() { return owner_->refuseLostLink(diagnostics_); }

SQLRETURN ODBCRepeaterStatement::missing(const char* traceLine) const {
  if (isTracing()) trace(traceLine);
  return SQL_ERROR;
}

void ODBCRepeaterStatement::postDriverConfigurationError() {
  diagnostics_.postDiagnostic("HY000", 100, "Driver configuration error", -1, -1);
  owner_->writeErrorLog("Driver configuration error");
}

void ODBCRepeaterStatement::takeDriverRecords(bool besideEarlierRows) {
  if (recordsTaken_ || (!besideEarlierRows && !diagnostics_.isEmpty())) return;
  recordsTaken_ = true;
  // The records of the call that met the link's end are read all the same: they say why.
  if (driverStatement_ == SQL_NULL_HSTMT) return;
  const bool tracing = isTracing();
  if (tracing) {
    trace("// SQLGetDiagRec_U");
    switch (adaptedDiagnosticsRoad(functions())) {
      case AdaptedDiagnosticsRoad::Narrow: trace("// native mbs"); break;
      case AdaptedDiagnosticsRoad::Wide: trace("// native wide"); break;
      case AdaptedDiagnosticsRoad::None: trace("// could not call error function"); break;
      case AdaptedDiagnosticsRoad::Odbc2: break;
    }
  }
  const std::size_t before = diagnostics_.getRecordCount();
  postAdaptedRecords(functions(), SQL_HANDLE_STMT, driverStatement_, diagnostics_, driverCodePage());
  const std::size_t posted = diagnostics_.getRecordCount() - before;
  owner_->readLinkState(diagnostics_, posted);
  // A failure in other words may still be the link's: the driver knows without asking the server.
  bool failure = false;
  for (std::size_t n = 1; n <= posted; ++n)
    failure = failure || !diagnostics_.getRecord(static_cast<SQLSMALLINT>(n))->getSqlstate().starts_with("01");
  if (failure) owner_->checkLinkAfterFailure(diagnostics_);
  DiagnosticRecord* first = diagnostics_.getRecord(static_cast<SQLSMALLINT>(before + 1));
  if (first != nullptr && first->getSqlstate() == kServerCancelState) first->setSqlstate(interruptionState());
  if (tracing) trace("// SQLGetDiagRec_U complete");
}

const char* ODBCRepeaterStatement::interruptionState() const {
  // The server names every interruption alike; ODBC tells the client's cancel from the query
  // timeout it set (the driver keeps the attribute, and is asked only now, after its records).
  if (cancelRequested_) return "HY008";
  SQLULEN seconds = 0;
  const AdaptedDriverFunctions& f = functions();
  SQLRETURN rc = SQL_ERROR;
  if (f.SQLGetStmtAttr != nullptr)
    rc = f.SQLGetStmtAttr(driverStatement_, SQL_ATTR_QUERY_TIMEOUT, &seconds, 0, nullptr);
  else if (f.SQLGetStmtAttrW != nullptr)
    rc = f.SQLGetStmtAttrW(driverStatement_, SQL_ATTR_QUERY_TIMEOUT, &seconds, 0, nullptr);
  return succeeded(rc) && seconds > 0 ? "HYT00" : kServerCancelState;
}

void ODBCRepeaterStatement::afterDriverFailure() {
  takeDriverRecords();
  owner_->checkLinkAfterFailure(diagnostics_);
}

void ODBCRepeaterStatement::freeAdaptedStatement(SQLHSTMT statement) const noexcept {
  const AdaptedDriverFunctions& f = functions();
  if (f.SQLFreeHandle != nullptr)
    (void)f.SQLFreeHandle(SQL_HANDLE_STMT, statement);
  else if (f.SQLFreeStmt != nullptr)
    (void)f.SQLFreeStmt(statement, SQL_DROP);
}

void ODBCRepeaterStatement::freeDriverStatement() noexcept {
  if (driverStatement_ == SQL_NULL_HSTMT) return;
  freeAdaptedStatement(driverStatement_);
  driverStatement_ = SQL_NULL_HSTMT;
}

void ODBCRepeaterStatement::detachFromDriver() noexcept {
  dropRowResults();
  freeDriverStatement();
  driverPrepared_ = false;
  awaitingData_ = false;
  putTarget_ = nullptr;
}

// ---- freeing and closing ------------------------------------------------------------------------

SQLRETURN ODBCRepeaterStatement::freeStmt(SQLUSMALLINT option) {
  if (isTracing()) trace("// freeStmt");
  const RepeaterLock lock(*owner_);
  const AdaptedDriverFunctions& f = functions();
  SQLRETURN rc = SQL_SUCCESS;
  // A result the driver read from a server cursor closes now.
  const SQLHSTMT statement = driverStatement_;
  if (option == SQL_DROP) {
    // Freeing a statement whose adapted statement is already gone frees nothing a second time.
    if (driverStatement_ != SQL_NULL_HSTMT && f.SQLFreeHandle == nullptr && f.SQLFreeStmt == nullptr)
      rc = missing("// could not call free stmt function");
    dropRowResults();
    freeDriverStatement();
  } else if (!isDetached()) {
    rc = f.SQLFreeStmt != nullptr ? f.SQLFreeStmt(driverStatement_, option)
                                  : missing("// could not call free stmt function");
  } else {
    recordsTaken_ = true;  // the driver was not asked: its records are a call's before this one
  }
  if (option == SQL_CLOSE || option == SQL_DROP) owner_->readOnlyTransaction().release(statement);
  // The bindings of the option go whatever the driver answered.
  switch (option) {
    case SQL_CLOSE: startResult(); break;
    case SQL_DROP:
      parameterBindings_.clear();
      columnBindings_.clear();
      shadowedColumnsBound_ = false;
      defaultColumnsBound_ = false;
      (void)Statement::freeStmt(SQL_DROP);
      break;
    case SQL_UNBIND:
      columnBindings_.clear();
      shadowedColumnsBound_ = false;
      defaultColumnsBound_ = false;
      (void)Statement::freeStmt(SQL_UNBIND);
      break;
    case SQL_RESET_PARAMS:
      parameterBindings_.clear();
      (void)Statement::freeStmt(SQL_RESET_PARAMS);
      break;
    default: break;
  }
  diagnostics_.clear();
  return rc;
}

SQLRETURN ODBCRepeaterStatement::closeCursor() {
  if (isDetached()) return refuseDetached();
  startResult();
  if (functions().SQLCloseCursor == nullptr) return missing("// could not call close cursor function");
  const RepeaterLock lock(*owner_);
  const SQLRETURN rc = functions().SQLCloseCursor(driverStatement_);
  owner_->readOnlyTransaction().release(driverStatement_);
  return rc;
}

SQLRETURN ODBCRepeaterStatement::cancel() {
  diagnostics_.clear();
  cancelRequested_ = true;
  // No lock: the statement to be cancelled is running on another thread and holds it.
  if (parameterRun_.active) (void)Statement::cancel();
  awaitingData_ = false;
  putTarget_ = nullptr;
  if (isDetached()) {
    recordsTaken_ = true;
    return SQL_SUCCESS;
  }
  if (functions().SQLCancel == nullptr) return missing("// could not find cancel function");
  return functions().SQLCancel(driverStatement_);
}

// ---- attributes ---------------------------------------------------------------------------------

SQLRETURN ODBCRepeaterStatement::setStmtAttr(SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER stringLength) {
  if (isDescriptorAttribute(attribute)) return Statement::setStmtAttr(attribute, value, stringLength);
  if (isParameterArrayAttribute(attribute) && !bindsParameters())
    return Statement::setStmtAttr(attribute, value, stringLength);
  if (isDetached()) return refuseDetached();
  const AdaptedDriverFunctions& f = functions();
  SQLRETURN rc;
  if (f.SQLSetStmtAttr != nullptr)
    rc = f.SQLSetStmtAttr(driverStatement_, attribute, value, stringLength);
  else if (f.SQLSetStmtAttrW != nullptr)
    rc = f.SQLSetStmtAttrW(driverStatement_, attribute, value, stringLength);
  else
    return missing("// could not stmt set attribute function");
  // The array layouts that this statement's own conversions follow are kept here as well, and how
  // the catalog calls' names are read (ODBCRepeaterStatementResults.cpp).
  if (succeeded(rc) &&
      (isParameterArrayAttribute(attribute) || isRowArrayAttribute(attribute) || attribute == SQL_ATTR_METADATA_ID)) {
    (void)Statement::setStmtAttr(attribute, value, stringLength);
    diagnostics_.clear();
  }
  return rc;
}

SQLRETURN ODBCRepeaterStatement::getStmtAttr(SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER bufferLength,
                                             SQLINTEGER* stringLength) {
  if (isDescriptorAttribute(attribute) || (isParameterArrayAttribute(attribute) && !bindsParameters()))
    return Statement::getStmtAttr(attribute, value, bufferLength, stringLength);
  if (isDetached()) return refuseDetached();
  const AdaptedDriverFunctions& f = functions();
  if (f.SQLGetStmtAttr != nullptr)
    return f.SQLGetStmtAttr(driverStatement_, attribute, value, bufferLength, stringLength);
  if (f.SQLGetStmtAttrW != nullptr)
    return f.SQLGetStmtAttrW(driverStatement_, attribute, value, bufferLength, stringLength);
  return missing("// could not stmt get attribute function");
}

// ---- describing ---------------------------------------------------------------------------------

SQLRETURN ODBCRepeaterStatement::readyForDescription() {
  if (bindsParameters() || state_ != kStatePrepared || preparedText_.empty()) return SQL_SUCCESS;
  if (driverPrepared_ && driverPreparedText_ == preparedText_) return SQL_SUCCESS;
  const RepeaterLock lock(*owner_);
  const std::string text = preparedText_;
  const SQLRETURN rc = prepareOnDriver(text);
  if (!succeeded(rc)) afterDriverFailure();
  return rc;
}

SQLRETURN ODBCRepeaterStatement::numResultCols(SQLSMALLINT* count) {
  if (isDetached()) return refuseDetached();
  if (functions().SQLNumResultCols == nullptr) return missing("// could not find num result cols function");
  if (const SQLRETURN ready = readyForDescription(); !succeeded(ready)) return ready;
  // A prepared text of transaction control waits for its execution without the driver: it has no
  // columns. Nor has a parameter set whose last rows never reached the driver after a row's result
  // was closed.
  if ((driverPreparedDirect_ && state_ == kStatePrepared) || rowResultClosed_) {
    if (count != nullptr) *count = 0;
    return SQL_SUCCESS;
  }
  return afterDescribing(functions().SQLNumResultCols(driverStatement_, count));
}

SQLRETURN ODBCRepeaterStatement::rowCount(SQLLEN* count) {
  // The count of the execution that met the link's end is the statement's own to answer.
  if (owner_->linkLost() && !arrayRowCount_) {
    recordsTaken_ = true;  // the driver's records are those of a call before this one
    return Statement::rowCount(count);
  }
  if (isDetached()) return refuseDetached();
  if (arrayRowCount_) {
    if (count != nullptr) *count = *arrayRowCount_;
    return SQL_SUCCESS;
  }
  if (functions().SQLRowCount == nullptr) return missing("// could not find row count function");
  // psqlODBC answers success without a count after an execution it failed: the client's variable
  // says "none" rather than whatever it held.
  if (count != nullptr) *count = -1;
  return functions().SQLRowCount(driverStatement_, count);
}

SQLRETURN ODBCRepeaterStatement::describeCol(SQLUSMALLINT column, SQLCHAR* name, SQLSMALLINT bufferLength,
                                             SQLSMALLINT* nameLength, SQLSMALLINT* dataType, SQLULEN* columnSize,
                                             SQLSMALLINT* decimalDigits, SQLSMALLINT* nullable) {
  if (isDetached()) return refuseDetached();
  if (const SQLRETURN ready = readyForDescription(); !succeeded(ready)) return ready;
  const AdaptedDriverFunctions& f = functions();
  if (f.SQLDescribeCol != nullptr && !convertsText())
    return afterDescribing(f.SQLDescribeCol(driverStatement_, column, name, bufferLength, nameLength, dataType,
                                            columnSize, decimalDigits, nullable));
  if (f.SQLDescribeCol != nullptr) {
    // The whole name in the driver's characters, then in UTF-8.
    std::string text;
    const SQLRETURN rc = askWholeDriverText(
        bufferLength, driverCodePage(),
        [&](char* buffer, SQLSMALLINT size, SQLSMALLINT* length) {
          return afterDescribing(f.SQLDescribeCol(driverStatement_, column, reinterpret_cast<SQLCHAR*>(buffer), size,
                                                  length, dataType, columnSize, decimalDigits, nullable));
        },
        text);
    if (!succeeded(rc)) return rc;
    if (placeUtf8(name, nameLength, text, bufferLength)) {
      diagnostics_.postDiagnostic("01004", 0, "", -1, -1);
      return SQL_SUCCESS_WITH_INFO;
    }
    return rc;
  }
  if (f.SQLDescribeColW == nullptr) return missing("// could not find describe column function");
  // The whole name in UTF-16, asked again when the first buffer was short; the caller gets UTF-8
  // and its length in bytes.
  std::vector<SQLWCHAR> wide(
      std::max<std::size_t>(static_cast<std::size_t>(std::max<SQLSMALLINT>(bufferLength, 0)), 128) + 1);
  SQLSMALLINT units = 0;
  SQLRETURN rc = SQL_SUCCESS;
  for (int attempt = 0; attempt < 2; ++attempt) {
    units = 0;
    rc = afterDescribing(f.SQLDescribeColW(driverStatement_, column, wide.data(),
                                           static_cast<SQLSMALLINT>(std::min<std::size_t>(wide.size(), 32767)), &units,
                                           dataType, columnSize, decimalDigits, nullable));
    if (!succeeded(rc) || units < 0 || static_cast<std::size_t>(units) < wide.size()) break;
    wide.assign(static_cast<std::size_t>(units) + 1, 0);
  }
  if (!succeeded(rc)) return rc;
  const std::size_t count =
      std::min<std::size_t>(static_cast<std::size_t>(std::max<SQLSMALLINT>(units, 0)), wideLength(wide.data()));
  const std::string text = utf16ToString(reinterpret_cast<const char16_t*>(wide.data()), count);
  if (placeUtf8(name, nameLength, text, bufferLength)) {
    diagnostics_.postDiagnostic("01004", 0, "", -1, -1);
    return SQL_SUCCESS_WITH_INFO;
  }
  return rc;
}

SQLRETURN ODBCRepeaterStatement::colAttribute(SQLUSMALLINT column, SQLUSMALLINT field, SQLPOINTER characterAttribute,
                                              SQLSMALLINT bufferLength, SQLSMALLINT* stringLength,
                                              SQLLEN* numericAttribute) {
  if (isDetached()) return refuseDetached();
  if (const SQLRETURN ready = readyForDescription(); !succeeded(ready)) return ready;
  // ODBC 2's names of the fields ODBC 3 renamed reach the adapted driver by their ODBC 3 names, as a
  // Driver Manager passes them to a driver of ODBC 3 (which need not know the old ones).
  if (field == SQL_COLUMN_COUNT || field == SQL_DESC_COUNT) {
    // The count belongs to the result, not to a column: known without asking the driver about one
    // (psqlODBC refuses it, HY092, for a column it has described).
    SQLSMALLINT count = 0;
    const SQLRETURN rc = numResultCols(&count);
    if (succeeded(rc) && numericAttribute != nullptr) *numericAttribute = count;
    return rc;
  }
  if (field == SQL_COLUMN_NAME) field = SQL_DESC_NAME;
  if (field == SQL_COLUMN_NULLABLE) field = SQL_DESC_NULLABLE;
  const SQLRETURN rc =
      adaptedColAttribute(column, field, characterAttribute, bufferLength, stringLength, numericAttribute);
  // Only a plain success: the questions below would take the place of the driver's records.
  if (field != SQL_DESC_OCTET_LENGTH || numericAttribute == nullptr || rc != SQL_SUCCESS) return rc;
  // The adapted driver counts a text's bytes in its own encoding, which need not be the one the
  // client reads (UTF-8, or UTF-16 through the wide functions): a character column is given room
  // for the most bytes its characters can take in either, when the driver says less.
  SQLLEN type = 0;
  SQLLEN length = 0;
  if (adaptedColAttribute(column, SQL_DESC_CONCISE_TYPE, nullptr, 0, nullptr, &type) != SQL_SUCCESS ||
      adaptedColAttribute(column, SQL_DESC_LENGTH, nullptr, 0, nullptr, &length) != SQL_SUCCESS)
    return rc;
  if (isTextType(static_cast<SQLSMALLINT>(type)) && length > 0)
    *numericAttribute =
        std::max(*numericAttribute, resultOctetLength(static_cast<SQLSMALLINT>(type), static_cast<SQLULEN>(length), 0));
  return rc;
}

SQLRETURN ODBCRepeaterStatement::adaptedColAttribute(SQLUSMALLINT column, SQLUSMALLINT field,
                                                     SQLPOINTER characterAttribute, SQLSMALLINT bufferLength,
                                                     SQLSMALLINT* stringLength, SQLLEN* numericAttribute) {
  const AdaptedDriverFunctions& f = functions();
  const bool textField = isDescriptorTextField(static_cast<SQLSMALLINT>(field));
  if (f.SQLColAttribute != nullptr && (!textField || !convertsText()))
    return afterDescribing(f.SQLColAttribute(driverStatement_, column, field, characterAttribute, bufferLength,
                                             stringLength, numericAttribute));
  if (f.SQLColAttribute != nullptr) {
    // A text in the driver's characters, whole, then in UTF-8.
    std::string text;
    const SQLRETURN rc = askWholeDriverText(
        bufferLength, driverCodePage(),
        [&](char* buffer, SQLSMALLINT size, SQLSMALLINT* length) {
          return afterDescribing(
              f.SQLColAttribute(driverStatement_, column, field, buffer, size, length, numericAttribute));
        },
        text);
    if (!succeeded(rc)) return rc;
    if (placeUtf8(characterAttribute, stringLength, text, bufferLength)) {
      diagnostics_.postDiagnostic("01004", 0, "", -1, -1);
      return SQL_SUCCESS_WITH_INFO;
    }
    return rc;
  }
  if (f.SQLColAttributeW == nullptr) return missing("// could not find column get attribute function");
  if (!textField)
    return afterDescribing(f.SQLColAttributeW(driverStatement_, column, field, nullptr, 0, nullptr, numericAttribute));
  std::vector<SQLWCHAR> wide(
      std::max<std::size_t>(static_cast<std::size_t>(std::max<SQLSMALLINT>(bufferLength, 0)), 128) + 1);
  SQLSMALLINT bytes = 0;
  SQLRETURN rc = SQL_SUCCESS;
  for (int attempt = 0; attempt < 2; ++attempt) {
    bytes = 0;
    const auto capacity = static_cast<SQLSMALLINT>(std::min<std::size_t>(wide.size() * 2, 32766));
    rc = afterDescribing(
        f.SQLColAttributeW(driverStatement_, column, field, wide.data(), capacity, &bytes, numericAttribute));
    if (!succeeded(rc) || bytes < 0 || static_cast<std::size_t>(bytes) / 2 < wide.size()) break;
    wide.assign(static_cast<std::size_t>(bytes) / 2 + 1, 0);
  }
  if (!succeeded(rc)) return rc;
  const std::size_t count =
      std::min<std::size_t>(static_cast<std::size_t>(std::max<SQLSMALLINT>(bytes, 0)) / 2, wideLength(wide.data()));
  const std::string text = utf16ToString(reinterpret_cast<const char16_t*>(wide.data()), count);
  if (placeUtf8(characterAttribute, stringLength, text, bufferLength)) {
    diagnostics_.postDiagnostic("01004", 0, "", -1, -1);
    return SQL_SUCCESS_WITH_INFO;
  }
  return rc;
}

// ---- binding columns ----------------------------------------------------------------------------

SQLRETURN ODBCRepeaterStatement::bindCol(SQLUSMALLINT column, SQLSMALLINT cType, SQLPOINTER value, SQLLEN bufferLength,
                                         SQLLEN* indicator) {
  if (isDetached()) return refuseDetached();
  // The statement's own row descriptor keeps the binding too: the front reads it back when it
  // takes the client's bindings off for a query of its own and puts them back afterwards.
  const SQLRETURN own = Statement::bindCol(column, cType, value, bufferLength, indicator);
  if (!succeeded(own)) return own;
  diagnostics_.clear();
  const AdaptedDriverFunctions& f = functions();
  if (value == nullptr && indicator == nullptr) {
    columnBindings_.erase(column);
  } else {
    RepeaterColumnBinding& b = columnBindings_[column];
    b = RepeaterColumnBinding{column, cType, value, bufferLength, indicator, nullptr};
    // Its form follows the type of the column in each result: settled before the first fetch.
    if (cType == SQL_C_DEFAULT && convertsText()) {
      defaultColumnsBound_ = true;
      defaultColumnsResolved_ = false;
      shadowedColumnsBound_ = true;
    }
    if (const std::optional<ClientText> form = cType != SQL_C_DEFAULT ? shadowFormOf(cType, 0) : std::nullopt) {
      b.shadow = std::make_unique<ColumnShadow>(*form, value, bufferLength, indicator);
      (void)b.shadow->arrange(rowLayout());
      shadowedColumnsBound_ = true;
      if (f.SQLBindCol == nullptr) return missing("// could not find bind column function");
      return f.SQLBindCol(driverStatement_, column, SQL_C_CHAR, b.shadow->driverValue(), b.shadow->driverLength(),
                          b.shadow->driverIndicator());
    }
  }
  defaultColumnsBound_ = convertsText() && std::any_of(columnBindings_.begin(), columnBindings_.end(),
                                                       [](const auto& e) { return e.second.cType == SQL_C_DEFAULT; });
  shadowedColumnsBound_ = defaultColumnsBound_ || std::any_of(columnBindings_.begin(), columnBindings_.end(),
                                                              [](const auto& e) { return e.second.shadow != nullptr; });
  if (f.SQLBindCol == nullptr) return missing("// could not find bind column function");
  return f.SQLBindCol(driverStatement_, column, cType, value, bufferLength, indicator);
}

BoundArrayLayout ODBCRepeaterStatement::rowLayout() const {
  const Descriptor* ard = getAppRowDesc();
  const SQLLEN* offset = ard->getBindOffsetPtr();
  return BoundArrayLayout{ard->getArraySize() > 0 ? ard->getArraySize() : 1, ard->getBindType(),
                          offset != nullptr ? *offset : 0};
}

BoundArrayLayout ODBCRepeaterStatement::parameterLayout() const {
  const Descriptor* apd = getAppParamDesc();
  const SQLLEN* offset = apd->getBindOffsetPtr();
  return BoundArrayLayout{apd->getArraySize() > 0 ? apd->getArraySize() : 1, apd->getBindType(),
                          offset != nullptr ? *offset : 0};
}

}  // namespace tarnwell
