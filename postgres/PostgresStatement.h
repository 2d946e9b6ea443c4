#pragma once
// A statement on a PostgreSQL connection: runs text through libpq and describes the result.
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include <libpq-fe.h>

#include "dialect/ReadOnlyTransaction.h"
#include "framework/handles/Statement.h"
#include "postgres/PostgresParameterValue.h"
#include "postgres/PostgresResultStream.h"
#include "postgres/PostgresSession.h"
#include "postgres/PostgresTextShape.h"
#include "postgres/PostgresTypeMap.h"
#include "postgres/SessionTransaction.h"

namespace tarnwell {

class PostgresConnection;

// What a client hears of a link lost with its statement under way.
inline constexpr const char* kLostAfterSending =
    "The connection to the server was lost after the statement was sent; it may have been applied. "
    "The next statement opens a new session";
inline constexpr const char* kLostWhileDescribing =
    "The connection to the server was lost while the statement was described. The next statement opens a new "
    "session";
inline constexpr const char* kRowsNotCommitted =
    "The server ended the session before the rows of the parameter set were committed; none of them took effect. "
    "The next statement opens a new session";
inline constexpr const char* kLostNotCommitted =
    "The connection to the server was lost while the statement ran; nothing of it was committed. "
    "The next statement opens a new session";

// The bytea escape form of binary data.
std::string escapeBytea(const unsigned char* bytes, size_t length);

class PostgresStatement : public Statement {
 public:
  explicit PostgresStatement(PostgresConnection* connection);
  ~PostgresStatement() override;

  [[nodiscard]] SQLRETURN freeStmt(SQLUSMALLINT option) override;
  [[nodiscard]] SQLRETURN runText(const std::string& text, SQLLEN parameterRow) override;
  // The values written in as literals the server reads as them whatever the session's settings,
  // the text going to the server as it stands.
  [[nodiscard]] SQLRETURN runCatalogText(const DriverText& text) override;
  [[nodiscard]] SQLRETURN executeQuery(std::string& text) override;
  [[nodiscard]] SQLRETURN closeCursor() override;
  // The rows of a parameter set in one round trip (libpq's pipeline mode), each its own statement.
  void executeParameterRows(const std::string& text, const std::vector<SQLULEN>& rows,
                            std::vector<RowOutcome>& outcomes) override;
  [[nodiscard]] SQLRETURN executeTranslated(const std::string& text) override;
  // One row of the parameter set. A single query or INSERT/UPDATE/DELETE/MERGE sends its values
  // beside the text, typed as their literals would be; a prepared one that runs again is parsed
  // by the server once and then only run. Anything else has its values written in as literals.
  [[nodiscard]] SQLRETURN executeParameterRow(const std::string& text, SQLLEN parameterRow) override;
  // Over a parameter set, a statement that returns rows (a query, INSERT ... RETURNING) gives one
  // result per row that ran, in row order, read through SQLMoreResults.
  [[nodiscard]] SQLRETURN finishParameterRows() override;
  // From any thread: ends this statement's running request (libpq's cancel request).
  [[nodiscard]] SQLRETURN cancel() override;
  // The next result of a text that held several statements; SQL_NO_DATA after the last.
  [[nodiscard]] SQLRETURN moreResults() override;
  // Between SQLPrepare and the first execution, the result is described by the server before
  // these answer (describePrepared).
  [[nodiscard]] SQLRETURN prepare(const SQLCHAR* text, SQLINTEGER length) override;
  [[nodiscard]] SQLRETURN numResultCols(SQLSMALLINT* count) override;
  [[nodiscard]] SQLRETURN describeCol(SQLUSMALLINT column, SQLCHAR* name, SQLSMALLINT bufferLength,
                                      SQLSMALLINT* nameLength, SQLSMALLINT* dataType, SQLULEN* columnSize,
                                      SQLSMALLINT* decimalDigits, SQLSMALLINT* nullable) override;
  [[nodiscard]] SQLRETURN colAttribute(SQLUSMALLINT column, SQLUSMALLINT field, SQLPOINTER characterAttribute,
                                       SQLSMALLINT bufferLength, SQLSMALLINT* stringLength,
                                       SQLLEN* numericAttribute) override;
  // SQLSetPos and SQLBulkOperations add rows beside the open result: an execution on this
  // statement would replace it.
  [[nodiscard]] SQLRETURN executeRowInsert(const std::string& text, SQLLEN row) override;

