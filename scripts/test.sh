#!/usr/bin/env bash
# Installs the packages, builds and runs the whole test suite: the plain build, then the suite again
# under AddressSanitizer + UBSan and the thread tests under ThreadSanitizer (SKIP_SANITIZERS=1 leaves
# those out, for a quick local run).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh
(cd "${BUILD_DIR:-build}" && ctest --output-on-failure -j"$(nproc)")
if [ "${SKIP_SANITIZERS:-0}" != 1 ]; then
  bash scripts/sanitizer-tests.sh
fi
