/*
 * Splits SQL text into tokens in one forward pass, and most functions below build on that split.
 * SqlTextScanner::next classifies each run of bytes as one of the following: space, a comment, a
 * string, a quoted name, a dollar-quoted body, a ? marker, a number, a word or a single symbol. A
 * region left open runs to the end of the text. Marker lookup, keyword search, token replacement
 * and catalog-qualifier stripping all share this scanner and its SqlTextRules, so they agree on
 * what is quoted or commented out.
 */
#include "framework/SqlTextScanner.h"

#include <algorithm>
#include <limits>
#include <memory>

namespace tarnwell {

namespace {

constexpr bool isDigit(char c) noexcept { return c >= '0' && c <= '9'; }

constexpr char upperAscii(char c) noexcept { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// ASCII-only case folding: bytes of 0x80 and above never fold, whatever the locale.
bool equalNoCaseAt(std::string_view text, std::size_t pos, std::string_view word) noexcept {
  // The first test keeps text.size() - pos from wrapping when pos lies past the end. A word
  // running past the end of the text simply fails to match.
  if (pos > text.size() || text.size() - pos < word.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i)
    if (upperAscii(text[pos + i]) != upperAscii(word[i])) return false;
  return true;
}

bool isWord(std::string_view word, std::string_view keyword) noexcept {
  return word.size() == keyword.size() && equalNoCaseAt(word, 0, keyword);
}

}  // namespace

// ---- the scanner ------------------------------------------------------------------------------

std::size_t SqlTextScanner::endOfLine(std::size_t from) const noexcept {
  // Stops on the line break without taking it, so a line comment never includes its newline; with
  // no break the comment runs to the end of the text.
  std::size_t i = from;
  while (i < text_.size() && text_[i] != '\n' && text_[i] != '\r') ++i;
  return i;
}

// quote indexes the opening quote. A doubled quote stays inside, and with escapes a backslash
// skips the byte after it. Tracing 'a''b' from 0: the pair at 2 and 3 is skipped, the quote at 5
// closes the string, and 6 is returned. Unclosed text returns its length with closed set to false.
std::size_t SqlTextScanner::endOfString(std::size_t quote, bool escapes, bool& closed) const noexcept {
  const std::size_t n = text_.size();
  std::size_t i = quote + 1;
  while (i < n) {
    const char c = text_[i];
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

// Like endOfString but for double quotes and backticks, with no backslash escapes. Only a doubled
// copy of the opening byte stays inside, so `a``b` is one identifier.
std::size_t SqlTextScanner::endOfDoubled(std::size_t quote, bool& closed) const noexcept {
  const std::size_t n = text_.size();
  const char q = text_[quote];
  std::size_t i = quote + 1;
  while (i < n) {
    if (text_[i] == q) {
      if (i + 1 < n && text_[i + 1] == q) {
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

std::size_t SqlTextScanner::endOfBlockComment(std::size_t start, bool& closed) const noexcept {
  const std::size_t n = text_.size();
  std::size_t depth = 1;
  std::size_t i = start + 2;
  while (i < n) {
    if (text_[i] == '/' && i + 1 < n && text_[i + 1] == '*') {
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

// Returns the index just past the tag's closing dollar, or 0 when start begins no tag. For
// example, $$ gives start+2 and $fn$ gives start+4. A dollar followed by a byte that cannot start
// a word, or a tag with no second dollar, gives 0, so next() goes on to its other branches.
std::size_t SqlTextScanner::dollarTagEnd(std::size_t start) const noexcept {
  const std::size_t n = text_.size();
  std::size_t i = start + 1;
  if (i < n && text_[i] == '$') return i + 1;
  if (i >= n || !isSqlWordStart(text_[i])) return 0;
  ++i;
  while (i < n && text_[i] != '$' && isSqlWordByte(text_[i])) ++i;
  return i < n && text_[i] == '$' ? i + 1 : 0;
}

// Takes digits, then a fraction, then an exponent. It stops before a dot that another dot follows,
// so 1..5 ends at 1. The exponent is taken only with digits behind it: 1.5e+3 ends after the 3,
// while 2e ends before the e.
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

bool SqlTextScanner::next(SqlToken& t) noexcept {
  const std::size_t n = text_.size();
  if (pos_ >= n) return false;
  const std::size_t start = pos_;
  const char c = text_[start];
  const char after = start + 1 < n ? text_[start + 1] : '\0';
  t = SqlToken{};
  t.begin = start;
  bool closed = true;
  if (isSqlSpace(c)) {
    std::size_t i = start + 1;
    while (i < n && isSqlSpace(text_[i])) ++i;
    t.kind = SqlTokenKind::Space;
    t.end = i;
  } else if (c == '-' && after == '-') {
    t.kind = SqlTokenKind::LineComment;
    t.end = endOfLine(start + 2);
  } else if (c == '#' && rules_.hashComments) {
    t.kind = SqlTokenKind::HashComment;
    t.end = endOfLine(start + 1);
  } else if (c == '/' && after == '*') {
    t.kind = SqlTokenKind::BlockComment;
    t.end = endOfBlockComment(start, closed);
  } else if (c == '\'') {
    t.kind = SqlTokenKind::String;
    t.escapes = rules_.backslashEscapes;
    t.end = endOfString(start, t.escapes, closed);
  } else if (c == '"' || c == '`') {
    t.kind = c == '"' ? SqlTokenKind::QuotedIdentifier : SqlTokenKind::BacktickIdentifier;
    t.end = endOfDoubled(start, closed);
  } else if (std::size_t tagEnd = c == '$' ? dollarTagEnd(start) : 0; tagEnd != 0) {
    t.kind = SqlTokenKind::DollarString;
    const std::string_view tag = text_.substr(start, tagEnd - start);
    const std::size_t close = text_.find(tag, tagEnd);
    closed = close != std::string_view::npos;
    t.end = closed ? close + tag.size() : n;
  } else if (c == '?') {
    t.kind = SqlTokenKind::Marker;
    t.end = start + 1;
  } else if (isDigit(c) || (c == '.' && isDigit(after) && lastSignificant_ != SqlTokenKind::Word &&
                            lastSignificant_ != SqlTokenKind::QuotedIdentifier &&
                            lastSignificant_ != SqlTokenKind::BacktickIdentifier)) {
    // A leading dot reaches this branch only when no name came just before it. So in t.1x the dot
    // is not read as the start of .1, and 1x then reads as one word.
    std::size_t i = endOfNumber(start);
    if (i < n && isSqlWordByte(text_[i])) {
      // MySQL lets a name begin with digits (2nd_place).
      while (i < n && isSqlWordByte(text_[i])) ++i;
      t.kind = SqlTokenKind::Word;
    } else {
      t.kind = SqlTokenKind::Number;
    }
    t.end = i;
  } else if (isSqlWordStart(c)) {
    std::size_t i = start + 1;
    while (i < n && isSqlWordByte(text_[i])) ++i;
    t.kind = SqlTokenKind::Word;
    t.end = i;
    // Only a one-byte word can be a literal prefix, and c | 0x20 lowers an ASCII letter. E' always
    // turns escapes on, while N', B' and X' follow the rules. prefix counts the bytes before the
    // quote.
    if (i == start + 1 && i < n) {
      // A one-letter prefix glued to a quote makes the quote's region: E'…', N'…', B'…', X'…', U&'…'.
      const char lower = static_cast<char>(c | 0x20);
      if (text_[i] == '\'' && (lower == 'e' || lower == 'n' || lower == 'b' || lower == 'x')) {
        t.kind = SqlTokenKind::String;
        t.prefix = 1;
        t.escapes = lower == 'e' || rules_.backslashEscapes;
        t.end = endOfString(i, t.escapes, closed);
      } else if (lower == 'u' && text_[i] == '&' && i + 1 < n && (text_[i + 1] == '\'' || text_[i + 1] == '"')) {
        t.prefix = 2;
        if (text_[i + 1] == '\'') {
          t.kind = SqlTokenKind::String;
          // A U& string never treats a backslash as an escape, whatever the rules say.
          t.end = endOfString(i + 1, false, closed);
        } else {
          t.kind = SqlTokenKind::QuotedIdentifier;
          t.end = endOfDoubled(i + 1, closed);
        }
      }
    }
  } else {
    t.kind = SqlTokenKind::Symbol;
    t.symbol = c;
    t.end = start + 1;
  }
  t.closed = closed;
  if (t.end > n) t.end = n;  // a backslash as the very last byte of an open string
  // The next call starts right behind this token. lastSignificant_ is what the leading-dot test
  // reads on later calls.
  pos_ = t.end;
  if (t.isSignificant()) lastSignificant_ = t.kind;
  return true;
}

// ---- numbers, markers and keywords --------------------------------------------------------------

bool matchesNumberPattern(std::string_view w) noexcept {
  // True when all of w is an optional sign, digits, an optional dot, more digits and an exponent
  // that has digits. So -12.5e3 passes. 1.2.3 fails because bytes remain, and 1e fails because its
  // exponent has no digits.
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
  // Tokens whose isRegion() is true are skipped whole. A match need only begin in another token
  // and may run on past that token's end. resumeAt keeps finds from overlapping, even across
  // tokens: with needle aa in aaa, the find at 0 moves the search to 2, so only one find is
  // reported.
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
      p = resumeAt - 1;
    }
  }
}

}  // namespace

// Only ? tokens count, so a ? inside a string, comment, quoted name or dollar body is never a
// marker. Offsets come out ascending, in text order.
std::vector<std::size_t> findParameterMarkers(std::string_view text, SqlTextRules rules) {
  std::vector<std::size_t> offsets;
  SqlTextScanner scanner(text, rules);
  SqlToken t;
  while (scanner.next(t))
    if (t.kind == SqlTokenKind::Marker) offsets.push_back(t.begin);
  return offsets;
}

namespace {

// Bytes that a value written next to them could join with.
constexpr bool joinsValues(char c) noexcept {
  return isSqlWordByte(c) || c == '\'' || c == '"' || c == '`' || c == '$' || c == '.' || c == '&';
}

}  // namespace

// Each marker is one byte, and its value replaces it. Markers and values pair up in order until
// either list runs out; a marker with no value stays in the text. Offsets must ascend, because
// each copy runs from just past the previous marker. The reserve allows two spaces per value.
std::string insertParameterValues(std::string_view text, const std::vector<std::size_t>& markers,
                                  const std::vector<std::string>& values) {
  std::string out;
  std::size_t extra = 0;
  for (const std::string& v : values) extra += v.size() + 2;
  out.reserve(text.size() + extra);
  std::size_t copied = 0;
  for (std::size_t k = 0; k < markers.size() && k < values.size(); ++k) {
    const std::size_t at = markers[k];
    out.append(text, copied, at - copied);
    const std::string& value = values[k];
    // What stands before is read from the output: it may be the value of the marker before.
    // A parenthesised negative number after a name would read as a call.
    if (!value.empty() && !out.empty() && joinsValues(out.back()) && (joinsValues(value.front()) || value.front() == '('))
      out += ' ';
    out += value;
    if (!value.empty() && at + 1 < text.size() && joinsValues(text[at + 1]) && joinsValues(value.back())) out += ' ';
    copied = at + 1;
  }
  out.append(text, copied, std::string_view::npos);
  return out;
}

// Counts the marker text itself, case-sensitively and without overlap, outside regions. The count
// is clamped to the largest int32 rather than wrapping.
std::int32_t countParameterMarkers(std::string_view text, std::string_view marker, SqlTextRules rules) {
  std::size_t n = 0;
  forEachOutsideRegions(text, marker, rules, false, [&](std::size_t) {
    ++n;
    return true;
  });
  return static_cast<std::int32_t>(std::min<std::size_t>(n, std::numeric_limits<std::int32_t>::max()));
}

// Finds the first case-insensitive occurrence outside regions and comments. It returns null for
// null text, text itself for a null or empty word, and a pointer to the terminating NUL when there
// is no match. A match is not bounded by word edges, so FROM is also found inside FROMAGE.
const char* findKeyword(const char* text, const char* word, SqlTextRules rules) noexcept {
  if (!text) return nullptr;
  const std::string_view all(text);
  const std::string_view needle = word ? std::string_view(word) : std::string_view();
  if (needle.empty()) return text;
  const char* result = text + all.size();
  forEachOutsideRegions(all, needle, rules, true, [&](std::size_t at) {
    result = text + at;
    return false;
  });
  return result;
}

// Skips leading space, then requires word to start the text case-insensitively and to be followed
// by the end or a space byte. It returns the word's start, past the space. SELECT( fails because (
// is neither.
const char* startsWithKeyword(const char* text, const char* word) noexcept {
  if (!text || !word || !*word) return nullptr;
  while (isSqlSpace(*text)) ++text;
  if (!*text) return nullptr;
  std::size_t k = 0;
  for (; word[k]; ++k)
    if (!text[k] || upperAscii(text[k]) != upperAscii(word[k])) return nullptr;
  return (text[k] == '\0' || isSqlSpace(text[k])) ? text : nullptr;
}

// ---- replacing tokens ---------------------------------------------------------------------------

namespace {

// Occurrences of a closing token outside regions, each taken by at most one match: the first one not
// taken at or behind a position is found in near constant time however many were taken before.
class ClosingTokens {
 public:
  // Offsets arrive ascending because forEachOutsideRegions reports them in text order, and every
  // lower_bound below relies on that. nextFree_ has one extra slot, so a search past the last free
  // occurrence ends at offsets_.size().
  ClosingTokens(std::string_view text, std::string_view token, SqlTextRules rules) {
    forEachOutsideRegions(text, token, rules, true, [&](std::size_t at) {
      offsets_.push_back(at);
      return true;
    });
    nextFree_.resize(offsets_.size() + 1);
    for (std::size_t i = 0; i < nextFree_.size(); ++i) nextFree_[i] = i;
    taken_.assign(offsets_.size(), false);
  }

  // Takes the first occurrence at or behind `from` that no match has taken yet; npos when none.
  std::size_t take(std::size_t from) {
    // With offsets 3, 9 and 15: take(0) returns 3 and links slot 0 to slot 1. A second take(0)
    // follows that link and returns 9. A take(16) starts at slot 3 and gives npos.
    const std::size_t i = freeFrom(static_cast<std::size_t>(
        std::lower_bound(offsets_.begin(), offsets_.end(), from) - offsets_.begin()));
    if (i == offsets_.size()) return std::string_view::npos;
    taken_[i] = true;
    nextFree_[i] = i + 1;
    return offsets_[i];
  }

  // Whether a match took the occurrence at `offset`.
  [[nodiscard]] bool takenAt(std::size_t offset) const {
    const auto it = std::lower_bound(offsets_.begin(), offsets_.end(), offset);
    return it != offsets_.end() && *it == offset && taken_[static_cast<std::size_t>(it - offsets_.begin())];
  }

  // The first taken occurrence in [from, until), or npos.
  [[nodiscard]] std::size_t firstTakenIn(std::size_t from, std::size_t until) const {
    auto i = static_cast<std::size_t>(std::lower_bound(offsets_.begin(), offsets_.end(), from) - offsets_.begin());
    for (; i < offsets_.size() && offsets_[i] < until; ++i)
      if (taken_[i]) return offsets_[i];
    return std::string_view::npos;
  }

 private:
  // Follows nextFree_ links to the first untaken slot, then points every slot on the path straight
  // at it, so later searches cross the chain in one step.
  std::size_t freeFrom(std::size_t i) {
    std::size_t root = i;
    while (nextFree_[root] != root) root = nextFree_[root];
    while (nextFree_[i] != root) {
      const std::size_t following = nextFree_[i];
      nextFree_[i] = root;
      i = following;
    }
    return root;
  }

  std::vector<std::size_t> offsets_;
  std::vector<std::size_t> nextFree_;
  std::vector<bool> taken_;
};

// The work of replaceUnquoted and replaceFirstUnquoted: one pass over the text as given. Candidates
// are the bytes outside regions and the quote that closes a quoted region.
std::string replaceOutsideRegions(std::string_view text, std::string_view token, std::string_view replacement,
                                  std::string_view closingToken, std::string_view closingReplacement,
                                  SqlTextRules rules, bool firstOnly, bool& replaced) {
  replaced = false;
  std::string out;
  if (token.empty()) return std::string(text);
  out.reserve(text.size() + 16);
  // Built only at the first match, and only when a closing token is given, so a text with no match
  // is never scanned for it.
  std::unique_ptr<ClosingTokens> closings;
  std::size_t copied = 0;      // text[0, copied) is in `out`
  std::size_t matchableFrom = 0;  // a match may not begin inside an earlier one or a taken closing token

  // Copies text up to `until`, putting the closing replacement where a match took a closing token.
  auto copyUpTo = [&](std::size_t until) {
    // Each taken closing token in [copied, until) is dropped and closingReplacement is written in
    // its place. copied jumps past it, so the plain copy below never copies it.
    while (closings) {
      const std::size_t at = closings->firstTakenIn(copied, until);
      if (at == std::string_view::npos) break;
      out.append(text, copied, at - copied);
      out.append(closingReplacement);
      copied = at + closingToken.size();
    }
    if (until > copied) {
      out.append(text, copied, until - copied);
      copied = until;
    }
  };

  SqlTextScanner scanner(text, rules);
  SqlToken t;
  bool done = false;
  while (!done && scanner.next(t)) {
    std::size_t first = t.begin;
    std::size_t last = t.end;
    // Comments and open quoted tokens offer no candidates. A closed quoted token offers only its
    // closing quote byte.
    if (t.isComment() || (t.isQuoted() && !t.closed)) continue;
    if (t.isQuoted()) first = t.end - 1;  // only its closing quote
    for (std::size_t p = std::max(first, matchableFrom); p < last; ++p) {
      // A closing token already taken by an earlier match is stepped over whole, so no match can
      // begin inside it. The first-byte test spares the binary search at most positions.
      if (closings && upperAscii(text[p]) == upperAscii(closingToken[0]) && closings->takenAt(p)) {
        matchableFrom = p + closingToken.size();
        p = matchableFrom - 1;
        continue;
      }
      if (!equalNoCaseAt(text, p, token)) continue;
      copyUpTo(p);
      out.append(replacement);
      copied = p + token.size();
      matchableFrom = copied;
      replaced = true;
      // Each match takes the first free closing token at or behind its own end. Example: token
      // "{fn " and closing "}", both replaced by empty text, turn {fn UCASE(x)} y into UCASE(x) y.
      // The match at 0 sets copied to 4, take(4) claims the } at 12, and the final copyUpTo drops
      // it.
      if (!closingToken.empty()) {
        if (!closings) closings = std::make_unique<ClosingTokens>(text, closingToken, rules);
        (void)closings->take(copied);
      }
      // With firstOnly the pass stops after one match, but that match's closing token is still
      // taken and is replaced by the final copyUpTo.
      if (firstOnly) {
        done = true;
        break;
      }
      p = matchableFrom - 1;
    }
  }
  copyUpTo(text.size());
  return out;
}

}  // namespace

bool replaceFirstUnquoted(std::string& text, std::string_view token, std::string_view replacement,
                          std::string_view closingToken, std::string_view closingReplacement, SqlTextRules rules) {
  bool replaced = false;
  std::string result = replaceOutsideRegions(text, token, replacement, closingToken, closingReplacement, rules, true,
                                             replaced);
  // text is left untouched when nothing matched.
  if (replaced) text = std::move(result);
  return replaced;
}

std::string replaceUnquoted(std::string_view text, std::string_view token, std::string_view replacement,
                            std::string_view closingToken, std::string_view closingReplacement, SqlTextRules rules) {
  bool replaced = false;
  return replaceOutsideRegions(text, token, replacement, closingToken, closingReplacement, rules, false, replaced);
}

// ---- catalog qualifiers -------------------------------------------------------------------------

std::string stripCatalogQualifiers(std::string_view text, std::int32_t parts, SqlTextRules rules) {
  // Removes the leading part of dotted names that have enough parts. In a table position, after
  // FROM, INTO or UPDATE, a name needs at least parts dots; elsewhere it needs parts + 1. A name
  // that qualifies loses everything up to and including its first dot. With parts 2, FROM
  // cat.sch.tbl becomes FROM sch.tbl. In a select list, cat.sch.tbl.col becomes sch.tbl.col, while
  // sch.tbl.col stays as it is. All other text is copied unchanged.
  std::string out;
  out.reserve(text.size());
  // Widened so that parts + 1 cannot overflow when parts is the largest int32.
  const std::int64_t n = parts;

  // One dotted name being built. Its parts and dots must touch with no gap; begin and end cover
  // it, and dots counts the dots taken so far.
  struct Name {
    bool open = false;
    std::size_t begin = 0;
    std::size_t afterFirstDot = 0;
    std::size_t end = 0;
    std::int64_t dots = 0;
    std::int64_t threshold = 0;
    bool expectPart = false;  // the last token was a dot
  } name;
  // Set by FROM, INTO or UPDATE followed by a space, and cleared by a later clause word. Every
  // name in between, a comma list included, uses the lower threshold.
  bool tablePosition = false;
  std::size_t copied = 0;

  auto endName = [&] {
    if (!name.open) return;
    // A dangling dot is no part of the name.
    std::size_t end = name.end;
    // A threshold below 1 strips nothing, so a parts of 0 or less leaves table names alone.
    if (name.threshold >= 1 && name.dots >= name.threshold) {
      out.append(text, copied, name.begin - copied);
      out.append(text, name.afterFirstDot, end - name.afterFirstDot);
      copied = end;
    }
    name.open = false;
  };
  // Gives false at the very end of the text, so a final keyword changes nothing. parenToo also
  // accepts a ( right after the word.
  auto followedBy = [&](const SqlToken& t, bool parenToo) {
    if (t.end >= text.size()) return false;
    return isSqlSpace(text[t.end]) || (parenToo && text[t.end] == '(');
  };

  SqlTextScanner scanner(text, rules);
  SqlToken t;
  while (scanner.next(t)) {
    const bool namePart = t.kind == SqlTokenKind::Word || t.kind == SqlTokenKind::QuotedIdentifier ||
                          t.kind == SqlTokenKind::BacktickIdentifier;
    // t.begin == name.end demands adjacency, so a . b with spaces is never one name. A * after a
    // dot is taken as the last part and ends the name at once.
    if (name.open && name.expectPart && t.begin == name.end && (namePart || t.isSymbol('*'))) {
      name.end = t.end;
      name.expectPart = false;
      if (t.isSymbol('*')) endName();
      continue;
    }
    // The first dot fixes afterFirstDot, where the kept text starts if the name is stripped.
    if (name.open && !name.expectPart && t.begin == name.end && t.isSymbol('.')) {
      if (++name.dots == 1) name.afterFirstDot = t.end;
      name.end = t.end;
      name.expectPart = true;
      continue;
    }
    // Any other token ends the open name, and this happens before that token is read as a keyword.
    // So a name just before WHERE is still judged with the table-position threshold.
    if (name.open) {
      if (name.expectPart) {
        // The dot ended the name: it counts as written, but no part follows it.
        name.end -= 1;
        name.dots -= 1;
      }
      endName();
    }
    if (t.kind == SqlTokenKind::Word) {
      const std::string_view word = scanner.textOf(t);
      if (!tablePosition) {
        if ((isWord(word, "FROM") || isWord(word, "INTO") || isWord(word, "UPDATE")) && followedBy(t, false))
          tablePosition = true;
      } else {
        // These words end the table position only when a space follows them; WHERE and ON also end
        // it right before a parenthesis. Only plain words count, so a quoted "FROM" does nothing.
        static constexpr std::string_view kClauseEnds[] = {"SELECT", "JOIN",  "LEFT",      "ORDER", "GROUP",
                                                           "HAVING", "UNION", "INTERSECT", "SET",   "MINUS"};
        const bool ends = (std::any_of(std::begin(kClauseEnds), std::end(kClauseEnds),
                                       [&](std::string_view kw) { return isWord(word, kw); }) &&
                           followedBy(t, false)) ||
                          ((isWord(word, "WHERE") || isWord(word, "ON")) && followedBy(t, true));
        if (ends) tablePosition = false;
      }
    }
    // Every name part opens a new name, keywords included. A lone word has no dots and is copied
    // as written.
    if (namePart) {
      name = Name{};
      name.open = true;
      name.begin = t.begin;
      name.end = t.end;
      name.threshold = tablePosition ? n : n + 1;
    }
  }
  // A name still open at the end of the text is finished the same way, and a dangling final dot is
  // taken out of its count.
  if (name.open) {
    if (name.expectPart) {
      name.end -= 1;
      name.dots -= 1;
    }
    endName();
  }
  out.append(text, copied, std::string_view::npos);
  return out;
}

}  // namespace tarnwell
