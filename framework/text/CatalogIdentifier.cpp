#include "framework/text/CatalogIdentifier.h"

#include "framework/text/TextUtil.h"

namespace tarnwell {
namespace {

[[nodiscard]] constexpr bool isQuote(char c) noexcept { return c == '"' || c == '`'; }

// The text between a quote and the same quote at the end, a doubled quote read as one; nothing
// when the text is not one quoted identifier.
[[nodiscard]] bool readQuoted(std::string_view text, std::string& name) {
  if (text.size() < 2 || !isQuote(text.front()) || text.back() != text.front()) return false;
  const char quote = text.front();
  const std::string_view inner = text.substr(1, text.size() - 2);
  name.clear();
  name.reserve(inner.size());
  for (std::size_t i = 0; i < inner.size(); ++i) {
    if (inner[i] == quote) {
      // A lone quote inside ends the identifier before its end: the text is no one identifier.
      if (i + 1 == inner.size() || inner[i + 1] != quote) return false;
      ++i;
    }
    name += inner[i];
  }
  return true;
}

}  // namespace

CatalogIdentifier readCatalogIdentifier(std::string_view argument, UnquotedNameCase unquoted) {
  std::string_view trimmed = argument;
  while (!trimmed.empty() && trimmed.back() == ' ') trimmed.remove_suffix(1);
  std::string_view leading = trimmed;
  while (!leading.empty() && leading.front() == ' ') leading.remove_prefix(1);
  CatalogIdentifier identifier;
  if (readQuoted(leading, identifier.name)) {
    identifier.quoted = true;
    return identifier;
  }
  switch (unquoted) {
    case UnquotedNameCase::Lower: identifier.name = toLowerAscii(trimmed); break;
    case UnquotedNameCase::Upper: identifier.name = toUpperAscii(trimmed); break;
    case UnquotedNameCase::AsWritten: identifier.name = std::string(trimmed); break;
  }
  return identifier;
}

}  // namespace tarnwell
