#!/usr/bin/env bash
# Reads 1,000,000 rows x 8 columns from a throwaway local PostgreSQL 15 through the unixODBC Driver
# Manager, once with Brimel Tarnwell and once with psqlODBC (all rows in memory, and cursor-fetched
# 10,000 at a time), with SQLGetData per cell and with bound column arrays; prints rows/s and peak RSS.
# The yardstick "libpq" reads the same rows with libpq's own single-row mode, "libpq_cursor" through
# a server-side cursor 10,000 rows per FETCH. Ends with the medians of the runs and the ratios of
# rows/s (wall and client CPU) to libpq's single-row mode and between the first source and the others.
# Usage: bash bench/run-pg-bench.sh [ROWS] [extra pg_fetch_bench arguments, e.g. --runs 3, or
#        --pattern typed for SQLGetData in each column's own C type, as pyodbc reads]
# BUILD_DIR (default build) must hold vantrelo.so and bench/pg_fetch_bench.
# SOURCES picks data sources (default "tarnwell psqlodbc psqlodbc_cursor libpq"); BENCH_WRAP prefixes the
# benchmark command, e.g. BENCH_WRAP="perf record -g -o /tmp/pg.perf" SOURCES=tarnwell.
# BASELINE_SO=/path/to/an/older/vantrelo.so adds the data source "tarnwell_base" to compare builds.
# INSTRUCTIONS=N (e.g. 200000) also counts, under callgrind, the client's instructions per row of the
# first N rows through this driver (SQLGetData and bound arrays) and libpq's single-row mode, connect
# included: a figure that a machine busy with other work does not move. INSTRUCTIONS_KEEP=DIR keeps
# the callgrind files there, for callgrind_annotate.
set -euo pipefail
cd "$(dirname "$0")/.."
ROWS=${1:-1000000}
shift || true
BUILD_DIR=$(cd "${BUILD_DIR:-build}" && pwd)
BENCH="$BUILD_DIR/bench/pg_fetch_bench"
PSQLODBC=${PSQLODBC:-/usr/lib/x86_64-linux-gnu/odbc/psqlodbcw.so}
[ -x "$BENCH" ] || { echo "missing $BENCH: build first" >&2; exit 2; }
[ -f "$BUILD_DIR/vantrelo.so" ] || { echo "missing $BUILD_DIR/vantrelo.so: build first" >&2; exit 2; }

source scripts/pg-local.sh
source bench/bench-sources.sh
work=$(mktemp -d /tmp/tarnwell-pgbench-XXXXXX)
trap 'pg_local_stop; rm -rf "$work"' EXIT

pg_local_start
pg_local_psql -d postgres <<SQL
CREATE ROLE bench LOGIN PASSWORD 'bench';
CREATE DATABASE bench OWNER bench;
\c bench
SET ROLE bench;
CREATE TABLE bench_rows (
  i4 int4, i8 int8, num numeric(12,2), vc varchar(40), tx text, d date, ts timestamp, f8 float8);
INSERT INTO bench_rows
SELECT g, g::int8 * 1000003, (g % 100000) * 1.37, 'name-' || g, md5(g::text),
       date '2000-01-01' + (g % 9000), timestamp '2000-01-01 00:00:00' + g * interval '17 seconds', g / 7.0
FROM generate_series(1, $ROWS) AS g;
ANALYZE bench_rows;
SQL

bench_odbc_config "$work" "
[psqlodbc_cursor]
Driver = psqlODBC
Servername = 127.0.0.1
Port = $PG_LOCAL_PORT
Database = bench
Username = bench
Password = bench
UseDeclareFetch = 1
Fetch = 10000"

declare -A label=([tarnwell]="Brimel Tarnwell" [psqlodbc]="psqlODBC (all in memory)"
                  [psqlodbc_cursor]="psqlODBC (Fetch=10000)" [tarnwell_base]="Tarnwell baseline")
if [ -n "${BASELINE_SO:-}" ] && [ -z "${SOURCES:-}" ]; then
  SOURCES="tarnwell_base tarnwell psqlodbc psqlodbc_cursor libpq"
fi
args=()
for dsn in ${SOURCES:-tarnwell psqlodbc psqlodbc_cursor libpq}; do
  if [ "$dsn" = libpq ] || [ "$dsn" = libpq_cursor ]; then
    [ "$dsn" = libpq ] && option=--libpq || option=--libpq-cursor
    args+=("$option" "host=127.0.0.1 port=$PG_LOCAL_PORT dbname=bench user=bench password=bench")
  else
    args+=("$dsn=${label[$dsn]:-$dsn}" -u bench -p bench)
  fi
done
echo "== $ROWS rows x 8 columns (int4, int8, numeric(12,2), varchar(40), text, date, timestamp, float8)"
${BENCH_WRAP:-} "$BENCH" "$@" "${args[@]}"

if [ -n "${INSTRUCTIONS:-}" ]; then
  conninfo="host=127.0.0.1 port=$PG_LOCAL_PORT dbname=bench user=bench password=bench"
  query="SELECT i4, i8, num, vc, tx, d, ts, f8 FROM bench_rows LIMIT $INSTRUCTIONS"
  echo "== client instructions per row (callgrind, $INSTRUCTIONS rows, connect included); load $(cut -d' ' -f1-3 /proc/loadavg)"
  count() {  # the child's arguments
    local out="$work/callgrind.$RANDOM"
    valgrind --tool=callgrind --callgrind-out-file="$out" "$BENCH" --child --query "$query" "$@" >/dev/null 2>&1
    [ -z "${INSTRUCTIONS_KEEP:-}" ] || cp "$out" "$INSTRUCTIONS_KEEP/callgrind.${2//[^a-z]/}"
    echo $(($(sed -n 's/^summary: *//p;s/^totals: *//p' "$out" | head -1) / INSTRUCTIONS))
  }
  libpq=$(count --libpq "$conninfo")
  printf '%-34s | %12s | %s\n' source instructions "libpq / this"
  printf '%-34s | %12d |\n' "libpq single-row mode" "$libpq"
  for pattern in getdata bind; do
    per=$(count --pattern "$pattern" tarnwell=tarnwell -u bench -p bench)
    printf '%-34s | %12d | %.2f\n' "Brimel Tarnwell $pattern" "$per" "$(echo "$libpq / $per" | bc -l)"
  done
fi
