#pragma once
// Statement texts of the dynamic function codes that ODBC defines for SQL_DIAG_DYNAMIC_FUNCTION_CODE.
#include <cstdint>
#include <span>
#include <string_view>

namespace tarnwell {

struct DynamicFunctionName {
  std::int32_t code;
  std::string_view text;
};

[[nodiscard]] std::span<const DynamicFunctionName> dynamicFunctionNames() noexcept;

// Text of the first row with `code`; empty for code 0 and for codes not in the table.
[[nodiscard]] std::string_view lookupDynamicFunction(std::int32_t code) noexcept;

}  // namespace tarnwell
