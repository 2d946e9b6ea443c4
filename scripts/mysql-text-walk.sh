#!/usr/bin/env bash
# Walks many more MySQL texts than the test suite does through the driver (after a build that made
# integration_tests and the driver), on every back end and mode of MySQLTextWalkTest.cpp, each on a
# throwaway PostgreSQL of its own:
#
#   bash scripts/mysql-text-walk.sh [--texts N] [--seed S] [--build DIR]
#
# N texts per data source (default 5000; two data sources per mode: the session reading backslashes
# as written and as escapes), S the seed (default: from the clock, printed). Each failing text is
# shown with what came back and what MySQL reads; the exit code is 0 when every text came back as
# MySQL reads it or was refused before anything of it ran.
set -euo pipefail
cd "$(dirname "$0")/.."

texts=5000 seed="" build=build
while [ $# -gt 0 ]; do
  case $1 in
    --texts) texts=$2 ;;
    --seed) seed=$2 ;;
    --build) build=$2 ;;
    *) echo "usage: $0 [--texts N] [--seed S] [--build DIR]" >&2; exit 2 ;;
  esac
  shift 2
done
program=$build/tests/integration_tests
[ -x "$program" ] || { echo "No $program: build it first (cmake --build $build --target integration_tests vantrelo)" >&2; exit 2; }
[ -n "$seed" ] || seed=$(date +%s)
echo "MySQL text walk: $texts texts per data source, seed $seed"

work=$(mktemp -d "${TMPDIR:-/tmp}/mysql-text-walk-XXXXXX")
trap 'rm -rf "$work"' EXIT
pids=()
for suite in PostgreSQLServerPrepare PostgreSQLValuesWrittenIn RepeaterParameterBinding RepeaterValuesWrittenIn; do
  # A server of its own per process, and the driver's own files kept out of $HOME.
  env -u TARNWELL_SHARED_POSTGRES XDG_STATE_HOME="$work/state" TARNWELL_TEXT_WALK_TEXTS="$texts" \
    TARNWELL_TEXT_WALK_SEED="$seed" "$program" --gtest_filter="$suite/MySQLTextWalk.*" >"$work/$suite.log" 2>&1 &
  pids+=($!)
done
status=0
for k in "${!pids[@]}"; do wait "${pids[$k]}" || status=1; done
for suite in PostgreSQLServerPrepare PostgreSQLValuesWrittenIn RepeaterParameterBinding RepeaterValuesWrittenIn; do
  echo "== $suite"
  grep -E '^\{"case": "walk' "$work/$suite.log" || true
  grep -E '^\[  (PASSED|FAILED) ' "$work/$suite.log" || tail -20 "$work/$suite.log"
done
exit $status
