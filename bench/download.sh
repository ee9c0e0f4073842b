#!/usr/bin/env bash
# Downloads served by a local nginx, against one curl invocation fetching the
# same addresses into the same kind of folder (reusing its connections): one
# 1 GiB file, then 2,000 files of 4 KiB; the verification is included. Each
# side is the best of $VELMOR_BENCH_RUNS runs (default 3).
set -euo pipefail
source "$(dirname "$0")/gamefiles_common.sh"

run() {  # NAME label: best of $runs for each side
  local out ours="" curl="" bytes i
  for ((i = 0; i < runs; i++)); do
    rm -rf "$work/game" "$work/curl"
    mkdir -p "$work/curl"
    out=$("$bench" download "$work/serve/$1" "$base_url/$1" "$work/game" "$work/curl")
    read -r ours curl bytes < <(echo "$out" | awk -v o="$ours" -v c="$curl" '{
      print (o == "" || $2 < o) ? $2 : o, (c == "" || $4 < c) ? $4 : c, $6 }')
  done
  echo "$2: ours ${ours}s, curl ${curl}s ($(awk -v b="$bytes" -v s="$curl" 'BEGIN {printf "%.0f", b / s / 1e6}') MB/s)" >&2
  ratio "$ours" "$curl"
}

echo "load average: $(load_average), $cores cores, best of $runs runs"
echo "generating files in $work"
python3 "$root/bench/make_tree.py" "$work/serve/large" "$work/large.json" 1 1073741824
python3 "$root/bench/make_tree.py" "$work/serve/small" "$work/small.json" 2000 4096
serve_with_nginx "$work/serve"
large=$(run large large)
small=$(run small small)
echo "load average: $(load_average)"
echo "download-large: ratio $large (goal 1.05)"
echo "download: ratio $small (goal 1.0)"
