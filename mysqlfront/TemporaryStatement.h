#pragma once
// A statement the front takes from its own connection for an answer of its own (identity columns,
// LAST_INSERT_ID, a table's column types), freed and deleted when the answer is built. A text of
// the front's own that holds no client's value runs through the front like a client's; one that
// does goes past the rewriting (runCatalogText). Its diagnostics stay with it.
#include <exception>
#include <memory>

#include "framework/handles/Connection.h"
#include "framework/handles/Statement.h"

namespace tarnwell {

class TemporaryStatement {
 public:
  explicit TemporaryStatement(Connection& connection) noexcept {
    try {
      statement_ = connection.createStatement();
    } catch (const std::exception&) {
      statement_.reset();  // the answer goes on without it, as after a failed call
    }
  }
  ~TemporaryStatement() {
    if (statement_) static_cast<void>(statement_->freeStmt(SQL_DROP));
  }
  TemporaryStatement(const TemporaryStatement&) = delete;
  TemporaryStatement& operator=(const TemporaryStatement&) = delete;

  [[nodiscard]] explicit operator bool() const noexcept { return statement_ != nullptr; }
  [[nodiscard]] Statement* operator->() const noexcept { return statement_.get(); }
  [[nodiscard]] Statement& operator*() const noexcept { return *statement_; }

 private:
  std::unique_ptr<Statement> statement_;
};

}  // namespace tarnwell
