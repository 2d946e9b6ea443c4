#!/usr/bin/env bash
# What a server-side prepared statement would gain over sending a statement's text each time, with
# libpq alone on a throwaway local PostgreSQL 15: a one-row SELECT by key and a four-column INSERT,
# as literal text (PQexec) and prepared (PQprepare once, PQexecPrepared with text parameters).
# Usage: bash bench/run-prepare-bench.sh [pg_prepare_bench arguments, e.g. --calls 5000 --runs 5]
# BUILD_DIR (default build) must hold bench/pg_prepare_bench.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=$(cd "${BUILD_DIR:-build}" && pwd)
BENCH="$BUILD_DIR/bench/pg_prepare_bench"
[ -x "$BENCH" ] || { echo "missing $BENCH: build first" >&2; exit 2; }

source scripts/pg-local.sh
trap 'pg_local_stop' EXIT
pg_local_start
pg_local_psql -d postgres <<SQL
CREATE ROLE bench LOGIN PASSWORD 'bench';
CREATE DATABASE bench OWNER bench;
SQL
"$BENCH" "$@" "host=127.0.0.1 port=$PG_LOCAL_PORT dbname=bench user=bench password=bench"
