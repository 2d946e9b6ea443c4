#pragma once
// What the MySQL front needs to know about the database behind its back end, asked of one object.
//
// The front never tests a DBMS name. After every successful connect it asks its pair
// (MySQLImpersonatorConnection::createDialect) for the dialect of the database it reached, and
// from then on every database-specific choice is a question to that dialect: the rewriting steps
// of a text, the types SQLDescribeCol and SQLDescribeParam report, the queries behind DESCRIBE and
// SELECT LAST_INSERT_ID(), and how SQLColumns is answered.
//
// This base class is the dialect of a database the front knows nothing special about: a text gets
// the front's own steps only (catalog qualifiers, backticks, identifier quoting, zero dates, and its
// literals and comments written in SQL's own forms), types
// pass unchanged, and LAST_INSERT_ID and identity columns have no query.
//
// Implementations, one per database a back end reaches, in dialect/ where every back end finds them:
//   PostgresDialect  (dialect/PostgresDialect.h)  PostgreSQL and Redshift through libpq
//   Db2Dialect       (dialect/Db2Dialect.h)       DB2 LUW and DB2 for i behind another ODBC driver
// (the repeater gives a PostgreSQL database behind another ODBC driver the PostgresDialect too,
// with its own connection as the last rewriting step)
//
// A new back end plugs in by (1) an entry in the back-end table (driver/BackEnds.cpp), (2) a pair
// connection deriving from MySQLImpersonatorConnection that makes the back-end connection and
// overrides createDialect, and (3) the dialect class itself, in dialect/. Nothing in mysqlfront/ changes.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/Odbc.h"
#include "framework/text/CatalogIdentifier.h"
#include "mysqlfront/ColumnsCatalogQuery.h"
#include "mysqlfront/MySQLTextWriter.h"
#include "mysqlfront/SelectListRewriter.h"
#include "mysqlfront/TransactionCharacteristics.h"

namespace tarnwell {

class MySQLImpersonatorConnection;
struct FrontColumnsRow;

// What a dialect's rewriting step may use of the front statement that runs it: the select-list
// rewriting's needs (the statement's table parsing, the connection's column-type cache and its
// loads, the trace), and the back-end statement's parameters.
class DialectContext : public SelectListRewriter::Host {
 public:
  // Makes each text a wide input parameter of the back-end statement, numbered from `firstNumber`
  // (after the client's own markers), in place of a literal that the rewritten text turned into a
  // marker. The front binds them at each execution; an execution over a parameter array gets the
  // literals back instead.
  [[nodiscard]] virtual SQLRETURN bindTextParameters(const std::vector<std::string>& texts,
                                                     std::size_t firstNumber) = 0;
};

// DESCRIBE's identity columns: a query whose column 1 names a column; with `filtersByKind`, a
// column counts only when column 2 (its identity kind) begins with "a" or "d".
struct IdentityColumnsQuery {
  DriverText text;
  bool filtersByKind = false;
};

// SELECT LAST_INSERT_ID(): the query of the database's last generated identity on this connection
// (null when the database has none). A session that has generated none yet answers 0, as MySQL
// does: the database says so with a NULL, or by failing with `noneYetState`. Where such a failure
// ends the transaction it happens in (`failureEndsTransaction`), the front asks inside a client's
// transaction with the savepoint `savepoint` in front of the query in the same text, and goes back to
// it after a failure, so that the client's work stays whole.
struct LastInsertIdQuery {
  const char* text = nullptr;
  std::string_view noneYetState;
  bool failureEndsTransaction = false;
  std::string_view savepoint;
};

// Why a text must not reach the database: the SQLSTATE and message of the refusal, or none.
struct TextRefusal {
  const char* sqlState = nullptr;  // null: the text may be sent
  const char* message = "";
};

// SQLDescribeParam's answer after the dialect's adjustment; `traceLine` says what changed.
struct ParameterDescription {
  SQLSMALLINT dataType = 0;
  bool zeroDecimalDigits = false;
  std::string_view traceLine;
};

class TargetDialect {
 public:
  TargetDialect() = default;
  TargetDialect(const TargetDialect&) = delete;
  TargetDialect& operator=(const TargetDialect&) = delete;
  virtual ~TargetDialect() = default;

  // ---- after connect --------------------------------------------------------------------------
  // Runs once after the connect that made this dialect; may ask the database through statements of
  // `front` (the DB2 flavour probe). Failures are not reported: the dialect keeps its defaults.
  virtual void detect(MySQLImpersonatorConnection& front) {}
  // The native DBMS type the connection reports ("DB2 LUW", "DB2 AS400"); empty for the others.
  [[nodiscard]] virtual std::string nativeType() const { return {}; }
  // Whether the database is Redshift (PostgreSQL's protocol, fewer features).
  [[nodiscard]] virtual bool isRedshift() const { return false; }

