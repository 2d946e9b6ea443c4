#pragma once
// Test cases that run in a process of their own (for what a process keeps once set: the Driver
// Manager's ini files, a loaded driver library). The parent suite is a TEST_P over a table of
// ChildCase; each of its cases starts this test program again with a switch in its environment, and
// with the switch the table's bodies are registered as the cases of the child suite.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <ostream>
#include <span>
#include <string>

#include "harness/OdbcSandbox.h"

namespace tarnwell::test {

struct ChildCase {
  const char* name;
  void (*body)();
};

inline void PrintTo(const ChildCase& c, std::ostream* os) { *os << c.name; }

// The parent's case names: the child case's own.
inline std::string childCaseName(const ::testing::TestParamInfo<ChildCase>& info) { return info.param.name; }

class ChildCaseTest : public ::testing::Test {
 public:
  explicit ChildCaseTest(void (*body)()) : body_(body) {}
  void TestBody() override { body_(); }

 private:
  void (*body_)();
};

// In the child (`childSwitch` set in the environment): registers `cases` as the cases of `suite`.
// Says whether it did.
inline bool registerChildCases(const char* childSwitch, const char* suite, std::span<const ChildCase> cases,
                               const char* file, int line) {
  if (std::getenv(childSwitch) == nullptr) return false;
  for (const ChildCase& c : cases) {
    ::testing::RegisterTest(suite, c.name, nullptr, nullptr, file, line,
                            [body = c.body]() -> ::testing::Test* { return new ChildCaseTest(body); });
  }
  return true;
}

// In the parent: runs the child case `name` of `suite` in a new process of this program with `env`
// and the switch.
inline ChildResult runChildCase(const char* childSwitch, const char* suite, const std::string& name,
                                std::map<std::string, std::string> env) {
  env[childSwitch] = "1";
  return runChild({"/proc/self/exe", std::string("--gtest_filter=") + suite + "." + name}, env);
}

}  // namespace tarnwell::test
