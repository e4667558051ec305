#!/usr/bin/env bash
# Throughput and latency of the mock (torvexa mock) under wrk, and its
# behaviour under a slowloris probe, on loopback.
#
#   bench/mock-wrk.sh [--baseline OTHER_TORVEXA] [--scenario N] [--rounds N]
#                     [--seconds S] [--threads N] [TORVEXA]
#
# TORVEXA defaults to build-rel/app/torvexa, built (Release) when missing.
# For each of ServiceTest and the example job, wrk runs 1 thread, 8
# connections, S seconds (default 10) with --latency, and requests/s and the
# 99th percentile are printed. With --baseline, the other program is measured
# in the same run, the two alternating N rounds (default 2), so that load from
# elsewhere on the machine falls on both alike. --threads N is handed to
# TORVEXA's mock (not to the baseline). Then the slowloris probe
# (bench/slowloris.py: 200 half-open connections, a header line every 2 s,
# 20 ordinary requests meanwhile) runs against each. With --scenario N, a
# second mock of TORVEXA runs with a scenario of N rules (N >= 2) and is
# measured alternating with the first: N-2 rules that every request passes
# over (half on a header, half on the job's webServiceReqId), one answering
# ServiceTest with "00" last but one, and one for the job last, so that
# every request is held against every rule before it.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
baseline=""
rounds=2
seconds=10
program=""
threads=()
scenario=0
while [ $# -gt 0 ]; do
  case "$1" in
    --baseline) baseline=$2; shift 2 ;;
    --rounds) rounds=$2; shift 2 ;;
    --seconds) seconds=$2; shift 2 ;;
    --threads) threads=(--threads "$2"); shift 2 ;;
    --scenario) scenario=$2; shift 2 ;;
    -h|--help) sed -n '2,23p' "$0"; exit 0 ;;
    *) program=$1; shift ;;
  esac
done

command -v wrk >/dev/null || { echo "mock-wrk.sh: wrk is missing (Debian: apt-get install wrk)" >&2; exit 2; }
. "$here/common.sh"
[ -n "$program" ] || program=$(release_torvexa "$root")

work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

"$program" request servicetest >"$work/servicetest.xml"
"$program" request "$root/tools/examples/job.json" >"$work/job.xml"

# Starts `torvexa mock` from $1 on a free loopback port, with the further
# arguments; sets `port`.
start_mock() {
  start_logged_mock "$1" "$work/mock-${#pids[@]}.log" "${@:2}"
  pids+=("$mock_pid")
  port=$mock_port
}

# CPU time the process $1 has used so far, in clock ticks.
cpu_ticks() {
  awk '{print $14 + $15}' "/proc/$1/stat"
}

# One wrk run against the mock with pid $1 on port $2: prints "<requests/s>
# <p99> <CPU microseconds per request>" (p99 as wrk writes it). The CPU time
# the mock spends per request is the figure least disturbed by other load on
# the machine.
measure() {
  local pid=$1 port=$2 body=$3 action=$4
  local before after
  before=$(cpu_ticks "$pid")
  BODY_FILE=$body SOAP_ACTION=$action wrk -t1 -c8 -d"${seconds}s" --latency -s "$here/mock-wrk.lua" \
    "http://127.0.0.1:$port" >"$work/wrk.out"
  if ! grep -q '^non-200 answers: 0$' "$work/wrk.out"; then
    echo "mock-wrk.sh: answers other than 200:" >&2
    cat "$work/wrk.out" >&2
    exit 1
  fi
  after=$(cpu_ticks "$pid")
  local rps p99 count
  rps=$(awk '/^Requests\/sec:/ {print $2}' "$work/wrk.out")
  p99=$(awk '$1 == "99%" {print $2}' "$work/wrk.out")
  count=$(awk '/requests in/ {print $1}' "$work/wrk.out")
  echo "$rps $p99 $(awk -v t=$((after - before)) -v hz="$(getconf CLK_TCK)" -v n="$count" \
    'BEGIN {printf "%.1f", t / hz * 1e6 / n}')"
}

declare -A ports mocks
start_mock "$program" "${threads[@]}"
ports[new]=$port
mocks[new]=${pids[-1]}
names=(new)
if [ -n "$baseline" ]; then
  start_mock "$baseline"
  ports[baseline]=$port
  mocks[baseline]=${pids[-1]}
  names=(baseline new)
fi
if [ "$scenario" -ge 2 ]; then
  # Rules no request of the bench matches, then the two that answer.
  {
    echo '['
    for i in $(seq $((scenario - 2))); do
      if [ $((i % 2)) -eq 0 ]; then
        echo "  {\"when\": {\"operation\": \"ServiceTest\", \"headers\": {\"X-Case\": \"case-$i\"}}, \"then\": {\"code\": \"11\"}},"
      else
        echo "  {\"when\": {\"operation\": \"osImpExpInterface\", \"job\": {\"\$.webServiceReqId\": \"R-$i\"}}, \"then\": {\"inject\": \"reset\"}},"
      fi
    done
    echo '  {"when": {"operation": "ServiceTest"}, "then": {"code": "00"}},'
    echo '  {"when": {"operation": "osImpExpInterface", "job": {"$.invoice[0].invoiceNo": {"exists": true}}}, "then": {"delayMs": 0}}'
    echo ']'
  } >"$work/scenario.json"
  start_mock "$program" "${threads[@]}" --scenario "$work/scenario.json"
  ports[scenario]=$port
  mocks[scenario]=${pids[-1]}
  names+=(scenario)
fi

printf '%-12s %-9s %-6s %12s %10s %14s\n' request program round requests/s p99 CPU-us/request
for request in servicetest job; do
  if [ "$request" = servicetest ]; then
    action='"urn:TorvexaIntf-ITorvexa#ServiceTest"'
  else
    action='"urn:TorvexaIntf-ITorvexa#osImpExpInterface"'
  fi
  for round in $(seq "$rounds"); do
    for name in "${names[@]}"; do
      result=$(measure "${mocks[$name]}" "${ports[$name]}" "$work/$request.xml" "$action") || exit 1
      read -r rps p99 cpu <<<"$result"
      printf '%-12s %-9s %-6s %12s %10s %14s\n' "$request" "$name" "$round" "$rps" "$p99" "$cpu"
    done
  done
done

echo
for name in "${names[@]}"; do
  echo "slowloris probe, $name:"
  "$here/slowloris.py" --port "${ports[$name]}" --body "$work/servicetest.xml" | sed 's/^/  /' || true
done
