#include "mysqlfront/CatalogQualifiers.h"

#include <algorithm>
#include <iterator>

#include "framework/text/SqlTextRewriter.h"
#include "framework/text/TextUtil.h"

namespace tarnwell {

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
  SqlTextRewriter rewriter(text);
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

  auto endName = [&] {
    if (!name.open) return;
    if (name.threshold >= 1 && name.dots >= name.threshold)
      rewriter.replace(name.begin, name.afterFirstDot - name.begin, {});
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
        if ((equalsNoCase(word, "FROM") || equalsNoCase(word, "INTO") || equalsNoCase(word, "UPDATE")) &&
            followedBy(t, false))
          tablePosition = true;
      } else {
        static constexpr std::string_view kClauseEnds[] = {"SELECT", "JOIN",  "LEFT",      "ORDER", "GROUP",
                                                           "HAVING", "UNION", "INTERSECT", "SET",   "MINUS"};
        const bool ends = (std::any_of(std::begin(kClauseEnds), std::end(kClauseEnds),
                                       [&](std::string_view kw) { return equalsNoCase(word, kw); }) &&
                           followedBy(t, false)) ||
                          ((equalsNoCase(word, "WHERE") || equalsNoCase(word, "ON")) && followedBy(t, true));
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
  return rewriter.finish();
}

}  // namespace tarnwell
