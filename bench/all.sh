#!/usr/bin/env bash
# Runs every benchmark of bench/ one after another (their output goes to
# bench/<name>.log under the build folder) and prints one table of the ratios
# they end with, with the date, the machine (and whether its processor has
# SHA instructions, which sets what hashing costs) and how loaded it was,
# ready for the README.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
logs=${VELMOR_BENCH_BUILD:-$root/build-bench}/bench-logs
mkdir -p "$logs"

load_before=$(cut -d' ' -f1-3 /proc/loadavg)
rows=()
for script in "$root"/bench/*.sh; do
  name=$(basename "$script" .sh)
  case "$name" in all | *_common) continue ;; esac
  echo "bench: $name ..." >&2
  if bash "$script" >"$logs/$name.log" 2>&1; then
    found=$(grep -E '^[A-Za-z0-9_-]+: ratio [0-9.]+ \(goal [0-9.]+\)$' "$logs/$name.log" || true)
    [ -n "$found" ] || found="$name: ratio ? (goal ?)"
    while IFS= read -r line; do rows+=("$line"); done <<<"$found"
  else
    rows+=("$name: ratio failed (goal ?)")
    echo "bench: $name failed, see $logs/$name.log" >&2
  fi
done

cpu=$(awk -F': ' '/^model name/ {print $2; exit}' /proc/cpuinfo)
if grep -qw -m1 sha_ni /proc/cpuinfo; then sha="with"; else sha="without"; fi
echo "Measured $(date +%Y-%m-%d) on $(nproc) cores, ${cpu:-unknown CPU}, $sha SHA instructions;" \
  "load average $load_before when it began, $(cut -d' ' -f1-3 /proc/loadavg) when it ended (its own work included):"
echo
echo "| benchmark | ratio | goal |"
echo "|---|---|---|"
for line in "${rows[@]}"; do
  awk '{name = $1; sub(/:$/, "", name); goal = $5; sub(/\)$/, "", goal); printf "| %s | %s | %s |\n", name, $3, goal}' <<<"$line"
done
engines=$(grep -h -m1 '^hash engines' "$logs"/*.log 2>/dev/null | head -1 || true)
[ -z "$engines" ] || { echo; echo "$engines"; }
