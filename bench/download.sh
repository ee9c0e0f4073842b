#!/usr/bin/env bash
# Downloads from the local test service against one curl invocation fetching
# the same addresses into the same kind of folder (reusing its connections):
# one 1 GiB file, then 2,000 files of 4 KiB; the verification is included.
set -euo pipefail
source "$(dirname "$0")/gamefiles_common.sh"

run() {  # serve-dir label
  local out ours curl
  rm -rf "$work/game" "$work/curl"
  mkdir -p "$work/curl"
  out=$("$bench" download "$1" "$work/game" "$work/curl")
  ours=$(echo "$out" | awk '{print $2}')
  curl=$(echo "$out" | awk '{print $4}')
  echo "$2: ours ${ours}s, curl ${curl}s" >&2
  awk -v a="$ours" -v b="$curl" 'BEGIN {printf "%.3f", a / b}'
}

echo "generating files in $work"
python3 "$root/bench/make_tree.py" "$work/large" "$work/large.json" 1 1073741824
python3 "$root/bench/make_tree.py" "$work/small" "$work/small.json" 2000 4096
large=$(run "$work/large" large)
small=$(run "$work/small" small)
echo "download-large: ratio $large (goal 1.1)"
echo "download: ratio $small (goal 1.5)"
