#!/usr/bin/env bash
# Usage: desktop_test.sh DESKTOP-ENTRY METAINFO ICON...
# The desktop entry and the metainfo pass their validators; each icon is a picture of the
# size its folder names (the scalable one an SVG), with a transparent background.
set -uo pipefail
entry=$1 metainfo=$2; shift 2
status=0
fail() { echo "FAIL: $*"; status=1; }
out=$(desktop-file-validate "$entry" 2>&1) || fail "desktop-file-validate: $out"
[ -z "$out" ] || fail "desktop-file-validate says: $out"
out=$(appstreamcli validate --no-net "$metainfo" 2>&1) || fail "appstreamcli validate: $out"
grep -q "^Icon=$(basename "$entry" .desktop)\$" "$entry" || fail "the entry names another icon"
for icon in "$@"; do
  size=$(basename "$(dirname "$icon")")
  if [ "$size" = scalable ]; then
    rsvg-convert --width=16 --height=16 "$icon" >/dev/null || fail "$icon is no SVG"
    continue
  fi
  geometry=$(identify -format '%wx%h %[opaque]' "$icon") || { fail "$icon is no picture"; continue; }
  [ "${geometry,,}" = "$size false" ] || fail "$icon: $geometry, wanted $size with transparency"
done
[ $status -eq 0 ] && echo "desktop entry, metainfo and $# icons are good"
exit $status
