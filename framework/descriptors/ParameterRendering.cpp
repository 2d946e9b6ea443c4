#include "framework/descriptors/ParameterRendering.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <limits>

#include "framework/descriptors/Descriptor.h"
#include "framework/descriptors/DescriptorRecord.h"
#include "framework/descriptors/ParameterBinding.h"
#include "framework/diagnostics/DiagnosticHeader.h"
#include "framework/SqlTypes.h"
#include "framework/text/DriverText.h"
#include "framework/text/TextEncoding.h"
#include "framework/trace/TraceTarget.h"
#include "framework/trace/TraceValueNames.h"

namespace tarnwell {

namespace {

using Outcome = RenderedParameter::Outcome;

// What the SQL type a parameter was bound as can take: its family, characters for every SQL type
// this driver does not know.
using Target = ValueFamily;

constexpr Target targetOf(SQLSMALLINT sqlType) noexcept { return sqlTypeFamily(sqlType); }

constexpr bool isNumberTarget(Target t) noexcept { return t == Target::ExactNumber || t == Target::ApproximateNumber; }

// The unit of a single-field interval type; null for the others.
constexpr const char* singleFieldUnit(SQLSMALLINT intervalType) noexcept {
  switch (intervalType) {
    case SQL_INTERVAL_YEAR: return "years";
    case SQL_INTERVAL_MONTH: return "months";
    case SQL_INTERVAL_DAY: return "days";
    case SQL_INTERVAL_HOUR: return "hours";
    case SQL_INTERVAL_MINUTE: return "minutes";
    case SQL_INTERVAL_SECOND: return "seconds";
    default: return nullptr;
  }
}

RenderedParameter value(ParameterKind kind, SQLSMALLINT sqlType, std::string text) {
  RenderedParameter v;
  v.outcome = Outcome::Value;
  v.kind = kind;
  v.sqlType = sqlType;
  v.text = std::move(text);
  return v;
}

RenderedParameter refused(const ParameterSource& s, const char* state, std::string message) {
  RenderedParameter v;
  v.outcome = Outcome::Refused;
  v.sqlType = s.sqlType;
  v.sqlState = state;
  v.message = "Parameter " + std::to_string(s.number) + ": " + message;
  return v;
}

std::string notConvertibleMessage(SQLSMALLINT cType, SQLSMALLINT sqlType) {
  return "a value of C type " + cTypeName(cType) + " cannot be sent as SQL type " + sqlTypeName(sqlType);
}

RenderedParameter notConvertible(const ParameterSource& s) {
  return refused(s, "07006", notConvertibleMessage(s.cType, s.sqlType));
}

template <class T>
T readValue(const void* address) noexcept {
  // Row-wise bound structures need not align their members.
  T v;
  std::memcpy(&v, address, sizeof(T));
  return v;
}

template <class... Args>
std::string formatText(const char* format, Args... args) {
  char buffer[96];
  const int n = std::snprintf(buffer, sizeof buffer, format, args...);
  return std::string(buffer, n > 0 ? std::min<std::size_t>(static_cast<std::size_t>(n), sizeof buffer - 1) : 0);
}

// ---- numbers ------------------------------------------------------------------------------------

// A character value that may stand bare in SQL as a number: optional sign, digits with at most one
// point, optional exponent; at least one digit before the exponent. Nothing else, not even blanks.
bool isPlainNumber(std::string_view text) noexcept {
  std::size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  std::size_t digits = 0;
  bool point = false;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c >= '0' && c <= '9') {
      ++digits;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  if (digits == 0) return false;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    std::size_t exponentDigits = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
      ++i;
      ++exponentDigits;
    }
    if (exponentDigits == 0) return false;
  }
  return i == text.size();
}

