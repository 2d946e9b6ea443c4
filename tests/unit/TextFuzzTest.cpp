// Deterministic fuzzing of the hand-written text scanners and rewriters: random texts built from the
// syntax these functions care about, fed to each of them, with the invariants they promise checked.
// TARNWELL_FUZZ_ITERATIONS raises the number of inputs per test (the default keeps the run short);
// TARNWELL_FUZZ_SEED changes the seed.
#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "framework/text/ConnectionString.h"
#include "framework/text/SqlTextRewriter.h"
#include "harness/CtypesOdbc.h"
#include "harness/OdbcSandbox.h"
#include "harness/PostgresServer.h"
#include "harness/PsqlOdbcSources.h"
#include "framework/results/PositionedSql.h"
#include "framework/text/SqlTextScanner.h"
#include "framework/text/TextEncoding.h"
#include "framework/trace/TraceStream.h"
#include "framework/descriptors/ValueConversion.h"
#include "mysqlfront/CatalogQualifiers.h"
#include "mysqlfront/ColumnTypeCache.h"
#include "mysqlfront/IdentifierQuoting.h"
#include "mysqlfront/MySQLDialectRewriter.h"
#include "mysqlfront/MySQLOnlyStatements.h"
#include "mysqlfront/MySQLTextWriter.h"
#include "mysqlfront/SelectListRewriter.h"
#include "postgres/ConnectionInfoString.h"
#include "postgres/PostgresEscapeRewriter.h"
#include "repeater/OdbcEscapeShape.h"
#include "repeater/PsqlOdbcSentText.h"

namespace tarnwell {
namespace {

// A missing, empty, non-numeric or zero value keeps the default, since strtoull gives 0 for text
// it cannot read.
std::size_t iterations(std::size_t byDefault) {
  const char* text = std::getenv("TARNWELL_FUZZ_ITERATIONS");
  if (text == nullptr || *text == '\0') return byDefault;
  const unsigned long long n = std::strtoull(text, nullptr, 10);
  return n == 0 ? byDefault : static_cast<std::size_t>(n);
}

// The salt is multiplied and XORed into the base so that each test draws its own stream from one
// shared base seed. Equal seeds give equal inputs, so a failure can be replayed.
std::uint32_t seed(std::uint32_t salt) {
  const char* text = std::getenv("TARNWELL_FUZZ_SEED");
  const std::uint32_t base = text ? static_cast<std::uint32_t>(std::strtoul(text, nullptr, 10)) : 20240611u;
  return base ^ (salt * 0x9E3779B9u);
}

// Shows an input in a failure message: every byte outside printable ASCII as \xNN, long runs of one
// byte as {byte*count}.
std::string shown(std::string_view text) {
  std::string out;
  // The 2000-character limit is checked before each piece, so a message may run one piece past it.
  for (std::size_t i = 0; i < text.size() && out.size() < 2000;) {
    // Counts how many times the byte at i repeats from i on, to decide whether it collapses.
    std::size_t run = 1;
    while (i + run < text.size() && text[i + run] == text[i]) ++run;
    const auto b = static_cast<unsigned char>(text[i]);
    std::string one;
    // A backslash is shown as \x5C, so a literal backslash is never mistaken for the start of an
    // escape in the message.
    if (b >= 0x20 && b < 0x7F && b != '\\') {
      one = std::string(1, text[i]);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", b);
      one = hex;
    }
    // A run longer than 8 collapses: 815 backticks show as {`*815}. Shorter runs are written out,
    // one byte per step.
    if (run > 8) {
      out += "{" + one + "*" + std::to_string(run) + "}";
      i += run;
    } else {
      out += one;
      ++i;
    }
  }
  return out;
}

// weight is the token's share of the draw, relative to the sum of all weights in its table.
struct Token {
  std::string_view text;
  unsigned weight;
};

using namespace std::string_view_literals;

// Weighted pieces of syntax; a text is a run of these, now and then with one of them repeated at length.
const Token kTokens[] = {
    {"'", 12},
    {"\"", 10},
    {"`", 6},
    {"\\", 9},
    {"{", 8},
    {"}", 8},
    {"?", 10},
    {"%", 6},
    {"_", 4},
    {";", 6},
    {"=", 7},
    {".", 8},
    {"(", 5},
    {")", 5},
    {",", 4},
    {" ", 16},
    {"\t", 2},
    {"\n", 2},
    {"''", 3},
    {"\\'", 3},
    {"SELECT ", 4},
    {"select ", 3},
    {"FROM ", 4},
    {"from ", 2},
    {"WHERE ", 3},
    {" IN ", 2},
    {"IN (", 2},
    {" LIKE ", 3},
    {" LIKE '%", 4},
    {"%'", 3},
    {"describe ", 2},
    {"{fn ", 3},
    {"{d ", 3},
    {"{ts ", 3},
    {"{t ", 2},
    {"{oj ", 1},
    {"INTO ", 1},
    {"UPDATE ", 2},
    {"SET ", 2},
    {"JOIN ", 1},
    {"ON ", 1},
    {"SET SQL_MODE=", 1},
    {"SELECT LAST_INSERT_ID()", 1},
    {"DAYOFWEEK(", 2},
    {"EXTRACT(SECOND ", 2},
    {"\" LIKE '", 2},
    {"='0000-00-00'", 2},
    {"='0000-00-00 00:00:00'", 1},
    {"IN ({d ''})", 1},
    {"IN ({ts ''})", 1},
    {"'%", 2},
    {"/\\", 2},
    {".999", 1},
    {"{t '", 1},
    {"'}", 1},
    {"PWD", 2},
    {"UID", 1},
    {"DSN", 1},
    {"a", 6},
    {"b", 3},
    {"x", 4},
    {"Tbl", 2},
    {"e", 2},
    {"0", 5},
    {"1", 4},
    {"7", 2},
    {"99", 2},
    {"2003", 2},
    {"12/31/1999", 1},
    {"1/2/03", 1},
    {"12:30", 1},
    {"23:59:59.123", 1},
    {"2003-01-02", 1},
    {"-", 3},
    {"+", 2},
    {":", 3},
    {"/", 2},
    {"*", 2},
    {"--", 1},
    {"/*", 1},
    {"*/", 1},
    {"::", 1},
    {"<", 1},
    {">", 1},
    {"!", 1},
    {"$", 1},
    {"#", 2},
    {"E'", 2},
    {"$$", 2},
    {"$q$", 1},
    {"CAST(", 1},
    {" AS char)", 1},
    {"CONVERT(", 1},
    {", SIGNED)", 1},
    {"{escape '\\'}", 1},
    {"{call ", 1},
    {"{fn UCASE(", 1},
    {"{fn LOCATE(", 1},
    {"\0"sv, 2},
    {"\x80", 2},
    {"\xC3\xA9", 2},
    {"\xE2\x82\xAC", 1},
    {"\xF0\x9F\x98\x80", 1},
    {"\xC3", 2},
    {"\xE2\x82", 1},
    {"\xED\xA0\x80", 1},
    {"\xFF", 1},
    {"\xF4\x90\x80\x80", 1},
    {"\xC0\xAF", 1},
};

// Draws random texts from one token table, reproducibly from the seed for its salt. text() strings
// weighted tokens together, bytes() gives raw bytes, and mixed() chooses between them.
class TextSource {
 public:
  // Sums the weights once, so each draw needs one number in [0, total).
  explicit TextSource(std::uint32_t salt, std::span<const Token> tokens = kTokens) : rng_(seed(salt)), tokens_(tokens) {
    for (const Token& t : tokens_) total_ += t.weight;
  }

  std::mt19937& rng() { return rng_; }
  // Uniform in [0, n-1]. For n == 0 it returns 0, so callers can pass sizes of empty texts.
  std::size_t below(std::size_t n) { return n == 0 ? 0 : std::uniform_int_distribution<std::size_t>(0, n - 1)(rng_); }
  bool chance(unsigned percent) { return below(100) < percent; }

  // Walks the table subtracting weights until the pick falls inside one. With weights 12 and 10, a
  // pick of 15 passes the first (15 >= 12) and lands on the second as 3 < 10.
  std::string_view token() {
    std::size_t pick = below(total_);
    for (const Token& t : tokens_) {
      if (pick < t.weight) return t.text;
      pick -= t.weight;
    }
    return tokens_[0].text;
  }

  // A text of up to `maxTokens` tokens; one in fifty holds a very long run of one token.
  std::string text(std::size_t maxTokens = 40) {
    std::string out;
    // From 0 to maxTokens tokens inclusive, so the empty text is drawn too.
    const std::size_t n = below(maxTokens + 1);
    for (std::size_t i = 0; i < n; ++i) {
      const std::string_view t = token();
      // In 2% of draws the token repeats 100 to 1599 times, for inputs long enough to expose scans
      // that go quadratic.
      if (chance(2)) {
        const std::size_t repeat = 100 + below(1500);
        for (std::size_t k = 0; k < repeat; ++k) out.append(t);
      } else {
        out.append(t);
      }
    }
    return out;
  }

  // Any bytes at all, now and then.
  std::string bytes(std::size_t maxLength = 64) {
    // Length from 0 to maxLength, each byte uniform over all 256 values, NUL included.
    std::string out(below(maxLength + 1), '\0');
    for (char& c : out) c = static_cast<char>(below(256));
    return out;
  }

  // 85% syntax-shaped text, 15% raw bytes.
  std::string mixed() { return chance(85) ? text() : bytes(); }

