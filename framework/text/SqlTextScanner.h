#pragma once
// SQL text read as tokens, with every kind of quoted region and comment known: '…' (a doubled quote
// stands for one; with backslash escapes where the dialect reads them), E'…' (always backslash
// escapes), "…", `…`, $tag$…$tag$, -- and /* */ comments (nested as PostgreSQL nests them), and
// MySQL's own comments under its rules. Every scan
// of the driver that looks for parameter markers or rewrites text goes through SqlTextScanner, so that
// they all agree on where a marker can stand: a value put in for a marker can never end up inside a
// literal or a comment that another scan took for code.
//
// The text is UTF-8 read byte by byte: only ASCII bytes mean anything, every byte of 0x80 or above is
// an ordinary word character. Nothing here keeps state between calls or allocates per byte.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "framework/Odbc.h"

namespace tarnwell {

// What a dialect's texts have beyond the regions every text has.
struct SqlTextRules {
  // '…' reads a backslash as an escape of the next byte (MySQL; PostgreSQL with
  // standard_conforming_strings off). E'…' always does.
  bool backslashEscapes = false;
  // MySQL's reading of what lies outside its literals: # opens a comment to the end of the line; --
  // does only before white space, a control character or the end of the text (--5 is two minus
  // signs); a line comment ends at a line feed alone; /* */ does not nest, except that a /*!NNNNN */
  // comment of a later version than the one the front is holds one level (MySQL skips it whole).
  bool mysqlReading = false;
};

// What a MySQL client writes to the front, and what a PostgreSQL server reads by default.
inline constexpr SqlTextRules kMySQLTextRules{true, true};
inline constexpr SqlTextRules kPostgresTextRules{false, false};

// The MySQL version the front reads texts as (5.6.0): a /*!NNNNN ... */ comment of a later version is
// a comment to it, every other /*! ... */ comment MySQL runs.
inline constexpr std::uint32_t kMySQLReadingVersion = 50600;

// The version a /*!NNNNN comment names by its five digits; 0 for a /*! comment without them.
[[nodiscard]] std::uint32_t mysqlCommentVersion(std::string_view comment) noexcept;

enum class SqlTokenKind : std::uint8_t {
  Space,               // white space
  Word,                // letters, digits, _, $ and bytes of 0x80 and above, not starting with a digit or $
  Number,              // 12, 1.5, .5, 1e-3
  Marker,              // ?
  Symbol,              // any other single byte: operators, punctuation, braces
  String,              // '…', with its prefix when it has one: E'…', N'…', B'…', X'…', U&'…'
  QuotedIdentifier,    // "…" (also U&"…")
  BacktickIdentifier,  // `…`
  DollarString,        // $tag$…$tag$
  LineComment,         // -- to the end of the line, the line break not included
  HashComment,         // # to the end of the line
  BlockComment,        // /* … */, nested as PostgreSQL nests them
};

struct SqlToken {
  SqlTokenKind kind = SqlTokenKind::Space;
  bool closed = true;       // false for a region or block comment that runs to the end of the text
  bool escapes = false;     // a string that reads backslash escapes
  std::uint8_t prefix = 0;  // bytes before a string's or identifier's opening quote (E, N, U&, ...)
  char symbol = 0;          // the byte of a Symbol token
  std::size_t begin = 0;
  std::size_t end = 0;

