#include "framework/SqlTextScanner.h"

#include <cctype>

#include <algorithm>
#include <limits>

#include "framework/QuoteTracker.h"

namespace tarnwell {

namespace {

constexpr bool isSpace(char c) noexcept {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

constexpr bool isDigit(char c) noexcept { return c >= '0' && c <= '9'; }

constexpr char upperAscii(char c) noexcept { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// ASCII-only case folding: bytes of 0x80 and above never fold, whatever the locale.
bool equalNoCase(const char* a, const char* b, std::size_t n) noexcept {
  for (std::size_t i = 0; i < n; ++i)
    if (upperAscii(a[i]) != upperAscii(b[i])) return false;
  return true;
}

bool equalNoCaseAt(std::string_view text, std::size_t pos, std::string_view word) noexcept {
  return pos <= text.size() && text.size() - pos >= word.size() && equalNoCase(text.data() + pos, word.data(), word.size());
}

std::size_t findNoCase(std::string_view text, std::string_view token, std::size_t from) noexcept {
  if (token.size() > text.size()) return std::string_view::npos;
  for (std::size_t i = from; i + token.size() <= text.size(); ++i)
    if (equalNoCase(text.data() + i, token.data(), token.size())) return i;
  return std::string_view::npos;
}

bool isKeywordPrefix(std::string_view word) noexcept {
  if (word.empty()) return false;
  return std::any_of(std::begin(identifierKeywords), std::end(identifierKeywords), [&](std::string_view kw) {
    return kw.size() >= word.size() && equalNoCase(word.data(), kw.data(), word.size());
  });
}

bool isSyntaxKeyword(std::string_view word) noexcept {
  return std::any_of(std::begin(syntaxKeywords), std::end(syntaxKeywords), [&](std::string_view kw) {
    return kw.size() == word.size() && equalNoCase(word.data(), kw.data(), word.size());
  });
}

// INSERT INTO t(a, b) and CREATE TABLE t(a int): the word before "(" is a table, not a function.
bool namesTableBeforeColumns(std::string_view text, std::size_t wordStart) noexcept {
  std::size_t end = wordStart;
  while (end > 0 && (text[end - 1] == ' ' || text[end - 1] == '\t' || text[end - 1] == '\n' || text[end - 1] == '\r'))
    --end;
  std::size_t begin = end;
  while (begin > 0 && (std::isalpha(static_cast<unsigned char>(text[begin - 1])) != 0)) --begin;
  const std::string_view previous = text.substr(begin, end - begin);
  return (previous.size() == 4 && equalNoCase(previous.data(), "INTO", 4)) ||
         (previous.size() == 5 && equalNoCase(previous.data(), "TABLE", 5));
}

}  // namespace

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

template <typename OnMarker>
void scanMarkers(std::string_view text, std::string_view marker, char escape, OnMarker&& onMarker) {
  if (marker.empty()) return;
  QuoteTracker tracker(escape);
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (!tracker.step(text[i])) continue;
    if (text.size() - i >= marker.size() && text.compare(i, marker.size(), marker) == 0) {
      onMarker(i);
      i += marker.size() - 1;
    }
  }
}

}  // namespace

std::vector<std::size_t> findParameterMarkers(std::string_view text, std::string_view marker, char escape) {
  std::vector<std::size_t> offsets;
  scanMarkers(text, marker, escape, [&](std::size_t at) { offsets.push_back(at); });
  return offsets;
}

std::int32_t countParameterMarkers(std::string_view text, std::string_view marker) {
  std::size_t n = 0;
  scanMarkers(text, marker, '\\', [&](std::size_t) { ++n; });
  return static_cast<std::int32_t>(std::min<std::size_t>(n, std::numeric_limits<std::int32_t>::max()));
}

const char* findKeyword(const char* text, const char* word, bool singleQuotesOpen, bool doubleQuotesOpen) noexcept {
  if (!text) return nullptr;
  const std::size_t len = word ? std::char_traits<char>::length(word) : 0;
  char region = 0;
  bool escaped = false;
  for (const char* p = text; *p; ++p) {
    const char c = *p;
    bool test;
    if (escaped) {
      // An escaped byte opens and closes nothing.
      escaped = false;
      test = region == 0;
    } else if (c == '\\') {
      escaped = true;
      test = region == 0;
    } else if (region != 0) {
      test = c == region;
      if (test) region = 0;
    } else if ((c == '"' && doubleQuotesOpen) || (c == '\'' && singleQuotesOpen)) {
      region = c;
      test = false;
    } else {
      test = true;
    }
    // Comparing stops at the text's NUL, so a word longer than the rest simply differs.
    if (test) {
      std::size_t k = 0;
      while (k < len && p[k] && upperAscii(p[k]) == upperAscii(word[k])) ++k;
      if (k == len) return p;
    }
  }
  return text + std::char_traits<char>::length(text);
}

const char* startsWithKeyword(const char* text, const char* word) noexcept {
  if (!text || !word || !*word) return nullptr;
  while (isSpace(*text)) ++text;
  if (!*text) return nullptr;
  std::size_t k = 0;
  for (; word[k]; ++k)
    if (!text[k] || upperAscii(text[k]) != upperAscii(word[k])) return nullptr;
  return (text[k] == '\0' || isSpace(text[k])) ? text : nullptr;
}

std::string quoteIdentifiers(std::string_view text, char quote, bool backticksOpen, char escape,
                             bool doubledSingleQuotes) {
  std::string out;
  if (text.empty()) return out;
  out.reserve(text.size() + text.size() / 4 + 8);

  char closing = 0;  // 0: outside any region
  bool escaped = false;
  bool inWord = false;
  std::size_t wordStart = 0;
  std::size_t wordLen = 0;  // bytes other than escape characters and escaped bytes

  auto putWord = [&](std::size_t end, bool atTextEnd) {
    const std::string_view word = text.substr(wordStart, end - wordStart);
    // A word right before "(" names a function; quoted it would only match a function spelled in
    // exactly that case, so MAX(x) would fail where max(x) works.
    const bool functionName = end < text.size() && text[end] == '(' && !namesTableBeforeColumns(text, wordStart);
    bool bare = wordLen >= 1 && (functionName || isKeywordPrefix(word.substr(0, std::min(wordLen, word.size()))) ||
                                 (wordLen == word.size() && isSyntaxKeyword(word)));
    if (!bare) {
      const char first = word.front();
      const bool numberLead = isDigit(first) || first == '+' || first == '-' || first == '.' ||
                              (!atTextEnd && (first == 'e' || first == 'E'));
      bare = numberLead && matchesNumberPattern(word);
    }
    if (bare) {
      out.append(word);
    } else {
      out.push_back(quote);
      out.append(word);
      out.push_back(quote);
    }
    inWord = false;
  };

  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (escaped) {
      escaped = false;
      if (!inWord) out.push_back(c);
      continue;
    }
    if (escape != 0 && c == escape) {
      escaped = true;
      if (!inWord) out.push_back(c);
      continue;
    }
    if (closing != 0) {
      if (doubledSingleQuotes && c == '\'' && i + 1 < text.size() && text[i + 1] == '\'') {
        out.append("''");
        ++i;
      } else {
        out.push_back(c);
        if (c == closing) closing = 0;
      }
      continue;
    }
    // A region opener ends a word that runs into it (N'x', x||'a'), so the word is put out before the region.
    const bool opensRegion = c == '\'' || c == '"' || c == '{' || (c == '`' && backticksOpen);
    if (opensRegion) {
      if (inWord) putWord(i, false);
      closing = c == '{' ? '}' : c;
      out.push_back(c);
      continue;
    }
    const bool separator = isSpace(c) || c == '(' || c == ')' || c == ',' || c == '.' || c == ';' || c == '<' ||
                           c == '=' || c == '>';
    if (inWord) {
      if (separator) {
        putWord(i, false);
        out.push_back(c);
      } else {
        ++wordLen;
      }
    } else if (separator) {
      out.push_back(c);
    } else {
      inWord = true;
      wordStart = i;
      wordLen = 1;
    }
  }
  if (inWord) putWord(text.size(), true);
  return out;
}