// The fewest digits that read back as the same double or float ("0.1", not 0.10000000000000001:
// a server that reads the text as a decimal gets the number the client holds, as MySQL stores it),
// laid out as printf's %.17g lays out a number: plain from 1e-4 to below 1e17, with an exponent
// beyond, so that a whole number stays one ("1700000000", where the shortest form would be
// 1.7e+09) and every digit shown is one of the shortest (123456789012345680000 is 1.2345678901234568e+20,
// never the binary value's 123456789012345683968). Locale-independent: to_chars never looks at
// LC_NUMERIC.
template <class T>
std::string shortestText(T v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "Infinity" : "-Infinity";
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::scientific);
  const std::string_view scientific(buffer, static_cast<std::size_t>(result.ptr - buffer));
  // -d.ddde+XX
  const std::size_t e = scientific.find('e');
  int exponent = 0;
  const bool negativeExponent = scientific[e + 1] == '-';
  (void)std::from_chars(scientific.data() + e + 2, scientific.data() + scientific.size(), exponent);
  if (negativeExponent) exponent = -exponent;
  if (exponent < -4 || exponent >= 17) return std::string(scientific);
  std::string out;
  out.reserve(24);
  std::string digits;
  for (const char c : scientific.substr(0, e))
    if (c >= '0' && c <= '9') digits += c;
  if (scientific[0] == '-') out += '-';
  if (exponent < 0) {
    out.append("0.").append(static_cast<std::size_t>(-exponent - 1), '0').append(digits);
    return out;
  }
  const auto whole = static_cast<std::size_t>(exponent) + 1;
  if (digits.size() <= whole) return out.append(digits).append(whole - digits.size(), '0');
  return out.append(digits, 0, whole).append(1, '.').append(digits, whole);
}

std::string doubleText(double v) { return shortestText(v); }
std::string floatText(float v) { return shortestText(v); }

// SQL_NUMERIC_STRUCT as a plain decimal ("-123.45"); the precision is not needed to print it.
std::string numericText(const SQL_NUMERIC_STRUCT& v) {
  unsigned __int128 magnitude = 0;
  for (int i = SQL_MAX_NUMERIC_LEN - 1; i >= 0; --i) magnitude = (magnitude << 8) | v.val[i];
  std::string digits;
  do {
    digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(magnitude % 10)));
    magnitude /= 10;
  } while (magnitude != 0);
  const int scale = v.scale;
  if (scale > 0) {
    if (digits.size() <= static_cast<std::size_t>(scale)) digits.insert(0, scale - digits.size() + 1, '0');
    digits.insert(digits.size() - scale, 1, '.');
  } else if (scale < 0 && digits != "0") {
    digits.append(static_cast<std::size_t>(-scale), '0');
  }
  // Sign 1 is positive, 0 negative.
  if (v.sign == 0 && digits.find_first_not_of("0.") != std::string::npos) digits.insert(0, 1, '-');
  return digits;
}

// The text of a value of a fixed-size number type.
std::string numberText(SQLSMALLINT cType, const void* data) {
  switch (cType) {
    case SQL_C_LONG:
    case SQL_C_SLONG: return std::to_string(readValue<std::int32_t>(data));
    case SQL_C_ULONG: return std::to_string(readValue<std::uint32_t>(data));
    case SQL_C_SHORT:
    case SQL_C_SSHORT: return std::to_string(readValue<std::int16_t>(data));
    case SQL_C_USHORT: return std::to_string(readValue<std::uint16_t>(data));
    case SQL_C_UTINYINT: return std::to_string(readValue<std::uint8_t>(data));
    case SQL_C_SBIGINT: return std::to_string(readValue<std::int64_t>(data));
    case SQL_C_UBIGINT: return std::to_string(readValue<std::uint64_t>(data));
    case SQL_C_FLOAT: return floatText(readValue<float>(data));
    case SQL_C_DOUBLE: return doubleText(readValue<double>(data));
    case SQL_C_NUMERIC: return numericText(readValue<SQL_NUMERIC_STRUCT>(data));
    default: return std::to_string(readValue<std::int8_t>(data));  // the tiny integers and SQL_C_BIT
  }
}

// A number for a target that takes numbers: bare when it is a plain one, else (NaN, the
// infinities, text that is no number) a string for the server to read or refuse.
RenderedParameter numberValue(SQLSMALLINT sqlType, Target target, std::string text) {
  if (!isPlainNumber(text)) return value(ParameterKind::Text, sqlType, std::move(text));
  return value(target == Target::Bit ? ParameterKind::Boolean : ParameterKind::Number, sqlType, std::move(text));
}

