# shellcheck shell=bash
# Sourced by the scripts that start servers and hosts of their own
# (scripts/run.sh, bench/view-cpu.sh; tests/support/with-xvfb.sh takes its
# mode selection): a work folder, the ids of the processes started, and
# their stop, by process id and never by name, newest first, whenever the
# script ends (at its end, on an error, on Ctrl+C or when it is terminated).
# Sourcing defines functions and nothing else.
#
#   . scripts/lib/processes.sh
#   processes_begin               # sets work (a fresh folder) and the traps
#   some-server & pids+=($!)      # stopped when the script ends
#   start_xvfb 1280x1024x24 || { echo "me: Xvfb did not start" >&2; exit 1; }
#   select_mode name clock h1 h2 h3 h4 v1 v2 v3 v4 || echo "me: no such mode" >&2
#   start_jackd 48000 "$work/jackd.log" || { echo "me: no JACK" >&2; exit 1; }
#
# The functions return a status of their own instead of exiting, so that
# each script says in its own words what failed.

# Stops one process by its id and waits for it; one already gone is fine.
stop_process() {  # pid
  kill "$1" 2>/dev/null || true
  wait "$1" 2>/dev/null || true
}

# Every process in pids, newest first; then the work folder.
stop_all() {
  local i
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    stop_process "${pids[i]}"
  done
  rm -rf "$work"
}

processes_begin() {
  work=$(mktemp -d)
  pids=()
  trap stop_all EXIT
  trap 'exit 130' INT
  trap 'exit 143' TERM
}

# A private Xvfb of the given screen (WIDTHxHEIGHTxDEPTH), which picks a
# free display number and reports it through -displayfd; exports DISPLAY.
# Without it, shows its log and returns 1.
start_xvfb() {  # screen
  mkfifo "$work/displayfd" || return 1
  Xvfb -displayfd 3 -screen 0 "$1" -nolisten tcp -noreset 3>"$work/displayfd" >"$work/xvfb.log" 2>&1 &
  pids+=($!)
  local display=
  read -r -t 30 display <"$work/displayfd" || true
  [ -n "$display" ] || { cat "$work/xvfb.log" >&2; return 1; }
  export DISPLAY=":$display"
}

# Adds a mode (an XRandR mode line: name, clock, horizontal and vertical
# timings) to the display's first connected output and selects it, which
# keeps it alive once xrandr's connection closes; returns 1 when it cannot.
select_mode() {  # name clock h1 h2 h3 h4 v1 v2 v3 v4
  local name=$1 output
  xrandr --newmode "$@" -hsync +vsync >/dev/null 2>&1
  output=$(xrandr | awk '/ connected/ { print $1; exit }')
  xrandr --addmode "$output" "$name" >/dev/null 2>&1
  xrandr --output "$output" --mode "$name" >/dev/null 2>&1
}

# A JACK server named $JACK_DEFAULT_SERVER on the dummy driver at rate,
# logging into log; sets jack_pid and waits until it answers. Without an
# answer in ten seconds, shows its log and returns 1.
start_jackd() {  # rate log
  jackd -n "$JACK_DEFAULT_SERVER" --no-realtime -d dummy -r "$1" -p 256 >"$2" 2>&1 &
  jack_pid=$!
  pids+=("$jack_pid")
  for _ in $(seq 50); do
    jack_lsp >/dev/null 2>&1 && break
    sleep 0.2
  done
  jack_lsp >/dev/null 2>&1 || { cat "$2" >&2; return 1; }
}
