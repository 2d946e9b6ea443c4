#!/usr/bin/env bash
# Inserts 100,000 rows (5 columns: an integer, two texts, a date, a double) with arrays of 1,000
# parameters into a throwaway local PostgreSQL 15 through the unixODBC Driver Manager, once with
# Brimel Tarnwell and once with psqlODBC, and reads every row back to check it; prints rows/s and
# microseconds per row of the SQLExecute calls.
# Usage: bash bench/run-insert-bench.sh [ROWS] [extra pg_insert_bench arguments, e.g. --runs 3 --array 100]
# BUILD_DIR (default build) must hold vantrelo.so and bench/pg_insert_bench.
# SOURCES picks data sources (default "tarnwell psqlodbc"); BASELINE_SO=/path/to/an/older/vantrelo.so
# adds the data source "tarnwell_base" to compare builds.
set -euo pipefail
cd "$(dirname "$0")/.."
ROWS=${1:-100000}
shift || true
BUILD_DIR=$(cd "${BUILD_DIR:-build}" && pwd)
BENCH="$BUILD_DIR/bench/pg_insert_bench"
PSQLODBC=${PSQLODBC:-/usr/lib/x86_64-linux-gnu/odbc/psqlodbcw.so}
[ -x "$BENCH" ] || { echo "missing $BENCH: build first" >&2; exit 2; }
[ -f "$BUILD_DIR/vantrelo.so" ] || { echo "missing $BUILD_DIR/vantrelo.so: build first" >&2; exit 2; }

source scripts/pg-local.sh
source bench/bench-sources.sh
work=$(mktemp -d /tmp/tarnwell-insertbench-XXXXXX)
trap 'pg_local_stop; rm -rf "$work"' EXIT

pg_local_start
pg_local_psql -d postgres <<SQL
CREATE ROLE bench LOGIN PASSWORD 'bench';
CREATE DATABASE bench OWNER bench;
SQL

bench_odbc_config "$work"

declare -A label=([tarnwell]="Brimel Tarnwell" [psqlodbc]="psqlODBC" [tarnwell_base]="Tarnwell baseline")
if [ -n "${BASELINE_SO:-}" ] && [ -z "${SOURCES:-}" ]; then SOURCES="tarnwell_base tarnwell psqlodbc"; fi
args=()
for dsn in ${SOURCES:-tarnwell psqlodbc}; do
  args+=("$dsn=${label[$dsn]:-$dsn}" -u bench -p bench)
done
echo "== $ROWS rows x 5 columns inserted with parameter arrays"
"$BENCH" --rows "$ROWS" "$@" "${args[@]}"
