// Character and binary targets: the bytes of a text as they are, in another code page, or as
// UTF-16, and binary values as bytes or as hex digits. Each reads piecewise from nextByte on.
#include <iconv.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "framework/descriptors/ConversionParts.h"
#include "framework/text/TextEncoding.h"
#include "framework/text/TextUtil.h"
#include "framework/trace/TraceValueNames.h"

namespace tarnwell::conversion {

namespace {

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

}  // namespace

// ---- targets -------------------------------------------------------------------------------

ConversionOutcome toChar(const ImpValue& value, const AppBuffer& b, SQLULEN& nextByte, SQLLEN& length,
                         const ConversionSettings& s) {
  const auto [all, total, start, remaining] = pieceStart(value, nextByte);
  char* out = static_cast<char*>(b.data);
  // A buffer without room for the terminator takes no piece, not even an empty one.
  const bool terminated = b.length > 0 && out;
  const std::size_t room = terminated ? static_cast<std::size_t>(b.length) - 1 : 0;
  if (terminated) out[0] = '\0';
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
    cut = n < remaining || !terminated;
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
    cut = t.consumed < remaining || !terminated;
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
  const auto [all, total, start, remaining] = pieceStart(value, nextByte);
  auto* out = static_cast<char16_t*>(b.data);
  const std::size_t capacity = out && b.length > 0 ? static_cast<std::size_t>(b.length) / 2 : 0;

  // Room for the terminator first; a surrogate pair may be split between two pieces, so that
  // every piece with room for one unit moves on.
  const WidePiece piece = utf8ToUtf16Piece(all.begin, total, start, out, capacity > 0 ? capacity - 1 : 0);
  const std::size_t units = piece.units;
  const std::size_t consumed = piece.next - start;
  if (capacity > 0) out[units] = u'\0';
  // A buffer without room for the terminator takes no piece, not even an empty one.
  const bool cut = piece.next < total || capacity == 0;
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
  const auto [all, total, start, remaining] = pieceStart(value, nextByte);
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
  const auto [all, total, start, remaining] = pieceStart(value, nextByte);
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
  return cutOutcome(n < remaining || capacity == 0);
}

template ConversionOutcome toHexText<char>(const ImpValue&, const AppBuffer&, SQLULEN&, SQLLEN&,
                                           const ConversionSettings&);
template ConversionOutcome toHexText<char16_t>(const ImpValue&, const AppBuffer&, SQLULEN&, SQLLEN&,
                                               const ConversionSettings&);

}  // namespace tarnwell::conversion
