#!/usr/bin/env bash
# Builds the response decoder's fuzz target with clang++ (libFuzzer, ASan,
# UBSan) and runs it for the given number of seconds (default 60), starting
# from the test fixtures. New inputs and any crash input go to a temporary
# directory, which is named in the output when something is found.
# Usage: tests/fuzz/run.sh [seconds] [build-dir]
# FUZZ_SEED fixes the random seed: runs with the same seed try the same
# inputs in the same order, a shorter run a prefix of a longer one.
set -euo pipefail
cd "$(dirname "$0")/../.."

seconds=${1:-60}
build=${2:-build-fuzz}

cmake -S tests/fuzz -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$build" --target ResponseDecoderFuzz

work=$(mktemp -d)
trap 'status=$?; [ $status -eq 0 ] && rm -rf "$work" || echo "Fuzz inputs kept in $work"; exit $status' EXIT
mkdir -p "$work/corpus"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
"$build/ResponseDecoderFuzz" -max_total_time="$seconds" ${FUZZ_SEED:+-seed="$FUZZ_SEED"} -timeout=10 -rss_limit_mb=2048 \
  -dict=tests/fuzz/soap.dict -artifact_prefix="$work/" -print_final_stats=1 \
  "$work/corpus" tests/soap/message/data tests/binding/data
