// The catalog functions of a PostgreSQL statement. Most run one SQL text over the server's system
// catalogs (PostgresCatalogQuery) and hand the server's result to the client as it comes; the
// catalog and type lists of SQLTables, SQLTablePrivileges and SQLSpecialColumns are built here.
//
// Every call follows one frame: refuse a closed connection with 08S01, start the long-query timer,
// let the base operation set up the empty result of the function, then build and run the text and
// log the call when it succeeded.
#include <libpq-fe.h>

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "framework/descriptors/Descriptor.h"
#include "framework/descriptors/DescriptorRecord.h"
#include "framework/handles/Environment.h"
#include "framework/text/CatalogIdentifier.h"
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

[[nodiscard]] PostgresCatalogQuery catalogQuery(const PostgresStatement& statement) {
  const Environment* environment = statement.getEnvironment();
  const bool odbc3 = environment == nullptr || environment->getOdbcVersion() == SQL_OV_ODBC3;
  return PostgresCatalogQuery(
      PostgresCatalogContext{statement.getServerVersion(), odbc3, statement.getColumnsNullCatalog(),
                             statement.getConnection()->getDatabaseName(), statement.getMetadataId() != SQL_FALSE});
}

// The name arguments of one call as the statement reads them. With SQL_ATTR_METADATA_ID on each is
// an identifier: its quotes and letter case are resolved here as the server reads a name (an
// unquoted one in lower case), and the texts compare the name exactly. Otherwise each is the text
// the client gave, a pattern or a name as ODBC has that argument. An identifier that reads as no
// name at all ("" or blanks) names nothing: the call finds nothing.
class CallArguments {
 public:
  explicit CallArguments(const PostgresStatement& statement) noexcept
      : identifiers_(statement.getMetadataId() != SQL_FALSE) {}

  [[nodiscard]] std::string read(const SQLCHAR* text, SQLSMALLINT length) {
    std::string given = makeString(text, length);
    if (!identifiers_ || given.empty()) return given;
    std::string name = readCatalogIdentifier(given, UnquotedNameCase::Lower).name;
    if (name.empty()) namesNothing_ = true;
    return name;
  }
  // A table argument's texts: a name where ODBC takes the argument as one (or it is an identifier),
  // else a pattern.
  [[nodiscard]] RelationNameTexts tableTexts(const std::string& table, bool pattern) const {
    return pattern && !identifiers_ ? relationNamePattern(table) : relationNameOnly(table);
  }
  [[nodiscard]] bool namesNothing() const noexcept { return namesNothing_; }

 private:
  bool identifiers_;
  bool namesNothing_ = false;
};

// The server's result replaces the empty one; its columns are described as the server reports them,
// under the names the base gave them: ODBC's, in upper case, and ODBC 2's for an ODBC 2 application
// (the server lowers the names of a text's columns, Redshift even when they are quoted).
[[nodiscard]] SQLRETURN runKeepingNames(PostgresStatement& statement, const DriverText& text) {
  Descriptor* ird = statement.getImpRowDesc();
  std::vector<std::string> names;
  names.reserve(static_cast<std::size_t>(ird->getCount()));
  for (SQLSMALLINT column = 1; column <= ird->getCount(); ++column) names.push_back(ird->getRecord(column)->getName());
  const SQLRETURN rc = statement.runCatalogText(text);
  if (succeeded(rc) && ird->getCount() == static_cast<SQLSMALLINT>(names.size())) {
    for (SQLSMALLINT column = 1; column <= ird->getCount(); ++column)
      static_cast<void>(ird->getRecord(column)->setName(std::move(names[static_cast<std::size_t>(column - 1)])));
  }
  return rc;
}

// Whether the text that just ran found no row.
[[nodiscard]] bool foundNothing(const PostgresStatement& statement) {
  const PGresult* result = statement.getResult();
  return result != nullptr && PQntuples(result) == 0;
}

