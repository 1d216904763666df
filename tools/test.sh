#!/usr/bin/env bash
# Sets up, builds and runs the whole test suite: the regular build, then the ThreadSanitizer build's tests.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
jobs=$(nproc)
cmake --preset default >/dev/null
cmake --build --preset default -j "$jobs"
ctest --preset default -j "$jobs"
if [ -z "${TAVRIN_SKIP_TSAN:-}" ]; then
  cmake --preset tsan >/dev/null
  cmake --build --preset tsan -j "$jobs"
  ctest --preset tsan -j "$jobs" --no-tests=ignore
fi
