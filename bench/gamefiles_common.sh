# Sourced by the game-file benchmarks: builds the timing program and makes a
# scratch folder that goes away on exit.
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${VELMOR_BENCH_BUILD:-$root/build-bench}
cmake -B "$build" -S "$root" -DCMAKE_BUILD_TYPE=Release -DVELMOR_BUILD_TESTS=ON >/dev/null
cmake --build "$build" -j4 --target gamefiles_bench >/dev/null
bench="$build/tests/gamefiles/gamefiles_bench"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
