/*
 * Holds the fixed tables of step texts (failing texts, transaction settings, deallocating texts,
 * role resets, catalog calls) and builds each kind of step's SQL from the step's own fields,
 * picking a spelling by `variant` modulo the table's length. The builders either write the row's
 * literals into the text or leave "?" markers for the roads that bind values. `describe` puts the
 * same texts together with the ODBC calls into one printable line per step. The kind names serve
 * both directions, kind to name and name to kind, by position in one array.
 */
#include "ledger/LedgerStep.h"

#include <cstdio>

namespace tarnwell::test::ledger {

// `states` holds prefixes separated by blanks: "42" accepts any SQLSTATE of that class, and "42
// 0A000 25001" accepts any of the three.
const BadText kBadTexts[] = {
    {"SELEC 1", "42", false},
    {"INSERT INTO ledger (id, note) VALUES (?, ?", "42", false},
    {"INSERT INTO ledger (id, note) VALUES (?, ?) ON DUPLICATE KEY UPDATE note = 'again'", "42", false},
    {"SELECT '\xE2\x82\xAC' AS sign", "22P05", true},
    {"SELECT * FROM no_such_ledger", "42P01", false},
    {"SELECT 1 / (SELECT count(*) - count(*) FROM ledger)", "22012", false},
    {"DEALLOCATE ALL; SELEC 1", "42", false},
    {"DISCARD ALL; SELEC 1", "42 0A000 25001", false},
    {"SELECT 1 FROM DUAL", "42", false},
    {"SHOW TABLES", "42", false},
};
const int kBadTextCount = sizeof kBadTexts / sizeof kBadTexts[0];

// Only the GLOBAL entry gives a sixth value; every other entry leaves `global` at its default of
// false.
const TransactionSetting kTransactionSettings[] = {
    {"SET TRANSACTION ISOLATION LEVEL SERIALIZABLE", "serializable", false, false, false},
    {"SET TRANSACTION ISOLATION LEVEL REPEATABLE READ", "repeatable read", false, false, false},
    {"set transaction isolation level read committed", "read committed", false, false, false},
    {"SET SESSION TRANSACTION ISOLATION LEVEL REPEATABLE READ", "repeatable read", false, false, true},
    {"set session transaction isolation level serializable", "serializable", false, false, true},
    {"SET SESSION TRANSACTION ISOLATION LEVEL READ COMMITTED", "read committed", false, false, true},
    {"SET GLOBAL TRANSACTION ISOLATION LEVEL SERIALIZABLE", "serializable", false, false, false, true},
    {"SET TRANSACTION READ ONLY", "", true, false, false},
    {"SET TRANSACTION ISOLATION LEVEL SERIALIZABLE, READ ONLY", "serializable", true, false, false},
    {"SET TRANSACTION READ WRITE", "", false, true, false},
};
const int kTransactionSettingCount = sizeof kTransactionSettings / sizeof kTransactionSettings[0];

const char* const kDeallocateTexts[] = {
    "DEALLOCATE ALL",
    "SELECT 'DEALLOCATE ALL' AS words",
    "/* DISCARD ALL */ SELECT 1",
    "deallocate all",
};
const int kDeallocateTextCount = sizeof kDeallocateTexts / sizeof kDeallocateTexts[0];

const char* const kRoleResets[] = {
    "RESET ALL",         "SET ROLE NONE",         "SET ROLE 'none'",   "set role none",
    "RESET ROLE",        "SET SESSION ROLE NONE", "SET ROLE \"none\"", "SET ledger.init TO DEFAULT",
    "RESET ledger.init", "DISCARD ALL",
};
const int kRoleResetCount = sizeof kRoleResets / sizeof kRoleResets[0];

const char* const kCatalogCalls[] = {"SQLTables", "SQLColumns", "SQLPrimaryKeys", "SQLStatistics"};
const int kCatalogCallCount = sizeof kCatalogCalls / sizeof kCatalogCalls[0];

namespace {

// Indexed by the enum's value, so the names must stay in StepKind's order; a kind added without a
// name here would get an empty name.
constexpr std::string_view kKindNames[kStepKindCount] = {
    "insert",    "auto-insert", "several-inserts", "bad-text",   "stream-open",     "stream-fetch", "stream-close",
    "read-back", "savepoint",   "rollback-to",     "release",    "set-transaction", "probe",        "end-tran",
    "end-text",  "begin",       "autocommit",      "catalog",    "last-insert-id",  "deadlock",     "conflict",
    "do-block",  "deallocate",  "discard",         "role-reset", "sever",           "sever-during",
};

// Puts the row's literals in place of the first two markers of `text`.
std::string withLiterals(std::string text, const LedgerRow& row) {
  const std::string values[2] = {idLiteral(row), noteLiteral(row.note)};
  // The search resumes after the value just put in, so a "?" inside a note such as 'a?b' is never
  // taken for a marker; "VALUES (?, ?)" with id 5 and note x gives "VALUES (5, 'x')", and a text
  // with one marker takes only the id.
  std::size_t at = 0;
  for (const std::string& value : values) {
    at = text.find('?', at);
    if (at == std::string::npos) break;
    text.replace(at, 1, value);
    at += value.size();
  }
  return text;
}

// Escapes a text for the one-line printed list: a newline becomes \n and a quote or backslash gets
// a backslash, so the spelling with a "--" comment and a line break still prints on one line.
std::string quoted(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '\n') {
      out += "\\n";
    } else {
      if (c == '"' || c == '\\') out += '\\';
      out += c;
    }
  }
  return out + "\"";
}

