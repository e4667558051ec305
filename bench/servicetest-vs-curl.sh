#!/usr/bin/env bash
# Wall time of `torvexa servicetest` as a whole process, next to curl posting
# the same bytes and to the floor for any program on libcurl and libxml2
# (bench/servicetest-floor.c: post with libcurl, parse the answer with
# libxml2, print the code), all against one mock on loopback.
#
#   bench/servicetest-vs-curl.sh [--runs N] [TORVEXA]
#
# TORVEXA defaults to build-rel/app/torvexa, built (Release) when missing.
# The three commands take turns N times (default 40), so that a change in the
# machine's speed falls on all alike; the medians and the ratios of the
# medians are printed.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
runs=40
program=""
while [ $# -gt 0 ]; do
  case "$1" in
    --runs) runs=$2; shift 2 ;;
    -h|--help) sed -n '2,12p' "$0"; exit 0 ;;
    *) program=$1; shift ;;
  esac
done

command -v curl >/dev/null || { echo "servicetest-vs-curl.sh: curl is missing" >&2; exit 2; }
. "$here/common.sh"
[ -n "$program" ] || program=$(release_torvexa "$root")

work=$(mktemp -d)
mock=""
cleanup() {
  [ -n "$mock" ] && kill "$mock" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

cc -O2 $(pkg-config --cflags libcurl libxml-2.0) "$here/servicetest-floor.c" -o "$work/floor" \
  $(pkg-config --libs libcurl libxml-2.0)
"$program" request servicetest >"$work/request.xml"

start_logged_mock "$program" "$work/mock.log"
mock=$mock_pid
port=$mock_port
endpoint=http://127.0.0.1:$port/soap/ITorvexa

torvexa_run() { "$program" servicetest --address "http://127.0.0.1:$port" >/dev/null; }
curl_run() {
  curl -sS -o /dev/null -X POST -H 'Content-Type: text/xml; charset=utf-8' \
    -H 'SOAPAction: "urn:TorvexaIntf-ITorvexa#ServiceTest"' --data-binary "@$work/request.xml" "$endpoint"
}
floor_run() { "$work/floor" "$endpoint" "$work/request.xml" >/dev/null; }

# Appends the wall time of one run of $1, in microseconds, to $work/$1.times
# (bash's own clock: no process is started to read it).
timed() {
  local start end
  start=${EPOCHREALTIME/[.,]/}
  "$1"_run
  end=${EPOCHREALTIME/[.,]/}
  echo $((end - start)) >>"$work/$1.times"
}

for name in torvexa curl floor; do "$name"_run; done # warm the page cache
for _ in $(seq "$runs"); do
  for name in torvexa curl floor; do timed "$name"; done
done

median() { sort -n "$work/$1.times" | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }
awk -v t="$(median torvexa)" -v c="$(median curl)" -v f="$(median floor)" 'BEGIN {
  printf "%-28s %10s\n", "command", "median ms"
  printf "%-28s %10.2f\n", "torvexa servicetest", t / 1000
  printf "%-28s %10.2f\n", "curl (same bytes)", c / 1000
  printf "%-28s %10.2f\n", "floor (libcurl + libxml2)", f / 1000
  printf "torvexa / curl   %.2f\nfloor / curl     %.2f\ntorvexa / floor  %.2f\n", t / c, f / c, t / f
}'
