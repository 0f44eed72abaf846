#!/usr/bin/env bash
# Sets everything up on a fresh Debian machine, builds, and runs the whole suite twice:
# once in a plain build and once under AddressSanitizer and UndefinedBehaviorSanitizer; then
# builds the Debian packages and tests them unpacked into a fresh root, and replays the fuzz
# targets over their seed corpora. The window tests start a virtual X server of their own
# (Xvfb), so they open a real window and click in it here too, with no display.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"

scripts/install-deps.sh
# The builds below write about 3 GB; a full disk shows here first, not as a failed link.
df -h . >&2

jobs=$(nproc)
run_suite() {
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja -DKRV_WERROR=ON "$@"
  cmake --build "$dir" -j "$jobs"
  ctest --test-dir "$dir" --output-on-failure -j "$jobs" --timeout 300
}

# The plain suite runs from a copy of the tree in a folder with a blank in its name, below a
# folder only its owner may enter (as a clone in root's home lies), so a test that depends on
# where the clone is, or on who can reach it, fails here. The copy goes when the run ends; it
# lies in the clone (ignored like every build folder), on the disk the builds have room on.
private=$(mktemp -d "$top/build-private.XXXXXX")
trap 'rm -rf "$private"' EXIT
mkdir "$private/the clone"
git ls-files -z --cached --others --exclude-standard | tar --null -T - -cf - |
  tar -xf - -C "$private/the clone"
(cd "$private/the clone" && run_suite build -DCMAKE_BUILD_TYPE=RelWithDebInfo)
rm -rf "$private/the clone/build"
# intercept_tls_get_addr=0: the leak checker otherwise follows the thread-local storage of a
# library already unloaded (the port finder, loaded and freed per call) and crashes at exit.
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:intercept_tls_get_addr=0 \
  UBSAN_OPTIONS=print_stacktrace=1 \
  run_suite build-asan -DCMAKE_BUILD_TYPE=Debug -DKRV_SANITIZE=ON

# The Debian packages: built (and checked by lintian) in build-package, then unpacked into a
# fresh root and used from there.
debs=$(scripts/package.sh build-package)
tests/install/package_test.sh $debs

# The fuzz targets, built by clang, each replayed over its seed corpus: a quick regression pass.
scripts/fuzz.sh --replay
