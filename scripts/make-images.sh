#!/usr/bin/env bash
# Regenerates the raster images of the window from their SVG sources in
# assets-src/. The results are committed so the build needs neither tool.
# Needs rsvg-convert (librsvg2-bin) and ImageMagick.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
src="$root/assets-src"
out="$root/frontend/assets"
icons="$root/icons"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$out" "$icons"

# rsvg-convert renders at the SVG's own size unless told otherwise; the PNG
# is then re-encoded at the best compression with no time stamps, so two runs
# give the same bytes.
render() {  # render SVG OUT [WIDTH HEIGHT]
  local svg=$1 png=$2
  if [ $# -ge 4 ]; then rsvg-convert -w "$3" -h "$4" "$svg" -o "$tmp/r.png"
  else rsvg-convert "$svg" -o "$tmp/r.png"; fi
  convert "$tmp/r.png" -strip -define png:compression-level=9 -define png:exclude-chunks=date,time "$png"
}

render "$src/icon.svg" "$out/icon.png" 128 128
render "$src/background.svg" "$out/login@3x.png"
render "$src/logo.svg" "$out/velmor-logo@2x.png"
cp "$out/velmor-logo@2x.png" "$out/velmor-logo-1@2x.png"
render "$src/thumbnail.svg" "$out/thumbnail.png"
render "$src/avatar.svg" "$out/avatar.png"
render "$src/wartung.svg" "$out/WARTUNG.png"
sed '/<!-- LINE -->/,/<!-- \/LINE -->/d' "$src/wartung.svg" > "$tmp/wartung-plain.svg"
render "$tmp/wartung-plain.svg" "$out/WARTUNG_TEXT.png"
render "$src/btn-launch-game.svg" "$out/btn-launch-game@3x.png"

ico() {  # ico SVG OUT: one icon file holding the six sizes up to 128
  local svg=$1 target=$2 sizes=(16 24 32 48 64 128) pngs=()
  for s in "${sizes[@]}"; do
    rsvg-convert -w "$s" -h "$s" "$svg" -o "$tmp/ico-$s.png"
    pngs+=("$tmp/ico-$s.png")
  done
  convert "${pngs[@]}" -strip "$target"
}
ico "$src/icon.svg" "$out/favicon.ico"
render "$src/server.svg" "$icons/velmor_server.png" 256 256
ico "$src/server.svg" "$icons/velmor_server.ico"
