// ledger_walk: walks the modes of one data source with seeded steps (tests/ledger/LedgerWalk.h).
//   --dsn NAME --user U --password P   the data source and the role the client logs in as
//   --server CONNINFO                  libpq connection string of the superuser in the same database
//   --init-role ROLE                   the role the data source's initial SQL sets (none: no such steps)
//   --mode MODE                        a mode (LedgerMode.h), once per mode; the data source must serve it
//   --seed S                           the first seed (default 1)
//   --seeds N                          seeds per mode (default 4), or
//   --seconds T                        new seeds, mode after mode, until T seconds have passed
//   --steps N                          steps per seed (default 60)
//   --failures N                       a mode stops after N failing seeds (default 1)
//   --without KIND,...                 kinds of step left out (LedgerStep.h names them), to look past
//                                      a fault already known
//   --faults                           the server ends the client's session now and then, while it is
//                                      idle or under a step (Sever, SeverDuring)
//   --restart COMMAND                  a shell command that restarts the server, for the faults that
//                                      restart it (without it they end the session)
//   --step-seconds N                   a step that has not returned after N s ends the walk with exit
//                                      code 3, naming the step (default 120; 0: no limit)
//   --list                             print each seed's steps as the client's calls instead of running
//   --verbose                          print every seed's steps with what each answered
//   --trace                            write each step to standard error before it runs
//   --keep I,J,...                     run only these steps of the first seed's list (as a failing seed
//                                      prints them)
// Prints a line per failing seed with the shortest step list that fails, and per mode one line of what
// ran and the differences from the model it met. Exit code 0 when every seed passed, 1 when one failed,
// 2 for a usage or set-up error.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "ledger/LedgerGenerator.h"
#include "ledger/LedgerWalk.h"

namespace ledger = tarnwell::test::ledger;

