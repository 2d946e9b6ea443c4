#pragma once
// Statement and connection attributes as data. Every attribute the driver knows is one row of its
// handle kind's table: its number and macro name, the refusals made before anything is stored
// (the validator), the functions that store and read it, what the get function writes, and how
// the trace shows it. SQLSetStmtAttr / SQLGetStmtAttr, SQLSetConnectAttr / SQLGetConnectAttr and
// the call trace all read these rows. What a class answers differently for one attribute it says
// by overriding that attribute's setter or getter, which the row calls (Connection.h names them).
//
// The fetch and execution paths never come here: they read the stored values (the descriptors'
// array sizes, offsets and status pointers, the statement's fields) directly.
#include <cstdint>
#include <span>
#include <string>
#include <type_traits>

#include "framework/Odbc.h"
#include "framework/trace/TraceValueName.h"

namespace tarnwell {

class Connection;
class Statement;

// SQL_ATTR_ASYNC_ENABLE is an attribute of both handle kinds, with the same values.
inline constexpr TraceValueName kAsyncEnable[] = {TARNWELL_NAME(SQL_ASYNC_ENABLE_OFF),
                                                  TARNWELL_NAME(SQL_ASYNC_ENABLE_ON)};

// What the get function writes.
enum class AttributeWidth : std::uint8_t {
  None,        // nothing: the attribute is only set
  Unsigned32,  // an SQLUINTEGER
  Length,      // an SQLULEN
  Pointer,     // an SQLPOINTER (descriptors too)
  Text,        // a text, cut to the buffer (connections only)
};

// How the set function takes the value before the row's setter sees it.
enum class AttributeInput : std::uint8_t {
  Low32,          // its low 32 bits
  Whole,          // all of it (pointers, and sizes that may need them)
  NonNegative32,  // all of it, refused with HY024 beyond a non-negative 32-bit integer
  Text,           // a text of the given byte length or SQL_NTS; a null pointer is refused with HY009
  ReadOnly,       // refused with HY017
  Ignored,        // accepted; nothing is stored
};

// How the trace shows a value.
enum class AttributeDisplay : std::uint8_t {
  Unknown,       // "unknown <handle> attribute"
  Number,        // signed decimal of the low 32 bits
  Value,         // by the name of its value
  Flags,         // by the names of its bits
  NumberOrName,  // by name when the value has one, else in decimal
  Pointer,       // in hexadecimal
  // In hexadecimal too, but the trace of a get shows the address of the client's variable rather
  // than what it holds.
  PointerPassed,
  Text,  // as text (a get's: the text in the client's buffer)
};

// The limits a connection sets on a value (0: none).
struct AttributeRange {
  SQLULEN minimum = 0;
  SQLULEN maximum = 0;
};

// The refusals of one attribute's value, made in this order before it is stored.
template <class Owner>
struct AttributeRule {
  AttributeInput input = AttributeInput::Low32;
  bool refusesZero = false;            // HY024 for 0
  std::span<const SQLULEN> allowed{};  // HY024 for any value not listed (empty: any)
  // A value outside the range is stored as its nearest limit and reported with 01S02; 0 is never
  // moved (it means "none" to the client).
  AttributeRange (*range)(Owner&) = nullptr;
};

template <class Owner>
struct AttributeRow {
  SQLINTEGER attribute;
  const char* name;  // the macro's name, as the trace shows it
  AttributeRule<Owner> rule;
  AttributeWidth width;
  // Stores a value that passed the rule; null when the input is ReadOnly or Ignored.
  SQLRETURN (*set)(Owner&, SQLULEN value, const std::string& text) = nullptr;
  // The stored value (a text's in `text`); null when the attribute is only set.
  SQLULEN (*get)(Owner&, std::string& text) = nullptr;
  AttributeDisplay display = AttributeDisplay::Unknown;
  TraceNameTable names{};
};

using StatementAttribute = AttributeRow<Statement>;
using ConnectionAttribute = AttributeRow<Connection>;

// The tables, and the row of one attribute (null for an attribute the driver does not know).
[[nodiscard]] std::span<const StatementAttribute> statementAttributes() noexcept;
[[nodiscard]] std::span<const ConnectionAttribute> connectionAttributes() noexcept;
template <class Owner>
[[nodiscard]] const AttributeRow<Owner>* findAttribute(std::span<const AttributeRow<Owner>> rows,
                                                       SQLINTEGER attribute) noexcept {
  for (const AttributeRow<Owner>& row : rows) {
    if (row.attribute == attribute) return &row;
  }
  return nullptr;
}
[[nodiscard]] inline const StatementAttribute* findStatementAttribute(SQLINTEGER attribute) noexcept {
  return findAttribute(statementAttributes(), attribute);
}
[[nodiscard]] inline const ConnectionAttribute* findConnectionAttribute(SQLINTEGER attribute) noexcept {
  return findAttribute(connectionAttributes(), attribute);
}

// The value as the row's setter and getter carry it: numbers as they are, pointers as addresses.
template <class T>
[[nodiscard]] T attributeFrom(SQLULEN value) noexcept {
  if constexpr (std::is_pointer_v<T>) {
    return reinterpret_cast<T>(static_cast<std::uintptr_t>(value));
  } else {
    return static_cast<T>(value);
  }
}
template <class T>
[[nodiscard]] SQLULEN attributeValue(T value) noexcept {
  if constexpr (std::is_pointer_v<T>) {
    return static_cast<SQLULEN>(reinterpret_cast<std::uintptr_t>(value));
  } else {
    return static_cast<SQLULEN>(value);
  }
}

// Trace texts: the attribute by its macro name; the value the set functions pass; the value a get
// function wrote behind `output` (null shows as NULL). The W forms read and show texts as UTF-16.
[[nodiscard]] std::string connectAttributeName(SQLINTEGER attribute);
[[nodiscard]] std::string connectAttributeValueText(SQLINTEGER attribute, SQLPOINTER value);
[[nodiscard]] std::string connectAttributeOutputText(SQLINTEGER attribute, const void* output);
[[nodiscard]] std::string connectAttributeValueTextW(SQLINTEGER attribute, SQLPOINTER value);
[[nodiscard]] std::string connectAttributeOutputTextW(SQLINTEGER attribute, const void* output);
[[nodiscard]] std::string statementAttributeName(SQLINTEGER attribute);
[[nodiscard]] std::string statementAttributeValueText(SQLINTEGER attribute, SQLPOINTER value);
[[nodiscard]] std::string statementAttributeOutputText(SQLINTEGER attribute, const void* output);

}  // namespace tarnwell
