#!/usr/bin/env bash
# Catalog answers on a throwaway local PostgreSQL 15 holding TABLES user tables (default 2,000) of
# 21 columns each (a primary key, a second index, text columns with TOAST tables, times and
# timestamps), through the unixODBC Driver Manager, once with Brimel Tarnwell and once with
# psqlODBC: SQLColumns, SQLStatistics, SQLPrimaryKeys, SQLSpecialColumns and SQLTables for one
# table, SQLTables of every table by the pattern '%' (catalog "cat"), a small SELECT before and
# after SQLColumns('%') (the same text each time, and a new text each time), and SQLColumns('%')
# itself. Each figure is a median, with the client's and the server's CPU time per call beside it
# (see bench/pg_catalog_bench.cpp); with --runs the summary gives the median of the runs' figures
# and each source's ratio to psqlODBC's, then each source's SELECT after SQLColumns('%') over the
# same SELECT before, with the machine's load before and after.
# Usage: bash bench/run-catalog-bench.sh [TABLES] [extra pg_catalog_bench arguments, e.g. --runs 5]
# BUILD_DIR (default build) must hold vantrelo.so and bench/pg_catalog_bench.
# SOURCES picks data sources (default "tarnwell psqlodbc"); BENCH_WRAP prefixes the benchmark
# command. BASELINE_SO=/path/to/an/older/vantrelo.so adds the data source "tarnwell_base".
#
# The figures that a machine busy with other work does not move, each figure measured alone for the
# table TABLE (default cat_t1234, or the last table when there are fewer) after the timed runs
# (FIGURES picks them, default all but specialColumns and tablesEscaped):
#   INSTRUCTIONS=N         the client's instructions per call under callgrind (Driver Manager,
#                          driver and libpq), over N counted calls;
#   EXPLAIN=N              the SQL texts a call sends, read from the server's statement log, each
#                          run N times under EXPLAIN (ANALYZE, TIMING OFF) in one session: the
#                          medians of planning and execution, in ms, summed over the call's texts;
#   SERVER_INSTRUCTIONS=N  the server's instructions per call: the cluster is served by a postgres
#                          under callgrind (autovacuum off), and the backend of a session of 1+N
#                          counted calls less that of a session of 1, over N, is what the server did
#                          for a call, protocol included. Runs last: it stops the timed server.
set -euo pipefail
cd "$(dirname "$0")/.."
TABLES=${1:-2000}
shift || true
source bench/bench-sources.sh
bench_start pg_catalog_bench
pg_local_psql -d bench <<SQL
SET ROLE bench;
DO \$\$
BEGIN
  FOR i IN 1..$TABLES LOOP
    EXECUTE format('CREATE TABLE cat_t%s (id serial PRIMARY KEY, name varchar(40), note text, born date, '
      'seen timestamp, at time, qty int4, total numeric(12,2), ratio float8, flag bool, code char(4), big int8, '
      'small int2, doc jsonb, raw bytea, stamp timestamptz, c17 int4, c18 int4, c19 varchar(10), c20 text, '
      'c21 int4)', i);
    EXECUTE format('CREATE INDEX cat_t%s_name ON cat_t%s (name)', i, i);
  END LOOP;
END \$\$;
INSERT INTO cat_t1 (name, seen, at) VALUES ('first', '2024-01-02 03:04:05', '10:15:30');
SET client_min_messages = error;
ANALYZE;
SQL
bench_odbc_config "$WORK"
if [ -n "${BASELINE_SO:-}" ] && [ -z "${SOURCES:-}" ]; then SOURCES="tarnwell_base tarnwell psqlodbc"; fi
bench_source_args "tarnwell psqlodbc"
echo "== $TABLES tables x 21 columns; catalog calls for one of them, a SELECT before and after SQLColumns('%')"
bench_load before
status=0
${BENCH_WRAP:-} "$BENCH" "$@" "${SOURCE_ARGS[@]}" | tee "$WORK/figures" || status=$?
bench_load after
python3 - "$WORK/figures" "${BENCH_LABEL[psqlodbc]}" <<'PY'
import statistics, sys
figures, order = {}, []
for line in open(sys.argv[1]):
    parts = [p.strip() for p in line.split('|')]
    if len(parts) != 4:
        continue
    source, figure, value = parts[0], parts[1], parts[2].split()
    if figure not in order:
        order.append(figure)
    figures.setdefault(figure, {}).setdefault(source, []).append((float(value[0]), value[1]))
