#include "framework/descriptors/ValueConversion.h"

#include <iconv.h>
#include <locale.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>
#include <string>
#include <type_traits>

#include "framework/SqlTypes.h"
#include "framework/text/TextUtil.h"
#include "framework/trace/TraceStream.h"
#include "framework/trace/TraceValueNames.h"

namespace tarnwell {

namespace {

constexpr const char* kOutOfRange = "22003";
constexpr const char* kNotANumber = "22018";
constexpr const char* kFractionDropped = "01S07";
constexpr const char* kUnsupportedTarget = "07006";
constexpr const char* kBadBufferLength = "HY090";

constexpr ConversionOutcome success() noexcept { return {SQL_SUCCESS, false, nullptr}; }
constexpr ConversionOutcome failure(const char* state) noexcept { return {SQL_ERROR, false, state}; }
constexpr ConversionOutcome warning(const char* state) noexcept { return {SQL_SUCCESS_WITH_INFO, false, state}; }
constexpr ConversionOutcome cutOutcome(bool cut) noexcept { return {SQL_SUCCESS, cut, nullptr}; }

constexpr bool isAsciiBlank(char c) noexcept {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}
constexpr bool isDigit(char c) noexcept { return c >= '0' && c <= '9'; }

constexpr bool isUtf8CodePage(CodePage cp) noexcept { return cp == kCodePageUtf8 || cp == kCodePageWindowsUtf8; }

struct TextSpan {
  const char* begin;
  const char* end;
  [[nodiscard]] std::size_t size() const noexcept { return static_cast<std::size_t>(end - begin); }
  [[nodiscard]] std::string_view view() const noexcept { return {begin, size()}; }
};

TextSpan trimmed(TextSpan s) noexcept {
  while (s.begin < s.end && isAsciiBlank(*s.begin)) ++s.begin;
  while (s.end > s.begin && isAsciiBlank(s.end[-1])) --s.end;
  return s;
}

bool equalsNoCase(TextSpan s, std::string_view word) noexcept {
  if (s.size() != word.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i) {
    char c = s.begin[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != word[i]) return false;
  }
  return true;
}

// The value's bytes and total length T (the octet length, or the length up to the NUL).
TextSpan valueBytes(const ImpValue& value) noexcept {
  if (value.text == nullptr) return {"", ""};
  if (value.octetLength >= 0) return {value.text, value.text + value.octetLength};
  return {value.text, value.text + std::strlen(value.text)};
}

// ---- numbers -------------------------------------------------------------------------------

enum class NumberStatus { Ok, FractionDropped, OutOfRange, NotANumber };

// A decimal text with its thousands separators removed. Short texts stay on the stack.
class NumberBuffer {
 public:
  explicit NumberBuffer(TextSpan text) {
    text = trimmed(text);
    if (std::memchr(text.begin, ',', text.size()) == nullptr) {
      span_ = text;
      return;
    }
    char* out = small_.data();
    if (text.size() >= small_.size()) {
      large_.resize(text.size());
      out = large_.data();
    }
    std::size_t n = 0;
    for (const char* p = text.begin; p < text.end; ++p)
      if (*p != ',') out[n++] = *p;
    span_ = trimmed(TextSpan{out, out + n});
  }
  [[nodiscard]] TextSpan span() const noexcept { return span_; }

