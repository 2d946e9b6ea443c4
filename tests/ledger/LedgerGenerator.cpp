/*
 * Produces a reproducible list of walk steps from a seed and a mode. A Generator tracks the state
 * it expects the connection to reach: autocommit, an open transaction, whether a statement ran in
 * it, an open stream, live and released savepoints, and account locks. It draws each kind by
 * weights that depend on that state, fills in the step's rows, names and flags, and then updates
 * the state as if the step took. A queue of follow-up kinds can override the weighted draw. When
 * faults are on, a second random engine decides before each step whether a sever step goes in
 * instead.
 */
#include "ledger/LedgerGenerator.h"

#include "ledger/LedgerDifferences.h"

#include <algorithm>
#include <optional>
#include <random>
#include <string>
#include <utility>

namespace tarnwell::test::ledger {
namespace {

// Notes with how often each is chosen: plain ones, ones LATIN1 holds, ones it does not (the euro sign,
// an emoji), one too long for the column, and the empty one.
constexpr std::pair<const char*, int> kNotes[] = {
    {"alpha", 6},
    {"beta gamma", 5},
    {"O'Hara", 2},
    {"caf\xC3\xA9", 3},
    {"na\xC3\xAFve \xC3\xBC"
     "ber",
     2},
    {"\xE2\x82\xAC"
     "uro",
     2},
    {"smile \xF0\x9F\x98\x80", 1},
    {"a note far too long for its column", 1},
    {"", 1},
};
// The notes every database holds and the column takes.
constexpr const char* kSafeNotes[] = {"alpha", "beta gamma", "O'Hara", "caf\xC3\xA9", "plain"};

class Generator {
 public:
  // The fault engine is seeded from the same seed mixed with a constant, so fault draws never
  // consume the step engine's numbers.
  Generator(std::uint64_t seed, const Mode& mode, const std::vector<StepKind>& without, bool faults)
      : random_(seed), faultRandom_(seed ^ 0x9E3779B97F4A7C15ULL), faults_(faults), mode_(mode), without_(without) {
    leaveOutBlockDeallocation_ = Differences(mode).has(Difference::kDeallocationInsideABlockLeftOut);
    // Every commit mode but Manual starts with autocommit on.
    autocommit_ = mode.commit != CommitMode::Manual;
  }

  // A fault gets the first chance each round and counts toward `count`, but it leaves the
  // generator's state alone. The ordinary steps therefore come in the same sequence with faults on
  // or off, only interleaved.
  std::vector<Step> steps(int count) {
    std::vector<Step> out;
    while (static_cast<int>(out.size()) < count) {
      if (faults_) {
        std::optional<Step> fault = nextFault();
        if (fault) {
          out.push_back(*fault);
          continue;
        }
      }
      out.push_back(next());
    }
    return out;
  }

 private:
  // Before a step, now and then: the session ended under the step to come, mostly within the first
  // milliseconds of it (where a short step still runs), or while the client is idle, now and then by
  // a restart of the server.
  std::optional<Step> nextFault() {
    const auto draw = [this](int n) { return static_cast<int>(faultRandom_() % static_cast<std::uint64_t>(n)); };
    // About 9 rounds in 100 yield a fault.
    if (draw(100) >= 9) return std::nullopt;
    Step fault;
    fault.kind = draw(100) < 60 ? StepKind::SeverDuring : StepKind::Sever;
    // SeverDuring takes an offset below 2000 seven times in ten, otherwise below 25000.
    if (fault.kind == StepKind::SeverDuring) fault.count = draw(10) < 7 ? draw(2000) : draw(25000);
    if (fault.kind == StepKind::Sever) fault.flag = draw(100) < 12;
    // The check comes after the draws, so an excluded kind still uses up its fault numbers, and
    // the round falls through to an ordinary step.
    if (std::find(without_.begin(), without_.end(), fault.kind) != without_.end()) return std::nullopt;
    return fault;
  }

  // n must be positive, because it is the modulus.
  int below(int n) { return static_cast<int>(random_() % static_cast<std::uint64_t>(n)); }
  bool chance(int percent) { return below(100) < percent; }

  std::string note() {
    int total = 0;
    for (const auto& [text, weight] : kNotes) total += weight;
    // Weighted pick over a total of 23: pick 0–5 gives "alpha", 6–10 gives "beta gamma", 11–12
    // gives "O'Hara", and so on down the table.
    int pick = below(total);
    for (const auto& [text, weight] : kNotes) {
      if (pick < weight) return text;
      pick -= weight;
    }
    return "alpha";
  }

