// The client-encoding guard's reading of texts, without a driver: every statement that would set the
// session's client encoding to anything but UTF-8, in every spelling the database reads, and the
// statements that keep UTF-8 or only look alike.
#include <gtest/gtest.h>

#include "dialect/ClientEncodingGuard.h"

namespace tarnwell {
namespace {

TEST(ClientEncodingGuard, RefusesEveryWayToAnotherEncoding) {
  struct Case {
    const char* text;
    bool refused;
  } cases[] = {
      {"SET client_encoding TO 'SJIS'", true},
      {"set CLIENT_ENCODING = big5", true},
      {"SET \"client_encoding\" TO 'GBK'", true},
      {"SET \"CLIENT_ENCODING\" TO 'GBK'", true},
      {"SET LOCAL client_encoding TO 'GB18030'", true},
      {"SET SESSION client_encoding = 'LATIN1'", true},
      {"SET /* a */ client_encoding -- b\n TO /* c */ 'SJIS'", true},
      {"SET U&\"client_\\0065ncoding\" TO 'SJIS'", true},
      {"SET U&\"!0063lient_encoding\" UESCAPE '!' TO 'SJIS'", true},
      {"SET U&\"!0063lient_encoding\" UESCAPE '!' TO 'UTF8'", false},
      {"SET client_encoding TO E'SJIS'", true},
      {"SET client_encoding TO $$SJIS$$", true},
      {"SET client_encoding TO \"SJIS\"", true},
      {"SET client_encoding TO 'UTF8', 'SJIS'", true},
      {"SET client_encoding TO E'\\x55TF8'", true},  // not read: counts as another
      {"SET NAMES 'SJIS'", true},
      {"SELECT 1; SET NAMES 'SJIS'", true},
      {"SELECT 1; set local names 'sjis'; SELECT 2", true},
      {"SELECT set_config('client_encoding', 'SJIS', false)", true},
      {"SELECT pg_catalog.set_config('CLIENT_ENCODING', 'SJIS', false)", true},
      {"SELECT \"set_config\"('client_encoding', 'BIG5', true)", true},
      {"SELECT U&\"\\0073et_config\"('client_encoding', 'SJIS', false)", true},
      {"SELECT U&\"!0073et_config\" UESCAPE '!' ('client_encoding', 'SJIS', false)", true},
      {"SELECT set_config(U&'client_\\0065ncoding', 'SJIS', false)", true},
      {"SELECT set_config(U&'client_!0065ncoding' UESCAPE '!', 'SJIS', false)", true},
      {"SELECT set_config($$client_encoding$$, 'SJIS', false)", true},
      {"SELECT set_config('client_encoding', 'UTF' || '8x', false)", true},
      {"SELECT set_config('client_encoding', v, false) FROM t", true},
      {"SELECT set_config('client_encoding', ?, false)", true},
      {"SELECT 1 FROM t WHERE set_config('client_encoding', 'SJIS', false) IS NOT NULL", true},
      // UTF-8 in each of the database's spellings, and the connection's own default.
      {"SET client_encoding TO 'UTF8'", false},
      {"SET client_encoding = utf8", false},
      {"SET client_encoding TO 'UTF-8'", false},
      {"SET client_encoding TO 'unicode'", false},
      {"SET client_encoding TO U&'UTF\\0038'", false},
      {"SET LOCAL client_encoding TO DEFAULT", false},
      {"SET client_encoding FROM CURRENT", false},  // the value it has, which the back end watches
      {"SET NAMES 'utf8'", false},
      {"SET NAMES DEFAULT", false},
      {"SET NAMES", false},
      {"RESET client_encoding", false},
      {"RESET ALL", false},
      {"DISCARD ALL", false},
      {"SELECT set_config('client_encoding', 'UTF8', false)", false},
      {"SELECT set_config('client_encoding', 'utf-8'::text, false)", true},
      // Names that only look alike, and the names where nothing is set.
      {"SELECT set_config('search_path', 'SJIS', false)", false},
      {"SELECT set_config(name, 'SJIS', false) FROM t", false},
      {"SET search_path TO 'SJIS'", false},
      {"SET myext.client_encoding TO 'SJIS'", false},
      {"SELECT 'SET client_encoding TO SJIS', $$SET NAMES 'SJIS'$$", false},
      {"-- SET NAMES 'SJIS'\nSELECT 1", false},
      {"SELECT current_setting('client_encoding')", false},
      {"SELECT client_encoding, names FROM t", false},
      {"ALTER ROLE CURRENT_USER SET client_encoding = 'SJIS'", false},
      {"SHOW client_encoding", false},
      {"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(setsForeignClientEncoding(c.text, kPostgresTextRules), c.refused);
  }
  // Where '...' reads backslash escapes, one hides the quote that would end the literal.
  EXPECT_FALSE(setsForeignClientEncoding("SELECT 'a\\'; SET NAMES ''SJIS'''", SqlTextRules{true, false}));
  EXPECT_TRUE(setsForeignClientEncoding("SELECT 'a\\'; SET NAMES 'SJIS'; --'", kPostgresTextRules));
}

// A session kept in LATIN1 (a repeater source whose driver's characters are LATIN1) may be set to
// LATIN1 in any spelling, to UTF-8 (which the repeater sets back) or DEFAULT, to nothing else.
TEST(ClientEncodingGuard, LatinSessionTakesItsOwnEncoding) {
  struct Case {
    const char* text;
    bool refused;
  };
  const Case cases[] = {
      {"SET client_encoding TO 'LATIN1'", false},
      {"SET client_encoding = latin1", false},
      {"SET NAMES 'ISO-8859-1'", false},
      {"SET SESSION client_encoding TO DEFAULT", false},
      {"SELECT set_config('client_encoding', 'iso_8859_1', false)", false},
      {"SET client_encoding TO 'UTF8'", false},
      {"SET NAMES 'LATIN9'", true},
      {"SET client_encoding TO 'SJIS'", true},
      {"SELECT set_config('client_encoding', 'WIN1252', false)", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(setsForeignClientEncoding(c.text, kPostgresTextRules, SessionEncoding::Latin1), c.refused);
  }
  for (const char* name : {"LATIN1", "latin1", "ISO-8859-1", "iso_8859_1", "ISO88591"}) {
    EXPECT_TRUE(isLatin1EncodingName(name)) << name;
  }
  for (const char* name : {"LATIN9", "ISO-8859-15", "UTF8", "WIN1252", ""}) {
    EXPECT_FALSE(isLatin1EncodingName(name)) << name;
  }
}

TEST(ClientEncodingGuard, ReadsEncodingNamesAsTheDatabaseDoes) {
  for (const char* name : {"UTF8", "utf8", "UTF-8", "utf_8", "Unicode", " UTF 8 "}) {
    EXPECT_TRUE(isUtf8EncodingName(name)) << name;
  }
  for (const char* name : {"SJIS", "LATIN1", "UTF16", "UTF", "", "UTF8UTF8", "default"}) {
    EXPECT_FALSE(isUtf8EncodingName(name)) << name;
  }
}

}  // namespace
}  // namespace tarnwell
