#!/usr/bin/env bash
# Runs the fuzz targets (tests/fuzz/*Fuzz.cpp; libFuzzer, ASan, UBSan) for
# the given number of seconds in all (default 60), shared equally. Each
# target first replays its committed corpus, tests/fuzz/corpus/<target>/
# (any finding there fails at once), then fuzzes from it with a random seed,
# which is printed. New inputs and any crash input go to a temporary folder,
# kept and named when something is found or FUZZ_KEEP=1.
# Usage: tests/fuzz/run.sh [seconds] [build-dir] [target...]
#   build-dir: a clang++ build with -DTORVEXA_SANITIZE=ON -DTORVEXA_FUZZ=ON
#   (.ci/run's build-asan is one); configured so when it does not exist yet
#   (default build-fuzz). Targets: all when none is named.
# FUZZ_SEED repeats a run: with the same seed the same inputs are tried in
# the same order, a shorter run a prefix of a longer one.
# To add the new inputs that reach new code to a corpus, minimised:
#   <build-dir>/tests/fuzz/<target> -merge=1 tests/fuzz/corpus/<target> <folder>/<target>
set -euo pipefail
cd "$(dirname "$0")/../.."

seconds=${1:-60}
build=${2:-build-fuzz}
shift $(($# < 2 ? $# : 2))
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for source in tests/fuzz/*Fuzz.cpp; do
    targets+=("$(basename "$source" .cpp)")
  done
fi

if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DTORVEXA_SANITIZE=ON -DTORVEXA_FUZZ=ON \
    -DTORVEXA_BUILD_TESTS=OFF -DTORVEXA_BUILD_BENCH=OFF -DTORVEXA_BUILD_APP=OFF >/dev/null
elif ! grep -q '^TORVEXA_FUZZ:BOOL=ON$' "$build/CMakeCache.txt"; then
  echo "$build is no fuzz build: configure it with -DCMAKE_CXX_COMPILER=clang++ -DTORVEXA_SANITIZE=ON -DTORVEXA_FUZZ=ON" >&2
  exit 2
fi
cmake --build "$build" --target "${targets[@]}"

seed=${FUZZ_SEED:-$(($(od -An -N4 -tu4 /dev/urandom) % 2147483647 + 1))}
share=$((seconds / ${#targets[@]}))
[ "$share" -ge 1 ] || share=1
echo "fuzz seed: $seed (FUZZ_SEED=$seed repeats this run); ${share} s for each of ${targets[*]}"

work=$(mktemp -d)
failed=()
finish() {
  status=$?
  if [ $status -ne 0 ] || [ "${FUZZ_KEEP:-0}" = 1 ]; then
    echo "Fuzz inputs kept in $work"
  else
    rm -rf "$work"
  fi
  exit $status
}
trap finish EXIT

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
for target in "${targets[@]}"; do
  program=$build/tests/fuzz/$target
  corpus=tests/fuzz/corpus/$target
  options=(-timeout=10 -rss_limit_mb=2048 -artifact_prefix="$work/$target-")
  [ -f "tests/fuzz/$target.dict" ] && options+=(-dict="tests/fuzz/$target.dict")
  mkdir -p "$work/$target"
  echo "=== $target: replaying the $(find "$corpus" -type f | wc -l) inputs of $corpus"
  if ! "$program" "${options[@]}" -runs=0 "$corpus" >"$work/$target-replay.log" 2>&1; then
    cat "$work/$target-replay.log"
    failed+=("$target (corpus)")
    continue
  fi
  echo "=== $target: fuzzing for $share s"
  if ! "$program" "${options[@]}" -seed="$seed" -max_total_time="$share" -print_final_stats=1 \
    "$work/$target" "$corpus" >"$work/$target.log" 2>&1; then
    cat "$work/$target.log"
    failed+=("$target (seed $seed)")
    continue
  fi
  grep -E '^stat::(number_of_executed_units|new_units_added)' "$work/$target.log" | paste -sd ' ' || true
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz: findings in ${failed[*]}" >&2
  exit 1
fi
echo "fuzz: ${#targets[@]} targets, no finding"
