#pragma once
// Where an environment's call trace goes: nowhere, standard error, or a file of our own.
// Several threads may trace through one environment, so every write takes the stream's own
// mutex and hands the kernel a whole line (or a whole block of lines) in one go.
//
// It is also a std::ostream for code that wants to stream into the trace; what is streamed goes
// out at each flush. That route is for one thread at a time; concurrent writers use writeLine.
#include <mutex>
#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>

namespace tarnwell {

class TraceStream : public std::ostream {
 public:
  TraceStream();
  ~TraceStream() override;
  TraceStream(const TraceStream&) = delete;
  TraceStream& operator=(const TraceStream&) = delete;

  // Opens (creating with mode 0600) the file for appending. False when it cannot be opened or is
  // not a regular file of the effective user's (a symbolic link never is); the stream then stays
  // closed.
  [[nodiscard]] bool openFile(const std::string& path);
  // Sends the trace to the process's standard error stream.
  void useStandardError() noexcept;
  [[nodiscard]] bool isOpen() const noexcept { return fd_ >= 0; }

  // Writes `line` followed by a newline as one write. Does nothing when the stream is closed.
  void writeLine(std::string_view line) noexcept;
  // Writes `text` unchanged as one write; the caller ends its lines itself.
  void writeText(std::string_view text) noexcept;

 private:
  void writeAll(const char* data, std::size_t size) noexcept;

  // Collects streamed text until the stream is flushed.
  class Buffer : public std::streambuf {
   public:
    explicit Buffer(TraceStream& owner) : owner_(owner) {}

   protected:
    int_type overflow(int_type ch) override;
    std::streamsize xsputn(const char* data, std::streamsize count) override;
    int sync() override;

   private:
    TraceStream& owner_;
    std::string pending_;
  };

  Buffer buffer_{*this};
  std::mutex mutex_;
  int fd_ = -1;
  bool ownsFd_ = false;
};

}  // namespace tarnwell