 private:
  // Seeded once in the constructor, so the sequence of draws alone decides every input.
  std::mt19937 rng_;
  // A view of the token table; the table must outlive the source, as the static tables here do.
  std::span<const Token> tokens_;
  std::size_t total_ = 0;
};

// --- UTF-8 validity ---------------------------------------------------------------------------

bool isValidUtf8(std::string_view s) {
  // Follows the strict UTF-8 rules independently of the converters under test, so their output can
  // be judged.
  std::size_t i = 0;
  while (i < s.size()) {
    const auto b = static_cast<unsigned char>(s[i]);
    std::size_t need;
    // The allowed range of the first continuation byte. Some lead bytes narrow it; later
    // continuation bytes always take 80..BF.
    unsigned lo = 0x80, hi = 0xBF;
    if (b < 0x80) {
      ++i;
      continue;
    }
    // C0 and C1 could only start overlong two-byte forms, so two-byte leads start at C2.
    if (b >= 0xC2 && b <= 0xDF)
      need = 1;
    else if (b >= 0xE0 && b <= 0xEF) {
      need = 2;
      // E0 needs A0 or above, or the three bytes would encode a value that fits in two.
      if (b == 0xE0) lo = 0xA0;
      // ED is capped at 9F so that the UTF-16 surrogate range is never encoded.
      if (b == 0xED) hi = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      need = 3;
      // F0 needs 90 or above, against overlong four-byte forms.
      if (b == 0xF0) lo = 0x90;
      // F4 is capped at 8F, keeping code points at or below U+10FFFF; leads F5 and above fall to
      // the rejection below.
      if (b == 0xF4) hi = 0x8F;
    } else {
      return false;
    }
    // Rejects a lead without need bytes after it. Example: size 3, i = 1 and need = 2 leave one
    // byte, and 2 <= 2 fails.
    if (s.size() - i <= need) return false;
    for (std::size_t k = 1; k <= need; ++k) {
      const auto c = static_cast<unsigned char>(s[i + k]);
      if (c < lo || c > hi) return false;
      // Only the first continuation byte has a narrowed range.
      lo = 0x80;
      hi = 0xBF;
    }
    i += need + 1;
  }
  return true;
}

// --- SqlTextScanner ---------------------------------------------------------------------------

TEST(TextFuzz, ParameterMarkersAgreeWithEverySubstitution) {
  // Each test passes its own salt, so its inputs differ from every other test's.
  TextSource src(1);
  const std::size_t n = iterations(3000);
  for (std::size_t it = 0; it < n; ++it) {
    const std::string text = src.mixed();
    SCOPED_TRACE(shown(text));
    // Either rule set, so both MySQL and PostgreSQL quoting are exercised.
    const SqlTextRules rules = src.chance(50) ? kMySQLTextRules : kPostgresTextRules;
    const std::vector<std::size_t> offsets = findParameterMarkers(text, rules);
    // Counting and finding must see the same markers.
    ASSERT_EQ(static_cast<std::size_t>(countParameterMarkers(text, "?", rules)), offsets.size());
    for (std::size_t k = 0; k < offsets.size(); ++k) {
      // Each offset is inside the text, points at a '?', and offsets strictly increase.
      ASSERT_LT(offsets[k], text.size());
      ASSERT_EQ(text[offsets[k]], '?');
      if (k > 0) {
        ASSERT_GT(offsets[k], offsets[k - 1]);
      }
    }
    // An empty marker string matches nowhere.
    ASSERT_EQ(countParameterMarkers(text, "", rules), 0);
    const std::string_view otherMarker = src.chance(50) ? "??"sv : "%s"sv;
    // Matches of a two-byte marker do not overlap, so there can be at most half as many as there
    // are bytes.
    ASSERT_LE(static_cast<std::size_t>(countParameterMarkers(text, otherMarker, rules)), text.size() / 2);

    // Values put in at the offsets give what repeated replaceFirstUnquoted calls give, and what one
    // replaceUnquoted gives. The value joins nothing next to it (a bare 7 would: x?$$ becomes x7$$).
    std::string atOffsets = text;
    // Replacing from the last offset backwards keeps the earlier offsets valid while the text
    // grows.
    for (auto k = offsets.size(); k-- > 0;) atOffsets.replace(offsets[k], 1, "(7)");
    ASSERT_EQ(replaceUnquoted(text, "?", "(7)", "", "", rules), atOffsets);
    if (offsets.size() > 64) continue;  // each call scans from the start again
    std::string repeated = text;
    std::size_t replacements = 0;
    while (replaceFirstUnquoted(repeated, "?", "(7)", "", "", rules)) {
      ++replacements;
      // Guards against a loop: each call must use up one marker and never find one the replacement
      // made.
      ASSERT_LE(replacements, offsets.size());
    }
    ASSERT_EQ(replacements, offsets.size());
    ASSERT_EQ(repeated, atOffsets);
  }
}

// The significant tokens of a text, each as its kind and its text.
std::vector<std::pair<SqlTokenKind, std::string>> significantTokens(std::string_view text, SqlTextRules rules) {
  // Space tokens are dropped, so a substitution that only changes spacing around a value still
  // compares equal.
  std::vector<std::pair<SqlTokenKind, std::string>> tokens;
  SqlTextScanner scanner(text, rules);
  SqlToken t;
  while (scanner.next(t))
    if (t.kind != SqlTokenKind::Space) tokens.emplace_back(t.kind, std::string(scanner.textOf(t)));
  return tokens;
}

// Hostile values put in for the markers, quoted and escaped as the back end does it, stay exactly one
// literal each: the text reads as before with each marker turned into one string, whatever stands
// around the markers.
TEST(TextFuzz, SubstitutedValuesStayOneLiteral) {
  // Each value is drawn from a set built of quotes, comment openers, markers and dollar quotes,
  // pieces that would change the reading of the text if they escaped their literal.
  TextSource src(12);
  const std::string hostile[] = {"'; DELETE FROM t; --", "\\'", "?", "$$", "*/", "E'", "\"", "#"};
  const std::size_t n = iterations(3000);
  for (std::size_t it = 0; it < n; ++it) {
    const std::string text = src.mixed();
    SCOPED_TRACE(shown(text));
    const SqlTextRules rules = src.chance(50) ? kMySQLTextRules : kPostgresTextRules;
    const std::vector<std::size_t> markers = findParameterMarkers(text, rules);
    std::vector<std::string> values;
    for (std::size_t k = 0; k < markers.size(); ++k) {
      const std::string& raw = hostile[src.below(std::size(hostile))];
      // Quotes are doubled, and backslashes too where the rules read backslash escapes. The raw \'
      // becomes '\\''' under MySQL's rules and '\''' under PostgreSQL's.
      std::string value = "'";
      for (const char c : raw) {
        if (c == '\'' || (c == '\\' && rules.backslashEscapes)) value += c;
        value += c;
      }
      values.push_back(value + "'");
    }
    // Puts each value at its marker offset.
    const std::string substituted = insertParameterValues(text, markers, values);
    auto before = significantTokens(text, rules);
    // Each marker must read as one string afterwards; its text is blanked so that the string's
    // text is not compared below.
    for (auto& token : before)
      if (token.first == SqlTokenKind::Marker) token = {SqlTokenKind::String, ""};
    auto after = significantTokens(substituted, rules);
    ASSERT_EQ(after.size(), before.size()) << shown(substituted);
    for (std::size_t k = 0; k < after.size(); ++k) {
      ASSERT_EQ(after[k].first, before[k].first) << k << " " << shown(substituted);
      // Tokens outside the markers must keep their text exactly.
      if (!before[k].second.empty()) {
        ASSERT_EQ(after[k].second, before[k].second) << k << " " << shown(substituted);
      }
    }
  }
}

// findKeyword works on a C string, so everything it sees must lie before the text's first NUL.
TEST(TextFuzz, KeywordFindersStayInsideTheirText) {
  TextSource src(2);
  const char* const words[] = {"SELECT", "from", "where", "?", "'", "{fn", "", "describe", "LIKE", "a"};
  const std::size_t n = iterations(3000);
  for (std::size_t it = 0; it < n; ++it) {
    const std::string text = src.mixed();
    SCOPED_TRACE(shown(text));
    const char* word = words[src.below(std::size(words))];
    // The end is the first NUL, since findKeyword reads the text as a C string.
    const char* begin = text.c_str();
    const char* end = begin + std::strlen(begin);
    // The test requires a non-null result at or before the end. found == end means no match,
    // except for the empty word.
    const char* found = findKeyword(begin, word, src.chance(50) ? kMySQLTextRules : kPostgresTextRules);
    ASSERT_NE(found, nullptr);
    ASSERT_GE(found, begin);
    ASSERT_LE(found, end);
    // A match must equal the word letter for letter, ignoring case, and fit before the end.
    if (found != end || *word == '\0') {
      const std::size_t len = std::strlen(word);
      ASSERT_LE(len, static_cast<std::size_t>(end - found));
      for (std::size_t k = 0; k < len; ++k)
        ASSERT_EQ(std::toupper(static_cast<unsigned char>(found[k])),
                  std::toupper(static_cast<unsigned char>(word[k])));
    }
    // startsWithKeyword may return null; a non-null result must leave room for the word before the
    // end.
    const char* start = startsWithKeyword(begin, word);
    if (start != nullptr) {
      ASSERT_GE(start, begin);
      ASSERT_LE(start + std::strlen(word), end);
    }
    // A null text or a null word gives null.
    ASSERT_EQ(findKeyword(nullptr, word), nullptr);
    ASSERT_EQ(startsWithKeyword(begin, nullptr), nullptr);
    (void)matchesNumberPattern(text);
  }
}

// Case-insensitive search through std::toupper on unsigned bytes, which avoids undefined behaviour
// for bytes above 0x7F.
bool containsNoCase(std::string_view text, std::string_view word) {
  return std::search(text.begin(), text.end(), word.begin(), word.end(), [](char a, char b) {
           return std::toupper(static_cast<unsigned char>(a)) == std::toupper(static_cast<unsigned char>(b));
         }) != text.end();
}

// Removes every instance of c, so texts can be compared with their quote characters ignored.
std::string without(std::string text, char c) {
  text.erase(std::remove(text.begin(), text.end(), c), text.end());
  return text;
}

// Quoting may only add quote characters, and qualifier stripping may only remove text.
TEST(TextFuzz, QuotingAndQualifierStrippingOnlyAddOrDrop) {
  TextSource src(3);
  const std::size_t n = iterations(3000);
  for (std::size_t it = 0; it < n; ++it) {
    const std::string text = src.mixed();
    SCOPED_TRACE(shown(text));
    // Both identifier quote characters used here, double quote 70% of the time.
    const char quote = src.chance(70) ? '"' : '`';
    // Without # comments and cast words in the text only quote characters are ever added, and
    // everything else stays in place.
    const std::string quoted = quoteIdentifiers(text, quote, kPostgresTextRules);
    if (!containsNoCase(text, "CAST") && !containsNoCase(text, "CONVERT")) {
      ASSERT_EQ(without(quoted, quote), without(text, quote));
    }
    const std::string mysqlQuoted = quoteIdentifiers(text, quote, kMySQLTextRules);
    // Under MySQL's rules the test only bounds the growth, to three times the input plus 8 bytes.
    ASSERT_LE(mysqlQuoted.size(), text.size() * 3 + 8);

    const SqlTextRules rules = src.chance(50) ? kMySQLTextRules : kPostgresTextRules;
    // Asks for 0 to 4 qualifier parts.
    const std::int32_t parts = static_cast<std::int32_t>(src.below(5));
    const std::string stripped = stripCatalogQualifiers(text, parts, rules);
    // Stripping never grows a text, and without a '.' there is no qualifier to strip.
    ASSERT_LE(stripped.size(), text.size());
    if (text.find('.') == std::string::npos) {
      ASSERT_EQ(stripped, text);
    }
  }
}

// replaceUnquoted must end on any text and stay within a bound on growth. Where a replacement
// cannot form a new match, it must also agree with repeated replaceFirstUnquoted calls.
TEST(TextFuzz, ReplaceUnquotedTerminatesAndAgreesWithSingleReplacements) {
  TextSource src(4);
  struct Rule {
    std::string_view token, replacement, closing, closingReplacement;
  };
  // The rules include replacements that contain their own token, ones that delete, and ones with
  // closing tokens, all of which could make a careless rewriter loop or grow without bound.
  const Rule rules[] = {
      {"?", "??", "", ""},
      {"a", "aa", "", ""},
      {"{fn ", "{fn {fn ", "}", "}}"},
      {"}", "", "", ""},
      {"(", "((", ")", "))"},
      {"'", "''", "", ""},
      {"\\", "\\\\", "", ""},
      {"x", "", "x", ""},
      {"DAYOFWEEK(", "1+EXTRACT(DOW FROM ", "", ""},
      {"EXTRACT(SECOND ", "TRUNC(EXTRACT( SECOND ", ")", "))"},
  };
  // Tokens without quote or escape characters and replacements sharing no byte with them: here a
  // replacement can never form a new match, so the single pass and the repeated first
  // replacements must agree.
  const Rule plain[] = {{"?", "@", "", ""}, {"fn", "@@", "", ""}, {"{d ", "DATE ", "", ""}, {"like", "~", "", ""}};
  const std::size_t n = iterations(2000);
  for (std::size_t it = 0; it < n; ++it) {
    const std::string text = src.mixed();
    SCOPED_TRACE(shown(text));
    const Rule& r = rules[src.below(std::size(rules))];
    const std::string out = replaceUnquoted(text, r.token, r.replacement, r.closing, r.closingReplacement);
    // Each input byte, and one extra place, may at most yield the longer of token and replacement
    // plus one closing replacement.
    const std::size_t growth = std::max(r.replacement.size(), r.token.size()) + r.closingReplacement.size() + 1;
    ASSERT_LE(out.size(), (text.size() + 1) * growth);
    // An empty token replaces nothing.
    ASSERT_EQ(replaceUnquoted(text, "", "x", "", ""), text);

    const Rule& p = plain[src.below(std::size(plain))];
    // Each repeated call scans from the start again, so long texts would make the loop quadratic.
    if (text.size() > 4000) continue;  // repeated first replacements scan from the start again
    std::string repeated = text;
    std::size_t calls = 0;
    while (replaceFirstUnquoted(repeated, p.token, p.replacement, "", "")) ASSERT_LE(++calls, text.size());
    ASSERT_EQ(replaceUnquoted(text, p.token, p.replacement, "", ""), repeated);
    std::string unchanged = text;
    // An empty token reports no replacement and leaves the text alone.
    ASSERT_FALSE(replaceFirstUnquoted(unchanged, "", "x", "", ""));
  }
}

// --- MySQL dialect ----------------------------------------------------------------------------

TEST(TextFuzz, MySQLDialectRewrites) {
  // Runs each MySQL dialect helper on arbitrary text: offsets and extracted names must stay within
  // the input, and the other rewriters only have to return.
  TextSource src(5);
  const std::size_t n = iterations(2500);
  for (std::size_t it = 0; it < n; ++it) {
    const std::string text = src.mixed();
    SCOPED_TRACE(shown(text));
    // The offset where the text after the MySQL-only statement begins must lie within the text.
    const MySQLOnlyReading reading = readMySQLOnlyStatements(text);
    ASSERT_LE(reading.restBegin, text.size());
    ASSERT_LE(reading.argument.size(), text.size());
    const DescribedTable described = describedTable(text);
    ASSERT_LE(described.schema.size() + described.table.size(), text.size());
    const LastInsertIdCalls calls = findLastInsertIdCalls(text);
    (void)substituteLastInsertId(text, calls.calls, "42");
    (void)replaceInRegions(text, src.token(), src.token(), src.token(), src.token());
    (void)rewriteForPostgres(text);
    (void)rewriteDb2Backslashes(text);
    (void)rewriteDb2TimeFractions(text);

    const LikePatternRewrite likes = extractLikePatterns(text);
    // The client's own parameter count is the count of '?' markers as MySQL's rules read them.
    ASSERT_EQ(likes.clientParameterCount, findParameterMarkers(text, kMySQLTextRules).size());
    // Each pattern taken out leaves exactly one marker behind, and the client's markers stay.
    ASSERT_EQ(findParameterMarkers(likes.text, kMySQLTextRules).size(),
              likes.clientParameterCount + likes.patterns.size());
    // No empty pattern is taken out.
    for (const std::string& pattern : likes.patterns) ASSERT_FALSE(pattern.empty());

    // Zero dates are only rewritten after '=' or in an IN list, so a text with neither, in any
    // case, must stay as it is.
    const std::string zero = rewriteZeroDates(text);
    if (text.find('=') == std::string::npos && text.find("IN") == std::string::npos &&
        text.find("In") == std::string::npos && text.find("iN") == std::string::npos &&
        text.find("in") == std::string::npos) {
      ASSERT_EQ(zero, text);
    }
  }
}

// --- the front's writer ---------------------------------------------------------------------------

// MySQL's pieces that a database could read otherwise, among the syntax every text has.
const Token kMySQLTokens[] = {
    {"'", 12},  {"\\'", 4},     {"''", 3},   {"\\\\", 3}, {"\\", 3},   {"N'", 3},       {"_utf8", 2}, {"_latin1", 1},
    {"x'", 2},  {"b'", 2},      {"0x1f", 1}, {"0b1", 1},  {"E'", 2},   {"$$", 2},       {"\"", 6},    {"`", 2},
    {"?", 10},  {";", 6},       {" ", 16},   {"\n", 4},   {"\r", 4},   {"\v", 1},       {"#", 3},     {"--", 4},
    {"-- ", 3}, {"-", 4},       {"/*", 4},   {"*/", 4},   {"/*!", 2},  {"/*!99999", 1}, {"/", 2},     {"*", 2},
    {"<=>", 1}, {"SELECT ", 4}, {"a", 6},    {"1", 5},    {"{fn ", 1}, {"}", 1},        {"\0"sv, 1},  {"\xC3\xA9", 2},
};

// What a text holds to a reader: its markers, its statements' semicolons, and whether it ends inside
// a region.
struct Reading {
  // markers counts parameter markers, and semicolons the ';' symbols outside literals and
  // comments.
  std::size_t markers = 0;
  std::size_t semicolons = 0;
  // True when some token, such as a literal or a comment, never closed.
  bool open = false;
  // Defaulted equality, so readings of two texts compare in one assertion.
  bool operator==(const Reading&) const = default;
};

// Scans the text once and sums what the scanner reports under the given rules.
Reading readingOf(std::string_view text, SqlTextRules rules) {
  Reading r;
  SqlTextScanner scanner(text, rules);
  SqlToken t;
  while (scanner.next(t)) {
    if (t.kind == SqlTokenKind::Marker) ++r.markers;
    if (t.isSymbol(';')) ++r.semicolons;
    if (!t.closed) r.open = true;
  }
  return r;
}

// Whether PostgreSQL joins two literals of the text into one: '...' after a literal with nothing but
// white space between that holds a line end.
bool postgresJoinsLiterals(std::string_view text) {
  // Reads the written text by PostgreSQL's rules, the ones that decide whether the server joins
  // literals.
  SqlTextScanner scanner(text, kPostgresTextRules);
  SqlToken t;
  bool afterLiteral = false;
  bool lineEnd = false;
  while (scanner.next(t)) {
    if (t.kind == SqlTokenKind::Space) {
      // Adjacent space tokens accumulate, so a line end anywhere in the white space counts.
      lineEnd = lineEnd || scanner.textOf(t).find('\n') != std::string_view::npos;
      continue;
    }
    // Only a literal that opens with a plain quote joins. For example, 'a' then a newline then 'b'
    // joins, while an E'...' literal begins with E and does not.
    if (afterLiteral && lineEnd && t.kind == SqlTokenKind::String && text[t.begin] == '\'') return true;
    afterLiteral = t.kind == SqlTokenKind::String;
    // Any other token breaks the chain.
    lineEnd = false;
  }
  return false;
}

// What the front reads by MySQL's rules, the database reads in the written text by its own: the same
// markers, the same statements; in every session of PostgreSQL and in psqlODBC's reading, and in a
// database without backslash escapes.
TEST(TextFuzz, TheWriterLeavesNoPieceReadOtherwise) {
  // The source draws only from kMySQLTokens.
  TextSource src(31, kMySQLTokens);
  // A default-constructed DatabaseLexis, the writer's second target next to kPostgresLexis.
  const DatabaseLexis db2{};
  const std::size_t n = iterations(4000);
  for (std::size_t it = 0; it < n; ++it) {
    const std::string text = src.text();
    SCOPED_TRACE(shown(text));
    const Reading mysql = readingOf(text, kMySQLTextRules);
    const WrittenText postgres = writeForDatabase(text, kPostgresLexis);
    const WrittenText other = writeForDatabase(text, db2);
    // A text that ends inside a region, or that holds a NUL, must be refused by both targets with
    // an SQLSTATE.
    if (mysql.open || text.find('\0') != std::string::npos) {
      ASSERT_NE(postgres.sqlState, nullptr);
      ASSERT_NE(other.sqlState, nullptr);
    }
    if (postgres.sqlState == nullptr) {
      SCOPED_TRACE(shown(postgres.text));
      // Literals are joined where MySQL joins them, by the writer, and nowhere else.
      ASSERT_FALSE(postgresJoinsLiterals(postgres.text));
      // Both backslash settings, since the written text must read the same whichever one the
      // session uses.
      for (const bool escapes : {false, true}) {
        ASSERT_EQ(readingOf(postgres.text, SqlTextRules{escapes, false}), mysql);
        // psqlODBC's own reading of ODBC escapes is the repeater's to refuse where it differs.
        if (postgres.text.find_first_of("{}") != std::string::npos) continue;
        const PsqlOdbcText sent = psqlOdbcSentText(postgres.text, escapes);
        // Where the sent-text reading says psqlODBC sends the text, psqlODBC must find the same
        // number of markers as MySQL's reading.
        if (sent.outcome == PsqlOdbcText::Outcome::Sent) ASSERT_EQ(sent.markers.size(), mysql.markers);
      }
    }
    if (other.sqlState == nullptr) {
      SCOPED_TRACE(shown(other.text));
      // The other target's text, read by the PostgreSQL scanner, must match MySQL's reading of the
      // original.
      ASSERT_EQ(readingOf(other.text, kPostgresTextRules), mysql);
    }
  }
}

// --- PostgreSQL escapes -----------------------------------------------------------------------

TEST(TextFuzz, PostgresEscapeRewrite) {
  // The escape rewriter must return any input; only the result for texts without '{' or '.' is
  // checked.
  TextSource src(6);
  const std::size_t n = iterations(1500);
  for (std::size_t it = 0; it < n; ++it) {
    const std::string text = src.mixed();
    SCOPED_TRACE(shown(text));
    // Without '{' or '.' there is no escape or fraction to rewrite, so the text must come back
    // unchanged.
    const std::string out = rewritePostgresEscapes(text);
    if (text.find('{') == std::string::npos && text.find('.') == std::string::npos) {
      ASSERT_EQ(out, text);
    }
  }
}

// --- Connection strings -----------------------------------------------------------------------

constexpr std::string_view kSecret = "Zq8Secret";

// Marks texts that still show the password value planted by connectionText.
bool containsSecret(std::string_view text) { return text.find(kSecret) != std::string_view::npos; }

// Advances by one byte after each find, so overlapping occurrences all count.
std::size_t occurrences(std::string_view text, std::string_view what) {
  std::size_t count = 0;
  for (std::size_t at = text.find(what); at != std::string_view::npos; at = text.find(what, at + 1)) ++count;
  return count;
}

// A connection text with a password somewhere among random items.
std::string connectionText(TextSource& src) {
  // The loop makes items + 1 entries, from 1 to 6, and the password goes at one drawn position in
  // 80% of texts.
  std::string out;
  const std::size_t items = src.below(6);
  const std::size_t passwordAt = src.below(items + 1);
  for (std::size_t i = 0; i <= items; ++i) {
    if (i == passwordAt && src.chance(80)) {
      // Key spellings that parsers may treat differently: case, leading or trailing blanks, a
      // suffix, a leading '='.
      const char* const keys[] = {"PWD", "pwd", "Password", " PWD", "PWD ", "PWD1", "=PWD"};
      out += keys[src.below(std::size(keys))];
      out += '=';
      std::string value;
      for (std::size_t k = src.below(3); k-- > 0;) value += src.token();
      value += kSecret;
      for (std::size_t k = src.below(3); k-- > 0;) value += src.token();
      // In the braced form each '}' in the value is doubled: a}b is written {a}}b}.
      if (src.chance(50)) {
        out += '{';
        for (const char c : value) {
          out += c;
          if (c == '}') out += '}';
        }
        out += '}';
      } else {
        out += value;
      }
    } else {
      out += src.chance(30) ? src.text(6) : std::string(src.chance(50) ? "DSN" : "UID") + "=" + src.text(4);
    }
    // One item in ten has no ';' after it, so items run together.
    if (src.chance(90)) out += ';';
  }
  return out;
}

// Fed with planted connection texts (70%) and with arbitrary text.
TEST(TextFuzz, ConnectionStringsRoundTripAndHidePasswords) {
  TextSource src(7);
  const std::size_t n = iterations(3000);
  for (std::size_t it = 0; it < n; ++it) {
    const std::string text = src.chance(70) ? connectionText(src) : src.mixed();
    SCOPED_TRACE(shown(text));
    const auto* bytes = reinterpret_cast<const SQLCHAR*>(text.data());
    const auto length = static_cast<SQLINTEGER>(text.size());

    // Parse, build and parse again must give the same map.
    ConnectionStringMap map;
    parseConnectionString(text, map);
    const std::string built = buildConnectionString(map);
    // A key can hold a ";" only when a value opened by a "{" right after leading "=" swallows the rest
    // ("={a;K=v"); no text can spell such a key again.
    const bool spellable = std::none_of(map.begin(), map.end(),
                                        [](const auto& entry) { return entry.first.find(';') != std::string::npos; });
    // NUL bytes and keys holding ';' cannot survive rebuilding, so only other texts are checked
    // for the round trip.
    if (text.find('\0') == std::string::npos && spellable) {
      // What was parsed comes back the same from the text built of it.
      ConnectionStringMap again;
      parseConnectionString(built, again);
      ASSERT_EQ(again, map) << shown(built);
    }

    // maskPasswords and maskPasswordValues must both hide any password value that the parser
    // finds.
    const std::string masked = maskPasswords(text);
    const std::string inText = maskPasswordValues(text);
    const std::string password = getConnectionStringValue(bytes, length, "PWD");
    const std::string password2 = getConnectionStringValue(bytes, length, "PASSWORD");
    // Checked only when the planted value occurs once, so a copy of it under another key cannot
    // fail the test.
    if ((containsSecret(password) || containsSecret(password2)) && occurrences(text, kSecret) == 1) {
      ASSERT_FALSE(containsSecret(masked)) << shown(masked);
      ASSERT_FALSE(containsSecret(inText)) << shown(inText);
    }
    for (const auto& [key, value] : map) {
      // Any parsed key of a password spelling whose value holds the planted text must have it
      // masked too.
      if (containsSecret(value) && occurrences(text, kSecret) == 1 &&
          (key.starts_with("PWD") || key.starts_with("pwd") || key == "Password")) {
        ASSERT_FALSE(containsSecret(masked)) << shown(masked);
      }
    }

    (void)getConnectionStringValue(std::string_view(text), "DSN");
    (void)getConnectionStringValue(bytes, SQL_NTS, "UID");
    (void)toConnectionString(bytes, length);
    (void)maskPasswords(bytes, SQL_NTS);
    // setConnectionStringValue is only exercised on non-empty texts.
    if (!text.empty()) (void)setConnectionStringValue(text, "PWD", "x;}{");

    // The wide forms see the same text.
    const std::u16string wide = utf8ToU16String(text);
    const auto* wtext = reinterpret_cast<const SQLWCHAR*>(wide.c_str());
    const auto wlength = static_cast<SQLINTEGER>(wide.size());
    (void)toConnectionStringW(wtext, wlength);
    (void)getConnectionStringValueW(wtext, wlength, u"PWD");
    // SQL_NTS half the time, so both the terminator and the explicit length are exercised.
    const std::string wmasked = maskPasswordsW(wtext, src.chance(50) ? wlength : SQL_NTS);
    // The wide mask matches the narrow one only for valid UTF-8 without NUL, since conversion
    // replaces bad bytes and a NUL ends the wide text.
    if (isValidUtf8(text) && text.find('\0') == std::string::npos) {
      ASSERT_EQ(wmasked, masked);
    }

    // An attribute list: items ended by NUL, the list by an empty item.
    std::string list = text;
    // Each ';' becomes an item end, and two more NULs add the empty item that ends the list.
    std::replace(list.begin(), list.end(), ';', '\0');
    list.append(2, '\0');
    (void)maskPasswords(reinterpret_cast<const SQLCHAR*>(list.data()), static_cast<SQLINTEGER>(list.size()));
    (void)toConnectionString(reinterpret_cast<const SQLCHAR*>(list.data()), static_cast<SQLINTEGER>(list.size()));
    // Measuring the list must never run past the bytes it was given.
    ASSERT_LE(attributeListLength(list.c_str()), list.size());
  }
}

// --- Text encoding ----------------------------------------------------------------------------

TEST(TextFuzz, Utf8AndUtf16ConversionsStayWithinTheirBuffers) {
  // Checks every UTF-8/UTF-16 conversion on arbitrary input for bounds, agreement between its
  // forms, and valid output.
  TextSource src(8);
  const std::size_t n = iterations(3000);
  // A unit value that no conversion here is expected to write past its capacity; any other value
  // there means an overrun.
  constexpr char16_t kGuard = 0xBEEF;
  for (std::size_t it = 0; it < n; ++it) {
    const std::string text = src.mixed();
    SCOPED_TRACE(shown(text));
    // The view ends at the first NUL, where the NUL-terminated conversions stop.
    const std::string_view beforeNul(text.c_str());

    const std::u16string wide = utf8ToU16String(text);
    const std::string back = utf16ToString(wide);
    // Whatever the input, converting there and back gives valid UTF-8, and for valid input the
    // same bytes.
    ASSERT_TRUE(isValidUtf8(back));
    if (isValidUtf8(beforeNul)) {
      ASSERT_EQ(back, beforeNul);
    }
    // Measuring with a null buffer must give the same unit count as the full conversion.
    ASSERT_EQ(utf8ToUtf16(text.c_str(), -1, nullptr, 0), wide.size());

    // A buffer of any capacity: nothing is written past it, the count is always the whole text's.
    const std::size_t capacity = src.below(wide.size() + 3);
    std::vector<char16_t> buffer(capacity + 4, kGuard);
    // Even with the explicit length, the count equals that of the text up to its first NUL.
    ASSERT_EQ(utf8ToUtf16(text.data(), static_cast<std::ptrdiff_t>(text.size()), buffer.data(), capacity), wide.size());
    for (std::size_t k = capacity; k < buffer.size(); ++k) ASSERT_EQ(buffer[k], kGuard);
    for (std::size_t k = 0; k < std::min(capacity, wide.size()); ++k) ASSERT_EQ(buffer[k], wide[k]);
    // The terminator is written only when at least one unit of room is left past the text.
    if (capacity > wide.size()) {
      ASSERT_EQ(buffer[wide.size()], 0);
    }

    // Counted conversion covers NUL bytes too and stops at whole characters.
    const std::size_t maxUnits = src.below(text.size() + 3);
    std::vector<char16_t> counted(maxUnits + 4, kGuard);
    std::size_t units = 0, consumed = 0, mUnits = 0, mConsumed = 0;
    utf8ToUtf16Counted(text.data(), text.size(), counted.data(), maxUnits, &units, &consumed);
    measureUtf8ToUtf16(text.data(), text.size(), maxUnits, &mUnits, &mConsumed);
    ASSERT_LE(units, maxUnits);
    ASSERT_LE(consumed, text.size());
    // The measuring form must predict exactly what the converting form does.
    ASSERT_EQ(units, mUnits);
    ASSERT_EQ(consumed, mConsumed);
    for (std::size_t k = maxUnits; k < counted.size(); ++k) ASSERT_EQ(counted[k], kGuard);

    // Any UTF-16 units, lone surrogates included.
    std::u16string units16(src.below(40), u'\0');
    for (char16_t& u : units16) {
      const std::size_t kind = src.below(6);
      u = kind == 0   ? static_cast<char16_t>(0xD800 + src.below(0x400))
          : kind == 1 ? static_cast<char16_t>(0xDC00 + src.below(0x400))
          : kind == 2 ? static_cast<char16_t>(src.below(0x80))
                      : static_cast<char16_t>(src.below(0x10000));
    }
    // A null buffer measures the bytes for the whole input.
    const std::size_t bytes = utf16ToUtf8(units16.data(), units16.size(), nullptr, 0);
    const std::string narrow = utf16ToString(units16);
    ASSERT_EQ(narrow.size(), bytes);
    ASSERT_TRUE(isValidUtf8(narrow));
    const std::size_t outSize = src.below(bytes + 3);
    // 'Z' guard bytes after the capacity expose writes past it.
    std::vector<char> out(outSize + 4, '\x5A');
    const std::size_t written = utf16ToUtf8(units16.data(), units16.size(), out.data(), outSize);
    // The written bytes are a prefix of the full output that is itself valid UTF-8, so no
    // character is split.
    ASSERT_LE(written, outSize);
    for (std::size_t k = outSize; k < out.size(); ++k) ASSERT_EQ(out[k], '\x5A');
    ASSERT_TRUE(isValidUtf8(std::string_view(out.data(), written)));
    ASSERT_EQ(std::string_view(out.data(), written), std::string_view(narrow).substr(0, written));

    const auto* sqlw = reinterpret_cast<const SQLWCHAR*>(units16.c_str());
    // With SQL_NTS the conversion stops at the first zero unit, so the expected size is measured
    // up to there.
    const bool nts = src.chance(30);
    SQLSMALLINT shortLength = 0;
    SQLINTEGER intLength = 0;
    const auto n1 = wideToNarrow(sqlw, nts ? SQL_NTS : static_cast<SQLINTEGER>(units16.size()), &shortLength);
    const auto n2 = wideToNarrowInt(sqlw, nts ? SQL_NTS : static_cast<SQLINTEGER>(units16.size()), &intLength);
    const std::size_t expected = nts ? utf16ToUtf8(units16.data(), wideLength(units16.c_str()), nullptr, 0) : bytes;
    ASSERT_EQ(static_cast<std::size_t>(intLength), expected);
    // The 16-bit length is clamped to 32767; the 32-bit one reports the real size.
    ASSERT_EQ(static_cast<std::size_t>(shortLength), std::min<std::size_t>(expected, 32767));
    ASSERT_EQ(n2[expected], '\0');
    // Both forms give the same bytes, terminator included.
    ASSERT_EQ(std::memcmp(n1.get(), n2.get(), expected + 1), 0);
  }
}

// Checks that convertToCodePage never writes past its buffer, whichever target and source pages
// and sizes it gets.
TEST(TextFuzz, CodePageConversionKeepsToItsBuffer) {
  TextSource src(9);
  // Targets mixing UTF-8, single-byte, multi-byte and stateful pages, and numbers without a
  // converter, so the fallback paths run as well.
  const CodePage targets[] = {kCodePageUtf8, kCodePageLatin1, 20127, 28591, 28595, 50220, 1200, 12000, 932, 99999};
  const std::size_t n = iterations(1500);
  for (std::size_t it = 0; it < n; ++it) {
    const std::string text = src.mixed();
    SCOPED_TRACE(shown(text));
    // Opening a converter costs far more than using it: one target serves a run of inputs.
    const CodePage target = targets[(it / 64) % std::size(targets)];
    const CodePage source = src.chance(85) ? kCodePageUtf8 : kCodePageLatin1;
    // Sizes from 0 to twice the input plus 3 bytes, so most outputs get cut somewhere.
    const std::ptrdiff_t outSize = static_cast<std::ptrdiff_t>(src.below(text.size() * 2 + 4));
    // Eight guard bytes follow the stated size.
    std::vector<char> out(static_cast<std::size_t>(outSize) + 8, '\x5A');
    int truncated = -1, chars = -1, count = -1;
    const bool nts = src.chance(30);
    const std::size_t produced =
        convertToCodePage(out.data(), outSize, &truncated, &chars, &count, target, text.c_str(),
                          nts ? SQL_NTS : static_cast<std::ptrdiff_t>(text.size()), source);
    for (std::size_t k = static_cast<std::size_t>(outSize); k < out.size(); ++k) ASSERT_EQ(out[k], '\x5A');
    // With any room at all the result stays below the size, so the terminator always fits.
    if (outSize > 0) {
      ASSERT_LT(produced, static_cast<std::size_t>(outSize));
      ASSERT_EQ(out[produced], '\0');
    }
    // The counts start at -1 and must be set, never negative.
    ASSERT_GE(chars, 0);
    ASSERT_GE(count, 0);
    (void)codePageForEncoding(text);
  }
}

// --- Positioned SQL ---------------------------------------------------------------------------

TEST(TextFuzz, TableFromQueryGivesRenderableReferences) {
  // tableFromQuery must return a piece of the query or nothing, and a found name must render and
  // feed the statement builders.
  TextSource src(10);
  const std::size_t n = iterations(3000);
  for (std::size_t it = 0; it < n; ++it) {
    std::string text = src.mixed();
    // 60% of inputs take the select ... from shape, so a table is often found.
    if (src.chance(60)) text = "select " + src.text(6) + " from " + text;
    SCOPED_TRACE(shown(text));
    const std::string table = tableFromQuery(text);
    if (table.empty()) continue;
    // The table name must be a piece of the query itself.
    ASSERT_NE(text.find(table), std::string::npos);
    const std::string rendered = renderTableReference(table);
    ASSERT_FALSE(rendered.empty());
    (void)buildInsertText(rendered, {table, text}, {"1", "2"});
    (void)buildUpdateText(rendered, {table}, {"1"}, "c");
    (void)buildDeleteText(rendered, "c");
  }
}

// --- Select-list rewrite ----------------------------------------------------------------------

class FuzzHost : public SelectListRewriter::Host {
 public:
  // Serves the rewriter's column lookups from a fresh cache for each input.
  ColumnTypeCache cache;
  // Toggled per input to run the other path of the rewriter.
  bool redshift = false;
  std::string tableFromQuery(const std::string& text) override { return tarnwell::tableFromQuery(text); }
  bool isRedshift() override { return redshift; }
  std::string getTableSchema(const std::string& table) override { return cache.getTableSchema(table); }
  std::vector<const ColumnTypeRecord*> getColumnsForTable(const std::string& schema, const std::string& table,
                                                          bool includeTime, bool includeClob) override {
    return cache.getColumnsForTable(schema, table, includeTime, includeClob);
  }
  // Fills the cache with a fixed set of column names, including a lone quote and the empty name.
  // "b" is a long character column, "e" a time column and the rest timestamps.
  void loadColumnTypes(const std::string& schema, const std::string& table) override {
    cache.clearColumnTypes(schema, table);
    for (const char* column : {"a", "b", "x", "Tbl", "\"", ""})
      cache.addColumnType(schema, table, column, column[0] == 'b' ? SQL_LONGVARCHAR : SQL_TYPE_TIMESTAMP);
    cache.addColumnType(schema, table, "e", SQL_TYPE_TIME);
    cache.setTableSchema(table, schema);
  }
  // Tracing is on, so the trace paths run; trace() only adds up their sizes.
  bool isTracing() override { return true; }
  void trace(std::string_view line) override { traced += line.size(); }
  std::size_t traced = 0;
};

// The select-list rewriter must handle any select text, whatever columns the host knows.
TEST(TextFuzz, SelectListRewriteReadsAnySelect) {
  TextSource src(11);
  const std::size_t n = iterations(1500);
  for (std::size_t it = 0; it < n; ++it) {
    // 80% of texts have a select list and a FROM, the shape the rewriter looks at.
    std::string text = src.chance(80) ? "select " + src.text(8) + " FROM " + src.text(8) : src.mixed();
    if (src.chance(20)) text += " FOR UPDATE";
    SCOPED_TRACE(shown(text));
    FuzzHost host;
    host.redshift = src.chance(10);
    // Half the hosts know columns for table "a" or "Tbl" before the rewrite, so lookups both hit
    // and miss.
    if (src.chance(50)) host.loadColumnTypes("", src.chance(50) ? "a" : "Tbl");
    SelectListRewriter rewriter(
        host, src.chance(50) ? SelectListRewriter::Mode::Time : SelectListRewriter::Mode::LargeObjects);
    rewriter.rewrite(text);
    std::string strip = src.mixed();
    // stripIdentifier must accept any text.
    stripIdentifier(strip);
  }
}

// --- Value conversion -------------------------------------------------------------------------

TEST(TextFuzz, ConvertValueWritesOnlyIntoItsBuffer) {
  // Converts arbitrary and edge-case values into every C type and checks that nothing is written
  // past the buffer it was given.
  TextSource src(12);
  TraceStream trace;
  // A file of our own: the trace refuses anything else (a device such as /dev/null included).
  const std::filesystem::path traceDir = test::makeTempDir("fuzztrace");
  // The trace file is opened once and handed to one input in five.
  ASSERT_TRUE(trace.openFile((traceDir / "trace.log").string()));
  const SQLSMALLINT cTypes[] = {SQL_C_CHAR,      SQL_C_WCHAR,          SQL_C_BINARY,   SQL_C_SLONG,     SQL_C_ULONG,
                                SQL_C_SSHORT,    SQL_C_USHORT,         SQL_C_STINYINT, SQL_C_UTINYINT,  SQL_C_SBIGINT,
                                SQL_C_UBIGINT,   SQL_C_FLOAT,          SQL_C_DOUBLE,   SQL_C_BIT,       SQL_C_TYPE_DATE,
                                SQL_C_TYPE_TIME, SQL_C_TYPE_TIMESTAMP, SQL_C_DATE,     SQL_C_TIMESTAMP, SQL_C_GUID};
  const SQLSMALLINT sqlTypes[] = {SQL_VARCHAR,        SQL_INTEGER, SQL_BIT,    SQL_TYPE_DATE, SQL_TYPE_TIME,
                                  SQL_TYPE_TIMESTAMP, SQL_DOUBLE,  SQL_BINARY, SQL_WVARCHAR};
  const CodePage pages[] = {kCodePageUtf8, kCodePageLatin1, 20127, 65001, 1200};
  // Edge cases for numbers, dates, times and booleans: overflowing integers, out-of-range
  // exponents, nan and inf, extra fraction digits, 24:00, a time zone offset and hex notation.
  const std::string_view numbers[] = {"1,234",
                                      "-0",
                                      "+",
                                      "1e400",
                                      "-1e-400",
                                      "nan",
                                      "inf",
                                      "  42  ",
                                      "3.5",
                                      "9223372036854775808",
                                      "-9223372036854775809",
                                      "18446744073709551616",
                                      "1999-12-31",
                                      "2000-02-29 23:59:59.1234567891",
                                      "24:00",
                                      "12:30:00+05:30",
                                      "true",
                                      "FALSE",
                                      "0x1p3",
                                      "1.e5"};
  const std::size_t n = iterations(3000);
  constexpr unsigned char kGuard = 0xA5;
  for (std::size_t it = 0; it < n; ++it) {
    std::string text = src.chance(30) ? std::string(numbers[src.below(std::size(numbers))]) : src.mixed();
    if (src.chance(20)) text += src.text(3);
    SCOPED_TRACE(shown(text));
    ImpValue value;
    value.text = text.c_str();
    // 30% of values report length -1.
    value.octetLength = src.chance(70) ? static_cast<SQLLEN>(text.size()) : -1;
    const SQLSMALLINT cType = cTypes[src.below(std::size(cTypes))];
    const SQLSMALLINT sqlType = sqlTypes[src.below(std::size(sqlTypes))];
    ConversionSettings settings;
    settings.databaseCodePage = pages[src.below(std::size(pages))];
    settings.receiveCodePage = pages[src.below(std::size(pages))];
    settings.trace = src.chance(20) ? &trace : nullptr;

    // Fixed-size C types get 32 bytes; character and binary targets get 0 to twice the text plus
    // 5.
    const bool fixedSize = cType != SQL_C_CHAR && cType != SQL_C_WCHAR && cType != SQL_C_BINARY;
    const std::size_t room = fixedSize ? 32 : src.below(text.size() * 2 + 6);
    std::vector<unsigned char> buffer(room + 16, kGuard);
    SQLLEN lengthOut = -7, indicator = -7;
    AppBuffer target;
    // 5% of targets have no data pointer.
    target.data = src.chance(95) ? buffer.data() : nullptr;
    // Half of the fixed-size targets pass a buffer length of 0.
    target.length = fixedSize && src.chance(50) ? 0 : static_cast<SQLLEN>(room);
    target.lengthOut = &lengthOut;
    target.indicatorOut = &indicator;
    // Now and then the read starts part way into the value, even beyond its end.
    SQLULEN nextByte = src.chance(80) ? 0 : src.below(text.size() + 3);
    // Read piecewise, as SQLGetData does, until the value is used up.
    for (int round = 0; round < 64; ++round) {
      const SQLULEN before = nextByte;
      const ConversionOutcome outcome = convertValue(value, sqlType, sqlType, cType, target, nextByte, settings);
      // Every round must leave the guard bytes after the room intact.
      for (std::size_t k = room; k < buffer.size(); ++k) ASSERT_EQ(buffer[k], kGuard) << "cType " << cType;
      // A character target with room must always be NUL-terminated after a conversion that did not
      // fail.
      if (cType == SQL_C_CHAR && target.data && room > 0 && outcome.rc != SQL_ERROR) {
        ASSERT_NE(std::memchr(buffer.data(), '\0', room), nullptr);
      }
      // The loop stops once the value is used up or the offset stops moving; 64 rounds at most.
      if (!outcome.truncated || nextByte == before) break;
    }
  }
  std::filesystem::remove_all(traceDir);
}

// --- Inputs the fuzzing found --------------------------------------------------------------------

std::string repeated(std::string_view unit, std::size_t times) {
  // Builds long inputs out of one repeated piece.
  std::string out;
  for (std::size_t k = 0; k < times; ++k) out.append(unit);
  return out;
}

// Inputs on which the parser finds a password behind an odd key: a leading '=', a doubled '=', and
// a long run of backticks inside a brace.
TEST(TextFuzzRegressions, MaskedTextsNeverShowAPasswordThatParsingFinds) {
  const std::string cases[] = {
      "=PWD=WHERE Zq8Secret;",
      "==pwd={Zq8Secret;x}",
      "UID=;DSN=+/*='0000-00-00 00:00:00' ;UID=SET +FROM  LIKE '%;UID==SELECT ;UID=*{+" + std::string(815, '`') +
          "};=PWD=WHERE Zq8Secret;",
  };
  for (const std::string& text : cases) {
    ConnectionStringMap map;
    parseConnectionString(text, map);
    // The key is found under either spelling.
    ASSERT_TRUE(containsSecret(map.count("PWD") ? map["PWD"] : map["pwd"])) << text;
    EXPECT_FALSE(containsSecret(maskPasswords(text))) << text;
  }
  // The leading '=' is dropped from the key, and the value comes back as **** with an ending ';'.
  EXPECT_EQ(maskPasswords("=PWD=WHERE Zq8Secret;"), "PWD=****;");
  // Items without a password come back as they were, each ended by ';'.
  EXPECT_EQ(maskPasswords("=;DSN=x"), "=;DSN=x;");
}

// Pins texts where a backslash before a quote decides whether a LIKE pattern may be taken out.
TEST(TextFuzzRegressions, LikePatternsKeepTheParameterCount) {
  struct Case {
    std::string_view text;
    std::string_view rewritten;
    std::size_t patterns;
  };
  // A quote after a backslash stays inside its literal for the parameter count, so a literal
  // holding one is not taken apart (the "?" after it is quoted, not a parameter).
  const Case cases[] = {
      {" LIKE '%\\''%' ?", " LIKE '%\\''%' ?", 0},
      {"a LIKE '%x\\'%' AND b LIKE '%y%' ?'", "a LIKE '%x\\'%' AND b LIKE '%y%' ?'", 0},
      {"a LIKE '%x\\\\' AND b LIKE '%y%'", "a LIKE '%x\\\\' AND b LIKE ?", 1},
      {"a LIKE '%x\\%'", "a LIKE ?", 1},
      {"INTO  LIKE '%\\'\\=?WHERE  LIKE '%'0?)%%{select `Tbl%b\xFF(;?{ts SET ?='0000-00-00'WHERE SET 7/*",
       "INTO  LIKE '%\\'\\=?WHERE  LIKE '%'0?)%%{select `Tbl%b\xFF(;?{ts SET ?='0000-00-00'WHERE SET 7/*", 0},
  };
  // Each case must keep the invariant the fuzz test checks: markers in the rewrite equal the
  // client's plus one per pattern.
  for (const Case& c : cases) {
    const LikePatternRewrite r = extractLikePatterns(c.text);
    EXPECT_EQ(r.text, c.rewritten) << c.text;
    EXPECT_EQ(r.patterns.size(), c.patterns) << c.text;
    EXPECT_EQ(findParameterMarkers(r.text, kMySQLTextRules).size(), r.clientParameterCount + r.patterns.size())
        << c.text;
  }
}

// The closing token is missing from the whole text, and the rewrite must still run in one pass.
TEST(TextFuzzRegressions, ClosingTokensMissingFromALongTextAreLookedForOnce) {
  // Each of these replacements once searched the rest of the text again for a ")" that is not there.
  const std::string text = repeated("EXTRACT(SECOND ", 20000);
  // Every opening is rewritten, though no ")" follows any of them.
  EXPECT_EQ(rewriteForPostgres(text), repeated("TRUNC(EXTRACT( SECOND ", 20000));
  // Each "f(" becomes "g(", and the one ")" in the text becomes "))"; the openings without their
  // own closing keep no extra text.
  EXPECT_EQ(replaceUnquoted("f(a f(b) f(c", "f(", "g(", ")", "))"), "g(a g(b)) g(c");
}

// --- libpq connection text ----------------------------------------------------------------------

std::string beforeNul(std::string_view s) { return std::string(s.substr(0, s.find('\0'))); }

// libpq must accept the connection text built from arbitrary host, database, user, password and
// TLS settings, and give back each value up to its first NUL.
TEST(TextFuzz, ConnectionInfoStringSurvivesLibpqParsing) {
  TextSource src(13);
  const std::size_t n = iterations(1500);
  for (std::size_t it = 0; it < n; ++it) {
    const std::string host = src.mixed(), database = src.mixed(), user = src.mixed();
    // The password holds the planted value, so the trace check can look for it.
    const std::string password = src.text(4) + std::string(kSecret) + src.text(4);
    PostgresTlsSettings tls;
    // Besides the usual modes, some texts carry a mode in upper case or random text, to test how
    // an unknown mode is handled.
    tls.mode = src.chance(50) ? "require" : (src.chance(50) ? "DISABLED" : src.text(2));
    tls.verify = src.chance(30);
    tls.keyFile = src.chance(30) ? src.mixed() : "";
    // Half the options strings hold an sslpassword and sslcompression among random text.
    tls.options = src.chance(50) ? src.text(10) : "sslpassword=" + src.text(3) + "x sslcompression=1 " + src.text(3);
    SCOPED_TRACE(shown(host) + " | " + shown(database) + " | " + shown(user) + " | " + shown(tls.options));
    const ConnectionInfoString info(host, 5432, database, tls);
    const std::string full = info.withCredentials(user, password);
    char* error = nullptr;
    // PQconninfoParse must accept the text, whatever the values held.
    PQconninfoOption* parsed = PQconninfoParse(full.c_str(), &error);
    ASSERT_NE(parsed, nullptr) << (error ? error : "") << shown(full);
    // Frees the parsed options on every path out of the iteration, assertion failures included.
    std::unique_ptr<PQconninfoOption, void (*)(PQconninfoOption*)> guard(parsed, PQconninfoFree);
    // libpq ends the option array with an entry whose keyword is null.
    for (PQconninfoOption* o = parsed; o->keyword; ++o) {
      const std::string_view keyword = o->keyword;
      const std::string value = o->val ? o->val : "";
      if (keyword == "host") {
        // The C string ends at the first NUL, so only what precedes it can arrive.
        ASSERT_EQ(value, beforeNul(host));
      }
      if (keyword == "user") {
        ASSERT_EQ(value, beforeNul(user));
      }
      if (keyword == "password") {
        ASSERT_EQ(value, beforeNul(password));
      }
      // An empty database name is not compared.
      if (keyword == "dbname" && !database.empty()) {
        ASSERT_EQ(value, beforeNul(database));
      }
      // sslmode must be the mode the info reports as effective, not the one asked for.
      if (keyword == "sslmode" && o->val) {
        ASSERT_EQ(value, beforeNul(info.effectiveSslMode()));
      }
    }
    const std::string traced = info.forTrace(user);
    // The traced form must not show the password, checked when it appears once in the text.
    if (occurrences(full, kSecret) == 1) {
      ASSERT_FALSE(containsSecret(traced)) << shown(traced);
    }
    // The rejected options never carry the password.
    ASSERT_FALSE(containsSecret(info.rejectedOptions()));
  }
}

// --- texts through the repeater to psqlODBC ------------------------------------------------------

// The pieces that brought psqlODBC's escape parser down once the front had rewritten them: open
// {fn ...} escapes, outer joins, MySQL's # comments (which become -- comments), backslash quotes,
// backticks, parentheses and commas, nested and repeated at length.
const Token kEscapeTokens[] = {
    {"{fn ucase(", 8},
    {"{fn CONVERT(", 3},
    {"{fn concat(", 2},
    {"{oj ", 4},
    {"{ts '2020-01-01 00:00:00'}", 2},
    {"{d '2020-01-01'}", 1},
    {"}", 6},
    {"{", 2},
    {"(", 6},
    {")", 6},
    {")(", 5},
    {",", 6},
    {"#", 4},
    {"\n", 4},
    {"--", 2},
    {"/*", 2},
    {"*/", 2},
    {"'", 8},
    {"\\'", 4},
    {"''", 3},
    {"E'", 2},
    {"e'\\''", 1},
    {"\"", 4},
    {"`", 4},
    {"$$", 1},
    {"?", 1},
    {" ", 8},
    {"\t", 1},
    {"1", 6},
    {"x", 3},
    {"N", 2},
    {"SELECT ", 3},
    {"CAST(", 1},
    {"\xE6\xBC\xA2", 2},
    {"\xF0\x9F\x98\x80", 1},
};

// What psqlODBC rewrites, and what decides where its reading of a text differs from the server's.
const Token kRewrittenTokens[] = {
    {"{fn ucase(", 4}, {"{fn pi ", 2}, {"{fn locate(", 2}, {"{fn convert(", 2},
    {"{oj ", 3},       {"{call f", 2}, {"{?= call f(", 2}, {"{d '", 2},
    {"{escape '", 1},  {"}", 8},       {"{", 2},           {"(", 5},
    {")", 5},          {",", 4},       {"?", 6},           {"@@identity", 2},
    {"'", 6},          {"\\", 3},      {"E'", 2},          {"e'", 2},
    {"\"", 3},         {"$$", 2},      {"$a$", 1},         {"--", 2},
    {"\n", 2},         {"/*", 2},      {"*/", 2},          {"/*/", 1},
    {" ", 8},          {"x", 6},       {";", 3},           {"SELECT ", 3},
};

// The reading of psqlODBC's rewriting takes any text: what it sends holds a "?" at every marker it
// says it fills, the text it was given one at every marker it says psqlODBC reads, and a text with
// nothing psqlODBC rewrites goes as it is.
TEST(TextFuzz, PsqlOdbcSentTextReadsAnyText) {
  // Only the psqlODBC-relevant pieces of kRewrittenTokens are drawn.
  TextSource src(15, kRewrittenTokens);
  const std::size_t n = iterations(1500);
  for (std::size_t it = 0; it < n; ++it) {
    const std::string text = src.text(40);
    SCOPED_TRACE(shown(text));
    // Both backslash settings of the reading.
    for (const bool backslashEscapes : {false, true}) {
      const PsqlOdbcText sent = psqlOdbcSentText(text, backslashEscapes);
      // Markers index the given text and must each land on a '?', whatever the outcome.
      for (const std::size_t at : sent.markers) ASSERT_EQ(text.at(at), '?');
      if (sent.outcome != PsqlOdbcText::Outcome::Sent) continue;
      // Sent markers index the sent text, in ascending order.
      for (const std::size_t at : sent.sentMarkers) ASSERT_EQ(sent.text.at(at), '?');
      ASSERT_TRUE(std::is_sorted(sent.sentMarkers.begin(), sent.sentMarkers.end()));
      // A text with nothing psqlODBC rewrites must go out as it is, cut at its first NUL.
      if (psqlOdbcSendsUnchanged(text)) {
        ASSERT_EQ(sent.text, text.substr(0, text.find('\0')));
      }
    }
  }
}

// Random texts of the same pieces (but markers, which would need values) through psqlODBC itself:
// after each, a second connection reads from the server what the first one last sent, which is what
// the reading says psqlODBC sends (nothing where it says psqlODBC refuses the text).
TEST(TextFuzz, PsqlOdbcSentTextMatchesWhatPsqlOdbcSends) {
  // One server is shared by every test that needs it and started once.
  test::PostgresServer& server = test::PostgresServer::shared();
  server.start();
  test::OdbcSandbox sandbox;
  // The psqlODBC data sources set a statement timeout, so no text can hang the run.
  test::addPsqlOdbcSources(sandbox, server, {{"ConnSettings", "SET statement_timeout=10000"}});
  TextSource src(16, kRewrittenTokens);
  std::vector<std::string> texts;
  // Keeps drawing until enough texts pass the filter below.
  while (texts.size() < iterations(300)) {
    std::string text = src.text(24);
    std::erase(text, '?');
    // The server keeps the first 1024 bytes of what it was sent; a text the repeater keeps from
    // psqlODBC for its escapes (OdbcEscapeShape.h) may bring psqlODBC down.
    if (!text.empty() && text.size() < 1000 && text.find('\0') == std::string::npos &&
        escapeShapeFault(text, kPostgresTextRules).empty() && psqlOdbcEscapeFault(text, false).empty())
      texts.push_back(text);
  }
  // Each record is a 32-bit length followed by the text, which the script reads with struct.
  const std::filesystem::path file = sandbox.dir() / "texts";
  {
    std::string records;
    for (const std::string& text : texts) {
      const auto size = static_cast<std::uint32_t>(text.size());
      records.append(reinterpret_cast<const char*>(&size), sizeof size);
      records += text;
    }
    std::FILE* out = std::fopen(file.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(std::fwrite(records.data(), 1, records.size(), out), records.size());
    std::fclose(out);
  }
  // Before each text the sender runs SELECT 'before'. If pg_stat_activity still shows that
  // afterwards, psqlODBC sent nothing, and '-' is printed; otherwise the query is printed as hex,
  // with surrogateescape keeping bytes that are not UTF-8.
  const char* script = R"PY(
import struct, sys, pyodbc
sender = pyodbc.connect(sys.argv[1], autocommit=True)
watcher = pyodbc.connect(sys.argv[1], autocommit=True)
pid = sender.cursor().execute('SELECT pg_backend_pid()').fetchone()[0]
data = open(sys.argv[2], 'rb').read()
at = 0
while at < len(data):
    size, = struct.unpack_from('<I', data, at); at += 4
    text = data[at:at + size].decode('utf-8', 'surrogateescape'); at += size
    sender.cursor().execute("SELECT 'before'").fetchall()
    try:
        sender.cursor().execute(text)
    except pyodbc.Error:
        pass
    query = watcher.cursor().execute('SELECT query FROM pg_stat_activity WHERE pid = ?', pid).fetchone()[0]
    print('-' if query == "SELECT 'before'" else query.encode('utf-8', 'surrogateescape').hex(), flush=True)
)PY";
  // The child is given 600 as a time limit.
  const test::ChildResult r =
      sandbox.run({"/usr/bin/python3", "-c", script, "DSN=pgw;" + server.odbcCredentials(), file.string()}, {}, 600);
  ASSERT_EQ(r.exitCode, 0) << r.err.substr(0, 2000);
  std::istringstream lines(r.out);
  std::size_t k = 0;
  // One output line per text, in order.
  for (std::string line; std::getline(lines, line) && k < texts.size(); ++k) {
    const PsqlOdbcText sent = psqlOdbcSentText(texts[k], false);
    // Texts the reading cannot predict are skipped.
    if (sent.outcome == PsqlOdbcText::Outcome::Unknown) continue;
    std::string received = "(nothing)";
    if (line != "-") {
      received.clear();
      // Turns the hex line back into the bytes the server recorded.
      for (std::size_t i = 0; i + 1 < line.size(); i += 2)
        received += static_cast<char>(std::stoi(line.substr(i, 2), nullptr, 16));
    }
    // An empty text psqlODBC does not send at all.
    const bool sends = sent.outcome == PsqlOdbcText::Outcome::Sent && !sent.text.empty();
    // A text the reading says psqlODBC refuses must show "(nothing)", as must one that is sent
    // empty.
    EXPECT_EQ(sends ? sent.text : "(nothing)", received) << shown(texts[k]);
  }
  // Every text must have produced its line.
  EXPECT_EQ(k, texts.size()) << r.out.substr(0, 2000);
}

// The text that a client sent: psqlODBC alone refuses it, and as the front used to rewrite it, it
// crashed the client inside psqlODBC.
std::string crashedPsqlOdbcOnce() {
  // A line mixing unclosed escapes, comment markers, backslash and E-quotes, backticks and
  // multi-byte characters.
  const std::string line =
      "1*/\\'N'/*{fn CONVERT(*/\t``\xE6\xBC\xA2)(E'CONVERT(\te'\\''{ts '2020-01-01 00:00:00'}\xF0\x9F\x98\x80\\'"
      "CAST(SELECT''{oj \xE6\xBC\xA2";
  // Makes 336 unclosed {fn ucase( openers, each ended by a # comment and a line end, with 336
  // copies of the line between and after them.
  std::string text = "{fn ucase(1#\n";
  for (int k = 0; k < 335; ++k) text += line + "{fn ucase(1#\n";
  return text + line;
}

// Every text reaches psqlODBC (its Unicode and its ANSI library) through a repeater data source in a
// client process of its own: the process lives to the end, and each text gets an answer (a result or
// an error).
TEST(TextFuzz, AdaptedDriverLivesThroughEveryRewrittenText) {
  test::PostgresServer& server = test::PostgresServer::shared();
  server.start();
  test::OdbcSandbox sandbox;
  test::addPsqlOdbcSources(sandbox, server, {{"ConnSettings", "SET statement_timeout=10000"}});

  TextSource src(14, kEscapeTokens);
  // The known crashing text goes first; the random ones follow.
  std::vector<std::string> texts = {crashedPsqlOdbcOnce()};
  // Each random text holds up to 60 escape-heavy tokens.
  for (std::size_t it = 0, n = iterations(400); it < n; ++it) texts.push_back(src.text(60));
  const std::filesystem::path file = sandbox.dir() / "texts";
  {
    std::string records;
    for (const std::string& text : texts) {
      const auto size = static_cast<std::uint32_t>(text.size());
      records.append(reinterpret_cast<const char*>(&size), sizeof size);
      records += text;
    }
    std::FILE* out = std::fopen(file.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(std::fwrite(records.data(), 1, records.size(), out), records.size());
    std::fclose(out);
  }
  // The ctypes prelude supplies connect() and odbc. Each text's index is printed before it runs,
  // so the last index printed names the text a crashed process was on.
  const std::string script = std::string(test::kCtypesOdbc) + R"PY(
import struct
stmt = connect(sys.argv[1])
data = open(sys.argv[2], 'rb').read()
at = index = 0
while at < len(data):
    size, = struct.unpack_from('<I', data, at); at += 4
    text = data[at:at + size]; at += size
    print('text', index, flush=True)
    print('rc', odbc.SQLExecDirect(stmt, text, size), flush=True)
    odbc.SQLFreeStmt(stmt, 0)
    index += 1
print('done', index)
)PY";
  // The two repeater data sources, run one after the other in separate processes.
  for (const char* dataSource : {"rep_pgw", "rep_pga"}) {
    SCOPED_TRACE(dataSource);
    const std::string connection = std::string("DSN=") + dataSource + ";" + server.odbcCredentials();
    const test::ChildResult r = sandbox.run({"/usr/bin/python3", "-c", script, connection, file.string()}, {}, 600);
    // The text the process was given last, when it did not live to the end.
    const std::size_t last = r.out.rfind("text ");
    // The index after the last "text " printed, or 0 if none was printed.
    const std::size_t index = last == std::string::npos ? 0 : std::strtoull(r.out.c_str() + last + 5, nullptr, 10);
    // On a non-zero exit the message shows the text the process died on.
    ASSERT_EQ(r.exitCode, 0) << r.err.substr(0, 2000)
                             << "\nlast text: " << shown(texts[std::min(index, texts.size() - 1)]);
    // "done" with the full count means that every text ran.
    EXPECT_TRUE(test::contains(r.out, "done " + std::to_string(texts.size()) + "\n")) << r.out.substr(0, 2000);
    // The crash text must end in SQL_ERROR (-1) and not take the process down.
    EXPECT_TRUE(test::contains(r.out, "text 0\nrc -1\n")) << r.out.substr(0, 200);
    // Every return code must be one of four plain results; a failure names the text printed just
    // before that rc line.
    for (std::size_t at = r.out.find("\nrc "); at != std::string::npos; at = r.out.find("\nrc ", at + 1)) {
      const long rc = std::strtol(r.out.c_str() + at + 4, nullptr, 10);
      EXPECT_TRUE(rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO || rc == SQL_ERROR || rc == SQL_NO_DATA)
          << rc << " for " << shown(texts[std::strtoull(r.out.c_str() + r.out.rfind("text ", at) + 5, nullptr, 10)]);
    }
  }
}

}  // namespace
}  // namespace tarnwell
