#include "postgres/PostgresStatement.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <optional>
#include <memory>
#include <string>
#include <string_view>

#include "dialect/PostgresDialect.h"
#include "dialect/PostgresLiterals.h"
#include "dialect/ReadOnlyGuard.h"
#include "dialect/TransactionBlockRefusal.h"
#include "framework/handles/Connection.h"
#include "framework/descriptors/Descriptor.h"
#include "framework/descriptors/DescriptorRecord.h"
#include "framework/descriptors/ParameterRendering.h"
#include "framework/diagnostics/DiagnosticRecord.h"
#include "framework/handles/Environment.h"
#include "framework/results/MemoryRecordset.h"
#include "framework/text/TextUtil.h"
#include "postgres/PostgresConnection.h"
#include "postgres/PostgresRecordset.h"
#include "postgres/PostgresTextShape.h"

namespace tarnwell {

namespace {

// The first server version with escape strings (E'...').
constexpr int32_t kServerVersionEscapeStrings = 80100;

}  // namespace

namespace {

// The server's own word that the session ended before it took the statement: an administrator's
// terminate, a crash of another backend, a server shutting down or still starting.
bool endedBeforeRunning(const char* state) {
  if (state == nullptr) return false;
  const std::string_view s(state);
  return s == "57P01" || s == "57P02" || s == "57P03";
}

[[nodiscard]] bool succeededStatus(ExecStatusType status) noexcept {
  // A first row stands for a query that runs on while its rows are read. A text of comments alone is
  // an empty query, which did nothing and failed in nothing.
  return status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK || status == PGRES_SINGLE_TUPLE ||
         status == PGRES_EMPTY_QUERY;
}

struct TypeInfoRow {
  const char* typeName;
  SQLSMALLINT dataType;
  SQLINTEGER columnSize;
  const char* literalPrefix;  // null: NULL
  const char* literalSuffix;
  const char* createParams;
  SQLSMALLINT caseSensitive;
  SQLSMALLINT searchable;
  SQLSMALLINT unsignedAttribute;  // -1: NULL
  SQLSMALLINT autoUniqueValue;    // -1: NULL
  const char* localTypeName;
  SQLSMALLINT minimumScale;  // -1: NULL
  SQLSMALLINT maximumScale;  // -1: NULL
  SQLSMALLINT sqlDataType;
  SQLSMALLINT datetimeSub;  // -1: NULL
  SQLINTEGER radix;         // -1: NULL
};

enum TypeRowIndex : size_t {
  kCharRow,
  kVarcharRow,
  kDecimalRow,
  kNumericRow,
  kSmallIntRow,
  kIntRow,
  kInt4Row,
  kRealRow,
  kFloatRow,
  kDoubleRow,
  kBitRow,
  kTinyIntRow,
  kBigIntRow,
  kByteaRow,
  kDateRow,
  kTimeRow,
  kTimestampRow,
  kTextRow,
};

// The server's own limits: 10485760 characters for a declared character length, 1000 digits of
// numeric precision and scale, 1 GB for a text or bytea value. A row's DATA_TYPE is the SQL type it
// was asked for, so that a client creating a column for that type gets one that behaves as such
// (a CHAR row for SQL_VARCHAR made blank-padded columns).
constexpr SQLINTEGER kLargestValue = 1073741824;
constexpr TypeInfoRow kTypeInfoRows[] = {
    {"CHAR", SQL_CHAR, 10485760, "'", "'", "length", 1, 3, -1, -1, "char", -1, -1, SQL_CHAR, -1, -1},
    {"VARCHAR", SQL_VARCHAR, 10485760, "'", "'", "length", 1, 3, -1, -1, "varchar", -1, -1, SQL_VARCHAR, -1, -1},
    {"DECIMAL", SQL_DECIMAL, 1000, nullptr, nullptr, "precision,scale", 0, 2, 0, 0, "decimal", 0, 1000, SQL_DECIMAL, -1,
     10},
    {"NUMERIC", SQL_NUMERIC, 1000, nullptr, nullptr, "precision,scale", 0, 2, 0, 0, "numeric", 0, 1000, SQL_NUMERIC, -1,
     10},
    {"INT2", SQL_SMALLINT, 5, nullptr, nullptr, nullptr, 0, 2, 0, 0, "int2", 0, 0, SQL_SMALLINT, -1, 10},
    {"INT", SQL_INTEGER, 10, nullptr, nullptr, nullptr, 0, 2, 0, 0, "int", 0, 0, SQL_INTEGER, -1, 10},
    {"INT4", SQL_INTEGER, 10, nullptr, nullptr, nullptr, 0, 2, 0, 0, "int4", 0, 0, SQL_INTEGER, -1, 10},
    {"FLOAT4", SQL_REAL, 7, nullptr, nullptr, nullptr, 0, 2, 0, 0, "float4", -1, -1, SQL_REAL, -1, 10},
    // Sizes of approximate numbers count decimal digits, so the radix is 10 throughout.
    {"FLOAT8", SQL_FLOAT, 15, nullptr, nullptr, nullptr, 0, 2, 0, 0, "float8", -1, -1, SQL_FLOAT, -1, 10},
    {"FLOAT8", SQL_DOUBLE, 15, nullptr, nullptr, nullptr, 0, 2, 0, 0, "float8", -1, -1, SQL_DOUBLE, -1, 10},
    // Results show bool as text; the row answers which type holds SQL_BIT data.
    {"BOOL", SQL_BIT, 5, "'", "'", nullptr, 1, 3, -1, -1, "bool", -1, -1, SQL_BIT, -1, -1},
    {"INT2", SQL_TINYINT, 5, nullptr, nullptr, nullptr, 0, 2, 0, 0, "int2", 0, 0, SQL_TINYINT, -1, 10},
    {"INT8", SQL_BIGINT, 19, nullptr, nullptr, nullptr, 0, 2, 0, 0, "int8", 0, 0, SQL_BIGINT, -1, 10},
    // A bytea literal is \x and hex digits; the backslash doubled as a MySQL client writes it.
    {"BYTEA", SQL_LONGVARBINARY, kLargestValue, "'\\\\x", "'", nullptr, 0, 3, -1, -1, "bytea", -1, -1,
     SQL_LONGVARBINARY, -1, -1},
    {"DATE", SQL_DATE, 10, "{d '", "'}", nullptr, 0, 2, -1, -1, "date", -1, -1, SQL_DATETIME, SQL_CODE_DATE, -1},
    {"TIME", SQL_TIME, 8, "{t '", "'}", "length", 0, 2, -1, -1, "time", -1, -1, SQL_DATETIME, SQL_CODE_TIME, -1},
    // Room for microseconds: a client sizes the fractions it sends by COLUMN_SIZE (26 keeps six digits).
    {"TIMESTAMP", SQL_TIMESTAMP, 26, "{ts '", "'}", "length", 0, 2, -1, -1, "timestamp", 0, 6, SQL_DATETIME,
     SQL_CODE_TIMESTAMP, -1},
    {"TEXT", SQL_LONGVARCHAR, kLargestValue, "'", "'", nullptr, 1, 3, -1, -1, "text", -1, -1, SQL_LONGVARCHAR, -1, -1},
};

// The rows SQLGetTypeInfo answers for each SQL type, in the order they are given (the closest
// mapping first); a type without a row here has none.
struct TypeRowsOf {
  SQLSMALLINT dataType;
  TypeRowIndex row;
};
constexpr TypeRowsOf kTypeRowsOf[] = {
    {SQL_CHAR, kCharRow},       {SQL_VARCHAR, kVarcharRow}, {SQL_LONGVARCHAR, kTextRow},
    {SQL_DECIMAL, kDecimalRow}, {SQL_NUMERIC, kNumericRow}, {SQL_SMALLINT, kSmallIntRow},
    {SQL_INTEGER, kIntRow},     {SQL_INTEGER, kInt4Row},    {SQL_REAL, kRealRow},
    {SQL_FLOAT, kFloatRow},     {SQL_DOUBLE, kDoubleRow},   {SQL_BIT, kBitRow},
    {SQL_TINYINT, kTinyIntRow}, {SQL_BIGINT, kBigIntRow},   {SQL_LONGVARBINARY, kByteaRow},
    {SQL_TYPE_DATE, kDateRow},  {SQL_TYPE_TIME, kTimeRow},  {SQL_TYPE_TIMESTAMP, kTimestampRow},
};

OptText optText(const char* s) { return s ? OptText(s) : std::nullopt; }
OptShort optShort(SQLSMALLINT v) { return v < 0 ? std::nullopt : OptShort(v); }

}  // namespace

std::string escapeBytea(const unsigned char* bytes, size_t length) {
  size_t outLength = 0;
  unsigned char* escaped = PQescapeBytea(bytes, length, &outLength);
  if (!escaped) return {};
  std::string out(reinterpret_cast<const char*>(escaped));
  PQfreemem(escaped);
  return out;
}

PostgresStatement::PostgresStatement(PostgresConnection* connection)
    : Statement(connection),
      results_(connection),
      serverVersion_(connection->getServerVersion()),
      includeViews_(connection->getIncludeViewsOption()),
      unicodeTextTypes_(connection->getUnicodeTextTypesOption()),
      columnsNullCatalog_(connection->getColumnsNullCatalogOption()) {}

PostgresStatement::~PostgresStatement() {
  // The result set reads the result: drop it first.
  setResultSet(nullptr);
  results_.clear();
  try {
    retireServerStatement();
  } catch (...) {
    // Without room to note it, the statement stays on the server until the session ends.
  }
}

SQLRETURN PostgresStatement::executeTranslated(const std::string& text) {
  rowResults_ = Exchange{};
  if (refusedAsReadOnly(text)) return SQL_ERROR;
  return Statement::executeTranslated(text);
}

bool PostgresStatement::refusedAsReadOnly(const std::string& text) {
  PostgresConnection* connection = postgresConnection();
  return tarnwell::refusedAsReadOnly(*this, *connection, connection->readOnlyTransaction(), text);
}

bool PostgresStatement::keepRowResults() {
  const PGresult* result = results_.current();
  if (result == nullptr || PQnfields(result) == 0) return false;
  // The result set reads the current result: it goes first.
  setResultSet(nullptr);
  return results_.takeWhole(rowResults_.results);
}

SQLRETURN PostgresStatement::finishParameterRows() {
  if (rowResults_.results.empty()) return SQL_SUCCESS;
  setResultSet(nullptr);
  results_.clear();
  PostgresConnection* connection = postgresConnection();
  const bool transaction =
      connection->getAutocommit() == SQL_AUTOCOMMIT_OFF || connection->lastTransactionStatus() != PQTRANS_IDLE;
  results_.start(rowResults_, PostgresResultStream::Execution{transaction, getQueryTimeout()});
  std::unique_ptr<PostgresRecordset> recordset{new (std::nothrow) PostgresRecordset(this)};
  if (!recordset) return getDiagnosticHeader().fail("HY001");
  setResultSet(std::move(recordset));
  return describeResult();
}

PostgresConnection* PostgresStatement::postgresConnection() const {
  return static_cast<PostgresConnection*>(getConnection());
}

// The handle is asked for at each use: a reconnect or a new open on the connection must not leave a
// statement holding a finished one.
PGconn* PostgresStatement::pgConn() const { return postgresConnection()->getPgConn(); }

SQLRETURN PostgresStatement::executeQuery(std::string& text) {
  const ServerLock server = getConnection()->lockServer();
  Connection* connection = getConnection();
  if (!connection->isConnected()) {
    return getDiagnosticHeader().fail("08S01");
  }
  text = connection->translateSql(text);
  return executeTranslated(text);
}

SQLRETURN PostgresStatement::describeShowStatusSsl() {
  Descriptor* ird = getImpRowDesc();
  if (!ird->addRecord("Variable", SQL_VARCHAR, SQL_NULLABLE, SQL_TRUE) ||
      !ird->addRecord("Value", SQL_VARCHAR, SQL_NULLABLE, SQL_TRUE)) {
    return getDiagnosticHeader().fail("HY001");
  }
  return allocateValueBuffers();
}

SQLRETURN PostgresStatement::answerShowStatusSsl() {
  describePending_ = false;
  useStaticReadOnlyCursor();
  beforeFirst_ = true;
  afterLast_ = false;
  rowIndex_ = -1;
  fetchedRowCount_ = 0;
  SQLRETURN rc = describeShowStatusSsl();
  if (rc != SQL_SUCCESS) return rc;
  std::unique_ptr<MemoryRecordset> owned{new (std::nothrow) MemoryRecordset(this)};
  if (!owned) return getDiagnosticHeader().fail("HY001");
  MemoryRecordset* memory = owned.get();
  setResultSet(std::move(owned));
  results_.clear();
  if (memory->addRow() != SQL_SUCCESS) return SQL_ERROR;
  memory->setCellText(1, std::string("SSL Encrypted"));
  memory->setCellText(2, std::string(postgresConnection()->isSslInUse() ? "YES" : "NO"));
  state_ = kStateHasResult;
  return SQL_SUCCESS;
}

SQLRETURN PostgresStatement::runText(const std::string& text, SQLLEN) {
  const ServerLock server = getConnection()->lockServer();
  if (isTracing()) trace("// finalized query: " + text);
  // The rows of an execution carry the text the guard read already, their values as literals.
  if (!parameterRun_.active && refusedAsReadOnly(text)) return SQL_ERROR;

  if (isShowStatusSsl(text)) {
    forgetDescription();
    return answerShowStatusSsl();
  }

  return runAndDescribe(text, nullptr, false);
}

SQLRETURN PostgresStatement::runCatalogText(const DriverText& text) {
  struct Reading {
    bool& flag;
    ~Reading() { flag = false; }
  } reading{catalogRead_ = true};
  if (text.valueHoldsNul()) return refuseNulInValue();
  // One simple query, as the server runs it fastest: sent with its values apart, the text would go
  // through the server's statement cache, which made SQLPrimaryKeys a third and SQLStatistics three
  // quarters slower. Each value is a literal that the server reads as the value whatever
  // standard_conforming_strings says when it arrives (E'...' where it holds a backslash); a server
  // without E'...' (before 8.1, Redshift among them) takes one in the session's reading, which libpq
  // knows.
  BackslashReading backslashes = BackslashReading::Either;
  if (getServerVersion() < kServerVersionEscapeStrings)
    backslashes = postgresConnection()->standardConformingStrings() ? BackslashReading::Kept : BackslashReading::Escape;
  const auto literal = [backslashes](std::string_view value, std::string& out) {
    appendStringLiteral(value, backslashes, out);
  };
  return runText(text.withLiterals(literal), 0);
}

SQLRETURN PostgresStatement::runAndDescribe(const std::string& text, const BoundRequest* bound, bool probe,
                                            const TextShape* shape) {
  // The IRD keeps its description while the text runs: nothing reads it meanwhile, and a result of
  // the same shape keeps it (describeResult).
  const SQLRETURN rc = runQuery(text, bound, probe, shape);
  if (failed(rc)) {
    forgetDescription();
    return rc;
  }
  const SQLRETURN described = describeResult();
  if (described != SQL_SUCCESS) return described;
  // A row of a parameter set keeps its rows for the end of the set.
  if (runsParameterRows()) (void)keepRowResults();
  return rc;
}

void PostgresStatement::forgetDescription() {
  (void)getImpRowDesc()->clear();
  described_.clear();
}

bool PostgresStatement::describedAlready(const PGresult* result) const {
  const int n = PQnfields(result);
  const Descriptor* ird = getImpRowDesc();
  if (n == 0 || described_.size() != static_cast<std::size_t>(n) || ird->getCount() != n ||
      ird->getChangeCount() != describedChanges_)
    return false;
  for (int c = 0; c < n; ++c) {
    const DescribedColumn& column = described_[static_cast<std::size_t>(c)];
    const DescriptorRecord* record = ird->getRecord(static_cast<SQLSMALLINT>(c + 1));
    if (record == nullptr || record->getDataPtr() == nullptr || column.oid != PQftype(result, c) ||
        column.typmod != PQfmod(result, c) || record->getName() != PQfname(result, c))
      return false;
  }
  return true;
}

namespace {

// Whether a result with columns came from a change of data (INSERT ... RETURNING and the like), by
// its command tag: a query's tag (SELECT, FETCH) counts rows too, but not rows changed.
bool changesData(const PGresult* result) {
  constexpr std::string_view kChanging[] = {"INSERT ", "UPDATE ", "DELETE ", "MERGE "};
  const std::string_view tag = PQcmdStatus(const_cast<PGresult*>(result));
  return std::any_of(std::begin(kChanging), std::end(kChanging),
                     [&](std::string_view word) { return tag.starts_with(word); });
}

}  // namespace

SQLRETURN PostgresStatement::describeResult() {
  const PGresult* result = results_.current();
  const int n = PQnfields(result);
  // INSERT, UPDATE, DELETE (and the like) report how many rows they touched, also where they return
  // rows (RETURNING). A query's rows are counted by fetching them: a streamed result knows its count
  // only at its end, and a query read whole answers the same.
  const char* touched = n == 0 || changesData(result) ? PQcmdTuples(const_cast<PGresult*>(result)) : nullptr;
  setRowCount(touched && *touched ? static_cast<SQLLEN>(std::atoll(touched)) : -1);
  return describeColumns(result);
}

SQLRETURN PostgresStatement::describeColumns(const PGresult* result) {
  if (describedAlready(result)) return SQL_SUCCESS;
  forgetDescription();
  const int n = PQnfields(result);
  described_.reserve(static_cast<std::size_t>(n));
  Environment* env = getEnvironment();
  PostgresTypeContext context{env->getOdbcVersion() >= static_cast<SQLINTEGER>(SQL_OV_ODBC3),
                              isExcelHost(env->getApplicationName().c_str()), unicodeTextTypes_};
  Descriptor* ird = getImpRowDesc();
  for (int c = 0; c < n; ++c) {
    const uint32_t oid = PQftype(result, c);
    PostgresColumnType type = tarnwell::mapPostgresType(oid, PQfmod(result, c), context);
    if (isTracing()) trace("// native: " + std::to_string(oid) + " sql: " + std::to_string(type.sqlType));
    DescriptorRecord* record = ird->addRecordWithTypeName(PQfname(result, c), type.sqlType, type.typeName, SQL_NULLABLE,
                                                          type.isUnsigned ? SQL_TRUE : SQL_FALSE);
    if (!record) {
      return getDiagnosticHeader().fail("HY001");
    }
    record->describeSize(static_cast<SQLULEN>(type.columnSize), type.precision.value_or(0));
    (void)record->setNumPrecRadix(type.radix.value_or(0));
    (void)record->setScale(type.scale);
  }
  const SQLRETURN allocated = allocateValueBuffers();
  if (allocated == SQL_SUCCESS) {
    for (int c = 0; c < n; ++c) described_.push_back(DescribedColumn{PQftype(result, c), PQfmod(result, c)});
    describedChanges_ = ird->getChangeCount();
  }
  return allocated;
}

SQLRETURN PostgresStatement::moreResults() {
  describePending_ = false;
  // The current result is done with either way: its rows can no longer be fetched.
  resetForExecution();
  forgetDescription();
  fetchedRowCount_ = 0;
  const SQLRETURN advanced = results_.advance(getDiagnosticHeader());
  if (advanced != SQL_SUCCESS) {
    state_ = kStateExecuted;
    return advanced;
  }
  PGresult* result = results_.current();
  const ExecStatusType status = PQresultStatus(result);
  if (isTracing()) trace("// next result status: " + std::to_string(static_cast<int>(status)));
  if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK && status != PGRES_SINGLE_TUPLE) {
    const char* state = PQresultErrorField(result, PG_DIAG_SQLSTATE);
    std::string message = PQresultErrorMessage(result);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) message.pop_back();
    getDiagnosticHeader().postDiagnostic(state && std::strlen(state) == 5 ? state : "HY000", 0, message.c_str(), -1, -1,
                                         DiagnosticOrigin::Server);
    results_.clear();
    state_ = kStateExecuted;
    return SQL_ERROR;
  }
  std::unique_ptr<PostgresRecordset> recordset{new (std::nothrow) PostgresRecordset(this)};
  if (!recordset) return getDiagnosticHeader().fail("HY001");
  setResultSet(std::move(recordset));
  const SQLRETURN described = describeResult();
  if (described != SQL_SUCCESS) return described;
  state_ = kStateHasResult;
  return SQL_SUCCESS;
}

