#pragma once
// Where an HTTP/1.1 reply ends, taken from its own framing: the Content-Length, the last chunk of a
// chunked body, or the close of the connection when it names neither. Bytes are fed as they arrive;
// the reply as a whole may not grow beyond a fixed limit, so a server that never stops sending is
// cut off instead of filling memory.
#include <cstddef>
#include <string>
#include <string_view>

namespace tarnwell {

class HttpReply {
 public:
  enum class State { Incomplete, Complete, Invalid };

  explicit HttpReply(std::size_t limit) noexcept : limit_(limit) {}

  // Takes the next bytes received and returns the state after them. Bytes after a complete reply
  // are ignored (the request asked for the connection to be closed).
  State append(std::string_view bytes);
  // The peer closed the connection (or the reading failed). A body that runs to the close is then
  // complete; any other unfinished reply is left Incomplete with what arrived so far in body().
  State finish();

  [[nodiscard]] State state() const noexcept { return state_; }
  // The status code of the final (non-1xx) status line; 0 before it arrived.
  [[nodiscard]] int status() const noexcept { return status_; }
  // The body received so far, chunked coding removed.
  [[nodiscard]] const std::string& body() const noexcept { return body_; }
  // Why the reply is Invalid, in a few words; empty otherwise.
  [[nodiscard]] const std::string& problem() const noexcept { return problem_; }

 private:
  enum class Framing { Headers, Length, Chunked, UntilClose };
  enum class ChunkPart { Size, Data, DataEnd, Trailer };

  State parse();
  State parseHeaders();
  State parseChunks();
  State fail(std::string problem);

  std::size_t limit_;
  std::string raw_;          // every byte received, up to the limit
  std::size_t cursor_ = 0;   // first byte of raw_ not yet consumed
  std::size_t scanned_ = 0;  // how far the search for the end of the header block has looked
  Framing framing_ = Framing::Headers;
  ChunkPart chunkPart_ = ChunkPart::Size;
  std::size_t remaining_ = 0;  // body bytes still expected (Length) or left in this chunk (Chunked)
  int status_ = 0;
  std::string body_;
  std::string problem_;
  State state_ = State::Incomplete;
};

}  // namespace tarnwell
