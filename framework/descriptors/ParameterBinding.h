#pragma once
// Where one row of a bound parameter lives, and the small rules about its length/indicator value
// that execution, SQLParamData and literal formatting must agree on.
#include <cstdint>
#include <string>
#include <string_view>

#include "framework/Odbc.h"

namespace tarnwell {

class Descriptor;
class DescriptorRecord;

// The addresses of parameter row `row` of one APD record, with the descriptor's bind offset and
// bind type applied to all three (row-wise binding strides by the row size, column-wise by the
// element size for values and by sizeof(SQLLEN) for lengths). Null members were not bound.
struct BoundParameterAddresses {
  void* value = nullptr;
  SQLLEN* octetLength = nullptr;
  SQLLEN* indicator = nullptr;
};
[[nodiscard]] BoundParameterAddresses boundParameterAddresses(const Descriptor& apd, const DescriptorRecord& record,
                                                              SQLLEN row) noexcept;

// SQL_DATA_AT_EXEC, or an SQL_LEN_DATA_AT_EXEC(n) value.
[[nodiscard]] constexpr bool isDataAtExecution(SQLLEN indicator) noexcept {
  return indicator == SQL_DATA_AT_EXEC || indicator <= SQL_LEN_DATA_AT_EXEC_OFFSET;
}

// SQL_NTS, also when a 32-bit client wrote it into the low half of a zeroed 64-bit variable.
[[nodiscard]] constexpr bool isNulTerminatedLength(SQLLEN length) noexcept {
  return length == SQL_NTS || length == static_cast<SQLLEN>(static_cast<std::uint32_t>(SQL_NTS));
}

// A character value that may stand bare in SQL as a number: optional sign, digits with at most one
// point, optional exponent; at least one digit before the exponent. Nothing else, not even blanks.
[[nodiscard]] bool isPlainNumber(std::string_view text) noexcept;

// Formatting of the numeric C types, independent of the process locale.
[[nodiscard]] std::string formatDoubleLiteral(double value);
[[nodiscard]] std::string formatFloatLiteral(float value);
// SQL_NUMERIC_STRUCT as a plain decimal ("-123.45"); precision is not needed to print it.
[[nodiscard]] std::string formatNumericStruct(const SQL_NUMERIC_STRUCT& value);

}  // namespace tarnwell
