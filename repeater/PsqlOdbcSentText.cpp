#include "repeater/PsqlOdbcSentText.h"

#include <algorithm>

#include "framework/text/TextUtil.h"
#include "repeater/OdbcEscapeShape.h"

namespace tarnwell {

namespace {

constexpr std::string_view kUnknownEscape = "psqlODBC knows no such escape";
constexpr std::string_view kEscapeNotClosed = "an escape is not closed by its brace";
constexpr std::string_view kCallNotClosed = "a {fn} call is not closed by its parenthesis";
constexpr std::string_view kArgumentMissing = "a {fn} function lacks an argument psqlODBC's form of it takes";
constexpr std::string_view kConvertArguments = "{fn convert} takes two arguments";
constexpr std::string_view kTooDeep = "escapes are nested too deep";
constexpr std::string_view kNoKeyword = "an escape ends before its keyword";
constexpr std::string_view kLiteralTooLong = "a {d}, {t}, {ts} or {escape} escape overruns psqlODBC's buffer";

constexpr std::string_view kIdentity = "@@identity";
// psqlODBC reads up to 32 bytes of an escape's keyword, and keeps 64 of a function's name and of the
// first word of its arguments.
constexpr std::size_t kKeyBytes = 32;
constexpr std::size_t kNameBytes = 64;
// It reads a {fn convert} type of up to 31 bytes.
constexpr std::size_t kTypeBytes = 31;

// The scalar functions psqlODBC writes in forms of its own: $* stands for the text inside the call's
// parentheses, $1 to $4 for its arguments. "%2" before a name: with that many arguments only; "(" in a
// name: with that word first in the arguments.
struct MappedFunction {
  std::string_view name;
  std::string_view form;
};
constexpr MappedFunction kMappedFunctions[] = {
    {"CHAR", "chr($*)"},
    {"CONCAT", "concat($1::text, $2::text)"},
    {"INSERT", "substring($1 from 1 for $2 - 1) || $4 || substring($1 from $2 + $3)"},
    {"LCASE", "lower($*)"},
    {"%2LOCATE", "strpos($2,  $1)"},
    {"%3LOCATE", "strpos(substring($2 from $3), $1) + $3 - 1"},
    {"LENGTH", "char_length($*)"},
    {"SPACE", "repeat(' ', $1)"},
    {"SUBSTRING", "substr($*)"},
    {"UCASE", "upper($*)"},
    {"CEILING", "ceil($*)"},
    {"LOG", "ln($*)"},
    {"LOG10", "log($*)"},
    {"%0RAND", "random()"},
    {"%1RAND", "(setseed($1) * .0 + random())"},
    {"TRUNCATE", "trunc($*)"},
    {"CURRENT_DATE", "current_date"},
    {"CURRENT_TIME", "current_time"},
    {"CURRENT_TIMESTAMP", "current_timestamp"},
    {"LOCALTIME", "localtime"},
    {"LOCALTIMESTAMP", "localtimestamp"},
    {"CURRENT_USER", "cast(current_user as text)"},
    {"SESSION_USER", "cast(session_user as text)"},
    {"CURDATE", "current_date"},
    {"CURTIME", "current_time"},
    {"DAYNAME", "to_char($1, 'Day')"},
    {"DAYOFMONTH", "cast(extract(day from $1) as integer)"},
    {"DAYOFWEEK", "(cast(extract(dow from $1) as integer) + 1)"},
    {"DAYOFYEAR", "cast(extract(doy from $1) as integer)"},
    {"HOUR", "cast(extract(hour from $1) as integer)"},
    {"MINUTE", "cast(extract(minute from $1) as integer)"},
    {"MONTH", "cast(extract(month from $1) as integer)"},
    {"MONTHNAME", " to_char($1, 'Month')"},
    {"QUARTER", "cast(extract(quarter from $1) as integer)"},
    {"SECOND", "cast(extract(second from $1) as integer)"},
    {"WEEK", "cast(extract(week from $1) as integer)"},
    {"YEAR", "cast(extract(year from $1) as integer)"},
    {"TIMESTAMPADD(SQL_TSI_YEAR", "($3+make_interval(years := $2))"},
    {"TIMESTAMPADD(SQL_TSI_MONTH", "($3+make_interval(months := $2))"},
    {"TIMESTAMPADD(SQL_TSI_WEEK", "($3+make_interval(weeks := $2))"},
    {"TIMESTAMPADD(SQL_TSI_DAY", "($3+make_interval(days := $2))"},
    {"TIMESTAMPADD(SQL_TSI_HOUR", "($3+make_interval(hours := $2))"},
    {"TIMESTAMPADD(SQL_TSI_MINUTE", "($3+make_interval(mins := $2))"},
    {"TIMESTAMPADD(SQL_TSI_SECOND", "($3+make_interval(secs := $2))"},
    {"TIMESTAMPADD(SQL_TSI_FRAC_SECOND", "($3+make_interval(secs := $2::float / 1000000))"},
    {"TIMESTAMPDIFF(SQL_TSI_DAY", "cast((extract(epoch from $3) - extract(epoch from $2)) / (24*60*60) as int)"},
    {"TIMESTAMPDIFF(SQL_TSI_HOUR", "cast((extract(epoch from $3) - extract(epoch from $2)) / 3600 as int)"},
    {"TIMESTAMPDIFF(SQL_TSI_MINUTE", "cast((extract(epoch from $3) - extract(epoch from $2)) / 60 as int)"},
    {"TIMESTAMPDIFF(SQL_TSI_SECOND", "cast((extract(epoch from $3) - extract(epoch from $2)) as int)"},
    {"TIMESTAMPDIFF(SQL_TSI_FRAC_SECOND", "mod(cast(extract(second from ($3 - $2)) as numeric), 1.0) * 1000000"},
    {"IFNULL", "coalesce($*)"},
    {"USER", "cast(current_user as text)"},
};

// {fn convert(value, SQL_type)}: the cast psqlODBC writes for the type.
struct ConvertedType {
  std::string_view sqlType;  // after "SQL_"
  std::string_view cast;
};
constexpr ConvertedType kConvertedTypes[] = {
    {"INTEGER", "int4"},
    {"CHAR", "varchar"},
    {"VARCHAR", "varchar"},
    {"LONGVARCHAR", "text"},
    {"WCHAR", "varchar"},
    {"WVARCHAR", "varchar"},
    {"WLONGVARCHAR", "text"},
    {"NUMERIC", "numeric"},
    {"DOUBLE", "float8"},
    {"FLOAT", "float8"},
    {"REAL", "float4"},
    {"BIGINT", "int8"},
    {"DECIMAL", "numeric"},
    {"SMALLINT", "int2"},
    {"TYPE_DATE", "date"},
    {"TYPE_TIME", "time"},
    {"TYPE_TIMESTAMP", "timestamp"},
    {"BIT", "bit"},
};

// The blanks of C's isspace in the C locale, which psqlODBC reads with.
[[nodiscard]] constexpr bool isBlank(char c) noexcept { return isSqlSpace(c); }
[[nodiscard]] constexpr bool isAsciiDigit(char c) noexcept { return c >= '0' && c <= '9'; }
[[nodiscard]] constexpr bool isAsciiLetter(char c) noexcept { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
[[nodiscard]] constexpr bool isAsciiAlnum(char c) noexcept { return isAsciiLetter(c) || isAsciiDigit(c); }
[[nodiscard]] constexpr bool isBeyondAscii(char c) noexcept { return static_cast<unsigned char>(c) >= 0x80; }

// What psqlODBC writes the text, or an escape's arguments, into: the text with the markers it fills,
// and the braces it has opened (which decide whether a "}" becomes ")" or nothing).
struct Output {
  std::string text;
  std::vector<std::size_t> markers;
  int braceLevel = 0;
  bool parenthesizeFirst = false;

  // An escape that psqlODBC puts in parentheses unless it opens the text.
  void startBrace() {
    if (braceLevel == 0) {
      parenthesizeFirst = !text.empty();
      if (parenthesizeFirst) text += '(';
    } else {
      text += '(';
    }
    ++braceLevel;
  }
  void endBrace() {
    if (braceLevel > 1 || parenthesizeFirst) text += ')';
    --braceLevel;
  }
  // An escape's arguments start from the braces the text has opened; what they open stays theirs.
  [[nodiscard]] Output arguments() const {
    Output o;
    o.braceLevel = braceLevel;
    o.parenthesizeFirst = parenthesizeFirst;
    return o;
  }
  // Bytes [from, from + length) of `other`, with the markers among them.
  void append(const Output& other, std::size_t from, std::size_t length) {
    for (const std::size_t at : other.markers)
      if (at >= from && at < from + length) markers.push_back(text.size() + at - from);
    text.append(other.text, from, length);
  }
};

// One {fn name(...)}'s arguments as psqlODBC counts them: each argument's first and last byte in the
// arguments' text (the last before the first when it is empty), and where the last ")" of the call
// stood.
struct Arguments {
  struct Range {
    std::size_t first = 0;
    std::size_t last = 0;
  };
  std::vector<Range> ranges;
  bool open = false;         // an argument has begun and not ended
  std::size_t consumed = 0;  // the arguments' text up to and with the last ")"

  [[nodiscard]] std::size_t count(const std::string& text) const {
    // A lone argument of blanks is none.
    if (ranges.size() == 1) {
      const Range& r = ranges.front();
      bool any = false;
      for (std::size_t k = r.first; k <= r.last && k < text.size(); ++k) any = any || !isBlank(text[k]);
      if (!any) return 0;
    }
    return ranges.size();
  }
};

class Rewriting {
 public:
  Rewriting(std::string_view text, bool backslashEscapes) noexcept
      : text_(text.substr(0, text.find('\0'))), backslashEscapes_(backslashEscapes) {}

  [[nodiscard]] PsqlOdbcText run() {
    Output out;
    out.text.reserve(text_.size() + 16);
    for (pos_ = 0; pos_ < text_.size(); ++pos_)
      if (!step(out, 0)) break;
    if (result_.outcome == PsqlOdbcText::Outcome::Sent) {
      result_.text = std::move(out.text);
      result_.sentMarkers = std::move(out.markers);
    }
    result_.markers = std::move(markers_);
    return std::move(result_);
  }

 private:
  // Where psqlODBC's reading stands.
  enum class State : std::uint8_t {
    Idle,
    Word,           // a word: letters, digits, _, $ and bytes beyond ASCII
    Literal,        // '...'
    LiteralEscape,  // the byte after a backslash in an escaped literal
    Dollar,         // $tag$...$tag$
    Identifier,     // "..."
    Comment,        // /* ... */, nested
    LineComment,    // -- to the end of the line
  };

  [[nodiscard]] char at(std::size_t position) const noexcept {
    return position < text_.size() ? text_[position] : '\0';
  }
  void skipBlanks() noexcept {
    while (isBlank(at(pos_))) ++pos_;
  }
  [[nodiscard]] bool refuse(std::string_view why) noexcept {
    result_.outcome = PsqlOdbcText::Outcome::Refused;
    result_.why = why;
    return false;
  }
  [[nodiscard]] bool unknown(std::string_view why) noexcept {
    result_.outcome = PsqlOdbcText::Outcome::Unknown;
    result_.why = why;
    return false;
  }

  // The bytes of the $tag$ that opens at pos_: up to the next $ before any blank (bytes beyond ASCII
  // count as any); 0 for none.
  [[nodiscard]] std::size_t tagLength() const noexcept {
    for (std::size_t k = pos_ + 1; k < text_.size(); ++k) {
      if (isBeyondAscii(text_[k])) continue;
      if (text_[k] == '$') return k - pos_ + 1;
      if (isBlank(text_[k])) break;
    }
    return 0;
  }

  // The byte at pos_ into `out`; pos_ ends on the last byte it took. False once the text is refused
  // or cannot be told.
  [[nodiscard]] bool step(Output& out, std::size_t depth) {
    const char c = text_[pos_];
    lastBeyondAscii_ = isBeyondAscii(c);
    if (lastBeyondAscii_) {
      if (state_ == State::Idle) state_ = State::Word;
      out.text += c;
      return true;
    }
    if (state_ == State::Word) {
      if (isAsciiAlnum(c) || c == '$' || c == '_') {
        out.text += c;
        return true;
      }
      state_ = State::Idle;
    }
    switch (state_) {
      case State::LiteralEscape:
        state_ = State::Literal;
        out.text += c;
        return true;
      case State::Dollar:
        if (c == '$' && text_.substr(pos_).starts_with(tag_)) {
          out.text += tag_;
          pos_ += tag_.size() - 1;
          state_ = State::Idle;
        } else {
          out.text += c;
        }
        return true;
      case State::Literal:
        if (c == '\'')
          state_ = State::Idle;
        else if (literalEscapes_ && c == '\\')
          state_ = State::LiteralEscape;
        out.text += c;
        return true;
      case State::Identifier:
        if (c == '"') state_ = State::Idle;
        out.text += c;
        return true;
      case State::Comment:
        // "/*" and "*/" are taken whole inside a comment.
        if ((c == '/' && at(pos_ + 1) == '*') || (c == '*' && at(pos_ + 1) == '/')) {
          if (c == '/')
            ++commentLevel_;
          else if (--commentLevel_ <= 0)
            state_ = State::Idle;
          out.text += c;
          out.text += text_[++pos_];
        } else {
          out.text += c;
        }
        return true;
      case State::LineComment:
        if (c == '\n') state_ = State::Idle;
        out.text += c;
        return true;
      case State::Idle:
      case State::Word: break;
    }
    return stepIdle(out, depth, c);
  }

  [[nodiscard]] bool stepIdle(Output& out, std::size_t depth, char c) {
    switch (c) {
      case '{': return escape(out, depth + 1);
      case '}': out.endBrace(); return true;
      case '?':
        markers_.push_back(pos_);
        out.markers.push_back(out.text.size());
        out.text += '?';
        return true;
      case '@':
        if (text_.size() - pos_ >= kIdentity.size() && equalsNoCase(text_.substr(pos_, kIdentity.size()), kIdentity)) {
          // Without an INSERT of its own before (none on a read-only source) psqlODBC knows no
          // sequence for it; the byte after it is stepped over.
          out.text += "NULL";
          pos_ += kIdentity.size();
          return true;
        }
        break;
      case '$':
        if (const std::size_t length = tagLength(); length > 0) {
          tag_ = text_.substr(pos_, length);
          state_ = State::Dollar;
          out.text += tag_;
          pos_ += length - 1;
          return true;
        }
        break;
      case '\'':
        state_ = State::Literal;
        // An E right before the quote (not an e) makes backslashes escapes to psqlODBC.
        literalEscapes_ = backslashEscapes_ || (pos_ > 0 && text_[pos_ - 1] == 'E');
        break;
      case '"': state_ = State::Identifier; break;
      case '/':
        // Only the "/" is taken: "/*/" opens and closes a comment.
        if (at(pos_ + 1) == '*') {
          ++commentLevel_;
          state_ = State::Comment;
        }
        break;
      case '-':
        if (at(pos_ + 1) == '-') state_ = State::LineComment;
        break;
      default:
        if (isAsciiAlnum(c)) state_ = State::Word;
        break;
    }
    out.text += c;
    return true;
  }

  // At a "{"; pos_ ends where the text goes on, less one (the caller's loop steps past it).
  [[nodiscard]] bool escape(Output& out, std::size_t depth) {
    if (depth > kMaxEscapeNesting) return unknown(kTooDeep);
    ++pos_;
    skipBlanks();
    if (at(pos_) == '?') {
      // {?= call ...}: a parameter takes what the call returns; "{?" without "=" is dropped.
      markers_.push_back(pos_);
      returnsValue_ = true;
      do ++pos_;
      while (isBlank(at(pos_)));
      if (at(pos_) != '=') {
        --pos_;
        return true;
      }
      do ++pos_;
      while (isBlank(at(pos_)));
    }
    const std::size_t keyStart = pos_;
    while (pos_ < text_.size() && !isBlank(text_[pos_])) ++pos_;
    const std::string_view key = text_.substr(keyStart, pos_ - keyStart);
    skipBlanks();
    // Without a keyword psqlODBC reads whatever its buffer for one held before.
    if (key.empty()) return unknown(kNoKeyword);
    if (key.size() > kKeyBytes) return refuse(kUnknownEscape);
    if (equalsNoCase(key, "call")) return call(out);
    if (equalsNoCase(key, "d")) return literal(out, "", "::date");
    if (equalsNoCase(key, "t")) return literal(out, "", "::time");
    if (equalsNoCase(key, "ts")) return literal(out, "", "::timestamp");
    if (equalsNoCase(key, "escape")) return literal(out, key, "");
    if (equalsNoCase(key, "oj")) {
      out.startBrace();
      --pos_;
      return true;
    }
    if (equalsNoCase(key, "fn")) return function(out, depth);
    return refuse(kUnknownEscape);
  }

  // {d ...}, {t ...}, {ts ...}, {escape ...}: the bytes up to the brace as they stand, with the key
  // before them or the cast after them. psqlODBC copies them into a buffer of its own, whose end it
  // writes past for 128 bytes or more: what follows then is not to be told.
  [[nodiscard]] bool literal(Output& out, std::string_view key, std::string_view cast) {
    const std::size_t from = pos_;
    while (pos_ < text_.size() && text_[pos_] != '}' && pos_ - from <= kMaxLiteralEscapeBytes) ++pos_;
    if (pos_ - from > kMaxLiteralEscapeBytes) return unknown(kLiteralTooLong);
    if (pos_ >= text_.size()) return refuse(kEscapeNotClosed);
    if (!key.empty()) {
      out.text += key;
      out.text += ' ';
    }
    out.text.append(text_, from, pos_ - from);
    out.text += cast;
    // A word right after the brace is kept apart.
    if (text_[pos_] == '}') {
      const char after = at(pos_ + 1);
      if (isBeyondAscii(after) || isAsciiAlnum(after) || after == '_' || after == '$') out.text += ' ';
    }
    return true;
  }

  // {call name} selects from the function; any other call goes on as ordinary text after the keyword.
  [[nodiscard]] bool call(Output& out) {
    out.startBrace();
    out.text += returnsValue_ ? "SELECT " : "SELECT * FROM ";
    std::size_t length = 0;
    std::size_t next = std::string_view::npos;
    std::size_t p = pos_;
    if (at(p) == '"') {
      for (++p; p < text_.size(); ++p) {
        if (text_[p] != '"') continue;
        if (at(p + 1) == '"') {
          ++p;
          continue;
        }
        length = p - pos_ + 1;
        ++p;
        break;
      }
    } else if (isAsciiLetter(at(p)) || isBeyondAscii(at(p))) {
      while (isAsciiAlnum(at(p)) || isBeyondAscii(at(p)) || at(p) == '_' || at(p) == '$') ++p;
      length = p - pos_;
    }
    while (isBlank(at(p))) ++p;
    if (p < text_.size()) next = p;
    if (length > 0 && next != std::string_view::npos && text_[next] == '}') {
      out.text.append(text_, pos_, length);
      out.text += "()";
      out.endBrace();
      pos_ = next;
      return true;
    }
    --pos_;
    return true;
  }

  // {fn name(...)}, or {fn name} for a function without parentheses (the byte where the name's blanks
  // end is stepped over).
  [[nodiscard]] bool function(Output& out, std::size_t depth) {
    const std::size_t nameStart = pos_;
    while (pos_ < text_.size() && text_[pos_] != '(' && !isBlank(text_[pos_])) ++pos_;
    const std::string_view name = text_.substr(nameStart, std::min(pos_ - nameStart, kNameBytes));
    skipBlanks();
    if (at(pos_) != '(') {
      out.text += name;
      return true;
    }
    Output inner = out.arguments();
    Arguments arguments;
    if (!readArguments(inner, depth, arguments)) return false;
    const std::size_t count = arguments.count(inner.text);
    // A lone argument of blanks is none: a form that takes it finds nothing.
    if (count == 0) arguments.ranges.clear();
    if (equalsNoCase(name, "convert")) return convert(out, inner, arguments, count);
    const std::string_view form = mappedForm(name, count, firstWord(inner, arguments));
    if (form.empty()) {
      // As written: the name, then everything read up to the brace.
      out.text += name;
      out.append(inner, 0, inner.text.size());
      return true;
    }
    for (std::size_t k = 0; k < form.size(); ++k) {
      if (form[k] != '$') {
        out.text += form[k];
        continue;
      }
      const char which = form[++k];
      if (which == '*') {
        if (arguments.consumed > 2) out.append(inner, 1, arguments.consumed - 2);
        continue;
      }
      const std::size_t index = static_cast<std::size_t>(which - '1');
      if (index >= arguments.ranges.size()) return refuse(kArgumentMissing);
      const Arguments::Range& r = arguments.ranges[index];
      if (r.last + 1 > r.first) out.append(inner, r.first, r.last + 1 - r.first);
    }
    return true;
  }

  // The arguments from the "(" on, up to the "}" that ends the escape at their outer level (or the
  // end of the text), as psqlODBC reads them: each of their bytes read as the text's are, a "," at
  // the call's own level between two of them.
  [[nodiscard]] bool readArguments(Output& inner, std::size_t depth, Arguments& arguments) {
    long nesting = 0;
    for (; pos_ < text_.size(); ++pos_) {
      if (!step(inner, depth)) return false;
      if (lastBeyondAscii_ || state_ != State::Idle) continue;
      const char c = at(pos_);
      if (c == ',' && nesting == 1) {
        arguments.ranges.back().last = inner.text.size() - 2;
        arguments.ranges.push_back({inner.text.size(), inner.text.size() - 1});
      } else if (c == '(') {
        if (nesting == 0) {
          arguments.ranges.push_back({inner.text.size(), inner.text.size() - 1});
          arguments.open = true;
        }
        ++nesting;
      } else if (c == ')') {
        if (--nesting == 0 && !arguments.ranges.empty()) {
          arguments.ranges.back().last = inner.text.size() - 2;
          arguments.open = false;
        }
        arguments.consumed = inner.text.size();
      } else if (c == '}' && nesting == 0) {
        break;
      }
    }
    return !arguments.open || refuse(kCallNotClosed);
  }

  // The first argument's first word, which picks among some of psqlODBC's forms.
  [[nodiscard]] static std::string_view firstWord(const Output& inner, const Arguments& arguments) {
    if (arguments.ranges.empty()) return {};
    const Arguments::Range& r = arguments.ranges.front();
    std::size_t k = r.first;
    while (k <= r.last && isBlank(inner.text[k])) ++k;
    const std::size_t from = k;
    while (k <= r.last && !isBlank(inner.text[k])) ++k;
    if (k - from >= kNameBytes) return {};
    return std::string_view(inner.text).substr(from, k - from);
  }

  [[nodiscard]] static std::string_view mappedForm(std::string_view name, std::size_t count,
                                                   std::string_view keyword) noexcept {
    for (const MappedFunction& f : kMappedFunctions) {
      if (f.name.front() == '%') {
        if (static_cast<std::size_t>(f.name[1] - '0') == count && equalsNoCase(f.name.substr(2), name)) return f.form;
      } else if (equalsNoCase(f.name, name)) {
        return f.form;
      } else if (const std::size_t paren = f.name.find('('); paren != std::string_view::npos) {
        if (equalsNoCase(f.name.substr(0, paren), name) && equalsNoCase(f.name.substr(paren + 1), keyword))
          return f.form;
      }
    }
    return {};
  }

  // {fn convert(value, SQL_type)}: the value as a literal or in parentheses, cast to the type.
  [[nodiscard]] bool convert(Output& out, const Output& inner, const Arguments& arguments, std::size_t count) {
    if (count != 2) return refuse(kConvertArguments);
    const Arguments::Range& value = arguments.ranges[0];
    std::size_t k = value.first;
    while (k <= value.last && isBlank(inner.text[k])) ++k;
    const char first = k <= value.last ? inner.text[k] : '\0';
    const bool quoted = first != '\'' && (first == '-' || isAsciiDigit(first));
    const bool cast = first != '\'' && !quoted;
    out.text += quoted ? "'" : (cast ? "(" : "");
    if (value.last + 1 > value.first) out.append(inner, value.first, value.last + 1 - value.first);
    if (quoted) out.text += '\'';
    if (!cast) return true;
    out.text += ')';
    const Arguments::Range& type = arguments.ranges[1];
    if (type.last + 1 <= type.first || type.last + 1 - type.first > kTypeBytes) return true;
    std::string_view sqlType = std::string_view(inner.text).substr(type.first, type.last + 1 - type.first);
    while (!sqlType.empty() && isBlank(sqlType.front())) sqlType.remove_prefix(1);
    if (!sqlType.starts_with("SQL_")) return true;
    sqlType.remove_prefix(4);
    for (const ConvertedType& t : kConvertedTypes) {
      if (sqlType != t.sqlType) continue;
      out.text += "::";
      out.text += t.cast;
      break;
    }
    return true;
  }

  std::string_view text_;
  bool backslashEscapes_;
  std::size_t pos_ = 0;
  State state_ = State::Idle;
  bool literalEscapes_ = false;
  bool lastBeyondAscii_ = false;
  bool returnsValue_ = false;
  long commentLevel_ = 0;
  std::string_view tag_;
  std::vector<std::size_t> markers_;
  PsqlOdbcText result_;
};

}  // namespace

bool psqlOdbcSendsUnchanged(std::string_view text) noexcept {
  return text.find_first_of("{}?@") == std::string_view::npos;
}

PsqlOdbcText psqlOdbcSentText(std::string_view text, bool backslashEscapes) {
  if (psqlOdbcSendsUnchanged(text)) {
    PsqlOdbcText sent;
    sent.text.assign(text.substr(0, text.find('\0')));
    return sent;
  }
  return Rewriting(text, backslashEscapes).run();
}

}  // namespace tarnwell
