#!/usr/bin/env bash
# Start-up of the launcher against the least WebKitGTK program that shows the
# same page (bench/startup_reference: the same asset files, dumped from the
# launcher's table, served from memory through a custom scheme). Both are
# measured from process start to index.html's load event (a preloaded marker
# notes the first finished load of the web view), and their resident memory,
# web processes included, is summed right after it. Runs alternate; medians
# count. Ends with `memory: ratio R (goal 1.15)` and `startup: ratio R (goal 1.15)`.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VELMOR_BENCH_BUILD:-$root/build-bench}
runs=${VELMOR_BENCH_RUNS:-7}

if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1920x1080x24" bash "$0" "$@"
fi

cmake -B "$build" -S "$root" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j4 --target velmor-launcher asset_dump >/dev/null
cmake -B "$build/startup_reference" -S "$root/bench/startup_reference" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build/startup_reference" -j4 >/dev/null
launcher="$build/velmor-launcher"
reference="$build/startup_reference/startup-reference"
marker="$build/startup_reference/libload_mark.so"

work=$(mktemp -d)
running=""
cleanup() {
  if [ -n "$running" ]; then kill -- "-$running" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
"$build/tools/asset_packer/asset_dump" "$work/assets" >/dev/null

# Resident kilobytes of every process of the session led by $1.
session_rss() { ps -o rss= --sid "$1" | awk '{s += $1} END {print s + 0}'; }

# measure NAME PROGRAM ARGS...: one cold start with fresh data folders;
# prints "milliseconds kilobytes".
measure() {
  local name=$1
  shift
  local run="$work/run-$name"
  rm -rf "$run"
  mkdir -p "$run/cwd"
  local start end pid
  start=$(date +%s%N)
  (cd "$run/cwd" && XDG_DATA_HOME="$run/data" XDG_CACHE_HOME="$run/cache" VELMOR_LOAD_MARK="$run/mark" \
    LD_PRELOAD="$marker" exec setsid "$@" >/dev/null 2>&1) &
  pid=$!
  running=$pid
  for _ in $(seq 600); do [ -s "$run/mark" ] && break; sleep 0.05; done
  [ -s "$run/mark" ] || { echo "startup: $name never finished loading" >&2; exit 1; }
  end=$(cat "$run/mark")
  local kb
  kb=$(session_rss "$pid")
  kill -- "-$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  running=""
  awk -v s="$start" -v e="$end" -v k="$kb" 'BEGIN {printf "%.1f %d\n", (e - s) / 1e6, k}'
}

median() { sort -n | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }

# One unmeasured start of each warms the page cache and WebKit's own caches.
measure warm-ours "$launcher" >/dev/null
measure warm-ref "$reference" "$work/assets" >/dev/null
: >"$work/ours"
: >"$work/ref"
for i in $(seq "$runs"); do
  measure "ours$i" "$launcher" >>"$work/ours"
  measure "ref$i" "$reference" "$work/assets" >>"$work/ref"
done

ours_ms=$(awk '{print $1}' "$work/ours" | median)
ref_ms=$(awk '{print $1}' "$work/ref" | median)
ours_kb=$(awk '{print $2}' "$work/ours" | median)
ref_kb=$(awk '{print $2}' "$work/ref" | median)
echo "start-up to the load event (median of $runs): launcher ${ours_ms} ms, reference ${ref_ms} ms"
echo "resident memory after it, web processes included: launcher ${ours_kb} KiB, reference ${ref_kb} KiB"
awk -v a="$ours_kb" -v b="$ref_kb" 'BEGIN {printf "memory: ratio %.2f (goal 1.15)\n", a / b}'
awk -v a="$ours_ms" -v b="$ref_ms" 'BEGIN {printf "startup: ratio %.2f (goal 1.15)\n", a / b}'
