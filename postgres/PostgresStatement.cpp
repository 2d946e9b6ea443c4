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

// The first word of a text, upper-cased.
std::string firstWord(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  size_t j = i;
  while (j < text.size() && std::isalpha(static_cast<unsigned char>(text[j]))) ++j;
  std::string word;
  for (size_t k = i; k < j; ++k) word += static_cast<char>(std::toupper(static_cast<unsigned char>(text[k])));
  return word;
}

// Statements that end or start a transaction themselves: never preceded by our BEGIN, never repeated
// after a lost link (a COMMIT whose answer was lost may or may not have happened).
bool isTransactionControl(std::string_view text) {
  const std::string word = firstWord(text);
  return word == "COMMIT" || word == "ROLLBACK" || word == "BEGIN" || word == "START" || word == "END" ||
         word == "ABORT" || word == "SAVEPOINT" || word == "RELEASE" || word == "PREPARE";
}

// COMMIT, COMMIT WORK, END: the forms that ask the server to commit.
bool endsByCommit(std::string_view text) {
  const std::string word = firstWord(text);
  return word == "COMMIT" || word == "END";
}

bool isRollback(std::string_view text) {
  const std::string word = firstWord(text);
  return (word == "ROLLBACK" && text.find(" TO ") == std::string_view::npos &&
          text.find(" to ") == std::string_view::npos) ||
         word == "ABORT";
}

// The server's own word that the session ended before it took the statement: an administrator's
// terminate, a crash of another backend, a server shutting down or still starting.
bool endedBeforeRunning(const char* state) {
  if (state == nullptr) return false;
  const std::string_view s(state);
  return s == "57P01" || s == "57P02" || s == "57P03";
}

[[nodiscard]] bool succeededStatus(ExecStatusType status) noexcept {
  // A first row stands for a query that runs on while its rows are read.
  return status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK || status == PGRES_SINGLE_TUPLE;
}

constexpr const char* kLostAfterSending =
    "The connection to the server was lost after the statement was sent; it may have been applied. "
    "The next statement opens a new session";
constexpr const char* kLostWhileDescribing =
    "The connection to the server was lost while the statement was described. The next statement opens a new "
    "session";
constexpr const char* kLostNotCommitted =
    "The connection to the server was lost while the statement ran; nothing of it was committed. "
    "The next statement opens a new session";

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

