#!/usr/bin/env bash
# How long korvane takes from its start to the analyser's first picture,
# against jalv.gtk3 opening the same bundle's plug-in and interface, in the
# same run: both under one private Xvfb (60 Hz mode, Mesa's llvmpipe) and one
# private JACK server on the dummy driver at 48 kHz, started in turn, the
# order changing from run to run. The first picture is the first read-back
# of the view (the window of class "Korvane") with a lit pixel
# (korvane_first_picture); each program is ended by its process id after
# it. korvane is measured at the size jalv.gtk3 gives the view (400x400) and
# at its own default (800x600). Mesa's shader cache is off and the settings
# folder fresh, so every start compiles its shaders and shows the defaults.
# The figures are the median (with the minimum and maximum) over the runs,
# and the ratio of the medians to jalv.gtk3's; the last column is the
# median time to the view's window being mapped, before its first picture.
#
#   bench/startup.sh                 10 runs
#   bench/startup.sh -n 3            quicker, noisier
#   bench/startup.sh -c 0,1          every program on these processors (taskset)
#   BUILD_DIR=dir bench/startup.sh
set -euo pipefail
cd "$(dirname "$0")/.."

runs=10
cpus=
while getopts "n:c:h" option; do
  case "$option" in
    n) runs=$OPTARG ;;
    c) cpus=$OPTARG ;;
    *) echo "usage: $0 [-n runs] [-c cpus]" >&2; exit 2 ;;
  esac
done
[[ "$runs" =~ ^[1-9][0-9]*$ ]] || { echo "startup: bad -n" >&2; exit 2; }

bash scripts/install-deps.sh build
build=${BUILD_DIR:-build}
if [ ! -x "$build/app/korvane" ] || [ ! -x "$build/bench/korvane_first_picture" ]; then
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
  cmake --build "$build" -j "$(nproc)" --target korvane korvane_first_picture
fi
korvane=$(cd "$build" && pwd)/app/korvane
probe=$(cd "$build" && pwd)/bench/korvane_first_picture
uri=$(sed -n 's/^set(KORVANE_PLUGIN_URI "\([^"]*\)".*/\1/p' CMakeLists.txt)
pin=()
[ -z "$cpus" ] || pin=(taskset -c "$cpus")

. scripts/lib/processes.sh
processes_begin
export JACK_DEFAULT_SERVER="korvane-startup-$$" JACK_NO_START_SERVER=1 JACK_NO_AUDIO_RESERVATION=1
export LV2_PATH="$(cd "$build" && pwd)/lv2" MESA_SHADER_CACHE_DISABLE=true
unset WAYLAND_DISPLAY
start_xvfb 1920x1200x24 || { echo "startup: Xvfb did not start" >&2; exit 1; }
select_mode bench60 193.25 1920 2056 2256 2592 1200 1203 1209 1245 || echo "startup: no 60 Hz mode" >&2
start_jackd 48000 "$work/jackd.log" || { echo "startup: JACK did not start" >&2; exit 1; }

names=("jalv.gtk3" "korvane 400x400" "korvane 800x600")
measure() {  # index
  export XDG_CONFIG_HOME="$work/config-$RANDOM"
  case "$1" in
    0) "${pin[@]}" "$probe" jalv.gtk3 --jack-name startup "$uri" ;;
    1) "${pin[@]}" "$probe" "$korvane" --no-connect --name startup --size 400x400 ;;
    2) "${pin[@]}" "$probe" "$korvane" --no-connect --name startup ;;
  esac 2>>"$work/programs.log"
}

declare -a figures=("" "" "") mapped=("" "" "")
for ((run = 0; run < runs; run++)); do
  for ((k = 0; k < 3; k++)); do
    i=$(((k + run) % 3))
    t=$(measure "$i") || { cat "$work/programs.log" >&2; echo "startup: ${names[i]} showed no picture" >&2; exit 1; }
    figures[i]+="${t% *} "
    mapped[i]+="${t#* } "
  done
done

stats() {  # figures... -> "median min max"
  printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END {
    m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
    printf "%.3f %.3f %.3f\n", m, v[1], v[NR] }'
}
echo "startup: $runs run(s) each, seconds from the start to the first picture${cpus:+, on processors $cpus}"
printf '%-18s %8s %8s %8s %8s %14s\n' program median min max ratio "view mapped"
read -r base _ _ <<<"$(stats ${figures[0]})"
for i in 0 1 2; do
  read -r median low high <<<"$(stats ${figures[i]})"
  read -r shown _ _ <<<"$(stats ${mapped[i]})"
  printf '%-18s %8s %8s %8s %8.2f %14s\n' "${names[i]}" "$median" "$low" "$high" \
    "$(echo "$median / $base" | bc -l)" "$shown"
done
