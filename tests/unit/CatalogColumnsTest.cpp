/*
 * Checks the fixed column descriptions that describeCatalogResult returns for each catalog result
 * and ODBC version, and the fixed typeInfoColumns table. The namesOf helper reduces a description
 * to its column names, so a whole result shape can be compared as one vector. The tests pin the
 * column counts for each version and the ODBC 2 names that replace ODBC 3 ones. They also pin the
 * rule that numeric columns are signed while text columns report unsigned.
 */
#include "framework/results/CatalogColumns.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarnwell {
namespace {

// Keeps the described columns in their order, because every expected vector below is compared by
// position.
std::vector<std::string> namesOf(CatalogResult result, SQLINTEGER version) {
  std::vector<std::string> names;
  for (const auto& column : describeCatalogResult(result, version)) names.emplace_back(column.name);
  return names;
}

// Holds the expected number of columns for one result under ODBC 3 and under ODBC 2. Where the two
// counts differ (Columns 18 against 12, ForeignKeys 14 against 13, ProcedureColumns 19 against
// 13), the ODBC 2 shape is the shorter one.
struct ShapeCase {
  CatalogResult result;
  std::size_t odbc3Count;
  std::size_t odbc2Count;
};

// SQL_OV_ODBC3_80 is checked against ODBC 3 by names rather than by a count, so a reordering would
// also fail the test.
TEST(CatalogColumns, ColumnCountsPerOdbcVersion) {
  const ShapeCase cases[] = {
      {CatalogResult::ColumnPrivileges, 8, 8},   {CatalogResult::Columns, 18, 12},
      {CatalogResult::ForeignKeys, 14, 13},      {CatalogResult::PrimaryKeys, 6, 6},
      {CatalogResult::ProcedureColumns, 19, 13}, {CatalogResult::Procedures, 8, 8},
      {CatalogResult::SpecialColumns, 8, 8},     {CatalogResult::Statistics, 13, 13},
      {CatalogResult::TablePrivileges, 7, 7},    {CatalogResult::Tables, 5, 5},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(describeCatalogResult(c.result, SQL_OV_ODBC3).size(), c.odbc3Count);
    EXPECT_EQ(describeCatalogResult(c.result, SQL_OV_ODBC2).size(), c.odbc2Count);
    // An ODBC 3.80 application is an ODBC 3 application.
    EXPECT_EQ(namesOf(c.result, SQL_OV_ODBC3_80), namesOf(c.result, SQL_OV_ODBC3));
  }
}

TEST(CatalogColumns, Odbc2NamesReplaceOdbc3Names) {
  EXPECT_EQ(namesOf(CatalogResult::Tables, SQL_OV_ODBC3),
            (std::vector<std::string>{"TABLE_CAT", "TABLE_SCHEM", "TABLE_NAME", "TABLE_TYPE", "REMARKS"}));
  EXPECT_EQ(namesOf(CatalogResult::Tables, SQL_OV_ODBC2),
            (std::vector<std::string>{"TABLE_QUALIFIER", "TABLE_OWNER", "TABLE_NAME", "TABLE_TYPE", "REMARKS"}));
  EXPECT_EQ(namesOf(CatalogResult::Columns, SQL_OV_ODBC2),
            (std::vector<std::string>{"TABLE_QUALIFIER", "TABLE_OWNER", "TABLE_NAME", "COLUMN_NAME", "DATA_TYPE",
                                      "TYPE_NAME", "PRECISION", "LENGTH", "SCALE", "RADIX", "NULLABLE", "REMARKS"}));
  // The indexes are zero-based, so 7 and 9 are the eighth and tenth columns of the ODBC 2
  // statistics shape.
  const auto statistics = namesOf(CatalogResult::Statistics, SQL_OV_ODBC2);
  EXPECT_EQ(statistics[7], "SEQ_IN_INDEX");
  EXPECT_EQ(statistics[9], "COLLATION");
  // Index 13 is the last of the fourteen ODBC 3 foreign-key columns.
  const auto keys = namesOf(CatalogResult::ForeignKeys, SQL_OV_ODBC3);
  EXPECT_EQ(keys[3], "PKCOLUMN_NAME");
  EXPECT_EQ(keys[7], "FKCOLUMN_NAME");
  EXPECT_EQ(keys[13], "DEFERRABILITY");
  const auto procedureColumns = namesOf(CatalogResult::ProcedureColumns, SQL_OV_ODBC2);
  EXPECT_EQ(procedureColumns.front(), "PROCEDURE_QUALIFIER");
  EXPECT_EQ(procedureColumns.back(), "REMARKS");
}

// Walks every ODBC 3 column of all ten results. Each one must be VARCHAR, SMALLINT or INTEGER, and
// its isUnsigned flag must follow from that type alone.
TEST(CatalogColumns, TypesNullabilityAndUnsignedFlags) {
  for (auto result :
       {CatalogResult::ColumnPrivileges, CatalogResult::Columns, CatalogResult::ForeignKeys, CatalogResult::PrimaryKeys,
        CatalogResult::ProcedureColumns, CatalogResult::Procedures, CatalogResult::SpecialColumns,
        CatalogResult::Statistics, CatalogResult::TablePrivileges, CatalogResult::Tables}) {
    for (const auto& column : describeCatalogResult(result, SQL_OV_ODBC3)) {
      // Numbers are signed (DATA_TYPE can be negative); texts report unsigned as ODBC has it.
      EXPECT_EQ(column.isUnsigned, column.type == SQL_VARCHAR ? SQL_TRUE : SQL_FALSE) << column.name;
      EXPECT_TRUE(column.type == SQL_VARCHAR || column.type == SQL_SMALLINT || column.type == SQL_INTEGER);
    }
  }
  // The indexes are zero-based, so columns[4] is the fifth column and columns[16] is the
  // seventeenth of eighteen.
  const auto columns = describeCatalogResult(CatalogResult::Columns, SQL_OV_ODBC3);
  EXPECT_EQ(columns[4].type, SQL_SMALLINT);  // DATA_TYPE
  EXPECT_EQ(columns[4].nullable, SQL_NO_NULLS);
  EXPECT_EQ(columns[6].type, SQL_INTEGER);        // COLUMN_SIZE
  EXPECT_EQ(columns[16].nullable, SQL_NO_NULLS);  // ORDINAL_POSITION
  // TABLE_NAME of SQLTables is nullable, unlike elsewhere.
  EXPECT_EQ(describeCatalogResult(CatalogResult::Tables, SQL_OV_ODBC3)[2].nullable, SQL_NULLABLE);
  // The same third position in PrimaryKeys must not be nullable.
  EXPECT_EQ(describeCatalogResult(CatalogResult::PrimaryKeys, SQL_OV_ODBC3)[2].nullable, SQL_NO_NULLS);
}

// The table has 19 entries, and kTypeInfoDataTypeColumn is one-based, hence the subtraction before
// indexing.
TEST(CatalogColumns, TypeInfoColumnsAreSignedWhereNumeric) {
  ASSERT_EQ(std::size(typeInfoColumns), 19u);
  for (const auto& column : typeInfoColumns) {
    EXPECT_EQ(column.isUnsigned, column.type == SQL_VARCHAR ? SQL_TRUE : SQL_FALSE) << column.name;
  }
  EXPECT_EQ(typeInfoColumns[kTypeInfoDataTypeColumn - 1].name, "DATA_TYPE");
  EXPECT_EQ(typeInfoColumns[17].type, SQL_INTEGER);  // NUM_PREC_RADIX
}

}  // namespace
}  // namespace tarnwell