namespace {

using Span = std::pair<std::size_t, std::size_t>;  // [begin, end) of text inserted by a replacement

// Replaces text[pos, pos + oldLen) and keeps the protected spans pointing at the same bytes.
void editProtected(std::string& text, std::vector<Span>& spans, std::size_t pos, std::size_t oldLen,
                   std::string_view with) {
  text.replace(pos, oldLen, with);
  const std::size_t oldEnd = pos + oldLen;
  const std::size_t newLen = with.size();
  Span merged{pos, pos + newLen};
  std::vector<Span> kept;
  kept.reserve(spans.size() + 1);
  for (auto [b, e] : spans) {
    if (e <= pos) {
      kept.emplace_back(b, e);
    } else if (b >= oldEnd) {
      kept.emplace_back(b - oldLen + newLen, e - oldLen + newLen);
    } else {
      // The edit cuts into an inserted text: the whole stretch stays protected.
      merged.first = std::min(merged.first, b);
      if (e > oldEnd) merged.second = std::max(merged.second, e - oldLen + newLen);
    }
  }
  kept.push_back(merged);
  std::sort(kept.begin(), kept.end());
  spans.swap(kept);
}

bool isProtected(const std::vector<Span>& spans, std::size_t i) noexcept {
  return std::any_of(spans.begin(), spans.end(), [i](const Span& s) { return i >= s.first && i < s.second; });
}

bool overlapsProtected(const std::vector<Span>& spans, std::size_t pos, std::size_t length) noexcept {
  return std::any_of(spans.begin(), spans.end(),
                     [&](const Span& s) { return pos < s.second && s.first < pos + length; });
}

}  // namespace

