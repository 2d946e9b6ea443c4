/*
 * Holds three sessions of its own to the PostgreSQL server, all opened from the same conninfo and
 * kept beside the driver's: reader_ reads the tables, pg_stat_activity and the sequence; other_ is
 * the second client, whose statements contend for the driver's locks; ender_ terminates the
 * client's sessions. createTables makes the tables and reset empties them for a walk; landed reads
 * what was committed. A contending statement of the second client goes through send, then
 * waitUntilBlocked, then answer, which drains it before other_ runs anything else. restart closes
 * all three sessions and opens them again. Failures of the harness itself throw
 * std::runtime_error, while the answers of statements come back as SQLSTATE strings.
 */
#include "ledger/LedgerServer.h"

#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <thread>

namespace tarnwell::test::ledger {
namespace {

// A failed connection is freed before throwing, and the server's message goes with the exception.
PGconn* open(const std::string& conninfo) {
  PGconn* connection = PQconnectdb(conninfo.c_str());
  if (PQstatus(connection) != CONNECTION_OK) {
    const std::string why = PQerrorMessage(connection);
    PQfinish(connection);
    throw std::runtime_error("cannot connect as the superuser: " + why);
  }
  // The server's notices (a table dropped that was not there) are no answer the walk reads.
  PQsetNoticeProcessor(
      connection, [](void*, const char*) {}, nullptr);
  return connection;
}

// A result's SQLSTATE, or "" when it succeeded.
std::string stateOf(PGresult* result) {
  const ExecStatusType status = PQresultStatus(result);
  if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) return "";
  const char* state = PQresultErrorField(result, PG_DIAG_SQLSTATE);
  return state != nullptr ? state : "?????";
}

}  // namespace

LedgerServer::LedgerServer(const std::string& conninfo) : conninfo_(conninfo) { openSessions(); }

void LedgerServer::openSessions() {
  // PQfinish ignores a null session. After a restart this closes the sessions that died with the
  // server before opening new ones.
  for (PGconn** session : {&reader_, &other_, &ender_}) {
    PQfinish(*session);
    *session = nullptr;
  }
  reader_ = open(conninfo_);
  other_ = open(conninfo_);
  ender_ = open(conninfo_);
  // A driver's session that outlived its walk holding a lock stops the next walk's reset with an error.
  run(reader_, "SET lock_timeout = '30s'");
  // Kept so that reader_ can find the second client's backend in pg_stat_activity, both to see
  // what blocks it and to see it wait.
  otherPid_ = PQbackendPID(other_);
  // The second client's own statements never wait for the driver's session unless that session holds
  // a lock the model says it does not: such a wait ends with an error (55P03) rather than a hang. The
  // statement sent to wait for the driver's lock lifts the bound for itself.
  run(other_, "SET lock_timeout = '5s'");
}

LedgerServer::~LedgerServer() {
  PQfinish(reader_);
  PQfinish(other_);
  PQfinish(ender_);
}

namespace {

// `text` as a literal the server reads whatever standard_conforming_strings says.
std::string literal(PGconn* connection, const std::string& text) {
  // Quotes in the connection's encoding; the buffer libpq returns must go back through PQfreemem,
  // so it is copied first.
  char* quoted = PQescapeLiteral(connection, text.c_str(), text.size());
  if (quoted == nullptr) throw std::runtime_error("cannot quote a name: " + std::string(PQerrorMessage(connection)));
  std::string out(quoted);
  PQfreemem(quoted);
  return out;
}

}  // namespace

