#pragma once
// Which relation kinds an SQLTables call asks for, from its table-type list.
#include <string_view>

namespace tarnwell {

struct PostgresTableTypes {
  bool table = false;
  bool systemTable = false;
  bool view = false;

  // An empty list wants every type. Otherwise the list is split on commas and both kinds of quote;
  // each piece, trimmed and upper-cased (ASCII), wants TABLE, SYSTEM TABLE or VIEW when it names
  // one exactly; other pieces ("BASE TABLE", ...) want nothing. IncludeViews always wants views.
  [[nodiscard]] static PostgresTableTypes parse(std::string_view list, bool includeViews);

  friend bool operator==(const PostgresTableTypes&, const PostgresTableTypes&) = default;
};

// TABLE_TYPE of views: Microsoft Query lists only tables, so with IncludeViews on it is told that
// views are tables.
[[nodiscard]] const char* viewTypeName(bool includeViews, std::string_view applicationName) noexcept;

}  // namespace tarnwell
