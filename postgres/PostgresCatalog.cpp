// The catalog functions of a PostgreSQL statement. Most run one SQL text over the server's system
// catalogs (PostgresCatalogQuery) and hand the server's result to the client as it comes; the
// catalog and type lists of SQLTables, SQLTablePrivileges and SQLSpecialColumns are built here.
//
// Every call follows one frame: refuse a closed connection with 08S01, start the long-query timer,
// let the base operation set up the empty result of the function, then build and run the text and
// log the call when it succeeded.
#include <libpq-fe.h>

#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "framework/handles/Environment.h"
#include "framework/text/TextUtil.h"
#include "postgres/PostgresCatalogQuery.h"
#include "postgres/PostgresConnection.h"
#include "postgres/PostgresStatement.h"
#include "postgres/PostgresTableTypes.h"

namespace tarnwell {

namespace {

constexpr SQLSMALLINT kScopeSession = SQL_SCOPE_SESSION;
constexpr SQLSMALLINT kPseudoColumn = SQL_PC_PSEUDO;
constexpr const char* kPrivileges[] = {"SELECT", "INSERT", "UPDATE", "DELETE"};
constexpr const char* kTableTypeRows[] = {"TABLE", "SYSTEM TABLE", "VIEW"};

PostgresConnection& connectionOf(const PostgresStatement& statement) {
  return *static_cast<PostgresConnection*>(statement.getConnection());
}

[[nodiscard]] SQLRETURN refuseWhenClosed(PostgresStatement& statement) {
  if (statement.getConnection()->isConnected()) return SQL_SUCCESS;
  return statement.getDiagnosticHeader().fail("08S01");
}

void startTimer(PostgresStatement& statement) {
  if (statement.getConnection()->isQueryLogOn()) statement.startQueryTimer();
}

void logCall(PostgresStatement& statement, SQLRETURN rc, const std::string& label) {
  if (succeeded(rc) && statement.getConnection()->isQueryLogOn()) statement.logLongQuery(label);
}

// Client names go into the SQL text only through libpq's escaping, which knows the session's
// encoding and whether backslashes are literal: a name can never end its literal early.
[[nodiscard]] SQLRETURN escape(PostgresStatement& statement, const std::string& text, EscapedText& out) {
  out.body.clear();
  if (text.empty()) return SQL_SUCCESS;
  PGconn* conn = connectionOf(statement).getPgConn();
  if (conn == nullptr) {
    return statement.getDiagnosticHeader().fail("08S01");
  }
  std::vector<char> buffer(text.size() * 2 + 1);
  int error = 0;
  const size_t length = PQescapeStringConn(conn, buffer.data(), text.data(), text.size(), &error);
  if (error != 0) {
    std::string message = "Invalid character in a catalog argument: ";
    message += PQerrorMessage(conn);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) message.pop_back();
    return statement.getDiagnosticHeader().fail("HY000", 0, message.c_str());
  }
  out.body.assign(buffer.data(), length);
  return SQL_SUCCESS;
}

// Escapes several arguments; the first failure stops.
[[nodiscard]] SQLRETURN escapeAll(PostgresStatement& statement,
                                  std::initializer_list<std::pair<const std::string*, EscapedText*>> pairs) {
  for (const auto& [text, out] : pairs) {
    const SQLRETURN rc = escape(statement, *text, *out);
    if (rc != SQL_SUCCESS) return rc;
  }
  return SQL_SUCCESS;
}

[[nodiscard]] SQLRETURN catalogQuery(PostgresStatement& statement, std::optional<PostgresCatalogQuery>& query) {
  EscapedText database;
  const SQLRETURN rc = escape(statement, statement.getConnection()->getDatabaseName(), database);
  if (rc != SQL_SUCCESS) return rc;
  const Environment* environment = statement.getEnvironment();
  const bool odbc3 = environment == nullptr || environment->getOdbcVersion() == SQL_OV_ODBC3;
  query.emplace(PostgresCatalogContext{statement.getServerVersion(), odbc3, statement.getColumnsNullCatalog(),
                                       std::move(database)});
  return SQL_SUCCESS;
}

// The server's result replaces the empty one; its columns are described as the server reports them.
[[nodiscard]] SQLRETURN runCatalogText(PostgresStatement& statement, const std::string& text) {
  return statement.executeFinalizedQuery(text, 0);
}

}  // namespace

