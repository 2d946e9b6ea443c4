// The trace frame: whole lines into the environment's trace stream.
#include "framework/trace/CallTrace.h"

#include "framework/handles/Environment.h"
#include "framework/trace/TraceValueNames.h"

namespace tarnwell {

CallTrace::CallTrace(Environment* environment) noexcept
    : environment_(environment != nullptr && environment->isTracing() ? environment : nullptr) {}

void CallTrace::line(std::string_view text) const {
  if (environment_ != nullptr) environment_->trace(text);
}

void CallTrace::enter() const {
  if (environment_ == nullptr) return;
  line("// ENTER: " + formatTimestamp());
}

void CallTrace::exit(SQLRETURN rc) const {
  if (environment_ == nullptr) return;
  line("// EXIT: " + formatTimestamp() + "  rc: " + returnCodeName(rc));
}

void CallTrace::result(SQLRETURN rc) const {
  if (environment_ == nullptr) return;
  line("// rc: " + returnCodeName(rc));
}

void CallTrace::output(std::string_view label, std::string_view value) const {
  if (environment_ == nullptr) return;
  std::string text = "// ";
  text.append(label);
  text += ": ";
  text.append(value);
  line(text);
}

void CallTrace::exception(std::string_view what) const {
  if (environment_ == nullptr) return;
  std::string text = "// Exception: ";
  text.append(what);
  line(text);
}

}  // namespace tarnwell
