// Where an HTTP reply ends: each case is fed whole and one byte at a time, since a TLS record may
// end anywhere, inside a line end or a chunk size included.
#include <gtest/gtest.h>

#include <string>

#include "setup/HttpReply.h"

using tarnwell::HttpReply;
using State = HttpReply::State;

namespace {

// One row of the framing table; every row is run twice by EndsWhereItsFramingSays, once in a
// single append and once byte by byte, and both runs must agree.
struct ReplyCase {
  const char* name;
  std::string bytes;
  // When true, finish() is called after the last byte, which is what lets a reply with no length
  // or chunking become Complete (UntilClose) while the same bytes left open stay Incomplete.
  bool closed;  // the peer closes after the bytes
  State state;  // state at the end
  // Expected status, 0 where the status line is never taken (NotHttp, HeadersNeverEnd); Invalid
  // rows still expect 200 when the problem comes after a good status line.
  int status;
  std::string body;  // body after the end (for Invalid: ignored)
};

// Worked cases: ContentLengthIgnoresExtraBytes takes a lower-case header with padded value 3 and
// keeps only "abc" of "abcdef"; ChunkedWinsOverLength ignores Content-Length 99 because "gzip,
// Chunked" ends in chunked; InterimReplyFirst skips the 100 reply and reports 200; HugeChunkSize
// has twenty hex digits, more than 64 bits hold; ChunkWithoutLineEnd declares 2 bytes but "abc"
// follows, so no CR LF sits after the data.
const ReplyCase kReplyCases[] = {
    {"ContentLength", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello", false, State::Complete, 200, "hello"},
    {"ContentLengthIgnoresExtraBytes", "HTTP/1.1 200 OK\r\ncontent-length:  3 \r\n\r\nabcdef", false, State::Complete,
     200, "abc"},
    {"ContentLengthZero", "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n", false, State::Complete, 404, ""},
    {"ContentLengthCut", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nhello", true, State::Incomplete, 200, "hello"},
    {"ChunkedWithExtensionAndTrailer",
     "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5;name=v\r\nhello\r\nA\r\n, world!!!\r\n0\r\n"
     "X-Trailer: 1\r\n\r\n",
     false, State::Complete, 200, "hello, world!!!"},
    {"ChunkedWinsOverLength",
     "HTTP/1.1 200 OK\r\nContent-Length: 99\r\nTransfer-Encoding: gzip, Chunked\r\n\r\n"
     "3\r\nabc\r\n0\r\n\r\n",
     false, State::Complete, 200, "abc"},
    {"ChunkedCutBeforeLastChunk", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n", true,
     State::Incomplete, 200, "abc"},
    {"UntilClose", "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\n\r\n<a/>", true, State::Complete, 200, "<a/>"},
    {"UntilCloseStillOpen", "HTTP/1.1 200 OK\r\n\r\n<a/>", false, State::Incomplete, 200, "<a/>"},
    {"InterimReplyFirst", "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok", false,
     State::Complete, 200, "ok"},
    {"HeadersNeverEnd", "HTTP/1.1 200 OK\r\nX: y", true, State::Incomplete, 0, ""},
    {"NotHttp", "SSH-2.0-OpenSSH\r\n\r\n", false, State::Invalid, 0, ""},
    {"ConflictingLengths", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nContent-Length: 3\r\n\r\nabc", false,
     State::Invalid, 200, ""},
    {"LengthNotANumber", "HTTP/1.1 200 OK\r\nContent-Length: -1\r\n\r\n", false, State::Invalid, 200, ""},
    {"LengthOverLimit", "HTTP/1.1 200 OK\r\nContent-Length: 257\r\n\r\n", false, State::Invalid, 200, ""},
    {"BadChunkSize", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n", false, State::Invalid, 200, ""},
    {"HugeChunkSize", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nffffffffffffffffffff\r\n", false,
     State::Invalid, 200, ""},
    {"ChunkWithoutLineEnd", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nabc\r\n", false, State::Invalid,
     200, ""},
};

// LengthOverLimit's Content-Length of 257 is one byte past this limit, so the declared length
// alone makes the reply Invalid.
constexpr std::size_t kLimit = 256;
// Limit for StopsAtTheLimitWhateverTheFraming, whose problem text must name it as "larger than
// 64".
constexpr std::size_t kSmallLimit = 64;

class HttpReplyCases : public ::testing::TestWithParam<ReplyCase> {};

// how labels the feeding mode in each failure message; Invalid rows check that a problem is
// reported instead of comparing the body.
void expectOutcome(const HttpReply& reply, const ReplyCase& c, const char* how) {
  EXPECT_EQ(reply.state(), c.state) << how;
  EXPECT_EQ(reply.status(), c.status) << how;
  if (c.state != State::Invalid) {
    EXPECT_EQ(reply.body(), c.body) << how;
  } else {
    EXPECT_FALSE(reply.problem().empty()) << how;
  }
}

TEST_P(HttpReplyCases, EndsWhereItsFramingSays) {
  const ReplyCase& c = GetParam();
  HttpReply whole(kLimit);
  whole.append(c.bytes);
  if (c.closed) whole.finish();
  expectOutcome(whole, c, "fed whole");

  HttpReply bytewise(kLimit);
  // Each byte goes in as its own one-byte view, so every split point, including between CR and LF
  // and inside a chunk size, is exercised.
  for (char b : c.bytes) bytewise.append(std::string_view(&b, 1));
  if (c.closed) bytewise.finish();
  expectOutcome(bytewise, c, "fed byte by byte");
}

INSTANTIATE_TEST_SUITE_P(Framing, HttpReplyCases, ::testing::ValuesIn(kReplyCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Three replies that never end within their 200 extra bytes: a body with no framing, headers with
// no blank line, and a chunk-size line of '1's with no line end.
TEST(HttpReply, StopsAtTheLimitWhateverTheFraming) {
  const std::string endlessBody = "HTTP/1.1 200 OK\r\n\r\n" + std::string(200, 'x');
  const std::string endlessHeaders = "HTTP/1.1 200 OK\r\n" + std::string(200, 'h');
  const std::string endlessChunk = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + std::string(200, '1');
  for (const std::string& bytes : {endlessBody, endlessHeaders, endlessChunk}) {
    HttpReply reply(kSmallLimit);
    std::size_t fed = 0;
    // Feeding stops as soon as the state leaves Incomplete, so fed counts exactly the bytes given
    // before the reply turned Invalid.
    while (fed < bytes.size() && reply.state() == State::Incomplete)
      reply.append(std::string_view(bytes).substr(fed++, 1));
    EXPECT_EQ(reply.state(), State::Invalid) << bytes;
    // At most 65 bytes may be fed, so the reply must fail by the first byte past the 64-byte
    // limit.
    EXPECT_LE(fed, kSmallLimit + 1) << bytes;
    EXPECT_NE(reply.problem().find("larger than 64"), std::string::npos) << reply.problem();
  }
  // A reply that fits exactly is whole.
  const std::string exact = "HTTP/1.1 200 OK\r\nContent-Length: 25\r\n\r\n" + std::string(25, 'y');
  ASSERT_EQ(exact.size(), kSmallLimit);
  HttpReply reply(kSmallLimit);
  // A reply of exactly the limit's size is Complete, so the limit rejects only replies that go
  // past it.
  EXPECT_EQ(reply.append(exact), State::Complete);
}

}  // namespace
