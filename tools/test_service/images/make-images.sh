#!/usr/bin/env bash
# Renders the test service's JPEG images (avatar, news tile) from the
# project's own SVG sources. The results are committed so the build needs
# neither tool. Needs rsvg-convert (librsvg2-bin) and ImageMagick.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
src="$here/../../../assets-src"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
jpeg() {  # jpeg SVG OUT WIDTH HEIGHT
  rsvg-convert -w "$3" -h "$4" -b '#101c33' "$1" -o "$tmp/r.png"
  convert "$tmp/r.png" -strip -quality 80 "$2"
}
jpeg "$src/avatar.svg" "$here/avatar.jpg" 96 96
jpeg "$src/thumbnail.svg" "$here/news.jpg" 650 277
