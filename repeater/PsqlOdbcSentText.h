#pragma once
// The text psqlODBC sends its server for a text the repeater hands it. psqlODBC rewrites every text on
// the way, as it reads it (which is not quite as PostgreSQL reads it):
//   - it turns the ODBC escapes into PostgreSQL's words itself: {fn name(args)} (the functions it knows
//     into forms of its own, the others as written), {d ...}, {t ...} and {ts ...} into casts,
//     {escape ...}, {oj ...}, {call ...} and {?= call ...} into queries of the function;
//   - it drops a "}" that closes no escape, or makes it ")" (inside an escape, or after one it put in
//     parentheses), and steps over the byte after an {fn name} without parentheses and after
//     @@identity, which becomes NULL;
//   - it puts a value, or $n, where it reads a parameter marker.
// So the server may run other statements than the text shows ("} DELETE FROM t" reaches it as
// " DELETE FROM t", "{fn pi }'x'" as "pi'x'"), and a value psqlODBC writes at a marker the server
// reads inside a literal ends that literal. What reads a text for the server (the read-only guard,
// the refusals of COPY with the client and of another client encoding) reads this text instead.
//
// What psqlODBC does here was learnt from the server's side, by what it received for each text (the
// table of the unit tests, and the same texts sent through psqlODBC beside this model in them).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwell {

struct PsqlOdbcText {
  enum class Outcome : std::uint8_t {
    Sent,     // `text` is what psqlODBC sends
    Refused,  // psqlODBC refuses the text itself and sends nothing (`why` says why)
    Unknown,  // what psqlODBC sends cannot be told exactly (`why` says why)
  };
  Outcome outcome = Outcome::Sent;
  // With the markers psqlODBC fills left as "?".
  std::string text;
  // Where psqlODBC reads a parameter marker in the text handed to it: the markers it fills, and the
  // "?" of "{?=", whose parameter takes the value a call returns.
  std::vector<std::size_t> markers;
  // Where the markers it fills stand in `text`.
  std::vector<std::size_t> sentMarkers;
  std::string_view why;
};

// `backslashEscapes`: the session reads backslash escapes in every quoted literal
// (standard_conforming_strings off), which psqlODBC knows from the server.
[[nodiscard]] PsqlOdbcText psqlOdbcSentText(std::string_view text, bool backslashEscapes);

// Whether psqlODBC sends `text` as it stands: nothing in it that psqlODBC rewrites or fills.
[[nodiscard]] bool psqlOdbcSendsUnchanged(std::string_view text) noexcept;

}  // namespace tarnwell
