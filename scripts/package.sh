#!/usr/bin/env bash
# Builds the Debian packages krv and libkrvcom-dev with CPack's DEB generator into
# build-package/ (configured for the /usr prefix, with Debian's hardening flags), then checks
# them with lintian. Everything it says goes to stderr; stdout gets only the paths of the two
# .deb files, on one line.
#   scripts/package.sh [BUILD-DIR]
set -euo pipefail
exec 3>&1 1>&2
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
scripts/install-deps.sh
dir=${1:-build-package}

# Debian's build flags (fortified functions, stack protector, read-only relocations, ...).
export CFLAGS="$(dpkg-buildflags --get CFLAGS)" CXXFLAGS="$(dpkg-buildflags --get CXXFLAGS)"
export CPPFLAGS="$(dpkg-buildflags --get CPPFLAGS)" LDFLAGS="$(dpkg-buildflags --get LDFLAGS)"
CFLAGS+=" $CPPFLAGS" CXXFLAGS+=" $CPPFLAGS"
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=/usr \
  -DBUILD_TESTING=OFF >/dev/null
cmake --build "$dir" -j "${KRV_JOBS:-$(nproc)}"
rm -f "$dir"/*.deb
(cd "$dir" && cpack -G DEB >/dev/null)
debs=("$dir"/*.deb)

# Tags we keep, with the reason, in dist/debian/lintian-kept (one "TAG  reason" a line).
kept=$(sed -n 's/^\([a-z0-9-]\+\) .*/\1/p' dist/debian/lintian-kept | paste -sd, -)
lintian --fail-on error,warning --suppress-tags "$kept" --tag-display-limit 0 "${debs[@]}"
echo "${debs[@]}" >&3
