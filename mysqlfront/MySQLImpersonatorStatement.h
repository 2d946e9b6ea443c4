#pragma once
// The statement the client holds on every connection: it owns one back-end statement and passes most
// calls on to it. The front answers by itself where it plays MySQL (the MySQL-only statements, the
// catalog functions) and rewrites every directly executed text from the MySQL dialect.
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "framework/handles/Statement.h"
#include "mysqlfront/MySQLDialectRewriter.h"
#include "mysqlfront/MySQLOnlyStatements.h"
#include "mysqlfront/TransactionCharacteristics.h"

namespace tarnwell {

class MySQLImpersonatorConnection;

// What one client text became on its way through the front: a MySQL-only statement the front
// answers, or the final text for the back end. Worked out once per text (SQLPrepare or
// SQLExecDirect) and run by every execution of it.
struct FrontQuery {
  MySQLOnlyStatement statement = MySQLOnlyStatement::None;
  std::string argument;             // SET SQL_MODE's mode
  DescribedTable described;         // DESCRIBE's table
  std::size_t answeredMarkers = 0;  // the markers of a text the front answers (SQLNumParams)
  std::string text;                 // the back end's final text (statement None)
  // Texts the dialect put in place of literals as parameters of the back-end statement (DB2's
  // LIKE patterns), numbered from `firstTextParameter` after the client's own markers; they are
  // bound at each execution. `literalText` is the final text with them as literals again, for an
  // execution over a parameter array, whose layout one bound value cannot follow.
  std::vector<std::string> textParameters;
  std::size_t firstTextParameter = 0;
  std::string literalText;
  // The rewriting asked the server (the column types of a table it had not seen): another
  // rewriting of the same text may find otherwise, so it is not remembered.
  bool askedServer = false;
  // The calls of LAST_INSERT_ID() in `source` (the text as the rewriting got it, after the
  // statements it left out). Each execution asks the database for the value and runs `source`
  // with it in their places; `text` has 0 there, for SQLPrepare to describe the same columns.
  std::vector<LastInsertIdCall> lastInsertIdCalls;
  std::string source;
  // SET [SESSION] TRANSACTION as read; `text` is what runs on the back end where the front leaves
  // the statement to the database.
  TransactionCharacteristics characteristics;
};

// A name argument of a catalog call as the client passed it.
struct CatalogName {
  const SQLCHAR* text;
  SQLSMALLINT length;
};

class MySQLImpersonatorStatement : public Statement {
 public:
  // Makes the back-end statement on the front connection's target; throws when the target makes none.
  explicit MySQLImpersonatorStatement(MySQLImpersonatorConnection* connection);
  ~MySQLImpersonatorStatement() override;

