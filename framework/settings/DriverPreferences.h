#pragma once
// The driver's own settings ("TraceFile", "TraceLevel") in its section of odbcinst.ini.
// Reads go straight to the file every time; changes wait in a pending map until save().
#include <map>
#include <string>

namespace tarnwell {

class DriverPreferences {
 public:
  DriverPreferences(std::string bundleIdentifier, std::string sectionName, std::string teamIdentifier);
  virtual ~DriverPreferences();

  [[nodiscard]] std::string getTraceFile() const;
  // The key's value in the section; empty when absent.
  [[nodiscard]] std::string getPreference(const char* key) const;
  void setTraceFile(const char* value);
  // Replaces an earlier pending value of the same key (keys are case-sensitive here).
  void setPreference(const char* key, const char* value);
  // Writes every pending value in key order; an empty value removes the key. The pending map is
  // kept. True when every write succeeded.
  bool save();

  [[nodiscard]] const std::string& sectionName() const noexcept { return sectionName_; }
  [[nodiscard]] const std::map<std::string, std::string>& pending() const noexcept { return pending_; }

 private:
  std::string bundleIdentifier_;
  std::string sectionName_;
  std::string teamIdentifier_;
  std::string preferencesFolder_;
  std::map<std::string, std::string> pending_;
};

}  // namespace tarnwell
