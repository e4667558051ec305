#!/usr/bin/env bash
# `torvexa load` next to wrk, both against one `torvexa mock` on loopback,
# and `torvexa load --rate` against a server that stalls now and then.
#
#   bench/load-vs-wrk.sh [--rounds N] [--seconds S] [TORVEXA]
#
# TORVEXA defaults to build-rel/app/torvexa, built (Release) when missing.
# 1. For ServiceTest and the example job (tools/examples/job.json), wrk -t1
#    -c8 posts the bytes `torvexa request` prints (with their SOAPAction) and
#    `torvexa load -c 8` makes the same calls, decoding every answer, S
#    seconds each (default 10), taking turns N rounds (default 2) so that
#    load from elsewhere on the machine falls on both alike. Printed: calls/s,
#    the ratio load/wrk, and the processor time per call of each program
#    (user + system as the shell measures the process, start-up included).
# 2. bench/stalling-answer.py holds every twentieth answer back 200 ms. Its
#    capacity is measured with `torvexa load -c 8` (then -c 1), then `torvexa
#    load --rate` runs at half of it for S seconds with as many connections;
#    printed: the latencies taken from the due times and from the send times.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
rounds=2
seconds=10
program=""
while [ $# -gt 0 ]; do
  case "$1" in
    --rounds) rounds=$2; shift 2 ;;
    --seconds) seconds=$2; shift 2 ;;
    -h|--help) sed -n '2,21p' "$0"; exit 0 ;;
    *) program=$1; shift ;;
  esac
done

command -v jq >/dev/null || { echo "load-vs-wrk.sh: jq is missing" >&2; exit 2; }
. "$here/common.sh"
[ -n "$program" ] || program=$(release_torvexa "$root")