SQLRETURN PostgresStatement::columnPrivileges(const SQLCHAR* catalog, SQLSMALLINT catalogLength, const SQLCHAR* schema,
                                              SQLSMALLINT schemaLength, const SQLCHAR* table, SQLSMALLINT tableLength,
                                              const SQLCHAR* column, SQLSMALLINT columnLength) {
  const ServerLock server = getConnection()->lockServer();
  if (refuseWhenClosed(*this) != SQL_SUCCESS) return SQL_ERROR;
  startTimer(*this);
  const std::string schemaText = makeString(schema, schemaLength);
  const std::string tableText = makeString(table, tableLength);
  const std::string columnText = makeString(column, columnLength);
  SQLRETURN rc = Statement::columnPrivileges(catalog, catalogLength, schema, schemaLength, table, tableLength, column,
                                             columnLength);
  std::optional<PostgresCatalogQuery> query;
  EscapedText s, t, c;
  if (SQLRETURN prepared = catalogQuery(*this, query); prepared != SQL_SUCCESS) return prepared;
  if (SQLRETURN escaped = escapeAll(*this, {{&schemaText, &s}, {&tableText, &t}, {&columnText, &c}});
      escaped != SQL_SUCCESS)
    return escaped;
  if (const auto text = query->columnPrivileges(s, t, c)) rc = runCatalogText(*this, *text);
  logCall(*this, rc, "SQLColumnPrivileges: " + tableText);
  return rc;
}

SQLRETURN PostgresStatement::columns(const SQLCHAR* catalog, SQLSMALLINT catalogLength, const SQLCHAR* schema,
                                     SQLSMALLINT schemaLength, const SQLCHAR* table, SQLSMALLINT tableLength,
                                     const SQLCHAR* column, SQLSMALLINT columnLength) {
  const ServerLock server = getConnection()->lockServer();
  if (refuseWhenClosed(*this) != SQL_SUCCESS) return SQL_ERROR;
  startTimer(*this);
  const std::string schemaText = makeString(schema, schemaLength);
  const std::string tableText = makeString(table, tableLength);
  const std::string columnText = makeString(column, columnLength);
  (void)Statement::columns(catalog, catalogLength, schema, schemaLength, table, tableLength, column, columnLength);
  std::optional<PostgresCatalogQuery> query;
  EscapedText s, t, c;
  if (SQLRETURN prepared = catalogQuery(*this, query); prepared != SQL_SUCCESS) return prepared;
  if (SQLRETURN escaped = escapeAll(*this, {{&schemaText, &s}, {&tableText, &t}, {&columnText, &c}});
      escaped != SQL_SUCCESS)
    return escaped;
  const SQLRETURN rc = runCatalogText(*this, query->columns(s, t, c));
  logCall(*this, rc, "SQLColumns: " + tableText);
  return rc;
}

SQLRETURN PostgresStatement::primaryKeys(const SQLCHAR* catalog, SQLSMALLINT catalogLength, const SQLCHAR* schema,
                                         SQLSMALLINT schemaLength, const SQLCHAR* table, SQLSMALLINT tableLength) {
  const ServerLock server = getConnection()->lockServer();
  if (refuseWhenClosed(*this) != SQL_SUCCESS) return SQL_ERROR;
  startTimer(*this);
  const std::string schemaText = makeString(schema, schemaLength);
  const std::string tableText = makeString(table, tableLength);
  (void)Statement::primaryKeys(catalog, catalogLength, schema, schemaLength, table, tableLength);
  std::optional<PostgresCatalogQuery> query;
  EscapedText s, t;
  if (SQLRETURN prepared = catalogQuery(*this, query); prepared != SQL_SUCCESS) return prepared;
  if (SQLRETURN escaped = escapeAll(*this, {{&schemaText, &s}, {&tableText, &t}}); escaped != SQL_SUCCESS)
    return escaped;
  const SQLRETURN rc = runCatalogText(*this, query->primaryKeys(s, t));
  logCall(*this, rc, "SQLPrimaryKeys: " + tableText);
  return rc;
}

