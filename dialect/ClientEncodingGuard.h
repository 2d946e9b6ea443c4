#pragma once
// The client encoding of a session with a PostgreSQL database is the driver's, UTF8, for the whole
// connection: the driver converts every text, parameter and result as UTF-8, and the read-only guard
// and the text scanner read every text as UTF-8. A session set to another encoding would read the
// same bytes otherwise (in SJIS, BIG5, GBK or GB18030 a backslash or a quote can be the second byte
// of a character), and the driver would hand its rows to the client as UTF-8 that they are not. So a
// text is refused before anything is sent when any statement in it
//   - is SET [SESSION | LOCAL] client_encoding {TO | =} value, or SET [SESSION | LOCAL] NAMES
//     [value], the name in any spelling the database reads (any case, "...", U&"..." with its
//     escapes), comments anywhere;
//   - or calls set_config (in any such spelling, qualified or not) with 'client_encoding' as a
//     literal first argument;
// unless the value says UTF-8 in one of the database's spellings (UTF8, 'UTF-8', 'unicode', any case),
// or is DEFAULT (the connection's own encoding); on a session kept in LATIN1, LATIN1 in its spellings too. A value that
// cannot be read counts as another encoding. A change the text does not show (a function already in the database that
// calls set_config, a name made at run time) is for the back end to find in what the server reports.
#include <string_view>

#include "framework/text/SqlTextScanner.h"

namespace tarnwell {

inline constexpr const char* kClientEncodingState = "0A000";
inline constexpr const char* kClientEncodingMessage =
    "The session's client encoding is UTF8 for the whole connection: the driver reads and writes every text and "
    "value as UTF-8, so a statement that sets client_encoding (or NAMES) to another encoding is not run. Nothing "
    "was sent.";
// On a repeater source whose driver's characters are LATIN1 (DatabaseEncoding=LATIN1) that encoding is
// the session's, and a text may name it as well as UTF-8.
inline constexpr const char* kClientEncodingLatin1Message =
    "The session's client encoding is LATIN1 for the whole connection (the data source's DatabaseEncoding): the "
    "driver reads and writes every text and value as LATIN1, so a statement that sets client_encoding (or NAMES) "
    "to an encoding other than LATIN1 or UTF8 is not run. Nothing was sent.";

// The encoding a session keeps for the whole connection.
enum class SessionEncoding : unsigned char { Utf8, Latin1 };

// Whether PostgreSQL reads `name` as UTF-8: it ignores case and every character but letters and digits.
[[nodiscard]] bool isUtf8EncodingName(std::string_view name) noexcept;
// Whether PostgreSQL reads `name` as LATIN1 (LATIN1, ISO-8859-1 in any spelling).
[[nodiscard]] bool isLatin1EncodingName(std::string_view name) noexcept;

// Whether a statement of `text`, read in `rules`, sets the session's client encoding to anything but
// UTF-8, or on a session kept in LATIN1 to anything but LATIN1 or UTF-8.
[[nodiscard]] bool setsForeignClientEncoding(std::string_view text, SqlTextRules rules,
                                             SessionEncoding kept = SessionEncoding::Utf8) noexcept;

}  // namespace tarnwell
