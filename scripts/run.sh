#!/usr/bin/env bash
# Runs the handheld application on a fresh Debian machine: installs what it needs, builds,
# starts the simulated adapter (krvsim: a KRV-MX10 on COM5, paced like the real line) in a private
# temporary KRV_ROOT and KRVMX10 in a window, and stops the simulator when the application ends.
# Without a display it runs KRVMX10 with --headless for a few seconds and writes a screenshot of
# its main form.
#
#   scripts/run.sh [--model MODEL] [--tty DEVICE | --remote] [--seconds N]
#                  [--web] [-- KRVMX10 options such as --scale 3 or --bpp 8]
#
#   --model    the simulated adapter's model, one of those krvsim --help names: KRV-MX10
#              (the default), KRV-AI10 or KRV-AO10 (also KRV_MODEL=...)
#   --tty      a real adapter on DEVICE (e.g. /dev/ttyUSB0, or on another machine
#              rfc2217://bench-pi:7000) instead of the simulator: krvctl attach asks it "QU" and
#              registers it as COM1:, as the card's driver would
#   --remote   the simulator as an adapter on another machine: krvsim on one end of a socat
#              pair, ser2net serving the other end (dist/ser2net/krv.yaml) on 127.0.0.1 port
#              KRV_REMOTE_PORT (default 7000), attached as COM1: rfc2217://127.0.0.1:PORT
#   --seconds  how long the headless run lasts (default 5)
#   --web      serve the screen to a browser on 127.0.0.1 (port KRV_WEB_PORT, default 8080)
#              instead of a window, until Ctrl-C; the address to open is printed
# KRV_BUILD_DIR chooses the build folder (default build).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"

model=${KRV_MODEL:-KRV-MX10}
tty=
remote=
seconds=5
web=
usage() { sed -n '/^set -euo/q; 2,$p' "$0" | sed 's/^# \{0,1\}//' >&2; exit 2; }
while [ $# -gt 0 ]; do
  case $1 in
    --model) [ $# -ge 2 ] || usage; model=$2; shift 2 ;;
    --tty) [ $# -ge 2 ] || usage; tty=$2; shift 2 ;;
    --remote) remote=1; shift ;;
    --seconds) [ $# -ge 2 ] || usage; seconds=$2; shift 2 ;;
    --web) web=1; shift ;;
    --) shift; break ;;
    -h|--help) usage ;;
    *) echo "run.sh: unknown option $1" >&2; usage ;;
  esac
done
case $tty in
  ''|rfc2217://*|tcp://*) ;;
  *) if [ ! -c "$tty" ]; then echo "run.sh: $tty is not a terminal device" >&2; exit 2; fi ;;
esac
if [ -n "$tty" ] && [ -n "$remote" ]; then
  echo "run.sh: --tty and --remote exclude each other" >&2
  exit 2
fi

scripts/install-deps.sh
build=${KRV_BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc)" --target KRVMX10 Krvmx10 krvsim krvreg krvctl
build=$(cd "$build" && pwd)
bin=$build/bin

KRV_ROOT=$(mktemp -d "${TMPDIR:-/tmp}/krv-run-XXXXXX")
export KRV_ROOT
sim=
remote_pids=()
cleanup() {
  if [ -n "$sim" ] && kill -0 "$sim" 2>/dev/null; then
    kill -TERM "$sim"
    # krvsim runs in a process substitution, which `wait` cannot wait for: give it up to 5 s
    # to take its device name and driver key away before the root goes.
    for _ in $(seq 50); do kill -0 "$sim" 2>/dev/null || break; sleep 0.1; done
  fi
  # ser2net, krvsim, socat: the server first, the pair last.
  for ((i = ${#remote_pids[@]} - 1; i >= 0; i--)); do
    kill -TERM "${remote_pids[i]}" 2>/dev/null && wait "${remote_pids[i]}" 2>/dev/null || true
  done
  rm -rf "$KRV_ROOT"
}
trap cleanup EXIT

# Waits up to 10 s for `test ARGS` to hold.
wait_for() {
  for _ in $(seq 100); do "$@" && return 0; sleep 0.1; done
  return 1
}
accepts() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }

if [ -n "$remote" ]; then
  port=${KRV_REMOTE_PORT:-7000}
  if accepts "$port"; then
    echo "run.sh: something already listens on 127.0.0.1 port $port (set KRV_REMOTE_PORT)" >&2
    exit 1
  fi
  socat pty,raw,echo=0,link="$KRV_ROOT/adapter-end" pty,raw,echo=0,link="$KRV_ROOT/server-end" \
    2>"$KRV_ROOT/socat.log" &
  remote_pids+=($!)
  wait_for test -e "$KRV_ROOT/server-end" || { cat "$KRV_ROOT/socat.log" >&2; exit 1; }
  "$bin/krvsim" --tty "$KRV_ROOT/adapter-end" --model "$model" --wire real \
    >"$KRV_ROOT/krvsim.log" 2>&1 &
  remote_pids+=($!)
  wait_for grep -q unregistered "$KRV_ROOT/krvsim.log" || { cat "$KRV_ROOT/krvsim.log" >&2; exit 1; }
  sed -e "s|127.0.0.1,7000|127.0.0.1,$port|" -e '/^connection: &krv2/,$d' \
      -e "s|/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_KRV00001-if00-port0|$KRV_ROOT/server-end|" \
      dist/ser2net/krv.yaml >"$KRV_ROOT/ser2net.yaml"
  # Debian puts it in /usr/sbin, which a user's PATH may leave out.
  "$(command -v ser2net || echo /usr/sbin/ser2net)" -n -u -c "$KRV_ROOT/ser2net.yaml" >"$KRV_ROOT/ser2net.log" 2>&1 &
  remote_pids+=($!)
  if ! wait_for accepts "$port"; then
    echo "ser2net did not start:" >&2
    cat "$KRV_ROOT/ser2net.log" >&2
    exit 1
  fi
  tty=rfc2217://127.0.0.1:$port
  echo "ser2net serves krvsim ($model) at $tty"
fi

if [ -n "$tty" ]; then
  # What the adapter's driver does when the card is plugged in: its device name and its key,
  # with the model the adapter names.
  "$bin/krvctl" attach "$tty" || exit 1
else
  # krvsim prints "serving COMn: (MODEL) on TTY" once the adapter is plugged in.
  exec {simout}< <(exec "$bin/krvsim" --model "$model" --port 5 --wire real \
                     2>"$KRV_ROOT/krvsim.log")
  sim=$!
  if ! read -r -t 20 -u "$simout" line; then
    echo "krvsim did not start:" >&2
    cat "$KRV_ROOT/krvsim.log" >&2
    exit 1
  fi
  echo "krvsim: $line"
fi

status=0
if [ -n "$web" ]; then
  echo "KRVMX10 serves its screen until Ctrl-C; open the address below in a browser."
  "$bin/KRVMX10" --web "127.0.0.1:${KRV_WEB_PORT:-8080}" "$@" || status=$?
elif [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  "$bin/KRVMX10" "$@" || status=$?
else
  shot=$build/KRVMX10-main-form.png
  echo "No display: KRVMX10 runs headless for $seconds seconds."
  "$bin/KRVMX10" --headless --exit-after "$seconds" --screenshot "$shot" "$@" || status=$?
  echo "The main form as it was at the end: $shot"
fi
exit "$status"
