#include "mysqlfront/MySQLDialectRewriter.h"

#include "framework/QuoteTracker.h"
#include "framework/SqlTextScanner.h"
#include "framework/TextUtil.h"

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

MySqlOnlyStatement recognizeMySqlOnlyStatement(std::string_view text) noexcept {
  // MySQL reads its keywords in any case; a client typing DESCRIBE means what describe means.
  if (startsWithNoCase(text, 0, kSetSqlMode)) return MySqlOnlyStatement::SetSqlMode;
  if (startsWithNoCase(text, 0, kDescribe)) return MySqlOnlyStatement::Describe;
  if (startsWithNoCase(text, 0, kLastInsertId)) return MySqlOnlyStatement::LastInsertId;
  return MySqlOnlyStatement::None;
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
  bool inside = false;
  std::size_t i = 0;
  while (i < text.size()) {
    if (!inside && !opening.empty() && startsWith(text, i, opening)) inside = true;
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
  std::string out = replaceUnquoted(text, "DAYOFWEEK(", "1+EXTRACT(DOW FROM ", "", "");
  out = replaceUnquoted(out, "EXTRACT(SECOND ", "TRUNC(EXTRACT( SECOND ", ")", "))");
  out = replaceUnquoted(out, "\" LIKE '", "\"::varchar ILIKE '", "", "");
  return rewriteBackslashLiterals(out);
}

std::string rewriteBackslashLiterals(std::string_view text) {
  if (text.find('\\') == std::string_view::npos) return std::string(text);
  std::string out;
  out.reserve(text.size() + 8);
  char region = 0;  // the quote of the double-quoted or backticked region we are in
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (region != 0) {
      if (c == region) region = 0;
      out += text[i++];
      continue;
    }
    if (c == '"' || c == '`') {
      region = c;
      out += text[i++];
      continue;
    }
    if (c != '\'') {
      out += text[i++];
      continue;
    }
    // A literal: find its end the way MySQL does, noting whether it holds a backslash.
    std::size_t j = i + 1;
    bool closed = false;
    bool backslash = false;
    while (j < text.size()) {
      if (text[j] == '\\') {
        backslash = true;
        j += 2;
      } else if (text[j] == '\'') {
        if (j + 1 < text.size() && text[j + 1] == '\'') {
          j += 2;
        } else {
          closed = true;
          break;
        }
      } else {
        ++j;
      }
    }
    if (!closed) {
      // An unterminated literal is the server's to report.
      out.append(text.substr(i));
      break;
    }
    // A prefixed literal (N'..', _utf8'..', E'..') is left as written.
    if (!backslash || (i > 0 && isWordChar(text[i - 1]))) {
      out.append(text.substr(i, j + 1 - i));
      i = j + 1;
      continue;
    }
    out += "E'";
    for (std::size_t k = i + 1; k < j; ++k) {
      if (text[k] != '\\') {
        out += text[k];
        continue;
      }
      const char e = text[++k];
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
    i = j + 1;
  }
  return out;
}

std::string rewriteDb2Backslashes(std::string_view text) { return replaceInRegions(text, "'%", "%'", "/\\", "\\"); }

std::string rewriteDb2TimeFractions(std::string_view text) { return replaceInRegions(text, "{t '", "'}", ".999", ""); }

LikePatternRewrite extractLikePatterns(std::string_view text) {
  constexpr std::string_view kLike = " LIKE '%";
  LikePatternRewrite result;
  const std::vector<std::size_t> markers = findParameterMarkers(text);
  result.clientParameterCount = markers.size();
  const std::size_t firstCandidate = markers.empty() ? 0 : markers.back() + 1;

  result.text.reserve(text.size());
  QuoteTracker quotes;
  std::size_t i = 0;
  while (i < text.size()) {
    const bool outside = quotes.step(text[i]);
    if (!outside || i < firstCandidate || text[i] != ' ' || !startsWith(text, i, kLike)) {
      result.text += text[i++];
      continue;
    }
    // Read the whole literal: it begins at the quote, two quotes in a row stand for one.
    const std::size_t literalStart = i + kLike.size() - 2;
    std::string pattern;
    std::size_t j = literalStart + 1;
    bool closed = false;
    bool escapes = false;
    bool pendingEscape = false;
    while (j < text.size()) {
      if (pendingEscape) {
        // A quote after a backslash does not end the region for the quote tracker (nor for the
        // parameter count): such a literal is left for the tracker to read as written.
        if (text[j] == '\'') {
          escapes = true;
          break;
        }
        pendingEscape = false;
      } else if (text[j] == '\\') {
        pendingEscape = true;
      } else if (text[j] == '\'') {
        if (j + 1 < text.size() && text[j + 1] == '\'') {
          pattern += '\'';
          j += 2;
          continue;
        }
        closed = true;
        break;
      }
      pattern += text[j++];
    }
    if (escapes) {
      result.text += text[i++];
      continue;
    }
    if (!closed) {
      // An unterminated literal is the server's to report; nothing after it is ours to touch.
      result.text.append(text.substr(i));
      break;
    }
    if (pattern.back() == '%') {
      result.text += " LIKE ?";
      result.patterns.push_back(std::move(pattern));
    } else {
      result.text.append(text.substr(i, j + 1 - i));
    }
    // The literal is consumed whole, so the scan resumes outside every region.
    i = j + 1;
  }
  return result;
}

std::string rewriteZeroDates(std::string_view text) {
  struct ZeroDate {
    std::string_view token;
    bool isEquality;  // "=..." (else "IN (...)")
  };
  static constexpr ZeroDate kZeroDates[] = {
      {"='0000-00-00 00:00:00'", true}, {"='0000-00-00'", true},  {"IN ({ts ''})", false},
      {"IN ({d ''})", false},           {"IN ({t ''})", false},
  };
  constexpr std::string_view kIsNull = " IS NULL";

  std::string out;
  out.reserve(text.size());
  QuoteTracker quotes;
  int depth = 0;
  int assignmentDepth = -1;  // parenthesis depth of an open SET list, -1 when none
  std::size_t wordStart = std::string_view::npos;

  // Words decide where assignment lists begin and end.
  auto endWord = [&](std::size_t end) {
    if (wordStart == std::string_view::npos) return;
    const std::string_view word = text.substr(wordStart, end - wordStart);
    wordStart = std::string_view::npos;
    if (equalsNoCase(word, "SET") || equalsNoCase(word, "UPDATE")) assignmentDepth = depth;
    else if (equalsNoCase(word, "WHERE") && assignmentDepth == depth) assignmentDepth = -1;
  };

  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (!quotes.step(c)) {
      endWord(i);
      out += text[i++];
      continue;
    }
    if (isWordChar(c)) {
      if (wordStart == std::string_view::npos) {
        // A word may begin a zero-date IN list.
        const bool wordBoundary = i == 0 || !isWordChar(text[i - 1]);
        bool replaced = false;
        if (wordBoundary && (c == 'I' || c == 'i')) {
          for (const auto& z : kZeroDates) {
            if (!z.isEquality && startsWithNoCase(text, i, z.token)) {
              out += kIsNull;
              i += z.token.size();
              replaced = true;
              break;
            }
          }
        }
        if (replaced) continue;
        wordStart = i;
      }
      out += text[i++];
      continue;
    }
    endWord(i);
    if (c == '(') ++depth;
    else if (c == ')') {
      --depth;
      if (assignmentDepth > depth) assignmentDepth = -1;
    } else if (c == '=') {
      const char before = i == 0 ? ' ' : text[i - 1];
      const bool comparison = before != '!' && before != '<' && before != '>' && before != ':';
      if (comparison && assignmentDepth != depth) {
        bool replaced = false;
        for (const auto& z : kZeroDates) {
          if (z.isEquality && startsWithNoCase(text, i, z.token)) {
            out += kIsNull;
            i += z.token.size();
            replaced = true;
            break;
          }
        }
        if (replaced) continue;
      }
    }
    out += text[i++];
  }
  return out;
}

}  // namespace tarnwell