 private:
  std::array<char, 256> small_;  // left uninitialised: written before it is read
  std::string large_;
  TextSpan span_{};
};

NumberStatus parseDouble(TextSpan s, double& out) {
  if (s.begin == s.end) return NumberStatus::NotANumber;
  const char* p = s.begin;
  if (*p == '+') {
    ++p;
    if (p == s.end || *p == '-' || *p == '+') return NumberStatus::NotANumber;
  }
  double v = 0;
  auto [ptr, ec] = std::from_chars(p, s.end, v, std::chars_format::general);
  if (ec == std::errc::invalid_argument || ptr != s.end) return NumberStatus::NotANumber;
  if (ec == std::errc::result_out_of_range) {
    // from_chars does not tell overflow from underflow; the C locale's strtod does.
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", nullptr);
    std::string copy(s.begin, s.end);
    v = strtod_l(copy.c_str(), nullptr, cLocale);
    if (std::isinf(v)) return NumberStatus::OutOfRange;
  }
  out = v;
  return NumberStatus::Ok;
}

template <typename T>
NumberStatus integerFromDouble(double d, T& out) {
  if (std::isnan(d)) return NumberStatus::NotANumber;
  if (std::isinf(d)) return NumberStatus::OutOfRange;
  const double t = std::trunc(d);
  // Both limits are exact powers of two (or zero), so the comparisons are exact.
  constexpr double low = std::is_signed_v<T> ? -std::ldexp(1.0, std::numeric_limits<T>::digits) : 0.0;
  const double high = std::ldexp(1.0, std::numeric_limits<T>::digits);
  if (t < low || t >= high) return NumberStatus::OutOfRange;
  out = static_cast<T>(t);
  return t != d ? NumberStatus::FractionDropped : NumberStatus::Ok;
}

// Decimal integer text (sign, digits, optional fraction or exponent) into T with range check.
template <typename T>
NumberStatus parseInteger(TextSpan s, T& out) {
  const char* p = s.begin;
  if (p == s.end) return NumberStatus::NotANumber;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  std::uint64_t magnitude = 0;
  bool overflow = false;
  const char* digits = p;
  for (; p < s.end && isDigit(*p); ++p) {
    const unsigned d = static_cast<unsigned>(*p - '0');
    if (magnitude > (std::numeric_limits<std::uint64_t>::max() - d) / 10)
      overflow = true;
    else
      magnitude = magnitude * 10 + d;
  }
  bool anyDigit = p != digits;
  bool fraction = false;
  if (p < s.end && *p == '.') {
    for (++p; p < s.end && isDigit(*p); ++p) {
      anyDigit = true;
      if (*p != '0') fraction = true;
    }
  }
  if (!anyDigit) return NumberStatus::NotANumber;
  if (p < s.end && (*p == 'e' || *p == 'E')) {
    double d = 0;
    const NumberStatus st = parseDouble(s, d);
    if (st != NumberStatus::Ok) return st;
    return integerFromDouble(d, out);
  }
  if (p != s.end) return NumberStatus::NotANumber;
  if (overflow) return NumberStatus::OutOfRange;
  if constexpr (std::is_signed_v<T>) {
    const std::uint64_t limit = static_cast<std::uint64_t>(std::numeric_limits<T>::max()) + (negative ? 1u : 0u);
    if (magnitude > limit) return NumberStatus::OutOfRange;
    // -(m - 1) - 1 reaches the type's minimum without overflowing on the way.
    out = !negative        ? static_cast<T>(magnitude)
          : magnitude == 0 ? T{0}
                           : static_cast<T>(-static_cast<std::int64_t>(magnitude - 1) - 1);
  } else {
    if (negative && magnitude != 0) return NumberStatus::OutOfRange;
    if (magnitude > std::numeric_limits<T>::max()) return NumberStatus::OutOfRange;
    out = static_cast<T>(magnitude);
  }
  return fraction ? NumberStatus::FractionDropped : NumberStatus::Ok;
}

ConversionOutcome outcomeOf(NumberStatus st) noexcept {
  switch (st) {
    case NumberStatus::Ok: return success();
    case NumberStatus::FractionDropped: return warning(kFractionDropped);
    case NumberStatus::OutOfRange: return failure(kOutOfRange);
    case NumberStatus::NotANumber: break;
  }
  return failure(kNotANumber);
}

// ---- dates and times -----------------------------------------------------------------------

struct DateTimeFields {
  bool hasDate = false;
  bool hasTime = false;
  int year = 0, month = 0, day = 0;
  int hour = 0, minute = 0, second = 0;
  std::uint32_t fraction = 0;  // nanoseconds
  bool fractionCut = false;    // non-zero digits beyond nanoseconds were dropped

