#include "dialect/CopyWithClient.h"

#include "framework/text/TextUtil.h"

namespace tarnwell {

bool copiesWithClient(std::string_view text, SqlTextRules rules) noexcept {
  // Most texts hold no COPY at all: one pass over their bytes.
  if (findNoCase(text, "copy") == std::string_view::npos) return false;
  SqlTextScanner scanner(text, rules);
  SqlToken t;
  bool first = true;  // the next significant token begins a statement
  bool copy = false;  // the statement is a COPY
  int depth = 0;
  while (scanner.next(t)) {
    if (!t.isSignificant()) continue;
    if (t.isSymbol(';')) {
      first = true;
      copy = false;
      depth = 0;
      continue;
    }
    if (first) {
      first = false;
      copy = t.kind == SqlTokenKind::Word && equalsNoCase(scanner.textOf(t), "copy");
      continue;
    }
    if (!copy) continue;
    if (t.isSymbol('(')) {
      ++depth;
    } else if (t.isSymbol(')')) {
      if (depth > 0) --depth;
    } else if (depth == 0 && t.kind == SqlTokenKind::Word &&
               (equalsNoCase(scanner.textOf(t), "stdin") || equalsNoCase(scanner.textOf(t), "stdout"))) {
      return true;
    }
  }
  return false;
}

}  // namespace tarnwell
