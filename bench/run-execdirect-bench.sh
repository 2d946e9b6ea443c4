#!/usr/bin/env bash
# SQLExecDirect of a one-row SELECT by key, over and over, and of ten kilobytes of everyday SQL, on a
# throwaway local PostgreSQL 15 through the unixODBC Driver Manager: psqlODBC alone and Brimel
# Tarnwell's repeater over that same psqlODBC data source (SOURCES="psqlodbc tarnwell": this driver
# over libpq), side by side in one run (the sources take turns, each run in a new process). Prints the medians of wall and client CPU microseconds per call and the repeater's
# ratios to psqlODBC alone (see bench/pg_execdirect_bench.cpp).
# Usage: bash bench/run-execdirect-bench.sh [pg_execdirect_bench arguments, e.g. --calls 5000 --runs 7]
# BUILD_DIR (default build) must hold vantrelo.so and bench/pg_execdirect_bench. SOURCES picks data
# sources (default "psqlodbc repeater"; the first is the yardstick); BASELINE_SO=/path/to/an/older
# vantrelo.so adds "repeater_base", the repeater of that build over the same psqlODBC data source.
# INSTRUCTIONS=N (e.g. 2000) also counts, under callgrind, the client's instructions per call of each
# case in N calls: a figure that a machine busy with other work does not move.
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/bench-sources.sh
bench_start pg_execdirect_bench
pg_local_psql -d bench <<SQL
SET ROLE bench;
CREATE TABLE bench_direct (id int PRIMARY KEY, name text, qty int, born date);
INSERT INTO bench_direct SELECT k, 'name-' || k, k % 1000, date '2000-01-01' + k FROM generate_series(1, 10000) k;
ANALYZE bench_direct;
CREATE SCHEMA shop;
CREATE TABLE shop.customers (id int PRIMARY KEY, name text, city text);
SELECT 'CREATE TABLE shop.orders (id int, customer_id int, created date, status text, '
       || string_agg(format('amount_%s numeric, field_%s int, note_%s text', k, k, k), ', ') || ')'
  FROM generate_series(0, 299) k \gexec
ALTER ROLE bench SET search_path = shop, public;
SQL

bench_odbc_config "$WORK" "
[repeater]
Driver = Brimel Tarnwell
DriverDSN = psqlodbc

[repeater_base]
Driver = Tarnwell baseline
DriverDSN = psqlodbc"

declare -A label=([psqlodbc]="psqlODBC" [repeater]="repeater over psqlODBC" [repeater_base]="repeater (baseline)")
if [ -n "${BASELINE_SO:-}" ] && [ -z "${SOURCES:-}" ]; then SOURCES="psqlodbc repeater_base repeater"; fi
args=()
for dsn in ${SOURCES:-psqlodbc repeater}; do
  args+=("$dsn=${label[$dsn]:-$dsn}" -u bench -p bench)
done
echo "== SQLExecDirect of a one-row SELECT by key; load before: $(cut -d' ' -f1-3 /proc/loadavg), $(nproc) processors"
"$BENCH" "$@" "${args[@]}"
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"

if [ -n "${INSTRUCTIONS:-}" ]; then
  echo "== client instructions per call (callgrind, $INSTRUCTIONS calls after 200 not counted, whole loop: execute, fetch, read, close)"
  printf '%-8s | %-24s | %12s | %7s\n' case source instructions ratio
  for case in bound literal varying long longnew; do
    first=
    # The long cases make a tenth of the calls, after a tenth of the warm-up.
    case $case in long*) calls=$(( INSTRUCTIONS / 10 + 20 )) ;; *) calls=$(( INSTRUCTIONS + 200 )) ;; esac
    for dsn in ${SOURCES:-psqlodbc repeater}; do
      out="$WORK/callgrind.$dsn.$case"
      valgrind --tool=callgrind --toggle-collect='*runCase*' --callgrind-out-file="$out" \
        "$BENCH" --child --calls "$INSTRUCTIONS" --case "$case" "$dsn" -u bench -p bench >/dev/null 2>&1
      total=$(sed -n 's/^summary: *//p;s/^totals: *//p' "$out" | head -1)
      per=$((total / calls))
      first=${first:-$per}
      printf '%-8s | %-24s | %12d | %7.2f\n' "$case" "${label[$dsn]:-$dsn}" "$per" "$(echo "$per / $first" | bc -l)"
    done
  done
fi