// Two rows give "(1, 'a'), (2, 'b')"; no rows give an empty string.
std::string rowValues(const std::vector<LedgerRow>& rows) {
  std::string out;
  for (const LedgerRow& row : rows)
    out += (out.empty() ? "(" : ", (") + idLiteral(row) + ", " + noteLiteral(row.note) + ")";
  return out;
}

// "SQLExecDirect(text)" or "SQLPrepare(text) + SQLExecute", with the bound values before it.
std::string execution(const Step& step, const std::string& text, const std::string& bound = {}) {
  // An empty `bound` means the values are in the text, so no SQLBindParameter part is printed.
  std::string out = bound.empty() ? std::string() : "SQLBindParameter " + bound + "; ";
  out += step.prepare ? "SQLPrepare(" + quoted(text) + ") + SQLExecute" : "SQLExecDirect(" + quoted(text) + ")";
  return out;
}

}  // namespace

std::string_view kindName(StepKind kind) { return kKindNames[static_cast<int>(kind)]; }

// Linear search over the names; an unknown name yields nullopt.
std::optional<StepKind> kindNamed(std::string_view name) {
  for (int i = 0; i < kStepKindCount; ++i)
    if (kKindNames[i] == name) return static_cast<StepKind>(i);
  return std::nullopt;
}

bool controlsTheTransaction(StepKind kind) {
  switch (kind) {
    case StepKind::Begin:
    case StepKind::EndText:
    case StepKind::SetTransaction:
    case StepKind::Savepoint:
    case StepKind::RollbackTo:
    case StepKind::Release: return true;
    default: return false;
  }
}

// Every other road writes the values into the text.
bool bindsValues(Road road) { return road == Road::Bound || road == Road::Arrays || road == Road::DataAtExecution; }

std::string idLiteral(const LedgerRow& row) {
  // A non-empty `idText` goes as a quoted literal such as '12', leaving the server to read it as a
  // number or refuse it.
  if (!row.idText.empty()) return noteLiteral(row.idText);
  return std::to_string(row.id);
}

std::string noteLiteral(const std::string& note) {
  std::string out = "'";
  for (const char c : note) {
    // Doubles each single quote, so it's becomes 'it''s'; no other character is changed.
    if (c == '\'') out += '\'';
    out += c;
  }
  return out + "'";
}

std::string insertText(const Step& step, bool markers) {
  static constexpr const char* kSpellings[] = {
      "INSERT INTO ledger (id, note) VALUES (?, ?)",
      "insert into ledger values (?, ?)",
      "/* one row */ Insert Into `ledger` (`id`, `note`) Values (?, ?)",
      "INSERT INTO ledger (id, note) -- the row\nVALUES (?, ?)",
  };
  // Four spellings picked by variant modulo 4; RETURNING id is appended before any literals go in,
  // so it ends every spelling, including the one whose VALUES follows a line break.
  std::string text = kSpellings[step.variant % 4];
  if (step.flag) text += " RETURNING id";
  // With no rows there is nothing to write in, so the markers stay even when literals were asked
  // for.
  return markers || step.rows.empty() ? text : withLiterals(text, step.rows[0]);
}

