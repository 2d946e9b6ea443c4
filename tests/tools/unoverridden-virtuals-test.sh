#!/bin/sh
# tools/unoverridden-virtuals.sh over a small hierarchy: it names exactly the two virtuals that no
# class deriving from the header's class overrides, and fails.
here=$(cd "$(dirname "$0")" && pwd)
script=$here/../../tools/unoverridden-virtuals.sh
out=$(sh "$script" "$here/overrides/Shape.h" "$here/overrides")
rc=$?
expected='Shape::unused
Shape::alsoUnused'
if [ "$out" != "$expected" ] || [ $rc -ne 1 ]; then
  printf 'expected (exit 1):\n%s\ngot (exit %s):\n%s\n' "$expected" "$rc" "$out"
  exit 1
fi