bool replaceFirstUnquoted(std::string& text, std::string_view token, std::string_view replacement,
                          std::string_view closingToken, std::string_view closingReplacement, char escape) {
  if (token.empty()) return false;
  QuoteTracker tracker(escape);
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (!tracker.step(text[i]) || !equalNoCaseAt(text, i, token)) continue;
    text.replace(i, token.size(), replacement);
    if (!closingToken.empty()) {
      const std::size_t close = findNoCase(text, closingToken, i + replacement.size());
      if (close != std::string::npos) text.replace(close, closingToken.size(), closingReplacement);
    }
    return true;
  }
  return false;
}

std::string replaceUnquoted(std::string_view text, std::string_view token, std::string_view replacement,
                            std::string_view closingToken, std::string_view closingReplacement) {
  std::string result(text);
  if (token.empty()) return result;
  // One forward pass: matching resumes after each inserted replacement, and closing replacements are
  // never matched either, so the loop ends whatever the replacements contain.
  std::vector<Span> spans;
  QuoteTracker tracker('\\');
  // Once no closing token follows some point, none follows any later one (a later search sees only
  // part of what that one saw), so the search is not repeated for every match.
  std::size_t noClosingFrom = std::string::npos;
  std::size_t i = 0;
  while (i < result.size()) {
    const QuoteTracker before = tracker;
    if (!tracker.step(result[i])) {
      ++i;
      continue;
    }
    while (!spans.empty() && spans.front().second <= i) spans.erase(spans.begin());
    if (isProtected(spans, i) || !equalNoCaseAt(result, i, token)) {
      ++i;
      continue;
    }
    editProtected(result, spans, i, token.size(), replacement);
    const std::size_t after = i + replacement.size();
    if (!closingToken.empty() && after < noClosingFrom) {
      // A closing token inside earlier inserted text is not the client's.
      std::size_t close = findNoCase(result, closingToken, after);
      while (close != std::string::npos && overlapsProtected(spans, close, closingToken.size()))
        close = findNoCase(result, closingToken, close + 1);
      if (close != std::string::npos) editProtected(result, spans, close, closingToken.size(), closingReplacement);
      else noClosingFrom = after;
    }
    // The quoting state goes on as if the replacement had always stood here.
    tracker = before;
    for (; i < after; ++i) (void)tracker.step(result[i]);
  }
  return result;
}

