#include "ledger/LedgerWalk.h"

#include <algorithm>
#include <optional>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <sstream>
#include <thread>

namespace tarnwell::test::ledger {
namespace {

std::vector<std::string> split(const char* states) {
  std::vector<std::string> out;
  std::istringstream words(states);
  for (std::string word; words >> word;) out.push_back(word);
  return out;
}

std::string expectation(const std::vector<std::string>& states) {
  if (states.empty()) return "success";
  if (states.size() == 1 && states[0] == "*") return "a failure";
  std::string out = "a failure with";
  for (const std::string& state : states) out += " " + state;
  return out;
}

bool stateMatches(const std::string& state, const std::vector<std::string>& states) {
  return std::any_of(states.begin(), states.end(),
                     [&](const std::string& s) { return s == "*" || state.compare(0, s.size(), s) == 0; });
}

long long idOf(const LedgerRow& row) {
  return row.idText.empty() ? row.id : std::strtoll(row.idText.c_str(), nullptr, 10);
}

std::string rowsText(const std::vector<std::vector<std::string>>& rows, std::size_t limit = 12) {
  std::string out = "[";
  for (std::size_t i = 0; i < rows.size() && i < limit; ++i) {
    out += i > 0 ? " (" : "(";
    for (std::size_t c = 0; c < rows[i].size(); ++c) out += (c > 0 ? ", " : "") + rows[i][c];
    out += ")";
  }
  if (rows.size() > limit) out += " ... " + std::to_string(rows.size()) + " rows";
  return out + "]";
}

std::vector<std::vector<std::string>> ledgerRows(const Rows& rows) {
  std::vector<std::vector<std::string>> out;
  for (const auto& [id, note] : rows.ledger) out.push_back({std::to_string(id), note});
  return out;
}

std::string tablesText(const Rows& rows, const Accounts& accounts) {
  std::string out = "ledger " + rowsText(ledgerRows(rows), 40) + ", auto [";
  for (const auto& [id, note] : rows.autoRows) out += (out.back() == '[' ? "" : " ") + std::to_string(id);
  return out + "], accounts " + std::to_string(accounts[0]) + "/" + std::to_string(accounts[1]);
}

std::string statusName(SQLUSMALLINT status) {
  switch (status) {
    case SQL_PARAM_SUCCESS: return "SUCCESS";
    case SQL_PARAM_SUCCESS_WITH_INFO: return "SUCCESS_WITH_INFO";
    case SQL_PARAM_ERROR: return "ERROR";
    case SQL_PARAM_UNUSED: return "UNUSED";
    case SQL_PARAM_DIAG_UNAVAILABLE: return "DIAG_UNAVAILABLE";
    default: return "unset";
  }
}

constexpr std::size_t kOfferedRecords = 3;

// A text that drops every prepared statement of the session, as its first words say.
bool dropsEveryPlan(const std::string& text) {
  std::string upper;
  for (const char c : text) upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  for (const char* words : {"DEALLOCATE ALL", "DEALLOCATE PREPARE ALL", "DISCARD ALL"})
    if (upper.rfind(words, 0) == 0) return true;
  return false;
}

bool hasRecord(const CallResult& result, const char* state) {
  return std::any_of(result.diagnostics.begin(), result.diagnostics.end(),
                     [&](const Diagnostic& d) { return d.state == state; });
}

// The steps the session may end under: a call or a text of the client's that goes to the server,
// whose answer and effect the walk can read alone.
bool severableUnder(StepKind kind) {
  switch (kind) {
    case StepKind::Insert:
    case StepKind::AutoInsert:
    case StepKind::SeveralInserts:
    case StepKind::BadText:
    case StepKind::StreamOpen:
    case StepKind::ReadBack:
    case StepKind::Savepoint:
    case StepKind::RollbackTo:
    case StepKind::Release:
    case StepKind::SetTransaction:
    case StepKind::Probe:
    case StepKind::EndTran:
    case StepKind::EndText:
    case StepKind::Begin:
    case StepKind::Catalog:
    case StepKind::DoBlock: return true;
    default: return false;
  }
}

// The kinds whose client text, sent, is the next transaction's (what a SET TRANSACTION left for it
// is used up by it with autocommit on), whether or not it ran.
bool sendsClientText(StepKind kind) {
  switch (kind) {
    case StepKind::Insert:
    case StepKind::AutoInsert:
    case StepKind::SeveralInserts:
    case StepKind::BadText:
    case StepKind::StreamOpen:
    case StepKind::ReadBack:
    case StepKind::Savepoint:
    case StepKind::RollbackTo:
    case StepKind::Release:
    case StepKind::Probe:
    case StepKind::EndText:
    case StepKind::Begin:
    case StepKind::DoBlock: return true;
    default: return false;
  }
}

// The driver says that nothing of the step took effect (its words of a lost link), as the PostgreSQL
// back end words it.
bool saysNothingTookEffect(const CallResult& result) {
  return std::any_of(result.diagnostics.begin(), result.diagnostics.end(), [](const Diagnostic& d) {
    return d.state == "08S01" && (d.message.find("nothing was committed") != std::string::npos ||
                                  d.message.find("nothing of it was committed") != std::string::npos ||
                                  d.message.find("none of them took effect") != std::string::npos);
  });
}

}  // namespace

std::string judge(const CallResult& result, const std::vector<std::string>& states) {
  if (states.empty()) {
    if (result.ok()) return "";
    return "answer: expected success, got " + result.call + " " + result.text();
  }
  if (result.ok()) return "answer: expected " + expectation(states) + ", got " + result.call + " " + result.text();
  if (result.rc != SQL_ERROR) return "answer: expected SQL_ERROR, got " + result.call + " " + result.text();
  if (result.diagnostics.empty()) return "answer: expected " + expectation(states) + ", got SQL_ERROR without a record";
  if (!stateMatches(result.state(), states))
    return "answer: expected " + expectation(states) + ", got " + result.call + " " + result.text();
  return "";
}

LedgerWalk::LedgerWalk(const WalkSettings& settings, LedgerServer& server)
    : settings_(settings), server_(server), differences_(settings.mode), model_(settings.mode) {}

std::string LedgerWalk::expect(const CallResult& result, const std::vector<std::string>& states) {
  if (result.ok()) model_.statementOk();
  if (!result.ok() && hasRecord(result, "25S03") && result.state() != "25S03")
    return "answer: the transaction was lost (25S03) where the statement could fail alone: " + result.text();
  return judge(result, states);
}

void LedgerWalk::noteDifference(Difference what) {
  if (const DifferenceRow* row = Differences::row(what))
    ++met_[std::string(row->step) + ": " + std::string(row->instead)];
}

WalkResult LedgerWalk::run(const std::vector<Step>& steps) {
  WalkResult result;
  model_ = LedgerModel(settings_.mode);
  stream_ = Stream();
  savepointOpened_ = -1;
  savepointsOnly_ = {-1, 0};
  settingsOnly_ = {-1, 0};
  armed_.reset();
  server_.reset();
  const CallResult connected = client_.connect(settings_.dsn, settings_.user, settings_.password);
  if (!connected.ok()) {
    result.failed = true;
    result.failure = "connect: " + connected.text();
    result.signature = "connect";
    return result;
  }
  const bool autocommit = settings_.mode.commit != CommitMode::Manual;
  if (!autocommit) {
    const CallResult off = client_.setAutocommit(false);
    if (!off.ok()) {
      result.failed = true;
      result.failure = "autocommit off at the start: " + off.text();
      result.signature = "connect";
      client_.disconnect();
      return result;
    }
    model_.setAutocommit(false);
  }
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const Step& step = steps[i];
    if (!applicableToModel(step)) {
      result.answers.push_back("passed over");
      continue;
    }
    if (settings_.trace) {
      std::fprintf(stderr, "step %zu: %s\n", i + 1, describe(step, settings_.mode).c_str());
      std::fflush(stderr);
    }
    watch_.arm(settings_.mode.name() + ", step " + std::to_string(i + 1) + ": " + describe(step, settings_.mode),
               settings_.stepSeconds);
    std::string answer;
    std::string mismatch;
    if (step.kind == StepKind::SeverDuring) {
      // It ends the session under the next step that runs.
      armed_ = step.count;
      answer = "armed";
    } else if (armed_ && step.kind != StepKind::Sever) {
      const int delay = *armed_;
      armed_.reset();
      mismatch = underFault(step, delay, answer);
    } else {
      mismatch = runStep(step, answer);
    }
    if (mismatch.empty()) mismatch = checkLanded();
    watch_.disarm();
    result.answers.push_back(answer);
    ++result.stepsRun;
    if (!mismatch.empty()) {
      result.failed = true;
      result.failedAt = i;
      result.failure = mismatch;
      // A shorter list counts as failing the same way when the same kind of step fails.
      result.signature = std::string(kindName(step.kind));
      break;
    }
  }
  // The end: whatever is open is rolled back before the connection goes, and nothing more may change.
  watch_.arm(settings_.mode.name() + ": the disconnect at the end", settings_.stepSeconds);
  if (stream_.open) static_cast<void>(client_.close(client_.stream()));
  client_.disconnect();
  watch_.disarm();
  if (!result.failed) {
    model_.endTransaction(false);
    const std::string mismatch = checkLanded();
    if (!mismatch.empty()) {
      result.failed = true;
      result.failedAt = steps.size();
      result.failure = "after the rollback and disconnect at the end: " + mismatch;
      result.signature = "end";
    }
  }
  return result;
}

