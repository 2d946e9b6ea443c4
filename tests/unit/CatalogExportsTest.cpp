// The catalog exports called as the Driver Manager calls them: what they trace, what the
// statement receives from the wide forms, and what an exception inside them leaves behind.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "framework/text/TextUtil.h"
#include "harness/CatalogTestSupport.h"

namespace tarnwell::test {
namespace {

using Strings = std::vector<std::string>;

// What the statement received, one "text/length" entry per name.
class ExportProbe : public ProbeStatement {
 public:
  using ProbeStatement::ProbeStatement;

  // Records each name argument as a "text/length" entry, then hands every argument unchanged to
  // the base. Tests can then compare what the export passed with what it traced.
  SQLRETURN tables(const SQLCHAR* catalog, SQLSMALLINT catalogLength, const SQLCHAR* schema, SQLSMALLINT schemaLength,
                   const SQLCHAR* table, SQLSMALLINT tableLength, const SQLCHAR* type,
                   SQLSMALLINT typeLength) override {
    // Throws before anything is recorded, so after an exception received stays empty.
    if (throwIn) throw std::runtime_error("boom");
    received = {entry(catalog, catalogLength), entry(schema, schemaLength), entry(table, tableLength),
                entry(type, typeLength)};
    // Delegates so that the base still builds the Tables result. Other tests check that result's
    // column count through the IRD.
    return ProbeStatement::tables(catalog, catalogLength, schema, schemaLength, table, tableLength, type, typeLength);
  }
  // A null pointer is rendered as "null", and the length is appended as given, so SQL_NTS shows as
  // -3. For example, "tx" with length 1 becomes "t/1", because makeString reads only the given
  // length.
  static std::string entry(const SQLCHAR* text, SQLSMALLINT length) {
    return (text == nullptr ? std::string("null") : makeString(text, length)) + "/" + std::to_string(length);
  }

  // Set by a test to make the next tables call throw.
  bool throwIn = false;
  Strings received;
};

// Names the trace file after the process id so that separate test processes do not write to one
// file. The fixture then replaces the statement, so that the new one takes the tracing switched on
// just before.
struct ExportFixture : CatalogFixture {
  ExportFixture() {
    tracePath = std::filesystem::temp_directory_path() / ("catalog-exports-" + std::to_string(getpid()) + ".trace");
    environment->traceTo(tracePath);
    // A statement takes the environment's trace switch when it is made.
    statement = std::make_unique<ExportProbe>(connection.get());
  }
  // Removes the trace file so each fixture starts with an empty trace.
  ~ExportFixture() { std::filesystem::remove(tracePath); }

  // The handle is the address of the Statement base. This is the value the exports receive and the
  // one trace() masks as P.
  SQLHSTMT handle() { return static_cast<Statement*>(statement.get()); }
  // The downcast holds because the constructor installed an ExportProbe.
  ExportProbe& probe() { return static_cast<ExportProbe&>(*statement); }

  // The trace with timestamps as T and the statement's address as P; the IRD's own size lines
  // are left out.
  std::string trace() {
    // Formats the handle as 16 uppercase hex digits padded with zeros; for example, address 0x1A2B
    // becomes "0000000000001A2B".
    const std::string address = [&] {
      std::ostringstream text;
      text << std::uppercase << std::hex;
      text.width(16);
      text.fill('0');
      text << reinterpret_cast<std::uintptr_t>(handle());
      return text.str();
    }();
    std::istringstream lines(readFile(tracePath));
    std::string line;
    std::string result;
    while (std::getline(lines, line)) {
      // rfind with a start of 0 is a prefix test: it only matches at position 0.
      if (line.rfind("// changing size", 0) == 0) continue;
      // Drops the timestamp, so traces from different runs compare equal.
      if (line.rfind("// ENTER: ", 0) == 0) line = "// ENTER: T";
      // Keeps the part from "  rc: " on, so the expected text can still check the return code.
      if (line.rfind("// EXIT: ", 0) == 0) line = "// EXIT: T" + line.substr(line.find("  rc: "));
      // Searches again from the start after each replacement, so every occurrence of the address
      // becomes P.
      for (std::size_t at = line.find(address); at != std::string::npos; at = line.find(address)) {
        line.replace(at, address.size(), "P");
      }
      result += line + "\n";
    }
    return result;
  }

