/*
 * Answers, for any word, which of three PostgreSQL word lists hold it, as a bit set. The sorted
 * keyword, built-in type and session value lists are merged at compile time into one
 * open-addressing hash table keyed by lower-case word. Each slot carries the OR of the kinds of
 * every list the word is in. static_asserts check that the lists are sorted without duplicates and
 * that every stored word is reachable along its probe sequence. sqlWordKinds folds ASCII case
 * while hashing and probes the table, and each of the three predicates tests one bit of its
 * answer.
 */
#include "framework/text/SqlKeywords.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>

namespace tarnwell {
namespace {

// Lower case, sorted byte-wise: looked up by binary search.
// The word tables keep many words to a line.
// clang-format off
constexpr std::string_view kPostgresKeywords[] = {
    "abort", "absolute", "access", "action", "add", "admin", "after", "aggregate", "all", "also", "alter", "always",
    "analyse", "analyze", "and", "any", "array", "as", "asc", "asensitive", "assertion", "assignment", "asymmetric",
    "at", "atomic", "attach", "attribute", "authorization", "backward", "before", "begin", "between", "bigint",
    "binary", "bit", "boolean", "both", "breadth", "by", "cache", "call", "called", "cascade", "cascaded", "case",
    "cast", "catalog", "chain", "char", "character", "characteristics", "check", "checkpoint", "class", "close",
    "cluster", "coalesce", "collate", "collation", "column", "columns", "comment", "comments", "commit", "committed",
    "compression", "concurrently", "configuration", "conflict", "connection", "constraint", "constraints", "content",
    "continue", "conversion", "copy", "cost", "create", "cross", "csv", "cube", "current", "current_catalog",
    "current_date", "current_role", "current_schema", "current_time", "current_timestamp", "current_user", "cursor",
    "cycle", "data", "database", "day", "deallocate", "dec", "decimal", "declare", "default", "defaults",
    "deferrable", "deferred", "definer", "delete", "delimiter", "delimiters", "depends", "depth", "desc", "detach",
    "dictionary", "disable", "discard", "distinct", "do", "document", "domain", "double", "drop", "each", "else",
    "enable", "encoding", "encrypted", "end", "enum", "escape", "event", "except", "exclude", "excluding",
    "exclusive", "execute", "exists", "explain", "expression", "extension", "external", "extract", "false", "family",
    "fetch", "filter", "finalize", "first", "float", "following", "for", "force", "foreign", "forward", "freeze",
    "from", "full", "function", "functions", "generated", "global", "grant", "granted", "greatest", "group",
    "grouping", "groups", "handler", "having", "header", "hold", "hour", "identity", "if", "ilike", "immediate",
    "immutable", "implicit", "import", "in", "include", "including", "increment", "index", "indexes", "inherit",
    "inherits", "initially", "inline", "inner", "inout", "input", "insensitive", "insert", "instead", "int",
    "integer", "intersect", "interval", "into", "invoker", "is", "isnull", "isolation", "join", "key", "label",
    "language", "large", "last", "lateral", "leading", "leakproof", "least", "left", "level", "like", "limit",
    "listen", "load", "local", "localtime", "localtimestamp", "location", "lock", "locked", "logged", "mapping",
    "match", "matched", "materialized", "maxvalue", "merge", "method", "minute", "minvalue", "mode", "month", "move",
    "name", "names", "national", "natural", "nchar", "new", "next", "nfc", "nfd", "nfkc", "nfkd", "no", "none",
    "normalize", "normalized", "not", "nothing", "notify", "notnull", "nowait", "null", "nullif", "nulls", "numeric",
    "object", "of", "off", "offset", "oids", "old", "on", "only", "operator", "option", "options", "or", "order",
    "ordinality", "others", "out", "outer", "over", "overlaps", "overlay", "overriding", "owned", "owner", "parallel",
    "parameter", "parser", "partial", "partition", "passing", "password", "placing", "plans", "policy", "position",
    "preceding", "precision", "prepare", "prepared", "preserve", "primary", "prior", "privileges", "procedural",
    "procedure", "procedures", "program", "publication", "quote", "range", "read", "real", "reassign", "recheck",
    "recursive", "ref", "references", "referencing", "refresh", "reindex", "relative", "release", "rename",
    "repeatable", "replace", "replica", "reset", "restart", "restrict", "return", "returning", "returns", "revoke",
    "right", "role", "rollback", "rollup", "routine", "routines", "row", "rows", "rule", "savepoint", "schema",
    "schemas", "scroll", "search", "second", "security", "select", "sequence", "sequences", "serializable", "server",
    "session", "session_user", "set", "setof", "sets", "share", "show", "similar", "simple", "skip", "smallint",
    "snapshot", "some", "sql", "stable", "standalone", "start", "statement", "statistics", "stdin", "stdout",
    "storage", "stored", "strict", "strip", "subscription", "substring", "support", "symmetric", "sysid", "system",
    "table", "tables", "tablesample", "tablespace", "temp", "template", "temporary", "text", "then", "ties", "time",
    "timestamp", "to", "trailing", "transaction", "transform", "treat", "trigger", "trim", "true", "truncate",
    "trusted", "type", "types", "uescape", "unbounded", "uncommitted", "unencrypted", "union", "unique", "unknown",
    "unlisten", "unlogged", "until", "update", "user", "using", "vacuum", "valid", "validate", "validator", "value",
    "values", "varchar", "variadic", "varying", "verbose", "version", "view", "views", "volatile", "when", "where",
    "whitespace", "window", "with", "within", "without", "work", "wrapper", "write", "xml", "xmlattributes",
    "xmlconcat", "xmlelement", "xmlexists", "xmlforest", "xmlnamespaces", "xmlparse", "xmlpi", "xmlroot",
    "xmlserialize", "xmltable", "year", "yes", "zone",
};

// Some of these names, such as bit, char, text and xml, are also keywords, and the table then
// gives them both kinds.
constexpr std::string_view kBuiltinTypeNames[] = {
    "bigserial", "bit", "bool", "box", "bpchar", "bytea", "char", "cidr", "circle", "date", "datemultirange",
    "daterange", "event_trigger", "float4", "float8", "inet", "int2", "int4", "int4multirange", "int4range", "int8",
    "int8multirange", "int8range", "json", "jsonb", "jsonpath", "line", "lseg", "macaddr", "macaddr8", "money",
    "nummultirange", "numrange", "oid", "path", "pg_lsn", "pg_snapshot", "point", "polygon", "record", "refcursor",
    "regclass", "regcollation", "regconfig", "regdictionary", "regnamespace", "regoper", "regoperator", "regproc",
    "regprocedure", "regrole", "regtype", "serial", "serial2", "serial4", "serial8", "smallserial", "text", "time",
    "timestamp", "timestamptz", "timetz", "trigger", "tsmultirange", "tsquery", "tsrange", "tstzmultirange",
    "tstzrange", "tsvector", "txid_snapshot", "uuid", "varbit", "varchar", "void", "xml",
};
// clang-format on

constexpr std::string_view kSessionValueKeywords[] = {"current_catalog", "current_role", "session_user", "user"};

constexpr bool isSortedTable(const std::string_view* first, const std::string_view* last) {
  // is_sorted allows equal neighbours, so adjacent_find is what rejects a word listed twice. A
  // word added out of order or twice then fails compilation in the asserts below.
  return std::is_sorted(first, last) && std::adjacent_find(first, last) == last;
}
static_assert(isSortedTable(std::begin(kPostgresKeywords), std::end(kPostgresKeywords)));
static_assert(isSortedTable(std::begin(kBuiltinTypeNames), std::end(kBuiltinTypeNames)));
static_assert(isSortedTable(std::begin(kSessionValueKeywords), std::end(kSessionValueKeywords)));

constexpr std::size_t longestOf(const std::string_view* first, const std::string_view* last) {
  std::size_t longest = 0;
  for (; first != last; ++first) longest = std::max(longest, first->size());
  return longest;
}
// Every session value word is also in the keyword list, so these two lists bound the length of
// every word. sqlWordKinds sizes its fold buffer with this value and refuses longer words at once,
// since none of them can match.
constexpr std::size_t kLongestWord = std::max(longestOf(std::begin(kPostgresKeywords), std::end(kPostgresKeywords)),
                                              longestOf(std::begin(kBuiltinTypeNames), std::end(kBuiltinTypeNames)));

// Every word of the three lists in one open-addressing hash table built at compile time, with what
// it is: the quoting looks each word of a statement up once, at the cost of a hash and a compare.
constexpr std::uint32_t hashOf(std::string_view lower) noexcept {
  // sqlWordKinds repeats this hash inline over its folded bytes. The two must stay identical, or
  // every lookup would start from the wrong slot.
  std::uint32_t h = 2166136261u;  // FNV-1a
  for (const char c : lower) h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
  return h;
}

struct WordSlot {
  std::string_view word;  // empty: a free slot
  // Holds the OR of the kSql* bits of each list the word is in.
  std::uint8_t kinds = 0;
};

constexpr std::size_t kWordCount =
    std::size(kPostgresKeywords) + std::size(kBuiltinTypeNames) + std::size(kSessionValueKeywords);
// This is the smallest power of two at least four times the word count; for 500 words, 1 doubles
// up to 2048. A power of two lets a hash be reduced with a mask instead of a division.
constexpr std::size_t kSlotCount = [] {
  std::size_t n = 1;
  while (n < kWordCount * 4) n *= 2;  // a quarter full: probes stay short
  return n;
}();

// The table is built entirely at compile time, so lookups read a constant table and never
// allocate.
constexpr std::array<WordSlot, kSlotCount> kWordSlots = [] {
  std::array<WordSlot, kSlotCount> slots{};
  auto add = [&slots](std::string_view word, std::uint8_t kind) {
    std::size_t i = hashOf(word) & (kSlotCount - 1);
    while (!slots[i].word.empty() && slots[i].word != word) i = (i + 1) & (kSlotCount - 1);
    slots[i].word = word;
    // |= merges kinds: "user" gets kSqlKeyword from the first list and kSqlSessionValue from the
    // third, giving 1 | 4 = 5.
    slots[i].kinds |= kind;
  };
  for (const std::string_view w : kPostgresKeywords) add(w, kSqlKeyword);
  for (const std::string_view w : kBuiltinTypeNames) add(w, kSqlBuiltinType);
  for (const std::string_view w : kSessionValueKeywords) add(w, kSqlSessionValue);
  return slots;
}();

// Every listed word is found where the table put it: checked once, at compile time.
constexpr bool findsEveryWord() {
  // Re-walks each stored word's probe sequence from its home slot. Meeting a free slot first would
  // mean that lookups of that word return 0.
  for (const WordSlot& slot : kWordSlots) {
    if (slot.word.empty()) continue;
    std::size_t i = hashOf(slot.word) & (kSlotCount - 1);
    while (kWordSlots[i].word != slot.word) {
      if (kWordSlots[i].word.empty()) return false;
      i = (i + 1) & (kSlotCount - 1);
    }
  }
  return true;
}
// Any change to hashOf, the slot count or the insertion that breaks probing fails compilation
// here.
static_assert(findsEveryWord());

}  // namespace

std::uint8_t sqlWordKinds(std::string_view word) noexcept {
  // An empty word gets 0 before hashing. A longer word would also overflow the fold buffer.
  if (word.empty() || word.size() > kLongestWord) return 0;
  // The buffer is zero-filled and on the stack, and the folded copy is only viewed through its
  // first word.size() bytes.
  std::array<char, kLongestWord> folded{};
  std::uint32_t h = 2166136261u;
  for (std::size_t i = 0; i < word.size(); ++i) {
    const char c = word[i];
    // Only A-Z are folded; other bytes, UTF-8 ones among them, stay as they are and match no
    // listed word.
    folded[i] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    h = (h ^ static_cast<unsigned char>(folded[i])) * 16777619u;
  }
  const std::string_view lower(folded.data(), word.size());
  // The loop ends because the table is at most a quarter full, so a free slot always lies ahead.
  // Wrapping uses the same mask as insertion.
  for (std::size_t i = h & (kSlotCount - 1);; i = (i + 1) & (kSlotCount - 1)) {
    const WordSlot& slot = kWordSlots[i];
    // A free slot ends the probe, which means the word is in no list.
    if (slot.word.empty()) return 0;
    // Case was folded before this compare, so "SELECT" and "select" both return kSqlKeyword.
    if (slot.word == lower) return slot.kinds;
  }
}

// Each predicate is one lookup and one bit test, so a word in several lists passes several of
// them.
bool isPostgresKeyword(std::string_view word) noexcept { return (sqlWordKinds(word) & kSqlKeyword) != 0; }

bool isBuiltinTypeName(std::string_view word) noexcept { return (sqlWordKinds(word) & kSqlBuiltinType) != 0; }

bool isSessionValueKeyword(std::string_view word) noexcept { return (sqlWordKinds(word) & kSqlSessionValue) != 0; }

}  // namespace tarnwell