std::string LedgerWalk::checkLanded() {
  Rows rows;
  Accounts accounts;
  server_.landed(rows, accounts);
  if (rows == model_.committed() && accounts == model_.committedAccounts()) return "";
  return "landed: every other session sees " + tablesText(rows, accounts) + "; the model keeps " +
         tablesText(model_.committed(), model_.committedAccounts());
}

bool LedgerWalk::applicableToModel(const Step& step) const {
  if (step.kind == StepKind::Sever || step.kind == StepKind::SeverDuring) return !faultInDoubt();
  // A transaction the link took refuses every statement with 08S01: the walk sends those it can
  // name, the catalog calls and LAST_INSERT_ID(), and what ends the transaction.
  if (model_.lostWithLink() && !lostText(step)) {
    switch (step.kind) {
      case StepKind::EndTran:
      case StepKind::EndText:
      case StepKind::Autocommit:
      case StepKind::Catalog:
      case StepKind::LastInsertId:
      case StepKind::StreamFetch:
      case StepKind::StreamClose: break;
      default: return false;
    }
  }
  const bool canHold = model_.transaction() != Transaction::None || !model_.autocommit();
  // A transaction lost in sight refuses every text: the walk sends those whose text it can name, and
  // what ends the transaction.
  if (model_.lostVisibly() && !lostText(step) && step.kind != StepKind::EndTran && step.kind != StepKind::EndText &&
      step.kind != StepKind::Autocommit)
    return false;
  switch (step.kind) {
    case StepKind::StreamFetch:
    case StepKind::StreamClose: return stream_.open;
    case StepKind::Savepoint: return canHold;
    case StepKind::SetTransaction: {
      // Behind psqlODBC a transaction whose statements all failed may stand or be gone: where a
      // session's setting would run is not known there.
      const TransactionSetting& setting = kTransactionSettings[step.variant % kTransactionSettingCount];
      return !(setting.session && settings_.mode.repeater() && model_.transaction() == Transaction::Implicit &&
               !model_.holdsWork());
    }
    case StepKind::Begin: return model_.transaction() == Transaction::None;
    case StepKind::Autocommit: return step.flag != model_.autocommit();
    case StepKind::Deadlock:
    case StepKind::Conflict: return canHold && !model_.holdsAccountLocks();
    case StepKind::RoleReset: return !settings_.mode.repeater() && !settings_.initRole.empty();
    default: return true;
  }
}

std::vector<Value> LedgerWalk::rowValues(const LedgerRow& row, bool atExecution) const {
  Value id;
  if (row.idText.empty()) {
    id.number = row.id;
  } else {
    id.text = true;
    id.chars = row.idText;
  }
  Value note;
  note.text = true;
  note.chars = row.note;
  note.atExecution = atExecution;
  return {id, note};
}

Execution LedgerWalk::runText(const Step& step, const std::string& text,
                              const std::vector<std::vector<Value>>& values) {
  SQLHSTMT stmt = client_.work(step.handle, step.fresh);
  // Pieces of 1 to 5 bytes, so that a piece may end inside a character.
  Execution e = client_.execute(stmt, text, step.prepare, values, 1 + step.variant % 5);
  // Every text but a SET TRANSACTION, which the driver keeps itself, is the next transaction (or
  // begins it): what a SET TRANSACTION left for that one is used up, unless the text never ran
  // (LAST_INSERT_ID() runs a question of the driver's instead, which says itself).
  if (step.kind != StepKind::SetTransaction && step.kind != StepKind::LastInsertId) textSent(e.result);
  return e;
}

void LedgerWalk::textSent(const CallResult& result) {
  // A text refused at SQLPrepare never ran.
  if (result.ok() || result.call != "SQLPrepare") model_.textSent(result.ok());
}