  void addTypeInfo(SQLSMALLINT dataType) override;

  [[nodiscard]] SQLRETURN appendLiteral(const RenderedParameter& value, std::string& out) override;

  // --- catalog functions (PostgresCatalog.cpp) ---------------------------------------------------
  [[nodiscard]] SQLRETURN columnPrivileges(const SQLCHAR* catalog, SQLSMALLINT catalogLength, const SQLCHAR* schema,
                                           SQLSMALLINT schemaLength, const SQLCHAR* table, SQLSMALLINT tableLength,
                                           const SQLCHAR* column, SQLSMALLINT columnLength) override;
  [[nodiscard]] SQLRETURN columns(const SQLCHAR* catalog, SQLSMALLINT catalogLength, const SQLCHAR* schema,
                                  SQLSMALLINT schemaLength, const SQLCHAR* table, SQLSMALLINT tableLength,
                                  const SQLCHAR* column, SQLSMALLINT columnLength) override;
  [[nodiscard]] SQLRETURN primaryKeys(const SQLCHAR* catalog, SQLSMALLINT catalogLength, const SQLCHAR* schema,
                                      SQLSMALLINT schemaLength, const SQLCHAR* table, SQLSMALLINT tableLength) override;
  [[nodiscard]] SQLRETURN procedures(const SQLCHAR* catalog, SQLSMALLINT catalogLength, const SQLCHAR* schema,
                                     SQLSMALLINT schemaLength, const SQLCHAR* procedure,
                                     SQLSMALLINT procedureLength) override;
  [[nodiscard]] SQLRETURN specialColumns(SQLUSMALLINT identifierType, const SQLCHAR* catalog, SQLSMALLINT catalogLength,
                                         const SQLCHAR* schema, SQLSMALLINT schemaLength, const SQLCHAR* table,
                                         SQLSMALLINT tableLength, SQLUSMALLINT scope, SQLUSMALLINT nullable) override;
  [[nodiscard]] SQLRETURN statistics(const SQLCHAR* catalog, SQLSMALLINT catalogLength, const SQLCHAR* schema,
                                     SQLSMALLINT schemaLength, const SQLCHAR* table, SQLSMALLINT tableLength,
                                     SQLUSMALLINT unique, SQLUSMALLINT reserved) override;
  [[nodiscard]] SQLRETURN tablePrivileges(const SQLCHAR* catalog, SQLSMALLINT catalogLength, const SQLCHAR* schema,
                                          SQLSMALLINT schemaLength, const SQLCHAR* table,
                                          SQLSMALLINT tableLength) override;
  [[nodiscard]] SQLRETURN tables(const SQLCHAR* catalog, SQLSMALLINT catalogLength, const SQLCHAR* schema,
                                 SQLSMALLINT schemaLength, const SQLCHAR* table, SQLSMALLINT tableLength,
                                 const SQLCHAR* tableType, SQLSMALLINT tableTypeLength) override;
  // --- end of catalog block ----------------------------------------------------------------------

