#!/usr/bin/env bash
# Installs the packages, builds, and shows the driver at work through the unixODBC Driver Manager
# with a throwaway configuration; the call trace goes to standard error.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh
BUILD_DIR=$(cd "${BUILD_DIR:-build}" && pwd)
work=$(mktemp -d /tmp/tarnwell-demo-XXXXXX)
trap 'rm -rf "$work"' EXIT
cat > "$work/odbcinst.ini" <<INI
[Brimel Tarnwell]
Description = Brimel Tarnwell
Driver = $BUILD_DIR/vantrelo.so
TraceFile = stderr
INI
cat > "$work/odbc.ini" <<INI
[demo]
Driver = Brimel Tarnwell
Type = PostgreSQL
SERVER = 127.0.0.1
INI
export ODBCSYSINI="$work" ODBCINI="$work/user-odbc.ini"
unset ODBCSEARCH
touch "$ODBCINI"
"$BUILD_DIR/tools/odbc_client" "env" "dbc" "connect demo" "freedbc" "freeenv"