  // ---- the rewriting of a text, once per text -------------------------------------------------
  // A text the back end answers by itself: it reaches the back end exactly as written.
  [[nodiscard]] virtual bool passesUnchanged(std::string_view text) const { return false; }
  // The database's own steps, between the identifier quoting and the zero dates. A failure (a
  // parameter that could not be bound) ends the execution with its code.
  [[nodiscard]] virtual SQLRETURN rewrite(DialectContext& context, std::string& text) { return SQL_SUCCESS; }
  // How the database reads what it could read otherwise than MySQL: the front writes the text so
  // (MySQLTextWriter.h) after its own steps and the database's, before `finish`. The base: SQL's
  // literals, without backslash escapes.
  [[nodiscard]] virtual DatabaseLexis lexis() const { return {}; }
  // The back end's own last step before the text is sent (ODBC escapes, brace literals).
  [[nodiscard]] virtual std::string finish(std::string text) { return text; }
  // Whether the final text is refused before it is sent, on every source: a text that would leave
  // the session in a state the driver does not follow.
  [[nodiscard]] virtual TextRefusal refusal(std::string_view text) const { return {}; }

  // ---- describing -----------------------------------------------------------------------------
  // A type code of the database's driver as the standard type a MySQL client is shown.
  [[nodiscard]] virtual SQLSMALLINT mapDataType(SQLSMALLINT type) const { return type; }
  // SQLDescribeCol's data type, before mapDataType: what the front delivers for such a column.
  [[nodiscard]] virtual SQLSMALLINT describedColumnType(SQLSMALLINT type) const { return type; }
  // SQLDescribeParam's data type, before mapDataType.
  [[nodiscard]] virtual ParameterDescription describedParameter(SQLSMALLINT type) const { return {type, false, {}}; }

  // ---- the MySQL-only statements --------------------------------------------------------------
  // SELECT LAST_INSERT_ID() and the calls of LAST_INSERT_ID() in other statements: how the
  // database is asked; no query when it has none.
  [[nodiscard]] virtual LastInsertIdQuery lastInsertIdQuery() const { return {}; }
  // DESCRIBE: the identity-column query for the client's table name and, when the client named
  // one, its schema (empty: any), which it carries as values; an empty text when there is none.
  [[nodiscard]] virtual IdentityColumnsQuery identityColumnsQuery(std::string_view schema,
                                                                  std::string_view table) const {
    return {};
  }
  // DESCRIBE: whether a column with this default (as shown) is an identity column by its default.
  [[nodiscard]] virtual bool defaultMakesIdentity(const std::string& shownDefault) const { return false; }

  // ---- the characteristics of transactions ----------------------------------------------------
  // Whether the front keeps MySQL's SET [SESSION] TRANSACTION itself on this database
  // (SessionCharacteristics.h); the three below are asked only then. Elsewhere the database
  // answers the statements as it reads them.
  [[nodiscard]] virtual bool keepsTransactionCharacteristics() const { return false; }
  // The statement that makes `modes` the session's characteristics for its later transactions.
  [[nodiscard]] virtual std::string sessionCharacteristicsText(const TransactionModes& modes) const { return {}; }
  // A query of one row that reads the session's own characteristics, every mode TransactionModes holds.
  [[nodiscard]] virtual std::string sessionCharacteristicsQuery() const { return {}; }
  // That row as modes; nothing when a value is not one of them.
  [[nodiscard]] virtual std::optional<TransactionModes> readSessionCharacteristics(
      const std::vector<std::string>& row) const {
    return std::nullopt;
  }

  // ---- SQLColumns -----------------------------------------------------------------------------
  // A query the front runs itself in place of the back end's SQLColumns (its rows in SQLColumns'
  // shape); empty: the back end's SQLColumns answers.
  [[nodiscard]] virtual DriverText columnsQuery(const ColumnsCatalogRequest& request) const { return {}; }
  // A row of that query as SQLColumns reports it, before anything else looks at it.
  virtual void completeColumnsQueryRow(FrontColumnsRow& row, bool odbc3) const {}
  // Whether column names are read as UTF-16 (whole whatever the back end's client encoding).
  [[nodiscard]] virtual bool readsColumnNamesWide() const { return false; }
  // How the database stores a name written without quotes: how the front reads an unquoted
  // identifier argument of a catalog call (SQL_ATTR_METADATA_ID).
  [[nodiscard]] virtual UnquotedNameCase unquotedNameCase() const { return UnquotedNameCase::AsWritten; }
  // One row of the answer corrected to what the front really delivers for such a column.
  virtual void correctColumnsRow(FrontColumnsRow& row, bool odbc3) const {}
};

}  // namespace tarnwell
