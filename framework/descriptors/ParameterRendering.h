#pragma once
// What one bound parameter's value becomes on its way to the server.
//
// The application's C value, read from its buffers for one row of the parameter set, is converted
// for the SQL type it was bound as (ODBC's C-to-SQL conversion table) into one of four outcomes: a
// NULL, a value still to come at execution, a refusal (an SQLSTATE and a message: a pair ODBC does
// not convert, a text holding a NUL, hexadecimal text that is none, an interval field out of
// range), or a value: its text, unquoted, and the kind of literal that carries it. Every road that
// writes values into SQL text takes this one step; writing the literal itself is a small
// formatting step of each dialect (appendOdbcLiteral here, the PostgreSQL form in the back end),
// and a road that sends values beside the text can take the text and the kind as they are. Only a
// value or a NULL has a literal: a writer answers the other outcomes instead of writing anything
// (literalOutcome), so that a refused value, or one still to come, never reaches a server as NULL.
#include <cstdint>
#include <string>
#include <string_view>

#include "framework/Odbc.h"
#include "framework/text/MarkerPlaces.h"

namespace tarnwell {

class Descriptor;
class DiagnosticHeader;
class TraceTarget;

// How a value stands in SQL text.
enum class ParameterKind : std::uint8_t {
  Text,       // characters: a string literal the server reads as the context asks
  Number,     // a plain number (sign, digits, point, exponent): may stand bare
  Boolean,    // a number for an SQL_BIT parameter
  Binary,     // bytes; `text` holds them as they are
  Date,       // yyyy-mm-dd
  Time,       // hh:mm:ss
  Timestamp,  // yyyy-mm-dd hh:mm:ss.fffffffff
  Interval,   // PostgreSQL's interval input, every field with its unit and sign ("-3 days -4 hours")
  Guid,       // 8-4-4-4-12 lower-case hexadecimal digits
};

struct RenderedParameter {
  enum class Outcome : std::uint8_t { Value, Null, NeedsData, Refused };
  Outcome outcome = Outcome::Null;
  ParameterKind kind = ParameterKind::Text;
  SQLSMALLINT sqlType = SQL_VARCHAR;  // the SQL type the parameter was bound as
  std::string text;                   // Value: the value, unquoted
  const char* sqlState = nullptr;     // Refused: the SQLSTATE to post, with `message`
  std::string message;
  // Where its marker stands in the statement (findMarkerPlaces), which the writer of a number's
  // literal heeds; set by the caller that knows the text.
  MarkerPlace place = MarkerPlace::Expression;
};

// One parameter value where the application keeps it.
struct ParameterSource {
  SQLSMALLINT number = 1;          // the parameter's number, for messages
  SQLSMALLINT cType = SQL_C_CHAR;  // resolved: never SQL_C_DEFAULT
  SQLSMALLINT sqlType = SQL_VARCHAR;
  const void* data = nullptr;  // null: NULL
  // The length/indicator value as the application left it (SQL_NTS, a byte count), or the exact
  // count of the bytes SQLPutData collected.
  SQLLEN length = SQL_NTS;
  SQLLEN bufferLength = 0;           // the buffer's length as bound: a NUL-terminated value ends within it
  bool collected = false;            // the bytes came by SQLPutData
  SQLSMALLINT secondsPrecision = 6;  // fraction digits of an interval's seconds
  // Where the rendering of characters and of a C type without a conversion is traced; null when
  // the trace is off.
  TraceTarget* trace = nullptr;
};

[[nodiscard]] RenderedParameter renderParameterValue(const ParameterSource& source);

// Parameter `parameter` of row `row` (from 0) as APD and IPD describe it: the bind offset and bind
// type applied, the length/indicator variable read as it stands now, data at execution taken from
// what SQLPutData collected in the IPD record. Traced through the APD's trace when it is on. An
// output-only parameter (SQL_PARAM_OUTPUT) is a NULL, its buffer and length variable never read.
[[nodiscard]] RenderedParameter renderParameter(const Descriptor& apd, const Descriptor& ipd, SQLSMALLINT parameter,
                                                SQLLEN row);

// A parameter bound as a pair ODBC does not convert (isRefusedConversion), refused before any of its
// values is read, on every road: "07006" with the message that names the pair, on `diagnostics`.
[[nodiscard]] SQLRETURN refuseConversion(SQLUSMALLINT number, SQLSMALLINT cType, SQLSMALLINT sqlType,
                                         DiagnosticHeader& diagnostics);

// Whether `value` has a literal: SQL_SUCCESS for a value or a NULL; SQL_NEED_DATA for a value still
// to come at execution; SQL_ERROR, with the refusal's record posted on `diagnostics`, for a refused
// one. Every writer of a literal answers this first and writes only on SQL_SUCCESS.
[[nodiscard]] SQLRETURN literalOutcome(const RenderedParameter& value, DiagnosticHeader& diagnostics);

// The literal of a value (or NULL) in ODBC's own forms, which the driver behind a data source reads
// whatever its database: quotes doubled, X'..' bytes, {d '...' } dates and times. Answers as
// literalOutcome.
[[nodiscard]] SQLRETURN appendOdbcLiteral(const RenderedParameter& value, std::string& out,
                                          DiagnosticHeader& diagnostics);

// Pieces the dialects' literals share.
void appendHexDigits(std::string_view bytes, std::string& out);
// A number, in parentheses when negative: "0-?" with -5 must not read "0--5", a comment.
void appendBareNumber(std::string_view number, std::string& out);

}  // namespace tarnwell