std::string LedgerWalk::runStep(const Step& step, std::string& answer) {
  if (controlsTheTransaction(step.kind) && settings_.mode.road != Road::Direct &&
      differences_.has(Difference::kTransactionControlRunsDirect))
    noteDifference(Difference::kTransactionControlRunsDirect);
  if (step.kind == StepKind::DoBlock && differences_.has(Difference::kDeallocationInsideABlockLeftOut))
    noteDifference(Difference::kDeallocationInsideABlockLeftOut);
  if (model_.lostWithLink()) {
    if (std::optional<std::string> wrong = lostWithLinkStep(step, answer)) return *wrong;
  }
  if (model_.lostVisibly()) {
    if (const std::optional<std::string> text = lostText(step)) {
      const Execution e = runText(step, *text);
      answer = e.result.text();
      // A character the database cannot hold, or a text the repeater never sends, is refused before
      // anything else is asked.
      if (settings_.mode.latin1() && !latin1Holds(*text)) return judge(e.result, {"25P02", "22P05"});
      if (dropsEveryPlan(*text) && differences_.has(Difference::kClientDeallocationRefused))
        return judge(e.result, {"25P02", "HY000"});
      return judge(e.result, {"25P02"});
    }
  }
  switch (step.kind) {
    case StepKind::Insert: return insert(step, answer);
    case StepKind::AutoInsert: return autoInsert(step, answer);
    case StepKind::SeveralInserts: return severalInserts(step, answer);
    case StepKind::BadText: return badText(step, answer);
    case StepKind::StreamOpen: return streamOpen(step, answer);
    case StepKind::StreamFetch: return streamFetch(step, answer);
    case StepKind::StreamClose: {
      const CallResult closed = client_.close(client_.stream());
      stream_.open = false;
      answer = closed.text();
      return judge(closed, {});
    }
    case StepKind::ReadBack: {
      model_.statementStarts();
      const Execution e = runText(step, kReadBackText);
      answer = e.result.text() + " " + rowsText(e.rows);
      if (std::string wrong = expect(e.result, {}); !wrong.empty()) return wrong;
      const auto expected = ledgerRows(model_.visible());
      if (e.rows != expected) return "rows: expected " + rowsText(expected, 40) + ", got " + rowsText(e.rows, 40);
      return "";
    }
    case StepKind::Savepoint:
    case StepKind::RollbackTo:
    case StepKind::Release: return savepointStep(step, answer);
    case StepKind::SetTransaction: return setTransaction(step, answer);
    case StepKind::Probe: return probe(step, answer);
    case StepKind::EndTran: return endTran(step, answer);
    case StepKind::EndText:
      if (differences_.has(Difference::kEndTextOnlyForABlock) &&
          !(model_.autocommit() && model_.transaction() == Transaction::Client)) {
        noteDifference(Difference::kEndTextOnlyForABlock);
        return endTran(step, answer);
      }
      return endText(step, answer);
    case StepKind::Begin: {
      const LedgerModel::NextModes next = model_.next();
      const Execution e = runText(step, beginText(step));
      answer = e.result.text();
      std::string wrong = expect(e.result, {});
      model_.clientBegin(step.flag, next);
      return wrong;
    }
    case StepKind::Autocommit: {
      const bool lost = model_.lostVisibly();
      const bool lostWithLink = model_.lostWithLink();
      const CallResult set = client_.setAutocommit(step.flag);
      answer = set.text();
      if (lostWithLink && step.flag) {
        // The commit it makes says that nothing was committed; autocommit stays off.
        model_.endTransaction(false);
        return judge(set, {"08S01"});
      }
      if (lost && step.flag) {
        // The commit it makes says that the transaction rolled back; autocommit stays off.
        model_.endTransaction(false);
        return judge(set, {"25S03"});
      }
      if (!step.flag && model_.transaction() == Transaction::Client &&
          differences_.has(Difference::kAutocommitOffCommitsTheClientsTransaction)) {
        noteDifference(Difference::kAutocommitOffCommitsTheClientsTransaction);
        model_.endTransaction(true);
      }
      model_.setAutocommit(step.flag);
      // A switch of autocommit is no statement of the transaction it leaves open.
      return judge(set, {});
    }
    case StepKind::Catalog: return catalog(step, answer);
    case StepKind::LastInsertId: {
      // The question is a query of its own (lastval()), which fails in a session that drew nothing
      // yet. On the PostgreSQL back end that failure is undone, a fresh transaction begun again as it
      // was, and no query counts as run; behind psqlODBC the question runs behind a savepoint, and
      // its query stands in the transaction whether it failed or not.
      const bool query = model_.lastInsertId() != 0 ||
                         (settings_.mode.repeater() && model_.transaction() != Transaction::None && model_.holdsWork());
      if (query) model_.statementStarts();
      const Execution e = runText(step, lastInsertIdText(step));
      // The driver's question is the text that ran: where it failed (nothing drawn yet) with
      // autocommit off, the transaction holds nothing of it.
      model_.textSent(query);
      answer = e.result.text() + " " + rowsText(e.rows);
      if (query && e.result.ok()) model_.statementOk();
      if (std::string wrong = judge(e.result, {}); !wrong.empty()) return wrong;
      const std::vector<std::vector<std::string>> expected{{std::to_string(model_.lastInsertId())}};
      if (e.rows != expected) return "rows: expected " + rowsText(expected) + ", got " + rowsText(e.rows);
      return "";
    }
    case StepKind::Deadlock: return deadlock(step, answer);
    case StepKind::Conflict: return conflict(step, answer);
    case StepKind::DoBlock: return doBlock(step, answer);
    case StepKind::Deallocate: {
      const std::string text = kDeallocateTexts[step.variant % kDeallocateTextCount];
      if (dropsEveryPlan(text) && differences_.has(Difference::kClientDeallocationRefused))
        return deallocationRefused(step, text, answer);
      model_.statementStarts();
      const Execution e = runText(step, text);
      answer = e.result.text();
      return expect(e.result, {});
    }
    case StepKind::Discard: return discard(step, answer);
    case StepKind::RoleReset: return roleReset(step, answer);
    case StepKind::Sever: return sever(step, answer);
    case StepKind::SeverDuring: break;
  }
  return "the walk knows no such step";
}

std::string LedgerWalk::insert(const Step& step, std::string& answer) {
  const Mode& mode = settings_.mode;
  const bool binds = bindsValues(mode.road);
  model_.statementStarts();
  const bool array = binds && step.rows.size() > 1;
  std::vector<LedgerRow> sent = step.rows;
  if (array && mode.road == Road::DataAtExecution && differences_.has(Difference::kArrayAtExecutionRefused)) {
    noteDifference(Difference::kArrayAtExecutionRefused);
    std::vector<std::vector<Value>> values;
    for (const LedgerRow& row : step.rows) values.push_back(rowValues(row, true));
    const Execution e = runText(step, insertText(step, true), values);
    answer = e.result.text();
    if (e.result.rc != SQL_ERROR || e.result.state() != "HYC00")
      return "answer: expected the array refused with HYC00, got " + e.result.text();
    for (std::size_t r = 0; r < e.statuses.size(); ++r)
      if (e.statuses[r] != SQL_PARAM_UNUSED)
        return "statuses: row " + std::to_string(r + 1) + " expected SQL_PARAM_UNUSED, got " +
               statusName(e.statuses[r]);
    return "";
  }
  Rows after = model_.visible();
  std::vector<std::vector<std::string>> failures;
  std::vector<std::vector<std::string>> landedIds;
  for (const LedgerRow& row : sent) {
    failures.push_back(model_.insertFailure(after, row));
    if (failures.back().empty()) {
      after.ledger[idOf(row)] = row.note;
      landedIds.push_back({std::to_string(idOf(row))});
    }
  }
  std::vector<std::vector<Value>> values;
  if (binds)
    for (const LedgerRow& row : step.rows) values.push_back(rowValues(row, mode.road == Road::DataAtExecution));
  const Execution e = runText(step, insertText(step, binds), values);
  answer = (e.again ? "(prepared before) " : "") + e.result.text();
  if (!e.statuses.empty()) {
    answer += " statuses";
    for (const SQLUSMALLINT status : e.statuses) answer += " " + statusName(status);
    answer += " processed " + std::to_string(e.processed);
  }
  if (step.flag) answer += " returned " + rowsText(e.rows);
  if (!landedIds.empty()) model_.statementSucceeded(after);

  if (step.rows.size() == 1 || !binds) {
    if (std::string wrong = expect(e.result, failures[0]); !wrong.empty()) return wrong;
  } else {
    // A parameter array: each row is a statement of its own.
    if (!landedIds.empty() && e.result.ok()) model_.statementOk();
    const std::size_t failed = step.rows.size() - landedIds.size();
    if (landedIds.empty()) {
      if (e.result.rc != SQL_ERROR)
        return "answer: expected SQL_ERROR, every row failing, got " + e.result.call + " " + e.result.text();
    } else if (!e.result.ok()) {
      return "answer: expected success, " + std::to_string(landedIds.size()) + " of " +
             std::to_string(step.rows.size()) + " rows running, got " + e.result.call + " " + e.result.text();
    } else if (failed > 0 && e.result.rc != SQL_SUCCESS_WITH_INFO) {
      return "answer: expected SQL_SUCCESS_WITH_INFO, " + std::to_string(failed) + " rows failing, got " +
             e.result.text();
    }
    if (e.processed != step.rows.size())
      return "statuses: expected " + std::to_string(step.rows.size()) + " rows processed, got " +
             std::to_string(e.processed);
    for (std::size_t r = 0; r < step.rows.size(); ++r) {
      const SQLUSMALLINT status = e.statuses[r];
      const bool ran = status == SQL_PARAM_SUCCESS || status == SQL_PARAM_SUCCESS_WITH_INFO;
      if (ran != failures[r].empty() || (!ran && status != SQL_PARAM_ERROR))
        return "statuses: row " + std::to_string(r + 1) + " expected " +
               (failures[r].empty() ? std::string("to run") : expectation(failures[r])) + ", status " +
               statusName(status);
    }
    // One record per failed row naming its row (in an order ODBC leaves open); the front offers three.
    std::vector<Diagnostic> errors;
    for (const Diagnostic& d : e.result.diagnostics)
      if (d.state.compare(0, 2, "01") != 0) errors.push_back(d);
    const std::size_t failedRows = step.rows.size() - landedIds.size();
    const std::size_t expectedRecords = std::min(failedRows, kOfferedRecords);
    std::string got;
    for (const Diagnostic& d : errors) got += " [row " + std::to_string(d.row) + " " + d.state + "]";
    if (errors.size() != expectedRecords)
      return "records: expected " + std::to_string(expectedRecords) + " records of failed rows, got " +
             std::to_string(errors.size()) + got;
    std::vector<SQLLEN> named;
    for (const Diagnostic& d : errors) {
      const bool known = d.row >= 1 && d.row <= static_cast<SQLLEN>(step.rows.size());
      if (!known || failures[static_cast<std::size_t>(d.row - 1)].empty() ||
          !stateMatches(d.state, failures[static_cast<std::size_t>(d.row - 1)]) ||
          std::find(named.begin(), named.end(), d.row) != named.end())
        return "records: each record should name a failed row once with its SQLSTATE, got" + got + ": " + d.message;
      named.push_back(d.row);
    }
  }
  // (With autocommit on and no block open, the repeater runs the array in a transaction of its own.)
  const bool ranApart =
      array && landedIds.size() < sent.size() && differences_.has(Difference::kArrayRunApartReturnsNoRows);
  if (ranApart && step.flag) noteDifference(Difference::kArrayRunApartReturnsNoRows);
  if (step.flag && e.result.ok() && e.rows != landedIds && !ranApart)
    return "rows: RETURNING expected " + rowsText(landedIds) + ", got " + rowsText(e.rows);
  return "";
}

