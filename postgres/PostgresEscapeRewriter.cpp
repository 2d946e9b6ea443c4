#include "postgres/PostgresEscapeRewriter.h"

#include <array>
#include <boost/xpressive/xpressive.hpp>

#include "framework/QuoteTracker.h"
#include "framework/SqlTextScanner.h"

namespace tarnwell {

namespace {

namespace xp = boost::xpressive;

struct EscapeToken {
  std::string_view token;
  std::string_view replacement;
};

constexpr EscapeToken kEscapeTokens[] = {
    {"{ts ", "TIMESTAMP "}, {"{d ", "DATE "}, {"{t ", "TIME "}, {"{fn ", ""}, {"{oj ", ""},
};

struct BraceLiteral {
  const char* pattern;
  const char* format;
};

// Order matters: the date-only forms need the brace right after the year, so they never eat the date
// of a timestamp; the time form needs the time right after the brace.
constexpr BraceLiteral kBraceLiterals[] = {
    {"[{][ \n\r\t]*([0-9]{1,2})/([0-9]{1,2})/([0-9]{4})[ \n\r\t]*[}]", "DATE '$3-$1-$2'"},
    {"[{][ \n\r\t]*([0-9]{1,2})/([0-9]{1,2})/([8-9][0-9])[ \n\r\t]*[}]", "DATE '19$3-$1-$2'"},
    {"[{][ \n\r\t]*([0-9]{1,2})/([0-9]{1,2})/([0-7][0-9])[ \n\r\t]*[}]", "DATE '20$3-$1-$2'"},
    {"[{][ \n\r\t]*([0-9]{1,2}):([0-9]{1,2})(:[0-9]{1,2})?([.][0-9]{1,5})?[ \n\r\t]*[}]", "TIME '$1:$2$3'"},
    {"[{][ \n\r\t]*([0-9]{1,2})/([0-9]{1,2})/([0-9]{4})[ \n\r\t]*([0-9]{1,2}):([0-9]{1,2})(:[0-9]{1,2})?[ \n\r\t]*[}]",
     "TIMESTAMP '$3-$1-$2 $4:$5$6'"},
    {"[{][ \n\r\t]*([0-9]{4})-([0-9]{1,2})-([0-9]{1,2})[ \n\r\t]*([0-9]{1,2}):([0-9]{1,2})(:[0-9]{1,2})?[ \n\r\t]*[}]",
     "TIMESTAMP '$1-$2-$3 $4:$5$6'"},
    {"[{][ \n\r\t]*([0-9]{1,2})/([0-9]{1,2})/([8-9][0-9])[ \n\r\t]*([0-9]{1,2}):([0-9]{1,2})(:[0-9]{1,2})?[ \n\r\t]*[}]",
     "TIMESTAMP '19$3-$1-$2 $4:$5$6'"},
    {"[{][ \n\r\t]*([0-9]{1,2})/([0-9]{1,2})/([0-7][0-9])[ \n\r\t]*([0-9]{1,2}):([0-9]{1,2})(:[0-9]{1,2})?[ \n\r\t]*[}]",
     "TIMESTAMP '20$3-$1-$2 $4:$5$6'"},
};
constexpr std::size_t kBraceLiteralCount = std::size(kBraceLiterals);

// Compiled once; regex objects are safe to share between threads for matching.
const std::array<xp::sregex, kBraceLiteralCount>& braceLiteralRegexes() {
  static const std::array<xp::sregex, kBraceLiteralCount> regexes = [] {
    std::array<xp::sregex, kBraceLiteralCount> compiled;
    for (std::size_t k = 0; k < kBraceLiteralCount; ++k) compiled[k] = xp::sregex::compile(kBraceLiterals[k].pattern);
    return compiled;
  }();
  return regexes;
}

// The brace literals of one stretch of text that lies outside every quoted region. A literal never
// holds a quote, so no match can reach across a region's border.
std::string rewriteBraceLiterals(std::string segment) {
  if (segment.find('{') == std::string::npos) return segment;
  const auto& regexes = braceLiteralRegexes();
  for (std::size_t k = 0; k < kBraceLiteralCount; ++k) {
    segment = xp::regex_replace(segment, regexes[k], std::string(kBraceLiterals[k].format));
  }
  return segment;
}

}  // namespace

std::string rewritePostgresEscapes(std::string_view input) {
  std::string text = stripCatalogQualifiers(input, 2, false, '\\');
  if (text.find('{') == std::string::npos) return text;

  for (const auto& escape : kEscapeTokens) text = replaceUnquoted(text, escape.token, escape.replacement, "", "");

  if (text.find('{') != std::string::npos) {
    std::string out;
    out.reserve(text.size() + 16);
    QuoteTracker quotes;
    std::size_t segmentStart = 0;
    bool inSegment = true;
    for (std::size_t i = 0; i < text.size(); ++i) {
      const bool outside = quotes.step(text[i]);
      if (outside == inSegment) continue;
      if (inSegment) {
        out += rewriteBraceLiterals(text.substr(segmentStart, i - segmentStart));
      } else {
        out.append(text, segmentStart, i - segmentStart);
      }
      segmentStart = i;
      inSegment = outside;
    }
    if (inSegment) out += rewriteBraceLiterals(text.substr(segmentStart));
    else out.append(text, segmentStart, std::string::npos);
    text = std::move(out);
  }

  return replaceUnquoted(text, "}", "", "", "");
}

}  // namespace tarnwell
