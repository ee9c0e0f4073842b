#!/usr/bin/env bash
# Sets up, runs the lint checks that need no build, builds and runs every
# test: the C++ tests with the real-window tests under Xvfb, the C++ tests
# with ASan+UBSan, the page tests (with ESLint), the threaded code's tests
# with TSan and a bounded run of each fuzz target. clang-tidy runs beside the
# tests from the plain build on, on the time the cores would idle away.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/setup.sh

jobs=$(nproc)
# Ninja builds several targets at once (Make goes through them one after
# another); a build folder configured before keeps its generator.
export CMAKE_GENERATOR=${CMAKE_GENERATOR:-Ninja}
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

# clang-tidy over the changed C++ files (every file with VELMOR_LINT_ALL=1,
# as in CI), with the plain build's compile commands. The tests below leave
# the cores idle part of their time: it runs beside them in the idle
# scheduling class, which takes a core only when nothing else wants it, so no
# test waits for it; what is left of it runs after the last test.
tidy_log=$(mktemp)
# It runs in a session of its own, so that the kernel's scheduling group of
# that session (autogroup) can be put last as well: the groups share the cores
# evenly whatever the class of the processes inside them, and the browsers of
# the page tests run in sessions of their own. Where the idle class is
# refused, the lowest priority does nearly as well.
idle=(chrt --idle 0)
chrt --idle 0 true 2>/dev/null || idle=(nice -n 19)
setsid -w bash -c '{ echo 19 >/proc/self/autogroup; } 2>/dev/null; exec "$@"' tidy \
  "${idle[@]}" bash scripts/lint.sh tidy >"$tidy_log" 2>&1 &
tidy_pid=$!
# A failing test stage takes clang-tidy's processes down with it.
# shellcheck disable=SC2317  # called from the trap
end_tree() {
  local child
  for child in $(pgrep -P "$1"); do end_tree "$child"; done
  kill "$1" 2>/dev/null || true
}
# shellcheck disable=SC2064  # both are known now; the trap runs at exit
trap "end_tree $tidy_pid; rm -f '$tidy_log'" EXIT

run_x ctest --test-dir build --output-on-failure -j"$jobs"

# The sanitizer builds compile their files in batches of eight (a unity
# build): most of a test file's time is its headers and their templates, which
# a batch compiles once. Measured on 2 cores, the ASan build of the C++ tests
# took 350 s instead of 670 s. The plain build above compiles each file alone,
# so a file that leans on a neighbour's include or name still fails there.
unity=(-DCMAKE_UNITY_BUILD=ON -DCMAKE_UNITY_BUILD_BATCH_SIZE=8)

# The sanitizer build runs the C++ tests; the real-window tests need an
# uninstrumented WebKit and stay with the plain build.
cmake -B build-asan -S . -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_FLAGS_DEBUG=-g1 -DCMAKE_CXX_FLAGS_DEBUG=-g1 \
  -DVELMOR_SANITIZE=ON "${unity[@]}" >/dev/null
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
cmake -B build-tsan -S . -DCMAKE_BUILD_TYPE=RelWithDebInfo "${lines_only[@]}" -DVELMOR_TSAN=ON "${unity[@]}" >/dev/null
cmake --build build-tsan -j"$jobs" --target "${tsan_targets[@]}"
# A longer history (1M accesses a thread, default 128K) lets ThreadSanitizer
# restore the stack of an earlier access on a loaded machine, so that a
# report whose other side runs in oneTBB's threads still meets its suppression.
TSAN_OPTIONS="suppressions=$root/tests/tsan.supp second_deadlock_stack=1 history_size=5" \
  run_x ctest --test-dir build-tsan --output-on-failure -j"$jobs" -LE window -E '_NOT_BUILT$'

# The fuzz targets, each for a bounded time (VELMOR_FUZZ_SECONDS, default 40).
bash scripts/fuzz.sh "${VELMOR_FUZZ_SECONDS:-40}"

tidy_status=0
wait "$tidy_pid" || tidy_status=$?
cat "$tidy_log"
exit "$tidy_status"
