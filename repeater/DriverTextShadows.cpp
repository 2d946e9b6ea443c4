#include "repeater/DriverTextShadows.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "framework/descriptors/ParameterBinding.h"
#include "framework/descriptors/ParameterRendering.h"

namespace tarnwell {

namespace {

// A row our buffers hold no value for: the driver did not write it in this fetch.
constexpr SQLLEN kUnwritten = LLONG_MIN;

[[nodiscard]] SQLLEN readLength(const void* address) noexcept {
  SQLLEN value = 0;
  std::memcpy(&value, address, sizeof value);
  return value;
}

void writeLength(void* address, SQLLEN value) noexcept {
  if (address != nullptr) std::memcpy(address, &value, sizeof value);
}

// The address the driver is to be given so that, once it adds `offset`, it lands on `address`.
[[nodiscard]] char* lessOffset(const char* address, SQLLEN offset) noexcept {
  return reinterpret_cast<char*>(reinterpret_cast<std::uintptr_t>(address) - static_cast<std::uintptr_t>(offset));
}

// Row r's element of one of our buffers: the client's layout without its offset, column-wise
// elements of `elementLength` bytes.
[[nodiscard]] char* ownElement(const BoundArrayLayout& layout, const std::vector<char>& buffer, SQLLEN elementLength,
                               SQLULEN row) noexcept {
  BoundArrayLayout own = layout;
  own.offset = 0;
  return own.element(const_cast<char*>(buffer.data()), elementLength, row);
}

[[nodiscard]] char* ownIndicator(const BoundArrayLayout& layout, const std::vector<char>& buffer,
                                 SQLULEN row) noexcept {
  const std::size_t stride =
      layout.bindType == SQL_BIND_BY_COLUMN ? sizeof(SQLLEN) : static_cast<std::size_t>(layout.bindType);
  return const_cast<char*>(buffer.data()) + row * stride;
}

// The driver's bytes our buffer needs for a value the client's buffer of `clientLength` bytes can
// hold, and one character more to tell a cut: a UTF-16 unit is at most three bytes of the driver's,
// a UTF-8 byte at most one (the driver's code page is UTF-8 or Latin-1).
[[nodiscard]] SQLLEN driverRoomFor(ClientText form, SQLLEN clientLength) noexcept {
  if (form == ClientText::Utf16) return std::max<SQLLEN>(clientLength / 2, 1) * 3 + 4;
  return std::max<SQLLEN>(clientLength, 1) + 4;
}

// Puts the driver's text of one value (`length` bytes, `driverCut` when the driver had more) into
// the client's element in its form. True when the client does not get it whole.
bool placeValue(ClientText form, const char* bytes, std::size_t length, bool driverCut, void* clientValue,
                SQLLEN clientLength, SQLLEN* clientIndicator, CodePage driverCodePage) {
  std::string text = driverTextToUtf8(std::string_view(bytes, length), driverCodePage);
  if (driverCut) text.resize(completeUtf8Prefix(text));
  // A buffer without room for its terminator is cut, an empty value too; one byte of a wide buffer
  // gets the first byte of the terminator, as the drivers write it.
  if (form == ClientText::Utf16) {
    const std::size_t capacity =
        clientValue != nullptr && clientLength >= 2 ? static_cast<std::size_t>(clientLength) / 2 : 0;
    const std::size_t units = copyOutUtf16(text, static_cast<char16_t*>(clientValue), capacity);
    if (clientValue != nullptr && clientLength == 1) *static_cast<char*>(clientValue) = '\0';
    if (clientIndicator != nullptr)
      writeLength(clientIndicator, driverCut ? SQL_NO_TOTAL : static_cast<SQLLEN>(units * 2));
    return driverCut || (clientValue != nullptr && capacity == 0) || (units > 0 && units >= capacity);
  }
  std::size_t kept = 0;
  if (clientValue != nullptr && clientLength > 0) {
    const auto room = static_cast<std::size_t>(clientLength) - 1;
    kept = text.size() <= room ? text.size() : completeUtf8Prefix(std::string_view(text).substr(0, room));
    std::memcpy(clientValue, text.data(), kept);
    static_cast<char*>(clientValue)[kept] = '\0';
  }
  if (clientIndicator != nullptr)
    writeLength(clientIndicator, driverCut ? SQL_NO_TOTAL : static_cast<SQLLEN>(text.size()));
  return driverCut || (clientValue != nullptr && clientLength <= 0) || kept < text.size();
}

// The client's text of one value in UTF-8: `given` bytes (or units' bytes), or up to its
// terminator within `clientLength` when the length is not given.
std::string clientTextOf(ClientText form, const char* value, SQLLEN given, SQLLEN clientLength) {
  if (value == nullptr) return {};
  if (form == ClientText::Utf16) {
    const auto* units = reinterpret_cast<const char16_t*>(value);
    std::size_t count = 0;
    if (given >= 0) {
      count = static_cast<std::size_t>(given) / 2;
    } else {
      const std::size_t limit = clientLength > 0 ? static_cast<std::size_t>(clientLength) / 2 : SIZE_MAX;
      while (count < limit && units[count] != 0) ++count;
    }
    return utf16ToString(units, count);
  }
  if (given >= 0) return std::string(value, static_cast<std::size_t>(given));
  return std::string(value, strnlen(value, clientLength > 0 ? static_cast<std::size_t>(clientLength) : SIZE_MAX));
}

std::string byteSequence(std::string_view bytes) {
  std::string out;
  for (const char c : bytes) {
    std::array<char, 8> hex{};
    std::snprintf(hex.data(), hex.size(), "%s0x%02x", out.empty() ? "" : " ", static_cast<unsigned char>(c));
    out += hex.data();
  }
  return out;
}

// The bytes of the UTF-8 character at `at` when they are well formed, else 0.
[[nodiscard]] std::size_t wellFormedLength(std::string_view text, std::size_t at) noexcept {
  const auto c = static_cast<unsigned char>(text[at]);
  std::size_t length = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (c >= 0xC2 && c <= 0xDF) {
    length = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    length = 3;
    if (c == 0xE0) low = 0xA0;
    if (c == 0xED) high = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    length = 4;
    if (c == 0xF0) low = 0x90;
    if (c == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (at + length > text.size()) return 0;
  const auto second = static_cast<unsigned char>(text[at + 1]);
  if (second < low || second > high) return 0;
  for (std::size_t k = 2; k < length; ++k)
    if ((static_cast<unsigned char>(text[at + k]) & 0xC0) != 0x80) return 0;
  return length;
}

// Four output bytes for each input byte hold the text either way between a code page and UTF-8.
std::string recode(std::string_view text, CodePage from, CodePage to) {
  if (from == to || text.empty()) return std::string(text);
  std::string out(text.size() * 4 + 1, '\0');
  int truncated = 0, characters = 0, consumed = 0;
  const std::size_t n = convertToCodePage(out.data(), static_cast<std::ptrdiff_t>(out.size()), &truncated, &characters,
                                          &consumed, to, text.data(), static_cast<std::ptrdiff_t>(text.size()), from);
  out.resize(n);
  return out;
}

}  // namespace

char* BoundArrayLayout::element(void* base, SQLLEN elementLength, SQLULEN row) const noexcept {
  if (base == nullptr) return nullptr;
  const SQLLEN stride = bindType == SQL_BIND_BY_COLUMN ? elementLength : static_cast<SQLLEN>(bindType);
  return static_cast<char*>(base) + offset + static_cast<SQLLEN>(row) * stride;
}

SQLLEN* BoundArrayLayout::indicator(SQLLEN* base, SQLULEN row) const noexcept {
  if (base == nullptr) return nullptr;
  const SQLLEN stride = bindType == SQL_BIND_BY_COLUMN ? static_cast<SQLLEN>(sizeof(SQLLEN)) : bindType;
  return reinterpret_cast<SQLLEN*>(reinterpret_cast<char*>(base) + offset + static_cast<SQLLEN>(row) * stride);
}

std::size_t completeUtf8Prefix(std::string_view text) noexcept {
  const std::size_t size = text.size();
  // Only the last three bytes can belong to a character that is not complete.
  for (std::size_t back = 1; back <= 3 && back <= size; ++back) {
    const auto c = static_cast<unsigned char>(text[size - back]);
    if ((c & 0xC0) == 0x80) continue;  // a continuation byte: look further back
    const std::size_t needed = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    return needed > back ? size - back : size;
  }
  return size;
}

bool placeUtf8(void* out, SQLSMALLINT* lengthOut, std::string_view text, SQLSMALLINT bufferLength) noexcept {
  if (lengthOut != nullptr) *lengthOut = static_cast<SQLSMALLINT>(std::min<std::size_t>(text.size(), 32767));
  if (out == nullptr || bufferLength <= 0) return false;
  const auto room = static_cast<std::size_t>(bufferLength) - 1;
  const std::size_t kept = text.size() <= room ? text.size() : completeUtf8Prefix(text.substr(0, room));
  std::memcpy(out, text.data(), kept);
  static_cast<char*>(out)[kept] = '\0';
  return kept < text.size();
}

std::string driverTextToUtf8(std::string_view text, CodePage driverCodePage) {
  if (isUtf8CodePage(driverCodePage)) return std::string(text);
  if (driverCodePage != kCodePageLatin1) return recode(text, driverCodePage, kCodePageUtf8);
  std::string out;
  out.reserve(text.size() + text.size() / 4);
  for (const char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x80) {
      out += c;
    } else {
      out += static_cast<char>(0xC0 | (b >> 6));
      out += static_cast<char>(0x80 | (b & 0x3F));
    }
  }
  return out;
}

bool utf8ToDriverText(std::string_view text, CodePage driverCodePage, std::string& out, TextFault& fault) {
  if (isUtf8CodePage(driverCodePage)) {
    out.assign(text);
    return true;
  }
  if (driverCodePage != kCodePageLatin1) {
    out = recode(text, kCodePageUtf8, driverCodePage);
    return true;
  }
  out.clear();
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      out += text[i++];
      continue;
    }
    const std::size_t length = wellFormedLength(text, i);
    if (length == 0) {
      // PostgreSQL names the bytes up to the character's length, or to the end of the text.
      const std::size_t shown = std::min<std::size_t>(c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2, text.size() - i);
      fault = {"22021", "invalid byte sequence for encoding \"UTF8\": " + byteSequence(text.substr(i, shown))};
      return false;
    }
    if (length != 2 || c > 0xC3) {
      fault = {"22P05", "character with byte sequence " + byteSequence(text.substr(i, length)) +
                            " in encoding \"UTF8\" has no equivalent in encoding \"LATIN1\""};
      return false;
    }
    out += static_cast<char>(((c & 0x03) << 6) | (static_cast<unsigned char>(text[i + 1]) & 0x3F));
    i += 2;
  }
  return true;
}

