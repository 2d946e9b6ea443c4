#pragma once
// Wraps select-list columns whose server type reads differently from what a MySQL server sends:
// DB2 character large objects become VARCHARs, PostgreSQL times and timestamps become texts with
// milliseconds only when there are any. Which columns qualify comes from the connection's
// column-type cache, which the rewrite fills on demand through the front's own SQLColumns.
#include <string>
#include <string_view>
#include <vector>

#include "mysqlfront/ColumnTypeCache.h"

namespace tarnwell {

// In place: leading blanks (all but a last character), then one leading and one trailing double
// quote go; trailing blanks stay.
void stripIdentifier(std::string& text);

class SelectListRewriter {
 public:
  enum class Mode {
    LargeObjects,  // DB2: character large objects
    Time,          // PostgreSQL: time and timestamp columns
  };

  // What the rewrite needs from the front statement and its connection.
  class Host {
   public:
    virtual ~Host() = default;
    // The table reference after the first FROM of a SELECT (Statement::getTableFromQuery).
    [[nodiscard]] virtual std::string tableFromQuery(const std::string& text) = 0;
    [[nodiscard]] virtual bool isRedshift() = 0;
    [[nodiscard]] virtual std::string getTableSchema(const std::string& table) = 0;
    [[nodiscard]] virtual std::vector<const ColumnTypeRecord*> getColumnsForTable(const std::string& schema,
                                                                                  const std::string& table,
                                                                                  bool includeTime,
                                                                                  bool includeClob) = 0;
    // Runs the front's SQLColumns for exactly this table on a statement of its own; the outcome
    // shows only in the cache.
    virtual void loadColumnTypes(const std::string& schema, const std::string& table) = 0;
    [[nodiscard]] virtual bool isTracing() = 0;
    virtual void trace(std::string_view line) = 0;
  };

  SelectListRewriter(Host& host, Mode mode) noexcept : host_(host), mode_(mode) {}

  // Rewrites `text` (a finished SELECT) in place; a text it cannot read stays as it is.
  void rewrite(std::string& text);

  // The replacement texts, for one select-list item (as written) and its column name.
  [[nodiscard]] static std::string clobExpression(const std::string& item);
  [[nodiscard]] static std::string timeExpression(const std::string& item, const std::string& name);
  [[nodiscard]] static std::string timestampExpression(const std::string& item, const std::string& name);

 private:
  [[nodiscard]] std::string replacementFor(const ColumnTypeRecord& record, const std::string& item,
                                           const std::string& name) const;

  Host& host_;
  Mode mode_;
};

}  // namespace tarnwell
