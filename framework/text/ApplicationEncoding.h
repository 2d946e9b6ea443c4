#pragma once
// Text-encoding defaults chosen by the host application when the data source does not decide them;
// each back end has its own table and applies it at connect.
#include <cstdint>
#include <string_view>

namespace tarnwell {

struct ApplicationEncoding {
  const char* processName;  // prefix of the host's executable name, ASCII case ignored
  int32_t minVersion;       // lowest major version of the host the row applies to
  uint8_t wideAPI;
  uint8_t unicodeTextTypes;
  const char* sendEncoding;
  const char* receiveEncoding;
};

inline constexpr ApplicationEncoding postgresApplicationEncodings[] = {
    {"fmserver.exe", 0, 1, 1, "", ""},
    {"FileMaker Pro.exe", 0, 1, 1, "", ""},
    {"FileMaker Pro Advanced.exe", 0, 1, 1, "", ""},
    {"Claris", 0, 1, 1, "", ""},
    {"XXXX", 0, 0, 0, "", ""},
};

inline constexpr ApplicationEncoding repeaterApplicationEncodings[] = {
    {"fmserver.exe", 0, 1, 1, "", ""},
    {"FileMaker Pro.exe", 0, 1, 1, "", ""},
    {"FileMaker Pro Advanced.exe", 0, 1, 1, "", ""},
    {"XXXX", 0, 0, 0, "", ""},
};

// The first row of the table that the process name and version match, or null.
const ApplicationEncoding* findApplicationEncoding(std::string_view processName, std::string_view version);
const ApplicationEncoding* findRepeaterApplicationEncoding(std::string_view processName, std::string_view version);

}  // namespace tarnwell
