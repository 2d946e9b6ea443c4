#include "dialect/ClientEncodingGuard.h"

#include <array>
#include <cstdint>

#include "dialect/SqlNameReader.h"
#include "framework/text/TextUtil.h"

namespace tarnwell {

namespace {

[[nodiscard]] bool isLiteral(const SqlToken& t) noexcept {
  return t.kind == SqlTokenKind::String || t.kind == SqlTokenKind::DollarString;
}

class EncodingReader {
 public:
  EncodingReader(std::string_view text, SqlTextRules rules, SessionEncoding kept) noexcept
      : scanner_(text, rules), kept_(kept) {}

  [[nodiscard]] bool setsForeignEncoding() noexcept {
    SqlToken t;
    while (scanner_.next(t)) {
      if (!t.isSignificant()) continue;
      if (step(t)) return true;
    }
    return endsStatementForeign();
  }

 private:
  // Where the current statement is: at its first word, in SET's words before the name, right after
  // SET client_encoding (or at its UESCAPE's character), in the value, or anywhere else.
  enum class Phase : std::uint8_t { Start, SetName, SetAssign, SetEscape, Value, Body };

  // One significant token; true as soon as the text is known to set another encoding.
  [[nodiscard]] bool step(const SqlToken& t) noexcept {
    if (t.isSymbol(';')) {
      if (endsStatementForeign()) return true;
      phase_ = Phase::Start;
      return false;
    }
    std::string_view name;
    const bool named = names_.readName(scanner_, t, name);
    if (named && equalsNoCase(name, "set_config") && SqlNameReader::nextIsOpeningParenthesis(scanner_, t) &&
        setConfigSetsForeign(t))
      return true;
    const bool word = t.kind == SqlTokenKind::Word;
    switch (phase_) {
      case Phase::Start: phase_ = word && equalsNoCase(name, "set") ? Phase::SetName : Phase::Body; return false;
      case Phase::SetName:
        if (word && (equalsNoCase(name, "session") || equalsNoCase(name, "local"))) return false;
        if (word && equalsNoCase(name, "names")) {
          startValue();
        } else {
          phase_ = named && equalsNoCase(name, "client_encoding") ? Phase::SetAssign : Phase::Body;
        }
        return false;
      case Phase::SetAssign:
        if (t.isSymbol('=') || (word && equalsNoCase(name, "to")))
          startValue();
        else if (word && equalsNoCase(name, "uescape"))
          phase_ = Phase::SetEscape;  // of the U&"..." name
        else
          phase_ = Phase::Body;  // not a setting the server would take
        return false;
      case Phase::SetEscape: phase_ = Phase::SetAssign; return false;
      case Phase::Value:
        ++valueCount_;
        utf8_ = valueCount_ == 1 && isUtf8Value(t);
        return false;
      case Phase::Body: return false;
    }
    return false;
  }

  void startValue() noexcept {
    phase_ = Phase::Value;
    valueCount_ = 0;
    utf8_ = false;
  }

  // At ";" or the end of the text: the value of SET client_encoding or SET NAMES, where there is
  // one, is UTF-8's (none is the default for NAMES, and a syntax error for client_encoding).
  [[nodiscard]] bool endsStatementForeign() const noexcept {
    return phase_ == Phase::Value && valueCount_ > 0 && !utf8_;
  }

  // One value of SET: DEFAULT, or a name or literal that reads as UTF-8.
  [[nodiscard]] bool isUtf8Value(const SqlToken& t) noexcept {
    std::string_view value;
    if (t.kind == SqlTokenKind::Word && equalsNoCase(scanner_.textOf(t), "default")) return true;
    return literals_.readValue(scanner_, t, value) && isKept(value);
  }

  // set_config(name, value, local) at the name token `t`: its name is client_encoding and its value
  // not UTF-8's. A name that is no plain literal is not told here.
  [[nodiscard]] bool setConfigSetsForeign(const SqlToken& t) noexcept {
    SqlTextScanner ahead = scanner_;
    SqlToken next;
    if (!SqlNameReader::nextSignificant(ahead, next)) return false;
    if (t.prefix == 2 && next.kind == SqlTokenKind::Word && equalsNoCase(ahead.textOf(next), "uescape")) {
      if (!SqlNameReader::nextSignificant(ahead, next) || !SqlNameReader::nextSignificant(ahead, next)) return false;
    }
    // next is "(": the first argument follows.
    std::string_view value;
    if (!SqlNameReader::nextSignificant(ahead, next) || !isLiteral(next) || !literals_.readValue(ahead, next, value) ||
        !equalsNoCase(value, "client_encoding"))
      return false;
    // Past the rest of the first argument to its ",".
    int depth = 0;
    for (;;) {
      if (!SqlNameReader::nextSignificant(ahead, next)) return false;
      if (next.isSymbol('(')) {
        ++depth;
      } else if (next.isSymbol(')')) {
        if (depth == 0) return false;  // no value: the server refuses the call
        --depth;
      } else if (next.isSymbol(',') && depth == 0) {
        break;
      }
    }
    // The value: one literal that reads as UTF-8, and nothing else.
    if (!SqlNameReader::nextSignificant(ahead, next)) return true;
    if (!isLiteral(next) || !literals_.readValue(ahead, next, value) || !isKept(value)) return true;
    SqlToken after;
    return !SqlNameReader::nextSignificant(ahead, after) || !(after.isSymbol(',') || after.isSymbol(')'));
  }

  [[nodiscard]] bool isKept(std::string_view value) const noexcept {
    // UTF-8 stays harmless on a LATIN1 session, whose encoding the repeater sets back before the next
    // text: neither encoding has a character one of whose bytes reads as a quote or a backslash.
    return isUtf8EncodingName(value) || (kept_ == SessionEncoding::Latin1 && isLatin1EncodingName(value));
  }

  SqlTextScanner scanner_;
  SessionEncoding kept_;
  SqlNameReader names_;
  SqlNameReader literals_;
  Phase phase_ = Phase::Start;
  int valueCount_ = 0;
  bool utf8_ = false;
};

}  // namespace

namespace {

// An encoding name as PostgreSQL compares it: letters and digits only, in lower case; empty when it
// is longer than any name looked for.
struct CleanedEncodingName {
  std::array<char, 8> kept{};
  std::size_t size = 0;

  explicit CleanedEncodingName(std::string_view name) noexcept {
    for (const char c : name) {
      const bool digit = c >= '0' && c <= '9';
      const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
      if (!digit && !letter) continue;
      if (size == kept.size()) {
        size = 0;
        return;
      }
      kept[size++] = static_cast<char>(letter ? (c | 0x20) : c);
    }
  }
  [[nodiscard]] std::string_view view() const noexcept { return {kept.data(), size}; }
};

}  // namespace

bool isUtf8EncodingName(std::string_view name) noexcept {
  const CleanedEncodingName cleaned(name);
  return cleaned.view() == "utf8" || cleaned.view() == "unicode";
}

bool isLatin1EncodingName(std::string_view name) noexcept {
  const CleanedEncodingName cleaned(name);
  return cleaned.view() == "latin1" || cleaned.view() == "iso88591";
}

bool setsForeignClientEncoding(std::string_view text, SqlTextRules rules, SessionEncoding kept) noexcept {
  return EncodingReader(text, rules, kept).setsForeignEncoding();
}

}  // namespace tarnwell
