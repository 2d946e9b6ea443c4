// The repeater's text pieces that need no driver: literals that read alike whichever way a session
// reads backslashes, texts that do not, the words after which the session's settings are read again,
// and text in and out of the driver's LATIN1 (whole, in pieces, and in a client's short buffer).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "dialect/PostgresLiterals.h"
#include "framework/descriptors/ParameterRendering.h"
#include "framework/diagnostics/DiagnosticHeader.h"
#include "repeater/AdaptedSessionText.h"
#include "repeater/DriverTextShadows.h"
#include "repeater/PsqlOdbcSearchPattern.h"

namespace tarnwell {
namespace {

TEST(RepeaterText, LiteralsReadAlikeEitherWay) {
  struct Case {
    ParameterKind kind;
    std::string text;
    const char* literal;
  } cases[] = {
      {ParameterKind::Text, "plain 'q'", "'plain ''q'''"},
      {ParameterKind::Text, "\\'; CREATE TABLE t(a int); --", "E'\\\\''; CREATE TABLE t(a int); --'"},
      {ParameterKind::Text, "x\\", "E'x\\\\'"},
      // The value ends at its NUL: a backslash after it decides nothing.
      {ParameterKind::Text, std::string("a\0\\", 3), "'a'"},
      {ParameterKind::Interval, "1 day\\", "INTERVAL E'1 day\\\\'"},
      {ParameterKind::Date, "2024-01-02", "'2024-01-02'"},
  };
  for (const Case& c : cases) {
    RenderedParameter value;
    value.outcome = RenderedParameter::Outcome::Value;
    value.kind = c.kind;
    value.text = c.text;
    std::string out;
    DiagnosticHeader diagnostics(nullptr);
    ASSERT_EQ(appendPostgresLiteral(value, BackslashReading::Either, out, diagnostics), SQL_SUCCESS);
    EXPECT_EQ(out, c.literal) << c.text;
    // Whatever the session does with a backslash, the literal is one token.
    EXPECT_TRUE(readsAlikeEitherWay("SELECT " + out + ", 1")) << out;
  }
}

// psqlODBC takes a backslash before "_" or "%" as their escape and any other as the name's own.
TEST(RepeaterText, SearchPatternsAsPsqlOdbcReadsThem) {
  const struct {
    const char* odbc;
    const char* psqlodbc;
  } cases[] = {
      {"plain_%", "plain_%"},
      {"my\\_tab", "my\\_tab"},
      {"a\\\\b", "a\\b"},        // a\\b: one backslash of the name
      {"a\\\\\\\\b", "a\\\\b"},  // two
      {"end\\\\", "end\\"},
      {"a\\\\\\_b", "a\\\\_b"},  // a backslash, then an underscore of the name
      {"a\\\\_b", "a__b"},       // a backslash before a wildcard: any character there
      {"a\\\\%", "a_%"},
      {"a\\\\\xc3\xa9", "a_\xc3\xa9"},  // and before a character beyond ASCII
      {"\\x", "x"},                     // an escape before an ordinary character goes
      {"lone\\", "lone"},
      {"it's\\\\", "it's\\"},
  };
  for (const auto& c : cases) EXPECT_EQ(psqlOdbcSearchPattern(c.odbc), c.psqlodbc) << c.odbc;
}

TEST(RepeaterText, TextsThatReadTwoWays) {
  struct Case {
    const char* text;
    bool alike;
  } cases[] = {
      {"SELECT 1", true},
      {"SELECT 'a\\b'", true},
      {"SELECT E'a\\'b'", true},
      {"SELECT $$\\'$$", true},
      {"SELECT 'C:\\'", false},
      {"SELECT 'C:\\\\'", true},
      {"SELECT N'\\' , ' ; ROLLBACK ; -- '", false},
      {"SELECT '\\', ?, 'x'", false},
      {"SELECT \"a\\\" FROM t -- '\\'", true},
  };
  for (const Case& c : cases) EXPECT_EQ(readsAlikeEitherWay(c.text), c.alike) << c.text;
}

TEST(RepeaterText, WordsAfterWhichTheSessionIsReadAgain) {
  struct Case {
    const char* text;
    bool changes;
  } cases[] = {
      {"SELECT name, names FROM t", false},
      {"select 1; RESET ALL", true},
      {"DISCARD ALL", true},
      {"SELECT pg_catalog.SET_CONFIG('client_encoding', 'SJIS', false)", true},
      {"SET NAMES 'SJIS'", true},
      {"SET \"client_encoding\" TO 'SJIS'", true},
      {"set standard_conforming_strings = off", true},
      {"ROLLBACK", true},
      {"SELECT resets, discarded, set_configs FROM t", false},
      {"SELECT x_reset FROM t", false},
  };
  for (const Case& c : cases) EXPECT_EQ(AdaptedSessionText::mayChangeSettings(c.text), c.changes) << c.text;

  AdaptedSessionText session;
  session.expect(kCodePageLatin1);
  EXPECT_EQ(session.expectedEncoding(), "LATIN1");
  EXPECT_FALSE(session.isKnown());
  for (const auto& [encoding, reads] :
       {std::pair{"LATIN1", true}, {"latin1", true}, {"SQL_ASCII", true}, {"UTF8", false}, {"SJIS", false}}) {
    session.take(encoding, "off");
    EXPECT_EQ(session.readsExpectedEncoding(), reads) << encoding;
    EXPECT_FALSE(session.standardConformingStrings());
  }
  EXPECT_TRUE(session.isKnown());
  session.forget();
  EXPECT_FALSE(session.isKnown());
}

TEST(RepeaterText, LatinOneInAndOut) {
  struct Case {
    std::string utf8;
    const char* latin;  // null: refused
    const char* state;
  } cases[] = {
      {"caf\xC3\xA9 \xC3\xBF", "caf\xE9 \xFF", nullptr},
      {"\xC2\x80\xC2\xA0", "\x80\xA0", nullptr},
      // The euro sign is in Windows' 1252 (0x80), not in LATIN1.
      {"\xE2\x82\xAC", nullptr, "22P05"},
      {"caf\xF0\x9F\x98\x80", nullptr, "22P05"},
      {"\xC3", nullptr, "22021"},
      {"\xC3\x28", nullptr, "22021"},
      {"\xC0\xAF", nullptr, "22021"},
  };
  for (const Case& c : cases) {
    std::string out;
    TextFault fault;
    EXPECT_EQ(utf8ToDriverText(c.utf8, kCodePageLatin1, out, fault), c.latin != nullptr) << c.utf8;
    if (c.latin != nullptr) {
      EXPECT_EQ(out, c.latin);
      EXPECT_EQ(driverTextToUtf8(out, kCodePageLatin1), c.utf8);
    } else {
      EXPECT_EQ(fault.state, c.state) << c.utf8;
    }
  }
  std::string out;
  TextFault fault;
  ASSERT_FALSE(utf8ToDriverText("a\xF0\x9F\x98\x80", kCodePageLatin1, out, fault));
  EXPECT_EQ(fault.message,
            "character with byte sequence 0xf0 0x9f 0x98 0x80 in encoding \"UTF8\" has no equivalent in encoding "
            "\"LATIN1\"");
}

// A value given at execution in pieces of one byte: each UTF-8 character reaches the driver whole,
// and one cut short at the end is refused.
TEST(RepeaterText, PiecesOfDataAtExecution) {
  const std::string value = "caf\xC3\xA9 \xC3\xBF";
  PutDataConverter converter;
  converter.reset(ClientText::Utf8);
  std::string sent;
  for (const char c : value) {
    std::string piece;
    TextFault fault;
    ASSERT_TRUE(converter.piece(&c, 1, kCodePageLatin1, piece, fault));
    sent += piece;
  }
  std::string tail;
  TextFault fault;
  ASSERT_TRUE(converter.finish(kCodePageLatin1, tail, fault));
  EXPECT_EQ(sent + tail, "caf\xE9 \xFF");

  converter.reset(ClientText::Utf8);
  ASSERT_TRUE(converter.piece("ab\xC3", 3, kCodePageLatin1, sent, fault));
  EXPECT_EQ(sent, "ab");
  EXPECT_FALSE(converter.finish(kCodePageLatin1, tail, fault));
  EXPECT_EQ(fault.state, "22021");
}

// SQLGetData into SQL_C_CHAR from a LATIN1 driver: every piece but the last fills the buffer, a
// UTF-8 character split where it does not fit (in a buffer of two bytes none ever does), the length
// left from each on, SQL_NO_DATA after the last.
TEST(RepeaterText, NarrowGetDataInPieces) {
  struct Case {
    std::size_t room;
    std::vector<std::string> pieces;
    std::vector<SQLLEN> lengths;
  };
  const Case cases[] = {
      {5, {"caf\xC3", "\xA9 \xC3\xBF", "\xC3\xA9"}, {10, 6, 2}},
      {2, {"c", "a", "f", "\xC3", "\xA9", " ", "\xC3", "\xBF", "\xC3", "\xA9"}, {10, 9, 8, 7, 6, 5, 4, 3, 2, 1}},
  };
  const std::string column = "caf\xE9 \xFF\xE9";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.room);
    std::size_t given = 0;
    const GetDataReader::DriverRead driver = [&](SQLPOINTER buffer, SQLLEN length, SQLLEN* indicator) -> SQLRETURN {
      if (given == column.size()) return SQL_NO_DATA;
      const std::size_t room = static_cast<std::size_t>(length) - 1;
      const std::size_t n = std::min(room, column.size() - given);
      std::memcpy(buffer, column.data() + given, n);
      static_cast<char*>(buffer)[n] = '\0';
      *indicator = static_cast<SQLLEN>(column.size() - given);
      given += n;
      return given == column.size() ? SQL_SUCCESS : SQL_SUCCESS_WITH_INFO;
    };
    GetDataReader reader;
    std::vector<std::string> pieces;
    std::vector<SQLLEN> lengths;
    while (pieces.size() <= column.size() * 2) {
      std::vector<char> buffer(c.room, '\0');
      SQLLEN indicator = 0;
      bool cut = false;
      const SQLRETURN rc = reader.read(ClientText::Utf8, 1, driver, buffer.data(), static_cast<SQLLEN>(c.room),
                                       &indicator, kCodePageLatin1, cut);
      if (rc == SQL_NO_DATA) break;
      ASSERT_TRUE(succeeded(rc));
      EXPECT_EQ(rc == SQL_SUCCESS_WITH_INFO, cut);
      pieces.emplace_back(buffer.data());
      lengths.push_back(indicator);
    }
    EXPECT_EQ(pieces, c.pieces);
    EXPECT_EQ(lengths, c.lengths);
  }
}

