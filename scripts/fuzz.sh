#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang in build-fuzz/ and runs each for SECONDS
# (default 60) on a working copy of its seed corpus, fuzz/corpus/TARGET/. What a run finds is
# left in build-fuzz/findings/TARGET/ (reproduce: build-fuzz/bin/TARGET FILE), and the script
# fails if anything was found. With --replay it runs each target once over its seed corpus
# only: the quick regression pass of scripts/test.sh.
#   scripts/fuzz.sh [SECONDS | --replay] [TARGET...]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"

mode=${1:-60}
[ $# -gt 0 ] && shift
case $mode in
  --replay) ;;
  ''|*[!0-9]*) echo "usage: scripts/fuzz.sh [SECONDS | --replay] [TARGET...]" >&2; exit 2 ;;
esac
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for corpus in fuzz/corpus/*/; do targets+=("$(basename "$corpus")"); done
fi

dir=build-fuzz
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
CC=clang CXX=clang++ cmake -S . -B "$dir" -G Ninja -DKRV_WERROR=ON -DKRV_FUZZ=ON \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" >/dev/null
cmake --build "$dir" --target fuzzers -j "$(nproc)"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1}
failed=()
for target in "${targets[@]}"; do
  seeds=fuzz/corpus/$target
  if [ "$mode" = --replay ]; then
    echo "== $target: replaying $(find "$seeds" -type f | wc -l) seeds"
    if ! "$dir/bin/$target" -rss_limit_mb=4096 "$seeds"/* >"$dir/$target.log" 2>&1; then
      failed+=("$target")
      tail -30 "$dir/$target.log"
    fi
    continue
  fi
  work=$dir/corpus/$target
  findings=$dir/findings/$target
  mkdir -p "$work" "$findings"
  cp -n "$seeds"/* "$work"/
  echo "== $target: fuzzing for $mode s (corpus $work)"
  if ! "$dir/bin/$target" -max_total_time="$mode" -rss_limit_mb=4096 -timeout=30 \
       -artifact_prefix="$findings/" -print_final_stats=1 "$work" 2>"$dir/$target.log"; then
    failed+=("$target")
    tail -30 "$dir/$target.log"
  fi
  grep -E '^stat::(number_of_executed_units|new_units_added|peak_rss_mb)' "$dir/$target.log" || true
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz: findings in: ${failed[*]}" >&2
  exit 1
fi
echo "fuzz: ${#targets[@]} targets, nothing found"
