/*
 * Turns a rendered parameter into a value sent beside the statement, and rewrites the statement
 * text so each marker becomes a numbered $n written as its literal would be. toPostgresParameter
 * fills the text, the sent type and a MarkerForm for one value. withNumberedMarkers pairs the k-th
 * marker position with the k-th form, so forms must be gathered in marker order. It stops at
 * whichever list is shorter.
 */
#include "postgres/PostgresParameterValue.h"

#include <cstring>

#include "framework/descriptors/ParameterRendering.h"

namespace tarnwell {

namespace {

using postgres_type::kBytea;
using postgres_type::kInterval;

[[nodiscard]] constexpr bool isDigit(char c) noexcept { return c >= '0' && c <= '9'; }

// Bytes of 0x80 and above count as word characters, so a non-ASCII identifier byte next to a
// marker still gets a blank.
[[nodiscard]] constexpr bool isWordCharacter(char c) noexcept {
  return isDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '$' ||
         static_cast<unsigned char>(c) >= 0x80;
}

}  // namespace

bool toPostgresParameter(const RenderedParameter& value, PostgresParameterValue& out) {
  // Resetting first means a false return, like a NULL, leaves isNull true, type 0 and empty text.
  out = PostgresParameterValue{};
  if (value.outcome == RenderedParameter::Outcome::Null) return true;
  if (value.outcome != RenderedParameter::Outcome::Value) return false;
  out.isNull = false;
  switch (value.kind) {
    case ParameterKind::Number: {
      const NumberForm form = numberForm(value.sqlType, value.text, value.place);
      out.text = value.text;
      // Untyped, as its quoted literal: the column assigned reads it.
      if (form.quoted) return true;
      out.type = out.form.literalType = form.type;
      out.form.cast = form.cast;
      // A zero type means numberForm gave none: false keeps the value as a literal.
      return out.type != 0;
    }
    case ParameterKind::Binary:
      // The hexadecimal digits, which the text around the marker decodes.
      out.form.literalType = kBytea;
      appendHexDigits(value.text, out.text);
      return true;
    case ParameterKind::Interval:
      out.form.literalType = kInterval;
      out.text = value.text;
      return true;
    case ParameterKind::Boolean:
    case ParameterKind::Text:
    case ParameterKind::Date:
    case ParameterKind::Time:
    case ParameterKind::Timestamp:
    case ParameterKind::Guid:
      // A quoted literal ends at a NUL; so does a text parameter.
      out.text.assign(value.text.data(), ::strnlen(value.text.data(), value.text.size()));
      return true;
  }
  return false;
}

std::string withNumberedMarkers(std::string_view text, const std::vector<std::size_t>& markers,
                                const std::vector<MarkerForm>& forms) {
  std::string out;
  out.reserve(text.size() + 8 * markers.size());
  std::size_t from = 0;
  for (std::size_t k = 0; k < forms.size() && k < markers.size(); ++k) {
    const std::size_t at = markers[k];
    // Marker positions must ascend and lie within the text, or at - from underflows.
    out.append(text.substr(from, at - from));
    // For "SELECT?", out ends in 'T', so the result is "SELECT $1".
    if (!out.empty() && isWordCharacter(out.back())) out += ' ';
    const std::string number = "$" + std::to_string(k + 1);
    if (forms[k].literalType == kBytea)
      out.append("decode(").append(number).append(", 'hex')");
    else if (forms[k].literalType == kInterval)
      out.append("CAST(").append(number).append(" AS interval)");
    else if (forms[k].cast)
      out.append("CAST(").append(number).append(" AS ").append(numberTypeName(forms[k].literalType)).append(1, ')');
    else
      out += number;
    // Each marker is one character, skipped here; "?AS" then becomes "$1 AS".
    from = at + 1;
    if (from < text.size() && isWordCharacter(text[from])) out += ' ';
  }
  out.append(text.substr(from));
  return out;
}

}  // namespace tarnwell
