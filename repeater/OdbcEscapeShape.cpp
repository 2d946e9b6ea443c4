#include "repeater/OdbcEscapeShape.h"

#include <array>
#include <cstdint>

namespace tarnwell {

namespace {

constexpr std::string_view kNotClosed = "An ODBC escape in the text is not closed by its brace";
constexpr std::string_view kNotOneCall =
    "A {fn} escape holds one function call: its name, its arguments in parentheses, then the closing brace";
constexpr std::string_view kTooManyArguments = "A {fn} escape takes at most 15 arguments";
constexpr std::string_view kTooDeep = "ODBC escapes are nested more than 64 deep";
constexpr std::string_view kLiteralTooLong =
    "A {d}, {t}, {ts} or {escape} escape holds at most 127 bytes before its closing brace";

// Where an open escape stands.
enum class Step : std::uint8_t {
  Keyword,       // just after the {
  FunctionName,  // after {fn
  AfterName,     // after the function's name
  Arguments,     // inside the call's parentheses
  AfterCall,     // after the call's closing parenthesis
  Body,          // inside any other escape
};

struct Frame {
  Step step = Step::Keyword;
  std::size_t depth = 0;      // open parentheses of the call
  std::size_t arguments = 0;  // of the call, as its top-level commas divide them
};

[[nodiscard]] bool isFn(std::string_view word) noexcept {
  return word.size() == 2 && (word[0] | 0x20) == 'f' && (word[1] | 0x20) == 'n';
}

}  // namespace

std::string_view escapeShapeFault(std::string_view text, SqlTextRules rules) noexcept {
  if (text.find('{') == std::string_view::npos) return {};
  std::array<Frame, kMaxEscapeNesting> open{};
  std::size_t count = 0;
  SqlTextScanner scanner(text, rules);
  SqlToken t;
  while (scanner.next(t)) {
    if (t.kind == SqlTokenKind::Space || t.isComment()) continue;
    if (count > 0) {
      Frame& f = open[count - 1];
      switch (f.step) {
        case Step::Keyword:
          if (t.kind == SqlTokenKind::Word && isFn(scanner.textOf(t))) {
            f.step = Step::FunctionName;
            continue;
          }
          f.step = Step::Body;
          break;
        case Step::FunctionName:
          if (t.kind != SqlTokenKind::Word) return kNotOneCall;
          f.step = Step::AfterName;
          continue;
        case Step::AfterName:
          if (t.isSymbol('(')) {
            f = Frame{Step::Arguments, 1, 1};
            continue;
          }
          if (!t.isSymbol('}')) return kNotOneCall;
          break;
        case Step::Arguments:
          if (t.isSymbol('(')) {
            ++f.depth;
          } else if (t.isSymbol(')')) {
            if (--f.depth == 0) f.step = Step::AfterCall;
          } else if (t.isSymbol(',') && f.depth == 1 && ++f.arguments > kMaxFunctionArguments) {
            return kTooManyArguments;
          } else if (t.isSymbol('}')) {
            return kNotClosed;
          }
          break;
        case Step::AfterCall:
          if (!t.isSymbol('}')) return kNotOneCall;
          break;
        case Step::Body: break;
      }
    }
    if (t.isSymbol('{')) {
      if (count == open.size()) return kTooDeep;
      open[count++] = Frame{};
    } else if (t.isSymbol('}') && count > 0) {
      --count;
    }
  }
  return count > 0 ? kNotClosed : std::string_view();
}

namespace {

[[nodiscard]] constexpr bool isParserSpace(char c) noexcept {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

[[nodiscard]] bool equalsKey(std::string_view run, std::string_view key) noexcept {
  if (run.size() != key.size()) return false;
  for (std::size_t k = 0; k < run.size(); ++k)
    if ((run[k] | 0x20) != key[k]) return false;
  return true;
}

// psqlODBC's statement parser, as far as its escapes go: one byte at a time, each byte read by
// token() and the loops that call it stepping past it.
class PsqlOdbcReading {
 public:
  PsqlOdbcReading(std::string_view text, bool backslashEscapes) noexcept
      : text_(text.substr(0, text.find('\0'))), backslashEscapes_(backslashEscapes) {}

  [[nodiscard]] std::string_view fault() noexcept {
    for (pos_ = 0; pos_ < text_.size(); ++pos_)
      if (!token(0)) break;
    return fault_;
  }

 private:
  [[nodiscard]] char at(std::size_t position) const noexcept {
    return position < text_.size() ? text_[position] : '\0';
  }
  [[nodiscard]] bool inRegion() const noexcept {
    return escapedByte_ || inLiteral_ || inIdentifier_ || commentLevel_ > 0 || lineComment_;
  }
  // The bytes of a $tag$ that opens at pos_: up to the next $ before any blank; 0 for none.
  [[nodiscard]] std::size_t tagLength() const noexcept {
    for (std::size_t k = pos_ + 1; k < text_.size(); ++k) {
      if (text_[k] == '$') return k - pos_ + 1;
      if (isParserSpace(text_[k])) break;
    }
    return 0;
  }

  // The byte at pos_; pos_ ends on the last byte it took. False once a fault is found.
  [[nodiscard]] bool token(std::size_t depth) noexcept {
    const char c = text_[pos_];
    const char next = at(pos_ + 1);
    if (escapedByte_) {
      escapedByte_ = false;
    } else if (!dollarTag_.empty()) {
      if (text_.substr(pos_).starts_with(dollarTag_)) {
        pos_ += dollarTag_.size() - 1;
        dollarTag_ = {};
        inLiteral_ = false;
      }
    } else if (inLiteral_) {
      if (literalEscapes_ && c == '\\')
        escapedByte_ = true;
      else if (c == '\'')
        inLiteral_ = false;
    } else if (inIdentifier_) {
      if (c == '"') inIdentifier_ = false;
    } else if (commentLevel_ > 0) {
      if (c == '/' && next == '*') {
        ++commentLevel_;
        ++pos_;
      } else if (c == '*' && next == '/') {
        --commentLevel_;
        ++pos_;
      }
    } else if (lineComment_) {
      if (c == '\n') lineComment_ = false;
    } else if (c == '{') {
      return escape(depth + 1);
    } else if (c == '$') {
      if (const std::size_t length = tagLength(); length > 0) {
        dollarTag_ = text_.substr(pos_, length);
        inLiteral_ = true;
        pos_ += length - 1;
      }
    } else if (c == '\'') {
      inLiteral_ = true;
      literalEscapes_ = backslashEscapes_ || (pos_ > 0 && text_[pos_ - 1] == 'E');
    } else if (c == '"') {
      inIdentifier_ = true;
    } else if (c == '/' && next == '*') {
      ++commentLevel_;
    } else if (c == '-' && next == '-') {
      lineComment_ = true;
    }
    return true;
  }

  // At a { outside every region.
  [[nodiscard]] bool escape(std::size_t depth) noexcept {
    if (depth > kMaxEscapeNesting) {
      fault_ = kTooDeep;
      return false;
    }
    std::size_t p = pos_ + 1;
    while (isParserSpace(at(p))) ++p;
    const std::size_t keyStart = p;
    while (p < text_.size() && !isParserSpace(text_[p])) ++p;
    const std::string_view key = text_.substr(keyStart, p - keyStart);
    while (isParserSpace(at(p))) ++p;
    if (equalsKey(key, "d") || equalsKey(key, "t") || equalsKey(key, "ts") || equalsKey(key, "escape")) {
      // Copied as it stands up to the brace; the loop steps past where it stopped.
      std::size_t copied = 0;
      for (; p < text_.size() && text_[p] != '}' && copied <= kMaxLiteralEscapeBytes; ++copied) ++p;
      if (copied > kMaxLiteralEscapeBytes) {
        fault_ = kLiteralTooLong;
        return false;
      }
      pos_ = p;
      return true;
    }
    // Any other escape goes on as ordinary text after its {.
    if (!equalsKey(key, "fn")) return true;
    while (p < text_.size() && text_[p] != '(' && !isParserSpace(text_[p])) ++p;
    while (isParserSpace(at(p))) ++p;
    pos_ = p;
    // A function without parentheses: the byte after its name is stepped over.
    if (at(p) != '(') return true;
    return arguments(depth);
  }

  // The arguments of a {fn ...} escape, from its (: every top-level comma, and every return to the
  // top level, starts one more; the escape ends at a top-level } (or the end of the text).
  [[nodiscard]] bool arguments(std::size_t depth) noexcept {
    long nesting = 0;
    std::size_t count = 0;
    for (; pos_ < text_.size(); ++pos_) {
      if (!token(depth)) return false;
      if (pos_ >= text_.size()) break;
      if (inRegion()) continue;
      switch (text_[pos_]) {
        case ',':
          if (nesting == 1) ++count;
          break;
        case '(': ++nesting; break;
        case ')':
          if (--nesting == 0) ++count;
          break;
        case '}':
          if (nesting == 0) return true;
          break;
        default: break;
      }
      if (count > kMaxFunctionArguments) {
        fault_ = kTooManyArguments;
        return false;
      }
    }
    return true;
  }

  std::string_view text_;
  bool backslashEscapes_;
  std::size_t pos_ = 0;
  bool escapedByte_ = false;
  bool inLiteral_ = false;
  bool literalEscapes_ = false;
  bool inIdentifier_ = false;
  std::string_view dollarTag_;
  long commentLevel_ = 0;
  bool lineComment_ = false;
  std::string_view fault_;
};

}  // namespace

std::string_view psqlOdbcEscapeFault(std::string_view text, bool backslashEscapes) noexcept {
  if (text.find('{') == std::string_view::npos) return {};
  return PsqlOdbcReading(text, backslashEscapes).fault();
}

}  // namespace tarnwell
