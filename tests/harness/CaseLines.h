#pragma once
// Child scripts that report what they saw, one JSON object per line and case:
//   {"case": "<name>", "<field>": "<observed value>", ...}
// (tests/integration/CaseLines.py writes them), and the parent's check of those lines against a table
// of expected values. A difference is reported with the case, the field, what was expected and what
// came, at the line of the test that asked.
#include <functional>
#include <map>
#include <source_location>
#include <string>
#include <utility>
#include <vector>

#include "harness/OdbcSandbox.h"

namespace tarnwell::test {

// The fields of one case, by name.
using CaseFields = std::map<std::string, std::string>;

// The cases a child reported, and what was wrong with its output as a whole: a line that is no JSON
// object of texts, a case without a name, a case reported twice.
struct CaseLines {
  std::map<std::string, CaseFields> cases;
  std::vector<std::string> faults;
};

CaseLines readCaseLines(const std::string& out);

// `text` as a JSON string, quotes included: how a parent writes a text into a child script's arguments.
std::string jsonString(const std::string& text);

// What one field must hold: the exact text, or the rule that the text meets.
class Expected {
 public:
  Expected(std::string exact);
  Expected(const char* exact) : Expected(std::string(exact)) {}

  // The field holds `part` / does not hold it / begins with it / is one of `texts`.
  static Expected holding(std::string part);
  static Expected lacking(std::string part);
  static Expected startingWith(std::string part);
  static Expected oneOf(std::vector<std::string> texts);

  bool matches(const std::string& got) const { return test_(got); }
  const std::string& description() const { return description_; }

 private:
  Expected(std::string description, std::function<bool(const std::string&)> test)
      : description_(std::move(description)), test_(std::move(test)) {}
  std::string description_;
  std::function<bool(const std::string&)> test_;
};

// One case of the table: its name and the fields it must show (a field may be named more than once,
// each with a rule of its own). Fields the table does not name are not looked at.
struct ExpectedCase {
  std::string name;
  std::vector<std::pair<std::string, Expected>> fields;
};

// Checks the child's report against `expected`: every case of the table was reported once with the
// fields as expected, and the output has no fault. Each difference is a failure of its own at the
// caller's line, the child's whole output is shown once below them.
void expectCases(const ChildResult& child, const std::vector<ExpectedCase>& expected,
                 std::source_location where = std::source_location::current());

// The command that runs the Python script `file` kept beside the integration tests, then `arguments`.
std::vector<std::string> integrationScript(const std::string& file, const std::vector<std::string>& arguments);

}  // namespace tarnwell::test
