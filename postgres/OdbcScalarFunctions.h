#pragma once
// The ODBC scalar functions a client writes inside {fn ...}, in PostgreSQL's words: every function the
// MySQL front advertises in SQL_STRING_FUNCTIONS, SQL_NUMERIC_FUNCTIONS, SQL_TIMEDATE_FUNCTIONS,
// SQL_SYSTEM_FUNCTIONS and SQL_CONVERT_FUNCTIONS has a row here.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwell {

struct OdbcScalarFunction {
  std::string_view name;  // upper case, as ODBC spells it
  std::uint8_t minArgs;
  std::uint8_t maxArgs;
  // $1 to $9 stand for the arguments, $* for all of them as written; any other byte is copied.
  std::string_view form;
  std::uint32_t infoItem;  // the SQLGetInfo item that advertises it (SQL_STRING_FUNCTIONS, ...)
  std::uint32_t infoBit;   // its bit there
};

// The rows, sorted by name and argument count.
[[nodiscard]] std::span<const OdbcScalarFunction> odbcScalarFunctions() noexcept;

// One argument as the escape held it (already translated) and whether it may be written more than once
// or out of order: a lone name or literal. An argument holding a parameter marker, or any expression,
// is written exactly once and in its place, so that markers keep their order and nothing runs twice.
struct ScalarArgument {
  std::string text;
  bool simple = false;
};

// The PostgreSQL text for a call of `name` with `args`; nothing when the function is not in the table
// with that many arguments (the call then stays as written).
[[nodiscard]] std::optional<std::string> translateScalarFunction(std::string_view name,
                                                                 std::span<const ScalarArgument> args);

}  // namespace tarnwell
