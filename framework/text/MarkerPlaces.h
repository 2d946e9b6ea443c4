#pragma once
// Where each parameter marker of a statement stands, as far as the literal that replaces it cares:
// a value that a column is given whole (an item of INSERT's VALUES, the right side of an UPDATE's
// SET, also in ON CONFLICT ... DO UPDATE and in MERGE's actions) takes the column's own type by an
// assignment, so a dialect may write it in a form that loses nothing on its way into any column,
// where the same value inside an expression must keep the type it was bound as.
//
// The places follow from the text alone, never from the values, so that a statement keeps one form
// per marker over all its executions. The text is read with SqlTextScanner: the markers are those
// findParameterMarkers finds, in the same order.
#include <cstdint>
#include <string_view>
#include <vector>

#include "framework/text/SqlTextScanner.h"

namespace tarnwell {

enum class MarkerPlace : std::uint8_t {
  Expression,  // anywhere else: a select list, a condition, a function's argument, an operand
  Assigned,    // alone (blanks and comments aside) as the value a column is given
  // In a statement whose grammar takes only a plain constant where a value stands, no expression
  // (SET, RESET, SHOW, ALTER, FETCH and MOVE of a cursor, CREATE SEQUENCE): a number there is written
  // as the bare constant of its value.
  Constant,
};

// One place per marker, left to right. Any letter case; identifiers quoted or not; several rows of
// VALUES; SET (a, b) = (?, ?); statements inside WITH and behind a semicolon.
[[nodiscard]] std::vector<MarkerPlace> findMarkerPlaces(std::string_view text, SqlTextRules rules);

}  // namespace tarnwell
