#pragma once
// Text-only rewrites that turn the MySQL dialect a client writes into the dialect of the database
// behind the back end. Each function is pure: the front statement runs the ones every database
// gets, and each database's dialect (TargetDialect) strings together its own.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwell {

// Inside each region that starts with `opening` and runs to the next `closing`, every `search` becomes
// `replacement`. A closing marker directly after a replaced text ends the region as usual.
[[nodiscard]] std::string replaceInRegions(std::string_view text, std::string_view opening, std::string_view closing,
                                           std::string_view search, std::string_view replacement);

// MySQL functions and LIKE semantics in PostgreSQL terms: DAYOFWEEK, EXTRACT(SECOND ...) truncated to
// whole seconds, and LIKE on a quoted column as a case-insensitive ILIKE on its text. (Literals, the
// ones with backslashes too, are the writer's: MySQLTextWriter.h.)
[[nodiscard]] std::string rewriteForPostgres(std::string_view text);

// DB2: "/\" inside a '%...%' literal stands for one backslash, the byte after it for itself (the
// text stays in MySQL's notation: "/\t" becomes "\\t"); ".999" fractions leave {t '...'} literals.
[[nodiscard]] std::string rewriteDb2Backslashes(std::string_view text);
[[nodiscard]] std::string rewriteDb2TimeFractions(std::string_view text);

// The text with each " LIKE '%...%'" pattern turned into " LIKE ?" and the patterns (the values MySQL
// reads in the literals) in text order. Only complete literals are taken, and only those after the
// client's last own parameter marker, so that the patterns can be bound as parameters numbered
// after the client's without shifting them.
struct LikePatternRewrite {
  std::string text;
  std::vector<std::string> patterns;
  std::size_t clientParameterCount = 0;  // the first pattern is parameter clientParameterCount + 1
};
[[nodiscard]] LikePatternRewrite extractLikePatterns(std::string_view text);
// The other way round, in the database's final text (its literals read without backslash escapes):
// markers numbered from `firstNumber` on (1 for the text's first marker) become the literals of
// `patterns` again (quotes doubled), in order; a text with fewer markers keeps the patterns it lacks.
[[nodiscard]] std::string restoreLikePatterns(std::string_view text, std::size_t firstNumber,
                                              const std::vector<std::string>& patterns);

// MySQL's zero dates stand for NULL: a column compared with one for equality (=) becomes
// "column IS NULL", for inequality (<> or !=) "column IS NOT NULL", the zero date on either side,
// as a literal ('0000-00-00', '0000-00-00 00:00:00') or an ODBC escape ({d '...'}, {ts '...'}),
// whatever the blanks and comments between. Empty date literals in IN lists become IS NULL too.
// Assignments (UPDATE ... SET col='0000-00-00'), ordering comparisons (<=, >=, <, >) and
// everything inside quoted regions stay as written.
[[nodiscard]] std::string rewriteZeroDates(std::string_view text);

}  // namespace tarnwell