  [[nodiscard]] virtual PGresult* getResult() const { return results_.current(); }
  // The results of the last execution, the current one's rows read off the link as they are fetched.
  [[nodiscard]] PostgresResultStream& resultStream() noexcept { return results_; }
  [[nodiscard]] virtual SQLRETURN runQuery(const std::string& text);
  // runQuery with the values beside the text. With `probe`, a failure the server reports in
  // class 42 (a parameter whose type it could not settle and the like) posts nothing and sets
  // probeFailed_, for the caller to run the text with literals instead.
  // `shape`, when given, is the text's (a text with its values apart has its client's text's shape).
  [[nodiscard]] SQLRETURN runQuery(const std::string& text, const BoundRequest* bound, bool probe,
                                   const TextShape* shape = nullptr);
  [[nodiscard]] virtual std::string escapeBytea(const unsigned char* bytes, size_t length);
  [[nodiscard]] virtual PostgresColumnType mapPostgresType(uint32_t oid, int32_t typmod);

  [[nodiscard]] int32_t getServerVersion() const { return serverVersion_; }
  [[nodiscard]] bool getIncludeViews() const { return includeViews_; }
  [[nodiscard]] bool getColumnsNullCatalog() const { return columnsNullCatalog_; }
  // The connection's own reset path runs its initial SQL without another retry.
  void setRetryOnDrop(bool retry) { retryOnDrop_ = retry; }

