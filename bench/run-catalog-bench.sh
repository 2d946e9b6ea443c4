#!/usr/bin/env bash
# Catalog answers on a throwaway local PostgreSQL 15 holding TABLES user tables (default 2,000) of
# 21 columns each (a primary key, a second index, text columns with TOAST tables, times and
# timestamps), through the unixODBC Driver Manager, once with Brimel Tarnwell and once with
# psqlODBC: SQLColumns, SQLStatistics, SQLPrimaryKeys, SQLSpecialColumns and SQLTables for one
# table, a small SELECT before and after SQLColumns('%'), and SQLColumns('%') itself. Each figure
# is a median, with the client's and the server's CPU time per call beside it (see
# bench/pg_catalog_bench.cpp); with --runs the summary gives the median of the runs' figures and
# each source's ratio to psqlODBC's, with the machine's load before and after.
# Usage: bash bench/run-catalog-bench.sh [TABLES] [extra pg_catalog_bench arguments, e.g. --runs 5]
# BUILD_DIR (default build) must hold vantrelo.so and bench/pg_catalog_bench.
# SOURCES picks data sources (default "tarnwell psqlodbc"); BENCH_WRAP prefixes the benchmark
# command. BASELINE_SO=/path/to/an/older/vantrelo.so adds the data source "tarnwell_base".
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
print('%-36s' % 'figure' + ''.join('%18s' % s for s in sources) + ''.join('%12s' % ('/' + reference) for s in sources if s != reference))
for figure in order:
    medians = {s: (statistics.median(v for v, _ in figures[figure][s]), figures[figure][s][0][1]) for s in figures[figure]}
    row = '%-36s' % figure + ''.join('%15.0f %2s' % medians[s] if s in medians else '%18s' % '-' for s in sources)
    if reference in medians and medians[reference][0] > 0:
        row += ''.join('%12.2f' % (medians[s][0] / medians[reference][0]) for s in sources if s != reference and s in medians)
    print(row)
PY
exit $status