std::string LedgerWalk::autoInsert(const Step& step, std::string& answer) {
  const Mode& mode = settings_.mode;
  const bool binds = bindsValues(mode.road);
  const std::string& note = step.rows.at(0).note;
  model_.statementStarts();
  const std::vector<std::string> failure =
      model_.readOnly() ? std::vector<std::string>{"25006"} : std::vector<std::string>{};
  Execution e;
  if (binds) {
    Value v;
    v.text = true;
    v.chars = note;
    v.atExecution = mode.road == Road::DataAtExecution;
    e = runText(step, "INSERT INTO auto (note) VALUES (?)", {{v}});
  } else {
    e = runText(step, "INSERT INTO auto (note) VALUES (" + noteLiteral(note) + ")");
  }
  answer = e.result.text();
  if (failure.empty()) {
    const long long id = model_.nextIdentity();
    Rows after = model_.visible();
    after.autoRows[id] = note;
    model_.drewIdentity(id);
    model_.statementSucceeded(after);
  }
  return expect(e.result, failure);
}

std::string LedgerWalk::severalInserts(const Step& step, std::string& answer) {
  const bool markers = settings_.mode.road == Road::Bound;
  model_.statementStarts();
  Rows after = model_.visible();
  std::vector<std::string> failure;
  bool encoding = false;
  for (const LedgerRow& row : step.rows) {
    const std::vector<std::string> f = model_.insertFailure(after, row);
    if (std::find(f.begin(), f.end(), "22P05") != f.end()) encoding = true;
    if (!f.empty() && failure.empty()) failure = f;
    if (f.empty()) after.ledger[idOf(row)] = row.note;
  }
  // The whole text is converted to the database's encoding before any of it runs.
  if (encoding) failure = {"22P05"};
  std::vector<std::vector<Value>> values;
  if (markers) {
    values.emplace_back();
    for (const LedgerRow& row : step.rows)
      for (const Value& v : rowValues(row, false)) values.back().push_back(v);
  }
  const Execution e = runText(step, severalInsertsText(step, markers), values);
  answer = e.result.text();
  if (failure.empty()) model_.statementSucceeded(after);
  return expect(e.result, failure);
}

std::string LedgerWalk::badText(const Step& step, std::string& answer) {
  const Mode& mode = settings_.mode;
  const BadText& bad = kBadTexts[step.variant % kBadTextCount];
  if (dropsEveryPlan(bad.text) && differences_.has(Difference::kClientDeallocationRefused))
    return deallocationRefused(step, bad.text, answer);
  const bool markers = bindsValues(mode.road) && std::string(bad.text).find('?') != std::string::npos;
  model_.statementStarts();
  std::vector<std::vector<Value>> values;
  if (markers) values.push_back(rowValues(step.rows.at(0), mode.road == Road::DataAtExecution));
  const Execution e = runText(step, ledger::badText(step, markers), values);
  answer = e.result.text();
  std::vector<std::string> states = bad.latin1Only && !mode.latin1() ? std::vector<std::string>{} : split(bad.states);
  // A value the database cannot hold is refused before the text is read.
  if (std::string(bad.text).find('?') != std::string::npos && mode.latin1() && !latin1Holds(step.rows.at(0).note))
    states.push_back("22P05");
  if (differences_.has(Difference::kSyntaxErrorLosesTheTransaction) && hasRecord(e.result, "25S03")) {
    // psqlODBC's savepoint went in the same message as the text and fell with it.
    const bool oneMessage = mode.backEnd == BackEnd::RepeaterLiteral || (!step.prepare && values.empty());
    const bool syntax = oneMessage && e.result.state() == "42601";
    if (!syntax || model_.transaction() == Transaction::None)
      return "answer: the transaction was lost (25S03) where the text could fail alone: " + e.result.text();
    noteDifference(Difference::kSyntaxErrorLosesTheTransaction);
    model_.transactionLostVisibly();
    return judge(e.result, states);
  }
  return expect(e.result, states);
}

std::string LedgerWalk::streamOpen(const Step& step, std::string& answer) {
  // A stream read to its end or its failure still has its cursor open until it is closed.
  SQLHSTMT stmt = client_.stream();
  static_cast<void>(client_.close(stmt));
  stream_ = Stream();
  model_.statementStarts();
  stream_.rows = ledgerRows(model_.visible());
  if (step.count > 0) stream_.failsAt = stream_.rows.size() + static_cast<std::size_t>(step.count) - 1;
  for (int g = 1; g <= kStreamPadding; ++g) stream_.rows.push_back({std::to_string(1000000 + g), "pad"});
  const CallResult opened = client_.open(stmt, streamText(step), step.prepare);
  textSent(opened);
  answer = opened.text();
  if (opened.ok()) {
    // A stream with a failing row fails as a statement once that row is reached, which the next text
    // on the link reaches at the latest: it holds no work of the transaction.
    if (step.count == 0) model_.statementOk();
    stream_.open = true;
    return "";
  }
  // A driver that reads the whole result at once meets the failing row at the execution.
  if (step.count > 0) return expect(opened, {"22012"});
  return expect(opened, {});
}

std::string LedgerWalk::streamFetch(const Step& step, std::string& answer) {
  SQLHSTMT stmt = client_.stream();
  int fetched = 0;
  for (int i = 0; i < step.count; ++i) {
    std::vector<std::string> row;
    const CallResult got = client_.fetch(stmt, 2, row);
    const std::size_t at = stream_.position;
    if (stream_.inDoubt && !got.ok() && hasRecord(got, "08S01")) {
      // The rest of the rows went with the session.
      stream_.open = false;
      answer = std::to_string(fetched) + " rows, then " + got.text();
      return "";
    }
    if (at == stream_.failsAt) {
      stream_.open = false;
      answer = std::to_string(fetched) + " rows, then " + got.text();
      return expect(got, {"22012"});
    }
    if (at == stream_.rows.size()) {
      stream_.open = false;
      answer = std::to_string(fetched) + " rows, then " + got.text();
      if (got.rc != SQL_NO_DATA)
        return "rows: expected the end of the stream at row " + std::to_string(at + 1) + ", got " + got.text();
      return "";
    }
    if (!got.ok() || row != stream_.rows[at]) {
      stream_.open = false;
      answer = std::to_string(fetched) + " rows, then " + got.text() + " " + rowsText({row});
      return "rows: stream row " + std::to_string(at + 1) + " expected " + rowsText({stream_.rows[at]}) + ", got " +
             got.text() + " " + rowsText({row});
    }
    ++stream_.position;
    ++fetched;
  }
  answer = std::to_string(fetched) + " rows, up to row " + std::to_string(stream_.position);
  return "";
}

