#include "framework/text/SqlTextRewriter.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "framework/text/TextUtil.h"

namespace tarnwell {

namespace {

// Whether `needle` occurs anywhere in `text`, ASCII case ignored, regions or not: when it does not,
// no step that looks for it outside regions can find it, and the step's scan is saved.
bool containsNoCase(std::string_view text, std::string_view needle) noexcept {
  if (needle.empty()) return true;
  if (text.size() < needle.size()) return false;
  const char first = needle[0];
  const char lower = static_cast<char>(asciiLower(static_cast<unsigned char>(first)));
  const char upper = static_cast<char>(asciiUpper(static_cast<unsigned char>(first)));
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

namespace {

// Bytes that a value written next to them could join with.
constexpr bool joinsValues(char c) noexcept {
  return isSqlWordByte(c) || c == '\'' || c == '"' || c == '`' || c == '$' || c == '.' || c == '&';
}

}  // namespace

std::string insertParameterValues(std::string_view text, const std::vector<std::size_t>& markers,
                                  const std::vector<std::string>& values) {
  std::size_t extra = 0;
  for (const std::string& v : values) extra += v.size() + 2;
  SqlTextRewriter rewriter(text, extra);
  std::string& out = rewriter.output();
  for (std::size_t k = 0; k < markers.size() && k < values.size(); ++k) {
    const std::size_t at = markers[k];
    rewriter.replace(at, 1, {});
    const std::string& value = values[k];
    // What stands before is read from the output: it may be the value of the marker before.
    // A parenthesised negative number after a name would read as a call.
    if (!value.empty() && !out.empty() && joinsValues(out.back()) &&
        (joinsValues(value.front()) || value.front() == '('))
      out += ' ';
    out += value;
    if (!value.empty() && at + 1 < text.size() && joinsValues(text[at + 1]) && joinsValues(value.back())) out += ' ';
  }
  return rewriter.finish();
}

// ---- replacing tokens ---------------------------------------------------------------------------

namespace {

// Occurrences of a closing token outside regions, each taken by at most one match: the first one not
// taken at or behind a position is found in near constant time however many were taken before.
class ClosingTokens {
 public:
  ClosingTokens(std::string_view text, std::string_view token, SqlTextRules rules)
      : offsets_(findOutsideRegions(text, token, rules)) {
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
  if (token.empty() || !containsNoCase(text, token)) return std::string(text);
  SqlTextRewriter rewriter(text, 16);
  std::unique_ptr<ClosingTokens> closings;
  std::size_t matchableFrom = 0;  // a match may not begin inside an earlier one or a taken closing token

  // Copies text up to `until`, putting the closing replacement where a match took a closing token.
  auto copyUpTo = [&](std::size_t until) {
    while (closings) {
      const std::size_t at = closings->firstTakenIn(rewriter.copied(), until);
      if (at == std::string_view::npos) break;
      rewriter.replace(at, closingToken.size(), closingReplacement);
    }
    rewriter.copyUpTo(until);
  };

  SqlTextScanner scanner(text, rules);
  SqlToken t;
  bool done = false;
  const unsigned char tokenFirst = asciiUpper(static_cast<unsigned char>(token[0]));
  while (!done && scanner.next(t)) {
    std::size_t first = t.begin;
    std::size_t last = t.end;
    if (t.isComment() || (t.isQuoted() && !t.closed)) continue;
    if (t.isQuoted()) first = t.end - 1;  // only its closing quote
    for (std::size_t p = std::max(first, matchableFrom); p < last; ++p) {
      if (closings && equalNoCase(text[p], closingToken[0]) && closings->takenAt(p)) {
        matchableFrom = p + closingToken.size();
        p = matchableFrom - 1;
        continue;
      }
      if (asciiUpper(static_cast<unsigned char>(text[p])) != tokenFirst || !equalNoCaseAt(text, p, token)) continue;
      copyUpTo(p);
      rewriter.replace(p, token.size(), replacement);
      matchableFrom = p + token.size();
      replaced = true;
      if (!closingToken.empty()) {
        if (!closings) closings = std::make_unique<ClosingTokens>(text, closingToken, rules);
        (void)closings->take(matchableFrom);
      }
      if (firstOnly) {
        done = true;
        break;
      }
      p = matchableFrom - 1;
    }
  }
  copyUpTo(text.size());
  return rewriter.finish();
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

}  // namespace tarnwell
