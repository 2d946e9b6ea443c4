#pragma once
// The server version as "select version()" reports it.
#include <string_view>

namespace tarnwell {

struct ServerVersion {
  int major = 0;
  int minor = 0;
  int patch = 0;
  // major*10000 + minor*100 + patch, the form the catalog queries compare against.
  int number() const { return (major * 100 + minor) * 100 + patch; }
};

// "PostgreSQL 16.2 on x86_64-pc-linux-gnu ..." gives 16, 2, 0. Numbers the text does not reach stay 0.
ServerVersion parseServerVersion(std::string_view text);

}  // namespace tarnwell
