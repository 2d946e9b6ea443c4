// The SQLGetInfo answers of the PostgreSQL back end by server version, and its function list.
#include <algorithm>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "framework/diagnostics/DiagnosticRecord.h"
#include "framework/handles/Environment.h"
#include "harness/PostgresLinkTest.h"
#include "framework/handles/DriverInformationTypes.h"
#include "postgres/PostgresConnection.h"
#include "postgres/PostgresInformation.h"

namespace tarnwell {
namespace {

using Kind = PostgresInfoAnswer::Kind;

// Each case pairs an information type with a server version, and neighbouring rows such as 70299
// and 70300 sit on either side of the version where the answer changes. A text answer of "" at the
// older version is expected as well.
TEST(PostgresInformation, AnswersThatFollowTheServerVersion) {
  struct Case {
    SQLUSMALLINT type;
    std::int32_t version;
    // Kind tells which member of the answer is compared: number for the numeric kinds, text for
    // Kind::Text.
    Kind kind;
    SQLUINTEGER number;
    const char* text;
  } cases[] = {
      {SQL_ALTER_TABLE, 70000, Kind::Number32, 33, ""},
      {SQL_ALTER_TABLE, 70100, Kind::Number32, 462889, ""},
      {SQL_ALTER_TABLE, 70299, Kind::Number32, 462889, ""},
      {SQL_ALTER_TABLE, 150004, Kind::Number32, 490539, ""},
      {SQL_CREATE_TABLE, 60400, Kind::Number32, 1537, ""},
      {SQL_CREATE_TABLE, 60500, Kind::Number32, 1545, ""},
      {SQL_CREATE_TABLE, 69999, Kind::Number32, 1545, ""},
      {SQL_CREATE_TABLE, 70000, Kind::Number32, 14057, ""},
      {SQL_CREATE_SCHEMA, 70200, Kind::Number32, 0, ""},
      {SQL_CREATE_SCHEMA, 70300, Kind::Number32, 3, ""},
      {SQL_DROP_SCHEMA, 70299, Kind::Number32, 0, ""},
      {SQL_DROP_SCHEMA, 70300, Kind::Number32, 7, ""},
      {SQL_SCHEMA_USAGE, 70200, Kind::Number32, 0, ""},
      {SQL_SCHEMA_USAGE, 90000, Kind::Number32, 1, ""},
      {SQL_SCHEMA_TERM, 70200, Kind::Text, 0, ""},
      {SQL_SCHEMA_TERM, 70400, Kind::Text, 0, "schema"},
      {SQL_MAX_TABLE_NAME_LEN, 70200, Kind::Number16, 32, ""},
      {SQL_MAX_TABLE_NAME_LEN, 70400, Kind::Number16, 64, ""},
      {SQL_MAX_COLUMN_NAME_LEN, 70299, Kind::Number16, 32, ""},
      {SQL_MAX_COLUMN_NAME_LEN, 150000, Kind::Number16, 64, ""},
      {SQL_CURSOR_COMMIT_BEHAVIOR, 70200, Kind::Number16, 1, ""},
      {SQL_CURSOR_COMMIT_BEHAVIOR, 70400, Kind::Number16, 2, ""},
      {SQL_CURSOR_ROLLBACK_BEHAVIOR, 70300, Kind::Number16, 1, ""},
      {SQL_CURSOR_ROLLBACK_BEHAVIOR, 70400, Kind::Number16, 2, ""},
      {SQL_NULL_COLLATION, 70100, Kind::Number16, 4, ""},
      {SQL_NULL_COLLATION, 70200, Kind::Number16, 0, ""},
      {SQL_OJ_CAPABILITIES, 70000, Kind::Number32, 0, ""},
      {SQL_OJ_CAPABILITIES, 70100, Kind::Number32, 127, ""},
  };
  // SCOPED_TRACE tags every failure inside the loop with the type and version, so a failure says
  // which row failed.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.type << " @ " << c.version);
    const auto answer = PostgresInformation::answer(c.type, c.version);
    // The assertion stops the whole test before an empty answer is dereferenced, so later cases
    // are not checked after a miss.
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->kind, c.kind);
    // Text rows compare C strings with STREQ and ignore number. Numeric rows leave text as "" and
    // compare only number.
    if (c.kind == Kind::Text) {
      EXPECT_STREQ(answer->text, c.text);
    } else {
      EXPECT_EQ(answer->number, c.number);
    }
  }
}

