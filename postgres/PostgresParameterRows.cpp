// The rows of a parameter set on a PostgreSQL statement, in one round trip (libpq's pipeline mode).
//
// A text the server can take with parameters is parsed once and each row's values are bound to it
// beside the text, as a single execution's are; other texts (ServerPrepare=No, a value that must be
// a literal, the query log on) go as one literal text per row. Either way the rows go together, as
// one transaction of the server's or behind a savepoint inside the client's, so that they all take
// effect or none does. When a row fails, they run again apart: outside a transaction each row on its
// own (a sync after each), inside one each behind a savepoint of its own, a failed row rolled back to
// it and the rows after it sent again, so that the failing rows are found and the others take effect
// as they would alone, and the client's transaction goes on.
#include <libpq-fe.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "dialect/PostgresDialect.h"
#include "framework/descriptors/Descriptor.h"
#include "framework/descriptors/ParameterRendering.h"
#include "postgres/PostgresConnection.h"
#include "postgres/PostgresRecordset.h"
#include "postgres/PostgresStatement.h"

namespace tarnwell {

namespace {

// The savepoint behind which the rows go together inside a transaction.
constexpr const char* kRowsSavepoint = "SAVEPOINT vantrelo_parameter_rows";
constexpr const char* kRowsRelease = "RELEASE SAVEPOINT vantrelo_parameter_rows";
constexpr const char* kRowsUndo =
    "ROLLBACK TO SAVEPOINT vantrelo_parameter_rows;RELEASE SAVEPOINT vantrelo_parameter_rows";
// The savepoint of one row run apart inside a transaction.
constexpr const char* kRowSavepoint = "SAVEPOINT vantrelo_parameter_row";
constexpr const char* kRowRelease = "RELEASE SAVEPOINT vantrelo_parameter_row";
constexpr const char* kRowUndo =
    "ROLLBACK TO SAVEPOINT vantrelo_parameter_row;RELEASE SAVEPOINT vantrelo_parameter_row";

// Clears the results left in a list however its scope ends (a trace or log line may throw); one
// taken out of the list is nulled there.
struct ClearedResults {
  std::vector<PGresult*>& results;
  ~ClearedResults() {
    for (PGresult* result : results) PQclear(result);
  }
};

[[nodiscard]] bool ranWell(const PGresult* result) noexcept {
  const ExecStatusType status = result != nullptr ? PQresultStatus(result) : PGRES_FATAL_ERROR;
  return status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
}

[[nodiscard]] bool endedEarly(const Exchange& x) noexcept {
  return x.linkLost || x.abandoned || x.interrupt != Exchange::Interrupt::None || !x.refusal.empty();
}

}  // namespace

bool PostgresStatement::collectRowValues(const std::string& text, const std::vector<SQLULEN>& rows, RowValues& out) {
  PostgresConnection* connection = postgresConnection();
  // The query log shows each row with its values written in: that is the literal road.
  if (!connection->sendsParametersApart() || connection->isQueryLogOn() || isShowStatusSsl(text) ||
      text.find('$') != std::string::npos || text.find('\0') != std::string::npos)
    return false;
  const std::vector<std::size_t>& markers = markersOf(text, getConnection()->getSqlTextRules().backslashEscapes);
  const Descriptor* apd = getAppParamDesc();
  const std::size_t bound = apd != nullptr && apd->getCount() > 0 ? static_cast<std::size_t>(apd->getCount()) : 0;
  if (markers.empty() || markers.size() > bound) return false;
  out = RowValues{};
  out.markers = markers.size();
  out.at.reserve(rows.size() * markers.size());
  out.formSet.reserve(rows.size());
  for (const SQLULEN row : rows) {
    if (!collectServerValues(text, markers.size(), static_cast<SQLLEN>(row))) return false;
    for (std::size_t k = 0; k < markers.size(); ++k) {
      if (values_[k].isNull) {
        out.at.push_back(-1);
        continue;
      }
      out.at.push_back(static_cast<std::ptrdiff_t>(out.arena.size()));
      out.arena.append(values_[k].text).push_back('\0');
    }
    // Rows whose values take the same forms share one parse.
    if (out.forms.empty() || out.forms.back() != types_) {
      auto known = std::find(out.forms.begin(), out.forms.end(), types_);
      if (known == out.forms.end()) {
        out.forms.push_back(types_);
        out.types.push_back(sentTypes_);
        out.numbered.push_back(withNumberedMarkers(text, markers, types_));
        known = out.forms.end() - 1;
      }
      out.formSet.push_back(static_cast<std::uint32_t>(known - out.forms.begin()));
    } else {
      out.formSet.push_back(static_cast<std::uint32_t>(out.forms.size() - 1));
    }
  }
  return true;
}

void PostgresStatement::buildRowTexts(const std::string& text, const std::vector<SQLULEN>& rows,
                                      std::vector<std::string>& texts, std::vector<std::size_t>& sentRows) {
  // Every row's text first: a value that cannot become a literal fails its row alone.
  texts.reserve(rows.size());
  sentRows.reserve(rows.size());
  const char escape = getConnection()->getSqlTextRules().backslashEscapes ? '\\' : '\0';
  for (std::size_t k = 0; k < rows.size(); ++k) {
    const RowRecords rowRecords(*this, static_cast<SQLLEN>(rows[k]));
    std::string rowText = text;
    if (substituteParameters(rowText, getAppParamDesc(), getImpParamDesc(), static_cast<SQLLEN>(rows[k]), escape) !=
        SQL_SUCCESS)
      continue;
    if (rowText.find('\0') != std::string::npos) {
      getDiagnosticHeader().postDiagnostic("22021", 0, "The SQL text holds a NUL byte, which PostgreSQL cannot take",
                                           -1, -1);
      continue;
    }
    if (isTracing()) trace("// finalized query: " + rowText);
    texts.push_back(std::move(rowText));
    sentRows.push_back(k);
  }
}

Exchange PostgresStatement::sendRows(const RowsToSend& rows, std::size_t first, RowsWay way, bool transaction,
                                     bool begin, std::vector<PGresult*>& answers, bool& ownFailed) {
  PostgresSession& session = postgresConnection()->session();
  PGconn* conn = session.conn();
  // What each command of the pipeline is: a row (its index) or one of the driver's own (-1).
  std::vector<std::ptrdiff_t> commands;
  commands.reserve(rows.count() + 8);
  std::vector<const char*> pointers(rows.values != nullptr ? rows.values->markers : 0);
  // The set of forms the unnamed statement was last parsed for; none yet.
  std::size_t parsedSet = SIZE_MAX;
  auto own = [&](const char* text) {
    commands.push_back(-1);
    // The driver's own statement takes the unnamed statement's place.
    parsedSet = SIZE_MAX;
    return PQsendQueryParams(conn, text, 0, nullptr, nullptr, nullptr, nullptr, 0) != 0;
  };
  auto row = [&](std::size_t i) {
    if (rows.values == nullptr) {
      commands.push_back(static_cast<std::ptrdiff_t>(i));
      return PQsendQueryParams(conn, (*rows.texts)[i].c_str(), 0, nullptr, nullptr, nullptr, nullptr, 0) != 0;
    }
    const RowValues& v = *rows.values;
    const std::size_t set = v.formSet[i];
    if (set != parsedSet) {
      // The rows that follow share this parse (the unnamed statement) until their forms change.
      commands.push_back(-1);
      if (PQsendPrepare(conn, "", v.numbered[set].c_str(), static_cast<int>(v.markers), v.types[set].data()) == 0)
        return false;
      parsedSet = set;
    }
    for (std::size_t k = 0; k < v.markers; ++k) {
      const std::ptrdiff_t at = v.at[i * v.markers + k];
      pointers[k] = at < 0 ? nullptr : v.arena.data() + at;
    }
    commands.push_back(static_cast<std::ptrdiff_t>(i));
    return PQsendQueryPrepared(conn, "", static_cast<int>(v.markers), pointers.data(), nullptr, nullptr, 0) != 0;
  };
  auto queue = [&]() -> std::size_t {
    std::size_t syncs = 0;
    if (begin && !own("BEGIN")) return syncs;
    if (way == RowsWay::Together) {
      if (transaction && !own(kRowsSavepoint)) return syncs;
      for (std::size_t i = first; i < rows.count(); ++i)
        if (!row(i)) return syncs;
      if (transaction && !own(kRowsRelease)) return syncs;
      return PQpipelineSync(conn) != 0 ? syncs + 1 : syncs;
    }
    for (std::size_t i = first; i < rows.count(); ++i) {
      if (way == RowsWay::ApartOnTheirOwn) {
        // Each row its own transaction: a failure ends its own alone.
        if (!row(i) || PQpipelineSync(conn) == 0) return syncs;
        ++syncs;
        continue;
      }
      if (!own(kRowSavepoint) || !row(i) || !own(kRowRelease)) return syncs;
    }
    if (way == RowsWay::ApartBehindSavepoints) return PQpipelineSync(conn) != 0 ? syncs + 1 : syncs;
    return syncs;
  };
  std::size_t taken = 0;
  auto take = [&](std::size_t, PGresult* result) {
    const std::ptrdiff_t command = taken < commands.size() ? commands[taken] : -1;
    ++taken;
    const ExecStatusType status = PQresultStatus(result);
    if (command < 0 || status == PGRES_PIPELINE_ABORTED) {
      // What did not run is sent again or reported as not run; the driver's own commands only
      // matter when they fail.
      if (command < 0 && status != PGRES_COMMAND_OK && status != PGRES_PIPELINE_ABORTED) ownFailed = true;
      PQclear(result);
      return;
    }
    PGresult*& slot = answers[static_cast<std::size_t>(command)];
    PQclear(slot);
    slot = result;
  };
  return session.pipeline(queue, take, this, getQueryTimeout());
}

void PostgresStatement::executeParameterRows(const std::string& text, const std::vector<SQLULEN>& rows,
                                             std::vector<RowOutcome>& outcomes) {
  if (!shapeOf(text).loneBatchable) {
    Statement::executeParameterRows(text, rows, outcomes);
    return;
  }
  describePending_ = false;
  outcomes.assign(rows.size(), RowOutcome{SQL_ERROR, -1});
  PostgresConnection* connection = postgresConnection();
  const ServerLock server = connection->lockServer();

  // The rows' values beside one parsed text, or each row's text with its values written in.
  RowValues values;
  std::vector<std::string> texts;
  std::vector<std::size_t> sentRows;
  RowsToSend sending;
  if (collectRowValues(text, rows, values)) {
    sentRows.resize(rows.size());
    for (std::size_t k = 0; k < rows.size(); ++k) sentRows[k] = k;
    sending.values = &values;
    sending.rows = rows.size();
  } else {
    buildRowTexts(text, rows, texts, sentRows);
    sending.texts = &texts;
    sending.rows = texts.size();
  }
  if (sending.rows == 0) return;

  setResultSet(nullptr);
  results_.clear();
  const RequestLimits limits = RequestLimits::within(getQueryTimeout(), this);
  forgetDescription();
  // A read-only source's rows run inside its read-only transaction; with autocommit on that is the
  // driver's, and no client's transaction is at stake.
  const bool held = connection->readOnlyTransaction().isHeld();
  const bool manualCommit = connection->getAutocommit() == SQL_AUTOCOMMIT_OFF;
  std::optional<ReadOnlyTransaction::Work> work;
  work.emplace(connection->readOnlyTransaction(), &results_, true);
  const PostgresConnection::ReadOnlyLimits readOnlyLimits(*connection, limits);
  if (connection->prepareLink(getDiagnosticHeader(), this, limits.deadlineUSec, true) != SQL_SUCCESS) return;
  (void)connection->undoFailedStatement(limits);
  const bool idleBefore = connection->lastTransactionStatus() == PQTRANS_IDLE;
  if (held) {
    if (idleBefore) connection->readOnlyTransaction().forgetState();
    if (failed(work->begin(getDiagnosticHeader()))) return;
  }
  // Autocommit off opens the client's transaction with the rows, in the same round trip.
  const bool begin = !held && manualCommit && idleBefore;
  const bool transaction = held || manualCommit || !idleBefore;
  const bool clientTransaction = held ? manualCommit : transaction;
  if (isTracing() && begin) trace("// autocommit off: transaction begun");
  (void)connection->takeServerWarnings();
  const bool logging = connection->isQueryLogOn();
  if (logging) startQueryTimer();

  std::vector<PGresult*> answers(sending.rows, nullptr);
  const ClearedResults clearAnswers{answers};
  // Goes back to before the rows inside the transaction; false, with the reason in `x`, when it
  // could not.
  auto undo = [&](const char* back, Exchange& x) {
    if (!transaction) return true;
    const Exchange answer = connection->exchange(back, limits);
    if (!endedEarly(answer) && connection->lastTransactionStatus() == PQTRANS_INTRANS) return true;
    x.linkLost = answer.linkLost;
    x.abandoned = answer.abandoned;
    if (!x.linkLost && !x.abandoned)
      x.refusal = "The rows of the parameter set could not be undone; the transaction is left as they left it";
    return false;
  };
  auto clearAll = [&] {
    for (PGresult*& answer : answers) {
      PQclear(answer);
      answer = nullptr;
    }
  };
  bool ownFailed = false;
  Exchange x = sendRows(sending, 0, RowsWay::Together, transaction, begin, answers, ownFailed);
  const bool answered = std::any_of(answers.begin(), answers.end(), [](const PGresult* r) { return r != nullptr; });
  if (sending.values != nullptr && ownFailed && !answered && !endedEarly(x)) {
    // The server could not take the text with parameters (a type it could not settle): the rows'
    // literals tell it what it needs.
    if (isTracing()) trace("// the server refused the parameters: literals instead");
    if (undo(kRowsUndo, x)) {
      sentRows.clear();
      buildRowTexts(text, rows, texts, sentRows);
      sending = RowsToSend{&texts, nullptr, texts.size()};
      answers.assign(sending.rows, nullptr);
      ownFailed = false;
      if (sending.rows == 0) return;
      x = sendRows(sending, 0, RowsWay::Together, transaction, false, answers, ownFailed);
    }
  }
  const bool allRan =
      !ownFailed && std::all_of(answers.begin(), answers.end(), [](const PGresult* r) { return ranWell(r); });
  if (!allRan && !endedEarly(x)) {
    if (isTracing()) trace("// a row of the set failed: the rows run one by one");
    // Nothing of the rows stays: the server ended their transaction, or the savepoint goes.
    clearAll();
    if (!undo(kRowsUndo, x)) {
      // Reported below.
    } else if (held && !manualCommit) {
      // Each row runs again as it would alone, in a read-only transaction of its own.
      work.reset();
      std::vector<SQLULEN> apart;
      for (const std::size_t k : sentRows) apart.push_back(rows[k]);
      std::vector<RowOutcome> apartOutcomes;
      Statement::executeParameterRows(text, apart, apartOutcomes);
      for (std::size_t k = 0; k < sentRows.size() && k < apartOutcomes.size(); ++k)
        outcomes[sentRows[k]] = apartOutcomes[k];
      return;
    } else if (!transaction) {
      ownFailed = false;
      x = sendRows(sending, 0, RowsWay::ApartOnTheirOwn, false, false, answers, ownFailed);
    } else {
      // Behind a savepoint each; a failed row goes back to its savepoint and the rows after it,
      // which the failure stopped, go again.
      for (std::size_t from = 0; from < sending.rows;) {
        ownFailed = false;
        x = sendRows(sending, from, RowsWay::ApartBehindSavepoints, true, false, answers, ownFailed);
        if (endedEarly(x)) break;
        std::size_t failedAt = from;
        while (failedAt < sending.rows && ranWell(answers[failedAt])) ++failedAt;
        if (failedAt >= sending.rows || !undo(kRowUndo, x)) break;
        from = failedAt + 1;
      }
    }
  }
  if (logging) {
    for (const std::string& rowText : texts) logLongQuery(rowText);
  }
  const std::size_t lastAnswered = recordRowOutcomes(x, answers, rows, sentRows, clientTransaction, outcomes);
  if (lastAnswered != sentRows.size()) keepRowsResults(answers, sentRows, lastAnswered, clientTransaction, outcomes);
  const bool succeeded =
      std::none_of(outcomes.begin(), outcomes.end(), [](const RowOutcome& o) { return failed(o.rc); });
  work->finish(succeeded ? SQL_SUCCESS : SQL_ERROR, [] { return false; });
}

std::size_t PostgresStatement::recordRowOutcomes(const Exchange& x, const std::vector<PGresult*>& answers,
                                                 const std::vector<SQLULEN>& rows,
                                                 const std::vector<std::size_t>& sentRows, bool transaction,
                                                 std::vector<RowOutcome>& outcomes) {
  const std::size_t count = sentRows.size();
  if (!x.refusal.empty()) {
    getDiagnosticHeader().postDiagnostic("HY000", 0, x.refusal.c_str(), -1, -1);
    return count;
  }
  PostgresConnection* connection = postgresConnection();
  if (x.linkLost || x.abandoned) {
    if (transaction)
      connection->setTransactionLost(true);
    else
      connection->forgetTransaction();
  }
  bool lostReported = false;
  std::size_t lastAnswered = count;
  for (std::size_t i = 0; i < count; ++i) {
    PGresult* result = answers[i];
    RowOutcome& outcome = outcomes[sentRows[i]];
    if (ranWell(result)) {
      const char* touched = PQcmdTuples(result);
      outcome = RowOutcome{SQL_SUCCESS, PQnfields(result) == 0 && touched && *touched ? std::atoll(touched) : -1};
      lastAnswered = i;
      continue;
    }
    const char* state = result != nullptr ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    if (x.interrupt != Exchange::Interrupt::None &&
        (result == nullptr || state == nullptr || std::string_view(state) == "57014" ||
         std::string_view(state) == "25P02")) {
      // What SQLCancel or the query timeout stopped (the rows after it with it, when they ran as one).
      if (!lostReported) (void)postInterrupted(x);
      lostReported = true;
      continue;
    }
    if (result == nullptr) {
      // The link failed before this row's answer: it may or may not have taken effect.
      if (!lostReported)
        getDiagnosticHeader().postDiagnostic("08S01", 0, transaction ? kTransactionLostMessage : kLostAfterSending, -1,
                                             -1);
      lostReported = true;
      continue;
    }
    std::string message = PQresultErrorMessage(result);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) message.pop_back();
    getDiagnosticHeader().postDiagnostic(state && std::strlen(state) == 5 ? state : "HY000", 0, message.c_str(), -1,
                                         static_cast<SQLLEN>(rows[sentRows[i]]) + 1, DiagnosticOrigin::Server);
  }
  bool warned = false;
  for (const auto& warning : connection->takeServerWarnings()) {
    getDiagnosticHeader().postDiagnostic(warning.sqlState.c_str(), 0, warning.message.c_str(), -1, -1,
                                         DiagnosticOrigin::Server);
    warned = true;
  }
  if (warned && lastAnswered != count) outcomes[sentRows[lastAnswered]].rc = SQL_SUCCESS_WITH_INFO;
  return lastAnswered;
}

