#pragma once
// The walk's own two sessions on the database, as the superuser through libpq: one reads what landed
// after every step and puts the tables back between walks; the other is the second client that takes
// row locks against the driver's connection, for a deadlock or a serialization failure.
#include <libpq-fe.h>

#include <string>

#include "ledger/LedgerModel.h"

namespace tarnwell::test::ledger {

class LedgerServer {
 public:
  // `conninfo`: a libpq connection string for the superuser in the walk's database.
  explicit LedgerServer(const std::string& conninfo);
  ~LedgerServer();
  LedgerServer(const LedgerServer&) = delete;
  LedgerServer& operator=(const LedgerServer&) = delete;

  // Makes the walk's tables anew, open to every role.
  void createTables();
  // Empties the tables for a new walk (the identities start again at 1, the accounts at 0).
  void reset();
  // What every session sees now, in one read.
  void landed(Rows& rows, Accounts& accounts);
  // How the sessions stand ("idle in transaction", ...) that the statement sent waits for; "" when it
  // waits for none (any more).
  std::string blockersOfOther();

  // The second client. Each call but `send` waits for its answer and returns "" or the SQLSTATE.
  std::string other(const std::string& sql);
  // Sends `sql` without waiting for its answer.
  void send(const std::string& sql);
  // Waits until the statement sent is waiting for a lock (true) or has its answer (false).
  bool waitUntilBlocked();
  // The answer to the statement sent: "" or its SQLSTATE; cancels it first when `cancel`.
  std::string answer(bool cancel);

  // --- faults --------------------------------------------------------------------------------------
  // Ends every session of `user` in the walk's database, as pg_terminate_backend ends them, and
  // returns once the server no longer lists them. On a session of its own, so that it may run on a
  // thread of its own while the client's step runs.
  void endSessionsOf(const std::string& user);
  // Whether `user` has a session in the walk's database now.
  bool hasSession(const std::string& user);
  // Restarts the server by `command` (a shell command line) and opens the walk's own sessions again.
  void restart(const std::string& command);
  // The identity the auto table's sequence drew last (0: none yet), which no rollback takes back.
  long long identityDrawn();

 private:
  std::string run(PGconn* connection, const std::string& sql);
  // The walk's own sessions opened and set up (again).
  void openSessions();

  std::string conninfo_;
  PGconn* reader_ = nullptr;
  PGconn* other_ = nullptr;
  PGconn* ender_ = nullptr;
  int otherPid_ = 0;
};

}  // namespace tarnwell::test::ledger