  // --- forwarded to the back end, or served by the base for a result the front built -------------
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
  // The back end's records are read through the front while it holds none: a new call clears both.
  [[nodiscard]] const DiagnosticHeader& currentDiagnostics() override;
  // While the front holds no record of its own, the client reads the back end's; once SQLError has
  // taken one of the front's, the back end's stay hidden until the next call.
  [[nodiscard]] bool readsTargetDiagnostics() const noexcept;
  [[nodiscard]] SQLRETURN colAttribute(SQLUSMALLINT column, SQLUSMALLINT field, SQLPOINTER characterAttribute,
                                       SQLSMALLINT bufferLength, SQLSMALLINT* stringLength,
                                       SQLLEN* numericAttribute) override;
  [[nodiscard]] SQLRETURN describeCol(SQLUSMALLINT column, SQLCHAR* name, SQLSMALLINT bufferLength,
                                      SQLSMALLINT* nameLength, SQLSMALLINT* dataType, SQLULEN* columnSize,
                                      SQLSMALLINT* decimalDigits, SQLSMALLINT* nullable) override;
  [[nodiscard]] SQLRETURN bindCol(SQLUSMALLINT column, SQLSMALLINT cType, SQLPOINTER value, SQLLEN bufferLength,
                                  SQLLEN* indicator) override;
  [[nodiscard]] SQLRETURN bindParameter(SQLUSMALLINT parameter, SQLSMALLINT ioType, SQLSMALLINT cType,
                                        SQLSMALLINT sqlType, SQLULEN columnSize, SQLSMALLINT decimalDigits,
                                        SQLPOINTER value, SQLLEN bufferLength, SQLLEN* indicator) override;
  // Unlike a back end's, the front's runText rewrites before it runs: a text the driver hands it
  // (LAST_INSERT_ID's query, an INSERT of SQLBulkOperations) has not yet met the front's steps
  // after the catalog qualifiers and backticks (rewriteQuery), and only then runs as a client's.
  [[nodiscard]] SQLRETURN runText(const std::string& text, SQLLEN parameterRow) override;
  [[nodiscard]] SQLRETURN executeCommand(const char* text) override;
  // A text of the driver's own passes the front's rewriting by: the back end runs it as it stands.
  [[nodiscard]] SQLRETURN runCatalogText(const DriverText& text) override;
  // Connection check, then the whole text's rewriting and its execution.
  [[nodiscard]] SQLRETURN executeQuery(std::string& text) override;
  [[nodiscard]] SQLRETURN execDirect(const SQLCHAR* text, SQLINTEGER length) override;
  // Runs what SQLPrepare made of the text; nothing is rewritten again.
  [[nodiscard]] SQLRETURN execute() override;
  [[nodiscard]] SQLRETURN cancel() override;
  [[nodiscard]] SQLRETURN paramData(SQLPOINTER* token) override;
  [[nodiscard]] SQLRETURN putData(SQLPOINTER data, SQLLEN lengthOrIndicator) override;
  [[nodiscard]] SQLRETURN fetch() override;
  [[nodiscard]] SQLRETURN fetchScroll(SQLSMALLINT orientation, SQLLEN offset) override;
  [[nodiscard]] SQLRETURN extendedFetch(SQLUSMALLINT orientation, SQLLEN row, SQLULEN* rowCount,
                                        SQLUSMALLINT* rowStatus) override;
  [[nodiscard]] SQLRETURN moreResults() override;
  [[nodiscard]] SQLRETURN numResultCols(SQLSMALLINT* count) override;
  [[nodiscard]] SQLRETURN rowCount(SQLLEN* count) override;
  [[nodiscard]] SQLRETURN getData(SQLUSMALLINT column, SQLSMALLINT cType, SQLPOINTER buffer, SQLLEN bufferLength,
                                  SQLLEN* lengthOrIndicator) override;
  // The whole rewriting, once; the back end learns the final text's parameters.
  [[nodiscard]] SQLRETURN prepare(const SQLCHAR* text, SQLINTEGER length) override;
  [[nodiscard]] SQLRETURN describeParameter(SQLUSMALLINT parameter, SQLSMALLINT* dataType, SQLULEN* parameterSize,
                                            SQLSMALLINT* decimalDigits, SQLSMALLINT* nullable) override;
  [[nodiscard]] SQLRETURN numParams(SQLSMALLINT* count) override;
  [[nodiscard]] SQLRETURN closeCursor() override;
  // On the side that holds the rows (the back end, or the front's own answer); rows are never
  // changed or deleted in place (HYC00), as the front's cursor attributes tell.
  [[nodiscard]] SQLRETURN setPos(SQLSETPOSIROW rowNumber, SQLUSMALLINT operation, SQLUSMALLINT lockType) override;
  [[nodiscard]] SQLRETURN bulkOperations(SQLSMALLINT operation) override;