 private:
  [[nodiscard]] PostgresConnection* postgresConnection() const;
  // A read-only source's guard: true, with the refusal posted, when the text would change data.
  [[nodiscard]] bool refusedAsReadOnly(const std::string& text);
  [[nodiscard]] PostgresConnection* connection() const { return postgresConnection(); }
  [[nodiscard]] PGconn* pgConn() const;
  [[nodiscard]] SQLRETURN answerShowStatusSsl();
  // The two columns of the "SHOW STATUS SSL" answer, described in the IRD.
  [[nodiscard]] SQLRETURN describeShowStatusSsl();
  // Asks the server to describe the prepared text's result without running it and describes that
  // in the IRD as an execution would; once per preparation, before the first execution.
  [[nodiscard]] SQLRETURN describePrepared();
  // describePrepared when the prepared text waits for it; SQL_SUCCESS otherwise.
  [[nodiscard]] SQLRETURN describeBeforeExecution();
  [[nodiscard]] SQLRETURN allocateValueBuffers();
  [[nodiscard]] SQLRETURN postInterrupted(const Exchange& x);
  // The current result in the IRD (columns, types, value arrays) and its row count. A result shaped
  // like the one the IRD describes already (a prepared statement run again) keeps the description.
  [[nodiscard]] SQLRETURN describeResult();
  // The columns of `result` (an execution's or a description's) in the IRD.
  [[nodiscard]] SQLRETURN describeColumns(const PGresult* result);
  [[nodiscard]] bool describedAlready(const PGresult* result) const;
  void forgetDescription();
  // Whether this execution's rows may come off the link as they are fetched: a query that only reads,
  // on a cursor that only moves forward and changes nothing.
  [[nodiscard]] bool readsRowByRow(const TextShape& shape);
  // The shape of `text` under the session's literal rules; a text run again is not read again.
  [[nodiscard]] const TextShape& shapeOf(const std::string& text);
  // The link failed with the text under way and the text does not go again: what the client hears,
  // and what the link took (the client's transaction, when one was open before the text).
  [[nodiscard]] SQLRETURN failLostLink(bool idleBefore, bool begunForText);
  // The text's answer came whole and then the link failed: whether what it did stands, nothing of
  // a transaction of the client's being left open with it on the lost session.
  [[nodiscard]] static bool standsAfterLostLink(const SessionTransaction::Plan& plan, bool idleBefore,
                                                bool manualCommit, bool begun);
  // The client's COMMIT or ROLLBACK of a transaction the link took ends it, as SQLEndTran does: the
  // commit fails with 08S01 (nothing was committed), the rollback succeeds.
  [[nodiscard]] SQLRETURN endLostTransaction(bool commit);
  // A text that needs nothing of the server (the client's ROLLBACK of a transaction the link took):
  // answered as the server answers a command, with no rows and no count.
  [[nodiscard]] SQLRETURN answerWithoutServer();
  // On a read-only source: its transaction for the text under way (ReadOnlyTransaction::Work::begin).
  [[nodiscard]] SQLRETURN beginReadOnlyWork(ReadOnlyTransaction::Work& work);
  // The text sent with its values apart (`request`) failed, and was undone (`undo`), because the
  // server's parsed statements were not as the driver knew them: it goes again once, as it stands,
  // the driver's statements parsed as the server has them.
  [[nodiscard]] bool goesAgainParsed(const Exchange& x, const BoundRequest* request, SessionTransaction::Undo undo,
                                     const std::string& state);
  // The server failed the text (`fromServer`; else the driver's words): its SQLSTATE as the client
  // hears it. With `probe`, a failure in class 42 posts nothing and sets probeFailed_.
  [[nodiscard]] SQLRETURN postFailure(const std::string& state, const std::string& message, bool fromServer,
                                      bool probe);
  // A text the transaction refused before sending it: its record.
  [[nodiscard]] SQLRETURN refuseBeforeSending(SessionTransaction::Refusal refusal);
  // The text ran: its results become the statement's (the current one is described by the caller),
  // the session is set up again after a reset, and the read-only transaction's call ends.
  [[nodiscard]] SQLRETURN acceptResults(const TextShape& shape, const SessionTransaction::Plan& plan,
                                        const RequestLimits& limits, ReadOnlyTransaction::Work& work);
  void addTypeRow(size_t index);
  // --- the rows of a parameter set (PostgresParameterRows.cpp) ----------------------------------
  // Every value of every row, read before anything is sent: the values beside one parsed text.
  struct RowValues {
    std::string arena;                             // every value that is not NULL, each ended by a NUL
    std::vector<std::ptrdiff_t> at;                // per row and marker: where its value starts in the arena; -1: NULL
    std::vector<std::uint32_t> formSet;            // per row: the forms its values take (an index)
    std::vector<std::vector<MarkerForm>> forms;    // each set of forms, as first met
    std::vector<std::vector<unsigned int>> types;  // the types sent for each
    std::vector<std::string> numbered;             // the text as the server parses it for each
    std::size_t markers = 0;
  };
  // What a pipeline sends for the rows: their values, or one literal text each.
  struct RowsToSend {
    const std::vector<std::string>* texts = nullptr;
    const RowValues* values = nullptr;
    std::size_t rows = 0;
    [[nodiscard]] std::size_t count() const noexcept { return rows; }
  };
  enum class RowsWay {
    Together,            // one unit: one transaction of the server's, or one text inside the client's
    ApartOnTheirOwn,     // outside a transaction: each row its own
    ApartInTransaction,  // inside one: each row a text of its own, behind the savepoint the row before left
  };
  // The rows' values beside the text; false when the set must go as literals (a value that stays
  // a literal, data at execution, the query log, a text the server cannot take with parameters).
  [[nodiscard]] bool collectRowValues(const std::string& text, const std::vector<SQLULEN>& rows, RowValues& out);
  // The texts of the rows that could be written, with the index into the set's rows of each; a row
  // whose values cannot be written posts its record and is left out.
  void buildRowTexts(const std::string& text, const std::vector<SQLULEN>& rows, std::vector<std::string>& texts,
                     std::vector<std::size_t>& sentRows);
  // One pipeline of the rows from `first` on, the way asked: together, `firstAround` around them all;
  // apart in a transaction, `firstAround` around the first row sent and `laterAround` around each
  // other; apart on their own, nothing around any. Each row's answer in `answers` (null for a row that
  // did not run), `ownFailed` set when one of the driver's own commands failed.
  [[nodiscard]] Exchange sendRows(const RowsToSend& rows, std::size_t first, RowsWay way, const Surround* firstAround,
                                  const Surround* laterAround, std::vector<PGresult*>& answers, bool& ownFailed);
  // What a link lost under the rows takes with it: the rows alone (outside a transaction), the
  // transaction the set began, or the client's transaction, which stays lost until the client ends it.
  enum class LostLinkTakes { TheRows, TheSetsTransaction, TheClientsTransaction };
  // Each row's outcome and record from its answer, and the server's warnings; the index of the last
  // row that succeeded, or the number of rows sent when none did.
  [[nodiscard]] std::size_t recordRowOutcomes(const Exchange& x, const std::vector<PGresult*>& answers,
                                              const std::vector<SQLULEN>& rows,
                                              const std::vector<std::size_t>& sentRows, LostLinkTakes takes,
                                              std::vector<RowOutcome>& outcomes);
  // The answers with rows kept for the end of the set; without any, the last row's answer becomes the
  // statement's result when that row is the set's last.
  void keepRowsResults(std::vector<PGresult*>& answers, const std::vector<std::size_t>& sentRows,
                       std::size_t lastAnswered, bool transaction, std::vector<RowOutcome>& outcomes);

