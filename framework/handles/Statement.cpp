// Statement construction, execution, closing, cursor names and diagnostics.
#include "framework/handles/Statement.h"

#include <climits>
#include <cstdint>
#include <exception>
#include <new>

#include "framework/handles/Connection.h"
#include "framework/handles/CursorRecordset.h"
#include "framework/descriptors/Descriptor.h"
#include "framework/handles/Environment.h"
#include "framework/text/OutputBuffer.h"
#include "framework/results/Recordset.h"
#include "framework/text/SqlTextScanner.h"
#include "framework/text/TextUtil.h"
#include "framework/trace/TraceStream.h"

namespace tarnwell {

namespace {

// Descriptor kinds of a statement's own descriptors.
constexpr SQLINTEGER kKindApd = 1;
constexpr SQLINTEGER kKindArd = 2;
constexpr SQLINTEGER kKindIpd = 3;
constexpr SQLINTEGER kKindIrd = 4;

}  // namespace

Statement::Statement(Connection* connection)
    : connection_(connection),
      tracing_(connection->isTracing()),
      diagnostics_(connection->getEnvironment()),
      ipd_(std::make_unique<Descriptor>(connection, kKindIpd)),
      ird_(std::make_unique<Descriptor>(connection, kKindIrd)),
      implicitApd_(std::make_unique<Descriptor>(connection, kKindApd)),
      implicitArd_(std::make_unique<Descriptor>(connection, kKindArd)) {
  currentApd_ = implicitApd_.get();
  currentArd_ = implicitArd_.get();
}

void Statement::clearDiagnosticsOfChain() noexcept {
  for (Statement* s = this; s != nullptr; s = s->recordsSource_) {
    s->diagnostics_.clear();
    s->recordsTaken_ = false;
  }
}

Statement::~Statement() {
  // An application descriptor set as APD or ARD belongs to the application, not to us; it only
  // has to forget this statement.
  if (currentApd_ != implicitApd_.get()) currentApd_->detachStatement(this);
  if (currentArd_ != implicitArd_.get() && currentArd_ != currentApd_) currentArd_->detachStatement(this);
  // The order the descriptors and the result have always gone in.
  implicitApd_.reset();
  implicitArd_.reset();
  ipd_.reset();
  ird_.reset();
  resultSet_.reset();
}

void Statement::releaseAppDescriptor(Descriptor* descriptor) noexcept {
  if (currentApd_ == descriptor) currentApd_ = implicitApd_.get();
  if (currentArd_ == descriptor) currentArd_ = implicitArd_.get();
}

// ---- environment access ---------------------------------------------------------------------

TraceStream& Statement::getTraceStream() const { return connection_->getTraceStream(); }

Environment* Statement::getEnvironment() const { return connection_->getEnvironment(); }

void Statement::trace(std::string_view line) const { getTraceStream().writeLine(line); }

void Statement::setResultSet(std::unique_ptr<Recordset> recordset) noexcept {
  resultSet_.reset();  // the old result goes before the new one takes its place
  resultSet_ = std::move(recordset);
  if (resultSet_ != nullptr) ird_->readConversionSettings();
}

void Statement::resetForExecution() noexcept {
  // A result left over from an earlier execution or catalog call must never be read as the
  // result of this one; an execution that produces rows installs its own.
  setResultSet(nullptr);
  beforeFirst_ = true;
  afterLast_ = false;
  rowIndex_ = -1;
}

// ---- diagnostics ----------------------------------------------------------------------------

SQLRETURN Statement::getDiagRec(SQLSMALLINT recordNumber, SQLCHAR* sqlState, SQLINTEGER* nativeError, SQLCHAR* message,
                                SQLSMALLINT bufferLength, SQLSMALLINT* textLength) {
  return diagnostics_.getPrefixedDiagRec(connection_->diagnosticComponent(), recordNumber, sqlState, nativeError,
                                         message, bufferLength, textLength);
}

SQLRETURN Statement::getDiagField(SQLSMALLINT recordNumber, SQLSMALLINT identifier, SQLPOINTER info,
                                  SQLSMALLINT bufferLength, SQLSMALLINT* stringLength) {
  // Any record answers the names; a record number below 1 is refused below like every record field.
  if (recordNumber > 0 && (identifier == SQL_DIAG_CONNECTION_NAME || identifier == SQL_DIAG_SERVER_NAME)) {
    (void)copyOutCString(info, stringLength, connection_->getDataSourceName(), bufferLength,
                         getEnvironment()->getOutputNts());
    return SQL_SUCCESS;
  }
  return diagnostics_.getDiagField(recordNumber, identifier, info, bufferLength, stringLength);
}

SQLRETURN Statement::error(SQLCHAR* sqlState, SQLINTEGER* nativeError, SQLCHAR* message, SQLSMALLINT bufferLength,
                           SQLSMALLINT* textLength) {
  return diagnostics_.takePrefixedForError(connection_->diagnosticComponent(), sqlState, nativeError, message,
                                           bufferLength, textLength);
}

// ---- freeing and closing --------------------------------------------------------------------

SQLRETURN Statement::freeStmt(SQLUSMALLINT option) {
  switch (option) {
    case SQL_CLOSE: return closeResultSet();
    case SQL_DROP: {
      (void)currentArd_->setCount(0);
      (void)currentApd_->setCount(0);
      (void)ipd_->setCount(0);
      const SQLRETURN rc = closeResultSet();
      preparedText_.clear();
      return rc;
    }
    case SQL_UNBIND: (void)currentArd_->setCount(0); return SQL_SUCCESS;
    case SQL_RESET_PARAMS:
      (void)currentApd_->setCount(0);
      (void)ipd_->setCount(0);
      return SQL_SUCCESS;
    default: return diagnostics_.fail("HY092");
  }
}

SQLRETURN Statement::closeResultSet() {
  if (resultSet_ != nullptr) resultSet_->clear();
  beforeFirst_ = true;
  afterLast_ = false;
  if (cursorDeclared_) {
    (void)ird_->clear();
    fetchedRowCount_ = 0;
    (void)runText("close " + cursorName_, 0);
    // The server cursor is gone; closing again must not send a second close.
    cursorDeclared_ = false;
  }
  cursorName_.clear();
  state_ = kStateAllocated;
  return SQL_SUCCESS;
}

SQLRETURN Statement::closeCursor() {
  if (resultSet_ != nullptr) return closeResultSet();
  if (getEnvironment()->getOdbcVersion() != SQL_OV_ODBC3 || connection_->allowsCloseWithoutCursor()) {
    return SQL_SUCCESS;
  }
  return diagnostics_.fail("24000");
}

// ---- execution ------------------------------------------------------------------------------

SQLRETURN Statement::declareCursor(std::string& text) {
  cursorDeclared_ = false;
  const bool wantsCursor = concurrency_ != SQL_CONCUR_READ_ONLY || !cursorName_.empty();
  if (wantsCursor && !connection_->refusesDeclareCursor() && startsWithKeyword(text.c_str(), "select") != nullptr) {
    // The cursor name is either generated or was checked as an identifier when it was set.
    text = "declare " + ensureCursorName() + " cursor for " + text;
    cursorDeclared_ = true;
  }
  return SQL_SUCCESS;
}

SQLRETURN Statement::openCursor() {
  if (!cursorDeclared_) return SQL_SUCCESS;
  setResultSet(nullptr);
  try {
    setResultSet(std::make_unique<CursorRecordset>(this));
  } catch (const std::exception& e) {
    if (isTracing()) trace(std::string("// Exception: ") + e.what());
    return diagnostics_.fail("HY001");
  }
  setRowCount(-1);
  return SQL_SUCCESS;
}

// The base has nothing to rewrite: the text is final as it stands.
SQLRETURN Statement::executeQuery(std::string& text) { return executeTranslated(text); }

SQLRETURN Statement::execDirect(const SQLCHAR* text, SQLINTEGER length) {
  text_ = makeString(text, length);
  forgetPreparation();
  (void)ird_->clear();
  fetchedRowCount_ = 0;
  resetForExecution();
  ipd_->freeImpBuffers();
  return executeQuery(text_);
}

SQLRETURN Statement::executeCommand(const char* text) {
  // A command of the driver's own: the client's statement keeps the state it had.
  std::string command = text != nullptr ? std::string(text) : std::string();
  const std::int32_t state = state_;
  const SQLRETURN rc = executeQuery(command);
  state_ = state;
  return rc;
}

SQLRETURN Statement::execute() {
  if (isTracing()) trace("// executing prepared SQL: " + preparedText_);
  text_ = preparedText_;
  ipd_->freeImpBuffers();
  resetForExecution();
  return executeQuery(text_);
}

SQLRETURN Statement::prepare(const SQLCHAR* text, SQLINTEGER length) {
  setResultSet(nullptr);
  parameterRun_.active = false;
  preparedText_ = makeString(text, length);
  const std::size_t markerCount = findParameterMarkers(preparedText_, connection_->getSqlTextRules()).size();
  const auto markers = static_cast<std::int32_t>(std::min<std::size_t>(markerCount, INT32_MAX));
  if (markers > SHRT_MAX) {
    // The descriptor count is 16-bit; a larger count would wrap into nonsense.
    return diagnostics_.fail("HY000", 0, "Too many parameter markers");
  }
  (void)ipd_->setCount(static_cast<SQLSMALLINT>(markers));
  (void)ird_->clear();
  fetchedRowCount_ = 0;
  rowIndex_ = -1;
  beforeFirst_ = true;
  afterLast_ = false;
  if (isTracing()) trace("// prepared SQL: " + preparedText_);
  state_ = kStatePrepared;
  return SQL_SUCCESS;
}

SQLRETURN Statement::cancel() {
  diagnostics_.clear();
  // SQLCancel while the execution waits for data at execution ends that execution: the rows not
  // yet run never run, and what SQLPutData collected is dropped.
  if (parameterRun_.active) {
    parameterRun_.active = false;
    currentParameter_ = 0;
    ipd_->freeImpBuffers();
  }
  return SQL_SUCCESS;
}

SQLRETURN Statement::moreResults() {
  beforeFirst_ = true;
  afterLast_ = false;
  return SQL_NO_DATA;
}

SQLRETURN Statement::numResultCols(SQLSMALLINT* count) {
  if (count != nullptr) *count = ird_->getCount();
  return SQL_SUCCESS;
}

SQLRETURN Statement::numParams(SQLSMALLINT* count) {
  if (count != nullptr) *count = ipd_->getCount();
  return SQL_SUCCESS;
}

SQLRETURN Statement::rowCount(SQLLEN* count) {
  if (count != nullptr) *count = rowCount_;
  return SQL_SUCCESS;
}

void Statement::setRowCount(SQLLEN count) {
  rowCount_ = count;
  if (SQLULEN* processed = ird_->getRowsProcessedPtr(); processed != nullptr) {
    *processed = static_cast<SQLULEN>(count);
  }
}

// ---- cursor names ---------------------------------------------------------------------------

const std::string& Statement::ensureCursorName() {
  if (cursorName_.empty()) {
    const auto base = static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(this));
    cursorName_ = "SQL_CUR" + std::to_string(base + cursorNameCounter_);
    ++cursorNameCounter_;
  }
  return cursorName_;
}

