#pragma once
// The back-end connection to a PostgreSQL or Redshift server through libpq.
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include <libpq-fe.h>

#include "dialect/ReadOnlyTransaction.h"
#include "framework/handles/Connection.h"
#include "postgres/PostgresConnectSettings.h"
#include "postgres/PostgresReadOnlySession.h"
#include "postgres/PostgresSession.h"
#include "postgres/SessionTransaction.h"

namespace tarnwell {

class PromptProvider;

// What every request hears after the link died inside the client's transaction, until the client
// ends the transaction.
inline constexpr const char* kTransactionLostMessage =
    "The connection to the server was lost inside a transaction; the server rolled the transaction back. "
    "End it with SQLEndTran before going on";
// What the commit of such a transaction hears, by SQLEndTran or the client's COMMIT.
inline constexpr const char* kLostNothingCommittedMessage =
    "The connection to the server was lost inside the transaction; the server rolled it back and nothing was "
    "committed";
// A commit whose answer the link took.
inline constexpr const char* kLostDuringCommitMessage =
    "The connection to the server was lost during COMMIT; whether the transaction was committed is not known";

// A COMMIT of a transaction in which a statement failed ends it with a rollback, and the server
// answers "ROLLBACK" without an error: the client must not read that as a commit.
inline constexpr const char* kCommitRolledBackState = "25S03";
inline constexpr const char* kCommitRolledBackMessage =
    "The transaction was rolled back, not committed: a statement in it had failed";
[[nodiscard]] bool commitEndedInRollback(const PGresult* result) noexcept;

class PostgresConnection : public Connection {
 public:
  explicit PostgresConnection(Environment* environment);
  ~PostgresConnection() override;

  [[nodiscard]] std::unique_ptr<Statement> createStatement() override;
  // Qualifiers, ODBC escapes and brace date literals in the form the server accepts.
  [[nodiscard]] std::string translateSql(std::string sqlText) override;
  [[nodiscard]] SqlTextRules getSqlTextRules() override;
  [[nodiscard]] SQLRETURN connect(std::string dataSource, std::string user, std::string password) override;
  [[nodiscard]] SQLRETURN driverConnect(SQLHWND window, const SQLCHAR* inText, SQLSMALLINT inLength, SQLCHAR* outText,
                                        SQLSMALLINT outBufferLength, SQLSMALLINT* outLength,
                                        SQLUSMALLINT completion) override;
  [[nodiscard]] SQLRETURN disconnect() override;
  // On a read-only source every end is a rollback.
  [[nodiscard]] SQLRETURN endTran(SQLSMALLINT completionType) override;
  [[nodiscard]] bool isConnected() override;
  [[nodiscard]] SQLRETURN setAutocommit(SQLUINTEGER value) override;
  // A data source that says ReadOnly=Yes stays read-only whatever is set.
  [[nodiscard]] SQLRETURN setAccessMode(SQLUINTEGER value) override;
  [[nodiscard]] const char* getDbmsName() override;

  // --- information answers and supported functions (PostgresConnectionInformation.cpp) ----------
  [[nodiscard]] std::optional<InfoValue> answerInfoDifferently(SQLUSMALLINT infoType) override;
  [[nodiscard]] std::string getDbmsVer() override;
  [[nodiscard]] std::span<const SQLUSMALLINT> supportedFunctions() override;
  [[nodiscard]] SQLRETURN setTxnIsolation(SQLUINTEGER value) override;
  // --- end of information block ------------------------------------------------------------------

  [[nodiscard]] bool getIncludeViewsOption() const { return includeViewsOption_; }
  [[nodiscard]] bool getUnicodeTextTypesOption() const { return unicodeTextTypesOption_; }
  [[nodiscard]] SQLRETURN openDatabase(const std::string& password);
  [[nodiscard]] PGconn* getPgConn() const { return session_.conn(); }
  [[nodiscard]] int32_t getServerVersion() const { return serverVersion_; }
  [[nodiscard]] bool isSslInUse() const { return sslInUse_; }
  [[nodiscard]] bool getColumnsNullCatalogOption() const { return columnsNullCatalogOption_; }

  // After a lost link: reconnect within the limits, set the client encoding, re-run the initial SQL
  // and set again what the client set for the session (keepSessionText). A session that could not be
  // set up is given up, the reason in `why`.
  [[nodiscard]] SQLRETURN resetSession(const RequestLimits& limits = {}, std::string* why = nullptr);
  // Whether '...' literals read backslashes literally in this session.
  [[nodiscard]] bool standardConformingStrings() const { return session_.standardConformingStrings(); }

  // Warnings the server sent since the last call.
  [[nodiscard]] std::vector<PostgresSession::Warning> takeServerWarnings() { return session_.takeWarnings(); }

