/*
 * Gives a Connection the answers a MySQL server would give, while the base Connection keeps the
 * rest. The main piece is a constant table of SQLGetInfo answers that differ from the framework's.
 * answerInfoDifferently consults that table first and falls back to Connection's own differences.
 * Rows that depend on the version are settled at compile time from kAnnouncedMySQLVersion, not
 * from the version parts stored on the object. The constructor fixes the database encoding and
 * text types. The other overrides return fixed rules, lists or names.
 */
#include "mysqlfront/MySQLBaseConnection.h"

#include <cstdio>
#include <string_view>

#include "framework/text/SqlTextScanner.h"
#include "mysqlfront/CatalogQualifiers.h"
#include "mysqlfront/MySQLSupportedFunctions.h"

namespace tarnwell {

// The /*!NNNNN */ comments the front reads as comments are those of the versions after its own.
static_assert(kAnnouncedMySQLVersion == kMySQLReadingVersion);

namespace {

// The character, number, bit and date-time types convert to one another; the binary types to none.
constexpr SQLUINTEGER kConvertMask = SQL_CVT_CHAR | SQL_CVT_NUMERIC | SQL_CVT_DECIMAL | SQL_CVT_INTEGER |
                                     SQL_CVT_SMALLINT | SQL_CVT_FLOAT | SQL_CVT_REAL | SQL_CVT_DOUBLE |
                                     SQL_CVT_VARCHAR | SQL_CVT_LONGVARCHAR | SQL_CVT_BIT | SQL_CVT_TINYINT |
                                     SQL_CVT_BIGINT | SQL_CVT_DATE | SQL_CVT_TIME | SQL_CVT_TIMESTAMP;

// The INFORMATION_SCHEMA views announced for a 5.0 server, and for 5.1 on.
constexpr SQLUINTEGER kSchemaViews50 = SQL_ISV_CHARACTER_SETS | SQL_ISV_COLLATIONS | SQL_ISV_COLUMN_PRIVILEGES |
                                       SQL_ISV_COLUMNS | SQL_ISV_KEY_COLUMN_USAGE | SQL_ISV_TABLE_CONSTRAINTS |
                                       SQL_ISV_TABLE_PRIVILEGES | SQL_ISV_TABLES | SQL_ISV_VIEWS;
// 5.1 adds referential constraints to the 5.0 views. The announced 50600 is at least 50100, so the
// SQL_INFO_SCHEMA_VIEWS row picks this mask.
constexpr SQLUINTEGER kSchemaViews51 = kSchemaViews50 | SQL_ISV_REFERENTIAL_CONSTRAINTS;

// Begins with a blank; holds one double quote and one backslash.
constexpr const char* kSpecialCharacters = " !\"#%&'()*+,-.:;<=>?@[\\]^`{|}~";

// The comma-separated SQL_KEYWORDS list for 5.1 and later, which is the one the announced 50600
// gets. Against the 5.0 list it adds ACCESSIBLE, LINEAR, MASTER_SSL_VERIFY_SERVER_CERT, RANGE,
// READ_ONLY and READ_WRITE, and drops RAID0 and SONAME.
constexpr std::string_view kKeywords51 =
    "ACCESSIBLE,ANALYZE,ASENSITIVE,BEFORE,BIGINT,BINARY,BLOB,CALL,CHANGE,CONDITION,DATABASE,DATABASES,DAY_HOUR,"
    "DAY_MICROSECOND,DAY_MINUTE,DAY_SECOND,DELAYED,DETERMINISTIC,DISTINCTROW,DIV,DUAL,EACH,ELSEIF,ENCLOSED,ESCAPED,"
    "EXIT,EXPLAIN,FLOAT4,FLOAT8,FORCE,FULLTEXT,HIGH_PRIORITY,HOUR_MICROSECOND,HOUR_MINUTE,HOUR_SECOND,IF,IGNORE,"
    "INFILE,INOUT,INT1,INT2,INT3,INT4,INT8,ITERATE,KEYS,KILL,LEAVE,LIMIT,LINEAR,LINES,LOAD,LOCALTIME,LOCALTIMESTAMP,"
    "LOCK,LONG,LONGBLOB,LONGTEXT,LOOP,LOW_PRIORITY,MASTER_SSL_VERIFY_SERVER_CERT,MEDIUMBLOB,MEDIUMINT,MEDIUMTEXT,"
    "MIDDLEINT,MINUTE_MICROSECOND,MINUTE_SECOND,MOD,MODIFIES,NO_WRITE_TO_BINLOG,OPTIMIZE,OPTIONALLY,OUT,OUTFILE,"
    "PURGE,RANGE,READ_ONLY,READS,READ_WRITE,REGEXP,RELEASE,RENAME,REPEAT,REPLACE,REQUIRE,RETURN,RLIKE,SCHEMAS,"
    "SECOND_MICROSECOND,SENSITIVE,SEPARATOR,SHOW,SPATIAL,SPECIFIC,SQL_BIG_RESULT,SQL_CALC_FOUND_ROWS,SQLEXCEPTION,"
    "SQL_SMALL_RESULT,SSL,STARTING,STRAIGHT_JOIN,TERMINATED,TINYBLOB,TINYINT,TINYTEXT,TRIGGER,UNDO,UNLOCK,UNSIGNED,"
    "USE,UTC_DATE,UTC_TIME,UTC_TIMESTAMP,VARBINARY,VARCHARACTER,WHILE,X509,XOR,YEAR_MONTH,ZEROFILL";

// The 5.0 list. Against the 4.1 list it adds words such as CALL, CONDITION, ELSEIF, LOOP, TRIGGER
// and WHILE, and drops COLUMNS, FIELDS and TABLES.
constexpr std::string_view kKeywords50 =
    "ANALYZE,ASENSITIVE,BEFORE,BIGINT,BINARY,BLOB,CALL,CHANGE,CONDITION,DATABASE,DATABASES,DAY_HOUR,DAY_MICROSECOND,"
    "DAY_MINUTE,DAY_SECOND,DELAYED,DETERMINISTIC,DISTINCTROW,DIV,DUAL,EACH,ELSEIF,ENCLOSED,ESCAPED,EXIT,EXPLAIN,"
    "FLOAT4,FLOAT8,FORCE,FULLTEXT,HIGH_PRIORITY,HOUR_MICROSECOND,HOUR_MINUTE,HOUR_SECOND,IF,IGNORE,INFILE,INOUT,INT1,"
    "INT2,INT3,INT4,INT8,ITERATE,KEYS,KILL,LEAVE,LIMIT,LINES,LOAD,LOCALTIME,LOCALTIMESTAMP,LOCK,LONG,LONGBLOB,"
    "LONGTEXT,LOOP,LOW_PRIORITY,MEDIUMBLOB,MEDIUMINT,MEDIUMTEXT,MIDDLEINT,MINUTE_MICROSECOND,MINUTE_SECOND,MOD,"
    "MODIFIES,NO_WRITE_TO_BINLOG,OPTIMIZE,OPTIONALLY,OUT,OUTFILE,PURGE,RAID0,READS,REGEXP,RELEASE,RENAME,REPEAT,"
    "REPLACE,REQUIRE,RETURN,RLIKE,SCHEMAS,SECOND_MICROSECOND,SENSITIVE,SEPARATOR,SHOW,SONAME,SPATIAL,SPECIFIC,"
    "SQL_BIG_RESULT,SQL_CALC_FOUND_ROWS,SQLEXCEPTION,SQL_SMALL_RESULT,SSL,STARTING,STRAIGHT_JOIN,TERMINATED,TINYBLOB,"
    "TINYINT,TINYTEXT,TRIGGER,UNDO,UNLOCK,UNSIGNED,USE,UTC_DATE,UTC_TIME,UTC_TIMESTAMP,VARBINARY,VARCHARACTER,WHILE,"
    "X509,XOR,YEAR_MONTH,ZEROFILL";

// The 4.1 list, answered for every version number below 50000.
constexpr std::string_view kKeywords41 =
    "ANALYZE,BEFORE,BIGINT,BINARY,BLOB,CHANGE,COLUMNS,DATABASE,DATABASES,DAY_HOUR,DAY_MICROSECOND,DAY_MINUTE,"
    "DAY_SECOND,DELAYED,DISTINCTROW,DIV,DUAL,ENCLOSED,ESCAPED,EXPLAIN,FIELDS,FLOAT4,FLOAT8,FORCE,FULLTEXT,"
    "HIGH_PRIORITY,HOUR_MICROSECOND,HOUR_MINUTE,HOUR_SECOND,IF,IGNORE,INFILE,INT1,INT2,INT3,INT4,INT8,KEYS,KILL,"
    "LIMIT,LINES,LOAD,LOCALTIME,LOCALTIMESTAMP,LOCK,LONG,LONGBLOB,LONGTEXT,LOW_PRIORITY,MEDIUMBLOB,MEDIUMINT,"
    "MEDIUMTEXT,MIDDLEINT,MINUTE_MICROSECOND,MINUTE_SECOND,MOD,NO_WRITE_TO_BINLOG,OPTIMIZE,OPTIONALLY,OUTFILE,PURGE,"
    "RAID0,REGEXP,RENAME,REPLACE,REQUIRE,RLIKE,SECOND_MICROSECOND,SEPARATOR,SHOW,SONAME,SPATIAL,SQL_BIG_RESULT,"
    "SQL_CALC_FOUND_ROWS,SQL_SMALL_RESULT,SSL,STARTING,STRAIGHT_JOIN,TABLES,TERMINATED,TINYBLOB,TINYINT,TINYTEXT,"
    "UNLOCK,UNSIGNED,USE,UTC_DATE,UTC_TIME,UTC_TIMESTAMP,VARBINARY,VARCHARACTER,X509,XOR,YEAR_MONTH,ZEROFILL";

// What a MySQL server answers differently from the framework's table, for the version the front
// announces.
constexpr InfoSource<MySQLBaseConnection> number(SQLUINTEGER value) { return infoNumber<MySQLBaseConnection>(value); }
// These helpers fix the template argument so each table row stays short. Being constexpr, they let
// kMySQLInformation be built at compile time.
constexpr InfoSource<MySQLBaseConnection> text(const char* value) { return infoText<MySQLBaseConnection>(value); }
// A computed row names a function that is handed the answering connection. SQL_KEYWORDS uses one,
// so the keyword text comes from mysqlKeywordsFor rather than being repeated in the table.
constexpr InfoSource<MySQLBaseConnection> computed(InfoValue (*compute)(MySQLBaseConnection&)) {
  return infoComputed(compute);
}

// Each row pairs an SQLGetInfo type with its MySQL answer. Any type without a row falls through to
// Connection::answerInfoDifferently. The version conditions all evaluate against 50600, so
// SQL_PROCEDURES is "Y" and SQL_PROCEDURE_TERM is "stored procedure". SQL_MAX_INDEX_SIZE is 3072
// and SQL_MAX_TABLES_IN_SELECT is 63, and views can be created and dropped. Catalogs are called
// databases, and schemas get an empty term with usage 0. Changing the constant changes all these
// rows at once.
constexpr InfoDifference<MySQLBaseConnection> kMySQLInformation[] = {
    {SQL_FETCH_DIRECTION, number(SQL_FD_FETCH_NEXT | SQL_FD_FETCH_FIRST | SQL_FD_FETCH_LAST | SQL_FD_FETCH_PRIOR |
                                 SQL_FD_FETCH_ABSOLUTE | SQL_FD_FETCH_RELATIVE | SQL_FD_FETCH_BOOKMARK)},
    {SQL_ROW_UPDATES, text("N")},
    {SQL_SEARCH_PATTERN_ESCAPE, text("\\")},
    {SQL_ACCESSIBLE_TABLES, text("N")},
    {SQL_ACCESSIBLE_PROCEDURES, text("N")},
    {SQL_PROCEDURES, text(kAnnouncedMySQLVersion < 50000u ? "N" : "Y")},
    {SQL_CURSOR_COMMIT_BEHAVIOR, number(SQL_CB_PRESERVE)},
    {SQL_CURSOR_ROLLBACK_BEHAVIOR, number(SQL_CB_PRESERVE)},
    {SQL_IDENTIFIER_QUOTE_CHAR, text("`")},
    {SQL_MAX_COLUMN_NAME_LEN, number(64)},
    {SQL_MAX_CURSOR_NAME_LEN, number(18)},
    {SQL_MAX_PROCEDURE_NAME_LEN, number(64)},
    {SQL_MAX_CATALOG_NAME_LEN, number(64)},
    {SQL_MAX_TABLE_NAME_LEN, number(64)},
    {SQL_SCHEMA_TERM, text("")},
    {SQL_PROCEDURE_TERM, text(kAnnouncedMySQLVersion < 50000u ? "" : "stored procedure")},
    {SQL_CATALOG_TERM, text("database")},
    {SQL_SCROLL_CONCURRENCY, number(SQL_SCCO_READ_ONLY | SQL_SCCO_OPT_VALUES)},
    {SQL_SCROLL_OPTIONS, number(SQL_SO_FORWARD_ONLY | SQL_SO_STATIC)},
    {SQL_TXN_CAPABLE, number(SQL_TC_DDL_COMMIT)},
    {SQL_CONVERT_FUNCTIONS, number(SQL_FN_CVT_CONVERT)},
    {SQL_STRING_FUNCTIONS,
     number(SQL_FN_STR_ASCII | SQL_FN_STR_BIT_LENGTH | SQL_FN_STR_CHAR | SQL_FN_STR_CHAR_LENGTH | SQL_FN_STR_CONCAT |
            SQL_FN_STR_INSERT | SQL_FN_STR_LCASE | SQL_FN_STR_LEFT | SQL_FN_STR_LENGTH | SQL_FN_STR_LOCATE |
            SQL_FN_STR_LOCATE_2 | SQL_FN_STR_LTRIM | SQL_FN_STR_OCTET_LENGTH | SQL_FN_STR_POSITION | SQL_FN_STR_REPEAT |
            SQL_FN_STR_REPLACE | SQL_FN_STR_RIGHT | SQL_FN_STR_RTRIM | SQL_FN_STR_SOUNDEX | SQL_FN_STR_SPACE |
            SQL_FN_STR_SUBSTRING | SQL_FN_STR_UCASE)},
    {SQL_CONVERT_BIGINT, number(kConvertMask)},
    {SQL_CONVERT_BIT, number(kConvertMask)},
    {SQL_CONVERT_CHAR, number(kConvertMask)},
    {SQL_CONVERT_DATE, number(kConvertMask)},
    {SQL_CONVERT_DECIMAL, number(kConvertMask)},
    {SQL_CONVERT_DOUBLE, number(kConvertMask)},
    {SQL_CONVERT_FLOAT, number(kConvertMask)},
    {SQL_CONVERT_INTEGER, number(kConvertMask)},
    {SQL_CONVERT_LONGVARCHAR, number(kConvertMask)},
    {SQL_CONVERT_NUMERIC, number(kConvertMask)},
    {SQL_CONVERT_REAL, number(kConvertMask)},
    {SQL_CONVERT_SMALLINT, number(kConvertMask)},
    {SQL_CONVERT_TIME, number(kConvertMask)},
    {SQL_CONVERT_TIMESTAMP, number(kConvertMask)},
    {SQL_CONVERT_TINYINT, number(kConvertMask)},
    {SQL_CONVERT_VARCHAR, number(kConvertMask)},
    {SQL_TXN_ISOLATION_OPTION,
     number(SQL_TXN_READ_UNCOMMITTED | SQL_TXN_READ_COMMITTED | SQL_TXN_REPEATABLE_READ | SQL_TXN_SERIALIZABLE)},
    {SQL_INTEGRITY, text("N")},
    {SQL_CORRELATION_NAME, number(SQL_CN_DIFFERENT)},
    {SQL_LOCK_TYPES, number(0)},
    {SQL_POSITIONED_STATEMENTS, number(SQL_PS_POSITIONED_DELETE | SQL_PS_POSITIONED_UPDATE)},
    {SQL_GETDATA_EXTENSIONS, number(SQL_GD_ANY_COLUMN | SQL_GD_ANY_ORDER | SQL_GD_BOUND)},
    // Bookmarks stay valid while the cursor scrolls, across transactions, and whatever other
    // statements change: the rows they number are the client's copy.
    {SQL_BOOKMARK_PERSISTENCE, number(SQL_BP_SCROLL | SQL_BP_TRANSACTION | SQL_BP_UPDATE | SQL_BP_DELETE)},
    {SQL_STATIC_SENSITIVITY, number(SQL_SS_ADDITIONS | SQL_SS_DELETIONS | SQL_SS_UPDATES)},
    {SQL_NULL_COLLATION, number(SQL_NC_LOW)},
    {SQL_ALTER_TABLE, number(SQL_AT_ADD_COLUMN | SQL_AT_DROP_COLUMN)},
    {SQL_GROUP_BY, number(SQL_GB_NO_RELATION)},
    {SQL_KEYWORDS,
     computed([](MySQLBaseConnection&) { return InfoValue::text(mysqlKeywordsFor(kAnnouncedMySQLVersion).data()); })},
    {SQL_ORDER_BY_COLUMNS_IN_SELECT, text("N")},
    {SQL_SCHEMA_USAGE, number(0)},
    {SQL_SPECIAL_CHARACTERS, text(kSpecialCharacters)},
    {SQL_MAX_COLUMNS_IN_INDEX, number(32)},
    {SQL_MAX_INDEX_SIZE, number(kAnnouncedMySQLVersion < 50000u ? 1024u : 3072u)},
    {SQL_MAX_STATEMENT_LEN, number(8192)},
    {SQL_MAX_TABLES_IN_SELECT, number(kAnnouncedMySQLVersion < 50000u ? 31 : 63)},
    {SQL_MAX_USER_NAME_LEN, number(16)},
    {SQL_TIMEDATE_ADD_INTERVALS, number(0)},
    {SQL_TIMEDATE_DIFF_INTERVALS, number(0)},
    {SQL_NEED_LONG_DATA_LEN, text("N")},
    {SQL_CATALOG_LOCATION, number(0)},
    {SQL_OJ_CAPABILITIES, number(SQL_OJ_LEFT | SQL_OJ_RIGHT | SQL_OJ_NESTED | SQL_OJ_NOT_ORDERED | SQL_OJ_INNER |
                                 SQL_OJ_ALL_COMPARISON_OPS)},
    {SQL_ALTER_DOMAIN, number(0)},
    {SQL_SQL_CONFORMANCE, number(SQL_SC_SQL92_INTERMEDIATE)},
    {SQL_DATETIME_LITERALS, number(SQL_DL_SQL92_DATE | SQL_DL_SQL92_TIME | SQL_DL_SQL92_TIMESTAMP)},
    {SQL_BATCH_ROW_COUNT, number(SQL_BRC_EXPLICIT)},
    {SQL_CREATE_ASSERTION, number(0)},
    {SQL_CREATE_CHARACTER_SET, number(0)},
    {SQL_CREATE_COLLATION, number(0)},
    {SQL_CREATE_DOMAIN, number(0)},
    {SQL_CREATE_SCHEMA, number(0)},
    {SQL_CREATE_TABLE, number(SQL_CT_CREATE_TABLE | SQL_CT_COMMIT_DELETE | SQL_CT_LOCAL_TEMPORARY |
                              SQL_CT_COLUMN_DEFAULT | SQL_CT_COLUMN_COLLATION)},
    {SQL_CREATE_TRANSLATION, number(0)},
    {SQL_CREATE_VIEW,
     number(kAnnouncedMySQLVersion < 50000u ? 0u
                                            : SQLUINTEGER{SQL_CV_CREATE_VIEW | SQL_CV_CHECK_OPTION | SQL_CV_CASCADED})},
    {SQL_DROP_ASSERTION, number(0)},
    {SQL_DROP_CHARACTER_SET, number(0)},
    {SQL_DROP_COLLATION, number(0)},
    {SQL_DROP_DOMAIN, number(0)},
    {SQL_DROP_SCHEMA, number(0)},
    {SQL_DROP_TRANSLATION, number(0)},
    {SQL_DROP_VIEW,
     number(kAnnouncedMySQLVersion < 50000u ? 0u : SQLUINTEGER{SQL_DV_DROP_VIEW | SQL_DV_CASCADE | SQL_DV_RESTRICT})},
    {SQL_INFO_SCHEMA_VIEWS,
     number(kAnnouncedMySQLVersion < 50000u ? 0u
                                            : (kAnnouncedMySQLVersion < 50100u ? kSchemaViews50 : kSchemaViews51))},
    {SQL_PARAM_ARRAY_ROW_COUNTS, number(SQL_PARC_NO_BATCH)},
    {SQL_PARAM_ARRAY_SELECTS, number(SQL_PAS_NO_SELECT)},
    {SQL_SQL92_FOREIGN_KEY_DELETE_RULE, number(0)},
    {SQL_SQL92_FOREIGN_KEY_UPDATE_RULE, number(0)},
    {SQL_SQL92_GRANT, number(SQL_SG_DELETE_TABLE | SQL_SG_INSERT_COLUMN | SQL_SG_INSERT_TABLE |
                             SQL_SG_REFERENCES_TABLE | SQL_SG_REFERENCES_COLUMN | SQL_SG_SELECT_TABLE |
                             SQL_SG_UPDATE_COLUMN | SQL_SG_UPDATE_TABLE | SQL_SG_WITH_GRANT_OPTION)},
    {SQL_SQL92_PREDICATES, number(SQL_SP_BETWEEN | SQL_SP_COMPARISON | SQL_SP_EXISTS | SQL_SP_IN | SQL_SP_ISNOTNULL |
                                  SQL_SP_ISNULL | SQL_SP_LIKE | SQL_SP_QUANTIFIED_COMPARISON)},
    {SQL_SQL92_RELATIONAL_JOIN_OPERATORS, number(SQL_SRJO_CROSS_JOIN | SQL_SRJO_INNER_JOIN | SQL_SRJO_LEFT_OUTER_JOIN |
                                                 SQL_SRJO_NATURAL_JOIN | SQL_SRJO_RIGHT_OUTER_JOIN)},
    {SQL_SQL92_REVOKE,
     number(SQL_SR_DELETE_TABLE | SQL_SR_INSERT_COLUMN | SQL_SR_INSERT_TABLE | SQL_SR_REFERENCES_COLUMN |
            SQL_SR_REFERENCES_TABLE | SQL_SR_SELECT_TABLE | SQL_SR_UPDATE_COLUMN | SQL_SR_UPDATE_TABLE)},
    // Static cursors hold their rows: a row's number is its bookmark.
    {SQL_STATIC_CURSOR_ATTRIBUTES1,
     number(SQL_CA1_NEXT | SQL_CA1_ABSOLUTE | SQL_CA1_RELATIVE | SQL_CA1_BOOKMARK | SQL_CA1_LOCK_NO_CHANGE |
            SQL_CA1_POS_POSITION | SQL_CA1_POS_UPDATE | SQL_CA1_POS_DELETE | SQL_CA1_POS_REFRESH |
            SQL_CA1_POSITIONED_UPDATE | SQL_CA1_POSITIONED_DELETE | SQL_CA1_BULK_ADD)},
    {SQL_STATIC_CURSOR_ATTRIBUTES2, number(SQL_CA2_MAX_ROWS_SELECT | SQL_CA2_MAX_ROWS_INSERT | SQL_CA2_MAX_ROWS_DELETE |
                                           SQL_CA2_MAX_ROWS_UPDATE | SQL_CA2_CRC_EXACT)},
    {SQL_CURSOR_SENSITIVITY, number(SQL_UNSPECIFIED)},
    {SQL_DESCRIBE_PARAMETER, text("N")},
    {SQL_MAX_IDENTIFIER_LEN, number(64)},
};

}  // namespace

// The lists are views of string literals, so their data is NUL-terminated for SQLGetInfo.
std::string_view mysqlKeywordsFor(std::uint32_t mysqlVersion) noexcept {
  // Versions are major * 10000 + minor * 100 + patch, so 4.1.22 is 40122 and takes the 4.1 list.
  if (mysqlVersion < 50000u) return kKeywords41;
  // Every 5.0 release (50000 through 50099) takes the 5.0 list.
  if (mysqlVersion < 50100u) return kKeywords50;
  // 5.1 and anything later, including the announced 50600, takes the 5.1 list. There is no
  // separate list for versions after 5.1.
  return kKeywords51;
}

// The result of setDatabaseEncoding is discarded, so a failure to set UTF-8 does not stop
// construction. Both settings are made before any other member can run.
MySQLBaseConnection::MySQLBaseConnection(Environment* environment) : Connection(environment) {
  (void)setDatabaseEncoding("UTF-8");
  setUnicodeTextTypes(false);
}

MySQLBaseConnection::~MySQLBaseConnection() = default;

// The rules passed here are the same ones getSqlTextRules returns. Translation therefore splits
// the statement into literals, identifiers and comments the same way other MySQL-side scanning
// does.
std::string MySQLBaseConnection::translateSql(std::string sqlText) {
  return stripCatalogQualifiers(sqlText, 2, kMySQLTextRules);
}

// This is the same constant the dialect rewriters scan with. Changing what it returns without
// changing them would make the two disagree about where literals and comments end.
SqlTextRules MySQLBaseConnection::getSqlTextRules() { return kMySQLTextRules; }

// Answers true for every MySQL connection; no state of the object is consulted.
bool MySQLBaseConnection::allowsCloseWithoutCursor() { return true; }

// The list is kept in MySQLSupportedFunctions.h. The information table does not repeat it.
std::span<const SQLUSMALLINT> MySQLBaseConnection::supportedFunctions() { return kMySQLSupportedFunctions; }

// The isolation level is checked before the base class records anything. A rejected value
// therefore leaves the current setting as it was.
SQLRETURN MySQLBaseConnection::setTxnIsolation(SQLUINTEGER value) {
  // SQL_TXN_READ_COMMITTED alone reaches the base class. Any other value, including the other
  // three levels listed under SQL_TXN_ISOLATION_OPTION, gets the ODBC state HYC00 (optional
  // feature not implemented).
  if (value == SQL_TXN_READ_COMMITTED) return Connection::setTxnIsolation(value);
  return diagnostics_.fail("HYC00");
}

// A static view over the same table answerInfoDifferently consults. Rows can be read without a
// connection object.
std::span<const InfoDifference<MySQLBaseConnection>> MySQLBaseConnection::informationDifferences() noexcept {
  return kMySQLInformation;
}

// The MySQL table wins whenever it has a row for the type. Otherwise the base class decides, and
// whatever it returns, an empty optional included, is passed on unchanged.
std::optional<InfoValue> MySQLBaseConnection::answerInfoDifferently(SQLUSMALLINT infoType) {
  // The table is searched on each call, with *this passed so computed rows can read the
  // connection.
  if (auto answer = answerFrom<MySQLBaseConnection>(kMySQLInformation, *this, infoType)) return answer;
  return Connection::answerInfoDifferently(infoType);
}

// Built from the stored major, minor and patch parts, not from kAnnouncedMySQLVersion. At their
// defaults of 0 the answer is "0.0.0".
std::string MySQLBaseConnection::getDbmsVer() {
  // Each 32-bit int prints in at most 11 characters with its sign. Three of them, two dots and the
  // NUL need 36 bytes, so 40 never truncates.
  char text[40];
  std::snprintf(text, sizeof text, "%d.%d.%d", versionMajor_, versionMinor_, versionPatch_);
  return text;
}

// The name is fixed, whatever database actually serves the connection.
const char* MySQLBaseConnection::getDbmsName() { return "MySQL"; }

}  // namespace tarnwell
