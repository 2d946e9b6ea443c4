#pragma once
// Settings that every road of the data-source setup refuses before it writes anything: the wizard,
// the setup program's --batch and the installer's ConfigDSN (narrow and wide). One table, so that a
// value refused on one road is tried on every road.
#include <string>
#include <vector>

namespace tarnwell::test {

inline const std::string kPortRefused = "The port must be a number from 1 to 65535.";
inline const std::string kPasswordRefused = "Passwords are not stored in a data source.";
inline const std::string kNameRefused = "The DSN name you have entered is invalid.";
inline const std::string kSslModeRefused =
    "SSLMODE bogus is not valid. Use disable, allow, prefer, require, verify-ca or verify-full.";
inline std::string controlCharacterRefused(const std::string& key) {
  return "The value of " + key + " holds a control character.";
}
inline const std::string kNoAdaptedDataSource =
    "Name the ODBC data source the driver adapts (DriverDSN), or choose a PostgreSQL server (Type=PostgreSQL).";

// Port texts the driver could not connect with (it would refuse them with 08001).
inline const std::vector<std::string> kRefusedPorts = {
    "12ab", "abc", "0", "65536", "-1", "+5432", "5 432", "0x10", "99999999999999999999"};

struct RefusedSetting {
  std::string key;
  std::string value;
  std::string message;
};

// Every refused key=value: the ports above, passwords under any key, inside the TLS options and inside
// psqlODBC's libpq options (pqopt), in any letter case and anywhere in the option text, a TLS mode libpq
// does not know, and control characters a terminal would act on when the value is shown (ESC, DEL, a
// C1 control) or show as blanks (TAB).
inline std::vector<RefusedSetting> refusedSettings() {
  std::vector<RefusedSetting> settings;
  for (const std::string& port : kRefusedPorts) settings.push_back({"Port", port, kPortRefused});
  for (const auto& [key, value] : std::vector<std::pair<std::string, std::string>>{
           {"PWD", "secret"},
           {"pwd", "secret"},
           {"Password", "secret"},
           {"SSLPassword", "secret"},
           {"KeyPassword", "secret"},
           {"SSLOPTIONS", "sslpassword=secret"},
           {"sslOptions", "sslcompression=1 SSLPASSWORD='a b'"},
           {"SSLOPTIONS", "sslcrl=/c.pem   sslpassword = 'it''s'"},
           {"SSLOPTIONS", "sslpassword"},
           {"pqopt", "{password=S3cret}"},
           {"PQOPT", "sslmode=require password='a b'"},
           {"PASSWD", "x"},
           {"DbPasswd", "x"},
       })
    settings.push_back({key, value, kPasswordRefused});
  settings.push_back({"SSLMODE", "bogus", kSslModeRefused});
  for (const auto& [key, value] : std::vector<std::pair<std::string, std::string>>{
           {"Description", "a\x1B]0;owned\x07b"},
           {"InitSql", "select 1\x7F"},
           {"Database", "d\u009B31m"},       // CSI as one character
           {"InitSql", "select 1\tfrom t"},  // unixODBC trims a TAB at either end; a terminal shows blanks
       })
    settings.push_back({key, value, controlCharacterRefused(key)});
  return settings;
}

// Names unixODBC cannot keep as a section of their own (its list section, names it would trim,
// brackets and the other characters its names may not hold, a comment's first character) and names
// that are no data source's: unixODBC's fallback source and the driver's own section.
inline const std::vector<std::string> kRefusedNames = {"ODBC Data Sources",
                                                       "odbc data sources",
                                                       " lead",
                                                       "trail ",
                                                       "a]b",
                                                       "[a",
                                                       "a=b",
                                                       "a;b",
                                                       "#sales",
                                                       ";sales",
                                                       "Default",
                                                       "DEFAULT",
                                                       "Brimel Tarnwell",
                                                       "brimel tarnwell"};

}  // namespace tarnwell::test