// ---- dates and times ----------------------------------------------------------------------------

// Years have four digits, zero-padded: a blank inside a literal is another value to most servers.
std::string dateText(int year, unsigned month, unsigned day) { return formatText("%04d-%02u-%02u", year, month, day); }
std::string timeText(unsigned hour, unsigned minute, unsigned second) {
  return formatText("%02u:%02u:%02u", hour, minute, second);
}
// ODBC fractions are nanoseconds: nine digits keep 5 ns from reading as half a second.
std::string timestampText(int year, unsigned month, unsigned day, unsigned hour, unsigned minute, unsigned second,
                          unsigned fraction) {
  return dateText(year, month, day) + ' ' + timeText(hour, minute, second) + formatText(".%09u", fraction);
}

SQL_DATE_STRUCT localToday() noexcept {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  return SQL_DATE_STRUCT{static_cast<SQLSMALLINT>(tm.tm_year + 1900), static_cast<SQLUSMALLINT>(tm.tm_mon + 1),
                         static_cast<SQLUSMALLINT>(tm.tm_mday)};
}

RenderedParameter dateTimeValue(const ParameterSource& s, Target target) {
  const ValueFamily family = cTypeTraits(s.cType).family;
  SQL_TIMESTAMP_STRUCT ts{};
  if (family == ValueFamily::Date) {
    const auto d = readValue<SQL_DATE_STRUCT>(s.data);
    ts.year = d.year;
    ts.month = d.month;
    ts.day = d.day;
  } else if (family == ValueFamily::Time) {
    const auto t = readValue<SQL_TIME_STRUCT>(s.data);
    // A time for a timestamp takes today's date, as ODBC's conversion rules say.
    const SQL_DATE_STRUCT today = target == Target::Timestamp ? localToday() : SQL_DATE_STRUCT{};
    ts = SQL_TIMESTAMP_STRUCT{today.year, today.month, today.day, t.hour, t.minute, t.second, 0};
  } else {
    ts = readValue<SQL_TIMESTAMP_STRUCT>(s.data);
    // A larger fraction would print as more digits and read back as another value.
    if (ts.fraction > 999999999u) return refused(s, "22008", "the timestamp's fraction is more than 999999999 ns");
  }
  const std::string date = dateText(ts.year, ts.month, ts.day);
  const std::string time = timeText(ts.hour, ts.minute, ts.second);
  switch (target) {
    case Target::Character:
      if (family == ValueFamily::Date) return value(ParameterKind::Text, s.sqlType, date);
      if (family == ValueFamily::Time) return value(ParameterKind::Text, s.sqlType, time);
      return value(ParameterKind::Text, s.sqlType,
                   timestampText(ts.year, ts.month, ts.day, ts.hour, ts.minute, ts.second, ts.fraction));
    case Target::Date:
      if (family == ValueFamily::Time) break;
      return value(ParameterKind::Date, s.sqlType, date);
    case Target::Time:
      if (family == ValueFamily::Date) break;
      return value(ParameterKind::Time, s.sqlType, time);
    case Target::Timestamp:
      return value(ParameterKind::Timestamp, s.sqlType,
                   timestampText(ts.year, ts.month, ts.day, ts.hour, ts.minute, ts.second, ts.fraction));
    default: break;
  }
  // A date has no time and a time no date: neither is made up.
  return notConvertible(s);
}