// The frame every catalog call shares: one caller at a time on the connection, 08S01 for a closed
// one, the long-query timer, and the log line of a call that succeeded. The body does the call's
// own work and names it for the log; a body that leaves the name empty is not logged.
template <typename Body>
[[nodiscard]] SQLRETURN inCatalogFrame(PostgresStatement& statement, Body&& body) {
  const ServerLock server = statement.getConnection()->lockServer();
  if (refuseWhenClosed(statement) != SQL_SUCCESS) return SQL_ERROR;
  startTimer(statement);
  std::string label;
  const SQLRETURN rc = body(label);
  if (!label.empty()) logCall(statement, rc, label);
  return rc;
}

// The calls that ask the server: the text `build` makes of the arguments runs in place of the empty
// result the base set up. A builder that finds nothing to ask (an absent text) leaves the base's
// answer.
template <typename Build>
[[nodiscard]] SQLRETURN askServer(PostgresStatement& statement, SQLRETURN base, Build&& build) {
  const std::optional<DriverText> text = build(catalogQuery(statement));
  return text ? runKeepingNames(statement, *text) : base;
}

// The calls about one table: `build` makes the text for the schema pattern and the table
// argument's texts. A name that found nothing as written or in lower case is looked for once more
// in any case.
template <typename Build>
[[nodiscard]] SQLRETURN askServerAboutTable(PostgresStatement& statement, const std::string& schema,
                                            const std::string& table, RelationNameTexts read, Build&& build) {
  const PostgresCatalogQuery query = catalogQuery(statement);
  RelationNameFilter filter{table, std::move(read.name), std::move(read.pattern), std::move(read.sieve)};
  filter.exact = statement.getMetadataId() != SQL_FALSE;
  SQLRETURN rc = runKeepingNames(statement, build(query, schema, filter));
  if (succeeded(rc) && query.asksAgainInAnyCase(filter) && foundNothing(statement)) {
    filter.anyCase = true;
    rc = runKeepingNames(statement, build(query, schema, filter));
  }
  return rc;
}

}  // namespace

SQLRETURN PostgresStatement::columnPrivileges(const SQLCHAR* catalog, SQLSMALLINT catalogLength, const SQLCHAR* schema,
                                              SQLSMALLINT schemaLength, const SQLCHAR* table, SQLSMALLINT tableLength,
                                              const SQLCHAR* column, SQLSMALLINT columnLength) {
  return inCatalogFrame(*this, [&](std::string& label) {
    CallArguments arguments(*this);
    const std::string schemaText = arguments.read(schema, schemaLength);
    const std::string tableText = arguments.read(table, tableLength);
    const std::string columnText = arguments.read(column, columnLength);
    const SQLRETURN base = Statement::columnPrivileges(catalog, catalogLength, schema, schemaLength, table, tableLength,
                                                       column, columnLength);
    label = "SQLColumnPrivileges: " + tableText;
    if (arguments.namesNothing()) return base;
    return askServer(*this, base, [&](const PostgresCatalogQuery& query) {
      return query.columnPrivileges(schemaText, tableText, columnText);
    });
  });
}

SQLRETURN PostgresStatement::columns(const SQLCHAR* catalog, SQLSMALLINT catalogLength, const SQLCHAR* schema,
                                     SQLSMALLINT schemaLength, const SQLCHAR* table, SQLSMALLINT tableLength,
                                     const SQLCHAR* column, SQLSMALLINT columnLength) {
  return inCatalogFrame(*this, [&](std::string& label) {
    CallArguments arguments(*this);
    const std::string schemaText = arguments.read(schema, schemaLength);
    const std::string tableText = arguments.read(table, tableLength);
    const std::string columnText = arguments.read(column, columnLength);
    const SQLRETURN base =
        Statement::columns(catalog, catalogLength, schema, schemaLength, table, tableLength, column, columnLength);
    label = "SQLColumns: " + tableText;
    if (arguments.namesNothing()) return base;
    return askServer(*this, base, [&](const PostgresCatalogQuery& query) {
      return std::optional<DriverText>(query.columns(schemaText, tableText, columnText));
    });
  });
}

