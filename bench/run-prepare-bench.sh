#!/usr/bin/env bash
# Small statements one at a time on a throwaway local PostgreSQL 15: a one-row SELECT by key prepared
# once, a four-column INSERT with parameters in autocommit, the SELECT by SQLExecDirect each time, the
# INSERT inside one transaction, and a three-column INSERT of an int, a varchar and a double whose
# values change shape (1, 1.25, 1.5, 1.75), through the unixODBC Driver Manager with Brimel Tarnwell
# and with psqlODBC, and with libpq alone (PQexecPrepared / PQexecParams). Prints microseconds per
# statement, client and server CPU per statement, medians of the runs, and the ratios of the first
# source to the others; then, for the mixed INSERT, the Parse messages the server logged for 100
# executions of each source (one parse for a statement that is parsed once and then only run).
# How the runs are ordered: one bench process holds every client, and in each run every workload goes
# through all of them one after the other. With --runs above 1, an untimed run of all clients comes
# first (whoever runs first in a fresh process pays for it), and the timed runs are whole cycles of a
# balanced Latin square: each client in each place, and right after each other client, equally often
# (three clients: 012 120 201 210 021 102; --runs rounds up to a whole cycle, so 5 becomes 6, and the
# bench's first line says how many ran). Each run connects its clients anew in the order they run in:
# the server serves the backend that connected first more slowly, by up to a fifth of its CPU (two
# connections of this same driver side by side showed it), so a connection's place is balanced too.
# --runs 1 is one plain run in the order given: the counts below use it, each statement counted once.
# BASELINE_SO=$PWD/build/vantrelo.so with SOURCES="tarnwell tarnwell_base psqlodbc" runs this driver
# twice beside psqlODBC: how far its two copies differ is how far this machine's figures can be read.
# Usage: bash bench/run-prepare-bench.sh [pg_prepare_bench arguments, e.g. --calls 5000 --runs 6]
# BUILD_DIR (default build) must hold vantrelo.so and bench/pg_prepare_bench. SOURCES picks the data
# sources (default "tarnwell psqlodbc"; "tarnwell_literal" writes every value into the text).
# INSTRUCTIONS=N (e.g. 2000) also counts, under callgrind, each client's instructions per statement
# of each workload over N statements (libpq's too): a figure that a busy machine does not move.
# SERVER_INSTRUCTIONS=N (e.g. 2000) counts instead the server's own instructions per statement of the
# workloads inside one transaction, postgres under callgrind (it stops the timed server, so it runs last).
# CALLGRIND_OPTS adds options to the client's count (e.g. --cache-sim=yes for its cache misses).
# WORKLOADS and SERVER_WORKLOADS name the workloads these two counts take (e.g. "insert-autocommit
# select-prepared"), so that a count of one workload need not wait for all the others.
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
  for workload in ${WORKLOADS:-select-prepared insert-autocommit select-direct insert-transaction insert-mixed select-transaction}; do
    first=
    for dsn in ${SOURCES:-tarnwell psqlodbc} libpq; do
      out="$WORK/callgrind.$dsn.$workload"
      if [ "$dsn" = libpq ]; then client='*LibpqClient::run*' source=(); else client='*OdbcClient::run*'
        source=("$dsn" -u bench -p bench); fi
      valgrind --tool=callgrind ${CALLGRIND_OPTS:-} --toggle-collect="$client" --callgrind-out-file="$out" \
        "$BENCH" --calls "$INSTRUCTIONS" --runs 1 --workload "$workload" "$(bench_conninfo)" "${source[@]}" \
        >/dev/null 2>&1
      total=$(sed -n 's/^summary: *//p;s/^totals: *//p' "$out" | head -1 | cut -d' ' -f1)
      per=$((total / INSTRUCTIONS))
      first=${first:-$per}
      printf 'instructions | %-20s | %-18s | %7d | %5.2f\n' "$workload" "${BENCH_LABEL[$dsn]:-$dsn}" "$per" \
        "$(echo "$first / $per" | bc -l)"
    done
  done
fi

if [ -n "${SERVER_INSTRUCTIONS:-}" ]; then
  # The server's own instructions per statement of the workloads inside a transaction (where this
  # driver and psqlODBC each keep a failed statement from ending the transaction): postgres under
  # callgrind, one session of 1 statement and one of 1+N, the difference over N.
  echo
  echo "== server instructions per statement (postgres under callgrind; 1+$SERVER_INSTRUCTIONS counted less 1)"
  bench_callgrind_server_start
  grind=$GRIND
  # The instructions of the backend that served LABEL in a run of CALLS statements of WORKLOAD.
  served() { # WORKLOAD DSN CALLS LABEL
    local out pid file
    out=$("$BENCH" --calls "$3" --runs 1 --workload "$1" "$(bench_conninfo)" "$2" -u bench -p bench) || return 1
    pid=$(sed -n "s/^backend | $4 *| //p" <<<"$out" | head -1)
    file="$grind/backend.$pid"
    for _ in $(seq 120); do grep -q '^totals:' "$file" 2>/dev/null && break; sleep 1; done
    sed -n 's/^totals: *//p' "$file" | head -1
  }
  for workload in ${SERVER_WORKLOADS:-insert-transaction select-transaction}; do
    first=
    for dsn in ${SOURCES:-tarnwell psqlodbc} libpq; do
      source=$dsn label=$dsn
      if [ "$dsn" = libpq ]; then
        source=${SOURCES:-tarnwell}
        source=${source%% *}
      fi
      served "$workload" "$source" 1 "$label" >/dev/null || true
      one=$(served "$workload" "$source" 1 "$label") || true
      more=$(served "$workload" "$source" $((SERVER_INSTRUCTIONS + 1)) "$label") || true
      if [ -z "$one" ] || [ -z "$more" ]; then
        echo "$workload: no count for $label" >&2
        continue
      fi
      per=$(((more - one) / SERVER_INSTRUCTIONS))
      first=${first:-$per}
      printf 'server instructions | %-20s | %-18s | %7d | %5.2f\n' "$workload" "${BENCH_LABEL[$dsn]:-$dsn}" "$per" \
        "$(echo "$first / $per" | bc -l)"
    done
  done
  bench_callgrind_server_stop
  exit 0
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
