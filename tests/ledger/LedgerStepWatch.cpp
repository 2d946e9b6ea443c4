/*
 * Times each step on a thread of its own: arm gives a step a deadline and disarm lifts it. The
 * thread waits on the condition variable under the shared mutex and ends the process with
 * kHungExitCode once an armed deadline passes.
 */
#include "ledger/LedgerStepWatch.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

namespace tarnwell::test::ledger {

// thread_ is the last member, so the mutex and flags exist before the thread starts.
LedgerStepWatch::LedgerStepWatch() : thread_([this] { watch(); }) {}

LedgerStepWatch::~LedgerStepWatch() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

void LedgerStepWatch::arm(std::string what, int seconds) {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    // A limit of 0 or less leaves the watch disarmed.
    armed_ = seconds > 0;
    seconds_ = seconds;
    deadline_ = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    what_ = std::move(what);
  }
  changed_.notify_all();
}

void LedgerStepWatch::disarm() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    armed_ = false;
  }
  changed_.notify_all();
}

void LedgerStepWatch::watch() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!stopping_) {
    if (!armed_) {
      changed_.wait(lock);
      continue;
    }
    if (changed_.wait_until(lock, deadline_) != std::cv_status::timeout) continue;
    // A wake-up after a disarm, or with the deadline moved later by a new arm, goes back to
    // waiting.
    if (!armed_ || stopping_ || std::chrono::steady_clock::now() < deadline_) continue;
    // The step's thread is stuck in a call: nothing it holds can be cleaned up, so the process ends here.
    std::printf("ledger_walk: the step \"%s\" did not return within %d s\n", what_.c_str(), seconds_);
    std::fprintf(stderr, "ledger_walk: the step \"%s\" did not return within %d s\n", what_.c_str(), seconds_);
    // _Exit runs no destructors and flushes nothing, so both streams are flushed first.
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(kHungExitCode);
  }
}

}  // namespace tarnwell::test::ledger
