#pragma once
// The statement of the repeater back end: it holds a statement handle of the adapted data source's
// driver and forwards the client's statement calls to it through the entry points its connection
// bound (AdaptedDriverFunctions.h).
//
// The implementation is spread over files by topic:
//   ODBCRepeaterStatement.cpp            lifecycle, forwarding, describing, attributes
//   ODBCRepeaterStatementExecution.cpp   parameters, execution, data at execution, read-only guard
//   ODBCRepeaterStatementResults.cpp     fetching, SQLGetData, catalog calls, diagnostics
//
// Parameters take one of two roads, fixed by the connection at connect time:
//   binding       the client's own buffers and length/indicator variables are bound on the adapted
//                 driver, as a Driver Manager binds them (text the driver cannot take as the client
//                 holds it through buffers of the repeater's, DriverTextShadows.h); the text keeps its
//                 markers and the driver runs parameter arrays and data at execution itself.
//   substitution  (ParameterBinding=No, DB2 for i) the framework writes each row's values as safe
//                 literals into the text, which the driver then runs directly; a description asked
//                 for before the first execution has the driver prepare the text, markers and all.
#include <atomic>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/handles/Statement.h"
#include "repeater/AdaptedDriverFunctions.h"
#include "repeater/DriverTextShadows.h"
#include "repeater/PsqlOdbcSentText.h"
#include "repeater/RepeaterBindings.h"
#include "repeater/TransactionControlText.h"

namespace tarnwell {

class ODBCRepeaterConnection;

class ODBCRepeaterStatement : public Statement {
 public:
  // Allocates the adapted driver's statement on the owner's adapted connection. Construction
  // throws when there is none: the owner is not connected, or the driver refused (its record is
  // then posted on the owner).
  explicit ODBCRepeaterStatement(ODBCRepeaterConnection* owner);
  // Frees the adapted statement when nothing freed it yet.
  ~ODBCRepeaterStatement() override;

