/*
 * Checks that a reply is well-formed UTF-8 XML and takes the SOAP Result text from it in one
 * forward pass. readSoapResult wraps the text in a DocumentReader; read validates every byte
 * first, reads an optional XML declaration, then loops, handing each construct at the cursor to
 * one read... method. Those methods share the cursor at_, the stack of open element names, and the
 * Result state: reading_ collects text while inside the Result element and found_ keeps it once
 * its end tag closes. The first failure stores its problem and stops the loop.
 */
#include "setup/SoapResult.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "framework/text/TextUtil.h"

namespace tarnwell {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

bool isWhite(char c) noexcept { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The Char production of XML 1.0; used for ASCII bytes in checkCharacters and for every decoded
// character reference.
bool isXmlCharacter(char32_t code) noexcept {
  return code == 0x9 || code == 0xA || code == 0xD || (code >= 0x20 && code <= 0xD7FF) ||
         (code >= 0xE000 && code <= 0xFFFD) || (code >= 0x10000 && code <= 0x10FFFF);
}

// Names as XML writes them, for ASCII; every character beyond ASCII (already known to be UTF-8) is let in.
bool isNameStart(unsigned char c) noexcept {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':' || c >= 0x80;
}
bool isNameCharacter(unsigned char c) noexcept {
  return isNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

// The part after the last colon: "soap:Body" gives "Body", and a name without a colon is returned
// whole.
std::string_view localName(std::string_view name) noexcept {
  const std::size_t colon = name.rfind(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

// Standard UTF-8 encoding of one code point; callers pass only characters isXmlCharacter allows.
// For example, U+00E9 becomes 0xC3 0xA9.
void appendUtf8(std::string& out, char32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// Character data or an attribute value with XML's five entities and its character references read
// into `out` (when given); false for any other reference, which a document without a type
// declaration cannot define, and for a reference to a character XML does not allow.
bool readCharacters(std::string_view text, std::string* out) {
  constexpr std::pair<std::string_view, char> kEntities[] = {
      {"lt", '<'}, {"gt", '>'}, {"amp", '&'}, {"quot", '"'}, {"apos", '\''}};
  for (std::size_t at = 0; at < text.size();) {
    if (text[at] != '&') {
      // min turns npos into the end of the text, so a run without '&' is copied whole.
      const std::size_t end = std::min(text.find('&', at), text.size());
      if (out != nullptr) out->append(text.substr(at, end - at));
      at = end;
      continue;
    }
    const std::size_t semicolon = text.find(';', at);
    if (semicolon == std::string_view::npos) return false;
    // The text between '&' and ';': "&amp;" gives "amp".
    const std::string_view name = text.substr(at + 1, semicolon - at - 1);
    at = semicolon + 1;
    if (name.starts_with("#")) {
      const bool hex = name.starts_with("#x");
      const std::string_view digits = name.substr(hex ? 2 : 1);
      // At most seven digits keep the value within char32_t, so it cannot overflow before
      // isXmlCharacter rejects anything above U+10FFFF.
      if (digits.empty() || digits.size() > 7) return false;
      char32_t code = 0;
      for (char c : digits) {
        const int digit = c >= '0' && c <= '9'          ? c - '0'
                          : hex && c >= 'a' && c <= 'f' ? c - 'a' + 10
                          : hex && c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                        : -1;
        if (digit < 0) return false;
        // "#x41" gives 4*16+1 = 65 and "#65" gives 65, both 'A'; the 'x' must be lower case, so
        // "#X41" fails at 'X'.
        code = code * (hex ? 16 : 10) + static_cast<char32_t>(digit);
      }
      if (!isXmlCharacter(code)) return false;
      if (out != nullptr) appendUtf8(*out, code);
      continue;
    }
    // Names compare exactly, so "&AMP;" is refused.
    const auto* entity =
        std::find_if(std::begin(kEntities), std::end(kEntities), [&](const auto& e) { return e.first == name; });
    if (entity == std::end(kEntities)) return false;
    if (out != nullptr) *out += entity->second;
  }
  return true;
}

// One pass over the whole document. Each read... operation consumes one construct at the cursor and
// answers false, with the problem noted, when the document is not well-formed there.
class DocumentReader {
 public:
  explicit DocumentReader(std::string_view text) noexcept : text_(text) {}

  SoapResult read();

 private:
  // Returns false so a caller can write return fail(...).
  bool fail(std::string problem) {
    problem_ = std::move(problem);
    return false;
  }
  [[nodiscard]] bool at(std::string_view what) const noexcept { return text_.substr(at_).starts_with(what); }
  bool skipWhite() noexcept;
  bool readName(std::string_view& name) noexcept;
  bool checkCharacters();
  bool readDeclaration();
  bool readText();
  bool readComment();
  bool readCData();
  bool readProcessingInstruction();
  bool readStartTag();
  bool readEndTag();

  std::string_view text_;
  std::size_t at_ = 0;
  std::string problem_;
  std::vector<std::string_view> open_;  // the qualified names of the elements around the cursor
  bool rootClosed_ = false;
  std::optional<std::string> reading_;  // the Result element's text while it is read
  std::size_t resultDepth_ = 0;
  std::optional<std::string> found_;
};

// The result tells readStartTag whether white space came before an attribute, which XML requires.
bool DocumentReader::skipWhite() noexcept {
  const std::size_t start = at_;
  while (at_ < text_.size() && isWhite(text_[at_])) ++at_;
  return at_ > start;
}

bool DocumentReader::readName(std::string_view& name) noexcept {
  const std::size_t start = at_;
  if (at_ >= text_.size() || !isNameStart(static_cast<unsigned char>(text_[at_]))) return false;
  while (at_ < text_.size() && isNameCharacter(static_cast<unsigned char>(text_[at_]))) ++at_;
  name = text_.substr(start, at_ - start);
  return true;
}

// Runs once from the cursor, after any byte order mark, to the end, before any parsing, so no
// later step sees a character XML forbids or bytes that are not UTF-8.
bool DocumentReader::checkCharacters() {
  for (std::size_t i = at_; i < text_.size();) {
    const unsigned char c = static_cast<unsigned char>(text_[i]);
    if (c < 0x80) {
      if (!isXmlCharacter(c)) return fail("a character XML does not allow");
      ++i;
      continue;
    }
    const std::size_t length = xmlCharacterLength(text_.substr(i));
    if (length == 0) return fail("bytes that are not UTF-8");
    i += length;
  }
  return true;
}

// Called only when the cursor is on "<?xml" plus white space. Reads name="value" pairs up to "?>",
// each value quoted and closing before that end; only version, encoding and standalone are
// accepted, and version is required.
bool DocumentReader::readDeclaration() {
  const std::size_t end = text_.find("?>", at_);
  if (end == std::string_view::npos) return fail("an unfinished XML declaration");
  at_ += 5;  // "<?xml"
  bool version = false;
  // The comma expression skips white space before each test, so trailing space before "?>" ends
  // the loop.
  while (skipWhite(), at_ < end) {
    std::string_view name;
    if (!readName(name)) return fail("a malformed XML declaration");
    skipWhite();
    if (at_ >= end || text_[at_] != '=') return fail("a malformed XML declaration");
    ++at_;
    skipWhite();
    // With no character left, '\0' is neither quote, so close stays npos and the declaration
    // fails.
    const char quote = at_ < end ? text_[at_] : '\0';
    const std::size_t close = quote == '"' || quote == '\'' ? text_.find(quote, at_ + 1) : std::string_view::npos;
    if (close == std::string_view::npos || close >= end) return fail("a malformed XML declaration");
    const std::string_view value = text_.substr(at_ + 1, close - at_ - 1);
    at_ = close + 1;
    if (name == "version") {
      version = true;
    } else if (name == "encoding") {
      // The bytes are read as UTF-8: a document that says otherwise would be read wrongly.
      if (!equalsNoCase(value, "UTF-8")) return fail("an encoding other than UTF-8");
    } else if (name != "standalone") {
      return fail("a malformed XML declaration");
    }
  }
  if (!version) return fail("an XML declaration without its version");
  at_ = end + 2;
  return true;
}

// Text runs to the next '<' or the end. Outside the root it must be white space; inside it,
// references are checked, and while the Result is read they are decoded into reading_.
bool DocumentReader::readText() {
  const std::size_t end = std::min(text_.find('<', at_), text_.size());
  const std::string_view text = text_.substr(at_, end - at_);
  at_ = end;
  if (open_.empty()) {
    if (!std::all_of(text.begin(), text.end(), isWhite)) return fail("text outside the root element");
    return true;
  }
  if (text.find("]]>") != std::string_view::npos) return fail("\"]]>\" in text");
  if (!readCharacters(text, reading_ ? &*reading_ : nullptr)) return fail("an undefined entity or a bad reference");
  return true;
}

// The first "--" after "<!--" must begin "-->", so "<!-- a -- b -->" fails.
bool DocumentReader::readComment() {
  const std::size_t end = text_.find("--", at_ + 4);
  if (end == std::string_view::npos) return fail("an unfinished comment");
  if (text_.substr(end).substr(0, 3) != "-->") return fail("\"--\" inside a comment");
  at_ = end + 3;
  return true;
}

// Nine characters skip "<![CDATA["; the content is appended verbatim with no reference decoding.
bool DocumentReader::readCData() {
  if (open_.empty()) return fail("a CDATA section outside the root element");
  const std::size_t end = text_.find("]]>", at_ + 9);
  if (end == std::string_view::npos) return fail("an unfinished CDATA section");
  if (reading_) reading_->append(text_.substr(at_ + 9, end - at_ - 9));
  at_ = end + 3;
  return true;
}

// Skips "<?" and reads the target; "xml" in any case is refused here because read only accepts the
// declaration at the start. After the target comes "?>" directly or white space.
bool DocumentReader::readProcessingInstruction() {
  at_ += 2;
  std::string_view target;
  if (!readName(target)) return fail("a malformed processing instruction");
  if (equalsNoCase(target, "xml")) return fail("an XML declaration that does not open the document");
  const std::size_t end = text_.find("?>", at_);
  if (end == std::string_view::npos) return fail("an unfinished processing instruction");
  if (end != at_ && !isWhite(text_[at_])) return fail("a malformed processing instruction");
  at_ = end + 2;
  return true;
}

bool DocumentReader::readStartTag() {
  if (rootClosed_) return fail("a second root element");
  ++at_;
  std::string_view name;
  if (!readName(name)) return fail("a malformed tag");
  std::vector<std::string_view> attributes;
  bool empty = false;
  for (;;) {
    // Kept so an attribute glued to the previous value, as in <a b="1"c="2">, is refused.
    const bool white = skipWhite();
    if (at_ >= text_.size()) return fail("an unfinished tag");
    if (text_[at_] == '>') {
      ++at_;
      break;
    }
    if (at("/>")) {
      at_ += 2;
      empty = true;
      break;
    }
    std::string_view attribute;
    if (!white || !readName(attribute)) return fail("a malformed tag");
    // Duplicates compare the whole qualified name.
    if (std::find(attributes.begin(), attributes.end(), attribute) != attributes.end())
      return fail("an attribute given twice");
    attributes.push_back(attribute);
    skipWhite();
    if (at_ >= text_.size() || text_[at_] != '=') return fail("a malformed attribute");
    ++at_;
    skipWhite();
    const char quote = at_ < text_.size() ? text_[at_] : '\0';
    const std::size_t close = quote == '"' || quote == '\'' ? text_.find(quote, at_ + 1) : std::string_view::npos;
    if (close == std::string_view::npos) return fail("a malformed attribute");
    const std::string_view value = text_.substr(at_ + 1, close - at_ - 1);
    // The value is only checked, not decoded: it may not hold '<' and every reference must be
    // valid.
    if (value.find('<') != std::string_view::npos || !readCharacters(value, nullptr))
      return fail("a malformed attribute");
    at_ = close + 1;
  }
  // Once inside the Result, any child element ends the reading: the Result must be text only.
  if (reading_) return fail("markup inside the Result element");
  // Envelope > Body > the method's response > Result, whatever the prefixes; the first one counts.
  const bool isResult = !found_ && localName(name) == "Result" && open_.size() == 3 &&
                        localName(open_[0]) == "Envelope" && localName(open_[1]) == "Body";
  // A self-closing <Result/> is an answer with empty text; otherwise text is collected until the
  // open-element stack drops back to the depth recorded here, 3.
  if (isResult && empty) {
    found_.emplace();
  } else if (isResult) {
    reading_.emplace();
    resultDepth_ = open_.size();
  }
  // A self-closing root completes the document at once.
  if (!empty)
    open_.push_back(name);
  else if (open_.empty())
    rootClosed_ = true;
  return true;
}

bool DocumentReader::readEndTag() {
  at_ += 2;
  std::string_view name;
  if (!readName(name)) return fail("a malformed end tag");
  skipWhite();
  if (at_ >= text_.size() || text_[at_] != '>') return fail("a malformed end tag");
  ++at_;
  // The whole name, prefix included: <a:Body> is not closed by </b:Body>.
  if (open_.empty() || open_.back() != name) return fail("an end tag that does not match");
  open_.pop_back();
  // The Result's own end tag brings the stack back to resultDepth_, so the collected text becomes
  // the answer.
  if (reading_ && open_.size() == resultDepth_) {
    found_ = std::move(reading_);
    reading_.reset();
  }
  // Closing the root makes any later start tag a second root.
  if (open_.empty()) rootClosed_ = true;
  return true;
}

SoapResult DocumentReader::read() {
  // A byte order mark is skipped, and the character check starts after it.
  if (text_.starts_with(kByteOrderMark)) at_ = kByteOrderMark.size();
  bool ok = checkCharacters();
  // The declaration is recognized only at the start and only when "<?xml" is followed by white
  // space; "<?xml-stylesheet ...?>" reads the name "xml-stylesheet" and goes to
  // readProcessingInstruction instead.
  if (ok && at("<?xml") && at_ + 5 < text_.size() && isWhite(text_[at_ + 5])) ok = readDeclaration();
  while (ok && at_ < text_.size()) {
    // The order matters: "<!--" and "<![CDATA[" are tried before the general "<!", and "</" before
    // a start tag.
    if (text_[at_] != '<')
      ok = readText();
    else if (at("<!--"))
      ok = readComment();
    else if (at("<![CDATA["))
      ok = readCData();
    else if (at("<?"))
      ok = readProcessingInstruction();
    else if (at("<!"))
      ok = fail("a document type declaration");  // which SOAP messages may not carry
    else if (at("</"))
      ok = readEndTag();
    else
      ok = readStartTag();
  }
  // Running out of input before the root closes fails, with wording that depends on whether any
  // element was opened.
  if (ok && !rootClosed_) ok = fail(open_.empty() ? "no root element" : "the document ends inside an element");
  if (!ok) return {std::nullopt, "reply that is not well-formed XML in UTF-8: " + problem_};
  // Well-formed, and still no answer: what is missing is the answer, not the form.
  if (!found_) return {std::nullopt, "reply without a Result element in its SOAP body"};
  return {std::move(found_), {}};
}

}  // namespace

// The lead byte sets the length and payload bits; C0, C1 and F5 upward are refused as leads. E2 82
// AC decodes to ((2<<6)|2)<<6 | 0x2C = 0x20AC, length 3.
std::size_t xmlCharacterLength(std::string_view text) {
  if (text.empty()) return 0;
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  std::size_t length = 0;
  char32_t code = 0;
  char32_t minimum = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code = lead & 0x1F;
    minimum = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code = lead & 0x0F;
    minimum = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code = lead & 0x07;
    minimum = 0x10000;
  } else {
    return 0;
  }
  // A sequence cut short by the end of the text gives 0.
  if (text.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
    code = (code << 6) | (byte(i) & 0x3F);
  }
  // The minimum refuses overlong forms: E0 80 80 decodes to 0, below 0x800. F4 90 80 80 is above
  // U+10FFFF.
  if (code < minimum || code > 0x10FFFF) return 0;
  if ((code >= 0xD800 && code <= 0xDFFF) || code == 0xFFFE || code == 0xFFFF) return 0;
  return length;
}

// The reader is a temporary; the SoapResult owns its strings and keeps no reference to `document`.
SoapResult readSoapResult(std::string_view document) { return DocumentReader(document).read(); }

}  // namespace tarnwell
