/*
 * Recognises procedure-call statements from the scanner's significant tokens. loneStatementTokens
 * reduces a text to one statement's tokens, or to nothing when a second statement follows. Both
 * public functions then match token shapes against that list, comparing words without regard to
 * ASCII case. Token offsets index the original text, so findReturnValueCall copies its result
 * straight out of it, comments inside the call included.
 */
#include "framework/text/ProcedureCall.h"

#include <vector>

#include "framework/text/TextUtil.h"

namespace tarnwell {

namespace {

// The significant tokens of a text, a final ";" left out; empty when another statement follows one.
std::vector<SqlToken> loneStatementTokens(std::string_view text, SqlTextRules rules) {
  std::vector<SqlToken> tokens;
  SqlTextScanner scanner(text, rules);
  SqlToken t;
  bool ended = false;
  while (scanner.next(t)) {
    if (!t.isSignificant()) continue;
    // Any significant token after a ';' means more than one statement, and that includes a second
    // ';'.
    if (ended) return {};
    if (t.isSymbol(';')) {
      ended = true;
      continue;
    }
    tokens.push_back(t);
  }
  return tokens;
}

bool isWord(std::string_view text, const std::vector<SqlToken>& tokens, std::size_t i, std::string_view word) {
  return i < tokens.size() && tokens[i].kind == SqlTokenKind::Word &&
         equalsNoCase(text.substr(tokens[i].begin, tokens[i].size()), word);
}

bool isSymbol(const std::vector<SqlToken>& tokens, std::size_t i, char c) {
  return i < tokens.size() && tokens[i].isSymbol(c);
}

// Whether tokens [from, end) are a name, dotted or not, and one pair of parentheses closing last.
bool isNameWithArguments(const std::vector<SqlToken>& tokens, std::size_t from, std::size_t end) {
  std::size_t i = from;
  for (;;) {
    if (i >= end || (tokens[i].kind != SqlTokenKind::Word && tokens[i].kind != SqlTokenKind::QuotedIdentifier))
      return false;
    ++i;
    if (!isSymbol(tokens, i, '.')) break;
    ++i;
  }
  // The end == 0 test keeps end - 1 from wrapping around.
  if (!isSymbol(tokens, i, '(') || end == 0 || !isSymbol(tokens, end - 1, ')')) return false;
  int depth = 0;
  // Depth may reach zero only at the last token. In s.p(1, (2)) it returns to zero at the final
  // ')'; in p(1)(2) it does so at the first ')', and the text is refused.
  for (std::size_t k = i; k < end; ++k) {
    if (tokens[k].isSymbol('(')) ++depth;
    if (tokens[k].isSymbol(')') && --depth == 0 && k + 1 != end) return false;
  }
  return depth == 0;
}

}  // namespace

bool findReturnValueCall(std::string_view text, SqlTextRules rules, std::string& call) {
  // Without a '{' no escape can stand, so the scan is skipped.
  if (text.find('{') == std::string_view::npos) return false;
  const std::vector<SqlToken> tokens = loneStatementTokens(text, rules);
  const std::size_t n = tokens.size();
  // { ? = call p } is the shortest accepted shape, at six tokens.
  if (n < 6 || !isSymbol(tokens, 0, '{') || tokens[1].kind != SqlTokenKind::Marker || !isSymbol(tokens, 2, '=') ||
      !isWord(text, tokens, 3, "call") || !isSymbol(tokens, n - 1, '}'))
    return false;
  call = "{";
  // The copy runs from "call" through the closing brace, so "{? = call f(?)}" becomes "{call
  // f(?)}".
  call.append(text.substr(tokens[3].begin, tokens[n - 1].end - tokens[3].begin));
  return true;
}

bool isProcedureCall(std::string_view text, SqlTextRules rules) {
  const std::vector<SqlToken> tokens = loneStatementTokens(text, rules);
  const std::size_t n = tokens.size();
  if (n == 0) return false;
  if (isWord(text, tokens, 0, "call")) return true;
  if (isSymbol(tokens, 0, '{') && isSymbol(tokens, n - 1, '}'))
    return isWord(text, tokens, 1, "call") || (n > 4 && tokens[1].kind == SqlTokenKind::Marker &&
                                               isSymbol(tokens, 2, '=') && isWord(text, tokens, 3, "call"));
  return isWord(text, tokens, 0, "select") && isSymbol(tokens, 1, '*') && isWord(text, tokens, 2, "from") &&
         isNameWithArguments(tokens, 3, n);
}

}  // namespace tarnwell
