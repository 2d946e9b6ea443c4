#pragma once
// The query on pg_catalog with which the front answers SQLColumns on PostgreSQL 10 and later, and
// the pattern texts around it.
#include <string>
#include <string_view>

namespace tarnwell {

struct ColumnsCatalogRequest {
  // Each text is already escaped for a string literal of the back end; empty means "not given".
  std::string database;
  std::string schemaPattern;
  std::string tablePattern;
  std::string columnPattern;
  bool odbc3 = true;      // ODBC 2 gets the 12 columns of that version
  int majorVersion = 0;   // the server's; pg_attrdef.adsrc went away in 12
};

[[nodiscard]] std::string buildColumnsCatalogQuery(const ColumnsCatalogRequest& request);

// A catalog pattern read as a plain name: each backslash goes and the character after it is
// taken literally (a backslash at the very end is dropped).
[[nodiscard]] std::string unescapeCatalogPattern(std::string_view pattern);
// A plain name made into a catalog pattern that matches only itself: "\", "_" and "%" escaped.
[[nodiscard]] std::string escapeCatalogPattern(std::string_view name);

// The first number of a version text ("16.4" gives 16); 0 when there is none.
[[nodiscard]] int majorVersionOf(const std::string& version);

}  // namespace tarnwell
