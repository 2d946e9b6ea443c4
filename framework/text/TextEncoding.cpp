/*
 * Converts text between UTF-8, UTF-16 and other code pages. One UTF-8 decoder underlies every
 * UTF-8 to UTF-16 path: it replaces malformed sequences with kReplacementChar, and the measuring,
 * counting and piecewise converters all run through it, so the lengths they report match what they
 * write. UTF-16 to UTF-8 joins surrogate pairs and replaces unpaired halves. Conversion to other
 * code pages maps a code page number to an iconv name, keeps one converter per thread, and writes
 * '?' in place of each character the target cannot take.
 */
#include "framework/text/TextEncoding.h"

#include <iconv.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstring>
#include <limits>

namespace tarnwell {
namespace {

struct Decoded {
  char32_t codePoint;
  std::size_t length;  // bytes consumed, at least 1
};

// Decodes one UTF-8 sequence of at most `avail` bytes (avail >= 1). Follows the well-formed
// byte ranges of Unicode: overlong forms, encoded surrogates and values above U+10FFFF become
// U+FFFD, consuming the lead byte and the valid part that followed it. Continuation bytes are
// read one at a time, so a NUL (never a continuation byte) ends the sequence before any byte
// past it is touched.
inline Decoded decodeUtf8(const unsigned char* p, std::size_t avail) noexcept {
  const unsigned lead = p[0];
  if (lead < 0x80) return {lead, 1};
  std::size_t need;
  unsigned lo = 0x80;
  unsigned hi = 0xBF;
  char32_t cp;
  // lo and hi bound only the first continuation byte: after E0 it must be at least A0 to rule out
  // overlong forms, after ED at most 9F to rule out surrogates, after F0 at least 90, and after F4
  // at most 8F to stay within range. Later continuation bytes use 80 to BF. Lead bytes C0, C1 and
  // F5 and above fail at once.
  if (lead >= 0xC2 && lead <= 0xDF) {
    need = 1;
    cp = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    need = 2;
    cp = lead & 0x0F;
    if (lead == 0xE0)
      lo = 0xA0;
    else if (lead == 0xED)
      hi = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    need = 3;
    cp = lead & 0x07;
    if (lead == 0xF0)
      lo = 0x90;
    else if (lead == 0xF4)
      hi = 0x8F;
  } else {
    return {kReplacementChar, 1};
  }
  for (std::size_t i = 1; i <= need; ++i) {
    // Returning i covers the lead plus the i - 1 valid continuation bytes as one replacement. For
    // E2 82 41 the result is U+FFFD with length 2, and 41 is left for the next call.
    if (i >= avail) return {kReplacementChar, i};
    const unsigned b = p[i];
    if (b < lo || b > hi) return {kReplacementChar, i};
    lo = 0x80;
    hi = 0xBF;
    cp = (cp << 6) | (b & 0x3F);
  }
  return {cp, need + 1};
}

// Bytes of one code point in UTF-8.
inline std::size_t utf8Length(char32_t cp) noexcept { return cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4; }

// out needs room for utf8Length(cp) bytes, which callers check first. Surrogate values never
// arrive here, because utf16ToUtf8 joins pairs and replaces unpaired halves.
inline void encodeUtf8(char32_t cp, char* out) noexcept {
  if (cp < 0x80) {
    out[0] = static_cast<char>(cp);
  } else if (cp < 0x800) {
    out[0] = static_cast<char>(0xC0 | (cp >> 6));
    out[1] = static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out[0] = static_cast<char>(0xE0 | (cp >> 12));
    out[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out[0] = static_cast<char>(0xF0 | (cp >> 18));
    out[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Converts whole code points only. A character that would pass maxUnits stops the loop before any
// of its units are written, so a pair is never split: with maxUnits 3, "ab" and then a four-byte
// character give 2 units from 2 bytes. Unlike utf8ToUtf16 it does not stop at a NUL, which becomes
// unit 0. The Write = false instance measures by the same rules.
template <bool Write>
void countedLoop(const char* utf8, std::size_t sourceBytes, char16_t* out, std::size_t maxUnits, std::size_t* unitsOut,
                 std::size_t* bytesConsumed) noexcept {
  std::size_t units = 0;
  std::size_t pos = 0;
  const auto* p = reinterpret_cast<const unsigned char*>(utf8);
  if (p != nullptr) {
    while (pos < sourceBytes) {
      const Decoded d = decodeUtf8(p + pos, sourceBytes - pos);
      const std::size_t need = d.codePoint >= 0x10000 ? 2 : 1;
      if (units + need > maxUnits) break;
      if constexpr (Write) {
        if (need == 2) {
          const char32_t v = d.codePoint - 0x10000;
          out[units] = static_cast<char16_t>(0xD800 + (v >> 10));
          out[units + 1] = static_cast<char16_t>(0xDC00 + (v & 0x3FF));
        } else {
          out[units] = static_cast<char16_t>(d.codePoint);
        }
      }
      units += need;
      pos += d.length;
    }
  }
  if (unitsOut) *unitsOut = units;
  if (bytesConsumed) *bytesConsumed = pos;
}

template <typename LengthT>
std::unique_ptr<char[]> wideToNarrowImpl(const SQLWCHAR* text, SQLINTEGER length, LengthT* lengthOut) {
  // A null text reports length -1 and returns null. A negative length means the text ends at its
  // NUL.
  if (text == nullptr) {
    if (lengthOut) *lengthOut = -1;
    return nullptr;
  }
  const auto* units = reinterpret_cast<const char16_t*>(text);
  const std::size_t count = length < 0 ? wideLength(units) : static_cast<std::size_t>(length);
  // A lone unit needs at most 3 bytes, a surrogate pair 4 for its 2 units.
  auto buffer = std::make_unique<char[]>(count * 3 + 1);
  const std::size_t written = utf16ToUtf8(units, count, buffer.get(), count * 3);
  buffer[written] = '\0';
  // The buffer holds every byte written; only the reported length is clamped to the largest
  // LengthT.
  if (lengthOut) {
    constexpr auto kMax = static_cast<std::size_t>(std::numeric_limits<LengthT>::max());
    *lengthOut = static_cast<LengthT>(std::min(written, kMax));
  }
  return buffer;
}

}  // namespace

// Returns the units the whole input needs, even when capacity is smaller. Only units that fit are
// written, and a terminator only when a slot is left after them. A NUL ends the input even when
// byteLength is given. For example C3 A9 gives the single unit 0x00E9, and a four-byte character
// gives two.
std::size_t utf8ToUtf16(const char* utf8, std::ptrdiff_t byteLength, char16_t* out, std::size_t capacity) noexcept {
  if (utf8 == nullptr) return 0;
  const auto* p = reinterpret_cast<const unsigned char*>(utf8);
  // Without a length the NUL ends the text; decodeUtf8 never reads past a NUL.
  const std::size_t avail = byteLength < 0 ? SIZE_MAX : static_cast<std::size_t>(byteLength);
  // A capacity of 0 measures only.
  const bool write = out != nullptr && capacity != 0;
  std::size_t units = 0;
  std::size_t pos = 0;
  while (pos < avail) {
    const unsigned b = p[pos];
    if (b == 0) break;
    if (b < 0x80) {
      if (write && units < capacity) out[units] = static_cast<char16_t>(b);
      ++units;
      ++pos;
      continue;
    }
    const Decoded d = decodeUtf8(p + pos, avail - pos);
    pos += d.length;
    if (d.codePoint >= 0x10000) {
      const char32_t v = d.codePoint - 0x10000;
      // Each half is checked on its own, so with one slot left the high half is written without
      // its low half; terminateCutUtf16 removes such a half.
      if (write && units < capacity) out[units] = static_cast<char16_t>(0xD800 + (v >> 10));
      if (write && units + 1 < capacity) out[units + 1] = static_cast<char16_t>(0xDC00 + (v & 0x3FF));
      units += 2;
    } else {
      if (write && units < capacity) out[units] = static_cast<char16_t>(d.codePoint);
      ++units;
    }
  }
  if (write && units < capacity) out[units] = 0;
  return units;
}

std::size_t stringToWide(std::string_view text, char16_t* out, std::size_t capacity) noexcept {
  return utf8ToUtf16(text.data(), static_cast<std::ptrdiff_t>(text.size()), out, capacity);
}

std::size_t narrowToWide(const char* utf8, std::ptrdiff_t byteLength, char16_t* out, std::size_t capacity) noexcept {
  return utf8ToUtf16(utf8, byteLength, out, capacity);
}

// Puts the NUL in the last slot, or one slot earlier when the unit before it is a high half. With
// capacity 4 and "ab" plus a four-byte character, all four slots fill, end starts at 3, out[2] is
// a high half, so the NUL goes at 2 and the result is "ab".
void terminateCutUtf16(char16_t* out, std::size_t capacity) noexcept {
  if (out == nullptr || capacity == 0) return;
  std::size_t end = capacity - 1;
  if (end > 0 && (out[end - 1] & 0xFC00) == 0xD800) --end;
  out[end] = u'\0';
}

// Always returns the full length needed. When that reaches capacity there is no room for a
// terminator, so the cut output is ended by terminateCutUtf16. With no buffer it only measures.
std::size_t copyOutUtf16(std::string_view text, char16_t* out, std::size_t capacity) noexcept {
  const auto bytes = static_cast<std::ptrdiff_t>(text.size());
  if (out == nullptr || capacity == 0) return narrowToWide(text.data(), bytes, nullptr, 0);
  const std::size_t units = narrowToWide(text.data(), bytes, out, capacity);
  if (units >= capacity) terminateCutUtf16(out, capacity);
  return units;
}

std::u16string utf8ToU16String(std::string_view text) {
  std::u16string result;
  // Two passes: measure, then convert into the string sized to fit.
  const std::size_t units = stringToWide(text, nullptr, 0);
  result.resize(units);
  // The capacity leaves room for the terminator that std::u16string already keeps.
  (void)stringToWide(text, result.data(), units + 1);
  return result;
}

void utf8ToUtf16Counted(const char* utf8, std::size_t sourceBytes, char16_t* out, std::size_t maxUnits,
                        std::size_t* unitsOut, std::size_t* bytesConsumed) noexcept {
  // A null out measures instead of writing.
  if (out == nullptr) {
    countedLoop<false>(utf8, sourceBytes, nullptr, maxUnits, unitsOut, bytesConsumed);
    return;
  }
  countedLoop<true>(utf8, sourceBytes, out, maxUnits, unitsOut, bytesConsumed);
}

void measureUtf8ToUtf16(const char* utf8, std::size_t sourceBytes, std::size_t maxUnits, std::size_t* unitsOut,
                        std::size_t* bytesConsumed) noexcept {
  countedLoop<false>(utf8, sourceBytes, nullptr, maxUnits, unitsOut, bytesConsumed);
}

// Converts a window of the text from byte start into at most maxUnits units, and lets a four-byte
// character be split between windows: a piece may end with its high half, and the next piece then
// begins with the low half. next is the byte offset to pass as start for the following piece;
// allUnits counts the units from start to the end of the text.
WidePiece utf8ToUtf16Piece(const char* utf8, std::size_t total, std::size_t start, char16_t* out,
                           std::size_t maxUnits) noexcept {
  WidePiece piece;
  piece.next = start;
  const auto* p = reinterpret_cast<const unsigned char*>(utf8);
  if (p == nullptr || start >= total) return piece;
  auto supplementary = [&](std::size_t at) -> char32_t {
    const Decoded d = decodeUtf8(p + at, total - at);
    return d.length == 4 && d.codePoint >= 0x10000 ? d.codePoint : 0;
  };
  std::size_t pendingLow = 0;  // 1 when the piece starts with the low half of a pair
  std::size_t pos = start;
  // A start inside a sequence marks the resume point after a high half: the character is decoded
  // again from its lead at start - 1, its low half is written, and pos skips to the character's
  // end. With the character at bytes 10 to 13, the previous piece returned next 11; this one
  // writes the low half and goes on at 14.
  if (start > 0 && (p[start] & 0xC0) == 0x80) {
    if (const char32_t cp = supplementary(start - 1); cp != 0) {
      pendingLow = 1;
      if (maxUnits >= 1) {
        if (out) out[0] = static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
        piece.units = 1;
        pos = start + 3;
      }
    }
  }
  // With a pending low half and maxUnits 0, nothing is converted and next stays at start.
  if (pendingLow == 0 || piece.units == 1) {
    std::size_t units = 0;
    std::size_t consumed = 0;
    if (out)
      countedLoop<true>(utf8 + pos, total - pos, out + piece.units, maxUnits - piece.units, &units, &consumed);
    else
      countedLoop<false>(utf8 + pos, total - pos, nullptr, maxUnits - piece.units, &units, &consumed);
    piece.units += units;
    pos += consumed;
    // When one slot is left and the next character needs two units, its high half fills the slot
    // and pos moves one byte into the character, which is how the next call recognises the split.
    if (pos < total && piece.units + 1 == maxUnits) {
      if (const char32_t cp = supplementary(pos); cp != 0) {
        if (out) out[piece.units] = static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
        ++piece.units;
        ++pos;
      }
    }
  }
  piece.next = pos;
  if (pos < total) {
    // What is left, counted from `start`: the pending low half, then whole characters.
    const std::size_t from = pendingLow != 0 ? start + 3 : start;
    std::size_t rest = 0;
    std::size_t bytes = 0;
    countedLoop<false>(utf8 + from, total - from, nullptr, static_cast<std::size_t>(-1), &rest, &bytes);
    piece.allUnits = pendingLow + rest;
  } else {
    piece.allUnits = piece.units;
  }
  return piece;
}

// With out null, returns the bytes the whole input needs. With out, stops before the first
// character whose bytes would pass outSize, so no character is written in part, and returns the
// bytes written. A pair becomes one four-byte character; an unpaired half becomes kReplacementChar
// in three bytes. No terminator is written.
std::size_t utf16ToUtf8(const char16_t* text, std::size_t units, char* out, std::size_t outSize) noexcept {
  if (text == nullptr) return 0;
  std::size_t bytes = 0;
  for (std::size_t i = 0; i < units; ++i) {
    char32_t cp = text[i];
    if (cp < 0x80) {
      if (out) {
        if (bytes >= outSize) break;
        out[bytes] = static_cast<char>(cp);
      }
      ++bytes;
      continue;
    }
    if ((cp & 0xFC00) == 0xD800 && i + 1 < units && (text[i + 1] & 0xFC00) == 0xDC00) {
      cp = (((cp & 0x3FF) << 10) | (text[i + 1] & 0x3FF)) + 0x10000;
      ++i;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = kReplacementChar;
    }
    const std::size_t n = utf8Length(cp);
    if (out) {
      if (n > outSize - bytes) break;
      encodeUtf8(cp, out + bytes);
    }
    bytes += n;
  }
  return bytes;
}

// Measures first, then converts into the string sized to fit.
std::string utf16ToString(const char16_t* text, std::size_t units) {
  std::string result;
  const std::size_t bytes = utf16ToUtf8(text, units, nullptr, 0);
  result.resize(bytes);
  (void)utf16ToUtf8(text, units, result.data(), bytes);
  return result;
}

std::string utf16ToString(std::u16string_view text) { return utf16ToString(text.data(), text.size()); }

std::size_t wideLength(const char16_t* text) noexcept {
  if (text == nullptr) return 0;
  std::size_t n = 0;
  while (text[n] != 0) ++n;
  return n;
}

std::unique_ptr<char[]> wideToNarrow(const SQLWCHAR* text, SQLINTEGER length, SQLSMALLINT* lengthOut) {
  return wideToNarrowImpl(text, length, lengthOut);
}

std::unique_ptr<char[]> wideToNarrowInt(const SQLWCHAR* text, SQLINTEGER length, SQLINTEGER* lengthOut) {
  return wideToNarrowImpl(text, length, lengthOut);
}

namespace {
// True when the whole of `name` equals the same leading part of `reference`, ignoring case.
bool isLeadingPartNoCase(const std::string& name, std::string_view reference) noexcept {
  if (name.size() > reference.size()) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (std::toupper(static_cast<unsigned char>(name[i])) != std::toupper(static_cast<unsigned char>(reference[i])))
      return false;
  }
  return true;
}
}  // namespace

// A name matches when it is a leading part of the reference, ignoring case: utf, UTF-8 and even u
// pick UTF-8, while UTF8 does not. An empty or unknown name falls back to ansiCodePage().
CodePage codePageForEncoding(const std::string& encodingName) noexcept {
  if (encodingName.empty()) return ansiCodePage();
  if (isLeadingPartNoCase(encodingName, "UTF-8")) return kCodePageUtf8;
  if (isLeadingPartNoCase(encodingName, "LATIN-1")) return kCodePageLatin1;
  return ansiCodePage();
}

namespace {
struct CodePageName {
  CodePage codePage;
  const char* iconvName;
};
constexpr CodePageName kCodePageNames[] = {
    {kCodePageUtf8, "UTF-8"},
    {kCodePageWindowsUtf8, "UTF-8"},
    {20127, "ASCII"},
    {20866, "KOI8-R"},
    {21866, "KOI8-U"},
    {20932, "EUC-JP"},
    {51932, "EUC-JP"},
    {51949, "EUC-KR"},
    {54936, "GB18030"},
    {50220, "ISO-2022-JP"},
    {52936, "HZ"},
    {10000, "MACINTOSH"},
    {1200, "UTF-16LE"},
    {1201, "UTF-16BE"},
    {12000, "UTF-32LE"},
    {12001, "UTF-32BE"},
};
}  // namespace

// The table is checked first, then two ranges: 28591 to 28606 become ISO-8859- plus the number
// minus 28590, so 28595 gives ISO-8859-5, and 37 up to 20000 become CP plus the number. Anything
// else gives an empty name.
std::string iconvNameForCodePage(CodePage codePage) {
  for (const auto& entry : kCodePageNames)
    if (entry.codePage == codePage) return entry.iconvName;
  if (codePage >= 28591 && codePage <= 28606) return "ISO-8859-" + std::to_string(codePage - 28590);
  if (codePage >= 37 && codePage < 20000) return "CP" + std::to_string(codePage);
  return {};
}

namespace {
// One open converter per thread, reused while the target stays the same: opening one costs far
// more than a short conversion.
class ConverterCache {
 public:
  ~ConverterCache() { close(); }
  // On reuse, the converter's shift state is reset so nothing carries over from the previous
  // conversion. An unknown or unopenable target falls back to an ASCII converter; if that fails
  // too, cd_ stays invalid and the caller returns 0. target_ records the page that was asked for,
  // so a later request for it reuses the fallback.
  iconv_t get(CodePage target) {
    if (cd_ != invalid() && target_ == target) {
      iconv(cd_, nullptr, nullptr, nullptr, nullptr);  // back to the initial shift state
      return cd_;
    }
    close();
    std::string name = iconvNameForCodePage(target);
    if (name.empty()) name = "ASCII";
    cd_ = iconv_open(name.c_str(), "UTF-8");
    if (cd_ == invalid()) cd_ = iconv_open("ASCII", "UTF-8");
    target_ = target;
    return cd_;
  }
  static iconv_t invalid() { return reinterpret_cast<iconv_t>(-1); }

 private:
  void close() {
    if (cd_ != invalid()) iconv_close(cd_);
    cd_ = invalid();
  }
  iconv_t cd_ = invalid();
  CodePage target_ = 0;
};

int clampToInt(std::size_t v) { return static_cast<int>(std::min<std::size_t>(v, INT_MAX)); }
}  // namespace

// The output is zero-filled first and stays NUL terminated within outSize. With no buffer it
// returns the source length in bytes. Unless the source is UTF-8 and the target is not, the bytes
// are copied unchanged, cut at outSize - 1, and both counts are given in bytes. On the iconv path
// sourceCount is the UTF-16 units of the whole source and charsOut the code points actually
// converted.
std::size_t convertToCodePage(char* out, std::ptrdiff_t outSize, int* truncated, int* charsOut, int* sourceCount,
                              CodePage targetCodePage, const char* source, std::ptrdiff_t sourceLength,
                              CodePage sourceCodePage) {
  if (truncated) *truncated = 0;
  if (charsOut) *charsOut = 0;
  if (sourceCount) *sourceCount = 0;
  if (out != nullptr && outSize > 0) std::memset(out, 0, static_cast<std::size_t>(outSize));
  if (source == nullptr) return 0;
  const std::size_t srcLen = sourceLength < 0 ? std::strlen(source) : static_cast<std::size_t>(sourceLength);
  if (out == nullptr || outSize <= 0) return srcLen;
  const std::size_t room = static_cast<std::size_t>(outSize) - 1;  // the NUL always fits

  if (sourceCodePage != kCodePageUtf8 || targetCodePage == kCodePageUtf8) {
    const std::size_t n = std::min(srcLen, room);
    std::memcpy(out, source, n);
    out[n] = '\0';
    if (n < srcLen && truncated) *truncated = 1;
    if (charsOut) *charsOut = clampToInt(n);
    if (sourceCount) *sourceCount = clampToInt(srcLen);
    return n;
  }

  if (sourceCount) *sourceCount = clampToInt(utf8ToUtf16(source, static_cast<std::ptrdiff_t>(srcLen), nullptr, 0));
  thread_local ConverterCache cache;
  iconv_t cd = cache.get(targetCodePage);
  if (cd == ConverterCache::invalid()) return 0;

  char* in = const_cast<char*>(source);
  std::size_t inLeft = srcLen;
  char* o = out;
  std::size_t oLeft = room;
  bool cut = false;
  // A call that does not fail has converted everything. E2BIG means the output is full. EILSEQ or
  // EINVAL mean the character at in cannot be decoded or cannot be shown: one '?' is written,
  // decodeUtf8 skips that character (or its lead and valid tail when malformed), and conversion
  // goes on. If the target cannot show é, for example, aé becomes a?. Any other error stops the
  // loop.
  while (inLeft > 0) {
    if (iconv(cd, &in, &inLeft, &o, &oLeft) != static_cast<std::size_t>(-1)) break;
    if (errno == E2BIG) {
      cut = true;  // iconv stops before the first character that does not fit
      break;
    }
    if (errno != EILSEQ && errno != EINVAL) break;
    // Not decodable, or not shown in the target: one '?' for the whole character.
    if (oLeft == 0) {
      cut = true;
      break;
    }
    *o++ = '?';
    --oLeft;
    const Decoded d = decodeUtf8(reinterpret_cast<const unsigned char*>(in), inLeft);
    in += d.length;
    inLeft -= d.length;
  }
  if (!cut) iconv(cd, nullptr, nullptr, &o, &oLeft);  // close a shift state, if the target has one
  // Input left over from any stop marks the output as cut.
  if (inLeft > 0) cut = true;
  const std::size_t produced = static_cast<std::size_t>(o - out);
  out[produced] = '\0';
  if (cut && truncated) *truncated = 1;
  // Code points in the consumed bytes are counted with the same decoder, so a malformed sequence
  // replaced by one '?' counts as one character.
  if (charsOut) {
    std::size_t chars = 0;
    const auto* p = reinterpret_cast<const unsigned char*>(source);
    const std::size_t consumed = static_cast<std::size_t>(in - source);
    for (std::size_t pos = 0; pos < consumed; ++chars) pos += decodeUtf8(p + pos, consumed - pos).length;
    *charsOut = clampToInt(chars);
  }
  return produced;
}

}  // namespace tarnwell
