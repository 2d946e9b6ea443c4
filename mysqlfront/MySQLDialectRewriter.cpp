#include "mysqlfront/MySQLDialectRewriter.h"

#include <vector>

#include "framework/text/SqlTextRewriter.h"
#include "framework/text/SqlTextScanner.h"
#include "framework/text/TextUtil.h"
#include "mysqlfront/MySQLTextWriter.h"

namespace tarnwell {

namespace {

[[nodiscard]] bool startsWith(std::string_view text, std::size_t pos, std::string_view prefix) noexcept {
  return pos <= text.size() && text.size() - pos >= prefix.size() && text.compare(pos, prefix.size(), prefix) == 0;
}

[[nodiscard]] bool startsWithNoCase(std::string_view text, std::size_t pos, std::string_view prefix) noexcept {
  if (pos > text.size() || text.size() - pos < prefix.size()) return false;
  for (std::size_t k = 0; k < prefix.size(); ++k) {
    if (!equalNoCase(text[pos + k], prefix[k])) return false;
  }
  return true;
}

[[nodiscard]] constexpr bool isWordChar(char c) noexcept {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$' ||
         static_cast<unsigned char>(c) >= 0x80;
}

// MySQL's DAYOFWEEK(x) as 1+EXTRACT(DOW FROM x). A {fn DAYOFWEEK(x)} escape is ODBC's own function of
// the same meaning, which whatever reads the escapes after the front knows by that name: rewritten,
// the escape would no longer be one call.
[[nodiscard]] std::string rewriteDayOfWeek(std::string_view text) {
  constexpr std::string_view kCall = "DAYOFWEEK(";
  std::size_t at = 0;
  for (; at + kCall.size() <= text.size(); ++at)
    if (startsWithNoCase(text, at, kCall)) break;
  if (at + kCall.size() > text.size()) return std::string(text);
  SqlTextRewriter rewriter(text, 16);
  SqlTextScanner scanner(text, kMySQLTextRules);
  SqlToken t;
  // The two significant tokens before the current one, the nearer first.
  SqlToken before;
  SqlToken beforeThat;
  while (scanner.next(t)) {
    if (!t.isSignificant()) continue;
    const std::string_view word = scanner.textOf(t);
    const bool escapeName =
        before.kind == SqlTokenKind::Word && equalsNoCase(scanner.textOf(before), "fn") && beforeThat.isSymbol('{');
    if (t.kind == SqlTokenKind::Word && equalsNoCase(word, "DAYOFWEEK") && t.end < text.size() && text[t.end] == '(' &&
        !escapeName)
      rewriter.replace(t.begin, kCall.size(), "1+EXTRACT(DOW FROM ");
    beforeThat = before;
    before = t;
  }
  return rewriter.finish();
}

}  // namespace

std::string replaceInRegions(std::string_view text, std::string_view opening, std::string_view closing,
                             std::string_view search, std::string_view replacement) {
  std::string out;
  out.reserve(text.size());
  // A region opens only where the statement itself stands or a literal begins: never inside a
  // comment or in the middle of a literal ('a'%5 is no '% pattern).
  SqlTextScanner scanner(text, kMySQLTextRules);
  SqlToken token;
  bool haveToken = false;
  auto mayOpenAt = [&](std::size_t at) {
    while ((!haveToken || token.end <= at) && scanner.next(token)) haveToken = true;
    if (!haveToken || at >= token.end) return true;
    return !token.isRegion() || (token.isQuoted() && at == token.begin + token.prefix);
  };
  bool inside = false;
  std::size_t i = 0;
  while (i < text.size()) {
    if (!inside && !opening.empty() && startsWith(text, i, opening) && mayOpenAt(i)) inside = true;
    if (!inside) {
      out += text[i++];
      continue;
    }
    if (!closing.empty() && startsWith(text, i, closing)) {
      inside = false;
      out += text[i++];
      continue;
    }
    if (!search.empty() && startsWith(text, i, search)) {
      // What follows a replacement is examined like any other character, so a closing marker right
      // after it still ends the region (otherwise the region would run on into later literals).
      out += replacement;
      i += search.size();
      continue;
    }
    out += text[i++];
  }
  return out;
}

std::string rewriteForPostgres(std::string_view text) {
  std::string out = rewriteDayOfWeek(text);
  out = replaceUnquoted(out, "EXTRACT(SECOND ", "TRUNC(EXTRACT( SECOND ", ")", "))", kMySQLTextRules);
  return replaceUnquoted(out, "\" LIKE '", "\"::varchar ILIKE '", "", "", kMySQLTextRules);
}

std::string rewriteDb2Backslashes(std::string_view text) {
  if (text.find("/\\") == std::string_view::npos) return std::string(text);
  SqlTextRewriter rewriter(text, 8);
  SqlTextScanner scanner(text, kMySQLTextRules);
  SqlToken t;
  while (scanner.next(t)) {
    if (t.kind != SqlTokenKind::String || t.prefix != 0 || !t.closed || t.size() < 4) continue;
    const std::string_view body = text.substr(t.begin + 1, t.size() - 2);
    if (body.front() != '%' || body.back() != '%') continue;
    // The byte after "/\" is the pattern's own: written so that MySQL's reading of the literal keeps
    // it as it stands, the backslash before it as one backslash.
    for (std::size_t k = 0; k + 2 < body.size(); ++k) {
      if (body[k] == '\\') {
        ++k;  // MySQL's escape of the next byte
        continue;
      }
      if (body[k] != '/' || body[k + 1] != '\\') continue;
      const char kept = body[k + 2];
      const std::string replacement = kept == '\'' ? "\\\\''" : kept == '\\' ? "\\\\\\\\" : std::string("\\\\") + kept;
      rewriter.replace(t.begin + 1 + k, 3, replacement);
      k += 2;
    }
  }
  return rewriter.finish();
}

std::string rewriteDb2TimeFractions(std::string_view text) { return replaceInRegions(text, "{t '", "'}", ".999", ""); }

LikePatternRewrite extractLikePatterns(std::string_view text) {
  constexpr std::string_view kLike = " LIKE '%";
  LikePatternRewrite result;
  const std::vector<std::size_t> markers = findParameterMarkers(text, kMySQLTextRules);
  result.clientParameterCount = markers.size();
  const std::size_t firstCandidate = markers.empty() ? 0 : markers.back() + 1;

  result.text.reserve(text.size());
  std::size_t copied = 0;
  SqlTextScanner scanner(text, kMySQLTextRules);
  SqlToken t;
  while (scanner.next(t)) {
    if (t.kind != SqlTokenKind::Space) continue;
    const std::size_t at = t.end - 1;  // the blank right before LIKE
    if (at < firstCandidate || !startsWith(text, at, kLike)) continue;
    SqlToken like;
    SqlToken blank;
    SqlToken literal;
    if (!scanner.next(like) || !scanner.next(blank) || !scanner.next(literal)) break;
    if (literal.kind != SqlTokenKind::String || literal.prefix != 0 || literal.begin != at + kLike.size() - 2) {
      scanner.seek(like.end);
      continue;
    }
    if (!literal.closed) break;  // an unterminated literal is refused whole
    // The pattern is the value MySQL reads in the literal; one holding a NUL stays for the refusal.
    std::string pattern = mysqlStringValue(text.substr(literal.begin + 1, literal.size() - 2));
    if (pattern.size() < 1 || pattern.back() != '%' || pattern.find('\0') != std::string::npos) continue;
    // A literal MySQL joins to this one makes the pattern longer: the writer's to join.
    SqlTextScanner ahead(text, kMySQLTextRules);
    ahead.seek(literal.end);
    SqlToken after;
    while (ahead.next(after) && !after.isSignificant()) {}
    if (after.kind == SqlTokenKind::String && after.prefix == 0 && after.begin >= literal.end) continue;
    result.text.append(text, copied, at - copied);
    result.text += " LIKE ?";
    result.patterns.push_back(std::move(pattern));
    copied = literal.end;
  }
  result.text.append(text, copied, std::string_view::npos);
  return result;
}

std::string restoreLikePatterns(std::string_view text, std::size_t firstNumber,
                                const std::vector<std::string>& patterns) {
  // The database's final text: its literals hold no backslash escapes (outside E'...').
  const std::vector<std::size_t> markers = findParameterMarkers(text, kPostgresTextRules);
  std::string out;
  out.reserve(text.size() + 16 * patterns.size());
  std::size_t copied = 0;
  for (std::size_t k = 0; k < patterns.size(); ++k) {
    const std::size_t index = firstNumber + k - 1;  // markers are numbered from 1
    if (firstNumber == 0 || index >= markers.size()) break;
    out.append(text, copied, markers[index] - copied);
    out += '\'';
    for (const char c : patterns[k]) {
      if (c == '\'') out += c;  // a quote of the pattern stands doubled in its literal
      out += c;
    }
    out += '\'';
    copied = markers[index] + 1;
  }
  out.append(text, copied, std::string_view::npos);
  return out;
}

namespace {

// The body of MySQL's zero date or zero timestamp literal: 0000-00-00, with a time of 00:00:00 and
// any number of zero fractional digits.
[[nodiscard]] bool isZeroDateBody(std::string_view body) noexcept {
  constexpr std::string_view kDate = "0000-00-00";
  constexpr std::string_view kTime = " 00:00:00";
  if (!body.starts_with(kDate)) return false;
  body.remove_prefix(kDate.size());
  if (body.empty()) return true;
  if (!body.starts_with(kTime)) return false;
  body.remove_prefix(kTime.size());
  if (body.empty()) return true;
  return body.size() > 1 && body.front() == '.' && body.find_first_not_of('0', 1) == std::string_view::npos;
}

// A text read as its tokens, with the steps the zero-date rewrite takes over them.
class TokenWalk {
 public:
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

