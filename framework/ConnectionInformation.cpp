/*
 * Answers SQLGetInfo and SQLGetFunctions for every connection. getInfo asks answerInfo, which
 * calls the getter of the requested information type and wraps the result in an InfoAnswer of
 * 16-bit, 32-bit or text kind; getInfo then writes that value into the client's buffer and reports
 * its length. getInfoValueType classifies types through a separate range table, and getFunctions
 * builds its answers from the kSupportedFunctions table. The getters at the end give the base
 * answers; for a connection that refuses declared cursors, the positioned update and delete bits
 * are cleared on the way out.
 */
#include <array>
#include <string>

#include "framework/Connection.h"
#include "framework/Environment.h"
#include "framework/HostInfo.h"
#include "framework/OutputBuffer.h"

// SQLGetInfo and SQLGetFunctions of the connection base: the dispatch over the information
// items, the base answers of every information getter and the supported-function table.

namespace tarnwell {

namespace {

// One information answer on its way from a getter to the client's buffer.
struct InfoAnswer {
  // Unknown is the default and marks a type answerInfo has no case for; getInfo turns it into
  // HY096.
  enum class Kind { Unknown, Number16, Number32, Text };
  Kind kind = Kind::Unknown;
  // Both numeric kinds keep their value here; a Number16 value is narrowed only when getInfo
  // writes it.
  SQLUINTEGER number = 0;
  // Text is either borrowed here from the getter or held in `owned`; getInfo reads `literal` when
  // it is non-null and `owned` otherwise.
  const char* literal = nullptr;
  // Empty unless the answer was built by ownedText.
  std::string owned;

