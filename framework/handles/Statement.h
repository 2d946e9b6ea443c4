#pragma once
// The object behind an ODBC statement handle and the base class of every statement class.
//
// Every exported statement function calls exactly one operation here. The hooks through which a
// back end's statement reaches its server are StatementBackEnd's (StatementBackEnd.h): the ones
// with a default are answered here for a server the framework knows nothing about; running a text
// and the server's types are left to the back end, so Statement itself is abstract. The ODBC
// operations that stay virtual are
// the ones the MySQL front and the repeater answer whole, by way of another statement, and that a
// back end may extend (closing, describing, the catalog functions); everything else is the
// framework's own.
//
// The implementation is spread over several files by topic:
//   Statement.cpp            construction, execution, closing, cursor names, diagnostics
//   StatementAttributes.cpp  SQLSetStmtAttr / SQLGetStmtAttr and the cursor-attribute negotiation
//   StatementBinding.cpp     binding and describing columns and parameters
//   StatementFetch.cpp       fetch and position layers, SQLGetData
//   StatementPutData.cpp     SQLPutData
//   StatementParameters.cpp  parameter values and literal texts
//   StatementCatalog.cpp     catalog result sets and their row builders
//   StatementTypeInfo.cpp    SQLGetTypeInfo
//   StatementPositioned.cpp  SQLSetPos / SQLBulkOperations
//   StatementQueryTimer.cpp  startQueryTimer / logLongQuery
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "framework/descriptors/DescriptorUser.h"
#include "framework/descriptors/ValueConversion.h"
#include "framework/diagnostics/DiagnosticHeader.h"
#include "framework/handles/StatementBackEnd.h"
#include "framework/Odbc.h"
#include "framework/results/CatalogCell.h"
#include "framework/results/Recordset.h"
#include "framework/text/DriverText.h"
#include "framework/text/MarkerPlaces.h"
#include "framework/text/SqlTextScanner.h"

namespace tarnwell {

class Connection;
class Descriptor;
struct RenderedParameter;
class DescriptorRecord;
class Environment;
class MemoryRecordset;
class TraceStream;

// Statement states. There is deliberately no state 2.
enum StatementState : std::int32_t {
  kStateAllocated = 0,  // allocated, or closed
  kStatePrepared = 1,
  kStateExecuted = 3,   // executed, no result set
  kStateHasResult = 4,  // executed with a result set; also after catalog functions and SQLGetTypeInfo
  kStateFetched = 5,
};

// Optional cell values of the driver's own result sets: an absent value is SQL NULL.
using OptText = std::optional<std::string>;
using OptShort = std::optional<SQLSMALLINT>;
using OptInt = std::optional<SQLINTEGER>;

class Statement : public DescriptorUser, public ResultOwner, public StatementBackEnd {
 public:
  explicit Statement(Connection* connection);
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  virtual ~Statement();

  // ---- The defaults of the back-end hooks (StatementBackEnd.h says what each is) ---------------
  // runText and addTypeInfo have none: each statement class answers them.
  [[nodiscard]] SQLRETURN executeQuery(std::string& text) override;  // Statement.cpp
  // StatementParameters.cpp.
  [[nodiscard]] SQLRETURN executeTranslated(const std::string& text) override;
  [[nodiscard]] SQLRETURN executeParameterRow(const std::string& text, SQLLEN parameterRow) override;
  void executeParameterRows(const std::string& text, const std::vector<SQLULEN>& rows,
                            std::vector<RowOutcome>& outcomes) override;
  [[nodiscard]] SQLRETURN appendLiteral(const RenderedParameter& value, std::string& out) override;
  [[nodiscard]] SQLRETURN runCatalogText(const DriverText& text) override;
  [[nodiscard]] SQLRETURN executeRowInsert(const std::string& text, SQLLEN row) override;  // StatementPositioned.cpp

  // ---- Environment access ------------------------------------------------------------------
  // The environment's trace switch, fixed when the environment was made: kept here so that the
  // per-cell path tests one flag.
  [[nodiscard]] bool isTracing() const noexcept { return tracing_; }
  [[nodiscard]] TraceStream& getTraceStream() const;
  [[nodiscard]] Connection* getConnection() const { return connection_; }
  [[nodiscard]] Environment* getEnvironment() const;

  // ---- Long-query timing (StatementQueryTimer.cpp) ---------------------------------------------
  // Called right after one text went to the server, when the connection's log is on: writes the
  // text when the time since startQueryTimer reached the connection's threshold.
  void logLongQuery(const std::string& text);
  // Called right before one text goes to the server, when the connection's log is on.
  void startQueryTimer();