// Each answer here must be the same at three versions spread from old to recent, so any version
// dependence fails the test.
TEST(PostgresInformation, FixedAnswers) {
  struct Case {
    SQLUSMALLINT type;
    Kind kind;
    SQLUINTEGER number;
    const char* text;
  } cases[] = {
      {SQL_CATALOG_TERM, Kind::Text, 0, "database"},
      {SQL_SEARCH_PATTERN_ESCAPE, Kind::Text, 0, "\\"},
      {SQL_SPECIAL_CHARACTERS, Kind::Text, 0, "_"},
      {SQL_LIKE_ESCAPE_CLAUSE, Kind::Text, 0, "N"},
      {SQL_DESCRIBE_PARAMETER, Kind::Text, 0, "N"},
      {SQL_CATALOG_USAGE, Kind::Number32, 0, nullptr},
      {SQL_CATALOG_LOCATION, Kind::Number16, 0, nullptr},
      {SQL_TXN_CAPABLE, Kind::Number16, 1, nullptr},
      {SQL_IDENTIFIER_CASE, Kind::Number16, 2, nullptr},
      {SQL_BATCH_ROW_COUNT, Kind::Number32, 2, nullptr},
      {SQL_FETCH_DIRECTION, Kind::Number32, 191, nullptr},
      {SQL_CONVERT_VARCHAR, Kind::Number32, 4104, nullptr},
      {SQL_NUMERIC_FUNCTIONS, Kind::Number32, 7208825, nullptr},
      {SQL_STRING_FUNCTIONS, Kind::Number32, 7289, nullptr},
      {SQL_SQL92_REVOKE, Kind::Number32, 13696, nullptr},
      {SQL_MAX_CURSOR_NAME_LEN, Kind::Number16, 32, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    for (std::int32_t version : {60000, 70300, 170002}) {
      const auto answer = PostgresInformation::answer(c.type, version);
      ASSERT_TRUE(answer.has_value());
      EXPECT_EQ(answer->kind, c.kind);
      // Unlike the first test, this picks the comparison by whether text is null rather than by
      // kind. So every text row must carry a non-null string, and every numeric row must carry
      // nullptr.
      if (c.text != nullptr) {
        EXPECT_STREQ(answer->text, c.text);
      } else {
        EXPECT_EQ(answer->number, c.number);
      }
    }
  }
  // Only the start and end of the keyword list are pinned, so entries in the middle can change
  // without failing this check.
  const auto keywords = PostgresInformation::answer(SQL_KEYWORDS, 150000);
  ASSERT_TRUE(keywords.has_value());
  EXPECT_TRUE(std::string(keywords->text).starts_with("BYTEA,BOOLEAN,CHR,"));
  EXPECT_TRUE(std::string(keywords->text).ends_with(",USERNAME,VARBINARY"));
}

// An empty answer means the back end adds nothing and the framework's own reply is used. That
// includes kInfoTlsDetails and kInfoConnectionLog, which the live test below reads through
// getInfo.
TEST(PostgresInformation, FrameworkAnswersStand) {
  for (SQLUSMALLINT type : std::initializer_list<SQLUSMALLINT>{
           SQL_PROCEDURE_TERM, SQL_CATALOG_NAME, SQL_STATIC_CURSOR_ATTRIBUTES1, SQL_DBMS_NAME, SQL_DBMS_VER,
           SQL_USER_NAME, kInfoTlsDetails, kInfoConnectionLog}) {
    EXPECT_FALSE(PostgresInformation::answer(type, 150000).has_value()) << type;
  }
}

// dbmsVersion joins the three parts with dots. tlsDescription joins cipher and protocol with one
// space and gives "" if either of them is empty.
TEST(PostgresInformation, VersionAndTlsTexts) {
  EXPECT_EQ(PostgresInformation::dbmsVersion(15, 4, 0), "15.4.0");
  EXPECT_EQ(PostgresInformation::dbmsVersion(7, 2, 10), "7.2.10");
  EXPECT_EQ(PostgresInformation::tlsDescription("TLS_AES_256_GCM_SHA384", "TLSv1.3"), "TLS_AES_256_GCM_SHA384 TLSv1.3");
  EXPECT_EQ(PostgresInformation::tlsDescription("", "TLSv1.3"), "");
  EXPECT_EQ(PostgresInformation::tlsDescription("X", ""), "");
}

}  // namespace
}  // namespace tarnwell