std::string LedgerWalk::savepointStep(const Step& step, std::string& answer) {
  const bool onlySavepoints = model_.transaction() == Transaction::None || model_.statements() == 0 ||
                              savepointsOnly_ == std::pair<int, int>{model_.transactionNumber(), model_.statements()};
  std::string wrong = savepointCommand(step, answer);
  if (onlySavepoints && model_.transaction() != Transaction::None && savepointOpened_ == model_.transactionNumber())
    savepointsOnly_ = {model_.transactionNumber(), model_.statements()};
  return wrong;
}

std::string LedgerWalk::savepointCommand(const Step& step, std::string& answer) {
  const std::string text = savepointText(step);
  if (step.kind != StepKind::Savepoint && model_.transaction() == Transaction::None && model_.autocommit()) {
    // No transaction to hold a savepoint: the statement fails and changes nothing.
    const Execution e = runText(step, text);
    answer = e.result.text();
    return expect(e.result, {"*"});
  }
  if (step.kind == StepKind::Savepoint && model_.transaction() == Transaction::None)
    savepointOpened_ = model_.transactionNumber() + 1;
  // Behind psqlODBC a transaction whose every statement failed is gone with its first failure (no
  // savepoint of psqlODBC's stood before it): the SAVEPOINT opens the next one.
  else if (step.kind == StepKind::Savepoint && model_.transaction() == Transaction::Implicit && !model_.holdsWork())
    savepointOpened_ = model_.transactionNumber();
  model_.statementStarts();
  const bool known = model_.savepointExists(step.name);
  const Execution e = runText(step, text);
  answer = e.result.text();
  switch (step.kind) {
    case StepKind::Savepoint: model_.savepoint(step.name); return expect(e.result, {});
    case StepKind::RollbackTo: static_cast<void>(model_.rollbackTo(step.name)); break;
    default: static_cast<void>(model_.release(step.name)); break;
  }
  return expect(e.result, known ? std::vector<std::string>{} : std::vector<std::string>{"3B001"});
}

std::string LedgerWalk::setTransaction(const Step& step, std::string& answer) {
  const TransactionSetting& setting = kTransactionSettings[step.variant % kTransactionSettingCount];
  if (setting.global) {
    // The server's other sessions are not the driver's to set: refused before anything is sent.
    const Execution e = runText(step, setting.text);
    answer = e.result.text();
    return judge(e.result, {"42000"});
  }
  if (setting.session || (model_.transaction() == Transaction::None && model_.autocommit())) {
    // As MySQL keeps them: the session's characteristics, and with autocommit on and no transaction
    // open the next transaction's, which the driver sets where no transaction is open; inside an open
    // one the session's run there as a statement of it and change nothing of it. A transaction whose
    // statements all failed is none on the PostgreSQL back end (the setting runs outside it).
    const bool inside = model_.transaction() != Transaction::None &&
                        !(model_.transaction() == Transaction::Implicit && !model_.holdsWork());
    const Execution e = runText(step, setting.text);
    answer = e.result.text();
    if (std::string wrong = judge(e.result, {}); !wrong.empty()) return wrong;
    model_.setTransaction(setting);
    if (inside) model_.statementOk(false);
    return "";
  }
  // PostgreSQL takes the level it has already at any time; another one only before the transaction's
  // first query and outside a savepoint (25001 otherwise); READ ONLY at any time; READ WRITE in a READ
  // ONLY transaction only where it would take a new level. A refused text takes nothing of itself.
  const std::optional<std::string> level = model_.isolation();
  const bool newLevel = setting.isolation[0] != '\0' && level != setting.isolation;
  const bool toReadWrite = setting.readWrite && model_.readOnly();
  // psqlODBC's savepoint goes before every statement of a transaction but its first (BEGIN being the
  // first of a client's). A transaction whose every statement failed may be gone behind psqlODBC (rolled
  // back with a failed text) or stand behind its savepoint (a failed prepared statement): there either
  // answer is taken at its word, success for a setting that took (a later probe reads it), 25001 for
  // one that did not.
  const bool repeater = differences_.has(Difference::kSetTransactionAfterBeginInASavepoint);
  // A transaction that holds only SET TRANSACTION statements the repeater begins anew with them, this
  // one among them, as its first text: no savepoint of psqlODBC's stands in front of it.
  const bool settingsOnly = repeater && model_.transaction() == Transaction::Implicit &&
                            settingsOnly_ == std::pair<int, int>{model_.transactionNumber(), model_.statements()};
  const bool stands = model_.transaction() != Transaction::None && model_.holdsWork() && !settingsOnly;
  // Nor may psqlODBC set one in a transaction the client's SAVEPOINT opened while no query has run
  // in it (savepoint commands only): the server then takes another level too.
  const bool savepointsOnly = repeater && model_.transaction() != Transaction::None &&
                              savepointOpened_ == model_.transactionNumber() &&
                              savepointsOnly_ == std::pair<int, int>{model_.transactionNumber(), model_.statements()};
  const bool mayStand =
      (repeater && model_.transaction() == Transaction::Implicit && !model_.holdsWork()) || savepointsOnly;
  const bool settled = repeater ? stands : model_.workRan();
  if (settled && repeater && (newLevel || toReadWrite))
    noteDifference(Difference::kSetTransactionAfterBeginInASavepoint);
  // READ ONLY behind psqlODBC's savepoint would not hold: the repeater reads it back and refuses it
  // where it did not take. Right after the client's SAVEPOINT psqlODBC may set none of its own, and
  // READ ONLY takes, for as long as that savepoint stands: either answer again.
  const bool readOnlyBehind = setting.readOnly && !model_.readOnly() &&
                              differences_.has(Difference::kReadOnlyBehindASavepointRefused) && stands;
  if (readOnlyBehind) noteDifference(Difference::kReadOnlyBehindASavepointRefused);
  model_.statementStarts();
  const Execution e = runText(step, setting.text);
  // With autocommit off it opens the next transaction, which took what a SET TRANSACTION left for it.
  textSent(e.result);
  answer = e.result.text();
  if ((mayStand || (readOnlyBehind && !newLevel && !toReadWrite)) && !e.result.ok()) return expect(e.result, {"25001"});
  const bool refused = settled && !mayStand && (newLevel || toReadWrite);
  // A level the model cannot tell (a SET SESSION TRANSACTION of an earlier transaction) may be the same.
  if (refused && !(newLevel && !level && !toReadWrite && e.result.ok())) return expect(e.result, {"25001"});
  model_.setTransaction(setting);
  // SET TRANSACTION is no work of the transaction: the transaction's top stays where it was.
  if (e.result.ok()) {
    const bool first = model_.transaction() == Transaction::Implicit && model_.statements() == 0;
    model_.statementOk(false);
    if (first || settingsOnly) settingsOnly_ = {model_.transactionNumber(), model_.statements()};
  }
  return judge(e.result, {});
}

std::string LedgerWalk::probe(const Step& step, std::string& answer) {
  model_.statementStarts();
  const Execution e = runText(step, kProbeText);
  answer = e.result.text() + " " + rowsText(e.rows);
  if (std::string wrong = expect(e.result, {}); !wrong.empty()) return wrong;
  const std::optional<std::string> isolation = model_.isolation();
  const std::string readOnly = model_.readOnly() ? "on" : "off";
  if (e.rows.size() != 1 || e.rows[0].size() != 2 || (isolation && e.rows[0][0] != *isolation) ||
      e.rows[0][1] != readOnly)
    return "rows: expected isolation " + isolation.value_or("(any)") + ", read only " + readOnly + ", got " +
           rowsText(e.rows);
  return "";
}

