#include "dialect/TransactionBlockRefusal.h"

#include "dialect/StatementWords.h"

namespace tarnwell {

namespace {

// Whether the text's first word (after comments and leading semicolons) starts one of the
// statements this reading is about: most texts are told by it alone.
[[nodiscard]] bool startsWithCandidate(std::string_view sql, SqlTextRules rules) noexcept {
  SqlTextScanner scanner(sql, rules);
  SqlToken token;
  while (scanner.next(token)) {
    if (!token.isSignificant() || token.isSymbol(';')) continue;
    return token.kind == SqlTokenKind::Word &&
           isOneOf(scanner.textOf(token), {"vacuum", "discard", "create", "drop", "alter", "reindex", "cluster"});
  }
  return false;
}

}  // namespace

bool refusedInTransactionBlock(std::string_view text, SqlTextRules rules) noexcept {
  if (!startsWithCandidate(text, rules)) return false;
  SqlTextScanner scanner(text, rules);
  StatementWords words;
  bool more = false;
  if (!readStatementWords(scanner, words, more)) return false;
  // A second statement makes the text one transaction on the server in any case.
  StatementWords after;
  bool further = false;
  if (more && readStatementWords(scanner, after, further)) return false;
  return refusedInTransactionBlock(words);
}

}  // namespace tarnwell
