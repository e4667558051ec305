# What the bench scripts share: the torvexa they measure by default and a
# mock on loopback to measure against. Sourced, not run.

# Prints the path of $1/build-rel/app/torvexa ($1: the project root), building
# it (Release) first when it is missing.
release_torvexa() {
  local program=$1/build-rel/app/torvexa
  if [ ! -x "$program" ]; then
    cmake -S "$1" -B "$1/build-rel" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DTORVEXA_BUILD_TESTS=OFF -DTORVEXA_BUILD_BENCH=OFF >/dev/null
    ninja -C "$1/build-rel" -j2 torvexa >&2
  fi
  echo "$program"
}

# Starts `$1 mock` on a free loopback port with the further arguments, its
# standard error to the file $2; sets `mock_pid` and `mock_port`, or exits
# when the mock does not start.
start_logged_mock() {
  "$1" mock --listen 127.0.0.1:0 "${@:3}" </dev/null >/dev/null 2>"$2" &
  mock_pid=$!
  mock_port=""
  for _ in $(seq 100); do
    mock_port=$(sed -n 's|.*listening on http://127.0.0.1:\([0-9]*\).*|\1|p' "$2")
    [ -n "$mock_port" ] && return 0
    sleep 0.05
  done
  echo "$(basename "$0"): $1 mock did not start" >&2
  cat "$2" >&2
  exit 1
}