namespace {

// The driver's buffers for `wanted`'s rows of elements of `element` bytes: column-wise one after the
// other, row-wise at the client's stride (the driver steps by it in our buffers as well, so an
// element is no longer than it). Answers the element's size.
SQLLEN shapeBuffers(const BoundArrayLayout& wanted, SQLLEN element, std::vector<char>& values,
                    std::vector<char>& indicators) {
  std::size_t valueBytes = 0;
  std::size_t indicatorBytes = 0;
  if (wanted.bindType == SQL_BIND_BY_COLUMN) {
    valueBytes = wanted.rows * static_cast<std::size_t>(element);
    indicatorBytes = wanted.rows * sizeof(SQLLEN);
  } else {
    const auto stride = static_cast<SQLLEN>(wanted.bindType);
    element = std::min(element, stride);
    valueBytes = (wanted.rows - 1) * static_cast<std::size_t>(stride) + static_cast<std::size_t>(element);
    indicatorBytes = (wanted.rows - 1) * static_cast<std::size_t>(stride) + sizeof(SQLLEN);
  }
  values.assign(valueBytes, '\0');
  indicators.assign(indicatorBytes, '\0');
  return element;
}

}  // namespace

// ---- bound columns ------------------------------------------------------------------------------

bool ColumnShadow::arrange(const BoundArrayLayout& layout) {
  BoundArrayLayout wanted = layout;
  if (wanted.rows == 0) wanted.rows = 1;
  if (wanted == layout_ && !values_.empty()) return false;
  driverLength_ = shapeBuffers(wanted, driverRoomFor(form_, clientLength_), values_, indicators_);
  layout_ = wanted;
  return true;
}

