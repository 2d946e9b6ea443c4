# Sourced by the set-up scripts: a build and a test run that show a person how far they are, keep the
# whole output in a log, and show what matters when something fails.

# step TEXT: a heading with the time since the script started.
step() { printf '\n== %s   [%dm%02ds]\n' "$1" "$((SECONDS / 60))" "$((SECONDS % 60))"; }

# build_progress DIR [TARGET...]: builds DIR (every target when none is named; else each named one in
# turn, as make counts its percentage per target) with BUILD_JOBS jobs (one per processor when unset)
# and prints the percentage done as it grows; on failure the errors and where the whole log is.
build_progress() {
  local dir=$1
  shift
  local log="$dir/build.log"
  : >"$log"
  if [ $# -eq 0 ]; then
    build_one "$dir" "$log" "built" || return
    return 0
  fi
  local target
  for target in "$@"; do build_one "$dir" "$log" "$target" --target "$target" || return; done
}

# build_one DIR LOG LABEL [CMAKE BUILD ARGUMENTS...]: one build, its output appended to LOG.
build_one() {
  local dir=$1 log=$2 label=$3
  shift 3
  local start shown=-1 percent status=0
  start=$(($(wc -l <"$log") + 1))
  cmake --build "$dir" -j"${BUILD_JOBS:-$(nproc)}" "$@" >>"$log" 2>&1 </dev/null &
  local build=$!
  printf '   %s:' "$label"
  while kill -0 "$build" 2>/dev/null; do
    sleep 1
    # Makefiles write "[ 42%]", Ninja "[12/345]".
    percent=$({ tail -n +"$start" "$log" | grep -oE '^\[ *[0-9]+%\]|^\[[0-9]+/[0-9]+\]' || true; } | tail -n 1 |
              tr -d '[] %' | awk -F/ '{ print NF == 2 ? int($1 * 100 / $2) : $1 }')
    if [ -n "$percent" ] && [ $((percent / 10)) -gt $((shown / 10)) ]; then
      shown=$percent
      printf ' %d%%' "$((percent / 10 * 10))"
    fi
  done
  wait "$build" || status=$?
  if [ "$status" -ne 0 ]; then
    printf '\n'
    tail -n +"$start" "$log" | grep -E -A4 'error:|Error [0-9]' | head -n 60 || tail -n 60 "$log"
    echo "The build failed; its whole output is in $log" >&2
    return "$status"
  fi
  [ $((shown / 10)) -ge 10 ] || printf ' 100%%'
  printf '\n'
}

# test_progress DIR LOG [VARIABLE=VALUE...] [-- CTEST ARGUMENTS...]: runs ctest in DIR with those
# variables set, prints how many tests have run every tenth of the way and each failing test at once,
# and sets TESTS_RUN to the number of tests run. On failure the failing tests' output follows, and
# where the whole log is.
TESTS_RUN=0
test_progress() {
  local dir=$1 log=$2
  shift 2
  local variables=()
  while [ $# -gt 0 ] && [ "$1" != -- ]; do variables+=("$1"); shift; done
  [ $# -gt 0 ] && shift
  local total done=0 shown=0 reported=0 status=0
  total=$(cd "$dir" && ctest -N "$@" | sed -n 's/^Total Tests: //p')
  # TEST_LAUNCHER: a command the run goes through (setarch for ThreadSanitizer).
  local launcher=()
  [ -z "${TEST_LAUNCHER:-}" ] || read -ra launcher <<<"$TEST_LAUNCHER"
  (cd "$dir" && env "${variables[@]}" "${launcher[@]}" ctest --output-on-failure --no-label-summary -j"$(nproc)" "$@") \
    >"$log" 2>&1 </dev/null &
  local run=$!
  printf '   %s tests, done:' "$total"
  while kill -0 "$run" 2>/dev/null; do
    sleep 2
    done=$(grep -cE '^ *[0-9]+/[0-9]+ Test +#' "$log" || true)
    if [ "$total" -gt 0 ] && [ $((done * 10 / total)) -gt $((shown * 10 / total)) ]; then
      shown=$done
      printf ' %d' "$done"
    fi
    # A failure is told at once, not after the rest of the run.
    local failures
    failures=$(grep -E '^ *[0-9]+/[0-9]+ Test +#.*\*\*\*' "$log" || true)
    if [ -n "$failures" ] && [ "$(wc -l <<<"$failures")" -gt "$reported" ]; then
      printf '\n%s\n  ' "$(tail -n +$((reported + 1)) <<<"$failures")"
      reported=$(wc -l <<<"$failures")
    fi
  done
  wait "$run" || status=$?
  printf '\n'
  TESTS_RUN=$(sed -n 's/.* tests failed out of \([0-9]*\)$/\1/p' "$log" | tail -n 1)
  if [ "$status" -ne 0 ]; then
    sed -n '/^The following tests FAILED:/,$p' "$log"
    echo "Tests failed; the whole output, with each failing test's own, is in $log" >&2
    return "$status"
  fi
}
