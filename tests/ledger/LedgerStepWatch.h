#pragma once
// A call that never returns would hold a walk until its test's time runs out, with nothing to say
// which step it was: the watch ends the process once a step outlives its time, naming the step.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace tarnwell::test::ledger {

class LedgerStepWatch {
 public:
  // The exit code of a walk whose step never returned.
  static constexpr int kHungExitCode = 3;

  LedgerStepWatch();
  ~LedgerStepWatch();
  LedgerStepWatch(const LedgerStepWatch&) = delete;
  LedgerStepWatch& operator=(const LedgerStepWatch&) = delete;

  // From now the step `what` has `seconds` to return (0: no limit).
  void arm(std::string what, int seconds);
  void disarm();

 private:
  void watch();

  std::mutex mutex_;
  std::condition_variable changed_;
  bool armed_ = false;
  bool stopping_ = false;
  int seconds_ = 0;
  std::chrono::steady_clock::time_point deadline_;
  std::string what_;
  std::thread thread_;
};

}  // namespace tarnwell::test::ledger
