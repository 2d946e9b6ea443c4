#pragma once
// Scanners over SQL text that know where its quoted regions are. The text is UTF-8 read byte by byte:
// only ASCII bytes mean anything, every byte of 0x80 or above is an ordinary word character.
// Nothing here keeps state between calls, so every function may run on any thread.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "framework/Odbc.h"

namespace tarnwell {

// Words that quoteIdentifiers leaves bare (a word that is the beginning of one of these counts as one).
inline constexpr std::string_view identifierKeywords[] = {
    "SELECT",  "FROM",     "WHERE",    "ORDER",      "GROUP",   "BY",         "DISTINCT", "HAVING",  "UNION",
    "MINUS",   "INTERSECT", "JOIN",    "LEFT",       "ON",      "IN",         "IS",       "AS",      "BETWEEN",
    "EXISTS",  "LIMIT",    "LIKE",     "AND",        "OR",      "COUNT",      "NULL",     "*",       "?",
    "NOT",     "FOR",      "INSERT",   "INTO",       "VALUES",  "UPDATE",     "SET",      "DELETE",  "DESCRIBE",
    "NEXTVAL", "LASTVAL",  "LAST_VALUE", "CURRVAL",  "::REGCLASS", "CREATE",  "TABLE",    "VIEW",    "INDEX",
    "PRIMARY", "KEY",      "DEFAULT",  "DROP",       "TRUNCATE", "ESCAPE",    "EXTRACT",  "DAYOFWEEK", "LENGTH",
    "DOW",     "YEAR",     "MONTH",    "DAY",        "HOUR",    "MINUTE",     "SECOND"};

// Words of SQL syntax that the table above lacks. Quoting one turns it into an identifier and the
// statement into a syntax error (ORDER BY a "asc", "case" "when" …), so they stay bare too; unlike
// the table above they match as whole words only.
inline constexpr std::string_view syntaxKeywords[] = {
    "ASC",       "CASE",         "WHEN",         "THEN",              "ELSE",           "END",
    "CAST",      "INNER",        "OUTER",        "CROSS",             "NATURAL",        "RIGHT",
    "FULL",      "USING",        "WITH",         "ALL",               "ANY",            "SOME",
    "TRUE",      "FALSE",        "OFFSET",       "TEMPORARY",         "IF",             "UNIQUE",
    "CONSTRAINT", "REFERENCES",  "FOREIGN",      "CHECK",             "ALTER",          "ADD",
    "COLUMN",    "INTERVAL",     "COLLATE",      "EXCEPT",            "BOTH",           "LEADING",
    "TRAILING",  "CURRENT_DATE", "CURRENT_TIME", "CURRENT_TIMESTAMP", "LOCALTIME",      "LOCALTIMESTAMP",
    "NULLS",     "RETURNING",    "ONLY",         "FETCH",             "ROWS",           "TO"};

// True when the whole of `word` has the shape [-+]?[0-9]*\.?[0-9]*([eE][-+]?[0-9]+)?
// (so a lone sign, and an exponent alone such as e5, count as numbers too).
[[nodiscard]] bool matchesNumberPattern(std::string_view word) noexcept;

// Byte offsets of every `marker` outside quoted regions, left to right. Single quotes, double quotes and
// backticks open regions; inside a region `escape` (0 for none) keeps the next byte from closing a
// single-quoted region, and two escape characters in a row are one escaped escape character.
// These are the same rules replaceFirstUnquoted follows, so substituting values left to right at these
// offsets gives what repeated replaceFirstUnquoted calls give. An empty marker is never found.
[[nodiscard]] std::vector<std::size_t> findParameterMarkers(std::string_view text, std::string_view marker = "?",
                                                            char escape = '\\');

// Number of markers outside quoted regions (rules of findParameterMarkers, backslash as escape).
[[nodiscard]] std::int32_t countParameterMarkers(std::string_view text, std::string_view marker);

// The first occurrence of `word` (ASCII case ignored) outside the regions that the enabled quote kinds open,
// or the terminating NUL of `text` when there is none. Word boundaries are not looked at.
[[nodiscard]] const char* findKeyword(const char* text, const char* word, bool singleQuotesOpen,
                                      bool doubleQuotesOpen) noexcept;

// The position of `word` when `text`, after leading white space, begins with it (ASCII case ignored) and
// white space or the end of the text follows; null otherwise, and for an empty word.
[[nodiscard]] const char* startsWithKeyword(const char* text, const char* word) noexcept;

// Wraps every bare word that is neither (the beginning of) a keyword nor a number in `quote`.
// Quoted regions and brace-enclosed escapes are copied unchanged.
[[nodiscard]] std::string quoteIdentifiers(std::string_view text, char quote, bool backticksOpen, char escape,
                                           bool doubledSingleQuotes);

// Replaces the first `token` (ASCII case ignored) outside quoted regions by `replacement`; when
// `closingToken` is not empty, its next occurrence after the replacement becomes `closingReplacement`.
// Returns true when a replacement was made. An empty token is never found.
[[nodiscard]] bool replaceFirstUnquoted(std::string& text, std::string_view token, std::string_view replacement,
                                        std::string_view closingToken, std::string_view closingReplacement,
                                        char escape);

// Every `token` outside quoted regions replaced as by replaceFirstUnquoted (backslash as escape). Text that
// this call inserted is never searched again, so a replacement that contains its own token is safe.
[[nodiscard]] std::string replaceUnquoted(std::string_view text, std::string_view token, std::string_view replacement,
                                          std::string_view closingToken, std::string_view closingReplacement);

// Drops the first part of dotted names that have more than `parts` parts (one part fewer suffices in
// table position: after FROM, INTO or UPDATE up to the next clause keyword).
[[nodiscard]] std::string stripCatalogQualifiers(std::string_view text, std::int32_t parts, bool backticksOpen,
                                                 char escape);

}  // namespace tarnwell