  [[nodiscard]] SQLRETURN freeStmt(SQLUSMALLINT option) override;
  [[nodiscard]] SQLRETURN setStmtAttr(SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER stringLength) override;
  [[nodiscard]] SQLRETURN getStmtAttr(SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER bufferLength,
                                      SQLINTEGER* stringLength) override;
  [[nodiscard]] SQLRETURN getDiagRec(SQLSMALLINT recordNumber, SQLCHAR* sqlState, SQLINTEGER* nativeError,
                                     SQLCHAR* message, SQLSMALLINT bufferLength, SQLSMALLINT* textLength) override;
  [[nodiscard]] SQLRETURN getDiagField(SQLSMALLINT recordNumber, SQLSMALLINT identifier, SQLPOINTER info,
                                       SQLSMALLINT bufferLength, SQLSMALLINT* stringLength) override;
  [[nodiscard]] SQLRETURN error(SQLCHAR* sqlState, SQLINTEGER* nativeError, SQLCHAR* message, SQLSMALLINT bufferLength,
                                SQLSMALLINT* textLength) override;
  // The adapted driver's records of the call, read once per call into this statement's own.
  [[nodiscard]] const DiagnosticHeader& currentDiagnostics() override;
  // Texts arrive in UTF-8 with their lengths in bytes, whichever entry point the driver has.
  [[nodiscard]] SQLRETURN colAttribute(SQLUSMALLINT column, SQLUSMALLINT field, SQLPOINTER characterAttribute,
                                       SQLSMALLINT bufferLength, SQLSMALLINT* stringLength,
                                       SQLLEN* numericAttribute) override;
  [[nodiscard]] SQLRETURN describeCol(SQLUSMALLINT column, SQLCHAR* name, SQLSMALLINT bufferLength,
                                      SQLSMALLINT* nameLength, SQLSMALLINT* dataType, SQLULEN* columnSize,
                                      SQLSMALLINT* decimalDigits, SQLSMALLINT* nullable) override;
  // Bound on the adapted driver and kept in the statement's own row descriptor too.
  [[nodiscard]] SQLRETURN bindCol(SQLUSMALLINT column, SQLSMALLINT cType, SQLPOINTER value, SQLLEN bufferLength,
                                  SQLLEN* indicator) override;
  [[nodiscard]] SQLRETURN bindParameter(SQLUSMALLINT parameter, SQLSMALLINT ioType, SQLSMALLINT cType,
                                        SQLSMALLINT sqlType, SQLULEN columnSize, SQLSMALLINT decimalDigits,
                                        SQLPOINTER value, SQLLEN bufferLength, SQLLEN* indicator) override;
  // The adapted driver opens its own cursors.
  [[nodiscard]] SQLRETURN declareCursor(std::string& text) override;
  // One finished text through SQLExecDirect; its row count becomes the statement's.
  [[nodiscard]] SQLRETURN runText(const std::string& text, SQLLEN parameterRow) override;
  // The values written in as literals that the adapted driver and the server read alike, however
  // the session reads backslashes; the text is read by neither the front's rewriting nor the
  // repeater's own.
  [[nodiscard]] SQLRETURN runCatalogText(const DriverText& text) override;
  [[nodiscard]] SQLRETURN execDirect(const SQLCHAR* text, SQLINTEGER length) override;
  [[nodiscard]] SQLRETURN executeQuery(std::string& text) override;
  // The whole execution of a final text over the parameter set: bound through to the driver, or
  // substituted row by row. The text the driver has prepared runs through SQLExecute.
  [[nodiscard]] SQLRETURN executeTranslated(const std::string& text) override;
  [[nodiscard]] SQLRETURN execute() override;
  [[nodiscard]] SQLRETURN cancel() override;
  [[nodiscard]] SQLRETURN paramData(SQLPOINTER* token) override;
  [[nodiscard]] SQLRETURN putData(SQLPOINTER data, SQLLEN lengthOrIndicator) override;
  [[nodiscard]] SQLRETURN fetch() override;
  [[nodiscard]] SQLRETURN fetchScroll(SQLSMALLINT orientation, SQLLEN offset) override;
  [[nodiscard]] SQLRETURN extendedFetch(SQLUSMALLINT orientation, SQLLEN row, SQLULEN* rowCount,
                                        SQLUSMALLINT* rowStatus) override;
  [[nodiscard]] SQLRETURN moreResults() override;
  // The adapted driver holds the rows: it positions, refreshes and adds them, through the client's
  // bound columns. A read-only data source refuses the operations that change rows.
  [[nodiscard]] SQLRETURN setPos(SQLSETPOSIROW rowNumber, SQLUSMALLINT operation, SQLUSMALLINT lockType) override;
  [[nodiscard]] SQLRETURN bulkOperations(SQLSMALLINT operation) override;
  [[nodiscard]] SQLRETURN numResultCols(SQLSMALLINT* count) override;
  [[nodiscard]] SQLRETURN rowCount(SQLLEN* count) override;
  [[nodiscard]] SQLRETURN getData(SQLUSMALLINT column, SQLSMALLINT cType, SQLPOINTER buffer, SQLLEN bufferLength,
                                  SQLLEN* lengthOrIndicator) override;
  [[nodiscard]] SQLRETURN prepare(const SQLCHAR* text, SQLINTEGER length) override;
  [[nodiscard]] SQLRETURN describeParameter(SQLUSMALLINT parameter, SQLSMALLINT* dataType, SQLULEN* parameterSize,
                                            SQLSMALLINT* decimalDigits, SQLSMALLINT* nullable) override;
  [[nodiscard]] SQLRETURN numParams(SQLSMALLINT* count) override;
  [[nodiscard]] SQLRETURN columnPrivileges(const SQLCHAR* catalog, SQLSMALLINT catalogLength, const SQLCHAR* schema,
                                           SQLSMALLINT schemaLength, const SQLCHAR* table, SQLSMALLINT tableLength,
                                           const SQLCHAR* column, SQLSMALLINT columnLength) override;
  [[nodiscard]] SQLRETURN columns(const SQLCHAR* catalog, SQLSMALLINT catalogLength, const SQLCHAR* schema,
                                  SQLSMALLINT schemaLength, const SQLCHAR* table, SQLSMALLINT tableLength,
                                  const SQLCHAR* column, SQLSMALLINT columnLength) override;
  [[nodiscard]] SQLRETURN primaryKeys(const SQLCHAR* catalog, SQLSMALLINT catalogLength, const SQLCHAR* schema,
                                      SQLSMALLINT schemaLength, const SQLCHAR* table, SQLSMALLINT tableLength) override;
  [[nodiscard]] SQLRETURN specialColumns(SQLUSMALLINT identifierType, const SQLCHAR* catalog, SQLSMALLINT catalogLength,
                                         const SQLCHAR* schema, SQLSMALLINT schemaLength, const SQLCHAR* table,
                                         SQLSMALLINT tableLength, SQLUSMALLINT scope, SQLUSMALLINT nullable) override;
  [[nodiscard]] SQLRETURN statistics(const SQLCHAR* catalog, SQLSMALLINT catalogLength, const SQLCHAR* schema,
                                     SQLSMALLINT schemaLength, const SQLCHAR* table, SQLSMALLINT tableLength,
                                     SQLUSMALLINT unique, SQLUSMALLINT reserved) override;
  // The adapted driver's own type rows: the fetch and describe calls that follow read its result,
  // and its sizes (a timestamp's fraction digits) are the ones its parameters honour. Never asks
  // addTypeInfo, so it adds none.
  [[nodiscard]] SQLRETURN getTypeInfo(SQLSMALLINT dataType) override;
  void addTypeInfo(SQLSMALLINT) override {}
  // A null or empty table type reaches the driver as NULL (all types).
  [[nodiscard]] SQLRETURN tables(const SQLCHAR* catalog, SQLSMALLINT catalogLength, const SQLCHAR* schema,
                                 SQLSMALLINT schemaLength, const SQLCHAR* table, SQLSMALLINT tableLength,
                                 const SQLCHAR* tableType, SQLSMALLINT tableTypeLength) override;
  [[nodiscard]] SQLRETURN closeCursor() override;
  // Substituted values as literals of the adapted database: PostgreSQL's forms on PostgreSQL (its
  // string escapes by standard_conforming_strings, bytea's hex form), the standard ones elsewhere.
  [[nodiscard]] SQLRETURN appendLiteral(const RenderedParameter& value, std::string& out) override;
  // With values written in, a parameter set over a text that returns rows gives the result of every
  // row that ran, in row order: the first row's current, the others for SQLMoreResults.
  [[nodiscard]] SQLRETURN finishParameterRows() override;
  // With values written in: the rows after a lost link are not sent (SQL_PARAM_UNUSED), and those
  // that ran before it inside a transaction went with the transaction.
  void executeParameterRows(const std::string& text, const std::vector<SQLULEN>& rows,
                            std::vector<RowOutcome>& outcomes) override;

