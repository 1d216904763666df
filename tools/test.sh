#!/usr/bin/env bash
# Sets up, builds and runs the whole test suite: the regular build (its "ci" preset: the default build without the
# benchmarks, which are measured on their own), then the ThreadSanitizer build's tests, then the whole suite again
# under AddressSanitizer and UBSan (the first report fails it). Every label runs, "system" (tests that install into
# the host's own package database) included.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
jobs=$(nproc)
cmake --preset ci >/dev/null
cmake --build --preset ci -j "$jobs"
ctest --preset ci -j "$jobs"
if [ -z "${TAVRIN_SKIP_TSAN:-}" ]; then
  cmake --preset tsan >/dev/null
  # Only the ThreadSanitizer tests and what they link: an instrumented build of everything else would not run, and
  # these tests depend on no windowed or web-engine code.
  tsan_targets=$(find tests/tsan -name '*_test.cpp' -printf '%f\n' | sed 's/\.cpp$//' | sort)
  if [ -n "$tsan_targets" ]; then
    # shellcheck disable=SC2086
    cmake --build --preset tsan -j "$jobs" --target $tsan_targets
  fi
  ctest --preset tsan -j "$jobs" --no-tests=ignore
fi
if [ -z "${TAVRIN_SKIP_ASAN:-}" ]; then
  cmake --preset asan >/dev/null
  cmake --build --preset asan -j "$jobs"
  ctest --preset asan -j "$jobs"
fi