std::string severalInsertsText(const Step& step, bool markers) {
  std::string text;
  for (std::size_t i = 0; i < step.rows.size(); ++i) {
    // Alternates two spellings by row and joins them with "; "; with markers the text has two per
    // row in row order, so three rows give six.
    std::string one = (i % 2 == 0) ? "INSERT INTO ledger VALUES (?, ?)" : "insert into ledger (id, note) values (?, ?)";
    text += (i > 0 ? "; " : "") + (markers ? one : withLiterals(one, step.rows[i]));
  }
  return text;
}

std::string badText(const Step& step, bool markers) {
  const std::string text = kBadTexts[step.variant % kBadTextCount].text;
  // Only rows[0] fills the markers; a failing text without "?" comes back unchanged.
  if (markers || step.rows.empty()) return text;
  return withLiterals(text, step.rows[0]);
}

std::string savepointText(const Step& step) {
  switch (step.kind) {
    case StepKind::Savepoint: return (step.variant % 2 == 0 ? "SAVEPOINT " : "savepoint ") + step.name;
    case StepKind::RollbackTo: {
      static constexpr const char* kForms[] = {"ROLLBACK TO SAVEPOINT ", "rollback to ", "ROLLBACK WORK TO SAVEPOINT "};
      return kForms[step.variant % 3] + step.name;
    }
    // Release and any other kind take this branch.
    default: return (step.variant % 2 == 0 ? "RELEASE SAVEPOINT " : "release savepoint ") + step.name;
  }
}

std::string beginText(const Step& step) {
  // The flag wins over `variant`: a READ ONLY begin has a single spelling.
  if (step.flag) return "START TRANSACTION READ ONLY";
  static constexpr const char* kForms[] = {"BEGIN", "START TRANSACTION", "begin work"};
  return kForms[step.variant % 3];
}

std::string endText(const Step& step) {
  if (step.flag) return step.variant % 2 == 0 ? "COMMIT" : "commit work";
  return step.variant % 2 == 0 ? "ROLLBACK" : "Rollback Work";
}

std::string lastInsertIdText(const Step& step) {
  return step.variant % 2 == 0 ? "SELECT LAST_INSERT_ID()" : "select last_insert_id()";
}

std::string streamText(const Step& step) {
  // With count above 0 the padding row where g equals count divides by zero, so the stream fails
  // at that row: count 3 passes padding rows 1 and 2 and fails on 3, while a count above
  // kStreamPadding is never reached and the stream does not fail.
  const std::string padding =
      step.count > 0 ? "1000000 + g + 0 * (1 / (" + std::to_string(step.count) + " - g))" : std::string("1000000 + g");
  // The ledger's rows come first, then kStreamPadding rows of 'pad' with values from 1000001 on.
  return "SELECT k, n FROM ((SELECT id AS k, note AS n FROM ledger ORDER BY id) UNION ALL (SELECT " + padding +
         ", 'pad' FROM generate_series(1, " + std::to_string(kStreamPadding) + ") AS g)) AS s";
}

std::string doBlockText(const Step& step) {
  // at(0) throws std::out_of_range for a step without rows instead of reading past the end.
  const LedgerRow& row = step.rows.at(0);
  return "DO $$ BEGIN INSERT INTO ledger VALUES (" + idLiteral(row) + ", " + noteLiteral(row.note) + ");" +
         (step.flag ? " EXECUTE 'DEALLOCATE ALL';" : "") + " END $$";
}

