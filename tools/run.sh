#!/usr/bin/env bash
# Sets up, builds and runs tavrin; arguments are passed on. Setup and build report on standard error only, so
# that standard output carries nothing but what tavrin writes (tools/run.sh report --format json > out.json).
set -euo pipefail
cd "$(dirname "$0")/.."
{
  bash tools/setup.sh
  cmake --preset default >/dev/null
  cmake --build --preset default -j "$(nproc)" --target tavrin tavrin-capture
} >&2
exec ./build/tavrin "$@"