SQLRETURN PostgresStatement::procedures(const SQLCHAR* catalog, SQLSMALLINT catalogLength, const SQLCHAR* schema,
                                        SQLSMALLINT schemaLength, const SQLCHAR* procedure,
                                        SQLSMALLINT procedureLength) {
  const ServerLock server = getConnection()->lockServer();
  if (refuseWhenClosed(*this) != SQL_SUCCESS) return SQL_ERROR;
  startTimer(*this);
  const std::string schemaText = makeString(schema, schemaLength);
  const std::string procedureText = makeString(procedure, procedureLength);
  (void)Statement::procedures(catalog, catalogLength, schema, schemaLength, procedure, procedureLength);
  std::optional<PostgresCatalogQuery> query;
  EscapedText s, p;
  if (SQLRETURN prepared = catalogQuery(*this, query); prepared != SQL_SUCCESS) return prepared;
  if (SQLRETURN escaped = escapeAll(*this, {{&schemaText, &s}, {&procedureText, &p}}); escaped != SQL_SUCCESS)
    return escaped;
  const SQLRETURN rc = runCatalogText(*this, query->procedures(s, p));
  logCall(*this, rc, "SQLProcedures");
  return rc;
}

SQLRETURN PostgresStatement::statistics(const SQLCHAR* catalog, SQLSMALLINT catalogLength, const SQLCHAR* schema,
                                        SQLSMALLINT schemaLength, const SQLCHAR* table, SQLSMALLINT tableLength,
                                        SQLUSMALLINT unique, SQLUSMALLINT reserved) {
  const ServerLock server = getConnection()->lockServer();
  if (refuseWhenClosed(*this) != SQL_SUCCESS) return SQL_ERROR;
  startTimer(*this);
  const std::string schemaText = makeString(schema, schemaLength);
  const std::string tableText = makeString(table, tableLength);
  (void)Statement::statistics(catalog, catalogLength, schema, schemaLength, table, tableLength, unique, reserved);
  std::optional<PostgresCatalogQuery> query;
  EscapedText s, t;
  if (SQLRETURN prepared = catalogQuery(*this, query); prepared != SQL_SUCCESS) return prepared;
  if (SQLRETURN escaped = escapeAll(*this, {{&schemaText, &s}, {&tableText, &t}}); escaped != SQL_SUCCESS)
    return escaped;
  const SQLRETURN rc = runCatalogText(*this, query->statistics(s, t, unique));
  logCall(*this, rc, "SQLStatistics: " + tableText);
  return rc;
}

