#include "postgres/PostgresEscapeRewriter.h"

#include <algorithm>
#include <array>
#include <boost/xpressive/xpressive.hpp>
#include <vector>

#include "framework/text/SqlTextScanner.h"
#include "framework/text/TextUtil.h"
#include "mysqlfront/CatalogQualifiers.h"
#include "postgres/OdbcScalarFunctions.h"

namespace tarnwell {

namespace {

namespace xp = boost::xpressive;

struct BraceLiteral {
  const char* pattern;
  const char* format;
};

// Dates and times a client writes in braces without an escape keyword. Each pattern must match the
// whole brace group.
constexpr BraceLiteral kBraceLiterals[] = {
    {"[{][ \n\r\t]*([0-9]{1,2})/([0-9]{1,2})/([0-9]{4})[ \n\r\t]*[}]", "DATE '$3-$1-$2'"},
    {"[{][ \n\r\t]*([0-9]{1,2})/([0-9]{1,2})/([8-9][0-9])[ \n\r\t]*[}]", "DATE '19$3-$1-$2'"},
    {"[{][ \n\r\t]*([0-9]{1,2})/([0-9]{1,2})/([0-7][0-9])[ \n\r\t]*[}]", "DATE '20$3-$1-$2'"},
    {"[{][ \n\r\t]*([0-9]{1,2}):([0-9]{1,2})(:[0-9]{1,2})?([.][0-9]{1,5})?[ \n\r\t]*[}]", "TIME '$1:$2$3'"},
    {"[{][ \n\r\t]*([0-9]{1,2})/([0-9]{1,2})/([0-9]{4})[ \n\r\t]*([0-9]{1,2}):([0-9]{1,2})(:[0-9]{1,2})?[ \n\r\t]*[}]",
     "TIMESTAMP '$3-$1-$2 $4:$5$6'"},
    {"[{][ \n\r\t]*([0-9]{4})-([0-9]{1,2})-([0-9]{1,2})[ \n\r\t]*([0-9]{1,2}):([0-9]{1,2})(:[0-9]{1,2})?[ \n\r\t]*[}]",
     "TIMESTAMP '$1-$2-$3 $4:$5$6'"},
    {"[{][ \n\r\t]*([0-9]{1,2})/([0-9]{1,2})/([8-9][0-9])[ \n\r\t]*([0-9]{1,2}):([0-9]{1,2})(:[0-9]{1,2})?[ "
     "\n\r\t]*[}]",
     "TIMESTAMP '19$3-$1-$2 $4:$5$6'"},
    {"[{][ \n\r\t]*([0-9]{1,2})/([0-9]{1,2})/([0-7][0-9])[ \n\r\t]*([0-9]{1,2}):([0-9]{1,2})(:[0-9]{1,2})?[ "
     "\n\r\t]*[}]",
     "TIMESTAMP '20$3-$1-$2 $4:$5$6'"},
    // A year-first date alone reads as what it plainly means.
    {"[{][ \n\r\t]*([0-9]{4})-([0-9]{1,2})-([0-9]{1,2})[ \n\r\t]*[}]", "DATE '$1-$2-$3'"},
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

// Nested escapes deeper than this are left as written rather than followed further.
constexpr int kMaxDepth = 64;

class EscapeTranslator {
 public:
  EscapeTranslator(std::string_view text, SqlTextRules rules, CallEscapes calls)
      : text_(text), rules_(rules), calls_(calls) {
    matchPairs();
  }

  std::string run() {
    std::string out;
    out.reserve(text_.size() + 16);
    translate(0, text_.size(), out, 0);
    return out;
  }

 private:
  struct Pair {
    std::size_t open;
    std::size_t close;  // npos: never closed
  };

  // Where each brace and parenthesis outside regions closes, found in one pass.
  void matchPairs() {
    std::vector<std::size_t> braces;
    std::vector<std::size_t> parens;
    SqlTextScanner scanner(text_, rules_);
    SqlToken t;
    while (scanner.next(t)) {
      if (t.kind != SqlTokenKind::Symbol) continue;
      if (t.symbol == '{') {
        braces.push_back(braces_.size());
        braces_.push_back({t.begin, std::string_view::npos});
      } else if (t.symbol == '}' && !braces.empty()) {
        braces_[braces.back()].close = t.begin;
        braces.pop_back();
      } else if (t.symbol == '(') {
        parens.push_back(parens_.size());
        parens_.push_back({t.begin, std::string_view::npos});
      } else if (t.symbol == ')' && !parens.empty()) {
        parens_[parens.back()].close = t.begin;
        parens.pop_back();
      }
    }
  }

  static std::size_t closeOf(const std::vector<Pair>& pairs, std::size_t open) {
    const auto it =
        std::lower_bound(pairs.begin(), pairs.end(), open, [](const Pair& p, std::size_t at) { return p.open < at; });
    return it != pairs.end() && it->open == open ? it->close : std::string_view::npos;
  }

  // The next significant token at or after `from`, before `end`; false when none.
  bool significantFrom(std::size_t from, std::size_t end, SqlToken& t) const {
    SqlTextScanner scanner(text_, rules_);
    scanner.seek(from);
    while (scanner.position() < end && scanner.next(t))
      if (t.isSignificant()) return t.end <= end;
    return false;
  }

  std::string_view textOf(const SqlToken& t) const { return text_.substr(t.begin, t.size()); }

  // The text of [begin, end) with its escapes translated. The braces outside regions are known from
  // matchPairs: the bytes between them are copied as they stand, without reading them again.
  void translate(std::size_t begin, std::size_t end, std::string& out, int depth) {
    std::size_t copied = begin;
    auto brace = std::lower_bound(braces_.begin(), braces_.end(), begin,
                                  [](const Pair& p, std::size_t at) { return p.open < at; });
    for (; brace != braces_.end() && brace->open < end; ++brace) {
      // A brace inside an escape translated just now went with it.
      if (brace->open < copied) continue;
      out.append(text_, copied, brace->open - copied);
      copied = brace->open;
      if (depth < kMaxDepth) {
        const std::size_t after = translateEscape(brace->open, end, out, depth + 1);
        if (after != std::string_view::npos) {
          copied = after;
          continue;
        }
      }
      out += '{';
      copied = brace->open + 1;
    }
    if (end > copied) out.append(text_, copied, end - copied);
  }

  std::string translated(std::size_t begin, std::size_t end, int depth) {
    std::string out;
    translate(begin, end, out, depth);
    return out;
  }

  // Translates the escape whose "{" stands at `brace`; returns where the text goes on, or npos when
  // the braces hold nothing this knows (they then stay as written).
  std::size_t translateEscape(std::size_t brace, std::size_t limit, std::string& out, int depth) {
    const std::size_t close = closeOf(braces_, brace);
    if (close == std::string_view::npos || close >= limit) return std::string_view::npos;
    SqlToken key;
    if (!significantFrom(brace + 1, close, key)) return std::string_view::npos;
    if (key.kind != SqlTokenKind::Word) return translateBraceLiteral(brace, close, out);

    const std::string_view word = textOf(key);
    // What follows the keyword, one blank after it dropped.
    std::size_t rest = key.end;
    if (rest < close && (text_[rest] == ' ' || text_[rest] == '\t' || text_[rest] == '\n' || text_[rest] == '\r'))
      ++rest;
    if (equalsNoCase(word, "d") || equalsNoCase(word, "t") || equalsNoCase(word, "ts")) {
      out += equalsNoCase(word, "d") ? "DATE " : (equalsNoCase(word, "t") ? "TIME " : "TIMESTAMP ");
      translate(rest, close, out, depth);
    } else if (equalsNoCase(word, "fn")) {
      translateFunction(rest, close, out, depth);
    } else if (equalsNoCase(word, "oj")) {
      translate(rest, close, out, depth);
    } else if (equalsNoCase(word, "escape")) {
      out += "ESCAPE ";
      translate(rest, close, out, depth);
    } else if (equalsNoCase(word, "interval")) {
      out += "INTERVAL ";
      translate(rest, close, out, depth);
    } else if (equalsNoCase(word, "call")) {
      if (calls_ == CallEscapes::Kept) return std::string_view::npos;
      translateCall(rest, close, out, depth);
    } else {
      return std::string_view::npos;
    }
    return close + 1;
  }

  std::size_t translateBraceLiteral(std::size_t brace, std::size_t close, std::string& out) const {
    const std::string group(text_.substr(brace, close + 1 - brace));
    const auto& regexes = braceLiteralRegexes();
    for (std::size_t k = 0; k < kBraceLiteralCount; ++k) {
      if (!xp::regex_match(group, regexes[k])) continue;
      out += xp::regex_replace(group, regexes[k], std::string(kBraceLiterals[k].format));
      return close + 1;
    }
    return std::string_view::npos;
  }

  // {call p(args)} runs the function and returns its rows; {call p} calls it without arguments.
  void translateCall(std::size_t begin, std::size_t end, std::string& out, int depth) {
    out += "SELECT * FROM ";
    std::string call = translated(begin, end, depth);
    while (!call.empty() && isSqlSpace(call.back())) call.pop_back();
    const bool hasArguments = !call.empty() && call.back() == ')';
    out += call;
    if (!hasArguments) out += "()";
  }

  // {fn name(args)}: the function in PostgreSQL's words when the table knows it; else the call as
  // written, its arguments translated.
  void translateFunction(std::size_t begin, std::size_t end, std::string& out, int depth) {
    SqlToken name;
    SqlToken open;
    if (!significantFrom(begin, end, name) || name.kind != SqlTokenKind::Word ||
        !significantFrom(name.end, end, open) || !open.isSymbol('(')) {
      translate(begin, end, out, depth);
      return;
    }
    const std::size_t close = closeOf(parens_, open.begin);
    SqlToken after;
    if (close == std::string_view::npos || close >= end || significantFrom(close + 1, end, after)) {
      translate(begin, end, out, depth);
      return;
    }
    // The arguments between the commas at the call's own level.
    std::vector<ScalarArgument> args;
    std::vector<std::pair<std::size_t, std::size_t>> ranges;
    {
      SqlTextScanner scanner(text_, rules_);
      scanner.seek(open.end);
      SqlToken t;
      std::size_t argStart = open.end;
      int level = 0;
      while (scanner.position() < close && scanner.next(t)) {
        if (t.isSymbol('(') || t.isSymbol('{')) {
          ++level;
        } else if (t.isSymbol(')') || t.isSymbol('}')) {
          --level;
        } else if (t.isSymbol(',') && level == 0) {
          ranges.emplace_back(argStart, t.begin);
          argStart = t.end;
        }
      }
      ranges.emplace_back(argStart, close);
    }
    for (const auto& [b, e] : ranges) {
      ScalarArgument arg;
      arg.text = translated(b, e, depth);
      const auto first = arg.text.find_first_not_of(" \t\r\n");
      const auto last = arg.text.find_last_not_of(" \t\r\n");
      arg.text = first == std::string::npos ? std::string() : arg.text.substr(first, last - first + 1);
      arg.simple = isSimple(b, e);
      args.push_back(std::move(arg));
    }
    if (args.size() == 1 && args[0].text.empty()) args.clear();
    if (const auto mapped = translateScalarFunction(textOf(name), args)) {
      out += *mapped;
      return;
    }
    translate(begin, end, out, depth);
  }

  // A lone name, dotted name or literal: safe to write twice or out of order.
  bool isSimple(std::size_t begin, std::size_t end) const {
    SqlTextScanner scanner(text_, rules_);
    scanner.seek(begin);
    SqlToken t;
    std::size_t parts = 0;
    while (scanner.position() < end && scanner.next(t)) {
      if (!t.isSignificant()) continue;
      switch (t.kind) {
        case SqlTokenKind::Word:
        case SqlTokenKind::QuotedIdentifier:
        case SqlTokenKind::Number:
        case SqlTokenKind::String: ++parts; break;
        case SqlTokenKind::Symbol:
          if (t.symbol != '.') return false;
          break;
        default: return false;
      }
    }
    return parts > 0;
  }

  std::string_view text_;
  SqlTextRules rules_;
  CallEscapes calls_;
  std::vector<Pair> braces_;
  std::vector<Pair> parens_;
};

}  // namespace

std::string rewritePostgresEscapes(std::string_view input, SqlTextRules rules, CallEscapes calls) {
  std::string text = stripCatalogQualifiers(input, 2, rules);
  if (text.find('{') == std::string::npos) return text;
  return EscapeTranslator(text, rules, calls).run();
}

}  // namespace tarnwell
