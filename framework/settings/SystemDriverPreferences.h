#pragma once
// The preferences object that the driver's environment creates and owns.
#include <string>

#include "framework/settings/DriverPreferences.h"

namespace tarnwell {

class SystemDriverPreferences : public DriverPreferences {
 public:
  SystemDriverPreferences(std::string bundleIdentifier, std::string sectionName, std::string teamIdentifier,
                          std::string extra);
  ~SystemDriverPreferences() override;

 private:
  std::string extra_;
};

}  // namespace tarnwell