reference = sys.argv[2]
sources = list(dict.fromkeys(s for f in figures.values() for s in f))
print('\n== medians of the runs' + ('' if reference not in sources else ', and the ratio to ' + reference))
print('%-46s' % 'figure' + ''.join('%18s' % s for s in sources) + ''.join('%12s' % ('/' + reference) for s in sources if s != reference))
median = lambda figure, s: statistics.median(v for v, _ in figures[figure][s])
for figure in order:
    medians = {s: (median(figure, s), figures[figure][s][0][1]) for s in figures[figure]}
    row = '%-46s' % figure + ''.join('%15.0f %2s' % medians[s] if s in medians else '%18s' % '-' for s in sources)
    if reference in medians and medians[reference][0] > 0:
        row += ''.join('%12.2f' % (medians[s][0] / medians[reference][0]) for s in sources if s != reference and s in medians)
    print(row)
print("\n== the SELECT after SQLColumns('%') over the same SELECT before it, per source")
for before in ('select', 'select new text'):
    for suffix in ('', ' client cpu', ' server cpu'):
        after, first = before + " after columns('%')" + suffix, before + suffix
        if after in figures and first in figures:
            print('%-46s' % ('after/before: ' + first) + ''.join(
                '%18.2f' % (median(after, s) / median(first, s)) if s in figures[after] and s in figures[first]
                and median(first, s) > 0 else '%18s' % '-' for s in sources))
PY

# The figures measured alone: pg_catalog_bench --child --only FIGURE, whose counted calls follow its
# marker statement and lie inside its function measuredCalls.
figures=${FIGURES:-columns statistics primaryKeys tables tablesAll select selectNew selectAfter selectNewAfter}
sources=${SOURCES:-tarnwell psqlodbc}
table=${TABLE:-cat_t$((TABLES < 1234 ? TABLES : 1234))}
alone() { # FIGURE DSN CALLS
  "$BENCH" --child --only "$1" --table "$table" --calls "$3" "$2=${BENCH_LABEL[$2]:-$2}" -u bench -p bench
}
# "figure | source | value": the value of each source and its ratio to psqlODBC's.
print_with_ratio() { # KIND UNIT, then lines "figure|dsn|value" on stdin
  python3 -c '
import sys
kind, unit = sys.argv[1], sys.argv[2]
labels = dict(a.split("=", 1) for a in sys.argv[3:])
rows = [l.rstrip("\n").split("|") for l in sys.stdin if l.count("|") == 2]
by = {(f, d): float(v) for f, d, v in rows}
for f, d, v in rows:
    ref = by.get((f, "psqlodbc"), 0)
    ratio = "%5.2f" % (float(v) / ref) if ref > 0 else "    -"
    shown = "%14.3f %s" % (float(v), unit) if "." in v else "%14d %s" % (int(v), "instr" if unit == "instr" else "")
    print("%s | %-22s | %-18s | %s | %s" % (kind, f, labels.get(d, d), shown, ratio))
' "$1" "$2" "${LABELS[@]}"
}
LABELS=()
for dsn in $sources; do LABELS+=("$dsn=${BENCH_LABEL[$dsn]:-$dsn}"); done

if [ -n "${INSTRUCTIONS:-}" ]; then
  echo
  echo "== client instructions per call (callgrind, $INSTRUCTIONS counted calls; the last column over psqlODBC's)"
  for figure in $figures; do
    for dsn in $sources; do
      out="$WORK/callgrind.$dsn.$figure"
      valgrind --tool=callgrind --toggle-collect='*measuredCalls*' --callgrind-out-file="$out" \
        "$BENCH" --child --only "$figure" --table "$table" --calls "$INSTRUCTIONS" "$dsn=$dsn" -u bench -p bench \
        >/dev/null 2>&1 || status=1
      total=$(sed -n 's/^summary: *//p;s/^totals: *//p' "$out" | head -1)
      echo "$figure|$dsn|$((${total:-0} / INSTRUCTIONS))"
    done
  done | print_with_ratio instructions instr
fi

