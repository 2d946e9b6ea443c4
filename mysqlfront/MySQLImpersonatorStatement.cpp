#include "mysqlfront/MySQLImpersonatorStatement.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <stdexcept>

#include "framework/handles/Connection.h"
#include "framework/descriptors/Descriptor.h"
#include "framework/results/MemoryRecordset.h"
#include "framework/SqlTypes.h"
#include "framework/text/SqlTextScanner.h"
#include "framework/text/TextEncoding.h"
#include "framework/text/TextUtil.h"
#include "mysqlfront/IdentifierQuoting.h"
#include "mysqlfront/MySQLDialectRewriter.h"
#include "mysqlfront/MySQLImpersonatorConnection.h"
#include "mysqlfront/MySQLTextWriter.h"
#include "mysqlfront/TemporaryStatement.h"
#include "mysqlfront/ColumnsCatalogQuery.h"

namespace tarnwell {

std::string backticksToDoubleQuotes(std::string_view text) {
  if (text.find('`') == std::string_view::npos) return std::string(text);
  std::string out;
  out.reserve(text.size() + 8);
  SqlTextScanner scanner(text, kMySQLTextRules);
  SqlToken t;
  while (scanner.next(t)) {
    const std::string_view token = scanner.textOf(t);
    if (t.kind != SqlTokenKind::BacktickIdentifier) {
      out.append(token);
      continue;
    }
    // `a``b"c` names a`b"c, which PostgreSQL spells "a`b""c".
    out += '"';
    const std::size_t bodyEnd = t.closed ? token.size() - 1 : token.size();
    for (std::size_t k = 1; k < bodyEnd; ++k) {
      const char c = token[k];
      if (c == '`') ++k;  // two backticks stand for one
      if (c == '"') out += '"';
      out += c;
    }
    if (t.closed) out += '"';
  }
  return out;
}

MySQLImpersonatorStatement::MySQLImpersonatorStatement(MySQLImpersonatorConnection* connection)
    : Statement(connection), front_(connection), includeViews_(connection->getIncludeViewsOption()) {
  Connection* targetConnection = connection->getTargetConnection();
  if (targetConnection != nullptr) target_ = targetConnection->createStatement();
  if (!target_) throw std::runtime_error("the back end made no statement");
  answerWithRecordsOf(target_.get());
}

MySQLImpersonatorStatement::~MySQLImpersonatorStatement() {
  // The back-end statement may still point at the LIKE buffers: it goes first.
  answerWithRecordsOf(nullptr);
  target_.reset();
  likeBindings_.clear();
}

void MySQLImpersonatorStatement::releaseLocalResult() noexcept {
  if (hasLocalResult()) setResultSet(nullptr);
}

void MySQLImpersonatorStatement::takeOverTargetRecords(SQLRETURN rc) {
  const DiagnosticHeader& target = target_->currentDiagnostics();
  const DiagnosticRecord* first = target.getRecord(1);
  if (first == nullptr) {
    // Nothing to pass on. An answer that is no error (no data, a cancelled prompt) needs no record;
    // an error must not reach the client without one.
    if (rc == SQL_ERROR) diagnostics_.postDiagnostic("HY000", 0, kFailedWithoutRecord);
    return;
  }
  // A dropped link: later executions answer at once instead of trying the dead back end.
  if (first->getSqlstate() == "08S01") connection_->setConnected(false);
  diagnostics_.postCopiesOf(target);
}

SQLRETURN MySQLImpersonatorStatement::refuseLostConnection() { return front_->refuseLostLink(diagnostics_); }

// --- diagnostics ---------------------------------------------------------------------------------

bool MySQLImpersonatorStatement::readsTargetDiagnostics() const noexcept {
  return diagnostics_.isEmpty() && !recordsTaken_;
}

const DiagnosticHeader& MySQLImpersonatorStatement::currentDiagnostics() {
  return readsTargetDiagnostics() ? target_->currentDiagnostics() : diagnostics_;
}

SQLRETURN MySQLImpersonatorStatement::getDiagRec(SQLSMALLINT recordNumber, SQLCHAR* sqlState, SQLINTEGER* nativeError,
                                                 SQLCHAR* message, SQLSMALLINT bufferLength, SQLSMALLINT* textLength) {
  const bool tracing = isTracing();
  if (tracing) trace("// getDiagRec");
  if (recordNumber > kMaxOfferedRecords) return SQL_NO_DATA;
  SQLRETURN rc;
  if (!readsTargetDiagnostics()) {
    if (tracing) trace("// getting records that were already added");
    rc = Statement::getDiagRec(recordNumber, sqlState, nativeError, message, bufferLength, textLength);
  } else {
    if (tracing) trace("// getting native records");
    rc = target_->getDiagRec(recordNumber, sqlState, nativeError, message, bufferLength, textLength);
  }
  if (tracing) trace("// getDiagRec complete");
  return rc;
}

SQLRETURN MySQLImpersonatorStatement::getDiagField(SQLSMALLINT recordNumber, SQLSMALLINT identifier, SQLPOINTER info,
                                                   SQLSMALLINT bufferLength, SQLSMALLINT* stringLength) {
  if (recordNumber > kMaxOfferedRecords) return SQL_NO_DATA;
  if (!readsTargetDiagnostics())
    return offeredRecordCount(Statement::getDiagField(recordNumber, identifier, info, bufferLength, stringLength),
                              recordNumber, identifier, info);
  return offeredRecordCount(target_->getDiagField(recordNumber, identifier, info, bufferLength, stringLength),
                            recordNumber, identifier, info);
}

SQLRETURN MySQLImpersonatorStatement::error(SQLCHAR* sqlState, SQLINTEGER* nativeError, SQLCHAR* message,
                                            SQLSMALLINT bufferLength, SQLSMALLINT* textLength) {
  if (readsTargetDiagnostics()) return target_->error(sqlState, nativeError, message, bufferLength, textLength);
  // As on the connection: the back end's records never follow the front's own.
  recordsTaken_ = true;
  return Statement::error(sqlState, nativeError, message, bufferLength, textLength);
}

// --- forwarding ----------------------------------------------------------------------------------

void MySQLImpersonatorStatement::closeOwnCursor() noexcept {
  // The front's own cursor and state go with the client's close, whichever side held the rows:
  // a closed statement takes a cursor name again, and its attributes.
  releaseLocalResult();
  beforeFirst_ = true;
  afterLast_ = false;
  rowIndex_ = -1;
  state_ = prepared_ ? kStatePrepared : kStateAllocated;
}

SQLRETURN MySQLImpersonatorStatement::freeStmt(SQLUSMALLINT option) {
  if (option == SQL_CLOSE) closeOwnCursor();
  const SQLRETURN rc = target_->freeStmt(option);
  // The client's bindings are held on both sides (see bindCol).
  if (option == SQL_UNBIND) static_cast<void>(Statement::freeStmt(SQL_UNBIND));
  // Once the back end has dropped its parameter bindings, nothing reads the LIKE buffers any more.
  if (!failed(rc) && (option == SQL_RESET_PARAMS || option == SQL_DROP)) {
    likeBindings_.clear();
    clientParameters_.clear();
  }
  return rc;
}

// Like a binding, an attribute belongs to the handle: a rowset size or bind type set while one
// side holds the result must still apply when the other side delivers the next one. Both sides
// take it; the answer and the diagnostics are those of the side that holds the current result.
SQLRETURN MySQLImpersonatorStatement::setStmtAttr(SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER stringLength) {
  if (hasLocalResult()) {
    const SQLRETURN rc = Statement::setStmtAttr(attribute, value, stringLength);
    if (!failed(rc)) {
      static_cast<void>(target_->setStmtAttr(attribute, value, stringLength));
      target_->getDiagnosticHeader().clear();
    }
    return rc;
  }
  const SQLRETURN rc = target_->setStmtAttr(attribute, value, stringLength);
  if (!failed(rc)) {
    static_cast<void>(Statement::setStmtAttr(attribute, value, stringLength));
    diagnostics_.clear();
  }
  return rc;
}

SQLRETURN MySQLImpersonatorStatement::getStmtAttr(SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER bufferLength,
                                                  SQLINTEGER* stringLength) {
  // The current row is the one of the side that holds the rows.
  if (attribute == SQL_ATTR_ROW_NUMBER && hasLocalResult())
    return Statement::getStmtAttr(attribute, value, bufferLength, stringLength);
  return target_->getStmtAttr(attribute, value, bufferLength, stringLength);
}

SQLRETURN MySQLImpersonatorStatement::colAttribute(SQLUSMALLINT column, SQLUSMALLINT field,
                                                   SQLPOINTER characterAttribute, SQLSMALLINT bufferLength,
                                                   SQLSMALLINT* stringLength, SQLLEN* numericAttribute) {
  const bool own = describesItself();
  auto ask = [&](SQLUSMALLINT asked, SQLLEN* number) {
    return own ? Statement::colAttribute(column, asked, characterAttribute, bufferLength, stringLength, number)
               : target_->colAttribute(column, asked, characterAttribute, bufferLength, stringLength, number);
  };
  if (field != SQL_DESC_TYPE && field != SQL_DESC_CONCISE_TYPE) return ask(field, numericAttribute);
  // Both type fields tell the type SQLDescribeCol gives: the verbose one is its SQL_DESC_TYPE form.
  SQLLEN concise = 0;
  const SQLRETURN rc = ask(SQL_DESC_CONCISE_TYPE, &concise);
  if (failed(rc)) return rc;
  const SQLSMALLINT shown = shownColumnType(static_cast<SQLSMALLINT>(concise));
  if (numericAttribute != nullptr) *numericAttribute = field == SQL_DESC_TYPE ? verboseTypeOf(shown) : shown;
  return rc;
}

// A binding belongs to the handle, not to one result: the rows of the next result fill it whether
// the front builds that result or the back end delivers it. So both sides keep every binding; the
// answer is the side's that holds the current result.
SQLRETURN MySQLImpersonatorStatement::bindCol(SQLUSMALLINT column, SQLSMALLINT cType, SQLPOINTER value,
                                              SQLLEN bufferLength, SQLLEN* indicator) {
  const SQLRETURN own = Statement::bindCol(column, cType, value, bufferLength, indicator);
  const SQLRETURN target = target_->bindCol(column, cType, value, bufferLength, indicator);
  return hasLocalResult() ? own : target;
}

MySQLImpersonatorStatement::TargetBindings MySQLImpersonatorStatement::unbindTargetColumns() {
  // The back end's own record of them counts: a client may also have set them through the row
  // descriptor handle, which is the back end's.
  TargetBindings saved;
  if (const Descriptor* ard = target_->getAppRowDesc()) {
    for (SQLSMALLINT number = 1; number <= ard->getCount(); ++number) {
      const DescriptorRecord* record = ard->getRecord(number);
      if (record == nullptr || record->getDataPtr() == nullptr) continue;
      saved.push_back({static_cast<SQLUSMALLINT>(number), record->getConciseType(), record->getDataPtr(),
                       static_cast<SQLLEN>(record->getLength()), record->getIndicatorPtr()});
    }
  }
  static_cast<void>(target_->freeStmt(SQL_UNBIND));
  return saved;
}

void MySQLImpersonatorStatement::rebindTargetColumns(const TargetBindings& saved) {
  for (const TargetBinding& b : saved)
    static_cast<void>(target_->bindCol(b.column, b.cType, b.value, b.bufferLength, b.indicator));
}

SQLRETURN MySQLImpersonatorStatement::bindParameter(SQLUSMALLINT parameter, SQLSMALLINT ioType, SQLSMALLINT cType,
                                                    SQLSMALLINT sqlType, SQLULEN columnSize, SQLSMALLINT decimalDigits,
                                                    SQLPOINTER value, SQLLEN bufferLength, SQLLEN* indicator) {
  const SQLRETURN rc = target_->bindParameter(parameter, ioType, cType, sqlType, columnSize, decimalDigits, value,
                                              bufferLength, indicator);
  if (!failed(rc)) {
    clientParameters_[parameter] = {ioType, cType, sqlType, columnSize, decimalDigits, value, bufferLength, indicator};
    boundDescriptions_[parameter] = {sqlType, columnSize, decimalDigits};
    // The client's own binding took the place of a LIKE pattern's: its buffer is read no more.
    likeBindings_.erase(parameter);
  }
  return rc;
}

SQLRETURN MySQLImpersonatorStatement::executeCommand(const char* text) { return Statement::executeCommand(text); }

SQLRETURN MySQLImpersonatorStatement::cancel() { return target_->cancel(); }

SQLRETURN MySQLImpersonatorStatement::putData(SQLPOINTER data, SQLLEN lengthOrIndicator) {
  return target_->putData(data, lengthOrIndicator);
}

SQLRETURN MySQLImpersonatorStatement::fetch() { return hasLocalResult() ? Statement::fetch() : target_->fetch(); }

SQLRETURN MySQLImpersonatorStatement::fetchScroll(SQLSMALLINT orientation, SQLLEN offset) {
  return hasLocalResult() ? Statement::fetchScroll(orientation, offset) : target_->fetchScroll(orientation, offset);
}

SQLRETURN MySQLImpersonatorStatement::extendedFetch(SQLUSMALLINT orientation, SQLLEN row, SQLULEN* rowCount,
                                                    SQLUSMALLINT* rowStatus) {
  if (hasLocalResult()) return Statement::extendedFetch(orientation, row, rowCount, rowStatus);
  return target_->extendedFetch(orientation, row, rowCount, rowStatus);
}

SQLRETURN MySQLImpersonatorStatement::moreResults() { return target_->moreResults(); }

SQLRETURN MySQLImpersonatorStatement::numResultCols(SQLSMALLINT* count) {
  return describesItself() ? Statement::numResultCols(count) : target_->numResultCols(count);
}

SQLRETURN MySQLImpersonatorStatement::rowCount(SQLLEN* count) {
  return hasLocalResult() ? Statement::rowCount(count) : target_->rowCount(count);
}

SQLRETURN MySQLImpersonatorStatement::getData(SQLUSMALLINT column, SQLSMALLINT cType, SQLPOINTER buffer,
                                              SQLLEN bufferLength, SQLLEN* lengthOrIndicator) {
  if (hasLocalResult()) return Statement::getData(column, cType, buffer, bufferLength, lengthOrIndicator);
  return target_->getData(column, cType, buffer, bufferLength, lengthOrIndicator);
}

SQLRETURN MySQLImpersonatorStatement::numParams(SQLSMALLINT* count) {
  if (prepared_ && prepared_->statement != MySQLOnlyStatement::None) {
    if (count != nullptr) *count = static_cast<SQLSMALLINT>(std::min<std::size_t>(prepared_->answeredMarkers, 0x7FFF));
    return SQL_SUCCESS;
  }
  const SQLRETURN rc = target_->numParams(count);
  // The markers the front put in place of LIKE patterns are its own business: a client that checks
  // its values against this count must find the markers it wrote.
  if (!failed(rc) && count != nullptr && prepared_ && !prepared_->textParameters.empty())
    *count = std::min<SQLSMALLINT>(*count, static_cast<SQLSMALLINT>(prepared_->firstTextParameter - 1));
  return rc;
}

// The front offers what its cursor attributes say, whichever back end holds the rows: rows are
// positioned, refreshed and added, never changed or deleted in place.
SQLRETURN MySQLImpersonatorStatement::setPos(SQLSETPOSIROW rowNumber, SQLUSMALLINT operation, SQLUSMALLINT lockType) {
  if (operation == SQL_UPDATE) return diagnostics_.fail("HYC00", 0, "Cursor does not support updating rows");
  if (operation == SQL_DELETE) return diagnostics_.fail("HYC00", 0, "Cursor does not support deleting rows");
  if (hasLocalResult()) return Statement::setPos(rowNumber, operation, lockType);
  return target_->setPos(rowNumber, operation, lockType);
}

SQLRETURN MySQLImpersonatorStatement::bulkOperations(SQLSMALLINT operation) {
  if (operation == SQL_UPDATE_BY_BOOKMARK || operation == SQL_DELETE_BY_BOOKMARK || operation == SQL_FETCH_BY_BOOKMARK)
    return diagnostics_.fail("HYC00");
  if (hasLocalResult()) return Statement::bulkOperations(operation);
  return target_->bulkOperations(operation);
}

SQLRETURN MySQLImpersonatorStatement::closeCursor() {
  if (hasLocalResult()) {
    // The rows are the front's own: closing them is the front's answer.
    closeOwnCursor();
    static_cast<void>(target_->freeStmt(SQL_CLOSE));
    return SQL_SUCCESS;
  }
  const SQLRETURN rc = target_->closeCursor();
  if (!failed(rc)) closeOwnCursor();
  return rc;
}

// --- describing ----------------------------------------------------------------------------------

SQLRETURN MySQLImpersonatorStatement::describeCol(SQLUSMALLINT column, SQLCHAR* name, SQLSMALLINT bufferLength,
                                                  SQLSMALLINT* nameLength, SQLSMALLINT* dataType, SQLULEN* columnSize,
                                                  SQLSMALLINT* decimalDigits, SQLSMALLINT* nullable) {
  const SQLRETURN rc = describesItself() ? Statement::describeCol(column, name, bufferLength, nameLength, dataType,
                                                                  columnSize, decimalDigits, nullable)
                                         : target_->describeCol(column, name, bufferLength, nameLength, dataType,
                                                                columnSize, decimalDigits, nullable);
  if (dataType != nullptr && !failed(rc)) *dataType = shownColumnType(*dataType);
  return rc;
}

SQLSMALLINT MySQLImpersonatorStatement::shownColumnType(SQLSMALLINT type) {
  return mapDataType(front_->dialect().describedColumnType(type));
}

SQLRETURN MySQLImpersonatorStatement::describeParameter(SQLUSMALLINT parameter, SQLSMALLINT* dataType,
                                                        SQLULEN* parameterSize, SQLSMALLINT* decimalDigits,
                                                        SQLSMALLINT* nullable) {
  const SQLRETURN rc = target_->describeParameter(parameter, dataType, parameterSize, decimalDigits, nullable);
  const bool tracing = isTracing();
  if (failed(rc)) {
    const auto bound = boundDescriptions_.find(parameter);
    const bool wasBound = bound != boundDescriptions_.end();
    if (tracing) {
      trace(wasBound ? "// describeParameter failed, returning the values the parameter was bound with"
                     : "// describeParameter failed, returning SQL_VARCHAR values");
      if (const DiagnosticRecord* record = currentDiagnostics().getRecord(1))
        trace("// error message: " + std::string(record->getEffectiveMessage()));
    }
    if (nullable != nullptr) *nullable = SQL_NULLABLE_UNKNOWN;
    if (wasBound) {
      // A client binds again by this answer (pyodbc writes the size into the one-byte precision of
      // a numeric structure): any other size or scale than its own would send another value.
      if (dataType != nullptr) *dataType = bound->second.sqlType;
      if (parameterSize != nullptr) *parameterSize = bound->second.columnSize;
      if (decimalDigits != nullptr) *decimalDigits = bound->second.decimalDigits;
      return SQL_SUCCESS;
    }
    // A client that cannot learn a parameter's type still binds text safely.
    if (dataType != nullptr) *dataType = SQL_VARCHAR;
    if (parameterSize != nullptr) *parameterSize = 256;
    if (decimalDigits != nullptr) *decimalDigits = 0;
    return SQL_SUCCESS;
  }
  if (dataType == nullptr) return rc;
  const ParameterDescription shown = front_->dialect().describedParameter(*dataType);
  if (tracing && !shown.traceLine.empty()) trace(shown.traceLine);
  if (shown.zeroDecimalDigits && decimalDigits != nullptr) *decimalDigits = 0;
  *dataType = mapDataType(shown.dataType);
  return rc;
}

// --- execution -----------------------------------------------------------------------------------
//
// One road for every text: SQLExecDirect, SQLPrepare (+ SQLExecute), executeCommand and the front's
// own queries all turn the client's text into a FrontQuery once (translateQuery), and every
// execution runs that FrontQuery (runQuery): a MySQL-only statement is answered here, any other
// text goes to the back-end statement's executeTranslated, which owns the parameters.

namespace {

// The front statement as the dialect's rewriting step sees it.
class FrontDialectContext : public DialectContext {
 public:
  FrontDialectContext(MySQLImpersonatorStatement& statement, MySQLImpersonatorConnection& connection, FrontQuery& query)
      : statement_(statement), connection_(connection), query_(query) {}