  // Aggregate initialisation in member order: kind, number, literal, owned.
  static InfoAnswer number16(SQLUSMALLINT value) { return {Kind::Number16, value, nullptr, {}}; }
  static InfoAnswer number32(SQLUINTEGER value) { return {Kind::Number32, value, nullptr, {}}; }
  // A null pointer from a getter becomes the empty text, so getInfo never builds a string_view
  // from null.
  static InfoAnswer text(const char* value) { return {Kind::Text, 0, value ? value : "", {}}; }
  // For getters that return std::string by value: the text moves into the answer and so outlives
  // the getter's temporary.
  static InfoAnswer ownedText(std::string value) { return {Kind::Text, 0, nullptr, std::move(value)}; }
};

// Kind codes of getInfoValueType by ranges of information types; everything else is text.
struct InfoKindRange {
  // Inclusive bounds: a type matches when first <= type <= last.
  SQLUSMALLINT first;
  SQLUSMALLINT last;
  // Returned unchanged by getInfoValueType.
  SQLINTEGER kind;
};

// Searched in order and the first match wins; no two ranges share a type, so the order affects
// only speed. Example: type 50 lies in {48, 72} and yields -5, type 80 matches {80, 80} and yields
// -6, and type 47 lies in no range and falls back to kInfoKindText.
constexpr InfoKindRange kInfoKindRanges[] = {
    {0, 1, -7},       {22, 24, -7},     {28, 28, -7},     {30, 31, -7},     {33, 35, -7},
    {46, 46, -7},     {74, 75, -7},     {84, 85, -7},     {88, 88, -7},     {93, 93, -7},
    {97, 101, -7},    {106, 107, -7},   {114, 114, -7},   {118, 118, -7},   {152, 154, -7},
    {166, 166, -7},   {10001, 10001, -7}, {10005, 10005, -7}, {10021, 10021, -7},
    {8, 8, -6},       {43, 43, -6},     {78, 78, -6},     {80, 80, -6},     {83, 83, -6},
    {9, 9, -8},       {15, 15, -8},
    {26, 26, -5},     {32, 32, -5},     {44, 44, -5},     {48, 72, -5},     {79, 79, -5},
    {81, 82, -5},     {86, 86, -5},     {91, 92, -5},     {95, 96, -5},     {102, 102, -5},
    {104, 105, -5},   {108, 110, -5},   {112, 112, -5},   {115, 117, -5},   {119, 121, -5},
    {123, 124, -5},   {127, 134, -5},   {136, 151, -5},   {155, 165, -5},   {167, 170, -5},
    {172, 172, -5},   {10022, 10022, -5},
};

// The ids getFunctions reports as supported; getSupportedFunction hands them out by position, and
// the array's size is getSupportedFunctionCount.
constexpr std::array<SQLUSMALLINT, 71> kSupportedFunctions{{
    SQL_API_SQLALLOCCONNECT,     SQL_API_SQLALLOCENV,          SQL_API_SQLALLOCHANDLE,
    SQL_API_SQLALLOCSTMT,        SQL_API_SQLBINDCOL,           SQL_API_SQLBINDPARAMETER,
    SQL_API_SQLBULKOPERATIONS,   SQL_API_SQLCANCEL,            SQL_API_SQLCLOSECURSOR,
    SQL_API_SQLCOLATTRIBUTES,    SQL_API_SQLCOLATTRIBUTES,     SQL_API_SQLCOLUMNPRIVILEGES,
    SQL_API_SQLCOLUMNS,          SQL_API_SQLCONNECT,           SQL_API_SQLCOPYDESC,
    SQL_API_SQLDESCRIBECOL,      SQL_API_SQLDESCRIBEPARAM,     SQL_API_SQLDISCONNECT,
    SQL_API_SQLDRIVERCONNECT,    SQL_API_SQLENDTRAN,           SQL_API_SQLERROR,
    SQL_API_SQLEXECDIRECT,       SQL_API_SQLEXECUTE,           SQL_API_SQLEXTENDEDFETCH,
    SQL_API_SQLFETCH,            SQL_API_SQLFETCHSCROLL,       SQL_API_SQLFOREIGNKEYS,
    SQL_API_SQLFREECONNECT,      SQL_API_SQLFREEENV,           SQL_API_SQLFREEHANDLE,
    SQL_API_SQLFREESTMT,         SQL_API_SQLGETCONNECTATTR,    SQL_API_SQLGETCONNECTOPTION,
    SQL_API_SQLGETCURSORNAME,    SQL_API_SQLGETDATA,           SQL_API_SQLGETDESCFIELD,
    SQL_API_SQLGETDESCREC,       SQL_API_SQLGETDIAGFIELD,      SQL_API_SQLGETDIAGREC,
    SQL_API_SQLGETENVATTR,       SQL_API_SQLGETFUNCTIONS,      SQL_API_SQLGETINFO,
    SQL_API_SQLGETSTMTATTR,      SQL_API_SQLGETSTMTOPTION,     SQL_API_SQLGETTYPEINFO,
    SQL_API_SQLMORERESULTS,      SQL_API_SQLNATIVESQL,         SQL_API_SQLNUMPARAMS,
    SQL_API_SQLNUMRESULTCOLS,    SQL_API_SQLPARAMDATA,         SQL_API_SQLPARAMOPTIONS,
    SQL_API_SQLPREPARE,          SQL_API_SQLPRIMARYKEYS,       SQL_API_SQLPROCEDURECOLUMNS,
    SQL_API_SQLPROCEDURES,       SQL_API_SQLPUTDATA,           SQL_API_SQLROWCOUNT,
    SQL_API_SQLSETCONNECTATTR,   SQL_API_SQLSETCONNECTOPTION,  SQL_API_SQLSETCURSORNAME,
    SQL_API_SQLSETDESCFIELD,     SQL_API_SQLSETDESCREC,        SQL_API_SQLSETENVATTR,
    SQL_API_SQLSETPOS,           SQL_API_SQLSETSTMTATTR,       SQL_API_SQLSETSTMTOPTION,
    SQL_API_SQLSPECIALCOLUMNS,   SQL_API_SQLSTATISTICS,        SQL_API_SQLTABLEPRIVILEGES,
    SQL_API_SQLTABLES,           SQL_API_SQLTRANSACT,
}};

}  // namespace

// Reads the answer of one information type through its getter; Unknown for types we do not answer.
static // Positioned updates and deletes need a declared cursor; a connection that never declares one
// answers SQLSetPos(SQL_UPDATE/SQL_DELETE) and WHERE CURRENT OF with "HYC00", so it must not
// advertise them either.
SQLUINTEGER withoutUnservedUpdates(Connection& c, SQLUINTEGER attributes) {
  // Under the cursor refusal these four bits are cleared and every other bit passes unchanged;
  // otherwise the value passes as given. Example: attributes holding SQL_CA1_NEXT and
  // SQL_CA1_POS_DELETE come out as SQL_CA1_NEXT alone.
  constexpr SQLUINTEGER kNeedCursor =
      SQL_CA1_POS_UPDATE | SQL_CA1_POS_DELETE | SQL_CA1_POSITIONED_UPDATE | SQL_CA1_POSITIONED_DELETE;
  return c.refusesDeclareCursor() ? attributes & ~kNeedCursor : attributes;
}

// Calls only the getter of the type asked for, and the case, not the getter's return type, fixes
// the answer's kind. A type with no case falls to the default and comes back Unknown.
InfoAnswer answerInfo(Connection& c, SQLUSMALLINT infoType) {
  switch (infoType) {
    case 20: return InfoAnswer::text(c.getAccessibleProcedures());  // SQL_ACCESSIBLE_PROCEDURES
    case 19: return InfoAnswer::text(c.getAccessibleTables());  // SQL_ACCESSIBLE_TABLES
    case 116: return InfoAnswer::number16(c.getActiveEnvironments());  // SQL_ACTIVE_ENVIRONMENTS
    case 169: return InfoAnswer::number32(c.getAggregateFunctions());  // SQL_AGGREGATE_FUNCTIONS
    case 117: return InfoAnswer::number32(c.getAlterDomain());  // SQL_ALTER_DOMAIN
    case 86: return InfoAnswer::number32(c.getAlterTable());  // SQL_ALTER_TABLE
    case 10021: return InfoAnswer::number32(c.getAsyncMode());  // SQL_ASYNC_MODE
    case 120: return InfoAnswer::number32(c.getBatchRowCount());  // SQL_BATCH_ROW_COUNT
    case 121: return InfoAnswer::number32(c.getBatchSupport());  // SQL_BATCH_SUPPORT
    case 82: return InfoAnswer::number32(c.getBookmarkPersistence());  // SQL_BOOKMARK_PERSISTENCE
    case 114: return InfoAnswer::number16(c.getCatalogLocation());  // SQL_CATALOG_LOCATION
    // Y/N answers such as this one go out as one-letter texts, not numbers.
    case 10003: return InfoAnswer::text(c.getCatalogName());  // SQL_CATALOG_NAME
    case 41: return InfoAnswer::text(c.getCatalogNameSeparator());  // SQL_CATALOG_NAME_SEPARATOR
    case 42: return InfoAnswer::text(c.getCatalogTerm());  // SQL_CATALOG_TERM
    case 92: return InfoAnswer::number32(c.getCatalogUsage());  // SQL_CATALOG_USAGE
    case 10004: return InfoAnswer::text(c.getCollationSeq());  // SQL_COLLATION_SEQ
    case 87: return InfoAnswer::text(c.getColumnAlias());  // SQL_COLUMN_ALIAS
    case 22: return InfoAnswer::number16(c.getConcatNullBehavior());  // SQL_CONCAT_NULL_BEHAVIOR
    case 53: return InfoAnswer::number32(c.getConvertBigint());  // SQL_CONVERT_BIGINT
    case 54: return InfoAnswer::number32(c.getConvertBinary());  // SQL_CONVERT_BINARY
    case 55: return InfoAnswer::number32(c.getConvertBit());  // SQL_CONVERT_BIT
    case 56: return InfoAnswer::number32(c.getConvertChar());  // SQL_CONVERT_CHAR
    case 57: return InfoAnswer::number32(c.getConvertDate());  // SQL_CONVERT_DATE
    case 58: return InfoAnswer::number32(c.getConvertDecimal());  // SQL_CONVERT_DECIMAL
    case 59: return InfoAnswer::number32(c.getConvertDouble());  // SQL_CONVERT_DOUBLE
    case 60: return InfoAnswer::number32(c.getConvertFloat());  // SQL_CONVERT_FLOAT
    case 61: return InfoAnswer::number32(c.getConvertInteger());  // SQL_CONVERT_INTEGER
    case 124: return InfoAnswer::number32(c.getConvertIntervalYearMonth());  // SQL_CONVERT_INTERVAL_YEAR_MONTH
    case 123: return InfoAnswer::number32(c.getConvertIntervalDayTime());  // SQL_CONVERT_INTERVAL_DAY_TIME
    case 71: return InfoAnswer::number32(c.getConvertLongvarbinary());  // SQL_CONVERT_LONGVARBINARY
    case 62: return InfoAnswer::number32(c.getConvertLongvarchar());  // SQL_CONVERT_LONGVARCHAR
    case 63: return InfoAnswer::number32(c.getConvertNumeric());  // SQL_CONVERT_NUMERIC
    case 64: return InfoAnswer::number32(c.getConvertReal());  // SQL_CONVERT_REAL
    case 65: return InfoAnswer::number32(c.getConvertSmallint());  // SQL_CONVERT_SMALLINT
    case 66: return InfoAnswer::number32(c.getConvertTime());  // SQL_CONVERT_TIME
    case 67: return InfoAnswer::number32(c.getConvertTimestamp());  // SQL_CONVERT_TIMESTAMP
    case 68: return InfoAnswer::number32(c.getConvertTinyint());  // SQL_CONVERT_TINYINT
    case 69: return InfoAnswer::number32(c.getConvertVarbinary());  // SQL_CONVERT_VARBINARY
    case 70: return InfoAnswer::number32(c.getConvertVarchar());  // SQL_CONVERT_VARCHAR
    case 48: return InfoAnswer::number32(c.getConvertFunctions());  // SQL_CONVERT_FUNCTIONS
    case 74: return InfoAnswer::number16(c.getCorrelationName());  // SQL_CORRELATION_NAME
    case 127: return InfoAnswer::number32(c.getCreateAssertion());  // SQL_CREATE_ASSERTION
    case 128: return InfoAnswer::number32(c.getCreateCharacterSet());  // SQL_CREATE_CHARACTER_SET
    case 129: return InfoAnswer::number32(c.getCreateCollation());  // SQL_CREATE_COLLATION
    case 130: return InfoAnswer::number32(c.getCreateDomain());  // SQL_CREATE_DOMAIN
    case 131: return InfoAnswer::number32(c.getCreateSchema());  // SQL_CREATE_SCHEMA
    case 132: return InfoAnswer::number32(c.getCreateTable());  // SQL_CREATE_TABLE
    case 133: return InfoAnswer::number32(c.getCreateTranslation());  // SQL_CREATE_TRANSLATION
    case 134: return InfoAnswer::number32(c.getCreateView());  // SQL_CREATE_VIEW
    case 23: return InfoAnswer::number16(c.getCursorCommitBehavior());  // SQL_CURSOR_COMMIT_BEHAVIOR
    case 24: return InfoAnswer::number16(c.getCursorRollbackBehavior());  // SQL_CURSOR_ROLLBACK_BEHAVIOR
    case 10001: return InfoAnswer::number32(c.getCursorSensitivity());  // SQL_CURSOR_SENSITIVITY
    // Cases whose getter returns const char* borrow that pointer; getInfo copies the text out
    // before it returns, so string literals and c_str() of members both work.
    case 2: return InfoAnswer::text(c.getDataSourceName());  // SQL_DATA_SOURCE_NAME
    case 25: return InfoAnswer::text(c.getDataSourceReadOnly());  // SQL_DATA_SOURCE_READ_ONLY
    // ownedText, because getDatabaseName returns a copy by value.
    case 16: return InfoAnswer::ownedText(c.getDatabaseName());  // SQL_DATABASE_NAME
    case 119: return InfoAnswer::number32(c.getDatetimeLiterals());  // SQL_DATETIME_LITERALS
    case 17: return InfoAnswer::text(c.getDbmsName());  // SQL_DBMS_NAME
    case 18: return InfoAnswer::ownedText(c.getDbmsVer());  // SQL_DBMS_VER
    case 170: return InfoAnswer::number32(c.getDdlIndex());  // SQL_DDL_INDEX
    case 26: return InfoAnswer::number32(c.getDefaultTxnIsolation());  // SQL_DEFAULT_TXN_ISOLATION
    case 10002: return InfoAnswer::text(c.getDescribeParameter());  // SQL_DESCRIBE_PARAMETER
    case 6: return InfoAnswer::ownedText(c.getDriverName());  // SQL_DRIVER_NAME
    case 77: return InfoAnswer::text(c.getDriverOdbcVer());  // SQL_DRIVER_ODBC_VER
    case 7: return InfoAnswer::ownedText(c.getDriverVer());  // SQL_DRIVER_VER
    case 136: return InfoAnswer::number32(c.getDropAssertion());  // SQL_DROP_ASSERTION
    case 137: return InfoAnswer::number32(c.getDropCharacterSet());  // SQL_DROP_CHARACTER_SET
    case 138: return InfoAnswer::number32(c.getDropCollation());  // SQL_DROP_COLLATION
    case 139: return InfoAnswer::number32(c.getDropDomain());  // SQL_DROP_DOMAIN
    case 140: return InfoAnswer::number32(c.getDropSchema());  // SQL_DROP_SCHEMA
    case 141: return InfoAnswer::number32(c.getDropTable());  // SQL_DROP_TABLE
    case 142: return InfoAnswer::number32(c.getDropTranslation());  // SQL_DROP_TRANSLATION
    case 143: return InfoAnswer::number32(c.getDropView());  // SQL_DROP_VIEW
    // The attribute-1 answers of all four cursor kinds pass through withoutUnservedUpdates; the
    // attribute-2 answers go out as the getters give them.
    case 144: return InfoAnswer::number32(withoutUnservedUpdates(c, c.getDynamicCursorAttributes1()));  // SQL_DYNAMIC_CURSOR_ATTRIBUTES1
    case 145: return InfoAnswer::number32(c.getDynamicCursorAttributes2());  // SQL_DYNAMIC_CURSOR_ATTRIBUTES2
    case 27: return InfoAnswer::text(c.getExpressionsInOrderby());  // SQL_EXPRESSIONS_IN_ORDERBY
    // getFetchDirection returns a signed 16-bit value; widening it to SQLINTEGER first
    // sign-extends it, so -1 arrives as 0xFFFFFFFF and the base 1 as 1.
    case 8: return InfoAnswer::number32(static_cast<SQLUINTEGER>(static_cast<SQLINTEGER>(c.getFetchDirection())));  // SQL_FETCH_DIRECTION
    case 84: return InfoAnswer::number16(c.getFileUsage());  // SQL_FILE_USAGE
    case 146: return InfoAnswer::number32(withoutUnservedUpdates(c, c.getForwardOnlyCursorAttributes1()));  // SQL_FORWARD_ONLY_CURSOR_ATTRIBUTES1
    case 147: return InfoAnswer::number32(c.getForwardOnlyCursorAttributes2());  // SQL_FORWARD_ONLY_CURSOR_ATTRIBUTES2
    case 81: return InfoAnswer::number32(c.getGetdataExtensions());  // SQL_GETDATA_EXTENSIONS
    case 88: return InfoAnswer::number16(c.getGroupBy());  // SQL_GROUP_BY
    case 28: return InfoAnswer::number16(c.getIdentifierCase());  // SQL_IDENTIFIER_CASE
    case 29: return InfoAnswer::text(c.getIdentifierQuoteChar());  // SQL_IDENTIFIER_QUOTE_CHAR
    case 148: return InfoAnswer::number32(c.getIndexKeywords());  // SQL_INDEX_KEYWORDS
    case 149: return InfoAnswer::number32(c.getInfoSchemaViews());  // SQL_INFO_SCHEMA_VIEWS
    case 172: return InfoAnswer::number32(c.getInsertStatement());  // SQL_INSERT_STATEMENT
    case 73: return InfoAnswer::text(c.getIntegrity());  // SQL_INTEGRITY
    case 150: return InfoAnswer::number32(withoutUnservedUpdates(c, c.getKeysetCursorAttributes1()));  // SQL_KEYSET_CURSOR_ATTRIBUTES1
    case 151: return InfoAnswer::number32(c.getKeysetCursorAttributes2());  // SQL_KEYSET_CURSOR_ATTRIBUTES2
    case 89: return InfoAnswer::text(c.getKeywords());  // SQL_KEYWORDS
    case 113: return InfoAnswer::text(c.getLikeEscapeClause());  // SQL_LIKE_ESCAPE_CLAUSE
    case 78: return InfoAnswer::number32(c.getLockTypes());  // SQL_LOCK_TYPES
    case 10022: return InfoAnswer::number32(c.getMaxAsyncConcurrentStatements());  // SQL_MAX_ASYNC_CONCURRENT_STATEMENTS
    case 112: return InfoAnswer::number32(c.getMaxBinaryLiteralLen());  // SQL_MAX_BINARY_LITERAL_LEN
    case 34: return InfoAnswer::number16(c.getMaxCatalogNameLen());  // SQL_MAX_CATALOG_NAME_LEN
    case 108: return InfoAnswer::number32(c.getMaxCharLiteralLen());  // SQL_MAX_CHAR_LITERAL_LEN
    case 30: return InfoAnswer::number16(c.getMaxColumnNameLen());  // SQL_MAX_COLUMN_NAME_LEN
    case 97: return InfoAnswer::number16(c.getMaxColumnsInGroupBy());  // SQL_MAX_COLUMNS_IN_GROUP_BY
    case 98: return InfoAnswer::number16(c.getMaxColumnsInIndex());  // SQL_MAX_COLUMNS_IN_INDEX
    case 99: return InfoAnswer::number16(c.getMaxColumnsInOrderBy());  // SQL_MAX_COLUMNS_IN_ORDER_BY
    case 100: return InfoAnswer::number16(c.getMaxColumnsInSelect());  // SQL_MAX_COLUMNS_IN_SELECT
    case 101: return InfoAnswer::number16(c.getMaxColumnsInTable());  // SQL_MAX_COLUMNS_IN_TABLE
    case 1: return InfoAnswer::number16(c.getMaxConcurrentActivities());  // SQL_MAX_CONCURRENT_ACTIVITIES
    case 31: return InfoAnswer::number16(c.getMaxCursorNameLen());  // SQL_MAX_CURSOR_NAME_LEN
    case 0: return InfoAnswer::number16(c.getMaxDriverConnections());  // SQL_MAX_DRIVER_CONNECTIONS
    case 10005: return InfoAnswer::number16(c.getMaxIdentifierLen());  // SQL_MAX_IDENTIFIER_LEN
    case 102: return InfoAnswer::number32(c.getMaxIndexSize());  // SQL_MAX_INDEX_SIZE
    case 33: return InfoAnswer::number16(c.getMaxProcedureNameLen());  // SQL_MAX_PROCEDURE_NAME_LEN
    case 104: return InfoAnswer::number32(c.getMaxRowSize());  // SQL_MAX_ROW_SIZE
    case 103: return InfoAnswer::text(c.getMaxRowSizeIncludesLong());  // SQL_MAX_ROW_SIZE_INCLUDES_LONG
    case 32: return InfoAnswer::number16(c.getMaxSchemaNameLen());  // SQL_MAX_SCHEMA_NAME_LEN
    case 105: return InfoAnswer::number32(c.getMaxStatementLen());  // SQL_MAX_STATEMENT_LEN
    case 35: return InfoAnswer::number16(c.getMaxTableNameLen());  // SQL_MAX_TABLE_NAME_LEN
    case 106: return InfoAnswer::number16(c.getMaxTablesInSelect());  // SQL_MAX_TABLES_IN_SELECT
    case 107: return InfoAnswer::number16(c.getMaxUserNameLen());  // SQL_MAX_USER_NAME_LEN
    case 36: return InfoAnswer::text(c.getMultResultSets());  // SQL_MULT_RESULT_SETS
    case 37: return InfoAnswer::text(c.getMultipleActiveTxn());  // SQL_MULTIPLE_ACTIVE_TXN
    case 111: return InfoAnswer::text(c.getNeedLongDataLen());  // SQL_NEED_LONG_DATA_LEN
    case 75: return InfoAnswer::number16(c.getNonNullableColumns());  // SQL_NON_NULLABLE_COLUMNS
    case 85: return InfoAnswer::number16(c.getNullCollation());  // SQL_NULL_COLLATION
    case 49: return InfoAnswer::number32(c.getNumericFunctions());  // SQL_NUMERIC_FUNCTIONS
    case 9: return InfoAnswer::number16(c.getOdbcApiConformance());  // SQL_ODBC_API_CONFORMANCE
    case 152: return InfoAnswer::number32(c.getOdbcInterfaceConformance());  // SQL_ODBC_INTERFACE_CONFORMANCE
    case 15: return InfoAnswer::number16(c.getOdbcSqlConformance());  // SQL_ODBC_SQL_CONFORMANCE
    case 115: return InfoAnswer::number32(c.getOjCapabilities());  // SQL_OJ_CAPABILITIES
    case 38: return InfoAnswer::text(c.getOuterJoins());  // SQL_OUTER_JOINS
    case 90: return InfoAnswer::text(c.getOrderByColumnsInSelect());  // SQL_ORDER_BY_COLUMNS_IN_SELECT
    case 153: return InfoAnswer::number32(c.getParamArrayRowCounts());  // SQL_PARAM_ARRAY_ROW_COUNTS
    case 154: return InfoAnswer::number32(c.getParamArraySelects());  // SQL_PARAM_ARRAY_SELECTS
    // Same gating as withoutUnservedUpdates, applied to the SQLSetPos operation bits: under the
    // refusal, SQL_POS_UPDATE and SQL_POS_DELETE are cleared from the getter's mask.
    case 79: return InfoAnswer::number32(c.refusesDeclareCursor() ? c.getPosOperations() & ~SQLUINTEGER{SQL_POS_UPDATE | SQL_POS_DELETE} : c.getPosOperations());  // SQL_POS_OPERATIONS
    // Likewise clears the positioned UPDATE and DELETE bits; the base getter already answers 0, so
    // this changes the result only when getPositionedStatements answers more.
    case 80: return InfoAnswer::number32(c.refusesDeclareCursor() ? c.getPositionedStatements() & ~SQLUINTEGER{SQL_PS_POSITIONED_UPDATE | SQL_PS_POSITIONED_DELETE} : c.getPositionedStatements());  // SQL_POSITIONED_STATEMENTS
    case 40: return InfoAnswer::text(c.getProcedureTerm());  // SQL_PROCEDURE_TERM
    case 21: return InfoAnswer::text(c.getProcedures());  // SQL_PROCEDURES
    case 93: return InfoAnswer::number16(c.getQuotedIdentifierCase());  // SQL_QUOTED_IDENTIFIER_CASE
    case 11: return InfoAnswer::text(c.getRowUpdates());  // SQL_ROW_UPDATES
    case 39: return InfoAnswer::text(c.getSchemaTerm());  // SQL_SCHEMA_TERM
    case 91: return InfoAnswer::number32(c.getSchemaUsage());  // SQL_SCHEMA_USAGE
    case 43: return InfoAnswer::number32(c.getScrollConcurrency());  // SQL_SCROLL_CONCURRENCY
    case 44: return InfoAnswer::number32(c.getScrollOptions());  // SQL_SCROLL_OPTIONS
    case 14: return InfoAnswer::text(c.getSearchPatternEscape());  // SQL_SEARCH_PATTERN_ESCAPE
    case 13: return InfoAnswer::text(c.getServerName());  // SQL_SERVER_NAME
    case 94: return InfoAnswer::text(c.getSpecialCharacters());  // SQL_SPECIAL_CHARACTERS
    case 118: return InfoAnswer::number32(c.getSqlConformance());  // SQL_SQL_CONFORMANCE
    case 155: return InfoAnswer::number32(c.getSql92DatetimeFunctions());  // SQL_SQL92_DATETIME_FUNCTIONS
    case 156: return InfoAnswer::number32(c.getSql92ForeignKeyDeleteRule());  // SQL_SQL92_FOREIGN_KEY_DELETE_RULE
    case 157: return InfoAnswer::number32(c.getSql92ForeignKeyUpdateRule());  // SQL_SQL92_FOREIGN_KEY_UPDATE_RULE
    case 158: return InfoAnswer::number32(c.getSql92Grant());  // SQL_SQL92_GRANT
    case 159: return InfoAnswer::number32(c.getSql92NumericValueFunctions());  // SQL_SQL92_NUMERIC_VALUE_FUNCTIONS
    case 160: return InfoAnswer::number32(c.getSql92Predicates());  // SQL_SQL92_PREDICATES
    case 161: return InfoAnswer::number32(c.getSql92RelationalJoinOperators());  // SQL_SQL92_RELATIONAL_JOIN_OPERATORS
    case 162: return InfoAnswer::number32(c.getSql92Revoke());  // SQL_SQL92_REVOKE
    case 163: return InfoAnswer::number32(c.getSql92RowValueConstructor());  // SQL_SQL92_ROW_VALUE_CONSTRUCTOR
    case 164: return InfoAnswer::number32(c.getSql92StringFunctions());  // SQL_SQL92_STRING_FUNCTIONS
    case 165: return InfoAnswer::number32(c.getSql92ValueExpressions());  // SQL_SQL92_VALUE_EXPRESSIONS
    case 166: return InfoAnswer::number32(c.getStandardCliConformance());  // SQL_STANDARD_CLI_CONFORMANCE
    case 167: return InfoAnswer::number32(withoutUnservedUpdates(c, c.getStaticCursorAttributes1()));  // SQL_STATIC_CURSOR_ATTRIBUTES1
    case 168: return InfoAnswer::number32(c.getStaticCursorAttributes2());  // SQL_STATIC_CURSOR_ATTRIBUTES2
    case 83: return InfoAnswer::number32(c.getStaticSensitivity());  // SQL_STATIC_SENSITIVITY
    case 50: return InfoAnswer::number32(c.getStringFunctions());  // SQL_STRING_FUNCTIONS
    case 95: return InfoAnswer::number32(c.getSubqueries());  // SQL_SUBQUERIES
    case 51: return InfoAnswer::number32(c.getSystemFunctions());  // SQL_SYSTEM_FUNCTIONS
    case 45: return InfoAnswer::text(c.getTableTerm());  // SQL_TABLE_TERM
    case 109: return InfoAnswer::number32(c.getTimedateAddIntervals());  // SQL_TIMEDATE_ADD_INTERVALS
    case 110: return InfoAnswer::number32(c.getTimedateDiffIntervals());  // SQL_TIMEDATE_DIFF_INTERVALS
    case 52: return InfoAnswer::number32(c.getTimedateFunctions());  // SQL_TIMEDATE_FUNCTIONS
    case 46: return InfoAnswer::number16(c.getTxnCapable());  // SQL_TXN_CAPABLE
    case 72: return InfoAnswer::number32(c.getTxnIsolationOption());  // SQL_TXN_ISOLATION_OPTION
    case 96: return InfoAnswer::number32(c.getUnion());  // SQL_UNION
    case 47: return InfoAnswer::text(c.getUserName());  // SQL_USER_NAME
    // Value-initialised InfoAnswer: kind Unknown, number 0, no text.
    default: return {};
  }
}

SQLRETURN Connection::getInfo(SQLUSMALLINT infoType, SQLPOINTER value, SQLSMALLINT bufferLength,
                              SQLSMALLINT* stringLength) {
  // Cleared first, so earlier records do not stay on the handle beside this call's HY096 or 01004.
  diagnostics_.clear();
  // Used by the three known kinds; the unknown path returns before it is read.
  SQLSMALLINT reported = 0;
  // Changed only by a text copy that copyOutString flags.
  SQLRETURN rc = SQL_SUCCESS;
  InfoAnswer answer = answerInfo(*this, infoType);
  switch (answer.kind) {
    case InfoAnswer::Kind::Unknown:
      // An unknown type writes nothing to `value` but still sets the length to 0 before failing.
      if (stringLength != nullptr) *stringLength = 0;
      postState("HY096");
      return SQL_ERROR;
    case InfoAnswer::Kind::Number16:
      // A null `value` skips the write, yet the length is still reported, so a caller can ask for
      // the size alone; bufferLength is not consulted for numbers.
      if (value != nullptr) *static_cast<SQLUSMALLINT*>(value) = static_cast<SQLUSMALLINT>(answer.number);
      reported = sizeof(SQLUSMALLINT);
      break;
    case InfoAnswer::Kind::Number32:
      if (value != nullptr) *static_cast<SQLUINTEGER*>(value) = answer.number;
      reported = sizeof(SQLUINTEGER);
      break;
    case InfoAnswer::Kind::Text: {
      // The borrowed literal comes first; `owned` is read only for ownedText answers, whose
      // literal is null.
      const std::string_view text = answer.literal != nullptr ? std::string_view(answer.literal) : answer.owned;
      // copyOutString writes the text within bufferLength and fills `reported`; a true result is
      // answered with 01004 (string data, right truncated) and SQL_SUCCESS_WITH_INFO, and the data
      // written stays in the buffer.
      if (copyOutString(value, &reported, text, bufferLength, environment_->getOutputNts())) {
        postState("01004");
        rc = SQL_SUCCESS_WITH_INFO;
      }
      break;
    }
  }
  // Two or four bytes for numbers, the length from copyOutString for text.
  if (stringLength != nullptr) *stringLength = reported;
  return rc;
}

// Depends only on the range table, not on answerInfo, so a new information type has to be added to
// both by hand.
SQLINTEGER Connection::getInfoValueType(SQLUSMALLINT infoType) {
  for (const auto& range : kInfoKindRanges) {
    if (infoType >= range.first && infoType <= range.last) return range.kind;
  }
  // Covers every type outside the table, including types answerInfo does not know.
  return kInfoKindText;
}

// The table's size is fixed at compile time and small, so the cast keeps it whole.
SQLUSMALLINT Connection::getSupportedFunctionCount() { return static_cast<SQLUSMALLINT>(kSupportedFunctions.size()); }

SQLUSMALLINT Connection::getSupportedFunction(SQLUSMALLINT index) {
  // Positions past the table yield 0 instead of reading beyond it.
  return index < kSupportedFunctions.size() ? kSupportedFunctions[index] : 0;
}

// Three modes chosen by functionId: the ODBC 3 bitmap, the ODBC 2 array of 100 flags, or a yes or
// no for one id. Each mode rebuilds its answer from getSupportedFunction, so a table entry shows
// in every mode that can hold its id.
SQLRETURN Connection::getFunctions(SQLUSMALLINT functionId, SQLUSMALLINT* supported) {
  diagnostics_.clear();
  // A null output is refused with HY009 before anything is written.
  if (supported == nullptr) {
    postState("HY009");
    return SQL_ERROR;
  }
  // Read once; every loop below walks positions 0 to count - 1.
  const SQLUSMALLINT count = getSupportedFunctionCount();
  if (functionId == SQL_API_ODBC3_ALL_FUNCTIONS) {
    // Zeroing first matters: the loop only ORs bits in, so stale client memory would otherwise
    // read as supported functions.
    std::fill_n(supported, SQL_API_ODBC3_ALL_FUNCTIONS_SIZE, SQLUSMALLINT{0});
    for (SQLUSMALLINT i = 0; i < count; ++i) {
      const SQLUSMALLINT id = getSupportedFunction(i);
      // Word id >> 4, bit id & 15: id 40 sets bit 8 of word 2, since 40 = 2 * 16 + 8. Ids beyond
      // the bitmap are dropped instead of being written past it.
      if ((id >> 4) < SQL_API_ODBC3_ALL_FUNCTIONS_SIZE) supported[id >> 4] |= static_cast<SQLUSMALLINT>(1u << (id & 15));
    }
  } else if (functionId == SQL_API_ALL_FUNCTIONS) {
    // The ODBC 2 form has one slot for each id below 100; ids of 100 or more, such as
    // SQL_API_SQLALLOCHANDLE, cannot be shown in it and are skipped.
    std::fill_n(supported, 100, SQLUSMALLINT{SQL_FALSE});
    for (SQLUSMALLINT i = 0; i < count; ++i) {
      const SQLUSMALLINT id = getSupportedFunction(i);
      if (id < 100) supported[id] = SQL_TRUE;
    }
  } else {
    *supported = SQL_FALSE;
    // Linear search; an id absent from the table leaves SQL_FALSE.
    for (SQLUSMALLINT i = 0; i < count; ++i) {
      if (getSupportedFunction(i) == functionId) {
        *supported = SQL_TRUE;
        break;
      }
    }
  }
  // All three modes succeed; an unknown id is answered with SQL_FALSE, not with an error.
  return SQL_SUCCESS;
}

// --- base answers of the information getters ------------------------------------------------------

const char* Connection::getAccessibleProcedures() { return "Y"; }
// The base answers below are constants or connection fields; answerInfo decides whether each
// number goes out as 16 or 32 bits.
const char* Connection::getAccessibleTables() { return "Y"; }
SQLUSMALLINT Connection::getActiveEnvironments() { return 0; }
SQLUINTEGER Connection::getAggregateFunctions() { return 127; }
SQLUINTEGER Connection::getAlterDomain() { return 159; }
SQLUINTEGER Connection::getAlterTable() { return 323560; }
SQLUINTEGER Connection::getAsyncMode() { return 0; }
SQLUINTEGER Connection::getBatchRowCount() { return 7; }
SQLUINTEGER Connection::getBatchSupport() { return 15; }
SQLUINTEGER Connection::getBookmarkPersistence() { return 0; }
// A 16-bit answer, sent as SQLUSMALLINT by case 114.
SQLUSMALLINT Connection::getCatalogLocation() { return 1; }
const char* Connection::getCatalogName() { return "Y"; }
const char* Connection::getCatalogNameSeparator() { return "."; }
const char* Connection::getCatalogTerm() { return "catalog"; }
SQLUINTEGER Connection::getCatalogUsage() { return 31; }
const char* Connection::getCollationSeq() { return ""; }
const char* Connection::getColumnAlias() { return "Y"; }
SQLUSMALLINT Connection::getConcatNullBehavior() { return 0; }
// A zero from each conversion getter sets no conversion bit for that source type.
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
// Commit and rollback answer the same value, so open cursors are reported as treated alike by
// both.
SQLUSMALLINT Connection::getCursorCommitBehavior() { return 1; }
SQLUSMALLINT Connection::getCursorRollbackBehavior() { return 1; }
SQLUINTEGER Connection::getCursorSensitivity() { return 1; }
// A pointer into dataSourceName_; answerInfo wraps it with InfoAnswer::text, and getInfo copies it
// out within the same call.
const char* Connection::getDataSourceName() { return dataSourceName_.c_str(); }
const char* Connection::getDataSourceReadOnly() { return "N"; }
// A copy of currentCatalog_, which is why case 16 uses ownedText.
std::string Connection::getDatabaseName() { return currentCatalog_; }
SQLUINTEGER Connection::getDatetimeLiterals() { return 65535; }
// Empty base answers for the DBMS name and version; getInfo sends each as a zero-length text.
const char* Connection::getDbmsName() { return ""; }
std::string Connection::getDbmsVer() { return {}; }
SQLUINTEGER Connection::getDdlIndex() { return 3; }
SQLUINTEGER Connection::getDefaultTxnIsolation() { return 2; }
const char* Connection::getDescribeParameter() { return "Y"; }
// The driver's file name and version come from the environment, so every connection of one
// environment answers alike.
std::string Connection::getDriverName() { return environment_->getDriverFileName(); }
// The ODBC version text is borrowed, not copied, until getInfo writes it out.
const char* Connection::getDriverOdbcVer() { return driverOdbcVersionText(); }
// getDriverVersion gets the bundle identifier as a C string; a temporary returned by
// getBundleIdentifier lives to the end of the full expression, which covers the call.
std::string Connection::getDriverVer() { return getDriverVersion(environment_->getBundleIdentifier().c_str()); }
SQLUINTEGER Connection::getDropAssertion() { return 1; }
SQLUINTEGER Connection::getDropCharacterSet() { return 1; }
SQLUINTEGER Connection::getDropCollation() { return 1; }
SQLUINTEGER Connection::getDropDomain() { return 7; }
SQLUINTEGER Connection::getDropSchema() { return 7; }
SQLUINTEGER Connection::getDropTable() { return 7; }
SQLUINTEGER Connection::getDropTranslation() { return 1; }
SQLUINTEGER Connection::getDropView() { return 7; }
// The base has no dynamic cursor attributes, so withoutUnservedUpdates finds nothing to clear for
// case 144.
SQLUINTEGER Connection::getDynamicCursorAttributes1() { return 0; }
SQLUINTEGER Connection::getDynamicCursorAttributes2() { return 0; }
const char* Connection::getExpressionsInOrderby() { return "Y"; }
SQLSMALLINT Connection::getFetchDirection() { return 1; }
SQLUSMALLINT Connection::getFileUsage() { return 0; }
// Non-zero in the base, so for a connection that refuses declared cursors, withoutUnservedUpdates
// clears any positioned bits it holds.
SQLUINTEGER Connection::getForwardOnlyCursorAttributes1() { return 122881; }
SQLUINTEGER Connection::getForwardOnlyCursorAttributes2() { return 20361; }
SQLUINTEGER Connection::getGetdataExtensions() { return 15; }
SQLUSMALLINT Connection::getGroupBy() { return 4; }
SQLUSMALLINT Connection::getIdentifierCase() { return 4; }
// A double quote, sent as the one-character text of SQL_IDENTIFIER_QUOTE_CHAR.
const char* Connection::getIdentifierQuoteChar() { return "\""; }
SQLUINTEGER Connection::getIndexKeywords() { return 3; }
SQLUINTEGER Connection::getInfoSchemaViews() { return 8323071; }
SQLUINTEGER Connection::getInsertStatement() { return 7; }
const char* Connection::getIntegrity() { return "Y"; }
SQLUINTEGER Connection::getKeysetCursorAttributes1() { return 0; }
SQLUINTEGER Connection::getKeysetCursorAttributes2() { return 0; }
// Empty keyword list; getInfo returns a zero-length string for it, as for the empty special
// characters and search-pattern escape below.
const char* Connection::getKeywords() { return ""; }
const char* Connection::getLikeEscapeClause() { return "Y"; }
SQLUINTEGER Connection::getLockTypes() { return 1; }
// Zero for these maximum counts and lengths, which ODBC reads as no limit stated.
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
// The base offers SQLSetPos operations; case 79 removes update and delete from them when declared
// cursors are refused.
SQLUINTEGER Connection::getPosOperations() { return 31; }
// Zero, so the masking in case 80 leaves the base answer unchanged.
SQLUINTEGER Connection::getPositionedStatements() { return 0; }
const char* Connection::getProcedureTerm() { return "procedure"; }
const char* Connection::getProcedures() { return "Y"; }
SQLUSMALLINT Connection::getQuotedIdentifierCase() { return 3; }
const char* Connection::getRowUpdates() { return "Y"; }
const char* Connection::getSchemaTerm() { return "schema"; }
SQLUINTEGER Connection::getSchemaUsage() { return 21; }
SQLUINTEGER Connection::getScrollConcurrency() { return 1; }
SQLUINTEGER Connection::getScrollOptions() { return 31; }
// An empty escape text offers no escape character for catalog search patterns.
const char* Connection::getSearchPatternEscape() { return ""; }
// A pointer into serverName_; an empty member gives an empty text, never null, since c_str() of an
// empty string is "".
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
// The static attribute-1 mask passes through withoutUnservedUpdates in case 167; the attribute-2
// mask below does not.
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
// Like the server and data source names, a c_str() pointer that getInfo copies into the client's
// buffer before it returns.
const char* Connection::getUserName() { return userName_.c_str(); }
}  // namespace tarnwell
