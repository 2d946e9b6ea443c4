#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "framework/text/OutputBuffer.h"

using namespace tarnwell;

namespace {

struct CopyCase {
  const char* text;
  SQLINTEGER bufferLength;
  bool terminate;
  const char* placed;  // bytes expected at the start of the buffer (plus NUL when terminate)
  SQLINTEGER reported;
  bool cut;
};

constexpr CopyCase kCopyCases[] = {
    {"abcd", 4, true, "abc", 4, true},     // cut: terminated inside, full length reported
    {"abcd", 5, true, "abcd", 4, false},   // fits with its terminator
    {"abcd", 0, true, "", 4, false},       // length query
    {"abcd", 4, false, "abcd", 4, false},  // fits exactly without a terminator
    {"abcd", 3, false, "abc", 4, true},    // cut without terminator
    {"abcd", 1, true, "", 4, true},        // only the terminator fits
    {"", 1, true, "", 0, false},           // empty text
    {"abcd", -5, true, "", 4, false},      // a negative length only measures
};

TEST(CopyOut, TruncationTable) {
  for (const auto& c : kCopyCases) {
    SCOPED_TRACE(std::string(c.text) + " B=" + std::to_string(c.bufferLength) + " N=" + std::to_string(c.terminate));
    for (int form = 0; form < 4; ++form) {
      char buffer[16];
      std::memset(buffer, '#', sizeof buffer);
      SQLSMALLINT small = -99;
      SQLINTEGER wide = -99;
      bool cut = false;
      switch (form) {
        case 0: cut = copyOutString(buffer, &small, std::string(c.text), c.bufferLength, c.terminate); break;
        case 1: cut = copyOutStringInt(buffer, &wide, std::string(c.text), c.bufferLength, c.terminate); break;
        case 2: cut = copyOutCString(buffer, &small, c.text, c.bufferLength, c.terminate); break;
        case 3: cut = copyOutCStringInt(buffer, &wide, c.text, c.bufferLength, c.terminate); break;
      }
      EXPECT_EQ(cut, c.cut) << "form " << form;
      EXPECT_EQ(form % 2 == 0 ? SQLINTEGER{small} : wide, c.reported) << "form " << form;
      const std::size_t placed = std::strlen(c.placed);
      EXPECT_EQ(std::string(buffer, placed), c.placed);
      if (c.bufferLength > 0) {
        if (c.terminate) {
          EXPECT_EQ(buffer[placed], '\0');
        }
        // Nothing beyond the buffer length is touched.
        for (std::size_t i = static_cast<std::size_t>(c.bufferLength); i < sizeof buffer; ++i)
          ASSERT_EQ(buffer[i], '#') << "byte " << i;
      } else {
        EXPECT_EQ(buffer[0], '#');
      }
    }
  }
}

TEST(CopyOut, NullPointersAndLongTexts) {
  SQLSMALLINT small = 0;
  EXPECT_TRUE(copyOutString(nullptr, &small, "abcdef", 3, true));
  EXPECT_EQ(small, 6);
  EXPECT_FALSE(copyOutCString(nullptr, nullptr, nullptr, 10, true));
  char buffer[4];
  EXPECT_FALSE(copyOutCString(buffer, &small, nullptr, 4, true));
  EXPECT_EQ(small, 0);
  EXPECT_EQ(buffer[0], '\0');

  // Lengths never wrap through 16 bits: a 70000-byte text reports 32767, not 4464.
  const std::string big(70000, 'x');
  std::string out(100, '#');
  EXPECT_TRUE(copyOutString(out.data(), &small, big, 100, true));
  EXPECT_EQ(small, 32767);
  EXPECT_EQ(out[99], '\0');
  SQLINTEGER wide = 0;
  EXPECT_TRUE(copyOutStringInt(out.data(), &wide, big, 100, true));
  EXPECT_EQ(wide, 70000);
}

}  // namespace
