/*
 * Reads a child process's output, where each non-blank line is a JSON object of text fields naming
 * one case, and checks those cases against per-field rules. readCaseLines turns the output into a
 * map of cases plus a list of line faults. expectCases consumes that map together with Expected
 * matchers and raises gtest failures at the caller's source location. jsonString quotes text as a
 * JSON string, and integrationScript builds a python3 command line.
 */
#include "harness/CaseLines.h"

#include <gtest/gtest.h>

#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>
#include <sstream>

namespace tarnwell::test {

namespace {

// gtest's printer quotes and escapes the text, so blanks and control characters stay visible in
// failure messages.
std::string shown(const std::string& text) { return ::testing::PrintToString(text); }

// One line's case, or the reason it is none.
bool readLine(const std::string& line, std::string& name, CaseFields& fields, std::string& fault) {
  boost::property_tree::ptree tree;
  try {
    std::istringstream in(line);
    boost::property_tree::read_json(in, tree);
  } catch (const boost::property_tree::json_parser_error& e) {
    fault = "no JSON (" + e.message() + ")";
    return false;
  }
  for (const auto& [key, value] : tree) {
    // The ptree gives array elements empty keys, and nested values have children. So both `["a"]`
    // and `{"x":{"y":"1"}}` are rejected here.
    if (key.empty() || !value.empty()) {
      fault = "not an object of texts";
      return false;
    }
    // A repeated "case" key is not caught; the last one wins. Only the other fields are checked
    // for duplicates.
    if (key == "case") {
      name = value.data();
    } else if (!fields.emplace(key, value.data()).second) {
      fault = "field " + shown(key) + " twice";
      return false;
    }
  }
  // This also fires when "case" is present but holds an empty text.
  if (name.empty()) {
    fault = "no case name";
    return false;
  }
  return true;
}

}  // namespace

std::string jsonString(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    if (static_cast<unsigned char>(c) < 0x20) {
      // Control characters only as escapes, which a strict reader (Python's json) asks for.
      static constexpr char kDigits[] = "0123456789abcdef";
      out += "\\u00";
      out += kDigits[static_cast<unsigned char>(c) >> 4];
      out += kDigits[static_cast<unsigned char>(c) & 15];
      continue;
    }
    out += c;
  }
  return out + "\"";
}

CaseLines readCaseLines(const std::string& out) {
  CaseLines lines;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    // Lines holding only spaces, tabs or carriage returns are skipped rather than counted as
    // faults.
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    std::string name;
    CaseFields fields;
    std::string fault;
    if (!readLine(line, name, fields, fault)) {
      // A faulty line is recorded and reading goes on, so later lines still yield cases.
      lines.faults.push_back("line " + shown(line) + ": " + fault);
    } else if (!lines.cases.emplace(name, std::move(fields)).second) {
      lines.faults.push_back("case " + shown(name) + " reported twice");
    }
  }
  return lines;
}

Expected::Expected(std::string exact)
    : description_(shown(exact)), test_([exact = std::move(exact)](const std::string& got) { return got == exact; }) {}

Expected Expected::holding(std::string part) {
  return {"text holding " + shown(part),
          [part](const std::string& got) { return got.find(part) != std::string::npos; }};
}

Expected Expected::lacking(std::string part) {
  return {"text without " + shown(part),
          [part](const std::string& got) { return got.find(part) == std::string::npos; }};
}

Expected Expected::startingWith(std::string part) {
  return {"text starting with " + shown(part), [part](const std::string& got) { return got.starts_with(part); }};
}

// With an empty list the matcher never matches.
Expected Expected::oneOf(std::vector<std::string> texts) {
  std::string description = "one of";
  for (const std::string& text : texts) description += " " + shown(text);
  return {description, [texts = std::move(texts)](const std::string& got) {
            for (const std::string& text : texts)
              if (got == text) return true;
            return false;
          }};
}

void expectCases(const ChildResult& child, const std::vector<ExpectedCase>& expected, std::source_location where) {
  const char* file = where.file_name();
  const int line = static_cast<int>(where.line());
  const CaseLines lines = readCaseLines(child.out);
  for (const std::string& fault : lines.faults) ADD_FAILURE_AT(file, line) << "the child's output: " << fault;
  // Faults in the output count as a difference, so the full output is dumped below.
  bool differed = !lines.faults.empty();
  for (const ExpectedCase& c : expected) {
    const auto found = lines.cases.find(c.name);
    if (found == lines.cases.end()) {
      ADD_FAILURE_AT(file, line) << "case " << shown(c.name) << ": not reported";
      differed = true;
      continue;
    }
    // Only the listed fields are checked. Extra fields, and reported cases that are not expected,
    // are ignored.
    for (const auto& [field, rule] : c.fields) {
      const auto value = found->second.find(field);
      if (value == found->second.end()) {
        ADD_FAILURE_AT(file, line) << "case " << shown(c.name) << ", field " << shown(field)
                                   << ": not reported\n  expected: " << rule.description();
        differed = true;
      } else if (!rule.matches(value->second)) {
        ADD_FAILURE_AT(file, line) << "case " << shown(c.name) << ", field " << shown(field)
                                   << "\n  expected: " << rule.description()
                                   << "\n       got: " << shown(value->second);
        differed = true;
      }
    }
  }
  // The child's whole stdout and stderr are printed once, after all individual failures.
  if (differed) ADD_FAILURE_AT(file, line) << "the child's output:\n" << child.out << "its errors:\n" << child.err;
}

std::vector<std::string> integrationScript(const std::string& file, const std::vector<std::string>& arguments) {
  // For example, file "x.py" with arguments {"-v"} gives {"/usr/bin/python3", "<source
  // dir>/tests/integration/x.py", "-v"}.
  std::vector<std::string> argv{"/usr/bin/python3", std::string(TARNWELL_SOURCE_DIR) + "/tests/integration/" + file};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return argv;
}

}  // namespace tarnwell::test
