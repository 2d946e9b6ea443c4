#pragma once
// Parameter values written into PostgreSQL statement text.
#include <string>
#include <string_view>

#include "framework/Odbc.h"

namespace tarnwell {

class DiagnosticHeader;
struct RenderedParameter;

// The literal of a rendered parameter value (or NULL) in PostgreSQL's form: strings, dates, times
// and uuids quoted for the server to read as the context asks, bytes and intervals typed
// (decode('<hex>', 'hex'), INTERVAL '...'), a number bare and a number for a boolean quoted (a bare 1 is an integer
// that a boolean column refuses). With standard_conforming_strings off the session reads backslashes in quotes as
// escapes, and they are doubled. A refused value, or one still to come at execution, has none: it
// answers as literalOutcome (ParameterRendering.h) and writes nothing.
[[nodiscard]] SQLRETURN appendPostgresLiteral(const RenderedParameter& value, bool standardConformingStrings,
                                              std::string& out, DiagnosticHeader& diagnostics);

// The text of a quoted string literal: single quotes doubled, and backslashes doubled as well when the
// session reads backslashes as escapes (standard_conforming_strings off). A NUL ends the value.
std::string escapeStringLiteral(std::string_view text, bool standardConformingStrings);

}  // namespace tarnwell