  [[nodiscard]] constexpr std::size_t size() const noexcept { return end - begin; }
  [[nodiscard]] constexpr bool isQuoted() const noexcept {
    return kind == SqlTokenKind::String || kind == SqlTokenKind::QuotedIdentifier ||
           kind == SqlTokenKind::BacktickIdentifier || kind == SqlTokenKind::DollarString;
  }
  [[nodiscard]] constexpr bool isComment() const noexcept {
    return kind == SqlTokenKind::LineComment || kind == SqlTokenKind::HashComment || kind == SqlTokenKind::BlockComment;
  }
  // Bytes that are data or commentary, never syntax.
  [[nodiscard]] constexpr bool isRegion() const noexcept { return isQuoted() || isComment(); }
  // Neither white space nor a comment.
  [[nodiscard]] constexpr bool isSignificant() const noexcept { return kind != SqlTokenKind::Space && !isComment(); }
  [[nodiscard]] constexpr bool isSymbol(char c) const noexcept { return kind == SqlTokenKind::Symbol && symbol == c; }
};

[[nodiscard]] constexpr bool isSqlSpace(char c) noexcept {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
[[nodiscard]] constexpr bool isSqlWordStart(char c) noexcept {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || static_cast<unsigned char>(c) >= 0x80;
}
[[nodiscard]] constexpr bool isSqlWordByte(char c) noexcept {
  return isSqlWordStart(c) || (c >= '0' && c <= '9') || c == '$';
}

class SqlTextScanner {
 public:
  explicit SqlTextScanner(std::string_view text, SqlTextRules rules = kPostgresTextRules) noexcept
      : text_(text), rules_(rules) {}

  // The token at the current position; false at the end of the text.
  [[nodiscard]] bool next(SqlToken& token) noexcept;
  // Goes on from `position`, which must lie outside every region.
  void seek(std::size_t position) noexcept {
    pos_ = position < text_.size() ? position : text_.size();
    lastSignificant_ = SqlTokenKind::Symbol;
  }
  [[nodiscard]] std::size_t position() const noexcept { return pos_; }
  [[nodiscard]] std::string_view text() const noexcept { return text_; }
  [[nodiscard]] std::string_view textOf(const SqlToken& token) const noexcept {
    return text_.substr(token.begin, token.end - token.begin);
  }
  [[nodiscard]] SqlTextRules rules() const noexcept { return rules_; }

 private:
  [[nodiscard]] std::size_t endOfLine(std::size_t from) const noexcept;
  [[nodiscard]] std::size_t endOfString(std::size_t quote, bool escapes, bool& closed) const noexcept;
  [[nodiscard]] std::size_t endOfDoubled(std::size_t quote, bool& closed) const noexcept;
  [[nodiscard]] std::size_t endOfBlockComment(std::size_t start, bool& closed) const noexcept;
  [[nodiscard]] bool opensMySQLLineComment(std::size_t dashes) const noexcept;
  // The end of the $tag$ that opens at `start`, or 0 when none does.
  [[nodiscard]] std::size_t dollarTagEnd(std::size_t start) const noexcept;
  [[nodiscard]] std::size_t endOfNumber(std::size_t start) const noexcept;
  // Every token next() does not read itself: regions, comments, numbers, prefixed strings.
  [[gnu::noinline]] bool nextOther(SqlToken& t) noexcept;

  std::string_view text_;
  SqlTextRules rules_;
  std::size_t pos_ = 0;
  SqlTokenKind lastSignificant_ = SqlTokenKind::Symbol;
};

// True when the whole of `word` has the shape [-+]?[0-9]*\.?[0-9]*([eE][-+]?[0-9]+)?
// (so a lone sign, and an exponent alone such as e5, count as numbers too).
[[nodiscard]] bool matchesNumberPattern(std::string_view word) noexcept;

// Byte offsets of the parameter markers, left to right: every "?" that stands outside quoted regions
// and comments.
[[nodiscard]] std::vector<std::size_t> findParameterMarkers(std::string_view text, SqlTextRules rules);

// Byte offsets of every occurrence of `needle` (ASCII case ignored) that begins outside quoted regions
// and comments, left to right; after a find the search goes on behind it. None for an empty needle.
[[nodiscard]] std::vector<std::size_t> findOutsideRegions(std::string_view text, std::string_view needle,
                                                          SqlTextRules rules);

// Number of occurrences of `marker` outside quoted regions and comments; an empty marker is never found.
[[nodiscard]] std::int32_t countParameterMarkers(std::string_view text, std::string_view marker,
                                                 SqlTextRules rules = kMySQLTextRules);

// The first occurrence of `word` (ASCII case ignored) outside quoted regions and comments, or the
// terminating NUL of `text` when there is none. Word boundaries are not looked at.
[[nodiscard]] const char* findKeyword(const char* text, const char* word,
                                      SqlTextRules rules = kMySQLTextRules) noexcept;

// The position of `word` when `text`, after leading white space, begins with it (ASCII case ignored) and
// white space or the end of the text follows; null otherwise, and for an empty word.
[[nodiscard]] const char* startsWithKeyword(const char* text, const char* word) noexcept;

}  // namespace tarnwell