SQLPOINTER ColumnShadow::driverValue() const noexcept { return lessOffset(values_.data(), layout_.offset); }

SQLLEN* ColumnShadow::driverIndicator() const noexcept {
  return reinterpret_cast<SQLLEN*>(lessOffset(indicators_.data(), layout_.offset));
}

void ColumnShadow::clearRows() noexcept {
  for (SQLULEN r = 0; r < layout_.rows && !indicators_.empty(); ++r)
    writeLength(ownIndicator(layout_, indicators_, r), kUnwritten);
}

bool ColumnShadow::deliver(CodePage driverCodePage) const {
  bool cut = false;
  for (SQLULEN r = 0; r < layout_.rows && !indicators_.empty(); ++r) {
    const SQLLEN written = readLength(ownIndicator(layout_, indicators_, r));
    if (written == kUnwritten) continue;
    SQLLEN* clientIndicator = layout_.indicator(clientIndicator_, r);
    if (written == SQL_NULL_DATA) {
      writeLength(clientIndicator, SQL_NULL_DATA);
      continue;
    }
    const char* bytes = ownElement(layout_, values_, driverLength_, r);
    const auto room = static_cast<std::size_t>(driverLength_ > 0 ? driverLength_ - 1 : 0);
    const bool driverCut = written < 0 || static_cast<std::size_t>(written) > room;
    const std::size_t length = driverCut ? strnlen(bytes, room) : static_cast<std::size_t>(written);
    cut |= placeValue(form_, bytes, length, driverCut, layout_.element(clientValue_, clientLength_, r), clientLength_,
                      clientIndicator, driverCodePage);
  }
  return cut;
}