SQLRETURN PostgresStatement::primaryKeys(const SQLCHAR* catalog, SQLSMALLINT catalogLength, const SQLCHAR* schema,
                                         SQLSMALLINT schemaLength, const SQLCHAR* table, SQLSMALLINT tableLength) {
  return inCatalogFrame(*this, [&](std::string& label) {
    CallArguments arguments(*this);
    const std::string schemaText = arguments.read(schema, schemaLength);
    const std::string tableText = arguments.read(table, tableLength);
    // The empty result of the call's shape, which the server's replaces; its names stay.
    const SQLRETURN base = Statement::primaryKeys(catalog, catalogLength, schema, schemaLength, table, tableLength);
    label = "SQLPrimaryKeys: " + tableText;
    // The table is a name: an empty one names no table, where the texts would take it for any.
    if (tableText.empty() || arguments.namesNothing()) return base;
    return askServerAboutTable(*this, schemaText, tableText, arguments.tableTexts(tableText, false),
                               [](const PostgresCatalogQuery& query, const std::string& schema,
                                  const RelationNameFilter& table) { return query.primaryKeys(schema, table); });
  });
}

SQLRETURN PostgresStatement::procedures(const SQLCHAR* catalog, SQLSMALLINT catalogLength, const SQLCHAR* schema,
                                        SQLSMALLINT schemaLength, const SQLCHAR* procedure,
                                        SQLSMALLINT procedureLength) {
  return inCatalogFrame(*this, [&](std::string& label) {
    CallArguments arguments(*this);
    const std::string schemaText = arguments.read(schema, schemaLength);
    const std::string procedureText = arguments.read(procedure, procedureLength);
    const SQLRETURN base =
        Statement::procedures(catalog, catalogLength, schema, schemaLength, procedure, procedureLength);
    label = "SQLProcedures";
    if (arguments.namesNothing()) return base;
    return askServer(*this, base, [&](const PostgresCatalogQuery& query) {
      return std::optional<DriverText>(query.procedures(schemaText, procedureText));
    });
  });
}

SQLRETURN PostgresStatement::statistics(const SQLCHAR* catalog, SQLSMALLINT catalogLength, const SQLCHAR* schema,
                                        SQLSMALLINT schemaLength, const SQLCHAR* table, SQLSMALLINT tableLength,
                                        SQLUSMALLINT unique, SQLUSMALLINT reserved) {
  return inCatalogFrame(*this, [&](std::string& label) {
    CallArguments arguments(*this);
    const std::string schemaText = arguments.read(schema, schemaLength);
    const std::string tableText = arguments.read(table, tableLength);
    // The empty result of the call's shape, which the server's replaces; its names stay.
    const SQLRETURN base =
        Statement::statistics(catalog, catalogLength, schema, schemaLength, table, tableLength, unique, reserved);
    label = "SQLStatistics: " + tableText;
    // The table is a name: an empty one names no table, where the texts would take it for any.
    if (tableText.empty() || arguments.namesNothing()) return base;
    return askServerAboutTable(
        *this, schemaText, tableText, arguments.tableTexts(tableText, false),
        [unique](const PostgresCatalogQuery& query, const std::string& schema, const RelationNameFilter& table) {
          return query.statistics(schema, table, unique);
        });
  });
}

SQLRETURN PostgresStatement::tables(const SQLCHAR* catalog, SQLSMALLINT catalogLength, const SQLCHAR* schema,
                                    SQLSMALLINT schemaLength, const SQLCHAR* table, SQLSMALLINT tableLength,
                                    const SQLCHAR* tableType, SQLSMALLINT tableTypeLength) {
  return inCatalogFrame(*this, [&](std::string& label) {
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
      appendRow({getConnection()->getDatabaseName(), std::nullopt, std::nullopt, "", std::nullopt});
      return SQLRETURN{SQL_SUCCESS};
    }
    if (catalogText.empty() && onlyCatalog && typeText == "%") {
      if (failed(base)) return base;
      for (const char* type : kTableTypeRows) appendRow({std::nullopt, std::nullopt, std::nullopt, type, std::nullopt});
      return SQLRETURN{SQL_SUCCESS};
    }

    if (catalogText.empty() && schemaText == "%" && tableText.empty() && typeText.empty()) {
      // No schemas before 7.3: the empty list stands.
      const std::optional<DriverText> schemas = catalogQuery(*this).schemaList();
      if (!schemas) return base;
      label = "SQLTables";
      return runKeepingNames(*this, *schemas);
    }
    label = "SQLTables";
    const bool includeViews = getIncludeViews();
    const Environment* environment = getEnvironment();
    const std::string application = environment != nullptr ? environment->getApplicationName() : std::string();
    const PostgresTableTypes wanted = PostgresTableTypes::parse(typeText, includeViews);
    CallArguments arguments(*this);
    const std::string schemaName = arguments.read(schema, schemaLength);
    const std::string tableName = arguments.read(table, tableLength);
    if (arguments.namesNothing()) return base;
    return askServerAboutTable(
        *this, schemaName, tableName, arguments.tableTexts(tableName, true),
        [&](const PostgresCatalogQuery& query, const std::string& schema, const RelationNameFilter& table) {
          return query.tables(schema, table, wanted, viewTypeName(includeViews, application));
        });
  });
}