  // --- the link, under the server lock ----------------------------------------------------------
  // Before a request of `owner` that must end by `deadlineUSec` (-1: none): checks the link (see
  // PostgresSession::readyToSend) and reopens it when the server went away while it was idle. A transaction cannot
  // survive that: then nothing is reopened, and the request fails like everything else until the client ends the
  // transaction. SQL_ERROR leaves its record on `diagnostics`. Where no transaction was open, every
  // request may go to the new session, COMMIT and its kin too: nothing of the client's was lost.
  // A session whose client encoding is no longer UTF8 (set where the driver could not see it, by a
  // function of the database's) takes no request either: its encoding is set back, and the request
  // fails once with the reason.
  [[nodiscard]] SQLRETURN prepareLink(DiagnosticHeader& diagnostics, const void* owner, int64_t deadlineUSec);
  // One text to the server and its results (the session's exchange); with a holder, the text's
  // rows stay on the link for it to read.
  [[nodiscard]] Exchange exchange(const std::string& text, const RequestLimits& limits, LinkHolder* holder = nullptr,
                                  const BoundRequest* bound = nullptr, const Surround* surround = nullptr) {
    return session_.exchange(text, limits, holder, bound, surround);
  }
  // --- statements the server keeps parsed (all under the server lock) ----------------------------
  // Whether parameter values may go beside the text (off: always written into it as literals).
  [[nodiscard]] bool sendsParametersApart() const { return parametersApart_; }
  // A name for a statement to be parsed on this session, unique on the connection, and one that a
  // client's own PREPARE cannot take: written without double quotes a name is folded to lower case.
  [[nodiscard]] std::string nextStatementName();
  // The client's text dropped every prepared statement of the session: those the driver parsed are
  // parsed again when next needed, and none is deallocated any more.
  void forgetParsedStatements();
  // A parsed statement nothing runs any more: the server forgets it with the next batch of them.
  void retireStatement(std::string name, uint64_t generation);
  // Once enough retired statements have gathered, one request deallocates them all, so that the
  // server keeps a bounded number per connection. It never fails the client's transaction: inside one
  // it runs behind a savepoint.
  void deallocateRetired(const RequestLimits& limits);
  // The session itself, for a text that holds its link.
  [[nodiscard]] PostgresSession& session() noexcept { return session_; }
  // --- the client's transaction (all under the server lock) -------------------------------------
  // What goes around each client text, and what a failure leaves. A text still reading rows off the
  // link has ended first (its end may change what the transaction is), so ask through here.
  [[nodiscard]] SessionTransaction& transaction() {
    session_.releaseHeldLink();
    return transaction_;
  }
  // The same while a text may still hold the link (its own stream asks).
  [[nodiscard]] SessionTransaction& transactionAsIs() noexcept { return transaction_; }
  // A client text reset the session's settings (RESET, DISCARD ALL, SET ... TO DEFAULT): the
  // initial SQL sets them up again. SQL_ERROR with the reason on `diagnostics` when it failed; then
  // a session outside a transaction is given up, so that the next statement opens a new one, set up
  // as every session is.
  [[nodiscard]] SQLRETURN setUpSessionAgain(DiagnosticHeader& diagnostics, const RequestLimits& limits);
  [[nodiscard]] bool hasInitialSql() const noexcept { return !initSqlText_.empty(); }
  // --- a read-only source (ReadOnly=Yes): its transactions, held from the open on ------------------
  [[nodiscard]] ReadOnlyTransaction& readOnlyTransaction() noexcept { return readOnlyTransaction_; }
  // What a request that begins a read-only transaction may wait, and whose SQLCancel ends it: those
  // of the statement whose text it is for, which sets them for its call (ReadOnlyLimits).
  [[nodiscard]] const RequestLimits& readOnlyLimits() const noexcept { return readOnlyLimits_; }
  class ReadOnlyLimits {
   public:
    ReadOnlyLimits(PostgresConnection& connection, const RequestLimits& limits) noexcept
        : connection_(connection), saved_(connection.readOnlyLimits_) {
      connection.readOnlyLimits_ = limits;
    }
    ~ReadOnlyLimits() { connection_.readOnlyLimits_ = saved_; }
    ReadOnlyLimits(const ReadOnlyLimits&) = delete;
    ReadOnlyLimits& operator=(const ReadOnlyLimits&) = delete;

   private:
    PostgresConnection& connection_;
    RequestLimits saved_;
  };
  [[nodiscard]] PGTransactionStatusType lastTransactionStatus() const { return session_.lastTransactionStatus(); }
  // The link died with the client's transaction open (or begun by the text that was under way):
  // everything fails until the client ends the transaction. Without one, nothing needs telling.
  void linkLost(bool clientTransaction) {
    transaction_.linkLost(clientTransaction);
    // The owner alone tells of a lost transaction from here; the session's last word no longer does.
    session_.forgetTransaction();
  }
  // Any thread (SQLCancel): ends the running request of `owner`. True when one was running.
  bool interrupt(const void* owner) noexcept { return session_.interrupt(owner); }
  // The front's own SET SESSION CHARACTERISTICS and its reading of them, outside every transaction.
  [[nodiscard]] SQLRETURN runSessionText(const std::string& text, std::vector<std::string>* firstRow,
                                         DiagnosticHeader& diagnostics) override;
  // Run on every session reopened after a lost link, after the initial SQL.
  void keepSessionText(std::string text) override;
  // SQL_ATTR_CONNECTION_DEAD: also when the link was lost and not yet reopened.
  [[nodiscard]] SQLUINTEGER getConnectionDead() override;