  explicit TokenWalk(std::string_view text) : text_(text) {
    SqlTextScanner scanner(text, kMySQLTextRules);
    SqlToken t;
    while (scanner.next(t)) tokens_.push_back(t);
  }

  [[nodiscard]] std::size_t size() const noexcept { return tokens_.size(); }
  [[nodiscard]] const SqlToken& operator[](std::size_t i) const noexcept { return tokens_[i]; }
  [[nodiscard]] std::string_view textOf(const SqlToken& t) const noexcept { return text_.substr(t.begin, t.size()); }
  [[nodiscard]] std::string_view textOf(std::size_t first, std::size_t last) const noexcept {
    return text_.substr(tokens_[first].begin, tokens_[last].end - tokens_[first].begin);
  }

  // The next (previous) token that is neither white space nor a comment; kNone when there is none.
  [[nodiscard]] std::size_t next(std::size_t i) const noexcept {
    if (i == kNone) return kNone;
    for (++i; i < tokens_.size(); ++i)
      if (tokens_[i].isSignificant()) return i;
    return kNone;
  }
  [[nodiscard]] std::size_t previous(std::size_t i) const noexcept {
    while (i-- > 0)
      if (tokens_[i].isSignificant()) return i;
    return kNone;
  }

  [[nodiscard]] bool isSymbol(std::size_t i, char c) const noexcept { return i != kNone && tokens_[i].isSymbol(c); }
  // Two symbols written together, as in <> and !=.
  [[nodiscard]] bool adjacent(std::size_t i) const noexcept {
    return i + 1 < tokens_.size() && tokens_[i].end == tokens_[i + 1].begin;
  }