  LedgerRow row() {
    LedgerRow r;
    const int kind = below(100);
    // Id mix: 84% in 1..24, 6% in -5..-1, 4% from 5000000000 to 5000000002 (past 32 bits), 3% a
    // valid id also given as text, and 3% id 0 with a text such as "7x".
    if (kind < 84) {
      r.id = 1 + below(24);
    } else if (kind < 90) {
      r.id = -1 - below(5);
    } else if (kind < 94) {
      r.id = 5000000000LL + below(3);
    } else if (kind < 97) {
      r.id = 1 + below(24);
      r.idText = std::to_string(r.id);
    } else {
      r.id = 0;
      r.idText = std::to_string(1 + below(24)) + "x";
    }
    r.note = note();
    return r;
  }

  // A transaction can be under way when one is open, or when autocommit is off, since then the
  // next statement opens one.
  bool canHoldTransaction() const { return inTransaction_ || !autocommit_; }

  // A step's share of the choice where the connection stands now.
  int weight(StepKind kind) const {
    // A kind listed in `without` never gets a share.
    if (std::find(without_.begin(), without_.end(), kind) != without_.end()) return 0;
    const bool begin = mode_.commit == CommitMode::ClientBegin;
    switch (kind) {
      case StepKind::Insert: return 22;
      case StepKind::AutoInsert: return 3;
      case StepKind::SeveralInserts: return 5;
      case StepKind::BadText: return 8;
      case StepKind::StreamOpen: return streamOpen_ ? 1 : 3;
      case StepKind::StreamFetch: return streamOpen_ ? 7 : 0;
      case StepKind::StreamClose: return streamOpen_ ? 2 : 0;
      case StepKind::ReadBack: return 4;
      case StepKind::Savepoint: return canHoldTransaction() ? 6 : 0;
      case StepKind::RollbackTo: return 4;
      case StepKind::Release: return 3;
      case StepKind::SetTransaction:
        // With autocommit on outside a block it sets the next statement's transaction.
        return (!autocommit_ || inTransaction_) && !touched_ ? 12 : (inTransaction_ ? 2 : 4);
      case StepKind::Probe: return 2;
      case StepKind::EndTran: return mode_.commit == CommitMode::Manual ? 7 : 2;
      case StepKind::EndText: return begin && inTransaction_ ? 7 : 1;
      case StepKind::Begin: return inTransaction_ ? 0 : (begin ? 9 : 1);
      // The toggle is weighted 6 while the setting differs from the mode's default, which pulls it
      // back.
      case StepKind::Autocommit: return autocommit_ == (mode_.commit != CommitMode::Manual) ? 2 : 6;
      case StepKind::Catalog: return 2;
      case StepKind::LastInsertId: return 2;
      case StepKind::Deadlock:
      // Only allowed until a Deadlock step takes account locks in the current transaction; ended()
      // clears that.
      case StepKind::Conflict: return canHoldTransaction() && !accountLocks_ ? 2 : 0;
      case StepKind::DoBlock: return 2;
      case StepKind::Deallocate: return 1;
      case StepKind::Discard: return 1;
      case StepKind::RoleReset: return mode_.repeater() ? 0 : 2;
      case StepKind::Sever:
      case StepKind::SeverDuring: return 0;  // drawn apart (nextFault)
    }
    return 0;
  }

  StepKind pickKind() {
    constexpr StepKind kKinds[] = {
        StepKind::Insert,     StepKind::AutoInsert,  StepKind::SeveralInserts, StepKind::BadText,
        StepKind::StreamOpen, StepKind::StreamFetch, StepKind::StreamClose,    StepKind::ReadBack,
        StepKind::Savepoint,  StepKind::RollbackTo,  StepKind::Release,        StepKind::SetTransaction,
        StepKind::Probe,      StepKind::EndTran,     StepKind::EndText,        StepKind::Begin,
        StepKind::Autocommit, StepKind::Catalog,     StepKind::LastInsertId,   StepKind::Deadlock,
        StepKind::Conflict,   StepKind::DoBlock,     StepKind::Deallocate,     StepKind::Discard,
        StepKind::RoleReset,
    };
    int total = 0;
    for (const StepKind kind : kKinds) total += weight(kind);
    // The weights are recomputed from the same state during the scan, so the pick and the scan
    // agree. At least one kind needs a nonzero weight, because below() takes the total as its
    // modulus.
    int pick = below(total);
    for (const StepKind kind : kKinds) {
      if (pick < weight(kind)) return kind;
      pick -= weight(kind);
    }
    return StepKind::ReadBack;
  }

