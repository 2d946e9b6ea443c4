#pragma once
// The read-only transactions of a libpq session behind a read-only data source (see
// dialect/ReadOnlyTransaction.h). The session's default is read-only from its opening; each text of
// the client's runs in a transaction opened READ ONLY with its snapshot taken in the same round trip
// as the BEGIN that autocommit off sends anyway, and with autocommit on it is rolled back after the
// statement, or once the rows the statement reads off the link have all come (a held text keeps its
// transaction until then). Nothing is ever committed.
#include <vector>

#include "dialect/ReadOnlyTransaction.h"

namespace tarnwell {

class PostgresConnection;

class PostgresReadOnlySession final : public ReadOnlySession {
 public:
  explicit PostgresReadOnlySession(PostgresConnection& connection) noexcept : connection_(connection) {}

  // BEGIN READ ONLY with a snapshot on an idle session; an open transaction is made read-only.
  [[nodiscard]] SQLRETURN makeTransactionReadOnly(DiagnosticHeader& diagnostics) override;
  void rollbackTransaction() override;
  // The reader is a statement's result stream: the rest of its text is read into its memory.
  void closeReaders(const std::vector<const void*>& readers) override;
  [[nodiscard]] bool autocommits() const override;

 private:
  PostgresConnection& connection_;
};

}  // namespace tarnwell