  [[nodiscard]] DiagnosticHeader& getDiagnosticHeader() { return diagnostics_; }
  // The records of the last call, as a layer above takes them over: the header itself, unless the
  // statement reads them from elsewhere (the repeater's adapted driver), which fills it first.
  [[nodiscard]] virtual const DiagnosticHeader& currentDiagnostics() { return diagnostics_; }
  // The start of every call on the handle but the ones that read the records (and SQLCancel, which
  // clears them only when nothing runs): the records of the last call go, with what the statement
  // noted of them (recordsTaken_), and so do those of the statements whose records it answers with
  // when it holds none (answerWithRecordsOf). Every SQLGetData starts here, and almost always
  // finds nothing to clear: the look is inline and makes no call, so that the export around it
  // keeps its arguments in registers; the clearing itself is out of line.
  void clearDiagnostics() noexcept {
    for (const Statement* s = this; s != nullptr; s = s->recordsSource_) {
      if (s->recordsTaken_ || !s->diagnostics_.isEmpty()) {
        clearDiagnosticsOfChain();
        return;
      }
    }
  }

  // ---- ODBC operations ----------------------------------------------------------------------
  [[nodiscard]] virtual SQLRETURN freeStmt(SQLUSMALLINT option);
  [[nodiscard]] virtual SQLRETURN setStmtAttr(SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER stringLength);
  [[nodiscard]] virtual SQLRETURN getStmtAttr(SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER bufferLength,
                                              SQLINTEGER* stringLength);
  [[nodiscard]] virtual SQLRETURN getDiagRec(SQLSMALLINT recordNumber, SQLCHAR* sqlState, SQLINTEGER* nativeError,
                                             SQLCHAR* message, SQLSMALLINT bufferLength, SQLSMALLINT* textLength);
  [[nodiscard]] virtual SQLRETURN getDiagField(SQLSMALLINT recordNumber, SQLSMALLINT identifier, SQLPOINTER info,
                                               SQLSMALLINT bufferLength, SQLSMALLINT* stringLength);
  [[nodiscard]] virtual SQLRETURN error(SQLCHAR* sqlState, SQLINTEGER* nativeError, SQLCHAR* message,
                                        SQLSMALLINT bufferLength, SQLSMALLINT* textLength);
  [[nodiscard]] virtual SQLRETURN getTypeInfo(SQLSMALLINT dataType);  // StatementTypeInfo.cpp
  // Binding and describing: StatementBinding.cpp.
  [[nodiscard]] virtual SQLRETURN colAttribute(SQLUSMALLINT column, SQLUSMALLINT field, SQLPOINTER characterAttribute,
                                               SQLSMALLINT bufferLength, SQLSMALLINT* stringLength,
                                               SQLLEN* numericAttribute);
  [[nodiscard]] virtual SQLRETURN describeCol(SQLUSMALLINT column, SQLCHAR* name, SQLSMALLINT bufferLength,
                                              SQLSMALLINT* nameLength, SQLSMALLINT* dataType, SQLULEN* columnSize,
                                              SQLSMALLINT* decimalDigits, SQLSMALLINT* nullable);
  [[nodiscard]] virtual SQLRETURN bindCol(SQLUSMALLINT column, SQLSMALLINT cType, SQLPOINTER value, SQLLEN bufferLength,
                                          SQLLEN* indicator);
  [[nodiscard]] virtual SQLRETURN bindParameter(SQLUSMALLINT parameter, SQLSMALLINT ioType, SQLSMALLINT cType,
                                                SQLSMALLINT sqlType, SQLULEN columnSize, SQLSMALLINT decimalDigits,
                                                SQLPOINTER value, SQLLEN bufferLength, SQLLEN* indicator);
  // Execution.
  [[nodiscard]] virtual SQLRETURN declareCursor(std::string& text);
  [[nodiscard]] SQLRETURN openCursor();
  [[nodiscard]] virtual SQLRETURN execDirect(const SQLCHAR* text, SQLINTEGER length);
  [[nodiscard]] virtual SQLRETURN executeCommand(const char* text);
  // While it lives, the records posted by one row of a parameter array: when it ends, they name
  // that row (SQL_DIAG_ROW_NUMBER, counted from 1), so that a client learns which row failed.
  class RowRecords {
   public:
    RowRecords(Statement& statement, SQLLEN parameterRow) noexcept
        : statement_(statement), row_(parameterRow), before_(statement.diagnostics_.getRecordCount()) {}
    ~RowRecords();
    RowRecords(const RowRecords&) = delete;
    RowRecords& operator=(const RowRecords&) = delete;

