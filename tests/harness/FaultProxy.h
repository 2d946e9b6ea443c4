#pragma once
// A TCP relay on the loopback interface between the driver and a server, which fails on purpose:
// it can drop the link at a chosen moment, hold back what the server answered, or stop answering
// altogether (accepting connections and never passing a byte on), so that tests see how the driver
// behaves when the network does these things. One thread relays every link.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tarnwell::test {

class FaultProxy {
 public:
  // Relays to 127.0.0.1:targetPort from a free loopback port of its own.
  explicit FaultProxy(int targetPort);
  ~FaultProxy();
  FaultProxy(const FaultProxy&) = delete;
  FaultProxy& operator=(const FaultProxy&) = delete;

  int port() const { return port_; }

  // Relays everything both ways (the start state).
  void relay();
  // Accepts new connections and lets every link, old and new, fall silent: nothing is passed on
  // any more, in either direction, and nothing is closed.
  void silence();
  // Closes every link that is open now; new connections are taken as the mode says.
  void dropAll();
  // Once a client's message holding `marker` has reached the server, the server's answer to it
  // is not passed on: as soon as it arrives, that link is dropped on both sides. The server thus
  // does the work and the client never learns of it. Other links relay as usual.
  void dropAfterReplyTo(const std::string& marker);

  // Connections accepted so far.
  int accepted() const { return accepted_.load(); }

 private:
  struct Link {
    int client = -1;
    int server = -1;
    bool armed = false;  // the marked message went to the server; its answer drops the link
  };
  enum class Mode { Relay, Silent };

  void run();
  void closeLink(Link& link);

  int listener_ = -1;
  int port_ = 0;
  int targetPort_ = 0;
  int wake_[2] = {-1, -1};
  std::atomic<bool> stopping_ = false;
  std::atomic<int> accepted_ = 0;
  std::mutex mutex_;  // guards what the test thread changes: mode, marker, the drop request
  Mode mode_ = Mode::Relay;
  std::string marker_;
  bool dropRequested_ = false;
  std::vector<Link> links_;  // the relay thread's own
  std::thread thread_;
};

}  // namespace tarnwell::test
