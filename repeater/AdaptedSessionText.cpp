/*
 * Keeps what the adapted session was last reported to use for client_encoding and
 * standard_conforming_strings, and compares that with the encoding the repeater writes. Callers
 * set the expected encoding with expect, then record the server's answer with take. From those,
 * readsExpectedEncoding or refusal decide whether text may be sent. mayChangeSettings scans each
 * text so that settings a text could have changed are read again.
 */
#include "repeater/AdaptedSessionText.h"

#include "dialect/ClientEncodingGuard.h"
#include "framework/text/TextUtil.h"

namespace tarnwell {

namespace {

// Only ASCII letters count, so bytes of multibyte UTF-8 characters never start or continue a word.
[[nodiscard]] constexpr bool isLetter(char c) noexcept { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

[[nodiscard]] constexpr bool isWordByte(char c) noexcept {
  // '$' and digits may continue a word, so a name such as x$reset or reset2 stays one word and
  // matches nothing.
  return isLetter(c) || (c >= '0' && c <= '9') || c == '_' || c == '$';
}

// The words after which the settings are read again; SET NAMES counts, a column called names not.
[[nodiscard]] bool changesSettings(std::string_view word, std::string_view previous) noexcept {
  // Switching on the length first means each word is compared with at most three keywords, and
  // those all have its length; for example, client_encoding is 15 bytes.
  switch (word.size()) {
    case 5:
      // Only the word just before names is checked, case-insensitively: "set NAMES" matches, while
      // "SELECT names" does not.
      return equalsNoCase(word, "reset") || equalsNoCase(word, "abort") ||
             (equalsNoCase(word, "names") && equalsNoCase(previous, "set"));
    case 7: return equalsNoCase(word, "discard");
    case 8: return equalsNoCase(word, "rollback");
    case 10: return equalsNoCase(word, "set_config");
    case 15: return equalsNoCase(word, "client_encoding");
    case 27: return equalsNoCase(word, "standard_conforming_strings");
    default: return false;
  }
}

}  // namespace

void AdaptedSessionText::expect(CodePage driverCodePage) {
  // Any code page that isUtf8CodePage rejects is written as LATIN1.
  expected_ = isUtf8CodePage(driverCodePage) ? "UTF8" : "LATIN1";
}

void AdaptedSessionText::take(std::string_view encoding, std::string_view standardConformingStrings) {
  encoding_.assign(encoding);
  // Only off, in any case, counts as false; on, or any other answer, leaves backslashes literal.
  standardConformingStrings_ = !equalsNoCase(standardConformingStrings, "off");
  known_ = true;
}

bool AdaptedSessionText::readsExpectedEncoding() const noexcept {
  // For example, encoding_ "utf8" against expected_ "UTF8" passes, and so does "sql_ascii" against
  // either.
  return equalsNoCase(encoding_, expected_) || equalsNoCase(encoding_, "SQL_ASCII");
}

std::string AdaptedSessionText::refusal() const {
  // They differ only where someone chose the session's encoding (the repeater sets its own
  // otherwise): PGCLIENTENCODING, or a client_encoding of the adapted source's own.
  const bool expectsUtf8 = isUtf8EncodingName(expected_);
  std::string message = "The data source's session reads text as " + encoding_ + ", and this driver writes it as " +
                        expected_ + " (the data source's DatabaseEncoding): no text is sent while they differ. ";
  if (expectsUtf8) {
    message +=
        "Give the adapted data source the encoding UTF8: no PGCLIENTENCODING in the environment, no "
        "client_encoding of its own";
  } else {
    message += "Give the adapted data source's session the encoding " + expected_ +
               ", or leave it to this driver: no PGCLIENTENCODING in the environment, no client_encoding of its own";
    // For example, with expected_ LATIN1 and encoding_ UTF8, this extra advice is added, because
    // dropping DatabaseEncoding would make the repeater write UTF-8.
    if (isUtf8EncodingName(encoding_)) message += ", or leave DatabaseEncoding out: the session reads UTF-8";
  }
  return message;
}

bool AdaptedSessionText::mayChangeSettings(std::string_view text) noexcept {
  std::string_view previous;
  std::size_t i = 0;
  const std::size_t n = text.size();
  while (i < n) {
    // Bytes that cannot start a word (digits, punctuation, spaces, non-ASCII) are skipped. For
    // example, in "1reset" the '1' is skipped and "reset" is then read as a word.
    if (!isLetter(text[i]) && text[i] != '_') {
      ++i;
      continue;
    }
    const std::size_t start = i;
    while (i < n && isWordByte(text[i])) ++i;
    const std::string_view word = text.substr(start, i - start);
    // Trace for "SET NAMES 'x'": SET has 3 bytes and does not match, so previous becomes SET.
    // NAMES then matches with that previous word, and the function returns true.
    if (changesSettings(word, previous)) return true;
    // previous changes only when a word is read, so "SET; names" still counts, because the
    // punctuation between them is skipped.
    previous = word;
  }
  // An empty text never enters the loop and returns false.
  return false;
}

}  // namespace tarnwell
