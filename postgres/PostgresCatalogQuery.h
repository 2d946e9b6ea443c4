#pragma once
// The SQL texts over pg_catalog (and information_schema) that answer the ODBC catalog functions
// of a PostgreSQL statement. The texts change with the server version (schemas arrived in 7.3),
// with the ODBC version of the application and with the Columns_Null_Catalog setting.
//
// Every client-supplied name reaches this class only as EscapedText, so nothing typed by a client
// can end a quoted literal; the caller decides how to escape (the session's own rules).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "framework/Odbc.h"
#include "postgres/PostgresTableTypes.h"

namespace tarnwell {

// A text already made safe to stand between single quotes in the session's SQL.
struct EscapedText {
  std::string body;
  [[nodiscard]] bool given() const noexcept { return !body.empty(); }
};

// Server versions at which the catalog texts change (major*10000 + minor*100 + patch).
inline constexpr std::int32_t kServerVersionSchemas = 70300;
inline constexpr std::int32_t kServerVersionInformationSchema = 70400;
inline constexpr std::int32_t kServerVersionNoAdsrc = 120000;

struct PostgresCatalogContext {
  std::int32_t serverVersion = 0;
  bool odbc3 = true;                // ODBC 3 date/time codes and SQLColumns' 18 columns
  bool columnsNullCatalog = false;  // SQLColumns reports a null TABLE_CAT
  EscapedText databaseName;         // written as TABLE_CAT / PROCEDURE_CAT
};

class PostgresCatalogQuery {
 public:
  explicit PostgresCatalogQuery(PostgresCatalogContext context) : context_(std::move(context)) {}

  // Servers before 7.4 have no information_schema: no text, the empty result stands.
  [[nodiscard]] std::optional<std::string> columnPrivileges(const EscapedText& schema, const EscapedText& table,
                                                            const EscapedText& column) const;
  [[nodiscard]] std::string columns(const EscapedText& schema, const EscapedText& table,
                                    const EscapedText& column) const;
  [[nodiscard]] std::string primaryKeys(const EscapedText& schema, const EscapedText& table) const;
  [[nodiscard]] std::string procedures(const EscapedText& schema, const EscapedText& procedure) const;
  [[nodiscard]] std::string statistics(const EscapedText& schema, const EscapedText& table, SQLUSMALLINT unique) const;
  // The schema list of SQLTables; servers before 7.3 have no schemas.
  [[nodiscard]] std::optional<std::string> schemaList() const;
  // `viewTypeName` is what views carry as TABLE_TYPE ("VIEW", or "TABLE" for hosts that want it).
  [[nodiscard]] std::string tables(const EscapedText& schema, const EscapedText& table, PostgresTableTypes wanted,
                                   std::string_view viewTypeName) const;

 private:
  [[nodiscard]] bool hasSchemas() const noexcept { return context_.serverVersion >= kServerVersionSchemas; }

  PostgresCatalogContext context_;
};

}  // namespace tarnwell
