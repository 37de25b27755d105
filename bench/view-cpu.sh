#!/usr/bin/env bash
# What keeping an analyser's view open costs the host: the whole jalv.gtk3
# process's CPU (all its threads, llvmpipe's included) over a stretch of
# seconds, for Korvane and for LSP's and x42's analysers in the same run, each
# in jalv.gtk3 under one private Xvfb (60 Hz mode, Mesa's llvmpipe) and one
# private JACK server on the dummy driver, fed 3 kHz on the left and 10 kHz
# on the right at -20 dBFS. Korvane is measured at 400x400 (its default), at
# LSP's own size and at 800x600 and 1920x1080, the peers at their default
# sizes; then Korvane and LSP again with Mesa's no-op driver
# (GALLIUM_NOOP=1: nothing is rasterised, what a machine with a GPU would
# pay), Korvane at 192 kHz and at 48 kHz measured in turn, and Korvane and
# LSP at LSP's size fed pink noise at -20 dBFS on both channels, a spectrum
# as full as music makes it. The pointer rests outside every view, except
# for one more line of Korvane at LSP's size with the pointer over its
# spectrum band (the cursor and read-out it then draws at every frame, over
# the columns drawn again under them), and two of Korvane at LSP's size
# with llvmpipe rasterising on 2 threads and on the view's own thread
# instead of one a core (LP_NUM_THREADS, what llvmpipe's threads cost at
# each frame). Then LSP, and Korvane at 400x400 and at LSP's size, with the
# host's process kept on two cores (taskset), as on a machine that has only
# two. Each figure is the median of the runs; ratios are to LSP's stereo
# analyser in the same run, fed the same signal and, for the two-core
# lines, on the same two cores.
#
#   bench/view-cpu.sh              3 runs of 10 s each
#   bench/view-cpu.sh -n 1 -d 5    quicker, noisier
#   BUILD_DIR=dir bench/view-cpu.sh
#
# Installs what it needs (the peers' Debian packages too) with apt-get,
# builds the bundle in the build folder when it is missing, and stops every
# process it started by its process id.
set -euo pipefail
cd "$(dirname "$0")/.."

runs=3
duration=10
while getopts "n:d:h" option; do
  case "$option" in
    n) runs=$OPTARG ;;
    d) duration=$OPTARG ;;
    *) echo "usage: $0 [-n runs] [-d seconds]" >&2; exit 2 ;;
  esac
done
[[ "$runs" =~ ^[1-9][0-9]*$ && "$duration" =~ ^[1-9][0-9]*$ ]] || { echo "bad -n or -d" >&2; exit 2; }

# ---- dependencies: the build's and the demo's, then the two peers ---------
bash scripts/install-deps.sh build
peers=(lsp-plugins-lv2 x42-plugins)
missing=()
for p in "${peers[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  "${sudo[@]}" apt-get update -q
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

build=${BUILD_DIR:-build}
if [ ! -f "$build/lv2/korvane.lv2/manifest.ttl" ]; then
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release
  cmake --build "$build" -j "$(nproc)" --target korvane_ui korvane_dsp