  // runQuery, then the result described (a row of a parameter set keeping its rows).
  [[nodiscard]] SQLRETURN runAndDescribe(const std::string& text, const BoundRequest* bound, bool probe,
                                         const TextShape* shape = nullptr);
  // The values of `row` beside `text`; false when one of them must stay a literal.
  [[nodiscard]] bool collectServerValues(const std::string& text, std::size_t count, SQLLEN row);
  // Parses the statement under its own name on the server, as a step of the driver's own that
  // cannot end the client's transaction. False when the server refused (nothing is posted).
  [[nodiscard]] bool nameServerStatement();
  // The named statement, if any, is no longer needed.
  void retireServerStatement();

  // Keeps the answers of one row of a parameter set when they carry rows; true when it did.
  bool keepRowResults();

  PostgresResultStream results_;
  // The answers with rows of the rows of the parameter set under way, in row order, until the set
  // ends and they become the statement's results.
  Exchange rowResults_;
  // The columns the IRD describes, as the server typed them, when describeResult made them.
  struct DescribedColumn {
    uint32_t oid;
    int32_t typmod;
  };
  std::vector<DescribedColumn> described_;
  // The last text run with its values beside it, as the server knows it.
  struct ServerText {
    std::string text;      // the final text, with its markers
    std::string numbered;  // the same with $1, $2, ... for values of the forms numberedFor
    std::vector<MarkerForm> numberedFor;
    std::vector<MarkerForm> parsedTypes;  // the parameter forms it was parsed with, once it was
    bool parsed = false;
    std::string name;  // parsed under this name on the session of `generation`; empty: not
    std::vector<MarkerForm> namedTypes;
    uint64_t generation = 0;
    bool literalOnly = false;  // the server could not take it with parameters: literals only
    unsigned literalRuns = 0;  // runs with literals while a parse could have ended a transaction
  } serverText_;
  // The last text read for its shape.
  struct ShapedText {
    std::string text;
    SqlTextRules rules;
    TextShape shape;
    bool valid = false;
  } shaped_;
  std::vector<PostgresParameterValue> values_;
  std::vector<MarkerForm> types_;  // the forms of the values' literals, which decide the text
  std::vector<unsigned int> sentTypes_;
  std::vector<const char*> valuePointers_;
  bool probeFailed_ = false;
  uint64_t describedChanges_ = 0;  // the IRD's change count when describeResult left it
  int32_t serverVersion_ = 0;
  bool includeViews_ = false;
  bool unicodeTextTypes_ = false;
  bool columnsNullCatalog_ = false;
  bool retryOnDrop_ = true;
  // The text under way reads the catalogs for a catalog call (runCatalogText).
  bool catalogRead_ = false;
  bool describePending_ = false;  // prepared, not yet described nor run
};

}  // namespace tarnwell
