#pragma once
// The query on pg_catalog with which the front answers SQLColumns on PostgreSQL 10 and later, and
// the pattern texts around it.
#include <functional>
#include <string>
#include <string_view>

namespace tarnwell {

struct ColumnsCatalogRequest {
  // The texts as the client gave them (patterns with their escapes); empty means "not given".
  std::string database;
  std::string schemaPattern;
  std::string tablePattern;
  std::string columnPattern;
  bool odbc3 = true;      // ODBC 2 gets the 12 columns of that version
  int majorVersion = 0;   // the server's; pg_attrdef.adsrc went away in 12
};

// Makes a text safe inside a string literal of the back end (the quotes around it not included).
using LiteralEscaper = std::function<std::string(const std::string&)>;

// Only tables, views, materialized views, foreign and partitioned tables are described, and the
// server's own schemas only when the client asks for a schema. A table pattern without wildcards
// is looked up by name through the catalog's index: the relation named exactly so, or with the
// name in lower case (what the server makes of an unquoted name); only when the schemas asked for
// hold neither, every relation whose name equals it in any case.
[[nodiscard]] std::string buildColumnsCatalogQuery(const ColumnsCatalogRequest& request,
                                                   const LiteralEscaper& escape);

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