  // Called by the owner before it ends the adapted connection (whose driver may free every
  // statement of it): the adapted statement is freed here, and the statement answers "08S01" from
  // then on without calling the driver.
  void detachFromDriver() noexcept;
  // The adapted statement is gone, or the link behind it: the driver is asked nothing more.
  [[nodiscard]] bool isDetached() const noexcept;

 private:
  // SQLColAttribute of the adapted driver, through whichever entry point it has.
  [[nodiscard]] SQLRETURN adaptedColAttribute(SQLUSMALLINT column, SQLUSMALLINT field, SQLPOINTER characterAttribute,
                                              SQLSMALLINT bufferLength, SQLSMALLINT* stringLength,
                                              SQLLEN* numericAttribute);
  [[nodiscard]] const AdaptedDriverFunctions& functions() const noexcept;
  [[nodiscard]] bool bindsParameters() const noexcept;
  // The driver's characters are not UTF-8 (DatabaseEncoding=LATIN1): every text, the statement's
  // and the values', goes to the driver and comes back converted by the repeater.
  [[nodiscard]] bool convertsText() const;
  // How the client's text of a binding in `cType` (SQL_C_DEFAULT: as `sqlType` has it) goes through
  // buffers of the repeater's: wide text where the driver has no wide entry points or converts text,
  // narrow text where it converts text; none for the other types and where the driver takes the
  // client's text as it is.
  [[nodiscard]] std::optional<ClientText> shadowFormOf(SQLSMALLINT cType, SQLSMALLINT sqlType) const;
  // Whether an input value of C type `cType` (resolved) bound as `sqlType` goes to the driver as the
  // text the repeater writes itself (WrittenValue): where the driver would send another value.
  [[nodiscard]] bool writesValueItself(SQLSMALLINT cType, SQLSMALLINT sqlType) const;
  // `text` in the driver's characters for its narrow entry points (unchanged where they are UTF-8);
  // false, with the record posted, for a character they cannot hold.
  [[nodiscard]] bool toDriverText(std::string_view text, std::string& out);
  // The record of a value the driver's characters cannot hold, or of no room for it.
  [[nodiscard]] SQLRETURN postTextFault(const TextFault& fault);
  [[nodiscard]] CodePage driverCodePage() const;
  // Posts "08S01" and answers SQL_ERROR for a statement whose adapted statement is gone.
  [[nodiscard]] SQLRETURN refuseDetached();
  // Writes the trace line of a missing entry point and answers SQL_ERROR.
  [[nodiscard]] SQLRETURN missing(const char* traceLine) const;
  void postDriverConfigurationError();
  // The adapted driver's records of the call become this statement's own (after a failure, or a
  // success with information before the driver's next call clears them), once per call and only
  // while it holds none (a record of its own says more than the driver's about the same failure).
  // Read whole: the records are the driver's, and SQLError takes them one by one from here.
  // `besideEarlierRows`: the call ran one row of a parameter set; the records the rows before it
  // left stay and this row's join them.
  void takeDriverRecords(bool besideEarlierRows = false);
  // After a failed driver call: its record, and the end of the connection when the link is dead.
  void afterDriverFailure();
  // The SQLSTATE of an execution the server stopped: HY008 after SQLCancel, HYT00 when the
  // statement has a query timeout, else the server's own.
  [[nodiscard]] const char* interruptionState() const;
  // The read-only guard: posts the refusal and answers true for a text it does not let through, read
  // as the client wrote it and, on PostgreSQL, as psqlODBC sends it.
  [[nodiscard]] bool refusedAsReadOnly(const std::string& text);
  // What psqlODBC sends the server for `text` (PsqlOdbcSentText.h), read once per text.
  [[nodiscard]] const PsqlOdbcText& sentText(const std::string& text);
  // Whether psqlODBC sends the text alike whichever way the session reads backslashes.
  [[nodiscard]] bool sentAlikeEitherWay(const std::string& text, const PsqlOdbcText& sent) const;
  // On PostgreSQL, on every source: posts the refusal and answers true for a text whose rewriting by
  // psqlODBC would copy with the client (HY000), drop every prepared statement of the session, the
  // driver's own among them (HY000), set another client encoding (0A000), or fill a marker where the
  // server reads the text otherwise than psqlODBC (42000).
  [[nodiscard]] bool refusedAsSent(const std::string& text);
  // On PostgreSQL: posts 25001 and answers true for a statement the server refuses inside a
  // transaction block, as psqlODBC sends it, where the client's transaction holds work: sent, its
  // failure would take the transaction with it.
  [[nodiscard]] bool refusedInsideTransaction(const std::string& text);
  // Posts 42000 and answers true for a text whose ODBC escapes the driver's parser cannot take
  // (OdbcEscapeShape.h).
  [[nodiscard]] bool refusedForEscapes(const std::string& text);
  // The same refusal for a row change through SQLSetPos or SQLBulkOperations.
  [[nodiscard]] bool rowChangeRefusedAsReadOnly();
  // The frame of SQLSetPos and SQLBulkOperations: `changesRows` for the operations that write,
  // `readsBuffers` for those that read or write the bound columns.
  template <typename Call>
  [[nodiscard]] SQLRETURN rowOperation(bool changesRows, bool readsBuffers, Call&& call);
  // Whether the adapted statement has a result with columns to read.
  [[nodiscard]] bool hasResultColumns() const;
  // Before a description of a prepared text in substitution mode, which writes the values into the
  // text only at execution: the adapted driver is given the text to prepare, markers and all, so
  // that it describes it as it would with its parameters bound. Answers the driver's return code.
  [[nodiscard]] SQLRETURN readyForDescription();
  // After a description of a prepared text, for which the driver may have asked the server in a
  // transaction of its own: where the repeater holds the transactions, that one ends with
  // autocommit on. Answers `rc`.
  [[nodiscard]] SQLRETURN afterDescribing(SQLRETURN rc);
  void freeDriverStatement() noexcept;
  // Frees a statement of the adapted driver's, by whichever entry point it has.
  void freeAdaptedStatement(SQLHSTMT statement) const noexcept;
  // A further statement of the driver's, with this one's attributes, for the next row of a parameter
  // set while the row before keeps its result; null where the driver makes none.
  [[nodiscard]] SQLHSTMT spareDriverStatement();
  // Frees a statement of the driver's other than the current one, and its part in a read-only
  // transaction.
  void freeKeptStatement(SQLHSTMT statement) noexcept;
  // The results of a parameter set's rows not read yet go (a new execution, a close).
  void dropRowResults() noexcept;
  // The client's column bindings on the driver's current statement, after it changed.
  [[nodiscard]] SQLRETURN rebindColumns();