   private:
    Statement& statement_;
    SQLLEN row_;
    std::size_t before_;
  };
  [[nodiscard]] virtual SQLRETURN execute();
  [[nodiscard]] virtual SQLRETURN cancel();
  // Data at execution (StatementParameters.cpp, StatementPutData.cpp) and fetching (StatementFetch.cpp).
  [[nodiscard]] virtual SQLRETURN paramData(SQLPOINTER* token);
  [[nodiscard]] virtual SQLRETURN putData(SQLPOINTER data, SQLLEN lengthOrIndicator);
  [[nodiscard]] virtual SQLRETURN fetch();
  // An orientation outside SQL_FETCH_NEXT .. SQL_FETCH_BOOKMARK answers "HY106".
  [[nodiscard]] virtual SQLRETURN fetchScroll(SQLSMALLINT orientation, SQLLEN offset);
  [[nodiscard]] virtual SQLRETURN extendedFetch(SQLUSMALLINT orientation, SQLLEN row, SQLULEN* rowCount,
                                                SQLUSMALLINT* rowStatus);
  [[nodiscard]] virtual SQLRETURN moreResults();
  [[nodiscard]] virtual SQLRETURN numResultCols(SQLSMALLINT* count);
  [[nodiscard]] virtual SQLRETURN rowCount(SQLLEN* count);
  [[nodiscard]] virtual SQLRETURN getData(SQLUSMALLINT column, SQLSMALLINT cType, SQLPOINTER buffer,
                                          SQLLEN bufferLength, SQLLEN* lengthOrIndicator);
  [[nodiscard]] virtual SQLRETURN prepare(const SQLCHAR* text, SQLINTEGER length);
  [[nodiscard]] virtual SQLRETURN describeParameter(SQLUSMALLINT parameter, SQLSMALLINT* dataType,
                                                    SQLULEN* parameterSize, SQLSMALLINT* decimalDigits,
                                                    SQLSMALLINT* nullable);
  [[nodiscard]] virtual SQLRETURN numParams(SQLSMALLINT* count);

  // ---- Catalog functions (StatementCatalog.cpp) ---------------------------------------------
  // Each name is a (text, SQLSMALLINT length) pair as the narrow export passes it.
  [[nodiscard]] virtual SQLRETURN columnPrivileges(const SQLCHAR* catalog, SQLSMALLINT catalogLength,
                                                   const SQLCHAR* schema, SQLSMALLINT schemaLength,
                                                   const SQLCHAR* table, SQLSMALLINT tableLength, const SQLCHAR* column,
                                                   SQLSMALLINT columnLength);
  [[nodiscard]] virtual SQLRETURN columns(const SQLCHAR* catalog, SQLSMALLINT catalogLength, const SQLCHAR* schema,
                                          SQLSMALLINT schemaLength, const SQLCHAR* table, SQLSMALLINT tableLength,
                                          const SQLCHAR* column, SQLSMALLINT columnLength);
  [[nodiscard]] SQLRETURN foreignKeys(const SQLCHAR* pkCatalog, SQLSMALLINT pkCatalogLength, const SQLCHAR* pkSchema,
                                      SQLSMALLINT pkSchemaLength, const SQLCHAR* pkTable, SQLSMALLINT pkTableLength,
                                      const SQLCHAR* fkCatalog, SQLSMALLINT fkCatalogLength, const SQLCHAR* fkSchema,
                                      SQLSMALLINT fkSchemaLength, const SQLCHAR* fkTable, SQLSMALLINT fkTableLength);
  [[nodiscard]] virtual SQLRETURN primaryKeys(const SQLCHAR* catalog, SQLSMALLINT catalogLength, const SQLCHAR* schema,
                                              SQLSMALLINT schemaLength, const SQLCHAR* table, SQLSMALLINT tableLength);
  [[nodiscard]] SQLRETURN procedureColumns(const SQLCHAR* catalog, SQLSMALLINT catalogLength, const SQLCHAR* schema,
                                           SQLSMALLINT schemaLength, const SQLCHAR* procedure,
                                           SQLSMALLINT procedureLength, const SQLCHAR* column,
                                           SQLSMALLINT columnLength);
  [[nodiscard]] virtual SQLRETURN procedures(const SQLCHAR* catalog, SQLSMALLINT catalogLength, const SQLCHAR* schema,
                                             SQLSMALLINT schemaLength, const SQLCHAR* procedure,
                                             SQLSMALLINT procedureLength);
  [[nodiscard]] virtual SQLRETURN specialColumns(SQLUSMALLINT identifierType, const SQLCHAR* catalog,
                                                 SQLSMALLINT catalogLength, const SQLCHAR* schema,
                                                 SQLSMALLINT schemaLength, const SQLCHAR* table,
                                                 SQLSMALLINT tableLength, SQLUSMALLINT scope, SQLUSMALLINT nullable);
  [[nodiscard]] virtual SQLRETURN statistics(const SQLCHAR* catalog, SQLSMALLINT catalogLength, const SQLCHAR* schema,
                                             SQLSMALLINT schemaLength, const SQLCHAR* table, SQLSMALLINT tableLength,
                                             SQLUSMALLINT unique, SQLUSMALLINT reserved);
  [[nodiscard]] virtual SQLRETURN tablePrivileges(const SQLCHAR* catalog, SQLSMALLINT catalogLength,
                                                  const SQLCHAR* schema, SQLSMALLINT schemaLength, const SQLCHAR* table,
                                                  SQLSMALLINT tableLength);
  [[nodiscard]] virtual SQLRETURN tables(const SQLCHAR* catalog, SQLSMALLINT catalogLength, const SQLCHAR* schema,
                                         SQLSMALLINT schemaLength, const SQLCHAR* table, SQLSMALLINT tableLength,
                                         const SQLCHAR* tableType, SQLSMALLINT tableTypeLength);