  // --- added by the front ----------------------------------------------------------------------
  // Hands a final text to the back-end statement, which runs it over the parameter set.
  [[nodiscard]] SQLRETURN executeTranslated(const std::string& text) override;
  // The emulations of the MySQL-only statements.
  [[nodiscard]] virtual SQLRETURN describeTable(const DescribedTable& described);
  [[nodiscard]] virtual SQLRETURN skipSetSqlMode(const std::string& mode);
  [[nodiscard]] virtual SQLRETURN selectLastInsertId();
  [[nodiscard]] SQLRETURN setTransactionCharacteristics(const FrontQuery& query);
  // The SQL type a MySQL client is shown for a back-end type.
  [[nodiscard]] virtual SQLSMALLINT mapDataType(SQLSMALLINT sqlType);
  // The type SQLDescribeCol and SQLColAttribute(SQL_DESC_CONCISE_TYPE, SQL_DESC_TYPE) show for a
  // result column of `type`: what the front delivers for such a column, as the MySQL client knows
  // it. The one answer for every call that describes a column.
  [[nodiscard]] SQLSMALLINT shownColumnType(SQLSMALLINT type);

  // ---- Catalog functions (frontcat): SQLColumns is answered here, the others by the back end ----
  // FrontColumns.cpp
  [[nodiscard]] SQLRETURN columns(const SQLCHAR* catalog, SQLSMALLINT catalogLength, const SQLCHAR* schema,
                                  SQLSMALLINT schemaLength, const SQLCHAR* table, SQLSMALLINT tableLength,
                                  const SQLCHAR* column, SQLSMALLINT columnLength) override;
  // FrontCatalog.cpp
  [[nodiscard]] SQLRETURN tables(const SQLCHAR* catalog, SQLSMALLINT catalogLength, const SQLCHAR* schema,
                                 SQLSMALLINT schemaLength, const SQLCHAR* table, SQLSMALLINT tableLength,
                                 const SQLCHAR* tableType, SQLSMALLINT tableTypeLength) override;
  [[nodiscard]] SQLRETURN primaryKeys(const SQLCHAR* catalog, SQLSMALLINT catalogLength, const SQLCHAR* schema,
                                      SQLSMALLINT schemaLength, const SQLCHAR* table, SQLSMALLINT tableLength) override;
  [[nodiscard]] SQLRETURN specialColumns(SQLUSMALLINT identifierType, const SQLCHAR* catalog, SQLSMALLINT catalogLength,
                                         const SQLCHAR* schema, SQLSMALLINT schemaLength, const SQLCHAR* table,
                                         SQLSMALLINT tableLength, SQLUSMALLINT scope, SQLUSMALLINT nullable) override;
  [[nodiscard]] SQLRETURN statistics(const SQLCHAR* catalog, SQLSMALLINT catalogLength, const SQLCHAR* schema,
                                     SQLSMALLINT schemaLength, const SQLCHAR* table, SQLSMALLINT tableLength,
                                     SQLUSMALLINT unique, SQLUSMALLINT reserved) override;
  // The back end's type rows: a client sizes its values by them. Never asks addTypeInfo, so it
  // adds none.
  [[nodiscard]] SQLRETURN getTypeInfo(SQLSMALLINT dataType) override;
  void addTypeInfo(SQLSMALLINT) override {}
  [[nodiscard]] SQLRETURN columnPrivileges(const SQLCHAR* catalog, SQLSMALLINT catalogLength, const SQLCHAR* schema,
                                           SQLSMALLINT schemaLength, const SQLCHAR* table, SQLSMALLINT tableLength,
                                           const SQLCHAR* column, SQLSMALLINT columnLength) override;
  // ---- end of the catalog block -------------------------------------------------------------------

  [[nodiscard]] Statement* getTargetStatement() const noexcept { return target_.get(); }
  [[nodiscard]] bool getIncludeViews() const noexcept { return includeViews_; }