// A character value aimed at a date, time or timestamp may be written as an ODBC escape clause
// ({d '...'}, {t '...'}, {ts '...'}, blanks and letter case free): its quoted text, and the kind
// its keyword names. False for anything else, which goes on as text for the server to read.
bool unwrapDateTimeEscape(std::string_view text, ParameterKind& kind, std::string& inner) {
  std::size_t i = 0;
  auto skipBlanks = [&] {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r')) ++i;
  };
  skipBlanks();
  if (i >= text.size() || text[i] != '{') return false;
  ++i;
  skipBlanks();
  std::size_t letters = 0;
  while (i + letters < text.size() && std::isalpha(static_cast<unsigned char>(text[i + letters]))) ++letters;
  std::string keyword(text.substr(i, letters));
  for (char& c : keyword) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (keyword == "d")
    kind = ParameterKind::Date;
  else if (keyword == "t")
    kind = ParameterKind::Time;
  else if (keyword == "ts")
    kind = ParameterKind::Timestamp;
  else
    return false;
  i += letters;
  skipBlanks();
  if (i >= text.size() || text[i] != '\'') return false;
  std::string quoted;
  for (++i;; ++i) {
    if (i >= text.size()) return false;
    if (text[i] == '\'') {
      if (i + 1 < text.size() && text[i + 1] == '\'') {
        quoted += '\'';
        ++i;
        continue;
      }
      break;
    }
    quoted += text[i];
  }
  ++i;
  skipBlanks();
  if (i >= text.size() || text[i] != '}') return false;
  ++i;
  skipBlanks();
  if (i != text.size()) return false;
  inner = std::move(quoted);
  return true;
}

// ---- intervals ----------------------------------------------------------------------------------

// "-3 days", "4 hours", "0 minutes": a field with its own sign, so that no server setting reads a
// leading sign as belonging to the fields after it.
void appendField(std::string& out, bool negative, std::string_view number, const char* unit) {
  if (!out.empty()) out += ' ';
  if (negative && number.find_first_not_of("0.") != std::string_view::npos) out += '-';
  out.append(number).append(1, ' ').append(unit);
}

// Seconds with their fraction, as many digits as the precision gives and no trailing zeros.
std::string secondsText(SQLUINTEGER second, SQLUINTEGER fraction, int precision) {
  std::string text = std::to_string(second);
  if (fraction == 0 || precision <= 0) return text;
  std::string digits = std::to_string(fraction);
  digits.insert(0, static_cast<std::size_t>(precision) - std::min<std::size_t>(digits.size(), precision), '0');
  while (!digits.empty() && digits.back() == '0') digits.pop_back();
  return text + '.' + digits;
}