SQLRETURN PostgresStatement::runAndDescribe(const std::string& text, const BoundRequest* bound, bool probe) {
  // The IRD keeps its description while the text runs: nothing reads it meanwhile, and a result of
  // the same shape keeps it (describeResult).
  const SQLRETURN rc = runQuery(text, bound, probe);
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

SQLRETURN PostgresStatement::describeResult() {
  const PGresult* result = results_.current();
  const int n = PQnfields(result);
  if (n > 0) {
    setRowCount(-1);
  } else {
    // INSERT, UPDATE, DELETE (and the like) report how many rows they touched.
    const char* touched = PQcmdTuples(const_cast<PGresult*>(result));
    setRowCount(touched && *touched ? static_cast<SQLLEN>(std::atoll(touched)) : -1);
  }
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
  if (connection->prepareLink(getDiagnosticHeader(), this, limits.deadlineUSec, true) != SQL_SUCCESS) return SQL_ERROR;
  // Inside the client's transaction a text that fails to parse must not end it.
  const bool inTransaction = connection->lastTransactionStatus() != PQTRANS_IDLE;
  if (isTracing()) trace("// describing prepared SQL: " + statement.text);
  // A parameter the server cannot type from where it stands (SELECT ?) is described as text: an
  // execution writes its value into the text as a literal, which the server reads as text there.
  constexpr Oid kInferred = 0;
  constexpr Oid kText = 25;
  for (const Oid parameterType : {kInferred, kText}) {
    const Exchange x = connection->session().describe(statement.text, statement.parameters, parameterType,
                                                      inTransaction, this, getQueryTimeout());
    if (!x.refusal.empty()) return getDiagnosticHeader().fail("HY000", 0, x.refusal.c_str());
    if (x.interrupt != Exchange::Interrupt::None) return postInterrupted(x);
    if (x.linkLost || x.abandoned) {
      if (inTransaction) {
        connection->setTransactionLost(true);
        return getDiagnosticHeader().fail("08S01", 0, kTransactionLostMessage);
      }
      connection->forgetTransaction();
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

bool PostgresStatement::readsRowByRow(const std::string& text) {
  // Anything that moves backwards, counts rows or writes through the cursor needs the whole result.
  // So do the rows of a parameter set, which are kept until the set ends.
  return getCursorType() == SQL_CURSOR_FORWARD_ONLY && getConcurrency() == SQL_CONCUR_READ_ONLY &&
         getUseBookmarks() == SQL_UB_OFF && !isCursorDeclared() && !runsParameterRows() && isLoneReadingQuery(text);
}

SQLRETURN PostgresStatement::runQuery(const std::string& text) { return runQuery(text, nullptr, false); }

SQLRETURN PostgresStatement::runQuery(const std::string& text, const BoundRequest* bound, bool probe) {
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
  const bool control = isTransactionControl(text);
  // A statement the server refuses inside a transaction block runs as with autocommit on: without
  // the transaction the driver would open for it.
  const bool outsideBlock = !control && refusesTransactionBlock(text);
  const bool manualCommit = connection->getAutocommit() == SQL_AUTOCOMMIT_OFF && !outsideBlock;
  const bool byRow = readsRowByRow(text);
  // A client's own ROLLBACK after a lost transaction is what ends it.
  if (connection->transactionLost() && isRollback(text)) connection->setTransactionLost(false);
  const RequestLimits limits = RequestLimits::within(getQueryTimeout(), this);
  // A read-only source runs every text inside a read-only transaction of the driver's, which with
  // autocommit on is never the client's: it ends after the text, or after the rows read off the link.
  ReadOnlyTransaction& readOnly = connection->readOnlyTransaction();
  const bool held = readOnly.isHeld();
  ReadOnlyTransaction::Work work(readOnly, &results_, true);
  const PostgresConnection::ReadOnlyLimits readOnlyLimits(*connection, limits);
  for (int attempt = 0;; ++attempt) {
    // A dead link is found before anything is sent: then the statement cannot have run anywhere.
    if (connection->prepareLink(getDiagnosticHeader(), this, limits.deadlineUSec, !control) != SQL_SUCCESS)
      return SQL_ERROR;
    const bool idleBefore = (held && !manualCommit) || connection->lastTransactionStatus() == PQTRANS_IDLE;
    if (outsideBlock && connection->lastTransactionStatus() == PQTRANS_INTRANS) {
      // The server would refuse it and, in refusing, end the transaction with the client's work in it.
      return getDiagnosticHeader().fail(
          "25001", 0,
          "This statement cannot run inside a transaction block, and the connection's transaction holds earlier "
          "statements: end the transaction (SQLEndTran) before it. Nothing was sent; the transaction is as it was");
    }
    bool begun = false;
    if (held) {
      // No transaction is open: none can be read-only.
      if (connection->lastTransactionStatus() == PQTRANS_IDLE) readOnly.forgetState();
      if (failed(work.begin(getDiagnosticHeader()))) return SQL_ERROR;
      begun = manualCommit && idleBefore;
    } else if (manualCommit && idleBefore && !control) {
      Exchange begin = connection->exchange("BEGIN", limits);
      begun = !begin.linkLost && begin.interrupt == Exchange::Interrupt::None && begin.refusal.empty();
      if (isTracing()) trace(begun ? "// autocommit off: transaction begun" : "// autocommit off: BEGIN failed");
      if (begin.interrupt != Exchange::Interrupt::None) return postInterrupted(begin);
      // BEGIN changes nothing that outlives the session: after a lost link it is tried once more.
      if (begin.linkLost && attempt == 0 && retryOnDrop_) continue;
    }
    (void)connection->takeServerWarnings();
    // A reopened session has none of the statements the server had parsed: the text goes again.
    BoundRequest unnamed;
    const BoundRequest* request = bound;
    if (attempt > 0 && bound != nullptr && bound->name != nullptr) {
      unnamed = *bound;
      unnamed.name = nullptr;
      request = &unnamed;
    }
    Exchange x = connection->exchange(text, limits, byRow ? &results_ : nullptr, request);
    // The client's own DEALLOCATE ALL or DISCARD ALL took the driver's parsed statements too, whether
    // or not the rest of its text went well: they are parsed again when next needed. (A text sent
    // with its values apart is one query or change of data.)
    if (request == nullptr && x.sent && dropsPreparedStatements(text)) connection->forgetParsedStatements();
    const bool anySucceeded = x.anySucceeded();
    results_.start(x, PostgresResultStream::Execution{manualCommit || begun || !idleBefore, getQueryTimeout()});
    const PGresult* result = results_.current();
    const ExecStatusType status = result ? PQresultStatus(result) : PGRES_FATAL_ERROR;
    if (isTracing()) trace("// result status: " + std::to_string(static_cast<int>(status)));
    const char* state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    if (!x.refusal.empty()) {
      results_.clear();
      return getDiagnosticHeader().fail("HY000", 0, x.refusal.c_str());
    }
    if (x.interrupt != Exchange::Interrupt::None && (x.abandoned || x.rowsDropped || !succeededStatus(status))) {
      results_.clear();
      return postInterrupted(x);
    }
    if (succeededStatus(status) && (!x.linkLost || (!manualCommit && idleBefore))) {
      // A statement whose answer arrived whole has run, also when the link failed right after it;
      // one whose rows are being read ran as far as its first row, and only reads.
      if (x.linkLost && isTracing()) trace("// connection was lost after the statement's answer");
      if (control && endsByCommit(text) && commitEndedInRollback(result)) {
        results_.clear();
        return getDiagnosticHeader().fail(kCommitRolledBackState, 0, kCommitRolledBackMessage);
      }
      std::unique_ptr<PostgresRecordset> recordset{new (std::nothrow) PostgresRecordset(this)};
      if (!recordset) return getDiagnosticHeader().fail("HY001");
      setResultSet(std::move(recordset));
      SQLRETURN rc = SQL_SUCCESS;
      for (const auto& warning : connection->takeServerWarnings()) {
        getDiagnosticHeader().postDiagnostic(warning.sqlState.c_str(), 0, warning.message.c_str(), -1, -1,
                                             DiagnosticOrigin::Server);
        rc = SQL_SUCCESS_WITH_INFO;
      }
      work.finish(rc, [&] { return connection->session().holdsLink(&results_); });
      return rc;
    }
    if (isTracing()) trace(std::string("// query failed with state: ") + (state ? state : "(null)"));
    if (!x.linkLost) {
      if (request != nullptr && request->name != nullptr && state != nullptr && std::string_view(state) == "26000") {
        // The statement parsed under that name was dropped under the driver (a DEALLOCATE ALL inside
        // a function), and so was every other one. Outside the client's transaction the text, which
        // did not run, runs again as it stands.
        if (isTracing()) trace("// the server no longer knows the parsed statement");
        connection->forgetParsedStatements();
        if (idleBefore && attempt == 0) {
          results_.clear();
          if (begun) (void)connection->exchange("ROLLBACK", limits);
          continue;
        }
      }
      if (probe && state != nullptr && state[0] == '4' && state[1] == '2') {
        results_.clear();
        probeFailed_ = true;
        return SQL_ERROR;
      }
      std::string message = result ? PQresultErrorMessage(result) : x.linkError;
      while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) message.pop_back();
      getDiagnosticHeader().postDiagnostic(state && std::strlen(state) == 5 ? state : "HY000", 0, message.c_str(), -1,
                                           -1, result ? DiagnosticOrigin::Server : DiagnosticOrigin::Driver);
      return SQL_ERROR;
    }
    // The link failed with the statement under way.
    const bool cannotHaveRun = !anySucceeded && (!x.sent || endedBeforeRunning(state));
    results_.clear();
    if (!idleBefore) {
      // The client's transaction died with the session.
      if (isTracing()) trace("// connection was lost inside a transaction: not re-trying");
      connection->setTransactionLost(true);
      return getDiagnosticHeader().fail("08S01", 0, kTransactionLostMessage);
    }
    if (cannotHaveRun && !control && retryOnDrop_ && attempt == 0) {
      if (isTracing()) trace("// connection was dropped before the statement ran, re-trying 0 of 2");
      continue;
    }
    if (isTracing()) trace("// connection was lost with the statement under way: not re-trying");
    // A transaction this statement began is gone with it; the client hears of it here. A read-only
    // source's never commits.
    connection->forgetTransaction();
    return getDiagnosticHeader().fail("08S01", 0, begun || held ? kLostNotCommitted : kLostAfterSending);
  }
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

bool PostgresStatement::nameServerStatement(bool guarded) {
  // A failed parse inside a transaction would end it: there it runs behind a savepoint.
  constexpr const char* kParseSavepoint = "vantrelo_parse";
  ServerText& server = serverText_;
  PostgresConnection* connection = postgresConnection();
  const RequestLimits limits = RequestLimits::within(getQueryTimeout(), this);
  retireServerStatement();
  if (guarded) {
    Exchange mark = connection->exchange(std::string("SAVEPOINT ") + kParseSavepoint, limits);
    PgResultPtr answer = mark.takeAnswer();
    if (!answer || PQresultStatus(answer.get()) != PGRES_COMMAND_OK) return false;
  }
  std::string name = connection->nextStatementName();
  BoundRequest parse{name.c_str(), true, static_cast<int>(sentTypes_.size()), sentTypes_.data(), nullptr};
  Exchange x = connection->exchange(server.numbered, limits, nullptr, &parse);
  PgResultPtr answer = x.takeAnswer();
  const bool parsed = answer && PQresultStatus(answer.get()) == PGRES_COMMAND_OK;
  if (guarded) {
    Exchange back = connection->exchange(
        parsed ? std::string("RELEASE SAVEPOINT ") + kParseSavepoint
               : std::string("ROLLBACK TO SAVEPOINT ") + kParseSavepoint + "; RELEASE SAVEPOINT " + kParseSavepoint,
        limits);
    if (!back.anySucceeded()) return false;
  }
  if (!parsed) return false;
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
      text.find('\0') != std::string::npos || !isLoneBatchableStatement(text))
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
  // Rows another statement still reads off the link come first: on a read-only source the
  // transaction they kept ends with them, and what follows asks whether one is open.
  if (connection->readOnlyTransaction().isHeld()) connection->session().releaseHeldLink();
  const bool idle = connection->lastTransactionStatus() == PQTRANS_IDLE;
  const RequestLimits limits = RequestLimits::within(getQueryTimeout(), this);
  connection->deallocateRetired(limits);

  const bool named = !serverText.name.empty() && serverText.namedTypes == types_ &&
                     serverText.generation == connection->session().generation();
  BoundRequest request{nullptr, false, static_cast<int>(sentTypes_.size()), sentTypes_.data(), valuePointers_.data()};
  if (named) {
    request.name = serverText.name.c_str();
  } else if (prepared && known) {
    // Run before with these types: parsed once now and only run from here on. Where the parse
    // fails all the same (the tables changed), the text runs as it did and fails as it would.
    if (nameServerStatement(!idle)) request.name = serverText.name.c_str();
  } else if (untyped && (manualCommit || !idle)) {
    // In a transaction a parameter the server cannot type would end the transaction, where its
    // literal would not have. A prepared text that runs again is parsed first, behind a savepoint
    // when a transaction is open; until then, and when the server refuses, literals.
    if (!prepared || serverText.literalRuns == 0 || !nameServerStatement(!idle)) {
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
  SQLRETURN rc = runAndDescribe(serverText.numbered, &request, probe);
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

namespace {

// The savepoint that lets the rows of a parameter set inside the client's transaction be tried
// together and, when one fails, again one by one.
constexpr const char* kRowsSavepoint = "vantrelo_parameter_rows";

// Clears the results left in a list however its scope ends (a trace or log line may throw); one
// taken out of the list is nulled there.
struct ClearedResults {
  std::vector<PGresult*>& results;
  ~ClearedResults() {
    for (PGresult* result : results) PQclear(result);
  }
};

}  // namespace

void PostgresStatement::executeParameterRows(const std::string& text, const std::vector<SQLULEN>& rows,
                                             std::vector<RowOutcome>& outcomes) {
  if (isTransactionControl(text) || !isLoneBatchableStatement(text)) {
    Statement::executeParameterRows(text, rows, outcomes);
    return;
  }
  describePending_ = false;
  outcomes.assign(rows.size(), RowOutcome{SQL_ERROR, -1});
  RowTexts sent;
  buildRowTexts(text, rows, sent);
  if (sent.texts.empty()) return;

  setResultSet(nullptr);
  results_.clear();
  PostgresConnection* connection = postgresConnection();
  const ServerLock server = connection->lockServer();
  const RequestLimits limits = RequestLimits::within(getQueryTimeout(), this);
  forgetDescription();
  // A read-only source's rows run inside its read-only transaction; with autocommit on that is the
  // driver's, and no client's transaction is at stake.
  const bool held = connection->readOnlyTransaction().isHeld();
  const bool manualCommit = connection->getAutocommit() == SQL_AUTOCOMMIT_OFF;
  std::optional<ReadOnlyTransaction::Work> work;
  work.emplace(connection->readOnlyTransaction(), &results_, true);
  const PostgresConnection::ReadOnlyLimits readOnlyLimits(*connection, limits);
  bool transaction = false;
  if (!openRowsTransaction(limits, *work, transaction)) return;
  const bool clientTransaction = held ? manualCommit : transaction;
  (void)connection->takeServerWarnings();
  const bool logging = connection->isQueryLogOn();
  if (logging) startQueryTimer();
  std::vector<PGresult*> answers(sent.texts.size(), nullptr);
  const ClearedResults clearAnswers{answers};
  Exchange x;
  if (held && !manualCommit) {
    if (!runRowsTogether(sent.texts, transaction, limits, answers, x) && !x.linkLost && !x.abandoned &&
        x.interrupt == Exchange::Interrupt::None && x.refusal.empty()) {
      // A row failed: each runs again as it would alone, in a read-only transaction of its own.
      if (isTracing()) trace("// a row of the set failed: the rows run one by one");
      work.reset();
      std::vector<SQLULEN> apart;
      for (const std::size_t k : sent.rows) apart.push_back(rows[k]);
      std::vector<RowOutcome> apartOutcomes;
      Statement::executeParameterRows(text, apart, apartOutcomes);
      for (std::size_t k = 0; k < sent.rows.size() && k < apartOutcomes.size(); ++k)
        outcomes[sent.rows[k]] = apartOutcomes[k];
      return;
    }
  } else {
    x = runRows(sent.texts, transaction, limits, answers);
  }
  if (logging) {
    for (const std::string& rowText : sent.texts) logLongQuery(rowText);
  }
  const std::size_t lastAnswered = recordRowOutcomes(x, answers, rows, sent, clientTransaction, outcomes);
  if (lastAnswered != sent.texts.size()) keepRowsResults(answers, sent, lastAnswered, clientTransaction, outcomes);
  const bool allRan = std::none_of(outcomes.begin(), outcomes.end(), [](const RowOutcome& o) { return failed(o.rc); });
  work->finish(allRan ? SQL_SUCCESS : SQL_ERROR, [] { return false; });
}

void PostgresStatement::buildRowTexts(const std::string& text, const std::vector<SQLULEN>& rows, RowTexts& sent) {
  // Every row's text first: a value that cannot become a literal fails its row alone.
  sent.texts.reserve(rows.size());
  sent.rows.reserve(rows.size());
  const char escape = getConnection()->getSqlTextRules().backslashEscapes ? '\\' : '\0';
  for (std::size_t k = 0; k < rows.size(); ++k) {
    const RowRecords rowRecords(*this, static_cast<SQLLEN>(rows[k]));
    std::string rowText = text;
    if (substituteParameters(rowText, getAppParamDesc(), getImpParamDesc(), static_cast<SQLLEN>(rows[k]), escape) !=
        SQL_SUCCESS)
      continue;
    if (rowText.find('\0') != std::string::npos) {
      getDiagnosticHeader().postDiagnostic("22021", 0, "The SQL text holds a NUL byte, which PostgreSQL cannot take",
                                           -1, -1);
      continue;
    }
    if (isTracing()) trace("// finalized query: " + rowText);
    sent.texts.push_back(std::move(rowText));
    sent.rows.push_back(k);
  }
}

bool PostgresStatement::openRowsTransaction(const RequestLimits& limits, ReadOnlyTransaction::Work& work,
                                            bool& transaction) {
  PostgresConnection* connection = postgresConnection();
  const bool manualCommit = connection->getAutocommit() == SQL_AUTOCOMMIT_OFF;
  if (connection->prepareLink(getDiagnosticHeader(), this, limits.deadlineUSec, true) != SQL_SUCCESS) return false;
  const bool idleBefore = connection->lastTransactionStatus() == PQTRANS_IDLE;
  if (connection->readOnlyTransaction().isHeld()) {
    // Behind a savepoint inside the read-only transaction, which the first text of a transaction
    // opens in the round trip its BEGIN would have taken.
    if (idleBefore) connection->readOnlyTransaction().forgetState();
    if (failed(work.begin(getDiagnosticHeader()))) return false;
    transaction = true;
    return true;
  }
  if (manualCommit && idleBefore) {
    Exchange begin = connection->exchange("BEGIN", limits);
    if (begin.linkLost || begin.interrupt != Exchange::Interrupt::None || !begin.refusal.empty()) {
      if (begin.interrupt != Exchange::Interrupt::None)
        (void)postInterrupted(begin);
      else
        getDiagnosticHeader().postDiagnostic("08S01", 0, kLostAfterSending, -1, -1);
      return false;
    }
    if (isTracing()) trace("// autocommit off: transaction begun");
  }
  transaction = manualCommit || !idleBefore;
  return true;
}

Exchange PostgresStatement::runRows(const std::vector<std::string>& texts, bool transaction,
                                    const RequestLimits& limits, std::vector<PGresult*>& answers) {
  Exchange together;
  if (runRowsTogether(texts, transaction, limits, answers, together) || together.linkLost || together.abandoned ||
      together.interrupt != Exchange::Interrupt::None || !together.refusal.empty())
    return together;
  // One row failed and took the others with it: each row runs again on its own, so that the
  // failing ones are found and the others take effect, as when the rows are run one by one.
  for (PGresult*& answer : answers) {
    PQclear(answer);
    answer = nullptr;
  }
  if (isTracing()) trace("// a row of the set failed: the rows run one by one");
  Exchange apart = postgresConnection()->session().pipeline(texts, this, getQueryTimeout());
  for (std::size_t i = 0; i < texts.size(); ++i) std::swap(answers[i], apart.results[i]);
  return apart;
}

std::size_t PostgresStatement::recordRowOutcomes(const Exchange& x, const std::vector<PGresult*>& answers,
                                                 const std::vector<SQLULEN>& rows, const RowTexts& sent,
                                                 bool transaction, std::vector<RowOutcome>& outcomes) {
  const std::size_t count = sent.texts.size();
  if (!x.refusal.empty()) {
    getDiagnosticHeader().postDiagnostic("HY000", 0, x.refusal.c_str(), -1, -1);
    return count;
  }
  PostgresConnection* connection = postgresConnection();
  if (x.linkLost || x.abandoned) {
    if (transaction)
      connection->setTransactionLost(true);
    else
      connection->forgetTransaction();
  }
  bool lostReported = false;
  std::size_t lastAnswered = count;
  for (std::size_t i = 0; i < count; ++i) {
    PGresult* result = answers[i];
    RowOutcome& outcome = outcomes[sent.rows[i]];
    const ExecStatusType status = result != nullptr ? PQresultStatus(result) : PGRES_FATAL_ERROR;
    if (result != nullptr && (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK)) {
      const char* touched = PQcmdTuples(result);
      outcome = RowOutcome{SQL_SUCCESS, PQnfields(result) == 0 && touched && *touched ? std::atoll(touched) : -1};
      lastAnswered = i;
      continue;
    }
    const char* state = result != nullptr ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    if (x.interrupt != Exchange::Interrupt::None &&
        (result == nullptr || state == nullptr || std::string_view(state) == "57014" ||
         std::string_view(state) == "25P02")) {
      // What SQLCancel or the query timeout stopped (the rows after it with it, when they ran as one).
      if (!lostReported) (void)postInterrupted(x);
      lostReported = true;
      continue;
    }
    if (result == nullptr) {
      // The link failed before this row's answer: it may or may not have taken effect.
      if (!lostReported)
        getDiagnosticHeader().postDiagnostic("08S01", 0, transaction ? kTransactionLostMessage : kLostAfterSending, -1,
                                             -1);
      lostReported = true;
      continue;
    }
    std::string message = PQresultErrorMessage(result);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) message.pop_back();
    getDiagnosticHeader().postDiagnostic(state && std::strlen(state) == 5 ? state : "HY000", 0, message.c_str(), -1,
                                         static_cast<SQLLEN>(rows[sent.rows[i]]) + 1, DiagnosticOrigin::Server);
  }
  bool warned = false;
  for (const auto& warning : connection->takeServerWarnings()) {
    getDiagnosticHeader().postDiagnostic(warning.sqlState.c_str(), 0, warning.message.c_str(), -1, -1,
                                         DiagnosticOrigin::Server);
    warned = true;
  }
  if (warned && lastAnswered != count) outcomes[sent.rows[lastAnswered]].rc = SQL_SUCCESS_WITH_INFO;
  return lastAnswered;
}

void PostgresStatement::keepRowsResults(std::vector<PGresult*>& answers, const RowTexts& sent, std::size_t lastAnswered,
                                        bool transaction, std::vector<RowOutcome>& outcomes) {
  // Answers with rows are each row's own result, kept for the end of the set.
  bool kept = false;
  for (std::size_t i = 0; i < sent.texts.size(); ++i) {
    PGresult*& answer = answers[i];
    if (answer == nullptr || PQnfields(answer) == 0 || failed(outcomes[sent.rows[i]].rc)) continue;
    rowResults_.results.push_back(answer);
    answer = nullptr;
    kept = true;
  }
  if (kept) return;
  // The last row leaves its result, as a run row by row does.
  if (lastAnswered + 1 != sent.texts.size()) return;
  Exchange last;
  last.results.push_back(answers[lastAnswered]);
  answers[lastAnswered] = nullptr;
  results_.start(last, PostgresResultStream::Execution{transaction, getQueryTimeout()});
  std::unique_ptr<PostgresRecordset> recordset{new (std::nothrow) PostgresRecordset(this)};
  if (recordset == nullptr || describeResult() != SQL_SUCCESS) {
    if (recordset == nullptr) getDiagnosticHeader().postDiagnostic("HY001", 0, "", -1, -1);
    outcomes[sent.rows[lastAnswered]].rc = SQL_ERROR;
    return;
  }
  setResultSet(std::move(recordset));
}

bool PostgresStatement::runRowsTogether(const std::vector<std::string>& texts, bool transaction,
                                        const RequestLimits& limits, std::vector<PGresult*>& answers, Exchange& x) {
  // One text of every row: the server runs them as one transaction, so they all take effect or
  // none does. Inside the client's transaction a savepoint gives the same.
  std::size_t bytes = 64;
  for (const std::string& rowText : texts) bytes += rowText.size() + 3;
  std::string joined;
  joined.reserve(bytes + 2 * std::strlen(kRowsSavepoint));
  if (transaction) joined.append("SAVEPOINT ").append(kRowsSavepoint).append(";\n");
  for (const std::string& rowText : texts) {
    // A line break first: a comment at a row's end must not swallow the separator.
    joined.append(rowText).append("\n;\n");
  }
  if (transaction) joined.append("RELEASE SAVEPOINT ").append(kRowsSavepoint);
  x = connection()->exchange(joined, limits);
  std::vector<PGresult*> results = x.takeResults();
  const ClearedResults clearResults{results};
  const std::size_t first = transaction ? 1 : 0;
  const std::size_t expected = texts.size() + (transaction ? 2 : 0);
  bool allRan = results.size() == expected;
  for (const PGresult* result : results) {
    const ExecStatusType status = PQresultStatus(result);
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) allRan = false;
  }
  if (allRan) {
    for (std::size_t i = 0; i < texts.size(); ++i) std::swap(answers[i], results[first + i]);
  } else if (transaction && !x.linkLost && !x.abandoned) {
    // The client's transaction goes back to where it stood before the rows.
    Exchange back = connection()->exchange(
        "ROLLBACK TO SAVEPOINT " + std::string(kRowsSavepoint) + ";\nRELEASE SAVEPOINT " + kRowsSavepoint, limits);
    if (back.linkLost || back.abandoned || !back.refusal.empty() || back.interrupt != Exchange::Interrupt::None ||
        back.results.size() != 2 || PQresultStatus(back.results[1]) != PGRES_COMMAND_OK) {
      x.linkLost = x.linkLost || back.linkLost;
      x.abandoned = x.abandoned || back.abandoned;
      if (x.interrupt == Exchange::Interrupt::None) x.interrupt = back.interrupt;
      if (!x.linkLost && !x.abandoned && x.interrupt == Exchange::Interrupt::None)
        x.refusal =
            "The rows of the parameter set could not be undone together; the transaction is left as they left it";
    }
  }
  return allRan;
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

std::string PostgresStatement::escapeStringLiteral(const std::string& text) {
  return tarnwell::escapeStringLiteral(text, postgresConnection()->standardConformingStrings());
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
