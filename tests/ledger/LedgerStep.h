#pragma once
// One step of a client in the ledger walk: what it sends and by which call. A step holds only its own
// values, so that a list of steps can be run again with steps left out: whatever a step needs from the
// steps before it (an open transaction, a savepoint of that name, an open result) the walk looks up
// when it comes to the step, and a step whose need is not met is passed over.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ledger/LedgerMode.h"

namespace tarnwell::test::ledger {

enum class StepKind {
  Insert,          // INSERT INTO ledger of `rows` (several rows: a parameter array), `flag`: RETURNING id
  AutoInsert,      // INSERT INTO auto (note): a row that draws an identity
  SeveralInserts,  // one text of several INSERT statements, one per row
  BadText,         // a text that fails: `variant` says how (kBadTexts)
  StreamOpen,      // a SELECT of the ledger and many rows more on the stream handle; `count`: a row that fails
  StreamFetch,     // `count` more rows of the stream
  StreamClose,     // SQLFreeStmt(SQL_CLOSE) of the stream
  ReadBack,        // the ledger as the client's connection sees it
  Savepoint,       // SAVEPOINT `name`
  RollbackTo,      // ROLLBACK TO SAVEPOINT `name`
  Release,         // RELEASE SAVEPOINT `name`
  SetTransaction,  // SET [SESSION] TRANSACTION ...: `variant` (kTransactionSettings)
  Probe,           // the isolation level and access mode the session's transaction has
  EndTran,         // SQLEndTran, `flag`: commit; `variant` 1: on the environment
  EndText,         // COMMIT or ROLLBACK as text, `flag`: commit
  Begin,           // BEGIN or START TRANSACTION as text, `flag`: READ ONLY
  Autocommit,      // SQLSetConnectAttr(SQL_ATTR_AUTOCOMMIT), `flag`: on
  Catalog,         // SQLTables, SQLColumns, SQLPrimaryKeys or SQLStatistics of the ledger (`variant`)
  LastInsertId,    // SELECT LAST_INSERT_ID()
  Deadlock,        // the client and a second connection each lock one account, then the other
  Conflict,        // the client reads an account, a second connection changes it, the client updates it
  DoBlock,         // a DO block that inserts `rows[0]`, `flag`: and runs EXECUTE 'DEALLOCATE ALL'
  Deallocate,      // a text that names DEALLOCATE ALL or DISCARD ALL and runs (kDeallocateTexts)
  Discard,         // DISCARD ALL
  RoleReset,       // a text that resets the session's role (kRoleResets), then who the session is
  // Faults, in a walk with faults only: the server ends the client's session while it is idle
  // (`flag`: by restarting), or `count` microseconds into the next step that runs.
  Sever,
  SeverDuring,
};

// The kind's name on the command line ("insert", "rollback-to", ...), and the kind of a name.
std::string_view kindName(StepKind kind);
std::optional<StepKind> kindNamed(std::string_view name);
inline constexpr int kStepKindCount = static_cast<int>(StepKind::SeverDuring) + 1;

// One row of an INSERT. `idText`, when not empty, is what the client sends for the id instead of the
// number: a text the server reads as a number, or one it refuses.
struct LedgerRow {
  long long id = 0;
  std::string note;
  std::string idText;
};

struct Step {
  StepKind kind = StepKind::ReadBack;
  std::vector<LedgerRow> rows;
  bool flag = false;
  int variant = 0;
  int count = 0;
  std::string name;
  int handle = 0;        // which of the client's two statement handles runs it
  bool fresh = false;    // that handle is freed and allocated anew first
  bool prepare = false;  // SQLPrepare + SQLExecute rather than SQLExecDirect
};

struct BadText {
  const char* text;
  const char* states;  // the SQLSTATEs it may fail with, by prefix, separated by blanks; "" where it runs
  bool latin1Only;     // fails only where the database is LATIN1
};
// The failing texts; a "?" stands for a bound value on the roads that bind values (the id and note of
// step.rows[0]), for the literal elsewhere.
extern const BadText kBadTexts[];
extern const int kBadTextCount;

struct TransactionSetting {
  const char* text;
  const char* isolation;  // the level it sets ("" none), as current_setting('transaction_isolation') says it
  bool readOnly;          // READ ONLY
  bool readWrite;         // READ WRITE
  bool session;           // SET SESSION TRANSACTION: the session's later transactions
  bool global = false;    // SET GLOBAL TRANSACTION: refused
};
extern const TransactionSetting kTransactionSettings[];
extern const int kTransactionSettingCount;

extern const char* const kDeallocateTexts[];
extern const int kDeallocateTextCount;
extern const char* const kRoleResets[];
extern const int kRoleResetCount;
extern const char* const kCatalogCalls[];
extern const int kCatalogCallCount;

// The rows of the padding that the stream's SELECT gives after the ledger's rows.
inline constexpr int kStreamPadding = 1500;

// How the step's INSERT text is spelled (markers where the road binds values): in any letter case, with
// comments, backticks, a cast, ODBC escapes nested (step.variant picks one of them).
inline constexpr int kInsertSpellings = 6;
std::string insertText(const Step& step, bool markers);
// A literal of the row's id and of its note as the step writes them into a text.
std::string idLiteral(const LedgerRow& row);
std::string noteLiteral(const std::string& note);
// The texts of the other kinds of step.
std::string savepointText(const Step& step);
std::string beginText(const Step& step);
std::string endText(const Step& step);
std::string lastInsertIdText(const Step& step);
std::string streamText(const Step& step);
std::string doBlockText(const Step& step);
std::string severalInsertsText(const Step& step, bool markers);
std::string badText(const Step& step, bool markers);
inline constexpr const char* kReadBackText = "SELECT id, note FROM ledger ORDER BY id";
inline constexpr const char* kProbeText =
    "SELECT current_setting('transaction_isolation'), current_setting('transaction_read_only')";
inline constexpr const char* kWhoText = "SELECT current_user, current_setting('ledger.init', true)";

// Whether the kind's text ends, begins or sets the transaction or works on a client savepoint.
bool controlsTheTransaction(StepKind kind);

// Whether the road binds values (bound, arrays, data at execution) rather than writing them into texts.
bool bindsValues(Road road);

// The step as the client's calls, one line, for the printed list of a failing seed.
std::string describe(const Step& step, const Mode& mode);

}  // namespace tarnwell::test::ledger
