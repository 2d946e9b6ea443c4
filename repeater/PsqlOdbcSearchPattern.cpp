#include "repeater/PsqlOdbcSearchPattern.h"

#include <vector>

namespace tarnwell {
namespace {

constexpr char kEscape = '\\';

[[nodiscard]] constexpr bool isWildcard(char c) noexcept { return c == '_' || c == '%'; }

// One character of a pattern as ODBC reads it: the name's own, or a wildcard.
struct PatternCharacter {
  char c;
  bool wildcard;
};

std::vector<PatternCharacter> readOdbcPattern(std::string_view pattern) {
  std::vector<PatternCharacter> read;
  read.reserve(pattern.size());
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] != kEscape) {
      read.push_back({pattern[i], isWildcard(pattern[i])});
    } else if (i + 1 < pattern.size()) {
      read.push_back({pattern[++i], false});
    }
  }
  return read;
}

}  // namespace

std::string psqlOdbcSearchPattern(std::string_view pattern) {
  if (pattern.find(kEscape) == std::string_view::npos) return std::string(pattern);
  const std::vector<PatternCharacter> read = readOdbcPattern(pattern);
  // Written from the end: how psqlODBC reads a backslash depends on the byte written after it.
  std::vector<std::string> pieces(read.size());
  for (std::size_t i = read.size(); i-- > 0;) {
    const PatternCharacter& p = read[i];
    std::string& piece = pieces[i];
    if (p.wildcard || (p.c != kEscape && !isWildcard(p.c))) {
      piece = p.c;
    } else if (p.c != kEscape) {
      piece = {kEscape, p.c};
    } else {
      const unsigned char next = i + 1 < read.size() ? static_cast<unsigned char>(pieces[i + 1].front()) : 0;
      const bool standsAlone = next == 0 || next == kEscape || (next < 0x80 && !isWildcard(static_cast<char>(next)));
      piece = standsAlone ? kEscape : '_';
    }
  }
  std::string written;
  written.reserve(pattern.size() + 4);
  for (const std::string& piece : pieces) written += piece;
  return written;
}

}  // namespace tarnwell
