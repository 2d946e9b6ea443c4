#!/usr/bin/env bash
# Inserts 100,000 rows (8 columns: int4, int8, numeric(12,2), float8, varchar(40), text, date, timestamp)
# with arrays of 1,000 parameters, autocommit off and a commit after each array (--autocommit: on),
# into a throwaway local PostgreSQL 15 through the unixODBC Driver Manager, once with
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
source bench/bench-sources.sh
bench_start pg_insert_bench
bench_odbc_config "$WORK"
if [ -n "${BASELINE_SO:-}" ] && [ -z "${SOURCES:-}" ]; then SOURCES="tarnwell_base tarnwell psqlodbc"; fi
bench_source_args "tarnwell psqlodbc"
echo "== $ROWS rows x 8 columns inserted with parameter arrays"
"$BENCH" --rows "$ROWS" "$@" "${SOURCE_ARGS[@]}"