fi
cache() { sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"; }
korvane_uri=$(cache KORVANE_PLUGIN_URI)
lsp_uri=http://lsp-plug.in/plugins/lv2/spectrum_analyzer_x2
x42_mono_uri=http://gareus.org/oss/lv2/spectra#Mono
x42_stereo_uri=http://gareus.org/oss/lv2/meters#spectr30stereo

. scripts/lib/processes.sh
processes_begin

# The build folder's bundle and the system's plug-ins.
export LV2_PATH="$(cd "$build" && pwd)/lv2:/usr/lib/lv2"

# ---- one display for every run ---------------------------------------------
start_xvfb 1920x1200x24 || { echo "view-cpu: Xvfb did not start" >&2; exit 1; }
screen_corner_x=1919
screen_corner_y=1199
# A CVT mode of 1920x1200 at 60 Hz.
select_mode bench60 193.25 1920 2056 2256 2592 1200 1203 1209 1245 || echo "view-cpu: no 60 Hz mode" >&2
export LIBGL_ALWAYS_SOFTWARE=1
export MESA_SHADER_CACHE_DISABLE=true
export JACK_NO_START_SERVER=1
export JACK_NO_AUDIO_RESERVATION=1
ticks=$(getconf CLK_TCK)

jack_pid=
start_jack() {  # rate [signal: tones | noise]
  local signal=${2:-tones}
  export JACK_DEFAULT_SERVER="korvane-bench-$$-$1-$signal"
  start_jackd "$1" "$work/jackd-$1-$signal.log" || { echo "view-cpu: JACK did not start" >&2; exit 1; }
  local synth=(sine 3000 sine 10000)
  [ "$signal" = noise ] && synth=(pinknoise pinknoise)
  sox -n -r "$1" -e floating-point -b 32 -c 2 "$work/$signal-$1.wav" synth 1 "${synth[@]}" gain -20
  sndfile-jackplay --loop=0 "$work/$signal-$1.wav" >"$work/player.log" 2>&1 &
  pids+=($!)
  for _ in $(seq 50); do
    jack_lsp 2>/dev/null | grep -qx jackplay:out_2 && break
    sleep 0.2
  done
  jack_disconnect jackplay:out_1 system:playback_1 2>/dev/null || true
  jack_disconnect jackplay:out_2 system:playback_2 2>/dev/null || true
}
stop_jack() { stop_process "$jack_pid"; }

# CPU ticks of a process (all threads) and of its llvmpipe threads.
process_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
llvmpipe_ticks() {
  local sum=0 task
  for task in /proc/"$1"/task/*; do
    grep -q '^llvmpipe' "$task/comm" 2>/dev/null || continue
    sum=$((sum + $(awk '{ print $14 + $15 }' "$task/stat" 2>/dev/null || echo 0)))
  done
  echo "$sum"
}

# Runs one analyser once; prints "whole-% llvmpipe-% size". The pointer
# rests outside every view (the screen's far corner), as it mostly does
# while a view stays open, unless pointer=over asks for it over the middle
# of the view (Korvane's spectrum band, where its read-out follows it).
measure() {  # uri size-or-empty [pointer=over] [cores=list] [env...]
  local uri=$1 size=$2
  shift 2
  local pointer=away
  if [ "${1:-}" = pointer=over ]; then
    pointer=over
    shift
  fi
  # cores=0,1 keeps the host's process on those cores, as on a machine that
  # has only two: llvmpipe then starts one thread for each of them.
  local pin=()
  if [[ "${1:-}" == cores=* ]]; then
    pin=(taskset -c "${1#cores=}")
    shift
  fi
  "${pin[@]}" env "$@" jalv.gtk3 --jack-name bench "$uri" </dev/null >"$work/jalv.log" 2>&1 &
  local jalv=$!
  pids+=("$jalv")
  local top=
  for _ in $(seq 300); do
    # jalv's top-level window is titled with the plug-in's name.
    top=$(xwininfo -root -children 2>/dev/null | awk '/\("jalv.gtk3"/ && !/"jalv.gtk3": \(/ { print $1; exit }') || true
    [ -n "$top" ] && jack_lsp 2>/dev/null | grep -q '^bench:' && break
    kill -0 "$jalv" 2>/dev/null || break
    sleep 0.1
  done
  [ -n "$top" ] || { cat "$work/jalv.log" >&2; echo "view-cpu: no window for $uri" >&2; exit 1; }
  sleep 2
  # The analyser's audio inputs, in order; a mono one takes both tones.
  mapfile -t inputs < <(jack_lsp -p -t 2>/dev/null | awk '
    /^bench:/ { port = $0; next }
    /properties:/ && port != "" { input = ($0 ~ /input/) }
    /audio/ && port != "" && input { print port }
    { if ($0 !~ /^\t/) port = "" }')
  if [ ${#inputs[@]} -ge 2 ]; then
    jack_connect jackplay:out_1 "${inputs[0]}"
    jack_connect jackplay:out_2 "${inputs[1]}"
  elif [ ${#inputs[@]} -eq 1 ]; then
    jack_connect jackplay:out_1 "${inputs[0]}"
    jack_connect jackplay:out_2 "${inputs[0]}"
  fi
  if [ -n "$size" ]; then
    # jalv's window is the view plus its menu bar, 25 pixels.
    xdotool windowsize "$top" "${size%x*}" $((${size#*x} + 25)) || true
  fi
  sleep 3
  # The size the analyser got: Korvane's own window, or jalv's less its menu bar.
  local geometry view
  view=$(xdotool search --onlyvisible --class '^Korvane$' 2>/dev/null | head -n 1) || true
  if [ -n "$view" ]; then
    geometry=$(xwininfo -id "$view" | awk '/Width:/ { w = $2 } /Height:/ { h = $2 } END { print w "x" h }')
  else
    geometry=$(xwininfo -id "$top" | awk '/Width:/ { w = $2 } /Height:/ { h = $2 } END { print w "x" h - 25 }')
  fi
  if [ "$pointer" = over ] && [ -n "$view" ]; then
    # shellcheck disable=SC2046
    xdotool mousemove $(xwininfo -id "$view" | awk '/Absolute upper-left X:/ { x = $4 } /Absolute upper-left Y:/ { y = $4 }
      /Width:/ { w = $2 } /Height:/ { h = $2 } END { print x + int(w / 2), y + int(h / 2) }')
  else
    xdotool mousemove "$screen_corner_x" "$screen_corner_y"
  fi
  sleep 1
  local t0 l0 t1 l1
  t0=$(process_ticks "$jalv")
  l0=$(llvmpipe_ticks "$jalv")
  sleep "$duration"
  t1=$(process_ticks "$jalv")
  l1=$(llvmpipe_ticks "$jalv")
  kill -INT "$jalv" 2>/dev/null || true
  for _ in $(seq 100); do
    kill -0 "$jalv" 2>/dev/null || break
    sleep 0.1
  done
  kill "$jalv" 2>/dev/null || true
  wait "$jalv" 2>/dev/null || true
  awk -v t="$((t1 - t0))" -v l="$((l1 - l0))" -v hz="$ticks" -v d="$duration" -v g="$geometry" \
    'BEGIN { printf "%.1f %.1f %s\n", 100 * t / hz / d, 100 * l / hz / d, g }'
}

# The median of measurements, one "whole-% llvmpipe-% size" an argument.
median_line() { printf '%s\n' "$@" | sort -n | awk -v n="$#" 'NR == int((n + 1) / 2)'; }

# The median of the runs of one configuration.
median_of() {  # uri size [env...]
  local i results=()
  for ((i = 0; i < runs; i++)); do results+=("$(measure "$@")"); done
  median_line "${results[@]}"
}

declare -A whole llvm size
# Keeps one line's figures under its key and prints them as they come.
record() {  # key label "whole-% llvmpipe-% size"
  read -r whole[$1] llvm[$1] size[$1] <<<"$3"
  printf '  %-34s %-10s %8s %%  (llvmpipe %s %%)\n' "$2" "${size[$1]}" "${whole[$1]}" "${llvm[$1]}" >&2
}
row() {  # key label uri size [env...]
  local key=$1 label=$2
  shift 2
  record "$key" "$label" "$(median_of "$@")"
}

echo "view-cpu: $runs run(s) of $duration s per line, jalv.gtk3 under Xvfb with llvmpipe" >&2
start_jack 48000
row lsp "LSP spectrum analyser x2" "$lsp_uri" ""
lsp_size=${size[lsp]}
row x42mono "x42 spectra (mono)" "$x42_mono_uri" ""
row x42stereo "x42 30-band spectrum (stereo)" "$x42_stereo_uri" ""
row k400 "Korvane" "$korvane_uri" 400x400
row klsp "Korvane at LSP's size" "$korvane_uri" "$lsp_size"
row k800 "Korvane" "$korvane_uri" 800x600
row k1920 "Korvane" "$korvane_uri" 1920x1080
row lspnoop "LSP, GALLIUM_NOOP=1" "$lsp_uri" "" GALLIUM_NOOP=1
row knoop "Korvane, GALLIUM_NOOP=1" "$korvane_uri" 400x400 GALLIUM_NOOP=1
row knooplsp "Korvane at LSP's size, GALLIUM_NOOP=1" "$korvane_uri" "$lsp_size" GALLIUM_NOOP=1
row klspover "Korvane at LSP's size, pointer over" "$korvane_uri" "$lsp_size" pointer=over
row klsp2 "Korvane at LSP's size, 2 threads" "$korvane_uri" "$lsp_size" LP_NUM_THREADS=2
row klsp0 "Korvane at LSP's size, no threads" "$korvane_uri" "$lsp_size" LP_NUM_THREADS=0
row lsp2c "LSP, host on 2 cores" "$lsp_uri" "" cores=0,1
row k4002c "Korvane, host on 2 cores" "$korvane_uri" 400x400 cores=0,1
row klsp2c "Korvane at LSP's size, host on 2 cores" "$korvane_uri" "$lsp_size" cores=0,1
stop_jack
# 192 kHz beside 48 kHz at 400x400: the two rates in turn, each with a
# server of its own, so that both medians come from the same minutes.
rates48=()
rates192=()
for ((i = 0; i < runs; i++)); do
  start_jack 48000
  rates48+=("$(measure "$korvane_uri" 400x400)")
  stop_jack
  start_jack 192000
  rates192+=("$(measure "$korvane_uri" 400x400)")
  stop_jack
done
record k48 "Korvane at 48 kHz, in turn" "$(median_line "${rates48[@]}")"
record k192 "Korvane at 192 kHz, in turn" "$(median_line "${rates192[@]}")"
start_jack 48000 noise
row lspnoise "LSP, pink noise" "$lsp_uri" ""
row knoise "Korvane at LSP's size, pink noise" "$korvane_uri" "$lsp_size"
stop_jack

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2fx", a / b; else print "-" }'; }
# One line of the table: its figures and its ratio to the line of key base.
table_line() {  # label key base [note]
  echo "| $1 | ${size[$2]} | ${whole[$2]} % | ${llvm[$2]} % | $(ratio "${whole[$2]}" "${whole[$3]}")${4:+ $4} |"
}
echo
echo "| analyser | size | whole process | llvmpipe threads | ratio to LSP |"
echo "|---|---|---|---|---|"
table_line "LSP spectrum analyser x2" lsp lsp
table_line "x42 spectra (mono)" x42mono lsp
table_line "x42 30-band spectrum (stereo)" x42stereo lsp
for key in k400 klsp k800 k1920; do table_line "Korvane" "$key" lsp; done
table_line "LSP, GALLIUM_NOOP=1" lspnoop lsp
table_line "Korvane, GALLIUM_NOOP=1" knoop lsp
table_line "Korvane, GALLIUM_NOOP=1" knooplsp lsp
table_line "Korvane, pointer over its spectrum" klspover lsp
table_line "Korvane, llvmpipe on 2 threads (LP_NUM_THREADS=2)" klsp2 lsp
table_line "Korvane, llvmpipe on the view's thread (LP_NUM_THREADS=0)" klsp0 lsp
table_line "LSP, host on 2 cores (taskset -c 0,1)" lsp2c lsp2c
table_line "Korvane, host on 2 cores" k4002c lsp2c "(to LSP on 2 cores)"
table_line "Korvane, host on 2 cores" klsp2c lsp2c "(to LSP on 2 cores)"
table_line "Korvane at 48 kHz, in turn with 192 kHz" k48 lsp
table_line "Korvane at 192 kHz" k192 lsp
table_line "LSP, pink noise" lspnoise lspnoise
table_line "Korvane, pink noise" knoise lspnoise
echo
echo "Korvane at 192 kHz / at 48 kHz (400x400, in turn): $(ratio "${whole[k192]}" "${whole[k48]}")"
echo "Korvane growth with size: 800x600 / 400x400 $(ratio "${whole[k800]}" "${whole[k400]}"), 1920x1080 / 400x400 $(ratio "${whole[k1920]}" "${whole[k400]}")"
