#pragma once
// Parameter values written into PostgreSQL statement text, and the types PostgreSQL gives them.
#include <cstdint>
#include <string>
#include <string_view>

#include "framework/Odbc.h"
#include "framework/text/MarkerPlaces.h"

namespace tarnwell {

class DiagnosticHeader;
struct RenderedParameter;

// PostgreSQL's type numbers (Oid) of the types a parameter value is given.
namespace postgres_type {
inline constexpr unsigned int kBytea = 17;
inline constexpr unsigned int kInt8 = 20;
inline constexpr unsigned int kInt2 = 21;
inline constexpr unsigned int kInt4 = 23;
inline constexpr unsigned int kFloat4 = 700;
inline constexpr unsigned int kFloat8 = 701;
inline constexpr unsigned int kInterval = 1186;
inline constexpr unsigned int kNumeric = 1700;
}  // namespace postgres_type

// The type PostgreSQL gives the literal of a plain number (sign, digits, point, exponent): int4
// when it fits 32 bits, int8 when it fits 64, numeric otherwise or with a point or exponent; 0
// when the text is no plain number.
[[nodiscard]] unsigned int numberLiteralType(std::string_view number) noexcept;

// How a number bound as an SQL type stands in PostgreSQL: its type, and whether its literal casts
// to that type (CAST('1.25' AS float8)). A number takes its SQL type's own type (int2 for
// SQL_TINYINT and SQL_SMALLINT, int4, int8, float4 for SQL_REAL, float8 for SQL_FLOAT and
// SQL_DOUBLE, numeric for SQL_DECIMAL and SQL_NUMERIC), written the same way whatever the value, so
// that a statement keeps one type and one text per parameter over all its executions, and a value
// too large for its type is refused (22003) where its bare literal would have been silently wider.
// Only an int4 that is one as a bare literal stands bare. An integer type takes only whole
// numbers: a value with a fraction or an exponent stays the bare literal it is (numeric), which
// the server rounds into an integer column. Any other SQL type keeps the bare literal's type.
//
// A double or real that a column is given whole (MarkerPlace::Assigned) is numeric instead: the
// server's cast from float8 to numeric keeps only 15 significant digits (float4's 6), where the
// number's own text (the fewest digits that read back as the same value) cast to numeric keeps
// them all, and the column's assignment cast from numeric then decides exactly: a float8 column
// gets the same double back, a numeric column the digits, an integer column the value rounded half
// away from zero. Only a value whose text has an exponent (1e+20, 1e-05: beyond what a numeric
// writes in a few digits) and that is no whole number an int8 holds goes quoted and untyped
// instead, for the column's own input to read: a numeric column still gets every digit, a float
// column the same value, a text column "1e+20" rather than the 21 digits of the numeric; an
// integer column refuses it (22P02), as it holds none of those values. A negative zero goes quoted
// and untyped too: a numeric has no sign for it, so a float column would get 0 where the client's
// value was -0; the column's own input keeps the sign in a float column and reads 0 anywhere else.
//
// Where only a plain constant may stand (MarkerPlace::Constant) a number is its bare constant,
// whatever it was bound as: the server's grammar takes no cast there.
struct NumberForm {
  unsigned int type = 0;  // 0: no plain number
  bool cast = false;
  bool quoted = false;  // a quoted literal of no type, which the column assigned reads
};
[[nodiscard]] NumberForm numberForm(SQLSMALLINT sqlType, std::string_view number, MarkerPlace place) noexcept;

// The name of a number type of numberForm, as a cast names it.
[[nodiscard]] const char* numberTypeName(unsigned int type) noexcept;

// How a session reads a backslash in a plain quoted literal ('...'): standard_conforming_strings on
// keeps it, off makes it an escape. Where the setting can change without the writer seeing it, a
// literal is written so that both readings give the value: '...' while it holds no backslash, else
// E'...' (which reads backslashes as escapes whatever the setting) with its backslashes doubled.
enum class BackslashReading : std::uint8_t { Kept, Escape, Either };

// The literal of a rendered parameter value (or NULL) in PostgreSQL's form: strings, dates, times
// and uuids quoted for the server to read as the context asks, bytes and intervals typed
// (decode('<hex>', 'hex'), INTERVAL '...'), a number as numberForm has it in its place (bare, a
// constant with its sign, '1e+20', or CAST('1.5' AS float8)), and a number for a boolean quoted (a bare 1 is an integer
// that a boolean column refuses). With standard_conforming_strings off the session reads backslashes in quotes as
// escapes, and they are doubled. A refused value, or one still to come at execution, has none: it
// answers as literalOutcome (ParameterRendering.h) and writes nothing.
[[nodiscard]] SQLRETURN appendPostgresLiteral(const RenderedParameter& value, BackslashReading reading,
                                              std::string& out, DiagnosticHeader& diagnostics);
[[nodiscard]] inline SQLRETURN appendPostgresLiteral(const RenderedParameter& value, bool standardConformingStrings,
                                                     std::string& out, DiagnosticHeader& diagnostics) {
  return appendPostgresLiteral(value, standardConformingStrings ? BackslashReading::Kept : BackslashReading::Escape,
                               out, diagnostics);
}

// `text` as a quoted string literal read as `reading` says: '...', or E'...' where either reading
// must give the value and it holds a backslash.
void appendStringLiteral(std::string_view text, BackslashReading reading, std::string& out);

// The text of a quoted string literal: single quotes doubled, and backslashes doubled as well when the
// session reads backslashes as escapes (standard_conforming_strings off). A NUL ends the value.
std::string escapeStringLiteral(std::string_view text, bool standardConformingStrings);

// Whether every token of `text` (its literals' ends above all) is the same whichever way a session
// reads backslashes in plain quoted literals; a text without a backslash always is.
[[nodiscard]] bool readsAlikeEitherWay(std::string_view text) noexcept;

}  // namespace tarnwell