  // The last token of the zero date that begins at `i`: a literal, or an ODBC escape around one
  // ({d '0000-00-00'}, {ts '0000-00-00 00:00:00'}); kNone when none begins there.
  [[nodiscard]] std::size_t zeroDateEnd(std::size_t i) const noexcept {
    if (i == kNone) return kNone;
    if (isZeroDateLiteral(i)) return i;
    if (!isSymbol(i, '{')) return kNone;
    const std::size_t word = next(i);
    if (word == kNone || tokens_[word].kind != SqlTokenKind::Word) return kNone;
    const std::string_view kind = textOf(tokens_[word]);
    if (!equalsNoCase(kind, "d") && !equalsNoCase(kind, "ts")) return kNone;
    const std::size_t literal = next(word);
    if (literal == kNone || !isZeroDateLiteral(literal)) return kNone;
    const std::size_t close = next(literal);
    return isSymbol(close, '}') ? close : kNone;
  }

  // The comparison for equality (=) or inequality (<> or !=) that begins at `i`: its last token, and
  // `negated` for an inequality; kNone for anything else (<=, >=, <=>, :=, a lone < or !).
  [[nodiscard]] std::size_t comparisonEnd(std::size_t i, bool& negated) const noexcept {
    if (i == kNone || tokens_[i].kind != SqlTokenKind::Symbol) return kNone;
    const char c = tokens_[i].symbol;
    const bool joinedBefore =
        i > 0 && tokens_[i - 1].end == tokens_[i].begin && tokens_[i - 1].kind == SqlTokenKind::Symbol;
    if (c == '=') {
      const char before = joinedBefore ? tokens_[i - 1].symbol : ' ';
      if (before == '<' || before == '>' || before == '!' || before == ':') return kNone;
      if (adjacent(i) && isSymbol(i + 1, '>')) return kNone;
      negated = false;
      return i;
    }
    if ((c == '<' && adjacent(i) && isSymbol(i + 1, '>')) || (c == '!' && adjacent(i) && isSymbol(i + 1, '='))) {
      if (adjacent(i + 1) && (isSymbol(i + 2, '=') || isSymbol(i + 2, '>'))) return kNone;
      negated = true;
      return i + 1;
    }
    return kNone;
  }

  // The last token of a column reference (names joined by dots) that begins at `i` and stands
  // alone as an operand (no call, no operator after it); kNone otherwise.
  [[nodiscard]] std::size_t columnEnd(std::size_t i) const noexcept {
    std::size_t last = kNone;
    for (std::size_t at = i; at != kNone;) {
      const SqlTokenKind kind = tokens_[at].kind;
      if (kind != SqlTokenKind::Word && kind != SqlTokenKind::QuotedIdentifier &&
          kind != SqlTokenKind::BacktickIdentifier)
        return kNone;
      last = at;
      const std::size_t after = next(at);
      if (!isSymbol(after, '.')) break;
      at = next(after);
    }
    if (last == kNone) return kNone;
    const std::size_t after = next(last);
    if (after == kNone || tokens_[after].kind == SqlTokenKind::Word) return last;
    return isSymbol(after, ')') || isSymbol(after, ',') || isSymbol(after, ';') ? last : kNone;
  }

