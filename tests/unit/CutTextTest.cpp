// Every export that hands a text back cuts it the same way: terminated inside the client's buffer,
// the whole length reported, and SQL_SUCCESS_WITH_INFO with "01004".
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "harness/FetchTestSupport.h"

namespace tarnwell::test {
namespace {

struct CutCase {
  const char* name;
  // Calls the export with a buffer of `room` characters; returns its code, the text it left and
  // the length it reported (in characters).
  std::function<SQLRETURN(SQLHSTMT, int room, std::u16string& text, SQLLEN& length)> call;
};

std::u16string wideUpToTerminator(const char16_t* buffer, std::size_t capacity) {
  std::size_t n = 0;
  while (n < capacity && buffer[n] != u'\0') ++n;
  EXPECT_LT(n, capacity) << "no terminator inside the buffer";
  return std::u16string(buffer, n);
}

TEST(CutText, NamesAreCutInsideTheBufferAndSaySo) {
  const CutCase cases[] = {
      {"SQLDescribeColW",
       [](SQLHSTMT h, int room, std::u16string& text, SQLLEN& length) {
         char16_t buffer[16];
         std::fill(std::begin(buffer), std::end(buffer), u'#');
         SQLSMALLINT reported = 0;
         const SQLRETURN rc = SQLDescribeColW(h, 1, reinterpret_cast<SQLWCHAR*>(buffer), static_cast<SQLSMALLINT>(room),
                                              &reported, nullptr, nullptr, nullptr, nullptr);
         EXPECT_EQ(buffer[room], u'#') << "written past the buffer";
         text = wideUpToTerminator(buffer, static_cast<std::size_t>(room));
         length = reported;
         return rc;
       }},
      {"SQLColAttribute",
       [](SQLHSTMT h, int room, std::u16string& text, SQLLEN& length) {
         char buffer[16];
         std::fill(std::begin(buffer), std::end(buffer), '#');
         SQLSMALLINT reported = 0;
         const SQLRETURN rc =
             SQLColAttribute(h, 1, SQL_DESC_NAME, buffer, static_cast<SQLSMALLINT>(room), &reported, nullptr);
         EXPECT_EQ(buffer[room], '#') << "written past the buffer";
         const std::string narrow(buffer, std::find(buffer, buffer + room, '\0'));
         text.assign(narrow.begin(), narrow.end());
         length = reported;
         return rc;
       }},
      {"SQLColAttributeW",
       [](SQLHSTMT h, int room, std::u16string& text, SQLLEN& length) {
         char16_t buffer[16];
         std::fill(std::begin(buffer), std::end(buffer), u'#');
         SQLSMALLINT reported = 0;
         const SQLRETURN rc =
             SQLColAttributeW(h, 1, SQL_DESC_NAME, buffer, static_cast<SQLSMALLINT>(room * 2), &reported, nullptr);
         text = wideUpToTerminator(buffer, static_cast<std::size_t>(room));
         length = reported / 2;
         return rc;
       }},
  };
  for (const CutCase& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryFixture fixture;
    fixture.statement->columns = {{"abcdefgh", SQL_VARCHAR}};
    ASSERT_EQ(fixture.statement->run(), SQL_SUCCESS);
    std::u16string text;
    SQLLEN length = 0;
    EXPECT_EQ(c.call(fixture.statement.get(), 5, text, length), SQL_SUCCESS_WITH_INFO);
    EXPECT_EQ(text, u"abcd");
    EXPECT_EQ(length, 8);
    EXPECT_EQ(fixture.state(), "01004");
    // A buffer with room for the whole name and its terminator: no cut, nothing to say.
    EXPECT_EQ(c.call(fixture.statement.get(), 9, text, length), SQL_SUCCESS);
    EXPECT_EQ(text, u"abcdefgh");
    EXPECT_EQ(fixture.state(), "");
  }
}

}  // namespace
}  // namespace tarnwell::test
