/*
 * Turns one name or literal token of a scanned SQL text into the bytes the database reads from it,
 * copied into a 64-byte buffer that each read overwrites. readName and readValue check the token's
 * kind and closing quote, strip the quotes and pass the inside to readQuoted. readQuoted makes
 * doubled quotes single and, for U& tokens, calls readEscape with the escape character that
 * unicodeEscape finds by scanning ahead on a copy of the scanner. A read that would pass 64 bytes
 * fails rather than being cut short.
 */
#include "dialect/SqlNameReader.h"

#include <algorithm>

#include "framework/text/TextUtil.h"

namespace tarnwell {

namespace {

[[nodiscard]] int hexValue(char c) noexcept {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

bool SqlNameReader::readName(const SqlTextScanner& scanner, const SqlToken& t, std::string_view& name) noexcept {
  name = {};
  if (t.kind == SqlTokenKind::Word) {
    name = scanner.textOf(t);
    return true;
  }
  // A quoted token needs its closing quote and at least the prefix plus two quote bytes. A prefix
  // of 2 is the U& of a Unicode name.
  if ((t.kind != SqlTokenKind::QuotedIdentifier && t.kind != SqlTokenKind::BacktickIdentifier) || !t.closed ||
      t.size() < t.prefix + 2u)
    return false;
  const std::string_view text = scanner.textOf(t);
  const char quote = text[t.prefix];
  const std::string_view inside = text.substr(t.prefix + 1, text.size() - t.prefix - 2);
  if (!readQuoted(inside, quote, t.prefix == 2 ? unicodeEscape(scanner) : '\0')) return false;
  name = view();
  return true;
}

bool SqlNameReader::readValue(const SqlTextScanner& scanner, const SqlToken& t, std::string_view& value) noexcept {
  value = {};
  if (t.kind != SqlTokenKind::String && t.kind != SqlTokenKind::DollarString) return readName(scanner, t, value);
  const std::string_view text = scanner.textOf(t);
  if (!t.closed) return false;
  if (t.kind == SqlTokenKind::DollarString) {
    // $tag$...$tag$: the tag is the text up to its second "$".
    const std::size_t tagEnd = text.find('$', 1);
    // The closing tag repeats the opening one, so the token must be at least twice the tag long.
    // For example, $ab$x$ab$ has a tag of 4 bytes and the inside "x".
    if (tagEnd == std::string_view::npos || text.size() < 2 * (tagEnd + 1)) return false;
    const std::size_t tag = tagEnd + 1;
    size_ = 0;
    const std::string_view inside = text.substr(tag, text.size() - 2 * tag);
    for (const char c : inside)
      if (!add(c)) return false;
    value = view();
    return true;
  }
  if (t.size() < t.prefix + 2u) return false;
  // Setting bit 0x20 lowercases a one-letter prefix, so E and e both give 'e'.
  const char kind = t.prefix == 1 ? static_cast<char>(text[0] | 0x20) : '\0';
  if (kind == 'b' || kind == 'x') return false;  // bits, not text
  const std::string_view inside = text.substr(t.prefix + 1, text.size() - t.prefix - 2);
  const bool unicode = t.prefix == 2;
  // Backslash escapes of E'...' (or of '...' where the session reads them) are not read here.
  if (!unicode && t.escapes && inside.find('\\') != std::string_view::npos) return false;
  if (!readQuoted(inside, '\'', unicode ? unicodeEscape(scanner) : '\0')) return false;
  value = view();
  return true;
}

bool SqlNameReader::readQuoted(std::string_view inside, char quote, char escape) noexcept {
  size_ = 0;
  for (std::size_t i = 0; i < inside.size(); ++i) {
    const char c = inside[i];
    // The second quote of a doubled pair is skipped, so a""b reads as a"b.
    if (c == quote) ++i;  // a doubled quote stands for one
    if (escape != '\0' && c == escape) {
      if (!readEscape(inside, i, escape)) return false;
      continue;
    }
    if (!add(c)) return false;
  }
  return true;
}

char SqlNameReader::unicodeEscape(const SqlTextScanner& scanner) noexcept {
  // A copy is used so the caller's scanner still stands right after the token. UESCAPE 'c' is a
  // three-byte literal whose middle byte is the escape character.
  SqlTextScanner ahead = scanner;
  SqlToken word;
  SqlToken literal;
  if (!nextSignificant(ahead, word) || word.kind != SqlTokenKind::Word ||
      !equalsNoCase(ahead.textOf(word), "uescape") || !nextSignificant(ahead, literal) ||
      literal.kind != SqlTokenKind::String || literal.prefix != 0 || literal.size() != 3)
    return '\\';
  return ahead.textOf(literal)[1];
}

bool SqlNameReader::readEscape(std::string_view inside, std::size_t& i, char escape) noexcept {
  if (i + 1 < inside.size() && inside[i + 1] == escape) {
    ++i;
    return add(escape);
  }
  // With the backslash as escape and inside d\0061t, i starts on the backslash at 1. The four
  // digits give 0x61 ('a'), and i ends at 5, so the loop goes on at 't'.
  std::size_t digits = 4;
  std::size_t at = i + 1;
  if (at < inside.size() && inside[at] == '+') {
    digits = 6;
    ++at;
  }
  // min keeps the subtraction from wrapping when the escape is the last byte.
  if (inside.size() - std::min(at, inside.size()) < digits) return false;
  long code = 0;
  for (std::size_t k = 0; k < digits; ++k) {
    const int v = hexValue(inside[at + k]);
    if (v < 0) return false;
    code = code * 16 + v;
  }
  i = at + digits - 1;
  return addCodePoint(code);
}

bool SqlNameReader::nextIsOpeningParenthesis(const SqlTextScanner& scanner, const SqlToken& t) noexcept {
  SqlTextScanner ahead = scanner;
  SqlToken next;
  if (!nextSignificant(ahead, next)) return false;
  if (t.prefix == 2 && next.kind == SqlTokenKind::Word && equalsNoCase(ahead.textOf(next), "uescape")) {
    // Skips the UESCAPE literal, then reads the token after it.
    if (!nextSignificant(ahead, next) || !nextSignificant(ahead, next)) return false;
  }
  return next.isSymbol('(');
}

bool SqlNameReader::nextSignificant(SqlTextScanner& scanner, SqlToken& t) noexcept {
  while (scanner.next(t))
    if (t.isSignificant()) return true;
  return false;
}

}  // namespace tarnwell
