/*
 * These tests exercise a connection that answers clients as a MySQL 5.6 server while the real work
 * goes to a fake PostgreSQL back end. FakeTarget decides the outcome of every connect, transaction
 * and autocommit call through answer(), from fields each test sets before the call. TestFront
 * pairs that back end with the front. The fixture builds one environment and one front per test,
 * and its helpers read SQLGetInfo items and diagnostic records through the front. The tests cover
 * the info answers, the keyword lists, the wording of failed connects, record limits, autocommit,
 * wide-API flags and the query log.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <set>
#include <string>

#include "api/Dispatch.h"
#include "dialect/PostgresDialect.h"
#include "framework/handles/DriverInformationTypes.h"
#include "harness/FrontTestSupport.h"
#include "mysqlfront/MySQLBaseConnection.h"
#include "mysqlfront/MySQLImpersonatorConnection.h"
#include "postgres/OdbcScalarFunctions.h"

namespace tarnwell {
namespace {

using test::firstState;
using test::TestConnection;

// A back end whose answers and failures the test sets.
class FakeTarget : public TestConnection {
 public:
  // The version set here is what the front later reports as the native DBMS version, "15.4" in
  // DriverSpecificItemsComeFromTheTarget.
  explicit FakeTarget(Environment* env) : TestConnection(env) { dbmsVersion = "15.4"; }
  // The user name is stored before answer() runs, so it is kept even when the connect fails.
  SQLRETURN connect(std::string, std::string user, std::string) override {
    setUserName(std::move(user));
    return answer();
  }
  SQLRETURN driverConnect(SQLHWND, const SQLCHAR*, SQLSMALLINT, SQLCHAR*, SQLSMALLINT, SQLSMALLINT*,
                          SQLUSMALLINT) override {
    return answer();
  }
  SQLRETURN endTran(SQLSMALLINT) override { return answer(); }
  // autocommit_ changes only on SQL_SUCCESS, so a refused change leaves the target's value as it
  // was; AutocommitFollowsWhatTheTargetAccepted depends on this.
  SQLRETURN setAutocommit(SQLUINTEGER value) override {
    const SQLRETURN rc = answer();
    if (rc == SQL_SUCCESS) autocommit_ = value;
    return rc;
  }
  std::string getDriverName() override { return "target.so"; }
  SQLUINTEGER targetAutocommit() const { return autocommit_; }

  // The checks run in order: a cancelled prompt returns SQL_NO_DATA and posts nothing. With no
  // failState and no failWithoutRecord the call succeeds and marks the target connected. Otherwise
  // it posts extraRecords "01000" records and then, unless failWithoutRecord is set, the failure
  // record with native code 7, and returns SQL_ERROR.
  SQLRETURN answer() {
    if (cancelled) return SQL_NO_DATA;
    if (failState.empty() && !failWithoutRecord) {
      setConnected(true);
      return SQL_SUCCESS;
    }
    for (int k = 0; k < extraRecords; ++k) diagnostics_.postDiagnostic("01000", 1, "extra");
    if (!failWithoutRecord) diagnostics_.postDiagnostic(failState.c_str(), 7, failMessage.c_str(), -1, -1, failOrigin);
    return SQL_ERROR;
  }

  // A non-empty state makes every answered call fail with it; an empty one means success.
  std::string failState;
  std::string failMessage;
  DiagnosticOrigin failOrigin = DiagnosticOrigin::Driver;
  // Fails with SQL_ERROR but posts no failure record, so the front has to make up a record of its
  // own.
  bool failWithoutRecord = false;
  bool cancelled = false;  // a prompt the user cancelled: SQL_NO_DATA, no record
  // Number of extra warning records posted ahead of the failure record, used to test the
  // three-record limit.
  int extraRecords = 0;
};

// The PostgreSQL back end's pair, for the Redshift setting it reads.
struct TestFront : test::FrontOver<FakeTarget> {
  explicit TestFront(Environment* env) : FrontOver(env, "PostgreSQL") {}
};

class MySQLFrontConnectionTest : public ::testing::Test {
 protected:
  // env is declared before front so that it is constructed first; front's initializer reads
  // env.get().
  std::unique_ptr<Environment> env{createEnvironment()};
  TestFront front{env.get()};

  // The string is built from the length getInfo reports, not from the terminator, so an item that
  // returns embedded characters keeps all of them.
  std::string text(SQLUSMALLINT type) {
    char buffer[2048] = {};
    SQLSMALLINT length = -1;
    EXPECT_EQ(front.getInfo(type, buffer, sizeof buffer, &length), SQL_SUCCESS) << type;
    return std::string(buffer, static_cast<std::size_t>(length));
  }
  // The buffer width has to match the item: a 32-bit item is read here, and number16 reads 16-bit
  // ones.
  SQLUINTEGER number32(SQLUSMALLINT type) {
    SQLUINTEGER value = 0;
    EXPECT_EQ(front.getInfo(type, &value, sizeof value, nullptr), SQL_SUCCESS) << type;
    return value;
  }
  SQLUSMALLINT number16(SQLUSMALLINT type) {
    SQLUSMALLINT value = 0;
    EXPECT_EQ(front.getInfo(type, &value, sizeof value, nullptr), SQL_SUCCESS) << type;
    return value;
  }
  // SQLGetDiagRec record 1: state and message.
  std::pair<std::string, std::string> record(SQLSMALLINT number = 1, SQLINTEGER* native = nullptr) {
    SQLCHAR state[6] = {};
    SQLCHAR message[512] = {};
    SQLINTEGER n = 0;
    SQLSMALLINT length = 0;
    // Returns {"none", ""} when there is no record at that number, which is the value tests
    // compare against past the last visible record.
    if (front.getDiagRec(number, state, &n, message, sizeof message, &length) != SQL_SUCCESS) return {"none", ""};
    // native is written only when the record was read.
    if (native) *native = n;
    return {reinterpret_cast<char*>(state), reinterpret_cast<char*>(message)};
  }
};

TEST_F(MySQLFrontConnectionTest, AnswersAsMySQL56) {
  EXPECT_EQ(text(SQL_DBMS_NAME), "MySQL");
  EXPECT_EQ(text(SQL_DBMS_VER), "5.6");
  EXPECT_EQ(text(SQL_IDENTIFIER_QUOTE_CHAR), "`");
  EXPECT_EQ(text(SQL_CATALOG_TERM), "database");
  EXPECT_EQ(text(SQL_SEARCH_PATTERN_ESCAPE), "\\");
  const std::string special = text(SQL_SPECIAL_CHARACTERS);
  EXPECT_EQ(special.size(), 30u);
  EXPECT_EQ(special.front(), ' ');
  EXPECT_EQ(text(SQL_PROCEDURE_TERM), "stored procedure");
  EXPECT_EQ(text(SQL_PROCEDURES), "Y");
  EXPECT_EQ(text(SQL_CATALOG_NAME), "Y");  // the framework's answer stays
  const std::string keywords = text(SQL_KEYWORDS);
  EXPECT_EQ(keywords.rfind("ACCESSIBLE,ANALYZE,", 0), 0u);
  // Counts the commas and adds one to get the number of words, so the list holds 120 keywords.
  EXPECT_EQ(std::count(keywords.begin(), keywords.end(), ',') + 1, 120);
  EXPECT_EQ(number32(SQL_CREATE_VIEW), 7u);
  EXPECT_EQ(number32(SQL_INFO_SCHEMA_VIEWS), 4429930u);
  EXPECT_EQ(number32(SQL_MAX_INDEX_SIZE), 3072u);
  EXPECT_EQ(number16(SQL_MAX_TABLES_IN_SELECT), 63u);
  EXPECT_EQ(number32(SQL_STRING_FUNCTIONS), 14647295u);
  EXPECT_EQ(number16(SQL_TXN_CAPABLE), 3u);
  // Every conversion item answers what SQL_CONVERT_BIGINT does; binary ones keep the framework's.
  const SQLUINTEGER bigint = number32(SQL_CONVERT_BIGINT);
  // This mask is the reference answer; the loop below expects every non-binary conversion item to
  // return the same value.
  EXPECT_EQ(bigint, 259071u);
  for (SQLUSMALLINT item :
       {SQL_CONVERT_BIT, SQL_CONVERT_CHAR, SQL_CONVERT_DATE, SQL_CONVERT_DECIMAL, SQL_CONVERT_DOUBLE, SQL_CONVERT_FLOAT,
        SQL_CONVERT_INTEGER, SQL_CONVERT_LONGVARCHAR, SQL_CONVERT_NUMERIC, SQL_CONVERT_REAL, SQL_CONVERT_SMALLINT,
        SQL_CONVERT_TIME, SQL_CONVERT_TIMESTAMP, SQL_CONVERT_TINYINT, SQL_CONVERT_VARCHAR}) {
    EXPECT_EQ(number32(item), bigint) << infoTypeName(item);
  }
  // A plain TestConnection gives the framework's default answer for SQL_CONVERT_BINARY, which the
  // front must not override.
  TestConnection plain(env.get());
  SQLUINTEGER frameworkBinary = 0;
  ASSERT_EQ(plain.getInfo(SQL_CONVERT_BINARY, &frameworkBinary, 4, nullptr), SQL_SUCCESS);
  EXPECT_EQ(number32(SQL_CONVERT_BINARY), frameworkBinary);
}

// The front's own answers are rows of a table over the framework's: each stands for a type the
// framework's table has, once, and a constant is a text exactly where SQLGetInfo writes a text.
TEST(MySQLInformationTable, EveryRowAnswersATypeOfTheFrameworksTable) {
  std::set<SQLUSMALLINT> seen;
  for (const InfoDifference<MySQLBaseConnection>& row : MySQLBaseConnection::informationDifferences()) {
    SCOPED_TRACE(infoTypeName(row.type));
    // insert() returns false as its second value for a type already seen, so a duplicate row fails
    // here.
    EXPECT_TRUE(seen.insert(row.type).second);
    const InformationType* type = findInformationType(row.type);
    ASSERT_NE(type, nullptr);
    // Only constant rows are checked. A row with a compute function is not matched against the
    // item's width.
    if (row.answer.compute == nullptr) {
      EXPECT_EQ(row.answer.text != nullptr, type->width == InfoWidth::Text);
    }
  }
}

// A client decides which {fn ...} functions to send by these answers: each one advertised has a
// PostgreSQL form.
TEST_F(MySQLFrontConnectionTest, EveryAdvertisedScalarFunctionHasAPostgresForm) {
  for (SQLUSMALLINT item : {SQL_CONVERT_FUNCTIONS, SQL_NUMERIC_FUNCTIONS, SQL_STRING_FUNCTIONS, SQL_SYSTEM_FUNCTIONS,
                            SQL_TIMEDATE_FUNCTIONS}) {
    const SQLUINTEGER mask = number32(item);
    EXPECT_NE(mask, 0u) << item;
    // Walks all 32 bits of the mask. Every bit that is set must match a scalar-function row with
    // the same info item and the same flag.
    for (int bit = 0; bit < 32; ++bit) {
      const SQLUINTEGER flag = SQLUINTEGER{1} << bit;
      if ((mask & flag) == 0) continue;
      const auto rows = odbcScalarFunctions();
      const bool mapped = std::any_of(rows.begin(), rows.end(), [&](const OdbcScalarFunction& f) {
        return f.infoItem == item && f.infoBit == flag;
      });
      EXPECT_TRUE(mapped) << "item " << item << " bit 0x" << std::hex << flag;
    }
  }
}

// As the checks show, 49999 and below give a list beginning "ANALYZE,BEFORE,", 50000 through 50099
// one beginning "ANALYZE,ASENSITIVE,", and 50100 and up one beginning "ACCESSIBLE,".
TEST(MySQLKeywords, ListChosenByVersion) {
  EXPECT_EQ(mysqlKeywordsFor(49999).rfind("ANALYZE,BEFORE,", 0), 0u);
  EXPECT_EQ(mysqlKeywordsFor(50000).rfind("ANALYZE,ASENSITIVE,", 0), 0u);
  EXPECT_EQ(mysqlKeywordsFor(50099).rfind("ANALYZE,ASENSITIVE,", 0), 0u);
  EXPECT_EQ(mysqlKeywordsFor(50100).rfind("ACCESSIBLE,", 0), 0u);
  // Counts words as commas plus one. For example, the lowest list has 95 words.
  auto words = [](std::string_view list) { return std::count(list.begin(), list.end(), ',') + 1; };
  EXPECT_EQ(words(mysqlKeywordsFor(0)), 95);
  EXPECT_EQ(words(mysqlKeywordsFor(50000)), 116);
  EXPECT_NE(mysqlKeywordsFor(50100).find("READ_ONLY,READS,READ_WRITE"), std::string_view::npos);
}

TEST_F(MySQLFrontConnectionTest, SupportedFunctionsLeaveOutForeignKeysAndProcedures) {
  SQLUSMALLINT supported = 0;
  for (SQLUSMALLINT id : {SQL_API_SQLFOREIGNKEYS, SQL_API_SQLPROCEDURES, SQL_API_SQLPROCEDURECOLUMNS}) {
    ASSERT_EQ(front.getFunctions(id, &supported), SQL_SUCCESS);
    EXPECT_EQ(supported, SQL_FALSE) << id;
  }
  ASSERT_EQ(front.getFunctions(SQL_API_SQLTABLEPRIVILEGES, &supported), SQL_SUCCESS);
  EXPECT_EQ(supported, SQL_TRUE);
  // Besides the three functions left out, the front reports 68 supported functions in all.
  EXPECT_EQ(front.supportedFunctions().size(), 68u);
}

TEST_F(MySQLFrontConnectionTest, OnlyReadCommittedIsolationIsAccepted) {
  EXPECT_EQ(front.setTxnIsolation(SQL_TXN_READ_COMMITTED), SQL_SUCCESS);
  // A refused level posts HYC00 and leaves the earlier level in place, as the next check reads
  // back.
  EXPECT_EQ(front.setTxnIsolation(SQL_TXN_SERIALIZABLE), SQL_ERROR);
  EXPECT_EQ(firstState(front.getDiagnosticHeader()), "HYC00");
  EXPECT_EQ(front.getTxnIsolation(), static_cast<SQLUINTEGER>(SQL_TXN_READ_COMMITTED));
}

TEST_F(MySQLFrontConnectionTest, TranslateSqlKeepsBacktickedDots) {
  EXPECT_EQ(front.translateSql("SELECT * FROM `a.b.c`"), "SELECT * FROM `a.b.c`");
  // Outside backticks, a three-part name loses its first part; inside backticks the dots are part
  // of one name and stay.
  EXPECT_EQ(front.translateSql("SELECT * FROM db.s.t"), "SELECT * FROM s.t");
}

// The first record of a failed connect says, as a MySQL client would, what kind of failure it was;
// the back end's words follow whole (an adapted driver's without its own prefixes).
TEST_F(MySQLFrontConnectionTest, FailedConnectsReadAsMySQLErrors) {
  struct Case {
    const char* state;
    const char* message;
    DiagnosticOrigin origin;
    const char* expected;
  };
  // An authentication, connection or lost-link state gets a MySQL-style lead-in. An adapted
  // driver's bracketed prefixes are stripped from its message. IM003 and HYT00 keep the back end's
  // words unchanged.
  const Case cases[] = {
      {"28000", "FATAL:  password authentication failed for user \"ann\"", DiagnosticOrigin::Driver,
       "Access denied for user 'ann': FATAL:  password authentication failed for user \"ann\""},
      {"08001", "could not translate host name \"nohost\" to address", DiagnosticOrigin::Driver,
       "Can't connect to MySQL server: could not translate host name \"nohost\" to address"},
      {"08001", "[IBM][CLI Driver] SQL30081N  A communication error [x]", DiagnosticOrigin::AdaptedDriver,
       "Can't connect to MySQL server: SQL30081N  A communication error [x]"},
      {"08S01", "server closed the connection", DiagnosticOrigin::Driver,
       "Lost connection to MySQL: server closed the connection"},
      {"IM003", "Could not load driver: libx.so: cannot open shared object file", DiagnosticOrigin::Driver,
       "Could not load driver: libx.so: cannot open shared object file"},
      {"HYT00", "Login timeout expired", DiagnosticOrigin::Driver, "Login timeout expired"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    // A fresh front for each case, so records and state from one case never reach the next.
    TestFront f(env.get());
    f.back->failState = c.state;
    f.back->failMessage = c.message;
    f.back->failOrigin = c.origin;
    EXPECT_EQ(f.connect("dsn", "ann", "pw"), SQL_ERROR);
    // Exactly one record: the back end's record taken over and reworded, with nothing added beside
    // it.
    EXPECT_EQ(f.getDiagnosticHeader().getRecordCount(), 1u);
    SQLCHAR message[512] = {};
    SQLSMALLINT length = 0;
    ASSERT_EQ(f.getDiagnosticHeader().getDiagField(1, SQL_DIAG_MESSAGE_TEXT, message, sizeof message, &length),
              SQL_SUCCESS);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(message)), c.expected);
    EXPECT_EQ(firstState(f.getDiagnosticHeader()), c.state);
    SQLINTEGER native = 0;
    ASSERT_EQ(f.getDiagnosticHeader().getDiagField(1, SQL_DIAG_NATIVE, &native, 0, nullptr), SQL_SUCCESS);
    // The native code 7 posted by FakeTarget::answer() survives the rewording.
    EXPECT_EQ(native, 7);
  }
  // No record on the back end: one that says so, under a real SQLSTATE.
  front.back->failWithoutRecord = true;
  // With failWithoutRecord set the back end posts nothing, so the single record checked below is
  // the front's own.
  EXPECT_EQ(front.connect("dsn", "user", "pw"), SQL_ERROR);
  SQLCHAR message[512] = {};
  ASSERT_EQ(front.getDiagnosticHeader().getDiagField(1, SQL_DIAG_MESSAGE_TEXT, message, sizeof message, nullptr),
            SQL_SUCCESS);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(message)), kFailedWithoutRecord);
  EXPECT_EQ(firstState(front.getDiagnosticHeader()), "HY000");
  // A cancelled prompt is no error: SQL_NO_DATA and no record at all, empty or not (the call
  // arrives as a client's does, behind the one dispatch that starts it without the failure above).
  front.back->cancelled = true;
  // The call goes through dispatch, as a client's would, so the check covers the whole entry path
  // and not only driverConnect.
  EXPECT_EQ(dispatch(&front,
                     [](TestFront& c) {
                       return c.driverConnect(nullptr, reinterpret_cast<const SQLCHAR*>("DSN=x"), SQL_NTS, nullptr, 0,
                                              nullptr, SQL_DRIVER_COMPLETE);
                     }),
            SQL_NO_DATA);
  // Both the header's empty flag and the counted records are checked, so that a record with an
  // empty state would also be caught.
  EXPECT_TRUE(front.getDiagnosticHeader().isEmpty());
  EXPECT_EQ(test::recordCount(front.getDiagnosticHeader()), 0);
}

TEST_F(MySQLFrontConnectionTest, TargetRecordsShowUntilTheFrontHasItsOwnAndNeverBeyondThree) {
  front.back->failState = "HY000";
  front.back->failMessage = "boom";
  front.back->extraRecords = 4;
  // Called on the back end directly, so the records exist only on the target; the front's record()
  // still shows them while the front has none of its own.
  ASSERT_EQ(front.back->endTran(SQL_COMMIT), SQL_ERROR);  // records on the target only
  EXPECT_EQ(record(1).first, "HY000");
  EXPECT_EQ(record(3).first, "01000");
  // Five records exist, but only three are offered, so record 4 reads as missing.
  EXPECT_EQ(record(4).first, "none");
  // A failed endTran through the front takes every record over, whole; three are offered.
  front.clearDiagnostics();
  EXPECT_EQ(front.endTran(SQL_COMMIT), SQL_ERROR);
  // Five is the four extra records plus the failure record, all taken over; the message gains the
  // bracketed driver prefix in front of the back end's words.
  EXPECT_EQ(front.getDiagnosticHeader().getRecordCount(), 5u);
  EXPECT_EQ(record(1), std::make_pair(std::string("HY000"), std::string("[Brimel][PostgreSQL] boom")));
  EXPECT_EQ(record(3).first, "01000");
  EXPECT_EQ(record(4).first, "none");
}

TEST_F(MySQLFrontConnectionTest, AutocommitFollowsWhatTheTargetAccepted) {
  // Starts at 99 so that a getConnectAttr that wrote nothing would show up.
  SQLUINTEGER value = 99;
  ASSERT_EQ(front.setConnectAttr(SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0),
            SQL_SUCCESS);
  EXPECT_EQ(front.back->targetAutocommit(), static_cast<SQLUINTEGER>(SQL_AUTOCOMMIT_OFF));
  ASSERT_EQ(front.getConnectAttr(SQL_ATTR_AUTOCOMMIT, &value, 0, nullptr), SQL_SUCCESS);
  EXPECT_EQ(value, static_cast<SQLUINTEGER>(SQL_AUTOCOMMIT_OFF));
  // A refused change leaves both as they were.
  front.back->failState = "HY000";
  front.back->failMessage = "no";
  EXPECT_EQ(front.setConnectAttr(SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), 0), SQL_ERROR);
  ASSERT_EQ(front.getConnectAttr(SQL_ATTR_AUTOCOMMIT, &value, 0, nullptr), SQL_SUCCESS);
  EXPECT_EQ(value, static_cast<SQLUINTEGER>(SQL_AUTOCOMMIT_OFF));
  // The text after the last ']' is the back end's own message, here " no", which shows the
  // prefixes come first and the words follow whole.
  EXPECT_EQ(record(1).second.substr(record(1).second.rfind(']') + 1), " no");
}

TEST_F(MySQLFrontConnectionTest, DriverSpecificItemsComeFromTheTarget) {
  // With no failState set, the connect succeeds and the target is marked connected.
  ASSERT_EQ(front.connect("dsn", "user", "pw"), SQL_SUCCESS);
  EXPECT_EQ(text(kInfoTargetDriverName), "target.so");
  EXPECT_EQ(text(kInfoNativeDbmsName), "PostgreSQL");
  EXPECT_EQ(text(kInfoNativeDbmsVer), "15.4");
  EXPECT_EQ(front.getInfoValueType(kInfoNativeDbmsName), kInfoKindText);
  EXPECT_EQ(front.getNativeDbmsVersion(), "15.4");
  EXPECT_EQ(front.getNativeDbmsType(), "");
  EXPECT_STREQ(front.getDataSourceName(), "dsn");
  // Cut to the buffer, terminated inside it, and said so as for every text SQLGetInfo cuts.
  char small[4] = {'x', 'x', 'x', 'x'};
  SQLSMALLINT length = 0;
  EXPECT_EQ(front.getInfo(kInfoNativeDbmsName, small, sizeof small, &length), SQL_SUCCESS_WITH_INFO);
  EXPECT_STREQ(small, "Pos");
  EXPECT_EQ(length, 10);
}

TEST_F(MySQLFrontConnectionTest, RedshiftSettingMustBeExactlyYes) {
  struct Case {
    const char* text;
    bool redshift;
  };
  // Only "yes" in any letter case turns the setting on; "Y" and a trailing space before the
  // semicolon do not.
  const Case cases[] = {{"Redshift=yes;", true}, {"Redshift=Yes;", true},   {"Redshift=YES;", true},
                        {"Redshift=Y;", false},  {"Redshift=YES ;", false}, {"Server=x;", false}};
  for (const auto& c : cases) {
    TestFront f(env.get());
    const std::string in = c.text;
    ASSERT_EQ(f.driverConnect(nullptr, reinterpret_cast<const SQLCHAR*>(in.c_str()), SQL_NTS, nullptr, 0, nullptr,
                              SQL_DRIVER_NOPROMPT),
              SQL_SUCCESS);
    EXPECT_EQ(f.isRedshift(), c.redshift) << c.text;
  }
}

TEST_F(MySQLFrontConnectionTest, ConnectedStateIsTheTargets) {
  EXPECT_FALSE(front.isConnected());
  ASSERT_EQ(front.connect("dsn", "u", "p"), SQL_SUCCESS);
  EXPECT_TRUE(front.back->isConnected());
  EXPECT_TRUE(front.isConnected());
  // Setting the front's connected state sets the back end's as well, because the front's state is
  // the back end's.
  front.setConnected(false);
  EXPECT_FALSE(front.back->isConnected());
}

}  // namespace
}  // namespace tarnwell

namespace tarnwell {
namespace {

// What the client sets through the front (SQLConnectW marks the wide API, attribute 1057 both
// flags) is what the front and its back end read afterwards.
TEST_F(MySQLFrontConnectionTest, WideFlagsSetThroughTheFrontReachTheBackEnd) {
  front.setWideApi(true);
  EXPECT_TRUE(front.back->isWideApi());
  EXPECT_TRUE(front.isWideApi());
  // Setting attribute kAttrWideApi to 1 through the front turns on the back end's Unicode text
  // types.
  ASSERT_EQ(front.setConnectAttr(kAttrWideApi, reinterpret_cast<SQLPOINTER>(1), 0), SQL_SUCCESS);
  EXPECT_TRUE(front.back->usesUnicodeTextTypes());
  SQLUINTEGER value = 0;
  ASSERT_EQ(front.getConnectAttr(kAttrWideApi, &value, 0, nullptr), SQL_SUCCESS);
  EXPECT_EQ(value, 1u);
  // Text attributes then come back as UTF-16.
  ASSERT_EQ(front.setConnectAttr(SQL_ATTR_CURRENT_CATALOG, const_cast<char*>("sales"), SQL_NTS), SQL_SUCCESS);
  char16_t catalog[16] = {};
  SQLINTEGER length = 0;
  ASSERT_EQ(front.getConnectAttr(SQL_ATTR_CURRENT_CATALOG, catalog, sizeof catalog, &length), SQL_SUCCESS);
  EXPECT_EQ(std::u16string(catalog), u"sales");
  // The length is in bytes: five UTF-16 units of two bytes each give 10.
  EXPECT_EQ(length, 10);
}

// SQLError takes the front's records one by one: after them, the back end's records of the same
// failure must not come forward as more.
TEST_F(MySQLFrontConnectionTest, ErrorNeverOffersTheBackEndsRecordsAfterTheFronts) {
  front.back->failState = "28000";
  front.back->failMessage = "password authentication failed";
  // One extra record, so the failure leaves two records for error() to hand out.
  front.back->extraRecords = 1;
  ASSERT_EQ(front.connect("dsn", "u", "wrong"), SQL_ERROR);
  SQLCHAR state[6] = {};
  SQLCHAR message[256] = {};
  SQLSMALLINT length = 0;
  // The record as SQLGetDiagRec reads it, and as SQLError then takes it: one text.
  const std::string read = "[Brimel][PostgreSQL] Access denied for user 'u': password authentication failed";
  EXPECT_EQ(record(1).second, read);
  // Each error() call takes one record off the front: first the failure text, then the 01000
  // extra, then SQL_NO_DATA. After that, record(1) finds nothing.
  ASSERT_EQ(front.error(state, nullptr, message, sizeof message, &length), SQL_SUCCESS);
  EXPECT_EQ(reinterpret_cast<char*>(message), read);
  ASSERT_EQ(front.error(state, nullptr, message, sizeof message, &length), SQL_SUCCESS);
  EXPECT_STREQ(reinterpret_cast<char*>(state), "01000");
  EXPECT_EQ(front.error(state, nullptr, message, sizeof message, &length), SQL_NO_DATA);
  EXPECT_EQ(record(1).first, "none");
}

// The front reports its back end's long-query switch: the back end turns it on at connect.
TEST_F(MySQLFrontConnectionTest, LongQueryLogIsTheBackEnds) {
  // The switch stays off until the back end turns it on. The front then reports the back end's
  // threshold, 250, directly.
  EXPECT_FALSE(front.isQueryLogOn());
  front.back->setQueryLog(250, "/nonexistent/q.log");
  EXPECT_TRUE(front.isQueryLogOn());
  EXPECT_EQ(front.getQueryLogTime(), 250);
}

}  // namespace
}  // namespace tarnwell
