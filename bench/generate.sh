#!/usr/bin/env bash
# Hash-list generation against the machine's own tools, in the same run.
#  1. A tree of 2,000 files totalling 1 GiB plus 20,000 small files, page
#     cache warm: generate_hash_file against
#     `find -type f -print0 | xargs -0 -P$(nproc) -n N sha256sum` with the
#     fastest of a few batch sizes N. Goal <= 0.2.
#  2. 100,000 small files: the run with every progress event taking the
#     page's road against one whose events go nowhere, both timed to the
#     command's answer; the median of $VELMOR_BENCH_EVENT_RUNS pairs (default
#     9), since the two differ by less than a shared machine's noise. Goal
#     <= 1.1.
# Prints one core's rate of both hash engines (the launcher's OpenSSL, the
# reference's sha256sum). Ends with `generate: ratio R (goal 0.2)`.
set -euo pipefail
# shellcheck source=bench/gamefiles_common.sh
source "$(dirname "$0")/gamefiles_common.sh"
tool="$build/hash-list-bench"

median() { printf '%s\n' "$@" | sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

reference() {  # reference DIR: seconds of the parallel sha256sum
  seconds sha256sum_tree "$1" "$batch"
}

ours() {  # ours DIR MODE: seconds to the command's answer
  local s
  s=$("$tool" "$1" "$2" 2>/dev/null)
  rm -f "$1/hash-file.json"
  echo "$s"
}

# paired N 'A' 'B': the medians of N runs of each, taken in turn so that
# both see the same noise of a shared machine.
paired() {
  local a=() b=() n=$1
  shift
  for _ in $(seq "$n"); do
    a+=("$(eval "$1")")
    b+=("$(eval "$2")")
  done
  echo "$(median "${a[@]}") $(median "${b[@]}")"
}

# The trees of the check benchmark (bench/make_tree.py); all their files lie
# in folders, so every one is listed.
echo "generating the mixed tree (2,000 files, 1 GiB, + 20,000 small files)..."
tree="$work/mixed"
python3 "$root/bench/make_tree.py" "$tree" "$work/mixed.json" 2000 536870 20000 1024
echo "load average: $(load_average), $cores cores"
hash_engines
find "$tree" -type f -print0 | xargs -0 cat >/dev/null   # warms the page cache
choose_batch "$tree"

read -r ref our < <(paired "$runs" "reference '$tree'" "ours '$tree' page")
echo "mixed tree: generate_hash_file ${our}s, find | xargs -P$cores -n $batch sha256sum ${ref}s ($batch_processes processes; median of $runs)"
rm -rf "$tree"

echo "generating 100,000 small files..."
many="$work/many"
python3 "$root/bench/make_tree.py" "$many" "$work/many.json" 100000 64
ours "$many" none >/dev/null
event_runs=${VELMOR_BENCH_EVENT_RUNS:-9}
read -r none with < <(paired "$event_runs" "ours '$many' none" "ours '$many' page")
echo "100,000 files: events to the page ${with}s, events nowhere ${none}s (median of $event_runs)"

echo "load average: $(load_average)"
echo "generate-events: ratio $(ratio "$with" "$none") (goal 1.1)"
echo "generate: ratio $(ratio "$our" "$ref") (goal 0.2)"