  // ---- Cursor names -------------------------------------------------------------------------
  // The cursor name, generated as "SQL_CUR" + digits when none is set.
  const std::string& ensureCursorName();
  [[nodiscard]] SQLRETURN getCursorName(SQLCHAR* buffer, SQLSMALLINT bufferLength, SQLSMALLINT* nameLength);
  // Names that are not plain identifiers are refused with "34000": they end up in SQL text.
  [[nodiscard]] SQLRETURN setCursorName(const SQLCHAR* name, SQLSMALLINT length);

  // ---- Positioning and closing --------------------------------------------------------------
  [[nodiscard]] virtual SQLRETURN setPos(SQLSETPOSIROW rowNumber, SQLUSMALLINT operation,
                                         SQLUSMALLINT lockType);          // StatementPositioned.cpp
  [[nodiscard]] virtual SQLRETURN bulkOperations(SQLSMALLINT operation);  // StatementPositioned.cpp
  [[nodiscard]] virtual SQLRETURN closeCursor();
  [[nodiscard]] SQLRETURN closeResultSet();
  [[nodiscard]] SQLRETURN insertRows(SQLINTEGER rowNumber, SQLUSMALLINT lockType);  // StatementPositioned.cpp
  [[nodiscard]] SQLRETURN deleteRows(SQLLEN rowNumber, SQLUSMALLINT lockType);      // StatementPositioned.cpp
  [[nodiscard]] SQLRETURN updateRows(SQLLEN rowNumber, SQLUSMALLINT lockType);      // StatementPositioned.cpp

  // ---- Fetch layer and position layer (StatementFetch.cpp) -----------------------------------
  [[nodiscard]] SQLRETURN fetchRowset();
  // Reads the rowset after a move and sets the before-first / after-last flags.
  [[nodiscard]] SQLRETURN fetchRowsetAt(SQLRETURN positioned, bool offTheStart);
  [[nodiscard]] SQLRETURN fetchRow();
  [[nodiscard]] SQLRETURN fetchNext();
  [[nodiscard]] SQLRETURN fetchPrior();
  [[nodiscard]] SQLRETURN fetchFirst();
  [[nodiscard]] SQLRETURN fetchLast();
  [[nodiscard]] SQLRETURN fetchRelative(SQLLEN offset);
  [[nodiscard]] SQLRETURN fetchAbsolute(SQLLEN offset);
  [[nodiscard]] SQLRETURN fetchBookmark(SQLLEN offset);
  [[nodiscard]] SQLRETURN positionNext();
  [[nodiscard]] SQLRETURN positionPrior();
  [[nodiscard]] SQLRETURN positionRelative(SQLLEN n);
  [[nodiscard]] SQLRETURN positionAbsolute(SQLLEN n);
  [[nodiscard]] SQLRETURN positionFirst();
  [[nodiscard]] SQLRETURN positionLast();
  // SQLSetPos(SQL_POSITION): makes 1-based row `row` of the current rowset the one SQLGetData
  // reads. "24000" without a fetched rowset, "HY107" for a row the rowset does not hold.
  [[nodiscard]] SQLRETURN positionInRowset(SQLSETPOSIROW row);
  // SQLSetPos(SQL_REFRESH): reads row `row` of the current rowset (0: every row) again into the
  // bound columns and the row status array, where the rowset stands; the rowset does not move.
  [[nodiscard]] SQLRETURN refreshRowset(SQLSETPOSIROW row);

  // ---- Rows of the driver's own results (StatementCatalog.cpp) -----------------------------
  // Appends one row, its cells in column order, to the MemoryRecordset that the base catalog
  // operation or SQLGetTypeInfo installed; without one it does nothing.
  void appendRow(std::initializer_list<CatalogCell> cells);
  // The table named after "from" in a query, or empty (StatementPositioned.cpp).
  [[nodiscard]] std::string getTableFromQuery(const std::string& text);

  // ---- Parameters and literals (StatementParameters.cpp) --
  // Replaces each marker of `text` that a bound parameter answers by the parameter's literal for
  // row `parameterRow`. SQL_NEED_DATA when a parameter still waits for data at execution (the text
  // unchanged); SQL_ERROR, with its record posted, when a value is refused.
  [[nodiscard]] SQLRETURN substituteParameters(std::string& text, Descriptor* apd, Descriptor* ipd, SQLLEN parameterRow,
                                               char escape);