// A narrow column bound with room for four bytes: the value is cut on a whole character, its whole
// length in UTF-8 reported.
TEST(RepeaterText, NarrowBoundColumnCutOnACharacter) {
  char client[5] = {};
  SQLLEN indicator = 0;
  ColumnShadow shadow(ClientText::Utf8, client, sizeof client, &indicator);
  ASSERT_TRUE(shadow.arrange(BoundArrayLayout{}));
  shadow.clearRows();
  const std::string value = "caf\xE9 \xFF";
  std::memcpy(shadow.driverValue(), value.data(), value.size());
  *shadow.driverIndicator() = static_cast<SQLLEN>(value.size());
  EXPECT_TRUE(shadow.deliver(kCodePageLatin1));
  EXPECT_STREQ(client, "caf");
  EXPECT_EQ(indicator, 8);
}

// Buffers without room for a terminator, as psqlODBC fills them: a wide one of one byte gets the
// terminator's first byte, one of no bytes nothing, and both are told of the cut, for an empty value
// too; one byte of an empty value counts as read, no bytes leave it for the next call.
TEST(RepeaterText, BuffersWithoutRoomForTheTerminator) {
  struct Case {
    ClientText form;
    SQLLEN room;
    std::string value;
    std::string written;  // the client's first two bytes after the call
    SQLLEN indicator;
    SQLRETURN next;  // the next SQLGetData with the same room
  };
  const Case cases[] = {
      {ClientText::Utf16, 1, "", std::string("\0\xBB", 2), 0, SQL_NO_DATA},
      {ClientText::Utf16, 1, "\xE9", std::string("\0\xBB", 2), 2, SQL_SUCCESS_WITH_INFO},
      {ClientText::Utf16, 0, "", "\xAA\xBB", 0, SQL_SUCCESS_WITH_INFO},
      {ClientText::Utf8, 0, "", "\xAA\xBB", 0, SQL_SUCCESS_WITH_INFO},
      {ClientText::Utf8, 1, "", std::string("\0\xBB", 2), 0, SQL_NO_DATA},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.room) + (c.form == ClientText::Utf16 ? " wide " : " narrow ") + c.value);
    bool given = false;
    const GetDataReader::DriverRead driver = [&](SQLPOINTER buffer, SQLLEN, SQLLEN* indicator) -> SQLRETURN {
      if (given) return SQL_NO_DATA;
      given = true;
      std::memcpy(buffer, c.value.c_str(), c.value.size() + 1);
      *indicator = static_cast<SQLLEN>(c.value.size());
      return SQL_SUCCESS;
    };
    GetDataReader reader;
    char buffer[2] = {'\xAA', '\xBB'};
    SQLLEN indicator = -7;
    bool cut = false;
    const SQLRETURN expected = c.room == 1 && c.form == ClientText::Utf8 ? SQL_SUCCESS : SQL_SUCCESS_WITH_INFO;
    EXPECT_EQ(reader.read(c.form, 1, driver, buffer, c.room, &indicator, kCodePageLatin1, cut), expected);
    EXPECT_EQ(std::string(buffer, 2), c.written);
    EXPECT_EQ(indicator, c.indicator);
    EXPECT_EQ(reader.read(c.form, 1, driver, buffer, c.room, &indicator, kCodePageLatin1, cut), c.next);

    // A bound column of the same room.
    char bound[2] = {'\xAA', '\xBB'};
    SQLLEN boundIndicator = -7;
    ColumnShadow shadow(c.form, bound, c.room, &boundIndicator);
    ASSERT_TRUE(shadow.arrange(BoundArrayLayout{}));
    shadow.clearRows();
    std::memcpy(shadow.driverValue(), c.value.c_str(), c.value.size() + 1);
    *shadow.driverIndicator() = static_cast<SQLLEN>(c.value.size());
    EXPECT_EQ(shadow.deliver(kCodePageLatin1), expected == SQL_SUCCESS_WITH_INFO);
    EXPECT_EQ(std::string(bound, 2), c.written);
    EXPECT_EQ(boundIndicator, c.indicator);
  }
}

}  // namespace
}  // namespace tarnwell
