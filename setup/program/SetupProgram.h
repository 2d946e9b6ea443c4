#pragma once
// vantrelo-setup: the driver's data sources, trace switch, update check and registration from a
// terminal or a script. Interactive commands walk the setup wizard and its dialogs on the terminal;
// with --batch the command line is the whole request and nothing is asked.
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "framework/Odbc.h"
#include "setup/AttributeList.h"
#include "setup/StringResources.h"
#include "setup/program/Terminal.h"

namespace tarnwell {

// Exit codes.
inline constexpr int kExitSuccess = 0;
inline constexpr int kExitFailure = 1;  // a failure, a refusal or a cancel
inline constexpr int kExitUsage = 2;

struct CommandLine {
  std::string command;
  std::vector<std::string> arguments;
  UWORD scope = ODBC_USER_DSN;
  bool batch = false;
  bool yes = false;
  bool network = false;
  bool passwordFromInput = false;
  bool help = false;
  bool version = false;
  bool nothing = false;             // no arguments at all
  std::vector<Attribute> settings;  // --set KEY=VALUE, in order
  std::optional<std::string> rename;
  std::optional<std::string> user;
  std::optional<std::string> traceFile;
  std::optional<std::string> library;
  // Not empty when the command line is not valid: the word at fault.
  std::string error;
};

[[nodiscard]] CommandLine parseCommandLine(const std::vector<std::string>& arguments);

// The commands' synopsis.
[[nodiscard]] std::string usageText();

// The attributes --set gives, with SSL=Yes|No turned into the keys it stands for. `current`: the
// data source's keys when it exists (a TLS mode it already has is kept by SSL=Yes). Not empty
// `error`: the item that cannot be used.
[[nodiscard]] AttributeList settingsAttributes(const std::vector<Attribute>& settings, const AttributeList& current,
                                               std::string& error);

// Runs the command; messages go to `out` and `err` in the language given. Returns the exit code.
[[nodiscard]] int runSetupProgram(const CommandLine& commandLine, Terminal& terminal, std::ostream& err,
                                  Language language);

}  // namespace tarnwell