  // Execution (ODBCRepeaterStatementExecution.cpp).
  [[nodiscard]] SQLRETURN runBound(const std::string& text);
  // The adapted driver's SQLExecute of the text it holds prepared (`prepared`), or its SQLExecDirect.
  [[nodiscard]] SQLRETURN runOnDriver(const std::string& text, bool prepared);
  // runOnDriver for a parameter array, answered with info where the driver kept rows of it.
  [[nodiscard]] SQLRETURN runArrayOnDriver(const std::string& text, bool prepared);
  // What `text` does to the client's transaction, read once for a text run again.
  [[nodiscard]] const TransactionControlText& controlOf(const std::string& text);

  // Parameter arrays inside a transaction (ODBCRepeaterStatementRows.cpp). The driver runs an
  // array in batches behind one savepoint of its own and reports rows as kept that a failure in a
  // later batch undid: the repeater puts a savepoint of its own in front of the array and, when a
  // row fails, goes back to it and runs the rows apart, so that every row's status says what became
  // of it and the failed ones undo only themselves.
  [[nodiscard]] bool runsRowsApart();
  // Whether a parameter array (of more than one row) has a value the client sends at execution.
  [[nodiscard]] bool arrayTakesDataAtExecution() const;
  // Such an array on a PostgreSQL source is refused with HYC00 before anything runs; SQL_SUCCESS
  // for any other execution.
  [[nodiscard]] SQLRETURN refuseDataAtExecutionArray();
  // The array on the driver; `affected` receives the rows the set changed when they ran apart.
  [[nodiscard]] SQLRETURN runRowsInTransaction(const std::string& text, bool prepared, SQLLEN& affected);
  // With autocommit on and no block of the client's open, psqlODBC commits each batch of rows on its
  // own and stops at a failing one: the batch fails whole without a word of which row failed, the
  // rows after it do not run, and the counts of the batches kept are gone with the failure. Such an
  // array runs inside a transaction of the repeater's own as runRowsInTransaction runs it, committed
  // at its end, so that each row that works is kept and each that fails undoes only itself.
  [[nodiscard]] bool runsRowsInOwnTransaction(const std::string& text);
  [[nodiscard]] SQLRETURN runRowsInOwnTransaction(const std::string& text, bool prepared, SQLLEN& affected);
  // The rows the driver's execution changed in all its results (psqlODBC gives one a row, each
  // counting its own), which it is left after; -1 when a count cannot be read.
  [[nodiscard]] SQLLEN driverRowsChanged();
  [[nodiscard]] SQLRETURN setDriverStatementPointer(SQLINTEGER attribute, SQLPOINTER value);
  // Whether binding `b` is one the running text has a marker for. A binding the text does not use
  // is left alone, as the driver leaves it: its value and its length variable are not read (they
  // may be gone since the client bound them), nor checked, traced or written back.
  [[nodiscard]] bool usedByText(const RepeaterParameterBinding& b) const noexcept {
    return b.number <= usedParameters_;
  }
  [[nodiscard]] SQLRETURN execDirectOnDriver(const std::string& text);
  // After a client text ran, or began to (the text the driver holds prepared when `prepared`):
  // where it may have changed how the adapted session reads text, that is read again before the
  // next one. On a read-only source any text may have (a function it calls).
  void noteTextRan(const std::string& text, bool prepared);
  [[nodiscard]] SQLRETURN prepareOnDriver(const std::string& text);
  // Before an execution with bound parameters: the converted values of the text shadows. A row of
  // an array with a value the driver's characters cannot hold is refused alone (refusedRows_), and
  // the driver told to leave it out.
  [[nodiscard]] bool prepareBoundParameters();
  // The operations the driver runs the rows of the array by: the client's, with the refused rows
  // ignored; null where every row runs.
  [[nodiscard]] const SQLUSMALLINT* rowOperations() const;
  // After the execution: each refused row's record (naming it) and status, and the answer for an
  // array that ran without them (`rc` is the driver's for the rest).
  [[nodiscard]] SQLRETURN reportRefusedRows(SQLRETURN rc);
  // After the driver finished an execution with bound parameters (or its data at execution).
  [[nodiscard]] SQLRETURN finishBoundExecution(SQLRETURN rc);
  // The execution waiting for data at execution ends unrun (the driver's statement is cancelled):
  // SQL_ERROR, for the caller's record to explain.
  [[nodiscard]] SQLRETURN abandonDataAtExecution();
  void traceParameters() const;
  // Text parameters whose length covers a NUL (which the driver would cut at) are refused with
  // 22021, bound values before the execution and SQLPutData's pieces as they come.
  [[nodiscard]] std::size_t textUnitOf(const RepeaterParameterBinding& b) const;
  [[nodiscard]] bool boundTextHoldsNul();
  // 07006 for a parameter the text reads whose C and SQL types ODBC does not convert.
  [[nodiscard]] SQLRETURN refuseUnconvertedPairs();
  [[nodiscard]] SQLRETURN refuseNulInText(SQLUSMALLINT number);
  void findPutTextParameter(SQLPOINTER clientToken);
  // Parameter names: the client's (of this statement's implementation parameter descriptor) are
  // set on the driver's own descriptor before each execution, or refused with HYC00.
  [[nodiscard]] const std::string* parameterName(SQLSMALLINT number) const;
  [[nodiscard]] bool namesParameters() const;
  [[nodiscard]] std::map<SQLUSMALLINT, std::string> parameterNames() const;
  [[nodiscard]] SQLRETURN passParameterNames();
  [[nodiscard]] SQLRETURN refuseParameterNames();
  // Values written into the text give nothing back: a parameter of `text` bound for output is
  // refused before anything runs, with its number; SQL_SUCCESS when there is none.
  [[nodiscard]] SQLRETURN refuseOutputsInText(const std::string& text);
  [[nodiscard]] BoundArrayLayout parameterLayout() const;
  [[nodiscard]] BoundArrayLayout rowLayout() const;

