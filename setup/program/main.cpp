// vantrelo-setup: see SetupProgram.h.
#include <signal.h>
#include <unistd.h>

#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "setup/StringResources.h"
#include "setup/program/SetupProgram.h"

// SIGPIPE is ignored so that writing to a closed pipe fails on the stream instead of ending the
// process.
int main(int argc, char** argv) {
  ::signal(SIGPIPE, SIG_IGN);
  try {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    // Input is descriptor 0; output goes to std::cout and counts as a terminal only when isatty
    // says so.
    tarnwell::Terminal terminal(STDIN_FILENO, std::cout, ::isatty(STDOUT_FILENO) == 1);
    const int code = tarnwell::runSetupProgram(tarnwell::parseCommandLine(arguments), terminal, std::cerr,
                                               tarnwell::currentLanguage());
    std::cout.flush();
    return code;
  } catch (const std::exception& e) {
    std::cerr << e.what() << "\n";
    return tarnwell::kExitFailure;
  }
}
