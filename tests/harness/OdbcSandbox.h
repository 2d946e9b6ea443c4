#pragma once
// A temporary ODBC configuration: odbcinst.ini with the driver's section and odbc.ini with data sources,
// in a fresh temp dir, plus a way to run a child process that sees only that configuration.
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace tarnwell::test {

struct ChildResult {
  int exitCode = -1;
  std::string out;  // stdout
  std::string err;  // stderr
};

// How long a child may run before it is taken for hung. Only a hang reaches it: a child ends on its
// own, and what it did is judged by what it wrote, never by how long it took (a sanitized client on
// a busy machine takes minutes for what a plain one does in seconds).
inline constexpr int kChildHangSeconds = 600;

// Runs argv with the given extra environment (name -> value; an empty value unsets the name).
// Standard input is /dev/null unless `input` is given. Kills the child after timeoutSeconds.
ChildResult runChild(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
                     const std::string& input = {}, int timeoutSeconds = kChildHangSeconds);

// For a child process that loads the driver (a client of the Driver Manager): in a sanitizer build,
// what it needs so that the instrumented driver can run inside it (TARNWELL_CLIENT_PRELOAD and
// TARNWELL_CLIENT_ASAN_OPTIONS of the test's own environment). Nothing otherwise.
void addClientPreload(std::map<std::string, std::string>& env);

using IniSection = std::vector<std::pair<std::string, std::string>>;

class OdbcSandbox {
 public:
  OdbcSandbox();
  ~OdbcSandbox();
  OdbcSandbox(const OdbcSandbox&) = delete;
  OdbcSandbox& operator=(const OdbcSandbox&) = delete;

  const std::filesystem::path& dir() const { return dir_; }
  std::filesystem::path tracePath() const { return dir_ / "trace.log"; }

  // Driver settings of the "[Brimel Tarnwell]" section beyond Driver (e.g. TraceFile, TraceLevel).
  void setDriverSettings(IniSection settings) { driverSettings_ = std::move(settings); }
  // Leaves the "[Brimel Tarnwell]" section out of odbcinst.ini: a machine where the driver is not registered.
  void leaveDriverUnregistered() { driverRegistered_ = false; }
  // Adds another odbcinst.ini section (e.g. a driver the repeater loads).
  void addDriverSection(const std::string& name, IniSection keys) { otherDrivers_[name] = std::move(keys); }
  // A data source in the system odbc.ini; "Driver" defaults to the driver's section name.
  void addDataSource(const std::string& name, IniSection keys);
  // A data source in the user odbc.ini ($ODBCINI).
  void addUserDataSource(const std::string& name, IniSection keys);

  // Writes the ini files (called by run and env, may be called directly).
  void write() const;
  // The environment a child needs: ODBCSYSINI, ODBCINI, ODBCSEARCH unset, HOME/TMPDIR in the sandbox.
  std::map<std::string, std::string> env() const;

  ChildResult run(const std::vector<std::string>& argv, const std::string& input = {},
                  int timeoutSeconds = kChildHangSeconds) const;
  // Runs the scriptable ODBC client with one command per element.
  ChildResult client(const std::vector<std::string>& commands) const;

  std::string readTrace() const;

 private:
  std::filesystem::path dir_;
  IniSection driverSettings_;
  bool driverRegistered_ = true;
  std::map<std::string, IniSection> otherDrivers_;
  std::vector<std::pair<std::string, IniSection>> systemSources_;
  std::vector<std::pair<std::string, IniSection>> userSources_;
};

std::filesystem::path makeTempDir(const std::string& prefix);
std::string readFile(const std::filesystem::path& path);
// Whether `text` holds `part`: what most checks of a client's output ask.
inline bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The library of one build of the tests' fake driver: "" for the full one, or "_ansi", "_wide",
// "_odbc2", "_noexec", "_notdriver", "_dm" (tests/CMakeLists.txt).
inline std::string fakeDriver(const std::string& variant) {
  return std::string(TARNWELL_FAKE_DRIVER_DIR) + "/libfakedriver" + variant + ".so";
}
// What the fake driver has logged into $FAKEDRIVER_LOG; "" when it logs nowhere.
inline std::string fakeDriverLog() {
  const char* path = std::getenv("FAKEDRIVER_LOG");
  return path != nullptr ? readFile(path) : std::string();
}

}  // namespace tarnwell::test
