#pragma once
// What a repeater's call trace says of its connects. A repeater data source with ParameterBinding=No
// writes parameter values into the text; only SQLConnect reads that key (SQLDriverConnect never
// does), so a test that means that mode proves it from the trace, which names the mode at each
// connect.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>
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

// The parameter modes the repeater connects of `trace` took, by the data source each named (in
// SQLConnect's call, or as DSN= of SQLDriverConnect's string): "1" binding, "0" writing values into
// the text, one character per connect.
inline std::map<std::string, std::string> parameterModesBySource(const std::string& trace) {
  std::map<std::string, std::string> modes;
  std::string current;
  std::istringstream lines(trace);
  const std::string modeLine = "// using bound parameters: ";
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("rc = SQLConnect", 0) == 0) {
      const std::size_t open = line.find('"');
      const std::size_t close = open == std::string::npos ? open : line.find('"', open + 1);
      if (close != std::string::npos) current = line.substr(open + 1, close - open - 1);
    } else if (line.rfind("rc = SQLDriverConnect", 0) == 0) {
      const std::size_t dsn = line.find("DSN=");
      const std::size_t end = dsn == std::string::npos ? dsn : line.find(';', dsn);
      if (end != std::string::npos) current = line.substr(dsn + 4, end - dsn - 4);
    } else if (line.rfind(modeLine, 0) == 0) {
      modes[current] += line.substr(modeLine.size());
    }
  }
  return modes;
}

// Whether every connect of `trace` to each of `sources` took the mode given for it (true: binding),
// and each was connected to.
inline ::testing::AssertionResult parameterModesAre(const std::string& trace,
                                                    const std::map<std::string, bool>& sources) {
  const std::map<std::string, std::string> modes = parameterModesBySource(trace);
  for (const auto& [source, binding] : sources) {
    const auto found = modes.find(source);
    if (found == modes.end()) return ::testing::AssertionFailure() << "no connect to " << source << " in the trace";
    if (found->second.find(binding ? '0' : '1') != std::string::npos)
      return ::testing::AssertionFailure() << source << " took the modes " << found->second << ", not only "
                                           << (binding ? "binding" : "values in the text");
  }
  return ::testing::AssertionSuccess();
}

}  // namespace tarnwell::test