work=$(mktemp -d)
mock=""
stalling=""
cleanup() {
  [ -n "$mock" ] && kill "$mock" 2>/dev/null || true
  [ -n "$stalling" ] && kill "$stalling" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

command -v wrk >/dev/null || { echo "load-vs-wrk.sh: wrk is missing (Debian: apt-get install wrk)" >&2; exit 2; }
other=wrk

start_logged_mock "$program" "$work/mock.log"
mock=$mock_pid
address=http://127.0.0.1:$mock_port
"$program" request servicetest >"$work/servicetest.xml"
"$program" request "$root/tools/examples/job.json" >"$work/job.xml"

# Runs "$@" with bash's clock; appends "USER SYSTEM" seconds of the process
# to $work/cpu and leaves its standard output in $work/out.
measured() {
  local TIMEFORMAT='%U %S'
  { time "$@" >"$work/out" 2>"$work/err"; } 2>>"$work/cpu"
}
cpu_seconds() { tail -1 "$work/cpu" | awk '{print $1 + $2}'; }

# One wrk run: prints "CALLS_PER_SECOND CPU_SECONDS_PER_CALL".
other_run() { # BODY_FILE ACTION
  measured env BODY_FILE="$1" SOAP_ACTION="\"$2\"" wrk -t1 -c8 -d"${seconds}s" -s "$here/mock-wrk.lua" "$address"
  grep -q '^non-200 answers: 0$' "$work/out" || { echo "wrk got answers other than 200:" >&2; cat "$work/out" >&2; exit 1; }
  local requests rate
  requests=$(sed -n 's/^ *\([0-9]*\) requests in .*/\1/p' "$work/out")
  rate=$(sed -n 's/^Requests\/sec: *\([0-9.]*\)/\1/p' "$work/out")
  echo "$rate $(awk -v c="$(cpu_seconds)" -v n="$requests" 'BEGIN{printf "%.9f", c / n}')"
}

# One torvexa load run: prints "CALLS_PER_SECOND CPU_SECONDS_PER_CALL".
load_run() { # WHAT
  measured "$program" load "$1" --address "$address" -c 8 -d "${seconds}s" --json || true
  jq -e '.outcomes == {"code": .outcomes.code} and (.outcomes.code | keys == ["00"])' "$work/out" >/dev/null || { echo "torvexa load got other outcomes:" >&2; cat "$work/out" "$work/err" >&2; exit 1; }
  echo "$(jq -r '.callsPerSecond' "$work/out") $(awk -v c="$(cpu_seconds)" -v n="$(jq -r '.calls' "$work/out")" 'BEGIN{printf "%.9f", c / n}')"
}

echo "torvexa load vs $other, 8 connections, ${seconds} s, $rounds rounds, against torvexa mock on loopback"
printf '%-12s %14s %14s %8s %16s %16s\n' call "load calls/s" "$other calls/s" ratio "load cpu/call" "$other cpu/call"
for what in servicetest job; do
  if [ "$what" = servicetest ]; then
    body=$work/servicetest.xml action="urn:TorvexaIntf-ITorvexa#ServiceTest" operand=servicetest
  else
    body=$work/job.xml action="urn:TorvexaIntf-ITorvexa#osImpExpInterface" operand=$root/tools/examples/job.json
  fi
  : >"$work/$what.load"
  : >"$work/$what.other"
  for _ in $(seq "$rounds"); do
    load_run "$operand" >>"$work/$what.load"
    other_run "$body" "$action" >>"$work/$what.other"
  done
  awk -v what="$what" -v other="$work/$what.other" '
    { lr += $1; lc += $2; n++ }
    END {
      while ((getline line < other) > 0) { split(line, f, " "); orate += f[1]; ocpu += f[2]; m++ }
      lr /= n; lc /= n; orate /= m; ocpu /= m
      printf "%-12s %14.1f %14.1f %8.2f %13.1f us %13.1f us\n", what, lr, orate, lr / orate, lc * 1e6, ocpu * 1e6
    }' "$work/$what.load"
done

# The stalling server, with the mock's own ServiceTest answer.
curl -sS -X POST -H 'Content-Type: text/xml; charset=utf-8' -H 'SOAPAction: "urn:TorvexaIntf-ITorvexa#ServiceTest"' \
  --data-binary "@$work/servicetest.xml" "$address/soap/ITorvexa" >"$work/answer.xml"
kill "$mock"
mock=""
python3 "$here/stalling-answer.py" "$work/answer.xml" >"$work/stalling.log" &
stalling=$!
port=""
for _ in $(seq 100); do
  port=$(sed -n 's/^listening on \([0-9]*\)$/\1/p' "$work/stalling.log")
  [ -n "$port" ] && break
  sleep 0.05
done
[ -n "$port" ] || { echo "load-vs-wrk.sh: the stalling server did not start" >&2; exit 1; }
stall_address=http://127.0.0.1:$port
# With 8 connections a call rarely waits for a free one, so both measures
# agree; with 1 (wrk2's case) every call due during a stall waits, which
# the send times leave out.
for connections in 8 1; do
  "$program" load servicetest --address "$stall_address" -c "$connections" -d "${seconds}s" --json >"$work/capacity.json" || true
  capacity=$(jq -r '.callsPerSecond' "$work/capacity.json")
  rate=$(awk -v c="$capacity" 'BEGIN{printf "%d", c / 2}')
  "$program" load servicetest --address "$stall_address" -c "$connections" -d "${seconds}s" --rate "$rate" --json >"$work/rate.json" || true
  echo
  printf -- '--rate against a server holding every 20th answer back 200 ms, -c %s: capacity %.0f calls/s, run at %s calls/s\n' \
    "$connections" "$capacity" "$rate"
  jq -r '"  calls \(.calls), \(.callsPerSecond|floor) calls/s",
         "  latency from due times (ms):  p50 \(.latencyMs.p50)  p90 \(.latencyMs.p90)  p99 \(.latencyMs.p99)  p99.9 \(.latencyMs.p999)  max \(.latencyMs.max)",
         "  latency from send times (ms): p50 \(.latencyFromSendMs.p50)  p90 \(.latencyFromSendMs.p90)  p99 \(.latencyFromSendMs.p99)  p99.9 \(.latencyFromSendMs.p999)  max \(.latencyFromSendMs.max)"' "$work/rate.json"
done
