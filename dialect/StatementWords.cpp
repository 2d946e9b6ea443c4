/*
 * Reads one statement at a time from a SQL text scanner into a StatementWords summary, then
 * decides from that summary alone whether PostgreSQL refuses it inside a transaction block.
 * readStatementWords stops at a semicolon outside parentheses or at the text's end, with the
 * scanner past that semicolon, so the next call reads the next statement.
 */
#include "dialect/StatementWords.h"

namespace tarnwell {

namespace {

[[nodiscard]] bool switchesOff(std::string_view value) noexcept {
  // Bare and single-quoted spellings both count, in any letter case.
  return isOneOf(value, {"false", "off", "0", "'false'", "'off'", "'0'"});
}

}  // namespace

bool readStatementWords(SqlTextScanner& scanner, StatementWords& out, bool& more) noexcept {
  out = StatementWords{};
  more = false;
  SqlToken token;
  int depth = 0;
  bool any = false;
  std::string_view option;  // the option word inside parentheses whose value may follow
  while (scanner.next(token)) {
    if (!token.isSignificant()) continue;
    if (depth == 0 && token.isSymbol(';')) {
      if (!any) continue;  // a leading semicolon starts nothing
      more = true;
      break;
    }
    any = true;
    const bool word = token.kind == SqlTokenKind::Word;
    const std::string_view text = scanner.textOf(token);
    if (word && isOneOf(text, {"insert", "update", "delete", "merge"})) out.changing = true;
    std::string_view entry;
    if (token.isSymbol('(')) {
      // Only the outermost opening parenthesis becomes an entry: `REINDEX (VERBOSE) INDEX x` keeps
      // REINDEX, (, INDEX, x, with VERBOSE read only as an option.
      if (depth++ == 0) entry = "(";
      option = {};
    } else if (token.isSymbol(')')) {
      if (depth > 0) --depth;
      option = {};
      continue;
    } else if (depth > 0) {
      if (token.isSymbol('=')) continue;
      // The token after an option word is its value: `CONCURRENTLY false` clears
      // concurrentlyOption, and `create_slot = off` skips the = and sets createSlotOff. A word
      // value that switches nothing off then becomes the next option name.
      if (!option.empty()) {
        const bool off = switchesOff(text);
        if (off && equalsWord(option, "concurrently")) out.concurrentlyOption = false;
        if (off && equalsWord(option, "create_slot")) out.createSlotOff = true;
        if (off && equalsWord(option, "refresh")) out.refreshOff = true;
        option = {};
        if (!word) continue;
      }
      if (word) {
        option = text;
        if (equalsWord(text, "concurrently")) out.concurrentlyOption = true;
      }
      continue;
    } else {
      // Literals and quoted names keep their quotes: no bare word can match them.
      entry = text;
      if (word && isOneOf(text, {"stdin", "stdout"})) out.stdio = true;
    }
    // Only a nested opening parenthesis reaches here without an entry.
    if (entry.empty()) continue;
    out.last = entry;
    ++out.total;
    // Past kKept entries, total still counts and last still moves, so total > count shows that
    // words were dropped.
    if (out.count < StatementWords::kKept) out.words[out.count++] = entry;
  }
  return any;
}

bool refusedInTransactionBlock(const StatementWords& w) noexcept {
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
    return w.at(1, "table") && w.any("detach") && equalsWord(w.last, "concurrently");
  }
  if (w.at(0, "reindex")) {
    // An option list after REINDEX is one entry, so the object kind moves to index 2.
    const std::size_t kind = w.at(1, "(") ? 2 : 1;
    return w.at(kind, "schema") || w.at(kind, "system") || w.at(kind, "database") || w.any("concurrently") ||
           (w.at(1, "(") && w.concurrentlyOption);
  }
  if (w.at(0, "cluster")) {
    // CLUSTER alone, with or without VERBOSE or its options, clusters every table: no name follows.
    for (std::size_t i = 1; i < w.count; ++i)
      if (!w.at(i, "verbose") && !w.at(i, "(")) return false;
    // Any kept entry other than VERBOSE or a list means a name follows; total equal to count also
    // rules out a name beyond the kept eight.
    return w.total == w.count;
  }
  return false;
}

}  // namespace tarnwell
