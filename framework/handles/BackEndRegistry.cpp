/*
 * Maps an upper-cased Type to a connection factory in a small list scanned in order, with the
 * empty Type held apart as the fallback.
 */
#include "framework/handles/BackEndRegistry.h"

namespace tarnwell {

void BackEndRegistry::add(std::string upperType, Factory factory) {
  if (upperType.empty()) {
    fallback_ = factory;
    return;
  }
  // A Type added again gets the new factory in its old place, so each Type has one entry.
  for (auto& entry : entries_) {
    if (entry.first == upperType) {
      entry.second = factory;
      return;
    }
  }
  entries_.emplace_back(std::move(upperType), factory);
}

BackEndRegistry::Factory BackEndRegistry::find(std::string_view upperType) const noexcept {
  if (!upperType.empty()) {
    for (const auto& [type, factory] : entries_)
      if (type == upperType) return factory;
  }
  return fallback_;
}

bool BackEndRegistry::names(std::string_view upperType) const noexcept {
  if (upperType.empty()) return false;
  for (const auto& entry : entries_)
    if (entry.first == upperType) return true;
  return false;
}

}  // namespace tarnwell
