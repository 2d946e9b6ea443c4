#pragma once
// What a repeater's call trace says of its connects. A repeater data source with ParameterBinding=No
// writes parameter values into the text; only SQLConnect reads that key (SQLDriverConnect never
// does), so a test that means that mode proves it from the trace, which names the mode at each
// connect.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "harness/OdbcSandbox.h"

namespace tarnwell::test {

// The trace of the runs since the last call (the sandbox's TraceFile), which then starts anew.
inline std::string takeTrace(const OdbcSandbox& sandbox) {
  std::string trace = sandbox.readTrace();
  std::error_code ignored;
  std::filesystem::remove(sandbox.tracePath(), ignored);
  return trace;
}

// Whether every repeater connect of `trace` took the parameter mode asked for, and one did.
inline ::testing::AssertionResult parameterModeIs(const std::string& trace, bool binding) {
  const std::string wanted = std::string("// using bound parameters: ") + (binding ? "1" : "0") + "\n";
  const std::string other = std::string("// using bound parameters: ") + (binding ? "0" : "1") + "\n";
  if (!contains(trace, wanted))
    return ::testing::AssertionFailure() << "no connect of the trace says \"" << wanted.substr(0, wanted.size() - 1)
                                         << "\"";
  if (contains(trace, other))
    return ::testing::AssertionFailure() << "a connect of the trace says \"" << other.substr(0, other.size() - 1)
                                         << "\"";
  return ::testing::AssertionSuccess();
}

}  // namespace tarnwell::test
