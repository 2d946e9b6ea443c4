#!/usr/bin/env bash
# System calls per statement of a one-row SELECT (SQLExecDirect, and prepared once then SQLExecute)
# and of a prepared single-row INSERT in autocommit, on a throwaway local PostgreSQL 15 through the
# unixODBC Driver Manager, with Brimel Tarnwell and psqlODBC, beside libpq alone (PQexec,
# PQexecPrepared); counted with strace over every thread, and each compared with the first source.
# Usage: bash bench/run-syscall-bench.sh [pg_syscall_bench arguments, e.g. --statements 2000]
# BUILD_DIR (default build) must hold vantrelo.so and bench/pg_syscall_bench; strace must be installed.
# SOURCES picks data sources (default "tarnwell psqlodbc libpq"); BASELINE_SO=/path/to/an/older/vantrelo.so
# adds the data source "tarnwell_base" to compare builds.
set -euo pipefail
cd "$(dirname "$0")/.."
STRACE=$(command -v strace) || { echo "strace is not installed" >&2; exit 2; }
source bench/bench-sources.sh
bench_start pg_syscall_bench
pg_local_psql -d bench <<SQL
SET ROLE bench;
CREATE TABLE bench_calls (id int4 PRIMARY KEY, name text);
INSERT INTO bench_calls SELECT g, 'name-' || g FROM generate_series(1, 1000) AS g;
CREATE TABLE bench_calls_insert (id int4, name text);
ANALYZE bench_calls;
SQL
bench_odbc_config "$WORK"
if [ -n "${BASELINE_SO:-}" ] && [ -z "${SOURCES:-}" ]; then SOURCES="tarnwell tarnwell_base psqlodbc libpq"; fi
bench_source_args "tarnwell psqlodbc libpq"
"$BENCH" --strace "$STRACE" "$@" "${SOURCE_ARGS[@]}"