// ---- parameters ---------------------------------------------------------------------------------

void ParameterShadow::reserve() {
  values_.assign(1, '\0');
  indicators_.assign(sizeof(SQLLEN), '\0');
  writeLength(indicators_.data(), SQL_NULL_DATA);
  driverLength_ = 1;
  layout_ = BoundArrayLayout{};
}

bool ParameterShadow::fill(const BoundArrayLayout& layout, CodePage driverCodePage, TextFault& fault,
                           std::vector<TextFault>* rowFaults) {
  BoundArrayLayout wanted = layout;
  if (wanted.rows == 0) wanted.rows = 1;
  std::vector<std::string> texts(wanted.rows);
  std::vector<SQLLEN> lengths(wanted.rows, 0);
  std::size_t longest = 0;
  for (SQLULEN r = 0; r < wanted.rows; ++r) {
    // An output-only value and its length are the driver's to write, not ours to read.
    if (ioType_ == SQL_PARAM_OUTPUT) continue;
    const SQLLEN* clientIndicator = wanted.indicator(clientIndicator_, r);
    const SQLLEN given = clientIndicator != nullptr ? readLength(clientIndicator) : SQL_NTS;
    if (given == SQL_NULL_DATA || isDataAtExecution(given)) {
      lengths[r] = given == SQL_NULL_DATA ? SQL_NULL_DATA : SQL_DATA_AT_EXEC;
      continue;
    }
    std::string text;
    if (!textOf(wanted.element(clientValue_, clientLength_, r), given, text, fault) ||
        !utf8ToDriverText(text, driverCodePage, texts[r], fault)) {
      if (rowFaults == nullptr || r >= rowFaults->size()) return false;
      if ((*rowFaults)[r].state.empty()) (*rowFaults)[r] = fault;
      texts[r].clear();
    }
    lengths[r] = static_cast<SQLLEN>(texts[r].size());
    longest = std::max(longest, texts[r].size());
  }
  SQLLEN element = static_cast<SQLLEN>(longest) + 1;
  // An output value needs the room the client's buffer has.
  if (ioType_ != SQL_PARAM_INPUT) element = std::max(element, driverRoomFor(form_, clientLength_));
  if (wanted.bindType != SQL_BIND_BY_COLUMN &&
      static_cast<SQLLEN>(longest) + 1 > static_cast<SQLLEN>(wanted.bindType)) {
    // Row-wise binding leaves no room for the value in the driver's characters: nothing is cut.
    fault = {"22001", "A parameter's value takes more bytes in the data source's characters than its row holds"};
    return false;
  }
  driverLength_ = shapeBuffers(wanted, element, values_, indicators_);
  layout_ = wanted;
  for (SQLULEN r = 0; r < wanted.rows; ++r) {
    std::memcpy(ownElement(layout_, values_, driverLength_, r), texts[r].data(), texts[r].size());
    writeLength(ownIndicator(layout_, indicators_, r), lengths[r]);
  }
  return true;
}

