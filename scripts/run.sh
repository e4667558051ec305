#!/usr/bin/env bash
# Builds the program and the companion tool, starts the bundled mock service
# on 127.0.0.1:8080 (plain HTTP) and opens the window against it; the mock
# stops when the window closes. On the first run the settings file beside the
# program is written with the mock's address; a settings file that already
# exists is left as it is, so an address saved with "Adres Kaydet" wins.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
cmake -S . -B build -G Ninja >/dev/null
cmake --build build --target TorvexaTest torvexa

mock_address=127.0.0.1:8080
settings=build/app/TorvexaTest.ini
if [ ! -e "$settings" ]; then
  printf '[Ayarlar]\r\nServisAdres=http://%s\r\n' "$mock_address" > "$settings"
fi

# Window and mock talk on this machine: no configured proxy between them.
export no_proxy="${no_proxy:+$no_proxy,}127.0.0.1,localhost"
export NO_PROXY="$no_proxy"

log=build/torvexa-mock.log
build/app/torvexa mock --listen "$mock_address" 2>"$log" &
mock=$!
trap 'kill -TERM "$mock" 2>/dev/null || true; wait "$mock" 2>/dev/null || true' EXIT
for _ in $(seq 50); do
  grep -q "listening on" "$log" && break
  if ! kill -0 "$mock" 2>/dev/null; then
    cat "$log" >&2
    echo "The mock service could not start on $mock_address." >&2
    exit 1
  fi
  sleep 0.1
done
echo "Mock service: http://$mock_address (log: $log). Settings: $settings"

build/app/TorvexaTest
