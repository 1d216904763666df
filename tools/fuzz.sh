#!/usr/bin/env bash
# Runs the fuzz targets under libFuzzer (clang, AddressSanitizer and UBSan) for a chosen time each.
#
#   bash tools/fuzz.sh [-t SECONDS] [-j PARALLEL] [TARGET...]
#
# -t  seconds per target (default 60); -j  targets run at the same time (default 1). Without TARGET names every
# fuzz/*_fuzz.cpp runs. Each run starts from fuzz/corpus/<target>/ (read only); new inputs are kept in
# build-fuzz/fuzz/work/<target>/ and anything that crashes, leaks or hangs in build-fuzz/fuzz/findings/<target>/.
# Runs are niced. The last lines say, per target, how long it ran and what it found.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=60
parallel=1
while getopts "t:j:" option; do
  case $option in
    t) seconds=$OPTARG ;;
    j) parallel=$OPTARG ;;
    *) echo "usage: $0 [-t SECONDS] [-j PARALLEL] [TARGET...]" >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))

if [ $# -gt 0 ]; then
  targets=("$@")
else
  mapfile -t targets < <(find fuzz -maxdepth 1 -name '*_fuzz.cpp' -printf '%f\n' | sed 's/_fuzz\.cpp$//' | sort)
fi

cmake --preset fuzz >/dev/null
# shellcheck disable=SC2046
cmake --build --preset fuzz -j "$(nproc)" --target $(printf '%s_fuzz ' "${targets[@]}")

out=build-fuzz/fuzz
run_one() {
  local target=$1 work=$out/work/$1 findings=$out/findings/$1 log=$out/logs/$1.log
  mkdir -p "$work" "$findings" "$out/logs"
  local start=$SECONDS status=0
  nice -n 19 "$out/${target}_fuzz" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
    -print_final_stats=1 -artifact_prefix="$findings/" "$work" "fuzz/corpus/$target" >"$log" 2>&1 || status=$?
  local found
  found=$(find "$findings" -type f | wc -l)
  local runs
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || echo "?")
  echo "$target: ran $((SECONDS - start)) s, $runs inputs, exit $status, $found finding(s) in $findings (log $log)"
}

summary=$(mktemp)
active=0
for target in "${targets[@]}"; do
  run_one "$target" >>"$summary" &
  active=$((active + 1))
  if [ "$active" -ge "$parallel" ]; then
    wait -n || true
    active=$((active - 1))
  fi
done
wait || true
cat "$summary"
rm -f "$summary"