bool ParameterShadow::textOf(const char* value, SQLLEN given, std::string& text, TextFault& fault) const {
  if (writes_) return writtenText(written_, value, given, text, fault);
  text = clientTextOf(form_, value, given, clientLength_);
  return true;
}

bool writtenText(const WrittenValue& written, const void* data, SQLLEN length, std::string& text, TextFault& fault) {
  ParameterSource source;
  source.number = static_cast<SQLSMALLINT>(written.number);
  source.cType = written.cType;
  source.sqlType = written.sqlType;
  source.data = data;
  source.length = length;
  const RenderedParameter value = renderParameterValue(source);
  if (value.outcome == RenderedParameter::Outcome::Refused) {
    fault = {value.sqlState != nullptr ? value.sqlState : "HY000", value.message};
    return false;
  }
  text = value.text;
  return true;
}

SQLPOINTER ParameterShadow::driverValue() const noexcept { return lessOffset(values_.data(), layout_.offset); }

SQLLEN* ParameterShadow::driverIndicator() const noexcept {
  return reinterpret_cast<SQLLEN*>(lessOffset(indicators_.data(), layout_.offset));
}

SQLPOINTER ParameterShadow::clientToken(SQLPOINTER driverToken) const noexcept {
  if (values_.empty()) return nullptr;
  if (driverToken == driverValue()) return clientValue_;
  for (SQLULEN r = 0; r < layout_.rows; ++r) {
    if (driverToken == layout_.element(driverValue(), driverLength_, r))
      return layout_.element(clientValue_, clientLength_, r);
  }
  return nullptr;
}

bool ParameterShadow::deliverOutput(CodePage driverCodePage) const {
  if (ioType_ == SQL_PARAM_INPUT || values_.empty()) return false;
  bool cut = false;
  for (SQLULEN r = 0; r < layout_.rows; ++r) {
    const SQLLEN written = readLength(ownIndicator(layout_, indicators_, r));
    SQLLEN* clientIndicator = layout_.indicator(clientIndicator_, r);
    if (written == SQL_NULL_DATA) {
      writeLength(clientIndicator, SQL_NULL_DATA);
      continue;
    }
    const char* bytes = ownElement(layout_, values_, driverLength_, r);
    const auto room = static_cast<std::size_t>(driverLength_ - 1);
    const bool driverCut = written < 0 || static_cast<std::size_t>(written) > room;
    const std::size_t length = driverCut ? strnlen(bytes, room) : static_cast<std::size_t>(written);
    cut |= placeValue(form_, bytes, length, driverCut, layout_.element(clientValue_, clientLength_, r), clientLength_,
                      clientIndicator, driverCodePage);
  }
  return cut;
}

// ---- data at execution --------------------------------------------------------------------------