RenderedParameter intervalValue(const ParameterSource& s, Target target) {
  const auto iv = readValue<SQL_INTERVAL_STRUCT>(s.data);
  const bool negative = iv.interval_sign != SQL_FALSE;
  const SQLSMALLINT type = s.cType;  // the C interval types share the SQL types' codes
  const bool yearMonth = cTypeTraits(s.cType).family == ValueFamily::YearMonthInterval;
  // Which fields the type has; the others are not read.
  const bool hasYear = type == SQL_INTERVAL_YEAR || type == SQL_INTERVAL_YEAR_TO_MONTH;
  const bool hasMonth = type == SQL_INTERVAL_MONTH || type == SQL_INTERVAL_YEAR_TO_MONTH;
  const bool hasDay =
      type == SQL_INTERVAL_DAY || (type >= SQL_INTERVAL_DAY_TO_HOUR && type <= SQL_INTERVAL_DAY_TO_SECOND);
  const bool hasHour = type == SQL_INTERVAL_HOUR || type == SQL_INTERVAL_DAY_TO_HOUR ||
                       type == SQL_INTERVAL_DAY_TO_MINUTE || type == SQL_INTERVAL_DAY_TO_SECOND ||
                       type == SQL_INTERVAL_HOUR_TO_MINUTE || type == SQL_INTERVAL_HOUR_TO_SECOND;
  const bool hasMinute = type == SQL_INTERVAL_MINUTE || type == SQL_INTERVAL_DAY_TO_MINUTE ||
                         type == SQL_INTERVAL_DAY_TO_SECOND || type == SQL_INTERVAL_HOUR_TO_MINUTE ||
                         type == SQL_INTERVAL_HOUR_TO_SECOND || type == SQL_INTERVAL_MINUTE_TO_SECOND;
  const bool hasSecond = isIntervalWithSeconds(type);
  const int precision = s.secondsPrecision;

  // Only the leading field may be as large as it likes.
  bool overflow = false;
  if (yearMonth) {
    overflow = hasYear && hasMonth && iv.intval.year_month.month > 11;
  } else {
    const SQL_DAY_SECOND_STRUCT& f = iv.intval.day_second;
    overflow = (hasHour && hasDay && f.hour > 23) || (hasMinute && (hasDay || hasHour) && f.minute > 59) ||
               (hasSecond && type != SQL_INTERVAL_SECOND && f.second > 59);
    if (hasSecond && precision < 10) {
      std::uint64_t limit = 1;
      for (int k = 0; k < precision; ++k) limit *= 10;
      overflow = overflow || f.fraction >= limit;
    }
  }
  if (overflow)
    return refused(s, "22015",
                   "an interval field is out of range (months 0-11, hours 0-23, minutes and seconds 0-59 after the "
                   "leading field, and a fraction within the seconds precision)");

  const char* unit = singleFieldUnit(type);
  std::string single;  // a single-field interval's number
  if (unit != nullptr) {
    const SQL_DAY_SECOND_STRUCT& f = iv.intval.day_second;
    switch (type) {
      case SQL_INTERVAL_YEAR: single = std::to_string(iv.intval.year_month.year); break;
      case SQL_INTERVAL_MONTH: single = std::to_string(iv.intval.year_month.month); break;
      case SQL_INTERVAL_DAY: single = std::to_string(f.day); break;
      case SQL_INTERVAL_HOUR: single = std::to_string(f.hour); break;
      case SQL_INTERVAL_MINUTE: single = std::to_string(f.minute); break;
      default: single = secondsText(f.second, f.fraction, precision); break;
    }
  }

  if (target == Target::ExactNumber) {
    // Only a single field is one number.
    if (unit == nullptr) return notConvertible(s);
    const bool minus = negative && single.find_first_not_of("0.") != std::string::npos;
    return value(ParameterKind::Number, s.sqlType, (minus ? "-" : "") + single);
  }
  if (target != Target::Character && target != (yearMonth ? Target::YearMonthInterval : Target::DayTimeInterval))
    return notConvertible(s);

  std::string text;
  if (yearMonth) {
    if (hasYear) appendField(text, negative, std::to_string(iv.intval.year_month.year), "years");
    if (hasMonth) appendField(text, negative, std::to_string(iv.intval.year_month.month), "months");
  } else {
    const SQL_DAY_SECOND_STRUCT& f = iv.intval.day_second;
    if (hasDay) appendField(text, negative, std::to_string(f.day), "days");
    if (hasHour) appendField(text, negative, std::to_string(f.hour), "hours");
    if (hasMinute) appendField(text, negative, std::to_string(f.minute), "minutes");
    if (hasSecond) appendField(text, negative, secondsText(f.second, f.fraction, precision), "seconds");
  }
  return value(target == Target::Character ? ParameterKind::Text : ParameterKind::Interval, s.sqlType, std::move(text));
}

// ---- characters and bytes -----------------------------------------------------------------------

std::size_t boundedLength(const char* text, SQLLEN bufferLength) noexcept {
  return bufferLength > 0 ? strnlen(text, static_cast<std::size_t>(bufferLength)) : std::strlen(text);
}

std::size_t boundedWideLength(const SQLWCHAR* text, SQLLEN bufferLength) noexcept {
  if (bufferLength <= 0) return wideLength(text);
  const std::size_t limit = static_cast<std::size_t>(bufferLength) / sizeof(SQLWCHAR);
  std::size_t n = 0;
  while (n < limit && text[n] != 0) ++n;
  return n;
}