 protected:
  // After a failed back-end call: the back end's records, whole, as the front's; a dropped link
  // (08S01 first) marks the connection lost. Without any, an SQL_ERROR still gets a record of its
  // own; other codes get none.
  void takeOverTargetRecords(SQLRETURN rc);
  // A client text (or one of the front's own) as the front will run it: catalog qualifiers,
  // backticks, then rewriteQuery.
  [[nodiscard]] SQLRETURN translateQuery(std::string text, FrontQuery& query);
  // translateQuery's answer for a client text, remembered by the connection while nothing the
  // rewriting read has changed (FrontQueryCache.h); `query` is set when it succeeded.
  [[nodiscard]] SQLRETURN translateClientText(const std::string& text, std::shared_ptr<const FrontQuery>& query);
  // The rewriting of a text that already lost its catalog qualifiers and backticks: the MySQL-only
  // statements recognised, identifiers quoted, the dialect's steps, zero dates.
  [[nodiscard]] SQLRETURN rewriteQuery(const std::string& text, FrontQuery& query);
  // The rewriting of a text that holds no MySQL-only statement and no call of LAST_INSERT_ID():
  // identifiers quoted, the dialect's steps, zero dates; into `query`'s final text.
  [[nodiscard]] SQLRETURN rewriteForBackEnd(const std::string& text, FrontQuery& query);
  // SET [GLOBAL | SESSION] TRANSACTION: GLOBAL refused, the others kept by the front where the
  // dialect says so, else left to the database.
  [[nodiscard]] SQLRETURN rewriteSetTransaction(const std::string& text, FrontQuery& query);
  // Whether what a SET TRANSACTION left for after a transaction is still to be set before the text.
  enum class Settled : bool { No, Yes };
  // One execution of a translated text.
  [[nodiscard]] SQLRETURN runQuery(const FrontQuery& query, Settled settled = Settled::No);
  // The identity this session generated last, as MySQL answers LAST_INSERT_ID(): "0" before the
  // first. A failure is this statement's record and code.
  [[nodiscard]] SQLRETURN readLastInsertId(std::string& value);
  // After the back end ran a text (or took the last data at execution): its failure as the
  // front's record, its row count as the front's.
  [[nodiscard]] SQLRETURN finishBackEndExecution(SQLRETURN rc);