  // Results (ODBCRepeaterStatementResults.cpp).
  // Re-arranges the shadowed column buffers for the rowset about to be fetched.
  [[nodiscard]] SQLRETURN prepareShadowedColumns();
  // Columns bound as SQL_C_DEFAULT where the repeater converts text: each takes its column's type
  // in the result about to be fetched from, a text column through a shadow in its default C type's
  // form, any other as the client bound it. Once per result.
  [[nodiscard]] SQLRETURN resolveDefaultColumns();
  // A result begins (or ends): what was read of the last one, and the default columns' types.
  void startResult() noexcept;
  // A fetch or a move to the next result failed: the driver's reason is taken before the
  // transaction is asked whether it stands.
  void afterFetchFailure();
  // Converts what the fetch wrote into the client's shadowed columns.
  [[nodiscard]] SQLRETURN deliverShadowedColumns(SQLRETURN rc);
  void resetRowState() noexcept;
  template <typename Narrow, typename Wide>
  // The frame of every catalog call: connection check, the long-query log, the driver's record.
  [[nodiscard]] SQLRETURN catalogCall(const char* logText, const std::string& logTable, Narrow&& narrow, Wide&& wide,
                                      bool hasNarrow, bool hasWide);
  void traceFetchedColumns() const;

  ODBCRepeaterConnection* owner_;
  // Read by SQLCancel from another thread while a parameter set's row moves to a statement of its own.
  std::atomic<SQLHSTMT> driverStatement_{SQL_NULL_HSTMT};
  SQLHDBC driverConnection_ = SQL_NULL_HDBC;
  bool includeViews_ = false;
  std::map<SQLUSMALLINT, RepeaterParameterBinding> parameterBindings_;
  // How many parameters the text under execution has markers for (usedByText).
  std::size_t usedParameters_ = 0;
  std::map<SQLUSMALLINT, RepeaterColumnBinding> columnBindings_;
  // The parameter names set on the driver's implementation parameter descriptor.
  std::map<SQLUSMALLINT, std::string> driverParameterNames_;
  // The text the adapted driver holds prepared; executing that text again runs SQLExecute.
  std::string driverPreparedText_;
  bool driverPrepared_ = false;
  // The text the driver holds prepared names the session's settings (AdaptedSessionText).
  bool driverPreparedNamesSettings_ = false;
  // The prepared text handles the transaction: the driver was not given it to prepare, and it runs
  // by SQLExecDirect at each execution.
  bool driverPreparedDirect_ = false;
  // With values written in, a row of the current parameter set ran on the driver's statement.
  bool rowRan_ = false;
  // A row of a parameter set closed the result of the row before it, and no later row reached the
  // driver (refused before it: a value the driver's characters cannot hold): the statement has no
  // result, whatever the driver still describes of the text it ran last.
  bool rowResultClosed_ = false;
  // Answers 24000 while the statement has no result (rowResultClosed_).
  [[nodiscard]] bool refusedWithoutResult();
  // The last row of the current parameter set ran on the driver and succeeded.
  bool rowSucceeded_ = false;
  // With values written in: the driver's statements holding the results of the parameter set's rows
  // before the one under way (a row's text replaces the result on its statement), in row order; after
  // the set, those still to be read through SQLMoreResults.
  std::vector<SQLHSTMT> rowStatements_;
  std::deque<SQLHSTMT> laterResults_;
  // An execution with bound parameters waits for data at execution.
  bool awaitingData_ = false;
  // The rows of the array under way refused before the driver saw them, in row order, and the
  // operations that leave them out.
  struct RefusedRow {
    SQLULEN row;
    TextFault fault;
  };
  std::vector<RefusedRow> refusedRows_;
  std::vector<SQLUSMALLINT> rowOperations_;
  // The rows a parameter array changed in all, which SQLRowCount answers until the next result or
  // execution: the driver counts those of its current result only.
  std::optional<SQLLEN> arrayRowCount_;
  // What the text read last does to the client's transaction, and that of the execution with bound
  // parameters under way (its data at execution ends it).
  std::string controlText_;
  TransactionControlText control_;
  TransactionControlText runningControl_;
  // SQLCancel came (from another thread) since the current execution began.
  std::atomic<bool> cancelRequested_ = false;
  // The parameter that SQLPutData fills, when it is a text: its number and character size.
  struct PutText {
    SQLUSMALLINT number = 0;
    std::size_t unit = 0;
  };
  PutText putText_;
  // The shadowed parameter that SQLPutData fills, while data at execution goes on.
  ParameterShadow* putTarget_ = nullptr;
  PutDataConverter putConverter_;
  GetDataReader getDataReader_;
  bool shadowedColumnsBound_ = false;
  // Columns bound as SQL_C_DEFAULT wait for their result's types (resolveDefaultColumns).
  bool defaultColumnsBound_ = false;
  bool defaultColumnsResolved_ = false;
  // The last text sentText read, under the session's reading of backslashes then.
  struct SentTextReading {
    bool valid = false;
    bool backslashEscapes = false;
    std::string text;
    PsqlOdbcText sent;
    // Whether psqlODBC and the server read the text's markers in the same places; read once.
    std::optional<bool> markersAgree;
  };
  SentTextReading sentReading_;
};

}  // namespace tarnwell