std::string LedgerWalk::endTran(const Step& step, std::string& answer) {
  const bool lenient = model_.endedByServer() && step.flag;
  const bool lost = model_.lostVisibly() && step.flag;
  const bool lostWithLink = model_.lostWithLink() && step.flag;
  const CallResult ended = client_.endTran(step.flag, step.variant == 1);
  answer = ended.text();
  model_.endTransaction(step.flag);
  if (lostWithLink)
    return judge(ended,
                 step.variant == 1 ? std::vector<std::string>{"08S01", "25S01"} : std::vector<std::string>{"08S01"});
  // On the environment the Driver Manager tells a connection's failed commit as 25S01.
  if (lost)
    return judge(ended,
                 step.variant == 1 ? std::vector<std::string>{"25S03", "25S01"} : std::vector<std::string>{"25S03"});
  // A commit right after the server ended the transaction may say so (25S03); it keeps nothing either way.
  if (lenient && !ended.ok()) return expect(ended, {"25S03"});
  return expect(ended, {});
}

std::string LedgerWalk::endText(const Step& step, std::string& answer) {
  const bool lenient = model_.endedByServer() && step.flag;
  const bool lost = model_.lostVisibly() && step.flag;
  const bool lostWithLink = model_.lostWithLink() && step.flag;
  const Execution e = runText(step, ledger::endText(step));
  answer = e.result.text();
  model_.endTransaction(step.flag);
  if (lostWithLink) return judge(e.result, {"08S01"});
  if (lost) return judge(e.result, {"25S03"});
  if (lenient && !e.result.ok()) return expect(e.result, {"25S03"});
  return expect(e.result, {});
}

std::string LedgerWalk::catalog(const Step& step, std::string& answer) {
  const int which = step.variant % kCatalogCallCount;
  // A transaction of autocommit off whose every statement failed went back with its first failure on
  // the PostgreSQL back end, and the catalog call runs outside any: no query of a transaction.
  const bool outside = model_.transaction() == Transaction::Implicit && !model_.holdsWork();
  const Execution e = client_.catalog(client_.work(step.handle, step.fresh), which);
  answer = e.result.text() + " " + std::to_string(e.rows.size()) + " rows";
  if (std::string wrong = outside ? judge(e.result, {}) : expect(e.result, {}); !wrong.empty()) return wrong;
  std::vector<std::string> names;
  const std::size_t column = which == 0 ? 2 : 3;
  for (const auto& row : e.rows)
    if (row.size() > column) names.push_back(row[column]);
  std::vector<std::string> expected;
  switch (which) {
    case 0: expected = {"ledger"}; break;
    case 1: expected = {"id", "note"}; break;
    case 2: expected = {"id"}; break;
    default: return e.rows.empty() ? "rows: SQLStatistics gave no row" : "";
  }
  if (names != expected) return "rows: " + std::string(kCatalogCalls[which]) + " gave " + rowsText(e.rows);
  return "";
}

std::string LedgerWalk::accountUpdate(const Step& step, int account, Execution& out) {
  if (bindsValues(settings_.mode.road)) {
    Value amount;
    amount.number = 1;
    Value key;
    key.number = account + 1;
    out = runText(step, "UPDATE account SET v = v + ? WHERE k = ?", {{amount, key}});
  } else {
    out = runText(step, "UPDATE account SET v = v + 1 WHERE k = " + std::to_string(account + 1));
  }
  return out.result.text();
}

std::string LedgerWalk::deadlock(const Step& step, std::string& answer) {
  // The server looks for a deadlock in the session that waits, once its deadlock_timeout has passed
  // (the walk's databases set 10 ms). The second connection waits first: when it never looks, the
  // client is the victim, every time; when it looks too, either side may be, and the model follows.
  const bool clientVictim = step.variant % 2 == 0;
  if (!server_.other(clientVictim ? "SET deadlock_timeout = '1h'" : "SET deadlock_timeout = '10ms'").empty() ||
      !server_.other("BEGIN").empty() || !server_.other("UPDATE account SET v = v + 100 WHERE k = 2").empty()) {
    server_.other("ROLLBACK");
    answer = "the second connection could not lock account 2";
    return "lock: the client's session holds account 2, which the model says it does not";
  }
  model_.statementStarts();
  Execution first;
  answer = "first update " + accountUpdate(step, 0, first);
  const std::vector<std::string> firstFailure =
      model_.readOnly() ? std::vector<std::string>{"25006"} : std::vector<std::string>{};
  if (std::string wrong = expect(first.result, firstFailure); !wrong.empty() || !first.result.ok()) {
    server_.other("ROLLBACK");
    return wrong;
  }
  model_.statementSucceeded(model_.visible(), {1, 0});
  server_.send("SET LOCAL lock_timeout = 0; UPDATE account SET v = v + 100 WHERE k = 1");
  if (!server_.waitUntilBlocked()) {
    const std::string state = server_.answer(false);
    server_.other("ROLLBACK");
    return "lock: the second connection did not wait for the client's lock of account 1 (" +
           (state.empty() ? std::string("it went through") : state) + ")";
  }
  Execution second;
  answer += "; second update " + accountUpdate(step, 1, second);
  if (second.result.ok()) {
    // The server chose the second connection.
    const std::string state = server_.answer(false);
    server_.other("ROLLBACK");
    answer += "; the second connection got " + state;
    if (state != "40P01") return "deadlock: the client's update went through, the second connection got " + state;
    model_.statementSucceeded(model_.visible(), {0, 1});
    return "";
  }
  // The server chose the client: its whole transaction is gone, its locks with it, and the second
  // connection goes on. The client's call has returned, so a lock its session still holds stays held:
  // the second connection is cancelled rather than waited for.
  const std::string session = server_.blockersOfOther();
  const bool kept = !session.empty();
  const std::string state = server_.answer(kept);
  answer += "; the second connection got " + (state.empty() ? std::string("through") : state);
  if (state.empty()) {
    server_.other("COMMIT");
    model_.otherSessionCommitted(0, 100);
    model_.otherSessionCommitted(1, 100);
  } else {
    server_.other("ROLLBACK");
  }
  model_.transactionLost();
  if (std::string wrong = expect(second.result, {"40001"}); !wrong.empty()) return wrong;
  if (second.result.diagnostics.front().message.find("deadlock") == std::string::npos)
    return "answer: expected the server's words of the deadlock, got " + second.result.text();
  if (kept)
    return "deadlock: the client's transaction went on after the deadlock, holding account 1 (its session: " + session +
           ")";
  return "";
}

std::string LedgerWalk::conflict(const Step& step, std::string& answer) {
  model_.statementStarts();
  const Execution read = runText(step, "SELECT v FROM account WHERE k = 1");
  answer = "read " + read.result.text();
  if (std::string wrong = expect(read.result, {}); !wrong.empty()) return wrong;
  const std::string other = server_.other("UPDATE account SET v = v + 100 WHERE k = 1");
  if (!other.empty()) return "lock: the second connection could not change account 1 (" + other + ")";
  model_.otherSessionCommitted(0, 100);
  Execution update;
  answer += "; update " + accountUpdate(step, 0, update);
  if (model_.readOnly()) return expect(update.result, {"25006"});
  const std::optional<std::string> isolation = model_.isolation();
  const bool snapshot = isolation && *isolation != "read committed";
  if (update.result.ok()) {
    model_.statementSucceeded(model_.visible(), {1, 0});
    if (snapshot) return "answer: expected 40001 at " + *isolation + ", got " + update.result.text();
    return "";
  }
  if (isolation && !snapshot) return expect(update.result, {});
  model_.transactionLost();
  if (std::string wrong = expect(update.result, {"40001"}); !wrong.empty()) return wrong;
  if (update.result.diagnostics.front().message.find("serialize") == std::string::npos)
    return "answer: expected the server's words of the serialization failure, got " + update.result.text();
  return "";
}

