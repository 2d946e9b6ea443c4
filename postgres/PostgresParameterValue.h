#pragma once
// Parameter values sent beside the statement text instead of written into it. Each value stands
// where its literal stood and is typed as that literal is (appendPostgresLiteral), so that the
// statement means what it means with the value written in, down to the column names: a number
// has the type of the SQL type it was bound as (numberForm), the same for every value, so
// that one parsed statement serves every execution; bytes are decode($n, 'hex') and an interval
// CAST($n AS interval), as their literals are; a quoted literal (text, dates, times, uuids,
// booleans) as well as NULL stays untyped for the server to read as the context asks.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "dialect/PostgresLiterals.h"

namespace tarnwell {

struct RenderedParameter;

// How a value's marker is written in the text the server parses, as its literal is written: the
// type of the literal (libpq's Oid; 0: untyped), and whether the literal casts to it (a number
// whose bare literal has another type: CAST('1.25' AS float8), so CAST($1 AS float8)), which also
// names the column of SELECT ? as the literal names it.
struct MarkerForm {
  unsigned int literalType = 0;
  bool cast = false;
  friend bool operator==(const MarkerForm&, const MarkerForm&) = default;
};

struct PostgresParameterValue {
  MarkerForm form;
  unsigned int type = 0;  // the type sent for the parameter; 0: untyped
  bool isNull = true;
  std::string text;  // the value in PostgreSQL's text input form
};

// The value of a rendered parameter (a value or NULL); false when it has no such form and must
// stay a literal.
[[nodiscard]] bool toPostgresParameter(const RenderedParameter& value, PostgresParameterValue& out);

// The text with its markers (at `markers`) numbered $1, $2, ... as the server's parameters, each in
// the form of its value's literal (`forms`, one per marker), a blank kept between a number and a
// word it would otherwise join.
[[nodiscard]] std::string withNumberedMarkers(std::string_view text, const std::vector<std::size_t>& markers,
                                              const std::vector<MarkerForm>& forms);

}  // namespace tarnwell
