#pragma once
// The query on pg_catalog with which the front answers SQLColumns on PostgreSQL 10 and later, and
// the pattern texts around it.
#include <string>
#include <string_view>

#include "framework/text/DriverText.h"

namespace tarnwell {

struct FrontColumnsRow;

struct ColumnsCatalogRequest {
  // Each text as the client gave it (the query carries it as a value); empty means "not given".
  std::string database{};
  std::string schemaPattern{};
  std::string tablePattern{};
  std::string columnPattern{};
  bool odbc3 = true;         // ODBC 2 gets the 12 columns of that version
  bool nullCatalog = false;  // TABLE_CAT is NULL instead of `database`
  int majorVersion = 0;      // the server's; pg_attrdef.adsrc went away in 12
  // The table pattern read as a plain name when it holds no wildcard; empty otherwise.
  std::string tableName{};
  // With a table name: match it in any case. Asked for when the name as given and in lower case
  // found nothing.
  bool anyCase = false;
  // For matching the table pattern (or, with `anyCase`, the name) in any case: caseBlindSieve of
  // the client's argument; empty when there is none.
  std::string tableSieve{};
  // The arguments are identifiers (SQL_ATTR_METADATA_ID), read already: the schema, table and
  // column named exactly so, letter for letter (the table's in `tableName`).
  bool identifiers = false;
};

// Only tables, views, materialized views, foreign and partitioned tables are described, and the
// server's own schemas only when the client asks for a schema. A table name is looked up through
// the catalog's index on relation names: the relation named exactly so, or in lower case (what the
// server makes of an unquoted name); matching it in any case is left to a second query (`anyCase`),
// for when the first finds nothing. Any case means any case of the ASCII letters (on both sides,
// so that a name beyond ASCII is found as it is spelled). A match in any case (a pattern's, or
// that second query's) is preceded by the request's sieve, a cheap comparison of bytes, so that
// lower() reads only the few names the sieve lets through.
[[nodiscard]] DriverText buildColumnsCatalogQuery(const ColumnsCatalogRequest& request);

// A LIKE pattern for relation names, compared in their own case, that keeps every name the
// case-blind match of `pattern` keeps: each ASCII letter, escaped or not, becomes "_". Both sides
// of that match are lowered in ASCII only, one byte to one byte, so every other character of a
// match stands where the pattern has it. Empty when it would keep every name, or when the pattern
// ends in a lone escape (left to the server's own complaint).
[[nodiscard]] std::string caseBlindSieve(std::string_view pattern);

// The query sends each column's type name, type modifier (as COLUMN_SIZE) and storage length (as
// BUFFER_LENGTH); this turns them into the row's DATA_TYPE, COLUMN_SIZE, BUFFER_LENGTH and
// DECIMAL_DIGITS (DATA_TYPE's dates and times by the application's ODBC version).
void completeColumnsCatalogRow(FrontColumnsRow& row, bool odbc3);

// `expression` lowered in its ASCII letters only (under the "C" collation), for matching names in
// any case on both sides alike: lowered by the database's own rules, a text could meet a different
// name ("İnfo" lowers to the "info" of another relation) and miss its own. It is also how the server
// folds an unquoted name in UTF-8.
[[nodiscard]] std::string lowerInAscii(std::string_view expression);
// The same of a client's value.
[[nodiscard]] DriverText lowerInAscii(const DriverText& value);
// A client's value as the one value of a text.
[[nodiscard]] DriverText clientValue(std::string_view value);

// The condition that the relation name `column` is the client's `name` as written or in lower
// case, what a quoted and an unquoted identifier stand for; the server finds them through its index
// on names. A name of ASCII characters that fits the 63 bytes of a relation name is lowered here:
// the server then plans a comparison with one or two constants and nothing more. Any other is
// lowered by the server, which alone knows the encoding of its bytes, and is compared once more in
// any case, which keeps out a longer name that the cast to name would cut to a relation's name.
[[nodiscard]] DriverText relationNamedSo(std::string_view column, std::string_view name);

// The condition that the name `column` is `name` letter for letter, an identifier's reading. A
// name that the cast to a name (63 bytes) could cut is compared as text too.
[[nodiscard]] DriverText nameExactly(std::string_view column, std::string_view name);

// Whether a catalog pattern holds a wildcard: an unescaped "_" or "%".
[[nodiscard]] bool hasCatalogWildcard(std::string_view pattern) noexcept;

// A catalog pattern read as a plain name: each backslash goes and the character after it is
// taken literally (a backslash at the very end is dropped).
[[nodiscard]] std::string unescapeCatalogPattern(std::string_view pattern);
// A plain name made into a catalog pattern that matches only itself: "\", "_" and "%" escaped.
[[nodiscard]] std::string escapeCatalogPattern(std::string_view name);

// The first number of a version text ("16.4" gives 16); 0 when there is none.
[[nodiscard]] int majorVersionOf(const std::string& version);

}  // namespace tarnwell
