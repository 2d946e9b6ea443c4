#!/usr/bin/env bash
# The everyday figures in one run, each against psqlODBC (and libpq where it has a counterpart), on
# throwaway local PostgreSQL 15 servers: small statements (bench/run-prepare-bench.sh, with client
# instructions per statement and the server's Parse messages of the mixed INSERT), system calls per
# statement (run-syscall-bench.sh), catalog calls for one table among 2,000 (run-catalog-bench.sh)
# and SQLExecDirect through the repeater over psqlODBC (run-execdirect-bench.sh). Prints each
# benchmark's own figures, then every ratio again in one summary, with the machine's load.
# Usage: bash bench/run-oltp-bench.sh [--runs N] [--calls N]   (defaults 5, which the small
# statements round up to a whole balanced cycle of 6, and 5000)
# BUILD_DIR (default build) must hold vantrelo.so and the bench programs; INSTRUCTIONS (default
# 2000, 0 for none) is handed to the small statements' count under callgrind. The catalog calls
# (SQLTables of every table by '%' and the SELECT after SQLColumns('%') among them) are counted too:
# CATALOG_INSTRUCTIONS (default 20) client instructions per call, CATALOG_SERVER_INSTRUCTIONS
# (default 5) the server's, CATALOG_EXPLAIN (default 11) EXPLAIN ANALYZE runs of each text (0 for
# none; see bench/run-catalog-bench.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
runs=5
calls=5000
while [ $# -gt 0 ]; do
  case $1 in
    --runs) runs=$2; shift 2 ;;
    --calls) calls=$2; shift 2 ;;
    *) echo "usage: bash bench/run-oltp-bench.sh [--runs N] [--calls N]" >&2; exit 2 ;;
  esac
done
log=$(mktemp -d /tmp/tarnwell-oltp-XXXXXX)
trap 'rm -rf "$log"' EXIT
instructions=${INSTRUCTIONS:-2000}
[ "$instructions" = 0 ] && instructions=
load() { cut -d' ' -f1-3 /proc/loadavg; }
echo "== load at the start: $(load), $(nproc) processors"

echo "== small statements"
INSTRUCTIONS=$instructions bash bench/run-prepare-bench.sh --calls "$calls" --runs "$runs" | tee "$log/prepare"
echo "== system calls"
bash bench/run-syscall-bench.sh | tee "$log/syscall"
echo "== catalog"
catalog_counts() { [ "$2" = 0 ] || echo "$1=$2"; }
env $(catalog_counts INSTRUCTIONS "${CATALOG_INSTRUCTIONS:-20}") \
  $(catalog_counts SERVER_INSTRUCTIONS "${CATALOG_SERVER_INSTRUCTIONS:-5}") \
  $(catalog_counts EXPLAIN "${CATALOG_EXPLAIN:-11}") \
  bash bench/run-catalog-bench.sh 2000 --runs "$runs" --calls 100 | tee "$log/catalog"
echo "== SQLExecDirect through the repeater"
INSTRUCTIONS=$instructions bash bench/run-execdirect-bench.sh --calls "$calls" --runs "$runs" | tee "$log/execdirect"

echo
echo "== summary: this driver's figure over the other's (below 1: this driver is faster); load at the end: $(load)"
echo "-- small statements: wall, client CPU, server CPU"
sed -n 's/^ratio | //p' "$log/prepare"
if grep -q '^instructions' "$log/prepare"; then
  echo "-- client instructions per statement (the last column: this driver's count over the other's)"
  sed -n 's/^instructions | //p' "$log/prepare"
fi
echo "-- server Parse messages for 100 mixed INSERTs"
sed -n 's/^parses | //p' "$log/prepare"
echo "-- system calls per statement"
grep '^ratio' "$log/syscall" || true
echo "-- catalog (medians, ratio to psqlODBC in the last column)"
sed -n '/^== medians/,/^== the SELECT after/p' "$log/catalog" | grep -v ' cpu \|^== the SELECT' || true
echo "-- catalog: the SELECT after SQLColumns('%') over the same SELECT before (wall, client CPU, server CPU)"
sed -n '/^== the SELECT after/,/^$/p' "$log/catalog" | grep '^after/before' || true
echo "-- catalog: client and server instructions, EXPLAIN ANALYZE of the texts (the last column over psqlODBC's)"
grep -E '^(instructions|explain|server instructions) \|' "$log/catalog" || true
echo "-- repeater over psqlODBC"
grep -E '^(case|bound|literal|varying) ' "$log/execdirect" || true
