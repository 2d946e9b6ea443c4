// The set-up and the clean-up of a ctest run around the servers its test cases share:
//   shared_postgres reset <folder>   before the cases: no state of an earlier run is taken on, and a
//                                    cluster is prepared for the suites' servers to start from
//   shared_postgres stop <folder>    after them: every server the cases started is stopped and removed
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>

#include "harness/PostgresServer.h"

int main(int argc, char** argv) {
  if (argc != 3 || (std::strcmp(argv[1], "reset") != 0 && std::strcmp(argv[1], "stop") != 0)) {
    std::fprintf(stderr, "usage: %s reset|stop <folder>\n", argv[0]);
    return 2;
  }
  try {
    // Both stop what is there: after an interrupted run its servers may still be up.
    tarnwell::test::PostgresServer::stopSharedServers(argv[2]);
    if (std::strcmp(argv[1], "reset") == 0) tarnwell::test::PostgresServer::prepareSharedCluster(argv[2]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
