#!/usr/bin/env bash
# Sets up, runs the lint checks that need no build, builds and runs every
# test: the C++ tests with the real-window tests under Xvfb, the C++ tests
# with ASan+UBSan, the page tests (with ESLint), the threaded code's tests
# with TSan and a bounded run of each fuzz target; clang-tidy comes last, so
# the tests' verdicts do not wait for it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/setup.sh

jobs=$(nproc)
run_x() {  # runs a command with a display, starting Xvfb where there is none
  if [ -n "${DISPLAY:-}" ]; then "$@"; else xvfb-run -a -s "-screen 0 1920x1080x24" "$@"; fi
}

# The format and include checks over the tree, shellcheck.
bash scripts/lint.sh quick

# These builds only run tests: line tables (-g1) are all that sanitizer
# reports and backtraces need, and cost far less to compile and link than
# full debug information.
lines_only=(-DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG")
cmake -B build -S . -DCMAKE_BUILD_TYPE=RelWithDebInfo "${lines_only[@]}" >/dev/null
cmake --build build -j"$jobs"
run_x ctest --test-dir build --output-on-failure -j"$jobs"

# The sanitizer build runs the C++ tests; the real-window tests need an
# uninstrumented WebKit and stay with the plain build.
cmake -B build-asan -S . -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_FLAGS_DEBUG=-g1 -DCMAKE_CXX_FLAGS_DEBUG=-g1 \
  -DVELMOR_SANITIZE=ON >/dev/null
# Only the C++ test programs: the window tests do not run here.
cmake --build build-asan -j"$jobs" --target velmor_c_tests
ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  run_x ctest --test-dir build-asan --output-on-failure -j"$jobs" -LE window

VELMOR_BUILD_DIR="$root/build" npm test --silent

# ThreadSanitizer over the tests of the threaded code: channels and the
# pool, the folder check, the downloads, the hash-list generation, the bridge's page queue
# and the message window with the launch, with the command table, the log
# pipeline and the game status beside them. Only these test programs are built.
tsan_targets=(core_tests commands_tests log_tests game_state_tests gamefiles_tests downloads_tests hashlist_tests shell_tests
  platform_tests game_protocol_tests launch_tests)
cmake -B build-tsan -S . -DCMAKE_BUILD_TYPE=RelWithDebInfo "${lines_only[@]}" -DVELMOR_TSAN=ON >/dev/null
cmake --build build-tsan -j"$jobs" --target "${tsan_targets[@]}"
# A longer history (1M accesses a thread, default 128K) lets ThreadSanitizer
# restore the stack of an earlier access on a loaded machine, so that a
# report whose other side runs in oneTBB's threads still meets its suppression.
TSAN_OPTIONS="suppressions=$root/tests/tsan.supp second_deadlock_stack=1 history_size=5" \
  run_x ctest --test-dir build-tsan --output-on-failure -j"$jobs" -LE window -E '_NOT_BUILT$'

# The fuzz targets, each for a bounded time (VELMOR_FUZZ_SECONDS, default 40).
bash scripts/fuzz.sh "${VELMOR_FUZZ_SECONDS:-40}"

# clang-tidy over the changed C++ files (every file with VELMOR_LINT_ALL=1,
# as in CI), with the plain build's compile commands.
bash scripts/lint.sh tidy
