#!/bin/sh
# Checks that every C and C++ source of the project is in the shape .clang-format gives it, and names
# the lines that are not. A data table may keep its own columns between "// clang-format off" and
# "// clang-format on". Fix a file with: clang-format -i FILE
#
#   tools/check-format.sh [FILE...]
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here" || exit 2
command -v clang-format >/dev/null 2>&1 || {
  echo "clang-format is not installed (scripts/install-deps.sh installs it)" >&2
  exit 2
}
if [ $# -eq 0 ]; then
  # The tracked sources; outside a git checkout every source below the project's folders.
  files=$(git ls-files '*.c' '*.cpp' '*.h' 2>/dev/null) ||
    files=$(find . -path ./build -prune -o -path './build-*' -prune -o \( -name '*.c' -o -name '*.cpp' -o -name '*.h' \) -print)
  # shellcheck disable=SC2086
  set -- $files
fi
report=$(clang-format --dry-run --Werror "$@" 2>&1)
status=$?
if [ "$status" -ne 0 ]; then
  printf '%s\n' "$report" | grep -E 'warning:|error:' | sed 's/ \[-Wclang-format-violations\]//'
  echo "These files are not in the project's clang-format shape: clang-format -i FILE puts them right." >&2
  exit 1
fi
echo "$# files are in the project's clang-format shape."