// The characters of a SQL_C_CHAR or SQL_C_WCHAR value, as UTF-8. A length above 0 counts bytes
// (octets also for wide text, whichever API family bound it); SQL_NTS and the other negative
// values end the value at its NUL, within the bound buffer. The trace shows the length the value
// was read with (and for wide text the units read and the bytes they became).
std::string characters(const ParameterSource& s) {
  const bool counted = s.length > 0 && !isNulTerminatedLength(s.length);
  if (cTypeTraits(s.cType).family == ValueFamily::WideCharacter) {
    const auto* units = static_cast<const SQLWCHAR*>(s.data);
    std::size_t count = 0;
    if (counted)
      count = static_cast<std::size_t>(s.length) / sizeof(SQLWCHAR);
    else if (s.length != 0 && !s.collected)
      count = boundedWideLength(units, s.bufferLength);
    std::string text = utf16ToString(reinterpret_cast<const char16_t*>(units), count);
    if (s.trace != nullptr)
      s.trace->writeTraceLine("// wide len: " + std::to_string(count) + " octet len: " + std::to_string(s.length) +
                              " param len: " + std::to_string(text.size()));
    return text;
  }
  if (s.trace != nullptr) s.trace->writeTraceLine("// octet len: " + std::to_string(s.length));
  const auto* bytes = static_cast<const char*>(s.data);
  if (counted) return std::string(bytes, static_cast<std::size_t>(s.length));
  if (s.length == 0 || s.collected) return {};
  return std::string(bytes, boundedLength(bytes, s.bufferLength));
}

// The bytes of a SQL_C_BINARY value: the length given, else the whole buffer (binary data may
// hold NUL bytes anywhere).
std::string_view bytesOf(const ParameterSource& s) noexcept {
  SQLLEN n = s.length >= 0 && !isNulTerminatedLength(s.length) ? s.length : (s.collected ? 0 : s.bufferLength);
  if (n < 0) n = 0;
  return {static_cast<const char*>(s.data), static_cast<std::size_t>(n)};
}