void PostgresStatement::keepRowsResults(std::vector<PGresult*>& answers, const std::vector<std::size_t>& sentRows,
                                        std::size_t lastAnswered, bool transaction, std::vector<RowOutcome>& outcomes) {
  // Answers with rows are each row's own result, kept for the end of the set.
  bool kept = false;
  for (std::size_t i = 0; i < sentRows.size(); ++i) {
    PGresult*& answer = answers[i];
    if (answer == nullptr || PQnfields(answer) == 0 || failed(outcomes[sentRows[i]].rc)) continue;
    rowResults_.results.push_back(answer);
    answer = nullptr;
    kept = true;
  }
  if (kept) return;
  // The last row leaves its result, as a run row by row does.
  if (lastAnswered + 1 != sentRows.size()) return;
  Exchange last;
  last.results.push_back(answers[lastAnswered]);
  answers[lastAnswered] = nullptr;
  results_.start(last, PostgresResultStream::Execution{transaction, getQueryTimeout()});
  std::unique_ptr<PostgresRecordset> recordset{new (std::nothrow) PostgresRecordset(this)};
  if (recordset == nullptr || describeResult() != SQL_SUCCESS) {
    if (recordset == nullptr) getDiagnosticHeader().postDiagnostic("HY001", 0, "", -1, -1);
    outcomes[sentRows[lastAnswered]].rc = SQL_ERROR;
    return;
  }
  setResultSet(std::move(recordset));
}

}  // namespace tarnwell
