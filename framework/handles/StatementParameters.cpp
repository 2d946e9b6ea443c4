// Parameter values become SQL literals written into the statement text. Everything here exists so
// that a value can only ever be a value: what each value is comes from the one rendering step
// (framework/descriptors/ParameterRendering.h), the statement's dialect writes its literal, and the
// markers are found once, before any value is inserted.
#include <algorithm>
#include <cstring>

#include "framework/handles/Connection.h"
#include "framework/descriptors/Descriptor.h"
#include "framework/descriptors/ParameterBinding.h"
#include "framework/descriptors/ParameterRendering.h"
#include "framework/descriptors/DescriptorRecord.h"
#include "framework/descriptors/ValueConversion.h"
#include "framework/text/ProcedureCall.h"
#include "framework/text/SqlTextRewriter.h"
#include "framework/text/SqlTextScanner.h"
#include "framework/handles/Statement.h"
#include "framework/trace/TraceStream.h"

namespace tarnwell {

namespace {

template <class T>
T readUnaligned(const void* address) noexcept {
  // Row-wise bound structures need not align their members.
  T value;
  std::memcpy(&value, address, sizeof(T));
  return value;
}

}  // namespace

SQLRETURN Statement::appendLiteral(const RenderedParameter& value, std::string& out) {
  return appendOdbcLiteral(value, out, diagnostics_);
}

SQLRETURN Statement::runCatalogText(const DriverText& text) {
  if (text.valueHoldsNul()) return refuseNulInValue();
  return runText(text.withPlainLiterals(), 0);
}

SQLRETURN Statement::refuseNulInValue() {
  return diagnostics_.fail("22021", 0, "A name or pattern holds a NUL character, which the server cannot take");
}

const std::vector<std::size_t>& Statement::markersOf(const std::string& text, bool backslashEscapes) {
  SqlTextRules rules = connection_->getSqlTextRules();
  rules.backslashEscapes = backslashEscapes;
  // The rows of a parameter set share one text: its markers are found once.
  if (markerCache_.rules.backslashEscapes != rules.backslashEscapes ||
      markerCache_.rules.mysqlReading != rules.mysqlReading || markerCache_.text != text) {
    markerCache_.markers = findParameterMarkers(text, rules);
    markerCache_.places.clear();
    markerCache_.placesRead = false;
    markerCache_.text = text;
    markerCache_.rules = rules;
  }
  return markerCache_.markers;
}

const std::vector<MarkerPlace>& Statement::markerPlacesOf(const std::string& text, bool backslashEscapes) {
  const std::vector<std::size_t>& markers = markersOf(text, backslashEscapes);
  if (!markerCache_.placesRead) {
    markerCache_.places = markers.empty() ? std::vector<MarkerPlace>{} : findMarkerPlaces(text, markerCache_.rules);
    markerCache_.placesRead = true;
  }
  return markerCache_.places;
}

SQLRETURN Statement::substituteParameters(std::string& text, Descriptor* apd, Descriptor* ipd, SQLLEN parameterRow,
                                          char escape) {
  if (apd == nullptr || ipd == nullptr || apd->getCount() <= 0) return SQL_SUCCESS;
  // Markers are located before anything is inserted: a "?" inside a value can never become a marker.
  const std::vector<std::size_t>& markers = markersOf(text, escape == '\\');
  // A parameter that the text has no marker for is not read at all.
  const SQLSMALLINT skipped = parameterOfMarker(0) - 1;
  const auto count = static_cast<SQLSMALLINT>(
      std::min<std::size_t>(markers.size(), static_cast<std::size_t>(std::max(apd->getCount() - skipped, 0))));
  std::vector<std::string> values;
  values.reserve(static_cast<std::size_t>(count));
  // Only a number's literal depends on where its marker stands: the places are read for the first.
  const std::vector<MarkerPlace>* places = nullptr;
  for (SQLSMALLINT p = 1; p <= count; ++p) {
    RenderedParameter value = renderParameter(*apd, *ipd, static_cast<SQLSMALLINT>(p + skipped), parameterRow);
    if (value.kind == ParameterKind::Number) {
      if (places == nullptr) places = &markerPlacesOf(text, escape == '\\');
      if (static_cast<std::size_t>(p) <= places->size()) value.place = (*places)[p - 1];
    }
    std::string literal;
    if (const SQLRETURN rc = appendLiteral(value, literal); rc != SQL_SUCCESS) return rc;
    if (isTracing()) trace("// parm " + std::to_string(p) + ": " + literal);
    values.push_back(std::move(literal));
  }
  text = insertParameterValues(text, markers, values);
  return SQL_SUCCESS;
}

// ---- the parameter set of an execution ----------------------------------------------------------

namespace {

[[nodiscard]] constexpr bool rowSucceeded(SQLRETURN rc) noexcept {
  return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO || rc == SQL_NO_DATA;
}

[[nodiscard]] constexpr SQLUSMALLINT rowStatus(SQLRETURN rc) noexcept {
  if (rc == SQL_SUCCESS_WITH_INFO) return SQL_PARAM_SUCCESS_WITH_INFO;
  return rowSucceeded(rc) ? SQL_PARAM_SUCCESS : SQL_PARAM_ERROR;
}

[[nodiscard]] const SQLLEN* lengthVariableOf(const BoundParameterAddresses& addresses) noexcept {
  return addresses.indicator != nullptr ? addresses.indicator : addresses.octetLength;
}

[[nodiscard]] bool hasCollected(const DescriptorRecord* ipdRecord) noexcept {
  return ipdRecord != nullptr && (ipdRecord->getDataPtr() != nullptr || ipdRecord->getIndicatorPtr() != nullptr);
}

[[nodiscard]] bool isOutputOnly(const DescriptorRecord* ipdRecord) noexcept {
  return ipdRecord != nullptr && ipdRecord->getParameterType() == SQL_PARAM_OUTPUT;
}

[[nodiscard]] bool givesOutput(const DescriptorRecord* ipdRecord) noexcept {
  if (ipdRecord == nullptr) return false;
  const SQLSMALLINT type = ipdRecord->getParameterType();
  return type == SQL_PARAM_OUTPUT || type == SQL_PARAM_INPUT_OUTPUT;
}

void writeLength(SQLLEN* variable, SQLLEN value) noexcept {
  // Row-wise bound structures need not align their length variables.
  if (variable != nullptr) std::memcpy(variable, &value, sizeof value);
}

}  // namespace

SQLRETURN Statement::executeTranslated(const std::string& text) {
  // The text of the current execution, whichever road brought it: SQLSetPos adds rows to its table.
  if (&text != &text_) text_ = text;
  ParameterRun& run = parameterRun_;
  run = ParameterRun{};
  const SqlTextRules rules = connection_->getSqlTextRules();
  std::string call;
  if (findReturnValueCall(text, rules, call)) {
    // The function's value comes back as the call's one row; the back end writes the call as its
    // escape, and the markers left are those of the arguments.
    run.text = connection_->translateSql(call);
    run.firstParameter = 2;
  } else {
    run.text = text;
  }
  (void)declareCursor(run.text);
  const SQLULEN size = currentApd_->getArraySize();
  run.rows = size > 0 ? size : 1;
  // Only the parameters the text has markers for are read, or asked for at execution.
  const std::size_t markers = markersOf(run.text, rules.backslashEscapes).size() + (run.firstParameter - 1);
  run.parameters = static_cast<SQLSMALLINT>(std::min<std::size_t>(markers, currentApd_->getCount()));
  if (const SQLRETURN refused = checkOutputParameters(); refused != SQL_SUCCESS) return refused;
  if (const SQLRETURN refused = checkConversions(); refused != SQL_SUCCESS) return refused;
  run.active = true;
  if (SQLULEN* processed = ipd_->getRowsProcessedPtr(); processed != nullptr) *processed = 0;
  if (SQLUSMALLINT* status = ipd_->getArrayStatusPtr(); status != nullptr) {
    for (SQLULEN r = 0; r < run.rows; ++r) status[r] = SQL_PARAM_UNUSED;
  }
  return runParameterRows();
}

SQLRETURN Statement::executeParameterRow(const std::string& text, SQLLEN parameterRow) {
  // Each row gets the text with its markers: the values of one row must never be read as the
  // text of the next.
  std::string rowText = text;
  const char escape = connection_->getSqlTextRules().backslashEscapes ? '\\' : '\0';
  if (const SQLRETURN substituted = substituteParameters(rowText, currentApd_, ipd_.get(), parameterRow, escape);
      substituted != SQL_SUCCESS)
    return substituted;
  const bool logging = connection_->isQueryLogOn();
  if (logging) startQueryTimer();
  const SQLRETURN rc = runText(rowText, parameterRow);
  if (logging) logLongQuery(rowText);
  return rc;
}

Statement::RowRecords::~RowRecords() {
  DiagnosticHeader& diagnostics = statement_.diagnostics_;
  if (statement_.parameterRun_.rows > 1 && diagnostics.getRecordCount() > before_)
    diagnostics.setRowNumberOfNewest(diagnostics.getRecordCount() - before_, row_ + 1);
}

SQLSMALLINT Statement::nextParameterNeedingData() const {
  const Descriptor* apd = currentApd_;
  const SQLSMALLINT count = std::min(apd->getCount(), parameterRun_.parameters);
  for (SQLSMALLINT p = 1; p <= count; ++p) {
    const DescriptorRecord* record = apd->getRecord(p);
    if (record == nullptr || isOutputOnly(ipd_->getRecord(p))) continue;
    const SQLLEN* length =
        lengthVariableOf(boundParameterAddresses(*apd, *record, static_cast<SQLLEN>(parameterRun_.row)));
    if (length != nullptr && isDataAtExecution(readUnaligned<SQLLEN>(length)) && !hasCollected(ipd_->getRecord(p)))
      return p;
  }
  return 0;
}

SQLRETURN Statement::finishParameterRows() { return SQL_SUCCESS; }

bool Statement::takesDataAtExecution(SQLULEN row) const {
  const Descriptor* apd = currentApd_;
  const SQLSMALLINT count = std::min(apd->getCount(), parameterRun_.parameters);
  for (SQLSMALLINT p = 1; p <= count; ++p) {
    const DescriptorRecord* record = apd->getRecord(p);
    if (record == nullptr || isOutputOnly(ipd_->getRecord(p))) continue;
    const SQLLEN* length = lengthVariableOf(boundParameterAddresses(*apd, *record, static_cast<SQLLEN>(row)));
    if (length != nullptr && isDataAtExecution(readUnaligned<SQLLEN>(length))) return true;
  }
  return false;
}

void Statement::executeParameterRows(const std::string& text, const std::vector<SQLULEN>& rows,
                                     std::vector<RowOutcome>& outcomes) {
  outcomes.clear();
  for (const SQLULEN row : rows) {
    const RowRecords rowRecords(*this, static_cast<SQLLEN>(row));
    const SQLRETURN rc = executeParameterRow(text, static_cast<SQLLEN>(row));
    outcomes.push_back(RowOutcome{rc, rowCount_});
  }
}

SQLRETURN Statement::runParameterRows() {
  ParameterRun& run = parameterRun_;
  const SQLUSMALLINT* operations = currentApd_->getArrayStatusPtr();
  SQLUSMALLINT* status = ipd_->getArrayStatusPtr();
  SQLULEN* processed = ipd_->getRowsProcessedPtr();
  auto note = [&](SQLULEN r, SQLRETURN rc, SQLLEN affected, bool ran = true) {
    if (processed != nullptr) *processed = r + 1;
    if (status != nullptr) status[r] = ran ? rowStatus(rc) : SQL_PARAM_UNUSED;
    run.last = rc;
    if (rowSucceeded(rc)) {
      ++run.succeeded;
      if (rc == SQL_SUCCESS_WITH_INFO) run.withInfo = true;
      if (affected >= 0) run.affected = (run.affected < 0 ? 0 : run.affected) + affected;
    } else {
      ++run.failed;
    }
  };
  // Rows that need no data at execution go to the back end together, so that it may send them in
  // one round trip; a batch ends before a row that needs data.
  constexpr SQLULEN kBatchRows = 1000;
  std::vector<SQLULEN> batch;
  std::vector<RowOutcome> outcomes;
  while (run.row < run.rows) {
    const SQLULEN r = run.row;
    if (operations != nullptr && operations[r] == SQL_PARAM_IGNORE) {
      ++run.row;
      continue;
    }
    if (nextParameterNeedingData() != 0) {
      // The row being asked for counts as processed while its data comes.
      if (processed != nullptr) *processed = r + 1;
      keepRowRecords();
      return SQL_NEED_DATA;
    }
    batch.clear();
    batch.push_back(r);
    SQLULEN next = r + 1;
    if (!takesDataAtExecution(r)) {
      for (; next < run.rows && batch.size() < kBatchRows; ++next) {
        if (operations != nullptr && operations[next] == SQL_PARAM_IGNORE) continue;
        if (takesDataAtExecution(next)) break;
        batch.push_back(next);
      }
    }
    if (batch.size() == 1) {
      SQLRETURN rc = SQL_SUCCESS;
      {
        const RowRecords rowRecords(*this, static_cast<SQLLEN>(r));
        rc = executeParameterRow(run.text, static_cast<SQLLEN>(r));
      }
      // What SQLPutData collected belonged to this row only; the next row asks for its own.
      ipd_->freeImpBuffers();
      if (rc == SQL_NEED_DATA) {
        if (processed != nullptr) *processed = r + 1;
        keepRowRecords();
        return rc;
      }
      note(r, rc, rowCount_);
    } else {
      executeParameterRows(run.text, batch, outcomes);
      for (std::size_t k = 0; k < batch.size() && k < outcomes.size(); ++k)
        note(batch[k], outcomes[k].rc, outcomes[k].affected, outcomes[k].ran);
    }
    run.row = next;
  }
  run.active = false;
  // The rows that ran in the execution's earlier calls report here too, older than this call's.
  for (DiagnosticRecord& record : run.earlier) diagnostics_.appendRecord(std::move(record));
  run.earlier.clear();
  if (run.rows > 1) {
    const SQLRETURN kept = finishParameterRows();
    // Each row posted its records as it ran, the newest first: a client reads them by row.
    diagnostics_.orderByRow();
    if (kept != SQL_SUCCESS) return kept;
  }

  SQLRETURN rc = run.last;
  if (run.succeeded + run.failed > 1) {
    // Rows changed by the whole set, as SQLRowCount reports an array's execution.
    if (run.affected >= 0) setRowCount(run.affected);
    if (run.failed == 0) {
      rc = run.withInfo ? SQL_SUCCESS_WITH_INFO : SQL_SUCCESS;
    } else {
      rc = run.succeeded == 0 ? SQL_ERROR : SQL_SUCCESS_WITH_INFO;
    }
  }
  if (succeeded(rc)) {
    const SQLRETURN opened = openCursor();
    if (opened != SQL_SUCCESS) return opened;
    if (run.outputs > 0) return writeOutputParameters(rc);
    state_ = resultSet_ != nullptr ? kStateHasResult : kStateExecuted;
  }
  return rc;
}

void Statement::keepRowRecords() {
  // The client's next call of the execution starts with empty diagnostics.
  ParameterRun& run = parameterRun_;
  const std::size_t count = diagnostics_.getRecordCount();
  if (run.rows <= 1 || count == 0) return;
  std::vector<DiagnosticRecord> newer;
  newer.reserve(count + run.earlier.size());
  for (std::size_t k = 1; k <= count; ++k) newer.push_back(*diagnostics_.getRecord(static_cast<SQLSMALLINT>(k)));
  for (DiagnosticRecord& record : run.earlier) newer.push_back(std::move(record));
  run.earlier = std::move(newer);
}

SQLRETURN Statement::checkOutputParameters() {
  ParameterRun& run = parameterRun_;
  SQLSMALLINT first = 0;
  for (SQLSMALLINT p = 1; p <= run.parameters; ++p) {
    if (!givesOutput(ipd_->getRecord(p))) continue;
    if (first == 0) first = p;
    ++run.outputs;
  }
  if (run.outputs == 0) return SQL_SUCCESS;
  const std::string number = std::to_string(first);
  // A client must never take a success for a value it did not get.
  if (!isProcedureCall(run.text, connection_->getSqlTextRules())) {
    const std::string message =
        "Parameter " + number +
        " is bound for output, but only a procedure call (CALL, {call ...} or {? = call ...}) gives values back "
        "into parameters; bind it as an input parameter (SQL_PARAM_INPUT). Nothing was run";
    return diagnostics_.fail("HY105", 0, message.c_str());
  }
  if (run.rows > 1) {
    const std::string message = "Parameter " + number + " is bound for output over a parameter array of " +
                                std::to_string(run.rows) +
                                " rows; a call gives its values back one execution at a time. Nothing was run";
    return diagnostics_.fail("HYC00", 0, message.c_str());
  }
  return SQL_SUCCESS;
}

SQLRETURN Statement::checkConversions() {
  for (SQLSMALLINT p = 1; p <= parameterRun_.parameters; ++p) {
    const DescriptorRecord* bound = currentApd_->getRecord(p);
    const DescriptorRecord* described = ipd_->getRecord(p);
    // An output-only parameter receives a value: no C value of the client's is converted.
    if (bound == nullptr || isOutputOnly(described)) continue;
    const SQLSMALLINT sqlType = described != nullptr ? described->getConciseType() : SQL_VARCHAR;
    SQLSMALLINT cType = bound->getConciseType();
    if (cType == SQL_C_DEFAULT) cType = bound->getDefaultCType(sqlType);
    if (isRefusedConversion(cType, sqlType))
      return refuseConversion(static_cast<SQLUSMALLINT>(p), cType, sqlType, diagnostics_);
  }
  return SQL_SUCCESS;
}

SQLRETURN Statement::writeOutputParameters(SQLRETURN rc) {
  const ParameterRun& run = parameterRun_;
  const bool hasRow = resultSet_ != nullptr && succeeded(resultSet_->moveNext()) &&
                      resultSet_->loadCurrentRow(0, SQL_RD_ON) != SQL_ERROR;
  const SQLSMALLINT columns = hasRow ? ird_->getCount() : 0;
  const ConversionSettings& settings = ird_->conversionSettings();
  SQLSMALLINT column = 0;
  bool cut = false;
  for (SQLSMALLINT p = 1; p <= run.parameters; ++p) {
    if (!givesOutput(ipd_->getRecord(p))) continue;
    if (++column > columns) {
      // It ran: the message says so, for a client that must decide what to do with its work.
      const std::string message = "The call ran, but gave back no value for output parameter " + std::to_string(p) +
                                  " (" + std::to_string(columns) + " value(s) for " + std::to_string(run.outputs) +
                                  " output parameter(s))";
      (void)closeCursor();
      state_ = kStateExecuted;
      return diagnostics_.fail("HY000", 0, message.c_str());
    }
    const DescriptorRecord* bound = currentApd_->getRecord(p);
    const DescriptorRecord* value = ird_->getRecord(column);
    if (bound == nullptr || value == nullptr) continue;
    const BoundParameterAddresses addresses = boundParameterAddresses(*currentApd_, *bound, 0);
    SQLLEN octets = 0;
    SQLLEN indicator = 0;
    SQLULEN nextByte = 0;
    SQLSMALLINT cType = bound->getConciseType();
    if (cType == SQL_C_DEFAULT) cType = bound->getDefaultCType(value->getConciseType());
    // Without a buffer there is nothing to give the value to.
    if (addresses.value != nullptr) {
      const AppBuffer target{addresses.value, bound->getOctetLength(), &octets, &indicator};
      const ConversionOutcome outcome = value->convertImpToAppValue(0, cType, target, nextByte, settings);
      if (outcome.sqlState != nullptr) diagnostics_.postDiagnostic(outcome.sqlState);
      if (!succeeded(outcome.rc)) {
        (void)closeCursor();
        state_ = kStateExecuted;
        return outcome.rc;
      }
      cut = cut || outcome.truncated;
    } else {
      continue;
    }
    const SQLLEN length = indicator == SQL_NULL_DATA || indicator == SQL_NO_TOTAL ? indicator : octets;
    writeLength(addresses.indicator, length);
    if (addresses.octetLength != addresses.indicator && length != SQL_NULL_DATA)
      writeLength(addresses.octetLength, length);
  }
  // The row stays the statement's result: CALL's to be fetched from its start, as psqlODBC keeps
  // it; a result read as it arrives cannot go back, and its next fetch finds no further row.
  if (run.firstParameter == 1 && startsWithKeyword(run.text.c_str(), "call") != nullptr)
    (void)resultSet_->moveAbsolute(0);
  state_ = kStateHasResult;
  if (cut) {
    diagnostics_.postDiagnostic("01004");
    return SQL_SUCCESS_WITH_INFO;
  }
  return rc;
}

SQLRETURN Statement::paramData(SQLPOINTER* token) {
  currentParameter_ = 0;
  if (!parameterRun_.active) {
    // No execution waits for data.
    return diagnostics_.fail("HY010");
  }
  for (;;) {
    if (const SQLSMALLINT p = nextParameterNeedingData(); p != 0) {
      currentParameter_ = p;
      if (token != nullptr) {
        // The row's own element, as the client bound it (offset and binding type applied).
        const DescriptorRecord* record = currentApd_->getRecord(p);
        *token = boundParameterAddresses(*currentApd_, *record, static_cast<SQLLEN>(parameterRun_.row)).value;
      }
      return SQL_NEED_DATA;
    }
    const SQLRETURN rc = runParameterRows();
    // A later row of the set waits for its own data: ask for it right away.
    if (rc != SQL_NEED_DATA || !parameterRun_.active || nextParameterNeedingData() == 0) return rc;
  }
}

}  // namespace tarnwell