constexpr int hexValue(char c) noexcept {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Text that ends a literal early is refused: the statement would end there and the server would
// store some other value than the client sent.
RenderedParameter textValue(const ParameterSource& s, std::string text, const char* what) {
  if (text.find('\0') != std::string::npos)
    return refused(s, "22021",
                   std::string(what) +
                       " holds a NUL character, which a text value cannot carry; bind it as "
                       "binary data (SQL_C_BINARY as SQL_VARBINARY) instead");
  return value(ParameterKind::Text, s.sqlType, std::move(text));
}

RenderedParameter characterValue(const ParameterSource& s, Target target) {
  std::string text = characters(s);
  switch (target) {
    case Target::Binary: {
      // Character data for binary is hexadecimal digits, two a byte.
      if (text.size() % 2 != 0)
        return refused(s, "22018", "character data bound as binary must be hexadecimal digits, two for each byte");
      std::string bytes(text.size() / 2, '\0');
      for (std::size_t i = 0; i < bytes.size(); ++i) {
        const int high = hexValue(text[2 * i]);
        const int low = hexValue(text[2 * i + 1]);
        if (high < 0 || low < 0)
          return refused(s, "22018", "character data bound as binary must be hexadecimal digits, two for each byte");
        bytes[i] = static_cast<char>(high * 16 + low);
      }
      return value(ParameterKind::Binary, s.sqlType, std::move(bytes));
    }
    case Target::ExactNumber:
    case Target::ApproximateNumber:
    case Target::Bit:
      // A number stands bare only as a plain number; anything else is a string for the server to
      // convert (or refuse).
      if (isPlainNumber(text)) return numberValue(s.sqlType, target, std::move(text));
      break;
    case Target::Date:
    case Target::Time:
    case Target::Timestamp: {
      ParameterKind kind = ParameterKind::Text;
      std::string inner;
      if (text.find('\0') == std::string::npos && unwrapDateTimeEscape(text, kind, inner))
        return value(kind, s.sqlType, std::move(inner));
      break;
    }
    default: break;
  }
  return textValue(s, std::move(text), "the text");
}

RenderedParameter binaryValue(const ParameterSource& s, Target target) {
  const std::string_view bytes = bytesOf(s);
  switch (target) {
    case Target::Binary: return value(ParameterKind::Binary, s.sqlType, std::string(bytes));
    // The bytes are the value as the data source holds it: for this driver, its text.
    case Target::Character:
    case Target::ExactNumber:
    case Target::ApproximateNumber:
    case Target::Bit:
    case Target::Date:
    case Target::Time:
    case Target::Timestamp: return textValue(s, std::string(bytes), "the binary value");
    default: return notConvertible(s);
  }
}

std::string guidText(const SQLGUID& g) {
  return formatText("%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x", static_cast<unsigned>(g.Data1),
                    static_cast<unsigned>(g.Data2), static_cast<unsigned>(g.Data3), g.Data4[0], g.Data4[1], g.Data4[2],
                    g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
}

}  // namespace

RenderedParameter renderParameterValue(const ParameterSource& s) {
  if (s.data == nullptr) {
    RenderedParameter null;
    null.sqlType = s.sqlType;
    return null;
  }
  const Target target = targetOf(s.sqlType);
  const CTypeTraits traits = cTypeTraits(s.cType);
  // A fixed-size value sent by SQLPutData must be there whole.
  if (traits.size != 0 && s.collected && s.length < traits.size)
    return refused(s, "HY090",
                   "data at execution sent fewer bytes than a value of C type " + cTypeName(s.cType) + " takes");
  switch (traits.family) {
    case ValueFamily::Character:
    case ValueFamily::WideCharacter: return characterValue(s, target);
    case ValueFamily::Binary: return binaryValue(s, target);
    case ValueFamily::ExactNumber:
    case ValueFamily::ApproximateNumber:
    case ValueFamily::Bit: {
      std::string text = numberText(s.cType, s.data);
      if (target == Target::Character) return value(ParameterKind::Text, s.sqlType, std::move(text));
      if (isNumberTarget(target) || target == Target::Bit) return numberValue(s.sqlType, target, std::move(text));
      // A whole number is the value of a single-field interval.
      const char* unit = singleFieldUnit(s.sqlType);
      if (traits.family == ValueFamily::ExactNumber && unit != nullptr)
        return value(ParameterKind::Interval, s.sqlType, text + ' ' + unit);
      return notConvertible(s);
    }
    case ValueFamily::Date:
    case ValueFamily::Time:
    case ValueFamily::Timestamp: return dateTimeValue(s, target);
    case ValueFamily::YearMonthInterval:
    case ValueFamily::DayTimeInterval: return intervalValue(s, target);
    case ValueFamily::Guid:
      if (target == Target::Character)
        return value(ParameterKind::Text, s.sqlType, guidText(readValue<SQLGUID>(s.data)));
      if (target == Target::Guid) return value(ParameterKind::Guid, s.sqlType, guidText(readValue<SQLGUID>(s.data)));
      return notConvertible(s);
    case ValueFamily::Unknown:
      // A C type no conversion knows: its bytes cannot be read as any value.
      if (s.trace != nullptr)
        s.trace->writeTraceLine("// No handler for parameter: " + std::to_string(s.number) +
                                " type: " + std::to_string(s.cType) + " " + std::to_string(s.sqlType));
      break;
  }
  return notConvertible(s);
}

RenderedParameter renderParameter(const Descriptor& apd, const Descriptor& ipd, SQLSMALLINT parameter, SQLLEN row) {
  const DescriptorRecord* bound = apd.getRecord(parameter);
  const DescriptorRecord* described = ipd.getRecord(parameter);
  ParameterSource s;
  s.number = parameter;
  s.sqlType = described != nullptr ? described->getConciseType() : SQL_VARCHAR;
  // An output-only parameter's buffer and length are the client's to fill in later: often
  // unset, never read. It stands in the text as a NULL.
  if (bound == nullptr || (described != nullptr && described->getParameterType() == SQL_PARAM_OUTPUT)) {
    RenderedParameter null;
    null.sqlType = s.sqlType;
    return null;
  }
  const BoundParameterAddresses addresses = boundParameterAddresses(apd, *bound, row);
  s.data = addresses.value;
  // The variable's content at execution decides; what it held at bind time does not matter.
  const SQLLEN* lengthVariable = addresses.indicator != nullptr ? addresses.indicator : addresses.octetLength;
  // Row-wise bound structures need not align their length variables either.
  SQLLEN length = lengthVariable != nullptr ? readValue<SQLLEN>(lengthVariable) : SQL_NTS;
  if (isDataAtExecution(length)) {
    const SQLLEN* collectedLength = described != nullptr ? described->getIndicatorPtr() : nullptr;
    if (collectedLength == nullptr) {
      RenderedParameter waiting;
      waiting.outcome = Outcome::NeedsData;
      waiting.sqlType = s.sqlType;
      return waiting;
    }
    length = *collectedLength;
    s.data = described->getDataPtr();
    s.collected = true;
    // Bytes collected by SQLPutData; an empty value leaves no buffer behind.
    if (length != SQL_NULL_DATA && s.data == nullptr) s.data = "";
  }
  if (length == SQL_NULL_DATA) s.data = nullptr;
  s.length = length;
  s.bufferLength = bound->getOctetLength();
  s.cType = bound->getConciseType();
  if (s.cType == SQL_C_DEFAULT) s.cType = bound->getDefaultCType(s.sqlType);
  const SQLSMALLINT precision = bound->getPrecision();
  if (precision > 0 && precision <= 9) s.secondsPrecision = precision;
  if (apd.isTracing()) s.trace = apd.getTraceTarget();
  return renderParameterValue(s);
}

// ---- ODBC's literal forms -----------------------------------------------------------------------

void appendHexDigits(std::string_view bytes, std::string& out) {
  static constexpr char kDigits[] = "0123456789abcdef";
  out.reserve(out.size() + bytes.size() * 2);
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    out += kDigits[b >> 4];
    out += kDigits[b & 0x0f];
  }
}

