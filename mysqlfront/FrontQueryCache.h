#pragma once
// What the front made of the texts a connection ran lately, so that a text run again (the same
// SQLExecDirect in a loop, SQLPrepare of a text seen before) is not rewritten again while nothing
// its rewriting read has changed.
//
// The rewriting of a text reads only the text itself and what the stamp holds: the column-type
// cache's content (the select list's times and large objects) and the back end's rules for literals
// (its last step's escapes). A stamp that differs from the one the entries were made under drops
// them all. A rewriting that asked the server (the column types of a table it had not seen) is not
// remembered: the server may answer otherwise next time. Memory is bounded by a number of entries
// and a number of bytes, the least recently used going first.
#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include "framework/text/SqlTextScanner.h"

namespace tarnwell {

struct FrontQuery;

// Everything besides the text that the front's rewriting of a text depends on.
struct RewriteStamp {
  std::uint64_t columnTypes = 0;  // ColumnTypeCache::version()
  SqlTextRules backEndRules;      // the back end's literal rules (its translateSql)
  [[nodiscard]] bool operator==(const RewriteStamp& other) const noexcept {
    return columnTypes == other.columnTypes && backEndRules.backslashEscapes == other.backEndRules.backslashEscapes &&
           backEndRules.mysqlReading == other.backEndRules.mysqlReading;
  }
};

class FrontQueryCache {
 public:
  static constexpr std::size_t kMaxEntries = 256;
  static constexpr std::size_t kMaxBytes = std::size_t{1} << 20;
  // A larger entry would push out too much of the rest; it is worked out again each time.
  static constexpr std::size_t kMaxEntryBytes = kMaxBytes / 8;

  FrontQueryCache() = default;
  FrontQueryCache(const FrontQueryCache&) = delete;
  FrontQueryCache& operator=(const FrontQueryCache&) = delete;

  // What `text` became under `stamp`; null when it is not held (or was made under another stamp).
  [[nodiscard]] std::shared_ptr<const FrontQuery> find(std::string_view text, const RewriteStamp& stamp);
  // Remembers what `text` became under `stamp` (the stamp read before the rewriting began).
  // Never fails: short of memory the text is not remembered.
  void remember(std::string_view text, const RewriteStamp& stamp, std::shared_ptr<const FrontQuery> query) noexcept;
  // Forgets everything (a new connect: another database, another dialect).
  void clear() noexcept;

  [[nodiscard]] std::size_t size() const;
  [[nodiscard]] std::size_t bytes() const;

 private:
  struct Entry {
    std::string text;
    std::shared_ptr<const FrontQuery> query;
    std::size_t bytes = 0;
  };
  using Entries = std::list<Entry>;

  // Under the lock: drops the entries when `stamp` is not theirs.
  void adoptStamp(const RewriteStamp& stamp);
  void evictOldest();

  mutable std::mutex mutex_;
  RewriteStamp stamp_;
  Entries entries_;  // most recently used first; list nodes keep the keys' views valid
  std::unordered_map<std::string_view, Entries::iterator> byText_;
  std::size_t bytes_ = 0;
};

// The bytes an entry of `text` holding `query` takes, roughly: its strings' sizes and a fixed part.
[[nodiscard]] std::size_t frontQueryBytes(std::string_view text, const FrontQuery& query) noexcept;

}  // namespace tarnwell
