#include "framework/text/SqlTextScanner.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <memory>

namespace tarnwell {

namespace {

constexpr bool isDigit(char c) noexcept { return c >= '0' && c <= '9'; }

constexpr char upperAscii(char c) noexcept { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// ASCII-only case folding: bytes of 0x80 and above never fold, whatever the locale.
bool equalNoCaseAt(std::string_view text, std::size_t pos, std::string_view word) noexcept {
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
  std::size_t i = from;
  while (i < text_.size() && text_[i] != '\n' && text_[i] != '\r') ++i;
  return i;
}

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

std::size_t SqlTextScanner::dollarTagEnd(std::size_t start) const noexcept {
  const std::size_t n = text_.size();
  std::size_t i = start + 1;
  if (i < n && text_[i] == '$') return i + 1;
  if (i >= n || !isSqlWordStart(text_[i])) return 0;
  ++i;
  while (i < n && text_[i] != '$' && isSqlWordByte(text_[i])) ++i;
  return i < n && text_[i] == '$' ? i + 1 : 0;
}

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
  return nextOther(t);
}

bool SqlTextScanner::nextOther(SqlToken& t) noexcept {
  const std::size_t n = text_.size();
  const char* const p = text_.data();
  const std::size_t start = pos_;
  const char c = p[start];
  const char after = start + 1 < n ? p[start + 1] : '\0';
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
      if (after == '-') {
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
      if (rules_.hashComments) {
        t.kind = SqlTokenKind::HashComment;
        t.end = endOfLine(start + 1);
      } else {
        symbol();
      }
      break;
    default: symbol(); break;
  }
  t.closed = closed;
  if (t.end > n) t.end = n;  // a backslash as the very last byte of an open string
  pos_ = t.end;
  if (t.isSignificant()) lastSignificant_ = t.kind;
  return true;
}

// ---- numbers, markers and keywords --------------------------------------------------------------

bool matchesNumberPattern(std::string_view w) noexcept {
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

namespace {

// Whether `needle` occurs anywhere in `text`, ASCII case ignored, regions or not: when it does not,
// no step that looks for it outside regions can find it, and the step's scan is saved.
bool containsNoCase(std::string_view text, std::string_view needle) noexcept {
  if (needle.empty()) return true;
  if (text.size() < needle.size()) return false;
  const char first = needle[0];
  const char lower = (first >= 'A' && first <= 'Z') ? static_cast<char>(first - 'A' + 'a') : first;
  const char upper = upperAscii(first);
  const std::size_t last = text.size() - needle.size();
  const char* const p = text.data();
  for (std::size_t i = 0; i <= last; ++i) {
    if (p[i] != lower && p[i] != upper) {
      if (lower == upper) {
        // Not a letter: the C library finds the next candidate fastest.
        const void* found = std::memchr(p + i, first, last - i + 1);
        if (found == nullptr) return false;
        i = static_cast<std::size_t>(static_cast<const char*>(found) - p);
      } else {
        continue;
      }
    }
    if (equalNoCaseAt(text, i, needle)) return true;
  }
  return false;
}

}  // namespace

std::vector<std::size_t> findParameterMarkers(std::string_view text, SqlTextRules rules) {
  std::vector<std::size_t> offsets;
  if (text.find('?') == std::string_view::npos) return offsets;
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
    if (!value.empty() && !out.empty() && joinsValues(out.back()) &&
        (joinsValues(value.front()) || value.front() == '('))
      out += ' ';
    out += value;
    if (!value.empty() && at + 1 < text.size() && joinsValues(text[at + 1]) && joinsValues(value.back())) out += ' ';
    copied = at + 1;
  }
  out.append(text, copied, std::string_view::npos);
  return out;
}

std::int32_t countParameterMarkers(std::string_view text, std::string_view marker, SqlTextRules rules) {
  std::size_t n = 0;
  forEachOutsideRegions(text, marker, rules, false, [&](std::size_t) {
    ++n;
    return true;
  });
  return static_cast<std::int32_t>(std::min<std::size_t>(n, std::numeric_limits<std::int32_t>::max()));
}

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
    const std::size_t i =
        freeFrom(static_cast<std::size_t>(std::lower_bound(offsets_.begin(), offsets_.end(), from) - offsets_.begin()));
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
  if (token.empty() || !containsNoCase(text, token)) return std::string(text);
  out.reserve(text.size() + 16);
  std::unique_ptr<ClosingTokens> closings;
  std::size_t copied = 0;         // text[0, copied) is in `out`
  std::size_t matchableFrom = 0;  // a match may not begin inside an earlier one or a taken closing token