void appendBareNumber(std::string_view number, std::string& out) {
  if (!number.empty() && number.front() == '-') {
    out.append(1, '(').append(number).append(1, ')');
  } else {
    out.append(number);
  }
}

namespace {

void appendClause(const char* keyword, std::string_view text, std::string& out) {
  out.append(1, '{').append(keyword).append(1, ' ');
  appendQuotedDoubled(text, out);
  out += " }";
}

}  // namespace

SQLRETURN refuseConversion(SQLUSMALLINT number, SQLSMALLINT cType, SQLSMALLINT sqlType, DiagnosticHeader& diagnostics) {
  const std::string message = "Parameter " + std::to_string(number) + ": " + notConvertibleMessage(cType, sqlType);
  return diagnostics.fail("07006", 0, message.c_str(), -1, -1);
}

SQLRETURN literalOutcome(const RenderedParameter& value, DiagnosticHeader& diagnostics) {
  switch (value.outcome) {
    case Outcome::Value:
    case Outcome::Null: return SQL_SUCCESS;
    case Outcome::NeedsData: return SQL_NEED_DATA;
    case Outcome::Refused: break;
  }
  return diagnostics.fail(value.sqlState != nullptr ? value.sqlState : "HY000", 0, value.message.c_str(), -1, -1);
}

SQLRETURN appendOdbcLiteral(const RenderedParameter& v, std::string& out, DiagnosticHeader& diagnostics) {
  if (const SQLRETURN rc = literalOutcome(v, diagnostics); rc != SQL_SUCCESS) return rc;
  if (v.outcome == Outcome::Null) {
    out += "NULL";
    return SQL_SUCCESS;
  }
  switch (v.kind) {
    case ParameterKind::Number:
    case ParameterKind::Boolean: appendBareNumber(v.text, out); break;
    case ParameterKind::Binary:
      out += "X'";
      appendHexDigits(v.text, out);
      out += '\'';
      break;
    case ParameterKind::Date: appendClause("d", v.text, out); break;
    case ParameterKind::Time: appendClause("t", v.text, out); break;
    case ParameterKind::Timestamp: appendClause("ts", v.text, out); break;
    case ParameterKind::Text:
    case ParameterKind::Interval:
    case ParameterKind::Guid: appendQuotedDoubled(v.text, out); break;
  }
  return SQL_SUCCESS;
}

}  // namespace tarnwell