// ---- through a live connection --------------------------------------------------------------

namespace tarnwell {
namespace {

// Each test gets a fresh PostgresConnection on the fixture's environment. The helpers read getInfo
// answers and check both the return code and the written length.
class PostgresConnectionInformationTest : public test::PostgresLinkTest {
 protected:
  void SetUp() override { conn = std::make_unique<PostgresConnection>(env.get()); }
  SQLRETURN connect(const std::string& sslMode) {
    // The connection string is the server's items for the given sslmode followed by the
    // credentials, and it is used without prompting.
    const std::string text = server.odbcServerItems(sslMode) + server.odbcCredentials();
    return conn->driverConnect(nullptr, reinterpret_cast<const SQLCHAR*>(text.c_str()), SQL_NTS, nullptr, 0, nullptr,
                               SQL_DRIVER_NOPROMPT);
  }
  std::string textInfo(SQLUSMALLINT type, SQLRETURN expected = SQL_SUCCESS) {
    // The zeroed buffer makes std::string stop at the first NUL even if getInfo writes nothing.
    // length is passed but never checked.
    char buffer[4096] = {};
    SQLSMALLINT length = -1;
    EXPECT_EQ(conn->getInfo(type, buffer, sizeof buffer, &length), expected) << type;
    return std::string(buffer);
  }
  SQLUINTEGER number32(SQLUSMALLINT type) {
    // The all-ones sentinel shows whether getInfo wrote the value. A length of 4 proves that a
    // 32-bit answer was written rather than a 16-bit one.
    SQLUINTEGER value = 0xFFFFFFFF;
    SQLSMALLINT length = 0;
    EXPECT_EQ(conn->getInfo(type, &value, sizeof value, &length), SQL_SUCCESS);
    EXPECT_EQ(length, 4);
    return value;
  }
  SQLUSMALLINT number16(SQLUSMALLINT type) {
    // This is the same as number32 for 16-bit answers: the 0xFFFF sentinel, and 2 bytes expected.
    SQLUSMALLINT value = 0xFFFF;
    SQLSMALLINT length = 0;
    EXPECT_EQ(conn->getInfo(type, &value, sizeof value, &length), SQL_SUCCESS);
    EXPECT_EQ(length, 2);
    return value;
  }
};

TEST_F(PostgresConnectionInformationTest, AnswersMatchTheServer) {
  ASSERT_EQ(connect("require"), SQL_SUCCESS);
  // "15.4" or "15.4 (Debian 15.4-1)": the first word, with the patch number made explicit.
  std::string reported = server.superuserPsql("show server_version");
  // The version is cut at the first space or newline, so "15.4 (Debian 15.4-1)" becomes "15.4".
  // With one dot it becomes "15.4.0", matching dbmsVersion's three parts, while "7.2.10" already
  // has two dots and stays as it is.
  reported = reported.substr(0, reported.find_first_of(" \n"));
  if (std::count(reported.begin(), reported.end(), '.') == 1) reported += ".0";
  EXPECT_EQ(textInfo(SQL_DBMS_VER), reported);
  EXPECT_EQ(textInfo(SQL_DBMS_NAME), "PostgreSQL");
  EXPECT_EQ(textInfo(SQL_SCHEMA_TERM), "schema");
  EXPECT_EQ(textInfo(SQL_PROCEDURE_TERM), "procedure");  // the framework's answer stands
  EXPECT_EQ(number16(SQL_MAX_TABLE_NAME_LEN), 64);
  EXPECT_EQ(number16(SQL_CURSOR_COMMIT_BEHAVIOR), 2);
  EXPECT_EQ(number16(SQL_NULL_COLLATION), 0);
  // These equal the answers the first test expects at its newest versions, so the server under
  // test is taken to be recent.
  EXPECT_EQ(number32(SQL_ALTER_TABLE), 490539u);
  EXPECT_EQ(number32(SQL_FETCH_DIRECTION), 191u);
  // Positioned updates and deletes are not advertised: this connection never declares a cursor.
  EXPECT_EQ(number32(SQL_STATIC_CURSOR_ATTRIBUTES1),
            130639u & ~SQLUINTEGER{SQL_CA1_POS_UPDATE | SQL_CA1_POS_DELETE | SQL_CA1_POSITIONED_UPDATE |
                                   SQL_CA1_POSITIONED_DELETE});
}

TEST_F(PostgresConnectionInformationTest, TlsDescriptionAndConnectLog) {
  ASSERT_EQ(connect("require"), SQL_SUCCESS);
  const std::string tls = textInfo(kInfoTlsDetails);
  // The leading space matches the "cipher protocol" form that tlsDescription produces.
  EXPECT_NE(tls.find(" TLSv1"), std::string::npos) << tls;
  const std::string log = textInfo(kInfoConnectionLog);
  EXPECT_FALSE(log.empty());

  // A short buffer gets the first bytes and is told that the text was cut.
  char small[4] = {'x', 'x', 'x', 'x'};
  SQLSMALLINT length = 0;
  // Four bytes hold three characters plus the terminator. SQL_SUCCESS_WITH_INFO reports the cut,
  // and the three bytes must be the start of the full log read above.
  EXPECT_EQ(conn->getInfo(kInfoConnectionLog, small, sizeof small, &length), SQL_SUCCESS_WITH_INFO);
  EXPECT_EQ(std::string(small, 3), log.substr(0, 3));

  // After the swap, plain holds the TLS connection, which stays open until the test ends. conn
  // becomes the new handle that connect() uses.
  auto plain = std::make_unique<PostgresConnection>(env.get());
  conn.swap(plain);
  ASSERT_EQ(connect("disable"), SQL_SUCCESS);
  // Without TLS there is no cipher, so the description is empty.
  EXPECT_EQ(textInfo(kInfoTlsDetails), "");
}

TEST_F(PostgresConnectionInformationTest, FunctionsAndIsolation) {
  // No connect() is made in this test, so the function list and the isolation checks run on an
  // unconnected handle. The value 99 shows whether getFunctions wrote an answer.
  SQLUSMALLINT supported = 99;
  ASSERT_EQ(conn->getFunctions(SQL_API_SQLPROCEDURES, &supported), SQL_SUCCESS);
  EXPECT_EQ(supported, SQL_FALSE);
  ASSERT_EQ(conn->getFunctions(SQL_API_SQLCOLUMNS, &supported), SQL_SUCCESS);
  EXPECT_EQ(supported, SQL_TRUE);

  // Serializable is refused with HYC00. The isolation stays READ COMMITTED, and asking for that
  // same level succeeds.
  EXPECT_EQ(conn->setTxnIsolation(SQL_TXN_SERIALIZABLE), SQL_ERROR);
  ASSERT_NE(conn->getDiagnosticHeader().getRecord(1), nullptr);
  EXPECT_EQ(conn->getDiagnosticHeader().getRecord(1)->getSqlstate(), std::string("HYC00"));
  EXPECT_EQ(conn->getTxnIsolation(), static_cast<SQLUINTEGER>(SQL_TXN_READ_COMMITTED));
  EXPECT_EQ(conn->setTxnIsolation(SQL_TXN_READ_COMMITTED), SQL_SUCCESS);
}

}  // namespace
}  // namespace tarnwell