  // Copies text up to `until`, putting the closing replacement where a match took a closing token.
  auto copyUpTo = [&](std::size_t until) {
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
    if (t.isComment() || (t.isQuoted() && !t.closed)) continue;
    if (t.isQuoted()) first = t.end - 1;  // only its closing quote
    const char tokenFirst = upperAscii(token[0]);
    for (std::size_t p = std::max(first, matchableFrom); p < last; ++p) {
      if (closings && upperAscii(text[p]) == upperAscii(closingToken[0]) && closings->takenAt(p)) {
        matchableFrom = p + closingToken.size();
        p = matchableFrom - 1;
        continue;
      }
      if (upperAscii(text[p]) != tokenFirst || !equalNoCaseAt(text, p, token)) continue;
      copyUpTo(p);
      out.append(replacement);
      copied = p + token.size();
      matchableFrom = copied;
      replaced = true;
      if (!closingToken.empty()) {
        if (!closings) closings = std::make_unique<ClosingTokens>(text, closingToken, rules);
        (void)closings->take(copied);
      }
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
  std::string result =
      replaceOutsideRegions(text, token, replacement, closingToken, closingReplacement, rules, true, replaced);
  if (replaced) text = std::move(result);
  return replaced;
}

std::string replaceUnquoted(std::string_view text, std::string_view token, std::string_view replacement,
                            std::string_view closingToken, std::string_view closingReplacement, SqlTextRules rules) {
  bool replaced = false;
  return replaceOutsideRegions(text, token, replacement, closingToken, closingReplacement, rules, false, replaced);
}

// ---- catalog qualifiers -------------------------------------------------------------------------

namespace {

// Whether some dot of the text is followed by a name part and another dot right behind it: a name of
// three or more parts can stand only there. Parts are read as the scanner reads them or more widely
// (every run of word bytes, every quoted part), so that no such name is missed.
bool mayHoldLongNames(std::string_view text) noexcept {
  const char* const p = text.data();
  const std::size_t n = text.size();
  for (std::size_t dot = text.find('.'); dot != std::string_view::npos && dot + 1 < n; dot = text.find('.', dot + 1)) {
    std::size_t i = dot + 1;
    if (p[i] == '*') continue;  // a star ends a name
    while (i < n && isSqlWordByte(p[i])) ++i;
    if (i + 1 < n && p[i] == '&' && (p[i + 1] == '"' || p[i + 1] == '\'')) ++i;  // U&"..."
    if (i < n && (p[i] == '"' || p[i] == '`' || p[i] == '\'')) {
      const char quote = p[i];
      ++i;
      while (i < n) {
        if (p[i] == quote) {
          if (i + 1 < n && p[i + 1] == quote) {
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        ++i;
      }
    }
    if (i < n && i > dot + 1 && p[i] == '.') return true;
  }
  return false;
}

}  // namespace

std::string stripCatalogQualifiers(std::string_view text, std::int32_t parts, SqlTextRules rules) {
  // A name is cut only when it has more parts than `parts`: with two or more, only a name of two
  // dots or more, which stands only where a dotted part is followed by another dot.
  if (parts >= 2 ? !mayHoldLongNames(text) : text.find('.') == std::string_view::npos) return std::string(text);
  std::string out;
  out.reserve(text.size());
  const std::int64_t n = parts;

  struct Name {
    bool open = false;
    std::size_t begin = 0;
    std::size_t afterFirstDot = 0;
    std::size_t end = 0;
    std::int64_t dots = 0;
    std::int64_t threshold = 0;
    bool expectPart = false;  // the last token was a dot
  } name;
  bool tablePosition = false;
  std::size_t copied = 0;

  auto endName = [&] {
    if (!name.open) return;
    // A dangling dot is no part of the name.
    std::size_t end = name.end;
    if (name.threshold >= 1 && name.dots >= name.threshold) {
      out.append(text, copied, name.begin - copied);
      out.append(text, name.afterFirstDot, end - name.afterFirstDot);
      copied = end;
    }
    name.open = false;
  };
  auto followedBy = [&](const SqlToken& t, bool parenToo) {
    if (t.end >= text.size()) return false;
    return isSqlSpace(text[t.end]) || (parenToo && text[t.end] == '(');
  };

  SqlTextScanner scanner(text, rules);
  SqlToken t;
  while (scanner.next(t)) {
    const bool namePart = t.kind == SqlTokenKind::Word || t.kind == SqlTokenKind::QuotedIdentifier ||
                          t.kind == SqlTokenKind::BacktickIdentifier;
    if (name.open && name.expectPart && t.begin == name.end && (namePart || t.isSymbol('*'))) {
      name.end = t.end;
      name.expectPart = false;
      if (t.isSymbol('*')) endName();
      continue;
    }
    if (name.open && !name.expectPart && t.begin == name.end && t.isSymbol('.')) {
      if (++name.dots == 1) name.afterFirstDot = t.end;
      name.end = t.end;
      name.expectPart = true;
      continue;
    }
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
        static constexpr std::string_view kClauseEnds[] = {"SELECT", "JOIN",  "LEFT",      "ORDER", "GROUP",
                                                           "HAVING", "UNION", "INTERSECT", "SET",   "MINUS"};
        const bool ends = (std::any_of(std::begin(kClauseEnds), std::end(kClauseEnds),
                                       [&](std::string_view kw) { return isWord(word, kw); }) &&
                           followedBy(t, false)) ||
                          ((isWord(word, "WHERE") || isWord(word, "ON")) && followedBy(t, true));
        if (ends) tablePosition = false;
      }
    }
    if (namePart) {
      name = Name{};
      name.open = true;
      name.begin = t.begin;
      name.end = t.end;
      name.threshold = tablePosition ? n : n + 1;
    }
  }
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
