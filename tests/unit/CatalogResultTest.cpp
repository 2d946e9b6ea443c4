// Catalog results and type information built by the statement base: their IRD, the catalog
// argument check, the row builders' cells and the type hooks.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "framework/results/CatalogColumns.h"
#include "harness/CatalogTestSupport.h"

namespace tarnwell::test {
namespace {

using Strings = std::vector<std::string>;

// Calls one catalog operation with only the catalog name given, as SQL_NTS text. Every other name
// is null with length 0, and the extra SpecialColumns and Statistics options are 0 (SQL_BEST_ROWID
// for the identifier type). The trailing SQL_ERROR is reached only for a value outside the enum.
SQLRETURN callCatalog(Statement& statement, CatalogResult result, const char* catalog = nullptr) {
  // A null catalog stays null after the cast.
  const auto* c = reinterpret_cast<const SQLCHAR*>(catalog);
  switch (result) {
    case CatalogResult::ColumnPrivileges:
      return statement.columnPrivileges(c, SQL_NTS, nullptr, 0, nullptr, 0, nullptr, 0);
    case CatalogResult::Columns: return statement.columns(c, SQL_NTS, nullptr, 0, nullptr, 0, nullptr, 0);
    case CatalogResult::ForeignKeys:
      return statement.foreignKeys(c, SQL_NTS, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0);
    case CatalogResult::PrimaryKeys: return statement.primaryKeys(c, SQL_NTS, nullptr, 0, nullptr, 0);
    case CatalogResult::ProcedureColumns:
      return statement.procedureColumns(c, SQL_NTS, nullptr, 0, nullptr, 0, nullptr, 0);
    case CatalogResult::Procedures: return statement.procedures(c, SQL_NTS, nullptr, 0, nullptr, 0);
    case CatalogResult::SpecialColumns:
      return statement.specialColumns(SQL_BEST_ROWID, c, SQL_NTS, nullptr, 0, nullptr, 0, 0, 0);
    case CatalogResult::Statistics: return statement.statistics(c, SQL_NTS, nullptr, 0, nullptr, 0, 0, 0);
    case CatalogResult::TablePrivileges: return statement.tablePrivileges(c, SQL_NTS, nullptr, 0, nullptr, 0);
    case CatalogResult::Tables: return statement.tables(c, SQL_NTS, nullptr, 0, nullptr, 0, nullptr, 0);
  }
  return SQL_ERROR;
}

constexpr CatalogResult kAllResults[] = {
    CatalogResult::ColumnPrivileges, CatalogResult::Columns,          CatalogResult::ForeignKeys,
    CatalogResult::PrimaryKeys,      CatalogResult::ProcedureColumns, CatalogResult::Procedures,
    CatalogResult::SpecialColumns,   CatalogResult::Statistics,       CatalogResult::TablePrivileges,
    CatalogResult::Tables,
};

// Runs every result under all three versions, each in a fresh fixture. The IRD names must match
// the static description. The result must be empty, with state kStateHasResult. Every record must
// have indicator, octet-length and data pointers bound.
TEST(CatalogResult, EveryOperationDescribesItsColumnsForEachOdbcVersion) {
  for (SQLINTEGER version : {SQL_OV_ODBC2, SQL_OV_ODBC3, SQL_OV_ODBC3_80}) {
    for (CatalogResult result : kAllResults) {
      CatalogFixture f;
      // The version is set before the call because the described shape depends on the
      // environment's version at that time.
      ASSERT_EQ(f.environment->setOdbcVersion(version), SQL_SUCCESS);
      ASSERT_EQ(callCatalog(*f.statement, result), SQL_SUCCESS);
      Strings expected;
      for (const auto& column : describeCatalogResult(result, version)) expected.emplace_back(column.name);
      EXPECT_EQ(f.columnNames(), expected) << version;
      EXPECT_EQ(f.statement->getState(), kStateHasResult);
      ASSERT_NE(f.rows(), nullptr);
      EXPECT_EQ(f.rows()->getRowCount(), 0);
      // Records are one-based here, and record 0 is the bookmark column checked below.
      for (SQLSMALLINT i = 1; i <= f.ird().getCount(); ++i) {
        const DescriptorRecord* record = f.ird().getRecord(i);
        EXPECT_EQ(record->getUnsigned(), record->getConciseType() == SQL_VARCHAR ? SQL_TRUE : SQL_FALSE);
        EXPECT_NE(record->getIndicatorPtr(), nullptr);
        EXPECT_NE(record->getOctetLengthPtr(), nullptr);
        EXPECT_NE(record->getDataPtr(), nullptr);
      }
      // Only SQLColumns shows row numbers through the bookmark column.
      EXPECT_EQ(f.ird().getRecord(0)->getDataPtr() != nullptr, result == CatalogResult::Columns);
    }
  }
}

TEST(CatalogResult, TablesDescribesNullableVarcharColumns) {
  CatalogFixture f;
  ASSERT_EQ(callCatalog(*f.statement, CatalogResult::Tables), SQL_SUCCESS);
  ASSERT_EQ(f.ird().getCount(), 5);
  for (SQLSMALLINT i = 1; i <= 5; ++i) {
    EXPECT_EQ(f.ird().getRecord(i)->getConciseType(), SQL_VARCHAR);
    EXPECT_EQ(f.ird().getRecord(i)->getNullable(), SQL_NULLABLE);
  }
  // The cast is needed because the getter returns SQLUINTEGER while the constant is a plain
  // integer.
  EXPECT_EQ(f.statement->getConcurrency(), static_cast<SQLUINTEGER>(SQL_CONCUR_READ_ONLY));
}

// With catalogName "N", a null, empty or "%" catalog is accepted, while "db1" and "%%" are refused
// with HYC00 and no result set. With "Y", or with an empty catalogName, "db1" is accepted.
TEST(CatalogResult, CatalogArgumentsOnlyWhereTheSourceHasCatalogs) {
  struct Case {
    const char* catalogSupport;
    const char* catalog;
    SQLRETURN rc;
  };
  const Case cases[] = {
      {"N", nullptr, SQL_SUCCESS}, {"N", "", SQL_SUCCESS},    {"N", "%", SQL_SUCCESS},  {"N", "db1", SQL_ERROR},
      {"N", "%%", SQL_ERROR},      {"Y", "db1", SQL_SUCCESS}, {"", "db1", SQL_SUCCESS},
  };
  for (const Case& c : cases) {
    for (CatalogResult result : kAllResults) {
      CatalogFixture f;
      // Set before the call, because the check reads the connection's catalog support at call
      // time.
      f.connection->catalogName = c.catalogSupport;
      EXPECT_EQ(callCatalog(*f.statement, result, c.catalog), c.rc) << c.catalogSupport << " " << c.catalog;
      if (c.rc == SQL_ERROR) {
        EXPECT_EQ(f.firstState(), "HYC00");
        EXPECT_EQ(f.statement->getResultSet(), nullptr);
      }
    }
  }
}

// A refused call returns before touching the statement, so the earlier Columns result and its
// 18-column IRD remain.
TEST(CatalogResult, RefusedCatalogLeavesThePreviousResultAlone) {
  CatalogFixture f;
  f.connection->catalogName = "N";
  ASSERT_EQ(callCatalog(*f.statement, CatalogResult::Columns), SQL_SUCCESS);
  Recordset* before = f.statement->getResultSet();
  const auto* db1 = reinterpret_cast<const SQLCHAR*>("db1");
  EXPECT_EQ(f.statement->tables(db1, 3, nullptr, 0, nullptr, 0, nullptr, 0), SQL_ERROR);
  EXPECT_EQ(f.statement->getResultSet(), before);
  EXPECT_EQ(f.ird().getCount(), 18);
  // The foreign-key catalog is tested as well.
  EXPECT_EQ(f.statement->foreignKeys(reinterpret_cast<const SQLCHAR*>(""), SQL_NTS, nullptr, 0, nullptr, 0, db1, 3,
                                     nullptr, 0, nullptr, 0),
            SQL_ERROR);
  EXPECT_EQ(f.firstState(), "HYC00");
}

// A result that is still held, here from execDirect in the fetched state, is replaced by the
// catalog result instead of causing an error.
TEST(CatalogResult, ReplacesAResultStillHeld) {
  CatalogFixture f;
  // Makes execDirect produce a result set, so there is something to replace.
  f.statement->outcome = Outcome::Result;
  ASSERT_EQ(f.statement->execDirect(reinterpret_cast<const SQLCHAR*>("select 1"), SQL_NTS), SQL_SUCCESS);
  f.statement->forceState(kStateFetched);
  Recordset* before = f.statement->getResultSet();
  ASSERT_NE(before, nullptr);
  EXPECT_EQ(callCatalog(*f.statement, CatalogResult::Tables), SQL_SUCCESS);
  // Checks only for a non-null result, not a new address, so reuse of the same object would also
  // pass.
  EXPECT_NE(f.statement->getResultSet(), nullptr);
  EXPECT_EQ(f.statement->getState(), kStateHasResult);
  EXPECT_EQ(f.ird().getCount(), 5);
}

// ---- row builders ----------------------------------------------------------------------------

TEST(CatalogRows, TablesRowsAreNumberedWithNullCells) {
  CatalogFixture f;
  ASSERT_EQ(callCatalog(*f.statement, CatalogResult::Tables), SQL_SUCCESS);
  // Each stored row gets its one-based number in cell 0, ahead of the five given values. cells()
  // shows those values with null as "<null>".
  for (int i = 0; i < 3; ++i) f.statement->appendRow({std::nullopt, std::nullopt, std::nullopt, "TABLE", std::nullopt});
  ASSERT_EQ(f.rows()->getRowCount(), 3);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(f.rows()->getRows()[i][0].text, std::to_string(i + 1));
    EXPECT_EQ(f.cells(i), (Strings{"<null>", "<null>", "<null>", "TABLE", "<null>"}));
  }
}

// The same 18 values are appended under both versions. Under ODBC 2 only the first 12 remain, so
// the last six are dropped. Numbers are stored as decimal text, for example SQL_INTEGER as "4" and
// SQL_NULLABLE as "1".
TEST(CatalogRows, ColumnsRowFollowsTheOdbcVersion) {
  const auto addRow = [](Statement& s) {
    s.appendRow({"db", std::nullopt, "t", "c", SQL_INTEGER, "int4", 10, 4, 0, 10, SQL_NULLABLE, std::nullopt, "0",
                 SQL_INTEGER, std::nullopt, std::nullopt, 1, "YES"});
  };
  CatalogFixture odbc3;
  ASSERT_EQ(callCatalog(*odbc3.statement, CatalogResult::Columns), SQL_SUCCESS);
  addRow(*odbc3.statement);
  EXPECT_EQ(odbc3.cells(0), (Strings{"db", "<null>", "t", "c", "4", "int4", "10", "4", "0", "10", "1", "<null>", "0",
                                     "4", "<null>", "<null>", "1", "YES"}));

  CatalogFixture odbc2;
  ASSERT_EQ(odbc2.environment->setOdbcVersion(SQL_OV_ODBC2), SQL_SUCCESS);
  ASSERT_EQ(callCatalog(*odbc2.statement, CatalogResult::Columns), SQL_SUCCESS);
  addRow(*odbc2.statement);
  EXPECT_EQ(odbc2.cells(0), (Strings{"db", "<null>", "t", "c", "4", "int4", "10", "4", "0", "10", "1", "<null>"}));
}

// Each builder keeps its values in column order. Numbers become their decimal text, negative ones
// included: SQL_INDEX_OTHER shows as "3", SQL_SCOPE_SESSION as "2", and -5 stays "-5".
TEST(CatalogRows, EachBuilderFillsItsCellsInColumnOrder) {
  struct Case {
    CatalogResult result;
    std::function<void(Statement&)> add;
    Strings cells;
  };
  const Case cases[] = {
      {CatalogResult::Statistics,
       [](Statement& s) {
         s.appendRow({std::nullopt, "public", "t", 0, std::nullopt, "t_pkey", SQL_INDEX_OTHER, 1, "id", "A",
                      std::nullopt, -5, std::nullopt});
       },
       {"<null>", "public", "t", "0", "<null>", "t_pkey", "3", "1", "id", "A", "<null>", "-5", "<null>"}},
      {CatalogResult::SpecialColumns,
       [](Statement& s) {
         s.appendRow({SQL_SCOPE_SESSION, "id", SQL_INTEGER, "int4", 10, 4, 0, 1});
       },
       {"2", "id", "4", "int4", "10", "4", "0", "1"}},
      {CatalogResult::PrimaryKeys,
       [](Statement& s) {
         s.appendRow({std::nullopt, "s", "t", "id", 1, "t_pkey"});
       },
       {"<null>", "s", "t", "id", "1", "t_pkey"}},
      {CatalogResult::ColumnPrivileges,
       [](Statement& s) {
         s.appendRow({"db", "s", "t", "c", std::nullopt, "bob", "SELECT", "NO"});
       },
       {"db", "s", "t", "c", "<null>", "bob", "SELECT", "NO"}},
      {CatalogResult::TablePrivileges,
       [](Statement& s) {
         s.appendRow({"db", "s", "t", "alice", "bob", "INSERT", std::nullopt});
       },
       {"db", "s", "t", "alice", "bob", "INSERT", "<null>"}},
  };
  for (const Case& c : cases) {
    CatalogFixture f;
    ASSERT_EQ(callCatalog(*f.statement, c.result), SQL_SUCCESS);
    c.add(*f.statement);
    ASSERT_EQ(f.rows()->getRowCount(), 1);
    EXPECT_EQ(f.cells(0), c.cells);
  }
}

// Without a built result, appendRow adds nothing and does not create a result set.
TEST(CatalogRows, BuilderWithoutABuiltResultDoesNothing) {
  CatalogFixture f;
  f.statement->appendRow({"db", "s", "t", "TABLE", std::nullopt});  // no result set at all
  EXPECT_EQ(f.statement->getResultSet(), nullptr);
}

// ---- type information ------------------------------------------------------------------------

class TypedStatement : public ProbeStatement {
 public:
  using ProbeStatement::ProbeStatement;
  // Records the hook name, then appends a 19-cell type row that carries the type both as the
  // second cell and as the sixteenth.
  void row(const char* name, SQLSMALLINT type) {
    hooks.push_back(name);
    appendRow({name, type, 10, "'", std::nullopt, std::nullopt, SQL_NULLABLE, SQL_FALSE, SQL_SEARCHABLE, SQL_FALSE,
               SQL_FALSE, std::nullopt, std::nullopt, 0, 0, type, std::nullopt, 10, std::nullopt});
  }
  // Called once for each data type, it appends every kRows entry of that type in table order.
  // VARCHAR therefore yields two rows, while a type with no entry, such as SMALLINT, yields none.
  void addTypeInfo(SQLSMALLINT type) override {
    static constexpr std::pair<SQLSMALLINT, const char*> kRows[] = {
        {SQL_CHAR, "char"},
        {SQL_VARCHAR, "varchar"},
        {SQL_VARCHAR, "text_as_varchar"},
        {SQL_INTEGER, "int4"},
        {SQL_BIGINT, "int8"},
        {SQL_TYPE_DATE, "date"},
        {SQL_INTERVAL_MONTH, "interval month"},
        {SQL_INTERVAL_YEAR, "interval year"},
    };
    for (const auto& [rowType, name] : kRows)
      if (rowType == type) row(name, rowType);
  }
  // The order in which row() was called, checked against the order of the final result rows.
  std::vector<std::string> hooks;
};

struct TypeFixture : CatalogFixture {
  // Replaces the plain statement before any call, so every type request reaches the addTypeInfo
  // override.
  TypeFixture() { statement = std::make_unique<TypedStatement>(connection.get()); }
  TypedStatement& typed() { return static_cast<TypedStatement&>(*statement); }
  // Reads cell 1 because cell 0 holds the row number.
  Strings typeNames() {
    Strings names;
    for (const auto& row : rows()->getRows()) names.push_back(row[1].text);
    return names;
  }
};

// Without hooks, both versions get an empty 19-column result. TYPE_NAME is unsigned and DATA_TYPE
// is signed, and there is no bookmark data.
TEST(TypeInfo, PlainStatementAnswersAnEmptyResultOfNineteenColumns) {
  for (SQLINTEGER version : {SQL_OV_ODBC2, SQL_OV_ODBC3}) {
    CatalogFixture f;
    ASSERT_EQ(f.environment->setOdbcVersion(version), SQL_SUCCESS);
    ASSERT_EQ(f.statement->getTypeInfo(SQL_ALL_TYPES), SQL_SUCCESS);
    ASSERT_EQ(f.ird().getCount(), 19);
    EXPECT_EQ(f.columnNames()[2], "COLUMN_SIZE");
    EXPECT_EQ(f.columnNames()[10], "FIXED_PREC_SCALE");
    EXPECT_EQ(f.ird().getRecord(1)->getUnsigned(), SQL_TRUE);
    EXPECT_EQ(f.ird().getRecord(2)->getUnsigned(), SQL_FALSE);
    EXPECT_EQ(f.ird().getRecord(0)->getDataPtr(), nullptr);
    EXPECT_EQ(f.rows()->getRowCount(), 0);
    EXPECT_EQ(f.statement->getState(), kStateHasResult);
    EXPECT_EQ(f.statement->advancePending(), -1);
  }
}

// Each type asks only its own hook. SQL_DATE reaches the SQL_TYPE_DATE hook, so the "date" row is
// listed for it, while the two interval types stay apart.
TEST(TypeInfo, EachDataTypeAsksItsHook) {
  struct Case {
    SQLSMALLINT dataType;
    Strings rows;
  };
  const Case cases[] = {
      {SQL_INTEGER, {"int4"}},
      {SQL_SMALLINT, {}},
      {SQL_TYPE_DATE, {"date"}},
      {SQL_DATE, {"date"}},
      {SQL_INTERVAL_YEAR, {"interval year"}},
      {SQL_INTERVAL_MONTH, {"interval month"}},
      {SQL_VARCHAR, {"varchar", "text_as_varchar"}},
  };
  for (const Case& c : cases) {
    TypeFixture f;
    ASSERT_EQ(f.statement->getTypeInfo(c.dataType), SQL_SUCCESS) << c.dataType;
    EXPECT_EQ(f.typeNames(), c.rows) << c.dataType;
    EXPECT_EQ(f.typed().hooks, c.rows) << c.dataType;
  }
}

// SQL_ALL_TYPES calls the hook for every type in slot order, then sorts the rows by DATA_TYPE
// ascending. This gives BIGINT -5, CHAR 1, INTEGER 4, VARCHAR 12, TYPE_DATE 91, INTERVAL_YEAR 101
// and INTERVAL_MONTH 102. The two VARCHAR rows keep their order, and row numbers are given after
// the sort.
TEST(TypeInfo, AllTypesAsksEveryHookInSlotOrderAndListsByDataType) {
  TypeFixture f;
  ASSERT_EQ(f.statement->getTypeInfo(SQL_ALL_TYPES), SQL_SUCCESS);
  EXPECT_EQ(f.typed().hooks,
            (Strings{"char", "varchar", "text_as_varchar", "int4", "int8", "date", "interval month", "interval year"}));
  // BIGINT (-5) first; rows of one type keep the back end's order; numbers follow the new order.
  EXPECT_EQ(f.typeNames(),
            (Strings{"int8", "char", "int4", "varchar", "text_as_varchar", "date", "interval year", "interval month"}));
  for (std::size_t i = 0; i < f.rows()->getRows().size(); ++i) {
    EXPECT_EQ(f.rows()->getRows()[i][0].text, std::to_string(i + 1));
  }
  // The first row's cells include SQL_NULLABLE as "1" and SQL_SEARCHABLE as "3".
  EXPECT_EQ(f.cells(0), (Strings{"int8", "-5", "10", "'", "<null>", "<null>", "1", "0", "3", "0", "0", "<null>",
                                 "<null>", "0", "0", "-5", "<null>", "10", "<null>"}));
}

// An unknown type is refused with HY004. The earlier INTEGER result stays as it was, both the same
// result set and its single row.
TEST(TypeInfo, UnknownDataTypeIsRefusedAndChangesNothing) {
  for (SQLSMALLINT dataType : {static_cast<SQLSMALLINT>(9999), static_cast<SQLSMALLINT>(-99),
                               static_cast<SQLSMALLINT>(SQL_UNKNOWN_TYPE + 100)}) {
    TypeFixture f;
    ASSERT_EQ(f.statement->getTypeInfo(SQL_INTEGER), SQL_SUCCESS);
    Recordset* before = f.statement->getResultSet();
    EXPECT_EQ(f.statement->getTypeInfo(dataType), SQL_ERROR);
    EXPECT_EQ(f.firstState(), "HY004");
    EXPECT_EQ(f.statement->getResultSet(), before);
    EXPECT_EQ(f.typeNames(), Strings{"int4"});
  }
}

}  // namespace
}  // namespace tarnwell::test
