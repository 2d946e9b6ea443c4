#pragma once
// Shared by the catalog functions and SQLGetTypeInfo: the result sets the driver builds itself
// live in a MemoryRecordset described by the statement's IRD.
#include <cstdint>
#include <span>

#include "framework/results/CatalogColumns.h"
#include "framework/Odbc.h"

namespace tarnwell {

class MemoryRecordset;
class Statement;

// The statement's state and the cursor bookkeeping that a new result resets.
struct BuiltResultFields {
  std::int32_t& state;
  bool& beforeFirst;
  bool& afterLast;
  SQLLEN& fetchedRowCount;
  SQLLEN& rowIndex;
};

// Resets the cursor bookkeeping, describes `columns` as IRD records 1..n, installs a new empty
// MemoryRecordset and gives IRD records `firstArrayRecord`..n their value arrays. Running out of
// memory for the recordset or the arrays answers "HY001" (and "// Exception: " in the trace).
// The caller sets the statement state once its rows are in.
[[nodiscard]] SQLRETURN openBuiltResult(Statement& statement, BuiltResultFields fields,
                                        std::span<const ColumnDescription> columns, SQLSMALLINT firstArrayRecord);

// The statement's result set when it is one the driver built; null otherwise (a row builder then
// has nowhere to put its row and does nothing).
[[nodiscard]] MemoryRecordset* builtResultOf(const Statement& statement) noexcept;

}  // namespace tarnwell