std::string LedgerWalk::doBlock(const Step& step, std::string& answer) {
  const LedgerRow& row = step.rows.at(0);
  model_.statementStarts();
  Rows after = model_.visible();
  const std::vector<std::string> failure = model_.insertFailure(after, row);
  const Execution e = runText(step, doBlockText(step));
  answer = e.result.text();
  if (failure.empty()) {
    after.ledger[idOf(row)] = row.note;
    model_.statementSucceeded(after);
  }
  return expect(e.result, failure);
}

std::string LedgerWalk::discard(const Step& step, std::string& answer) {
  // It runs outside any transaction; inside one that holds work it is refused and the transaction stays
  // as it was. A transaction that holds nothing (only failed statements) may give way to it.
  if (differences_.has(Difference::kClientDeallocationRefused)) return deallocationRefused(step, "DISCARD ALL", answer);
  const bool inside = model_.transaction() != Transaction::None;
  const bool empty = inside && !model_.holdsWork();
  const Execution e = runText(step, "DISCARD ALL");
  answer = e.result.text();
  if (empty && e.result.ok()) model_.endTransaction(false);
  // The session starts over: the identity it drew last is forgotten with the rest.
  if (e.result.ok()) {
    model_.sessionReset();
    model_.settingsReset();
  }
  if (empty && e.result.ok()) return "";
  return expect(e.result, inside ? std::vector<std::string>{"25001"} : std::vector<std::string>{});
}

std::string LedgerWalk::deallocationRefused(const Step& step, const std::string& text, std::string& answer) {
  noteDifference(Difference::kClientDeallocationRefused);
  const Execution e = runText(step, text);
  answer = e.result.text();
  return judge(e.result, {"HY000"});
}

std::optional<std::string> LedgerWalk::lostText(const Step& step) const {
  switch (step.kind) {
    case StepKind::Insert:
      if (step.rows.size() == 1) return insertText(step, false);
      return std::nullopt;
    case StepKind::SeveralInserts: return severalInsertsText(step, false);
    case StepKind::BadText: return ledger::badText(step, false);
    case StepKind::ReadBack: return std::string(kReadBackText);
    case StepKind::Probe: return std::string(kProbeText);
    case StepKind::Savepoint:
    case StepKind::RollbackTo:
    case StepKind::Release: return savepointText(step);
    case StepKind::SetTransaction: {
      // SET GLOBAL TRANSACTION is refused before the transaction is asked.
      const TransactionSetting& setting = kTransactionSettings[step.variant % kTransactionSettingCount];
      if (setting.global) return std::nullopt;
      return std::string(setting.text);
    }
    case StepKind::DoBlock: return doBlockText(step);
    default: return std::nullopt;
  }
}

std::string LedgerWalk::roleReset(const Step& step, std::string& answer) {
  const std::string text = kRoleResets[step.variant % kRoleResetCount];
  std::string wrong;
  if (text == "DISCARD ALL") {
    wrong = discard(step, answer);
  } else {
    model_.statementStarts();
    const Execution e = runText(step, text);
    answer = e.result.text();
    wrong = expect(e.result, {});
    if (e.result.ok() && text == "RESET ALL") model_.settingsReset();
  }
  if (!wrong.empty()) return wrong;
  model_.statementStarts();
  const Execution who = runText(step, kWhoText);
  answer += "; " + who.result.text() + " " + rowsText(who.rows);
  if (wrong = expect(who.result, {}); !wrong.empty()) return wrong;
  const std::vector<std::vector<std::string>> expected{{settings_.initRole, "yes"}};
  if (who.rows != expected)
    return "rows: after the reset expected " + rowsText(expected) + ", got " + rowsText(who.rows);
  return "";
}

std::optional<std::string> LedgerWalk::lostWithLinkStep(const Step& step, std::string& answer) {
  switch (step.kind) {
    case StepKind::Catalog: {
      const Execution e = client_.catalog(client_.work(step.handle, step.fresh), step.variant % kCatalogCallCount);
      answer = e.result.text();
      return judge(e.result, {"08S01"});
    }
    case StepKind::LastInsertId: {
      const Execution e = runText(step, lastInsertIdText(step));
      answer = e.result.text();
      return judge(e.result, {"08S01"});
    }
    default: break;
  }
  const std::optional<std::string> text = lostText(step);
  if (!text) return std::nullopt;
  const Execution e = runText(step, *text);
  answer = e.result.text();
  return judge(e.result, {"08S01"});
}

bool LedgerWalk::faultInDoubt() const {
  // A stream whose failing row has not been fetched yet, as the first statement of a transaction of
  // autocommit off: the driver ends that transaction once it meets the failure, which it may have
  // read already. Whether the session's end takes a transaction with it is not known there.
  return !settings_.mode.repeater() && stream_.open && stream_.failsAt != SIZE_MAX &&
         model_.transaction() == Transaction::Implicit && !model_.holdsWork();
}

bool LedgerWalk::metLostLink(const CallResult& result) { return hasRecord(result, "08S01"); }

std::string LedgerWalk::sever(const Step& step, std::string& answer) {
  if (step.flag && !settings_.restartCommand.empty()) {
    server_.restart(settings_.restartCommand);
    answer = "the server restarted";
    ++faultsMet_["the server restarted while the client was idle"];
  } else {
    server_.endSessionsOf(settings_.user);
    answer = "the client's session ended";
    ++faultsMet_["the session ended while the client was idle"];
  }
  return sessionEnded(answer);
}

std::string LedgerWalk::sessionEnded(std::string& answer) {
  if (settings_.mode.repeater()) return reconnect(answer);
  // The next statement opens a new session, unless the session took a transaction of the client's
  // with it: that stays lost until the client ends it.
  if (model_.transactionOnServer()) model_.transactionLostWithLink();
  model_.sessionReplaced(server_.identityDrawn());
  if (stream_.open) stream_.inDoubt = true;
  return "";
}

std::string LedgerWalk::reconnect(std::string& answer) {
  const SQLHSTMT stmt = client_.work(0, false);
  Execution next;
  next.result = client_.lastAnswer();
  if (stmt != SQL_NULL_HSTMT) next = client_.execute(stmt, kReadBackText, false);
  answer += "; the next statement: " + next.result.text();
  std::string wrong = judge(next.result, {"08S01"});
  if (!wrong.empty() && !next.result.ok() && metLostLink(next.result)) wrong.clear();
  // The connection is dead: a client connects anew, as it had it set.
  static_cast<void>(client_.disconnect());
  const CallResult connected = client_.connect(settings_.dsn, settings_.user, settings_.password);
  if (!connected.ok()) return "connect after the lost link: " + connected.text();
  if (!model_.autocommit()) {
    const CallResult off = client_.setAutocommit(false);
    if (!off.ok()) return "autocommit off after the lost link: " + off.text();
  }
  model_.reconnected(server_.identityDrawn());
  stream_ = Stream();
  savepointOpened_ = -1;
  savepointsOnly_ = {-1, 0};
  return wrong.empty() ? "" : "after the lost link, " + wrong;
}

