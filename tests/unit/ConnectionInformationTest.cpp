/*
 * Tests what a TestConnection, with no server behind it, answers to getInfo and getFunctions.
 * Numbers are written in exactly their 2- or 4-byte width, and text is NUL-terminated, with a cut
 * reported as 01004 and the full length. Unknown info types are refused with HY096 through the
 * exported SQLGetInfo. Both function tables agree with supportedFunctions. A second suite checks
 * that positioned update and delete capabilities follow the connection's declaresCursors flag.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <set>
#include <string>

#include "framework/handles/ConnectionProxy.h"
#include "framework/settings/HostInfo.h"
#include "harness/ConnectionTestSupport.h"

namespace tarnwell {
namespace {

using test::firstState;
using test::recordCount;
using test::TestConnection;

class ConnectionInformationTest : public ::testing::Test {
 protected:
  // env is declared before conn, so members construct in that order and the connection is
  // destroyed before its environment.
  std::unique_ptr<Environment> env{createEnvironment()};
  TestConnection conn{env.get()};

  // Reads a text answer into 512 bytes and checks that the reported length equals strlen, so the
  // length excludes the terminator and nothing was cut.
  std::string text(SQLUSMALLINT type) {
    char buffer[512];
    SQLSMALLINT length = -1;
    EXPECT_EQ(conn.getInfo(type, buffer, sizeof buffer, &length), SQL_SUCCESS) << type;
    EXPECT_EQ(length, static_cast<SQLSMALLINT>(std::strlen(buffer)));
    return buffer;
  }
};

struct NumberCase {
  SQLUSMALLINT type;
  // The byte count getInfo must report through its length argument.
  SQLSMALLINT width;
  SQLUINTEGER value;
};

TEST_F(ConnectionInformationTest, NumbersAreWrittenInTheirWidth) {
  constexpr NumberCase cases[] = {
      {SQL_TXN_CAPABLE, 2, SQL_TC_DDL_COMMIT},  // overridden by the test connection
      {SQL_ACTIVE_ENVIRONMENTS, 2, 0},
      {SQL_IDENTIFIER_CASE, 2, SQL_IC_MIXED},
      {SQL_CURSOR_SENSITIVITY, 4, SQL_INSENSITIVE},
      {SQL_ALTER_TABLE, 4, 323560},
      {SQL_FORWARD_ONLY_CURSOR_ATTRIBUTES1, 4, 98305},  // no positioned update or delete without a declared cursor
      {SQL_FETCH_DIRECTION, 4, 1},
      {SQL_MAX_ASYNC_CONCURRENT_STATEMENTS, 4, 0},
      {SQL_NUMERIC_FUNCTIONS, 4, 16777215},
  };
  for (const NumberCase& c : cases) {
    // Eight bytes pre-filled with 0xAB, so the byte just after the value's width shows whether
    // getInfo wrote past it.
    unsigned char buffer[8];
    std::memset(buffer, 0xAB, sizeof buffer);
    SQLSMALLINT length = -1;
    ASSERT_EQ(conn.getInfo(c.type, buffer, sizeof buffer, &length), SQL_SUCCESS) << c.type;
    EXPECT_EQ(length, c.width) << c.type;
    SQLUINTEGER value = 0;
    // A 2-byte answer is read as SQLUSMALLINT and widened, so it compares with the expected 32-bit
    // value.
    if (c.width == 2) {
      SQLUSMALLINT narrow = 0;
      std::memcpy(&narrow, buffer, 2);
      value = narrow;
    } else {
      std::memcpy(&value, buffer, 4);
    }
    EXPECT_EQ(value, c.value) << c.type;
    EXPECT_EQ(buffer[c.width], 0xAB) << "wrote past the value for " << c.type;
  }
}

TEST_F(ConnectionInformationTest, TextsOfTheBaseConnection) {
  conn.setDataSourceName("sales");
  conn.setUserName("alice");
  conn.setServerName("db1");
  ASSERT_EQ(conn.setCurrentCatalog("shop"), SQL_SUCCESS);
  EXPECT_EQ(text(SQL_DATA_SOURCE_NAME), "sales");
  EXPECT_EQ(text(SQL_USER_NAME), "alice");
  EXPECT_EQ(text(SQL_SERVER_NAME), "db1");
  EXPECT_EQ(text(SQL_DATABASE_NAME), "shop");
  EXPECT_EQ(text(SQL_DRIVER_NAME), "vantrelo.so");
  EXPECT_EQ(text(SQL_DRIVER_VER), getDriverVersion());
  EXPECT_EQ(text(SQL_DRIVER_ODBC_VER), "03.00");
  EXPECT_EQ(text(SQL_DBMS_VER), "");
  EXPECT_EQ(text(SQL_DBMS_NAME), "");
  EXPECT_EQ(text(SQL_CATALOG_TERM), "catalog");
  EXPECT_EQ(text(SQL_OUTER_JOINS), "Y");
  EXPECT_STREQ(conn.getNativeDbmsName(), "");
}

TEST_F(ConnectionInformationTest, CutTextIsTerminatedAndReported) {
  char buffer[4] = {'x', 'x', 'x', 'x'};
  SQLSMALLINT length = -1;
  // A 2-byte buffer holds the one-character quote and its terminator, so the call succeeds with
  // length 1.
  EXPECT_EQ(conn.getInfo(SQL_IDENTIFIER_QUOTE_CHAR, buffer, 2, &length), SQL_SUCCESS);
  EXPECT_STREQ(buffer, "\"");
  EXPECT_EQ(length, 1);

  std::memset(buffer, 'x', sizeof buffer);
  EXPECT_EQ(conn.getInfo(SQL_IDENTIFIER_QUOTE_CHAR, buffer, 0, &length), SQL_SUCCESS);  // only measures
  EXPECT_EQ(buffer[0], 'x');
  EXPECT_EQ(length, 1);

  // One byte fits only the terminator, so the text is cut. The call returns SQL_SUCCESS_WITH_INFO
  // with 01004, and the length is still the full 1.
  EXPECT_EQ(conn.getInfo(SQL_IDENTIFIER_QUOTE_CHAR, buffer, 1, &length), SQL_SUCCESS_WITH_INFO);
  EXPECT_EQ(buffer[0], '\0');
  EXPECT_EQ(length, 1);
  EXPECT_EQ(firstState(conn.getDiagnosticHeader()), "01004");

  // Four bytes give "pro" plus the terminator, while the reported length is the full 9, not the 3
  // written.
  EXPECT_EQ(conn.getInfo(SQL_PROCEDURE_TERM, buffer, sizeof buffer, &length), SQL_SUCCESS_WITH_INFO);
  EXPECT_STREQ(buffer, "pro");
  EXPECT_EQ(length, 9);
}

TEST_F(ConnectionInformationTest, UnknownTypesAreRefusedWithHY096) {
  // Through the export, as a client asks: each call starts without the refusal before it.
  ConnectionProxy proxy{env.get()};
  proxy.setConnection(std::make_unique<TestConnection>(env.get()));
  for (SQLUSMALLINT type : {SQLUSMALLINT{SQL_ODBC_VER}, SQLUSMALLINT{SQL_DRIVER_HDBC}, SQLUSMALLINT{122},
                            SQLUSMALLINT{SQL_XOPEN_CLI_YEAR}, SQLUSMALLINT{SQL_CONVERT_GUID}, SQLUSMALLINT{60000}}) {
    // value is preset to 77 to show that a refusal writes nothing to it, while the length is set
    // to 0.
    SQLUINTEGER value = 77;
    SQLSMALLINT length = -1;
    EXPECT_EQ(SQLGetInfo(&proxy, type, &value, sizeof value, &length), SQL_ERROR) << type;
    EXPECT_EQ(value, 77u);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(recordCount(proxy.getDiagnosticHeader()), 1);  // cleared first, so exactly one
    EXPECT_EQ(firstState(proxy.getDiagnosticHeader()), "HY096");
  }
}

TEST_F(ConnectionInformationTest, EveryAnsweredTypeHasTheWidthItsKindPromises) {
  // Types that getInfo answers, from 0 to 10022, must agree with getInfoValueType's text/non-text split
  // (except SQL_FETCH_DIRECTION-like widths, which the kind list does not follow).
  int answered = 0;
  // Scans every id from 0 to 10022 and counts only those answered with SQL_SUCCESS. A text kind
  // must report strlen, and any other kind must report 2 or 4 bytes.
  for (unsigned type = 0; type <= 10022; ++type) {
    char buffer[512];
    SQLSMALLINT length = -1;
    if (conn.getInfo(static_cast<SQLUSMALLINT>(type), buffer, sizeof buffer, &length) != SQL_SUCCESS) continue;
    ++answered;
    const bool isText = conn.getInfoValueType(static_cast<SQLUSMALLINT>(type)) == kInfoKindText;
    if (isText) {
      EXPECT_EQ(length, static_cast<SQLSMALLINT>(std::strlen(buffer))) << type;
    } else {
      EXPECT_TRUE(length == 2 || length == 4) << type;
    }
  }
  EXPECT_EQ(answered, 169 + 6);  // the ODBC types and the driver's own six
}

TEST_F(ConnectionInformationTest, ValueTypeKinds) {
  EXPECT_EQ(conn.getInfoValueType(SQL_MAX_DRIVER_CONNECTIONS), -7);
  EXPECT_EQ(conn.getInfoValueType(SQL_FETCH_DIRECTION), -6);
  // SQL_ODBC_VER is listed as text although getInfo refuses it, as the HY096 test shows.
  // SQL_CONVERT_VARCHAR and SQL_MAX_ASYNC_CONCURRENT_STATEMENTS share the same kind.
  EXPECT_EQ(conn.getInfoValueType(SQL_ODBC_API_CONFORMANCE), -8);
  EXPECT_EQ(conn.getInfoValueType(SQL_CONVERT_VARCHAR), -5);
  EXPECT_EQ(conn.getInfoValueType(SQL_MAX_ASYNC_CONCURRENT_STATEMENTS), -5);
  EXPECT_EQ(conn.getInfoValueType(SQL_DBMS_NAME), kInfoKindText);
  EXPECT_EQ(conn.getInfoValueType(SQL_ODBC_VER), kInfoKindText);
}

TEST_F(ConnectionInformationTest, FunctionsBitmapHoldsExactlyTheDistinctIds) {
  std::array<SQLUSMALLINT, SQL_API_ODBC3_ALL_FUNCTIONS_SIZE> bitmap;
  // Pre-filling with 0xFFFF means any bit that getFunctions fails to clear would count as set.
  bitmap.fill(0xFFFF);
  ASSERT_EQ(conn.getFunctions(SQL_API_ODBC3_ALL_FUNCTIONS, bitmap.data()), SQL_SUCCESS);
  std::set<SQLUSMALLINT> ids;
  for (const SQLUSMALLINT id : conn.supportedFunctions()) ids.insert(id);
  EXPECT_EQ(ids.size(), 70u);
  int bits = 0;
  // SQL_FUNC_EXISTS tests bit id % 16 of word id / 16. Each bit over the whole array must be set
  // exactly when its id is among the 70 distinct supported ids.
  for (unsigned id = 0; id < SQL_API_ODBC3_ALL_FUNCTIONS_SIZE * 16; ++id) {
    const bool set = SQL_FUNC_EXISTS(bitmap.data(), id);
    bits += set;
    EXPECT_EQ(set, ids.count(static_cast<SQLUSMALLINT>(id)) == 1) << id;
  }
  EXPECT_EQ(bits, 70);
  EXPECT_FALSE(SQL_FUNC_EXISTS(bitmap.data(), SQL_API_SQLBROWSECONNECT));
  EXPECT_FALSE(SQL_FUNC_EXISTS(bitmap.data(), SQL_API_SQLDATASOURCES));
  EXPECT_TRUE(SQL_FUNC_EXISTS(bitmap.data(), SQL_API_SQLFETCHSCROLL));
}

TEST_F(ConnectionInformationTest, FunctionsArrayOfOdbc2Ids) {
  std::array<SQLUSMALLINT, 101> table;
  // Pre-filled with 7. SQL_API_ALL_FUNCTIONS writes 100 entries, so table[100] keeps 7, and each
  // id from 1 to 99 must match the single-id answer.
  table.fill(7);
  ASSERT_EQ(conn.getFunctions(SQL_API_ALL_FUNCTIONS, table.data()), SQL_SUCCESS);
  for (SQLUSMALLINT id = 1; id < 100; ++id) {
    SQLUSMALLINT single = 7;
    ASSERT_EQ(conn.getFunctions(id, &single), SQL_SUCCESS);
    EXPECT_EQ(table[id], single) << id;
  }
  EXPECT_EQ(table[0], SQL_FALSE);
  EXPECT_EQ(table[100], 7);  // nothing written past the 100 entries
  EXPECT_EQ(table[SQL_API_SQLGETINFO], SQL_TRUE);
  EXPECT_EQ(table[SQL_API_SQLBROWSECONNECT], SQL_FALSE);
}

TEST_F(ConnectionInformationTest, SingleFunctionIds) {
  struct Case {
    SQLUSMALLINT id;
    SQLUSMALLINT expected;
  };
  constexpr Case cases[] = {{SQL_API_SQLGETINFO, SQL_TRUE},       {SQL_API_SQLBROWSECONNECT, SQL_FALSE},
                            {SQL_API_SQLFETCHSCROLL, SQL_TRUE},   {SQL_API_SQLALLOCHANDLE, SQL_TRUE},
                            {SQL_API_SQLCOLATTRIBUTES, SQL_TRUE}, {4000, SQL_FALSE}};
  for (const Case& c : cases) {
    // Preset to 99 so the test fails if getFunctions leaves the output unwritten; id 4000 must be
    // answered SQL_FALSE rather than refused.
    SQLUSMALLINT supported = 99;
    EXPECT_EQ(conn.getFunctions(c.id, &supported), SQL_SUCCESS);
    EXPECT_EQ(supported, c.expected) << c.id;
  }
  // A null output pointer is refused with HY009 instead of being written through.
  EXPECT_EQ(conn.getFunctions(SQL_API_SQLGETINFO, nullptr), SQL_ERROR);
  EXPECT_EQ(firstState(conn.getDiagnosticHeader()), "HY009");
}

}  // namespace
}  // namespace tarnwell

namespace tarnwell {
namespace {

// A connection that does declare cursors may advertise positioned changes; one that never does
// must not, or clients would call SQLSetPos(SQL_UPDATE) only to get "HYC00".
TEST(ConnectionInformationCursors, PositionedChangesAdvertisedOnlyWithDeclaredCursors) {
  std::unique_ptr<Environment> env{createEnvironment()};
  test::TestConnection conn{env.get()};
  // All four bits that the test expects only when the connection declares cursors.
  constexpr SQLUINTEGER kNeedCursor =
      SQL_CA1_POS_UPDATE | SQL_CA1_POS_DELETE | SQL_CA1_POSITIONED_UPDATE | SQL_CA1_POSITIONED_DELETE;
  const auto read = [&](SQLUSMALLINT type) {
    SQLUINTEGER value = 0;
    EXPECT_EQ(conn.getInfo(type, &value, sizeof value, nullptr), SQL_SUCCESS);
    return value;
  };
  // For each flag value, static cursor attributes and SQL_POS_OPERATIONS carry update and delete
  // bits only when declaresCursors is true. SQL_POSITIONED_STATEMENTS is checked only for the
  // false case, where it must drop both bits. SQL_CA1_NEXT stays set either way.
  for (bool declares : {false, true}) {
    conn.declaresCursors = declares;
    EXPECT_EQ((read(SQL_STATIC_CURSOR_ATTRIBUTES1) & kNeedCursor) != 0, declares);
    EXPECT_EQ((read(SQL_POS_OPERATIONS) & (SQL_POS_UPDATE | SQL_POS_DELETE)) != 0, declares);
    if (!declares) {
      EXPECT_EQ(read(SQL_POSITIONED_STATEMENTS) & (SQL_PS_POSITIONED_UPDATE | SQL_PS_POSITIONED_DELETE), 0u);
    }
    // Other capabilities stay as the connection reports them.
    EXPECT_NE(read(SQL_STATIC_CURSOR_ATTRIBUTES1) & SQL_CA1_NEXT, 0u);
  }
}

}  // namespace
}  // namespace tarnwell