SQLRETURN PostgresStatement::tablePrivileges(const SQLCHAR* catalog, SQLSMALLINT catalogLength, const SQLCHAR* schema,
                                             SQLSMALLINT schemaLength, const SQLCHAR* table, SQLSMALLINT tableLength) {
  return inCatalogFrame(*this, [&](std::string& label) {
    const std::string schemaText = makeString(schema, schemaLength);
    const std::string tableText = makeString(table, tableLength);
    const SQLRETURN rc = Statement::tablePrivileges(catalog, catalogLength, schema, schemaLength, table, tableLength);
    // The server is not asked: the four privileges are reported for the name as given.
    const char* user = getConnection()->getUserName();
    for (const char* privilege : kPrivileges)
      appendRow({std::nullopt, schemaText, tableText, "_SYSTEM", user != nullptr ? user : "", privilege, "NO"});
    label = "SQLTablePrivileges: " + tableText;
    return rc;
  });
}

SQLRETURN PostgresStatement::specialColumns(SQLUSMALLINT identifierType, const SQLCHAR* catalog,
                                            SQLSMALLINT catalogLength, const SQLCHAR* schema, SQLSMALLINT schemaLength,
                                            const SQLCHAR* table, SQLSMALLINT tableLength, SQLUSMALLINT scope,
                                            SQLUSMALLINT nullable) {
  return inCatalogFrame(*this, [&](std::string& label) {
    const SQLRETURN rc = Statement::specialColumns(identifierType, catalog, catalogLength, schema, schemaLength, table,
                                                   tableLength, scope, nullable);
    if (identifierType != SQL_BEST_ROWID || failed(rc)) return rc;
    CallArguments arguments(*this);
    const std::string schemaText = arguments.read(schema, schemaLength);
    const std::string tableText = arguments.read(table, tableLength);
    label = "SQLSpecialColumns: " + tableText;
    if (tableText.empty() || arguments.namesNothing()) return rc;

    // The best row id is the oid pseudo column of a table that has one; a client builds its updates
    // from it, so a table without one (every table from PostgreSQL 12 on) gets no row. The name is
    // a name, whose "_" and "%" are no wildcards; a statement of its own asks, so that neither its
    // result nor its diagnostics reach this one.
    if (!tablesMayHaveOids(getServerVersion())) return rc;
    const std::unique_ptr<Statement> probe(getConnection()->createStatement());
    auto* postgresProbe = dynamic_cast<PostgresStatement*>(probe.get());
    if (postgresProbe != nullptr) static_cast<void>(postgresProbe->setMetadataId(getMetadataId()));
    if (postgresProbe != nullptr &&
        succeeded(askServerAboutTable(
            *postgresProbe, schemaText, tableText, arguments.tableTexts(tableText, false),
            [](const PostgresCatalogQuery& query, const std::string& schemaPattern, const RelationNameFilter& name) {
              return query.tableWithOids(schemaPattern, name);
            })) &&
        !foundNothing(*postgresProbe)) {
      appendRow({kScopeSession, "oid", SQL_INTEGER, "oid", 10, 4, 0, kPseudoColumn});
    }
    return rc;
  });
}

}  // namespace tarnwell
