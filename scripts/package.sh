#!/usr/bin/env bash
# Builds the Debian packages krv, libkrvcom1, libkrvcom-dev and python3-krv, and their -dbgsym
# packages of debug information, with CPack's DEB generator into build-package/ (configured for
# the /usr prefix, with Debian's hardening flags), then checks them with lintian. Everything it
# says goes to stderr; stdout gets only the paths of the package files, on one line.
#   scripts/package.sh [BUILD-DIR]
set -euo pipefail
exec 3>&1 1>&2
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
scripts/install-deps.sh
dir=${1:-build-package}

# Debian's build flags with every hardening feature (fortified functions, stack protector,
# relocations read-only and bound at start-up: -z relro -z now, ...).
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
export CFLAGS="$(dpkg-buildflags --get CFLAGS)" CXXFLAGS="$(dpkg-buildflags --get CXXFLAGS)"
export CPPFLAGS="$(dpkg-buildflags --get CPPFLAGS)" LDFLAGS="$(dpkg-buildflags --get LDFLAGS)"
CFLAGS+=" $CPPFLAGS" CXXFLAGS+=" $CPPFLAGS"
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=/usr \
  -DBUILD_TESTING=OFF >/dev/null
cmake --build "$dir" -j "${KRV_JOBS:-$(nproc)}"
rm -f "$dir"/*.deb "$dir"/*.ddeb
(cd "$dir" && cpack -G DEB >/dev/null)
debs=("$dir"/*.deb "$dir"/*.ddeb)

# What CPack leaves to mend, each package unpacked and packed again by dpkg-deb:
# - its -dbgsym packages list their files by their path in the build folder in md5sums, and
#   have no doc folder: md5sums made again, and the doc folder a link to the package's own;
# - a package with a library below /usr/lib gets postinst and postrm scripts that run
#   ldconfig, which dpkg's ldconfig trigger (dist/debian/triggers) does: left out.
mend() {
  local file=$1 name work
  name=$(dpkg-deb -f "$file" Package)
  work=$(mktemp -d)
  dpkg-deb -R "$file" "$work/root"
  case $name in
    *-dbgsym)
      mkdir -p "$work/root/usr/share/doc"
      ln -s "${name%-dbgsym}" "$work/root/usr/share/doc/$name"
      (cd "$work/root" && find usr -type f -print0 | sort -z | xargs -0 md5sum) \
        >"$work/root/DEBIAN/md5sums"
      ;;
    libkrvcom1) rm -f "$work/root/DEBIAN/postinst" "$work/root/DEBIAN/postrm" ;;
  esac
  dpkg-deb --root-owner-group -Zxz -b "$work/root" "$file" >/dev/null
  rm -rf "$work"
}
for deb in "${debs[@]}"; do mend "$deb"; done

# Tags we keep, with the reason, in dist/debian/lintian-kept (one "TAG  reason" a line).
kept=$(sed -n 's/^\([a-z0-9-]\+\) .*/\1/p' dist/debian/lintian-kept | paste -sd, -)
lintian --fail-on error,warning --suppress-tags "$kept" --tag-display-limit 0 "${debs[@]}"
echo "${debs[@]}" >&3