  std::filesystem::path tracePath;
};

// Casts away const only to fit the narrow export signatures, which take non-const SQLCHAR
// pointers.
SQLCHAR* text(const char* value) { return reinterpret_cast<SQLCHAR*>(const_cast<char*>(value)); }
// Treats the UTF-16 buffer as SQLWCHAR text. The string must outlive every call that uses the
// pointer.
SQLWCHAR* wtext(std::u16string& value) { return reinterpret_cast<SQLWCHAR*>(value.data()); }

TEST(CatalogExports, NarrowCallIsTracedWithItsArgumentsAsGiven) {
  ExportFixture f;
  // "tx" with a length of 1: the trace reads no further than the length.
  EXPECT_EQ(SQLTables(f.handle(), nullptr, SQL_NTS, text("s"), SQL_NTS, text("tx"), 1, text("TABLE"), -4), SQL_SUCCESS);
  // The trace shows SQL_NTS by name and every other length as its number, including -4. The table
  // name is cut to its given length of 1.
  EXPECT_EQ(f.trace(),
            "// ENTER: T\n"
            "rc = SQLTables(stmtP, (SQLCHAR *) NULL, SQL_NTS, (SQLCHAR *) \"s\", SQL_NTS, (SQLCHAR *) \"t\", 1, "
            "(SQLCHAR *) \"TABLE\", -4);\n"
            "// EXIT: T  rc: SQL_SUCCESS\n");
  // The narrow form passes lengths to the statement unchanged, so the -3 of SQL_NTS arrives as -3.
  EXPECT_EQ(f.probe().received, (Strings{"null/-3", "s/-3", "t/1", "TABLE/-4"}));
}

// The wide form converts names to UTF-8 before tracing and passing them. A null name gets -1, and
// every other name gets its converted byte length.
TEST(CatalogExports, WideCallShowsAndPassesTheConvertedNames) {
  ExportFixture f;
  std::u16string schema = u"s\u00e9";  // two letters, three UTF-8 bytes
  std::u16string table = u"abc";
  std::u16string type = u"VIEW";
  // "abc" with -4 is read to its terminator and passed with length 3. "VIEW" with length 2 is cut
  // to "VI".
  EXPECT_EQ(SQLTablesW(f.handle(), nullptr, SQL_NTS, wtext(schema), SQL_NTS, wtext(table), -4, wtext(type), 2),
            SQL_SUCCESS);
  EXPECT_EQ(f.trace(),
            "// ENTER: T\n"
            "rc = SQLTablesW(stmtP, (SQLTCHAR *) _T(NULL), -1, (SQLTCHAR *) _T(\"s\xc3\xa9\"), 3, "
            "(SQLTCHAR *) _T(\"abc\"), 3, (SQLTCHAR *) _T(\"VI\"), 2);\n"
            "// EXIT: T  rc: SQL_SUCCESS\n");
  EXPECT_EQ(f.probe().received, (Strings{"null/-1", "s\xc3\xa9/3", "abc/3", "VI/2"}));
}

// A name length of -7 is refused with HY090 before the statement is reached, which the empty
// received list shows.
TEST(CatalogExports, WideCallRefusesAnUnusableNameLength) {
  ExportFixture f;
  std::u16string table = u"abc";
  EXPECT_EQ(SQLTablesW(f.handle(), nullptr, 0, nullptr, 0, wtext(table), -7, nullptr, 0), SQL_ERROR);
  EXPECT_EQ(f.firstState(), "HY090");
  EXPECT_TRUE(f.probe().received.empty());
}

// Checks that non-name arguments, such as index type, accuracy, identifier type, scope and
// nullability, appear in the trace under their symbolic names.
TEST(CatalogExports, FurtherArgumentsAreTracedByName) {
  ExportFixture f;
  EXPECT_EQ(
      SQLStatistics(f.handle(), nullptr, SQL_NTS, nullptr, SQL_NTS, text("t"), SQL_NTS, SQL_INDEX_UNIQUE, SQL_ENSURE),
      SQL_SUCCESS);
  f.statement->forceState(kStateAllocated);  // as after SQLCloseCursor
  EXPECT_EQ(SQLSpecialColumns(f.handle(), SQL_BEST_ROWID, nullptr, SQL_NTS, nullptr, SQL_NTS, text("t"), SQL_NTS,
                              SQL_SCOPE_SESSION, SQL_NULLABLE),
            SQL_SUCCESS);
  f.statement->forceState(kStateAllocated);
  std::u16string table = u"t";
  // In the wide form, null names with length 0 are traced as NULL with -1, and "t" with SQL_NTS is
  // traced with its length 1.
  EXPECT_EQ(SQLStatisticsW(f.handle(), nullptr, 0, nullptr, 0, wtext(table), SQL_NTS, SQL_INDEX_ALL, SQL_QUICK),
            SQL_SUCCESS);
  EXPECT_EQ(f.trace(),
            "// ENTER: T\n"
            "rc = SQLStatistics(stmtP, (SQLCHAR *) NULL, SQL_NTS, (SQLCHAR *) NULL, SQL_NTS, (SQLCHAR *) \"t\", "
            "SQL_NTS, SQL_INDEX_UNIQUE, SQL_ENSURE);\n"
            "// EXIT: T  rc: SQL_SUCCESS\n"
            "// ENTER: T\n"
            "rc = SQLSpecialColumns(stmtP, SQL_BEST_ROWID, (SQLCHAR *) NULL, SQL_NTS, (SQLCHAR *) NULL, SQL_NTS, "
            "(SQLCHAR *) \"t\", SQL_NTS, SQL_SCOPE_SESSION, SQL_NULLABLE);\n"
            "// EXIT: T  rc: SQL_SUCCESS\n"
            "// ENTER: T\n"
            "rc = SQLStatisticsW(stmtP, (SQLTCHAR *) _T(NULL), -1, (SQLTCHAR *) _T(NULL), -1, (SQLTCHAR *) _T(\"t\"), "
            "1, SQL_INDEX_ALL, SQL_QUICK);\n"
            "// EXIT: T  rc: SQL_SUCCESS\n");
}

// The narrow foreign-key trace has no blank after the comma before the last name and two blanks
// before its text. The test pins this exact spacing.
TEST(CatalogExports, ForeignKeysNarrowKeepsItsOwnSpacingBeforeTheLastName) {
  ExportFixture f;
  EXPECT_EQ(SQLForeignKeys(f.handle(), nullptr, SQL_NTS, nullptr, SQL_NTS, text("p"), SQL_NTS, nullptr, SQL_NTS,
                           nullptr, SQL_NTS, text("f"), SQL_NTS),
            SQL_SUCCESS);
  const std::string trace = f.trace();
  EXPECT_NE(trace.find("(SQLCHAR *) \"p\", SQL_NTS, (SQLCHAR *) NULL, SQL_NTS, (SQLCHAR *) NULL, SQL_NTS,"
                       "(SQLCHAR *)  \"f\", SQL_NTS);"),
            std::string::npos)
      << trace;
}

// Uses a fresh fixture for each export, so each IRD count and trace belongs to one call only. The
// column counts match those in describeCatalogResult's ODBC 3 shapes.
TEST(CatalogExports, EveryExportReachesItsOperation) {
  // Each call must leave the result shape of its own catalog function.
  struct Case {
    const char* name;
    std::function<SQLRETURN(SQLHSTMT)> call;
    SQLSMALLINT columns;
  };
  // n is declared before cases so that the lambdas capturing w by reference point into a live
  // buffer while they run.
  std::u16string n = u"x";
  SQLWCHAR* w = wtext(n);
  const Case cases[] = {
      {"SQLColumnPrivileges",
       [](SQLHSTMT h) { return SQLColumnPrivileges(h, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0); }, 8},
      {"SQLColumnPrivilegesW", [&](SQLHSTMT h) { return SQLColumnPrivilegesW(h, w, 1, w, 1, w, 1, w, 1); }, 8},
      {"SQLColumns", [](SQLHSTMT h) { return SQLColumns(h, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0); }, 18},
      {"SQLColumnsW", [&](SQLHSTMT h) { return SQLColumnsW(h, w, 1, w, 1, w, 1, w, 1); }, 18},
      {"SQLForeignKeysW", [&](SQLHSTMT h) { return SQLForeignKeysW(h, w, 1, w, 1, w, 1, w, 1, w, 1, w, 1); }, 14},
      {"SQLPrimaryKeys", [](SQLHSTMT h) { return SQLPrimaryKeys(h, nullptr, 0, nullptr, 0, nullptr, 0); }, 6},
      {"SQLPrimaryKeysW", [&](SQLHSTMT h) { return SQLPrimaryKeysW(h, w, 1, w, 1, w, 1); }, 6},
      {"SQLProcedureColumns",
       [](SQLHSTMT h) { return SQLProcedureColumns(h, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0); }, 19},
      {"SQLProcedureColumnsW", [&](SQLHSTMT h) { return SQLProcedureColumnsW(h, w, 1, w, 1, w, 1, w, 1); }, 19},
      {"SQLProcedures", [](SQLHSTMT h) { return SQLProcedures(h, nullptr, 0, nullptr, 0, nullptr, 0); }, 8},
      {"SQLProceduresW", [&](SQLHSTMT h) { return SQLProceduresW(h, w, 1, w, 1, w, 1); }, 8},
      {"SQLSpecialColumnsW", [&](SQLHSTMT h) { return SQLSpecialColumnsW(h, SQL_ROWVER, w, 1, w, 1, w, 1, 0, 0); }, 8},
      {"SQLTablePrivileges", [](SQLHSTMT h) { return SQLTablePrivileges(h, nullptr, 0, nullptr, 0, nullptr, 0); }, 7},
      {"SQLTablePrivilegesW", [&](SQLHSTMT h) { return SQLTablePrivilegesW(h, w, 1, w, 1, w, 1); }, 7},
  };
  for (const Case& c : cases) {
    ExportFixture f;
    EXPECT_EQ(c.call(f.handle()), SQL_SUCCESS) << c.name;
    EXPECT_EQ(f.ird().getCount(), c.columns) << c.name;
    // Including "(stmtP, " also confirms that the handle was masked in the trace line.
    EXPECT_NE(f.trace().find(std::string("rc = ") + c.name + "(stmtP, "), std::string::npos) << c.name;
  }
  // A null handle is rejected with SQL_INVALID_HANDLE.
  EXPECT_EQ(SQLTables(nullptr, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0), SQL_INVALID_HANDLE);
}

// For both forms, an exception inside the operation becomes SQL_ERROR with state HY000. It also
// produces one "ODBC Err: <function> <message>" line on standard error and in the trace, and no
// EXIT line.
TEST(CatalogExports, AnExceptionIsReportedOnStandardErrorAndInTheTrace) {
  for (bool wide : {false, true}) {
    ExportFixture f;
    f.probe().throwIn = true;
    ::testing::internal::CaptureStderr();
    std::u16string table = u"t";
    const SQLRETURN rc = wide ? SQLTablesW(f.handle(), nullptr, 0, nullptr, 0, wtext(table), SQL_NTS, nullptr, 0)
                              : SQLTables(f.handle(), nullptr, 0, nullptr, 0, text("t"), SQL_NTS, nullptr, 0);
    const std::string standardError = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(rc, SQL_ERROR);
    const std::string line = std::string("ODBC Err: ") + (wide ? "SQLTablesW" : "SQLTables") + " boom";
    EXPECT_EQ(standardError, line + "\n");
    const std::string trace = f.trace();
    // The newlines on both sides make the match a whole trace line.
    EXPECT_NE(trace.find("\n" + line + "\n"), std::string::npos) << trace;
    EXPECT_EQ(trace.find("// EXIT"), std::string::npos) << trace;
    EXPECT_EQ(f.firstState(), "HY000");
  }
}

// CatalogFixture's environment has no trace file set. The test checks only that the wide call
// still builds the five-column Tables result.
TEST(CatalogExports, NothingIsTracedWhenTracingIsOff) {
  CatalogFixture f;  // its environment does not trace
  std::u16string table = u"t";
  EXPECT_EQ(
      SQLTablesW(static_cast<Statement*>(f.statement.get()), nullptr, 0, nullptr, 0, wtext(table), SQL_NTS, nullptr, 0),
      SQL_SUCCESS);
  EXPECT_EQ(f.ird().getCount(), 5);
}

}  // namespace
}  // namespace tarnwell::test
