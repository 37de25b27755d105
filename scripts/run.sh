#!/usr/bin/env bash
# Builds Korvane, installs the bundle and runs the plug-in in a real host on
# a test signal: jalv's console host under a private JACK server on the
# dummy driver, fed a sine by jack_simple_client, for a given time. Every
# process started here is stopped by its process id at the end.
#
#   scripts/run.sh                  run for 10 seconds
#   scripts/run.sh -t 30            run for 30 seconds
#   BUILD_DIR=dir scripts/run.sh    another build folder (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=10
while getopts "t:h" option; do
  case "$option" in
    t) seconds=$OPTARG ;;
    *) echo "usage: $0 [-t seconds]" >&2; exit 2 ;;
  esac
done

build=${BUILD_DIR:-build}
bash scripts/install-deps.sh build
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" -j "$(nproc)"
cmake --install "$build"

cache() { sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"; }
uri=$(cache KORVANE_PLUGIN_URI)
lv2_dir=$(cache KORVANE_LV2_DIR)

# A JACK server of our own: every client below talks to it alone, none
# starts a server by itself, and none asks for the sound card.
export JACK_DEFAULT_SERVER="korvane-run-$$"
export JACK_NO_START_SERVER=1
export JACK_NO_AUDIO_RESERVATION=1
# The installed bundle, and the system's LV2 specifications.
export LV2_PATH="$lv2_dir:/usr/lib/lv2"

work=$(mktemp -d)
pids=()
stop_all() {
  local i
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    kill "${pids[i]}" 2>/dev/null || true
    wait "${pids[i]}" 2>/dev/null || true
  done
  exec 3>&- || true
  rm -rf "$work"
}
trap stop_all EXIT

jackd -n "$JACK_DEFAULT_SERVER" --no-realtime -d dummy -r 48000 -p 256 >"$work/jackd.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do
  jack_lsp >/dev/null 2>&1 && break
  sleep 0.1
done
jack_lsp >/dev/null 2>&1 || { cat "$work/jackd.log" >&2; echo "run: the JACK server did not start" >&2; exit 1; }

# The test signal: jack_simple_client plays a sine on sine:output1 and 2.
jack_simple_client sine >"$work/sine.log" 2>&1 &
pids+=($!)

# jalv quits at the end of its standard input: hold it open through a FIFO
# that this script keeps open until the end.
mkfifo "$work/jalv.in"
exec 3<>"$work/jalv.in"
jalv -n korvane -x "$uri" <&3 >"$work/jalv.log" 2>&1 &
jalv_pid=$!
pids+=("$jalv_pid")

for _ in $(seq 100); do
  jack_lsp korvane:in_right 2>/dev/null | grep -q . && jack_lsp sine:output2 2>/dev/null | grep -q . && break
  sleep 0.1
done
jack_connect sine:output1 korvane:in_left
jack_connect sine:output2 korvane:in_right
jack_connect korvane:out_left system:playback_1
jack_connect korvane:out_right system:playback_2

echo "Korvane ($uri) runs in jalv on a sine for $seconds s:"
jack_lsp -c korvane
sleep "$seconds"

if ! kill -0 "$jalv_pid" 2>/dev/null; then
  cat "$work/jalv.log" >&2
  echo "run: jalv stopped before the end" >&2
  exit 1
fi
echo "jalv ran the plug-in for $seconds s; its output:"
cat "$work/jalv.log"
