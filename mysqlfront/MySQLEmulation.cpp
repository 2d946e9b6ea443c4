// The answers to the statements only a MySQL server understands: SET SQL_MODE (skipped), DESCRIBE
// (built from the front's SQLColumns and the server's identity columns) and
// SELECT LAST_INSERT_ID() (the server's last generated identity on this connection).
#include <array>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "framework/handles/BuiltResult.h"
#include "framework/handles/Connection.h"
#include "framework/descriptors/Descriptor.h"
#include "framework/results/MemoryRecordset.h"
#include "mysqlfront/ColumnsCatalogQuery.h"
#include "mysqlfront/FrontColumnsRow.h"
#include "mysqlfront/MySQLEmulationText.h"
#include "mysqlfront/MySQLImpersonatorConnection.h"
#include "mysqlfront/MySQLImpersonatorStatement.h"
#include "mysqlfront/TemporaryStatement.h"
#include "framework/text/TextUtil.h"

namespace tarnwell {
namespace {

constexpr std::size_t kCellBufferLength = 256;
// MySQL's error number for a table it does not have (ER_NO_SUCH_TABLE).
constexpr SQLINTEGER kNoSuchTableError = 1146;

// One cell of a temporary statement's row as text, at most 255 bytes; empty for NULL or when the
// cell cannot be read.
std::string readCell(Statement& source, SQLUSMALLINT column) {
  std::array<char, kCellBufferLength> buffer{};
  SQLLEN indicator = 0;
  const SQLRETURN rc = source.getData(column, SQL_C_CHAR, buffer.data(), buffer.size(), &indicator);
  if (!succeeded(rc) || indicator == SQL_NULL_DATA) return {};
  return std::string(buffer.data(), strnlen(buffer.data(), buffer.size()));
}

void setCell(MemoryRecordset* rows, SQLSMALLINT column, const std::string& text) {
  if (rows != nullptr) rows->setCellText(column, text);
}

[[nodiscard]] bool addRow(MemoryRecordset* rows) { return rows != nullptr && rows->addRow() == SQL_SUCCESS; }

}  // namespace

namespace {

// The columns of the answer the front gives a MySQL-only statement; none for those it skips.
std::span<const std::string_view> emulatedColumns(MySQLOnlyStatement statement) noexcept {
  switch (statement) {
    case MySQLOnlyStatement::Describe: return kDescribeColumnNames;
    case MySQLOnlyStatement::LastInsertId: return kLastInsertIdColumnNames;
    default: return {};
  }
}

}  // namespace

void MySQLImpersonatorStatement::describeEmulatedResult(MySQLOnlyStatement statement) {
  Descriptor* ird = getImpRowDesc();
  static_cast<void>(ird->clear());
  for (const std::string_view name : emulatedColumns(statement))
    static_cast<void>(ird->addRecord(std::string(name), SQL_VARCHAR, SQL_NULLABLE, SQL_TRUE));
}

SQLRETURN MySQLImpersonatorStatement::openEmulatedResult(std::span<const std::string_view> columnNames) {
  useStaticReadOnlyCursor();
  std::vector<ColumnDescription> columns;
  columns.reserve(columnNames.size());
  for (const std::string_view name : columnNames) columns.push_back({name, SQL_VARCHAR, SQL_NULLABLE, SQL_TRUE});
  const SQLRETURN rc =
      openBuiltResult(*this, {state_, beforeFirst_, afterLast_, fetchedRowCount_, rowIndex_}, columns, 1);
  if (rc == SQL_SUCCESS) state_ = kStateHasResult;
  return rc;
}

void MySQLImpersonatorStatement::adoptRecords(Statement& from) { diagnostics_.postCopiesOf(from.currentDiagnostics()); }

SQLRETURN MySQLImpersonatorStatement::skipSetSqlMode(const std::string& mode) {
  if (isTracing()) trace("// skipping SET SQL_MODE= " + mode);
  return SQL_SUCCESS;
}

SQLRETURN MySQLImpersonatorStatement::setTransactionCharacteristics(const FrontQuery& query) {
  if (!connection_->isConnected()) return refuseLostConnection();
  SessionCharacteristics& characteristics = front_->sessionCharacteristics();
  characteristics.settle(*front_);
  const SessionCharacteristics::Taken taken = characteristics.take(query.characteristics, *front_, diagnostics_);
  if (taken.answered) {
    // As a SET the server ran: a result of no columns and no row count, described by the front
    // (the back end's statement ran nothing).
    if (succeeded(taken.rc)) {
      setResultSet(std::make_unique<MemoryRecordset>(this));
      setRowCount(-1);
      state_ = kStateExecuted;
    }
    return taken.rc;
  }
  const SQLRETURN rc = finishBackEndExecution(executeTranslated(query.text));
  // With autocommit off it opens the next transaction, and holds in it.
  characteristics.textRan(rc, connection_->getAutocommit() != SQL_AUTOCOMMIT_OFF);
  if (succeeded(rc) && query.characteristics.scope == CharacteristicsScope::Session)
    characteristics.ranInTransaction(query.characteristics.modes, *front_);
  return rc;
}

SQLRETURN MySQLImpersonatorStatement::describeTable(const DescribedTable& described) {
  const std::string& table = described.table;
  try {
    const SQLRETURN opened = openEmulatedResult(emulatedColumns(MySQLOnlyStatement::Describe));
    if (opened != SQL_SUCCESS) return opened;
    // "describe" with no name describes nothing; an empty pattern would list every table.
    if (table.empty()) return SQL_SUCCESS;

    const bool tracing = isTracing();
    const TargetDialect& dialect = front_->dialect();

    std::vector<std::string> identity;
    // The name is a value of the query, which no rewriting of a client's text reads.
    const IdentityColumnsQuery identityQuery = dialect.identityColumnsQuery(described.schema, table);
    if (!identityQuery.text.empty()) {
      TemporaryStatement query(*connection_);
      if (query && succeeded(query->runCatalogText(identityQuery.text))) {
        for (SQLRETURN rc = query->fetch(); succeeded(rc); rc = query->fetch()) {
          std::string name = readCell(*query, 1);
          if (!identityQuery.filtersByKind) {
            identity.push_back(std::move(name));
          } else if (const std::string kind = readCell(*query, 2); kind.starts_with("a") || kind.starts_with("d")) {
            identity.push_back(std::move(name));
          }
        }
      }
    }

    // The schema the client named, a name that the pattern of SQLColumns' call must match alone
    // (s_1 is not sQ1); else the pattern SQLColumns was last called with for the table; else every
    // schema.
    std::string schema =
        described.schema.empty() ? front_->getTableSchema(table) : escapeCatalogPattern(described.schema);
    // Appended rather than assigned: GCC 12 warns of an overlap (-Wrestrict) in the inlined
    // assignment of a one-character literal to a string, which cannot happen here.
    if (schema.empty()) schema.push_back('%');
    if (tracing) trace("// describeTable schema: " + schema);

    TemporaryStatement columns(*connection_);
    if (!columns) return SQL_SUCCESS;
    // The Null and Default cells come from columns of SQLColumns that only ODBC 3 has, whichever
    // ODBC version the client speaks.
    columns->useOdbc3CatalogShapes();
    // The name is a name, not a pattern: my_tab must not bring in the columns of myXtab.
    const std::string tablePattern = escapeCatalogPattern(table);
    SQLRETURN rc = columns->columns(nullptr, 0, reinterpret_cast<const SQLCHAR*>(schema.c_str()), SQL_NTS,
                                    reinterpret_cast<const SQLCHAR*>(tablePattern.c_str()), SQL_NTS, nullptr, 0);
    if (!succeeded(rc)) {
      adoptRecords(*columns);
      return rc;
    }
    MemoryRecordset* rows = builtResultOf(*this);
    bool anyColumn = false;
    for (rc = columns->fetch(); succeeded(rc); rc = columns->fetch()) {
      anyColumn = true;
      const std::string name = readCell(*columns, 4);
      const std::string type = readCell(*columns, 6);
      const std::string columnDefault = readCell(*columns, 13);
      const std::string nullable = readCell(*columns, 18);
      if (!addRow(rows)) break;
      setCell(rows, 1, name);
      setCell(rows, 2, type);
      setCell(rows, 3, nullable);
      setCell(rows, 4, "");
      const std::string shownDefault = unquoteDefault(columnDefault);
      setCell(rows, 5, shownDefault);
      const std::string extra = describeExtra(name, identity, dialect.defaultMakesIdentity(shownDefault));
      setCell(rows, 6, extra);
      if (tracing) {
        trace("// describeTable row: | " + name + " | " + type + " | " + nullable + " |  | " + columnDefault + " | " +
              extra + " | ");
      }
    }
    if (rc != SQL_NO_DATA) adoptRecords(*columns);
    if (rc == SQL_NO_DATA && !anyColumn && !tableExists(schema, tablePattern)) {
      // MySQL's own answer for a table it does not have.
      closeOwnCursor();
      // MySQL names the table with its database: the one the client named, else the current one.
      const std::string database = described.schema.empty() ? connection_->getDatabaseName() : described.schema;
      const std::string message = "Table '" + database + "." + table + "' doesn't exist";
      return diagnostics_.fail("42S02", kNoSuchTableError, message.c_str());
    }
    return rc == SQL_NO_DATA ? SQL_SUCCESS : rc;
  } catch (const std::bad_alloc&) {
    return diagnostics_.fail("HY001");
  }
}

bool MySQLImpersonatorStatement::tableExists(const std::string& schema, const std::string& tablePattern) {
  // A table without columns exists all the same; SQLTables knows it.
  TemporaryStatement tables(*connection_);
  if (!tables) return true;
  const SQLRETURN rc = tables->tables(nullptr, 0, reinterpret_cast<const SQLCHAR*>(schema.c_str()), SQL_NTS,
                                      reinterpret_cast<const SQLCHAR*>(tablePattern.c_str()), SQL_NTS, nullptr, 0);
  // When the question itself fails, the table is not called missing.
  return !succeeded(rc) || succeeded(tables->fetch());
}

SQLRETURN MySQLImpersonatorStatement::runOwnText(const std::string& text, bool reportFailure) {
  // A link lost under the question before it leaves no statement to make, and says so.
  if (!connection_->isConnected()) return reportFailure ? refuseLostConnection() : SQL_ERROR;
  TemporaryStatement statement(*connection_);
  if (!statement) return diagnostics_.fail("HY001");
  const SQLRETURN rc = statement->runText(text, 0);
  if (failed(rc) && reportFailure) adoptRecords(*statement);
  return rc;
}

SQLRETURN MySQLImpersonatorStatement::readLastInsertId(std::string& value) {
  const LastInsertIdQuery query = front_->dialect().lastInsertIdQuery();
  if (query.text == nullptr) {
    return diagnostics_.fail("HYC00", 0, "LAST_INSERT_ID() is not available for this database");
  }
  // A session without an identity yet makes the question fail; inside the client's transaction
  // that failure must not end it. The savepoint goes in the question's own text, in front of it:
  // the driver behind a back end may undo a failure of its own accord, and would take a savepoint
  // sent apart down with the transaction where it cannot undo the failure alone.
  const bool guarded = query.failureEndsTransaction && front_->holdsTransaction();
  const std::string savepoint(query.savepoint);
  SQLRETURN rc = SQL_SUCCESS;
  bool noneYet = false;
  value.clear();
  {
    // Same back-end connection as the client's statements, so the server reports their identity.
    if (!connection_->isConnected()) return refuseLostConnection();
    TemporaryStatement source(*connection_);
    if (!source) return diagnostics_.fail("HY001");
    rc = source->runText(guarded ? "SAVEPOINT " + savepoint + "; " + query.text : std::string(query.text), 0);
    // The question's result follows the savepoint's.
    if (succeeded(rc) && guarded) rc = source->moreResults();
    if (succeeded(rc)) {
      rc = source->fetch();
      if (succeeded(rc)) {
        std::array<char, kCellBufferLength> buffer{};
        SQLLEN indicator = 0;
        rc = source->getData(1, SQL_C_CHAR, buffer.data(), buffer.size(), &indicator);
        if (succeeded(rc) && indicator != SQL_NULL_DATA)
          value.assign(buffer.data(), strnlen(buffer.data(), buffer.size()));
      }
    } else {
      const DiagnosticRecord* first = source->currentDiagnostics().getRecord(1);
      noneYet = !query.noneYetState.empty() && first != nullptr && first->getSqlstate() == query.noneYetState;
    }
    // No row, like NULL, says that nothing was generated yet.
    if (rc == SQL_NO_DATA) rc = SQL_SUCCESS;
    if (failed(rc) && !noneYet) adoptRecords(*source);
  }
  const bool answered = succeeded(rc) || noneYet;
  if (guarded) {
    // Back to where the client's transaction stood, in one text. After an answer, a failure here
    // leaves the transaction in doubt, which the client must hear of; after a failure, that failure
    // is the news.
    const std::string release = "RELEASE SAVEPOINT " + savepoint;
    const SQLRETURN back =
        runOwnText(succeeded(rc) ? release : "ROLLBACK TO SAVEPOINT " + savepoint + "; " + release, answered);
    if (failed(back) && answered) return back;
  }
  if (!answered) return rc;
  if (value.empty()) value = "0";
  if (!isWholeNumberText(value)) {
    const std::string message = "LAST_INSERT_ID() got no integer from the database: " + value;
    return diagnostics_.fail("HY000", 0, message.c_str());
  }
  return SQL_SUCCESS;
}

SQLRETURN MySQLImpersonatorStatement::selectLastInsertId() {
  try {
    const SQLRETURN opened = openEmulatedResult(emulatedColumns(MySQLOnlyStatement::LastInsertId));
    if (opened != SQL_SUCCESS) return opened;
    std::string value;
    const SQLRETURN rc = readLastInsertId(value);
    if (failed(rc)) return rc;
    MemoryRecordset* rows = builtResultOf(*this);
    if (!addRow(rows)) return diagnostics_.fail("HY001");
    setCell(rows, 1, value);
    return rc;
  } catch (const std::bad_alloc&) {
    return diagnostics_.fail("HY001");
  }
}

}  // namespace tarnwell
