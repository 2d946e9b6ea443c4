#!/usr/bin/env bash
# Walks the generated parameter-value table (tests/integration/ParameterValueWalk.py) with new seeds
# for as long as asked, after a build that made integration_tests and the driver:
#
#   bash scripts/value-walk.sh --seconds N [--cases C] [--seed FIRST] [--build DIR]
#
# Each round runs the test case ParameterValuesEndToEnd.GeneratedValuesStoreWhatWasBoundOnEveryRoad
# with one seed (FIRST, FIRST + 1, ...; FIRST from the clock unless given, printed) and C cases a data
# source (default 2000): both back ends with and without ServerPrepare, a repeater with and without
# ParameterBinding, and psqlODBC alone for the record, on a throwaway PostgreSQL of its own. At the
# end: every failing case with its seed, how often psqlODBC stored another value (and some of those
# cases), and the cases walked. Exit
# code 0 when every seed passed.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=60 cases=2000 seed="" build=build
while [ $# -gt 0 ]; do
  case $1 in
    --seconds) seconds=$2 ;;
    --cases) cases=$2 ;;
    --seed) seed=$2 ;;
    --build) build=$2 ;;
    *) echo "usage: $0 --seconds N [--cases C] [--seed FIRST] [--build DIR]" >&2
       exit 2 ;;
  esac
  shift 2
done
program=$build/tests/integration_tests
[ -x "$program" ] || { echo "No $program: build it first (cmake --build $build --target integration_tests)" >&2; exit 2; }
[ -n "$seed" ] || seed=$(( $(date +%s) % 1000000 * 100 ))

work=$(mktemp -d "${TMPDIR:-/tmp}/value-walk-XXXXXX")
trap 'rm -rf "$work"' EXIT
echo "value walk: $cases cases a data source and seed, seeds from $seed, for $seconds s"

status=0 rounds=0
end=$((SECONDS + seconds))
while [ "$SECONDS" -lt "$end" ] || [ "$rounds" -eq 0 ]; do
  log=$work/seed$seed.log
  # A server of its own (no shared folder), and the driver's own files kept out of $HOME.
  if ! env -u TARNWELL_SHARED_POSTGRES XDG_STATE_HOME="$work/state" TARNWELL_VALUE_SEED="$seed" \
      TARNWELL_VALUE_CASES="$cases" "$program" \
      --gtest_filter='ParameterValuesEndToEnd.GeneratedValuesStoreWhatWasBoundOnEveryRoad' >"$log" 2>&1; then
    status=1
    echo "seed $seed failed:"
    grep -E "^FAIL |Failure$|^\.\./" "$log" | sort -u | head -n 40 || true
  fi
  grep -h "^pgw: other " "$log" | sed "s/^pgw: other /seed $seed: /" >>"$work/others" || true
  rounds=$((rounds + 1))
  seed=$((seed + 1))
done
if [ -s "$work/others" ]; then
  echo "psqlODBC alone stored another value in $(wc -l <"$work/others") cases, among them:"
  head -n 5 "$work/others" | cut -c1-300 | sed 's/^/  /'
fi
echo "seeds walked: $rounds ($cases cases each on every data source)"
[ "$status" -eq 0 ] || echo "Some seeds failed: see above (replay one with --seed SEED --seconds 0)."
exit "$status"