  [[nodiscard]] bool timeIsZero() const noexcept { return hour == 0 && minute == 0 && second == 0 && fraction == 0; }
};

bool readNumber(const char*& p, const char* end, int maxDigits, int& out) noexcept {
  int v = 0, n = 0;
  while (p < end && isDigit(*p) && n < maxDigits) {
    v = v * 10 + (*p++ - '0');
    ++n;
  }
  out = v;
  return n > 0 && !(p < end && isDigit(*p));
}

bool readTime(const char*& p, const char* end, DateTimeFields& f) noexcept {
  if (!readNumber(p, end, 2, f.hour) || p == end || *p != ':') return false;
  ++p;
  if (!readNumber(p, end, 2, f.minute)) return false;
  if (p < end && *p == ':') {
    ++p;
    if (!readNumber(p, end, 2, f.second)) return false;
    if (p < end && *p == '.') {
      ++p;
      std::uint32_t v = 0;
      int digits = 0;
      for (; p < end && isDigit(*p); ++p) {
        if (digits < 9) {
          v = v * 10 + static_cast<std::uint32_t>(*p - '0');
          ++digits;
        } else if (*p != '0') {
          f.fractionCut = true;
        }
      }
      for (int i = digits; i < 9; ++i) v *= 10;
      f.fraction = v;
    }
  }
  f.hasTime = true;
  // A zone suffix (Z, +hh, -hh:mm, +hhmm) belongs to the value but not to any field we return.
  if (p < end && (*p == 'Z' || *p == 'z')) {
    ++p;
  } else if (p < end && (*p == '+' || *p == '-')) {
    ++p;
    int zh = 0, zm = 0;
    const char* start = p;
    if (!readNumber(p, end, 4, zh)) return false;
    if (p - start <= 2 && p < end && *p == ':') {
      ++p;
      if (!readNumber(p, end, 2, zm)) return false;
      if (p < end && *p == ':') {
        ++p;
        if (!readNumber(p, end, 2, zm)) return false;
      }
    }
  }
  return true;
}

bool isLeapYear(int y) noexcept { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int daysInMonth(int y, int m) noexcept {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && isLeapYear(y) ? 29 : kDays[m - 1];
}

// Accepts "y-m-d", "h:m[:s[.f]][zone]" and "y-m-d[ |T]h:m[:s[.f]][zone]", blanks around.
bool parseDateTime(TextSpan text, DateTimeFields& f) noexcept {
  text = trimmed(text);
  const char* p = text.begin;
  const char* end = text.end;
  const char* q = p;
  while (q < end && isDigit(*q)) ++q;
  if (q < end && *q == '-') {
    if (!readNumber(p, end, 5, f.year) || p == end || *p != '-') return false;
    ++p;
    if (!readNumber(p, end, 2, f.month) || p == end || *p != '-') return false;
    ++p;
    if (!readNumber(p, end, 2, f.day)) return false;
    f.hasDate = true;
    if (p < end) {
      if (*p != ' ' && *p != 'T' && *p != 't') return false;
      while (p < end && (*p == ' ' || *p == 'T' || *p == 't')) ++p;
      if (!readTime(p, end, f)) return false;
    }
  } else if (!readTime(p, end, f)) {
    return false;
  }
  if (p != end) return false;
  if (f.hasDate &&
      (f.year < 1 || f.year > 9999 || f.month < 1 || f.month > 12 || f.day < 1 || f.day > daysInMonth(f.year, f.month)))
    return false;
  if (f.hasTime && (f.hour > 23 || f.minute > 59 || f.second > 59)) return false;
  return true;
}

void fillToday(DateTimeFields& f) noexcept {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  f.year = local.tm_year + 1900;
  f.month = local.tm_mon + 1;
  f.day = local.tm_mday;
}

// Which texts a column of this SQL type can give a date or time from.
bool isDateSourceType(SQLSMALLINT sqlType) noexcept {
  return !(isNumericType(sqlType) || sqlType == SQL_BIT || isBinaryType(sqlType) || isIntervalType(sqlType) ||
           sqlType == SQL_GUID);
}
bool isTimeOnlyType(SQLSMALLINT t) noexcept { return t == SQL_TYPE_TIME || t == SQL_TIME; }
bool isDateOnlyType(SQLSMALLINT t) noexcept { return t == SQL_TYPE_DATE || t == 9; }

// ---- code page conversion ------------------------------------------------------------------

// Open converters per thread, keyed by (from, to): opening one costs far more than converting a cell.
class TranscoderCache {
 public:
  ~TranscoderCache() {
    for (auto& e : entries_)
      if (e.cd != invalid()) iconv_close(e.cd);
  }
  iconv_t get(CodePage from, CodePage to) {
    for (auto& e : entries_)
      if (e.cd != invalid() && e.from == from && e.to == to) {
        iconv(e.cd, nullptr, nullptr, nullptr, nullptr);
        return e.cd;
      }
    Entry& slot = entries_[next_];
    next_ = (next_ + 1) % entries_.size();
    if (slot.cd != invalid()) iconv_close(slot.cd);
    std::string toName = iconvNameForCodePage(to);
    std::string fromName = iconvNameForCodePage(from);
    slot.cd = toName.empty() || fromName.empty() ? invalid() : iconv_open(toName.c_str(), fromName.c_str());
    slot.from = from;
    slot.to = to;
    return slot.cd;
  }
  static iconv_t invalid() noexcept { return reinterpret_cast<iconv_t>(-1); }

 private:
  struct Entry {
    CodePage from = 0, to = 0;
    iconv_t cd = invalid();
  };
  std::array<Entry, 4> entries_{};
  std::size_t next_ = 0;
};

std::size_t utf8SequenceLength(unsigned char lead, std::size_t available) noexcept {
  std::size_t n = lead < 0x80 ? 1 : (lead & 0xF8) == 0xF0 ? 4 : (lead & 0xF0) == 0xE0 ? 3 : 2;
  return n < available ? n : available;
}

struct Transcoded {
  std::size_t written = 0;   // bytes placed in the output
  std::size_t consumed = 0;  // source bytes those came from (whole characters)
  std::size_t total = 0;     // bytes of the whole remaining text once converted
  bool ok = true;
};

// Converts as many whole characters as fit into `out` (room bytes), then measures the rest.
// Characters the target cannot show, and bytes that are not UTF-8, become '?'.
Transcoded transcode(iconv_t cd, const char* src, std::size_t srcLen, char* out, std::size_t room) {
  Transcoded r;
  char* in = const_cast<char*>(src);
  std::size_t inLeft = srcLen;
  std::array<char, 256> scratch{};
  bool filling = out != nullptr && room > 0;
  char* o = filling ? out : scratch.data();
  std::size_t oLeft = filling ? room : scratch.size();
  auto flushScratch = [&] {
    r.total += static_cast<std::size_t>(o - scratch.data());
    o = scratch.data();
    oLeft = scratch.size();
  };
  auto switchToMeasuring = [&] {
    r.written = static_cast<std::size_t>(o - out);
    r.consumed = static_cast<std::size_t>(in - src);
    r.total = r.written;
    filling = false;
    o = scratch.data();
    oLeft = scratch.size();
  };
  while (inLeft > 0) {
    if (iconv(cd, &in, &inLeft, &o, &oLeft) != static_cast<std::size_t>(-1)) break;
    if (errno == E2BIG) {
      if (filling)
        switchToMeasuring();
      else
        flushScratch();
      continue;
    }
    if (errno != EILSEQ && errno != EINVAL) {
      r.ok = false;
      break;
    }
    if (oLeft == 0) {
      if (filling)
        switchToMeasuring();
      else
        flushScratch();
    }
    *o++ = '?';
    --oLeft;
    const std::size_t skip = utf8SequenceLength(static_cast<unsigned char>(*in), inLeft);
    in += skip;
    inLeft -= skip;
  }
  if (filling) {
    r.written = static_cast<std::size_t>(o - out);
    r.consumed = srcLen - inLeft;
    r.total = r.written;
  } else {
    r.total += static_cast<std::size_t>(o - scratch.data());
  }
  return r;
}

// ---- trace helpers -------------------------------------------------------------------------

void traceLine(const ConversionSettings& s, std::string_view line) {
  if (s.trace) s.trace->writeLine(line);
}

template <typename T>
std::string numberText(T v) {
  if constexpr (std::is_same_v<T, float> || std::is_same_v<T, double>) {
    char buf[64];
    auto [p, ec] = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, ec == std::errc{} ? p : buf);
  } else if constexpr (sizeof(T) == 1) {
    return std::string(1, static_cast<char>(v));
  } else {
    return std::to_string(v);
  }
}

// ---- targets -------------------------------------------------------------------------------

ConversionOutcome toChar(const ImpValue& value, const AppBuffer& b, SQLULEN& nextByte, SQLLEN& length,
                         const ConversionSettings& s) {
  const TextSpan all = valueBytes(value);
  const std::size_t total = all.size();
  const std::size_t start = nextByte < total ? static_cast<std::size_t>(nextByte) : total;
  const std::size_t remaining = total - start;
  char* out = static_cast<char*>(b.data);
  const std::size_t room = b.length > 0 && out ? static_cast<std::size_t>(b.length) - 1 : 0;
  if (out && b.length > 0) out[0] = '\0';
  bool cut = false;

  if (s.databaseCodePage == s.receiveCodePage || !isUtf8CodePage(s.databaseCodePage) ||
      isUtf8CodePage(s.receiveCodePage)) {
    const std::size_t n = remaining < room ? remaining : room;
    if (s.trace) {
      traceLine(s, "// calculated len: " + std::to_string(n));
      traceLine(s, "// no conversion ");
    }
    if (out && b.length > 0) {
      std::memcpy(out, all.begin + start, n);
      out[n] = '\0';
    }
    length = static_cast<SQLLEN>(remaining);
    nextByte = start + n;
    cut = n < remaining;
  } else {
    if (s.trace) {
      char line[96];
      std::snprintf(line, sizeof line, "// conversion from: 0x%x to: 0x%x", s.databaseCodePage, s.receiveCodePage);
      traceLine(s, line);
    }
    thread_local TranscoderCache cache;
    iconv_t cd = cache.get(s.databaseCodePage, s.receiveCodePage);
    if (cd == TranscoderCache::invalid()) return failure("HY000");
    const Transcoded t = transcode(cd, all.begin + start, remaining, out, room);
    if (!t.ok) return failure("HY000");
    if (out && b.length > 0) out[t.written] = '\0';
    length = static_cast<SQLLEN>(t.total);
    nextByte = start + t.consumed;
    cut = t.consumed < remaining;
  }
  if (s.trace) {
    std::string line = "// ---> |";
    line.append(all.begin + start, remaining);
    line += "| to SQL_C_CHAR: |";
    if (out && b.length > 0) line += out;
    line += "|";
    traceLine(s, line);
    traceLine(s, "// bytesRemaining: " + std::to_string(remaining) + "  nextByte: " + std::to_string(nextByte) +
                     " impOctetLength: " + std::to_string(total));
  }
  return cutOutcome(cut);
}

ConversionOutcome toWideChar(const ImpValue& value, const AppBuffer& b, SQLULEN& nextByte, SQLLEN& length,
                             const ConversionSettings& s) {
  const TextSpan all = valueBytes(value);
  const std::size_t total = all.size();
  const std::size_t start = nextByte < total ? static_cast<std::size_t>(nextByte) : total;
  const std::size_t remaining = total - start;
  auto* out = static_cast<char16_t*>(b.data);
  const std::size_t capacity = out && b.length > 0 ? static_cast<std::size_t>(b.length) / 2 : 0;

  // Room for the terminator first; a surrogate pair may be split between two pieces, so that
  // every piece with room for one unit moves on.
  const WidePiece piece = utf8ToUtf16Piece(all.begin, total, start, out, capacity > 0 ? capacity - 1 : 0);
  const std::size_t units = piece.units;
  const std::size_t consumed = piece.next - start;
  if (capacity > 0) out[units] = u'\0';
  const bool cut = piece.next < total;
  nextByte = piece.next;
  length = static_cast<SQLLEN>(2 * piece.allUnits);

  if (s.trace) {
    traceLine(s, "// max wide: " + std::to_string(capacity) + "  wide count: " + std::to_string(units) +
                     "  max bytes: " + std::to_string(b.length) + "  remaining bytes: " + std::to_string(remaining) +
                     "  bytes to copy: " + std::to_string(consumed) + "  truncated: " + (cut ? "1" : "0"));
    std::string line = "// ---> |";
    line.append(all.begin + start, remaining);
    line += "| to SQL_C_WCHAR: |" + pointerText(b.data) + "|";
    traceLine(s, line);
    traceLine(
        s, "// bytesRemaining: 0  nextByte: " + std::to_string(nextByte) + " impOctetLength: " + std::to_string(total));
    std::string bytes = "// ";
    char hex[16];
    for (std::size_t i = 0; i < total; ++i) {
      std::snprintf(hex, sizeof hex, "%x ",
                    static_cast<unsigned>(static_cast<int>(static_cast<signed char>(all.begin[i]))));
      bytes += hex;
    }
    traceLine(s, bytes);
    std::string wide = "// ";
    for (std::size_t i = 0; i < units; ++i) {
      std::snprintf(hex, sizeof hex, "%x ", static_cast<unsigned>(out[i]));
      wide += hex;
    }
    traceLine(s, wide);
  }
  return cutOutcome(cut);
}

ConversionOutcome toBinary(const ImpValue& value, const AppBuffer& b, SQLULEN& nextByte, SQLLEN& length,
                           const ConversionSettings& s) {
  const TextSpan all = valueBytes(value);
  const std::size_t total = all.size();
  const std::size_t start = nextByte < total ? static_cast<std::size_t>(nextByte) : total;
  const std::size_t remaining = total - start;
  const std::size_t room = b.data && b.length > 0 ? static_cast<std::size_t>(b.length) : 0;
  const std::size_t n = remaining < room ? remaining : room;
  if (n > 0) std::memcpy(b.data, all.begin + start, n);
  length = static_cast<SQLLEN>(remaining);
  nextByte = start + n;
  if (s.trace)
    traceLine(s, "// ---> " + std::to_string(n) + " bytes to SQL_C_BINARY  bytesRemaining: " +
                     std::to_string(remaining) + "  nextByte: " + std::to_string(nextByte));
  return cutOutcome(n < remaining);
}

// A binary value read as characters is two upper-case hex digits per byte, cut between whole
// bytes; nextByte counts source bytes, so a piecewise read resumes at the next byte. `Unit` is
// char for SQL_C_CHAR and char16_t for SQL_C_WCHAR.
template <typename Unit>
ConversionOutcome toHexText(const ImpValue& value, const AppBuffer& b, SQLULEN& nextByte, SQLLEN& length,
                            const ConversionSettings& s) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  const TextSpan all = valueBytes(value);
  const std::size_t total = all.size();
  const std::size_t start = nextByte < total ? static_cast<std::size_t>(nextByte) : total;
  const std::size_t remaining = total - start;
  auto* out = static_cast<Unit*>(b.data);
  const std::size_t capacity = out && b.length > 0 ? static_cast<std::size_t>(b.length) / sizeof(Unit) : 0;
  const std::size_t fit = capacity > 0 ? (capacity - 1) / 2 : 0;
  const std::size_t n = remaining < fit ? remaining : fit;
  const auto* in = reinterpret_cast<const unsigned char*>(all.begin + start);
  for (std::size_t k = 0; k < n; ++k) {
    out[2 * k] = static_cast<Unit>(kDigits[in[k] >> 4]);
    out[2 * k + 1] = static_cast<Unit>(kDigits[in[k] & 0x0F]);
  }
  if (capacity > 0) out[2 * n] = Unit{0};
  length = static_cast<SQLLEN>(remaining * 2 * sizeof(Unit));
  nextByte = start + n;
  if (s.trace)
    traceLine(s, "// ---> " + std::to_string(n) + " bytes as hex to " +
                     (sizeof(Unit) == 1 ? "SQL_C_CHAR" : "SQL_C_WCHAR") +
                     "  bytesRemaining: " + std::to_string(remaining) + "  nextByte: " + std::to_string(nextByte));
  return cutOutcome(n < remaining);
}

template <typename T>
ConversionOutcome storeInteger(TextSpan text, const AppBuffer& b, SQLLEN& length, const char* label,
                               const ConversionSettings& s) {
  NumberBuffer number(text);
  T v{};
  const NumberStatus st = parseInteger(number.span(), v);
  if (st == NumberStatus::OutOfRange || st == NumberStatus::NotANumber) return outcomeOf(st);
  // Exactly the width of the C type: bytes after it belong to the application.
  if (b.data) std::memcpy(b.data, &v, sizeof v);
  length = sizeof v;
  if (s.trace) traceLine(s, "// ---> " + std::string(number.span().view()) + label + numberText(v));
  return outcomeOf(st);
}

template <typename T>
ConversionOutcome storeFloating(TextSpan text, const AppBuffer& b, SQLLEN& length, const char* label,
                                const ConversionSettings& s) {
  NumberBuffer number(text);
  double d = 0;
  const NumberStatus st = parseDouble(number.span(), d);
  if (st != NumberStatus::Ok) return outcomeOf(st);
  if constexpr (std::is_same_v<T, float>) {
    if (std::isfinite(d) && std::fabs(d) > std::numeric_limits<float>::max()) return failure(kOutOfRange);
  }
  const T v = static_cast<T>(d);
  if (b.data) std::memcpy(b.data, &v, sizeof v);
  length = sizeof v;
  if (s.trace) traceLine(s, "// ---> " + std::string(number.span().view()) + label + numberText(v));
  return success();
}

ConversionOutcome storeBit(TextSpan text, const AppBuffer& b, SQLLEN& length, const ConversionSettings& s) {
  NumberBuffer number(text);
  double d = 0;
  const NumberStatus st = parseDouble(number.span(), d);
  if (st == NumberStatus::NotANumber || std::isnan(d)) return failure(kNotANumber);
  // Any number other than zero is true, as the server's own bit and boolean texts read.
  const unsigned char v = (st == NumberStatus::OutOfRange || d != 0) ? 1 : 0;
  if (b.data) std::memcpy(b.data, &v, 1);
  length = 1;
  if (s.trace) traceLine(s, "// ---> " + std::string(number.span().view()) + " to SQL_C_BIT: " + std::to_string(v));
  return success();
}

ConversionOutcome storeDateTime(TextSpan text, SQLSMALLINT sqlType, SQLSMALLINT cType, const AppBuffer& b,
                                SQLLEN& length, const ConversionSettings& s) {
  const bool dateTarget = cType == SQL_C_TYPE_DATE || cType == SQL_C_DATE;
  const bool timeTarget = cType == SQL_C_TYPE_TIME || cType == SQL_C_TIME;
  const SQLLEN size = dateTarget   ? SQLLEN(sizeof(SQL_DATE_STRUCT))
                      : timeTarget ? SQLLEN(sizeof(SQL_TIME_STRUCT))
                                   : SQLLEN(sizeof(SQL_TIMESTAMP_STRUCT));
  // A fixed-size target ignores a buffer length of 0; a positive one that is too small is refused.
  if (b.length > 0 && b.length < size) return failure(kBadBufferLength);
  if (!isDateSourceType(sqlType)) return failure(kUnsupportedTarget);
  if ((dateTarget && isTimeOnlyType(sqlType)) || (timeTarget && isDateOnlyType(sqlType)))
    return failure(kUnsupportedTarget);

  DateTimeFields f;
  if (!parseDateTime(text, f)) return failure(kNotANumber);
  if ((dateTarget && !f.hasDate) || (timeTarget && !f.hasTime)) return failure(kNotANumber);

  ConversionOutcome result = success();
  std::string shown;
  if (dateTarget) {
    if (f.hasTime && !f.timeIsZero()) result = warning(kFractionDropped);
    SQL_DATE_STRUCT d{static_cast<SQLSMALLINT>(f.year), static_cast<SQLUSMALLINT>(f.month),
                      static_cast<SQLUSMALLINT>(f.day)};
    if (b.data) std::memcpy(b.data, &d, sizeof d);
    if (s.trace) shown = dateToText(d);
  } else if (timeTarget) {
    if (f.fraction != 0 || f.fractionCut) result = warning(kFractionDropped);
    SQL_TIME_STRUCT t{static_cast<SQLUSMALLINT>(f.hour), static_cast<SQLUSMALLINT>(f.minute),
                      static_cast<SQLUSMALLINT>(f.second)};
    if (b.data) std::memcpy(b.data, &t, sizeof t);
    if (s.trace) shown = timeToText(t);
  } else {
    if (!f.hasDate) fillToday(f);  // a time of day alone stands for today, as ODBC has it
    if (f.fractionCut) result = warning(kFractionDropped);
    SQL_TIMESTAMP_STRUCT ts{};
    ts.year = static_cast<SQLSMALLINT>(f.year);
    ts.month = static_cast<SQLUSMALLINT>(f.month);
    ts.day = static_cast<SQLUSMALLINT>(f.day);
    ts.hour = static_cast<SQLUSMALLINT>(f.hour);
    ts.minute = static_cast<SQLUSMALLINT>(f.minute);
    ts.second = static_cast<SQLUSMALLINT>(f.second);
    ts.fraction = f.fraction;
    if (b.data) std::memcpy(b.data, &ts, sizeof ts);
    if (s.trace) shown = timestampToText(ts);
  }
  length = size;
  if (s.trace) traceLine(s, "// ---> " + std::string(trimmed(text).view()) + " to " + cTypeName(cType) + ": " + shown);
  return result;
}

}  // namespace