// --- describing before execution ------------------------------------------------------------------

SQLRETURN PostgresStatement::prepare(const SQLCHAR* text, SQLINTEGER length) {
  if (refusedAsReadOnly(makeString(text, length))) return SQL_ERROR;
  const SQLRETURN rc = Statement::prepare(text, length);
  describePending_ = succeeded(rc);
  // A client's SQLPrepare is parsed anew, as psqlODBC parses it: the tables may have changed since
  // the same text was parsed last, and the old statement's parameter types would convert its values
  // into the old columns' types (a text '007' through an integer becomes '7').
  const ServerLock server = getConnection()->lockServer();
  retireServerStatement();
  serverText_ = ServerText{};
  return rc;
}

SQLRETURN PostgresStatement::describeBeforeExecution() {
  if (!describePending_ || getState() != kStatePrepared) return SQL_SUCCESS;
  return describePrepared();
}

SQLRETURN PostgresStatement::numResultCols(SQLSMALLINT* count) {
  const SQLRETURN described = describeBeforeExecution();
  return succeeded(described) ? Statement::numResultCols(count) : described;
}

SQLRETURN PostgresStatement::describeCol(SQLUSMALLINT column, SQLCHAR* name, SQLSMALLINT bufferLength,
                                         SQLSMALLINT* nameLength, SQLSMALLINT* dataType, SQLULEN* columnSize,
                                         SQLSMALLINT* decimalDigits, SQLSMALLINT* nullable) {
  const SQLRETURN described = describeBeforeExecution();
  if (!succeeded(described)) return described;
  return Statement::describeCol(column, name, bufferLength, nameLength, dataType, columnSize, decimalDigits, nullable);
}