  [[nodiscard]] const std::string& getConnectLog() const { return connectLog_; }
  [[nodiscard]] const std::string& getSslCipher() const { return sslCipher_; }
  [[nodiscard]] uint16_t getServerPort() const { return serverPort_; }
  [[nodiscard]] int32_t getVersionMajor() const { return versionMajor_; }

  // Where driver-connect prompts go; the default provider has no user interface.
  void setPromptProvider(PromptProvider* provider);
  // Shorter socket waits for tests of the timeout path.
  void setSocketWaitUSec(int64_t usec) { session_.setSocketWaitUSec(usec); }

 private:
  enum class DeallocateOutcome { Done, Refused, Unanswered };
  // One request that deallocates the named statements, a step of the driver's own (behind a savepoint
  // inside a transaction: SessionTransaction::ownStep).
  [[nodiscard]] DeallocateOutcome deallocate(const std::vector<std::string>& names, const RequestLimits& limits);
  void applySettings(const PostgresConnectSettings& s);
  void applyQueryLog(const PostgresConnectSettings& s);
  void traceLines(const std::vector<std::string>& lines) const;
  [[nodiscard]] TraceSink traceSink() const;
  void probeServerVersion();
  // A read-only source's session: read-only by default; SQL_ERROR with the reason on `diagnostics`.
  [[nodiscard]] SQLRETURN makeSessionReadOnly(DiagnosticHeader& diagnostics, const RequestLimits& limits);
  // The session's client encoding, as the server last reported it, is UTF8; when it is not, it is
  // set back and SQL_ERROR posted on `diagnostics` all the same: the text was meant for a session
  // that read it otherwise, and what came before may have been read wrongly.
  [[nodiscard]] SQLRETURN holdClientEncoding(DiagnosticHeader& diagnostics, const RequestLimits& limits);
  [[nodiscard]] SQLRETURN runInitialSql();
  // The initial SQL on the open session: never a text that sets another client encoding, nor one
  // that leaves the session in another; on a read-only source only a text the guard lets through,
  // inside a read-only transaction, which is committed so that the settings it makes hold.
  [[nodiscard]] SQLRETURN runInitialSqlText(DiagnosticHeader& diagnostics, const RequestLimits& limits);
  // Its statements as they run: on a read-only source behind the read-only guard, in a read-only
  // transaction.
  [[nodiscard]] SQLRETURN runInitialSqlStatements(const std::string& text, DiagnosticHeader& diagnostics,
                                                  const RequestLimits& limits);
  // Runs one statement of the connection's own (probe, initial SQL, COMMIT/ROLLBACK) straight through
  // libpq; failures and warnings land on `diagnostics`. The result is handed back when `keep` is given.
  [[nodiscard]] SQLRETURN runOwnStatement(const std::string& text, DiagnosticHeader& diagnostics,
                                          const RequestLimits& limits, PgResultPtr* keep = nullptr);
  // Limits of the open and of a reopen: the login timeout, and for a reopen within a request also
  // the connection timeout, whichever ends first.
  [[nodiscard]] RequestLimits loginLimits() const;
  [[nodiscard]] RequestLimits reopenLimits(const void* owner, int64_t deadlineUSec) const;
  [[nodiscard]] std::string networkTraceFile() const;
  void failOpen(const std::string& message, const char* sqlState);

  PostgresSession session_;
  SessionTransaction transaction_{session_};
  std::string databaseName_;
  uint16_t serverPort_ = 5432;
  bool includeViewsOption_ = false;
  bool unicodeTextTypesOption_ = false;
  bool parametersApart_ = true;
  uint64_t statementNames_ = 0;
  std::vector<std::string> retired_;  // names parsed on the session of generation retiredGeneration_
  uint64_t retiredGeneration_ = 0;
  std::string storedUserId_;
  PostgresTlsSettings tls_;
  int32_t serverVersion_ = 0;
  int32_t versionMajor_ = 0;
  int32_t versionMinor_ = 0;
  int32_t versionPatch_ = 0;
  // Read by the environment's walk from other threads.
  std::atomic<bool> connectedFlag_ = false;
  bool sslInUse_ = false;
  std::string sslCipher_;
  std::string sslProtocol_;
  bool columnsNullCatalogOption_ = false;
  std::string initSqlText_;
  std::string sessionText_;  // keepSessionText's
  std::string connectLog_;
  std::string portError_;        // why the Port setting names no port; empty when it does
  bool readOnlySource_ = false;  // the connect settings made the connection read-only
  PostgresReadOnlySession readOnlySession_{*this};
  ReadOnlyTransaction readOnlyTransaction_{readOnlySession_};
  RequestLimits readOnlyLimits_;
  PromptProvider* promptProvider_;
};

}  // namespace tarnwell
