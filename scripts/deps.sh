#!/usr/bin/env bash
# Installs the Debian packages the build, the program and the tests need,
# when any of them is missing. Runs apt-get as root, or through sudo.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config ccache
  qt6-base-dev libgl-dev fonts-dejavu-core
  libcurl4-openssl-dev libxml2-dev libxxhash-dev nlohmann-json3-dev libboost-dev zlib1g-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  openssl libssl-dev xvfb xauth
  clang libclang-rt-14-dev
  dpkg-dev file desktop-file-utils lintian librsvg2-bin bash-completion
  php-cli php-soap libsoap-lite-perl
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
echo "Installing: ${missing[*]}"
"${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
"${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
