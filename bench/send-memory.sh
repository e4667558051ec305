#!/usr/bin/env bash
# What `torvexa send` takes, as a user meets it, receiving the answer of
# 100,000 errors (22.8 MB) in three shapes: the usual one (every reference
# before its target), one whose targets come before their references, and
# one whose slots share their targets (bench/DecodeBench.cpp writes them).
# A small loopback server (bench/canned-answer.py) answers every request
# with the canned bytes, as text/xml.
#
#   bench/send-memory.sh [--baseline OTHER_TORVEXA] [--rounds N] [TORVEXA]
#
# For each shape it prints the peak resident memory of the whole command
# above its base (the peak of the same command receiving an answer of one
# error), as a multiple of the answer's size, and the elapsed time as a
# multiple of the usual shape's: the median of N rounds (default 3), the
# programs and shapes taking turns. Targets: at most 2x the answer above the
# base, and no shape more than 1.5x the time of the usual one.
# TORVEXA defaults to build-rel/app/torvexa, built (Release) when missing;
# DecodeBench is taken from beside it (build-rel/bench/DecodeBench).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
baseline=""
rounds=3
program=""
while [ $# -gt 0 ]; do
  case "$1" in
    --baseline) baseline=$2; shift 2 ;;
    --rounds) rounds=$2; shift 2 ;;
    -h|--help) sed -n '2,19p' "$0"; exit 0 ;;
    *) program=$1; shift ;;
  esac
done

. "$here/common.sh"
[ -n "$program" ] || program=$(release_torvexa "$root")
bench=$(dirname "$(dirname "$program")")/bench/DecodeBench
if [ ! -x "$bench" ]; then
  ninja -C "$(dirname "$(dirname "$program")")" -j2 DecodeBench >&2
fi

work=$(mktemp -d)
server=""
cleanup() {
  [ -n "$server" ] && kill "$server" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

"$bench" --write-answers "$work"
"$here/canned-answer.py" "$work" >"$work/server.out" &
server=$!
port=""
for _ in $(seq 100); do
  port=$(sed -n 's/^listening on \([0-9]*\)$/\1/p' "$work/server.out")
  [ -n "$port" ] && break
  sleep 0.05
done
[ -n "$port" ] || { echo "send-memory.sh: the answer server did not start" >&2; exit 1; }

# One run of `$1 send` receiving the answer $2: prints "<peak KiB> <seconds>".
measure() {
  /usr/bin/time -f '%M %e' -o "$work/time.out" \
    "$1" send "$root/tools/examples/job.json" --address "http://127.0.0.1:$port/$2" >"$work/out.json" 2>"$work/err.out" || {
    echo "send-memory.sh: $1 send failed on $2:" >&2
    cat "$work/err.out" >&2
    exit 1
  }
  cat "$work/time.out"
}

shapes=(tiny usual targets-first shared-targets)
names=(new)
declare -A programs=([new]=$program)
if [ -n "$baseline" ]; then
  programs[baseline]=$baseline
  names=(baseline new)
fi

declare -A rss secs
for round in $(seq "$rounds"); do
  for shape in "${shapes[@]}"; do
    for name in "${names[@]}"; do
      read -r kib s < <(measure "${programs[$name]}" "$shape.xml")
      rss[$name,$shape]+="$kib "
      secs[$name,$shape]+="$s "
    done
  done
done

median() {
  tr ' ' '\n' <<<"$1" | sed '/^$/d' | sort -g | awk '{v[NR]=$1} END {print v[int((NR + 1) / 2)]}'
}

printf '%-9s %-15s %10s %10s %10s %12s %8s %10s\n' program shape answer_MB peak_MB base_MB above/answer time_s x_usual
for name in "${names[@]}"; do
  base=$(median "${rss[$name,tiny]}")
  usual_time=$(median "${secs[$name,usual]}")
  for shape in usual targets-first shared-targets; do
    size=$(stat -c %s "$work/$shape.xml")
    peak=$(median "${rss[$name,$shape]}")
    t=$(median "${secs[$name,$shape]}")
    awk -v n="$name" -v s="$shape" -v size="$size" -v peak="$peak" -v base="$base" -v t="$t" -v u="$usual_time" \
      'BEGIN {printf "%-9s %-15s %10.1f %10.1f %10.1f %12.2f %8.2f %10.2f\n", n, s, size / 1e6, peak * 1024 / 1e6,
              base * 1024 / 1e6, (peak - base) * 1024 / size, t, t / u}'
  done
done
