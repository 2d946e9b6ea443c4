#!/usr/bin/env bash
# Walks the ledger test's modes with new seeds for as long as asked (after a build that made
# ledger_tests, ledger_walk and the driver):
#
#   bash scripts/ledger-walk.sh --seconds N [--jobs J] [--steps S] [--seed FIRST] [--without KINDS]
#                               [--failures F] [--only SUITE_PATTERN] [--build DIR]
#
# The ledger test program runs in J processes side by side (default 4), each with a throwaway
# PostgreSQL of its own and a share of the cases (back end x database x commit mode, each walking
# the five roads); every case walks new seeds, mode after mode, for its share of the N seconds. FIRST
# (default: from the clock, printed) is the first seed of every mode, so a run can be repeated;
# KINDS leaves kinds of step out (tests/ledger/LedgerStep.h names them), to look past a fault already
# known; a mode stops after F failing seeds (default 10); SUITE_PATTERN picks suites (a gtest filter
# such as 'LedgerPostgres*'; the walks with faults, where the server ends the client's session at
# random points and restarts now and then, over both back ends and every commit mode and road, are
# 'LedgerFaults*'). At the end: each
# failing seed's shortest failing step list, the steps walked per mode and in all. Exit code 0 when
# every seed passed.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=60 jobs=4 steps=60 seed="" without="" failures=10 only="Ledger*" build=build
while [ $# -gt 0 ]; do
  case $1 in
    --seconds) seconds=$2 ;;
    --jobs) jobs=$2 ;;
    --steps) steps=$2 ;;
    --seed) seed=$2 ;;
    --without) without=$2 ;;
    --failures) failures=$2 ;;
    --only) only=$2 ;;
    --build) build=$2 ;;
    *) echo "usage: $0 --seconds N [--jobs J] [--steps S] [--seed FIRST] [--without KINDS] [--failures F]" \
            "[--only PATTERN] [--build DIR]" >&2
       exit 2 ;;
  esac
  shift 2
done
program=$build/tests/ledger_tests
[ -x "$program" ] || { echo "No $program: build it first (cmake --build $build --target ledger_tests)" >&2; exit 2; }
[ -n "$seed" ] || seed=$(( $(date +%s) % 1000000 * 100 ))

mapfile -t cases < <("$program" --gtest_list_tests --gtest_filter="$only.*" |
                     awk '/^[^ ]/ { suite = $1 } /^  / { print suite $1 }')
[ ${#cases[@]} -gt 0 ] || { echo "No ledger case matches $only" >&2; exit 2; }
[ "$jobs" -le ${#cases[@]} ] || jobs=${#cases[@]}
per_job=$(( (${#cases[@]} + jobs - 1) / jobs ))
per_case=$(( seconds / per_job ))
[ "$per_case" -ge 1 ] || per_case=1

work=$(mktemp -d "${TMPDIR:-/tmp}/ledger-walk-XXXXXX")
trap 'rm -rf "$work"' EXIT
echo "ledger walk: ${#cases[@]} cases in $jobs processes, $per_case s each, $steps steps a seed, seeds from $seed${without:+, without $without}"

pids=()
for ((j = 0; j < jobs; j++)); do
  filter=""
  for ((k = j; k < ${#cases[@]}; k += jobs)); do filter+="${filter:+:}${cases[$k]}"; done
  # A server of its own per process (no shared folder), and the driver's own files kept out of $HOME.
  env -u TARNWELL_SHARED_POSTGRES XDG_STATE_HOME="$work/state" TARNWELL_LEDGER_SECONDS="$per_case" \
    TARNWELL_LEDGER_SEED="$seed" TARNWELL_LEDGER_STEPS="$steps" TARNWELL_LEDGER_WITHOUT="$without" \
    TARNWELL_LEDGER_FAILURES="$failures" \
    "$program" --gtest_filter="$filter" >"$work/job$j.log" 2>&1 &
  pids+=($!)
done
status=0
for pid in "${pids[@]}"; do wait "$pid" || status=1; done

cat "$work"/job*.log >"$work/all.log"
# Each failing seed once (a case prints its walker's output, and again when it fails).
awk '/^FAIL / { if (seen[$0]++) { skip = 1; next } skip = 0; show = 1 }
     /^(mode |steps |\[)/ { show = 0 }
     show && !skip' "$work/all.log"
awk '/^mode .* steps, / && !seen[$0]++ {
       for (i = 1; i <= NF; i++) if ($(i + 1) == "steps,") { steps[$2] += $i; total += $i }
       failed[$2] += $(NF - 1) }
     END { for (m in steps) printf "  %-42s %8d steps, %d failing seeds\n", m, steps[m], failed[m] | "sort"
           close("sort"); printf "steps walked in all: %d\n", total }' "$work/all.log"
grep -h "  differs: " "$work/all.log" | sed 's/ ([0-9]* times)$//' | sort | uniq -c | sort -rn | sed 's/^/  /' || true
# The faults met, added up over the modes.
awk '/^mode / { mode = $2 } /^  fault: / && !seen[mode $0]++ { n = $(NF - 1); gsub(/[(]/, "", n)
       line = $0; sub(/ [(][0-9]+ times[)]$/, "", line); met[line] += n }
     END { for (m in met) printf "  %6d %s\n", met[m], substr(m, 3) | "sort -rn" }' "$work/all.log"
if [ "$status" -ne 0 ]; then
  grep -h -E "^ledger_walk: |Failure$" "$work/all.log" | sort -u | head -n 20 || true
  echo "Some seeds failed (or a case could not run): see the lists above."
else
  echo "Every seed passed."
fi
exit "$status"
