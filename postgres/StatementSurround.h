#pragma once
// What the driver sends around one client text on a PostgreSQL session, decided in one place from
// the text's shape and the transaction state the server reported (never from the autocommit flag
// alone: a client's own BEGIN opens a transaction with autocommit on).
//
// Inside the client's transaction every text runs behind the statement savepoint, so that a text
// that fails undoes only its own work and the transaction goes on, as MySQL's transactions do: the
// savepoint goes ahead of the text in the same round trip, a failure is rolled back to it at once,
// and its release rides with the next text's savepoint. With autocommit off the first text of a
// transaction goes behind the BEGIN that opens it, in the same round trip too.
#include <cstdint>
#include <string_view>

#include <libpq-fe.h>

#include "postgres/PostgresSession.h"
#include "postgres/PostgresTextShape.h"

namespace tarnwell {

class StatementSurround {
 public:
  struct Plan {
    enum class Refusal : std::uint8_t {
      None,
      // A statement the server refuses inside a transaction block, while the client's holds work.
      InsideTransaction,
      // COPY with the client (TO STDOUT, FROM STDIN), anywhere in the text.
      CopyWithClient,
      // A reset of the session's settings followed by other statements, which would run without
      // what the initial SQL set up.
      ResetBeforeOthers,
    };
    Refusal refusal = Refusal::None;
    // The driver's statements ahead of the text; none when its count is 0.
    Preamble preamble;
    // The text runs inside the client's transaction (open before it, or begun for it): a lost
    // link takes the client's work with it.
    bool clientTransaction = false;
    // The preamble begins the client's transaction (autocommit off).
    bool begins = false;
    // The text runs behind the statement savepoint: its failure is rolled back to it.
    bool savepoint = false;
    // The text runs outside any transaction block.
    bool outsideBlock = false;
  };

  // `status` is the session's transaction state once the link is ready (and, on a read-only source,
  // its read-only transaction is open); `driverTransaction` says that an open transaction is the
  // driver's own (a read-only source with autocommit on), which ends after the text.
  [[nodiscard]] Plan plan(const TextShape& shape, PGTransactionStatusType status, bool manualCommit,
                          bool driverTransaction) noexcept;
  // The plan's text was sent: whether the statement savepoint now stands on the session.
  void sent(const Plan& plan) noexcept { standing_ = plan.savepoint; }
  // The text failed behind the savepoint: what goes back to it (the savepoint still stands after).
  [[nodiscard]] static constexpr const char* rollbackText() noexcept { return kRollbackTo; }
  // Whether the statement savepoint stands (until the transaction ends or the session goes).
  [[nodiscard]] bool standing() const noexcept { return standing_; }
  // A failure was rolled back to the statement savepoint, which stands again.
  void standAgain() noexcept { standing_ = true; }
  // The transaction ended, or the session it stood on is gone.
  void forget() noexcept { standing_ = false; }

 private:
  static constexpr const char* kRollbackTo = "ROLLBACK TO SAVEPOINT vantrelo_statement";
  bool standing_ = false;
};

}  // namespace tarnwell
