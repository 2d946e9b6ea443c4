#include <array>
#include <string>

#include "framework/handles/Connection.h"
#include "framework/handles/Environment.h"
#include "framework/settings/HostInfo.h"
#include "framework/text/OutputBuffer.h"

// SQLGetInfo and SQLGetFunctions of the connection base: the dispatch over the information
// items, the base answers of every information getter and the supported-function table.

namespace tarnwell {

namespace {

// One information answer on its way from a getter to the client's buffer.
struct InfoAnswer {
  enum class Kind { Unknown, Number16, Number32, Text };
  Kind kind = Kind::Unknown;
  SQLUINTEGER number = 0;
  const char* literal = nullptr;
  std::string owned;

  static InfoAnswer number16(SQLUSMALLINT value) { return {Kind::Number16, value, nullptr, {}}; }
  static InfoAnswer number32(SQLUINTEGER value) { return {Kind::Number32, value, nullptr, {}}; }
  static InfoAnswer text(const char* value) { return {Kind::Text, 0, value ? value : "", {}}; }
  static InfoAnswer ownedText(std::string value) { return {Kind::Text, 0, nullptr, std::move(value)}; }
};

// Kind codes of getInfoValueType by ranges of information types; everything else is text.
struct InfoKindRange {
  SQLUSMALLINT first;
  SQLUSMALLINT last;
  SQLINTEGER kind;
};

constexpr InfoKindRange kInfoKindRanges[] = {
    {0, 1, -7},         {22, 24, -7},   {28, 28, -7},   {30, 31, -7},   {33, 35, -7},       {46, 46, -7},
    {74, 75, -7},       {84, 85, -7},   {88, 88, -7},   {93, 93, -7},   {97, 101, -7},      {106, 107, -7},
    {114, 114, -7},     {118, 118, -7}, {152, 154, -7}, {166, 166, -7}, {10001, 10001, -7}, {10005, 10005, -7},
    {10021, 10021, -7}, {8, 8, -6},     {43, 43, -6},   {78, 78, -6},   {80, 80, -6},       {83, 83, -6},
    {9, 9, -8},         {15, 15, -8},   {26, 26, -5},   {32, 32, -5},   {44, 44, -5},       {48, 72, -5},
    {79, 79, -5},       {81, 82, -5},   {86, 86, -5},   {91, 92, -5},   {95, 96, -5},       {102, 102, -5},
    {104, 105, -5},     {108, 110, -5}, {112, 112, -5}, {115, 117, -5}, {119, 121, -5},     {123, 124, -5},
    {127, 134, -5},     {136, 151, -5}, {155, 165, -5}, {167, 170, -5}, {172, 172, -5},     {10022, 10022, -5},
};

constexpr std::array<SQLUSMALLINT, 71> kSupportedFunctions{{
    SQL_API_SQLALLOCCONNECT,   SQL_API_SQLALLOCENV,         SQL_API_SQLALLOCHANDLE,
    SQL_API_SQLALLOCSTMT,      SQL_API_SQLBINDCOL,          SQL_API_SQLBINDPARAMETER,
    SQL_API_SQLBULKOPERATIONS, SQL_API_SQLCANCEL,           SQL_API_SQLCLOSECURSOR,
    SQL_API_SQLCOLATTRIBUTES,  SQL_API_SQLCOLATTRIBUTES,    SQL_API_SQLCOLUMNPRIVILEGES,
    SQL_API_SQLCOLUMNS,        SQL_API_SQLCONNECT,          SQL_API_SQLCOPYDESC,
    SQL_API_SQLDESCRIBECOL,    SQL_API_SQLDESCRIBEPARAM,    SQL_API_SQLDISCONNECT,
    SQL_API_SQLDRIVERCONNECT,  SQL_API_SQLENDTRAN,          SQL_API_SQLERROR,
    SQL_API_SQLEXECDIRECT,     SQL_API_SQLEXECUTE,          SQL_API_SQLEXTENDEDFETCH,
    SQL_API_SQLFETCH,          SQL_API_SQLFETCHSCROLL,      SQL_API_SQLFOREIGNKEYS,
    SQL_API_SQLFREECONNECT,    SQL_API_SQLFREEENV,          SQL_API_SQLFREEHANDLE,
    SQL_API_SQLFREESTMT,       SQL_API_SQLGETCONNECTATTR,   SQL_API_SQLGETCONNECTOPTION,
    SQL_API_SQLGETCURSORNAME,  SQL_API_SQLGETDATA,          SQL_API_SQLGETDESCFIELD,
    SQL_API_SQLGETDESCREC,     SQL_API_SQLGETDIAGFIELD,     SQL_API_SQLGETDIAGREC,
    SQL_API_SQLGETENVATTR,     SQL_API_SQLGETFUNCTIONS,     SQL_API_SQLGETINFO,
    SQL_API_SQLGETSTMTATTR,    SQL_API_SQLGETSTMTOPTION,    SQL_API_SQLGETTYPEINFO,
    SQL_API_SQLMORERESULTS,    SQL_API_SQLNATIVESQL,        SQL_API_SQLNUMPARAMS,
    SQL_API_SQLNUMRESULTCOLS,  SQL_API_SQLPARAMDATA,        SQL_API_SQLPARAMOPTIONS,
    SQL_API_SQLPREPARE,        SQL_API_SQLPRIMARYKEYS,      SQL_API_SQLPROCEDURECOLUMNS,
    SQL_API_SQLPROCEDURES,     SQL_API_SQLPUTDATA,          SQL_API_SQLROWCOUNT,
    SQL_API_SQLSETCONNECTATTR, SQL_API_SQLSETCONNECTOPTION, SQL_API_SQLSETCURSORNAME,
    SQL_API_SQLSETDESCFIELD,   SQL_API_SQLSETDESCREC,       SQL_API_SQLSETENVATTR,
    SQL_API_SQLSETPOS,         SQL_API_SQLSETSTMTATTR,      SQL_API_SQLSETSTMTOPTION,
    SQL_API_SQLSPECIALCOLUMNS, SQL_API_SQLSTATISTICS,       SQL_API_SQLTABLEPRIVILEGES,
    SQL_API_SQLTABLES,         SQL_API_SQLTRANSACT,
}};

}  // namespace

// Positioned updates and deletes need a declared cursor; a connection that never declares one
// answers SQLSetPos(SQL_UPDATE/SQL_DELETE) and WHERE CURRENT OF with "HYC00", so it must not
// advertise them either.
static SQLUINTEGER withoutUnservedUpdates(Connection& c, SQLUINTEGER attributes) {
  constexpr SQLUINTEGER kNeedCursor =
      SQL_CA1_POS_UPDATE | SQL_CA1_POS_DELETE | SQL_CA1_POSITIONED_UPDATE | SQL_CA1_POSITIONED_DELETE;
  return c.refusesDeclareCursor() ? attributes & ~kNeedCursor : attributes;
}

// Reads the answer of one information type through its getter; Unknown for types we do not answer.
InfoAnswer answerInfo(Connection& c, SQLUSMALLINT infoType) {
  switch (infoType) {
    case SQL_ACCESSIBLE_PROCEDURES: return InfoAnswer::text(c.getAccessibleProcedures());
    case SQL_ACCESSIBLE_TABLES: return InfoAnswer::text(c.getAccessibleTables());
    case SQL_ACTIVE_ENVIRONMENTS: return InfoAnswer::number16(c.getActiveEnvironments());
    case SQL_AGGREGATE_FUNCTIONS: return InfoAnswer::number32(c.getAggregateFunctions());
    case SQL_ALTER_DOMAIN: return InfoAnswer::number32(c.getAlterDomain());
    case SQL_ALTER_TABLE: return InfoAnswer::number32(c.getAlterTable());
    case SQL_ASYNC_MODE: return InfoAnswer::number32(c.getAsyncMode());
    case SQL_BATCH_ROW_COUNT: return InfoAnswer::number32(c.getBatchRowCount());
    case SQL_BATCH_SUPPORT: return InfoAnswer::number32(c.getBatchSupport());
    case SQL_BOOKMARK_PERSISTENCE: return InfoAnswer::number32(c.getBookmarkPersistence());
    case SQL_CATALOG_LOCATION: return InfoAnswer::number16(c.getCatalogLocation());
    case SQL_CATALOG_NAME: return InfoAnswer::text(c.getCatalogName());
    case SQL_CATALOG_NAME_SEPARATOR: return InfoAnswer::text(c.getCatalogNameSeparator());
    case SQL_CATALOG_TERM: return InfoAnswer::text(c.getCatalogTerm());
    case SQL_CATALOG_USAGE: return InfoAnswer::number32(c.getCatalogUsage());
    case SQL_COLLATION_SEQ: return InfoAnswer::text(c.getCollationSeq());
    case SQL_COLUMN_ALIAS: return InfoAnswer::text(c.getColumnAlias());
    case SQL_CONCAT_NULL_BEHAVIOR: return InfoAnswer::number16(c.getConcatNullBehavior());
    case SQL_CONVERT_BIGINT: return InfoAnswer::number32(c.getConvertBigint());
    case SQL_CONVERT_BINARY: return InfoAnswer::number32(c.getConvertBinary());
    case SQL_CONVERT_BIT: return InfoAnswer::number32(c.getConvertBit());
    case SQL_CONVERT_CHAR: return InfoAnswer::number32(c.getConvertChar());
    case SQL_CONVERT_DATE: return InfoAnswer::number32(c.getConvertDate());
    case SQL_CONVERT_DECIMAL: return InfoAnswer::number32(c.getConvertDecimal());
    case SQL_CONVERT_DOUBLE: return InfoAnswer::number32(c.getConvertDouble());
    case SQL_CONVERT_FLOAT: return InfoAnswer::number32(c.getConvertFloat());
    case SQL_CONVERT_INTEGER: return InfoAnswer::number32(c.getConvertInteger());
    case SQL_CONVERT_INTERVAL_YEAR_MONTH: return InfoAnswer::number32(c.getConvertIntervalYearMonth());
    case SQL_CONVERT_INTERVAL_DAY_TIME: return InfoAnswer::number32(c.getConvertIntervalDayTime());
    case SQL_CONVERT_LONGVARBINARY: return InfoAnswer::number32(c.getConvertLongvarbinary());
    case SQL_CONVERT_LONGVARCHAR: return InfoAnswer::number32(c.getConvertLongvarchar());
    case SQL_CONVERT_NUMERIC: return InfoAnswer::number32(c.getConvertNumeric());
    case SQL_CONVERT_REAL: return InfoAnswer::number32(c.getConvertReal());
    case SQL_CONVERT_SMALLINT: return InfoAnswer::number32(c.getConvertSmallint());
    case SQL_CONVERT_TIME: return InfoAnswer::number32(c.getConvertTime());
    case SQL_CONVERT_TIMESTAMP: return InfoAnswer::number32(c.getConvertTimestamp());
    case SQL_CONVERT_TINYINT: return InfoAnswer::number32(c.getConvertTinyint());
    case SQL_CONVERT_VARBINARY: return InfoAnswer::number32(c.getConvertVarbinary());
    case SQL_CONVERT_VARCHAR: return InfoAnswer::number32(c.getConvertVarchar());
    case SQL_CONVERT_FUNCTIONS: return InfoAnswer::number32(c.getConvertFunctions());
    case SQL_CORRELATION_NAME: return InfoAnswer::number16(c.getCorrelationName());
    case SQL_CREATE_ASSERTION: return InfoAnswer::number32(c.getCreateAssertion());
    case SQL_CREATE_CHARACTER_SET: return InfoAnswer::number32(c.getCreateCharacterSet());
    case SQL_CREATE_COLLATION: return InfoAnswer::number32(c.getCreateCollation());
    case SQL_CREATE_DOMAIN: return InfoAnswer::number32(c.getCreateDomain());
    case SQL_CREATE_SCHEMA: return InfoAnswer::number32(c.getCreateSchema());
    case SQL_CREATE_TABLE: return InfoAnswer::number32(c.getCreateTable());
    case SQL_CREATE_TRANSLATION: return InfoAnswer::number32(c.getCreateTranslation());
    case SQL_CREATE_VIEW: return InfoAnswer::number32(c.getCreateView());
    case SQL_CURSOR_COMMIT_BEHAVIOR: return InfoAnswer::number16(c.getCursorCommitBehavior());
    case SQL_CURSOR_ROLLBACK_BEHAVIOR: return InfoAnswer::number16(c.getCursorRollbackBehavior());
    case SQL_CURSOR_SENSITIVITY: return InfoAnswer::number32(c.getCursorSensitivity());
    case SQL_DATA_SOURCE_NAME: return InfoAnswer::text(c.getDataSourceName());
    case SQL_DATA_SOURCE_READ_ONLY: return InfoAnswer::text(c.getDataSourceReadOnly());
    case SQL_DATABASE_NAME: return InfoAnswer::ownedText(c.getDatabaseName());
    case SQL_DATETIME_LITERALS: return InfoAnswer::number32(c.getDatetimeLiterals());
    case SQL_DBMS_NAME: return InfoAnswer::text(c.getDbmsName());
    case SQL_DBMS_VER: return InfoAnswer::ownedText(c.getDbmsVer());
    case SQL_DDL_INDEX: return InfoAnswer::number32(c.getDdlIndex());
    case SQL_DEFAULT_TXN_ISOLATION: return InfoAnswer::number32(c.getDefaultTxnIsolation());
    case SQL_DESCRIBE_PARAMETER: return InfoAnswer::text(c.getDescribeParameter());
    case SQL_DRIVER_NAME: return InfoAnswer::ownedText(c.getDriverName());
    case SQL_DRIVER_ODBC_VER: return InfoAnswer::text(c.getDriverOdbcVer());
    case SQL_DRIVER_VER: return InfoAnswer::ownedText(c.getDriverVer());
    case SQL_DROP_ASSERTION: return InfoAnswer::number32(c.getDropAssertion());
    case SQL_DROP_CHARACTER_SET: return InfoAnswer::number32(c.getDropCharacterSet());
    case SQL_DROP_COLLATION: return InfoAnswer::number32(c.getDropCollation());
    case SQL_DROP_DOMAIN: return InfoAnswer::number32(c.getDropDomain());
    case SQL_DROP_SCHEMA: return InfoAnswer::number32(c.getDropSchema());
    case SQL_DROP_TABLE: return InfoAnswer::number32(c.getDropTable());
    case SQL_DROP_TRANSLATION: return InfoAnswer::number32(c.getDropTranslation());
    case SQL_DROP_VIEW: return InfoAnswer::number32(c.getDropView());
    case SQL_DYNAMIC_CURSOR_ATTRIBUTES1:
      return InfoAnswer::number32(withoutUnservedUpdates(c, c.getDynamicCursorAttributes1()));
    case SQL_DYNAMIC_CURSOR_ATTRIBUTES2: return InfoAnswer::number32(c.getDynamicCursorAttributes2());
    case SQL_EXPRESSIONS_IN_ORDERBY: return InfoAnswer::text(c.getExpressionsInOrderby());
    case SQL_FETCH_DIRECTION:
      return InfoAnswer::number32(static_cast<SQLUINTEGER>(static_cast<SQLINTEGER>(c.getFetchDirection())));
    case SQL_FILE_USAGE: return InfoAnswer::number16(c.getFileUsage());
    case SQL_FORWARD_ONLY_CURSOR_ATTRIBUTES1:
      return InfoAnswer::number32(withoutUnservedUpdates(c, c.getForwardOnlyCursorAttributes1()));
    case SQL_FORWARD_ONLY_CURSOR_ATTRIBUTES2: return InfoAnswer::number32(c.getForwardOnlyCursorAttributes2());
    case SQL_GETDATA_EXTENSIONS: return InfoAnswer::number32(c.getGetdataExtensions());
    case SQL_GROUP_BY: return InfoAnswer::number16(c.getGroupBy());
    case SQL_IDENTIFIER_CASE: return InfoAnswer::number16(c.getIdentifierCase());
    case SQL_IDENTIFIER_QUOTE_CHAR: return InfoAnswer::text(c.getIdentifierQuoteChar());
    case SQL_INDEX_KEYWORDS: return InfoAnswer::number32(c.getIndexKeywords());
    case SQL_INFO_SCHEMA_VIEWS: return InfoAnswer::number32(c.getInfoSchemaViews());
    case SQL_INSERT_STATEMENT: return InfoAnswer::number32(c.getInsertStatement());
    case SQL_INTEGRITY: return InfoAnswer::text(c.getIntegrity());
    case SQL_KEYSET_CURSOR_ATTRIBUTES1:
      return InfoAnswer::number32(withoutUnservedUpdates(c, c.getKeysetCursorAttributes1()));
    case SQL_KEYSET_CURSOR_ATTRIBUTES2: return InfoAnswer::number32(c.getKeysetCursorAttributes2());
    case SQL_KEYWORDS: return InfoAnswer::text(c.getKeywords());
    case SQL_LIKE_ESCAPE_CLAUSE: return InfoAnswer::text(c.getLikeEscapeClause());
    case SQL_LOCK_TYPES: return InfoAnswer::number32(c.getLockTypes());
    case SQL_MAX_ASYNC_CONCURRENT_STATEMENTS: return InfoAnswer::number32(c.getMaxAsyncConcurrentStatements());
    case SQL_MAX_BINARY_LITERAL_LEN: return InfoAnswer::number32(c.getMaxBinaryLiteralLen());
    case SQL_MAX_CATALOG_NAME_LEN: return InfoAnswer::number16(c.getMaxCatalogNameLen());
    case SQL_MAX_CHAR_LITERAL_LEN: return InfoAnswer::number32(c.getMaxCharLiteralLen());
    case SQL_MAX_COLUMN_NAME_LEN: return InfoAnswer::number16(c.getMaxColumnNameLen());
    case SQL_MAX_COLUMNS_IN_GROUP_BY: return InfoAnswer::number16(c.getMaxColumnsInGroupBy());
    case SQL_MAX_COLUMNS_IN_INDEX: return InfoAnswer::number16(c.getMaxColumnsInIndex());
    case SQL_MAX_COLUMNS_IN_ORDER_BY: return InfoAnswer::number16(c.getMaxColumnsInOrderBy());
    case SQL_MAX_COLUMNS_IN_SELECT: return InfoAnswer::number16(c.getMaxColumnsInSelect());
    case SQL_MAX_COLUMNS_IN_TABLE: return InfoAnswer::number16(c.getMaxColumnsInTable());
    case SQL_MAX_CONCURRENT_ACTIVITIES: return InfoAnswer::number16(c.getMaxConcurrentActivities());
    case SQL_MAX_CURSOR_NAME_LEN: return InfoAnswer::number16(c.getMaxCursorNameLen());
    case SQL_MAX_DRIVER_CONNECTIONS: return InfoAnswer::number16(c.getMaxDriverConnections());
    case SQL_MAX_IDENTIFIER_LEN: return InfoAnswer::number16(c.getMaxIdentifierLen());
    case SQL_MAX_INDEX_SIZE: return InfoAnswer::number32(c.getMaxIndexSize());
    case SQL_MAX_PROCEDURE_NAME_LEN: return InfoAnswer::number16(c.getMaxProcedureNameLen());
    case SQL_MAX_ROW_SIZE: return InfoAnswer::number32(c.getMaxRowSize());
    case SQL_MAX_ROW_SIZE_INCLUDES_LONG: return InfoAnswer::text(c.getMaxRowSizeIncludesLong());
    case SQL_MAX_SCHEMA_NAME_LEN: return InfoAnswer::number16(c.getMaxSchemaNameLen());
    case SQL_MAX_STATEMENT_LEN: return InfoAnswer::number32(c.getMaxStatementLen());
    case SQL_MAX_TABLE_NAME_LEN: return InfoAnswer::number16(c.getMaxTableNameLen());
    case SQL_MAX_TABLES_IN_SELECT: return InfoAnswer::number16(c.getMaxTablesInSelect());
    case SQL_MAX_USER_NAME_LEN: return InfoAnswer::number16(c.getMaxUserNameLen());
    case SQL_MULT_RESULT_SETS: return InfoAnswer::text(c.getMultResultSets());
    case SQL_MULTIPLE_ACTIVE_TXN: return InfoAnswer::text(c.getMultipleActiveTxn());
    case SQL_NEED_LONG_DATA_LEN: return InfoAnswer::text(c.getNeedLongDataLen());
    case SQL_NON_NULLABLE_COLUMNS: return InfoAnswer::number16(c.getNonNullableColumns());
    case SQL_NULL_COLLATION: return InfoAnswer::number16(c.getNullCollation());
    case SQL_NUMERIC_FUNCTIONS: return InfoAnswer::number32(c.getNumericFunctions());
    case SQL_ODBC_API_CONFORMANCE: return InfoAnswer::number16(c.getOdbcApiConformance());
    case SQL_ODBC_INTERFACE_CONFORMANCE: return InfoAnswer::number32(c.getOdbcInterfaceConformance());
    case SQL_ODBC_SQL_CONFORMANCE: return InfoAnswer::number16(c.getOdbcSqlConformance());
    case SQL_OJ_CAPABILITIES: return InfoAnswer::number32(c.getOjCapabilities());
    case SQL_OUTER_JOINS: return InfoAnswer::text(c.getOuterJoins());
    case SQL_ORDER_BY_COLUMNS_IN_SELECT: return InfoAnswer::text(c.getOrderByColumnsInSelect());
    case SQL_PARAM_ARRAY_ROW_COUNTS: return InfoAnswer::number32(c.getParamArrayRowCounts());
    case SQL_PARAM_ARRAY_SELECTS: return InfoAnswer::number32(c.getParamArraySelects());
    case SQL_POS_OPERATIONS:
      return InfoAnswer::number32(c.refusesDeclareCursor()
                                      ? c.getPosOperations() & ~SQLUINTEGER{SQL_POS_UPDATE | SQL_POS_DELETE}
                                      : c.getPosOperations());
    case SQL_POSITIONED_STATEMENTS:
      return InfoAnswer::number32(c.refusesDeclareCursor()
                                      ? c.getPositionedStatements() &
                                            ~SQLUINTEGER{SQL_PS_POSITIONED_UPDATE | SQL_PS_POSITIONED_DELETE}
                                      : c.getPositionedStatements());
    case SQL_PROCEDURE_TERM: return InfoAnswer::text(c.getProcedureTerm());
    case SQL_PROCEDURES: return InfoAnswer::text(c.getProcedures());
    case SQL_QUOTED_IDENTIFIER_CASE: return InfoAnswer::number16(c.getQuotedIdentifierCase());
    case SQL_ROW_UPDATES: return InfoAnswer::text(c.getRowUpdates());
    case SQL_SCHEMA_TERM: return InfoAnswer::text(c.getSchemaTerm());
    case SQL_SCHEMA_USAGE: return InfoAnswer::number32(c.getSchemaUsage());
    case SQL_SCROLL_CONCURRENCY: return InfoAnswer::number32(c.getScrollConcurrency());
    case SQL_SCROLL_OPTIONS: return InfoAnswer::number32(c.getScrollOptions());
    case SQL_SEARCH_PATTERN_ESCAPE: return InfoAnswer::text(c.getSearchPatternEscape());
    case SQL_SERVER_NAME: return InfoAnswer::text(c.getServerName());
    case SQL_SPECIAL_CHARACTERS: return InfoAnswer::text(c.getSpecialCharacters());
    case SQL_SQL_CONFORMANCE: return InfoAnswer::number32(c.getSqlConformance());
    case SQL_SQL92_DATETIME_FUNCTIONS: return InfoAnswer::number32(c.getSql92DatetimeFunctions());
    case SQL_SQL92_FOREIGN_KEY_DELETE_RULE: return InfoAnswer::number32(c.getSql92ForeignKeyDeleteRule());
    case SQL_SQL92_FOREIGN_KEY_UPDATE_RULE: return InfoAnswer::number32(c.getSql92ForeignKeyUpdateRule());
    case SQL_SQL92_GRANT: return InfoAnswer::number32(c.getSql92Grant());
    case SQL_SQL92_NUMERIC_VALUE_FUNCTIONS: return InfoAnswer::number32(c.getSql92NumericValueFunctions());
    case SQL_SQL92_PREDICATES: return InfoAnswer::number32(c.getSql92Predicates());
    case SQL_SQL92_RELATIONAL_JOIN_OPERATORS: return InfoAnswer::number32(c.getSql92RelationalJoinOperators());
    case SQL_SQL92_REVOKE: return InfoAnswer::number32(c.getSql92Revoke());
    case SQL_SQL92_ROW_VALUE_CONSTRUCTOR: return InfoAnswer::number32(c.getSql92RowValueConstructor());
    case SQL_SQL92_STRING_FUNCTIONS: return InfoAnswer::number32(c.getSql92StringFunctions());
    case SQL_SQL92_VALUE_EXPRESSIONS: return InfoAnswer::number32(c.getSql92ValueExpressions());
    case SQL_STANDARD_CLI_CONFORMANCE: return InfoAnswer::number32(c.getStandardCliConformance());
    case SQL_STATIC_CURSOR_ATTRIBUTES1:
      return InfoAnswer::number32(withoutUnservedUpdates(c, c.getStaticCursorAttributes1()));
    case SQL_STATIC_CURSOR_ATTRIBUTES2: return InfoAnswer::number32(c.getStaticCursorAttributes2());
    case SQL_STATIC_SENSITIVITY: return InfoAnswer::number32(c.getStaticSensitivity());
    case SQL_STRING_FUNCTIONS: return InfoAnswer::number32(c.getStringFunctions());
    case SQL_SUBQUERIES: return InfoAnswer::number32(c.getSubqueries());
    case SQL_SYSTEM_FUNCTIONS: return InfoAnswer::number32(c.getSystemFunctions());
    case SQL_TABLE_TERM: return InfoAnswer::text(c.getTableTerm());
    case SQL_TIMEDATE_ADD_INTERVALS: return InfoAnswer::number32(c.getTimedateAddIntervals());
    case SQL_TIMEDATE_DIFF_INTERVALS: return InfoAnswer::number32(c.getTimedateDiffIntervals());
    case SQL_TIMEDATE_FUNCTIONS: return InfoAnswer::number32(c.getTimedateFunctions());
    case SQL_TXN_CAPABLE: return InfoAnswer::number16(c.getTxnCapable());
    case SQL_TXN_ISOLATION_OPTION: return InfoAnswer::number32(c.getTxnIsolationOption());
    case SQL_UNION: return InfoAnswer::number32(c.getUnion());
    case SQL_USER_NAME: return InfoAnswer::text(c.getUserName());
    default: return {};
  }
}

SQLRETURN Connection::getInfo(SQLUSMALLINT infoType, SQLPOINTER value, SQLSMALLINT bufferLength,
                              SQLSMALLINT* stringLength) {
  SQLSMALLINT reported = 0;
  SQLRETURN rc = SQL_SUCCESS;
  InfoAnswer answer = answerInfo(*this, infoType);
  switch (answer.kind) {
    case InfoAnswer::Kind::Unknown:
      if (stringLength != nullptr) *stringLength = 0;
      return diagnostics_.fail("HY096");
    case InfoAnswer::Kind::Number16:
      if (value != nullptr) *static_cast<SQLUSMALLINT*>(value) = static_cast<SQLUSMALLINT>(answer.number);
      reported = sizeof(SQLUSMALLINT);
      break;
    case InfoAnswer::Kind::Number32:
      if (value != nullptr) *static_cast<SQLUINTEGER*>(value) = answer.number;
      reported = sizeof(SQLUINTEGER);
      break;
    case InfoAnswer::Kind::Text: {
      const std::string_view text = answer.literal != nullptr ? std::string_view(answer.literal) : answer.owned;
      if (copyOutString(value, &reported, text, bufferLength, environment_->getOutputNts())) {
        diagnostics_.postDiagnostic("01004");
        rc = SQL_SUCCESS_WITH_INFO;
      }
      break;
    }
  }
  if (stringLength != nullptr) *stringLength = reported;
  return rc;
}

SQLINTEGER Connection::getInfoValueType(SQLUSMALLINT infoType) {
  for (const auto& range : kInfoKindRanges) {
    if (infoType >= range.first && infoType <= range.last) return range.kind;
  }
  return kInfoKindText;
}

SQLUSMALLINT Connection::getSupportedFunctionCount() { return static_cast<SQLUSMALLINT>(kSupportedFunctions.size()); }

SQLUSMALLINT Connection::getSupportedFunction(SQLUSMALLINT index) {
  return index < kSupportedFunctions.size() ? kSupportedFunctions[index] : 0;
}

SQLRETURN Connection::getFunctions(SQLUSMALLINT functionId, SQLUSMALLINT* supported) {
  if (supported == nullptr) {
    return diagnostics_.fail("HY009");
  }
  const SQLUSMALLINT count = getSupportedFunctionCount();
  if (functionId == SQL_API_ODBC3_ALL_FUNCTIONS) {
    std::fill_n(supported, SQL_API_ODBC3_ALL_FUNCTIONS_SIZE, SQLUSMALLINT{0});
    for (SQLUSMALLINT i = 0; i < count; ++i) {
      const SQLUSMALLINT id = getSupportedFunction(i);
      if ((id >> 4) < SQL_API_ODBC3_ALL_FUNCTIONS_SIZE)
        supported[id >> 4] |= static_cast<SQLUSMALLINT>(1u << (id & 15));
    }
  } else if (functionId == SQL_API_ALL_FUNCTIONS) {
    std::fill_n(supported, 100, SQLUSMALLINT{SQL_FALSE});
    for (SQLUSMALLINT i = 0; i < count; ++i) {
      const SQLUSMALLINT id = getSupportedFunction(i);
      if (id < 100) supported[id] = SQL_TRUE;
    }
  } else {
    *supported = SQL_FALSE;
    for (SQLUSMALLINT i = 0; i < count; ++i) {
      if (getSupportedFunction(i) == functionId) {
        *supported = SQL_TRUE;
        break;
      }
    }
  }
  return SQL_SUCCESS;
}

// --- base answers of the information getters ------------------------------------------------------

const char* Connection::getAccessibleProcedures() { return "Y"; }
const char* Connection::getAccessibleTables() { return "Y"; }
SQLUSMALLINT Connection::getActiveEnvironments() { return 0; }
SQLUINTEGER Connection::getAggregateFunctions() { return 127; }
SQLUINTEGER Connection::getAlterDomain() { return 159; }
SQLUINTEGER Connection::getAlterTable() { return 323560; }
SQLUINTEGER Connection::getAsyncMode() { return 0; }
SQLUINTEGER Connection::getBatchRowCount() { return 7; }
SQLUINTEGER Connection::getBatchSupport() { return 15; }
SQLUINTEGER Connection::getBookmarkPersistence() { return 0; }
SQLUSMALLINT Connection::getCatalogLocation() { return 1; }
const char* Connection::getCatalogName() { return "Y"; }
const char* Connection::getCatalogNameSeparator() { return "."; }
const char* Connection::getCatalogTerm() { return "catalog"; }
SQLUINTEGER Connection::getCatalogUsage() { return 31; }
const char* Connection::getCollationSeq() { return ""; }
const char* Connection::getColumnAlias() { return "Y"; }
SQLUSMALLINT Connection::getConcatNullBehavior() { return 0; }
SQLUINTEGER Connection::getConvertBigint() { return 0; }
SQLUINTEGER Connection::getConvertBinary() { return 0; }
SQLUINTEGER Connection::getConvertBit() { return 0; }
SQLUINTEGER Connection::getConvertChar() { return 0; }
SQLUINTEGER Connection::getConvertGuid() { return 0; }
SQLUINTEGER Connection::getConvertDate() { return 0; }
SQLUINTEGER Connection::getConvertDecimal() { return 0; }
SQLUINTEGER Connection::getConvertDouble() { return 0; }
SQLUINTEGER Connection::getConvertFloat() { return 0; }
SQLUINTEGER Connection::getConvertInteger() { return 0; }
SQLUINTEGER Connection::getConvertIntervalYearMonth() { return 0; }
SQLUINTEGER Connection::getConvertIntervalDayTime() { return 0; }
SQLUINTEGER Connection::getConvertLongvarbinary() { return 0; }
SQLUINTEGER Connection::getConvertLongvarchar() { return 0; }
SQLUINTEGER Connection::getConvertNumeric() { return 0; }
SQLUINTEGER Connection::getConvertReal() { return 0; }
SQLUINTEGER Connection::getConvertSmallint() { return 0; }
SQLUINTEGER Connection::getConvertTime() { return 0; }
SQLUINTEGER Connection::getConvertTimestamp() { return 0; }
SQLUINTEGER Connection::getConvertTinyint() { return 0; }
SQLUINTEGER Connection::getConvertVarbinary() { return 0; }
SQLUINTEGER Connection::getConvertVarchar() { return 0; }
SQLUINTEGER Connection::getConvertFunctions() { return 3; }
SQLUSMALLINT Connection::getCorrelationName() { return 2; }
SQLUINTEGER Connection::getCreateAssertion() { return 241; }
SQLUINTEGER Connection::getCreateCharacterSet() { return 7; }
SQLUINTEGER Connection::getCreateCollation() { return 1; }
SQLUINTEGER Connection::getCreateDomain() { return 1; }
SQLUINTEGER Connection::getCreateSchema() { return 7; }
SQLUINTEGER Connection::getCreateTable() { return 7709; }
SQLUINTEGER Connection::getCreateTranslation() { return 1; }
SQLUINTEGER Connection::getCreateView() { return 3; }
SQLUSMALLINT Connection::getCursorCommitBehavior() { return 1; }
SQLUSMALLINT Connection::getCursorRollbackBehavior() { return 1; }
SQLUINTEGER Connection::getCursorSensitivity() { return 1; }
const char* Connection::getDataSourceName() { return dataSourceName_.c_str(); }
const char* Connection::getDataSourceReadOnly() { return "N"; }
std::string Connection::getDatabaseName() { return currentCatalog_; }
SQLUINTEGER Connection::getDatetimeLiterals() { return 65535; }
const char* Connection::getDbmsName() { return ""; }
std::string Connection::getDbmsVer() { return {}; }
SQLUINTEGER Connection::getDdlIndex() { return 3; }
SQLUINTEGER Connection::getDefaultTxnIsolation() { return 2; }
const char* Connection::getDescribeParameter() { return "Y"; }
std::string Connection::getDriverName() { return environment_->getDriverFileName(); }
const char* Connection::getDriverOdbcVer() { return driverOdbcVersionText(); }
std::string Connection::getDriverVer() { return getDriverVersion(environment_->getBundleIdentifier().c_str()); }
SQLUINTEGER Connection::getDropAssertion() { return 1; }
SQLUINTEGER Connection::getDropCharacterSet() { return 1; }
SQLUINTEGER Connection::getDropCollation() { return 1; }
SQLUINTEGER Connection::getDropDomain() { return 7; }
SQLUINTEGER Connection::getDropSchema() { return 7; }
SQLUINTEGER Connection::getDropTable() { return 7; }
SQLUINTEGER Connection::getDropTranslation() { return 1; }
SQLUINTEGER Connection::getDropView() { return 7; }
SQLUINTEGER Connection::getDynamicCursorAttributes1() { return 0; }
SQLUINTEGER Connection::getDynamicCursorAttributes2() { return 0; }
const char* Connection::getExpressionsInOrderby() { return "Y"; }
SQLSMALLINT Connection::getFetchDirection() { return 1; }
SQLUSMALLINT Connection::getFileUsage() { return 0; }
SQLUINTEGER Connection::getForwardOnlyCursorAttributes1() { return 122881; }
SQLUINTEGER Connection::getForwardOnlyCursorAttributes2() { return 20361; }
SQLUINTEGER Connection::getGetdataExtensions() { return 15; }
SQLUSMALLINT Connection::getGroupBy() { return 4; }
SQLUSMALLINT Connection::getIdentifierCase() { return 4; }
const char* Connection::getIdentifierQuoteChar() { return "\""; }
SQLUINTEGER Connection::getIndexKeywords() { return 3; }
SQLUINTEGER Connection::getInfoSchemaViews() { return 8323071; }
SQLUINTEGER Connection::getInsertStatement() { return 7; }
const char* Connection::getIntegrity() { return "Y"; }
SQLUINTEGER Connection::getKeysetCursorAttributes1() { return 0; }
SQLUINTEGER Connection::getKeysetCursorAttributes2() { return 0; }
const char* Connection::getKeywords() { return ""; }
const char* Connection::getLikeEscapeClause() { return "Y"; }
SQLUINTEGER Connection::getLockTypes() { return 1; }
SQLUINTEGER Connection::getMaxAsyncConcurrentStatements() { return 0; }
SQLUINTEGER Connection::getMaxBinaryLiteralLen() { return 0; }
SQLUSMALLINT Connection::getMaxCatalogNameLen() { return 0; }
SQLUINTEGER Connection::getMaxCharLiteralLen() { return 0; }
SQLUSMALLINT Connection::getMaxColumnNameLen() { return 0; }
SQLUSMALLINT Connection::getMaxColumnsInGroupBy() { return 0; }
SQLUSMALLINT Connection::getMaxColumnsInIndex() { return 0; }
SQLUSMALLINT Connection::getMaxColumnsInOrderBy() { return 0; }
SQLUSMALLINT Connection::getMaxColumnsInSelect() { return 0; }
SQLUSMALLINT Connection::getMaxColumnsInTable() { return 0; }
SQLUSMALLINT Connection::getMaxConcurrentActivities() { return 0; }
SQLUSMALLINT Connection::getMaxCursorNameLen() { return 0; }
SQLUSMALLINT Connection::getMaxDriverConnections() { return 0; }
SQLUSMALLINT Connection::getMaxIdentifierLen() { return 0; }
SQLUINTEGER Connection::getMaxIndexSize() { return 0; }
SQLUSMALLINT Connection::getMaxProcedureNameLen() { return 0; }
SQLUINTEGER Connection::getMaxRowSize() { return 0; }
const char* Connection::getMaxRowSizeIncludesLong() { return "Y"; }
SQLUSMALLINT Connection::getMaxSchemaNameLen() { return 0; }
SQLUINTEGER Connection::getMaxStatementLen() { return 0; }
SQLUSMALLINT Connection::getMaxTableNameLen() { return 0; }
SQLUSMALLINT Connection::getMaxTablesInSelect() { return 0; }
SQLUSMALLINT Connection::getMaxUserNameLen() { return 0; }
const char* Connection::getMultResultSets() { return "Y"; }
const char* Connection::getMultipleActiveTxn() { return "Y"; }
const char* Connection::getNeedLongDataLen() { return "Y"; }
SQLUSMALLINT Connection::getNonNullableColumns() { return 1; }
SQLUSMALLINT Connection::getNullCollation() { return 2; }
SQLUINTEGER Connection::getNumericFunctions() { return 16777215; }
SQLUSMALLINT Connection::getOdbcApiConformance() { return 1; }
SQLUINTEGER Connection::getOdbcInterfaceConformance() { return 2; }
SQLUSMALLINT Connection::getOdbcSqlConformance() { return 1; }
SQLUINTEGER Connection::getOjCapabilities() { return 127; }
const char* Connection::getOuterJoins() { return "Y"; }
const char* Connection::getOrderByColumnsInSelect() { return "Y"; }
SQLUINTEGER Connection::getParamArrayRowCounts() { return 1; }
SQLUINTEGER Connection::getParamArraySelects() { return 1; }
SQLUINTEGER Connection::getPosOperations() { return 31; }
SQLUINTEGER Connection::getPositionedStatements() { return 0; }
const char* Connection::getProcedureTerm() { return "procedure"; }
const char* Connection::getProcedures() { return "Y"; }
SQLUSMALLINT Connection::getQuotedIdentifierCase() { return 3; }
const char* Connection::getRowUpdates() { return "Y"; }
const char* Connection::getSchemaTerm() { return "schema"; }
SQLUINTEGER Connection::getSchemaUsage() { return 21; }
SQLUINTEGER Connection::getScrollConcurrency() { return 1; }
SQLUINTEGER Connection::getScrollOptions() { return 31; }
const char* Connection::getSearchPatternEscape() { return ""; }
const char* Connection::getServerName() { return serverName_.c_str(); }
const char* Connection::getSpecialCharacters() { return ""; }
SQLUINTEGER Connection::getSqlConformance() { return 8; }
SQLUINTEGER Connection::getSql92DatetimeFunctions() { return 7; }
SQLUINTEGER Connection::getSql92ForeignKeyDeleteRule() { return 15; }
SQLUINTEGER Connection::getSql92ForeignKeyUpdateRule() { return 15; }
SQLUINTEGER Connection::getSql92Grant() { return 8191; }
SQLUINTEGER Connection::getSql92NumericValueFunctions() { return 63; }
SQLUINTEGER Connection::getSql92Predicates() { return 16383; }
SQLUINTEGER Connection::getSql92RelationalJoinOperators() { return 1023; }
SQLUINTEGER Connection::getSql92Revoke() { return 32767; }
SQLUINTEGER Connection::getSql92RowValueConstructor() { return 15; }
SQLUINTEGER Connection::getSql92StringFunctions() { return 255; }
SQLUINTEGER Connection::getSql92ValueExpressions() { return 15; }
SQLUINTEGER Connection::getStandardCliConformance() { return 2; }
SQLUINTEGER Connection::getStaticCursorAttributes1() { return 130639; }
SQLUINTEGER Connection::getStaticCursorAttributes2() { return 24457; }
SQLUINTEGER Connection::getStaticSensitivity() { return 0; }
SQLUINTEGER Connection::getStringFunctions() { return 16777215; }
SQLUINTEGER Connection::getSubqueries() { return 31; }
SQLUINTEGER Connection::getSystemFunctions() { return 7; }
const char* Connection::getTableTerm() { return "table"; }
SQLUINTEGER Connection::getTimedateAddIntervals() { return 511; }
SQLUINTEGER Connection::getTimedateDiffIntervals() { return 511; }
SQLUINTEGER Connection::getTimedateFunctions() { return 2097151; }
SQLUSMALLINT Connection::getTxnCapable() { return 2; }
SQLUINTEGER Connection::getTxnIsolationOption() { return 2; }
SQLUINTEGER Connection::getUnion() { return 3; }
const char* Connection::getUserName() { return userName_.c_str(); }
}  // namespace tarnwell
