#!/usr/bin/env bash
# Installs the packages, builds, starts a throwaway local PostgreSQL and shows the driver at work
# through the unixODBC Driver Manager with a throwaway configuration.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh
BUILD_DIR=$(cd "${BUILD_DIR:-build}" && pwd)
source scripts/pg-local.sh
work=$(mktemp -d /tmp/tarnwell-demo-XXXXXX)
trap 'pg_local_stop; rm -rf "$work"' EXIT

pg_local_start
pg_local_psql -d postgres <<SQL
CREATE ROLE demo LOGIN PASSWORD 'demo';
CREATE DATABASE demo OWNER demo;
\c demo
SET ROLE demo;
CREATE TABLE customers (id serial PRIMARY KEY, name varchar(40), city text);
INSERT INTO customers (name, city) VALUES ('Abel', 'Oslo'), ('Abigail', 'Turin'), ('Brandt', 'Leeds');
SQL

cat > "$work/odbcinst.ini" <<INI
[Brimel Tarnwell]
Description = Brimel Tarnwell
Driver = $BUILD_DIR/vantrelo.so
TraceFile = $work/trace.log
INI
cat > "$work/odbc.ini" <<INI
[demo]
Driver = Brimel Tarnwell
Type = PostgreSQL
SERVER = 127.0.0.1
Port = $PG_LOCAL_PORT
DATABASE = demo
INI
export ODBCSYSINI="$work" ODBCINI="$work/user-odbc.ini"
unset ODBCSEARCH
touch "$ODBCINI"
echo "== query through the driver (isql -e demo demo ****)"
echo 'SELECT `id`, `name`, `city` FROM `customers` ORDER BY `id`' | isql -e -b -c -d'|' demo demo demo || true
echo "== MySQL's own statements, prepared as plain isql prepares every statement"
printf 'describe customers\nSET SQL_MODE=ANSI\n' | isql -b -c -d'|' demo demo demo || true
echo "== the first lines of the driver's call trace"
head -n 40 "$work/trace.log" 2>/dev/null || echo "(no trace written)"
