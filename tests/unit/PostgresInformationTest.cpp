// The SQLGetInfo answers of the PostgreSQL back end by server version, and its function list.
#include <algorithm>

#include <gtest/gtest.h>

#include "postgres/PostgresInformation.h"

namespace tarnwell {
namespace {

using Kind = PostgresInfoAnswer::Kind;

TEST(PostgresInformation, AnswersThatFollowTheServerVersion) {
  struct Case {
    SQLUSMALLINT type;
    std::int32_t version;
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
      {SQL_CREATE_TABLE, 70000, Kind::Number32, 14057, ""},
      {SQL_CREATE_SCHEMA, 70200, Kind::Number32, 0, ""},
      {SQL_CREATE_SCHEMA, 70300, Kind::Number32, 3, ""},
      {SQL_DROP_SCHEMA, 70300, Kind::Number32, 7, ""},
      {SQL_SCHEMA_USAGE, 70200, Kind::Number32, 0, ""},
      {SQL_SCHEMA_USAGE, 90000, Kind::Number32, 1, ""},
      {SQL_SCHEMA_TERM, 70200, Kind::Text, 0, ""},
      {SQL_SCHEMA_TERM, 70400, Kind::Text, 0, "schema"},
      {SQL_MAX_TABLE_NAME_LEN, 70200, Kind::Number16, 32, ""},
      {SQL_MAX_TABLE_NAME_LEN, 70400, Kind::Number16, 64, ""},
      {SQL_MAX_COLUMN_NAME_LEN, 150000, Kind::Number16, 64, ""},
      {SQL_CURSOR_COMMIT_BEHAVIOR, 70200, Kind::Number16, 1, ""},
      {SQL_CURSOR_COMMIT_BEHAVIOR, 70400, Kind::Number16, 2, ""},
      {SQL_CURSOR_ROLLBACK_BEHAVIOR, 70300, Kind::Number16, 1, ""},
      {SQL_NULL_COLLATION, 70100, Kind::Number16, 4, ""},
      {SQL_NULL_COLLATION, 70200, Kind::Number16, 0, ""},
      {SQL_OJ_CAPABILITIES, 70000, Kind::Number32, 0, ""},
      {SQL_OJ_CAPABILITIES, 70100, Kind::Number32, 127, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.type << " @ " << c.version);
    const auto answer = PostgresInformation::answer(c.type, c.version);
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->kind, c.kind);
    if (c.kind == Kind::Text) {
      EXPECT_STREQ(answer->text, c.text);
    } else {
      EXPECT_EQ(answer->number, c.number);
    }
  }
}

TEST(PostgresInformation, FixedAnswers) {
  struct Case {
    SQLUSMALLINT type;
    Kind kind;
    SQLUINTEGER number;
    const char* text;
  } cases[] = {
      {SQL_DBMS_NAME, Kind::Text, 0, "PostgreSQL"},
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
      if (c.text != nullptr) {
        EXPECT_STREQ(answer->text, c.text);
      } else {
        EXPECT_EQ(answer->number, c.number);
      }
    }
  }
  const auto keywords = PostgresInformation::answer(SQL_KEYWORDS, 150000);
  ASSERT_TRUE(keywords.has_value());
  EXPECT_TRUE(std::string(keywords->text).starts_with("BYTEA,BOOLEAN,CHR,"));
  EXPECT_TRUE(std::string(keywords->text).ends_with(",USERNAME,VARBINARY"));
}

TEST(PostgresInformation, FrameworkAnswersStand) {
  for (SQLUSMALLINT type : std::initializer_list<SQLUSMALLINT>{SQL_PROCEDURE_TERM, SQL_CATALOG_NAME, SQL_STATIC_CURSOR_ATTRIBUTES1, SQL_DBMS_VER,
                            SQL_USER_NAME, kInfoTlsCipherAndProtocol, kInfoConnectLog}) {
    EXPECT_FALSE(PostgresInformation::answer(type, 150000).has_value()) << type;
  }
}

TEST(PostgresInformation, VersionAndTlsTexts) {
  EXPECT_EQ(PostgresInformation::dbmsVersion(15, 4, 0), "15.4.0");
  EXPECT_EQ(PostgresInformation::dbmsVersion(7, 2, 10), "7.2.10");
  EXPECT_EQ(PostgresInformation::tlsDescription("TLS_AES_256_GCM_SHA384", "TLSv1.3"), "TLS_AES_256_GCM_SHA384 TLSv1.3");
  EXPECT_EQ(PostgresInformation::tlsDescription("", "TLSv1.3"), "");
  EXPECT_EQ(PostgresInformation::tlsDescription("X", ""), "");
}

TEST(PostgresInformation, SupportedFunctionsLeaveOutForeignKeysAndProcedures) {
  const auto functions = PostgresInformation::supportedFunctions();
  EXPECT_EQ(functions.size(), 68u);
  auto has = [&](SQLUSMALLINT id) { return std::find(functions.begin(), functions.end(), id) != functions.end(); };
  for (SQLUSMALLINT id : std::initializer_list<SQLUSMALLINT>{SQL_API_SQLFOREIGNKEYS, SQL_API_SQLPROCEDURECOLUMNS, SQL_API_SQLPROCEDURES})
    EXPECT_FALSE(has(id)) << id;
  for (SQLUSMALLINT id : std::initializer_list<SQLUSMALLINT>{SQL_API_SQLCOLUMNS, SQL_API_SQLTABLES, SQL_API_SQLSTATISTICS, SQL_API_SQLSPECIALCOLUMNS,
                          SQL_API_SQLPRIMARYKEYS, SQL_API_SQLCOLUMNPRIVILEGES, SQL_API_SQLTABLEPRIVILEGES,
                          SQL_API_SQLFETCHSCROLL, SQL_API_SQLTRANSACT})
    EXPECT_TRUE(has(id)) << id;
  EXPECT_EQ(functions.front(), SQL_API_SQLALLOCCONNECT);
  EXPECT_EQ(functions.back(), SQL_API_SQLTRANSACT);
}

}  // namespace
}  // namespace tarnwell
