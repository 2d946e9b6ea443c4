#pragma once
// One cell of a row the driver builds itself (catalog functions, SQLGetTypeInfo): SQL NULL, a
// text, or a whole number. Only a view: it lives as long as the row being appended, so handing
// a row over copies each text once, into the row's own cell, and writes numbers straight there.
#include <optional>
#include <string>
#include <string_view>

#include "framework/Odbc.h"

namespace tarnwell {

class CatalogCell {
 public:
  enum class Kind : unsigned char { Null, Text, Number };

  CatalogCell(std::nullopt_t) noexcept {}
  CatalogCell(const char* text) noexcept : kind_(text != nullptr ? Kind::Text : Kind::Null), text_(text ? text : "") {}
  CatalogCell(const std::string& text) noexcept : kind_(Kind::Text), text_(text) {}
  CatalogCell(const std::optional<std::string>& text) noexcept
      : kind_(text ? Kind::Text : Kind::Null), text_(text ? std::string_view(*text) : std::string_view()) {}
  CatalogCell(SQLSMALLINT number) noexcept : kind_(Kind::Number), number_(number) {}
  CatalogCell(SQLINTEGER number) noexcept : kind_(Kind::Number), number_(number) {}
  CatalogCell(std::optional<SQLSMALLINT> number) noexcept
      : kind_(number ? Kind::Number : Kind::Null), number_(number.value_or(0)) {}
  CatalogCell(std::optional<SQLINTEGER> number) noexcept
      : kind_(number ? Kind::Number : Kind::Null), number_(number.value_or(0)) {}

  [[nodiscard]] Kind kind() const noexcept { return kind_; }
  [[nodiscard]] std::string_view text() const noexcept { return text_; }
  [[nodiscard]] SQLINTEGER number() const noexcept { return number_; }

 private:
  Kind kind_ = Kind::Null;
  std::string_view text_;
  SQLINTEGER number_ = 0;
};

}  // namespace tarnwell