 private:
  [[nodiscard]] bool hasLocalResult() const noexcept { return getResultSet() != nullptr; }
  // Whether the front describes the current result itself: its own rows, or the rows a prepared
  // MySQL-only statement will answer with, before it runs.
  [[nodiscard]] bool describesItself() const noexcept {
    return hasLocalResult() ||
           (state_ == kStatePrepared && prepared_ && prepared_->statement != MySQLOnlyStatement::None);
  }
  // The IRD the emulation of `statement` will fill, described before it runs (MySQLEmulation.cpp).
  void describeEmulatedResult(MySQLOnlyStatement statement);
  // ---- frontcat helpers (FrontCatalog.cpp, MySQLEmulation.cpp) -----------------------------------
  // The frame of a catalog call that the back end answers: connected check and the back end's
  // failure as the front's one record.
  template <typename Call>
  [[nodiscard]] SQLRETURN forwardCatalogCall(std::initializer_list<CatalogName> names, Call&& call);
  // A name that a NUL inside its given length would cut to another name is refused (22021), as a
  // value of the driver's own text holding a NUL is: the client named something else than what
  // would be found.
  [[nodiscard]] SQLRETURN refuseNamesCutByNul(std::initializer_list<CatalogName> names);
  // Opens this statement's own result with the given VARCHAR columns.
  [[nodiscard]] SQLRETURN openEmulatedResult(std::span<const std::string_view> columnNames);
  // The records of a temporary statement, taken over when it failed.
  void adoptRecords(Statement& from);
  // A call that needs the link while it is down: 08S01 with the reason the link went.
  [[nodiscard]] SQLRETURN refuseLostConnection();
  // Runs one text of the front's own on a temporary statement; with `reportFailure`, its failure
  // becomes this statement's record.
  [[nodiscard]] SQLRETURN runOwnText(const std::string& text, bool reportFailure);
  // Whether SQLTables finds a table of the schema (a pattern) by the name (escaped as a pattern).
  [[nodiscard]] bool tableExists(const std::string& schema, const std::string& tablePattern);
  // ---- end of the frontcat helpers ------------------------------------------------------------
  void releaseLocalResult() noexcept;
  // SQL_CLOSE and SQLCloseCursor on the front's own side.
  void closeOwnCursor() noexcept;
  // The client's column bindings on the back-end statement, taken off while the front reads rows of
  // its own through it and given back afterwards.
  struct TargetBinding {
    SQLUSMALLINT column;
    SQLSMALLINT cType;
    SQLPOINTER value;
    SQLLEN bufferLength;
    SQLLEN* indicator;
  };
  using TargetBindings = std::vector<TargetBinding>;
  [[nodiscard]] TargetBindings unbindTargetColumns();
  void rebindTargetColumns(const TargetBindings& saved);
  // Runs a query of the front's own in place of the back end's SQLColumns.
  [[nodiscard]] SQLRETURN runColumnsQuery(const DriverText& query);
  // Turns the rows of the back end's SQLColumns answer (`ownQuery`: of the query the dialect gave)
  // into this statement's own rows, starting with the outcome `rc` of its first fetch.
  [[nodiscard]] SQLRETURN readTargetColumns(bool odbc3, bool ownQuery, SQLRETURN rc);
  // Binds DB2 LIKE patterns as wide parameters numbered from `firstNumber`.
  [[nodiscard]] SQLRETURN bindLikePatterns(const std::vector<std::string>& patterns, std::size_t firstNumber);
  // Whether the next execution runs over several parameter rows or at a bind offset.
  [[nodiscard]] bool parameterArrayInUse() const;
  // Whether every LIKE binding on the back-end statement stands where this query binds a pattern.
  [[nodiscard]] bool likeBindingsFit(const FrontQuery& query) const;
  // Takes the LIKE bindings off the back-end statement: its parameters are reset and the client's
  // own bound again.
  [[nodiscard]] SQLRETURN releaseLikeBindings();

  // A LIKE pattern's value and length as bound on the back end; it lives as long as the binding can
  // be read, so until it is bound anew, the parameters are reset (also by an execution over a
  // parameter array) or the statement is freed.
  struct LikeBinding {
    std::string pattern;
    std::u16string value;
    SQLLEN length = 0;
  };

  MySQLImpersonatorConnection* front_;
  std::unique_ptr<Statement> target_;
  std::shared_ptr<const FrontQuery> prepared_;  // what SQLPrepare made of its text
  bool includeViews_ = false;
  std::map<SQLUSMALLINT, std::unique_ptr<LikeBinding>> likeBindings_;
  // The client's parameter bindings as it made them, to bind again after the LIKE bindings went.
  struct ClientParameter {
    SQLSMALLINT ioType;
    SQLSMALLINT cType;
    SQLSMALLINT sqlType;
    SQLULEN columnSize;
    SQLSMALLINT decimalDigits;
    SQLPOINTER value;
    SQLLEN bufferLength;
    SQLLEN* indicator;
  };
  std::map<SQLUSMALLINT, ClientParameter> clientParameters_;
  // What the client bound each parameter as since its last SQLPrepare, kept past SQL_RESET_PARAMS:
  // SQLDescribeParam's answer where the back end has none once the client has bound (a client that
  // binds again by that answer sends the same value).
  struct BoundDescription {
    SQLSMALLINT sqlType;
    SQLULEN columnSize;
    SQLSMALLINT decimalDigits;
  };
  std::map<SQLUSMALLINT, BoundDescription> boundDescriptions_;
};

// Backticks become double quotes outside string literals; a backtick inside '...' or "..." is data.
// A double quote inside a backticked name is doubled, and a doubled backtick stands for one.
[[nodiscard]] std::string backticksToDoubleQuotes(std::string_view text);

}  // namespace tarnwell