SQLRETURN PostgresStatement::tables(const SQLCHAR* catalog, SQLSMALLINT catalogLength, const SQLCHAR* schema,
                                    SQLSMALLINT schemaLength, const SQLCHAR* table, SQLSMALLINT tableLength,
                                    const SQLCHAR* tableType, SQLSMALLINT tableTypeLength) {
  const ServerLock server = getConnection()->lockServer();
  if (refuseWhenClosed(*this) != SQL_SUCCESS) return SQL_ERROR;
  startTimer(*this);
  const std::string catalogText = makeString(catalog, catalogLength);
  const std::string schemaText = makeString(schema, schemaLength);
  const std::string tableText = makeString(table, tableLength);
  const std::string typeText = makeString(tableType, tableTypeLength);
  const SQLRETURN base =
      Statement::tables(catalog, catalogLength, schema, schemaLength, table, tableLength, tableType, tableTypeLength);
  const bool onlyCatalog = schemaText.empty() && tableText.empty();

  // The lists built here need the empty result the base set up.
  if (catalogText == "%" && onlyCatalog && typeText.empty()) {
    if (failed(base)) return base;
    addTablesRow(std::string(getConnection()->getDatabaseName()), std::nullopt, std::nullopt, "", std::nullopt);
    return SQL_SUCCESS;
  }
  if (catalogText.empty() && onlyCatalog && typeText == "%") {
    if (failed(base)) return base;
    for (const char* type : kTableTypeRows) addTablesRow(std::nullopt, std::nullopt, std::nullopt, type, std::nullopt);
    return SQL_SUCCESS;
  }

  std::optional<PostgresCatalogQuery> query;
  if (SQLRETURN prepared = catalogQuery(*this, query); prepared != SQL_SUCCESS) return prepared;
  if (catalogText.empty() && schemaText == "%" && tableText.empty() && typeText.empty()) {
    const auto schemas = query->schemaList();
    if (!schemas) return base;  // no schemas before 7.3: the empty list stands
    const SQLRETURN rc = runCatalogText(*this, *schemas);
    logCall(*this, rc, "SQLTables");
    return rc;
  }
  EscapedText s, t;
  if (SQLRETURN escaped = escapeAll(*this, {{&schemaText, &s}, {&tableText, &t}}); escaped != SQL_SUCCESS)
    return escaped;
  const bool includeViews = getIncludeViews();
  const PostgresTableTypes wanted = PostgresTableTypes::parse(typeText, includeViews);
  const Environment* environment = getEnvironment();
  const std::string application = environment != nullptr ? environment->getApplicationName() : std::string();
  const SQLRETURN rc = runCatalogText(*this, query->tables(s, t, wanted, viewTypeName(includeViews, application)));
  logCall(*this, rc, "SQLTables");
  return rc;
}

SQLRETURN PostgresStatement::tablePrivileges(const SQLCHAR* catalog, SQLSMALLINT catalogLength, const SQLCHAR* schema,
                                             SQLSMALLINT schemaLength, const SQLCHAR* table, SQLSMALLINT tableLength) {
  const ServerLock server = getConnection()->lockServer();
  if (refuseWhenClosed(*this) != SQL_SUCCESS) return SQL_ERROR;
  startTimer(*this);
  const std::string schemaText = makeString(schema, schemaLength);
  const std::string tableText = makeString(table, tableLength);
  const SQLRETURN rc = Statement::tablePrivileges(catalog, catalogLength, schema, schemaLength, table, tableLength);
  // The server is not asked: the four privileges are reported for the name as given.
  const char* user = getConnection()->getUserName();
  for (const char* privilege : kPrivileges)
    addTablePrivilegesRow(std::nullopt, schemaText, tableText, std::string("_SYSTEM"), user != nullptr ? user : "",
                          privilege, std::string("NO"));
  logCall(*this, rc, "SQLTablePrivileges: " + tableText);
  return rc;
}

SQLRETURN PostgresStatement::specialColumns(SQLUSMALLINT identifierType, const SQLCHAR* catalog,
                                            SQLSMALLINT catalogLength, const SQLCHAR* schema, SQLSMALLINT schemaLength,
                                            const SQLCHAR* table, SQLSMALLINT tableLength, SQLUSMALLINT scope,
                                            SQLUSMALLINT nullable) {
  const ServerLock server = getConnection()->lockServer();
  if (refuseWhenClosed(*this) != SQL_SUCCESS) return SQL_ERROR;
  startTimer(*this);
  const std::string tableText = makeString(table, tableLength);
  const SQLRETURN rc = Statement::specialColumns(identifierType, catalog, catalogLength, schema, schemaLength, table,
                                                 tableLength, scope, nullable);
  if (identifierType != SQL_BEST_ROWID || failed(rc)) return rc;

  // The oid pseudo column stands for any relation that SQLTables finds; a statement of its own
  // asks, so that neither its result nor its diagnostics reach this one.
  std::unique_ptr<Statement> probe(getConnection()->createStatement());
  if (probe && succeeded(probe->tables(catalog, catalogLength, schema, schemaLength, table, tableLength, nullptr, 0)) &&
      succeeded(probe->fetch())) {
    addSpecialColumnsRow(kScopeSession, "oid", SQL_INTEGER, "oid", 10, 4, 0, kPseudoColumn);
  }
  logCall(*this, rc, "SQLSpecialColumns: " + tableText);
  return rc;
}

}  // namespace tarnwell
