#include "dialect/ReadOnlyGuard.h"

#include <algorithm>
#include <iterator>

#include "dialect/SqlNameReader.h"
#include "framework/text/TextUtil.h"

namespace tarnwell {

namespace {

// The statements the guard knows and lets through unless something in them is refused, by their first
// word: queries, the statements of prepared statements and cursors, notifications, the session's
// settings and the transaction's statements (those that end a transaction are refused further where
// the driver holds it). Any other first word is refused: the guard does not pass on what it cannot
// read.
constexpr std::string_view kKnownStatements[] = {
    "select",     "values",     "table",  "with",  "show",  "explain", "prepare",  "execute",
    "deallocate", "declare",    "fetch",  "move",  "close", "listen",  "unlisten", "notify",
    "load",       "checkpoint", "set",    "reset", "begin", "start",   "discard",  "savepoint",
    "release",    "rollback",   "commit", "end",   "abort"};
// The words of an ODBC escape after its "{" that a driver turns into nothing the server reads as a
// statement's word: an outer join's braces, a scalar function's keyword (its name follows).
constexpr std::string_view kEscapeKeywords[] = {"oj", "fn"};
// Statements that change rows from inside another one.
constexpr std::string_view kChangingSubstatements[] = {"insert", "update", "delete", "merge"};
// Statements that end the transaction the repeater holds (ROLLBACK and PREPARE are read further).
constexpr std::string_view kEndingStatements[] = {"commit", "end", "abort"};
// Statements that may set the session's (or the transaction's) read-only mode.
constexpr std::string_view kSessionStatements[] = {"set", "reset", "begin", "start", "discard"};
// Names by which such a statement lifts read-only mode or changes how this guard reads texts.
constexpr std::string_view kGuardedSettings[] = {"default_transaction_read_only", "transaction_read_only", "all",
                                                 "standard_conforming_strings"};
// Statements whose INTO makes a table.
constexpr std::string_view kQueryStatements[] = {"select", "with", "values", "table"};
// Functions that write, or run SQL that no guard can see.
constexpr std::string_view kRefusedFunctions[] = {
    "set_config", "lo_create", "lo_creat", "lo_import", "lo_export", "lo_from_bytea", "lo_put", "lo_unlink", "lowrite",
    "lo_truncate", "lo_truncate64", "query_to_xml", "query_to_xmlschema", "query_to_xml_and_xmlschema", "ts_stat",
    "ts_rewrite",
    // What these change is kept whatever becomes of the transaction that called them: replication
    // slots and origins, WAL, the server's processes, configuration, logs, statistics and backups,
    // session-level advisory locks, index summaries, and (adminpack) the server's files.
    "pg_create_physical_replication_slot", "pg_create_logical_replication_slot", "pg_drop_replication_slot",
    "pg_copy_physical_replication_slot", "pg_copy_logical_replication_slot", "pg_replication_slot_advance",
    "pg_logical_slot_get_changes", "pg_logical_slot_get_binary_changes", "pg_replication_origin_create",
    "pg_replication_origin_drop", "pg_replication_origin_advance", "pg_replication_origin_session_setup",
    "pg_replication_origin_session_reset", "pg_replication_origin_xact_setup", "pg_replication_origin_xact_reset",
    "pg_logical_emit_message", "pg_switch_wal", "pg_switch_xlog", "pg_create_restore_point", "pg_backup_start",
    "pg_backup_stop", "pg_start_backup", "pg_stop_backup", "pg_promote", "pg_wal_replay_pause", "pg_wal_replay_resume",
    "pg_xlog_replay_pause", "pg_xlog_replay_resume", "pg_cancel_backend", "pg_terminate_backend", "pg_reload_conf",
    "pg_rotate_logfile", "pg_rotate_logfile_old", "pg_log_backend_memory_contexts", "pg_stat_statements_reset",
    "pg_advisory_lock", "pg_advisory_lock_shared", "pg_try_advisory_lock", "pg_try_advisory_lock_shared",
    "brin_summarize_range", "brin_summarize_new_values", "brin_desummarize_range", "gin_clean_pending_list",
    "pg_file_write", "pg_file_rename", "pg_file_unlink", "pg_file_sync"};
// Families of such functions, by the beginning of their names: dblink's, and the resets of the
// server's statistics.
constexpr std::string_view kRefusedFunctionPrefixes[] = {"dblink", "pg_stat_reset"};
// EXPLAIN's words before the statement it explains.
constexpr std::string_view kExplainWords[] = {"analyze", "analyse", "verbose"};

// Words that may follow a common table expression's closing parenthesis before the next one or the
// main statement.
constexpr std::string_view kCommonTableWords[] = {"as", "not", "materialized", "search", "cycle"};

template <std::size_t N>
[[nodiscard]] bool isOneOf(std::string_view word, const std::string_view (&words)[N]) noexcept {
  return std::any_of(std::begin(words), std::end(words), [&](std::string_view w) { return equalsNoCase(word, w); });
}

// The statement and the function that send a notification, at the commit of their transaction.
[[nodiscard]] bool isNotification(std::string_view name) noexcept {
  return equalsNoCase(name, "notify") || equalsNoCase(name, "pg_notify");
}

[[nodiscard]] bool isRefusedFunction(std::string_view name) noexcept {
  return isOneOf(name, kRefusedFunctions) ||
         std::any_of(std::begin(kRefusedFunctionPrefixes), std::end(kRefusedFunctionPrefixes),
                     [&](std::string_view prefix) {
                       return name.size() >= prefix.size() && equalsNoCase(name.substr(0, prefix.size()), prefix);
                     });
}

class Classifier {
 public:
  Classifier(std::string_view text, SqlTextRules rules, bool holdsTransactions, bool committed) noexcept
      : scanner_(text, rules), holdsTransactions_(holdsTransactions), committed_(committed) {}