SQLRETURN PostgresStatement::colAttribute(SQLUSMALLINT column, SQLUSMALLINT field, SQLPOINTER characterAttribute,
                                          SQLSMALLINT bufferLength, SQLSMALLINT* stringLength,
                                          SQLLEN* numericAttribute) {
  const SQLRETURN described = describeBeforeExecution();
  if (!succeeded(described)) return described;
  return Statement::colAttribute(column, field, characterAttribute, bufferLength, stringLength, numericAttribute);
}

SQLRETURN PostgresStatement::describePrepared() {
  describePending_ = false;
  forgetDescription();
  const std::string& prepared = getPreparedText();
  if (isShowStatusSsl(prepared)) return describeShowStatusSsl();
  const DescribableStatement statement = firstStatementToDescribe(prepared, getConnection()->getSqlTextRules());
  if (statement.text.empty()) return SQL_SUCCESS;
  PostgresConnection* connection = postgresConnection();
  const ServerLock server = connection->lockServer();
  const RequestLimits limits = RequestLimits::within(getQueryTimeout(), this);
  if (connection->prepareLink(getDiagnosticHeader(), this, limits.deadlineUSec) != SQL_SUCCESS) return SQL_ERROR;
  // A link lost inside a transaction takes the client's work with it.
  const bool inTransaction = connection->lastTransactionStatus() != PQTRANS_IDLE;
  if (isTracing()) trace("// describing prepared SQL: " + statement.text);
  // A parameter the server cannot type from where it stands (SELECT ?) is described as text: an
  // execution writes its value into the text as a literal, which the server reads as text there.
  constexpr Oid kInferred = 0;
  constexpr Oid kText = 25;
  for (const Oid parameterType : {kInferred, kText}) {
    // Parsed as the unnamed statement and described, without running: a step of the driver's own,
    // which a text that fails to parse inside the client's transaction must not end.
    const std::vector<Oid> types(static_cast<std::size_t>(std::max(statement.parameters, 0)), parameterType);
    const Exchange x = connection->transaction().ownStep(
        [&](PGconn* conn) {
          return PQsendPrepare(conn, "", statement.text.c_str(), statement.parameters,
                               types.empty() ? nullptr : types.data()) != 0 &&
                 PQsendDescribePrepared(conn, "") != 0;
        },
        limits);
    if (!x.refusal.empty()) return getDiagnosticHeader().fail("HY000", 0, x.refusal.c_str());
    if (x.interrupt != Exchange::Interrupt::None) return postInterrupted(x);
    if (x.linkLost || x.abandoned) {
      if (inTransaction) {
        connection->linkLost(true);
        return getDiagnosticHeader().fail("08S01", 0, kTransactionLostMessage);
      }
      connection->linkLost(false);
      return getDiagnosticHeader().fail("08S01", 0, kLostWhileDescribing);
    }
    const PGresult* failure = nullptr;
    for (const PGresult* result : x.results) {
      if (PQresultStatus(result) == PGRES_FATAL_ERROR) {
        failure = result;
        break;
      }
    }
    if (failure == nullptr && !x.results.empty()) return describeColumns(x.results.back());
    const char* state = failure != nullptr ? PQresultErrorField(failure, PG_DIAG_SQLSTATE) : nullptr;
    if (parameterType == kInferred && statement.parameters > 0 && state != nullptr &&
        std::string_view(state) == "42P18")
      continue;
    if (isTracing()) trace(std::string("// describing failed with state: ") + (state ? state : "(null)"));
    std::string message = failure != nullptr ? PQresultErrorMessage(failure) : "The server did not describe the text";
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) message.pop_back();
    return getDiagnosticHeader().fail(state && std::strlen(state) == 5 ? state : "HY000", 0, message.c_str());
  }
  return SQL_SUCCESS;
}

