#!/usr/bin/env bash
# The test suite again in two sanitizer builds (after scripts/test.sh installed the packages):
#   build-asan  AddressSanitizer with UndefinedBehaviorSanitizer: every test, unit and integration.
#               The clients the integration tests start (python3, isql, our tools) load the
#               instrumented driver; those that are not instrumented themselves get the sanitizer's
#               runtime preloaded. The PostgreSQL programs never do.
#   build-tsan  ThreadSanitizer: the driver, its thread client and the thread tests only.
# Both are built with -O1 and light debug information, without the benchmarks.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
common=(-DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1"
        "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -g1" -DTARNWELL_BUILD_BENCH=OFF)

cmake -S . -B build-asan "${common[@]}" -DTARNWELL_SANITIZE=address >/dev/null
cmake --build build-asan -j"$jobs"
asan_runtime=$(realpath "$(gcc -print-file-name=libasan.so)")
(cd build-asan &&
  ASAN_OPTIONS=detect_leaks=1:halt_on_error=1 \
  UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  TARNWELL_CLIENT_PRELOAD="$asan_runtime" \
  TARNWELL_CLIENT_ASAN_OPTIONS=detect_leaks=0:halt_on_error=1 \
  ctest --output-on-failure -j"$jobs")

cmake -S . -B build-tsan "${common[@]}" -DTARNWELL_SANITIZE=thread >/dev/null
cmake --build build-tsan -j"$jobs" --target vantrelo thread_client thread_tests shared_postgres
# Without address randomisation: the sanitizer's fixed memory layout must fit whatever the kernel
# does with mmap.
(cd build-tsan &&
  TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
  TARNWELL_THREAD_SECONDS="${TARNWELL_THREAD_SECONDS:-10}" \
  setarch "$(uname -m)" -R ctest --output-on-failure -j"$jobs" -L '^threads$')