bool PutDataConverter::piece(const void* data, SQLLEN bytes, CodePage driverCodePage, std::string& out,
                             TextFault& fault) {
  if (written_ != nullptr) {
    if (++pieces_ > 1) {
      fault = {"HY019", "A value of a fixed-size C type is sent by SQLPutData in one piece"};
      return false;
    }
    std::string text;
    return writtenText(*written_, data, bytes, text, fault) && utf8ToDriverText(text, driverCodePage, out, fault);
  }
  const auto* raw = static_cast<const char*>(data);
  std::size_t length = 0;
  if (raw != nullptr && bytes == SQL_NTS) {
    if (form_ == ClientText::Utf8) {
      length = std::strlen(raw);
    } else {
      const auto* units = static_cast<const char16_t*>(data);
      while (units[length / 2] != 0) length += 2;
    }
  } else if (raw != nullptr && bytes > 0) {
    length = static_cast<std::size_t>(bytes);
  }
  pending_.append(raw != nullptr ? raw : "", length);
  if (form_ == ClientText::Utf8) {
    // The bytes of a character the next piece completes wait for it.
    const std::size_t whole = completeUtf8Prefix(pending_);
    const bool converted = utf8ToDriverText(std::string_view(pending_).substr(0, whole), driverCodePage, out, fault);
    pending_.erase(0, whole);
    return converted;
  }
  std::size_t whole = pending_.size() / 2;
  std::u16string units(whole, u'\0');
  if (whole > 0) std::memcpy(units.data(), pending_.data(), whole * 2);
  // A high surrogate whose partner is still to come waits with it.
  if (whole > 0 && (units[whole - 1] & 0xFC00) == 0xD800) {
    --whole;
    units.resize(whole);
  }
  pending_.erase(0, whole * 2);
  return utf8ToDriverText(utf16ToString(units), driverCodePage, out, fault);
}

bool PutDataConverter::finish(CodePage driverCodePage, std::string& out, TextFault& fault) {
  if (form_ == ClientText::Utf8) {
    const bool converted = utf8ToDriverText(pending_, driverCodePage, out, fault);
    pending_.clear();
    return converted;
  }
  const std::size_t whole = pending_.size() / 2;
  std::u16string units(whole, u'\0');
  if (whole > 0) std::memcpy(units.data(), pending_.data(), whole * 2);
  pending_.clear();
  return utf8ToDriverText(utf16ToString(units), driverCodePage, out, fault);
}

// ---- SQLGetData ---------------------------------------------------------------------------------

void GetDataReader::reset() noexcept {
  column_ = 0;
  started_ = false;
  driverGaveData_ = false;
  driverDone_ = false;
  pending_.clear();
  pendingUnit_ = 0;
}

SQLRETURN GetDataReader::read(ClientText form, SQLUSMALLINT column, const DriverRead& driverRead, SQLPOINTER buffer,
                              SQLLEN bufferLength, SQLLEN* indicator, CodePage driverCodePage, bool& cut) {
  cut = false;
  if (column != column_ || form != form_) {
    reset();
    column_ = column;
    form_ = form;
  }
  const std::size_t unit = form == ClientText::Utf16 ? 2 : 1;
  const std::size_t capacity = buffer != nullptr && bufferLength >= static_cast<SQLLEN>(unit)
                                   ? static_cast<std::size_t>(bufferLength) / unit
                                   : 0;
  // Enough of the driver's text for the client's piece, and a character more to tell a cut.
  const std::size_t wanted = (capacity > 0 ? capacity - 1 : 0) * (unit == 2 ? 3 : 1) + 4;
  while (!driverDone_ && pending_.size() < wanted) {
    std::string chunk(std::max<std::size_t>(wanted - pending_.size(), 255) + 1, '\0');
    SQLLEN got = 0;
    const SQLRETURN rc = driverRead(chunk.data(), static_cast<SQLLEN>(chunk.size()), &got);
    if (rc == SQL_NO_DATA) {
      driverDone_ = true;
      break;
    }
    if (failed(rc)) return rc;
    driverGaveData_ = true;
    if (got == SQL_NULL_DATA) {
      driverDone_ = true;
      started_ = true;
      pending_.clear();
      if (indicator != nullptr) *indicator = SQL_NULL_DATA;
      return SQL_SUCCESS;
    }
    std::size_t n = 0;
    if (rc == SQL_SUCCESS) {
      n = got >= 0 ? std::min<std::size_t>(static_cast<std::size_t>(got), chunk.size() - 1)
                   : strnlen(chunk.data(), chunk.size() - 1);
      driverDone_ = true;
    } else {
      n = strnlen(chunk.data(), chunk.size() - 1);
    }
    pending_ += driverTextToUtf8(std::string_view(chunk.data(), n), driverCodePage);
  }
  if (!driverGaveData_ || (started_ && pending_.empty() && pendingUnit_ == 0 && driverDone_)) return SQL_NO_DATA;
  const std::size_t ready = driverDone_ ? pending_.size() : completeUtf8Prefix(pending_);
  const std::size_t consumed = form == ClientText::Utf16 ? placeUtf16(buffer, capacity, ready, indicator)
                                                         : placeNarrow(buffer, capacity, ready, indicator);
  pending_.erase(0, consumed);
  // A buffer without room for its terminator gets nothing of the value and is told so, an empty
  // value too. One byte of a wide buffer holds the first byte of the terminator, as the drivers
  // write it, and the value then counts as read; a buffer of no bytes leaves it for the next call.
  const bool oneByteOfWide = capacity == 0 && form == ClientText::Utf16 && buffer != nullptr && bufferLength == 1;
  if (oneByteOfWide) *static_cast<char*>(buffer) = '\0';
  if (capacity > 0 || oneByteOfWide) started_ = true;
  cut = capacity == 0 || !pending_.empty() || pendingUnit_ != 0 || !driverDone_;
  return cut ? SQL_SUCCESS_WITH_INFO : SQL_SUCCESS;
}

