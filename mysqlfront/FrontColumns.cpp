// SQLColumns on the front: the back end's column descriptions, corrected to what the front
// delivers, copied into the statement's own result; on the way the connection's column-type cache
// learns the table's time, timestamp and CLOB columns.
#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "framework/SqlTypes.h"
#include "framework/results/CatalogColumns.h"
#include "framework/handles/Connection.h"
#include "framework/descriptors/Descriptor.h"
#include "framework/descriptors/DescriptorRecord.h"
#include "framework/handles/Environment.h"
#include "framework/text/CatalogIdentifier.h"
#include "framework/text/TextEncoding.h"
#include "framework/text/TextUtil.h"
#include "mysqlfront/ColumnsCatalogQuery.h"
#include "mysqlfront/FrontColumnsRow.h"
#include "mysqlfront/MySQLImpersonatorConnection.h"
#include "mysqlfront/MySQLImpersonatorStatement.h"

namespace tarnwell {
namespace {

// Readers of one cell of the back end's current row.
class CellReader {
 public:
  explicit CellReader(Statement& source) noexcept : source_(source) {}

  // The whole text, read in pieces; absent for NULL or when the cell cannot be read.
  [[nodiscard]] OptText text(SQLUSMALLINT column) {
    std::string value;
    std::array<char, 1024> buffer{};
    for (;;) {
      SQLLEN indicator = 0;
      const SQLRETURN rc = source_.getData(column, SQL_C_CHAR, buffer.data(), buffer.size(), &indicator);
      if (rc == SQL_NO_DATA) break;
      if (!succeeded(rc) || indicator == SQL_NULL_DATA) return value.empty() ? OptText() : OptText(value);
      const std::size_t before = value.size();
      value += std::string(buffer.data(), strnlen(buffer.data(), buffer.size()));
      // Another piece follows only while the driver reports truncation and gives us something.
      if (rc == SQL_SUCCESS || value.size() == before) break;
    }
    return value;
  }

  // Read as UTF-16 and turned into UTF-8, so that names arrive whole whatever the back end's
  // client encoding.
  [[nodiscard]] OptText wideText(SQLUSMALLINT column) {
    std::array<char16_t, 256> buffer{};
    SQLLEN indicator = 0;
    const SQLRETURN rc = source_.getData(column, SQL_C_WCHAR, buffer.data(), sizeof(buffer), &indicator);
    if (!succeeded(rc) || indicator == SQL_NULL_DATA) return std::nullopt;
    std::size_t units = 0;
    while (units < buffer.size() && buffer[units] != u'\0') ++units;
    return utf16ToString(buffer.data(), units);
  }

  [[nodiscard]] OptShort shortValue(SQLUSMALLINT column) {
    SQLSMALLINT value = 0;
    SQLLEN indicator = 0;
    const SQLRETURN rc = source_.getData(column, SQL_C_SSHORT, &value, sizeof(value), &indicator);
    if (!succeeded(rc) || indicator == SQL_NULL_DATA) return std::nullopt;
    return value;
  }

  [[nodiscard]] OptInt intValue(SQLUSMALLINT column) {
    SQLINTEGER value = 0;
    SQLLEN indicator = 0;
    const SQLRETURN rc = source_.getData(column, SQL_C_SLONG, &value, sizeof(value), &indicator);
    if (!succeeded(rc) || indicator == SQL_NULL_DATA) return std::nullopt;
    return value;
  }

