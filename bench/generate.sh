#!/usr/bin/env bash
# Hash-list generation against the machine's own tools, in the same run.
#  1. A tree of 2,000 files totalling 1 GiB plus 20,000 small files, page
#     cache warm: generate_hash_file against
#     `find -type f -print0 | xargs -0 -P$(nproc) sha256sum`. Goal <= 0.4.
#  2. 100,000 small files: the run with every progress event taking the
#     page's road against one whose events go nowhere, both timed to the
#     command's answer. Goal <= 1.1.
# Ends with `generate: ratio R (goal 0.4)`.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VELMOR_BENCH_BUILD:-$root/build-bench}
runs=${VELMOR_BENCH_RUNS:-3}

cmake -B "$build" -S "$root" -DCMAKE_BUILD_TYPE=Release -DVELMOR_BUILD_TESTS=ON >/dev/null
cmake --build "$build" -j4 --target hash-list-bench >/dev/null
tool="$build/hash-list-bench"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

now() { date +%s.%N; }
elapsed() { python3 -c "import sys; print('%.6f' % (float(sys.argv[2]) - float(sys.argv[1])))" "$1" "$2"; }
median() { printf '%s\n' "$@" | sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
ratio() { python3 -c "import sys; print('%.3f' % (float(sys.argv[1]) / float(sys.argv[2])))" "$1" "$2"; }

reference() {  # reference DIR: seconds of the parallel sha256sum
  local t0 t1
  t0=$(now)
  (cd "$1" && find . -type f -print0 | xargs -0 -P"$(nproc)" sha256sum >/dev/null)
  t1=$(now)
  elapsed "$t0" "$t1"
}

ours() {  # ours DIR MODE: seconds to the command's answer
  local s
  s=$("$tool" "$1" "$2" 2>/dev/null)
  rm -f "$1/hash-file.json"
  echo "$s"
}

# paired 'A' 'B': the medians of $runs runs of each, taken in turn so that
# both see the same noise of a shared machine.
paired() {
  local a=() b=()
  for _ in $(seq "$runs"); do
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
reference "$tree" >/dev/null   # warms the page cache

read -r ref our < <(paired "reference '$tree'" "ours '$tree' page")
echo "mixed tree: generate_hash_file ${our}s, find | xargs -P$(nproc) sha256sum ${ref}s (median of $runs)"
rm -rf "$tree"

echo "generating 100,000 small files..."
many="$work/many"
python3 "$root/bench/make_tree.py" "$many" "$work/many.json" 100000 64
ours "$many" none >/dev/null
read -r none with < <(paired "ours '$many' none" "ours '$many' page")
echo "100,000 files: events to the page ${with}s, events nowhere ${none}s (median of $runs)"

echo "generate-events: ratio $(ratio "$with" "$none") (goal 1.1)"
echo "generate: ratio $(ratio "$our" "$ref") (goal 0.4)"