  [[nodiscard]] bool refuses() noexcept {
    SqlToken t;
    while (scanner_.next(t)) {
      if (!t.isSignificant()) continue;
      if (step(t)) return true;
    }
    return endsStatementAsChange();
  }

 private:
  // Where the current statement is: at its first word, in its body, or in the words of ROLLBACK,
  // EXPLAIN or PREPARE that decide how the rest is read.
  enum class Phase : std::uint8_t { Start, Body, Rollback, Explain, ExplainOptions, Prepare, PrepareHead };

  // One significant token; true as soon as the text is known to be refused.
  [[nodiscard]] bool step(const SqlToken& t) noexcept {
    // The braces of ODBC escapes, and a "}" that closes nothing, are stripped or rewritten by the
    // driver that processes the escapes (psqlODBC drops a stray "}"): they count for nothing here.
    // The escape's own words do not either, but a call escape runs a procedure.
    if (t.isSymbol('{') || t.isSymbol('}')) {
      escapeOpened_ = t.isSymbol('{');
      return false;
    }
    if (escapeOpened_) {
      // {?= call ...}: the marker and "=" of the value the call returns.
      if (t.kind == SqlTokenKind::Marker || t.isSymbol('=')) return false;
      escapeOpened_ = false;
      if (t.kind == SqlTokenKind::Word) {
        const std::string_view word = scanner_.textOf(t);
        if (equalsNoCase(word, "call")) return true;
        if (isOneOf(word, kEscapeKeywords)) return false;
      }
    }
    // A word right after "(" opens a statement of its own unless a "(" follows: then it is a call.
    if (!openingWord_.empty()) {
      if (!t.isSymbol('(') && isOneOf(openingWord_, kChangingSubstatements)) return true;
      openingWord_ = {};
    }
    if (t.isSymbol(';')) {
      if (endsStatementAsChange()) return true;
      startStatement();
      return false;
    }
    std::string_view name;
    if (names_.readName(scanner_, t, name) && (isRefusedFunction(name) || (committed_ && isNotification(name))) &&
        SqlNameReader::nextIsOpeningParenthesis(scanner_, t))
      return true;
    switch (phase_) {
      case Phase::Start: return stepAtStart(t, name);
      case Phase::Rollback:
        // ROLLBACK [WORK | TRANSACTION] TO [SAVEPOINT] name keeps the transaction; every other
        // ROLLBACK ends it.
        if (t.kind == SqlTokenKind::Word && (equalsNoCase(name, "work") || equalsNoCase(name, "transaction")))
          return false;
        if (t.kind != SqlTokenKind::Word || !equalsNoCase(name, "to")) return true;
        phase_ = Phase::Body;
        return false;
      case Phase::Explain:
        if (t.isSymbol('(')) {
          phase_ = Phase::ExplainOptions;
          optionsDepth_ = depth_;
          ++depth_;
          return false;
        }
        if (t.kind == SqlTokenKind::Word && isOneOf(name, kExplainWords)) return false;
        phase_ = Phase::Start;
        return stepAtStart(t, name);
      case Phase::ExplainOptions:
        track(t);
        if (t.isSymbol(')') && depth_ == optionsDepth_) phase_ = Phase::Start;
        return false;
      case Phase::PrepareHead:
        if (holdsTransactions_ && t.kind == SqlTokenKind::Word && equalsNoCase(name, "transaction")) return true;
        phase_ = Phase::Prepare;
        [[fallthrough]];
      case Phase::Prepare:
        // PREPARE name [(types)] AS statement: the statement is read as one of its own.
        track(t);
        if (depth_ == 0 && t.kind == SqlTokenKind::Word && equalsNoCase(name, "as")) phase_ = Phase::Start;
        return false;
      case Phase::Body: return stepInBody(t, name);
    }
    return false;
  }