namespace {

struct Options {
  ledger::WalkSettings settings;
  std::string server;
  std::vector<ledger::Mode> modes;
  std::uint64_t seed = 1;
  int seeds = 4;
  int seconds = 0;
  int steps = 60;
  int failures = 1;
  std::vector<std::size_t> keep;
  bool list = false;
  bool verbose = false;
  bool faults = false;
  std::vector<ledger::StepKind> without;
  std::string withoutText;
};

int usage(const std::string& why) {
  std::fprintf(stderr, "ledger_walk: %s\n", why.c_str());
  return 2;
}

struct ModeTally {
  int seeds = 0;
  long steps = 0;
  int failed = 0;
};

std::string replay(const Options& options, const ledger::Mode& mode, std::uint64_t seed,
                   const std::vector<std::size_t>& kept) {
  std::string keep;
  for (const std::size_t k : kept) keep += (keep.empty() ? "" : ",") + std::to_string(k + 1);
  return "--mode " + mode.name() + " --seed " + std::to_string(seed) + " --seeds 1 --steps " +
         std::to_string(options.steps) + (options.withoutText.empty() ? "" : " --without " + options.withoutText) +
         (options.faults ? " --faults" : "") + " --keep " + keep;
}

// Runs one seed; on failure prints its shortest failing list.
bool walkSeed(const Options& options, ledger::LedgerWalk& walk, const ledger::Mode& mode, std::uint64_t seed,
              ModeTally& tally) {
  std::vector<ledger::Step> steps = ledger::generateSteps(seed, mode, options.steps, options.without, options.faults);
  std::vector<std::size_t> positions;
  if (!options.keep.empty()) {
    std::vector<ledger::Step> chosen;
    for (const std::size_t k : options.keep)
      if (k < steps.size()) {
        chosen.push_back(steps[k]);
        positions.push_back(k);
      }
    steps = chosen;
  } else {
    for (std::size_t i = 0; i < steps.size(); ++i) positions.push_back(i);
  }
  const ledger::WalkResult result = walk.run(steps);
  ++tally.seeds;
  tally.steps += result.stepsRun;
  if (options.verbose) {
    std::printf("%s seed %llu:\n", mode.name().c_str(), static_cast<unsigned long long>(seed));
    for (std::size_t i = 0; i < result.answers.size(); ++i)
      std::printf("  %zu. %s\n       -> %s\n", positions[i] + 1, ledger::describe(steps[i], mode).c_str(),
                  result.answers[i].c_str());
  }
  if (!result.failed) return true;
  ++tally.failed;
  ledger::WalkResult last;
  std::vector<std::size_t> kept = walk.shrink(steps, result, last);
  std::vector<std::size_t> original;
  for (const std::size_t k : kept) original.push_back(positions[k]);
  std::ostringstream out;
  out << "FAIL " << mode.name() << " seed " << seed << ": " << last.failure << "\n";
  out << "  shortest list (" << kept.size() << " of " << steps.size() << " steps, from step "
      << positions[std::min(result.failedAt, positions.size() - 1)] + 1 << " of the seed):\n";
  for (std::size_t i = 0; i < kept.size(); ++i) {
    out << "  " << i + 1 << ". " << ledger::describe(steps[kept[i]], mode) << "\n";
    if (i < last.answers.size()) out << "       -> " << last.answers[i] << "\n";
  }
  out << "  replay: ledger_walk ... " << replay(options, mode, seed, original) << "\n";
  std::fputs(out.str().c_str(), stdout);
  std::fflush(stdout);
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--list" || arg == "--verbose") {
      (arg == "--list" ? options.list : options.verbose) = true;
      continue;
    }
    if (arg == "--trace") {
      options.settings.trace = true;
      continue;
    }
    if (arg == "--faults") {
      options.faults = true;
      continue;
    }
    if (i + 1 >= argc) return usage("missing the value of " + arg);
    const std::string value = argv[++i];
    if (arg == "--dsn") {
      options.settings.dsn = value;
    } else if (arg == "--user") {
      options.settings.user = value;
    } else if (arg == "--password") {
      options.settings.password = value;
    } else if (arg == "--server") {
      options.server = value;
    } else if (arg == "--restart") {
      options.settings.restartCommand = value;
    } else if (arg == "--step-seconds") {
      options.settings.stepSeconds = std::atoi(value.c_str());
    } else if (arg == "--init-role") {
      options.settings.initRole = value;
    } else if (arg == "--mode") {
      const auto mode = ledger::modeNamed(value);
      if (!mode) return usage("no such mode: " + value);
      options.modes.push_back(*mode);
    } else if (arg == "--seed") {
      options.seed = std::strtoull(value.c_str(), nullptr, 10);
    } else if (arg == "--seeds") {
      options.seeds = std::atoi(value.c_str());
    } else if (arg == "--seconds") {
      options.seconds = std::atoi(value.c_str());
    } else if (arg == "--failures") {
      options.failures = std::atoi(value.c_str());
    } else if (arg == "--steps") {
      options.steps = std::atoi(value.c_str());
    } else if (arg == "--without") {
      options.withoutText = value;
      std::istringstream items(value);
      for (std::string item; std::getline(items, item, ',');) {
        const auto kind = ledger::kindNamed(item);
        if (!kind) return usage("no such kind of step: " + item);
        options.without.push_back(*kind);
      }
    } else if (arg == "--keep") {
      std::istringstream items(value);
      for (std::string item; std::getline(items, item, ',');)
        if (std::atoi(item.c_str()) > 0) options.keep.push_back(static_cast<std::size_t>(std::atoi(item.c_str()) - 1));
    } else {
      return usage("unknown argument " + arg);
    }
  }
  if (options.list && !options.modes.empty()) {
    for (int k = 0; k < options.seeds; ++k)
      for (const ledger::Mode& mode : options.modes) {
        const std::uint64_t seed = options.seed + static_cast<std::uint64_t>(k);
        std::printf("%s seed %llu\n", mode.name().c_str(), static_cast<unsigned long long>(seed));
        const auto steps = ledger::generateSteps(seed, mode, options.steps, options.without, options.faults);
        for (std::size_t i = 0; i < steps.size(); ++i)
          std::printf("  %zu. %s\n", i + 1, ledger::describe(steps[i], mode).c_str());
      }
    return 0;
  }
  if (options.settings.dsn.empty() || options.server.empty() || options.modes.empty())
    return usage("--dsn, --server and at least one --mode are needed");

  try {
    ledger::LedgerServer server(options.server);
    server.createTables();
    std::map<std::string, ModeTally> tallies;
    std::map<std::string, std::map<std::string, int>> differences;
    std::map<std::string, std::map<std::string, int>> faults;
    bool allPassed = true;
    const auto start = std::chrono::steady_clock::now();
    auto timeLeft = [&] { return std::chrono::steady_clock::now() - start < std::chrono::seconds(options.seconds); };
    std::uint64_t seed = options.seed;
    auto allStopped = [&] {
      return std::all_of(options.modes.begin(), options.modes.end(),
                         [&](const ledger::Mode& m) { return tallies[m.name()].failed >= options.failures; });
    };
    for (int round = 0;; ++round) {
      if (options.seconds > 0 ? !timeLeft() && round > 0 : round >= options.seeds) break;
      if (allStopped()) break;
      for (const ledger::Mode& mode : options.modes) {
        // A mode that failed often enough has told what it can: the others go on.
        if (tallies[mode.name()].failed >= options.failures) continue;
        ledger::WalkSettings settings = options.settings;
        settings.mode = mode;
        ledger::LedgerWalk walk(settings, server);
        ModeTally& tally = tallies[mode.name()];
        if (!walkSeed(options, walk, mode, seed, tally)) allPassed = false;
        for (const auto& [what, count] : walk.differencesMet()) differences[mode.name()][what] += count;
        for (const auto& [what, count] : walk.faultsMet()) faults[mode.name()][what] += count;
      }
      ++seed;
    }
    long total = 0;
    for (const auto& [name, tally] : tallies) {
      total += tally.steps;
      std::printf("mode %s: %d seeds from %llu, %ld steps, %d failed\n", name.c_str(), tally.seeds,
                  static_cast<unsigned long long>(options.seed), tally.steps, tally.failed);
      for (const auto& [what, count] : differences[name])
        std::printf("  differs: %s (%d times)\n", what.c_str(), count);
      for (const auto& [what, count] : faults[name]) std::printf("  fault: %s (%d times)\n", what.c_str(), count);
    }
    std::printf("steps %ld\n", total);
    return allPassed ? 0 : 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "ledger_walk: %s\n", e.what());
    return 2;
  }
}
