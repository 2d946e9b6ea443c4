#include "mysqlfront/MySQLTextWriter.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>

#include "framework/text/SqlTextScanner.h"
#include "framework/text/TextUtil.h"

namespace tarnwell {

namespace {

constexpr const char* kSyntaxState = "42000";
constexpr const char* kNulState = "22021";

constexpr const char* kNulMessage =
    "The SQL text holds a NUL character (also as \\0 in a literal), which the database cannot take";
constexpr const char* kOpenMessage =
    "The SQL text ends inside a quoted string, a quoted name or a comment that it opens, which MySQL reads as a "
    "syntax error";
constexpr const char* kRunningCommentMessage =
    "MySQL runs what a /*! ... */ comment holds, which the database would skip as a comment; write it as plain "
    "SQL, or as an ordinary comment";
constexpr const char* kNullSafeMessage =
    "MySQL's <=> has no operator of the database's; write IS NOT DISTINCT FROM, or compare and test for NULL";
constexpr const char* kHexMessage =
    "A hexadecimal literal x'...' holds an even number of hexadecimal digits, a bit literal b'...' only 0 and 1";
constexpr const char* kIntroducerMessage =
    "A character set's introducer (_latin1'...') stands for a literal in that character set, which the driver "
    "writes only for _utf8, _utf8mb4 and _binary";
constexpr const char* kLoneIntroducerMessage = "A character set's introducer stands before no literal";

// MySQL 5.6's character sets: a word "_" and one of them is always an introducer.
constexpr std::string_view kCharacterSets[] = {
    "armscii8", "ascii",   "big5",   "binary",  "cp1250", "cp1251", "cp1256",  "cp1257",  "cp850", "cp852",
    "cp866",    "cp932",   "dec8",   "eucjpms", "euckr",  "gb2312", "gbk",     "geostd8", "greek", "hebrew",
    "hp8",      "keybcs2", "koi8r",  "koi8u",   "latin1", "latin2", "latin5",  "latin7",  "macce", "macroman",
    "sjis",     "swe7",    "tis620", "ucs2",    "ujis",   "utf16",  "utf16le", "utf32",   "utf8",  "utf8mb4",
};

[[nodiscard]] constexpr bool isHexDigit(char c) noexcept {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

[[nodiscard]] constexpr int hexValue(char c) noexcept { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; }

// Bytes from hexadecimal digits; an odd count takes a zero in front (0x1 is 0x01).
[[nodiscard]] std::string bytesOfHex(std::string_view digits) {
  std::string bytes;
  bytes.reserve(digits.size() / 2 + 1);
  std::size_t k = 0;
  if (digits.size() % 2 == 1) bytes += static_cast<char>(hexValue(digits[k++]));
  for (; k + 1 < digits.size(); k += 2) bytes += static_cast<char>(hexValue(digits[k]) * 16 + hexValue(digits[k + 1]));
  return bytes;
}

// Bytes from bits, the first byte taking the bits that do not fill a whole one.
[[nodiscard]] std::string bytesOfBits(std::string_view bits) {
  std::string bytes;
  std::size_t k = 0;
  const std::size_t first = bits.size() % 8;
  auto take = [&](std::size_t count) {
    unsigned value = 0;
    for (std::size_t i = 0; i < count; ++i) value = value * 2 + static_cast<unsigned>(bits[k++] - '0');
    bytes += static_cast<char>(value);
  };
  if (first != 0) take(first);
  while (k < bits.size()) take(8);
  return bytes;
}

[[nodiscard]] bool equalsWhenLowered(std::string_view a, std::string_view lower) noexcept {
  return a.size() == lower.size() && equalsNoCase(a, lower);
}

// A /*! comment that MySQL runs: without a version, or of a version up to the one the front is.
[[nodiscard]] bool runsForMySQL(std::string_view comment) noexcept {
  return mysqlCommentVersion(comment) <= kMySQLReadingVersion;
}

class MySQLTextWriter {
 public:
  MySQLTextWriter(std::string_view text, const DatabaseLexis& lexis) noexcept
      : text_(text),
        lexis_(lexis),
        scanner_(text, kMySQLTextRules),
        verticalTabs_(text.find('\v') != std::string_view::npos) {}

  WrittenText run() {
    out_.reserve(text_.size() + text_.size() / 16 + 8);
    if (text_.find('\0') != std::string_view::npos) return refuse(kNulState, kNulMessage);
    SqlToken t;
    while (take(t)) {
      if (!t.closed) return refuse(kSyntaxState, kOpenMessage);
      // Most tokens stand in the database's text as written: they are copied in runs, not one by one.
      if (standsAsWritten(t)) continue;
      out_.append(text_, verbatimFrom_, t.begin - verbatimFrom_);
      if (!put(t)) return std::move(result_);
      // Past what was written, and what was read ahead for it (a gap it dropped included).
      verbatimFrom_ = held_ ? held_->begin : scanner_.position();
    }
    out_.append(text_, verbatimFrom_, text_.size() - verbatimFrom_);
    result_.text = std::move(out_);
    return std::move(result_);
  }

 private:
  // A token read ahead and not yet written comes first.
  bool take(SqlToken& t) {
    if (held_) {
      t = *held_;
      held_.reset();
      return true;
    }
    return scanner_.next(t);
  }

  WrittenText refuse(const char* state, const char* message) {
    result_.text.clear();
    result_.sqlState = state;
    result_.message = message;
    return std::move(result_);
  }
  bool fail(const char* state, const char* message) {
    result_.sqlState = state;
    result_.message = message;
    return false;
  }

  [[nodiscard]] std::string_view textOf(const SqlToken& t) const noexcept { return text_.substr(t.begin, t.size()); }
  [[nodiscard]] char lastOut() const noexcept { return out_.empty() ? ' ' : out_.back(); }
  // The byte the database's text holds right before token `t`, while what stands before it is still
  // to be copied as written.
  [[nodiscard]] char byteBefore(const SqlToken& t) const noexcept {
    return verbatimFrom_ < t.begin ? text_[t.begin - 1] : lastOut();
  }
  [[nodiscard]] bool holds(const SqlToken& t, char c) const noexcept {
    return std::memchr(text_.data() + t.begin, c, t.size()) != nullptr;
  }

  // Whether the database reads token `t` as MySQL does, where it stands.
  [[nodiscard]] bool standsAsWritten(const SqlToken& t) const noexcept {
    switch (t.kind) {
      case SqlTokenKind::Space: return !verticalTabs_ || !holds(t, '\v');
      case SqlTokenKind::Number:
      case SqlTokenKind::Marker:
      case SqlTokenKind::QuotedIdentifier: return true;
      case SqlTokenKind::Word: {
        const char first = text_[t.begin];
        return first != '0' && first != '_';
      }
      case SqlTokenKind::Symbol:
        if (t.symbol == '-') return byteBefore(t) != '-';
        return t.symbol != '<';
      case SqlTokenKind::LineComment: return !holds(t, '\r') && t.end < text_.size() && byteBefore(t) != '-';
      // Read ahead after a literal, whose blank between was dropped: one is put back.
      case SqlTokenKind::DollarString: {
        const char before = byteBefore(t);
        return lexis_.postgresStrings && !isSqlWordByte(before) && before != '\'';
      }
      case SqlTokenKind::String: {
        if (t.prefix != 0 || pendingBlank_ || holds(t, '\\')) return false;
        const char before = byteBefore(t);
        if (isSqlWordByte(before) || before == '\'') return false;
        // A literal MySQL joins to this one may follow (past blanks, or a comment between), or one it
        // does not join past a line end, where PostgreSQL would join them.
        std::size_t k = t.end;
        while (k < text_.size() && isSqlSpace(text_[k])) {
          if (text_[k] == '\n') return false;
          ++k;
        }
        if (k == text_.size()) return true;
        const char next = text_[k];
        const char after = k + 1 < text_.size() ? text_[k + 1] : '\0';
        return next != '\'' && next != '#' && !(next == '/' && after == '*') && !(next == '-' && after == '-');
      }
      default: return false;
    }
  }

  bool put(const SqlToken& t) {
    switch (t.kind) {
      case SqlTokenKind::Space: putSpace(t); return true;
      case SqlTokenKind::Word: return putWord(t);
      case SqlTokenKind::String: return putString(t);
      case SqlTokenKind::Symbol: return putSymbol(t);
      case SqlTokenKind::LineComment: putLineComment(t, 2); return true;
      case SqlTokenKind::HashComment: putLineComment(t, 1); return true;
      case SqlTokenKind::BlockComment: return putBlockComment(t);
      case SqlTokenKind::DollarString: return putDollarString(t);
      case SqlTokenKind::BacktickIdentifier: putBacktickName(t); return true;
      case SqlTokenKind::Number:
      case SqlTokenKind::Marker:
      case SqlTokenKind::QuotedIdentifier: out_.append(textOf(t)); return true;
    }
    return true;
  }

  void putSpace(const SqlToken& t) {
    // A vertical tab is white space to MySQL, and to no PostgreSQL before 16.
    const std::string_view space = textOf(t);
    if (space.find('\v') == std::string_view::npos) {
      out_.append(space);
      return;
    }
    for (const char c : space) out_ += c == '\v' ? ' ' : c;
  }

  bool putSymbol(const SqlToken& t) {
    // Two minus signs MySQL reads as operators stay two; written together they would open a comment.
    if (t.symbol == '-' && lastOut() == '-') out_ += ' ';
    if (t.symbol == '<' && text_.substr(t.begin, 3) == "<=>") return fail(kSyntaxState, kNullSafeMessage);
    out_ += t.symbol;
    return true;
  }

  // -- and # comments: to the line feed that ends them for MySQL, and for the database too.
  void putLineComment(const SqlToken& t, std::size_t mark) {
    if (lastOut() == '-') out_ += ' ';
    out_ += "--";
    for (const char c : text_.substr(t.begin + mark, t.size() - mark)) out_ += c == '\r' ? ' ' : c;
    if (t.end == text_.size()) out_ += '\n';
  }

  bool putBlockComment(const SqlToken& t) {
    const std::string_view comment = textOf(t);
    if (comment.size() > 2 && comment[2] == '!' && runsForMySQL(comment))
      return fail(kSyntaxState, kRunningCommentMessage);
    std::string_view body = comment.substr(2, comment.size() - 4);
    // The database nests comments where MySQL does not (or one level deep only): no mark of one
    // inside, and no slash that the closing mark's star would open one with. psqlODBC takes "/*/"
    // for a whole comment: no slash right after the opening mark either.
    out_ += "/*";
    if (!body.empty() && body.front() == '/') out_ += ' ';
    for (std::size_t k = 0; k < body.size(); ++k) {
      out_ += body[k];
      if ((body[k] == '/' && k + 1 < body.size() && body[k + 1] == '*') ||
          (body[k] == '*' && k + 1 < body.size() && body[k + 1] == '/'))
        out_ += ' ';
    }
    if (!body.empty() && body.back() == '/') out_ += ' ';
    out_ += "*/";
    return true;
  }

  // `a``b"c` names a`b"c, which the database (and psqlODBC, which knows no backticks) reads as
  // "a`b""c".
  void putBacktickName(const SqlToken& t) {
    const std::string_view name = text_.substr(t.begin + 1, t.size() - 2);
    out_ += '"';
    for (std::size_t k = 0; k < name.size(); ++k) {
      if (name[k] == '`') ++k;  // two backticks stand for one
      if (name[k] == '"') out_ += '"';
      out_ += name[k];
    }
    out_ += '"';
  }

  bool putDollarString(const SqlToken& t) {
    const std::string_view whole = textOf(t);
    if (lexis_.postgresStrings) {
      spaceBeforeLiteral();
      out_.append(whole);
      return true;
    }
    const std::size_t tag = whole.find('$', 1) + 1;
    if (!putText(std::string(whole.substr(tag, whole.size() - 2 * tag)), false)) return false;
    keepApartFromNext();
    return true;
  }

  bool putWord(const SqlToken& t) {
    const std::string_view word = textOf(t);
    if (isMySQLHexOrBitNumber(word)) {
      putBytes(word[1] == 'x' ? bytesOfHex(word.substr(2)) : bytesOfBits(word.substr(2)));
      return true;
    }
    if (word.size() > 1 && word[0] == '_' && isMySQLCharacterSet(word.substr(1))) return putIntroduced(word.substr(1));
    out_.append(word);
    return true;
  }

  // _charset followed by its literal, with blanks and comments between.
  bool putIntroduced(std::string_view charset) {
    SqlToken next;
    while (scanner_.next(next) && !next.isSignificant()) {}
    if (!next.closed) return fail(kSyntaxState, kOpenMessage);
    if (!next.isSignificant()) return fail(kSyntaxState, kLoneIntroducerMessage);
    const bool text = equalsWhenLowered(charset, "utf8") || equalsWhenLowered(charset, "utf8mb4");
    const bool binary = equalsWhenLowered(charset, "binary");
    if (!text && !binary) return fail(kSyntaxState, kIntroducerMessage);
    std::optional<std::string> value;
    if (next.kind == SqlTokenKind::String) {
      const char prefix = next.prefix == 1 ? static_cast<char>(text_[next.begin] | 0x20) : '\0';
      if (next.prefix == 0) {
        std::string joined;
        if (!readRun(next, joined)) return false;
        value = std::move(joined);
      } else if (prefix == 'x' || prefix == 'b') {
        value = binaryOf(next, prefix);
        if (!value) return false;
      }
    } else if (next.kind == SqlTokenKind::Word && isMySQLHexOrBitNumber(textOf(next))) {
      const std::string_view word = textOf(next);
      value = word[1] == 'x' ? bytesOfHex(word.substr(2)) : bytesOfBits(word.substr(2));
    }
    if (!value) return fail(kSyntaxState, kLoneIntroducerMessage);
    if (binary) {
      putBytes(*value);
      return true;
    }
    return putText(*value, false);
  }

  bool putString(const SqlToken& t) {
    if (t.prefix == 2) {
      // U&'...': PostgreSQL's and the front's own, read without backslash escapes by both.
      spaceBeforeLiteral();
      out_.append(textOf(t));
      keepApartFromNext();
      return true;
    }
    const char prefix = t.prefix == 1 ? static_cast<char>(text_[t.begin] | 0x20) : '\0';
    if (prefix == 'x' || prefix == 'b') {
      const std::optional<std::string> bytes = binaryOf(t, prefix);
      if (!bytes) return false;
      putBytes(*bytes);
      return true;
    }
    if (prefix == 'e') {
      if (lexis_.postgresStrings) {
        // PostgreSQL's own escape string, which psqlODBC reads as one only by an upper-case E, and
        // only up to a doubled quote: a quote inside goes as \'.
        spaceBeforeLiteral();
        out_ += "E'";
        const std::string_view body = bodyOf(t);
        for (std::size_t k = 0; k < body.size(); ++k) {
          if (body[k] == '\\' && k + 1 < body.size()) {
            // A backslash before a character beyond ASCII stands for nothing to PostgreSQL, while
            // psqlODBC takes the whole character for what it escapes, and the byte after it too.
            if (static_cast<unsigned char>(body[k + 1]) < 0x80) out_ += body[k];
            ++k;
          } else if (body[k] == '\'') {
            out_ += '\\';
            ++k;  // the second quote of the pair
            if (k < body.size()) out_ += '\'';
            continue;
          }
          out_ += body[k];
        }
        out_ += '\'';
        keepApartFromNext();
        return true;
      }
      if (!putText(mysqlStringValue(bodyOf(t)), false)) return false;
      keepApartFromNext();
      return true;
    }
    std::string value;
    if (!readRun(t, value)) return false;
    return putText(value, prefix == 'n' && lexis_.nationalStrings);
  }

  [[nodiscard]] std::string_view bodyOf(const SqlToken& t) const noexcept {
    return text_.substr(t.begin + t.prefix + 1, t.size() - t.prefix - 2);
  }

  // The value of x'..' or b'..'; nothing (and the refusal) when its digits are not such.
  std::optional<std::string> binaryOf(const SqlToken& t, char prefix) {
    const std::string_view body = bodyOf(t);
    if (prefix == 'x') {
      if (body.size() % 2 != 0 || !std::all_of(body.begin(), body.end(), isHexDigit)) {
        (void)fail(kSyntaxState, kHexMessage);
        return std::nullopt;
      }
      return bytesOfHex(body);
    }
    if (body.find_first_not_of("01") != std::string_view::npos) {
      (void)fail(kSyntaxState, kHexMessage);
      return std::nullopt;
    }
    return bytesOfBits(body);
  }

  // The value of the literal `first` and of every plain literal after it that MySQL joins to it
  // ('a' 'b' is 'ab', with blanks and comments between). What follows the run stays to be written;
  // a literal after it that MySQL does not join keeps from being joined by the database too.
  bool readRun(const SqlToken& first, std::string& value) {
    value = mysqlStringValue(bodyOf(first));
    for (;;) {
      const std::size_t gapBegin = scanner_.position();
      SqlToken next;
      if (!nextSignificant(next)) {
        scanner_.seek(gapBegin);
        return true;
      }
      if (next.kind == SqlTokenKind::String && next.prefix == 0 && next.closed) {
        value += mysqlStringValue(bodyOf(next));
        continue;
      }
      keepApart(next, gapBegin);
      return true;
    }
  }

  [[nodiscard]] bool nextSignificant(SqlToken& next) {
    bool any = scanner_.next(next);
    while (any && !next.isSignificant()) any = scanner_.next(next);
    return any;
  }

  // After a literal: a literal that MySQL does not join to it (N'..', _utf8'..') gets a blank between,
  // without the line end that would make PostgreSQL join them; anything else is written from
  // `gapBegin` on as it comes.
  void keepApart(const SqlToken& next, std::size_t gapBegin) {
    const bool introducer =
        next.kind == SqlTokenKind::Word && text_[next.begin] == '_' && isMySQLCharacterSet(textOf(next).substr(1));
    if (next.kind == SqlTokenKind::String || next.kind == SqlTokenKind::DollarString || introducer) {
      held_ = next;
      pendingBlank_ = true;
      return;
    }
    scanner_.seek(gapBegin);
  }

  void keepApartFromNext() {
    const std::size_t gapBegin = scanner_.position();
    SqlToken next;
    if (nextSignificant(next))
      keepApart(next, gapBegin);
    else
      scanner_.seek(gapBegin);
  }

  void spaceBeforeLiteral() {
    if (pendingBlank_) {
      pendingBlank_ = false;
      if (lastOut() != ' ') out_ += ' ';
    }
    // A literal right after a word or another literal would be read with it: E'...' or one literal.
    if (const char last = lastOut(); isSqlWordByte(last) || last == '\'') out_ += ' ';
  }

  bool putText(const std::string& value, bool national) {
    if (value.find('\0') != std::string::npos) return fail(kNulState, kNulMessage);
    spaceBeforeLiteral();
    const bool escapeString =
        lexis_.strings == DatabaseLexis::Strings::EscapeStrings && value.find('\\') != std::string::npos;
    const bool doubleBackslashes = escapeString || lexis_.strings == DatabaseLexis::Strings::SessionEscapes;
    if (national) out_ += 'N';
    if (escapeString) out_ += 'E';
    out_ += '\'';
    for (const char c : value) {
      // psqlODBC reads an E'...' literal only up to a doubled quote: a quote inside one goes as \'.
      if (c == '\'') out_ += escapeString ? '\\' : '\'';
      if (c == '\\' && doubleBackslashes) out_ += c;
      out_ += c;
    }
    out_ += '\'';
    return true;
  }

  void putBytes(const std::string& bytes) {
    spaceBeforeLiteral();
    static constexpr char kDigits[] = "0123456789abcdef";
    const bool decoded = lexis_.binary == DatabaseLexis::Binary::Decoded;
    out_ += decoded ? "decode('" : "X'";
    for (const char c : bytes) {
      const auto b = static_cast<unsigned char>(c);
      out_ += kDigits[b >> 4];
      out_ += kDigits[b & 0xF];
    }
    out_ += decoded ? "', 'hex')" : "'";
  }

  std::string_view text_;
  DatabaseLexis lexis_;
  SqlTextScanner scanner_;
  bool verticalTabs_;  // looked for once: blanks rarely hold one
  std::optional<SqlToken> held_;
  bool pendingBlank_ = false;
  std::size_t verbatimFrom_ = 0;  // the first byte of the text not yet in out_
  std::string out_;
  WrittenText result_;
};

}  // namespace

WrittenText writeForDatabase(std::string_view text, const DatabaseLexis& lexis) {
  return MySQLTextWriter(text, lexis).run();
}

WrittenText refusalBeforeAnyStatement(std::string_view text) {
  WrittenText refusal;
  if (text.find("/*!") == std::string_view::npos) return refusal;
  SqlTextScanner scanner(text, kMySQLTextRules);
  SqlToken t;
  while (scanner.next(t)) {
    if (t.kind != SqlTokenKind::BlockComment || !scanner.textOf(t).starts_with("/*!")) continue;
    if (!runsForMySQL(scanner.textOf(t))) continue;
    refusal.sqlState = kSyntaxState;
    refusal.message = kRunningCommentMessage;
    break;
  }
  return refusal;
}

std::string mysqlStringValue(std::string_view body) {
  std::string value;
  value.reserve(body.size());
  for (std::size_t k = 0; k < body.size(); ++k) {
    const char c = body[k];
    if (c == '\\' && k + 1 < body.size()) {
      const char e = body[++k];
      switch (e) {
        case 'n': value += '\n'; break;
        case 't': value += '\t'; break;
        case 'r': value += '\r'; break;
        case 'b': value += '\b'; break;
        case '0': value += '\0'; break;
        case 'Z': value += '\x1A'; break;
        case '%':
        case '_':
          // Kept for LIKE, which reads them as the characters themselves.
          value += '\\';
          value += e;
          break;
        default: value += e; break;
      }
    } else if (c == '\'' && k + 1 < body.size() && body[k + 1] == '\'') {
      value += '\'';
      ++k;
    } else {
      value += c;
    }
  }
  return value;
}

bool isMySQLCharacterSet(std::string_view name) noexcept {
  return std::any_of(std::begin(kCharacterSets), std::end(kCharacterSets),
                     [&](std::string_view known) { return equalsWhenLowered(name, known); });
}

bool isMySQLHexOrBitNumber(std::string_view word) noexcept {
  if (word.size() < 3 || word[0] != '0') return false;
  const std::string_view digits = word.substr(2);
  if (word[1] == 'x') return std::all_of(digits.begin(), digits.end(), isHexDigit);
  if (word[1] == 'b') return digits.find_first_not_of("01") == std::string_view::npos;
  return false;
}

}  // namespace tarnwell