SQLRETURN PostgresStatement::executeRowInsert(const std::string& text, SQLLEN row) {
  std::unique_ptr<Statement> writer;
  try {
    writer = getConnection()->createStatement();
  } catch (const std::exception&) {
    writer.reset();
  }
  if (!writer) return getDiagnosticHeader().fail("HY001");
  (void)writer->setQueryTimeout(getQueryTimeout());
  const SQLRETURN rc = writer->runText(text, 0);
  // What the server said of the row is said to the client here, oldest first, naming the row.
  const DiagnosticHeader& said = writer->getDiagnosticHeader();
  for (auto k = static_cast<SQLSMALLINT>(said.getRecordCount()); k >= 1; --k) {
    const DiagnosticRecord* record = said.getRecord(k);
    getDiagnosticHeader().postDiagnostic(record->getSqlstate().c_str(), record->getNative(),
                                         record->getMessageText().c_str(), record->getColumnNumber(), row + 1);
  }
  (void)writer->freeStmt(SQL_DROP);
  return rc;
}

PostgresColumnType PostgresStatement::mapPostgresType(uint32_t oid, int32_t typmod) {
  Environment* env = getEnvironment();
  return tarnwell::mapPostgresType(
      oid, typmod,
      PostgresTypeContext{env->getOdbcVersion() >= static_cast<SQLINTEGER>(SQL_OV_ODBC3),
                          isExcelHost(env->getApplicationName().c_str()), unicodeTextTypes_});
}

SQLRETURN PostgresStatement::allocateValueBuffers() {
  Descriptor* ird = getImpRowDesc();
  for (SQLSMALLINT k = 1; k <= static_cast<SQLSMALLINT>(ird->getCount()); ++k) {
    DescriptorRecord* record = ird->getRecord(k);
    if (record != nullptr && !record->allocateOwnedArrays(ird->getArraySize()))
      return getDiagnosticHeader().fail("HY001");
  }
  return SQL_SUCCESS;
}

SQLRETURN PostgresStatement::postInterrupted(const Exchange& x) {
  const bool timedOut = x.interrupt == Exchange::Interrupt::TimedOut;
  std::string message = timedOut ? "Query timeout expired" : "Operation canceled";
  if (x.abandoned)
    message +=
        "; the server did not answer the cancel request, so the connection was closed. The next "
        "statement opens a new session";
  return getDiagnosticHeader().fail(timedOut ? "HYT00" : "HY008", 0, message.c_str());
}

SQLRETURN PostgresStatement::cancel() {
  // A statement running on another thread is told to stop and reports for itself; its diagnostics
  // are not ours to touch meanwhile.
  if (postgresConnection()->interrupt(this)) return SQL_SUCCESS;
  const ServerLock server(getConnection()->serverMutex(), std::try_to_lock);
  if (!server.owns_lock()) return SQL_SUCCESS;
  return Statement::cancel();
}

bool PostgresStatement::readsRowByRow(const TextShape& shape) {
  // Anything that moves backwards, counts rows or writes through the cursor needs the whole result.
  // So do the rows of a parameter set, which are kept until the set ends.
  return shape.loneReadingQuery && getCursorType() == SQL_CURSOR_FORWARD_ONLY &&
         getConcurrency() == SQL_CONCUR_READ_ONLY && getUseBookmarks() == SQL_UB_OFF && !isCursorDeclared() &&
         !runsParameterRows();
}

SQLRETURN PostgresStatement::runQuery(const std::string& text) { return runQuery(text, nullptr, false); }

const TextShape& PostgresStatement::shapeOf(const std::string& text) {
  // A prepared text runs again and again: it is read once.
  const SqlTextRules rules = getConnection()->getSqlTextRules();
  if (shaped_.valid && shaped_.rules.backslashEscapes == rules.backslashEscapes && shaped_.text == text)
    return shaped_.shape;
  shaped_.valid = false;
  shaped_.text = text;
  shaped_.rules = rules;
  shaped_.shape = readTextShape(text, rules);
  shaped_.valid = true;
  return shaped_.shape;
}