std::string stripCatalogQualifiers(std::string_view text, std::int32_t parts, bool backticksOpen, char escape) {
  std::string out;
  out.reserve(text.size());

  bool inToken = false;
  bool inRegion = false;
  char regionChar = 0;
  bool escaped = false;
  bool tablePosition = false;
  std::int64_t threshold = 0;
  std::int64_t dotCount = 0;
  std::size_t afterFirstDot = 0;
  std::size_t tokenFirst = 0;
  std::size_t pendingStart = 0;
  const std::int64_t n = parts;

  auto isQuote = [&](char c) { return c == '\'' || c == '"' || (c == '`' && backticksOpen); };
  auto keywordHere = [&](std::size_t i, std::string_view kw, bool parenToo) {
    if (!equalNoCaseAt(text, i, kw)) return false;
    const std::size_t after = i + kw.size();
    if (after >= text.size()) return false;
    return isSpace(text[after]) || (parenToo && text[after] == '(');
  };
  auto endToken = [&](std::size_t end) {
    if (dotCount == 1 && pendingStart != tokenFirst &&
        matchesNumberPattern(text.substr(tokenFirst, end - tokenFirst)))
      pendingStart = tokenFirst;  // 1.5 is a number, not a qualified name
    out.append(text.substr(pendingStart, end - pendingStart));
    dotCount = 0;
    inToken = false;
    inRegion = false;
  };
  auto countDot = [&](std::size_t i) {
    ++dotCount;
    if (dotCount == 1) afterFirstDot = i + 1;
    if (dotCount == threshold) pendingStart = afterFirstDot;
  };

  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (escaped) {
      escaped = false;
      if (!inToken) out.push_back(c);
      continue;
    }
    if (escape != 0 && c == escape) {
      escaped = true;
      if (!inToken) out.push_back(c);
      continue;
    }
    if (inToken) {
      if (inRegion) {
        if (c == regionChar) inRegion = false;
        continue;
      }
      if (isQuote(c)) {
        inRegion = true;
        regionChar = c;
        continue;
      }
      if (isSpace(c) || c == '(' || c == ')' || c == ',' || c == ';' || c == '<' || c == '=' || c == '>') {
        endToken(i);
        out.push_back(c);
      } else if (c == '.') {
        countDot(i);
      }
      continue;
    }
    if (isQuote(c)) {
      // A quoted token keeps the threshold of the last unquoted one.
      inToken = true;
      inRegion = true;
      regionChar = c;
      pendingStart = tokenFirst = i;
      dotCount = 0;
      continue;
    }
    if (isSpace(c) || c == '(' || c == ')' || c == ',' || c == '<' || c == '=' || c == '>') {
      out.push_back(c);
      continue;
    }
    inToken = true;
    pendingStart = tokenFirst = i;
    dotCount = 0;
    if (!tablePosition) {
      if (keywordHere(i, "FROM", false) || keywordHere(i, "INTO", false) || keywordHere(i, "UPDATE", false)) {
        tablePosition = true;
        threshold = n;
      } else {
        threshold = n + 1;
      }
    } else {
      static constexpr std::string_view clauseEnds[] = {"SELECT", "JOIN",  "LEFT",      "ORDER", "GROUP",
                                                        "HAVING", "UNION", "INTERSECT", "SET",   "MINUS"};
      const bool ends = std::any_of(std::begin(clauseEnds), std::end(clauseEnds),
                                    [&](std::string_view kw) { return keywordHere(i, kw, false); }) ||
                        keywordHere(i, "WHERE", true) || keywordHere(i, "ON", true);
      if (ends) {
        tablePosition = false;
        threshold = n + 1;
      } else {
        threshold = n;
      }
    }
    if (c == '.') countDot(i);
  }
  if (inToken) endToken(text.size());
  return out;
}

}  // namespace tarnwell