SQLRETURN Statement::getCursorName(SQLCHAR* buffer, SQLSMALLINT bufferLength, SQLSMALLINT* nameLength) {
  const bool cut = copyOutString(buffer, nameLength, ensureCursorName(), bufferLength, true);
  return cut ? SQL_SUCCESS_WITH_INFO : SQL_SUCCESS;
}

bool Statement::isValidCursorName(std::string_view name) noexcept {
  // Cursor names are written into SQL text ("declare <name> cursor for", "where current of
  // <name>"), so only a plain identifier may pass: a letter or underscore, then letters, digits
  // and underscores.
  if (name.empty()) return false;
  const auto isAlpha = [](unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; };
  if (!isAlpha(static_cast<unsigned char>(name.front()))) return false;
  for (const char ch : name) {
    const auto c = static_cast<unsigned char>(ch);
    if (!isAlpha(c) && !(c >= '0' && c <= '9')) return false;
  }
  return true;
}

SQLRETURN Statement::setCursorName(const SQLCHAR* name, SQLSMALLINT length) {
  if (state_ >= kStateExecuted) {
    return diagnostics_.fail("24000");
  }
  std::string newName = makeString(name, length);
  const SQLUSMALLINT limit = connection_->getMaxCursorNameLen();
  if ((limit > 0 && newName.size() > limit) || !isValidCursorName(newName)) {
    return diagnostics_.fail("34000");
  }
  cursorName_ = std::move(newName);
  return SQL_SUCCESS;
}

}  // namespace tarnwell
