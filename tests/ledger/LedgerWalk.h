#pragma once
// Runs a list of steps on a fresh connection and fresh tables, judging each step's answer against the
// model and, after each step, what landed (read as the superuser) against the rows the model says every
// other session sees. The first step that differs ends the walk; `shrink` then leaves out steps for as
// long as the walk still fails the same way.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ledger/LedgerClient.h"
#include "ledger/LedgerDifferences.h"
#include "ledger/LedgerModel.h"
#include "ledger/LedgerServer.h"
#include "ledger/LedgerStepWatch.h"

namespace tarnwell::test::ledger {

struct WalkSettings {
  Mode mode;
  std::string dsn;
  std::string user;
  std::string password;
  // The role the data source's initial SQL sets (SET ROLE): who the session is after any reset.
  std::string initRole;
  // Each step is written to standard error before it runs (to find the step of a crash or a hang).
  bool trace = false;
  // A shell command that restarts the server, for the fault steps that restart it (none: those end
  // the client's session instead).
  std::string restartCommand;
  // How long a step may take (a restart of the server included) before the walk ends as hung.
  int stepSeconds = 120;
};

struct WalkResult {
  bool failed = false;
  std::size_t failedAt = 0;          // the position in the list of the step that failed
  std::string failure;               // what the model expected and what came back
  std::string signature;             // the failing step's kind and what about it differed
  std::vector<std::string> answers;  // per step run: what came back ("passed over" for a step not run)
  int stepsRun = 0;
};

class LedgerWalk {
 public:
  LedgerWalk(const WalkSettings& settings, LedgerServer& server);

  WalkResult run(const std::vector<Step>& steps);
  // The differences of the mode from the model that the runs met, and how often.
  const std::map<std::string, int>& differencesMet() const { return met_; }
  // The faults the runs met, by how the client's step came out of them, and how often.
  const std::map<std::string, int>& faultsMet() const { return faultsMet_; }

  // The shortest list found that fails as `failing` did, with the positions its steps had in `steps`;
  // it stops looking after `maxRuns` runs or `maxSeconds`, with the shortest list found by then.
  std::vector<std::size_t> shrink(const std::vector<Step>& steps, const WalkResult& failing, WalkResult& last,
                                  int maxRuns = 200, int maxSeconds = 45);

 private:
  struct Stream {
    bool open = false;
    std::vector<std::vector<std::string>> rows;
    std::size_t position = 0;
    std::size_t failsAt = SIZE_MAX;
    // The session ended while the stream was open: the rows read off the link before it are there,
    // and a fetch may end with the lost link instead of the next row.
    bool inDoubt = false;
  };

  // Each returns "" when the step went as the model says, or what differed; `answer` says what came back.
  std::string runStep(const Step& step, std::string& answer);
  // Whether the step runs now (a step whose need is not met, or that the mode leaves out, is passed over).
  bool applicableToModel(const Step& step) const;
  std::string insert(const Step& step, std::string& answer);
  std::string autoInsert(const Step& step, std::string& answer);
  std::string severalInserts(const Step& step, std::string& answer);
  std::string badText(const Step& step, std::string& answer);
  std::string streamOpen(const Step& step, std::string& answer);
  std::string streamFetch(const Step& step, std::string& answer);
  std::string savepointStep(const Step& step, std::string& answer);
  std::string savepointCommand(const Step& step, std::string& answer);
  std::string setTransaction(const Step& step, std::string& answer);
  std::string probe(const Step& step, std::string& answer);
  std::string endTran(const Step& step, std::string& answer);
  std::string endText(const Step& step, std::string& answer);
  std::string catalog(const Step& step, std::string& answer);
  std::string deadlock(const Step& step, std::string& answer);
  std::string conflict(const Step& step, std::string& answer);
  std::string doBlock(const Step& step, std::string& answer);
  std::string discard(const Step& step, std::string& answer);
  // A text of DEALLOCATE ALL or DISCARD ALL that the repeater refuses before sending anything of it.
  std::string deallocationRefused(const Step& step, const std::string& text, std::string& answer);
  // The text the step sends, where a transaction lost in sight is to refuse it; none for a step the
  // walk passes over there.
  std::optional<std::string> lostText(const Step& step) const;
  std::string roleReset(const Step& step, std::string& answer);
  // --- faults ------------------------------------------------------------------------------------
  // The server ends the client's session while it is idle (Sever).
  std::string sever(const Step& step, std::string& answer);
  // `step` with the session ended `delayMicros` into it (SeverDuring): it answers as the model says
  // (it ran before the end, or went to a new session), or with the lost link, where what it did may
  // or may not have landed as its answer says.
  std::string underFault(const Step& step, int delayMicros, std::string& answer);
  // The step answered with the lost link: the model from `before`, what landed read back.
  std::string lostUnderStep(const Step& step, const LedgerModel& before, const LedgerModel& normal,
                            const CallResult& last, const std::vector<SQLUSMALLINT>& statuses, std::string& answer);
  // The session is gone (the step before it answered): what it took, as the driver tells it.
  std::string sessionEnded(std::string& answer);
  // The repeater's connection after its link was lost: the next statement answers 08S01, and the
  // client connects anew, as a pool does.
  std::string reconnect(std::string& answer);
  // A transaction lost with the link refuses every statement with 08S01: the step as such a statement,
  // or nothing when it is not one.
  std::optional<std::string> lostWithLinkStep(const Step& step, std::string& answer);
  // Whether `result` tells of the lost link: 08S01, or on the repeater psqlODBC's own records of it.
  bool metLostLink(const CallResult& result);
  // Where a fault now would leave the model unable to tell what the driver keeps: it is passed over.
  bool faultInDoubt() const;
  std::string checkLanded();
  // judge(), telling the model of a statement that succeeded.
  std::string expect(const CallResult& result, const std::vector<std::string>& states);

  // Runs a text on the step's handle, with `values` bound to its markers as the mode's road binds them.
  Execution runText(const Step& step, const std::string& text, const std::vector<std::vector<Value>>& values = {});
  // A text of the client's went to the driver and was answered with `result`.
  void textSent(const CallResult& result);
  std::vector<Value> rowValues(const LedgerRow& row, bool atExecution) const;
  std::string accountUpdate(const Step& step, int account, Execution& out);
  void noteDifference(Difference what);

  WalkSettings settings_;
  LedgerServer& server_;
  Differences differences_;
  LedgerModel model_;
  LedgerClient client_;
  Stream stream_;
  // The transaction (its number) that the client's SAVEPOINT opened: a SET TRANSACTION in it may run
  // behind psqlODBC's savepoint or not, and either answer is taken there.
  int savepointOpened_ = -1;
  // The transaction (its number) in which only the client's savepoint commands have run, and how many
  // statements it held after the last of them: psqlODBC may have set no savepoint of its own yet.
  std::pair<int, int> savepointsOnly_ = {-1, 0};
  // Likewise the transaction (autocommit off) in which only SET TRANSACTION statements have run: the
  // repeater begins it anew with them all as its first text, where another level takes.
  std::pair<int, int> settingsOnly_ = {-1, 0};
  std::map<std::string, int> met_;
  // A SeverDuring step armed the fault for the next step that runs: its delay in microseconds.
  std::optional<int> armed_;
  std::map<std::string, int> faultsMet_;
  LedgerStepWatch watch_;
};

// Whether a call's answer is what the model says: success when `states` is empty, a failure with one of
// the SQLSTATEs (by prefix) otherwise, any failure for {"*"}. "" when it is, else what differed.
std::string judge(const CallResult& result, const std::vector<std::string>& states);

}  // namespace tarnwell::test::ledger
