#!/usr/bin/env bash
# The folder check against its references, on generated trees served by a
# local nginx:
#   cold: 2,000 files (1 GiB) + 20,000 small files, no launcher cache, the
#         page cache warm for both, against find | xargs -P -n sha256sum at
#         its fastest batch size;
#   limit: the 1 GiB part as the first check of a fresh process, against
#         openssl hashing the same bytes on every core at once;
#   warm: 100,000 files all vouched for by the cache, against find -printf.
# The machine is shared: every time is the best of $VELMOR_BENCH_RUNS runs
# (default 3), each side alike, and the load average is printed; so is one
# core's rate of both hash engines (the launcher's OpenSSL, the reference's
# sha256sum), whose ratio moves the cold check's ratio between processors.
set -euo pipefail
# shellcheck source=bench/gamefiles_common.sh
source "$(dirname "$0")/gamefiles_common.sh"

ours() { "$bench" check "$@" 2>/dev/null | awk '/^seconds/ {print $2}'; }
# ours_fresh HASH_LIST_URL GAME CACHE: a check that starts without a cache file.
ours_fresh() { rm -f "$3"; ours "$@"; }
echo "load average: $(load_average), $cores cores, best of $runs runs"
hash_engines

echo "generating trees in $work"
python3 "$root/bench/make_tree.py" "$work/cold" "$work/cold.json" 2000 536870 20000 1024
python3 "$root/bench/make_tree.py" "$work/big" "$work/big.json" 2000 536870
python3 "$root/bench/make_tree.py" "$work/warm" "$work/warm.json" 100000 64
serve_with_nginx "$work"

# Cold check.
cat "$work"/cold.json >/dev/null; find "$work/cold" -type f -print0 | xargs -0 cat >/dev/null
choose_batch "$work/cold"
ref_cold=$(best seconds sha256sum_tree "$work/cold" "$batch")
our_cold=$(best ours_fresh "$base_url/cold.json" "$work/cold" "$work/cache.json")
echo "cold: ours ${our_cold}s, find|xargs -P$cores -n $batch sha256sum ${ref_cold}s ($batch_processes processes)"

# The 1 GiB part against the machine's hashing limit: what $cores openssl
# processes hashing at once reach now (on a loaded or virtual machine the
# cores do not all give one core's rate), and cores x one core's rate.
find "$work/big" -type f -print0 | xargs -0 cat >/dev/null
our_big=$(best ours_fresh "$base_url/big.json" "$work/big" "$work/cache-big.json")
our_big_steady=$(best ours_fresh "$base_url/big.json" "$work/big" "$work/cache-big.json" steady)
bytes=$(find "$work/big" -type f -printf '%s\n' | awk '{s+=$1} END {print s}')
rate=$openssl_rate
rate_all=$(sha_rate "$cores")
limit=$(awk -v b="$bytes" -v c="$cores" -v r="$rate" 'BEGIN {printf "%.4f", b / (c * r)}')
limit_all=$(awk -v b="$bytes" -v r="$rate_all" 'BEGIN {printf "%.4f", b / r}')
echo "1 GiB part: ours ${our_big}s for $bytes bytes as the first check of a process, ${our_big_steady}s after one check"
echo "  $cores openssl processes at once ${limit_all}s ($(mb_per_s "$rate_all") MB/s), ratio $(ratio "$our_big" "$limit_all"), after one check $(ratio "$our_big_steady" "$limit_all")"
echo "  $cores cores x one core's rate ${limit}s ($(mb_per_s "$rate") MB/s each), ratio $(ratio "$our_big" "$limit"), after one check $(ratio "$our_big_steady" "$limit")"

# Warm check: a first run fills the cache, the second is measured.
ours "$base_url/warm.json" "$work/warm" "$work/cache-warm.json" >/dev/null
find "$work/warm" -printf '%s %T@\n' >/dev/null
ref_warm=$(best seconds find "$work/warm" -printf '%s %T@\n')
our_warm=$(best ours "$base_url/warm.json" "$work/warm" "$work/cache-warm.json")
echo "warm: ours ${our_warm}s, find -printf ${ref_warm}s"

echo "load average: $(load_average)"
echo "check-warm: ratio $(ratio "$our_warm" "$ref_warm") (goal 1.3)"
echo "check-limit: ratio $(ratio "$our_big" "$limit_all") (goal 1.25)"
echo "check: ratio $(ratio "$our_cold" "$ref_cold") (goal 0.2)"
