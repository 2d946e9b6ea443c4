#pragma once
// The shape of the ODBC escapes ({fn ...}, {oj ...}, {d ...}, ...) in a text that the repeater hands
// to the adapted driver, which parses them itself. Drivers' escape parsers are not built for every
// text: psqlODBC's, for one, keeps the arguments of a {fn ...} escape in a fixed array of 16 places
// and recurses once per nested escape, and a text that overruns either crashes the client process
// (a {fn ...} with two hundred arguments, or one left open, after which every parenthesis of the rest
// of the text counts as another argument). Such a text is refused before the driver sees it:
//   - an escape that is not closed by its }: the driver's parser would run on through the rest of
//     the text;
//   - a {fn ...} escape that is not one call: a function name, its arguments in parentheses, then the
//     closing brace (or a name alone, {fn pi}); and one with more than kMaxFunctionArguments
//     arguments (no ODBC scalar function takes more than four);
//   - escapes nested deeper than kMaxEscapeNesting.
// A } that closes nothing is left to the database, which refuses it. The text is read with the one
// SQL text scanner under the adapted database's rules, so nothing inside a literal, quoted name or
// comment counts.
#include <cstddef>
#include <string_view>

#include "framework/text/SqlTextScanner.h"

namespace tarnwell {

inline constexpr std::size_t kMaxFunctionArguments = 15;
inline constexpr std::size_t kMaxEscapeNesting = 64;
// psqlODBC copies the body of a {d}, {t}, {ts} or {escape} escape into a buffer of 128 bytes and ends
// it there: a body of 128 bytes or more has its end written past the buffer.
inline constexpr std::size_t kMaxLiteralEscapeBytes = 127;

// Why the text's escapes cannot go to a driver; empty when they can.
[[nodiscard]] std::string_view escapeShapeFault(std::string_view text, SqlTextRules rules) noexcept;

// The same question as psqlODBC's own parser reads the text, which is not quite as PostgreSQL reads
// it: a quote opens a backslash-escaped literal only right after an E (or on a session without
// standard_conforming_strings), any $...$ without blanks is a dollar tag, /* and */ may share their
// star (so /*/ opens and closes a comment), a {d}, {t}, {ts} or {escape} escape is passed over byte
// by byte to its brace, and the arguments of a {fn ...} escape run to the brace that closes it, every
// parenthesised group after the call counting as one more. A text that would make that parser count
// more than kMaxFunctionArguments arguments for one escape, nest escapes more than kMaxEscapeNesting
// deep, or copy more than kMaxLiteralEscapeBytes of a {d}, {t}, {ts} or {escape} escape, is refused,
// wherever PostgreSQL would read the escape (inside a literal or a comment, say).
[[nodiscard]] std::string_view psqlOdbcEscapeFault(std::string_view text, bool backslashEscapes) noexcept;

}  // namespace tarnwell
