#!/usr/bin/env bash
# The adapter driven from the shell on a fresh Debian machine: installs what it needs, builds,
# starts the simulated adapter (krvsim) in a private temporary KRV_ROOT and drives it with krvctl
# (identify, read both channels, loop a D/A output back, one capture drawn as a text plot, one
# written as a sigrok session file and shown again), then
# stops the simulator. To show something else, change the steps at the end.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"

scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)" --target krvsim krvctl
bin=$top/build/bin

KRV_ROOT=$(mktemp -d "${TMPDIR:-/tmp}/krv-run-XXXXXX")
export KRV_ROOT
sim=
cleanup() {
  if [ -n "$sim" ] && kill -0 "$sim" 2>/dev/null; then kill -TERM "$sim"; wait "$sim" || true; fi
  rm -rf "$KRV_ROOT"
}
trap cleanup EXIT

# krvsim prints "serving COMn: (MODEL) on TTY" once the adapter is plugged in.
exec {simout}< <(exec "$bin/krvsim" --model KRV-MX10 --port 5 2>"$KRV_ROOT/krvsim.log")
sim=$!
if ! read -r -t 20 -u "$simout" line; then
  echo "krvsim did not start:" >&2
  cat "$KRV_ROOT/krvsim.log" >&2
  exit 1
fi
echo "krvsim: $line"

step() {
  echo
  echo "\$ krvctl $*"
  "$bin/krvctl" "$@"
}

# Draws krvctl's CSV (index,time_s,volts after "#" comment lines and the column names) as a
# 64 x 16 text plot of 0 to 2.45 V.
plot() {
  awk -F, -v W=64 -v H=16 '/^#/ || $1 == "index" { next } { v[n++] = $3 }
    END {
      for (c = 0; c < W; c++) {
        r = int(v[int(c * n / W)] / 2.45 * (H - 1) + 0.5)
        row[c] = r < 0 ? 0 : (r > H - 1 ? H - 1 : r)
      }
      for (r = H - 1; r >= 0; r--) {
        labelled = r == H - 1 || r == 0 || r == int((H - 1) / 2)
        line = (labelled ? sprintf("%5.2fv", r * 2.45 / (H - 1)) : "      ") " |"
        for (c = 0; c < W; c++) line = line (row[c] == r ? "*" : " ")
        print line
      }
      line = "       +"
      for (c = 0; c < W; c++) line = line "-"
      print line
      printf "        0%" (W - 8) "s\n", n " samples"
    }' "$1"
}

step info
step read
step da 0 1.5 read
step capture --samples 1024 --period 2.04 --unit us --csv "$KRV_ROOT/capture.csv"
echo
plot "$KRV_ROOT/capture.csv"
step capture --samples 1024 --period 5.1 --unit ms --output "$KRV_ROOT/capture.sr"
step show "$KRV_ROOT/capture.sr"

echo
kill -TERM "$sim"
wait "$sim" || true
sim=
echo "krvsim stopped; device names left: $(ls "$KRV_ROOT/dev" | wc -l)"
