#!/usr/bin/env bash
# Sets up, builds and opens the launcher window. With no DISPLAY the window
# runs under Xvfb: once the page has loaded a screenshot is saved and its
# path printed, and the launcher keeps running until interrupted (Ctrl-C).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/setup.sh

build="$root/build"
cmake -B "$build" -S . -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$(nproc)" --target velmor-launcher
launcher="$build/velmor-launcher"

pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# --- The services the launcher talks to -------------------------------------
# (A later step starts the test service on the default endpoints and prepares
# a demo game folder here; append their pids to `pids`.)

if [ -n "${DISPLAY:-}" ]; then
  "$launcher" "$@"
  exit $?
fi

# No display: an Xvfb of our own on the first free display number.
n=99
while [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ]; do n=$((n + 1)); done
Xvfb ":$n" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.1; done
[ -e "/tmp/.X11-unix/X$n" ] || { echo "run: Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$n"

shot="$root/out/launcher.png"
mkdir -p "$(dirname "$shot")"
# WebDriver starts the launcher, tells when the page has loaded and takes the
# screenshot; the window stays up until Ctrl-C.
node "$root/scripts/run_headless.mjs" "$launcher" "$shot" "$@" &
pids+=($!)
wait "${pids[-1]}"
