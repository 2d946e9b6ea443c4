#pragma once
// The dialect of PostgreSQL and Redshift, behind the libpq back end or another ODBC driver: what the
// MySQL front asks instead of testing a DBMS name (mysqlfront/TargetDialect.h).
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mysqlfront/TargetDialect.h"

namespace tarnwell {

class Connection;

// "SHOW STATUS SSL" in any letter case, as the first 15 characters of a text: answered without the server.
[[nodiscard]] bool isShowStatusSsl(std::string_view text) noexcept;

class PostgresDialect : public TargetDialect {
 public:
  // `connection` is the back-end connection the front owns (it outlives the dialect) and gives the
  // last rewriting step; `serverVersion` is its server's, major × 10000 + minor × 100 + patch.
  // `redshiftSetting` is the data source's "Redshift" value: Redshift when it reads YES in any
  // letter case. `failureUndoesItself`: the back end runs every statement of the client's
  // transaction so that a failure undoes only that statement (the libpq back end's savepoints).
  PostgresDialect(Connection& connection, int serverVersion, std::string_view redshiftSetting,
                  bool failureUndoesItself = false);

  [[nodiscard]] bool isRedshift() const override { return redshift_; }

  // SHOW STATUS SSL, which the back end answers without the server.
  [[nodiscard]] bool passesUnchanged(std::string_view text) const override;
  // DAYOFWEEK, EXTRACT(SECOND ...), LIKE on a quoted column, and the time and timestamp columns of a
  // SELECT's select list.
  [[nodiscard]] SQLRETURN rewrite(DialectContext& context, std::string& text) override;
  // '...' and E'...' read alike by every session from 8.1 on, PostgreSQL's own E'...' and dollar
  // quotes, bytea for MySQL's binary literals; before 8.1 (Redshift among them) literals in the
  // session's reading.
  [[nodiscard]] DatabaseLexis lexis() const override;
  // ODBC escapes and brace date literals (the PostgreSQL connection's own rewriting).
  [[nodiscard]] std::string finish(std::string text) override;
  // A text that sets the session's client encoding to anything but UTF-8 (ClientEncodingGuard.h).
  [[nodiscard]] TextRefusal refusal(std::string_view text) const override;

  // A MySQL client reads PostgreSQL's times and long texts best as plain character data.
  [[nodiscard]] SQLSMALLINT describedColumnType(SQLSMALLINT type) const override;
  // Timestamps and UUIDs are bound as text.
  [[nodiscard]] ParameterDescription describedParameter(SQLSMALLINT type) const override;

  // lastval() fails with 55000 in a session that has drawn from no sequence yet, and the failure
  // ends a transaction like any other, unless the back end keeps it from doing so.
  [[nodiscard]] LastInsertIdQuery lastInsertIdQuery() const override {
    return {"SELECT LASTVAL()", "55000", !failureUndoesItself_, "tarnwell_last_insert_id"};
  }
  // Identity columns exist from PostgreSQL 10 on; before, a sequence default shows them.
  [[nodiscard]] IdentityColumnsQuery identityColumnsQuery(std::string_view schema,
                                                          std::string_view table) const override;
  [[nodiscard]] bool defaultMakesIdentity(const std::string& shownDefault) const override;

  // PostgreSQL's SET TRANSACTION sets the transaction in progress only, and its session
  // characteristics (SET SESSION CHARACTERISTICS AS TRANSACTION) go with a rollback: the front keeps
  // MySQL's, on PostgreSQL (Redshift answers for itself).
  [[nodiscard]] bool keepsTransactionCharacteristics() const override { return !redshift_; }
  [[nodiscard]] std::string sessionCharacteristicsText(const TransactionModes& modes) const override;
  [[nodiscard]] std::string sessionCharacteristicsQuery() const override;
  [[nodiscard]] std::optional<TransactionModes> readSessionCharacteristics(
      const std::vector<std::string>& row) const override;

  // From PostgreSQL 10 on, SQLColumns is answered from pg_catalog by the front's own query.
  [[nodiscard]] DriverText columnsQuery(const ColumnsCatalogRequest& request) const override;
  // The data source's Columns_Null_Catalog: that query's TABLE_CAT is NULL, as the back end's own
  // SQLColumns answers it on older servers.
  void setColumnsNullCatalog(bool nullCatalog) noexcept { columnsNullCatalog_ = nullCatalog; }
  void completeColumnsQueryRow(FrontColumnsRow& row, bool odbc3) const override;
  [[nodiscard]] bool readsColumnNamesWide() const override { return true; }
  [[nodiscard]] UnquotedNameCase unquotedNameCase() const override { return UnquotedNameCase::Lower; }
  void correctColumnsRow(FrontColumnsRow& row, bool odbc3) const override;

  // The identity-column query of a table, its name a value.
  [[nodiscard]] static DriverText identityQueryText(std::string_view schema, std::string_view table);
  // Whether a default (as DESCRIBE shows it) draws from a sequence.
  [[nodiscard]] static bool isSequenceDefault(const std::string& shownDefault);

 private:
  [[nodiscard]] int majorVersion() const;

  Connection& connection_;
  int serverVersion_;
  bool failureUndoesItself_ = false;
  bool redshift_;
  bool columnsNullCatalog_ = false;
};

}  // namespace tarnwell
