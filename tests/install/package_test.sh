#!/usr/bin/env bash
# Usage: package_test.sh PACKAGE-FILE...   (the .deb and .ddeb files scripts/package.sh made)
# The Debian packages as a user gets them: their dependencies, every file they must hold and
# where, their sizes, hardening and lintian; the system unpacked into a fresh root and used
# from there with a fresh KRV_ROOT: krvsim serving, krvctl info, KRVMX10 headless on the
# adapter, krv-setup installing the application; and a C program built and run on a second
# root that holds libkrvcom-dev and libkrvcom1 alone.
set -uo pipefail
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

declare -A deb
for file in "$@"; do deb[$(dpkg-deb -f "$file" Package)]=$(realpath "$file"); done
for package in krv libkrvcom1 libkrvcom-dev krv-dbgsym libkrvcom1-dbgsym; do
  [ -n "${deb[$package]:-}" ] || { echo "FAIL: no package $package among: $*"; exit 1; }
done

# Waits up to 20 s for FILE to hold TEXT.
wait_for() {
  local file=$1 text=$2 i
  for ((i = 0; i < 200; i++)); do
    grep -q "$text" "$file" 2>/dev/null && return 0
    sleep 0.1
  done
  return 1
}
field() { dpkg-deb -f "${deb[$1]}" "$2"; }

# Versions and dependencies.
version=$(field krv Version)
[[ $version == *-1 ]] || fail "krv's version $version has no Debian revision"
for package in libkrvcom1 libkrvcom-dev krv-dbgsym libkrvcom1-dbgsym; do
  [ "$(field $package Version)" = "$version" ] || fail "$package is not version $version"
done
depends=$(field krv Depends)
for dependency in "libkrvcom1 (= $version)" libsqlite3-0 libsdl2-2.0-0 libsigrok4 libc6 \
  fonts-ipafont-gothic; do
  [[ $depends == *"$dependency"* ]] || fail "krv does not depend on $dependency: $depends"
done
[ "$(field krv Recommends)" = sigrok-cli ] || fail "krv recommends: $(field krv Recommends)"
[ "$(field krv Suggests)" = "pulseview, socat" ] || fail "krv suggests: $(field krv Suggests)"
[ "$(field libkrvcom-dev Depends)" = "libkrvcom1 (= $version)" ] ||
  fail "libkrvcom-dev depends on: $(field libkrvcom-dev Depends)"
[[ $(field libkrvcom1 Depends) == *sdl* || $(field libkrvcom1 Depends) == *fonts-* ]] &&
  fail "libkrvcom1 drags the screen in: $(field libkrvcom1 Depends)"

# The files and their places.
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
lib=usr/lib/$multiarch
contents() { dpkg-deb -c "${deb[$1]}" | awk '{print $6}' | sed 's|^\./||'; }
expect_in() {
  local package=$1; shift
  local list path
  list=$(contents "$package")
  for path in "$@"; do
    grep -qx "$path" <<<"$list" || fail "$package lacks $path"
  done
}
expect_in krv \
  usr/bin/{KRVMX10,krvsim,krvctl,krvreg,krv-setup} \
  usr/lib/krv/{setup,CEAppMgr.exe,KRVMX10.CAB,SetupMX.ini,krvctl-formats.so} \
  usr/share/man/man1/{KRVMX10,krvsim,krvctl,krvreg,krv-setup,CEAppMgr.exe}.1.gz \
  usr/share/applications/org.krv.KRVMX10.desktop \
  usr/share/icons/hicolor/{48x48,128x128}/apps/org.krv.KRVMX10.png \
  usr/share/icons/hicolor/scalable/apps/org.krv.KRVMX10.svg \
  usr/share/metainfo/org.krv.KRVMX10.metainfo.xml \
  usr/share/bash-completion/completions/{krvctl,krvsim,krvreg} \
  usr/lib/udev/rules.d/70-krv-adapters.rules \
  usr/lib/systemd/user/krvctl-attach.service \
  usr/share/doc/krv/{copyright,changelog.Debian.gz,README.md} \
  usr/share/doc/krv/examples/{krvcom_client.c,krvcom_client.py,krv.yaml}
expect_in libkrvcom1 "$lib/libKRVCom.so.1" "$lib/libKrvmx10.so" \
  usr/share/doc/libkrvcom1/{copyright,changelog.Debian.gz}
