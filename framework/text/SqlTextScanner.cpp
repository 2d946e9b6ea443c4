/*
 * Splits SQL text into tokens one at a time, each with a kind and a byte range, so callers can
 * tell code from quoted regions and comments. next() reads white space, plain words, one-byte
 * symbols and markers itself and passes every other start byte to nextOther(), which switches on a
 * byte class built at compile time and calls the helpers that find where a region ends. The
 * scanner keeps only the read position and the kind of the last significant token, which decides
 * whether a dot before a digit starts a number. Most of the free functions run a fresh scanner
 * over their text and act only on tokens that are not regions.
 */
#include "framework/text/SqlTextScanner.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

#include "framework/text/TextUtil.h"

namespace tarnwell {

namespace {

constexpr bool isDigit(char c) noexcept { return c >= '0' && c <= '9'; }

}  // namespace

// ---- the scanner ------------------------------------------------------------------------------

std::size_t SqlTextScanner::endOfLine(std::size_t from) const noexcept {
  std::size_t i = from;
  // Returns the offset of the byte that ends the line, so the break itself stays outside the
  // comment token. Under MySQL reading only a line feed ends it, found with memchr; otherwise a
  // carriage return also does. With no break the comment runs to the end of the text.
  if (rules_.mysqlReading) {
    // A carriage return ends no MySQL comment.
    const void* found = std::memchr(text_.data() + i, '\n', text_.size() - i);
    return found == nullptr ? text_.size() : static_cast<std::size_t>(static_cast<const char*>(found) - text_.data());
  }
  while (i < text_.size() && text_[i] != '\n' && text_[i] != '\r') ++i;
  return i;
}

bool SqlTextScanner::opensMySQLLineComment(std::size_t dashes) const noexcept {
  // MySQL's -- needs white space or a control character after it (its isspace and iscntrl).
  if (dashes + 2 >= text_.size()) return true;
  // Bytes 0x00 to 0x20 and 0x7F count as space or control here. In --5 the byte after the dashes
  // is '5', so no comment opens and the dashes become two minus symbols; dashes at the very end of
  // the text do open one.
  const auto after = static_cast<unsigned char>(text_[dashes + 2]);
  return after <= 0x20 || after == 0x7F;
}

// Starts at the byte after the opening quote. Returns the offset just past the closing quote with
// closed set, or the text size with closed false. A doubled quote is skipped as one literal quote,
// so 'it''s' closes only at its last quote.
std::size_t SqlTextScanner::endOfString(std::size_t quote, bool escapes, bool& closed) const noexcept {
  const std::size_t n = text_.size();
  std::size_t i = quote + 1;
  while (i < n) {
    const char c = text_[i];
    // A backslash consumes the byte after it, even a quote, so with escapes 'a\'b' closes at the
    // final quote; a backslash as the last byte ends the loop and the string stays open.
    if (escapes && c == '\\') {
      i += 2;
      continue;
    }
    if (c == '\'') {
      if (i + 1 < n && text_[i + 1] == '\'') {
        i += 2;
        continue;
      }
      closed = true;
      return i + 1;
    }
    ++i;
  }
  closed = false;
  return n;
}

// Serves both "…" and `…`: the closing byte is whichever byte opened the region, and a doubled one
// stands for itself. memchr jumps to each candidate; in "a""b" the first hit is the pair, skipped
// by two, and the next hit closes the identifier.
std::size_t SqlTextScanner::endOfDoubled(std::size_t quote, bool& closed) const noexcept {
  const std::size_t n = text_.size();
  const char* const p = text_.data();
  const char q = p[quote];
  std::size_t i = quote + 1;
  while (i < n) {
    const void* found = std::memchr(p + i, q, n - i);
    if (found == nullptr) break;
    i = static_cast<std::size_t>(static_cast<const char*>(found) - p);
    if (i + 1 < n && p[i + 1] == q) {
      i += 2;
      continue;
    }
    closed = true;
    return i + 1;
  }
  closed = false;
  return n;
}

std::size_t SqlTextScanner::endOfBlockComment(std::size_t start, bool& closed) const noexcept {
  const std::size_t n = text_.size();
  // PostgreSQL nests comments as deep as they go; MySQL not at all, but one level in a comment of a
  // version later than its own, which it skips whole.
  std::size_t deepest = static_cast<std::size_t>(-1);
  if (rules_.mysqlReading)
    deepest =
        mysqlCommentVersion(text_.substr(start, std::min<std::size_t>(8, n - start))) > kMySQLReadingVersion ? 2 : 1;
  std::size_t depth = 1;
  std::size_t i = start + 2;
  while (i < n) {
    if (text_[i] == '/' && i + 1 < n && text_[i + 1] == '*' && depth < deepest) {
      ++depth;
      i += 2;
    } else if (text_[i] == '*' && i + 1 < n && text_[i + 1] == '/') {
      i += 2;
      if (--depth == 0) {
        closed = true;
        return i;
      }
    } else {
      ++i;
    }
  }
  closed = false;
  return n;
}

// Accepts $$, or $ then a word-start byte, further word bytes other than $, and a closing $;
// returns the offset past that closing $. So $fn$ gives start + 4, while $1 or a lone $ gives 0
// and the caller reads the $ as a symbol.
std::size_t SqlTextScanner::dollarTagEnd(std::size_t start) const noexcept {
  const std::size_t n = text_.size();
  std::size_t i = start + 1;
  if (i < n && text_[i] == '$') return i + 1;
  if (i >= n || !isSqlWordStart(text_[i])) return 0;
  ++i;
  while (i < n && text_[i] != '$' && isSqlWordByte(text_[i])) ++i;
  return i < n && text_[i] == '$' ? i + 1 : 0;
}

// Reads digits, an optional fraction and an optional exponent. When called at a dot the digit loop
// reads nothing, so .5 still takes its fraction. A dot followed by a second dot is left alone, so
// in 1..5 the number is just 1. An exponent counts only with a digit after its optional sign: in
// 2e+x the number ends before the e.
std::size_t SqlTextScanner::endOfNumber(std::size_t start) const noexcept {
  const std::size_t n = text_.size();
  std::size_t i = start;
  while (i < n && isDigit(text_[i])) ++i;
  if (i < n && text_[i] == '.' && !(i + 1 < n && text_[i + 1] == '.')) {
    ++i;
    while (i < n && isDigit(text_[i])) ++i;
  }
  if (i < n && (text_[i] == 'e' || text_[i] == 'E')) {
    std::size_t j = i + 1;
    if (j < n && (text_[j] == '+' || text_[j] == '-')) ++j;
    if (j < n && isDigit(text_[j])) {
      while (j < n && isDigit(text_[j])) ++j;
      i = j;
    }
  }
  return i;
}

namespace {

// What a byte can begin, looked up once per token rather than tried kind after kind.
enum ByteClass : unsigned char {
  kOtherByte,
  kSpaceByte,
  kWordStartByte,
  kDigitByte,
  kQuoteByte,
  kDoubleQuoteByte,
  kBacktickByte,
  kDollarByte,
  kMarkerByte,
  kDashByte,
  kSlashByte,
  kHashByte,
  kDotByte,
};

// The checks run in order and the first match wins. Bytes 0x80 and above land in kWordStartByte
// because isSqlWordStart accepts them. The table is indexed by the byte read as unsigned char.
constexpr std::array<unsigned char, 256> makeByteClasses() {
  std::array<unsigned char, 256> classes{};
  for (int c = 0; c < 256; ++c) {
    const char b = static_cast<char>(c);
    unsigned char k = kOtherByte;
    if (isSqlSpace(b))
      k = kSpaceByte;
    else if (isSqlWordStart(b))
      k = kWordStartByte;
    else if (isDigit(b))
      k = kDigitByte;
    else if (b == '\'')
      k = kQuoteByte;
    else if (b == '"')
      k = kDoubleQuoteByte;
    else if (b == '`')
      k = kBacktickByte;
    else if (b == '$')
      k = kDollarByte;
    else if (b == '?')
      k = kMarkerByte;
    else if (b == '-')
      k = kDashByte;
    else if (b == '/')
      k = kSlashByte;
    else if (b == '#')
      k = kHashByte;
    else if (b == '.')
      k = kDotByte;
    classes[static_cast<std::size_t>(c)] = k;
  }
  return classes;
}
constexpr std::array<unsigned char, 256> kByteClasses = makeByteClasses();

// Table copies of isSqlWordByte and isSqlSpace, so the loops in next() and nextOther() make one
// array lookup per byte.
constexpr std::array<bool, 256> makeWordBytes() {
  std::array<bool, 256> bytes{};
  for (int c = 0; c < 256; ++c) bytes[static_cast<std::size_t>(c)] = isSqlWordByte(static_cast<char>(c));
  return bytes;
}
constexpr std::array<bool, 256> kWordBytes = makeWordBytes();

constexpr std::array<bool, 256> makeSpaceBytes() {
  std::array<bool, 256> bytes{};
  for (int c = 0; c < 256; ++c) bytes[static_cast<std::size_t>(c)] = isSqlSpace(static_cast<char>(c));
  return bytes;
}
constexpr std::array<bool, 256> kSpaceBytes = makeSpaceBytes();

[[nodiscard]] inline unsigned char byteAt(const char* p, std::size_t i) noexcept {
  return static_cast<unsigned char>(p[i]);
}

}  // namespace

bool SqlTextScanner::next(SqlToken& t) noexcept {
  // The tokens most texts are made of, read here; everything else on the longer road below.
  const std::size_t n = text_.size();
  const std::size_t start = pos_;
  if (start >= n) return false;
  const char* const p = text_.data();
  const unsigned char c = static_cast<unsigned char>(p[start]);
  const unsigned char byteClass = kByteClasses[c];
  // A run of spaces, or a word run, is read to its end with the matching table. A one-letter run
  // followed by ' or & falls through to nextOther() unfinished, and nextOther() reads it again
  // from the start.
  if (byteClass == kSpaceByte || byteClass == kWordStartByte) {
    std::size_t i = start + 1;
    const bool space = byteClass == kSpaceByte;
    const std::array<bool, 256>& more = space ? kSpaceBytes : kWordBytes;
    while (i < n && more[byteAt(p, i)]) ++i;
    // A one-letter word glued to a quote may be a prefixed string: the longer road decides.
    if (space || i != start + 1 || i == n || (p[i] != '\'' && p[i] != '&')) {
      t.kind = space ? SqlTokenKind::Space : SqlTokenKind::Word;
      t.closed = true;
      t.escapes = false;
      t.prefix = 0;
      t.symbol = 0;
      t.begin = start;
      t.end = i;
      pos_ = i;
      // White space leaves lastSignificant_ unchanged, so in a .5 the dot still follows a word and
      // nextOther() reads it as a symbol.
      if (!space) lastSignificant_ = SqlTokenKind::Word;
      return true;
    }
  } else if (byteClass == kOtherByte || byteClass == kMarkerByte) {
    t.kind = byteClass == kOtherByte ? SqlTokenKind::Symbol : SqlTokenKind::Marker;
    t.closed = true;
    t.escapes = false;
    t.prefix = 0;
    t.symbol = byteClass == kOtherByte ? static_cast<char>(c) : '\0';
    t.begin = start;
    t.end = start + 1;
    pos_ = start + 1;
    lastSignificant_ = t.kind;
    return true;
  }
  // Digits, dots, quotes, $, -, /, # and one-letter words before ' or & all go here.
  return nextOther(t);
}

bool SqlTextScanner::nextOther(SqlToken& t) noexcept {
  const std::size_t n = text_.size();
  const char* const p = text_.data();
  const std::size_t start = pos_;
  const char c = p[start];
  const char after = start + 1 < n ? p[start + 1] : '\0';
  // The token object is reused between calls, so its optional fields are reset first. closed
  // starts true, and only the region helpers clear it.
  t.begin = start;
  t.escapes = false;
  t.prefix = 0;
  t.symbol = 0;
  bool closed = true;
  auto symbol = [&] {
    t.kind = SqlTokenKind::Symbol;
    t.symbol = c;
    t.end = start + 1;
  };
  // A number followed directly by any word byte widens into one Word. So 12abc is one Word, and so
  // is 1e, because endOfNumber stops before an e that has no digits after it.
  auto number = [&] {
    std::size_t i = endOfNumber(start);
    if (i < n && kWordBytes[byteAt(p, i)]) {
      // MySQL lets a name begin with digits (2nd_place).
      while (i < n && kWordBytes[byteAt(p, i)]) ++i;
      t.kind = SqlTokenKind::Word;
    } else {
      t.kind = SqlTokenKind::Number;
    }
    t.end = i;
  };
  switch (kByteClasses[static_cast<unsigned char>(c)]) {
    case kSpaceByte: {
      std::size_t i = start + 1;
      while (i < n && kSpaceBytes[byteAt(p, i)]) ++i;
      t.kind = SqlTokenKind::Space;
      t.end = i;
      t.closed = true;
      pos_ = i;
      return true;  // white space leaves the last significant token as it is
    }
    case kWordStartByte: {
      std::size_t i = start + 1;
      while (i < n && kWordBytes[byteAt(p, i)]) ++i;
      t.kind = SqlTokenKind::Word;
      t.end = i;
      if (i == start + 1 && i < n) {
        // A one-letter prefix glued to a quote makes the quote's region: E'…', N'…', B'…', X'…', U&'…'.
        const char lower = static_cast<char>(c | 0x20);
        if (p[i] == '\'' && (lower == 'e' || lower == 'n' || lower == 'b' || lower == 'x')) {
          t.kind = SqlTokenKind::String;
          t.prefix = 1;
          t.escapes = lower == 'e' || rules_.backslashEscapes;
          t.end = endOfString(i, t.escapes, closed);
        } else if (lower == 'u' && p[i] == '&' && i + 1 < n && (p[i + 1] == '\'' || p[i + 1] == '"')) {
          // U& takes either a single-quoted string, which never reads backslash escapes, or a
          // double-quoted identifier.
          t.prefix = 2;
          if (p[i + 1] == '\'') {
            t.kind = SqlTokenKind::String;
            t.end = endOfString(i + 1, false, closed);
          } else {
            t.kind = SqlTokenKind::QuotedIdentifier;
            t.end = endOfDoubled(i + 1, closed);
          }
        }
      }
      break;
    }
    case kDigitByte: number(); break;
    case kDotByte:
      // A dot starts a number only before a digit and not right after a name, so in t.5 the dot
      // stays a qualifier symbol and 5 is a separate number, while in = .5 the whole .5 is one
      // Number.
      if (isDigit(after) && lastSignificant_ != SqlTokenKind::Word &&
          lastSignificant_ != SqlTokenKind::QuotedIdentifier && lastSignificant_ != SqlTokenKind::BacktickIdentifier)
        number();
      else
        symbol();
      break;
    case kQuoteByte:
      t.kind = SqlTokenKind::String;
      t.escapes = rules_.backslashEscapes;
      t.end = endOfString(start, t.escapes, closed);
      break;
    case kDoubleQuoteByte:
      t.kind = SqlTokenKind::QuotedIdentifier;
      t.end = endOfDoubled(start, closed);
      break;
    case kBacktickByte:
      t.kind = SqlTokenKind::BacktickIdentifier;
      t.end = endOfDoubled(start, closed);
      break;
    case kDollarByte:
      // The whole opening tag, $$ or $name$, must appear again to close. find takes its first
      // later copy, so in $a$x$b$y$a$ the inner $b$ is plain content and the region closes only at
      // the final $a$.
      if (const std::size_t tagEnd = dollarTagEnd(start); tagEnd != 0) {
        t.kind = SqlTokenKind::DollarString;
        const std::string_view tag = text_.substr(start, tagEnd - start);
        const std::size_t close = text_.find(tag, tagEnd);
        closed = close != std::string_view::npos;
        t.end = closed ? close + tag.size() : n;
      } else {
        symbol();
      }
      break;
    case kMarkerByte:
      t.kind = SqlTokenKind::Marker;
      t.end = start + 1;
      break;
    case kDashByte:
      // Under MySQL reading the byte after -- decides. Otherwise any -- opens a comment, which
      // starts at the dashes and stops before the line break.
      if (after == '-' && (!rules_.mysqlReading || opensMySQLLineComment(start))) {
        t.kind = SqlTokenKind::LineComment;
        t.end = endOfLine(start + 2);
      } else {
        symbol();
      }
      break;
    case kSlashByte:
      if (after == '*') {
        t.kind = SqlTokenKind::BlockComment;
        t.end = endOfBlockComment(start, closed);
      } else {
        symbol();
      }
      break;
    case kHashByte:
      // # opens a comment only under MySQL reading; in any other dialect it is a one-byte Symbol.
      if (rules_.mysqlReading) {
        t.kind = SqlTokenKind::HashComment;
        t.end = endOfLine(start + 1);
      } else {
        symbol();
      }
      break;
    default: symbol(); break;
  }
  // Every kind except white space and comments becomes the new last significant kind, regions
  // included, so a dot right after "col" or `col` is a symbol.
  t.closed = closed;
  if (t.end > n) t.end = n;  // a backslash as the very last byte of an open string
  pos_ = t.end;
  if (t.isSignificant()) lastSignificant_ = t.kind;
  return true;
}

std::uint32_t mysqlCommentVersion(std::string_view comment) noexcept {
  if (!comment.starts_with("/*!")) return 0;
  std::uint32_t version = 0;
  for (std::size_t k = 3; k < 8; ++k) {
    if (k >= comment.size() || !isDigit(comment[k])) return 0;
    version = version * 10 + static_cast<std::uint32_t>(comment[k] - '0');
  }
  return version;
}

// ---- numbers, markers and keywords --------------------------------------------------------------

bool matchesNumberPattern(std::string_view w) noexcept {
  // Every part is optional except the exponent digits, so the empty string and a lone dot both
  // match. 1e fails because its exponent has no digits, and 1.2.3 fails because i stops at the
  // second dot, short of n.
  std::size_t i = 0;
  const std::size_t n = w.size();
  if (i < n && (w[i] == '+' || w[i] == '-')) ++i;
  while (i < n && isDigit(w[i])) ++i;
  if (i < n && w[i] == '.') ++i;
  while (i < n && isDigit(w[i])) ++i;
  if (i < n && (w[i] == 'e' || w[i] == 'E')) {
    ++i;
    if (i < n && (w[i] == '+' || w[i] == '-')) ++i;
    const std::size_t digitsStart = i;
    while (i < n && isDigit(w[i])) ++i;
    if (i == digitsStart) return false;
  }
  return i == n;
}

namespace {

// Calls `found(offset)` for each occurrence of `needle` (ASCII case ignored when `noCase`) that begins
// outside regions and comments; after a find the search goes on behind it. Stops when `found` answers
// false.
template <typename Found>
void forEachOutsideRegions(std::string_view text, std::string_view needle, SqlTextRules rules, bool noCase,
                           Found&& found) {
  // Tries every byte offset inside the tokens that are not regions, so a find can start in code
  // and run on into a later token. resumeAt keeps finds from overlapping, even across tokens:
  // after aa is found at 0 in aaa, the search goes on at 2 and finds nothing more.
  if (needle.empty()) return;
  SqlTextScanner scanner(text, rules);
  SqlToken t;
  std::size_t resumeAt = 0;
  while (scanner.next(t)) {
    if (t.isRegion()) continue;
    for (std::size_t p = std::max(t.begin, resumeAt); p < t.end; ++p) {
      const bool match = noCase ? equalNoCaseAt(text, p, needle)
                                : text.size() - p >= needle.size() && text.compare(p, needle.size(), needle) == 0;
      if (!match) continue;
      if (!found(p)) return;
      resumeAt = p + needle.size();
      // p is set one short of resumeAt because the loop's ++p follows.
      p = resumeAt - 1;
    }
  }
}

}  // namespace

std::vector<std::size_t> findParameterMarkers(std::string_view text, SqlTextRules rules) {
  std::vector<std::size_t> offsets;
  // A text with no ? at all skips the scan.
  if (text.find('?') == std::string_view::npos) return offsets;
  SqlTextScanner scanner(text, rules);
  SqlToken t;
  while (scanner.next(t))
    if (t.kind == SqlTokenKind::Marker) offsets.push_back(t.begin);
  return offsets;
}

std::vector<std::size_t> findOutsideRegions(std::string_view text, std::string_view needle, SqlTextRules rules) {
  std::vector<std::size_t> offsets;
  forEachOutsideRegions(text, needle, rules, true, [&](std::size_t at) {
    offsets.push_back(at);
    return true;
  });
  return offsets;
}

std::int32_t countParameterMarkers(std::string_view text, std::string_view marker, SqlTextRules rules) {
  std::size_t n = 0;
  forEachOutsideRegions(text, marker, rules, false, [&](std::size_t) {
    ++n;
    return true;
  });
  // Counts above the largest int32_t are clamped to it.
  return static_cast<std::int32_t>(std::min<std::size_t>(n, std::numeric_limits<std::int32_t>::max()));
}

const char* findKeyword(const char* text, const char* word, SqlTextRules rules) noexcept {
  if (!text) return nullptr;
  const std::string_view all(text);
  const std::string_view needle = word ? std::string_view(word) : std::string_view();
  // An empty or null word matches at the very start, and a null text gives null. With no find,
  // result stays at the terminating NUL.
  if (needle.empty()) return text;
  const char* result = text + all.size();
  forEachOutsideRegions(all, needle, rules, true, [&](std::size_t at) {
    result = text + at;
    // Returning false stops the search at the first find.
    return false;
  });
  return result;
}

// Compares byte by byte with equalNoCase and stops at the text's NUL, so nothing past it is read.
// The word must be followed by white space or the end, so SELECTX does not match SELECT. The
// returned pointer lies past the leading white space.
const char* startsWithKeyword(const char* text, const char* word) noexcept {
  if (!text || !word || !*word) return nullptr;
  while (isSqlSpace(*text)) ++text;
  if (!*text) return nullptr;
  std::size_t k = 0;
  for (; word[k]; ++k)
    if (!text[k] || !equalNoCase(text[k], word[k])) return nullptr;
  return (text[k] == '\0' || isSqlSpace(text[k])) ? text : nullptr;
}

}  // namespace tarnwell
