// The rows of a parameter set on a PostgreSQL statement, in one round trip (libpq's pipeline mode).
//
// A text the server can take with parameters is parsed once and each row's values are bound to it
// beside the text, as a single execution's are; other texts (ServerPrepare=No, a value that must be
// a literal, the query log on) go as one literal text per row. Either way the rows go together first,
// as one transaction of the server's outside the client's, or inside it as one text around which the
// session's transaction puts what it puts around any text, so that they all take effect or none
// does. When a row fails, they run again apart: outside a transaction each row on its own (a sync
// after each); inside one each as a text of its own, behind the savepoint the row before it left, a
// failed row undone by the transaction and the rows after it sent again, so that the failing rows are
// found and the others take effect as they would alone, and the client's transaction goes on.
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

Exchange PostgresStatement::sendRows(const RowsToSend& rows, std::size_t first, RowsWay way,
                                     const Surround* firstAround, const Surround* laterAround,
                                     std::vector<PGresult*>& answers, bool& ownFailed) {
  PostgresSession& session = postgresConnection()->session();
  PGconn* conn = session.conn();
  // What each command of the pipeline is: a row (its index) or one of the driver's own (-1).
  std::vector<std::ptrdiff_t> commands;
  commands.reserve(rows.count() * 3 + 8);
  std::vector<const char*> pointers(rows.values != nullptr ? rows.values->markers : 0);
  // The set of forms the unnamed statement was last parsed for; none yet.
  std::size_t parsedSet = SIZE_MAX;
  auto own = [&](const char* text) {
    commands.push_back(-1);
    // The driver's own statement takes the unnamed statement's place.
    parsedSet = SIZE_MAX;
    return PQsendQueryParams(conn, text, 0, nullptr, nullptr, nullptr, nullptr, 0) != 0;
  };
  auto ahead = [&](const Surround* around) {
    for (std::size_t k = 0; around != nullptr && k < around->aheadCount; ++k)
      if (!own(around->ahead[k])) return false;
    return true;
  };
  auto tail = [&](const Surround* around) {
    for (std::size_t k = 0; around != nullptr && k < around->tailCount; ++k)
      if (!own(around->tail[k])) return false;
    return true;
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
    if (way == RowsWay::Together) {
      if (!ahead(firstAround)) return syncs;
      for (std::size_t i = first; i < rows.count(); ++i)
        if (!row(i)) return syncs;
      if (!tail(firstAround)) return syncs;
      return PQpipelineSync(conn) != 0 ? syncs + 1 : syncs;
    }
    for (std::size_t i = first; i < rows.count(); ++i) {
      if (way == RowsWay::ApartOnTheirOwn) {
        // Each row its own transaction: a failure ends its own alone.
        if (!row(i) || PQpipelineSync(conn) == 0) return syncs;
        ++syncs;
        continue;
      }
      const Surround* around = i == first ? firstAround : laterAround;
      if (!ahead(around) || !row(i) || !tail(around)) return syncs;
    }
    if (way == RowsWay::ApartInTransaction) return PQpipelineSync(conn) != 0 ? syncs + 1 : syncs;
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
  const TextShape& shape = shapeOf(text);
  if (!shape.loneBatchable) {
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
  const bool driverTransaction = held && !manualCommit;
  std::optional<ReadOnlyTransaction::Work> work;
  work.emplace(connection->readOnlyTransaction(), &results_, true);
  const PostgresConnection::ReadOnlyLimits readOnlyLimits(*connection, limits);
  if (connection->prepareLink(getDiagnosticHeader(), this, limits.deadlineUSec) != SQL_SUCCESS) return;
  SessionTransaction& transaction = connection->transaction();
  if (held && failed(beginReadOnlyWork(*work))) return;
  transaction.settle(SessionTransaction::Kind::Work, limits);
  SessionTransaction::RowsPlan plan = transaction.planRows(shape, text, manualCommit, driverTransaction);
  // Outside any transaction the rows go together as one transaction of the server's, and each on its
  // own when one fails.
  const bool inTransaction = driverTransaction || plan.first.clientTransaction;
  const bool clientTransaction = !driverTransaction && plan.first.clientTransaction;
  if (isTracing() && plan.first.begins) trace("// autocommit off: transaction begun");
  (void)connection->takeServerWarnings();
  const bool logging = connection->isQueryLogOn();
  if (logging) startQueryTimer();

  std::vector<PGresult*> answers(sending.rows, nullptr);
  const ClearedResults clearAnswers{answers};
  // Rows that ran well but went back with the whole transaction (a deadlock of a later row).
  std::vector<std::size_t> rolledBack;
  auto clearAll = [&] {
    for (PGresult*& answer : answers) {
      PQclear(answer);
      answer = nullptr;
    }
  };
  // The first failure among the answers from `from` on: its index (the count when none) and SQLSTATE.
  auto firstFailed = [&](std::size_t from, std::string& state) {
    std::size_t at = from;
    while (at < sending.rows && ranWell(answers[at])) ++at;
    state.clear();
    if (at < sending.rows && answers[at] != nullptr) {
      const char* field = PQresultErrorField(answers[at], PG_DIAG_SQLSTATE);
      if (field != nullptr) state = field;
    }
    return at;
  };
  bool ownFailed = false;
  // How the rows last went, for what the server committed of them should that run end early.
  RowsWay lastWay = RowsWay::Together;
  Exchange x = sendRows(sending, 0, RowsWay::Together, &plan.first.surround, nullptr, answers, ownFailed);
  const bool answered = std::any_of(answers.begin(), answers.end(), [](const PGresult* r) { return r != nullptr; });
  if (sending.values != nullptr && ownFailed && !answered && !endedEarly(x)) {
    // The server could not take the text with parameters (a type it could not settle): the rows'
    // literals tell it what it needs.
    if (isTracing()) trace("// the server refused the parameters: literals instead");
    if (!driverTransaction) (void)transaction.ran(plan.first, x, true, {}, limits);
    sentRows.clear();
    buildRowTexts(text, rows, texts, sentRows);
    sending = RowsToSend{&texts, nullptr, texts.size()};
    answers.assign(sending.rows, nullptr);
    ownFailed = false;
    if (sending.rows == 0) return;
    plan = transaction.planRows(shape, text, manualCommit, driverTransaction);
    x = sendRows(sending, 0, RowsWay::Together, &plan.first.surround, nullptr, answers, ownFailed);
  }
  std::string failedState;
  const bool allRan = !ownFailed && firstFailed(0, failedState) == sending.rows;
  if (allRan || endedEarly(x)) {
    if (!driverTransaction && !endedEarly(x)) (void)transaction.ran(plan.first, x, false, {}, limits);
  } else {
    if (isTracing()) trace("// a row of the set failed: the rows run one by one");
    // Nothing of the rows stays: the server ended their transaction, or the transaction goes back.
    const SessionTransaction::Undo undo = driverTransaction ? SessionTransaction::Undo::OnlyTheText
                                                            : transaction.ran(plan.first, x, true, failedState, limits);
    clearAll();
    if (driverTransaction) {
      // Each row runs again as it would alone, in a read-only transaction of its own.
      work.reset();
      std::vector<SQLULEN> apart;
      for (const std::size_t k : sentRows) apart.push_back(rows[k]);
      std::vector<RowOutcome> apartOutcomes;
      Statement::executeParameterRows(text, apart, apartOutcomes);
      for (std::size_t k = 0; k < sentRows.size() && k < apartOutcomes.size(); ++k)
        outcomes[sentRows[k]] = apartOutcomes[k];
      return;
    }
    if (undo == SessionTransaction::Undo::NotPossible) {
      // The transaction cannot go on: nothing of the rows ran, and the server says why.
      x.refusal = "The rows of the parameter set could not be undone; the transaction can only be ended";
    } else if (!inTransaction || (!transaction.open() && !manualCommit)) {
      ownFailed = false;
      lastWay = RowsWay::ApartOnTheirOwn;
      x = sendRows(sending, 0, RowsWay::ApartOnTheirOwn, nullptr, nullptr, answers, ownFailed);
    } else {
      // Each row a text of its own; a failed row is undone and the rows after it, which the failure
      // stopped, go again.
      for (std::size_t from = 0; from < sending.rows;) {
        ownFailed = false;
        plan = transaction.planRows(shape, text, manualCommit, false);
        x = sendRows(sending, from, RowsWay::ApartInTransaction, &plan.first.surround, &plan.later.surround, answers,
                     ownFailed);
        if (endedEarly(x)) break;
        std::size_t failedAt = firstFailed(from, failedState);
        if (ownFailed && failedAt > from && failedAt < sending.rows && answers[failedAt] == nullptr) {
          // A row's tail failed after the row: the row goes back with it.
          --failedAt;
          PQclear(answers[failedAt]);
          answers[failedAt] = nullptr;
        }
        const bool rowFailed = failedAt < sending.rows;
        const SessionTransaction::Undo rowUndo =
            transaction.rowsRan(plan, failedAt - from, rowFailed, failedState, limits);
        if (!rowFailed) break;
        if (rowUndo == SessionTransaction::Undo::WholeTransaction) {
          // What ran before it in the transaction went back with it, these rows too.
          for (std::size_t k = 0; k < failedAt; ++k)
            if (ranWell(answers[k])) rolledBack.push_back(k);
        }
        if (rowUndo == SessionTransaction::Undo::NotPossible) break;
        from = failedAt + 1;
      }
    }
  }
  if (logging) {
    for (const std::string& rowText : texts) logLongQuery(rowText);
  }
  if (endedEarly(x) && x.refusal.empty()) {
    // A row that ran well stands only once the server committed it: outside a transaction, when
    // its unit's sync came back (the set sent together fails or stands as one); inside the
    // client's transaction a lost link takes every row with the transaction. The others did not
    // take effect, or may not have: none of them is reported as kept.
    const bool lost = x.linkLost || x.abandoned;
    std::size_t committed = sending.rows;
    if (clientTransaction && lost) {
      committed = 0;
    } else if (!inTransaction) {
      const bool wholeSet = x.syncs > 0 && !ownFailed && firstFailed(0, failedState) == sending.rows;
      committed = lastWay == RowsWay::Together ? (wholeSet ? sending.rows : 0) : std::min(x.syncs, sending.rows);
    }
    for (std::size_t i = committed; i < sending.rows; ++i) {
      if (!ranWell(answers[i])) continue;
      PQclear(answers[i]);
      answers[i] = nullptr;
    }
  }
  // A transaction the set began itself (autocommit off) held nothing else: a lost link leaves none
  // open, as for a single statement.
  const LostLinkTakes takes = !clientTransaction  ? LostLinkTakes::TheRows
                              : plan.first.begins ? LostLinkTakes::TheSetsTransaction
                                                  : LostLinkTakes::TheClientsTransaction;
  const std::size_t lastAnswered = recordRowOutcomes(x, answers, rows, sentRows, takes, outcomes);
  for (const std::size_t k : rolledBack) {
    outcomes[sentRows[k]] = RowOutcome{SQL_ERROR, -1};
    getDiagnosticHeader().postDiagnostic(
        "40001", 0,
        "The row ran, but went back with the whole transaction when a later row of the set met a deadlock or "
        "serialization failure",
        -1, static_cast<SQLLEN>(rows[sentRows[k]]) + 1);
  }
  if (lastAnswered != sentRows.size()) keepRowsResults(answers, sentRows, lastAnswered, clientTransaction, outcomes);
  const bool succeeded =
      std::none_of(outcomes.begin(), outcomes.end(), [](const RowOutcome& o) { return failed(o.rc); });
  work->finish(succeeded ? SQL_SUCCESS : SQL_ERROR, [] { return false; });
}

std::size_t PostgresStatement::recordRowOutcomes(const Exchange& x, const std::vector<PGresult*>& answers,
                                                 const std::vector<SQLULEN>& rows,
                                                 const std::vector<std::size_t>& sentRows, LostLinkTakes takes,
                                                 std::vector<RowOutcome>& outcomes) {
  const std::size_t count = sentRows.size();
  if (!x.refusal.empty()) {
    getDiagnosticHeader().postDiagnostic("HY000", 0, x.refusal.c_str(), -1, -1);
    return count;
  }
  PostgresConnection* connection = postgresConnection();
  const bool lost = x.linkLost || x.abandoned;
  if (lost) connection->linkLost(takes == LostLinkTakes::TheClientsTransaction);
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
    if (result == nullptr && !lost) {
      // The transaction could not go on before this row: it did not run.
      outcome = RowOutcome{SQL_ERROR, -1, false};
      continue;
    }
    if (result == nullptr) {
      // The link failed before this row was committed: it did not take effect, or may have.
      const char* message = kLostAfterSending;
      if (takes == LostLinkTakes::TheClientsTransaction) {
        message = kTransactionLostMessage;
      } else if (takes == LostLinkTakes::TheSetsTransaction) {
        message = kLostNotCommitted;
      } else if (x.endedByServer) {
        message = kRowsNotCommitted;
      }
      if (!lostReported) getDiagnosticHeader().postDiagnostic("08S01", 0, message, -1, -1);
      lostReported = true;
      continue;
    }
    std::string message = PQresultErrorMessage(result);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) message.pop_back();
    const std::string reported(SessionTransaction::reportedState(state != nullptr ? state : ""));
    getDiagnosticHeader().postDiagnostic(reported.size() == 5 ? reported.c_str() : "HY000", 0, message.c_str(), -1,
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
