#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the programs need.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config clang libclang-rt-14-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  libsqlite3-dev libsdl2-dev libfreetype-dev libfontconfig-dev fonts-ipafont-gothic
  libpng-dev gcab libgcab-dev libcli11-dev libboost-dev
  libsigrok-dev libzip-dev libcairo2-dev sigrok-cli sox locales
  xvfb xauth xdotool python3 python3-numpy python3-pandas
  chromium nodejs
  man-db desktop-file-utils appstream librsvg2-bin imagemagick
  dpkg-dev lintian devscripts
  socat ser2net python3-serial
  pybind11-dev python3-dev python3-pytest python3-matplotlib
)

# npm: Debian's package, unless the node.js in use brings its own.
command -v npm >/dev/null || packages+=(npm)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