  // ---- Attribute setters (StatementAttributes.cpp) -------------------------------------------
  // Where SQLSetStmtAttr stores each attribute, once the value passed its row's rule
  // (AttributeTable.h): the cursor attributes negotiate with one another and with what the
  // connection's cursors can do, and refuse a change after preparing; the others just store.
  [[nodiscard]] SQLRETURN setAppParamDesc(Descriptor* descriptor);
  [[nodiscard]] SQLRETURN setAppRowDesc(Descriptor* descriptor);
  [[nodiscard]] SQLRETURN setAsyncEnable(SQLUINTEGER value);
  [[nodiscard]] SQLRETURN setConcurrency(SQLUINTEGER value);
  [[nodiscard]] SQLRETURN setCursorScrollable(SQLUINTEGER value);
  [[nodiscard]] SQLRETURN setCursorSensitivity(SQLUINTEGER value);
  [[nodiscard]] SQLRETURN setCursorType(SQLUINTEGER value);
  [[nodiscard]] SQLRETURN setEnableAutoIpd(SQLUINTEGER value);
  [[nodiscard]] SQLRETURN setFetchBookmarkPtr(SQLPOINTER value);
  [[nodiscard]] SQLRETURN setKeysetSize(SQLULEN value);
  [[nodiscard]] SQLRETURN setMaxLength(SQLULEN value);
  [[nodiscard]] SQLRETURN setMaxRows(SQLULEN value);
  [[nodiscard]] SQLRETURN setMetadataId(SQLUINTEGER value);
  [[nodiscard]] SQLRETURN setNoscan(SQLUINTEGER value);
  [[nodiscard]] SQLRETURN setParamBindOffsetPtr(SQLLEN* value);
  [[nodiscard]] SQLRETURN setParamBindType(SQLINTEGER value);
  [[nodiscard]] SQLRETURN setParamOperationPtr(SQLUSMALLINT* value);
  [[nodiscard]] SQLRETURN setParamStatusPtr(SQLUSMALLINT* value);
  [[nodiscard]] SQLRETURN setParamsProcessedPtr(SQLULEN* value);
  [[nodiscard]] SQLRETURN setParamsetSize(SQLULEN value);
  [[nodiscard]] SQLRETURN setQueryTimeout(SQLUINTEGER value);
  [[nodiscard]] SQLRETURN setRetrieveData(SQLUINTEGER value);
  [[nodiscard]] SQLRETURN setRowArraySize(SQLULEN value);
  [[nodiscard]] SQLRETURN setRowBindOffsetPtr(SQLLEN* value);
  [[nodiscard]] SQLRETURN setRowBindType(SQLINTEGER value);
  [[nodiscard]] SQLRETURN setRowOperationPtr(SQLUSMALLINT* value);
  [[nodiscard]] SQLRETURN setRowStatusPtr(SQLUSMALLINT* value);
  [[nodiscard]] SQLRETURN setRowsFetchedPtr(SQLULEN* value);
  [[nodiscard]] SQLRETURN setSimulateCursor(SQLUINTEGER value);
  [[nodiscard]] SQLRETURN setUseBookmarks(SQLUINTEGER value);

  // ---- Attribute getters -------------------------------------------------------------------
  // The stored values, read directly; the ones kept in a descriptor are in StatementAttributes.cpp.
  [[nodiscard]] Descriptor* getAppParamDesc() const noexcept { return currentApd_; }
  [[nodiscard]] Descriptor* getAppRowDesc() const noexcept { return currentArd_; }
  [[nodiscard]] SQLUINTEGER getAsyncEnable() const noexcept { return asyncEnable_; }
  [[nodiscard]] SQLUINTEGER getConcurrency() const noexcept { return concurrency_; }
  [[nodiscard]] SQLUINTEGER getCursorScrollable() const noexcept { return cursorScrollable_; }
  [[nodiscard]] SQLUINTEGER getCursorSensitivity() const noexcept { return cursorSensitivity_; }
  [[nodiscard]] SQLUINTEGER getCursorType() const noexcept { return cursorType_; }
  [[nodiscard]] SQLUINTEGER getEnableAutoIpd() const noexcept { return enableAutoIpd_; }
  [[nodiscard]] SQLPOINTER getFetchBookmarkPtr() const noexcept { return fetchBookmarkPtr_; }
  [[nodiscard]] Descriptor* getImpParamDesc() const noexcept { return ipd_.get(); }
  [[nodiscard]] Descriptor* getImpRowDesc() const final;
  [[nodiscard]] SQLULEN getKeysetSize() const noexcept { return keysetSize_; }
  [[nodiscard]] SQLULEN getMaxLength() const noexcept { return maxLength_; }
  [[nodiscard]] SQLULEN getMaxRows() const noexcept { return maxRows_; }
  [[nodiscard]] SQLUINTEGER getMetadataId() const noexcept { return metadataId_; }
  [[nodiscard]] SQLUINTEGER getNoscan() const noexcept { return noscan_; }
  [[nodiscard]] SQLLEN* getParamBindOffsetPtr() const;
  [[nodiscard]] SQLINTEGER getParamBindType() const;
  [[nodiscard]] SQLUSMALLINT* getParamOperationPtr() const;
  [[nodiscard]] SQLUSMALLINT* getParamStatusPtr() const;
  [[nodiscard]] SQLULEN* getParamsProcessedPtr() const;
  [[nodiscard]] SQLULEN getParamsetSize() const;
  [[nodiscard]] SQLUINTEGER getQueryTimeout() const noexcept { return queryTimeout_; }
  [[nodiscard]] SQLUINTEGER getRetrieveData() const noexcept { return retrieveData_; }
  [[nodiscard]] SQLULEN getRowArraySize() const;
  [[nodiscard]] SQLLEN* getRowBindOffsetPtr() const;
  [[nodiscard]] SQLINTEGER getRowBindType() const;
  [[nodiscard]] SQLLEN getRowNumber() const;
  [[nodiscard]] SQLUSMALLINT* getRowOperationPtr() const;
  [[nodiscard]] SQLUSMALLINT* getRowStatusPtr() const;
  [[nodiscard]] SQLULEN* getRowsFetchedPtr() const;
  [[nodiscard]] SQLUINTEGER getSimulateCursor() const noexcept { return simulateCursor_; }
  [[nodiscard]] SQLUINTEGER getUseBookmarks() const noexcept { return useBookmarks_; }

