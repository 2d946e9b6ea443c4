/*
 * Answers, for one word, whether it is a PostgreSQL keyword, a built-in type name or one of a few
 * keywords that stand for a session value. Each question folds the word's ASCII capitals and then
 * binary-searches its own constant table of lower-case words. Compile-time checks refuse a table
 * that is out of order or holds a duplicate, and a bound derived from the tables sizes the fold
 * buffer. The tables overlap: bit and text, for example, are in two of them, and each question
 * looks only at its own table.
 */
#include "framework/SqlKeywords.h"

#include <algorithm>
#include <array>
#include <cstddef>

namespace tarnwell {
namespace {

// Lower case, sorted byte-wise: looked up by binary search.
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

// Kept in the same order as the keyword table because isBuiltinTypeName searches it the same way.
// Words such as text and varchar also stand in kPostgresKeywords, and membership here does not
// depend on that.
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

// Each of these words also appears in kPostgresKeywords, so kLongestWord already covers them
// without counting this table.
constexpr std::string_view kSessionValueKeywords[] = {"current_catalog", "current_role", "session_user", "user"};

// is_sorted alone would pass a repeated word. adjacent_find on the sorted range catches any
// repeat, so true means strictly ascending under string_view's byte-wise order, which is the same
// order binary_search uses.
constexpr bool isSortedTable(const std::string_view* first, const std::string_view* last) {
  return std::is_sorted(first, last) && std::adjacent_find(first, last) == last;
}
// An entry inserted out of place would otherwise make binary_search miss words with no error, so
// each table is checked here when it compiles.
static_assert(isSortedTable(std::begin(kPostgresKeywords), std::end(kPostgresKeywords)));
static_assert(isSortedTable(std::begin(kBuiltinTypeNames), std::end(kBuiltinTypeNames)));
static_assert(isSortedTable(std::begin(kSessionValueKeywords), std::end(kSessionValueKeywords)));

// Evaluated at compile time, only to size the fold buffer.
constexpr std::size_t longestOf(const std::string_view* first, const std::string_view* last) {
  std::size_t longest = 0;
  for (; first != last; ++first) longest = std::max(longest, first->size());
  return longest;
}
// The fold buffer's size. A word longer than every entry cannot match, so contains rejects it
// before copying, and the copy can never overrun folded.
constexpr std::size_t kLongestWord = std::max(longestOf(std::begin(kPostgresKeywords), std::end(kPostgresKeywords)),
                                              longestOf(std::begin(kBuiltinTypeNames), std::end(kBuiltinTypeNames)));

// Lowers only A to Z. Every other byte, including bytes of 0x80 and above, is compared as it
// stands. So Select finds select, while a word holding a non-ASCII letter matches only an
// identical entry.
template <std::size_t N>
bool contains(const std::string_view (&table)[N], std::string_view word) noexcept {
  // An empty word never matches. The size test is what keeps the loop below inside folded.
  if (word.empty() || word.size() > kLongestWord) return false;
  // Only the first word.size() bytes are filled and searched; the zeroed rest is never looked at.
  std::array<char, kLongestWord> folded{};
  for (std::size_t i = 0; i < word.size(); ++i) {
    const char c = word[i];
    folded[i] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  // The view covers exactly the folded bytes, so no terminator is needed. Nothing is trimmed: from
  // followed by a space is not found.
  return std::binary_search(std::begin(table), std::end(table), std::string_view(folded.data(), word.size()));
}

}  // namespace

// Each wrapper only picks its table. The answers are independent, so user is true for both
// isPostgresKeyword and isSessionValueKeyword.
bool isPostgresKeyword(std::string_view word) noexcept { return contains(kPostgresKeywords, word); }

bool isBuiltinTypeName(std::string_view word) noexcept { return contains(kBuiltinTypeNames, word); }

bool isSessionValueKeyword(std::string_view word) noexcept { return contains(kSessionValueKeywords, word); }

}  // namespace tarnwell
