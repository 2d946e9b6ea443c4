#pragma once
// The descriptor header fields: how wide each value is, and on which kinds of descriptor reading or
// writing it is refused. The descriptor reads and writes them; its records only need to tell a
// header field from an unknown one.
#include <cstdint>

#include "framework/descriptors/DescriptorContext.h"
#include "framework/Odbc.h"

namespace tarnwell {

enum class DescriptorHeaderWidth : std::uint8_t { Small, Integer, UnsignedLength, Pointer };

struct DescriptorHeaderRule {
  SQLSMALLINT id;
  DescriptorHeaderWidth width;
  std::uint8_t getRefused;  // bit k: refused on descriptors of kind k
  std::uint8_t setRefused;
};

namespace descriptor_kinds {

constexpr std::uint8_t bit(SQLINTEGER kind) { return static_cast<std::uint8_t>(1u << kind); }
inline constexpr std::uint8_t kImplementation = bit(kDescriptorIpd) | bit(kDescriptorIrd);
inline constexpr std::uint8_t kApplication = bit(kDescriptorApd) | bit(kDescriptorArd);
inline constexpr std::uint8_t kEvery = 0x1F;

}  // namespace descriptor_kinds

inline constexpr DescriptorHeaderRule kDescriptorHeaderRules[] = {
    {SQL_DESC_ARRAY_SIZE, DescriptorHeaderWidth::UnsignedLength, descriptor_kinds::kImplementation,
     descriptor_kinds::kImplementation},
    {SQL_DESC_ARRAY_STATUS_PTR, DescriptorHeaderWidth::Pointer, 0, 0},
    {SQL_DESC_BIND_OFFSET_PTR, DescriptorHeaderWidth::Pointer, descriptor_kinds::kImplementation,
     descriptor_kinds::kImplementation},
    {SQL_DESC_BIND_TYPE, DescriptorHeaderWidth::Integer, descriptor_kinds::kImplementation,
     descriptor_kinds::kImplementation},
    {SQL_DESC_ROWS_PROCESSED_PTR, DescriptorHeaderWidth::Pointer, descriptor_kinds::kApplication,
     descriptor_kinds::kApplication},
    {SQL_DESC_COUNT, DescriptorHeaderWidth::Small, 0, descriptor_kinds::bit(kDescriptorIrd)},
    {SQL_DESC_ALLOC_TYPE, DescriptorHeaderWidth::Small, 0, descriptor_kinds::kEvery},
};

[[nodiscard]] constexpr const DescriptorHeaderRule* findDescriptorHeaderRule(SQLSMALLINT field) noexcept {
  for (const DescriptorHeaderRule& rule : kDescriptorHeaderRules)
    if (rule.id == field) return &rule;
  return nullptr;
}

// True for the identifiers of the descriptor header fields.
[[nodiscard]] constexpr bool isDescriptorHeaderField(SQLSMALLINT field) noexcept {
  return findDescriptorHeaderRule(field) != nullptr;
}

}  // namespace tarnwell
