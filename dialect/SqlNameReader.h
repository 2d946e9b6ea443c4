#pragma once
// A name, or a short literal, of a PostgreSQL text as the database reads it, for the guards that look
// for the names of settings and functions: a word as written, "..." and `...` without their quotes
// (a doubled quote stands for one), U&"..." and U&'...' with their escapes and UESCAPE, '...', E'...'
// and $tag$...$tag$ with their content. Only ASCII names are looked for, and none is long: a character
// beyond ASCII stands as one byte that matches nothing, and a longer name is left unread.
#include <array>
#include <cstddef>
#include <string_view>

#include "framework/text/SqlTextScanner.h"

namespace tarnwell {

class SqlNameReader {
 public:
  // The name a word or a quoted identifier of `scanner`'s text stands for; false for any other token
  // and for a quoted name that cannot be read. `scanner` stands right after `t`; the view lasts until
  // the next read.
  [[nodiscard]] bool readName(const SqlTextScanner& scanner, const SqlToken& t, std::string_view& name) noexcept;
  // What a literal, a quoted identifier or a word stands for, where it holds no escape this reader does
  // not know (a backslash escape of E'...'): false when it cannot be told.
  [[nodiscard]] bool readValue(const SqlTextScanner& scanner, const SqlToken& t, std::string_view& value) noexcept;

  // Whether "(" follows the name token `t` (past the UESCAPE clause of a U&"..." name); `scanner`
  // stands right after `t`.
  [[nodiscard]] static bool nextIsOpeningParenthesis(const SqlTextScanner& scanner, const SqlToken& t) noexcept;
  // The next token that is neither white space nor a comment.
  [[nodiscard]] static bool nextSignificant(SqlTextScanner& scanner, SqlToken& t) noexcept;

 private:
  [[nodiscard]] bool add(char c) noexcept {
    if (size_ == bytes_.size()) return false;
    bytes_[size_++] = c;
    return true;
  }
  [[nodiscard]] bool addCodePoint(long code) noexcept { return add(code < 0x80 ? static_cast<char>(code) : '\x80'); }
  [[nodiscard]] std::string_view view() const noexcept { return {bytes_.data(), size_}; }
  // The inside of a quoted token, its doubled quotes made single and, with `escape`, the U& escapes
  // read.
  [[nodiscard]] bool readQuoted(std::string_view inside, char quote, char escape) noexcept;
  // One escape of a U&"..." name at inside[i] (the escape character): the escape character doubled,
  // or four hexadecimal digits, or "+" and six. `i` ends on the escape's last byte.
  [[nodiscard]] bool readEscape(std::string_view inside, std::size_t& i, char escape) noexcept;
  // The escape character of a U&"..." or U&'...' token: the one UESCAPE names right after it, else
  // the backslash.
  [[nodiscard]] static char unicodeEscape(const SqlTextScanner& scanner) noexcept;

  std::array<char, 64> bytes_{};
  std::size_t size_ = 0;
};

}  // namespace tarnwell
