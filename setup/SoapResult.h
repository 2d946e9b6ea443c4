#pragma once
// Reading the update service's reply: the text of the Result element in a SOAP body, taken only from a
// reply that is a well-formed XML document in UTF-8 from its first byte to its last. A reply with junk
// after the envelope, bytes that are not UTF-8, an unclosed element or a second root is no answer,
// whatever its Result says: a server (or something between it and us) that sends broken XML has not
// told us anything we can trust.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tarnwell {

// The length of the well-formed UTF-8 sequence at text[0] that XML 1.0 may carry (a character outside
// ASCII: not a surrogate, U+FFFE or U+FFFF), or 0.
[[nodiscard]] std::size_t xmlCharacterLength(std::string_view text);

struct SoapResult {
  // The Result element's text (entities and character references read), when there is one.
  std::optional<std::string> text;
  // Why there is none, in a few words; empty when `text` holds the answer.
  std::string problem;
};

// The first Result element that is a child of the SOAP body's response element (Envelope > Body >
// response > Result, whatever the prefixes), in a document that is well-formed XML 1.0 in UTF-8: one
// root element, every element closed by its own name, characters XML allows, references XML defines
// (no document type declaration, which a SOAP message may not carry), and nothing after the root but
// comments, processing instructions and white space. Comments, processing instructions and CDATA are
// read as XML reads them, so a Result inside a comment is no answer; markup inside the Result is none
// either. A UTF-8 byte order mark may open the document; an encoding declaration must name UTF-8.
[[nodiscard]] SoapResult readSoapResult(std::string_view document);

}  // namespace tarnwell