expect_in libkrvcom-dev "$lib/libKRVCom.so" usr/include/krvcom/krvcom.h "$lib/pkgconfig/krvcom.pc" \
  usr/share/doc/libkrvcom-dev/{copyright,changelog.Debian.gz}
for name in setup CEAppMgr.exe; do
  contents krv | grep -qx "usr/bin/$name" && fail "krv puts $name on the PATH"
done
contents krv | grep -q "^$lib/" && fail "krv holds libraries of libkrvcom1"
contents libkrvcom-dev | grep -q "^usr/bin/" && fail "libkrvcom-dev holds programs"
for package in libkrvcom1-dbgsym krv-dbgsym; do
  contents $package | grep -q '^usr/lib/debug/\.build-id/../.*\.debug$' ||
    fail "$package holds no debug information by build id"
done

root=$scratch/root
for package in krv libkrvcom1 libkrvcom-dev krv-dbgsym libkrvcom1-dbgsym; do
  dpkg-deb -x "${deb[$package]}" "$root" || fail "cannot unpack $package"
done
# Nothing of the programs under share/: no ELF file and no cabinet.
while IFS= read -r -d '' file; do
  case $(head -c 4 "$file" | od -An -c | tr -d ' ') in
    177ELF | MSCF) fail "${file#"$root"/} is architecture-dependent, under share/" ;;
  esac
done < <(find "$root/usr/share" -type f -print0)
cmp -s "$root/usr/share/doc/krv/examples/krvcom_client.c" "$top/examples/krvcom_client.c" ||
  fail "the packaged C example is not the one the tests build"

# Sizes: a lean krv, whose cabinet holds programs without their debug information; that is
# found by build id in krv-dbgsym, as the same files' in /usr/bin and the libdir.
size=$(stat -c %s "${deb[krv]}")
echo "krv: $((size / 1024)) KiB as a package, $(field krv Installed-Size) KiB installed"
[ "$size" -lt $((5 * 1024 * 1024)) ] || fail "krv is $size bytes, not under 5 MB"
build_id() { readelf -n "$1" 2>/dev/null | awk '/Build ID:/ {print $3}'; }
cab=$scratch/cab
mkdir -p "$cab" && (cd "$cab" && gcab -x "$root/usr/lib/krv/KRVMX10.CAB") ||
  fail "cannot unpack the cabinet"