SQLRETURN PostgresStatement::refuseBeforeSending(SessionTransaction::Refusal refusal) {
  using Refusal = SessionTransaction::Refusal;
  switch (refusal) {
    case Refusal::InsideTransaction:
      return getDiagnosticHeader().fail(kInsideTransactionBlockState, 0, kInsideTransactionBlockMessage);
    case Refusal::CopyWithClient:
      return getDiagnosticHeader().fail("HY000", 0,
                                        "COPY with the client (FROM STDIN, TO STDOUT) is not supported by this "
                                        "driver. Nothing of the text was sent");
    case Refusal::ResetBeforeOthers:
      return getDiagnosticHeader().fail(
          "0A000", 0,
          "A statement that resets the session's settings (RESET, DISCARD, SET ... TO DEFAULT) must be the last of its "
          "text: the driver sets the session up again after it, and the statements after it would run without that. "
          "Nothing of the text was sent");
    case Refusal::None: break;
  }
  return SQL_SUCCESS;
}

namespace {

// Characters of UTF-8 text, as the server counts a position in a statement.
std::size_t charactersOf(std::string_view text) noexcept {
  return static_cast<std::size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// What the server says of a text that ends before its statement does, as it says it of the text
// alone: the error, and the text's last line with the caret after it.
std::string endOfInputMessage(const PGresult* result, std::string_view text) {
  const char* severity = PQresultErrorField(result, PG_DIAG_SEVERITY);
  std::string message = std::string(severity != nullptr ? severity : "ERROR") + ":  syntax error at end of input";
  const std::size_t lastBreak = text.find_last_of('\n');
  const std::string_view lastLine = lastBreak == std::string_view::npos ? text : text.substr(lastBreak + 1);
  constexpr std::size_t kShownLine = 60;
  if (lastLine.size() > kShownLine || lastLine.find('\r') != std::string_view::npos) return message;
  const std::string label = "LINE " + std::to_string(std::count(text.begin(), text.end(), '\n') + 1) + ": ";
  message.append("\n").append(label).append(lastLine).append("\n");
  message.append(label.size() + charactersOf(lastLine), ' ').append("^");
  return message;
}

// The server's words on a failed result of `text`, sent with `around`: what the client's text alone
// would have drawn. Lines the driver's statements put ahead of the text are not counted in the line
// the server names; a failure the server placed in the driver's tail is the client's text ending
// early; and the tail that an unterminated literal or comment at the client's end swallowed is left
// out of the quote.
std::string serverMessage(const PGresult* result, const Exchange& x, std::string_view text, const Surround& around) {
  std::string message = result ? PQresultErrorMessage(result) : x.linkError;
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) message.pop_back();
  if (result == nullptr) return message;
  if (!around.tailJoined.empty()) {
    const char* position = PQresultErrorField(result, PG_DIAG_STATEMENT_POSITION);
    if (position != nullptr &&
        std::strtoul(position, nullptr, 10) > charactersOf(around.aheadJoined) + charactersOf(text))
      return endOfInputMessage(result, text);
    for (std::size_t at = message.find(around.tailJoined); at != std::string::npos;
         at = message.find(around.tailJoined, at))
      message.erase(at, around.tailJoined.size());
  }
  if (x.aheadLines > 0) {
    constexpr std::string_view kLine = "\nLINE ";
    const std::size_t at = message.find(kLine);
    if (at != std::string::npos) {
      const std::size_t digits = at + kLine.size();
      std::size_t end = digits;
      long line = 0;
      while (end < message.size() && message[end] >= '0' && message[end] <= '9' && end - digits < 9)
        line = line * 10 + (message[end++] - '0');
      if (end > digits && end < message.size() && message[end] == ':' && line > x.aheadLines)
        message.replace(digits, end - digits, std::to_string(line - x.aheadLines));
    }
  }
  return message;
}

// Whether a statement of the text dropped every prepared statement of the session, by the command
// tags the server answered with: a text that names DEALLOCATE ALL or DISCARD ALL may not have run it.
bool droppedPrepared(const Exchange& x) {
  for (const PGresult* result : x.results) {
    const std::string_view tag = PQcmdStatus(const_cast<PGresult*>(result));
    if (tag == "DEALLOCATE ALL" || tag == "DISCARD ALL") return true;
  }
  return false;
}

// The first result of the text that failed, if any.
const PGresult* firstFailure(const Exchange& x) {
  for (const PGresult* result : x.results)
    if (!succeededStatus(PQresultStatus(result))) return result;
  return nullptr;
}

// What a text's exchange answered the client: its first result, or the first failure of a text of
// several statements, which is one unit (the server or the transaction undoes the others, whatever
// transaction control stood among them); and a failure's SQLSTATE and words.
struct TextAnswer {
  const PGresult* result = nullptr;
  ExecStatusType status = PGRES_FATAL_ERROR;
  bool succeeded = false;
  std::string state;
  std::string message;
};

TextAnswer answerOf(const Exchange& x, std::string_view text, const Surround& around) {
  TextAnswer answer;
  const PGresult* failure = !x.streaming && x.results.size() > 1 ? firstFailure(x) : nullptr;
  answer.result = failure != nullptr ? failure : (x.results.empty() ? nullptr : x.results.front());
  answer.status = answer.result != nullptr ? PQresultStatus(answer.result) : PGRES_FATAL_ERROR;
  answer.succeeded = succeededStatus(answer.status) && x.refusal.empty();
  if (!answer.succeeded) {
    const char* field = answer.result != nullptr ? PQresultErrorField(answer.result, PG_DIAG_SQLSTATE) : nullptr;
    answer.state = field != nullptr ? field : "";
    answer.message = serverMessage(answer.result, x, text, around);
  } else if (!x.tailFailed.empty()) {
    // The text ran whole, and what was to follow it failed: the text stands in a failed
    // transaction, and goes back with it.
    answer.succeeded = false;
    answer.state = x.tailFailed;
    answer.message = "The driver's statement after the text failed; the statement was undone";
  }
  return answer;
}

// A text sent with its values apart failed because the server's parsed statements were not as the
// driver knew them: one the session had parsed under a name of its own, the client's or the
// driver's, was dropped under the driver (a DEALLOCATE ALL inside a function), and so was every
// other one; or one the driver took for dropped was there still.
bool parsedStatementsStale(const Exchange& x, const BoundRequest& request, std::string_view state) {
  const bool ownStatement = x.aheadFailed || !x.tailFailed.empty();
  return (state == "26000" && (request.name != nullptr || ownStatement)) || (state == "42P05" && ownStatement);
}

// A reopened session has none of the statements the server had parsed: a text that ran by its
// name goes again as it stands.
const BoundRequest* asItStands(const BoundRequest* bound, BoundRequest& unnamed) {
  if (bound == nullptr || bound->name == nullptr) return bound;
  unnamed = *bound;
  unnamed.name = nullptr;
  return &unnamed;
}

}  // namespace

