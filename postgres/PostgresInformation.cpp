#include "postgres/PostgresInformation.h"

#include <array>
#include <cstdio>

#include "framework/handles/InformationTable.h"

namespace tarnwell {

namespace {

using Kind = PostgresInfoAnswer::Kind;

// One answer that holds from a server version on (0: every version). For an item with several
// rows the last row whose version the server reaches wins, so rows of an item go in version order.
// What SQLGetInfo writes for the type (the width) is the framework table's.
struct InfoRow {
  SQLUSMALLINT type;
  std::int32_t fromVersion;
  SQLUINTEGER number;
  const char* text;
};

constexpr InfoRow text(SQLUSMALLINT type, const char* value, std::int32_t from = 0) { return {type, from, 0, value}; }
constexpr InfoRow number(SQLUSMALLINT type, SQLUINTEGER value, std::int32_t from = 0) {
  return {type, from, value, nullptr};
}

// The cursor answers (sensitivity, the attributes of each cursor type) are the framework's: a PostgreSQL
// statement serves forward-only and static cursors, and the statement's cursor negotiation reads the
// same answers SQLGetInfo gives.
constexpr InfoRow kInfoRows[] = {
    // Answers that depend on the server version.
    number(SQL_ALTER_TABLE, 0x21),
    number(SQL_ALTER_TABLE, 0x71029, 70100),
    number(SQL_ALTER_TABLE, 0x77C2B, 70300),
    number(SQL_CREATE_TABLE, 0x601),
    number(SQL_CREATE_TABLE, 0x609, 60500),
    number(SQL_CREATE_TABLE, 0x36E9, 70000),
    number(SQL_CREATE_SCHEMA, 0),
    number(SQL_CREATE_SCHEMA, 3, 70300),
    number(SQL_DROP_SCHEMA, 0),
    number(SQL_DROP_SCHEMA, 7, 70300),
    number(SQL_SCHEMA_USAGE, 0),
    number(SQL_SCHEMA_USAGE, 1, 70300),
    text(SQL_SCHEMA_TERM, ""),
    text(SQL_SCHEMA_TERM, "schema", 70300),
    number(SQL_MAX_COLUMN_NAME_LEN, 32),
    number(SQL_MAX_COLUMN_NAME_LEN, 64, 70300),
    number(SQL_MAX_TABLE_NAME_LEN, 32),
    number(SQL_MAX_TABLE_NAME_LEN, 64, 70300),
    number(SQL_CURSOR_COMMIT_BEHAVIOR, 1),
    number(SQL_CURSOR_COMMIT_BEHAVIOR, 2, 70400),
    number(SQL_CURSOR_ROLLBACK_BEHAVIOR, 1),
    number(SQL_CURSOR_ROLLBACK_BEHAVIOR, 2, 70400),
    number(SQL_NULL_COLLATION, 4),
    number(SQL_NULL_COLLATION, 0, 70200),
    number(SQL_OJ_CAPABILITIES, 0),
    number(SQL_OJ_CAPABILITIES, 127, 70100),

    // Fixed texts.
    text(SQL_ACCESSIBLE_PROCEDURES, "N"),
    text(SQL_DESCRIBE_PARAMETER, "N"),
    text(SQL_INTEGRITY, "N"),
    text(SQL_LIKE_ESCAPE_CLAUSE, "N"),
    text(SQL_MAX_ROW_SIZE_INCLUDES_LONG, "N"),
    text(SQL_MULT_RESULT_SETS, "N"),
    text(SQL_NEED_LONG_DATA_LEN, "N"),
    text(SQL_ROW_UPDATES, "N"),
    text(SQL_CATALOG_TERM, "database"),
    text(SQL_SEARCH_PATTERN_ESCAPE, "\\"),
    text(SQL_SPECIAL_CHARACTERS, "_"),
    text(SQL_KEYWORDS,
         "BYTEA,BOOLEAN,CHR,CURDATE,CURTIME,CURTIMESTAMP,DATEVAL,DAYNAME,DAYOFWEEK,EVERY,LENGTH,"
         "LONGVARBINARY,LTRIM,MONTHNAME,NUMVAL,PART,ROUND,ROWID,RTRIM,STRVAL,TIMESTAMPVAL,TIMEVAL,"
         "TODAY,USERNAME,VARBINARY"),

    // Fixed numbers.
    number(SQL_ALTER_DOMAIN, 0),
    number(SQL_CATALOG_USAGE, 0),
    number(SQL_CREATE_ASSERTION, 0),
    number(SQL_CREATE_CHARACTER_SET, 0),
    number(SQL_CREATE_COLLATION, 0),
    number(SQL_CREATE_DOMAIN, 0),
    number(SQL_CREATE_TRANSLATION, 0),
    number(SQL_DROP_ASSERTION, 0),
    number(SQL_DROP_CHARACTER_SET, 0),
    number(SQL_DROP_COLLATION, 0),
    number(SQL_DROP_DOMAIN, 0),
    number(SQL_DROP_TRANSLATION, 0),
    number(SQL_INFO_SCHEMA_VIEWS, 0),
    number(SQL_STANDARD_CLI_CONFORMANCE, 0),
    number(SQL_SYSTEM_FUNCTIONS, 0),
    number(SQL_TIMEDATE_ADD_INTERVALS, 0),
    number(SQL_TIMEDATE_DIFF_INTERVALS, 0),
    number(SQL_CATALOG_LOCATION, 0),
    number(SQL_ODBC_SQL_CONFORMANCE, 0),
    number(SQL_CONVERT_FUNCTIONS, 1),
    number(SQL_CREATE_VIEW, 1),
    number(SQL_ODBC_INTERFACE_CONFORMANCE, 1),
    number(SQL_SQL_CONFORMANCE, 1),
    number(SQL_TIMEDATE_FUNCTIONS, 1),
    number(SQL_CONCAT_NULL_BEHAVIOR, 1),
    number(SQL_GROUP_BY, 1),
    number(SQL_MAX_COLUMNS_IN_INDEX, 1),
    number(SQL_TXN_CAPABLE, 1),
    number(SQL_IDENTIFIER_CASE, 2),
    number(SQL_BATCH_ROW_COUNT, 2),
    number(SQL_BATCH_SUPPORT, 3),
    number(SQL_SQL92_ROW_VALUE_CONSTRUCTOR, 3),
    number(SQL_DATETIME_LITERALS, 7),
    number(SQL_POSITIONED_STATEMENTS, 7),
    number(SQL_SCROLL_CONCURRENCY, 9),
    number(SQL_SUBQUERIES, 15),
    number(SQL_BOOKMARK_PERSISTENCE, 16),
    number(SQL_SCROLL_OPTIONS, 17),
    number(SQL_MAX_CURSOR_NAME_LEN, 32),
    number(SQL_FETCH_DIRECTION, 0xBF),
    number(SQL_CONVERT_BIT, 0x1008),
    number(SQL_CONVERT_INTEGER, 0x1008),
    number(SQL_CONVERT_SMALLINT, 0x1008),
    number(SQL_CONVERT_TINYINT, 0x1008),
    number(SQL_CONVERT_VARCHAR, 0x1008),
    number(SQL_NUMERIC_FUNCTIONS, 0x6DFF79),
    number(SQL_STRING_FUNCTIONS, 0x1C79),
    number(SQL_SQL92_GRANT, 0xD60),
    number(SQL_SQL92_PREDICATES, 0x3E87),
    number(SQL_SQL92_RELATIONAL_JOIN_OPERATORS, 0x3FE),
    number(SQL_SQL92_REVOKE, 0x3580),
};

// The framework's list less SQLForeignKeys, SQLProcedureColumns and SQLProcedures, which these
// connections do not report (SQLProcedures still answers when called).
constexpr std::array<SQLUSMALLINT, 68> kSupportedFunctions{{
    SQL_API_SQLALLOCCONNECT,  SQL_API_SQLALLOCENV,        SQL_API_SQLALLOCHANDLE,    SQL_API_SQLALLOCSTMT,
    SQL_API_SQLBINDCOL,       SQL_API_SQLBINDPARAMETER,   SQL_API_SQLBULKOPERATIONS, SQL_API_SQLCANCEL,
    SQL_API_SQLCLOSECURSOR,   SQL_API_SQLCOLATTRIBUTE,    SQL_API_SQLCOLATTRIBUTES,  SQL_API_SQLCOLUMNPRIVILEGES,
    SQL_API_SQLCOLUMNS,       SQL_API_SQLCONNECT,         SQL_API_SQLCOPYDESC,       SQL_API_SQLDESCRIBECOL,
    SQL_API_SQLDESCRIBEPARAM, SQL_API_SQLDISCONNECT,      SQL_API_SQLDRIVERCONNECT,  SQL_API_SQLENDTRAN,
    SQL_API_SQLERROR,         SQL_API_SQLEXECDIRECT,      SQL_API_SQLEXECUTE,        SQL_API_SQLEXTENDEDFETCH,
    SQL_API_SQLFETCH,         SQL_API_SQLFETCHSCROLL,     SQL_API_SQLFREECONNECT,    SQL_API_SQLFREEENV,
    SQL_API_SQLFREEHANDLE,    SQL_API_SQLFREESTMT,        SQL_API_SQLGETCONNECTATTR, SQL_API_SQLGETCONNECTOPTION,
    SQL_API_SQLGETCURSORNAME, SQL_API_SQLGETDATA,         SQL_API_SQLGETDESCFIELD,   SQL_API_SQLGETDESCREC,
    SQL_API_SQLGETDIAGFIELD,  SQL_API_SQLGETDIAGREC,      SQL_API_SQLGETENVATTR,     SQL_API_SQLGETFUNCTIONS,
    SQL_API_SQLGETINFO,       SQL_API_SQLGETSTMTATTR,     SQL_API_SQLGETSTMTOPTION,  SQL_API_SQLGETTYPEINFO,
    SQL_API_SQLMORERESULTS,   SQL_API_SQLNATIVESQL,       SQL_API_SQLNUMPARAMS,      SQL_API_SQLNUMRESULTCOLS,
    SQL_API_SQLPARAMDATA,     SQL_API_SQLPARAMOPTIONS,    SQL_API_SQLPREPARE,        SQL_API_SQLPRIMARYKEYS,
    SQL_API_SQLPUTDATA,       SQL_API_SQLROWCOUNT,        SQL_API_SQLSETCONNECTATTR, SQL_API_SQLSETCONNECTOPTION,
    SQL_API_SQLSETCURSORNAME, SQL_API_SQLSETDESCFIELD,    SQL_API_SQLSETDESCREC,     SQL_API_SQLSETENVATTR,
    SQL_API_SQLSETPOS,        SQL_API_SQLSETSTMTATTR,     SQL_API_SQLSETSTMTOPTION,  SQL_API_SQLSPECIALCOLUMNS,
    SQL_API_SQLSTATISTICS,    SQL_API_SQLTABLEPRIVILEGES, SQL_API_SQLTABLES,         SQL_API_SQLTRANSACT,
}};

}  // namespace

std::optional<PostgresInfoAnswer> PostgresInformation::answer(SQLUSMALLINT infoType,
                                                              std::int32_t serverVersion) noexcept {
  const InformationType* type = findInformationType(infoType);
  if (type == nullptr) return std::nullopt;
  const Kind kind = type->width == InfoWidth::Text       ? Kind::Text
                    : type->width == InfoWidth::Number16 ? Kind::Number16
                                                         : Kind::Number32;
  std::optional<PostgresInfoAnswer> found;
  for (const InfoRow& row : kInfoRows) {
    if (row.type != infoType || serverVersion < row.fromVersion) continue;
    found = PostgresInfoAnswer{kind, row.number, row.text != nullptr ? row.text : ""};
  }
  return found;
}

std::string PostgresInformation::dbmsVersion(std::int32_t major, std::int32_t minor, std::int32_t patch) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%d.%d.%d", static_cast<int>(major), static_cast<int>(minor),
                static_cast<int>(patch));
  return buffer;
}

std::string PostgresInformation::tlsDescription(const std::string& cipher, const std::string& protocol) {
  if (cipher.empty() || protocol.empty()) return {};
  return cipher + " " + protocol;
}

std::span<const SQLUSMALLINT> PostgresInformation::supportedFunctions() noexcept { return kSupportedFunctions; }

}  // namespace tarnwell
