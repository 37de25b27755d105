#!/usr/bin/env bash
# Runs a command on a private Xvfb display, drawn by Mesa's llvmpipe.
#
#   with-xvfb.sh [--refresh-60] [--depth N] [--no-glx] command [args...]
#
# Xvfb picks a free display number and reports it through -displayfd, so
# several of these can run at once. The server is stopped by its process id
# when the command ends. Listing a GoogleTest binary's tests needs no display.
# --refresh-60 adds and selects a 60 Hz mode through XRandR (Xvfb's own mode
# reports a refresh rate of 0). --depth gives the screen another colour
# depth than 24 (16 or 30); --no-glx starts the server without GLX.
set -u
# select_mode
. "$(dirname "$0")/../../scripts/lib/processes.sh"

refresh60=0
depth=24
glx=()
while [ $# -gt 0 ]; do
  case "$1" in
    --refresh-60) refresh60=1; shift ;;
    --depth) depth=$2; shift 2 ;;
    --no-glx) glx=(-extension GLX); shift ;;
    *) break ;;
  esac
done
for arg in "$@"; do
  [ "$arg" = --gtest_list_tests ] && exec "$@"
done

# Mesa as the machine has it (llvmpipe on Xvfb): no version override.
export MESA_SHADER_CACHE_DISABLE=true
export LIBGL_ALWAYS_SOFTWARE=1

tmp=$(mktemp -d)
xvfb_pid=
cleanup() {
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null
    wait "$xvfb_pid" 2>/dev/null
  fi
  rm -rf "$tmp"
}
trap cleanup EXIT
trap 'exit 143' TERM INT

mkfifo "$tmp/displayfd"
Xvfb -displayfd 3 -screen 0 "1280x1024x$depth" "${glx[@]}" -nolisten tcp -noreset \
  3>"$tmp/displayfd" >"$tmp/xvfb.log" 2>&1 &
xvfb_pid=$!
display=
read -r -t 30 display <"$tmp/displayfd"
if [ -z "$display" ]; then
  echo "with-xvfb: Xvfb did not start:" >&2
  cat "$tmp/xvfb.log" >&2
  exit 1
fi
export DISPLAY=":$display"

if [ "$refresh60" = 1 ]; then
  # A CVT mode of 1280x1024 at 60 Hz.
  if ! select_mode korvane60 108.88 1280 1360 1496 1712 1024 1025 1028 1060; then
    echo "with-xvfb: could not select a 60 Hz mode" >&2
    exit 1
  fi
fi

"$@"
