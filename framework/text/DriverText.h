#pragma once
// A text the driver writes itself around values that came from a client: the names and patterns
// of the catalog calls and of DESCRIBE, and the database's name. The text is the driver's own SQL;
// each value stands apart from it, in its place, and only the back end that runs the text
// (runCatalogText, framework/handles/StatementBackEnd.h) writes it in, as a literal that every
// reader of that text reads as the value. No rewriting of a client's text ever reads it.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwell {

class DriverText {
 public:
  DriverText() = default;
  explicit DriverText(std::string_view sql) : sql_(sql) {}

  // SQL of the driver's own, written as it stands.
  DriverText& operator+=(std::string_view sql) {
    sql_ += sql;
    return *this;
  }
  // Another text, its values after this one's.
  DriverText& operator+=(const DriverText& other);
  // A value of a client's, in this place of the text.
  DriverText& value(std::string_view text);

  [[nodiscard]] bool empty() const noexcept { return sql_.empty(); }
  [[nodiscard]] const std::vector<std::string>& values() const noexcept { return values_; }
  // Whether a value holds a NUL, which no literal carries whole: the value would end there.
  [[nodiscard]] bool valueHoldsNul() const noexcept;

  // The text with each value written in by `write(value, out)`, which appends the whole literal
  // (its quotes too) in the form that the readers of the text read as the value.
  template <typename Write>
  [[nodiscard]] std::string withLiterals(Write&& write) const {
    std::string out;
    out.reserve(sql_.size() + 16 * places_.size());
    std::size_t copied = 0;
    for (std::size_t i = 0; i < places_.size(); ++i) {
      out.append(sql_, copied, places_[i] - copied);
      copied = places_[i];
      write(values_[i], out);
    }
    out.append(sql_, copied, std::string::npos);
    return out;
  }
  // With each value as a literal whose quotes are doubled, a backslash kept as it is: what ODBC's
  // own SQL reads (and PostgreSQL with standard_conforming_strings on); for traces and tests.
  [[nodiscard]] std::string withPlainLiterals() const;

 private:
  std::string sql_;
  std::vector<std::size_t> places_;  // where each value stands in sql_
  std::vector<std::string> values_;
};

// `value` quoted with its single quotes doubled: a literal of ODBC's own SQL.
void appendQuotedDoubled(std::string_view value, std::string& out);

}  // namespace tarnwell
