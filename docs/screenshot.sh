#!/usr/bin/env bash
# Remakes docs/window.png: the window of a first start, under Xvfb.
# Needs xvfb and imagemagick; builds the program first.
# Usage: docs/screenshot.sh [build-dir]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
cmake -S . -B "$build" -G Ninja >/dev/null
cmake --build "$build" --target TorvexaTest
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$build/app/TorvexaTest" "$work/"
# An 800x600 screen without a window manager: the window's client area sits
# centred at ((800-571)/2, (600-339)/2).
xvfb-run -a -s "-screen 0 800x600x24" bash -c "
  '$work/TorvexaTest' & pid=\$!
  for _ in \$(seq 100); do [ -f '$work/TorvexaTest.ini' ] && break; sleep 0.1; done
  sleep 1
  import -window root '$work/screen.png'
  kill \$pid"
convert "$work/screen.png" -crop 571x339+114+130 +repage docs/window.png
