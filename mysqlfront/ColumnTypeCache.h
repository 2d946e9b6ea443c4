#pragma once
// What the front remembers per connection about the tables the client has asked SQLColumns for:
// which columns hold times, timestamps or character large objects (the select-list rewriting
// wraps those), and the schema each table was last asked in (to qualify a bare table name).
//
// Nothing is ever loaded here: the cache holds exactly what the front's SQLColumns put in since
// the connection was made or since the entries were cleared.
#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "framework/Odbc.h"

namespace tarnwell {

struct ColumnTypeRecord {
  std::string schema;  // empty when the catalog call reported none
  std::string table;
  std::string column;
  SQLSMALLINT type;  // SQL_TIME, SQL_TIMESTAMP, SQL_TYPE_TIME, SQL_TYPE_TIMESTAMP or SQL_LONGVARCHAR (CLOB)
};

class ColumnTypeCache {
 public:
  // Receives one trace line (without its newline); an empty function traces nothing.
  using TraceSink = std::function<void(std::string_view)>;
  // Whether the owner traces now; without one, every line goes to the sink. Asked before a line is
  // put together, so that a statement that is not traced pays nothing for the lines.
  using TraceSwitch = std::function<bool()>;

  explicit ColumnTypeCache(TraceSink trace = {}, TraceSwitch tracing = {})
      : trace_(std::move(trace)), tracing_(std::move(tracing)) {}
  // Every record still held is traced as deleted when the cache goes.
  ~ColumnTypeCache() { clearTimeColumns(); }
  ColumnTypeCache(const ColumnTypeCache&) = delete;
  ColumnTypeCache& operator=(const ColumnTypeCache&) = delete;

  // Table names are exact here (case-sensitive); a later call replaces the schema.
  void setTableSchema(const std::string& table, const std::string& schema);
  [[nodiscard]] std::string getTableSchema(const std::string& table) const;

  void clearTimeColumns();
  // Every record and every table's schema: what a new connect starts from.
  void clear();
  // Removes the records of `table` in `schema` (an empty or "%" schema: every schema); names
  // compare without regard to case.
  void clearColumnTypes(const std::string& schema, const std::string& table);
  void addColumnType(const std::string& schema, const std::string& table, const std::string& column, SQLSMALLINT type);
  // The records of `table` in `schema` of the kinds asked for, in the order they were added.
  // The pointers stay valid until the next clear or the cache's destruction.
  [[nodiscard]] std::vector<const ColumnTypeRecord*> getColumnsForTable(const std::string& schema,
                                                                        const std::string& table, bool includeTime,
                                                                        bool includeClob) const;

  [[nodiscard]] std::size_t size() const noexcept { return records_.size(); }
  // Changes with every change of the cache's content (also one that puts back what was there):
  // whatever was worked out from an earlier content is out of date once it differs.
  [[nodiscard]] std::uint64_t version() const noexcept { return version_.load(std::memory_order_acquire); }

 private:
  using Records = std::list<ColumnTypeRecord>;
  // A table's records, in the order they were added.
  using TableRecords = std::vector<Records::iterator>;

  [[nodiscard]] bool tracing() const { return trace_ && (!tracing_ || tracing_()); }
  void trace(const std::string& line) const;
  void changed() noexcept { version_.fetch_add(1, std::memory_order_acq_rel); }

  TraceSink trace_;
  TraceSwitch tracing_;
  Records records_;  // every record in the order of adding; a list, so handed-out pointers survive
  // Every SELECT asks for one table: its records are found by the upper-cased table name, not by
  // walking what SQLColumns('%') brought in.
  std::unordered_map<std::string, TableRecords> byTable_;
  std::map<std::string, std::string> tableSchemas_;
  std::atomic<std::uint64_t> version_{0};
};

// `text` upper-cased character by character; names from the client and from the server may
// differ in case (a bare name folds differently on each side). ASCII text is folded as ASCII,
// other text through the process's locale.
[[nodiscard]] std::string upperInLocale(std::string_view text);
[[nodiscard]] bool equalsInLocaleNoCase(std::string_view a, std::string_view b);

// Text of a record in trace lines: schema.table.column: type
[[nodiscard]] std::string describeColumnTypeRecord(const ColumnTypeRecord& record);

}  // namespace tarnwell
