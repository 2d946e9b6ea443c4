// The table of every information type: what SQLGetInfo answers for each, on the framework's
// connection, on the MySQL face and on the PostgreSQL back end, and what the trace shows of it; and
// the functions SQLGetFunctions reports on each of them.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>
#include <regex>
#include <set>
#include <span>
#include <string>

#include "framework/handles/DriverInformationTypes.h"
#include "framework/handles/InformationTable.h"
#include "harness/ConnectionTestSupport.h"
#include "harness/FrontTestSupport.h"
#include "postgres/PostgresConnection.h"

namespace tarnwell {
namespace {

// Known types come back spelled as their macro; an unanswered number gets "unknown (n)", and
// infoValueText for such a type ignores the value and returns fixed text.
TEST(InformationTable, InfoTypeNames) {
  EXPECT_EQ(infoTypeName(SQL_DBMS_NAME), "SQL_DBMS_NAME");
  EXPECT_EQ(infoTypeName(SQL_TXN_ISOLATION_OPTION), "SQL_TXN_ISOLATION_OPTION");
  EXPECT_EQ(infoTypeName(173), "unknown (173)");  // SQL_CONVERT_GUID is not answered
  EXPECT_EQ(infoValueText(173, "x"), "unknown getinfo type");
}

// One value per reading width and kind, each read from a variable of the width SQLGetInfo writes.
TEST(InformationTable, ValuesByInformationType) {
  // One call of infoValueText: the type, the width SQLGetInfo would write for it, the raw value
  // and the text expected back.
  struct Case {
    SQLUSMALLINT infoType;
    bool sixteenBits;  // SQLGetInfo writes an SQLUSMALLINT for this type
    std::uint32_t value;
    const char* expected;
  };
  // Bitmask types print their named bits joined by " | " (10 gives READ_COMMITTED and
  // SERIALIZABLE), enumerated types name one value or fall back to "unknown (n)" as the second
  // SQL_DEFAULT_TXN_ISOLATION row shows, plain counts print in decimal and an empty mask prints
  // "0".
  const Case cases[] = {
      {SQL_TXN_ISOLATION_OPTION, false, 10, "SQL_TXN_READ_COMMITTED | SQL_TXN_SERIALIZABLE"},
      {SQL_DEFAULT_TXN_ISOLATION, false, 2, "SQL_TXN_READ_COMMITTED"},
      {SQL_DEFAULT_TXN_ISOLATION, false, 10, "unknown (10)"},
      {SQL_ACTIVE_ENVIRONMENTS, true, 0, "0"},
      {SQL_MAX_COLUMN_NAME_LEN, true, 64, "64"},
      {SQL_MAX_STATEMENT_LEN, false, 1000000, "1000000"},
      {SQL_TXN_CAPABLE, true, SQL_TC_DDL_COMMIT, "SQL_TC_DDL_COMMIT"},
      {SQL_ODBC_API_CONFORMANCE, true, SQL_OAC_LEVEL2, "SQL_OAC_LEVEL2"},
      {SQL_CURSOR_ROLLBACK_BEHAVIOR, true, SQL_CB_PRESERVE, "SQL_CB_PRESERVE"},
      {SQL_IDENTIFIER_CASE, true, SQL_IC_MIXED, "SQL_IC_MIXED"},
      {SQL_GETDATA_EXTENSIONS, false, SQL_GD_ANY_COLUMN | SQL_GD_BOUND, "SQL_GD_ANY_COLUMN | SQL_GD_BOUND"},
      {SQL_CONVERT_VARCHAR, false, SQL_CVT_CHAR | SQL_CVT_VARCHAR, "SQL_CVT_CHAR | SQL_CVT_VARCHAR"},
      {SQL_STATIC_CURSOR_ATTRIBUTES1, false, SQL_CA1_NEXT | SQL_CA1_ABSOLUTE, "SQL_CA1_NEXT | SQL_CA1_ABSOLUTE"},
      // SQL_IK_NONE is never named; SQL_IK_ALL comes with either of its bits.
      {SQL_INDEX_KEYWORDS, false, SQL_IK_ASC, "SQL_IK_ASC | SQL_IK_ALL"},
      {SQL_INDEX_KEYWORDS, false, SQL_IK_NONE, "0"},
      // SQL_CA2_MAX_ROWS_AFFECTS_ALL stands for five bits; one of them names it.
      {SQL_KEYSET_CURSOR_ATTRIBUTES2, false, SQL_CA2_MAX_ROWS_SELECT,
       "SQL_CA2_MAX_ROWS_SELECT | SQL_CA2_MAX_ROWS_AFFECTS_ALL"},
      {SQL_ASYNC_MODE, false, SQL_AM_NONE, "SQL_AM_NONE"},
      {SQL_CURSOR_SENSITIVITY, false, SQL_UNSPECIFIED, "SQL_UNSPECIFIED"},
      {SQL_CREATE_COLLATION, false, 0, "0"},
  };
  for (const Case& c : cases) {
    // Both widths are built from the same number and only the one SQLGetInfo would write is
    // passed, so infoValueText is shown to read the width its table gives the type.
    const auto u16 = static_cast<SQLUSMALLINT>(c.value);
    const std::uint32_t u32 = c.value;
    const void* value = c.sixteenBits ? static_cast<const void*>(&u16) : static_cast<const void*>(&u32);
    EXPECT_EQ(infoValueText(c.infoType, value), c.expected) << infoTypeName(c.infoType);
  }
}

// Text answers come back as written, quotes and commas included; a null value prints "NULL".
TEST(InformationTable, TextValues) {
  const char keywords[] = "AUTO_INCREMENT,BINARY,\"QUOTED\"";
  EXPECT_EQ(infoValueText(SQL_KEYWORDS, keywords), keywords);
  EXPECT_EQ(infoValueText(SQL_DBMS_NAME, nullptr), "NULL");
  const char16_t wide[] = u"MySQL \u00e9";
  // The wide form decodes UTF-16 to UTF-8, so U+00E9 becomes the two bytes C3 A9.
  EXPECT_EQ(infoValueTextW(SQL_DBMS_NAME, wide), "MySQL \xC3\xA9");
  const SQLUSMALLINT txn = SQL_TC_ALL;
  // A numeric type read through the wide form is still named, since only text answers differ
  // between the two forms.
  EXPECT_EQ(infoValueTextW(SQL_TXN_CAPABLE, &txn), "SQL_TC_ALL");
}

// ---- the answers ------------------------------------------------------------------------------
// What a client reads from SQLGetInfo, as ODBC's reference and this driver's design give each answer:
// every type the framework answers, what the MySQL face answers otherwise, and what the PostgreSQL
// back end answers otherwise. Each row is read the way a client reads it, and a type written in 16
// bits must leave the rest of the client's buffer alone.

// Positioned updates and deletes need a cursor declared on the server, which no connection here
// declares (Connection::refusesDeclareCursor): SQLGetInfo does not offer what SQLSetPos would refuse.
constexpr SQLUINTEGER kNeedsDeclaredCursor =
    SQL_CA1_POS_UPDATE | SQL_CA1_POS_DELETE | SQL_CA1_POSITIONED_UPDATE | SQL_CA1_POSITIONED_DELETE;
// SQLSetPos operations removed from SQL_POS_OPERATIONS for the same reason as
// kNeedsDeclaredCursor: 31 with these two bits cleared.
constexpr SQLUINTEGER kPositionedChanges = SQL_POS_UPDATE | SQL_POS_DELETE;
// Bits cleared from each SQL_POSITIONED_STATEMENTS answer, since positioned statements need a
// declared cursor.
constexpr SQLUINTEGER kPositionedStatements = SQL_PS_POSITIONED_UPDATE | SQL_PS_POSITIONED_DELETE;

// One expected answer: the type, its macro name for failure traces, how it is read, and either a
// number or a text.
struct ExpectedAnswer {
  SQLUSMALLINT type;
  const char* name;
  // Chooses how expectAnswers reads the buffer, and must agree with the driver's own kind, since
  // expectAnswers checks that getInfoValueType reports text for exactly the Text rows.
  InfoWidth width;
  // Compared after a 16- or 32-bit read; unused for Text rows, where the macros set it to 0.
  SQLUINTEGER number;
  const char* text;
};
// The macro's own spelling is stringized into name, so a failing row is traced by the constant's
// name, not its number.
#define N16(macro, value) \
  ExpectedAnswer { macro, #macro, InfoWidth::Number16, value, nullptr }
#define N32(macro, value) \
  ExpectedAnswer { macro, #macro, InfoWidth::Number32, value, nullptr }
#define TEXT(macro, value) \
  ExpectedAnswer { macro, #macro, InfoWidth::Text, 0, value }

// Each row is read into a large buffer prefilled with 0x5A, so bytes the driver leaves alone can
// be told from bytes it writes; the ASSERT on getInfo ends the whole helper at the first type that
// fails.
void expectAnswers(Connection& connection, std::span<const ExpectedAnswer> rows) {
  for (const ExpectedAnswer& row : rows) {
    SCOPED_TRACE(row.name);
    // Large enough that no text answer here, the longest being the MySQL keyword list, is cut
    // short, so SQL_SUCCESS is the only right return.
    unsigned char buffer[4096];
    std::memset(buffer, 0x5A, sizeof buffer);
    // Starts at -1 so a length the driver never sets fails every width's check.
    SQLSMALLINT length = -1;
    ASSERT_EQ(connection.getInfo(row.type, buffer, sizeof buffer, &length), SQL_SUCCESS);
    switch (row.width) {
      case InfoWidth::Number16: {
        EXPECT_EQ(length, 2);
        SQLUSMALLINT value = 0;
        // Copied out rather than cast, since the byte buffer need not be aligned for an
        // SQLUSMALLINT.
        std::memcpy(&value, buffer, sizeof value);
        EXPECT_EQ(value, row.number);
        // The third byte must still hold the fill, proving a 16-bit answer writes two bytes and
        // leaves the rest of the client's buffer as it was.
        EXPECT_EQ(buffer[2], 0x5A);
        break;
      }
      case InfoWidth::Number32: {
        // A 32-bit answer reports 4 bytes; its value is read the same way as the 16-bit one.
        EXPECT_EQ(length, 4);
        SQLUINTEGER value = 0;
        std::memcpy(&value, buffer, sizeof value);
        EXPECT_EQ(value, row.number);
        break;
      }
      case InfoWidth::Text:
        // Asserted before length is used as a size and an index below.
        ASSERT_GE(length, 0);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(length)), row.text);
        // The text must be null-terminated right after its reported length.
        EXPECT_EQ(buffer[length], '\0');
        break;
    }
    // SQLGetInfoW converts exactly the text answers.
    EXPECT_EQ(connection.getInfoValueType(row.type) == kInfoKindText, row.width == InfoWidth::Text);
  }
}

// A connection class that answers only what has no default: every information answer is the
// framework's own.
class FrameworkAnswers : public Connection {
 public:
  using Connection::Connection;
  // These overrides do no work and report success; createStatement hands back no statement, and
  // the tests here only ask the connection for information and functions.
  SQLRETURN connect(std::string, std::string, std::string) override { return SQL_SUCCESS; }
  SQLRETURN driverConnect(SQLHWND, const SQLCHAR*, SQLSMALLINT, SQLCHAR*, SQLSMALLINT, SQLSMALLINT*,
                          SQLUSMALLINT) override {
    return SQL_SUCCESS;
  }
  SQLRETURN disconnect() override { return SQL_SUCCESS; }
  std::unique_ptr<Statement> createStatement() override { return nullptr; }
  SQLRETURN endTran(SQLSMALLINT) override { return SQL_SUCCESS; }
};

// Every type the framework answers, as every connection answers it unless its class says otherwise.
constexpr ExpectedAnswer kFrameworkAnswers[] = {
    TEXT(SQL_ACCESSIBLE_PROCEDURES, "Y"),
    TEXT(SQL_ACCESSIBLE_TABLES, "Y"),
    N16(SQL_ACTIVE_ENVIRONMENTS, 0),
    N32(SQL_AGGREGATE_FUNCTIONS, 127),
    N32(SQL_ALTER_DOMAIN, 159),
    N32(SQL_ALTER_TABLE, 323560),
    N32(SQL_ASYNC_MODE, 0),
    N32(SQL_BATCH_ROW_COUNT, 7),
    N32(SQL_BATCH_SUPPORT, 15),
    N32(SQL_BOOKMARK_PERSISTENCE, 0),
    N16(SQL_CATALOG_LOCATION, 1),
    TEXT(SQL_CATALOG_NAME, "Y"),
    TEXT(SQL_CATALOG_NAME_SEPARATOR, "."),
    TEXT(SQL_CATALOG_TERM, "catalog"),
    N32(SQL_CATALOG_USAGE, 31),
    TEXT(SQL_COLLATION_SEQ, ""),
    TEXT(SQL_COLUMN_ALIAS, "Y"),
    N16(SQL_CONCAT_NULL_BEHAVIOR, 0),
    N32(SQL_CONVERT_BIGINT, 0),
    N32(SQL_CONVERT_BINARY, 0),
    N32(SQL_CONVERT_BIT, 0),
    N32(SQL_CONVERT_CHAR, 0),
    N32(SQL_CONVERT_DATE, 0),
    N32(SQL_CONVERT_DECIMAL, 0),
    N32(SQL_CONVERT_DOUBLE, 0),
    N32(SQL_CONVERT_FLOAT, 0),
    N32(SQL_CONVERT_FUNCTIONS, 3),
    N32(SQL_CONVERT_INTEGER, 0),
    N32(SQL_CONVERT_INTERVAL_DAY_TIME, 0),
    N32(SQL_CONVERT_INTERVAL_YEAR_MONTH, 0),
    N32(SQL_CONVERT_LONGVARBINARY, 0),
    N32(SQL_CONVERT_LONGVARCHAR, 0),
    N32(SQL_CONVERT_NUMERIC, 0),
    N32(SQL_CONVERT_REAL, 0),
    N32(SQL_CONVERT_SMALLINT, 0),
    N32(SQL_CONVERT_TIME, 0),
    N32(SQL_CONVERT_TIMESTAMP, 0),
    N32(SQL_CONVERT_TINYINT, 0),
    N32(SQL_CONVERT_VARBINARY, 0),
    N32(SQL_CONVERT_VARCHAR, 0),
    N16(SQL_CORRELATION_NAME, 2),
    N32(SQL_CREATE_ASSERTION, 241),
    N32(SQL_CREATE_CHARACTER_SET, 7),
    N32(SQL_CREATE_COLLATION, 1),
    N32(SQL_CREATE_DOMAIN, 1),
    N32(SQL_CREATE_SCHEMA, 7),
    N32(SQL_CREATE_TABLE, 7709),
    N32(SQL_CREATE_TRANSLATION, 1),
    N32(SQL_CREATE_VIEW, 3),
    N16(SQL_CURSOR_COMMIT_BEHAVIOR, 1),
    N16(SQL_CURSOR_ROLLBACK_BEHAVIOR, 1),
    N32(SQL_CURSOR_SENSITIVITY, 1),
    TEXT(SQL_DATABASE_NAME, "salesdb"),  // the current catalog
    TEXT(SQL_DATA_SOURCE_NAME, "sales"),
    TEXT(SQL_DATA_SOURCE_READ_ONLY, "N"),
    N32(SQL_DATETIME_LITERALS, 65535),
    TEXT(SQL_DBMS_NAME, ""),
    TEXT(SQL_DBMS_VER, ""),
    N32(SQL_DDL_INDEX, 3),
    N32(SQL_DEFAULT_TXN_ISOLATION, 2),
    TEXT(SQL_DESCRIBE_PARAMETER, "Y"),
    TEXT(SQL_DRIVER_NAME, "vantrelo.so"),
    TEXT(SQL_DRIVER_ODBC_VER, "03.00"),
    N32(SQL_DROP_ASSERTION, 1),
    N32(SQL_DROP_CHARACTER_SET, 1),
    N32(SQL_DROP_COLLATION, 1),
    N32(SQL_DROP_DOMAIN, 7),
    N32(SQL_DROP_SCHEMA, 7),
    N32(SQL_DROP_TABLE, 7),
    N32(SQL_DROP_TRANSLATION, 1),
    N32(SQL_DROP_VIEW, 7),
    N32(SQL_DYNAMIC_CURSOR_ATTRIBUTES1, 0),
    N32(SQL_DYNAMIC_CURSOR_ATTRIBUTES2, 0),
    TEXT(SQL_EXPRESSIONS_IN_ORDERBY, "Y"),
    N32(SQL_FETCH_DIRECTION, 1),
    N16(SQL_FILE_USAGE, 0),
    N32(SQL_FORWARD_ONLY_CURSOR_ATTRIBUTES1, 122881 & ~kNeedsDeclaredCursor),
    N32(SQL_FORWARD_ONLY_CURSOR_ATTRIBUTES2, 20361),
    N32(SQL_GETDATA_EXTENSIONS, 15),
    N16(SQL_GROUP_BY, 4),
    N16(SQL_IDENTIFIER_CASE, 4),
    TEXT(SQL_IDENTIFIER_QUOTE_CHAR, "\""),
    N32(SQL_INDEX_KEYWORDS, 3),
    N32(SQL_INFO_SCHEMA_VIEWS, 8323071),
    N32(SQL_INSERT_STATEMENT, 7),
    TEXT(SQL_INTEGRITY, "Y"),
    N32(SQL_KEYSET_CURSOR_ATTRIBUTES1, 0),
    N32(SQL_KEYSET_CURSOR_ATTRIBUTES2, 0),
    TEXT(SQL_KEYWORDS, ""),
    TEXT(SQL_LIKE_ESCAPE_CLAUSE, "Y"),
    N32(SQL_LOCK_TYPES, 1),
    N32(SQL_MAX_ASYNC_CONCURRENT_STATEMENTS, 0),
    N32(SQL_MAX_BINARY_LITERAL_LEN, 0),
    N16(SQL_MAX_CATALOG_NAME_LEN, 0),
    N32(SQL_MAX_CHAR_LITERAL_LEN, 0),
    N16(SQL_MAX_COLUMNS_IN_GROUP_BY, 0),
    N16(SQL_MAX_COLUMNS_IN_INDEX, 0),
    N16(SQL_MAX_COLUMNS_IN_ORDER_BY, 0),
    N16(SQL_MAX_COLUMNS_IN_SELECT, 0),
    N16(SQL_MAX_COLUMNS_IN_TABLE, 0),
    N16(SQL_MAX_COLUMN_NAME_LEN, 0),
    N16(SQL_MAX_CONCURRENT_ACTIVITIES, 0),
    N16(SQL_MAX_CURSOR_NAME_LEN, 0),
    N16(SQL_MAX_DRIVER_CONNECTIONS, 0),
    N16(SQL_MAX_IDENTIFIER_LEN, 0),
    N32(SQL_MAX_INDEX_SIZE, 0),
    N16(SQL_MAX_PROCEDURE_NAME_LEN, 0),
    N32(SQL_MAX_ROW_SIZE, 0),
    TEXT(SQL_MAX_ROW_SIZE_INCLUDES_LONG, "Y"),
    N16(SQL_MAX_SCHEMA_NAME_LEN, 0),
    N32(SQL_MAX_STATEMENT_LEN, 0),
    N16(SQL_MAX_TABLES_IN_SELECT, 0),
    N16(SQL_MAX_TABLE_NAME_LEN, 0),
    N16(SQL_MAX_USER_NAME_LEN, 0),
    TEXT(SQL_MULTIPLE_ACTIVE_TXN, "Y"),
    TEXT(SQL_MULT_RESULT_SETS, "Y"),
    TEXT(SQL_NEED_LONG_DATA_LEN, "Y"),
    N16(SQL_NON_NULLABLE_COLUMNS, 1),
    N16(SQL_NULL_COLLATION, 2),
    N32(SQL_NUMERIC_FUNCTIONS, 16777215),
    N16(SQL_ODBC_API_CONFORMANCE, 1),
    N32(SQL_ODBC_INTERFACE_CONFORMANCE, 2),
    N16(SQL_ODBC_SQL_CONFORMANCE, 1),
    N32(SQL_OJ_CAPABILITIES, 127),
    TEXT(SQL_ORDER_BY_COLUMNS_IN_SELECT, "Y"),
    TEXT(SQL_OUTER_JOINS, "Y"),
    N32(SQL_PARAM_ARRAY_ROW_COUNTS, 1),
    N32(SQL_PARAM_ARRAY_SELECTS, 1),
    N32(SQL_POSITIONED_STATEMENTS, 0),
    N32(SQL_POS_OPERATIONS, 31 & ~kPositionedChanges),
    TEXT(SQL_PROCEDURES, "Y"),
    TEXT(SQL_PROCEDURE_TERM, "procedure"),
    N16(SQL_QUOTED_IDENTIFIER_CASE, 3),
    TEXT(SQL_ROW_UPDATES, "Y"),
    TEXT(SQL_SCHEMA_TERM, "schema"),
    N32(SQL_SCHEMA_USAGE, 21),
    N32(SQL_SCROLL_CONCURRENCY, 1),
    N32(SQL_SCROLL_OPTIONS, 31),
    TEXT(SQL_SEARCH_PATTERN_ESCAPE, ""),
    TEXT(SQL_SERVER_NAME, "db.example.internal"),
    TEXT(SQL_SPECIAL_CHARACTERS, ""),
    N32(SQL_SQL92_DATETIME_FUNCTIONS, 7),
    N32(SQL_SQL92_FOREIGN_KEY_DELETE_RULE, 15),
    N32(SQL_SQL92_FOREIGN_KEY_UPDATE_RULE, 15),
    N32(SQL_SQL92_GRANT, 8191),
    N32(SQL_SQL92_NUMERIC_VALUE_FUNCTIONS, 63),
    N32(SQL_SQL92_PREDICATES, 16383),
    N32(SQL_SQL92_RELATIONAL_JOIN_OPERATORS, 1023),
    N32(SQL_SQL92_REVOKE, 32767),
    N32(SQL_SQL92_ROW_VALUE_CONSTRUCTOR, 15),
    N32(SQL_SQL92_STRING_FUNCTIONS, 255),
    N32(SQL_SQL92_VALUE_EXPRESSIONS, 15),
    N32(SQL_SQL_CONFORMANCE, 8),
    N32(SQL_STANDARD_CLI_CONFORMANCE, 2),
    N32(SQL_STATIC_CURSOR_ATTRIBUTES1, 130639 & ~kNeedsDeclaredCursor),
    N32(SQL_STATIC_CURSOR_ATTRIBUTES2, 24457),
    N32(SQL_STATIC_SENSITIVITY, 0),
    N32(SQL_STRING_FUNCTIONS, 16777215),
    N32(SQL_SUBQUERIES, 31),
    N32(SQL_SYSTEM_FUNCTIONS, 7),
    TEXT(SQL_TABLE_TERM, "table"),
    N32(SQL_TIMEDATE_ADD_INTERVALS, 511),
    N32(SQL_TIMEDATE_DIFF_INTERVALS, 511),
    N32(SQL_TIMEDATE_FUNCTIONS, 2097151),
    N16(SQL_TXN_CAPABLE, 2),
    N32(SQL_TXN_ISOLATION_OPTION, 2),
    N32(SQL_UNION, 3),
    TEXT(SQL_USER_NAME, "ann"),
};

// The names set here are the ones the table's text rows echo: data source "sales", server, user
// "ann" and the current catalog "salesdb" for SQL_DATABASE_NAME.
TEST(InformationAnswers, TheFrameworksAnswerToEveryType) {
  std::unique_ptr<Environment> env{createEnvironment()};
  FrameworkAnswers connection(env.get());
  connection.setDataSourceName("sales");
  connection.setServerName("db.example.internal");
  connection.setUserName("ann");
  // Asserted because the SQL_DATABASE_NAME row depends on the catalog being set.
  ASSERT_EQ(connection.setCurrentCatalog("salesdb"), SQL_SUCCESS);
  expectAnswers(connection, kFrameworkAnswers);
  // The driver's version, as its file version is written: four numbers.
  char version[64] = {};
  SQLSMALLINT length = 0;
  // SQL_DRIVER_VER is not a table row; only its shape is checked, four dot-separated numbers such
  // as 1.2.3.4.
  ASSERT_EQ(connection.getInfo(SQL_DRIVER_VER, version, sizeof version, &length), SQL_SUCCESS);
  // The zeroed buffer keeps the text null-terminated, so regex_match reads exactly the driver's
  // answer.
  EXPECT_TRUE(std::regex_match(version, std::regex("[0-9]+\\.[0-9]+\\.[0-9]+\\.[0-9]+"))) << version;
  // The types the Driver Manager answers, and the ones no driver of ODBC 3.0 does, are not answered.
  for (SQLUSMALLINT type : {SQL_DRIVER_HDBC, SQL_DRIVER_HENV, SQL_DRIVER_HSTMT, SQL_ODBC_VER, SQL_DRIVER_HLIB,
                            SQL_DRIVER_HDESC, SQL_XOPEN_CLI_YEAR, SQL_CONVERT_GUID}) {
    // A 32-bit buffer is offered for each; every one must be refused with SQL_ERROR whatever the
    // buffer.
    SQLUINTEGER value = 0;
    EXPECT_EQ(connection.getInfo(type, &value, sizeof value, &length), SQL_ERROR) << type;
  }
}

// The MySQL face: what a MySQL 5.6 server answers otherwise, then the framework's answers it keeps.
constexpr ExpectedAnswer kFaceAnswers[] = {
    TEXT(SQL_ACCESSIBLE_PROCEDURES, "N"),
    TEXT(SQL_ACCESSIBLE_TABLES, "N"),
    N32(SQL_ALTER_DOMAIN, 0),
    N32(SQL_ALTER_TABLE, 3),
    N32(SQL_BATCH_ROW_COUNT, 2),
    N16(SQL_CATALOG_LOCATION, 0),
    TEXT(SQL_CATALOG_TERM, "database"),
    N32(SQL_CONVERT_BIGINT, 259071),
    N32(SQL_CONVERT_BIT, 259071),
    N32(SQL_CONVERT_CHAR, 259071),
    N32(SQL_CONVERT_DATE, 259071),
    N32(SQL_CONVERT_DECIMAL, 259071),
    N32(SQL_CONVERT_DOUBLE, 259071),
    N32(SQL_CONVERT_FLOAT, 259071),
    N32(SQL_CONVERT_INTEGER, 259071),
    N32(SQL_CONVERT_LONGVARCHAR, 259071),
    N32(SQL_CONVERT_NUMERIC, 259071),
    N32(SQL_CONVERT_REAL, 259071),
    N32(SQL_CONVERT_SMALLINT, 259071),
    N32(SQL_CONVERT_TIME, 259071),
    N32(SQL_CONVERT_TIMESTAMP, 259071),
    N32(SQL_CONVERT_TINYINT, 259071),
    N32(SQL_CONVERT_VARCHAR, 259071),
    N32(SQL_CONVERT_FUNCTIONS, 1),
    N16(SQL_CORRELATION_NAME, 1),
    N32(SQL_CREATE_ASSERTION, 0),
    N32(SQL_CREATE_CHARACTER_SET, 0),
    N32(SQL_CREATE_COLLATION, 0),
    N32(SQL_CREATE_DOMAIN, 0),
    N32(SQL_CREATE_SCHEMA, 0),
    N32(SQL_CREATE_TRANSLATION, 0),
    N32(SQL_CREATE_TABLE, 3093),
    N32(SQL_CREATE_VIEW, 7),
    N16(SQL_CURSOR_COMMIT_BEHAVIOR, 2),
    N16(SQL_CURSOR_ROLLBACK_BEHAVIOR, 2),
    N32(SQL_CURSOR_SENSITIVITY, 0),
    N32(SQL_DATETIME_LITERALS, 7),
    TEXT(SQL_DBMS_NAME, "MySQL"),
    TEXT(SQL_DBMS_VER, "5.6"),
    TEXT(SQL_DESCRIBE_PARAMETER, "N"),
    N32(SQL_DROP_ASSERTION, 0),
    N32(SQL_DROP_CHARACTER_SET, 0),
    N32(SQL_DROP_COLLATION, 0),
    N32(SQL_DROP_DOMAIN, 0),
    N32(SQL_DROP_SCHEMA, 0),
    N32(SQL_DROP_TRANSLATION, 0),
    N32(SQL_DROP_VIEW, 7),
    N32(SQL_FETCH_DIRECTION, 191),
    N32(SQL_GETDATA_EXTENSIONS, 11),
    N16(SQL_GROUP_BY, 3),
    TEXT(SQL_IDENTIFIER_QUOTE_CHAR, "`"),
    N32(SQL_INFO_SCHEMA_VIEWS, 4429930),
    TEXT(SQL_INTEGRITY, "N"),
    // The keywords of MySQL 5.1 and later.
    TEXT(SQL_KEYWORDS,
         "ACCESSIBLE,ANALYZE,ASENSITIVE,BEFORE,BIGINT,BINARY,BLOB,CALL,CHANGE,CONDITION,DATABASE,DATABASES,"
         "DAY_HOUR,DAY_MICROSECOND,DAY_MINUTE,DAY_SECOND,DELAYED,DETERMINISTIC,DISTINCTROW,DIV,DUAL,EACH,"
         "ELSEIF,ENCLOSED,ESCAPED,EXIT,EXPLAIN,FLOAT4,FLOAT8,FORCE,FULLTEXT,HIGH_PRIORITY,HOUR_MICROSECOND,"
         "HOUR_MINUTE,HOUR_SECOND,IF,IGNORE,INFILE,INOUT,INT1,INT2,INT3,INT4,INT8,ITERATE,KEYS,KILL,LEAVE,"
         "LIMIT,LINEAR,LINES,LOAD,LOCALTIME,LOCALTIMESTAMP,LOCK,LONG,LONGBLOB,LONGTEXT,LOOP,LOW_PRIORITY,"
         "MASTER_SSL_VERIFY_SERVER_CERT,MEDIUMBLOB,MEDIUMINT,MEDIUMTEXT,MIDDLEINT,MINUTE_MICROSECOND,"
         "MINUTE_SECOND,MOD,MODIFIES,NO_WRITE_TO_BINLOG,OPTIMIZE,OPTIONALLY,OUT,OUTFILE,PURGE,RANGE,READ_ONLY,"
         "READS,READ_WRITE,REGEXP,RELEASE,RENAME,REPEAT,REPLACE,REQUIRE,RETURN,RLIKE,SCHEMAS,"
         "SECOND_MICROSECOND,SENSITIVE,SEPARATOR,SHOW,SPATIAL,SPECIFIC,SQL_BIG_RESULT,SQL_CALC_FOUND_ROWS,"
         "SQLEXCEPTION,SQL_SMALL_RESULT,SSL,STARTING,STRAIGHT_JOIN,TERMINATED,TINYBLOB,TINYINT,TINYTEXT,"
         "TRIGGER,UNDO,UNLOCK,UNSIGNED,USE,UTC_DATE,UTC_TIME,UTC_TIMESTAMP,VARBINARY,VARCHARACTER,WHILE,X509,"
         "XOR,YEAR_MONTH,ZEROFILL"),
    N32(SQL_LOCK_TYPES, 0),
    N16(SQL_MAX_CATALOG_NAME_LEN, 64),
    N16(SQL_MAX_COLUMN_NAME_LEN, 64),
    N16(SQL_MAX_COLUMNS_IN_INDEX, 32),
    N16(SQL_MAX_CURSOR_NAME_LEN, 18),
    N16(SQL_MAX_IDENTIFIER_LEN, 64),
    N32(SQL_MAX_INDEX_SIZE, 3072),
    N16(SQL_MAX_PROCEDURE_NAME_LEN, 64),
    N32(SQL_MAX_STATEMENT_LEN, 8192),
    N16(SQL_MAX_TABLE_NAME_LEN, 64),
    N16(SQL_MAX_TABLES_IN_SELECT, 63),
    N16(SQL_MAX_USER_NAME_LEN, 16),
    TEXT(SQL_NEED_LONG_DATA_LEN, "N"),
    N16(SQL_NULL_COLLATION, 1),
    N32(SQL_OJ_CAPABILITIES, 123),
    TEXT(SQL_ORDER_BY_COLUMNS_IN_SELECT, "N"),
    N32(SQL_PARAM_ARRAY_ROW_COUNTS, 2),
    N32(SQL_PARAM_ARRAY_SELECTS, 3),
    // MySQL's 3 is both positioned statements, which need a declared cursor.
    N32(SQL_POSITIONED_STATEMENTS, 3 & ~kPositionedStatements),
    TEXT(SQL_PROCEDURE_TERM, "stored procedure"),
    TEXT(SQL_PROCEDURES, "Y"),
    TEXT(SQL_ROW_UPDATES, "N"),
    TEXT(SQL_SCHEMA_TERM, ""),
    N32(SQL_SCHEMA_USAGE, 0),
    N32(SQL_SCROLL_CONCURRENCY, 9),
    N32(SQL_SCROLL_OPTIONS, 17),
    TEXT(SQL_SEARCH_PATTERN_ESCAPE, "\\"),
    TEXT(SQL_SPECIAL_CHARACTERS, " !\"#%&'()*+,-.:;<=>?@[\\]^`{|}~"),
    N32(SQL_SQL_CONFORMANCE, 4),
    N32(SQL_SQL92_FOREIGN_KEY_DELETE_RULE, 0),
    N32(SQL_SQL92_FOREIGN_KEY_UPDATE_RULE, 0),
    N32(SQL_SQL92_GRANT, 8176),
    N32(SQL_SQL92_PREDICATES, 15879),
    N32(SQL_SQL92_RELATIONAL_JOIN_OPERATORS, 466),
    N32(SQL_SQL92_REVOKE, 32640),
    // Static cursors hold their rows, so a row's number is its bookmark: MySQL's 97863 with
    // SQL_CA1_BOOKMARK, and bookmarks that stay valid while the cursor scrolls, across transactions
    // and whatever other statements change (the framework's 0 otherwise).
    N32(SQL_STATIC_CURSOR_ATTRIBUTES1, (97863 | SQL_CA1_BOOKMARK) & ~kNeedsDeclaredCursor),
    N32(SQL_BOOKMARK_PERSISTENCE, SQL_BP_SCROLL | SQL_BP_TRANSACTION | SQL_BP_UPDATE | SQL_BP_DELETE),
    N32(SQL_STATIC_CURSOR_ATTRIBUTES2, 6016),
    N32(SQL_STATIC_SENSITIVITY, 7),
    N32(SQL_STRING_FUNCTIONS, 14647295),
    N32(SQL_TIMEDATE_ADD_INTERVALS, 0),
    N32(SQL_TIMEDATE_DIFF_INTERVALS, 0),
    N16(SQL_TXN_CAPABLE, 3),
    N32(SQL_TXN_ISOLATION_OPTION, 15),
    // The framework's answers the face keeps.
    TEXT(SQL_CATALOG_NAME, "Y"),
    TEXT(SQL_COLUMN_ALIAS, "Y"),
    TEXT(SQL_EXPRESSIONS_IN_ORDERBY, "Y"),
    TEXT(SQL_LIKE_ESCAPE_CLAUSE, "Y"),
    TEXT(SQL_MAX_ROW_SIZE_INCLUDES_LONG, "Y"),
    TEXT(SQL_MULT_RESULT_SETS, "Y"),
    TEXT(SQL_MULTIPLE_ACTIVE_TXN, "Y"),
    TEXT(SQL_OUTER_JOINS, "Y"),
    TEXT(SQL_CATALOG_NAME_SEPARATOR, "."),
    N32(SQL_CATALOG_USAGE, 31),
    N32(SQL_POS_OPERATIONS, 31 & ~kPositionedChanges),
    N32(SQL_SUBQUERIES, 31),
    N32(SQL_FORWARD_ONLY_CURSOR_ATTRIBUTES1, 122881 & ~kNeedsDeclaredCursor),
    N32(SQL_FORWARD_ONLY_CURSOR_ATTRIBUTES2, 20361),
    N32(SQL_NUMERIC_FUNCTIONS, 16777215),
    N32(SQL_SQL92_NUMERIC_VALUE_FUNCTIONS, 63),
    N32(SQL_SQL92_STRING_FUNCTIONS, 255),
    N32(SQL_TIMEDATE_FUNCTIONS, 2097151),
    N32(SQL_CONVERT_BINARY, 0),
    N32(SQL_CONVERT_VARBINARY, 0),
    N32(SQL_CONVERT_LONGVARBINARY, 0),
    N32(SQL_CONVERT_INTERVAL_DAY_TIME, 0),
    N32(SQL_CONVERT_INTERVAL_YEAR_MONTH, 0),
    N32(SQL_DEFAULT_TXN_ISOLATION, 2),
};

// The face's table holds both what it answers otherwise and the framework's answers it keeps, so
// every row is checked on the face itself.
TEST(InformationAnswers, TheMySQLFace) {
  std::unique_ptr<Environment> env{createEnvironment()};
  test::FrontOver<test::TestConnection> face(env.get(), "PostgreSQL");
  expectAnswers(face, kFaceAnswers);
}

// The PostgreSQL back end, on a connection that has not met a server yet: what depends on the
// server's version takes the oldest server's answer here (PostgresInformationTest gives each
// version's), the rest is the back end's whatever the server.
constexpr ExpectedAnswer kPostgresAnswers[] = {
    N32(SQL_ALTER_TABLE, 33),
    N32(SQL_CREATE_TABLE, 1537),
    N32(SQL_CREATE_SCHEMA, 0),
    N32(SQL_DROP_SCHEMA, 0),
    N32(SQL_SCHEMA_USAGE, 0),
    TEXT(SQL_SCHEMA_TERM, ""),
    N16(SQL_MAX_COLUMN_NAME_LEN, 32),
    N16(SQL_MAX_TABLE_NAME_LEN, 32),
    N16(SQL_CURSOR_COMMIT_BEHAVIOR, 1),
    N16(SQL_CURSOR_ROLLBACK_BEHAVIOR, 1),
    N16(SQL_NULL_COLLATION, 4),
    N32(SQL_OJ_CAPABILITIES, 0),
    TEXT(SQL_DBMS_VER, "0.0.0"),
    TEXT(SQL_ACCESSIBLE_PROCEDURES, "N"),
    TEXT(SQL_DESCRIBE_PARAMETER, "N"),
    TEXT(SQL_INTEGRITY, "N"),
    TEXT(SQL_LIKE_ESCAPE_CLAUSE, "N"),
    TEXT(SQL_MAX_ROW_SIZE_INCLUDES_LONG, "N"),
    TEXT(SQL_MULT_RESULT_SETS, "N"),
    TEXT(SQL_NEED_LONG_DATA_LEN, "N"),
    TEXT(SQL_ROW_UPDATES, "N"),
    TEXT(SQL_CATALOG_TERM, "database"),
    TEXT(SQL_DBMS_NAME, "PostgreSQL"),
    TEXT(SQL_SEARCH_PATTERN_ESCAPE, "\\"),
    TEXT(SQL_SPECIAL_CHARACTERS, "_"),
    TEXT(SQL_KEYWORDS,
         "BYTEA,BOOLEAN,CHR,CURDATE,CURTIME,CURTIMESTAMP,DATEVAL,DAYNAME,DAYOFWEEK,EVERY,LENGTH,LONGVARBINARY,LTRIM,"
         "MONTHNAME,NUMVAL,PART,ROUND,ROWID,RTRIM,STRVAL,TIMESTAMPVAL,TIMEVAL,TODAY,USERNAME,VARBINARY"),
    N32(SQL_ALTER_DOMAIN, 0),
    N32(SQL_CATALOG_USAGE, 0),
    N32(SQL_CREATE_ASSERTION, 0),
    N32(SQL_CREATE_CHARACTER_SET, 0),
    N32(SQL_CREATE_COLLATION, 0),
    N32(SQL_CREATE_DOMAIN, 0),
    N32(SQL_CREATE_TRANSLATION, 0),
    N32(SQL_DROP_ASSERTION, 0),
    N32(SQL_DROP_CHARACTER_SET, 0),
    N32(SQL_DROP_COLLATION, 0),
    N32(SQL_DROP_DOMAIN, 0),
    N32(SQL_DROP_TRANSLATION, 0),
    N32(SQL_INFO_SCHEMA_VIEWS, 0),
    N32(SQL_STANDARD_CLI_CONFORMANCE, 0),
    N32(SQL_SYSTEM_FUNCTIONS, 0),
    N32(SQL_TIMEDATE_ADD_INTERVALS, 0),
    N32(SQL_TIMEDATE_DIFF_INTERVALS, 0),
    N16(SQL_CATALOG_LOCATION, 0),
    N16(SQL_ODBC_SQL_CONFORMANCE, 0),
    N32(SQL_CONVERT_FUNCTIONS, 1),
    N32(SQL_CREATE_VIEW, 1),
    N32(SQL_ODBC_INTERFACE_CONFORMANCE, 1),
    N32(SQL_SQL_CONFORMANCE, 1),
    N32(SQL_TIMEDATE_FUNCTIONS, 1),
    N16(SQL_CONCAT_NULL_BEHAVIOR, 1),
    N16(SQL_GROUP_BY, 1),
    N16(SQL_MAX_COLUMNS_IN_INDEX, 1),
    N16(SQL_TXN_CAPABLE, 1),
    N16(SQL_IDENTIFIER_CASE, 2),
    N32(SQL_BATCH_ROW_COUNT, 2),
    N32(SQL_BATCH_SUPPORT, 3),
    N32(SQL_SQL92_ROW_VALUE_CONSTRUCTOR, 3),
    N32(SQL_DATETIME_LITERALS, 7),
    // PostgreSQL's 7 with the two positioned statements, which need a declared cursor.
    N32(SQL_POSITIONED_STATEMENTS, 7 & ~kPositionedStatements),
    N32(SQL_SCROLL_CONCURRENCY, 9),
    N32(SQL_SUBQUERIES, 15),
    N32(SQL_BOOKMARK_PERSISTENCE, 16),
    N32(SQL_SCROLL_OPTIONS, 17),
    N16(SQL_MAX_CURSOR_NAME_LEN, 32),
    N32(SQL_FETCH_DIRECTION, 191),
    N32(SQL_CONVERT_BIT, 4104),
    N32(SQL_CONVERT_INTEGER, 4104),
    N32(SQL_CONVERT_SMALLINT, 4104),
    N32(SQL_CONVERT_TINYINT, 4104),
    N32(SQL_CONVERT_VARCHAR, 4104),
    N32(SQL_NUMERIC_FUNCTIONS, 7208825),
    N32(SQL_STRING_FUNCTIONS, 7289),
    N32(SQL_SQL92_GRANT, 3424),
    N32(SQL_SQL92_PREDICATES, 16007),
    N32(SQL_SQL92_RELATIONAL_JOIN_OPERATORS, 1022),
    N32(SQL_SQL92_REVOKE, 13696),
    // The framework's answers the back end keeps.
    TEXT(SQL_PROCEDURE_TERM, "procedure"),
    TEXT(SQL_CATALOG_NAME, "Y"),
    N32(SQL_STATIC_CURSOR_ATTRIBUTES1, 130639 & ~kNeedsDeclaredCursor),
    N32(SQL_STATIC_CURSOR_ATTRIBUTES2, 24457),
    // The cursor answers stay the framework's too: a PostgreSQL statement serves forward-only and
    // static cursors, and its cursor negotiation reads the answers SQLGetInfo gives. Answers of a
    // keyset cursor (4687 and 1) and a forward-only cursor that can only move on (1 and 1) would
    // advertise what the statement does not do and refuse what it does.
    N32(SQL_FORWARD_ONLY_CURSOR_ATTRIBUTES1, 122881 & ~kNeedsDeclaredCursor),
    N32(SQL_FORWARD_ONLY_CURSOR_ATTRIBUTES2, 20361),
    N32(SQL_KEYSET_CURSOR_ATTRIBUTES1, 0),
    N32(SQL_KEYSET_CURSOR_ATTRIBUTES2, 0),
    N32(SQL_CURSOR_SENSITIVITY, 1),
};

// The connection is only constructed, never connected, so version-dependent answers are the oldest
// server's, as the comment on kPostgresAnswers says.
TEST(InformationAnswers, ThePostgreSQLBackEnd) {
  std::unique_ptr<Environment> env{createEnvironment()};
  PostgresConnection connection(env.get());
  expectAnswers(connection, kPostgresAnswers);
}

#undef N16
#undef N32
#undef TEXT

// ---- the functions ---------------------------------------------------------------------------
// What a client reads from SQLGetFunctions, asked in each of its three ways: the ODBC 3 bitmap, the
// ODBC 2 array of the numbers under 100, and one number at a time. The face and the PostgreSQL back
// end report the same functions; the framework reports three more.

// SQLColAttributes is SQLColAttribute's number, so it is not named apart.
constexpr SQLUSMALLINT kFaceFunctions[] = {
    SQL_API_SQLALLOCCONNECT,    SQL_API_SQLALLOCENV,       SQL_API_SQLALLOCHANDLE,      SQL_API_SQLALLOCSTMT,
    SQL_API_SQLBINDCOL,         SQL_API_SQLBINDPARAMETER,  SQL_API_SQLBULKOPERATIONS,   SQL_API_SQLCANCEL,
    SQL_API_SQLCLOSECURSOR,     SQL_API_SQLCOLATTRIBUTE,   SQL_API_SQLCOLUMNPRIVILEGES, SQL_API_SQLCOLUMNS,
    SQL_API_SQLCONNECT,         SQL_API_SQLCOPYDESC,       SQL_API_SQLDESCRIBECOL,      SQL_API_SQLDESCRIBEPARAM,
    SQL_API_SQLDISCONNECT,      SQL_API_SQLDRIVERCONNECT,  SQL_API_SQLENDTRAN,          SQL_API_SQLERROR,
    SQL_API_SQLEXECDIRECT,      SQL_API_SQLEXECUTE,        SQL_API_SQLEXTENDEDFETCH,    SQL_API_SQLFETCH,
    SQL_API_SQLFETCHSCROLL,     SQL_API_SQLFREECONNECT,    SQL_API_SQLFREEENV,          SQL_API_SQLFREEHANDLE,
    SQL_API_SQLFREESTMT,        SQL_API_SQLGETCONNECTATTR, SQL_API_SQLGETCONNECTOPTION, SQL_API_SQLGETCURSORNAME,
    SQL_API_SQLGETDATA,         SQL_API_SQLGETDESCFIELD,   SQL_API_SQLGETDESCREC,       SQL_API_SQLGETDIAGFIELD,
    SQL_API_SQLGETDIAGREC,      SQL_API_SQLGETENVATTR,     SQL_API_SQLGETFUNCTIONS,     SQL_API_SQLGETINFO,
    SQL_API_SQLGETSTMTATTR,     SQL_API_SQLGETSTMTOPTION,  SQL_API_SQLGETTYPEINFO,      SQL_API_SQLMORERESULTS,
    SQL_API_SQLNATIVESQL,       SQL_API_SQLNUMPARAMS,      SQL_API_SQLNUMRESULTCOLS,    SQL_API_SQLPARAMDATA,
    SQL_API_SQLPARAMOPTIONS,    SQL_API_SQLPREPARE,        SQL_API_SQLPRIMARYKEYS,      SQL_API_SQLPUTDATA,
    SQL_API_SQLROWCOUNT,        SQL_API_SQLSETCONNECTATTR, SQL_API_SQLSETCONNECTOPTION, SQL_API_SQLSETCURSORNAME,
    SQL_API_SQLSETDESCFIELD,    SQL_API_SQLSETDESCREC,     SQL_API_SQLSETENVATTR,       SQL_API_SQLSETPOS,
    SQL_API_SQLSETSTMTATTR,     SQL_API_SQLSETSTMTOPTION,  SQL_API_SQLSPECIALCOLUMNS,   SQL_API_SQLSTATISTICS,
    SQL_API_SQLTABLEPRIVILEGES, SQL_API_SQLTABLES,         SQL_API_SQLTRANSACT};
// Reported by the framework but not by the face or the PostgreSQL back end;
// TheFrameworkTheFaceAndThePostgreSQLBackEnd adds them to the face's set for the framework.
constexpr SQLUSMALLINT kFrameworkOnlyFunctions[] = {SQL_API_SQLFOREIGNKEYS, SQL_API_SQLPROCEDURECOLUMNS,
                                                    SQL_API_SQLPROCEDURES};

// Compares getFunctions with the expected set in all three ways of asking, for every number the
// ODBC 3 bitmap can hold; any number not in the set must read SQL_FALSE.
void expectFunctions(Connection& connection, const std::set<unsigned>& expected) {
  // Each SQLUSMALLINT of the bitmap holds 16 function numbers, so this counts every number the
  // bitmap covers.
  constexpr unsigned kBitmapIds = SQL_API_ODBC3_ALL_FUNCTIONS_SIZE * 16;
  // One element more than the bitmap needs, left at 0xA5A5, shows the driver writes no more than
  // SQL_API_ODBC3_ALL_FUNCTIONS_SIZE elements.
  std::array<SQLUSMALLINT, SQL_API_ODBC3_ALL_FUNCTIONS_SIZE + 1> bitmap;
  bitmap.fill(0xA5A5);
  ASSERT_EQ(connection.getFunctions(SQL_API_ODBC3_ALL_FUNCTIONS, bitmap.data()), SQL_SUCCESS);
  EXPECT_EQ(bitmap.back(), 0xA5A5);
  // The ODBC 2 array has 100 entries for the numbers 0 to 99; the 101st, filled with 7, must stay
  // untouched.
  std::array<SQLUSMALLINT, 101> odbc2;
  odbc2.fill(7);
  ASSERT_EQ(connection.getFunctions(SQL_API_ALL_FUNCTIONS, odbc2.data()), SQL_SUCCESS);
  EXPECT_EQ(odbc2.back(), 7);
  for (unsigned id = 0; id < kBitmapIds; ++id) {
    // The bitmap, the ODBC 2 array and the one-number call must all give this same answer for each
    // id.
    const SQLUSMALLINT answer = expected.count(id) == 1 ? SQL_TRUE : SQL_FALSE;
    EXPECT_EQ(SQL_FUNC_EXISTS(bitmap.data(), id), answer) << id;
    // The ODBC 2 array covers only the numbers under 100, so higher ids are checked in the bitmap
    // and singly.
    if (id < 100) EXPECT_EQ(odbc2[id], answer) << id;
    // These two numbers ask for the whole array, not for one function.
    if (id == SQL_API_ALL_FUNCTIONS || id == SQL_API_ODBC3_ALL_FUNCTIONS) continue;
    // 7 is neither SQL_TRUE nor SQL_FALSE, so an answer the driver never writes fails the check.
    SQLUSMALLINT single = 7;
    // Asserted so a refused number stops the helper instead of comparing an unwritten answer.
    ASSERT_EQ(connection.getFunctions(static_cast<SQLUSMALLINT>(id), &single), SQL_SUCCESS);
    EXPECT_EQ(single, answer) << id;
  }
}

// The framework must report the face's functions plus the three framework-only ones; the face and
// the PostgreSQL back end must report exactly the face's list.
TEST(FunctionAnswers, TheFrameworkTheFaceAndThePostgreSQLBackEnd) {
  std::unique_ptr<Environment> env{createEnvironment()};
  const std::set<unsigned> face(std::begin(kFaceFunctions), std::end(kFaceFunctions));
  // Copied from the face's set so the two expectations differ only by the three inserted
  // functions.
  std::set<unsigned> framework = face;
  framework.insert(std::begin(kFrameworkOnlyFunctions), std::end(kFrameworkOnlyFunctions));
  {
    // Each connection runs in its own scope under its own trace label, so a failing id is reported
    // with the connection it came from.
    SCOPED_TRACE("framework");
    FrameworkAnswers connection(env.get());
    expectFunctions(connection, framework);
  }
  {
    SCOPED_TRACE("MySQL face");
    test::FrontOver<test::TestConnection> connection(env.get(), "PostgreSQL");
    expectFunctions(connection, face);
  }
  {
    SCOPED_TRACE("PostgreSQL back end");
    PostgresConnection connection(env.get());
    expectFunctions(connection, face);
  }
}

// The driver's own information types must each have a table row, be answered as text and carry a
// name starting with "TARNWELL_".
TEST(InformationTable, TheDriversOwnTypesAreTextAndNamed) {
  for (SQLUSMALLINT type : {kInfoTargetDriverName, kInfoTargetDriverVer, kInfoNativeDbmsName, kInfoNativeDbmsVer,
                            kInfoTlsDetails, kInfoConnectionLog}) {
    // A pointer into the information table, checked non-null before its width and name are read.
    const InformationType* row = findInformationType(type);
    ASSERT_NE(row, nullptr) << type;
    EXPECT_EQ(row->width, InfoWidth::Text) << type;
    EXPECT_TRUE(std::string(row->name).starts_with("TARNWELL_")) << type;
  }
}

}  // namespace
}  // namespace tarnwell
