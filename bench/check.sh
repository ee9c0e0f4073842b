#!/usr/bin/env bash
# The folder check against its references, on generated trees:
#   cold: 2,000 files (1 GiB) + 20,000 small files, no launcher cache, the
#         page cache warm for both, against find | xargs -P sha256sum;
#   warm: 100,000 files all vouched for by the cache, against find -printf.
set -euo pipefail
source "$(dirname "$0")/gamefiles_common.sh"
cores=$(nproc)

seconds() { local s e; s=$(date +%s.%N); "$@" >/dev/null 2>&1; e=$(date +%s.%N); awk -v a="$s" -v b="$e" 'BEGIN {printf "%.4f", b - a}'; }
ours() { "$bench" check "$1" "$2" "$3" 2>/dev/null | awk '/^seconds/ {print $2}'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.3f", a / b}'; }

echo "generating trees in $work"
python3 "$root/bench/make_tree.py" "$work/cold" "$work/cold.json" 2000 536870 20000 1024
python3 "$root/bench/make_tree.py" "$work/big" "$work/big.json" 2000 536870
python3 "$root/bench/make_tree.py" "$work/warm" "$work/warm.json" 100000 64

# Cold check.
cat "$work"/cold.json >/dev/null; find "$work/cold" -type f -print0 | xargs -0 cat >/dev/null
ref_cold=$(cd "$work/cold" && seconds bash -c "find . -type f -print0 | xargs -0 -P$cores sha256sum")
rm -f "$work/cache.json"
our_cold=$(ours "$work/cold.json" "$work/cold" "$work/cache.json")
echo "cold: ours ${our_cold}s, find|xargs -P$cores sha256sum ${ref_cold}s"

# The 1 GiB part against the machine's hashing limit.
find "$work/big" -type f -print0 | xargs -0 cat >/dev/null
rm -f "$work/cache-big.json"
our_big=$(ours "$work/big.json" "$work/big" "$work/cache-big.json")
bytes=$(find "$work/big" -type f -printf '%s\n' | awk '{s+=$1} END {print s}')
rate_k=$(openssl speed -evp sha256 -bytes 262144 -seconds 2 2>/dev/null | awk '/^sha256|^SHA256/ {v=$NF} END {sub(/k$/, "", v); print v}')
limit=$(awk -v b="$bytes" -v c="$cores" -v r="$rate_k" 'BEGIN {printf "%.4f", b / (c * r * 1000)}')
echo "1 GiB part: ours ${our_big}s, hashing limit ${limit}s ($cores cores x ${rate_k}k/s), ratio $(ratio "$our_big" "$limit") (aim 1.3)"

# Warm check: a first run fills the cache, the second is measured.
ours "$work/warm.json" "$work/warm" "$work/cache-warm.json" >/dev/null
find "$work/warm" -printf '%s %T@\n' >/dev/null
ref_warm=$(seconds find "$work/warm" -printf '%s %T@\n')
our_warm=$(ours "$work/warm.json" "$work/warm" "$work/cache-warm.json")
echo "warm: ours ${our_warm}s, find -printf ${ref_warm}s"

echo "check-warm: ratio $(ratio "$our_warm" "$ref_warm") (goal 3)"
echo "check: ratio $(ratio "$our_cold" "$ref_cold") (goal 0.4)"
