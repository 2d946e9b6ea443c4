#include "mysqlfront/MySQLBaseConnection.h"

#include <array>
#include <cstdio>
#include <iterator>
#include <string_view>

#include "framework/text/SqlTextScanner.h"
#include "mysqlfront/CatalogQualifiers.h"

namespace tarnwell {

namespace {

// Every SQL_CVT_ bit from CHAR to TIMESTAMP except BINARY and VARBINARY.
constexpr SQLUINTEGER kConvertMask = 0x3F3FF;

// Begins with a blank; holds one double quote and one backslash.
constexpr const char* kSpecialCharacters = " !\"#%&'()*+,-.:;<=>?@[\\]^`{|}~";

// The framework's list without SQLForeignKeys, SQLProcedureColumns and SQLProcedures, in its order
// (6, SQLDriverConnect, stands twice as it always has).
constexpr SQLUSMALLINT kSupportedFunctions[] = {
    1,  2,  1001, 3,  4,  72,   24, 5,    1003, 6,  6,  56,   40,   7,    1004, 8,    58, 9,  41,   1005, 10, 11, 12,
    59, 13, 1021, 14, 15, 1006, 16, 1007, 42,   17, 43, 1008, 1009, 1010, 1011, 1012, 44, 45, 1014, 46,   47, 61, 62,
    63, 18, 48,   64, 19, 65,   49, 20,   1016, 50, 21, 1017, 1018, 1019, 68,   1020, 51, 52, 53,   70,   54, 23};
static_assert(std::size(kSupportedFunctions) == 68);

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
constexpr InfoSource<MySQLBaseConnection> text(const char* value) { return infoText<MySQLBaseConnection>(value); }
constexpr InfoSource<MySQLBaseConnection> computed(InfoValue (*compute)(MySQLBaseConnection&)) {
  return infoComputed(compute);
}

constexpr InfoDifference<MySQLBaseConnection> kMySQLInformation[] = {
    {SQL_FETCH_DIRECTION, number(191)},
    {SQL_ROW_UPDATES, text("N")},
    {SQL_SEARCH_PATTERN_ESCAPE, text("\\")},
    {SQL_ACCESSIBLE_TABLES, text("N")},
    {SQL_ACCESSIBLE_PROCEDURES, text("N")},
    {SQL_PROCEDURES, text(kAnnouncedMySQLVersion < 50000u ? "N" : "Y")},
    {SQL_CURSOR_COMMIT_BEHAVIOR, number(2)},
    {SQL_CURSOR_ROLLBACK_BEHAVIOR, number(2)},
    {SQL_IDENTIFIER_QUOTE_CHAR, text("`")},
    {SQL_MAX_COLUMN_NAME_LEN, number(64)},
    {SQL_MAX_CURSOR_NAME_LEN, number(18)},
    {SQL_MAX_PROCEDURE_NAME_LEN, number(64)},
    {SQL_MAX_CATALOG_NAME_LEN, number(64)},
    {SQL_MAX_TABLE_NAME_LEN, number(64)},
    {SQL_SCHEMA_TERM, text("")},
    {SQL_PROCEDURE_TERM, text(kAnnouncedMySQLVersion < 50000u ? "" : "stored procedure")},
    {SQL_CATALOG_TERM, text("database")},
    {SQL_SCROLL_CONCURRENCY, number(9)},
    {SQL_SCROLL_OPTIONS, number(17)},
    {SQL_TXN_CAPABLE, number(3)},
    {SQL_CONVERT_FUNCTIONS, number(1)},
    {SQL_STRING_FUNCTIONS, number(14647295)},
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
    {SQL_TXN_ISOLATION_OPTION, number(15)},
    {SQL_INTEGRITY, text("N")},
    {SQL_CORRELATION_NAME, number(1)},
    {SQL_LOCK_TYPES, number(0)},
    {SQL_POSITIONED_STATEMENTS, number(3)},
    {SQL_GETDATA_EXTENSIONS, number(11)},
    // Bookmarks stay valid while the cursor scrolls, across transactions, and whatever other
    // statements change: the rows they number are the client's copy.
    {SQL_BOOKMARK_PERSISTENCE, number(SQL_BP_SCROLL | SQL_BP_TRANSACTION | SQL_BP_UPDATE | SQL_BP_DELETE)},
    {SQL_STATIC_SENSITIVITY, number(7)},
    {SQL_NULL_COLLATION, number(1)},
    {SQL_ALTER_TABLE, number(3)},
    {SQL_GROUP_BY, number(3)},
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
    {SQL_OJ_CAPABILITIES, number(123)},
    {SQL_ALTER_DOMAIN, number(0)},
    {SQL_SQL_CONFORMANCE, number(4)},
    {SQL_DATETIME_LITERALS, number(7)},
    {SQL_BATCH_ROW_COUNT, number(2)},
    {SQL_CREATE_ASSERTION, number(0)},
    {SQL_CREATE_CHARACTER_SET, number(0)},
    {SQL_CREATE_COLLATION, number(0)},
    {SQL_CREATE_DOMAIN, number(0)},
    {SQL_CREATE_SCHEMA, number(0)},
    {SQL_CREATE_TABLE, number(3093)},
    {SQL_CREATE_TRANSLATION, number(0)},
    {SQL_CREATE_VIEW, number(kAnnouncedMySQLVersion < 50000u ? 0u : 7u)},
    {SQL_DROP_ASSERTION, number(0)},
    {SQL_DROP_CHARACTER_SET, number(0)},
    {SQL_DROP_COLLATION, number(0)},
    {SQL_DROP_DOMAIN, number(0)},
    {SQL_DROP_SCHEMA, number(0)},
    {SQL_DROP_TRANSLATION, number(0)},
    {SQL_DROP_VIEW, number(kAnnouncedMySQLVersion < 50000u ? 0u : 7u)},
    {SQL_INFO_SCHEMA_VIEWS,
     number(kAnnouncedMySQLVersion < 50000u ? 0u : (kAnnouncedMySQLVersion < 50100u ? 4425834u : 4429930u))},
    {SQL_PARAM_ARRAY_ROW_COUNTS, number(2)},
    {SQL_PARAM_ARRAY_SELECTS, number(3)},
    {SQL_SQL92_FOREIGN_KEY_DELETE_RULE, number(0)},
    {SQL_SQL92_FOREIGN_KEY_UPDATE_RULE, number(0)},
    {SQL_SQL92_GRANT, number(8176)},
    {SQL_SQL92_PREDICATES, number(15879)},
    {SQL_SQL92_RELATIONAL_JOIN_OPERATORS, number(466)},
    {SQL_SQL92_REVOKE, number(32640)},
    // Static cursors hold their rows: a row's number is its bookmark.
    {SQL_STATIC_CURSOR_ATTRIBUTES1, number(97863 | SQL_CA1_BOOKMARK)},
    {SQL_STATIC_CURSOR_ATTRIBUTES2, number(6016)},
    {SQL_CURSOR_SENSITIVITY, number(0)},
    {SQL_DESCRIBE_PARAMETER, text("N")},
    {SQL_MAX_IDENTIFIER_LEN, number(64)},
};

}  // namespace

// The lists are views of string literals, so their data is NUL-terminated for SQLGetInfo.
std::string_view mysqlKeywordsFor(std::uint32_t mysqlVersion) noexcept {
  if (mysqlVersion < 50000u) return kKeywords41;
  if (mysqlVersion < 50100u) return kKeywords50;
  return kKeywords51;
}

MySQLBaseConnection::MySQLBaseConnection(Environment* environment) : Connection(environment) {
  (void)setDatabaseEncoding("UTF-8");
  setUnicodeTextTypes(false);
}

MySQLBaseConnection::~MySQLBaseConnection() = default;

std::string MySQLBaseConnection::translateSql(std::string sqlText) {
  return stripCatalogQualifiers(sqlText, 2, kMySQLTextRules);
}

SqlTextRules MySQLBaseConnection::getSqlTextRules() { return kMySQLTextRules; }

bool MySQLBaseConnection::allowsCloseWithoutCursor() { return true; }

std::span<const SQLUSMALLINT> MySQLBaseConnection::supportedFunctions() { return kSupportedFunctions; }

SQLRETURN MySQLBaseConnection::setTxnIsolation(SQLUINTEGER value) {
  if (value == SQL_TXN_READ_COMMITTED) return Connection::setTxnIsolation(value);
  return diagnostics_.fail("HYC00");
}

std::span<const InfoDifference<MySQLBaseConnection>> MySQLBaseConnection::informationDifferences() noexcept {
  return kMySQLInformation;
}

std::optional<InfoValue> MySQLBaseConnection::answerInfoDifferently(SQLUSMALLINT infoType) {
  if (auto answer = answerFrom<MySQLBaseConnection>(kMySQLInformation, *this, infoType)) return answer;
  return Connection::answerInfoDifferently(infoType);
}

std::string MySQLBaseConnection::getDbmsVer() {
  char text[40];
  std::snprintf(text, sizeof text, "%d.%d.%d", versionMajor_, versionMinor_, versionPatch_);
  return text;
}

const char* MySQLBaseConnection::getDbmsName() { return "MySQL"; }

}  // namespace tarnwell
