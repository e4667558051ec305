#!/usr/bin/env bash
# Builds the Debian package in a Release build and checks it as a user would
# meet it: its file list, its control fields, desktop-file-validate and
# lintian, then the programs taken out of the package with dpkg-deb -x:
# torvexa servicetest and send against torvexa mock on loopback, the bash
# completion, and the window started offscreen as an ordinary user, whose
# settings file must then appear in that user's configuration folder.
# Usage: scripts/package-check.sh [build-dir] [extra cmake args...]
#        (build-dir defaults to build-package)
set -euo pipefail
cd "$(dirname "$0")/.."
source=$PWD
scripts/deps.sh

build=${1:-build-package}
shift || true
# ccache serves the build when installed (see CMakeLists.txt).
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DTORVEXA_BUILD_TESTS=OFF -DTORVEXA_BUILD_BENCH=OFF "$@" >/dev/null
cmake --build "$build" --parallel 2
rm -f "$build"/torvexatest_*.deb
(cd "$build" && cpack -G DEB >/dev/null)

passes=0
failures=0
fail() {
  echo "FAILED: $*" >&2
  failures=$((failures + 1))
}
pass() {
  echo "ok: $*"
  passes=$((passes + 1))
}

debs=("$build"/torvexatest_*_amd64.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || { echo "FAILED: no single torvexatest_*_amd64.deb in $build" >&2; exit 1; }
deb=${debs[0]}
version=$(dpkg-deb -f "$deb" Version)
[ "$(basename "$deb")" = "torvexatest_${version}_amd64.deb" ] &&
  pass "package $(basename "$deb")" || fail "package file name $(basename "$deb") does not carry version $version"

work=$(mktemp -d)
mock_pid=""
window_pid=""
cleanup() {
  [ -n "$mock_pid" ] && kill "$mock_pid" 2>/dev/null || true
  [ -n "$window_pid" ] && kill "$window_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
# The extracted programs are run by an ordinary user too.
chmod 755 "$work"

# --- The file list and the control fields -----------------------------------
dpkg-deb -c "$deb" | awk '{ print $6 }' | sed -e 's|^\./|/|' | grep -v '/$' | LC_ALL=C sort >"$work/files.txt"
grep -v '^#' packaging/package-files.txt >"$work/expected-files.txt"
if diff -u "$work/expected-files.txt" "$work/files.txt" >"$work/files.diff"; then
  pass "file list matches packaging/package-files.txt"
else
  fail "file list differs from packaging/package-files.txt (- expected, + in the package):"
  sed -n '3,$p' "$work/files.diff" >&2
fi
dpkg-deb -c "$deb" | awk '$2 != "root/root" { bad = 1; print "  " $0 } END { exit bad }' >&2 &&
  pass "every file belongs to root/root" || fail "files not owned by root/root"

depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for need in libqt6widgets6 libcurl4 libxml2 libssl3 qt6-qpa-plugins libc6; do
  [[ ", $depends," == *", $need "* || ", $depends," == *", $need,"* ]] || fail "Depends lacks $need"
done
for field in Maintainer Section Priority Description; do
  [ -n "$(dpkg-deb -f "$deb" "$field")" ] || fail "control field $field is empty"
done

# --- desktop-file-validate and lintian ---------------------------------------
root=$work/root
dpkg-deb -x "$deb" "$root"
desktop=$root/usr/share/applications/torvexatest.desktop
if desktop-file-validate "$desktop" >"$work/desktop.txt" 2>&1 && ! grep -Eq 'error|warning' "$work/desktop.txt"; then
  pass "desktop-file-validate (hints: $(grep -c hint "$work/desktop.txt" || true))"
else
  fail "desktop-file-validate:"
  cat "$work/desktop.txt" >&2
fi
exec_name=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$desktop")
[ -x "$root/usr/bin/$exec_name" ] && pass "the menu entry starts /usr/bin/$exec_name" ||
  fail "the menu entry's Exec=$exec_name is not a program of the package"
icon_name=$(sed -n 's/^Icon=//p' "$desktop")
[ -f "$root/usr/share/icons/hicolor/scalable/apps/$icon_name.svg" ] && pass "the menu entry's icon $icon_name is in the package" ||
  fail "the menu entry's Icon=$icon_name is not in the package"
lintian_args=(--fail-on error --display-info)
[ "$(id -u)" -eq 0 ] && lintian_args+=(--allow-root)
if lintian "${lintian_args[@]}" "$deb" >"$work/lintian.txt" 2>&1; then
  pass "lintian reports no error"
else
  fail "lintian reports errors"
fi
sed 's/^/  lintian: /' "$work/lintian.txt"

# --- The extracted programs ---------------------------------------------------
for program in TorvexaTest torvexa; do
  file -b "$root/usr/bin/$program" | grep -q ', stripped' && pass "$program is stripped" || fail "$program is not stripped"
done
for page in torvexa TorvexaTest; do
  gzip -t "$root/usr/share/man/man1/$page.1.gz" && pass "manual page $page.1.gz" || fail "manual page $page.1.gz"
done
torvexa=$root/usr/bin/torvexa

# Every long option of `torvexa --help` is in the manual page and the completion.
manual=$(gzip -dc "$root/usr/share/man/man1/torvexa.1.gz")
completion_script=$root/usr/share/bash-completion/completions/torvexa
undocumented=()
uncompleted=()
for option in $("$torvexa" --help | grep -oE -- '--[a-z][a-z-]*' | sort -u); do
  grep -qF -- "${option//-/\\-}" <<<"$manual" || undocumented+=("$option")
  grep -qE -- "(^|[[:space:]\"])${option}([[:space:]\")]|\$)" "$completion_script" || uncompleted+=("$option")
done
[ ${#undocumented[@]} -eq 0 ] && pass "the manual page names every option of torvexa --help" ||
  fail "the manual page lacks ${undocumented[*]}"
[ ${#uncompleted[@]} -eq 0 ] && pass "the completion offers every option of torvexa --help" ||
  fail "the completion lacks ${uncompleted[*]}"

"$torvexa" mock --listen 127.0.0.1:0 2>"$work/mock.log" &
mock_pid=$!
base=""
for _ in $(seq 100); do
  base=$(sed -n 's|^torvexa mock: listening on \(http://[^ ]*\) .*|\1|p' "$work/mock.log")
  [ -n "$base" ] && break
  kill -0 "$mock_pid" 2>/dev/null || break
  sleep 0.1
done
if [ -z "$base" ]; then
  fail "torvexa mock did not start:"
  cat "$work/mock.log" >&2
else
  pass "torvexa mock listens on $base"
  passing_servicetest=$(printf 'Test metodu çağrılıyor.\nİŞLEM Sonuç: 00- Başarılı')
  if output=$("$torvexa" servicetest --address "$base" 2>&1) && [ "$output" = "$passing_servicetest" ]; then
    pass "torvexa servicetest against the mock"
  else
    fail "torvexa servicetest against the mock printed:"
    echo "$output" >&2
  fi
  if output=$("$torvexa" send "$source/tools/examples/job.json" --address "$base" 2>&1) &&
    [[ $output == *'"result": "00"'* && $output == *E101* && $output == *E102* ]]; then
    pass "torvexa send against the mock"
  else
    fail "torvexa send against the mock printed:"
    echo "$output" >&2
  fi
fi

# --- The bash completion ------------------------------------------------------
mkdir "$work/completion"
touch "$work/completion/"{job.json,notes.txt,ca.pem,ca.crt,server.key,service.wsdl}
completions() {
  (cd "$work/completion" && bash --norc --noprofile -c '
    source /usr/share/bash-completion/bash_completion
    source "$1"
    COMP_LINE=$2
    COMP_POINT=${#COMP_LINE}
    read -r -a COMP_WORDS <<<"$COMP_LINE"
    [[ $COMP_LINE == *" " ]] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    _torvexa torvexa "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    printf "%s\n" "${COMPREPLY[@]}" | sort | paste -sd " "' \
    bash "$root/usr/share/bash-completion/completions/torvexa" "$1")
}
while IFS='|' read -r line expected; do
  got=$(completions "$line")
  [ "$got" = "$expected" ] && pass "completion of \"$line\"" ||
    fail "completion of \"$line\": expected \"$expected\", got \"$got\""
done <<'EOF'
torvexa |help load mock record request send servicetest wsdl-check
torvexa s|send servicetest
torvexa --h|--help
torvexa servicetest --j|--json
torvexa servicetest --max-|--max-filesize --max-time
torvexa send |job.json
torvexa request |job.json servicetest
torvexa servicetest --cacert |ca.crt ca.pem
torvexa mock --tls-|--tls-cert --tls-key
torvexa mock --tls-key |ca.pem server.key
torvexa wsdl-check |service.wsdl
torvexa send job.json --wsdl |service.wsdl
torvexa help |load mock record request send servicetest wsdl-check
torvexa mock --sc|--scenario
torvexa record --up|--upstream
torvexa send --he|--help
torvexa wsdl-check --a|
torvexa servicetest -x |
EOF

# --- The window, started offscreen by an ordinary user -----------------------
user=torvexa-check
id "$user" >/dev/null 2>&1 || useradd --system --no-create-home --shell /usr/sbin/nologin "$user"
home=$work/home
mkdir -m 700 "$home" "$work/runtime"
chown "$user:" "$home" "$work/runtime"
settings=$home/.config/TorvexaTest/TorvexaTest.ini
printf '[Ayarlar]\r\nServisAdres=https://localhost:8080\r\n' >"$work/default.ini"
timeout -s TERM 60 setpriv --reuid="$(id -u "$user")" --regid="$(id -g "$user")" --init-groups \
  env -i HOME="$home" XDG_RUNTIME_DIR="$work/runtime" PATH=/usr/bin:/bin LANG=C.UTF-8 QT_QPA_PLATFORM=offscreen \
  "$root/usr/bin/TorvexaTest" >"$work/window.log" 2>&1 &
window_pid=$!
for _ in $(seq 200); do
  cmp -s "$settings" "$work/default.ini" && break
  kill -0 "$window_pid" 2>/dev/null || break
  sleep 0.1
done
window_running=no
kill -0 "$window_pid" 2>/dev/null && window_running=yes
kill -TERM "$window_pid" 2>/dev/null || true
wait "$window_pid" || true
window_pid=""
if [ "$window_running" = yes ] && [ -f "$settings" ] &&
  cmp -s "$settings" "$work/default.ini"; then
  pass "the window started as $user and created ~/${settings#"$home/"}"
else
  fail "the window started as $user did not create ${settings#"$home/"} with the default content (running: $window_running)"
  [ -f "$settings" ] && od -c "$settings" >&2
  cat "$work/window.log" >&2
fi
[ ! -e "$root/usr/bin/TorvexaTest.ini" ] || fail "a settings file appeared beside the installed program"

# torvexa run by the same user reads the same settings file.
if [ -n "$base" ] && [ -f "$settings" ]; then
  printf '[Ayarlar]\r\nServisAdres=%s\r\n' "$base" >"$settings"
  if output=$(setpriv --reuid="$(id -u "$user")" --regid="$(id -g "$user")" --init-groups \
    env -i HOME="$home" PATH=/usr/bin:/bin LANG=C.UTF-8 "$torvexa" servicetest 2>&1) &&
    [ "$output" = "$passing_servicetest" ]; then
    pass "torvexa run as $user calls the address of ~/${settings#"$home/"}"
  else
    fail "torvexa run as $user with ServisAdres=$base printed:"
    echo "$output" >&2
  fi
fi

if [ -n "$mock_pid" ]; then
  kill -TERM "$mock_pid"
  status=0
  wait "$mock_pid" || status=$?
  mock_pid=""
  [ "$status" -eq 0 ] && pass "torvexa mock stops on SIGTERM" || fail "torvexa mock ended with status $status"
fi

echo "package-check: $passes passed, $failures failed"
[ "$failures" -eq 0 ]
