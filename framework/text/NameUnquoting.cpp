#include "framework/text/NameUnquoting.h"

#include "framework/text/SqlKeywords.h"

namespace tarnwell {

namespace {

[[nodiscard]] constexpr bool isPlainNameByte(char c) noexcept {
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

// The name between the quotes of `token`, when it may stand bare.
[[nodiscard]] bool staysTheSameBare(std::string_view text, const SqlToken& token) noexcept {
  if (token.kind != SqlTokenKind::QuotedIdentifier || !token.closed || token.prefix != 0 || token.size() < 3)
    return false;
  const std::string_view name = text.substr(token.begin + 1, token.size() - 2);
  if (!(name[0] >= 'a' && name[0] <= 'z') && name[0] != '_') return false;
  for (const char c : name)
    if (!isPlainNameByte(c)) return false;
  if (sqlWordKinds(name) != 0) return false;
  // A quote, a word byte or a Unicode escape's "&" before, or a quote or word byte after, would run
  // into the bare name.
  auto joins = [](char c) { return isSqlWordByte(c) || c == '"' || c == '\'' || c == '`' || c == '&'; };
  if (token.begin > 0 && joins(text[token.begin - 1])) return false;
  return token.end >= text.size() || !joins(text[token.end]);
}

}  // namespace

std::string unquotePlainNames(std::string text, SqlTextRules rules) {
  if (text.find('"') == std::string::npos) return text;
  std::string out;
  SqlTextScanner scanner(text, rules);
  SqlToken t;
  std::size_t copied = 0;
  while (scanner.next(t)) {
    if (!staysTheSameBare(text, t)) continue;
    if (out.empty()) out.reserve(text.size());
    out.append(text, copied, t.begin - copied);
    out.append(text, t.begin + 1, t.size() - 2);
    copied = t.end;
  }
  if (copied == 0) return text;
  out.append(text, copied, std::string::npos);
  return out;
}

}  // namespace tarnwell
