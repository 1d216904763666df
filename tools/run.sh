#!/usr/bin/env bash
# Sets up, builds and runs tavrin; arguments are passed on.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)" --target tavrin
exec ./build/tavrin "$@"
