#pragma once
// The shapes of a statement that calls a procedure, which alone gives values back into output
// parameters: PostgreSQL's CALL, ODBC's {call p(...)} escape and its {? = call f(...)} form, whose
// first marker takes the function's value, and the SELECT * FROM p(...) that a back end makes of
// the escape. Read with SqlTextScanner: a word inside a literal or a comment is never one of them.
#include <string>
#include <string_view>

#include "framework/text/SqlTextScanner.h"

namespace tarnwell {

// When the whole text (blanks, comments and a final ";" aside) is {? = call ...}: the same call
// without its return value, "{call ...}", for the back end to translate as its escapes. The marker
// before "=" is the text's first, and none is left for it in `call`.
[[nodiscard]] bool findReturnValueCall(std::string_view text, SqlTextRules rules, std::string& call);

// Whether the text is one statement that calls a procedure: CALL ..., {call ...}, {? = call ...},
// or SELECT * FROM name(...) with nothing after the call's parentheses.
[[nodiscard]] bool isProcedureCall(std::string_view text, SqlTextRules rules);

}  // namespace tarnwell
