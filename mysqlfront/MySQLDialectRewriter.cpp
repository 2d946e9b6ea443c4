#include "mysqlfront/MySQLDialectRewriter.h"

#include "framework/text/SqlTextScanner.h"
#include "framework/text/TextUtil.h"

namespace tarnwell {

namespace {

constexpr std::string_view kSetSqlMode = "SET SQL_MODE=";
constexpr std::string_view kDescribe = "describe ";
constexpr std::string_view kLastInsertId = "SELECT LAST_INSERT_ID()";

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

}  // namespace

MySQLOnlyStatement recognizeMySQLOnlyStatement(std::string_view text) noexcept {
  // MySQL reads its keywords in any case; a client typing DESCRIBE means what describe means.
  if (startsWithNoCase(text, 0, kSetSqlMode)) return MySQLOnlyStatement::SetSqlMode;
  if (startsWithNoCase(text, 0, kDescribe)) return MySQLOnlyStatement::Describe;
  if (startsWithNoCase(text, 0, kLastInsertId)) return MySQLOnlyStatement::LastInsertId;
  if (startsWithNoCase(text, 0, "SET NAMES ") || startsWithNoCase(text, 0, "SET CHARACTER SET ") ||
      startsWithNoCase(text, 0, "SET CHARSET "))
    return MySQLOnlyStatement::SetNames;
  return MySQLOnlyStatement::None;
}

std::string_view setSqlModeArgument(std::string_view text) noexcept {
  return text.size() >= kSetSqlMode.size() ? text.substr(kSetSqlMode.size()) : std::string_view{};
}

std::string describeTableName(std::string_view text) {
  // "describe " + name, the name in double quotes when the client wrote it in backticks. A bare
  // name is taken as it stands: cutting its first and last letters would describe another table.
  if (text.size() <= kDescribe.size()) return {};
  std::string_view name = text.substr(kDescribe.size());
  while (!name.empty() && (name.back() == ' ' || name.back() == ';')) name.remove_suffix(1);
  if (!name.empty() && name.front() == '"') {
    name.remove_prefix(1);
    if (!name.empty() && name.back() == '"') name.remove_suffix(1);
  }
  return std::string(name);
}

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
  std::string out = replaceUnquoted(text, "DAYOFWEEK(", "1+EXTRACT(DOW FROM ", "", "", kMySQLTextRules);
  out = replaceUnquoted(out, "EXTRACT(SECOND ", "TRUNC(EXTRACT( SECOND ", ")", "))", kMySQLTextRules);
  out = replaceUnquoted(out, "\" LIKE '", "\"::varchar ILIKE '", "", "", kMySQLTextRules);
  return rewriteBackslashLiterals(out);
}

std::string rewriteBackslashLiterals(std::string_view text) {
  if (text.find('\\') == std::string_view::npos) return std::string(text);
  std::string out;
  out.reserve(text.size() + 8);
  SqlTextScanner scanner(text, kMySQLTextRules);
  SqlToken t;
  while (scanner.next(t)) {
    const std::string_view literal = scanner.textOf(t);
    // Only a plain literal that holds a backslash changes; a prefixed one (N'..', E'..', _utf8'..') and
    // one that never closes (the server's to report) stay as written.
    const bool prefixed = t.prefix != 0 || (t.begin > 0 && isWordChar(text[t.begin - 1]));
    if (t.kind != SqlTokenKind::String || prefixed || !t.closed || literal.find('\\') == std::string_view::npos) {
      out.append(literal);
      continue;
    }
    out += "E'";
    for (std::size_t k = 1; k + 1 < literal.size(); ++k) {
      if (literal[k] != '\\') {
        out += literal[k];
        continue;
      }
      const char e = literal[++k];
      switch (e) {
        case 'n': out += "\\n"; break;
        case 'r': out += "\\r"; break;
        case 't': out += "\\t"; break;
        case 'b': out += "\\b"; break;
        case '0': out += "\\0"; break;
        case 'Z': out += "\\x1A"; break;
        case '\'': out += "''"; break;
        case '\\': out += "\\\\"; break;
        case '%': out += "\\\\%"; break;
        case '_': out += "\\\\_"; break;
        default: out += e; break;  // MySQL drops the backslash before any other character
      }
    }
    out += '\'';
  }
  return out;
}

std::string rewriteDb2Backslashes(std::string_view text) { return replaceInRegions(text, "'%", "%'", "/\\", "\\"); }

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
    if (!literal.closed) break;  // an unterminated literal is the server's to report
    const std::string_view body = text.substr(literal.begin + 1, literal.size() - 2);
    // A literal that escapes a quote with a backslash is left as written.
    if (body.find("\\'") != std::string_view::npos || body.back() != '%') continue;
    std::string pattern;
    pattern.reserve(body.size());
    for (std::size_t k = 0; k < body.size(); ++k) {
      pattern += body[k];
      if (body[k] == '\'') ++k;  // two quotes stand for one
    }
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
  const std::vector<std::size_t> markers = findParameterMarkers(text, kMySQLTextRules);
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

std::string rewriteZeroDates(std::string_view text) {
  struct ZeroDate {
    std::string_view token;
    bool isEquality;  // "=..." (else "IN (...)")
  };
  static constexpr ZeroDate kZeroDates[] = {
      {"='0000-00-00 00:00:00'", true}, {"='0000-00-00'", true}, {"IN ({ts ''})", false},
      {"IN ({d ''})", false},           {"IN ({t ''})", false},
  };
  constexpr std::string_view kIsNull = " IS NULL";
  // Every form holds one of these as written: a text with neither keeps every byte.
  if (text.find("0000-00-00") == std::string_view::npos && text.find("({") == std::string_view::npos)
    return std::string(text);

  std::string out;
  out.reserve(text.size());
  int depth = 0;
  int assignmentDepth = -1;  // parenthesis depth of an open SET list, -1 when none

  // The zero date that begins at `at`, of the given form; empty when none does.
  auto zeroDateAt = [&](std::size_t at, bool equality) -> std::string_view {
    for (const auto& z : kZeroDates)
      if (z.isEquality == equality && startsWithNoCase(text, at, z.token)) return z.token;
    return {};
  };

  SqlTextScanner scanner(text, kMySQLTextRules);
  SqlToken t;
  while (scanner.next(t)) {
    if (t.kind == SqlTokenKind::Word) {
      const std::string_view word = scanner.textOf(t);
      if (const std::string_view zero = zeroDateAt(t.begin, false); !zero.empty()) {
        out += kIsNull;
        scanner.seek(t.begin + zero.size());
        continue;
      }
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
    } else if (t.isSymbol('=')) {
      const char before = t.begin == 0 ? ' ' : text[t.begin - 1];
      const bool comparison = before != '!' && before != '<' && before != '>' && before != ':';
      if (const std::string_view zero = zeroDateAt(t.begin, true);
          comparison && assignmentDepth != depth && !zero.empty()) {
        out += kIsNull;
        scanner.seek(t.begin + zero.size());
        continue;
      }
    }
    out.append(text, t.begin, t.size());
  }
  return out;
}

}  // namespace tarnwell
