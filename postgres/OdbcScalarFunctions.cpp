#include "postgres/OdbcScalarFunctions.h"

#include <algorithm>
#include <array>

#include "framework/text/TextUtil.h"

namespace tarnwell {
namespace {

constexpr std::uint32_t kString = 50;    // SQL_STRING_FUNCTIONS
constexpr std::uint32_t kNumeric = 49;   // SQL_NUMERIC_FUNCTIONS
constexpr std::uint32_t kSystem = 51;    // SQL_SYSTEM_FUNCTIONS
constexpr std::uint32_t kTimedate = 52;  // SQL_TIMEDATE_FUNCTIONS
constexpr std::uint32_t kConvert = 48;   // SQL_CONVERT_FUNCTIONS

// Forms that need the argument only as a value take it through a cast where PostgreSQL would otherwise
// not know its type: a parameter arrives as a quoted literal of unknown type, and EXTRACT(YEAR FROM '...')
// has no single reading.
constexpr OdbcScalarFunction kFunctions[] = {
    {"ABS", 1, 1, "abs($1)", kNumeric, 0x1},
    {"ACOS", 1, 1, "acos($1)", kNumeric, 0x2},
    {"ASCII", 1, 1, "ascii($1)", kString, 0x2000},
    {"ASIN", 1, 1, "asin($1)", kNumeric, 0x4},
    {"ATAN", 1, 1, "atan($1)", kNumeric, 0x8},
    {"ATAN2", 2, 2, "atan2($1, $2)", kNumeric, 0x10},
    {"BIT_LENGTH", 1, 1, "bit_length($1)", kString, 0x80000},
    {"CEILING", 1, 1, "ceiling($1)", kNumeric, 0x20},
    {"CHAR", 1, 1, "chr($1)", kString, 0x4000},
    {"CHARACTER_LENGTH", 1, 1, "char_length($1)", kString, 0x200000},
    {"CHAR_LENGTH", 1, 1, "char_length($1)", kString, 0x100000},
    // A NULL part makes the whole NULL, as in MySQL and standard SQL.
    {"CONCAT", 2, 2, "(CAST($1 AS text) || CAST($2 AS text))", kString, 0x1},
    {"CONVERT", 2, 2, "", kConvert, 0x1},  // the target type decides: convertForm
    {"COS", 1, 1, "cos($1)", kNumeric, 0x40},
    {"COT", 1, 1, "cot($1)", kNumeric, 0x80},
    {"CURDATE", 0, 0, "current_date", kTimedate, 0x2},
    {"CURRENT_DATE", 0, 0, "current_date", kTimedate, 0x20000},
    {"CURRENT_TIME", 0, 1, "", kTimedate, 0x40000},       // localtime, with the precision when given
    {"CURRENT_TIMESTAMP", 0, 1, "", kTimedate, 0x80000},  // localtimestamp, likewise
    {"CURTIME", 0, 0, "localtime(0)", kTimedate, 0x200},
    {"DATABASE", 0, 0, "current_database()", kSystem, 0x2},
    {"DAYNAME", 1, 1, "to_char(CAST($1 AS timestamp), 'FMDay')", kTimedate, 0x8000},
    {"DAYOFMONTH", 1, 1, "CAST(EXTRACT(DAY FROM CAST($1 AS timestamp)) AS integer)", kTimedate, 0x4},
    {"DAYOFWEEK", 1, 1, "(CAST(EXTRACT(DOW FROM CAST($1 AS timestamp)) AS integer) + 1)", kTimedate, 0x8},
    {"DAYOFYEAR", 1, 1, "CAST(EXTRACT(DOY FROM CAST($1 AS timestamp)) AS integer)", kTimedate, 0x10},
    {"DEGREES", 1, 1, "degrees($1)", kNumeric, 0x40000},
    {"EXP", 1, 1, "exp($1)", kNumeric, 0x100},
    {"EXTRACT", 1, 1, "extract($1)", kTimedate, 0x100000},  // EXTRACT(field FROM value) as SQL writes it
    {"FLOOR", 1, 1, "floor($1)", kNumeric, 0x200},
    {"HOUR", 1, 1, "CAST(EXTRACT(HOUR FROM CAST($1 AS time)) AS integer)", kTimedate, 0x400},
    {"IFNULL", 2, 2, "coalesce($1, $2)", kSystem, 0x4},
    {"INSERT", 4, 4, "overlay(CAST($1 AS text) placing CAST($4 AS text) from $2 for $3)", kString, 0x2},
    {"LCASE", 1, 1, "lower($1)", kString, 0x40},
    {"LEFT", 2, 2, "left($1, $2)", kString, 0x4},
    // ODBC counts the characters without trailing blanks.
    {"LENGTH", 1, 1, "char_length(rtrim(CAST($1 AS text)))", kString, 0x10},
    {"LOCATE", 2, 2, "strpos($2, $1)", kString, 0x10000},
    {"LOCATE", 3, 3, "CASE WHEN strpos(substr($2, $3), $1) > 0 THEN strpos(substr($2, $3), $1) + $3 - 1 ELSE 0 END",
     kString, 0x20},
    {"LOG", 1, 1, "ln($1)", kNumeric, 0x400},
    {"LOG10", 1, 1, "log($1)", kNumeric, 0x80000},
    {"LTRIM", 1, 1, "ltrim($1)", kString, 0x8},
    {"MINUTE", 1, 1, "CAST(EXTRACT(MINUTE FROM CAST($1 AS time)) AS integer)", kTimedate, 0x800},
    {"MOD", 2, 2, "mod($1, $2)", kNumeric, 0x800},
    {"MONTH", 1, 1, "CAST(EXTRACT(MONTH FROM CAST($1 AS timestamp)) AS integer)", kTimedate, 0x20},
    {"MONTHNAME", 1, 1, "to_char(CAST($1 AS timestamp), 'FMMonth')", kTimedate, 0x10000},
    {"NOW", 0, 0, "localtimestamp(0)", kTimedate, 0x1},
    {"OCTET_LENGTH", 1, 1, "octet_length($1)", kString, 0x400000},
    {"PI", 0, 0, "pi()", kNumeric, 0x10000},
    {"POSITION", 1, 1, "position($1)", kString, 0x800000},  // POSITION(a IN b) as SQL writes it
    {"POWER", 2, 2, "power($1, $2)", kNumeric, 0x100000},
    {"QUARTER", 1, 1, "CAST(EXTRACT(QUARTER FROM CAST($1 AS timestamp)) AS integer)", kTimedate, 0x40},
    {"RADIANS", 1, 1, "radians($1)", kNumeric, 0x200000},
    {"RAND", 0, 0, "random()", kNumeric, 0x20000},
    // The seed is any integer; setseed takes a value between -1 and 1.
    {"RAND", 1, 1,
     "(SELECT random() FROM (SELECT setseed(mod(CAST($1 AS bigint), 2147483647) / 2147483647.0)) AS odbc_seed)",
     kNumeric, 0x20000},
    {"REPEAT", 2, 2, "repeat($1, $2)", kString, 0x80},
    {"REPLACE", 3, 3, "replace($1, $2, $3)", kString, 0x100},
    {"RIGHT", 2, 2, "right($1, $2)", kString, 0x200},
    {"ROUND", 1, 1, "round($1)", kNumeric, 0x400000},
    // PostgreSQL rounds to a number of places only in numeric arithmetic.
    {"ROUND", 2, 2, "round(CAST($1 AS numeric), $2)", kNumeric, 0x400000},
    {"RTRIM", 1, 1, "rtrim($1)", kString, 0x400},
    {"SECOND", 1, 1, "CAST(floor(EXTRACT(SECOND FROM CAST($1 AS time))) AS integer)", kTimedate, 0x1000},
    {"SIGN", 1, 1, "sign($1)", kNumeric, 0x1000},
    {"SIN", 1, 1, "sin($1)", kNumeric, 0x2000},
    // The four-character code of the standard algorithm: letters coded by sound, neighbours with the
    // same code (also across H and W) once, vowels dropped after the first letter, padded with zeros.
    {"SOUNDEX", 1, 1,
     "(SELECT CASE WHEN odbc_letters = '' THEN '' ELSE rpad(left(odbc_letters, 1) || "
     "regexp_replace(substr(regexp_replace(translate(odbc_letters, 'AEIOUYHWBFPVCGJKQSXZDTLMNR', "
     "'00000099111122222222334556'), E'(\\\\d)(9*\\\\1)+', E'\\\\1', 'g'), 2), '[09]', '', 'g'), 4, '0') END "
     "FROM (SELECT regexp_replace(upper(CAST($1 AS text)), '[^A-Z]', '', 'g') AS odbc_letters) AS odbc_soundex)",
     kString, 0x20000},
    {"SPACE", 1, 1, "repeat(' ', $1)", kString, 0x40000},
    {"SQRT", 1, 1, "sqrt($1)", kNumeric, 0x4000},
    {"SUBSTRING", 2, 2, "substr($1, $2)", kString, 0x800},
    {"SUBSTRING", 3, 3, "substr($1, $2, $3)", kString, 0x800},
    {"TAN", 1, 1, "tan($1)", kNumeric, 0x8000},
    {"TIMESTAMPADD", 3, 3, "", kTimedate, 0x2000},   // the interval decides: timestampAddForm
    {"TIMESTAMPDIFF", 3, 3, "", kTimedate, 0x4000},  // likewise: timestampDiffForm
    {"TRUNCATE", 2, 2, "trunc(CAST($1 AS numeric), $2)", kNumeric, 0x800000},
    {"UCASE", 1, 1, "upper($1)", kString, 0x1000},
    {"USER", 0, 0, "current_user", kSystem, 0x1},
    {"WEEK", 1, 1, "CAST(EXTRACT(WEEK FROM CAST($1 AS timestamp)) AS integer)", kTimedate, 0x80},
    {"YEAR", 1, 1, "CAST(EXTRACT(YEAR FROM CAST($1 AS timestamp)) AS integer)", kTimedate, 0x100},
};

constexpr bool lessByName(const OdbcScalarFunction& a, const OdbcScalarFunction& b) {
  return a.name < b.name || (a.name == b.name && a.minArgs < b.minArgs);
}
static_assert(std::is_sorted(std::begin(kFunctions), std::end(kFunctions), lessByName));

// ODBC's SQL type names as CONVERT takes them, and the PostgreSQL type of each.
struct ConvertTarget {
  std::string_view odbcName;
  std::string_view postgresType;
};
constexpr ConvertTarget kConvertTargets[] = {
    {"SQL_BIGINT", "bigint"},
    {"SQL_BINARY", "bytea"},
    {"SQL_BIT", "boolean"},
    {"SQL_CHAR", "varchar"},  // a bare char is char(1) in PostgreSQL and would cut the value
    {"SQL_DATE", "date"},
    {"SQL_DECIMAL", "numeric"},
    {"SQL_DOUBLE", "double precision"},
    {"SQL_FLOAT", "double precision"},
    {"SQL_GUID", "uuid"},
    {"SQL_INTEGER", "integer"},
    {"SQL_LONGVARBINARY", "bytea"},
    {"SQL_LONGVARCHAR", "text"},
    {"SQL_NUMERIC", "numeric"},
    {"SQL_REAL", "real"},
    {"SQL_SMALLINT", "smallint"},
    {"SQL_TIME", "time"},
    {"SQL_TIMESTAMP", "timestamp"},
    {"SQL_TINYINT", "smallint"},
    {"SQL_TYPE_DATE", "date"},
    {"SQL_TYPE_TIME", "time"},
    {"SQL_TYPE_TIMESTAMP", "timestamp"},
    {"SQL_VARBINARY", "bytea"},
    {"SQL_VARCHAR", "varchar"},
    {"SQL_WCHAR", "varchar"},
    {"SQL_WLONGVARCHAR", "text"},
    {"SQL_WVARCHAR", "varchar"},
};

std::optional<std::string> convertForm(std::string_view target) {
  for (const ConvertTarget& t : kConvertTargets)
    if (equalsNoCase(target, t.odbcName)) return "CAST($1 AS " + std::string(t.postgresType) + ")";
  return std::nullopt;
}

// The interval of TIMESTAMPADD and TIMESTAMPDIFF, with or without ODBC's SQL_TSI_ prefix.
enum class Interval { FracSecond, Second, Minute, Hour, Day, Week, Month, Quarter, Year };

std::optional<Interval> intervalOf(std::string_view word) {
  constexpr std::string_view kPrefix = "SQL_TSI_";
  if (word.size() > kPrefix.size() && equalsNoCase(word.substr(0, kPrefix.size()), kPrefix))
    word.remove_prefix(kPrefix.size());
  struct Name {
    std::string_view name;
    Interval interval;
  };
  static constexpr Name kNames[] = {
      {"FRAC_SECOND", Interval::FracSecond},
      {"MICROSECOND", Interval::FracSecond},
      {"SECOND", Interval::Second},
      {"MINUTE", Interval::Minute},
      {"HOUR", Interval::Hour},
      {"DAY", Interval::Day},
      {"WEEK", Interval::Week},
      {"MONTH", Interval::Month},
      {"QUARTER", Interval::Quarter},
      {"YEAR", Interval::Year},
  };
  for (const Name& n : kNames)
    if (equalsNoCase(word, n.name)) return n.interval;
  return std::nullopt;
}

std::string timestampAddForm(Interval interval) {
  // The count comes before the timestamp, as the client wrote them.
  switch (interval) {
    case Interval::FracSecond: return "(($2) / 1000.0 * INTERVAL '1 microsecond' + CAST($3 AS timestamp))";
    case Interval::Second: return "(($2) * INTERVAL '1 second' + CAST($3 AS timestamp))";
    case Interval::Minute: return "(($2) * INTERVAL '1 minute' + CAST($3 AS timestamp))";
    case Interval::Hour: return "(($2) * INTERVAL '1 hour' + CAST($3 AS timestamp))";
    case Interval::Day: return "(($2) * INTERVAL '1 day' + CAST($3 AS timestamp))";
    case Interval::Week: return "(($2) * INTERVAL '1 week' + CAST($3 AS timestamp))";
    case Interval::Month: return "(($2) * INTERVAL '1 month' + CAST($3 AS timestamp))";
    case Interval::Quarter: return "(($2) * INTERVAL '3 month' + CAST($3 AS timestamp))";
    case Interval::Year: return "(($2) * INTERVAL '1 year' + CAST($3 AS timestamp))";
  }
  return {};
}

// Whole intervals from the first timestamp to the second, cut toward zero. The first minus the second
// keeps the arguments in their order; the sign is turned afterwards.
std::string timestampDiffForm(Interval interval) {
  const std::string seconds = "EXTRACT(EPOCH FROM (CAST($2 AS timestamp) - CAST($3 AS timestamp)))";
  auto bySeconds = [&](const char* perUnit) { return "CAST(trunc(" + seconds + " / -" + perUnit + ") AS bigint)"; };
  auto byMonths = [](const char* perUnit) {
    return std::string("(SELECT CAST(trunc(-(EXTRACT(YEAR FROM odbc_age) * 12 + EXTRACT(MONTH FROM odbc_age)) / ") +
           perUnit +
           ") AS bigint) FROM (SELECT age(CAST($2 AS timestamp), CAST($3 AS timestamp)) AS odbc_age) AS "
           "odbc_diff)";
  };
  switch (interval) {
    case Interval::FracSecond: return "CAST(" + seconds + " * -1000000000 AS bigint)";
    case Interval::Second: return bySeconds("1");
    case Interval::Minute: return bySeconds("60");
    case Interval::Hour: return bySeconds("3600");
    case Interval::Day: return bySeconds("86400");
    case Interval::Week: return bySeconds("604800");
    case Interval::Month: return byMonths("1");
    case Interval::Quarter: return byMonths("3");
    case Interval::Year: return byMonths("12");
  }
  return {};
}

// The form's references to arguments, in order: 1-based numbers, 0 for $*.
struct Piece {
  std::string_view literal;
  int argument = -1;  // -1: none; 0: all; k: the k-th
};

std::vector<Piece> piecesOf(std::string_view form) {
  std::vector<Piece> pieces;
  std::size_t start = 0;
  for (std::size_t i = 0; i + 1 < form.size(); ++i) {
    if (form[i] != '$') continue;
    const char c = form[i + 1];
    int argument = -1;
    if (c == '*')
      argument = 0;
    else if (c >= '1' && c <= '9')
      argument = c - '0';
    if (argument < 0) continue;
    pieces.push_back({form.substr(start, i - start), -1});
    pieces.push_back({{}, argument});
    start = i + 2;
    ++i;
  }
  pieces.push_back({form.substr(start), -1});
  return pieces;
}

std::string expand(const std::vector<Piece>& pieces, std::span<const ScalarArgument> args, bool byName) {
  std::string out;
  for (const Piece& p : pieces) {
    if (p.argument < 0) {
      out.append(p.literal);
    } else if (p.argument == 0) {
      for (std::size_t k = 0; k < args.size(); ++k) {
        if (k > 0) out += ", ";
        out += byName ? "odbc_arg" + std::to_string(k + 1) : args[k].text;
      }
    } else if (byName) {
      out += "odbc_arg" + std::to_string(p.argument);
    } else {
      out += args[static_cast<std::size_t>(p.argument - 1)].text;
    }
  }
  return out;
}

}  // namespace

std::span<const OdbcScalarFunction> odbcScalarFunctions() noexcept { return kFunctions; }

std::optional<std::string> translateScalarFunction(std::string_view name, std::span<const ScalarArgument> args) {
  const OdbcScalarFunction* row = nullptr;
  for (const OdbcScalarFunction& f : kFunctions) {
    if (equalsNoCase(name, f.name) && args.size() >= f.minArgs && args.size() <= f.maxArgs) {
      row = &f;
      break;
    }
  }
  if (row == nullptr) return std::nullopt;

  std::string form(row->form);
  if (row->name == "CONVERT") {
    const auto converted = convertForm(args[1].text);
    if (!converted) return std::nullopt;
    form = *converted;
  } else if (row->name == "TIMESTAMPADD" || row->name == "TIMESTAMPDIFF") {
    const auto interval = intervalOf(args[0].text);
    if (!interval) return std::nullopt;
    form = row->name == "TIMESTAMPADD" ? timestampAddForm(*interval) : timestampDiffForm(*interval);
  } else if (row->name == "CURRENT_TIME") {
    form = args.empty() ? "localtime" : "localtime($1)";
  } else if (row->name == "CURRENT_TIMESTAMP") {
    form = args.empty() ? "localtimestamp" : "localtimestamp($1)";
  }

  const std::vector<Piece> pieces = piecesOf(form);
  // An argument that is more than a lone name or literal is written once and in its place; when the
  // form would repeat, drop or reorder one, the arguments are computed once in a subquery instead.
  std::vector<std::size_t> written;
  for (const Piece& p : pieces) {
    if (p.argument == 0) {
      for (std::size_t k = 0; k < args.size(); ++k)
        if (!args[k].simple) written.push_back(k);
    } else if (p.argument > 0) {
      const auto k = static_cast<std::size_t>(p.argument - 1);
      if (k >= args.size()) return std::nullopt;
      if (!args[k].simple) written.push_back(k);
    }
  }
  std::vector<std::size_t> expected;
  for (std::size_t k = 0; k < args.size(); ++k)
    if (!args[k].simple) expected.push_back(k);
  if (written == expected) return expand(pieces, args, false);

  std::string out = "(SELECT " + expand(pieces, args, true) + " FROM (SELECT ";
  for (std::size_t k = 0; k < args.size(); ++k) {
    if (k > 0) out += ", ";
    out += args[k].text + " AS odbc_arg" + std::to_string(k + 1);
  }
  out += ") AS odbc_args)";
  return out;
}

}  // namespace tarnwell
