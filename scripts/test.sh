#!/usr/bin/env bash
# Sets up, builds and runs every test: the C++ tests (plain and with
# ASan+UBSan), the real-window tests under Xvfb, and the page tests.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/setup.sh

jobs=$(nproc)
run_x() {  # runs a command with a display, starting Xvfb where there is none
  if [ -n "${DISPLAY:-}" ]; then "$@"; else xvfb-run -a -s "-screen 0 1920x1080x24" "$@"; fi
}

cmake -B build -S . -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$jobs"
run_x ctest --test-dir build --output-on-failure -j"$jobs"

# The sanitizer build runs the C++ tests; the real-window tests need an
# uninstrumented WebKit and stay with the plain build.
cmake -B build-asan -S . -DCMAKE_BUILD_TYPE=Debug -DVELMOR_SANITIZE=ON >/dev/null
cmake --build build-asan -j"$jobs"
ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  run_x ctest --test-dir build-asan --output-on-failure -j"$jobs" -LE window

if [ -f package.json ]; then
  VELMOR_BUILD_DIR="$root/build" npm test --silent
fi
