#pragma once
// Where a mode's answer is psqlODBC's own (the repeater hands the statement to it) and psqlODBC does
// not answer as the model: a named table of those differences, mode and step kind to what comes back
// instead. The walk expects what the table says there, so that the mode still runs and the difference
// stays in sight; each one met is counted and reported.
#include <string_view>
#include <vector>

#include "ledger/LedgerMode.h"

namespace tarnwell::test::ledger {

enum class Difference {
  // The server picks the client as a deadlock's victim: psqlODBC answers 40P01 and rolls back to its
  // own savepoint before the statement, so the transaction goes on (holding its locks).
  kDeadlockUndoesOnlyTheStatement,
  // A serialization failure (40001 at REPEATABLE READ or SERIALIZABLE) likewise undoes only the statement.
  kSerializationUndoesOnlyTheStatement,
  // A parameter array bound through to psqlODBC with a row that fails: the whole array fails, SQL_ERROR
  // with every row's status SQL_PARAM_ERROR, and no row is kept.
  kArrayFailsWhole,
  // A parameter array whose values come at execution, bound through to psqlODBC (which names the
  // first row's buffer as every row's token): refused with HYC00 before anything runs.
  kArrayAtExecutionRefused,
  // The client's DEALLOCATE ALL or DISCARD ALL (also inside a DO block) drops the statements psqlODBC
  // prepared on the server; psqlODBC then fails to deallocate one of them again and again until the
  // client process dies of it. The walk sends neither there (texts that only name them still run).
  kClientDeallocationLeftOut,
  // A transaction-control text (BEGIN, START TRANSACTION, COMMIT, ROLLBACK, SET TRANSACTION, a client
  // savepoint) through SQLPrepare + SQLExecute: psqlODBC prepares it on the server and loses count of
  // the transaction (its own COMMIT after the next statement, 42P05 at the next prepare, "internal
  // SAVEPOINT failed"). The walk runs these texts with SQLExecDirect there.
  kTransactionControlRunsDirect,
  // SET TRANSACTION right after a client's BEGIN: psqlODBC sends its own savepoint before it, so
  // PostgreSQL answers as inside a subtransaction: an isolation level is refused (25001) and nothing of
  // the text takes, and so is READ WRITE in a READ ONLY transaction.
  kSetTransactionAfterBeginInASavepoint,
  // Autocommit switched off inside a client's BEGIN: psqlODBC commits that transaction.
  kAutocommitOffCommitsTheClientsTransaction,
};

struct DifferenceRow {
  Difference what;
  bool (*applies)(const Mode& mode);
  std::string_view step;     // the kind of step it concerns
  std::string_view instead;  // what comes back instead of the model's answer
};

extern const std::vector<DifferenceRow> kDifferences;

class Differences {
 public:
  explicit Differences(const Mode& mode);
  bool has(Difference what) const;
  static const DifferenceRow* row(Difference what);

 private:
  std::vector<Difference> active_;
};

}  // namespace tarnwell::test::ledger