  // ---- Miscellaneous -----------------------------------------------------------------------
  // SQL_xxx_CURSOR_ATTRIBUTES1/2 of the connection for the current cursor type.
  [[nodiscard]] SQLUINTEGER getCursorAttributes1();
  [[nodiscard]] SQLUINTEGER getCursorAttributes2();
  [[nodiscard]] SQLLEN getFetchedRowCount() const { return fetchedRowCount_; }
  // Stores the row count (SQLRowCount) and mirrors it into SQL_ATTR_ROWS_FETCHED_PTR when set.
  void setRowCount(SQLLEN count);
  // 0 when SQLGetData may convert the IRD record's value into `cType`, -1 when it may not.
  [[nodiscard]] SQLRETURN checkConversion(SQLSMALLINT cType, DescriptorRecord* record);  // StatementBinding.cpp
  // The type SQLDescribeCol and SQLColAttribute(SQL_DESC_CONCISE_TYPE) both report for a column:
  // the record's concise type, widened on a connection with Unicode text types. SQL_DESC_TYPE is
  // its verbose form. StatementBinding.cpp.
  [[nodiscard]] SQLSMALLINT reportedType(const DescriptorRecord& record) const;

  // ---- Non-virtual accessors for the framework and tests -----------------------------------
  // Writes one whole line to the environment's trace; callers test isTracing first.
  void trace(std::string_view line) const;
  [[nodiscard]] std::int32_t getState() const noexcept { return state_; }
  [[nodiscard]] Recordset* getResultSet() const noexcept { return resultSet_.get(); }
  // Installs `recordset` as the open result (owned), deleting the one held before.
  void setResultSet(std::unique_ptr<Recordset> recordset) noexcept;
  [[nodiscard]] const std::string& getPreparedText() const noexcept { return preparedText_; }
  // SQLExecDirect leaves the statement unprepared, as ODBC's states say: a text run later is the
  // client's new text, never the prepared one run again (a back end parses it anew).
  void forgetPreparation() noexcept { preparedText_.clear(); }
  [[nodiscard]] bool isCursorDeclared() const noexcept { return cursorDeclared_; }
  [[nodiscard]] SQLLEN getRowCountValue() const noexcept { return rowCount_; }
  [[nodiscard]] Descriptor* getImplicitAppParamDesc() const noexcept { return implicitApd_.get(); }
  [[nodiscard]] Descriptor* getImplicitAppRowDesc() const noexcept { return implicitArd_.get(); }
  // Called by an application descriptor that is being freed while this statement uses it.
  void releaseAppDescriptor(Descriptor* descriptor) noexcept final;
  // The ODBC version whose column shapes the catalog functions answer in: the application's,
  // unless the driver asked one of its own statements for ODBC 3's (DESCRIBE reads columns of
  // SQLColumns that only ODBC 3 has).
  [[nodiscard]] SQLINTEGER getCatalogOdbcVersion() const;
  void useOdbc3CatalogShapes() noexcept { odbc3CatalogShapes_ = true; }
  // Sets the statement up for a result it builds itself: read-only and static, whatever the client
  // asked of the attributes before (a built result is never updatable or scrolled by the server).
  void useStaticReadOnlyCursor() noexcept;