  std::string tableFromQuery(const std::string& text) override { return statement_.getTableFromQuery(text); }
  bool isRedshift() override { return connection_.isRedshift(); }
  std::string getTableSchema(const std::string& table) override { return connection_.getTableSchema(table); }
  std::vector<const ColumnTypeRecord*> getColumnsForTable(const std::string& schema, const std::string& table,
                                                          bool includeTime, bool includeClob) override {
    return connection_.getColumnsForTable(schema, table, includeTime, includeClob);
  }
  void loadColumnTypes(const std::string& schema, const std::string& table) override {
    query_.askedServer = true;
    TemporaryStatement loader(connection_);
    if (!loader) return;
    // The table's own name, not a pattern: my_tab must not bring in myXtab's columns.
    const std::string tablePattern = escapeCatalogPattern(table);
    static_cast<void>(loader->columns(nullptr, 0, reinterpret_cast<const SQLCHAR*>(schema.c_str()), SQL_NTS,
                                      reinterpret_cast<const SQLCHAR*>(tablePattern.c_str()), SQL_NTS, nullptr, 0));
  }
  bool isTracing() override { return statement_.isTracing(); }
  void trace(std::string_view line) override { statement_.trace(line); }
  SQLRETURN bindTextParameters(const std::vector<std::string>& texts, std::size_t firstNumber) override {
    // Bound by each execution of the query (runQuery), when it knows the parameter layout.
    query_.textParameters = texts;
    query_.firstTextParameter = texts.empty() ? 0 : firstNumber;
    return SQL_SUCCESS;
  }

