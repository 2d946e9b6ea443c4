#pragma once
// Where the call trace of a handle goes: the environment implements it. The trace reaches the
// handles only through this, so it stands below them and can be built and tested on its own.
#include <string_view>

namespace tarnwell {

class TraceStream;

class TraceTarget {
 public:
  virtual ~TraceTarget() = default;

  // The trace switch, fixed when the target was made.
  [[nodiscard]] virtual bool isTracing() const = 0;
  // The stream behind the lines, for writers of whole blocks (the value conversion's dumps).
  [[nodiscard]] virtual TraceStream& getTraceStream() = 0;
  // One whole line (newline added) under the stream's lock; nothing when the switch is off.
  virtual void writeTraceLine(std::string_view line) = 0;
};

}  // namespace tarnwell