bool isConvertibleCType(SQLSMALLINT cType) noexcept {
  switch (cType) {
    case SQL_C_CHAR:
    case SQL_C_WCHAR:
    case SQL_C_BINARY:
    case SQL_C_LONG:
    case SQL_C_SLONG:
    case SQL_C_ULONG:
    case SQL_C_SHORT:
    case SQL_C_SSHORT:
    case SQL_C_USHORT:
    case SQL_C_TINYINT:
    case SQL_C_STINYINT:
    case SQL_C_UTINYINT:
    case SQL_C_SBIGINT:
    case SQL_C_UBIGINT:
    case SQL_C_FLOAT:
    case SQL_C_DOUBLE:
    case SQL_C_BIT:
    case SQL_C_DATE:
    case SQL_C_TYPE_DATE:
    case SQL_C_TIME:
    case SQL_C_TYPE_TIME:
    case SQL_C_TIMESTAMP:
    case SQL_C_TYPE_TIMESTAMP: return true;
    default: return false;
  }
}

namespace {

// Every conversion but the common one below; out of line, so that the common one needs no frame of
// this size.
[[gnu::noinline]] ConversionOutcome convertAny(const ImpValue& value, SQLSMALLINT sqlType, SQLSMALLINT conciseType,
                                               SQLSMALLINT cType, const AppBuffer& target, SQLULEN& nextByte,
                                               const ConversionSettings& settings) {
  if (value.isNull()) {
    // A NULL cannot be told without an indicator; nothing is written.
    if (!target.indicatorOut) return failure("22002");
    *target.indicatorOut = SQL_NULL_DATA;
    if (cType == SQL_C_CHAR && target.data && target.length > 0) static_cast<char*>(target.data)[0] = '\0';
    if (cType == SQL_C_WCHAR && target.data && target.length >= 2) static_cast<char16_t*>(target.data)[0] = u'\0';
    traceLine(settings, "// ---> | NULL |");
    return success();
  }

  if (!isConvertibleCType(cType)) {
    if (settings.trace)
      traceLine(settings, "// ---> no conversion from " + sqlTypeName(conciseType) + " to " + cTypeName(cType));
    return failure(kUnsupportedTarget);
  }

  if (value.hasIndicator && target.indicatorOut) {
    *target.indicatorOut = value.indicator;
    if (settings.trace) traceLine(settings, "// indicator value: " + std::to_string(value.indicator));
  }

  SQLLEN length = 0;
  ConversionOutcome result;
  switch (cType) {
    case SQL_C_CHAR:
      result = isBinaryType(sqlType) ? toHexText<char>(value, target, nextByte, length, settings)
                                     : toChar(value, target, nextByte, length, settings);
      break;
    case SQL_C_WCHAR:
      result = isBinaryType(sqlType) ? toHexText<char16_t>(value, target, nextByte, length, settings)
                                     : toWideChar(value, target, nextByte, length, settings);
      break;
    case SQL_C_BINARY: result = toBinary(value, target, nextByte, length, settings); break;
    default: {
      TextSpan text = valueBytes(value);
      if (sqlType == SQL_BIT) {
        const TextSpan word = trimmed(text);
        if (equalsNoCase(word, "false") || equalsNoCase(word, "true")) {
          const bool truth = equalsNoCase(word, "true");
          if (settings.trace)
            traceLine(settings,
                      "// for boolean, changing: " + std::string(word.view()) + (truth ? " to: 1" : " to: 0"));
          text = truth ? TextSpan{"1", "1" + 1} : TextSpan{"0", "0" + 1};
        }
      }
      switch (cType) {
        case SQL_C_LONG:
        case SQL_C_SLONG:
          result = storeInteger<std::int32_t>(text, target, length, " to SQL_C_LONG: ", settings);
          break;
        case SQL_C_ULONG:
          result = storeInteger<std::uint32_t>(text, target, length, " to SQL_C_ULONG: ", settings);
          break;
        case SQL_C_SHORT:
        case SQL_C_SSHORT:
          result = storeInteger<std::int16_t>(text, target, length, " to SQL_C_SHORT: ", settings);
          break;
        case SQL_C_USHORT:
          result = storeInteger<std::uint16_t>(text, target, length, " to SQL_C_USHORT: ", settings);
          break;
        case SQL_C_TINYINT:
        case SQL_C_STINYINT:
          result = storeInteger<std::int8_t>(text, target, length, " to SQL_C_TINYINT: ", settings);
          break;
        case SQL_C_UTINYINT:
          result = storeInteger<std::uint8_t>(text, target, length, " to SQL_C_UTINYINT: ", settings);
          break;
        case SQL_C_SBIGINT:
          result = storeInteger<std::int64_t>(text, target, length, " to SQL_C_BIGINT: ", settings);
          break;
        case SQL_C_UBIGINT:
          result = storeInteger<std::uint64_t>(text, target, length, " to SQL_C_BIGINT: ", settings);
          break;
        case SQL_C_FLOAT: result = storeFloating<float>(text, target, length, " to SQL_C_FLOAT: ", settings); break;
        case SQL_C_DOUBLE: result = storeFloating<double>(text, target, length, " to SQL_C_DOUBLE: ", settings); break;
        case SQL_C_BIT: result = storeBit(text, target, length, settings); break;
        default: result = storeDateTime(text, sqlType, cType, target, length, settings); break;
      }
    }
  }
  if (result.rc == SQL_ERROR) return result;

  if (target.lengthOut) {
    *target.lengthOut = length;
    if (settings.trace) traceLine(settings, "// length value: " + std::to_string(length));
  }
  return result;
}

}  // namespace