for pair in KRVMX10:usr/bin/KRVMX10 libKrvmx10.so:$lib/libKrvmx10.so; do
  packed=$cab/${pair%%:*} installed=$root/${pair#*:}
  readelf -S "$packed" | grep -q '\.debug_info' && fail "${pair%%:*} in the cabinet has debug info"
  id=$(build_id "$packed")
  [ -n "$id" ] && [ "$id" = "$(build_id "$installed")" ] ||
    fail "${pair%%:*} in the cabinet is not the build of ${pair#*:}"
  [ -f "$root/usr/lib/debug/.build-id/${id:0:2}/${id:2}.debug" ] ||
    fail "no debug information for ${pair%%:*} ($id)"
done

# Hardening: every program and library position-independent, with the stack protector and
# relocations read-only and bound at start-up (-z relro -z now). Control flow protection is
# not among bookworm's build flags; whether fortified functions are used lintian reports.
for file in "$root"/usr/bin/* "$root"/usr/lib/krv/{setup,CEAppMgr.exe,krvctl-formats.so} \
  "$root/$lib"/*.so*; do
  [ -L "$file" ] && continue
  report=$(hardening-check --nocfprotection --nofortify --quiet "$file") || fail "$report"
done

# lintian, at the level package.sh asks for, with only the tags kept for a reason.
kept=$(sed -n 's/^\([a-z0-9-]\+\) .*/\1/p' "$top/dist/debian/lintian-kept" | paste -sd, -)
report=$(lintian --fail-on error,warning --suppress-tags "$kept" --tag-display-limit 0 \
  "${deb[@]}" 2>&1) || fail "lintian: $report"

bin=$root/usr/bin
[[ $("$bin/krvctl" --version) == "krvctl (KRV adapter system) ${version%-*}"$'\n'* ]] ||
  fail "the packaged krvctl is another version"

export KRV_ROOT=$scratch/krv-root
mkdir -p "$KRV_ROOT"
"$bin/krvsim" --wire fast --model KRV-MX10 --port 5 >"$scratch/sim.out" 2>&1 &
sim_pid=$!
wait_for "$scratch/sim.out" "serving COM5:" || fail "krvsim did not serve: $(cat "$scratch/sim.out")"

info=$("$bin/krvctl" info 2>&1) || fail "krvctl info: $info"
[ "$info" = $'port 5\nmodel KRV-MX10' ] || fail "krvctl info says: $info"
# The formats krvctl loads on demand, from the package's own folder: a session file written
# and read back by sigrok-cli.
out=$("$bin/krvctl" capture --samples 1024 --output "$scratch/block.sr" 2>&1) ||
  fail "krvctl capture --output: $out"
read_back=$(sigrok-cli -i "$scratch/block.sr" -O csv 2>&1 | grep -c '^[0-9.-]') ||
  fail "sigrok-cli cannot read the packaged krvctl's file: $read_back"
[ "$read_back" -eq 1024 ] || fail "sigrok-cli reads $read_back of 1024 samples"

run_app() {  # run_app PROGRAM NAME: headless on the adapter, its main form as NAME.png
  local shot=$scratch/$2.png
  env -u DISPLAY -u WAYLAND_DISPLAY "$1" --headless --exit-after 1 --screenshot "$shot" \
    >"$scratch/$2.out" 2>&1 || fail "$2 failed: $(cat "$scratch/$2.out")"
  grep -q "message box:" "$scratch/$2.out" && fail "$2 showed: $(cat "$scratch/$2.out")"
  [ "$(identify -format '%wx%h' "$shot" 2>/dev/null)" = 240x320 ] || fail "$2 left no screenshot"
}
run_app "$bin/KRVMX10" packaged-KRVMX10

# A C program against the header and library of a root that holds only libkrvcom-dev and
# libkrvcom1, found through its pkg-config file, and run from there.
lean=$scratch/lean-root
dpkg-deb -x "${deb[libkrvcom-dev]}" "$lean" && dpkg-deb -x "${deb[libkrvcom1]}" "$lean" ||
  fail "cannot unpack the library packages"
flags=$(PKG_CONFIG_LIBDIR=$lean/$lib/pkgconfig pkg-config --cflags --libs krvcom) ||
  fail "pkg-config finds no krvcom in the lean root"
if cc -std=c11 "$top/examples/krvcom_client.c" $flags -Wl,-rpath,"$lean/$lib" \
  -o "$scratch/client" 2>"$scratch/cc.err"; then
  [[ $(ldd "$scratch/client") == *"$lean/$lib/libKRVCom.so.1"* ]] ||
    fail "the C client does not run on the lean root's library: $(ldd "$scratch/client")"
  answer=$("$scratch/client" 2>&1) || fail "the C client: $answer"
  [[ $answer == "COM5: "*"KRV-MX10"* ]] || fail "the C client says: $answer"
else
  fail "the C client does not build: $(cat "$scratch/cc.err")"
fi

# krv-setup, started outside its folder, installs the packaged application through the
# stand-in synchronisation software; that copy then runs on the adapter too.
sync="$KRV_ROOT/Sync Software"
mkdir -p "$sync" && cp "$root/usr/lib/krv/CEAppMgr.exe" "$sync/"
"$bin/krvreg" add 'HKLM\SOFTWARE\Microsoft\Windows CE Services' InstalledDir "$sync" ||
  fail "krvreg add"
(cd "$scratch" && env -u DISPLAY -u WAYLAND_DISPLAY "$bin/krv-setup" --headless) \
  >"$scratch/setup.out" 2>&1 || fail "krv-setup: $(cat "$scratch/setup.out")"
installed="$KRV_ROOT/handheld/Program Files/KRVMX10/KRVMX10"
if [ -x "$installed" ]; then
  run_app "$installed" installed-KRVMX10
else
  fail "krv-setup installed no KRVMX10: $(cat "$scratch/setup.out")"
fi

# python3-krv, unpacked into a root of its own, imported by Debian's Python from there and
# asked for the simulated adapter's identification.
pyroot=$scratch/python-root
dpkg-deb -x "${deb[python3-krv]}" "$pyroot" || fail "cannot unpack python3-krv"
answer=$(PYTHONPATH="$pyroot/usr/lib/python3/dist-packages" /usr/bin/python3 -c '
import krv
with krv.open(port=5) as a:
    print(a.model, a.identification)' 2>&1) || fail "python3-krv: $answer"
[[ $answer == "KRV-MX10 "*"KRV-MX10"* ]] || fail "python3-krv says: $answer"

kill "$sim_pid" && wait "$sim_pid"
sim_pid=
[ $status -eq 0 ] && echo "the packages hold what they must and work unpacked into a fresh root"
exit $status
