#!/usr/bin/env bash
# Builds Korvane, installs the bundle and opens the analyser in a real host:
# jalv.gtk3 under a private JACK server on the dummy driver, with a two-tone
# test signal at -20 dBFS (1 kHz on the left input, 5 kHz on the right)
# playing into its inputs; its outputs are connected to nothing. Without a
# display (no DISPLAY) everything runs on a private Xvfb, a screenshot is
# saved after a few seconds and its place printed. Every process started
# here is stopped by its process id at the end: when jalv is quit (its
# window closed, Ctrl+Q), on Ctrl+C, or after the given time.
#
#   scripts/run.sh                  build, install, run until jalv is quit
#                                   (headless: for 10 seconds)
#   scripts/run.sh -t 30            stop after 30 seconds
#   scripts/run.sh -s shot.png      save a screenshot there (headless: always,
#                                   by default build-run/korvane-screenshot.png)
#   scripts/run.sh -x               use a private Xvfb even with a display
#   scripts/run.sh -r 96000         the JACK server's sample rate (Hz)
#   scripts/run.sh -g 800x600       the view's size in pixels
#   scripts/run.sh -n               no build or install: run the bundle that
#                                   the build folder already holds
#   BUILD_DIR=dir scripts/run.sh    another build folder (default: build-run)
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=
screenshot=
force_xvfb=0
rate=48000
geometry=
build_first=1
usage() {
  echo "usage: $0 [-t seconds] [-s screenshot.png] [-x] [-r rate] [-g WIDTHxHEIGHT] [-n]" >&2
  exit 2
}
while getopts "t:s:xr:g:nh" option; do
  case "$option" in
    t) seconds=$OPTARG ;;
    s) screenshot=$OPTARG ;;
    x) force_xvfb=1 ;;
    r) rate=$OPTARG ;;
    g) geometry=$OPTARG ;;
    n) build_first=0 ;;
    *) usage ;;
  esac
done
[[ -z "$seconds" || "$seconds" =~ ^[0-9]+$ ]] || usage
[[ "$rate" =~ ^[0-9]+$ ]] || usage
[[ -z "$geometry" || "$geometry" =~ ^[0-9]+x[0-9]+$ ]] || usage

# The demo's own build folder, without the test suite (whose packages the
# build list does not hold).
build=${BUILD_DIR:-build-run}
if [ "$build_first" = 1 ]; then
  bash scripts/install-deps.sh build
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVANE_BUILD_TESTS=OFF -DKORVANE_BUILD_BENCH=OFF
  cmake --build "$build" -j "$(nproc)"
fi
[ -f "$build/CMakeCache.txt" ] || { echo "run: no build in $build" >&2; exit 1; }

