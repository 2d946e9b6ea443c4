#include "framework/settings/IniLine.h"

namespace tarnwell {

namespace {

bool isBlank(char c) noexcept { return c == ' ' || c == '\t'; }

// The length of the UTF-8 character at text[at] (1 for ASCII), or 0 when the bytes there are none.
std::size_t utf8Length(std::string_view text, std::size_t at) noexcept {
  const unsigned char lead = static_cast<unsigned char>(text[at]);
  if (lead < 0x80) return 1;
  const std::size_t length = lead >= 0xC2 && lead <= 0xDF   ? 2
                             : lead >= 0xE0 && lead <= 0xEF ? 3
                             : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                            : 0;
  if (length == 0 || at + length > text.size()) return 0;
  for (std::size_t i = 1; i < length; ++i)
    if ((static_cast<unsigned char>(text[at + i]) & 0xC0) != 0x80) return 0;
  return length;
}

// Names (keys and sections) hold no control character at all, TAB included.
bool holdsNameControl(std::string_view name) noexcept {
  std::size_t step = 1;
  for (std::size_t i = 0; i < name.size(); i += step)
    if (name[i] == '\t' || terminalControlAt(name, i, step) != 0) return true;
  return false;
}

}  // namespace

std::size_t terminalControlAt(std::string_view text, std::size_t at, std::size_t& step) noexcept {
  const unsigned char c = static_cast<unsigned char>(text[at]);
  step = utf8Length(text, at);
  if (step == 0) {
    // A byte of no UTF-8 character: 0x80 to 0x9F are the C1 controls to a terminal that reads bytes.
    step = 1;
    return c >= 0x80 && c <= 0x9F ? 1 : 0;
  }
  if (step == 1) return (c < 0x20 && c != '\t') || c == 0x7F ? 1 : 0;
  // U+0080 to U+009F.
  return step == 2 && c == 0xC2 && static_cast<unsigned char>(text[at + 1]) <= 0x9F ? 2 : 0;
}

bool holdsTerminalControl(std::string_view text) noexcept {
  std::size_t step = 1;
  for (std::size_t i = 0; i < text.size(); i += step)
    if (terminalControlAt(text, i, step) != 0) return true;
  return false;
}

IniLineFault iniLineFault(std::string_view key, std::string_view value) noexcept {
  if (key.empty() || key.front() == '#' || key.front() == ';' || key.find_first_of("[]=") != std::string_view::npos)
    return IniLineFault::KeyInvalid;
  if (holdsNameControl(key)) return IniLineFault::KeyInvalid;
  if (value.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos) return IniLineFault::LineBreak;
  // A TAB too: unixODBC trims it at either end of a value, and on a terminal it reads as blanks.
  if (value.find('\t') != std::string_view::npos || holdsTerminalControl(value)) return IniLineFault::ControlCharacter;
  if (key.size() + 1 + value.size() > kMaxIniLineBytes) return IniLineFault::TooLong;
  return IniLineFault::None;
}

bool isIniSectionName(std::string_view section) noexcept {
  if (section.empty() || isBlank(section.front()) || isBlank(section.back()) || section.front() == '#' ||
      section.front() == ';' || section.find_first_of("[]") != std::string_view::npos ||
      section.size() + 2 > kMaxIniLineBytes)
    return false;
  return !holdsNameControl(section);
}

}  // namespace tarnwell
