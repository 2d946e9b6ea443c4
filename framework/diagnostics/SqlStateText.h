#pragma once
// The standard ODBC 3 SQLSTATEs with their default message texts, and which of them ODBC (rather
// than ISO 9075) defines the subclass of.
#include <span>
#include <string_view>

namespace tarnwell {

struct SqlStateText {
  std::string_view sqlState;
  std::string_view text;
};

[[nodiscard]] std::span<const SqlStateText> sqlStateTexts() noexcept;

// Default text of the first row whose SQLSTATE equals `sqlState` exactly (case-sensitive);
// empty when the SQLSTATE is not a standard one.
[[nodiscard]] std::string_view lookupSqlStateText(std::string_view sqlState) noexcept;

// True when ODBC defines the subclass of `sqlState` ("ODBC 3.0" subclass origin).
[[nodiscard]] bool isOdbcSubclass(std::string_view sqlState) noexcept;

}  // namespace tarnwell
