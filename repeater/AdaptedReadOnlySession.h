#pragma once
// The read-only transactions of an adapted PostgreSQL session (see dialect/ReadOnlyTransaction.h),
// done through the adapted driver: it stays in manual-commit mode throughout, so it opens each
// transaction itself and never commits one of its own accord; the repeater makes that transaction
// read-only before the client's text and ends it with the driver's rollback. A result the driver
// reads through a server cursor (psqlODBC's UseDeclareFetch) keeps its transaction until the
// adapted statement's result is closed.
#include <vector>

#include "dialect/ReadOnlyTransaction.h"

namespace tarnwell {

class ODBCRepeaterConnection;

class AdaptedReadOnlySession final : public ReadOnlySession {
 public:
  explicit AdaptedReadOnlySession(ODBCRepeaterConnection& connection) noexcept : connection_(connection) {}

  [[nodiscard]] SQLRETURN makeTransactionReadOnly(DiagnosticHeader& diagnostics) override;
  void rollbackTransaction() override;
  // The readers are adapted statements: their results are closed.
  void closeReaders(const std::vector<const void*>& readers) override;
  [[nodiscard]] bool autocommits() const override;

 private:
  ODBCRepeaterConnection& connection_;
};

}  // namespace tarnwell