 private:
  Statement& source_;
};

FrontColumnsRow readColumnsRow(Statement& source, SQLSMALLINT columnCount, bool wideNames) {
  CellReader cells(source);
  FrontColumnsRow row;
  row.catalog = cells.text(1);
  row.schema = cells.text(2);
  row.tableName = cells.text(3).value_or("");
  row.columnName = (wideNames ? cells.wideText(4) : cells.text(4)).value_or("");
  row.dataType = cells.shortValue(5).value_or(0);
  row.typeName = cells.text(6).value_or("");
  row.columnSize = cells.intValue(7);
  row.bufferLength = cells.intValue(8);
  row.decimalDigits = cells.shortValue(9);
  row.radix = cells.shortValue(10);
  row.nullable = cells.shortValue(11).value_or(0);
  row.remarks = cells.text(12);
  if (columnCount > 12) {
    row.columnDefault = cells.text(13);
    static_cast<void>(cells.shortValue(14));  // recomputed from DATA_TYPE
    row.datetimeSubcode = cells.shortValue(15);
    row.charOctetLength = cells.intValue(16);
    row.ordinalPosition = cells.intValue(17).value_or(0);
    row.isNullable = cells.text(18);
  }
  return row;
}

}  // namespace

SQLSMALLINT MySQLImpersonatorStatement::mapDataType(SQLSMALLINT sqlType) {
  const SQLSMALLINT mapped = front_->dialect().mapDataType(sqlType);
  if (mapped != sqlType && isTracing()) {
    trace("// changed dataType from: " + std::to_string(sqlType) + " to: " + std::to_string(mapped));
  }
  return mapped;
}

SQLRETURN MySQLImpersonatorStatement::columns(const SQLCHAR* catalog, SQLSMALLINT catalogLength, const SQLCHAR* schema,
                                              SQLSMALLINT schemaLength, const SQLCHAR* table, SQLSMALLINT tableLength,
                                              const SQLCHAR* column, SQLSMALLINT columnLength) {
  if (!connection_->isConnected()) return refuseLostConnection();
  if (const SQLRETURN refused = refuseNamesCutByNul(
          {{catalog, catalogLength}, {schema, schemaLength}, {table, tableLength}, {column, columnLength}});
      refused != SQL_SUCCESS)
    return refused;
  const TargetDialect& dialect = front_->dialect();
  // With SQL_ATTR_METADATA_ID on, every argument is an identifier, read here for the front's own
  // query and its cache; the back end reads the client's arguments so itself.
  const bool identifiers = getMetadataId() != SQL_FALSE;
  const auto argument = [&](const SQLCHAR* text, SQLSMALLINT length) {
    std::string given = makeString(text, length);
    return identifiers && !given.empty() ? readCatalogIdentifier(given, dialect.unquotedNameCase()).name : given;
  };
  const std::string schemaArgument = argument(schema, schemaLength);
  const std::string tableArgument = argument(table, tableLength);
  const std::string columnArgument = argument(column, columnLength);
  const std::string bareTable = identifiers ? tableArgument : unescapeCatalogPattern(tableArgument);

  // The empty result of the right shape for the application's ODBC version; rows come below.
  static_cast<void>(
      Statement::columns(catalog, catalogLength, schema, schemaLength, table, tableLength, column, columnLength));
  // An identifier that reads as no name at all names no table, schema or column.
  const auto namesNothing = [&](const SQLCHAR* text, SQLSMALLINT length, const std::string& read) {
    return identifiers && read.empty() && !makeString(text, length).empty();
  };
  if (namesNothing(schema, schemaLength, schemaArgument) || namesNothing(table, tableLength, tableArgument) ||
      namesNothing(column, columnLength, columnArgument))
    return SQL_SUCCESS;
  const bool tracing = isTracing();
  if (tracing)
    trace("// DBMS: " + std::string(front_->getNativeDbmsName()) + " version: " + front_->getNativeDbmsVersion());
  const bool odbc3 = !isOdbc2Application(getCatalogOdbcVersion());

  // Every name is a value of the query, never a part of its text.
  ColumnsCatalogRequest request;
  request.database = connection_->getDatabaseName();
  request.schemaPattern = schemaArgument;
  request.tablePattern = tableArgument;
  request.identifiers = identifiers;
  if (identifiers || !hasCatalogWildcard(tableArgument)) request.tableName = bareTable;
  // A plain name is matched in any case only by the second query below, sieved as the pattern that
  // matches just that name.
  request.tableSieve = caseBlindSieve(request.tableName.empty() ? tableArgument : escapeCatalogPattern(bareTable));
  request.columnPattern = columnArgument;
  request.odbc3 = odbc3;
  const DriverText query = dialect.columnsQuery(request);
  SQLRETURN rc;
  if (!query.empty()) {
    rc = runColumnsQuery(query);
  } else {
    // The back end's SQLColumns reads the arguments as the client gave them: a name escaped as a
    // pattern stays one (my\_tab never brings in myXtab).
    rc = target_->columns(catalog, catalogLength, schema, schemaLength, table, tableLength, column, columnLength);
  }
  if (!succeeded(rc)) {
    takeOverTargetRecords(rc);
    return rc;
  }

  if (schema != nullptr) {
    // The schema kept for the table is a pattern, which DESCRIBE hands SQLColumns again: an
    // identifier's is escaped to match its schema alone.
    const std::string schemaPattern = identifiers ? escapeCatalogPattern(schemaArgument) : schemaArgument;
    front_->clearColumnTypes(schemaArgument, bareTable);
    front_->setTableSchema(bareTable, schemaPattern);
    if (tracing) trace("// adding table: " + bareTable + " schema: " + schemaPattern);
  } else {
    front_->clearColumnTypes("", bareTable);
  }

  // The rows are read cell by cell: the client's bound buffers take no part until it fetches.
  const TargetBindings bindings = unbindTargetColumns();
  rc = target_->fetch();
  if (rc == SQL_NO_DATA && !query.empty() && !request.tableName.empty() && !identifiers) {
    // Neither the name as given nor in lower case: once more, in any case.
    request.anyCase = true;
    static_cast<void>(target_->freeStmt(SQL_CLOSE));
    rc = runColumnsQuery(dialect.columnsQuery(request));
    if (!succeeded(rc)) {
      takeOverTargetRecords(rc);
      rebindTargetColumns(bindings);
      return rc;
    }
    rc = target_->fetch();
  }
  rc = readTargetColumns(odbc3, !query.empty(), rc);
  rebindTargetColumns(bindings);
  // The rows are the front's own now: what reading them cell by cell told the back end is no part
  // of this call's answer.
  if (rc == SQL_SUCCESS) target_->clearDiagnostics();
  return rc;
}

SQLRETURN MySQLImpersonatorStatement::runColumnsQuery(const DriverText& query) {
  if (isTracing()) trace("// finalized query: " + query.withPlainLiterals());
  // This text goes to the server from here, so it is timed here.
  const bool logging = connection_->isQueryLogOn();
  if (logging) startQueryTimer();
  const SQLRETURN rc = target_->runCatalogText(query);
  if (logging && succeeded(rc)) logLongQuery(query.withPlainLiterals());
  return rc;
}

SQLRETURN MySQLImpersonatorStatement::readTargetColumns(bool odbc3, bool ownQuery, SQLRETURN rc) {
  const TargetDialect& dialect = front_->dialect();
  const bool tracing = isTracing();
  SQLSMALLINT columnCount = 0;
  static_cast<void>(target_->numResultCols(&columnCount));
  while (succeeded(rc)) {
    FrontColumnsRow row = readColumnsRow(*target_, columnCount, dialect.readsColumnNamesWide());
    if (ownQuery) dialect.completeColumnsQueryRow(row, odbc3);
    if (const auto cached = row.cachedType()) {
      front_->addColumnType(row.schema.value_or(""), row.tableName, row.columnName, *cached);
    }
    dialect.correctColumnsRow(row, odbc3);
    row.dataType = mapDataType(row.dataType);
    row.sqlDataType = row.dataType;
    // A character or binary column's most bytes, as SQL_DESC_OCTET_LENGTH gives them for a result's
    // column: clients size their buffers by either. A length the adapted driver does not know (NULL)
    // stays unknown.
    if ((isTextType(row.dataType) || isBinaryType(row.dataType)) && row.columnSize.value_or(0) > 0 &&
        row.charOctetLength.has_value()) {
      const SQLLEN octets = resultOctetLength(row.dataType, static_cast<SQLULEN>(*row.columnSize), 0);
      row.charOctetLength = static_cast<SQLINTEGER>(std::max<SQLLEN>(octets, row.charOctetLength.value_or(0)));
    }
    appendRow({row.catalog, row.schema, row.tableName, row.columnName, row.dataType, row.typeName, row.columnSize,
               row.bufferLength, row.decimalDigits, row.radix, row.nullable, row.remarks, row.columnDefault,
               row.sqlDataType, row.datetimeSubcode, row.charOctetLength, row.ordinalPosition, row.isNullable});
    if (tracing) trace(row.traceLine());
    rc = target_->fetch();
  }
  return rc == SQL_NO_DATA ? SQL_SUCCESS : rc;
}

}  // namespace tarnwell