SQLRETURN PostgresStatement::runQuery(const std::string& text, const BoundRequest* bound, bool probe,
                                      const TextShape* givenShape) {
  describePending_ = false;
  // The previous result set reads the previous result: both go before anything new arrives.
  setResultSet(nullptr);
  results_.clear();
  PostgresConnection* connection = postgresConnection();
  const ServerLock server = connection->lockServer();
  if (text.find('\0') != std::string::npos) {
    // libpq reads the text as a C string: it would run only what stands before the NUL.
    return getDiagnosticHeader().fail("22021", 0, "The SQL text holds a NUL byte, which PostgreSQL cannot take", -1,
                                      -1);
  }
  const TextShape& shape = givenShape != nullptr ? *givenShape : shapeOf(text);
  const bool byRow = readsRowByRow(shape);
  SessionTransaction& transaction = connection->transaction();
  const SessionTransaction::Admission admission = transaction.admit(shape);
  using ClientEnd = SessionTransaction::Admission::ClientEnd;
  if (admission.clientEnd != ClientEnd::None && transaction.lost())
    return endLostTransaction(admission.clientEnd == ClientEnd::Commit);
  const RequestLimits limits = RequestLimits::within(getQueryTimeout(), this);
  // A read-only source runs every text inside a read-only transaction of the driver's, which with
  // autocommit on is never the client's: it ends after the text, or after the rows read off the link.
  ReadOnlyTransaction& readOnly = connection->readOnlyTransaction();
  const bool held = readOnly.isHeld();
  const bool manualCommit =
      transaction.manualCommit(connection->getAutocommit() == SQL_AUTOCOMMIT_OFF, catalogRead_ && !held);
  const bool driverTransaction = held && !manualCommit;
  ReadOnlyTransaction::Work work(readOnly, &results_, true);
  const PostgresConnection::ReadOnlyLimits readOnlyLimits(*connection, limits);
  for (int attempt = 0;; ++attempt) {
    // A dead link is found before anything is sent: then the statement cannot have run anywhere. The
    // client's COMMIT or ROLLBACK that finds the transaction gone with it ends it.
    if (connection->prepareLink(getDiagnosticHeader(), this, limits.deadlineUSec) != SQL_SUCCESS) {
      if (admission.clientEnd == ClientEnd::None || !transaction.lost()) return SQL_ERROR;
      getDiagnosticHeader().clear();
      return endLostTransaction(admission.clientEnd == ClientEnd::Commit);
    }
    // Whether the client's work was outside a transaction before this text: then a lost link takes
    // nothing of it, and the text may go again.
    const bool idleBefore = driverTransaction || !transaction.open();
    if (held && failed(beginReadOnlyWork(work))) return SQL_ERROR;
    transaction.settle(admission.kind, limits);
    const SessionTransaction::Plan plan = transaction.plan(shape, text, manualCommit, driverTransaction);
    if (plan.refusal != SessionTransaction::Refusal::None) return refuseBeforeSending(plan.refusal);
    // The transaction this text runs in was opened for it (by the surround or the read-only BEGIN).
    const bool begun = plan.begins || (held && manualCommit && idleBefore);
    if (isTracing() && plan.begins) trace("// autocommit off: transaction begun");
    (void)connection->takeServerWarnings();
    BoundRequest unnamed;
    const BoundRequest* request = attempt > 0 ? asItStands(bound, unnamed) : bound;
    Exchange x = connection->exchange(text, limits, byRow ? &results_ : nullptr, request,
                                      plan.surround.empty() ? nullptr : &plan.surround);
    // The client's own DEALLOCATE ALL or DISCARD ALL took the driver's parsed statements too: they
    // are parsed again when next needed. Only a drop the server ran counts (a text sent with its
    // values apart is one query or change of data).
    if (request == nullptr && shape.dropsPrepared && droppedPrepared(x)) connection->forgetParsedStatements();
    const bool anySucceeded = x.anySucceeded();
    // Read before the results go to the stream, which keeps or drops them.
    const TextAnswer answer = answerOf(x, text, plan.surround);
    results_.start(x, PostgresResultStream::Execution{manualCommit || begun || !idleBefore, getQueryTimeout()});
    if (isTracing()) trace("// result status: " + std::to_string(static_cast<int>(answer.status)));
    if (!x.refusal.empty() ||
        (x.interrupt != Exchange::Interrupt::None && (x.abandoned || x.rowsDropped || !answer.succeeded))) {
      results_.clear();
      (void)transaction.ran(plan, x, true, answer.state, limits);
      return x.refusal.empty() ? postInterrupted(x) : getDiagnosticHeader().fail("HY000", 0, x.refusal.c_str());
    }
    if (answer.succeeded && !x.linkLost) {
      (void)transaction.ran(plan, x, false, {}, limits);
      return acceptResults(shape, plan, limits, work);
    }
    if (answer.succeeded && standsAfterLostLink(plan, idleBefore, manualCommit, begun)) {
      // A statement whose answer arrived whole has run, also when the link failed right after it;
      // one whose rows are being read ran as far as its first row, and only reads.
      if (isTracing()) trace("// connection was lost after the statement's answer");
      transaction.ended();
      connection->linkLost(false);
      return acceptResults(shape, plan, limits, work);
    }
    results_.clear();
    if (isTracing()) trace("// query failed with state: " + (answer.state.empty() ? "(null)" : answer.state));
    if (!x.linkLost) {
      // What the failed text did is undone: the transaction goes on as the text found it, or, after a
      // deadlock, is rolled back whole.
      const SessionTransaction::Undo undo = transaction.ran(plan, x, true, answer.state, limits);
      if (attempt > 0 || !goesAgainParsed(x, request, undo, answer.state))
        return postFailure(answer.state, answer.message, answer.result != nullptr, probe);
      continue;
    }
    // The link failed with the statement under way: once more only when it cannot have run, and then
    // only outside a transaction.
    const bool cannotHaveRun = !anySucceeded && (!x.sent || endedBeforeRunning(answer.state.c_str()));
    if (!idleBefore && (shape.lead == TextShape::Lead::Commit || shape.lead == TextShape::Lead::Rollback) &&
        plan.kind == SessionTransaction::Kind::End) {
      // The client's COMMIT or ROLLBACK met the lost link, as SQLEndTran may: the transaction is over
      // either way. A rollback is what the server does when the session ends; a commit is known only
      // where the server never ran it.
      if (isTracing()) trace("// connection was lost with the transaction's end under way");
      transaction.ended();
      connection->linkLost(false);
      if (shape.lead == TextShape::Lead::Rollback) return answerWithoutServer();
      return getDiagnosticHeader().fail("08S01", 0,
                                        cannotHaveRun ? kLostNothingCommittedMessage : kLostDuringCommitMessage);
    }
    if (!idleBefore || !cannotHaveRun || !admission.repeatable || !retryOnDrop_ || attempt > 0) {
      // A text that opened a transaction of the client's (BEGIN, or one among other statements)
      // leaves it to the client to end, whatever of it the server answered.
      const bool opened = !manualCommit && (plan.kind == SessionTransaction::Kind::Begin ||
                                            plan.kind == SessionTransaction::Kind::MixedControl);
      return failLostLink(idleBefore && !opened, begun || held);
    }
    connection->linkLost(false);
    if (isTracing()) trace("// connection was dropped, re-trying 0 of 1");
  }
}

bool PostgresStatement::standsAfterLostLink(const SessionTransaction::Plan& plan, bool idleBefore, bool manualCommit,
                                            bool begun) {
  using Kind = SessionTransaction::Kind;
  // The client's COMMIT or ROLLBACK answered: the transaction is over, however the link ended.
  if (plan.kind == Kind::End && !begun) return true;
  // Outside any transaction the statement committed before its answer came. Not a text that left
  // a transaction of the client's open (BEGIN, or one among other statements): that went with the
  // session.
  return idleBefore && !manualCommit && plan.kind != Kind::Begin && plan.kind != Kind::MixedControl;
}

SQLRETURN PostgresStatement::endLostTransaction(bool commit) {
  // The server rolled the transaction back when its session ended; the next statement opens a new one.
  if (isTracing()) trace("// the transaction went with the lost link: ended without the server");
  PostgresConnection* connection = postgresConnection();
  connection->transaction().forgetLost();
  connection->linkLost(false);
  if (commit) return getDiagnosticHeader().fail("08S01", 0, kLostNothingCommittedMessage);
  return answerWithoutServer();
}

