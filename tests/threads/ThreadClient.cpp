// A client of the Driver Manager with many threads on one environment (ThreadWork.h).
// Arguments: connection string, seconds, worker threads, and "together" where the handles end
// together (Ending::Together, with a thread opening and closing connections besides).
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

#include "harness/ThreadWork.h"

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: thread_client CONNECTION SECONDS THREADS\n");
    return 2;
  }
  std::mutex printLock;
  const bool together = argc > 4 && std::string(argv[4]) == "together";
  tarnwell::test::runThreads(
      argv[1], std::atoi(argv[2]), std::atoi(argv[3]), together,
      [&](const std::string& line) {
        const std::lock_guard lock(printLock);
        std::printf("%s\n", line.c_str());
        std::fflush(stdout);
      },
      together ? tarnwell::test::Ending::Together : tarnwell::test::Ending::EnderFirst);
  return 0;
}
