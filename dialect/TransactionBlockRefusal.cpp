#include "dialect/TransactionBlockRefusal.h"

#include <initializer_list>

#include "framework/text/TextUtil.h"

namespace tarnwell {

namespace {

[[nodiscard]] bool isOneOf(std::string_view word, std::initializer_list<std::string_view> words) noexcept {
  for (const std::string_view candidate : words)
    if (equalsNoCase(word, candidate)) return true;
  return false;
}

// The words of the text's one statement that decide: its first entries outside parentheses (a
// parenthesised list is one entry "(", its content read only for the options of a utility
// statement), how many there are, the last one, and the options named inside parentheses, with a
// value that switches them off (`CONCURRENTLY false`, `create_slot = off`).
struct StatementWords {
  static constexpr std::size_t kKept = 8;
  std::string_view words[kKept];
  std::size_t count = 0;
  std::size_t total = 0;
  std::string_view last;
  bool concurrentlyOption = false;
  bool createSlotOff = false;
  bool refreshOff = false;

  [[nodiscard]] bool any(std::string_view word) const noexcept {
    for (std::size_t i = 0; i < count; ++i)
      if (equalsNoCase(words[i], word)) return true;
    return false;
  }
  [[nodiscard]] bool at(std::size_t i, std::string_view word) const noexcept {
    return i < count && equalsNoCase(words[i], word);
  }
};

[[nodiscard]] bool switchesOff(std::string_view value) noexcept {
  return isOneOf(value, {"false", "off", "0", "'false'", "'off'", "'0'"});
}

// Reads the text's statement; false when the text holds none, or more than one.
[[nodiscard]] bool readOneStatement(std::string_view sql, SqlTextRules rules, StatementWords& out) noexcept {
  SqlTextScanner scanner(sql, rules);
  SqlToken token;
  int depth = 0;
  bool any = false;
  bool ended = false;       // a semicolon ended the statement
  std::string_view option;  // the option word inside parentheses whose value may follow
  while (scanner.next(token)) {
    if (!token.isSignificant()) continue;
    if (depth == 0 && token.isSymbol(';')) {
      ended = any;
      continue;
    }
    if (ended) return false;  // a second statement
    any = true;
    const bool word = token.kind == SqlTokenKind::Word;
    const std::string_view text = scanner.textOf(token);
    std::string_view entry;
    if (token.isSymbol('(')) {
      if (depth++ == 0) entry = "(";
      option = {};
    } else if (token.isSymbol(')')) {
      if (depth > 0) --depth;
      option = {};
      continue;
    } else if (depth > 0) {
      if (token.isSymbol('=')) continue;
      if (!option.empty()) {
        const bool off = switchesOff(text);
        if (off && equalsNoCase(option, "concurrently")) out.concurrentlyOption = false;
        if (off && equalsNoCase(option, "create_slot")) out.createSlotOff = true;
        if (off && equalsNoCase(option, "refresh")) out.refreshOff = true;
        option = {};
        if (!word) continue;
      }
      if (word) {
        option = text;
        if (equalsNoCase(text, "concurrently")) out.concurrentlyOption = true;
      }
      continue;
    } else {
      // Literals and quoted names keep their quotes: no bare word can match them.
      entry = text;
    }
    out.last = entry;
    ++out.total;
    if (out.count < StatementWords::kKept) out.words[out.count++] = entry;
  }
  return any;
}

[[nodiscard]] bool refusedInBlock(const StatementWords& w) noexcept {
  if (w.at(0, "vacuum")) return true;
  if (w.at(0, "discard")) return w.at(1, "all");
  if (w.at(0, "create")) {
    if (w.at(1, "database") || w.at(1, "tablespace")) return true;
    if (w.at(1, "subscription")) return !w.createSlotOff;
    const std::size_t index = w.at(1, "unique") ? 2 : 1;
    return w.at(index, "index") && w.at(index + 1, "concurrently");
  }
  if (w.at(0, "drop"))
    return w.at(1, "database") || w.at(1, "tablespace") || w.at(1, "subscription") ||
           (w.at(1, "index") && w.at(2, "concurrently"));
  if (w.at(0, "alter")) {
    if (w.at(1, "system")) return true;
    if (w.at(1, "database")) return w.at(3, "set") && w.at(4, "tablespace");
    if (w.at(1, "subscription"))
      return w.at(3, "refresh") ||
             ((w.at(3, "set") || w.at(3, "add") || w.at(3, "drop")) && w.at(4, "publication") && !w.refreshOff);
    return w.at(1, "table") && w.any("detach") && equalsNoCase(w.last, "concurrently");
  }
  if (w.at(0, "reindex")) {
    const std::size_t kind = w.at(1, "(") ? 2 : 1;
    return w.at(kind, "schema") || w.at(kind, "system") || w.at(kind, "database") || w.any("concurrently") ||
           (w.at(1, "(") && w.concurrentlyOption);
  }
  if (w.at(0, "cluster")) {
    // CLUSTER alone, with or without VERBOSE or its options, clusters every table: no name follows.
    for (std::size_t i = 1; i < w.count; ++i)
      if (!w.at(i, "verbose") && !w.at(i, "(")) return false;
    return w.total == w.count;
  }
  return false;
}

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
  StatementWords words;
  return readOneStatement(text, rules, words) && refusedInBlock(words);
}

}  // namespace tarnwell