SQLRETURN PostgresStatement::answerWithoutServer() {
  Exchange x;
  x.sent = true;
  PGresult* done = PQmakeEmptyPGresult(nullptr, PGRES_COMMAND_OK);
  if (done == nullptr) return getDiagnosticHeader().fail("HY001");
  try {
    x.results.push_back(done);
  } catch (...) {
    PQclear(done);
    throw;
  }
  results_.start(x, PostgresResultStream::Execution{false, getQueryTimeout()});
  std::unique_ptr<PostgresRecordset> recordset{new (std::nothrow) PostgresRecordset(this)};
  if (!recordset) return getDiagnosticHeader().fail("HY001");
  setResultSet(std::move(recordset));
  return SQL_SUCCESS;
}

SQLRETURN PostgresStatement::beginReadOnlyWork(ReadOnlyTransaction::Work& work) {
  PostgresConnection* connection = postgresConnection();
  // No transaction is open: none can be read-only.
  if (connection->lastTransactionStatus() == PQTRANS_IDLE) connection->readOnlyTransaction().forgetState();
  return work.begin(getDiagnosticHeader());
}

bool PostgresStatement::goesAgainParsed(const Exchange& x, const BoundRequest* request, SessionTransaction::Undo undo,
                                        const std::string& state) {
  if (request == nullptr || undo != SessionTransaction::Undo::OnlyTheText || !parsedStatementsStale(x, *request, state))
    return false;
  if (isTracing()) trace("// the server's parsed statements were not as the driver knew them");
  if (state == "26000") postgresConnection()->forgetParsedStatements();
  return true;
}

SQLRETURN PostgresStatement::postFailure(const std::string& state, const std::string& message, bool fromServer,
                                         bool probe) {
  if (probe && state.size() == 5 && state[0] == '4' && state[1] == '2') {
    probeFailed_ = true;
    return SQL_ERROR;
  }
  const std::string reported(SessionTransaction::reportedState(state));
  getDiagnosticHeader().postDiagnostic(reported.size() == 5 ? reported.c_str() : "HY000", 0, message.c_str(), -1, -1,
                                       fromServer ? DiagnosticOrigin::Server : DiagnosticOrigin::Driver);
  return SQL_ERROR;
}

SQLRETURN PostgresStatement::failLostLink(bool idleBefore, bool begunForText) {
  PostgresConnection* connection = postgresConnection();
  if (!idleBefore) {
    // The client's transaction died with the session.
    if (isTracing()) trace("// connection was lost inside a transaction: not re-trying");
    connection->linkLost(true);
    return getDiagnosticHeader().fail("08S01", 0, kTransactionLostMessage);
  }
  connection->linkLost(false);
  if (isTracing()) trace("// connection was lost with the statement under way: not re-trying");
  // A transaction this statement began is gone with it; the client hears of it here. A read-only
  // source's never commits.
  return getDiagnosticHeader().fail("08S01", 0, begunForText ? kLostNotCommitted : kLostAfterSending);
}

SQLRETURN PostgresStatement::acceptResults(const TextShape& shape, const SessionTransaction::Plan& plan,
                                           const RequestLimits& limits, ReadOnlyTransaction::Work& work) {
  PostgresConnection* connection = postgresConnection();
  const bool streaming = connection->session().holdsLink(&results_);
  const PGresult* result = results_.current();
  if (shape.lead == TextShape::Lead::Commit && commitEndedInRollback(result)) {
    results_.clear();
    return getDiagnosticHeader().fail(kCommitRolledBackState, 0, kCommitRolledBackMessage);
  }
  SQLRETURN rc = SQL_SUCCESS;
  if (shape.resetsSession && !streaming && connection->hasInitialSql()) {
    // What the initial SQL set up holds for the whole connection: it runs again after the reset,
    // in the same transaction as the text (a failure there undoes both).
    if (isTracing()) trace("// the session's settings were reset: the initial SQL runs again");
    DiagnosticHeader setUp(getEnvironment());
    rc = connection->setUpSessionAgain(setUp, limits);
    if (failed(rc)) {
      results_.clear();
      const bool undone = connection->transactionAsIs().failedAfterwards(plan, limits);
      const DiagnosticRecord* reason = setUp.getRecord(1);
      const std::string message =
          std::string(
              "The statement reset the session's settings, and the initial SQL (InitSql) could not set them up "
              "again") +
          (undone ? "; the statement was undone" : "; the next statement opens a new session") +
          (reason != nullptr ? ": " + reason->getMessageText() : std::string());
      return getDiagnosticHeader().fail(reason != nullptr ? reason->getSqlstate().c_str() : "HY000", 0,
                                        message.c_str());
    }
  }
  std::unique_ptr<PostgresRecordset> recordset{new (std::nothrow) PostgresRecordset(this)};
  if (!recordset) return getDiagnosticHeader().fail("HY001");
  setResultSet(std::move(recordset));
  rc = SQL_SUCCESS;
  for (const auto& warning : connection->takeServerWarnings()) {
    getDiagnosticHeader().postDiagnostic(warning.sqlState.c_str(), 0, warning.message.c_str(), -1, -1,
                                         DiagnosticOrigin::Server);
    rc = SQL_SUCCESS_WITH_INFO;
  }
  work.finish(rc, [&] { return connection->session().holdsLink(&results_); });
  return rc;
}

// --- values beside the text ----------------------------------------------------------------------

bool PostgresStatement::collectServerValues(const std::string& text, std::size_t count, SQLLEN row) {
  values_.resize(count);
  types_.resize(count);
  sentTypes_.resize(count);
  valuePointers_.resize(count);
  const Descriptor& apd = *getAppParamDesc();
  const Descriptor& ipd = *getImpParamDesc();
  // A number's form depends on where its marker stands, as its literal's does (substituteParameters).
  const std::vector<MarkerPlace>* places = nullptr;
  for (std::size_t k = 0; k < count; ++k) {
    // Data still to come and refused values take the literal road, which answers for them.
    RenderedParameter value = renderParameter(apd, ipd, parameterOfMarker(k), row);
    if (value.kind == ParameterKind::Number) {
      if (places == nullptr) places = &markerPlacesOf(text, getConnection()->getSqlTextRules().backslashEscapes);
      if (k < places->size()) value.place = (*places)[k];
    }
    PostgresParameterValue& out = values_[k];
    if (!toPostgresParameter(value, out)) return false;
    types_[k] = out.form;
    sentTypes_[k] = out.type;
    valuePointers_[k] = out.isNull ? nullptr : out.text.c_str();
    if (isTracing())
      trace("// parm " + std::to_string(k + 1) + ": " + (out.isNull ? std::string("NULL") : out.text) +
            " type: " + std::to_string(out.type));
  }
  return true;
}

void PostgresStatement::retireServerStatement() {
  ServerText& server = serverText_;
  if (!server.name.empty()) postgresConnection()->retireStatement(std::move(server.name), server.generation);
  server.name.clear();
  server.namedTypes.clear();
}

bool PostgresStatement::nameServerStatement() {
  ServerText& server = serverText_;
  PostgresConnection* connection = postgresConnection();
  retireServerStatement();
  std::string name = connection->nextStatementName();
  // A step of the driver's own: a failed parse inside the client's transaction must not end it.
  Exchange x = connection->transaction().ownStep(
      [&](PGconn* conn) {
        return PQsendPrepare(conn, name.c_str(), server.numbered.c_str(), static_cast<int>(sentTypes_.size()),
                             sentTypes_.data()) != 0;
      },
      RequestLimits::within(getQueryTimeout(), this));
  PgResultPtr answer = x.takeAnswer();
  // A session that went with the step took the statement with it.
  if (!answer || PQresultStatus(answer.get()) != PGRES_COMMAND_OK || x.linkLost || x.abandoned) return false;
  if (isTracing()) trace("// parsed on the server as " + name);
  server.name = std::move(name);
  server.namedTypes = types_;
  server.generation = connection->session().generation();
  server.parsedTypes = types_;
  server.parsed = true;
  return true;
}