void LedgerServer::endSessionsOf(const std::string& user) {
  // This session's own pid is left out so that ender_ never terminates itself; only sessions of
  // the current database count.
  const std::string sessions = "FROM pg_stat_activity WHERE usename = " + literal(ender_, user) +
                               " AND datname = current_database() AND pid <> pg_backend_pid()";
  // The FILTER keeps only the pids that were signalled. Where none were, array_agg gives NULL,
  // which reads as "{}", and the wait below is skipped.
  PGresult* ended =
      PQexec(ender_, ("SELECT array_agg(pid) FILTER (WHERE pg_terminate_backend(pid)) " + sessions).c_str());
  const bool asked = PQresultStatus(ended) == PGRES_TUPLES_OK;
  const std::string pids = asked && !PQgetisnull(ended, 0, 0) ? PQgetvalue(ended, 0, 0) : "{}";
  PQclear(ended);
  if (!asked) throw std::runtime_error("cannot end the client's sessions: " + std::string(PQerrorMessage(ender_)));
  // pg_terminate_backend only signals them: they are gone once the server no longer lists them.
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // Polls once a millisecond for up to a minute; pids is array text such as "{101,102}", spliced
  // back in as an int[] literal.
  while (pids != "{}" && std::chrono::steady_clock::now() < giveUp) {
    PGresult* left =
        PQexec(ender_, ("SELECT count(*) FROM pg_stat_activity WHERE pid = ANY ('" + pids + "'::int[])").c_str());
    const bool gone = PQresultStatus(left) == PGRES_TUPLES_OK && std::string(PQgetvalue(left, 0, 0)) == "0";
    PQclear(left);
    if (gone) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (pids != "{}") throw std::runtime_error("the client's sessions " + pids + " did not end within a minute");
}

bool LedgerServer::hasSession(const std::string& user) {
  PGresult* result =
      PQexec(reader_, ("SELECT count(*) FROM pg_stat_activity WHERE usename = " + literal(reader_, user) +
                       " AND datname = current_database()")
                          .c_str());
  const bool ok = PQresultStatus(result) == PGRES_TUPLES_OK;
  const bool some = ok && std::string(PQgetvalue(result, 0, 0)) != "0";
  PQclear(result);
  if (!ok) throw std::runtime_error("cannot look for the client's sessions: " + std::string(PQerrorMessage(reader_)));
  return some;
}

// Only an exit status of 0 counts as a restart.
void LedgerServer::restart(const std::string& command) {
  // The walk's own sessions go with the server's.
  if (std::system(command.c_str()) != 0) throw std::runtime_error("the server did not restart: " + command);
  openSessions();
}

long long LedgerServer::identityDrawn() {
  // is_called is false until nextval has returned last_value, as after RESTART IDENTITY, so 0
  // means that nothing has been drawn since the reset; after one insert it reads 1.
  PGresult* result = PQexec(reader_, "SELECT CASE WHEN is_called THEN last_value ELSE 0 END FROM auto_id_seq");
  const bool ok = PQresultStatus(result) == PGRES_TUPLES_OK && PQntuples(result) == 1;
  const long long drawn = ok ? std::strtoll(PQgetvalue(result, 0, 0), nullptr, 10) : 0;
  PQclear(result);
  if (!ok) throw std::runtime_error("cannot read the identities drawn: " + std::string(PQerrorMessage(reader_)));
  return drawn;
}

// Any rows are dropped. With several statements in one text, the first failure stops the rest and
// its state is the one returned.
std::string LedgerServer::run(PGconn* connection, const std::string& sql) {
  PGresult* result = PQexec(connection, sql.c_str());
  const std::string state = stateOf(result);
  PQclear(result);
  return state;
}

void LedgerServer::createTables() {
  // One text, and so one transaction, under the simple query protocol. The grants let the client's
  // user write the tables and draw from the sequence, and account keys 1 and 2 become indices 0
  // and 1 in landed.
  const std::string state = run(reader_,
                                "DROP TABLE IF EXISTS ledger, account, auto;"
                                "CREATE TABLE ledger (id int PRIMARY KEY, note varchar(24));"
                                "CREATE TABLE account (k int PRIMARY KEY, v int NOT NULL);"
                                "CREATE TABLE auto (id serial PRIMARY KEY, note varchar(24));"
                                "GRANT ALL ON ledger, account, auto TO PUBLIC;"
                                "GRANT ALL ON SEQUENCE auto_id_seq TO PUBLIC;"
                                "INSERT INTO account VALUES (1, 0), (2, 0)");
  if (!state.empty()) throw std::runtime_error("cannot make the tables: " + std::string(PQerrorMessage(reader_)));
}

void LedgerServer::reset() {
  // RESTART IDENTITY makes the next walk's identities begin again at 1; the two account rows stay,
  // with their values set back to 0.
  const std::string state = run(reader_, "TRUNCATE ledger, auto RESTART IDENTITY; UPDATE account SET v = 0");
  if (!state.empty()) throw std::runtime_error("cannot empty the tables: " + std::string(PQerrorMessage(reader_)));
}

void LedgerServer::landed(Rows& rows, Accounts& accounts) {
  // Every row carries a letter for its table, and account values are cast to text so that all
  // three selects share the note column.
  PGresult* result = PQexec(reader_,
                            "SELECT 'l', id, note FROM ledger UNION ALL SELECT 'a', id, note FROM auto "
                            "UNION ALL SELECT 'k', k, v::text FROM account");
  if (PQresultStatus(result) != PGRES_TUPLES_OK) {
    PQclear(result);
    throw std::runtime_error("cannot read the tables: " + std::string(PQerrorMessage(reader_)));
  }
  rows = Rows();
  accounts = {0, 0};
  for (int i = 0; i < PQntuples(result); ++i) {
    const long long id = std::strtoll(PQgetvalue(result, i, 1), nullptr, 10);
    // A null note is kept as the text "NULL".
    const std::string value = PQgetisnull(result, i, 2) ? "NULL" : PQgetvalue(result, i, 2);
    switch (PQgetvalue(result, i, 0)[0]) {
      case 'l': rows.ledger[id] = value; break;
      case 'a': rows.autoRows[id] = value; break;
      // Account key k goes to index k - 1; a key other than 1 or 2 throws from at().
      default: accounts.at(static_cast<std::size_t>(id - 1)) = std::strtoll(value.c_str(), nullptr, 10); break;
    }
  }
  PQclear(result);
}

// The states of the sessions that block the second client, joined with commas ('-' for a null
// state); empty when none block it or the query fails.
std::string LedgerServer::blockersOfOther() {
  const std::string sql =
      "SELECT string_agg(coalesce(state, '-'), ',') FROM pg_stat_activity "
      "WHERE pid = ANY (pg_blocking_pids(" +
      std::to_string(otherPid_) + "))";
  PGresult* result = PQexec(reader_, sql.c_str());
  std::string states = PQresultStatus(result) == PGRES_TUPLES_OK && !PQgetisnull(result, 0, 0)
                           ? PQgetvalue(result, 0, 0)
                           : std::string();
  PQclear(result);
  return states;
}

std::string LedgerServer::other(const std::string& sql) { return run(other_, sql); }

// Returns at once; until answer has drained the results, nothing else may be sent on other_.
void LedgerServer::send(const std::string& sql) {
  if (PQsendQuery(other_, sql.c_str()) == 0)
    throw std::runtime_error("cannot send for the second client: " + std::string(PQerrorMessage(other_)));
}

// True once the second client's backend waits on a lock; false when its statement finished first,
// leaving its result for answer.
bool LedgerServer::waitUntilBlocked() {
  const std::string pid = std::to_string(otherPid_);
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (std::chrono::steady_clock::now() < giveUp) {
    if (PQconsumeInput(other_) == 0) throw std::runtime_error("the second client's link broke");
    // Not busy means that the whole result has arrived and will not wait on anything.
    if (PQisBusy(other_) == 0) return false;
    PGresult* result =
        PQexec(reader_, ("SELECT wait_event_type = 'Lock' FROM pg_stat_activity WHERE pid = " + pid).c_str());
    const bool waiting =
        PQresultStatus(result) == PGRES_TUPLES_OK && PQntuples(result) == 1 && PQgetvalue(result, 0, 0)[0] == 't';
    PQclear(result);
    if (waiting) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  throw std::runtime_error("the second client's statement neither waited nor ended within two minutes");
}

// A cancel is only a request and the statement may still finish. Every result is drained, as libpq
// requires before other_ runs anything else; the value returned is the first failure's state, or
// "" when every result succeeded.
std::string LedgerServer::answer(bool cancel) {
  if (cancel) {
    PGcancel* request = PQgetCancel(other_);
    char error[256];
    if (request != nullptr) PQcancel(request, error, sizeof error);
    PQfreeCancel(request);
  }
  std::string state;
  while (PGresult* result = PQgetResult(other_)) {
    if (state.empty()) state = stateOf(result);
    PQclear(result);
  }
  return state;
}

}  // namespace tarnwell::test::ledger
