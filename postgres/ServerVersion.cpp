#include "postgres/ServerVersion.h"

#include <cstdio>
#include <string>

namespace tarnwell {

ServerVersion parseServerVersion(std::string_view text) {
  // The probe reads the value into a 256-byte buffer; parse no more than that.
  std::string bounded(text.substr(0, 255));
  ServerVersion v;
  std::sscanf(bounded.c_str(), "%*s %d.%d.%d", &v.major, &v.minor, &v.patch);
  return v;
}

}  // namespace tarnwell