 protected:
  // Makes `descriptor` (null: `implicit`) the application descriptor held in `current`; `other` is
  // the statement's other application descriptor, which may be the same one.
  [[nodiscard]] SQLRETURN useAppDescriptor(Descriptor*& current, Descriptor& implicit, const Descriptor* other,
                                           Descriptor* descriptor);
  // The rows [first, end) of the rowset that SQLSetPos's `rowNumber` names (0: all the rowset
  // fetched), with the server cursor moved back onto `first`; "HY107" for a row outside the rowset.
  [[nodiscard]] SQLRETURN openRowsetRange(SQLLEN rowNumber, SQLLEN& first, SQLLEN& end);
  // Clears every result-related field before a new execution.
  void resetForExecution() noexcept;
  // Whether `name` may stand as a cursor name in SQL text.
  [[nodiscard]] static bool isValidCursorName(std::string_view name) noexcept;
  // A catalog text whose value holds a NUL: refused with 22021, as no literal carries the value
  // whole, and a value cut there would name another table.
  [[nodiscard]] SQLRETURN refuseNulInValue();
  // Moves the result set's cursor back onto the rowset's last position after SQLGetData read
  // another row of the rowset (StatementFetch.cpp).
  void restoreRowsetCursor();
  // After one row of the rowset was loaded into the IRD (`loaded` its outcome): its values in the
  // bound columns at 0-based rowset position `rowIndex`, the bookmark included, and the status the
  // row gets; a cut value is posted as 01004 (StatementFetch.cpp).
  [[nodiscard]] SQLUSMALLINT deliverRow(SQLLEN rowIndex, SQLRETURN loaded);
  // The bookmark of the row numbered `rowNumber` (from 1) in `target` as `cType`: four bytes for
  // SQL_C_VARBOOKMARK, the integer for either width of SQL_C_BOOKMARK; "07006" for any other C
  // type. `row` is the rowset row a diagnostic names (-1: none) (StatementFetch.cpp).
  [[nodiscard]] SQLRETURN writeBookmark(SQLLEN rowNumber, SQLSMALLINT cType, const AppBuffer& target, SQLLEN row);
  // Names the statement whose records this one answers with while it holds none of its own (the
  // face's back end): the start of each call clears them with this one's. Null for none.
  void answerWithRecordsOf(Statement* source) noexcept { recordsSource_ = source; }
  // clearDiagnostics' work when there is some.
  [[gnu::noinline, gnu::cold]] void clearDiagnosticsOfChain() noexcept;
  // SQLGetData by the general road: every check, every conversion, values in pieces. Kept apart
  // from getData, whose usual read then needs no stack frame of this size (StatementFetch.cpp).
  [[nodiscard, gnu::noinline]] SQLRETURN getDataConverted(SQLUSMALLINT column, SQLSMALLINT cType, SQLPOINTER buffer,
                                                          SQLLEN bufferLength, SQLLEN* lengthOrIndicator);
  // The C type SQL_C_DEFAULT stands for in the bookmark column: the bookmark's own.
  [[nodiscard]] SQLSMALLINT bookmarkCType(SQLSMALLINT cType) const noexcept {
    if (cType != SQL_C_DEFAULT) return cType;
    return useBookmarks_ == SQL_UB_VARIABLE ? SQL_C_VARBOOKMARK : SQL_C_ULONG;
  }
  // The number of the row at 1-based rowset position `position`; 0 without a rowset.
  [[nodiscard]] SQLLEN rowNumberAt(SQLLEN position) const noexcept {
    return rowsetFirstRowNumber_ > 0 ? rowsetFirstRowNumber_ + position - 1 : 0;
  }
  // The record SQLDescribeCol and SQLColAttribute describe for `column`: the IRD's, or for column 0
  // the bookmark column while bookmarks are on (made in `bookmark`); null when there is none
  // (StatementBinding.cpp).
  [[nodiscard]] const DescriptorRecord* describedColumn(SQLUSMALLINT column,
                                                        std::optional<DescriptorRecord>& bookmark) const;
  // Runs the rows of the current parameter run from its next row on (StatementParameters.cpp).
  [[nodiscard]] SQLRETURN runParameterRows();
  // Before the execution pauses for data: the records its rows posted so far are kept for its end.
  void keepRowRecords();
  // The data-at-execution parameter of the run's current row that still waits for data; 0 when
  // none does (StatementParameters.cpp).
  [[nodiscard]] SQLSMALLINT nextParameterNeedingData() const;
  // Whether a parameter of `row` is bound for data at execution.
  [[nodiscard]] bool takesDataAtExecution(SQLULEN row) const;
  // Before the run's first row: counts the parameters bound for output (SQL_PARAM_OUTPUT and
  // SQL_PARAM_INPUT_OUTPUT) and refuses the execution, before anything runs, when their values
  // cannot be written: the text is no procedure call, or runs over several rows.
  [[nodiscard]] SQLRETURN checkOutputParameters();
  // Before the run's first row too: refuses the execution (07006) when a parameter the text reads is
  // bound as a pair ODBC does not convert, before any of its values is read or asked for.
  [[nodiscard]] SQLRETURN checkConversions();
  // After a call ran: the values of its result's one row, column by column, into the parameters
  // bound for output in their order, with their lengths; the row is then closed.
  [[nodiscard]] SQLRETURN writeOutputParameters(SQLRETURN rc);
  // StatementParameters.cpp.
  [[nodiscard]] SQLRETURN finishParameterRows() override;
  // Whether an execution over a parameter set of more than one row is under way.
  [[nodiscard]] bool runsParameterRows() const noexcept { return parameterRun_.active && parameterRun_.rows > 1; }
  // The parameter markers of `text` (offsets), as the connection's rules with or without backslash
  // escapes find them; kept for the next rows of the same text.
  [[nodiscard]] const std::vector<std::size_t>& markersOf(const std::string& text, bool backslashEscapes);
  // Where each of those markers stands (findMarkerPlaces), read once per text when first asked.
  [[nodiscard]] const std::vector<MarkerPlace>& markerPlacesOf(const std::string& text, bool backslashEscapes);
  // The parameter the run's marker `marker` (from 0) takes: behind a call's return value, the one
  // after its number.
  [[nodiscard]] SQLSMALLINT parameterOfMarker(std::size_t marker) const noexcept {
    return static_cast<SQLSMALLINT>(parameterRun_.firstParameter + marker);
  }