std::string LedgerWalk::underFault(const Step& step, int delayMicros, std::string& answer) {
  if (!severableUnder(step.kind)) {
    // The session ends once the step is over.
    std::string wrong = runStep(step, answer);
    if (wrong.empty()) wrong = checkLanded();
    if (!wrong.empty()) return wrong;
    server_.endSessionsOf(settings_.user);
    answer += "; then the client's session ended";
    ++faultsMet_["the session ended while the client was idle"];
    return sessionEnded(answer);
  }
  const LedgerModel before = model_;
  const Stream streamBefore = stream_;
  const int savepointOpened = savepointOpened_;
  const std::pair<int, int> savepointsOnly = savepointsOnly_;
  std::exception_ptr enderFailed;
  std::thread ender([&] {
    try {
      std::this_thread::sleep_for(std::chrono::microseconds(delayMicros));
      server_.endSessionsOf(settings_.user);
    } catch (...) {
      enderFailed = std::current_exception();
    }
  });
  std::string wrong;
  try {
    wrong = runStep(step, answer);
  } catch (...) {
    ender.join();
    throw;
  }
  ender.join();
  if (enderFailed) std::rethrow_exception(enderFailed);
  answer += " (the session ended " + std::to_string(delayMicros) + " us into it)";
  const CallResult last = client_.lastAnswer();
  const std::vector<SQLUSMALLINT> statuses = client_.lastStatuses();
  bool metTheEnd = last.rc != SQL_SUCCESS && metLostLink(last);
  // On the repeater the end can meet psqlODBC's own undoing of a failed row (its savepoint): the
  // answer is the row's failure with no row said to be kept, and the lost link shows at the next
  // call. Such an answer claims nothing; what landed judges it, as for a step that met the end.
  if (!wrong.empty() && !metTheEnd && settings_.mode.repeater() && last.rc == SQL_ERROR &&
      std::none_of(statuses.begin(), statuses.end(),
                   [](SQLUSMALLINT s) { return s == SQL_PARAM_SUCCESS || s == SQL_PARAM_SUCCESS_WITH_INFO; }) &&
      !server_.hasSession(settings_.user))
    metTheEnd = true;
  if (!wrong.empty() && !metTheEnd) return wrong;
  ++faultsMet_[std::string("the session ended under ") + std::string(kindName(step.kind)) +
               (wrong.empty() ? ", which answered as if it had not" : ", which met the lost link")];
  if (!wrong.empty()) {
    const LedgerModel normal = model_;
    model_ = before;
    stream_ = streamBefore;
    if (step.kind == StepKind::StreamOpen) stream_ = Stream();
    savepointOpened_ = savepointOpened;
    savepointsOnly_ = savepointsOnly;
    return lostUnderStep(step, before, normal, last, statuses, answer);
  }
  // It answered as if nothing had happened: it ran before the end, or went to a new session
  // (the driver opens one where the server ended the old one before the statement ran). There a
  // statement the server had begun, whose transaction died with the session, drew an identity that
  // went with it: the row holds the one drawn on the new session.
  if (step.kind == StepKind::AutoInsert && last.ok() && model_.lastInsertId() != 0) {
    const long long drawn = server_.identityDrawn();
    if (drawn > model_.lastInsertId()) model_.identityRedrawn(drawn);
  }
  if (wrong = checkLanded(); !wrong.empty()) return wrong;
  if (settings_.mode.repeater() || !server_.hasSession(settings_.user)) return sessionEnded(answer);
  // On the new session: the identity it drew, if the step drew one.
  if (step.kind == StepKind::AutoInsert && last.ok())
    model_.sequenceAt(server_.identityDrawn());
  else
    model_.sessionReplaced(server_.identityDrawn());
  return "";
}

std::string LedgerWalk::lostUnderStep(const Step& step, const LedgerModel& before, const LedgerModel& normal,
                                      const CallResult& last, const std::vector<SQLUSMALLINT>& statuses,
                                      std::string& answer) {
  // A text that met the lost link still used up what a SET TRANSACTION left for it.
  if (sendsClientText(step.kind)) model_.textSent(false);
  // What landed: nothing of the step, or all of it, or (for an array's rows, each its own statement)
  // any of its rows; every row said to have run among them, and none where the driver says that
  // nothing took effect.
  Rows landed;
  Accounts accounts;
  server_.landed(landed, accounts);
  const Rows& was = before.committed();
  const Rows& would = normal.committed();
  Rows said = was;
  const bool array = step.kind == StepKind::Insert && step.rows.size() > 1 && bindsValues(settings_.mode.road);
  // Inside a transaction a row that ran is no row kept: the transaction went with the link.
  const bool rowsStand = before.autocommit() && before.transaction() == Transaction::None;
  for (std::size_t r = 0; array && rowsStand && r < statuses.size() && r < step.rows.size(); ++r) {
    if (statuses[r] != SQL_PARAM_SUCCESS && statuses[r] != SQL_PARAM_SUCCESS_WITH_INFO) continue;
    const LedgerRow& row = step.rows[r];
    const long long id = row.idText.empty() ? row.id : std::strtoll(row.idText.c_str(), nullptr, 10);
    const auto kept = would.ledger.find(id);
    if (kept == would.ledger.end())
      return "statuses: row " + std::to_string(r + 1) + " ran, which the model says fails";
    said.ledger[id] = kept->second;
  }
  bool fits = accounts == before.committedAccounts() || accounts == normal.committedAccounts();
  if (saysNothingTookEffect(last) && !settings_.mode.repeater()) {
    fits = fits && landed == said;
  } else if (landed != said && landed != would) {
    fits = fits && array && landed.autoRows == was.autoRows;
    for (const auto& [id, note] : landed.ledger) {
      const auto old = was.ledger.find(id);
      const auto added = would.ledger.find(id);
      if (!(old != was.ledger.end() && old->second == note) && !(added != would.ledger.end() && added->second == note))
        fits = false;
    }
    for (const auto& [id, note] : said.ledger)
      if (landed.ledger.find(id) == landed.ledger.end()) fits = false;
  }
  if (!fits)
    return "landed: after the lost link every other session sees " + tablesText(landed, accounts) +
           "; the model keeps " + tablesText(was, before.committedAccounts()) + " before the step, " +
           tablesText(would, normal.committedAccounts()) + " had it run (" + last.text() + ")";
  model_.committedAre(landed, accounts);
  if (settings_.mode.repeater()) return reconnect(answer);
  if (step.kind == StepKind::EndTran || step.kind == StepKind::EndText) {
    // The transaction is over, and what it kept is what landed.
    model_.endTransaction(false);
  } else if (before.transactionOnServer()) {
    model_.transactionLostWithLink();
  } else if (step.kind == StepKind::Begin) {
    // The block the BEGIN opened went with the session: the client ends it.
    model_.clientBegin(step.flag, before.next());
    model_.transactionLostWithLink();
  }
  model_.sessionReplaced(server_.identityDrawn());
  if (stream_.open) stream_.inDoubt = true;
  return "";
}

std::vector<std::size_t> LedgerWalk::shrink(const std::vector<Step>& steps, const WalkResult& failing, WalkResult& last,
                                            int maxRuns, int maxSeconds) {
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(maxSeconds);
  std::vector<std::size_t> kept;
  for (std::size_t i = 0; i <= failing.failedAt && i < steps.size(); ++i) kept.push_back(i);
  last = failing;
  auto stepsOf = [&](const std::vector<std::size_t>& positions) {
    std::vector<Step> out;
    for (const std::size_t p : positions) out.push_back(steps[p]);
    return out;
  };
  int runs = 0;
  auto more = [&] { return runs < maxRuns && std::chrono::steady_clock::now() < giveUp; };
  for (std::size_t chunk = std::max<std::size_t>(kept.size() / 2, 1); more();) {
    bool removed = false;
    for (std::size_t start = 0; start < kept.size() && more();) {
      std::vector<std::size_t> trial = kept;
      trial.erase(trial.begin() + static_cast<std::ptrdiff_t>(start),
                  trial.begin() + static_cast<std::ptrdiff_t>(std::min(start + chunk, trial.size())));
      if (trial.empty()) {
        start += chunk;
        continue;
      }
      const WalkResult result = run(stepsOf(trial));
      ++runs;
      if (result.failed && result.signature == failing.signature) {
        // Only what the failing step needs stays: the steps after it go too.
        trial.resize(std::min(trial.size(), result.failedAt + 1));
        kept = trial;
        last = result;
        removed = true;
      } else {
        start += chunk;
      }
    }
    if (chunk == 1 && !removed) break;
    if (!removed) chunk = std::max<std::size_t>(chunk / 2, 1);
  }
  return kept;
}

}  // namespace tarnwell::test::ledger
