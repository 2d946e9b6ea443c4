#!/usr/bin/env bash
# Configures and builds into ./build (or $BUILD_DIR): every target, or those named on the command line
# (the demo builds only the driver and vantrelo-setup). The compiler's output goes to build.log there.
# -j N (or --jobs N) builds N jobs at a time; the default is one per processor.
# A build directory made here uses Ninja where it is installed, which finds in a moment that nothing
# changed; one made before keeps its generator. An existing build is configured again only when
# BUILD_TYPE asks for a type it does not have: the build itself configures again when a CMake file
# changed.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/progress.sh
BUILD_DIR=${BUILD_DIR:-build}
targets=()
while [ $# -gt 0 ]; do
  case "$1" in
    -j | --jobs)
      [ $# -ge 2 ] || { echo "$1 needs a number of jobs" >&2; exit 2; }
      BUILD_JOBS=$2
      shift 2
      ;;
    -j*) BUILD_JOBS=${1#-j}; shift ;;
    --jobs=*) BUILD_JOBS=${1#--jobs=}; shift ;;
    *) targets+=("$1"); shift ;;
  esac
done
if [ -n "${BUILD_JOBS:-}" ] && ! [[ "$BUILD_JOBS" =~ ^[1-9][0-9]*$ ]]; then
  echo "Not a number of jobs: $BUILD_JOBS" >&2
  exit 2
fi
export BUILD_JOBS
cache="$BUILD_DIR/CMakeCache.txt"
if [ ! -f "$cache" ]; then
  generator=()
  command -v ninja >/dev/null && generator=(-G Ninja)
  cmake -S . -B "$BUILD_DIR" "${generator[@]}" -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" >/dev/null
elif [ -n "${BUILD_TYPE:-}" ] && ! grep -qx "CMAKE_BUILD_TYPE:STRING=$BUILD_TYPE" "$cache"; then
  cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE="$BUILD_TYPE" >/dev/null
fi
build_progress "$BUILD_DIR" "${targets[@]}"