cache() { sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"; }
uri=$(cache KORVANE_PLUGIN_URI)
if [ "$build_first" = 1 ]; then
  # As root into the prefix's lib/lv2, as a user into the user's own LV2
  # folder: both are on every host's search path.
  if [ "$(id -u)" -eq 0 ]; then
    lv2_dir="$(cache CMAKE_INSTALL_PREFIX)/lib/lv2"
  else
    lv2_dir="$HOME/.lv2"
  fi
  KORVANE_LV2_DIR="$lv2_dir" cmake --install "$build"
fi

# A JACK server of our own: every client below talks to it alone, none
# starts a server by itself, and none asks for the sound card.
export JACK_DEFAULT_SERVER="korvane-run-$$"
export JACK_NO_START_SERVER=1
export JACK_NO_AUDIO_RESERVATION=1

. scripts/lib/processes.sh
processes_begin

if [ "$build_first" = 1 ]; then
  # The installed bundle, and the system's LV2 specifications.
  export LV2_PATH="$lv2_dir:/usr/lib/lv2"
else
  # The build folder's bundle, in a folder of its own.
  bundles="$(cd "$build" && pwd)/lv2"
  export LV2_PATH="$bundles:/usr/lib/lv2"
fi

# A display: the user's, or a private Xvfb that picks a free number and
# reports it through -displayfd.
headless=0
if [ "$force_xvfb" = 1 ] || [ -z "${DISPLAY:-}" ]; then
  headless=1
  start_xvfb 1280x1024x24 || { echo "run: Xvfb did not start" >&2; exit 1; }
  # Xvfb's own mode reports no refresh rate; the view is paced by a 60 Hz
  # one (a CVT mode of 1280x1024).
  select_mode korvane60 108.88 1280 1360 1496 1712 1024 1025 1028 1060 ||
    echo "run: no 60 Hz mode; the view paces itself" >&2
  export MESA_SHADER_CACHE_DISABLE=true
  [ -n "$seconds" ] || seconds=10
  [ -n "$screenshot" ] || screenshot="$build/korvane-screenshot.png"
fi

start_jackd "$rate" "$work/jackd.log" || { echo "run: the JACK server did not start" >&2; exit 1; }

# The test signal: one second of both tones (whole periods, so the loop has
# no seam) at a tenth of full scale, played over and over.
sox -n -r "$rate" -e floating-point -b 32 -c 2 "$work/two-tone.wav" synth 1 sine 1000 sine 5000 gain -20

jalv.gtk3 --jack-name korvane -x "$uri" </dev/null >"$work/jalv.log" 2>&1 &
jalv_pid=$!
pids+=("$jalv_pid")

# The analyser's view: the window of class Korvane inside jalv's.
view=
for _ in $(seq 300); do
  view=$(xdotool search --onlyvisible --class '^Korvane$' 2>/dev/null | head -n 1) || true
  [ -n "$view" ] && break
  kill -0 "$jalv_pid" 2>/dev/null || break
  sleep 0.1
done
[ -n "$view" ] || { cat "$work/jalv.log" >&2; echo "run: the analyser's view did not appear" >&2; exit 1; }
# jalv has activated its JACK client before it opens the view: only now the
# player comes and ports are looked up, since JACK clients coming and going
# while jalv activates can leave its client triggered but never run.
sndfile-jackplay --loop=0 "$work/two-tone.wav" >"$work/signal.log" 2>&1 &
pids+=($!)
# One listing per look: every jack_lsp is a client of its own.
ports_up() {
  local ports
  ports=$(jack_lsp 2>/dev/null) || return 1
  for port in korvane:in_left korvane:in_right jackplay:out_1 jackplay:out_2; do
    grep -qx "$port" <<<"$ports" || return 1
  done
}
for _ in $(seq 150); do
  ports_up && break
  kill -0 "$jalv_pid" 2>/dev/null || break
  sleep 0.2
done
ports_up || { cat "$work/jalv.log" >&2; echo "run: jalv's ports did not appear" >&2; exit 1; }
# The player connects itself to the playback ports; the signal goes to the
# analyser alone.
jack_disconnect jackplay:out_1 system:playback_1 2>/dev/null || true
jack_disconnect jackplay:out_2 system:playback_2 2>/dev/null || true
jack_connect jackplay:out_1 korvane:in_left
jack_connect jackplay:out_2 korvane:in_right

if [ -n "$geometry" ]; then
  # jalv's window is the view plus its menu bar; without a window manager
  # it takes the size it is given.
  top=$(xwininfo -root -children | awk '/"Korvane": \("jalv.gtk3"/ { print $1; exit }')
  [ -n "$top" ] && xdotool windowsize "$top" "${geometry%x*}" $((${geometry#*x} + 25)) || true
fi

echo "Korvane ($uri) runs in jalv.gtk3 on display $DISPLAY at $rate Hz, 1 kHz left and 5 kHz right at -20 dBFS:"
jack_lsp -c korvane
[ -n "$seconds" ] && echo "It stops after $seconds s." || echo "It stops when jalv is quit (or on Ctrl+C)."

started=$SECONDS
if [ -n "$screenshot" ]; then
  # Time for the waterfall to fill in.
  for _ in $(seq 50); do
    kill -0 "$jalv_pid" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$jalv_pid" 2>/dev/null && import -window "$view" "$screenshot" 2>"$work/import.log"; then
    echo "Screenshot of the analyser: $(cd "$(dirname "$screenshot")" && pwd)/$(basename "$screenshot")"
  else
    cat "$work/import.log" >&2
    echo "run: no screenshot" >&2
  fi
fi

while kill -0 "$jalv_pid" 2>/dev/null; do
  if [ -n "$seconds" ] && [ $((SECONDS - started)) -ge "$seconds" ]; then
    break
  fi
  sleep 0.2
done

if kill -0 "$jalv_pid" 2>/dev/null; then
  # jalv quits cleanly on SIGINT, as on Ctrl+Q.
  kill -INT "$jalv_pid"
  for _ in $(seq 100); do
    kill -0 "$jalv_pid" 2>/dev/null || break
    sleep 0.1
  done
fi
status=0
wait "$jalv_pid" || status=$?
if [ "$status" -ne 0 ]; then
  cat "$work/jalv.log" >&2
  echo "run: jalv ended with status $status" >&2
  exit 1
fi
echo "jalv ended cleanly."