SQLRETURN PostgresStatement::executeParameterRow(const std::string& text, SQLLEN parameterRow) {
  PostgresConnection* connection = postgresConnection();
  // Texts the server cannot take with parameters, or whose dollar signs could name one, and the
  // statements answered here keep their values in the text.
  if (!connection->sendsParametersApart() || isShowStatusSsl(text) || text.find('$') != std::string::npos ||
      text.find('\0') != std::string::npos || !shapeOf(text).loneBatchable)
    return Statement::executeParameterRow(text, parameterRow);
  const std::vector<std::size_t>& markers = markersOf(text, getConnection()->getSqlTextRules().backslashEscapes);
  const Descriptor* apd = getAppParamDesc();
  const std::size_t bound = apd != nullptr && apd->getCount() > 0 ? static_cast<std::size_t>(apd->getCount()) : 0;
  const bool prepared = text == getPreparedText();
  // A marker without a value is the literal road's error; a text without markers run once gains
  // nothing from the extended protocol.
  if (markers.size() + static_cast<std::size_t>(parameterOfMarker(0) - 1) > bound || (markers.empty() && !prepared))
    return Statement::executeParameterRow(text, parameterRow);

  const ServerLock server = connection->lockServer();
  ServerText& serverText = serverText_;
  if (serverText.text != text) {
    retireServerStatement();
    serverText = ServerText{};
    serverText.text = text;
  }
  if (serverText.literalOnly || !collectServerValues(text, markers.size(), parameterRow))
    return Statement::executeParameterRow(text, parameterRow);
  if (serverText.numbered.empty() || serverText.numberedFor != types_) {
    serverText.numbered = withNumberedMarkers(text, markers, types_);
    serverText.numberedFor = types_;
  }

  const bool untyped = std::find(sentTypes_.begin(), sentTypes_.end(), 0U) != sentTypes_.end();
  const bool known = serverText.parsed && serverText.parsedTypes == types_;
  const bool manualCommit = connection->getAutocommit() == SQL_AUTOCOMMIT_OFF;
  // Rows another statement still reads off the link come first: their end (a read-only source's
  // transaction that they kept, a BEGIN that went with their text) says whether one is open.
  const bool idle = !connection->transaction().open() && connection->lastTransactionStatus() == PQTRANS_IDLE;
  const RequestLimits limits = RequestLimits::within(getQueryTimeout(), this);
  connection->deallocateRetired(limits);

  // Only the client's prepared text runs a statement parsed before; any other text is parsed anew.
  const bool named = prepared && !serverText.name.empty() && serverText.namedTypes == types_ &&
                     serverText.generation == connection->session().generation();
  BoundRequest request{nullptr, false, static_cast<int>(sentTypes_.size()), sentTypes_.data(), valuePointers_.data()};
  if (named) {
    request.name = serverText.name.c_str();
  } else if (prepared && known) {
    // Run before with these types: parsed once now and only run from here on. Where the parse
    // fails all the same (the tables changed), the text runs as it did and fails as it would.
    if (nameServerStatement()) request.name = serverText.name.c_str();
  } else if (untyped && (manualCommit || !idle)) {
    // In a transaction a parameter the server cannot type would end the transaction, where its
    // literal would not have. A prepared text that runs again is parsed first, behind a savepoint
    // when a transaction is open; until then, and when the server refuses, literals.
    if (!prepared || serverText.literalRuns == 0 || !nameServerStatement()) {
      if (prepared && serverText.literalRuns > 0) serverText.literalOnly = true;
      ++serverText.literalRuns;
      return Statement::executeParameterRow(text, parameterRow);
    }
    request.name = serverText.name.c_str();
  }

  const bool logging = connection->isQueryLogOn();
  if (logging) startQueryTimer();
  if (isTracing()) trace("// finalized query: " + serverText.numbered);
  probeFailed_ = false;
  const bool probe = request.name == nullptr && !known && !manualCommit && idle;
  // The numbered text is the client's in shape: read once, for the client's text.
  const TextShape shape = shapeOf(text);
  SQLRETURN rc = runAndDescribe(serverText.numbered, &request, probe, &shape);
  if (logging) {
    // The log shows the statement as the literal road would have sent it: with its values.
    std::string logged = text;
    const char escape = getConnection()->getSqlTextRules().backslashEscapes ? '\\' : '\0';
    if (substituteParameters(logged, getAppParamDesc(), getImpParamDesc(), parameterRow, escape) != SQL_SUCCESS)
      logged = serverText.numbered;
    logLongQuery(logged);
  }
  if (probeFailed_) {
    // The server could not take the text with parameters: its literals tell it what it needs.
    if (isTracing()) trace("// the server refused the parameters: literals instead");
    rc = Statement::executeParameterRow(text, parameterRow);
    if (!failed(rc)) serverText.literalOnly = true;
    return rc;
  }
  if (!failed(rc) && request.name == nullptr) {
    serverText.parsed = true;
    serverText.parsedTypes = types_;
  }
  return rc;
}

SQLRETURN PostgresStatement::freeStmt(SQLUSMALLINT option) {
  SQLRETURN rc = Statement::freeStmt(option);
  if (option == SQL_CLOSE || option == SQL_DROP) {
    setResultSet(nullptr);
    // Rows still on the link are dropped, or the server told to stop sending them.
    results_.clear();
    rowResults_ = Exchange{};
  }
  return rc;
}

SQLRETURN PostgresStatement::closeCursor() {
  SQLRETURN rc = Statement::closeCursor();
  setResultSet(nullptr);
  results_.clear();
  rowResults_ = Exchange{};
  return rc;
}

// --- literals ------------------------------------------------------------------------------------

SQLRETURN PostgresStatement::appendLiteral(const RenderedParameter& value, std::string& out) {
  return appendPostgresLiteral(value, postgresConnection()->standardConformingStrings(), out, getDiagnosticHeader());
}

std::string PostgresStatement::escapeBytea(const unsigned char* bytes, size_t length) {
  return tarnwell::escapeBytea(bytes, length);
}

// --- type information ----------------------------------------------------------------------------

void PostgresStatement::addTypeRow(size_t index) {
  const TypeInfoRow& r = kTypeInfoRows[index];
  // An ODBC 3 application knows dates and times by their ODBC 3 codes.
  SQLSMALLINT dataType = r.dataType;
  if (getEnvironment()->getOdbcVersion() >= static_cast<SQLINTEGER>(SQL_OV_ODBC3)) {
    if (dataType == SQL_DATE)
      dataType = SQL_TYPE_DATE;
    else if (dataType == SQL_TIME)
      dataType = SQL_TYPE_TIME;
    else if (dataType == SQL_TIMESTAMP)
      dataType = SQL_TYPE_TIMESTAMP;
  }
  appendRow({r.typeName, dataType, OptInt(r.columnSize), optText(r.literalPrefix), optText(r.literalSuffix),
             optText(r.createParams), SQL_NULLABLE, r.caseSensitive, r.searchable, optShort(r.unsignedAttribute), 0,
             optShort(r.autoUniqueValue), optText(r.localTypeName), optShort(r.minimumScale), optShort(r.maximumScale),
             r.sqlDataType, optShort(r.datetimeSub), r.radix < 0 ? std::nullopt : OptInt(r.radix), std::nullopt});
}

void PostgresStatement::addTypeInfo(SQLSMALLINT dataType) {
  for (const TypeRowsOf& entry : kTypeRowsOf)
    if (entry.dataType == dataType) addTypeRow(entry.row);
}

}  // namespace tarnwell
