#pragma once
// The call trace writes every ODBC call as lines of C source, so a trace can be pasted into a test
// program and replayed. This header holds the rendering rules every export shares (timestamps,
// pointers, handle identifiers, call lines) and the small frame object that writes them.
//
// Cost when tracing is off: constructing a CallTrace asks the handle's trace target one flag; every
// writing member first tests that the frame is on, and exports guard their string building with
// `if (trace)`, so nothing is formatted for an untraced call.
#include <cstdint>
#include <ctime>
#include <initializer_list>
#include <string>
#include <string_view>

#include "framework/settings/HostInfo.h"
#include "framework/Odbc.h"
#include "framework/trace/TraceTarget.h"

namespace tarnwell {

namespace trace {

enum class HandleKind { Env, Dbc, Stmt, Desc };

// 16 upper-case hexadecimal digits, no prefix; null is sixteen zeros.
[[nodiscard]] std::string hex(const void* pointer);
[[nodiscard]] std::string hex(std::uintptr_t value);
// "env", "dbc", "stmt" or "desc" directly followed by the pointer: a distinct C identifier per handle.
[[nodiscard]] std::string handle(HandleKind kind, const void* pointer);
[[nodiscard]] std::string_view handleWord(HandleKind kind) noexcept;
// An output variable: base name directly followed by the client's buffer pointer ("len00...").
[[nodiscard]] std::string variable(std::string_view base, const void* pointer);
// A scalar output in a call line: "&" + variable, or NULL for a null pointer.
[[nodiscard]] std::string reference(std::string_view base, const void* pointer);
// A buffer output in a call line: the bare variable, or NULL for a null pointer.
[[nodiscard]] std::string buffer(std::string_view base, const void* pointer);
// "rc = " + name + "(" + arguments joined by ", " + ");".
[[nodiscard]] std::string callLine(std::string_view function, std::initializer_list<std::string_view> arguments);
// Signed decimal.
[[nodiscard]] std::string decimal(std::int64_t value);
// Narrow text argument: (SQLCHAR *) "text" (NULL without quotes for a null pointer).
[[nodiscard]] std::string narrowTextArgument(const char* text);
// Wide text argument already converted to UTF-8: (SQLTCHAR *) _T("text").
[[nodiscard]] std::string wideTextArgument(const char* utf8);
// The text of a NUL-terminated buffer that may lack its terminator: at most `capacity` bytes.
[[nodiscard]] std::string boundedText(const char* text, std::int64_t capacity);

}  // namespace trace

// Writes whole lines to one trace target (an environment's trace). An off frame (null target, or a
// target that does not trace) writes nothing and converts to false.
class CallTrace {
 public:
  CallTrace() noexcept = default;
  explicit CallTrace(TraceTarget* target) noexcept;

  [[nodiscard]] bool on() const noexcept { return target_ != nullptr; }
  explicit operator bool() const noexcept { return on(); }

  void line(std::string_view text) const;
  // "// ENTER: " + timestamp.
  void enter() const;
  // "// EXIT: " + timestamp + "  rc: " + return code name.
  void exit(SQLRETURN rc) const;
  // "// rc: " + return code name.
  void result(SQLRETURN rc) const;
  // "// " + label + ": " + value.
  void output(std::string_view label, std::string_view value) const;
  // "// Exception: " + what.
  void exception(std::string_view what) const;

 private:
  TraceTarget* target_ = nullptr;
};

}  // namespace tarnwell
