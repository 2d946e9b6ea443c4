/*
 * Turns an SQLTables table-type list into three flags, and picks the TABLE_TYPE name reported for
 * views. parse splits the list on commas and quotes, trims and ASCII-upper-cases each piece, and
 * matches it exactly against three type words.
 */
#include "postgres/PostgresTableTypes.h"

#include <string>

namespace tarnwell {

namespace {

constexpr bool isSeparator(char c) noexcept { return c == ',' || c == '\'' || c == '"'; }

// Fixed to ASCII on purpose: the list is made of SQL words, and a locale must not change them.
constexpr bool isAsciiBlank(char c) noexcept {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

std::string trimmedUpper(std::string_view token) {
  while (!token.empty() && isAsciiBlank(token.front())) token.remove_prefix(1);
  while (!token.empty() && isAsciiBlank(token.back())) token.remove_suffix(1);
  std::string out(token);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

}  // namespace

PostgresTableTypes PostgresTableTypes::parse(std::string_view list, bool includeViews) {
  PostgresTableTypes wanted;
  if (list.empty()) {
    wanted = {true, true, true};
  } else {
    std::size_t start = 0;
    // The loop runs while start <= size, so a trailing separator yields a last empty piece. For
    // example, "TABLE," gives "TABLE" and then "", which matches nothing.
    while (start <= list.size()) {
      std::size_t end = start;
      while (end < list.size() && !isSeparator(list[end])) ++end;
      const std::string token = trimmedUpper(list.substr(start, end - start));
      if (token == "TABLE")
        wanted.table = true;
      else if (token == "SYSTEM TABLE")
        wanted.systemTable = true;
      else if (token == "VIEW")
        wanted.view = true;
      // Skips the separator. After the last piece, end equals the size, so start becomes size + 1
      // and the loop stops.
      start = end + 1;
    }
  }
  if (includeViews) wanted.view = true;
  return wanted;
}

const char* viewTypeName(bool includeViews, std::string_view applicationName) noexcept {
  constexpr std::string_view kMicrosoftQuery = "Microsoft Query";
  // This is a prefix test: any name starting with "Microsoft Query" counts. A shorter name's
  // substr is the whole name, so it never matches.
  return includeViews && applicationName.substr(0, kMicrosoftQuery.size()) == kMicrosoftQuery ? "TABLE" : "VIEW";
}

}  // namespace tarnwell
