#pragma once
// What the setup program's tests share: a private ODBC configuration whose ini files are written once
// (later runs see what earlier ones left), the program run in it, and the ini files read back.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "harness/OdbcSandbox.h"

namespace tarnwell::test {

// section -> key -> value, as unixODBC reads the file (keys as written).
using IniFile = std::map<std::string, std::map<std::string, std::string>>;

inline IniFile parseIni(const std::string& text) {
  IniFile ini;
  std::string section;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    auto trim = [](std::string s) {
      const std::size_t a = s.find_first_not_of(" \t\r");
      if (a == std::string::npos) return std::string();
      return s.substr(a, s.find_last_not_of(" \t\r") - a + 1);
    };
    line = trim(line);
    if (line.empty() || line[0] == '#' || line[0] == ';') continue;
    if (line.front() == '[' && line.back() == ']') {
      section = line.substr(1, line.size() - 2);
      ini[section];
      continue;
    }
    const std::size_t equals = line.find('=');
    if (equals == std::string::npos) continue;
    ini[section][trim(line.substr(0, equals))] = trim(line.substr(equals + 1));
  }
  return ini;
}

class ProgramTest : public ::testing::Test {
 protected:
  // The environment the program runs with: the sandbox's files, English texts.
  const std::map<std::string, std::string>& environment() {
    if (env_.empty()) {
      env_ = sandbox.env();
      env_["LC_ALL"] = "C.UTF-8";
    }
    return env_;
  }
  ChildResult setup(const std::vector<std::string>& arguments, const std::string& input = {}) {
    std::vector<std::string> argv{TARNWELL_SETUP_PROGRAM};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return runChild(argv, environment(), input);
  }
  IniFile userIni() const { return parseIni(readFile(sandbox.dir() / "user-odbc.ini")); }
  IniFile systemIni() const { return parseIni(readFile(sandbox.dir() / "odbc.ini")); }
  IniFile driverIni() const { return parseIni(readFile(sandbox.dir() / "odbcinst.ini")); }

  OdbcSandbox sandbox;

 private:
  std::map<std::string, std::string> env_;
};

}  // namespace tarnwell::test
