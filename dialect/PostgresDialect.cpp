/*
 * Answers the MySQL front's dialect questions for PostgreSQL and Redshift from three facts fixed
 * at construction: the back-end connection, the encoded server version and the Redshift flag. The
 * version gates which literal rules apply, whether identity columns are queried and whether
 * SQLColumns uses the front's own query. Statement text passes through rewrite, then, on the
 * front's side, finish, which hands it to the connection's own translation. Session
 * characteristics are written, queried and read back through the same kIsolationLevels table, so
 * the words sent and the settings read stay in step.
 */
#include "dialect/PostgresDialect.h"

#include <cctype>

#include "dialect/ClientEncodingGuard.h"
#include "framework/text/SqlTextScanner.h"
#include "framework/text/TextUtil.h"
#include "mysqlfront/ColumnTypeCache.h"
#include "mysqlfront/FrontColumnsRow.h"
#include "mysqlfront/MySQLDialectRewriter.h"
#include "framework/handles/Connection.h"

namespace tarnwell {

namespace {

// The server version as PostgresConnection keeps it: major × 10000 + minor × 100 + patch.
constexpr int kVersionUnit = 10000;
// A major version, compared with majorVersion() and not with serverVersion_: 10 stands for every
// serverVersion_ from 100000 on.
constexpr int kFirstIdentityVersion = 10;
// E'...' literals exist from 8.1 on.
constexpr int kFirstEscapeStringVersion = 80100;

// Each isolation level as PostgreSQL's SQL names it, and as its settings show it.
constexpr struct {
  IsolationLevel level;
  std::string_view words;
  std::string_view setting;
} kIsolationLevels[] = {
    {IsolationLevel::ReadUncommitted, "READ UNCOMMITTED", "read uncommitted"},
    {IsolationLevel::ReadCommitted, "READ COMMITTED", "read committed"},
    {IsolationLevel::RepeatableRead, "REPEATABLE READ", "repeatable read"},
    {IsolationLevel::Serializable, "SERIALIZABLE", "serializable"},
};

}  // namespace

// Only a prefix is compared, so "show status ssl;" and "SHOW STATUS SSLX" both match, while a
// leading blank or a doubled blank between the words does not; a text shorter than 15 characters
// never matches.
bool isShowStatusSsl(std::string_view text) noexcept {
  constexpr std::string_view kWords = "SHOW STATUS SSL";
  if (text.size() < kWords.size()) return false;
  for (size_t i = 0; i < kWords.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(text[i])) != kWords[i]) return false;
  return true;
}

// Only the whole setting, uppercased, is compared with YES: "yes" and "Yes" give Redshift, " yes"
// does not.
PostgresDialect::PostgresDialect(Connection& connection, int serverVersion, std::string_view redshiftSetting,
                                 bool failureUndoesItself)
    : connection_(connection),
      serverVersion_(serverVersion),
      failureUndoesItself_(failureUndoesItself),
      redshift_(upperInLocale(std::string(redshiftSetting)) == "YES") {}

// Integer division drops minor and patch: 150004 gives 15, 90605 gives 9.
int PostgresDialect::majorVersion() const { return serverVersion_ / kVersionUnit; }

bool PostgresDialect::passesUnchanged(std::string_view text) const { return isShowStatusSsl(text); }

SQLRETURN PostgresDialect::rewrite(DialectContext& context, std::string& text) {
  text = rewriteForPostgres(text);
  // The SELECT test runs on the already rewritten text, so the select-list pass sees the DAYOFWEEK
  // and EXTRACT rewrites.
  if (startsWithKeyword(text.c_str(), "select") != nullptr)
    SelectListRewriter(context, SelectListRewriter::Mode::Time).rewrite(text);
  return SQL_SUCCESS;
}

DatabaseLexis PostgresDialect::lexis() const {
  // From 80100 on, the fixed lexis holds; an 8.0.4 server (80004) instead gets a copy whose plain
  // strings follow the connection's current backslash rule, with E'...' and dollar quotes turned
  // off.
  if (serverVersion_ >= kFirstEscapeStringVersion) return kPostgresLexis;
  DatabaseLexis lexis = kPostgresLexis;
  lexis.strings = connection_.getSqlTextRules().backslashEscapes ? DatabaseLexis::Strings::SessionEscapes
                                                                 : DatabaseLexis::Strings::Standard;
  lexis.postgresStrings = false;
  return lexis;
}

std::string PostgresDialect::finish(std::string text) { return connection_.translateSql(std::move(text)); }

TextRefusal PostgresDialect::refusal(std::string_view text) const {
  // A connection whose text goes to the database in LATIN1 keeps its session in LATIN1.
  const bool latin1 = !isUtf8CodePage(connection_.getDatabaseCodePage());
  // An empty refusal lets the text through; only a foreign encoding reaches the message below,
  // whose wording follows the session's encoding.
  if (!setsForeignClientEncoding(text, connection_.getSqlTextRules(),
                                 latin1 ? SessionEncoding::Latin1 : SessionEncoding::Utf8))
    return {};
  return {kClientEncodingState, latin1 ? kClientEncodingLatin1Message : kClientEncodingMessage};
}

