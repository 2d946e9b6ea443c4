#pragma once
// The SQL texts over pg_catalog (and information_schema) that answer the ODBC catalog functions
// of a PostgreSQL statement. The texts change with the server version (schemas arrived in 7.3),
// with the ODBC version of the application and with the Columns_Null_Catalog setting.
//
// Every name, pattern and the database's name is a value of the text (DriverText), never a part of
// it: the statement that runs the text sends each beside it, or writes it in as the session reads it.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "framework/Odbc.h"
#include "framework/text/DriverText.h"
#include "postgres/PostgresTableTypes.h"

namespace tarnwell {

// A client's argument; empty means "not given".
using CatalogArgument = std::string;

// A client's table argument as the catalog texts read it. From PostgreSQL 10 on a name without
// wildcards is looked up through pg_class's index on relation names: the relation named exactly
// so, or in lower case, which is what the server makes of an unquoted name. Only when that finds
// nothing does the caller ask again in any case (`anyCase`). A pattern with wildcards, and a name
// in any case, are matched after a cheap comparison of bytes (the sieve) that leaves few names to
// lower. Any case means the ASCII letters only, on both sides, so that a name beyond ASCII is found
// as it is spelled. Older servers and Redshift get `given`, the argument as the client wrote it, in
// a LIKE in any case.
//
// An identifier (the statement's SQL_ATTR_METADATA_ID on) is a name read `exact`ly: the relation of
// that name, letter for letter, never in another case.
struct RelationNameFilter {
  CatalogArgument given;
  CatalogArgument name;     // the argument read as a plain name; empty when it is a pattern
  CatalogArgument pattern;  // the argument as a search pattern; empty when it is a name
  CatalogArgument sieve;    // caseBlindSieve of the pattern (of the name escaped as one); may be empty
  bool anyCase = false;
  bool exact = false;
};

// The texts of a RelationNameFilter, before escaping, for a search-pattern argument (SQLTables): a
// pattern that holds no unescaped wildcard names one relation.
struct RelationNameTexts {
  std::string name;
  std::string pattern;
  std::string sieve;
};
[[nodiscard]] RelationNameTexts relationNamePattern(std::string_view argument);
// For an argument that ODBC takes as a name, not a pattern (SQLPrimaryKeys, SQLStatistics,
// SQLSpecialColumns), and for an identifier: the name as it stands, "_", "%" and "\" included. A
// client that escaped it as a pattern names another table, which a name must never find in its
// place: table a\_b is not a_b.
[[nodiscard]] RelationNameTexts relationNameOnly(std::string_view argument);

// Server versions at which the catalog texts change (major*10000 + minor*100 + patch).
inline constexpr std::int32_t kServerVersionSchemas = 70300;
inline constexpr std::int32_t kServerVersionInformationSchema = 70400;
// Matching in ASCII case through the name index (collations in expressions, LATERAL); Redshift
// reports 8.0 and keeps the texts of before.
inline constexpr std::int32_t kServerVersionIndexedNames = 100000;
inline constexpr std::int32_t kServerVersionIncludedColumns = 110000;
inline constexpr std::int32_t kServerVersionNoAdsrc = 120000;
// Tables without an oid column arrived in 7.2 (WITHOUT OIDS); from 12 on no table has one.
inline constexpr std::int32_t kServerVersionOptionalOids = 70200;
inline constexpr std::int32_t kServerVersionNoOids = 120000;
[[nodiscard]] constexpr bool tablesMayHaveOids(std::int32_t serverVersion) noexcept {
  return serverVersion < kServerVersionNoOids;
}

struct PostgresCatalogContext {
  std::int32_t serverVersion = 0;
  bool odbc3 = true;                // ODBC 3 date/time codes and SQLColumns' 18 columns
  bool columnsNullCatalog = false;  // SQLColumns reports a null TABLE_CAT
  std::string databaseName;         // TABLE_CAT / PROCEDURE_CAT
  // The arguments are identifiers (SQL_ATTR_METADATA_ID), each read already (CatalogIdentifier.h):
  // every one names its object exactly, patterns included. Otherwise a schema, table or column
  // argument that ODBC takes as a name is compared whole, in any case, and a pattern with LIKE.
  bool identifiers = false;
};

class PostgresCatalogQuery {
 public:
  explicit PostgresCatalogQuery(PostgresCatalogContext context) : context_(std::move(context)) {}

  // Servers before 7.4 have no information_schema: no text, the empty result stands.
  [[nodiscard]] std::optional<DriverText> columnPrivileges(const CatalogArgument& schema, const CatalogArgument& table,
                                                           const CatalogArgument& column) const;
  [[nodiscard]] DriverText columns(const CatalogArgument& schema, const CatalogArgument& table,
                                   const CatalogArgument& column) const;
  // The primary key of the table, whatever its constraint is called, in key order.
  [[nodiscard]] DriverText primaryKeys(const CatalogArgument& schema, const RelationNameFilter& table) const;
  [[nodiscard]] DriverText procedures(const CatalogArgument& schema, const CatalogArgument& procedure) const;
  // Each column of an index is a row of its own, numbered in index order.
  [[nodiscard]] DriverText statistics(const CatalogArgument& schema, const RelationNameFilter& table,
                                      SQLUSMALLINT unique) const;
  // The schema list of SQLTables; servers before 7.3 have no schemas.
  [[nodiscard]] std::optional<DriverText> schemaList() const;
  // `viewTypeName` is what views carry as TABLE_TYPE ("VIEW", or "TABLE" for hosts that want it).
  [[nodiscard]] DriverText tables(const CatalogArgument& schema, const RelationNameFilter& table,
                                  PostgresTableTypes wanted, std::string_view viewTypeName) const;
  // A row when SQLTables would list a table by that name that has an oid column; for servers whose
  // tables may have one (tablesMayHaveOids).
  [[nodiscard]] DriverText tableWithOids(const CatalogArgument& schema, const RelationNameFilter& table) const;
  // Whether a text for `table` that found nothing is to be asked again in any case.
  [[nodiscard]] bool asksAgainInAnyCase(const RelationNameFilter& table) const noexcept {
    return indexedNames() && !table.name.empty() && !table.anyCase && !table.exact;
  }

 private:
  [[nodiscard]] bool hasSchemas() const noexcept { return context_.serverVersion >= kServerVersionSchemas; }
  [[nodiscard]] bool indexedNames() const noexcept { return context_.serverVersion >= kServerVersionIndexedNames; }
  // From 10 on: "select" and the TABLE_CAT and TABLE_SCHEM of a relation "c".
  [[nodiscard]] DriverText catalogAndSchema() const;
  // "select <database> As <column>, ": the database's name as an item of the select list.
  [[nodiscard]] DriverText selectDatabaseAs(std::string_view column) const;
  // <lead><column> compared with the argument, then <tail>: as a `pattern` with LIKE, else whole;
  // both in any case, or the column as the identifier stands.
  void appendArgument(DriverText& sql, const CatalogArgument& argument, std::string_view lead, std::string_view column,
                      bool pattern, std::string_view tail) const;

  PostgresCatalogContext context_;
};

}  // namespace tarnwell
