#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a bounded time,
# starting from its seed corpus under tests/fuzz/corpus/<target>/.
#   scripts/fuzz.sh [SECONDS_PER_TARGET] [TARGET...]   (default 45 s, all targets)
# Inputs found along the way go to the build folder, never into the seeds.
# A crash or a broken property stops with the input saved under
# <build>/fuzz/findings/<target>/ and a non-zero exit.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

seconds=${1:-45}
shift || true
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  targets=(file_info_strict_fuzz file_info_lenient_fuzz settings_ini_fuzz user_no_page_fuzz server_list_fuzz)
fi
build=${VELMOR_FUZZ_BUILD_DIR:-$root/build-fuzz}
jobs=${VELMOR_JOBS:-$(nproc)}
# Ninja builds the targets at once, Make one after another; a build folder
# configured before keeps its generator.
export CMAKE_GENERATOR=${CMAKE_GENERATOR:-Ninja}

# Line tables (-g1) are all a finding's stack trace needs.
CC=clang CXX=clang++ cmake -B "$build" -S . -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" \
  -DVELMOR_FUZZ=ON -DVELMOR_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j"$jobs" --target "${targets[@]}"

dict_for() {
  case "$1" in
    settings_ini_fuzz) echo "$root/tests/fuzz/ini.dict" ;;
    user_no_page_fuzz) echo "$root/tests/fuzz/page.dict" ;;
    *) echo "$root/tests/fuzz/json.dict" ;;
  esac
}

# Leaks are the LeakSanitizer's business in the test run; here a report of
# one would only stop the search.
export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# As many targets at a time as there are cores: each gets its whole budget
# on a core of its own.
fuzz_one() {
  local t=$1 work="$build/fuzz/corpus/$1" findings="$build/fuzz/findings/$1"
  mkdir -p "$work" "$findings"
  if ! "$build/fuzz/$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=4096 \
      -dict="$(dict_for "$t")" -artifact_prefix="$findings/" -print_final_stats=1 \
      "$work" "$root/tests/fuzz/corpus/$t" >"$build/fuzz/$t.log" 2>&1; then
    echo "fuzz: $t FAILED; the input is in $findings/, the log in $build/fuzz/$t.log" >&2
    tail -n 40 "$build/fuzz/$t.log" >&2
    return 1
  fi
  grep -E '^stat::number_of_executed_units|^stat::new_units_added' "$build/fuzz/$t.log" | sed "s/^/fuzz: $t /" || true
}
status=0
running=0
for t in "${targets[@]}"; do
  if [ "$running" -ge "$jobs" ]; then
    wait -n || status=1
    running=$((running - 1))
  fi
  echo "fuzz: $t for ${seconds}s"
  fuzz_one "$t" &
  running=$((running + 1))
done
while [ "$running" -gt 0 ]; do
  wait -n || status=1
  running=$((running - 1))
done
exit $status
