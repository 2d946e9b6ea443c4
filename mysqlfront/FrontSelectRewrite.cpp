// The front statement's side of the select-list rewriting: the cache and the loads come from its
// connection, a load runs the front's own SQLColumns on a statement of its own.
#include "framework/Connection.h"
#include "mysqlfront/ColumnsCatalogQuery.h"
#include "mysqlfront/MySQLImpersonatorConnection.h"
#include "mysqlfront/MySQLImpersonatorStatement.h"
#include "mysqlfront/SelectListRewriter.h"
#include "mysqlfront/TemporaryStatement.h"

namespace tarnwell {
namespace {

class FrontRewriteHost : public SelectListRewriter::Host {
 public:
  FrontRewriteHost(Statement& statement, MySQLImpersonatorConnection& connection) noexcept
      : statement_(statement), connection_(connection) {}

  std::string tableFromQuery(const std::string& text) override { return statement_.getTableFromQuery(text); }
  bool isRedshift() override { return connection_.isRedshift(); }
  std::string getTableSchema(const std::string& table) override { return connection_.getTableSchema(table); }
  std::vector<const ColumnTypeRecord*> getColumnsForTable(const std::string& schema, const std::string& table,
                                                          bool includeTime, bool includeClob) override {
    return connection_.getColumnsForTable(schema, table, includeTime, includeClob);
  }
  void loadColumnTypes(const std::string& schema, const std::string& table) override {
    TemporaryStatement loader(connection_);
    if (!loader) return;
    // The table's own name, not a pattern: my_tab must not bring in myXtab's columns.
    const std::string tablePattern = escapeCatalogPattern(table);
    static_cast<void>(loader->columns(nullptr, 0, reinterpret_cast<const SQLCHAR*>(schema.c_str()), SQL_NTS,
                                      reinterpret_cast<const SQLCHAR*>(tablePattern.c_str()), SQL_NTS, nullptr, 0));
  }
  bool isTracing() override { return statement_.isTracing(); }
  void trace(std::string_view line) override { statement_.trace(line); }

 private:
  Statement& statement_;
  MySQLImpersonatorConnection& connection_;
};

}  // namespace

std::string MySQLImpersonatorStatement::rewriteLargeObjectSelect(std::string text) {
  FrontRewriteHost host(*this, *front_);
  SelectListRewriter(host, SelectListRewriter::Mode::LargeObjects).rewrite(text);
  return text;
}

std::string MySQLImpersonatorStatement::rewriteTimeColumnSelect(std::string text) {
  FrontRewriteHost host(*this, *front_);
  SelectListRewriter(host, SelectListRewriter::Mode::Time).rewrite(text);
  return text;
}

}  // namespace tarnwell
