#include "dialect/PostgresLiterals.h"

#include "framework/descriptors/ParameterRendering.h"

namespace tarnwell {

namespace {

void appendQuoted(std::string_view text, bool standardConformingStrings, std::string& out) {
  out.reserve(out.size() + text.size() + 2);
  out += '\'';
  out += escapeStringLiteral(text, standardConformingStrings);
  out += '\'';
}

}  // namespace

SQLRETURN appendPostgresLiteral(const RenderedParameter& value, bool standardConformingStrings, std::string& out,
                                DiagnosticHeader& diagnostics) {
  if (const SQLRETURN rc = literalOutcome(value, diagnostics); rc != SQL_SUCCESS) return rc;
  if (value.outcome == RenderedParameter::Outcome::Null) {
    out += "NULL";
    return SQL_SUCCESS;
  }
  switch (value.kind) {
    case ParameterKind::Number: appendBareNumber(value.text, out); break;
    case ParameterKind::Binary:
      // Bytes stay bytes whatever the context, and the literal holds no backslash, which a session
      // without standard_conforming_strings would warn about.
      out += "decode('";
      appendHexDigits(value.text, out);
      out += "', 'hex')";
      break;
    case ParameterKind::Interval:
      out += "INTERVAL ";
      appendQuoted(value.text, standardConformingStrings, out);
      break;
    case ParameterKind::Boolean:
    case ParameterKind::Text:
    case ParameterKind::Date:
    case ParameterKind::Time:
    case ParameterKind::Timestamp:
    case ParameterKind::Guid: appendQuoted(value.text, standardConformingStrings, out); break;
  }
  return SQL_SUCCESS;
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

}  // namespace tarnwell
