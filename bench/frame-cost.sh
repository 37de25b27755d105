#!/usr/bin/env bash
# What one frame of the view costs, by what the frame brings (nothing new, a
# new window, a new trace block with its windows and every band drawn, or
# one band drawn alone), at several sizes and at 48 and 192 kHz: the
# interface benchmark (bench/ui) under Mesa's llvmpipe, then again with
# Mesa's no-op driver (GALLIUM_NOOP=1: nothing is rasterised, what a
# machine with a GPU would pay); and the host thread's intake per second of
# audio at 48 and 192 kHz. Prints the medians as tables.
#
#   bench/frame-cost.sh                 the build folder's ui_bench (BUILD_DIR, default build)
#   bench/frame-cost.sh path/ui_bench   another build of it
set -euo pipefail
cd "$(dirname "$0")/.."

build=${BUILD_DIR:-build}
bench=${1:-$build/bench/ui/ui_bench}
if [ ! -x "$bench" ]; then
  bash scripts/install-deps.sh test
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release
  cmake --build "$build" -j "$(nproc)" --target ui_bench
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
run() {  # output.json [env...]
  local out=$1
  shift
  env "$@" tests/support/with-xvfb.sh --refresh-60 "$bench" --benchmark_repetitions=3 --benchmark_min_time=0.3 \
    --benchmark_report_aggregates_only=true --benchmark_format=json --benchmark_out="$out" \
    --benchmark_out_format=json >/dev/null
}
run "$work/llvmpipe.json"
run "$work/noop.json" GALLIUM_NOOP=1

python3 - "$work/llvmpipe.json" "$work/noop.json" <<'EOF'
import json, re, sys

def medians(path):
    out = {}
    for b in json.load(open(path))["benchmarks"]:
        if b.get("aggregate_name") == "median":
            out[b["run_name"]] = b
    return out

kinds = ["Nothing", "Window", "Everything", "TraceBand", "SpectrumBand", "WaterfallBand"]
for label, path in (("llvmpipe", sys.argv[1]), ("GALLIUM_NOOP=1", sys.argv[2])):
    m = medians(path)
    sizes = []
    for name in m:
        g = re.match(r"BM_Frame/(\w+)/w:(\d+)/h:(\d+)/rate:(\d+)/kept:(\d)", name)
        if g and (g[2], g[3], g[4], g[5]) not in sizes:
            sizes.append((g[2], g[3], g[4], g[5]))
    present = [k for k in kinds if any(n.startswith("BM_Frame/%s/" % k) for n in m)]
    print("\nms per frame, %s (median of 3)\n" % label)
    print("| size | rate | bands not drawn | " + " | ".join(present) + " | nothing / everything |")
    print("|---|---|---|" + "---|" * (len(present) + 1))
    for w, h, r, kept in sizes:
        row = []
        for k in present:
            b = m.get("BM_Frame/%s/w:%s/h:%s/rate:%s/kept:%s" % (k, w, h, r, kept))
            row.append("%.3f" % b["real_time"] if b else "-")
        n = m.get("BM_Frame/Nothing/w:%s/h:%s/rate:%s/kept:%s" % (w, h, r, kept))
        e = m.get("BM_Frame/Everything/w:%s/h:%s/rate:%s/kept:%s" % (w, h, r, kept))
        ratio = "%.1f %%" % (100 * n["real_time"] / e["real_time"]) if n and e else "-"
        where = "kept in the window" if kept == "1" else "copied back"
        print("| %sx%s | %d kHz | %s | %s | %s |" % (w, h, int(r) // 1000, where, " | ".join(row), ratio))
    for k in present:
        a = m.get("BM_Frame/%s/w:400/h:400/rate:48000/kept:1" % k)
        b = m.get("BM_Frame/%s/w:400/h:400/rate:192000/kept:1" % k)
        c = m.get("BM_Frame/%s/w:400/h:400/rate:48000/kept:0" % k)
        if a and b:
            print("%s at 400x400: 192 kHz / 48 kHz = %.2fx" % (k, b["real_time"] / a["real_time"]))
        if a and c:
            print("%s at 400x400: kept / copied back = %.2fx" % (k, a["real_time"] / c["real_time"]))
    wanted = m.get("BM_FrameWantedNothingNew")
    if wanted:
        print("a frame not drawn (FrameWanted, nothing new): %.3f us" % (wanted["real_time"] / 1000))

m = medians(sys.argv[1])
print("\nhost thread, port_event of 256 frames (llvmpipe run)\n")
for rate in (48000, 192000):
    for name in ("BM_PortEventRawAudio256/%d" % rate, "BM_PortEventRawAudio256/rate:%d" % rate):
        b = m.get(name)
        if b:
            per_second = rate / b["items_per_second"] * 1000
            print("%d kHz: %.3f us a message, %.3f ms per second of audio" % (rate // 1000, b["real_time"] / 1000, per_second))
EOF
