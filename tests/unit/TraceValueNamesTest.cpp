/*
 * Unit tests for the trace value formatters, which turn ODBC codes, flags, lengths and attribute
 * values into readable trace text. Lookups go through tables of TraceValueName pairs: valueName
 * takes the first matching entry, flagNames joins every entry whose bits meet the mask, and the
 * per-API formatters build on these with their own fallbacks. Value and output formatters choose
 * how to read the argument by attribute or field: as an integer carried in the pointer, as a
 * pointed-to variable of that field's width, or as narrow or wide text.
 */
#include <cstdint>
#include <string>
#include <gtest/gtest.h>

#include "framework/handles/AttributeTable.h"
#include "framework/trace/TraceValueNames.h"

namespace tarnwell {
namespace {

// A local table with a duplicated value, a zero entry and a two-bit entry, to expose the
// tie-breaking and flag rules.
constexpr TraceValueName kShared[] = {
    {1, "FIRST_ONE"}, {1, "SECOND_ONE"}, {0, "ZERO"}, {6, "SIX_BOTH_BITS"}, {8, "EIGHT"}};

TEST(TraceValueName, FirstEntryWinsAndUnknownShowsDecimal) {
  EXPECT_EQ(valueName(1, kShared), "FIRST_ONE");
  EXPECT_EQ(valueName(0, kShared), "ZERO");
  EXPECT_EQ(valueName(-7, kShared), "unknown (-7)");
}

TEST(TraceValueName, FlagNamesCombineBitsInTableOrder) {
  struct Case {
    std::int32_t mask;
    const char* expected;
  };
  const Case cases[] = {
      {0, "0"},                       // a zero entry is never named
      {1, "FIRST_ONE | SECOND_ONE"},  // both entries of a shared bit
      {4, "SIX_BOTH_BITS"},           // one bit of a multi-bit entry names it
      {9, "FIRST_ONE | SECOND_ONE | EIGHT"},
      {16, "16"},  // no entry: the mask in decimal
      {-1, "FIRST_ONE | SECOND_ONE | SIX_BOTH_BITS | EIGHT"},
  };
  // -1 has every bit set, so it lists every nonzero entry, in table order.
  for (const Case& c : cases) {
    EXPECT_EQ(flagNames(c.mask, kShared), c.expected) << c.mask;
  }
  // 10 sets the bits 2 and 8, which name two isolation levels in the real table.
  EXPECT_EQ(flagNames(10, txnIsolationNames()), "SQL_TXN_READ_COMMITTED | SQL_TXN_SERIALIZABLE");
  EXPECT_EQ(flagNames(0, txnIsolationNames()), "0");
  EXPECT_EQ(flagNames(16, txnIsolationNames()), "16");
}

TEST(TraceValueNames, NameFormatters) {
  struct Case {
    std::string actual;
    const char* expected;
  };
  // Most formatters fall back to "unknown (n)", but connectAttributeName shows an unnamed
  // attribute as its bare decimal.
  const Case cases[] = {
      {returnCodeName(5), "unknown (5)"},
      {returnCodeName(100), "SQL_NO_DATA"},
      {returnCodeName(-2), "SQL_INVALID_HANDLE"},
      {cTypeName(-27), "SQL_C_UBIGINT"},
      {cTypeName(-2), "SQL_C_BINARY"},
      {cTypeName(99), "SQL_C_DEFAULT"},
      {sqlTypeName(-9), "SQL_WVARCHAR"},
      {sqlTypeName(93), "SQL_TYPE_TIMESTAMP"},
      {sqlTypeName(-11), "SQL_GUID"},
      {sqlTypeOrAllName(0), "SQL_ALL_TYPES"},
      {sqlTypeOrAllName(4), "SQL_INTEGER"},
      {driverCompletionName(static_cast<SQLUSMALLINT>(65535)), "unknown (65535)"},
      {handleTypeName(static_cast<SQLSMALLINT>(-1)), "unknown (-1)"},
      {handleTypeName(3), "SQL_HANDLE_STMT"},
      {connectAttributeName(1057), "1057"},
      {connectAttributeName(1224), "SQL_COPT_SS_MARS_ENABLED"},
      {connectAttributeName(108), "SQL_ATTR_TXN_ISOLATION"},
      {statementAttributeName(9), "SQL_ROWSET_SIZE"},
      {statementAttributeName(27), "SQL_ATTR_ROW_ARRAY_SIZE"},
      {descriptorFieldName(9), "SQL_COLUMN_MONEY"},
      {descriptorFieldName(1011), "SQL_DESC_NAME"},
      {diagIdentifierName(-1249), "SQL_DIAG_CURSOR_ROW_COUNT"},
      {fetchOrientationName(8), "SQL_FETCH_BOOKMARK"},
      {freeStmtOptionName(3), "SQL_RESET_PARAMS"},
      {setPosOperationName(4), "unknown (4)"},
      {bulkOperationName(4), "SQL_ADD"},
      {nullableName(2), "SQL_NULLABLE_UNKNOWN"},
      {parameterTypeName(4), "SQL_PARAM_OUTPUT"},
      {scopeName(2), "SQL_SCOPE_SESSION"},
      {accuracyName(0), "SQL_QUICK"},
      {indexUniquenessName(1), "SQL_INDEX_ALL"},
      {envAttributeName(10001), "SQL_ATTR_OUTPUT_NTS"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.actual, c.expected);
  }
}

TEST(TraceValueNames, ScalarTexts) {
  // lengthText names SQL_NTS; attributeLengthText leaves -3 as a number and names the SQL_IS_ size
  // markers instead.
  EXPECT_EQ(lengthText(-3), "SQL_NTS");
  EXPECT_EQ(lengthText(12), "12");
  EXPECT_EQ(attributeLengthText(-3), "-3");
  EXPECT_EQ(attributeLengthText(-4), "SQL_IS_POINTER");
  EXPECT_EQ(attributeLengthText(-8), "SQL_IS_SMALLINT");
  // pointerText uses a 0x prefix and 16 digits, unlike trace::hex, which has no prefix.
  EXPECT_EQ(pointerText(std::uintptr_t{0xABCDEF}), "0x0000000000ABCDEF");
  EXPECT_EQ(pointerText(nullptr), "0x0000000000000000");
  // Quotes and backslashes inside the text are kept as they are; only the surrounding quotes are
  // added.
  EXPECT_EQ(quotedText("say \"hi\"\\"), "\"say \"hi\"\\\"");
  EXPECT_EQ(quotedText(nullptr), "NULL");
  const std::int32_t number = -42;
  EXPECT_EQ(intPointerText(&number), "-42");
  EXPECT_EQ(intPointerText(nullptr), "NULL");
  const SQLSMALLINT small = -3;
  EXPECT_EQ(smallIntPointerText(&small), "-3");
}

TEST(TraceValueNames, LengthIndicatorText) {
  struct Case {
    SQLLEN value;
    const char* expected;
  };
  const Case cases[] = {
      {SQL_NULL_DATA, "SQL_NULL_DATA"},
      {SQL_DATA_AT_EXEC, "SQL_DATA_AT_EXEC"},
      {SQL_NTS, "SQL_NTS"},
      {SQL_NO_TOTAL, "SQL_NO_TOTAL"},
      {SQL_COLUMN_IGNORE, "SQL_COLUMN_IGNORE"},
      {SQL_LEN_DATA_AT_EXEC(10), "SQL_LEN_DATA_AT_EXEC( 10 )"},
      {-5, "SQL_LEN_DATA_AT_EXEC( -95 )"},
      {0, "0"},
      {5000000000LL, "5000000000"},
  };
  // Named constants print by name; a negative such as -5 that matches none of them is read back
  // through SQL_LEN_DATA_AT_EXEC(n) = -n - 100, giving -(-5) - 100 = -95, and 5000000000 shows the
  // full SQLLEN is printed.
  for (const Case& c : cases) {
    EXPECT_EQ(lengthIndicatorText(&c.value), c.expected) << c.value;
  }
  EXPECT_EQ(lengthIndicatorText(nullptr), "NULL");
  // A small number in place of a pointer is shown, never dereferenced.
  EXPECT_EQ(lengthIndicatorText(reinterpret_cast<const SQLLEN*>(std::uintptr_t{40})), "40");
  // What a bind hands over is read only where memory is: a relative address (one that a bind
  // offset set later completes) is no fault.
  const SQLLEN nts = SQL_NTS;
  EXPECT_EQ(boundLengthIndicatorText(&nts), "SQL_NTS");
  // Unlike lengthIndicatorText, this one reports an address it cannot read as "unreadable" instead
  // of reading it; small numbers still print as numbers, and null as NULL.
  EXPECT_EQ(boundLengthIndicatorText(reinterpret_cast<const SQLLEN*>(std::uintptr_t{0x2001e})), "unreadable");
  EXPECT_EQ(boundLengthIndicatorText(reinterpret_cast<const SQLLEN*>(std::uintptr_t{40})), "40");
  EXPECT_EQ(boundLengthIndicatorText(nullptr), "NULL");
}

// ODBC setters pass integer attribute values in the pointer argument itself, so the cases build
// such pointers from plain numbers.
SQLPOINTER asPointer(std::intptr_t value) { return reinterpret_cast<SQLPOINTER>(value); }

TEST(TraceValueNames, AttributeValueTexts) {
  char catalog[] = "sales";
  struct Case {
    std::string actual;
    const char* expected;
  };
  // Enumerated values print by name, counts in decimal, pointer-valued attributes such as
  // SQL_ATTR_QUIET_MODE and SQL_ATTR_ROW_STATUS_PTR in 0x hex, text attributes as the pointed-to
  // string, and unknown attributes as a fixed phrase for each handle kind.
  const Case cases[] = {
      {envAttributeValueText(SQL_ATTR_ODBC_VERSION, asPointer(3)), "SQL_OV_ODBC3"},
      {envAttributeValueText(SQL_ATTR_OUTPUT_NTS, asPointer(1)), "SQL_TRUE"},
      {envAttributeValueText(99, asPointer(1)), "unknown env attribute"},
      {connectAttributeValueText(1057, asPointer(1)), "SQL_TRUE"},
      {connectAttributeValueText(SQL_ATTR_ACCESS_MODE, asPointer(1)), "SQL_MODE_READ_ONLY"},
      {connectAttributeValueText(SQL_ATTR_AUTOCOMMIT, asPointer(0)), "SQL_AUTOCOMMIT_OFF"},
      {connectAttributeValueText(SQL_ATTR_LOGIN_TIMEOUT, asPointer(30)), "30"},
      {connectAttributeValueText(SQL_ATTR_CURRENT_CATALOG, catalog), "sales"},
      {connectAttributeValueText(SQL_ATTR_CURRENT_CATALOG, nullptr), "NULL"},
      {connectAttributeValueText(SQL_ATTR_TXN_ISOLATION, asPointer(10)),
       "SQL_TXN_READ_COMMITTED | SQL_TXN_SERIALIZABLE"},
      {connectAttributeValueText(SQL_ATTR_QUIET_MODE, asPointer(0x10)), "0x0000000000000010"},
      {connectAttributeValueText(1224, asPointer(1)), "SQL_MARS_ENABLED_YES"},
      {connectAttributeValueText(4242, asPointer(1)), "unknown connect attribute"},
      {statementAttributeValueText(SQL_ATTR_ROW_BIND_TYPE, asPointer(0)), "SQL_BIND_BY_COLUMN"},
      {statementAttributeValueText(SQL_ATTR_ROW_BIND_TYPE, asPointer(24)), "24"},
      {statementAttributeValueText(SQL_ATTR_CURSOR_TYPE, asPointer(1)), "SQL_CURSOR_KEYSET_DRIVEN"},
      {statementAttributeValueText(SQL_ATTR_USE_BOOKMARKS, asPointer(2)), "SQL_UB_VARIABLE"},
      {statementAttributeValueText(SQL_ATTR_CURSOR_SENSITIVITY, asPointer(2)), "SQL_SENSITIVE"},
      {statementAttributeValueText(SQL_ATTR_ROW_ARRAY_SIZE, asPointer(100)), "100"},
      {statementAttributeValueText(SQL_ATTR_ROW_STATUS_PTR, asPointer(0x1234)), "0x0000000000001234"},
      {statementAttributeValueText(SQL_ATTR_PARAM_BIND_TYPE, asPointer(0)), "SQL_PARAM_BIND_BY_COLUMN"},
      {statementAttributeValueText(777, asPointer(0)), "unknown statement attribute"},
      {descriptorFieldValueText(SQL_DESC_BIND_TYPE, asPointer(0)), "SQL_PARAM_BIND_BY_COLUMN"},
      {descriptorFieldValueText(SQL_DESC_BIND_TYPE, asPointer(24)), "24"},
      {descriptorFieldValueText(SQL_DESC_CONCISE_TYPE, asPointer(12)), "SQL_VARCHAR"},
      {descriptorFieldValueText(SQL_DESC_DATETIME_INTERVAL_CODE, asPointer(3)), "SQL_CODE_TIMESTAMP"},
      {descriptorFieldValueText(SQL_DESC_SEARCHABLE, asPointer(3)), "SQL_PRED_SEARCHABLE"},
      {descriptorFieldValueText(SQL_DESC_UPDATABLE, asPointer(2)), "SQL_ATTR_READWRITE_UNKNOWN"},
      {descriptorFieldValueText(SQL_DESC_PRECISION, asPointer(0x1FFFF)), "-1"},
      {descriptorFieldValueText(SQL_DESC_NAME, catalog), "sales"},
      {descriptorFieldValueText(SQL_DESC_ALLOC_TYPE, asPointer(2)), "SQL_DESC_ALLOC_USER"},
      {descriptorFieldValueText(555, asPointer(2)), "unknown descriptor field"},
  };
  // A bind type of 0 is named, and any other value, a row size, prints as decimal;
  // SQL_DESC_PRECISION keeps only the low 16 bits as a signed value, so 0x1FFFF becomes 0xFFFF,
  // that is -1.
  for (const Case& c : cases) {
    EXPECT_EQ(c.actual, c.expected);
  }
}

TEST(TraceValueNames, OutputTextsReadTheClientVariable) {
  // Output texts read the variable the driver filled, so a null pointer prints NULL rather than
  // being read.
  const SQLINTEGER version = 3;
  EXPECT_EQ(envAttributeOutputText(SQL_ATTR_ODBC_VERSION, &version), "SQL_OV_ODBC3");
  EXPECT_EQ(envAttributeOutputText(SQL_ATTR_ODBC_VERSION, nullptr), "NULL");

  const SQLUINTEGER autocommit = SQL_AUTOCOMMIT_ON;
  EXPECT_EQ(connectAttributeOutputText(SQL_ATTR_AUTOCOMMIT, &autocommit), "SQL_AUTOCOMMIT_ON");
  const char catalog[] = "db1";
  EXPECT_EQ(connectAttributeOutputText(SQL_ATTR_CURRENT_CATALOG, catalog), "db1");

  const SQLULEN cursorType = SQL_CURSOR_STATIC;
  EXPECT_EQ(statementAttributeOutputText(SQL_ATTR_CURSOR_TYPE, &cursorType), "SQL_CURSOR_STATIC");

  // A 16-bit field is read as 16 bits: the bytes after it are not the client's.
  struct {
    SQLSMALLINT nullable = SQL_NULLABLE;
    SQLSMALLINT junk = 0x7777;
  } narrow;
  EXPECT_EQ(descriptorFieldOutputText(SQL_DESC_NULLABLE, &narrow.nullable), "SQL_NULLABLE");
  const SQLLEN octetLength = 5000000000LL;
  // The expected text comes from traceNumber on the same value, so this checks that the whole
  // SQLLEN is read: 5000000000 does not fit in 32 bits.
  EXPECT_EQ(descriptorFieldOutputText(SQL_DESC_OCTET_LENGTH, &octetLength), traceNumber(5000000000LL));
  EXPECT_EQ(descriptorFieldOutputText(SQL_DESC_NULLABLE, nullptr), "NULL");

  const SQLINTEGER native = -77;
  const SQLLEN rowCount = 12;
  const SQLSMALLINT returnCode = 1;
  // diagInfoText reads each identifier at its own width: 32 bits for the native code, SQLLEN for
  // the row count, 16 bits for the return code, and text for the SQLSTATE.
  EXPECT_EQ(diagInfoText(SQL_DIAG_NATIVE, &native), "-77");
  EXPECT_EQ(diagInfoText(SQL_DIAG_ROW_COUNT, &rowCount), "12");
  EXPECT_EQ(diagInfoText(SQL_DIAG_RETURNCODE, &returnCode), "1");
  EXPECT_EQ(diagInfoText(SQL_DIAG_SQLSTATE, "HY000"), "HY000");
  EXPECT_EQ(diagInfoText(SQL_DIAG_MESSAGE_TEXT, nullptr), "NULL");
  EXPECT_EQ(diagInfoText(99, &native), "unknown diag info");
}

TEST(TraceValueNames, WideTextsAreConvertedAndShownLikeNarrowOnes) {
  const char16_t wide[] = u"caf\u00e9 \"x\"";
  const auto* text = reinterpret_cast<const SQLWCHAR*>(wide);
  // The UTF-16 text is converted to UTF-8, so the non-ASCII character becomes two bytes, and the
  // inner quotes stay unescaped as in quotedText.
  EXPECT_EQ(quotedWideText(text), "\"caf\xC3\xA9 \"x\"\"");
  EXPECT_EQ(quotedWideText(nullptr), "NULL");
  EXPECT_EQ(connectAttributeValueTextW(SQL_ATTR_CURRENT_CATALOG, const_cast<SQLWCHAR*>(text)), "caf\xC3\xA9 \"x\"");
  EXPECT_EQ(connectAttributeOutputTextW(SQL_ATTR_TRACEFILE, text), "caf\xC3\xA9 \"x\"");
  // For attributes that are not text, the wide variant gives the same names as the narrow one.
  EXPECT_EQ(connectAttributeValueTextW(SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(1)), "SQL_AUTOCOMMIT_ON");
  EXPECT_EQ(descriptorFieldValueTextW(SQL_DESC_LABEL, const_cast<SQLWCHAR*>(text)), "caf\xC3\xA9 \"x\"");
  EXPECT_EQ(descriptorFieldOutputTextW(SQL_DESC_TABLE_NAME, text), "caf\xC3\xA9 \"x\"");
  EXPECT_EQ(descriptorFieldOutputTextW(SQL_DESC_TABLE_NAME, nullptr), "NULL");
  const SQLSMALLINT type = SQL_WCHAR;
  EXPECT_EQ(descriptorFieldOutputTextW(SQL_DESC_TYPE, &type), "SQL_WCHAR");
}

}  // namespace
}  // namespace tarnwell
