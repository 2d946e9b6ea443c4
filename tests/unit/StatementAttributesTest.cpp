// SQLSetStmtAttr / SQLGetStmtAttr: dispatch, storage widths, refusals, clamping, and the cursor
// attribute negotiation against the connection's cursor support.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

#include "framework/descriptors/Descriptor.h"
#include "harness/StatementTestSupport.h"

namespace tarnwell::test {
namespace {

// Short names for the three SQL_CA2 concurrency bits; rows OR them together to build the
// attributes2 mask that caps() hands to the connection.
constexpr SQLUINTEGER kRO = SQL_CA2_READ_ONLY_CONCURRENCY;
constexpr SQLUINTEGER kLock = SQL_CA2_LOCK_CONCURRENCY;
constexpr SQLUINTEGER kValues = SQL_CA2_OPT_VALUES_CONCURRENCY;

// Builds the cursor capabilities a test installs on the connection. The same attributes2 mask is
// copied into every element of the array, so each cursor type reports the same concurrency support
// unless a test overwrites one entry afterwards.
CursorCapabilities caps(SQLUINTEGER scroll, SQLUINTEGER sensitivity, SQLUINTEGER attributes2) {
  CursorCapabilities c;
  c.scrollOptions = scroll;
  c.sensitivity = sensitivity;
  for (auto& a : c.attributes2) a = attributes2;
  return c;
}

// One attribute write for setAttr. The value is an SQLULEN so that integers and pointers (cast
// with reinterpret_cast) fit the same field.
struct Setting {
  SQLINTEGER attribute;
  SQLULEN value;
};

// One row of the negotiation matrix: the connection's cursor support, optional earlier writes, the
// write under test, and the expected return code, diagnostics and the four cursor properties read
// back afterwards.
struct NegotiationCase {
  const char* name;
  CursorCapabilities caps;
  std::vector<Setting> before;  // applied first, results ignored
  Setting request;
  SQLRETURN rc;
  const char* state;  // SQLSTATE of record 1 after the request, "" for none
  // Compared only when non-empty; rows with "" check the SQLSTATE but not the text.
  const char* message;
  SQLUINTEGER cursorType;
  SQLUINTEGER scrollable;
  SQLUINTEGER sensitivity;
  SQLUINTEGER concurrency;
};

// Combines the parameterised test with StatementFixture, which supplies connection, statement,
// setAttr, firstState and firstMessage.
class CursorNegotiation : public ::testing::TestWithParam<NegotiationCase>, public StatementFixture {};

// Each row runs on a fresh fixture, so the statement starts from its defaults and only the row's
// own writes shape the result.
TEST_P(CursorNegotiation, RequestSettlesOnSupportedAttributes) {
  const NegotiationCase& c = GetParam();
  // The capabilities must be installed before any setAttr call, because negotiation reads them at
  // the moment an attribute is set.
  connection->caps = c.caps;
  // The earlier writes' return codes are discarded, but the state check below still expects only
  // the request's diagnostics, so their records must not carry over into it.
  for (const Setting& s : c.before) (void)setAttr(s.attribute, s.value);
  EXPECT_EQ(setAttr(c.request.attribute, c.request.value), c.rc);
  EXPECT_EQ(firstState(), c.state);
  // An empty message means the row does not pin the text, as with the 01S02 rows.
  if (c.message[0] != '\0') {
    EXPECT_EQ(firstMessage(), c.message);
  }
  // Every refused row expects forward-only, non-scrollable, unspecified sensitivity and read-only
  // concurrency, so a refused request must leave all four untouched.
  EXPECT_EQ(statement->getCursorType(), c.cursorType);
  EXPECT_EQ(statement->getCursorScrollable(), c.scrollable);
  EXPECT_EQ(statement->getCursorSensitivity(), c.sensitivity);
  EXPECT_EQ(statement->getConcurrency(), c.concurrency);
}

// Rows that succeed with 01000, such as InsensitiveWithoutStatic, keep the requested sensitivity
// but leave the cursor type forward-only, while 01S02 rows report that a different value was
// stored. ScrollableWithOnlyMixed expects a scrollable flag together with a forward-only type.
const NegotiationCase kNegotiationCases[] = {
    // Cursor type downgrades to what the scroll options offer, with 01S02.
    {"DynamicBecomesStatic",
     caps(0x11, 0x01, kRO),
     {},
     {SQL_ATTR_CURSOR_TYPE, SQL_CURSOR_DYNAMIC},
     SQL_SUCCESS_WITH_INFO,
     "01S02",
     "",
     SQL_CURSOR_STATIC,
     SQL_SCROLLABLE,
     SQL_INSENSITIVE,
     SQL_CONCUR_READ_ONLY},
    {"KeysetBecomesStatic",
     caps(0x11, 0x01, kRO),
     {},
     {SQL_ATTR_CURSOR_TYPE, SQL_CURSOR_KEYSET_DRIVEN},
     SQL_SUCCESS_WITH_INFO,
     "01S02",
     "",
     SQL_CURSOR_STATIC,
     SQL_SCROLLABLE,
     SQL_INSENSITIVE,
     SQL_CONCUR_READ_ONLY},
    // Without insensitive support the static cursor's sensitivity cannot follow; the record stays below 01S02.
    {"StaticWithoutInsensitive",
     caps(0x11, 0, kRO),
     {},
     {SQL_ATTR_CURSOR_TYPE, SQL_CURSOR_DYNAMIC},
     SQL_SUCCESS_WITH_INFO,
     "01S02",
     "",
     SQL_CURSOR_STATIC,
     SQL_SCROLLABLE,
     SQL_UNSPECIFIED,
     SQL_CONCUR_READ_ONLY},
    {"StaticBecomesForwardOnly",
     caps(0x01, 0, kRO),
     {},
     {SQL_ATTR_CURSOR_TYPE, SQL_CURSOR_STATIC},
     SQL_SUCCESS_WITH_INFO,
     "01S02",
     "",
     SQL_CURSOR_FORWARD_ONLY,
     SQL_NONSCROLLABLE,
     SQL_UNSPECIFIED,
     SQL_CONCUR_READ_ONLY},
    {"DynamicSupported",
     caps(0x1F, 0x03, kRO),
     {},
     {SQL_ATTR_CURSOR_TYPE, SQL_CURSOR_DYNAMIC},
     SQL_SUCCESS,
     "",
     "",
     SQL_CURSOR_DYNAMIC,
     SQL_SCROLLABLE,
     SQL_UNSPECIFIED,
     SQL_CONCUR_READ_ONLY},
    {"KeysetSupported",
     caps(0x03, 0, kRO),
     {},
     {SQL_ATTR_CURSOR_TYPE, SQL_CURSOR_KEYSET_DRIVEN},
     SQL_SUCCESS,
     "",
     "",
     SQL_CURSOR_KEYSET_DRIVEN,
     SQL_SCROLLABLE,
     SQL_UNSPECIFIED,
     SQL_CONCUR_READ_ONLY},
    {"UnknownCursorType",
     caps(0x1F, 0x03, kRO),
     {},
     {SQL_ATTR_CURSOR_TYPE, 7},
     SQL_ERROR,
     "HY024",
     "",
     SQL_CURSOR_FORWARD_ONLY,
     SQL_NONSCROLLABLE,
     SQL_UNSPECIFIED,
     SQL_CONCUR_READ_ONLY},
    // Scrollability picks the first supported scrollable type.
    {"ScrollablePicksStatic",
     caps(0x11, 0x01, kRO),
     {},
     {SQL_ATTR_CURSOR_SCROLLABLE, SQL_SCROLLABLE},
     SQL_SUCCESS,
     "",
     "",
     SQL_CURSOR_STATIC,
     SQL_SCROLLABLE,
     SQL_INSENSITIVE,
     SQL_CONCUR_READ_ONLY},
    {"ScrollablePicksKeyset",
     caps(0x03, 0, kRO),
     {},
     {SQL_ATTR_CURSOR_SCROLLABLE, SQL_SCROLLABLE},
     SQL_SUCCESS,
     "",
     "",
     SQL_CURSOR_KEYSET_DRIVEN,
     SQL_SCROLLABLE,
     SQL_UNSPECIFIED,
     SQL_CONCUR_READ_ONLY},
    // Mixed alone asks for a dynamic cursor, which the downgrade chain cannot keep.
    {"ScrollableWithOnlyMixed",
     caps(0x09, 0, kRO),
     {},
     {SQL_ATTR_CURSOR_SCROLLABLE, SQL_SCROLLABLE},
     SQL_SUCCESS,
     "01S02",
     "",
     SQL_CURSOR_FORWARD_ONLY,
     SQL_SCROLLABLE,
     SQL_UNSPECIFIED,
     SQL_CONCUR_READ_ONLY},
    {"ScrollableRefusedForwardOnly",
     caps(0x01, 0, kRO),
     {},
     {SQL_ATTR_CURSOR_SCROLLABLE, SQL_SCROLLABLE},
     SQL_ERROR,
     "HYC00",
     "Can't make cursor scrollable because only forward-only cursors are supported",
     SQL_CURSOR_FORWARD_ONLY,
     SQL_NONSCROLLABLE,
     SQL_UNSPECIFIED,
     SQL_CONCUR_READ_ONLY},
    {"NonScrollableReturnsToForwardOnly",
     caps(0x11, 0x01, kRO),
     {{SQL_ATTR_CURSOR_TYPE, SQL_CURSOR_STATIC}},
     {SQL_ATTR_CURSOR_SCROLLABLE, SQL_NONSCROLLABLE},
     SQL_SUCCESS,
     "",
     "",
     SQL_CURSOR_FORWARD_ONLY,
     SQL_NONSCROLLABLE,
     SQL_INSENSITIVE,
     SQL_CONCUR_READ_ONLY},
    {"ScrollableOutOfRange",
     caps(0x11, 0x01, kRO),
     {},
     {SQL_ATTR_CURSOR_SCROLLABLE, 2},
     SQL_ERROR,
     "HY024",
     "",
     SQL_CURSOR_FORWARD_ONLY,
     SQL_NONSCROLLABLE,
     SQL_UNSPECIFIED,
     SQL_CONCUR_READ_ONLY},
    // Sensitivity.
    {"InsensitiveMakesStatic",
     caps(0x11, 0x01, kRO),
     {},
     {SQL_ATTR_CURSOR_SENSITIVITY, SQL_INSENSITIVE},
     SQL_SUCCESS,
     "",
     "",
     SQL_CURSOR_STATIC,
     SQL_SCROLLABLE,
     SQL_INSENSITIVE,
     SQL_CONCUR_READ_ONLY},
    {"InsensitiveWithoutStatic",
     caps(0x01, 0x01, kRO),
     {},
     {SQL_ATTR_CURSOR_SENSITIVITY, SQL_INSENSITIVE},
     SQL_SUCCESS_WITH_INFO,
     "01000",
     "Static cursors not supported, required for insensitive cursors",
     SQL_CURSOR_FORWARD_ONLY,
     SQL_NONSCROLLABLE,
     SQL_INSENSITIVE,
     SQL_CONCUR_READ_ONLY},
    {"InsensitiveUnsupported",
     caps(0x11, 0x02, kRO),
     {},
     {SQL_ATTR_CURSOR_SENSITIVITY, SQL_INSENSITIVE},
     SQL_ERROR,
     "HYC00",
     "Insensitive cursors not supported",
     SQL_CURSOR_FORWARD_ONLY,
     SQL_NONSCROLLABLE,
     SQL_UNSPECIFIED,
     SQL_CONCUR_READ_ONLY},
    {"SensitiveUnsupported",
     caps(0x11, 0x01, kRO),
     {},
     {SQL_ATTR_CURSOR_SENSITIVITY, SQL_SENSITIVE},
     SQL_ERROR,
     "HYC00",
     "Sensitive cursors not supported",
     SQL_CURSOR_FORWARD_ONLY,
     SQL_NONSCROLLABLE,
     SQL_UNSPECIFIED,
     SQL_CONCUR_READ_ONLY},
    {"SensitiveWithoutValuesConcurrency",
     caps(0x11, 0x02, kRO),
     {},
     {SQL_ATTR_CURSOR_SENSITIVITY, SQL_SENSITIVE},
     SQL_SUCCESS_WITH_INFO,
     "01000",
     "Values concurrency not supported, required for sensitive cursors",
     SQL_CURSOR_FORWARD_ONLY,
     SQL_NONSCROLLABLE,
     SQL_SENSITIVE,
     SQL_CONCUR_READ_ONLY},
    {"SensitiveTakesValuesConcurrency",
     caps(0x11, 0x03, kRO | kValues),
     {},
     {SQL_ATTR_CURSOR_SENSITIVITY, SQL_SENSITIVE},
     SQL_SUCCESS,
     "",
     "",
     SQL_CURSOR_STATIC,
     SQL_SCROLLABLE,
     SQL_SENSITIVE,
     SQL_CONCUR_VALUES},
    {"SensitivityOutOfRange",
     caps(0x11, 0x03, kRO),
     {},
     {SQL_ATTR_CURSOR_SENSITIVITY, 5},
     SQL_ERROR,
     "HY024",
     "",
     SQL_CURSOR_FORWARD_ONLY,
     SQL_NONSCROLLABLE,
     SQL_UNSPECIFIED,
     SQL_CONCUR_READ_ONLY},
    // Concurrency substitutions and checks.
    {"LockFallsThroughToRowVersions",
     caps(0x11, 0, kRO),
     {},
     {SQL_ATTR_CONCURRENCY, SQL_CONCUR_LOCK},
     SQL_ERROR,
     "HYC00",
     "Row version concurrency not supported for cursor",
     SQL_CURSOR_FORWARD_ONLY,
     SQL_NONSCROLLABLE,
     SQL_UNSPECIFIED,
     SQL_CONCUR_READ_ONLY},
    {"ReadOnlyUnsupported",
     caps(0x11, 0, 0),
     {},
     {SQL_ATTR_CONCURRENCY, SQL_CONCUR_READ_ONLY},
     SQL_ERROR,
     "HYC00",
     "Read-only concurrency not supported for cursor",
     SQL_CURSOR_FORWARD_ONLY,
     SQL_NONSCROLLABLE,
     SQL_UNSPECIFIED,
     SQL_CONCUR_READ_ONLY},
    {"ReadOnlyMakesInsensitive",
     caps(0x11, 0, kRO),
     {},
     {SQL_ATTR_CONCURRENCY, SQL_CONCUR_READ_ONLY},
     SQL_SUCCESS,
     "",
     "",
     SQL_CURSOR_FORWARD_ONLY,
     SQL_NONSCROLLABLE,
     SQL_INSENSITIVE,
     SQL_CONCUR_READ_ONLY},
    {"LockSupported",
     caps(0x11, 0, kRO | kLock),
     {},
     {SQL_ATTR_CONCURRENCY, SQL_CONCUR_LOCK},
     SQL_SUCCESS,
     "",
     "",
     SQL_CURSOR_FORWARD_ONLY,
     SQL_NONSCROLLABLE,
     SQL_UNSPECIFIED,
     SQL_CONCUR_LOCK},
    {"RowVersionsBecomeValuesAndStatic",
     caps(0x11, 0, kRO | kValues),
     {},
     {SQL_ATTR_CONCURRENCY, SQL_CONCUR_ROWVER},
     SQL_SUCCESS_WITH_INFO,
     "01S02",
     "",
     SQL_CURSOR_STATIC,
     SQL_SCROLLABLE,
     SQL_UNSPECIFIED,
     SQL_CONCUR_VALUES},
    {"ValuesWithSensitiveSupport",
     caps(0x11, 0x03, kRO | kValues),
     {},
     {SQL_ATTR_CONCURRENCY, SQL_CONCUR_VALUES},
     SQL_SUCCESS,
     "",
     "",
     SQL_CURSOR_STATIC,
     SQL_SCROLLABLE,
     SQL_SENSITIVE,
     SQL_CONCUR_VALUES},
    {"ConcurrencyOutOfRange",
     caps(0x11, 0, kRO),
     {},
     {SQL_ATTR_CONCURRENCY, 9},
     SQL_ERROR,
     "HY024",
     "",
     SQL_CURSOR_FORWARD_ONLY,
     SQL_NONSCROLLABLE,
     SQL_UNSPECIFIED,
     SQL_CONCUR_READ_ONLY},
};

// The name generator uses each row's name, so these names must stay unique and contain only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Matrix, CursorNegotiation, ::testing::ValuesIn(kNegotiationCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A plain fixture for the single-case tests below.
class StatementAttributesTest : public ::testing::Test, public StatementFixture {};

TEST_F(StatementAttributesTest, AttributesFixedBeforePreparingAreRefusedLater) {
  // Every capability is granted, so a refusal below can only come from the statement's state and
  // not from missing cursor support.
  connection->caps = caps(0x1F, 0x03, kRO | kLock | kValues);
  // These values are attempted only after prepare; none of them is applied beforehand.
  const Setting settings[] = {{SQL_ATTR_CURSOR_TYPE, SQL_CURSOR_STATIC},
                              {SQL_ATTR_CONCURRENCY, SQL_CONCUR_LOCK},
                              {SQL_ATTR_SIMULATE_CURSOR, SQL_SC_UNIQUE},
                              {SQL_ATTR_USE_BOOKMARKS, SQL_UB_VARIABLE}};
  // An assertion, because every expectation after it depends on the statement being prepared.
  ASSERT_EQ(statement->prepare(sql("select 1"), SQL_NTS), SQL_SUCCESS);
  for (const Setting& s : settings) {
    // Adds the attribute number to any failure message, so it is clear which of the four settings
    // misbehaved.
    SCOPED_TRACE(s.attribute);
    EXPECT_EQ(setAttr(s.attribute, s.value), SQL_ERROR);
    EXPECT_EQ(firstState(), "HY011");
  }
  // Moves the statement straight to the fetched state without running a query; from there the same
  // writes are refused with 24000 instead of HY011.
  statement->forceState(kStateFetched);
  for (const Setting& s : settings) {
    SCOPED_TRACE(s.attribute);
    EXPECT_EQ(setAttr(s.attribute, s.value), SQL_ERROR);
    EXPECT_EQ(firstState(), "24000");
  }
  // The defaults survive both rounds of refusals. The casts match the getter's SQLUINTEGER type.
  EXPECT_EQ(statement->getCursorType(), static_cast<SQLUINTEGER>(SQL_CURSOR_FORWARD_ONLY));
  EXPECT_EQ(statement->getConcurrency(), static_cast<SQLUINTEGER>(SQL_CONCUR_READ_ONLY));
}

// Unlike the attributes above, scrollability is both stored and reported as a success after
// prepare, even though a HY011 record is left as record 1.
TEST_F(StatementAttributesTest, ScrollableAfterPrepareSucceedsButLeavesTheNestedRefusal) {
  ASSERT_EQ(statement->prepare(sql("select 1"), SQL_NTS), SQL_SUCCESS);
  EXPECT_EQ(setAttr(SQL_ATTR_CURSOR_SCROLLABLE, SQL_SCROLLABLE), SQL_SUCCESS);
  EXPECT_EQ(firstState(), "HY011");
  EXPECT_EQ(statement->getCursorScrollable(), static_cast<SQLUINTEGER>(SQL_SCROLLABLE));
}

TEST_F(StatementAttributesTest, ReadOnlyAttributesAndAutomaticDescriptorsAreRefused) {
  // The row number and both implementation descriptors are read-only, so each write is refused
  // with HY017 whatever value is given.
  for (SQLINTEGER attribute : {SQL_ATTR_ROW_NUMBER, SQL_ATTR_IMP_ROW_DESC, SQL_ATTR_IMP_PARAM_DESC}) {
    SCOPED_TRACE(attribute);
    EXPECT_EQ(setAttr(attribute, 1), SQL_ERROR);
    EXPECT_EQ(firstState(), "HY017");
  }
  // A second fixture with its own statement; its implicit descriptor is still automatically
  // allocated, so it cannot be installed as this statement's ARD.
  StatementFixture other;
  Descriptor* foreign = other.statement->getImplicitAppRowDesc();
  EXPECT_EQ(setAttr(SQL_ATTR_APP_ROW_DESC, reinterpret_cast<SQLULEN>(foreign)), SQL_ERROR);
  EXPECT_EQ(firstState(), "HY017");
  // An implementation descriptor is refused as the APD too; only the return code is checked here.
  EXPECT_EQ(setAttr(SQL_ATTR_APP_PARAM_DESC, reinterpret_cast<SQLULEN>(statement->getImpParamDesc())), SQL_ERROR);
  // None of the refused writes replaced the ARD.
  EXPECT_EQ(statement->getAppRowDesc(), statement->getImplicitAppRowDesc());
}

TEST_F(StatementAttributesTest, ApplicationDescriptorBecomesCurrentAndNullRestoresTheImplicitOne) {
  // An explicitly allocated descriptor on the same connection.
  auto mine = std::make_unique<Descriptor>(connection.get(), 0);
  ASSERT_EQ(setAttr(SQL_ATTR_APP_ROW_DESC, reinterpret_cast<SQLULEN>(mine.get())), SQL_SUCCESS);
  EXPECT_EQ(statement->getAppRowDesc(), mine.get());
  // Row-array attributes now land in the application's descriptor.
  ASSERT_EQ(setAttr(SQL_ATTR_ROW_ARRAY_SIZE, 5), SQL_SUCCESS);
  // The array size is stored in the ARD now in use, not in the implicit one.
  EXPECT_EQ(mine->getArraySize(), 5u);
  SQLPOINTER current = nullptr;
  // The get writes the descriptor handle into a pointer-sized variable, and it must be the very
  // object that was installed.
  ASSERT_EQ(statement->getStmtAttr(SQL_ATTR_APP_ROW_DESC, &current, 0, nullptr), SQL_SUCCESS);
  EXPECT_EQ(current, mine.get());

  // A null handle switches the statement back to its own implicit ARD.
  ASSERT_EQ(setAttr(SQL_ATTR_APP_ROW_DESC, 0), SQL_SUCCESS);
  EXPECT_EQ(statement->getAppRowDesc(), statement->getImplicitAppRowDesc());
  // The implicit descriptor can be installed explicitly as well; this is not the
  // automatic-descriptor refusal tested above.
  ASSERT_EQ(setAttr(SQL_ATTR_APP_ROW_DESC, reinterpret_cast<SQLULEN>(statement->getImplicitAppRowDesc())), SQL_SUCCESS);
}

// Freeing an application descriptor that statements still use must leave them on their implicit
// descriptors, never on a dangling pointer (checked under ASan in debug runs as well).
TEST_F(StatementAttributesTest, FreedApplicationDescriptorRevertsEveryStatementUsingIt) {
  // A second statement on the same connection, so a single descriptor can be shared by several
  // statements.
  auto other = std::make_unique<TestStatement>(connection.get());
  auto mine = std::make_unique<Descriptor>(connection.get(), 0);
  ASSERT_EQ(setAttr(SQL_ATTR_APP_ROW_DESC, reinterpret_cast<SQLULEN>(mine.get())), SQL_SUCCESS);
  ASSERT_EQ(setAttr(SQL_ATTR_APP_PARAM_DESC, reinterpret_cast<SQLULEN>(mine.get())), SQL_SUCCESS);
  // After this, mine is in use three times: as this statement's ARD and APD, and as the other
  // statement's APD.
  ASSERT_EQ(other->setStmtAttr(SQL_ATTR_APP_PARAM_DESC, mine.get(), 0), SQL_SUCCESS);
  // Replacing it on one statement's ARD keeps the association through its APD.
  ASSERT_EQ(setAttr(SQL_ATTR_APP_ROW_DESC, 0), SQL_SUCCESS);
  EXPECT_EQ(statement->getAppParamDesc(), mine.get());

  // Destroying the descriptor must move every remaining user back to its implicit descriptor,
  // including the other statement.
  mine.reset();
  EXPECT_EQ(statement->getAppRowDesc(), statement->getImplicitAppRowDesc());
  EXPECT_EQ(statement->getAppParamDesc(), statement->getImplicitAppParamDesc());
  EXPECT_EQ(other->getAppParamDesc(), other->getImplicitAppParamDesc());

  // And a statement freed first leaves no stale entry in the descriptor.
  auto again = std::make_unique<Descriptor>(connection.get(), 0);
  // The statement is destroyed before the descriptor, so destroying the descriptor afterwards must
  // not touch the freed statement.
  ASSERT_EQ(other->setStmtAttr(SQL_ATTR_APP_ROW_DESC, again.get(), 0), SQL_SUCCESS);
  other.reset();
  again.reset();
}

// With the connection's default async mode, turning async on is refused with HYC00 while turning
// it off is accepted.
TEST_F(StatementAttributesTest, AsyncEnableNeedsStatementLevelAsync) {
  EXPECT_EQ(setAttr(SQL_ATTR_ASYNC_ENABLE, SQL_ASYNC_ENABLE_ON), SQL_ERROR);
  EXPECT_EQ(firstState(), "HYC00");
  EXPECT_EQ(setAttr(SQL_ATTR_ASYNC_ENABLE, SQL_ASYNC_ENABLE_OFF), SQL_SUCCESS);
  // Once the connection reports statement-level async, the same request succeeds.
  connection->asyncMode = SQL_AM_STATEMENT;
  EXPECT_EQ(setAttr(SQL_ATTR_ASYNC_ENABLE, SQL_ASYNC_ENABLE_ON), SQL_SUCCESS);
  EXPECT_EQ(statement->getAsyncEnable(), static_cast<SQLUINTEGER>(SQL_ASYNC_ENABLE_ON));
  EXPECT_EQ(setAttr(SQL_ATTR_ASYNC_ENABLE, 5), SQL_SUCCESS);  // ignored
  // The out-of-range value 5 was accepted without changing the stored setting.
  EXPECT_EQ(statement->getAsyncEnable(), static_cast<SQLUINTEGER>(SQL_ASYNC_ENABLE_ON));
}

// Without bookmark persistence a fetch bookmark pointer can be set, but clearing it is refused,
// and the earlier pointer stays in place.
TEST_F(StatementAttributesTest, FetchBookmarkPointerCannotBeReplacedWithoutPersistence) {
  SQLLEN bookmark = 1;
  EXPECT_EQ(setAttr(SQL_ATTR_FETCH_BOOKMARK_PTR, reinterpret_cast<SQLULEN>(&bookmark)), SQL_SUCCESS);
  EXPECT_EQ(setAttr(SQL_ATTR_FETCH_BOOKMARK_PTR, 0), SQL_ERROR);
  EXPECT_EQ(firstState(), "HYC00");
  EXPECT_EQ(statement->getFetchBookmarkPtr(), &bookmark);
  EXPECT_EQ(setAttr(SQL_ATTR_USE_BOOKMARKS, SQL_UB_VARIABLE), SQL_ERROR);
  EXPECT_EQ(firstState(), "HYC00");

  // Once the connection reports SQL_BP_SCROLL, both the null pointer and variable bookmarks are
  // accepted.
  connection->bookmarkPersistence = SQL_BP_SCROLL;
  EXPECT_EQ(setAttr(SQL_ATTR_FETCH_BOOKMARK_PTR, 0), SQL_SUCCESS);
  EXPECT_EQ(setAttr(SQL_ATTR_USE_BOOKMARKS, SQL_UB_VARIABLE), SQL_SUCCESS);
}

// Each row: attribute, limits on the connection, value asked, value stored, whether it was changed.
using Limits = Connection::AttributeLimits;
// Pointers to members of Limits let one table drive different limit fields. A maximum of 0 means
// no limit (KeysetNoLimit, TimeoutNoLimits). changed selects both SQL_SUCCESS_WITH_INFO and 01S02.
struct ClampCase {
  const char* name;
  SQLINTEGER attribute;
  SQLUINTEGER Limits::*minimum;  // null when the attribute has no minimum
  SQLUINTEGER Limits::*maximum;
  SQLUINTEGER minValue;
  SQLUINTEGER maxValue;
  SQLULEN asked;
  SQLULEN stored;
  bool changed;
};

class AttributeClamping : public ::testing::TestWithParam<ClampCase>, public StatementFixture {};

TEST_P(AttributeClamping, ValuesOutsideTheConnectionLimitsAreClamped) {
  const ClampCase& c = GetParam();
  // The minimum is written only for attributes that have one; keyset rows leave it unset.
  if (c.minimum != nullptr) connection->limits.*(c.minimum) = c.minValue;
  connection->limits.*(c.maximum) = c.maxValue;
  EXPECT_EQ(setAttr(c.attribute, c.asked), c.changed ? SQL_SUCCESS_WITH_INFO : SQL_SUCCESS);
  EXPECT_EQ(firstState(), c.changed ? "01S02" : "");
  // Starting at zero means any bytes the get leaves unwritten read back as zero.
  SQLULEN value = 0;
  ASSERT_EQ(statement->getStmtAttr(c.attribute, &value, 0, nullptr), SQL_SUCCESS);
  if (c.attribute == SQL_ATTR_QUERY_TIMEOUT) value &= 0xFFFFFFFFu;  // reported in 32 bits
  EXPECT_EQ(value, c.stored);
}

// Worked values: MaxLengthBelowMin asks for 5 with limits 10 to 1000 and stores 10 with 01S02.
// MaxLengthZeroMeansNone asks for 0 and keeps 0 without info, so zero is exempt from the minimum.
// TimeoutAboveMax asks for 600 with a maximum of 60 and stores 60.
const ClampCase kClampCases[] = {
    {"KeysetAboveMax", SQL_ATTR_KEYSET_SIZE, nullptr, &Limits::maxKeysetSize, 0, 100, 500, 100, true},
    {"KeysetWithinMax", SQL_ATTR_KEYSET_SIZE, nullptr, &Limits::maxKeysetSize, 0, 100, 50, 50, false},
    {"KeysetNoLimit", SQL_ATTR_KEYSET_SIZE, nullptr, &Limits::maxKeysetSize, 0, 0, 500, 500, false},
    {"MaxLengthBelowMin", SQL_ATTR_MAX_LENGTH, &Limits::minMaxLength, &Limits::maxMaxLength, 10, 1000, 5, 10, true},
    {"MaxLengthAboveMax", SQL_ATTR_MAX_LENGTH, &Limits::minMaxLength, &Limits::maxMaxLength, 10, 1000, 5000, 1000,
     true},
    {"MaxLengthZeroMeansNone", SQL_ATTR_MAX_LENGTH, &Limits::minMaxLength, &Limits::maxMaxLength, 10, 1000, 0, 0,
     false},
    {"TimeoutBelowMin", SQL_ATTR_QUERY_TIMEOUT, &Limits::minQueryTimeout, &Limits::maxQueryTimeout, 5, 60, 1, 5, true},
    {"TimeoutAboveMax", SQL_ATTR_QUERY_TIMEOUT, &Limits::minQueryTimeout, &Limits::maxQueryTimeout, 5, 60, 600, 60,
     true},
    {"TimeoutNoLimits", SQL_ATTR_QUERY_TIMEOUT, &Limits::minQueryTimeout, &Limits::maxQueryTimeout, 0, 0, 30, 30,
     false},
};

// Rows are named by their own name field, as in the negotiation matrix.
INSTANTIATE_TEST_SUITE_P(Limits, AttributeClamping, ::testing::ValuesIn(kClampCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(StatementAttributesTest, SignExtendedAttributesRefuseValuesBeyondInt32) {
  // Each of these four attributes accepts at most INT32_MAX. 0x80000000, the first value past it,
  // is refused, as are all-ones, the 32-bit all-ones value, and a value with bit 40 set.
  for (SQLINTEGER attribute : {SQL_ATTR_MAX_ROWS, SQL_ATTR_MAX_LENGTH, SQL_ATTR_KEYSET_SIZE, SQL_ATTR_PARAMSET_SIZE}) {
    SCOPED_TRACE(attribute);
    for (SQLULEN bad : {SQLULEN{0x80000000u}, SQLULEN{0xFFFFFFFFu}, ~SQLULEN{0}, SQLULEN{1} << 40}) {
      EXPECT_EQ(setAttr(attribute, bad), SQL_ERROR);
      EXPECT_EQ(firstState(), "HY024");
    }
    // The largest accepted value is stored and read back unchanged through the full-width get.
    EXPECT_EQ(setAttr(attribute, INT32_MAX), SQL_SUCCESS);
    SQLULEN value = 0;
    ASSERT_EQ(statement->getStmtAttr(attribute, &value, 0, nullptr), SQL_SUCCESS);
    EXPECT_EQ(value, static_cast<SQLULEN>(INT32_MAX));
  }
}

TEST_F(StatementAttributesTest, EmptyRowsetsAndParameterSetsAreRefused) {
  // A zero row array size or parameter set size is refused with HY024, both under the ODBC 3 names
  // and under the older rowset size name.
  for (SQLINTEGER attribute : {SQL_ATTR_ROW_ARRAY_SIZE, SQL_ROWSET_SIZE, SQL_ATTR_PARAMSET_SIZE}) {
    SCOPED_TRACE(attribute);
    EXPECT_EQ(setAttr(attribute, 0), SQL_ERROR);
    EXPECT_EQ(firstState(), "HY024");
  }
  // The refusals left both sizes at their default of 1.
  EXPECT_EQ(statement->getRowArraySize(), 1u);
  EXPECT_EQ(statement->getParamsetSize(), 1u);
}

// The row array size, bind type and bind offset go to the ARD; the row status and rows-fetched
// pointers go to the IRD; the parameter set size goes to the APD; the parameter status and
// processed pointers go to the IPD. The same buffers are reused because only pointer identity is
// checked.
TEST_F(StatementAttributesTest, DescriptorBackedAttributesLandInTheirDescriptors) {
  SQLLEN offset = 0;
  SQLUSMALLINT statuses[4] = {};
  SQLULEN processed = 0;
  ASSERT_EQ(setAttr(SQL_ATTR_ROW_ARRAY_SIZE, 4), SQL_SUCCESS);
  ASSERT_EQ(setAttr(SQL_ATTR_ROW_BIND_TYPE, 24), SQL_SUCCESS);
  ASSERT_EQ(setAttr(SQL_ATTR_ROW_BIND_OFFSET_PTR, reinterpret_cast<SQLULEN>(&offset)), SQL_SUCCESS);
  ASSERT_EQ(setAttr(SQL_ATTR_ROW_STATUS_PTR, reinterpret_cast<SQLULEN>(statuses)), SQL_SUCCESS);
  ASSERT_EQ(setAttr(SQL_ATTR_ROWS_FETCHED_PTR, reinterpret_cast<SQLULEN>(&processed)), SQL_SUCCESS);
  ASSERT_EQ(setAttr(SQL_ATTR_PARAMSET_SIZE, 3), SQL_SUCCESS);
  ASSERT_EQ(setAttr(SQL_ATTR_PARAM_STATUS_PTR, reinterpret_cast<SQLULEN>(statuses)), SQL_SUCCESS);
  ASSERT_EQ(setAttr(SQL_ATTR_PARAMS_PROCESSED_PTR, reinterpret_cast<SQLULEN>(&processed)), SQL_SUCCESS);

  // These pointers are taken once and are reused below, since no write here replaces the ARD or
  // the APD.
  Descriptor* ard = statement->getAppRowDesc();
  Descriptor* apd = statement->getAppParamDesc();
  EXPECT_EQ(ard->getArraySize(), 4u);
  EXPECT_EQ(ard->getBindType(), 24);
  EXPECT_EQ(ard->getBindOffsetPtr(), &offset);
  EXPECT_EQ(statement->getImpRowDesc()->getArrayStatusPtr(), statuses);
  EXPECT_EQ(statement->getImpRowDesc()->getRowsProcessedPtr(), &processed);
  EXPECT_EQ(apd->getArraySize(), 3u);
  EXPECT_EQ(statement->getImpParamDesc()->getArrayStatusPtr(), statuses);
  EXPECT_EQ(statement->getImpParamDesc()->getRowsProcessedPtr(), &processed);

  // The ODBC 2 name of the rowset size sets and reads the same size, in the full width of SQLULEN.
  SQLULEN rowsetSize = ~SQLULEN{0};
  ASSERT_EQ(setAttr(SQL_ROWSET_SIZE, 6), SQL_SUCCESS);
  EXPECT_EQ(ard->getArraySize(), 6u);
  ASSERT_EQ(statement->getStmtAttr(SQL_ROWSET_SIZE, &rowsetSize, 0, nullptr), SQL_SUCCESS);
  EXPECT_EQ(rowsetSize, 6u);
  // Setting the ODBC 3 name changes what the older name reads, so both names share one stored
  // size.
  ASSERT_EQ(setAttr(SQL_ATTR_ROW_ARRAY_SIZE, 9), SQL_SUCCESS);
  ASSERT_EQ(statement->getStmtAttr(SQL_ROWSET_SIZE, &rowsetSize, 0, nullptr), SQL_SUCCESS);
  EXPECT_EQ(rowsetSize, 9u);
}

TEST_F(StatementAttributesTest, GetReportsThirtyTwoBitAttributesInThirtyTwoBits) {
  ASSERT_EQ(setAttr(SQL_ATTR_NOSCAN, SQL_NOSCAN_ON), SQL_SUCCESS);
  SQLULEN value = ~SQLULEN{0};
  SQLINTEGER length = -1;
  // NOSCAN is a 32-bit attribute, so only the lower half of the all-ones variable is written, and
  // the length output reports 0.
  ASSERT_EQ(statement->getStmtAttr(SQL_ATTR_NOSCAN, &value, 0, &length), SQL_SUCCESS);
  EXPECT_EQ(value & 0xFFFFFFFFu, static_cast<SQLULEN>(SQL_NOSCAN_ON));
  EXPECT_EQ(value >> 32, 0xFFFFFFFFu);  // upper half untouched
  EXPECT_EQ(length, 0);

  SQLULEN retrieve = 0;
  // RETRIEVE_DATA reads back SQL_RD_ON although the test never set it.
  ASSERT_EQ(statement->getStmtAttr(SQL_ATTR_RETRIEVE_DATA, &retrieve, 0, nullptr), SQL_SUCCESS);
  EXPECT_EQ(retrieve, static_cast<SQLULEN>(SQL_RD_ON));
}

// An attribute the driver does not know is refused on the set as on the get: a set that succeeded
// would promise a value the get cannot give, and a get's success would have the client read
// whatever its variable held. The connection's access mode, which some clients set on statements,
// is still taken (and ignored) on the set; the get has no value of it to give.
TEST_F(StatementAttributesTest, UnknownAttributesAreRefusedBothWays) {
  // The access mode is accepted on the statement even though the value is not a valid mode.
  EXPECT_EQ(setAttr(SQL_ATTR_ACCESS_MODE, 42), SQL_SUCCESS);
  // Attribute codes the driver does not recognise as statement attributes; both directions must
  // refuse them with HY092.
  for (SQLINTEGER attribute : {SQLINTEGER{13}, SQLINTEGER{12345}, SQLINTEGER{99999}}) {
    SCOPED_TRACE(attribute);
    EXPECT_EQ(setAttr(attribute, 42), SQL_ERROR);
    EXPECT_EQ(firstState(), "HY092");
    // A sentinel value, so any write to the variable by the failed get would be detected.
    SQLULEN value = 0xABCD;
    SQLINTEGER length = -1;
    EXPECT_EQ(statement->getStmtAttr(attribute, &value, 0, &length), SQL_ERROR);
    EXPECT_EQ(firstState(), "HY092");
    EXPECT_EQ(value, 0xABCDu);
  }
  // A recognised attribute with a null value pointer still succeeds.
  EXPECT_EQ(statement->getStmtAttr(SQL_ATTR_NOSCAN, nullptr, 0, nullptr), SQL_SUCCESS);
}

TEST_F(StatementAttributesTest, RowNumberIsZeroWithoutARowAndDescriptorsAreReported) {
  // Set to 99 beforehand so the check proves that the get wrote 0 rather than leaving the variable
  // alone.
  SQLULEN row = 99;
  ASSERT_EQ(statement->getStmtAttr(SQL_ATTR_ROW_NUMBER, &row, 0, nullptr), SQL_SUCCESS);
  EXPECT_EQ(row, 0u);
  SQLPOINTER ird = nullptr;
  SQLPOINTER ipd = nullptr;
  ASSERT_EQ(statement->getStmtAttr(SQL_ATTR_IMP_ROW_DESC, &ird, 0, nullptr), SQL_SUCCESS);
  ASSERT_EQ(statement->getStmtAttr(SQL_ATTR_IMP_PARAM_DESC, &ipd, 0, nullptr), SQL_SUCCESS);
  // The reported handles are the statement's own implementation descriptors.
  EXPECT_EQ(ird, statement->getImpRowDesc());
  EXPECT_EQ(ipd, statement->getImpParamDesc());
}

TEST_F(StatementAttributesTest, CursorAttributesFollowTheCursorType) {
  connection->caps = caps(0x1F, 0x01, kRO);
  // Only entry 3 differs from the others, so the value read after choosing a static cursor shows
  // which entry that cursor type uses.
  connection->caps->attributes2[3] = kRO | kLock;
  ASSERT_EQ(setAttr(SQL_ATTR_CURSOR_TYPE, SQL_CURSOR_STATIC), SQL_SUCCESS);
  EXPECT_EQ(statement->getCursorAttributes2(), kRO | kLock);
  ASSERT_EQ(setAttr(SQL_ATTR_CURSOR_TYPE, SQL_CURSOR_FORWARD_ONLY), SQL_SUCCESS);
  // Switching back to forward-only reads the shared read-only mask again, so the attributes are
  // looked up from the current cursor type each time.
  EXPECT_EQ(statement->getCursorAttributes2(), kRO);
}

}  // namespace
}  // namespace tarnwell::test
