#pragma once
// One entry of the call tracer's name tables: a value and the name of the ODBC macro that holds it.
#include <cstdint>
#include <span>
#include <string>

namespace tarnwell {

struct TraceValueName {
  std::int32_t value;
  const char* name;
};

using TraceNameTable = std::span<const TraceValueName>;

// The entry of an ODBC macro, named by its own spelling so that a table cannot drift from the
// headers.
#define TARNWELL_NAME(macro) \
  ::tarnwell::TraceValueName { static_cast<std::int32_t>(macro), #macro }

// Name of the first entry holding `value`, else "unknown (<value>)". Table order decides
// which name wins when two entries share a value.
[[nodiscard]] std::string valueName(std::int32_t value, TraceNameTable table);

// Names of every entry sharing at least one bit with `mask`, in table order, joined by " | ".
// Entries of value 0 are never named; with no name at all the mask's decimal text is returned.
[[nodiscard]] std::string flagNames(std::int32_t mask, TraceNameTable table);

// Signed decimal of the low 32 bits: the tracer's one number format.
[[nodiscard]] std::string traceNumber(std::int64_t value);

}  // namespace tarnwell
