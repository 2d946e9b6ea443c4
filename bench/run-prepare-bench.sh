#!/usr/bin/env bash
# Small statements one at a time on a throwaway local PostgreSQL 15: a one-row SELECT by key prepared
# once, a four-column INSERT with parameters in autocommit, the SELECT by SQLExecDirect each time, the
# INSERT inside one transaction, and a three-column INSERT of an int, a varchar and a double whose
# values change shape (1, 1.25, 1.5, 1.75), through the unixODBC Driver Manager with Brimel Tarnwell
# and with psqlODBC, and with libpq alone (PQexecPrepared / PQexecParams). Prints microseconds per
# statement, client and server CPU per statement, medians of rotated runs, and the ratios of the first
# source to the others; then, for the mixed INSERT, the Parse messages the server logged for 100
# executions of each source (one parse for a statement that is parsed once and then only run).
# Usage: bash bench/run-prepare-bench.sh [pg_prepare_bench arguments, e.g. --calls 5000 --runs 5]
# BUILD_DIR (default build) must hold vantrelo.so and bench/pg_prepare_bench. SOURCES picks the data
# sources (default "tarnwell psqlodbc"; "tarnwell_literal" writes every value into the text).
# INSTRUCTIONS=N (e.g. 2000) also counts, under callgrind, each client's instructions per statement
# of each workload over N statements (libpq's too): a figure that a busy machine does not move.
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/bench-sources.sh
bench_start pg_prepare_bench
bench_odbc_config "$WORK" "
[tarnwell_literal]
Driver = Brimel Tarnwell
Type = PostgreSQL
SERVER = 127.0.0.1
Port = $PG_LOCAL_PORT
DATABASE = bench
ServerPrepare = NO"
bench_source_args "tarnwell psqlodbc"
bench_load before
"$BENCH" "$@" "$(bench_conninfo)" "${SOURCE_ARGS[@]}"
bench_load after

if [ -n "${INSTRUCTIONS:-}" ]; then
  echo
  echo "== client instructions per statement (callgrind, $INSTRUCTIONS statements, the client's loop only)"
  for workload in select-prepared insert-autocommit select-direct insert-transaction insert-mixed; do
    first=
    for dsn in ${SOURCES:-tarnwell psqlodbc} libpq; do
      out="$WORK/callgrind.$dsn.$workload"
      if [ "$dsn" = libpq ]; then client='*LibpqClient::run*' source=(); else client='*OdbcClient::run*'
        source=("$dsn" -u bench -p bench); fi
      valgrind --tool=callgrind --toggle-collect="$client" --callgrind-out-file="$out" \
        "$BENCH" --calls "$INSTRUCTIONS" --runs 1 --workload "$workload" "$(bench_conninfo)" "${source[@]}" \
        >/dev/null 2>&1
      total=$(sed -n 's/^summary: *//p;s/^totals: *//p' "$out" | head -1)
      per=$((total / INSTRUCTIONS))
      first=${first:-$per}
      printf 'instructions | %-20s | %-18s | %7d | %5.2f\n' "$workload" "${BENCH_LABEL[$dsn]:-$dsn}" "$per" \
        "$(echo "$first / $per" | bc -l)"
    done
  done
fi

echo
echo "== server Parse messages for 100 executions of the mixed INSERT (log_min_duration_statement = 0)"
pg_local_psql -d postgres -c "ALTER SYSTEM SET log_min_duration_statement = 0" -c "SELECT pg_reload_conf()" >/dev/null
for dsn in ${SOURCES:-tarnwell psqlodbc}; do
  before=$(wc -l <"$PG_LOCAL_DIR/server.log")
  "$BENCH" --calls 100 --runs 1 --workload insert-mixed "$(bench_conninfo)" "$dsn" -u bench -p bench >/dev/null
  # libpq's own client parses its named statement once when it opens; it is left out.
  parses=$(tail -n +"$((before + 1))" "$PG_LOCAL_DIR/server.log" |
    grep -E 'parse [^:]*: INSERT INTO "?bench_mixed_insert' | grep -vc 'parse libpq_mixed' || true)
  printf 'parses | %-18s | %4d\n' "${BENCH_LABEL[$dsn]:-$dsn}" "$parses"
done
pg_local_psql -d postgres -c "ALTER SYSTEM RESET log_min_duration_statement" -c "SELECT pg_reload_conf()" >/dev/null
