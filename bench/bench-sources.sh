#!/usr/bin/env bash
# What the benchmark scripts share: the private ODBC configuration of their data sources on the server
# of scripts/pg-local.sh (the role "bench" owns the database "bench").
# Usage: source bench/bench-sources.sh; bench_odbc_config DIR [more odbc.ini sections]
# Needs BUILD_DIR, PSQLODBC and PG_LOCAL_PORT; BASELINE_SO adds the driver of "tarnwell_base".
# Or: bench_start NAME, which checks that the build holds vantrelo.so and bench/NAME (BENCH), starts
# the server with the role and its database, and sets up the configuration in a temp dir (WORK)
# that goes, with the server, when the script exits (BENCH_KEEP=DIR copies it there first, with the
# callgrind files of INSTRUCTIONS=N, for callgrind_annotate). Then bench_source_args DEFAULT_SOURCES puts
# the arguments that name the data sources of SOURCES (default DEFAULT_SOURCES) into SOURCE_ARGS,
# each with its label from BENCH_LABEL ("libpq" as --libpq CONNINFO), and bench_conninfo prints
# libpq's connection string for the same database.
bench_odbc_config() {
  local dir=$1 more=${2:-}
  cat > "$dir/odbcinst.ini" <<INI
[Brimel Tarnwell]
Description = Brimel Tarnwell
Driver = $BUILD_DIR/vantrelo.so

[psqlODBC]
Description = PostgreSQL ODBC driver (Unicode)
Driver = $PSQLODBC
INI
  if [ -n "${BASELINE_SO:-}" ]; then
    printf '\n[Tarnwell baseline]\nDriver = %s\n' "$BASELINE_SO" >>"$dir/odbcinst.ini"
  fi
  cat > "$dir/odbc.ini" <<INI
[tarnwell]
Driver = Brimel Tarnwell
Type = PostgreSQL
SERVER = 127.0.0.1
Port = $PG_LOCAL_PORT
DATABASE = bench

[tarnwell_base]
Driver = Tarnwell baseline
Type = PostgreSQL
SERVER = 127.0.0.1
Port = $PG_LOCAL_PORT
DATABASE = bench

[psqlodbc]
Driver = psqlODBC
Servername = 127.0.0.1
Port = $PG_LOCAL_PORT
Database = bench
Username = bench
Password = bench
UseDeclareFetch = 0
$more
INI
  export ODBCSYSINI="$dir" ODBCINI="$dir/user-odbc.ini"
  unset ODBCSEARCH
  touch "$ODBCINI"
}

declare -A BENCH_LABEL=([tarnwell]="Brimel Tarnwell" [psqlodbc]="psqlODBC" [tarnwell_base]="Tarnwell baseline"
  [tarnwell_literal]="Tarnwell literals")

bench_conninfo() {
  echo "host=127.0.0.1 port=$PG_LOCAL_PORT dbname=bench user=bench password=bench"
}

bench_source_args() {
  SOURCE_ARGS=()
  local dsn
  for dsn in ${SOURCES:-$1}; do
    if [ "$dsn" = libpq ]; then
      SOURCE_ARGS+=(--libpq "$(bench_conninfo)")
    else
      SOURCE_ARGS+=("$dsn=${BENCH_LABEL[$dsn]:-$dsn}" -u bench -p bench)
    fi
  done
}

bench_load() {
  echo "load $1: $(cut -d' ' -f1-3 /proc/loadavg), $(nproc) processors"
}

bench_start() {
  BUILD_DIR=$(cd "${BUILD_DIR:-build}" && pwd)
  BENCH="$BUILD_DIR/bench/$1"
  PSQLODBC=${PSQLODBC:-/usr/lib/x86_64-linux-gnu/odbc/psqlodbcw.so}
  [ -x "$BENCH" ] || { echo "missing $BENCH: build first" >&2; exit 2; }
  [ -f "$BUILD_DIR/vantrelo.so" ] || { echo "missing $BUILD_DIR/vantrelo.so: build first" >&2; exit 2; }
  source scripts/pg-local.sh
  WORK=$(mktemp -d /tmp/tarnwell-bench-XXXXXX)
  trap 'pg_local_stop; [ -n "${BENCH_KEEP:-}" ] && cp -r "$WORK" "$BENCH_KEEP"; rm -rf "$WORK"' EXIT
  pg_local_start
  pg_local_psql -d postgres <<SQL
CREATE ROLE bench LOGIN PASSWORD 'bench';
CREATE DATABASE bench OWNER bench;
SQL
}

# The server again, its postgres under callgrind (fsync and autovacuum off), every backend counted into
# $GRIND/backend.PID, complete once that backend has ended: the server's own instructions, which a
# busy machine does not move. Stops the timed server; bench_callgrind_server_stop ends this one.
bench_callgrind_server_start() {
  pg_local_as "$PG_BIN/pg_ctl" -D "$PG_LOCAL_DIR/data" -m fast -w stop >/dev/null
  GRIND="$PG_LOCAL_DIR/callgrind"
  mkdir -p "$GRIND"
  [ "$(id -u)" -eq 0 ] && chown postgres "$GRIND"
  pg_local_as valgrind --tool=callgrind --callgrind-out-file="$GRIND/backend.%p" "$PG_BIN/postgres" \
    -D "$PG_LOCAL_DIR/data" -p "$PG_LOCAL_PORT" -k "$PG_LOCAL_SOCK" -c listen_addresses=127.0.0.1 -c fsync=off \
    -c autovacuum=off >"$GRIND/server.log" 2>&1 &
  for _ in $(seq 300); do pg_isready -q -h "$PG_LOCAL_SOCK" -p "$PG_LOCAL_PORT" && break; sleep 1; done
}

bench_callgrind_server_stop() {
  local postmaster
  postmaster=$(head -1 "$PG_LOCAL_DIR/data/postmaster.pid")
  kill -INT "$postmaster"
  for _ in $(seq 300); do [ -f "$PG_LOCAL_DIR/data/postmaster.pid" ] || break; sleep 1; done
}