  // A statement ran: with autocommit off it opened a transaction.
  void ran() {
    // Marks the transaction as touched, which drops SetTransaction's high weight.
    touched_ = true;
    if (!autocommit_) inTransaction_ = true;
  }

  // A commit, a rollback or switching autocommit on drops all transaction state, savepoints
  // included. Released names stay in gone_.
  void ended() {
    inTransaction_ = false;
    touched_ = false;
    accountLocks_ = false;
    savepoints_.clear();
  }

  // Seven times in ten the name is a live savepoint; otherwise, up to nine in ten, a released one;
  // otherwise a fresh name that was never made. Each branch falls through when its list is empty,
  // so with both lists empty the name is always fresh.
  std::string savepointName() {
    const int pick = below(10);
    if (pick < 7 && !savepoints_.empty()) return savepoints_[below(static_cast<int>(savepoints_.size()))];
    if (pick < 9 && !gone_.empty()) return gone_[below(static_cast<int>(gone_.size()))];
    return "nosp" + std::to_string(++names_);
  }

  Step next() {
    Step step;
    while (!followUps_.empty() && weight(followUps_.front()) == 0) followUps_.erase(followUps_.begin());
    // A step that follows up another says plainly what it does: a few rows, a row that goes in.
    const bool followUp = !followUps_.empty();
    // Queued follow-ups that the current state gives no weight were dropped just above, so a
    // queued kind only runs where it could also have been drawn.
    step.kind = followUp ? followUps_.front() : pickKind();
    if (followUp) followUps_.erase(followUps_.begin());
    // Now and then a stream opens a transaction, and the transaction moves while the stream still has
    // rows to give and another handle writes.
    if (step.kind == StepKind::StreamOpen && !followUp && chance(35)) {
      // The drawn stream becomes an EndTran that starts a scripted run: open a stream, fetch, move
      // the transaction (switch autocommit, call SQLEndTran or send an end text), insert, and
      // fetch again.
      step.kind = StepKind::EndTran;
      followUps_ = {StepKind::StreamOpen, StepKind::StreamFetch,
                    chance(60) ? StepKind::Autocommit : (chance(50) ? StepKind::EndTran : StepKind::EndText),
                    StepKind::Insert, StepKind::StreamFetch};
    }
    // Drawn for every kind; SetTransaction, EndTran and RoleReset overwrite it below.
    step.variant = below(1000);
    // A client mostly goes on with the handle it used last.
    step.handle = chance(70) ? handle_ : below(2);
    handle_ = step.handle;
    step.fresh = chance(6);
    step.prepare = mode_.road == Road::Prepared || (mode_.road != Road::Direct && chance(50));
    // Prepared always prepares, Direct never does, and every other road prepares half the time.
    // Transaction-control kinds are forced direct where the table says so.
    if (step.prepare && controlsTheTransaction(step.kind) &&
        Differences(mode_).has(Difference::kTransactionControlRunsDirect))
      step.prepare = false;
    switch (step.kind) {
      case StepKind::Insert: {
        int rows = 1;
        // The Arrays road gives 1..5 rows, and the data-at-execution road gives 2..3 rows three
        // times in ten.
        if (mode_.road == Road::Arrays) rows = 1 + below(5);
        if (mode_.road == Road::DataAtExecution && chance(30)) rows = 2 + below(2);
        for (int i = 0; i < rows; ++i) step.rows.push_back(row());
        // Follow-up inserts get ids in 1..24 and safe notes, so the row goes in.
        if (followUp)
          for (LedgerRow& r : step.rows) r = {1 + below(24), kSafeNotes[below(5)], {}};
        step.flag = chance(25);
        // Mostly one spelling, so that a handle may run the text it holds prepared again.
        if (chance(60)) step.variant -= step.variant % kInsertSpellings;
        ran();
        break;
      }
      case StepKind::AutoInsert:
        step.rows.push_back({0, kSafeNotes[below(5)], {}});
        ran();
        break;
      case StepKind::SeveralInserts:
        for (int i = 0, n = 2 + below(2); i < n; ++i) step.rows.push_back(row());
        ran();
        break;
      case StepKind::BadText:
        step.rows.push_back(row());
        ran();
        break;
      case StepKind::StreamOpen:
        // One stream in five gets a count of 1..40; the rest get 0.
        step.count = chance(20) ? 1 + below(40) : 0;
        streamOpen_ = true;
        ran();
        break;
      // One fetch in ten that is not a follow-up asks for 50 rows past kStreamPadding; the rest
      // ask for 1..40.
      case StepKind::StreamFetch: step.count = chance(10) && !followUp ? kStreamPadding + 50 : 1 + below(40); break;
      case StepKind::StreamClose: streamOpen_ = false; break;
      case StepKind::ReadBack:
      case StepKind::Probe:
      case StepKind::DoBlock:
      case StepKind::Deallocate: ran(); break;
      case StepKind::Savepoint:
        step.name = "sp" + std::to_string(++names_);
        savepoints_.push_back(step.name);
        ran();
        break;
      case StepKind::RollbackTo:
      case StepKind::Release:
        step.name = savepointName();
        // Releasing a savepoint also releases every one made after it, and those names move to
        // gone_ in order. A name not in the list changes nothing.
        if (step.kind == StepKind::Release) {
          for (auto it = savepoints_.begin(); it != savepoints_.end(); ++it)
            if (*it == step.name) {
              gone_.insert(gone_.end(), it, savepoints_.end());
              savepoints_.erase(it, savepoints_.end());
              break;
            }
        }
        ran();
        break;
      case StepKind::SetTransaction:
        step.variant = below(kTransactionSettingCount);
        ran();
        break;
      case StepKind::EndTran:
        step.flag = chance(60);
        // Variant 1 in 15% of cases, else 0.
        step.variant = chance(15) ? 1 : 0;
        ended();
        break;
      case StepKind::EndText:
        step.flag = chance(60);
        ended();
        break;
      case StepKind::Begin:
        step.flag = chance(15);
        inTransaction_ = true;
        // Cleared so that SetTransaction gets its high weight right after BEGIN.
        touched_ = false;
        break;
      case StepKind::Autocommit:
        // flag carries the new setting, and switching autocommit on ends the transaction state.
        step.flag = !autocommit_;
        autocommit_ = step.flag;
        if (autocommit_) ended();
        break;
      case StepKind::Catalog:
      case StepKind::LastInsertId: break;
      case StepKind::Deadlock:
        accountLocks_ = true;
        ran();
        break;
      case StepKind::Conflict: ran(); break;
      case StepKind::Discard: break;
      case StepKind::RoleReset: step.variant = below(kRoleResetCount); break;
      case StepKind::Sever:
      case StepKind::SeverDuring: break;
    }
    // A DO block gets a numeric id only: the 5000000000 range is pulled into 1..24, while 0 and
    // negative ids stay. Its flag (70%) asks for deallocation inside the block, and it is never
    // set where the table leaves that out.
    if (step.kind == StepKind::DoBlock) {
      step.rows.push_back(row());
      step.rows.back().idText.clear();
      if (step.rows.back().id > 100) step.rows.back().id = 1 + below(24);
      step.flag = chance(70) && !leaveOutBlockDeallocation_;
    }
    return step;
  }

  std::mt19937_64 random_;
  std::mt19937_64 faultRandom_;
  bool faults_ = false;
  Mode mode_;
  std::vector<StepKind> without_;
  bool leaveOutBlockDeallocation_ = false;
  bool autocommit_ = true;
  bool inTransaction_ = false;
  // Whether a statement has run since the transaction last began or ended.
  bool touched_ = false;
  bool accountLocks_ = false;
  bool streamOpen_ = false;
  // Index 0 or 1 of the handle the last step used.
  int handle_ = 0;
  // Kinds that override the weighted draw, taken from the front.
  std::vector<StepKind> followUps_;
  int names_ = 0;
  std::vector<std::string> savepoints_;
  // Released names, never removed, so RollbackTo and Release may name a savepoint that no longer
  // exists.
  std::vector<std::string> gone_;
};

}  // namespace

std::vector<Step> generateSteps(std::uint64_t seed, const Mode& mode, int count, const std::vector<StepKind>& without,
                                bool faults) {
  // A fresh Generator each call, so the same seed, mode, count, exclusions and faults setting give
  // the same steps.
  return Generator(seed, mode, without, faults).steps(count);
}

}  // namespace tarnwell::test::ledger
