#pragma once
// What a diagnostics area needs of the environment it belongs to: the trace, and the maker and
// product names of the message prefix. The environment implements it; keeping it this narrow lets
// diagnostics stand (and be tested) without the rest of the environment.
#include <ostream>
#include <string>
#include <string_view>

namespace tarnwell {

class DiagnosticOwner {
 public:
  virtual ~DiagnosticOwner() = default;

  [[nodiscard]] virtual bool isTracing() const = 0;
  [[nodiscard]] virtual std::ostream& getTraceStream() = 0;
  [[nodiscard]] virtual const std::string& getVendorName() const = 0;
  [[nodiscard]] virtual const std::string& getProductName() const = 0;

  // Writes one whole trace line and flushes. An owner whose stream is shared overrides this to
  // hold its stream lock around the write.
  virtual void writeTraceLine(std::string_view line) {
    std::ostream& stream = getTraceStream();
    stream << line << '\n';
    stream.flush();
  }
};

}  // namespace tarnwell
