/*
 * Drops each line that keep rejects. ENTER and EXIT lines are cut down to their marker, "T" and
 * any text from "  rc: " on. Each run of exactly 16 digits or upper-case A–F then becomes NULLPTR
 * or a P name. The names map is shared by every line, so one address gets the same name all
 * through the trace.
 */
#include "harness/TraceNormaliser.h"

#include <cctype>
#include <map>
#include <sstream>

namespace tarnwell::test {

std::string normaliseTrace(const std::string& trace, const std::function<bool(const std::string& line)>& keep) {
  std::map<std::string, std::string> names;
  std::istringstream lines(trace);
  std::string line;
  std::string result;
  while (std::getline(lines, line)) {
    if (!keep(line)) continue;
    for (const char* marker : {"// ENTER: ", "// EXIT: "}) {
      if (line.rfind(marker, 0) == 0) {
        const std::size_t end = line.find("  rc: ");
        line = std::string(marker) + "T" + (end == std::string::npos ? "" : line.substr(end));
      }
    }
    std::string out;
    for (std::size_t i = 0; i < line.size();) {
      std::size_t j = i;
      while (j < line.size() && std::isxdigit(static_cast<unsigned char>(line[j])) &&
             !std::islower(static_cast<unsigned char>(line[j])))
        ++j;
      // A run of any other length copies one character and scans again from the next one. A
      // 17-digit run therefore keeps its first digit, and its last 16 digits become a name.
      if (j - i == 16) {
        const std::string hex = line.substr(i, 16);
        if (hex == "0000000000000000") {
          out += "NULLPTR";
        } else {
          auto [it, added] = names.emplace(hex, "P" + std::to_string(names.size() + 1));
          out += it->second;
        }
        i = j;
      } else {
        out += line[i];
        ++i;
      }
    }
    result += out + "\n";
  }
  return result;
}

}  // namespace tarnwell::test
