#pragma once
// What one line of unixODBC's ini files (odbc.ini, odbcinst.ini) can hold. unixODBC writes a section,
// a key and a value as it is given them: a line break in any of them writes lines of its own (a planted
// Driver= in a data source, an UpdateHost= in the driver's section), and it reads lines back cut at
// 999 bytes. Every value the driver, ConfigDSN, the setup program and the trace switch write passes this
// one check, and writeProfileString refuses what fails it.
#include <cstddef>
#include <string_view>

namespace tarnwell {

// unixODBC reads lines of at most 999 bytes back; a longer key=value line comes back cut.
inline constexpr std::size_t kMaxIniLineBytes = 999;

enum class IniLineFault {
  None,
  // The key is empty, holds a control character, "[", "]" or "=", or starts with "#" or ";" (which
  // would make the line a comment).
  KeyInvalid,
  // CR, LF or NUL in the value.
  LineBreak,
  // Another control character in the value (TAB, ESC, DEL, a C1 control): a value is shown on
  // terminals, where such bytes are commands or blanks.
  ControlCharacter,
  // key=value longer than a line unixODBC reads back whole.
  TooLong,
};

[[nodiscard]] IniLineFault iniLineFault(std::string_view key, std::string_view value) noexcept;

// A section name unixODBC writes as one "[name]" line and finds again: not empty, no control
// character, no bracket, no blank at either end (unixODBC trims them), not a comment.
[[nodiscard]] bool isIniSectionName(std::string_view section) noexcept;

// The control character a terminal would act on at text[at]: its length in bytes (a C0 control but
// TAB, DEL, U+0080 to U+009F in UTF-8, or a byte of 0x80 to 0x9F that is part of no UTF-8 character,
// a C1 control to a terminal that reads bytes), or 0. `step` receives the length of whatever stands
// there, so that a scan moves from character to character (a byte at a time through what is no UTF-8).
[[nodiscard]] std::size_t terminalControlAt(std::string_view text, std::size_t at, std::size_t& step) noexcept;
// Whether the text holds such a control character anywhere.
[[nodiscard]] bool holdsTerminalControl(std::string_view text) noexcept;

}  // namespace tarnwell
