// A catalog function's identifier argument (SQL_ATTR_METADATA_ID) as ODBC reads it.
#include <gtest/gtest.h>

#include "framework/text/CatalogIdentifier.h"

namespace tarnwell {
namespace {

TEST(CatalogIdentifier, QuotedExactlyUnquotedFolded) {
  struct Case {
    const char* argument;
    UnquotedNameCase unquoted;
    const char* name;
    bool quoted;
  };
  constexpr auto kLower = UnquotedNameCase::Lower;
  const Case cases[] = {
      {"Orders", kLower, "orders", false},
      {"Orders", UnquotedNameCase::Upper, "ORDERS", false},
      {"Orders", UnquotedNameCase::AsWritten, "Orders", false},
      // Trailing blanks go, leading ones stay part of an unquoted name.
      {"Orders  ", kLower, "orders", false},
      {" Orders", kLower, " orders", false},
      // "_", "%" and "\" are letters of the name, quoted or not.
      {"A_B%\\", kLower, "a_b%\\", false},
      {"\"Or_d%\\\"", kLower, "Or_d%\\", true},
      // The blanks around a quoted identifier go, those inside stay; a doubled quote is one.
      {"  \"My Table\"  ", kLower, "My Table", true},
      {"\"a\"\"b\"", kLower, "a\"b", true},
      {"`Mixed`", kLower, "Mixed", true},
      {"`a``b\"c`", kLower, "a`b\"c", true},
      {"\"\"", kLower, "", true},
      // A text that is no one quoted identifier is read unquoted.
      {"\"a\"b\"", kLower, "\"a\"b\"", false},
      {"\"open", kLower, "\"open", false},
      {"\"mixed`", kLower, "\"mixed`", false},
      {"\"", kLower, "\"", false},
      {"   ", kLower, "", false},
  };
  for (const Case& c : cases) {
    const CatalogIdentifier read = readCatalogIdentifier(c.argument, c.unquoted);
    EXPECT_EQ(read.name, c.name) << c.argument;
    EXPECT_EQ(read.quoted, c.quoted) << c.argument;
  }
}

}  // namespace
}  // namespace tarnwell
