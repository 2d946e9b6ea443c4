#pragma once
// The one writer at the end of the front's rewriting. Every pass of the front reads the client's text
// by MySQL's rules (SqlTextScanner with kMySQLTextRules) and changes only the pieces it is about; this
// writes every token of that reading as the database behind the back end reads it, so that no piece
// reaches the server read otherwise than MySQL reads it:
//   - a string literal as a literal of the value MySQL reads in it, whatever stands before it (N, a
//     character set's introducer, a word), and the literals MySQL joins into one value as one;
//   - MySQL's hexadecimal and bit literals (x'..', 0x.., b'..', 0b..) as the bytes they stand for;
//   - a comment whole: a line comment without a carriage return inside, a block comment without an
//     opening or closing mark inside, a # comment as --;
//   - two minus signs that MySQL reads as operators apart, and MySQL's white space as white space;
// and refuses, before anything is sent, a text that no database reads as MySQL does: one with a NUL,
// with a comment MySQL runs, with <=>, with a character set's introducer other than UTF-8's and
// binary's, or one that ends inside a literal, a quoted name or a comment.
#include <cstdint>
#include <string>
#include <string_view>

namespace tarnwell {

// How the database behind the back end reads the pieces that it could read otherwise than MySQL.
struct DatabaseLexis {
  enum class Strings : std::uint8_t {
    // '...' reads no escapes and E'...' reads backslash escapes, whatever the session says
    // (PostgreSQL from 8.1 on).
    EscapeStrings,
    // '...' reads backslash escapes (an older PostgreSQL whose session reads them so).
    SessionEscapes,
    // '...' reads no escapes and there is nothing else: DB2, SQL.
    Standard,
  };
  enum class Binary : std::uint8_t {
    Decoded,    // decode('<hex>', 'hex'), PostgreSQL's bytea
    HexString,  // X'<hex>', SQL's binary string constant
  };
  Strings strings = Strings::Standard;
  Binary binary = Binary::HexString;
  // N'...' names a string of the database's national character set (DB2's graphic strings); where
  // it does not, MySQL's N'...' is written as an ordinary literal of its value.
  bool nationalStrings = true;
  // The database reads PostgreSQL's own E'...' and $tag$...$tag$, which the front passes as the client
  // wrote them; elsewhere they are written as ordinary literals of the value the front reads in them.
  bool postgresStrings = false;
};

inline constexpr DatabaseLexis kPostgresLexis{DatabaseLexis::Strings::EscapeStrings, DatabaseLexis::Binary::Decoded,
                                              false, true};

// The text as the database reads it, or why nothing of it may be sent.
struct WrittenText {
  std::string text;
  const char* sqlState = nullptr;  // null: `text` may be sent
  std::string message;
};

// `text`, read by MySQL's rules, written for a database that reads as `lexis` says.
[[nodiscard]] WrittenText writeForDatabase(std::string_view text, const DatabaseLexis& lexis);

// A refusal that holds before the front answers any of MySQL's statements itself: a /*! ... */
// comment whose inside MySQL runs (the front would take it for a comment). Empty state: none.
[[nodiscard]] WrittenText refusalBeforeAnyStatement(std::string_view text);

// The value MySQL reads in the body of a string literal (the bytes between its quotes), with MySQL's
// backslash escapes: \0 \' \" \b \n \r \t \Z \\, \% and \_ keeping their backslash, a backslash
// before any other character dropped, and a doubled quote one quote.
[[nodiscard]] std::string mysqlStringValue(std::string_view body);

// Whether `name` (without its leading "_") names one of MySQL's character sets, which a word "_name"
// introduces a literal in, and never names anything else.
[[nodiscard]] bool isMySQLCharacterSet(std::string_view name) noexcept;

// Whether `word` is MySQL's hexadecimal (0x1F) or bit (0b101) number: case matters in its "0x" and
// "0b"; any other word that begins so is a name.
[[nodiscard]] bool isMySQLHexOrBitNumber(std::string_view word) noexcept;

}  // namespace tarnwell
