#pragma once
// One row of the front's SQLColumns answer, as read from the back end and corrected so that it
// describes what the front really delivers.
#include <optional>
#include <string>

#include "framework/Odbc.h"
#include "framework/handles/Statement.h"

namespace tarnwell {

struct FrontColumnsRow {
  OptText catalog;
  OptText schema;
  std::string tableName;
  std::string columnName;
  SQLSMALLINT dataType = 0;
  std::string typeName;
  OptInt columnSize;
  OptInt bufferLength;
  OptShort decimalDigits;
  OptShort radix;
  SQLSMALLINT nullable = 0;
  OptText remarks;
  OptText columnDefault;
  SQLSMALLINT sqlDataType = 0;
  OptShort datetimeSubcode;
  OptInt charOctetLength;
  SQLINTEGER ordinalPosition = 0;
  OptText isNullable;

  // The type under which the column goes into the column-type cache: its own for times and
  // timestamps, SQL_LONGVARCHAR for a CLOB; none for anything else (dates included).
  [[nodiscard]] std::optional<SQLSMALLINT> cachedType() const;
  // PostgreSQL's time zones, text and bit strings as the front delivers them.
  void applyPostgresCorrections(bool odbc3);
  // "// | " and the 18 values separated by " | " (NULL for an absent text, -999 for an absent
  // number).
  [[nodiscard]] std::string traceLine() const;
};

}  // namespace tarnwell
