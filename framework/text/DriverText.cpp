/*
 * Collects driver SQL and client values side by side, recording each value's offset in the SQL so
 * that withLiterals can later splice a quoted literal in at that place; appendQuotedDoubled writes
 * one such literal.
 */
#include "framework/text/DriverText.h"

#include <algorithm>

namespace tarnwell {

DriverText& DriverText::operator+=(const DriverText& other) {
  const std::size_t shift = sql_.size();
  sql_ += other.sql_;
  // The other text's offsets shift by this text's old length: its value at 3 lands at 13 after 10
  // bytes here.
  for (const std::size_t place : other.places_) places_.push_back(place + shift);
  values_.insert(values_.end(), other.values_.begin(), other.values_.end());
  return *this;
}

DriverText& DriverText::value(std::string_view text) {
  places_.push_back(sql_.size());
  values_.emplace_back(text);
  return *this;
}

bool DriverText::valueHoldsNul() const noexcept {
  return std::ranges::any_of(values_, [](const std::string& v) { return v.find('\0') != std::string::npos; });
}

std::string DriverText::withPlainLiterals() const { return withLiterals(appendQuotedDoubled); }

void appendQuotedDoubled(std::string_view value, std::string& out) {
  out.reserve(out.size() + value.size() + 2);
  out += '\'';
  for (const char c : value) {
    // Each quote is doubled, so it's becomes 'it''s'.
    if (c == '\'') out += c;
    out += c;
  }
  out += '\'';
}

}  // namespace tarnwell