ConversionOutcome convertValue(const ImpValue& value, SQLSMALLINT sqlType, SQLSMALLINT conciseType, SQLSMALLINT cType,
                               const AppBuffer& target, SQLULEN& nextByte, const ConversionSettings& settings) {
  // The common road, one text into a character buffer byte for byte, as toChar takes it.
  if (cType == SQL_C_CHAR && !value.isNull() && settings.trace == nullptr && !isBinaryType(sqlType) &&
      (settings.databaseCodePage == settings.receiveCodePage || !isUtf8CodePage(settings.databaseCodePage) ||
       isUtf8CodePage(settings.receiveCodePage))) {
    if (value.hasIndicator && target.indicatorOut) *target.indicatorOut = value.indicator;
    const TextSpan all = valueBytes(value);
    const std::size_t total = all.size();
    const std::size_t start = nextByte < total ? static_cast<std::size_t>(nextByte) : total;
    const std::size_t remaining = total - start;
    char* out = static_cast<char*>(target.data);
    const std::size_t room = target.length > 0 && out ? static_cast<std::size_t>(target.length) - 1 : 0;
    const std::size_t n = remaining < room ? remaining : room;
    if (out && target.length > 0) {
      std::memcpy(out, all.begin + start, n);
      out[n] = '\0';
    }
    nextByte = start + n;
    if (target.lengthOut) *target.lengthOut = static_cast<SQLLEN>(remaining);
    return cutOutcome(n < remaining);
  }
  return convertAny(value, sqlType, conciseType, cType, target, nextByte, settings);
}

}  // namespace tarnwell