 private:
  [[nodiscard]] bool isZeroDateLiteral(std::size_t i) const noexcept {
    const SqlToken& t = tokens_[i];
    if (t.kind != SqlTokenKind::String || t.prefix != 0 || !t.closed || t.size() < 2) return false;
    // A character set's introducer (_utf8'...') makes it another literal.
    if (i > 0 && tokens_[i - 1].kind == SqlTokenKind::Word && text_[tokens_[i - 1].begin] == '_') return false;
    return isZeroDateBody(text_.substr(t.begin + 1, t.size() - 2));
  }

  std::string_view text_;
  std::vector<SqlToken> tokens_;
};

}  // namespace

std::string rewriteZeroDates(std::string_view text) {
  // An empty date, time or timestamp literal in an IN list.
  static constexpr std::string_view kEmptyInLists[] = {"IN ({ts ''})", "IN ({d ''})", "IN ({t ''})"};
  constexpr std::string_view kIsNull = " IS NULL";
  constexpr std::string_view kIsNotNull = " IS NOT NULL";
  // Every form holds one of these as written: a text with neither keeps every byte.
  if (text.find("0000-00-00") == std::string_view::npos && text.find("({") == std::string_view::npos)
    return std::string(text);

  const TokenWalk walk(text);
  constexpr std::size_t kNone = TokenWalk::kNone;
  std::string out;
  out.reserve(text.size());
  int depth = 0;
  int assignmentDepth = -1;  // parenthesis depth of an open SET list, -1 when none
  // The test replaces the comparison up to token `last`; the blanks before it go too, so that one
  // blank leads it, and one follows when a word or literal came right after.
  auto appendTest = [&](bool negated, std::size_t last) {
    while (!out.empty() && isSqlSpace(out.back())) out.pop_back();
    out += negated ? kIsNotNull : kIsNull;
    if (last + 1 < walk.size() && walk[last + 1].isSignificant() && walk[last + 1].kind != SqlTokenKind::Symbol)
      out += ' ';
  };

  for (std::size_t i = 0; i < walk.size(); ++i) {
    const SqlToken& t = walk[i];
    bool negated = false;
    if (t.kind == SqlTokenKind::Word) {
      const std::string_view word = walk.textOf(t);
      bool replaced = false;
      for (const std::string_view form : kEmptyInLists) {
        if (!startsWithNoCase(text, t.begin, form)) continue;
        out += kIsNull;
        // Past the tokens the form covers.
        while (i + 1 < walk.size() && walk[i + 1].begin < t.begin + form.size()) ++i;
        replaced = true;
        break;
      }
      if (replaced) continue;
      // Words decide where assignment lists begin and end.
      if (equalsNoCase(word, "SET") || equalsNoCase(word, "UPDATE"))
        assignmentDepth = depth;
      else if (equalsNoCase(word, "WHERE") && assignmentDepth == depth)
        assignmentDepth = -1;
    } else if (t.isSymbol('(')) {
      ++depth;
    } else if (t.isSymbol(')')) {
      --depth;
      if (assignmentDepth > depth) assignmentDepth = -1;
    } else if (const std::size_t end = walk.comparisonEnd(i, negated); end != kNone) {
      // column = zero date: an equals sign in a SET list assigns, and stays.
      const std::size_t zero = walk.next(end);
      const std::size_t zeroEnd = walk.zeroDateEnd(zero);
      if (zeroEnd != kNone && (negated || assignmentDepth != depth)) {
        appendTest(negated, zeroEnd);
        i = zeroEnd;
        continue;
      }
    } else if (const std::size_t zeroEnd = walk.zeroDateEnd(i); zeroEnd != kNone) {
      // zero date = column: the column takes the test. Only where a condition begins.
      const std::size_t before = walk.previous(i);
      const bool startsCondition =
          before == kNone || walk[before].kind == SqlTokenKind::Word || walk.isSymbol(before, '(');
      const std::size_t operatorEnd = walk.comparisonEnd(walk.next(zeroEnd), negated);
      const std::size_t column = walk.next(operatorEnd);
      const std::size_t columnEnd = column == kNone ? kNone : walk.columnEnd(column);
      if (startsCondition && columnEnd != kNone && (negated || assignmentDepth != depth)) {
        if (!out.empty() && isWordChar(out.back())) out += ' ';
        out += walk.textOf(column, columnEnd);
        appendTest(negated, columnEnd);
        i = columnEnd;
        continue;
      }
    }
    out += walk.textOf(t);
  }
  return out;
}

}  // namespace tarnwell
