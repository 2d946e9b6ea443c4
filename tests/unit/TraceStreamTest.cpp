/*
 * Tests TraceStream as a file sink. Eight threads write 300 lines each, every tenth one 2000 bytes
 * long, and each line must reach the file whole. A path that cannot be opened leaves the stream
 * closed.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "framework/trace/TraceStream.h"
#include "harness/OdbcSandbox.h"

namespace tarnwell {
namespace {

TEST(TraceStreamTest, LinesFromManyThreadsStayWhole) {
  const auto dir = test::makeTempDir("tracestream");
  const auto path = dir / "trace.log";
  TraceStream stream;
  ASSERT_TRUE(stream.openFile(path.string()));
  const std::string longTail(2000, 'z');  // longer than the stack buffer of a line
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 300; ++i) {
        const std::string line = "// thread " + std::to_string(t) + " line " + std::to_string(i) + " " +
                                 (i % 10 == 0 ? longTail : std::string("end"));
        stream.writeLine(line);
      }
    });
  }
  for (auto& thread : threads) thread.join();
  stream << "// streamed " << 42 << '\n' << std::flush;

  std::istringstream lines(test::readFile(path));
  std::string line;
  int count = 0;
  while (std::getline(lines, line)) {
    ++count;
    if (line == "// streamed 42") continue;
    // A line split or interleaved by another thread would fail either this prefix check or the
    // tail check below.
    ASSERT_EQ(line.rfind("// thread ", 0), 0u) << line.substr(0, 80);
    const bool endsWell = line.ends_with(" end") || line.ends_with(" " + longTail);
    EXPECT_TRUE(endsWell) << line.substr(0, 80);
  }
  // 2400 thread lines plus the one line streamed through operator<<.
  EXPECT_EQ(count, 8 * 300 + 1);
  std::filesystem::remove_all(dir);
}

TEST(TraceStreamTest, UnopenableFileLeavesStreamClosed) {
  TraceStream stream;
  // A missing directory and an empty path both make openFile return false.
  EXPECT_FALSE(stream.openFile("/nonexistent-dir/trace.log"));
  EXPECT_FALSE(stream.openFile(""));
  EXPECT_FALSE(stream.isOpen());
  stream.writeLine("// nowhere");  // harmless
}

}  // namespace
}  // namespace tarnwell
