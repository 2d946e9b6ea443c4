#include "dialect/PostgresLiterals.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

#include "framework/descriptors/ParameterRendering.h"
#include "framework/text/SqlTextScanner.h"
#include "framework/text/TextUtil.h"

namespace tarnwell {

namespace {

[[nodiscard]] constexpr bool isDigit(char c) noexcept { return c >= '0' && c <= '9'; }

// A number text with an exponent, unless its value is a whole number that an int8 holds (which an
// integer column takes, and a numeric writes in at most 19 digits).
[[nodiscard]] bool readsAsQuoted(std::string_view number) noexcept {
  if (number.find_first_of("eE") == std::string_view::npos) return false;
  double value = 0;
  const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
  if (error != std::errc{} || end != number.data() + number.size()) return true;
  constexpr double kInt8Bound = 9223372036854775808.0;
  return !(std::trunc(value) == value && value > -kInt8Bound && value < kInt8Bound);
}

// A zero with a minus sign ("-0", "-0.0", "-0e+00"): a numeric has no room for the sign, which a
// float column keeps.
[[nodiscard]] bool isNegativeZero(std::string_view number) noexcept {
  if (number.size() < 2 || number.front() != '-') return false;
  const std::string_view mantissa = number.substr(1, number.find_first_of("eE", 1) - 1);
  return mantissa.find_first_not_of("0.") == std::string_view::npos && mantissa.find('0') != std::string_view::npos;
}

}  // namespace

unsigned int numberLiteralType(std::string_view number) noexcept {
  using namespace postgres_type;
  std::size_t i = 0;
  if (i < number.size() && number[i] == '-') ++i;
  const std::size_t digitsStart = i;
  while (i < number.size() && isDigit(number[i])) ++i;
  const std::size_t integerDigits = i - digitsStart;
  if (i == number.size()) {
    if (integerDigits == 0) return 0;
    // The server reads the digits and then applies the sign: the signed value decides, as for
    // -2147483648, which is int4.
    if (integerDigits < 10) return kInt4;
    long long value = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    if (error != std::errc{} || end != number.data() + number.size()) return kNumeric;
    if (value >= std::numeric_limits<int>::min() && value <= std::numeric_limits<int>::max()) return kInt4;
    return kInt8;
  }
  std::size_t fractionDigits = 0;
  if (number[i] == '.') {
    ++i;
    const std::size_t start = i;
    while (i < number.size() && isDigit(number[i])) ++i;
    fractionDigits = i - start;
  }
  if (integerDigits + fractionDigits == 0) return 0;
  if (i < number.size() && (number[i] == 'e' || number[i] == 'E')) {
    ++i;
    if (i < number.size() && (number[i] == '+' || number[i] == '-')) ++i;
    const std::size_t start = i;
    while (i < number.size() && isDigit(number[i])) ++i;
    if (i == start) return 0;
  }
  return i == number.size() ? kNumeric : 0;
}

NumberForm numberForm(SQLSMALLINT sqlType, std::string_view number, MarkerPlace place) noexcept {
  using namespace postgres_type;
  if (place == MarkerPlace::Constant) return {numberLiteralType(number), false};
  const bool assigned = place == MarkerPlace::Assigned;
  switch (sqlType) {
    case SQL_DOUBLE:
    case SQL_FLOAT:
    case SQL_REAL:
      if (assigned && (readsAsQuoted(number) || isNegativeZero(number)))
        return {numberLiteralType(number), false, true};
      if (sqlType == SQL_REAL) return {assigned ? kNumeric : kFloat4, true};
      return {assigned ? kNumeric : kFloat8, true};
    case SQL_DECIMAL:
    case SQL_NUMERIC: return {kNumeric, true};
    default: break;
  }
  const unsigned int literal = numberLiteralType(number);
  if (!isWholeNumberText(number)) return {literal, false};
  switch (sqlType) {
    case SQL_TINYINT:
    case SQL_SMALLINT: return {kInt2, true};
    case SQL_INTEGER: return {kInt4, literal != kInt4};
    case SQL_BIGINT: return {kInt8, true};
    default: return {literal, false};
  }
}

const char* numberTypeName(unsigned int type) noexcept {
  switch (type) {
    case postgres_type::kInt2: return "int2";
    case postgres_type::kInt4: return "int4";
    case postgres_type::kInt8: return "int8";
    case postgres_type::kFloat4: return "float4";
    case postgres_type::kFloat8: return "float8";
    default: return "numeric";
  }
}

SQLRETURN appendPostgresLiteral(const RenderedParameter& value, BackslashReading reading, std::string& out,
                                DiagnosticHeader& diagnostics) {
  if (const SQLRETURN rc = literalOutcome(value, diagnostics); rc != SQL_SUCCESS) return rc;
  if (value.outcome == RenderedParameter::Outcome::Null) {
    out += "NULL";
    return SQL_SUCCESS;
  }
  switch (value.kind) {
    case ParameterKind::Number: {
      const NumberForm form = numberForm(value.sqlType, value.text, value.place);
      if (form.quoted) {
        appendStringLiteral(value.text, reading, out);
        return SQL_SUCCESS;
      }
      if (value.place == MarkerPlace::Constant) {
        // The sign belongs to the constant; the blank keeps a minus after a minus from opening a
        // comment.
        if (!value.text.empty() && value.text.front() == '-') out += ' ';
        out += value.text;
        return SQL_SUCCESS;
      }
      if (!form.cast) {
        appendBareNumber(value.text, out);
        return SQL_SUCCESS;
      }
      // Quoted, the number is read by its type's own input, as a parameter of that type is; CAST
      // rather than :: so that it stands also where only a plain value may (FETCH FIRST ... ROWS).
      out.append("CAST('").append(value.text).append("' AS ").append(numberTypeName(form.type)).append(1, ')');
      return SQL_SUCCESS;
    }
    case ParameterKind::Binary:
      // Bytes stay bytes whatever the context, and the literal holds no backslash, which a session
      // without standard_conforming_strings would warn about.
      out += "decode('";
      appendHexDigits(value.text, out);
      out += "', 'hex')";
      break;
    case ParameterKind::Interval:
      out += "INTERVAL ";
      appendStringLiteral(value.text, reading, out);
      break;
    case ParameterKind::Boolean:
    case ParameterKind::Text:
    case ParameterKind::Date:
    case ParameterKind::Time:
    case ParameterKind::Timestamp:
    case ParameterKind::Guid: appendStringLiteral(value.text, reading, out); break;
  }
  return SQL_SUCCESS;
}

void appendStringLiteral(std::string_view text, BackslashReading reading, std::string& out) {
  out.reserve(out.size() + text.size() + 3);
  // A backslash up to the first NUL (where the value ends) decides.
  const bool either = reading == BackslashReading::Either &&
                      text.substr(0, std::min(text.find('\0'), text.size())).find('\\') != std::string_view::npos;
  if (either) out += 'E';
  out += '\'';
  out += escapeStringLiteral(text, reading == BackslashReading::Kept);
  out += '\'';
}

std::string escapeStringLiteral(std::string_view text, bool standardConformingStrings) {
  std::string out;
  out.reserve(text.size() + 8);
  for (char c : text) {
    if (c == '\0') break;
    if (c == '\'')
      out += '\'';
    else if (c == '\\' && !standardConformingStrings)
      out += '\\';
    out += c;
  }
  return out;
}

bool readsAlikeEitherWay(std::string_view text) noexcept {
  if (text.find('\\') == std::string_view::npos) return true;
  SqlTextScanner kept(text, SqlTextRules{false, false});
  SqlTextScanner escaped(text, SqlTextRules{true, false});
  SqlToken a;
  SqlToken b;
  for (;;) {
    const bool more = kept.next(a);
    if (more != escaped.next(b)) return false;
    if (!more) return true;
    if (a.kind != b.kind || a.begin != b.begin || a.end != b.end || a.closed != b.closed) return false;
  }
}

}  // namespace tarnwell
