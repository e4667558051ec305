#!/usr/bin/env bash
# Installs the Debian packages the build, the program and the tests need,
# when any of them is missing (Debian 12 or later). Runs apt-get as root, or
# through sudo.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config ccache
  qt6-base-dev libgl-dev fonts-dejavu-core
  libcurl4-openssl-dev libidn2-dev libxml2-dev libxxhash-dev libre2-dev nlohmann-json3-dev libboost-dev zlib1g-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  openssl libssl-dev xvfb xauth
  clang
  binutils-mingw-w64-x86-64 libxml2-utils
  dpkg-dev file desktop-file-utils lintian librsvg2-bin bash-completion
  php-cli php-soap libsoap-lite-perl gsoap libgsoap-dev libaxis-java default-jdk-headless libgoogle-gson-java
  mono-runtime mono-mcs libmono-system-web-services4.0-cil libmono-system-json4.0-cil mono-devel
)

updated=no
# Installs those of the packages given that are not installed yet.
install_missing() {
  local missing=() p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  echo "Installing: ${missing[*]}"
  if [ "$updated" = no ]; then
    "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
    updated=yes
  fi
  "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

install_missing "${packages[@]}"

# The sanitizer and libFuzzer runtimes of the clang installed, whatever its
# version (14 on Debian 12, 19 on Debian 13).
clang_major=$(clang --version | sed -n 's/.*clang version \([0-9][0-9]*\).*/\1/p' | head -n 1)
if [ -z "$clang_major" ]; then
  echo "deps.sh: cannot tell the version of clang from: $(clang --version | head -n 1)" >&2
  exit 1
fi
install_missing "libclang-rt-$clang_major-dev"