std::string describe(const Step& step, const Mode& mode) {
  const bool binds = bindsValues(mode.road);
  // Handles are numbered from 1 in the printed line.
  std::string on = "[stmt " + std::to_string(step.handle + 1) + (step.fresh ? ", new" : "") + "] ";
  switch (step.kind) {
    case StepKind::Insert: {
      if (!binds) return on + execution(step, insertText(step, false));
      std::string how = rowValues(step.rows);
      // A bound insert of several rows is described as a parameter array of that many rows.
      if (step.rows.size() > 1) how = "as an array of " + std::to_string(step.rows.size()) + " rows " + how;
      if (mode.road == Road::DataAtExecution) how += ", each note at execution";
      return on + execution(step, insertText(step, true), how);
    }
    case StepKind::AutoInsert: {
      const std::string text = "INSERT INTO auto (note) VALUES (?)";
      if (!binds)
        return on + execution(step, "INSERT INTO auto (note) VALUES (" + noteLiteral(step.rows.at(0).note) + ")");
      return on +
             execution(step, text,
                       noteLiteral(step.rows.at(0).note) + (mode.road == Road::DataAtExecution ? " at execution" : ""));
    }
    case StepKind::SeveralInserts:
      // Only the Bound road prints several inserts with bound values; arrays and data at execution
      // print the literals in the text.
      if (mode.road == Road::Bound) return on + execution(step, severalInsertsText(step, true), rowValues(step.rows));
      return on + execution(step, severalInsertsText(step, false));
    case StepKind::BadText: {
      // Values are shown as bound only where the road binds, the step has rows and the chosen text
      // has a marker; otherwise the text is printed with literals written in.
      const bool markers = binds && !step.rows.empty() &&
                           std::string(kBadTexts[step.variant % kBadTextCount].text).find('?') != std::string::npos;
      return on + execution(step, badText(step, markers), markers ? rowValues(step.rows) : std::string());
    }
    // Stream steps run on the stream handle, so they print no statement-handle prefix.
    case StepKind::StreamOpen: return "[stream] " + execution(step, streamText(step));
    case StepKind::StreamFetch: return "[stream] SQLFetch x" + std::to_string(step.count);
    case StepKind::StreamClose: return "[stream] SQLFreeStmt(SQL_CLOSE)";
    case StepKind::ReadBack: return on + execution(step, kReadBackText) + ", fetched whole";
    case StepKind::Savepoint:
    case StepKind::RollbackTo:
    case StepKind::Release: return on + execution(step, savepointText(step));
    case StepKind::SetTransaction:
      return on + execution(step, kTransactionSettings[step.variant % kTransactionSettingCount].text);
    case StepKind::Probe: return on + execution(step, kProbeText) + ", fetched";
    case StepKind::EndTran:
      // Only a variant of exactly 1, not taken modulo, names the environment handle.
      return std::string("SQLEndTran(") + (step.variant == 1 ? "SQL_HANDLE_ENV" : "SQL_HANDLE_DBC") + ", " +
             (step.flag ? "SQL_COMMIT" : "SQL_ROLLBACK") + ")";
    case StepKind::EndText: return on + execution(step, endText(step));
    case StepKind::Begin: return on + execution(step, beginText(step));
    case StepKind::Autocommit:
      return std::string("SQLSetConnectAttr(SQL_ATTR_AUTOCOMMIT, ") +
             (step.flag ? "SQL_AUTOCOMMIT_ON" : "SQL_AUTOCOMMIT_OFF") + ")";
    case StepKind::Catalog: return on + kCatalogCalls[step.variant % kCatalogCallCount] + "(ledger), fetched whole";
    case StepKind::LastInsertId: return on + execution(step, lastInsertIdText(step)) + ", fetched";
    case StepKind::Deadlock:
      return on +
             "second connection: BEGIN; UPDATE account k=2. Client: UPDATE account SET v = v + 1 WHERE k = 1. "
             "Second: UPDATE account k=1 (waits). Client: UPDATE account SET v = v + 1 WHERE k = 2 (deadlock; " +
             (step.variant % 2 == 0 ? "the client is the victim)" : "either may be the victim)");
    case StepKind::Conflict:
      return on +
             "client: SELECT v FROM account WHERE k = 1; second connection: UPDATE account k=1 (commits); "
             "client: UPDATE account SET v = v + 1 WHERE k = 1";
    case StepKind::DoBlock: return on + execution(step, doBlockText(step));
    case StepKind::Deallocate: return on + execution(step, kDeallocateTexts[step.variant % kDeallocateTextCount]);
    case StepKind::Discard: return on + execution(step, "DISCARD ALL");
    case StepKind::RoleReset:
      return on + execution(step, kRoleResets[step.variant % kRoleResetCount]) + "; " + execution(step, kWhoText) +
             ", fetched";
    case StepKind::Sever:
      return step.flag ? "the server restarts (pg_ctl restart -m fast) while the client is idle"
                       : "the server ends the client's session (pg_terminate_backend) while it is idle";
    case StepKind::SeverDuring:
      return "the server ends the client's session " + std::to_string(step.count) + " us into the next step";
  }
  // Reached only for a value outside StepKind, since every enumerator returns within the switch.
  return on + "?";
}

}  // namespace tarnwell::test::ledger