 private:
  MySQLImpersonatorStatement& statement_;
  MySQLImpersonatorConnection& connection_;
  FrontQuery& query_;
};

}  // namespace

SQLRETURN MySQLImpersonatorStatement::translateQuery(std::string text, FrontQuery& query) {
  // Surplus catalog qualifiers (the MySQL connection's own rewrite), then MySQL's backticks.
  text = connection_->translateSql(std::move(text));
  return rewriteQuery(backticksToDoubleQuotes(text), query);
}

SQLRETURN MySQLImpersonatorStatement::translateClientText(const std::string& text,
                                                          std::shared_ptr<const FrontQuery>& query) {
  // A traced rewriting tells its steps each time.
  const bool remembers = !isTracing();
  FrontQueryCache& rewrites = front_->rewrites();
  const RewriteStamp stamp = remembers ? front_->rewriteStamp() : RewriteStamp{};
  if (remembers) {
    query = rewrites.find(text, stamp);
    if (query) return SQL_SUCCESS;
  }
  auto made = std::make_shared<FrontQuery>();
  const SQLRETURN rc = translateQuery(text, *made);
  if (failed(rc)) return rc;
  // What the rewriting read may have changed while it ran (by its own load, or by another
  // statement of the connection): then it stands for neither stamp.
  if (remembers && !made->askedServer && front_->rewriteStamp() == stamp) rewrites.remember(text, stamp, made);
  query = std::move(made);
  return rc;
}

SQLRETURN MySQLImpersonatorStatement::rewriteQuery(const std::string& text, FrontQuery& query) {
  const bool tracing = isTracing();
  if (tracing) trace("// finalized query: " + text);
  query = FrontQuery{};
  // Ahead of the statements the front answers itself: they would take such a comment for nothing.
  if (const WrittenText refused = refusalBeforeAnyStatement(text); refused.sqlState != nullptr)
    return diagnostics_.fail(refused.sqlState, 0, refused.message.c_str());
  const MySQLOnlyReading reading = readMySQLOnlyStatements(text);
  if (tracing) {
    for (const std::string_view skipped : reading.skipped) trace("// skipping " + std::string(skipped));
  }
  // A skipped statement's markers would leave the statements after it with the values meant for
  // it, one place off: the values would land in the wrong columns.
  for (const std::string_view skipped : reading.skipped) {
    if (findParameterMarkers(skipped, kMySQLTextRules).empty()) continue;
    const std::string message = "A parameter marker stands in \"" + std::string(skipped) +
                                "\", which the driver answers itself and does not run; give its value in the "
                                "text, or send the statement on its own";
    return diagnostics_.fail("HYC00", 0, message.c_str());
  }
  // The front keeps MySQL's meaning of a SET TRANSACTION only where it runs the statement itself:
  // among other statements the database would set something else, and the client would hear success.
  if (reading.statement == MySQLOnlyStatement::None && front_->dialect().keepsTransactionCharacteristics() &&
      holdsSetTransactionAmongOthers(text)) {
    return diagnostics_.fail("HY000", 0,
                             "SET TRANSACTION stands in a text with other statements, where it would not last as "
                             "MySQL keeps it; send it on its own");
  }
  const std::string rest = text.substr(reading.restBegin);
  query.statement = reading.statement;
  // The front's own answer runs nothing: the client's markers are still the client's to count.
  if (reading.statement != MySQLOnlyStatement::None)
    query.answeredMarkers = findParameterMarkers(text, kMySQLTextRules).size();
  switch (reading.statement) {
    case MySQLOnlyStatement::SetSqlMode: query.argument = std::string(reading.argument); return SQL_SUCCESS;
    case MySQLOnlyStatement::Describe: query.described = describedTable(rest); return SQL_SUCCESS;
    case MySQLOnlyStatement::LastInsertId: return SQL_SUCCESS;
    case MySQLOnlyStatement::SetNames: query.argument = rest; return SQL_SUCCESS;
    case MySQLOnlyStatement::SetTransaction: return rewriteSetTransaction(rest, query);
    case MySQLOnlyStatement::None: break;
  }
  LastInsertIdCalls calls = findLastInsertIdCalls(rest);
  switch (calls.refusal) {
    case LastInsertIdRefusal::LaterStatement:
      return diagnostics_.fail("HY000", 0,
                               "LAST_INSERT_ID() stands in a statement after the first of the text: its value is not "
                               "known before the statements ahead of it have run; send that statement on its own");
    case LastInsertIdRefusal::KeptForLater:
      return diagnostics_.fail("HY000", 0,
                               "LAST_INSERT_ID() is given its value when a statement runs; a statement that keeps "
                               "its expressions for later (CREATE, ALTER, ...) cannot hold it");
    case LastInsertIdRefusal::None: break;
  }
  if (calls.calls.empty()) return rewriteForBackEnd(rest, query);
  // Described and prepared with a stand-in of the same type; every execution puts the value in.
  const SQLRETURN rc = rewriteForBackEnd(substituteLastInsertId(rest, calls.calls, "0"), query);
  query.lastInsertIdCalls = std::move(calls.calls);
  query.source = rest;
  return rc;
}

SQLRETURN MySQLImpersonatorStatement::rewriteSetTransaction(const std::string& text, FrontQuery& query) {
  const std::optional<TransactionCharacteristics> read = readTransactionCharacteristics(text);
  if (read && read->scope == CharacteristicsScope::Global) {
    return diagnostics_.fail(
        "42000", 0,
        "SET GLOBAL TRANSACTION would set the transactions of every other session of the server, which this "
        "driver does not do; SET SESSION TRANSACTION sets those of this connection");
  }
  const TargetDialect& dialect = front_->dialect();
  if (!read || !dialect.keepsTransactionCharacteristics()) {
    // The database reads it as it is.
    query.statement = MySQLOnlyStatement::None;
    query.answeredMarkers = 0;
    return rewriteForBackEnd(text, query);
  }
  query.characteristics = *read;
  if (read->scope == CharacteristicsScope::Session) {
    query.text = dialect.sessionCharacteristicsText(read->modes);
    return SQL_SUCCESS;
  }
  const SQLRETURN rc = rewriteForBackEnd(text, query);
  query.statement = MySQLOnlyStatement::SetTransaction;
  return rc;
}

SQLRETURN MySQLImpersonatorStatement::rewriteForBackEnd(const std::string& text, FrontQuery& query) {
  TargetDialect& dialect = front_->dialect();
  if (dialect.passesUnchanged(text)) {
    query.text = text;
    return SQL_SUCCESS;
  }
  // The backslash escapes as everywhere else in the front, so every pass agrees on where literals end.
  std::string working = quoteIdentifiers(text, '"', kMySQLTextRules);
  FrontDialectContext context(*this, *front_, query);
  const SQLRETURN rewritten = dialect.rewrite(context, working);
  if (failed(rewritten)) {
    takeOverTargetRecords(rewritten);
    return rewritten;
  }
  working = rewriteZeroDates(working);
  if (isTracing()) trace("// quoted query: " + working);
  // Every pass so far read MySQL's text by MySQL's rules; from here on the database's rules read it.
  WrittenText written = writeForDatabase(working, dialect.lexis());
  if (written.sqlState != nullptr) {
    if (isTracing()) trace("// refused: " + working);
    return diagnostics_.fail(written.sqlState, 0, written.message.c_str());
  }
  query.text = dialect.finish(std::move(written.text));
  // Read as the database will read it; a refused text is not remembered, so each try is refused.
  if (const TextRefusal refusal = dialect.refusal(query.text); refusal.sqlState != nullptr) {
    if (isTracing()) trace("// refused: " + query.text);
    return diagnostics_.fail(refusal.sqlState, 0, refusal.message);
  }
  if (!query.textParameters.empty())
    query.literalText = restoreLikePatterns(query.text, query.firstTextParameter, query.textParameters);
  return SQL_SUCCESS;
}

SQLRETURN MySQLImpersonatorStatement::runQuery(const FrontQuery& query, Settled settled) {
  (void)getImpRowDesc()->clear();
  switch (query.statement) {
    case MySQLOnlyStatement::SetSqlMode:
    case MySQLOnlyStatement::SetNames:
      // Answered here, with no columns and no count: the back end's statement ran nothing, and what
      // it describes (or fails to, never having run) is an earlier text's.
      releaseLocalResult();
      setResultSet(std::make_unique<MemoryRecordset>(this));
      setRowCount(-1);
      state_ = kStateExecuted;
      if (query.statement == MySQLOnlyStatement::SetSqlMode) return skipSetSqlMode(query.argument);
      if (isTracing()) trace("// skipping " + query.argument);
      return SQL_SUCCESS;
    case MySQLOnlyStatement::Describe: return describeTable(query.described);
    case MySQLOnlyStatement::LastInsertId: return selectLastInsertId();
    case MySQLOnlyStatement::SetTransaction: return setTransactionCharacteristics(query);
    case MySQLOnlyStatement::None: break;
  }
  if (!connection_->isConnected()) return refuseLostConnection();
  // What a SET [SESSION] TRANSACTION left for after a transaction is set before the next one.
  SessionCharacteristics& characteristics = front_->sessionCharacteristics();
  if (settled == Settled::No) characteristics.settle(*front_);
  if (!query.lastInsertIdCalls.empty()) {
    // MySQL's value is the one from before the statement: asked now, it is put in as a number.
    std::string value;
    SQLRETURN rc = readLastInsertId(value);
    if (failed(rc)) return rc;
    FrontQuery withValue;
    rc = rewriteForBackEnd(substituteLastInsertId(query.source, query.lastInsertIdCalls, value), withValue);
    if (failed(rc)) return rc;
    // The question ran as a text of its own and counted as one; the statement that asked it is still
    // the one the characteristics were settled for, and runs with them.
    return runQuery(withValue, Settled::Yes);
  }
  const std::string* text = &query.text;
  if (!query.textParameters.empty() || !likeBindings_.empty()) {
    SQLRETURN rc = SQL_SUCCESS;
    const bool array = parameterArrayInUse();
    // A pattern left bound by an earlier text where this one has none would be read as the value
    // of a marker the client left unbound, or past its end over an array: it goes first.
    if (array || !likeBindingsFit(query)) rc = releaseLikeBindings();
    if (array) {
      // One bound pattern cannot follow the client's rows (each row is read at its own place): the
      // patterns stay literals.
      if (!query.textParameters.empty()) {
        if (isTracing()) trace("// parameter array: LIKE patterns stay literal");
        text = &query.literalText;
      }
    } else if (!failed(rc) && !query.textParameters.empty()) {
      rc = bindLikePatterns(query.textParameters, query.firstTextParameter);
    }
    if (failed(rc)) {
      takeOverTargetRecords(rc);
      return rc;
    }
  }
  const SQLRETURN rc = finishBackEndExecution(executeTranslated(*text));
  characteristics.textRan(rc, connection_->getAutocommit() != SQL_AUTOCOMMIT_OFF);
  return rc;
}

bool MySQLImpersonatorStatement::parameterArrayInUse() const {
  // The back end's own record of the layout: a client may also have set it through the parameter
  // descriptor handle, which is the back end's.
  const Descriptor* apd = target_->getAppParamDesc();
  if (apd == nullptr) return false;
  const SQLLEN* offset = apd->getBindOffsetPtr();
  return apd->getArraySize() > 1 || (offset != nullptr && *offset != 0);
}

bool MySQLImpersonatorStatement::likeBindingsFit(const FrontQuery& query) const {
  if (likeBindings_.empty()) return true;
  if (query.textParameters.empty()) return false;
  const std::size_t first = query.firstTextParameter;
  return likeBindings_.begin()->first >= first && likeBindings_.rbegin()->first < first + query.textParameters.size();
}

SQLRETURN MySQLImpersonatorStatement::releaseLikeBindings() {
  if (likeBindings_.empty()) return SQL_SUCCESS;
  SQLRETURN rc = target_->freeStmt(SQL_RESET_PARAMS);
  if (failed(rc)) return rc;
  likeBindings_.clear();
  for (const auto& [number, p] : clientParameters_) {
    rc = target_->bindParameter(number, p.ioType, p.cType, p.sqlType, p.columnSize, p.decimalDigits, p.value,
                                p.bufferLength, p.indicator);
    if (failed(rc)) return rc;
  }
  return SQL_SUCCESS;
}

SQLRETURN MySQLImpersonatorStatement::finishBackEndExecution(SQLRETURN rc) {
  // The client supplies data at execution next; nothing has gone wrong.
  if (rc == SQL_NEED_DATA) return rc;
  if (failed(rc)) {
    takeOverTargetRecords(rc);
    return rc;
  }
  SQLLEN count = 0;
  if (!failed(target_->rowCount(&count))) setRowCount(count);
  state_ = kStateExecuted;
  return rc;
}

SQLRETURN MySQLImpersonatorStatement::executeQuery(std::string& text) {
  if (!connection_->isConnected()) return refuseLostConnection();
  releaseLocalResult();
  std::shared_ptr<const FrontQuery> query;
  const SQLRETURN translated = translateClientText(text, query);
  if (failed(translated)) return translated;
  return runQuery(*query);
}

SQLRETURN MySQLImpersonatorStatement::execDirect(const SQLCHAR* text, SQLINTEGER length) {
  text_ = makeString(text, length);
  (void)getImpRowDesc()->clear();
  fetchedRowCount_ = 0;
  beforeFirst_ = true;
  afterLast_ = false;
  rowIndex_ = -1;
  state_ = kStateAllocated;
  prepared_.reset();
  target_->forgetPreparation();
  return executeQuery(text_);
}

SQLRETURN MySQLImpersonatorStatement::prepare(const SQLCHAR* text, SQLINTEGER length) {
  // A back end that writes the values in prepares nothing on the server: the lost link says so
  // now, not at the execution.
  if (!connection_->isConnected()) return refuseLostConnection();
  releaseLocalResult();
  prepared_.reset();
  // What the client binds from now on describes the new text's parameters; what is bound stays.
  boundDescriptions_.clear();
  for (const auto& [number, p] : clientParameters_)
    boundDescriptions_[number] = {p.sqlType, p.columnSize, p.decimalDigits};
  state_ = kStateAllocated;
  std::shared_ptr<const FrontQuery> query;
  const SQLRETURN translated = translateClientText(makeString(text, length), query);
  if (failed(translated)) return translated;
  // The back end learns the final text's parameters (SQLNumParams, SQLDescribeParam); what it runs
  // at SQLExecute is this same final text, never rewritten again.
  const std::string& backEndText = query->statement == MySQLOnlyStatement::None ? query->text : std::string();
  const SQLRETURN rc = target_->prepare(reinterpret_cast<const SQLCHAR*>(backEndText.c_str()), SQL_NTS);
  if (failed(rc)) {
    takeOverTargetRecords(rc);
    return rc;
  }
  // A MySQL-only statement is the front's to describe: the columns of its answer, before it runs.
  if (query->statement != MySQLOnlyStatement::None) describeEmulatedResult(query->statement);
  prepared_ = std::move(query);
  state_ = kStatePrepared;
  return rc;
}

SQLRETURN MySQLImpersonatorStatement::execute() {
  if (!prepared_) {
    return diagnostics_.fail("HY010");
  }
  if (!connection_->isConnected()) return refuseLostConnection();
  releaseLocalResult();
  if (isTracing()) trace("// executing prepared SQL: " + prepared_->text);
  return runQuery(*prepared_);
}

SQLRETURN MySQLImpersonatorStatement::paramData(SQLPOINTER* token) {
  const SQLRETURN rc = finishBackEndExecution(target_->paramData(token));
  front_->sessionCharacteristics().textRan(rc, connection_->getAutocommit() != SQL_AUTOCOMMIT_OFF);
  return rc;
}

SQLRETURN MySQLImpersonatorStatement::executeTranslated(const std::string& text) {
  return target_->executeTranslated(text);
}

SQLRETURN MySQLImpersonatorStatement::bindLikePatterns(const std::vector<std::string>& patterns,
                                                       std::size_t firstNumber) {
  for (std::size_t k = 0; k < patterns.size(); ++k) {
    const std::size_t number = firstNumber + k;
    if (number > 0xFFFF) return SQL_ERROR;
    const std::string& pattern = patterns[k];
    // Executed again: the back end still reads the same pattern where it was bound.
    if (const auto bound = likeBindings_.find(static_cast<SQLUSMALLINT>(number));
        bound != likeBindings_.end() && bound->second->pattern == pattern)
      continue;
    auto binding = std::make_unique<LikeBinding>();
    binding->pattern = pattern;
    binding->value.assign(pattern.size() + 1, u'\0');
    (void)stringToWide(pattern, binding->value.data(), binding->value.size());
    binding->length = static_cast<SQLLEN>(2 * wideLength(binding->value.data()));
    if (isTracing()) trace("// parm: " + std::to_string(number) + " length: " + std::to_string(binding->length));
    const auto bufferBytes = static_cast<SQLULEN>(binding->value.size() * sizeof(char16_t));
    const SQLRETURN rc =
        target_->bindParameter(static_cast<SQLUSMALLINT>(number), SQL_PARAM_INPUT, SQL_C_WCHAR, SQL_WVARCHAR,
                               bufferBytes, 0, binding->value.data(), binding->length, &binding->length);
    if (failed(rc)) return rc;
    // The old buffer of this number is released only now that nothing is bound to it.
    likeBindings_[static_cast<SQLUSMALLINT>(number)] = std::move(binding);
  }
  return SQL_SUCCESS;
}

SQLRETURN MySQLImpersonatorStatement::runText(const std::string& text, SQLLEN) {
  FrontQuery query;
  const SQLRETURN rewritten = rewriteQuery(text, query);
  if (failed(rewritten)) return rewritten;
  return runQuery(query);
}

// The MySQL-only statements are answered in MySQLEmulation.cpp, the catalog functions in
// FrontColumns.cpp and FrontCatalog.cpp.

}  // namespace tarnwell
