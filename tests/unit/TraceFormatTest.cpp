/*
 * Unit tests for the trace text formats and the CallTrace frame: timestamps, fixed-width hex
 * pointers and handle names, call lines and quoted text arguments. A recording TraceTarget keeps
 * every written line in memory, so the frame's output can be checked line by line, or switched off
 * to show that nothing is written.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "framework/trace/CallTrace.h"
#include "framework/trace/TraceStream.h"
#include "framework/trace/TraceTarget.h"

namespace tarnwell {
namespace {

TEST(TraceFormat, TimestampFieldsWithoutLeadingZerosAndSixDigitsOfMicroseconds) {
  // The date and time fields stay plain decimals; the fraction of the second keeps its zeros, or
  // 19.096986 s would read as 19.96986 s.
  const struct {
    int month, day, hour, minute, second;
    std::int64_t microseconds;
    const char* text;
  } cases[] = {
      {2, 5, 9, 5, 3, 7, "2025-3-5 9:5:3.000007"},
      {2, 5, 20, 5, 19, 96986, "2025-3-5 20:5:19.096986"},
      {0, 1, 0, 0, 0, 0, "2025-1-1 0:0:0.000000"},
      {11, 31, 23, 59, 59, 999999, "2025-12-31 23:59:59.999999"},
  };
  for (const auto& c : cases) {
    std::tm local{};
    // std::tm counts years from 1900 and months from 0, so tm_mon 2 prints as month 3 in the
    // expected text.
    local.tm_year = 2025 - 1900;
    local.tm_mon = c.month;
    local.tm_mday = c.day;
    local.tm_hour = c.hour;
    local.tm_min = c.minute;
    local.tm_sec = c.second;
    EXPECT_EQ(formatTimestamp(local, c.microseconds), c.text);
  }
}

TEST(TraceFormat, CurrentTimestampHasTheTraceShape) {
  const std::string text = formatTimestamp();
  int year = 0, month = 0, day = 0, hour = -1, minute = -1, second = -1, micros = -1, used = 0;
  ASSERT_EQ(
      std::sscanf(text.c_str(), "%d-%d-%d %d:%d:%d.%d%n", &year, &month, &day, &hour, &minute, &second, &micros, &used),
      7)
      << text;
  EXPECT_EQ(static_cast<std::size_t>(used), text.size());
  // The distance from the last '.' to the end is 7, so exactly six fraction digits follow it.
  EXPECT_EQ(text.size() - text.rfind('.'), 7u) << text;
  EXPECT_GE(year, 2024);
  EXPECT_TRUE(month >= 1 && month <= 12 && day >= 1 && day <= 31 && hour <= 23 && micros <= 999999) << text;
  EXPECT_NE(text.find(' '), std::string::npos);
}

TEST(TraceFormat, PointersAndHandles) {
  const void* p = reinterpret_cast<const void*>(std::uintptr_t{0x2A0});
  // Sixteen upper-case hex digits, zero-padded, for pointers and integers alike; a null pointer
  // gives all zeros.
  EXPECT_EQ(trace::hex(p), "00000000000002A0");
  EXPECT_EQ(trace::hex(nullptr), "0000000000000000");
  EXPECT_EQ(trace::hex(std::uintptr_t{0xDEADBEEFCAFEF00D}), "DEADBEEFCAFEF00D");
  EXPECT_EQ(trace::handle(trace::HandleKind::Env, p), "env00000000000002A0");
  EXPECT_EQ(trace::handle(trace::HandleKind::Dbc, p), "dbc00000000000002A0");
  EXPECT_EQ(trace::handle(trace::HandleKind::Stmt, p), "stmt00000000000002A0");
  EXPECT_EQ(trace::handle(trace::HandleKind::Desc, p), "desc00000000000002A0");
  // A reference puts '&' before the name and a buffer does not; both print NULL in place of the
  // address when the pointer is null.
  EXPECT_EQ(trace::reference("len", p), "&len00000000000002A0");
  EXPECT_EQ(trace::reference("len", nullptr), "NULL");
  EXPECT_EQ(trace::buffer("msg", p), "msg00000000000002A0");
  EXPECT_EQ(trace::buffer("msg", nullptr), "NULL");
}

TEST(TraceFormat, CallLinesAndTexts) {
  EXPECT_EQ(trace::callLine("SQLDisconnect", {"dbc0000000000000010"}), "rc = SQLDisconnect(dbc0000000000000010);");
  EXPECT_EQ(trace::callLine("SQLX", {"a", "b", "c"}), "rc = SQLX(a, b, c);");
  // The embedded quote is not escaped; the text is only wrapped in quotes after its type cast.
  EXPECT_EQ(trace::narrowTextArgument("a\"b"), "(SQLCHAR *) \"a\"b\"");
  EXPECT_EQ(trace::narrowTextArgument(nullptr), "(SQLCHAR *) NULL");
  EXPECT_EQ(trace::wideTextArgument("x"), "(SQLTCHAR *) _T(\"x\")");
  EXPECT_EQ(trace::decimal(-32768), "-32768");
  const char unterminated[3] = {'a', 'b', 'c'};
  // At most the given count is read, so the array needs no terminator, and reading stops early at
  // an embedded NUL, as in "ab\0cd".
  EXPECT_EQ(trace::boundedText(unterminated, 3), "abc");
  EXPECT_EQ(trace::boundedText(unterminated, 0), "");
  EXPECT_EQ(trace::boundedText("ab\0cd", 5), "ab");
}

// The trace stands below the handles: any TraceTarget takes its lines, and the frame asks the
// target's switch once, so an off target is never written to.
class RecordingTarget : public TraceTarget {
 public:
  explicit RecordingTarget(bool tracing) : tracing_(tracing) {}
  // The switch the frame reads; false turns every trace call into a no-op for this target.
  [[nodiscard]] bool isTracing() const override { return tracing_; }
  [[nodiscard]] TraceStream& getTraceStream() override { return stream_; }
  // Each line is copied into lines, so the test can inspect it after the frame's calls are done.
  void writeTraceLine(std::string_view line) override { lines.emplace_back(line); }

  std::vector<std::string> lines;

 private:
  bool tracing_;
  TraceStream stream_;
};

TEST(CallTraceFrame, WritesToItsTargetOnlyWhenTheTargetTraces) {
  struct Case {
    const char* name;
    bool hasTarget;
    bool tracing;
  };
  for (const Case& c :
       {Case{"no target", false, false}, Case{"target off", true, false}, Case{"target on", true, true}}) {
    SCOPED_TRACE(c.name);
    RecordingTarget target(c.tracing);
    const CallTrace trace(c.hasTarget ? &target : nullptr);
    // The frame converts to true only when it has a target and that target is tracing.
    EXPECT_EQ(static_cast<bool>(trace), c.hasTarget && c.tracing);
    trace.enter();
    trace.line("rc = SQLX();");
    trace.output("len", "3");
    trace.exception("boom");
    trace.exit(SQL_SUCCESS_WITH_INFO);
    trace.result(SQL_ERROR);
    if (!c.tracing) {
      EXPECT_TRUE(target.lines.empty());
      continue;
    }
    // One line per call, in call order; the ENTER and EXIT lines carry more text after fixed
    // prefixes, so only those prefixes and the named return code are checked.
    ASSERT_EQ(target.lines.size(), 6u);
    EXPECT_EQ(target.lines[0].rfind("// ENTER: ", 0), 0u) << target.lines[0];
    EXPECT_EQ(target.lines[1], "rc = SQLX();");
    EXPECT_EQ(target.lines[2], "// len: 3");
    EXPECT_EQ(target.lines[3], "// Exception: boom");
    EXPECT_EQ(target.lines[4].rfind("// EXIT: ", 0), 0u) << target.lines[4];
    EXPECT_NE(target.lines[4].find("  rc: SQL_SUCCESS_WITH_INFO"), std::string::npos) << target.lines[4];
    EXPECT_EQ(target.lines[5], "// rc: SQL_ERROR");
  }
}

}  // namespace
}  // namespace tarnwell
