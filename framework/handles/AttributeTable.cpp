// The trace texts of statement and connection attributes, read from their tables.
#include "framework/handles/AttributeTable.h"

#include <cstring>

#include "framework/trace/TraceValueNames.h"

namespace tarnwell {
namespace {

// The low 32 bits of the address as a signed number: a value passed as 0xFFFFFFFF reads as -1, so
// the Number display shows a negative decimal.
[[nodiscard]] std::int32_t low32(SQLPOINTER value) {
  return static_cast<std::int32_t>(reinterpret_cast<std::uintptr_t>(value));
}

// Copies rather than dereferences, so the client's variable needs no particular alignment.
template <class T>
[[nodiscard]] T readValue(const void* pointer) {
  T value;
  std::memcpy(&value, pointer, sizeof value);
  return value;
}

// Chooses the text by the row's display; set paths pass the value itself, and outputText passes
// what it read, widened back into a pointer.
template <class Owner>
[[nodiscard]] std::string valueText(const AttributeRow<Owner>* row, SQLPOINTER value, const char* unknown) {
  if (row == nullptr) return unknown;
  const std::int32_t number = low32(value);
  switch (row->display) {
    case AttributeDisplay::Unknown: break;
    case AttributeDisplay::Number: return traceNumber(number);
    case AttributeDisplay::Value: return valueName(number, row->names);
    case AttributeDisplay::Flags: return flagNames(number, row->names);
    // The first name whose value equals the low 32 bits wins; with none, the decimal number shows.
    case AttributeDisplay::NumberOrName:
      for (const TraceValueName& name : row->names) {
        if (name.value == number) return name.name;
      }
      return traceNumber(number);
    case AttributeDisplay::Pointer:
    case AttributeDisplay::PointerPassed: return pointerText(value);
    case AttributeDisplay::Text: return plainText(value);
  }
  return unknown;
}

// What a get function wrote behind `output`, read no wider than the row says it writes.
template <class Owner>
[[nodiscard]] std::string outputText(const AttributeRow<Owner>* row, const void* output, const char* unknown) {
  // These two show the address the client passed, or the text behind it, so the output goes
  // through unread; this runs before the null test, so a null output of such a row goes to
  // pointerText or plainText rather than to the NULL below.
  if (row != nullptr && (row->display == AttributeDisplay::PointerPassed || row->display == AttributeDisplay::Text)) {
    return valueText(row, const_cast<void*>(output), unknown);
  }
  if (output == nullptr) return "NULL";
  if (row == nullptr || row->display == AttributeDisplay::Unknown) return unknown;
  // Reads four bytes when the get writes an SQLUINTEGER and an SQLULEN for every other width, so
  // the read never goes past what the row says was written.
  const SQLULEN value =
      row->width == AttributeWidth::Unsigned32 ? readValue<SQLUINTEGER>(output) : readValue<SQLULEN>(output);
  // Back into a pointer so valueText treats it like a set's value; its low 32 bits are what the
  // display reads.
  return valueText(row, attributeFrom<SQLPOINTER>(value), unknown);
}

template <class Owner>
[[nodiscard]] std::string nameText(const AttributeRow<Owner>* row, SQLINTEGER attribute) {
  // An attribute without a row shows its number in parentheses after "unknown".
  return row != nullptr ? std::string(row->name) : "unknown (" + traceNumber(attribute) + ")";
}

// Only Text rows read their value as UTF-16 in the W forms; every other display gives the same
// text as the narrow forms.
[[nodiscard]] bool isTextRow(const ConnectionAttribute* row) {
  return row != nullptr && row->display == AttributeDisplay::Text;
}

constexpr const char* kUnknownConnect = "unknown connect attribute";
constexpr const char* kUnknownStatement = "unknown statement attribute";

}  // namespace

std::string connectAttributeName(SQLINTEGER attribute) {
  return nameText(findConnectionAttribute(attribute), attribute);
}

std::string connectAttributeValueText(SQLINTEGER attribute, SQLPOINTER value) {
  return valueText(findConnectionAttribute(attribute), value, kUnknownConnect);
}

std::string connectAttributeOutputText(SQLINTEGER attribute, const void* output) {
  return outputText(findConnectionAttribute(attribute), output, kUnknownConnect);
}

std::string connectAttributeValueTextW(SQLINTEGER attribute, SQLPOINTER value) {
  return isTextRow(findConnectionAttribute(attribute)) ? plainWideText(value)
                                                       : connectAttributeValueText(attribute, value);
}

std::string connectAttributeOutputTextW(SQLINTEGER attribute, const void* output) {
  return isTextRow(findConnectionAttribute(attribute)) ? plainWideText(output)
                                                       : connectAttributeOutputText(attribute, output);
}

std::string statementAttributeName(SQLINTEGER attribute) {
  return nameText(findStatementAttribute(attribute), attribute);
}

std::string statementAttributeValueText(SQLINTEGER attribute, SQLPOINTER value) {
  return valueText(findStatementAttribute(attribute), value, kUnknownStatement);
}

std::string statementAttributeOutputText(SQLINTEGER attribute, const void* output) {
  return outputText(findStatementAttribute(attribute), output, kUnknownStatement);
}

}  // namespace tarnwell
