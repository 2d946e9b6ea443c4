#pragma once
// What a back end's statement answers: the few places where the framework's statement hands a text
// or a parameter row to a server, and the answers only the server's SQL knows.
//
// The hooks come in two kinds:
//   - the ones only the server can answer: running a text, and its types for SQLGetTypeInfo. They
//     have no default: a statement class that misses one does not compile, instead of running
//     nothing and reporting success.
//   - the ones with an answer that holds for a server the framework knows nothing about: values go
//     into the text as ODBC's own literals, each row of a parameter set runs alone, a text passes
//     on as it is. Statement gives that answer, and this file is the one place that says what it is
//     ("Default:"); a back end overrides what its server does otherwise.
// Everything else of an ODBC statement (the attributes, binding, the fetch and position layers,
// SQLGetData, SQLSetPos's generated texts, the catalog result shapes) the framework does itself on
// top of these hooks.
//
// The road of one execution, whichever export started it:
//   executeQuery       the whole text, once: connection check, the back end's rewriting
//   executeTranslated  the final text over the parameter set: per row executeParameterRow, or
//                      executeParameterRows for rows that may go together; finishParameterRows
//                      after the last row of a set
//   runText            one text for one row, on the server; SQLSetPos's and SQLBulkOperations'
//                      generated texts come here too (executeRowInsert for an INSERT)
//
// Implementations:
//   PostgresStatement      (postgres/)  PostgreSQL and Redshift through libpq
//   ODBCRepeaterStatement  (repeater/)  another ODBC data source, through the driver it loads
// The MySQL front's statement (MySQLImpersonatorStatement) is no back end: it answers the ODBC
// operations themselves by way of the back-end statement it holds, and takes the running hooks
// over only to rewrite a text before that statement runs it.
#include <string>
#include <vector>

#include "framework/Odbc.h"

namespace tarnwell {

class DriverText;
struct RenderedParameter;

class StatementBackEnd {
 public:
  StatementBackEnd() = default;
  StatementBackEnd(const StatementBackEnd&) = delete;
  StatementBackEnd& operator=(const StatementBackEnd&) = delete;
  virtual ~StatementBackEnd() = default;

  // ==== what every statement class answers: no default ============================================

  // Runs one text for one parameter row (values in place) on the server; its result, if any,
  // becomes the statement's. Called for each row of an execution and for the texts the framework
  // writes itself (a positioned UPDATE or DELETE, a server cursor's OPEN and CLOSE).
  [[nodiscard]] virtual SQLRETURN runText(const std::string& text, SQLLEN parameterRow) = 0;
  // SQLGetTypeInfo: appends, with appendRow, the server's rows for one SQL type (its ODBC 3 code;
  // dates and times as SQL_TYPE_DATE, SQL_TYPE_TIME, SQL_TYPE_TIMESTAMP), its closest mapping
  // first. Called once for the type asked, or once per type for SQL_ALL_TYPES, after the base
  // opened the result. A statement that answers SQLGetTypeInfo whole (getTypeInfo) is never asked.
  virtual void addTypeInfo(SQLSMALLINT dataType) = 0;

  // ==== what Statement answers unless the back end knows better ====================================

  // ---- running a text -------------------------------------------------------------------------
  // The whole text of an execution (SQLExecDirect, SQLExecute of a prepared text, the driver's own
  // commands): an override rewrites `text` in place for its server (once) and passes it on to
  // executeTranslated. Default: nothing to rewrite.
  [[nodiscard]] virtual SQLRETURN executeQuery(std::string& text) = 0;
  // A final text (nothing rewrites it any more) once per row of the parameter set, filling the
  // processed count and the status array; SQL_NEED_DATA when a row waits for data at execution
  // (paramData goes on). Default: the framework's run over the parameter set. An override prepares
  // its own state for a new execution first, or sends the text with bound parameters instead of
  // running the rows.
  [[nodiscard]] virtual SQLRETURN executeTranslated(const std::string& text) = 0;
  // One row of the parameter set: how its values reach the server. Default: each marker replaced by
  // the row's value as a literal (appendLiteral) in a copy of `text`, then runText, timed for the
  // long-query log. A back end that binds parameters instead overrides this.
  [[nodiscard]] virtual SQLRETURN executeParameterRow(const std::string& text, SQLLEN parameterRow) = 0;
  // What one row of a parameter set came to: its return code and the rows it changed (-1: none
  // reported).
  struct RowOutcome {
    SQLRETURN rc = SQL_SUCCESS;
    SQLLEN affected = -1;
    // The row was sent to run: false for one that never ran because its set could not go on
    // (its status says SQL_PARAM_UNUSED).
    bool ran = true;
  };
  // Several rows of the parameter set, none of which waits for data at execution: `outcomes[k]`
  // answers for `rows[k]`. Default: executeParameterRow for each in turn. A back end that can send
  // them together overrides this; every row still runs on its own, as if executed alone.
  virtual void executeParameterRows(const std::string& text, const std::vector<SQLULEN>& rows,
                                    std::vector<RowOutcome>& outcomes) = 0;
  // A text of the driver's own that reads the server's catalogs (a catalog call, DESCRIBE), with
  // the client's names and patterns as its values (DriverText): this is the one place that writes
  // them in, each as a literal that every reader of this text reads as the value, and the text
  // reaches the server as it stands, past every rewriting of a client's text.
  // With autocommit off and no transaction open it opens none, so that the client's transaction
  // still begins with the client's own first statement (a SET TRANSACTION or DISCARD ALL after
  // SQLTables). Default: each value as a literal of ODBC's own SQL (quotes doubled), then runText.
  [[nodiscard]] virtual SQLRETURN runCatalogText(const DriverText& text) = 0;
  // One INSERT that SQLSetPos or SQLBulkOperations generated for row `row` of the bound buffers.
  // Default: runText on this statement. A back end whose executions replace the open result runs
  // it beside the result instead, so that the cursor stays where it is.
  [[nodiscard]] virtual SQLRETURN executeRowInsert(const std::string& text, SQLLEN row) = 0;

  // ---- the server's SQL -----------------------------------------------------------------------
  // Appends the literal of one rendered parameter value (or NULL) in the server's SQL; called once
  // per value written into a text. Only a value or a NULL has a literal: a refused value answers
  // SQL_ERROR with its record posted on the statement, a value still to come at execution
  // SQL_NEED_DATA, and neither writes anything. Default: ODBC's own forms (appendOdbcLiteral).
  [[nodiscard]] virtual SQLRETURN appendLiteral(const RenderedParameter& value, std::string& out) = 0;

 protected:
  // After the last row of a parameter set of more than one row, before its outcome is reported. A
  // back end that kept the result of every row makes them the statement's results here, the first
  // row's current, the others for SQLMoreResults. Default: nothing; the last row's result stays.
  [[nodiscard]] virtual SQLRETURN finishParameterRows() = 0;
};

}  // namespace tarnwell