  // An execution of one final text over the parameter set, kept while it waits for data at
  // execution between calls.
  struct ParameterRun {
    bool active = false;         // between executeTranslated's pause and the last row
    std::string text;            // the final text, markers in place
    SQLULEN row = 0;             // the next row to run
    SQLULEN rows = 1;            // the parameter set's size
    SQLSMALLINT parameters = 0;  // the bound parameters the text has markers for
    // The parameter the text's first marker takes: 2 when parameter 1 is the return value of
    // {? = call ...}, which has no marker left in the text the server runs.
    SQLSMALLINT firstParameter = 1;
    SQLSMALLINT outputs = 0;  // parameters bound for output among them
    SQLULEN succeeded = 0;    // rows that ran with SQL_SUCCESS or SQL_SUCCESS_WITH_INFO
    SQLULEN failed = 0;
    bool withInfo = false;
    SQLLEN affected = -1;  // rows changed by all rows together; -1 while no row reported any
    SQLRETURN last = SQL_SUCCESS;
    // The records of rows that ran in earlier calls of this execution (SQLExecute, SQLParamData),
    // newest first: each call starts with empty diagnostics, and the call that ends the execution
    // reports every row's record.
    std::vector<DiagnosticRecord> earlier;
  };
  ParameterRun parameterRun_;
  // The parameter markers of the last text markersOf read.
  struct MarkerCache {
    std::string text;
    SqlTextRules rules;
    std::vector<std::size_t> markers;
    std::vector<MarkerPlace> places;
    bool placesRead = false;
  };
  MarkerCache markerCache_;

  Connection* connection_;  // owning connection; not owned
  bool tracing_;            // the environment's trace switch
  DiagnosticHeader diagnostics_;
  // A subclass's note of the current call's records, which the start of the next call forgets (the
  // face: SQLError took a record of its own; the repeater: the adapted driver's were taken over).
  bool recordsTaken_ = false;
  Statement* recordsSource_ = nullptr;  // see answerWithRecordsOf; not owned
  std::int32_t queryStartSeconds_ = 0;  // written by startQueryTimer
  std::int32_t queryStartMicroseconds_ = 0;
  Descriptor* currentApd_ = nullptr;  // implicit APD or an application descriptor
  Descriptor* currentArd_ = nullptr;  // implicit ARD or an application descriptor
  std::unique_ptr<Descriptor> ipd_;
  std::unique_ptr<Descriptor> ird_;
  SQLSMALLINT currentParameter_ = 0;  // data-at-execution parameter that putData fills
  std::unique_ptr<Recordset> resultSet_;
  std::unique_ptr<Descriptor> implicitApd_;
  std::unique_ptr<Descriptor> implicitArd_;
  SQLUINTEGER asyncEnable_ = SQL_ASYNC_ENABLE_OFF;
  SQLUINTEGER concurrency_ = SQL_CONCUR_READ_ONLY;
  SQLUINTEGER cursorScrollable_ = SQL_NONSCROLLABLE;
  SQLUINTEGER cursorSensitivity_ = SQL_UNSPECIFIED;
  SQLUINTEGER cursorType_ = SQL_CURSOR_FORWARD_ONLY;
  SQLUINTEGER enableAutoIpd_ = 0;
  SQLPOINTER fetchBookmarkPtr_ = nullptr;
  SQLULEN keysetSize_ = 0;
  SQLULEN maxLength_ = 0;
  SQLULEN maxRows_ = 0;
  SQLUINTEGER metadataId_ = 0;
  SQLUINTEGER noscan_ = 0;
  SQLUINTEGER queryTimeout_ = 0;
  SQLUINTEGER retrieveData_ = SQL_RD_ON;
  SQLUINTEGER simulateCursor_ = 0;
  SQLUINTEGER useBookmarks_ = 0;
  bool cursorDeclared_ = false;      // declareCursor wrapped the text in a cursor declaration
  bool odbc3CatalogShapes_ = false;  // see useOdbc3CatalogShapes
  std::int64_t cursorNameCounter_ = 0;
  std::int32_t state_ = kStateAllocated;
  bool beforeFirst_ = true;
  bool afterLast_ = false;
  SQLLEN rowIndex_ = -1;             // rowset bookkeeping of the fetch layer
  SQLLEN advancePending_ = 0;        // the fetch layer must move before reading the next row
  SQLLEN rowsetRowsDelivered_ = 0;   // rows the last fetchRowset delivered
  SQLLEN cursorRowsetRow_ = 0;       // rowset position the result set's cursor stands on
  SQLLEN selectedRowsetRow_ = 0;     // row chosen by SQLSetPos(SQL_POSITION); 0 for none
  SQLLEN heldRowsetRow_ = 0;         // rowset position whose values the IRD holds
  SQLLEN rowsetFirstRowNumber_ = 0;  // number of the rowset's first row in the result; 0 unknown
  std::string cursorName_;
  std::string preparedText_;
  std::string text_;  // text of the current execution
  SQLLEN rowCount_ = -1;
  SQLLEN fetchedRowCount_ = 0;
};

}  // namespace tarnwell