if [ -n "${EXPLAIN:-}" ]; then
  echo
  echo "== the texts of a call under EXPLAIN (ANALYZE, TIMING OFF): medians of $EXPLAIN runs, summed over the texts"
  pg_local_psql -d postgres -c "ALTER SYSTEM SET log_statement = 'all'" -c "SELECT pg_reload_conf()" >/dev/null
  sleep 1
  for figure in $figures; do
    for dsn in $sources; do
      from=$(stat -c %s "$PG_LOCAL_DIR/server.log")
      alone "$figure" "$dsn" 1 >/dev/null || status=1
      sleep 1
      # The statements of the session that ran the marker, after it.
      tail -c +"$((from + 1))" "$PG_LOCAL_DIR/server.log" | python3 -c '
import re, sys
session = None
for line in sys.stdin:
    m = re.search(r"\[(\d+)\] LOG:  (?:statement|execute [^:]*): (.*)$", line)
    if not m:
        continue
    if session is None:
        if "pg_catalog_bench: counted calls follow" in m.group(2):
            session = m.group(1)
    elif m.group(1) == session and m.group(2).lstrip().lower().startswith(("select", "with")):
        print(m.group(2))' >"$WORK/texts"
      while IFS= read -r text; do
        for _ in $(seq "$EXPLAIN"); do printf 'EXPLAIN (ANALYZE, TIMING OFF) %s;\n' "$text"; done
      done <"$WORK/texts" >"$WORK/explain.sql"
      { pg_local_as psql -X -q -h "$PG_LOCAL_SOCK" -p "$PG_LOCAL_PORT" -U postgres -d bench <"$WORK/explain.sql" ||
        status=1; } | python3 -c '
import re, statistics, sys
runs, figure, dsn = int(sys.argv[1]), sys.argv[2], sys.argv[3]
text = sys.stdin.read()
planning = [float(x) for x in re.findall(r"Planning Time: ([0-9.]+) ms", text)]
execution = [float(x) for x in re.findall(r"Execution Time: ([0-9.]+) ms", text)]
plan = sum(statistics.median(planning[i:i + runs]) for i in range(0, len(planning), runs))
run = sum(statistics.median(execution[i:i + runs]) for i in range(0, len(execution), runs))
print("%s|%s|%.3f" % (figure + " planning", dsn, plan))
print("%s|%s|%.3f" % (figure + " execution", dsn, run))
print("%s|%s|%d" % (figure + " texts", dsn, len(planning) // runs))' "$EXPLAIN" "$figure" "$dsn"
    done
  done | print_with_ratio explain ms
  pg_local_psql -d postgres -c "ALTER SYSTEM RESET log_statement" -c "SELECT pg_reload_conf()" >/dev/null
fi

if [ -n "${SERVER_INSTRUCTIONS:-}" ]; then
  echo
  echo "== server instructions per call (postgres under callgrind; 1+$SERVER_INSTRUCTIONS counted calls less 1)"
  bench_callgrind_server_start
  grind=$GRIND
  # The instructions of the backend of one session of CALLS counted calls (its file is complete
  # once the backend has ended).
  backend() { # FIGURE DSN CALLS
    ls "$grind" | sort >"$WORK/before"
    alone "$1" "$2" "$3" >/dev/null || status=1
    local file=
    for _ in $(seq 120); do
      file=$(ls "$grind" | sort | comm -13 "$WORK/before" - | grep '^backend\.' | head -1) || true
      [ -n "$file" ] && grep -q '^totals:' "$grind/$file" 2>/dev/null && break
      sleep 1
    done
    [ -n "$file" ] && sed -n 's/^totals: *//p' "$grind/$file" | head -1
  }
  for figure in $figures; do
    for dsn in $sources; do
      # A first session builds what later ones find ready (after the start, the relation cache's file).
      backend "$figure" "$dsn" 1 >/dev/null || true
      one=$(backend "$figure" "$dsn" 1) || true
      more=$(backend "$figure" "$dsn" $((SERVER_INSTRUCTIONS + 1))) || true
      if [ -n "$one" ] && [ -n "$more" ]; then
        echo "$figure|$dsn|$(((more - one) / SERVER_INSTRUCTIONS))"
      else
        echo "$figure: no count for $dsn" >&2
        status=1
      fi
    done
  done | print_with_ratio "server instructions" instr
  bench_callgrind_server_stop
fi
exit $status
