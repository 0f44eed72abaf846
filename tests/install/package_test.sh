#!/usr/bin/env bash
# Usage: package_test.sh KRV-DEB LIBKRVCOM-DEV-DEB
# The Debian packages as a user gets them: their dependencies, every file they must hold, and
# the system unpacked into a fresh root and used from there with a fresh KRV_ROOT: krvsim
# serving, krvctl info, KRVMX10 headless on the adapter, a C program built against the
# installed header and library, and setup installing the application from share/krv.
set -uo pipefail
krv_deb=$(realpath "$1") dev_deb=$(realpath "$2")
top=$(cd "$(dirname "$0")/../.." && pwd)
scratch=$(mktemp -d)
sim_pid=
cleanup() {
  [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null && wait "$sim_pid" 2>/dev/null
  rm -rf "$scratch"
}
trap cleanup EXIT
status=0
fail() { echo "FAIL: $*"; status=1; }

# Waits up to 20 s for FILE to hold TEXT.
wait_for() {
  local file=$1 text=$2 i
  for ((i = 0; i < 200; i++)); do
    grep -q "$text" "$file" 2>/dev/null && return 0
    sleep 0.1
  done
  return 1
}

depends=$(dpkg-deb -f "$krv_deb" Depends)
for dependency in libsqlite3-0 libsdl2-2.0-0 libsigrok4 libc6 fonts-ipafont-gothic; do
  [[ $depends == *"$dependency"* ]] || fail "krv does not depend on $dependency: $depends"
done
[[ $(dpkg-deb -f "$dev_deb" Depends) == "krv (= $(dpkg-deb -f "$krv_deb" Version))" ]] ||
  fail "libkrvcom-dev does not depend on this krv"

multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
lib=usr/lib/$multiarch
contents() { dpkg-deb -c "$1" | awk '{print $6}' | sed 's|^\./||'; }
expect_in() {
  local deb=$1; shift
  local list path
  list=$(contents "$deb")
  for path in "$@"; do
    grep -qx "$path" <<<"$list" || fail "$(basename "$deb") lacks $path"
  done
}
expect_in "$krv_deb" \
  usr/bin/{KRVMX10,krvsim,krvctl,krvreg,setup,CEAppMgr.exe} \
  "$lib/libKRVCom.so.1" "$lib/libKrvmx10.so" \
  usr/share/man/man1/{KRVMX10,krvsim,krvctl,krvreg,setup,CEAppMgr.exe}.1.gz \
  usr/share/applications/org.krv.KRVMX10.desktop \
  usr/share/icons/hicolor/{48x48,128x128}/apps/org.krv.KRVMX10.png \
  usr/share/icons/hicolor/scalable/apps/org.krv.KRVMX10.svg \
  usr/share/metainfo/org.krv.KRVMX10.metainfo.xml \
  usr/share/bash-completion/completions/{krvctl,krvsim,krvreg} \
  usr/lib/udev/rules.d/70-krv-adapters.rules \
  usr/share/krv/{KRVMX10.CAB,SetupMX.ini} \
  usr/share/doc/krv/{copyright,changelog.gz}
expect_in "$dev_deb" "$lib/libKRVCom.so" usr/include/krvcom/krvcom.h "$lib/pkgconfig/krvcom.pc" \
  usr/share/doc/libkrvcom-dev/{copyright,changelog.gz}
contents "$dev_deb" | grep -q "^usr/bin/" && fail "libkrvcom-dev holds programs"

root=$scratch/root
dpkg-deb -x "$krv_deb" "$root" && dpkg-deb -x "$dev_deb" "$root" || fail "cannot unpack"
[ "$(readlink "$root/$lib/libKRVCom.so")" = libKRVCom.so.1 ] || fail "libKRVCom.so is no link to .so.1"
soname=$(objdump -p "$root/$lib/libKRVCom.so.1" | awk '$1 == "SONAME" {print $2}')
[ "$soname" = libKRVCom.so.1 ] || fail "libKRVCom's SONAME is '$soname'"
bin=$root/usr/bin
[[ $("$bin/krvctl" --version) == "krvctl (KRV adapter system) $(dpkg-deb -f "$krv_deb" Version)"* ]] ||
  fail "the packaged krvctl is another version"

export KRV_ROOT=$scratch/krv-root
mkdir -p "$KRV_ROOT"
"$bin/krvsim" --wire fast --model KRV-MX10 --port 5 >"$scratch/sim.out" 2>&1 &
sim_pid=$!
wait_for "$scratch/sim.out" "serving COM5:" || fail "krvsim did not serve: $(cat "$scratch/sim.out")"

info=$("$bin/krvctl" info 2>&1) || fail "krvctl info: $info"
[ "$info" = $'port 5\nmodel KRV-MX10' ] || fail "krvctl info says: $info"

run_app() {  # run_app PROGRAM NAME: headless on the adapter, its main form as NAME.png
  local shot=$scratch/$2.png
  env -u DISPLAY -u WAYLAND_DISPLAY "$1" --headless --exit-after 1 --screenshot "$shot" \
    >"$scratch/$2.out" 2>&1 || fail "$2 failed: $(cat "$scratch/$2.out")"
  grep -q "message box:" "$scratch/$2.out" && fail "$2 showed: $(cat "$scratch/$2.out")"
  [ "$(identify -format '%wx%h' "$shot" 2>/dev/null)" = 240x320 ] || fail "$2 left no screenshot"
}
run_app "$bin/KRVMX10" packaged-KRVMX10

# A C program against the unpacked header and library, found through the pkg-config file.
export PKG_CONFIG_PATH=$root/$lib/pkgconfig
if cc -std=c11 "$top/examples/krvcom_client.c" $(pkg-config --cflags --libs krvcom) \
  -Wl,-rpath,"$root/$lib" -o "$scratch/client" 2>"$scratch/cc.err"; then
  answer=$("$scratch/client" 2>&1) || fail "the C client: $answer"
  [[ $answer == "COM5: "*"KRV-MX10"* ]] || fail "the C client says: $answer"
else
  fail "the C client does not build: $(cat "$scratch/cc.err")"
fi

# setup, started outside share/krv, installs the packaged application through the stand-in
# synchronisation software; that copy then runs on the adapter too.
sync="$KRV_ROOT/Sync Software"
mkdir -p "$sync" && cp "$bin/CEAppMgr.exe" "$sync/"
"$bin/krvreg" add 'HKLM\SOFTWARE\Microsoft\Windows CE Services' InstalledDir "$sync" ||
  fail "krvreg add"
(cd "$scratch" && env -u DISPLAY -u WAYLAND_DISPLAY "$bin/setup" --headless) \
  >"$scratch/setup.out" 2>&1 || fail "setup: $(cat "$scratch/setup.out")"
installed="$KRV_ROOT/handheld/Program Files/KRVMX10/KRVMX10"
if [ -x "$installed" ]; then
  run_app "$installed" installed-KRVMX10
else
  fail "setup installed no KRVMX10: $(cat "$scratch/setup.out")"
fi

kill "$sim_pid" && wait "$sim_pid"
sim_pid=
[ $status -eq 0 ] && echo "the packages hold what they must and work unpacked into a fresh root"
exit $status