  // The first significant token of a statement.
  [[nodiscard]] bool stepAtStart(const SqlToken& t, std::string_view name) noexcept {
    // Opening parentheses come before it (the braces of escapes were passed over in step()).
    if (t.isSymbol('(')) {
      ++depth_;
      afterOpen_ = true;
      return false;
    }
    phase_ = Phase::Body;
    // Only a plain word begins a statement the guard knows.
    if (t.kind != SqlTokenKind::Word) return true;
    afterOpen_ = afterClose_ = false;
    if (!isOneOf(name, kKnownStatements)) return true;
    if (holdsTransactions_ && isOneOf(name, kEndingStatements)) return true;
    if (committed_ && isNotification(name)) return true;
    if (holdsTransactions_ && equalsNoCase(name, "rollback")) {
      phase_ = Phase::Rollback;
      return false;
    }
    if (equalsNoCase(name, "prepare")) {
      phase_ = Phase::PrepareHead;
      return false;
    }
    if (equalsNoCase(name, "explain")) {
      phase_ = Phase::Explain;
      return false;
    }
    withClause_ = equalsNoCase(name, "with");
    query_ = isOneOf(name, kQueryStatements);
    sessionStatement_ = isOneOf(name, kSessionStatements);
    previousWord_ = name;
    return false;
  }

  [[nodiscard]] bool stepInBody(const SqlToken& t, std::string_view name) noexcept {
    if (t.isSymbol('(') || t.isSymbol(')')) {
      track(t);
      return false;
    }
    if (t.kind != SqlTokenKind::Word) {
      // A setting may be named in quotes too.
      if (sessionStatement_ && !name.empty() && isOneOf(name, kGuardedSettings)) return true;
      afterOpen_ = afterClose_ = false;
      previousWord_ = {};
      return false;
    }
    const bool wasAfterOpen = afterOpen_;
    const bool wasAfterClose = afterClose_;
    afterOpen_ = afterClose_ = false;
    if (sessionStatement_) {
      if (isOneOf(name, kGuardedSettings) || (equalsNoCase(name, "write") && equalsNoCase(previousWord_, "read")))
        return true;
      previousWord_ = name;
    }
    // At any depth: (SELECT ... INTO t ...) makes the table as well.
    if (query_ && equalsNoCase(name, "into")) return true;
    if (wasAfterOpen) {
      openingWord_ = name;
    } else if (withClause_ && depth_ == 0 && wasAfterClose && !isOneOf(name, kCommonTableWords)) {
      // The main statement of WITH ... decides.
      withClause_ = false;
      if (isOneOf(name, kChangingSubstatements)) return true;
    }
    return false;
  }

  // Parentheses: their depth, and whether the last token opened or closed one at the outer level.
  void track(const SqlToken& t) noexcept {
    if (t.isSymbol('(')) {
      ++depth_;
      afterOpen_ = true;
      afterClose_ = false;
    } else if (t.isSymbol(')')) {
      if (depth_ > 0) --depth_;
      afterOpen_ = false;
      afterClose_ = depth_ == 0;
    } else {
      afterOpen_ = afterClose_ = false;
    }
  }

  // At ";" or the end of the text: a bare ROLLBACK, or a changing word that opened a parenthesis
  // last.
  [[nodiscard]] bool endsStatementAsChange() const noexcept {
    return phase_ == Phase::Rollback || isOneOf(openingWord_, kChangingSubstatements);
  }

  void startStatement() noexcept {
    phase_ = Phase::Start;
    escapeOpened_ = false;
    withClause_ = sessionStatement_ = query_ = false;
    afterOpen_ = afterClose_ = false;
    depth_ = 0;
    openingWord_ = {};
    previousWord_ = {};
  }

  SqlTextScanner scanner_;
  const bool holdsTransactions_;
  const bool committed_;
  Phase phase_ = Phase::Start;
  bool withClause_ = false;
  bool sessionStatement_ = false;
  bool query_ = false;
  bool afterOpen_ = false;
  bool afterClose_ = false;
  // The last significant token opened an ODBC escape ("{", or "{?" and "{?=").
  bool escapeOpened_ = false;
  int depth_ = 0;
  int optionsDepth_ = 0;
  std::string_view openingWord_;
  std::string_view previousWord_;
  SqlNameReader names_;
};

}  // namespace

bool readOnlyGuardRefuses(std::string_view text, SqlTextRules rules, bool holdsTransactions, bool committed) noexcept {
  return Classifier(text, rules, holdsTransactions, committed).refuses();
}

}  // namespace tarnwell