// Serializable and read-only give "... TRANSACTION ISOLATION LEVEL SERIALIZABLE, READ ONLY"; start
// marks the end of the fixed words, so the comma appears only after an isolation level was
// written.
std::string PostgresDialect::sessionCharacteristicsText(const TransactionModes& modes) const {
  std::string text = "SET SESSION CHARACTERISTICS AS TRANSACTION ";
  const std::size_t start = text.size();
  for (const auto& known : kIsolationLevels)
    if (known.level == modes.isolation) text.append("ISOLATION LEVEL ").append(known.words);
  if (modes.access != AccessMode::Unset) {
    if (text.size() > start) text += ", ";
    text += modes.access == AccessMode::ReadOnly ? "READ ONLY" : "READ WRITE";
  }
  return text;
}

std::string PostgresDialect::sessionCharacteristicsQuery() const {
  return "SELECT pg_catalog.current_setting('default_transaction_isolation'), "
         "pg_catalog.current_setting('default_transaction_read_only')";
}

// Both settings must be recognized: {"read committed", "off"} gives ReadCommitted and ReadWrite,
// while an unknown level or a read-only value other than exactly "on" or "off" gives nullopt.
std::optional<TransactionModes> PostgresDialect::readSessionCharacteristics(const std::vector<std::string>& row) const {
  if (row.size() < 2) return std::nullopt;
  TransactionModes modes;
  for (const auto& known : kIsolationLevels)
    if (row[0] == known.setting) modes.isolation = known.level;
  if (row[1] == "on") modes.access = AccessMode::ReadOnly;
  if (row[1] == "off") modes.access = AccessMode::ReadWrite;
  if (modes.isolation == IsolationLevel::Unset || modes.access == AccessMode::Unset) return std::nullopt;
  return modes;
}

// A MySQL client reads a time as character data. Long text stays long: a client that reads long
// columns in pieces (by SQLGetData, up to its own limit) learns that from the type alone, and
// would cut a value of a column described as a plain varchar at the size it was told. The select
// list's rewritten times and timestamps arrive as sized varchars already.
SQLSMALLINT PostgresDialect::describedColumnType(SQLSMALLINT type) const {
  if (type == SQL_TIME || type == SQL_TYPE_TIME) return SQL_VARCHAR;
  return type;
}

ParameterDescription PostgresDialect::describedParameter(SQLSMALLINT type) const {
  if (type == SQL_TIMESTAMP || type == SQL_TYPE_TIMESTAMP)
    return {SQL_VARCHAR, false, "// postgres timestamp, returning SQL_VARCHAR value"};
  if (type == SQL_GUID) return {SQL_VARCHAR, true, "// postgres guid, returning SQL_VARCHAR value"};
  return {type, false, {}};
}

DriverText PostgresDialect::identityQueryText(std::string_view schema, std::string_view table) {
  DriverText query(
      "SELECT a.attname, a.attidentity FROM pg_class c JOIN pg_attribute a ON a.attrelid = c.oid JOIN pg_type t "
      "ON a.atttypid = t.oid LEFT JOIN pg_catalog.pg_constraint r ON c.oid = r.conrelid AND r.conname = "
      "a.attname WHERE c.relname = ");
  query.value(table);
  query += " AND a.attnum > 0";
  // Without a schema, a table of that name in any schema matches.
  if (!schema.empty()) {
    query += " AND c.relnamespace = (SELECT oid FROM pg_namespace WHERE nspname = ";
    query.value(schema);
    query += ")";
  }
  return query;
}

IdentityColumnsQuery PostgresDialect::identityColumnsQuery(std::string_view schema, std::string_view table) const {
  // Below major 10 the query is empty.
  if (majorVersion() < kFirstIdentityVersion) return {};
  return {identityQueryText(schema, table), true};
}

bool PostgresDialect::isSequenceDefault(const std::string& shownDefault) {
  // The match is case-sensitive and may sit anywhere in the default, such as inside a cast.
  return shownDefault.size() > 7 && shownDefault.find("nextval(") != std::string::npos;
}

bool PostgresDialect::defaultMakesIdentity(const std::string& shownDefault) const {
  // Adds defaults that begin with NEXTVAL( in any letter case, such as "NextVal('s')".
  return isSequenceDefault(shownDefault) || upperInLocale(shownDefault).starts_with("NEXTVAL(");
}

DriverText PostgresDialect::columnsQuery(const ColumnsCatalogRequest& request) const {
  if (majorVersion() < kFirstIdentityVersion) return {};
  // The request is copied so that the caller's is not changed while this dialect's major version
  // and Columns_Null_Catalog choice are filled in.
  ColumnsCatalogRequest versioned = request;
  versioned.majorVersion = majorVersion();
  versioned.nullCatalog = columnsNullCatalog_;
  return buildColumnsCatalogQuery(versioned);
}

void PostgresDialect::completeColumnsQueryRow(FrontColumnsRow& row, bool odbc3) const {
  completeColumnsCatalogRow(row, odbc3);
}

void PostgresDialect::correctColumnsRow(FrontColumnsRow& row, bool odbc3) const { row.applyPostgresCorrections(odbc3); }

}  // namespace tarnwell
