#!/usr/bin/env bash
# Starts a throwaway PostgreSQL 15 server in a temp dir on a free loopback port.
# Usage: source scripts/pg-local.sh; pg_local_start; ... ; pg_local_stop
# Sets PG_LOCAL_DIR, PG_LOCAL_PORT, PG_LOCAL_SOCK.
PG_BIN=$(pg_config --bindir 2>/dev/null)
[ -x "$PG_BIN/initdb" ] || PG_BIN=/usr/lib/postgresql/15/bin

pg_local_as() {
  if [ "$(id -u)" -eq 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi
}

pg_local_start() {
  PG_LOCAL_DIR=$(mktemp -d /tmp/tarnwell-pgdemo-XXXXXX)
  chmod 755 "$PG_LOCAL_DIR"
  [ "$(id -u)" -eq 0 ] && chown postgres "$PG_LOCAL_DIR"
  PG_LOCAL_PORT=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
  PG_LOCAL_SOCK="$PG_LOCAL_DIR"
  pg_local_as "$PG_BIN/initdb" -D "$PG_LOCAL_DIR/data" -U postgres --auth-local=trust --auth-host=scram-sha-256 \
    --no-sync >/dev/null
  pg_local_as "$PG_BIN/pg_ctl" -D "$PG_LOCAL_DIR/data" -l "$PG_LOCAL_DIR/server.log" -w \
    -o "-p $PG_LOCAL_PORT -k $PG_LOCAL_SOCK -c listen_addresses=127.0.0.1 -c fsync=off" start >/dev/null
}

pg_local_psql() {
  pg_local_as psql -X -q -v ON_ERROR_STOP=1 -h "$PG_LOCAL_SOCK" -p "$PG_LOCAL_PORT" -U postgres "$@"
}

pg_local_stop() {
  [ -n "${PG_LOCAL_DIR:-}" ] || return 0
  pg_local_as "$PG_BIN/pg_ctl" -D "$PG_LOCAL_DIR/data" -m fast stop >/dev/null 2>&1 || true
  rm -rf "$PG_LOCAL_DIR"
}