std::size_t GetDataReader::placeUtf16(SQLPOINTER buffer, std::size_t capacity, std::size_t ready, SQLLEN* indicator) {
  auto* out = static_cast<char16_t*>(buffer);
  std::size_t units = 0;
  std::size_t consumed = 0;
  if (capacity > 1 && pendingUnit_ != 0) {
    out[units++] = pendingUnit_;
    pendingUnit_ = 0;
  }
  if (capacity > 0) {
    std::size_t converted = 0;
    utf8ToUtf16Counted(pending_.data(), ready, out + units, capacity - 1 - units, &converted, &consumed);
    units += converted;
    // One unit of room left and a pair next: its first half goes now, its second with the next piece.
    if (capacity >= 2 && units == capacity - 2 && consumed < ready) {
      char16_t pair[2] = {};
      std::size_t pairUnits = 0;
      std::size_t pairBytes = 0;
      utf8ToUtf16Counted(pending_.data() + consumed, ready - consumed, pair, 2, &pairUnits, &pairBytes);
      if (pairUnits == 2) {
        out[units++] = pair[0];
        pendingUnit_ = pair[1];
        consumed += pairBytes;
      }
    }
    out[units] = u'\0';
  }
  if (indicator != nullptr) {
    if (driverDone_) {
      std::size_t rest = 0;
      measureUtf8ToUtf16(pending_.data() + consumed, pending_.size() - consumed, SIZE_MAX, &rest, nullptr);
      // What is left to read from this piece on, a half pair still to come included.
      *indicator = static_cast<SQLLEN>((units + rest + (pendingUnit_ != 0 ? 1 : 0)) * 2);
    } else {
      *indicator = SQL_NO_TOTAL;
    }
  }
  return consumed;
}

std::size_t GetDataReader::placeNarrow(SQLPOINTER buffer, std::size_t capacity, std::size_t ready, SQLLEN* indicator) {
  std::size_t kept = 0;
  if (capacity > 0) {
    // A character that does not fit whole is split: a piece holding fewer bytes than the buffer takes
    // would be read to its full size by a client that counts on it (DBD::ODBC does), and one that held
    // nothing, where no whole character fits, would be asked for again and again.
    kept = std::min(ready, capacity - 1);
    std::memcpy(buffer, pending_.data(), kept);
    static_cast<char*>(buffer)[kept] = '\0';
  }
  // What is left to read from this piece on.
  if (indicator != nullptr) *indicator = driverDone_ ? static_cast<SQLLEN>(pending_.size()) : SQL_NO_TOTAL;
  return kept;
}

}  // namespace tarnwell
