#pragma once
// The set functions' common road for one attribute row: the row's rule refuses or moves the value,
// then its setter stores it. Shared by SQLSetStmtAttr and SQLSetConnectAttr, with the adapters the
// tables use to name a handle's setter and getter in a row.
#include <algorithm>
#include <cstdint>
#include <string>
#include <type_traits>

#include "framework/diagnostics/DiagnosticHeader.h"
#include "framework/handles/AttributeTable.h"
#include "framework/text/TextUtil.h"

namespace tarnwell {

template <class>
struct SetterValue;
template <class Owner, class T>
struct SetterValue<SQLRETURN (Owner::*)(T)> {
  using Type = T;
};

// A row's setter that calls `Setter` with the value as its parameter's type (a text as text).
template <auto Setter, class Owner>
SQLRETURN storeThrough(Owner& owner, SQLULEN value, const std::string& text) {
  using T = typename SetterValue<decltype(Setter)>::Type;
  if constexpr (std::is_same_v<T, std::string>) {
    return (owner.*Setter)(text);
  } else {
    return (owner.*Setter)(attributeFrom<T>(value));
  }
}

// A row's getter that reads `Getter`: numbers and pointers as the value, texts into `text`.
template <auto Getter, class Owner>
SQLULEN readThrough(Owner& owner, std::string& text) {
  using T = decltype((owner.*Getter)());
  if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, const char*>) {
    text = (owner.*Getter)();
    return 0;
  } else {
    return attributeValue((owner.*Getter)());
  }
}

template <class Owner>
[[nodiscard]] SQLRETURN setAttribute(const AttributeRow<Owner>& row, Owner& owner, DiagnosticHeader& diagnostics,
                                     SQLPOINTER passed, SQLINTEGER stringLength) {
  const AttributeRule<Owner>& rule = row.rule;
  const SQLULEN raw = attributeValue(passed);
  SQLULEN value = raw;
  std::string text;
  switch (rule.input) {
    case AttributeInput::Low32: value = static_cast<SQLUINTEGER>(raw); break;
    case AttributeInput::Whole: break;
    case AttributeInput::NonNegative32:
      // Carried as a sign-extended 32-bit number: what does not fit a non-negative one is refused
      // rather than silently cut or wrapped.
      if (raw > static_cast<SQLULEN>(INT32_MAX)) return diagnostics.fail("HY024");
      break;
    case AttributeInput::Text:
      if (passed == nullptr) return diagnostics.fail("HY009");
      // An explicit byte length is honoured; SQL_NTS (or any other negative length) reads up to the NUL.
      text = makeString(static_cast<const SQLCHAR*>(passed), stringLength >= 0 ? stringLength : SQL_NTS);
      break;
    case AttributeInput::ReadOnly: return diagnostics.fail("HY017");
    case AttributeInput::Ignored: return SQL_SUCCESS;
  }
  if (rule.refusesZero && value == 0) return diagnostics.fail("HY024");
  if (!rule.allowed.empty() && std::find(rule.allowed.begin(), rule.allowed.end(), value) == rule.allowed.end()) {
    return diagnostics.fail("HY024");
  }
  SQLULEN stored = value;
  if (rule.range != nullptr && value != 0) {
    const AttributeRange range = rule.range(owner);
    if (range.minimum != 0 && value < range.minimum) {
      stored = range.minimum;
    } else if (range.maximum != 0 && value > range.maximum) {
      stored = range.maximum;
    }
  }
  const SQLRETURN rc = row.set(owner, stored, text);
  if (stored != value && rc == SQL_SUCCESS) {
    diagnostics.postDiagnostic("01S02");
    return SQL_SUCCESS_WITH_INFO;
  }
  return rc;
}

}  // namespace tarnwell
