#!/usr/bin/env bash
# Sets up, builds and opens the launcher window against the test service,
# which serves a demo game folder (sign in as "player" with "secret"). With no
# DISPLAY the window runs under Xvfb and the demo drives itself: screenshots
# of the sign-in page, the download and the running game are saved and their
# paths printed, and the launcher keeps running until interrupted (Ctrl-C).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/setup.sh

build="$root/build"
cmake -B "$build" -S . -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$(nproc)" --target velmor-launcher velmor-test-service zolm_stand_in
launcher="$build/velmor-launcher"

pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# --- The services the launcher talks to -------------------------------------
# A fresh demo on every run: the server's game folder, the player's empty
# folder, and the launcher's own data (page storage, the
# sealing key, the settings file) kept under build/demo, away from the user's.
demo="$build/demo"
rm -rf "$demo/data" "$demo/cache" "$demo/run" "$demo/client.jsonl"
mkdir -p "$demo/run"
mapfile -t large < <(python3 tools/demo/make_demo.py "$demo" "$build/tools/stand_in_client/ZOLM.exe")
# The large files trickle (about 10 MB/s) so the progress panel moves visibly.
knobs=(--set files.drip_bytes=131072 --set files.drip_ms=12)
for f in "${large[@]}"; do knobs+=(--set "files.fault.$f=drip"); done
"$build/velmor-test-service" --files "$demo/server" "${knobs[@]}" &
pids+=($!)
for _ in $(seq 100); do curl -s -o /dev/null http://127.0.0.1:47803/VELMOR && break; sleep 0.1; done
curl -s -o /dev/null http://127.0.0.1:47803/VELMOR || {
  echo "run: the test service did not start (ports 47801-47803 in use?)" >&2
  exit 1
}
export XDG_DATA_HOME="$demo/data" XDG_CACHE_HOME="$demo/cache"
# The stand-in client stays a while, as a game does, and records what it heard.
export ZOLM_LINGER_MS=8000 ZOLM_RECORD="$demo/client.jsonl"
cd "$demo/run"  # the settings file is created here

if [ -n "${DISPLAY:-}" ]; then
  echo "run: sign in as player / secret; when asked for the game folder choose $demo/player"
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

shots="$root/out"
mkdir -p "$shots"
# WebDriver starts the launcher and plays the newcomer's part; the window
# stays up until Ctrl-C.
node "$root/tools/demo/drive.mjs" "$launcher" "$shots" "$demo/player" "$@" &
pids+=($!)
wait "${pids[-1]}"
